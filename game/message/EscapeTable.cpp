/*
 * Lists the escapes and finds a row in two ways: by the characters of a text while scanning, and
 * by the recorded kind while replacing. Both ways go through an index that is built from the list
 * on first use. A number escape's row also carries a small rule that turns the typed number into
 * the stored one. ReadEscapeNumber feeds those rules with a value already saturated to 32 bits, so
 * they need to widen just where they add a bias.
 */
#include "message/EscapeTable.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <vector>

#include "data/DataHooks.h"
#include "data/DatabaseAccess.h"
#include "data/GameFailureHooks.h"
#include "message/TextControlCodes.h"
#include "common/GameGlobals.h"

namespace {

constexpr int32_t FONT_SIZE_FIRST = 2, FONT_SIZE_LAST = 999;
constexpr int32_t SPEED_LIMIT = 60000, SPEED_DEFAULT = 65535;
constexpr int32_t SPACING_LAST = 2000;
constexpr int32_t OFFSET_LAST = 10000;
constexpr int32_t ICON_LAST = 9999;
constexpr int32_t EDGE_WIDTH_FIRST = 1, EDGE_WIDTH_LAST = 5;

// Clamps before narrowing, so a sum beyond 32 bits ends at a limit and does not wrap round.
int32_t Clamp64(int64_t v, int32_t low, int32_t high) { return int32_t(std::clamp<int64_t>(v, low, high)); }

int32_t ColourValue(int32_t n) { return std::clamp(n, 0, COLOUR_LIMIT); }
// The base is added after the clamp, so the stored value stays within FONT_SLOT_LAST + 1
// consecutive values.
int32_t FontValue(int32_t n) { return std::clamp(n, 0, FONT_SLOT_LAST) + TEXTCODE_DIGIT_BASE; }
int32_t SizeValue(int32_t n) { return std::clamp(n, FONT_SIZE_FIRST, FONT_SIZE_LAST); }
// The inner maximum keeps the upper bound from falling below 1; std::clamp is undefined when its
// bounds are crossed.
int32_t WidthValue(int32_t n) { return std::clamp(n, 1, std::max(ScreenWidth, 1)); }
// Stored with a base added, as the number may be negative; whatever reads the code has to take the
// same base off again.
int32_t AdjustValue(int32_t n) {
    return std::clamp(n, -LETTER_ADJUST_LIMIT, LETTER_ADJUST_LIMIT) + TEXTCODE_MINUS_BASE;
}
// Zero and negative numbers select the default, which lies above the limit, so no typed speed can
// produce it: "\sp[70000]" stores 60000, "\sp[0]" stores 65535.
int32_t SpeedValue(int32_t n) { return n <= 0 ? SPEED_DEFAULT : std::min(n, SPEED_LIMIT); }
// The limits apply to the biased sum, so the lowest spacing that can be expressed is
// -SPACING_BIAS, stored as 0.
int32_t SpacingValue(int32_t n) { return Clamp64(int64_t(n) + SPACING_BIAS, 0, SPACING_LAST); }
int32_t IconValue(int32_t n) { return std::clamp(n, 0, ICON_LAST); }
int32_t ImagePercentValue(int32_t n) { return std::clamp(n, 0, IMAGE_PERCENT_LAST); }
// Shifted by one so that 0 is left for "no colour number": -1 and anything below it store 0,
// colour 0 stores 1 and colour 5 stores 6.
int32_t ColourNumberValue(int32_t n) { return std::clamp(n, -1, COLOUR_LIMIT) + 1; }
int32_t EdgeWidthValue(int32_t n) { return std::clamp(n, EDGE_WIDTH_FIRST, EDGE_WIDTH_LAST); }
// Shared by the position escapes and "\f+[". As with the spacing, the bias goes on first and the
// sum is held between 0 and 10000.
int32_t OffsetValue(int32_t n) { return Clamp64(int64_t(n) + OFFSET_BIAS, 0, OFFSET_LAST); }

constexpr EscapeForm V = ESCAPE_FORM_VALUE, P = ESCAPE_FORM_PLAIN, N = ESCAPE_FORM_NUMBER;

// Every escape. No name is the beginning of another, so at most one row
// matches a text.
const Game_EscapeRow ESCAPES[] = {
    {"v[", 10, V, true, 0, nullptr, u"エラー：\\v[の「]」が見つかりません"},
    {"v1[", 11, V, true, 0, nullptr, u"エラー：\\v?の「]」が見つかりません"},
    {"v2[", 12, V, true, 0, nullptr, u"エラー：\\v?の「]」が見つかりません"},
    {"v3[", 13, V, true, 0, nullptr, u"エラー：\\v?の「]」が見つかりません"},
    {"v4[", 14, V, true, 0, nullptr, u"エラー：\\v?の「]」が見つかりません"},
    {"v5[", 15, V, true, 0, nullptr, u"エラー：\\v?の「]」が見つかりません"},
    {"v6[", 16, V, true, 0, nullptr, u"エラー：\\v?の「]」が見つかりません"},
    {"v7[", 17, V, true, 0, nullptr, u"エラー：\\v?の「]」が見つかりません"},
    {"v8[", 18, V, true, 0, nullptr, u"エラー：\\v?の「]」が見つかりません"},
    {"v9[", 19, V, true, 0, nullptr, u"エラー：\\v?の「]」が見つかりません"},
    {"s[", 20, V, true, 0, nullptr, u"エラー：\\sの「]」が見つかりません"},
    {"self[", 30, V, true, 0, nullptr, u"エラー：\\selfの「]」が見つかりません"},
    {"cself[", 31, V, true, 0, nullptr, u"エラー：\\cselfの「]」が見つかりません"},
    {"sys[", 40, V, true, 0, nullptr, u"エラー：\\sysの「]」が見つかりません"},
    {"sysS[", 41, V, true, 0, nullptr, u"エラー：\\sysSの「]」が見つかりません"},
    {"udb[", 50, V, true, 0, nullptr, u"エラー：\\?dbの「]」が見つかりません"},
    {"cdb[", 51, V, true, 0, nullptr, u"エラー：\\?dbの「]」が見つかりません"},
    {"sdb[", 52, V, true, 0, nullptr, u"エラー：\\?dbの「]」が見つかりません"},
    {"pic[", 150, V, false, 0, nullptr, u"エラー：\\pic[の「]」が見つかりません"},
    {"c[", 101, N, false, TEXTCODE_C, ColourValue, u"エラー：\\cの「]」が見つかりません"},
    {"font[", 102, N, false, TEXTCODE_FONT, FontValue, u"エラー：\\fontの「]」が見つかりません"},
    {"f[", 103, N, false, TEXTCODE_F, SizeValue, u"エラー：\\fの「]」が見つかりません"},
    {"m[", 104, N, false, TEXTCODE_M, WidthValue, u"エラー：\\mの「]」が見つかりません"},
    {"E", 105, P, false, TEXTCODE_E},
    {"N", 106, P, false, TEXTCODE_N},
    {"-[", 107, N, false, TEXTCODE_MINUS, AdjustValue, u"エラー：\\-の「]」が見つかりません"},
    {"r[", 108, P, false, TEXTCODE_R},
    {">", 112, P, false, TEXTCODE_GREATER},
    {"<", 113, P, false, TEXTCODE_LESS},
    {"sp[", 114, N, false, TEXTCODE_SP, SpeedValue, u"エラー：\\spの「]」が見つかりません"},
    {".", 116, P, false, TEXTCODE_DOT},
    {"!", 117, P, false, TEXTCODE_BANG},
    {"^", 120, P, false, TEXTCODE_CARET},
    {"space[", 122, N, false, TEXTCODE_SPACE, SpacingValue, u"エラー：\\spaceの「]」が見つかりません"},
    {"<L>", 123, P, false, TEXTCODE_LEFT},
    {"<C>", 124, P, false, TEXTCODE_CENTER},
    {"<R>", 125, P, false, TEXTCODE_RIGHT},
    {"i[", 126, N, false, TEXTCODE_I, IconValue, u"エラー：\\iの「]」が見つかりません"},
    {"img[", 127, P, false, TEXTCODE_IMG},
    {"mx[", 130, N, false, TEXTCODE_MX, OffsetValue, u"エラー：\\mxの「]」が見つかりません"},
    {"my[", 131, N, false, TEXTCODE_MY, OffsetValue, u"エラー：\\myの「]」が見つかりません"},
    {"A+", 132, P, false, TEXTCODE_A_PLUS},
    {"A-", 133, P, false, TEXTCODE_A_MINUS},
    {"ax[", 135, N, false, TEXTCODE_AX, OffsetValue, u"エラー：\\axの「]」が見つかりません"},
    {"ay[", 136, N, false, TEXTCODE_AY, OffsetValue, u"エラー：\\ayの「]」が見つかりません"},
    {"iS[", 137, N, false, TEXTCODE_IS, IconValue, u"エラー：\\iの「]」が見つかりません"},
    {"cE[", 141, N, false, TEXTCODE_CE, ColourNumberValue, u"エラー：\\cE[の「]」が見つかりません"},
    {"imgS[", 142, P, false, TEXTCODE_IMGS},
    {"wE[", 143, N, false, TEXTCODE_WE, EdgeWidthValue, u"エラー：\\wE[の「]」が見つかりません"},
    {"cS[", 144, N, false, TEXTCODE_CS, ColourNumberValue, u"エラー：\\cS[の「]」が見つかりません"},
    {"isize[", 145, N, false, TEXTCODE_ISIZE, ImagePercentValue, u"エラー：\\isize[の「]」が見つかりません"},
    {"bx[", 146, N, false, TEXTCODE_BX, OffsetValue, u"エラー：\\bx[の「]」が見つかりません"},
    {"f+[", 147, N, false, TEXTCODE_F_PLUS, OffsetValue, u"エラー：\\f+[の「]」が見つかりません"},
    {"sh+", 148, P, false, TEXTCODE_SH_PLUS},
    {"sh-", 149, P, false, TEXTCODE_SH_MINUS},
};
// One past the largest kind in the table, 150. It sizes ByKind, which is filled without a bounds
// check, so a row with a higher kind needs this raised too.
constexpr int32_t KIND_LIMIT = 151;

// The rows by the first character of their name, and by kind; filled once.
struct EscapeIndex {
    std::array<std::vector<const Game_EscapeRow*>, 256> ByFirst;
    // Starts out all null, so a kind without a row is found as null.
    std::array<const Game_EscapeRow*, KIND_LIMIT> ByKind{};
    EscapeIndex() {
        for (const Game_EscapeRow& row : ESCAPES) {
            // The cast matters where char is signed: a byte above 127 would otherwise give a
            // negative index. The lookups cast in the same way.
            ByFirst[uint8_t(row.Name[0])].push_back(&row);
            ByKind[size_t(row.Kind)] = &row;
        }
    }
};

const EscapeIndex& Index() {
    // Built at the first call; the language guarantees a single construction even when several
    // threads arrive together.
    static const EscapeIndex index;
    return index;
}

}  // namespace

const Game_EscapeRow* MatchEscape(std::string_view text, size_t at) {
    if (at >= text.size()) return nullptr;
    for (const Game_EscapeRow* row : Index().ByFirst[uint8_t(text[at])]) {
        // The alignment escapes are written without a backslash and belong to MatchAlignment. The
        // one-character "<" row passes this test and stays reachable as "\<".
        if (row->Name[0] == '<' && row->Name.size() == 3) continue;
        // The opening bracket and the letter case are part of the name, so "\sys[" and "\sysS["
        // differ at their fourth letter, and the order of the rows does not matter.
        if (text.compare(at, row->Name.size(), row->Name) == 0 && at + row->Name.size() <= text.size()) return row;
    }
    return nullptr;
}

const Game_EscapeRow* MatchAlignment(std::string_view text, size_t at) {
    for (const Game_EscapeRow* row : Index().ByFirst[uint8_t('<')]) {
        // The length test leaves out the "<" row. The position must not lie past the end of the
        // text, as compare would throw; the scanner calls this on a "<" it has just seen.
        if (row->Name.size() == 3 && text.compare(at, row->Name.size(), row->Name) == 0) return row;
    }
    return nullptr;
}

const Game_EscapeRow* EscapeRowOfKind(int32_t kind) {
    // Kinds 1, 2 and 100 have no row and give null; ExpandOne deals with them before it asks.
    return kind >= 0 && kind < KIND_LIMIT ? Index().ByKind[size_t(kind)] : nullptr;
}

int32_t ReadEscapeNumber(std::string_view text, size_t at) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0) ++at;
    bool negative = false;
    // One sign at most is taken, so "+-5" has no digits after its sign and gives 0.
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        // Capped at 2147483648 on each digit, so a long run of digits cannot overflow 64 bits. The
        // cap is one above the largest positive result so that "-2147483648" comes out exact,
        // while the same number without a sign is clamped to 2147483647.
        value = std::min<int64_t>(value * 10 + (text[at] - '0'), int64_t(INT32_MAX) + 1);
    }
    return int32_t(std::clamp<int64_t>(negative ? -value : value, INT32_MIN, INT32_MAX));
}

void ShowEscapeError(const char* message) { ShowErrorWindow(message, DataHooks.EventLocation().c_str(), ""); }
