/*
 * Exercises image creation, pixel format records, data sizes, views, colour codes and format
 * conversion on small inputs whose results can be worked out by hand. Images start as zeroed
 * records, get their pixels from a create function and are released at the end of the test; the
 * records used for block sizes have no pixels, because the size follows from kind, dimensions and
 * level count. Success reads as 0 and refusal as -1. The screen colour test changes the global
 * graphics state and puts it back.
 */
#include "TvBaseImage.h"

#include <gtest/gtest.h>

#include <cstring>

#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvMemImg.h"

using namespace Tovix;

namespace {

// A row takes width times bytes per pixel, rounded up to a multiple of 4: 3 x 4 is already 12, 3 x
// 3 = 9 becomes 12, and 5 x 3 = 15 becomes 16.
TEST(BaseImage, PitchesRoundUpToFourBytes) {
    struct Case {
        int (*make)(int, int, BASEIMAGE*);
        int width, pitch;
    } cases[] = {{BaseImage_CreateArgb8, 3, 12}, {BaseImage_CreateRgb8, 3, 12}, {BaseImage_CreateRgb8, 5, 16}};
    for (const Case& c : cases) {
        BASEIMAGE image{};
        ASSERT_EQ(c.make(c.width, 2, &image), 0);
        EXPECT_EQ(image.Pitch, c.pitch);
        EXPECT_EQ(image.MipLevels, 0);
        BaseImage_Release(&image);
        EXPECT_EQ(image.Pixels, nullptr);
    }
    BASEIMAGE pal{};
    ASSERT_EQ(BaseImage_CreatePal8(1, 1, &pal, 0), 0);
    EXPECT_EQ(pal.Pitch, 4);
    EXPECT_EQ(pal.Format.Palette[7][2], 255);  // red of index 7 in the 3-3-2 cube
    // Index 64 is binary 01 000 000, so blue stands at step 1 of 3: 255 / 3 = 85, held in byte 0
    // of the entry.
    EXPECT_EQ(pal.Format.Palette[64][0], 85);
    BaseImage_Release(&pal);
}

TEST(BaseImage, SetupFindsAlwaysSetBits) {
    PIXEL_FORMAT f;
    // The three masks together cover 0x7FFF. Of 16 bits that leaves 0x8000, which is one bit wide
    // at shift 15.
    PixelFormat_Setup(&f, 16, 0x7C00, 0x3E0, 0x1F, 0, 0, 0, 0);
    EXPECT_EQ(f.AlwaysSetMask, 0x8000u);
    EXPECT_EQ(f.AlwaysSetShift, 15);
    EXPECT_EQ(f.AlwaysSetWidth, 1);
    EXPECT_EQ(f.RedShift, 10);
    EXPECT_EQ(f.RedWidth, 5);
    PixelFormat_Setup(&f, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0);
    EXPECT_EQ(f.AlwaysSetMask, 0xFF000000u);
    EXPECT_EQ(f.AlwaysSetShift, 24);
    EXPECT_EQ(f.AlwaysSetWidth, 8);
    // With an alpha mask the four masks fill all 32 bits, so nothing is left to be always set.
    PixelFormat_Setup(&f, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 0, 0);
    EXPECT_EQ(f.AlwaysSetMask, 0u);
    // A format given by channels instead of masks gets its size from count times width, 4 x 16
    // bits = 8 bytes, and its ColorBits stay 0.
    PixelFormat_Setup(&f, 0, 0, 0, 0, 0, 4, 16, 1);
    EXPECT_EQ(f.BytesPerPixel, 8);
    EXPECT_EQ(f.ColorBits, 0);
    // A record filled by hand: widths adding up to the bits mean no always-set bits.
    f.ColorBits = 16;
    // These widths add up to 15, one short of the 16 bits, so the leftover bit 0x8000 has to come
    // out of the masks.
    f.RedWidth = 5, f.GreenWidth = 5, f.BlueWidth = 5, f.AlphaWidth = 0;
    f.RedMask = 0x7C00, f.GreenMask = 0x3E0, f.BlueMask = 0x1F, f.AlphaMask = 0;
    PixelFormat_ComputeAlwaysSetMask(&f);
    EXPECT_EQ(f.AlwaysSetMask, 0x8000u);
}

TEST(BaseImage, DataSizeOfBlockImagesAndLevels) {
    BASEIMAGE image{};
    image.Format.Kind = 1;
    image.Width = image.Height = 256;
    image.MipLevels = 9;
    // At 8 bytes per 4 x 4 block the levels from 256 down to 1 take 32768 + 8192 + 2048 + 512 +
    // 128 + 32 + 8 + 8 + 8 = 43704. The 2 x 2 and 1 x 1 levels still cost a whole block each.
    EXPECT_EQ(BaseImage_DataSize(&image), 43704);
    image.MipLevels = 1;
    EXPECT_EQ(BaseImage_DataSize(&image), 32768);
    image.MipLevels = 0;
    // A level count of 0 is sized like 1, which matters because freshly created images carry 0.
    EXPECT_EQ(BaseImage_DataSize(&image), 32768);
    image.Format.Kind = 5;
    image.Width = image.Height = 6;
    EXPECT_EQ(BaseImage_DataSize(&image), 64);  // 2 x 2 blocks: partial blocks count whole
    image.Format.Kind = 9;
    EXPECT_EQ(BaseImage_DataSize(&image), -1);
}

TEST(BaseImage, ViewsNeedOneLevelAndAnInsideRectangle) {
    BASEIMAGE image{}, view{};
    ASSERT_EQ(BaseImage_CreateArgb8(8, 6, &image), 0);
    EXPECT_EQ(BaseImage_MakeView(&image, 0, 0, 8, 6, &view), -1);  // fresh images have 0 levels
    image.MipLevels = 1;
    // Right and bottom are exclusive, so the view is 8 - 2 = 6 wide and 6 - 1 = 5 high. Its pixels
    // point into the image's own memory: the view is valid only while the image lives, and only
    // the image is released.
    ASSERT_EQ(BaseImage_MakeView(&image, 2, 1, 8, 6, &view), 0);
    EXPECT_EQ(view.Width, 6);
    EXPECT_EQ(view.Height, 5);
    EXPECT_EQ(view.Pixels, static_cast<uint8_t*>(image.Pixels) + 2 * 4 + image.Pitch);
    // Left equal to right is an empty rectangle and is refused; the next one reaches column 9 of
    // an image 8 wide.
    EXPECT_EQ(BaseImage_MakeView(&image, 3, 0, 3, 6, &view), -1);
    EXPECT_EQ(BaseImage_MakeView(&image, 0, 0, 9, 6, &view), -1);
    BaseImage_Release(&image);
}

TEST(BaseImage, MaxPaletteIndex) {
    BASEIMAGE image{};
    ASSERT_EQ(BaseImage_CreatePal8(5, 3, &image, 0), 0);
    // Rows of 5 pixels have a pitch of 8, so this clears 24 bytes, padding included, and the
    // maximum starts from a known 0.
    std::memset(image.Pixels, 0, size_t(image.Pitch) * 3);
    EXPECT_EQ(BaseImage_MaxPaletteIndex(&image), 0);
    static_cast<uint8_t*>(image.Pixels)[image.Pitch + 4] = 77;
    EXPECT_EQ(BaseImage_MaxPaletteIndex(&image), 77);
    static_cast<uint8_t*>(image.Pixels)[0] = 255;
    EXPECT_EQ(BaseImage_MaxPaletteIndex(&image), 255);
    image.Format.BytesPerPixel = 4;
    EXPECT_EQ(BaseImage_MaxPaletteIndex(&image), -1);
    BaseImage_Release(&image);
}

TEST(BaseImage, ColourCodesForFormats) {
    PIXEL_FORMAT f;
    PixelFormat_SetR5G6B5(&f);
    EXPECT_EQ(ColorCode_FromRgbaForFormat(&f, 255, 255, 255, 255), 0xFFFFu);
    PixelFormat_SetXrgb8(&f);
    EXPECT_EQ(ColorCode_FromRgbaForFormat(&f, 1, 2, 3, 0), 0xFF010203u);
    PixelFormat_SetArgb8(&f);
    EXPECT_EQ(ColorCode_FromRgbaForFormat(&f, 1, 2, 3, 4), 0x04010203u);
    PixelFormat_SetGrey(&f);
    // Two entries now match the grey 10 exactly, and the search must return the lower index.
    f.Palette[3][0] = f.Palette[3][1] = f.Palette[3][2] = 10;  // ties with entry 10
    EXPECT_EQ(ColorCode_FromRgbaForFormat(&f, 10, 10, 10, 0), 3u);

    int r = -1, g = -1, b = -1, a = 99;
    PixelFormat_SetR5G6B5(&f);
    // 0x8410 holds red 16, green 32 and blue 16. Scaling to 255 rounds down: 16 x 255 / 31 = 131
    // and 32 x 255 / 63 = 129.
    ColorCode_ToRgba(&f, 0x8410, &r, &g, &b, &a);
    EXPECT_EQ(r, 131);
    EXPECT_EQ(g, 129);
    EXPECT_EQ(b, 131);
    EXPECT_EQ(a, 0);
    PixelFormat_SetXrgb8(&f);
    a = 99;
    ColorCode_ToRgba(&f, 0xFF102030, &r, &g, nullptr, &a);
    EXPECT_EQ(r, 0x10);
    EXPECT_EQ(g, 0x20);
    EXPECT_EQ(a, 99);  // no alpha channel: untouched
    // Each channel keeps its low 8 bits, so 0x112 packs as 0x12 and 0x104 as 0x04.
    EXPECT_EQ(ColorCode_PackArgb8(0x112, 2, 3, 0x104), 0x04120203u);
}

TEST(BaseImage, ColourCodesForTheScreen) {
    // The screen variants take their format from this global, so it is copied here and restored at
    // the end. The checks are EXPECT, not ASSERT, so a failure cannot skip the restore.
    const GRAPHICS_STATE saved = GraphicsState;
    GraphicsState.HardwareInUse = 0;
    GraphicsState.Screen.ColorBits = 16;
    int r, g, b;
    ColorCode_ToRgb(0xFFFF, &r, &g, &b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(b, 255);
    ColorCode_ToRgb(0x8410, &r, &g, &b);
    EXPECT_EQ(r, 131);
    EXPECT_EQ(g, 129);
    EXPECT_EQ(ColorCode_FromRgb(255, 255, 255), 0xFFFFu);
    GraphicsState.Screen.ColorBits = 32;
    EXPECT_EQ(ColorCode_FromRgb(1, 2, 3), 0xFF010203u);
    GraphicsState.HardwareInUse = 1;
    EXPECT_EQ(ColorCode_FromRgb(1, 2, 3), 0xFF010203u);
    ColorCode_ToRgb(0x00A0B0C0, &r, &g, &b);
    EXPECT_EQ(r, 0xA0);
    GraphicsState = saved;
}

TEST(BaseImage, ConvertBlitResultIsZeroAndTheHighestIndexIsAnOutField) {
    PIXEL_FORMAT pal, xrgb, argb, floats{};
    PixelFormat_SetPal8(&pal, 0);
    PixelFormat_SetXrgb8(&xrgb);
    PixelFormat_SetArgb8(&argb);
    floats.ChannelCount = 4, floats.ChannelBits = 32, floats.IsFloat = 1, floats.BytesPerPixel = 16;
    const int32_t row[4] = {0, 0, 3, 1};

    // The index copy gives 0 and reports the highest index copied apart.
    const uint8_t indices[4] = {0, 7, 3, 0};
    uint8_t copied[4] = {};
    CONVERT_BLIT_OPTIONS options;
    EXPECT_EQ(BaseImage_ConvertBlit(copied, 4, &pal, indices, 4, &pal, 0, 0, row, &options), 0);
    EXPECT_EQ(options.HighestIndex, 7);
    EXPECT_EQ(std::memcmp(copied, indices, 3), 0);
    EXPECT_EQ(BaseImage_ConvertBlit(copied, 4, &pal, indices, 4, &pal, 0, 0, row, nullptr), 0);

    // Every other path leaves no index behind; a transparent colour keys
    // magenta out and keeps its colour.
    const uint32_t colours[3] = {0x00FF00FF, 0x00123456, 0x00FF00FF};
    uint32_t keyed[3] = {};
    options.UseTransparentColor = true;
    options.TransparentColor = 0x00FF00FF;
    // The first and third pixels equal the transparent colour and get alpha 0, while the middle
    // one gets alpha 0xFF. The options record is reused from the index copy, so the check for 0
    // also shows that the old HighestIndex of 7 is overwritten.
    EXPECT_EQ(BaseImage_ConvertBlit(keyed, 12, &argb, colours, 12, &xrgb, 0, 0, row, &options), 0);
    EXPECT_EQ(options.HighestIndex, 0);
    EXPECT_EQ(keyed[0], 0x00FF00FFu);
    EXPECT_EQ(keyed[1], 0xFF123456u);
    EXPECT_EQ(keyed[2], 0x00FF00FFu);

    // A pair the converter does not serve is refused: 8-bit channels outside
    // their direct paths.
    PIXEL_FORMAT twoChannels, r5g6b5;
    PixelFormat_Setup(&twoChannels, 0, 0, 0, 0, 0, 2, 8, 0);
    PixelFormat_SetR5G6B5(&r5g6b5);
    EXPECT_EQ(BaseImage_ConvertBlit(keyed, 12, &r5g6b5, colours, 12, &twoChannels, 0, 0, row, nullptr), -1);
    (void)floats;
}

TEST(Graphics, ClipRectKeepsResultsInsideTheBounds) {
    const int32_t bounds[4] = {0, 0, 10, 8};
    struct Case {
        int32_t in[4], out[4];
    } cases[] = {
        {{2, 2, 5, 5}, {2, 2, 5, 5}},
        {{-3, -1, 20, 30}, {0, 0, 10, 8}},
        {{12, 3, 15, 4}, {10, 3, 10, 4}},
        {{5, 5, 2, 2}, {5, 5, 5, 5}},
    };
    for (const Case& c : cases) {
        int32_t r[4];
        std::memcpy(r, c.in, sizeof r);
        // The rectangle is clipped in place. One wholly outside collapses onto the nearest edge,
        // as 12 to 15 becomes 10 to 10, and an inverted one collapses onto its left and top, so
        // width and height never come out negative.
        Graphics_ClipRect(r, bounds);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i], c.out[i]) << i;
    }
}

}  // namespace
