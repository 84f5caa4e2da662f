// A small game for the variable tests: databases, common events, the store
// sized from them, a fake map with characters, and a recorder of every error
// window's three lines. Everything goes back to its default on destruction.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "data/CommonEvent.h"
#include "data/DataHooks.h"
#include "data/Database.h"
#include "data/DatabaseAccess.h"
#include "data/EventCommand.h"
#include "data/GameFailureHooks.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/VariableCommands.h"
#include "interpreter/OperandCache.h"
#include "interpreter/VariableStore.h"
#include "startup/GameLinks.h"

// A character as the fake map keeps it; the hooks hand it on as the opaque
// character pointer and read and write it.
struct VariableTestCharacter {
    int32_t Fields[9] = {};
    std::string GraphicName;
};
inline Game_Character* AsCharacter(VariableTestCharacter* c) { return reinterpret_cast<Game_Character*>(c); }
inline VariableTestCharacter* AsTestCharacter(Game_Character* c) { return reinterpret_cast<VariableTestCharacter*>(c); }

// Escape-code expansion by a replaceable function; page refreshes counted.
struct VariableTestMessages {
    std::string (*Expand)(const std::string& text) = nullptr;
};
struct VariableTestMap {
    int32_t Refreshes = 0;
    std::vector<int32_t> Characters;  // target numbers that exist
};

struct VariableTestError {
    std::string Line1, Line2, Line3;
};

class VariableTestWorld : public ::testing::Test {
public:
    static std::vector<VariableTestError>& Errors() { static std::vector<VariableTestError> v; return v; }
    static int32_t& ActiveMap() { static int32_t v = 5; return v; }
    static std::map<int32_t, VariableTestCharacter>& Events() { static std::map<int32_t, VariableTestCharacter> v; return v; }
    // Entry 0 the player.
    static std::vector<VariableTestCharacter>& Party() { static std::vector<VariableTestCharacter> v; return v; }
    struct FieldWrite {
        bool IsMapEvent;
        int32_t Number, Field, Value;
    };
    static VariableTestMessages& Messages() { static VariableTestMessages v; return v; }
    static VariableTestMap& Map() { static VariableTestMap v; return v; }
    static std::vector<FieldWrite>& FieldWrites() { static std::vector<FieldWrite> v; return v; }

    // An int field code list: `ints` integer fields then `texts` text fields.
    static Game_DatabaseTable MakeTable(int32_t entries, int32_t ints, int32_t texts) {
        Game_DatabaseTable table;
        table.fieldCodes.clear();
        for (int32_t k = 0; k < ints; ++k) table.fieldCodes.push_back(DATABASE_INT_CODE + k);
        for (int32_t k = 0; k < texts; ++k) table.fieldCodes.push_back(DATABASE_TEXT_CODE + k);
        Game_DatabaseData data;
        data.ints.assign(size_t(ints), 0);
        data.texts.assign(size_t(texts), std::string());
        table.entries.assign(size_t(entries), data);
        return table;
    }
    static void FillDatabase(Game_Database& database, int32_t kind, const std::vector<Game_DatabaseTable>& tables) {
        database = Game_Database();
        database.kind = kind;
        database.tables = tables;
        database.types.assign(tables.size(), Game_DatabaseType());
        for (size_t t = 0; t < tables.size(); ++t) {
            database.types[t].fieldNames.assign(tables[t].fieldCodes.size(), std::string());
            database.types[t].dataNames.assign(tables[t].entries.size(), std::string());
            database.types[t].fieldDefaults.assign(tables[t].fieldCodes.size(), 0);
        }
    }

protected:
    void SetUp() override {
        Errors().clear();
        FieldWrites().clear();
        ActiveMap() = 5;
        Events().clear();
        Party().assign(1, VariableTestCharacter());
        FailureHooks.ShowErrorWindow = RecordError;
        Messages().Expand = nullptr;
        Map().Refreshes = 0;
        Map().Characters.clear();
        InterpreterMessages.ExpandEscapeCodes = [](const std::string& text, const Game_EventRunner&) {
            return Messages().Expand != nullptr ? Messages().Expand(text) : text;
        };
        InterpreterMap.SetPageRefreshRequested = [](bool requested) { Map().Refreshes += requested ? 1 : 0; };
        InterpreterMap.CharacterExists = [](int32_t target) {
            for (int32_t character : Map().Characters) {
                if (character == target) return true;
            }
            return false;
        };
        // Page conditions read the store.
        InstallDataLinks();
        DataHooks.EventLocation = [] { return std::string("LOCATION"); };
        VariableAccessHooks = {[] { return ActiveMap(); }, FindEvent, FindMember, ReadField, WriteField,
                               [](Game_Character* c) { return AsTestCharacter(c)->GraphicName; },
                               [](Game_Character* c, const std::string& name) { AsTestCharacter(c)->GraphicName = name; }};
        // System database: types 0-13 small; 14 sizes the normal variables
        // (100), 15-23 spare variables 1-9 (bank 3 empty, bank 9 missing).
        std::vector<Game_DatabaseTable> system(24, MakeTable(2, 2, 1));
        system[14] = MakeTable(100, 1, 1);
        for (int32_t bank = 1; bank <= 9; ++bank) system[size_t(14 + bank)] = MakeTable(10 * bank, 1, 1);
        system[17].entries.clear();
        FillDatabase(SystemDatabase, DATABASE_KIND_SYSTEM, system);
        FillDatabase(UserDatabase, DATABASE_KIND_USER, {MakeTable(3, 2, 1), MakeTable(1, 1, 1)});
        FillDatabase(ChangeableDatabase, DATABASE_KIND_CHANGEABLE, {MakeTable(3, 2, 1), MakeTable(2, 1, 2), MakeTable(10, 1, 1)});
        // Set-up may run again inside a test to start a row afresh: the
        // list saved first is the one put back.
        if (!commonsSaved_) savedCommons_ = CommonEventList;
        commonsSaved_ = true;
        ResizeCommonEventList(5);
        InitVariableStore();
        RegisterVariableCommandHandlers();
        DatabaseErrorFlag = 0;
        // The stores were made anew: no command may run on cells it kept.
        NoteStorageShapeChanged();
    }
    void TearDown() override {
        FailureHooks = DefaultFailureHooks;
        InstallIdleLinks();
        if (commonsSaved_) CommonEventList = savedCommons_;
        commonsSaved_ = false;
        SystemDatabase = Game_Database();
        UserDatabase = Game_Database();
        ChangeableDatabase = Game_Database();
        VariableStore = Game_VariableStore();
    }

private:
    static void RecordError(const char* line1, const char* line2, const char* line3) {
        Errors().push_back({line1, line2, line3});
    }
    static Game_Character* FindEvent(int32_t id) {
        auto found = Events().find(id);
        return found == Events().end() ? nullptr : AsCharacter(&found->second);
    }
    static Game_Character* FindMember(int32_t member) {
        return member >= 0 && size_t(member) < Party().size() ? AsCharacter(&Party()[size_t(member)]) : nullptr;
    }
    static int32_t ReadField(Game_Character* c, int32_t field) { return field < 9 ? AsTestCharacter(c)->Fields[field] : 0; }
    static void WriteField(Game_Character* c, bool isMapEvent, int32_t number, int32_t field, int32_t value) {
        FieldWrites().push_back({isMapEvent, number, field, value});
        if (field < 9) AsTestCharacter(c)->Fields[field] = value;
    }
    std::vector<Game_CommonEventRecord> savedCommons_;
    bool commonsSaved_ = false;
};
