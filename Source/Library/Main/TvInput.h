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

// A pad's raw state: six axes, two sliders, four hat values in hundredths
// of a degree (-1 released) and 32 button bytes; 80 bytes.
struct JOYPAD_RAW_STATE {
    int32_t X, Y, Z, Rx, Ry, Rz;
    int32_t Slider[2];
    int32_t Hat[4];
    uint8_t Buttons[32];
};
// An XInput pad's state: 16 button bytes, the two triggers (0-255) and the
// four stick values; 26 bytes.
struct JOYPAD_XINPUT_STATE {
    uint8_t Buttons[16];
    uint8_t LeftTrigger, RightTrigger;
    int16_t ThumbLX, ThumbLY, ThumbRX, ThumbRY;
};

// 256 bytes, 0 or 1 for every keyboard key index; 0 on success.
int Key_CopyStateTable(uint8_t* table);
// The pad's button bits (1, 2, 4, 8 directions; 0x10 button 1 ...); 0 when absent.
int Joypad_GetButtonBits(int pad);
// A missing pad gives zeros with the hats at -1 and -1.
int Joypad_GetRawState(int pad, JOYPAD_RAW_STATE* state);
// -1 (state zeroed) when the pad is not an XInput pad.
int Joypad_GetXInputState(int pad, JOYPAD_XINPUT_STATE* state);
int Joypad_SetDeadZone(int pad, double zone);
// The cursor in draw-screen pixels.
int Mouse_GetPosition(int* x, int* y);
// 1 left, 2 right, 4 middle.
int Mouse_GetButtons();

}  // namespace Tovix
