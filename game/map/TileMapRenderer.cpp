/*
 * Draws the visible part of the map in passes, so that other things can be drawn between tiles.
 * Pass 0 sizes and clears a progress table with one entry per visible cell, holding the last layer
 * drawn; later passes resume each cell from there, pass 1 for a single map row and other passes
 * for the whole view. A level per tile, taken from the tile flags, tells the earliest pass that
 * may draw it. Tiles come either from one tileset plus animated autotiles or, in image mode, from
 * one image per tile. Pass 0 must therefore come first in each frame.
 */
#include "map/TileMapRenderer.h"

#include <algorithm>

#include "data/GameFailureHooks.h"
#include "data/MapFile.h"
#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"
#include "map/ActiveMap.h"
#include "map/MapDrawing.h"
#include "map/MapHooks.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"

// Points at the renderer of the latest normal-mode drawing that passed its checks, and is null
// before that. It owns nothing, so that renderer has to outlive its readers.
const Game_TileMapRenderer* PublishedTileMapRenderer = nullptr;

namespace {

constexpr int32_t TILESET_COLUMNS = 8;
// Autotiles and base tiles share the pass table: autotile number n uses entry n - 1, and base tile
// v uses entry v + 32.
constexpr int32_t BASE_TILE_FLAG_OFFSET = 32;
constexpr int32_t AUTOTILE_EMPTY = 1;
constexpr int32_t AUTOTILE_IMAGE_ROWS = 5;
// Digits 0-4 pick one of the five tile rows of an autotile image; a quarter with a higher digit is
// left blank.
constexpr int32_t AUTOTILE_MAX_DIGIT = 4;
constexpr int32_t TILE_MODE_NORMAL = 0;
constexpr int32_t TILE_MODE_IMAGES = 1;
constexpr int32_t LAYER_COUNT = 3;
constexpr int32_t LAST_LAYER = LAYER_COUNT - 1;
// Rows before row 0 the progress table keeps (the scene's row -2 marker).
constexpr int32_t PROGRESS_ROW_LEAD = 2;
// The visible range gets one more row or column while less than this many
// pixels of the next one would show.
constexpr int32_t RANGE_SLACK = 32;
constexpr int32_t LAYER_MODE_FLOAT = 1;

void ReportSizeWarning(const std::string& first) {
    ShowErrorWindow(first.c_str(), LookupMessageText(u"このままでは強制終了の可能性があります。"),
                    LookupMessageText(u"「タイルセット設定」で適切なタイル用ファイルを選択してください"));
}

void LoadBaseTileset(Game_TileMapRenderer& r) {
    // Set first, so that an empty name or a failed load leaves no stale graphic. A wrong width is
    // reported, but the image is still used.
    r.BaseGraphicIndex = -1;
    if (r.BaseTilesetName.empty()) return;
    if (!LoadGraphic(TileSize, TileSize, GRAPHIC_DIVIDE_BY_CELL_SIZE, r.BaseTilesetName)) return;
    r.BaseGraphicIndex = FindLoadedGraphic(r.BaseTilesetName);
    int32_t width = 0, height = 0;
    LoadedGraphicSize(r.BaseGraphicIndex, &width, &height);
    if (width != TILESET_COLUMNS * TileSize)
        ReportSizeWarning(FillMessage(LookupMessageText(u"基本タイルセットの横サイズが%dピクセルになっていません！ => 横%dピクセル"),
                                      {MessageNumber(TILESET_COLUMNS * TileSize), MessageNumber(width)}));
}

void LoadAutotile(Game_TileMapRenderer& r, int32_t slot) {
    const std::string& name = r.AutotileNames[size_t(slot)];
    r.AutotileGraphicIndices[size_t(slot)] = -1;
    // Frame counts are indexed by autotile number, the other lists by slot, hence the added
    // AUTOTILE_FIRST.
    r.AutotileFrameCounts[size_t(slot + AUTOTILE_FIRST)] = 0;
    // Records that the slot has a name, not that its image could be loaded. DrawAutotile checks
    // the graphic itself.
    r.AutotileLoaded[size_t(slot)] = name.empty() ? 0 : 1;
    if (name.empty()) return;
    const int32_t half = TileSize / 2;
    // Cut into half tiles because the four quarters of an autotile are chosen separately.
    if (half < 1 || !LoadGraphic(half, half, GRAPHIC_DIVIDE_BY_CELL_SIZE, name)) return;
    const int32_t index = FindLoadedGraphic(name);
    int32_t width = 0, height = 0;
    LoadedGraphicSize(index, &width, &height);
    r.AutotileGraphicIndices[size_t(slot)] = index;
    // With 32-pixel tiles, an image 96 pixels wide has 3 frames. One narrower than a tile has 0,
    // and DrawAutotile then draws nothing.
    r.AutotileFrameCounts[size_t(slot + AUTOTILE_FIRST)] = width / TileSize;
    if (width < TileSize || height < AUTOTILE_IMAGE_ROWS * TileSize)
        ReportSizeWarning(FillMessage(
            LookupMessageText(u"オートタイル「%s」が既定値より小さいサイズです！ => 横%d x 縦%dピクセル(既定 %d x %d)"),
            {name, MessageNumber(width), MessageNumber(height), MessageNumber(TileSize),
             MessageNumber(AUTOTILE_IMAGE_ROWS * TileSize)}));
}

void LoadTileImages(Game_TileMapRenderer& r) {
    const Game_SystemState& state = SystemState;
    const size_t count = state.TileImageFiles.size();
    r.TileImages.assign(count, -1);
    r.TileFrames.assign(count, {});
    for (size_t i = 0; i < count; ++i) {
        const std::string& name = state.TileImageFiles[i];
        const int32_t frames = i < state.TileImageFrameCounts.size() ? state.TileImageFrameCounts[i] : 0;
        // A skipped image keeps its empty frame list, which TileImageDrawer::DrawCell passes over.
        if (name.empty() || !LoadGraphic(1, frames, GRAPHIC_DIVIDE_BY_COUNT, name)) continue;
        const int32_t index = FindLoadedGraphic(name);
        const auto& entry = LoadedGraphics.Entries[size_t(index)];
        // Entry 0 is the whole image; the cut cells follow from 1 on.
        r.TileImages[i] = entry[0];
        r.TileFrames[i].assign(entry.begin() + 1, entry.end());
        // A frame count of 0 makes no cells: the whole image is its one frame.
        if (r.TileFrames[i].empty()) r.TileFrames[i].push_back(entry[0]);
        int32_t width = 0, height = 0;
        // Packs the size of the first cell into one number, 32 x 48 becoming 320048, for
        // DrawEntryFrame to take apart. The height must stay below 10000 for that.
        if (entry.size() > 1 && GraphicsCalls.QueryGraphSize(entry[1], &width, &height) == 0 &&
            i < SystemState.TileImageSpare.size())
            SystemState.TileImageSpare[i] = width * 10000 + height;
    }
}

// A tile without an entry gets level 0 and is drawn in the first pass.
int32_t PassLevel(const Game_TileMapRenderer& r, int64_t entry) {
    return entry >= 0 && entry < int64_t(r.PassTable.size()) ? r.PassTable[size_t(entry)] : 0;
}

// The visible range of one frame: rows and columns -1 .. end (exclusive).
struct VisibleRange {
    int32_t RowEnd = 0, ColumnEnd = 0;
};

int32_t RangeEnd(int32_t screen, int32_t tile) {
    // Rounds up and adds one tile for a view that is scrolled part of the way into a tile. 600
    // pixels at 32 give 18 + 1 + 1 = 20; 240 at 16 give 16, and the slack check makes it 17.
    int32_t end = screen / tile + (screen % tile > 0 ? 1 : 0) + 1;
    if (screen - end * tile + RANGE_SLACK > 0) end += 1;
    return end;
}

VisibleRange ComputeVisibleRange() {
    // The range is counted in unmagnified pixels, so the screen size is divided first.
    const int32_t magnification = std::max(ScreenMagnification, 1);
    VisibleRange range;
    range.RowEnd = RangeEnd(ScreenHeight / magnification, TileSize);
    range.ColumnEnd = RangeEnd(ScreenWidth / magnification, TileSize);
    int32_t* bounds = RuntimeState.MapDrawBounds;
    bounds[0] = -1;
    bounds[1] = range.ColumnEnd;
    bounds[2] = -1;
    bounds[3] = range.RowEnd;
    // The last two values are what DrawRow adds to a visible column or row to find its place in
    // the progress table.
    bounds[4] = 1;
    bounds[5] = PROGRESS_ROW_LEAD;
    return range;
}

void ReportNegativeTile(Game_TileMapRenderer& r, int32_t value, int32_t layer, int64_t column, int64_t row) {
    // One report per initialised renderer; without the flag, the error window would return for
    // each such cell in every frame.
    if (r.NegativeTileReported) return;
    r.NegativeTileReported = 1;
    const std::string detail =
        FillMessage(LookupMessageText(u"　=>　タイルID %d 　座標(レイヤー%d X:%d Y:%d)"),
                    {MessageNumber(value), MessageNumber(layer + 1), std::to_string(column), std::to_string(row)});
    ShowErrorWindow(LookupMessageText(u"【エラー】"),
                    LookupMessageText(u"存在しないタイル番号でマップを表示しています、指定箇所を今使用中のチップで上書きしてください"),
                    detail.c_str());
}

// One drawing of a frame: where pieces go and how they are scaled.
struct PieceDrawer {
    bool Unscaled = true;
    bool FloatCorners = false;
    int32_t Magnification = 1;
    int32_t Zoom = 100;
    double CentreX = 0, CentreY = 0;

    // Unscaled pieces are placed at their natural size. Otherwise both corners are magnified and
    // then moved away from the view centre by the zoom.
    void Draw(int32_t x, int32_t y, int32_t size, Tovix::HANDLE_ID graph) const {
        if (graph == -1) return;
        if (Unscaled) {
            GraphicsCalls.DrawImageAt(x, y, graph, 1);
            return;
        }
        const double m = Magnification, factor = (Zoom - 100) / 100.0;
        // Zooms about the centre: at magnification 1, zoom 200 and centre 160, position 100
        // becomes 100 + (100 - 160) * 1 = 40, twice as far from the centre as before.
        auto zoomX = [&](double v) { return v + (v - CentreX * m) * factor; };
        auto zoomY = [&](double v) { return v + (v - CentreY * m) * factor; };
        const double x1 = zoomX(double(x) * m), y1 = zoomY(double(y) * m);
        // The far corner is transformed like the near one instead of adding a scaled size, so
        // neighbouring pieces meet at the same edge without gaps.
        const double x2 = zoomX(double(x + size) * m), y2 = zoomY(double(y + size) * m);
        if (FloatCorners) GraphicsCalls.DrawImageStretchF(float(x1), float(y1), float(x2), float(y2), graph, 1);
        else GraphicsCalls.DrawImageStretch(Saturate32(int64_t(x1)), Saturate32(int64_t(y1)), Saturate32(int64_t(x2)),
                                            Saturate32(int64_t(y2)), graph, 1);
    }
};

// Draws an autotile's four quarters; false when it has nothing to show
// (no frames, a digit without a row, an image too small for its frames).
bool DrawAutotile(const Game_TileMapRenderer& r, const PieceDrawer& drawer, int32_t number, int32_t value, int32_t x,
                  int32_t y) {
    const int32_t slot = number - AUTOTILE_FIRST;
    const int32_t frames = r.AutotileFrameCounts[size_t(number)];
    const int32_t index = r.AutotileGraphicIndices[size_t(slot)];
    if (frames < 1 || index < 0) return false;
    // Elements: the whole image and 2F x 10 half-tile pieces.
    if (LoadedGraphicElementCount(index) < 1 + 2 * frames * 2 * AUTOTILE_IMAGE_ROWS) return false;
    // The digits name the quarters in the order upper left, upper right, lower left, lower right:
    // 412 is read as 0412 and gives 0, 4, 1 and 2.
    const int32_t digits[4] = {value / 1000 % 10, value / 100 % 10, value / 10 % 10, value % 10};
    const int32_t frame = r.AnimationStep % frames;
    const int32_t half = TileSize / 2;
    for (int32_t quarter = 0; quarter < 4; ++quarter) {
        if (digits[quarter] > AUTOTILE_MAX_DIGIT) continue;
        const int32_t element = AutotileQuarterElement(quarter, digits[quarter], frame, frames);
        drawer.Draw(x + (quarter % 2) * half, y + (quarter / 2) * half, half, LoadedGraphicElement(index, element));
    }
    return true;
}

struct PassContext {
    Game_TileMapRenderer* Renderer;
    PieceDrawer Drawer;
    int32_t Pass;
    VisibleRange Range;
    int32_t Width, Height;
};

// Draws the layers of one cell from its progress on, as far as this pass
// may go.
void DrawCell(PassContext& context, int32_t column, int32_t row, int8_t& progress) {
    Game_TileMapRenderer& r = *context.Renderer;
    const Game_ActiveMap& map = ActiveMap;
    const int32_t t = TileSize;
    const int64_t mapColumn = int64_t(r.ScrollX / t) + column;
    const int64_t mapRow = int64_t(r.ScrollY / t) + row;
    // Also holds for a negative scroll, since division rounds towards zero: at -10 with 32-pixel
    // tiles, column 0 lies at x = 10 and column -1 at -22, filling the edge.
    const int32_t x = column * t - r.ScrollX % t, y = row * t - r.ScrollY % t;
    for (int32_t layer = progress + 1; layer <= LAST_LAYER; ++layer) {
        if (!map.LoopX && (mapColumn < 0 || mapColumn >= context.Width)) continue;
        const int32_t value = GetMapCellValue(map, mapColumn, mapRow, layer);
        if (value < 0) {
            ReportNegativeTile(r, value, layer, mapColumn, mapRow);
            // Leaves the progress as it was, so the layers from here up stay undrawn in later
            // passes too.
            return;
        }
        if (value < AUTOTILE_VALUE_BASE) {
            // Element 0 is the whole tileset, so tile v is element v + 1. A value beyond the
            // tileset skips just this layer.
            if (value + 1 >= LoadedGraphicElementCount(r.BaseGraphicIndex)) continue;
            // This returns rather than continues: going on would draw a higher layer now and have
            // this one painted over it in a later pass.
            if (context.Pass < PassLevel(r, int64_t(value) + BASE_TILE_FLAG_OFFSET)) return;
            progress = int8_t(layer);
            context.Drawer.Draw(x, y, t, LoadedGraphicElement(r.BaseGraphicIndex, value + 1));
            continue;
        }
        const int32_t number = value / AUTOTILE_VALUE_BASE;
        if (context.Pass < PassLevel(r, number - 1)) return;
        // 3,300,000 itself is below the limit but names no autotile slot.
        if (value >= AUTOTILE_VALUE_LIMIT || number > AUTOTILE_LAST || number == AUTOTILE_EMPTY ||
            !r.AutotileLoaded[size_t(number - 2)])
            continue;
        progress = int8_t(layer);
        // The last four digits are the shapes of the four quarters.
        DrawAutotile(r, context.Drawer, number, value % 10000, x, y);
    }
}

// Relies on the table sized at pass 0, so screen size, magnification and tile size must stay the
// same until the frame's last pass.
void DrawRow(PassContext& context, int32_t row) {
    Game_TileMapRenderer& r = *context.Renderer;
    const int32_t tableRow = row + PROGRESS_ROW_LEAD;
    const int32_t tableRows = context.Range.RowEnd + PROGRESS_ROW_LEAD;
    if (tableRow < 0 || tableRow >= tableRows) return;
    for (int32_t column = -1; column < context.Range.ColumnEnd; ++column) {
        int8_t& progress = r.CellProgress[size_t(tableRow) * size_t(r.ProgressColumns) + size_t(column + 1)];
        // Cells whose top layer is drawn have nothing left for later passes.
        if (progress >= LAST_LAYER) continue;
        DrawCell(context, column, row, progress);
    }
}

bool RowInsideMap(const Game_TileMapRenderer& r, int32_t row, int32_t height) {
    if (ActiveMap.LoopY) return true;
    const int64_t mapRow = int64_t(r.ScrollY / TileSize) + row;
    return mapRow >= 0 && mapRow < height;
}

PieceDrawer MakeDrawer() {
    const Game_ActiveMap& map = ActiveMap;
    PieceDrawer drawer;
    drawer.Magnification = std::max(ScreenMagnification, 1);
    drawer.Zoom = map.ViewZoom;
    drawer.CentreX = map.ViewX;
    drawer.CentreY = map.ViewY;
    drawer.Unscaled = drawer.Magnification == 1 && drawer.Zoom == 100;
    drawer.FloatCorners = SystemState.LayerMode == LAYER_MODE_FLOAT;
    return drawer;
}

// The scroll of the pass, and the progress cleared at pass 0.
void PreparePass(Game_TileMapRenderer& r, int32_t pass, int64_t pixelHeight, const VisibleRange& range) {
    const Game_ActiveMap& map = ActiveMap;
    if (pass == 0) {
        // Wrapped before the shake is taken off, so a shaken scroll near the top may turn slightly
        // negative instead of jumping to the far end of the map.
        r.ScrollY = WrapInto(r.ScrollY, pixelHeight);
        r.ScrollX = Saturate32(int64_t(r.ScrollX) - map.MapShakeOffsetX);
        r.ScrollY = Saturate32(int64_t(r.ScrollY) - map.MapShakeOffsetY);
        r.ProgressColumns = range.ColumnEnd + 1;
        // -1 means that no layer is drawn yet. The lead makes room for row -2, so the table covers
        // rows -2 to RowEnd - 1.
        r.CellProgress.assign(size_t(r.ProgressColumns) * size_t(range.RowEnd + PROGRESS_ROW_LEAD), int8_t(-1));
    } else {
        // The remainder keeps its sign, so a scroll made negative by the shake stays negative.
        r.ScrollY = Saturate32(int64_t(r.ScrollY) % pixelHeight);
    }
    r.AnimationStep = map.FrameCounter / TILE_ANIMATION_FRAMES;
    GraphicsCalls.SetBlendMode(GAME_BLEND_NONE, 255);
    SystemState.DrawOrderMode = 0;
}

void ApplyMapEffectMasking() {
    if (!MapHooks.MaskScreenInUse()) return;
    // A flag other than -1, 0 or 1 leaves the masking as it is.
    const int32_t flag = SystemState.MapEffectFlag;
    if (flag == -1 || flag == 0) GraphicsCalls.EnableMasking(0);
    else if (flag == 1) GraphicsCalls.EnableMasking(1);
}


// The visible range of tile-image mode, which reaches further out so that
// entries larger than a tile and zoomed views are covered.
struct TileImageRange {
    int32_t FirstColumn = 0, LastColumn = 0, FirstRow = 0, LastRow = 0;
};

constexpr int32_t TILE_IMAGE_SPAN = 149;
// Extra rows above the view, for images tall enough to reach down into it.
constexpr int32_t TILE_IMAGE_ROW_LEAD = 10;

// Turns the zoomed view back into tile columns or rows, both ends included. The zoom must be above
// 0, which DrawTileLayerCached checks. At zoom 50, screen 640, centre 320 and 32-pixel tiles,
// `from` is -10 - 2 = -12 and `to` is 30 + 6 = 36, which the slack check raises to 39.
void TileImageAxis(int64_t screen, int64_t centre, int64_t zoom, int32_t* first, int32_t* last) {
    const int64_t t = TileSize, below = std::min<int64_t>(zoom, 100);
    // The margin grows as the view zooms out: 1 tile at 100 percent, 2 at 50.
    const int64_t k = 100 / below;
    int64_t from = ((zoom - 100) * centre / t) / zoom - k;
    int64_t to = ((screen - centre) * 100 / zoom + centre) / t + 300 / below;
    if (screen - t * zoom * to / 100 + RANGE_SLACK > 0) to += 1 + k;
    // Caps the range around its middle, which bounds the progress table. A middle of 0 gives -75
    // to 75, and the next step trims that to -75 to 74.
    if (to - from > TILE_IMAGE_SPAN) {
        const int64_t middle = (from + to) / 2;
        from = middle - 75;
        to = middle + 75;
    }
    to = std::min(to, from + TILE_IMAGE_SPAN);
    *first = Saturate32(from);
    *last = Saturate32(to);
}

TileImageRange ComputeTileImageRange() {
    const Game_ActiveMap& map = ActiveMap;
    const int32_t magnification = std::max(ScreenMagnification, 1);
    TileImageRange range;
    TileImageAxis(ScreenWidth / magnification, map.ViewX, map.ViewZoom, &range.FirstColumn, &range.LastColumn);
    TileImageAxis(ScreenHeight / magnification, map.ViewY, map.ViewZoom, &range.FirstRow, &range.LastRow);
    // Added after the cap, so the rows may span ten more than the columns.
    range.FirstRow -= TILE_IMAGE_ROW_LEAD;
    return range;
}

// One pass of tile-image mode: every layer of a cell, from its progress on,
// drawn from its entry's current frame.
struct TileImageDrawer {
    Game_TileMapRenderer& Renderer;
    PieceDrawer Drawer;
    int32_t Pass;
    TileImageRange Range;

    // Does not check the row; it must lie within Range, which DrawTileLayerCached ensures.
    void DrawRow(int32_t row) const {
        for (int32_t column = Range.FirstColumn; column <= Range.LastColumn; ++column) {
            int8_t& progress = Renderer.CellProgress[size_t(row - Range.FirstRow) * size_t(Renderer.ProgressColumns) +
                                                     size_t(column - Range.FirstColumn)];
            if (progress < LAST_LAYER) DrawCell(column, row, progress);
        }
    }

    void DrawCell(int32_t column, int32_t row, int8_t& progress) const {
        const Game_SystemState& state = SystemState;
        const int32_t t = TileSize;
        const int64_t mapColumn = int64_t(Renderer.ScrollX / t) + column, mapRow = int64_t(Renderer.ScrollY / t) + row;
        for (int32_t layer = progress + 1; layer <= LAST_LAYER; ++layer) {
            const int32_t value = GetMapCellValue(ActiveMap, mapColumn, mapRow, layer);
            if (value == AUTOTILE_VALUE_BASE || value == AUTOTILE_VALUE_BASE + 4444) continue;
            // Image lists hold autotiles at their number and base tiles from 33 on, so base tile 5
            // is entry 38.
            const int64_t entry = value < AUTOTILE_VALUE_BASE ? int64_t(value) + 33 : value / AUTOTILE_VALUE_BASE;
            if (entry < 0 || entry >= int64_t(Renderer.TileFrames.size()) || Renderer.TileFrames[size_t(entry)].empty())
                continue;
            if (Pass < PassLevel(Renderer, entry + 1)) return;
            progress = int8_t(layer);
            const std::vector<Tovix::HANDLE_ID>& frames = Renderer.TileFrames[size_t(entry)];
            const int32_t interval = ListValue(state.TileImageFrameIntervals, entry);
            // An interval or count of 0 shows the first frame.
            const int64_t frame = interval > 0 ? (ActiveMap.FrameCounter / interval) % int64_t(frames.size()) : 0;
            const int32_t x = column * t - Renderer.ScrollX % t, y = row * t - Renderer.ScrollY % t;
            DrawEntryFrame(entry, x, y, frames[size_t(frame)]);
        }
    }

    void DrawEntryFrame(int64_t entry, int32_t x, int32_t y, Tovix::HANDLE_ID graph) const {
        const Game_SystemState& state = SystemState;
        const int32_t offsetX = ListValue(state.TileImageOffsetX, entry), offsetY = ListValue(state.TileImageOffsetY, entry);
        if (Drawer.Unscaled) {
            GraphicsCalls.DrawImageAt(offsetX + x, offsetY + y, graph, 1);
            return;
        }
        // The packed size from LoadTileImages, needed for the far corner. It does not matter to
        // the unscaled case, which draws at natural size.
        const int32_t size = ListValue(state.TileImageSpare, entry);
        const double m = Drawer.Magnification, factor = (Drawer.Zoom - 100) / 100.0;
        auto zoomX = [&](double v) { return v + (v - Drawer.CentreX * m) * factor; };
        auto zoomY = [&](double v) { return v + (v - Drawer.CentreY * m) * factor; };
        // The offset is added after the magnification but before the zoom: x = 64 at magnification
        // 2 with offset 8 gives 136, which is then zoomed about the centre.
        const double x1 = double(x) * m + offsetX, y1 = double(y) * m + offsetY;
        const double x2 = double(x + size / 10000) * m + offsetX, y2 = double(y + size % 10000) * m + offsetY;
        GraphicsCalls.DrawImageStretchF(float(zoomX(x1)), float(zoomY(y1)), float(zoomX(x2)), float(zoomY(y2)), graph, 1);
    }

    // Lists may be shorter than the image list; a missing entry counts as 0.
    static int32_t ListValue(const std::vector<int32_t>& list, int64_t index) {
        return index >= 0 && index < int64_t(list.size()) ? list[size_t(index)] : 0;
    }
};

}  // namespace

// Elements count from 1, with 2F half tiles to a row and two rows to a digit. For 3 frames, frame
// 1 and digit 2, the upper quarters are 27 and 28, and the lower ones, one row of 6 further on, 33
// and 34.
int32_t AutotileQuarterElement(int32_t quarter, int32_t digit, int32_t frame, int32_t frameCount) {
    const int32_t f = frame, F = frameCount;
    switch (quarter) {
        case 0: return 1 + 2 * f + 4 * F * digit;
        case 1: return 2 + 2 * f + 4 * F * digit;
        case 2: return 1 + 2 * f + 2 * F * (2 * digit + 1);
        default: return 2 + 2 * f + 2 * F * (2 * digit + 1);
    }
}

void InitTileMapRenderer(Game_TileMapRenderer& renderer) {
    renderer = Game_TileMapRenderer();
    // 0 would be a usable graphic index, so empty slots need -1.
    renderer.AutotileGraphicIndices.fill(-1);
    renderer.PassTable.assign(ActiveMap.TileFlags.size(), 0);
    // Needs ActiveMap to hold the new map's flags and image names already. The scroll and
    // animation start again from zero afterwards.
    RefreshTileMapRenderer(renderer);
    renderer.ScrollX = renderer.ScrollY = renderer.AnimationStep = 0;
}

void RefreshTileMapRenderer(Game_TileMapRenderer& renderer) {
    LoadTilesetImages(renderer);
    const std::vector<int32_t>& flags = ActiveMap.TileFlags;
    // The table grows but does not shrink, so entries beyond a shorter flag list keep their former
    // levels.
    if (renderer.PassTable.size() < flags.size()) renderer.PassTable.resize(flags.size(), 0);
    // The second pass flag wins and gives level 2; otherwise the first flag's bit, shifted down by
    // eight, is the level.
    for (size_t i = 0; i < flags.size(); ++i)
        renderer.PassTable[i] = (flags[i] & TILE_FLAG_PASS_2) ? 2 : uint8_t((flags[i] & TILE_FLAG_PASS_1) >> 8);
}

void LoadTilesetImages(Game_TileMapRenderer& renderer) {
    if (SystemState.TileMode == TILE_MODE_IMAGES) {
        LoadTileImages(renderer);
        return;
    }
    if (SystemState.TileMode != TILE_MODE_NORMAL) return;
    const Game_ActiveMap& map = ActiveMap;
    // Stored before loading and whatever its result, so DrawMapLayers does not retry a failed
    // tileset in every frame.
    renderer.BaseTilesetName = map.TilesetImageName;
    for (int32_t slot = 0; slot < AUTOTILE_SLOTS; ++slot)
        renderer.AutotileNames[size_t(slot)] =
            size_t(slot) < map.AutotileImageNames.size() ? map.AutotileImageNames[size_t(slot)] : std::string();
    LoadBaseTileset(renderer);
    for (int32_t slot = 0; slot < AUTOTILE_SLOTS; ++slot) LoadAutotile(renderer, slot);
}

void DrawMapLayers(Game_TileMapRenderer& renderer, int32_t pass, int32_t row) {
    ApplyMapEffectMasking();
    if (SystemState.TileMode == TILE_MODE_IMAGES) {
        DrawTileLayerCached(renderer, pass, row);
        return;
    }
    const Game_ActiveMap& map = ActiveMap;
    // Notices a tileset change by its name and reloads images and levels before anything is drawn
    // with them.
    if (renderer.BaseTilesetName != map.TilesetImageName) RefreshTileMapRenderer(renderer);
    if (map.ViewZoom <= 0) return;
    const int32_t width = GetMapWidth(map), height = GetMapHeight(map);
    const int64_t pixelHeight = int64_t(TileSize) * height;
    if (width < 1 || height < 1 || TileSize < 1) return;
    PublishedTileMapRenderer = &renderer;
    const VisibleRange range = ComputeVisibleRange();
    PreparePass(renderer, pass, pixelHeight, range);
    // A later pass with no pass 0 before it finds the table empty and draws nothing.
    if (renderer.CellProgress.empty()) return;
    PassContext context{&renderer, MakeDrawer(), pass, range, width, height};
    if (pass == 1) {
        int64_t y = renderer.ScrollY;
        // Only a scroll that is negative even without the shake moves up by a map height. At
        // height 640 and scroll -32 without shake, y is 608, so map row 19 lands on screen row 0.
        if (int64_t(renderer.ScrollY) + map.MapShakeOffsetY < 0 && renderer.ScrollY < 0) y += pixelHeight;
        const int64_t screenRow = int64_t(row) - y / TileSize;
        if (screenRow >= range.RowEnd || screenRow < -PROGRESS_ROW_LEAD) return;
        if (!RowInsideMap(renderer, int32_t(screenRow), height)) return;
        DrawRow(context, int32_t(screenRow));
        return;
    }
    for (int32_t screenRow = -1; screenRow < range.RowEnd; ++screenRow) {
        if (RowInsideMap(renderer, screenRow, height)) DrawRow(context, screenRow);
    }
}

// The image-mode counterpart of DrawMapLayers, with its own wider range. It uses the same progress
// table and, unlike normal mode, does not wrap the vertical scroll.
void DrawTileLayerCached(Game_TileMapRenderer& renderer, int32_t pass, int32_t row) {
    const Game_ActiveMap& map = ActiveMap;
    const int32_t width = GetMapWidth(map), height = GetMapHeight(map);
    if (width < 1 || height < 1 || TileSize < 1 || map.ViewZoom <= 0) return;
    const TileImageRange range = ComputeTileImageRange();
    if (pass == 0) {
        renderer.ScrollX = Saturate32(int64_t(renderer.ScrollX) - map.MapShakeOffsetX);
        renderer.ScrollY = Saturate32(int64_t(renderer.ScrollY) - map.MapShakeOffsetY);
        renderer.ProgressColumns = range.LastColumn - range.FirstColumn + 1;
        // Both ends of the range are included, hence the + 1 on each axis.
        renderer.CellProgress.assign(
            size_t(renderer.ProgressColumns) * size_t(range.LastRow - range.FirstRow + 1), int8_t(-1));
    }
    renderer.AnimationStep = map.FrameCounter / TILE_ANIMATION_FRAMES;
    GraphicsCalls.SetBlendMode(GAME_BLEND_NONE, 255);
    if (renderer.CellProgress.empty()) return;
    const TileImageDrawer drawer{renderer, MakeDrawer(), pass, range};
    if (pass == 1) {
        // `row` is a map row; it becomes a row of the view before it is checked against the range.
        const int64_t screenRow = int64_t(row) - renderer.ScrollY / TileSize;
        if (screenRow < range.FirstRow || screenRow > range.LastRow) return;
        if (RowInsideMap(renderer, int32_t(screenRow), height)) drawer.DrawRow(int32_t(screenRow));
        return;
    }
    for (int32_t screenRow = range.FirstRow; screenRow <= range.LastRow; ++screenRow)
        if (RowInsideMap(renderer, screenRow, height)) drawer.DrawRow(screenRow);
}

// Answers questions about the tile under a half-cell position; `query` picks the answer. The
// animation values date from the renderer's latest pass.
int32_t LookupAutotilePiece(const Game_TileMapRenderer& renderer, int32_t query, int32_t value, int32_t x, int32_t y,
                            int32_t layer, int32_t perQuarter) {
    const Game_ActiveMap& map = ActiveMap;
    const int32_t width = GetMapWidth(map), height = GetMapHeight(map);
    // Wrapped whether or not the map loops. The minimum of 1 keeps the span above zero on an empty
    // map.
    const int32_t halfX = WrapInto(x, 2 * int64_t(std::max(width, 1)));
    const int32_t halfY = WrapInto(y, 2 * int64_t(std::max(height, 1)));
    const int32_t cell = GetMapCellValue(map, halfX / 2, halfY / 2, std::clamp(layer, 0, LAST_LAYER));
    // Half cell (5, 3) lies in cell (2, 1) and is its lower right quarter, 1 + 2 * 1 = 3.
    const int32_t quarter = halfX % 2 + 2 * (halfY % 2);
    const bool autotile =
        cell >= AUTOTILE_VALUE_BASE && cell < AUTOTILE_VALUE_LIMIT && cell / AUTOTILE_VALUE_BASE <= AUTOTILE_LAST;
    const int32_t number = autotile ? cell / AUTOTILE_VALUE_BASE : 0;
    const int32_t frames = autotile ? renderer.AutotileFrameCounts[size_t(number)] : 0;
    const int32_t shapes = autotile ? cell % 10000 : 0;
    const int32_t digits[4] = {shapes / 1000 % 10, shapes / 100 % 10, shapes / 10 % 10, shapes % 10};
    switch (query) {
        // Shape digits are given out counting from 1: 0412 becomes 1523, and its upper right
        // quarter alone gives 5. A tile that is no autotile gives 1111 or 1.
        case 0: return perQuarter == 1 ? digits[quarter] + 1 : shapes + 1111;
        case 1: return renderer.AnimationStep % std::max(frames, 1) + 1;
        case 2: return frames;
        case 3:
            if (perQuarter != 1) return -1;
            return AutotileQuarterElement(quarter, digits[quarter], renderer.AnimationStep % std::max(frames, 1),
                                          frames);
        // The length of one full animation cycle in map frames.
        case 4: return frames * TILE_ANIMATION_FRAMES;
        case 5: return value;
        default: return query;
    }
}
