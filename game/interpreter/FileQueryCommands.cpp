// The string command's reach outside the variables: reading and writing text
// files below the program's folder, listing a folder, and queries about the
// running game.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "TvFile.h"
#include "data/DataHooks.h"
#include "data/DatabaseAccess.h"
#include "data/GameFailureHooks.h"
#include "interpreter/CommandTable.h"
#include "interpreter/EventRunner.h"
#include "interpreter/StringOperation.h"
#include "interpreter/Utf8Scan.h"
#include "interpreter/VariableCommands.h"
#include "interpreter/VariableStore.h"
#include "lang/MessageLookup.h"
#include "common/FileHelpers.h"
#include "common/GameText.h"
#include "common/TextHelpers.h"

using namespace Tovix;
namespace fs = std::filesystem;

namespace {

// Codes that RunStringFileOperation compares with the operation of the request. A request with any
// other code passes through with its operand untouched.
enum : int32_t {
    FILE_READ = 0x500,
    FILE_WRITE = 0x600,
    FOLDER_LIST = 0x700,
    FILE_READ_BASE64 = 0xE00,
};

// How ReadTextFile turns file bytes into text. EncodingMode yields 0 when the command lacks the
// argument, so a read without it detects the encoding. A write compares the same argument with 1
// to decide on the signature.
enum : int32_t {
    ENCODING_DETECT = 0,
    ENCODING_UTF8 = 1,
    ENCODING_CODE_PAGE = 2,
};

// Argument 4 (the file's text encoding, or the signature switch of a write)
// counts only when the command has it.
constexpr size_t ENCODING_ARGUMENT = 4;
constexpr int32_t TILESET_FILE_COUNT = 32;
// Added to a tile number before it is shown as text: tile 5 is answered as "<TILE>37".
constexpr int32_t TILE_NUMBER_OFFSET = 32;
inline constexpr std::string_view UTF8_SIGNATURE = "\xEF\xBB\xBF";
// Handed back as the text of a file that cannot be opened. The read still counts as done, so a
// script tells the case apart by comparing the text.
inline constexpr const char* NO_FILE_TEXT = "<NoFile>";
inline constexpr const char* NOT_FOUND_TEXT = "<<NotFound>>";

std::string Location() { return DataHooks.EventLocation(); }

void ShowTestPlay(const std::string& line1, const std::string& line2, const std::string& line3) {
    if (StringCommandHooks.IsTestPlay()) ShowErrorTexts(line1, line2, line3);
}

// A backslash separates folders as it does for the library's file layer and
// for the folders CreateFolderPath makes: the file goes where a read of the
// same path finds it, on every platform.
fs::path ProgramPath(const std::string& relative) {
    const std::string full = StringCommandHooks.ProgramFolder() + ReplaceAll(relative, "\\", "/");
    // Going through char8_t makes the path class take the bytes as UTF-8. A plain narrow string
    // would be read in the platform's own encoding, which on Windows can garble names outside
    // ASCII.
    return fs::path(std::u8string(full.begin(), full.end()));
}

// Gives 0 when the command is too short to have the argument: detection for a read, no signature
// for a write.
int32_t EncodingMode(const Game_EventCommand& command) {
    return CommandArgumentCount(command) > ENCODING_ARGUMENT ? CommandArgument(command, ENCODING_ARGUMENT) : 0;
}

// A read path the script may use; refusals are shown in test play only.
bool ReadPathAllowed(const std::string& path) {
    if (IsSafeRelativePath(1, path)) return true;
    ShowTestPlay(LookupMessageText(u"[文字列操作] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
                 LookupMessageText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"), Location());
    return false;
}

// The whole file through the library's file layer (folders, then archives).
bool ReadFileBytes(const std::string& path, std::string* bytes) {
    const std::string full = StringCommandHooks.ProgramFolder() + path;
    const HANDLE_ID handle = File_OpenRead(full.c_str(), 0);
    if (handle <= 0) return false;
    // The open file's own size: asking by path would open it a second time.
    const int64_t size = File_GetOpenSize(handle, full.c_str());
    // A negative size is taken as 0, since it would otherwise become a huge unsigned length.
    bytes->assign(size_t(std::max<int64_t>(size, 0)), '\0');
    const int64_t read = bytes->empty() ? 0 : File_Read(bytes->data(), int64_t(bytes->size()), handle);
    File_Close(handle);
    // Keeps just the bytes that arrived: 60 read of 100 leaves 60, and a failed read (negative)
    // leaves an empty text. Either way the result is true, because false is kept for a file that
    // did not open.
    bytes->resize(size_t(std::clamp<int64_t>(read, 0, int64_t(bytes->size()))));
    return true;
}

std::string ReadTextFile(const std::string& path, int32_t mode) {
    std::string bytes;
    if (!ReadFileBytes(path, &bytes)) return NO_FILE_TEXT;
    // The text ends at the first zero byte. Without one, find gives npos and the whole content is
    // taken.
    std::string text = bytes.substr(0, bytes.find('\0'));
    const bool signed8 = StartsWith(text, UTF8_SIGNATURE);
    // A signature settles the matter as UTF-8, even when the command asks for the code page.
    // Otherwise the text is converted on request, or in detect mode when its bytes are not valid
    // UTF-8. With ENCODING_UTF8 the bytes are kept unchecked.
    if (!signed8 && (mode == ENCODING_CODE_PAGE || (mode == ENCODING_DETECT && !IsValidUtf8(text.c_str())))) {
        text = CodePageToUtf8(text.c_str(), nullptr, GameLocale());
    }
    // The signature marks the encoding and is no part of the text, so the script does not get it.
    if (StartsWith(text, UTF8_SIGNATURE)) text.erase(0, UTF8_SIGNATURE.size());
    return text;
}

std::string DisplayWidth(const Game_EventRunner& runner, const std::string& argument) {
    // Each backslash, and each three-byte sequence 01 02 01, is counted as one plain character.
    // This comes before the expansion, so backslashes that the expansion brings in are not
    // replaced.
    std::string text = ReplaceAll(ReplaceAll(argument, "\\", "X"), "\x01\x02\x01", "X");
    text = ControlCodesToEscapes(ExpandForRunner(runner, text));
    // Line breaks take no width: "AB\r\nC" is scanned as "ABC". The pairs go first, as removing
    // "\n" alone would leave their "\r" behind to be scanned.
    text = ReplaceAll(ReplaceAll(text, "\r\n", ""), "\n", "");
    return IntToText(ScanUtf8Characters(text.c_str()));
}

std::string FileExists(const std::string& path) {
    // A refused path is answered like a missing file, with no message even in test play.
    if (!IsSafeRelativePath(1, path)) return "0";
    FIND_INFO_CHAR info;
    const std::string full = StringCommandHooks.ProgramFolder() + path;
    const FIND_HANDLE find = Stream_FindFirstChar(full.c_str(), &info);
    if (find == -1) return "0";
    Stream_FindClose(find);
    return "1";
}

std::string MapEventGraphicText(int32_t position) {
    int32_t tile = -1;
    std::string names;
    if (!StringCommandHooks.MapEventGraphic(position, &tile, &names)) return NOT_FOUND_TEXT;
    // A tile number of 0 or above takes precedence over the names. The starting value of -1 stands
    // for no tile.
    if (tile >= 0) return "<TILE>" + std::string(IntToText(tile + TILE_NUMBER_OFFSET));
    return names;
}

std::string NameOrNotFound(bool (*lookup)(int32_t, std::string*), int32_t number) {
    std::string text;
    return lookup(number, &text) ? text : std::string(NOT_FOUND_TEXT);
}

// The answer of a query word, or false when the text starts with none.
bool AnswerQuery(const Game_EventRunner& runner, const std::string& text, std::string* answer) {
    // A query word and the function that answers it. The function gets the text right after the
    // word, so "<<GET_TILE_FILENAME>>3" passes "3".
    struct Query {
        const char* Word;
        std::string (*Answer)(const Game_EventRunner& runner, const std::string& argument);
    };
    static const Query QUERIES[] = {
        {"<<GET_SOUNDTIME>>",
         [](const Game_EventRunner&, const std::string& a) {
             // A refused path gives a length of -1 without asking the hook.
             return std::string(IntToText(IsSafeRelativePath(1, a) ? StringCommandHooks.SoundLengthMs(a) : -1));
         }},
        {"<<GET_FILE_EXIST>>", [](const Game_EventRunner&, const std::string& a) { return FileExists(a); }},
        {"<<GET_MAPEVENT_ID_FROM_NAME>>",
         [](const Game_EventRunner&, const std::string& a) { return std::string(IntToText(StringCommandHooks.MapEventIdFromName(a))); }},
        {"<<GET_MAPEVENT_NAME_FROM_ID>>",
         [](const Game_EventRunner&, const std::string& a) { return NameOrNotFound(StringCommandHooks.MapEventNameFromId, TextToInt(a)); }},
        {"<<GET_COMMONEVENT_ID_FROM_NAME>>",
         [](const Game_EventRunner&, const std::string& a) { return std::string(IntToText(StringCommandHooks.CommonEventIdFromName(a))); }},
        {"<<GET_FILENAME_FROM_PICTURE>>",
         [](const Game_EventRunner&, const std::string& a) { return NameOrNotFound(StringCommandHooks.PictureText, TextToInt(a)); }},
        {"<<GET_TILE_FILENAME>>",
         [](const Game_EventRunner&, const std::string& a) {
             const int32_t index = TextToInt(a);
             // Valid indexes are 0 to 31; the hook is not called with others.
             if (index < 0 || index >= TILESET_FILE_COUNT) return std::string(NOT_FOUND_TEXT);
             return NameOrNotFound(StringCommandHooks.TileFileName, index);
         }},
        {"<<GET_MAPEV_FILENAME>>", [](const Game_EventRunner&, const std::string& a) { return MapEventGraphicText(TextToInt(a)); }},
        {"<<GET_STRING_WIDTH_COUNT>>", DisplayWidth},
    };
    // Every word in the table begins with "<<", so an ordinary path leaves here without a search
    // of the table.
    if (!StartsWith(text, "<<")) return false;
    for (const Query& query : QUERIES) {
        if (!StartsWith(text, query.Word)) continue;
        *answer = query.Answer(runner, text.substr(std::char_traits<char>::length(query.Word)));
        return true;
    }
    // A text that begins with "<<" but matches no word is not an error here: ReadOrQuery goes on
    // to treat it as a file path.
    return false;
}

// Queries are tried before the path check, since their text is not a path. On a refusal the result
// is false and the operand keeps its old text.
bool ReadOrQuery(StringFileOperation& op) {
    const std::string text = StringCommandHooks.RestoreEscapeCodes(op.Operand);
    if (AnswerQuery(op.Runner, text, &op.Operand)) return true;
    if (!ReadPathAllowed(text)) return false;
    op.Operand = ReadTextFile(text, EncodingMode(op.Command));
    return true;
}

// Encodes the bytes as they are. Unlike ReadTextFile it neither stops at a zero byte nor converts
// the encoding, so it suits binary files.
bool ReadBase64(StringFileOperation& op) {
    const std::string path = StringCommandHooks.RestoreEscapeCodes(op.Operand);
    if (!ReadPathAllowed(path)) return false;
    std::string bytes;
    op.Operand = ReadFileBytes(path, &bytes) ? EncodeBase64(bytes.data(), bytes.size()) : std::string(NO_FILE_TEXT);
    return true;
}

bool NamesBaseDataFile(const std::string& path) {
    std::string upper = path;
    // Only ASCII letters are raised, so the bytes of multi-byte UTF-8 characters stay intact and
    // the result does not depend on the locale.
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    const bool inBaseData = upper.find("BASICDATA\\") != std::string::npos || upper.find("BASICDATA/") != std::string::npos;
    // Both parts are looked for anywhere in the path: "Data/BasicData/Game.dat" matches, and so
    // does "BasicData/x.dat.txt".
    return inBaseData && (upper.find(".DAT") != std::string::npos || upper.find(".PROJECT") != std::string::npos);
}

void WriteFile(StringFileOperation& op) {
    const std::string& operand = op.Operand;
    if (operand.empty() && StringCommandHooks.IsTestPlay()) {
        ShowErrorTexts(LookupMessageText(u"[文字列操作] テスト専用エラー:書き込み先が空欄です。ファイル出力しませんでした。"), Location(), "");
        return;
    }
    // Tested on the operand before its escape codes are restored. Two dots anywhere are enough, so
    // a name like "a..b.txt" is refused too.
    if (operand.find(':') != std::string::npos || operand.find("..") != std::string::npos) {
        ShowTestPlay(LookupMessageText(u"[文字列操作] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
                     LookupMessageText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"), Location());
        return;
    }
    const std::string path = StringCommandHooks.RestoreEscapeCodes(operand);
    // Restoring the escape codes can change the text, so the path that will really be used is
    // tested again. This refusal is shown outside test play as well.
    if (!IsSafeRelativePath(1, path)) {
        ShowErrorTexts(LookupMessageText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"), operand, Location());
        return;
    }
    // Tested before any folder is made, so a refused path leaves nothing behind.
    if (NamesBaseDataFile(path)) {
        ShowErrorTexts(LookupMessageText(u"【文字列操作】Basicdataと名の付くフォルダ内に.datや.projectファイルを出力することはできません。"), path,
             Location());
        return;
    }
    // Opening a file for writing does not create its folders, so they must be made first.
    CreateFolderPath(path, StringCommandHooks.ProgramFolder());
    // Existing content is replaced. Binary mode keeps the runtime from changing line ends a second
    // time on Windows, as they are converted by hand below.
    std::ofstream file(ProgramPath(path), std::ios::binary | std::ios::trunc);
    if (!file) {
        ShowErrorTexts(LookupMessageText(u"【テキスト出力】 ファイルを出力できませんでした。"),
             LookupMessageText(u"フォルダが存在しないか、アクセス制限されている可能性があります"), path);
        return;
    }
    std::string content = StringCommandHooks.RestoreEscapeCodes(op.Current);
    // A text that already starts with the signature does not get another.
    if (EncodingMode(op.Command) == 1 && !StartsWith(content, UTF8_SIGNATURE)) content.insert(0, UTF8_SIGNATURE);
    // Line ends as a text-mode write makes them on the platform the files are for.
    content = ReplaceAll(content, "\n", "\r\n");
    file.write(content.data(), std::streamsize(content.size()));
}

bool ListFolder(StringFileOperation& op) {
    const std::string path = StringCommandHooks.RestoreEscapeCodes(op.Operand);
    if (!IsSafeRelativePath(1, path)) {
        ShowTestPlay(LookupMessageText(u"[文字列操作] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"), path, Location());
        return false;
    }
    // With an error code passed, the file system calls report failures through it instead of
    // throwing.
    std::error_code error;
    const fs::path folder = ProgramPath(path);
    // An empty path stands for the program folder itself, so it skips this test.
    if (!path.empty() && !fs::exists(folder, error)) {
        ShowErrorTexts(LookupMessageText(u"【文字列操作】指定されたフォルダが存在しません。"), path, Location());
        return false;
    }
    // Something that exists but is not a folder gives the error text as its result, and the
    // operation still counts as answered.
    if (!fs::is_directory(path.empty() ? ProgramPath(".") : folder, error)) {
        op.Operand = VARIABLE_ERROR_TEXT;
        return true;
    }
    // Listed without changing the current directory; sorted, so every
    // platform lists a folder alike.
    std::vector<std::string> names;
    // An error while stepping ends the loop, and the names gathered so far are still returned.
    for (fs::directory_iterator it(path.empty() ? ProgramPath(".") : folder, error), end; !error && it != end; it.increment(error)) {
        const std::u8string name = it->path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    // Compared byte by byte, so "B.txt" comes before "a.txt".
    std::sort(names.begin(), names.end());
    std::string joined;
    // The break goes between names, not after the last: "a.txt\nb.txt". An empty folder gives an
    // empty text.
    for (const std::string& name : names) joined += (joined.empty() ? "" : "\n") + name;
    op.Operand = joined;
    return true;
}

}  // namespace

// True means the operand holds the text to go on with, be it a result, a marker such as "<NoFile>"
// or the untouched operand of an unknown operation. False means there is none: a read or listing
// was refused, or the operation was a write, which gives false whether or not it succeeded.
bool RunStringFileOperation(StringFileOperation& op) {
    switch (op.Operation) {
        case FILE_READ: return ReadOrQuery(op);
        case FILE_READ_BASE64: return ReadBase64(op);
        case FOLDER_LIST: return ListFolder(op);
        case FILE_WRITE: WriteFile(op); return false;
        default: return true;
    }
}
