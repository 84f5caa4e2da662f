// The screen colour command (code 151: a tone change or a flash) and the
// transition command (code 162), handlers of the event dispatcher.
#pragma once
#include <cstdint>

struct Game_EventRunner;

uint8_t RunScreenColorCommand(Game_EventRunner& runner);
uint8_t RunTransitionCommand(Game_EventRunner& runner);
// Starts the selected transition over what transition screen A holds.
void StartSelectedTransition();
// Puts both into the dispatcher's command table.
void RegisterScreenCommandHandlers();
