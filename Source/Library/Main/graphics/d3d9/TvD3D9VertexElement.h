// One element of a Direct3D 9 vertex declaration, the device's 8-byte
// record: the 2D back end's declarations and the model declarations both
// hand these to the call layer.
#pragma once
#include <cstdint>

namespace Tovix {

struct D3D9_VERTEX_ELEMENT {
    uint16_t Stream, Offset;
    uint8_t Type, Method, Usage, UsageIndex;
};
static_assert(sizeof(D3D9_VERTEX_ELEMENT) == 8, "the device reads 8-byte elements");

}  // namespace Tovix
