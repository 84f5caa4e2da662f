#include "data/CommonEvent.h"

#include <array>
#include <cstring>
#include <utility>

#include "data/DataFile.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"
#include "common/GameFolders.h"

std::vector<Game_CommonEventRecord> CommonEventList(1);

namespace {

// The smallest record: start, id, trigger, condition, options, name count,
// command count, one command, extra count and a section tag.
constexpr int64_t MIN_RECORD_BYTES = 32;

void WarnUnexpectedTag() {
    ShowGameMessageBox(LookupMessageText(u"コモンイベントファイルの読み込みに失敗しました。\r\nデータのバージョンが違う可能性があります、最新ツールでロードしてください。"),
                       LookupMessageText(u"読み込み失敗"));
}

bool ReadTexts(Game_DataFileCursor& cursor, std::vector<std::string>& texts, int32_t maxBytes) {
    const int32_t count = cursor.ReadInt32();
    if (!cursor.CanHold(count, 4)) return false;
    Game_GrowTo(texts, count);
    for (int32_t i = 0; i < count; ++i) cursor.ReadTextInto(&texts[size_t(i)], maxBytes);
    return !cursor.Failed;
}

using CommonTexts = decltype(Game_CommonEventRecord::Texts);

// How an empty text is nearly always stored: a byte count of 1 and the
// final zero byte.
constexpr uint8_t EMPTY_TEXT[] = {1, 0, 0, 0, 0};
constexpr size_t EMPTY_TEXTS_BYTES = sizeof(EMPTY_TEXT) * COMMON_EVENT_TEXT_COUNT;

constexpr std::array<uint8_t, EMPTY_TEXTS_BYTES> EmptyTexts() {
    std::array<uint8_t, EMPTY_TEXTS_BYTES> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = EMPTY_TEXT[i % sizeof(EMPTY_TEXT)];
    return bytes;
}

// Lists 1 to 5 of a record that leaves them as a new record has them, as
// stored: each list's count, then its entries (empty texts, zero bytes,
// lists of no values, zero values).
constexpr size_t COUNT_BYTES = sizeof(int32_t);
constexpr size_t NEW_LISTS_BYTES = COUNT_BYTES + sizeof(EMPTY_TEXT) * COMMON_EVENT_TEXT_LIST1_COUNT +
                                   COUNT_BYTES + COMMON_EVENT_BYTE_LIST2_COUNT +
                                   COUNT_BYTES + COUNT_BYTES * COMMON_EVENT_TEXT_LISTS3_COUNT +
                                   COUNT_BYTES + COUNT_BYTES * COMMON_EVENT_VALUE_LISTS4_COUNT +
                                   COUNT_BYTES + sizeof(int32_t) * COMMON_EVENT_INT_LIST5_COUNT;

constexpr std::array<uint8_t, NEW_LISTS_BYTES> NewLists() {
    std::array<uint8_t, NEW_LISTS_BYTES> bytes{};
    size_t at = 0;
    const auto count = [&](int32_t value, size_t entryBytes) {
        bytes[at] = uint8_t(value);  // every count here fits its low byte
        at += COUNT_BYTES + size_t(value) * entryBytes;
    };
    const size_t firstText = at + COUNT_BYTES;
    count(COMMON_EVENT_TEXT_LIST1_COUNT, sizeof(EMPTY_TEXT));
    for (size_t i = firstText; i < at; ++i) bytes[i] = EMPTY_TEXT[(i - firstText) % sizeof(EMPTY_TEXT)];
    count(COMMON_EVENT_BYTE_LIST2_COUNT, 1);
    count(COMMON_EVENT_TEXT_LISTS3_COUNT, COUNT_BYTES);
    count(COMMON_EVENT_VALUE_LISTS4_COUNT, COUNT_BYTES);
    count(COMMON_EVENT_INT_LIST5_COUNT, sizeof(int32_t));
    return bytes;
}

// Whether the bytes ahead are `expected`, whole before the end.
template <size_t Bytes>
bool AtStoredBytes(const Game_DataFileCursor& cursor, const std::array<uint8_t, Bytes>& expected) {
    return !cursor.Failed && size_t(cursor.Remaining()) >= Bytes &&
           std::memcmp(cursor.Data() + cursor.Position, expected.data(), Bytes) == 0;
}

// Whether the bytes ahead are the 100 texts, every one stored empty, as in
// nearly every record: they are then passed with one compare.
bool AtEmptyTexts(const Game_DataFileCursor& cursor) {
    static constexpr std::array<uint8_t, EMPTY_TEXTS_BYTES> empty = EmptyTexts();
    return AtStoredBytes(cursor, empty);
}

// Whether the bytes ahead store lists 1 to 5 as a new record has them, as
// nearly every record does: reading them would leave the lists as the
// record's reset left them, so they are passed with one compare.
bool AtNewLists(const Game_DataFileCursor& cursor) {
    static constexpr std::array<uint8_t, NEW_LISTS_BYTES> lists = NewLists();
    return AtStoredBytes(cursor, lists);
}

// Over lists reset as a new record has them; lists stored so stay unmade.
bool ReadListPart(Game_DataFileCursor& cursor, Game_CommonEventRecord* record) {
    if (AtNewLists(cursor)) {
        cursor.Skip(int64_t(NEW_LISTS_BYTES));
        return true;
    }
    if (!ReadTexts(cursor, record->TextList1.Made(), COMMON_EVENT_NAME_BYTES)) return false;
    const int32_t byteCount = cursor.ReadInt32();
    if (!cursor.CanHold(byteCount, 1)) return false;
    std::vector<uint8_t>& bytes = record->ByteList2.Made();
    bytes.resize(size_t(byteCount));
    cursor.ReadBytes(bytes.data(), byteCount);
    const int32_t textListCount = cursor.ReadInt32();
    if (!cursor.CanHold(textListCount, 4)) return false;
    std::vector<std::vector<std::string>>& textLists = record->TextLists3.Made();
    Game_GrowTo(textLists, textListCount);
    for (int32_t i = 0; i < textListCount; ++i) {
        if (!ReadTexts(cursor, textLists[size_t(i)], COMMON_EVENT_NAME_BYTES)) return false;
    }
    const int32_t valueListCount = cursor.ReadInt32();
    if (!cursor.CanHold(valueListCount, 4)) return false;
    std::vector<std::vector<int32_t>>& valueLists = record->ValueLists4.Made();
    Game_GrowTo(valueLists, valueListCount);
    for (int32_t i = 0; i < valueListCount; ++i) {
        const int32_t count = cursor.ReadInt32();
        if (!cursor.CanHold(count, 4)) return false;
        std::vector<int32_t>& values = valueLists[size_t(i)];
        Game_GrowTo(values, count);
        cursor.ReadInt32Run(values.data(), count);
    }
    const int32_t intCount = cursor.ReadInt32();
    if (!cursor.CanHold(intCount, 4)) return false;
    std::vector<int32_t>& ints = record->IntList5.Made();
    Game_GrowTo(ints, intCount);
    cursor.ReadInt32Run(ints.data(), intCount);
    return true;
}

// Empty texts leave an unmade list unmade; a failed read leaves the texts
// from there on empty, as a read into each would.
void ReadCommonTexts(Game_DataFileCursor& cursor, CommonTexts& texts) {
    if (AtEmptyTexts(cursor)) {
        cursor.Skip(int64_t(EMPTY_TEXTS_BYTES));
        texts.Clear();
        return;
    }
    std::string text;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (texts.IsMade()) {
            cursor.ReadTextInto(&texts[i], COMMON_EVENT_SHORT_TEXT_BYTES);
            continue;
        }
        cursor.ReadTextInto(&text, COMMON_EVENT_SHORT_TEXT_BYTES);
        if (!text.empty()) texts[i] = std::move(text);
    }
}

// Section tags 2 to 5 and what each lets follow. True at the record's end.
bool ReadTaggedSections(Game_DataFileCursor& cursor, Game_CommonEventRecord* record) {
    struct Section {
        uint8_t EndTag, NextTag;
    };
    static constexpr Section Sections[] = {
        {COMMON_EVENT_TAG_LISTS, COMMON_EVENT_TAG_TEXTS},
        {COMMON_EVENT_TAG_TEXTS, COMMON_EVENT_TAG_TEXT_A},
        {COMMON_EVENT_TAG_TEXT_A, COMMON_EVENT_TAG_TEXT_B},
    };
    for (int section = 0; section < 3; ++section) {
        const uint8_t tag = cursor.ReadByte();
        if (cursor.Failed || tag == 0) return false;
        if (tag == Sections[section].EndTag) return true;
        if (tag != Sections[section].NextTag) {
            WarnUnexpectedTag();
            return true;
        }
        if (section == 0) {
            record->ExtraIntA = cursor.ReadInt32();
            ReadCommonTexts(cursor, record->Texts);
        } else if (section == 1) {
            cursor.ReadTextInto(&record->ExtraTextA, COMMON_EVENT_LONG_TEXT_BYTES);
        } else {
            cursor.ReadTextInto(&record->ExtraTextB, COMMON_EVENT_LONG_TEXT_BYTES);
            record->ExtraIntB = cursor.ReadInt32();
        }
        if (cursor.Failed) return false;
    }
    const uint8_t last = cursor.ReadByte();
    if (cursor.Failed) return false;
    if (last != COMMON_EVENT_TAG_TEXT_B) WarnUnexpectedTag();
    return true;
}

void ShowCorruptFile(const std::string& path) {
    const std::string text = FillMessage(LookupMessageText(u"コモンイベントファイル \"%s\"が破損しています。"), {path});
    ShowGameMessageBox(text.c_str(), "Error");
}

// The list cut to at most `count` records and given room for `count`. New
// records are made as the read reaches them rather than all at once before
// it, so each is made and read while its memory is still in the cache.
void PrepareCommonEventList(int32_t count) {
    if (CommonEventList.size() > size_t(count)) CommonEventList.resize(size_t(count));
    CommonEventList.reserve(size_t(count));
}

// Record `index` to read into, a new one past the end; its id is its index
// until the read sets it.
Game_CommonEventRecord* NextListRecord(int32_t index) {
    if (size_t(index) == CommonEventList.size()) CommonEventList.emplace_back();
    Game_CommonEventRecord* record = &CommonEventList[size_t(index)];
    record->Id = index;
    return record;
}

// The records from index `from` on that a stopped read did not reach: new
// ones up to `count`, every one's id its index, as if the list had been
// given its `count` records before the read.
void FinishStoppedList(int32_t from, int32_t count) {
    CommonEventList.resize(size_t(count));
    for (size_t i = size_t(from); i < CommonEventList.size(); ++i) CommonEventList[i].Id = int32_t(i);
}

// The version byte, the records and the end byte; false when any of them is
// damaged or cut short.
bool ReadCommonEventList(Game_DataFileCursor& cursor) {
    const bool headerRead = cursor.ReadHeader(DATA_FILE_COMMON_EVENT);
    const uint8_t version = cursor.ReadByte();
    if (!headerRead || cursor.Failed ||
        (version != COMMON_EVENT_VERSION_OLD && version != COMMON_EVENT_VERSION && version != COMMON_EVENT_VERSION_NEW)) {
        return false;
    }
    const int32_t count = cursor.ReadInt32();
    if (count > COMMON_EVENT_MAX_COUNT || !cursor.CanHold(count, MIN_RECORD_BYTES)) return false;
    PrepareCommonEventList(count);
    for (int32_t i = 0; i < count; ++i) {
        if (!ReadCommonEvent(cursor, NextListRecord(i))) {
            FinishStoppedList(i + 1, count);
            return false;
        }
        CommonEventList[size_t(i)].Id = i;
    }
    const uint8_t end = cursor.ReadByte();
    return !cursor.Failed && (end == COMMON_EVENT_VERSION_OLD || end == COMMON_EVENT_VERSION);
}

// A file that cannot be read ends the game, so every failure says so: an
// empty file and one short of its end byte as much as a damaged record. A
// byte-sum mismatch reports itself.
int32_t ReadLoadedCommonEvents(Game_DataFileCursor& cursor, const std::string& path) {
    if (!ReadCommonEventList(cursor)) {
        cursor.Release();
        ShowCorruptFile(path);
        return 0;
    }
    const bool verified = cursor.VerifyChecksum(path.c_str());
    cursor.Release();
    return verified ? 1 : 0;
}

int32_t ReadLoadedExport(Game_DataFileCursor& cursor, int32_t start) {
    const int32_t magic = cursor.ReadInt32();
    const int32_t count = cursor.ReadInt32();
    const bool usable = !cursor.Failed && (magic == COMMON_EVENT_EXPORT_MAGIC || magic == COMMON_EVENT_EXPORT_MAGIC_UTF8) &&
                        start >= 0 && int64_t(start) + count <= COMMON_EVENT_MAX_COUNT &&
                        cursor.CanHold(count, MIN_RECORD_BYTES);
    cursor.Utf8Flag = magic == COMMON_EVENT_EXPORT_MAGIC_UTF8 ? 1 : 0;
    // Every record is read before any is inserted: a damaged one leaves the
    // list as it was rather than half filled.
    std::vector<Game_CommonEventRecord> records(usable ? size_t(count) : 0);
    bool ok = usable;
    for (size_t i = 0; ok && i < records.size(); ++i) ok = ReadCommonEvent(cursor, &records[i]);
    cursor.Release();
    if (!ok) return -1;
    if (size_t(start) + records.size() > CommonEventList.size()) ResizeCommonEventList(start + count);
    for (int32_t i = 0; i < count; ++i) {
        CommonEventList[size_t(start + i)] = std::move(records[size_t(i)]);
        CommonEventList[size_t(start + i)].Id = start + i;
    }
    return count;
}

}  // namespace

void ResetCommonEventLists(Game_CommonEventRecord* record) {
    record->TextList1.Reset();
    record->ByteList2.Reset();
    record->TextLists3.Reset();
    record->ValueLists4.Reset();
    record->IntList5.Reset();
}

void ResizeCommonEventList(int32_t count) {
    CommonEventList.resize(size_t(count < 0 ? 0 : count));
    for (size_t i = 0; i < CommonEventList.size(); ++i) CommonEventList[i].Id = int32_t(i);
}

bool ReadCommonEvent(Game_DataFileCursor& cursor, Game_CommonEventRecord* record) {
    ResetCommonEventLists(record);
    if (cursor.ReadByte() == 0) return false;
    record->Id = cursor.ReadInt32();
    record->Trigger = cursor.ReadByte();
    record->ConditionVariable = cursor.ReadInt32();
    record->ConditionValue = cursor.ReadInt32();
    record->OptionA = cursor.ReadByte();
    record->OptionB = cursor.ReadByte();
    cursor.ReadTextInto(&record->Name, COMMON_EVENT_NAME_BYTES);
    const int32_t commandCount = cursor.ReadInt32();
    if (commandCount == 0 || !cursor.CanHold(commandCount, 3)) return false;
    if (!ReadEventCommandList(cursor, &record->Commands, commandCount)) return false;
    Game_EventCommand& last = record->Commands.back();
    if (last.Arguments.empty()) last.Arguments.push_back(0);
    last.Arguments[0] = EVENT_SCRIPT_END_CODE;
    const int32_t extraCount = cursor.ReadInt32();
    if (!cursor.CanHold(extraCount, 1)) return false;
    Game_GrowTo(record->ExtraBytes, extraCount);
    cursor.ReadBytes(record->ExtraBytes.data(), extraCount);
    if (extraCount >= 1) cursor.ReadTextInto(&record->Note, COMMON_EVENT_NAME_BYTES);
    const uint8_t tag = cursor.ReadByte();
    if (cursor.Failed || tag == 0) return false;
    if (tag == COMMON_EVENT_TAG_END_BASIC) return true;
    if (tag != COMMON_EVENT_TAG_LISTS && tag != COMMON_EVENT_TAG_TEXTS) WarnUnexpectedTag();
    return ReadListPart(cursor, record) && ReadTaggedSections(cursor, record);
}

void ReloadCommonEventFile() {
    if (CommonEventList.empty()) ResizeCommonEventList(1);
    ReadCommonEventFile(COMMON_EVENT_FILE_NAME);
}

int32_t ReadCommonEventFile(const std::string& name) {
    const std::string path = GameFolder + name;
    if (!DataFileCursor.Load(path.c_str())) {
        ShowGameMessageBox(LookupMessageText(u"コモンイベントデータの読み込みに失敗しました"), LookupMessageText(u"読み込みエラー"));
        return 0;
    }
    return ReadLoadedCommonEvents(DataFileCursor, path);
}

int32_t ReadCommonEventBytes(const uint8_t* data, size_t bytes, const std::string& path) {
    DataFileCursor.Assign(data, bytes);
    return ReadLoadedCommonEvents(DataFileCursor, path);
}

int32_t ReadCommonEventExportFile(const std::string& path, int32_t start) {
    if (!DataFileCursor.Load(path.c_str())) return -1;
    return ReadLoadedExport(DataFileCursor, start);
}

int32_t ReadCommonEventExportBytes(const uint8_t* data, size_t bytes, int32_t start) {
    DataFileCursor.Assign(data, bytes);
    return ReadLoadedExport(DataFileCursor, start);
}
