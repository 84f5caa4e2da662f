// The message window: taking the text up, the display wait and placing,
// the reveal per update, the key wait and the pause cursor (its place and
// animation), closing by key, by the auto-close code and by request, and
// the runner let go.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "message/MessageInbox.h"
#include "game/message/WindowFixture.h"

namespace {

class MessageWindowTest : public WindowFixture {
protected:
    static std::string Code(uint8_t code) { return MakeTextCode(code); }
    // The pause cursor's draw as logged, or empty.
    static std::string CursorDraw() {
        const std::vector<std::string> parts = CallsNamed("DrawImagePart");
        return parts.empty() ? std::string() : parts.front();
    }
    // Opens the message and runs it until all of it is shown.
    void ShowWhole(const std::string& text) {
        LeaveMessage(text);
        for (int32_t frame = 0; frame < 100 && !MessageInbox.MessageFullyShown; ++frame) Frame();
        ASSERT_TRUE(MessageInbox.MessageFullyShown);
    }
};

TEST_F(MessageWindowTest, TheDisplayWaitHoldsTheTextAndPlacesTheWindowAgain) {
    SystemState.TextDisplayValues[2] = 30;
    LeaveMessage("Hello");
    Frame();
    EXPECT_TRUE(message_.active);
    EXPECT_EQ(RuntimeState.BusyFlag, 1);
    // Automatic place: half the screen over 20 in, 9.5 fifteenths down.
    EXPECT_EQ(message_.textDrawer.originX, 16.0f);
    EXPECT_EQ(message_.textDrawer.originY, 304.0f);
    SystemState.MessageValues[MESSAGE_VALUE_MESSAGE_X] = 100;
    SystemState.MessageValues[MESSAGE_VALUE_MESSAGE_Y] = 200;
    for (int32_t frame = 1; frame <= 30; ++frame) {
        Frame();
        EXPECT_EQ(DrawnText(), "") << frame;
    }
    EXPECT_EQ(message_.textDrawer.originX, 100.0f);
    EXPECT_EQ(message_.textDrawer.originY, 200.0f);
    Frame();
    EXPECT_EQ(DrawnText(), "Hell");
}

TEST_F(MessageWindowTest, TheTextRevealsBySpeedAndFrameStep) {
    struct Row {
        int32_t Speed, Step;
        const char* Second, *Third;  // drawn on the updates after the wait
    };
    const Row rows[] = {{120, 1, "abcd", "abcdefgh"}, {60, 1, "ab", "abcd"}, {60, 2, "abcd", "abcdefgh"}};
    for (const Row& row : rows) {
        FrameStep = row.Step;
        SystemState.TextDisplayValues[0] = row.Speed;
        LeaveMessage("abcdefghijklmnop");
        Frame();  // taken up: nothing types yet
        Frame();  // the display wait of 1
        EXPECT_EQ(DrawnText(), "");
        Frame();
        EXPECT_EQ(DrawnText(), row.Second) << row.Speed << " " << row.Step;
        Frame();
        EXPECT_EQ(DrawnText(), row.Third);
        CloseMessageWindow(message_);
        Frame();
    }
}

TEST_F(MessageWindowTest, AKeyWaitShowsTheCursorUntilAKey) {
    LeaveMessage("ab" + Code(TEXTCODE_BANG) + "cd");
    Frames(6);
    EXPECT_EQ(DrawnText(), "ab");
    EXPECT_TRUE(message_.cursorVisible);
    EXPECT_FALSE(CursorDraw().empty());
    Game_WindowInput click;
    click.MouseLeftClicked = true;
    Frame(click);  // the mouse counts only with system variable 73 at 1
    Frames(2);
    EXPECT_EQ(DrawnText(), "ab");
    Frame(Decide());
    Frames(2);
    EXPECT_EQ(DrawnText(), "abcd");
    // The cursor stays for the rest of the message; a left click closes it
    // once allowed.
    EXPECT_TRUE(message_.cursorVisible);
    EXPECT_TRUE(MessageInbox.MessageFullyShown);
    Frame(click);
    EXPECT_TRUE(message_.active);
    SystemState.WindowModeValue = 1;
    Frame(click);
    EXPECT_FALSE(message_.active);
    EXPECT_EQ(Releases(), (std::vector<WindowRelease>{{MESSAGE_RUNNER, -1, 0}}));
    EXPECT_EQ(MessageInbox.PendingMessageText, "");
    EXPECT_EQ(MessageInbox.MessageWaiterKind, -1);
    EXPECT_EQ(RuntimeState.BusyFlag, 0);
}

TEST_F(MessageWindowTest, AnAutoCloseCodeClosesOnceAllIsShown) {
    LeaveMessage("hi" + Code(TEXTCODE_CARET));
    Frames(3);
    EXPECT_TRUE(message_.active);
    Frame();
    EXPECT_FALSE(message_.active);
    EXPECT_EQ(Releases().size(), 1u);
    // The first idle update clears the window's place and the shared flag.
    RuntimeState.BusyFlag = 1;
    Frame();
    EXPECT_EQ(message_.placed, 0);
    EXPECT_EQ(RuntimeState.BusyFlag, 0);
}

TEST_F(MessageWindowTest, ACloseRequestActsAfterTheDisplayWaitAndNotWithAChoice) {
    LeaveMessage("long text");
    Frame();
    MessageInbox.CloseMessageRequest = true;
    Frame();  // the display wait
    EXPECT_TRUE(message_.active);
    Frame();
    EXPECT_FALSE(message_.active);
    EXPECT_FALSE(MessageInbox.CloseMessageRequest);

    LeaveMessage("long text");
    MessageInbox.MessageWithChoice = true;
    Frames(2);
    MessageInbox.CloseMessageRequest = true;
    Frames(3);
    EXPECT_TRUE(message_.active);
}

TEST_F(MessageWindowTest, TheShowingValueFollowsOneUpdateLate) {
    LeaveMessage("a");
    std::vector<int32_t> values;
    for (int32_t frame = 0; frame < 5; ++frame) {
        Frame(frame == 3 ? Decide() : Game_WindowInput());
        values.push_back(RuntimeState.MessageShowingValue);
    }
    EXPECT_EQ(values, (std::vector<int32_t>{0, 1, 1, 1, 0}));
}

TEST_F(MessageWindowTest, ThePauseCursorSitsByItsSettings) {
    ShowWhole("x");
    struct Row {
        int32_t WindowY, OffsetY, Top;
    };
    // -1: 14.2 fifteenths of the screen, whatever the offset; else the
    // window's Y plus the offset, never below 14.5 fifteenths nor above 0.
    const Row rows[] = {{-1, 80, 454}, {200, 50, 250}, {450, 50, 464}, {-30, 10, 0}};
    for (const Row& row : rows) {
        SystemState.MessageValues[MESSAGE_VALUE_MESSAGE_Y] = row.WindowY;
        SystemState.MessageWindowValues[1] = int16_t(row.OffsetY);
        FakeGraphics::Calls().clear();
        DrawMessageWindow(message_);
        EXPECT_EQ(CursorDraw(), "DrawImagePart(312," + std::to_string(row.Top) + ",0," +
                                    std::to_string(message_.cursorAnimCounter / 5 * 16) + ",16,16," +
                                    std::to_string(message_.cursorGraph) + ",1)")
            << row.WindowY;
        EXPECT_EQ(FakeGraphics::Calls().front(), "SetBlendMode(0,255)");
    }
    SoftModeFlag = 1;
    FakeGraphics::Calls().clear();
    DrawMessageWindow(message_);
    EXPECT_EQ(FakeGraphics::Calls().front(), "SetBlendMode(1,254)");
}

TEST_F(MessageWindowTest, ThePauseCursorShowsEachFrameForFiveUpdates) {
    ShowWhole("x");
    // Four frames of 16 rows: rows 0, 16, 32 and 48 for five updates each,
    // over and over.
    std::vector<int32_t> rows;
    for (int32_t update = 0; update < 40; ++update) {
        UpdateMessageWindow(message_);
        FakeGraphics::Calls().clear();
        DrawMessageWindow(message_);
        const std::string draw = CursorDraw();
        const size_t from = draw.find(",0,", draw.find(',') + 1) + 3;
        rows.push_back(std::stoi(draw.substr(from)));
    }
    const size_t first = size_t(std::find(rows.begin(), rows.end(), 48) - rows.begin());
    ASSERT_LT(first + 25, rows.size());
    for (size_t at = first; at < first + 5; ++at) EXPECT_EQ(rows[at], 48);
    for (size_t at = first + 5; at < first + 10; ++at) EXPECT_EQ(rows[at], 0);
    for (size_t at = first + 10; at < first + 15; ++at) EXPECT_EQ(rows[at], 16);
    for (size_t at = first + 15; at < first + 20; ++at) EXPECT_EQ(rows[at], 32);
    EXPECT_EQ(rows[first + 20], 48);
}

TEST_F(MessageWindowTest, ADoubledScreenStretchesThePauseCursor) {
    ScreenMagnification = 2;
    ShowWhole("x");
    SystemState.MessageValues[MESSAGE_VALUE_MESSAGE_Y] = 100;
    SystemState.MessageWindowValues[1] = 20;
    FakeGraphics::Calls().clear();
    DrawMessageWindow(message_);
    const std::vector<std::string> stretch = CallsNamed("DrawImageStretch");
    ASSERT_EQ(stretch.size(), 1u);
    // (320 - 8) x 2 to (320 + 8) x 2, from 120 x 2 down one frame (64 x 2 / 4).
    EXPECT_EQ(stretch[0].substr(0, stretch[0].rfind(',', stretch[0].rfind(',') - 1)),
              "DrawImageStretch(624,240,656,272");
    EXPECT_EQ(CallsNamed("DeriveGraph").size(), 1u);
    EXPECT_EQ(CallsNamed("DeleteGraph").size(), 1u);
}

// Without a hardware device (and without the software setting) the software
// renderer draws: no font has a texture glyph cache then, and the text is
// drawn all the same.
TEST_F(MessageWindowTest, TheSoftwareRendererDrawsWithoutGlyphTextures) {
    FakeGraphics::TextureCacheAnswer() = 0;
    FakeGraphics::HardwareAnswer() = 0;
    ShowWhole("abc");
    EXPECT_EQ(DrawnText(), "abc");
    EXPECT_TRUE(FakeGraphics::Errors().empty());
    // With a device, a font without one is reported and left out.
    FakeGraphics::HardwareAnswer() = 1;
    Frame();
    EXPECT_EQ(DrawnText(), "");
    EXPECT_EQ(FakeGraphics::Errors().size(), 1u);
}

TEST_F(MessageWindowTest, AWindowWithoutACursorImageStillShowsMessages) {
    Database({{"", 0}, {"", 0}, {"", 0}});
    SetUpMessageWindow(message_);
    EXPECT_FALSE(message_.cursorLoaded);
    EXPECT_EQ(message_.cursorGraph, -1);
    EXPECT_EQ(message_.cursorFrameCount, 1);
    EXPECT_TRUE(FakeGraphics::Errors().empty());
    ShowWhole("x");
    EXPECT_TRUE(CursorDraw().empty());
    Frame(Cancel());
    EXPECT_FALSE(message_.active);
    // A file that is missing is reported by the loader.
    Database({{"SystemFile/none.png", 2}});
    SetUpMessageWindow(message_);
    EXPECT_EQ(FakeGraphics::Errors().size(), 1u);
    EXPECT_FALSE(message_.cursorLoaded);
}

}  // namespace
