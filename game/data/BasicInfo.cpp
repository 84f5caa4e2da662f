/*
 * Fills the global BasicInfo record with the settings of Game.dat, from a file or from bytes in
 * memory. Both entry points load the shared DataFileCursor and pass it to ReadLoadedCursor, which
 * reads the header, the body and one check byte whose offset the body gives. The code page and
 * interface language are chosen partway through the body, before the texts are read. Only a record
 * that passes the check has its sizes and limits corrected; a rejected one is reported as damaged
 * and gives 0.
 */
#include "data/BasicInfo.h"

#include <string>

#include "TvChar.h"
#include "TvLog.h"
#include "data/DataFile.h"
#include "data/DataVersions.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"
#include "common/GameText.h"

using namespace Tovix;

Game_BasicInfo BasicInfo;

namespace {

constexpr uint8_t CHECK_BYTES[2] = {0xC2, 0xC3};
constexpr int32_t TILE_SIZES[4] = {16, 32, 40, 48};
constexpr int32_t DEFAULT_TILE_SIZE = 32;
constexpr int32_t DEFAULT_FRAME_RATE = 60;

// The hundreds are the part before the point and the rest is padded to two digits: 314 gives
// "3.14", 305 gives "3.05".
std::string VersionText(int32_t version) {
    char buffer[32];
    CharString_FormatN(buffer, sizeof buffer, "%d.%02d", version / 100, version % 100);
    return buffer;
}

void ReportDamaged() {
    ShowErrorWindow(LookupMessageText(u"基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めません"), "", "");
}

void WarnNewerTool(int32_t toolVersion) {
    const std::string text = FillMessage(LookupMessageText(
        u"編集されたゲームデータのバージョンよりGame.exeのバージョンの方が\r\n古いため、クラッシュする可能性があります。\r\nその場合は新しいGame.exeを使用してください。\r\n\r\nゲームデータのバージョン:%s\r\nGame.exeのバージョン:%s"),
        {VersionText(toolVersion), VersionText(PROGRAM_VERSION)});
    ShowGameMessageBox(text.c_str(), LookupMessageText(u"エラー"));
}

// A language the message table has no texts for (a damaged file) would
// turn every later message into the error string: it becomes Japanese.
int32_t KnownLanguage(int32_t language) {
    if (language == INTERFACE_LANGUAGE_JAPANESE || language == INTERFACE_LANGUAGE_ENGLISH) return language;
    Log_AddFormatUTF16(u"Game.dat の言語設定 %d は使えないため %d にします\n", int(language), int(INTERFACE_LANGUAGE_JAPANESE));
    return INTERFACE_LANGUAGE_JAPANESE;
}

// A code page setting below 1 counts as 1. From 2 on the interface is English whatever the
// language byte says, so that byte matters only for settings up to 1.
void ChooseCodePage() {
    const int32_t setting = BasicInfo.Bytes[BASIC_BYTE_CODE_PAGE];
    const int32_t language = BasicInfo.Bytes[BASIC_BYTE_LANGUAGE];
    GameCodePageIndex = setting < 1 ? 1 : setting;
    InterfaceLanguage = setting >= 2 ? INTERFACE_LANGUAGE_ENGLISH : KnownLanguage(language);
}

// Tile size and frame rate later divide and multiply: a value the player
// cannot use is replaced by the default and logged.
void ReplaceUnusableSizes() {
    int8_t& tile = BasicInfo.Bytes[BASIC_BYTE_TILE_SIZE];
    bool tileKnown = false;
    for (int32_t size : TILE_SIZES) tileKnown = tileKnown || tile == size;
    if (!tileKnown) {
        Log_AddFormatUTF16(u"Game.dat のタイルサイズ %d は使えないため %d にします\n", int(tile), int(DEFAULT_TILE_SIZE));
        tile = DEFAULT_TILE_SIZE;
    }
    int8_t& rate = BasicInfo.Bytes[BASIC_BYTE_FRAME_RATE];
    // The entries are signed bytes, so a stored 200 arrives here as -56 and is caught by the lower
    // bound.
    if (rate < 1 || rate > DEFAULT_FRAME_RATE) {
        Log_AddFormatUTF16(u"Game.dat のフレームレート %d は使えないため %d にします\n", int(rate), int(DEFAULT_FRAME_RATE));
        rate = DEFAULT_FRAME_RATE;
    }
}

// The indexes here are fixed and go up to 18, so Shorts must hold at least 19 entries; the
// constructor gives it 22.
void AdjustAfterRead() {
    std::vector<int16_t>& shorts = BasicInfo.Shorts;
    for (int32_t i = 1; i <= 14; ++i) {
        if (shorts[size_t(i)] < 1) shorts[size_t(i)] = 1;
    }
    auto clamp = [](int16_t& value, int16_t low, int16_t high) { value = value < low ? low : value > high ? high : value; };
    clamp(shorts[BASIC_SHORT_SCREEN_WIDTH], 100, 1920);
    clamp(shorts[BASIC_SHORT_SCREEN_HEIGHT], 100, 1440);
    // Without the free size the screen is 20 by 15 tiles, whatever the file stored: tiles of 16
    // give 320 x 240, tiles of 48 give 960 x 720. These products need no clamping, as they lie
    // within the limits above.
    if (BasicInfo.Bytes[BASIC_BYTE_FREE_SCREEN_SIZE] == 0) {
        shorts[BASIC_SHORT_SCREEN_WIDTH] = int16_t(BasicInfo.Bytes[BASIC_BYTE_TILE_SIZE] * 20);
        shorts[BASIC_SHORT_SCREEN_HEIGHT] = int16_t(BasicInfo.Bytes[BASIC_BYTE_TILE_SIZE] * 15);
    }
    if (BasicInfo.Utf8Flag == 0 && shorts[BASIC_SHORT_DATA_VERSION] >= DATA_VERSION_DEFAULT)
        shorts[BASIC_SHORT_DATA_VERSION] = DATA_VERSION_OF_CODE_PAGE_GAMES;
}

// The body after the header; false at the first field that runs past the
// end or does not fit its work area.
bool ReadBody(Game_DataFileCursor& cursor, bool warn, int32_t* checkOffset) {
    const int32_t byteCount = cursor.ReadInt32();
    // Each count comes from the file, so it is checked against the cursor before a list grows to
    // it.
    if (!cursor.CanHold(byteCount, 1)) return false;
    Game_GrowTo(BasicInfo.Bytes, byteCount);
    for (int32_t i = 0; i < byteCount; ++i) BasicInfo.Bytes[size_t(i)] = int8_t(cursor.ReadByte());
    ChooseCodePage();

    const int32_t textCount = cursor.ReadInt32();
    if (!cursor.CanHold(textCount, 4)) return false;
    Game_GrowTo(BasicInfo.Texts, textCount);
    for (int32_t i = 0; i < textCount; ++i) {
        // Read into a local first, so a failed read leaves the entry with its former text.
        std::string text = cursor.ReadText(BASIC_INFO_TEXT_BYTES);
        if (cursor.Failed) return false;
        BasicInfo.Texts[size_t(i)] = std::move(text);
    }

    *checkOffset = cursor.ReadInt32();
    cursor.ReadInt32();  // the count of the unused arrays at X and Y
    const int32_t shortCount = cursor.ReadInt32();
    if (!cursor.CanHold(shortCount, 2)) return false;
    Game_GrowTo(BasicInfo.Shorts, shortCount);
    for (int32_t i = 0; i < shortCount; ++i) BasicInfo.Shorts[size_t(i)] = cursor.ReadInt16();
    // Versions compare as whole numbers, so 315 warns against a program version of 314. The box
    // appears before the check byte is tested, so the data may still be rejected after it.
    if (warn && BasicInfo.Shorts[BASIC_SHORT_TOOL_VERSION] > PROGRAM_VERSION) WarnNewerTool(BasicInfo.Shorts[BASIC_SHORT_TOOL_VERSION]);
    cursor.ReadInt32();  // offset X
    cursor.ReadInt32();  // offset Y
    return !cursor.Failed;
}

int32_t ReadLoadedCursor(Game_DataFileCursor& cursor, bool warn) {
    bool ok = cursor.ReadHeader(DATA_FILE_GAME);
    BasicInfo.Utf8Flag = cursor.Utf8Flag;
    // Stays -1 when the header or body fails before the offset is read.
    int32_t checkOffset = -1;
    ok = ok && ReadBody(cursor, warn, &checkOffset);
    // The range test must come before the offset is used as an index into the data.
    ok = ok && checkOffset >= 0 && checkOffset < cursor.Size();
    if (ok) {
        const uint8_t check = cursor.Data()[checkOffset];
        ok = check == CHECK_BYTES[0] || check == CHECK_BYTES[1];
    }
    // Released only now because the check byte is read from the cursor's own data; success and
    // failure both pass here.
    cursor.Release();
    if (!ok) {
        ReportDamaged();
        return 0;
    }
    // Must run before AdjustAfterRead, which multiplies the tile size into the screen size.
    ReplaceUnusableSizes();
    AdjustAfterRead();
    return 1;
}

}  // namespace

// The defaults agree with each other: tiles of 32 and no free size give the 640 x 480 stored in
// Shorts.
Game_BasicInfo::Game_BasicInfo()
    : Bytes{32, 8, 8, 1, 60, 1, 0, 3, 0, 0, 0, 6, 6, 0, 0, 4, 4, 1, 0, 1, 0, 0,
            1,  1, 1, 1, 1,  1, 1, 1, 1, 1, 1, 1, 0},
      Shorts{0, 1, 1, 2, 2, 4, 4, 8, 8, 16, 16, 32, 32, 64, 64, 10000, 640, 480, 314, 0, 0, 0},
      Texts(BASIC_INFO_TEXT_COUNT) {
    Texts[BASIC_TEXT_TITLE] = LookupMessageText(u"新規ゲーム名");
    Texts[1] = "0000-0000";
    Texts[2] = std::string(12, '\0');
}

// A file that cannot be loaded leaves BasicInfo untouched. With `warn` off that is silent, while
// damaged data is reported either way.
int32_t ReadBasicInfoFile(const char* path, bool warn) {
    if (!DataFileCursor.Load(path)) {
        if (warn) {
            const std::string text = FillMessage(LookupMessageText(u"基本情報データ %s が見つかりません。\r\n\r\n以下のどちらかの理由が考えられます。\r\n\r\n・ファイルが存在しない。\r\n・暗号化ファイルとGame.exeのバージョンが異なる。"), {path});
            ShowGameMessageBox(text.c_str(), LookupMessageText(u"読み込みエラー"));
        }
        return 0;
    }
    return ReadLoadedCursor(DataFileCursor, warn);
}

int32_t ReadBasicInfoBytes(const uint8_t* data, size_t bytes, const char* path, bool warn) {
    DataFileCursor.Assign(data, bytes);
    return ReadLoadedCursor(DataFileCursor, warn);
}
