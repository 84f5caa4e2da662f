// The three databases: tables of typed records defined by the game's author.
// Each type has named fields (integer or text) and numbered data entries; the
// values live in tables, the names and settings in type descriptions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/DatabaseInts.h"
#include "data/DatabaseTexts.h"

constexpr int32_t DATABASE_FIELD_SETTING_BYTES = 100;
constexpr int32_t DATABASE_INT_CODE = 1000;
constexpr int32_t DATABASE_TEXT_CODE = 2000;

enum : int32_t {
    DATABASE_KIND_USER = 0,
    DATABASE_KIND_CHANGEABLE = 1,
    DATABASE_KIND_SYSTEM = 2,
};

struct Game_DatabaseData {
    Game_DatabaseInts ints;
    Game_DatabaseTexts texts{std::string()};
    bool operator==(const Game_DatabaseData&) const = default;
    // Every value list of `other`, copied or taken over (the entry commands
    // copy and shift whole entries).
    void CopyAssign(const Game_DatabaseData& other) { *this = other; }
    void MoveAssign(Game_DatabaseData&& other) { *this = std::move(other); }
};

struct Game_DatabaseTable {
    // 1000 + k: integer slot k; 2000 + k: text slot k.
    std::vector<int32_t> fieldCodes{DATABASE_TEXT_CODE};
    std::vector<Game_DatabaseData> entries{Game_DatabaseData()};
    int32_t marker = -2;
    int32_t nameMode = 0;
    bool operator==(const Game_DatabaseTable&) const = default;
};

struct Game_DatabaseType {
    std::string name;
    std::string memo;
    std::vector<std::string> dataNames{std::string()};
    std::vector<std::string> fieldNames{std::string()};
    uint8_t fieldSettingBytes[DATABASE_FIELD_SETTING_BYTES] = {};
    std::vector<std::string> fieldTexts{std::string()};
    std::vector<std::vector<std::string>> fieldTextLists{std::vector<std::string>()};
    std::vector<std::vector<int32_t>> fieldNumberLists{std::vector<int32_t>()};
    std::vector<int32_t> fieldDefaults{0};
    bool operator==(const Game_DatabaseType&) const = default;
};

struct Game_Database {
    // Also sets DatabaseFileVersion to 0xC1 and clears the save buffer's
    // database flag.
    Game_Database();
    bool keepDescriptionsInStep = true;
    int32_t kind = DATABASE_KIND_CHANGEABLE;
    Game_Database* systemDatabase = nullptr;
    Game_Database* userDatabase = nullptr;
    Game_Database* changeableDatabase = nullptr;
    std::vector<Game_DatabaseTable> tables;
    std::vector<Game_DatabaseType> types;
};

extern Game_Database SystemDatabase;
extern Game_Database UserDatabase;
extern Game_Database ChangeableDatabase;

// The cell kind of a field code: 1 integer, 2 text, 0 no cell.
inline int32_t DatabaseCodeKind(int32_t code) {
    if (code >= DATABASE_INT_CODE && code < DATABASE_INT_CODE + 1000) return 1;
    if (code >= DATABASE_TEXT_CODE && code < DATABASE_TEXT_CODE + 1000) return 2;
    return 0;
}
