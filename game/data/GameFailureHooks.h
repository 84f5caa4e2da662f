// The ways the data readers report trouble: the blocking error window, an
// owner-less message box, renaming a damaged file and ending the process.
// The window and the dialogs are not part of this build yet, so each goes
// through a replaceable function; the defaults write to the log (and, for the
// process end, exit). Tests and fuzzers install their own to watch the
// reports and to keep the process alive.
#pragma once
#include <string>

struct Game_FailureHooks {
    // Three UTF-8 lines; the caller goes on after it returns.
    void (*ShowErrorWindow)(const char* line1, const char* line2, const char* line3);
    // The same window for an error after which the process ends: it is
    // shown and logged whatever the game is doing, also while it loads or
    // returns to the title (where the plain window drops its errors).
    void (*ShowFatalErrorWindow)(const char* line1, const char* line2, const char* line3);
    // UTF-8 text and caption; returns when the user has confirmed.
    void (*ShowMessageBox)(const char* text, const char* caption);
    // Renames a file (UTF-8 paths); true when it was renamed.
    bool (*RenameFile)(const char* from, const char* to);
    // Ends the process with the code. A hook that returns lets the reader
    // that asked fail instead.
    void (*EndProcess)(int code);
};

// The hooks in use; replace one member or the whole record.
extern Game_FailureHooks FailureHooks;
// The defaults, to put back after a test.
extern const Game_FailureHooks DefaultFailureHooks;

void ShowErrorWindow(const char* line1, const char* line2 = "", const char* line3 = "");
// The same for lines built as strings.
inline void ShowErrorTexts(const std::string& line1, const std::string& line2, const std::string& line3) {
    ShowErrorWindow(line1.c_str(), line2.c_str(), line3.c_str());
}
void ShowFatalErrorWindow(const char* line1, const char* line2 = "", const char* line3 = "");
void ShowGameMessageBox(const char* text, const char* caption);
bool RenameGameFile(const char* from, const char* to);
void EndGameProcess(int code);
