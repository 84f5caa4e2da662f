/*
 * Draws pictures through recording graphics and compares the resulting call texts, in order, with
 * the expected ones. A test shows a picture in a slot, may change slot fields by hand, then clears
 * the log and draws, so calls made by loading and showing stay out of the comparison. Piece
 * handles are named after the show, which fills them in, and the names then appear in the texts.
 * Data version, screen size and mask state are globals that the draw depends on.
 */
#include <gtest/gtest.h>

#include "data/BasicInfo.h"
#include "game/picture/PictureFixture.h"
#include "picture/MaskScreen.h"

namespace {

class PictureDrawTest : public PictureFixture {
protected:
    // The base set-up comes first because it makes the data folder that the images are written to.
    // The graph count is taken before a picture is shown.
    void SetUp() override {
        PictureFixture::SetUp();
        BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = 300;
        ScreenWidth = 640, ScreenHeight = 480, ScreenMagnification = 1;
        WriteImage("a.png", 40, 20);
        WriteImage("win.png", 30, 30);
        startGraphs_ = FakeGraphics::LiveGraphs();
    }
    void TearDown() override {
        BasicInfo = Game_BasicInfo();
        MaskScreenState = Game_MaskScreenState();
        PictureFixture::TearDown();
    }
    // Shows a.png in picture `id` and names its piece "a" in the call log.
    Game_PictureSlot& ShowA(int32_t id, Game_PictureShowArgs args) {
        ShowPictureFromFile(Slot(id), args, "a.png");
        Game_PictureSlot& slot = Slot(id);
        for (Tovix::HANDLE_ID piece : slot.pieceHandles) FakeGraphics::Name(piece, "a");
        return slot;
    }
    static Game_PictureShowArgs At(int32_t x, int32_t y, int32_t anchor) {
        Game_PictureShowArgs args = Show(x, y, 0);
        args.anchor = anchor;
        return args;
    }
    static std::vector<std::string> Drawn(Game_PictureSlot& slot) {
        FakeGraphics::Calls().clear();
        DrawPicture(slot, true);
        return FakeGraphics::Calls();
    }
    // The calls of one plain pass around `draw`.
    static std::vector<std::string> OnePass(const std::string& draw, int32_t opacity = 255) {
        // Index 0 is the blend mode with the opacity, 1 the brightness and 2 the draw; the last
        // two calls put the neutral state back. Tests that look at single log entries rely on
        // these places.
        return {"SetBlendMode(1," + std::to_string(opacity) + ")", "SetBrightness(255,255,255)", draw,
                "SetBlendMode(0,255)", "SetBrightness(255,255,255)"};
    }
    int32_t startGraphs_ = 0;
};

TEST_F(PictureDrawTest, AnchorsPlaceTheRectangle) {
    struct Case {
        int32_t Anchor;
        const char* Draw;
    };
    // The picture is 40 x 20 at (100,100). Anchor 0 puts its top-left corner there, 1 its centre
    // (100 - 20 = 80, 100 - 10 = 90), 4 its bottom-right corner and 6 the middle of its bottom
    // edge.
    for (const Case& c : {Case{0, "DrawImageStretch(100,100,140,120,a,1)"}, Case{1, "DrawImageStretch(80,90,120,110,a,1)"},
                          Case{4, "DrawImageStretch(60,80,100,100,a,1)"}, Case{6, "DrawImageStretch(80,80,120,100,a,1)"}}) {
        Game_PictureSlot& slot = ShowA(1, At(100, 100, c.Anchor));
        EXPECT_EQ(Drawn(slot), OnePass(c.Draw)) << c.Anchor;
    }
}

TEST_F(PictureDrawTest, TurnedPicturesKeepTheirCentre) {
    Game_PictureShowArgs args = At(100, 100, 1);
    // Angles are tenths of a degree: 900 is 90 degrees, logged as 1.5708 radians. The pivot 20,10
    // is half of 40 x 20.
    args.angle = 900;
    Game_PictureSlot& slot = ShowA(1, args);
    EXPECT_EQ(Drawn(slot), OnePass("DrawRotateAboutPoint(100,100,20,10,1,1,1.5708,a,1)"));
    // A full turn that does not change counts as upright.
    args.angle = 3600;
    EXPECT_EQ(Drawn(ShowA(2, args)), OnePass("DrawImageStretch(80,90,120,110,a,1)"));
    // Older data draws with one scale: zoom y when zoom x is 100.
    BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = 229;
    args = At(100, 100, 0);
    args.angle = 10;
    // The centre still uses both zooms: 40 x 20 becomes 40 x 40, so it lies at 100 + 20 = 120 on
    // both axes, while the one scale passed is 200 / 100 = 2.
    args.zoomY = 200;
    EXPECT_EQ(Drawn(ShowA(3, args)), OnePass("DrawRotate(120,120,2,0.0174533,a,1)"));
}

TEST_F(PictureDrawTest, TransitionEndsAndErasing) {
    Game_PictureSlot& slot = ShowA(1, At(0, 0, 0));
    Game_PictureMoveArgs move;
    move.x = 100, move.y = 50, move.frames = 10;
    MovePicture(slot, move);
    // At the start of the move the picture stands at its origin.
    EXPECT_EQ(Drawn(slot), OnePass("DrawImageStretch(0,0,40,20,a,1)"));
    slot.transitionRemaining = 0;
    EXPECT_EQ(Drawn(slot), OnePass("DrawImageStretch(100,50,140,70,a,1)"));
    // A fade-out stands still at the target and loses opacity linearly.
    slot.opacity = 200;
    // A stale start position: the erase has to overwrite it with the target, or the fading picture
    // would be drawn near x 0 instead of at 100.
    slot.xFrom = 0;
    ErasePicture(slot, 30, 0, PICTURE_KEEP_COLOR);
    Frame();
    EXPECT_EQ(Drawn(slot), OnePass("DrawImageStretch(100,50,140,70,a,1)", 29 * 200 / 30));
    EXPECT_EQ(slot.xFrom, 100);
    EXPECT_EQ(slot.drawnOpacity, 193);
}

TEST_F(PictureDrawTest, ColourOverAHundredAddsALightPass) {
    Game_PictureShowArgs args = At(0, 0, 0);
    // Red, green and blue are packed from the high byte down, with 100 as neutral. Red 200 keeps
    // the first pass at full brightness and adds a second over the same rectangle in mode 2, where
    // green and blue have brightness 0 and so gain nothing.
    args.colorWord = 200 << 16 | 100 << 8 | 100;
    Game_PictureSlot& slot = ShowA(1, args);
    const std::vector<std::string> expected = {
        "SetBlendMode(1,255)", "SetBrightness(255,255,255)", "DrawImageStretch(0,0,40,20,a,1)", "SetBrightness(254,0,0)",
        "SetBlendMode(2,255)", "DrawImageStretch(0,0,40,20,a,1)", "SetBlendMode(0,255)", "SetBrightness(255,255,255)"};
    EXPECT_EQ(Drawn(slot), expected);
    // Under a hundred darkens through the brightness alone.
    args.colorWord = 50 << 16 | 100 << 8 | 100;
    EXPECT_EQ(Drawn(ShowA(1, args))[1], "SetBrightness(128,255,255)");
}

TEST_F(PictureDrawTest, GatesStoreTheRectangleButDrawNothing) {
    // A width of 40 at x -100 ends at -60, wholly left of the screen. Not even a blend mode call
    // is logged.
    Game_PictureSlot& slot = ShowA(1, At(-100, 0, 0));
    EXPECT_TRUE(Drawn(slot).empty());
    EXPECT_EQ(slot.drawnLeft, -100);
    EXPECT_EQ(slot.drawnRight, -60);
    // Turned pictures are not culled.
    Game_PictureShowArgs turned = At(-100, 0, 0);
    turned.angle = 10;
    EXPECT_FALSE(Drawn(ShowA(1, turned)).empty());
    Game_PictureShowArgs clear = At(0, 0, 0);
    clear.opacity = 0;
    EXPECT_TRUE(Drawn(ShowA(2, clear)).empty());
    // No such pattern: nothing drawn, nothing read past the pieces.
    Game_PictureSlot& third = ShowA(3, At(0, 0, 0));
    third.pattern = 2;
    EXPECT_TRUE(Drawn(third).empty());
    // Drawing off records only.
    Game_PictureSlot& fourth = ShowA(4, At(5, 6, 0));
    FakeGraphics::Calls().clear();
    DrawPicture(fourth, false);
    EXPECT_TRUE(FakeGraphics::Calls().empty());
    EXPECT_EQ(fourth.drawnBottom, 26);
}

TEST_F(PictureDrawTest, BlendNumbersMapToLibraryModes) {
    struct Case {
        int32_t Blend, Mode;
    };
    // The mode is not simply the blend number plus one: 3 gives 11 and 4 gives 10. The unknown
    // number 9 falls back to mode 1, like 0.
    for (const Case& c : {Case{0, 1}, Case{1, 2}, Case{2, 3}, Case{3, 11}, Case{4, 10}, Case{9, 1}}) {
        Game_PictureSlot& slot = ShowA(1, At(0, 0, 0));
        slot.blendMode = c.Blend;
        EXPECT_EQ(Drawn(slot)[0], "SetBlendMode(" + std::to_string(c.Mode) + ",255)") << c.Blend;
    }
}

TEST_F(PictureDrawTest, DarkToneCapsNegativePicturesFromVersion306) {
    // A capped picture gets red 255 - 50 = 205. The two versions stand on either side of the
    // limit, and picture 1 shows that a positive ID is capped in neither.
    SystemState.ToneCurrent[0] = -50;
    for (int32_t version : {305, 306}) {
        BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = int16_t(version);
        EXPECT_EQ(Drawn(ShowA(-1, At(0, 0, 0)))[1], version >= 306 ? "SetBrightness(205,255,255)" : "SetBrightness(255,255,255)");
        EXPECT_EQ(Drawn(ShowA(1, At(0, 0, 0)))[1], "SetBrightness(255,255,255)");
    }
}

TEST_F(PictureDrawTest, GradientStripsRunFromStartToEndColour) {
    Game_PictureShowArgs args = At(0, 0, 0);
    args.kind = PICTURE_KIND_WINDOW;
    // For this kind the split values are the width and height in pixels. Over 4 pixels the grey
    // goes 255, 192, 128, 64, 0; the fifth strip carries the end colour at the right edge and has
    // no width.
    args.splitX = 4, args.splitY = 2;
    ShowPictureFromFile(Slot(1), args, "<GRADX-999-000>");
    // 9 x 29 = 261 is limited to 255.
    const std::vector<std::string> expected = {
        "SetBlendMode(1,255)",           "SetBrightness(255,255,255)",    "DrawRect(0,0,1,2,16777215,1)",
        "DrawRect(1,0,2,2,12632256,1)", "DrawRect(2,0,3,2,8421504,1)",   "DrawRect(3,0,4,2,4210752,1)",
        "DrawRect(4,0,4,2,0,1)",        "SetBlendMode(0,255)",           "SetBrightness(255,255,255)"};
    EXPECT_EQ(Drawn(Slot(1)), expected);
}

TEST_F(PictureDrawTest, ShapesByKind) {
    struct Case {
        const char* Name;
        const char* Draw;
    };
    // The box runs from (10,20) to (10 + 40, 20 + 20) = (50,40). The oval is given by its centre
    // and half sizes, a triangle by the two ends of its flat side and then its tip.
    for (const Case& c : {Case{"<SQUARE>", "DrawRect(10,20,50,40,16777215,1)"},
                          Case{"<LINE>", "DrawLine(10,20,50,40,16777215,1)"},
                          Case{"<CIRCLE>", "DrawOval(30,30,20,10,16777215,1,1)"},
                          Case{"<TRI-DOWN>", "DrawTriangle(10,20,50,20,30,40,16777215,1)"},
                          Case{"<TRI-UP>", "DrawTriangle(10,40,50,40,30,20,16777215,1)"},
                          Case{"<TRI-LEFT>", "DrawTriangle(50,20,50,40,10,30,16777215,1)"}}) {
        Game_PictureShowArgs args = At(10, 20, 0);
        args.kind = PICTURE_KIND_WINDOW;
        args.splitX = 40, args.splitY = 20;
        ShowPictureFromFile(Slot(1), args, c.Name);
        EXPECT_EQ(Drawn(Slot(1)), OnePass(c.Draw)) << c.Name;
    }
}

TEST_F(PictureDrawTest, WindowPiecesStretchOrTile) {
    Game_PictureShowArgs args = At(0, 0, 0);
    args.kind = PICTURE_KIND_WINDOW;
    args.splitX = 100, args.splitY = 60;
    ShowPictureFromFile(Slot(1), args, "win.png");
    // The nine pieces are numbered by rows: p0 top left, p4 centre, p8 bottom right. Thirteen
    // calls are two to set up, nine pieces and two to reset; the pieces are not drawn in number
    // order.
    for (size_t piece = 0; piece < 9; ++piece) FakeGraphics::Name(Slot(1).pieceHandles[piece], "p" + std::to_string(piece));
    std::vector<std::string> calls = Drawn(Slot(1));
    ASSERT_EQ(calls.size(), 13u);
    EXPECT_EQ(calls[2], "DrawImageStretchF(0,0,10,10,p0,1)");
    EXPECT_EQ(calls[5], "DrawImageStretchF(90,50,100,60,p8,1)");
    EXPECT_EQ(calls[9], "DrawImageStretchF(10,10,90,50,p4,1)");
    // The tiled variant turns the centre only.
    args.blendFlags = PICTURE_FLAG_TILE_WINDOW;
    args.angle = 900;
    ShowPictureFromFile(Slot(1), args, "win.png");
    calls = Drawn(Slot(1));
    ASSERT_EQ(calls.size(), 13u);
    EXPECT_EQ(calls[6], "DrawRotateTiled(0,10,10,50,0,5,1,0,p3,1)");
    EXPECT_EQ(calls[9], "DrawRotateTiled(10,10,90,50,5,5,1,1.5708,p4,1)");
}

TEST_F(PictureDrawTest, FourCornersDrawAQuadrangle) {
    Game_PictureCornerArgs args;
    // Corners are given top-left, top-right, bottom-left, bottom-right, but the quadrangle is
    // drawn around its outline, so the last two change places: 40,20 comes before 0,20.
    const int32_t xs[4] = {0, 40, 0, 40}, ys[4] = {0, 0, 20, 20};
    for (int32_t i = 0; i < 4; ++i) args.cornerX[i] = xs[i], args.cornerY[i] = ys[i];
    ShowPictureFourCorners(Slot(1), args, "a.png");
    FakeGraphics::Name(Slot(1).pieceHandles[0], "a");
    EXPECT_EQ(Drawn(Slot(1)), OnePass("DrawQuad(0,0,40,0,40,20,0,20,a,1)"));
}

TEST_F(PictureDrawTest, MaskedPicturesSwitchMaskingAndTheBandEndsIt) {
    MaskScreenState.maskingState = 1;
    ShowA(1, At(0, 0, 0)).maskMode = 1;
    ShowA(2, At(0, 0, 0)).maskMode = 0;
    FakeGraphics::Calls().clear();
    DrawPictureBand(0);
    const std::vector<std::string>& calls = FakeGraphics::Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "EnableMasking(1)");
    // Picture 1 takes calls 1 to 5 after masking goes on at 0; the unmasked picture 2 switches it
    // off at 6. The band does so once more at its end, whatever the last picture left.
    EXPECT_EQ(calls[6], "EnableMasking(0)");
    EXPECT_EQ(calls.back(), "EnableMasking(0)");
}

TEST_F(PictureDrawTest, CutPiecesAreMadeAndDeletedPerDraw) {
    Game_PictureSlot& slot = ShowA(1, At(0, 0, 0));
    // The cut piece is derived after blend and brightness are set, then drawn and deleted before
    // the two resets. What stays alive is the image and its one piece.
    slot.cutActive = 1, slot.cutX = 2, slot.cutY = 3, slot.cutWidth = 10, slot.cutHeight = 5;
    const std::vector<std::string> calls = Drawn(slot);
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[2], "DeriveGraph(2,3,10,5)");
    EXPECT_EQ(calls[4].rfind("DeleteGraph(", 0), 0u);
    EXPECT_EQ(FakeGraphics::LiveGraphs(), startGraphs_ + 0 + 2);
}

}  // namespace
