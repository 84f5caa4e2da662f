// Font data images from the command line:
//   TvFontImageTool build <in.txt> <out>     text form -> FNTF
//   TvFontImageTool render <font file> <pixel size> <first code> <last code> <format 0|1|2> [--compress]
//       renders the codes through FreeType and prints the text form.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "FontImageWriter.h"

using namespace TovixTools;

namespace {

// Opens the output only after the text has parsed, so a refused text leaves an existing output
// file as it was. Both streams are binary, which keeps Windows from translating line ends inside
// the image's bytes.
int Build(const char* in, const char* out) {
    std::ifstream file(in, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "%s: no such file\n", in);
        return 1;
    }
    std::stringstream text;
    text << file.rdbuf();
    FontImage image;
    std::string error;
    if (!FontImage_ParseText(text.str(), &image, &error)) {
        std::fprintf(stderr, "%s: %s\n", in, error.c_str());
        return 1;
    }
    const std::string bytes = FontImage_Build(image);
    std::ofstream output(out, std::ios::binary);
    output.write(bytes.data(), std::streamsize(bytes.size()));
    return output ? 0 : 1;
}

int Render(const char* path, int size, uint32_t first, uint32_t last, int format, bool compress) {
    FT_Library library;
    FT_Face face;
    // Stops at the first failing call, since each one needs the result of the one before. The
    // width of 0 tells FreeType to use the height for both.
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, path, 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) != 0) {
        std::fprintf(stderr, "%s: cannot open the face\n", path);
        return 1;
    }
    FontImage image;
    image.Format = uint8_t(format);
    image.Compress = compress;
    image.Size = uint16_t(size);
    // FreeType gives these metrics in 1/64 pixel; adding 63 before the shift rounds up, so an
    // ascender of 900 gives 963 >> 6 = 15. The descender is negative below the baseline and is
    // negated before rounding.
    const int ascent = int((face->size->metrics.ascender + 63) >> 6);
    const int descent = int((-face->size->metrics.descender + 63) >> 6);
    image.Height = uint16_t(ascent + descent);
    image.Ascent = int16_t(ascent);
    image.CellSize = uint16_t(((face->size->metrics.max_advance + 63) >> 6) + 4);
    const char* family = face->family_name != nullptr ? face->family_name : "";
    for (const char* p = family; *p != 0; ++p) image.Name.push_back(char16_t(*p));
    for (uint32_t code = first; code <= last; ++code) {
        const FT_UInt index = FT_Get_Char_Index(face, code);
        // Index 0 means the face has no glyph for the code, so the code is left out instead of
        // getting the missing-glyph picture.
        if (index == 0) continue;
        const bool mono = format == 0;
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL)) != 0 ||
            FT_Render_Glyph(face->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
            continue;
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        FontImageGlyph glyph;
        glyph.Code = code;
        glyph.OffsetX = int16_t(face->glyph->bitmap_left);
        // bitmap_top counts up from the baseline, while OffsetY counts down from the top of the
        // line: an ascent of 14 and a top of 11 give 3.
        glyph.OffsetY = int16_t(ascent - face->glyph->bitmap_top);
        // Rounds to the nearest pixel, unlike the line metrics: 600 gives 632 >> 6 = 9.
        glyph.Advance = int16_t((face->glyph->advance.x + 32) >> 6);
        glyph.Width = uint16_t(bitmap.width);
        glyph.Height = uint16_t(bitmap.rows);
        for (unsigned y = 0; y < bitmap.rows; ++y) {
            // Rows are pitch bytes apart, which may be more than the width needs. The signed cast
            // keeps the product right when pitch is negative.
            const unsigned char* row = bitmap.buffer + ptrdiff_t(y) * bitmap.pitch;
            for (unsigned x = 0; x < bitmap.width; ++x) {
                // Mono rows hold eight pixels a byte, leftmost in the highest bit: x = 10 is byte
                // 1, shifted right by 5. Format 1 then scales 0-255 to 0-15, so 128 becomes 7.
                const int v = mono ? (row[x >> 3] >> (7 - (x & 7)) & 1) : row[x];
                glyph.Pixels.push_back(uint8_t(format == 1 ? v * 15 / 255 : v));
            }
        }
        image.Glyphs.push_back(std::move(glyph));
    }
    std::cout << FontImage_WriteText(image);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "build" && argc == 4) return Build(argv[2], argv[3]);
    // Base 0 lets the codes be written in decimal or, with 0x, in hexadecimal.
    if (command == "render" && argc >= 7)
        return Render(argv[2], std::atoi(argv[3]), uint32_t(std::stoul(argv[4], nullptr, 0)),
                      uint32_t(std::stoul(argv[5], nullptr, 0)), std::atoi(argv[6]),
                      argc > 7 && std::string(argv[7]) == "--compress");
    std::fprintf(stderr,
                 "usage: TvFontImageTool build <in.txt> <out>\n"
                 "       TvFontImageTool render <font file> <pixel size> <first> <last> <format> [--compress]\n");
    return 2;
}
