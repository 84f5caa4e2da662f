/*
 * Checks pictures drawn on four free corners and pictures that show text, from the command through
 * the frames that follow. Commands are built by two small helpers and applied to a slot; Frame
 * then advances transitions, text progress and delayed commands, and the tests read the slot, the
 * image cache or the logged draw calls. Expected values therefore depend on how many frames have
 * run. Some tests change BasicInfo or SystemState first, since the data version, font size and
 * text speed alter the results.
 */
#include <gtest/gtest.h>

#include "data/BasicInfo.h"
#include "game/picture/PictureFixture.h"

namespace {

// Adds one 100 by 50 image to the base fixture. The base SetUp runs before the image is written,
// and its TearDown runs last, after BasicInfo has been put back to defaults.
class PictureCornerTextTest : public PictureFixture {
protected:
    void SetUp() override {
        PictureFixture::SetUp();
        WriteImage("a.png", 100, 50);
    }
    void TearDown() override {
        BasicInfo = Game_BasicInfo();
        PictureFixture::TearDown();
    }
    // Corners go row by row, not around the outline: 0 top left, 1 top right, 2 bottom left, 3
    // bottom right. Corners(10, 20, 110, 70, ...) thus puts corner 2 at (10, 70).
    static Game_PictureCornerArgs Corners(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t frames) {
        Game_PictureCornerArgs args;
        const int32_t xs[4] = {left, right, left, right}, ys[4] = {top, top, bottom, bottom};
        for (int32_t corner = 0; corner < 4; ++corner) {
            args.cornerX[corner] = xs[corner];
            args.cornerY[corner] = ys[corner];
        }
        args.frames = frames;
        return args;
    }
    static Game_PictureTextArgs Text(int32_t x, int32_t y, int32_t frames) {
        Game_PictureTextArgs args;
        args.x = x;
        args.y = y;
        args.frames = frames;
        return args;
    }
};

TEST_F(PictureCornerTextTest, AFreshFourCornerShowFadesInOnItsCorners) {
    BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = 312;
    Game_PictureCornerArgs args = Corners(10, 20, 110, 70, 20);
    args.zoomX = 200;
    args.angle = 900;
    args.relative = true;  // no effect on a fresh show
    ShowPictureFourCorners(Slot(1), args, "a.png");
    const Game_PictureSlot& s = Slot(1);
    EXPECT_EQ(s.hasFourCorners, 1);
    EXPECT_EQ(s.cornerX[3], 110);
    // On a fresh show the start corners equal the targets, so the quadrangle stands still while
    // the opacity rises from 0.
    EXPECT_EQ(s.cornerXFrom[3], 110);
    EXPECT_EQ(s.cornerYFrom[2], 70);
    EXPECT_EQ(s.opacityFrom, 0);
    // From data version 312 the show ends upright at zoom 100; the start
    // angle is still the argument.
    EXPECT_EQ(s.zoomX, 100);
    EXPECT_EQ(s.angle, 0);
    EXPECT_EQ(s.angleFrom, 900);
    EXPECT_EQ(s.transitionRemaining, 20);
    // One version lower, the same arguments are kept as the final zoom and angle, which pins the
    // boundary between 311 and 312.
    BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = 311;
    ShowPictureFourCorners(Slot(2), args, "a.png");
    EXPECT_EQ(Slot(2).zoomX, 200);
    EXPECT_EQ(Slot(2).angle, 900);
}

TEST_F(PictureCornerTextTest, APictureTurnedFourCornerStartsFromItsDrawnRectangle) {
    ShowPictureFromFile(Slot(1), Show(10, 20, 0), "a.png");
    Game_PictureSlot& s = Slot(1);
    // The drawn rectangle is set by hand, because its values are what the new corners must start
    // from.
    s.drawnLeft = 10;
    s.drawnTop = 20;
    s.drawnRight = 110;
    s.drawnBottom = 70;
    ShowPictureFourCorners(s, Corners(0, 0, 50, 50, 30), "a.png");
    // Corner 1 starts at the drawn right edge, 110, and corner 3 at the drawn bottom, 70, while
    // the targets are already the new corners.
    EXPECT_EQ(s.cornerXFrom[1], 110);
    EXPECT_EQ(s.cornerYFrom[3], 70);
    EXPECT_EQ(s.cornerX[3], 50);
    // Relative corners shift the quadrangle from its current corners.
    for (int i = 0; i < 30; ++i) Frame();
    Game_PictureCornerArgs shift = Corners(10, 0, 10, 0, 0);
    shift.relative = true;
    ShowPictureFourCorners(Slot(1), shift, "a.png");
    EXPECT_EQ(Slot(1).cornerX[0], 10);
    EXPECT_EQ(Slot(1).cornerX[1], 60);
    EXPECT_EQ(Slot(1).cornerY[3], 50);
}

TEST_F(PictureCornerTextTest, MovingIntoFourCorners) {
    // Unturned at (100, 100), anchor 1, piece 100 x 50: drawn from (50, 75).
    Game_PictureShowArgs show = Show(100, 100, 0);
    show.anchor = 1;
    ShowPictureFromFile(Slot(1), show, "a.png");
    Frame();
    // A relative move by zero changes no position, so the corners must equal the drawn rectangle:
    // x from 50 to 150 and y from 75 to 125.
    Game_PictureCornerArgs move = Corners(0, 0, 0, 0, 10);
    move.relative = true;
    MovePictureFourCorners(Slot(1), move);
    const Game_PictureSlot& s = Slot(1);
    EXPECT_EQ(s.hasFourCorners, 1);
    EXPECT_EQ(s.drawnLeft, 50);
    EXPECT_EQ(s.drawnBottom, 125);
    EXPECT_EQ(s.cornerX[1], 150);
    EXPECT_EQ(s.cornerY[2], 125);
    EXPECT_EQ(s.transitionRemaining, 10);
    // A text picture moves to corner 1 instead.
    ShowTextPicture(Slot(2), Text(0, 0, 0), "hi");
    MovePictureFourCorners(Slot(2), Corners(30, 40, 90, 90, 0));
    EXPECT_EQ(Slot(2).hasFourCorners, 0);
    EXPECT_EQ(Slot(2).x, 30);
    EXPECT_EQ(Slot(2).y, 40);
}

TEST_F(PictureCornerTextTest, TextPicturesFadeInAtTheirNewPlaceAndHandTheImageIn) {
    ShowPictureFromFile(Slot(1), Show(0, 0, 0), "a.png");
    SystemState.TextDisplayValues[1] = 60;
    ShowTextPicture(Slot(1), Text(40, 50, 30), "hello");
    const Game_PictureSlot& s = Slot(1);
    EXPECT_EQ(s.isTextPicture, 1);
    EXPECT_EQ(s.imageHandle, 0);
    EXPECT_EQ(s.sourceName, "");
    EXPECT_EQ(s.textDrawer.sourceText, "hello");
    EXPECT_EQ(s.textDrawer.speed, 60);
    EXPECT_EQ(s.textDrawer.originX, 40.0f);
    // A candidate only: the picture that handed it in does not count.
    EXPECT_EQ(PictureImageCache.releaseCandidates.count("a.png"), 1u);
    EXPECT_EQ(PictureImageCache.releasingPictures.count("a.png"), 0u);
    ShowTextPicture(Slot(1), Text(80, 90, 30), "again");
    // The second text starts at its own x of 80 instead of sliding over from 40.
    EXPECT_EQ(s.xFrom, 80);
    EXPECT_EQ(s.opacityFrom, 0);
    Frame();
    // The candidate is let go on the next frame, which leaves the cache without names.
    EXPECT_TRUE(PictureImageCache.names.empty());
    // Speed 60 at frame step 1: two characters a frame.
    EXPECT_EQ(Slot(1).textDrawer.progress, 2.0);
    FrameStep = 2;
    Frame();
    // The step scales the advance: 2 + 2 * 2 = 6, and previousProgress keeps the value from before
    // this frame.
    EXPECT_EQ(Slot(1).textDrawer.progress, 6.0);
    EXPECT_EQ(Slot(1).textDrawer.previousProgress, 2.0);
    EXPECT_EQ(GetPictureFileName(1), "again");
}

TEST_F(PictureCornerTextTest, TextPicturesDrawTheirTextThroughTheDrawer) {
    SystemState.FontSize = 20;
    SystemState.TextDisplayValues[1] = 30;
    ShowTextPicture(Slot(1), Text(40, 50, 0), "Hi\nyou");
    // The longer line, "you", is three characters of 10 each. The height is one 26-pixel line step
    // plus the 20-pixel font.
    EXPECT_EQ(Slot(1).pieceWidth, 30);
    EXPECT_EQ(Slot(1).pieceHeight, 46);
    std::vector<std::string> strings;
    for (int32_t frame = 0; frame < 4; ++frame) {
        Frame();
        // Cleared on each pass, so after the loop the list holds the draw calls of the fourth
        // frame alone.
        FakeGraphics::Calls().clear();
        DrawPicture(Slot(1), true);
        strings.clear();
        for (const std::string& call : FakeGraphics::Calls())
            if (call.rfind("DrawString", 0) == 0) strings.push_back(call);
    }
    // One unit a frame at the text-picture speed 30; the line feed is one.
    ASSERT_EQ(strings.size(), 3u);
    EXPECT_EQ(strings[0], "DrawString(40,50,H,0,F20,0)");
    EXPECT_EQ(strings[1], "DrawString(50,50,i,0,F20,0)");
    // Only the first 17 characters are compared, which ends right after the position: 50 + 26 =
    // 76.
    EXPECT_EQ(strings[2].substr(0, 17), "DrawString(40,76,");
}

TEST_F(PictureCornerTextTest, QueuedTextAndCornerCommandsReplay) {
    Game_PictureTextArgs text = Text(5, 6, 0);
    text.delay = 1;
    ShowTextPicture(Slot(1), text, "later");
    Game_PictureCornerArgs corners = Corners(1, 2, 3, 4, 0);
    corners.delay = 2;
    ShowPictureFourCorners(Slot(2), corners, "a.png");
    // A delay of n holds a command back for n frames and applies it on frame n + 1: the text
    // appears on the second frame and the corners on the third.
    Frame();
    EXPECT_EQ(Slot(1).isTextPicture, 0);
    Frame();
    EXPECT_EQ(Slot(1).isTextPicture, 1);
    EXPECT_EQ(Slot(1).x, 5);
    EXPECT_EQ(Slot(1).textDrawer.sourceText, "later");
    EXPECT_EQ(Slot(2).hasFourCorners, 0);
    Frame();
    EXPECT_EQ(Slot(2).hasFourCorners, 1);
    EXPECT_EQ(Slot(2).cornerX[3], 3);
    EXPECT_EQ(Slot(2).sourceName, "a.png");
    // The delayed move follows the same count, so it needs two frames before its corners can be
    // read.
    Game_PictureCornerArgs move = Corners(7, 7, 9, 9, 0);
    move.delay = 1;
    MovePictureFourCorners(Slot(2), move);
    Frame();
    Frame();
    EXPECT_EQ(Slot(2).cornerX[0], 7);
    EXPECT_EQ(Slot(2).cornerY[3], 9);
}

}  // namespace
