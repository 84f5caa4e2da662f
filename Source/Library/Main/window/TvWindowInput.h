// What the main window's input messages do, free of any window system: edit
// keys and characters into the text input, mouse buttons into the logs, wheel
// sums, touch reports, the key-message flags and the cursor rule. The
// platform's window procedure decodes the messages and calls these.
#pragma once
#include <cstddef>
#include <cstdint>

#include "TvInput.h"

namespace Tovix {

// Private messages another process sends to drive the two key-message flags.
constexpr uint32_t WINDOW_MESSAGE_KEY_FLAG_A = 0x046F;
constexpr uint32_t WINDOW_MESSAGE_KEY_FLAG_B = 0x0470;
// First parameter of WM_DEVICECHANGE when device nodes changed.
constexpr uintptr_t WINDOW_DEVICE_NODES_CHANGED = 7;

// Control character of an edit key (virtual key code), or -1 for other keys.
int Window_EditKeyCharacter(int virtualKey);

// A key press: an edit key's control character is stocked unless the buffer
// is full or, on Windows 10 and later, a composition runs or the same
// character was stocked no more than 40 ms before. 1 when stocked.
int Window_OnKeyDown(int virtualKey, uint32_t now);
// A typed character through the character filter; 1 when stocked.
int Window_OnCharacter(int code, uint32_t now);

// Client-area point of a mouse message to a draw-screen point.
void Window_ClientToDrawScreen(int clientX, int clientY, int* x, int* y);
// A button message (button 1 left, 2 right, 4 middle; released 0 or 1) at a
// client-area point: a press goes to the press log and, as kind 0, to the
// click log; a release to the click log as kind 1.
void Window_OnMouseButton(int button, int released, int clientX, int clientY);

// Adds a wheel delta to a sum; a turn the other way starts the sum again.
void Window_AddWheelDelta(int* sum, int delta);
void Window_OnMouseWheel(int delta, int horizontal);

// 0x046F and 0x0470: first parameter 1 sets the flag, anything else clears it.
void Window_OnKeyFlagMessage(uint32_t message, uintptr_t first);

// 1 when the cursor rule hides the pointer: the effective cursor is hidden
// and the output is full screen, or the window is windowed with the pointer
// inside the client area.
int Window_CursorShouldHide(int cursorShown, int fullScreen, int insideClient);

// One touch point as the system reports it: screen position in hundredths of
// a pixel, identifier, whether the point went up, time stamp in ms.
struct TOUCH_INPUT_POINT {
    int32_t X, Y;
    uint32_t Id;
    int Up;
    uint32_t Time;
};
// Builds the report of a touch message: the first point's time in µs and
// every point that is still down, in draw-screen pixels (at most 16).
void Touch_BuildReport(const TOUCH_INPUT_POINT* points, int count, TOUCH_REPORT* report);

// Reads count raw entries of entryBytes bytes into the buffer; 0, or -1.
using TOUCH_READ_FUNCTION = int (*)(void* entries, int count, int entryBytes, void* context);
using TOUCH_DECODE_FUNCTION = void (*)(const void* entry, TOUCH_INPUT_POINT* point);
// A touch message of count points: reads the entries into a buffer on the
// stack for up to 16 points, else into an allocated one, builds the report,
// hands it to Touch_AddInputData and frees the buffer. 0, or -1 when the
// entries cannot be read or the buffer cannot be allocated.
int Window_OnTouch(int count, int entryBytes, TOUCH_READ_FUNCTION read, TOUCH_DECODE_FUNCTION decode,
                   void* context);

}  // namespace Tovix
