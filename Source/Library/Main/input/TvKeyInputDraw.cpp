// Drawing a key-input field: its text wrapped inside the draw area, the
// selection, the cursor, the scrolling that keeps the cursor in view, and for
// the active field the input method's composition and candidate window.
#include <climits>
#include <cstring>

#include "TvChar.h"
#include "TvFont.h"
#include "TvGraphics.h"
#include "TvInputString.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvPlatform.h"

namespace Tovix {

namespace {

enum AREA_SIDE { AREA_LEFT, AREA_TOP, AREA_RIGHT, AREA_BOTTOM };
using InputShared::LINE_FEED;
// Shared by the field's own cursor and the composition cursor, so both look the same.
constexpr int CURSOR_WIDTH = 2;
// Capacity in units, terminator included. While a candidate line is formatted, two buffers of this
// size are on the stack: the caller's and the copy in FormatCandidate.
constexpr int IME_FORMAT_UNITS = 2048;
// An upper limit only: MeasurePage lists fewer candidates a page when the draw area is too low for
// this many.
constexpr int FIELD_IME_LINES = 5;

// How text is measured and where it wraps.
struct FIELD_PEN {
    // Left, top, right and bottom, indexed by AREA_SIDE.
    int32_t Area[4];
    // Kept at 1 or more wherever a pen is filled, because KeyInput_DrawCore divides by it and
    // wrapping must move down.
    int LineHeight;
    // Zero selects the plain font calls, which take no scales, so XScale and YScale then have no
    // effect.
    int Scaled;
    double XScale, YScale;
    int Font;
};

// Colours of a drawn run; a layout without one only measures.
struct FIELD_STYLE {
    uint32_t Colour, Edge;
    uint32_t SelBack, SelText, SelEdge;
    int SelLow, SelHigh;  // units of the run, [low, high)
    int Size;             // box height of a selected character
};

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Units of the character at i: a pair counts as one character.
int CharUnits(const char16_t* text, int count, int i) {
    // The bounds test comes first so that a high surrogate at the very end never reads past the
    // text. D83D DE00 gives 2; a lone D83D, or a lone DE00, gives 1 and is handled as a character
    // of its own.
    return i + 1 < count && IsHigh(text[i]) && IsLow(text[i + 1]) ? 2 : 1;
}

bool AreaEmpty(const int32_t* area) {
    return area[AREA_RIGHT] <= area[AREA_LEFT] || area[AREA_BOTTOM] <= area[AREA_TOP];
}

// A position moved into the draw area: up to its left and top edges, and
// from beyond its right edge onto the following lines.
void MoveIntoArea(const int32_t* area, int lineHeight, int* x, int* y) {
    // These two run before the wrap below, so a position that is both above the area and beyond
    // its right edge wraps down from the top edge.
    if (*x < area[AREA_LEFT]) *x = area[AREA_LEFT];
    if (*y < area[AREA_TOP]) *y = area[AREA_TOP];
    const int64_t width = int64_t(area[AREA_RIGHT]) - area[AREA_LEFT];
    // The right edge itself is still a valid pen position, since a full line ends there. The width
    // test keeps the division below from dividing by zero.
    if (*x <= area[AREA_RIGHT] || width <= 0) return;
    // Rounded up, so x lands in (left, right]. With an area from 0 to 100 and x = 250, steps is
    // (150 + 99) / 100 = 2, giving x = 50 two lines lower; x = 200 takes one step and stays at
    // 100.
    const int64_t steps = (int64_t(*x) - area[AREA_RIGHT] + width - 1) / width;
    *x = int(*x - steps * width);
    // Computed in 64 bits because a far-off x can give so many steps that the new y would overflow
    // an int.
    const int64_t moved = int64_t(*y) + steps * lineHeight;
    *y = int(moved > INT_MAX ? INT_MAX : moved);
}

// Width of one character; the font measures a copy, so it never walks the
// rest of the text.
int MeasureChar(const FIELD_PEN& pen, const char16_t* units, int count) {
    char16_t one[3] = {units[0], count > 1 ? units[1] : char16_t(0), 0};
    const int width = pen.Scaled ? Font_GetStringWidthScaled(pen.XScale, one, 0, count, pen.Font, 0)
                                 : Font_GetStringWidthWide(one, 0, count, pen.Font, 0);
    // A negative result from the font counts as no width, so the pen never moves backwards.
    return width < 0 ? 0 : width;
}

void DrawChar(const FIELD_PEN& pen, int x, int y, const char16_t* units, int count, uint32_t colour, uint32_t edge) {
    // The same terminated copy as in MeasureChar, so what is drawn is exactly the character whose
    // width was used for wrapping.
    char16_t one[3] = {units[0], count > 1 ? units[1] : char16_t(0), 0};
    if (pen.Scaled) {
        Font_DrawStringScaledN(x, y, pen.XScale, pen.YScale, one, count, colour, pen.Font, edge, 0);
    } else {
        Font_DrawStringWide(x, y, one, count, colour, pen.Font, edge, 0);
    }
}

// Lays out (and with a style draws) count units from the pen position
// (x, y), which is inside the area; every line starts at x. widths holds
// each character's width at its first unit, or is null to measure.
void LayOut(const FIELD_PEN& pen, const char16_t* text, int count, const int* widths, const FIELD_STYLE* style, int x,
            int y, int* endX, int* endY) {
    const int startX = x;
    const int right = pen.Area[AREA_RIGHT];
    for (int i = 0; i < count;) {
        const int units = CharUnits(text, count, i);
        // A line feed only moves the pen and is never drawn, so a selected line feed shows no
        // selection box.
        if (text[i] == LINE_FEED) {
            y += pen.LineHeight;
            x = startX;
            i += units;
            continue;
        }
        // widths is indexed like text, so a caller that starts further into the text must advance
        // both pointers by the same amount.
        const int w = widths != nullptr ? widths[i] : MeasureChar(pen, text + i, units);
        // A character may end exactly on the right edge: with right = 100 and x = 90, a width of
        // 10 stays and 11 wraps. This is a single test and not a loop, so a character wider than
        // the whole line is placed at startX and sticks out, and the layout still advances.
        if (int64_t(x) + w > right) {
            y += pen.LineHeight;
            x = startX;
        }
        if (style != nullptr) {
            // Positions count from the start of the run passed in, not of the whole field. Equal
            // low and high select nothing.
            if (i >= style->SelLow && i < style->SelHigh) {
                Graphics_DrawShape_Rect(x, y, x + w, y + style->Size, style->SelBack, 1);
                DrawChar(pen, x, y, text + i, units, style->SelText, style->SelEdge);
            } else {
                DrawChar(pen, x, y, text + i, units, style->Colour, style->Edge);
            }
        }
        x += w;
        i += units;
    }
    *endX = x;
    *endY = y;
}

int FontSize(int font) {
    const int size = Font_GetSize(font);
    return size < 0 ? 0 : size;
}

int ScaledSize(int size, int scaled, double scale) {
    // Without scaling the scale is ignored. Otherwise the product is cut to a whole number and
    // held between 0 and INT_MAX: 15 at 1.5 is 22.5 and gives 22.
    if (!scaled) return size;
    const double value = size * scale;
    return value >= INT_MAX ? INT_MAX : value <= 0 ? 0 : int(value);
}

// Fills the pen from the current draw area. False means that the area has no width or no height;
// callers must stop then, as MoveIntoArea and the layouts count on a real area.
bool ReadPen(int scaled, double xScale, double yScale, int lineHeight, int font, FIELD_PEN* pen) {
    Graphics_QueryDrawArea(pen->Area);
    pen->LineHeight = lineHeight < 1 ? 1 : lineHeight;
    pen->Scaled = scaled;
    pen->XScale = xScale;
    pen->YScale = yScale;
    pen->Font = font;
    return !AreaEmpty(pen->Area);
}

// The text's character widths at their first units, measured once for all
// the layouts of one draw; null when there is no room (layouts then measure).
int* MeasureText(const FIELD_PEN& pen, const char16_t* text, int count) {
    if (count <= 0) return nullptr;
    // One int per unit rather than per character, so that the array can be indexed by text
    // position. The caller frees it.
    auto* widths = static_cast<int*>(Memory_Alloc(sizeof(int) * size_t(count), __FILE__, __LINE__));
    if (widths == nullptr) return nullptr;
    for (int i = 0; i < count;) {
        const int units = CharUnits(text, count, i);
        widths[i] = text[i] == LINE_FEED ? 0 : MeasureChar(pen, text + i, units);
        // The second half of a pair is skipped by the layouts, but is set so that no element stays
        // uninitialised.
        if (units == 2) widths[i + 1] = 0;
        i += units;
    }
    return widths;
}

// The first character to draw so that the cursor is in view. Starting later
// never puts the cursor lower (each line then begins at or after where it
// began before), so the first start that fits is found by halving instead of
// trying every character in turn.
int ScrolledDrawStart(const FIELD_PEN& pen, const KEY_INPUT_FIELD& f, const int* widths, int x, int y,
                      int visibleLines) {
    int endX, endY;
    // The whole text is tried first, with no regard to the cursor. When it ends above the last
    // line's position, any earlier scrolling is dropped. With bottom = 100 and a line height of
    // 20, an end at y = 79 returns 0, while 80 goes on to the search.
    LayOut(pen, f.Text, f.Length, widths, nullptr, x, y, &endX, &endY);
    if (endY < pen.Area[AREA_BOTTOM] - pen.LineHeight) return 0;
    // The cursor has moved above what was shown, so the view starts right at it. This also
    // guarantees low <= high for the search below.
    if (f.DrawStart > f.Cursor) return f.Cursor;
    auto fits = [&](int start) {
        // Only the stretch from the tried start to the cursor matters; text behind the cursor may
        // run out of view.
        LayOut(pen, f.Text + start, f.Cursor - start, widths != nullptr ? widths + start : nullptr, nullptr, x, y,
               &endX, &endY);
        // With a single visible line the cursor has to stay on the line where drawing starts.
        // Otherwise its line must end at or above the bottom edge.
        return visibleLines == 1 ? endY == y : endY <= pen.Area[AREA_BOTTOM] - pen.LineHeight;
    };
    // A position is no valid start when the unit before it opens a surrogate pair, since drawing
    // would then begin with half a character.
    auto isStart = [&](int position) { return !(position > 0 && CharUnits(f.Text, f.Length, position - 1) == 2); };
    int low = f.DrawStart, high = f.Cursor;  // the cursor itself always fits
    // Throughout the loop high is a start that fits, and the starts tried below low did not. The
    // search begins at the old DrawStart, so the view stays where it was if the cursor is still
    // visible.
    while (low < high) {
        int middle = low + (high - low) / 2;
        if (!isStart(middle)) ++middle;
        // Stepping over a pair can reach high, which would test nothing new. With low = 4, high =
        // 6 and a pair at 4, middle goes from 5 to 6 and back to 4; that test then ends the search
        // at 4 or at 6.
        if (middle >= high) middle = low;
        if (fits(middle)) {
            high = middle;
        } else {
            low = middle + CharUnits(f.Text, f.Length, middle);
        }
    }
    return high;
}

uint32_t Slot(int slot) { return KeyInputColours.Slot[slot]; }

}  // namespace

// Adds three tenths of the size as line spacing, with the tenth cut to a whole number first: 24
// gives 24 + 3 * 2 = 30, and sizes below 10 get no extra space. The result is never below 1, so it
// can be divided by.
int KeyInput_LineHeight(int size) {
    const int64_t height = int64_t(size) + 3 * (size / 10);
    return height < 1 ? 1 : height > INT_MAX ? INT_MAX : int(height);
}

// Draws or only measures a text at a position, wrapped in the draw area, and reports where the pen
// ends. With an empty area both ends are 0 and nothing is drawn.
int KeyInput_DrawText(int x, int y, int scaled, double xScale, double yScale, int lineHeight, const char16_t* text,
                      int count, uint32_t colour, uint32_t edgeColour, int font, uint32_t selBackColour,
                      uint32_t selTextColour, uint32_t selEdgeColour, int selA, int selB, int draw, int* endX,
                      int* endY) {
    *endX = 0;
    *endY = 0;
    FIELD_PEN pen;
    if (!ReadPen(scaled, xScale, yScale, lineHeight, font, &pen)) return 0;
    // Comes before the length is taken, so a null text with a negative count becomes empty and is
    // not walked.
    if (text == nullptr) count = 0;
    if (count < 0) count = WideString_Length(text);
    MoveIntoArea(pen.Area, pen.LineHeight, &x, &y);
    FIELD_STYLE style{colour, edgeColour, selBackColour, selTextColour, selEdgeColour, 0, 0,
                      ScaledSize(FontSize(font), scaled, yScale)};
    // A selA of -1 means no selection and leaves the range at 0, 0. The two ends may come in
    // either order: 7 and 3 select units 3 to 6.
    if (selA != -1) {
        style.SelLow = selA < selB ? selA : selB;
        style.SelHigh = selA < selB ? selB : selA;
    }
    // No widths are passed, so each character is measured during this single layout.
    LayOut(pen, text, count, nullptr, draw ? &style : nullptr, x, y, endX, endY);
    return 0;
}

// Draws a box that continues on the next line where it crosses the right edge of the draw area.
int KeyInput_DrawCursorBox(int x1, int y1, int x2, int y2, int lineHeight, uint32_t colour, int filled) {
    int32_t area[4];
    Graphics_QueryDrawArea(area);
    if (AreaEmpty(area)) return 0;
    if (lineHeight < 1) lineHeight = 1;
    const int width = x2 - x1, height = y2 - y1;
    int x = x1, y = y1;
    MoveIntoArea(area, lineHeight, &x, &y);
    int remaining = width;
    // Each pass draws the full box and subtracts the width that fell inside the area. With an area
    // from 0 to 100 and a box from 95 to 105, the first pass shows 5 of 10; the second starts at 0
    // - (10 - 5) = -5 and shows the other 5 at the left edge.
    for (;;) {
        Graphics_DrawShape_Rect(x, y, x + width, y + height, colour, filled);
        const int64_t from = x > area[AREA_LEFT] ? x : area[AREA_LEFT];
        const int64_t to = int64_t(x) + width < area[AREA_RIGHT] ? int64_t(x) + width : area[AREA_RIGHT];
        // A box starting exactly on the right edge shows nothing in the first pass, so its whole
        // width is carried to the next line.
        if (to > from) remaining -= int(to - from);
        if (remaining <= 0) break;
        // The rest starts at the left edge of the next line.
        y += lineHeight;
        x = area[AREA_LEFT] - (width - remaining);
    }
    return 0;
}

// Draws a field in the default font and returns -1 for an unknown or ended field or an empty draw
// area. It also updates the field: DrawStart is kept between draws, so the scroll position carries
// over.
int KeyInput_DrawCore(int x, int y, int scaled, double xScale, double yScale, int handle, int drawCandidates) {
    KEY_INPUT_FIELD* f = KeyInput_GetField(handle);
    if (f == nullptr || f->Ended) return -1;
    const int font = Font_GetDefaultHandle();
    const int size = ScaledSize(FontSize(font), scaled, yScale);
    FIELD_PEN pen;
    if (!ReadPen(scaled, xScale, yScale, KeyInput_LineHeight(size), font, &pen)) return -1;
    MoveIntoArea(pen.Area, pen.LineHeight, &x, &y);
    // Counted from the moved y, not from the top of the area, because the field may start part of
    // the way down. With bottom = 100, y = 10 and a line height of 30 there are 3 lines.
    const int visibleLines = (pen.Area[AREA_BOTTOM] - y) / pen.LineHeight;
    int* widths = MeasureText(pen, f->Text, f->Length);
    // The text can have become shorter since the last draw, so a start beyond its end is pulled
    // back before it is used as an index.
    if (f->DrawStart > f->Length) f->DrawStart = f->Length;
    f->DrawStart = ScrolledDrawStart(pen, *f, widths, x, y, visibleLines < 1 ? 1 : visibleLines);

    const int start = f->DrawStart;
    // Shifted together with the text below, so that each width still belongs to its character.
    const int* shown = widths != nullptr ? widths + start : nullptr;
    int cursorX, cursorY;
    // Laying out just the text before the cursor leaves the pen at the cursor's position.
    LayOut(pen, f->Text + start, f->Cursor - start, shown, nullptr, x, y, &cursorX, &cursorY);
    const bool active = KeyInputState.ActiveHandle == handle;
    // Drawn before the text, so characters are painted over the cursor. A cursor at the end of a
    // full line sits on the right edge, and the box function moves it to the next line.
    if (active) KeyInput_DrawCursorBox(cursorX, cursorY, cursorX + CURSOR_WIDTH, cursorY + size, pen.LineHeight,
                                       Slot(2), 1);
    FIELD_STYLE style{Slot(0), Slot(1), Slot(5), Slot(3), Slot(4), 0, 0, size};
    if (f->SelectAnchor >= 0) {
        // A selection that begins above the first shown character starts
        // at the top of what is shown.
        const int low = f->SelectAnchor < f->SelectEnd ? f->SelectAnchor : f->SelectEnd;
        // The stored ends may be in either order, and both are made relative to the first shown
        // unit. With start = 10, a selection from 6 to 14 becomes 0 to 4, and one from 2 to 6
        // becomes 0 to 0, so nothing is marked.
        const int high = f->SelectAnchor < f->SelectEnd ? f->SelectEnd : f->SelectAnchor;
        style.SelLow = low - start < 0 ? 0 : low - start;
        style.SelHigh = high - start < 0 ? 0 : high - start;
    }
    int endX, endY;
    LayOut(pen, f->Text + start, f->Length - start, shown, &style, x, y, &endX, &endY);
    if (widths != nullptr) Memory_Free(widths);
    // Comes last so that the composition and the candidate window cover the field's text. Its
    // result is ignored: with the input method closed the field still counts as drawn.
    if (active) KeyInput_DrawIme(cursorX, cursorY, scaled, xScale, yScale, FIELD_IME_LINES, drawCandidates);
    return 0;
}

int KeyInput_Draw(int x, int y, int handle, int drawCandidates) {
    return KeyInput_DrawCore(x, y, 0, 1.0, 1.0, handle, drawCandidates);
}

// ---- The composition ------------------------------------------------------------

namespace {

struct IME_PEN {
    FIELD_PEN Pen;
    int XH, YH;  // font size after scaling
};

// Size of the one block that holds the header, then the lines, then the characters. The order and
// sizes must match the pointers set up in Ime_LayoutComposition.
size_t LayoutBytes(int characters, int lines) {
    return sizeof(IME_LAYOUT) + sizeof(IME_LAYOUT_LINE) * size_t(lines) + sizeof(IME_LAYOUT_CHAR) * size_t(characters);
}

// Ends a line of the composition. Without a layout it only counts, so the measuring pass and the
// filling pass go through the same steps and reach the same number of lines.
void CloseLine(IME_LAYOUT* layout, int* lines, int firstChar, int characters, int endX, int startX) {
    if (layout != nullptr) {
        IME_LAYOUT_LINE& line = layout->Lines[*lines];
        line.EndX = endX - startX;
        line.First = layout->Chars + firstChar;
        line.Count = characters - firstChar;
    }
    ++*lines;
}

// A pass of its own before the characters, so that no box covers part of a neighbouring character
// already drawn.
void FillBoxes(const IME_LAYOUT& layout, int yh) {
    for (int i = 0; i < layout.CharCount; ++i) {
        const IME_LAYOUT_CHAR& c = layout.Chars[i];
        Graphics_DrawShape_Rect(c.X, c.Y, c.X + c.Width, c.Y + yh, Slot(c.Converting ? 13 : 8), 1);
    }
}

void DrawCompositionChars(const IME_PEN& ime, const IME_LAYOUT& layout) {
    const KEY_INPUT_COLOURS& k = KeyInputColours;
    // An edge colour that was not set falls back to the colour of the box behind the character, so
    // the edge blends into it.
    const uint32_t edge = k.Set[7] ? k.Slot[7] : k.Slot[8];
    const uint32_t convertingEdge = k.Set[12] ? k.Slot[12] : k.Slot[13];
    for (int i = 0; i < layout.CharCount; ++i) {
        const IME_LAYOUT_CHAR& c = layout.Chars[i];
        // Line feeds keep their place in Chars, so indexes still match the text, but they have
        // nothing to draw.
        if (c.Units[0] == LINE_FEED) continue;
        DrawChar(ime.Pen, c.X, c.Y, c.Units, c.UnitCount, c.Converting ? k.Slot[11] : k.Slot[6],
                 c.Converting ? convertingEdge : edge);
    }
}

// The clause a unit of the composition belongs to: the last clause that
// starts at or before it (-1 before the first).
int ClauseOf(int unit) {
    int clause = -1;
    // Depends on the clause starts being in ascending order, as the last match wins. With starts
    // 0, 3 and 5, unit 4 belongs to clause 1.
    for (int i = 0; i < ImeComposition.ClauseCount; ++i) {
        if (ImeComposition.Clauses[i] <= uint32_t(unit)) clause = i;
    }
    return clause;
}

// Each clause is underlined on every line it covers, twice as thick while it
// is being converted; its ends are set in a little so that neighbouring
// clauses stay apart.
void UnderlineClauses(const IME_PEN& ime, const IME_LAYOUT& layout) {
    if (ImeComposition.ClauseCount == 0) return;
    // The inset at each end of an underline, a twentieth of the font's width but at least one
    // pixel.
    const int unit = ime.XH / 20 > 1 ? ime.XH / 20 : 1;
    const int tenth = ime.YH / 10;
    int unitAt = 0;
    for (int i = 0; i < layout.CharCount;) {
        const int clause = ClauseOf(unitAt);
        const IME_LAYOUT_CHAR& first = layout.Chars[i];
        int j = i, units = unitAt;
        int64_t clauseWidth = 0;
        // Clause starts count units while Chars holds characters, so both positions advance side
        // by side; a pair moves units by 2 and j by 1. The first character always matches, so the
        // outer loop moves on.
        while (j < layout.CharCount && ClauseOf(units) == clause) {
            clauseWidth += layout.Chars[j].Width;
            units += layout.Chars[j].UnitCount;
            ++j;
        }
        // A clause too narrow to keep a visible line after both insets gets none. With an XH of 40
        // the inset is 2, and the clause must be wider than 8.
        if (clauseWidth > 4 * unit) {
            // The bar runs from one tenth to thickness tenths below the character, so 2 gives one
            // tenth of height and 3 gives two. The first character decides for the whole clause.
            const int thickness = 2 + first.Converting;
            for (int a = i; a < j;) {
                // Characters of one clause with the same Y form one piece of the underline; a
                // wrapped clause gets one piece per line.
                int b = a;
                while (b + 1 < j && layout.Chars[b + 1].Y == layout.Chars[a].Y) ++b;
                const int left = layout.Chars[a].X + unit;
                const int right = layout.Chars[b].X + layout.Chars[b].Width - unit;
                const int top = layout.Chars[a].Y + ime.YH;
                if (right > left) {
                    Graphics_DrawShape_Rect(left, top + tenth, right, top + thickness * tenth, Slot(10), 1);
                }
                a = b + 1;
            }
        }
        i = j;
        unitAt = units;
    }
}

struct CANDIDATE_PAGE {
    int Lines;       // lines a page
    int PageStart;
    int Listed;      // candidates listed on this page
    int Width;       // widest line
    int PageWidth;   // width of the page line
    // Selection counts from 0 and is shown one higher.
    int Selection, Count;
};

// "n:candidate" of a listed line into the formatting buffer.
void FormatCandidate(char16_t* buffer, int line, int index) {
    int units = 0;
    const char16_t* text = Ime_CandidateString(index, &units);
    char16_t copy[IME_FORMAT_UNITS];
    // Longer candidates are cut so that the copy keeps room for its terminator, which the
    // formatting needs because the candidate comes with a length.
    if (units > IME_FORMAT_UNITS - 1) units = IME_FORMAT_UNITS - 1;
    if (units > 0) std::memcpy(copy, text, sizeof(char16_t) * size_t(units));
    copy[units] = 0;
    WideString_FormatN(buffer, IME_FORMAT_UNITS, u"%d:%s", line + 1, copy);
}

int TextWidth(const IME_PEN& ime, const char16_t* text) {
    const int width = ime.Pen.Scaled ? Font_GetStringWidthScaled(ime.Pen.XScale, text, 0, -1, ime.Pen.Font, 0)
                                     : Font_GetStringWidthWide(text, 0, -1, ime.Pen.Font, 0);
    return width < 0 ? 0 : width;
}

void DrawText(const IME_PEN& ime, int x, int y, const char16_t* text, uint32_t colour, uint32_t edge) {
    if (ime.Pen.Scaled) {
        Font_DrawStringScaledN(x, y, ime.Pen.XScale, ime.Pen.YScale, text, -1, colour, ime.Pen.Font, edge, 0);
    } else {
        Font_DrawStringWide(x, y, text, -1, colour, ime.Pen.Font, edge, 0);
    }
}

// Lines a page, the page and the widths; false when no listed candidate has
// any text.
bool MeasurePage(const IME_PEN& ime, int maxLines, CANDIDATE_PAGE* page, char16_t* buffer) {
    const int32_t* area = ime.Pen.Area;
    // At least 1 because it is a divisor below; a strongly reduced scale can bring YH to 0.
    const int yh = ime.YH < 1 ? 1 : ime.YH;
    const int margin = ime.YH / 3;
    const int height = area[AREA_BOTTOM] - area[AREA_TOP];
    page->Lines = maxLines < 1 ? 1 : maxLines;
    // The extra line is the page line under the candidates. With a height of 100 and a YH of 20
    // the margin is 6, so 5 lines need 6 * 20 + 12 = 132; the count becomes 88 / 20 - 1 = 3, which
    // needs 92.
    if (int64_t(page->Lines + 1) * yh + 2 * margin > height) {
        page->Lines = (height - 2 * margin) / yh - 1;
        if (page->Lines < 1) page->Lines = 1;
    }
    page->Count = Ime_CandidateCount();
    page->Selection = Ime_CandidateSelection();
    // The page is the one that holds the selection: selection 7 with 3 lines a page starts at 6.
    page->PageStart = page->Selection - page->Selection % page->Lines;
    page->Listed = 0;
    page->Width = 0;
    int withText = 0;
    for (int j = 0; j < page->Lines && page->PageStart + j < page->Count; ++j) {
        FormatCandidate(buffer, j, page->PageStart + j);
        const int width = TextWidth(ime, buffer);
        if (width > page->Width) page->Width = width;
        // The formatted line always has its number and so a width; only the candidate's own length
        // tells whether it has text.
        int units = 0;
        Ime_CandidateString(page->PageStart + j, &units);
        if (units > 0) ++withText;
        ++page->Listed;
    }
    WideString_FormatN(buffer, IME_FORMAT_UNITS, u"%d/%d", page->Selection + 1, page->Count);
    page->PageWidth = TextWidth(ime, buffer);
    // The page line can be wider than short candidates, so it also counts towards the window's
    // width.
    if (page->PageWidth > page->Width) page->Width = page->PageWidth;
    return withText > 0;
}

void DrawCandidateWindow(const IME_PEN& ime, int maxLines, int cursorX, int cursorY, int compositionY) {
    if (Ime_CandidateCount() < 1) return;
    char16_t buffer[IME_FORMAT_UNITS];
    CANDIDATE_PAGE page;
    if (!MeasurePage(ime, maxLines, &page, buffer)) return;
    const int32_t* area = ime.Pen.Area;
    const int yh = ime.YH, margin = ime.YH / 3;
    const int windowHeight = (page.Listed + 1) * yh + 2 * margin;
    int left = cursorX, right = cursorX + page.Width + 2 * margin;
    // Starts half a line below the cursor's line, which leaves room for the clause underlines.
    int top = cursorY + yh + yh / 2, bottom = top + windowHeight;
    if (bottom > area[AREA_BOTTOM]) {
        // Above the composition when there is room, else as low as fits.
        const int aboveBottom = compositionY - yh / 2;
        // With a windowHeight of 92, a YH of 20 and the area's top at 0, the composition must
        // start at y = 102 or lower for the window to go above it.
        if (aboveBottom - windowHeight >= area[AREA_TOP]) {
            bottom = aboveBottom;
        } else {
            bottom = area[AREA_BOTTOM];
        }
        top = bottom - windowHeight;
    }
    // Shifted left by the overhang, so the width measured for the text is kept.
    if (right > area[AREA_RIGHT]) {
        left -= right - area[AREA_RIGHT];
        right = area[AREA_RIGHT];
    }
    // The filled background comes before the frame, which it would otherwise cover.
    Graphics_DrawShape_Rect(left, top, right, bottom, Slot(20), 1);
    Graphics_DrawShape_Rect(left, top, right, bottom, Slot(19), 0);
    for (int j = 0; j < page.Listed; ++j) {
        const int lineY = top + margin + j * yh;
        const bool selected = page.PageStart + j == page.Selection;
        // One pixel is left free on both sides so that the bar does not paint over the frame.
        // Without a set colour the selection shows by its text colours alone.
        if (selected && KeyInputColours.Set[18]) Graphics_DrawShape_Rect(left + 1, lineY, right - 1, lineY + yh, Slot(18), 1);
        FormatCandidate(buffer, j, page.PageStart + j);
        DrawText(ime, left + margin, lineY, buffer, Slot(selected ? 16 : 14), Slot(selected ? 17 : 15));
    }
    WideString_FormatN(buffer, IME_FORMAT_UNITS, u"%d/%d", page.Selection + 1, page.Count);
    // Right-aligned: with a Width of 80 and a PageWidth of 30 the text starts 50 to the right of
    // the margin.
    DrawText(ime, left + margin + page.Width - page.PageWidth, top + margin + page.Listed * yh, buffer, Slot(14),
             Slot(15));
    // Passes on the page size actually used, which may be below maxLines, so that the input
    // method's paging can agree with what is drawn.
    ImePlatform_SetCandidatePaging(page.Lines, page.PageStart);
}

}  // namespace

// Works in two passes. With a null block it only counts characters and lines and returns the bytes
// needed; the second call fills a block of that size. *lines is then an input too and must still
// hold the first pass's count.
int Ime_LayoutComposition(int x, int y, int scaled, double xScale, double yScale, int lineHeight,
                          const int32_t* area, int units, int font, void* layoutBlock, int* characters, int* lines) {
    FIELD_PEN pen{{area[0], area[1], area[2], area[3]}, lineHeight < 1 ? 1 : lineHeight, scaled, xScale, yScale, font};
    const char16_t* text = ImeComposition.Text;
    if (units > IME_COMPOSITION_UNITS - 1) units = IME_COMPOSITION_UNITS - 1;
    auto* layout = static_cast<IME_LAYOUT*>(layoutBlock);
    if (layout != nullptr) {
        layout->Lines = reinterpret_cast<IME_LAYOUT_LINE*>(layout + 1);
        // The characters follow directly behind the lines, so a wrong *lines would make the two
        // arrays overlap or overrun the block.
        layout->Chars = reinterpret_cast<IME_LAYOUT_CHAR*>(layout->Lines + *lines);
    }
    const int startX = x;
    int count = 0, lineCount = 0, lineFirst = 0;
    for (int i = 0; i < units && text[i] != 0;) {
        const int n = CharUnits(text, units, i);
        const bool lineFeed = text[i] == LINE_FEED;
        const int w = lineFeed ? 0 : MeasureChar(pen, text + i, n);
        // A character that does not fit goes to the next line, unless it
        // already stands alone at the left edge.
        if (!lineFeed && int64_t(x) + w > area[AREA_RIGHT] && (count > lineFirst || x > area[AREA_LEFT])) {
            // When the very first character does not fit behind x, there is nothing to close, so
            // no empty line is recorded before moving down.
            if (count > lineFirst) CloseLine(layout, &lineCount, lineFirst, count, x, startX);
            lineFirst = count;
            // Further lines start at the area's left edge, not at the first line's x as in LayOut.
            x = area[AREA_LEFT];
            y += pen.LineHeight;
        }
        if (layout != nullptr) {
            IME_LAYOUT_CHAR& c = layout->Chars[count];
            c.X = x;
            c.Y = y;
            c.Units[0] = text[i];
            c.Units[1] = n > 1 ? text[i + 1] : char16_t(0);
            c.Units[2] = 0;
            c.UnitCount = uint16_t(n);
            // The attribute of the first unit decides for a surrogate pair. Units beyond the
            // attributes count as not converting.
            c.Converting = i < ImeComposition.AttributeCount && ImeComposition.Attributes[i] == IME_ATTRIBUTE_CONVERTING;
            c.Width = uint16_t(w > 0xFFFF ? 0xFFFF : w);
        }
        ++count;
        x += w;
        i += n;
        // The line feed has already been counted, so it belongs to the line it ends.
        if (lineFeed) {
            CloseLine(layout, &lineCount, lineFirst, count, x, startX);
            lineFirst = count;
            x = area[AREA_LEFT];
            y += pen.LineHeight;
        }
    }
    // Closes a last line that has no line feed. A text ending in one adds no empty line.
    if (count > lineFirst) CloseLine(layout, &lineCount, lineFirst, count, x, startX);
    if (layout != nullptr) {
        layout->LineCount = lineCount;
        layout->CharCount = count;
    }
    *characters = count;
    *lines = lineCount;
    const size_t bytes = LayoutBytes(count, lineCount);
    return bytes > size_t(INT_MAX) ? INT_MAX : int(bytes);
}

// Draws the composition from the given position and returns -1 when the input method is off or
// closed, or when memory runs out. An empty composition returns 0 and shows no candidate window
// either.
int KeyInput_DrawIme(int x, int y, int scaled, double xScale, double yScale, int maxLines, int drawCandidates) {
    if (!InputMethodFlags.Enabled || !InputMethodFlags.Open) return -1;
    IME_PEN ime;
    const int font = Font_GetDefaultHandle();
    const int size = FontSize(font);
    ime.XH = ScaledSize(size, scaled, xScale);
    ime.YH = ScaledSize(size, scaled, yScale);
    if (ImeComposition.Text[0] == 0) return 0;
    if (!ReadPen(scaled, xScale, yScale, KeyInput_LineHeight(ime.YH), font, &ime.Pen)) return 0;
    // Both passes and the candidate window use the moved position; y is then the top of the
    // composition's first line.
    MoveIntoArea(ime.Pen.Area, ime.Pen.LineHeight, &x, &y);
    const int units = WideString_Length(ImeComposition.Text);
    int characters = 0, lines = 0;
    const int bytes = Ime_LayoutComposition(x, y, scaled, xScale, yScale, ime.Pen.LineHeight, ime.Pen.Area, units,
                                            font, nullptr, &characters, &lines);
    auto* layout = static_cast<IME_LAYOUT*>(Memory_Alloc(size_t(bytes), __FILE__, __LINE__));
    if (layout == nullptr) {
        Log_AddFormatUTF16(u"IME文字列描画情報を格納するメモリ領域の確保に失敗しました( 確保しようとしたサイズ %d バイト )",
                           bytes);
        return -1;
    }
    // Must get the same arguments as the measuring pass, or the layout would not match the block's
    // size.
    Ime_LayoutComposition(x, y, scaled, xScale, yScale, ime.Pen.LineHeight, ime.Pen.Area, units, font, layout,
                          &characters, &lines);
    FillBoxes(*layout, ime.YH);
    DrawCompositionChars(ime, *layout);
    UnderlineClauses(ime, *layout);
    // The composition cursor: at its character, or behind the last one.
    int cursorX = x, cursorY = y;
    const int cursor = ImeComposition.Cursor < 0 ? 0 : ImeComposition.Cursor;
    if (cursor < layout->CharCount) {
        cursorX = layout->Chars[cursor].X;
        cursorY = layout->Chars[cursor].Y;
    } else if (layout->CharCount > 0) {
        const IME_LAYOUT_CHAR& last = layout->Chars[layout->CharCount - 1];
        cursorX = last.X + last.Width;
        cursorY = last.Y;
    }
    if (ImeComposition.CandidateList != nullptr) {
        Graphics_DrawShape_Rect(cursorX, cursorY, cursorX + CURSOR_WIDTH, cursorY + ime.YH, Slot(9), 1);
    }
    // Runs before the layout is freed but needs only the cursor position taken from it. The first
    // line's y lets the window go above the whole composition.
    if (drawCandidates) DrawCandidateWindow(ime, maxLines, cursorX, cursorY, y);
    Memory_Free(layout);
    return 0;
}

}  // namespace Tovix
