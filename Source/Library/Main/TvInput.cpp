/*
 * Holds the input state in one global record that event calls fill and getters read. Presses and
 * clicks are appended to fixed logs, and a click also updates a per-button slot, which is how two
 * presses or two releases in a row are noticed. A touch report replaces the one before it as a
 * whole. The pad, cursor and key table queries answer with fixed idle values.
 */
#include "TvInput.h"

#include "TvWindow.h"

namespace Tovix {

int InputHeldBits = 0;
INPUT_STATE InputState;

namespace {

constexpr int MESSAGE_KEY_F10 = 68;
constexpr int WHEEL_UNITS_PER_NOTCH = 120;
constexpr int INSERTED_POSITION = -100;

int ClickSlotOf(int button) {
    switch (button) {
    case 2: return 1;
    case 4: return 2;
    default: return 0;
    }
}

// Does not check for room: the caller must have seen ClickCount below MOUSE_LOG_SIZE. Inserted
// entries update the slot too, so it holds the last kind logged for that button.
void AppendClick(const MOUSE_CLICK_LOG_ENTRY& entry) {
    InputState.Click[InputState.ClickCount++] = entry;
    MOUSE_CLICK_SLOT& slot = InputState.ClickSlots[ClickSlotOf(entry.Button)];
    slot.HasLast = 1;
    slot.Last = entry;
}

// The newest entry of the same button and kind, or null.
const MOUSE_CLICK_LOG_ENTRY* NewestClickLike(int button, int kind) {
    for (int i = InputState.ClickCount - 1; i >= 0; --i) {
        const MOUSE_CLICK_LOG_ENTRY& entry = InputState.Click[i];
        if (entry.Button == button && entry.Kind == kind) return &entry;
    }
    return nullptr;
}

}  // namespace

int Input_CheckAny(int kinds) {
    const int held = InputHeldBits & kinds;
    // 68 is a key code, not a set of kind bits, and comes back only when none of the asked kinds
    // is held.
    if (held == 0 && (kinds & 1) && InputState.MessageKeyFlagA) return MESSAGE_KEY_F10;
    return held;
}

int Key_SetMessageKeyFlagA() {
    InputState.MessageKeyFlagA = 1;
    return 0;
}
int Key_ClearMessageKeyFlagA() {
    InputState.MessageKeyFlagA = 0;
    return 0;
}
int Key_SetMessageKeyFlagB() {
    InputState.MessageKeyFlagB = 1;
    return 0;
}
int Key_ClearMessageKeyFlagB() {
    InputState.MessageKeyFlagB = 0;
    return 0;
}

int Mouse_StockPressLog(int button, int x, int y) {
    if (InputState.PressCount >= MOUSE_LOG_SIZE) return 0;
    InputState.Press[InputState.PressCount++] = {button, x, y};
    return 0;
}

int Mouse_StockClickLog(int button, int x, int y, int kind, int inserted) {
    if (InputState.ClickCount >= MOUSE_LOG_SIZE) return 0;
    if (inserted != 0) {
        AppendClick({kind, button, x, y, inserted});
        return 0;
    }
    const MOUSE_CLICK_LOG_ENTRY* newest = NewestClickLike(button, kind);
    // Press then press: the slot's last kind is 0, so a release goes in first and the log reads
    // press, release, press. If the newest entry of this kind was itself inserted, no filler is
    // added.
    if (newest == nullptr || !newest->Inserted) {
        const MOUSE_CLICK_SLOT& slot = InputState.ClickSlots[ClickSlotOf(button)];
        if (slot.HasLast && slot.Last.Kind == kind) {
            AppendClick({kind == 0 ? 1 : 0, button, INSERTED_POSITION, INSERTED_POSITION, 1});
            // The filler may have taken the last place: with 63 entries it becomes the 64th and
            // the real event is dropped.
            if (InputState.ClickCount >= MOUSE_LOG_SIZE) return 0;
        }
    }
    AppendClick({kind, button, x, y, 0});
    return 0;
}

int Mouse_TakeWheelNotches(int* sum, int clear) {
    const int notches = *sum / WHEEL_UNITS_PER_NOTCH;  // toward zero: the remainder keeps the sum's sign
    // A sum of -250 gives -2 notches and keeps -10 for the next call.
    if (clear) *sum -= notches * WHEEL_UNITS_PER_NOTCH;
    return notches;
}

int Mouse_GetWheelDelta(int clear) { return Mouse_TakeWheelNotches(&WindowState.WheelSum, clear); }

// Least bodies until the input devices land: nothing is held, no pad.
int Key_CopyStateTable(uint8_t* table) {
    for (int i = 0; i < 256; ++i) table[i] = 0;
    return 0;
}
int Joypad_GetButtonBits(int) { return 0; }
int Joypad_GetRawState(int, JOYPAD_RAW_STATE* state) {
    *state = JOYPAD_RAW_STATE{};
    for (int32_t& hat : state->Hat) hat = -1;
    return -1;
}
int Joypad_GetXInputState(int, JOYPAD_XINPUT_STATE* state) {
    *state = JOYPAD_XINPUT_STATE{};
    return -1;
}
int Joypad_SetDeadZone(int, double) { return 0; }
int Mouse_GetPosition(int* x, int* y) {
    *x = 0;
    *y = 0;
    return 0;
}
int Mouse_GetButtons() { return 0; }

int Touch_AddInputData(const TOUCH_REPORT* report) {
    if (report == nullptr) return -1;
    InputState.Touch = *report;
    // Touch_GetPoint checks its index against Count alone, so Count must stay within 0 to 16; a
    // count of 20 is cut to 16.
    if (InputState.Touch.Count < 0) InputState.Touch.Count = 0;
    if (InputState.Touch.Count > TOUCH_POINT_MAX) InputState.Touch.Count = TOUCH_POINT_MAX;
    return 0;
}

int Touch_GetCount() { return InputState.Touch.Count; }

int Touch_GetPoint(int index, int* x, int* y, int* id, int* device, int* fifth) {
    if (index < 0 || index >= InputState.Touch.Count) return -1;
    const TOUCH_POINT& point = InputState.Touch.Points[index];
    if (x != nullptr) *x = point.X;
    if (y != nullptr) *y = point.Y;
    if (id != nullptr) *id = point.Id;
    if (device != nullptr) *device = point.Device;
    if (fifth != nullptr) *fifth = point.Fifth;
    return 0;
}

int Joypad_SetupAll() { return 0; }

}  // namespace Tovix
