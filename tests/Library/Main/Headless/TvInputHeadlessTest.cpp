/*
 * Drives keyboard, character, mouse, wheel and activation input through the headless platform
 * without a real window. A test queues messages with Headless_PostMessage, lets one
 * System_PumpMessages call handle them in order, then checks the typed text, the button logs, the
 * wheel sums or the input method flags. These results live in globals shared by the whole test
 * program, so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "Headless/TvHeadless.h"
#include "Library/Main/TypedTextCheck.h"
#include "Support/TestLog.h"
#include "TvInput.h"
#include "TvInputString.h"
#include "TvSystem.h"
#include "TvWindow.h"

using namespace Tovix;

namespace {

// Packs a client position as the button messages carry it: x in the low 16 bits, y in the high 16.
// Point(30, 40) gives 40 * 65536 + 30 = 2621470. The uint16_t casts keep a negative x from
// spilling into y.
uint32_t Point(int x, int y) { return uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16; }

class InputHeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        InputState = INPUT_STATE{};
    }
    void TearDown() override {
        System_Terminate();
        WindowState.Kept.ClassName[0] = 0;  // the default name is kept otherwise
        WindowState.Kept.SystemCode = 0;
        WindowState.QuitRequested = 0;
        System_ClearEndRequest();
        InputState = INPUT_STATE{};
        InputMethodFlags = INPUT_METHOD_FLAGS{};
    }
};

TEST_F(InputHeadlessTest, InjectedMessagesReachTheTextInputTheLogsAndTheWheel) {
    TestLog log("input-headless");
    InputCharBuffer_Stock(u'z');  // left over from before the start
    ASSERT_EQ(System_Initialize(), 0);
    EXPECT_NE(log.Text().find("文字コードバッファの初期化を行います... 完了しました"), std::string::npos);
    WindowState.Kept.SystemCode = 268;  // Windows 10 rules

    Headless_PostMessage(HEADLESS_MESSAGE_KEY_DOWN, 0x25, 1000);  // left
    Headless_PostMessage(HEADLESS_MESSAGE_KEY_DOWN, 0x25, 1030);  // held: too soon
    // The repeat interval counts from the last press taken: 1041 is 41 after 1000, though only 11
    // after the refused 1030. Two 0x1D are therefore expected.
    Headless_PostMessage(HEADLESS_MESSAGE_KEY_DOWN, 0x25, 1041);
    Headless_PostMessage(HEADLESS_MESSAGE_CHAR, u'あ', 1100);
    Headless_PostMessage(HEADLESS_MESSAGE_CHAR, 0x0A, 1200);
    Headless_PostMessage(HEADLESS_MESSAGE_BUTTON_DOWN, 2, Point(30, 40));
    Headless_PostMessage(HEADLESS_MESSAGE_BUTTON_UP, 2, Point(31, 41));
    Headless_PostMessage(HEADLESS_MESSAGE_WHEEL, 120);
    Headless_PostMessage(HEADLESS_MESSAGE_WHEEL, 240);
    // The cast carries a negative turn through the unsigned parameter; the sum below reads it back
    // as -120.
    Headless_PostMessage(HEADLESS_MESSAGE_HORIZONTAL_WHEEL, uint32_t(-120));
    Headless_PostMessage(HEADLESS_MESSAGE_KEY_FLAG_A, 1);
    ASSERT_EQ(System_PumpMessages(), 0);

    // No 'z', since the start emptied the buffer, and the posted 0x0A arrives as 0x0D.
    EXPECT_EQ(TakeTypedText(), u"\x1D\x1Dあ\x0D");
    // Only the press enters this log, while the click log takes press and release, the latter with
    // Kind 1.
    ASSERT_EQ(InputState.PressCount, 1);
    EXPECT_EQ(InputState.Press[0].Button, 2);
    int x, y;
    Window_ConvertScreenPoint(WindowState.ClientRect.Left + 30, WindowState.ClientRect.Top + 40, &x, &y);
    EXPECT_EQ(InputState.Press[0].X, x);
    EXPECT_EQ(InputState.Press[0].Y, y);
    ASSERT_EQ(InputState.ClickCount, 2);
    EXPECT_EQ(InputState.Click[1].Kind, 1);
    // 120 + 240 = 360 makes three notches of 120; passing 1 consumes them, so the second call
    // reads 0.
    EXPECT_EQ(Mouse_GetWheelDelta(1), 3);
    EXPECT_EQ(Mouse_GetWheelDelta(1), 0);
    EXPECT_EQ(WindowState.HorizontalWheelSum, -120);
    EXPECT_EQ(Input_CheckAny(1), 68);

    // A turn the other way drops what was left of the last one.
    Headless_PostMessage(HEADLESS_MESSAGE_WHEEL, 100);
    Headless_PostMessage(HEADLESS_MESSAGE_WHEEL, uint32_t(-130));
    Headless_PostMessage(HEADLESS_MESSAGE_KEY_FLAG_A, 0);
    ASSERT_EQ(System_PumpMessages(), 0);
    // Adding the turns would leave -30 and no notch; starting afresh at -130 gives -1.
    EXPECT_EQ(Mouse_GetWheelDelta(0), -1);
    EXPECT_EQ(Input_CheckAny(1), 0);
}

TEST_F(InputHeadlessTest, ActivationOfAnOpenInputMethodIsRestoredByTheNextFrame) {
    ASSERT_EQ(System_Initialize(), 0);
    InputMethodFlags.Enabled = 1;
    InputMethodFlags.Open = 1;
    Headless_PostMessage(HEADLESS_MESSAGE_ACTIVATE, 0);
    ASSERT_EQ(System_PumpMessages(), 0);
    EXPECT_EQ(InputMethodFlags.ReactivationStep, 0);
    Window_SetAlwaysRunFlag(1);  // the inactive window would otherwise wait here
    Headless_PostMessage(HEADLESS_MESSAGE_ACTIVATE, 1);
    // Queued during the pass, applied at its end; the key-input step follows.
    ASSERT_EQ(System_PumpMessages(), 0);
    EXPECT_EQ(Window_GetActiveFlag(), 1);
    EXPECT_EQ(InputMethodFlags.ReactivationStep, 0);
    Window_SetAlwaysRunFlag(0);

    // Closed, it asks for nothing.
    InputMethodFlags.Open = 0;
    Window_ProcessActivation(0);
    Window_ProcessActivation(1);
    EXPECT_EQ(InputMethodFlags.ReactivationStep, 0);
    InputMethodFlags.Open = 1;
    // Called directly rather than posted, so no pump runs the key-input step and the pending value
    // 1 can be seen.
    Window_ProcessActivation(0);
    Window_ProcessActivation(1);
    EXPECT_EQ(InputMethodFlags.ReactivationStep, 1);
    EXPECT_EQ(KeyInput_ProcessFrame(), 0);
    EXPECT_EQ(InputMethodFlags.ReactivationStep, 0);
}

TEST_F(InputHeadlessTest, ClearingEmptiesTheBufferAndTheUseSettingOutlivesARestart) {
    ASSERT_EQ(Ime_SetUseFlag(1), 0);
    EXPECT_EQ(InputMethodFlags.Enabled, 1);
    ASSERT_EQ(System_Initialize(), 0);
    EXPECT_EQ(InputMethodFlags.UseSetting, 1);
    Headless_PostMessage(HEADLESS_MESSAGE_CHAR, u'q', 10);
    InputCharBuffer_Stock(u'a');
    EXPECT_EQ(InputCharBuffer_Clear(), 0);  // the pending 'q' goes too
    EXPECT_EQ(TakeTypedText(), u"");
    ASSERT_EQ(Ime_SetUseFlag(0), 0);
    EXPECT_EQ(InputMethodFlags.Enabled, 0);
}

}  // namespace
