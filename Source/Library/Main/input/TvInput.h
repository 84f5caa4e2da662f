// Keyboard, mouse, touch and pad state: the key table the queries refresh
// from the keyboard device, the mouse buttons, position and wheel, the two
// message key flags, the mouse press and click logs, the current touch
// report, the pads with their key-to-pad map, and the input system's start
// and end. The devices are read through the platform's input back end.
#pragma once
#include <cstdint>

namespace Tovix {

constexpr int KEY_TABLE_SIZE = 256;
constexpr int MOUSE_LOG_SIZE = 64;
constexpr int TOUCH_POINT_MAX = 16;
constexpr int WIN32_MOUSE_BUTTONS = 5;

// Kinds of Input_CheckAny.
constexpr int INPUT_KIND_KEYBOARD = 1;
constexpr int INPUT_KIND_PAD = 2;
constexpr int INPUT_KIND_MOUSE = 4;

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

// Keyboard, mouse and touch part of the input globals; start-up clears it.
struct INPUT_STATE {
    uint8_t KeyTable[KEY_TABLE_SIZE];  // by key code (DirectInput scan code); bit 7 = down
    uint32_t LastKeyReadTime;          // multimedia ms of the last keyboard read
    int Win32MouseValid;               // the bytes below came with the last Win32 keyboard read
    uint8_t Win32Mouse[WIN32_MOUSE_BUTTONS];  // left, right, middle, fourth, fifth (1 = down)
    int DirectInputWheelSum;           // z movement of the device mouse, 120 a notch
    int MessageKeyFlagA, MessageKeyFlagB;
    int PressCount;
    MOUSE_PRESS_LOG_ENTRY Press[MOUSE_LOG_SIZE];
    int ClickCount;
    MOUSE_CLICK_LOG_ENTRY Click[MOUSE_LOG_SIZE];
    MOUSE_CLICK_SLOT ClickSlots[3];  // left, right, middle
    TOUCH_REPORT Touch;
};
extern INPUT_STATE InputState;
// 1 while a keyboard refresh runs; a pump inside it must not start another.
// Lives outside the state start-up clears.
extern int KeyRefreshGuard;

// ---- Input system ------------------------------------------------------------

// What start-up keeps: the settings, the pad defaults and the key-to-pad map.
struct INPUT_SYSTEM_STATE {
    int Initialized;
    int StartInProgress;
    int UseDirectInput;       // InputSystem_SetUseDirectInput
    int DirectInputDisabled;  // not wanted, or it failed to start
};
extern INPUT_SYSTEM_STATE InputSystem;

int InputSystem_SetUseDirectInput(int flag);
// Starts the input system unless the library already posted its window a
// close; 0.
int InputSystem_EnsureInitialized();
// Clears the state, starts the devices and detects the pads; 0 (also when
// already initialised).
int InputSystem_Initialize();
// Releases the devices; 0, or -1 when the device layer fails.
int InputSystem_Terminate();
// Device start-up's first and last steps, for the back ends: clear the
// state (keeping settings, pad defaults and the key-to-pad map), and set up
// the key-to-pad map the first time.
void Input_ClearForStart();
void Input_FinishStart();
// Steps of the library's start and end.
int InputSystem_StartStep();
int InputSystem_EndStep();

// The two steps every key, any-input and pad query begins with: wait while
// the window is inactive, and start the input system when it is not up. false
// when the query must not answer; *result then holds what it returns.
bool Input_PrepareQuery(int* result);

// ---- Keyboard ----------------------------------------------------------------

// 1 when the key (0-255) is down after one refresh, else 0.
int Key_IsDown(int code);
// After one refresh, 256 bytes of 0 or 1 by key code into the buffer; 0.
int Key_CopyStateTable(uint8_t* buffer);
// Refreshes the key table from the keyboard unless a refresh already runs;
// pump non-zero runs one message pass first. 1 when the keyboard was read.
int Key_RefreshStateOnce(int pump);
// The Win32 keyboard state (256 bytes by virtual key) into the key table by
// key code; the table is cleared first.
void Key_TranslateVirtualKeys(const uint8_t* virtualKeys, uint8_t* keyTable);
// The mouse-button bytes of a Win32 keyboard state; the fourth and fifth
// buttons exist from Vista on (systemCode 0x108 and above).
void Key_StoreWin32MouseButtons(const uint8_t* virtualKeys, int systemCode);
// Mouse bits of the Win32 mouse-button bytes under the same rule.
int Mouse_BitsFromWin32Buttons(const uint8_t* buttons, int systemCode);

// The first held key code (Caps Lock, Kana and Kanji skipped), 68 for message
// key flag A; -1 for a pad button or a mouse button in the client area; 0 for
// nothing; -1 without a main window. Kinds: 1 keyboard, 2 pads, 4 mouse.
int Input_CheckAny(int kinds);

// Set or clear the flags another process drives through the private window
// messages 0x046F (A) and 0x0470 (B); 0.
int Key_SetMessageKeyFlagA();
int Key_ClearMessageKeyFlagA();
int Key_SetMessageKeyFlagB();
int Key_ClearMessageKeyFlagB();

// ---- Mouse -------------------------------------------------------------------

// Button bits: 1 left, 2 right, 4 middle, 8 fourth, 16 fifth (32-128 from a
// device mouse only).
int Mouse_GetButtons();
// Cursor position in draw-screen coordinates; 0.
int Mouse_GetPosition(int* x, int* y);
// Moves the cursor to a draw-screen position; 0.
int Mouse_SetPosition(int x, int y);
// Whole wheel notches since the last clearing call.
int Mouse_GetWheelDelta(int clear);
// Whole notches (120 units each) of any sum; with clear set the sum keeps
// only the remainder.
int Mouse_TakeWheelNotches(int* sum, int clear);

// Appends a button press (button 1 left, 2 right, 4 middle) at a draw-screen
// point; a full log drops the event. 0.
int Mouse_StockPressLog(int button, int x, int y);
// Appends a press (kind 0) or release (kind 1). Two of the same kind in a row
// get an inserted entry of the other kind at (-100, -100) between them. 0.
int Mouse_StockClickLog(int button, int x, int y, int kind, int inserted);

// ---- Touch -------------------------------------------------------------------

// Stores a copy of the report as the current one; 0, or -1 for a null report.
int Touch_AddInputData(const TOUCH_REPORT* report);
int Touch_GetCount();
// Point index (from 0) of the current report; outputs may be null. 0, or -1
// for an index outside the report.
int Touch_GetPoint(int index, int* x, int* y, int* id, int* device, int* fifth);

}  // namespace Tovix
