// Image files built byte by byte for tests and fuzz seeds: each function
// writes exactly the fields it is given, so damaged and unusual files are as
// easy to make as ordinary ones.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "TvBaseImage.h"

namespace ImageWriter {

using Bytes = std::vector<uint8_t>;

void PutLe16(Bytes& out, uint32_t value);
void PutLe32(Bytes& out, uint32_t value);
void PutBe32(Bytes& out, uint32_t value);

// ---- PNG ----
struct PngChunk {
    std::string type;  // four letters
    Bytes data;
};
// The signature and the chunks, each with its length and CRC.
Bytes PngFile(const std::vector<PngChunk>& chunks);
PngChunk PngIhdr(uint32_t width, uint32_t height, int depth, int colorType, int interlace = 0);
// Rows of unfiltered sample bytes, each filtered with its filter type (0-4;
// other values are stored as given with the row unchanged) over a stride of
// `stride` bytes, then zlib-compressed.
Bytes PngFilterAndCompress(const std::vector<Bytes>& rows, int stride, const std::vector<int>& filters);
// A whole file: IHDR, the extra chunks, the data split over `idatCount`
// IDAT chunks, IEND.
Bytes PngSimple(uint32_t width, uint32_t height, int depth, int colorType, const std::vector<Bytes>& rows,
                const std::vector<int>& filters, const std::vector<PngChunk>& extra = {}, int idatCount = 1);

// ---- BMP ----
struct BmpLayout {
    int32_t width = 1, height = 1;  // negative height: top-down
    int bitCount = 24;
    uint32_t compression = 0;
    uint32_t headerBytes = 40;
    uint32_t colorsUsed = 0;
    std::vector<uint32_t> palette;  // 0x00RRGGBB entries
    uint32_t masks[3] = {0, 0, 0};  // written after the 40-byte header with compression 3
    Bytes pixelData;                // as stored in the file
    int64_t dataOffset = -1;        // -1: right after the header, masks and palette
};
Bytes BmpFile(const BmpLayout& layout);
// Stored rows (bottom-up unless `topDown`) of an image given top row first.
Bytes BmpRows(const std::vector<Bytes>& rowsTopFirst, bool topDown);

// ---- TGA ----
struct TgaLayout {
    int type = 2;
    int width = 1, height = 1;
    int depth = 24;  // pixel depth
    int descriptor = 0x20;
    int mapFirst = 0, mapLength = 0, mapEntryBits = 0;
    int colorMapType = 0;
    Bytes id;
    Bytes colorMap;
    Bytes pixelData;
    bool footer = false;
    int xOrigin = 0, yOrigin = 0;
};
Bytes TgaFile(const TgaLayout& layout);

// ---- DDS ----
struct DdsLayout {
    uint32_t headerBytes = 124;
    uint32_t flags = 0x1007;
    uint32_t width = 4, height = 4, pitch = 0, mipCount = 0;
    uint32_t pfFlags = 0x40;
    uint32_t fourCC = 0;
    uint32_t bitCount = 32;
    uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    uint32_t caps = 0x1000, caps2 = 0;
    uint32_t dxgiFormat = 0;  // written as a DX10 header when the FourCC is "DX10"
    Bytes data;
};
Bytes DdsFile(const DdsLayout& layout);
uint32_t FourCC(const char* text);

// ---- the library's own forms ----
Bytes BgraFile(uint32_t depthCode, int32_t width, int32_t height, const Bytes& pixels);
// A dump of the image with its data (all faces and levels as the image
// holds them, `dataBytes` of them).
Bytes DbimFile(const Tovix::BASEIMAGE& image, int64_t dataBytes);

// ---- files ----
bool WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);

}  // namespace ImageWriter
