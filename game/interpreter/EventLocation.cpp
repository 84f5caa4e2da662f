// The location text of error and report messages, and the call-chain text
// of the running interpreters.
#include <string>

#include "data/MessageFormat.h"
#include "interpreter/EventRunner.h"
#include "lang/MessageLookup.h"
#include "picture/RuntimeState.h"
#include "common/TextHelpers.h"

namespace {

std::string LocationOf(int32_t eventId, int32_t commonId, int32_t line) {
    std::string text = LookupMessageText(u"処理地点:【");
    if (eventId != -1) text += FillMessage(LookupMessageText(u"マップEv %d "), {MessageNumber(eventId)});
    if (commonId != -1) text += FillMessage(LookupMessageText(u"コモンEv %d "), {MessageNumber(commonId)});
    text += FillMessage(LookupMessageText(u"行 %d 】"), {MessageNumber(line)});
    return text;
}

// One link of the call chain. Common 12 waiting on a child with its line at 8 gives "Common12
// line7".
std::string RunnerEntry(const Game_EventRunner& runner) {
    std::string text;
    if (runner.EventId != -1) text += std::string("Ev") + IntToText(runner.EventId) + " ";
    if (runner.CommonId != -1) text += std::string("Common") + IntToText(runner.CommonId);
    // A runner whose child runs already points past the call.
    const int32_t line = runner.Children.empty() ? runner.Line : runner.Line - 1;
    return text + " line" + IntToText(line);
}

}  // namespace

// Upward starts at the given runner and follows Parent; otherwise the text starts at the outermost
// ancestor and goes down. A null runner gives an empty text.
std::string GetEventCallStackText(const Game_EventRunner* runner, bool upward) {
    if (!runner) return {};
    std::string text;
    if (upward) {
        for (const Game_EventRunner* at = runner; at; at = at->Parent) {
            if (at != runner) text += " <- \r\n";
            text += RunnerEntry(*at);
        }
        return text;
    }
    const Game_EventRunner* outer = runner;
    while (outer->Parent) outer = outer->Parent;
    // The walk down takes the first child at each level and does not stop at the given runner, so
    // it ends at the innermost one.
    for (const Game_EventRunner* at = outer; at; at = at->Children.empty() ? nullptr : &at->Children.front()) {
        if (at != outer) text += " -> \r\n";
        text += RunnerEntry(*at);
    }
    return text;
}

std::string FormatEventLocation() {
    const Game_EventRunner* runner = RuntimeState.CurrentRunner;
    if (!runner) return LocationOf(CurrentEventId, CurrentCommonId, CurrentLine);
    std::string text = LocationOf(runner->EventId, runner->CommonId, runner->Line);
    if (runner->Parent) {
        text += "       <=[ ";
        // The chain starts at the parent because the runner itself is already in the text; its
        // line breaks are removed so the location stays on one line.
        text += ReplaceAll(GetEventCallStackText(runner->Parent, true), "\r\n", "");
        text += " ]";
    }
    return text;
}
