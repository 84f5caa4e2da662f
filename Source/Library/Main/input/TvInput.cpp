/*
 * Answers keyboard, mouse and touch queries from one shared InputState, and starts and ends the
 * input system. Key queries first pass Input_PrepareQuery, which may wait for the window or start
 * the system, then refresh the key table through the platform back end and test the down bit.
 * Mouse buttons and wheel are read directly from the back end, while press and click events are
 * appended to fixed-size logs that drop what does not fit. Touch queries read the last stored
 * report. Starting wipes the input state but keeps the pad defaults and the key map, so a restart
 * does not lose them.
 */
#include "TvInput.h"

#include <cstring>

#include "TvGraphics.h"
#include "TvInputPad.h"
#include "TvLog.h"
#include "TvPlatform.h"
#include "TvWindow.h"

namespace Tovix {

INPUT_STATE InputState;
int KeyRefreshGuard = 0;
INPUT_SYSTEM_STATE InputSystem;

namespace {

constexpr int MESSAGE_KEY_F10 = 68;
constexpr int WHEEL_UNITS_PER_NOTCH = 120;
constexpr int INSERTED_POSITION = -100;
constexpr int SYSTEM_CODE_VISTA = 0x108;
constexpr uint8_t KEY_DOWN_BIT = 0x80;

// Keys that stay down by themselves and so never count as a press.
constexpr int KEY_CAPS_LOCK = 58, KEY_KANA = 112, KEY_KANJI = 148;

// One virtual key may appear in several pairs, but a key code should appear once, because a later
// pair overwrites an earlier one in Key_TranslateVirtualKeys.
struct VIRTUAL_KEY_PAIR {
    uint8_t VirtualKey, KeyCode;
};

// Virtual key to key code; Return feeds both Return and numeric-pad Enter.
constexpr VIRTUAL_KEY_PAIR VirtualKeyPairs[] = {
    {0x41, 0x1E}, {0x42, 0x30}, {0x43, 0x2E}, {0x44, 0x20}, {0x45, 0x12}, {0x46, 0x21}, {0x47, 0x22},
    {0x48, 0x23}, {0x49, 0x17}, {0x4A, 0x24}, {0x4B, 0x25}, {0x4C, 0x26}, {0x4D, 0x32}, {0x4E, 0x31},
    {0x4F, 0x18}, {0x50, 0x19}, {0x51, 0x10}, {0x52, 0x13}, {0x53, 0x1F}, {0x54, 0x14}, {0x55, 0x16},
    {0x56, 0x2F}, {0x57, 0x11}, {0x58, 0x2D}, {0x59, 0x15}, {0x5A, 0x2C}, {0x30, 0x0B}, {0x31, 0x02},
    {0x32, 0x03}, {0x33, 0x04}, {0x34, 0x05}, {0x35, 0x06}, {0x36, 0x07}, {0x37, 0x08}, {0x38, 0x09},
    {0x39, 0x0A}, {0x25, 0xCB}, {0x26, 0xC8}, {0x27, 0xCD}, {0x28, 0xD0}, {0xBB, 0x27}, {0xBA, 0x92},
    {0xDB, 0x1A}, {0xDD, 0x1B}, {0xC0, 0x91}, {0xE2, 0x2B}, {0xBC, 0x33}, {0xDE, 0x90}, {0xDF, 0x29},
    {0xBD, 0x0C}, {0xDC, 0x7D}, {0xBE, 0x34}, {0xBF, 0x35}, {0x2E, 0xD3}, {0x1B, 0x01}, {0x20, 0x39},
    {0x08, 0x0E}, {0x09, 0x0F}, {0x0D, 0x1C}, {0x90, 0x45}, {0x60, 0x52}, {0x61, 0x4F}, {0x62, 0x50},
    {0x63, 0x51}, {0x64, 0x4B}, {0x65, 0x4C}, {0x66, 0x4D}, {0x67, 0x47}, {0x68, 0x48}, {0x69, 0x49},
    {0x6A, 0x37}, {0x6B, 0x4E}, {0x6D, 0x4A}, {0x6E, 0x53}, {0x6F, 0xB5}, {0x0D, 0x9C}, {0xA0, 0x2A},
    {0xA1, 0x36}, {0xA2, 0x1D}, {0xA3, 0x9D}, {0x21, 0xC9}, {0x22, 0xD1}, {0x23, 0xCF}, {0x24, 0xC7},
    {0x2D, 0xD2}, {0xA4, 0x38}, {0xA5, 0xB8}, {0x91, 0x46}, {0x5D, 0xDD}, {0x14, 0x3A}, {0x2C, 0xB7},
    {0x13, 0xC5}, {0x5B, 0xDB}, {0x5C, 0xDC}, {0xF4, 0x94}, {0x1C, 0x79}, {0x1D, 0x7B}, {0xF2, 0x70},
    {0x70, 0x3B}, {0x71, 0x3C}, {0x72, 0x3D}, {0x73, 0x3E}, {0x74, 0x3F}, {0x75, 0x40}, {0x76, 0x41},
    {0x77, 0x42}, {0x78, 0x43}, {0x79, 0x44}, {0x7A, 0x57}, {0x7B, 0x58},
};
static_assert(sizeof VirtualKeyPairs / sizeof VirtualKeyPairs[0] == 110, "110 pairs");

// Virtual keys of the mouse buttons, in button order.
constexpr uint8_t MouseVirtualKeys[WIN32_MOUSE_BUTTONS] = {0x01, 0x02, 0x04, 0x05, 0x06};

// Turns the button bits 1, 2 and 4 into slots 0, 1 and 2. Any other button value shares slot 0
// with the left button.
int ClickSlotOf(int button) {
    switch (button) {
    case 2: return 1;
    case 4: return 2;
    default: return 0;
    }
}

// The caller must have checked that the log has room. The slot keeps the button's last entry
// separately from the log, so pairing does not depend on that entry still being listed.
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

// Below the Vista code only the first three buttons are looked at.
int MouseButtonsOfVista(int systemCode) { return systemCode >= SYSTEM_CODE_VISTA ? WIN32_MOUSE_BUTTONS : 3; }

// The lowest held code wins: with 0x1E and 0x30 both down the result is 0x1E. Since 0 means
// nothing held, code 0 cannot be reported as a key.
int FirstHeldKey() {
    for (int code = 0; code < KEY_TABLE_SIZE; ++code) {
        if (code == KEY_CAPS_LOCK || code == KEY_KANA || code == KEY_KANJI) continue;
        if (InputState.KeyTable[code] & KEY_DOWN_BIT) return code;
    }
    return 0;
}

bool MouseButtonHeldInClient() {
    int x = 0, y = 0;
    Window_GetMousePoint(&x, &y);
    WINDOW_RECT client{};
    Window_GetClientRectWithToolBar(&client);
    // Buttons held while the window is inactive or the cursor is outside belong to another window
    // and must not count.
    if (x < 0 || y < 0 || !Window_GetActiveFlag()) return false;
    // Both edges count: a cursor on the border is still the window's.
    if (x > client.Right - client.Left || y > client.Bottom - client.Top) return false;
    return InputPlatform_ReadMouseButtons() != 0;
}

}  // namespace

// ---- Input system ------------------------------------------------------------

int InputSystem_SetUseDirectInput(int flag) {
    InputSystem.UseDirectInput = flag;
    // Kept in step with the wish above. The call only records flags; it neither starts nor stops a
    // device.
    InputSystem.DirectInputDisabled = flag == 0 ? 1 : 0;
    return 0;
}

int InputSystem_EnsureInitialized() {
    // With the window closing, the devices stay down and the caller still gets 0.
    if (Window_GetClosingFlag()) return 0;
    return InputSystem_Initialize();
}

int InputSystem_Initialize() {
    if (InputSystem.Initialized) return 0;
    // Set before the devices start, so a query that arrives during the start returns at once
    // instead of starting them again.
    InputSystem.Initialized = 1;
    Joypad_EnsureDefaults();
    InputPlatform_Initialize();
    for (JOYPAD_STATE& pad : Joypads.Pads) {
        // Must follow the platform's start, which may clear the pads. A zero hat reading means up
        // in DirectInput, so zeroed pads would seem to be pushed.
        for (int32_t& pov : pad.Raw.Pov) pov = JOYPAD_POV_CENTRED;
    }
    return 0;
}

int InputSystem_Terminate() {
    if (!InputSystem.Initialized) return 0;
    // On failure Initialized stays set, so the call can be repeated.
    if (InputPlatform_Terminate() != 0) return -1;
    InputSystem.Initialized = 0;
    return 0;
}

// Saves the pad globals, resets them and copies back only the lasting fields. InputSystem and
// KeyRefreshGuard are not touched, so the settings and a running refresh survive.
void Input_ClearForStart() {
    InputState = INPUT_STATE{};
    const JOYPAD_GLOBALS kept = Joypads;
    Joypads = JOYPAD_GLOBALS{};
    Joypads.DefaultsSet = kept.DefaultsSet;
    Joypads.DefaultDeadZone = kept.DefaultDeadZone;
    Joypads.DefaultDeadZoneFixed = kept.DefaultDeadZoneFixed;
    // MapSet and Map must be kept together: Input_FinishStart trusts the flag, and a set flag over
    // a cleared map would leave the pads without keys.
    Joypads.MapSet = kept.MapSet;
    std::memcpy(Joypads.Map, kept.Map, sizeof Joypads.Map);
}

void Input_FinishStart() {
    if (!Joypads.MapSet) Joypad_SetupKeyMap();
}

int InputSystem_StartStep() { return InputSystem_Initialize(); }
int InputSystem_EndStep() { return InputSystem_Terminate(); }

// A query that finds the system down starts it and returns false, so that query reports the
// start's result and not the input. The next one reads the devices.
bool Input_PrepareQuery(int* result) {
    if (!WindowState.Active && !WindowState.InActivation) Window_WaitWhileInactive();
    if (!InputSystem.Initialized) {
        *result = InputSystem_EnsureInitialized();
        return false;
    }
    return true;
}

// ---- Keyboard ----------------------------------------------------------------

int Key_RefreshStateOnce(int pump) {
    // A nested call returns 0 and leaves the table to the refresh already under way.
    if (KeyRefreshGuard) return 0;
    KeyRefreshGuard = 1;
    const int result = InputPlatform_ReadKeyboard(pump);
    KeyRefreshGuard = 0;
    return result;
}

int Key_IsDown(int code) {
    int result = 0;
    if (!Input_PrepareQuery(&result)) return result;
    // Only the 256 key codes exist; others are never down.
    if (code < 0 || code >= KEY_TABLE_SIZE) return 0;
    // The result is ignored: when no read takes place, the answer comes from the table as last
    // filled.
    Key_RefreshStateOnce(0);
    return (InputState.KeyTable[code] & KEY_DOWN_BIT) ? 1 : 0;
}

// The buffer must hold 256 bytes. It is left unwritten when the query may not answer.
int Key_CopyStateTable(uint8_t* buffer) {
    int result = 0;
    if (!Input_PrepareQuery(&result)) return result;
    Key_RefreshStateOnce(0);
    for (int code = 0; code < KEY_TABLE_SIZE; ++code) buffer[code] = (InputState.KeyTable[code] & KEY_DOWN_BIT) ? 1 : 0;
    return 0;
}

// Copies whole state bytes, not just the down bit, so readers must mask with KEY_DOWN_BIT. A byte
// of 0x80 at virtual key 0x41 lands at key code 0x1E, and one at 0x0D lands at both 0x1C and 0x9C.
void Key_TranslateVirtualKeys(const uint8_t* virtualKeys, uint8_t* keyTable) {
    std::memset(keyTable, 0, KEY_TABLE_SIZE);
    for (const VIRTUAL_KEY_PAIR& pair : VirtualKeyPairs) keyTable[pair.KeyCode] = virtualKeys[pair.VirtualKey];
}

void Key_StoreWin32MouseButtons(const uint8_t* virtualKeys, int systemCode) {
    // Clearing all five bytes makes the fourth and fifth buttons read as up on systems where the
    // loop stops at three.
    std::memset(InputState.Win32Mouse, 0, sizeof InputState.Win32Mouse);
    const int buttons = MouseButtonsOfVista(systemCode);
    for (int i = 0; i < buttons; ++i) InputState.Win32Mouse[i] = (virtualKeys[MouseVirtualKeys[i]] & KEY_DOWN_BIT) ? 1 : 0;
    InputState.Win32MouseValid = 1;
}

// Button i sets bit i, so left and middle held give 1 + 4 = 5.
int Mouse_BitsFromWin32Buttons(const uint8_t* buttons, int systemCode) {
    int bits = 0;
    const int count = MouseButtonsOfVista(systemCode);
    for (int i = 0; i < count; ++i) {
        if (buttons[i]) bits |= 1 << i;
    }
    return bits;
}

// Checks the keyboard, then the pads, then the mouse, and the first hit decides the result. A held
// key therefore hides a pad button pressed at the same time.
int Input_CheckAny(int kinds) {
    if (WindowState.MainWindow == nullptr) return -1;
    int result = 0;
    if (!Input_PrepareQuery(&result)) return result;
    if (kinds & INPUT_KIND_KEYBOARD) {
        Key_RefreshStateOnce(0);
        const int code = FirstHeldKey();
        if (code != 0) return code;
        if (InputState.MessageKeyFlagA) return MESSAGE_KEY_F10;
    }
    if (kinds & INPUT_KIND_PAD) {
        // Pads are numbered from 1.
        for (int pad = 1; pad <= Joypads.Count; ++pad) {
            if (Joypad_GetButtonBits(pad) != 0) return -1;
        }
    }
    if ((kinds & INPUT_KIND_MOUSE) && MouseButtonHeldInClient()) return -1;
    return 0;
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

// ---- Mouse -------------------------------------------------------------------

int Mouse_GetButtons() { return InputPlatform_ReadMouseButtons(); }

int Mouse_GetPosition(int* x, int* y) { return Window_GetMousePoint(x, y); }

// In window mode the position is scaled, clamped to the picture, then moved by the client area's
// origin. For a 640-wide screen at rate 1.5, x 700 becomes 1050, is clamped to 960, and with a
// client left edge of 100 ends at 1060.
int Mouse_SetPosition(int x, int y) {
    int screenX = x, screenY = y;
    if (WindowState.Kept.WindowModeFlag) {
        int width = 0, height = 0;
        Graphics_GetRequestedScreenSize(&width, &height);
        double rateX = 1.0, rateY = 1.0;
        Window_GetExtendRate(&rateX, &rateY);
        const int scaledWidth = int(width * rateX), scaledHeight = int(height * rateY);
        screenX = int(x * rateX);
        screenY = int(y * rateY);
        screenX = screenX < 0 ? 0 : screenX > scaledWidth ? scaledWidth : screenX;
        screenY = screenY < 0 ? 0 : screenY > scaledHeight ? scaledHeight : screenY;
        screenX += WindowState.ClientRect.Left;
        screenY += WindowState.ClientRect.Top;
        // A maximised window without free sizing shows the picture centred, so half the spare
        // space is added: a 1920-wide client with a 1440-wide picture shifts x by 240.
        if (WindowState.Maximised && !WindowState.Kept.FreeSize) {
            screenX += (WindowState.MaximisedClient.Width() - scaledWidth) / 2;
            screenY += (WindowState.MaximisedClient.Height() - scaledHeight) / 2;
        }
    } else if (Graphics_ScreenPosToClientPos(x, y, &screenX, &screenY) < 0) {
        // When the conversion fails, the position is used unscaled.
        screenX = x;
        screenY = y;
    }
    InputPlatform_SetCursorPos(screenX, screenY);
    return 0;
}

int Mouse_TakeWheelNotches(int* sum, int clear) {
    const int notches = *sum / WHEEL_UNITS_PER_NOTCH;  // toward zero: the remainder keeps the sum's sign
    // Movement short of a notch is carried over: 300 gives 2 notches and leaves 60, -150 gives -1
    // and leaves -30.
    if (clear) *sum -= notches * WHEEL_UNITS_PER_NOTCH;
    return notches;
}

int Mouse_GetWheelDelta(int clear) { return InputPlatform_ReadWheel(clear); }

int Mouse_StockPressLog(int button, int x, int y) {
    if (InputState.PressCount >= MOUSE_LOG_SIZE) return 0;
    InputState.Press[InputState.PressCount++] = {button, x, y};
    return 0;
}

// Two left presses in a row log a press, an inserted release and the second press. Entries passed
// in as inserted are appended as they are, without pairing.
int Mouse_StockClickLog(int button, int x, int y, int kind, int inserted) {
    if (InputState.ClickCount >= MOUSE_LOG_SIZE) return 0;
    if (inserted != 0) {
        AppendClick({kind, button, x, y, inserted});
        return 0;
    }
    const MOUSE_CLICK_LOG_ENTRY* newest = NewestClickLike(button, kind);
    // Pairing is skipped when the newest logged entry of this button and kind is itself an
    // inserted one.
    if (newest == nullptr || !newest->Inserted) {
        const MOUSE_CLICK_SLOT& slot = InputState.ClickSlots[ClickSlotOf(button)];
        if (slot.HasLast && slot.Last.Kind == kind) {
            AppendClick({kind == 0 ? 1 : 0, button, INSERTED_POSITION, INSERTED_POSITION, 1});
            // The inserted entry may take the last place: with 63 entries logged it fills index 63
            // and the real event is dropped, not written past the array.
            if (InputState.ClickCount >= MOUSE_LOG_SIZE) return 0;
        }
    }
    AppendClick({kind, button, x, y, 0});
    return 0;
}

// ---- Touch -------------------------------------------------------------------

int Touch_AddInputData(const TOUCH_REPORT* report) {
    if (report == nullptr) return -1;
    InputState.Touch = *report;
    // Limits the stored count to the array, and Touch_GetPoint relies on this when it checks an
    // index against Count alone.
    if (InputState.Touch.Count < 0) InputState.Touch.Count = 0;
    if (InputState.Touch.Count > TOUCH_POINT_MAX) InputState.Touch.Count = TOUCH_POINT_MAX;
    return 0;
}

int Touch_GetCount() { return InputState.Touch.Count; }

int Touch_GetPoint(int index, int* x, int* y, int* id, int* device, int* fifth) {
    // An index outside the report leaves all outputs unwritten.
    if (index < 0 || index >= InputState.Touch.Count) return -1;
    const TOUCH_POINT& point = InputState.Touch.Points[index];
    if (x != nullptr) *x = point.X;
    if (y != nullptr) *y = point.Y;
    if (id != nullptr) *id = point.Id;
    if (device != nullptr) *device = point.Device;
    if (fifth != nullptr) *fifth = point.Fifth;
    return 0;
}

}  // namespace Tovix
