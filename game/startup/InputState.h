// The one input record of the game. Once a frame PollInput reads keyboard,
// pad and mouse and turns them into the game's basic buttons, directions in
// their several readings, the modifier and function keys, the mouse, the
// wheel and the raw key tables; everything else reads input only from here.
// The same record carries what commands ask of the next poll (forced keys,
// buttons, mouse and wheel) and the per-key enables.
#pragma once
#include <cstdint>
#include <string>

#include "TvInput.h"
#include "TvInputPad.h"

struct Game_SystemState;

constexpr int32_t INPUT_KEY_COUNT = 256;
constexpr int32_t FORCED_MOUSE_NONE = -1000;
constexpr int32_t KEYBOARD_CODE_FIRST = 100;
constexpr int32_t KEYBOARD_CODE_LAST = 355;
constexpr int32_t PAD_CODE_FIRST = 301;
constexpr int32_t PAD_CODE_LAST = 320;
// The key table's index of Print Screen.
constexpr int32_t INPUT_KEY_PRINT_SCREEN = 183;

// Indexes of the basic inputs in the forced and enable arrays.
enum : int32_t {
    BASIC_CONFIRM = 0,
    BASIC_CANCEL = 1,
    BASIC_SUB = 2,
    BASIC_UP = 3,
    BASIC_DOWN = 4,
    BASIC_LEFT = 5,
    BASIC_RIGHT = 6,
    BASIC_INPUT_COUNT = 7,
};

// Indexes of the four game buttons (device and effective).
enum : int32_t {
    BUTTON_CONFIRM = 0,
    BUTTON_CANCEL = 1,
    BUTTON_SUB = 2,
    BUTTON_11 = 3,
    BUTTON_COUNT = 4,
};

// Indexes of the function keys F2 to F12 (F1 has none).
enum : int32_t {
    FKEY_F2,
    FKEY_F3,
    FKEY_F4,
    FKEY_F5,
    FKEY_F6,
    FKEY_F7,
    FKEY_F8,
    FKEY_F9,
    FKEY_F10,
    FKEY_F11,
    FKEY_F12,
    FKEY_COUNT,
};

// Directions in the layout of a numeric keypad.
enum : int32_t {
    DIRECTION_NONE = 0,
    DIRECTION_DOWN = 2,
    DIRECTION_LEFT = 4,
    DIRECTION_RIGHT = 6,
    DIRECTION_UP = 8,
};

struct Game_InputState {
    uint8_t MouseHeldSticky[3] = {};  // left, right, middle
    uint8_t UpHeld = 0, DownHeld = 0, LeftHeld = 0, RightHeld = 0;
    uint8_t CtrlHeld = 0, ShiftHeld = 0, CtrlPressed = 0, ShiftPressed = 0, AltHeld = 0;
    uint8_t UpPressed = 0, DownPressed = 0, LeftPressed = 0, RightPressed = 0;
    uint8_t UpWins = 0, DownWins = 0, LeftWins = 0, RightWins = 0;
    uint8_t FourWayLast[4] = {};  // up, down, left, right
    uint8_t MouseHeld[3] = {};
    uint8_t MousePressed[3] = {};
    int32_t MouseX = 0, MouseY = 0;
    int32_t Direction8 = 0, Direction4 = 0, Direction4Pressed = 0, Direction4Repeat = 0, Direction8Changed = 0,
            Direction8Repeat = 0;
    int32_t Wheel = 0;
    int32_t MouseMoveX = 0, MouseMoveY = 0;
    int32_t VerticalHeld = 0, VerticalPressed = 0, VerticalRepeat = 0;
    int32_t HorizontalHeld = 0, HorizontalPressed = 0, HorizontalRepeat = 0;
    uint8_t DeviceHeld[BUTTON_COUNT] = {};
    uint8_t DevicePressed[BUTTON_COUNT] = {};
    uint8_t ButtonHeld[BUTTON_COUNT] = {};  // effective: the devices', or the replay's
    uint8_t ButtonPressed[BUTTON_COUNT] = {};
    uint8_t FKeyHeld[FKEY_COUNT] = {};
    uint8_t FKeyPressed[FKEY_COUNT] = {};
    uint8_t F10Released = 0;
    uint8_t ScreenshotKeyHeld = 0, ScreenshotKeyPressed = 0;
    int32_t PreviousMouseX = 0, PreviousMouseY = 0;
    int32_t RawMouseX = 0, RawMouseY = 0;
    uint8_t KeyTable[INPUT_KEY_COUNT] = {};
    uint8_t RawKeyTable[INPUT_KEY_COUNT] = {};
    uint8_t PreviousKeyTable[INPUT_KEY_COUNT] = {};
    int32_t ConfirmRepeatPulse = 0, CancelRepeatPulse = 0;
    int32_t ConfirmHeldCount = 0, CancelHeldCount = 0;
    uint8_t EnterHeld = 0, EnterPressed = 0;
    uint32_t PadBits = 0;
    uint8_t ForcedBasic[BASIC_INPUT_COUNT] = {};
    uint8_t ForcedKeys[INPUT_KEY_COUNT] = {};
    uint8_t ForcedMouseLeft = 0, ForcedMouseMiddle = 0, ForcedMouseRight = 0, ForcedWheelFlag = 0;
    int32_t ForcedMouseX = FORCED_MOUSE_NONE, ForcedMouseY = FORCED_MOUSE_NONE, ForcedWheel = FORCED_MOUSE_NONE;
    uint8_t KeyEnabled[INPUT_KEY_COUNT];
    uint8_t BasicEnabled[BASIC_INPUT_COUNT] = {1, 1, 1, 1, 1, 1, 1};
    uint8_t PlayerUseEnabled[BASIC_INPUT_COUNT] = {1, 1, 1, 1, 1, 1, 1};
    uint8_t MouseEnabled = 1, PadEnabled = 1;
    uint8_t EscHeld = 0, EscPressed = 0;
    uint8_t HatUsable = 1;
    uint8_t WindowsKeyHeld = 0, WindowsKeyPressed = 0;
    Tovix::JOYPAD_RAW_STATE PadRaw{};
    Tovix::JOYPAD_XINPUT_STATE PadXInput{};
    uint8_t EnterForced = 0;
    int32_t HatValue = -1, HatLastStraight = -1, HatFourWay = -1;
    // X, Y, Rx, Ry, left and right trigger (-1 without XInput), Z.
    int32_t Sticks[7] = {};
    uint8_t SimulationFlag = 0;

    Game_InputState();
};

extern Game_InputState GameInput;

// The devices as the poll reads them. Tests script their own; the defaults
// are the library's.
struct Game_InputDevices {
    int (*WindowActive)();
    int (*CopyKeys)(uint8_t* table);
    int (*PadButtonBits)(int pad);
    int (*PadRawState)(int pad, Tovix::JOYPAD_RAW_STATE* state);
    int (*PadXInputState)(int pad, Tovix::JOYPAD_XINPUT_STATE* state);
    int (*SetPadDeadZone)(int pad, double zone);
    int (*MousePosition)(int* x, int* y);
    int (*MouseButtons)();
    int (*WheelDelta)(int clear);
    // The system's own report of Print Screen (1 down), apart from the keys.
    int (*PrintScreenDown)();
};
extern Game_InputDevices InputDevices;
extern const Game_InputDevices LibraryInputDevices;

// Reads the devices (or the replay) into GameInput.
void PollInput();
// Puts back the start values of what commands change: enables, forcing,
// mouse and wheel, the key tables and the pad values.
void ResetSystemCommandState();
// Forgets the poll's remembered previous frame (a new process or test).
void ResetInputPoll();

// Assigns a keyboard code (100-355) or pad code (301-320) to slot 0
// confirm, 1 cancel, 2 sub; a slot holding the same value swaps. Null state:
// the global system state.
void SetKeyConfig(int32_t code, int32_t slot, uint8_t keyboard, Game_SystemState* state);
int32_t GetKeyConfig(int32_t slot, uint8_t keyboard, const Game_SystemState* state);
std::string GetPadButtonName(int32_t slot, uint8_t keyboard);
std::string GetKeyName(int32_t keyIndex);
int32_t GetPressedKeyCode(uint8_t once, uint8_t keep, int32_t* last, int32_t query);
int32_t GetPressedPadCode(uint8_t once, uint8_t keep, int32_t* last, int32_t query);
// The pad mask a pad code (301-320) is stored as; 0 out of range.
uint32_t PadCodeMask(int32_t code);
