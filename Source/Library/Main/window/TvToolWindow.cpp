/*
 * Passes tool window, shell, program path and monitor requests on to the platform layer, adding
 * argument checks and log lines and keeping no state of its own. Window operations stop a null
 * window before the platform is reached. Where a function then answers a plain 0, the platform's
 * result was not looked at: it means the request was handed on, not that it took effect.
 */
#include "TvToolWindow.h"

#include "TvChar.h"
#include "TvLog.h"

namespace Tovix {

void* ToolWindow_CreateDialog(void* instance, int resource, void* owner, TOOL_WINDOW_PROCEDURE procedure) {
    void* window = ToolWindowPlatform_CreateDialog(instance, resource, owner, procedure);
    // The caller still gets the null, which the window operations below turn into an error or a 0,
    // so code that goes on without a dialog does not reach the platform with it.
    if (window == nullptr) Log_AddFormatUTF16(u"ダイアログ %d の作成に失敗しました", resource);
    return window;
}

int ToolWindow_Destroy(void* window) {
    if (window == nullptr) return -1;
    ToolWindowPlatform_Destroy(window);
    return 0;
}

int ToolWindow_GetRect(void* window, WINDOW_RECT* rect) {
    // The platform's own answer is returned, so a real window can fail too. For a null window
    // `rect` is left untouched; check the result before reading it.
    return window == nullptr ? -1 : ToolWindowPlatform_GetRect(window, rect);
}

int ToolWindow_Move(void* window, int x, int y) {
    if (window == nullptr) return -1;
    ToolWindowPlatform_Move(window, x, y);
    return 0;
}

int ToolWindow_Show(void* window) {
    if (window == nullptr) return -1;
    ToolWindowPlatform_Show(window);
    return 0;
}

int ToolWindow_Focus(void* window) {
    if (window == nullptr) return -1;
    ToolWindowPlatform_Focus(window);
    return 0;
}

int ToolWindow_SetControlText(void* window, int control, const char16_t* text) {
    if (window == nullptr) return -1;
    ToolWindowPlatform_SetControlText(window, control, text);
    return 0;
}

int ToolWindow_GetHorizontalScroll(void* window, int control) {
    // The 0 for a null window looks the same as a real position of 0.
    return window == nullptr ? 0 : ToolWindowPlatform_GetHorizontalScroll(window, control);
}

int ToolWindow_SetRedraw(void* window, int control, int redraw) {
    if (window == nullptr) return -1;
    ToolWindowPlatform_SetRedraw(window, control, redraw);
    return 0;
}

int ToolWindow_ScrollLines(void* window, int control, int characters, int lines) {
    if (window == nullptr) return -1;
    ToolWindowPlatform_ScrollLines(window, control, characters, lines);
    return 0;
}

int Shell_OpenFile(const char16_t* path, void* owner) {
    // Whatever non-zero code the platform gives becomes -1; the log line names only the path.
    if (ShellPlatform_OpenFile(path, owner) == 0) return 0;
    Log_AddFormatUTF16(u"%s を開けませんでした", path);
    return -1;
}

int Shell_StartProgram(const char16_t* program, const char16_t* parameters) {
    if (ShellPlatform_StartProgram(program, parameters) == 0) return 0;
    Log_AddFormatUTF16(u"%s を起動できませんでした", program);
    return -1;
}

int System_GetProgramPath(char16_t* buffer, size_t bytes) { return ProcessPlatform_GetProgramPath(buffer, bytes); }

int Display_EnumMonitors(MONITOR_ENUM_CALLBACK callback, void* context) {
    // Refused here, so the platform is not asked to call a null function. The 0 below does not
    // tell whether the callback ended the walk early.
    if (callback == nullptr) return -1;
    DisplayPlatform_EnumMonitors(callback, context);
    return 0;
}

int Display_GetNearestMonitorRect(int x, int y, WINDOW_RECT* rect) {
    return DisplayPlatform_GetNearestMonitorRect(x, y, rect);
}

int Display_GetCursorPosition(int* x, int* y) { return WindowPlatform_GetCursorPos(x, y); }

}  // namespace Tovix
