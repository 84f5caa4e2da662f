/*
 * Assembles PNG, BMP, TGA, DDS, BGRA and DBIM files in memory, appending each field in file order,
 * so the order of the calls is the file layout. Pixel rows go through PngFilterAndCompress or
 * BmpRows first, and the file builders then put headers around the result. Fields are not checked
 * against each other. No state is kept between calls; WriteFile and ReadFile carry finished bytes
 * to and from disk.
 */
#include "ImageWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ImageWriter {

// Keeps the low 16 bits only: 0x12345 is stored as 45 23.
void PutLe16(Bytes& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}
void PutLe32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
void PutBe32(Bytes& out, uint32_t value) {
    for (int i = 3; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

// ---- PNG ----

Bytes PngFile(const std::vector<PngChunk>& chunks) {
    Bytes out = {137, 80, 78, 71, 13, 10, 26, 10};
    for (const PngChunk& c : chunks) {
        PutBe32(out, uint32_t(c.data.size()));
        // The CRC covers the type and the data but not the length. An index is kept, not a
        // pointer, because the inserts below can move the buffer. The type needs at least four
        // characters; further ones are dropped.
        const size_t typeAt = out.size();
        out.insert(out.end(), c.type.begin(), c.type.begin() + 4);
        out.insert(out.end(), c.data.begin(), c.data.end());
        PutBe32(out, uint32_t(crc32(0, out.data() + typeAt, uInt(4 + c.data.size()))));
    }
    return out;
}

PngChunk PngIhdr(uint32_t width, uint32_t height, int depth, int colorType, int interlace) {
    PngChunk c{"IHDR", {}};
    PutBe32(c.data, width);
    PutBe32(c.data, height);
    c.data.push_back(uint8_t(depth));
    c.data.push_back(uint8_t(colorType));
    // Compression and filter method, for which PNG defines only 0.
    c.data.push_back(0);
    c.data.push_back(0);
    c.data.push_back(uint8_t(interlace));
    return c;
}

namespace {

// Picks the neighbour closest to a + b - c, with ties going to a, then b. For 10, 20, 12 the
// estimate is 18, the distances are 8, 2 and 6, and b wins.
uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

}  // namespace

// The filter list repeats over the rows: {1, 4} gives rows 0, 1, 2 the types 1, 4, 1, and an empty
// list means 0. A row must not be longer than the one above it.
Bytes PngFilterAndCompress(const std::vector<Bytes>& rows, int stride, const std::vector<int>& filters) {
    Bytes raw;
    for (size_t y = 0; y < rows.size(); ++y) {
        const int filter = filters.empty() ? 0 : filters[y % filters.size()];
        const Bytes& row = rows[y];
        const Bytes* above = y > 0 ? &rows[y - 1] : nullptr;
        raw.push_back(uint8_t(filter));
        for (size_t i = 0; i < row.size(); ++i) {
            // Predictions come from the unfiltered rows, which are what a decoder has rebuilt by
            // then. Neighbours outside the image count as 0.
            const int a = i >= size_t(stride) ? row[i - stride] : 0;
            const int b = above != nullptr ? (*above)[i] : 0;
            const int c = above != nullptr && i >= size_t(stride) ? (*above)[i - stride] : 0;
            int predictor = 0;
            switch (filter) {
                case 1: predictor = a; break;
                case 2: predictor = b; break;
                case 3: predictor = (a + b) / 2; break;
                case 4: predictor = Paeth(a, b, c); break;
                default: predictor = 0; break;
            }
            // Wraps modulo 256: 5 - 10 is stored as 251, and adding 10 again gives 5.
            raw.push_back(uint8_t(row[i] - predictor));
        }
    }
    // The bound is the worst case; compress puts the real length into size, and the buffer is cut
    // to it.
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(size);
    compress(out.data(), &size, raw.data(), uLong(raw.size()));
    out.resize(size);
    return out;
}

Bytes PngSimple(uint32_t width, uint32_t height, int depth, int colorType, const std::vector<Bytes>& rows,
                const std::vector<int>& filters, const std::vector<PngChunk>& extra, int idatCount) {
    const int channels = colorType == 0 || colorType == 3 ? 1 : colorType == 2 ? 3 : colorType == 4 ? 2 : 4;
    // Whole bytes per pixel, at least 1: 16-bit RGB gives 6, 1-bit grey gives 1.
    const int stride = channels * depth < 8 ? 1 : channels * depth / 8;
    const Bytes data = PngFilterAndCompress(rows, stride, filters);
    std::vector<PngChunk> chunks = {PngIhdr(width, height, depth, colorType)};
    chunks.insert(chunks.end(), extra.begin(), extra.end());
    // Rounded up, so idatCount is an upper bound and must not be 0: 10 bytes in 3 give 4, 4, 2,
    // but 5 bytes in 4 give 2, 2, 1.
    const size_t piece = (data.size() + idatCount - 1) / idatCount;
    for (size_t at = 0; at < data.size(); at += piece)
        chunks.push_back({"IDAT", Bytes(data.begin() + at, data.begin() + std::min(data.size(), at + piece))});
    chunks.push_back({"IEND", {}});
    return PngFile(chunks);
}

// ---- BMP ----

Bytes BmpFile(const BmpLayout& s) {
    // Built apart from the output because the file header in front of it needs its size. The fixed
    // fields take 40 bytes even when headerBytes is smaller.
    Bytes info;
    PutLe32(info, s.headerBytes);
    PutLe32(info, uint32_t(s.width));
    PutLe32(info, uint32_t(s.height));
    PutLe16(info, 1);
    PutLe16(info, uint32_t(s.bitCount));
    PutLe32(info, s.compression);
    PutLe32(info, uint32_t(s.pixelData.size()));
    PutLe32(info, 2835);
    PutLe32(info, 2835);
    PutLe32(info, s.colorsUsed);
    PutLe32(info, 0);
    // The masks lie right after the first 40 bytes, inside the later headers.
    if (s.compression == 3 || s.headerBytes > 40)
        for (uint32_t m : s.masks) PutLe32(info, m);
    while (info.size() < s.headerBytes) info.push_back(0);
    Bytes palette;
    for (uint32_t entry : s.palette) PutLe32(palette, entry & 0xFFFFFF);
    // 14 is the file header: 40 info bytes and two palette entries put the pixels at 62. A larger
    // offset from the caller is reached with zero padding; a smaller one is only stored, and the
    // pixels still follow the palette.
    const uint32_t offset = s.dataOffset >= 0 ? uint32_t(s.dataOffset) : uint32_t(14 + info.size() + palette.size());
    Bytes out = {'B', 'M'};
    PutLe32(out, uint32_t(14 + info.size() + palette.size() + s.pixelData.size()));
    PutLe32(out, 0);
    PutLe32(out, offset);
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), palette.begin(), palette.end());
    while (out.size() < offset) out.push_back(0);
    out.insert(out.end(), s.pixelData.begin(), s.pixelData.end());
    return out;
}

Bytes BmpRows(const std::vector<Bytes>& rowsTopFirst, bool topDown) {
    Bytes out;
    for (size_t i = 0; i < rowsTopFirst.size(); ++i) {
        const Bytes& row = rowsTopFirst[topDown ? i : rowsTopFirst.size() - 1 - i];
        out.insert(out.end(), row.begin(), row.end());
        // BMP rows fill a multiple of four bytes: 9 bytes get 3 zeros, 8 get none.
        for (size_t pad = row.size(); pad % 4 != 0; ++pad) out.push_back(0);
    }
    return out;
}

// ---- TGA ----

Bytes TgaFile(const TgaLayout& s) {
    Bytes out;
    out.push_back(uint8_t(s.id.size()));
    out.push_back(uint8_t(s.colorMapType));
    out.push_back(uint8_t(s.type));
    PutLe16(out, uint32_t(s.mapFirst));
    PutLe16(out, uint32_t(s.mapLength));
    out.push_back(uint8_t(s.mapEntryBits));
    PutLe16(out, uint32_t(s.xOrigin));
    PutLe16(out, uint32_t(s.yOrigin));
    PutLe16(out, uint32_t(s.width));
    PutLe16(out, uint32_t(s.height));
    out.push_back(uint8_t(s.depth));
    out.push_back(uint8_t(s.descriptor));
    out.insert(out.end(), s.id.begin(), s.id.end());
    out.insert(out.end(), s.colorMap.begin(), s.colorMap.end());
    out.insert(out.end(), s.pixelData.begin(), s.pixelData.end());
    if (s.footer) {
        PutLe32(out, 0);
        PutLe32(out, 0);
        // 17 characters and the terminating zero, which belongs to the signature; with the two
        // zero offsets before it the footer is 26 bytes.
        const char signature[18] = "TRUEVISION-XFILE.";
        out.insert(out.end(), signature, signature + 18);
    }
    return out;
}

// ---- DDS ----

uint32_t FourCC(const char* t) {
    // The first letter lands in the lowest byte, so PutLe32 writes the text in reading order:
    // "DX10" is 0x30315844. The uint8_t casts keep characters above 127 from spreading sign bits.
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

Bytes DdsFile(const DdsLayout& s) {
    Bytes out = {'D', 'D', 'S', ' '};
    PutLe32(out, s.headerBytes);
    PutLe32(out, s.flags);
    PutLe32(out, s.height);
    PutLe32(out, s.width);
    PutLe32(out, s.pitch);
    PutLe32(out, 0);
    PutLe32(out, s.mipCount);
    for (int i = 0; i < 11; ++i) PutLe32(out, 0);
    PutLe32(out, 32);
    PutLe32(out, s.pfFlags);
    PutLe32(out, s.fourCC);
    PutLe32(out, s.bitCount);
    for (uint32_t m : s.masks) PutLe32(out, m);
    PutLe32(out, s.caps);
    PutLe32(out, s.caps2);
    PutLe32(out, 0);
    PutLe32(out, 0);
    // The fields now fill 124 bytes after the magic, so the padding below acts only for a larger
    // headerBytes.
    PutLe32(out, 0);
    while (out.size() < 4 + size_t(s.headerBytes)) out.push_back(0);
    if (s.fourCC == FourCC("DX10")) {
        PutLe32(out, s.dxgiFormat);
        // 3 marks a 2D texture; the 1 further down is the array size.
        PutLe32(out, 3);
        PutLe32(out, 0);
        PutLe32(out, 1);
        PutLe32(out, 0);
    }
    out.insert(out.end(), s.data.begin(), s.data.end());
    return out;
}

// ---- BGRA and DBIM ----

Bytes BgraFile(uint32_t depthCode, int32_t width, int32_t height, const Bytes& pixels) {
    Bytes out = {'B', 'G', 'R', 'A'};
    PutLe32(out, depthCode);
    PutLe32(out, uint32_t(width));
    PutLe32(out, uint32_t(height));
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

Bytes DbimFile(const Tovix::BASEIMAGE& image, int64_t dataBytes) {
    const Tovix::PIXEL_FORMAT& f = image.Format;
    // The format is copied as raw memory, so the offsets 5, 36 and 40 below depend on the layout
    // of PIXEL_FORMAT and must change with it.
    const auto* format = reinterpret_cast<const uint8_t*>(&f);
    const bool rest = f.Kind == 0 && (f.ChannelCount == 0 || f.ChannelBits == 0);
    const size_t paletteBytes = rest && f.ColorBits <= 8 ? 4 * (size_t(1) << f.ColorBits) : 0;
    // 36 is the magic and eight 32-bit fields, 31 the format bytes 5 to 35. An 8-bit format with
    // the rest gives 36 + 5 + 31 + 4 + 1024 = 1100, one without it 41. The sum must match what is
    // appended below.
    const size_t headerBytes = 36 + 5 + (rest ? 31 : 0) + (rest && f.ColorBits <= 8 ? 4 : 0) + paletteBytes;
    Bytes out = {'D', 'B', 'I', 'M'};
    PutLe32(out, uint32_t(image.Width));
    PutLe32(out, uint32_t(image.Height));
    PutLe32(out, uint32_t(image.Pitch));
    PutLe32(out, uint32_t(image.MipLevels));
    PutLe32(out, uint32_t(image.FaceCount));
    PutLe32(out, uint32_t(headerBytes));
    PutLe32(out, uint32_t(dataBytes));
    PutLe32(out, uint32_t(uint64_t(dataBytes) >> 32));
    out.insert(out.end(), format, format + 5);
    if (rest) {
        out.insert(out.end(), format + 5, format + 36);
        if (f.ColorBits <= 8) {
            PutLe32(out, uint32_t(f.MaxPaletteIndex));
            out.insert(out.end(), format + 40, format + 40 + paletteBytes);
        }
    }
    const auto* data = static_cast<const uint8_t*>(image.Pixels);
    // Without pixels the file ends after the header, which still records dataBytes.
    if (data != nullptr && dataBytes > 0) out.insert(out.end(), data, data + dataBytes);
    return out;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed after a short write too; it also flushes, so
    // its failure counts as a failed write.
    return std::fclose(file) == 0 && ok;
}

// A file that cannot be opened gives the same empty result as an empty one, and a read error
// yields the bytes read before it.
Bytes ReadFile(const std::string& path) {
    Bytes out;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return out;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.insert(out.end(), buffer, buffer + n);
    std::fclose(file);
    return out;
}

}  // namespace ImageWriter
