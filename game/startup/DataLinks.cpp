// The game data's records as the game fills them: the interpreter's
// location line and its variable store; the steps of a save loaded into the
// running game that belong to the sound, graphics, fonts, map, interpreter
// and frame loop.
#include "data/CommonEvent.h"
#include "data/DataHooks.h"
#include "data/SaveHooks.h"
#include "data/SaveLiveLoad.h"
#include "interpreter/EventCompile.h"
#include "interpreter/EventRunner.h"
#include "interpreter/VariableStore.h"
#include "map/ActiveMap.h"
#include "message/GameFonts.h"
#include "message/sound/SoundManager.h"
#include "picture/GraphicLoad.h"
#include "picture/RuntimeState.h"
#include "startup/FrameLoop.h"
#include "common/GameGlobals.h"
#include "startup/GameLinks.h"

namespace {

int32_t ReadStoreVariable(int32_t identifier) { return ReadVariableInt(identifier); }
void DropLiveMapEvents() { DropActiveMapEvents(ActiveMap); }
void ForgetRunningInterpreter() { RuntimeState.CurrentRunner = nullptr; }
void StopMusic() { StopBgmAndBgs(SoundManager); }
void ReleaseLiveGraphics() { ReleaseGraphicsForLoadedSave(RuntimeState); }
void RequestSceneRebuild() { ReloadedFlag = 1; }
void ResetFonts() { ResetFontsForLoadedSave(TextResources); }
void ReloadCommonEvents() {
    ReloadCommonEventsForLoadedSave();
    PrecompileCommonEvents();
}
void ReleaseSavedSounds(int32_t bgm, int32_t bgs) { ReleaseSoundsOfLoadedSave(SoundManager, bgm, bgs); }
void RestartFromTitle() { RuntimeState.SceneState = SCENE_STATE_RELOAD; }

}  // namespace

void InstallDataLinks() {
    DataHooks = {
        .EventLocation = FormatEventLocation,
        .ReadVariableInt = ReadStoreVariable,
    };
    SaveHooks = {
        .DropMapEvents = DropLiveMapEvents,
        .ForgetRunningInterpreter = ForgetRunningInterpreter,
        .StopMusic = StopMusic,
        .ReleaseGraphics = ReleaseLiveGraphics,
        .RequestSceneRebuild = RequestSceneRebuild,
        .ResetFonts = ResetFonts,
        .ReloadCommonEvents = ReloadCommonEvents,
        .ReleaseSavedSounds = ReleaseSavedSounds,
        .ApplyLoadedState = ApplyLoadedSaveState,
        .RestartFromTitle = RestartFromTitle,
        .EventLocation = FormatEventLocation,
    };
}
