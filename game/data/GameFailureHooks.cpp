/*
 * Forwards each report or action to the function now held in FailureHooks, which starts as a copy
 * of the log-writing defaults. The window wrappers turn null lines into empty texts before the
 * call, so a hook installed there can read all three. The message box, rename and process-end
 * wrappers pass their arguments on unchanged.
 */
#include "data/GameFailureHooks.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "TvLog.h"

using namespace Tovix;

namespace {

void LogLine(const char* text) {
    Log_AddText(text);
    Log_AddText("\n");
}

void LogErrorWindow(const char* line1, const char* line2, const char* line3) {
    LogLine(line1);
    // The first line is logged even when empty; the other two are left out then.
    if (line2[0] != 0) LogLine(line2);
    if (line3[0] != 0) LogLine(line3);
}

void LogMessageBox(const char* text, const char* caption) {
    LogLine(caption);
    LogLine(text);
}

std::filesystem::path Utf8Path(const char* text) {
    const std::string bytes(text);
    // A char8_t string makes the path take the bytes as UTF-8 instead of the platform's narrow
    // encoding.
    return std::filesystem::path(std::u8string(bytes.begin(), bytes.end()));
}

bool RenameWithPlatform(const char* from, const char* to) {
    std::error_code error;
    // Never replace an existing file: the caller picks another name.
    if (std::filesystem::exists(Utf8Path(to), error)) return false;
    // A rename by itself may replace an existing target, hence the check before it. If that check
    // failed with an error, the rename still runs and its own result decides.
    std::filesystem::rename(Utf8Path(from), Utf8Path(to), error);
    return !error;
}

void ExitProcess(int code) { std::exit(code); }

}  // namespace

const Game_FailureHooks DefaultFailureHooks = {LogErrorWindow, LogErrorWindow, LogMessageBox, RenameWithPlatform,
                                               ExitProcess};
// A copy, so replacing a member here leaves the defaults intact.
Game_FailureHooks FailureHooks = DefaultFailureHooks;

void ShowErrorWindow(const char* line1, const char* line2, const char* line3) {
    FailureHooks.ShowErrorWindow(line1 ? line1 : "", line2 ? line2 : "", line3 ? line3 : "");
}

void ShowFatalErrorWindow(const char* line1, const char* line2, const char* line3) {
    FailureHooks.ShowFatalErrorWindow(line1 ? line1 : "", line2 ? line2 : "", line3 ? line3 : "");
}

void ShowGameMessageBox(const char* text, const char* caption) { FailureHooks.ShowMessageBox(text, caption); }

bool RenameGameFile(const char* from, const char* to) { return FailureHooks.RenameFile(from, to); }

void EndGameProcess(int code) { FailureHooks.EndProcess(code); }
