// The test-play inspection screens: F7 lists the pictures, F9 the variables.
// Each stops the game where it is, darkens the screen, draws its list page
// by page over it with the library's drawing and text, flips, and polls
// input in its own loop until the player leaves; the game then goes on with
// its next frame. Outside test play both return at once.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Game_PictureSlot;

// What the screens keep between openings: the picture page last shown
// (0 again after leaving from the last page) and the variable list's
// horizontal scroll in pixels (0 again whenever F9 opens it).
struct Game_TestPlayWindows {
    int32_t PicturePage = 0;
    int32_t VariableScroll = 0;
};
extern Game_TestPlayWindows TestPlayWindows;
// 1 while one of the screens is open (the game's frame loop stands still).
extern int32_t TestPlayScreenOpen;

void ShowPictureListWindow();
void ShowVariableListWindow(uint8_t resetScroll);

// ---- The pieces, for their tests ----

// Pixels a line of the picture list takes: 9 for 16-pixel tiles at the
// plain scale, else 10.
int32_t PictureListLineHeight();
// Pictures a page holds on a screen of that height.
int32_t PictureEntriesPerPage(int32_t screenHeight, int32_t lineHeight);
// The last page of a list of `count` pictures (0 for none).
int32_t PictureLastPage(int32_t count, int32_t perPage);
// Draws the page of the listed pictures (veil, title, entries, footer and
// scroll bar), without flipping.
void DrawPictureListPage(const std::vector<Game_PictureSlot*>& listed, int32_t page);
// The "last shown / last moved" text of an origin.
std::string PictureOriginText(int32_t mapId, int32_t eventId, int32_t commonId, int32_t line, bool mover);

// One line of the variable list: a section title or an entry.
struct Game_VariableListLine {
    bool Title = false;
    std::string Text;
};
// Every line of the variable list, in order.
std::vector<Game_VariableListLine> VariableListLines();
// Width of one page of 320-pixel columns on a screen of that width.
int32_t VariableListPageWidth(int32_t screenWidth);
