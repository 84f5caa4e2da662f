// One saved game held by value: everything a save file stores. Saving copies
// the running game into the snapshot of the file's path and writes it;
// reading a file fills its snapshot (or the running game itself). The
// snapshot's variable store always names the snapshot's own system state,
// so the system variables read through it are the saved ones.
//
// A snapshot owns no graphics: its pictures and its system state are plain
// copies whose image and screen handles stay with the running game.
#pragma once
#include <cstdint>

#include "data/Database.h"
#include "interpreter/VariableStore.h"
#include "map/ActiveMap.h"
#include "map/Player.h"
#include "picture/PictureList.h"
#include "picture/SystemState.h"
#include "startup/InputReplay.h"

struct Game_SaveSnapshot {
    Game_ActiveMap Map;
    // System variable 24 of this state is the snapshot's saved-data flag:
    // 1 once the snapshot was written to its file or read from it whole.
    Game_SystemState System;
    Game_VariableStore Variables;
    Game_Player Player;
    Game_PictureList Pictures;
    Game_Database Database;
    // Used only when a replay is started from the save file.
    Game_InputReplay Replay;
    // 1: the file written from this snapshot carries its recording. The
    // game's saves never do (a tool building a save may).
    uint8_t StoreReplay = 0;

    // Every part in its fresh state: no map, a new system state, variables
    // sized for the game's data, a new player and party, no pictures, an
    // empty changeable database and a new recording.
    Game_SaveSnapshot();
    // Copies and moves keep the variable link on the copy's own state.
    Game_SaveSnapshot(const Game_SaveSnapshot& other);
    Game_SaveSnapshot(Game_SaveSnapshot&& other) noexcept;
    Game_SaveSnapshot& operator=(const Game_SaveSnapshot& other);
    Game_SaveSnapshot& operator=(Game_SaveSnapshot&& other) noexcept;
    ~Game_SaveSnapshot() = default;

    int32_t SavedDataFlag() const { return System.SystemVariable24; }
    void SetSavedDataFlag(int32_t flag) { System.SystemVariable24 = flag; }
};
