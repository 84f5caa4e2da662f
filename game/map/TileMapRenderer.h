// Drawing the three tile layers of the active map in three passes, so the
// scene can put the characters between them: pass 0 everything below the
// characters, pass 1 one map row at a time while the characters are drawn
// row by row, pass 2 the rest on top. Autotiles are drawn from four
// half-tile quarters of their animated image. The renderer also answers the
// autotile queries of the variable commands.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "TvHandle.h"

constexpr int32_t AUTOTILE_FIRST = 2;
constexpr int32_t AUTOTILE_LAST = 32;
constexpr int32_t AUTOTILE_SLOTS = AUTOTILE_LAST - AUTOTILE_FIRST + 1;
// Map cell values from here on are autotiles: value / 100000 the number, the
// last four decimal digits the quarters' shapes.
constexpr int32_t AUTOTILE_VALUE_BASE = 100000;
// Autotile values from here on are not drawn.
constexpr int32_t AUTOTILE_VALUE_LIMIT = 3300001;
// Tile flags that choose the drawing pass and the half-translucency.
constexpr int32_t TILE_FLAG_PASS_2 = 0x10;
constexpr int32_t TILE_FLAG_BUSH = 0x40;
constexpr int32_t TILE_FLAG_PASS_1 = 0x100;
// Frames the map counter runs per animation step.
constexpr int32_t TILE_ANIMATION_FRAMES = 20;

struct Game_TileMapRenderer {
    std::string BaseTilesetName;
    std::array<std::string, AUTOTILE_SLOTS> AutotileNames;
    int32_t BaseGraphicIndex = -1;
    std::array<int32_t, AUTOTILE_SLOTS> AutotileGraphicIndices{};
    // By autotile number (0..32); 0 for numbers without an image.
    std::array<int32_t, AUTOTILE_LAST + 1> AutotileFrameCounts{};
    // Per tile-flag entry: the pass (0, 1, 2) the tile is drawn in.
    std::vector<uint8_t> PassTable;
    std::array<uint8_t, AUTOTILE_SLOTS> AutotileLoaded{};
    int32_t AnimationStep = 0;
    // For each visible cell, the last layer already drawn this frame (-1
    // none); sized to the visible range.
    std::vector<int8_t> CellProgress;
    int32_t ProgressColumns = 0;
    // Tile-image mode: each entry's whole graph and frame graphs.
    std::vector<Tovix::HANDLE_ID> TileImages;
    std::vector<std::vector<Tovix::HANDLE_ID>> TileFrames;
    // The map scroll in pixels this frame.
    int32_t ScrollX = 0;
    int32_t ScrollY = 0;
    // A negative base tile is reported once per map.
    uint8_t NegativeTileReported = 0;
};

// The renderer whose last normal pass answers the autotile queries; null
// before any.
extern const Game_TileMapRenderer* PublishedTileMapRenderer;

void InitTileMapRenderer(Game_TileMapRenderer& renderer);
void RefreshTileMapRenderer(Game_TileMapRenderer& renderer);
void LoadTilesetImages(Game_TileMapRenderer& renderer);
// pass 0, 1 (one map row) or 2.
void DrawMapLayers(Game_TileMapRenderer& renderer, int32_t pass, int32_t row);
void DrawTileLayerCached(Game_TileMapRenderer& renderer, int32_t pass, int32_t row);
// Query 0-5 about the autotile under a half-cell position of a layer.
int32_t LookupAutotilePiece(const Game_TileMapRenderer& renderer, int32_t query, int32_t value, int32_t x, int32_t y,
                            int32_t layer, int32_t perQuarter);
// The element of an autotile image that a quarter (0 top-left, 1 top-right,
// 2 bottom-left, 3 bottom-right) of shape digit d shows in animation frame
// f of F frames.
int32_t AutotileQuarterElement(int32_t quarter, int32_t digit, int32_t frame, int32_t frameCount);
