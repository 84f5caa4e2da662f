// Pictures, the screen tone and the screen transitions drawn through the
// software renderer at 640 x 480 against frames made from the drawing rules
// by tools/picture_golden.py (standard-library Python, run by hand: it prints
// the digests kept here and can write the frames as PNG files to look at).
// Set TOVIX_PICTURE_FRAME to a file name to keep the drawn frame's RGB bytes
// for comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "TvBase.h"
#include "TvBaseImage.h"
#include "TvFontInternal.h"
#include "TvGraphics.h"
#include "TvMemImg.h"
#include "TvSystem.h"
#include "data/BasicInfo.h"
#include "picture/GraphicsCalls.h"
#include "ImageWriter.h"
#include "Support/TestPlatform.h"
#include "picture/PictureList.h"
#include "picture/RuntimeState.h"
#include "picture/ScreenTone.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"

namespace {

constexpr int GOLDEN_W = 640, GOLDEN_H = 480;
constexpr int GOLDEN_IMAGE_W = 40, GOLDEN_IMAGE_H = 30;

// The reference script's test image.
uint32_t GoldenSourcePixel(int x, int y) {
    const uint32_t r = uint32_t(x * 7 + y * 3) & 255, g = uint32_t(x * 5 + 40) & 255, b = uint32_t(y * 9) & 255;
    // The first test wins: (1,6) has x + y = 7 and is clear, although 6 % 5 is 1. (1,1) gets 128
    // and (1,0) is opaque. The frame digests depend on these formulas bit for bit, so a change
    // here needs new digests from the script.
    const uint32_t a = (x + y) % 7 == 0 ? 0 : (x * y) % 5 == 1 ? 128 : 255;
    return a << 24 | r << 16 | g << 8 | b;
}

// Runs the real library in software mode. Set-up starts it and makes one image and one piece that
// the image pictures share; a test puts slots in the global list, draws, and compares a digest of
// the screen. Tear-down gives the graphs back while the library still runs, so that the handle
// count can be checked.
class PictureGoldenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The software request, and the default font's type and thickness
        // that each picture's text drawer sets: given back at the end.
        library_ = TestPlatform_SaveLibrarySettings();
        // The sine table of the turned draws, filled by the library's start.
        Tovix::Base_Initialize();
        Tovix::Graphics_SetHardwareRenderingFlag(0);
        Tovix::Graphics_SetScreenMode(GOLDEN_W, GOLDEN_H, 32, 0);
        Tovix::MemImg_SetDefaultKind(1);
        // The rendering mode, screen size and image kind above are chosen before the start. If the
        // start fails, the assertion leaves this method at once, before graphs are made.
        ASSERT_EQ(Tovix::Graphics_StartUp(), 0);
        Tovix::LibraryState.Initialised = 1;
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
                // Rows lie Pitch bytes apart, which need not equal 40 x 4, so the row offset is
                // not worked out from the width.
                std::memcpy(static_cast<uint8_t*>(pixels.Pixels) + ptrdiff_t(y) * pixels.Pitch + x * 4, &v, 4);
            }
        }
        image_ = Tovix::Graphics_Image_GraphFromBaseImage(&pixels, nullptr, 1, 0);
        Tovix::BaseImage_Release(&pixels);
        piece_ = Tovix::Graphics_DeriveGraph(0, 0, GOLDEN_IMAGE_W, GOLDEN_IMAGE_H, image_);
    }
    void TearDown() override {
        // The slots go first because they hold image_ and piece_. The piece is deleted before the
        // image it was derived from, and the handles are counted before the shutdown.
        ClearPictureList(true);
        PictureImageCache = Game_PictureImageCache();
        Tovix::Graphics_DeleteGraphHandle(piece_);
        Tovix::Graphics_DeleteGraphHandle(image_);
        EXPECT_EQ(Tovix::Graphics_GetGraphHandleCount(), graphsAtStart_);
        Tovix::Graphics_ShutDown();
        Tovix::LibraryState.Initialised = 0;
        TestPlatform_RestoreLibrarySettings(library_);
        BasicInfo = Game_BasicInfo();
    }
    void ClearScreen() {
        // Without blending the fill replaces what is there, so the frame drawn before does not
        // show through. The colour is part of the digests.
        Tovix::Graphics_SetBlendMode(Tovix::MEMIMG_BLEND_NONE, 255);
        Tovix::Graphics_DrawShape_Rect(0, 0, GOLDEN_W, GOLDEN_H, Tovix::ColorCode_FromRgb(30, 40, 50), 1);
    }
    Game_PictureSlot& Picture(int32_t id) {
        const int32_t at = FindPictureIndex(id);
        Game_PictureSlot slot;
        InitPictureSlot(slot);
        slot.pictureId = id;
        // Inserting at the found index keeps the list in ID order. The ID must not be in the list
        // yet, or it would be there twice. The insert can move other slots, so references returned
        // by earlier calls no longer hold.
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
        // Start values are set equal to the targets, so the result does not depend on how far a
        // transition has run.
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
    void TurnedPicture(int32_t id, int32_t x, int32_t y, int32_t anchor, double zoomX, double zoomY, int32_t angle,
                       int32_t opacity, int32_t blend, int32_t colorWord) {
        ImagePicture(id, x, y, anchor, opacity, blend, colorWord);
        Game_PictureSlot& slot = PictureList.slots[size_t(FindPictureIndex(id))];
        slot.zoomX = slot.zoomXFrom = zoomX, slot.zoomY = slot.zoomYFrom = zoomY;
        // The angle is in tenths of a degree and the zooms are in percent: 1350 is 135 degrees,
        // and 150 is one and a half times the size.
        slot.angle = slot.angleFrom = angle;
    }
    // Corners top-left, top-right, bottom-left, bottom-right.
    void CornerPicture(int32_t id, const int32_t (&corners)[4][2], int32_t angle, double zoomX, double zoomY,
                       int32_t opacity, int32_t blend, int32_t colorWord) {
        TurnedPicture(id, 0, 0, 0, zoomX, zoomY, angle, opacity, blend, colorWord);
        Game_PictureSlot& slot = PictureList.slots[size_t(FindPictureIndex(id))];
        slot.hasFourCorners = 1;
        for (int i = 0; i < 4; ++i) {
            slot.cornerX[i] = slot.cornerXFrom[i] = corners[i][0];
            slot.cornerY[i] = slot.cornerYFrom[i] = corners[i][1];
        }
    }
    // The stand-in map scene of the reference: the test image in a grid,
    // drawn opaque under the current brightness.
    void MapScene() {
        Tovix::Graphics_SetBlendMode(Tovix::MEMIMG_BLEND_ALPHA, 255);
        // Steps of 80 and 60 from (8,6) put the last image at (568,426), ending at (608,456), so
        // the grid lies inside the screen. Brightness is not set here, because the tone applied
        // before the scene has to act on it.
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column)
                Tovix::Graphics_DrawImage_At(8 + column * 80, 6 + row * 60, image_, 1);
    }
    // The frame draw's tone passes around the map scene.
    void ToneFrame(Game_SystemState& state) {
        ClearScreen();
        // The order is part of what is tested: this call comes before the scene, which is drawn
        // under the brightness it leaves, and the other two work on the finished scene.
        ApplyScreenTone(state, false, false, nullptr);
        MapScene();
        ApplyScreenTone(state, true, false, nullptr);
        ApplyScreenTone(state, false, true, nullptr);
        Tovix::Graphics_SetBlendMode(Tovix::MEMIMG_BLEND_NONE, 255);
    }
    // FNV-1a 64 over the red, green and blue bytes of every pixel.
    static uint64_t FrameDigest() {
        const std::vector<uint32_t> screen = TestPlatform_ReadBackScreen(GOLDEN_W, GOLDEN_H);
        EXPECT_FALSE(screen.empty());
        uint64_t hash = 0xCBF29CE484222325ull;
        std::string rgb;
        // An empty read-back fails the check above and skips the loop, so no pixel is read out of
        // range.
        for (int y = 0; y < GOLDEN_H && !screen.empty(); ++y) {
            for (int x = 0; x < GOLDEN_W; ++x) {
                const uint32_t v = screen[size_t(y) * GOLDEN_W + size_t(x)];
                // Red, green and blue go in that order, and the top byte is left out. The xor
                // comes before the multiplication, as FNV-1a requires, and the product wraps at 64
                // bits.
                for (int shift : {16, 8, 0}) {
                    const uint8_t byte = uint8_t(v >> shift);
                    rgb.push_back(char(byte));
                    hash = (hash ^ byte) * 0x100000001B3ull;
                }
            }
        }
        // The file is rewritten on each call, so a test that takes several digests leaves just its
        // last frame there.
        if (const char* path = std::getenv("TOVIX_PICTURE_FRAME")) std::ofstream(path, std::ios::binary) << rgb;
        return hash;
    }

    int graphsAtStart_ = 0;
    TestPlatform_LibrarySettings library_{};
    int image_ = -1, piece_ = -1;
};

TEST_F(PictureGoldenTest, BlendsColoursAndShapes) {
    ClearScreen();
    const int32_t neutral = 100 << 16 | 100 << 8 | 100;
    // The eight pictures do not overlap. Anchor 1 at (80,25) covers x 60 to 100 and anchor 4 at
    // (150,40) covers 110 to 150, so the five images stand side by side between y 10 and 40.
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

TEST_F(PictureGoldenTest, TurnedAndFourCornerPictures) {
    ClearScreen();
    const int32_t neutral = 100 << 16 | 100 << 8 | 100;
    // The rotated blit, a scaled turn drawn as a quad (added), anchor 5's
    // shifted point with a tint and an added light.
    TurnedPicture(1, 100, 100, 1, 100, 100, 300, 255, 0, neutral);
    TurnedPicture(2, 230, 110, 0, 150, 80, -450, 200, 1, neutral);
    TurnedPicture(3, 330, 90, 5, 100, 100, 1350, 180, 0, 60 << 16 | 120 << 8 | 100);
    const int32_t plain[4][2] = {{420, 40}, {540, 60}, {400, 150}, {560, 170}};
    const int32_t turned[4][2] = {{60, 250}, {200, 230}, {80, 400}, {220, 380}};
    CornerPicture(4, plain, 0, 100, 100, 255, 0, neutral);
    CornerPicture(5, turned, 200, 120, 90, 160, 0, 150 << 16 | 100 << 8 | 50);
    // Cut by the screen's edges: the left one, the right and bottom ones.
    TurnedPicture(6, 5, 300, 1, 100, 100, 700, 255, 0, neutral);
    // Corners such as (660,440) and (650,520) lie past 640 and 480. Picture 6 is 40 wide around x
    // 5, so upright it would already reach from -15 to 25.
    const int32_t cut[4][2] = {{560, 430}, {660, 440}, {570, 500}, {650, 520}};
    CornerPicture(7, cut, 0, 100, 100, 255, 0, neutral);
    DrawPictureBand(0);
    EXPECT_EQ(FrameDigest(), 0x5fd496ee5b2a751bull);
}

TEST_F(PictureGoldenTest, ScreenTones) {
    struct ToneCase {
        int16_t tone[3];
        uint64_t digest;
    };
    // Darkened red only; lightened with no darkening; both at once.
    const ToneCase cases[] = {{{-255, 0, 0}, 0xade11629a8cc09a5ull},
                              {{100, 100, 100}, 0xbd2fc7db2b505a25ull},
                              {{-50, 50, 0}, 0xd4e6d0fb286cce25ull}};
    for (const ToneCase& c : cases) {
        Game_SystemState state;
        // Just the current tone is filled in and no update runs, so the frame shows these values
        // themselves. The fresh state keeps the tone of the case before out.
        std::copy(c.tone, c.tone + 3, state.ToneCurrent);
        ToneFrame(state);
        EXPECT_EQ(FrameDigest(), c.digest) << c.tone[0] << ", " << c.tone[1] << ", " << c.tone[2];
    }
}

TEST_F(PictureGoldenTest, ToneChangeOverThirtyOneTicksAtFrameStepsOneAndTwo) {
    struct StepCase {
        int32_t frameStep, updates;
        uint64_t digest;
    };
    // The same black is reached on the 32nd update at step 1 and the 17th
    // at step 2.
    const StepCase cases[] = {{1, 16, 0xee997c01c6155325ull}, {1, 31, 0x1103980b0cfb5825ull},
                              {1, 32, 0x017e3d0af4801525ull}, {2, 9, 0x3d4ea064de226225ull},
                              {2, 17, 0x017e3d0af4801525ull}};
    // FrameStep is a global that the tear-down does not restore. The checks below are EXPECT_EQ,
    // which do not leave the test on a mismatch, so the line that puts it back is still reached.
    const int32_t keptStep = FrameStep;
    for (const StepCase& c : cases) {
        FrameStep = c.frameStep;
        Game_SystemState state;
        // A 30-frame change from neutral to black, as the screen colour
        // command stores it.
        std::fill(state.ToneTarget, state.ToneTarget + 3, int16_t(-255));
        // One more than the 30 frames asked for. The ticks left and the total start equal, which
        // marks the beginning of the change.
        state.ToneFramesLeft = state.ToneFrames = 31;
        for (int32_t update = 0; update < c.updates; ++update) UpdateScreenTone(state);
        ToneFrame(state);
        EXPECT_EQ(FrameDigest(), c.digest) << "step " << c.frameStep << ", update " << c.updates;
    }
    FrameStep = keptStep;
}

constexpr int32_t GOLDEN_TRANSITION_TICKS = 30;

class PictureGoldenTransitionTest : public PictureGoldenTest {
protected:
    // The base set-up starts the library first, since the transition screens are graphs; the state
    // is initialised before they are made in it.
    void SetUp() override {
        PictureGoldenTest::SetUp();
        InitRuntimeState(state_);
        RecreateTransitionScreens(state_);
    }
    // The two screens and the blend image are graphs, so they are deleted before the base
    // tear-down compares the handle count and shuts the library down.
    void TearDown() override {
        Tovix::Graphics_DeleteGraphHandle(state_.TransitionScreenA);
        Tovix::Graphics_DeleteGraphHandle(state_.TransitionScreenB);
        if (blendImage_ > 0) Tovix::Graphics_DeleteGraphHandle(blendImage_);
        if (!blendPath_.empty()) std::remove(blendPath_.c_str());
        DestroyRuntimeState(state_);
        PictureGoldenTest::TearDown();
    }
    // The reference's blend image: a diagonal sweep from 0 to 255, as a
    // grey PNG loaded the way the transition image is.
    int LoadSweepBlendImage() {
        std::vector<ImageWriter::Bytes> rows(GOLDEN_H, ImageWriter::Bytes(GOLDEN_W));
        // x + y runs from 0 to 639 + 479 = 1118. The top-left pixel is 0, the bottom-right 255,
        // and (320,239) is 559 x 255 / 1118 = 127 after integer division.
        for (int y = 0; y < GOLDEN_H; ++y)
            for (int x = 0; x < GOLDEN_W; ++x) rows[size_t(y)][size_t(x)] = uint8_t((x + y) * 255 / (GOLDEN_W - 1 + GOLDEN_H - 1));
        blendPath_ = (TestPlatform_MakeTempDirectory("picture-golden") / "sweep.png").string();
        EXPECT_TRUE(ImageWriter::WriteFile(blendPath_, ImageWriter::PngSimple(GOLDEN_W, GOLDEN_H, 8, 0, rows,
                                                                             std::vector<int>(GOLDEN_H, 0))));
        blendImage_ = GraphicsCalls.LoadBlendImageFile(blendPath_.c_str());
        return blendImage_;
    }
    void OldScreen() {
        ClearScreen();
        MapScene();
    }
    void NewScreen() {
        Tovix::Graphics_SetBlendMode(Tovix::MEMIMG_BLEND_NONE, 255);
        Tovix::Graphics_DrawShape_Rect(0, 0, GOLDEN_W, GOLDEN_H, Tovix::ColorCode_FromRgb(90, 20, 120), 1);
        Tovix::Graphics_SetBlendMode(Tovix::MEMIMG_BLEND_ALPHA, 255);
        for (int i = 0; i < 5; ++i) Tovix::Graphics_DrawImage_At(60 + i * 110, 200, image_, 1);
        ShapePicture(1, "<GRADX-925-159>", 40, 300, 560, 40, 255, 100 << 16 | 100 << 8 | 100);
        DrawPictureBand(0);
        // TransitionFrame runs several times in a test, and Picture() must not find ID 1 already
        // in the list.
        ClearPictureList(true);
    }
    // The old screen captured, the new one drawn, and the running
    // transition drawn over it with `ticksLeft` of its ticks to go.
    uint64_t TransitionFrame(int32_t kind, int32_t blendImage, int32_t ticksLeft) {
        OldScreen();
        // The old frame must be copied before the new one is drawn over it on the same back
        // screen.
        Tovix::Graphics_CopyDrawScreenRectToGraph(0, 0, GOLDEN_W, GOLDEN_H, state_.TransitionScreenA);
        NewScreen();
        state_.SetTransitionRunning(true);
        state_.TransitionKindRunning = kind;
        state_.TransitionBlendImageRunning = blendImage;
        state_.TransitionImage = blendImage;
        state_.TransitionTicksTotal = GOLDEN_TRANSITION_TICKS;
        // Ticks count down: 30 of 30 is the start, 15 the middle and 0 the end. The phase is given
        // the same value.
        state_.TransitionTicksLeft = state_.TransitionPhase = ticksLeft;
        DrawScreenTransition(state_);
        Tovix::Graphics_SetBlendMode(Tovix::MEMIMG_BLEND_NONE, 255);
        return FrameDigest();
    }

    Game_RuntimeState state_;
    int blendImage_ = -1;
    std::string blendPath_;
};

TEST_F(PictureGoldenTransitionTest, FadeAtStartMiddleAndEnd) {
    EXPECT_EQ(TransitionFrame(TRANSITION_KIND_FADE, -1, GOLDEN_TRANSITION_TICKS), 0x0e01255e772725a5ull);
    EXPECT_EQ(TransitionFrame(TRANSITION_KIND_FADE, -1, GOLDEN_TRANSITION_TICKS / 2), 0x14f3c42e0890acf8ull);
    EXPECT_EQ(TransitionFrame(TRANSITION_KIND_FADE, -1, 0), 0x9602300b4344b9c1ull);
}

TEST_F(PictureGoldenTransitionTest, BlendImageAtStartMiddleAndEnd) {
    const int blend = LoadSweepBlendImage();
    ASSERT_GT(blend, 0);
    EXPECT_EQ(TransitionFrame(TRANSITION_KIND_BLEND_IMAGE, blend, GOLDEN_TRANSITION_TICKS), 0x09255f5bd58e6793ull);
    EXPECT_EQ(TransitionFrame(TRANSITION_KIND_BLEND_IMAGE, blend, GOLDEN_TRANSITION_TICKS / 2), 0xd2786daef65b8a36ull);
    // The digests at both ends differ from those of the fade, so a value from one kind cannot be
    // reused for the other, even with no ticks left.
    EXPECT_EQ(TransitionFrame(TRANSITION_KIND_BLEND_IMAGE, blend, 0), 0x7c05be0b348cbc0dull);
}

}  // namespace
