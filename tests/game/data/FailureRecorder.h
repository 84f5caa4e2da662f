// Installs failure hooks that record what the readers report and keep the
// process alive; the defaults come back when the recorder goes.
#pragma once
#include <string>
#include <vector>

#include "data/GameFailureHooks.h"

class FailureRecorder {
public:
    FailureRecorder() {
        Errors().clear();
        Boxes().clear();
        Renames().clear();
        ExitCodes().clear();
        RenameSucceeds() = true;
        FailureHooks = {RecordError, RecordError, RecordBox, RecordRename, RecordExit};
    }
    ~FailureRecorder() { FailureHooks = DefaultFailureHooks; }

    static std::vector<std::string>& Errors() { static std::vector<std::string> v; return v; }
    static std::vector<std::string>& Boxes() { static std::vector<std::string> v; return v; }
    static std::vector<std::string>& Renames() { static std::vector<std::string> v; return v; }
    static std::vector<int>& ExitCodes() { static std::vector<int> v; return v; }
    // Whether a recorded rename succeeds; a failed one still records its name.
    static bool& RenameSucceeds() { static bool v = true; return v; }

private:
    static void RecordError(const char* line1, const char* line2, const char* line3) { Errors().push_back(line1); }
    static void RecordBox(const char* text, const char* caption) { Boxes().push_back(std::string(caption) + "|" + text); }
    static bool RecordRename(const char* from, const char* to) {
        Renames().push_back(to);
        return RenameSucceeds();
    }
    static void RecordExit(int code) { ExitCodes().push_back(code); }
};
