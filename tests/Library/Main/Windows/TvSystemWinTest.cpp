#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Library/Main/ClipboardCheck.h"
#include "Support/TestLog.h"
#include "TvGraphics.h"
#include "TvSystem.h"
#include "TvWindow.h"
#include "Windows/TvWinAPI.h"

using namespace Tovix;

namespace {

HWND SystemWinMainWindow() { return static_cast<HWND>(Window_GetMainWindow()); }

SIZE ClientSize() {
    RECT r{};
    GetClientRect(SystemWinMainWindow(), &r);
    return {r.right - r.left, r.bottom - r.top};
}

void PumpFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
        EXPECT_EQ(System_PumpMessages(), 0);
        Sleep(10);
    }
}

// Runs a command of the host system (Wine starts native programs as they
// are); 0 when it started.
int RunHostCommand(const std::wstring& command) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(0);
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return -1;
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return 0;
}

// A picture of the virtual display for the build's artifacts; a machine
// without the tools or the host shell only misses the picture.
void SaveScreenshot(const char* name) {
    const std::wstring script =
        L"Z:\\bin\\sh -c \"command -v xwd >/dev/null && command -v convert >/dev/null && "
        L"xwd -root -display \\\"$DISPLAY\\\" | convert xwd:- " +
        std::wstring(name, name + strlen(name)) + L" 2>>screenshot.log\"";
    DeleteFileA(name);
    RunHostCommand(script);
    // Wine does not wait for a host program: give it time while the window
    // keeps answering its messages.
    for (int i = 0; i < 200 && GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES; ++i) {
        System_PumpMessages();
        Sleep(10);
    }
    Sleep(200);
    if (GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES) std::printf("no screenshot %s\n", name);
}

class SystemWinTest : public ::testing::Test {
protected:
    // The window's title and class as a fresh process has them: the class is
    // named at a process's first start, which an earlier suite may have made.
    void SetUp() override { ResetWindowSettings(); }
    void TearDown() override {
        System_Terminate();
        ResetWindowSettings();
        WindowState.QuitRequested = 0;
        System_ClearEndRequest();
    }
    static void ResetWindowSettings() {
        WindowState.Kept.TitleSet = 0;
        WindowState.Kept.Title[0] = 0;
        WindowState.Kept.ClassName[0] = 0;
        WindowState.Kept.ExtendRateX = WindowState.Kept.ExtendRateY = 0.0;
        WindowState.Kept.RatesSet = 0;
        WindowState.Kept.WindowModeFlag = 1;
    }
};

TEST_F(SystemWinTest, WindowLivesThroughResizeModesClipboardAndClose) {
    TestLog log("system-win");
    const char* title = "テストゲーム ウインドウ";
    ASSERT_EQ(Window_SetTitle(title), 0);
    ASSERT_EQ(Window_SetExtendRate(1.0, 1.0), 0);
    ASSERT_EQ(System_Initialize(), 0);
    ASSERT_NE(SystemWinMainWindow(), nullptr);
    PumpFrames(10);

    wchar_t caption[128]{};
    GetWindowTextW(SystemWinMainWindow(), caption, 128);
    EXPECT_EQ(std::wstring(caption), L"テストゲーム ウインドウ");
    SIZE client = ClientSize();
    EXPECT_EQ(client.cx, 640);
    EXPECT_EQ(client.cy, 480);
    SaveScreenshot("window-640x480.png");

    ASSERT_EQ(Window_SetExtendRate(1.5, 0), 0);
    PumpFrames(5);
    client = ClientSize();
    EXPECT_EQ(client.cx, 960);
    EXPECT_EQ(client.cy, 720);
    // Centred on the desktop (the task bar, if any, left aside).
    RECT outer{};
    GetWindowRect(SystemWinMainWindow(), &outer);
    const int desktopWidth = GetSystemMetrics(SM_CXSCREEN);
    EXPECT_NEAR((outer.left + outer.right) / 2, desktopWidth / 2, 1);

    // Full screen at the desktop's own mode (no display-mode change needed):
    // a topmost pop-up covering the monitor.
    EXPECT_EQ(Window_ChangeMode(0), 0);
    PumpFrames(5);
    GetWindowRect(SystemWinMainWindow(), &outer);
    EXPECT_EQ(outer.right - outer.left, desktopWidth);
    EXPECT_EQ(outer.bottom - outer.top, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(GetWindowLongW(SystemWinMainWindow(), GWL_STYLE) & WS_CAPTION, 0);
    SaveScreenshot("window-fullscreen.png");
    EXPECT_EQ(Window_ChangeMode(0), 0);  // already full screen: nothing happens
    EXPECT_EQ(Window_ChangeMode(1), 0);
    PumpFrames(5);
    client = ClientSize();
    EXPECT_EQ(client.cx, 960);
    EXPECT_EQ(client.cy, 720);
    EXPECT_NE(GetWindowLongW(SystemWinMainWindow(), GWL_STYLE) & WS_CAPTION, 0);

    ExpectClipboardRoundTrip(u"クリップボードの文字 text");

    PostMessageW(SystemWinMainWindow(), WM_CLOSE, 0, 0);
    int result = 0;
    for (int i = 0; i < 100 && result == 0; ++i) result = System_PumpMessages();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(Window_CheckCloseRequest(0), 1);
    EXPECT_EQ(System_PumpMessages(), -1);
    EXPECT_EQ(System_Terminate(), 0);
    EXPECT_EQ(FindWindowW(L"テストゲーム ウインドウ", nullptr), nullptr);

    const std::string written = log.Text();
    const char* order[] = {"Tovixの初期化処理開始", "Tovix Ver1.00a", "ソフトの二重起動検査",
                           "ウインドウの作成に成功しました", "Tovixの初期化処理終了",
                           "ChangeWindowMode実行", "ウインドウスタイルをフルスクリーンモード用に変更します",
                           "ウインドウを閉じようとしています", "ウインドウが破棄されようとしています",
                           "ソフトを終了する準備が整いました"};
    size_t previous = 0;
    for (const char* line : order) {
        const size_t at = written.find(line, previous);
        ASSERT_NE(at, std::string::npos) << line << "\n" << written;
        previous = at;
    }
}

TEST_F(SystemWinTest, SecondInstanceIsRefused) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TovixOtherInstance";
    ASSERT_NE(RegisterClassExW(&windowClass), 0);
    HWND other = CreateWindowExW(0, L"TovixOtherInstance", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 windowClass.hInstance, nullptr);
    ASSERT_NE(other, nullptr);
    TestLog log("system-win-second");
    ASSERT_EQ(Window_SetTitle("TovixOtherInstance"), 0);
    EXPECT_EQ(System_Initialize(), -1);
    EXPECT_EQ(System_GetEndRequest(), 1);
    EXPECT_EQ(SystemWinMainWindow(), nullptr);
    EXPECT_NE(log.Text().find("二重起動されています、ソフトを終了します"), std::string::npos) << log.Text();
    DestroyWindow(other);
    UnregisterClassW(L"TovixOtherInstance", windowClass.hInstance);
}

}  // namespace
