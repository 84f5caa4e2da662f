#include <gtest/gtest.h>

#include <string>

#include "Library/Main/TypedTextCheck.h"
#include "Support/TestLog.h"
#include "TvInput.h"
#include "TvInputString.h"
#include "TvSystem.h"
#include "TvWindow.h"
#include "TvWindowInput.h"
#include "Windows/TvImeTextServicesWin.h"
#include "Windows/TvInputWin.h"
#include "Windows/TvWinAPI.h"

using namespace Tovix;

namespace {

HWND Main() { return static_cast<HWND>(Window_GetMainWindow()); }

class InputWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        InputState = INPUT_STATE{};
        ASSERT_EQ(Window_SetExtendRate(1.0, 1.0), 0);
    }
    void TearDown() override {
        System_Terminate();
        WindowState.Kept.ClassName[0] = 0;  // the default name is kept otherwise
        WindowState.Kept.ExtendRateX = WindowState.Kept.ExtendRateY = 0.0;
        WindowState.Kept.RatesSet = 0;
        WindowState.QuitRequested = 0;
        System_ClearEndRequest();
        InputState = INPUT_STATE{};
        InputMethodFlags = INPUT_METHOD_FLAGS{};
    }
};

TEST_F(InputWinTest, WindowMessagesFillTheTextInputTheLogsAndTheWheel) {
    TestLog log("input-win");
    ASSERT_EQ(System_Initialize(), 0);
    ASSERT_NE(Main(), nullptr);
    EXPECT_NE(log.Text().find("文字コードバッファの初期化を行います... 完了しました"), std::string::npos);
    EXPECT_EQ(System_PumpMessages(), 0);
    TakeTypedText();
    // Before Windows 10 every press of a held key is stocked.
    const int systemCode = WindowState.Kept.SystemCode;
    WindowState.Kept.SystemCode = 265;
    SendMessageW(Main(), WM_KEYDOWN, VK_LEFT, 0x014B0001);
    SendMessageW(Main(), WM_KEYDOWN, VK_LEFT, 0x414B0001);
    EXPECT_EQ(TakeTypedText(), u"\x1D\x1D");

    // Windows 10 and later: a left-arrow press stocks 0x1D once, and the key
    // repeating at once is held back for 40 ms.
    WindowState.Kept.SystemCode = 268;
    SendMessageW(Main(), WM_KEYDOWN, VK_RIGHT, 0x014D0001);
    SendMessageW(Main(), WM_KEYDOWN, VK_LEFT, 0x014B0001);
    SendMessageW(Main(), WM_KEYDOWN, VK_LEFT, 0x414B0001);
    SendMessageW(Main(), WM_CHAR, L'x', 0);
    SendMessageW(Main(), WM_CHAR, 0x3042, 0);
    SendMessageW(Main(), WM_CHAR, 0x0A, 0);
    SendMessageW(Main(), WM_CHAR, 0x02, 0);  // Ctrl+B is no editing key
    EXPECT_EQ(TakeTypedText(), u"\x1C\x1Dx\x3042\x0D");
    SendMessageW(Main(), WM_KEYDOWN, VK_HOME, 0);
    SendMessageW(Main(), WM_KEYDOWN, VK_HOME, 0);
    Sleep(60);
    SendMessageW(Main(), WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(TakeTypedText(), u"\x1A\x1A");

    // While the input method composes, characters stay out of the buffer.
    EXPECT_EQ(SendMessageW(Main(), WM_IME_STARTCOMPOSITION, 0, 0), 0);
    EXPECT_EQ(InputMethodFlags.Composing, 1);
    SendMessageW(Main(), WM_CHAR, L'y', 0);
    SendMessageW(Main(), WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(SendMessageW(Main(), WM_IME_ENDCOMPOSITION, 0, 0), 0);
    EXPECT_EQ(InputMethodFlags.Composing, 0);
    SendMessageW(Main(), WM_CHAR, L'z', 0);
    EXPECT_EQ(TakeTypedText(), u"z");
    WindowState.Kept.SystemCode = systemCode;
    EXPECT_EQ(SendMessageW(Main(), WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 0), 0);

    SendMessageW(Main(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20));
    SendMessageW(Main(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(11, 21));
    SendMessageW(Main(), WM_LBUTTONUP, 0, MAKELPARAM(12, 22));
    SendMessageW(Main(), WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(5, 6));
    ASSERT_EQ(InputState.PressCount, 3);
    EXPECT_EQ(InputState.Press[0].X, 10);
    EXPECT_EQ(InputState.Press[0].Y, 20);
    EXPECT_EQ(InputState.Press[2].Button, 4);
    ASSERT_EQ(InputState.ClickCount, 5);  // press, made-up release, press, release, middle press
    EXPECT_EQ(InputState.Click[1].Inserted, 1);
    EXPECT_EQ(InputState.Click[1].X, -100);
    EXPECT_EQ(InputState.Click[3].Kind, 1);
    EXPECT_EQ(InputState.Click[3].X, 12);

    SendMessageW(Main(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    SendMessageW(Main(), WM_MOUSEWHEEL, MAKEWPARAM(0, 130), 0);
    EXPECT_EQ(Mouse_GetWheelDelta(1), 2);
    SendMessageW(Main(), WM_MOUSEWHEEL, MAKEWPARAM(0, uint16_t(-240)), 0);  // turned back
    EXPECT_EQ(Mouse_GetWheelDelta(1), -2);
    SendMessageW(Main(), WM_MOUSEHWHEEL, MAKEWPARAM(0, 360), 0);
    EXPECT_EQ(WindowState.HorizontalWheelSum, 360);
    EXPECT_EQ(Mouse_GetWheelDelta(0), 0);

    SendMessageW(Main(), WINDOW_MESSAGE_KEY_FLAG_A, 1, 0);
    SendMessageW(Main(), WINDOW_MESSAGE_KEY_FLAG_B, 1, 0);
    EXPECT_EQ(InputState.MessageKeyFlagA, 1);
    EXPECT_EQ(InputState.MessageKeyFlagB, 1);
    EXPECT_EQ(Input_CheckAny(1), 68);
    SendMessageW(Main(), WINDOW_MESSAGE_KEY_FLAG_A, 0, 0);
    EXPECT_EQ(InputState.MessageKeyFlagA, 0);

    // A device change and a touch message the system cannot read leave
    // everything standing.
    SendMessageW(Main(), WM_DEVICECHANGE, 7, 0);
    SendMessageW(Main(), WM_TOUCH, 1, 0);
    EXPECT_EQ(Touch_GetCount(), 0);
    EXPECT_EQ(System_PumpMessages(), 0);
}

// The window starts without its input context unless the program wants the
// input method; switching the use setting gives the context back.
TEST_F(InputWinTest, TheInputMethodFollowsTheUseSetting) {
    ASSERT_EQ(System_Initialize(), 0);
    EXPECT_EQ(InputMethodFlags.Enabled, 0);
    ASSERT_NE(WinAPI.ImmGetContextFunc, nullptr);
    HIMC context = WinAPI.ImmGetContextFunc(Main());
    EXPECT_EQ(context, nullptr);
    if (context != nullptr) WinAPI.ImmReleaseContextFunc(Main(), context);

    ASSERT_EQ(Ime_SetUseFlag(1), 0);
    EXPECT_EQ(InputMethodFlags.Enabled, 1);
    context = WinAPI.ImmGetContextFunc(Main());
    EXPECT_NE(context, nullptr);
    if (context != nullptr) WinAPI.ImmReleaseContextFunc(Main(), context);
    ASSERT_EQ(Ime_SetUseFlag(0), 0);
    EXPECT_EQ(WinAPI.ImmGetContextFunc(Main()), nullptr);
    EXPECT_EQ(System_PumpMessages(), 0);
}

// The composition the input method reports is read back, and after an
// activation the next frame cancels it, closes and reopens the input method
// and sets the same composition again.
TEST_F(InputWinTest, CompositionIsReadAndRestoredAfterActivation) {
    ASSERT_EQ(Ime_SetUseFlag(1), 0);
    ASSERT_EQ(System_Initialize(), 0);
    HIMC context = WinAPI.ImmGetContextFunc(Main());
    ASSERT_NE(context, nullptr);
    wchar_t kana[] = L"かな";
    WinAPI.ImmSetOpenStatusFunc(context, TRUE);
    const BOOL set = WinAPI.ImmSetCompositionStringWFunc(context, SCS_SETSTR, kana, sizeof kana - 2, nullptr, 0);
    WinAPI.ImmReleaseContextFunc(Main(), context);
    if (!set) GTEST_SKIP() << "no composition without an input method";
    EXPECT_EQ(SendMessageW(Main(), WM_IME_COMPOSITION, 0, GCS_COMPSTR), 0);
    EXPECT_EQ(std::u16string(ImeComposition.Text), u"かな");

    InputMethodFlags.Open = 1;
    Window_ProcessActivation(0);
    Window_ProcessActivation(1);
    EXPECT_EQ(InputMethodFlags.ReactivationStep, 1);
    EXPECT_EQ(System_PumpMessages(), 0);
    EXPECT_EQ(InputMethodFlags.ReactivationStep, 0);
    EXPECT_EQ(std::u16string(ImeState.SavedComposition), u"かな");
    context = WinAPI.ImmGetContextFunc(Main());
    ASSERT_NE(context, nullptr);
    wchar_t again[16]{};
    WinAPI.ImmGetCompositionStringWFunc(context, GCS_COMPSTR, again, sizeof again - 2);
    EXPECT_EQ(std::wstring(again), L"かな");
    EXPECT_TRUE(WinAPI.ImmGetOpenStatusFunc(context));
    WinAPI.ImmReleaseContextFunc(Main(), context);
}

// The text services' sink answers for its own two interfaces only, and its
// element callbacks fail for an element the services cannot give.
TEST_F(InputWinTest, TheElementSinkAnswersForItsInterfaces) {
    auto* sink = new TV_UIElementSink;
    EXPECT_EQ(sink->QueryInterface(__uuidof(IUnknown), nullptr), HRESULT(0x80070057));
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(sink->QueryInterface(__uuidof(ITfThreadMgr), &object), HRESULT(0x80004002));
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(sink->QueryInterface(__uuidof(ITfUIElementSink), &object), S_OK);
    EXPECT_EQ(object, static_cast<ITfUIElementSink*>(sink));
    ASSERT_EQ(sink->QueryInterface(__uuidof(IUnknown), &object), S_OK);
    EXPECT_EQ(sink->AddRef(), 4u);
    WINBOOL show = TRUE;
    EXPECT_EQ(sink->BeginUIElement(12345, &show), HRESULT(0x80070057));
    EXPECT_EQ(sink->UpdateUIElement(12345), HRESULT(0x80070057));
    EXPECT_EQ(sink->EndUIElement(12345), HRESULT(0x80070057));
    EXPECT_EQ(sink->Release(), 3u);
    EXPECT_EQ(sink->Release(), 2u);
    EXPECT_EQ(sink->Release(), 1u);
    EXPECT_EQ(sink->Release(), 0u);
}

}  // namespace
