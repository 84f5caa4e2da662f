// Game pads: up to 16 records read through XInput, DirectInput or the winmm
// joystick functions, answered as direction and button bits (merged with the
// keyboard through a key-to-pad map), raw axes in -1000..1000, POV hats and
// buttons, or the XInput record; two vibration motors a pad, kept at rest.
// The conversions of the three sources are here, the reads in the back end.
#pragma once
#include <cstdint>

namespace Tovix {

constexpr int JOYPAD_MAX = 16;
constexpr int JOYPAD_KEYBOARD_FLAG = 0x1000;
constexpr int JOYPAD_MAP_BITS = 32;
constexpr int JOYPAD_MAP_CODES = 4;
constexpr int JOYPAD_POV_CENTRED = -1;
constexpr int JOYPAD_AXIS_MAX = 1000;
constexpr int JOYPAD_MOTOR_FULL_POWER = 10000;
constexpr double JOYPAD_DEFAULT_DEAD_ZONE = 0.35;
constexpr int JOYPAD_DEFAULT_DEAD_ZONE_FIXED = 22937;  // 0.35 x 65536, truncated

// The 80-byte state a DirectInput joystick delivers and every source is
// converted to.
struct JOYPAD_RAW_STATE {
    int32_t X, Y, Z, Rx, Ry, Rz;
    int32_t Slider[2];
    int32_t Pov[4];  // hundredths of a degree clockwise from up; -1 centred
    uint8_t Buttons[32];  // bit 7 = down
};
static_assert(sizeof(JOYPAD_RAW_STATE) == 80, "the device format is 80 bytes");

// The XInput state as queries return it (26 bytes): buttons in XInput bit
// order (1 = down), triggers and sticks as delivered.
#pragma pack(push, 1)
struct JOYPAD_XINPUT_STATE {
    uint8_t Buttons[16];
    uint8_t LeftTrigger, RightTrigger;
    int16_t ThumbLX, ThumbLY, ThumbRX, ThumbRY;
};
#pragma pack(pop)
static_assert(sizeof(JOYPAD_XINPUT_STATE) == 26, "the query record is 26 bytes");

// An XInput pad's report as the device gives it.
struct XINPUT_PAD_RECORD {
    uint16_t Buttons;
    uint8_t LeftTrigger, RightTrigger;
    int16_t ThumbLX, ThumbLY, ThumbRX, ThumbRY;
};

// A winmm joystick's report: positions 0..65535, button bits, POV (0xFFFF
// centred).
struct JOYPAD_WINMM_RECORD {
    uint32_t X, Y, Z, R, U, V;
    uint32_t Buttons;
    uint32_t Pov;
};
// Capability bits of a winmm joystick.
constexpr uint32_t JOYPAD_WINMM_HAS_Z = 1, JOYPAD_WINMM_HAS_R = 2, JOYPAD_WINMM_HAS_U = 4,
                   JOYPAD_WINMM_HAS_V = 8, JOYPAD_WINMM_HAS_POV = 16;

struct JOYPAD_MOTOR {
    int Playing;
    int Power;     // 0..10000
    int Duration;  // ms; negative = until stopped
    int Elapsed;
    int LastTick;
    int LastSendTime;  // an XInput pad keeps its one send time in motor 0
    int SentPlaying;
    int SentPower;
    void* Effect;  // the device's effect object, or null
};

struct JOYPAD_STATE {
    uint32_t LastReadTime;
    JOYPAD_MOTOR Motors[2];
    int DeadZoneFixed;  // 16.16 fraction of the half range
    double DeadZone;
    JOYPAD_RAW_STATE Raw;
    JOYPAD_XINPUT_STATE XInput;
    int XInputIndex;  // -1: not an XInput pad
    void* Device;     // the DirectInput device, or null
    void* Event;      // its notification event
    uint32_t WinmmCaps;
};

struct JOYPAD_GLOBALS {
    JOYPAD_STATE Pads[JOYPAD_MAX];
    int Count;
    int XInputCount;  // pads 0..XInputCount-1 are XInput pads
    int DefaultsSet;
    double DefaultDeadZone;
    int DefaultDeadZoneFixed;
    int MapSet;
    int Map[JOYPAD_MAX][JOYPAD_MAP_BITS][JOYPAD_MAP_CODES];
};
extern JOYPAD_GLOBALS Joypads;

// Input bits: 1 down, 2 left, 4 right, 8 up, bits 4..27 buttons 0..23; with
// 0x1000 also the keys of the key-to-pad map (0x1000 alone: keyboard only).
int Joypad_GetButtonBits(int padNumber);
// The 80-byte raw state; 0, or -1 (output zeroed, POV centred) for a bad pad.
int Joypad_GetRawState(int padNumber, JOYPAD_RAW_STATE* out);
// The XInput state of an XInput pad; 0, or -1 (output zeroed).
int Joypad_GetXInputState(int padNumber, JOYPAD_XINPUT_STATE* out);
// 1 XInput pad, 0 another pad, -1 bad number.
int Joypad_IsXInputPad(int padNumber);
// Dead zone 0.0..1.0 of the half range; the device hears only changes. 0.
int Joypad_SetDeadZone(int padNumber, double zone);
// Motor 0 or 1, below 0 both; 0.
int Joypad_StopVibration(int padNumber, int motor);
// Per message pass: motors past their duration stop, the state is sent. 0.
int Joypad_UpdateVibration();
// Sends the motor state again (after a stop, on activation). 0.
int Joypad_RefreshVibration();
// Pad detection (again, after a device change); 0, or -1.
int Joypad_SetupAll();
// Releases every pad; 0, or -1 when input is not up.
int Joypad_Release();

// Sets the defaults shared by new pads when not yet set.
void Joypad_EnsureDefaults();
// The key-to-pad map's initial entries (pad 1 only).
void Joypad_SetupKeyMap();
// A new pad record at the end of the list, cleared, with the defaults; null
// when 16 exist.
JOYPAD_STATE* Joypad_AddPad(int xinputIndex);

// Source conversions. A null record is a failed read: XInput clears its
// record, its POVs and, so that a disconnected pad holds nothing down, its
// axes and buttons; winmm clears the whole raw state with POVs centred.
void Joypad_ConvertXInput(JOYPAD_STATE* pad, const XINPUT_PAD_RECORD* record);
void Joypad_ConvertWinmm(JOYPAD_STATE* pad, const JOYPAD_WINMM_RECORD* record);
int Joypad_XInputStickAxis(int value, int deadZone, int inverted);
int Joypad_WinmmAxis(uint32_t position, int deadZoneFixed);
// POV angle of XInput direction bits (up 1, down 2, left 4, right 8).
int Joypad_PovOfDirections(uint16_t buttons);
// The DirectInput dead-zone property value of a fixed dead zone (3499 for
// the default).
int Joypad_DeadZoneProperty(int deadZoneFixed);

}  // namespace Tovix
