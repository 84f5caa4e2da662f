// The escape codes that game authors write into event texts and their
// expansion into values and internal control codes (TextControlCodes.h).
// ExpandEscapeCodes is the one entry: it scans the text, then replaces the
// escapes found from the last to the first, in at most two passes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Escape kinds as the scanner records them.
enum : int32_t {
    ESCAPE_DOUBLE_BACKSLASH = 1,
    ESCAPE_LONE_BACKSLASH = 2,
    ESCAPE_VARIABLE = 10,        // "\v["; 11-19 "\v1[" to "\v9["
    ESCAPE_SPARE_VARIABLE_LAST = 19,
    ESCAPE_STRING = 20,          // "\s["
    ESCAPE_SELF = 30,            // "\self["
    ESCAPE_COMMON_SELF = 31,     // "\cself["
    ESCAPE_SYSTEM = 40,          // "\sys["
    ESCAPE_SYSTEM_STRING = 41,   // "\sysS["
    ESCAPE_USER_DATABASE = 50,   // "\udb["
    ESCAPE_CHANGEABLE_DATABASE = 51,
    ESCAPE_SYSTEM_DATABASE = 52,
    ESCAPE_CARRIAGE_RETURN = 100,
    ESCAPE_PICTURE_NAME = 150,   // "\pic["
    // 101-149: the layout and drawing escapes.
    ESCAPE_LAYOUT_FIRST = 101,
    ESCAPE_LAYOUT_LAST = 149,
};

// The expanded text. valueOnly replaces the value escapes alone and leaves
// every other escape as typed. addFrame puts prefix (when given) before and
// suffix (when given) after the text first; headerLine reads an "@" number
// line into system variable 0 and removes it. Errors in the author's escapes
// are shown in the error window with the running command's location, and
// the expansion goes on.
std::string ExpandEscapeCodes(int32_t event, int32_t commonEvent, int32_t map, int32_t valueOnly, bool addFrame,
                              const std::string* prefix, const std::string* suffix, bool headerLine,
                              std::string text);

// One scan of the text: appends each escape's byte position and kind, in
// rising positions. Steps over internal codes whole.
void TokenizeMessageText(const std::string& text, std::vector<int32_t>& kinds, std::vector<int32_t>& positions,
                         const int32_t* valueOnly);
