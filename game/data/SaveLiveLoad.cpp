#include "data/SaveLiveLoad.h"

#include <string>
#include <vector>

#include "common/GameGlobals.h"
#include "interpreter/OperandCache.h"
#include "map/ActiveMap.h"
#include "map/Player.h"
#include "message/GameFonts.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"

namespace {

constexpr int32_t STATUS_OVERLAY_HIDDEN = -10;

}  // namespace

void ApplyLoadedSaveState() {
    if (Player.RangeBytes.empty()) Player.RangeBytes.push_back(0);
    Player.RangeBytes[0] = uint8_t(SystemState.PlayerShadow);
    ActiveMap.PageRefreshRequested = 1;
    SetTransitionImage(RuntimeState, SystemState.TransitionImageNumber, SystemState.TransitionOptionValue,
                       SystemState.TransitionFlag);
    // The saved font names are requested again in slot order (each request
    // writes the system state's lists, so they are walked from a copy).
    const std::vector<std::string> fontNames = SystemState.FontNames;
    for (size_t slot = 0; slot < fontNames.size(); ++slot) SetFontName(TextResources, int32_t(slot), fontNames[slot]);
    if (!TestPlayFlag) RuntimeState.OverlayState = STATUS_OVERLAY_HIDDEN;
    // The store and the database were made anew: compiled operands find
    // their cells again.
    NoteStorageShapeChanged();
}
