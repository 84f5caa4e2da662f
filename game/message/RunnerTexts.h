// The texts of the interpreter's commands, expanded in the context of the
// runner that runs them (its event, common event and map): every escape,
// the message's form (framed by system strings 0 and 1 with its header
// line read), the values only, and a file name (values only, the escape
// codes then restored, for a given map). Also the message's copy to the
// clipboard, when the game allows it.
#pragma once
#include <cstdint>
#include <string>

struct Game_EventRunner;

std::string ExpandInRunnerContext(const std::string& text, const Game_EventRunner& runner);
std::string ExpandMessageInRunnerContext(const std::string& text, const Game_EventRunner& runner);
std::string ExpandValuesInRunnerContext(const std::string& text, const Game_EventRunner& runner);
std::string ExpandFileNameInContext(const std::string& text, const Game_EventRunner& runner, int32_t map);
// Only while Game.ini allows the clipboard and the copy of message texts.
void CopyMessageToClipboard(const std::string& text);
