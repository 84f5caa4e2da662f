// Small helpers several sound files share. They live in a named namespace,
// which each file brings in name by name.
#pragma once
#include <cstdint>

#include "TvSound.h"

namespace Tovix {
namespace SoundShared {

// The stream's seek origin: from the start.
inline constexpr int STREAM_SEEK_SET = 0;
// The body of a plain PCM format chunk, which lacks the extra-size field.
inline constexpr int WAVE_FMT_PCM_BODY = 16;

inline uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline int ClampPan(int pan) {
    return pan < -SOUND_PAN_LIMIT ? -SOUND_PAN_LIMIT : pan > SOUND_PAN_LIMIT ? SOUND_PAN_LIMIT : pan;
}

// The load names no loop of its own: neither pair of loop points is set and
// the file's loop is not ignored.
inline bool NoLoopGiven(const SOUND_LOAD_PARAMS* params) {
    return params->LoopStartMs == params->LoopEndMs && params->LoopStartSamples == params->LoopEndSamples &&
           !params->IgnoreLoopFlag;
}

}  // namespace SoundShared
}  // namespace Tovix
