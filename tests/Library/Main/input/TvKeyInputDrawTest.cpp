// Key-input field drawing with the built-in data-image font (the platform's
// fonts are off, so every platform draws the same pixels): each field is
// compared with a reference drawn by the test itself, character by
// character, with the scrolling done the slow way (one character at a time);
// and the input method's composition and candidate window are placed as
// their rules say.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Library/Main/GraphicsTestSupport.h"
#include "TvFont.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvInputString.h"
#include "TvMemImg.h"

using namespace Tovix;

namespace {

constexpr int FD_W = 160, FD_H = 120;

struct FieldDrawArea {
    int Left, Top, Right, Bottom;
};

struct FieldDrawCase {
    const char* Name;
    std::u16string Text;
    int Cursor, Anchor, End, DrawStart;
    FieldDrawArea Area;
    int X, Y;
    bool Active;
    int OutDrawStart;  // -1: only as the reference says
};

uint32_t FieldDrawPixel(int x, int y) {
    const MEMIMG& screen = GraphicsState.Screen.MainScreen;
    uint32_t v;
    std::memcpy(&v, screen.Pixels + ptrdiff_t(y) * screen.Store->Pitch + ptrdiff_t(x) * 4, 4);
    return v & 0xFFFFFF;
}

std::vector<uint32_t> FieldDrawFrame() {
    std::vector<uint32_t> frame;
    for (int y = 0; y < FD_H; ++y)
        for (int x = 0; x < FD_W; ++x) frame.push_back(FieldDrawPixel(x, y));
    return frame;
}

void FieldDrawClear() { MemImg_FillRaw(&GraphicsState.Screen.MainScreen, nullptr, 0); }

int FieldDrawCount(uint32_t colour) {
    int n = 0;
    for (uint32_t v : FieldDrawFrame()) n += v == (colour & 0xFFFFFF);
    return n;
}

// The bounding box {left, top, right, bottom} (inclusive) of a colour.
std::vector<int> FieldDrawBox(uint32_t colour) {
    std::vector<int> box = {FD_W, FD_H, -1, -1};
    for (int y = 0; y < FD_H; ++y)
        for (int x = 0; x < FD_W; ++x)
            if (FieldDrawPixel(x, y) == (colour & 0xFFFFFF)) {
                box[0] = std::min(box[0], x);
                box[1] = std::min(box[1], y);
                box[2] = std::max(box[2], x);
                box[3] = std::max(box[3], y);
            }
    return box;
}

bool FieldDrawIsPair(const std::u16string& t, size_t i) {
    return i + 1 < t.size() && t[i] >= 0xD800 && t[i] <= 0xDBFF && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF;
}

// The reference: every rule followed literally, one character at a time.
struct FieldDrawReference {
    FieldDrawArea A;
    int H, L;
    std::u16string T;

    int Width(size_t i, int units) const {
        const std::u16string one = T.substr(i, size_t(units));
        return Font_GetStringWidthWide(one.c_str(), 0, units, FONT_DEFAULT_HANDLE, 0);
    }
    // Pen after the units [from, to) laid out from (x, y); draws when asked.
    void Lay(int from, int to, int x, int y, int* ex, int* ey, bool draw = false, int selLow = 0, int selHigh = 0) const {
        const int startX = x;
        for (int i = from; i < to;) {
            const int units = FieldDrawIsPair(T, size_t(i)) ? 2 : 1;
            if (T[size_t(i)] == u'\n') {
                y += L;
                x = startX;
                i += units;
                continue;
            }
            const int w = Width(size_t(i), units);
            if (x + w > A.Right) {
                y += L;
                x = startX;
            }
            if (draw) {
                const std::u16string one = T.substr(size_t(i), size_t(units));
                const bool selected = i - from >= selLow && i - from < selHigh;
                if (selected) Graphics_DrawShape_Rect(x, y, x + w, y + H, KeyInputColours.Slot[5], 1);
                Font_DrawStringWide(x, y, one.c_str(), units, KeyInputColours.Slot[selected ? 3 : 0],
                                    FONT_DEFAULT_HANDLE, KeyInputColours.Slot[selected ? 4 : 1], 0);
            }
            x += w;
            i += units;
        }
        *ex = x;
        *ey = y;
    }
    void MoveIn(int* x, int* y) const {
        if (*x < A.Left) *x = A.Left;
        if (*y < A.Top) *y = A.Top;
        while (*x > A.Right) {
            *x -= A.Right - A.Left;
            *y += L;
        }
    }
    void Cursor(int x1, int y1, int x2, int y2) const {
        const int w = x2 - x1, h = y2 - y1;
        int x = x1, y = y1;
        MoveIn(&x, &y);
        int remaining = w;
        for (;;) {
            Graphics_DrawShape_Rect(x, y, x + w, y + h, KeyInputColours.Slot[2], 1);
            const int from = std::max(x, A.Left), to = std::min(x + w, A.Right);
            if (to > from) remaining -= to - from;
            if (remaining <= 0) break;
            y += L;
            x = A.Left - (w - remaining);
        }
    }
    // Draws the field; the draw start it ends with.
    int Draw(const FieldDrawCase& c) const {
        int x = c.X, y = c.Y;
        MoveIn(&x, &y);
        const int visible = std::max(1, (A.Bottom - y) / L);
        const int cursor = c.Cursor;
        int start = std::min(c.DrawStart, int(T.size()));
        int ex, ey;
        Lay(0, int(T.size()), x, y, &ex, &ey);
        if (ey < A.Bottom - L) {
            start = 0;
        } else if (start > cursor) {
            start = cursor;
        } else {
            for (;;) {
                Lay(start, cursor, x, y, &ex, &ey);
                const bool fits = visible == 1 ? ey == y : ey <= A.Bottom - L;
                if (start >= cursor || fits) break;
                start += FieldDrawIsPair(T, size_t(start)) ? 2 : 1;
            }
        }
        int cx, cy;
        Lay(start, cursor, x, y, &cx, &cy);
        if (c.Active) Cursor(cx, cy, cx + 2, cy + H);
        int low = 0, high = 0;
        if (c.Anchor >= 0) {
            low = std::max(0, std::min(c.Anchor, c.End) - start);
            high = std::max(0, std::max(c.Anchor, c.End) - start);
        }
        Lay(start, int(T.size()), x, y, &ex, &ey, true, low, high);
        return start;
    }
};

class KeyInputDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        Font_SetPlatformFontsDisabled(1);
        GraphicsTest_StartSoftware(FD_W, FD_H, 32);
        FieldDrawClear();
        for (int slot = 0; slot < KEY_INPUT_COLOUR_SLOTS; ++slot) KeyInput_InitDefaultColours(slot);
        InputMethodFlags = INPUT_METHOD_FLAGS{};
    }
    void TearDown() override {
        KeyInput_DeleteAll();
        Ime_FreeCandidateList();
        Ime_ClearComposition();
        InputMethodFlags = INPUT_METHOD_FLAGS{};
        GraphicsTest_ShutDown();
        Font_SetPlatformFontsDisabled(0);
    }

    static int Size() { return Font_GetSize(FONT_DEFAULT_HANDLE); }

    // A field as the case says; active when the case asks.
    static int Make(const FieldDrawCase& c) {
        const int handle = KeyInput_Create(1000, 0, 0, 0, 0, 1);
        EXPECT_GE(handle, 0);
        KeyInput_SetString(c.Text.c_str(), handle);
        if (c.Active) {
            EXPECT_EQ(KeyInput_SetActive(handle), 0);
        }
        KEY_INPUT_FIELD* f = KeyInput_GetField(handle);
        f->Cursor = c.Cursor;
        f->SelectAnchor = c.Anchor;
        f->SelectEnd = c.End;
        f->DrawStart = c.DrawStart;
        return handle;
    }
};

TEST_F(KeyInputDrawTest, FieldsDrawAsTheCharacterByCharacterReference) {
    ASSERT_EQ(Size(), 16);
    ASSERT_EQ(Font_GetStringWidthWide(u"A", 0, 1, FONT_DEFAULT_HANDLE, 0), 8);
    KeyInputColours.Slot[2] = ColorCode_FromRgb(0, 200, 0);  // the cursor alone in its colour
    const FieldDrawArea whole{0, 0, FD_W, FD_H};
    const FieldDrawArea oneLine{10, 20, 90, 45};  // room for one line of 19
    const FieldDrawArea threeLines{4, 4, 100, 70};
    std::u16string longText;
    for (int i = 0; i < 120; ++i) longText += char16_t(u'a' + i % 26);
    std::u16string lines = u"first line\nsecond\nthird line is long enough to wrap\nfourth\nfifth\nsixth";
    const FieldDrawCase cases[] = {
        {"cursor and selection", u"Hello field", 9, 2, 7, 0, whole, 3, 5, true, 0},
        {"inactive: no cursor", u"Hello field", 5, -1, -1, 0, whole, 3, 5, false, 0},
        {"a fitting text resets a scrolled start", u"short", 3, -1, -1, 4, whole, 0, 0, true, 0},
        {"one line: the start moves up to the cursor's line", longText, 100, -1, -1, 0, oneLine, 10, 20, true, -1},
        {"one line: a start past the cursor drops to it", longText, 60, -1, -1, 90, oneLine, 10, 20, true, 60},
        {"selection that begins above the shown text", longText, 110, 30, 105, 0, oneLine, 10, 20, true, -1},
        {"lines and line feeds scroll by whole lines", lines, int(lines.size()) - 2, -1, -1, 0, threeLines, 4, 4, true, -1},
        {"a start position beyond the right edge wraps in", u"wrapped start", 4, 0, 3, 0, threeLines, 250, 10, true, 0},
        {"surrogate pairs step whole", u"ab\U0001F600cd\U0001F600ef" + longText, 40, -1, -1, 0, oneLine, 10, 20, true, -1},
    };
    for (const FieldDrawCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Graphics_SetClipArea(c.Area.Left, c.Area.Top, c.Area.Right, c.Area.Bottom);
        FieldDrawClear();
        const FieldDrawReference reference{c.Area, 16, 19, c.Text};
        const int referenceStart = reference.Draw(c);
        const std::vector<uint32_t> expected = FieldDrawFrame();
        FieldDrawClear();
        const int handle = Make(c);
        ASSERT_EQ(KeyInput_Draw(c.X, c.Y, handle, 1), 0);
        EXPECT_EQ(KeyInput_GetField(handle)->DrawStart, referenceStart);
        if (c.OutDrawStart >= 0) {
            EXPECT_EQ(referenceStart, c.OutDrawStart);
        }
        EXPECT_TRUE(FieldDrawFrame() == expected);
        EXPECT_EQ(FieldDrawCount(KeyInputColours.Slot[2]) > 0, c.Active);
        KeyInput_Delete(handle);
    }
}

// Colours given to the fields show where they belong: the cursor at the
// right edge goes on at the left edge of the next line.
TEST_F(KeyInputDrawTest, ColouredCursorWrapsAndSelectionBoxes) {
    int64_t colours[KEY_INPUT_COLOUR_ARGUMENTS];
    for (int64_t& c : colours) c = KEY_INPUT_COLOUR_NOT_GIVEN;
    colours[1] = ColorCode_FromRgb(0, 255, 0);      // cursor
    colours[12] = ColorCode_FromRgb(0, 0, 255);     // selection background
    KeyInput_SetColours(colours);
    // Four characters end at x = 32; the area ends at 33: one pixel of the
    // cursor at the edge, the other at the left edge of the next line.
    Graphics_SetClipArea(0, 0, 33, FD_H);
    const FieldDrawCase c{"", u"abcd", 4, 1, 3, 0, {0, 0, 33, FD_H}, 0, 0, true, 0};
    const int handle = Make(c);
    ASSERT_EQ(KeyInput_Draw(0, 0, handle, 0), 0);
    EXPECT_EQ(FieldDrawPixel(32, 5), 0x00FF00u);
    EXPECT_EQ(FieldDrawPixel(0, 19 + 5), 0x00FF00u);
    EXPECT_EQ(FieldDrawCount(ColorCode_FromRgb(0, 255, 0)), 2 * 16);
    // Selection [1, 3): the background shows between the glyphs' pixels.
    const std::vector<int> box = FieldDrawBox(ColorCode_FromRgb(0, 0, 255));
    EXPECT_EQ(box, (std::vector<int>{8, 0, 23, 15}));
}

TEST_F(KeyInputDrawTest, EmptyAreasAndEndedFieldsDrawNothing) {
    const FieldDrawCase c{"", u"text", 2, -1, -1, 0, {0, 0, FD_W, FD_H}, 0, 0, true, 0};
    const int handle = Make(c);
    Graphics_SetClipArea(20, 0, 20, FD_H);
    EXPECT_EQ(KeyInput_Draw(0, 0, handle, 0), -1);
    Graphics_SetClipArea(0, 0, FD_W, FD_H);
    EXPECT_EQ(FieldDrawCount(0), FD_W * FD_H);
    EXPECT_EQ(KeyInput_Draw(0, 0, handle + 1, 0), -1);
    KeyInput_GetField(handle)->Ended = 1;
    EXPECT_EQ(KeyInput_Draw(0, 0, handle, 0), -1);
    EXPECT_EQ(FieldDrawCount(0), FD_W * FD_H);
    int endX = -1, endY = -1;
    Graphics_SetClipArea(5, 5, 5, 50);
    EXPECT_EQ(KeyInput_DrawText(0, 0, 0, 1, 1, 19, u"abc", -1, 0xFFFFFF, 0, FONT_DEFAULT_HANDLE, 0, 0, 0, -1, -1, 1,
                                &endX, &endY),
              0);
    EXPECT_EQ(endX, 0);
    EXPECT_EQ(endY, 0);
}

// A field of thousands of characters scrolls to its cursor in one draw.
TEST_F(KeyInputDrawTest, LongFieldsScrollToTheirCursor) {
    std::u16string text;
    for (int i = 0; i < 5000; ++i) text += char16_t(i % 7 == 6 ? u'\n' : u'x');
    const int handle = KeyInput_Create(5000, 0, 0, 0, 0, 1);
    KeyInput_SetString(text.c_str(), handle);
    KeyInput_SetActive(handle);
    Graphics_SetClipArea(0, 0, FD_W, 60);  // three lines from the top
    ASSERT_EQ(KeyInput_Draw(0, 0, handle, 0), 0);
    // The cursor (at the end) is on the last visible line: two lines above
    // it are shown, each six characters and a line feed.
    EXPECT_EQ(KeyInput_GetField(handle)->DrawStart, 5000 - 2 - 7 - 7);
}

// ---- The composition and the candidate window --------------------------------

int FieldDrawCandidateReader(void* context, int index, char16_t* buffer, int capacity) {
    const auto& list = *static_cast<const std::vector<std::u16string>*>(context);
    const std::u16string& s = list[size_t(index)];
    if (buffer == nullptr) return int(s.size());
    const int n = std::min(int(s.size()), capacity);
    std::memcpy(buffer, s.data(), sizeof(char16_t) * size_t(n));
    return n;
}

void FieldDrawCompose(const std::u16string& text, const std::vector<uint8_t>& attributes, int cursor) {
    IME_COMPOSITION_UPDATE update{};
    update.Changes = IME_CHANGE_COMPOSITION | IME_CHANGE_ATTRIBUTES | IME_CHANGE_CURSOR;
    update.Composition = text.c_str();
    update.CompositionUnits = int(text.size());
    update.Attributes = attributes.data();
    update.AttributeBytes = int(attributes.size());
    update.CursorUnits = cursor;
    Ime_ApplyComposition(update);
}

TEST_F(KeyInputDrawTest, CompositionBoxesAndCandidateWindowPlacement) {
    EXPECT_EQ(KeyInput_DrawIme(10, 10, 0, 1, 1, 5, 1), -1);  // no open status yet
    InputMethodFlags.Enabled = 1;
    InputMethodFlags.Open = 1;
    EXPECT_EQ(KeyInput_DrawIme(10, 10, 0, 1, 1, 5, 1), 0);  // nothing composed
    EXPECT_EQ(FieldDrawCount(0), FD_W * FD_H);
    Graphics_SetClipArea(0, 0, FD_W, FD_H);
    FieldDrawCompose(u"abcdef", {0, 0, 1, 1, 0, 0}, 2);
    ASSERT_EQ(KeyInput_DrawIme(10, 10, 0, 1, 1, 5, 1), 0);
    // Yellow behind the plain characters, red behind the converting ones.
    EXPECT_EQ(FieldDrawBox(KeyInputColours.Slot[13]), (std::vector<int>{26, 10, 41, 25}));
    EXPECT_EQ(FieldDrawPixel(10, 10), KeyInputColours.Slot[8] & 0xFFFFFF);
    EXPECT_EQ(FieldDrawPixel(57, 25), KeyInputColours.Slot[8] & 0xFFFFFF);
    EXPECT_EQ(FieldDrawCount(KeyInputColours.Slot[9]), 0);  // no list: no cursor

    // With candidates, the cursor shows and the window opens below the
    // composition at the cursor: top = y + 16 + 8, margin 5.
    KeyInputColours.Slot[19] = ColorCode_FromRgb(1, 2, 3);  // the frame alone in its colour
    std::vector<std::u16string> list = {u"one", u"two", u"three"};
    Ime_BuildCandidateList(int(list.size()), 1, FieldDrawCandidateReader, &list);
    struct Placement {
        int X, Y;
        FieldDrawArea Area;
        std::vector<int> Frame;  // outline box, inclusive
        bool CursorShows;        // not under the window
    } placements[] = {
        // "1:three" is 7 characters: 56 + 2 x 5 wide; 4 lines of 16 + 10 high.
        {10, 10, {0, 0, FD_W, FD_H}, {26, 34, 91, 107}, true},
        // No room below: above the composition, ending 8 above it.
        {10, 90, {0, 0, FD_W, FD_H}, {26, 8, 91, 81}, true},
        // No room either way: pushed up to end at the bottom.
        {10, 40, {0, 0, FD_W, 100}, {26, 26, 91, 99}, false},
        // Past the right edge: moved left by the excess.
        {120, 10, {0, 0, FD_W, FD_H}, {94, 34, 159, 107}, true},
    };
    for (const Placement& p : placements) {
        SCOPED_TRACE(p.Y);
        FieldDrawClear();
        Graphics_SetClipArea(p.Area.Left, p.Area.Top, p.Area.Right, p.Area.Bottom);
        ASSERT_EQ(KeyInput_DrawIme(p.X, p.Y, 0, 1, 1, 5, 1), 0);
        EXPECT_EQ(FieldDrawBox(KeyInputColours.Slot[19]), p.Frame);
        EXPECT_EQ(FieldDrawCount(KeyInputColours.Slot[9]), p.CursorShows ? 2 * 16 : 0);
    }
    // Without drawCandidates only the composition is drawn.
    FieldDrawClear();
    Graphics_SetClipArea(0, 0, FD_W, FD_H);
    ASSERT_EQ(KeyInput_DrawIme(10, 10, 0, 1, 1, 5, 0), 0);
    EXPECT_EQ(FieldDrawCount(KeyInputColours.Slot[19]), 0);
}

}  // namespace
