// The picture command (code 150: show, move, erase and delay reset over one
// picture or an ID range) and the effect command (code 290: picture effects,
// character effects, the map zoom, the mask screen and its switches),
// handlers of the event dispatcher.
#pragma once
#include <cstdint>

struct Game_EventRunner;

uint8_t RunPictureCommand(Game_EventRunner& runner);
uint8_t RunEffectCommand(Game_EventRunner& runner);
// Puts both into the dispatcher's command table.
void RegisterPictureCommandHandlers();
