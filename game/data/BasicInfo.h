// Game.dat: the game's fixed settings (title, tile and screen size, frame
// rate, code page, fonts, speeds, versions and switches) in one global record
// that the rest of the player consults by list and index.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t BASIC_INFO_BYTE_COUNT = 35;
constexpr int32_t BASIC_INFO_SHORT_COUNT = 22;
constexpr int32_t BASIC_INFO_TEXT_COUNT = 13;
constexpr int32_t BASIC_INFO_TEXT_BYTES = 512;
// The program's own version, times 100.
constexpr int32_t PROGRAM_VERSION = 314;

enum : int32_t {
    BASIC_BYTE_TILE_SIZE = 0,
    BASIC_BYTE_FRAME_RATE = 4,
    BASIC_BYTE_CODE_PAGE = 17,
    // 1: the game runs on while its window is inactive.
    BASIC_BYTE_ALWAYS_RUN = 19,
    BASIC_BYTE_LANGUAGE = 20,
    BASIC_BYTE_FREE_SCREEN_SIZE = 21,
    BASIC_SHORT_DATA_VERSION = 15,
    BASIC_SHORT_SCREEN_WIDTH = 16,
    BASIC_SHORT_SCREEN_HEIGHT = 17,
    BASIC_SHORT_TOOL_VERSION = 18,
    BASIC_TEXT_TITLE = 0,
    // Shown after the title in the window caption.
    BASIC_TEXT_TITLE_PLUS = 8,
};

struct Game_BasicInfo {
    Game_BasicInfo();
    std::vector<int8_t> Bytes;
    std::vector<int16_t> Shorts;
    std::vector<std::string> Texts;
    int32_t Utf8Flag = -1;
};

extern Game_BasicInfo BasicInfo;

// Entries of the record by index; 0 for an index the record does not hold.
inline int32_t BasicByte(int32_t index) {
    return size_t(index) < BasicInfo.Bytes.size() ? BasicInfo.Bytes[size_t(index)] : 0;
}
inline int32_t BasicShort(int32_t index) {
    return size_t(index) < BasicInfo.Shorts.size() ? BasicInfo.Shorts[size_t(index)] : 0;
}
// The game's data version (times 100); the thresholds at which the player
// changes behaviour are named in data/DataVersions.h.
inline int32_t DataVersion() { return BasicShort(BASIC_SHORT_DATA_VERSION); }
// One text of BasicInfo; empty past the list's end.
inline std::string BasicInfoText(int32_t index) {
    return size_t(index) < BasicInfo.Texts.size() ? BasicInfo.Texts[size_t(index)] : std::string();
}

// Reads Game.dat (UTF-8 path) into BasicInfo; `warn` enables the message
// boxes for a missing file and for data of a newer tool. 1: read; 0: not
// read. Entries read before a failure stay in the record.
int32_t ReadBasicInfoFile(const char* path, bool warn);
// The same over bytes already in memory (`path` names them in messages).
int32_t ReadBasicInfoBytes(const uint8_t* data, size_t bytes, const char* path, bool warn);
