// Save files as the game uses them: a cache of saved games by file path,
// saving the running game, loading a save into the cache, into the running
// game or as an input replay, and single values read from and written into
// save files without loading them.
//
// A save file is named by a slot and a text, below the program folder:
//   slot 1 and up    the text, the slot in two or more digits, ".sav"
//                    (slot 3 with SAVE_FILE_DEFAULT_PREFIX gives
//                    Save/SaveData03.sav)
//   slot 0           the text itself is the file name
//   slot below 0     saving writes "<text>-1.sav" and the like; loading and
//                    the value operations refuse it
// The commands pass the default prefix with a slot, or a file name that has
// passed their own path check. Saving refuses a slot-0 name holding ":" or
// ".."; any name longer than SAVE_FILE_NAME_MAX_BYTES is refused.
//
// Reads go through the cache: a file is read from disk once until the game
// loads a save into the running game or restarts from the title. Value
// writes change the cached snapshot and mark it pending; pending snapshots
// are written by FlushPendingSaves, which the frame update calls at the end
// of every frame (and the error window before it shows). A file is written
// to a temporary file beside it, flushed to the disk and renamed over the
// old one, so a failed write never harms the save that was there.
//
// Everything runs on the main thread.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "data/SaveSnapshot.h"

// The default save file prefix of the save and load commands.
inline constexpr const char* SAVE_FILE_DEFAULT_PREFIX = "Save/SaveData";
// The longest file name (below the program folder) a save may have.
constexpr size_t SAVE_FILE_NAME_MAX_BYTES = 255;

struct Game_SaveManager {
    // Saved games by full path (the program folder and the file name),
    // compared byte for byte.
    std::map<std::string, Game_SaveSnapshot> Cache;
    // 1: the cache holds the file's current content.
    std::map<std::string, uint8_t> CachedFlags;
    // 1: the last attempt to open the file failed.
    std::map<std::string, uint8_t> MissingFlags;
    // 1: the cached snapshot is to be written at the next flush.
    std::map<std::string, int32_t> PendingFlags;
    // The file the loader reads (or read last).
    std::string LastPath;

    // The path's snapshot; a fresh one is made for a path not cached yet.
    Game_SaveSnapshot& Snapshot(const std::string& path);
    // Drops every cached snapshot and the cached and missing flags; the
    // pending flags and the last path stay.
    void Clear();
};

// The one manager; the reload loop replaces it by a new one at every
// restart from the title.
extern Game_SaveManager SaveManager;

// The full path of a save file (the program folder and the name), or an
// empty text for a slot below 0 or a name over the limit.
std::string SaveFilePath(int32_t slot, const std::string& text);

// Copies the running game into the file's snapshot and writes it. True
// when the file was written, and during an input replay (which saves
// nothing); false, after its message, for a refused name or a failed write.
// Sets system variable 25 to the slot.
bool SaveGame(int32_t slot, const std::string& text);

// Reads a save file. With `live` the saved game replaces the running one
// (the sounds stop, the graphics, fonts and databases are made again);
// with `replayStart` the file's input replay starts and the game restarts
// from the title; with neither the file is only read into the cache (at
// once true when it is cached already). True when the file was read whole.
// A missing file gives false silently; a file of another game, of a newer
// format or a damaged one is reported, renamed out of the way and gives
// false, and the game goes on. After a live load or a replay start the
// caller stops the frame (StateLoadedFlag) and runs the load's transition.
bool LoadSaveFile(int32_t slot, bool live, bool replayStart, const std::string& text);

// Writes every pending snapshot, in path order, then forgets every pending
// flag (a failed write is reported and not tried again until the file is
// changed again); true.
bool FlushPendingSaves();

// Values inside save files, by encoded variable identifier, on the file's
// cached snapshot: system variables are the saved ones, changeable database
// cells the saved database's, system and user database cells the game's.
// The self variables of the running event (1100000-1199999 for numbers,
// 1600000-1699999 for both) are refused: numbers read 0, texts empty,
// writes change nothing. A slot below 0 reads 0, or the looked-up message
// of a read below the first file for a text, and writes nothing.
// A missing or unreadable file reads 0 or an empty text; a write to it makes
// a new save holding the default state and the value, written at the next
// flush.
int32_t ReadSaveFileNumber(int32_t slot, int32_t identifier, const std::string& text);
std::string ReadSaveFileString(int32_t slot, int32_t identifier, const std::string& text);
void WriteSaveFileNumber(int32_t slot, int32_t identifier, int32_t value, const std::string& text);
void WriteSaveFileString(int32_t slot, int32_t identifier, const std::string& value, const std::string& text);
