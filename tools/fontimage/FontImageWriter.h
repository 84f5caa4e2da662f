// Writes font data images ("FNTF") from glyph records held in code or from
// a readable text form: test fixtures, fuzz seeds and the fallback font.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace TovixTools {

struct FontImageGlyph {
    uint32_t Code = 0;
    int16_t OffsetX = 0, OffsetY = 0, Advance = 0;
    uint16_t Width = 0, Height = 0;
    // One value per pixel, row by row: 0/1 for format 0, 0-15 for format 1,
    // 0-255 for format 2.
    std::vector<uint8_t> Pixels;
};

struct FontImageKerning {
    uint32_t First = 0, Second = 0;
    int32_t Amount = 0;
};

struct FontImage {
    uint16_t Version = 1;  // 0 leaves out the last 44 bytes of the metrics
    std::u16string Name;
    uint8_t Format = 0;    // 0 one bit, 1 four bits, 2 eight bits a pixel
    bool Compress = false; // glyph pixels LZ-compressed
    uint16_t Thickness = 6, Size = 16, Height = 16, TopAdjust = 0;
    uint8_t Italic = 0;
    uint16_t CellSize = 16, CharSet = 0, CodePage = 0xFFFF;
    int16_t Ascent = 14;
    std::vector<FontImageGlyph> Glyphs;
    std::vector<FontImageKerning> Kerning;  // written sorted
};

// The image's bytes.
std::string FontImage_Build(const FontImage& image);
// Reads the text form; false with the line and the reason in *error.
bool FontImage_ParseText(const std::string& text, FontImage* image, std::string* error);
// The text form of an image (parse -> write gives the same text).
std::string FontImage_WriteText(const FontImage& image);

}  // namespace TovixTools
