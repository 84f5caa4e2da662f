/*
 * Starts the whole library with its window and checks which input sources come up, first with
 * DirectInput running and then with XInput and DirectInput marked absent. Each test reads the
 * start's log messages, then sends a real key press through the system and waits for the library
 * to report it. Settings that steer the start have to be made before System_Initialize.
 */
#include <gtest/gtest.h>

#include <string>

#include "Support/TestLog.h"
#include "TvInput.h"
#include "TvInputPad.h"
#include "TvSystem.h"
#include "TvWindow.h"
#include "Windows/TvInputDeviceWin.h"
#include "Windows/TvWinAPI.h"

using namespace Tovix;

namespace {

class InputDeviceWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        InputState = INPUT_STATE{};
        InputSystem = INPUT_SYSTEM_STATE{};
        InputWinAbsence = INPUT_WIN_ABSENCE{};
    }
    void TearDown() override {
        // Repeats the shutdown at the end of the tests, for when a failed ASSERT left one early.
        // It runs before the state is cleared, so it still sees what the start put there.
        System_Terminate();
        WindowState.Kept.ClassName[0] = 0;
        WindowState.QuitRequested = 0;
        System_ClearEndRequest();
        InputState = INPUT_STATE{};
        InputSystem = INPUT_SYSTEM_STATE{};
        InputWinAbsence = INPUT_WIN_ABSENCE{};
    }
};

// Without KEYEVENTF_SCANCODE the virtual key decides which key is sent, and the scan code goes
// along with it. On a US layout 'Z' maps to 0x2C.
void InputDeviceWinSendKey(WORD virtualKey, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.wScan = WORD(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof input);
}

// Presses Z through the system's input queue and reads it back as key code
// 0x2C, then releases it.
void InputDeviceWinExpectSentKey() {
    InputDeviceWinSendKey('Z', false);
    // Input arrives asynchronously, so this pumps messages for up to 50 rounds of 10 ms, about
    // half a second, and stops once the key shows.
    for (int i = 0; i < 50 && !Key_IsDown(0x2C); ++i) {
        System_PumpMessages();
        Sleep(10);
    }
    EXPECT_EQ(Key_IsDown(0x2C), 1);
    // Sent even if the press was never seen, so that the key does not stay held in the system.
    InputDeviceWinSendKey('Z', true);
    for (int i = 0; i < 50 && Key_IsDown(0x2C); ++i) {
        System_PumpMessages();
        Sleep(10);
    }
    EXPECT_EQ(Key_IsDown(0x2C), 0);
}

TEST_F(InputDeviceWinTest, StartsWithDirectInputAndNoPads) {
    TestLog log("input-device-win");
    InputSystem_SetUseDirectInput(1);
    ASSERT_EQ(System_Initialize(), 0);
    const std::string text = log.Text();
    EXPECT_NE(text.find("XInput DLL の読み込み中... "), std::string::npos);
    EXPECT_NE(text.find("DirectInput関係初期化処理"), std::string::npos);
    EXPECT_NE(text.find("XInput 対応コントローラーのチェック完了"), std::string::npos);
    EXPECT_NE(text.find("ジョイパッドの初期化は正常に終了しました"), std::string::npos);
    EXPECT_NE(text.find("DirectInput 関連の初期化は正常に終了しました"), std::string::npos);
    EXPECT_EQ(Joypads.Count, 0);
    EXPECT_EQ(Joypad_GetButtonBits(1), 0);
    JOYPAD_RAW_STATE raw;
    EXPECT_EQ(Joypad_GetRawState(1, &raw), -1);
    // The failing call still fills the structure: -1 is DirectInput's value for a centred hat.
    EXPECT_EQ(raw.Pov[0], -1);
    // SendInput feeds the foreground window, so the library's window has to be in front first.
    SetForegroundWindow(static_cast<HWND>(Window_GetMainWindow()));
    InputDeviceWinExpectSentKey();
    EXPECT_EQ(InputSystem_Initialize(), 0);  // already up: nothing again
    // Ended here because the log is gone by the time TearDown runs.
    System_Terminate();
    EXPECT_NE(log.Text().find("DirectInput 関連の終了処理... 完了"), std::string::npos);
}

TEST_F(InputDeviceWinTest, WithoutXInputAndDirectInputTheSystemKeyboardServes) {
    TestLog log("input-device-win-absent");
    InputWinAbsence.NoXInput = true;
    InputWinAbsence.NoDirectInput = true;
    InputSystem_SetUseDirectInput(1);
    ASSERT_EQ(System_Initialize(), 0);
    const std::string text = log.Text();
    EXPECT_NE(text.find("XInput DLL の読み込み中... 失敗、XInputは使用しません"), std::string::npos);
    EXPECT_NE(text.find("DirectInput8 の取得を試みます...取得に失敗。DirectInput を使用しません。"), std::string::npos);
    EXPECT_NE(text.find("入力関連の初期化をしました"), std::string::npos);
    EXPECT_EQ(InputSystem.DirectInputDisabled, 1);
    SetForegroundWindow(static_cast<HWND>(Window_GetMainWindow()));
    InputDeviceWinExpectSentKey();
    System_Terminate();
    EXPECT_NE(log.Text().find("入力関連の終了処理... 完了"), std::string::npos);
}

}  // namespace
