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

}  // namespace
