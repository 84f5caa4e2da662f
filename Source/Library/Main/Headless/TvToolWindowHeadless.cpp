// Headless tool windows, shell and program path: the dialogs exist as
// records tests read and send messages to; the shell only notes what it was
// asked; the program path is the process's own executable.
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "TvChar.h"
#include "TvPlatform.h"
#include "TvWindow.h"
#include "TvHeadless.h"

namespace Tovix {

namespace {

struct HEADLESS_TOOL_STATE {
    // Held by pointer so that a record keeps its address when the vector grows: that address is
    // the window handle. Destroyed windows stay in the list until Headless_ResetToolWindows.
    std::vector<std::unique_ptr<HEADLESS_TOOL_WINDOW>> Windows;
    void* Focus = nullptr;
    bool CreationFails = false;
    std::vector<std::u16string> ShellCalls;
};
HEADLESS_TOOL_STATE Tools;

HEADLESS_TOOL_WINDOW* Find(void* window) {
    for (const auto& tool : Tools.Windows) {
        // The handle is only compared, not dereferenced, so one that names no tool window just
        // gives null.
        if (tool.get() == window) return tool.get();
    }
    return nullptr;
}

HEADLESS_TOOL_WINDOW* Live(void* window) {
    HEADLESS_TOOL_WINDOW* tool = Find(window);
    return tool != nullptr && !tool->Destroyed ? tool : nullptr;
}

std::u16string WideOf(const std::string& utf8) {
    // A UTF-8 byte gives at most one UTF-16 unit, so this size with the terminator is enough. A
    // two-byte "é" gets 3 units and is cut back to 1 below.
    std::u16string wide(utf8.size() + 1, u'\0');
    String_Convert(utf8.c_str(), -1, CHAR_CODE_UTF8, wide.data(), wide.size() * 2, CHAR_CODE_UTF16LE);
    wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
    return wide;
}

}  // namespace

// Finds destroyed windows as well, so tests can still read the record of a closed dialog.
const HEADLESS_TOOL_WINDOW* Headless_GetToolWindow(void* window) { return Find(window); }

void* Headless_GetLastToolWindow() { return Tools.Windows.empty() ? nullptr : Tools.Windows.back().get(); }

// Answers -1 for a window that is gone or has no procedure.
intptr_t Headless_SendToolWindowMessage(void* window, uint32_t message, uintptr_t first, intptr_t second) {
    HEADLESS_TOOL_WINDOW* tool = Live(window);
    if (tool == nullptr || tool->Procedure == nullptr) return -1;
    return tool->Procedure(window, message, first, second);
}

void Headless_SetToolWindowScroll(void* window, int control, int position) {
    if (HEADLESS_TOOL_WINDOW* tool = Live(window)) tool->HorizontalScroll[control] = position;
}

void* Headless_GetFocusWindow() { return Tools.Focus; }
void Headless_SetDialogCreationFails(bool fails) { Tools.CreationFails = fails; }
const std::vector<std::u16string>& Headless_GetShellCalls() { return Tools.ShellCalls; }
// Frees the records, so window handles and record pointers handed out earlier are no longer valid.
void Headless_ResetToolWindows() { Tools = HEADLESS_TOOL_STATE(); }

void* ToolWindowPlatform_CreateDialog(void*, int resource, void* owner, TOOL_WINDOW_PROCEDURE procedure) {
    if (Tools.CreationFails) return nullptr;
    auto tool = std::make_unique<HEADLESS_TOOL_WINDOW>();
    tool->Resource = resource;
    tool->Owner = owner;
    tool->Procedure = procedure;
    Tools.Windows.push_back(std::move(tool));
    return Tools.Windows.back().get();
}

void ToolWindowPlatform_Destroy(void* window) {
    if (HEADLESS_TOOL_WINDOW* tool = Live(window)) {
        // Marked, not freed: Live passes it over from now on, while Headless_GetToolWindow still
        // shows it.
        tool->Destroyed = true;
        tool->Visible = false;
    }
    if (Tools.Focus == window) Tools.Focus = nullptr;
}

// Serves the main window too. On -1 the rect is left as it was.
int ToolWindowPlatform_GetRect(void* window, WINDOW_RECT* rect) {
    if (window != nullptr && window == WindowState.MainWindow) {
        // No frame headless: the window is its client area.
        *rect = WindowState.ClientRect;
        return 0;
    }
    const HEADLESS_TOOL_WINDOW* tool = Live(window);
    if (tool == nullptr) return -1;
    *rect = tool->Rect;
    return 0;
}

void ToolWindowPlatform_Move(void* window, int x, int y) {
    HEADLESS_TOOL_WINDOW* tool = Live(window);
    if (tool == nullptr) return;
    // The whole list is worked out before it is assigned, so the size comes from the old rect: a
    // 100 by 50 window moved to (30, 40) becomes {30, 40, 130, 90}.
    tool->Rect = {x, y, x + tool->Rect.Width(), y + tool->Rect.Height()};
}

void ToolWindowPlatform_Show(void* window) {
    if (HEADLESS_TOOL_WINDOW* tool = Live(window)) tool->Visible = true;
}

void ToolWindowPlatform_Focus(void* window) {
    if (HEADLESS_TOOL_WINDOW* tool = Live(window)) tool->FocusCount += 1;
    // Taken for any window, also one that is not a tool window, while FocusCount is kept for live
    // tool windows alone.
    Tools.Focus = window;
}

void ToolWindowPlatform_SetControlText(void* window, int control, const char16_t* text) {
    HEADLESS_TOOL_WINDOW* tool = Live(window);
    if (tool == nullptr) return;
    tool->ControlTexts[control] = text;
    // Counts a call even when it sets the same text again.
    tool->ControlTextSets[control] += 1;
}

int ToolWindowPlatform_GetHorizontalScroll(void* window, int control) {
    const HEADLESS_TOOL_WINDOW* tool = Live(window);
    if (tool == nullptr) return 0;
    const auto found = tool->HorizontalScroll.find(control);
    // A control whose scroll was not set reads 0, without an entry being added for it.
    return found == tool->HorizontalScroll.end() ? 0 : found->second;
}

void ToolWindowPlatform_SetRedraw(void* window, int control, int redraw) {
    if (HEADLESS_TOOL_WINDOW* tool = Live(window)) tool->Redraw[control] = redraw;
}

void ToolWindowPlatform_ScrollLines(void* window, int, int characters, int lines) {
    HEADLESS_TOOL_WINDOW* tool = Live(window);
    if (tool == nullptr) return;
    tool->ScrolledCharacters = characters;
    tool->ScrolledLines = lines;
    tool->ScrollCount += 1;
}

int ShellPlatform_OpenFile(const char16_t* path, void*) {
    Tools.ShellCalls.push_back(u"open " + std::u16string(path));
    return 0;
}

int ShellPlatform_StartProgram(const char16_t* program, const char16_t* parameters) {
    Tools.ShellCalls.push_back(u"start " + std::u16string(program) + u" " + std::u16string(parameters));
    return 0;
}

int ProcessPlatform_GetProgramPath(char16_t* buffer, size_t bytes) {
    if (bytes < 2) return -1;
    // Emptied first, so that a readlink failure leaves an empty string rather than old content.
    buffer[0] = 0;
    char path[4096];
    // readlink adds no terminator, so the length it returns bounds the string built from path.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return -1;
    const std::u16string wide = WideOf(std::string(path, size_t(length)));
    WideString_CopySafe(buffer, bytes, wide.c_str());
    return 0;
}

}  // namespace Tovix
