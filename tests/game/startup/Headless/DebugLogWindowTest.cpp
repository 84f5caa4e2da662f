#include "startup/DebugLogWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Headless/TvHeadless.h"
#include "Support/TestPlatform.h"
#include "TvChar.h"
#include "TvToolWindow.h"
#include "TvWindow.h"
#include "data/BasicInfo.h"
#include "data/GameFailureHooks.h"
#include "lang/MessageLookup.h"
#include "startup/DebugLogWindowResource.h"
#include "common/FileHelpers.h"
#include "common/GameText.h"
#include "startup/SystemCalls.h"

namespace {

namespace fs = std::filesystem;
using Tovix::WINDOW_RECT;

constexpr int CODE_PAGE_932 = 932;

struct DebugLogRecord {
    std::vector<std::string> Errors;
    std::vector<std::string> Opened;
    std::vector<int> AlwaysRunWhileOpening;
};
DebugLogRecord& DebugLogSeen() {
    static DebugLogRecord record;
    return record;
}

class DebugLogWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Tovix::Headless_ResetToolWindows();
        DebugLogSeen() = DebugLogRecord();
        folder_ = TestPlatform_MakeTempDirectory("debug-log-window");
        before_ = fs::current_path();
        fs::current_path(folder_);
        GameCodePageIndex = 1;
        BasicInfo = Game_BasicInfo();
        FailureHooks.ShowErrorWindow = [](const char* a, const char*, const char*) { DebugLogSeen().Errors.push_back(a); };
        SystemCalls.OpenFileWithShell = [](const std::string& path) {
            DebugLogSeen().Opened.push_back(path);
            DebugLogSeen().AlwaysRunWhileOpening.push_back(Tovix::Window_GetAlwaysRunFlag());
            return true;
        };
        alwaysRun_ = Tovix::Window_GetAlwaysRunFlag();
        // A game window for the dialog to stand beside and give the focus to.
        window_ = Tovix::WindowState;
        Tovix::WindowState.MainWindow = &mainWindow_;
        Tovix::WindowState.ClientRect = {100, 40, 740, 520};
    }
    void TearDown() override {
        DestroyDebugLogWindow();
        ClearDebugLogText();
        PendingDebugLogChanged = 0;
        GameMonitorRect = {0, 0, 0, 0};
        Tovix::Headless_SetMonitors({});
        Tovix::Headless_SetCursorPos(0, 0);
        Tovix::Headless_ResetToolWindows();
        Tovix::Window_SetAlwaysRunFlag(alwaysRun_);
        Tovix::WindowState = window_;
        FailureHooks = DefaultFailureHooks;
        SystemCalls = DefaultSystemCalls;
        BasicInfo = Game_BasicInfo();
        fs::current_path(before_);
        fs::remove_all(folder_);
    }
    static const Tovix::HEADLESS_TOOL_WINDOW& Dialog() { return *Tovix::Headless_GetToolWindow(DebugLogDialog); }
    static std::u16string Wide(const std::string& utf8) { return Utf8ToWide(utf8.c_str()); }

    fs::path folder_, before_;
    int alwaysRun_ = 0;
    Tovix::WINDOW_STATE window_;
    int mainWindow_ = 0;
};

TEST_F(DebugLogWindowTest, TheTailNeverStartsInsideACharacter) {
    // 2,500 bytes: the cut 2,000 from the end falls on the second byte of a
    // double-byte character, which is left out whole.
    const std::string split = std::string(499, 'a') + "\x82\xa0" + std::string(1999, 'b');
    ASSERT_EQ(split.size(), 2500u);
    EXPECT_EQ(DebugLogTailStart(split, DEBUG_LOG_SHOWN_BYTES, CODE_PAGE_932), 501u);
    // Bytes that may both lead and follow: the pairs are counted from the
    // last byte that cannot lead.
    const std::string pairs = std::string(496, 'a') + "\x88\x9f\x88\x9f" + std::string(2000, 'b');
    EXPECT_EQ(DebugLogTailStart(pairs, 2000 + 4, CODE_PAGE_932), 496u);
    EXPECT_EQ(DebugLogTailStart(pairs, 2000 + 3, CODE_PAGE_932), 498u);
    EXPECT_EQ(DebugLogTailStart(pairs, 2000 + 2, CODE_PAGE_932), 498u);
    // UTF-8 moves to the next character's first byte; a short text is whole.
    const std::string utf8 = std::string(10, 'a') + "\xe3\x81\x82" + std::string(8, 'b');
    EXPECT_EQ(DebugLogTailStart(utf8, 10, Tovix::CHAR_CODE_UTF8), 13u);
    EXPECT_EQ(DebugLogTailStart("0123456789", DEBUG_LOG_SHOWN_BYTES, CODE_PAGE_932), 0u);
}

TEST_F(DebugLogWindowTest, TheWindowShowsTheLast2000BytesScrolledToTheEnd) {
    AddDebugLogText("left before opening");
    CreateDebugLogWindow(nullptr);
    ASSERT_NE(DebugLogDialog, nullptr);
    EXPECT_EQ(DebugLogWindowOpen, 1);
    EXPECT_EQ(Dialog().Resource, DEBUG_LOG_DIALOG);
    EXPECT_TRUE(Dialog().Visible);
    EXPECT_EQ(Dialog().Owner, &mainWindow_);
    EXPECT_EQ(Dialog().Rect.Left, 740 + 2);
    EXPECT_EQ(Dialog().Rect.Top, 40);
    EXPECT_EQ(Tovix::Headless_GetFocusWindow(), &mainWindow_);
    // Opening empties the text.
    EXPECT_EQ(PendingDebugLogText, "");
    // 2,500 bytes in the game's code page; "あ" is two bytes there.
    AddDebugLogText(std::string(1500, 'x') + "\r\n" + std::string(995, 'y') + "あ\r\n");
    ASSERT_EQ(PendingDebugLogText.size(), 2501u);
    Tovix::Headless_SetToolWindowScroll(DebugLogDialog, DEBUG_LOG_TEXT, 60);
    AppendDebugLogText();
    EXPECT_EQ(Dialog().ControlTexts.at(DEBUG_LOG_TEXT),
              Wide(std::string(1500 - 501, 'x') + "\r\n" + std::string(995, 'y') + "あ\r\n"));
    EXPECT_EQ(Dialog().ScrolledLines, 65535);
    EXPECT_EQ(Dialog().ScrolledCharacters, 10);
    EXPECT_EQ(Dialog().Redraw.at(DEBUG_LOG_TEXT), 1);
    EXPECT_EQ(PendingDebugLogChanged, 0);
    // A backslash code shows as a backslash; a short text shows whole.
    ClearDebugLogText();
    AddDebugLogText("C:\x01\x02\x01path");
    AppendDebugLogText();
    EXPECT_EQ(Dialog().ControlTexts.at(DEBUG_LOG_TEXT), u"C:\\path");
}

TEST_F(DebugLogWindowTest, TheButtonSavesTheWholeTextAndOpensIt) {
    CreateDebugLogWindow(nullptr);
    AddDebugLogText("first \x01\x02\x01 line\r\n");
    AddDebugLogText(std::string(3000, 'z') + "\r\n");
    // A game that pauses while its window is inactive.
    BasicInfo.Bytes[BASIC_BYTE_ALWAYS_RUN] = 0;
    Tovix::Window_SetAlwaysRunFlag(0);
    // A click of the save button as the dialog manager reports it (the
    // control in the low word, the click notification 0 in the high word).
    EXPECT_EQ(Tovix::Headless_SendToolWindowMessage(DebugLogDialog, Tovix::TOOL_WINDOW_MESSAGE_COMMAND,
                                                    DEBUG_LOG_SAVE_BUTTON, 0),
              0);
    EXPECT_EQ(TestPlatform_ReadFile(folder_ / DEBUG_LOG_FILE_NAME),
              "first \\ line\r\n" + std::string(3000, 'z') + "\r\n");
    EXPECT_EQ(DebugLogSeen().Opened, std::vector<std::string>{DEBUG_LOG_FILE_NAME});
    // The save ran while the game ran on in the background, and the game's
    // own setting is back afterwards.
    EXPECT_EQ(DebugLogSeen().AlwaysRunWhileOpening, std::vector<int>{1});
    EXPECT_EQ(Tovix::Window_GetAlwaysRunFlag(), 0);
    EXPECT_EQ(DebugLogSeen().Errors,
              std::vector<std::string>{LookupMessageText(u"デバッグウィンドウの内容をDebugLog.txtにセーブしました")});
    EXPECT_EQ(Tovix::Headless_GetFocusWindow(), &mainWindow_);
    EXPECT_EQ(Dialog().FocusCount, 1);
    // Other controls do nothing.
    Tovix::Headless_SendToolWindowMessage(DebugLogDialog, Tovix::TOOL_WINDOW_MESSAGE_COMMAND, DEBUG_LOG_TEXT, 0);
    EXPECT_EQ(DebugLogSeen().Opened.size(), 1u);
}

TEST_F(DebugLogWindowTest, ClosingKeepsTheTextAndOpeningAgainStartsEmpty) {
    CreateDebugLogWindow(nullptr);
    void* first = DebugLogDialog;
    AddDebugLogText("kept");
    Tovix::Headless_SendToolWindowMessage(first, Tovix::TOOL_WINDOW_MESSAGE_CLOSE, 0, 0);
    EXPECT_EQ(DebugLogWindowOpen, 0);
    EXPECT_EQ(DebugLogDialog, nullptr);
    EXPECT_TRUE(Tovix::Headless_GetToolWindow(first)->Destroyed);
    EXPECT_EQ(PendingDebugLogText, "kept");
    // Closed: nothing is shown, the changed flag is cleared all the same.
    AppendDebugLogText();
    EXPECT_EQ(PendingDebugLogChanged, 0);
    CreateDebugLogWindow(nullptr);
    EXPECT_NE(DebugLogDialog, first);
    EXPECT_EQ(PendingDebugLogText, "");
}

TEST_F(DebugLogWindowTest, TheWindowStandsBesideTheGameWindowOnItsMonitor) {
    int32_t x = 0, y = 0;
    GameMonitorRect = {0, 0, 1280, 1024};
    PlaceDebugLogWindow(700, 30, &x, &y);
    EXPECT_EQ(x, 702);
    EXPECT_EQ(y, 30);
    PlaceDebugLogWindow(1200, 0, &x, &y);
    EXPECT_EQ(x, 1080);
    // Not found (a display chosen in Game.ini): the primary monitor, never
    // x = -200.
    GameMonitorRect = {0, 0, 0, 0};
    PlaceDebugLogWindow(1900, 0, &x, &y);
    EXPECT_EQ(x, 1920 - 200);
}

TEST_F(DebugLogWindowTest, TheGameMonitorIsTheOneUnderTheCursor) {
    Tovix::HEADLESS_MONITOR left{}, right{};
    left.Primary = 1;
    left.Rect = {0, 0, 1920, 1080};
    right.Rect = {1920, 0, 3200, 1024};
    Tovix::Headless_SetMonitors({left, right});
    Tovix::Headless_SetCursorPos(2500, 300);
    FindGameMonitor();
    EXPECT_EQ(GameMonitorRect.Left, 1920);
    EXPECT_EQ(GameMonitorRect.Right, 3200);
    // A cursor off every monitor takes the nearest.
    Tovix::Headless_SetCursorPos(-50, 500);
    FindGameMonitor();
    EXPECT_EQ(GameMonitorRect.Right, 1920);
    // The enumeration's list keeps to its capacity.
    WINDOW_RECT rects[1] = {};
    Game_MonitorList list{rects, 0, 1};
    Tovix::Display_EnumMonitors(EnumMonitorProc, &list);
    EXPECT_EQ(list.Count, 1);
    EXPECT_EQ(rects[0].Right, 1920);
}

}  // namespace
