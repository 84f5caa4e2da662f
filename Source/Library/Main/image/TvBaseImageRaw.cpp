// The library's own simple image forms: "BGRA" (a 16-byte header and
// uncompressed 8- or 16-bit channels) and "DBIM" (an image record dumped
// with its pixel format byte for byte, block and channel formats included).
#include <cstring>

#include "TvBaseImage.h"
#include "TvBaseImageRead.h"

namespace Tovix {

namespace {

// The depth field repeats the channel width in each of its four bytes (0x10 is 16), so it reads
// the same in either byte order.
constexpr uint32_t BGRA_DEPTH_8 = 0x08080808, BGRA_DEPTH_16 = 0x10101010;
// The 36 stored format bytes are read in two steps, because the first 5 tell whether the other 31
// follow.
constexpr size_t DBIM_FORMAT_HEAD_BYTES = 5, DBIM_FORMAT_REST_BYTES = 31;
constexpr int DBIM_MAX_KIND = 7;

// The alpha settings come after the base setup so that they are what remains: 32 bits a pixel with
// alpha in the top byte.
void SetupBgraFormat(PIXEL_FORMAT* f) {
    PixelFormat_SetRgb8(f);
    f->BytesPerPixel = 4;
    f->ColorBits = 32;
    f->AlphaMask = 0xFF000000;
    f->AlphaShift = 24;
    f->AlphaWidth = 8;
}

// A stored format is used only when its fields agree with each other: the
// converters divide by channel maxima and step by the pixel size.
bool IsConsistentFormat(const PIXEL_FORMAT& f) {
    // Other kinds pass unchecked here; the loader bounds the kind itself.
    if (f.Kind != 0) return true;
    // A channel format must fill its pixel exactly: 4 channels of 16 bits need BytesPerPixel 4 *
    // 16 / 8 = 8. Float channels of 8 bits are refused.
    if (f.ChannelCount != 0 && f.ChannelBits != 0) {
        const bool bits = f.IsFloat ? f.ChannelBits == 16 || f.ChannelBits == 32
                                    : f.ChannelBits == 8 || f.ChannelBits == 16 || f.ChannelBits == 32;
        return bits && f.ChannelCount <= 4 && f.BytesPerPixel == f.ChannelCount * f.ChannelBits / 8;
    }
    if (f.ColorBits != 8 && f.ColorBits != 16 && f.ColorBits != 24 && f.ColorBits != 32) return false;
    if (f.BytesPerPixel != f.ColorBits / 8 || f.IsFloat) return false;
    // Shifts and widths are derived again from the stored masks and must match the stored ones, so
    // a record cannot pair a mask with a foreign shift.
    PIXEL_FORMAT rebuilt;
    PixelFormat_Setup(&rebuilt, f.ColorBits, f.RedMask, f.GreenMask, f.BlueMask, f.AlphaMask, 0, 0, 0);
    return rebuilt.RedShift == f.RedShift && rebuilt.RedWidth == f.RedWidth && rebuilt.GreenShift == f.GreenShift &&
           rebuilt.GreenWidth == f.GreenWidth && rebuilt.BlueShift == f.BlueShift && rebuilt.BlueWidth == f.BlueWidth &&
           rebuilt.AlphaShift == f.AlphaShift && rebuilt.AlphaWidth == f.AlphaWidth;
}

}  // namespace

// Returns 0 on success and -1 on failure. Only the format, size and pitch are set before the
// pixels are read, and Pixels changes only on full success; the other image fields keep what the
// caller put there.
int BaseImage_LoadRawBgra(STREAM_DATA* stream, BASEIMAGE* image, int formatOnly) {
    uint8_t h[16];
    if (!Stream_ReadExact(stream, h, sizeof h) || std::memcmp(h, "BGRA", 4) != 0) return -1;
    const uint32_t depth = ReadLe32(h + 4);
    // A stored size of 0x80000000 or more turns negative in the cast and fails the test below it.
    const int32_t width = int32_t(ReadLe32(h + 8)), height = int32_t(ReadLe32(h + 12));
    if ((depth != BGRA_DEPTH_8 && depth != BGRA_DEPTH_16) || width < 1 || height < 1) return -1;
    const int sourceBytes = depth == BGRA_DEPTH_8 ? 4 : 8;
    // The result has 4 bytes a pixel whatever the source depth: at width 100 a 16-bit source row
    // is 800 bytes and the output row 400. A negative count signals a size that cannot be used.
    const int64_t pixelBytes = BaseImage_CheckedBytes(width, height, 4);
    const int64_t sourceRow = BaseImage_CheckedBytes(width, sourceBytes);
    if (pixelBytes < 0 || sourceRow < 0) return -1;
    SetupBgraFormat(&image->Format);
    image->Width = width;
    image->Height = height;
    image->Pitch = width * 4;
    if (formatOnly) return 0;
    // The pixels must all be there before the buffer is made.
    if (Stream_BytesLeft(stream) < int64_t(sourceRow) * height) return -1;
    OwnedBuffer pixels(size_t(pixelBytes), __FILE__, __LINE__);
    if (!pixels) return -1;
    if (sourceBytes == 4) {
        if (!Stream_ReadExact(stream, pixels.get(), size_t(pixelBytes))) return -1;
    } else {
        OwnedBuffer row(size_t(sourceRow), __FILE__, __LINE__);
        if (!row) return -1;
        // Samples are little-endian, so the high byte comes second: at width 2 the 8 output bytes
        // are source bytes 1, 3, 5 up to 15. Reading by row keeps the scratch buffer to one row.
        for (int y = 0; y < height; ++y) {
            if (!Stream_ReadExact(stream, row.get(), size_t(sourceRow))) return -1;
            uint8_t* out = pixels.get() + int64_t(y) * width * 4;
            // Each 16-bit channel keeps its high byte.
            for (int64_t i = 0; i < int64_t(width) * 4; ++i) out[i] = row.get()[2 * i + 1];
        }
    }
    image->Pixels = pixels.release();
    return 0;
}

int BaseImage_LoadDbim(STREAM_DATA* stream, BASEIMAGE* image, int formatOnly) {
    uint8_t h[36];
    if (!Stream_ReadExact(stream, h, sizeof h) || std::memcmp(h, "DBIM", 4) != 0) return -1;
    // Clearing first leaves Pixels null on each later failure, and zeroes the format fields that a
    // short record does not store.
    std::memset(image, 0, sizeof *image);
    image->Width = int32_t(ReadLe32(h + 4));
    image->Height = int32_t(ReadLe32(h + 8));
    image->Pitch = int32_t(ReadLe32(h + 12));
    image->MipLevels = int32_t(ReadLe32(h + 16));
    image->FaceCount = int32_t(ReadLe32(h + 20));
    const uint32_t dataOffset = ReadLe32(h + 24);
    const uint32_t dataBytes = ReadLe32(h + 28);  // the low half of a 64-bit size
    const uint32_t dataBytesHigh = ReadLe32(h + 32);
    PIXEL_FORMAT& f = image->Format;
    uint8_t head[DBIM_FORMAT_HEAD_BYTES];
    if (!Stream_ReadExact(stream, head, sizeof head)) return -1;
    f.Kind = head[0], f.ChannelCount = head[1], f.ChannelBits = head[2], f.IsFloat = head[3], f.BytesPerPixel = head[4];
    if (f.Kind == 0 && (f.ChannelCount == 0 || f.ChannelBits == 0)) {
        // These bytes land directly on the struct, so changing the layout of PIXEL_FORMAT changes
        // which files can be read.
        uint8_t rest[DBIM_FORMAT_REST_BYTES];
        if (!Stream_ReadExact(stream, rest, sizeof rest)) return -1;
        // PIXEL_FORMAT bytes 5 to 35, stored as the record lays them out.
        std::memcpy(reinterpret_cast<uint8_t*>(&f) + DBIM_FORMAT_HEAD_BYTES, rest, sizeof rest);
        // A palette follows its index field: 8 bits give 256 entries, 1024 bytes. Smaller depths
        // are read the same way but then fail IsConsistentFormat.
        if (f.ColorBits <= 8) {
            uint8_t index[4];
            if (!Stream_ReadExact(stream, index, sizeof index)) return -1;
            f.MaxPaletteIndex = int32_t(ReadLe32(index));
            const size_t entries = size_t(1) << f.ColorBits;
            if (!Stream_ReadExact(stream, f.Palette, entries * 4)) return -1;
        }
    }
    // The record must agree with its data: consumers rely on them.
    if (f.Kind > DBIM_MAX_KIND || !IsConsistentFormat(f) || image->Width < 1 || image->Height < 1 || dataBytesHigh != 0) return -1;
    if (image->FaceCount != 0 && image->FaceCount != 6) return -1;
    // For 256 x 64 at most 9 levels are accepted, 256 down to 1; a count of 0 passes too.
    if (image->MipLevels < 0 || image->MipLevels > MaxLevels(image->Width, image->Height)) return -1;
    // Rows may be padded only in an image of fewer than two levels; with a mip chain the pitch
    // must be exact.
    if (f.Kind == 0) {
        const int64_t rowBytes = BaseImage_CheckedBytes(image->Width, f.BytesPerPixel);
        if (f.BytesPerPixel == 0 || rowBytes < 0 || image->Pitch < rowBytes) return -1;
        if (image->MipLevels >= 2 && image->Pitch != rowBytes) return -1;
    }
    // The stored size must equal what the record's own geometry calls for, so this runs after the
    // fields it depends on are checked.
    if (BaseImage_WholeDataSize(image) != int64_t(dataBytes)) return -1;
    if (formatOnly) return 0;
    // The data offset counts from the start of the stream, so it is held against the full length,
    // in 64 bits so that the sum cannot wrap.
    const int64_t size = Stream_TellPosition(stream) + Stream_BytesLeft(stream);
    if (int64_t(dataOffset) + dataBytes > size) return -1;
    Stream_SeekTo(stream, dataOffset);
    OwnedBuffer data(dataBytes, __FILE__, __LINE__);
    if (!data || !Stream_ReadExact(stream, data.get(), dataBytes)) return -1;
    image->Pixels = data.release();
    return 0;
}

}  // namespace Tovix
