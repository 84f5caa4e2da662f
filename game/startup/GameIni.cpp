/*
 * Reads and writes the settings file as key=value text. Reading goes from the raw bytes through
 * ParseGameIniText, which fills a Game_IniValues, and from there into the globals and the caller's
 * variables; writing gathers the same record from the globals and formats it with CR LF line ends.
 * Keys are found by searching the text, so their order is free, and a missing file or key leaves
 * the record's default in place.
 */
#include "startup/GameIni.h"

#include <climits>

#include "TvFile.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"
#include "common/GameFolders.h"
#include "common/GameGlobals.h"
#include "common/GameText.h"

using namespace Tovix;

int32_t SEandBGM = 3;
std::string Proxy;
std::string ProxyPort;
int32_t ScreenShotFlag = 1;
int32_t F12_Reset = 1;
int32_t Display_Number = 0;
int32_t Old_DirectX_Use = 0;
int32_t ClipBoard_Use = 1;
int32_t MainText_to_ClipBoard = 0;
int32_t SelectedText_to_ClipBoard_F2 = 0;
// Set once ReadGameIni has run, even if there was no file and the defaults were taken.
bool GameIniWasRead = false;

namespace {

constexpr char GameIniFileName[] = "Game.ini";

// How far a key's value reaches.
enum class ValueExtent { ToFirstLineEnd, LineText, OneCharacter, TwoCharacters };

bool IsAtoiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The leading decimal integer as the C library's atoi reads it, saturated
// instead of overflowing.
int32_t LeadingInteger(std::string_view text) {
    // Text without a leading number gives 0, and reading stops at the first character that is not
    // a digit, so "3#0" gives 3.
    size_t at = 0;
    while (at < text.size() && IsAtoiSpace(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        // The cap is one above INT32_MAX so that the lowest negative value can still be formed:
        // "-99999999999" ends as -2147483648, and the same digits without the sign as 2147483647.
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return int32_t(value);
}

// The value text of the first "key=" in the text; false when the key is
// missing.
bool FindValue(std::string_view text, std::string_view key, ValueExtent extent, std::string_view* value) {
    if (text.size() < key.size()) return false;
    size_t found = std::string_view::npos;
    // A match counts when '=' follows directly, so the search for "Proxy" passes over
    // "ProxyPort=". The start of the match is not checked: a new key that ends in an existing
    // key's name would be found in its place if it came earlier in the text.
    for (size_t from = 0; (from = text.find(key, from)) != std::string_view::npos; ++from) {
        if (from + key.size() < text.size() && text[from + key.size()] == '=') {
            found = from;
            break;
        }
    }
    if (found == std::string_view::npos) return false;
    const size_t start = found + key.size() + 1;
    size_t end = text.size();
    switch (extent) {
    case ValueExtent::ToFirstLineEnd: {
        // Looks for the first line end of the whole text, not of the key's line. A key further
        // down therefore gets everything up to the end of the text, and LeadingInteger stops at
        // the end of the number.
        const size_t lineEnd = text.find('\n');
        if (lineEnd != std::string_view::npos && lineEnd > start) end = lineEnd;
        break;
    }
    case ValueExtent::LineText: {
        const size_t lineEnd = text.find('\n', start);
        if (lineEnd != std::string_view::npos) end = lineEnd;
        // The line's carriage return is not part of the value; a file with
        // bare line feeds keeps its last character.
        if (end > start && text[end - 1] == '\r') --end;
        break;
    }
    case ValueExtent::OneCharacter:
        // One character is taken whatever follows, so "FrameSkip=12" gives 1. The bound keeps a
        // key at the very end of the text from reading past it.
        end = std::min(text.size(), start + 1);
        break;
    case ValueExtent::TwoCharacters:
        // Two characters leave room for a sign or a second digit, as in "-1" or "10".
        end = std::min(text.size(), start + 2);
        break;
    }
    *value = text.substr(start, end - start);
    return true;
}

// A missing key leaves the target as it was, but a key with nothing after the '=' sets it to 0.
void ReadNumber(std::string_view text, std::string_view key, ValueExtent extent, int32_t* target) {
    std::string_view value;
    if (FindValue(text, key, extent, &value)) *target = LeadingInteger(value);
}

// Takes the rest of the line; an empty value clears the target.
void ReadText(std::string_view text, std::string_view key, std::string* target) {
    std::string_view value;
    if (FindValue(text, key, ValueExtent::LineText, &value)) target->assign(value);
}

std::string GameIniPath() { return ProgramFolder + GameIniFileName; }

// The file's text: at most GAME_INI_READ_BYTES bytes, up to the first zero
// byte; empty when the file is missing.
std::string ReadGameIniFile() {
    const HANDLE_ID file = File_OpenRead(GameIniPath().c_str(), 0);
    // Empty text makes ParseGameIniText return the defaults, so a missing file is no error.
    if (file == -1) return {};
    std::string bytes(GAME_INI_READ_BYTES, '\0');
    const int64_t read = File_Read(bytes.data(), int64_t(bytes.size()), file);
    File_Close(file);
    // A failed read gives a negative count and is treated as an empty file.
    bytes.resize(read > 0 ? size_t(read) : 0);
    const size_t zero = bytes.find('\0');
    if (zero != std::string::npos) bytes.resize(zero);
    return bytes;
}

// The start marker and the frame skip have no global here, so the caller passes them in.
Game_IniValues CurrentValues(int32_t startMarker, int32_t frameSkip) {
    Game_IniValues values;
    values.Start = startMarker;
    values.SoftModeFlag = SoftModeFlag;
    values.WindowModeFlag = WindowModeFlag;
    values.SEandBGM = SEandBGM;
    values.FrameSkip = frameSkip;
    values.Proxy = Proxy;
    values.ProxyPort = ProxyPort;
    values.ScreenShotFlag = ScreenShotFlag;
    values.F12_Reset = F12_Reset;
    values.Display_Number = Display_Number;
    values.Old_DirectX_Use = Old_DirectX_Use;
    values.ClipBoard_Use = ClipBoard_Use;
    values.MainText_to_ClipBoard = MainText_to_ClipBoard;
    values.SelectedText_to_ClipBoard_F2 = SelectedText_to_ClipBoard_F2;
    return values;
}

}  // namespace

Game_IniValues ParseGameIniText(std::string_view file) {
    std::string text;
    text.reserve(file.size());
    // Spaces go first, so "Start = 1" is read like "Start=1". Those inside the proxy texts are
    // lost as well, while tabs stay.
    for (char c : file) {
        if (c != ' ') text.push_back(c);
    }
    Game_IniValues values;
    // The extents must fit what FormatGameIniText writes: SEandBGM is followed by a remark on its
    // line, which the one-character limit leaves out.
    ReadNumber(text, "Start", ValueExtent::ToFirstLineEnd, &values.Start);
    ReadNumber(text, "SoftModeFlag", ValueExtent::OneCharacter, &values.SoftModeFlag);
    ReadNumber(text, "WindowModeFlag", ValueExtent::TwoCharacters, &values.WindowModeFlag);
    ReadNumber(text, "SEandBGM", ValueExtent::OneCharacter, &values.SEandBGM);
    ReadNumber(text, "FrameSkip", ValueExtent::OneCharacter, &values.FrameSkip);
    ReadText(text, "Proxy", &values.Proxy);
    ReadText(text, "ProxyPort", &values.ProxyPort);
    ReadNumber(text, "ScreenShotFlag", ValueExtent::OneCharacter, &values.ScreenShotFlag);
    ReadNumber(text, "F12_Reset", ValueExtent::OneCharacter, &values.F12_Reset);
    ReadNumber(text, "Display_Number", ValueExtent::OneCharacter, &values.Display_Number);
    ReadNumber(text, "Old_DirectX_Use", ValueExtent::OneCharacter, &values.Old_DirectX_Use);
    ReadNumber(text, "ClipBoard_Use", ValueExtent::OneCharacter, &values.ClipBoard_Use);
    ReadNumber(text, "MainText_to_ClipBoard", ValueExtent::OneCharacter, &values.MainText_to_ClipBoard);
    ReadNumber(text, "SelectedText_to_ClipBoard_F2", ValueExtent::OneCharacter,
               &values.SelectedText_to_ClipBoard_F2);
    return values;
}

// The values fill the placeholders by position, so a new setting needs its line and its value at
// the same place in both lists, and the key spelled as ParseGameIniText searches for it.
std::string FormatGameIniText(const Game_IniValues& v) {
    const std::string lines = FillTemplate(
        LookupMessageText(u"Start=%d\nSoftModeFlag=%d\nWindowModeFlag=%d\nSEandBGM=%d  # 0:SE･BGMなし 1:SEのみ "
                          u"2:BGMのみ 3:SE+BGMあり\nFrameSkip=%d\nProxy=%s\nProxyPort=%s\nScreenShotFlag=%d\nF12_"
                          u"Reset=%d\nDisplay_Number=%d\nOld_DirectX_Use=%d\nClipBoard_Use=%d\nMainText_to_"
                          u"ClipBoard=%d\nSelectedText_to_ClipBoard_F2=%d\n"),
        {MessageNumber(v.Start), MessageNumber(v.SoftModeFlag), MessageNumber(v.WindowModeFlag),
         MessageNumber(v.SEandBGM), MessageNumber(v.FrameSkip), v.Proxy, v.ProxyPort, MessageNumber(v.ScreenShotFlag),
         MessageNumber(v.F12_Reset), MessageNumber(v.Display_Number), MessageNumber(v.Old_DirectX_Use),
         MessageNumber(v.ClipBoard_Use), MessageNumber(v.MainText_to_ClipBoard),
         MessageNumber(v.SelectedText_to_ClipBoard_F2)});
    // Lines end in CR LF on every platform, as a text-mode write gives on
    // Windows.
    std::string text;
    // The extra 16 bytes hold the carriage returns of the 14 lines.
    text.reserve(lines.size() + 16);
    for (char c : lines) {
        if (c == '\n') text.push_back('\r');
        text.push_back(c);
    }
    return text;
}

// Five values go to the caller and the others straight into the globals. The pointers are written
// without a check and must not be null. WriteGameIni saves SoftModeFlag, WindowModeFlag and
// SEandBGM from their globals, so the caller has to store those three there. The result is 1 in
// every case.
int ReadGameIni(int32_t* startMarker, int32_t* softMode, int32_t* windowMode, int32_t* soundSetting,
                int32_t* frameSkip) {
    const Game_IniValues values = ParseGameIniText(ReadGameIniFile());
    *startMarker = values.Start;
    *softMode = values.SoftModeFlag;
    *windowMode = values.WindowModeFlag;
    *soundSetting = values.SEandBGM;
    *frameSkip = values.FrameSkip;
    Proxy = values.Proxy;
    ProxyPort = values.ProxyPort;
    ScreenShotFlag = values.ScreenShotFlag;
    F12_Reset = values.F12_Reset;
    Display_Number = values.Display_Number;
    Old_DirectX_Use = values.Old_DirectX_Use;
    ClipBoard_Use = values.ClipBoard_Use;
    MainText_to_ClipBoard = values.MainText_to_ClipBoard;
    SelectedText_to_ClipBoard_F2 = values.SelectedText_to_ClipBoard_F2;
    GameIniWasRead = true;
    return 1;
}

// Returns 1 when the file was written; otherwise it shows a message box and returns 0.
int WriteGameIni(int32_t startMarker, int32_t frameSkip) {
    const std::string text = FormatGameIniText(CurrentValues(startMarker, frameSkip));
    const std::u16string path = Utf8ToWide(GameIniPath().c_str());
    if (File_WriteWholeReplacing(path.c_str(), text.data(), text.size()) == 0) return 1;
    ShowGameMessageBox(LookupMessageText(u"Game.iniに書き込めませんでした。\r\nアクセス権限などをご確認下さい。"),
                       LookupMessageText(u"書き込みエラー"));
    return 0;
}

// 0 selects the proxy, and every other number selects the port, here and in SetProxySetting.
std::string ProxySetting(int32_t which) { return which == 0 ? Proxy : ProxyPort; }
void SetProxySetting(int32_t which, const std::string& text) { (which == 0 ? Proxy : ProxyPort) = text; }
