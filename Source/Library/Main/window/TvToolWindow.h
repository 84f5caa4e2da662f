// What the program asks of the window system beside the library's main
// window: its own tool windows (modeless dialogs made from the program's
// dialog resources), the shell's opening of files and starting of programs,
// the running program's path, and the monitors with the cursor on them.
// Headless, the tool windows keep their state where tests read it
// (Headless/TvHeadless.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "TvPlatform.h"
#include "TvWindow.h"

namespace Tovix {

// The messages a tool window's procedure acts on, in the window system's own
// numbering (every other message reaches it too and is left alone).
constexpr uint32_t TOOL_WINDOW_MESSAGE_CLOSE = 0x0010;
constexpr uint32_t TOOL_WINDOW_MESSAGE_COMMAND = 0x0111;
// The control a command message comes from: the low 16 bits of its first
// value (the high 16 bits are the control's notification).
inline int ToolWindow_CommandControl(uintptr_t first) { return int(first & 0xFFFF); }

// The dialog of resource `resource` of the module `instance` (null: the
// running program), owned by `owner`: its window, or null (logged).
void* ToolWindow_CreateDialog(void* instance, int resource, void* owner, TOOL_WINDOW_PROCEDURE procedure);
// The operations below answer -1 for a null window and 0 otherwise, unless
// they say more. Texts are UTF-16.
int ToolWindow_Destroy(void* window);
// The outer rectangle of a tool window or of the main window in desktop
// coordinates.
int ToolWindow_GetRect(void* window, WINDOW_RECT* rect);
// Moves the window, keeping its size.
int ToolWindow_Move(void* window, int x, int y);
int ToolWindow_Show(void* window);
int ToolWindow_Focus(void* window);
int ToolWindow_SetControlText(void* window, int control, const char16_t* text);
// The position of the control's horizontal scroll bar; 0 for a null window.
int ToolWindow_GetHorizontalScroll(void* window, int control);
int ToolWindow_SetRedraw(void* window, int control, int redraw);
// Scrolls a multi-line edit control by characters across and lines down.
int ToolWindow_ScrollLines(void* window, int control, int characters, int lines);

// Opens the file with the program the system associates with it (logged
// when it cannot); 0, or -1.
int Shell_OpenFile(const char16_t* path, void* owner);
// Starts the program with its parameters, shown normally; 0, or -1.
int Shell_StartProgram(const char16_t* program, const char16_t* parameters);
// The running program's file path; 0, or -1 with an empty buffer.
int System_GetProgramPath(char16_t* buffer, size_t bytes);

// Every monitor's rectangle to the callback, in the system's order, until
// it answers 0.
int Display_EnumMonitors(MONITOR_ENUM_CALLBACK callback, void* context);
// The rectangle of the monitor nearest to the desktop point; 0, or -1.
int Display_GetNearestMonitorRect(int x, int y, WINDOW_RECT* rect);
// The mouse cursor in desktop coordinates; 0, or -1.
int Display_GetCursorPosition(int* x, int* y);

}  // namespace Tovix
