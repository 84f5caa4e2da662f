/*
 * Paints mask images into one mask screen and keeps a history of fills and draws, so that the same
 * screen can be painted again once the graphics device has lost it. A draw makes the screen on
 * demand, takes its image from a cache keyed by file name, and is recorded with its final device
 * coordinates. A recorded fill restarts the history, which keeps the replay short. The screen
 * flag, cache, history and recording switch all live in MaskScreenState.
 */
#include "picture/MaskScreen.h"

#include <algorithm>

#include "data/GameFailureHooks.h"
#include "lang/MessageLookup.h"
#include "picture/GraphicsCalls.h"
#include "common/GameGlobals.h"

Game_MaskScreenState MaskScreenState;

namespace {

// The cached mask of a file, loaded (and a failure reported) on first use.
Tovix::HANDLE_ID CachedMask(const std::string& name) {
    Game_MaskScreenState& state = MaskScreenState;
    const auto found = state.cache.find(name);
    if (found != state.cache.end()) return found->second;
    const Tovix::HANDLE_ID mask = GraphicsCalls.MaskLoadFile((DataFolderPrefix + name).c_str());
    // A failed load is cached as -1 too, so a missing file is reported once and not at every draw,
    // until the cache is emptied.
    state.cache[name] = mask;
    if (mask == -1) {
        ShowErrorWindow(LookupMessageText(u"■LoadGraphic error:以下のファイルが見つかりません"), name.c_str(),
                        LookupMessageText(u"ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"));
    }
    return mask;
}

void DeleteCachedMasks() {
    for (const auto& entry : MaskScreenState.cache) {
        if (entry.second != -1) GraphicsCalls.MaskDelete(entry.second);
    }
    MaskScreenState.cache.clear();
}

}  // namespace

void RecordMaskOperation(int32_t kind, int32_t x, int32_t y, int32_t value, const std::string& name) {
    Game_MaskScreenState& state = MaskScreenState;
    if (state.recording <= 0) return;
    if (kind == MASK_RECORD_FILL) {
        // A fill covers whatever was drawn before it, so the older records are no longer needed to
        // rebuild the screen.
        state.history.clear();
        state.historyNames.clear();
        state.history.push_back({MASK_FILL_RECORD, -1, value});
        // The empty name keeps both lists the same length; the replay looks up names by record
        // number.
        state.historyNames.emplace_back();
    } else if (kind == MASK_RECORD_DRAW) {
        state.history.push_back({x, y, value});
        state.historyNames.push_back(name);
    }
}

void EnsureMaskScreen() {
    if (MaskScreenState.maskingState != 0) return;
    GraphicsCalls.MaskCreateScreen();
    MaskScreenState.maskingState = 1;
    RecordMaskOperation(MASK_RECORD_FILL, -1, -1, 0, std::string());
}

void ClearMaskScreens() {
    DeleteCachedMasks();
    if (MaskScreenState.maskingState == 1) {
        GraphicsCalls.MaskFillScreen(0);
        RecordMaskOperation(MASK_RECORD_FILL, -1, -1, 0, std::string());
    }
}

void LoadMaskScreen(int32_t x, int32_t y, int32_t mode, int32_t centre, const std::string& name) {
    EnsureMaskScreen();
    const Tovix::HANDLE_ID mask = CachedMask(name);
    // Worked out in 64 bits so that the scaled position cannot overflow before it is limited
    // below.
    int64_t drawX = int64_t(x) * ScreenMagnification, drawY = int64_t(y) * ScreenMagnification;
    if (centre == 1) {
        int32_t width = 0, height = 0;
        GraphicsCalls.MaskQuerySize(mask, &width, &height);
        drawX -= width / 2;
        drawY -= height / 2;
    }
    // Keeps a draw record distinguishable from a fill: an x of -20000 is drawn and recorded at
    // -9998, never at -9999. Only the first number is tested, so y needs no such limit.
    if (drawX < MASK_LOWEST_X) drawX = MASK_LOWEST_X;
    const int32_t placedX = int32_t(std::min<int64_t>(drawX, INT32_MAX));
    const int32_t placedY = int32_t(std::clamp<int64_t>(drawY, INT32_MIN, INT32_MAX));
    if (mode != 0 && mode != 1) return;
    GraphicsCalls.MaskDraw(placedX, placedY, mask, mode);
    RecordMaskOperation(MASK_RECORD_DRAW, placedX, placedY, mode, name);
}

void RestoreMaskScreens() {
    Game_MaskScreenState& state = MaskScreenState;
    // With recording off, the replay cannot change the history it is walking through.
    state.recording = 0;
    // The handles are dropped without deleting them one by one because MaskDeleteAll below frees
    // them; CachedMask then loads each file again when the replay needs it.
    state.cache.clear();
    GraphicsCalls.MaskDeleteScreen();
    GraphicsCalls.MaskDeleteAll();
    state.maskingState = 0;
    GraphicsCalls.MaskCreateScreen();
    state.maskingState = 1;
    for (size_t record = 0; record < state.history.size(); ++record) {
        const std::vector<int32_t>& r = state.history[record];
        if (r.size() < 3) continue;
        if (r[0] == MASK_FILL_RECORD) {
            EnsureMaskScreen();
            GraphicsCalls.MaskFillScreen(r[2]);
        } else if (r[2] == 0 || r[2] == 1) {
            GraphicsCalls.MaskDraw(r[0], r[1], CachedMask(state.historyNames[record]), r[2]);
        }
    }
    state.recording = 1;
}
