// The Windows input devices: XInput loaded by DLL name, DirectInput 8 with its
// mouse, keyboard and game controllers, the winmm joysticks when DirectInput
// is not used, and the Plug-and-Play query (WMI) that tells XInput
// controllers among the DirectInput devices. Everything is reached through
// the entry-point table or by name; the data formats given to DirectInput
// are our own.
#include "TvInputDeviceWin.h"
#include "TvWinAPI.h"

#define DIRECTINPUT_VERSION 0x0800
#include <dinput.h>
#include <wbemcli.h>
#include <xinput.h>

#include <cstring>
#include <initializer_list>

#include "TvChar.h"
#include "TvInput.h"
#include "TvInputPad.h"
#include "TvLog.h"
#include "TvPlatform.h"
#include "TvThread.h"
#include "TvWindow.h"

namespace Tovix {

// Switches that make LoadXInput and CreateDirectInput act as if XInput or DirectInput were not
// installed, which leads a start down the fallback paths.
INPUT_WIN_ABSENCE InputWinAbsence;

namespace {

// ---- Identifiers and data formats ---------------------------------------------

constexpr GUID TvClsidDirectInput8 = {0x25E609E4, 0xB259, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr GUID TvIidDirectInput8W = {0xBF798031, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
constexpr GUID TvGuidSysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr GUID TvGuidSysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr GUID TvGuidXAxis = {0xA36D02E0, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr GUID TvGuidYAxis = {0xA36D02E1, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr GUID TvGuidZAxis = {0xA36D02E2, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr GUID TvGuidRxAxis = {0xA36D02F4, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr GUID TvGuidRyAxis = {0xA36D02F5, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr GUID TvGuidRzAxis = {0xA36D02E3, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr GUID TvGuidSlider = {0xA36D02E4, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr GUID TvGuidPov = {0xA36D02F2, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr GUID TvGuidKey = {0x55728220, 0xD33C, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr GUID TvGuidSine = {0x13541C23, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
constexpr GUID TvGuidConstantForce = {0x13541C20, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
constexpr GUID TvClsidWbemLocator = {0x4590F811, 0x1D3A, 0x11D0, {0x89, 0x1F, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
constexpr GUID TvIidWbemLocator = {0xDC12A687, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};

// The formats ask for any instance of an object type. DIDFT_OPTIONAL lets SetDataFormat succeed
// when the device lacks the object; without it a missing one makes the call fail, as for the
// mouse's x and y.
constexpr DWORD AXIS_ANY = DIDFT_AXIS | DIDFT_ANYINSTANCE;
constexpr DWORD AXIS_OPTIONAL = AXIS_ANY | DIDFT_OPTIONAL;
constexpr DWORD BUTTON_OPTIONAL = DIDFT_BUTTON | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL;
constexpr DWORD POV_OPTIONAL = DIDFT_POV | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL;

// Mouse: x, y, z and eight buttons (20 bytes).
DIOBJECTDATAFORMAT MouseObjects[11] = {
    {&TvGuidXAxis, 0, AXIS_ANY, 0},        {&TvGuidYAxis, 4, AXIS_ANY, 0},        {&TvGuidZAxis, 8, AXIS_OPTIONAL, 0},
    {nullptr, 12, BUTTON_OPTIONAL, 0},     {nullptr, 13, BUTTON_OPTIONAL, 0},     {nullptr, 14, BUTTON_OPTIONAL, 0},
    {nullptr, 15, BUTTON_OPTIONAL, 0},     {nullptr, 16, BUTTON_OPTIONAL, 0},     {nullptr, 17, BUTTON_OPTIONAL, 0},
    {nullptr, 18, BUTTON_OPTIONAL, 0},     {nullptr, 19, BUTTON_OPTIONAL, 0},
};
// Three 4-byte axes at 0, 4 and 8 plus eight button bytes at 12 to 19. Mouse_ReadButtons_Win reads
// the state by these same offsets, so the two must change together.
constexpr DWORD MOUSE_STATE_BYTES = 20;

// Both tables are empty until BuildFormats fills them, which has to happen before any device is
// given KeyboardFormat or JoystickFormat.
DIOBJECTDATAFORMAT KeyboardObjects[KEY_TABLE_SIZE];
DIOBJECTDATAFORMAT JoystickObjects[44];

// Relative axes: each read reports the movement since the one before, which is why the wheel value
// is added to a running sum.
DIDATAFORMAT MouseFormat = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS, MOUSE_STATE_BYTES, 11,
                            MouseObjects};
DIDATAFORMAT KeyboardFormat = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS, KEY_TABLE_SIZE,
                               KEY_TABLE_SIZE, KeyboardObjects};
// Axes are absolute here. The 44 objects are 8 axes, 4 hats and 32 buttons, and JOYPAD_RAW_STATE
// must keep its fields at the offsets BuildFormats writes, since DirectInput fills it by offset.
DIDATAFORMAT JoystickFormat = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_ABSAXIS,
                               sizeof(JOYPAD_RAW_STATE), 44, JoystickObjects};

// Fills the keyboard and joystick tables with byte offsets into the state that DirectInput will
// write. Running it again writes the same values, so a restart does no harm.
void BuildFormats() {
    for (int i = 0; i < KEY_TABLE_SIZE; ++i) {
        // The key's instance number equals its offset, so the state of key code i lands in byte i
        // of the key table.
        KeyboardObjects[i] = {&TvGuidKey, DWORD(i), DWORD(DIDFT_BUTTON | DIDFT_OPTIONAL | DIDFT_MAKEINSTANCE(i)), 0};
    }
    // The slider stands twice because the state has two slider slots; the device's first and
    // second slider fill them in turn.
    const GUID* axes[] = {&TvGuidXAxis, &TvGuidYAxis, &TvGuidZAxis, &TvGuidRxAxis, &TvGuidRyAxis, &TvGuidRzAxis,
                          &TvGuidSlider, &TvGuidSlider};
    int n = 0;
    // Axes take bytes 0 to 31, hats 32 to 47 and buttons 48 to 79. Axis 5 is thus at 20, hat 2 at
    // 40 and button 5 at 53.
    for (int i = 0; i < 8; ++i) JoystickObjects[n++] = {axes[i], DWORD(4 * i), AXIS_OPTIONAL, DIDOI_ASPECTPOSITION};
    for (int i = 0; i < 4; ++i) JoystickObjects[n++] = {&TvGuidPov, DWORD(32 + 4 * i), POV_OPTIONAL, 0};
    for (int i = 0; i < 32; ++i) JoystickObjects[n++] = {nullptr, DWORD(48 + i), BUTTON_OPTIONAL, 0};
}

// ---- Device globals ------------------------------------------------------------

using XINPUT_GET_STATE_FUNCTION = DWORD(WINAPI*)(DWORD, XINPUT_STATE*);
using XINPUT_SET_STATE_FUNCTION = DWORD(WINAPI*)(DWORD, XINPUT_VIBRATION*);

// Everything the start obtains besides the pads, whose devices live in Joypads. A null member
// means that part is unavailable, and the readers test for it before use.
struct INPUT_DEVICES_WIN {
    HMODULE XInputLibrary;
    XINPUT_GET_STATE_FUNCTION XInputGetState;
    XINPUT_SET_STATE_FUNCTION XInputSetState;
    IDirectInput8W* DirectInput;
    int WithoutDirectInput;  // started, and without DirectInput
    IDirectInputDevice8W* Mouse;
    IDirectInputDevice8W* Keyboard;
    // Manual-reset event signalled by DirectInput on keyboard changes. It is owned here and closed
    // after the keyboard device has let go of it.
    HANDLE KeyboardEvent;
};
INPUT_DEVICES_WIN Devices;

constexpr int SYSTEM_CODE_VISTA = 0x108;
constexpr int SYSTEM_CODE_WINDOWS_10 = 0x10C;
constexpr int XINPUT_USER_MAX = 4;
constexpr int WINMM_JOYSTICK_MAX = 16;
constexpr LONG AXIS_RANGE = 1000;
constexpr DWORD KEYBOARD_BUFFER_SIZE = 100;
constexpr int WMI_BATCH = 20;
constexpr LONG WMI_TIMEOUT_MS = 10000;
// Offsets of the first six axes in JoystickFormat, in the order of AXIS_NAMES. The two sliders at
// 24 and 28 are left out, so they get neither range nor dead zone.
constexpr DWORD AXIS_OFFSETS[6] = {0, 4, 8, 12, 16, 20};
const char16_t* const AXIS_NAMES[6] = {u"X軸", u"Y軸", u"Z軸", u"Rx軸", u"Ry軸", u"Rz軸"};

HWND MainWindow() { return static_cast<HWND>(Window_GetMainWindow()); }
int SystemCode() { return WindowState.Kept.SystemCode; }
// Milliseconds, used to limit reads to one per tick. GetTickCount stands in when the winmm entry
// point is absent.
uint32_t Now() { return WinAPI.timeGetTimeFunc != nullptr ? WinAPI.timeGetTimeFunc() : GetTickCount(); }
bool DirectInputInUse() { return Devices.DirectInput != nullptr; }
// A DirectInput device may exist and still not be read: from Vista on it is used for keyboard and
// mouse only when UseDirectInput asks for it, while on older systems it is used whenever present.
bool DeviceReadWanted() { return InputSystem.UseDirectInput || SystemCode() < SYSTEM_CODE_VISTA; }

// A zero timeout makes this a test, not a wait. The events are created with manual reset, so the
// signal survives the test until a reader resets it.
bool Signalled(HANDLE event) {
    return event != nullptr && WinAPI.WaitForSingleObjectFunc != nullptr &&
           WinAPI.WaitForSingleObjectFunc(event, 0) == WAIT_OBJECT_0;
}

template <typename T>
void ReleaseObject(T*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

// A step text around an axis name, completed on the same line by its result.
void LogAxisStep(const char16_t* before, int axis, const char16_t* after) {
    char16_t text[128] = {};
    size_t n = 0;
    for (const char16_t* part : {before, AXIS_NAMES[axis], after}) {
        // Stops at 127 units in all, which leaves the last one of the zeroed buffer as terminator
        // however long the parts are.
        for (; *part != 0 && n + 1 < sizeof text / sizeof text[0]; ++part) text[n++] = *part;
    }
    Log_AddTextUTF16(text);
}

void LogFailure(HRESULT result) { Log_AddFormatUTF16(u"失敗 Error Code :0x%08x", unsigned(result)); }

// Gives null for pads read through XInput or winmm. The index is not checked here.
IDirectInputDevice8W* Pad(int index) { return static_cast<IDirectInputDevice8W*>(Joypads.Pads[index].Device); }

// ---- Keyboard and mouse ------------------------------------------------------

int Key_ReadState_Win(int pump) {
    // Returns 1 when the key table was refreshed and 0 when the old contents stand, whether for
    // lack of new data or because a read failed. The DirectInput device is preferred; otherwise
    // the state comes from the system's virtual keys.
    WinAPI_EnsureLoaded();
    if (DirectInputInUse() && Devices.Keyboard != nullptr && DeviceReadWanted()) {
        const uint32_t now = Now();
        const bool signalled = Signalled(Devices.KeyboardEvent);
        // Within one millisecond a second read is pointless unless the event says that keys have
        // changed since.
        if (now == InputState.LastKeyReadTime && !signalled) return 0;
        if (pump && System_PumpMessagesCore() != 0) return 0;
        // The message pass may have run code that shut the input system down, so the device must
        // not be touched before this is tested again.
        if (!DirectInputInUse()) return 0;
        if (FAILED(Devices.Keyboard->GetDeviceState(KEY_TABLE_SIZE, InputState.KeyTable))) {
            // Access can be lost between reads, so one reacquire and one more try follow. If those
            // fail too, the time stamp is not advanced and a call in the same millisecond may try
            // again.
            if (FAILED(Devices.Keyboard->Acquire())) return 0;
            if (FAILED(Devices.Keyboard->GetDeviceState(KEY_TABLE_SIZE, InputState.KeyTable))) return 0;
        }
        InputState.LastKeyReadTime = now;
        // Reset by hand because of manual reset; left set, the event would defeat the
        // once-per-millisecond limit above.
        if (signalled && WinAPI.ResetEventFunc != nullptr) WinAPI.ResetEventFunc(Devices.KeyboardEvent);
        // The device's right Shift is unreliable; the system's state is not.
        BYTE virtualKeys[KEY_TABLE_SIZE] = {};
        if (WinAPI.GetKeyboardStateFunc != nullptr) WinAPI.GetKeyboardStateFunc(virtualKeys);
        InputState.KeyTable[0x36] = virtualKeys[VK_RSHIFT];
        return 1;
    }
    // GetKeyboardState reports the calling thread's own input state, so on any thread but the main
    // one it would not reflect the window's keys.
    if (Thread_GetCurrentId() != WindowState.MainThread) return 0;
    const uint32_t now = Now();
    if (now == InputState.LastKeyReadTime) return 0;
    // Stamped before the message pass, so a nested read in the same millisecond returns at once.
    InputState.LastKeyReadTime = now;
    if (pump && System_PumpMessagesCore() != 0) return 0;
    BYTE virtualKeys[KEY_TABLE_SIZE] = {};
    if (WinAPI.GetKeyboardStateFunc == nullptr || !WinAPI.GetKeyboardStateFunc(virtualKeys)) return 0;
    Key_TranslateVirtualKeys(virtualKeys, InputState.KeyTable);
    Key_StoreWin32MouseButtons(virtualKeys, SystemCode());
    return 1;
}

// Chooses the source for buttons and wheel alike, so both come from the same place. The button
// reader also wants the window to be active.
bool DeviceMouseUsable() { return DirectInputInUse() && Devices.Mouse != nullptr && DeviceReadWanted(); }

int Mouse_ReadButtons_Win() {
    WinAPI_EnsureLoaded();
    // An inactive window falls through to the system's button state, although the device is opened
    // for background use.
    if (DeviceMouseUsable() && Window_GetActiveFlag()) {
        BYTE state[MOUSE_STATE_BYTES] = {};
        if (FAILED(Devices.Mouse->GetDeviceState(MOUSE_STATE_BYTES, state))) {
            // SetUpMouse does not acquire the mouse, so the first read arrives here, as does a
            // read after access was lost.
            Devices.Mouse->Acquire();
            if (FAILED(Devices.Mouse->GetDeviceState(MOUSE_STATE_BYTES, state))) return 0;
        }
        int bits = 0;
        for (int i = 0; i < 8; ++i) {
            // DirectInput marks a pressed button in the top bit of its byte. With bytes 12 and 14
            // pressed, i is 0 and 2 and the result is 1 | 4 = 5.
            if (state[12 + i] & 0x80) bits |= 1 << i;
        }
        LONG z;
        // Copied bytewise because the state is a plain byte buffer with no promise of LONG
        // alignment. The value is movement since the last read, so overwriting the sum instead of
        // adding to it would lose notches not yet taken.
        std::memcpy(&z, state + 8, sizeof z);
        InputState.DirectInputWheelSum += int(z);
        return bits;
    }
    Key_RefreshStateOnce(1);
    // Button states stored earlier take precedence; the direct query below serves when none are
    // valid.
    if (InputState.Win32MouseValid) return Mouse_BitsFromWin32Buttons(InputState.Win32Mouse, SystemCode());
    BYTE virtualKeys[KEY_TABLE_SIZE] = {};
    if (WinAPI.GetKeyboardStateFunc != nullptr) WinAPI.GetKeyboardStateFunc(virtualKeys);
    // Left, right, middle and the two X buttons have virtual keys 1, 2, 4, 5 and 6; 3 is the
    // cancel key and is skipped. The shift keeps the pressed bit alone, so 0x81 gives 1 and a mere
    // toggle bit, 0x01, gives 0.
    const uint8_t buttons[WIN32_MOUSE_BUTTONS] = {
        uint8_t(virtualKeys[1] >> 7), uint8_t(virtualKeys[2] >> 7), uint8_t(virtualKeys[4] >> 7),
        uint8_t(virtualKeys[5] >> 7), uint8_t(virtualKeys[6] >> 7)};
    return Mouse_BitsFromWin32Buttons(buttons, SystemCode());
}

int Mouse_ReadWheel_Win(int clear) {
    if (DeviceMouseUsable()) {
        // Asked for its side effect: Mouse_ReadButtons_Win adds the device's z movement to the
        // sum, which would otherwise be out of date here.
        Mouse_GetButtons();
        return Mouse_TakeWheelNotches(&InputState.DirectInputWheelSum, clear);
    }
    // Without the device the notches come from the window's own wheel sum; the clear request is
    // passed on in both cases.
    return Mouse_TakeWheelNotches(&WindowState.WheelSum, clear);
}

// ---- Pads --------------------------------------------------------------------

void ReadXInputPad(JOYPAD_STATE* pad) {
    const uint32_t now = Now();
    // A repeated read in one millisecond keeps the converted state. The stamp is set even if the
    // read then fails, so a missing controller is not queried again until the next tick.
    if (now == pad->LastReadTime) return;
    pad->LastReadTime = now;
    XINPUT_STATE state{};
    // A missing entry point and an unplugged controller are handled alike: the converter is called
    // with a null record.
    if (Devices.XInputGetState == nullptr || Devices.XInputGetState(DWORD(pad->XInputIndex), &state) != ERROR_SUCCESS) {
        Joypad_ConvertXInput(pad, nullptr);
        return;
    }
    const XINPUT_PAD_RECORD record = {state.Gamepad.wButtons, state.Gamepad.bLeftTrigger, state.Gamepad.bRightTrigger,
                                      state.Gamepad.sThumbLX, state.Gamepad.sThumbLY,     state.Gamepad.sThumbRX,
                                      state.Gamepad.sThumbRY};
    Joypad_ConvertXInput(pad, &record);
}

void ReadWinmmPad(int index, JOYPAD_STATE* pad) {
    const uint32_t now = Now();
    if (now == pad->LastReadTime) return;
    pad->LastReadTime = now;
    JOYINFOEX info{};
    info.dwSize = sizeof info;
    info.dwFlags = JOY_RETURNALL;
    if (WinAPI.joyGetPosExFunc == nullptr ||
        WinAPI.joyGetPosExFunc(UINT(index - Joypads.XInputCount), &info) != JOYERR_NOERROR) {
        Joypad_ConvertWinmm(pad, nullptr);
        return;
    }
    const JOYPAD_WINMM_RECORD record = {info.dwXpos, info.dwYpos, info.dwZpos, info.dwRpos,
                                        info.dwUpos, info.dwVpos, info.dwButtons, info.dwPOV};
    Joypad_ConvertWinmm(pad, &record);
}

// One message pass in the middle of a recovery: the pad must still be the
// same one afterwards (a device change may have replaced every pad).
bool PumpKeepsPad(int index, IDirectInputDevice8W* device) {
    // The tests go from coarse to fine: system ending, DirectInput gone, table now too short,
    // other device in the slot. Comparing the pointer only after the bounds check avoids reading a
    // slot that is no longer in use.
    if (System_PumpMessagesCore() != 0 || !DirectInputInUse()) return false;
    return index < Joypads.Count && Pad(index) == device;
}

// Returns -1 only when a message pass during recovery took the pad away, and the caller must then
// not count on the slot. A plain read failure returns 0 and leaves the last raw state in place.
int ReadDirectInputPad(int index) {
    JOYPAD_STATE* pad = &Joypads.Pads[index];
    IDirectInputDevice8W* device = Pad(index);
    HANDLE event = static_cast<HANDLE>(pad->Event);
    const uint32_t now = Now();
    const bool signalled = Signalled(event);
    // As with the keyboard, a signalled event permits a second read within the same millisecond.
    if (now == pad->LastReadTime && !signalled) return 0;
    pad->LastReadTime = now;
    JOYPAD_RAW_STATE state{};
    // Devices that raise no interrupts update their state only when polled; for the others the
    // call has no effect. Its result is not needed, since GetDeviceState reports a failure.
    device->Poll();
    bool read = SUCCEEDED(device->GetDeviceState(sizeof state, &state));
    if (!read) {
        // Leaving at once matters: after a failed test the local device pointer may refer to an
        // object already released.
        if (!PumpKeepsPad(index, device)) return -1;
        if (SUCCEEDED(device->Acquire())) {
            if (!PumpKeepsPad(index, device)) return -1;
            read = SUCCEEDED(device->GetDeviceState(sizeof state, &state));
        } else {
            // Foreground access cannot be acquired while the window is in the background. The
            // device is therefore moved to shared background access, which lasts until
            // Input_OnActivate_Win sets the level anew.
            device->SetCooperativeLevel(MainWindow(), DISCL_BACKGROUND | DISCL_NONEXCLUSIVE);
            if (SUCCEEDED(device->Acquire())) {
                if (!PumpKeepsPad(index, device)) return -1;
                read = SUCCEEDED(device->GetDeviceState(sizeof state, &state));
            }
        }
    }
    pad = &Joypads.Pads[index];
    // The state is read into a local and copied on success, so a failed read never leaves a
    // half-filled Raw.
    if (read) pad->Raw = state;
    if (signalled && WinAPI.ResetEventFunc != nullptr) WinAPI.ResetEventFunc(event);
    return 0;
}

int Joypad_ReadState_Win(int index) {
    WinAPI_EnsureLoaded();
    JOYPAD_STATE* pad = &Joypads.Pads[index];
    // Order matters: XInputIndex is zero or above only for XInput pads, then a device pointer
    // marks DirectInput, and what remains is taken for a winmm joystick.
    if (pad->XInputIndex >= 0) {
        ReadXInputPad(pad);
        return 0;
    }
    if (DirectInputInUse() && pad->Device != nullptr) return ReadDirectInputPad(index);
    ReadWinmmPad(index, pad);
    return 0;
}

// Sets one DWORD property on the object at a byte offset. The offset refers to the device's data
// format, so SetDataFormat must have come first.
HRESULT SetAxisProperty(IDirectInputDevice8W* device, REFGUID property, DWORD offset, DWORD value) {
    DIPROPDWORD record{};
    record.diph.dwSize = sizeof record;
    record.diph.dwHeaderSize = sizeof record.diph;
    record.diph.dwObj = offset;
    record.diph.dwHow = DIPH_BYOFFSET;
    record.dwData = value;
    return device->SetProperty(property, &record.diph);
}

void Joypad_ApplyDeadZone_Win(int index) {
    IDirectInputDevice8W* device = Pad(index);
    if (device == nullptr) return;
    // The property value is worked out once from the pad's stored dead zone and then given to all
    // six axes; the sliders keep theirs.
    const DWORD value = DWORD(Joypad_DeadZoneProperty(Joypads.Pads[index].DeadZoneFixed));
    for (DWORD offset : AXIS_OFFSETS) SetAxisProperty(device, DIPROP_DEADZONE, offset, value);
}

// Undoes what the enumeration callback stored in a slot. Device and Event are set to null at the
// end, so a second call for the same slot returns at once, and slots without a DirectInput device
// are accepted too.
void ReleasePadDevice(JOYPAD_STATE* pad) {
    IDirectInputDevice8W* device = static_cast<IDirectInputDevice8W*>(pad->Device);
    if (device == nullptr) return;
    device->Unacquire();
    device->SetEventNotification(nullptr);
    // Effects belong to the device, so they are stopped, unloaded and released before it.
    for (JOYPAD_MOTOR& motor : pad->Motors) {
        auto* effect = static_cast<IDirectInputEffect*>(motor.Effect);
        if (effect == nullptr) continue;
        effect->Stop();
        effect->Unload();
        effect->Release();
        motor.Effect = nullptr;
    }
    device->Release();
    // Closed after the device has dropped the event and been released, so DirectInput never
    // signals a dead handle.
    if (pad->Event != nullptr && WinAPI.CloseHandleFunc != nullptr) WinAPI.CloseHandleFunc(pad->Event);
    pad->Device = nullptr;
    pad->Event = nullptr;
}

// ---- Pad detection -------------------------------------------------------------

void LogGuid(const char16_t* label, const GUID& guid) {
    Log_AddFormatWide(u"%s: %08x,%04x,%04x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x", label, unsigned(guid.Data1),
                      unsigned(guid.Data2), unsigned(guid.Data3), guid.Data4[0], guid.Data4[1], guid.Data4[2],
                      guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
}

// The text is converted but the part is not, so callers must pass it in capitals. Only a to z are
// folded, and text beyond MAX_PATH characters is ignored.
bool ContainsUpper(const wchar_t* text, const wchar_t* part) {
    wchar_t upper[MAX_PATH + 1] = {};
    for (int i = 0; i < MAX_PATH && text[i] != 0; ++i) upper[i] = text[i] >= L'a' && text[i] <= L'z' ? text[i] - 32 : text[i];
    return wcsstr(upper, part) != nullptr;
}

// Reads up to four hex digits after the first occurrence of key and stops at the first other
// character: "VID_1234" gives 0x1234 and "VID_12&" gives 0x12. A missing key and a key without
// digits both give 0.
int ScanHex4After(const wchar_t* text, const wchar_t* key) {
    const wchar_t* at = wcsstr(text, key);
    if (at == nullptr) return 0;
    at += wcslen(key);
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const wchar_t c = at[i];
        const int digit = c >= L'0' && c <= L'9' ? c - L'0' : c >= L'A' && c <= L'F' ? c - L'A' + 10
                          : c >= L'a' && c <= L'f' ? c - L'a' + 10 : -1;
        if (digit < 0) return i == 0 ? 0 : value;
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

int Joypad_IsXInputDevice_Win(const GUID& product) {
    WinAPI_EnsureLoaded();
    if (WinAPI.CoCreateInstanceFunc == nullptr) return 0;
    // Remembers whether this call succeeded, because only then is CoUninitialize owed. On a thread
    // already set to another threading model the call fails, yet the query goes on with the COM
    // that is there.
    const bool comStarted = WinAPI.CoInitializeExFunc != nullptr &&
                            SUCCEEDED(WinAPI.CoInitializeExFunc(nullptr, COINIT_MULTITHREADED));
    int result = 0;
    IWbemLocator* locator = nullptr;
    IWbemServices* services = nullptr;
    IEnumWbemClassObject* objects = nullptr;
    // The WMI calls take BSTR arguments, which carry a length prefix, so plain literals would not
    // do. Any failed allocation skips the query, and those that succeeded are freed below.
    BSTR space = WinAPI.SysAllocStringFunc != nullptr ? WinAPI.SysAllocStringFunc(L"\\\\.\\root\\cimv2") : nullptr;
    BSTR className = WinAPI.SysAllocStringFunc != nullptr ? WinAPI.SysAllocStringFunc(L"Win32_PNPEntity") : nullptr;
    BSTR deviceId = WinAPI.SysAllocStringFunc != nullptr ? WinAPI.SysAllocStringFunc(L"DeviceID") : nullptr;
    // Each step needs the one before: locator, connection, call security, enumeration. The first
    // failure leaves result at 0 and the later pointers null, and the common cleanup copes with
    // both.
    if (space != nullptr && className != nullptr && deviceId != nullptr &&
        SUCCEEDED(WinAPI.CoCreateInstanceFunc(TvClsidWbemLocator, nullptr, CLSCTX_INPROC_SERVER, TvIidWbemLocator,
                                              reinterpret_cast<void**>(&locator))) &&
        locator != nullptr &&
        SUCCEEDED(locator->ConnectServer(space, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services)) &&
        services != nullptr &&
        (WinAPI.CoSetProxyBlanketFunc == nullptr ||
         SUCCEEDED(WinAPI.CoSetProxyBlanketFunc(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                                RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                                                EOAC_NONE))) &&
        SUCCEEDED(services->CreateInstanceEnum(className, 0, nullptr, &objects)) && objects != nullptr) {
        IWbemClassObject* batch[WMI_BATCH] = {};
        ULONG returned = 0;
        // Next reports success even for a short or empty batch, so the number returned decides
        // when to end. A time-out also ends the loop once nothing came back.
        while (result == 0 && SUCCEEDED(objects->Next(WMI_TIMEOUT_MS, WMI_BATCH, batch, &returned)) && returned > 0) {
            for (ULONG i = 0; i < returned; ++i) {
                VARIANT value;
                VariantInit(&value);
                // "IG_" in the device id is the documented sign of an XInput device. Once a match
                // is found the test is skipped, but the rest of the batch still passes through the
                // releases below.
                if (result == 0 && SUCCEEDED(batch[i]->Get(deviceId, 0, &value, nullptr, nullptr)) &&
                    value.vt == VT_BSTR && value.bstrVal != nullptr && wcsstr(value.bstrVal, L"IG_") != nullptr) {
                    const DWORD vendor = DWORD(ScanHex4After(value.bstrVal, L"VID_"));
                    const DWORD productId = DWORD(ScanHex4After(value.bstrVal, L"PID_"));
                    // DirectInput builds Data1 of the product GUID from both ids, product in the
                    // high half. Vendor 0x1234 and product 0xABCD must therefore equal 0xABCD1234.
                    if (((productId << 16) | vendor) == product.Data1) result = 1;
                }
                if (WinAPI.VariantClearFunc != nullptr) WinAPI.VariantClearFunc(&value);
                batch[i]->Release();
                batch[i] = nullptr;
            }
        }
    }
    // All interfaces must be gone before CoUninitialize ends COM for this thread.
    ReleaseObject(objects);
    ReleaseObject(services);
    ReleaseObject(locator);
    if (WinAPI.SysFreeStringFunc != nullptr) {
        if (space != nullptr) WinAPI.SysFreeStringFunc(space);
        if (className != nullptr) WinAPI.SysFreeStringFunc(className);
        if (deviceId != nullptr) WinAPI.SysFreeStringFunc(deviceId);
    }
    if (comStarted && WinAPI.CoUninitializeFunc != nullptr) WinAPI.CoUninitializeFunc();
    return result;
}

namespace {

// Aborts a pad's registration: logs, releases what was made, goes on with
// the next device.
BOOL AbortPad(IDirectInputDevice8W* device, const HRESULT* result) {
    // A null result means the caller has already logged the error, or that the device is skipped
    // without one.
    if (result != nullptr) LogFailure(*result);
    // Closes the one indent level the enumeration callback still has open at each point where it
    // gives up.
    Log_IndentOut();
    Log_AddFormatUTF16(u"検出した DirectInput 対応入力装置の初期化を中断します");
    if (device != nullptr) device->Release();
    return DIENUM_CONTINUE;
}

// Tries the cheap name tests first and the slow WMI query last, and that only from Windows 10 on.
// Mismatches are logged here, while the caller completes the line on a match.
bool IsXInputController(const DIDEVICEINSTANCEW& info, const GUID& product) {
    Log_AddTextUTF16(u"検出した DirectInput 対応入力装置が Xbox360コントローラーか確認... ");
    if (ContainsUpper(info.tszInstanceName, L"XBOX 360 FOR WINDOWS")) return true;
    Log_AddTextUTF16(u"不一致\n");
    Log_AddTextUTF16(u"検出した DirectInput 対応入力装置が XboxOneコントローラーか確認... ");
    if (ContainsUpper(info.tszInstanceName, L"XBOX ONE FOR WINDOWS")) return true;
    Log_AddTextUTF16(u"不一致\n");
    if (SystemCode() < SYSTEM_CODE_WINDOWS_10) return false;
    Log_AddTextUTF16(u"検出した DirectInput 対応入力装置が XInput 対応コントローラーか確認... ");
    if (Joypad_IsXInputDevice_Win(product) == 1) return true;
    Log_AddTextUTF16(u"不一致\n");
    return false;
}

// Creates the two vibration effects without starting them: a sine wave for motor 1 and a constant
// force for motor 0. A failure is logged and leaves that motor's Effect null, so a pad without
// force feedback is still usable.
void CreateEffects(IDirectInputDevice8W* device, JOYPAD_STATE* pad) {
    DWORD axes[2] = {DIJOFS_X, DIJOFS_Y};
    LONG directions[2] = {0, 0};
    // Times are in microseconds: the force rises from 0 over 500000, half a second, and fades to 0
    // over one second.
    DIENVELOPE envelope = {sizeof(DIENVELOPE), 0, 500000, 0, 1000000};
    // Full strength, 10000 being DirectInput's maximum, with a period of 1500000 microseconds or
    // 1.5 seconds. InputPlatform_SetEffect repeats the period when it changes the strength, so the
    // two values must agree.
    DIPERIODIC periodic = {10000, 0, 0, 1500000};
    DIEFFECT effect{};
    effect.dwSize = sizeof effect;
    effect.dwFlags = DIEFF_OBJECTOFFSETS | DIEFF_POLAR;
    // The effect plays until it is stopped; the library controls how long a vibration lasts.
    effect.dwDuration = INFINITE;
    effect.dwGain = 10000;
    effect.dwTriggerButton = DIEB_NOTRIGGER;
    effect.cAxes = 2;
    effect.rgdwAxes = axes;
    effect.rglDirection = directions;
    effect.lpEnvelope = &envelope;
    effect.cbTypeSpecificParams = sizeof periodic;
    effect.lpvTypeSpecificParams = &periodic;
    Log_AddTextUTF16(u"DirectInputDevice の DirectInputEffect No.0 を作成... ");
    IDirectInputEffect* created = nullptr;
    HRESULT result = device->CreateEffect(TvGuidSine, &effect, &created, nullptr);
    if (FAILED(result)) {
        LogFailure(result);
    } else {
        pad->Motors[1].Effect = created;
        Log_AddTextUTF16(u"成功\n");
    }
    DICONSTANTFORCE constant = {10000};
    // The same record is reused, so everything specific to the sine wave is replaced: coordinate
    // flag, envelope and type-specific data. Axes, duration and gain carry over.
    effect.dwFlags = DIEFF_OBJECTOFFSETS | DIEFF_CARTESIAN;
    effect.lpEnvelope = nullptr;
    effect.cbTypeSpecificParams = sizeof constant;
    effect.lpvTypeSpecificParams = &constant;
    Log_AddTextUTF16(u"DirectInputDevice の DirectInputEffect No.1 を作成... ");
    created = nullptr;
    result = device->CreateEffect(TvGuidConstantForce, &effect, &created, nullptr);
    if (FAILED(result)) {
        LogFailure(result);
    } else {
        pad->Motors[0].Effect = created;
        Log_AddTextUTF16(u"成功\n");
    }
}

// Called by EnumDevices once per attached game controller. It sets up one device from creation to
// acquisition and then enters it in the pad table; a failure on the way releases the device and
// continues with the next one.
BOOL CALLBACK Joypad_DirectInputEnumCallback_Win(LPCDIDEVICEINSTANCEW instance, LPVOID) {
    Log_AddFormatUTF16(u"DirectInput 対応入力装置を検出しました");
    Log_IndentIn();
    // Two levels are opened and one closed after the GUIDs. The remaining level is closed by
    // AbortPad or at the successful end.
    Log_IndentIn();
    LogGuid(u"Device Product GUID  ", instance->guidProduct);
    LogGuid(u"Device Instance GUID ", instance->guidInstance);
    Log_IndentOut();

    Log_AddTextUTF16(u"DirectInputDevice8 の作成... ");
    IDirectInputDevice8W* device = nullptr;
    HRESULT result = Devices.DirectInput->CreateDevice(instance->guidInstance, &device, nullptr);
    if (FAILED(result) || device == nullptr) return AbortPad(nullptr, &result);
    Log_AddTextUTF16(u"成功\n");

    Log_AddTextUTF16(u"DirectInputDevice の情報を取得します... ");
    // DirectInput checks dwSize to learn which version of the structure it was given and rejects a
    // wrong one.
    DIDEVICEINSTANCEW info{};
    info.dwSize = sizeof info;
    result = device->GetDeviceInfo(&info);
    if (FAILED(result)) {
        Log_AddFormatUTF16(u"失敗 ErrorCode :%08x", unsigned(result));
        return AbortPad(device, nullptr);
    }
    Log_AddTextUTF16(u"成功\n");
    Log_IndentIn();
    Log_AddFormatWide(u"Device Product Name  : %s", reinterpret_cast<const char16_t*>(info.tszProductName));
    Log_AddFormatWide(u"Device Instance Name : %s", reinterpret_cast<const char16_t*>(info.tszInstanceName));
    Log_IndentOut();

    // The match matters only if XInput registered a pad. Without that, for instance when no XInput
    // DLL was loaded, the controller carries on as an ordinary DirectInput device and is not lost.
    if (IsXInputController(info, instance->guidProduct)) {
        Log_AddTextUTF16(u"一致\n");
        // Registered through XInput already.
        if (Joypads.XInputCount > 0) return AbortPad(device, nullptr);
    }

    Log_AddTextUTF16(u"DirectInputDevice のデータ形式に JOYSTICK 形式を設定... ");
    // Has to precede the range and dead-zone settings, which name axes by offsets in this format,
    // and Acquire, which fails without a format.
    result = device->SetDataFormat(&JoystickFormat);
    if (FAILED(result)) return AbortPad(device, &result);
    Log_AddTextUTF16(u"成功\n");

    Log_AddTextUTF16(u"DirectInputDevice の協調レベルに DISCL_FOREGROUND | DISCL_EXCLUSIVE を設定... ");
    // Force feedback needs exclusive access, so that is tried first. If even the shared level is
    // refused, the setup still goes on and Acquire decides.
    result = device->SetCooperativeLevel(MainWindow(), DISCL_FOREGROUND | DISCL_EXCLUSIVE);
    if (FAILED(result)) {
        LogFailure(result);
        Log_AddTextUTF16(u"DirectInputDevice の協調レベルに DISCL_BACKGROUND | DISCL_NONEXCLUSIVE を設定... ");
        result = device->SetCooperativeLevel(MainWindow(), DISCL_BACKGROUND | DISCL_NONEXCLUSIVE);
        if (FAILED(result)) LogFailure(result);
    }
    if (SUCCEEDED(result)) Log_AddTextUTF16(u"成功\n");

    for (int axis = 0; axis < 6; ++axis) {
        LogAxisStep(u"DirectInputDevice から取得する ", axis, u" の値の範囲を設定... ");
        DIPROPRANGE range{};
        range.diph.dwSize = sizeof range;
        range.diph.dwHeaderSize = sizeof range.diph;
        range.diph.dwObj = AXIS_OFFSETS[axis];
        range.diph.dwHow = DIPH_BYOFFSET;
        // Every axis reports -1000 to 1000 with 0 in the middle, whatever the hardware's own
        // range. A refusal is logged but does not reject the pad.
        range.lMin = -AXIS_RANGE;
        range.lMax = AXIS_RANGE;
        result = device->SetProperty(DIPROP_RANGE, &range.diph);
        if (FAILED(result)) {
            LogFailure(result);
        } else {
            Log_AddTextUTF16(u"成功\n");
        }
    }

    // Must run before DefaultDeadZoneFixed is read further down.
    Joypad_EnsureDefaults();
    Log_AddTextUTF16(u"DirectInputDevice のボタンの数を取得... ");
    DIDEVCAPS caps{};
    caps.dwSize = sizeof caps;
    // The button count is used just for the log, yet a device that cannot report its capabilities
    // is given up.
    result = device->GetCapabilities(&caps);
    if (FAILED(result)) return AbortPad(device, &result);
    Log_AddFormatUTF16(u"成功　ボタンの数は %d 個です", int(caps.dwButtons));

    const DWORD deadZone = DWORD(Joypad_DeadZoneProperty(Joypads.DefaultDeadZoneFixed));
    for (int axis = 0; axis < 6; ++axis) {
        LogAxisStep(u"DirectInputDevice の ", axis, u" のデッドゾーンを設定... ");
        result = SetAxisProperty(device, DIPROP_DEADZONE, AXIS_OFFSETS[axis], deadZone);
        if (FAILED(result)) {
            LogFailure(result);
        } else {
            Log_AddTextUTF16(u"成功\n");
        }
    }

    // A pad slot is taken only after the last step that can fail, so until then the effects are
    // kept in this local state and released from it on each failure path.
    JOYPAD_STATE staged{};
    CreateEffects(device, &staged);
    auto releaseEffects = [&staged] {
        for (JOYPAD_MOTOR& motor : staged.Motors) ReleaseObject(reinterpret_cast<IDirectInputEffect*&>(motor.Effect));
    };

    Log_AddTextUTF16(u"DirectInputDevice の通知処理用の Event を作成... ");
    HANDLE event = WinAPI.CreateEventAFunc != nullptr ? WinAPI.CreateEventAFunc(nullptr, TRUE, FALSE, nullptr) : nullptr;
    if (event == nullptr) {
        releaseEffects();
        return AbortPad(device, &result);
    }
    Log_AddTextUTF16(u"成功\n");
    Log_AddTextUTF16(u"DirectInputDevice の通知処理用の Event を DirectInputDevice に設定... ");
    result = device->SetEventNotification(event);
    // DI_POLLEDDEVICE is a success code saying that the device signals nothing unless polled;
    // ReadDirectInputPad calls Poll before each read for such devices.
    if (result != DI_OK && result != DI_POLLEDDEVICE) {
        releaseEffects();
        WinAPI.CloseHandleFunc(event);
        return AbortPad(device, &result);
    }
    Log_AddTextUTF16(u"成功\n");

    Log_AddTextUTF16(u"DirectInputDevice のアクセス権を取得... ");
    result = device->Acquire();
    if (FAILED(result)) {
        LogFailure(result);
        Log_AddTextUTF16(u"DirectInputDevice の協調レベルを DISCL_BACKGROUND | DISCL_NONEXCLUSIVE に変更... ");
        // Foreground access fails if the window is not in front at this moment, so shared
        // background access gets a second chance before the pad is dropped.
        result = device->SetCooperativeLevel(MainWindow(), DISCL_BACKGROUND | DISCL_NONEXCLUSIVE);
        if (SUCCEEDED(result)) {
            Log_AddTextUTF16(u"成功\n");
            Log_AddTextUTF16(u"DirectInputDevice のアクセス権を取得... ");
            result = device->Acquire();
        }
        if (FAILED(result)) {
            releaseEffects();
            // The device lets go of the event before the handle is closed.
            device->SetEventNotification(nullptr);
            WinAPI.CloseHandleFunc(event);
            return AbortPad(device, &result);
        }
    }
    Log_AddTextUTF16(u"成功\n");

    JOYPAD_STATE* pad = Joypad_AddPad(-1);
    // No slot could be had, so further devices would fare no better and the enumeration stops
    // instead of continuing.
    if (pad == nullptr) {
        releaseEffects();
        device->SetEventNotification(nullptr);
        WinAPI.CloseHandleFunc(event);
        device->Release();
        return DIENUM_STOP;
    }
    pad->Device = device;
    pad->Event = event;
    for (int m = 0; m < 2; ++m) {
        // Ownership of device, event and effects passes to the slot here; from now on
        // ReleasePadDevice frees them, and staged must not.
        pad->Motors[m].Effect = staged.Motors[m].Effect;
        pad->Motors[m].Power = JOYPAD_MOTOR_FULL_POWER;
    }
    Log_AddFormatUTF16(u"検出した DirectInput 対応入力装置を入力ナンバー %d で登録します", Joypads.Count - 1);
    Log_IndentOut();
    Log_AddTextUTF16(u"検出した DirectInput 対応入力装置の初期化は正常に終了しました\n");
    return Joypads.Count >= JOYPAD_MAX ? DIENUM_STOP : DIENUM_CONTINUE;
}

// Adds a pad for each connected XInput user. Input numbers have no gaps although user numbers may:
// with users 0 and 2 connected, the pads get input numbers 0 and 1, so XInput calls must use
// XInputIndex and not the input number.
void DetectXInputPads() {
    for (int user = 0; user < XINPUT_USER_MAX && Devices.XInputGetState != nullptr; ++user) {
        Log_AddFormatUTF16(u"XInput 対応コントローラー No.%d をチェック", user);
        XINPUT_STATE state{};
        if (Devices.XInputGetState(DWORD(user), &state) != ERROR_SUCCESS) {
            Log_AddFormatUTF16(u"XInput 対応コントローラー No.%d の接続は確認できませんでした", user);
            continue;
        }
        Log_AddFormatUTF16(u"XInput 対応コントローラー No.%d の接続を確認しました", user);
        if (Joypad_AddPad(user) == nullptr) break;
        Log_AddFormatUTF16(u"XInput 対応コントローラー No.%d を入力ナンバー %d で登録します", user, Joypads.Count - 1);
    }
    // Valid as a count of XInput pads because Joypad_SetupAll_Win empties the table just before.
    // It later separates XInput numbers from winmm ones and tells the enumeration callback to skip
    // duplicates.
    Joypads.XInputCount = Joypads.Count;
}

// Takes the first of three DLL names that loads, newest first. Having none is no error: the
// function pointers stay null and no XInput pad is found.
void LoadXInput() {
    Log_AddTextUTF16(u"XInput DLL の読み込み中... ");
    for (const wchar_t* name : {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll"}) {
        if (InputWinAbsence.NoXInput) break;
        Devices.XInputLibrary = LoadLibraryW(name);
        if (Devices.XInputLibrary != nullptr) break;
    }
    if (Devices.XInputLibrary == nullptr) {
        Log_AddTextUTF16(u"失敗、XInputは使用しません\n");
        return;
    }
    Log_AddTextUTF16(u"成功\n");
    // Either lookup may give null, which the callers check. The cast goes through void* because
    // GetProcAddress returns a function pointer of an unrelated type.
    Devices.XInputGetState =
        reinterpret_cast<XINPUT_GET_STATE_FUNCTION>(
        reinterpret_cast<void*>(GetProcAddress(Devices.XInputLibrary, "XInputGetState")));
    Devices.XInputSetState =
        reinterpret_cast<XINPUT_SET_STATE_FUNCTION>(
        reinterpret_cast<void*>(GetProcAddress(Devices.XInputLibrary, "XInputSetState")));
}

// Common exit for both failures of CreateDirectInput; it also closes the log level opened there.
// The disabled flag remains set, which sends this start down the winmm path and tells
// InputPlatform_DeviceLayerLost that the missing object is intended.
void GiveUpDirectInput() {
    Log_AddTextUTF16(u"DirectInput を使用しません。\n");
    Log_IndentOut();
    ReleaseObject(Devices.DirectInput);
    InputSystem.DirectInputDisabled = 1;
}

bool CreateDirectInput() {
    Log_AddTextUTF16(u"DirectInput関係初期化処理\n");
    Log_IndentIn();
    Log_AddTextUTF16(u"DirectInput8 の取得を試みます...");
    IDirectInput8W* object = nullptr;
    if (WinAPI.CoCreateInstanceFunc == nullptr || InputWinAbsence.NoDirectInput ||
        FAILED(WinAPI.CoCreateInstanceFunc(TvClsidDirectInput8, nullptr, CLSCTX_INPROC_SERVER, TvIidDirectInput8W,
                                           reinterpret_cast<void**>(&object))) ||
        object == nullptr) {
        Log_AddTextUTF16(u"取得に失敗。");
        GiveUpDirectInput();
        return false;
    }
    // Stored before Initialize so that GiveUpDirectInput can release it should that fail.
    Devices.DirectInput = object;
    Log_AddTextUTF16(u"成功\n");
    Log_IndentIn();
    Log_AddTextUTF16(u"引き続き初期化処理... ");
    // An object made through CoCreateInstance is unusable until Initialize has been called;
    // DirectInput8Create would have done this itself.
    if (FAILED(object->Initialize(WinAPI_GetModuleHandle(nullptr), 0x0800))) {
        Log_AddTextUTF16(u"初期化に失敗。");
        Log_IndentOut();
        GiveUpDirectInput();
        return false;
    }
    Log_AddTextUTF16(u"初期化成功\n");
    // One log level stays open on success; InputSystem_Initialize_Win closes it after the devices
    // are set up.
    Log_IndentOut();
    return true;
}

// A mouse that cannot be configured is released and Devices.Mouse becomes null, so the readers
// fall back to the system's state. The start itself does not fail.
void SetUpMouse() {
    Log_AddTextUTF16(u"マウスデバイスの初期化... ");
    IDirectInputDevice8W* mouse = nullptr;
    if (SUCCEEDED(Devices.DirectInput->CreateDevice(TvGuidSysMouse, &mouse, nullptr)) && mouse != nullptr) {
        if (FAILED(mouse->SetDataFormat(&MouseFormat)) ||
            FAILED(mouse->SetCooperativeLevel(MainWindow(), DISCL_BACKGROUND | DISCL_NONEXCLUSIVE))) {
            ReleaseObject(mouse);
        }
    }
    Devices.Mouse = mouse;
    if (mouse != nullptr) {
        Log_AddTextUTF16(u"初期化成功\n");
    } else {
        Log_AddTextUTF16(u"マウスデバイスの取得に失敗しました\n");
    }
}

// Sets up the keyboard with a change event. Unlike the mouse it is acquired here, and if the event
// or the acquisition fails the device is given up and Key_ReadState_Win uses the system's virtual
// keys.
void SetUpKeyboard() {
    Log_AddTextUTF16(u"キーボードデバイスの初期化... ");
    IDirectInputDevice8W* keyboard = nullptr;
    if (SUCCEEDED(Devices.DirectInput->CreateDevice(TvGuidSysKeyboard, &keyboard, nullptr)) && keyboard != nullptr) {
        if (FAILED(keyboard->SetDataFormat(&KeyboardFormat)) ||
            FAILED(keyboard->SetCooperativeLevel(MainWindow(), DISCL_BACKGROUND | DISCL_NONEXCLUSIVE))) {
            ReleaseObject(keyboard);
        }
    }
    if (keyboard != nullptr) {
        DIPROPDWORD buffer{};
        buffer.diph.dwSize = sizeof buffer;
        buffer.diph.dwHeaderSize = sizeof buffer.diph;
        // The property applies to the device as a whole, so the object field stays 0.
        buffer.diph.dwHow = DIPH_DEVICE;
        buffer.dwData = KEYBOARD_BUFFER_SIZE;
        // Only logged, because Key_ReadState_Win reads the immediate state and not the buffered
        // events.
        if (FAILED(keyboard->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph))) {
            Log_AddTextUTF16(u"キーボードのプロパティ設定に失敗しました\n");
        }
        HANDLE event = WinAPI.CreateEventAFunc != nullptr ? WinAPI.CreateEventAFunc(nullptr, TRUE, FALSE, nullptr)
                                                          : nullptr;
        const HRESULT result = keyboard->SetEventNotification(event);
        if (event == nullptr || (result != DI_OK && result != DI_POLLEDDEVICE)) {
            Log_AddTextUTF16(u"キーボードイベントのセットアップが失敗しました\n");
            if (event != nullptr) WinAPI.CloseHandleFunc(event);
            ReleaseObject(keyboard);
        } else {
            Devices.KeyboardEvent = event;
            // A second attempt follows at once when the first fails; after two failures event and
            // device are undone in reverse order.
            if (FAILED(keyboard->Acquire()) && FAILED(keyboard->Acquire())) {
                keyboard->SetEventNotification(nullptr);
                WinAPI.CloseHandleFunc(event);
                Devices.KeyboardEvent = nullptr;
                ReleaseObject(keyboard);
            }
        }
    }
    Devices.Keyboard = keyboard;
    if (keyboard != nullptr) {
        Log_AddTextUTF16(u"初期化成功\n");
    } else {
        Log_AddTextUTF16(u"キーボードデバイスの取得に失敗しました\n");
    }
}

void ScanWinmmJoysticks() {
    // Winmm ids must match the input numbers after the XInput pads, since ReadWinmmPad computes
    // the id by subtraction. The scan therefore ends at the first id that does not answer and
    // leaves no gap.
    for (UINT id = 0; id < WINMM_JOYSTICK_MAX && Joypads.Count < JOYPAD_MAX; ++id) {
        JOYCAPSW caps{};
        if (WinAPI.joyGetDevCapsWFunc == nullptr || WinAPI.joyGetDevCapsWFunc(id, &caps, sizeof caps) != JOYERR_NOERROR) {
            break;
        }
        JOYPAD_STATE* pad = Joypad_AddPad(-1);
        if (pad == nullptr) break;
        pad->WinmmCaps = caps.wCaps;
    }
}

}  // namespace

int InputSystem_Initialize_Win() {
    WinAPI_EnsureLoaded();
    // Does nothing when already started in either mode. StartInProgress also stops a nested start,
    // which the message passes below could otherwise trigger.
    if (Devices.DirectInput != nullptr || Devices.WithoutDirectInput || InputSystem.StartInProgress) return 0;
    InputSystem.StartInProgress = 1;
    // Comes before any device is created, as the keyboard and joystick formats point into the
    // tables filled here.
    BuildFormats();
    Input_ClearForStart();
    Devices = INPUT_DEVICES_WIN{};
    LoadXInput();
    // After this call a null DirectInput means the fallback branch, whether it was disabled
    // beforehand or has just failed.
    if (!InputSystem.DirectInputDisabled) CreateDirectInput();
    if (Devices.DirectInput != nullptr) {
        System_PumpMessagesCore();
        Joypad_SetupAll();
        SetUpMouse();
        InputState.LastKeyReadTime = Now();
        SetUpKeyboard();
        InputState.LastKeyReadTime = Now();
        Log_IndentOut();
        Log_AddTextUTF16(u"DirectInput 関連の初期化は正常に終了しました\n");
    } else {
        Log_IndentIn();
        System_PumpMessagesCore();
        Joypad_SetupAll();
        // Has to follow the pad setup, which empties the table and registers the XInput pads that
        // must come first.
        ScanWinmmJoysticks();
        Log_AddFormatUTF16(u"パッドの数は %d 個です\n", Joypads.Count);
        Log_IndentOut();
        // Marks the fallback start as done. With DirectInput null there is no other sign that the
        // input system is running, and a second start would not be held back.
        Devices.WithoutDirectInput = 1;
        Log_AddTextUTF16(u"入力関連の初期化をしました\n");
    }
    Input_FinishStart();
    InputSystem.StartInProgress = 0;
    return 0;
}

// Rebuilds the pad table from nothing, at the start or after a device change. It returns -1 when
// DirectInput is expected but absent, and leaves the existing pads alone in that case.
int Joypad_SetupAll_Win() {
    if (!InputSystem.DirectInputDisabled && !Devices.WithoutDirectInput && Devices.DirectInput == nullptr) return -1;
    // The old devices are released while the table still describes them; clearing the counts comes
    // afterwards.
    Joypad_Release();
    Log_AddTextUTF16(u"ジョイパッドの初期化... \n");
    Log_IndentIn();
    Joypads.Count = 0;
    Joypads.XInputCount = 0;
    Log_AddFormatUTF16(u"XInput 対応コントローラーのチェックを開始します");
    Log_IndentIn();
    // XInput goes first because the DirectInput callback looks at XInputCount to avoid registering
    // one controller twice.
    DetectXInputPads();
    Log_IndentOut();
    Log_AddFormatUTF16(u"XInput 対応コントローラーのチェック完了");
    if (Devices.DirectInput != nullptr) {
        Log_AddFormatUTF16(u"DirectInput 対応ジョイパッドの列挙を開始します");
        Log_IndentIn();
        Devices.DirectInput->EnumDevices(DI8DEVCLASS_GAMECTRL, Joypad_DirectInputEnumCallback_Win, nullptr,
                                         DIEDFL_ATTACHEDONLY);
        Log_IndentOut();
        Log_AddFormatUTF16(u"DirectInput 対応ジョイパッドの列挙終了");
    }
    Log_IndentOut();
    return 0;
}

int Joypad_ReleaseDevices_Win() {
    // Walks the whole table and not just Count entries, so it does not depend on the count; empty
    // slots are skipped inside.
    for (int i = 0; i < JOYPAD_MAX; ++i) ReleasePadDevice(&Joypads.Pads[i]);
    return 0;
}

// Adjusts pad access when the window gains or loses activation: exclusive foreground while active,
// shared background otherwise. It has no work in the fallback mode.
int Input_OnActivate_Win() {
    if (Devices.DirectInput == nullptr) return 0;
    const bool active = Window_GetActiveFlag() != 0;
    for (int i = 0; i < Joypads.Count; ++i) {
        IDirectInputDevice8W* device = Pad(i);
        if (device == nullptr) continue;
        // The cooperative level cannot be changed on an acquired device, so access is given up
        // first and taken again below.
        device->Unacquire();
        if (!active || FAILED(device->SetCooperativeLevel(MainWindow(), DISCL_FOREGROUND | DISCL_EXCLUSIVE))) {
            device->SetCooperativeLevel(MainWindow(), DISCL_BACKGROUND | DISCL_NONEXCLUSIVE);
        }
        // Exclusive access can be granted by the level call and still be refused here; shared
        // access is then the last resort.
        if (FAILED(device->Acquire())) {
            device->SetCooperativeLevel(MainWindow(), DISCL_BACKGROUND | DISCL_NONEXCLUSIVE);
            device->Acquire();
        }
    }
    if (Devices.Keyboard != nullptr) {
        Devices.Keyboard->Unacquire();
        Devices.Keyboard->Acquire();
    }
    return 0;
}

// Ends whichever mode was started and may be called again without effect. With DirectInput the
// order is pads, keyboard, mouse and then the DirectInput object that created them.
int InputSystem_Terminate_Win() {
    if (Devices.DirectInput == nullptr && !Devices.WithoutDirectInput) return 0;
    WinAPI_EnsureLoaded();
    if (Devices.WithoutDirectInput) {
        Log_AddTextUTF16(u"入力関連の終了処理... 完了\n");
        Devices.WithoutDirectInput = 0;
        return 0;
    }
    Log_AddTextUTF16(u"DirectInput 関連の終了処理... 完了\n");
    Joypad_Release();
    if (Devices.Keyboard != nullptr) {
        // Detached from the device before the handle is closed further down.
        Devices.Keyboard->SetEventNotification(nullptr);
        Devices.Keyboard->Unacquire();
        ReleaseObject(Devices.Keyboard);
        if (Devices.KeyboardEvent != nullptr) WinAPI.CloseHandleFunc(Devices.KeyboardEvent);
        Devices.KeyboardEvent = nullptr;
    }
    if (Devices.Mouse != nullptr) {
        Devices.Mouse->Unacquire();
        ReleaseObject(Devices.Mouse);
    }
    ReleaseObject(Devices.DirectInput);
    // The XInput DLL stays loaded for the life of the process: its own
    // device thread may still be running when we end, and unloading the
    // code under it crashes that thread (seen under Wine when the library
    // ends and starts again in one process). A later start loads it again
    // by name, which only counts one more reference.
    Devices.XInputLibrary = nullptr;
    // Once cleared, these make pad detection and vibration treat XInput as absent until LoadXInput
    // fetches them again.
    Devices.XInputGetState = nullptr;
    Devices.XInputSetState = nullptr;
    return 0;
}

// ---- The platform contract -----------------------------------------------------

int InputPlatform_Initialize() { return InputSystem_Initialize_Win(); }
// The functions from here on are the entry points the shared input code uses; many merely forward
// to the Windows versions above.
int InputPlatform_Terminate() { return InputSystem_Terminate_Win(); }
int InputPlatform_SetupPads() { return Joypad_SetupAll_Win(); }
void InputPlatform_ReleasePads() { Joypad_ReleaseDevices_Win(); }
int InputPlatform_ReadKeyboard(int pump) { return Key_ReadState_Win(pump); }
int InputPlatform_ReadMouseButtons() { return Mouse_ReadButtons_Win(); }
int InputPlatform_ReadWheel(int clear) { return Mouse_ReadWheel_Win(clear); }
int InputPlatform_ReadPad(int index) { return Joypad_ReadState_Win(index); }

// XInput pads are taken to have both motors. A DirectInput pad can vibrate only if CreateEffects
// succeeded for that very motor.
int InputPlatform_CanVibrate(int index, int motor) {
    const JOYPAD_STATE& pad = Joypads.Pads[index];
    if (pad.XInputIndex >= 0) return 1;
    return pad.Device != nullptr && pad.Motors[motor].Effect != nullptr ? 1 : 0;
}

void InputPlatform_ApplyDeadZone(int index) { Joypad_ApplyDeadZone_Win(index); }

int InputPlatform_SendXInputVibration(int index, int left, int right) {
    if (Devices.XInputSetState == nullptr) return -1;
    // The speeds are cut to 16 bits, so callers must keep them within 0 to 65535; 65536 would
    // become 0.
    XINPUT_VIBRATION vibration = {WORD(left), WORD(right)};
    return Devices.XInputSetState(DWORD(Joypads.Pads[index].XInputIndex), &vibration) == ERROR_SUCCESS ? 0 : -1;
}

// Changes one motor's strength, optionally stopping the effect before and starting it after. A
// motor without an effect is ignored.
void InputPlatform_SetEffect(int index, int motor, int magnitude, int start, int stop) {
    auto* effect = static_cast<IDirectInputEffect*>(Joypads.Pads[index].Motors[motor].Effect);
    if (effect == nullptr) return;
    if (stop) effect->Stop();
    // Only the strength changes; every other parameter stays as created.
    DIPERIODIC periodic = {DWORD(magnitude), 0, 0, 1500000};
    DICONSTANTFORCE constant = {LONG(magnitude)};
    // Left at zero apart from the fields set below, because SetParameters reads just the parts
    // named in its flags.
    DIEFFECT parameters{};
    parameters.dwSize = sizeof parameters;
    parameters.dwFlags = DIEFF_OBJECTOFFSETS;
    // Must mirror CreateEffects, where motor 1 got the sine wave and motor 0 the constant force;
    // the parameter block of the other type would not fit the effect.
    if (motor == 1) {
        parameters.cbTypeSpecificParams = sizeof periodic;
        parameters.lpvTypeSpecificParams = &periodic;
    } else {
        parameters.cbTypeSpecificParams = sizeof constant;
        parameters.lpvTypeSpecificParams = &constant;
    }
    // With DIEP_START the effect is started, or restarted if already playing. Without it the new
    // strength is set and a stopped effect stays silent.
    effect->SetParameters(&parameters, DIEP_TYPESPECIFICPARAMS | (start ? DIEP_START : 0));
}

// Reports 1 when DirectInput should be there but is not: neither disabled nor replaced by the
// fallback mode. This is the same condition under which Joypad_SetupAll_Win refuses to work.
int InputPlatform_DeviceLayerLost() {
    return !InputSystem.DirectInputDisabled && !Devices.WithoutDirectInput && Devices.DirectInput == nullptr ? 1 : 0;
}

void InputPlatform_OnActivate() { Input_OnActivate_Win(); }

void InputPlatform_SetCursorPos(int x, int y) {
    WinAPI_EnsureLoaded();
    if (WinAPI.SetCursorPosFunc != nullptr) WinAPI.SetCursorPosFunc(x, y);
}

}  // namespace Tovix
