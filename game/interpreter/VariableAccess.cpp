// Reading and writing whatever an encoded identifier designates, range by
// range, with the refusals each range shows in the error window.
#include <string>

#include "data/DataHooks.h"
#include "data/Database.h"
#include "data/DatabaseAccess.h"
#include "data/DatabaseEntries.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "interpreter/EventRunner.h"
#include "interpreter/VariableStore.h"
#include "lang/MessageLookup.h"
#include "common/GameRandom.h"

namespace {

// Turns one integer into a place in the variable store, a database, a character or the system
// variables by testing it against fixed ranges and splitting its decimal digits into indices. Code
// that runs commands enters through the runner functions at the end, which replace "this event"
// and "this common event" forms with absolute identifiers, set the map override in the shared
// store and call the plain read and write functions. Those pick the range and hand over to a
// helper for each kind of storage. Integer accesses below the databases use up the override, so it
// has to be set again before each access that needs it. Characters and the active map are reached
// only through replaceable hooks, which start out idle.
std::string Location() { return DataHooks.EventLocation(); }

// Takes strings rather than pointers so that callers can pass freshly built messages; these
// temporaries live until the error window call returns.
void ShowLines(const std::string& line1, const std::string& line2, const std::string& line3) {
    ShowErrorWindow(line1.c_str(), line2.c_str(), line3.c_str());
}

// The map whose self variables this access uses; takes the override.
int32_t TakeMapNumber() {
    // A negative override means that none was given, and the active map is used. The result can
    // itself be negative when no map is active, so callers have to check it before indexing.
    const int32_t map = AccessedVariableStore().MapNumberOverride >= 0 ? AccessedVariableStore().MapNumberOverride
                                                             : VariableAccessHooks.ActiveMapNumber();
    // Reset at once, so that an override serves a single access and the next one falls back to the
    // active map.
    AccessedVariableStore().MapNumberOverride = -1;
    return map;
}

// Address of one self variable: the indices of the three nested lists, from outermost to
// innermost.
struct MapSelfCell {
    int32_t Map, Event, Slot;
};

// The last digit is the slot and the four digits before it the event: an identifier ending in
// 00123 gives event 12, slot 3. The map is not part of the identifier, which is why it comes in
// separately.
MapSelfCell DecodeMapSelf(int32_t identifier, int32_t map) {
    return {map, identifier % 100000 / 10, identifier % 10};
}

// Address of one database cell. Database stays null when the identifier falls in none of the three
// database ranges, and users of the cell have to test that before following it.
struct DatabaseCell {
    Game_Database* Database = nullptr;
    int32_t Kind = DATABASE_KIND_USER;
    int32_t Type = 0, Data = 0, Field = 0;
};

// The millions above the range's base give the type, the next four digits the data entry and the
// last two the field. An identifier three million above its base and ending in 012345 gives type
// 3, data 123, field 45.
DatabaseCell DecodeDatabaseCell(int32_t identifier, Game_Database* changeableDatabase) {
    DatabaseCell cell;
    int32_t base = 0;
    if (IdentifierInRange(identifier, VARIABLE_ID_USER_DATABASE, VARIABLE_ID_CHANGEABLE_DATABASE)) {
        cell = {&UserDatabase, DATABASE_KIND_USER};
        base = VARIABLE_ID_USER_DATABASE;
    } else if (IdentifierInRange(identifier, VARIABLE_ID_CHANGEABLE_DATABASE, VARIABLE_ID_UNUSED_DATABASE)) {
        // A caller's own database replaces the global one for this range only; user and system
        // identifiers ignore it.
        cell = {changeableDatabase != nullptr ? changeableDatabase : &ChangeableDatabase, DATABASE_KIND_CHANGEABLE};
        base = VARIABLE_ID_CHANGEABLE_DATABASE;
    } else if (IdentifierInRange(identifier, VARIABLE_ID_SYSTEM_DATABASE, VARIABLE_ID_SYSTEM_DATABASE_END)) {
        cell = {&SystemDatabase, DATABASE_KIND_SYSTEM};
        base = VARIABLE_ID_SYSTEM_DATABASE;
    }
    cell.Type = (identifier - base) / 1000000;
    cell.Data = identifier % 1000000 / 100;
    cell.Field = identifier % 100;
    return cell;
}

// Lengthens the type to hold the entry; false when the type does not exist
// (reported by the lengthening), so that no cell is written after it.
bool EnsureDatabaseEntry(const DatabaseCell& cell) {
    if (cell.Data < GetDatabaseDataCount(*cell.Database, cell.Type)) return true;
    // The entry is an index and the argument a count, so reaching data 12 asks for 13 entries.
    CheckDatabaseType(*cell.Database, cell.Type, cell.Data + 1);
    // Checked again after the lengthening, because a type that does not exist is still missing
    // then and the caller must not write.
    return cell.Type >= 0 && size_t(cell.Type) < cell.Database->tables.size();
}

// Reading a changeable cell past its type's end lengthens the global
// changeable database; a database the caller gave is read as it is.
void PrepareDatabaseRead(const DatabaseCell& cell, Game_Database* changeableDatabase) {
    if (cell.Kind == DATABASE_KIND_CHANGEABLE && changeableDatabase == nullptr) EnsureDatabaseEntry(cell);
}

// The database's name is part of each sentence, so every kind needs a complete text of its own to
// look up; the default case serves the system database.
const char* DatabaseIntRefusal(int32_t kind) {
    switch (kind) {
        case DATABASE_KIND_CHANGEABLE: return LookupMessageText(u"可変DBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました");
        case DATABASE_KIND_USER: return LookupMessageText(u"ユーザDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました");
        default: return LookupMessageText(u"システムDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました");
    }
}

const char* DatabaseTextRefusal(int32_t kind) {
    switch (kind) {
        case DATABASE_KIND_CHANGEABLE: return LookupMessageText(u"可変DBの「変数」を格納すべき場所に「文字列」を代入しようとしました");
        case DATABASE_KIND_USER: return LookupMessageText(u"ユーザDBの「変数」を格納すべき場所に「文字列」を代入しようとしました");
        default: return LookupMessageText(u"システムDBの「変数」を格納すべき場所に「文字列」を代入しようとしました");
    }
}

// Names the identifier as the write received it, after any runner-relative form was replaced, so
// the number shown is the absolute one.
std::string TargetLine(int32_t identifier) {
    return FillMessage(LookupMessageText(u"格納先 %d"), {MessageNumber(identifier)});
}

// Shared by the integer and the text reader, which differ only in what they return afterwards.
void ShowOldCommonSelfReadRefusal() {
    ShowLines(LookupMessageText(u"読込先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数]です、読み込めません"), Location(), "");
}

void ShowTextTargetRefusal(int32_t identifier, const std::string& text) {
    ShowLines(FillMessage(LookupMessageText(u"格納先 %d 代入値「%s」  文字列操作：「文字列」を格納すべき場所に「変数」を代入しようとしました"),
                          {MessageNumber(identifier), text}),
              Location(), "");
}

// Never grows the lists: a map, event or slot that was not written yet reads as 0, the same value
// that a write gives to the slots it adds.
int32_t ReadMapSelf(int32_t identifier, int32_t map) {
    const MapSelfCell cell = DecodeMapSelf(identifier, map);
    const auto& maps = AccessedVariableStore().MapSelfVariables;
    // Without an active map there are no self variables to read.
    if (cell.Map < 0 || size_t(cell.Map) >= maps.size()) return 0;
    const auto& events = maps[size_t(cell.Map)];
    if (size_t(cell.Event) >= events.size() || size_t(cell.Slot) >= events[size_t(cell.Event)].size()) return 0;
    return events[size_t(cell.Event)][size_t(cell.Slot)];
}

// Grows each level on demand, so the first write to a map or event creates its storage. With no
// active map the write is dropped without a message.
void WriteMapSelf(int32_t identifier, int32_t map, int32_t value) {
    const MapSelfCell cell = DecodeMapSelf(identifier, map);
    if (cell.Map < 0) return;
    auto& maps = AccessedVariableStore().MapSelfVariables;
    if (maps.size() <= size_t(cell.Map)) maps.resize(size_t(cell.Map) + 1);
    // Each reference is taken only after its outer list has been resized; taken earlier, it could
    // dangle once the resize moves the elements.
    auto& events = maps[size_t(cell.Map)];
    if (events.size() <= size_t(cell.Event)) events.resize(size_t(cell.Event) + 1);
    auto& slots = events[size_t(cell.Event)];
    // A write to slot 3 of an empty list creates slots 0 to 3, and the ones before it hold 0.
    if (slots.size() <= size_t(cell.Slot)) slots.resize(size_t(cell.Slot) + 1, 0);
    slots[size_t(cell.Slot)] = value;
}

// An index beyond the bank's size reads as 0 without a message, while a write to the same place is
// reported.
int32_t ReadBank(int32_t identifier) {
    const size_t bank = size_t((identifier - VARIABLE_ID_BANK) / 100000);
    const size_t index = size_t(identifier % 100000);
    const auto& banks = AccessedVariableStore().VariableBanks;
    return bank < banks.size() && index < banks[bank].size() ? banks[bank][index] : 0;
}

// Banks have a fixed size here and are not lengthened by a write. An identifier 200015 above the
// base addresses bank 2, index 15.
void WriteBank(int32_t identifier, int32_t value) {
    const int32_t bank = (identifier - VARIABLE_ID_BANK) / 100000;
    const int32_t index = identifier % 100000;
    auto& banks = AccessedVariableStore().VariableBanks;
    if (size_t(bank) < banks.size() && size_t(index) < banks[size_t(bank)].size()) {
        banks[size_t(bank)][size_t(index)] = value;
        return;
    }
    // Bank 0 holds the normal variables and higher numbers the spare ones, hence two wordings. The
    // size suggested is the index plus one: index 15 needs 16 variables.
    const std::string message =
        bank == 0 ? FillMessage(LookupMessageText(u"エラー：以下の変数の保存領域が確保されていません、通常変数のサイズを%d個に増やしてください"),
                                {MessageNumber(index + 1)})
                  : FillMessage(LookupMessageText(u"エラー：以下の変数の保存領域が確保されていません、予備変数%dのサイズを%d個に増やしてください"),
                                {MessageNumber(bank), MessageNumber(index + 1)});
    // The location comes first in this message.
    ShowLines(Location(), message, MessageNumber(identifier));
}

// The last two digits are the slot and the four before them the common event: an identifier ending
// in 004207 gives common event 42, slot 7. Integer lists are indexed by the full slot number.
int32_t ReadCommonSelfInt(int32_t identifier) {
    const size_t common = size_t(identifier % 1000000 / 100);
    const size_t slot = size_t(identifier % 100);
    const auto& lists = AccessedVariableStore().CommonSelfIntegers;
    return common < lists.size() && slot < lists[common].size() ? lists[common][slot] : 0;
}

// Text slots are stored from index 0, so the first text slot's number is subtracted. Callers must
// have checked that the slot is a text slot, or the subtraction would give a wrong index.
std::string ReadCommonSelfText(int32_t identifier) {
    const size_t common = size_t(identifier % 1000000 / 100);
    const size_t slot = size_t(identifier % 100 - COMMON_SELF_STRING_FIRST);
    const auto& lists = AccessedVariableStore().CommonSelfStrings;
    return common < lists.size() && slot < lists[common].size() ? lists[common][slot] : std::string();
}

// The distance from the range's start is the highest result: an identifier 5 above it has 6
// choices and gives 0 to 5. Adding one also keeps the divisor from being zero at the first
// identifier, and the unsigned remainder keeps the result from going negative.
int32_t ReadRandom(int32_t identifier) {
    const uint32_t choices = uint32_t(identifier - VARIABLE_ID_RANDOM) + 1;
    return int32_t(uint32_t(GameRandom(GAME_RANDOM_NEXT)) % choices);
}

int32_t ReadDatabaseInt(int32_t identifier, Game_Database* changeableDatabase) {
    const DatabaseCell cell = DecodeDatabaseCell(identifier, changeableDatabase);
    // An identifier outside the three database ranges reads as 0 without a message; the text
    // reader returns the error text instead, and writes are reported.
    if (cell.Database == nullptr) return 0;
    PrepareDatabaseRead(cell, changeableDatabase);
    return GetDatabaseInt(*cell.Database, cell.Type, cell.Data, cell.Field);
}

std::string ReadDatabaseText(int32_t identifier, Game_Database* changeableDatabase) {
    const DatabaseCell cell = DecodeDatabaseCell(identifier, changeableDatabase);
    if (cell.Database == nullptr) return VARIABLE_ERROR_TEXT;
    PrepareDatabaseRead(cell, changeableDatabase);
    return GetDatabaseString(*cell.Database, cell.Type, cell.Data, cell.Field);
}

void WriteDatabaseInt(int32_t identifier, int32_t value, Game_Database* changeableDatabase) {
    const DatabaseCell cell = DecodeDatabaseCell(identifier, changeableDatabase);
    if (cell.Database == nullptr) {
        ShowLines(FillMessage(LookupMessageText(u"格納先 %d 代入値 %d  変数処理:エラー、代入できません"),
                              {MessageNumber(identifier), MessageNumber(value)}),
                  Location(), "");
        return;
    }
    // The missing type has already been reported, so a second message is not shown here.
    if (!EnsureDatabaseEntry(cell)) return;
    // Reached only when the type exists and was asked to hold the entry, so a refused write is
    // reported as a value of the wrong sort for the field.
    if (!SetDatabaseInt(*cell.Database, cell.Type, cell.Data, cell.Field, value)) {
        ShowLines(DatabaseIntRefusal(cell.Kind), Location(), TargetLine(identifier));
    }
}

void WriteDatabaseText(int32_t identifier, const std::string& text, Game_Database* changeableDatabase) {
    const DatabaseCell cell = DecodeDatabaseCell(identifier, changeableDatabase);
    // Tested before the lengthening, which follows the database pointer.
    if (cell.Database == nullptr) {
        ShowTextTargetRefusal(identifier, text);
        return;
    }
    if (!EnsureDatabaseEntry(cell)) return;
    if (!SetDatabaseString(*cell.Database, cell.Type, cell.Data, cell.Field, text)) {
        ShowLines(DatabaseTextRefusal(cell.Kind), Location(), TargetLine(identifier));
    }
}

// A map event of the active map or a party member (0 the player).
Game_Character* FindFieldOwner(int32_t identifier) {
    if (IdentifierInRange(identifier, VARIABLE_ID_EVENT_FIELD, VARIABLE_ID_EVENT_FIELD_END)) {
        // The remainder strips the range's base and the division drops the field digit: 57 above
        // the base is event 5, field 7. The result is null when the hook finds no such character.
        return VariableAccessHooks.FindMapEvent(identifier % VARIABLE_ID_EVENT_FIELD / 10);
    }
    return VariableAccessHooks.FindPartyMember(identifier % VARIABLE_ID_MEMBER_FIELD / 10);
}

// The idle hooks answer as if no map were loaded: a map number of -1 makes map self variables read
// 0 and ignores writes to them, and no character is ever found.
int32_t NoActiveMap() { return -1; }
Game_Character* NoCharacter(int32_t) { return nullptr; }
int32_t NoCharacterField(Game_Character*, int32_t) { return 0; }
void IgnoreCharacterField(Game_Character*, bool, int32_t, int32_t, int32_t) {}
std::string NoGraphicName(Game_Character*) { return VARIABLE_ERROR_TEXT; }
void IgnoreGraphicName(Game_Character*, const std::string&) {}

}  // namespace

// The entries are matched to the record's fields by position, so a hook added to or moved within
// the record has to be changed here too. The two searches, for events and for party members, share
// one function.
const Game_VariableAccessHooks IdleVariableAccessHooks = {
    NoActiveMap, NoCharacter, NoCharacter, NoCharacterField, IgnoreCharacterField, NoGraphicName, IgnoreGraphicName,
};
// Defined after the idle record because it starts as a copy of it; accesses made before other
// hooks are installed therefore call a real function and not a null pointer.
Game_VariableAccessHooks VariableAccessHooks = IdleVariableAccessHooks;

// Tests the ranges one after another and returns at the first match. An identifier that none of
// them claims reads as 0.
int32_t ReadVariableInt(int32_t identifier, Game_Database* changeableDatabase) {
    if (identifier >= VARIABLE_ID_USER_DATABASE) return ReadDatabaseInt(identifier, changeableDatabase);
    // Taken before the remaining ranges are told apart, so that an override is spent even when the
    // identifier turns out to be a literal or a bank variable and cannot affect a later access.
    const int32_t map = TakeMapNumber();
    if (IdentifierInRange(identifier, VARIABLE_ID_OLD_COMMON_SELF, VARIABLE_ID_OLD_COMMON_SELF_END)) {
        ShowOldCommonSelfReadRefusal();
        return 0;
    }
    // Everything below this limit stands for itself, negative numbers included: -5 reads as -5.
    if (identifier < VARIABLE_ID_LITERAL_END) return identifier;
    if (IdentifierInRange(identifier, VARIABLE_ID_MAP_SELF, VARIABLE_ID_MAP_SELF_END)) return ReadMapSelf(identifier, map);
    if (IdentifierInRange(identifier, VARIABLE_ID_COMMON_SELF, VARIABLE_ID_COMMON_SELF_END)) {
        // A text slot read as an integer gives 0 without a message, unlike a string variable,
        // which is reported below.
        return IsCommonSelfTextSlot(identifier % 100) ? 0 : ReadCommonSelfInt(identifier);
    }
    if (IdentifierInRange(identifier, VARIABLE_ID_BANK, VARIABLE_ID_BANK_END)) return ReadBank(identifier);
    if (IdentifierInRange(identifier, VARIABLE_ID_STRING, VARIABLE_ID_STRING_END)) {
        ShowLines(FillMessage(LookupMessageText(u"「変数」呼び出し時の呼び出しIDが不適切です => ID %d"), {MessageNumber(identifier)}),
                  Location(), "");
        // This refusal gives -1, where most other failed reads give 0.
        return -1;
    }
    if (IdentifierInRange(identifier, VARIABLE_ID_RANDOM, VARIABLE_ID_RANDOM_END)) return ReadRandom(identifier);
    // System variables are numbered from 0, so the base is taken off before the call.
    if (IdentifierInRange(identifier, VARIABLE_ID_SYSTEM, VARIABLE_ID_SYSTEM_END)) return ReadSystemVariable(identifier - VARIABLE_ID_SYSTEM);
    if (IdentifierInRange(identifier, VARIABLE_ID_EVENT_FIELD, VARIABLE_ID_MEMBER_FIELD_END)) {
        Game_Character* owner = FindFieldOwner(identifier);
        // A missing party member reads as -1 but a missing map event as 0, so a caller can't use
        // one value to detect both.
        if (owner == nullptr) return IdentifierInRange(identifier, VARIABLE_ID_MEMBER_FIELD, VARIABLE_ID_MEMBER_FIELD_END) ? -1 : 0;
        return VariableAccessHooks.ReadCharacterField(owner, identifier % 10);
    }
    return 0;
}

// Integers are not converted to text here: an identifier of an integer variable falls through to
// the error text. Converting is left to the caller.
std::string ReadVariableString(int32_t identifier, Game_Database* changeableDatabase) {
    if (IdentifierInRange(identifier, VARIABLE_ID_OLD_COMMON_SELF, VARIABLE_ID_OLD_COMMON_SELF_END)) {
        ShowOldCommonSelfReadRefusal();
        return VARIABLE_ERROR_TEXT;
    }
    // The slot test is part of the condition, so that an integer slot of a common event goes on to
    // the error text.
    if (IdentifierInRange(identifier, VARIABLE_ID_COMMON_SELF, VARIABLE_ID_COMMON_SELF_END) && IsCommonSelfTextSlot(identifier % 100)) {
        return ReadCommonSelfText(identifier);
    }
    if (IdentifierInRange(identifier, VARIABLE_ID_STRING, VARIABLE_ID_STRING_END)) {
        const size_t index = size_t(identifier % 1000000);
        // A string variable beyond the list is an unset one and reads as empty, not as the error
        // text.
        return index < AccessedVariableStore().StringVariables.size() ? AccessedVariableStore().StringVariables[index] : std::string();
    }
    if (IdentifierInRange(identifier, VARIABLE_ID_SYSTEM_STRING, VARIABLE_ID_SYSTEM_STRING_END)) return ReadSystemString(identifier % 100000);
    if (identifier >= VARIABLE_ID_USER_DATABASE) return ReadDatabaseText(identifier, changeableDatabase);
    // Field 9, the graphic name, is the only character field that holds text.
    if (IdentifierInRange(identifier, VARIABLE_ID_EVENT_FIELD, VARIABLE_ID_MEMBER_FIELD_END) && identifier % 10 == 9) {
        Game_Character* owner = FindFieldOwner(identifier);
        if (owner != nullptr) return VariableAccessHooks.ReadGraphicName(owner);
    }
    return VARIABLE_ERROR_TEXT;
}

// An identifier that no branch claims, such as a literal, is ignored without a message; the text
// version reports that case.
void WriteVariableInt(int32_t identifier, int32_t value, Game_Database* changeableDatabase) {
    if (identifier >= VARIABLE_ID_USER_DATABASE) {
        WriteDatabaseInt(identifier, value, changeableDatabase);
        return;
    }
    const int32_t map = TakeMapNumber();
    if (IdentifierInRange(identifier, VARIABLE_ID_MAP_SELF, VARIABLE_ID_MAP_SELF_END)) {
        WriteMapSelf(identifier, map, value);
    } else if (IdentifierInRange(identifier, VARIABLE_ID_COMMON_SELF, VARIABLE_ID_COMMON_SELF_END)) {
        const int32_t slot = identifier % 100;
        if (IsCommonSelfTextSlot(slot)) {
            ShowLines(LookupMessageText(u"整数をコモンセルフの文字列域に代入しようとしました"), Location(), MessageNumber(identifier));
            return;
        }
        const size_t common = size_t(identifier % 1000000 / 100);
        auto& lists = AccessedVariableStore().CommonSelfIntegers;
        // The integer lists are not lengthened here, so a write to a common event or slot beyond
        // them is dropped, while a text write adds the room it needs.
        if (common < lists.size() && size_t(slot) < lists[common].size()) lists[common][size_t(slot)] = value;
    } else if (IdentifierInRange(identifier, VARIABLE_ID_BANK, VARIABLE_ID_BANK_END)) {
        WriteBank(identifier, value);
    } else if (IdentifierInRange(identifier, VARIABLE_ID_SYSTEM, VARIABLE_ID_SYSTEM_END)) {
        WriteSystemVariable(identifier - VARIABLE_ID_SYSTEM, value);
    } else if (IdentifierInRange(identifier, VARIABLE_ID_EVENT_FIELD, VARIABLE_ID_MEMBER_FIELD_END)) {
        Game_Character* owner = FindFieldOwner(identifier);
        const bool isEvent = IdentifierInRange(identifier, VARIABLE_ID_EVENT_FIELD, VARIABLE_ID_EVENT_FIELD_END);
        // The hook receives the number next to the character itself, with the flag telling whether
        // it counts map events or party members.
        const int32_t number = isEvent ? identifier % VARIABLE_ID_EVENT_FIELD / 10 : identifier % VARIABLE_ID_MEMBER_FIELD / 10;
        if (owner != nullptr) VariableAccessHooks.WriteCharacterField(owner, isEvent, number, identifier % 10, value);
    }
}

void WriteVariableString(int32_t identifier, const std::string& text, Game_Database* changeableDatabase) {
    // Text writes never touch map self variables, so an override left by the caller is thrown away
    // before it can steer a later integer access.
    AccessedVariableStore().MapNumberOverride = -1;
    if (IdentifierInRange(identifier, VARIABLE_ID_OLD_COMMON_SELF, VARIABLE_ID_OLD_COMMON_SELF_END)) {
        ShowLines(LookupMessageText(u"格納先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数指定]です､格納できません"), Location(), "");
    } else if (IdentifierInRange(identifier, VARIABLE_ID_COMMON_SELF, VARIABLE_ID_COMMON_SELF_END)) {
        // The whole common-event range comes here and the slot is checked inside, so that text
        // sent to an integer slot gets its own message instead of the general refusal at the end.
        const int32_t slot = identifier % 100;
        if (!IsCommonSelfTextSlot(slot)) {
            ShowLines(LookupMessageText(u"文字列をコモンセルフの整数域に代入しようとしました"), Location(), TargetLine(identifier));
            return;
        }
        const size_t common = size_t(identifier % 1000000 / 100);
        auto& lists = AccessedVariableStore().CommonSelfStrings;
        // Both levels grow on demand; the strings added before the target are empty.
        if (lists.size() <= common) lists.resize(common + 1);
        const size_t index = size_t(slot - COMMON_SELF_STRING_FIRST);
        if (lists[common].size() <= index) lists[common].resize(index + 1);
        lists[common][index] = text;
    } else if (IdentifierInRange(identifier, VARIABLE_ID_STRING, VARIABLE_ID_STRING_END)) {
        const size_t index = size_t(identifier % 1000000);
        auto& strings = AccessedVariableStore().StringVariables;
        // Lengthened to just past the index: writing string 20 of a shorter list leaves 21
        // entries, the new ones before it empty.
        if (strings.size() <= index) strings.resize(index + 1);
        strings[index] = text;
    } else if (IdentifierInRange(identifier, VARIABLE_ID_SYSTEM_STRING, VARIABLE_ID_SYSTEM_STRING_END)) {
        WriteSystemString(identifier % 100000, text);
    } else if (identifier >= VARIABLE_ID_USER_DATABASE) {
        WriteDatabaseText(identifier, text, changeableDatabase);
    } else if (IdentifierInRange(identifier, VARIABLE_ID_EVENT_FIELD, VARIABLE_ID_MEMBER_FIELD_END)) {
        Game_Character* owner = FindFieldOwner(identifier);
        // A missing character or a field other than 9 is passed over without a message.
        if (owner != nullptr && identifier % 10 == 9) VariableAccessHooks.WriteGraphicName(owner, text);
    } else {
        ShowTextTargetRefusal(identifier, text);
    }
}

// ---- Access on behalf of a runner -------------------------------------------

namespace {

// An identifier that designates nothing: reads 0 or "<<ERROR>>".
constexpr int32_t VARIABLE_ID_NOTHING = 4000000;

// Takes a 64-bit sum, so that a large event number cannot overflow before the check. A result
// outside the wanted range becomes the nothing identifier; otherwise it would address a variable
// of a neighbouring range.
int32_t MapInto(int64_t absolute, int32_t first, int32_t end) {
    return absolute >= first && absolute < end ? int32_t(absolute) : VARIABLE_ID_NOTHING;
}

}  // namespace

// Replaces the runner-relative forms by absolute identifiers. For event 7, an argument ending in 3
// becomes the map self base plus 73; for common event 12, one ending in 34 becomes the common self
// base plus 1234.
int32_t MapRunnerIdentifier(const Game_EventRunner& runner, int32_t argument, bool forText) {
    // Map self variables hold integers only, so for text this form is not replaced.
    if (!forText && IdentifierInRange(argument, VARIABLE_ID_THIS_MAP_SELF, VARIABLE_ID_THIS_MAP_SELF_END)) {
        // A negative event number means that the runner was not started by a map event, so there
        // is no self variable to name.
        if (runner.EventId < 0) return VARIABLE_ID_NOTHING;
        return MapInto(int64_t(VARIABLE_ID_MAP_SELF) + int64_t(runner.EventId) * 10 + argument % 10, VARIABLE_ID_MAP_SELF,
                       VARIABLE_ID_MAP_SELF_END);
    }
    if (IdentifierInRange(argument, VARIABLE_ID_THIS_COMMON_SELF, VARIABLE_ID_THIS_COMMON_SELF_END)) {
        if (runner.CommonId < 0) return VARIABLE_ID_NOTHING;
        return MapInto(int64_t(VARIABLE_ID_COMMON_SELF) + int64_t(runner.CommonId) * 100 + argument % 100,
                       VARIABLE_ID_COMMON_SELF, VARIABLE_ID_COMMON_SELF_END);
    }
    if (IdentifierInRange(argument, VARIABLE_ID_THIS_EVENT_FIELD, VARIABLE_ID_THIS_EVENT_FIELD_END)) {
        if (runner.EventId < 0) return VARIABLE_ID_NOTHING;
        return MapInto(int64_t(VARIABLE_ID_EVENT_FIELD) + int64_t(runner.EventId) * 10 + argument % 10,
                       VARIABLE_ID_EVENT_FIELD, VARIABLE_ID_EVENT_FIELD_END);
    }
    // Absolute identifiers and literals pass through unchanged.
    return argument;
}

int32_t ResolveIntArgument(const Game_EventRunner& runner, int32_t argument) {
    // Literals return before the shared override is touched, which also makes the frequent case
    // cheap.
    if (argument < VARIABLE_ID_LITERAL_END) return argument;
    const int32_t identifier = MapRunnerIdentifier(runner, argument, false);
    // Set directly before the read, so that self variables come from the map the runner belongs to
    // even when another map is active. A negative number selects the active map.
    AccessedVariableStore().MapNumberOverride = runner.JobMapId;
    return ReadVariableInt(identifier);
}

std::string ResolveStringArgument(const Game_EventRunner& runner, int32_t argument) {
    const int32_t identifier = MapRunnerIdentifier(runner, argument, true);
    AccessedVariableStore().MapNumberOverride = runner.JobMapId;
    return ReadVariableString(identifier);
}

void WriteVariableIntWatched(Game_EventRunner& runner, int32_t identifier, int32_t value) {
    // Checked on the original identifier: the mapping would turn it into the nothing identifier,
    // and the message could no longer name what the command asked for.
    if (IdentifierInRange(identifier, VARIABLE_ID_THIS_MAP_SELF, VARIABLE_ID_THIS_MAP_SELF_END) && runner.EventId < 0) {
        ShowLines(FillMessage(LookupMessageText(u"マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d"),
                              {MessageNumber(identifier)}),
                  Location(), "");
        return;
    }
    const int32_t mapped = MapRunnerIdentifier(runner, identifier, false);
    // The log is looked up and written under the absolute identifier, so a variable is caught
    // however the command addressed it. It is written before the store changes and records the
    // value requested, even if the write is then refused.
    if (IsVariableWatchLogged(mapped)) AppendVariableWatchLog(mapped, MessageNumber(value));
    AccessedVariableStore().MapNumberOverride = runner.JobMapId;
    WriteVariableInt(mapped, value);
}

void WriteVariableStringWatched(Game_EventRunner& runner, int32_t identifier, const std::string& text) {
    // Mapped as text, so a map self form stays as it is, and there is no check for a missing event
    // as in the integer version.
    const int32_t mapped = MapRunnerIdentifier(runner, identifier, true);
    if (IsVariableWatchLogged(mapped)) AppendVariableWatchLog(mapped, text);
    AccessedVariableStore().MapNumberOverride = runner.JobMapId;
    WriteVariableString(mapped, text);
}
