/*
 * Supplies the map's answers for a game with nothing around it, and starts the live record as a
 * copy of them. A call made before start-up fills the record, or in a test that replaces a few
 * entries, still reaches a function. That function does nothing or gives a neutral value: false,
 * 0, empty text, default values, or -2 for a sound operation.
 */
#include "map/MapHooks.h"

#include "data/IdleAnswers.h"

namespace {

// What a sound operation gives without a sound manager: no sound number.
constexpr int32_t NO_SOUND_NUMBER = -2;

Game_MapSystemValues DefaultSystemValues() { return Game_MapSystemValues(); }
Game_MapInput NoInput() { return Game_MapInput(); }
std::string NoLocation() { return {}; }
std::string SameText(std::string text) { return text; }

}  // namespace

// The entries must follow the struct's order, and a hook added there needs one here, or its
// pointer stays null.
const Game_MapHooks IdleMapHooks = {
    .SystemValues = DefaultSystemValues,
    .MainRunnerHasJob = IdleAnswer<false>,
    .PlayerHeldByScreen = IdleAnswer<false>,
    .Input = NoInput,
    .Random = IdleAnswer<0>,
    .ReadVariable = IdleAnswer<0, int32_t>,
    .WriteVariable = IdleNothing<int32_t, int32_t>,
    .PlayOrStopSound = IdleNothing<int32_t, int32_t, int32_t, int32_t, int32_t>,
    .RunSoundOperation =
        IdleAnswer<NO_SOUND_NUMBER, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const std::string&>,
    .ApplyMapSoundVolume = IdleNothing<int32_t, int32_t, bool>,
    .SetSceneState = IdleNothing<int32_t>,
    .SetPanorama = IdleNothing<const Game_MapPanorama&, bool, bool>,
    .ResetRunner = IdleNothing<Game_EventRunner&>,
    .StartMapEventJob = IdleNothing<Game_EventRunner&, int32_t>,
    .RunRunnerFrame = IdleNothing<Game_EventRunner&>,
    .CheckCommonEventStart = IdleNothing<std::vector<Game_EventRunner>&, int32_t>,
    .ResetFrameStepCount = IdleNothing<>,
    .EventLocation = NoLocation,
    .ReloadCommonEvents = IdleNothing<>,
    .PrecompileCommonEvents = IdleNothing<>,
    .ResizeSoundTables = IdleNothing<>,
    .RestartMainRunner = IdleNothing<>,
    .MaskScreenInUse = IdleAnswer<false>,
    .RestoreEscapeCodes = SameText,
};

// Must stay below IdleMapHooks, so that the record is initialised before it is copied.
Game_MapHooks MapHooks = IdleMapHooks;
