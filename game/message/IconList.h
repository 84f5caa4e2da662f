// The icon list: the icon images of the game's BasicData folder, loaded by
// number into Game_TextResources, found from the list file
// "EncodedIconList.xxxxx" (which serves an archive too) or, without it, by
// searching the folder on disk for "icon???.png" and "icon????.png" with the
// platform's wildcard rules.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "TvHandle.h"

struct Game_TextResources;

// An icon file (relative to the data folder, "BasicData\" first) and its
// number.
struct Game_IconFile {
    std::string Name;
    int32_t Number = 0;
    bool operator==(const Game_IconFile&) const = default;
};

// Deletes the icon graphs of before (and, through the font-cache clear,
// every library font), then loads every icon file now present under its
// number with its size.
void LoadIconList();

// The files a list file names, in its order: its bytes up to the first zero
// byte, carriage returns dropped, one name a line; the number is read from
// the fifth character on (at most four characters: blanks, a sign, digits).
// Lines shorter than four characters name no number and are left out.
std::vector<Game_IconFile> ReadIconListText(std::string_view bytes);
// The icon files of a folder on disk (its name ending in a separator), in
// the order the platform lists them: those matching "icon???.png" with the
// number from the three characters after "icon", then those matching
// "icon????.png" with numbers of 1000 and above. The wildcards follow the
// Windows search: a run of "?" before the dot also stands for fewer
// characters, so the second search finds the shorter names again.
std::vector<Game_IconFile> SearchIconFiles(const std::string& folder);
// Loads the files into the icon list in order (negative numbers skipped, a
// later file of a number taking it and deleting the graph it displaces).
void LoadIconFiles(Game_TextResources& resources, const std::vector<Game_IconFile>& files);

// Icon n for drawing: true with its graph and size when 0 <= n <= 9,999,
// n is within the list and its graph is above 0.
bool FindIcon(const Game_TextResources& resources, int32_t number, Tovix::HANDLE_ID* graph, int32_t* width,
              int32_t* height);
