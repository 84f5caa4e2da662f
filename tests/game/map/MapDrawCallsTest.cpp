// The map drawing on a recording graphics fake: autotile pieces against a
// hand-worked table, the autotile queries, the cell of a sheet, the pass of
// each layer of a cell, the rectangles of magnified and zoomed drawing,
// sprite loading and blending rules, and the panorama and fog scroll.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "MapTestWorld.h"
#include "Support/TestPlatform.h"
#include "game/picture/FakeGraphics.h"
#include "map/CharacterSprite.h"
#include "map/PanoramaFog.h"
#include "map/TileMapRenderer.h"
#include "picture/GraphicLoad.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "data/Database.h"
#include "common/GameFolders.h"

namespace {

// The tests work on shared globals (ActiveMap, SystemState, RuntimeState and others), so SetUp and
// TearDown both reset them. A typical test builds a small map, lets a renderer or sprite load its
// images from a temporary folder, clears the recorded calls, draws once and reads back the text of
// the calls.
class MapDrawCalls : public MapTestWorld {
protected:
    void SetUp() override {
        // The trailing slash matters, because Image puts the file name directly behind folder_.
        folder_ = TestPlatform_MakeTempDirectory("mapdrawcalls").string() + "/";
        DataFolderPrefix = folder_;
        // Three patterns make the 72-pixel hero sheet of the later tests a sheet of three columns,
        // each 24 pixels wide.
        BasicInfo.Bytes[BASIC_BYTE_PATTERN_COUNT] = 3;
        SystemState = Game_SystemState();
        RuntimeState = Game_RuntimeState();
        SoftModeFlag = 0;
    }
    void TearDown() override {
        ReleaseAllGraphics();
        DataFolderPrefix = "Data/";
        SystemState = Game_SystemState();
        RuntimeState = Game_RuntimeState();
        // The renderers are locals of the test bodies, so a published pointer to one must not
        // outlive its test.
        PublishedTileMapRenderer = nullptr;
        SoftModeFlag = 0;
        // A test that stops at a failed ASSERT skips its own last lines, so the magnification is
        // put back here as well.
        ScreenMagnification = 1;
        SystemDatabase = Game_Database();
    }

    void Image(const std::string& name, int32_t width, int32_t height) {
        // The temporary stream closes at the end of the statement, so the whole file is on disk
        // before a loader opens it.
        std::ofstream(folder_ + name, std::ios::binary) << FakeGraphics::ImageBytes(width, height);
    }

    // A 4 x 3 map with a base tile image and autotile 2 (3 frames).
    void TileMap() {
        // At 32 pixels a tile this is 8 x 4, so base tiles 0 to 31. Their flags sit at 32 + tile,
        // which is why the map gets 64 flags. The autotile image is 3 frames wide and 5 shape rows
        // high, for the digits 0 to 4.
        Image("tiles.png", 256, 128);
        Image("auto.png", 96, 160);
        LoadEmptyMap(4, 3, std::vector<int32_t>(64, 0));
        ActiveMap.TilesetImageName = "tiles.png";
        ActiveMap.AutotileImageNames[0] = "auto.png";
        // The value 0 is a real base tile, so the cells need the empty marker. After this, only
        // the cells a test sets itself can cause drawing calls.
        for (auto& layer : ActiveMap.MapData.Layers)
            for (auto& column : layer) std::fill(column.begin(), column.end(), MAP_EMPTY_CELL);
    }

    // Returns copies in the order of the calls, so the result stays usable after Calls() is
    // cleared. Prefixes should include the opening bracket: "DrawImageStretch(" leaves out the
    // calls of DrawImageStretchF.
    static std::vector<std::string> CallsStarting(const std::string& prefix) {
        std::vector<std::string> found;
        for (const std::string& call : FakeGraphics::Calls())
            if (call.rfind(prefix, 0) == 0) found.push_back(call);
        return found;
    }

    // The call's arguments before the graph handle.
    static std::string Rect(const std::string& call) {
        // Cuts off the last two arguments, the graph handle and the flag behind it.
        // "DrawImagePart(36,48,24,16,24,16,7,1)" gives "36,48,24,16,24,16". The handle is left out
        // because its number depends on what was loaded before.
        const size_t open = call.find('('), lastComma = call.rfind(',');
        const size_t graphComma = call.rfind(',', lastComma - 1);
        return call.substr(open + 1, graphComma - open - 1);
    }

    // Positions are in half cells, so (2, 2) is cell (1, 1). The returned reference points into
    // ActiveMap.Events; finish writing through it before adding another event, since that may move
    // the elements.
    static Game_Event& AddEvent(int32_t id, const std::string& graphic, int32_t halfX, int32_t halfY) {
        Game_Event event;
        event.Id = id;
        SetCharacterGraphic(event, graphic);
        // The byte picks the shadow entry. The shadow tables of these tests hold entries 0 and 1
        // only, so 255 names none of them.
        event.RangeBytes = {255};
        ActiveMap.Events.push_back(event);
        Game_Event& added = ActiveMap.Events.back();
        PlaceAt(added, halfX, halfY);
        return added;
    }

    FakeGraphics fake_;
    std::string folder_;
};

TEST_F(MapDrawCalls, AutotileQuarterPiecesFollowTheHandWorkedTable) {
    // The expected numbers follow (digit x 2 + quarter / 2) x (frames x 2) + frame x 2 + quarter %
    // 2 + 1. For quarter 3, digit 4, frame 2 of 3 that is 9 x 6 + 4 + 1 + 1 = 60, the last piece
    // of a three-frame image. Counting starts at 1.
    struct Case {
        int32_t quarter, digit, frame, frames, element;
    } cases[] = {
        {0, 0, 0, 1, 1},  {1, 0, 0, 1, 2},  {2, 0, 0, 1, 3},  {3, 0, 0, 1, 4},  {0, 4, 0, 1, 17},
        {3, 4, 0, 1, 20}, {2, 2, 0, 1, 11}, {0, 1, 2, 3, 17}, {1, 3, 1, 3, 40}, {2, 2, 0, 3, 31},
        {3, 4, 2, 3, 60}, {2, 0, 1, 3, 9},  {1, 0, 2, 3, 6},  {0, 2, 1, 3, 27}, {3, 1, 0, 3, 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AutotileQuarterElement(c.quarter, c.digit, c.frame, c.frames), c.element)
            << "quarter " << c.quarter << " digit " << c.digit << " frame " << c.frame << " of " << c.frames;
}

TEST_F(MapDrawCalls, AutotileQueriesAnswerFromTheCellUnderTheHalfCell) {
    TileMap();
    // The value reads as autotile 2 with the digits 1, 2, 3, 4 for the upper left, upper right,
    // lower left and lower right quarter. The cell is column 2, row 1, which covers the half cells
    // (4, 2) to (5, 3).
    ActiveMap.MapData.Layers[1][2][1] = 201234;
    ActiveMap.MapData.Layers[1][3][1] = 5;
    Game_TileMapRenderer renderer;
    InitTileMapRenderer(renderer);
    renderer.AnimationStep = 4;
    // Autotile 2 is the first image name, AutotileImageNames[0]. Its 96 pixels hold three frames
    // of 32, and the piece numbers below depend on that count.
    ASSERT_EQ(renderer.AutotileFrameCounts[2], 3);
    // With the last argument 0 the four digits come back together, each raised by one: 1234 + 1111
    // = 2345. A base tile counts as digits 0000 and gives 1111.
    EXPECT_EQ(LookupAutotilePiece(renderer, 0, 0, 4, 2, 1, 0), 2345);
    const int32_t quarters[4][2] = {{4, 2}, {5, 2}, {4, 3}, {5, 3}};
    for (int32_t q = 0; q < 4; ++q) {
        // With the last argument 1 the answer is for the one quarter under the half cell. Quarter
        // q has digit q + 1, and raised by one that is q + 2.
        EXPECT_EQ(LookupAutotilePiece(renderer, 0, 0, quarters[q][0], quarters[q][1], 1, 1), q + 2);
        // Animation frame 4 mod 3 = 1 of the quarter's own corner.
        EXPECT_EQ(LookupAutotilePiece(renderer, 3, 0, quarters[q][0], quarters[q][1], 1, 1),
                  AutotileQuarterElement(q, q + 1, 1, 3));
    }
    // A piece number belongs to a single quarter, so asking for one for the whole cell gives -1.
    EXPECT_EQ(LookupAutotilePiece(renderer, 3, 0, 4, 2, 1, 0), -1);
    EXPECT_EQ(LookupAutotilePiece(renderer, 1, 0, 4, 2, 1, 0), 2);
    EXPECT_EQ(LookupAutotilePiece(renderer, 2, 0, 4, 2, 1, 0), 3);
    // Query 4 gives the number of pieces in the image: 3 frames x 5 rows x 4 quarters = 60. Query
    // 5 hands back the argument after it, and the unknown query 9 hands back its own number.
    EXPECT_EQ(LookupAutotilePiece(renderer, 4, 0, 4, 2, 1, 0), 60);
    EXPECT_EQ(LookupAutotilePiece(renderer, 5, 77, 4, 2, 1, 0), 77);
    EXPECT_EQ(LookupAutotilePiece(renderer, 9, 0, 4, 2, 1, 0), 9);
    // 3,300,000 passes the drawing limit but names autotile 33, which no
    // slot holds: read as no autotile, not past the frame counts.
    ActiveMap.MapData.Layers[1][3][1] = 3300000;
    EXPECT_EQ(LookupAutotilePiece(renderer, 2, 0, 6, 2, 1, 0), 0);
    EXPECT_EQ(LookupAutotilePiece(renderer, 0, 0, 6, 2, 1, 0), 1111);
    ActiveMap.MapData.Layers[1][3][1] = 5;
    // Positions wrap as the cell lookup does: x -4 is column 2 again.
    EXPECT_EQ(LookupAutotilePiece(renderer, 0, 0, -4, 2 - 6, 1, 0), 2345);
    // A base tile has no frames.
    EXPECT_EQ(LookupAutotilePiece(renderer, 2, 0, 6, 2, 1, 0), 0);
    EXPECT_EQ(LookupAutotilePiece(renderer, 1, 0, 6, 2, 1, 0), 1);
}

TEST_F(MapDrawCalls, SheetCellsFollowKindDirectionsAndWalking) {
    Game_Character c;
    // Cells count from 1, row by row. Directions 2, 4, 6, 8 use rows 0 to 3; the diagonals 1, 3,
    // 7, 9 use the same rows in the right half of an eight-direction sheet. Kind 0, six columns,
    // direction 7, pattern 1: 3 for the half, 12 for two rows, then 2.
    struct Case {
        int32_t kind, columns, eight, direction, pattern, walking, cell;
    } cases[] = {
        {0, 3, 0, 2, 1, 0, 2},   {0, 3, 0, 8, 2, 0, 12},  {0, 6, 1, 6, 0, 0, 13}, {0, 6, 1, 7, 1, 0, 3 + 12 + 2},
        {0, 6, 1, 1, 0, 0, 4},   {0, 6, 1, 9, 2, 0, 3 + 18 + 3}, {1, 4, 0, 4, 1, 0, 5}, {1, 4, 0, 4, 1, 1, 7},
        {1, 8, 1, 3, 0, 1, 4 + 8 + 2}, {2, 6, 0, 2, 1, 0, 2}, {2, 6, 0, 2, 1, 1, 5},    {2, 12, 1, 4, 2, 1, 12 + 3 + 3},
        {2, 12, 1, 3, 2, 1, 6 + 12 + 3 + 3},
    };
    for (const Case& k : cases) {
        // Walking matters for kinds 1 and 2 only. Kind 1 stands on its first column whatever the
        // pattern, and walks on pattern + 1: direction 4 gives 5 standing and 7 walking with
        // pattern 1. Kind 2 moves three columns on when walking, so direction 2 with pattern 1
        // goes from 2 to 5.
        c.EightDirections = uint8_t(k.eight);
        c.Direction = int16_t(k.direction);
        c.Pattern = int16_t(k.pattern);
        c.Moving = uint8_t(k.walking);
        EXPECT_EQ(ChooseCharacterCell(c, k.kind, k.columns), k.cell)
            << "kind " << k.kind << " columns " << k.columns << " direction " << k.direction;
    }
}

TEST_F(MapDrawCalls, EachLayerOfTheMixedCellWaitsForItsPass) {
    TileMap();
    // Only tile 1, the middle layer, gets the pass-2 flag. Tile 2 above it has none set here, yet
    // must wait for pass 2 too; drawn in pass 0 it would end up beneath tile 1.
    ActiveMap.TileFlags[32 + 1] = TILE_FLAG_PASS_2;
    ActiveMap.MapData.Layers[0][0][0] = 0;
    ActiveMap.MapData.Layers[1][0][0] = 1;
    ActiveMap.MapData.Layers[2][0][0] = 2;
    Game_TileMapRenderer renderer;
    InitTileMapRenderer(renderer);
    const auto& base = LoadedGraphics.Entries[size_t(renderer.BaseGraphicIndex)];
    // Turns the calls at the cell's corner back into tile numbers, in drawing order, and then
    // clears the record, so each use reports just the pass before it. Tile v is the entry's
    // element v + 1.
    auto drawnTiles = [&] {
        std::vector<int32_t> tiles;
        for (const std::string& call : CallsStarting("DrawImageAt(0,0,"))
            for (int32_t v = 0; v < 3; ++v)
                if (call == "DrawImageAt(0,0," + std::to_string(base[size_t(v + 1)]) + ",1)") tiles.push_back(v);
        FakeGraphics::Calls().clear();
        return tiles;
    };
    FakeGraphics::Calls().clear();
    DrawMapLayers(renderer, 0, -1);
    EXPECT_EQ(drawnTiles(), std::vector<int32_t>{0});
    // Pass 1 is drawn one row at a time. Rows -1 to 3 reach past both ends of the three-row map,
    // so an empty result means that no row took a tile.
    for (int32_t row = -1; row < 4; ++row) DrawMapLayers(renderer, 1, row);
    EXPECT_EQ(drawnTiles(), std::vector<int32_t>{});
    DrawMapLayers(renderer, 2, -1);
    EXPECT_EQ(drawnTiles(), (std::vector<int32_t>{1, 2}));
}

TEST_F(MapDrawCalls, AutotileQuartersComeFromTheirRowsAndDigitsBeyondTheImageAreSkipped) {
    TileMap();
    ActiveMap.MapData.Layers[0][1][0] = 201234;
    // The digits are 0, 5, 9, 0. The image has rows for 0 to 4 only, so the two middle quarters
    // are skipped and just the upper left and lower right ones are drawn, at (64, 0) and (80, 16).
    ActiveMap.MapData.Layers[0][2][0] = 200590;
    ActiveMap.FrameCounter = 20;  // animation frame 1
    Game_TileMapRenderer renderer;
    InitTileMapRenderer(renderer);
    const auto& pieces = LoadedGraphics.Entries[size_t(renderer.AutotileGraphicIndices[0])];
    FakeGraphics::Calls().clear();
    DrawMapLayers(renderer, 0, -1);
    auto at = [&](int32_t x, int32_t y, int32_t element) {
        return "DrawImageAt(" + std::to_string(x) + "," + std::to_string(y) + "," +
               std::to_string(pieces[size_t(element)]) + ",1)";
    };
    // The quarters are 16 pixels wide and drawn left to right, top to bottom. The first is digit 1
    // in frame 1 of 3: 2 x 6 + 2 + 1, so piece 15.
    const std::vector<std::string> expected = {at(32, 0, AutotileQuarterElement(0, 1, 1, 3)),
                                               at(48, 0, AutotileQuarterElement(1, 2, 1, 3)),
                                               at(32, 16, AutotileQuarterElement(2, 3, 1, 3)),
                                               at(48, 16, AutotileQuarterElement(3, 4, 1, 3)),
                                               at(64, 0, AutotileQuarterElement(0, 0, 1, 3)),
                                               at(80, 16, AutotileQuarterElement(3, 0, 1, 3))};
    std::vector<std::string> drawn;
    // The filter checks the pieces and their order. The count after it covers what the filter
    // would hide: any call beyond the six expected.
    for (const std::string& call : CallsStarting("DrawImageAt("))
        if (std::find(expected.begin(), expected.end(), call) != expected.end()) drawn.push_back(call);
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(CallsStarting("DrawImageAt(").size(), size_t(6));
}

TEST_F(MapDrawCalls, MagnifiedAndZoomedTilesGetScaledRectangles) {
    TileMap();
    // The tile in cell (1, 1) spans 32 to 64 on both axes, so doubled it must span 64 to 128.
    ActiveMap.MapData.Layers[0][1][1] = 3;
    Game_TileMapRenderer renderer;
    InitTileMapRenderer(renderer);
    ScreenMagnification = 2;
    FakeGraphics::Calls().clear();
    DrawMapLayers(renderer, 0, -1);
    EXPECT_EQ(CallsStarting("DrawImageAt(").size(), size_t(0));
    ASSERT_EQ(CallsStarting("DrawImageStretch(").size(), size_t(1));
    EXPECT_EQ(Rect(CallsStarting("DrawImageStretch(")[0]), "64,64,128,128");

    // Zoom 150 about (100, 50) at magnification 1: v + (v - c) x 0.5.
    ScreenMagnification = 1;
    ActiveMap.ViewZoom = 150;
    ActiveMap.ViewX = 100;
    ActiveMap.ViewY = 50;
    FakeGraphics::Calls().clear();
    DrawMapLayers(renderer, 0, -1);
    ASSERT_EQ(CallsStarting("DrawImageStretch(").size(), size_t(1));
    // Left 32 - 68 x 0.5 = -2, right 64 - 36 x 0.5 = 46, top 32 - 18 x 0.5 = 23, bottom 64 + 14 x
    // 0.5 = 71. Both corners are scaled, instead of one corner plus a scaled size.
    EXPECT_EQ(Rect(CallsStarting("DrawImageStretch(")[0]), "-2,23,46,71");
    // Layer mode 1 goes through the drawing call with F at its end, but the rectangle has to stay
    // the same.
    SystemState.LayerMode = 1;
    FakeGraphics::Calls().clear();
    DrawMapLayers(renderer, 0, -1);
    ASSERT_EQ(CallsStarting("DrawImageStretchF(").size(), size_t(1));
    EXPECT_EQ(Rect(CallsStarting("DrawImageStretchF(")[0]), "-2,23,46,71");
    ScreenMagnification = 1;
}

TEST_F(MapDrawCalls, VisibleRowsFollowTheExtraRowRule) {
    TileMap();
    Game_TileMapRenderer renderer;
    InitTileMapRenderer(renderer);
    // The row end is exclusive. On a screen 480 pixels high, tiles of 16 fill 30 rows and get 2
    // more, while tiles of 32 fill 15 and get 1 more. The first row is -1 for both sizes.
    for (const auto& [tile, rowEnd] : {std::pair{16, 32}, std::pair{32, 16}}) {
        TileSize = tile;
        DrawMapLayers(renderer, 0, -1);
        EXPECT_EQ(RuntimeState.MapDrawBounds[2], -1);
        EXPECT_EQ(RuntimeState.MapDrawBounds[3], rowEnd) << "tile " << tile;
    }
    TileSize = 32;
}

TEST_F(MapDrawCalls, ANegativeTileIsReportedOncePerMapAndSkipped) {
    TileMap();
    ActiveMap.MapData.Layers[0][1][1] = -7;
    // A valid tile above the negative one in the same cell. The last check expects no drawing at
    // (32, 32) at all, so the bad value drops the whole cell and not just its own layer.
    ActiveMap.MapData.Layers[1][1][1] = 4;
    Game_TileMapRenderer renderer;
    InitTileMapRenderer(renderer);
    FakeGraphics::Calls().clear();
    // Two frames with two passes each meet the bad cell repeatedly, yet one message is expected.
    for (int32_t frame = 0; frame < 2; ++frame) {
        DrawMapLayers(renderer, 0, -1);
        DrawMapLayers(renderer, 2, -1);
    }
    ASSERT_EQ(FakeGraphics::Errors().size(), size_t(1));
    EXPECT_NE(FakeGraphics::Errors()[0].find("-7"), std::string::npos);
    EXPECT_EQ(CallsStarting("DrawImageAt(32,32,").size(), size_t(0));
}

TEST_F(MapDrawCalls, SpritesLoadTheirSheetsAndReportCellSizes) {
    TileMap();
    Image("hero.png", 72, 128);
    Game_Event& tile = AddEvent(1, "", 2, 2);
    // Set through the reference before the next AddEvent. Tile 0 is a valid graphic, so it must
    // not be taken for "no tile".
    tile.TileGraphic = 0;
    AddEvent(2, "", 4, 2);
    AddEvent(3, "hero.png", 6, 2).EightDirections = 1;
    std::vector<Game_CharacterSprite> sprites(3);
    for (int32_t i = 0; i < 3; ++i) InitCharacterSprite(sprites[size_t(i)], i + 1);
    // A tile graphic uses the tileset as its sheet: the pattern is tile + 1 and the columns are
    // the tileset's 8, while the sprite itself counts as a single column.
    EXPECT_EQ(sprites[0].Pattern, 1);
    EXPECT_EQ(sprites[0].Columns, 8);
    EXPECT_EQ(ActiveMap.Events[0].CellWidth, 32);
    EXPECT_EQ(CharacterSpriteColumns(sprites[0]), 1);
    EXPECT_EQ(sprites[1].GraphicIndex, -1);
    EXPECT_EQ(ActiveMap.Events[1].CellWidth, 0);
    EXPECT_EQ(ActiveMap.Events[1].CellHeight, 0);
    EXPECT_EQ(sprites[2].Columns, 6);  // eight directions by default: 2 x 3 frames
    // Loading writes the cell size back to the event: 72 / 6 = 12 wide and 128 / 4 = 32 high. An
    // event without a graphic gets 0 for both.
    EXPECT_EQ(ActiveMap.Events[2].CellWidth, 12);
    EXPECT_EQ(ActiveMap.Events[2].CellHeight, 32);

    // A missing sheet fails the sprite for good.
    AddEvent(4, "missing.png", 2, 4);
    Game_CharacterSprite missing;
    InitCharacterSprite(missing, 4);
    EXPECT_EQ(missing.LoadFailed, 1);
}

TEST_F(MapDrawCalls, SoftModeAndBushesChangeTheBlend) {
    TileMap();
    Image("hero.png", 72, 128);
    ActiveMap.TileFlags[32 + 6] = TILE_FLAG_BUSH;
    Game_Event& hero = AddEvent(1, "hero.png", 2, 2);
    hero.EightDirections = 0;
    Game_CharacterSprite sprite;
    InitCharacterSprite(sprite, 1);

    SoftModeFlag = 1;
    FakeGraphics::Calls().clear();
    UpdateAndDrawCharacterSprite(sprite);
    // Full opacity goes out as 254 with soft mode on; the later calls, with it off, show 255.
    EXPECT_EQ(CallsStarting("SetBlendMode(").front(), "SetBlendMode(1,254)");
    SoftModeFlag = 0;

    // Both feet cells on a bush tile: the lowest half tile at a third of the
    // opacity, the rest with the full one.
    ActiveMap.MapData.Layers[1][1][1] = 6;
    FakeGraphics::Calls().clear();
    UpdateAndDrawCharacterSprite(sprite);
    // A third of 255 is 85. The order counts as well: the faded strip is drawn first, then the
    // rest of the body.
    EXPECT_EQ(CallsStarting("SetBlendMode("), (std::vector<std::string>{"SetBlendMode(1,85)", "SetBlendMode(1,255)"}));
    const std::vector<std::string> parts = CallsStarting("DrawImagePart(");
    ASSERT_EQ(parts.size(), size_t(2));
    // Cell (2 - 1) of a 3-column sheet facing down: column 1, row 0; the
    // strip is the cell's lowest 16 rows.
    EXPECT_EQ(Rect(parts[0]), "36,48,24,16,24,16");
    EXPECT_EQ(Rect(parts[1]), "36,32,24,0,24,16");

    // Jumping or raised: drawn whole.
    hero.Height = 1;
    FakeGraphics::Calls().clear();
    UpdateAndDrawCharacterSprite(sprite);
    EXPECT_EQ(CallsStarting("DrawImagePart(").size(), size_t(0));
    EXPECT_EQ(CallsStarting("DrawImageAt(").size(), size_t(1));
}

TEST_F(MapDrawCalls, ZoomAndMagnificationScaleTheSpriteAndItsShadow) {
    TileMap();
    Image("hero.png", 72, 128);
    Image("shadow.png", 72, 32);
    BasicInfo.Bytes[BASIC_BYTE_SHADOWS] = 1;
    SystemDatabase = Game_Database();
    // Shadow images come from table 9 of this database, and entry 1 is the one hero.RangeBytes
    // picks below. The entries and dataNames both get two elements.
    SystemDatabase.tables.assign(10, Game_DatabaseTable());
    SystemDatabase.types.assign(10, Game_DatabaseType());
    SystemDatabase.tables[9].entries.assign(2, Game_DatabaseData());
    SystemDatabase.tables[9].entries[1].texts[0] = "shadow.png";
    SystemDatabase.types[9].dataNames.assign(2, std::string());
    Game_Event& hero = AddEvent(1, "hero.png", 2, 2);
    hero.EightDirections = 0;
    hero.RangeBytes = {1};
    Game_CharacterSprite sprite;
    InitCharacterSprite(sprite, 1);
    // The checks below count two stretched calls, shadow and sprite; without a loaded shadow they
    // would fail for another reason.
    ASSERT_GE(sprite.ShadowGraphicIndex, 0);
    // Feet at (48, 64) on screen: X 32 + 16, ground row 32 + 32.
    ActiveMap.ViewZoom = 200;
    FakeGraphics::Calls().clear();
    UpdateAndDrawCharacterSprite(sprite);
    const std::vector<std::string> stretches = CallsStarting("DrawImageStretch(");
    ASSERT_EQ(stretches.size(), size_t(2));
    // Zoomed about (0, 0): X' 96, Y' and ground 128; shadow 24 x 16, cell 24 x 64.
    EXPECT_EQ(Rect(stretches[0]), "72,112,120,128");
    EXPECT_EQ(Rect(stretches[1]), "72,64,120,128");
    ActiveMap.ViewZoom = 100;
    ScreenMagnification = 2;
    hero.Height = 16;  // raised: the shadow narrows by 4 and flattens by 2
    FakeGraphics::Calls().clear();
    UpdateAndDrawCharacterSprite(sprite);
    const std::vector<std::string> magnified = CallsStarting("DrawImageStretch(");
    ASSERT_EQ(magnified.size(), size_t(2));
    // Before magnification the shadow is 36 to 60 by 56 to 64. Each side moves in by 4 and each of
    // top and bottom by 2, giving 40 to 56 by 58 to 62, then doubled. The sprite's feet rise from
    // 64 to 48, so its lower edge is 96.
    EXPECT_EQ(Rect(magnified[0]), "80,116,112,124");
    EXPECT_EQ(Rect(magnified[1]), "72,32,120,96");
    ScreenMagnification = 1;
}

TEST_F(MapDrawCalls, AnOverlayOfAnotherSizeIsReportedOnceAndDropped) {
    TileMap();
    Image("hero.png", 72, 128);
    Image("hat.png", 72, 128);
    Image("big.png", 96, 128);
    Game_Event& hero = AddEvent(1, "hero.png", 2, 2);
    hero.EightDirections = 0;
    SetCharacterOverlayGraphic(hero, "hat.png", 1);
    // Overlay slots count from 1 while OverlayNames counts from 0, so this one is OverlayNames[1].
    // The image is 96 wide where the hero sheet is 72, and the message must name that width.
    SetCharacterOverlayGraphic(hero, "big.png", 2);
    Game_CharacterSprite sprite;
    InitCharacterSprite(sprite, 1);
    ASSERT_EQ(FakeGraphics::Errors().size(), size_t(1));
    EXPECT_NE(FakeGraphics::Errors()[0].find("96"), std::string::npos);
    // Clearing the name and the changed mark is what keeps the next update from loading the image
    // again and repeating the message.
    EXPECT_EQ(hero.OverlayNames[1], "");
    EXPECT_EQ(hero.OverlaysChanged, 0);
    FakeGraphics::Calls().clear();
    UpdateAndDrawCharacterSprite(sprite);
    EXPECT_EQ(FakeGraphics::Errors().size(), size_t(1));
    EXPECT_EQ(CallsStarting("DrawImageAt(").size(), size_t(2));  // the sheet and the hat
}

TEST_F(MapDrawCalls, PanoramaAndFogScrollByTheirSpeedsAndFollowTheMap) {
    LoadEmptyMap(20, 15);
    Image("pano.png", 640, 480);
    Game_Panorama panorama;
    Game_Fog fog;
    // The setting text holds the file name, then the X speed and the Y speed. Loading cuts the
    // text down to the bare name. Offsets and speeds are in eighths of a pixel, so 8 is one pixel
    // per update.
    SystemState.PanoramaFile = "pano.png\n8\n0";
    SystemState.FogFile = "pano.png\n8\n0";
    LoadPanoramaFile(panorama);
    LoadFogFile(fog);
    ASSERT_EQ(SystemState.Panorama[0], -2);
    EXPECT_EQ(SystemState.PanoramaFile, "pano.png");
    const int32_t start = panorama.OffsetX, fogStart = fog.OffsetX;
    UpdatePanoramaScroll(panorama);
    UpdateFogScroll(fog);
    EXPECT_EQ(panorama.OffsetX - start, 8);  // one pixel
    EXPECT_EQ(fog.OffsetX - fogStart, 8);
    // The two layers treat the frame step in opposite ways: the panorama multiplies its speed by
    // it, 8 x 2 = 16, and the fog divides, 8 / 2 = 4.
    FrameStep = 2;
    UpdatePanoramaScroll(panorama);
    UpdateFogScroll(fog);
    EXPECT_EQ(panorama.OffsetX - start, 8 + 16);  // two pixels at 30 frames a second
    EXPECT_EQ(fog.OffsetX - fogStart, 8 + 4);     // the fog half a pixel
    FrameStep = 1;

    // Following at divisor 2: the offset moves by minus half the scroll.
    SystemState.Panorama[1] = 0;
    SystemState.PanoramaFollowDivisor = 2;
    // With the speed at 0 only the following moves the panorama. This update lets the new divisor
    // take hold first, so the later difference comes from the 40 pixels alone.
    UpdatePanoramaScroll(panorama);
    const int32_t before = panorama.OffsetX;
    ActiveMap.ScrollX += 4 * 40;  // 40 pixels
    UpdatePanoramaScroll(panorama);
    // The map scroll is in quarter pixels, the offset in eighths. 40 pixels at divisor 2 are 20
    // pixels, or 160 eighths; the added image width of 5120 keeps the remainder from being
    // negative.
    EXPECT_EQ(panorama.OffsetX, (before - 20 * 8 + 640 * 8) % (640 * 8));

    // A strong follow term never leaves the offset negative.
    SystemState.PanoramaFollowDivisor = 1;
    // 100,000 pixels are 800,000 eighths, more than 156 widths of the image. Adding one width
    // before the remainder would not be enough here.
    ActiveMap.ScrollX = 4 * 100000;
    UpdatePanoramaScroll(panorama);
    EXPECT_GE(panorama.OffsetX, 0);
    EXPECT_LT(panorama.OffsetX, 640 * 8);
}

TEST_F(MapDrawCalls, SettingTextLinesSetSpeedsAndTheClampedDivisor) {
    LoadEmptyMap(20, 15);
    Image("pano.png", 640, 480);
    Game_Panorama panorama;
    SystemState.PanoramaFollowDivisor = 3;
    // Carriage returns before the line breaks must not spoil the numbers. The text has no fourth
    // line, so the divisor 3 set before has to survive the load.
    SystemState.PanoramaFile = "pano.png\r\n16\r\n-8";
    LoadPanoramaFile(panorama);
    EXPECT_EQ(SystemState.Panorama[1], 16);
    EXPECT_EQ(SystemState.Panorama[2], -8);
    EXPECT_EQ(SystemState.PanoramaFollowDivisor, 3);
    // The text is set anew because the load before left only the file name in it. The fourth line
    // is the divisor, held to at most 999.
    SystemState.PanoramaFile = "pano.png\n1\n2\n5000";
    LoadPanoramaFile(panorama);
    EXPECT_EQ(SystemState.PanoramaFollowDivisor, 999);
    EXPECT_TRUE(FakeGraphics::Errors().empty());
}

TEST_F(MapDrawCalls, PanoramaPartsWrapAndMagnificationRaisesHalfPixelOffsets) {
    LoadEmptyMap(20, 15);
    Image("pano.png", 640, 480);
    Game_Panorama panorama;
    SystemState.PanoramaFile = "pano.png";
    // The test does not load the image itself; with this mark set, DrawPanorama does so before it
    // draws.
    RuntimeState.PanoramaTextChanged = 1;
    FakeGraphics::Calls().clear();
    DrawPanorama(panorama);
    // At offset 0 only the main part has a size.
    std::vector<std::string> parts = CallsStarting("DrawImagePart(");
    ASSERT_EQ(parts.size(), size_t(4));
    EXPECT_EQ(Rect(parts[0]), "0,0,0,0,640,480");
    EXPECT_EQ(Rect(parts[1]), "0,0,640,480,0,0");

    // 805 eighths are 100 whole pixels with 5 eighths dropped, and 240 eighths are 30. The image
    // moves right and down by that much, and the three other parts fill the gap at the left and
    // the top from its far edges.
    panorama.OffsetX = 8 * 100 + 5;
    panorama.OffsetY = 8 * 30;
    FakeGraphics::Calls().clear();
    DrawPanorama(panorama);
    parts = CallsStarting("DrawImagePart(");
    ASSERT_EQ(parts.size(), size_t(4));
    EXPECT_EQ(Rect(parts[0]), "100,30,0,0,540,450");
    EXPECT_EQ(Rect(parts[1]), "0,0,540,450,100,30");
    EXPECT_EQ(Rect(parts[2]), "0,30,540,0,100,450");
    EXPECT_EQ(Rect(parts[3]), "100,0,0,450,540,30");

    // Magnified: offsets of 4 to 7 eighths become a whole pixel, and the
    // parts are stretched into doubled rectangles.
    ScreenMagnification = 2;
    panorama.OffsetX = 5;
    FakeGraphics::Calls().clear();
    DrawPanorama(panorama);
    EXPECT_EQ(panorama.OffsetX, 8);
    const std::vector<std::string> stretched = CallsStarting("DrawImageStretch(");
    ASSERT_EQ(stretched.size(), size_t(4));
    // OffsetY is still 240 eighths, 30 pixels, so the main part starts at (1, 30) and doubles to
    // (2, 60). The corner part fills the 2 x 60 pixels before it.
    EXPECT_EQ(Rect(stretched[0]), "2,60,1280,960");
    EXPECT_EQ(Rect(stretched[1]), "0,0,2,60");
    // Each stretched part needs a derived graph of its own. Equal counts show that none is left
    // over after the frame.
    EXPECT_EQ(CallsStarting("DeriveGraph(").size(), size_t(4));
    EXPECT_EQ(CallsStarting("DeleteGraph(").size(), size_t(4));
    ScreenMagnification = 1;
}

TEST_F(MapDrawCalls, AMissingOrEmptyLayerImageDrawsNothing) {
    LoadEmptyMap(20, 15);
    Image("empty.png", 0, 0);
    Game_Fog fog;
    SystemState.FogFile = "none.png";
    RuntimeState.FogTextChanged = 1;
    DrawFog(fog);
    // The loader's own message and the fog's.
    EXPECT_EQ(FakeGraphics::Errors().size(), size_t(2));
    SystemState.FogFile = "empty.png";
    // The mark is set again so that DrawFog loads the new name.
    RuntimeState.FogTextChanged = 1;
    FakeGraphics::Calls().clear();
    DrawFog(fog);
    // Offsets wrap by the image size, which is 0 here. The call is made to show that a size of
    // zero does not end in a division.
    UpdateFogScroll(fog);
    EXPECT_EQ(CallsStarting("DrawImagePart(").size(), size_t(0));
}

TEST_F(MapDrawCalls, TileImageModeDrawsEachEntrysFrameAtItsOffset) {
    TileMap();
    Image("grass.png", 32, 64);
    Image("rock.png", 32, 32);
    ActiveMap.MapData.Layers[0][1][1] = 0;  // base tile 0: entry 33
    ActiveMap.MapData.Layers[1][2][1] = 1;  // base tile 1: entry 34
    // The map was made with 64 flags; here the array is replaced by 80 zeros, so that no tile is
    // held back for a later pass.
    ActiveMap.TileFlags.assign(80, 0);
    Game_SystemState& state = SystemState;
    state.TileMode = 1;
    state.TileImageFiles.assign(40, std::string());
    state.TileImageOffsetX.assign(40, 0);
    state.TileImageOffsetY.assign(40, 0);
    state.TileImageFrameCounts.assign(40, 0);
    state.TileImageFrameIntervals.assign(40, 0);
    state.TileImageSpare.assign(40, 0);
    state.TileImageFiles[33] = "grass.png";
    state.TileImageFrameCounts[33] = 2;
    state.TileImageFrameIntervals[33] = 10;
    state.TileImageOffsetX[33] = 3;
    state.TileImageOffsetY[33] = -4;
    state.TileImageFiles[34] = "rock.png";  // count and interval 0: the first frame
    Game_TileMapRenderer renderer;
    InitTileMapRenderer(renderer);
    ASSERT_EQ(renderer.TileFrames[33].size(), size_t(2));
    // The image size packed in one number, width x 10000 + height, which is 320032 for this entry.
    EXPECT_EQ(state.TileImageSpare[33], 32 * 10000 + 32);
    // Counter 10 at interval 10 is step 1, so the second of the two frames. The rock entry has
    // interval 0 and must stay on its first frame without dividing by it.
    ActiveMap.FrameCounter = 10;
    FakeGraphics::Calls().clear();
    DrawMapLayers(renderer, 0, -1);
    const auto at = [](int32_t x, int32_t y, HANDLE_ID graph) {
        return "DrawImageAt(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(graph) + ",1)";
    };
    // Columns are read wrapped in this mode: the 4-column map repeats every
    // 128 pixels.
    const std::vector<std::string> drawn = CallsStarting("DrawImageAt(");
    ASSERT_GE(drawn.size(), size_t(3));
    // The grass is in cell (1, 1), so (32, 32) moved by (3, -4) is (35, 28), and its repeat lies
    // 128 pixels further at 163. The rock has no offset and stays at (64, 32).
    EXPECT_EQ(std::vector<std::string>(drawn.begin(), drawn.begin() + 3),
              (std::vector<std::string>{at(35, 28, renderer.TileFrames[33][1]), at(64, 32, renderer.TileFrames[34][0]),
                                        at(163, 28, renderer.TileFrames[33][1])}));
}

}  // namespace
