/*
 * Builds, copies and moves a saved game as one value while keeping a link inside it right: the
 * variable store points to a system state, and that has to be the state of the same snapshot. The
 * three constructors and the move assignment therefore set the pointer themselves after the parts
 * are in place. Copy assignment gets there by way of the copy constructor and the move assignment.
 */
#include "data/SaveSnapshot.h"

#include "common/GameRandom.h"

Game_SaveSnapshot::Game_SaveSnapshot() {
    InitSystemState(System);
    ResizeVariableStore(Variables);
    Variables.SystemState = &System;
    // A save made from values alone continues the game's random numbers.
    Variables.SavedSeed = GameRandom(GAME_RANDOM_CURRENT);
    SetSavedDataFlag(0);
}

Game_SaveSnapshot::Game_SaveSnapshot(const Game_SaveSnapshot& other)
    : Map(other.Map),
      System(other.System),
      Variables(other.Variables),
      Player(other.Player),
      Pictures(other.Pictures),
      Database(other.Database),
      Replay(other.Replay),
      StoreReplay(other.StoreReplay) {
    Variables.SystemState = &System;
}

Game_SaveSnapshot::Game_SaveSnapshot(Game_SaveSnapshot&& other) noexcept
    : Map(std::move(other.Map)),
      System(other.System),
      Variables(std::move(other.Variables)),
      Player(std::move(other.Player)),
      Pictures(std::move(other.Pictures)),
      Database(std::move(other.Database)),
      Replay(std::move(other.Replay)),
      StoreReplay(other.StoreReplay) {
    Variables.SystemState = &System;
}

Game_SaveSnapshot& Game_SaveSnapshot::operator=(const Game_SaveSnapshot& other) {
    if (this == &other) return *this;
    Game_SaveSnapshot copy(other);
    // The copy is complete before anything here changes, so a copy that throws leaves this
    // snapshot as it was.
    return *this = std::move(copy);
}

Game_SaveSnapshot& Game_SaveSnapshot::operator=(Game_SaveSnapshot&& other) noexcept {
    Map = std::move(other.Map);
    // The system state is copied also on a move: the other snapshot's
    // store still names it until it goes.
    System = other.System;
    Variables = std::move(other.Variables);
    Player = std::move(other.Player);
    Pictures = std::move(other.Pictures);
    Database = std::move(other.Database);
    Replay = std::move(other.Replay);
    StoreReplay = other.StoreReplay;
    // Comes after the store's assignment, so whatever pointer arrived with the store is replaced.
    Variables.SystemState = &System;
    return *this;
}
