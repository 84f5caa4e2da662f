#include <windows.h>

#include <gtest/gtest.h>

#include "../BaseImageTestSupport.h"
#include "TvBaseImage.h"
#include "TvWindow.h"

using namespace Tovix;
using namespace BaseImageTest;

namespace {

// A 2 x 1 palette GIF (white, black) that only the imaging component reads.
const Bytes WinTestGif = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x02, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xFF,
                          0xFF, 0xFF, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00,
                          0x00, 0x02, 0x02, 0x44, 0x0A, 0x00, 0x3B};

TEST(BaseImageWin, PaletteGifLoadsThroughTheImagingComponentAsArgb) {
    Com_Initialize();
    BaseImageSystem_Initialize();
    LoadedImage image;
    LoadBytes(WinTestGif, &image);
    ASSERT_EQ(image.result, 0);
    EXPECT_EQ(image.image.Width, 2);
    EXPECT_EQ(image.image.Pitch, 8);
    EXPECT_EQ(image.image.Format.AlphaMask, 0xFF000000u);
    EXPECT_EQ(image.image.Format.RedMask, 0xFF0000u);
    const auto pixels = AsArgb(&image.image);
    ASSERT_EQ(pixels.size(), 2u);
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(pixels[1] & 0xFFFFFF, 0u);
}

TEST(BaseImageWin, BmpVariantsOnlyGdiDrawsAreConverted) {
    // 32-bit bit fields with red in the low byte: drawn by GDI into 24-bit rows.
    ImageWriter::BmpLayout layout;
    layout.width = 2, layout.height = -1, layout.bitCount = 32, layout.compression = 3;
    layout.masks[0] = 0xFF, layout.masks[1] = 0xFF00, layout.masks[2] = 0xFF0000;
    layout.pixelData = {0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60, 0};
    LoadedImage image;
    RunLoader(BaseImage_LoadBmp, ImageWriter::BmpFile(layout), &image);
    ASSERT_EQ(image.result, 0);
    EXPECT_EQ(image.image.Format.ColorBits, 24);
    EXPECT_EQ(image.image.Pitch, 8);
    const uint8_t want[6] = {0x30, 0x20, 0x10, 0x60, 0x50, 0x40};
    EXPECT_EQ(std::memcmp(image.Row(0), want, 6), 0);
}

TEST(BaseImageWin, BottomUpDibsAndSections) {
    // A bottom-up 24-bit DIB goes through GDI and comes back top-down.
    DIB_INFO info{};
    info.Header.Size = 40, info.Header.Width = 1, info.Header.Height = 2, info.Header.Planes = 1;
    info.Header.BitCount = 24;
    const uint8_t bits[8] = {1, 2, 3, 0, 4, 5, 6, 0};  // the bottom row first
    BASEIMAGE image{};
    ASSERT_EQ(BaseImage_FromBitmapInfo(&info, bits, &image, 0), 1);
    EXPECT_EQ(static_cast<uint8_t*>(image.Pixels)[0], 4);
    EXPECT_EQ(static_cast<uint8_t*>(image.Pixels)[image.Pitch], 1);
    BaseImage_Release(&image);
    // A section of the same DIB, plain and mirrored.
    for (int mirror : {0, 1}) {
        void* bitmap = Dib_CreateSection(&info, bits, mirror, nullptr);
        ASSERT_NE(bitmap, nullptr);
        BITMAP description{};
        GetObjectA(static_cast<HBITMAP>(bitmap), sizeof description, &description);
        EXPECT_EQ(description.bmWidth, 1);
        EXPECT_EQ(description.bmHeight, 2);
        DeleteObject(static_cast<HBITMAP>(bitmap));
    }
}

}  // namespace
