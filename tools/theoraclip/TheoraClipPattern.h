// The picture the clip writer encodes, shared with the tests that compare the
// decoded frames against it: smooth ramps that move a little each frame (so
// every frame differs and the codec keeps them close), with the part of the
// coded frame outside the picture painted a flat colour far from the ramps.
#pragma once

#include <cstdint>

namespace TheoraClip {

// Luma of picture pixel (x, y) of frame `frame` (x < 128, y < 64, frame < 16).
inline uint8_t PatternY(int x, int y, int frame) { return uint8_t(40 + x + y + frame * 3); }
// Chroma of chroma-plane sample (cx, cy): the chroma ramps cover the whole
// plane, so a sample that straddles the picture edge is still a ramp value.
inline uint8_t PatternU(int cx, int /*cy*/, int frame) { return uint8_t(80 + cx / 2 + frame); }
inline uint8_t PatternV(int /*cx*/, int cy, int frame) { return uint8_t(170 - cy - frame); }

// Outside the picture: bright luma, chroma far from the ramps.
constexpr uint8_t MarginY = 235, MarginU = 16, MarginV = 240;

}  // namespace TheoraClip
