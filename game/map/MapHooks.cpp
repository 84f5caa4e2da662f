#include "map/MapHooks.h"

#include "data/DatabaseAccess.h"
#include "data/EventCommand.h"
#include "interpreter/EventRunner.h"
#include "interpreter/VariableStore.h"
#include "startup/GameRandom.h"
#include "TvLog.h"

namespace {

Game_MapSystemValues InitialSystemValues() { return Game_MapSystemValues(); }
bool NoJob() { return false; }
bool NotHeld() { return false; }
Game_MapInput NoInput() { return Game_MapInput(); }
int32_t NextRandom() { return GameRandom(GAME_RANDOM_NEXT); }
int32_t ReadVariable(int32_t identifier) { return ReadVariableInt(identifier); }
void WriteVariable(int32_t identifier, int32_t value) { WriteVariableInt(identifier, value); }

// Sound is not wired to the map yet: the requests are logged.
void LogPlayOrStopSound(int32_t kind, int32_t number, int32_t fade, int32_t start, int32_t selector) {
    const std::string line = "map sound: kind " + std::to_string(kind) + " number " + std::to_string(number) +
                             " fade " + std::to_string(fade) + " start " + std::to_string(start) + " selector " +
                             std::to_string(selector) + "\n";
    Tovix::Log_AddText(line.c_str());
}
int32_t LogSoundOperation(int32_t kind, int32_t fade, int32_t loop, int32_t volume, int32_t tempo, int32_t start,
                          const std::string& file) {
    const std::string line = "map sound operation: kind " + std::to_string(kind) + " file " + file + "\n";
    Tovix::Log_AddText(line.c_str());
    return -2;
}
void IgnoreVolume(int32_t, int32_t, bool) {}
void IgnoreSceneState(int32_t) {}
void IgnorePanorama(const Game_MapPanorama&, bool, bool) {}
void IgnoreRunner(Game_EventRunner&) {}
void IgnoreJob(Game_EventRunner&, int32_t) {}
void IgnoreCommonStart(std::vector<Game_EventRunner>&, int32_t) {}
void Nothing() {}
std::string LocationThroughDataHook() { return FormatEventLocationHook(); }

}  // namespace

const Game_MapHooks DefaultMapHooks = {
    InitialSystemValues, NoJob,          NotHeld,      NoInput,  NextRandom,
    ReadVariable,        WriteVariable,    LogPlayOrStopSound, LogSoundOperation, IgnoreVolume,
    IgnoreSceneState,    IgnorePanorama, IgnoreRunner, IgnoreJob, IgnoreRunner, IgnoreCommonStart, Nothing,  LocationThroughDataHook,
    Nothing,             Nothing,        Nothing,      Nothing,
};

Game_MapHooks MapHooks = DefaultMapHooks;
