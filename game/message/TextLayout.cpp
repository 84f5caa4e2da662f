// The walk over a drawer's text: reset and reveal, the control codes' effect
// on layout and timing, line breaks, and the font-size rules.
#include <algorithm>
#include <array>
#include <span>

#include "TvChar.h"
#include "data/BasicInfo.h"
#include "data/DataVersions.h"
#include "data/Database.h"
#include "data/DatabaseAccess.h"
#include "message/MessageInbox.h"
#include "message/GameFonts.h"
#include "message/TextControlCodes.h"
#include "message/TextWalk.h"
#include "picture/GraphicsCalls.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"

namespace {

constexpr int32_t COLOUR_TYPE = 12;
// The most of a text a pass walks. No window or text picture shows more (a
// full screen of the smallest font holds well under a tenth of it), and a
// text of megabytes (a download into a string variable) would otherwise be
// laid out whole in one frame.
constexpr size_t TEXT_WALK_LIMIT_BYTES = 256 * 1024;
constexpr int32_t FONT_LIST_TRIM_ENTRIES = 80;
constexpr int32_t SPEED_DEFAULT_MARK = 65535;
constexpr int32_t TILE_SPACING_UNIT = 32;
// Bounds the pen at 2^28 either way, so that the doubling in TrackTextLineMetrics still fits 32
// bits. Callers of ClampPen add in 64 bits first for the same reason.
constexpr int64_t PEN_LIMIT = int64_t(1) << 28;
constexpr int32_t CHOICE_LINES_LIMIT = 100;
constexpr int32_t OLD_LAYOUT_LINE_MUL = 2;
// Font sizes: the cap and floor, the older data's caps and floor, and the
// sizes that are taken one smaller (or larger) on a normal and on a doubled
// screen.
constexpr int32_t FONT_SIZE_CAP = 128;
constexpr int32_t FONT_SIZE_FLOOR = 4;
constexpr int32_t OLD_FONT_SIZE_FLOOR = 7;
constexpr int32_t OLD_DOUBLED_FONT_SIZE_CAP = 80;
constexpr int32_t DOUBLED_FONT_SIZE_FLOOR = 2;
struct SizeSwap {
    int32_t From, To;
};
// At most one swap is applied to a size, so a result is never swapped again. Size 11 drops by two
// here, to 9.
constexpr SizeSwap NORMAL_SIZE_SWAPS[] = {{8, 7}, {10, 9}, {11, 9}, {13, 12}, {18, 17}, {22, 21}, {26, 25}};
constexpr SizeSwap DOUBLED_SIZE_SWAPS[] = {{4, 3}, {5, 6}, {9, 8}, {11, 10}, {13, 12}};
// Has no terminating zero, so it must be searched for with its sizeof, not as a C string.
constexpr char SPEED_CODE[] = {TEXTCODE_START, 6, char(TEXTCODE_SP)};
enum : int32_t {
    ALIGN_LEFT = 0,
    ALIGN_CENTRE = 1,
    ALIGN_RIGHT = 2,
};
enum : size_t {
    BASIC_BYTE_LETTER_SPACING = 10,
    BASIC_BYTE_LINE_SPACING = 11,
};

// A byte beyond the end of the data reads as 0, which for the spacings means none.
int32_t BasicByte(size_t index) { return index < BasicInfo.Bytes.size() ? BasicInfo.Bytes[index] : 0; }

// Returns 0 when the database has no colour type, and never a negative count, because
// RebuildColours sizes its table by it.
int32_t ColourCount() {
    if (SystemDatabase.tables.size() <= size_t(COLOUR_TYPE)) return 0;
    return std::max(GetDatabaseDataCount(SystemDatabase, COLOUR_TYPE), 0);
}

// Parameters are stored with OFFSET_BIAS added so that they can express negative moves. At a text
// scale twice the normal one, OFFSET_BIAS + 40 gives 20, since StartWalk enlarges the whole walk
// to match.
int32_t Offset(int32_t n) { return (n - OFFSET_BIAS) * TEXT_SCALE_NORMAL / std::max(TextScalePercent, 1); }

// ---- Reset and per-call set-up ---------------------------------------------

void ResetDrawer(Game_TextDrawer& d) {
    d.laidOutText = d.sourceText;
    d.lineWidths.clear();
    d.lineTops.clear();
    d.lineHeights.clear();
    d.linePixelWidths.clear();
    d.measuredCharacters.clear();
    d.maxLineWidth = d.maxLinePixelWidth = 0;
    // The show-all value of 1,000,000 units exceeds the 262,144 bytes a pass walks, so the reveal
    // holds back no character.
    if (d.showAll) {
        d.progress = TEXT_PROGRESS_SHOW_ALL;
    } else {
        d.progress = d.previousProgress = 0.0;
    }
    d.text = d.sourceText;
    // The wait positions must go back to 0 with the text: TimedWait and KeyWait ignore codes at or
    // before them, so values left from a longer text would silence the codes of the new one.
    d.waitPos = d.waitFrames = d.keyWaitPos = d.hiddenBytes = 0;
    d.keyWait = d.autoClose = false;
    d.reportedErrors = 0;
    // One frame of the owner's advance never carries the reveal past the
    // first speed code.
    const size_t speedCode = d.text.find(std::string_view(SPEED_CODE, sizeof SPEED_CODE));
    if (speedCode != std::string::npos) {
        // With the code at byte 3 and FrameStep 1 the cap is 4 * 30 = 120, which adds 4 units a
        // frame, so a speed of 240 is lowered to 120. The draw pass then meets the code before
        // much text beyond it is due. The floor of 1.0 keeps the reveal moving.
        const int64_t cap = (int64_t(speedCode) + 1) * 30 / std::max(FrameStep, 1);
        d.speed = std::max(std::min(d.speed, double(cap)), 1.0);
    }
}

void RebuildColours(Game_TextDrawer& d) {
    d.coloursDirty = false;
    for (int32_t edge = 0; edge <= 1; ++edge) {
        for (int32_t antiAlias = 0; antiAlias < FONT_CACHE_ANTI_ALIAS_CHOICES; ++antiAlias)
            TextResources.fontCache[FontCacheList(0, edge, antiAlias)].resize(FONT_LIST_TRIM_ENTRIES, 0);
    }
    const int32_t count = ColourCount();
    // The table always matches the current colour count, so a number that no longer exists falls
    // outside it and GetTextColor answers black.
    d.colours.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t r = std::max(GetDatabaseInt(SystemDatabase, COLOUR_TYPE, i, 0), 0);
        const int32_t g = std::max(GetDatabaseInt(SystemDatabase, COLOUR_TYPE, i, 1), 0);
        const int32_t b = std::max(GetDatabaseInt(SystemDatabase, COLOUR_TYPE, i, 2), 0);
        d.colours[size_t(i)] = GraphicsCalls.ColorFromRgb(r, g, b);
    }
}

// Puts the walk and the drawer into the state each pass starts from, so that style codes of one
// pass leave no trace in the next. Progress, speed, waits and the recorded line lists are
// deliberately not touched: they belong to the text, not to the pass.
void StartWalk(Game_TextWalk& w, double angle, double scaleX, double scaleY) {
    Game_TextDrawer& d = w.d;
    const bool doubleScale = TextScalePercent == TEXT_SCALE_DOUBLE;
    w.dataVersion = DataVersion();
    w.angle = w.dataVersion >= DATA_VERSION_TEXT_TURN_AND_RUBY ? angle : 0.0;
    w.scaleX = scaleX * (TextScalePercent / TEXT_SCALE_NORMAL);
    w.scaleY = scaleY * (TextScalePercent / TEXT_SCALE_NORMAL);
    // Every call walks from the first byte, so the hidden bytes are counted
    // afresh: carried over, they would add up frame after frame and reveal
    // text ahead of the reveal.
    d.readPos = d.penX = d.penY = d.lineIndex = d.hiddenBytes = 0;
    d.colourIndex = d.fontSlot = d.edgeSize = 0;
    d.edgeColourIndex = d.shadowColourIndex = -1;
    d.fontSize = ClampTextFontSize(SystemState.FontSize);
    // Holding twice the scale keeps halves in whole numbers. Magnification 2 gives 4, so a 24-unit
    // line is 4 * 24 / 2 = 48 pixels; magnification 1 at double text scale gives 1, so the same
    // line is 12 pixels before the walk's own scaling.
    d.pixelScale = 2 * std::max(ScreenMagnification, 1) / (doubleScale ? 2 : 1);
    // The older layout ignores the screen magnification here and starts from a fixed 2.
    w.lineMul = RuntimeState.OldLayoutFlag != 0 ? OLD_LAYOUT_LINE_MUL : 2 * std::max(ScreenMagnification, 1);
    if (doubleScale) w.lineMul /= 2;
    w.letterSpacing = BasicByte(BASIC_BYTE_LETTER_SPACING);
    w.shadowOffset = SystemState.MessageValue;
    w.antiAlias = TextResources.antiAliasDefault;
    w.thickness = SystemState.TextValue;
    CreateMessageFont(TextResources, 0, d.fontSize, w.thickness, 0, -1);
}

// ---- Line breaks -------------------------------------------------------------

void BreakLine(Game_TextWalk& w) {
    // Ends the current line in three steps: the pen drops by the line's height, then by the extra
    // spacing, and then the next line's height is prepared. Both passes run it, so their pen
    // positions must come from the same values.
    Game_TextDrawer& d = w.d;
    d.penX = w.lineStartX;
    const bool newer = w.dataVersion > DATA_VERSION_LAST_OLD_TEXT_LAYOUT;
    // Older data moves down only if something counted as placed; newer data always does, and gives
    // an empty line the font size as its height. Choice lines are left at 0 and so take no room.
    if (newer || w.placedCount > 0) {
        if (newer && w.lineHeight == 0 && !d.choiceMode) w.lineHeight = d.fontSize;
        d.penY = ClampPen(d.penY + int64_t(d.pixelScale) * w.lineHeight / 2);
    }
    if (d.choiceMode && int32_t(d.lineHeights.size()) <= d.lineIndex) d.lineHeights.resize(size_t(d.lineIndex) + 1, 0);
    // Extra spacing is added only below a line whose recorded height is not 0.
    if (size_t(d.lineIndex) < d.lineHeights.size() && d.lineHeights[size_t(d.lineIndex)] != 0) {
        const int32_t t = std::min(BasicByte(BASIC_BYTE_TILE_SIZE), TILE_SPACING_UNIT);
        const int64_t s = BasicByte(BASIC_BYTE_LINE_SPACING);
        // The two forms round at different points, so they cannot be merged. With pixelScale 4,
        // tile size 16 and a spacing of 5, the override gives 10 * 16 / 32 = 5 pixels, while the
        // basic data's byte gives 80 / 32 = 2, then 2 * 4 / 2 = 4.
        const int64_t step = w.spacingOverridden
                                 ? (int64_t(d.pixelScale) * w.lineSpacingOverride / 2) * t / TILE_SPACING_UNIT
                                 : (s * t / TILE_SPACING_UNIT) * d.pixelScale / 2;
        d.penY = ClampPen(d.penY + step);
    }
    d.lineIndex += 1;
    if (d.choiceMode) {
        w.lineHeight = 0;
        return;
    }
    w.lineHeight = d.fontSize;
    if (int32_t(d.lineHeights.size()) <= d.lineIndex) d.lineHeights.resize(size_t(d.lineIndex) + 1, 0);
    // A starting height, which stays if nothing is recorded on the line. Only the layout pass
    // writes it, so the draw pass reads the heights that layout left.
    if (!w.draw) d.lineHeights[size_t(d.lineIndex)] = d.pixelScale * d.fontSize / 2;
}

// ---- Control codes -------------------------------------------------------------

using CodeEffect = void (*)(Game_TextWalk& w, int32_t n);

// With an empty colour table this gives -1, which GetTextColor turns into black.
void SetColour(Game_TextWalk& w, int32_t n) { w.d.colourIndex = std::min(n, ColourCount() - 1); }
void SetSize(Game_TextWalk& w, int32_t n) {
    w.d.fontSize = ClampTextFontSize(n);
    // A smaller size never shrinks the line, so a line holding sizes 40 and 24 keeps a height of
    // at least 40.
    w.lineHeight = std::max(w.lineHeight, w.d.fontSize);
}
// Works from the size in use, and the result goes through the usual size rules: OFFSET_BIAS + 2 at
// size 24 asks for 26 and gets 25 on a normal screen.
void GrowSize(Game_TextWalk& w, int32_t n) { SetSize(w, w.d.fontSize + n - OFFSET_BIAS); }
// Replaces the height outright, even with a smaller one; a later size code can raise it again.
void SetLineHeight(Game_TextWalk& w, int32_t n) { w.lineHeight = n; }
void EdgeOn(Game_TextWalk& w, int32_t) { w.d.edgeSize = 1; }
void EdgeOff(Game_TextWalk& w, int32_t) { w.d.edgeSize = 0; }
void SetEdgeWidth(Game_TextWalk& w, int32_t n) { w.d.edgeSize = std::clamp(n, 0, FONT_MAX_EDGE_WIDTH); }
void SetLetterAdjust(Game_TextWalk& w, int32_t n) { w.letterAdjust = n - TEXTCODE_MINUS_BASE; }
void InstantOff(Game_TextWalk& w, int32_t) { w.instantRun = false; }
void InstantOn(Game_TextWalk& w, int32_t) { w.instantRun = true; }
// Acts in the draw pass only, because that walk stops at the reveal: the last speed code reached
// sets the speed. The layout pass would run on to the text's last code at once. A parameter of 0
// or 65535 selects the system's default speed.
void SetSpeed(Game_TextWalk& w, int32_t n) {
    if (!w.draw) return;
    const int32_t v = n == SPEED_DEFAULT_MARK || n == 0 ? SystemState.TextDisplayValues[1] : n;
    w.d.speed = std::max(v, 1);
    w.placedCount += 1;
}
void TimedWait(Game_TextWalk& w, int32_t) {
    // Each draw pass meets the code again, so its position is remembered to start the wait once. A
    // code ending at byte 20 sets waitPos to 21; on the next frame 20 <= 21 and it is skipped.
    // ActOnCode must therefore set readPos past the code before calling.
    if (!w.draw || w.d.readPos <= w.d.waitPos) return;
    w.d.waitPos = w.d.readPos + 1;
    w.d.waitFrames = TEXT_WAIT_FRAMES;
}
void KeyWait(Game_TextWalk& w, int32_t) {
    // keyWaitPos stays set after the owner clears keyWait, so the same code does not stop the text
    // a second time.
    if (!w.draw || w.d.choiceMode || w.d.readPos <= w.d.keyWaitPos) return;
    w.d.keyWaitPos = w.d.readPos;
    w.d.keyWait = true;
}
void AutoClose(Game_TextWalk& w, int32_t) {
    // The layout pass meets this code before anything is revealed, so it must not raise the flag.
    if (w.draw) w.d.autoClose = true;
}
void SetFontSlot(Game_TextWalk& w, int32_t n) {
    // The parameter is a digit character. Bytes of 128 and above turn negative as int8_t and end
    // up as slot 0.
    w.d.fontSlot = std::clamp(int32_t(int8_t(uint8_t(n))) - TEXTCODE_DIGIT_BASE, 0, FONT_SLOT_LAST);
}
void SetLineSpacing(Game_TextWalk& w, int32_t n) {
    // Holds for every later line break of the pass. The bias lets the spacing be negative, which
    // pulls lines together.
    w.spacingOverridden = true;
    w.lineSpacingOverride = n - SPACING_BIAS;
}
void AlignLeft(Game_TextWalk& w, int32_t) { w.alignment = ALIGN_LEFT; }
void AlignCentre(Game_TextWalk& w, int32_t) { w.alignment = ALIGN_CENTRE; }
void AlignRight(Game_TextWalk& w, int32_t) { w.alignment = ALIGN_RIGHT; }
void AntiAliasOn(Game_TextWalk& w, int32_t) { w.antiAlias = 1; }
void AntiAliasOff(Game_TextWalk& w, int32_t) { w.antiAlias = 0; }
// A parameter of 0 becomes -1, which means no outline colour; the shadow colour works the same
// way.
void SetEdgeColour(Game_TextWalk& w, int32_t n) { w.d.edgeColourIndex = n - 1; }
void SetShadowColour(Game_TextWalk& w, int32_t n) { w.d.shadowColourIndex = n - 1; }
void SetImagePercent(Game_TextWalk& w, int32_t n) { w.imagePercent = std::clamp(n, 0, IMAGE_PERCENT_LAST); }
// Takes effect at the next line break; the pen stays where it is on the current line.
void SetLineStart(Game_TextWalk& w, int32_t n) { w.lineStartX = Offset(n); }
// Gives a shadow offset of at least 1 even where the system setting is 0.
void ShadowOn(Game_TextWalk& w, int32_t) { w.shadowOffset = std::max(SystemState.MessageValue, 1); }
void ShadowOff(Game_TextWalk& w, int32_t) { w.shadowOffset = 0; }

// The position codes also record the line and, in the older layout, count
// as placed elements.
void AfterPosition(Game_TextWalk& w) {
    if (w.dataVersion <= DATA_VERSION_LAST_OLD_TEXT_LAYOUT) w.placedCount += 1;
    // Recorded after the move, so a line counts as wide as the pen was pushed, and its top follows
    // the new penY.
    if (!w.draw) TrackTextLineMetrics(w.d, w.lineHeight);
}
void MoveX(Game_TextWalk& w, int32_t n) {
    w.d.penX = ClampPen(int64_t(w.d.penX) + Offset(n));
    AfterPosition(w);
}
void MoveY(Game_TextWalk& w, int32_t n) {
    w.d.penY = ClampPen(int64_t(w.d.penY) + Offset(n));
    AfterPosition(w);
}
void PlaceX(Game_TextWalk& w, int32_t n) {
    w.d.penX = Offset(n);
    AfterPosition(w);
}
void PlaceY(Game_TextWalk& w, int32_t n) {
    w.d.penY = Offset(n);
    // The height gathered above the new position no longer applies, so the next break counts only
    // what follows. If nothing does, BreakLine falls back to the font size, except in choice mode.
    if (w.dataVersion >= DATA_VERSION_TEXT_SIZE_RULES) w.lineHeight = 0;
    AfterPosition(w);
}

// The effect of each code number with parameters or a plain effect; the
// backslash, icon, picture and ruby codes are elements of their own.
struct CodeEffects {
    // Indexed by code number; numbers not listed stay null and do nothing. A new code also needs a
    // row with a non-zero Length, or ActOnCode steps over it before looking here.
    std::array<CodeEffect, TEXTCODE_LAST + 1> Effects{};
    CodeEffects() {
        Effects[TEXTCODE_C] = SetColour;
        Effects[TEXTCODE_F] = SetSize;
        Effects[TEXTCODE_M] = SetLineHeight;
        Effects[TEXTCODE_E] = EdgeOn;
        Effects[TEXTCODE_N] = EdgeOff;
        Effects[TEXTCODE_MINUS] = SetLetterAdjust;
        Effects[TEXTCODE_LESS] = InstantOff;
        Effects[TEXTCODE_SP] = SetSpeed;
        Effects[TEXTCODE_DOT] = TimedWait;
        Effects[TEXTCODE_BANG] = KeyWait;
        Effects[TEXTCODE_CARET] = AutoClose;
        Effects[TEXTCODE_FONT] = SetFontSlot;
        Effects[TEXTCODE_SPACE] = SetLineSpacing;
        Effects[TEXTCODE_LEFT] = AlignLeft;
        Effects[TEXTCODE_CENTER] = AlignCentre;
        Effects[TEXTCODE_RIGHT] = AlignRight;
        Effects[TEXTCODE_MX] = MoveX;
        Effects[TEXTCODE_MY] = MoveY;
        Effects[TEXTCODE_A_PLUS] = AntiAliasOn;
        Effects[TEXTCODE_A_MINUS] = AntiAliasOff;
        Effects[TEXTCODE_1C] = PlaceX;
        Effects[TEXTCODE_AX] = PlaceX;
        Effects[TEXTCODE_AY] = PlaceY;
        Effects[TEXTCODE_GREATER] = InstantOn;
        Effects[TEXTCODE_CE] = SetEdgeColour;
        Effects[TEXTCODE_WE] = SetEdgeWidth;
        Effects[TEXTCODE_CS] = SetShadowColour;
        Effects[TEXTCODE_ISIZE] = SetImagePercent;
        Effects[TEXTCODE_BX] = SetLineStart;
        Effects[TEXTCODE_F_PLUS] = GrowSize;
        Effects[TEXTCODE_SH_PLUS] = ShadowOn;
        Effects[TEXTCODE_SH_MINUS] = ShadowOff;
    }
};

const CodeEffects& Effects() {
    static const CodeEffects effects;
    return effects;
}

int32_t ParameterOf(const std::string& text, size_t at, const Game_TextCodeRow& row) {
    switch (row.Parameters) {
    case TEXTCODE_PARAMETERS_THREE_DIGITS: return ReadThreeDigits(text, at);
    case TEXTCODE_PARAMETERS_TWO_DIGITS: return ReadTwoDigits(text, at);
    // Read as unsigned, so the value is 0 to 255; a text that ends too early gives 0.
    case TEXTCODE_PARAMETERS_BYTE: return at < text.size() ? uint8_t(text[at]) : 0;
    case TEXTCODE_PARAMETERS_NONE: break;
    }
    return 0;
}

// A control code at `start` (its start byte already passed): the header is
// hidden, the code acts, and the walk goes on after it. A code whose length
// byte is not what its number needs, or whose number is not assigned, is
// stepped over by its own length and does nothing.
void ActOnCode(Game_TextWalk& w, size_t start) {
    Game_TextDrawer& d = w.d;
    const size_t bytes = TextCodeBytes(d.text, start);
    // A code cut off by the end of the text may lack its number byte; it then counts as code 0
    // instead of being read past its end.
    const uint8_t code = bytes > TEXTCODE_NUMBER_OFFSET ? uint8_t(d.text[start + TEXTCODE_NUMBER_OFFSET]) : 0;
    const Game_TextCodeRow& row = TextCodeRow(code);
    // Length leaves out the start byte, so a row with Length 6 needs 7 bytes in all.
    if (bytes < TEXTCODE_PARAMETER_OFFSET || row.Length == 0 || bytes != size_t(row.Length) + 1) {
        d.readPos = int32_t(start + bytes);
        d.hiddenBytes += int32_t(bytes);
        return;
    }
    d.readPos = int32_t(start + TEXTCODE_PARAMETER_OFFSET);
    // Step has already let the start byte through as one display unit. Hiding the whole header,
    // start byte included, gives that unit back, so a code does not use up reveal.
    d.hiddenBytes += int32_t(TEXTCODE_PARAMETER_OFFSET);
    const int32_t n = ParameterOf(d.text, start + TEXTCODE_PARAMETER_OFFSET, row);
    switch (code) {
    case TEXTCODE_BACKSLASH: PlaceCharacter(w, "\\", 2); return;
    case TEXTCODE_R: PlaceRubyGroup(w); return;
    case TEXTCODE_IMG: case TEXTCODE_IMGS: PlaceInlinePicture(w, code); return;
    case TEXTCODE_I: case TEXTCODE_IS:
        // The icon's digits are display units: it holds the reveal for them.
        d.readPos = int32_t(start + bytes);
        PlaceIcon(w, code, n);
        return;
    default: break;
    }
    // The position must be final before the effect runs, since the wait codes compare and store
    // it. The parameter bytes are hidden too, which makes the whole code free of display units.
    d.readPos = int32_t(start + bytes);
    d.hiddenBytes += int32_t(bytes - TEXTCODE_PARAMETER_OFFSET);
    if (Effects().Effects[code] != nullptr) Effects().Effects[code](w, n);
}

// ---- The walk ----------------------------------------------------------------

void Step(Game_TextWalk& w) {
    Game_TextDrawer& d = w.d;
    // waitPos - 1 is the byte right after the wait code, so everything before it is still drawn
    // each frame while the wait lasts.
    if (d.waitFrames > 0 && d.readPos >= d.waitPos - 1) {
        w.ended = true;
        return;
    }
    const size_t start = size_t(d.readPos);
    const size_t n = TextCharBytes(d.text, start);
    d.readPos += int32_t(n);
    // A character costs two display units at most: a 3-byte one hides 1 byte and a 4-byte one
    // hides 2. This must precede the reveal test below, which uses the new count.
    d.hiddenBytes += std::max(int32_t(n) - 2, 0);
    if (w.draw) {
        if (w.instantRun) {
            // Raises the reveal to include this character, so after the instant run ordinary text
            // continues from its end. At readPos 30 with 10 hidden bytes, progress becomes at
            // least 20.
            d.progress = std::max(d.progress, double(d.readPos - d.hiddenBytes));
        } else if (int64_t(d.readPos) > d.hiddenBytes + int64_t(d.progress)) {
            w.ended = true;
            return;
        }
    }
    // readPos is already past the current character, so this stops at the first one after the
    // key-wait code and lets earlier text be drawn.
    if (d.keyWait && d.keyWaitPos < d.readPos) {
        w.ended = true;
        return;
    }
    // A carriage return matches no branch, so a "\r\n" pair breaks the line once.
    const char first = d.text[start];
    if (first == TEXTCODE_START) {
        ActOnCode(w, start);
    } else if (first == '\n') {
        BreakLine(w);
    } else if (first != '\r') {
        PlaceCharacter(w, d.text.substr(start, n), int32_t(std::min<size_t>(n, 2)));
        // BreakLine grows the list by line index, so it is brought back to the choice count after
        // each placed character, within 0 to 100.
        if (d.choiceMode) d.lineHeights.resize(size_t(std::clamp(MessageInbox.ChoiceCount, 0, CHOICE_LINES_LIMIT)), 0);
    }
}

}  // namespace

int32_t ClampPen(int64_t value) { return int32_t(std::clamp(value, -PEN_LIMIT, PEN_LIMIT)); }

size_t TextCharBytes(const std::string& text, size_t at) {
    if (at >= text.size()) return 1;
    // The result is at least 1, so the walk always moves on, and never more than the bytes left,
    // so a multi-byte character cut off at the end cannot carry readPos past the text.
    const int32_t bytes = Tovix::Base_GetCharBytes(TextCodePage, text.c_str() + at);
    return std::min(size_t(std::max(bytes, 1)), text.size() - at);
}

void DrawMessageText(Game_TextDrawer& drawer, bool draw, double angle, double scaleX, double scaleY) {
    if (drawer.sourceText.empty()) return;
    // An unchanged text skips the reset and so keeps its progress and line lists from frame to
    // frame. The reset comes first because the walk reads the working copy it makes.
    if (drawer.sourceText != drawer.laidOutText || drawer.text.empty()) ResetDrawer(drawer);
    if (drawer.coloursDirty) RebuildColours(drawer);
    // Each layout pass measures afresh; without this, entries of an earlier pass would remain in
    // front of the new ones.
    if (!draw) drawer.measuredCharacters.clear();
    Game_TextWalk walk{drawer};
    walk.draw = draw;
    StartWalk(walk, angle, scaleX, scaleY);
    const size_t end = std::min(drawer.text.size(), TEXT_WALK_LIMIT_BYTES);
    while (!walk.ended && size_t(drawer.readPos) < end) Step(walk);
}

// Applies the rules in a fixed order: cap for older data, floor, one swap, then the screen limit.
// On a doubled screen with older data, 100 becomes 80 and finally 128 / 2 = 64. On a normal screen
// a size of 0 becomes 4 with newer data and 7 with older.
int32_t ClampTextFontSize(int32_t size) {
    const bool newer = DataVersion() >= DATA_VERSION_TEXT_SIZE_RULES;
    const bool doubled = ScreenMagnification > 1;
    int32_t s = size;
    if (!newer) s = std::min(s, doubled ? OLD_DOUBLED_FONT_SIZE_CAP : FONT_SIZE_CAP);
    s = std::max(s, doubled ? DOUBLED_FONT_SIZE_FLOOR : newer ? FONT_SIZE_FLOOR : OLD_FONT_SIZE_FLOOR);
    for (const SizeSwap& swap : doubled ? std::span<const SizeSwap>(DOUBLED_SIZE_SWAPS) : std::span<const SizeSwap>(NORMAL_SIZE_SWAPS)) {
        if (s == swap.From) {
            s = swap.To;
            break;
        }
    }
    // Keeps the size times the magnification within 128; at magnification 3 the limit is 42.
    return std::min(s, FONT_SIZE_CAP / std::max(ScreenMagnification, 1));
}
