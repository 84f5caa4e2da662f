// The map's record of its neighbours as the game fills it: the system and
// run-time state, the interpreter's runners and variables, the input record,
// the game data's reload, the mask screen and the sound manager.
#include <algorithm>

#include "data/CommonEvent.h"
#include "data/DataHooks.h"
#include "interpreter/EventCompile.h"
#include "interpreter/EventRunner.h"
#include "interpreter/VariableCommands.h"
#include "interpreter/VariableStore.h"
#include "map/MapHooks.h"
#include "message/sound/GameSounds.h"
#include "message/sound/SoundManager.h"
#include "picture/MaskScreen.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "startup/GameLinks.h"
#include "common/GameRandom.h"
#include "startup/InputRecord.h"

namespace {

constexpr int32_t PANORAMA_DIVISOR_LIMIT = 999;
constexpr const char* COMMON_EVENT_FILE = "BasicData/CommonEvent.dat";

Game_MapSystemValues ReadSystemState() {
    const Game_SystemState& state = SystemState;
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
    for (size_t i = 0; i < 5; ++i) {
        values.PartyShadows[i] = i < state.PartyShadowNumbers.size() ? state.PartyShadowNumbers[i] : -1;
    }
    values.ExtraRowsSetting = state.LayerMode;
    values.LeaveCellsOutOfSaves = state.MapSaveValue;
    values.CurrentBgs = state.CurrentBgsId;
    return values;
}

bool MainRunnerJob() { return SystemState.MainRunner.List.IsSet(); }

// A message or choice is shown, or a screen transition runs.
bool ScreenHoldsPlayer() {
    return RuntimeState.BusyFlag != 0 || RuntimeState.TransitionRunning();
}


int32_t NextRandom() { return GameRandom(GAME_RANDOM_NEXT); }
int32_t ReadVariable(int32_t identifier) { return ReadVariableInt(identifier); }
void WriteVariable(int32_t identifier, int32_t value) { WriteVariableInt(identifier, value); }

void MapSoundVolume(int32_t kind, int32_t, bool fromOperation) { ApplyMapSoundVolume(SoundManager, kind, fromOperation); }
void ResizeSounds() { ResizeSoundTables(SoundManager); }
void SetScene(int32_t state) { RuntimeState.SceneState = state; }

void SetPanorama(const Game_MapPanorama& panorama, bool numberGiven, bool textGiven) {
    if (numberGiven) SystemState.Panorama[0] = panorama.Number;
    if (!textGiven) return;
    SystemState.PanoramaFile = panorama.FileText;
    SystemState.Panorama[1] = panorama.SpeedX;
    SystemState.Panorama[2] = panorama.SpeedY;
    SystemState.PanoramaFollowDivisor =
        std::clamp(panorama.FollowDivisor, -PANORAMA_DIVISOR_LIMIT, PANORAMA_DIVISOR_LIMIT);
    RuntimeState.PanoramaTextChanged = panorama.TextChanged;
}

void StartMapEventJob(Game_EventRunner& runner, int32_t eventId) {
    StartRunnerJob(runner, Game_CommandListRef::MapEvent(eventId), eventId, -1);
}

void RunFrame(Game_EventRunner& runner) { RunEventRunnerFrame(runner); }
void ResetFrameSteps() { RuntimeState.FrameStepCount = 0; }
std::string LocationThroughDataHooks() { return DataHooks.EventLocation(); }

void ReloadCommonEvents() {
    if (CommonEventList.empty()) ResizeCommonEventList(1);
    ReadCommonEventFile(COMMON_EVENT_FILE);
}

void RestartMainRunner() { StartEventRunner(SystemState.MainRunner, 1); }
bool MaskScreenStateInUse() { return MaskScreenState.maskingState == 1; }
std::string RestoreCodesAsStrings(const std::string& text) { return StringCommandHooks.RestoreEscapeCodes(text); }

}  // namespace

void InstallMapLinks() {
    MapHooks = {
        .SystemValues = ReadSystemState,
        .MainRunnerHasJob = MainRunnerJob,
        .PlayerHeldByScreen = ScreenHoldsPlayer,
        .Input = MapInputOfRecord,
        .Random = NextRandom,
        .ReadVariable = ReadVariable,
        .WriteVariable = WriteVariable,
        .PlayOrStopSound = PlayGameSound,
        .RunSoundOperation = RunGameSoundOperation,
        .ApplyMapSoundVolume = MapSoundVolume,
        .SetSceneState = SetScene,
        .SetPanorama = SetPanorama,
        .ResetRunner = ResetEventRunner,
        .StartMapEventJob = StartMapEventJob,
        .RunRunnerFrame = RunFrame,
        .CheckCommonEventStart = CheckCommonEventStart,
        .ResetFrameStepCount = ResetFrameSteps,
        .EventLocation = LocationThroughDataHooks,
        .ReloadCommonEvents = ReloadCommonEvents,
        .PrecompileCommonEvents = PrecompileCommonEvents,
        .ResizeSoundTables = ResizeSounds,
        .RestartMainRunner = RestartMainRunner,
        .MaskScreenInUse = MaskScreenStateInUse,
        .RestoreEscapeCodes = RestoreCodesAsStrings,
    };
}
