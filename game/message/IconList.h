// The icon list: the icon images of the game's BasicData folder, loaded by
// number into Game_TextResources, found from the list file
// "EncodedIconList.xxxxx" or by searching the folder for "icon???.png" and
// "icon????.png".
#pragma once
#include <cstdint>

#include "TvHandle.h"

struct Game_TextResources;

// Deletes the icon graphs of before (and, through the font-cache clear,
// every library font), then loads every icon file now present under its
// number with its size.
void LoadIconList();

// Icon n for drawing: true with its graph and size when 0 <= n <= 9,999,
// n is within the list and its graph is above 0.
bool FindIcon(const Game_TextResources& resources, int32_t number, Tovix::HANDLE_ID* graph, int32_t* width,
              int32_t* height);
