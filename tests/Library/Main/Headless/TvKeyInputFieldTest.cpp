/*
 * Types key units into text input fields and checks the text, cursor, selection, draw start and
 * state that result. Units wait in the shared input character buffer until one frame of processing
 * hands them to the active field, so a field is activated before anything is typed. The table test
 * gives each row a field of its own; the other tests cover the clipboard, handles and byte
 * budgets, surrogate pairs, reconversion ranges and colour slots. Buffer, clipboard and character
 * format are global, so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Headless/TvHeadless.h"
#include "TvChar.h"
#include "TvInput.h"
#include "TvInputString.h"
#include "TvWindow.h"

using namespace Tovix;

namespace {

// The defaults restrict nothing but the length. Max comes first, so FieldOptions{1} in the table
// changes the maximum alone.
struct FieldOptions {
    int Max = 20;
    int Cancel = 0, Single = 0, Digits = 0, Multi = 0, LineFeed = 0;
};

// Rows are filled by position, so the order of the members is part of the table: starting state,
// typed units with modifiers, then the expected result.
struct FieldRow {
    const char* Name;
    std::u16string Text;
    // Positions count UTF-16 units. An anchor of -1 means no selection, and the anchor may lie
    // after the end: anchor 2 with end 0 selects the first two units.
    int Cursor, Anchor, End, DrawStart;
    FieldOptions Options;
    std::u16string Units;
    bool Shift, Control;
    // Expected.
    std::u16string OutText;
    // State is 0 while editing goes on, 1 after Enter ended the field and 2 after Escape cancelled
    // it.
    int OutCursor, OutAnchor, OutEnd, OutDrawStart, OutState;
};

class KeyInputFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedFormat_ = DefaultCharFormat;
        // A field's maximum is spent in bytes of this format, so the rows that fill a field rely
        // on UTF-8, where あ costs 3.
        DefaultCharFormat = CHAR_CODE_UTF8;
        Headless_ResetInput();
        Headless_ClearClipboard();
        InputState = INPUT_STATE{};
        InputCharBuffer_Clear();
    }
    void TearDown() override {
        KeyInput_DeleteAll();
        InputCharBuffer_Clear();
        Headless_ResetInput();
        Headless_ClearClipboard();
        DefaultCharFormat = savedFormat_;
        InputMethodFlags = INPUT_METHOD_FLAGS{};
    }
    int savedFormat_ = 0;
};

void KeyFieldSetModifiers(bool shift, bool control) {
    Headless_SetKey(0x2A, shift);
    Headless_SetKey(0x1D, control);
}

// The whole string is queued before the single frame runs. In the row "enter ends", the c behind
// the Enter is therefore already waiting when the field ends, and must not reach its text.
void KeyFieldType(const std::u16string& units) {
    for (char16_t unit : units) InputCharBuffer_Stock(unit);
    KeyInput_ProcessFrame();
}

int KeyFieldMake(const FieldRow& row) {
    const FieldOptions& o = row.Options;
    const int handle = KeyInput_Create(o.Max, o.Cancel, o.Single, o.Digits, o.Multi, o.LineFeed);
    EXPECT_GE(handle, 0);
    KeyInput_SetString(row.Text.c_str(), handle);
    KEY_INPUT_FIELD* f = KeyInput_GetField(handle);
    // SetString leaves the cursor at the end of the text, so the row's own positions are written
    // after it, straight into the field.
    f->Cursor = row.Cursor;
    f->SelectAnchor = row.Anchor;
    f->SelectEnd = row.End;
    f->DrawStart = row.DrawStart;
    EXPECT_EQ(KeyInput_SetActive(handle), 0);
    return handle;
}

TEST_F(KeyInputFieldTest, EditingTable) {
    FieldOptions lf;
    lf.LineFeed = 1;
    FieldOptions max5;
    max5.Max = 5;
    // あ costs 3 bytes and a costs 1, which fills the 4. い needs 3 more; dropping a alone would
    // leave 3 + 3 = 6, so あ goes as well and い is left with the cursor at 1.
    FieldOptions max4;
    max4.Max = 4;
    // A minus is taken at the front and one decimal point is allowed: -1-.2.x gives -1.2. A
    // refused character still removes the selection, so x over a selected 12 leaves the field
    // empty.
    FieldOptions digits;
    digits.Digits = 1;
    FieldOptions cancel;
    cancel.Cancel = 1;
    FieldOptions single;
    single.Single = 1;
    FieldOptions multi;
    multi.Multi = 1;
    // One character of two units and 4 bytes in UTF-8: the cursor steps over it by 2, and a field
    // of 1 refuses it whole but still takes the a typed after it.
    const std::u16string pair = u"\U0001F600";
    // Two lone surrogates of a set text, joined into one character.
    const std::u16string joined = u"\xD800\xDC00";
    // Typed control units act as keys: \x08 backspace, \x10 delete, \x1C right, \x1D left, \x1E
    // up, \x1F down, \x1A home, \x19 end, \x0D Enter, \x1B Escape, \x18 cut. Up and down keep the
    // column where the target line is long enough: from column 3 of bcde, up stops at 1, the end
    // of the line a.
    const FieldRow rows[] = {
        {"insert", u"ac", 1, -1, -1, 0, {}, u"b", false, false, u"abc", 2, -1, -1, 0, 0},
        {"full field loses its end", u"abcde", 2, -1, -1, 0, max5, u"X", false, false, u"abXcd", 3, -1, -1, 0, 0},
        {"kana then a then kana", u"", 0, -1, -1, 0, max4, u"あaい", false, false, u"い", 3 - 2, -1, -1, 0, 0},
        {"pair is one character", u"a", 1, -1, -1, 0, {}, pair, false, false, u"a" + pair, 3, -1, -1, 0, 0},
        {"backspace removes a pair", u"a" + pair, 3, -1, -1, 0, {}, u"\x08", false, false, u"a", 1, -1, -1, 0, 0},
        {"backspace at 0", u"ab", 0, -1, -1, 0, {}, u"\x08", false, false, u"ab", 0, -1, -1, 0, 0},
        {"backspace selection at 0", u"abc", 0, 2, 0, 0, {}, u"\x08", false, false, u"c", 0, -1, -1, 0, 0},
        {"delete a pair", pair + u"b", 0, -1, -1, 0, {}, u"\x10", false, false, u"b", 0, -1, -1, 0, 0},
        {"delete at end", u"ab", 2, -1, -1, 0, {}, u"\x10", false, false, u"ab", 2, -1, -1, 0, 0},
        {"shift left twice", u"abcdef", 5, -1, -1, 0, {}, u"\x1D\x1D", true, false, u"abcdef", 3, 5, 3, 0, 0},
        {"left over a pair", pair, 2, -1, -1, 0, {}, u"\x1D", false, false, pair, 0, -1, -1, 0, 0},
        {"left at 0 keeps selection", u"ab", 0, 0, 1, 0, {}, u"\x1D", false, false, u"ab", 0, 0, 1, 0, 0},
        {"right removes selection", u"ab", 0, 0, 1, 0, {}, u"\x1C", false, false, u"ab", 1, -1, -1, 0, 0},
        {"home of line", u"ab\ncd", 4, -1, -1, 0, lf, u"\x1A", false, false, u"ab\ncd", 3, -1, -1, 0, 0},
        {"ctrl home", u"ab\ncd", 4, -1, -1, 0, lf, u"\x1A", false, true, u"ab\ncd", 0, -1, -1, 0, 0},
        {"end of line", u"ab\ncd", 0, -1, -1, 0, lf, u"\x19", false, false, u"ab\ncd", 2, -1, -1, 0, 0},
        {"ctrl end", u"ab\ncd", 0, -1, -1, 0, lf, u"\x19", false, true, u"ab\ncd", 5, -1, -1, 0, 0},
        {"up first line", u"abc", 2, 0, 1, 0, {}, u"\x1E", false, false, u"abc", 2, -1, -1, 0, 0},
        {"shift up first line", u"abc", 2, 0, 1, 0, {}, u"\x1E", true, false, u"abc", 2, 0, 1, 0, 0},
        {"up to shorter line", u"a\nbcde", 5, -1, -1, 0, lf, u"\x1E", false, false, u"a\nbcde", 1, -1, -1, 0, 0},
        {"up from line start", u"ab\ncd\nef", 6, -1, -1, 6, lf, u"\x1E", false, false, u"ab\ncd\nef", 3, -1, -1, 3, 0},
        {"down same column", u"abc\nde", 2, -1, -1, 0, lf, u"\x1F", false, false, u"abc\nde", 6, -1, -1, 0, 0},
        {"down last line", u"abc", 1, 0, 2, 0, {}, u"\x1F", false, false, u"abc", 1, -1, -1, 0, 0},
        {"left over line feed", u"ab\ncd", 3, -1, -1, 3, lf, u"\x1D", false, false, u"ab\ncd", 2, -1, -1, 0, 0},
        {"enter ends", u"ab", 2, -1, -1, 0, {}, u"\x0D" u"c", false, false, u"ab", 2, -1, -1, 0, 1},
        {"enter inserts line feed", u"ab", 1, -1, -1, 0, lf, u"\x0D", false, false, u"a\nb", 2, -1, -1, 0, 0},
        {"escape without cancel", u"ab", 2, -1, -1, 0, {}, u"\x1B", false, false, u"ab", 2, -1, -1, 0, 0},
        {"escape cancels", u"ab", 2, -1, -1, 0, cancel, u"\x1B", false, false, u"ab", 2, -1, -1, 0, 2},
        {"tab and others ignored", u"ab", 2, -1, -1, 0, {}, u"\x09\x01\x15\x17", false, false, u"ab", 2, -1, -1, 0, 0},
        {"digits", u"", 0, -1, -1, 0, digits, u"-1-.2.x", false, false, u"-1.2", 4, -1, -1, 0, 0},
        {"digit over selection refused", u"12", 0, 0, 2, 0, digits, u"x", false, false, u"", 0, -1, -1, 0, 0},
        {"single byte only", u"", 0, -1, -1, 0, single, u"aあb", false, false, u"ab", 2, -1, -1, 0, 0},
        {"multi byte only", u"", 0, -1, -1, 0, multi, u"aあb", false, false, u"あ", 1, -1, -1, 0, 0},
        {"lone surrogates dropped", u"", 0, -1, -1, 0, {}, u"a\xD800" u"b\xDC00" u"c", false, false, u"abc", 3, -1, -1, 0, 0},
        {"cut", u"abcd", 1, 1, 3, 0, {}, u"\x18", false, false, u"ad", 1, -1, -1, 0, 0},
        {"shift delete cuts", u"abcd", 1, 3, 1, 0, {}, u"\x10", true, false, u"ad", 1, -1, -1, 0, 0},
        {"typing past a one-unit field", u"", 0, -1, -1, 0, FieldOptions{1}, pair + u"a", false, false, u"a", 1, -1, -1, 0, 0},
        // Removing what stands between two lone surrogates of a set text
        // joins them: the cursor is never left between the halves.
        {"backspaces join a pair", u"\xD800\n\xFF0A\xDC00", 4, -1, -1, 0, {}, u"\x1D\x08\x08", false, false, joined, 0, -1,
         -1, 0, 0},
        {"delete joins a pair", u"\xD800\n\xDC00", 1, -1, -1, 0, {}, u"\x10", false, false, joined, 0, -1, -1, 0, 0},
        {"a removed selection joins a pair", u"\xD800x\xDC00", 2, 1, 2, 0, {}, u"\x08", false, false, joined, 0, -1, -1, 0, 0},
        {"a joined pair is one step", u"\xD800\n\xDC00", 2, -1, -1, 0, {}, u"\x08\x1C", false, false, joined, 2, -1, -1, 0, 0},
    };
    for (const FieldRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const int handle = KeyFieldMake(row);
        KeyFieldSetModifiers(row.Shift, row.Control);
        KeyFieldType(row.Units);
        const KEY_INPUT_FIELD* f = KeyInput_GetField(handle);
        EXPECT_EQ(std::u16string(f->Text, f->Length), row.OutText);
        EXPECT_EQ(f->Text[f->Length], 0);
        EXPECT_EQ(f->Cursor, row.OutCursor);
        // In "backspaces join a pair" the cursor goes left from 4 to 3, then the two removals take
        // it to 2 and 1. There it would stand between the halves that now touch, so it is moved
        // back to 0.
        EXPECT_NE(KeyInput_SurrogateIndex(f->Text, f->Cursor), 2) << "the cursor splits a pair";
        // The anchor stays where a shifted move began while the end follows the cursor: two
        // shifted lefts from 5 give anchor 5 and end 3.
        EXPECT_EQ(f->SelectAnchor, row.OutAnchor);
        EXPECT_EQ(f->SelectEnd, row.OutEnd);
        // The draw start follows the cursor back to the start of an earlier line: up from 6 brings
        // it from 6 to 3, and left from 3 over a line feed brings it to 0.
        EXPECT_EQ(f->DrawStart, row.OutDrawStart);
        EXPECT_EQ(KeyInput_GetState(handle), row.OutState);
        KeyInput_Delete(handle);
        // Released here because the next row makes its field before it sets its own modifiers.
        KeyFieldSetModifiers(false, false);
    }
}

TEST_F(KeyInputFieldTest, ClipboardCopyAndPaste) {
    FieldRow row{"paste", u"xy", 1, 0, 2, 0, {}, u"", false, false, u"", 0, 0, 0, 0, 0};
    row.Options.LineFeed = 1;
    int handle = KeyFieldMake(row);
    KeyFieldType(u"\x03");  // copy the selection
    char16_t copied[8] = {};
    ASSERT_EQ(Clipboard_GetText(copied), 0);
    EXPECT_EQ(std::u16string(copied), u"xy");
    Clipboard_SetText(u"a\r\nb\U0001F600");
    KeyFieldType(u"\x16");  // over the selection: a CR LF pair becomes two line feeds
    const KEY_INPUT_FIELD* f = KeyInput_GetField(handle);
    EXPECT_EQ(std::u16string(f->Text, f->Length), u"a\n\nb\U0001F600");
    KeyInput_Delete(handle);

    row.Options.LineFeed = 0;
    handle = KeyFieldMake(row);
    // Clearing the anchor is enough to remove the selection, so the paste goes in at cursor 1,
    // between x and y.
    KeyInput_GetField(handle)->SelectAnchor = -1;
    KeyFieldType(u"\x16");
    f = KeyInput_GetField(handle);
    EXPECT_EQ(std::u16string(f->Text, f->Length), u"xab\U0001F600y");

    // Control units on the clipboard are not edit keys: a pasted Ctrl+V
    // would otherwise paste for ever.
    Clipboard_SetText(u"p\x16q\x1B\x08");
    // The paste before left the cursor behind its last unit, at 5, so p and q land before y. Were
    // \x08 obeyed, q would be gone.
    KeyFieldType(u"\x16");
    EXPECT_EQ(std::u16string(f->Text, f->Length), u"xab\U0001F600pqy");
    EXPECT_EQ(KeyInput_GetState(handle), 0);
}

TEST_F(KeyInputFieldTest, HandlesBudgetsAndActivation) {
    EXPECT_EQ(KeyInput_Create(0, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(KeyInput_Create(-5, 0, 0, 0, 0, 0), -1);
    const int big = KeyInput_Create(1 << 30, 0, 0, 0, 0, 0);
    ASSERT_GE(big, 0);
    EXPECT_EQ(KeyInput_GetField(big)->MaxLength, KEY_INPUT_MAX_LENGTH);
    EXPECT_EQ((big >> 26), 9);
    KeyInput_Delete(big);
    EXPECT_EQ(KeyInput_GetState(big), -1);  // stale
    EXPECT_EQ(KeyInput_Delete(big), -1);

    // The narrow budget holds for set text too: GetString writes at most
    // maximum + 1 bytes in UTF-8.
    const int handle = KeyInput_Create(4, 0, 0, 0, 0, 0);
    // あ takes 3 of the 4 bytes and い would bring the total to 6, so one character is kept.
    ASSERT_EQ(KeyInput_SetString(u"あいう", handle), 0);
    const KEY_INPUT_FIELD* f = KeyInput_GetField(handle);
    EXPECT_EQ(std::u16string(f->Text, f->Length), u"あ");
    EXPECT_EQ(f->Cursor, 1);
    char out[8];
    // Filler that shows where the writing stopped: with a maximum of 4, GetString may use out[0]
    // to out[4], so out[5] must keep 0x7F.
    std::memset(out, 0x7F, sizeof out);
    ASSERT_EQ(KeyInput_GetString(out, handle), 0);
    EXPECT_STREQ(out, "あ");
    EXPECT_EQ(out[5], 0x7F);
    ASSERT_EQ(KeyInput_SetStringChar("abcdef", handle), 0);
    EXPECT_EQ(std::u16string(f->Text, f->Length), u"abcd");
    ASSERT_EQ(KeyInput_SetString(u"a\U0001F600", handle), 0);  // the pair would pass the maximum in UTF-8
    EXPECT_EQ(std::u16string(f->Text, f->Length), u"a");

    // Activation: the same field again keeps the buffer; Enter ends it and
    // leaves no active field; activating again resumes with the text.
    ASSERT_EQ(KeyInput_SetActive(handle), 0);
    EXPECT_EQ(InputMethodFlags.FieldFlag, 1);
    InputCharBuffer_Stock(u'z');
    ASSERT_EQ(KeyInput_SetActive(handle), 0);
    char16_t unit[2];
    EXPECT_EQ(InputCharBuffer_Take(unit, 0), 1);
    KeyFieldType(u"\x0D");
    EXPECT_EQ(KeyInput_GetState(handle), 1);
    EXPECT_EQ(KeyInputState.ActiveHandle, -1);
    ASSERT_EQ(KeyInput_SetActive(handle), 0);
    EXPECT_EQ(KeyInput_GetState(handle), 0);
    // Handle 0 names no field: it ends the activation and counts as a success, while the stale
    // handle below is refused.
    ASSERT_EQ(KeyInput_SetActive(0), 0);
    EXPECT_EQ(KeyInputState.ActiveHandle, -1);
    EXPECT_EQ(InputMethodFlags.FieldFlag, 0);
    EXPECT_EQ(KeyInput_SetActive(big), -1);

    // All 256 fields, then no more.
    std::vector<int> handles;
    // Starts at 1 because the field made above still holds one of the places.
    for (int i = 1; i < KEY_INPUT_FIELD_MAX; ++i) handles.push_back(KeyInput_Create(4, 0, 0, 0, 0, 0));
    EXPECT_EQ(KeyInput_Create(4, 0, 0, 0, 0, 0), -1);
    KeyInput_DeleteAll();
    for (int h : handles) EXPECT_EQ(KeyInput_GetState(h), -1);
}

TEST_F(KeyInputFieldTest, SurrogateHelpersAndBufferPairing) {
    // Units 0 to 4 are a, the lead half, the trail half, b and the terminator, for which the
    // helper answers 0, 1, 2, 0 and -1.
    const char16_t text[] = u"a\U0001F600b";
    EXPECT_EQ(KeyInput_SurrogateIndex(text, 0), 0);
    EXPECT_EQ(KeyInput_SurrogateIndex(text, 1), 1);
    EXPECT_EQ(KeyInput_SurrogateIndex(text, 2), 2);
    EXPECT_EQ(KeyInput_SurrogateIndex(text, 3), 0);
    EXPECT_EQ(KeyInput_SurrogateIndex(text, 4), -1);
    for (char16_t code : {0x10, 0x1C, 0x1D, 0x1E, 0x1F, 0x1A, 0x19, 0x17, 0x15}) EXPECT_EQ(KeyInput_IsKeyControlCode(code), 1);
    EXPECT_EQ(KeyInput_IsKeyControlCode(0x08), 0);

    char16_t out[2];
    InputCharBuffer_Stock(0xD83D);
    EXPECT_EQ(InputCharBuffer_Take(out, 1), 0);  // waits for its partner
    InputCharBuffer_Stock(0xDE00);
    EXPECT_EQ(InputCharBuffer_Take(out, 1), 2);
    InputCharBuffer_Stock(0xD83D);
    InputCharBuffer_Stock(u'x');  // not a partner: the lead is dropped
    EXPECT_EQ(InputCharBuffer_Take(out, 1), 1);
    EXPECT_EQ(out[0], u'x');
    EXPECT_EQ(InputCharBuffer_Take(out, 1), 0);
}

TEST_F(KeyInputFieldTest, ReconversionTakesTheSelectionOrTheRangeTheMethodChose) {
    const int handle = KeyInput_Create(20, 0, 0, 0, 0, 0);
    KeyInput_SetString(u"ab\U0001F600cd", handle);
    KEY_INPUT_FIELD* f = KeyInput_GetField(handle);
    int start = -1, length = -1;
    // Without a selection the whole text is offered: a, b, the two units of the pair, c and d make
    // 6.
    KeyInput_ReconversionRange(f, &start, &length);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 6);
    // A selection made backwards: the range starts at the lower position, 1, and runs 4 - 1 = 3
    // units, over b and the pair.
    f->SelectAnchor = 4;
    f->SelectEnd = 1;
    KeyInput_ReconversionRange(f, &start, &length);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(length, 3);
    KeyInput_FinishReconversion(f, 99, 99);  // with a selection the selection goes
    EXPECT_EQ(std::u16string(f->Text, f->Length), u"acd");

    // Without one, the method's range is clamped to the text and never
    // splits a pair.
    KeyInput_SetString(u"ab\U0001F600cd", handle);
    // Unit 3 is the second half of the pair at 2 and 3, so the range widens to the whole pair and
    // the cursor ends at 2.
    KeyInput_FinishReconversion(f, 3, 1);
    EXPECT_EQ(std::u16string(f->Text, f->Length), u"abcd");
    EXPECT_EQ(f->Cursor, 2);
    KeyInput_SetString(u"abc", handle);
    KeyInput_FinishReconversion(f, 2, 50);
    EXPECT_EQ(std::u16string(f->Text, f->Length), u"ab");
    // The start becomes 0 but the length stays 1, so a goes and b remains: the clamp does not
    // shorten the range by the 7.
    KeyInput_FinishReconversion(f, -7, 1);
    EXPECT_EQ(std::u16string(f->Text, f->Length), u"b");
}

TEST_F(KeyInputFieldTest, ColourSlotsFollowTheirArguments) {
    for (int slot = 0; slot < KEY_INPUT_COLOUR_SLOTS; ++slot) ASSERT_EQ(KeyInput_InitDefaultColours(slot), 0);
    EXPECT_EQ(KeyInput_InitDefaultColours(23), -1);
    EXPECT_EQ(KeyInput_InitDefaultColours(-1), -1);
    const KEY_INPUT_COLOURS defaults = KeyInputColours;

    int64_t colours[KEY_INPUT_COLOUR_ARGUMENTS];
    for (int64_t& c : colours) c = 0x111111;
    colours[16] = 0x171717;
    ASSERT_EQ(KeyInput_SetColours(colours), 0);
    EXPECT_EQ(KeyInputColours.Slot[3], 0x111111u);
    EXPECT_EQ(KeyInputColours.Slot[7], 0x171717u);
    EXPECT_EQ(KeyInputColours.Set[7], 1);
    EXPECT_EQ(KeyInputColours.Slot[11], defaults.Slot[11]);  // no argument reaches it

    // Only argument 3: slots 8 and 19 change, 3, 4, 5 and 20 go back to
    // their defaults, the rest stays.
    for (int64_t& c : colours) c = KEY_INPUT_COLOUR_NOT_GIVEN;
    colours[2] = 0x333333;
    ASSERT_EQ(KeyInput_SetColours(colours), 0);
    EXPECT_EQ(KeyInputColours.Slot[8], 0x333333u);
    EXPECT_EQ(KeyInputColours.Slot[19], 0x333333u);
    for (int slot : {3, 4, 5, 20}) EXPECT_EQ(KeyInputColours.Slot[slot], defaults.Slot[slot]) << slot;
    EXPECT_EQ(KeyInputColours.Slot[0], 0x111111u);
    EXPECT_EQ(KeyInputColours.Set[7], 1);
}

}  // namespace
