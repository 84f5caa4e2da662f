// Finds the archive key file beside the game's data under one of its forty
// names and reads the key text and the archive extension from it.
#pragma once
#include <string>

constexpr int KEY_FILE_BYTES = 23736;

// Mode -1: the candidates are the folder text (its first 50 bytes) followed
// by each name; mode 0: the game folder without its last character, a
// backslash and the name (the game folder is passed as `folder`); any other
// mode gives an empty key. On success `extension` receives the extension
// with its dot; otherwise it is left as it was. Returns the key text, empty
// when no valid key file was found.
std::string LocateGameData(const std::string& folder, int mode, std::string* extension);

// The candidate name of the index 0-39, in search order.
std::string KeyFileCandidateName(int index);
