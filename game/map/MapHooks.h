// What the map and its characters read from, and hand to, the rest of the
// game: the system and run-time state, the interpreter's runners, input,
// sound and the scene state. Each goes through one record of functions so
// tests can drive every case; the game's start-up fills every entry
// (startup/MapLinks.cpp). The idle record stands for a game with nothing
// around the map: no runners, no input, no sound, nothing held.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/EventCommand.h"

struct Game_EventRunner;

// The system-state values the map reads each frame.
struct Game_MapSystemValues {
    int32_t DiagonalSpeedPercentX = 100;
    int32_t DiagonalSpeedPercentY = 100;
    int32_t CameraOffsetX = 0;
    int32_t CameraOffsetY = 0;
    int32_t ScrollLock = 0;
    uint8_t LockOverride = 0;
    uint8_t FollowFlag = 1;
    int16_t FollowerSpacing = 2;
    int16_t PlayerShadow = 0;
    int32_t PartyShadows[5] = {-1, -1, -1, -1, -1};
    // The tile drawing's extra-rows switch and the first row it last drew.
    int32_t ExtraRowsSetting = 0;
    int32_t FirstDrawnRow = 0;
    // The save setting that leaves map cells out of saves.
    int32_t LeaveCellsOutOfSaves = 0;
    int32_t CurrentBgs = -1;
};

// One frame's input, as far as the player reads it.
struct Game_MapInput {
    int32_t Direction8 = 0;  // numpad digit, 0 none
    int32_t Direction4 = 0;  // 2, 4, 6, 8, 0 none
    uint8_t DecidePressed = 0;
    // The input locks: 0 down, 1 left, 2 right, 3 up, 4 decide.
    uint8_t KeyEnabled[5] = {1, 1, 1, 1, 1};
};

// The panorama values a map entry sets.
struct Game_MapPanorama {
    int32_t Number = -1;
    std::string FileText;
    int32_t SpeedX = 0;
    int32_t SpeedY = 0;
    int32_t FollowDivisor = 0;
    uint8_t TextChanged = 0;
};

struct Game_MapHooks {
    Game_MapSystemValues (*SystemValues)();
    // The main runner has a job (its list is set).
    bool (*MainRunnerHasJob)();
    // A message or choice window is open, or a screen transition holds the
    // player.
    bool (*PlayerHeldByScreen)();
    Game_MapInput (*Input)();
    // Mode 0 of the game's random generator.
    int32_t (*Random)();
    int32_t (*ReadVariable)(int32_t identifier);
    void (*WriteVariable)(int32_t identifier, int32_t value);
    void (*PlayOrStopSound)(int32_t kind, int32_t number, int32_t fade, int32_t start, int32_t selector);
    int32_t (*RunSoundOperation)(int32_t kind, int32_t fade, int32_t loop, int32_t volume, int32_t tempo, int32_t start,
                                 const std::string& file);
    // Keeps the volume per cent a map sound operation gave (0 BGM, 1 BGS)
    // and brings the sound manager's copy of the current sound up to date.
    void (*ApplyMapSoundVolume)(int32_t kind, int32_t volumePercent, bool fromOperation);
    void (*SetSceneState)(int32_t state);
    void (*SetPanorama)(const Game_MapPanorama& panorama, bool numberGiven, bool textGiven);
    // The interpreter's runner steps: reset, a job on a map event's page,
    // one frame, and the start test of a parallel common event.
    void (*ResetRunner)(Game_EventRunner& runner);
    void (*StartMapEventJob)(Game_EventRunner& runner, int32_t eventId);
    void (*RunRunnerFrame)(Game_EventRunner& runner);
    void (*CheckCommonEventStart)(std::vector<Game_EventRunner>& runners, int32_t commonIndex);
    // The interpreter's count of commands run this frame starts again.
    void (*ResetFrameStepCount)();
    // The running command's location line for error reports.
    std::string (*EventLocation)();
    // The game-data reload's steps outside the map: the common events and
    // their name table, the pre-compiler, the sound tables and the main
    // runner's restart.
    void (*ReloadCommonEvents)();
    void (*PrecompileCommonEvents)();
    void (*ResizeSoundTables)();
    void (*RestartMainRunner)();
    // The mask screen is in use (the mask state is 1): the map drawing then
    // switches masking per layer and per character.
    bool (*MaskScreenInUse)();
    // A panorama or fog file name with its internal codes turned back into
    // escape codes, as the string commands do.
    std::string (*RestoreEscapeCodes)(std::string text);
};

extern Game_MapHooks MapHooks;
extern const Game_MapHooks IdleMapHooks;
