// Image records, the shared store, colour formats, uploads with their run
// tables, and the draw state with its tables.
#include "TvMemImg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "MemImgTestSupport.h"
#include "TvMemory.h"

using namespace Tovix;
using MemImgTest::Image;

namespace {

TEST(MemImgRecord, AutomaticPitchAndShift) {
    // The pitch is the row's bytes rounded up to a multiple of 16: 100 pixels of two bytes are
    // 200, so 208. The shift is the pitch's power of two, 8 for 256 and 6 for 64, and -1 for 208.
    // A pitch of 16 is also expected to give -1.
    struct Case {
        int width, kind, pitch, shift;
    } cases[] = {{100, 0, 208, -1}, {128, 0, 256, 8}, {4, 0, 16, -1}, {16, 1, 64, 6}, {3, 2, 16, -1}};
    for (const Case& c : cases) {
        // The record must be zeroed first, because setup refuses one that is already in use, as
        // the second call below shows.
        MEMIMG image{};
        ASSERT_EQ(MemImg_SetupPlain(&image, c.width, 10, c.kind), 0);
        EXPECT_EQ(image.Store->Pitch, c.pitch) << c.width;
        EXPECT_EQ(image.Store->PitchShift, c.shift) << c.width;
        EXPECT_EQ(MemImg_IsValid(&image), 1);
        EXPECT_EQ(MemImg_Setup(&image, 1, 1, -1, 0, 0, 0, 0, 0, nullptr), -1);  // already set up
        MemImg_Release(&image);
        EXPECT_EQ(MemImg_IsValid(&image), 0);
    }
}

TEST(MemImgRecord, FlagsAndBytesPerPixelFollowTheKind) {
    // Asks for palette and alpha together. The palette wins on a colour kind, and on the 8-bit
    // kind both requests are dropped. A 16-bit image with alpha takes four bytes a pixel.
    Image palette(4, 1, 1, 1, 1), alpha16(4, 1, 0, 0, 1), grey(4, 1, 2, 1, 1);
    EXPECT_EQ(palette.m.Store->AlphaFlag, 0);  // a palette image has no alpha
    EXPECT_EQ(palette.Bytes(), 1);
    EXPECT_NE(palette.m.Store->Palette, nullptr);
    // The copy follows directly after 256 entries of four bytes, so both must be freed as one
    // block.
    EXPECT_EQ(palette.m.Store->PaletteCopy, palette.m.Store->Palette + 1024);
    EXPECT_EQ(alpha16.Bytes(), 4);
    EXPECT_NE(alpha16.m.Store->Premultiplied, nullptr);
    EXPECT_EQ(grey.m.Store->PaletteFlag, 0);
    EXPECT_EQ(grey.m.Store->RunTable, nullptr);
    EXPECT_EQ(MemImg_GetKindColorData(4, 0, 0), nullptr);
    EXPECT_EQ(MemImg_GetKindColorData(0, 1, 0)->AlphaMask, 0xFF0000u);
    EXPECT_EQ(MemImg_GetKindColorData(1, 0, 1)->ColorBits, 8);
    // Asking twice gives the same address, so callers may compare or keep the pointer.
    EXPECT_EQ(MemImg_GetKindColorData(1, 0, 0), MemImg_GetKindColorData(1, 0, 0));
    EXPECT_EQ(MemImg_GetKindColorData(3, 0, 0)->BytesPerPixel, 2);
}

TEST(MemImgRecord, SubImagesShareTheStoreUntilTheLastRelease) {
    const int before = Memory_GetAllocCount();
    MEMIMG whole{}, sub{}, refused{};
    ASSERT_EQ(MemImg_SetupPlain(&whole, 10, 10, 1), 0);
    MemImg_MakeSubImage(&sub, &whole, 5, 5, 5, 5);
    ASSERT_EQ(MemImg_IsValid(&sub), 1);
    // Five pixels of four bytes across and five rows down. The sub-image points into the same
    // memory and has no pixels of its own.
    EXPECT_EQ(sub.Pixels, whole.Pixels + 5 * 4 + 5 * whole.Store->Pitch);
    EXPECT_EQ(whole.Store->ReferenceCount, 2);
    // Column 5 plus a width of 6 is 11, one past the width of 10. The record stays invalid and
    // takes no reference.
    MemImg_MakeSubImage(&refused, &whole, 5, 5, 6, 5);
    EXPECT_EQ(MemImg_IsValid(&refused), 0);
    // Kept aside because the record of the whole image can no longer be used to reach the store
    // once it is released.
    MEMIMG_STORE* store = whole.Store;
    MemImg_Release(&whole);
    EXPECT_EQ(store->ReferenceCount, 1);
    MemImg_FillRaw(&sub, nullptr, 0x01020304);  // still usable
    // Byte 4 is the first byte of the second pixel, which holds the low byte of the colour.
    EXPECT_EQ(sub.Pixels[4], 4);
    MemImg_Release(&sub);
    // The last release frees the store, whichever record it comes from, so the count is back where
    // it began.
    EXPECT_EQ(Memory_GetAllocCount(), before);
}

TEST(MemImgRecord, FillClipsToTheView) {
    Image image(6, 4, 0);
    // The rectangle is cut to columns 0 to 2 and rows 2 and 3. A raw fill writes the colour
    // without blending, and a 16-bit pixel keeps its low half, 0x1234.
    const int32_t rect[4] = {-2, 2, 3, 99};
    MemImg_FillRaw(&image.m, rect, 0xABCD1234);
    EXPECT_EQ(image.Get(0, 2), 0x1234u);
    EXPECT_EQ(image.Get(2, 3), 0x1234u);
    EXPECT_EQ(image.Get(3, 3), 0u);
    EXPECT_EQ(image.Get(0, 1), 0u);
}

// Uploads a base image whole into a fresh image with run table and reads the table back.
std::vector<uint8_t> RunTableOf(int kind, int alpha, uint32_t key, const std::vector<uint32_t>& row) {
    // The row has one word per pixel, whatever the format. Two-byte pixels use only the front half
    // of it, since the pitch comes from the format.
    const int width = int(row.size());
    MEMIMG image{};
    EXPECT_EQ(MemImg_Setup(&image, width, 1, -1, key, kind, 0, alpha, 1, nullptr), 0);
    BASEIMAGE base{};
    // Taking the image's own format means that the pixels are copied without conversion, so the
    // key and alpha in the row are what the table is built from.
    base.Format = *image.Store->ColorFormat;
    base.Width = width;
    base.Height = 1;
    base.Pitch = width * base.Format.BytesPerPixel;
    std::vector<uint32_t> pixels(row);
    base.Pixels = pixels.data();
    EXPECT_GE(MemImg_CopyFromBaseImage(&base, nullptr, &image, 0, 0, width, 1, 0, 0, 0), 0);
    EXPECT_EQ(image.Store->RunTableValid, 1);
    std::vector<uint8_t> table;
    // The table carries no length: reading relies on the end byte 0xC0, which is kept in the
    // result. This works for a single row.
    for (const uint8_t* p = image.Store->RunTable;; ++p) {
        table.push_back(*p);
        if (*p == 0xC0) break;
    }
    MemImg_Release(&image);
    return table;
}

TEST(MemImgRecord, RunTableEncoding) {
    // The low six bits hold the run's length less one, the top two its type: 0x00 transparent,
    // 0x40 solid, 0x80 partly transparent. A run holds at most 64 pixels, so 100 are split into
    // 0x3F for 64 and 0x23 for 36.
    std::vector<uint32_t> transparent(100, 0x00FF00FFu);
    EXPECT_EQ(RunTableOf(1, 0, 0x00FF00FF, transparent), (std::vector<uint8_t>{0x3F, 0x23, 0xC0}));
    const std::vector<uint32_t> mixed = {1, 1, 1, 7, 7, 1};
    EXPECT_EQ(RunTableOf(1, 0, 7, mixed), (std::vector<uint8_t>{0x42, 0x01, 0x40, 0xC0}));
    // With alpha the first two pixels have alpha 0 and form one run although their colours differ.
    // Alpha 0x80 is a partial run, and 0xFF counts as solid.
    const std::vector<uint32_t> alphas = {0x00000000, 0x00FFFFFF, 0x80123456, 0xFF000000};
    EXPECT_EQ(RunTableOf(1, 1, 0, alphas), (std::vector<uint8_t>{0x01, 0x80, 0x40, 0xC0}));
    // 16-bit pixels keep their alpha in the third byte, their key in the
    // first two.
    const std::vector<uint32_t> alphas16 = {0x00000000, 0x0000FFFF, 0x00801234, 0x00FF0000};
    EXPECT_EQ(RunTableOf(0, 1, 0, alphas16), (std::vector<uint8_t>{0x01, 0x80, 0x40, 0xC0}));
    // Without alpha they take two bytes: the four pixels 5, 5, 0x1234, 5 fill
    // the first two words of the four-word row.
    const std::vector<uint32_t> keyed16 = {0x00050005, 0x00051234, 0, 0};
    EXPECT_EQ(RunTableOf(0, 0, 5, keyed16), (std::vector<uint8_t>{0x01, 0x40, 0x00, 0xC0}));
}

TEST(MemImgRecord, WholeUploadPremultipliesEveryPixel) {
    std::mt19937 random(61);
    for (int kind = 0; kind < 2; ++kind) {
        // A row of 67 pixels takes 268 bytes in the base image, while the image's own pitch is
        // rounded up to 272, so source and target rows must be stepped separately.
        const int width = 67, height = 3;
        MEMIMG image{};
        ASSERT_EQ(MemImg_Setup(&image, width, height, -1, 0, kind, 0, 1, 1, nullptr), 0);
        std::vector<uint32_t> pixels(size_t(width) * height);
        for (uint32_t& p : pixels) p = kind == 0 ? random() & 0xFFFFFF : random();
        BASEIMAGE base{};
        base.Format = *image.Store->ColorFormat;
        base.Width = width;
        base.Height = height;
        base.Pitch = width * 4;
        base.Pixels = pixels.data();
        ASSERT_GE(MemImg_CopyFromBaseImage(&base, nullptr, &image, 0, 0, width, height, 0, 0, 0), 0);
        ASSERT_EQ(image.Store->PremultipliedValid, 1);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint32_t p = pixels[size_t(y) * width + x];
                // Each channel is scaled by alpha and divided by 256, rounding down, and alpha
                // itself is kept. Even alpha 255 lowers a full channel, from 255 to 254. In the
                // 16-bit kind alpha sits above the 5-6-5 colour, in bits 16 to 23.
                uint32_t want;
                if (kind == 0) {
                    const uint32_t a = p >> 16 & 255, r = (p >> 11 & 31) * a >> 8, g = (p >> 5 & 63) * a >> 8,
                                   b = (p & 31) * a >> 8;
                    want = a << 16 | r << 11 | g << 5 | b;
                } else {
                    const uint32_t a = p >> 24, r = (p >> 16 & 255) * a >> 8, g = (p >> 8 & 255) * a >> 8,
                                   b = (p & 255) * a >> 8;
                    want = a << 24 | r << 16 | g << 8 | b;
                }
                uint32_t got;
                std::memcpy(&got, image.PremultipliedPixels + ptrdiff_t(y) * image.Store->Pitch + 4 * x, 4);
                ASSERT_EQ(got, want) << "kind " << kind << " at " << x << ", " << y;
            }
        MemImg_Release(&image);
    }
}

TEST(MemImgRecord, PartialUploadClearsTheValidFlags) {
    MEMIMG image{};
    ASSERT_EQ(MemImg_Setup(&image, 4, 4, -1, 0, 1, 0, 1, 1, nullptr), 0);
    std::vector<uint32_t> pixels(16, 0x80FF0000u);
    BASEIMAGE base{};
    base.Format = *image.Store->ColorFormat;
    base.Width = base.Height = 4;
    base.Pitch = 16;
    base.Pixels = pixels.data();
    ASSERT_GE(MemImg_CopyFromBaseImage(&base, nullptr, &image, 0, 0, 4, 4, 0, 0, 0), 0);
    EXPECT_EQ(image.Store->RunTableValid, 1);
    EXPECT_EQ(image.Store->PremultipliedValid, 1);
    // Byte 2 is red: 255 * 128 / 256 gives 127.
    EXPECT_EQ(image.PremultipliedPixels[2], (0xFF * 0x80) >> 8);
    // Replacing only a 2 by 2 part leaves the run table and the premultiplied pixels out of step
    // with the image, so both must be marked invalid until a whole upload builds them again.
    ASSERT_GE(MemImg_CopyFromBaseImage(&base, nullptr, &image, 0, 0, 2, 2, 1, 1, 0), 0);
    EXPECT_EQ(image.Store->RunTableValid, 0);
    EXPECT_EQ(image.Store->PremultipliedValid, 0);
    // A rectangle outside either image is refused before anything is written.
    EXPECT_LT(MemImg_CopyFromBaseImage(&base, nullptr, &image, 0, 0, 4, 4, 1, 0, 0), 0);
    // Offset 1 with 4 columns ends at 5 in the call above, and offset 2 ends at 6 here. Both are
    // past the width of 4.
    EXPECT_LT(MemImg_CopyFromBaseImage(&base, nullptr, &image, 2, 0, 4, 4, 0, 0, 0), 0);
    MemImg_Release(&image);
}

TEST(MemImgRecord, PaletteUploadConvertsTheEntries) {
    for (int kind = 0; kind < 2; ++kind) {
        MEMIMG image{};
        ASSERT_EQ(MemImg_Setup(&image, 3, 1, -1, 0, kind, 1, 0, 0, nullptr), 0);
        BASEIMAGE base{};
        ASSERT_EQ(BaseImage_CreatePal8(3, 1, &base, 0), 0);
        // The base palette stores blue, green, red. In 5-6-5 that is blue 31, green 32 and red 2,
        // which makes 0x141F; in 32 bits it is 0x001080FF.
        base.Format.Palette[9][0] = 0xFF;
        base.Format.Palette[9][1] = 0x80;
        base.Format.Palette[9][2] = 0x10;
        uint8_t* p = static_cast<uint8_t*>(base.Pixels);
        p[0] = 9, p[1] = 2, p[2] = 4;
        ASSERT_GE(MemImg_CopyFromBaseImage(&base, nullptr, &image, 0, 0, 3, 1, 0, 0, 1), 0);
        // The count is the highest index used plus one: the pixels are 9, 2 and 4, so 10.
        EXPECT_EQ(image.Store->PaletteCount, 10);
        EXPECT_EQ(image.Pixels[0], 9);
        uint32_t entry = 0;
        // Entry 9 lies at byte 18 with two-byte entries and at byte 36 with four-byte ones.
        std::memcpy(&entry, image.Store->Palette + (kind == 0 ? 18 : 36), kind == 0 ? 2 : 4);
        EXPECT_EQ(entry, kind == 0 ? 0x141Fu : 0x001080FFu);
        EXPECT_EQ(std::memcmp(image.Store->PaletteCopy, image.Store->Palette, kind == 0 ? 512 : 1024), 0);
        BaseImage_Release(&base);
        MemImg_Release(&image);
    }
}

TEST(MemImgRecord, BlendImagesTakeTheRedChannel) {
    MEMIMG blend{};
    ASSERT_EQ(MemImg_Setup(&blend, 2, 1, -1, 0, MEMIMG_KIND_GREY8, 0, 0, 0, nullptr), 0);
    // The channels differ in each pixel, so a result of 0x12 and 0xA0 can only come from red.
    uint32_t pixels[2] = {0xFF123456, 0xFFA0B0C0};
    BASEIMAGE base{};
    PixelFormat_SetXrgb8(&base.Format);
    base.Width = 2;
    base.Height = 1;
    base.Pitch = 8;
    base.Pixels = pixels;
    ASSERT_GE(MemImg_CopyFromBaseImage(&base, nullptr, &blend, 0, 0, 2, 1, 0, 0, 0), 0);
    EXPECT_EQ(blend.Pixels[0], 0x12);
    EXPECT_EQ(blend.Pixels[1], 0xA0);
    MemImg_Release(&blend);
}

TEST(MemImgState, RampAndTables) {
    MemImg_BuildBlendTables();
    // The middle position with full width passes values through, and position 0 turns all of them
    // into 255. A width of 0 gives a hard edge at 100, with one value between 0 and 255 on the
    // edge itself.
    MemImg_SetBlendImageRamp(128, 255);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(MemImgDrawState.BlendImageRamp[i], i);
    MemImg_SetBlendImageRamp(0, 255);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(MemImgDrawState.BlendImageRamp[i], 255);
    MemImg_SetBlendImageRamp(100, 0);
    EXPECT_EQ(MemImgDrawState.BlendImageRamp[99], 0);
    EXPECT_EQ(MemImgDrawState.BlendImageRamp[100], 156);
    EXPECT_EQ(MemImgDrawState.BlendImageRamp[101], 255);
    EXPECT_EQ(MemImgParamTable[255][200], 200);
    // Dividing by 256 would give 127 here, so this table scales differently from the premultiplied
    // pixels.
    EXPECT_EQ(MemImgParamTable[128][255], 128);
    // The second index is a signed difference moved up by 256 to stay positive. Half of -31 is
    // -15.5, which flooring would make -16.
    EXPECT_EQ(MemImgDeltaTable[128][256 - 31], -15);  // toward zero, not floored
    EXPECT_EQ(MemImgDeltaTable[128][256 + 31], 15);
    // A weight of 63 gives the first colour and 0 the second, both exactly.
    EXPECT_EQ(MemImgMix6Table[63][10][50], 10);
    EXPECT_EQ(MemImgMix6Table[0][10][50], 50);
    // These tests have no fixture to clean up after them, so the shared draw state is reset here
    // for whichever test runs next.
    MemImgTest::ResetDrawState();
}

}  // namespace
