// The transfer command (code 130): moves a map event or party member at
// once, or asks the frame loop to move the player, possibly onto another
// map, optionally starting the selected screen transition.
#pragma once
#include <cstdint>

struct Game_EventRunner;

uint8_t RunTransferCommand(Game_EventRunner& runner);
// Puts it into the dispatcher's command table.
void RegisterTransferCommandHandler();
