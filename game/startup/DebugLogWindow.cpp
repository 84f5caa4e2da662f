#include "startup/DebugLogWindow.h"

#include <algorithm>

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
#include "common/TextHelpers.h"

using namespace Tovix;

int32_t DebugLogWindowOpen = 0;
std::string PendingDebugLogText;
int32_t PendingDebugLogChanged = 0;
void* DebugLogDialog = nullptr;
void* DebugLogMainWindow = nullptr;

namespace {

constexpr int32_t GAP_BESIDE_MAIN_WINDOW = 2;
constexpr int32_t ROOM_LEFT_OF_MONITOR_EDGE = 200;
// The edit control keeps its horizontal place roughly: its scroll bar counts
// pixels, a scroll step is a character of about this width.
constexpr int32_t SCROLL_PIXELS_PER_CHARACTER = 6;
// Lines down that reach the end of any shown tail.
constexpr int32_t SCROLL_TO_END_LINES = 65535;
constexpr const char* BACKSLASH_CODE = "\x01\x02\x01";

bool IsLeadByte(char byte, int codePage) { return CharCode_GetCharBytes(&byte, codePage) == 2; }

bool MonitorFound(const WINDOW_RECT& rect) { return rect.Right > rect.Left && rect.Bottom > rect.Top; }

// The right edge the window keeps away from: the game's monitor, or the
// primary one (at the desktop's origin) when none was found.
int32_t MonitorRight() {
    if (MonitorFound(GameMonitorRect)) return GameMonitorRect.Right;
    WINDOW_RECT primary{};
    if (Display_GetNearestMonitorRect(0, 0, &primary) == 0 && MonitorFound(primary)) return primary.Right;
    return 0;
}

void PlaceBesideMainWindow() {
    WINDOW_RECT main{};
    if (ToolWindow_GetRect(DebugLogMainWindow, &main) != 0) return;
    int32_t x = 0, y = 0;
    PlaceDebugLogWindow(main.Right, main.Top, &x, &y);
    ToolWindow_Move(DebugLogDialog, x, y);
}

// The game's code-page text as the window's wide text.
std::u16string WideOfGameText(const std::string& text) {
    return Utf8ToWide(CodePageToUtf8(text.c_str(), nullptr, GameLocale()).c_str());
}

}  // namespace

size_t DebugLogTailStart(const std::string& text, size_t bytes, int codePage) {
    if (text.size() <= bytes) return 0;
    size_t start = text.size() - bytes;
    if (codePage == CHAR_CODE_UTF8) {
        while (start < text.size() && (uint8_t(text[start]) & 0xC0) == 0x80) ++start;
        return start;
    }
    // A byte that cannot lead a pair ends a character. After it the bytes
    // that can lead pair up, so an odd run of them before the cut means the
    // cut splits a pair: the tail starts after that pair.
    size_t run = 0;
    while (run < start && IsLeadByte(text[start - 1 - run], codePage)) ++run;
    return run % 2 == 1 ? start + 1 : start;
}

void PlaceDebugLogWindow(int32_t mainRight, int32_t mainTop, int32_t* x, int32_t* y) {
    *x = std::min(mainRight + GAP_BESIDE_MAIN_WINDOW, MonitorRight() - ROOM_LEFT_OF_MONITOR_EDGE);
    *y = mainTop;
}

std::string EscapeBackslashes(const std::string& text) {
    // Plain backslashes become codes first, so that every backslash of the
    // result is one, whichever way it was written.
    return ReplaceAll(ReplaceAll(text, "\\", BACKSLASH_CODE), BACKSLASH_CODE, "\\");
}

void CreateDebugLogWindow(void* instance) {
    DebugLogMainWindow = Window_GetMainWindow();
    DebugLogDialog = ToolWindow_CreateDialog(instance, DEBUG_LOG_DIALOG, DebugLogMainWindow, DebugLogDialogProc);
    if (DebugLogDialog == nullptr) return;
    Window_SetDialogWindow(DebugLogDialog);
    PlaceBesideMainWindow();
    ToolWindow_Show(DebugLogDialog);
    ToolWindow_Focus(DebugLogMainWindow);
    ClearDebugLogText();
    DebugLogWindowOpen = 1;
}

void DestroyDebugLogWindow() {
    DebugLogWindowOpen = 0;
    if (DebugLogDialog == nullptr) return;
    void* dialog = DebugLogDialog;
    DebugLogDialog = nullptr;
    Window_SetDialogWindow(nullptr);
    ToolWindow_Destroy(dialog);
}

intptr_t DebugLogDialogProc(void*, uint32_t message, uintptr_t first, intptr_t) {
    if (message == TOOL_WINDOW_MESSAGE_CLOSE) {
        DestroyDebugLogWindow();
    } else if (message == TOOL_WINDOW_MESSAGE_COMMAND && ToolWindow_CommandControl(first) == DEBUG_LOG_SAVE_BUTTON) {
        // The save finishes even while the game's window is inactive.
        Window_SetAlwaysRunFlag(1);
        SaveDebugLogText();
        Window_SetAlwaysRunFlag(BasicByte(BASIC_BYTE_ALWAYS_RUN));
        ToolWindow_Focus(DebugLogDialog);
        ToolWindow_Focus(DebugLogMainWindow);
    }
    return 0;
}

void AppendDebugLogText() {
    if (DebugLogDialog != nullptr && DebugLogWindowOpen == 1) {
        const int32_t scroll = ToolWindow_GetHorizontalScroll(DebugLogDialog, DEBUG_LOG_TEXT);
        ToolWindow_SetRedraw(DebugLogDialog, DEBUG_LOG_TEXT, 0);
        const std::string& text = PendingDebugLogText;
        const std::string tail = text.substr(DebugLogTailStart(text, DEBUG_LOG_SHOWN_BYTES, GameTextCodePage()));
        ToolWindow_SetControlText(DebugLogDialog, DEBUG_LOG_TEXT, WideOfGameText(EscapeBackslashes(tail)).c_str());
        ToolWindow_ScrollLines(DebugLogDialog, DEBUG_LOG_TEXT, scroll / SCROLL_PIXELS_PER_CHARACTER,
                               SCROLL_TO_END_LINES);
        ToolWindow_SetRedraw(DebugLogDialog, DEBUG_LOG_TEXT, 1);
    }
    PendingDebugLogChanged = 0;
}

void SaveDebugLogText() {
    // The file is written in text mode, which puts the CR LF back.
    const std::string text = EscapeBackslashes(ReplaceAll(PendingDebugLogText, "\r\n", "\n"));
    WriteTextFile(text, DEBUG_LOG_FILE_NAME);
    SystemCalls.OpenFileWithShell(DEBUG_LOG_FILE_NAME);
    ShowErrorWindow(LookupMessageText(u"デバッグウィンドウの内容をDebugLog.txtにセーブしました"));
}

void AddDebugLogText(const std::string& text) {
    PendingDebugLogText += Utf8ToCodePage(text.c_str(), GameLocale());
    PendingDebugLogChanged = 1;
}

void ClearDebugLogText() {
    PendingDebugLogText.clear();
    PendingDebugLogChanged = 1;
}
