/*
 * Builds, resets and releases the whole-game state record. InitSystemState goes from field
 * initialisers to the main runner and then to the defaults that depend on screen, tile size and
 * data version. Graphics handles use -1 for none, and the record that owns them must be destroyed,
 * while a copy sharing them must be detached first.
 */
#include "picture/SystemState.h"

#include <algorithm>

#include "data/BasicInfo.h"
#include "data/DataVersions.h"
#include "picture/GraphicsCalls.h"
#include "common/GameGlobals.h"

Game_SystemState SystemState;

namespace {

constexpr int32_t CHOICE_OFFSET_OLD = -999;
constexpr int32_t CHOICE_OFFSET_PIXELS = 14;

int32_t FontSizeForWidth(int32_t gameWidth) {
    if (gameWidth >= 800) return 28;
    if (gameWidth >= 640) return 22;
    return 12;
}

// The game's own screen width: the screen divided by its magnification.
int32_t GameScreenWidth() { return ScreenWidth / std::max(ScreenMagnification, 1); }

// Truncates: a tile size of 32 times 4.3 is 137.6 and gives 137.
int16_t TileProduct(double factor) { return int16_t(int32_t(TileSize * factor)); }

void DeleteGraphIfAny(Tovix::HANDLE_ID& graph) {
    if (graph != -1) GraphicsCalls.DeleteGraph(graph);
    graph = -1;
}

void DeleteSoftImageIfAny(Tovix::HANDLE_ID& softImage) {
    if (softImage != -1) GraphicsCalls.DeleteSoftImage(softImage);
    softImage = -1;
}

}  // namespace

float DrawShareOfSkipMode(int32_t skipMode) {
    if (skipMode == 1) return 0.5f;
    if (skipMode == 2) return 0.25f;
    return 1.0f;
}

// Fields not assigned here, such as the runner and the tone, keep their values, so a repeat run
// resets only the settings below.
void SetSystemStateDefaults(Game_SystemState& state) {
    const int32_t gameWidth = GameScreenWidth();
    state.FontSize = FontSizeForWidth(gameWidth);
    state.LineSpacing = gameWidth >= 640 ? 10 : 5;
    state.FrameValue = 0;
    std::fill(std::begin(state.Volumes), std::end(state.Volumes), 100);
    state.CharacterValue = 0;
    state.DrawShare = 1.0f;
    state.MessageWindowValues[0] = int16_t(TileSize * 10);
    state.MessageWindowValues[1] = TileProduct(4.3);
    state.TextInputPosition[0] = TileProduct(4.7);
    state.TextInputPosition[1] = TileProduct(12.5);

    // The record keeps the setting as given; the setting itself and the
    // global record the frame loop reads are kept within the three modes.
    state.SkipMode = SkipModeSetting;
    SkipModeSetting = std::clamp(SkipModeSetting, 0, 2);
    if (&state == &SystemState) {
        state.SkipMode = SkipModeSetting;
        state.DrawShare = DrawShareOfSkipMode(SkipModeSetting);
    }

    state.PictureShowValue = 0;
    state.TextValue = 5;
    state.LayerMode = 0;
    state.MoveScales[0] = state.MoveScales[1] = 100;
    // The work screen's handle is carried over the reset; otherwise a repeat run would lose a
    // screen the record still owns.
    const Tovix::HANDLE_ID filterScreen = state.ScreenFilter.Screen;
    state.ScreenFilter = Game_ScreenFilter();
    state.ScreenFilter.Screen = filterScreen;

    // At magnification 2 the offset is 14 / 2 = 7 game pixels.
    const int32_t choiceOffset = DataVersion() >= DATA_VERSION_CHOICE_OFFSETS
                                     ? CHOICE_OFFSET_PIXELS / std::max(ScreenMagnification, 1)
                                     : CHOICE_OFFSET_OLD;
    state.ChoiceOffsets[0] = state.ChoiceOffsets[1] = choiceOffset;

    state.LanguageOverride = LANGUAGE_OVERRIDE_NONE;
    state.SaveNote.clear();
    state.FontNames.assign(FONT_NAME_SLOT_COUNT, std::string());
    state.FontNameExtra.clear();
    state.FontNameValues.assign(FONT_NAME_SLOT_COUNT, 0);
}

void InitSystemState(Game_SystemState& state) {
    // This overwrites the handles without deleting anything, so a record that owns graphics has to
    // pass through DestroySystemState first. The defaults come last because this assignment would
    // wipe them.
    state = Game_SystemState();
    InitEventRunner(state.MainRunner);
    StartEventRunner(state.MainRunner, 1);
    SetSystemStateDefaults(state);
}

void DestroySystemState(Game_SystemState& state) {
    for (int32_t source = 0; source < SCREENSHOT_SOURCE_COUNT; ++source) {
        DeleteSoftImageIfAny(state.ScreenshotSoftImages[source]);
        DeleteGraphIfAny(state.ScreenshotGraphs[source]);
    }
    // Handles are released before the final assignment sets them to -1. The runner is not started
    // again, so the record needs InitSystemState before further use.
    DeleteGraphIfAny(state.ScreenFilter.Screen);
    DestroyEventRunner(state.MainRunner);
    state = Game_SystemState();
}

// Without this, destroying the copy would delete images that the original record still uses.
void DetachSystemStateGraphics(Game_SystemState& state) {
    for (int32_t source = 0; source < SCREENSHOT_SOURCE_COUNT; ++source) {
        state.ScreenshotSoftImages[source] = -1;
        state.ScreenshotGraphs[source] = -1;
    }
    state.ScreenFilter.Screen = -1;
}
