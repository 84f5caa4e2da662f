// Pictures drawn through the software renderer at 640 x 480 against frames
// made from the drawing rules by tools/picture_golden.py (standard-library
// Python, run by hand: it prints the digests kept here and can write the
// frames as PNG files to look at). Set TOVIX_PICTURE_FRAME to a file name to
// keep the drawn frame's RGB bytes for comparison.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "TvBaseImage.h"
#include "TvGraphics.h"
#include "TvMemImg.h"
#include "TvSystem.h"
#include "data/BasicInfo.h"
#include "picture/GraphicsCalls.h"
#include "picture/PictureList.h"
#include "startup/GameGlobals.h"

namespace {

constexpr int GOLDEN_W = 640, GOLDEN_H = 480;
constexpr int GOLDEN_IMAGE_W = 40, GOLDEN_IMAGE_H = 30;

// The reference script's test image.
uint32_t GoldenSourcePixel(int x, int y) {
    const uint32_t r = uint32_t(x * 7 + y * 3) & 255, g = uint32_t(x * 5 + 40) & 255, b = uint32_t(y * 9) & 255;
    const uint32_t a = (x + y) % 7 == 0 ? 0 : (x * y) % 5 == 1 ? 128 : 255;
    return a << 24 | r << 16 | g << 8 | b;
}

class PictureGoldenTest : public ::testing::Test {
protected:
    void SetUp() override {
        Tovix::Graphics_SetHardwareRenderingFlag(0);
        Tovix::Graphics_SetScreenMode(GOLDEN_W, GOLDEN_H, 32, 0);
        Tovix::MemImg_SetDefaultKind(1);
        ASSERT_EQ(Tovix::Graphics_StartUp(), 0);
        Tovix::SystemState.Initialised = 1;
        Tovix::Graphics_SelectDrawScreen(Tovix::GRAPHICS_SCREEN_BACK);
        graphsAtStart_ = Tovix::Graphics_GetGraphHandleCount();
        BasicInfo = Game_BasicInfo();
        BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = 300;
        ScreenWidth = GOLDEN_W, ScreenHeight = GOLDEN_H, ScreenMagnification = 1;
        Tovix::BASEIMAGE pixels{};
        Tovix::BaseImage_CreateArgb8(GOLDEN_IMAGE_W, GOLDEN_IMAGE_H, &pixels);
        for (int y = 0; y < GOLDEN_IMAGE_H; ++y) {
            for (int x = 0; x < GOLDEN_IMAGE_W; ++x) {
                const uint32_t v = GoldenSourcePixel(x, y);
                std::memcpy(static_cast<uint8_t*>(pixels.Pixels) + ptrdiff_t(y) * pixels.Pitch + x * 4, &v, 4);
            }
        }
        image_ = Tovix::Graphics_Image_GraphFromBaseImage(&pixels, nullptr, 1, 0);
        Tovix::BaseImage_Release(&pixels);
        piece_ = Tovix::Graphics_DeriveGraph(0, 0, GOLDEN_IMAGE_W, GOLDEN_IMAGE_H, image_);
    }
    void TearDown() override {
        ClearPictureList(true);
        PictureImageCache = Game_PictureImageCache();
        Tovix::Graphics_DeleteGraphHandle(piece_);
        Tovix::Graphics_DeleteGraphHandle(image_);
        EXPECT_EQ(Tovix::Graphics_GetGraphHandleCount(), graphsAtStart_);
        Tovix::Graphics_ShutDown();
        Tovix::SystemState.Initialised = 0;
        BasicInfo = Game_BasicInfo();
    }
    void ClearScreen() {
        Tovix::Graphics_SetBlendMode(Tovix::MEMIMG_BLEND_NONE, 255);
        Tovix::Graphics_DrawShape_Rect(0, 0, GOLDEN_W, GOLDEN_H, Tovix::ColorCode_FromRgb(30, 40, 50), 1);
    }
    Game_PictureSlot& Picture(int32_t id) {
        const int32_t at = FindPictureIndex(id);
        Game_PictureSlot slot;
        InitPictureSlot(slot);
        slot.pictureId = id;
        PictureList.slots.insert(PictureList.slots.begin() + at, std::move(slot));
        RebuildPictureSamples();
        return PictureList.slots[size_t(at)];
    }
    void ImagePicture(int32_t id, int32_t x, int32_t y, int32_t anchor, int32_t opacity, int32_t blend,
                      int32_t colorWord) {
        Game_PictureSlot& slot = Picture(id);
        slot.imageHandle = image_;
        slot.pieceHandles = {piece_};
        slot.imageWidth = slot.pieceWidth = slot.previousPieceWidth = GOLDEN_IMAGE_W;
        slot.imageHeight = slot.pieceHeight = slot.previousPieceHeight = GOLDEN_IMAGE_H;
        slot.isHidden = 0;
        slot.x = slot.xFrom = x, slot.y = slot.yFrom = y;
        slot.anchor = slot.anchorFrom = int16_t(anchor);
        slot.opacity = slot.opacityFrom = opacity;
        slot.blendMode = blend;
        DecodePictureColor(colorWord, &slot.colorR, &slot.colorG, &slot.colorB);
        slot.colorRFrom = slot.colorR, slot.colorGFrom = slot.colorG, slot.colorBFrom = slot.colorB;
    }
    void ShapePicture(int32_t id, const std::string& name, int32_t x, int32_t y, int32_t width, int32_t height,
                      int32_t opacity, int32_t colorWord) {
        Game_PictureShowArgs args;
        args.kind = PICTURE_KIND_WINDOW;
        args.x = x, args.y = y, args.splitX = width, args.splitY = height;
        args.opacity = opacity, args.colorWord = colorWord;
        ShowPictureFromFile(Picture(id), args, name);
        // Shown at once, at its full opacity.
        PictureList.slots[size_t(FindPictureIndex(id))].opacityFrom = opacity;
    }
    // FNV-1a 64 over the red, green and blue bytes of every pixel.
    static uint64_t FrameDigest() {
        const Tovix::MEMIMG* screen = Tovix::GraphicsState.Screen.DrawDestination;
        uint64_t hash = 0xCBF29CE484222325ull;
        std::string rgb;
        for (int y = 0; y < GOLDEN_H; ++y) {
            for (int x = 0; x < GOLDEN_W; ++x) {
                uint32_t v = 0;
                std::memcpy(&v, screen->Pixels + ptrdiff_t(y) * screen->Store->Pitch + x * 4, 4);
                for (int shift : {16, 8, 0}) {
                    const uint8_t byte = uint8_t(v >> shift);
                    rgb.push_back(char(byte));
                    hash = (hash ^ byte) * 0x100000001B3ull;
                }
            }
        }
        if (const char* path = std::getenv("TOVIX_PICTURE_FRAME")) std::ofstream(path, std::ios::binary) << rgb;
        return hash;
    }

    int graphsAtStart_ = 0;
    int image_ = -1, piece_ = -1;
};

TEST_F(PictureGoldenTest, BlendsColoursAndShapes) {
    ClearScreen();
    const int32_t neutral = 100 << 16 | 100 << 8 | 100;
    ImagePicture(1, 10, 10, 0, 255, 0, neutral);
    ImagePicture(2, 80, 25, 1, 128, 0, neutral);
    ImagePicture(3, 150, 40, 4, 200, 1, neutral);
    ImagePicture(4, 160, 10, 0, 255, 0, 50 << 16 | 100 << 8 | 150);
    ImagePicture(5, 210, 10, 0, 160, 0, 200 << 16 | 100 << 8 | 60);
    ShapePicture(6, "<GRADX-925-159>", 10, 60, 100, 20, 255, neutral);
    ShapePicture(7, "<GRADY-099-900>", 120, 60, 20, 100, 255, neutral);
    ShapePicture(8, "<SQUARE>", 150, 60, 40, 40, 128, 200 << 16 | 100 << 8 | 100);
    DrawPictureBand(0);
    EXPECT_EQ(FrameDigest(), 0xc8486bbf8a8ece48ull);
}

}  // namespace
