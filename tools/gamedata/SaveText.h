// The readable text form of a save file: the header's title, seeds and
// filler, then every part with every field under the names of the saved
// records' field tables (one "name value" line a field, lists as "name N"
// and their items, nested records indented). The text is printed from and
// parsed into a save snapshot by the tables' own descriptions, so the form
// follows every field the player's writer writes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/SaveFile.h"
#include "data/SaveSnapshot.h"

namespace GameDataWriter {

struct SaveFileDescription {
    Game_SaveSnapshot Snapshot;
    std::string Title;
    uint8_t Seeds[3] = {7, 0, 200};
    uint8_t Filler[SAVE_HEADER_FILLER_BYTES] = {};
};

// What the player's reader read from a save file, as the description.
void DescribeReadSave(const Game_SaveHeader& header, SaveFileDescription* save);

std::string SaveToText(SaveFileDescription& save);
// False, with the line and the reason in `error`, for a text that is not
// the form or gives a value the writer cannot store.
bool SaveFromText(const std::string& text, SaveFileDescription* save, std::string* error = nullptr);

// The file as the player writes it, with the description's seeds and filler.
std::vector<uint8_t> WriteSaveFile(const SaveFileDescription& save);

}  // namespace GameDataWriter
