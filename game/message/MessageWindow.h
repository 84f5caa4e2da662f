// The message window and the choice window of the play scene. The scene
// owns one of each; the interpreter's link and the graphics restore reach
// them through ActiveMessageWindow and ActiveChoiceWindow.
//
// The windows and the commands meet only in Game_RuntimeState: the message
// and choice commands leave their text there with the waiting runner; each
// window takes its text up at its next update, lays it out in its text
// drawer, and on closing empties the text and lets the runner go on (a
// choice storing its item + 2 in the runner's branch state of the command's
// indent). Every frame the choice window is updated before the message
// window, and the message window is drawn first.
#pragma once
#include <cstdint>
#include <vector>

#include "TvHandle.h"
#include "message/TextDrawer.h"

// Choice items that are no option: the left key, the right key and a forced
// close.
constexpr int32_t CHOICE_ITEM_LEFT = 98;
constexpr int32_t CHOICE_ITEM_RIGHT = 99;
constexpr int32_t CHOICE_ITEM_FORCED = 100;
// A cursor image (pause or choice) of more frames than this is taken as
// this many.
constexpr int32_t WINDOW_CURSOR_FRAME_LIMIT = 1000;

struct Game_MessageWindow {
    // Holds and draws the message text.
    Game_TextDrawer textDrawer;
    // A message is open.
    bool active = false;
    // The pause cursor is drawn.
    bool cursorVisible = false;
    // The pause-cursor image (its frames stacked), -1 none.
    Tovix::HANDLE_ID cursorGraph = -1;
    // An opened window was placed; cleared with the shared window flag by
    // the first update that finds the window idle.
    int32_t placed = 0;
    // Updates left before an opened message types and is drawn.
    int32_t openDelay = 0;
    // 0 to 5 x cursorFrameCount - 1; each frame shows for 5 updates.
    int32_t cursorAnimCounter = 0;
    int32_t cursorFrameCount = 0;
    // The whole pause-cursor image, pixels.
    int32_t cursorImageWidth = 0;
    int32_t cursorImageHeight = 0;
    bool cursorLoaded = false;
};

// A rectangle in game pixels.
struct Game_WindowBox {
    int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};

struct Game_ChoiceWindow {
    // Holds and draws the option lines; its choiceMode is set.
    Game_TextDrawer textDrawer;
    // The frame fades in (system variable 14 was 1 at the opening).
    int32_t fadeIn = 0;
    // A choice is open and takes input.
    bool active = false;
    // The whole frame image, then its 9 pieces row by row.
    std::vector<Tovix::HANDLE_ID> frameGraphs;
    // The whole cursor image, then 9 pieces for each animation frame.
    std::vector<Tovix::HANDLE_ID> cursorGraphs;
    int32_t framePieceWidth = 0;
    int32_t cursorPieceWidth = 0;
    int32_t framePieceHeight = 0;
    int32_t cursorPieceHeight = 0;
    int32_t cursorFrameCount = 1;
    // 0 to 5 x cursorFrameCount - 1; the frame shown is the counter / 5.
    int32_t cursorAnimCounter = 0;
    // The whole cursor image (the first entry of cursorGraphs).
    Tovix::HANDLE_ID cursorGraph = 0;
    // Opacity of the frame, 0 to 255.
    int32_t frameAlpha = 0;
    // 0 to 139, 3 more each update; the cursor's blend parameter is
    // 185 + |glowPhase - 70|.
    int32_t glowPhase = 0;
    int32_t glowAlpha = 0;
    // The highlighted option; on closing, the item chosen.
    int32_t cursorItem = 0;
    // The window is drawn.
    int32_t shown = 0;
    // The option block: its left edge, the box's top, its size (game pixels).
    int32_t boxLeft = 0;
    int32_t boxTop = 0;
    int32_t contentWidth = 0;
    int32_t contentHeight = 0;
    // Updates left before an opened choice takes input and draws its text.
    int32_t openDelay = 0;
    bool frameLoaded = false;
    bool cursorLoaded = false;
};

extern Game_MessageWindow* ActiveMessageWindow;
extern Game_ChoiceWindow* ActiveChoiceWindow;

// Construction in place: the drawer first (the choice window's in choice
// mode), no graphs; the set-ups follow.
void InitMessageWindow(Game_MessageWindow& window);
void InitChoiceWindow(Game_ChoiceWindow& window);

// The message window. Set-up loads the pause cursor (system database type
// 10, data 0) and makes the window idle without touching a pending text or
// its runner; the update opens a pending message, types it, waits for keys
// and closes; the draw puts the pause cursor and the text on the screen.
void SetUpMessageWindow(Game_MessageWindow& window);
void UpdateMessageWindow(Game_MessageWindow& window);
void DrawMessageWindow(Game_MessageWindow& window);
// Closes the message and lets its runner go on.
void CloseMessageWindow(Game_MessageWindow& window);
// Deletes the pause-cursor graph and the drawer.
void DestroyMessageWindow(Game_MessageWindow& window);

// The choice window. Set-up (re)loads the frame (data 1) and the cursor
// (data 2) in nine pieces each; an open choice stays as it is.
void SetUpChoiceWindow(Game_ChoiceWindow& window);
void ReleaseChoiceWindowGraphics(Game_ChoiceWindow& window);
void UpdateChoiceWindow(Game_ChoiceWindow& window);
// Lays the pending options out and measures them; false when the layout
// gave no line and the choice was closed with the cancel item.
bool OpenChoiceWindow(Game_ChoiceWindow& window);
void DrawChoiceWindow(Game_ChoiceWindow& window);
// Passes the item back to the waiting runner (item + 2 into its branch
// state) and resets the choice state.
void CloseChoiceWindow(Game_ChoiceWindow& window);
// Releases the graphs and the drawer.
void DestroyChoiceWindow(Game_ChoiceWindow& window);

// The frame box and the box of option `option` (its cursor and mouse area)
// of the laid-out choice, in game pixels; false for an option without a
// laid-out line.
Game_WindowBox ChoiceFrameBox(const Game_ChoiceWindow& window);
bool ChoiceOptionBox(const Game_ChoiceWindow& window, int32_t option, Game_WindowBox* box);
