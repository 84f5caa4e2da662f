/*
 * Resizes a type's entry list, returns single entries to defaults and inserts new ones. Field
 * codes are counted by kind, entries get that many integers and texts, and only then are defaults
 * written through SetDatabaseInt, which refuses cells that do not exist. CheckDatabaseType works
 * on the database it is given, the other two on ChangeableDatabase; AddDatabaseData calls it to
 * fill the gap before an insertion point.
 */
#include "data/DatabaseEntries.h"

#include <algorithm>
#include <cstdint>

#include "data/DataHooks.h"
#include "data/DatabaseAccess.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"

namespace {

struct KindCounts {
    int32_t Ints = 0;
    int32_t Texts = 0;
};

// Codes of kinds 1, 2, 1 give two integers and one text; a code of another kind gets no cell.
KindCounts CountKinds(const Game_DatabaseTable& table) {
    KindCounts counts;
    for (int32_t code : table.fieldCodes) {
        counts.Ints += DatabaseCodeKind(code) == 1 ? 1 : 0;
        counts.Texts += DatabaseCodeKind(code) == 2 ? 1 : 0;
    }
    return counts;
}

void ShapeEntry(Game_DatabaseData& entry, KindCounts counts) {
    entry.ints.resize(size_t(counts.Ints), 0);
    entry.texts.resize(size_t(counts.Texts));
}

// The integer fields of entry d take the type's defaults (0 where it has none).
void StoreDefaults(Game_Database& database, int32_t type, int32_t data, size_t fieldLimit, bool zeroWithoutDefault) {
    const Game_DatabaseTable& table = database.tables[size_t(type)];
    // Tables and types are separate lists, so a table may have no type record; null then means no
    // defaults.
    const std::vector<int32_t>* defaults = size_t(type) < database.types.size() ? &database.types[size_t(type)].fieldDefaults : nullptr;
    for (size_t k = 0; k < table.fieldCodes.size() && k < fieldLimit; ++k) {
        if (DatabaseCodeKind(table.fieldCodes[k]) != 1) continue;
        const bool hasDefault = defaults != nullptr && k < defaults->size();
        // ResetDatabaseData passes false because it has already zeroed the integers.
        if (!hasDefault && !zeroWithoutDefault) continue;
        SetDatabaseInt(database, type, data, int32_t(k), hasDefault ? (*defaults)[k] : 0);
    }
}

void ReportLine(const std::string& line) { ShowErrorWindow(line.c_str(), DataHooks.EventLocation().c_str(), ""); }

}  // namespace

void CheckDatabaseType(Game_Database& database, int32_t type, int32_t count) {
    if (type < 0 || size_t(type) >= database.tables.size()) {
        ReportLine(FillMessage(LookupMessageText(u"このDBにタイプ%dは存在しません、対象DBを間違えていないかご確認下さい"), {MessageNumber(type)}));
        return;
    }
    if (count < 0) count = 0;
    Game_DatabaseTable& table = database.tables[size_t(type)];
    const int32_t current = int32_t(table.entries.size());
    table.entries.resize(size_t(count));
    if (database.keepDescriptionsInStep && size_t(type) < database.types.size()) {
        std::vector<std::string>& names = database.types[size_t(type)].dataNames;
        if (current < count) names.resize(names.size() + size_t(count - current));
        else names.resize(size_t(count));
    }
    const KindCounts counts = CountKinds(table);
    // Old entries are shaped too, in case their cell counts no longer fit the field codes.
    for (Game_DatabaseData& entry : table.entries) ShapeEntry(entry, counts);
    // Growing from 3 to 5 gives defaults to entries 3 and 4 only; when cutting, the loop does not
    // run.
    for (int32_t added = current; added < count; ++added) StoreDefaults(database, type, added, SIZE_MAX, true);
}

void ResetDatabaseData(int32_t type, int32_t data) {
    Game_Database& database = ChangeableDatabase;
    const bool typeExists = type >= 0 && size_t(type) < database.tables.size();
    if (type >= 0 && !typeExists) {
        ReportLine(FillMessage(LookupMessageText(u"DB初期化:初期化しようとしたタイプ番号%dがありません"), {MessageNumber(type)}));
    }
    // A negative type or an entry number past the end returns without a message.
    if (!typeExists || data < 0 || size_t(data) >= database.tables[size_t(type)].entries.size()) {
        if (data < 0) ReportLine(FillMessage(LookupMessageText(u"DB初期化:初期化しようとしたデータ番号 %d はマイナスです"), {MessageNumber(data)}));
        return;
    }
    Game_DatabaseData& entry = database.tables[size_t(type)].entries[size_t(data)];
    for (int32_t& value : entry.ints) value = 0;
    for (std::string& text : entry.texts) text.clear();
    StoreDefaults(database, type, data, entry.ints.size() + entry.texts.size(), false);
}

bool AddDatabaseData(int32_t type, int32_t at, int32_t count) {
    Game_Database& database = ChangeableDatabase;
    if (type < 0 || at < 0 || count < 0) return false;
    const bool typeExists = size_t(type) < database.tables.size();
    // Held in 64 bits so that adding a count near the int32 limit cannot overflow.
    const int64_t current = typeExists ? int64_t(database.tables[size_t(type)].entries.size()) : 0;
    if (current + count > DATABASE_MAX_ADDED_ENTRIES || at > DATABASE_MAX_ADDED_ENTRIES) return false;
    // With 3 entries, at 5 and count 2, this makes entries 3 and 4, and the insertion below adds 5
    // and 6. For a missing type it only shows the error.
    if (!typeExists || current == 0 || at >= current) CheckDatabaseType(database, type, at);
    if (!typeExists) return false;
    Game_DatabaseTable& table = database.tables[size_t(type)];
    const KindCounts counts = CountKinds(table);
    Game_DatabaseData fresh;
    ShapeEntry(fresh, counts);
    table.entries.insert(table.entries.begin() + at, size_t(count), fresh);
    if (size_t(type) < database.types.size()) {
        std::vector<std::string>& names = database.types[size_t(type)].dataNames;
        // The name list can be shorter than the entry list, so the position is held to its end; an
        // iterator beyond that would be invalid.
        names.insert(names.begin() + std::min<ptrdiff_t>(at, ptrdiff_t(names.size())), size_t(count), std::string());
    }
    for (int32_t added = at; added < at + count; ++added) StoreDefaults(database, type, added, SIZE_MAX, true);
    return true;
}
