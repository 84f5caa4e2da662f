/*
 * Polls the keyboard, pad and mouse into the global GameInput. PollInput masks the keys with the
 * enables and the forced keys, then takes the basic inputs either from the devices, recording
 * them, or from the replay. Presses, repeats and directions come from comparing this poll with
 * Memory, the state kept from the previous one, so each part of Memory is overwritten only after
 * it was compared. Forced input is dropped at the end of the poll. The functions behind the poll
 * configure, name and look up key and pad codes.
 */
#include "startup/InputState.h"

#include <algorithm>
#include <cstring>

#include "TvPlatform.h"
#include "TvWindow.h"
#include "data/GameFailureHooks.h"
#include "lang/MessageLookup.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"
#include "startup/InputReplay.h"

using namespace Tovix;

Game_InputState GameInput;

// PollInput drops an unforced key whose byte here is 0, so the keys have to start enabled.
Game_InputState::Game_InputState() { std::memset(KeyEnabled, 1, sizeof KeyEnabled); }

namespace {

int LibraryWindowActive() { return Window_GetActiveFlag(); }

// Key indexes the poll reads.
enum : int32_t {
    KEY_ESC = 1,
    KEY_BACKSPACE = 14,
    KEY_ENTER = 28,
    KEY_LEFT_CTRL = 29,
    KEY_LEFT_SHIFT = 42,
    KEY_RIGHT_SHIFT = 54,
    KEY_LEFT_ALT = 56,
    KEY_SPACE = 57,
    KEY_F2 = 60,
    KEY_SCROLL_LOCK = 70,
    KEY_PAD_8 = 72,
    KEY_PAD_4 = 75,
    KEY_PAD_6 = 77,
    KEY_PAD_2 = 80,
    KEY_PAD_0 = 82,
    KEY_F11 = 87,
    KEY_F12 = 88,
    KEY_148 = 148,
    KEY_PAD_ENTER = 156,
    KEY_RIGHT_CTRL = 157,
    KEY_PRINT_SCREEN = INPUT_KEY_PRINT_SCREEN,
    KEY_RIGHT_ALT = 184,
    KEY_PAUSE = 197,
    KEY_UP = 200,
    KEY_LEFT = 203,
    KEY_RIGHT = 205,
    KEY_DOWN = 208,
    KEY_INSERT = 210,
    KEY_LEFT_WIN = 219,
    KEY_RIGHT_WIN = 220,
};

constexpr uint32_t PAD_BIT_BUTTON_11 = 0x4000;
constexpr uint32_t PAD_BIT_BUTTON_12 = 0x8000;
constexpr int32_t TRIGGER_PRESSED = 10;
// A stick counts as pushed only beyond this value: 49 is still centred, 50 is a direction.
constexpr int32_t STICK_THRESHOLD = 49;
constexpr double FIRST_POLL_DEAD_ZONE = 0.15;
constexpr int32_t PAD_1 = 1;

// What the poll remembers of the previous frame.
struct InputPollMemory {
    uint8_t Raw[4] = {};  // up, down, left, right
    int32_t Direction8 = 0;
    // Polls for which Direction8 has stayed the same, starting at 0 on the poll where it changed.
    int32_t RepeatCount = 0;
    // Two histories are kept because the devices and the game's buttons differ in a replay: this
    // one follows the real devices, the next one the buttons the game sees.
    uint8_t Device[BUTTON_COUNT] = {};
    uint8_t Effective[BUTTON_COUNT] = {};
    uint8_t Ctrl = 0, Shift = 0, Screenshot = 0, Enter = 0, Windows = 0, Esc = 0;
    uint8_t FKeys[FKEY_COUNT] = {};
    uint8_t Mouse[3] = {};
    // Whether the window was active in the last poll (0) and in the one before it (1).
    uint8_t ActiveBefore[2] = {};
    // Set again by ResetInputPoll, so the poll after a reset sends the dead zone to the pad once
    // more.
    bool DeadZonePending = true;
};
InputPollMemory Memory;

bool Held(const uint8_t* table, int32_t key) { return table[key] != 0; }

// Every press flag is this comparison, so the history passed in must still be the previous poll's.
uint8_t NewlyPressed(uint8_t now, uint8_t before) { return now && !before ? 1 : 0; }

void ReadPad(Game_InputState& in, bool padRead) {
    in.PadBits = 0;
    if (padRead) {
        in.PadBits = uint32_t(InputDevices.PadButtonBits(PAD_1));
        InputDevices.PadRawState(PAD_1, &in.PadRaw);
        if (InputDevices.PadXInputState(PAD_1, &in.PadXInput) == 0) {
            // The triggers are analogue; adding them to the bit mask lets them be configured and
            // recorded like ordinary buttons.
            if (in.PadXInput.LeftTrigger >= TRIGGER_PRESSED) in.PadBits |= PAD_BIT_BUTTON_11;
            if (in.PadXInput.RightTrigger >= TRIGGER_PRESSED) in.PadBits |= PAD_BIT_BUTTON_12;
        }
        InputDevices.PadRawState(PAD_1, &in.PadRaw);
        // ReadDirections ignores the hat while HatUsable is 0. One centred reading turns it on,
        // and later readings do not turn it off.
        if (in.PadRaw.Pov[0] == -1) in.HatUsable = 1;
    } else {
        in.PadRaw = JOYPAD_RAW_STATE{};
        // A cleared state would leave the hat at 0, which means up, so it is set to centred by
        // hand.
        in.PadRaw.Pov[0] = -1;
    }
}

// A diagonal hat reading becomes the straight direction that is not the
// last straight one.
int32_t FourWayOfDiagonal(int32_t hat, int32_t lastStraight) {
    // Angles are hundredths of a degree clockwise from up. Coming from up (0), a reading of 4500
    // gives 9000, right: the direction just added wins over the old one. Other readings give -2,
    // which is no hat angle, and the caller then changes nothing.
    switch (hat) {
        case 4500: return lastStraight == 0 ? 9000 : 0;
        case 13500: return lastStraight == 18000 ? 9000 : 18000;
        case 22500: return lastStraight == 18000 ? 27000 : 18000;
        case 31500: return lastStraight == 0 ? 27000 : 0;
        default: return -2;
    }
}

void ReadSticksAndHat(Game_InputState& in, bool padRead) {
    if (!padRead) {
        for (int32_t& value : in.Sticks) value = 0;
        // -1 marks a trigger without a reading, as opposed to a released one at 0.
        in.Sticks[4] = in.Sticks[5] = -1;
        in.HatValue = in.HatLastStraight = in.HatFourWay = -1;
        return;
    }
    JOYPAD_RAW_STATE raw{};
    InputDevices.PadRawState(PAD_1, &raw);
    JOYPAD_XINPUT_STATE x{};
    const bool xinput = InputDevices.PadXInputState(PAD_1, &x) == 0;
    in.Sticks[0] = raw.X;
    in.Sticks[1] = raw.Y;
    in.Sticks[2] = raw.Rx;
    in.Sticks[3] = raw.Ry;
    in.Sticks[4] = xinput ? x.LeftTrigger : -1;
    in.Sticks[5] = xinput ? x.RightTrigger : -1;
    in.Sticks[6] = raw.Z;
    in.HatValue = raw.Pov[0];
    // Lets through 0, 9000, 18000 and 27000. The straight direction is remembered to resolve a
    // diagonal that follows it.
    if (in.HatValue >= 0 && in.HatValue % 9000 == 0 && in.HatValue < 36000) {
        in.HatLastStraight = in.HatFourWay = in.HatValue;
    } else {
        const int32_t fourWay = FourWayOfDiagonal(in.HatValue, in.HatLastStraight);
        if (fourWay != -2) in.HatFourWay = fourWay;
    }
}

bool HatIn(const Game_InputState& in, uint32_t low, uint32_t high) {
    // As an unsigned number the centred hat, -1, becomes 4294967295 and falls outside the ranges
    // the caller asks for. Both ends count, so 4500 lies in the range of up and in that of right,
    // which gives the diagonal.
    const uint32_t hat = uint32_t(in.HatValue);
    return hat >= low && hat <= high;
}

void ReadDirections(Game_InputState& in, bool active, bool stickOn, bool hatOn) {
    const uint8_t* keys = in.KeyTable;
    const bool hat = in.HatUsable && hatOn;
    const int32_t x = in.Sticks[0], y = in.Sticks[1];
    // Keys count whatever the stick setting is; stickOn switches off the stick alone.
    auto device = [&](int32_t basic, bool stick, int32_t key1, int32_t key2) {
        return active && in.BasicEnabled[basic] && ((stickOn && stick) || Held(keys, key1) || Held(keys, key2));
    };
    // Up needs two hat ranges because it lies across the point where the angle wraps from 36000 to
    // 0. Negative y is up on the stick.
    in.UpHeld = in.ForcedBasic[BASIC_UP] || device(BASIC_UP, y < -STICK_THRESHOLD, KEY_UP, KEY_PAD_8) ||
                (hat && (HatIn(in, 0, 4500) || HatIn(in, 31500, 36000)));
    in.DownHeld = in.ForcedBasic[BASIC_DOWN] || device(BASIC_DOWN, y > STICK_THRESHOLD, KEY_DOWN, KEY_PAD_2) ||
                  (hat && HatIn(in, 13500, 22500));
    in.LeftHeld = in.ForcedBasic[BASIC_LEFT] || device(BASIC_LEFT, x < -STICK_THRESHOLD, KEY_LEFT, KEY_PAD_4) ||
                  (hat && HatIn(in, 22500, 31500));
    in.RightHeld = in.ForcedBasic[BASIC_RIGHT] || device(BASIC_RIGHT, x > STICK_THRESHOLD, KEY_RIGHT, KEY_PAD_6) ||
                   (hat && HatIn(in, 4500, 13500));
}

void ReadMouse(Game_InputState& in, bool active) {
    std::memset(in.MouseHeld, 0, sizeof in.MouseHeld);
    std::memset(in.MousePressed, 0, sizeof in.MousePressed);
    const bool read = active && in.MouseEnabled;
    // Starting from the last raw position keeps the pointer in place while the window is inactive
    // or the mouse is disabled. A forced coordinate replaces either source.
    int32_t x = in.RawMouseX, y = in.RawMouseY;
    if (read) InputDevices.MousePosition(&x, &y);
    if (in.ForcedMouseX != FORCED_MOUSE_NONE) x = in.ForcedMouseX;
    if (in.ForcedMouseY != FORCED_MOUSE_NONE) y = in.ForcedMouseY;
    // Tested in unscaled pixels, before the division by the magnification further down.
    const bool inside = x >= 0 && x <= ScreenWidth && y >= 0 && y <= ScreenHeight;
    const int buttons = read ? InputDevices.MouseButtons() : 0;
    // Left, right, middle: their library bits and forced bytes.
    const int bits[3] = {1, 2, 4};
    const uint8_t forced[3] = {in.ForcedMouseLeft, in.ForcedMouseRight, in.ForcedMouseMiddle};
    for (int i = 0; i < 3; ++i) {
        bool held = forced[i] != 0;
        // A press has to begin inside the screen, but a button already held stays held when the
        // pointer is dragged out, until it is let go.
        if (!held && read && (inside || Memory.Mouse[i])) held = (buttons & bits[i]) != 0;
        in.MouseHeld[i] = held ? 1 : 0;
        in.MousePressed[i] = NewlyPressed(in.MouseHeld[i], Memory.Mouse[i]);
        Memory.Mouse[i] = in.MouseHeld[i];
        in.MouseHeldSticky[i] = in.MouseHeld[i];
    }
    if (in.ForcedWheelFlag) {
        in.Wheel = in.ForcedWheel;
    } else if (read) {
        const int32_t delta = InputDevices.WheelDelta(1);
        // The wheel counts only if both previous polls were active too. After the window is
        // activated, that is from the third active poll on.
        in.Wheel = Memory.ActiveBefore[0] && Memory.ActiveBefore[1] ? delta : 0;
    } else {
        in.Wheel = 0;
    }
    // Kept before clamping and scaling, because the next poll may start from these values; a
    // scaled position would be divided a second time.
    in.RawMouseX = x;
    in.RawMouseY = y;
    // A cursor hidden by the system state still shows while the window is inactive or the pointer
    // is above the screen, at y below -1. At y = -1 neither branch acts, so the cursor does not
    // flicker on the border.
    if (SystemState.CursorVisible == 0) {
        if (active) {
            const int shown = Window_GetMouseDispFlag();
            if (y >= 0 && shown) Window_SetCursorVisible(0);
            if (y < -1 && !shown) Window_SetCursorVisible(1);
        } else {
            Window_SetCursorVisible(1);
        }
    }
    x = std::clamp(x, 0, ScreenWidth);
    y = std::clamp(y, 0, ScreenHeight);
    // Brings the position to game pixels: at magnification 2, 301 becomes 150.
    if (ScreenMagnification >= 2) {
        x /= ScreenMagnification;
        y /= ScreenMagnification;
    }
    // Measured in game pixels from PreviousMouseX and PreviousMouseY. MoveMouseTo sets those as
    // well, so a jump made by the game does not show up as movement.
    in.MouseMoveX = x - in.PreviousMouseX;
    in.MouseMoveY = y - in.PreviousMouseY;
    in.PreviousMouseX = in.MouseX = x;
    in.PreviousMouseY = in.MouseY = y;
}

void ReadModifiers(Game_InputState& in, bool active) {
    const uint8_t* k = in.KeyTable;
    const uint8_t ctrl = active && (Held(k, KEY_LEFT_CTRL) || Held(k, KEY_RIGHT_CTRL));
    const uint8_t shift = active && (Held(k, KEY_LEFT_SHIFT) || Held(k, KEY_RIGHT_SHIFT));
    const uint8_t shot = active && (Held(k, KEY_PRINT_SCREEN) || Held(k, KEY_SCROLL_LOCK) || Held(k, KEY_PAUSE));
    in.CtrlHeld = ctrl;
    in.ShiftHeld = shift;
    in.CtrlPressed = NewlyPressed(ctrl, Memory.Ctrl);
    in.ShiftPressed = NewlyPressed(shift, Memory.Shift);
    in.ScreenshotKeyHeld = shot;
    in.ScreenshotKeyPressed = NewlyPressed(shot, Memory.Screenshot);
    in.AltHeld = active && (Held(k, KEY_LEFT_ALT) || Held(k, KEY_RIGHT_ALT));
    // Not tied to the active window, so a forced Enter counts in the background too. Real keys
    // cannot slip in there, because the poll leaves the key table empty while the window is
    // inactive.
    in.EnterHeld = Held(k, KEY_ENTER);
    in.EnterPressed = NewlyPressed(in.EnterHeld, Memory.Enter);
    // Read from the raw table, which is filled even while the window is inactive and ignores the
    // key enables.
    const uint8_t windows = Held(in.RawKeyTable, KEY_LEFT_WIN) || Held(in.RawKeyTable, KEY_RIGHT_WIN);
    in.WindowsKeyHeld = windows;
    in.WindowsKeyPressed = NewlyPressed(windows, Memory.Windows);
    Memory.Ctrl = ctrl;
    Memory.Shift = shift;
    Memory.Screenshot = shot;
    Memory.Enter = in.EnterHeld;
    Memory.Windows = windows;
}

bool KeyOfCode(const uint8_t* keys, int32_t code) {
    // A configured code is the key index plus KEYBOARD_CODE_FIRST. The range test keeps a slot
    // holding some other number from reading outside the table.
    return code >= KEYBOARD_CODE_FIRST && code <= KEYBOARD_CODE_LAST && keys[code - KEYBOARD_CODE_FIRST] != 0;
}

void ReadBasicButtons(Game_InputState& in, bool active) {
    const uint8_t* k = in.KeyTable;
    const Game_SystemState& s = SystemState;
    const uint32_t pad = in.PadBits;
    // No test of the active window is needed for confirm, cancel and sub: in an inactive window
    // the pad bits are 0 and the key table holds forced keys alone.
    const bool confirm = in.ForcedBasic[BASIC_CONFIRM] ||
                         (in.BasicEnabled[BASIC_CONFIRM] &&
                          ((pad & uint32_t(s.PadBits[0])) || KeyOfCode(k, s.KeyCodes[0]) || Held(k, KEY_ENTER) ||
                           Held(k, KEY_SPACE) || Held(k, KEY_PAD_ENTER)));
    const bool cancel = in.ForcedBasic[BASIC_CANCEL] ||
                        (in.BasicEnabled[BASIC_CANCEL] &&
                         ((pad & uint32_t(s.PadBits[1])) || KeyOfCode(k, s.KeyCodes[1]) || Held(k, KEY_PAD_0) ||
                          Held(k, KEY_INSERT) || Held(k, KEY_ESC) || Held(k, KEY_BACKSPACE)));
    const bool sub = in.ForcedBasic[BASIC_SUB] ||
                     (in.BasicEnabled[BASIC_SUB] && ((pad & uint32_t(s.PadBits[2])) || Held(k, KEY_LEFT_SHIFT) ||
                                                     Held(k, KEY_RIGHT_SHIFT) || KeyOfCode(k, s.KeyCodes[2])));
    in.DeviceHeld[BUTTON_CONFIRM] = confirm;
    in.DeviceHeld[BUTTON_CANCEL] = cancel;
    in.DeviceHeld[BUTTON_SUB] = sub;
    in.DeviceHeld[BUTTON_11] = active && (pad & PAD_BIT_BUTTON_11) != 0;
    for (int b = 0; b < BUTTON_COUNT; ++b) {
        // PollInput updates Memory.Device only after this function has returned, so it still holds
        // the previous poll here.
        in.DevicePressed[b] = NewlyPressed(in.DeviceHeld[b], Memory.Device[b]);
        in.ButtonHeld[b] = in.DeviceHeld[b];
    }
    in.EscHeld = Held(k, KEY_ESC);
    in.EscPressed = NewlyPressed(in.EscHeld, Memory.Esc);
    Memory.Esc = in.EscHeld;
}

// The live buttons a replay can be sped up or stopped with: the devices
// without enables or forcing.
void ReadLiveButtons(Game_InputState& in) {
    const uint8_t* k = in.KeyTable;
    const Game_SystemState& s = SystemState;
    const uint32_t pad = in.PadBits;
    // Clearing both arrays first leaves button 11 and the device presses at 0 during a replay,
    // since only three held flags are filled in below.
    std::memset(in.DeviceHeld, 0, sizeof in.DeviceHeld);
    std::memset(in.DevicePressed, 0, sizeof in.DevicePressed);
    in.DeviceHeld[BUTTON_CONFIRM] = (pad & uint32_t(s.PadBits[0])) || KeyOfCode(k, s.KeyCodes[0]) ||
                                    Held(k, KEY_ENTER) || Held(k, KEY_SPACE);
    in.DeviceHeld[BUTTON_CANCEL] = (pad & uint32_t(s.PadBits[1])) || KeyOfCode(k, s.KeyCodes[1]) ||
                                   Held(k, KEY_PAD_0) || Held(k, KEY_INSERT) || Held(k, KEY_148) ||
                                   Held(k, KEY_ESC) || Held(k, KEY_BACKSPACE);
    in.DeviceHeld[BUTTON_SUB] = (pad & uint32_t(s.PadBits[2])) || Held(k, KEY_LEFT_SHIFT) ||
                                Held(k, KEY_RIGHT_SHIFT) || KeyOfCode(k, s.KeyCodes[2]);
}

uint8_t FrameCode(const Game_InputState& in) {
    // The products work as bits only because each flag is exactly 0 or 1; a 2 would spill into the
    // neighbouring input. Up with confirm gives 1 + 16 = 17.
    return uint8_t(in.UpHeld * REPLAY_BIT_UP + in.DownHeld * REPLAY_BIT_DOWN + in.LeftHeld * REPLAY_BIT_LEFT +
                   in.RightHeld * REPLAY_BIT_RIGHT + in.ButtonHeld[BUTTON_CONFIRM] * REPLAY_BIT_CONFIRM +
                   in.ButtonHeld[BUTTON_CANCEL] * REPLAY_BIT_CANCEL + in.ButtonHeld[BUTTON_SUB] * REPLAY_BIT_SUB +
                   in.ButtonHeld[BUTTON_11] * REPLAY_BIT_BUTTON_11);
}

void TakeReplayStep(Game_InputState& in) {
    uint8_t out[8];
    StepInputReplay(InputReplay, out);
    in.UpHeld = out[0];
    in.DownHeld = out[1];
    in.LeftHeld = out[2];
    in.RightHeld = out[3];
    // The button indexes have to keep the recording's order: confirm, cancel, sub, button 11.
    for (int b = 0; b < BUTTON_COUNT; ++b) in.ButtonHeld[b] = out[4 + b];
}

// One pair (up/down or left/right): a newly held direction wins, a released
// one gives way to the other when that is held; the second decided wins a
// tie.
void DecidePair(uint8_t firstHeld, uint8_t firstBefore, uint8_t secondHeld, uint8_t secondBefore, uint8_t& firstWins,
                uint8_t& secondWins) {
    // With up held, a new press of down makes down win; letting go of down while up is still held
    // gives the win back to up. The winners carry over between polls, and at most one of the two
    // is set.
    if (firstHeld && !firstBefore) {
        firstWins = 1;
        secondWins = 0;
    } else if (!firstHeld) {
        firstWins = 0;
        if (secondHeld) secondWins = 1;
    }
    if (secondHeld && !secondBefore) {
        secondWins = 1;
        firstWins = 0;
    } else if (!secondHeld) {
        secondWins = 0;
        if (firstHeld) firstWins = 1;
    }
}

int32_t EightWay(const Game_InputState& in) {
    // Numbers follow a numeric keypad: 8 is up, 2 down, 4 left, 6 right, the odd numbers are
    // diagonals, and 0 means no direction.
    if (in.UpWins) return in.LeftWins ? 7 : in.RightWins ? 9 : 8;
    if (in.DownWins) return in.LeftWins ? 1 : in.RightWins ? 3 : 2;
    if (in.LeftWins) return 4;
    if (in.RightWins) return 6;
    return 0;
}

void DecideFourWay(Game_InputState& in) {
    const uint8_t held[4] = {in.UpHeld, in.DownHeld, in.LeftHeld, in.RightHeld};
    // Which direction takes over when the current one is released, by index up, down, left, right.
    // The opposite one is tried first.
    static const int32_t fallback[4][3] = {{1, 2, 3}, {0, 2, 3}, {3, 0, 1}, {2, 0, 1}};
    for (int d = 0; d < 4; ++d) {
        // The newest press takes the direction alone. Holding left and then pressing up gives up;
        // releasing up finds down not held and returns to left. If several go down in one poll,
        // the last in index order wins.
        if (held[d] && !Memory.Raw[d]) {
            for (int other = 0; other < 4; ++other) in.FourWayLast[other] = other == d ? 1 : 0;
        } else if (!held[d]) {
            in.FourWayLast[d] = 0;
            const bool any = in.FourWayLast[0] || in.FourWayLast[1] || in.FourWayLast[2] || in.FourWayLast[3];
            if (!any) {
                for (int32_t next : fallback[d]) {
                    if (held[next]) {
                        in.FourWayLast[next] = 1;
                        break;
                    }
                }
            }
        }
    }
    static const int32_t numbers[4] = {DIRECTION_UP, DIRECTION_DOWN, DIRECTION_LEFT, DIRECTION_RIGHT};
    in.Direction4 = 0;
    for (int d = 0; d < 4; ++d) {
        if (in.FourWayLast[d]) in.Direction4 = numbers[d];
    }
}

bool Pulses(int32_t count, int32_t first, int32_t interval) {
    // With first 20 and interval 5, pulses fall on counts 20, 25, 30 and so on. The interval must
    // not be 0, which the caller ensures.
    return count == first || (count > first && (count - first) % interval == 0);
}

void DecideDirections(Game_InputState& in) {
    DecidePair(in.UpHeld, Memory.Raw[0], in.DownHeld, Memory.Raw[1], in.UpWins, in.DownWins);
    DecidePair(in.LeftHeld, Memory.Raw[2], in.RightHeld, Memory.Raw[3], in.LeftWins, in.RightWins);
    in.Direction8 = EightWay(in);
    // Counts from 0 on the poll of the change, while the button counts start at 1. With a first
    // delay of 20, a direction therefore pulses on its 21st poll and a button on its 20th.
    Memory.RepeatCount = in.Direction8 == 0 || in.Direction8 != Memory.Direction8 ? 0 : Memory.RepeatCount + 1;
    DecideFourWay(in);
    in.VerticalHeld = in.UpWins ? DIRECTION_UP : in.DownWins ? DIRECTION_DOWN : 0;
    in.HorizontalHeld = in.LeftWins ? DIRECTION_LEFT : in.RightWins ? DIRECTION_RIGHT : 0;
    const uint8_t held[4] = {in.UpHeld, in.DownHeld, in.LeftHeld, in.RightHeld};
    uint8_t* pressed[4] = {&in.UpPressed, &in.DownPressed, &in.LeftPressed, &in.RightPressed};
    static const int32_t numbers[4] = {DIRECTION_UP, DIRECTION_DOWN, DIRECTION_LEFT, DIRECTION_RIGHT};
    in.Direction4Pressed = 0;
    for (int d = 0; d < 4; ++d) {
        *pressed[d] = NewlyPressed(held[d], Memory.Raw[d]);
        // When two directions are pressed in the same poll, the later one in the order up, down,
        // left, right is reported.
        if (*pressed[d]) in.Direction4Pressed = numbers[d];
    }
    // Reports the new direction on the poll it changes, including a change from one diagonal to
    // another; a release gives 0.
    in.Direction8Changed = in.Direction8 != Memory.Direction8 ? in.Direction8 : 0;
    // Asks for a real press of the winning direction. Falling back to up because down was released
    // changes VerticalHeld but is no press.
    in.VerticalPressed = (in.VerticalHeld == DIRECTION_DOWN && in.DownPressed)  ? DIRECTION_DOWN
                         : (in.VerticalHeld == DIRECTION_UP && in.UpPressed)   ? DIRECTION_UP
                                                                               : 0;
    in.HorizontalPressed = (in.HorizontalHeld == DIRECTION_LEFT && in.LeftPressed)    ? DIRECTION_LEFT
                           : (in.HorizontalHeld == DIRECTION_RIGHT && in.RightPressed) ? DIRECTION_RIGHT
                                                                                       : 0;
    // Timings are divided by the frame step so that repeats keep their pace: a delay of 20 at step
    // 2 becomes 10 polls. Every result is at least 1, which keeps the modulo in Pulses valid.
    const int32_t step = std::max(FrameStep, 1);
    const int32_t first = std::max(SystemState.InputTiming[0] / step, 1);
    const int32_t interval = std::max(SystemState.InputTiming[1] / step, 1);
    in.ConfirmRepeatPulse = Pulses(in.ConfirmHeldCount, first, interval) ? 1 : 0;
    in.CancelRepeatPulse = Pulses(in.CancelHeldCount, first, interval) ? 1 : 0;
    const bool repeat = Pulses(Memory.RepeatCount, first, interval);
    // Between pulses the field falls back to the press, so it carries the first press and the
    // repeats together.
    in.Direction4Repeat = repeat ? in.Direction4 : in.Direction4Pressed;
    in.Direction8Repeat = repeat ? in.Direction8 : in.Direction8Changed;
    in.VerticalRepeat = repeat ? in.VerticalHeld : in.VerticalPressed;
    in.HorizontalRepeat = repeat ? in.HorizontalHeld : in.HorizontalPressed;
    // Updated last, since the comparisons above and DecideFourWay need the previous poll's
    // directions.
    Memory.Direction8 = in.Direction8;
    for (int d = 0; d < 4; ++d) Memory.Raw[d] = held[d];
}

void ReadFunctionKeys(Game_InputState& in, bool active) {
    // Each entry pairs with the slot at the same place in the table below, so the two must be
    // edited together. Key 67 is F9 and 66 is F8, hence their swapped places in both.
    static const int32_t keys[FKEY_COUNT] = {60, 61, 62, 63, 64, 65, 67, 66, 68, KEY_F11, KEY_F12};
    // The table is in F2..F12 order with F8 and F9 read from their keys.
    static const int32_t order[FKEY_COUNT] = {FKEY_F2, FKEY_F3, FKEY_F4, FKEY_F5, FKEY_F6, FKEY_F7,
                                              FKEY_F9, FKEY_F8, FKEY_F10, FKEY_F11, FKEY_F12};
    for (int i = 0; i < FKEY_COUNT; ++i) {
        const int32_t slot = order[i];
        const uint8_t held = active && in.KeyTable[keys[i]] == 1;
        in.FKeyHeld[slot] = held;
        in.FKeyPressed[slot] = NewlyPressed(held, Memory.FKeys[slot]);
        // Also set when the window becomes inactive while F10 is down, because the key then reads
        // as released.
        if (slot == FKEY_F10) in.F10Released = !held && Memory.FKeys[slot];
        Memory.FKeys[slot] = held;
    }
}

void ClearForcing(Game_InputState& in) {
    std::memset(in.ForcedBasic, 0, sizeof in.ForcedBasic);
    std::memset(in.ForcedKeys, 0, sizeof in.ForcedKeys);
    in.ForcedMouseLeft = in.ForcedMouseMiddle = in.ForcedMouseRight = in.ForcedWheelFlag = 0;
    // The no-force value cannot be 0 for the mouse, as 0 is a valid coordinate.
    in.ForcedMouseX = in.ForcedMouseY = in.ForcedWheel = FORCED_MOUSE_NONE;
}

}  // namespace

const Game_InputDevices LibraryInputDevices = {LibraryWindowActive, Key_CopyStateTable,
                                               Joypad_GetButtonBits, Joypad_GetRawState,
                                               Joypad_GetXInputState, Joypad_SetDeadZone,
                                               Mouse_GetPosition,    Mouse_GetButtons,
                                               Mouse_GetWheelDelta,  InputPlatform_PrintScreenDown};
// The poll reads its devices through this copy, so they can be replaced with other functions while
// the library's own table stays available.
Game_InputDevices InputDevices = LibraryInputDevices;

// With the history gone, a button still held counts as newly pressed in the next poll. GameInput
// itself is not changed.
void ResetInputPoll() { Memory = InputPollMemory(); }

void PollInput() {
    Game_InputState& in = GameInput;
    // A finished replay leaves the whole record as it was, presses included, until the replay mode
    // or the stop request changes.
    if (ReplayMode && ReplayStopRequest) return;
    in.UpHeld = in.DownHeld = in.LeftHeld = in.RightHeld = 0;
    in.CtrlHeld = in.ShiftHeld = 0;
    in.EscHeld = 0;
    const bool active = InputDevices.WindowActive() != 0;
    if (Memory.DeadZonePending) {
        InputDevices.SetPadDeadZone(PAD_1, FIRST_POLL_DEAD_ZONE);
        Memory.DeadZonePending = false;
    }
    const bool hatOn = SystemState.InputFlags[0] != 0;
    const bool stickOn = SystemState.InputFlags[1] != 0;
    const bool padRead = active && in.PadEnabled;
    ReadPad(in, padRead);
    // Saved before the table is cleared, because GetPressedKeyCode compares the two tables to find
    // a fresh press.
    std::memcpy(in.PreviousKeyTable, in.KeyTable, INPUT_KEY_COUNT);
    std::memset(in.KeyTable, 0, INPUT_KEY_COUNT);
    InputDevices.CopyKeys(in.RawKeyTable);
    if (active) InputDevices.CopyKeys(in.KeyTable);
    ReadSticksAndHat(in, padRead);
    for (int32_t key = 0; key < INPUT_KEY_COUNT; ++key) {
        // Forcing beats a disabled key. The result is exactly 0 or 1, which the later tests for ==
        // 1 depend on.
        in.KeyTable[key] = (in.KeyTable[key] && in.KeyEnabled[key]) || in.ForcedKeys[key] ? 1 : 0;
    }
    // Kept apart because ClearForcing wipes the forced keys before the poll ends.
    in.EnterForced = in.ForcedKeys[KEY_ENTER];
    in.Direction4 = in.Direction8 = 0;
    if (!ReplayMode) {
        ReadDirections(in, active, stickOn, hatOn);
        ReadMouse(in, active);
        ReadModifiers(in, active);
        ReadBasicButtons(in, active);
        // Comes after the directions and buttons were read, since the code combines both. Forced
        // basic inputs are part of those flags and so are recorded as well.
        if (!InputRecordingPaused) RecordReplayFrame(InputReplay, FrameCode(in));
    } else {
        ReadLiveButtons(in);
        // Overwrites the game's directions and buttons only; the live buttons stay in DeviceHeld.
        TakeReplayStep(in);
    }
    for (int b = 0; b < BUTTON_COUNT; ++b) {
        // Presses are worked out after both branches, which is why a recording needs to store held
        // inputs alone.
        in.ButtonPressed[b] = NewlyPressed(in.ButtonHeld[b], Memory.Effective[b]);
        Memory.Effective[b] = in.ButtonHeld[b];
        Memory.Device[b] = in.DeviceHeld[b];
    }
    // Counted before DecideDirections, which turns these counts into repeat pulses.
    in.ConfirmHeldCount = in.ButtonHeld[BUTTON_CONFIRM] ? in.ConfirmHeldCount + 1 : 0;
    in.CancelHeldCount = in.ButtonHeld[BUTTON_CANCEL] ? in.CancelHeldCount + 1 : 0;
    DecideDirections(in);
    ReadFunctionKeys(in, active);
    ClearForcing(in);
    // The older entry is filled first; the other order would make both equal to this poll.
    Memory.ActiveBefore[1] = Memory.ActiveBefore[0];
    Memory.ActiveBefore[0] = active;
}

// Puts GameInput back to its starting locks and values but leaves Memory alone, so a button held
// across the reset does not count as a new press.
void ResetSystemCommandState() {
    Game_InputState& in = GameInput;
    in.Wheel = in.MouseMoveX = in.MouseMoveY = in.PreviousMouseX = in.PreviousMouseY = 0;
    in.UpWins = in.DownWins = in.LeftWins = in.RightWins = 0;
    in.ScreenshotKeyHeld = in.ScreenshotKeyPressed = 0;
    std::memset(in.KeyTable, 0, INPUT_KEY_COUNT);
    std::memset(in.PreviousKeyTable, 0, INPUT_KEY_COUNT);
    in.ConfirmRepeatPulse = in.CancelRepeatPulse = in.ConfirmHeldCount = in.CancelHeldCount = 0;
    in.PadBits = 0;
    ClearForcing(in);
    in.SimulationFlag = 0;
    std::memset(in.KeyEnabled, 1, INPUT_KEY_COUNT);
    std::memset(in.BasicEnabled, 1, sizeof in.BasicEnabled);
    std::memset(in.PlayerUseEnabled, 1, sizeof in.PlayerUseEnabled);
    in.MouseEnabled = in.PadEnabled = 1;
    in.EscHeld = in.EscPressed = 0;
    in.HatUsable = 1;
    // -1 is the centred hat; 0 would read as up.
    in.HatValue = in.HatLastStraight = in.HatFourWay = -1;
}

// ---- Key configuration ----

uint32_t PadCodeMask(int32_t code) {
    if (code < PAD_CODE_FIRST || code > PAD_CODE_LAST) return 0;
    // Code 301 gives 0x10, 302 gives 0x20 and 311 gives 0x4000, the bit that ReadPad sets for the
    // left trigger.
    if (code <= 317) return 0x10u << (code - PAD_CODE_FIRST);
    // This mask is also that of code 307, and the next one that of 310, so a slot set with 318
    // reads back as 307.
    if (code == 318) return 0x400;
    if (code == 319) return 0x2000;
    return 0x400000;
}

void SetKeyConfig(int32_t code, int32_t slot, uint8_t keyboard, Game_SystemState* state) {
    // Without a state to work on, the live system state is changed.
    Game_SystemState& s = state ? *state : SystemState;
    if (slot < 0 || slot > 2) return;
    int32_t value = code;
    if (keyboard) {
        if (code < KEYBOARD_CODE_FIRST || code > KEYBOARD_CODE_LAST) {
            if (TestPlayFlag) {
                ShowErrorWindow(LookupMessageText(u"ERROR:キー設定(キーボード)で範囲外(100～355外)の値を与えました"));
            }
            return;
        }
    } else {
        if (code < PAD_CODE_FIRST || code > PAD_CODE_LAST) {
            if (TestPlayFlag) ShowErrorWindow(LookupMessageText(u"ERROR:キー設定(パッド)で範囲外(301～320外)の値を与えました"));
            return;
        }
        // Pad slots store the button mask rather than the code, so that the poll can test them
        // directly against PadBits.
        value = int32_t(PadCodeMask(code));
    }
    int32_t* slots = keyboard ? s.KeyCodes : s.PadBits;
    const int32_t old = slots[slot];
    // If another slot already has the key, it receives this slot's old one. With confirm on 0x10
    // and cancel on 0x20, giving cancel 0x10 moves confirm to 0x20, so no action is left without a
    // key.
    for (int32_t other = 0; other < 3; ++other) {
        if (other != slot && slots[other] == value) slots[other] = old;
    }
    slots[slot] = value;
}

int32_t GetKeyConfig(int32_t slot, uint8_t keyboard, const Game_SystemState* state) {
    const Game_SystemState& s = state ? *state : SystemState;
    if (slot < 0 || slot > 2) return 0;
    if (keyboard) return s.KeyCodes[slot];
    // Finds the code by comparing masks from the lowest code up; a mask that codes 301 to 315 do
    // not produce gives 0.
    for (int32_t code = PAD_CODE_FIRST; code <= 315; ++code) {
        if (uint32_t(s.PadBits[slot]) == PadCodeMask(code)) return code;
    }
    return 0;
}

std::string GetKeyName(int32_t keyIndex) {
    struct KeyName {
        int32_t Index;
        const char* Name;
    };
    static const KeyName fixed[] = {
        {1, "ESC"},      {11, "0"},         {12, "-"},        {14, "BS"},       {15, "TAB"},     {16, "Q"},
        {17, "W"},       {18, "E"},         {19, "R"},        {20, "T"},        {21, "Y"},       {22, "U"},
        {23, "I"},       {24, "O"},         {25, "P"},        {26, "["},        {27, "]"},       {28, "Enter"},
        {30, "A"},       {31, "S"},         {32, "D"},        {33, "F"},        {34, "G"},       {35, "H"},
        {36, "J"},       {37, "K"},         {38, "L"},        {43, "\\"},       {44, "Z"},       {45, "X"},
        {46, "C"},       {47, "V"},         {48, "B"},        {49, "N"},        {50, "M"},       {52, "."},
        {53, "/"},       {55, "Num *"},     {57, "SPACE"},    {58, "Caps"},     {69, "NumLock"}, {70, "Scroll"},
        {71, "Num 7"},   {72, "Num 8"},     {73, "Num 9"},    {74, "Num -"},    {75, "Num 4"},   {76, "Num 5"},
        {77, "Num 6"},   {78, "Num +"},     {79, "Num 1"},    {80, "Num 2"},    {81, "Num 3"},   {82, "Num 0"},
        {83, "Num ."},   {87, "F11"},       {88, "F12"},      {125, "\\"},      {144, "^"},      {145, "@"},
        {156, "Num Enter"}, {181, "Num /"}, {197, "Pause"},   {199, "HOME"},    {201, "PageUp"}, {207, "END"},
        {209, "PageDown"}, {211, "DEL"},
    };
    // Index 2 is "1" and index 10 is "9"; "0" comes after them at index 11 and is in the table.
    if (keyIndex >= 2 && keyIndex <= 10) return std::string(1, char('0' + keyIndex - 1));
    // Index 59 is F1 and 68 is F10. F11 and F12 are not adjacent and come from the table.
    if (keyIndex >= 59 && keyIndex <= 68) return "F" + std::to_string(keyIndex - 58);
    switch (keyIndex) {
        case 29: return LookupMessageText(u"左Ctrl");
        case 39: return LookupMessageText(u";");
        case 42: return LookupMessageText(u"左Shift");
        case 51: return LookupMessageText(u",");
        case 54: return LookupMessageText(u"右Shift");
        case 56: return LookupMessageText(u"左Alt");
        case 146: return LookupMessageText(u":");
        case 157: return LookupMessageText(u"右Ctrl");
        case 184: return LookupMessageText(u"右Alt");
        case 200: return LookupMessageText(u"↑");
        case 203: return LookupMessageText(u"←");
        case 205: return LookupMessageText(u"→");
        case 208: return LookupMessageText(u"↓");
        default: break;
    }
    for (const KeyName& entry : fixed) {
        if (entry.Index == keyIndex) return entry.Name;
    }
    return "???";
}

std::string GetPadButtonName(int32_t slot, uint8_t keyboard) {
    if (slot < 0 || slot > 2) return {};
    if (keyboard) return GetKeyName(SystemState.KeyCodes[slot] - KEYBOARD_CODE_FIRST);
    static const MessageKey names[15] = {u"ボタン1",  u"ボタン2",  u"ボタン3",  u"ボタン4",  u"ボタン5",
                                         u"ボタン6",  u"ボタン7",  u"ボタン8",  u"ボタン9",  u"ボタン10",
                                         u"ボタン11", u"ボタン12", u"ボタン13", u"ボタン14", u"ボタン15"};
    for (int32_t n = 0; n < 15; ++n) {
        // Bit 0x10 is button 1, so n = 10, mask 0x4000, is button 11. A mask without a match gives
        // an empty name.
        if (uint32_t(SystemState.PadBits[slot]) == (0x10u << n)) return LookupMessageText(names[n]);
    }
    return {};
}

int32_t GetPressedKeyCode(uint8_t once, uint8_t keep, int32_t* last, int32_t query) {
    if (once) *last = 0;
    const Game_InputState& in = GameInput;
    // Asking for one key reports whether it is held now and skips the exclusions and the press
    // test below.
    if (query >= KEYBOARD_CODE_FIRST && query <= KEYBOARD_CODE_LAST) {
        return in.KeyTable[query - KEYBOARD_CODE_FIRST] == 1 ? query : 0;
    }
    // Left out of the general scan, among them Enter, Esc, both Shift keys, Backspace and Space;
    // they can still be asked for by their code.
    static const int32_t skipped[] = {28, 1, 42, 54, 14, 57, 58, 112};
    for (int32_t key = 2; key <= 146; ++key) {
        if (std::find(std::begin(skipped), std::end(skipped), key) != std::end(skipped)) continue;
        if (in.KeyTable[key] != 1) continue;
        // With both switches off, a held key is returned on every call. Otherwise only a key that
        // was up in the previous poll counts. Of several keys, the lowest index is returned.
        if (!once && !keep) return KEYBOARD_CODE_FIRST + key;
        if (key == *last || in.PreviousKeyTable[key] != 0) continue;
        *last = once ? key : 0;
        return KEYBOARD_CODE_FIRST + key;
    }
    *last = 0;
    return 0;
}

int32_t GetPressedPadCode(uint8_t once, uint8_t keep, int32_t* last, int32_t query) {
    if (!once && !keep) *last = 0;
    const uint32_t bits = GameInput.PadBits;
    int32_t found = 0;
    if (query >= 300 && query <= PAD_CODE_LAST) {
        // A query outside the searchable buttons, such as 300 or 318, ends up as nothing found.
        if (query >= PAD_CODE_FIRST && query <= 315 && (bits & PadCodeMask(query))) found = query;
    } else {
        for (int32_t code = PAD_CODE_FIRST; code <= 315 && found == 0; ++code) {
            if (bits & PadCodeMask(code)) found = code;
        }
    }
    // Nothing found also forgets the last button, so pressing it again after a release is reported
    // anew.
    if (found == 0) {
        *last = 0;
        return 0;
    }
    // With once set, a held button gives its code on the first call and 0 on the following ones,
    // until it is released or another button is found.
    if (found == *last) return 0;
    *last = once ? found : 0;
    return found;
}
