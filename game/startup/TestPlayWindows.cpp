/*
 * Draws two test-play screens over the game, one listing the pictures and one the variables, each
 * in a blocking loop that ends when the player leaves, goes past the final page or the program
 * must end. Both gather their content once at the opening, the pictures as pointers to their slots
 * and the variables as finished text, and then show it page by page. Poll keeps system messages
 * and input going in these loops. An OpenScreen object marks the time a screen is up, and
 * TestPlayWindows keeps the picture page and the variable list's scroll offset between openings.
 */
#include "startup/TestPlayWindows.h"

#include <algorithm>

#include "TvFont.h"
#include "TvGraphics.h"
#include "TvWindow.h"
#include "data/Database.h"
#include "data/DatabaseAccess.h"
#include "data/MessageFormat.h"
#include "interpreter/VariableStore.h"
#include "lang/MessageLookup.h"
#include "picture/GraphicsCalls.h"
#include "picture/PictureList.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "startup/GameClock.h"
#include "common/GameGlobals.h"
#include "startup/InputReplay.h"
#include "startup/InputState.h"
#include "startup/OverlayText.h"
#include "common/TextHelpers.h"

Game_TestPlayWindows TestPlayWindows;
// Set to 1 by OpenScreen's constructor and back to 0 by its destructor.
int32_t TestPlayScreenOpen = 0;

namespace {

// At 16 ms a poll, the held limits below come to about 0.2 seconds for the picture list and half a
// second for the variable list.
constexpr int32_t POLL_MS = 16;
constexpr int32_t VEIL_ALPHA = 190;
constexpr int32_t LIST_FONT_SIZE = 11, LIST_FONT_TYPE = 2, LIST_FONT_THICKNESS = 5;
// Pixels kept free at the bottom, for the footer line of the picture list and the scroll bar of
// the variable list.
constexpr int32_t FOOT_ROOM = 28;
// Held keys turn the page after this many polls.
constexpr int32_t PICTURE_HELD_POLLS = 12;
constexpr int32_t VARIABLE_HELD_POLLS = 30;
// The picture list's miniature of the screen.
constexpr int32_t MINIATURE_X = 500, MINIATURE_WIDE_X = 630, WIDE_SCREEN = 800;
constexpr int32_t MINIATURE_HEIGHT = 32, MINIATURE_ROWS = 30, MINIATURE_ALPHA = 120;
// The frame is 42 pixels wide, the same width DrawMiniature works out for a 4:3 screen.
constexpr int32_t CORNER_MINIATURE_LEFT = 549, CORNER_MINIATURE_RIGHT = 591;
constexpr int32_t SOURCE_TEXT_BYTES = 150;
constexpr int32_t SEPARATOR_RIGHT_MAX = 770;
// The picture list's scroll bar: up to 640 pixels wide at x 620, from 800
// at x 780; none between.
constexpr int32_t NARROW_SCREEN = 640;
constexpr int32_t BAR_NARROW_X = 620, BAR_WIDE_X = 780, BAR_WIDTH = 16, BAR_TOP = 5;
constexpr int32_t BAR_NARROW_BOTTOM = 475, BAR_NARROW_SPAN = 470;
// The variable list: 320-pixel columns of 10-pixel lines.
constexpr int32_t COLUMN_WIDTH = 320, VARIABLE_LINE = 10, VARIABLE_PAGE_SLACK = 20;
constexpr int32_t TITLE_FOOT_ROOM = 8;
constexpr int32_t VARIABLE_TEXT_BYTES = 32;
constexpr int32_t VARIABLE_BAR_MARGIN = 5, VARIABLE_BAR_HEIGHT = 10;
// Database types of the names and the identifier bases of the values.
constexpr int32_t STRING_VARIABLE_TYPE = 4, SYSTEM_STRING_TYPE = 5, SYSTEM_VARIABLE_TYPE = 6;
constexpr int32_t FIRST_BANK_TYPE = 14;
// Variable 15 of bank 2 has the identifier 2000000 + 2 * 100000 + 15 = 2200015, and its name is in
// database type 14 + 2 = 16.
constexpr int32_t BANK_BASE = 2000000, BANK_STEP = 100000;
constexpr int32_t STRING_BASE = 3000000, SYSTEM_VARIABLE_BASE = 9000000, SYSTEM_STRING_BASE = 9900000;
// Four-way direction codes and the properties the list reads.
constexpr int32_t DIRECTION_CODE_DOWN = 2, DIRECTION_CODE_UP = 8;
enum : int32_t {
    PROPERTY_X = 0,
    PROPERTY_Y = 1,
    PROPERTY_WIDTH = 2,
    PROPERTY_HEIGHT = 3,
    PROPERTY_OPACITY = 5,
    PROPERTY_ANGLE = 6,
    PROPERTY_MOUSE_OVER = 8,
    PROPERTY_ZOOM_X = 11,
    PROPERTY_ZOOM_Y = 12,
    PROPERTY_FIRST_CORNER = 13,
};

uint32_t Rgb(int32_t red, int32_t green, int32_t blue) { return GraphicsCalls.ColorFromRgb(red, green, blue); }
uint32_t WindowTitleColour() { return Rgb(255, 255, 111); }
uint32_t DetailColour() { return Rgb(220, 220, 220); }

// The black is blended at 190 of 255, so the game stays faintly visible behind the text. Blending
// is switched off again so that what follows is drawn solid.
void DrawVeil() {
    GraphicsCalls.SetBlendMode(GAME_BLEND_ALPHA, VEIL_ALPHA);
    GraphicsCalls.DrawRect(0, 0, ScreenWidth, ScreenHeight, Rgb(0, 0, 0), 1);
    GraphicsCalls.SetBlendMode(GAME_BLEND_NONE, 255);
}

void DrawBarPart(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, int32_t fill) {
    GraphicsCalls.SetBlendMode(GAME_BLEND_ALPHA, VEIL_ALPHA);
    GraphicsCalls.DrawRect(x1, y1, x2, y2, colour, fill);
    GraphicsCalls.SetBlendMode(GAME_BLEND_NONE, 255);
}

// Call this while an OpenScreen exists: it changes the default font, and that object's destructor
// puts the game's font size back.
void SetListFont() {
    GraphicsCalls.SetBrightness(255, 255, 255);
    GraphicsCalls.SetDefaultFontName(LookupMessageText(u"Meiryo"), -1);
    GraphicsCalls.SetDefaultFontSize(LIST_FONT_SIZE);
    GraphicsCalls.SetDefaultFontType(LIST_FONT_TYPE);
    GraphicsCalls.SetDefaultFontThickness(LIST_FONT_THICKNESS);
}

// While a screen is open: the player's devices are read, also during a
// replay, and the open flag is set.
class OpenScreen {
public:
    OpenScreen() { TestPlayScreenOpen = 1; }
    // Runs on every way out of a screen, including a quit in the middle of its loop. This body
    // finishes before devices_ is destroyed, so the open flag is already down when the device
    // scope ends.
    ~OpenScreen() {
        TestPlayScreenOpen = 0;
        GraphicsCalls.SetDefaultFontSize(SystemState.FontSize);
    }
    // A copy would clear the flag and reset the font when it died, while the first object was
    // still in use.
    OpenScreen(const OpenScreen&) = delete;
    OpenScreen& operator=(const OpenScreen&) = delete;

private:
    Game_DevicePollScope devices_;
};

// One poll of the screens' own loop; false when the program must end (the
// game is then asked to quit).
bool Poll() {
    if (Tovix::System_PumpMessages() != 0) {
        // The callers only break out of their loops, so the scene state is what carries the
        // request to quit to the rest of the program.
        RuntimeState.SceneState = SCENE_STATE_QUIT;
        return false;
    }
    PollInput();
    return true;
}

bool AdvancePressed() { return GameInput.ButtonPressed[BUTTON_CONFIRM] || GameInput.MousePressed[0]; }
bool AdvanceHeld() { return GameInput.ButtonHeld[BUTTON_CONFIRM] || GameInput.MouseHeld[0]; }

// Ctrl pressed, or cancel or the right button held: the player leaves the
// screen.
bool LeaveAsked() {
    const Game_InputState& in = GameInput;
    return in.CtrlPressed || in.ButtonHeld[BUTTON_CANCEL] || in.MouseHeld[1];
}

// The keys that leave a screen are let go before the game goes on: the game
// reads its keys as held, so one still down would reach it as the game's own
// input (the cancel key starting the game's event on that key).
void WaitUntilLeaveKeysAreUp() {
    // This tests CtrlHeld where LeaveAsked tests CtrlPressed, because a press lasts one reading
    // and the release is what matters here.
    while (GameInput.CtrlHeld || GameInput.ButtonHeld[BUTTON_CANCEL] || GameInput.MouseHeld[1]) {
        ClockWait(POLL_MS);
        if (!Poll()) return;
    }
}

// Counts a held key in polls; true once it was held past the limit.
bool HeldPast(bool held, int32_t* polls, int32_t limit) {
    *polls = held ? *polls + 1 : 0;
    // With a limit of 12 the first twelve held polls give false, and the thirteenth and later ones
    // true. Letting go sets the count back to 0.
    return *polls > limit;
}

// The first `bytes` of a UTF-8 text, never ending inside a character.
std::string Utf8Prefix(const std::string& text, size_t bytes) {
    // This return also ensures that text[bytes] in the loop below lies inside the text.
    if (text.size() <= bytes) return text;
    while (bytes > 0 && (uint8_t(text[bytes]) & 0xC0) == 0x80) --bytes;
    // The loop has stepped back over continuation bytes (binary 10xxxxxx): with two three-byte
    // characters and a limit of 4, byte 4 is a continuation byte and byte 3 starts a character, so
    // three bytes are kept.
    return text.substr(0, bytes);
}

// ---- The picture list ----

const char* AnchorName(int32_t anchor) {
    switch (anchor) {
    case 0: return LookupMessageText(u"左上");
    case 1: return LookupMessageText(u"中心");
    case 2: return LookupMessageText(u"左下");
    case 3: return LookupMessageText(u"右上");
    case 4: return LookupMessageText(u"右下");
    case 5: return LookupMessageText(u"中央上");
    case 6: return LookupMessageText(u"中央下");
    // An unlisted anchor leaves the square brackets in FirstLine empty.
    default: return "";
    }
}

// The order of the tests decides the label: a text picture is shown as text even if it also has
// four corners, and a four-corner picture comes before a window picture.
std::string PictureSource(const Game_PictureSlot& slot) {
    if (slot.isTextPicture) {
        return LookupMessageText(u"文字列:") +
               Utf8Prefix(ControlCodesToEscapes(slot.textDrawer.sourceText), SOURCE_TEXT_BYTES);
    }
    if (slot.hasFourCorners) return LookupMessageText(u"自由変形:") + slot.sourceName;
    if (slot.isWindowPicture) return LookupMessageText(u"ウィンドウ:") + slot.sourceName;
    return LookupMessageText(u"ファイル:") + slot.sourceName;
}

// Game pixels per pixel of the miniatures.
double MiniatureScale() { return double(ScreenHeight) / MINIATURE_ROWS / std::max(ScreenMagnification, 1); }

void DrawMiniature(const Game_PictureSlot& slot, int32_t y) {
    const int32_t x = ScreenWidth > WIDE_SCREEN ? MINIATURE_WIDE_X : MINIATURE_X;
    // A 640 x 480 screen gives 30 * 640 / 480 + 2 = 42: 40 pixels for the screen and one for the
    // frame on each side.
    const int32_t width = MINIATURE_ROWS * ScreenWidth / std::max(ScreenHeight, 1) + 2;
    GraphicsCalls.DrawRect(x, y - 1, x + width, y - 1 + MINIATURE_HEIGHT, Rgb(155, 155, 155), 0);
    const double k = MiniatureScale();
    // The added 1 steps inside the frame's left edge; y needs none, as the frame starts at y - 1.
    // At scale 16 a drawn left of 320 lands at x + 21. Nothing is clamped, so a picture partly off
    // the screen reaches past the frame.
    const int32_t left = x + 1 + int32_t(slot.drawnLeft / k), top = y + int32_t(slot.drawnTop / k);
    const int32_t right = x + 1 + int32_t(slot.drawnRight / k), bottom = y + int32_t(slot.drawnBottom / k);
    GraphicsCalls.SetBlendMode(GAME_BLEND_ALPHA, MINIATURE_ALPHA);
    GraphicsCalls.DrawRect(left, top, right, bottom, Rgb(205, 105, 105), 1);
    GraphicsCalls.SetBlendMode(GAME_BLEND_NONE, 255);
    GraphicsCalls.DrawRect(left, top, right, bottom, Rgb(255, 105, 105), 0);
}

void DrawCornerMiniature(const Game_PictureSlot& slot, int32_t y) {
    GraphicsCalls.DrawRect(CORNER_MINIATURE_LEFT, y - 1, CORNER_MINIATURE_RIGHT, y - 1 + MINIATURE_HEIGHT,
                           Rgb(155, 155, 155), 0);
    const double k = MiniatureScale();
    int32_t cx[4], cy[4];
    for (int32_t i = 0; i < 4; ++i) {
        cx[i] = CORNER_MINIATURE_LEFT + 1 + int32_t(slot.drawnCornerX[i] / k);
        cy[i] = y + int32_t(slot.drawnCornerY[i] / k);
    }
    // Corners top-left, top-right, bottom-left, bottom-right.
    const uint32_t fill = Rgb(105, 55, 55), edge = Rgb(255, 105, 105);
    // The two triangles share the diagonal from top-right to bottom-left and together fill the
    // four-sided shape.
    GraphicsCalls.DrawTriangle(cx[0], cy[0], cx[1], cy[1], cx[2], cy[2], fill, 1);
    GraphicsCalls.DrawTriangle(cx[1], cy[1], cx[3], cy[3], cx[2], cy[2], fill, 1);
    // The outline visits the corners as 0, 1, 3, 2, because they are stored row by row; going 0,
    // 1, 2, 3 would draw crossing lines.
    const int32_t edges[4][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}};
    for (const auto& e : edges) GraphicsCalls.DrawLine(cx[e[0]], cy[e[0]], cx[e[1]], cy[e[1]], edge, 1);
}

std::string FirstLine(Game_PictureSlot& slot) {
    const std::string id = MessageNumber(slot.pictureId);
    if (slot.hasFourCorners) {
        std::vector<std::string> corners;
        // Properties 13 to 20 are the eight corner coordinates, x before y for each corner, in the
        // order the template prints them.
        for (int32_t p = PROPERTY_FIRST_CORNER; p < PROPERTY_FIRST_CORNER + 8; ++p) {
            corners.push_back(MessageNumber(GetPictureProperty(slot, p)));
        }
        return FillTemplate(LookupMessageText(u"■ID: %d / 左上[%d,%d] 右上[%d,%d] 左下[%d,%d] 右下[%d,%d] / %s%s"),
                            {id, corners[0], corners[1], corners[2], corners[3], corners[4], corners[5], corners[6],
                             corners[7], PictureSource(slot), ""});
    }
    // The template ends in "%s%s", and the empty last argument fills the second of these.
    return FillTemplate(LookupMessageText(u"■ID: %d / X:%d Y:%d [%s] サイズ=X:%d Y:%d / %s%s"),
                        {id, MessageNumber(GetPictureProperty(slot, PROPERTY_X)),
                         MessageNumber(GetPictureProperty(slot, PROPERTY_Y)), AnchorName(slot.anchor),
                         MessageNumber(GetPictureProperty(slot, PROPERTY_WIDTH)),
                         MessageNumber(GetPictureProperty(slot, PROPERTY_HEIGHT)), PictureSource(slot), ""});
}

// With fewer than two queued commands the delay shows as 0, and the test for an empty first
// command keeps [0][0] from reading past it.
std::string SecondLine(Game_PictureSlot& slot) {
    // The delay of the first queued command, once another follows it.
    const int32_t delay = slot.delayedCommandArgs.size() >= 2 && !slot.delayedCommandArgs[0].empty()
                              ? slot.delayedCommandArgs[0][0]
                              : 0;
    return FillTemplate(
        LookupMessageText(u"　不透明度:%d / 角度:%d / 拡大率 横%d％ 縦%d％ /動作フレーム:残%d(ディレイ:%d)"),
        {MessageNumber(GetPictureProperty(slot, PROPERTY_OPACITY)), MessageNumber(GetPictureProperty(slot, PROPERTY_ANGLE)),
         MessageNumber(GetPictureProperty(slot, PROPERTY_ZOOM_X)), MessageNumber(GetPictureProperty(slot, PROPERTY_ZOOM_Y)),
         MessageNumber(slot.transitionRemaining), MessageNumber(delay)});
}

std::string ThirdLine(const Game_PictureSlot& slot) {
    const Game_PictureOrigin& shown = slot.shownAt;
    const Game_PictureOrigin& moved = slot.movedAt;
    return FillTemplate(LookupMessageText(u"　最後に[表示]したEv 【%s】 /  最後に[移動]したEv 【%s】"),
                        {PictureOriginText(shown.mapId, shown.eventId, shown.commonId, shown.line, false),
                         PictureOriginText(moved.mapId, moved.eventId, moved.commonId, moved.line, true)});
}

// An entry takes four line heights: with a height of 10 the texts stand at y, y + 10 and y + 20,
// the separator at y + 34, and the next entry starts at y + 40.
void DrawPictureEntry(Game_PictureSlot& slot, int32_t y, int32_t lineHeight) {
    DrawOverlayText(0, y, FirstLine(slot), OverlayWhite());
    if (slot.hasFourCorners) DrawCornerMiniature(slot, y);
    else DrawMiniature(slot, y);
    DrawOverlayText(0, y + lineHeight, SecondLine(slot), DetailColour());
    DrawOverlayText(0, y + 2 * lineHeight, ThirdLine(slot), DetailColour());
    const int32_t lineY = y + 3 * lineHeight + 4;
    // The separator stops short of the scroll bar: at x 610 on a 640-pixel screen, whose bar
    // starts at 620, and at 770 from width 800 on, where it starts at 780.
    GraphicsCalls.DrawLine(0, lineY, std::min(ScreenWidth - 30, SEPARATOR_RIGHT_MAX), lineY, Rgb(127, 127, 255), 1);
}

void DrawPictureScrollBar(int32_t first, int32_t end, int32_t count) {
    int32_t x = 0, span = 0, bottom = 0;
    if (ScreenWidth <= NARROW_SCREEN) {
        x = BAR_NARROW_X, span = BAR_NARROW_SPAN, bottom = BAR_NARROW_BOTTOM;
    } else if (ScreenWidth >= WIDE_SCREEN) {
        x = BAR_WIDE_X, span = ScreenHeight - 10, bottom = BAR_TOP + span;
    } else {
        return;
    }
    DrawBarPart(x, BAR_TOP, x + BAR_WIDTH, bottom, Rgb(225, 225, 255), 0);
    // An empty list gets the bar's frame only, which also avoids dividing by zero below.
    if (count <= 0) return;
    // With entries 5 to 10 of 20 shown and a span of 470, the filled part runs from 5 + 117 = 122
    // to 5 + 235 = 240.
    DrawBarPart(x, BAR_TOP + first * span / count, x + BAR_WIDTH, BAR_TOP + end * span / count, Rgb(125, 125, 255), 1);
}

std::vector<Game_PictureSlot*> ListedPictures() {
    // Shift or the middle button held at the opening: only the pictures
    // under the pointer.
    const bool underPointer = GameInput.ShiftHeld || GameInput.MouseHeld[2];
    // These pointers lead into PictureList.slots, so that list must not be resized while the
    // screen is open.
    std::vector<Game_PictureSlot*> listed;
    for (Game_PictureSlot& slot : PictureList.slots) {
        if (!underPointer || GetPictureProperty(slot, PROPERTY_MOUSE_OVER) != 0) listed.push_back(&slot);
    }
    return listed;
}

enum class PictureKey { None, Advance, Next, Previous, Leave };

// The held counts of one page: confirm, down and up.
struct PictureHeld {
    int32_t Advance = 0, Down = 0, Up = 0;
};

PictureKey ReadPictureKey(PictureHeld& held) {
    const Game_InputState& in = GameInput;
    // All three counts are updated before the first return. Otherwise a key let go while another
    // one was winning would keep its old count.
    const bool advanceHeld = HeldPast(AdvanceHeld(), &held.Advance, PICTURE_HELD_POLLS);
    const bool downHeld = HeldPast(in.DownHeld != 0, &held.Down, PICTURE_HELD_POLLS);
    const bool upHeld = HeldPast(in.UpHeld != 0, &held.Up, PICTURE_HELD_POLLS);
    // The order is the priority when several inputs come together: confirm first, then down, then
    // up, and leaving last.
    if (AdvancePressed() || advanceHeld) return PictureKey::Advance;
    // A wheel turned toward the player counts down.
    if (in.Direction4Pressed == DIRECTION_CODE_DOWN || in.Wheel < 0 || downHeld) return PictureKey::Next;
    if (in.Direction4Pressed == DIRECTION_CODE_UP || in.Wheel > 0 || upHeld) return PictureKey::Previous;
    if (LeaveAsked()) return PictureKey::Leave;
    return PictureKey::None;
}

// ---- The variable list ----

void AddEntries(std::vector<Game_VariableListLine>& lines, int32_t type,
                std::string (*entry)(int32_t index, const std::string& name)) {
    // The system database's data names give both the number of lines and the text in brackets,
    // while the entry function reads the value itself from the index. A type without data adds
    // nothing.
    const int32_t count = GetDatabaseDataCount(SystemDatabase, type);
    for (int32_t i = 0; i < count; ++i) lines.push_back({false, entry(i, GetDatabaseDataName(SystemDatabase, type, i, 0))});
}

// String variable 7 is read through identifier 3000007, and its value is cut to at most 32 bytes
// so that a long text does not fill the column.
std::string StringEntry(int32_t i, const std::string& name) {
    return FormatLibraryText(LookupMessageText(u"●S%.2i:%s(%s)"), i,
                             Utf8Prefix(ReadVariableString(STRING_BASE + i), VARIABLE_TEXT_BYTES).c_str(), name.c_str());
}

std::string SystemVariableEntry(int32_t i, const std::string& name) {
    return FormatLibraryText(LookupMessageText(u"★Sys%.2i:%5d(%s)"), i, ReadVariableInt(SYSTEM_VARIABLE_BASE + i),
                             name.c_str());
}

std::string SystemStringEntry(int32_t i, const std::string& name) {
    return FormatLibraryText(LookupMessageText(u"※SysS%.2i:%s(%s)"), i,
                             Utf8Prefix(ReadVariableString(SYSTEM_STRING_BASE + i), VARIABLE_TEXT_BYTES).c_str(),
                             name.c_str());
}

// Lays the lines out in columns and pages and draws them; false when the
// player left or the program must end.
class VariablePages {
public:
    VariablePages(const std::vector<Game_VariableListLine>& lines, int32_t scroll)
        : lines_(lines), scroll_(scroll), pageWidth_(VariableListPageWidth(ScreenWidth)) {}

    bool Run() {
        DrawVeil();
        const Game_EventRunner& main = SystemState.MainRunner;
        DrawOverlayText(-scroll_, 0,
                 FillTemplate(LookupMessageText(u"Ev%d CommonEv%d %d行"),
                              {MessageNumber(main.EventId), MessageNumber(main.CommonId), MessageNumber(main.Line)}),
                 OverlayWhite());
        // Only the first column of the first page starts one line down, below the line about the
        // main runner; all later columns start at 0.
        int32_t x = 0, y = VARIABLE_LINE;
        for (size_t i = 0; i < lines_.size(); ++i) {
            const Game_VariableListLine& line = lines_[i];
            // A title may stand lower than an entry: on a 480-pixel screen an entry's last place
            // is y 450, a title's 470.
            if (y > ScreenHeight - (line.Title ? TITLE_FOOT_ROOM : FOOT_ROOM)) {
                x += COLUMN_WIDTH;
                y = 0;
            }
            // With a page width of 640 the columns stand at x 0 and 320, and reaching 640 ends the
            // page. Line i is not drawn yet, so it is the end of this page's range and the first
            // line of the next page.
            if (x >= pageWidth_) {
                if (!FinishPage(i)) return false;
                DrawVeil();
                x = 0;
            }
            DrawOverlayText(x - scroll_, y, line.Text, line.Title ? WindowTitleColour() : OverlayWhite());
            y += VARIABLE_LINE;
        }
        // The final page waits for the player as well, so true here means that it was confirmed.
        return FinishPage(lines_.size());
    }

private:
    // The page's bar, the flip, and the wait for the player: true to go on.
    bool FinishPage(size_t end) {
        // At least 1, since the bar's positions are divided by it.
        const int32_t total = std::max<int32_t>(int32_t(lines_.size()), 1);
        const int32_t span = ScreenWidth - 2 * VARIABLE_BAR_MARGIN;
        DrawBarPart(VARIABLE_BAR_MARGIN, ScreenHeight - VARIABLE_BAR_HEIGHT, ScreenWidth - VARIABLE_BAR_MARGIN,
                    ScreenHeight, Rgb(225, 225, 255), 0);
        DrawBarPart(VARIABLE_BAR_MARGIN + int32_t(pageFirst_) * span / total, ScreenHeight - VARIABLE_BAR_HEIGHT,
                    VARIABLE_BAR_MARGIN + int32_t(end) * span / total, ScreenHeight, Rgb(125, 125, 255), 1);
        Tovix::Graphics_FlipScreen();
        // Moved on only after the bar is drawn, because the bar marks the range from the old
        // pageFirst_ to end.
        pageFirst_ = end;
        for (;;) {
            // Poll comes first so that the key tests see a fresh reading. Quitting and leaving
            // both return false, which Run hands on to ShowVariableListWindow.
            if (!Poll() || LeaveAsked()) return false;
            // The held count goes on across pages: once past the limit every
            // poll turns a page.
            if (AdvancePressed() || HeldPast(AdvanceHeld(), &held_, VARIABLE_HELD_POLLS)) return true;
            ClockWait(POLL_MS);
        }
    }

    // Held by reference, so the lines must outlive this object.
    const std::vector<Game_VariableListLine>& lines_;
    int32_t scroll_;
    int32_t pageWidth_;
    size_t pageFirst_ = 0;
    int32_t held_ = 0;
};

}  // namespace

// The smaller height can fit one more entry: a screen 240 pixels high holds (240 - 18 - 28) / 36 =
// 5 a page with 9, but 4 with 10.
int32_t PictureListLineHeight() { return TileSize == 16 && ScreenMagnification == 1 ? 9 : 10; }

int32_t PictureEntriesPerPage(int32_t screenHeight, int32_t lineHeight) {
    // A screen too small for one entry still shows one a page.
    return std::max(1, (screenHeight - 2 * lineHeight - FOOT_ROOM) / (4 * lineHeight));
}

// Pages count from 0: with 10 a page, 20 pictures end on page 1 and 21 on page 2. An empty list
// still has page 0. perPage must not be 0, which PictureEntriesPerPage ensures.
int32_t PictureLastPage(int32_t count, int32_t perPage) { return count <= 0 ? 0 : (count - 1) / perPage; }

std::string PictureOriginText(int32_t mapId, int32_t eventId, int32_t commonId, int32_t line, bool mover) {
    std::string text;
    if (mapId != -1) text += " Map" + MessageNumber(mapId);
    if (eventId != -1) text += (mover ? " MapEv" : " Ev") + MessageNumber(eventId);
    if (commonId != -1) text += LookupMessageText(u" コモン") + MessageNumber(commonId);
    if (line != -1) text += " / " + MessageNumber(line) + LookupMessageText(u"行 ");
    return text;
}

// Draws without flipping, so the caller must flip the screen to show the page.
void DrawPictureListPage(const std::vector<Game_PictureSlot*>& listed, int32_t page) {
    const int32_t lineHeight = PictureListLineHeight();
    const int32_t perPage = PictureEntriesPerPage(ScreenHeight, lineHeight);
    const int32_t count = int32_t(listed.size());
    DrawVeil();
    DrawOverlayText(0, 0, LookupMessageText(u"■ピクチャ詳細一覧 (上下キー・ホイールでページ切り替え / キャンセル･Ctrlで抜ける）"),
             WindowTitleColour());
    const int32_t first = page * perPage;
    int32_t y = 2 * lineHeight;
    for (int32_t i = first; i < count; ++i) {
        DrawPictureEntry(*listed[size_t(i)], y, lineHeight);
        y += 4 * lineHeight;
        if (y >= ScreenHeight - FOOT_ROOM) break;
    }
    // Limited to the number of pictures, so the last page of 25 pictures reads 25 / 25 and not 30
    // / 25.
    const int32_t shown = std::min((page + 1) * perPage, count);
    DrawOverlayText(0, ScreenHeight - 2 * lineHeight,
             FillTemplate(LookupMessageText(u"■■■■  %d / %d ■■■■"), {MessageNumber(shown), MessageNumber(count)}),
             WindowTitleColour());
    DrawPictureScrollBar(std::min(first, count), shown, count);
}

void ShowPictureListWindow() {
    if (!TestPlayFlag) return;
    const OpenScreen open;
    SetListFont();
    // Chosen once: a list opened for the pictures under the pointer keeps them even if the pointer
    // moves away.
    const std::vector<Game_PictureSlot*> listed = ListedPictures();
    const int32_t perPage = PictureEntriesPerPage(ScreenHeight, PictureListLineHeight());
    const int32_t last = PictureLastPage(int32_t(listed.size()), perPage);
    // There may be fewer pictures than at the last opening: a remembered page 4 opens as page 1 if
    // that is now the last.
    int32_t page = std::min(TestPlayWindows.PicturePage, last);
    bool draw = true;
    PictureHeld held;
    while (true) {
        if (draw) {
            DrawPictureListPage(listed, page);
            Tovix::Graphics_FlipScreen();
            // The counts start again on each page, so a held key turns one page about every 0.2
            // seconds instead of one every poll.
            held = PictureHeld();
            draw = false;
        }
        if (!Poll()) break;
        const PictureKey key = ReadPictureKey(held);
        if (key == PictureKey::Leave || (key == PictureKey::Advance && page >= last)) {
            // Leaving remembers the page for the next opening, while confirming past the last page
            // makes the list start again at page 0.
            TestPlayWindows.PicturePage = key == PictureKey::Leave ? page : 0;
            WaitUntilLeaveKeysAreUp();
            break;
        }
        const int32_t before = page;
        if ((key == PictureKey::Advance || key == PictureKey::Next) && page < last) ++page;
        if (key == PictureKey::Previous && page > 0) --page;
        // The page is drawn again only when it changed, so pressing up on the first page or down
        // on the last costs no redraw.
        draw = page != before;
        ClockWait(POLL_MS);
    }
}

// All values are read here, before the first page is drawn, so the list shows the state at its
// opening.
std::vector<Game_VariableListLine> VariableListLines() {
    std::vector<Game_VariableListLine> lines;
    lines.push_back({true, LookupMessageText(u"■通常変数-----")});
    for (size_t bank = 0; bank < VariableStore.VariableBanks.size(); ++bank) {
        const int32_t b = int32_t(bank), type = FIRST_BANK_TYPE + b;
        // The number of lines comes from the names in the database type; the bank vector decides
        // only how many banks are listed.
        const int32_t count = GetDatabaseDataCount(SystemDatabase, type);
        for (int32_t i = 0; i < count; ++i) {
            lines.push_back({false, FormatLibraryText(LookupMessageText(u"■V%d-%.2i:%5d(%s)"), b, i,
                                                      ReadVariableInt(BANK_BASE + b * BANK_STEP + i),
                                                      GetDatabaseDataName(SystemDatabase, type, i, 0).c_str())});
        }
    }
    lines.push_back({true, LookupMessageText(u"■文字列変数---")});
    AddEntries(lines, STRING_VARIABLE_TYPE, StringEntry);
    lines.push_back({true, LookupMessageText(u"■ｼｽﾃﾑ変数-----")});
    AddEntries(lines, SYSTEM_VARIABLE_TYPE, SystemVariableEntry);
    lines.push_back({true, LookupMessageText(u"■ｼｽﾃﾑ文字列(読み取り専用)---")});
    AddEntries(lines, SYSTEM_STRING_TYPE, SystemStringEntry);
    return lines;
}

int32_t VariableListPageWidth(int32_t screenWidth) {
    // Rounds down to whole columns after adding the slack: 800 gives 820 / 320 = 2 columns, or 640
    // pixels, and 620 just reaches two as well. A screen under 300 pixels still gets one column.
    return std::max(COLUMN_WIDTH, (screenWidth + VARIABLE_PAGE_SLACK) / COLUMN_WIDTH * COLUMN_WIDTH);
}

void ShowVariableListWindow(uint8_t resetScroll) {
    if (!TestPlayFlag) return;
    if (resetScroll) TestPlayWindows.VariableScroll = 0;
    // Lives until the function returns, so the wait for the leave keys below still reads the
    // player's devices.
    const OpenScreen open;
    SetListFont();
    const std::vector<Game_VariableListLine> lines = VariableListLines();
    // One run: after the final page the screen is left (a further run with
    // the offset moved would rest on a horizontal place measured against the
    // screen's height, which settles nothing).
    if (!VariablePages(lines, TestPlayWindows.VariableScroll).Run()) WaitUntilLeaveKeysAreUp();
}
