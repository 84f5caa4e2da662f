// The map's view of the system and run-time state: the values it reads every
// frame, the panorama an operation sets, and whether the screen holds the
// player still.
#pragma once
#include "map/MapHooks.h"

struct Game_SystemState;
struct Game_RuntimeState;

// The system state's values the map reads (party shadows past the state's
// list are -1).
Game_MapSystemValues MapSystemValuesOf(const Game_SystemState& state);

// The panorama an operation set: the number when given; with the text, the
// file, the speeds and the follow divisor, which is held to +-999.
void StoreMapPanorama(Game_SystemState& state, Game_RuntimeState& runtime, const Game_MapPanorama& panorama,
                      bool numberGiven, bool textGiven);

// A message or choice is shown, or a screen transition runs.
bool ScreenHoldsPlayer(const Game_RuntimeState& runtime);
