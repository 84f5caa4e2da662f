// Fonts from data images (the game folder's FontImages/<size>.fntf): the
// replay driver makes every font the game asks for from the image of the
// nearest size, so that every platform draws the same glyphs.
#pragma once
#include <cstdint>
#include <filesystem>

#include "TvFont.h"

// The images <size>.fntf of the folder; false when it holds none.
bool ReplayFonts_Load(const std::filesystem::path& folder);

// The game's font requests, whatever their name, from the image of the
// nearest size (the game's font creation call).
Tovix::HANDLE_ID ReplayFonts_Create(const char* name, int32_t size, int32_t thickness, int32_t type,
                                    int32_t charSet, int32_t edgeSize, int32_t italic, Tovix::HANDLE_ID reuse);
