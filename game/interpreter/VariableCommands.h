// The variable, string and database commands and what they need from the
// subsystems around them.
#pragma once
#include <cstdint>
#include <string>

struct Game_EventRunner;

// Seams to the message text and the map; the owners install the real ones,
// tests their fakes.
struct Game_VariableCommandHooks {
    // The text with its escape codes expanded for the runner's event, common
    // event and map.
    std::string (*ExpandEscapeCodes)(const Game_EventRunner& runner, const std::string& text);
    // The active map chooses its event pages again at its next update.
    void (*RequestPageRefresh)();
};
extern Game_VariableCommandHooks VariableCommandHooks;
extern const Game_VariableCommandHooks DefaultVariableCommandHooks;

// Fills the dispatcher's slots of the commands built here.
void RegisterVariableCommandHandlers();

// Code 121: target (op)= a (calc) b over numbers, ranges, indirection and
// real arithmetic, or text concatenation for a text target. Always done.
uint8_t RunVariableOperationCommand(Game_EventRunner& runner);

// The decimal value of a text as the C library reads it: leading white
// space, an optional sign, digits; 0 without digits; saturated to int32.
int32_t TextToInt(const std::string& text);
