#include "data/DatabaseFile.h"

#include <climits>

#include "data/DataFile.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"
#include "common/GameFolders.h"

int32_t DatabaseFileVersion = DATABASE_VERSION;

namespace {

void ShowDamaged(const std::string& stem) {
    const std::string text = FillMessage(LookupMessageText(u"データベースファイル\n%sが\n破損しているか、バージョンが古い可能性があります。"), {stem});
    ShowGameMessageBox(text.c_str(), "MsgBox");
}

void ShowMissing(const std::string& path) {
    const std::string text = FillMessage(LookupMessageText(u"データベースファイル読み込みに失敗、強制終了します。\n\r\n\r%s\r\nのファイルがあるか確認してください"), {path});
    ShowGameMessageBox(text.c_str(), LookupMessageText(u"読み込みエラー"));
}

void ShowMissingAndEnd(const std::string& path) {
    ShowMissing(path);
    EndGameProcess(1);
}

// The list's texts are made from their stored bytes at once: made empty
// first, then filled, each was written twice.
bool ReadTexts(Game_DataFileCursor& cursor, std::vector<std::string>& texts, int32_t count) {
    if (!cursor.CanHold(count, 4)) return false;
    texts.clear();
    texts.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) cursor.AppendText(&texts, INT32_MAX);
    return !cursor.Failed;
}

// A count read from the file that may address at most `limit` existing
// elements.
int32_t ReadBoundedCount(Game_DataFileCursor& cursor, size_t limit) {
    const int32_t count = cursor.ReadInt32();
    if (count < 0 || size_t(count) > limit) cursor.Failed = true;
    return count;
}

bool ReadTypeSettings(Game_DataFileCursor& cursor, Game_DatabaseType* type) {
    const size_t fields = type->fieldNames.size();
    const int32_t settingCount = ReadBoundedCount(cursor, DATABASE_FIELD_SETTING_BYTES);
    for (int32_t i = 0; i < settingCount && !cursor.Failed; ++i) type->fieldSettingBytes[i] = cursor.ReadByte();
    const int32_t textCount = ReadBoundedCount(cursor, fields);
    for (int32_t i = 0; i < textCount && !cursor.Failed; ++i) cursor.ReadTextInto(&type->fieldTexts[size_t(i)], INT32_MAX);
    const int32_t textListCount = ReadBoundedCount(cursor, fields);
    for (int32_t i = 0; i < textListCount && !cursor.Failed; ++i) {
        ReadTexts(cursor, type->fieldTextLists[size_t(i)], cursor.ReadInt32());
    }
    const int32_t numberListCount = ReadBoundedCount(cursor, fields);
    for (int32_t i = 0; i < numberListCount && !cursor.Failed; ++i) {
        const int32_t count = cursor.ReadInt32();
        if (!cursor.CanHold(count, 4)) break;
        std::vector<int32_t>& numbers = type->fieldNumberLists[size_t(i)];
        numbers.resize(size_t(count));
        for (int32_t& number : numbers) number = cursor.ReadInt32();
    }
    const int32_t defaultCount = ReadBoundedCount(cursor, fields);
    for (int32_t i = 0; i < defaultCount && !cursor.Failed; ++i) type->fieldDefaults[size_t(i)] = cursor.ReadInt32();
    return !cursor.Failed;
}

// The ".dat" body after the header; 1 read, 0 unknown version, -1 damaged.
int32_t ReadTables(Game_DataFileCursor& cursor, Game_Database* database, const std::string& path) {
    DatabaseFileVersion = DATABASE_VERSION_OLD;
    const uint8_t version = cursor.ReadByte();
    if (cursor.Failed || !IsKnownDatabaseVersion(version)) return 0;
    DatabaseFileVersion = version;
    const int32_t count = cursor.ReadInt32();
    // A table takes at least eight bytes.
    if (!cursor.CanHold(count, 8)) return -1;
    database->tables.resize(size_t(count));
    int64_t emptyEntries = 0;
    for (Game_DatabaseTable& table : database->tables) {
        if (!ReadDatabaseTable(cursor, &table)) return -1;
        emptyEntries += EmptyEntriesOf(table);
        if (emptyEntries > DATABASE_MAX_EMPTY_ENTRIES_IN_FILE) return -1;
    }
    const uint8_t trailer = cursor.ReadByte();
    if (cursor.Failed || !IsKnownDatabaseVersion(trailer)) return -1;
    return cursor.VerifyChecksum(path.c_str()) ? 1 : -1;
}

bool ReadTypes(Game_DataFileCursor& cursor, Game_Database* database) {
    const int32_t count = cursor.ReadInt32();
    // A type takes at least four counts.
    if (!cursor.CanHold(count, 16)) return false;
    database->types.resize(size_t(count));
    for (Game_DatabaseType& type : database->types) {
        if (!ReadDatabaseTypeInfo(cursor, &type)) return false;
    }
    return true;
}

int32_t ReadLoadedDat(Game_Database* database, const std::string& stem, const std::string& path) {
    Game_DataFileCursor& cursor = DataFileCursor;
    const bool headerRead = cursor.ReadHeader(DATA_FILE_DATABASE);
    const int32_t read = headerRead ? ReadTables(cursor, database, path) : -1;
    cursor.Release();
    if (read < 0) ShowDamaged(stem);
    return read;
}

int32_t ReadLoadedProject(Game_Database* database, const std::string& stem, int32_t utf8Flag) {
    Game_DataFileCursor& cursor = DataFileCursor;
    cursor.Utf8Flag = utf8Flag;
    const bool read = ReadTypes(cursor, database);
    cursor.Release();
    if (!read) {
        ShowDamaged(stem);
        return 0;
    }
    return 1;
}

// An entry the table gains, made from its stored values at once: its
// integers are sized once and filled in place, its texts made in the room
// the table's block lends it. A read that fails leaves the entry as reading
// over a new one of the stored sizes would (the values read so far, zeros
// and empty texts after them).
void AppendStoredEntry(Game_DataFileCursor& cursor, std::vector<Game_DatabaseData>* entries, Game_DatabaseTextRoom& room,
                       int32_t intCount, int32_t textCount) {
    // Made with no text: a new entry's one empty text would be dropped.
    Game_DatabaseData& entry = entries->emplace_back(Game_DatabaseData{Game_DatabaseInts(size_t(intCount)), {}});
    cursor.ReadInt32Run(entry.ints.data(), intCount);
    room.Lend(entry.texts, size_t(textCount));
    for (int32_t i = 0; i < textCount; ++i) cursor.AppendText(&entry.texts, INT32_MAX, true);
}

// A new entry of the stored sizes, every value zero or empty.
void AppendEmptyEntry(std::vector<Game_DatabaseData>* entries, Game_DatabaseTextRoom& room, int32_t intCount, int32_t textCount) {
    Game_DatabaseData& entry = entries->emplace_back(Game_DatabaseData{Game_DatabaseInts(size_t(intCount)), {}});
    room.Lend(entry.texts, size_t(textCount));
    entry.texts.resize(size_t(textCount));
}

// The stored entries read over the table's: entries it has are read over in
// place, entries it gains are made from the stored values, their texts in
// one block for them all. After a failed read the table still holds `count`
// entries, as the list read so far and new entries after it.
bool ReadEntries(Game_DataFileCursor& cursor, std::vector<Game_DatabaseData>* entries, int32_t count, int32_t intCount,
                 int32_t textCount) {
    if (entries->size() >= size_t(count)) entries->erase(entries->begin() + count, entries->end());
    else entries->reserve(size_t(count));
    for (Game_DatabaseData& entry : *entries) {
        if (!ReadDatabaseDataList(cursor, &entry, intCount, textCount)) break;
    }
    Game_DatabaseTextRoom room((size_t(count) - entries->size()) * size_t(textCount));
    while (entries->size() < size_t(count) && !cursor.Failed) AppendStoredEntry(cursor, entries, room, intCount, textCount);
    while (entries->size() < size_t(count)) AppendEmptyEntry(entries, room, intCount, textCount);
    return !cursor.Failed;
}

}  // namespace

int64_t EmptyEntriesOf(const Game_DatabaseTable& table) {
    for (const int32_t code : table.fieldCodes) {
        if (DatabaseCodeKind(code) == 1 || DatabaseCodeKind(code) == 2) return 0;
    }
    return int64_t(table.entries.size());
}

bool IsKnownDatabaseVersion(int32_t version) {
    return version == DATABASE_VERSION_OLD || version == DATABASE_VERSION || version == DATABASE_VERSION_NEW;
}

bool ReadDatabaseDataList(Game_DataFileCursor& cursor, Game_DatabaseData* entry, int32_t intCount, int32_t textCount) {
    entry->ints.resize(size_t(intCount));
    cursor.ReadInt32Run(entry->ints.data(), intCount);
    entry->texts.resize(size_t(textCount));
    for (std::string& text : entry->texts) cursor.ReadTextInto(&text, INT32_MAX, true);
    return !cursor.Failed;
}

bool ReadDatabaseTable(Game_DataFileCursor& cursor, Game_DatabaseTable* table) {
    const int32_t first = cursor.ReadInt32();
    int32_t fieldCount = first;
    if (first <= -1) {
        if (first <= -2) table->nameMode = cursor.ReadInt32();
        table->marker = first;
        fieldCount = cursor.ReadInt32();
    }
    if (!cursor.CanHold(fieldCount, 4)) return false;
    table->fieldCodes.resize(size_t(fieldCount));
    int32_t intCount = 0;
    int32_t textCount = 0;
    for (int32_t& code : table->fieldCodes) {
        code = cursor.ReadInt32();
        intCount += DatabaseCodeKind(code) == 1 ? 1 : 0;
        textCount += DatabaseCodeKind(code) == 2 ? 1 : 0;
    }
    const int32_t entryCount = cursor.ReadInt32();
    const int64_t entryBytes = 4 * int64_t(intCount + textCount);
    if (entryBytes == 0 ? (entryCount < 0 || entryCount > DATABASE_MAX_EMPTY_ENTRIES) : !cursor.CanHold(entryCount, entryBytes)) {
        cursor.Failed = true;
        return false;
    }
    return ReadEntries(cursor, &table->entries, entryCount, intCount, textCount);
}

bool ReadDatabaseTypeInfo(Game_DataFileCursor& cursor, Game_DatabaseType* type) {
    type->name = cursor.ReadText(INT32_MAX);
    const int32_t fieldCount = cursor.ReadInt32();
    if (!ReadTexts(cursor, type->fieldNames, fieldCount)) return false;
    if (!ReadTexts(cursor, type->dataNames, cursor.ReadInt32())) return false;
    type->memo = cursor.ReadText(INT32_MAX);
    if (cursor.Failed) return false;
    const size_t fields = size_t(fieldCount);
    type->fieldTexts.resize(fields);
    type->fieldTextLists.resize(fields);
    type->fieldNumberLists.resize(fields);
    type->fieldDefaults.resize(fields, 0);
    if (DatabaseFileVersion == DATABASE_VERSION_OLD) return true;
    return ReadTypeSettings(cursor, type);
}

int32_t LoadDatabaseFiles(Game_Database* database, const std::string& stem) {
    const std::string datPath = GameFolder + stem + ".dat";
    if (!DataFileCursor.Load(datPath.c_str())) {
        ShowMissingAndEnd(datPath);
        return 0;
    }
    if (ReadLoadedDat(database, stem, datPath) != 1) return 0;
    return LoadDatabaseProject(database, stem, DataFileCursor.Utf8Flag);
}

int32_t LoadDatabaseProject(Game_Database* database, const std::string& stem, int32_t utf8Flag) {
    const int32_t read = ReadDatabaseProject(database, stem, utf8Flag);
    if (read >= 0) return read;
    EndGameProcess(1);
    return 0;
}

int32_t ReadDatabaseProject(Game_Database* database, const std::string& stem, int32_t utf8Flag) {
    const std::string projectPath = GameFolder + stem + ".project";
    if (!DataFileCursor.Load(projectPath.c_str())) {
        ShowMissing(projectPath);
        return -1;
    }
    return ReadLoadedProject(database, stem, utf8Flag);
}

bool DatabaseFilePresent(const std::string& path, std::vector<uint8_t>* bytes) {
    const bool present = DataFileCursor.Load(path.c_str());
    if (present && bytes != nullptr) bytes->assign(DataFileCursor.Data(), DataFileCursor.Data() + DataFileCursor.Size());
    DataFileCursor.Release();
    // The caller goes on without it (a load fails, play goes on): the box
    // names the missing file and does not speak of an end.
    if (!present) {
        ShowGameMessageBox(FillMessage(LookupMessageText(u"データファイル %s がありません"), {path}).c_str(),
                           LookupMessageText(u"読み込みエラー"));
    }
    return present;
}

bool DatabaseProjectPresent(const std::string& stem, std::vector<uint8_t>* bytes) {
    return DatabaseFilePresent(GameFolder + stem + ".project", bytes);
}

bool DatabaseFilesPresent(const std::string& stem) {
    return DatabaseFilePresent(GameFolder + stem + ".dat", nullptr) && DatabaseProjectPresent(stem);
}

int32_t ReadDatabaseProjectBytes(Game_Database* database, const std::string& stem, const std::vector<uint8_t>& project,
                                 int32_t utf8Flag) {
    DataFileCursor.Assign(project.data(), project.size());
    return ReadLoadedProject(database, stem, utf8Flag);
}

int32_t LoadDatabaseBytes(Game_Database* database, const std::string& stem, const uint8_t* dat, size_t datBytes,
                          const uint8_t* project, size_t projectBytes) {
    DataFileCursor.Assign(dat, datBytes);
    if (ReadLoadedDat(database, stem, GameFolder + stem + ".dat") != 1) return 0;
    const int32_t utf8Flag = DataFileCursor.Utf8Flag;
    DataFileCursor.Assign(project, projectBytes);
    return ReadLoadedProject(database, stem, utf8Flag);
}
