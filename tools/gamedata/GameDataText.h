// The readable text form of the data files other than Game.dat, for
// hand-written fixtures and for dumps of what the player's readers read.
// One field a line, "key value", indented by nesting (indentation is only
// for the eye); a list is a "key N" line followed by its N items; texts are
// escaped as in the Game.dat form. A field left out keeps the record's
// default. A text is refused, with the line and the reason in `error`, for
// an unknown or misplaced line, a number out of its field's range, an
// unknown escape, or anything the player's reader of the file would refuse:
// a list longer than the reader takes, a map size beyond its limits, an
// unknown database version. A list may give at most a fixed allowance of
// items more than the text has lines, so a small text never expands into a
// huge file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "GameDataWriter.h"
#include "data/DatabaseFile.h"

namespace GameDataWriter {

// A map file. Without "layer" lines the layers are the size's empty cells.
std::string MapToText(const Game_MapData& map);
bool MapFromText(const std::string& text, Game_MapData* map, std::string* error = nullptr);

// CommonEvent.dat or an exported ".common" file.
std::string CommonEventsToText(const std::vector<Game_CommonEventRecord>& records);
bool CommonEventsFromText(const std::string& text, std::vector<Game_CommonEventRecord>* records,
                          std::string* error = nullptr);

// TileSetData.dat (written in the newest format, which is what the reader
// upgrades every format to).
std::string TilesetsToText(const std::vector<Game_Tileset>& tilesets);
bool TilesetsFromText(const std::string& text, std::vector<Game_Tileset>* tilesets, std::string* error = nullptr);

// A database's tables and types; `version` is the ".dat" version byte.
std::string DatabaseToText(const Game_Database& database, int32_t version);
bool DatabaseFromText(const std::string& text, Game_Database* database, int32_t* version, std::string* error = nullptr);

}  // namespace GameDataWriter
