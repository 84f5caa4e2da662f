// The game data's records as the game fills them: the interpreter's
// location line and its variable store; the steps of a save loaded into the
// running game that belong to the sound, graphics, fonts, map, interpreter
// and frame loop.
#include "TvGraphics.h"
#include "data/CommonEvent.h"
#include "data/DataHooks.h"
#include "data/SaveHooks.h"
#include "interpreter/EventCompile.h"
#include "interpreter/EventRunner.h"
#include "interpreter/OperandCache.h"
#include "interpreter/VariableStore.h"
#include "map/ActiveMap.h"
#include "map/Player.h"
#include "message/GameFonts.h"
#include "message/IconList.h"
#include "message/sound/SoundManager.h"
#include "picture/GraphicLoad.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "startup/FrameLoop.h"
#include "common/GameGlobals.h"
#include "startup/GameLinks.h"

namespace {

constexpr int32_t STATUS_OVERLAY_HIDDEN = -10;
constexpr const char* COMMON_EVENT_FILE = "BasicData/CommonEvent.dat";

int32_t ReadStoreVariable(int32_t identifier) { return ReadVariableInt(identifier); }

void DropLiveMapEvents() {
    ActiveMap.Events.clear();
    ++ActiveMap.EventsGeneration;
    ActiveMap.ParallelCommonEvents.clear();
}

void ForgetRunningInterpreter() { RuntimeState.CurrentRunner = nullptr; }

void StopMusic() {
    for (int32_t kind : {SOUND_KIND_BGM, SOUND_KIND_BGS}) PlayOrStopSound(SoundManager, kind, -1, 0, 0, -1);
}

void ReleaseLiveGraphics() {
    ReleaseAllGraphics();
    Tovix::Graphics_DeleteAllGraphs();
    RecreateTransitionScreens(RuntimeState);
}

void RequestSceneRebuild() { ReloadedFlag = 1; }

void ResetFonts() {
    SetUpFonts(TextResources);
    ClearFontCaches(TextResources);
    LoadIconList();
}

// The common events as they are now in the data folder.
void ReloadCommonEvents() {
    InsertedCommonFileTable.clear();
    if (CommonEventList.empty()) ResizeCommonEventList(1);
    ReadCommonEventFile(COMMON_EVENT_FILE);
    RebuildCommonEventNameIndex();
    PrecompileCommonEvents();
}

// The loaded save names its own BGM and BGS: the entries it replaces go, and
// the effect queue starts empty.
void ReleaseSavedSounds(int32_t bgm, int32_t bgs) { ReleaseSoundsOfLoadedSave(SoundManager, bgm, bgs); }

void ApplyLoadedState() {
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
        .ApplyLoadedState = ApplyLoadedState,
        .RestartFromTitle = RestartFromTitle,
        .EventLocation = FormatEventLocation,
    };
}
