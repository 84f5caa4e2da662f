// Commands that steer a runner or talk to the player through the message
// windows: messages, choices, debug text, conditions, erase event, end of
// the game and label jumps.
#include <algorithm>
#include <cstdlib>

#include "data/DataHooks.h"
#include "data/DatabaseAccess.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "interpreter/CommandTable.h"
#include "interpreter/EventCompile.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/VariableStore.h"
#include "lang/MessageLookup.h"
#include "picture/RuntimeState.h"
#include "common/GameGlobals.h"
#include "common/TextHelpers.h"

int32_t ReadCompiledOperand(const Game_EventCommand& command, size_t index);

namespace {

// Caps the option texts only. The option count packed into the command is read separately and can
// be any value from 0 to 15.
constexpr size_t CHOICE_OPTION_LIMIT = 10;
// Equal to the largest value the four-bit count field can hold, so after the 0xF mask this limit
// never shortens the list.
constexpr int32_t CONDITION_MAX_COMPARISONS = 15;

// Shared by nearly every command here, so that labels, options and compared texts see escape codes
// in the context of the same runner.
std::string Expand(const std::string& text, const Game_EventRunner& runner) {
    return InterpreterMessages.ExpandEscapeCodes(text, runner);
}

// ON= / OFF= and the number of a watch text. True for on.
bool ParseWatchText(std::string rest, const Game_EventRunner& runner, int32_t* number) {
    // Stays false unless the text starts with "ON=", so a bare number with neither prefix switches
    // the watch off. The prefix is matched before expansion and must be typed literally, while the
    // number after it may come from an escape code: "ON=" followed by a code that expands to 12
    // gives true and 12. Text that holds no number gives 0.
    bool on = false;
    if (StartsWith(rest, "ON=")) {
        on = true;
        rest.erase(0, 3);
    } else if (StartsWith(rest, "OFF=")) {
        rest.erase(0, 4);
    }
    *number = int32_t(std::strtol(Expand(rest, runner).c_str(), nullptr, 10));
    return on;
}

void ReportMissingMapEvent(int32_t identifier) {
    ShowErrorWindow(FillMessage(LookupMessageText(u"マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d"),
                                {MessageNumber(identifier)})
                        .c_str(),
                    DataHooks.EventLocation().c_str(), "");
}

// The callers change their watch set first and log afterwards, so a watch takes effect even while
// the log window is closed.
void LogWatchChange(const std::string& line) {
    if (InterpreterHost.DebugLogOpen()) AppendDebugLine(line);
}

void RunPictureWatchText(const Game_EventRunner& runner, const std::string& rest) {
    int32_t number = 0;
    const bool on = ParseWatchText(rest, runner, &number);
    if (on)
        PictureWatchSet.insert(number);
    else
        PictureWatchSet.erase(number);
    LogWatchChange(FillMessage(on ? LookupMessageText(u"# 開始 ﾋﾟｸﾁｬ番号監視 %d") : LookupMessageText(u"# 終了 ﾋﾟｸﾁｬ番号監視 %d"),
                               {MessageNumber(number)}));
}

// Identifiers that mean "this common event" or "this map event" are turned into the absolute
// identifier before they are stored, because the watch set outlives the command and keeps no
// runner to resolve them with later.
void RunValueWatchText(const Game_EventRunner& runner, const std::string& rest) {
    int32_t number = 0;
    const bool on = ParseWatchText(rest, runner, &number);
    int32_t identifier = number;
    if (number >= VARIABLE_ID_THIS_COMMON_SELF && number < VARIABLE_ID_THIS_COMMON_SELF_END) {
        // The last two digits select the variable inside the block that belongs to the runner's
        // common event.
        identifier = VARIABLE_ID_COMMON_SELF + runner.CommonId * COMMON_SELF_INTEGER_COUNT + number % 100;
    } else if (number >= VARIABLE_ID_THIS_EVENT_FIELD && number < VARIABLE_ID_THIS_EVENT_FIELD_END) {
        // Ten identifiers are reserved per event: for event 7 and a number ending in 3 the offset
        // from the base is 73.
        identifier = VARIABLE_ID_EVENT_FIELD + runner.EventId * 10 + number % 10;
    } else if (number >= VARIABLE_ID_THIS_MAP_SELF && number < VARIABLE_ID_THIS_MAP_SELF_END) {
        // An EventId of -1 means the runner has no map event, and multiplying it would give an
        // identifier below the map self block. The return leaves the watch set and the log as they
        // were.
        if (runner.EventId == -1) {
            ReportMissingMapEvent(number);
            return;
        }
        identifier = VARIABLE_ID_MAP_SELF + runner.EventId * 10 + number % 10;
    }
    if (on)
        VariableWatchSet.insert(identifier);
    else
        VariableWatchSet.erase(identifier);
    LogWatchChange(FillMessage(on ? LookupMessageText(u"# 開始 変数監視=> %d") : LookupMessageText(u"# 停止 変数監視=> %d"),
                               {MessageNumber(identifier)}));
}

void LogDebugText(const Game_EventRunner& runner, const std::string& text) {
    // Tested first so that no text is expanded for a closed log.
    if (!InterpreterHost.DebugLogOpen()) return;
    // Line feeds are converted after the expansion, so those brought in by variable values are
    // covered too. Control codes are turned back last, which makes them readable in the log.
    const std::string shown = InterpreterMessages.ControlCodesToEscapes(ReplaceAll(Expand(text, runner), "\n", "\r\n"));
    AppendDebugLine(shown + CurrentLocationSuffix());
}

// Gives the one-based number of the first comparison that holds, or 0 when none does. Argument 1
// carries the count in its low four bits, and each comparison takes three arguments from argument
// 2 on: comparison 1 (the second) reads left, right and flags from arguments 5, 6 and 7.
int32_t NumericConditionResult(const Game_EventRunner& runner, const Game_EventCommand& command) {
    const int32_t count = std::min(CommandArgument(command, 1) & 0xF, CONDITION_MAX_COMPARISONS);
    for (int32_t k = 0; k < count; ++k) {
        const int32_t leftArgument = CommandArgument(command, size_t(2 + 3 * k));
        const int32_t rightArgument = CommandArgument(command, size_t(3 + 3 * k));
        const int32_t flags = CommandArgument(command, size_t(4 + 3 * k));
        const int32_t left = ResolveIntArgument(runner, leftArgument);
        // Bit 0x10 of the flags makes the right argument a literal number. Without it, a value
        // that looks like a variable identifier is resolved. The low four bits are the comparison
        // operator.
        const int32_t right = (flags & 0x10) ? rightArgument : ResolveIntArgument(runner, rightArgument);
        if (CompareValues(Game_ComparisonForm::Branch, flags & 0xF, left, right)) return k + 1;
    }
    return 0;
}

// Works from the jump slots instead of the arguments: slot 1 holds the count, the slots from 2 on
// the operators, and those from CONDITION_FIRST_CASE_SLOT on the line of each case. Operands are
// read in pairs, so comparison 2 uses operands 4 and 5. The first comparison that holds wins.
void RunPreparedNumericCondition(Game_EventRunner& runner, const Game_EventCommand& command) {
    // The line jump below selects the case, so the branch state records no case number. It is set
    // before the loop so that both ways out leave the same state.
    runner.BranchStates[command.Indent] = BRANCH_DONE;
    const int32_t count = std::min(CommandJumpSlot(command, 1), CONDITION_MAX_COMPILED_COMPARISONS);
    for (int32_t k = 0; k < count; ++k) {
        const int32_t left = ReadCompiledOperand(command, size_t(k) * 2);
        const int32_t right = ReadCompiledOperand(command, size_t(k) * 2 + 1);
        if (CompareValues(Game_ComparisonForm::Branch, CommandJumpSlot(command, size_t(2 + k)), left, right)) {
            SetRunnerLine(runner, CommandJumpSlot(command, size_t(CONDITION_FIRST_CASE_SLOT + k)));
            return;
        }
    }
    SetRunnerLine(runner, CommandJumpSlot(command, CONDITION_ELSE_SLOT));
}

// An id with no event on the current map is passed over without a report.
void StartErase(int32_t eventId, int32_t frames) {
    if (InterpreterMap.MapEventExists(eventId)) InterpreterMap.StartMapEventErase(eventId, frames);
}

}  // namespace

// ---------------------------------------------------------------------------

// Opens the choice window for a choice command; 0 when every option is
// empty (the cancel case is taken at once).
uint8_t ShowChoices(Game_EventRunner& runner, const Game_EventCommand& command) {
    Game_InterpreterMessages& messages = InterpreterMessages;
    messages.SetChoiceClosesByItself(false);
    // Three four-bit fields, lowest first: option count, cancel value plus 2, option flags. For
    // example 0x123 gives 3 options, cancel value 0 and flags 1. A stored cancel field of 0
    // becomes -2.
    const uint32_t packed = uint32_t(CommandArgument(command, 1));
    Game_ChoiceSetup setup;
    setup.OptionCount = int32_t(packed & 0xF);
    bool anyText = false;
    // The window keeps ten options; further texts are left out.
    const size_t count = std::min(command.Texts.size(), CHOICE_OPTION_LIMIT);
    for (size_t i = 0; i < count; ++i) {
        std::string option = Expand(command.Texts[i], runner);
        // Judged after expansion, so an option made only of codes that expand to nothing counts as
        // empty.
        anyText = anyText || !option.empty();
        // Empty options get their line break as well, which keeps line n of the text in step with
        // option n.
        setup.Text += option + "\n";
        setup.Options.push_back(std::move(option));
    }
    setup.CancelValue = int32_t((packed >> 4) & 0xF) - 2;
    setup.OptionFlags = int32_t((packed >> 8) & 0xF);
    setup.Indent = command.Indent;
    // Set before the window opens; the all-empty case has to take it back, since no window will be
    // there to end the wait.
    runner.WaitMessage = 1;
    if (!anyText) {
        messages.SetChoiceClosesByItself(true);
        messages.SetMessageClosesByItself(false);
        messages.ClearChoiceText();
        // Adding 2 restores the packed field and matches what the choice window stores when it
        // closes on cancel, so the following branch commands cannot tell the two apart. With 0x123
        // the state becomes 2.
        runner.BranchStates[command.Indent] = setup.CancelValue + 2;
        runner.WaitMessage = 0;
        return COMMAND_NOT_DONE;
    }
    messages.ShowChoices(runner, setup);
    return COMMAND_DONE;
}

uint8_t RunMessageCommand(Game_EventRunner& runner) {
    Game_InterpreterMessages& messages = InterpreterMessages;
    // Leaves before anything is changed, so a message or choice still on screen is not
    // overwritten.
    if (messages.WindowsBusy()) return COMMAND_NOT_DONE;
    std::string text = messages.ExpandMessageText(CommandText(RunningCommand(runner), 1), runner);
    // A window counts as shown only while its text is not empty, so a blank message needs at least
    // one character to hold the runner.
    if (text.empty()) text = " ";
    runner.WaitMessage = 1;
    messages.ShowMessage(runner, text);
    messages.CopyMessageToClipboard(text);
    messages.SetMessageClosesByItself(false);
    const std::vector<Game_EventCommand>* list = GetRunnerList(runner);
    // Computed in 64 bits and checked against the list, so a message on the last line simply has
    // no choice to join.
    const int64_t next = int64_t(runner.Line) + 1;
    // Code 102 is the choice command. When it directly follows the message, both windows open in
    // this one step and the runner's line moves onto the choice.
    if (list && next >= 0 && next < int64_t(list->size()) && CommandCode((*list)[size_t(next)]) == 102) {
        runner.Line = int32_t(next);
        const Game_EventCommand choices = (*list)[size_t(next)];
        // The attach flag is set before the window opens and withdrawn if all options turned out
        // empty.
        messages.SetChoiceAttach(0, 1);
        if (ShowChoices(runner, choices) == COMMAND_NOT_DONE) messages.SetChoiceAttach(0, 0);
    }
    return COMMAND_DONE;
}

uint8_t RunChoiceCommand(Game_EventRunner& runner) {
    if (InterpreterMessages.WindowsBusy()) return COMMAND_NOT_DONE;
    // A choice reached on its own belongs to no message, so flags left by an earlier joined choice
    // are cleared.
    InterpreterMessages.SetChoiceAttach(0, 0);
    const Game_EventCommand choices = RunningCommand(runner);
    // The result is not needed: with all options empty the branch state is already set, and the
    // command is finished either way.
    ShowChoices(runner, choices);
    return COMMAND_DONE;
}

uint8_t RunDebugTextCommand(Game_EventRunner& runner) {
    const std::string text = CommandText(RunningCommand(runner), 1);
    // Prefixes are compared with the unexpanded text. No else follows this test, so a
    // "MessageBox:" text goes on to the debug log as well, prefix included.
    if (StartsWith(text, "MessageBox:"))
        ShowGameMessageBox(Expand(text.substr(11), runner).c_str(), "Message");
    if (StartsWith(text, "PictureWatch:")) {
        RunPictureWatchText(runner, text.substr(13));
    } else if (StartsWith(text, "ValWatch:")) {
        RunValueWatchText(runner, text.substr(9));
    } else {
        LogDebugText(runner, text);
    }
    return COMMAND_DONE;
}

// Takes the prepared path only when slot 0 is 1 and the slots reach as far as the else line.
// Otherwise the arguments are evaluated and the case number is left in the branch state at this
// indent, without moving the line.
uint8_t RunNumericConditionCommand(Game_EventRunner& runner) {
    const Game_EventCommand& command = RunningCommand(runner);
    if (CommandJumpSlot(command, 0) == 1 && command.JumpTargets.size() > size_t(CONDITION_ELSE_SLOT)) {
        RunPreparedNumericCondition(runner, command);
        return COMMAND_DONE;
    }
    runner.BranchStates[command.Indent] = NumericConditionResult(runner, command);
    return COMMAND_DONE;
}

uint8_t RunStringConditionCommand(Game_EventRunner& runner) {
    const Game_EventCommand& command = RunningCommand(runner);
    const int32_t count = std::min(CommandArgument(command, 1) & 0xF, CONDITION_MAX_COMPARISONS);
    int32_t result = 0;
    for (int32_t i = 0; i < count && result == 0; ++i) {
        // The low 24 bits name the left string, bits 24 to 27 tell whether the right side is a
        // variable, and the top four are the operator. For example 0x21000005 tests whether string
        // 5 contains a variable's text. Unsigned, so that the shift by 28 yields 0 to 15 without
        // sign bits.
        const uint32_t packed = uint32_t(CommandArgument(command, size_t(2 + i)));
        const std::string left = ResolveStringArgument(runner, int32_t(packed & 0xFFFFFF));
        // Right-hand variables follow after all the packed words: with two comparisons the second
        // reads its packed word from argument 3 and its variable from argument 5. Otherwise it
        // uses text 2.
        std::string right = ((packed >> 24) & 0xF) != 0
                                ? ResolveStringArgument(runner, CommandArgument(command, size_t(2 + count + i)))
                                : CommandText(command, size_t(i) + 1);
        right = Expand(right, runner);
        bool holds = false;
        switch (packed >> 28) {
            case 0: holds = left == right; break;
            case 1: holds = left != right; break;
            // An empty right text occurs in every text, at its start.
            case 2: holds = right.empty() || FindTextSkippingCodes(left, right, 0) >= 0; break;
            case 3: holds = right.empty() || FindTextSkippingCodes(left, right, 0) == 0; break;
            // Operators from 4 up never hold, and the search goes on with the next comparison.
            default: break;
        }
        if (holds) result = i + 1;
    }
    runner.BranchStates[command.Indent] = result;
    return COMMAND_DONE;
}

uint8_t RunEraseEventCommand(Game_EventRunner& runner) {
    const Game_EventCommand& command = RunningCommand(runner);
    // Negative durations become 0, which erases at once.
    const int32_t frames = std::max(0, ResolveIntArgument(runner, CommandArgument(command, 2)));
    const int32_t target = CommandArgument(command, 1);
    // Zero and above names an event, directly or through a variable. The runner carries on with
    // its next line, which is set here. A negative target means the runner's own event.
    if (target >= 0) {
        StartErase(ResolveIntArgument(runner, target), frames);
        SetRunnerLine(runner, int64_t(runner.Line) + 1);
        return COMMAND_NOT_DONE;
    }
    // Without a map event there is nothing to erase. Only a runner with a common event gets the
    // error window, and in both cases the run continues on the next line.
    if (runner.EventId == -1) {
        if (runner.CommonId != -1)
            ShowErrorWindow(LookupMessageText(u"【エラー】イベントの一時消去：コモンイベントを一時消去することはできません。"),
                            DataHooks.EventLocation().c_str(), "");
        SetRunnerLine(runner, int64_t(runner.Line) + 1);
        return COMMAND_NOT_DONE;
    }
    // Erasing works on the current map, where the same id may belong to a different event. A
    // runner whose job came from another map therefore just ends its list.
    if (runner.JobMapId != InterpreterMap.CurrentMapId()) {
        EndEventRunnerList(runner);
        return COMMAND_NOT_DONE;
    }
    StartErase(runner.EventId, frames);
    EndEventRunnerList(runner);
    // The next job is chosen at once only for RunnerFlag 1 at call depth 0; other runners only end
    // their list.
    if (runner.RunnerFlag == 1 && runner.CallDepth == 0) PickNextRunnerJob(runner);
    return COMMAND_NOT_DONE;
}

uint8_t RunEndGameCommand(Game_EventRunner& runner) {
    // State and list are settled before the shutdown call, because in the running game that call
    // does not come back.
    RuntimeState.SceneState = SCENE_STATE_QUIT;
    EndEventRunnerList(runner);
    InterpreterHost.ShutdownGame();
    return COMMAND_DONE;
}

uint8_t RunJumpToLabelCommand(Game_EventRunner& runner) {
    const Game_EventCommand& command = RunningCommand(runner);
    const std::vector<int32_t>& slots = command.JumpTargets;
    if (slots.size() >= 3 && slots[0] == 1) {
        const size_t steps = size_t(std::max(0, slots[2]));
        for (size_t step = 0; step < steps; ++step) {
            const size_t at = 3 + 2 * step;
            // Stops when the slots end before the announced number of steps.
            if (at + 1 >= slots.size()) break;
            if (slots[at] == -1 && slots[at + 1] == -1) {
                if (!runner.LoopStack.empty()) runner.LoopStack.pop_back();
            } else {
                runner.LoopStack.push_back({slots[at], slots[at + 1]});
            }
        }
        SetRunnerLine(runner, slots[1]);
        return COMMAND_DONE;
    }
    const std::vector<Game_EventCommand>* list = GetRunnerList(runner);
    if (!list) return COMMAND_DONE;
    // Both the wanted label and those in the list are expanded in this runner's context, so label
    // names may contain variables. If no label matches, the line and loop stack stay unchanged.
    const std::string wanted = Expand(CommandText(command, 1), runner);
    Game_LabelJump jump;
    const bool found = FindLabelJump(*list, runner.Line, wanted,
                                     [&runner](const std::string& text) { return Expand(text, runner); }, &jump);
    if (!found) return COMMAND_DONE;
    // Brings the loop stack in line with the jump target before the line changes. Other than the
    // pop mark, a repair packs two values: 121 pushes {12, 2000000000} and 120 pushes {12, 0}.
    for (int32_t repair : jump.Repairs) {
        if (repair == LABEL_REPAIR_POP) {
            if (!runner.LoopStack.empty()) runner.LoopStack.pop_back();
        } else {
            runner.LoopStack.push_back({repair / 10, repair % 10 == 1 ? 2000000000 : 0});
        }
    }
    SetRunnerLine(runner, jump.Target);
    return COMMAND_DONE;
}
