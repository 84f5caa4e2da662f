// Software string drawing pixel for pixel against frames made from the
// drawing rules by tools/font_golden.py (standard-library Python, run by
// hand: it prints the digests kept here and can write the frames as PNG
// files; `--compare` reports the first differing pixel of the frames this
// test keeps when TOVIX_FONT_GOLDEN_DIR names a folder). Fonts of every type
// are drawn on 16- and 32-bit screens, straight, through a work image,
// scaled, rotated, tinted by the draw colour, as vertical text and one
// character at a time (as messages draw, cut by each screen edge; straight
// and through a work image). The glyphs are built here from the script's formulas:
// data images for the types a data image makes, and glyphs handed to the
// cache in the platform back ends' kinds (16-times one-bit, 17 and 65 levels)
// for the others, so every platform draws the same pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "FontImageWriter.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "TvFont.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvMemImg.h"

using namespace Tovix;
using namespace TovixTools;

namespace {

// The digests hash exactly this many pixels, and the edge-cutting letter positions are measured
// from these sizes, so changing either one makes every stored digest stale.
constexpr int GOLDEN_FONT_W = 160, GOLDEN_FONT_H = 96;
// How many times larger the one-bit glyph kind is in both directions. A box 5 wide becomes 80
// bitmap pixels.
constexpr int GOLDEN_FONT_SUPER = 16;
// Holds a space, a line break and A directly followed by B, which is a pair in the image's kerning
// table.
const char16_t* const GoldenFontText = u"AB C\nDA";
struct GoldenLetter {
    const char16_t* Text;
    int X, Y;
};
// The first four letters each cross one screen edge. A at x -3 is 5 wide, so only its columns 0
// and 1 land on the screen. The last two overlap: with its offset of 1, B covers columns 71 to 76,
// and C covers 73 to 77, so the result depends on the order of drawing.
const GoldenLetter GoldenLetters[] = {{u"A", -3, 5},  {u"B", GOLDEN_FONT_W - 4, 20}, {u"C", 20, -4},
                                      {u"D", 40, GOLDEN_FONT_H - 5}, {u"A", 60, 30}, {u"B", 70, 30},
                                      {u"C", 73, 31}};

// The script's glyph formulas.
struct GoldenGlyphBox {
    // All in unscaled pixels. The one-bit kind multiplies them by GOLDEN_FONT_SUPER before handing
    // them over.
    int Width, Height, OffsetX, OffsetY, Advance;
};
// Size and offsets vary with the index, so that swapped glyphs show up in the frame. Glyph 2 is 5
// by 10 at offset 0,1 with advance 7, and glyph 3 is 6 by 8 at offset 1,2 with advance 8.
GoldenGlyphBox GoldenFontBox(int i) {
    const int w = 5 + i % 2;
    return {w, 8 + i % 3, i % 2, 1 + i % 2, w + 2};
}
// Gives 0 to 255. The test for 0 comes first and wins where both hold, as at x 0, y 0 of glyph 0.
// In that glyph x 1, y 2 gives 255, and x 1, y 1 falls through to 53 + 97 = 150.
int GoldenFontCoverage(int i, int x, int y) {
    if ((x * y + i) % 4 == 0) return 0;
    if ((x + 2 * y + i) % 5 == 0) return 255;
    return (x * 53 + y * 97 + i * 31) % 256;
}
// Each channel wraps at 256, and the result is packed as 0xRRGGBB or as 5-6-5 bits. Pixel 0,0 has
// red 0, green 90 and blue 20, which is 0x005A14 at 32 bits and 0x02C2 at 16. The varied ground
// makes wrongly blended or stray pixels visible.
uint32_t GoldenFontBackground(int x, int y, int bits) {
    const uint32_t r = uint32_t(x * 5 + y * 3) & 255, g = uint32_t(x * 2 + 90) & 255, b = uint32_t(y * 7 + 20) & 255;
    if (bits == 32) return r << 16 | g << 8 | b;
    return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
}

// Where a font's glyphs come from: a data image of a pixel format, or the
// cache fed with one glyph kind.
struct GoldenFontCase {
    // The type the finished font record must have. It is also part of the digest name.
    int Type;
    bool FromImage;
    // Read according to FromImage: either the pixel format of the data image (0, 1 or 2) or a
    // FONT_GLYPH_KIND value.
    int FormatOrKind;
    int Edge;
};
// For the image rows, format and edge together must yield the listed type by themselves: format 0
// gives type 0 with edge 0 and type 1 with edge 1. For the other rows MakeFont sets the type.
const GoldenFontCase GoldenFonts[] = {
    {0, true, 0, 0},  {1, true, 0, 1},   {2, false, FONT_GLYPH_KIND_LEVEL16, 0}, {3, false, FONT_GLYPH_KIND_LEVEL64, 2},
    {18, true, 1, 0}, {35, true, 2, 3}, {51, false, FONT_GLYPH_KIND_BIT1_X16, 4},
};

// Keys are "type", the font type, the depth and the mode, joined as the test builds them. Seven
// types, two depths and eight modes need 112 entries, and a new case or mode needs its entries
// here too.
const std::map<std::string, uint64_t>& GoldenFontDigests() {
    static const std::map<std::string, uint64_t> digests = {
        {"type0-16-direct", 0x243f8ad10570e5eaull},   {"type0-16-work", 0x1856b301d2dc1b21ull},
        {"type0-16-scaled", 0x73cab0ecf5bcd6e9ull},   {"type0-16-rotated", 0xcf5a027a4ab353f8ull},
        {"type0-16-tinted", 0xfb16ffc7fcf2029aull},   {"type0-16-vertical", 0x81c0e715991739d4ull},
        {"type0-32-direct", 0x57fdae5c8e227151ull},   {"type0-32-work", 0x33d84d10a1c2a7c3ull},
        {"type0-32-scaled", 0x2ebd70cde8c6d48full},   {"type0-32-rotated", 0xcd35393909a6f4cbull},
        {"type0-32-tinted", 0xa632e9e78a23dee9ull},   {"type0-32-vertical", 0x4973701859194683ull},
        {"type1-16-direct", 0x54c75e9107ca9fc2ull},   {"type1-16-work", 0xe5eea92944b45884ull},
        {"type1-16-scaled", 0x65756dfb0625c1aeull},   {"type1-16-rotated", 0x5caea106e0e41fe9ull},
        {"type1-16-tinted", 0xee834c7cb797b793ull},   {"type1-16-vertical", 0x071b88d2418b0e7bull},
        {"type1-32-direct", 0x684e11a5b98b33d7ull},   {"type1-32-work", 0x61b1e2dba311c358ull},
        {"type1-32-scaled", 0xc773b00bffe7a9a5ull},   {"type1-32-rotated", 0x26e1a14b3e6ccb04ull},
        {"type1-32-tinted", 0x5ede8d1a59cca792ull},   {"type1-32-vertical", 0x7f0421e7a362b7e2ull},
        {"type2-16-direct", 0xf162e011fbf704fcull},   {"type2-16-work", 0xdc05fd48481b63bcull},
        {"type2-16-scaled", 0x061f7f08160ef3b7ull},   {"type2-16-rotated", 0x40bc13e0bf8a1453ull},
        {"type2-16-tinted", 0x3bc4f313119dc0e7ull},   {"type2-16-vertical", 0x5db3eb8a8ec38aceull},
        {"type2-32-direct", 0x0429d1184d27d8b4ull},   {"type2-32-work", 0x2e2d0119e56b09d6ull},
        {"type2-32-scaled", 0xa42f083016c82ef9ull},   {"type2-32-rotated", 0x2f6222f8f7767f42ull},
        {"type2-32-tinted", 0xfe5e36473dd31382ull},   {"type2-32-vertical", 0x392bf696a7f83f04ull},
        {"type3-16-direct", 0x11e7b6fe69994fadull},   {"type3-16-work", 0x92db6862d54505ddull},
        {"type3-16-scaled", 0x7b658fab7d39891full},   {"type3-16-rotated", 0x3ab62d5e7396ab2bull},
        {"type3-16-tinted", 0x79374e532d194715ull},   {"type3-16-vertical", 0x85617363440d025full},
        {"type3-32-direct", 0x7a65a903cd1efa25ull},   {"type3-32-work", 0x515badcb1db0eeb4ull},
        {"type3-32-scaled", 0x6e2d3d7de973d61bull},   {"type3-32-rotated", 0x6e2c773f8c4dba63ull},
        {"type3-32-tinted", 0x051ba59db4e3127full},   {"type3-32-vertical", 0x3fbeb1c94045aaa8ull},
        {"type18-16-direct", 0xb51075f610b25206ull},   {"type18-16-work", 0x81983911fbe80bf5ull},
        {"type18-16-scaled", 0x2dd605da237ef99bull},   {"type18-16-rotated", 0x70ddfda3bc9c86f9ull},
        {"type18-16-tinted", 0xfb8d73494b1d3ca1ull},   {"type18-16-vertical", 0x1f94cc808ed90dccull},
        {"type18-32-direct", 0x1104fdd8da12b525ull},   {"type18-32-work", 0xe4565c5f44636a42ull},
        {"type18-32-scaled", 0x66321aab6749bacdull},   {"type18-32-rotated", 0xf358e01d2ef8f8ebull},
        {"type18-32-tinted", 0xb2e58e80a3c5c026ull},   {"type18-32-vertical", 0x0b4cd0868416d1c5ull},
        {"type35-16-direct", 0x40104b2c52360388ull},   {"type35-16-work", 0xd17c6082f1f6e8bbull},
        {"type35-16-scaled", 0xb12296e190cf2b71ull},   {"type35-16-rotated", 0xf59660bffd718dd1ull},
        {"type35-16-tinted", 0xaee0b6d2e3d5694dull},   {"type35-16-vertical", 0xf1d03dd427fe3307ull},
        {"type35-32-direct", 0x3aa154781bca3b49ull},   {"type35-32-work", 0x9a374b1671567646ull},
        {"type35-32-scaled", 0x384311f2ecf96472ull},   {"type35-32-rotated", 0x90bd70b0eed71251ull},
        {"type35-32-tinted", 0xe99c0987e3cc05c8ull},   {"type35-32-vertical", 0x21fefbcc61f5d54cull},
        {"type51-16-direct", 0x80a63f3b7b02df7cull},   {"type51-16-work", 0x342dfe05f76e5f61ull},
        {"type51-16-scaled", 0xee51edb42f3418b2ull},   {"type51-16-rotated", 0x6fcebb9bf52ef4e2ull},
        {"type51-16-tinted", 0x696a03cc1cc06bf4ull},   {"type51-16-vertical", 0x1ff05be8d936f094ull},
        {"type51-32-direct", 0x66673e6dbf41d900ull},   {"type51-32-work", 0x3701b231cc2dd71cull},
        {"type51-32-scaled", 0xaf030cc1ab63113eull},   {"type51-32-rotated", 0x286e897f0961b1deull},
        {"type51-32-tinted", 0x786f36d8c21b6d86ull},   {"type51-32-vertical", 0x812deabed6275e42ull},
        {"type0-16-letters", 0x04cc8d5faf8d1ed3ull},   {"type0-32-letters", 0x819b21c64d141857ull},
        {"type1-16-letters", 0x46d1a7c89ba911acull},   {"type1-32-letters", 0x6e0a584328f9e13aull},
        {"type2-16-letters", 0x081bd794ff57f836ull},   {"type2-32-letters", 0xd011cb16ea797455ull},
        {"type3-16-letters", 0x5b3fc9c7c4423cedull},   {"type3-32-letters", 0xeace8b0776668a0aull},
        {"type18-16-letters", 0x4444a8b0d2c0d2c9ull},   {"type18-32-letters", 0xa13d5d95ea55cd26ull},
        {"type35-16-letters", 0x0612211015e67048ull},   {"type35-32-letters", 0x7afaaef8e7bf9f3dull},
        {"type51-16-letters", 0x7f506fd14fff117bull},   {"type51-32-letters", 0x3ed6d705d30ce300ull},
        {"type0-16-letters-work", 0x70dfebb63cccdf1dull},   {"type0-32-letters-work", 0x203179e715c2978aull},
        {"type1-16-letters-work", 0x50f71e2f0c9f7e0aull},   {"type1-32-letters-work", 0x73788b99331c398eull},
        {"type2-16-letters-work", 0x4755184abebea62bull},   {"type2-32-letters-work", 0x7a70231c0691c412ull},
        {"type3-16-letters-work", 0x001f66eea6d11800ull},   {"type3-32-letters-work", 0xa2854e4c5acfd276ull},
        {"type18-16-letters-work", 0x2046f45aca7e0c47ull},   {"type18-32-letters-work", 0x4d250b8b1736ac4aull},
        {"type35-16-letters-work", 0xe7fece51af3b5af6ull},   {"type35-32-letters-work", 0x442c67c41cc09108ull},
        {"type51-16-letters-work", 0x8cd63f02c6fe1287ull},   {"type51-32-letters-work", 0xf4ee72a1903e40b4ull},
    };
    return digests;
}

// A data image with the script's four glyphs, a space and two kerning pairs.
FontImage GoldenFontImage(int format) {
    FontImage image;
    image.Name = u"Golden";
    image.Format = uint8_t(format);
    image.Size = 12;
    image.Height = 12;
    image.TopAdjust = 2;
    image.CellSize = 12;
    for (int i = 0; i < 4; ++i) {
        const GoldenGlyphBox box = GoldenFontBox(i);
        FontImageGlyph glyph;
        glyph.Code = uint32_t('A' + i);
        glyph.Width = uint16_t(box.Width);
        glyph.Height = uint16_t(box.Height);
        glyph.OffsetX = int16_t(box.OffsetX);
        glyph.OffsetY = int16_t(box.OffsetY);
        glyph.Advance = int16_t(box.Advance);
        // Pixels are appended row by row, one byte each, so y has to be the outer loop.
        for (int y = 0; y < box.Height; ++y)
            for (int x = 0; x < box.Width; ++x) {
                const int v = GoldenFontCoverage(i, x, y);
                // Format 0 keeps one bit, format 1 scales to 0 to 15, and format 2 keeps the full
                // value. Coverage 150 becomes 1, 8 or 150.
                glyph.Pixels.push_back(uint8_t(format == 0 ? v >= 128 : format == 1 ? v * 15 / 255 : v));
            }
        image.Glyphs.push_back(glyph);
    }
    // The space gets no pixels, only a code and an advance.
    FontImageGlyph space;
    space.Code = ' ';
    space.Advance = 4;
    image.Glyphs.push_back(space);
    // Only the A-B pair occurs side by side in GoldenFontText. There C is followed by the line
    // break, not by A.
    image.Kerning = {{'A', 'B', -2}, {'C', 'A', 1}};
    return image;
}

// Hands glyph i to the cache as a platform back end would, in one kind.
void GoldenFontRender(FONT_HANDLE* font, int i, int kind) {
    const GoldenGlyphBox box = GoldenFontBox(i);
    const int s = kind == FONT_GLYPH_KIND_BIT1_X16 ? GOLDEN_FONT_SUPER : 1;
    const int width = box.Width * s, height = box.Height * s;
    // One-bit rows are rounded up to whole bytes and then to a multiple of four: 80 pixels need 10
    // bytes and take 12. The other kinds use one byte per pixel without padding.
    const int pitch = kind == FONT_GLYPH_KIND_BIT1_X16 ? ((width + 7) / 8 + 3) / 4 * 4 : width;
    // Must start zeroed, since the one-bit branch only ever sets bits.
    std::vector<uint8_t> pixels(size_t(pitch) * size_t(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Dividing by s gives every 16 by 16 block of the enlarged bitmap the coverage of one
            // plain pixel.
            const int v = GoldenFontCoverage(i, x / s, y / s);
            if (kind == FONT_GLYPH_KIND_BIT1_X16) {
                // An ordered pattern turns coverage into bit density: 0 sets no bit, and higher
                // values set more. The leftmost pixel is the top bit, so x 9 goes to byte 1 with
                // mask 0x40.
                if ((x * 7 + y * 13) % 256 < v) pixels[size_t(y * pitch + x / 8)] |= uint8_t(0x80 >> (x % 8));
            } else {
                // Both ends are included, which makes 17 levels (0 to 16) or 65 (0 to 64).
                // Coverage 150 becomes 9 or 37.
                pixels[size_t(y * pitch + x)] = uint8_t(kind == FONT_GLYPH_KIND_LEVEL16 ? v * 16 / 255 : v * 64 / 255);
            }
        }
    // At 16 times the size the offsets and advance carry sub-pixel parts.
    const int ox = box.OffsetX * s + (s > 1 ? 3 : 0), oy = box.OffsetY * s + (s > 1 ? 5 : 0);
    // For B at 16 times the size this gives offsets 19 and 37 and advance 133, none of them a
    // multiple of 16.
    const int advance = box.Advance * s + (s > 1 ? 5 : 0);
    FONT_GLYPH* slot = &font->Slots[font->NextSlot];
    // ASSERT_EQ requires a function returning void. A failure leaves this helper before NextSlot
    // moves on, and marks the test as failed.
    ASSERT_EQ(FontCache_RenderGlyph(font, slot, uint32_t('A' + i), 0, 0, kind, pixels.data(), width, height, pitch, ox,
                                    oy, advance, 1),
              0);
    // The caller moves the slot cursor itself. It wraps at SlotCount, so the four letters and the
    // space need at least five slots to avoid overwriting one another.
    font->NextSlot = (font->NextSlot + 1) % font->SlotCount;
}

// 64-bit FNV-1a: each byte is xored in before the multiplication, so the order of the bytes
// matters.
uint64_t GoldenFontDigest(const std::string& bytes) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (const char c : bytes) {
        // The cast keeps a negative char from being sign-extended, which would flip the upper bits
        // of the hash on platforms where char is signed.
        h ^= uint8_t(c);
        h *= 0x100000001B3ull;
    }
    return h;
}

// The parameter is the screen depth in bits. Each depth gets a fresh software screen, and its
// fonts live until TearDown.
class FontGoldenTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        bits_ = GetParam();
        // Set before any font is made and undone in TearDown, because it is not tied to a font
        // handle and would otherwise reach later tests.
        Font_SetPlatformFontsDisabled(1);
        GraphicsTest_StartSoftware(GOLDEN_FONT_W, GOLDEN_FONT_H, bits_);
    }
    void TearDown() override {
        // Fonts go before the graphics shut down. The images they were made from are fixture
        // members and outlast both.
        for (const int handle : handles_) Font_DeleteHandle(handle);
        GraphicsTest_ShutDown();
        Font_SetPlatformFontsDisabled(0);
    }

    // Returns -1 if creation fails or the font ends up with another type than the case lists.
    int MakeFont(const GoldenFontCase& fontCase) {
        // Cases fed through the cache also start from an image, always in format 2, to obtain a
        // font record whose glyphs and type are then supplied below.
        images_.push_back(FontImage_Build(GoldenFontImage(fontCase.FromImage ? fontCase.FormatOrKind : 2)));
        FONT_CREATE_SETTINGS settings;
        FontCreateParams_InitFromDefaults(&settings);
        const int handle = Font_CreateFromDataImage(&settings, images_.back().data(), images_.back().size(), fontCase.Edge,
                                                    -1, 0);
        if (handle == -1) return -1;
        // Recorded before the type check, so a font rejected there is still deleted in TearDown.
        handles_.push_back(handle);
        FONT_HANDLE* font = Font_GetRecord(handle);
        if (!fontCase.FromImage) {
            // The platform types draw from what their back ends hand over.
            font->Type = fontCase.Type;
            // The four letters and the space enter the cache before any string is drawn.
            for (int i = 0; i < 4; ++i) GoldenFontRender(font, i, fontCase.FormatOrKind);
            // The advance of the space must be in the same enlarged units as the bitmaps: 4 pixels
            // are passed as 64 for the 16-times kind.
            const int w = fontCase.FormatOrKind == FONT_GLYPH_KIND_BIT1_X16 ? GOLDEN_FONT_SUPER : 1;
            FontCache_RenderGlyph(font, &font->Slots[font->NextSlot], ' ', 0, 1, fontCase.FormatOrKind, nullptr, 0, 0, 0,
                                  0, 0, 4 * w, 1);
            font->NextSlot = (font->NextSlot + 1) % font->SlotCount;
        }
        // This is a real check for image fonts only. The others had their type assigned above.
        return font->Type == fontCase.Type ? handle : -1;
    }

    // Repaints the whole screen, so nothing of the previous scene reaches the next digest.
    void FillBackground() {
        MEMIMG& screen = GraphicsState.Screen.MainScreen;
        for (int y = 0; y < GOLDEN_FONT_H; ++y)
            for (int x = 0; x < GOLDEN_FONT_W; ++x) {
                const uint32_t v = GoldenFontBackground(x, y, bits_);
                // Rows are stepped by the store's pitch, which need not equal the width times the
                // pixel size.
                uint8_t* p = screen.Pixels + ptrdiff_t(y) * screen.Store->Pitch + x * (bits_ / 8);
                // The 32-bit value is copied in host byte order, which on a little-endian machine
                // puts blue in p[0] and red in p[2], as FrameBytes reads them. The 16-bit value is
                // written low byte first.
                if (bits_ == 32) std::memcpy(p, &v, 4);
                else p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
            }
    }

    // The screen's bytes as the script hashes them.
    std::string FrameBytes() {
        const MEMIMG& screen = GraphicsState.Screen.MainScreen;
        std::string out;
        for (int y = 0; y < GOLDEN_FONT_H; ++y)
            for (int x = 0; x < GOLDEN_FONT_W; ++x) {
                const uint8_t* p = screen.Pixels + ptrdiff_t(y) * screen.Store->Pitch + x * (bits_ / 8);
                // At 32 bits the bytes go out as red, green, blue, and the fourth byte is dropped,
                // so it cannot affect the digest. Pixel 0,0 of the bare background gives 00 5A 14.
                // At 16 bits both bytes are kept in memory order.
                if (bits_ == 32) out += {char(p[2]), char(p[1]), char(p[0])};
                else out += {char(p[0]), char(p[1])};
            }
        return out;
    }

    // Draws one scene with fixed positions and factors. A mode name that matches no branch ends up
    // in the rotated one, so a misspelt name shows only when its digest is looked up.
    void Draw(const std::string& mode, int handle) {
        // Colours are given in the pixel layout of the screen, with separate fixed values for each
        // depth. The digests depend on these exact numbers.
        const unsigned text = bits_ == 32 ? 0xF0E040u : 0xF710u, edge = bits_ == 32 ? 0x2040C0u : 0x1218u;
        // Whatever an earlier test in the process left, each scene starts plain.
        Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
        Graphics_SetBrightness(255, 255, 255);
        // The work modes draw the same strings at the same places as "direct" and "letters". Only
        // this blend at 128 of 255 sets them apart.
        if (mode == "work" || mode == "letters-work") Graphics_SetBlendMode(MEMIMG_BLEND_ALPHA, 128);
        // A different factor for each channel, with blue left at full, makes mixed-up channels
        // visible.
        if (mode == "tinted") Graphics_SetBrightness(200, 128, 255);
        if (mode == "letters" || mode == "letters-work") {
            for (const GoldenLetter& letter : GoldenLetters)
                EXPECT_EQ(Font_DrawStringWide(letter.X, letter.Y, letter.Text, -1, text, handle, edge, 0), 0);
        } else if (mode == "direct" || mode == "work" || mode == "tinted")
            EXPECT_EQ(Font_DrawStringWide(5, 7, GoldenFontText, -1, text, handle, edge, 0), 0);
        else if (mode == "vertical")
            EXPECT_EQ(Font_DrawStringWide(60, 4, GoldenFontText, -1, text, handle, edge, 1), 0);
        else if (mode == "scaled")
            EXPECT_EQ(Font_DrawStringScaledCore(4.0f, 6.0f, 1.5, 1.25, GoldenFontText, -1, text, handle, edge, 0), 0);
        else
            EXPECT_EQ(Font_DrawStringRotatedCore(80, 48, 1.25, 1.0, 10.0, 6.0, 0.4, text, handle, edge, 0,
                                                 GoldenFontText, -1),
                      0);
        // Puts the plain state back, so that neither the next font nor a later test inherits the
        // blend or the tint.
        Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
        Graphics_SetBrightness(255, 255, 255);
    }

    // Bits per pixel, replaced in SetUp by the test parameter.
    int bits_ = 32;
    // Keeps the image bytes for as long as the fixture exists, beyond the deletion of the handles
    // made from them.
    std::vector<std::string> images_;
    std::vector<int> handles_;
};

TEST_P(FontGoldenTest, EveryTypeAndFormMatchesTheReference) {
    const char* keep = std::getenv("TOVIX_FONT_GOLDEN_DIR");
    for (const GoldenFontCase& fontCase : GoldenFonts) {
        const int handle = MakeFont(fontCase);
        // Ends the test for this depth, as without a handle none of the remaining scenes of this
        // font could be drawn.
        ASSERT_NE(handle, -1) << "type " << fontCase.Type;
        // These names select the branch in Draw and form the end of the digest key, so all three
        // places must agree.
        for (const char* mode : {"direct", "work", "scaled", "rotated", "tinted", "vertical", "letters", "letters-work"}) {
            const std::string name = "type" + std::to_string(fontCase.Type) + "-" + std::to_string(bits_) + "-" + mode;
            FillBackground();
            Draw(mode, handle);
            const std::string frame = FrameBytes();
            // Written before the comparison and for matching frames as well. The folder must
            // already exist, because ofstream does not create it and a failed write goes
            // unreported.
            if (keep != nullptr) std::ofstream(std::string(keep) + "/" + name + ".raw", std::ios::binary) << frame;
            // at() throws if the name has no entry, so a forgotten digest cannot pass unnoticed. A
            // mismatch is only recorded, and the remaining scenes still run.
            EXPECT_EQ(GoldenFontDigest(frame), GoldenFontDigests().at(name)) << name;
        }
    }
}

// Makes two tests of 56 frames each. Another depth would need its own digests, and the pixel
// helpers treat everything other than 32 as 16 bits.
INSTANTIATE_TEST_SUITE_P(Depths, FontGoldenTest, ::testing::Values(16, 32));

}  // namespace
