// Windows back end of the program's tool windows, the shell, the program's
// path and the monitor list. These are the program's own direct imports of
// user32 and shell32 (the dialog, the shell and the monitors), not entries
// of the library's loaded table.
#include <windows.h>

#include <shellapi.h>

#include <cstdlib>

#include "TvChar.h"
#include "TvPlatform.h"
#include "TvWindow.h"

namespace Tovix {

namespace {

HWND Handle(void* window) { return static_cast<HWND>(window); }

HWND Control(void* window, int control) { return GetDlgItem(Handle(window), control); }

// A one-line label shows its text whole. The dialog's units follow the
// average width of its font's face, but a system without that face gives a
// substitute whose missing glyphs (the Japanese ones) come from a linked font
// drawn wider: the text then runs past the label's end and is cut. Such a
// label gets the same face at the largest smaller size that fits, so the
// template's layout stays as it is. The font lives as long as the label.
constexpr wchar_t FITTED_FONT_PROPERTY[] = L"TovixFittedLabelFont";
constexpr int SMALLEST_FITTED_HEIGHT = 6;
constexpr int LABEL_TEXT_UNITS = 256;

int TextWidthIn(HDC dc, HFONT font, const wchar_t* text, int length) {
    const HGDIOBJ kept = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text, length, &size);
    SelectObject(dc, kept);
    return int(size.cx);
}

// The label's own font made smaller until `text` fits `room` (the smallest
// tried when none does); null when it fits already or no font is made.
HFONT SmallerFontThatFits(HWND label, const wchar_t* text, int length, int room) {
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0));
    LOGFONTW shape{};
    if (font == nullptr || GetObjectW(font, sizeof shape, &shape) == 0) return nullptr;
    HDC dc = GetDC(label);
    HFONT fitted = nullptr;
    for (int height = abs(int(shape.lfHeight)) - 1;
         height >= SMALLEST_FITTED_HEIGHT && TextWidthIn(dc, fitted != nullptr ? fitted : font, text, length) > room;
         --height) {
        if (fitted != nullptr) DeleteObject(fitted);
        // The sign keeps its meaning: negative a character height, positive
        // a cell height.
        shape.lfHeight = shape.lfHeight < 0 ? -height : height;
        shape.lfWidth = 0;
        fitted = CreateFontIndirectW(&shape);
        if (fitted == nullptr) break;
    }
    ReleaseDC(label, dc);
    return fitted;
}

BOOL CALLBACK FitLabelText_Win(HWND control, LPARAM) {
    if ((GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK) != SS_LEFTNOWORDWRAP) return TRUE;
    wchar_t className[16] = {};
    GetClassNameW(control, className, 16);
    if (lstrcmpiW(className, L"Static") != 0) return TRUE;
    wchar_t text[LABEL_TEXT_UNITS] = {};
    const int length = GetWindowTextW(control, text, LABEL_TEXT_UNITS);
    RECT inside{};
    GetClientRect(control, &inside);
    const HFONT fitted = SmallerFontThatFits(control, text, length, int(inside.right - inside.left));
    if (fitted == nullptr) return TRUE;
    SetPropW(control, FITTED_FONT_PROPERTY, fitted);
    SendMessageW(control, WM_SETFONT, WPARAM(fitted), FALSE);
    return TRUE;
}

BOOL CALLBACK ReleaseFittedFont_Win(HWND control, LPARAM) {
    if (HANDLE font = RemovePropW(control, FITTED_FONT_PROPERTY)) DeleteObject(HGDIOBJ(font));
    return TRUE;
}

// The dialog manager calls the portable procedure, which it finds in the
// dialog's user slot from the creation message on (messages before it are
// the manager's own).
INT_PTR CALLBACK ToolWindowProcedure_Win(HWND window, UINT message, WPARAM first, LPARAM second) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, second);
        EnumChildWindows(window, FitLabelText_Win, 0);
        return TRUE;
    }
    if (message == WM_DESTROY) EnumChildWindows(window, ReleaseFittedFont_Win, 0);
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

void ToolWindowPlatform_Destroy(void* window) {
    HWND handle = Handle(window);
    // The visible mark is taken off without hiding the window, then it is
    // destroyed: hiding a window that a window manager handles makes Wine
    // wait for that manager's answer, two seconds on a display without one,
    // and the game stands still meanwhile (keys pressed then are never
    // seen). Destroying takes the window off the screen all the same; what
    // it covered is redrawn, as a system without composition leaves it.
    RECT covered{};
    GetWindowRect(handle, &covered);
    SetWindowLongW(handle, GWL_STYLE, GetWindowLongW(handle, GWL_STYLE) & ~WS_VISIBLE);
    DestroyWindow(handle);
    RedrawWindow(nullptr, &covered, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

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
