#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "Headless/TvHeadless.h"
#include "Support/TestLog.h"
#include "TvInput.h"
#include "TvInputPad.h"
#include "TvInputString.h"
#include "TvSystem.h"
#include "TvWindow.h"

using namespace Tovix;

namespace {

uint32_t InputDeviceTestNow = 5000;
uint32_t InputDeviceTestClock() { return InputDeviceTestNow; }

class InputDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Headless_ResetInput();
        Headless_SetInputClock(InputDeviceTestClock);
        // Suites that start a device on its own leave the input system
        // started (a frame's key query starts it); these tests begin before
        // its start, as a game does.
        InputSystem = INPUT_SYSTEM_STATE{};
        InputState = INPUT_STATE{};
        InputDeviceTestNow = 5000;
        WindowState.ClosePosted = 0;  // a window closed by an earlier test
    }
    void TearDown() override {
        System_Terminate();
        Headless_ResetInput();
        InputSystem = INPUT_SYSTEM_STATE{};
        InputState = INPUT_STATE{};
        Joypads = JOYPAD_GLOBALS{};
        WindowState.QuitRequested = 0;
        System_ClearEndRequest();
    }
    void Start() {
        ASSERT_EQ(System_Initialize(), 0);
        Window_ProcessActivation(1);
        ASSERT_EQ(InputSystem.Initialized, 1);
    }
};

HEADLESS_PAD XInputPad(uint16_t buttons = 0, int16_t x = 0) {
    HEADLESS_PAD pad;
    pad.Kind = HEADLESS_PAD_XINPUT;
    pad.XInput.Buttons = buttons;
    pad.XInput.ThumbLX = x;
    return pad;
}

TEST_F(InputDeviceTest, AQueryBeforeStartUpStartsInputAndAnswersNothing) {
    Headless_SetKey(0x1E, 1);
    EXPECT_EQ(Key_IsDown(0x1E), 0);  // this first call only starts the input system
    EXPECT_EQ(InputSystem.Initialized, 1);
    EXPECT_EQ(Key_IsDown(0x1E), 1);
    EXPECT_EQ(Key_IsDown(256), 0);
    EXPECT_EQ(Key_IsDown(-1), 0);
    uint8_t table[256];
    ASSERT_EQ(Key_CopyStateTable(table), 0);
    EXPECT_EQ(table[0x1E], 1);
    EXPECT_EQ(table[0x1F], 0);
    EXPECT_EQ(Joypads.Map[0][4][0], 0x2C);  // the key-to-pad map is set up with the first start
}

TEST_F(InputDeviceTest, TheKeyboardIsReadOncePerMillisecondUnlessItSignals) {
    Start();
    EXPECT_EQ(Key_RefreshStateOnce(0), 1);  // the start signalled the first read
    EXPECT_EQ(Key_RefreshStateOnce(0), 0);  // same ms, nothing new
    Headless_SetKey(0x39, 1);
    EXPECT_EQ(Key_RefreshStateOnce(0), 1);  // the device signalled
    EXPECT_EQ(InputState.KeyTable[0x39], 0x80);
    InputDeviceTestNow += 1;
    EXPECT_EQ(Key_RefreshStateOnce(0), 1);  // the clock moved
    KeyRefreshGuard = 1;  // a pump inside a refresh must not refresh again
    InputDeviceTestNow += 1;
    EXPECT_EQ(Key_RefreshStateOnce(0), 0);
    KeyRefreshGuard = 0;
    // An unreadable keyboard keeps the table it had.
    Headless_SetKeyboardFails(true);
    Headless_SetKey(0x39, 0);
    EXPECT_EQ(Key_IsDown(0x39), 1);
    Headless_SetKeyboardFails(false);
    Headless_SetKey(0x39, 0);
    EXPECT_EQ(Key_IsDown(0x39), 0);
    // The message pump refreshes the table without a query.
    Headless_SetKey(0x2C, 1);
    ASSERT_EQ(System_PumpMessages(), 0);
    EXPECT_EQ(InputState.KeyTable[0x2C], 0x80);
}

TEST_F(InputDeviceTest, AnyInputCheck) {
    EXPECT_EQ(Input_CheckAny(7), -1);  // no window yet
    Start();
    EXPECT_EQ(Input_CheckAny(7), 0);
    for (int code : {58, 112, 148}) Headless_SetKey(code, 1);  // lock keys stay down by themselves
    EXPECT_EQ(Input_CheckAny(1), 0);
    Key_SetMessageKeyFlagA();
    EXPECT_EQ(Input_CheckAny(1), 68);
    EXPECT_EQ(Input_CheckAny(6), 0);
    Headless_SetKey(0xC8, 1);
    Headless_SetKey(0x1E, 1);
    EXPECT_EQ(Input_CheckAny(1), 0x1E);  // the lowest code first
    Key_ClearMessageKeyFlagA();
    Headless_SetKeys(std::array<uint8_t, 256>{}.data());

    // The mouse counts inside the client area, both far edges included, and
    // only while the window is active.
    Headless_SetMouseButtons(1);
    WINDOW_RECT client{};
    Window_GetClientRectWithToolBar(&client);
    const int width = client.Right - client.Left, height = client.Bottom - client.Top;
    struct Spot {
        int x, y, answer;
    };
    const Spot spots[] = {{0, 0, -1}, {width, height, -1}, {width + 1, 0, 0}, {0, height + 1, 0}, {-1, 5, 0}};
    for (const Spot& s : spots) {
        Headless_SetCursorPos(WindowState.ClientRect.Left + s.x, WindowState.ClientRect.Top + s.y);
        int x, y;
        Mouse_GetPosition(&x, &y);
        if (x != s.x || y != s.y) continue;  // only where the draw screen maps one to one
        EXPECT_EQ(Input_CheckAny(4), s.answer) << s.x << "," << s.y;
    }
    Headless_SetCursorPos(WindowState.ClientRect.Left + 1, WindowState.ClientRect.Top + 1);
    EXPECT_EQ(Input_CheckAny(4), -1);
    EXPECT_EQ(Mouse_GetButtons(), 1);
    Headless_SetMouseButtons(0xE2);  // buttons six to eight come from a device mouse only
    EXPECT_EQ(Mouse_GetButtons(), 2);
    Headless_SetMouseButtons(0);
    EXPECT_EQ(Input_CheckAny(4), 0);

    Headless_SetPad(0, XInputPad(0x1000));
    ASSERT_EQ(Joypad_SetupAll(), 0);
    EXPECT_EQ(Input_CheckAny(2), -1);
    EXPECT_EQ(Input_CheckAny(5), 0);
}

TEST_F(InputDeviceTest, StartUpWithoutPadsAndTheKeyboardAsPadOne) {
    TestLog log("input-device-nopads");
    Start();
    EXPECT_EQ(Joypads.Count, 0);
    EXPECT_NE(log.Text().find("ジョイパッドの初期化は正常に終了しました"), std::string::npos);
    Headless_SetKey(0xCB, 1);  // left arrow
    Headless_SetKey(0x2C, 1);  // Z
    EXPECT_EQ(Joypad_GetButtonBits(0x1000), 2 | 0x10);
    EXPECT_EQ(Joypad_GetButtonBits(1 | 0x1000), 2 | 0x10);
    EXPECT_EQ(Joypad_GetButtonBits(1), 0);
    EXPECT_EQ(Joypad_GetButtonBits(17 | 0x1000), 0);  // no map beyond pad 16
    JOYPAD_RAW_STATE raw;
    std::memset(&raw, 0x55, sizeof raw);
    EXPECT_EQ(Joypad_GetRawState(1, &raw), -1);
    EXPECT_EQ(raw.X, 0);
    EXPECT_EQ(raw.Pov[2], -1);
    JOYPAD_XINPUT_STATE xinput;
    std::memset(&xinput, 0x55, sizeof xinput);
    EXPECT_EQ(Joypad_GetXInputState(1, &xinput), -1);
    EXPECT_EQ(xinput.ThumbRY, 0);
    EXPECT_EQ(Joypad_IsXInputPad(1), -1);
}

TEST_F(InputDeviceTest, PadsAreRegisteredXInputFirstAndAnswerTheirBits) {
    HEADLESS_PAD device;
    device.Kind = HEADLESS_PAD_DIRECTINPUT;
    device.DirectInput.X = -300;
    device.DirectInput.Pov[0] = 4500;
    device.DirectInput.Buttons[0] = 0x80;
    device.DirectInput.Buttons[23] = 0x80;
    device.DirectInput.Buttons[24] = 0x80;
    Headless_SetPad(0, device);
    Headless_SetPad(1, XInputPad(0x1000, 32767));
    Headless_SetPad(2, XInputPad());
    Start();
    ASSERT_EQ(Joypads.Count, 3);
    EXPECT_EQ(Joypads.XInputCount, 2);
    EXPECT_EQ(Joypad_IsXInputPad(1), 1);
    EXPECT_EQ(Joypad_IsXInputPad(2), 1);
    EXPECT_EQ(Joypad_IsXInputPad(3), 0);
    EXPECT_EQ(Joypad_GetButtonBits(1), 4 | 0x10);  // right and A
    // POV 4500 with X negative: left, right and up together.
    EXPECT_EQ(Joypad_GetButtonBits(3), 14 | 0x10 | (1 << 27));
    EXPECT_EQ(Joypad_GetButtonBits(0), 0);  // pad 0 with pads present
    EXPECT_EQ(Joypad_GetButtonBits(4), 0);
    JOYPAD_XINPUT_STATE xinput{};
    ASSERT_EQ(Joypad_GetXInputState(1, &xinput), 0);
    EXPECT_EQ(xinput.ThumbLX, 32767);
    EXPECT_EQ(Joypad_GetXInputState(3, &xinput), -1);

    // A pad that goes away reads as centred and released.
    HEADLESS_PAD gone = XInputPad(0x1000, 32767);
    gone.ReadFails = true;
    Headless_SetPad(1, gone);
    JOYPAD_RAW_STATE raw{};
    ASSERT_EQ(Joypad_GetRawState(1, &raw), 0);
    EXPECT_EQ(raw.X, 0);
    EXPECT_EQ(raw.Buttons[0], 0);
    EXPECT_EQ(raw.Pov[0], -1);

    // The dead zone reaches a device pad once per change, as hundredths of a percent.
    ASSERT_EQ(Joypad_SetDeadZone(3, 0.35), 0);
    EXPECT_EQ(Headless_GetPadOutput(2).DeadZoneSends, 0);  // already the default
    ASSERT_EQ(Joypad_SetDeadZone(3, 0.5), 0);
    ASSERT_EQ(Joypad_SetDeadZone(3, 0.5), 0);
    EXPECT_EQ(Headless_GetPadOutput(2).DeadZoneSends, 1);
    EXPECT_EQ(Headless_GetPadOutput(2).DeadZoneProperty, 5000);
    ASSERT_EQ(Joypad_SetDeadZone(3, 7.0), 0);  // clamped to the whole range
    EXPECT_EQ(Joypads.Pads[2].DeadZoneFixed, 65536);
    EXPECT_EQ(Headless_GetPadOutput(2).DeadZoneProperty, 10000);
    ASSERT_EQ(Joypad_SetDeadZone(9, 0.2), 0);  // a bad pad changes nothing

    // XInput motors stay at rest; the state is sent again once a second.
    InputDeviceTestNow += 1;
    Joypad_UpdateVibration();
    const int sends = Headless_GetPadOutput(0).VibrationSends;
    Joypad_UpdateVibration();
    EXPECT_EQ(Headless_GetPadOutput(0).VibrationSends, sends);
    EXPECT_EQ(Headless_GetPadOutput(0).LeftSpeed, 0);
}

TEST_F(InputDeviceTest, WithoutTheDeviceLayerWinmmJoysticksArePads) {
    Headless_SetDeviceLayerAvailable(false);
    HEADLESS_PAD joystick;
    joystick.Kind = HEADLESS_PAD_WINMM;
    joystick.WinmmCaps = JOYPAD_WINMM_HAS_POV;
    joystick.Winmm = {0xFFFF, 0x7FFF, 0, 0, 0, 0, 2, 18000};
    Headless_SetPad(0, joystick);
    HEADLESS_PAD ignored;
    ignored.Kind = HEADLESS_PAD_DIRECTINPUT;
    Headless_SetPad(1, ignored);
    Headless_SetPad(2, XInputPad());
    Start();
    ASSERT_EQ(Joypads.Count, 2);
    EXPECT_EQ(Joypad_IsXInputPad(1), 1);
    EXPECT_EQ(Joypad_GetButtonBits(2), 4 | 1 | 0x20);
}

TEST_F(InputDeviceTest, WheelNotchesKeepTheRemainderWithItsSign) {
    Start();
    WindowState.WheelSum = 250;
    EXPECT_EQ(Mouse_GetWheelDelta(1), 2);
    EXPECT_EQ(WindowState.WheelSum, 10);
    WindowState.WheelSum = -250;
    EXPECT_EQ(Mouse_GetWheelDelta(0), -2);
    EXPECT_EQ(Mouse_GetWheelDelta(1), -2);
    EXPECT_EQ(WindowState.WheelSum, -10);
}

TEST_F(InputDeviceTest, CursorPlacementGoesThroughTheDrawScreen) {
    Start();
    ASSERT_EQ(Mouse_SetPosition(20, 30), 0);
    int x = 0, y = 0;
    Mouse_GetPosition(&x, &y);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 30);
    ASSERT_EQ(Mouse_SetPosition(-50, 100000), 0);  // clamped to the screen
    Mouse_GetPosition(&x, &y);
    EXPECT_EQ(x, 0);
    int width = 0, height = 0;
    Graphics_GetRequestedScreenSize(&width, &height);
    EXPECT_EQ(y, height);
}

}  // namespace
