/*
 * Copies selected system-state fields into the value struct the map reads, writes an operation's
 * panorama back into the system and run-time state, and reports when the screen holds the player;
 * nothing is kept here between calls.
 */
#include "map/MapSystemState.h"

#include <algorithm>
#include <iterator>

#include "picture/RuntimeState.h"
#include "picture/SystemState.h"

namespace {

constexpr int32_t PANORAMA_DIVISOR_LIMIT = 999;

}  // namespace

Game_MapSystemValues MapSystemValuesOf(const Game_SystemState& state) {
    Game_MapSystemValues values;
    values.DiagonalSpeedPercentX = state.MoveScales[0];
    values.DiagonalSpeedPercentY = state.MoveScales[1];
    values.CameraOffsetX = state.ScrollOffset[0];
    values.CameraOffsetY = state.ScrollOffset[1];
    values.ScrollLock = state.ScrollLock;
    values.LockOverride = state.LockOverride;
    values.FollowFlag = state.FollowFlag;
    values.FollowerSpacing = state.FollowerSpacing;
    values.PlayerShadow = state.PlayerShadow;
    // The loop runs over the destination array, so surplus entries in PartyShadowNumbers are
    // dropped.
    for (size_t i = 0; i < std::size(values.PartyShadows); ++i) {
        values.PartyShadows[i] = i < state.PartyShadowNumbers.size() ? state.PartyShadowNumbers[i] : -1;
    }
    values.ExtraRowsSetting = state.LayerMode;
    values.LeaveCellsOutOfSaves = state.MapSaveValue;
    values.CurrentBgs = state.CurrentBgsId;
    return values;
}

void StoreMapPanorama(Game_SystemState& state, Game_RuntimeState& runtime, const Game_MapPanorama& panorama,
                      bool numberGiven, bool textGiven) {
    if (numberGiven) state.Panorama[0] = panorama.Number;
    // Without text the file, speeds, divisor and change mark all keep their old values.
    if (!textGiven) return;
    state.PanoramaFile = panorama.FileText;
    state.Panorama[1] = panorama.SpeedX;
    state.Panorama[2] = panorama.SpeedY;
    // A divisor of 1500 is stored as 999 and -1500 as -999.
    state.PanoramaFollowDivisor = std::clamp(panorama.FollowDivisor, -PANORAMA_DIVISOR_LIMIT, PANORAMA_DIVISOR_LIMIT);
    runtime.PanoramaTextChanged = panorama.TextChanged;
}

bool ScreenHoldsPlayer(const Game_RuntimeState& runtime) {
    return runtime.BusyFlag != 0 || runtime.TransitionRunning();
}
