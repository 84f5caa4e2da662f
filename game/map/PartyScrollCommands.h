// The party command (270): the graphics of the six party slots (slot 1 the
// player, slots 2-6 its five followers) and the party-wide switches; and the
// scroll command (281): scrolling the map view by a distance or back to the
// player, and locking it.
#pragma once
#include <cstdint>

struct Game_EventRunner;

constexpr int32_t PARTY_CODE = 270;
constexpr int32_t SCROLL_SCREEN_CODE = 281;
constexpr int32_t PARTY_SLOT_COUNT = 6;

uint8_t RunPartyCommand(Game_EventRunner& runner);
uint8_t RunScrollScreenCommand(Game_EventRunner& runner);
// Fills the dispatcher's slots of both codes.
void RegisterPartyScrollCommandHandlers();

// Where "back to the player" scrolls on one axis, in quarter pixels: the
// player's half-cell position centred on the view, kept inside a map of
// `mapCells` cells (of which a view of `viewCells` shows) unless it loops.
int32_t PlayerScrollTarget(int32_t halfCell, int32_t viewPixels, int32_t offset, int32_t mapCells, int32_t viewCells,
                           bool loops);
