// Windows back end of the program's tool windows, the shell, the program's
// path and the monitor list. These are the program's own direct imports of
// user32 and shell32 (the dialog, the shell and the monitors), not entries
// of the library's loaded table.
#include <windows.h>

#include <shellapi.h>

#include "TvChar.h"
#include "TvPlatform.h"
#include "TvWindow.h"

namespace Tovix {

namespace {

HWND Handle(void* window) { return static_cast<HWND>(window); }

HWND Control(void* window, int control) { return GetDlgItem(Handle(window), control); }

// The dialog manager calls the portable procedure, which it finds in the
// dialog's user slot from the creation message on (messages before it are
// the manager's own).
INT_PTR CALLBACK ToolWindowProcedure_Win(HWND window, UINT message, WPARAM first, LPARAM second) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, second);
        return TRUE;
    }
    auto procedure = reinterpret_cast<TOOL_WINDOW_PROCEDURE>(GetWindowLongPtrW(window, DWLP_USER));
    if (procedure == nullptr) return FALSE;
    return INT_PTR(procedure(window, uint32_t(message), uintptr_t(first), intptr_t(second)));
}

struct MONITOR_WALK {
    MONITOR_ENUM_CALLBACK Callback;
    void* Context;
};

BOOL CALLBACK MonitorWalkProc_Win(HMONITOR monitor, HDC deviceContext, LPRECT rectangle, LPARAM user) {
    const auto* walk = reinterpret_cast<const MONITOR_WALK*>(user);
    const WINDOW_RECT rect{int(rectangle->left), int(rectangle->top), int(rectangle->right), int(rectangle->bottom)};
    return walk->Callback(monitor, deviceContext, &rect, walk->Context) != 0 ? TRUE : FALSE;
}

}  // namespace

void* ToolWindowPlatform_CreateDialog(void* instance, int resource, void* owner, TOOL_WINDOW_PROCEDURE procedure) {
    HINSTANCE module = instance != nullptr ? static_cast<HINSTANCE>(instance) : GetModuleHandleW(nullptr);
    return CreateDialogParamW(module, MAKEINTRESOURCEW(resource), Handle(owner), ToolWindowProcedure_Win,
                              reinterpret_cast<LPARAM>(procedure));
}

void ToolWindowPlatform_Destroy(void* window) { DestroyWindow(Handle(window)); }

int ToolWindowPlatform_GetRect(void* window, WINDOW_RECT* rect) {
    RECT r{};
    if (!GetWindowRect(Handle(window), &r)) return -1;
    *rect = {int(r.left), int(r.top), int(r.right), int(r.bottom)};
    return 0;
}

void ToolWindowPlatform_Move(void* window, int x, int y) {
    SetWindowPos(Handle(window), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ToolWindowPlatform_Show(void* window) { ShowWindow(Handle(window), SW_SHOW); }
void ToolWindowPlatform_Focus(void* window) { SetFocus(Handle(window)); }

void ToolWindowPlatform_SetControlText(void* window, int control, const char16_t* text) {
    SendMessageW(Control(window, control), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

int ToolWindowPlatform_GetHorizontalScroll(void* window, int control) {
    return GetScrollPos(Control(window, control), SB_HORZ);
}

void ToolWindowPlatform_SetRedraw(void* window, int control, int redraw) {
    SendMessageW(Control(window, control), WM_SETREDRAW, WPARAM(redraw != 0), 0);
}

void ToolWindowPlatform_ScrollLines(void* window, int control, int characters, int lines) {
    SendMessageW(Control(window, control), EM_LINESCROLL, WPARAM(characters), LPARAM(lines));
}

int ShellPlatform_OpenFile(const char16_t* path, void* owner) {
    const HINSTANCE result = ShellExecuteW(Handle(owner), nullptr, reinterpret_cast<LPCWSTR>(path), L"", nullptr,
                                           SW_SHOWNORMAL);
    // Anything up to 32 is an error code.
    return reinterpret_cast<intptr_t>(result) > 32 ? 0 : -1;
}

int ShellPlatform_StartProgram(const char16_t* program, const char16_t* parameters) {
    const HINSTANCE result = ShellExecuteW(nullptr, nullptr, reinterpret_cast<LPCWSTR>(program),
                                           reinterpret_cast<LPCWSTR>(parameters), nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<intptr_t>(result) > 32 ? 0 : -1;
}

int ProcessPlatform_GetProgramPath(char16_t* buffer, size_t bytes) {
    if (bytes < 2) return -1;
    const DWORD units = DWORD(bytes / 2);
    const DWORD length = GetModuleFileNameW(nullptr, reinterpret_cast<LPWSTR>(buffer), units);
    // A path that filled the buffer was cut.
    if (length == 0 || length >= units) {
        buffer[0] = 0;
        return -1;
    }
    return 0;
}

void DisplayPlatform_EnumMonitors(MONITOR_ENUM_CALLBACK callback, void* context) {
    MONITOR_WALK walk{callback, context};
    EnumDisplayMonitors(nullptr, nullptr, MonitorWalkProc_Win, reinterpret_cast<LPARAM>(&walk));
}

int DisplayPlatform_GetNearestMonitorRect(int x, int y, WINDOW_RECT* rect) {
    HMONITOR monitor = MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) return -1;
    *rect = {int(info.rcMonitor.left), int(info.rcMonitor.top), int(info.rcMonitor.right), int(info.rcMonitor.bottom)};
    return 0;
}

}  // namespace Tovix
