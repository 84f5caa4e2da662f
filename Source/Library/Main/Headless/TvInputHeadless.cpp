// Headless input: the devices are records a test (or a replay) sets. They are
// read the way the Windows back end reads its devices: the keyboard and the
// pads at most once per millisecond of the input clock unless a setter
// signalled new data, the mouse buttons as bits, the wheel from the window's
// sum. The input method is a fake of its own (TvImeHeadless.cpp).
#include <cstring>

#include "TvInput.h"
#include "TvInputPad.h"
#include "TvPlatform.h"
#include "TvTimer.h"
#include "TvWindow.h"
#include "TvHeadless.h"

namespace Tovix {

namespace {

constexpr int XINPUT_USER_MAX = 4;
constexpr int WIN32_MOUSE_BITS = 0x1F;

struct HEADLESS_INPUT {
    uint8_t Keys[KEY_TABLE_SIZE];
    bool KeysSignalled;
    bool KeyboardFails;
    bool PrintScreenDown;  // the system's report, apart from the key table
    int MouseButtons;
    uint32_t (*Clock)();
    HEADLESS_PAD Slots[JOYPAD_MAX];
    bool PadSignalled[JOYPAD_MAX];  // by pad number, as detected
    int PadSlot[JOYPAD_MAX];        // the slot a detected pad reads
    HEADLESS_PAD_OUTPUT Output[JOYPAD_MAX];
    bool DeviceLayerMissing;
    bool DeviceLayerUp;
};
HEADLESS_INPUT Devices;

uint32_t Now() { return Devices.Clock != nullptr ? Devices.Clock() : TimerPlatform_GetMultimediaTime(); }

void SignalAllPads() {
    for (bool& signalled : Devices.PadSignalled) signalled = true;
}

// A read is due when the clock moved on or the device signalled new data.
bool ReadDue(uint32_t* lastRead, bool* signalled) {
    const uint32_t now = Now();
    if (now == *lastRead && !*signalled) return false;
    *lastRead = now;
    *signalled = false;
    return true;
}

void RegisterPads(HEADLESS_PAD_KIND kind) {
    for (int slot = 0; slot < JOYPAD_MAX; ++slot) {
        const HEADLESS_PAD& device = Devices.Slots[slot];
        if (device.Kind != kind) continue;
        if (kind == HEADLESS_PAD_XINPUT && Joypads.XInputCount >= XINPUT_USER_MAX) continue;
        JOYPAD_STATE* pad = Joypad_AddPad(kind == HEADLESS_PAD_XINPUT ? Joypads.XInputCount : -1);
        if (pad == nullptr) return;
        const int index = Joypads.Count - 1;
        Devices.PadSlot[index] = slot;
        Devices.Output[index] = HEADLESS_PAD_OUTPUT{};
        if (kind == HEADLESS_PAD_XINPUT) Joypads.XInputCount += 1;
        if (kind == HEADLESS_PAD_DIRECTINPUT) pad->Device = &Devices.Slots[slot];
        if (kind == HEADLESS_PAD_WINMM) pad->WinmmCaps = device.WinmmCaps;
    }
}

}  // namespace

void Headless_SetKey(int code, int down) {
    if (code < 0 || code >= KEY_TABLE_SIZE) return;
    Devices.Keys[code] = down ? 0x80 : 0;
    Devices.KeysSignalled = true;
}

void Headless_SetKeys(const uint8_t* table) {
    std::memcpy(Devices.Keys, table, KEY_TABLE_SIZE);
    Devices.KeysSignalled = true;
}

void Headless_SetMouseButtons(int bits) { Devices.MouseButtons = bits; }
void Headless_SetInputClock(uint32_t (*milliseconds)()) { Devices.Clock = milliseconds; }
void Headless_SetKeyboardFails(bool fails) { Devices.KeyboardFails = fails; }
void Headless_SetPrintScreenDown(bool down) { Devices.PrintScreenDown = down; }

int InputPlatform_PrintScreenDown() { return Devices.PrintScreenDown ? 1 : 0; }

void Headless_SetPad(int slot, const HEADLESS_PAD& pad) {
    if (slot < 0 || slot >= JOYPAD_MAX) return;
    Devices.Slots[slot] = pad;
    SignalAllPads();
}

void Headless_SetDeviceLayerAvailable(bool available) { Devices.DeviceLayerMissing = !available; }

HEADLESS_PAD_OUTPUT Headless_GetPadOutput(int pad) {
    if (pad < 0 || pad >= JOYPAD_MAX) return HEADLESS_PAD_OUTPUT{};
    return Devices.Output[pad];
}

void Headless_ResetInput() {
    Devices = HEADLESS_INPUT{};
    Headless_ResetIme();
}

int InputPlatform_Initialize() {
    if (Devices.DeviceLayerUp || InputSystem.StartInProgress) return 0;
    InputSystem.StartInProgress = 1;
    Input_ClearForStart();
    if (Devices.DeviceLayerMissing) InputSystem.DirectInputDisabled = 1;
    Joypad_SetupAll();
    if (InputSystem.DirectInputDisabled) RegisterPads(HEADLESS_PAD_WINMM);
    InputState.LastKeyReadTime = Now();
    Devices.KeysSignalled = true;
    Devices.DeviceLayerUp = true;
    Input_FinishStart();
    InputSystem.StartInProgress = 0;
    return 0;
}

int InputPlatform_Terminate() {
    if (!Devices.DeviceLayerUp) return 0;
    Joypad_Release();
    Devices.DeviceLayerUp = false;
    return 0;
}

int InputPlatform_SetupPads() {
    Joypad_Release();
    RegisterPads(HEADLESS_PAD_XINPUT);
    if (!InputSystem.DirectInputDisabled) RegisterPads(HEADLESS_PAD_DIRECTINPUT);
    SignalAllPads();
    return 0;
}

void InputPlatform_ReleasePads() {}

int InputPlatform_ReadKeyboard(int pump) {
    if (!ReadDue(&InputState.LastKeyReadTime, &Devices.KeysSignalled)) return 0;
    if (pump && System_PumpMessagesCore() != 0) return 0;
    // An unreadable keyboard keeps the table it had.
    if (Devices.KeyboardFails) return 0;
    std::memcpy(InputState.KeyTable, Devices.Keys, KEY_TABLE_SIZE);
    return 1;
}

// No device mouse: the buttons read as the system's keyboard state gives them.
int InputPlatform_ReadMouseButtons() { return Devices.MouseButtons & WIN32_MOUSE_BITS; }

int InputPlatform_ReadWheel(int clear) { return Mouse_TakeWheelNotches(&WindowState.WheelSum, clear); }

int InputPlatform_ReadPad(int index) {
    JOYPAD_STATE& pad = Joypads.Pads[index];
    if (!ReadDue(&pad.LastReadTime, &Devices.PadSignalled[index])) return 0;
    const HEADLESS_PAD& device = Devices.Slots[Devices.PadSlot[index]];
    if (pad.XInputIndex >= 0) {
        Joypad_ConvertXInput(&pad, device.ReadFails || device.Kind != HEADLESS_PAD_XINPUT ? nullptr : &device.XInput);
    } else if (pad.Device != nullptr) {
        // A failed device read keeps the previous state.
        if (!device.ReadFails && device.Kind == HEADLESS_PAD_DIRECTINPUT) pad.Raw = device.DirectInput;
    } else {
        Joypad_ConvertWinmm(&pad, device.ReadFails || device.Kind != HEADLESS_PAD_WINMM ? nullptr : &device.Winmm);
    }
    return 0;
}

int InputPlatform_CanVibrate(int index, int motor) {
    const JOYPAD_STATE& pad = Joypads.Pads[index];
    return pad.XInputIndex >= 0 || (pad.Device != nullptr && pad.Motors[motor].Effect != nullptr) ? 1 : 0;
}

void InputPlatform_ApplyDeadZone(int index) {
    if (Joypads.Pads[index].Device == nullptr) return;
    Devices.Output[index].DeadZoneProperty = Joypad_DeadZoneProperty(Joypads.Pads[index].DeadZoneFixed);
    Devices.Output[index].DeadZoneSends += 1;
}

int InputPlatform_SendXInputVibration(int index, int left, int right) {
    Devices.Output[index].LeftSpeed = left;
    Devices.Output[index].RightSpeed = right;
    Devices.Output[index].VibrationSends += 1;
    return 0;
}

void InputPlatform_SetEffect(int, int, int, int, int) {}
int InputPlatform_DeviceLayerLost() { return 0; }
void InputPlatform_OnActivate() {}
void InputPlatform_SetCursorPos(int x, int y) { Headless_SetCursorPos(x, y); }


}  // namespace Tovix
