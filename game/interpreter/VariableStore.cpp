/*
 * Sizes the game's variable store and translates encoded identifiers into the integer cells behind
 * them. Initialisation replaces the global store and then resizes it from the common event list
 * and the system database, so both must be filled beforehand. Address lookup and the
 * number-or-text test split database identifiers with the same decoder, but the lookup needs an
 * existing cell while the test looks only at the kind. Lookup uses the global store directly and
 * does not follow AccessedSavedStore.
 */
#include "interpreter/VariableStore.h"

#include "data/CommonEvent.h"
#include "data/Database.h"
#include "data/DatabaseAccess.h"
#include "data/EventCommand.h"
#include "picture/SystemState.h"

Game_VariableStore VariableStore;

Game_VariableStore* AccessedSavedStore = nullptr;

// The old pointer is remembered before it is replaced, so nested scopes restore each other in
// reverse order. The store is held by pointer and must outlive the scope.
Game_AccessedStoreScope::Game_AccessedStoreScope(Game_VariableStore& store) : previous_(AccessedSavedStore) {
    AccessedSavedStore = &store;
}

Game_AccessedStoreScope::~Game_AccessedStoreScope() { AccessedSavedStore = previous_; }

namespace {

struct StoredDatabaseCell {
    Game_Database* Database = nullptr;
    int32_t Type = 0;
    int32_t Data = 0;
    int32_t Field = 0;
};

// The database cell an identifier from 1000000000 up names; no database for
// the unused ranges.
StoredDatabaseCell DecodeStoredDatabaseCell(int32_t identifier) {
    StoredDatabaseCell cell;
    int32_t base = 0;
    if (IdentifierInRange(identifier, VARIABLE_ID_USER_DATABASE, VARIABLE_ID_CHANGEABLE_DATABASE)) {
        cell.Database = &UserDatabase;
        base = VARIABLE_ID_USER_DATABASE;
    } else if (IdentifierInRange(identifier, VARIABLE_ID_CHANGEABLE_DATABASE, VARIABLE_ID_UNUSED_DATABASE)) {
        cell.Database = &ChangeableDatabase;
        base = VARIABLE_ID_CHANGEABLE_DATABASE;
    } else if (IdentifierInRange(identifier, VARIABLE_ID_SYSTEM_DATABASE, VARIABLE_ID_SYSTEM_DATABASE_END)) {
        cell.Database = &SystemDatabase;
        base = VARIABLE_ID_SYSTEM_DATABASE;
    }
    // For 1103001207 the base is 1100000000, giving type 3, data 12 and field 7. When no range
    // matched, these parts mean nothing, so callers test Database first.
    cell.Type = (identifier - base) / 1000000;
    cell.Data = identifier % 1000000 / 100;
    cell.Field = identifier % 100;
    return cell;
}

// The pointer goes into the nested lists, so it is good only until they are resized or reassigned.
int32_t* CommonSelfIntegerCell(int32_t common, int32_t slot) {
    auto& lists = VariableStore.CommonSelfIntegers;
    if (common < 0 || size_t(common) >= lists.size() || slot < 0 || size_t(slot) >= lists[size_t(common)].size()) return nullptr;
    return &lists[size_t(common)][size_t(slot)];
}

}  // namespace

void InitVariableStore() {
    // Also resets the SystemState pointer to null, so the pointer has to be set afterwards.
    VariableStore = Game_VariableStore();
    VariableStore.SystemState = &SystemState;
    ResizeVariableStore(VariableStore);
}

void ResizeVariableStore(Game_VariableStore& store) {
    store.MapNumberOverride = -1;
    store.MapSelfVariables.clear();
    store.StringVariables.clear();
    const size_t commonCount = CommonEventList.size();
    store.CommonSelfIntegers.assign(commonCount, std::vector<int32_t>(COMMON_SELF_INTEGER_COUNT, 0));
    store.CommonSelfStrings.assign(commonCount, std::vector<std::string>(COMMON_SELF_STRING_COUNT));
    // All ten banks exist, though empty, before the early return below, so an index from 0 to 9 is
    // valid whatever the database holds.
    store.VariableBanks.assign(VARIABLE_BANK_COUNT, std::vector<int32_t>());
    if (int32_t(SystemDatabase.tables.size()) < VARIABLE_BANK_MIN_TYPES) return;
    for (int32_t bank = 0; bank < VARIABLE_BANK_COUNT; ++bank) {
        // A missing type (count -1) leaves its bank empty.
        const int32_t count = GetDatabaseDataCount(SystemDatabase, VARIABLE_BANK_FIRST_TYPE + bank);
        if (count > 0) store.VariableBanks[size_t(bank)].assign(size_t(count), 0);
    }
}

// Only ever grows the lists. Growing to `end` may also create entries below `first`, and these
// stay empty: with 10 lists, first 12 and end 14, lists 10 and 11 have no slots.
void AddCommonSelfVariables(int32_t first, int32_t end, Game_VariableStore& store) {
    if (first < 0 || end <= first) return;
    if (store.CommonSelfIntegers.size() < size_t(end)) store.CommonSelfIntegers.resize(size_t(end));
    if (store.CommonSelfStrings.size() < size_t(end)) store.CommonSelfStrings.resize(size_t(end));
    for (size_t i = size_t(first); i < size_t(end); ++i) {
        // A shorter list is extended with zeros behind its present values; a longer one is not
        // cut.
        if (store.CommonSelfIntegers[i].size() < size_t(COMMON_SELF_INTEGER_COUNT))
            store.CommonSelfIntegers[i].resize(size_t(COMMON_SELF_INTEGER_COUNT), 0);
        if (store.CommonSelfStrings[i].size() < size_t(COMMON_SELF_STRING_COUNT))
            store.CommonSelfStrings[i].resize(size_t(COMMON_SELF_STRING_COUNT));
    }
}

int32_t* GetVariableIntAddress(int32_t identifier, int32_t commonIndex) {
    if (identifier >= VARIABLE_ID_COMMON_SELF_END) {
        const StoredDatabaseCell cell = DecodeStoredDatabaseCell(identifier);
        if (cell.Database == nullptr) return nullptr;
        return GetDatabaseIntCellAddress(*cell.Database, cell.Type, cell.Data, cell.Field);
    }
    if (IdentifierInRange(identifier, VARIABLE_ID_BANK, VARIABLE_ID_BANK_END)) {
        // 2300045 is entry 45 of bank 3.
        const size_t bank = size_t((identifier - VARIABLE_ID_BANK) / 100000);
        const size_t index = size_t(identifier % 100000);
        if (bank >= VariableStore.VariableBanks.size() || index >= VariableStore.VariableBanks[bank].size()) return nullptr;
        return &VariableStore.VariableBanks[bank][index];
    }
    // Stops the absolute common-event range below as well, not just the relative one: without a
    // common event being prepared, both give null.
    if (commonIndex < 0) return nullptr;
    if (IdentifierInRange(identifier, VARIABLE_ID_THIS_COMMON_SELF, VARIABLE_ID_THIS_COMMON_SELF + COMMON_SELF_INTEGER_COUNT)) {
        const int32_t slot = identifier % 100;
        return IsCommonSelfTextSlot(slot) ? nullptr : CommonSelfIntegerCell(commonIndex, slot);
    }
    if (IdentifierInRange(identifier, VARIABLE_ID_COMMON_SELF, VARIABLE_ID_COMMON_SELF_END)) {
        const int32_t slot = identifier % 100;
        // 15001234 names slot 34 of common event 12, whatever commonIndex is. Slots 5-9 hold texts
        // and so have no integer cell.
        return IsCommonSelfTextSlot(slot) ? nullptr : CommonSelfIntegerCell(identifier % 1000000 / 100, slot);
    }
    return nullptr;
}

bool IsNumericVariableId(int32_t identifier) {
    if (identifier >= VARIABLE_ID_COMMON_SELF_END) {
        const StoredDatabaseCell cell = DecodeStoredDatabaseCell(identifier);
        // The unused database ranges count as numbers, whereas a missing type or field in a real
        // database gives false.
        if (cell.Database == nullptr) return true;
        if (size_t(cell.Type) >= cell.Database->tables.size()) return false;
        const auto& codes = cell.Database->tables[size_t(cell.Type)].fieldCodes;
        return size_t(cell.Field) < codes.size() && DatabaseCodeKind(codes[size_t(cell.Field)]) == 1;
    }
    if (IdentifierInRange(identifier, VARIABLE_ID_THIS_COMMON_SELF + COMMON_SELF_STRING_FIRST,
                VARIABLE_ID_THIS_COMMON_SELF + COMMON_SELF_STRING_FIRST + COMMON_SELF_STRING_COUNT)) return false;
    if (IdentifierInRange(identifier, VARIABLE_ID_STRING, VARIABLE_ID_STRING_END)) return false;
    if (IdentifierInRange(identifier, VARIABLE_ID_COMMON_SELF, VARIABLE_ID_COMMON_SELF_END) && IsCommonSelfTextSlot(identifier % 100)) return false;
    // Covers the map event, party member and this-event ranges, which adjoin. The last digit is
    // the field, and field 9 is a text: 9100019 is not a number, 9100018 is.
    if (IdentifierInRange(identifier, VARIABLE_ID_EVENT_FIELD, VARIABLE_ID_THIS_EVENT_FIELD_END) && identifier % 10 == 9) return false;
    if (IdentifierInRange(identifier, VARIABLE_ID_SYSTEM_STRING, VARIABLE_ID_SYSTEM_STRING_END)) return false;
    return true;
}
