// The choice window: the options of the choice command one a line in a
// framed box, a glowing cursor moved by the keys or the mouse, and the item
// chosen passed back to the waiting event. Frame and cursor are images of
// the system database cut in 3 x 3 pieces and drawn stretched around their
// box; the cursor image stacks such frames for its animation.
#include <algorithm>
#include <cstdlib>

#include "data/Database.h"
#include "data/DatabaseAccess.h"
#include "data/GameFailureHooks.h"
#include "lang/MessageLookup.h"
#include "message/MessageInbox.h"
#include "message/MessageWindow.h"
#include "message/sound/SoundManager.h"
#include "data/BasicInfo.h"
#include "data/DataVersions.h"
#include "message/WindowHooks.h"
#include "message/WindowSettings.h"
#include "picture/GraphicLoad.h"
#include "picture/GraphicsCalls.h"
#include "picture/RuntimeState.h"

namespace {

// The system database's window images: data 1 the frame, data 2 the cursor
// (field 1 its frames).
constexpr int32_t FRAME_DATA = 1;
constexpr int32_t CURSOR_DATA = 2;
constexpr int32_t PIECES_ACROSS = 3;
constexpr int32_t PIECES_PER_FRAME = 9;
constexpr int32_t OPEN_DELAY = 4;
constexpr int32_t GLOW_STEP = 3;
constexpr int32_t GLOW_PERIOD = 140;
constexpr int32_t GLOW_MIDDLE = 70;
constexpr int32_t GLOW_LEAST_ALPHA = 185;
constexpr int32_t FADE_STEP = 64;
// Items pass to the runner as item + 2.
constexpr int32_t BRANCH_OF_ITEM = 2;
enum : int32_t {
    CHOICE_FLAG_LEFT = 1,
    CHOICE_FLAG_RIGHT = 2,
    CHOICE_FLAG_FORCED_CLOSE = 4,
};
enum : int32_t {
    DIRECTION_UP = 8,
    DIRECTION_DOWN = 2,
};
// The automatic place: the block's centre ten tiles in, its middle 170
// pixels down.
constexpr int32_t AUTO_CENTRE_TILES = 10;
constexpr int32_t AUTO_MIDDLE_Y = 170;
// Before the margin settings the block is measured 26 pixels larger.
constexpr int32_t OLD_CONTENT_PADDING = 26;
// From the margin settings on the option box reaches at most 4 pixels past
// the block and 3 above and below its line.
constexpr int32_t OPTION_BOX_MARGIN_X = 4;
constexpr int32_t OPTION_BOX_MARGIN_Y = 3;
constexpr int32_t TALL_FRAME_EXTRA = 8;

// Before the margin settings, by tile size: the text's offset into the box,
// the frame box's right edge and bottom beyond the block, and the option
// box's edges (y from the box's top plus the line's top; the bottom adds the
// line's height).
struct OldChoiceGeometry {
    int32_t TileSize, TextOffset, FrameLeft, FrameRight, FrameBottom, OptionLeft, OptionRight, OptionTop,
        OptionBottom;
};
constexpr OldChoiceGeometry OLD_GEOMETRY[] = {
    {16, 8, -1, -8, -10, 6, -15, 7, 9},
    {32, 14, 0, 3, 2, 10, -9, 12, 15},
    {40, 18, 0, 13, 2, 16, -3, 16, 19},
    {48, 21, 0, 16, 12, 15, 2, 19, 22},
};
constexpr size_t OLD_GEOMETRY_DEFAULT = 1;

const OldChoiceGeometry& OldGeometry() {
    for (const OldChoiceGeometry& row : OLD_GEOMETRY) {
        if (row.TileSize == TileSize) return row;
    }
    return OLD_GEOMETRY[OLD_GEOMETRY_DEFAULT];
}

bool NewGeometry() { return DataVersion() >= DATA_VERSION_CHOICE_OFFSETS; }

int32_t OptionCount() { return std::max(MessageInbox.ChoiceCount, 0); }

// A line's height and top as the layout recorded them; 0 past the lists (an
// option with a line feed makes more lines than options, and a count larger
// than the options leaves options without a line).
int32_t LineValue(const std::vector<int32_t>& list, int32_t line) {
    return line >= 0 && size_t(line) < list.size() ? list[size_t(line)] : 0;
}

int32_t OptionHeight(const Game_ChoiceWindow& window, int32_t option) {
    return LineValue(window.textDrawer.lineHeights, option);
}

// From `from`, the first option of `count` tried in the direction given that
// has a height; `from` when none has.
int32_t VisibleOption(const Game_ChoiceWindow& window, int32_t from, int32_t step) {
    const int32_t count = OptionCount();
    for (int32_t tried = 0, item = from; tried < count; ++tried, item = (item + step + count) % count) {
        if (OptionHeight(window, item) != 0) return item;
    }
    return from;
}

void MoveCursor(Game_ChoiceWindow& window, int32_t step) {
    const int32_t count = OptionCount();
    // No options: nothing to move to.
    if (count > 0) window.cursorItem = VisibleOption(window, ((window.cursorItem + step) % count + count) % count, step);
    PlaySystemSoundEffect(SoundManager, CursorSound());
}

void CloseWith(Game_ChoiceWindow& window, int32_t item, int32_t sound) {
    window.cursorItem = item;
    CloseChoiceWindow(window);
    PlaySystemSoundEffect(SoundManager, sound);
}

void HoverAndClick(Game_ChoiceWindow& window, const Game_WindowInput& input) {
    for (int32_t option = 0; option < OptionCount(); ++option) {
        Game_WindowBox box;
        if (!ChoiceOptionBox(window, option, &box)) continue;
        if (input.MouseX > box.X1 && input.MouseX < box.X2 && input.MouseY > box.Y1 && input.MouseY < box.Y2) {
            window.cursorItem = option;
            break;
        }
    }
    if (input.MouseLeftClicked) CloseWith(window, window.cursorItem, DecideSound());
    const int32_t cancel = MessageInbox.ChoiceCancelItem;
    if (cancel != -1 && input.MouseRightClicked) CloseWith(window, cancel, CancelSound());
}

// Every key of the update acts, even after an earlier one closed the choice:
// only the first close answers the runner, but each plays its sound.
void TakeInput(Game_ChoiceWindow& window) {
    const Game_WindowInput input = WindowHooks.Input();
    if (input.RepeatDirection == DIRECTION_UP) MoveCursor(window, -1);
    if (input.RepeatDirection == DIRECTION_DOWN) MoveCursor(window, 1);
    if (input.DecidePressed) CloseWith(window, window.cursorItem, DecideSound());
    if (MessageInbox.ChoiceCancelItem != -1 && input.CancelPressed) CloseWith(window, MessageInbox.ChoiceCancelItem, CancelSound());
    if ((MessageInbox.ChoiceFlags & CHOICE_FLAG_LEFT) && input.LeftPressed) CloseWith(window, CHOICE_ITEM_LEFT, CancelSound());
    if ((MessageInbox.ChoiceFlags & CHOICE_FLAG_RIGHT) && input.RightPressed) CloseWith(window, CHOICE_ITEM_RIGHT, CancelSound());
    if (WindowMouseInput()) HoverAndClick(window, input);
}

void UpdateOpenChoice(Game_ChoiceWindow& window) {
    Game_RuntimeState& rt = RuntimeState;
    if (!TextFullyRevealed(window.textDrawer)) return;
    if (MessageInbox.CloseChoiceRequest) {
        if (MessageInbox.ChoiceFlags & CHOICE_FLAG_FORCED_CLOSE) window.cursorItem = CHOICE_ITEM_FORCED;
        CloseChoiceWindow(window);
        return;
    }
    TakeInput(window);
    rt.ChoiceCursorValue = window.cursorItem;
}

void PlaceChoice(Game_ChoiceWindow& window) {
    const int64_t scale = WindowDrawScale();
    const int32_t x = ChoiceWindowX(), y = ChoiceWindowY();
    window.boxLeft = ClampToInt32((x == -1 ? int64_t(TileSize) * AUTO_CENTRE_TILES : x) - window.contentWidth / 2);
    window.boxTop = y == -1 ? AUTO_MIDDLE_Y / int32_t(scale) - window.contentHeight / 2 : y;
    Game_TextDrawer& d = window.textDrawer;
    if (NewGeometry()) {
        d.originX = float(window.boxLeft * scale);
        d.originY = float((int64_t(window.boxTop) + ChoiceMarginY()) * scale);
    } else {
        const int64_t offset = OldGeometry().TextOffset;
        d.originX = float((window.boxLeft + offset) * scale);
        d.originY = float((window.boxTop + offset) * scale);
    }
}

void OpenPendingChoice(Game_ChoiceWindow& window) {
    window.active = true;
    RuntimeState.BusyFlag = 1;
    window.shown = 1;
    window.openDelay = OPEN_DELAY;
    if (!OpenChoiceWindow(window)) return;
    const int32_t frame = ChoiceFrameSetting();
    if (frame == 0) window.fadeIn = window.frameAlpha = 0;
    if (frame == 1) window.fadeIn = 1;
    PlaceChoice(window);
}

void Measure(Game_ChoiceWindow& window) {
    const Game_TextDrawer& d = window.textDrawer;
    int32_t width = -1;
    for (const int32_t lineWidth : d.lineWidths) width = std::max(width, lineWidth);
    const int32_t last = int32_t(d.lineTops.size()) - 1;
    const int32_t bottom = LineValue(d.lineTops, last) + LineValue(d.lineHeights, last);
    const int32_t padding = NewGeometry() ? 0 : OLD_CONTENT_PADDING;
    window.contentWidth = width + padding;
    window.contentHeight = bottom + padding;
}

// The list's graphs, each deleted once (the pieces may fail as -1).
void DeleteGraphs(std::vector<Tovix::HANDLE_ID>& graphs) {
    std::sort(graphs.begin(), graphs.end());
    graphs.erase(std::unique(graphs.begin(), graphs.end()), graphs.end());
    for (const Tovix::HANDLE_ID graph : graphs) {
        if (graph > 0) GraphicsCalls.DeleteGraph(graph);
    }
    graphs.clear();
}

// Loads the image into its whole graph and pieces; the piece size, or 0 x 0
// when it does not load.
bool LoadPieces(const std::string& name, int32_t rows, std::vector<Tovix::HANDLE_ID>* graphs, int32_t* pieceWidth,
                int32_t* pieceHeight) {
    *pieceWidth = *pieceHeight = 0;
    if (LoadSplitGraphic(PIECES_ACROSS, rows, graphs, false, name) == -1) return false;
    int32_t width = 0, height = 0;
    if (!graphs->empty()) GraphicsCalls.QueryGraphSize(graphs->front(), &width, &height);
    *pieceWidth = width / PIECES_ACROSS;
    *pieceHeight = height / rows;
    return true;
}

void WarnCursorTooManyFrames() {
    ShowErrorWindow(LookupMessageText(u"システムデータベース タイプ10「ウィンドウ画像」、データ2の"),
                    LookupMessageText(u"選択肢カーソル指定の「縦分割数」が[画像サイズ/3]を超えています！"),
                    LookupMessageText(u"「縦分割数」を減らしてください。一部環境でゲームが強制終了する可能性があります。"));
}

// Nine pieces (the list's entries first to first + 8) stretched around the
// box (game pixels), corners at their size, edges and centre stretched.
void DrawNineSlice(const std::vector<Tovix::HANDLE_ID>& pieces, size_t first, const Game_WindowBox& box,
                   int32_t pieceWidth, int32_t pieceHeight) {
    if (first + PIECES_PER_FRAME > pieces.size()) return;
    const int64_t s = WindowDrawScale();
    const int64_t x1 = box.X1, y1 = box.Y1, x2 = box.X2, y2 = box.Y2, pw = pieceWidth, ph = pieceHeight;
    const auto draw = [&](size_t piece, int64_t left, int64_t top, int64_t right, int64_t bottom) {
        GraphicsCalls.DrawImageStretch(ClampToInt32(left * s), ClampToInt32(top * s), ClampToInt32(right * s),
                                       ClampToInt32(bottom * s), pieces[first + piece], 1);
    };
    draw(0, x1, y1, x1 + pw, y1 + ph);
    draw(2, x2 - pw, y1, x2, y1 + ph);
    draw(1, x1 + pw, y1, x2 - pw, y1 + ph);
    draw(3, x1, y1 + ph, x1 + pw, y2 - ph);
    draw(5, x2 - pw, y1 + ph, x2, y2 - ph);
    draw(4, x1 + pw, y1 + ph, x2 - pw, y2 - ph);
    draw(6, x1, y2 - ph, x1 + pw, y2);
    draw(8, x2 - pw, y2 - ph, x2, y2);
    draw(7, x1 + pw, y2 - ph, x2 - pw, y2);
}

void DrawChoiceCursor(const Game_ChoiceWindow& window) {
    Game_WindowBox box;
    if (!ChoiceOptionBox(window, window.cursorItem, &box)) return;
    GraphicsCalls.SetBlendMode(ChoiceCursorBlend() + 1, window.glowAlpha);
    // A set-up with fewer frames may leave the counter beyond them.
    const int32_t frame =
        std::clamp(window.cursorAnimCounter / CURSOR_FRAME_UPDATES, 0, std::max(window.cursorFrameCount, 1) - 1);
    DrawNineSlice(window.cursorGraphs, size_t(frame) * PIECES_PER_FRAME + 1, box, window.cursorPieceWidth,
                  window.cursorPieceHeight);
}

}  // namespace

void InitChoiceWindow(Game_ChoiceWindow& window) {
    window = Game_ChoiceWindow();
    InitTextDrawer(window.textDrawer);
    window.textDrawer.choiceMode = true;
}

void SetUpChoiceWindow(Game_ChoiceWindow& window) {
    ReleaseChoiceWindowGraphics(window);
    const std::string frameName = GetDatabaseString(SystemDatabase, WINDOW_IMAGE_TYPE, FRAME_DATA, 0);
    const std::string cursorName = GetDatabaseString(SystemDatabase, WINDOW_IMAGE_TYPE, CURSOR_DATA, 0);
    const int32_t frames = GetDatabaseInt(SystemDatabase, WINDOW_IMAGE_TYPE, CURSOR_DATA, 1);
    window.cursorFrameCount = std::clamp(frames, 1, WINDOW_CURSOR_FRAME_LIMIT);
    window.frameLoaded = LoadPieces(frameName, PIECES_ACROSS, &window.frameGraphs, &window.framePieceWidth,
                                    &window.framePieceHeight);
    window.cursorLoaded = LoadPieces(cursorName, PIECES_ACROSS * window.cursorFrameCount, &window.cursorGraphs,
                                     &window.cursorPieceWidth, &window.cursorPieceHeight);
    window.cursorGraph = window.cursorGraphs.empty() ? -1 : window.cursorGraphs.front();
    if (window.cursorLoaded && window.cursorPieceHeight == 0) WarnCursorTooManyFrames();
}

void ReleaseChoiceWindowGraphics(Game_ChoiceWindow& window) {
    window.cursorLoaded = false;
    std::vector<Tovix::HANDLE_ID> graphs = window.frameGraphs;
    graphs.insert(graphs.end(), window.cursorGraphs.begin(), window.cursorGraphs.end());
    DeleteGraphs(graphs);
    window.frameGraphs.clear();
    window.cursorGraphs.clear();
}

void UpdateChoiceWindow(Game_ChoiceWindow& window) {
    Game_RuntimeState& rt = RuntimeState;
    window.glowPhase = (window.glowPhase + GLOW_STEP) % GLOW_PERIOD;
    window.glowAlpha = std::abs(window.glowPhase - GLOW_MIDDLE) + GLOW_LEAST_ALPHA;
    window.cursorAnimCounter = (window.cursorAnimCounter + 1) % (CURSOR_FRAME_UPDATES * std::max(window.cursorFrameCount, 1));
    // A choice shown with a message waits until the message is all shown; a
    // choice alone does not run while a message is.
    if (MessageInbox.MessageWithChoice != MessageInbox.MessageFullyShown) {
        rt.ChoiceCursorValue = -1;
        return;
    }
    if (window.openDelay > 0) {
        --window.openDelay;
        return;
    }
    AdvanceTextReveal(window.textDrawer);
    if (window.shown && window.fadeIn) window.frameAlpha = std::min(OPAQUE_ALPHA, window.frameAlpha + FADE_STEP);
    if (window.active) {
        UpdateOpenChoice(window);
    } else if (!MessageInbox.ChoiceText.empty()) {
        OpenPendingChoice(window);
    } else {
        if (window.shown) {
            window.shown = 0;
            rt.BusyFlag = 0;
        }
        rt.ChoiceCursorValue = -1;
    }
}

bool OpenChoiceWindow(Game_ChoiceWindow& window) {
    Game_RuntimeState& rt = RuntimeState;
    Game_TextDrawer& d = window.textDrawer;
    const int32_t count = OptionCount();
    window.cursorItem = count > 0 ? std::clamp(ChoiceStartItem(), 0, count - 1) : 0;
    ChoiceStartItem() = 0;
    if (MessageInbox.MessageWithChoice) window.openDelay = MessageDisplayWait();
    d.laidOutText.clear();
    d.sourceText = MessageInbox.ChoiceText;
    // Every option shows at once.
    const bool showAll = d.showAll;
    d.showAll = true;
    DrawMessageText(d, false, 0.0, 1.0, 1.0);
    d.showAll = showAll;
    if (d.lineTops.empty()) {
        window.cursorItem = MessageInbox.ChoiceCancelItem;
        CloseChoiceWindow(window);
        rt.ChoiceCursorValue = window.cursorItem;
        return false;
    }
    window.cursorItem = VisibleOption(window, window.cursorItem, 1);
    Measure(window);
    return true;
}

void DrawChoiceWindow(Game_ChoiceWindow& window) {
    if (window.shown != 1) return;
    if (window.frameAlpha != 0 && window.frameLoaded) {
        if (window.frameAlpha == OPAQUE_ALPHA) GraphicsCalls.SetBlendMode(GAME_BLEND_NONE, OPAQUE_ALPHA);
        else GraphicsCalls.SetBlendMode(GAME_BLEND_ALPHA, window.frameAlpha);
        DrawNineSlice(window.frameGraphs, 1, ChoiceFrameBox(window), window.framePieceWidth, window.framePieceHeight);
    }
    if ((window.fadeIn == 0 || window.frameAlpha == OPAQUE_ALPHA) && window.cursorItem >= 0 && window.cursorLoaded) {
        DrawChoiceCursor(window);
    }
    GraphicsCalls.SetBlendMode(GAME_BLEND_NONE, OPAQUE_ALPHA);
    if (window.openDelay <= 0) DrawMessageText(window.textDrawer, true, 0.0, 1.0, 1.0);
}

void CloseChoiceWindow(Game_ChoiceWindow& window) {
    Game_RuntimeState& rt = RuntimeState;
    window.textDrawer.sourceText.clear();
    window.active = false;
    window.shown = 0;
    if (MessageInbox.ChoiceIndent != -1) {
        WindowHooks.ReleaseRunner(MessageInbox.ChoiceRunner, MessageInbox.ChoiceIndent, window.cursorItem + BRANCH_OF_ITEM);
    }
    MessageInbox.ChoiceText.clear();
    MessageInbox.ChoiceIndent = -1;
    MessageInbox.ChoiceRunner = Game_RunnerRef();
    rt.BusyFlag = 0;
    MessageInbox.CloseChoiceRequest = false;
    MessageInbox.CloseMessageRequest = false;
    window.frameAlpha = 0;
    // The message shown with the choice closes at its next update.
    MessageInbox.CloseMessageAfterChoice = MessageInbox.MessageWithChoice;
}

void DestroyChoiceWindow(Game_ChoiceWindow& window) {
    ReleaseChoiceWindowGraphics(window);
    DestroyTextDrawer(window.textDrawer);
}

Game_WindowBox ChoiceFrameBox(const Game_ChoiceWindow& window) {
    const int32_t left = window.boxLeft, top = window.boxTop, width = window.contentWidth;
    const int32_t height = window.contentHeight;
    if (NewGeometry()) {
        const int32_t mx = ChoiceMarginX(), my = ChoiceMarginY();
        return {ClampToInt32(int64_t(left) - mx), top, ClampToInt32(int64_t(left) + width + mx),
                ClampToInt32(int64_t(top) + height + 2 * int64_t(my))};
    }
    const OldChoiceGeometry& g = OldGeometry();
    const int32_t version = DataVersion();
    const bool tall = g.TileSize == 40 && version >= DATA_VERSION_CHOICE_TALL_FRAME;
    return {ClampToInt32(int64_t(left) + g.FrameLeft), top, ClampToInt32(int64_t(left) + width + g.FrameRight),
            ClampToInt32(int64_t(top) + height + g.FrameBottom + (tall ? TALL_FRAME_EXTRA : 0))};
}

bool ChoiceOptionBox(const Game_ChoiceWindow& window, int32_t option, Game_WindowBox* box) {
    const Game_TextDrawer& d = window.textDrawer;
    if (option < 0 || size_t(option) >= d.lineTops.size() || size_t(option) >= d.lineHeights.size()) return false;
    const int64_t left = window.boxLeft, right = left + window.contentWidth;
    const int64_t lineTop = int64_t(window.boxTop) + d.lineTops[size_t(option)];
    const int64_t lineHeight = d.lineHeights[size_t(option)];
    if (NewGeometry()) {
        const int64_t scale = WindowDrawScale();
        const int64_t mx = std::min(ChoiceMarginX(), OPTION_BOX_MARGIN_X) / scale, dy = OPTION_BOX_MARGIN_Y / scale;
        const int64_t top = lineTop + ChoiceMarginY();
        *box = {ClampToInt32(left - mx), ClampToInt32(top - dy), ClampToInt32(right + mx),
                ClampToInt32(top + lineHeight + dy)};
        return true;
    }
    const OldChoiceGeometry& g = OldGeometry();
    *box = {ClampToInt32(left + g.OptionLeft), ClampToInt32(lineTop + g.OptionTop), ClampToInt32(right + g.OptionRight),
            ClampToInt32(lineTop + lineHeight + g.OptionBottom)};
    return true;
}
