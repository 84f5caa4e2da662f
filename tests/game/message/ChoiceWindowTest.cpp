// The choice window: its geometry (the worked example, the margins, the
// table before the margin settings), the open delay and fade, the cursor
// keys over empty options, the start item, cancel, the left and right keys,
// the forced close, the mouse, a choice shown with a message, the cursor
// image warning, and options the layout does not match.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message/MessageInbox.h"
#include "game/message/WindowFixture.h"
#include "lang/MessageLookup.h"

namespace {

class ChoiceWindowTest : public WindowFixture {
protected:
    static std::string Box(const Game_WindowBox& box) {
        return std::to_string(box.X1) + "," + std::to_string(box.Y1) + "," + std::to_string(box.X2) + "," +
               std::to_string(box.Y2);
    }
    std::string OptionBox(int32_t option) const {
        Game_WindowBox box;
        return ChoiceOptionBox(choice_, option, &box) ? Box(box) : std::string("none");
    }
    // The first four numbers of each stretched draw.
    static std::vector<std::string> Stretches() {
        std::vector<std::string> boxes;
        for (const std::string& call : CallsNamed("DrawImageStretch")) {
            size_t end = 0;
            for (int comma = 0; comma < 4; ++comma) end = call.find(',', end + 1);
            boxes.push_back(call.substr(17, end - 17));
        }
        return boxes;
    }
    // Opens a choice alone and runs it through its open delay and fade.
    void OpenAndFadeIn(const std::vector<std::string>& options, int32_t cancel = -1, int32_t flags = 0) {
        LeaveChoices(options, cancel, flags);
        Frames(9);
        ASSERT_TRUE(choice_.active);
        ASSERT_EQ(choice_.frameAlpha, 255);
    }
    static Game_WindowInput Mouse(int32_t x, int32_t y, bool left = false, bool right = false) {
        Game_WindowInput input;
        input.MouseX = x, input.MouseY = y, input.MouseLeftClicked = left, input.MouseRightClicked = right;
        return input;
    }
};

TEST_F(ChoiceWindowTest, TheWorkedExampleOfTheMarginGeometry) {
    // Font size 28 (28-pixel characters, half for one byte) and line
    // spacing 6: three lines make a block 96 high; the first, 14 characters
    // and 4 pixels more, is 200 wide.
    SystemState.FontSize = 28;
    OpenAndFadeIn({std::string(14, 'a') + MakeTextCode(TEXTCODE_MX, 5004), "b", "c"});
    EXPECT_EQ(choice_.contentWidth, 200);
    EXPECT_EQ(choice_.contentHeight, 96);
    EXPECT_EQ(choice_.boxLeft, 220);
    EXPECT_EQ(choice_.boxTop, 122);
    EXPECT_EQ(choice_.textDrawer.originX, 220.0f);
    EXPECT_EQ(choice_.textDrawer.originY, 136.0f);
    EXPECT_EQ(Box(ChoiceFrameBox(choice_)), "206,122,434,246");
    EXPECT_EQ(OptionBox(0), "216,133,424,167");
    EXPECT_EQ(OptionBox(2), "216,201,424,235");
    EXPECT_EQ(OptionBox(3), "none");
    // The frame's nine pieces (16 x 16) around the box, then the cursor's
    // around option 0, then the options.
    const std::vector<std::string> drawn = Stretches();
    ASSERT_EQ(drawn.size(), 18u);
    EXPECT_EQ(drawn[0], "206,122,222,138");
    EXPECT_EQ(drawn[1], "418,122,434,138");
    EXPECT_EQ(drawn[5], "222,138,418,230");
    EXPECT_EQ(drawn[7], "418,230,434,246");
    EXPECT_EQ(drawn[9], "216,133,232,149");
    EXPECT_EQ(DrawnText(), std::string(14, 'a') + "bc");
}

TEST_F(ChoiceWindowTest, TheTableBeforeTheMarginSettings) {
    struct Row {
        int32_t Tile;
        int16_t Version;
        const char* Frame;
        const char* Option;
    };
    const Row rows[] = {
        {16, 200, "99,50,212,120", "106,87,205,109"},  {32, 200, "100,50,223,132", "110,92,211,115"},
        {40, 200, "100,50,233,132", "116,96,217,119"}, {40, 228, "100,50,233,140", "116,96,217,119"},
        {48, 229, "100,50,236,142", "115,99,222,122"},
    };
    for (const Row& row : rows) {
        TileSize = row.Tile;
        Version(row.Version);
        choice_.boxLeft = 100, choice_.boxTop = 50, choice_.contentWidth = 120, choice_.contentHeight = 80;
        choice_.textDrawer.lineTops = {0, 30};
        choice_.textDrawer.lineHeights = {20, 20};
        EXPECT_EQ(Box(ChoiceFrameBox(choice_)), row.Frame) << row.Tile << " " << row.Version;
        EXPECT_EQ(OptionBox(1), row.Option) << row.Tile << " " << row.Version;
    }
    // The block measures 26 more each way and the text sits 14 pixels in
    // (32-pixel tiles).
    TileSize = 32;
    Version(200);
    LeaveChoices({"ab"});
    Frame();
    EXPECT_EQ(choice_.contentWidth, 46);
    EXPECT_EQ(choice_.contentHeight, 47);
    EXPECT_EQ(choice_.textDrawer.originX, float(320 - 23 + 14));
    EXPECT_EQ(choice_.textDrawer.originY, float(170 - 23 + 14));
}

TEST_F(ChoiceWindowTest, TheOpenDelayAndTheFade) {
    LeaveChoices({"a", "b"});
    std::vector<int32_t> alphas, cursor;
    std::vector<size_t> stretches;
    for (int32_t frame = 0; frame < 10; ++frame) {
        Frame();
        alphas.push_back(choice_.frameAlpha);
        cursor.push_back(RuntimeState.ChoiceCursorValue);
        stretches.push_back(Stretches().size());
    }
    EXPECT_EQ(alphas, (std::vector<int32_t>{0, 0, 0, 0, 0, 64, 128, 192, 255, 255}));
    EXPECT_EQ(cursor, (std::vector<int32_t>{-1, -1, -1, -1, -1, 0, 0, 0, 0, 0}));
    // The cursor shows once the frame is opaque.
    EXPECT_EQ(stretches, (std::vector<size_t>{0, 0, 0, 0, 0, 9, 9, 9, 18, 18}));

    // Without the frame (system variable 14 at 0) the cursor shows at once,
    // through the open delay, and the frame never.
    CloseChoiceWindow(choice_);
    Frame();
    SystemState.ChoiceFlag = 0;
    LeaveChoices({"a", "b"});
    Frames(2);
    EXPECT_EQ(Stretches().size(), 9u);
    EXPECT_EQ(DrawnText(), "");
    Frames(5);
    EXPECT_EQ(Stretches().size(), 9u);
    EXPECT_EQ(DrawnText(), "ab");
}

TEST_F(ChoiceWindowTest, TheCursorKeysSkipEmptyOptions) {
    OpenAndFadeIn({"A", "", "C"});
    std::vector<int32_t> items;
    for (int32_t direction : {2, 2, 8, 8}) {
        Frame(Direction(direction));
        items.push_back(choice_.cursorItem);
    }
    EXPECT_EQ(items, (std::vector<int32_t>{2, 0, 2, 0}));
    // One option: the keys leave the cursor where it is.
    CloseChoiceWindow(choice_);
    Frame();
    OpenAndFadeIn({"only"});
    Frame(Direction(8));
    Frame(Direction(2));
    EXPECT_EQ(choice_.cursorItem, 0);
    Frame(Decide());
    EXPECT_EQ(Releases().back(), (WindowRelease{CHOICE_RUNNER, 3, 2}));
}

TEST_F(ChoiceWindowTest, TheStartItemIsUsedOnce) {
    for (const auto& [start, item] : std::vector<std::pair<int32_t, int32_t>>{{2, 2}, {0, 0}, {5, 2}}) {
        if (start != 0) SystemState.MessageValues[MESSAGE_VALUE_CHOICE_CURSOR] = start;
        OpenAndFadeIn({"a", "b", "c"});
        EXPECT_EQ(choice_.cursorItem, item) << start;
        EXPECT_EQ(SystemState.MessageValues[MESSAGE_VALUE_CHOICE_CURSOR], 0);
        CloseChoiceWindow(choice_);
        Frame();
    }
}

TEST_F(ChoiceWindowTest, CancelTheExtraKeysAndTheForcedClose) {
    SystemState.WindowModeValue = 1;
    Game_WindowInput left, right;
    left.LeftPressed = true;
    right.RightPressed = true;
    struct Row {
        int32_t Cancel, Flags;
        Game_WindowInput Input;
        bool Forced;
        int32_t Value;  // -1: the choice stays open
    };
    const Row rows[] = {
        {-1, 0, Cancel(), false, -1},   {-1, 0, Mouse(0, 0, false, true), false, -1},
        {1, 0, Cancel(), false, 3},     {4, 0, Mouse(0, 0, false, true), false, 6},
        {-1, 1, left, false, 100},      {-1, 0, left, false, -1},
        {-1, 2, right, false, 101},     {-1, 4, Game_WindowInput(), true, 102},
        {-1, 0, Game_WindowInput(), true, 2},
    };
    for (const Row& row : rows) {
        Releases().clear();
        OpenAndFadeIn({"a", "b"}, row.Cancel, row.Flags);
        MessageInbox.CloseChoiceRequest = row.Forced;
        Frame(row.Input);
        if (row.Value == -1) {
            EXPECT_TRUE(choice_.active) << row.Cancel << " " << row.Flags;
            CloseChoiceWindow(choice_);
        } else {
            EXPECT_FALSE(choice_.active);
            EXPECT_EQ(Releases(), (std::vector<WindowRelease>{{CHOICE_RUNNER, 3, row.Value}})) << row.Value;
            EXPECT_EQ(MessageInbox.ChoiceIndent, -1);
        }
        Frame();
        EXPECT_EQ(RuntimeState.ChoiceCursorValue, -1);
    }
}

TEST_F(ChoiceWindowTest, DecideAndCancelInOneUpdate) {
    OpenAndFadeIn({"a", "b"}, 4);
    Frame(Direction(2));
    Game_WindowInput both = Decide();
    both.CancelPressed = true;
    Frame(both);
    // The first close answers; the value the script reads is the last item.
    EXPECT_EQ(Releases(), (std::vector<WindowRelease>{{CHOICE_RUNNER, 3, 3}}));
    EXPECT_EQ(RuntimeState.ChoiceCursorValue, 4);
    Frame();
    EXPECT_EQ(RuntimeState.ChoiceCursorValue, -1);
}

TEST_F(ChoiceWindowTest, TheMouseHoversAndDecides) {
    SystemState.WindowModeValue = 1;
    OpenAndFadeIn({"abc", "def", "ghi"});
    Game_WindowBox box;
    ASSERT_TRUE(ChoiceOptionBox(choice_, 2, &box));
    Frame(Mouse(box.X1 + 1, box.Y1 + 4));
    EXPECT_EQ(choice_.cursorItem, 2);
    EXPECT_TRUE(choice_.active);
    // Its box's edges are outside it.
    Frame(Mouse(box.X1, box.Y1 + 4));
    EXPECT_EQ(choice_.cursorItem, 2);
    Frame(Mouse(0, 0, true));
    EXPECT_EQ(Releases(), (std::vector<WindowRelease>{{CHOICE_RUNNER, 3, 4}}));
    // Without system variable 73 the mouse is ignored.
    SystemState.WindowModeValue = 0;
    Frame();
    OpenAndFadeIn({"abc", "def"});
    Frame(Mouse(box.X1 + 1, box.Y1 + 4, true));
    EXPECT_TRUE(choice_.active);
}

TEST_F(ChoiceWindowTest, AChoiceWithAMessageOpensOnceTheMessageIsShown) {
    LeaveMessage("hi");
    LeaveChoices({"a", "b"});
    MessageInbox.MessageWithChoice = true;
    std::vector<bool> open;
    for (int32_t frame = 0; frame < 5; ++frame) {
        Frame();
        open.push_back(choice_.active);
    }
    // The message is all shown in the third update; the choice opens in the
    // next, and waits the display wait (1).
    EXPECT_EQ(open, (std::vector<bool>{false, false, false, true, true}));
    EXPECT_FALSE(message_.cursorVisible);
    Frame(Decide());
    EXPECT_FALSE(choice_.active);
    EXPECT_FALSE(message_.active);
    EXPECT_EQ(Releases(), (std::vector<WindowRelease>{{CHOICE_RUNNER, 3, 2}, {MESSAGE_RUNNER, -1, 0}}));
    EXPECT_FALSE(MessageInbox.MessageWithChoice);
}

TEST_F(ChoiceWindowTest, ACursorImageTooShortForItsFramesIsWarnedOf) {
    Database({{"", 0}, {"SystemFile/frame.png", 0}, {"SystemFile/cursor.png", 40}});
    SetUpChoiceWindow(choice_);
    const std::string warning = std::string(LookupMessageText(u"システムデータベース タイプ10「ウィンドウ画像」、データ2の")) +
                                "|" + LookupMessageText(u"選択肢カーソル指定の「縦分割数」が[画像サイズ/3]を超えています！") +
                                "|" + LookupMessageText(u"「縦分割数」を減らしてください。一部環境でゲームが強制終了する可能性があります。");
    EXPECT_EQ(FakeGraphics::Errors(), (std::vector<std::string>{warning}));
    EXPECT_TRUE(choice_.cursorLoaded);
    EXPECT_EQ(choice_.cursorPieceHeight, 0);
    // The choice still works.
    OpenAndFadeIn({"a"});
    Frame(Decide());
    EXPECT_EQ(Releases().size(), 1u);
}

TEST_F(ChoiceWindowTest, TheCursorFrameStaysWithinTheFramesOfTheImage) {
    OpenAndFadeIn({"a", "b"});
    for (int32_t frame = 0; frame < 10 && choice_.cursorAnimCounter != 9; ++frame) Frame();
    ASSERT_EQ(choice_.cursorAnimCounter, 9);
    // A new set-up with one frame while the counter stands in the second.
    Database({{"", 0}, {"SystemFile/frame.png", 0}, {"SystemFile/cursor.png", 1}});
    SetUpChoiceWindow(choice_);
    FakeGraphics::Calls().clear();
    DrawChoiceWindow(choice_);
    EXPECT_EQ(Stretches().size(), 18u);
}

TEST_F(ChoiceWindowTest, OptionsTheLayoutDoesNotMatch) {
    // No options: the keys have nothing to move to.
    LeaveChoices({"A"});
    MessageInbox.ChoiceCount = 0;
    Frames(9);
    Frame(Direction(2));
    Frame(Direction(8));
    EXPECT_EQ(choice_.cursorItem, 0);
    Frame(Decide());
    EXPECT_EQ(Releases().back(), (WindowRelease{CHOICE_RUNNER, 3, 2}));
    Frame();

    // More options than lines: the keys stop at lines only, the start item
    // too, and the mouse finds no box past them.
    SystemState.WindowModeValue = 1;
    SystemState.MessageValues[MESSAGE_VALUE_CHOICE_CURSOR] = 4;
    LeaveChoices({"A", "B"});
    MessageInbox.ChoiceCount = 5;
    Frames(9);
    EXPECT_EQ(choice_.cursorItem, 0);
    Frame(Direction(2));
    Frame(Direction(2));
    EXPECT_EQ(choice_.cursorItem, 0);
    Frame(Mouse(choice_.boxLeft + 2, choice_.boxTop + 300));
    EXPECT_EQ(choice_.cursorItem, 0);
    CloseChoiceWindow(choice_);
    Frame();

    // A line feed inside an option: three lines for two options.
    LeaveChoices({"A\nB", "C"});
    Frames(9);
    EXPECT_EQ(choice_.textDrawer.lineTops.size(), 3u);
    EXPECT_EQ(choice_.contentHeight, 54);
    CloseChoiceWindow(choice_);
    Frame();

    // No line at all: closed at once with the cancel item.
    Releases().clear();
    LeaveChoices({"", ""}, 1);
    Frame();
    EXPECT_FALSE(choice_.active);
    EXPECT_EQ(choice_.shown, 0);
    EXPECT_EQ(Releases(), (std::vector<WindowRelease>{{CHOICE_RUNNER, 3, 3}}));
    EXPECT_EQ(RuntimeState.ChoiceCursorValue, 1);
}

}  // namespace
