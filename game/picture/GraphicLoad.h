// The loaded-graphics list: every image file the map scene and the message
// windows draw is loaded once and kept, with the graphs of its cells when it
// is divided into a grid, until the list is emptied as a whole (reset, map
// transfer, save load, test-play data reload). Callers keep the entry's
// index, found by file name, and a cell number. File names are relative to
// the data folder prefix.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "TvHandle.h"

struct Game_RuntimeState;

struct Game_LoadedGraphics {
    // Per entry: element 0 the whole image, then the cells row by row
    // (1 + row x columns + column).
    std::vector<std::vector<Tovix::HANDLE_ID>> Entries;
    // File name (compared byte by byte) to entry index; exactly the names
    // that loaded.
    std::map<std::string, int32_t> NameTable;
    // The division each entry was made with.
    std::vector<int32_t> ColumnCounts;
    std::vector<int32_t> RowCounts;
};

extern Game_LoadedGraphics LoadedGraphics;

enum : int32_t {
    // LoadGraphic's first two arguments are counts of columns and rows.
    GRAPHIC_DIVIDE_BY_COUNT = 0,
    // They are the cell width and height in pixels.
    GRAPHIC_DIVIDE_BY_CELL_SIZE = 1,
};

enum : int32_t {
    // ReLoadGraphic: recreate each whole graph in place, keeping handles.
    GRAPHIC_RELOAD_IN_PLACE = 0,
    // Delete every graph and make new ones (handle values change).
    GRAPHIC_RELOAD_NEW_HANDLES = 1,
};

// True when the file is in the list afterwards (or the name is empty); a name
// already in the list is kept with its first division. A missing or
// undecodable file is reported and gives false, and is tried again next time.
bool LoadGraphic(int32_t columns, int32_t rows, int32_t mode, const std::string& name);
// Recreates the graphs of every entry from their files; indices and counts
// stay. A missing file is reported and its entry left as it is.
void ReLoadGraphic(int32_t mode);
// Deletes every graph of the list and empties it.
void ReleaseAllGraphics();
// A save loaded into the running game: every graphic and graph goes, and
// the transition screens are made again.
void ReleaseGraphicsForLoadedSave(Game_RuntimeState& runtime);
// The entry index of a loaded file, or -1.
int32_t FindLoadedGraphic(const std::string& name);
// Loads a divided graphic outside the list (the caller owns the graphs):
// the whole image's graph, -1 on failure. With an out list and more than
// one column or row, the list receives the whole image and then the cells.
// `quiet` keeps a missing file unreported.
Tovix::HANDLE_ID LoadSplitGraphic(int32_t columns, int32_t rows, std::vector<Tovix::HANDLE_ID>* cells, bool quiet,
                                  const std::string& name);
// Opens a game file (folders and archives) and makes a graph of it, read
// through memory or loaded by path; -1 when it cannot be made. `opened` tells
// whether the file was found at all.
Tovix::HANDLE_ID LoadGraphFromGameFile(const std::string& path, bool throughMemory, bool* opened);
// True for a name ending in a dot and avi, mpg, mp4 or ogv, in any case.
bool IsMovieFileName(const std::string& name);
