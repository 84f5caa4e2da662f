// The escape table shared by the scanner and the expansion: one row per
// escape kind, with what the expansion writes for it. Internal to the
// message text code.
#pragma once
#include <cstdint>
#include <string_view>

#include "lang/MessageLookup.h"

// How an escape is replaced.
enum EscapeForm : uint8_t {
    ESCAPE_FORM_VALUE,    // a value escape, handled by the expansion itself
    ESCAPE_FORM_PLAIN,    // its characters become the code
    ESCAPE_FORM_NUMBER,   // backslash through "]" become the code with the number
};

// The stored value for the number n after the opener; the row's range check
// runs before it.
using EscapeValueRule = int32_t (*)(int32_t n);

struct Game_EscapeRow {
    // The characters after the backslash ("<L>" and its relatives: the whole
    // escape, with no backslash).
    std::string_view Name;
    int32_t Kind = 0;
    EscapeForm Form = ESCAPE_FORM_VALUE;
    // Recorded in value-only mode too.
    bool ValueOnly = false;
    uint8_t Code = 0;
    EscapeValueRule Value = nullptr;
    // The error shown when no "]" follows (number and value escapes).
    MessageKey Missing = MessageKey::FromText(u"");
};

// The row of an escape whose name starts at text[at] (the character after
// the backslash), or null. The whole name must lie inside the text.
const Game_EscapeRow* MatchEscape(std::string_view text, size_t at);
// The row of "<L>", "<C>" or "<R>" at text[at], or null.
const Game_EscapeRow* MatchAlignment(std::string_view text, size_t at);
// The row of a recorded kind, or null.
const Game_EscapeRow* EscapeRowOfKind(int32_t kind);

// The layout and drawing escapes: replaces the escape of the row at `at`
// (its backslash or "<") by its code.
void ExpandLayoutEscape(std::string& text, size_t at, const Game_EscapeRow& row);

// The signed decimal number at text[at] as the standard conversion reads it
// (leading white space and a sign, digits up to the first other
// character), saturated to 32 bits; 0 when there are no digits.
int32_t ReadEscapeNumber(std::string_view text, size_t at);
// Shows an error of the author's text: the message, the location of the
// running command, an empty line.
void ShowEscapeError(const char* message);
