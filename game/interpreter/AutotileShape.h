// The shape of an autotile cell from its neighbours, as the tile-map
// renderer draws it: four quarter digits 0-4 (thousands top-left, hundreds
// top-right, tens bottom-left, units bottom-right), each the row of the
// autotile image that quarter is drawn from.
#pragma once
#include <cstdint>

// The neighbour flags, row by row from the top: up-left, up, up-right, left,
// the cell itself (not read), right, down-left, down, down-right; non-zero
// where the neighbour counts as the same autotile.
constexpr int32_t AUTOTILE_NEIGHBOUR_COUNT = 9;
// 0 (an isolated cell) to 4444 (a cell surrounded by its own autotile).
int32_t ComputeAutotileShape(const uint8_t (&flags)[AUTOTILE_NEIGHBOUR_COUNT]);
