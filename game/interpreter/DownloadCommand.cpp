/*
 * Turns the running event command into a download request and hands it over through a replaceable
 * hook record. The handler expands the command's texts, applies the option bits to the URL, the
 * form text and the result handling, then checks the destination path before starting. A wait is
 * not carried out here: the request gets a pointer to the runner's wait field, and the run loop
 * holds the runner while that field is not zero.
 */
#include "interpreter/DownloadCommand.h"

#include "data/GameFailureHooks.h"
#include "interpreter/CommandTable.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "lang/MessageLookup.h"
#include "common/FileHelpers.h"
#include "common/GameText.h"
#include "common/TextHelpers.h"

namespace {

constexpr int32_t DOWNLOAD_CODE = 260;
// Integer 1: the request kind (text only) and the wait.
constexpr int32_t TEXT_ONLY_BIT = 0x1;
constexpr int32_t WAIT_BIT = 0x2;
// Integer 3, present in commands of at least four integers: the options.
constexpr size_t OPTION_ARGUMENTS = 4;
constexpr int32_t URL_UTF8_BIT = 0x2;
constexpr int32_t URL_ENCODE_QUERY_BIT = 0x4;
constexpr int32_t FORM_BIT = 0x10;
constexpr int32_t FORM_UTF8_BIT = 0x20;
constexpr int32_t FORM_ENCODE_BIT = 0x40;
constexpr int32_t RESULT_UTF8_BIT = 0x100;
constexpr size_t FORM_TEXTS = 3;
constexpr int32_t NOTHING_TARGET = -4;
// A target naming a self variable of the running common event.
constexpr int32_t COMMON_SELF_FIRST = 1600000;
constexpr int32_t COMMON_SELF_LAST = 1699999;
constexpr int32_t COMMON_SELF_BASE = 15000000;

std::string Expanded(const Game_EventRunner& runner, size_t text) {
    return DownloadCommandHooks.ExpandValues(CommandText(RunningCommand(runner), text), runner);
}

std::string ExpandedAndRestored(const Game_EventRunner& runner, size_t text) {
    return InterpreterMessages.ExpandFileName(CommandText(RunningCommand(runner), text), runner, runner.JobMapId);
}

std::string ToCodePage(const std::string& text) { return Utf8ToCodePage(text.c_str(), GameLocale()); }

// Maps a short self-variable number to the full id for the running common event: 1600005 in common
// event 3 becomes 15000000 + 300 + 5 = 15000305. Outside a common event (CommonId below 0) the
// number stays as it is.
int32_t ResultTarget(const Game_EventRunner& runner, int32_t target) {
    if (target < COMMON_SELF_FIRST || target > COMMON_SELF_LAST || runner.CommonId < 0) return target;
    return COMMON_SELF_BASE + runner.CommonId * 100 + target % 100;
}

// Splits at the first '?', so the address part is never encoded. A URL without a query, or one
// ending at the '?', comes back unchanged.
std::string EncodeQuery(const std::string& url) {
    const size_t mark = url.find('?');
    if (mark == std::string::npos || mark + 1 == url.size()) return url;
    return url.substr(0, mark + 1) + UrlEncode(url.substr(mark + 1));
}

// The code page conversion must come before the URL encoding, which works on the final bytes; the
// other way round, the escapes would still spell UTF-8.
void FillForm(const Game_EventRunner& runner, int32_t options, Game_DownloadRequest* request) {
    request->PostText = ExpandedAndRestored(runner, FORM_TEXTS);
    if (!(options & FORM_UTF8_BIT)) request->PostText = ToCodePage(request->PostText);
    if (options & FORM_ENCODE_BIT) request->PostText = UrlEncode(request->PostText);
    request->IsPost = 1;
}

std::string IdleExpand(const std::string& text, const Game_EventRunner&) { return text; }
bool IdleStart(const Game_DownloadRequest&) { return false; }

}  // namespace

const Game_DownloadCommandHooks IdleDownloadCommandHooks = {IdleExpand, IdleStart};
// Starts as a copy of the idle record, so both pointers can be called before start-up fills them.
Game_DownloadCommandHooks DownloadCommandHooks = IdleDownloadCommandHooks;

uint8_t RunDownloadCommand(Game_EventRunner& runner) {
    const Game_EventCommand& command = RunningCommand(runner);
    const int32_t kind = CommandArgument(command, 1);
    const bool hasOptions = CommandArgumentCount(command) >= OPTION_ARGUMENTS;
    // With fewer than four integers every option is off: the URL goes out in the code page, the
    // result is converted and no form is sent.
    const int32_t options = hasOptions ? CommandArgument(command, 3) : 0;
    Game_DownloadRequest request;
    request.Url = Expanded(runner, 1);
    request.Destination = ExpandedAndRestored(runner, 2);
    request.TextOnly = uint8_t(kind & TEXT_ONLY_BIT);
    request.ResultVariableId = ResultTarget(runner, CommandArgument(command, 2));
    request.WaitFlag = (kind & WAIT_BIT) ? &runner.WaitDownload : nullptr;
    if (!(options & URL_UTF8_BIT)) request.Url = ToCodePage(request.Url);
    // The bit is inverted here: setting it turns the conversion off.
    request.ConvertResult = (options & RESULT_UTF8_BIT) ? 0 : 1;
    if (options & URL_ENCODE_QUERY_BIT) request.Url = EncodeQuery(request.Url);
    if ((options & FORM_BIT) && CommandTextCount(command) >= FORM_TEXTS) FillForm(runner, options, &request);
    // Tests the raw argument, not the mapped id; with this target nothing is started and no error
    // is shown.
    if (CommandArgument(command, 2) == NOTHING_TARGET) return 1;
    if (!IsSafeRelativePath(SAFE_PATH_LEVEL, request.Destination)) {
        ShowErrorWindow(LookupMessageText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
                        request.Destination.c_str(), FormatEventLocation().c_str());
        return 1;
    }
    // A refused request is reported and dropped, not retried. The window shows the URL text as
    // written in the command, before expansion.
    if (!DownloadCommandHooks.StartDownload(request)) {
        ShowErrorWindow(LookupMessageText(u"前のインターネット接続が未終了です、以下のURLに接続できませんでした"),
                        CommandText(command, 1).c_str(), "");
    }
    return 1;
}

// Fills the table's empty slot for this code; until then the dispatcher passes over the command.
void RegisterDownloadCommandHandler() { SetEventCommandHandler(DOWNLOAD_CODE, RunDownloadCommand); }
