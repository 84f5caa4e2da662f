// The mask screen built by the effect command from mask image files, and the
// history of fills and draws that rebuilds it after the graphics device was
// reset.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "TvHandle.h"

// A history record [MASK_FILL_RECORD, -1, value] is a fill; no drawn x is
// below MASK_LOWEST_X, so no draw record looks like one.
constexpr int32_t MASK_FILL_RECORD = -9999;
constexpr int32_t MASK_LOWEST_X = -9998;

struct Game_MaskScreenState {
    // 1 while the mask screen exists.
    int32_t maskingState = 0;
    // Mask file name -> handle (-1 when loading failed).
    std::map<std::string, Tovix::HANDLE_ID> cache;
    // [x, y, combine mode] per draw, [MASK_FILL_RECORD, -1, value] for a fill.
    std::vector<std::vector<int32_t>> history;
    // The file of each draw record; empty for fills.
    std::vector<std::string> historyNames;
    // Operations are recorded only while this is above 0 (not during a
    // replay).
    int32_t recording = 1;
};

extern Game_MaskScreenState MaskScreenState;

enum : int32_t {
    MASK_RECORD_FILL = -1,
    MASK_RECORD_DRAW = 1,
};

// Records a fill (kind MASK_RECORD_FILL: the history restarts) or a draw
// (kind MASK_RECORD_DRAW, at device x, y with combine mode `value`).
void RecordMaskOperation(int32_t kind, int32_t x, int32_t y, int32_t value, const std::string& name);
// Deletes every cached mask image and clears the mask screen.
void ClearMaskScreens();
// Draws the mask image of file `name` into the mask screen (mode 0 and, 1 or;
// any other mode draws nothing), centred on (x, y) when `centre` is 1.
void LoadMaskScreen(int32_t x, int32_t y, int32_t mode, int32_t centre, const std::string& name);
// Creates the mask screen when there is none (recorded as a fill of 0).
void EnsureMaskScreen();
// Rebuilds the mask screen from the history after a graphics reset.
void RestoreMaskScreens();
