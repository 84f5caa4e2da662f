// Keyboard, mouse and touch state as the window's messages feed it: the two
// message key flags, the mouse press and click logs, the wheel notches and
// the current touch report.
#pragma once
#include <cstdint>

namespace Tovix {

// Bits of held input: 1 keyboard, 2 pad, 4 mouse buttons.
extern int InputHeldBits;

// Which of the asked kinds (bits as above) have something held; 0 for none.
// With message key flag A set and no key held, the keyboard kind answers 68
// (the code of F10).
int Input_CheckAny(int kinds);

constexpr int MOUSE_LOG_SIZE = 64;
constexpr int TOUCH_POINT_MAX = 16;

struct MOUSE_PRESS_LOG_ENTRY {
    int Button, X, Y;
};

// Kind 0 press, 1 release; Inserted 1 for an entry the log made up itself to
// pair two presses (or two releases) in a row.
struct MOUSE_CLICK_LOG_ENTRY {
    int Kind, Button, X, Y, Inserted;
};

struct MOUSE_CLICK_SLOT {
    int HasLast;
    MOUSE_CLICK_LOG_ENTRY Last;
};

struct TOUCH_POINT {
    int32_t Device, Id, X, Y, Fifth;
};

// One touch message: its time in microseconds and the points still down,
// in draw-screen pixels.
struct TOUCH_REPORT {
    uint64_t Time;
    int32_t Count;
    TOUCH_POINT Points[TOUCH_POINT_MAX];
};

struct INPUT_STATE {
    int MessageKeyFlagA, MessageKeyFlagB;
    int PressCount;
    MOUSE_PRESS_LOG_ENTRY Press[MOUSE_LOG_SIZE];
    int ClickCount;
    MOUSE_CLICK_LOG_ENTRY Click[MOUSE_LOG_SIZE];
    MOUSE_CLICK_SLOT ClickSlots[3];  // left, right, middle
    TOUCH_REPORT Touch;
};
extern INPUT_STATE InputState;

// Set or clear the flags another process drives through the private window
// messages 0x046F (A) and 0x0470 (B); 0.
int Key_SetMessageKeyFlagA();
int Key_ClearMessageKeyFlagA();
int Key_SetMessageKeyFlagB();
int Key_ClearMessageKeyFlagB();

// Appends a button press (button 1 left, 2 right, 4 middle) at a draw-screen
// point; a full log drops the event. 0.
int Mouse_StockPressLog(int button, int x, int y);
// Appends a press (kind 0) or release (kind 1). Two of the same kind in a row
// get an inserted entry of the other kind at (-100, -100) between them. 0.
int Mouse_StockClickLog(int button, int x, int y, int kind, int inserted);

// Whole wheel notches (120 units each) in the window's vertical wheel sum;
// with clear set the sum keeps only the remainder.
int Mouse_GetWheelDelta(int clear);
// The same over any sum.
int Mouse_TakeWheelNotches(int* sum, int clear);

// Stores a copy of the report as the current one; 0, or -1 for a null report.
int Touch_AddInputData(const TOUCH_REPORT* report);
int Touch_GetCount();
// Point index (from 0) of the current report; outputs may be null. 0, or -1
// for an index outside the report.
int Touch_GetPoint(int index, int* x, int* y, int* id, int* device, int* fifth);

// Pad detection after a device change; pads are not read yet. 0.
int Joypad_SetupAll();

}  // namespace Tovix
