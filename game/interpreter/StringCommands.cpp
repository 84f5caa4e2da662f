// Code 122, the string operation: a text from an operand source and an
// operation, stored into the target variable.
#include <algorithm>
#include <string>

#include "TvChar.h"
#include "data/BasicInfo.h"
#include "data/DataHooks.h"
#include "data/DataVersions.h"
#include "data/DatabaseAccess.h"
#include "data/GameFailureHooks.h"
#include "interpreter/CommandTable.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/StringOperation.h"
#include "interpreter/VariableCommands.h"
#include "interpreter/VariableStore.h"
#include "lang/MessageLookup.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "common/GameFolders.h"
#include "common/GameGlobals.h"
#include "common/TextHelpers.h"

namespace {

// Runs the string command: the option argument splits into a source, an operation and flags, the
// source yields an operand text, and the operation reshapes that operand or the target's current
// text. Both texts travel in one StringOperationState, and StoreResult joins them, current text
// first, into the target variable. Cutting operations also write the remainder back to the
// variable the operand came from, before the target is stored. Player input only starts here: its
// details are left in the runner and the rest of the command works on empty texts. A plain append
// tries a shorter path first, which adds straight to the stored string.
constexpr int32_t UTF8_FORMAT = 65001;
constexpr int32_t INPUT_MIN_LENGTH = 4;
constexpr int32_t INPUT_MAX_LENGTH = 5000;

enum : int32_t {
    SOURCE_TEXT = 0,
    SOURCE_VARIABLE = 1,
    SOURCE_INDIRECT = 2,
    SOURCE_INPUT = 3,
    OPTION_SOURCE_MASK = 0xF,
    OPTION_INDIRECT_TARGET = 0x10,
    OPTION_INPUT_CANCEL = 0x1000,
    OPTION_INPUT_KEEPS_TEXT = 0x2000,
    // Keeps bits 8 to 11 and bit 18, so the input and indirect flags drop out. Option 0x2113, for
    // example, splits into source 3, an indirect target, operation 0x100 and the flag that keeps
    // the text.
    OPTION_OPERATION_MASK = 0x40F00,
};

enum : int32_t {
    OPERATION_ASSIGN = 0x000,
    OPERATION_APPEND = 0x100,
    OPERATION_FIRST_LINE = 0x200,
    OPERATION_CUT_FIRST_LINE = 0x300,
    OPERATION_CUT_FIRST_CHARACTER = 0x400,
    OPERATION_READ_FILE = 0x500,
    OPERATION_WRITE_FILE = 0x600,
    OPERATION_LIST_FOLDER = 0x700,
    OPERATION_DELETE = 0x800,
    OPERATION_REPLACE = 0x900,
    OPERATION_BEFORE = 0xA00,
    OPERATION_AFTER = 0xB00,
    OPERATION_READ_BASE64 = 0xE00,
    OPERATION_APPEND_LOADED = 0xF00,
    OPERATION_TO_ESCAPES = 0x40000,
    OPERATION_CUT_LAST_CHARACTER = 0x40100,
};

bool NoTextInput() { return false; }
int32_t NoTextInputField(int32_t, bool, const std::string*) { return 0; }
std::string SameText(std::string text) { return text; }
// The idle record reads test play and the program folder too, through
// forms of its own: the running game's installer binds the named ones.
bool IdleTestPlay() { return InTestPlay(); }
std::string IdleProgramFolder() { return CurrentProgramFolder(); }
int32_t NoNumber(const std::string&) { return -1; }
bool NoName(int32_t, std::string*) { return false; }
bool NoMapEventGraphic(int32_t, int32_t*, std::string*) { return false; }

// Operations that work on what the target already holds. For the others Current stays empty, so
// the join in StoreResult yields the operand alone.
bool LoadsCurrentText(int32_t operation) {
    switch (operation) {
        case OPERATION_APPEND: case OPERATION_WRITE_FILE: case OPERATION_DELETE: case OPERATION_REPLACE:
        case OPERATION_BEFORE: case OPERATION_AFTER: case OPERATION_APPEND_LOADED: return true;
        default: return false;
    }
}

std::string WithoutCarriageReturns(const std::string& text) { return ReplaceAll(text, "\r", ""); }

// Bytes of the character at `at`: a control code by its length byte; at
// least one, never past the end.
size_t CharacterBytes(const std::string& text, size_t at, bool* valid) {
    int32_t bytes = 0;
    if (text[at] == TEXT_CONTROL_CODE) {
        // The byte after the marker counts what follows the marker, so a 2 gives 3 bytes in all. A
        // marker at the very end counts as one byte.
        bytes = at + 1 < text.size() ? int8_t(text[at + 1]) + 1 : 1;
    } else {
        bytes = Tovix::Base_GetCharBytes(UTF8_FORMAT, text.c_str() + at);
    }
    if (valid != nullptr) *valid = bytes > 0;
    // The lower bound of one keeps the walk in CutLastCharacter moving over bytes that form no
    // character; the upper bound keeps a cut inside the text. `at` must lie before the end.
    return std::min(size_t(std::max(bytes, 1)), text.size() - at);
}

}  // namespace

// The entries are matched by position, so their order must follow the fields of
// Game_StringCommandHooks.
const Game_StringCommandHooks IdleStringCommandHooks = {
    NoTextInput, NoTextInputField, SameText, IdleTestPlay, IdleProgramFolder, NoNumber, NoNumber, NoName,
    NoNumber, NoName, NoName, NoMapEventGraphic,
};
Game_StringCommandHooks StringCommandHooks = IdleStringCommandHooks;

namespace {

// The working texts of one command. An operation leaves its result in Current, in Operand or in
// both, and must clear whichever part should not be stored.
struct StringOperationState {
    Game_EventRunner& Runner;
    const Game_EventCommand& Command;
    int32_t Target;
    int32_t Source;
    std::string Current;
    std::string Operand;
};

std::string Expand(const StringOperationState& s, const std::string& text) {
    return ExpandForRunner(s.Runner, text);
}

std::string LoadOperand(StringOperationState& s) {
    const int32_t argument = CommandArgument(s.Command, 3);
    switch (s.Source) {
        case SOURCE_TEXT: return Expand(s, CommandText(s.Command, 1));
        case SOURCE_VARIABLE: return ResolveStringArgument(s.Runner, argument);
        // When the argument names a numeric variable, its value is the identifier of the string to
        // read; any other argument is read directly, as with source 1.
        case SOURCE_INDIRECT:
            if (IsNumericVariableId(argument)) return ResolveStringArgument(s.Runner, ResolveIntArgument(s.Runner, argument));
            return ResolveStringArgument(s.Runner, argument);
        default: return std::string();
    }
}

// Starts the player's text input; false when another one still runs.
bool StartTextInput(StringOperationState& s, int32_t option) {
    // Tested before any state is written, so a refused start leaves nothing behind and the command
    // reports COMMAND_NOT_DONE.
    if (StringCommandHooks.TextInputRunning()) return false;
    // Held in 64 bits so that the multiplication by three below cannot overflow before the clamp.
    // In older data 100 becomes 150, while 1 stays 1 and is then raised to 4.
    int64_t length = ResolveIntArgument(s.Runner, CommandArgument(s.Command, 3));
    // Older data counted input lengths in narrower characters.
    if (DataVersion() < DATA_VERSION_INPUT_LENGTH_AS_GIVEN) length = length * 3 / 2;
    length = std::clamp<int64_t>(length, INPUT_MIN_LENGTH, INPUT_MAX_LENGTH);
    const bool cancelAllowed = (option & OPTION_INPUT_CANCEL) != 0;
    RuntimeState.TextInputValue = 1;
    SystemState.TextInputState = 1;
    // The field shows what the player would type: escape text, not the
    // internal codes (a literal backslash's code becomes the backslash).
    std::string initial;
    if (option & OPTION_INPUT_KEEPS_TEXT) initial = StringCommandHooks.RestoreEscapeCodes(ResolveStringArgument(s.Runner, s.Target));
    // The text pointer refers to a local string and is good only for the duration of this call.
    s.Runner.TextInputHandle =
        StringCommandHooks.BeginTextInput(int32_t(length), cancelAllowed, (option & OPTION_INPUT_KEEPS_TEXT) ? &initial : nullptr);
    s.Runner.TextInputKeepsOnEnd = cancelAllowed ? 0 : 1;
    s.Runner.TextInputTarget = s.Target;
    // The target's text, if the operation loaded it, is kept with the runner. Both working texts
    // are then cleared, so the steps after this one have nothing of the old text to store.
    s.Runner.TextInputText = s.Current;
    s.Current.clear();
    s.Operand.clear();
    return true;
}

// Write-back rule A: the operand's variable of source 1 or 2.
void WriteBackLines(StringOperationState& s, const std::string& rest) {
    const int32_t argument = CommandArgument(s.Command, 3);
    if (s.Source == SOURCE_VARIABLE) {
        WriteVariableStringWatched(s.Runner, argument, rest);
    } else if (s.Source == SOURCE_INDIRECT) {
        // Uses the same test as LoadOperand, so the remainder goes back to the variable the text
        // was read from.
        WriteVariableStringWatched(s.Runner, IsNumericVariableId(argument) ? ResolveIntArgument(s.Runner, argument) : argument, rest);
    }
}

// Write-back rule B: source 2 follows the variable when its text is no text.
void WriteBackCharacters(StringOperationState& s, const std::string& rest) {
    const int32_t argument = CommandArgument(s.Command, 3);
    if (s.Source == SOURCE_VARIABLE) {
        WriteVariableStringWatched(s.Runner, argument, rest);
    } else if (s.Source == SOURCE_INDIRECT) {
        const bool indirect = ResolveStringArgument(s.Runner, argument) == VARIABLE_ERROR_TEXT;
        WriteVariableStringWatched(s.Runner, indirect ? ResolveIntArgument(s.Runner, argument) : argument, rest);
    }
}

// With "ab\ncd" the operand becomes "ab", and a cut writes "cd" back. Without a line feed the
// whole text is the line and a cut empties the source variable. The write-back comes before
// StoreResult, so when source and target are the same variable the line is what remains.
void FirstLine(StringOperationState& s, bool cut) {
    const std::string text = WithoutCarriageReturns(s.Operand);
    const int32_t feed = FindTextSkippingCodes(text, "\n", 0);
    s.Operand = feed < 0 ? text : text.substr(0, size_t(feed));
    if (cut) WriteBackLines(s, feed < 0 ? std::string() : text.substr(size_t(feed) + 1));
}

void CutFirstCharacter(StringOperationState& s) {
    size_t bytes = 0;
    if (!s.Operand.empty()) {
        bool valid = true;
        bytes = CharacterBytes(s.Operand, 0, &valid);
        // An unreadable first byte is reported but still cut as one byte, so repeated cuts keep
        // shortening the text.
        if (!valid) {
            ShowErrorWindow(
                LookupMessageText(u"【文字列操作】処理に失敗しました。ファイル読み込み時の文字コードが違う可能性があります(内部処理はUTF-8)"),
                s.Operand.c_str(), DataHooks.EventLocation().c_str());
        }
    }
    // Copied before the resize, which discards everything behind the first character.
    const std::string rest = s.Operand.substr(bytes);
    s.Operand.resize(bytes);
    WriteBackCharacters(s, rest);
}

void CutLastCharacter(StringOperationState& s) {
    size_t last = 0;
    // Character lengths can only be read forwards, so the walk starts at the beginning and
    // remembers where the latest character began. "abc" ends with last at 2: the operand becomes
    // "c" and "ab" is written back. An empty text leaves last at 0.
    for (size_t at = 0; at < s.Operand.size(); at += CharacterBytes(s.Operand, at, nullptr)) last = at;
    const std::string rest = s.Operand.substr(0, last);
    s.Operand.erase(0, last);
    WriteBackCharacters(s, rest);
}

void DeleteAll(StringOperationState& s) {
    // Each search starts again at 0, so a match formed by closing a gap is removed as well:
    // deleting "ab" from "aabb" leaves "ab", then nothing.
    for (int32_t at = FindTextSkippingCodes(s.Current, s.Operand, 0); at >= 0; at = FindTextSkippingCodes(s.Current, s.Operand, 0)) {
        s.Current.erase(size_t(at), s.Operand.size());
    }
    // The operand was only the pattern; left in place, it would be appended by StoreResult.
    s.Operand.clear();
}

void ReplaceEvery(StringOperationState& s) {
    // Expanded here because StoreResult expands the operand only and stores Current as it stands.
    const std::string replacement = Expand(s, CommandText(s.Command, 2));
    for (int32_t at = FindTextSkippingCodes(s.Current, s.Operand, 0); at >= 0;
         at = FindTextSkippingCodes(s.Current, s.Operand, at + int32_t(replacement.size()))) {
        s.Current.replace(size_t(at), s.Operand.size(), replacement);
    }
    s.Operand.clear();
}

// With "key=value" and the pattern "=", the match is at 3: before gives "key" and after gives
// "value". A missing pattern stores the marker text in place of the target's old content.
void BeforeOrAfter(StringOperationState& s, bool after) {
    const std::string pattern = WithoutCarriageReturns(s.Operand);
    const int32_t at = FindTextSkippingCodes(s.Current, pattern, 0);
    if (at < 0) s.Current = "<<NotFound>>";
    else s.Current = after ? s.Current.substr(size_t(at) + pattern.size()) : s.Current.substr(0, size_t(at));
    s.Operand.clear();
}

// An append to a string variable of the bank nobody watches adds to the
// variable's own text: what it stores is what reading the text, adding the
// operand and storing the whole back stores, without copying the text out
// and back (a text built up in a loop would be copied whole every time).
// Expanding escape codes only reads, so the text is the one read before.
bool AppendInPlace(StringOperationState& s) {
    const int32_t mapped = MapRunnerIdentifier(s.Runner, s.Target, true);
    // Declines before anything is changed, so the caller can run the ordinary path from the start.
    // Watched variables are left to that path because the direct addition below bypasses
    // WriteVariableStringWatched.
    if (mapped < VARIABLE_ID_STRING || mapped >= VARIABLE_ID_STRING_END || IsVariableWatchLogged(mapped)) return false;
    AccessedVariableStore().MapNumberOverride = s.Runner.JobMapId;
    s.Operand = LoadOperand(s);
    // The operand is expanded again after loading, just as StoreResult does, so both paths store
    // the same text.
    const std::string added = Expand(s, s.Operand);
    Game_VariableStore& store = AccessedVariableStore();
    const size_t index = size_t(mapped - VARIABLE_ID_STRING);
    // The bank grows on demand: index 5 in a bank of 3 strings enlarges it to 6, the new ones
    // empty.
    if (store.StringVariables.size() <= index) store.StringVariables.resize(index + 1);
    store.StringVariables[index] += added;
    store.MapNumberOverride = -1;
    return true;
}

void StoreResult(StringOperationState& s) {
    const std::string result = s.Current + Expand(s, s.Operand);
    // A numeric target receives the number read from the joined text, not from the operand alone.
    if (IsNumericVariableId(s.Target)) WriteVariableIntWatched(s.Runner, s.Target, TextToInt(result));
    else WriteVariableStringWatched(s.Runner, s.Target, result);
}

}  // namespace

uint8_t RunStringOperationCommand(Game_EventRunner& runner) {
    const Game_EventCommand& command = RunningCommand(runner);
    const int32_t option = CommandArgument(command, 2);
    const int32_t operation = option & OPTION_OPERATION_MASK;
    int32_t target = CommandArgument(command, 1);
    // The argument then names a variable whose value is the identifier of the real target.
    if (option & OPTION_INDIRECT_TARGET) target = ResolveIntArgument(runner, target);
    StringOperationState s{runner, command, target, option & OPTION_SOURCE_MASK, std::string(), std::string()};
    if (operation == OPERATION_APPEND && s.Source != SOURCE_INPUT && AppendInPlace(s)) return COMMAND_DONE;
    if (LoadsCurrentText(operation)) s.Current = ResolveStringArgument(runner, target);
    if (s.Source == SOURCE_INPUT) {
        if (!StartTextInput(s, option)) return COMMAND_NOT_DONE;
    } else {
        s.Operand = LoadOperand(s);
    }
    switch (operation) {
        case OPERATION_APPEND: case OPERATION_APPEND_LOADED: break;
        case OPERATION_FIRST_LINE: FirstLine(s, false); break;
        case OPERATION_CUT_FIRST_LINE: FirstLine(s, true); break;
        case OPERATION_CUT_FIRST_CHARACTER: CutFirstCharacter(s); break;
        case OPERATION_CUT_LAST_CHARACTER: CutLastCharacter(s); break;
        case OPERATION_DELETE: DeleteAll(s); break;
        case OPERATION_REPLACE: ReplaceEvery(s); break;
        case OPERATION_BEFORE: BeforeOrAfter(s, false); break;
        case OPERATION_AFTER: BeforeOrAfter(s, true); break;
        case OPERATION_TO_ESCAPES: s.Operand = ControlCodesToEscapes(s.Operand); break;
        case OPERATION_READ_FILE: case OPERATION_WRITE_FILE: case OPERATION_LIST_FOLDER: case OPERATION_READ_BASE64: {
            // Holds references to the working texts, so a result written to the operand there is
            // what StoreResult picks up.
            StringFileOperation file{runner, command, operation, s.Current, s.Operand};
            if (!RunStringFileOperation(file)) return COMMAND_DONE;
            break;
        }
        // Plain assignment lands here, as do operation values without a case such as 0xC00; they
        // store the expanded operand.
        default: break;
    }
    StoreResult(s);
    return COMMAND_DONE;
}
