#include "data/DatabaseSave.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "data/DataFile.h"
#include "data/DatabaseEntries.h"
#include "data/DatabaseFile.h"
#include "data/DatabaseLoad.h"
#include "data/SaveFields.h"

namespace {

constexpr int32_t TABLE_MARKER = -2;
// A table takes at least its marker, name mode, field count and entry count.
constexpr int64_t TABLE_MIN_BYTES = 16;
// The text slots of one room the entries a save adds share: few enough that
// a damaged entry count makes no large room before its bytes run out.
constexpr size_t TEXT_ROOM_SLOTS_MAX = 4096;
constexpr const char* CHANGEABLE_DATABASE_STEM = "BasicData/CDataBase";

struct KindCounts {
    int32_t Ints = 0;
    int32_t Texts = 0;
};

KindCounts CountKinds(const std::vector<int32_t>& codes) {
    KindCounts counts;
    for (int32_t code : codes) {
        counts.Ints += DatabaseCodeKind(code) == 1 ? 1 : 0;
        counts.Texts += DatabaseCodeKind(code) == 2 ? 1 : 0;
    }
    return counts;
}

bool Refuse(Game_SaveBuffer& save) {
    save.Overrun = true;
    return false;
}

using T = Game_DatabaseTable;

// The marker forms of the ".dat" reader: -1 and below carry the marker,
// -2 and below the name mode too; any other first value is the field count.
bool ReadLayout(Game_SaveBuffer& save, T& table, bool) {
    const int32_t first = save.ReadInt32();
    int32_t fields = first;
    if (first <= -1) {
        if (first <= -2) table.nameMode = save.ReadInt32();
        table.marker = first;
        fields = save.ReadInt32();
    }
    if (save.Overrun || !save.CanHold(fields, 4)) return false;
    table.fieldCodes.resize(size_t(fields));
    return save.ReadInt32Run(table.fieldCodes.data(), fields);
}

void WriteLayout(Game_SaveBuffer& save, const T& table) {
    save.WriteInt32(TABLE_MARKER);
    save.WriteInt32(table.nameMode);
    save.WriteInt32List(table.fieldCodes);
}

void DescribeLayout(Game_SaveTextIo& io, T& table) {
    DescribeSaveNumber(io, "nameMode", table.nameMode);
    DescribeSaveNumbers(io, "fieldCodes", table.fieldCodes);
}

bool ReadEntry(Game_SaveBuffer& save, Game_DatabaseData& entry, KindCounts counts) {
    entry.ints.resize(size_t(counts.Ints));
    if (!save.ReadInt32Run(entry.ints.data(), counts.Ints)) return false;
    entry.texts.resize(size_t(counts.Texts));
    for (std::string& text : entry.texts) {
        ReadSaveValues(save, Game_SaveEncoding::LongText, 1, SAVE_FIELD_UPGRADE_CODES, &text);
        if (save.Overrun) return false;
    }
    return true;
}

// Makes the entries a table gains, each a new entry (one empty text) whose
// texts lie in a room shared with the entries made next to it: a save of
// many entries made an allocation for each.
class NewEntries {
public:
    NewEntries(int32_t texts, size_t count)
        : textSlots_(std::max(size_t(texts), size_t(1))),
          roomEntries_(std::max(TEXT_ROOM_SLOTS_MAX / textSlots_, size_t(1))),
          left_(count) {}

    void Add(std::vector<Game_DatabaseData>& entries) {
        if (made_ % roomEntries_ == 0) {
            room_ = std::make_unique<Game_DatabaseTextRoom>(std::min(roomEntries_, left_) * textSlots_);
        }
        Game_DatabaseData& entry = entries.emplace_back(Game_DatabaseData{{}, {}});
        room_->Lend(entry.texts, textSlots_);
        entry.texts.emplace_back();
        ++made_;
        --left_;
    }

private:
    size_t textSlots_;
    size_t roomEntries_;
    size_t left_;
    size_t made_ = 0;
    std::unique_ptr<Game_DatabaseTextRoom> room_;
};

bool ReadEntries(Game_SaveBuffer& save, T& table, bool) {
    const KindCounts counts = CountKinds(table.fieldCodes);
    const int32_t count = save.ReadInt32();
    if (save.Overrun) return false;
    const int64_t entryBytes = 4 * (int64_t(counts.Ints) + counts.Texts);
    // Entries of no cells take no bytes: their count has a bound of its own.
    if (entryBytes == 0 ? (count < 0 || count > DATABASE_MAX_EMPTY_ENTRIES) : !save.CanHold(count, entryBytes)) {
        return Refuse(save);
    }
    // Room is made for all entries first, so none moves while read.
    const size_t held = std::min(table.entries.size(), size_t(count));
    table.entries.resize(held);
    table.entries.reserve(size_t(count));
    NewEntries added(counts.Texts, size_t(count) - held);
    for (size_t i = 0; i < size_t(count); ++i) {
        if (i >= held) added.Add(table.entries);
        if (ReadEntry(save, table.entries[i], counts)) continue;
        // Past the damage the entries are new ones, as the list grows.
        table.entries.resize(size_t(count));
        return false;
    }
    return true;
}

// Each entry holds exactly the cells its codes ask for: missing integers
// are written as 0, missing texts empty, extra ones left out.
void WriteEntries(Game_SaveBuffer& save, const T& table) {
    const KindCounts counts = CountKinds(table.fieldCodes);
    save.WriteInt32(int32_t(table.entries.size()));
    for (const Game_DatabaseData& entry : table.entries) {
        for (int32_t i = 0; i < counts.Ints; ++i) save.WriteInt32(size_t(i) < entry.ints.size() ? entry.ints[size_t(i)] : 0);
        for (int32_t i = 0; i < counts.Texts; ++i) {
            save.WriteLongText(size_t(i) < entry.texts.size() ? entry.texts[size_t(i)] : std::string());
        }
    }
}

void DescribeEntries(Game_SaveTextIo& io, T& table) {
    DescribeSaveList(io, "entries", table.entries, size_t(INT32_MAX), [&](Game_DatabaseData& entry) {
        io.BeginRecord("entry");
        DescribeSaveNumbers(io, "ints", entry.ints);
        DescribeSaveTexts(io, "texts", entry.texts);
        io.End();
    });
}

constexpr Game_SaveField<T> DATABASE_TABLE_FIELDS[] = {
    SaveCustom<T>("layout", ReadLayout, WriteLayout, DescribeLayout),
    SaveCustom<T>("entries", ReadEntries, WriteEntries, DescribeEntries),
};

// The field numbering of a kind list: the k-th integer field 1000 + k, the
// k-th text field 2000 + k; any other kind keeps the code it had (0 new).
std::vector<int32_t> NumberFields(const std::vector<int32_t>& kinds, const std::vector<int32_t>& oldCodes) {
    std::vector<int32_t> codes(kinds.size(), 0);
    KindCounts seen;
    for (size_t k = 0; k < kinds.size(); ++k) {
        if (kinds[k] == 1) codes[k] = DATABASE_INT_CODE + seen.Ints++;
        else if (kinds[k] == 2) codes[k] = DATABASE_TEXT_CODE + seen.Texts++;
        else codes[k] = k < oldCodes.size() ? oldCodes[k] : 0;
    }
    return codes;
}

// An entry laid out by the new codes: each field takes its old cell when it
// keeps its kind, else its initial value.
Game_DatabaseData ReshapeEntry(const Game_DatabaseData& entry, const std::vector<int32_t>& oldCodes,
                               const std::vector<int32_t>& codes, const std::vector<int32_t>& defaults) {
    Game_DatabaseData shaped;
    shaped.texts.clear();
    for (size_t k = 0; k < codes.size(); ++k) {
        const int32_t kind = DatabaseCodeKind(codes[k]);
        const int32_t oldCode = k < oldCodes.size() ? oldCodes[k] : 0;
        const bool kept = DatabaseCodeKind(oldCode) == kind;
        const size_t oldSlot = size_t(oldCode % 1000);
        if (kind == 1) {
            const bool has = kept && oldSlot < entry.ints.size();
            shaped.ints.push_back(has ? entry.ints[oldSlot] : k < defaults.size() ? defaults[k] : 0);
        } else if (kind == 2) {
            const bool has = kept && oldSlot < entry.texts.size();
            shaped.texts.push_back(has ? entry.texts[oldSlot] : std::string());
        }
    }
    return shaped;
}

void SizeDescription(Game_DatabaseType& type, size_t fields) {
    type.fieldNames.resize(fields);
    type.fieldTextLists.resize(fields);
    type.fieldNumberLists.resize(fields);
    type.fieldTexts.resize(fields);
    type.fieldDefaults.resize(fields, 0);
}

// Types the save lacks are added with one entry of initial values; types
// with fewer fields than the game's current layout get the new fields.
void CompleteLayout(Game_Database& database) {
    const size_t types = database.types.size();
    while (database.tables.size() < types) {
        database.tables.emplace_back();
        CheckDatabaseType(database, int32_t(database.tables.size() - 1), 1);
    }
    for (size_t i = 0; i < types && i < ChangeableFieldKinds.size(); ++i) {
        const std::vector<int32_t>& kinds = ChangeableFieldKinds[i];
        if (kinds.size() <= database.tables[i].fieldCodes.size()) continue;
        std::vector<int32_t> kindsOnly(kinds.size());
        std::transform(kinds.begin(), kinds.end(), kindsOnly.begin(), [](int32_t kind) { return kind % 1000; });
        const std::vector<int32_t> noDefaults;
        SetupDatabaseTableFields(database, int32_t(i), kindsOnly,
                                 i < ChangeableFieldDefaults.size() ? ChangeableFieldDefaults[i] : noDefaults);
    }
}

// The descriptions' bytes as the load under way read them, while held.
struct HeldDescriptions {
    std::vector<uint8_t> Bytes;
    bool Held = false;
};

HeldDescriptions& Descriptions() {
    static HeldDescriptions held;
    return held;
}

// From the bytes the load read when it holds them; else from the file, and
// a file gone since the load checked it leaves the descriptions as they
// are (the game goes on).
void ReadDescriptions(Game_Database& database) {
    const HeldDescriptions& held = Descriptions();
    if (held.Held) ReadDatabaseProjectBytes(&database, CHANGEABLE_DATABASE_STEM, held.Bytes, DataFileCursor.Utf8Flag);
    else ReadDatabaseProject(&database, CHANGEABLE_DATABASE_STEM, DataFileCursor.Utf8Flag);
}

}  // namespace

const Game_SaveFieldTable<Game_DatabaseTable> DatabaseTableSaveFields = DATABASE_TABLE_FIELDS;

void WriteDatabaseTableToSave(Game_SaveBuffer& save, const Game_DatabaseTable& table) {
    WriteSaveFields<Game_DatabaseTable>(save, DatabaseTableSaveFields, table);
}

void WriteChangeableDatabaseToSave(Game_SaveBuffer& save, const Game_Database& database) {
    save.DatabaseFlag = true;
    save.WriteByte(SAVE_DATABASE_SECTION_MARKER);
    save.WriteInt32(int32_t(database.tables.size()));
    for (const Game_DatabaseTable& table : database.tables) WriteDatabaseTableToSave(save, table);
    save.DatabaseFlag = false;
}

bool ReadChangeableDatabase(Game_SaveBuffer& save, Game_Database& database, bool descriptions) {
    save.DatabaseFlag = true;
    save.Skip(1);
    const int32_t count = save.ReadInt32();
    if (save.Overrun || !save.CanHold(count, TABLE_MIN_BYTES)) {
        save.DatabaseFlag = false;
        return false;
    }
    database.tables.assign(size_t(count), Game_DatabaseTable());
    int64_t emptyEntries = 0;
    for (Game_DatabaseTable& table : database.tables) {
        if (!ReadSaveFields<Game_DatabaseTable>(save, DatabaseTableSaveFields, table, false)) break;
        emptyEntries += EmptyEntriesOf(table);
        if (emptyEntries > DATABASE_MAX_EMPTY_ENTRIES_IN_FILE) {
            Refuse(save);
            break;
        }
    }
    save.DatabaseFlag = false;
    if (!descriptions) return true;
    ReadDescriptions(database);
    if (database.tables.empty()) return true;
    CompleteLayout(database);
    return true;
}

bool HoldSavedDatabaseDescriptions() {
    HeldDescriptions& held = Descriptions();
    held.Held = DatabaseProjectPresent(CHANGEABLE_DATABASE_STEM, &held.Bytes);
    return held.Held;
}

void ReleaseSavedDatabaseDescriptions() {
    HeldDescriptions& held = Descriptions();
    held.Held = false;
    held.Bytes.clear();
}

void SetupDatabaseTableFields(Game_Database& database, int32_t type, const std::vector<int32_t>& kinds,
                              const std::vector<int32_t>& defaults) {
    if (type < 0 || size_t(type) >= database.tables.size()) return;
    Game_DatabaseTable& table = database.tables[size_t(type)];
    const std::vector<int32_t> oldCodes = table.fieldCodes;
    table.fieldCodes = NumberFields(kinds, oldCodes);
    if (size_t(type) < database.types.size()) SizeDescription(database.types[size_t(type)], kinds.size());
    for (Game_DatabaseData& entry : table.entries) entry = ReshapeEntry(entry, oldCodes, table.fieldCodes, defaults);
}
