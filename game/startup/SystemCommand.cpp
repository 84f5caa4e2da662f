/*
 * Carries out one event command whose argument 1 selects a restart, a new folder, a screen
 * picture, a file copy or a tile image setting. RegisterSystemCommandHandler ties RunSystemCommand
 * to the command code, and the operations read their text from the runner's current command. Paths
 * are relative to ProgramFolder and pass PathAllowed before the disk is touched. Tile image
 * settings go into five parallel lists in SystemState that must keep equal lengths. The event
 * continues whatever the outcome, since COMMAND_DONE is the sole result.
 */
#include "startup/SystemCommand.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "TvFile.h"
#include "TvGraphics.h"
#include "data/GameFailureHooks.h"
#include "interpreter/CommandTable.h"
#include "interpreter/EventRunner.h"
#include "interpreter/VariableCommands.h"
#include "lang/MessageLookup.h"
#include "message/TextControlCodes.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "common/FileHelpers.h"
#include "common/GameFolders.h"
#include "common/GameGlobals.h"
#include "startup/GameMain.h"
#include "common/GameText.h"

namespace fs = std::filesystem;

namespace {

// These numbers are matched against the argument held in the event command, so changing one
// changes what existing commands do.
enum : int32_t {
    SYSTEM_RESTART = 14,
    SYSTEM_MAKE_FOLDER = 16,
    SYSTEM_SAVE_SCREEN_JPEG = 17,
    SYSTEM_COPY_FILE = 18,
    SYSTEM_TILE_IMAGE = 20,
};
constexpr size_t COPY_PIECE_BYTES = 1 << 16;
// Holding values here keeps value * 10 + 9 well inside 64 bits, and the result fits an int32_t
// with either sign.
constexpr int32_t DECIMAL_LIMIT = 1000000000;

fs::path ProgramPath(const std::string& relative) {
    // The two parts are joined with nothing between them, so ProgramFolder has to end with its
    // separator.
    const std::string full = ProgramFolder + relative;
    // Going through u8string makes the path decode as UTF-8 rather than in the platform's narrow
    // encoding.
    return fs::path(std::u8string(full.begin(), full.end()));
}

// The command's text with its value escapes expanded, as a file name.
std::string ExpandedPath(const Game_EventRunner& runner) {
    return InterpreterMessages.ExpandFileName(CommandText(RunningCommand(runner), 1), runner, runner.JobMapId);
}

// False, after the message, for a path that could leave the game folder.
bool PathAllowed(const std::string& path) {
    if (IsSafeRelativePath(1, path)) return true;
    ShowErrorWindow(LookupMessageText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
                    path.c_str(), FormatEventLocation().c_str());
    return false;
}

void MakeFolder(const Game_EventRunner& runner) {
    // The folder name is used as written; value escapes are not expanded here, unlike in the other
    // operations.
    const std::string path = CommandText(RunningCommand(runner), 1);
    if (!PathAllowed(path)) return;
    std::error_code error;
    // The error_code form does not throw, and the error is dropped. A folder that already exists
    // is no error, and only the last level is made, so a missing parent means no folder.
    fs::create_directory(ProgramPath(path), error);
}

void SaveScreenJpeg(const Game_EventRunner& runner) {
    const std::string path = ExpandedPath(runner);
    // The check comes after the expansion because an escape's value may itself bring in path
    // parts.
    if (!PathAllowed(path)) return;
    Tovix::Graphics_SaveScreenRectJpeg(0, 0, ScreenWidth, ScreenHeight, (ProgramFolder + path).c_str(),
                                       SCREEN_JPEG_QUALITY, 0);
}

void CopyFileCommand(const Game_EventRunner& runner) {
    const std::string text = ExpandedPath(runner);
    // The first ">>" divides the text: "a.txt>>b.txt" copies a.txt to b.txt. Spaces around it stay
    // part of the names.
    const size_t split = text.find(">>");
    if (split == std::string::npos) {
        ShowErrorWindow("[Copy Error] Not found \">>\"", FormatEventLocation().c_str(), "");
        return;
    }
    const std::string from = text.substr(0, split), to = text.substr(split + 2);
    // Both names are checked before either file is opened, and a refused source means the target
    // is not checked, so at most one message appears.
    if (!PathAllowed(from) || !PathAllowed(to)) return;
    CopyGameFile(from, to);
}

void TileImageCommand(const Game_EventRunner& runner) {
    const std::string text = ExpandedPath(runner);
    if (text == "RESET") {
        Game_SystemState& s = SystemState;
        // The five lists are emptied together, which keeps their lengths equal for
        // SetTileImageEntry.
        s.TileImageFiles.clear();
        s.TileImageOffsetX.clear();
        s.TileImageOffsetY.clear();
        s.TileImageFrameCounts.clear();
        s.TileImageFrameIntervals.clear();
        return;
    }
    Game_TileImageEntry entry;
    if (!ParseTileImageEntry(text, &entry)) {
        ShowErrorWindow("[MapSetting Error] Not found \"=>\"", FormatEventLocation().c_str(), "");
        return;
    }
    SetTileImageEntry(entry);
}

// The field from `at` up to the separator (or the end); `at` moves past
// the separator, or to the end when there is none, which leaves every later
// field empty.
std::string NextField(const std::string& text, size_t* at, char separator) {
    if (*at >= text.size()) return {};
    const size_t end = text.find(separator, *at);
    const std::string field = text.substr(*at, end == std::string::npos ? std::string::npos : end - *at);
    *at = end == std::string::npos ? text.size() : end + 1;
    return field;
}

// The leading decimal number of a field (a sign, then digits); 0 when it
// starts with neither. Numbers beyond a billion are held there.
int32_t DecimalOf(const std::string& field) {
    size_t at = 0;
    while (at < field.size() && (field[at] == ' ' || field[at] == '\t')) ++at;
    const bool negative = at < field.size() && field[at] == '-';
    if (at < field.size() && (field[at] == '-' || field[at] == '+')) ++at;
    int64_t value = 0;
    for (; at < field.size() && field[at] >= '0' && field[at] <= '9'; ++at) {
        // The limit is applied after each digit, so a long run of digits cannot overflow.
        value = std::min<int64_t>(value * 10 + (field[at] - '0'), DECIMAL_LIMIT);
    }
    return int32_t(negative ? -value : value);
}

template <typename Value>
void GrowTo(std::vector<Value>& list, size_t size) {
    if (list.size() < size) list.resize(size);
}

}  // namespace

bool ParseTileImageEntry(const std::string& text, Game_TileImageEntry* entry) {
    const size_t arrow = text.find("=>");
    if (text.size() < 2 || arrow == std::string::npos) return false;
    // "a.png=>3,8,-4/2,10" gives the name a.png, number 3, offsets 8 and -4, frame count 2 and
    // interval 10. With "a.png=>3" the remaining fields are empty and read as 0.
    entry->Name = text.substr(0, arrow);
    size_t at = arrow + 2;
    entry->Number = DecimalOf(NextField(text, &at, ','));
    entry->OffsetX = DecimalOf(NextField(text, &at, ','));
    // The vertical offset ends at a slash, not a comma. In "3,8,4,2" it takes "4,2", which reads
    // as 4, and the frame fields stay 0.
    entry->OffsetY = DecimalOf(NextField(text, &at, '/'));
    entry->FrameCount = DecimalOf(NextField(text, &at, ','));
    entry->FrameInterval = DecimalOf(NextField(text, &at, ','));
    return true;
}

void SetTileImageEntry(const Game_TileImageEntry& entry) {
    // Entry 0 and 1 are never set; the bound comes before any list grows.
    if (entry.Number < 1 || entry.Number >= TILE_IMAGE_LAST_ENTRY) return;
    // Slots lie one above the entry number, so number 1 fills index 2 and the highest accepted
    // number fills index TILE_IMAGE_LAST_ENTRY.
    const size_t index = size_t(entry.Number) + 1;
    Game_SystemState& s = SystemState;
    // One length test serves all five lists because they grow and clear together. Growing one
    // alone would make the writes below run past the end of another.
    if (index >= s.TileImageFiles.size()) {
        GrowTo(s.TileImageFiles, index + 1);
        GrowTo(s.TileImageOffsetX, index + 1);
        GrowTo(s.TileImageOffsetY, index + 1);
        GrowTo(s.TileImageFrameCounts, index + 1);
        GrowTo(s.TileImageFrameIntervals, index + 1);
    }
    s.TileImageFiles[index] = entry.Name;
    s.TileImageOffsetX[index] = entry.OffsetX;
    s.TileImageOffsetY[index] = entry.OffsetY;
    // A count or interval that was left out, zero or negative becomes 1.
    s.TileImageFrameCounts[index] = std::max(entry.FrameCount, 1);
    s.TileImageFrameIntervals[index] = std::max(entry.FrameInterval, 1);
    // The next frame rebuilds the tile renderer (and its images in
    // tile-image mode).
    RuntimeState.TileByte = 1;
}

bool CopyGameFile(const std::string& from, const std::string& to) {
    // The source is opened first, so a missing one returns before the target is touched.
    std::ifstream source(ProgramPath(from), std::ios::binary);
    if (!source) return false;
    Tovix::ReplacingFile target;
    if (!target.Open(Utf8ToWide((ProgramFolder + to).c_str()))) return false;
    std::vector<char> piece(COPY_PIECE_BYTES);
    while (source) {
        source.read(piece.data(), std::streamsize(piece.size()));
        // The last read usually comes up short and ends the loop, yet its bytes still count: a
        // file of 70000 bytes is written as 65536 and then 4464. An empty source writes nothing.
        if (source.gcount() > 0) target.Write(piece.data(), size_t(source.gcount()));
    }
    // A read that stopped before the end leaves B as it was.
    if (source.bad()) return false;
    return target.Commit();
}

uint8_t RunSystemCommand(Game_EventRunner& runner) {
    switch (CommandArgument(RunningCommand(runner), 1)) {
    case SYSTEM_RESTART:
        // The quit state is set and the runner's list ended before RestartGame is called.
        RuntimeState.SceneState = SCENE_STATE_QUIT;
        EndEventRunnerList(runner);
        RestartGame();
        break;
    case SYSTEM_MAKE_FOLDER: MakeFolder(runner); break;
    case SYSTEM_SAVE_SCREEN_JPEG: SaveScreenJpeg(runner); break;
    case SYSTEM_COPY_FILE: CopyFileCommand(runner); break;
    case SYSTEM_TILE_IMAGE: TileImageCommand(runner); break;
    // Other values do nothing and still count as done.
    default: break;
    }
    return COMMAND_DONE;
}

void RegisterSystemCommandHandler() { SetEventCommandHandler(SYSTEM_COMMAND_CODE, RunSystemCommand); }
