// Codes 220, 221 and 222: saving the game into a slot or a named file and
// loading one, and reading or writing one value of a save file without
// loading it. The save files themselves are the save manager's
// (InterpreterSaves); these handlers choose the file and guard its path.
#include <string>

#include "data/DataHooks.h"
#include "data/GameFailureHooks.h"
#include "interpreter/CommandTable.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/VariableStore.h"
#include "lang/MessageLookup.h"
#include "picture/SystemState.h"
#include "common/FileHelpers.h"

namespace {

enum : int32_t {
    SAVE_GAME = 0,
    LOAD_GAME = 1,
    LOAD_REPLAY = 2,
};

constexpr const char* DEFAULT_SAVE_NAME = "Save/SaveData";
constexpr uint32_t IDENTIFIER_IN_VARIABLE_BIT = 1;
constexpr size_t OPTION_ARGUMENT = 4;
constexpr int32_t TRANSITION_CODE = 162;
// The internal form of a literal backslash in a text.
constexpr const char LITERAL_BACKSLASH[] = "\x01\x02\x01";

struct SaveFile {
    int32_t Slot = 0;
    std::string Name;
};

void ReplaceEvery(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from)) text.replace(at, from.size(), to);
}

// A file name as a script wrote it: literal backslashes become backslashes
// and any run of them one.
std::string CleanFileName(std::string name) {
    ReplaceEvery(name, LITERAL_BACKSLASH, "\\");
    ReplaceEvery(name, "\\\\", "\\");
    return name;
}

SaveFile SlotFile(const Game_EventRunner& runner, int32_t argument) {
    return {ResolveIntArgument(runner, argument), DEFAULT_SAVE_NAME};
}

SaveFile NamedFile(const std::string& text) { return {0, CleanFileName(text)}; }

// False, after its error window, for a name that could leave the program's
// folder (a parent step, a root, a drive, ...).
bool PathIsSafe(const SaveFile& file) {
    if (IsSafeRelativePath(SAFE_PATH_LEVEL, file.Name)) return true;
    ShowErrorWindow(LookupMessageText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
                    file.Name.c_str(), DataHooks.EventLocation().c_str());
    return false;
}

// Codes 221 and 222: a numeric argument names a slot, a text one the file.
SaveFile ValueCommandFile(const Game_EventRunner& runner, int32_t argument) {
    if (IsNumericVariableId(argument)) return SlotFile(runner, argument);
    return NamedFile(ResolveStringArgument(runner, argument));
}

// A value inside a save file: the file and the value's identifier.
struct SaveValue {
    SaveFile File;
    int32_t Identifier = 0;
};

// The file (argument 2) and the identifier: argument 3, or the value of the
// variable it names when the option asks for that. False after the path's
// refusal.
bool ChooseSaveValue(const Game_EventRunner& runner, const Game_EventCommand& command, SaveValue* value) {
    value->File = ValueCommandFile(runner, CommandArgument(command, 2));
    const int32_t argument = CommandArgument(command, 3);
    const bool indirect = CommandArgumentCount(command) > OPTION_ARGUMENT &&
                          (uint32_t(CommandArgument(command, OPTION_ARGUMENT)) & IDENTIFIER_IN_VARIABLE_BIT);
    value->Identifier = indirect ? ResolveIntArgument(runner, argument) : argument;
    return PathIsSafe(value->File);
}

// A load replaces the running game, and with it the runners of parallel
// events in the middle of their frames: it is left to the main runner.
bool LoadAllowedIn(const Game_EventRunner& runner) {
    if (runner.Parallel < 1) return true;
    ShowErrorWindow(LookupMessageText(u"【エラー】クラッシュの危険があるため、並列実行イベント内でのロードはできません！"),
                    DataHooks.EventLocation().c_str(), "");
    return false;
}

// After a load into the running game `runner` may be gone (a called runner
// lives in the replaced main runner): only the new state is touched.
void TakeUpLoadedGame() {
    Game_EventRunner& main = SystemState.MainRunner;
    if (const Game_CommandRow* row = FindCommandRow(TRANSITION_CODE); row != nullptr && row->Handler != nullptr)
        row->Handler(main);
    EventStopFlag = true;
    main.List.Clear();
}

}  // namespace

uint8_t RunSaveLoadCommand(Game_EventRunner& runner) {
    InterpreterSaves.FlushPendingSaves();
    const Game_EventCommand& command = RunningCommand(runner);
    const int32_t argument = CommandArgument(command, 2);
    const std::string text = ResolveStringArgument(runner, argument);
    const SaveFile file = text == VARIABLE_ERROR_TEXT ? SlotFile(runner, argument) : NamedFile(text);
    if (!PathIsSafe(file)) return COMMAND_DONE;
    switch (CommandArgument(command, 1)) {
        case SAVE_GAME: InterpreterSaves.SaveGame(file.Slot, file.Name); break;
        case LOAD_GAME:
            if (LoadAllowedIn(runner) && InterpreterSaves.LoadSaveFile(file.Slot, true, false, file.Name)) TakeUpLoadedGame();
            break;
        case LOAD_REPLAY:
            // The save is read aside and the game restarts from the title
            // after the frame: no runner is replaced under the one asking,
            // so a parallel runner may ask too.
            if (InterpreterSaves.LoadSaveFile(file.Slot, false, true, file.Name)) EventStopFlag = true;
            break;
        default: break;
    }
    return COMMAND_DONE;
}

uint8_t RunSaveDataReadCommand(Game_EventRunner& runner) {
    const Game_EventCommand& command = RunningCommand(runner);
    SaveValue value;
    if (!ChooseSaveValue(runner, command, &value)) return COMMAND_DONE;
    const int32_t target = CommandArgument(command, 1);
    const SaveFile& file = value.File;
    if (IsNumericVariableId(target))
        WriteVariableIntWatched(runner, target, InterpreterSaves.ReadNumber(file.Slot, value.Identifier, file.Name));
    else
        WriteVariableStringWatched(runner, target, InterpreterSaves.ReadString(file.Slot, value.Identifier, file.Name));
    return COMMAND_DONE;
}

uint8_t RunSaveDataWriteCommand(Game_EventRunner& runner) {
    const Game_EventCommand& command = RunningCommand(runner);
    SaveValue value;
    if (!ChooseSaveValue(runner, command, &value)) return COMMAND_DONE;
    const int32_t source = CommandArgument(command, 1);
    const SaveFile& file = value.File;
    if (IsNumericVariableId(source))
        InterpreterSaves.WriteNumber(file.Slot, value.Identifier, ResolveIntArgument(runner, source), file.Name);
    else
        InterpreterSaves.WriteString(file.Slot, value.Identifier, ResolveStringArgument(runner, source), file.Name);
    return COMMAND_DONE;
}
