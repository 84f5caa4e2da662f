/*
 * Translates between the polled global GameInput and the smaller records other subsystems take.
 * The reading functions copy fields that PollInput has already worked out, so they show the last
 * poll and do not touch the devices. The forcing functions leave requests in GameInput that the
 * next poll applies and then clears, while the enable functions set locks that stay until they are
 * changed or reset. MoveMouseTo is the exception that writes the pointer position at once.
 */
#include "startup/InputRecord.h"

#include <algorithm>

#include "TvInput.h"
#include "common/GameGlobals.h"
#include "interpreter/InterpreterSeams.h"
#include "map/MapHooks.h"
#include "message/WindowHooks.h"
#include "startup/InputState.h"

namespace {

bool Valid(int32_t index, int32_t count) { return index >= 0 && index < count; }

}  // namespace

// One static record is refilled in place, so a reference kept from an earlier call changes with
// the next call. Copy the fields that must survive.
const Game_InputReading& ReadInputRecord() {
    static Game_InputReading reading;
    const Game_InputState& in = GameInput;
    Game_InputReading& r = reading;
    r.DecideHeld = in.ButtonHeld[BUTTON_CONFIRM];
    r.DecidePressed = in.ButtonPressed[BUTTON_CONFIRM];
    r.CancelHeld = in.ButtonHeld[BUTTON_CANCEL];
    r.CancelPressed = in.ButtonPressed[BUTTON_CANCEL];
    r.SubHeld = in.ButtonHeld[BUTTON_SUB];
    r.SubPressed = in.ButtonPressed[BUTTON_SUB];
    r.AuxDecide = in.ConfirmRepeatPulse != 0;
    r.AuxCancel = in.CancelRepeatPulse != 0;
    r.Direction8 = in.Direction8;
    r.Direction4 = in.Direction4;
    r.DirectionExtra1 = in.VerticalHeld;
    r.DirectionExtra2 = in.HorizontalHeld;
    r.Direction8Pressed = in.Direction8Changed;
    r.Direction4Pressed = in.Direction4Pressed;
    r.DirectionExtra1Pressed = in.VerticalPressed;
    r.DirectionExtra2Pressed = in.HorizontalPressed;
    r.UpHeld = in.UpHeld;
    r.DownHeld = in.DownHeld;
    r.LeftHeld = in.LeftHeld;
    r.RightHeld = in.RightHeld;
    r.UpPressed = in.UpPressed;
    r.DownPressed = in.DownPressed;
    r.LeftPressed = in.LeftPressed;
    r.RightPressed = in.RightPressed;
    for (int i = 0; i < 3; ++i) {
        r.MouseHeld[i] = in.MouseHeld[i];
        r.MousePressed[i] = in.MousePressed[i];
    }
    r.MouseX = in.MouseX;
    r.MouseY = in.MouseY;
    r.MouseWheel = in.Wheel;
    r.MouseMoveX = in.MouseMoveX;
    r.MouseMoveY = in.MouseMoveY;
    // Sticks is a flat list: 0 and 1 are the first stick, 2 and 3 the second, 4 and 5 the triggers
    // (-1 when they could not be read) and 6 the pad's Z axis.
    r.Stick1[0] = in.Sticks[0];
    r.Stick1[1] = in.Sticks[1];
    r.Stick2[0] = in.Sticks[2];
    r.Stick2[1] = in.Sticks[3];
    r.Triggers[0] = in.Sticks[4];
    r.Triggers[1] = in.Sticks[5];
    r.PadExtra = in.Sticks[6];
    r.HatAngle = in.HatValue;
    r.HatFourWay = in.HatFourWay;
    r.PadButtons = int32_t(in.PadBits);
    return r;
}

// Unlike the other forcing, this flag outlasts the poll; ResetSystemCommandState clears it.
void MarkForcedInput() { GameInput.SimulationFlag = 1; }
// Holds the input for one poll only, so a longer press needs this call before every poll. An index
// out of range is ignored.
void ForceBasicInput(int32_t slot) {
    if (Valid(slot, BASIC_INPUT_COUNT)) GameInput.ForcedBasic[slot] = 1;
}
void ForceKeyInput(int32_t keyIndex) {
    if (Valid(keyIndex, INPUT_KEY_COUNT)) GameInput.ForcedKeys[keyIndex] = 1;
}
void ForceMouseButton(int32_t slot) {
    if (slot == 0) GameInput.ForcedMouseLeft = 1;
    if (slot == 1) GameInput.ForcedMouseRight = 1;
    if (slot == 2) GameInput.ForcedMouseMiddle = 1;
}
// The poll treats these as unscaled screen positions and divides them by the magnification: at
// magnification 2, a forced x of 200 reads as 100. FORCED_MOUSE_NONE leaves that axis unforced.
void ForceMousePosition(int32_t x, int32_t y) {
    GameInput.ForcedMouseX = x;
    GameInput.ForcedMouseY = y;
}
void ForceWheelValue(int32_t value) {
    GameInput.ForcedWheelFlag = 1;
    GameInput.ForcedWheel = value;
}
// The first switch is tested by the poll itself; the second reaches the map through
// MapInputOfRecord, so an input can stay readable while the player's use of it is locked.
void EnableBasicInput(int32_t slot, bool enableA, bool enableB) {
    if (!Valid(slot, BASIC_INPUT_COUNT)) return;
    GameInput.BasicEnabled[slot] = enableA;
    GameInput.PlayerUseEnabled[slot] = enableB;
}
void EnableKeyCode(int32_t keyIndex, bool enable) {
    if (Valid(keyIndex, INPUT_KEY_COUNT)) GameInput.KeyEnabled[keyIndex] = enable;
}
void EnableMouseInput(bool enable) { GameInput.MouseEnabled = enable; }
void EnablePadInput(bool enable) { GameInput.PadEnabled = enable; }

Game_WindowInput WindowInputOfRecord() {
    const Game_InputState& in = GameInput;
    Game_WindowInput input;
    input.DecidePressed = in.ButtonPressed[BUTTON_CONFIRM] != 0;
    input.CancelPressed = in.ButtonPressed[BUTTON_CANCEL] != 0;
    input.LeftPressed = in.LeftPressed != 0;
    input.RightPressed = in.RightPressed != 0;
    // Carries the fresh press as well as the later repeat pulses, so a window needs no timer of
    // its own.
    input.RepeatDirection = in.Direction4Repeat;
    input.MouseLeftClicked = in.MousePressed[0] != 0;
    input.MouseRightClicked = in.MousePressed[1] != 0;
    input.MouseX = in.MouseX;
    input.MouseY = in.MouseY;
    return input;
}

Game_MapInput MapInputOfRecord() {
    const Game_InputState& in = GameInput;
    Game_MapInput input;
    input.Direction8 = in.Direction8;
    input.Direction4 = in.Direction4;
    input.DecidePressed = in.ButtonPressed[BUTTON_CONFIRM];
    // The map's order: down, left, right, up, decide.
    input.KeyEnabled[0] = in.PlayerUseEnabled[BASIC_DOWN];
    input.KeyEnabled[1] = in.PlayerUseEnabled[BASIC_LEFT];
    input.KeyEnabled[2] = in.PlayerUseEnabled[BASIC_RIGHT];
    input.KeyEnabled[3] = in.PlayerUseEnabled[BASIC_UP];
    input.KeyEnabled[4] = in.PlayerUseEnabled[BASIC_CONFIRM];
    return input;
}

bool PolledDecidePressed() { return GameInput.ButtonPressed[BUTTON_CONFIRM] != 0; }

bool PolledMousePosition(int32_t* x, int32_t* y) {
    *x = GameInput.MouseX;
    *y = GameInput.MouseY;
    return true;
}

int32_t TouchPointCount() { return Tovix::Touch_GetCount(); }

// The third value a script reads of a point is its identifier.
bool ReadTouchPoint(int32_t index, Game_TouchPoint* point) {
    // The library answers 0 for success, which becomes true here.
    return Tovix::Touch_GetPoint(index, &point->X, &point->Y, &point->Extra, nullptr, nullptr) == 0;
}

void MoveMouseTo(int32_t x, int32_t y) {
    // The reverse of the poll's division: at magnification 2, game position (100, 50) is sent as
    // (200, 100). A magnification below 1 counts as 1, which keeps the pointer from collapsing to
    // (0, 0).
    const int32_t scale = std::max(ScreenMagnification, 1);
    Tovix::Mouse_SetPosition(x * scale, y * scale);
    // The record reads the new place at once, and the next poll measures
    // its movement from there.
    GameInput.MouseX = GameInput.PreviousMouseX = x;
    GameInput.MouseY = GameInput.PreviousMouseY = y;
}
