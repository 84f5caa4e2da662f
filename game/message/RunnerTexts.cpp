/*
 * Fits the general escape expansion to the interpreter's commands. The expansions take the event
 * and common event from the runner and differ in the mode arguments, the framing strings and the
 * map they hand to ExpandEscapeCodes. Nothing is kept between calls.
 */
#include "message/RunnerTexts.h"

#include "common/FileHelpers.h"
#include "common/TextHelpers.h"
#include "interpreter/EventRunner.h"
#include "message/EscapeExpand.h"
#include "message/TextControlCodes.h"
#include "picture/SystemState.h"
#include "startup/GameIni.h"

std::string ExpandInRunnerContext(const std::string& text, const Game_EventRunner& runner) {
    return ExpandEscapeCodes(runner.EventId, runner.CommonId, runner.JobMapId, 0, false, nullptr, nullptr, false,
                             text);
}

std::string ExpandMessageInRunnerContext(const std::string& text, const Game_EventRunner& runner) {
    // Both framing strings are passed by address, straight from the system state, so that table
    // must hold at least two entries.
    const std::string* frame = SystemState.SystemStrings;
    return ExpandEscapeCodes(runner.EventId, runner.CommonId, runner.JobMapId, 0, true, &frame[0], &frame[1], true,
                             text);
}

std::string ExpandValuesInRunnerContext(const std::string& text, const Game_EventRunner& runner) {
    return ExpandEscapeCodes(runner.EventId, runner.CommonId, runner.JobMapId, 1, false, nullptr, nullptr, false,
                             text);
}

std::string ExpandFileNameInContext(const std::string& text, const Game_EventRunner& runner, int32_t map) {
    // Restoring has to come second, because it works on the control codes that the expansion
    // writes.
    return RestoreEscapeCodes(ExpandEscapeCodes(runner.EventId, runner.CommonId, map, 1, false, nullptr, nullptr, false, text));
}

void CopyMessageToClipboard(const std::string& text) {
    if (ClipBoard_Use >= 1 && MainText_to_ClipBoard >= 1) SetClipboardText(ControlCodesToEscapes(text));
}
