// Common events: the game's shared, numbered scripts, read from
// BasicData/CommonEvent.dat, and further ones inserted from exported
// ".common" files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/EventCommand.h"
#include "data/FixedList.h"

class Game_DataFileCursor;

constexpr int32_t COMMON_EVENT_MAX_COUNT = 837552;
constexpr int32_t COMMON_EVENT_TEXT_COUNT = 100;
// The entries lists 1 to 5 hold in a new record (a read may grow them).
constexpr int32_t COMMON_EVENT_TEXT_LIST1_COUNT = 11;
constexpr int32_t COMMON_EVENT_BYTE_LIST2_COUNT = 10;
constexpr int32_t COMMON_EVENT_TEXT_LISTS3_COUNT = 10;
constexpr int32_t COMMON_EVENT_VALUE_LISTS4_COUNT = 10;
constexpr int32_t COMMON_EVENT_INT_LIST5_COUNT = 5;
constexpr int32_t COMMON_EVENT_NAME_BYTES = 512;
constexpr int32_t COMMON_EVENT_SHORT_TEXT_BYTES = 260;
constexpr int32_t COMMON_EVENT_LONG_TEXT_BYTES = 2048;
constexpr int32_t COMMON_EVENT_EXPORT_MAGIC = 0x030C386C;
constexpr int32_t COMMON_EVENT_EXPORT_MAGIC_UTF8 = 0x030C386D;

enum : uint8_t {
    COMMON_EVENT_VERSION_OLD = 0x8F,
    COMMON_EVENT_VERSION = 0x90,
    COMMON_EVENT_VERSION_NEW = 0xC9,
    COMMON_EVENT_TAG_END_BASIC = 0x8E,
    COMMON_EVENT_TAG_LISTS = 0x8F,
    COMMON_EVENT_TAG_TEXTS = 0x90,
    COMMON_EVENT_TAG_TEXT_A = 0x91,
    COMMON_EVENT_TAG_TEXT_B = 0x92,
};

struct Game_CommonEventRecord {
    Game_CommonEventRecord() = default;
    int32_t Id = 0;
    std::string Name;
    std::u16string NameWide;
    uint8_t Trigger = 0x20;
    int32_t ConditionVariable = 2000000;
    int32_t ConditionValue = 0;
    uint8_t OptionA = 0;
    uint8_t OptionB = 0;
    // One default command, made in place (a braced list would copy it).
    std::vector<Game_EventCommand> Commands = std::vector<Game_EventCommand>(1);
    std::vector<uint8_t> ExtraBytes{0};
    std::string Note;
    std::u16string NoteWide;
    // Lists 1 to 5 keep their starting values in nearly every record: they
    // are made only when one of them is written.
    Game_DefaultList<std::string, COMMON_EVENT_TEXT_LIST1_COUNT> TextList1;
    Game_FixedList<std::u16string, COMMON_EVENT_TEXT_LIST1_COUNT> TextList1Wide;
    Game_DefaultList<uint8_t, COMMON_EVENT_BYTE_LIST2_COUNT> ByteList2;
    Game_DefaultList<std::vector<std::string>, COMMON_EVENT_TEXT_LISTS3_COUNT> TextLists3;
    Game_FixedList<std::vector<std::u16string>, COMMON_EVENT_TEXT_LISTS3_COUNT> TextLists3Wide;
    Game_DefaultList<std::vector<int32_t>, COMMON_EVENT_VALUE_LISTS4_COUNT> ValueLists4;
    Game_DefaultList<int32_t, COMMON_EVENT_INT_LIST5_COUNT> IntList5;
    // Nearly every common event leaves these empty: they are made only when
    // one of them is written.
    Game_FixedList<std::string, COMMON_EVENT_TEXT_COUNT> Texts;
    Game_FixedList<std::u16string, COMMON_EVENT_TEXT_COUNT> TextsWide;
    int32_t ExtraIntA = 0;
    std::string ExtraTextA;
    std::u16string ExtraTextAWide;
    int32_t ExtraIntB = -1;
    std::string ExtraTextB;
    std::u16string ExtraTextBWide;
    bool operator==(const Game_CommonEventRecord&) const = default;
};

// Lists 1 to 5 as a new record has them.
void ResetCommonEventLists(Game_CommonEventRecord* record);

// The global list; the id of every record equals its index.
extern std::vector<Game_CommonEventRecord> CommonEventList;

// Exactly `count` records (new ones default), ids set to the indexes.
void ResizeCommonEventList(int32_t count);
// One record at the cursor; false on a zero start byte or section tag, a
// command count of 0 or any damage.
bool ReadCommonEvent(Game_DataFileCursor& cursor, Game_CommonEventRecord* record);
// GameFolder + name. 1 read; 0 failed (after a message box except for an
// unknown version or end byte).
int32_t ReadCommonEventFile(const std::string& name);
// The game's own common-event file, below the game folder.
constexpr const char* COMMON_EVENT_FILE_NAME = "BasicData/CommonEvent.dat";
// The game's common events read again from their file, the list given its
// first record when it has none (a reload from the map or a loaded save).
void ReloadCommonEventFile();
int32_t ReadCommonEventBytes(const uint8_t* data, size_t bytes, const std::string& path);
// Inserts the records of an exported file from list index `start` on.
// The number read, or -1 when the file cannot be opened, its magic is wrong
// or any record is damaged (the list is then unchanged).
int32_t ReadCommonEventExportFile(const std::string& path, int32_t start);
int32_t ReadCommonEventExportBytes(const uint8_t* data, size_t bytes, int32_t start);
