/*
 * Turns text written by a game author into text holding looked-up values and internal control
 * codes. ExpandEscapeCodes first strips the header line and adds the frame; then, in a pass,
 * TokenizeMessageText records kinds and byte positions, and the recorded escapes are replaced from
 * the last to the first. That order keeps the earlier positions valid while the text behind them
 * grows or shrinks. Value escapes read variables, databases and pictures here, and the others go
 * to ExpandLayoutEscape. An Expansion carries the event, common event and map numbers down, and
 * DatabaseValue can raise its pass count.
 */
#include "message/EscapeExpand.h"

#include <algorithm>
#include <limits>

#include "TvChar.h"
#include "data/DatabaseAccess.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "interpreter/VariableStore.h"
#include "message/EscapeTable.h"
#include "message/GameFonts.h"
#include "message/TextControlCodes.h"
#include "picture/PictureList.h"

namespace {

// A name or text cell fetched in the first pass may hold escapes of its own, so a second pass can
// follow. The limit ends the work even when a cell's text refers to the same cell again.
constexpr int32_t MAX_PASSES = 2;
// Nine digits reach 999999999 at most, which fits in 32 bits. The bytes counted lie between the
// "@" and the line feed, so a carriage return there takes one of the nine.
constexpr size_t HEADER_NUMBER_MAX_BYTES = 9;
constexpr int32_t SYSTEM_VARIABLE_HEADER = 0;
constexpr int32_t SPARE_BANK_STEP = 100000;
constexpr int32_t SELF_VARIABLE_STEP = 10;
constexpr int32_t COMMON_SELF_STEP = 100;
// Database cells: ((base + type) x 10000 + data) x 100 + field.
constexpr int64_t DATABASE_TYPE_LIMIT = 100;
constexpr int64_t DATABASE_DATA_LIMIT = 10000;
constexpr int64_t DATABASE_FIELD_LIMIT = 100;
// In the order user, changeable, system. The bases lie at least 100 apart, so with a type below
// 100 no two databases share an identifier, and the largest one, 1399999999, still fits in 32
// bits.
constexpr int64_t DATABASE_BASES[3] = {1000, 1100, 1300};

struct Expansion {
    int32_t Event = 0;
    int32_t CommonEvent = 0;
    int32_t Map = 0;
    int32_t Passes = 1;
};

// An identifier made from an escape's number, computed wide: one that
// leaves 32 bits names no variable (-1, a literal, reads as itself).
int32_t Identifier(int64_t base, int64_t n) {
    const int64_t id = base + n;
    return id < std::numeric_limits<int32_t>::min() || id > std::numeric_limits<int32_t>::max() ? -1 : int32_t(id);
}

size_t CharBytes(const std::string& text, size_t at) {
    // At least one byte, so that the scan moves forward whatever length the library reports.
    return size_t(std::max(Tovix::Base_GetCharBytes(UTF8_CODE_PAGE, text.c_str() + at), 1));
}

// One step of the scan at a backslash; returns where the scan goes on.
size_t ScanBackslash(const std::string& text, size_t p, std::vector<int32_t>& kinds, std::vector<int32_t>& positions,
                     bool valueOnly) {
    auto record = [&](int32_t kind) {
        kinds.push_back(kind);
        positions.push_back(int32_t(p));
    };
    if (p + 1 >= text.size()) {
        if (!valueOnly) record(ESCAPE_LONE_BACKSLASH);
        return p + 1;
    }
    if (text[p + 1] == '\\') {
        if (!valueOnly) record(ESCAPE_DOUBLE_BACKSLASH);
        // Steps over both, so two backslashes before "v[1]" give one backslash and the plain
        // letters "v[1]". Value-only mode takes the same step, though it records nothing.
        return p + 2;
    }
    const Game_EscapeRow* row = MatchEscape(text, p + 1);
    if (row != nullptr) {
        // For these two kinds an opener that ends the text is not recorded: a text of just "\v["
        // has 3 bytes, 1 + 2 is not below 3, and it stays as typed.
        const bool needsArgument = row->Kind == ESCAPE_VARIABLE || row->Kind == ESCAPE_PICTURE_NAME;
        const bool complete = !needsArgument || p + 1 + row->Name.size() < text.size();
        if (complete && (row->ValueOnly || !valueOnly)) record(row->Kind);
        // Goes on right after the backslash, not after the "]", so an escape nested in the
        // brackets is recorded as well.
        return p + 1;
    }
    // The characters that escape names begin with. A backslash before one of them that matches no
    // row, as in "\vx", stays as typed, while the backslash of "\q" becomes a control code.
    static constexpr std::string_view ESCAPE_LETTERS = "vsbcufmwEN-riaAp><.!^";
    if (ESCAPE_LETTERS.find(text[p + 1]) == std::string_view::npos && !valueOnly) record(ESCAPE_LONE_BACKSLASH);
    return p + 1;
}

std::string Decimal(int32_t value) { return std::to_string(value); }

// A database escape's value: the type name, a data entry's name, or a
// cell. A name or a text cell asks for a second pass.
std::string DatabaseValue(const std::string& text, size_t at, size_t close, int32_t kind, Expansion& e) {
    // The three database kinds run from 50 to 52 in the same order as the two arrays indexed with
    // this.
    const int32_t which = kind - ESCAPE_USER_DATABASE;
    const Game_Database* databases[3] = {&UserDatabase, &ChangeableDatabase, &SystemDatabase};
    const Game_Database& database = *databases[which];
    const size_t open = at + 1 + EscapeRowOfKind(kind)->Name.size();
    const size_t first = text.find(':', open);
    const int32_t type = ReadEscapeNumber(text, open);
    // A colon past the "]" belongs to the text that follows, so this is the form with a type
    // alone. A type name asks for no second pass.
    if (first == std::string::npos || first > close) return GetDatabaseTypeName(database, type);
    const size_t second = text.find(':', first + 1);
    const int32_t data = ReadEscapeNumber(text, first + 1);
    if (second == std::string::npos || second > close) {
        e.Passes = MAX_PASSES;
        return GetDatabaseDataName(database, type, data, 0);
    }
    const int32_t field = ReadEscapeNumber(text, second + 1);
    // Worked out in 64 bits so that an oversized number can still be shown in the error. For
    // "\cdb[3:12:5]", 1100 + 3 gives 1103, the data makes it 11030012 and the field 1103001205.
    const int64_t id = ((DATABASE_BASES[which] + type) * DATABASE_DATA_LIMIT + data) * DATABASE_FIELD_LIMIT + field;
    // Numbers past their part of the identifier would name another cell.
    if (type < 0 || type >= DATABASE_TYPE_LIMIT || data < 0 || data >= DATABASE_DATA_LIMIT || field < 0 ||
        field >= DATABASE_FIELD_LIMIT) {
        ShowEscapeError(FillMessage(LookupMessageText(u"「変数」呼び出し時の呼び出しIDが不適切です => ID %d"),
                                    {std::to_string(id)}).c_str());
        return VARIABLE_ERROR_TEXT;
    }
    const std::string cell = ReadVariableString(int32_t(id));
    // The error text serves as the sign that the cell has no text to give; it is then read as a
    // number, which needs no second pass.
    if (cell == VARIABLE_ERROR_TEXT) return Decimal(ReadVariableInt(int32_t(id)));
    e.Passes = MAX_PASSES;
    return cell;
}

// The value a value escape (other than a database escape) stands for.
std::string PlainValue(int32_t kind, int32_t n, const Expansion& e) {
    if (kind >= ESCAPE_VARIABLE && kind <= ESCAPE_SPARE_VARIABLE_LAST) {
        // "\v2[7]" is kind 12 and reads the bank base + 2 x 100000 + 7; "\v[7]" is kind 10 and
        // adds no step.
        return Decimal(ReadVariableInt(Identifier(VARIABLE_ID_BANK + int64_t(kind - ESCAPE_VARIABLE) * SPARE_BANK_STEP, n)));
    }
    switch (kind) {
    case ESCAPE_STRING: return ReadVariableString(Identifier(VARIABLE_ID_STRING, n));
    case ESCAPE_SELF:
        VariableStore.MapNumberOverride = e.Map;
        // Event 3 with "\self[4]" adds 3 x 10 + 4 = 34 to the base.
        return Decimal(ReadVariableInt(Identifier(VARIABLE_ID_MAP_SELF + int64_t(e.Event) * SELF_VARIABLE_STEP, n)));
    case ESCAPE_COMMON_SELF: {
        const int32_t id = Identifier(VARIABLE_ID_COMMON_SELF + int64_t(e.CommonEvent) * COMMON_SELF_STEP, n);
        // Slots in the string range are read as text and the others as numbers, under the same
        // identifier: common event 12 with "\cself[5]" adds 1205 to the base.
        const bool textSlot = n >= COMMON_SELF_STRING_FIRST && n < COMMON_SELF_STRING_FIRST + COMMON_SELF_STRING_COUNT;
        return textSlot ? ReadVariableString(id) : Decimal(ReadVariableInt(id));
    }
    case ESCAPE_SYSTEM: return Decimal(ReadVariableInt(Identifier(VARIABLE_ID_SYSTEM, n)));
    case ESCAPE_SYSTEM_STRING: return ReadVariableString(Identifier(VARIABLE_ID_SYSTEM_STRING, n));
    default: return GetPictureFileName(n);
    }
}

// Replaces a value escape by its value: from the backslash through "]", or,
// without a "]", only the backslash and the letter after it (a database
// escape without "]" stays as typed).
void ExpandValueEscape(std::string& text, size_t at, const Game_EscapeRow& row, Expansion& e) {
    const size_t open = at + 1 + row.Name.size();
    const size_t close = text.find(']', at);
    const bool database = row.Kind >= ESCAPE_USER_DATABASE && row.Kind <= ESCAPE_SYSTEM_DATABASE;
    if (close == std::string::npos) ShowEscapeError(LookupMessageText(row.Missing));
    if (database) {
        if (close != std::string::npos) text.replace(at, close - at + 1, DatabaseValue(text, at, close, row.Kind, e));
        return;
    }
    const std::string value = PlainValue(row.Kind, ReadEscapeNumber(text, open), e);
    const size_t bytes = close == std::string::npos ? UNCLOSED_ESCAPE_BYTES : close - at + 1;
    text.replace(at, std::min(bytes, text.size() - at), value);
}

void ExpandOne(std::string& text, int32_t kind, size_t at, Expansion& e) {
    if (at >= text.size()) return;
    switch (kind) {
    // Written as a control code, not as a typed backslash: the scanner steps over codes, so a
    // second pass cannot take it for the start of an escape.
    case ESCAPE_DOUBLE_BACKSLASH: text.replace(at, 2, MakeTextCode(TEXTCODE_BACKSLASH)); return;
    case ESCAPE_LONE_BACKSLASH: text.replace(at, 1, MakeTextCode(TEXTCODE_BACKSLASH)); return;
    case ESCAPE_CARRIAGE_RETURN: text.erase(at, 1); return;
    default: break;
    }
    const Game_EscapeRow* row = EscapeRowOfKind(kind);
    if (row == nullptr) return;
    if (row->Form == ESCAPE_FORM_VALUE) {
        ExpandValueEscape(text, at, *row, e);
    } else {
        ExpandLayoutEscape(text, at, *row);
    }
}

// Reads and removes an "@" header line; its number goes to system
// variable 0.
void ReadHeaderLine(std::string& text) {
    if (text.empty() || text[0] != '@') return;
    const size_t feed = text.find('\n');
    if (feed == std::string::npos) {
        // Without a line feed the whole text counts as the header: it is emptied, and system
        // variable 0 keeps its value.
        text.clear();
        return;
    }
    int32_t number = 0;
    // With "@12" the feed is at 3, which leaves 2 bytes. A longer run than allowed is reported and
    // stored as 0.
    if (feed - 1 <= HEADER_NUMBER_MAX_BYTES) {
        number = ReadEscapeNumber(text, 1);
    } else {
        ShowErrorWindow(LookupMessageText(u"＠後に数字だけでなく、文字が入っている可能性があります"), "", "");
    }
    WriteVariableInt(VARIABLE_ID_SYSTEM + SYSTEM_VARIABLE_HEADER, number);
    text.erase(0, feed + 1);
}

}  // namespace

void TokenizeMessageText(const std::string& text, std::vector<int32_t>& kinds, std::vector<int32_t>& positions,
                         const int32_t* valueOnly) {
    const bool values = valueOnly != nullptr && *valueOnly != 0;
    size_t p = 0;
    while (p < text.size()) {
        const char c = text[p];
        if (c == TEXTCODE_START) {
            p += TextCodeBytes(text, p);
        } else if (c == '\r') {
            if (!values) {
                kinds.push_back(ESCAPE_CARRIAGE_RETURN);
                positions.push_back(int32_t(p));
            }
            p += 1;
        } else if (c == '<') {
            const Game_EscapeRow* row = MatchAlignment(text, p);
            if (row != nullptr && !values) {
                kinds.push_back(row->Kind);
                positions.push_back(int32_t(p));
            }
            p += row != nullptr ? row->Name.size() : 1;
        } else if (c == '\\') {
            p = ScanBackslash(text, p, kinds, positions, values);
        } else {
            p += CharBytes(text, p);
        }
    }
}

std::string ExpandEscapeCodes(int32_t event, int32_t commonEvent, int32_t map, int32_t valueOnly, bool addFrame,
                              const std::string* prefix, const std::string* suffix, bool headerLine,
                              std::string text) {
    // Has to come before the frame, since a prefix would push the "@" away from the first byte.
    if (headerLine) ReadHeaderLine(text);
    if (addFrame) text = (prefix != nullptr ? *prefix : std::string()) + text + (suffix != nullptr ? *suffix : "");
    Expansion e{event, commonEvent, map, 1};
    std::vector<int32_t> kinds, positions;
    for (int32_t pass = 0; pass < e.Passes && pass < MAX_PASSES; ++pass) {
        // The tokenizer appends, so positions of the previous pass must go first.
        kinds.clear();
        positions.clear();
        TokenizeMessageText(text, kinds, positions, &valueOnly);
        // Nested escapes rely on this order: "\v[\v[3]]" is recorded at 0 and 3. The inner one is
        // replaced first, say by 12, and the outer one then reads "\v[12]" up to its own "]".
        for (size_t i = kinds.size(); i-- > 0;) ExpandOne(text, kinds[i], size_t(positions[i]), e);
    }
    return text;
}
