// The portable half of 3D sound on the platform outputs: the library's own
// distance, cone and pan calculation (the output without a 3D engine), the
// reverb presets and their conversion into the platform reverb's native
// parameters, and the timer that switches a stopped buffer's reverb off.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "TvSound.h"

namespace Tovix {

namespace {

// Nearer than this the emitter counts as this far (no division by zero).
constexpr float SOUND_3D_MIN_DISTANCE = 1e-13f;
// A side never gets all of a 3D sound.
constexpr float SOUND_3D_PAN_LIMIT = 0.8f;
// With StopTime 0x7FFFFFF0 and now 0x10 the unsigned difference is 0x80000020; the mask leaves
// 0x20, so 32 ticks have passed.
constexpr uint32_t LIBRARY_CLOCK_MASK = 0x7FFFFFFFu;

// The native form's fixed values and limits.
constexpr uint8_t REVERB_REAR_DELAY = 5;
constexpr uint8_t REVERB_POSITION = 6;
constexpr uint8_t REVERB_POSITION_MATRIX = 27;
constexpr float REVERB_ROOM_SIZE = 100.0f;
constexpr uint8_t REVERB_LOW_EQ_CUTOFF = 4;
constexpr uint8_t REVERB_HIGH_EQ_CUTOFF = 6;
// The highest gain the conversion writes. In each preset at least one of the two gains has this
// value, and the other is the same or lower.
constexpr int REVERB_EQ_GAIN_MAX = 8;
// Both delay limits are in milliseconds, while the presets hold seconds.
constexpr float REVERB_REFLECTIONS_DELAY_MAX = 299.0f;
constexpr float REVERB_REVERB_DELAY_MAX = 84.0f;

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The angle is the full cone width in radians, as Sound3D_ComputeFactors passes it. Between the
// two cone angles the volume runs in a straight line: with angles 1.0 and 3.0 and volumes 1.0 and
// 0.2, an angle of 2.0 gives 1.0 + 0.5 * -0.8 = 0.6.
float ConeVolume(const SOUND_LISTENER* listener, float angle) {
    if (angle < listener->InnerAngle) return listener->InnerVolume;
    if (angle > listener->OuterAngle) return listener->OuterVolume;
    return listener->InnerVolume + (angle - listener->InnerAngle) / (listener->OuterAngle - listener->InnerAngle) *
                                       (listener->OuterVolume - listener->InnerVolume);
}

// Maps -8..0 to 0..8 and holds everything outside at the nearer end, so the cast to a byte never
// sees a negative number: -3 gives 5, -9 gives 0.
uint8_t EqGainAbove(int i) { return uint8_t(i < -REVERB_EQ_GAIN_MAX ? 0 : i < 0 ? i + REVERB_EQ_GAIN_MAX : REVERB_EQ_GAIN_MAX); }
// Gives the same result as EqGainAbove for every i; only the order of the tests differs.
uint8_t EqGainBelow(int i) { return uint8_t(i >= 0 ? REVERB_EQ_GAIN_MAX : i < -REVERB_EQ_GAIN_MAX ? 0 : i + REVERB_EQ_GAIN_MAX); }

}  // namespace

// Front and Right must have length 1, or the dot products below are no cosines. Pan is positive
// when the emitter lies towards Right and does not depend on the distance; volume is the cone
// volume times the distance factor.
void Sound3D_ComputeFactors(const SOUND_LISTENER* listener, const SOUND_BUFFER* buffer, float* volume, float* pan) {
    float d[3];
    // The vector runs from the listener to the emitter. If both are at the same place it is zero,
    // and so is the direction: pan becomes 0 and the cone angle pi, as for a sound exactly at the
    // side.
    for (int i = 0; i < 3; ++i) d[i] = buffer->EmitterPosition[i] - listener->Position[i];
    const float distance = std::max(std::sqrt(Dot(d, d)), SOUND_3D_MIN_DISTANCE);
    // Falls in a straight line to 0 at the radius: radius 20 and distance 5 give 0.75. As the
    // distance is above zero, a radius of 0 takes the first branch and is never divided by.
    const float distanceFactor =
        distance > buffer->HearingRadius ? 0.0f : 1.0f - distance / buffer->HearingRadius;
    float direction[3];
    for (int i = 0; i < 3; ++i) direction[i] = d[i] / distance;
    // Rounding can take the cosine a hair past 1; acos of that is no number.
    const float cosine = std::clamp(Dot(listener->Front, direction), -1.0f, 1.0f);
    // Doubled because the cone angles are full widths: straight ahead is 0, the side is pi, behind
    // is 2 pi. An InnerAngle of pi/2 thus reaches pi/4 to either side of Front.
    const float angle = 2.0f * std::acos(cosine);
    *pan = std::clamp(Dot(listener->Right, direction), -SOUND_3D_PAN_LIMIT, SOUND_3D_PAN_LIMIT);
    *volume = ConeVolume(listener, angle) * distanceFactor;
}

// clang-format off
const SOUND_REVERB_I3DL2 SoundReverb_I3DL2Presets[SOUND_REVERB_PRESET_COUNT] = {
    {100, -1000, -3300, 0.0f, 1.49f, 0.54f, -2560, 0.162f, -613, 0.088f, 79.0f, 100.0f, 5000.0f},      // forest
    {100, -10000, 0, 0.0f, 1.00f, 0.50f, -10000, 0.020f, -10000, 0.040f, 100.0f, 100.0f, 5000.0f},   // default
    {100, -1000, -100, 0.0f, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 100.0f, 100.0f, 5000.0f},     // generic
    {100, -1000, -6000, 0.0f, 0.17f, 0.10f, -1204, 0.001f, 207, 0.002f, 100.0f, 100.0f, 5000.0f},    // padded cell
    {100, -1000, -454, 0.0f, 0.40f, 0.83f, -1646, 0.002f, 53, 0.003f, 100.0f, 100.0f, 5000.0f},      // room
    {100, -1000, -1200, 0.0f, 1.49f, 0.54f, -370, 0.007f, 1030, 0.011f, 100.0f, 60.0f, 5000.0f},     // bathroom
    {100, -1000, -6000, 0.0f, 0.50f, 0.10f, -1376, 0.003f, -1104, 0.004f, 100.0f, 100.0f, 5000.0f},  // living room
    {100, -1000, -300, 0.0f, 2.31f, 0.64f, -711, 0.012f, 83, 0.017f, 100.0f, 100.0f, 5000.0f},       // stone room
    {100, -1000, -476, 0.0f, 4.32f, 0.59f, -789, 0.020f, -289, 0.030f, 100.0f, 100.0f, 5000.0f},     // auditorium
    {100, -1000, -500, 0.0f, 3.92f, 0.70f, -1230, 0.020f, -2, 0.029f, 100.0f, 100.0f, 5000.0f},      // concert hall
    {100, -1000, 0, 0.0f, 2.91f, 1.30f, -602, 0.015f, -302, 0.022f, 100.0f, 100.0f, 5000.0f},        // cave
    {100, -1000, -698, 0.0f, 7.24f, 0.33f, -1166, 0.020f, 16, 0.030f, 100.0f, 100.0f, 5000.0f},      // arena
    {100, -1000, -1000, 0.0f, 10.05f, 0.23f, -602, 0.020f, 198, 0.030f, 100.0f, 100.0f, 5000.0f},    // hangar
    {100, -1000, -4000, 0.0f, 0.30f, 0.10f, -1831, 0.002f, -1630, 0.030f, 100.0f, 100.0f, 5000.0f},  // carpeted hallway
    {100, -1000, -300, 0.0f, 1.49f, 0.59f, -1219, 0.007f, 441, 0.011f, 100.0f, 100.0f, 5000.0f},     // hallway
    {100, -1000, -237, 0.0f, 2.70f, 0.79f, -1214, 0.013f, 395, 0.020f, 100.0f, 100.0f, 5000.0f},     // stone corridor
    {100, -1000, -270, 0.0f, 1.49f, 0.86f, -1204, 0.007f, -4, 0.011f, 100.0f, 100.0f, 5000.0f},      // alley
    {100, -1000, -800, 0.0f, 1.49f, 0.67f, -2273, 0.007f, -2217, 0.011f, 50.0f, 100.0f, 5000.0f},    // city
    {100, -1000, -2500, 0.0f, 1.49f, 0.21f, -2780, 0.300f, -2014, 0.100f, 27.0f, 100.0f, 5000.0f},   // mountains
    {100, -1000, -1000, 0.0f, 1.49f, 0.83f, -10000, 0.061f, 500, 0.025f, 100.0f, 100.0f, 5000.0f},   // quarry
    {100, -1000, -2000, 0.0f, 1.49f, 0.50f, -2466, 0.179f, -2514, 0.100f, 21.0f, 100.0f, 5000.0f},   // plain
    {100, -1000, 0, 0.0f, 1.65f, 1.50f, -1363, 0.008f, -1153, 0.012f, 100.0f, 100.0f, 5000.0f},      // parking lot
    {100, -1000, -1000, 0.0f, 2.81f, 0.14f, 429, 0.014f, 648, 0.021f, 80.0f, 60.0f, 5000.0f},        // sewer pipe
    {100, -1000, -4000, 0.0f, 1.49f, 0.10f, -449, 0.007f, 1700, 0.011f, 100.0f, 100.0f, 5000.0f},    // underwater
    {100, -1000, -600, 0.0f, 1.10f, 0.83f, -400, 0.005f, 500, 0.010f, 100.0f, 100.0f, 5000.0f},      // small room
    {100, -1000, -600, 0.0f, 1.30f, 0.83f, -1000, 0.010f, -200, 0.020f, 100.0f, 100.0f, 5000.0f},    // medium room
    {100, -1000, -600, 0.0f, 1.50f, 0.83f, -1600, 0.020f, -1000, 0.040f, 100.0f, 100.0f, 5000.0f},   // large room
    {100, -1000, -600, 0.0f, 1.80f, 0.70f, -1300, 0.015f, -800, 0.030f, 100.0f, 100.0f, 5000.0f},    // medium hall
    {100, -1000, -600, 0.0f, 1.80f, 0.70f, -2000, 0.030f, -1400, 0.060f, 100.0f, 100.0f, 5000.0f},   // large hall
    {100, -1000, -200, 0.0f, 1.30f, 0.90f, 0, 0.002f, 0, 0.010f, 100.0f, 75.0f, 5000.0f},            // plate
};
// clang-format on

void Reverb_ConvertPreset_Win(const SOUND_REVERB_I3DL2* preset, SOUND_REVERB_PARAMETERS* native) {
    // Zeroed first, so a field not set below reaches the caller as 0; the caller's structure is
    // written once, at the end.
    SOUND_REVERB_PARAMETERS out{};
    out.RearDelay = REVERB_REAR_DELAY;
    out.PositionLeft = REVERB_POSITION;
    out.PositionRight = REVERB_POSITION;
    out.PositionMatrixLeft = REVERB_POSITION_MATRIX;
    out.PositionMatrixRight = REVERB_POSITION_MATRIX;
    out.RoomSize = REVERB_ROOM_SIZE;
    out.LowEQCutoff = REVERB_LOW_EQ_CUTOFF;
    out.HighEQCutoff = REVERB_HIGH_EQ_CUTOFF;
    // Hundredths of a decibel become decibels: -1000 gives -10.0. Both reflection and reverb gains
    // below are converted in the same way.
    out.RoomFilterMain = float(preset->Room) / 100.0f;
    out.RoomFilterHF = float(preset->RoomHF) / 100.0f;
    // The ratio compares the decay of the high frequencies with that of the low ones. The native
    // form has one decay time and two gains, so the longer decay is taken as the time and the gain
    // of the other band is lowered.
    if (preset->DecayHFRatio >= 1.0f) {
        // The cast cuts towards zero, so small ratios change nothing: 1.5 gives -0.70, then 0 and
        // gain 8; 2.0 gives -1.20, then -1 and gain 7.
        const int i = int(-4.0 * std::log10(double(preset->DecayHFRatio)));
        out.LowEQGain = EqGainAbove(i);
        out.HighEQGain = REVERB_EQ_GAIN_MAX;
        // The high frequencies last longer here, so their time is used: the cave preset gives 2.91
        // * 1.30 = 3.783 seconds.
        out.DecayTime = preset->DecayTime * preset->DecayHFRatio;
    } else {
        // Already negative or zero, as the ratio is below 1: the forest's 0.54 gives -1.07, then
        // -1 and a high gain of 7.
        const int i = int(4.0 * std::log10(double(preset->DecayHFRatio)));
        out.LowEQGain = REVERB_EQ_GAIN_MAX;
        out.HighEQGain = EqGainBelow(i);
        out.DecayTime = preset->DecayTime;
    }
    float reflectionsDelay = preset->ReflectionsDelay * 1000.0f;
    // The test is against the limit plus one because the cast below drops the fraction: 299.6
    // passes and still ends as 299, while the mountains' 300 is set to 299.
    if (reflectionsDelay >= REVERB_REFLECTIONS_DELAY_MAX + 1.0f) reflectionsDelay = REVERB_REFLECTIONS_DELAY_MAX;
    // Unlike the reverb delay, which may be 0, this one is at least 1 ms.
    if (reflectionsDelay < 1.0f) reflectionsDelay = 1.0f;
    out.ReflectionsDelay = uint32_t(reflectionsDelay);
    float reverbDelay = preset->ReverbDelay * 1000.0f;
    // Must come before the cast, as the target is one byte. The mountains' 0.100 s is 100 ms and
    // becomes 84.
    if (reverbDelay >= REVERB_REVERB_DELAY_MAX + 1.0f) reverbDelay = REVERB_REVERB_DELAY_MAX;
    out.ReverbDelay = uint8_t(reverbDelay);
    out.ReflectionsGain = float(preset->Reflections) / 100.0f;
    out.ReverbGain = float(preset->Reverb) / 100.0f;
    // Percent to a scale of 0 to 15, fraction dropped: 100 gives 15, 79 gives 11.85 and so 11. The
    // preset has one diffusion value, which serves both early and late.
    out.EarlyDiffusion = uint8_t(int(preset->Diffusion * 15.0f / 100.0f));
    out.LateDiffusion = out.EarlyDiffusion;
    out.Density = preset->Density;
    out.RoomFilterFreq = preset->HFReference;
    out.WetDryMix = preset->WetDryMix;
    out.DisableLateField = 0;
    *native = out;
}

// Has to run before SoundReverb_CopyPreset can deliver anything. The flag is set after the loop,
// when the whole table is filled.
void SoundReverb_ConvertAll() {
    for (int i = 0; i < SOUND_REVERB_PRESET_COUNT; ++i) {
        Reverb_ConvertPreset_Win(&SoundReverb_I3DL2Presets[i], &SoundOutputState.ReverbPresets[i]);
    }
    SoundOutputState.ReverbPresetsReady = 1;
}

// Returns -1 for an index outside the table or before the conversion has run. These tests come
// before the null test, so a call with a null destination tells whether a preset is available
// without copying.
int SoundReverb_CopyPreset(void* destination, uint32_t bytes, int preset) {
    if (preset < 0 || preset >= SOUND_REVERB_PRESET_COUNT || !SoundOutputState.ReverbPresetsReady) return -1;
    if (destination == nullptr) return 0;
    // A smaller buffer gets just the leading bytes; in a larger one the bytes past the structure
    // stay as they were.
    if (bytes > sizeof(SOUND_REVERB_PARAMETERS)) bytes = sizeof(SOUND_REVERB_PARAMETERS);
    std::memcpy(destination, &SoundOutputState.ReverbPresets[preset], bytes);
    return 0;
}

// EffectState is 0 without a reverb to watch, 1 while it is in use and 2 once a stop has been
// noticed. The function only does the timing; the caller has to act on SOUND_REVERB_SWITCH_OFF.
int SoundReverb_TimerStep(SOUND_BUFFER* buffer, int playing, uint32_t now) {
    if (buffer->EffectState == 0) return SOUND_REVERB_IDLE;
    if (playing) return SOUND_REVERB_KEEP;
    // The first step that finds the buffer stopped only notes the time. The hold therefore counts
    // from this step, not from the stop itself, and the switch-off needs a later call.
    if (buffer->EffectState == 1) {
        buffer->EffectState = 2;
        buffer->StopTime = now;
        return SOUND_REVERB_KEEP;
    }
    // The library clock has 31 bits: past its wrap the difference still counts.
    const uint32_t elapsed = (now - buffer->StopTime) & LIBRARY_CLOCK_MASK;
    if (elapsed < SOUND_REVERB_HOLD_MS) return SOUND_REVERB_KEEP;
    // Cleared together with the result, so the switch-off is reported once and the next step
    // returns SOUND_REVERB_IDLE.
    buffer->EffectState = 0;
    return SOUND_REVERB_SWITCH_OFF;
}

}  // namespace Tovix
