/*
 * Checks the numbers GetPictureProperty returns for place, size, zoom, mouse contact, visibility,
 * text progress and movie times. A test shows a picture, changes it by a move or by setting
 * fields, steps it with Frame where time matters, and asks for properties by number. The mouse
 * position comes from a hook that reads two static integers, so MouseAt has to run before property
 * 8 is asked for. The hook and BasicInfo are global and are put back in TearDown.
 */
#include <gtest/gtest.h>

#include "data/BasicInfo.h"
#include "game/picture/PictureFixture.h"
#include "picture/PictureHooks.h"

namespace {

class PicturePropertyTest : public PictureFixture {
protected:
    void SetUp() override {
        PictureFixture::SetUp();
        WriteImage("a.png", 40, 20);
        // The hook is a plain function pointer, so the lambda cannot capture the fixture and
        // reaches the position through a static function.
        PictureHooks.MousePosition = [](int32_t* x, int32_t* y) {
            *x = PicturePropertyMouse()[0];
            *y = PicturePropertyMouse()[1];
            return true;
        };
    }
    void TearDown() override {
        PictureHooks.MousePosition = savedMouse_;
        BasicInfo = Game_BasicInfo();
        PictureFixture::TearDown();
    }
    static int32_t* PicturePropertyMouse() {
        static int32_t mouse[2];
        return mouse;
    }
    static void MouseAt(int32_t x, int32_t y) {
        PicturePropertyMouse()[0] = x;
        PicturePropertyMouse()[1] = y;
    }
    // Initialised when the fixture is constructed, before SetUp replaces the hook. Read any later,
    // it would hold the replacement and TearDown would restore nothing.
    bool (*savedMouse_)(int32_t*, int32_t*) = PictureHooks.MousePosition;
};

TEST_F(PicturePropertyTest, ValuesAsTheyStandMidTransition) {
    ShowPictureFromFile(Slot(1), Show(0, 0, 0), "a.png");
    Frame();
    Game_PictureMoveArgs move;
    move.x = 100;
    move.frames = 10;
    move.opacity = 55;
    move.angle = 100;
    move.zoomX = 100;
    move.zoomY = 50;
    MovePicture(Slot(1), move);
    for (int i = 0; i < 6; ++i) Frame();
    EXPECT_EQ(Slot(1).transitionRemaining, 4);
    struct Case {
        int32_t Property, Value;
    };
    // 4 of 10 frames left: 100 + (0 - 100) x 4 / 10.
    const Case cases[] = {{0, 60}, {1, 0}, {2, 40}, {3, 20}, {4, 1}, {5, 255 + (55 - 255) * 6 / 10},
                          {6, 60},  {7, 70}, {9, 1}, {10, -1}, {11, 100}, {12, 70}, {13, -1}, {20, -1},
                          {23, -1}, {-1, -1}};
    for (const Case& c : cases) EXPECT_EQ(GetPictureProperty(Slot(1), c.Property), c.Value) << c.Property;
    for (int i = 0; i < 4; ++i) Frame();
    // Zoom x at 100 gives zoom y; otherwise zoom x.
    EXPECT_EQ(GetPictureProperty(Slot(1), 7), 50);
    move.zoomX = 80;
    move.frames = 0;
    MovePicture(Slot(1), move);
    // Zoom x has left 100, so it is reported although zoom y is still 50. A move of 0 frames takes
    // effect within the call, with no Frame needed.
    EXPECT_EQ(GetPictureProperty(Slot(1), 7), 80);
}

TEST_F(PicturePropertyTest, WindowSizesAreZoomedAndErasesAreNotShown) {
    Game_PictureShowArgs args = Show(0, 0, 0);
    args.kind = PICTURE_KIND_WINDOW;
    args.splitX = 200;
    args.splitY = 100;
    args.zoomX = args.zoomY = 150;
    ShowPictureFromFile(Slot(1), args, "<SQUARE>");
    // For a window picture the split fields carry its size, and here zoom counts: 200 x 150 / 100
    // = 300.
    EXPECT_EQ(GetPictureProperty(Slot(1), 2), 300);
    EXPECT_EQ(GetPictureProperty(Slot(1), 3), 150);
    ErasePicture(Slot(1), 10, 0, PICTURE_KEEP_COLOR);
    // During the 10-frame fade the picture still counts as shown. The 0-frame move cuts the fade
    // short, and the next Frame marks it erased.
    EXPECT_EQ(GetPictureProperty(Slot(1), 9), 1);
    Game_PictureMoveArgs move;
    MovePicture(Slot(1), move);  // 0 frames during the fade
    EXPECT_EQ(GetPictureProperty(Slot(1), 9), 0);
    Frame();
    EXPECT_EQ(Slot(1).isErased, 1);
}

TEST_F(PicturePropertyTest, MouseOverBoxesTurnedPicturesAndCorners) {
    BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = 230;
    Game_PictureShowArgs args = Show(100, 100, 0);
    args.anchor = 1;  // drawn from (80, 90) to (120, 110)
    ShowPictureFromFile(Slot(1), args, "a.png");
    struct Case {
        int32_t X, Y, Over;
    };
    // The edges belong to the box: x 120 is over and 121 is not.
    for (const Case& c : {Case{80, 90, 1}, Case{120, 110, 1}, Case{121, 100, 0}, Case{100, 89, 0}}) {
        MouseAt(c.X, c.Y);
        EXPECT_EQ(GetPictureProperty(Slot(1), 8), c.Over) << c.X << "," << c.Y;
    }
    // Turned by 90 degrees about its centre: 20 wide and 40 high.
    args.angle = 900;
    ShowPictureFromFile(Slot(1), args, "a.png");
    // Angles are in tenths of a degree. The turned box runs from (90, 80) to (110, 120), so (100,
    // 118) is now over and (115, 100) is not.
    for (const Case& c : {Case{100, 118, 1}, Case{115, 100, 0}, Case{100, 100, 1}}) {
        MouseAt(c.X, c.Y);
        EXPECT_EQ(GetPictureProperty(Slot(1), 8), c.Over) << c.X << "," << c.Y;
    }
    // Older data: the unturned rectangle.
    BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = 229;
    MouseAt(115, 100);
    EXPECT_EQ(GetPictureProperty(Slot(1), 8), 1);
    BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = 230;

    // A four-corner picture: a kite, tested by its triangles; a point on a
    // corner counts as over.
    Game_PictureCornerArgs corners;
    const int32_t xs[4] = {0, 100, 0, 60}, ys[4] = {0, 0, 100, 60};
    for (int32_t corner = 0; corner < 4; ++corner) {
        corners.cornerX[corner] = xs[corner];
        corners.cornerY[corner] = ys[corner];
    }
    ShowPictureFourCorners(Slot(2), corners, "a.png");
    // The bounding box of the corners is 100 x 100 and would take in (90, 90), which lies beyond
    // the corner at (60, 60).
    for (const Case& c : {Case{20, 20, 1}, Case{55, 30, 1}, Case{90, 90, 0}, Case{100, 0, 1}}) {
        MouseAt(c.X, c.Y);
        EXPECT_EQ(GetPictureProperty(Slot(2), 8), c.Over) << c.X << "," << c.Y;
    }
    // 40 is the mean of the corner xs, (0 + 100 + 0 + 60) / 4. Property 20 holds a corner value
    // here, where a picture without corners gave -1.
    EXPECT_EQ(GetPictureProperty(Slot(2), 0), 40);
    EXPECT_EQ(GetPictureProperty(Slot(2), 15), 100);
    EXPECT_EQ(GetPictureProperty(Slot(2), 20), 60);
    ErasePicture(Slot(2), 0, 0, PICTURE_KEEP_COLOR);
    MouseAt(20, 20);
    EXPECT_EQ(GetPictureProperty(Slot(2), 8), 0);
}

TEST_F(PicturePropertyTest, TextFinishedAndMovieTimes) {
    Game_PictureTextArgs text;
    ShowTextPicture(Slot(1), text, "abcdef");
    Slot(1).textDrawer.text = "abcdef";
    Slot(1).textDrawer.speed = 30;
    Slot(1).textDrawer.progress = 5;
    // 5 + 0 - 1 x 30 / 30 + 1 = 5 < 6.
    EXPECT_EQ(GetPictureProperty(Slot(1), 10), 0);
    // 6 + 0 - 1 + 1 = 6 is no longer below the text length, so the text is finished.
    Slot(1).textDrawer.progress = 6;
    EXPECT_EQ(GetPictureProperty(Slot(1), 10), 1);

    WriteImage("clip.ogv", 32, 32, true);
    ShowPictureFromFile(Slot(2), Show(0, 0, 0), "clip.ogv");
    FakeGraphics::Movie& movie = FakeGraphics::Movies()[Slot(2).imageHandle];
    movie.Frames = 300;
    movie.FrameTime = 33333;  // 1/1000 ms
    movie.Position = 9989;
    // The length is 300 x 33333 / 1000 = 9999.9 ms, cut to 9999.
    EXPECT_EQ(GetPictureProperty(Slot(2), 22), 9999);
    EXPECT_EQ(GetPictureProperty(Slot(2), 21), 9989);
    // Stopped within 24 ms of the end: at the end.
    Slot(2).moviePlaying = 0;
    EXPECT_EQ(GetPictureProperty(Slot(2), 21), 9999);
    movie.Position = 9900;
    // 9900 is 99 ms before the end, too far to be taken as finished, so the real position is
    // returned.
    EXPECT_EQ(GetPictureProperty(Slot(2), 21), 9900);
}

}  // namespace
