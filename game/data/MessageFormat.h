// Fills the conversions of a looked-up message in order with ready-made
// texts. The built-in messages use only %s and %d, and their arguments are
// UTF-8 paths, names and numbers, so no general formatter is needed.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

// A message to show: a control byte in a value (a damaged name may hold
// any) is shown as \xNN rather than acting on the box, the window or the
// log it goes to. The message's own line breaks stay.
std::string FillMessage(const char* format, std::initializer_list<std::string> values);
// The values as they are, for a file's text built from a message.
std::string FillTemplate(const char* format, std::initializer_list<std::string> values);

inline std::string MessageNumber(int32_t value) { return std::to_string(value); }
