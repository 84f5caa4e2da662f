// The message window: takes the pending message up, types it at the message
// speed, waits where the text asks for a key with an animated pause cursor,
// and closes on a key, whereupon the waiting event goes on. It draws no
// frame of its own: the text and, while it waits, the pause cursor.
#include <algorithm>
#include <cmath>

#include "data/Database.h"
#include "data/DatabaseAccess.h"
#include "message/MessageInbox.h"
#include "message/MessageWindow.h"
#include "message/WindowHooks.h"
#include "message/WindowSettings.h"
#include "picture/GraphicLoad.h"
#include "picture/GraphicsCalls.h"
#include "picture/RuntimeState.h"

Game_MessageWindow* ActiveMessageWindow = nullptr;
Game_ChoiceWindow* ActiveChoiceWindow = nullptr;

namespace {

// The system database's window images: data 0 is the pause cursor (field 0
// the file, field 1 its frames stacked from top to bottom).
constexpr int32_t PAUSE_CURSOR_DATA = 0;
// The automatic position: a twentieth of half the screen in, 9.5 fifteenths
// of its height down; the pause cursor at 14.2 fifteenths, never below 14.5.
constexpr int32_t AUTO_X_DIVISOR = 20;
constexpr double AUTO_Y_SHARE = 9.5 / 15;
constexpr double CURSOR_AUTO_Y_SHARE = 14.2 / 15;
constexpr double CURSOR_LOWEST_Y_SHARE = 14.5 / 15;
constexpr double CURSOR_AUTO_BOTTOM_TILES = 14.2;
// The software renderer draws the cursor blended just short of opaque.
constexpr int32_t SOFTWARE_CURSOR_ALPHA = 254;

void PlaceMessageWindow(Game_MessageWindow& window) {
    Game_TextDrawer& d = window.textDrawer;
    const int64_t scale = WindowDrawScale();
    const int32_t x = MessageWindowX(), y = MessageWindowY();
    d.originX = x == -1 ? float(ScreenWidth / 2 / AUTO_X_DIVISOR) : float(x * scale);
    d.originY = y == -1 ? float(int32_t(ScreenHeight * AUTO_Y_SHARE)) : float(y * scale);
    window.placed = 1;
}

void OpenMessage(Game_MessageWindow& window) {
    Game_RuntimeState& rt = RuntimeState;
    Game_TextDrawer& d = window.textDrawer;
    window.active = true;
    rt.BusyFlag = 1;
    d.speed = double(float(MessageSpeed()));
    // An emptied laid-out text makes the drawer start the text afresh.
    d.laidOutText.clear();
    d.sourceText = MessageInbox.PendingMessageText;
    window.openDelay = MessageDisplayWait();
    DrawMessageText(d, false, 0.0, 1.0, 1.0);
    PlaceMessageWindow(window);
}

bool KeyTaken(const Game_WindowInput& input) {
    return input.DecidePressed || input.CancelPressed || (WindowMouseInput() && input.MouseLeftClicked);
}

void UpdateOpenMessage(Game_MessageWindow& window) {
    Game_TextDrawer& d = window.textDrawer;
    if (!MessageInbox.MessageWithChoice && MessageInbox.CloseMessageRequest) {
        CloseMessageWindow(window);
        return;
    }
    const Game_WindowInput input = WindowHooks.Input();
    if (d.keyWait) {
        window.cursorVisible = true;
        if (KeyTaken(input)) d.keyWait = false;
        return;
    }
    if (!TextFullyRevealed(d)) return;
    MessageInbox.MessageFullyShown = true;
    window.cursorVisible = true;
    if (!MessageInbox.MessageWithChoice) {
        // An auto-close code closes as soon as everything is shown.
        if (KeyTaken(input) || d.autoClose) CloseMessageWindow(window);
        return;
    }
    window.cursorVisible = false;
    if (MessageInbox.CloseMessageAfterChoice) CloseMessageWindow(window);
}

// The frame of the pause cursor shown now; a set-up with fewer frames may
// leave the counter beyond them.
int32_t CursorFrame(int32_t counter, int32_t frames) {
    return std::clamp(counter / CURSOR_FRAME_UPDATES, 0, std::max(frames, 1) - 1);
}

void DrawPauseCursor(const Game_MessageWindow& window) {
    const Game_GraphicsCalls& g = GraphicsCalls;
    g.SetBlendMode(SoftModeFlag ? GAME_BLEND_ALPHA : GAME_BLEND_NONE, SoftModeFlag ? SOFTWARE_CURSOR_ALPHA : OPAQUE_ALPHA);
    const int64_t scale = WindowDrawScale();
    const int32_t width = window.cursorImageWidth, frames = std::max(window.cursorFrameCount, 1);
    const int32_t height = window.cursorImageHeight / frames;
    const int32_t sourceY = CursorFrame(window.cursorAnimCounter, frames) * height;
    const int64_t centre = PauseCursorX();
    const bool automatic = MessageWindowY() == -1;
    const int64_t lowest = int64_t(ScreenHeight * CURSOR_LOWEST_Y_SHARE);
    const int64_t y = std::max<int64_t>(std::min<int64_t>(lowest, int64_t(MessageWindowY()) + PauseCursorOffsetY()), 0);
    const int32_t top = automatic ? int32_t(ScreenHeight * CURSOR_AUTO_Y_SHARE) : ClampToInt32(y * scale);
    if (scale == 1) {
        g.DrawImagePart(ClampToInt32(centre - width / 2), top, 0, sourceY, width, height, window.cursorGraph, 1);
        return;
    }
    const int32_t left = ClampToInt32((centre - width / 2) * scale);
    const int32_t right = ClampToInt32((centre + width - width / 2) * scale);
    const int64_t bottom = automatic ? (height + int64_t(TileSize * CURSOR_AUTO_BOTTOM_TILES)) * scale
                                     : y * scale + window.cursorImageHeight * scale / frames;
    const Tovix::HANDLE_ID part = g.DeriveGraph(0, sourceY, width, height, window.cursorGraph);
    g.DrawImageStretch(left, top, right, ClampToInt32(bottom), part, 1);
    g.DeleteGraph(part);
}

}  // namespace

void InitMessageWindow(Game_MessageWindow& window) {
    window = Game_MessageWindow();
    InitTextDrawer(window.textDrawer);
}

void SetUpMessageWindow(Game_MessageWindow& window) {
    if (window.cursorGraph != -1) GraphicsCalls.DeleteGraph(window.cursorGraph);
    window.active = window.cursorVisible = false;
    window.placed = window.openDelay = 0;
    const std::string name = GetDatabaseString(SystemDatabase, WINDOW_IMAGE_TYPE, PAUSE_CURSOR_DATA, 0);
    const int32_t frames = GetDatabaseInt(SystemDatabase, WINDOW_IMAGE_TYPE, PAUSE_CURSOR_DATA, 1);
    window.cursorFrameCount = std::clamp(frames, 1, WINDOW_CURSOR_FRAME_LIMIT);
    window.cursorGraph = LoadSplitGraphic(1, 1, nullptr, false, name);
    window.cursorLoaded = window.cursorGraph != -1;
    window.textDrawer.coloursDirty = true;
    window.cursorImageWidth = window.cursorImageHeight = 0;
    if (window.cursorLoaded) {
        GraphicsCalls.QueryGraphSize(window.cursorGraph, &window.cursorImageWidth, &window.cursorImageHeight);
    }
    window.cursorAnimCounter = 0;
}

void UpdateMessageWindow(Game_MessageWindow& window) {
    Game_RuntimeState& rt = RuntimeState;
    MessageInbox.MessageFullyShown = false;
    rt.MessageShowingValue = window.active ? 1 : 0;
    window.cursorAnimCounter = (window.cursorAnimCounter + 1) % (CURSOR_FRAME_UPDATES * std::max(window.cursorFrameCount, 1));
    if (window.openDelay > 0) {
        // The window is placed again as the wait ends, so a position set
        // meanwhile counts.
        if (--window.openDelay == 0) PlaceMessageWindow(window);
        return;
    }
    AdvanceTextReveal(window.textDrawer);
    if (window.active) {
        UpdateOpenMessage(window);
    } else if (MessageInbox.PendingMessageText.empty()) {
        if (window.placed) {
            window.placed = 0;
            rt.BusyFlag = 0;
        }
    } else {
        OpenMessage(window);
    }
}

void DrawMessageWindow(Game_MessageWindow& window) {
    if (window.cursorLoaded && window.cursorVisible && window.cursorGraph != -1) DrawPauseCursor(window);
    if (window.openDelay > 0) return;
    GraphicsCalls.SetBlendMode(GAME_BLEND_NONE, OPAQUE_ALPHA);
    DrawMessageText(window.textDrawer, true, 0.0, 1.0, 1.0);
}

void CloseMessageWindow(Game_MessageWindow& window) {
    Game_RuntimeState& rt = RuntimeState;
    window.cursorVisible = false;
    window.textDrawer.sourceText.clear();
    window.active = false;
    if (MessageInbox.MessageWaiterKind == 1) WindowHooks.ReleaseRunner(MessageInbox.MessageRunner, -1, 0);
    MessageInbox.CloseMessageRequest = false;
    MessageInbox.PendingMessageText.clear();
    MessageInbox.MessageWaiterKind = -1;
    MessageInbox.MessageRunner = Game_RunnerRef();
    rt.BusyFlag = 0;
    MessageInbox.MessageWithChoice = false;
    MessageInbox.CloseMessageAfterChoice = false;
}

void DestroyMessageWindow(Game_MessageWindow& window) {
    if (window.cursorGraph != -1) GraphicsCalls.DeleteGraph(window.cursorGraph);
    window.cursorGraph = -1;
    window.cursorLoaded = false;
    DestroyTextDrawer(window.textDrawer);
}
