// The layout and drawing escapes: each becomes one internal control code,
// its number checked and clamped.
#include <algorithm>
#include <string>

#include "data/DataHooks.h"
#include "data/DatabaseAccess.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "message/EscapeTable.h"
#include "message/TextControlCodes.h"
#include "common/GameGlobals.h"

namespace {

// The range errors some escapes report before their value is clamped.
void CheckEscapeRange(uint8_t code, int32_t n) {
    // This function just reports; the row's value rule clamps afterwards. A negative colour gets
    // no error, though ColourValue turns it into 0.
    if (code == TEXTCODE_C && n > COLOUR_LIMIT) {
        ShowErrorWindow(LookupMessageText(u"エラー：\\cの[]内は9999以下までしか受け付けません"),
                        FillMessage(LookupMessageText(u"指定色 > %d"), {MessageNumber(n)}).c_str(),
                        DataHooks.EventLocation().c_str());
    } else if (code == TEXTCODE_FONT && (n < 0 || n > FONT_SLOT_LAST)) {
        ShowErrorWindow(LookupMessageText(u"エラー：\\fontの[ ]内の値が0～3の範囲を超えています"), "", "");
    } else if (code == TEXTCODE_MINUS && TestPlayFlag != 0 && (n < -LETTER_ADJUST_LIMIT || n > LETTER_ADJUST_LIMIT)) {
        ShowErrorWindow(LookupMessageText(u"エラー：\\-の数値が-100～100の範囲を超えています"), MessageNumber(n).c_str(),
                        DataHooks.EventLocation().c_str());
    }
}

}  // namespace

// A value row must not come here, because its Value is null; ExpandOne sends those to
// ExpandValueEscape.
void ExpandLayoutEscape(std::string& text, size_t at, const Game_EscapeRow& row) {
    if (at >= text.size()) return;
    const bool alignment = text[at] == '<';
    if (row.Form == ESCAPE_FORM_PLAIN) {
        // "\r[" takes 3 bytes, and what follows the bracket stays in the text. "<L>" has no
        // backslash, so its 3 bytes are the name alone.
        const size_t bytes = row.Name.size() + (alignment ? 0 : 1);
        text.replace(at, bytes, MakeTextCode(row.Code));
        return;
    }
    const size_t open = at + 1 + row.Name.size();
    const size_t close = text.find(']', at);
    size_t end = close;
    if (close == std::string::npos) {
        ShowEscapeError(LookupMessageText(row.Missing));
        // Like close, this is the index of the last byte to replace, not one past it.
        end = at + UNCLOSED_ESCAPE_BYTES - 1;
    }
    const int32_t n = ReadEscapeNumber(text, open);
    CheckEscapeRange(row.Code, n);
    // For "\f[20]" at 4 the "]" is at 9, so 9 - 4 + 1 = 6 bytes go. The smaller bound keeps an
    // unclosed escape within the text.
    text.replace(at, std::min(end, text.size() - 1) - at + 1, MakeTextCode(row.Code, row.Value(n)));
}
