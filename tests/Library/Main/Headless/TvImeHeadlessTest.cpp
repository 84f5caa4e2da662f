// The input method on a fake composition: the test plays the system's part
// (compositions, results, candidate lists, reconversion requests) and checks
// what reaches the active field, the candidate list's life, and what the
// candidate window shows and tells the method.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Headless/TvHeadless.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "TvChar.h"
#include "TvFont.h"
#include "TvInputString.h"
#include "TvMemory.h"

using namespace Tovix;

namespace {

constexpr int IME_W = 160, IME_H = 140;

class ImeHeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedFormat_ = DefaultCharFormat;
        DefaultCharFormat = CHAR_CODE_UTF8;
        Headless_ResetInput();
        InputMethodFlags = INPUT_METHOD_FLAGS{};
        InputCharBuffer_Clear();
    }
    void TearDown() override {
        KeyInput_DeleteAll();
        Headless_ResetInput();
        InputMethodFlags = INPUT_METHOD_FLAGS{};
        DefaultCharFormat = savedFormat_;
    }
    // An active field holding text, with the input method open.
    static int ActiveField(const std::u16string& text, int cursor = -1) {
        const int handle = KeyInput_Create(20, 1, 0, 0, 0, 0);
        EXPECT_GE(handle, 0);
        KeyInput_SetString(text.c_str(), handle);
        EXPECT_EQ(KeyInput_SetActive(handle), 0);
        if (cursor >= 0) KeyInput_GetField(handle)->Cursor = cursor;
        Headless_SetImeOpen(1);
        return handle;
    }
    static std::u16string Text(int handle) { return KeyInput_GetField(handle)->Text; }
    int savedFormat_ = 0;
};

HEADLESS_IME_COMPOSITION ImeFakeComposition(const std::u16string& text, int cursor) {
    HEADLESS_IME_COMPOSITION c;
    c.Text = text;
    c.CursorUnits = cursor;
    c.Clauses = {0, uint32_t(text.size())};
    c.Attributes.assign(text.size(), 0);
    return c;
}

TEST_F(ImeHeadlessTest, ResultsReachTheFieldAndEndTheCandidateList) {
    const int handle = ActiveField(u"ab");
    Headless_SetImeComposition(ImeFakeComposition(u"かな", 2));
    EXPECT_EQ(InputMethodFlags.Composing, 1);
    EXPECT_EQ(std::u16string(ImeComposition.Text), u"かな");
    EXPECT_EQ(ImeComposition.Cursor, 2);
    Headless_SetImeCandidates({u"仮名", u"かな", u"カナ"}, 0);
    ASSERT_NE(ImeComposition.CandidateList, nullptr);
    // The result arrives as typed units; the rest of the composition stays.
    Headless_ImeCommit(u"仮名", ImeFakeComposition(u"x", 1));
    EXPECT_EQ(ImeComposition.CandidateList, nullptr);
    EXPECT_EQ(std::u16string(ImeComposition.Text), u"x");
    ASSERT_EQ(KeyInput_ProcessFrame(), 0);
    EXPECT_EQ(Text(handle), u"ab仮名");
    Headless_EndImeComposition();
    EXPECT_EQ(InputMethodFlags.Composing, 0);
    EXPECT_EQ(ImeComposition.Text[0], 0);
}

TEST_F(ImeHeadlessTest, TheListLastsUntilTheCursorMovesOrTheMethodIsOff) {
    const int handle = ActiveField(u"");
    // A cursor in units: the pair before it counts as one character.
    Headless_SetImeComposition(ImeFakeComposition(u"a\U0001F600b", 3));
    EXPECT_EQ(ImeComposition.Cursor, 2);
    Headless_SetImeCandidates({u"one"}, 0);
    Headless_SetImeComposition(ImeFakeComposition(u"a\U0001F600b", 3));
    EXPECT_NE(ImeComposition.CandidateList, nullptr);
    Headless_SetImeComposition(ImeFakeComposition(u"a\U0001F600b", 1));
    EXPECT_EQ(ImeComposition.CandidateList, nullptr);
    Headless_SetImeCandidates({u"one"}, 0);
    EXPECT_NE(ImeComposition.CandidateList, nullptr);
    // The last field gone: the method is off, its list and text with it.
    KeyInput_Delete(handle);
    EXPECT_EQ(InputMethodFlags.Enabled, 0);
    EXPECT_EQ(ImeComposition.CandidateList, nullptr);
    EXPECT_EQ(ImeComposition.Text[0], 0);
}

TEST_F(ImeHeadlessTest, ReconversionTakesTheChosenRangeInsideTheField) {
    struct Row {
        const char* Name;
        std::u16string Text;
        int Cursor, Anchor, End;
        int Offset, Length;  // the range the method chooses (units)
        std::u16string Out;
        int OutCursor;
    } rows[] = {
        {"a selection is handed over and removed", u"abcdef", 3, 1, 3, 0, 0, u"adef", 1},
        {"without one the method's range goes", u"abcdef", 2, -1, -1, 2, 3, u"abf", 2},
        {"a range past the end takes nothing", u"abcdef", 2, -1, -1, 100, 5, u"abcdef", 6},
        {"a range longer than the rest is cut", u"abcdef", 0, -1, -1, 4, 1000, u"abcd", 4},
        {"a huge offset stays in the field", u"abc", 0, -1, -1, 0x7FFFFFFF, 2, u"abc", 3},
        {"half a pair takes the whole pair", u"a\U0001F600b", 0, -1, -1, 2, 1, u"ab", 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        const int handle = ActiveField(r.Text, r.Cursor);
        KEY_INPUT_FIELD* f = KeyInput_GetField(handle);
        f->SelectAnchor = r.Anchor;
        f->SelectEnd = r.End;
        ASSERT_EQ(Headless_ImeReconvert(r.Offset, r.Length), 0);
        EXPECT_EQ(Text(handle), r.Out);
        EXPECT_EQ(f->Cursor, r.OutCursor);
        EXPECT_EQ(f->SelectAnchor, -1);
        KeyInput_Delete(handle);
    }
    EXPECT_EQ(Headless_ImeReconvert(0, 1), -1);  // no active field

    // The block the method asks for: a 32-byte header and the text; a block
    // smaller than that is not written.
    const int handle = ActiveField(u"abc");
    KEY_INPUT_FIELD* f = KeyInput_GetField(handle);
    ASSERT_EQ(Ime_ReconversionBytes(f), 32 + 2 * 4);
    std::vector<uint8_t> block(40, 0xAA);
    EXPECT_EQ(Ime_FillReconversion(f, block.data(), 39), -1);
    EXPECT_EQ(block[32], 0xAA);
    ASSERT_EQ(Ime_FillReconversion(f, block.data(), 40), 0);
    IME_RECONVERSION_HEADER header;
    std::memcpy(&header, block.data(), sizeof header);
    EXPECT_EQ(header.StrLen, 3u);
    EXPECT_EQ(header.StrOffset, 32u);
    EXPECT_EQ(header.CompStrOffset, 6u);  // the cursor, in bytes
    EXPECT_EQ(header.CompStrLen, 3u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(block.data() + 32)), u"abc");
}

// Candidate lists from another program are read only inside their block.
TEST_F(ImeHeadlessTest, CandidateBlocksAreReadWithinTheirSize) {
    auto make = [](std::vector<uint32_t> words, const std::u16string& tail) {
        const size_t bytes = words.size() * 4 + tail.size() * 2;
        auto* block = static_cast<uint8_t*>(Memory_AllocZeroed(bytes, __FILE__, __LINE__));
        std::memcpy(block, words.data(), words.size() * 4);
        std::memcpy(block + words.size() * 4, tail.data(), tail.size() * 2);
        Ime_SetCandidateList(block, int(bytes));
    };
    // The second offset is odd.
    // The count is cut to the offsets the block has room for (the strings'
    // units read as offsets point outside), the selection to the count.
    make({0, 0, 1000, 999, 0, 0, 32, 33}, std::u16string(u"ok\0xyz", 6));
    EXPECT_EQ(Ime_CandidateCount(), 5);
    EXPECT_EQ(Ime_CandidateSelection(), 4);
    int units = -1;
    const char16_t* first = Ime_CandidateString(0, &units);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::u16string(first, size_t(units)), u"ok");
    EXPECT_EQ(Ime_CandidateString(1, &units), nullptr);
    EXPECT_EQ(Ime_CandidateString(2, &units), nullptr);
    make({0, 0, 2, 0, 0, 0, 4, 36}, u"abc");  // inside the header, then the last unit
    EXPECT_EQ(Ime_CandidateString(0, &units), nullptr);
    ASSERT_NE(Ime_CandidateString(1, &units), nullptr);
    EXPECT_EQ(units, 1);
    make({0, 0, 5}, u"");  // too short for any offset
    EXPECT_EQ(Ime_CandidateCount(), 0);
    Ime_FreeCandidateList();

    // Built from a source: a string that grew after it was measured is cut
    // to the measured size; one that cannot be read is empty.
    struct Source {
        int Calls = 0;
    } source;
    auto reader = [](void* context, int index, char16_t* buffer, int capacity) {
        auto* s = static_cast<Source*>(context);
        ++s->Calls;
        if (index == 1) return -1;
        const std::u16string text = buffer == nullptr ? u"abc" : u"abcdefgh";
        if (buffer == nullptr) return int(text.size());
        const int n = std::min(int(text.size()), capacity + 5);  // a source that writes too much is cut too
        std::memcpy(buffer, text.data(), sizeof(char16_t) * size_t(std::min(n, capacity)));
        return n;
    };
    Ime_BuildCandidateList(3, 2, reader, &source);
    ASSERT_EQ(Ime_CandidateCount(), 3);
    EXPECT_EQ(Ime_CandidateSelection(), 2);
    EXPECT_EQ(ImeComposition.CandidateListBytes, 24 + 12 + 8 + 2 + 8);
    const char16_t* text = Ime_CandidateString(0, &units);
    EXPECT_EQ(std::u16string(text, size_t(units)), u"abc");
    Ime_CandidateString(1, &units);
    EXPECT_EQ(units, 0);
    text = Ime_CandidateString(2, &units);
    EXPECT_EQ(std::u16string(text, size_t(units)), u"abc");
    Ime_BuildCandidateList(0, 7, reader, &source);
    EXPECT_EQ(ImeComposition.CandidateListBytes, 24);
    EXPECT_EQ(Ime_CandidateSelection(), 0);
}

uint32_t ImeHeadlessPixel(int x, int y) {
    const MEMIMG& screen = GraphicsState.Screen.MainScreen;
    uint32_t v;
    std::memcpy(&v, screen.Pixels + ptrdiff_t(y) * screen.Store->Pitch + ptrdiff_t(x) * 4, 4);
    return v & 0xFFFFFF;
}

std::vector<uint32_t> ImeHeadlessRegion(int left, int top, int right, int bottom) {
    std::vector<uint32_t> pixels;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) pixels.push_back(ImeHeadlessPixel(x, y));
    return pixels;
}

// Selection 7 of 12 with five lines a page: candidates 6 to 10 are listed,
// the third is the selected one, the page line reads 8/12, and the method
// is told pages of 5 starting at 5. Before the first open-status
// notification nothing of the method is drawn.
TEST_F(ImeHeadlessTest, CandidatePagesFollowTheSelection) {
    Font_SetPlatformFontsDisabled(1);
    GraphicsTest_StartSoftware(IME_W, IME_H, 32);
    MemImg_FillRaw(&GraphicsState.Screen.MainScreen, nullptr, 0);
    for (int slot = 0; slot < KEY_INPUT_COLOUR_SLOTS; ++slot) KeyInput_InitDefaultColours(slot);
    const int handle = KeyInput_Create(20, 1, 0, 0, 0, 0);
    KeyInput_SetActive(handle);
    Headless_SetImeComposition(ImeFakeComposition(u"abc", 3));
    std::vector<std::u16string> list;
    for (int i = 0; i < 12; ++i) list.push_back(u"c" + std::u16string(1, char16_t(u'a' + i)));
    Headless_SetImeCandidates(list, 7);
    EXPECT_EQ(KeyInput_DrawIme(0, 0, 0, 1, 1, 5, 1), -1);
    ASSERT_EQ(KeyInput_Draw(0, 0, handle, 1), 0);
    EXPECT_EQ(Headless_GetImeCalls().PagingCount, 0);
    EXPECT_EQ(ImeHeadlessPixel(0, 0), KeyInputColours.Slot[2] & 0xFFFFFF);  // the field's cursor only
    EXPECT_EQ(ImeHeadlessPixel(2, 0), 0u);

    Headless_SetImeOpen(1);
    ASSERT_EQ(KeyInput_Draw(0, 0, handle, 1), 0);
    const HEADLESS_IME_CALLS calls = Headless_GetImeCalls();
    EXPECT_EQ(calls.PageSize, 5);
    EXPECT_EQ(calls.PageStart, 5);
    EXPECT_EQ(calls.PagingCount, 1);
    // Window at the composition cursor (24, 0): lines from y 0 + 16 + 8 + 5.
    const int left = 24, margin = 5, top = 24, lineTop = top + margin;
    const std::vector<uint32_t> lines = ImeHeadlessRegion(left + margin, lineTop, left + margin + 32, lineTop + 6 * 16);
    EXPECT_NE(std::count(lines.begin(), lines.end(), 0u), ptrdiff_t(lines.size()));
    // The same lines drawn by the test on a clear screen.
    MemImg_FillRaw(&GraphicsState.Screen.MainScreen, nullptr, 0);
    const char16_t* expected[] = {u"1:cf", u"2:cg", u"3:ch", u"4:ci", u"5:cj"};
    for (int j = 0; j < 5; ++j) {
        const bool selected = j == 2;
        Font_DrawStringWide(left + margin, lineTop + j * 16, expected[j], -1, KeyInputColours.Slot[selected ? 16 : 14],
                            FONT_DEFAULT_HANDLE, KeyInputColours.Slot[selected ? 17 : 15], 0);
    }
    Font_DrawStringWide(left + margin, lineTop + 5 * 16, u"8/12", -1, KeyInputColours.Slot[14], FONT_DEFAULT_HANDLE,
                        KeyInputColours.Slot[15], 0);
    EXPECT_TRUE(ImeHeadlessRegion(left + margin, lineTop, left + margin + 32, lineTop + 6 * 16) == lines);
    KeyInput_Delete(handle);
    GraphicsTest_ShutDown();
    Font_SetPlatformFontsDisabled(0);
}

}  // namespace
