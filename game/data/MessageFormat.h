// Fills the conversions of a looked-up message in order with ready-made
// texts. The built-in messages use only %s and %d, and their arguments are
// UTF-8 paths, names and numbers, so no general formatter is needed.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

std::string FillMessage(const char* format, std::initializer_list<std::string> values);

inline std::string MessageNumber(int32_t value) { return std::to_string(value); }
