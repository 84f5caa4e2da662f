/*
 * Runs show, move and erase commands on picture slots against small generated images and a fake
 * graphics layer, then reads the slot's fields back. A command either acts at once, setting
 * targets, start values and a countdown, or waits in the slot's queue until its delay has run out.
 * Frame() is what drives the countdowns and the queue, taking FrameStep off them at each update.
 * Slots, the image cache, the map scroll and the error list are shared state, so where a test uses
 * one slot repeatedly, each command starts from what the previous one left.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/picture/PictureFixture.h"
#include "lang/MessageLookup.h"

namespace {

class PictureShowTest : public PictureFixture {
protected:
    void SetUp() override {
        PictureFixture::SetUp();
        // a.png and b.png share one size, so swapping the file of a picture leaves its dimensions
        // out of the expected numbers.
        WriteImage("a.png", 100, 50);
        WriteImage("b.png", 100, 50);
        // The 64 by 64 sheet divides evenly into the 2 by 2 and 8 by 8 splits used below, and its
        // edge bounds the cut cases.
        WriteImage("sheet.png", 64, 64);
    }
    // Sets only place and length; the other arguments keep their defaults, and a test overrides
    // just those it examines.
    static Game_PictureMoveArgs MoveTo(int32_t x, int32_t y, int32_t frames) {
        Game_PictureMoveArgs args;
        args.x = x;
        args.y = y;
        args.frames = frames;
        return args;
    }
};

// A slot with no earlier picture has nothing to travel from, so place, zoom, angle and colour
// start equal to their targets. Opacity alone runs, from 0 to 200 over the 60 frames.
TEST_F(PictureShowTest, AFreshShowFadesInAtItsFinalPlace) {
    Game_PictureShowArgs args = Show(30, 40, 60);
    args.zoomX = 150;
    args.angle = 900;
    args.opacity = 200;
    // One channel per 8 or more bits: red 150, green 100, blue 0, which decode to shifts of 127, 0
    // and -254.
    args.colorWord = 150 * 65536 + 100 * 256 + 0;
    ShowPictureFromFile(Slot(1), args, "a.png");
    const Game_PictureSlot& s = Slot(1);
    EXPECT_EQ(s.x, 30);
    EXPECT_EQ(s.xFrom, 30);
    EXPECT_EQ(s.yFrom, 40);
    EXPECT_EQ(s.zoomXFrom, 150);
    EXPECT_EQ(s.angleFrom, 900);
    EXPECT_EQ(s.opacity, 200);
    EXPECT_EQ(s.opacityFrom, 0);
    EXPECT_EQ(s.colorR, 127);
    EXPECT_EQ(s.colorG, 0);
    EXPECT_EQ(s.colorB, -254);
    EXPECT_EQ(s.colorRFrom, 127);
    EXPECT_EQ(s.transitionRemaining, 60);
    EXPECT_EQ(s.isHidden, 0);
    EXPECT_EQ(s.sourceName, "a.png");
}

// A channel of 100 means no shift, and each unit is worth 2.54. The case of 1 pins the rounding:
// -99 * 2.54 is -251.46 and must come out as -252, not be truncated to -251.
TEST_F(PictureShowTest, ColourWordsByChannel) {
    struct Case {
        int32_t Channel, Shift;
    };
    for (const Case& c : {Case{0, -254}, Case{100, 0}, Case{150, 127}, Case{200, 254}, Case{1, -252}}) {
        int32_t red = 0, green = 0, blue = 0;
        DecodePictureColor(c.Channel * 65536 + c.Channel * 256 + c.Channel, &red, &green, &blue);
        EXPECT_EQ(red, c.Shift) << c.Channel;
        EXPECT_EQ(green, c.Shift) << c.Channel;
        EXPECT_EQ(blue, c.Shift) << c.Channel;
    }
}

// The start values of a show are the interpolated state of the move it interrupts, computed with
// one step already taken off the countdown: 30 frames remain, so 29 are used. That gives x 51, y
// 103, zoom 151.67, angle 310 and red 132. Position is truncated, while zoom keeps its fraction.
TEST_F(PictureShowTest, AShowOverAHalfDoneMoveStartsHalfWay) {
    ShowPictureFromFile(Slot(1), Show(0, 0, 0), "a.png");
    Frame();
    Game_PictureMoveArgs move = MoveTo(100, 200, 60);
    move.opacity = 0;
    move.zoomX = move.zoomY = 200;
    move.angle = 600;
    move.colorWord = 200 * 65536 + 200 * 256 + 200;
    MovePicture(Slot(1), move);
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(Slot(1).transitionRemaining, 30);
    ShowPictureFromFile(Slot(1), Show(500, 500, 60), "b.png");
    const Game_PictureSlot& s = Slot(1);
    // r = 29 of 60.
    EXPECT_EQ(s.xFrom, std::trunc(100 - 100.0 * 29 / 60));
    EXPECT_EQ(s.yFrom, std::trunc(200 - 200.0 * 29 / 60));
    EXPECT_DOUBLE_EQ(s.zoomXFrom, 200 - 100.0 * 29 / 60);
    EXPECT_EQ(s.angleFrom, 600 - 600 * 29 / 60);
    EXPECT_EQ(s.colorRFrom, 254 - 254 * 29 / 60);
    // The opacity starts from the earlier move's start.
    EXPECT_EQ(s.opacityFrom, 255);
    EXPECT_EQ(s.x, 500);
    EXPECT_EQ(s.transitionRemaining, 60);
}

// When the anchor changes, the old position is converted to the new anchor so the picture does not
// jump. For the 100 by 50 image at (10, 20), anchor 1 adds half of each side, giving (60, 45).
TEST_F(PictureShowTest, AnAnchorChangeStartsWhereThePictureStood) {
    ShowPictureFromFile(Slot(1), Show(10, 20, 0), "a.png");
    Game_PictureShowArgs args = Show(10, 20, 30);
    args.anchor = 1;
    ShowPictureFromFile(Slot(1), args, "a.png");
    EXPECT_EQ(Slot(1).xFrom, 60);
    EXPECT_EQ(Slot(1).yFrom, 45);
    EXPECT_EQ(Slot(1).x, 10);
    EXPECT_EQ(Slot(1).anchorFrom, 1);
    // Relative: the targets add the start position.
    args.anchor = 1;
    args.relative = true;
    args.x = 5;
    args.y = 0;
    ShowPictureFromFile(Slot(2), Show(10, 20, 0), "a.png");
    ShowPictureFromFile(Slot(2), args, "a.png");
    // The offset is added to the stored x, 10 + 5, not to the converted start of 60.
    EXPECT_EQ(Slot(2).x, 15);
    EXPECT_EQ(Slot(2).xFrom, 60);
}

// The cut tag is stripped from the name and turned into a start and a size per axis, then limited
// to the 64 by 64 image. X10-50 gives 40 wide; X40-200 is shortened to 64 - 40 = 24; X90-95 moves
// to the last pixel, 63, with the least width of 1.
TEST_F(PictureShowTest, CutNames) {
    struct Case {
        const char* Name;
        int32_t X, Y, Width, Height;
    };
    const Case cases[] = {
        {"<CUT/X10-50/Y20-60>sheet.png", 10, 20, 40, 40},
        {"<CUT/X40-200/Y0-100>sheet.png", 40, 0, 24, 64},   // past the image: shortened
        {"<CUT/X90-95/Y70-80>sheet.png", 63, 63, 1, 1},     // starts past the image
        {"<CUT/X-5-10/Y0-10>sheet.png", 0, 0, 10, 10},      // x1 -5 (drawn from 0), x2 read after its sign
        {"<CUT/X10/Y20>sheet.png00", 10, 0, 1, 1},         // separators missing: zeros, never past the text
    };
    // A new slot per case keeps the cut fields of one name from reaching the next.
    int32_t id = 1;
    for (const Case& c : cases) {
        ShowPictureFromFile(Slot(id), Show(0, 0, 0), c.Name);
        const Game_PictureSlot& s = Slot(id);
        EXPECT_EQ(s.cutActive, 1) << c.Name;
        EXPECT_EQ(s.cutX, c.X) << c.Name;
        EXPECT_EQ(s.cutY, c.Y) << c.Name;
        EXPECT_EQ(s.cutWidth, c.Width) << c.Name;
        EXPECT_EQ(s.cutHeight, c.Height) << c.Name;
        ++id;
    }
    EXPECT_EQ(Slot(1).sourceName, "sheet.png");
    // The piece is as large as the cut, not as the whole sheet.
    EXPECT_EQ(Slot(1).pieceWidth, 40);
}

// A tag in place of a file name selects a shape. FRAME anywhere after the tag clears the filled
// flag, except for a line. Gradient parameters join two three-digit groups as first * 1000 +
// second, so 911 and 119 give 911119. An unknown triangle direction reports an error but still
// shows, while a malformed gradient or unknown tag erases the slot.
TEST_F(PictureShowTest, Shapes) {
    struct Case {
        const char* Name;
        int32_t Kind, Param, Filled;
        uint8_t Erased;
        size_t Errors;
    };
    const Case cases[] = {
        {"<SQUARE>", SHAPE_SQUARE, -1, 1, 0, 0},
        {"<SQUARE>FRAME", SHAPE_SQUARE, -1, 0, 0, 0},
        {"<LINE>FRAME", SHAPE_LINE, -1, 1, 0, 0},
        {"<CIRCLE>xFRAMEx", SHAPE_CIRCLE, -1, 0, 0, 0},
        {"<TRI-UP>", SHAPE_TRIANGLE, 4, 1, 0, 0},
        {"<TRI-RIGHT>FRAME", SHAPE_TRIANGLE, 3, 0, 0, 0},
        {"<TRI-NORTH>", SHAPE_TRIANGLE, -1, 1, 0, 1},
        {"<GRADX-000-111>", SHAPE_GRADIENT_X, 111, 1, 0, 0},
        {"<GRADY-911-119>", SHAPE_GRADIENT_Y, 911119, 1, 0, 0},
        {"<GRADX-00-111>", SHAPE_NONE, -1, 1, 1, 1},
        {"<STAR>", SHAPE_NONE, -1, 1, 1, 1},
    };
    int32_t id = 1;
    for (const Case& c : cases) {
        // The error list accumulates, so it is emptied to make the count belong to this name
        // alone.
        FakeGraphics::Errors().clear();
        Game_PictureShowArgs args = Show(0, 0, 0);
        args.kind = PICTURE_KIND_WINDOW;
        args.splitX = 120;
        args.splitY = 80;
        ShowPictureFromFile(Slot(id), args, c.Name);
        const Game_PictureSlot& s = Slot(id);
        EXPECT_EQ(s.shapeKind, c.Kind) << c.Name;
        EXPECT_EQ(s.shapeParam, c.Param) << c.Name;
        EXPECT_EQ(s.shapeFilled, c.Filled) << c.Name;
        EXPECT_EQ(s.isErased, c.Erased) << c.Name;
        EXPECT_EQ(FakeGraphics::Errors().size(), c.Errors) << c.Name;
        // An erased slot makes no promise about its size fields, so they are compared only for
        // shapes that were accepted.
        if (!c.Erased) {
            EXPECT_EQ(s.splitCountX, 120) << c.Name;
        }
        ++id;
    }
}

// The limit is on the product, not on either side: 100 * 100 and 1 * 10000 are refused, 99 * 101 =
// 9999 passes. Counts below 1 are raised to 1 and do not erase the picture.
TEST_F(PictureShowTest, SplitLimits) {
    struct Case {
        int32_t Across, Down;
        uint8_t Erased;
    };
    Game_PictureShowArgs args;
    for (const Case& c : {Case{100, 100, 1}, Case{1, 10000, 1}, Case{99, 101, 0}, Case{0, -3, 0}, Case{8, 8, 0}}) {
        FakeGraphics::Errors().clear();
        args = Show(0, 0, 0);
        args.splitX = c.Across;
        args.splitY = c.Down;
        ShowPictureFromFile(Slot(1), args, "sheet.png");
        EXPECT_EQ(Slot(1).isErased, c.Erased) << c.Across << "x" << c.Down;
    }
    // The pieces may not take the live graphs to 32000.
    FakeGraphics::ExtraGraphCount() = 32000 - 64 - FakeGraphics::LiveGraphs();
    args = Show(0, 0, 0);
    args.splitX = args.splitY = 8;
    ShowPictureFromFile(Slot(3), args, "sheet.png");
    EXPECT_EQ(Slot(3).isErased, 1);
    // 56 pieces instead of 64 leave the total 8 below the limit, so the same slot shows again
    // after its refusal.
    args.splitY = 7;
    ShowPictureFromFile(Slot(3), args, "sheet.png");
    EXPECT_EQ(Slot(3).isErased, 0);
    // The extra count is shared by later shows, so it goes back to 0 before the next check.
    FakeGraphics::ExtraGraphCount() = 0;
    // Below 1 reports only in test play.
    TestPlayFlag = 1;
    FakeGraphics::Errors().clear();
    args = Show(0, 0, 0);
    args.splitX = 0;
    ShowPictureFromFile(Slot(2), args, "sheet.png");
    EXPECT_EQ(FakeGraphics::Errors().size(), 1u);
    EXPECT_EQ(Slot(2).splitCountX, 1);
}

// Scroll is held in quarter pixels and truncated toward zero on both sides: 403 gives 100 and -403
// gives -100, so y is 10 - 100 = -90. Rounding down would give -91.
TEST_F(PictureShowTest, PositionsFollowTheMapScroll) {
    ActiveMap.ScrollX = 403;  // 100 pixels, truncated
    ActiveMap.ScrollY = -403;
    Game_PictureShowArgs args = Show(10, 10, 0);
    args.blendFlags = PICTURE_FLAG_FOLLOW_SCROLL;
    ShowPictureFromFile(Slot(1), args, "a.png");
    EXPECT_EQ(Slot(1).x, 110);
    EXPECT_EQ(Slot(1).y, -90);
    EXPECT_EQ(Slot(1).followsMapScroll, 1);
    // Relative on a picture that already follows: no second scroll shift.
    args.relative = true;
    ShowPictureFromFile(Slot(1), args, "a.png");
    EXPECT_EQ(Slot(1).x, 120);
    // Leaving the map relative takes the scroll off.
    args.blendFlags = 0;
    // Still relative: 120 + 10, less the 100 pixels of scroll, is 30.
    ShowPictureFromFile(Slot(1), args, "a.png");
    EXPECT_EQ(Slot(1).x, 30);
    EXPECT_EQ(Slot(1).followsMapScroll, 0);
}

// A 2 by 2 split has four pieces, so 5 and 6 are out of range. The pattern number is stored all
// the same and an error reported, but the command stops before the new length is set, for shows
// and moves alike.
TEST_F(PictureShowTest, APatternBeyondThePiecesKeepsTheOldLength) {
    Game_PictureShowArgs args = Show(0, 0, 20);
    args.splitX = args.splitY = 2;
    ShowPictureFromFile(Slot(1), args, "sheet.png");
    args.pattern = 5;
    args.frames = 99;
    ShowPictureFromFile(Slot(1), args, "sheet.png");
    ASSERT_EQ(FakeGraphics::Errors().size(), 1u);
    EXPECT_EQ(Slot(1).pattern, 5);
    EXPECT_EQ(Slot(1).transitionDuration, 20);
    Game_PictureMoveArgs move = MoveTo(0, 0, 7);
    move.pattern = 6;
    MovePicture(Slot(1), move);
    EXPECT_EQ(FakeGraphics::Errors().size(), 2u);
    EXPECT_EQ(Slot(1).transitionDuration, 20);
}

// The interrupted position uses the countdown less one more step. At step 1, five updates leave 5,
// so 4 counts and 100 - 40 = 60. At step 2, one update leaves 8, so 6 counts and 100 - 60 = 40.
TEST_F(PictureShowTest, AMoveStartsFromWhereTheLastOneGot) {
    struct Case {
        int32_t Step, Updates;
        double From;
    };
    // 0 -> 100 over 10, moved back after five updates: r = 5 - step.
    for (const Case& c : {Case{1, 5, 60}, Case{2, 1, 40}}) {
        FrameStep = c.Step;
        ShowPictureFromFile(Slot(1), Show(0, 0, 0), "a.png");
        Frame();
        MovePicture(Slot(1), MoveTo(100, 0, 10));
        for (int i = 0; i < c.Updates; ++i) Frame();
        MovePicture(Slot(1), MoveTo(0, 0, 10));
        EXPECT_EQ(Slot(1).xFrom, c.From) << c.Step;
        EXPECT_EQ(Slot(1).x, 0);
        EXPECT_EQ(Slot(1).transitionRemaining, 10);
    }
    // Zoom only when both are given.
    Game_PictureMoveArgs move = MoveTo(0, 0, 0);
    move.zoomX = 200;
    MovePicture(Slot(1), move);
    EXPECT_EQ(Slot(1).zoomX, 100);
    move.zoomY = 50;
    MovePicture(Slot(1), move);
    EXPECT_EQ(Slot(1).zoomX, 200);
    EXPECT_EQ(Slot(1).zoomY, 50);
}

TEST_F(PictureShowTest, FourCornerPicturesMoveTheirCorners) {
    ShowPictureFromFile(Slot(1), Show(0, 0, 0), "a.png");
    Game_PictureSlot& s = Slot(1);
    s.hasFourCorners = 1;
    // Spans of 101 and 51 put the means on a half, so the corner checks below can tell truncation
    // from rounding.
    const double xs[4] = {0, 101, 0, 101}, ys[4] = {0, 0, 51, 51};
    for (int32_t corner = 0; corner < 4; ++corner) {
        s.cornerX[corner] = xs[corner];
        s.cornerY[corner] = ys[corner];
    }
    Game_PictureMoveArgs move = MoveTo(10, 10, 0);
    // A relative move adds the offset to each corner and needs no centre.
    move.relative = true;
    MovePicture(s, move);
    EXPECT_EQ(s.cornerX[1], 111);
    EXPECT_EQ(s.cornerY[3], 61);
    // Absolute: the truncated mean goes to the point.
    MovePicture(s, MoveTo(160, 120, 0));
    // The corners now average 60.5 and 35.5, taken as 60 and 35. The shift is therefore 100 and
    // 85, and all corners move by it, which keeps the shape.
    EXPECT_EQ(s.cornerX[0], 160 - 50);
    EXPECT_EQ(s.cornerY[0], 120 - 25);
    EXPECT_EQ(s.cornerX[3], 160 - 50 + 101);
    // A show of another file turns it back into a positioned picture at the
    // corners' centre.
    ShowPictureFromFile(s, Show(0, 0, 0), "b.png");
    EXPECT_EQ(s.hasFourCorners, 0);
    // Here the centre keeps its fraction: 642 / 4 = 160.5.
    EXPECT_EQ(s.xFrom, (110 + 211 + 110 + 211) / 4.0);
}

// Once a fade to erasure is under way, a second erase is ignored, even one of 0 frames, so 20 of
// the 30 frames remain. A move replaces the countdown but leaves the pending erase set, and the
// picture goes at the 25th update after it.
TEST_F(PictureShowTest, EraseFadesAndIsNotRestarted) {
    ShowPictureFromFile(Slot(1), Show(0, 0, 0), "a.png");
    Frame();
    ErasePicture(Slot(1), 30, 0, PICTURE_KEEP_COLOR);
    for (int i = 0; i < 10; ++i) Frame();
    ErasePicture(Slot(1), 0, 0, PICTURE_KEEP_COLOR);
    EXPECT_EQ(Slot(1).isErased, 0);
    EXPECT_EQ(Slot(1).transitionRemaining, 20);
    // A move does not cancel it: the fade takes the move's length.
    MovePicture(Slot(1), MoveTo(5, 5, 25));
    EXPECT_EQ(Slot(1).eraseWhenDone, 1);
    for (int i = 0; i < 24; ++i) Frame();
    EXPECT_EQ(Slot(1).isErased, 0);
    Frame();
    EXPECT_EQ(Slot(1).isErased, 1);
    EXPECT_EQ(Slot(1).isHidden, 1);
    EXPECT_EQ(Slot(1).imageHandle, 0);
    // No other picture shows the file: it went at this frame's pass.
    EXPECT_TRUE(PictureImageCache.names.empty());
}

// Without a fade the slot is marked erased and gives up its handle at once. No update runs here,
// so the hidden flag is still clear and the file is neither released nor listed for release.
TEST_F(PictureShowTest, AnImmediateEraseKeepsTheImageCached) {
    ShowPictureFromFile(Slot(1), Show(0, 0, 0), "a.png");
    ErasePicture(Slot(1), 0, 0, PICTURE_KEEP_COLOR);
    EXPECT_EQ(Slot(1).isErased, 1);
    EXPECT_EQ(Slot(1).isHidden, 0);
    EXPECT_EQ(Slot(1).imageHandle, 0);
    EXPECT_EQ(PictureImageCache.releaseCandidates.size(), 0u);
    EXPECT_EQ(PictureImageCache.names.size(), 1u);
}

// A delay is tested before the step is subtracted, and the command runs once it reads 0 or less.
// That is why a delay of 3 takes four updates at step 1.
TEST_F(PictureShowTest, DelayedCommandsComeDueByFrameStep) {
    struct Case {
        int32_t Step, Update;
    };
    // Delay 3 reads 3, 2, 1, 0 at step 1 and 3, 1, -1 at step 2.
    for (const Case& c : {Case{1, 4}, Case{2, 3}}) {
        FrameStep = c.Step;
        ShowPictureFromFile(Slot(1), Show(0, 0, 0), "a.png");
        Game_PictureMoveArgs move = MoveTo(70, 0, 0);
        move.delay = 3;
        MovePicture(Slot(1), move);
        ShowPictureFromFile(Slot(1), [] {
            Game_PictureShowArgs args = Show(0, 0, 0);
            args.delay = 3;
            return args;
        }(), "b.png");
        // Neither command may touch the slot while it waits, so x is still 0 rather than 70.
        EXPECT_EQ(Slot(1).x, 0);
        for (int update = 1; update <= c.Update; ++update) {
            Frame();
            // Queued in order and run in order: the move, then the show.
            EXPECT_EQ(Slot(1).sourceName, update < c.Update ? "a.png" : "b.png") << c.Step << " " << update;
        }
        // The show has the last word on x; run the other way round, the move would leave 70.
        EXPECT_EQ(Slot(1).x, 0);
        EXPECT_TRUE(Slot(1).delayedCommandArgs.empty());
        // Arguments and texts are two lists side by side and must be emptied together, or later
        // commands would pair with the wrong text.
        EXPECT_TRUE(Slot(1).delayedCommandTexts.empty());
    }
    // A delayed erase leaves the picture as it is until it runs; a show
    // does not cancel it.
    FrameStep = 1;
    // A delay of 60 reads 1 at the 60th update and 0 at the 61st, hence the single extra Frame()
    // before the slot is erased.
    ErasePicture(Slot(1), 0, 60, PICTURE_KEEP_COLOR);
    for (int i = 0; i < 30; ++i) Frame();
    ShowPictureFromFile(Slot(1), Show(0, 0, 0), "a.png");
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(Slot(1).isErased, 0);
    Frame();
    EXPECT_EQ(Slot(1).isErased, 1);
    // Short records and unknown types are dropped.
    Slot(2).delayedCommandArgs = {{0, DELAYED_MOVE, 1}, {0, 99}, {0}, {}};
    // One text for four records: the queue must also cope with a text list shorter than the
    // argument list.
    Slot(2).delayedCommandTexts = {{""}};
    Frame();
    EXPECT_TRUE(Slot(2).delayedCommandArgs.empty());
}

// Mode 1 wraps from the last pattern to the first, mode 2 turns back at both ends without
// repeating them, and mode 0 stops at the last.
TEST_F(PictureShowTest, PatternAnimationsAndShakes) {
    struct Case {
        int32_t Mode;
        std::vector<int32_t> Patterns;
    };
    const Case cases[] = {{1, {1, 2, 3, 1, 2, 3, 1}}, {2, {1, 2, 3, 2, 1, 2, 3}}, {0, {1, 2, 3, 3, 3}}};
    for (const Case& c : cases) {
        Game_PictureEffects& e = Slot(1).effects;
        // Fresh effects drop whatever the previous mode left behind, such as its countdown and
        // current pattern.
        e = Game_PictureEffects();
        e.animationFrom = 1;
        e.animationTo = 3;
        e.animationPattern = 1;
        e.animationInterval = e.animationCountdown = 5;
        e.animationMode = c.Mode;
        std::vector<int32_t> seen = {e.animationPattern};
        for (int update = 1; seen.size() < c.Patterns.size(); ++update) {
            Frame();
            // With an interval of 5 the pattern advances at every fifth update, so one sample per
            // interval records the sequence.
            if (update % 5 == 0) seen.push_back(Slot(1).effects.animationPattern);
        }
        EXPECT_EQ(seen, c.Patterns) << c.Mode;
    }
    EXPECT_EQ(Slot(1).pattern, 3);  // only the one-shot mode writes it

    Game_PictureEffects& e = Slot(1).effects;
    e.shakeCount = 3;
    e.shakeHalfPeriod = 2;
    e.shakeCountdown = 4;
    // Each shake takes two half periods, 2 * 2 updates, so three of them are used up in 12.
    for (int i = 0; i < 12; ++i) Frame();
    EXPECT_EQ(Slot(1).effects.shakeCount, 0);
    // A count of 100000 or more is endless: 1000 updates must not bring it below that mark.
    Slot(1).effects.shakeCount = 100000;
    Slot(1).effects.shakeCountdown = 1;
    for (int i = 0; i < 1000; ++i) Frame();
    EXPECT_GE(Slot(1).effects.shakeCount, 100000);
}

}  // namespace
