// The system's message box: shown with the caption and text asked for, and
// the call returns the answer once it is closed. A watcher thread plays the player.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "TvWindow.h"
#include "Windows/TvWinAPI.h"

using namespace Tovix;

namespace {

constexpr wchar_t BOX_CAPTION[] = L"Tovix box \x30c6\x30b9\x30c8";
constexpr int WATCH_LIMIT_MS = 20000;

// Finds the box by its caption and closes it as its OK button would; the
// text of its message is kept for the check.
void CloseBoxWhenShown(std::atomic<bool>* found, std::wstring* text) {
    for (int waited = 0; waited < WATCH_LIMIT_MS; waited += 10) {
        HWND box = FindWindowW(L"#32770", BOX_CAPTION);
        if (box != nullptr) {
            EnumChildWindows(
                box,
                [](HWND child, LPARAM out) {
                    wchar_t line[256] = {};
                    GetWindowTextW(child, line, 256);
                    reinterpret_cast<std::wstring*>(out)->append(line).append(L"|");
                    return TRUE;
                },
                LPARAM(text));
            *found = true;
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            return;
        }
        Sleep(10);
    }
}

TEST(WindowMessageBoxWin, ShowsCaptionAndTextAndReturnsWhenClosed) {
    std::atomic<bool> found{false};
    std::wstring text;
    std::thread watcher(CloseBoxWhenShown, &found, &text);
    EXPECT_EQ(Window_MessageBox("Game.ini\r\n\xe6\x9b\xb8\xe3\x81\x8d", "Tovix box \xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88",
                                MESSAGE_BOX_OK),
              MESSAGE_BOX_ANSWER_OK);
    watcher.join();
    EXPECT_TRUE(found);
    // The UTF-8 texts arrive as their characters.
    EXPECT_NE(text.find(L"Game.ini\r\n\x66f8\x304d"), std::wstring::npos);
}

}  // namespace
