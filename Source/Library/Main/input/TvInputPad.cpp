/*
 * Turns the reports of game pads and held keys into one set of direction and button bits, and
 * drives the two vibration motors of each pad. A query turns the pad number into an index, has the
 * back end read the pad, and answers from the record in Joypads, whose raw state the Convert
 * functions fill with the dead zone already applied. Joypad_AddPad builds those records and
 * Joypad_Release empties them. Vibration runs apart from the queries: Joypad_UpdateVibration
 * advances the motor timers, then ApplyVibration compares the wanted state with the last sent one
 * and sends what differs or has grown old.
 */
#include "TvInputPad.h"

#include <cstring>

#include "TvInput.h"
#include "TvLog.h"
#include "TvPlatform.h"
#include "TvTimer.h"
#include "TvWindow.h"

namespace Tovix {

JOYPAD_GLOBALS Joypads;

namespace {

constexpr int FIXED_ONE = 65536;
constexpr int XINPUT_STICK_MAX = 32767;
// The negative end has no positive twin, so Joypad_XInputStickAxis tests both ends by value before
// it scales.
constexpr int XINPUT_STICK_MIN = -32768;
constexpr int XINPUT_TRIGGER_MAX = 255;
constexpr uint32_t WINMM_CENTRE = 0x7FFF;
constexpr uint32_t WINMM_MAX = 0xFFFF;
constexpr int VIBRATION_REFRESH_MS = 1000;
// Buttons land in bits 4..27 of the query result, so 24 of them never reach the sign bit.
constexpr int RAW_BUTTONS_REPORTED = 24;
constexpr uint8_t BUTTON_DOWN = 0x80;

// XInput button bits.
constexpr uint16_t XI_UP = 0x1, XI_DOWN = 0x2, XI_LEFT = 0x4, XI_RIGHT = 0x8;
// XInput buttons that become raw buttons 0..9: A, B, X, Y, shoulders, back,
// start, thumbs.
constexpr uint16_t XInputRawButtons[] = {0x1000, 0x2000, 0x4000, 0x8000, 0x100, 0x200, 0x20, 0x10, 0x40, 0x80};

// Bits uses the direction bits of the query, so a diagonal is a sum: 4500 is up and right, 8 + 4 =
// 12.
struct POV_BITS {
    int Angle;
    int Bits;
};
// POV angles and the direction bits they give; other angles give nothing.
constexpr POV_BITS PovBits[] = {{0, 8},     {4500, 12},  {9000, 4},   {13500, 5},
                                {18000, 1}, {22500, 3},  {27000, 2},  {31500, 10}};

// Bit is the number of the result bit and Codes are key table indexes. A code of 0 is an empty
// place that KeyboardBitsOfMap passes over.
struct KEY_MAP_ROW {
    int Bit;
    int Codes[2];
};
// The map of pad 1: numeric pad and arrows, Z X C A S D Q W, Escape, Space.
constexpr KEY_MAP_ROW KeyMapRows[] = {
    {0, {0x50, 0xD0}}, {1, {0x4B, 0xCB}}, {2, {0x4D, 0xCD}}, {3, {0x48, 0xC8}}, {4, {0x2C, 0}},
    {5, {0x2D, 0}},    {6, {0x2E, 0}},    {7, {0x1E, 0}},    {8, {0x1F, 0}},    {9, {0x20, 0}},
    {10, {0x10, 0}},   {11, {0x11, 0}},   {12, {0x01, 0}},   {13, {0x39, 0}},
};

// Pad numbers count from 1 and may carry the keyboard flag: 0x1002 gives index 1, and 0x1000 alone
// gives -1, which is no pad.
int PadIndexOf(int padNumber) { return (padNumber & ~JOYPAD_KEYBOARD_FLAG) - 1; }

bool IsValidIndex(int index) { return index >= 0 && index < Joypads.Count; }

// The POVs are set one by one because a zeroed POV would mean up, not centred.
void ClearXInputRecord(JOYPAD_STATE* pad) {
    pad->XInput = JOYPAD_XINPUT_STATE{};
    for (int32_t& pov : pad->Raw.Pov) pov = JOYPAD_POV_CENTRED;
}

// An axis counts as a direction as soon as it is not 0, since the conversions have already
// flattened the dead zone. The stick and the first hat are merged, so opposite directions can both
// be set.
int PadBitsOfRawState(const JOYPAD_RAW_STATE& raw) {
    int bits = 0;
    if (raw.X < 0) bits |= 2;
    if (raw.X > 0) bits |= 4;
    if (raw.Y < 0) bits |= 8;
    if (raw.Y > 0) bits |= 1;
    for (const POV_BITS& pov : PovBits) {
        if (raw.Pov[0] == pov.Angle) bits |= pov.Bits;
    }
    for (int k = 0; k < RAW_BUTTONS_REPORTED; ++k) {
        if (raw.Buttons[k] & BUTTON_DOWN) bits |= 1 << (4 + k);
    }
    return bits;
}

// The table is refreshed first, as the loop reads it directly. One held key out of the codes of a
// bit is enough to set that bit.
int KeyboardBitsOfMap(int mapIndex) {
    Key_RefreshStateOnce(0);
    int bits = 0;
    for (int bit = 0; bit < JOYPAD_MAP_BITS; ++bit) {
        for (int code : Joypads.Map[mapIndex][bit]) {
            if (code > 0 && code < KEY_TABLE_SIZE && (InputState.KeyTable[code] & BUTTON_DOWN)) {
                // The shift is unsigned because the map reaches bit 31.
                bits |= int(1u << bit);
                break;
            }
        }
    }
    return bits;
}

// With the default threshold of 89, a trigger at 172 gives 83 * 1000 / 166 = 500. A threshold of
// 255 always leaves by the first test, so the divisor is never 0.
int TriggerContribution(int trigger, int threshold) {
    if (trigger <= threshold) return 0;
    return (trigger - threshold) * 1000 / (XINPUT_TRIGGER_MAX - threshold);
}

// One motor's timing: a playing motor with a duration stops when it ran out.
void AdvanceMotor(int padNumber, int motorIndex, int now) {
    JOYPAD_MOTOR& motor = Joypads.Pads[padNumber - 1].Motors[motorIndex];
    // A negative duration plays until it is stopped, so its time is not counted.
    if (!motor.Playing || motor.Duration < 0) return;
    if (now != motor.LastTick) {
        // With LastTick pulled back to now, this pass adds 0 instead of a large negative step.
        if (now < motor.LastTick) motor.LastTick = now;  // the clock wrapped
        motor.Elapsed += now - motor.LastTick;
        motor.LastTick = now;
    }
    // The stop takes a pad number, not an index, and sends the new state at once.
    if (motor.Elapsed >= motor.Duration) Joypad_StopVibration(padNumber, motorIndex);
}

// Exactly 1000 ms is not yet a timeout; 1001 ms is.
bool TimedOut(int now, int lastSend) { return now - lastSend > VIBRATION_REFRESH_MS; }

// One call carries both motors, so both levels are worked out before anything is sent. An inactive
// window silences the pad unless the always-run flag is set, and with that flag the state is sent
// on every pass.
void ApplyXInputVibration(int index, int now, bool active) {
    JOYPAD_STATE& pad = Joypads.Pads[index];
    const int alwaysRun = Window_GetAlwaysRunFlag();
    const bool timedOut = TimedOut(now, pad.Motors[0].LastSendTime);
    bool changed = false;
    int levels[2] = {0, 0};
    for (int m = 0; m < 2; ++m) {
        JOYPAD_MOTOR& motor = pad.Motors[m];
        if (active || alwaysRun) {
            levels[m] = motor.Playing ? motor.Power : 0;
            if (motor.SentPower != levels[m] || timedOut) changed = true;
            motor.SentPower = levels[m];
            motor.SentPlaying = motor.Playing;
        } else {
            if (motor.SentPower != 0 || timedOut) changed = true;
            motor.SentPower = 0;
            motor.SentPlaying = 0;
        }
    }
    if (!changed && !alwaysRun) return;
    // Power 5000 becomes 5000 * 65535 / 10000 = 32767. The 64-bit factor keeps the product from
    // overflowing.
    const int64_t scale = 65535;
    // The time moves only when the call returns 0. After a failure the old time stands, so the
    // timeout brings the next try even if the levels stay the same.
    if (InputPlatform_SendXInputVibration(index, int(levels[0] * scale / JOYPAD_MOTOR_FULL_POWER),
                                          int(levels[1] * scale / JOYPAD_MOTOR_FULL_POWER)) == 0) {
        pad.Motors[0].LastSendTime = now;
    }
}

// Each motor has its own effect object here, so each is compared, sent and timed alone. A motor
// without an effect is skipped.
void ApplyEffectVibration(int index, int motorIndex, int now, bool active) {
    JOYPAD_MOTOR& motor = Joypads.Pads[index].Motors[motorIndex];
    if (motor.Effect == nullptr) return;
    const bool timedOut = TimedOut(now, motor.LastSendTime);
    // An inactive window gives level 0 but leaves Playing set, so the motor starts again when the
    // window comes back.
    const int level = active && motor.Playing ? motor.Power : 0;
    if (!active) {
        if (motor.SentPower == 0 && motor.SentPlaying == 0 && !timedOut) return;
    } else if (motor.SentPower == level && motor.SentPlaying == (level > 0 ? 1 : 0) && !timedOut) {
        return;
    }
    // A timeout counts as a change, so an unchanged level is sent again after a second.
    const bool levelChanged = motor.SentPower != level || timedOut;
    if (level > 0) {
        if (motor.SentPlaying) {
            if (levelChanged) InputPlatform_SetEffect(index, motorIndex, level, 1, 0);
        } else {
            InputPlatform_SetEffect(index, motorIndex, level, 1, 0);
        }
    } else {
        // The last argument is 1 only when a playing effect was sent before or the timeout has
        // passed.
        InputPlatform_SetEffect(index, motorIndex, 0, 0, motor.SentPlaying || timedOut ? 1 : 0);
    }
    motor.SentPower = level;
    motor.SentPlaying = level > 0 ? 1 : 0;
    motor.LastSendTime = now;
}

// Nothing is sent while the device layer is lost, and the sent state stays as it was. A pad that
// has neither an XInput index nor a device is passed over.
void ApplyVibration() {
    if (InputPlatform_DeviceLayerLost()) return;
    const bool active = Window_GetActiveFlag() != 0;
    for (int i = 0; i < Joypads.Count; ++i) {
        const int now = Timer_GetMilliseconds();
        if (Joypads.Pads[i].XInputIndex >= 0) {
            ApplyXInputVibration(i, now, active);
        } else if (Joypads.Pads[i].Device != nullptr) {
            for (int m = 0; m < 2; ++m) ApplyEffectVibration(i, m, now, active);
        }
    }
}

}  // namespace

// ---- Set-up ------------------------------------------------------------------

void Joypad_EnsureDefaults() {
    // Later calls return here, so defaults already in place are not overwritten.
    if (Joypads.DefaultsSet) return;
    Joypads.DefaultsSet = 1;
    Joypads.DefaultDeadZone = JOYPAD_DEFAULT_DEAD_ZONE;
    Joypads.DefaultDeadZoneFixed = JOYPAD_DEFAULT_DEAD_ZONE_FIXED;
}

// Clearing the whole map first leaves pads 2..16 without keys, and the last two codes of each bit
// of pad 1 empty.
void Joypad_SetupKeyMap() {
    std::memset(Joypads.Map, 0, sizeof Joypads.Map);
    for (const KEY_MAP_ROW& row : KeyMapRows) {
        Joypads.Map[0][row.Bit][0] = row.Codes[0];
        Joypads.Map[0][row.Bit][1] = row.Codes[1];
    }
    Joypads.MapSet = 1;
}

JOYPAD_STATE* Joypad_AddPad(int xinputIndex) {
    // A full list returns before Count grows, so Count never passes the size of the array here.
    if (Joypads.Count >= JOYPAD_MAX) return nullptr;
    Joypad_EnsureDefaults();
    JOYPAD_STATE* pad = &Joypads.Pads[Joypads.Count++];
    *pad = JOYPAD_STATE{};
    // The cleared record holds 0, which would pass for an XInput pad, so the caller's index must
    // always be stored.
    pad->XInputIndex = xinputIndex;
    pad->DeadZone = Joypads.DefaultDeadZone;
    pad->DeadZoneFixed = Joypads.DefaultDeadZoneFixed;
    for (int32_t& pov : pad->Raw.Pov) pov = JOYPAD_POV_CENTRED;
    return pad;
}

int Joypad_SetupAll() {
    if (!InputSystem.Initialized) return -1;
    if (InputPlatform_SetupPads() != 0) return -1;
    Log_AddTextUTF16(u"ジョイパッドの初期化は正常に終了しました\n");
    return 0;
}

int Joypad_Release() {
    if (!InputSystem.Initialized) return -1;
    // The back end runs while the records still hold their device, event and effect pointers;
    // wiping them first would lose these.
    InputPlatform_ReleasePads();
    for (JOYPAD_STATE& pad : Joypads.Pads) pad = JOYPAD_STATE{};
    // Zeroed records look like XInput pads, but with Count at 0 no index is valid.
    Joypads.Count = 0;
    Joypads.XInputCount = 0;
    return 0;
}

// ---- Conversions -------------------------------------------------------------

int Joypad_XInputStickAxis(int value, int deadZone, int inverted) {
    // The range outside the dead zone is stretched to the full scale. With the default dead zone
    // of 11468 the span is 21299, so 22000 gives 10532 * 1000 / 21299 = 494, or -494 when
    // inverted.
    const int span = XINPUT_STICK_MAX - deadZone;
    int axis = 0;
    // The ends are answered before any division. At a dead zone of 32767 the span is 0, and no
    // value that gets past these two tests reaches a division.
    if (value == XINPUT_STICK_MIN) {
        axis = -JOYPAD_AXIS_MAX;
    } else if (value == XINPUT_STICK_MAX) {
        axis = JOYPAD_AXIS_MAX;
    } else if (value < -deadZone) {
        axis = (value + deadZone) * 1000 / span;
    } else if (value > deadZone) {
        axis = (value - deadZone) * 1000 / span;
    }
    // Stick up is negative Y.
    return inverted ? -axis : axis;
}

int Joypad_WinmmAxis(uint32_t position, int deadZoneFixed) {
    // Both ends give full deflection whatever the dead zone is. By the formula 0xFFFF would reach
    // only 999 at the default.
    if (position == 0) return -JOYPAD_AXIS_MAX;
    if (position == WINMM_CENTRE) return 0;
    if (position == WINMM_MAX) return JOYPAD_AXIS_MAX;
    // Half of the fixed value is the dead zone in position units: 22937 gives 11468, so low is
    // 21300 and position 10650 gives -500.
    const uint32_t half = uint32_t((uint64_t(uint32_t(deadZoneFixed)) << 15) >> 16);
    const uint32_t low = 0x8000 - half;
    if (position < low) return -int((low - position) * 1000 / low);
    // A full dead zone makes low 0, and then every remaining position returns here, before the
    // division by low.
    if (position <= 0x8000 + half) return 0;
    return int(((position - half) * 1000 - 32768000u) / low);
}

// The order of the tests settles opposite directions: up with down gives 0, left with right gives
// 9000. Up with right gives 4500.
int Joypad_PovOfDirections(uint16_t buttons) {
    const bool up = buttons & XI_UP, down = buttons & XI_DOWN, left = buttons & XI_LEFT, right = buttons & XI_RIGHT;
    if (up && !left && !right) return 0;
    if (up && right) return 4500;
    if (right && !up && !down) return 9000;
    if (down && right) return 13500;
    if (down && !left && !right) return 18000;
    if (down && left) return 22500;
    if (left && !up && !down) return 27000;
    if (up && left) return 31500;
    return JOYPAD_POV_CENTRED;
}

// Rescales the 16.16 fraction to 0..10000, rounding down: 32768 gives 5000 and 65536 gives 10000.
int Joypad_DeadZoneProperty(int deadZoneFixed) { return int(int64_t(deadZoneFixed) * 10000 >> 16); }

void Joypad_ConvertXInput(JOYPAD_STATE* pad, const XINPUT_PAD_RECORD* record) {
    if (record == nullptr) {
        ClearXInputRecord(pad);
        // A pad that went away holds nothing down.
        JOYPAD_RAW_STATE& raw = pad->Raw;
        raw.X = raw.Y = raw.Z = raw.Rx = raw.Ry = raw.Rz = raw.Slider[0] = raw.Slider[1] = 0;
        std::memset(raw.Buttons, 0, sizeof raw.Buttons);
        return;
    }
    // The query record keeps the XInput bit order, so bit 0x1000 lands in Buttons[12], while the
    // raw state has the same button at 0.
    for (int k = 0; k < 16; ++k) pad->XInput.Buttons[k] = (record->Buttons >> k) & 1;
    pad->XInput.LeftTrigger = record->LeftTrigger;
    pad->XInput.RightTrigger = record->RightTrigger;
    pad->XInput.ThumbLX = record->ThumbLX;
    pad->XInput.ThumbLY = record->ThumbLY;
    pad->XInput.ThumbRX = record->ThumbRX;
    pad->XInput.ThumbRY = record->ThumbRY;

    const int fixed = pad->DeadZoneFixed;
    // The default 22937 gives 11468, and the largest value 65536 gives 32767, which still fits 16
    // bits.
    const int deadZone = int16_t(int64_t(fixed) * XINPUT_STICK_MAX >> 16);
    JOYPAD_RAW_STATE& raw = pad->Raw;
    raw.X = Joypad_XInputStickAxis(record->ThumbLX, deadZone, 0);
    // XInput counts up as positive and the raw state counts it as negative, hence the inversion of
    // both Y axes.
    raw.Y = Joypad_XInputStickAxis(record->ThumbLY, deadZone, 1);
    raw.Rx = Joypad_XInputStickAxis(record->ThumbRX, deadZone, 0);
    raw.Ry = Joypad_XInputStickAxis(record->ThumbRY, deadZone, 1);
    // The default gives 89. Both triggers share Z, so equal pulls cancel to 0.
    const int threshold = int(int64_t(fixed) * XINPUT_TRIGGER_MAX >> 16);
    // The left trigger pushes Z up, the right one down.
    raw.Z = TriggerContribution(record->LeftTrigger, threshold) - TriggerContribution(record->RightTrigger, threshold);
    for (int k = 0; k < 10; ++k) raw.Buttons[k] = (record->Buttons & XInputRawButtons[k]) ? BUTTON_DOWN : 0;
    raw.Pov[0] = Joypad_PovOfDirections(record->Buttons);
    raw.Pov[1] = raw.Pov[2] = raw.Pov[3] = JOYPAD_POV_CENTRED;
}

void Joypad_ConvertWinmm(JOYPAD_STATE* pad, const JOYPAD_WINMM_RECORD* record) {
    JOYPAD_RAW_STATE& raw = pad->Raw;
    // Starting from a cleared state makes axes the joystick lacks read 0.
    raw = JOYPAD_RAW_STATE{};
    for (int32_t& pov : raw.Pov) pov = JOYPAD_POV_CENTRED;
    if (record == nullptr) return;
    const int fixed = pad->DeadZoneFixed;
    const uint32_t caps = pad->WinmmCaps;
    raw.X = Joypad_WinmmAxis(record->X, fixed);
    raw.Y = Joypad_WinmmAxis(record->Y, fixed);
    if (caps & JOYPAD_WINMM_HAS_Z) raw.Z = Joypad_WinmmAxis(record->Z, fixed);
    if (caps & JOYPAD_WINMM_HAS_R) raw.Rz = Joypad_WinmmAxis(record->R, fixed);
    if (caps & JOYPAD_WINMM_HAS_U) raw.Rx = Joypad_WinmmAxis(record->U, fixed);
    if (caps & JOYPAD_WINMM_HAS_V) raw.Ry = Joypad_WinmmAxis(record->V, fixed);
    for (int k = 0; k < RAW_BUTTONS_REPORTED; ++k) raw.Buttons[k] = (record->Buttons >> k) & 1 ? BUTTON_DOWN : 0;
    // Angles pass through unchanged, but PadBitsOfRawState knows only the eight exact ones.
    if (caps & JOYPAD_WINMM_HAS_POV) raw.Pov[0] = record->Pov == WINMM_MAX ? JOYPAD_POV_CENTRED : int32_t(record->Pov);
}

// ---- Queries -----------------------------------------------------------------

int Joypad_GetButtonBits(int padNumber) {
    int result = 0;
    if (!Input_PrepareQuery(&result)) return result;
    const int index = PadIndexOf(padNumber);
    const bool keyboard = (padNumber & JOYPAD_KEYBOARD_FLAG) != 0;
    if ((index < -1 || index >= Joypads.Count) && Joypads.Count > 0 && !keyboard) return 0;
    int bits = 0;
    if (IsValidIndex(index)) {
        // The read refreshes the record, so it must come before Raw is used.
        InputPlatform_ReadPad(index);
        bits = PadBitsOfRawState(Joypads.Pads[index].Raw);
    }
    // Maps exist for pads 1..16 only: beyond them the keyboard adds nothing.
    const int mapIndex = index < 0 ? 0 : index;
    // The keyboard flag alone uses the map of pad 1. A pad that is not connected still gets the
    // keys of its map.
    if (keyboard && mapIndex < JOYPAD_MAX) bits |= KeyboardBitsOfMap(mapIndex);
    return bits;
}

int Joypad_GetRawState(int padNumber, JOYPAD_RAW_STATE* out) {
    int result = 0;
    if (!Input_PrepareQuery(&result)) return result;
    const int index = PadIndexOf(padNumber);
    if (!IsValidIndex(index)) {
        if (out != nullptr) {
            *out = JOYPAD_RAW_STATE{};
            for (int32_t& pov : out->Pov) pov = JOYPAD_POV_CENTRED;
        }
        return -1;
    }
    InputPlatform_ReadPad(index);
    // The pad is read even without an output, so the return value can be used by itself.
    if (out != nullptr) *out = Joypads.Pads[index].Raw;
    return 0;
}

int Joypad_GetXInputState(int padNumber, JOYPAD_XINPUT_STATE* out) {
    int result = 0;
    if (!Input_PrepareQuery(&result)) return result;
    const int index = PadIndexOf(padNumber);
    if (!IsValidIndex(index) || Joypads.Pads[index].XInputIndex < 0) {
        if (out != nullptr) *out = JOYPAD_XINPUT_STATE{};
        return -1;
    }
    InputPlatform_ReadPad(index);
    if (out != nullptr) *out = Joypads.Pads[index].XInput;
    return 0;
}

int Joypad_IsXInputPad(int padNumber) {
    int result = 0;
    if (!Input_PrepareQuery(&result)) return result;
    const int index = PadIndexOf(padNumber);
    if (!IsValidIndex(index)) return -1;
    return Joypads.Pads[index].XInputIndex >= 0 ? 1 : 0;
}

int Joypad_SetDeadZone(int padNumber, double zone) {
    // Written so that a NaN ends at 0 too.
    zone = zone >= 0.0 ? (zone > 1.0 ? 1.0 : zone) : 0.0;
    int result = 0;
    if (!Input_PrepareQuery(&result)) return result;
    const int index = PadIndexOf(padNumber);
    if (!IsValidIndex(index)) return 0;
    JOYPAD_STATE& pad = Joypads.Pads[index];
    pad.DeadZone = zone;
    // 0.35 gives 22937 and 1.0 gives 65536. Comparing the fixed values means a change too small to
    // alter them does not reach the device.
    const int fixed = int(zone * FIXED_ONE);
    if (fixed != pad.DeadZoneFixed) {
        pad.DeadZoneFixed = fixed;
        InputPlatform_ApplyDeadZone(index);
    }
    return 0;
}

// ---- Vibration ---------------------------------------------------------------

int Joypad_StopVibration(int padNumber, int motor) {
    int result = 0;
    if (!Input_PrepareQuery(&result)) return result;
    const int index = PadIndexOf(padNumber);
    if (!IsValidIndex(index) || motor > 1) return 0;
    const int first = motor < 0 ? 0 : motor, last = motor < 0 ? 1 : motor;
    bool stopped = false;
    for (int m = first; m <= last; ++m) {
        JOYPAD_MOTOR& record = Joypads.Pads[index].Motors[m];
        // Motors that are idle or cannot vibrate are skipped, so a stop with no effect sends
        // nothing.
        if (!InputPlatform_CanVibrate(index, m) || !record.Playing) continue;
        record.Playing = 0;
        // The power returns to full for the next start; with Playing at 0 the level sent is 0 all
        // the same.
        record.Power = JOYPAD_MOTOR_FULL_POWER;
        stopped = true;
    }
    if (stopped) Joypad_RefreshVibration();
    return 0;
}

int Joypad_UpdateVibration() {
    if (!InputSystem.Initialized) return 0;
    const int now = Timer_GetMilliseconds();
    for (int i = 0; i < Joypads.Count; ++i) {
        for (int m = 0; m < 2; ++m) {
            if (InputPlatform_CanVibrate(i, m)) AdvanceMotor(i + 1, m, now);
        }
    }
    // This runs even when no motor ran out, because a change of window activity or an old send
    // time also calls for a send.
    ApplyVibration();
    return 0;
}

int Joypad_RefreshVibration() {
    if (InputSystem.Initialized) ApplyVibration();
    return 0;
}

}  // namespace Tovix
