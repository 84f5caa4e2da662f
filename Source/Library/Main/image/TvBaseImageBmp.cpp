// The Windows bitmap in its two forms: BMP files (loaded by the library
// itself for the common variants, by the platform's drawing for the rest,
// written as 8- or 24-bit files) and DIBs in memory.
#include <algorithm>
#include <climits>
#include <cstring>

#include "TvBaseImage.h"
#include "TvFile.h"
#include "TvBaseImageRead.h"
#include "TvLog.h"
#include "TvPlatform.h"

namespace Tovix {

namespace {

// Turns bitmap data into BASEIMAGE records and back. Loading copies the whole stream into memory,
// parses the header, picks a variant and lets that variant decide the pixel format, the pitch and
// which decoder fills the buffer; forms without a decoder here go to the platform's 24-bit
// conversion. Rows in memory run top-down while files usually run bottom-up, so both loading and
// saving flip them. Saving builds header and rows in memory before the file is opened. The DIB
// functions share the caller's or the image's buffer where layouts agree and otherwise allocate a
// new one, and their return value tells the caller which happened.
constexpr size_t FILE_HEADER_BYTES = 14;
constexpr size_t INFO_HEADER_BYTES = 40;
constexpr uint32_t INFO_HEADER_V4_BYTES = 108, INFO_HEADER_V5_BYTES = 124;
// Pixels a run-length image may have per byte of its codes: more than any
// plausible coding gives, so a few bytes cannot ask for gigabytes.
constexpr int64_t RLE_PIXELS_PER_BYTE = 65536;

// The fields of a BMP file the loader reads.
struct BmpHeader {
    // Counted from the start of the file, not from the info header. ReadBmpHeader keeps it at most
    // the file size, so the loader can subtract it from the size without wrapping.
    uint32_t dataOffset;
    uint32_t headerBytes;
    // Width is above 0 once the header is accepted. Height keeps its sign: positive means the
    // bottom row is stored first, negative the top row.
    int32_t width, height;
    uint32_t bitCount, compression, colorsUsed;
    // Red, green, blue; all three stay 0 unless the compression is bit fields.
    uint32_t masks[3];
    uint32_t paletteEntries;
    // Entries from paletteEntries on are zero, so a pixel index beyond the stored colours shows
    // black instead of stray memory.
    uint8_t palette[PALETTE_ENTRIES][4];
};

// Bytes of one stored row: bits rounded up to whole bytes, then to a multiple of 4. A 24-bit row
// of 5 pixels has 120 bits, 15 bytes, stride 16; a 1-bit row of 10 pixels takes 2 bytes, stride 4.
// The 64-bit arithmetic keeps large widths from overflowing before the caller checks the size.
int64_t FileStride(int64_t bitCount, int64_t width) { return ((bitCount * width + 7) / 8 + 3) / 4 * 4; }

// Fills the record from the raw file, or returns false for anything too short or malformed. The
// first test guarantees 54 bytes, which covers every fixed field read below; each variable part
// (longer header, masks, palette) gets its own length test before it is read.
bool ReadBmpHeader(const uint8_t* data, size_t size, BmpHeader* h) {
    if (size < FILE_HEADER_BYTES + INFO_HEADER_BYTES || data[0] != 'B' || data[1] != 'M') return false;
    const uint8_t* info = data + FILE_HEADER_BYTES;
    h->dataOffset = ReadLe32(data + 10);
    h->headerBytes = ReadLe32(info);
    if (h->headerBytes != INFO_HEADER_BYTES && h->headerBytes != INFO_HEADER_V4_BYTES &&
        h->headerBytes != INFO_HEADER_V5_BYTES)
        return false;
    if (size < FILE_HEADER_BYTES + h->headerBytes) return false;
    h->width = int32_t(ReadLe32(info + 4));
    h->height = int32_t(ReadLe32(info + 8));
    h->bitCount = ReadLe16(info + 14);
    h->compression = ReadLe32(info + 16);
    h->colorsUsed = ReadLe32(info + 32);
    // INT32_MIN is refused because the loader negates negative heights and this one has no
    // positive counterpart in 32 bits.
    if (h->width <= 0 || h->height == 0 || h->height == INT32_MIN || h->dataOffset > size) return false;
    // Masks follow the 40-byte header (inside the header of the later forms).
    std::memset(h->masks, 0, sizeof h->masks);
    if (h->compression == DIB_COMPRESSION_BITFIELDS) {
        if (size < FILE_HEADER_BYTES + INFO_HEADER_BYTES + 12) return false;
        for (int i = 0; i < 3; ++i) h->masks[i] = ReadLe32(info + INFO_HEADER_BYTES + 4 * i);
    }
    // The palette follows the header with biClrUsed entries (0: all).
    std::memset(h->palette, 0, sizeof h->palette);
    h->paletteEntries = 0;
    if (h->bitCount <= 8 && h->bitCount > 0) {
        const uint32_t full = 1u << h->bitCount;
        // A count of 0, or one larger than the depth can address, means the full table: a 4-bit
        // file claiming 300 colours is read with 16. This also keeps the loop below within the
        // palette array.
        h->paletteEntries = h->colorsUsed == 0 || h->colorsUsed > full ? full : h->colorsUsed;
        const size_t at = FILE_HEADER_BYTES + h->headerBytes;
        // Whole entries left after the header; the size comparison comes first because the
        // unsigned subtraction would otherwise wrap.
        const size_t available = size > at ? (size - at) / 4 : 0;
        if (h->paletteEntries > available) return false;
        for (uint32_t i = 0; i < h->paletteEntries; ++i) {
            std::memcpy(h->palette[i], data + at + 4 * i, 3);
            // The fourth byte is cleared whatever the file holds, so it never passes for an alpha
            // value.
            h->palette[i][3] = 0;
        }
    }
    return true;
}

// One value per way of decoding, not per file form: X555 is reached both from plain 16-bit files
// and from bit fields with the same masks. A new value needs a case in SetupBmpFormat and a
// decoding branch in BaseImage_LoadBmp.
enum class BmpVariant { PAL1, PAL4, PAL8, RLE8, RLE4, X555, R565, RGB24, ARGB32, XRGB32, RGBX32, PLATFORM };

// Chooses by compression first, then by depth and masks. Bit fields are matched only against exact
// mask triples; unlisted masks, depths and compressions fall to PLATFORM.
BmpVariant VariantOf(const BmpHeader& h) {
    const uint32_t* m = h.masks;
    auto masks = [m](uint32_t r, uint32_t g, uint32_t b) { return m[0] == r && m[1] == g && m[2] == b; };
    switch (h.compression) {
        case DIB_COMPRESSION_RGB:
            switch (h.bitCount) {
                case 1: return BmpVariant::PAL1;
                case 4: return BmpVariant::PAL4;
                case 8: return BmpVariant::PAL8;
                case 16: return BmpVariant::X555;
                case 24: return BmpVariant::RGB24;
                case 32: return BmpVariant::ARGB32;
                default: return BmpVariant::PLATFORM;
            }
        case DIB_COMPRESSION_RLE8: return h.bitCount == 8 ? BmpVariant::RLE8 : BmpVariant::PLATFORM;
        case DIB_COMPRESSION_RLE4: return h.bitCount == 4 ? BmpVariant::RLE4 : BmpVariant::PLATFORM;
        case DIB_COMPRESSION_BITFIELDS:
            if (h.bitCount == 16 && masks(0xF800, 0x7E0, 0x1F)) return BmpVariant::R565;
            if (h.bitCount == 16 && masks(0x7C00, 0x3E0, 0x1F)) return BmpVariant::X555;
            if (h.bitCount == 32 && masks(0xFF0000, 0xFF00, 0xFF)) return BmpVariant::XRGB32;
            if (h.bitCount == 32 && masks(0xFF000000, 0xFF0000, 0xFF00)) return BmpVariant::RGBX32;
            return BmpVariant::PLATFORM;
        default: return BmpVariant::PLATFORM;
    }
}

// Format and bytes per pixel of a variant.
int SetupBmpFormat(BmpVariant v, const BmpHeader& h, PIXEL_FORMAT* f) {
    switch (v) {
        case BmpVariant::PAL1:
        case BmpVariant::PAL4:
        case BmpVariant::PAL8:
        case BmpVariant::RLE8:
        case BmpVariant::RLE4:
            PixelFormat_SetPalette(f);
            // The whole table is copied, including its zeroed tail, and only after the setter has
            // run, so nothing the setter writes can replace the file's colours.
            std::memcpy(f->Palette, h.palette, sizeof f->Palette);
            if (v == BmpVariant::PAL1 || v == BmpVariant::PAL4) f->MaxPaletteIndex = 15;
            return 1;
        case BmpVariant::X555: PixelFormat_Setup(f, 16, 0x7C00, 0x3E0, 0x1F, 0, 0, 0, 0); return 2;
        case BmpVariant::R565: PixelFormat_Setup(f, 16, 0xF800, 0x7E0, 0x1F, 0, 0, 0, 0); return 2;
        case BmpVariant::RGB24: PixelFormat_SetRgb8(f); return 3;
        case BmpVariant::ARGB32: PixelFormat_SetArgb8(f); return 4;
        case BmpVariant::XRGB32: PixelFormat_Setup(f, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0); return 4;
        case BmpVariant::RGBX32: PixelFormat_Setup(f, 32, 0xFF000000, 0xFF0000, 0xFF00, 0, 0, 0, 0); return 4;
        // The platform conversion delivers 24-bit pixels whatever the source was, so the format
        // describes the result and not the file.
        case BmpVariant::PLATFORM: PixelFormat_SetRgb8(f); return 3;
    }
    return 3;
}

// Run-length data into a zeroed buffer of one byte per pixel; codes are
// clipped to the image and decoding stops at the end of the data.
void DecodeRle(const uint8_t* data, size_t size, bool rle4, bool bottomUp, int width, int height, uint8_t* out,
               int pitch) {
    // Positions are 64-bit because skip codes can push x far beyond the image without a line end
    // in between. y is the output row, so a bottom-up file starts at height - 1 and moves by -1.
    int64_t x = 0, y = bottomUp ? height - 1 : 0;
    const int step = bottomUp ? -1 : 1;
    // Writes one pixel if it lies inside the image and advances x either way, so pixels clipped at
    // the right edge still count for the position.
    auto put = [&](int value) {
        if (x >= 0 && x < width && y >= 0 && y < height) out[y * int64_t(pitch) + x] = uint8_t(value);
        ++x;
    };
    size_t pos = 0;
    // pos never passes size, so the unsigned difference cannot wrap. A lone last byte is no
    // complete code and ends the loop.
    while (size - pos >= 2) {
        const int count = data[pos], value = data[pos + 1];
        pos += 2;
        if (count > 0) {
            // A run repeats one value; with 4 bits the two halves of the byte alternate, high half
            // first. Count 5 with value 0x6A gives 6, 10, 6, 10, 6. Stopping at the right edge
            // skips useless work, since a run never continues on the next row.
            for (int i = 0; i < count && x < width; ++i) put(rle4 ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
            continue;
        }
        // A count of 0 marks an escape: 0 ends the row, 1 ends the picture, 2 skips right and
        // onward by the next two bytes, and 3 or more announces that many literal pixels.
        if (value == 0) {
            x = 0;
            y += step;
        } else if (value == 1) {
            return;
        } else if (value == 2) {
            if (size - pos < 2) return;
            x += data[pos];
            y += step * int64_t(data[pos + 1]);
            pos += 2;
        } else {
            // Literal pixels in bytes: 5 pixels of 4 bits need 3. If the data ends early, the
            // pixels that are present are still written.
            const size_t bytes = rle4 ? (size_t(value) + 1) / 2 : size_t(value);
            const size_t available = std::min(bytes, size - pos);
            for (int i = 0; i < value; ++i) {
                const size_t at = rle4 ? size_t(i) / 2 : size_t(i);
                if (at >= available) break;
                put(rle4 ? (i % 2 == 0 ? data[pos + at] >> 4 : data[pos + at] & 15) : data[pos + at]);
            }
            // Literal data is padded to an even length, so those 3 bytes advance pos by 4. Without
            // the padding step each later code would be read one byte off; the minimum stops at
            // the end of the data.
            pos += std::min(bytes + (bytes & 1), size - pos);
        }
        // Only escapes change y, so this single test after them suffices; once the row has left
        // the image no code can bring it back.
        if (y < 0 || y >= height) return;
    }
}

// Unpacks 1- or 4-bit rows into one byte per pixel.
void UnpackRows(const uint8_t* data, int64_t stride, int bits, bool bottomUp, int width, int height, uint8_t* out,
                int pitch) {
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = data + (bottomUp ? height - 1 - y : y) * stride;
        uint8_t* o = out + int64_t(y) * pitch;
        for (int x = 0; x < width; ++x) {
            const int bit = x * bits;
            // The leftmost pixel sits in the highest bits. With 4 bits, x = 1 gives bit 4 and a
            // shift of 0, the low half of byte 0; with 1 bit, x = 0 shifts by 7.
            o[x] = uint8_t((row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1));
        }
    }
}

}  // namespace

// Returns -1 for foreign or damaged data, 0 when the image is filled. Format, size and pitch are
// written before the last checks, so the record means nothing after -1. With formatOnly it stops
// before any pixel buffer is made and leaves Pixels untouched.
int BaseImage_LoadBmp(STREAM_DATA* stream, BASEIMAGE* image, int formatOnly) {
    const int64_t size64 = Stream_BytesLeft(stream);
    if (size64 < int64_t(FILE_HEADER_BYTES + INFO_HEADER_BYTES) || size64 > INT32_MAX) return -1;
    uint8_t magic[2];
    // Two bytes are enough to turn away other formats before the whole stream is read into memory;
    // the seek then restores the start for the full read.
    if (!Stream_ReadExact(stream, magic, 2) || magic[0] != 'B' || magic[1] != 'M') return -1;
    Stream_SeekTo(stream, 0);
    const size_t size = size_t(size64);
    OwnedBuffer data(size, __FILE__, __LINE__);
    if (!data || !Stream_ReadExact(stream, data.get(), size)) return -1;
    BmpHeader h;
    if (!ReadBmpHeader(data.get(), size, &h)) return -1;
    const BmpVariant variant = VariantOf(h);
    const bool bottomUp = h.height > 0;
    const int width = h.width, height = bottomUp ? h.height : -h.height;
    const int bytesPerPixel = SetupBmpFormat(variant, h, &image->Format);
    const bool unpacked = variant == BmpVariant::PAL1 || variant == BmpVariant::PAL4 || variant == BmpVariant::RLE8 ||
                          variant == BmpVariant::RLE4;
    const int64_t stride = FileStride(h.bitCount, width);
    // Unpacked variants use one byte per pixel rounded up to 4, unlike the file's stride: a 1-bit
    // row of 10 pixels has stride 4 but pitch 12. For PLATFORM the pitch is 0 until the conversion
    // reports its own.
    const int64_t pitch = variant == BmpVariant::PLATFORM ? 0
                          : unpacked                      ? (int64_t(width) + 3) / 4 * 4
                                                          : stride;
    const int64_t pixelBytes = BaseImage_CheckedBytes(pitch, height);
    // The second check demands that the picture would also fit at 4 bytes per pixel, so even an
    // 8-bit image too large for a 32-bit copy is refused.
    if (pixelBytes < 0 || BaseImage_CheckedBytes(width, 4, height) < 0) return -1;
    image->Width = width;
    image->Height = height;
    image->Pitch = int32_t(pitch);
    const uint8_t* pixels = data.get() + h.dataOffset;
    const size_t pixelDataBytes = size - h.dataOffset;
    const bool compressed = variant == BmpVariant::RLE8 || variant == BmpVariant::RLE4;
    // Uncompressed rows must all be present.
    if (variant != BmpVariant::PLATFORM && !compressed && BaseImage_CheckedBytes(stride, height) > int64_t(pixelDataBytes))
        return -1;
    // Run-length data has no fixed size to compare with, so the picture is limited by the bytes
    // present: 10 bytes allow at most 11 x 65536 = 720896 pixels. The test comes before the buffer
    // is allocated.
    if (compressed && int64_t(width) * height > (int64_t(pixelDataBytes) + 1) * RLE_PIXELS_PER_BYTE) return -1;
    if (formatOnly) return 0;

    if (variant == BmpVariant::PLATFORM) {
        // Uncompressed rows have a computable size, so that is compared with the data present. For
        // other compressions only the image size declared in the header is available.
        if (h.compression == DIB_COMPRESSION_RGB || h.compression == DIB_COMPRESSION_BITFIELDS) {
            if (BaseImage_CheckedBytes(stride, height) > int64_t(pixelDataBytes)) return -1;
        } else if (ReadLe32(data.get() + FILE_HEADER_BYTES + 20) > pixelDataBytes) {
            return -1;  // compressed data shorter than its header says
        }
        void* converted = nullptr;
        int convertedPitch = 0;
        const int result = ImagePlatform_DibTo24Bit(reinterpret_cast<const DIB_INFO*>(data.get() + FILE_HEADER_BYTES),
                                                    pixels, width, height, &converted, &convertedPitch);
        if (result == IMAGE_PLATFORM_NO_SECTION) Log_AddTextUTF16(u"ＤＩＢの作成に失敗しました3\n");
        if (result == IMAGE_PLATFORM_NO_MEMORY)
            Log_AddTextUTF16(u"２４ビットカラー化したグラフィックを格納するメモリ領域の確保に失敗しました\n");
        if (result != IMAGE_PLATFORM_OK) return -1;
        // The converted buffer now belongs to the image, and its pitch replaces the 0 set above.
        image->Pixels = converted;
        image->Pitch = convertedPitch;
        return 0;
    }
    OwnedBuffer out(size_t(pixelBytes), __FILE__, __LINE__);
    if (!out) return -1;
    if (compressed) {
        // Skip codes and early row ends leave pixels unwritten; zeroing makes those index 0.
        std::memset(out.get(), 0, size_t(pixelBytes));
        DecodeRle(pixels, pixelDataBytes, variant == BmpVariant::RLE4, bottomUp, width, height, out.get(), int(pitch));
    } else if (unpacked) {
        UnpackRows(pixels, stride, int(h.bitCount), bottomUp, width, height, out.get(), int(pitch));
    } else {
        // Here pitch equals stride, so whole rows are copied with their padding; only the row
        // order may change.
        for (int y = 0; y < height; ++y)
            std::memcpy(out.get() + int64_t(y) * pitch, pixels + (bottomUp ? height - 1 - y : y) * stride, size_t(stride));
    }
    (void)bytesPerPixel;
    // Ownership passes to the image only here, after decoding.
    image->Pixels = out.release();
    return 0;
}

// ---- saving ----------------------------------------------------------------

namespace {

// Stores the low 16 bits byte by byte, so neither alignment nor the machine's byte order matters.
void PutLe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// One 24-bit file row (blue, green, red) from an image row.
void FillRow24(BASEIMAGE* image, int y, uint8_t* out) {
    const PIXEL_FORMAT& f = image->Format;
    const uint8_t* row = static_cast<const uint8_t*>(image->Pixels) + int64_t(y) * image->Pitch;
    // Masks apply to the little-endian pixel value, so a red mask of 0xFF means red is the first
    // byte in memory. This layout needs its bytes swapped; the next two already begin with blue,
    // green, red.
    const bool xbgr32 = f.ColorBits == 32 && f.RedMask == 0xFF && f.GreenMask == 0xFF00 && f.BlueMask == 0xFF0000;
    const bool xrgb32 = f.ColorBits == 32 && f.RedMask == 0xFF0000 && f.GreenMask == 0xFF00 && f.BlueMask == 0xFF;
    const bool rgb24 = f.ColorBits == 24 && f.RedMask == 0xFF0000 && f.GreenMask == 0xFF00 && f.BlueMask == 0xFF;
    for (int x = 0; x < image->Width; ++x) {
        uint8_t* o = out + 3 * x;
        if (xbgr32) {
            o[0] = row[4 * x + 2], o[1] = row[4 * x + 1], o[2] = row[4 * x];
        } else if (xrgb32) {
            std::memcpy(o, row + 4 * x, 3);
        } else if (rgb24) {
            std::memcpy(o, row + 3 * x, 3);
        } else if (f.BytesPerPixel == 2 && f.ChannelCount == 0) {
            const uint32_t v = ReadLe16(row + 2 * x);
            auto channel = [v](uint32_t mask, int shift, int width) {
                // Moves the channel to the top of a byte and leaves the low bits 0: a 5-bit 31
                // becomes 31 << 3 = 248. Channels wider than 8 bits are cut to their low byte.
                return width == 0 ? 0 : uint8_t(((v & mask) >> shift) << (8 - std::min(width, 8)));
            };
            o[0] = channel(f.BlueMask, f.BlueShift, f.BlueWidth);
            o[1] = channel(f.GreenMask, f.GreenShift, f.GreenWidth);
            o[2] = channel(f.RedMask, f.RedShift, f.RedWidth);
        } else {
            // Every remaining layout goes through the general pixel reader. Its result is not
            // tested, so the zeros here make a pixel it does not set black.
            int r = 0, g = 0, b = 0;
            BaseImage_GetPixelRgba(image, x, y, &r, &g, &b, nullptr);
            o[0] = uint8_t(b), o[1] = uint8_t(g), o[2] = uint8_t(r);
        }
    }
}

}  // namespace

// Palette images stay 8-bit; 16-, 24- and 32-bit ones become 24-bit and lose their alpha. Block
// data, other depths and empty images give -1 before anything is allocated.
int BaseImage_SaveBmp(const char16_t* path, BASEIMAGE* image) {
    const PIXEL_FORMAT& f = image->Format;
    if (f.Kind != 0 || image->Pixels == nullptr || image->Width <= 0 || image->Height <= 0) return -1;
    const bool palette = f.ColorBits == 8 && f.ChannelCount == 0;
    if (!palette && f.ColorBits != 16 && f.ColorBits != 24 && f.ColorBits != 32) return -1;
    const int64_t stride = palette ? (int64_t(image->Width) + 3) / 4 * 4 : (3 * int64_t(image->Width) + 3) / 4 * 4;
    const size_t headerBytes = FILE_HEADER_BYTES + INFO_HEADER_BYTES + (palette ? 4 * PALETTE_ENTRIES : 0);
    const int64_t pixelBytes = BaseImage_CheckedBytes(stride, image->Height);
    // The total with the header must fit as well, since the file size field is written from it.
    if (pixelBytes < 0 || BaseImage_CheckedBytes(pixelBytes + int64_t(headerBytes), 1) < 0) return -1;
    OwnedBuffer header(headerBytes, __FILE__, __LINE__);
    if (!header) {
        Log_AddTextUTF16(u"BITMAPINFO構造体用メモリの確保に失敗しました\n");
        return -1;
    }
    OwnedBuffer rows(size_t(pixelBytes), __FILE__, __LINE__);
    if (!rows) {
        Log_AddTextUTF16(u"グラフィック保存用メモリの確保に失敗しました\n");
        return -1;
    }
    std::memset(header.get(), 0, headerBytes);
    // Zeroing fixes the content of the padding bytes at each row's end, which the row copies below
    // never write.
    std::memset(rows.get(), 0, size_t(pixelBytes));
    uint8_t* h = header.get();
    h[0] = 'B', h[1] = 'M';
    PutLe32(h + 2, uint32_t(headerBytes + size_t(pixelBytes)));
    PutLe32(h + 10, uint32_t(headerBytes));
    PutLe32(h + 14, INFO_HEADER_BYTES);
    PutLe32(h + 18, uint32_t(image->Width));
    // A positive height declares bottom-up rows, which the loop below must match. Fields not set
    // here stay 0, among them compression (none) and colours used (the full palette).
    PutLe32(h + 22, uint32_t(image->Height));
    PutLe16(h + 26, 1);
    PutLe16(h + 28, palette ? 8 : 24);
    for (int y = 0; y < image->Height; ++y) {
        // Image row 0 goes last: with 3 rows it lands at 2 x stride.
        uint8_t* out = rows.get() + int64_t(image->Height - 1 - y) * stride;
        if (palette)
            std::memcpy(out, static_cast<const uint8_t*>(image->Pixels) + int64_t(y) * image->Pitch, size_t(image->Width));
        else
            FillRow24(image, y, out);
    }
    if (palette)
        for (int i = 0; i < PALETTE_ENTRIES; ++i) {
            // The palette begins at 14 + 40 = 54, directly after both headers.
            std::memcpy(h + 54 + 4 * i, f.Palette[i], 3);
            h[54 + 4 * i + 3] = 0;
        }
    ReplacingFile file;
    if (!file.Open(path)) {
        Log_AddTextUTF16(u"ＢＭＰセーブ用ファイルのオープンに失敗しました\n");
        return -1;
    }
    file.Write(header.get(), headerBytes);
    file.Write(rows.get(), size_t(pixelBytes));
    // The writes are not tested one by one; Commit reports whether all of them succeeded and the
    // target was replaced.
    return file.Commit() ? 0 : -1;
}

// ---- DIBs ------------------------------------------------------------------

int BaseImage_FromBitmapInfo(const DIB_INFO* info, const void* bits, BASEIMAGE* image, int copyFlag) {
    std::memset(image, 0, sizeof *image);
    const DIB_HEADER& h = info->Header;
    if (h.Width <= 0 || h.Height == 0 || h.Height == INT32_MIN) return -1;
    const int width = h.Width, height = h.Height < 0 ? -h.Height : h.Height;
    image->Width = width;
    image->Height = height;
    const bool topDown = h.Height < 0;
    PIXEL_FORMAT& f = image->Format;
    // Set when the rows are already top-down in a layout PIXEL_FORMAT can describe. Bottom-up and
    // palette DIBs stay false and are converted to 24 bits.
    bool direct = false;
    if (topDown && h.Compression == DIB_COMPRESSION_BITFIELDS && (h.BitCount == 16 || h.BitCount == 24 || h.BitCount == 32)) {
        uint32_t masks[3];
        std::memcpy(masks, info->Colors, sizeof masks);
        PixelFormat_Setup(&f, int(h.BitCount), masks[0], masks[1], masks[2], 0, 0, 0, 0);
        // When the channels fill the pixel, as 5 + 6 + 5 = 16 does, no spare bits remain to be
        // set.
        if (f.RedWidth + f.GreenWidth + f.BlueWidth == int(h.BitCount)) f.AlwaysSetMask = 0;
        direct = true;
    } else if (topDown && h.Compression == DIB_COMPRESSION_RGB && h.BitCount == 16) {
        PixelFormat_Setup(&f, 16, 0x7C00, 0x3E0, 0x1F, 0, 0, 0, 0);
        direct = true;
    } else if (topDown && h.Compression == DIB_COMPRESSION_RGB && (h.BitCount == 24 || h.BitCount == 32)) {
        // 32-bit without bit fields: the fourth byte is unused.
        PixelFormat_Setup(&f, int(h.BitCount), 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0);
        direct = true;
    }
    if (direct) {
        const int64_t pitch = (int64_t(width) * f.BytesPerPixel + 3) / 4 * 4;
        const int64_t bytes = BaseImage_CheckedBytes(pitch, height);
        if (bytes < 0) return -1;
        image->Pitch = int32_t(pitch);
        // Without a copy the image borrows the caller's bits, which must then outlive it and must
        // not be freed through it.
        if (copyFlag != 1) {
            image->Pixels = const_cast<void*>(bits);
            return copyFlag;
        }
        image->Pixels = Memory_Alloc(size_t(bytes), __FILE__, __LINE__);
        if (image->Pixels == nullptr) return -1;
        std::memcpy(image->Pixels, bits, size_t(bytes));
        return 1;
    }
    PixelFormat_SetRgb8(&f);
    void* converted = nullptr;
    int pitch = 0;
    // This path allocates even when copyFlag is 0, so callers must decide ownership by the
    // returned 1, not by the flag they passed.
    const int result = ImagePlatform_DibTo24Bit(info, bits, width, height, &converted, &pitch);
    if (result == IMAGE_PLATFORM_NO_SECTION) Log_AddTextUTF16(u"ＤＩＢの作成に失敗しました3\n");
    if (result == IMAGE_PLATFORM_NO_MEMORY)
        Log_AddTextUTF16(u"２４ビットカラー化したグラフィックを格納するメモリ領域の確保に失敗しました\n");
    if (result != IMAGE_PLATFORM_OK) return -1;
    image->Pixels = converted;
    image->Pitch = pitch;
    return 1;
}

int BaseImage_ToBitmapInfo(const BASEIMAGE* image, DIB_INFO* info, void** bits, int copyFlag, int force24Bit) {
    std::memset(&info->Header, 0, sizeof info->Header);
    std::memset(info->Colors[0], 0, 4);
    if (image->Format.Kind != 0 || image->Pixels == nullptr || image->Width <= 0 || image->Height <= 0) return -1;
    DIB_HEADER& h = info->Header;
    h.Size = INFO_HEADER_BYTES;
    h.Width = image->Width;
    // Negative height: image rows are top-down, so they can be handed over without flipping.
    h.Height = -image->Height;
    h.Planes = 1;
    const PIXEL_FORMAT& f = image->Format;
    const bool palette = f.ColorBits == 8 && f.ChannelCount == 0 && !force24Bit;
    const int64_t stride = palette ? (int64_t(image->Width) + 3) / 4 * 4 : (3 * int64_t(image->Width) + 3) / 4 * 4;
    const int64_t bytes = BaseImage_CheckedBytes(stride, image->Height);
    if (bytes < 0) return -1;
    h.BitCount = palette ? 8 : 24;
    h.Compression = DIB_COMPRESSION_RGB;
    const bool rgb24 = f.ColorBits == 24 && f.RedMask == 0xFF0000 && f.GreenMask == 0xFF00 && f.BlueMask == 0xFF;
    if (palette) std::memcpy(info->Colors, f.Palette, sizeof info->Colors);
    // Sharing needs the image's pitch to equal the DIB's row size, because a DIB header has no
    // pitch field. A 24-bit image 5 pixels wide qualifies only with pitch 16.
    if ((palette || rgb24) && copyFlag != 1 && stride == image->Pitch) {
        *bits = image->Pixels;
        return copyFlag;
    }
    auto* out = static_cast<uint8_t*>(Memory_Alloc(size_t(bytes), __FILE__, __LINE__));
    if (out == nullptr) return -1;
    if (palette || rgb24) {
        // Only the pixels are copied, not the padding, since the two row lengths may differ here.
        const size_t rowBytes = size_t(palette ? image->Width : 3 * image->Width);
        for (int y = 0; y < image->Height; ++y)
            std::memcpy(out + int64_t(y) * stride, static_cast<const uint8_t*>(image->Pixels) + int64_t(y) * image->Pitch,
                        rowBytes);
    } else {
        PIXEL_FORMAT rgb;
        PixelFormat_SetRgb8(&rgb);
        const int32_t rect[4] = {0, 0, image->Width, image->Height};
        if (BaseImage_ConvertBlit(out, int(stride), &rgb, image->Pixels, image->Pitch, &f, 0, 0, rect, nullptr) < 0) {
            Memory_Free(out);
            return -1;
        }
    }
    *bits = out;
    return 1;
}

// Chooses the section's depth from source and target, then lets the platform fill it. The target
// is also an output: a 32-bit one paired with a 24-bit source is rewritten to the 24-bit format,
// so callers must read it again afterwards. Returns the platform's bitmap or null.
void* Dib_CreateSection(const DIB_INFO* source, const void* bits, int mirror, PIXEL_FORMAT* target) {
    const DIB_HEADER& s = source->Header;
    auto* layout = static_cast<DIB_INFO*>(Memory_Alloc(sizeof(DIB_INFO), __FILE__, __LINE__));
    if (layout == nullptr) {
        Log_AddTextUTF16(u"メモリの確保に失敗しました in Dib_CreateSection \n");
        return nullptr;
    }
    std::memset(layout, 0, sizeof *layout);
    DIB_HEADER& h = layout->Header;
    h.Size = INFO_HEADER_BYTES;
    h.Width = s.Width;
    // Forces top-down rows whichever sign the source has.
    h.Height = s.Height < 0 ? s.Height : -s.Height;
    h.Planes = 1;
    auto setMasks = [layout](const PIXEL_FORMAT* f) {
        const uint32_t masks[3] = {f->RedMask, f->GreenMask, f->BlueMask};
        // With bit-field compression the three masks take the place of the first palette entries.
        std::memcpy(layout->Colors, masks, sizeof masks);
    };
    if (target == nullptr) {
        if (s.BitCount == 8) {
            h.BitCount = 8;
            h.Compression = s.Compression;
            std::memcpy(layout->Colors, source->Colors, sizeof layout->Colors);
        } else {
            h.BitCount = 24;
        }
    } else if (target->ColorBits == 16) {
        h.BitCount = 16;
        h.Compression = DIB_COMPRESSION_BITFIELDS;
        setMasks(target);
    } else if (target->ColorBits > 24 && s.BitCount != 24) {
        h.BitCount = target->ColorBits;
        h.Compression = DIB_COMPRESSION_BITFIELDS;
        setMasks(target);
    } else if (target->ColorBits == 32 && s.BitCount == 24) {
        h.BitCount = 24;
        PixelFormat_SetRgb8(target);
    } else {
        h.BitCount = target->ColorBits;
    }
    int result = IMAGE_PLATFORM_OK;
    void* bitmap = ImagePlatform_CreateDibSection(layout, source, bits, mirror, &result);
    Memory_Free(layout);
    if (result == IMAGE_PLATFORM_NO_SECTION) Log_AddTextUTF16(u"ＤＩＢの作成に失敗しました3\n");
    if (result == IMAGE_PLATFORM_NO_BITS) Log_AddTextUTF16(u"ＤＩＢの作成に失敗しました2\n");
    return bitmap;
}

void* Dib_CreateFromImage(const char16_t* path, const void* memory, size_t memoryBytes, int fromMemory, int mirror,
                          PIXEL_FORMAT* target) {
    DIB_INFO* info = nullptr;
    void* bits = nullptr;
    // Mirroring is passed as 0 here and left to Dib_CreateSection; asking for it in both places
    // would undo it.
    if (BaseImage_Load(path, memory, memoryBytes, fromMemory, 1, 0, 0, nullptr, &info, &bits) != 0) return nullptr;
    void* bitmap = Dib_CreateSection(info, bits, mirror, target);
    // The loaded description and bits belong to this function and go away even if no bitmap was
    // made, so the section has to hold its own pixels.
    Memory_Free(info);
    Memory_Free(bits);
    return bitmap;
}

void* Dib_CreateFromImageDefault(const char16_t* path, int mirror, PIXEL_FORMAT* target) {
    return Dib_CreateFromImage(path, nullptr, 0, 0, mirror, target);
}

}  // namespace Tovix
