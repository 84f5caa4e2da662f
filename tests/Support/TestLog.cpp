/*
 * Starts the library's log in a new temporary folder as UTF-8 and, on destruction, closes it and
 * clears the folder; the reading methods load the file afresh on each call.
 */
#include "Support/TestLog.h"

#include "Support/TestPlatform.h"
#include "TvChar.h"
#include "TvLog.h"

using namespace Tovix;

TestLog::TestLog(const std::string& name) : directory_(TestPlatform_MakeTempDirectory(name)) {
    Base_SetCharCodeFormat(CHAR_CODE_UTF8);
    Log_TerminateFile();
    Log_SetOutputEnabled(1);
    WideString_CopySafe(LogState.LogFolder, sizeof LogState.LogFolder, directory_.u16string().c_str());
    Log_InitializeFile();
}

TestLog::~TestLog() {
    Log_TerminateFile();
    LogState.LogIndentLevel = 0;
    LogState.LogFolder[0] = 0;
}

std::string TestLog::Text() const {
    const std::string contents = TestPlatform_ReadFile(directory_ / "Log.txt");
    // Contents under three bytes, such as a missing file's empty text, have no mark to skip.
    return contents.size() >= 3 ? contents.substr(3) : contents;
}

size_t TestLog::Count(const std::string& line) const {
    const std::string text = Text();
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    return count;
}
