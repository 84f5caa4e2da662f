// Event commands that read the player's input into a variable (123), inject
// input as if the player had given it (125) and lock or unlock input (126).
#include <algorithm>
#include <cmath>

#include "interpreter/CommandTable.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/VariableStore.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"

namespace {

enum : int32_t {
    SOURCE_BASIC = 0,
    SOURCE_KEYBOARD = 1,
    SOURCE_PAD_BUTTON = 2,
    SOURCE_MOUSE = 3,
    SOURCE_STICKS = 4,
    SOURCE_HAT = 5,
    SOURCE_TOUCH = 6,
};

// The low four bits of the packed option carry the sub-kind, so the flags start at bit 4.
// MouseValue reuses the decide, cancel and sub bits to enable mouse buttons 0, 1 and 2.
constexpr uint32_t KEY_DECIDE_BIT = 1u << 4;
constexpr uint32_t KEY_CANCEL_BIT = 1u << 5;
constexpr uint32_t KEY_SUB_BIT = 1u << 6;
constexpr uint32_t KEY_WAIT_BIT = 1u << 7;
constexpr uint32_t KEY_OPTION_BIT = 1u << 12;
// These sit above the direction codes 1 to 9, so one variable can hold either kind of result
// without a clash.
constexpr int32_t VALUE_DECIDE = 10;
constexpr int32_t VALUE_CANCEL = 11;
constexpr int32_t VALUE_SUB = 12;
constexpr int32_t MOUSE_FIRST_CODE = 20;
// Pad buttons occupy bits 4 to 18 of the button word and read as codes 301 to 315.
constexpr int32_t PAD_FIRST_CODE = 301;
constexpr int32_t PAD_FIRST_BIT = 4;
constexpr int32_t PAD_BUTTON_COUNT = 15;
constexpr int32_t KEY_CODE_BASE = 100;
constexpr int32_t KEY_INDEX_MAX = 255;
constexpr int32_t HAT_CENTRED = -1;
constexpr int32_t DECIDE_SETTING_SLOT = 0;
constexpr int32_t CANCEL_SETTING_SLOT = 1;

// While a wait is on, the key command is the one just before the runner's Line, so it is fetched
// from the list again; otherwise it is the current command. Null means the list is gone or Line no
// longer fits it, and the caller then leaves the wait as it is.
const Game_EventCommand* PendingKeyCommand(const Game_EventRunner& runner) {
    if (!runner.WaitKey) return runner.CurrentCommand;
    const std::vector<Game_EventCommand>* list = GetRunnerList(runner);
    const int64_t line = int64_t(runner.Line) - 1;
    if (!list || line < 0 || line >= int64_t(list->size())) return nullptr;
    return &(*list)[size_t(line)];
}

// Buttons are tested in order and the first that is both enabled and down wins, giving 20, 21 or
// 22. A wait looks at fresh presses, an immediate read at held buttons. Position and wheel come
// out the same in both modes.
int32_t MouseValue(const Game_InputReading& input, uint32_t packed, int32_t subKind, bool waiting) {
    switch (subKind) {
        case 0: {
            const uint32_t enableBits[3] = {KEY_DECIDE_BIT, KEY_CANCEL_BIT, KEY_SUB_BIT};
            for (int32_t button = 0; button < 3; ++button) {
                const bool down = waiting ? input.MousePressed[button] : input.MouseHeld[button];
                if ((packed & enableBits[button]) && down) return MOUSE_FIRST_CODE + button;
            }
            return 0;
        }
        case 1: return input.MouseX;
        case 2: return input.MouseY;
        case 3: return input.MouseWheel;
        default: return 0;
    }
}

// The direction of a stick in tenths of a degree, 0 to 3599. For (1000, 0) atan2 gives half a
// turn, 1800, and (2700 + 1800) % 3600 = 900; for (0, 1000) it gives 900, which wraps to 0. The
// sum lies between 900 and 4500, so the remainder is never negative.
int32_t StickAngle(int32_t a1, int32_t a2) {
    // Without this test a centred stick would read 900, since atan2 of 0 and negative zero is half
    // a turn.
    if (a1 == 0 && a2 == 0) return 0;
    // The divisor is a shade below pi, so exact quarter turns land just past the whole number and
    // truncate to it, not to one less.
    const double degrees = 1800.0 * std::atan2(double(a2), -double(a1)) / 3.1415926535;
    return int32_t((2700 + int64_t(degrees)) % 3600);
}

int32_t StickLength(int32_t a1, int32_t a2) {
    // Unsigned arithmetic keeps the overflow defined. Ordinary readings are unaffected: (600, 800)
    // sums to 1000000 and gives 1000.
    const uint32_t sum = uint32_t(a1) * uint32_t(a1) + uint32_t(a2) * uint32_t(a2);
    // A sum past the 32-bit range wraps negative; it has no root.
    return int32_t(sum) < 0 ? 0 : int32_t(std::sqrt(double(int32_t(sum))));
}

// Sub-kinds 1 to 4 read the first stick and 5 to 8 the second, each as two axes, angle and length.
// Sub-kind 6 gives (6 - 1) % 4 = 1, the second axis of Stick2.
int32_t StickValue(const Game_InputReading& input, int32_t subKind) {
    if (subKind >= 1 && subKind <= 8) {
        const int32_t* stick = subKind <= 4 ? input.Stick1 : input.Stick2;
        switch ((subKind - 1) % 4) {
            case 0: return stick[0];
            case 1: return stick[1];
            case 2: return StickAngle(stick[0], stick[1]);
            default: return StickLength(stick[0], stick[1]);
        }
    }
    // Scales a trigger so that 255 becomes 1000; 128 gives 501, as the division truncates. The
    // product is taken in 64 bits so it cannot overflow.
    if (subKind == 9 || subKind == 10) return int32_t(int64_t(input.Triggers[subKind - 9]) * 1000 / 255);
    if (subKind == 11) return input.PadExtra;
    return 0;
}

// Turns a hat angle in hundredths of a degree into numeric keypad codes: 8 up, 6 right, 2 down, 4
// left, with the odd codes for diagonals. The ranges share their end points, so at 4500 both up
// and right hold.
int32_t HatValue(const Game_InputReading& input, int32_t subKind) {
    const int32_t hat = input.HatAngle;
    // This must come before the range tests, because -1 is below 4500 and would count as up.
    if (hat == HAT_CENTRED) return 0;
    const bool up = hat <= 4500 || hat >= 31500;
    const bool down = hat >= 13500 && hat <= 22500;
    const bool left = hat >= 22500 && hat <= 31500;
    const bool right = hat >= 4500 && hat <= 13500;
    switch (subKind) {
        case 1:
            switch (input.HatFourWay) {
                case 0: return 8;
                case 9000: return 6;
                case 18000: return 2;
                case 27000: return 4;
                default: return 0;
            }
        case 2:
            // Only the eight exact angles match here; one in between, such as 1000, gives 0,
            // although the range tests of sub-kind 3 would call it up.
            switch (hat) {
                case 0: return 8;
                case 4500: return 9;
                case 9000: return 6;
                case 13500: return 3;
                case 18000: return 2;
                case 22500: return 1;
                case 27000: return 4;
                case 31500: return 7;
                default: return 0;
            }
        case 3: return up ? 8 : 0;
        case 4: return down ? 2 : 0;
        case 5: return left ? 4 : 0;
        case 6: return right ? 6 : 0;
        // Up and down can never hold together, nor can left and right, so the order of the tests
        // does not matter.
        case 7: return down ? 2 : (up ? 8 : 0);
        case 8: return left ? 4 : (right ? 6 : 0);
        default: return 0;
    }
}

// Argument 3 chooses the touch point. A missing point or unknown sub-kind gives -1 rather than 0,
// which keeps it apart from a coordinate of 0 and also ends a wait.
int32_t TouchValue(const Game_EventRunner& runner, const Game_EventCommand& command, int32_t subKind) {
    const int32_t index = ResolveIntArgument(runner, CommandArgument(command, 3));
    Game_TouchPoint point;
    if (index < 0 || index >= InterpreterInput.TouchCount() || !InterpreterInput.TouchPoint(index, &point)) return -1;
    // The floor of 1 keeps the divisions below from dividing by zero. At a magnification of 2, a
    // touch at 640 reads as 320.
    const int32_t scale = std::max(1, ScreenMagnification);
    switch (subKind) {
        case 1: return std::clamp(point.X / scale, 0, ScreenWidth / scale);
        case 2: return std::clamp(point.Y / scale, 0, ScreenHeight / scale);
        // The absolute value of INT32_MIN does not fit in 32 bits, so it is replaced by the
        // largest value that does.
        case 3: return point.Extra == INT32_MIN ? INT32_MAX : std::abs(point.Extra);
        default: return -1;
    }
}

int32_t DirectionHeld(const Game_InputReading& input, int32_t subKind) {
    switch (subKind) {
        case 1: return input.Direction8;
        case 2: return input.Direction4;
        case 3: return input.UpHeld ? 8 : 0;
        case 4: return input.DownHeld ? 2 : 0;
        case 5: return input.LeftHeld ? 4 : 0;
        case 6: return input.RightHeld ? 6 : 0;
        case 7: return input.DirectionExtra1;
        case 8: return input.DirectionExtra2;
        default: return 0;
    }
}

// The waiting counterpart of DirectionHeld. The combined readings are silenced when directions are
// not allowed, but a fresh press of a single key under sub-kinds 3 to 6 still counts.
int32_t DirectionWaited(const Game_InputReading& input, int32_t subKind, bool directionsAllowed) {
    switch (subKind) {
        case 1: return directionsAllowed ? input.Direction8Pressed : 0;
        case 2: return directionsAllowed ? input.Direction4Pressed : 0;
        case 7: return directionsAllowed ? input.DirectionExtra1Pressed : 0;
        case 8: return directionsAllowed ? input.DirectionExtra2Pressed : 0;
        default: break;
    }
    if (subKind < 3 || subKind > 6) return 0;
    const bool pressed[4] = {input.UpPressed, input.DownPressed, input.LeftPressed, input.RightPressed};
    const bool held[4] = {input.UpHeld, input.DownHeld, input.LeftHeld, input.RightHeld};
    // The three arrays share the order up, down, left, right, matching sub-kinds 3 to 6; sub-kind
    // 4 picks entry 1, code 2.
    const int32_t codes[4] = {8, 2, 4, 6};
    const int32_t at = subKind - 3;
    // A key that is merely held counts again whenever Direction8Pressed reports a direction.
    const bool repeats = held[at] && input.Direction8Pressed != 0 && directionsAllowed;
    return pressed[at] || repeats ? codes[at] : 0;
}

// Decide outranks cancel, cancel outranks sub, and directions are read only when none of them gave
// a value. Keys whose bit is clear in the option are skipped.
int32_t BasicKeyValue(const Game_InputReading& input, uint32_t packed, int32_t subKind, bool waiting) {
    const int32_t decideSetting = SystemState.KeyInputValues[DECIDE_SETTING_SLOT];
    const int32_t cancelSetting = SystemState.KeyInputValues[CANCEL_SETTING_SLOT];
    int32_t value = 0;
    bool directionsAllowed = true;
    if (packed & KEY_DECIDE_BIT) {
        const bool decided =
            waiting ? input.DecidePressed || (decideSetting == 1 && input.AuxDecide) : input.DecideHeld;
        if (decided) value = VALUE_DECIDE;
        // With bit 0 of the setting on, a held decide key blocks directions during a wait. The
        // block is worked out even when decide was not freshly pressed, since the cancel and
        // direction steps below depend on it.
        directionsAllowed = !((decideSetting & 1) && input.DecideHeld);
    }
    if (value == 0 && (packed & KEY_CANCEL_BIT)) {
        const bool cancelled = waiting ? input.CancelPressed || (cancelSetting == 1 && input.AuxCancel && directionsAllowed)
                                       : input.CancelHeld;
        if (cancelled) value = VALUE_CANCEL;
        if ((cancelSetting & 1) && input.CancelHeld) directionsAllowed = false;
    }
    if (value == 0 && (packed & KEY_SUB_BIT) && (waiting ? input.SubPressed : input.SubHeld)) value = VALUE_SUB;
    if (value == 0)
        value = waiting ? DirectionWaited(input, subKind, directionsAllowed) : DirectionHeld(input, subKind);
    return value;
}

// The lowest set bit wins: a word of 0x40 has bit 6 set, so the loop stops at 2 and returns 303.
int32_t FirstPadButtonDown(int32_t buttons) {
    for (int32_t i = 0; i < PAD_BUTTON_COUNT; ++i)
        if ((uint32_t(buttons) >> (PAD_FIRST_BIT + i)) & 1) return PAD_FIRST_CODE + i;
    return 0;
}

// Codes 100 to 355 map to indexes 0 to 255 and others go to the nearer end: 130 gives 30, 400
// gives 255. Widening first keeps the subtraction from overflowing.
int32_t KeyIndexOf(int32_t code) { return std::clamp<int64_t>(int64_t(code) - KEY_CODE_BASE, 0, KEY_INDEX_MAX); }

}  // namespace

// Serves both the immediate read and a wait started by RunKeyInputCommand; WaitKey alone tells
// them apart. The early returns write nothing and leave WaitKey alone, so a wait survives them.
void ReadInputForKeyCommand(Game_EventRunner& runner) {
    if (EventStopFlag || SystemState.TextInputState == 1) return;
    const Game_EventCommand* command = PendingKeyCommand(runner);
    if (!command) return;
    const Game_InputReading& input = InterpreterInput.Reading();
    const uint32_t packed = uint32_t(CommandArgument(*command, 2));
    const int32_t subKind = int32_t(packed & 0xF);
    const bool waiting = runner.WaitKey != 0;
    int32_t value = 0;
    switch ((packed >> 8) & 0xF) {
        case SOURCE_BASIC: value = BasicKeyValue(input, packed, subKind, waiting); break;
        case SOURCE_KEYBOARD:
            value = InterpreterInput.GetPressedKeyCode(false, waiting, &runner.KeyInputLastKey, runner.KeyInputOption);
            break;
        case SOURCE_PAD_BUTTON:
            value = InterpreterInput.GetPressedPadCode(false, waiting, &runner.KeyInputLastPad, runner.KeyInputOption);
            break;
        case SOURCE_MOUSE: value = MouseValue(input, packed, subKind, waiting); break;
        case SOURCE_STICKS: value = StickValue(input, subKind); break;
        case SOURCE_HAT: value = HatValue(input, subKind); break;
        case SOURCE_TOUCH: value = TouchValue(runner, *command, subKind); break;
        default: break;
    }
    // During a wait 0 means that nothing has been given yet, whatever the source. An immediate
    // read stores the 0.
    if (waiting && value == 0) return;
    WriteVariableIntWatched(runner, CommandArgument(*command, 1), value);
    runner.WaitKey = 0;
}

uint8_t RunKeyInputCommand(Game_EventRunner& runner) {
    const Game_EventCommand& command = RunningCommand(runner);
    const uint32_t packed = uint32_t(CommandArgument(command, 2));
    // Kept on the runner because a waiting read happens in a later call. Without the option bit or
    // a fourth argument it is reset to 0, so no earlier command's value lingers.
    runner.KeyInputOption = (packed & KEY_OPTION_BIT) && CommandArgumentCount(command) >= 4
                                ? ResolveIntArgument(runner, CommandArgument(command, 3))
                                : 0;
    if (!(packed & KEY_WAIT_BIT)) {
        ReadInputForKeyCommand(runner);
        return COMMAND_DONE;
    }
    runner.WaitKey = 1;
    const int32_t source = int32_t((packed >> 8) & 0xF);
    // The result is dropped: the call is made for what it leaves in KeyInputLastKey, which later
    // reads pass in again. The pad branch likewise records the button already down, or 0.
    if (source == SOURCE_KEYBOARD)
        InterpreterInput.GetPressedKeyCode(true, true, &runner.KeyInputLastKey, -1);
    else if (source == SOURCE_PAD_BUTTON)
        runner.KeyInputLastPad = FirstPadButtonDown(InterpreterInput.Reading().PadButtons);
    return COMMAND_DONE;
}

// The top four bits of argument 1 choose between basic keys, one key code and the mouse. Input is
// marked as pending first, even for a kind that then forces nothing.
uint8_t RunForcedKeyInputCommand(Game_EventRunner& runner) {
    const Game_EventCommand& command = RunningCommand(runner);
    Game_InterpreterInput& input = InterpreterInput;
    const uint32_t packed = uint32_t(CommandArgument(command, 1));
    input.SetForcedInputPending();
    switch (packed >> 28) {
        case 0: {
            // Maps each slot to its option bit. Slot 3 is on bit 7, so 0x80 forces slot 3 and bit
            // 3 is ignored.
            const int32_t bits[7] = {0, 1, 2, 7, 4, 5, 6};
            for (int32_t slot = 0; slot < 7; ++slot)
                if ((packed >> bits[slot]) & 1) input.ForceBasicKey(slot);
            break;
        }
        case 1: input.ForceKeyCode(KeyIndexOf(ResolveIntArgument(runner, CommandArgument(command, 2)))); break;
        case 2: {
            // Bits 1 and 2 are crossed over: bit 1 forces slot 2 and bit 2 forces slot 1.
            const int32_t slots[3] = {0, 2, 1};
            for (int32_t bit = 0; bit < 3; ++bit)
                if ((packed >> bit) & 1) input.ForceMouseButton(slots[bit]);
            if (packed & 0x08)
                input.ForceMousePosition(ResolveIntArgument(runner, CommandArgument(command, 2)),
                                         ResolveIntArgument(runner, CommandArgument(command, 3)));
            // The wheel amount comes from argument 2, which is also the first coordinate of a
            // position.
            if (packed & 0x10) input.ForceWheel(ResolveIntArgument(runner, CommandArgument(command, 2)));
            break;
        }
        default: break;
    }
    return COMMAND_DONE;
}

// Kind 0 sets two enable flags for each chosen basic key, and kind 1 switches key codes, the mouse
// or the device. Whatever the command does not select keeps its present state.
uint8_t RunKeyInputLockCommand(Game_EventRunner& runner) {
    const Game_EventCommand& command = RunningCommand(runner);
    Game_InterpreterInput& input = InterpreterInput;
    const uint32_t packed = uint32_t(CommandArgument(command, 1));
    if ((packed >> 28) == 0) {
        const int32_t bits[7] = {0, 1, 2, 7, 4, 5, 6};
        const bool enableA = !(packed & 0x200);
        // Either of two bits clears the second flag, but only 0x200 clears the first. So 0x100
        // gives on and off, 0x200 gives both off, and neither bit gives both on.
        const bool enableB = !(packed & 0x300);
        for (int32_t slot = 0; slot < 7; ++slot)
            if ((packed >> bits[slot]) & 1) input.SetBasicKeyEnables(slot, enableA, enableB);
    } else if ((packed >> 28) == 1) {
        const bool enable = !(packed & 0x100);
        switch (packed & 0xF) {
            case 0:
                // The raw argument is compared, before any variable is resolved. A variable that
                // holds -1 therefore does not mean all keys; KeyIndexOf turns it into index 0.
                if (CommandArgument(command, 2) == -1) {
                    for (int32_t key = 0; key <= KEY_INDEX_MAX; ++key) input.SetKeyCodeEnable(key, enable);
                } else {
                    input.SetKeyCodeEnable(KeyIndexOf(ResolveIntArgument(runner, CommandArgument(command, 2))), enable);
                }
                break;
            case 1: input.SetMouseEnable(enable); break;
            case 2: input.SetDeviceEnable(enable); break;
            case 3:
                for (int32_t key = 0; key <= KEY_INDEX_MAX; ++key) input.SetKeyCodeEnable(key, enable);
                input.SetMouseEnable(enable);
                input.SetDeviceEnable(enable);
                break;
            default: break;
        }
    }
    return COMMAND_DONE;
}
