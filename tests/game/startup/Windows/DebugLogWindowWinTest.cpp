// The debug log window as a real dialog beside the game's window: opened by
// F3 in test play, showing what is appended, saving through its button and
// closed through its frame.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../StartupTestGame.h"
#include "Support/TestPlatform.h"
#include "TvWindow.h"
#include "data/GameFailureHooks.h"
#include "lang/MessageLookup.h"
#include "startup/DebugLogWindow.h"
#include "startup/DebugLogWindowResource.h"
#include "startup/SystemCalls.h"

namespace {

constexpr int DEBUG_LOG_WIN_F3 = 61;

struct DebugLogWinSeen {
    bool DialogShown = false;
    bool BesideTheGame = false;
    std::wstring Shown;
    std::vector<std::string> Opened;
    std::vector<std::string> Errors;
    bool ClosedByItsFrame = false;
    // The key's note: its text's width in its label's font, the label's
    // inner width, the label's style and the font's face.
    int NoteWidth = -1, NoteRoom = -1;
    LONG NoteStyle = 0;
    std::wstring NoteFace;
};
DebugLogWinSeen DebugLogWin;

class DebugLogWindowWin : public StartupTestGame {
protected:
    // F3 for the poll of the turn that ends as frame 2.
    static void PressF3(void*, int32_t frame) { HeldKeys[DEBUG_LOG_WIN_F3] = frame + 1 == 2 ? 1 : 0; }
    // The note in the label's own font: a substitute face (with its Japanese
    // glyphs linked in from a wider font) drew it past the label's end.
    static void MeasureKeyNote(HWND note) {
        wchar_t text[64] = {};
        GetWindowTextW(note, text, 64);
        RECT inside{};
        GetClientRect(note, &inside);
        HDC dc = GetDC(note);
        HGDIOBJ kept = SelectObject(dc, HGDIOBJ(SendMessageW(note, WM_GETFONT, 0, 0)));
        SIZE whole{};
        GetTextExtentPoint32W(dc, text, lstrlenW(text), &whole);
        wchar_t face[LF_FACESIZE] = {};
        GetTextFaceW(dc, LF_FACESIZE, face);
        SelectObject(dc, kept);
        ReleaseDC(note, dc);
        DebugLogWin.NoteWidth = whole.cx;
        DebugLogWin.NoteRoom = inside.right - inside.left;
        DebugLogWin.NoteStyle = GetWindowLongW(note, GWL_STYLE);
        DebugLogWin.NoteFace = face;
    }
    static void Step(void*, int32_t frame) {
        HWND dialog = static_cast<HWND>(DebugLogDialog);
        if (frame == 2) {
            if (dialog == nullptr) return;
            DebugLogWin.DialogShown = IsWindowVisible(dialog) != 0;
            RECT game{}, beside{};
            GetWindowRect(static_cast<HWND>(Tovix::Window_GetMainWindow()), &game);
            GetWindowRect(dialog, &beside);
            DebugLogWin.BesideTheGame = beside.left > game.left && beside.top == game.top;
            MeasureKeyNote(GetDlgItem(dialog, DEBUG_LOG_KEY_NOTE));
            // The next frame's draw shows it.
            AddDebugLogText("path C:\x01\x02\x01" "game\r\n");
        } else if (frame == 3 && dialog != nullptr) {
            wchar_t text[256] = {};
            GetDlgItemTextW(dialog, DEBUG_LOG_TEXT, text, 256);
            DebugLogWin.Shown = text;
            // A click of the save button, as the dialog manager sends it.
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(DEBUG_LOG_SAVE_BUTTON, BN_CLICKED),
                         LPARAM(GetDlgItem(dialog, DEBUG_LOG_SAVE_BUTTON)));
        } else if (frame == 4 && dialog != nullptr) {
            SendMessageW(dialog, WM_CLOSE, 0, 0);
            DebugLogWin.ClosedByItsFrame = IsWindow(dialog) == 0 && DebugLogWindowOpen == 0;
        }
    }
    void SetUp() override {
        StartupTestGame::SetUp();
        DebugLogWin = DebugLogWinSeen();
        WriteGame();
        WriteIni("SoftModeFlag=1\r\n");
        FrameDriver.BeforePoll = PressF3;
        FrameDriver.AfterFrame = Step;
        // The shell would start an editor: only note what it was asked.
        SystemCalls.OpenFileWithShell = [](const std::string& path) {
            DebugLogWin.Opened.push_back(path);
            return true;
        };
        FailureHooks.ShowErrorWindow = [](const char* line1, const char*, const char*) {
            DebugLogWin.Errors.push_back(line1);
        };
    }
};

TEST_F(DebugLogWindowWin, F3OpensItTextShowsTheButtonSavesAndItsFrameClosesIt) {
    FrameDriver.FrameLimit = 6;
    ASSERT_EQ(RunGame("Test_Of_Main"), GAME_EXIT_NORMAL) << (Boxes.empty() ? "" : Boxes[0]);
    EXPECT_TRUE(DebugLogWin.DialogShown);
    EXPECT_TRUE(DebugLogWin.BesideTheGame);
    // The note shows whole, on one line.
    EXPECT_GT(DebugLogWin.NoteWidth, 0);
    EXPECT_LE(DebugLogWin.NoteWidth, DebugLogWin.NoteRoom)
        << std::string(DebugLogWin.NoteFace.begin(), DebugLogWin.NoteFace.end());
    EXPECT_EQ(DebugLogWin.NoteStyle & SS_TYPEMASK, SS_LEFTNOWORDWRAP);
    EXPECT_EQ(DebugLogWin.Shown, L"path C:\\game\r\n");
    EXPECT_EQ(TestPlatform_ReadFile(Folder / DEBUG_LOG_FILE_NAME), "path C:\\game\r\n");
    EXPECT_EQ(DebugLogWin.Opened, std::vector<std::string>{DEBUG_LOG_FILE_NAME});
    // The confirmation goes to the error window (beside what the small test
    // game itself reports there).
    const std::string saved = LookupMessageText(u"デバッグウィンドウの内容をDebugLog.txtにセーブしました");
    EXPECT_EQ(std::count(DebugLogWin.Errors.begin(), DebugLogWin.Errors.end(), saved), 1);
    EXPECT_TRUE(DebugLogWin.ClosedByItsFrame);
    EXPECT_EQ(DebugLogDialog, nullptr);
}

// Closing with F3 in a process whose windows the window manager handles
// (Wine's default for a program; the test program's own windows are drawn
// by Wine, which sees no window manager to wait for). Hiding such a window
// made Wine wait for a window manager's answer, two seconds on a display
// without one: the game stood still, and the keys pressed meanwhile were
// never seen. The test program runs again under another name to get the
// default.
constexpr const char* DEBUG_LOG_CHILD_VARIABLE = "TOVIX_DEBUG_LOG_MANAGED_CHILD";
constexpr DWORD DEBUG_LOG_CHILD_LIMIT_MS = 180000;
constexpr double DEBUG_LOG_CLOSE_FRAME_MS = 1000;

LARGE_INTEGER DebugLogFrameEnds[8] = {};
// A point of the edit control on the screen, and its colour while the window
// is open and after it was closed.
POINT DebugLogInside{};
COLORREF DebugLogOpenColour = CLR_INVALID, DebugLogClosedColour = CLR_INVALID;

class DebugLogWindowWinClose : public DebugLogWindowWin {
protected:
    // F3 for the polls of the turns that end as frames 2 and 4.
    static void ToggleF3(void*, int32_t frame) {
        HeldKeys[DEBUG_LOG_WIN_F3] = frame + 1 == 2 || frame + 1 == 4 ? 1 : 0;
    }
    static COLORREF ScreenColour(POINT at) {
        HDC screen = GetDC(nullptr);
        const COLORREF colour = GetPixel(screen, at.x, at.y);
        ReleaseDC(nullptr, screen);
        return colour;
    }
    static void NoteFrameEnd(void*, int32_t frame) {
        if (frame >= 0 && frame < 8) QueryPerformanceCounter(&DebugLogFrameEnds[frame]);
        if (frame == 3 && DebugLogDialog != nullptr) {
            RECT text{};
            GetWindowRect(GetDlgItem(static_cast<HWND>(DebugLogDialog), DEBUG_LOG_TEXT), &text);
            DebugLogInside = {text.left + 20, text.top + 40};
            DebugLogOpenColour = ScreenColour(DebugLogInside);
        }
        if (frame == 5) DebugLogClosedColour = ScreenColour(DebugLogInside);
    }
    static double FrameMs(int32_t frame) {
        LARGE_INTEGER frequency{};
        QueryPerformanceFrequency(&frequency);
        const LONGLONG ticks = DebugLogFrameEnds[frame].QuadPart - DebugLogFrameEnds[frame - 1].QuadPart;
        return double(ticks) * 1000.0 / double(frequency.QuadPart);
    }
    // Runs this test again in a copy of the program under another name; its
    // exit code.
    static DWORD RunAsManagedChild() {
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring copy = self;
        copy = copy.substr(0, copy.find_last_of(L"\\/") + 1) + L"DebugLogManagedChild.exe";
        if (!CopyFileW(self, copy.c_str(), FALSE)) return DWORD(-1);
        SetEnvironmentVariableA(DEBUG_LOG_CHILD_VARIABLE, "1");
        std::wstring line = L"\"" + copy + L"\" --gtest_filter=DebugLogWindowWinClose.*";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        DWORD code = DWORD(-1);
        if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
            if (WaitForSingleObject(process.hProcess, DEBUG_LOG_CHILD_LIMIT_MS) != WAIT_OBJECT_0) {
                TerminateProcess(process.hProcess, 1);
            }
            GetExitCodeProcess(process.hProcess, &code);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
        SetEnvironmentVariableA(DEBUG_LOG_CHILD_VARIABLE, nullptr);
        DeleteFileW(copy.c_str());
        return code;
    }
};

TEST_F(DebugLogWindowWinClose, F3ClosesItWithoutWaitingForAWindowManager) {
    if (GetEnvironmentVariableA(DEBUG_LOG_CHILD_VARIABLE, nullptr, 0) == 0) {
        EXPECT_EQ(RunAsManagedChild(), 0u);
        return;
    }
    FrameDriver.BeforePoll = ToggleF3;
    FrameDriver.AfterFrame = NoteFrameEnd;
    FrameDriver.FrameLimit = 6;
    ASSERT_EQ(RunGame("Test_Of_Main"), GAME_EXIT_NORMAL) << (Boxes.empty() ? "" : Boxes[0]);
    EXPECT_EQ(DebugLogDialog, nullptr);
    EXPECT_EQ(DebugLogWindowOpen, 0);
    EXPECT_LT(FrameMs(4), DEBUG_LOG_CLOSE_FRAME_MS);
    // Off the screen: what was under it shows again.
    EXPECT_NE(DebugLogOpenColour, CLR_INVALID);
    EXPECT_NE(DebugLogClosedColour, DebugLogOpenColour);
}

}  // namespace
