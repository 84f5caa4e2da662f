// The picture the clip writer encodes, shared with the tests that compare the
// decoded frames against it: smooth ramps that move a little each frame (so
// every frame differs and the codec keeps them close), with the part of the
// coded frame outside the picture painted a flat colour far from the ramps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace TheoraClip {

// Luma of picture pixel (x, y) of frame `frame` (x < 128, y < 64, frame < 16).
inline uint8_t PatternY(int x, int y, int frame) { return uint8_t(40 + x + y + frame * 3); }
// Chroma of chroma-plane sample (cx, cy): the chroma ramps cover the whole
// plane, so a sample that straddles the picture edge is still a ramp value.
inline uint8_t PatternU(int cx, int /*cy*/, int frame) { return uint8_t(80 + cx / 2 + frame); }
inline uint8_t PatternV(int /*cx*/, int cy, int frame) { return uint8_t(170 - cy - frame); }

// Outside the picture: bright luma, chroma far from the ramps.
constexpr uint8_t MarginY = 235, MarginU = 16, MarginV = 240;

// Recomputes the checksum of the Ogg page at `page` (polynomial 0x04C11DB7,
// no reflection), so a test or fuzz input that changed a page's bytes is
// still read: the page's bytes, or 0 when no whole page header fits.
inline size_t MendOggPageChecksum(uint8_t* page, size_t available) {
    if (available < 27 || std::memcmp(page, "OggS", 4) != 0 || available < size_t(27) + page[26]) return 0;
    size_t bytes = 27 + size_t(page[26]);
    for (int s = 0; s < page[26]; ++s) bytes += page[27 + s];
    if (bytes > available) return 0;
    std::memset(page + 22, 0, 4);
    uint32_t crc = 0;
    for (size_t i = 0; i < bytes; ++i) {
        crc ^= uint32_t(page[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    for (int i = 0; i < 4; ++i) page[22 + i] = uint8_t(crc >> (8 * i));
    return bytes;
}

}  // namespace TheoraClip
