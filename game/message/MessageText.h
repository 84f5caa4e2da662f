// Operations on message texts and their internal control codes (0x01, a
// length byte, the code and its parameter) that other subsystems call.
#pragma once
#include <string>

// The text with the older two-byte control codes (0x01 + code) turned into
// the three-byte form (0x01 + length + code); for texts of saves older than
// format 125.
std::string UpgradeControlCodes(const std::string& text);
