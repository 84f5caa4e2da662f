// TGA files of the colour-mapped and true-colour kinds, plain or
// run-length coded, with 16-, 24- or 32-bit colours; the pixels are the
// file's colour values as they stand, turned top-down and left to right.
#include <algorithm>
#include <cstring>

#include "TvBaseImage.h"
#include "TvBaseImageRead.h"

namespace Tovix {

namespace {

constexpr size_t TGA_HEADER_BYTES = 18;
constexpr size_t TGA_FOOTER_BYTES = 26;
// The 17 characters and the zero fill 18 bytes, which with the 8 bytes before them make up the
// 26-byte footer.
constexpr char TgaFooterSignature[18] = "TRUEVISION-XFILE.";  // with its zero byte
constexpr int TGA_MAX_SIDE = 32768;

// The run-length kinds are the plain ones plus 8.
enum TGA_TYPE { TGA_MAPPED = 1, TGA_TRUE_COLOR = 2, TGA_MAPPED_RLE = 9, TGA_TRUE_COLOR_RLE = 10 };

// A footer counts only when its first four bytes are zero as well; otherwise the caller keeps
// those 26 bytes within the data range.
bool HasFooter(const uint8_t* data, size_t size) {
    if (size < TGA_FOOTER_BYTES) return false;
    const uint8_t* footer = data + size - TGA_FOOTER_BYTES;
    return std::memcmp(footer + 8, TgaFooterSignature, sizeof TgaFooterSignature) == 0 && ReadLe32(footer) == 0;
}

// 16-bit colours are 5-5-5 with the top bit in no mask; only 32-bit colours get an alpha mask.
void SetupTgaFormat(int depth, PIXEL_FORMAT* f) {
    if (depth == 16)
        PixelFormat_Setup(f, 16, 0x7C00, 0x3E0, 0x1F, 0, 0, 0, 0);
    else
        PixelFormat_Setup(f, depth, 0xFF0000, 0xFF00, 0xFF, depth == 32 ? 0xFF000000 : 0, 0, 0, 0);
}

// Decodes run-length packets into `count` values of `bytes` bytes; each
// value is looked up in `palette` when one is given (then the data holds
// single-byte indexes). False when the data runs out first.
bool DecodeTgaRle(const uint8_t* data, size_t size, int64_t count, int bytes, const uint8_t* palette, uint8_t* out) {
    const int valueBytes = palette != nullptr ? 1 : bytes;
    auto emit = [&](const uint8_t* value) {
        std::memcpy(out, palette != nullptr ? palette + size_t(value[0]) * bytes : value, size_t(bytes));
        out += bytes;
    };
    size_t pos = 0;
    int64_t made = 0;
    while (made < count) {
        if (pos >= size) return false;
        const int packet = data[pos++];
        // The low seven bits hold the length less one: 0x83 repeats one value 4 times. A packet
        // longer than the rest of the image is cut to fit the output.
        const int64_t n = std::min<int64_t>((packet & 0x7F) + 1, count - made);
        if (packet & 0x80) {
            if (size - pos < size_t(valueBytes)) return false;
            for (int64_t i = 0; i < n; ++i) emit(data + pos);
            pos += valueBytes;
        } else {
            // Raw values past the image are not needed; only the ones used
            // must be present.
            if ((size - pos) / valueBytes < size_t(n)) return false;
            for (int64_t i = 0; i < n; ++i) emit(data + pos + i * valueBytes);
            // The step covers the whole packet, not just the n values used, but stops at the end
            // of the data so that size - pos cannot wrap.
            pos += size_t((packet & 0x7F) + 1) * valueBytes <= size - pos ? size_t((packet & 0x7F) + 1) * valueBytes
                                                                          : size - pos;
        }
        made += n;
    }
    return true;
}

}  // namespace

// Expects the stream at its start: the size is measured from the current position, while the file
// is later read from position 0. With formatOnly the header alone decides the result.
int BaseImage_LoadTga(STREAM_DATA* stream, BASEIMAGE* image, int formatOnly) {
    const int64_t size64 = Stream_BytesLeft(stream);
    if (size64 < int64_t(TGA_HEADER_BYTES) || size64 > INT32_MAX) return -1;
    uint8_t header[TGA_HEADER_BYTES];
    if (!Stream_ReadExact(stream, header, sizeof header)) return -1;
    const int type = header[2];
    const int firstEntry = int(ReadLe16(header + 3)), mapLength = int(ReadLe16(header + 5)), mapBits = header[7];
    const int width = int(ReadLe16(header + 12)), height = int(ReadLe16(header + 14));
    const int descriptor = header[17];
    if (type != TGA_MAPPED && type != TGA_TRUE_COLOR && type != TGA_MAPPED_RLE && type != TGA_TRUE_COLOR_RLE) return -1;
    if (ReadLe16(header + 8) != 0 || ReadLe16(header + 10) != 0) return -1;
    if (width < 1 || height < 1 || width > TGA_MAX_SIDE || height > TGA_MAX_SIDE) return -1;
    const bool mapped = type == TGA_MAPPED || type == TGA_MAPPED_RLE;
    // The output holds colours rather than indexes, so a mapped image takes its depth from the
    // colour map's entries.
    const int depth = mapped ? mapBits : header[16];
    if (depth != 16 && depth != 24 && depth != 32) return -1;
    const int bytes = depth / 8;
    SetupTgaFormat(depth, &image->Format);
    image->Width = width;
    image->Height = height;
    image->Pitch = width * bytes;
    if (formatOnly) return 0;

    // The header is read again with the rest, so offsets into the buffer equal offsets in the
    // file.
    Stream_SeekTo(stream, 0);
    const size_t size = size_t(size64);
    OwnedBuffer file(size, __FILE__, __LINE__);
    if (!file || !Stream_ReadExact(stream, file.get(), size)) return -1;
    const size_t end = HasFooter(file.get(), size) ? size - TGA_FOOTER_BYTES : size;
    // header[0] is the length of a field between the header and the colour map; a value of 10 puts
    // the map at byte 28.
    size_t pos = TGA_HEADER_BYTES + header[0];
    // A colour map is read for mapped images and skipped in true-colour ones.
    const int mapEntryBytes = (mapBits + 7) / 8;
    // The entry size rounds up, so a skipped map of 15-bit entries takes 2 bytes each. For mapped
    // images it equals bytes, which the palette copy relies on.
    const size_t mapBytes = header[1] != 0 || mapped ? size_t(mapLength) * mapEntryBytes : 0;
    // The first test must come first, because the subtraction is unsigned.
    if (pos > end || end - pos < mapBytes) return -1;
    // Indexes without a stored entry give zero bytes. Entry i of the map lands at firstEntry + i,
    // so a map starting at 16 leaves the first 16 colours zero.
    uint8_t palette[PALETTE_ENTRIES * 4] = {};
    if (mapped) {
        // Entries placed past the 256 the indexes reach are dropped.
        for (int i = 0; i < mapLength && firstEntry + i < PALETTE_ENTRIES; ++i)
            std::memcpy(palette + (firstEntry + i) * bytes, file.get() + pos + size_t(i) * bytes, size_t(bytes));
    }
    pos += mapBytes;
    const int64_t count = int64_t(width) * height;
    OwnedBuffer decoded(size_t(count) * bytes, __FILE__, __LINE__);
    if (!decoded) return -1;
    const uint8_t* data = file.get() + pos;
    const size_t dataBytes = end - pos;
    if (type == TGA_TRUE_COLOR) {
        if (dataBytes < size_t(count) * bytes) return -1;
        std::memcpy(decoded.get(), data, size_t(count) * bytes);
    } else if (type == TGA_MAPPED) {
        if (dataBytes < size_t(count)) return -1;
        for (int64_t i = 0; i < count; ++i) std::memcpy(decoded.get() + i * bytes, palette + size_t(data[i]) * bytes, size_t(bytes));
    } else if (!DecodeTgaRle(data, dataBytes, count, bytes, mapped ? palette : nullptr, decoded.get())) {
        return -1;
    }
    // Rows are stored bottom-up unless bit 0x20 is set: in an image 4 high, stored row 0 becomes
    // row 3. An image already in output order skips the second buffer.
    const bool rightToLeft = (descriptor & 0x10) != 0, topDown = (descriptor & 0x20) != 0;
    if (rightToLeft || !topDown) {
        OwnedBuffer turned(size_t(count) * bytes, __FILE__, __LINE__);
        if (!turned) return -1;
        for (int y = 0; y < height; ++y) {
            const uint8_t* in = decoded.get() + int64_t(y) * width * bytes;
            uint8_t* out = turned.get() + int64_t(topDown ? y : height - 1 - y) * width * bytes;
            for (int x = 0; x < width; ++x)
                std::memcpy(out + (rightToLeft ? width - 1 - x : x) * bytes, in + x * bytes, size_t(bytes));
        }
        // The reset frees the unturned pixels and takes over the new buffer.
        decoded.reset(turned.release());
    }
    image->Pixels = decoded.release();
    return 0;
}

}  // namespace Tovix
