// The map's record of its neighbours as the game fills it: the system and
// run-time state, the interpreter's runners and variables, the input record,
// the game data's reload, the mask screen and the sound manager.
#include "data/CommonEvent.h"
#include "data/DataHooks.h"
#include "interpreter/EventCompile.h"
#include "interpreter/EventRunner.h"
#include "interpreter/VariableStore.h"
#include "map/MapHooks.h"
#include "map/MapSystemState.h"
#include "message/TextControlCodes.h"
#include "message/sound/GameSounds.h"
#include "message/sound/SoundManager.h"
#include "picture/MaskScreen.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "startup/GameLinks.h"
#include "common/GameRandom.h"
#include "startup/InputRecord.h"

namespace {

// SystemState is read at the moment of each call, so the map gets the values as they stand then
// and not as they were when the record was installed.
Game_MapSystemValues ReadSystemState() { return MapSystemValuesOf(SystemState); }
// A set list reference is enough to count as a job; whether the reference still resolves to a
// command list is not tested here.
bool MainRunnerJob() { return SystemState.MainRunner.List.IsSet(); }
bool PlayerHeldByScreen() { return ScreenHoldsPlayer(RuntimeState); }

int32_t NextRandom() { return GameRandom(GAME_RANDOM_NEXT); }
int32_t ReadVariable(int32_t identifier) { return ReadVariableInt(identifier); }
void WriteVariable(int32_t identifier, int32_t value) { WriteVariableInt(identifier, value); }

// The second parameter is unnamed because its value is not used; it stays so that the function
// keeps the shape the hook calls.
void MapSoundVolume(int32_t kind, int32_t, bool fromOperation) { ApplyMapSoundVolume(SoundManager, kind, fromOperation); }
void ResizeSounds() { ResizeSoundTables(SoundManager); }
void SetScene(int32_t state) { RuntimeState.SceneState = state; }

void SetPanorama(const Game_MapPanorama& panorama, bool numberGiven, bool textGiven) {
    StoreMapPanorama(SystemState, RuntimeState, panorama, numberGiven, textGiven);
}

void StartMapEventJob(Game_EventRunner& runner, int32_t eventId) {
    StartRunnerJob(runner, Game_CommandListRef::MapEvent(eventId), eventId, -1);
}

void RunFrame(Game_EventRunner& runner) { RunEventRunnerFrame(runner); }
void ResetFrameSteps() { RuntimeState.FrameStepCount = 0; }
// DataHooks.EventLocation is looked up on each call, so a later change of that hook takes effect
// here. Storing the hook's pointer in the record would fix it at install time.
std::string LocationThroughDataHooks() { return DataHooks.EventLocation(); }

void RestartMainRunner() { StartEventRunner(SystemState.MainRunner, 1); }
// Only the masking state 1 counts as in use; other values report false.
bool MaskScreenStateInUse() { return MaskScreenState.maskingState == 1; }

}  // namespace

void InstallMapLinks() {
    // The whole record is replaced, so a field dropped from this list would not keep an earlier
    // value. The designated initialisers must follow the order in which the record declares its
    // fields. Functions that already have the hook's shape are named directly; the wrappers above
    // supply the global state for the others.
    MapHooks = {
        .SystemValues = ReadSystemState,
        .MainRunnerHasJob = MainRunnerJob,
        .PlayerHeldByScreen = PlayerHeldByScreen,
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
        .ReloadCommonEvents = ReloadCommonEventFile,
        .PrecompileCommonEvents = PrecompileCommonEvents,
        .ResizeSoundTables = ResizeSounds,
        .RestartMainRunner = RestartMainRunner,
        .MaskScreenInUse = MaskScreenStateInUse,
        .RestoreEscapeCodes = RestoreEscapeCodes,
    };
}
