// A saved game with something in every part, and the bytes of save files
// for tests: built with the player's own writer at run time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/DataFile.h"
#include "data/SaveFile.h"
#include "data/SaveSnapshot.h"

inline constexpr const char* SAVE_SAMPLE_TITLE = "Save Sample";

inline Game_SaveSnapshot SaveSampleSnapshot() {
    Game_SaveSnapshot s;
    s.Map.MapId = 2;
    s.Map.ScrollX = 44;
    s.Map.MapData.Header.Width = 3;
    s.Map.MapData.Header.Height = 2;
    ResizeMapLayers(&s.Map.MapData);
    s.Map.MapData.Layers[1][2][1] = 17;
    s.Map.TileFlags = {0, 15, 0x200};
    s.Map.Events.resize(2);
    s.Map.Events[0].Id = 1;
    s.Map.Events[1].Id = 4;
    s.Map.Events[1].CellX = 6;
    s.System.PlayTime = 1234;
    s.System.ToneCurrent[0] = -40;
    s.System.SaveNote = "note";
    s.Variables.SavedSeed = 777;
    s.Variables.MapSelfVariables = {{}, {{1, 2, 3}}};
    s.Variables.VariableBanks.assign(10, std::vector<int32_t>(5, 0));
    s.Variables.VariableBanks[0][0] = 11;
    s.Variables.VariableBanks[9][4] = -9;
    s.Variables.StringVariables = {"one", "二"};
    s.Variables.CommonSelfIntegers.assign(2, std::vector<int32_t>(100, 0));
    s.Variables.CommonSelfIntegers[1][99] = 5;
    s.Variables.CommonSelfStrings.assign(2, std::vector<std::string>(5));
    s.Variables.CommonSelfStrings[0][4] = "self";
    s.Player.CellX = 8;
    s.Player.Party[3].CellY = 2;
    s.Pictures.slots.resize(2);
    s.Pictures.slots[0].pictureId = 1;
    s.Pictures.slots[0].sourceName = "Picture/a.png";
    s.Pictures.slots[1].pictureId = 20;
    s.Pictures.slots[1].isTextPicture = 1;
    s.Pictures.slots[1].textDrawer.sourceText = "text";
    Game_DatabaseTable table;
    table.nameMode = 1;
    table.fieldCodes = {1000, 2000, 1001};
    table.entries = {{{1, 2}, {"a"}}, {{3, 4}, {"b"}}};
    s.Database.tables = {table, Game_DatabaseTable()};
    return s;
}

// The finished file of a snapshot (seeds drawn from `seconds`).
inline std::vector<uint8_t> SaveSampleFile(const Game_SaveSnapshot& snapshot, uint32_t seconds = 1000,
                                           const std::string& title = SAVE_SAMPLE_TITLE) {
    std::vector<uint8_t> file = BuildSaveFile(snapshot, title);
    FinishSaveHeader(file, seconds);
    return file;
}

// Bytes 20 on unscrambled (the header as it is).
inline std::vector<uint8_t> SaveSampleUnscrambled(std::vector<uint8_t> file) {
    const uint8_t seeds[3] = {file[0], file[3], file[9]};
    UnscrambleDataFile(file.data(), SAVE_HEADER_BYTES, int32_t(file.size()), 3, seeds, 0, nullptr, nullptr);
    return file;
}

// An unscrambled body scrambled again with its sum, as a reader takes it.
inline std::vector<uint8_t> SaveSampleRescrambled(std::vector<uint8_t> plain) {
    const uint8_t seeds[3] = {plain[0], plain[3], plain[9]};
    UnscrambleDataFile(plain.data(), SAVE_HEADER_BYTES, int32_t(plain.size()), 3, seeds, -1, &plain[2], nullptr);
    return plain;
}
