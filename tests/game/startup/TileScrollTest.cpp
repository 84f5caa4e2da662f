// The tile layers in the running game follow the view: the player walks
// across a map larger than the screen, and every shown frame must hold the
// map's tiles where the view's scroll, the map shake and the view zoom put
// them, on a plain and on a looping map.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#ifndef _WIN32
#include "Headless/TvHeadless.h"
#endif
#include "ImageWriter.h"
#include "StartupTestGame.h"
#include "data/MapFile.h"
#include "data/Tileset.h"
#include "map/ActiveMap.h"
#include "startup/GameIni.h"

// The frames are read from the headless window, which keeps what it shows.
#ifndef _WIN32

namespace {

constexpr int32_t TILESCROLL_TILE = 32;
constexpr int32_t TILESCROLL_MAP_WIDTH = 40, TILESCROLL_MAP_HEIGHT = 30;
constexpr int32_t TILESCROLL_TILES = 24;  // three rows of the tile set's image
constexpr int32_t TILESCROLL_SCREEN_WIDTH = 640, TILESCROLL_SCREEN_HEIGHT = 480;
// Device key codes of the arrow keys.
constexpr int TILESCROLL_KEY_UP = 200, TILESCROLL_KEY_LEFT = 203, TILESCROLL_KEY_RIGHT = 205, TILESCROLL_KEY_DOWN = 208;

// Every tile one colour of its own, none the transparent black.
uint32_t TileScrollColour(int32_t tile) {
    return uint32_t(10 * tile + 5) << 16 | uint32_t(255 - 10 * tile) << 8 | uint32_t(tile * 50 % 256);
}

// Neighbours across and down hold different tiles.
int32_t TileScrollCell(int64_t column, int64_t row) { return int32_t((column + 3 * row) % TILESCROLL_TILES); }

int64_t TileScrollFloorMod(int64_t value, int64_t span) { return ((value % span) + span) % span; }

// What the game showed and where its view stood at each drawn frame.
struct TileScrollNote {
    int32_t ScrollX, ScrollY, ShakeX, ShakeY, Zoom, CentreX, CentreY;
};

struct TileScrollCase {
    const char* Name;
    StartupStartPlace Start;
    // The arrow key held in each run of frames, in order (0 none).
    std::vector<std::pair<int, int32_t>> Keys;
    // A parallel common event's commands before its long wait (the map
    // shake, the view zoom), or none.
    std::string Commands;
    // Whether the view must have been shaken or zoomed while drawn.
    bool Shakes, Zooms;
};

void PrintTo(const TileScrollCase& c, std::ostream* out) { *out << c.Name; }

struct TileScrollRun {
    const TileScrollCase* Case = nullptr;
    std::map<int32_t, TileScrollNote> Notes;
    std::vector<std::string> Mismatches;
    int32_t ComparedFrames = 0;
};
TileScrollRun* TileScrollCurrent = nullptr;

void TileScrollNoteView(void*, int32_t frame) {
    const Game_ActiveMap& map = ActiveMap;
    TileScrollCurrent->Notes[frame] = {
        map.ScrollX / 4, map.ScrollY / 4, map.MapShakeOffsetX, map.MapShakeOffsetY, map.ViewZoom, map.ViewX, map.ViewY};
}

// The map pixel a screen pixel shows along one axis; false near a tile's
// edge, where the zoom's rounding may show the neighbour.
bool TileScrollMapPixel(int32_t screen, int32_t scroll, int32_t shake, int32_t zoom, int32_t centre, int64_t* out) {
    const double unzoomed = (screen + centre * (zoom - 100) / 100.0) * 100.0 / zoom;
    const int64_t pixel = int64_t(std::floor(unzoomed)) + scroll - shake;
    const int64_t within = TileScrollFloorMod(pixel, TILESCROLL_TILE);
    *out = pixel;
    return zoom == 100 || (within >= 2 && within < TILESCROLL_TILE - 2);
}

// Every eighth pixel of the shown frame against the tile the view puts
// there.
void TileScrollCompare(void*, int32_t frame) {
    TileScrollRun& run = *TileScrollCurrent;
    const auto note = run.Notes.find(frame);
    if (note == run.Notes.end()) return;
    const TileScrollNote& n = note->second;
    const Tovix::HEADLESS_FRAME& shown = Tovix::Headless_GetFrame();
    ASSERT_EQ(shown.Present.Width, TILESCROLL_SCREEN_WIDTH);
    ASSERT_EQ(shown.Present.ColorBits, 32);
    const auto* pixels = reinterpret_cast<const uint32_t*>(shown.Pixels.data());
    ++run.ComparedFrames;
    int32_t wrong = 0;
    std::string first;
    for (int32_t y = 4; y < TILESCROLL_SCREEN_HEIGHT; y += 8) {
        for (int32_t x = 4; x < TILESCROLL_SCREEN_WIDTH; x += 8) {
            int64_t mapX = 0, mapY = 0;
            if (!TileScrollMapPixel(x, n.ScrollX, n.ShakeX, n.Zoom, n.CentreX, &mapX)) continue;
            if (!TileScrollMapPixel(y, n.ScrollY, n.ShakeY, n.Zoom, n.CentreY, &mapY)) continue;
            const int64_t column = mapX / TILESCROLL_TILE - (mapX % TILESCROLL_TILE < 0 ? 1 : 0);
            const int64_t row = mapY / TILESCROLL_TILE - (mapY % TILESCROLL_TILE < 0 ? 1 : 0);
            const uint32_t expected = TileScrollColour(TileScrollCell(TileScrollFloorMod(column, TILESCROLL_MAP_WIDTH),
                                                                      TileScrollFloorMod(row, TILESCROLL_MAP_HEIGHT)));
            const uint32_t got = pixels[size_t(y) * TILESCROLL_SCREEN_WIDTH + size_t(x)] & 0xFFFFFFu;
            if (got == expected) continue;
            if (wrong++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") " + std::to_string(got) + " not " +
                        std::to_string(expected);
        }
    }
    if (wrong > 0)
        run.Mismatches.push_back("frame " + std::to_string(frame) + " scroll " + std::to_string(n.ScrollX) + ", " +
                                 std::to_string(n.ScrollY) + " shake " + std::to_string(n.ShakeX) + ": " +
                                 std::to_string(wrong) + " wrong, first " + first);
}

class TileScrollInGame : public StartupTestGame, public ::testing::WithParamInterface<TileScrollCase> {
protected:
    // Holds the arrow key of the run of frames the next frame falls in.
    static void TileScrollHoldKeys(void*, int32_t frame) {
        for (int key : {TILESCROLL_KEY_UP, TILESCROLL_KEY_LEFT, TILESCROLL_KEY_RIGHT, TILESCROLL_KEY_DOWN})
            HeldKeys[key] = 0;
        int32_t end = 0;
        for (const auto& [key, frames] : TileScrollCurrent->Case->Keys) {
            end += frames;
            if (frame < end) {
                if (key != 0) HeldKeys[key] = 1;
                return;
            }
        }
    }

    // The game's one tile set draws from an image of 24 one-coloured tiles,
    // and its one map of 40 x 30 cells holds them in its lowest layer.
    void WriteTileGame(const TileScrollCase& c) {
        Start = c.Start;
        WriteGame();
        WriteIni("SoftModeFlag=1\r\n");
        std::vector<ImageWriter::Bytes> rows;
        const int32_t imageRows = TILESCROLL_TILES / 8;
        for (int32_t y = 0; y < imageRows * TILESCROLL_TILE; ++y) {
            ImageWriter::Bytes row;
            for (int32_t x = 0; x < 8 * TILESCROLL_TILE; ++x) {
                const uint32_t colour = TileScrollColour(y / TILESCROLL_TILE * 8 + x / TILESCROLL_TILE);
                row.insert(row.end(), {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)});
            }
            rows.push_back(row);
        }
        Write("Data/MapChip/tiles.png", ImageWriter::PngSimple(8 * TILESCROLL_TILE, imageRows * TILESCROLL_TILE, 8, 2,
                                                               rows, std::vector<int>(rows.size(), 0)));
        Game_Tileset tileset;
        tileset.Name = "tiles";
        tileset.Images[0] = "MapChip/tiles.png";
        tileset.Tags.assign(32 + TILESCROLL_TILES, 0);
        // A third of the tiles is drawn with the characters' rows (pass 1),
        // a third above them (pass 2): every pass must draw at the view.
        tileset.Flags.assign(32 + TILESCROLL_TILES, 0);
        for (int32_t tile = 0; tile < TILESCROLL_TILES; ++tile)
            tileset.Flags[size_t(32 + tile)] = tile % 3 == 1 ? 0x100 : tile % 3 == 2 ? 0x10 : 0;
        GameDataWriter::FileOptions options;
        Write("Data/BasicData/TileSetData.dat", GameDataWriter::WriteTilesetFile({tileset}, options));
        Game_MapData map;
        map.Header.Width = TILESCROLL_MAP_WIDTH;
        map.Header.Height = TILESCROLL_MAP_HEIGHT;
        ResizeMapLayers(&map);
        for (int32_t x = 0; x < TILESCROLL_MAP_WIDTH; ++x)
            for (int32_t y = 0; y < TILESCROLL_MAP_HEIGHT; ++y)
                map.Layers[0][size_t(x)][size_t(y)] = TileScrollCell(x, y);
        Write("Data/MapData/Map000.mps", GameDataWriter::WriteMap(map, options));
        if (c.Commands.empty()) return;
        // The commands, a long wait and the end.
        size_t count = 2;
        for (size_t at = c.Commands.find("arguments"); at != std::string::npos;
             at = c.Commands.find("arguments", at + 1))
            ++count;
        WriteCommonEvents("common 1\n  name view\n  trigger 3\n  variable 2000000\n  value 0\n  command " +
                          std::to_string(count) + "\n" + c.Commands +
                          "    arguments 180 100000\n    indent 0\n    arguments 0\n    indent 0\n");
    }
};

TEST_P(TileScrollInGame, TilesFollowTheView) {
    const TileScrollCase& c = GetParam();
    WriteTileGame(c);
    TileScrollRun run;
    run.Case = &c;
    TileScrollCurrent = &run;
    FrameDriver.BeforePoll = TileScrollHoldKeys;
    FrameDriver.AfterFrame = TileScrollNoteView;
    FrameDriver.Presented = TileScrollCompare;
    int32_t frames = 0;
    for (const auto& keys : c.Keys) frames += keys.second;
    FrameDriver.FrameLimit = frames;
    ASSERT_EQ(RunGame(""), GAME_EXIT_NORMAL);
    TileScrollCurrent = nullptr;
    EXPECT_TRUE(Boxes.empty()) << Boxes.front();
    EXPECT_GE(run.ComparedFrames, frames - 2);
    std::set<int32_t> scrollsX, scrollsY, shakesX, shakesY, zooms;
    for (const auto& [frame, note] : run.Notes) {
        scrollsX.insert(note.ScrollX);
        scrollsY.insert(note.ScrollY);
        shakesX.insert(note.ShakeX);
        shakesY.insert(note.ShakeY);
        zooms.insert(note.Zoom);
    }
    // The walk moved the view both ways, so the tiles had to move.
    EXPECT_GE(scrollsX.size(), 8u);
    EXPECT_GE(scrollsY.size(), 8u);
    if (c.Shakes) {
        EXPECT_GE(shakesX.size(), 3u);
        EXPECT_GE(shakesY.size(), 3u);
    }
    if (c.Zooms) EXPECT_EQ(zooms.count(200), 1u);
    EXPECT_TRUE(run.Mismatches.empty()) << run.Mismatches.size()
                                        << " frames wrong, the first: " << run.Mismatches.front();
}

// Shakes without end: across (kind 1) with amplitude 2^2 and speed 2^2,
// down (kind 0) with amplitude 2^1 and speed 2^3.
const std::string TILESCROLL_SHAKE = "    arguments 280 " + std::to_string(2 | 2 << 4 | 1 << 8) +
                                     " 100000\n    indent 0\n    arguments 280 " + std::to_string(1 | 3 << 4) +
                                     " 100000\n    indent 0\n";
// The view zoomed to 200 % about the screen's middle at once.
const std::string TILESCROLL_ZOOM = "    arguments 290 2 0 0 0 320 240 200\n    indent 0\n";

// The player starts in the middle of the map and walks right, then down:
// the view follows from the first step. On the looping map it starts by
// the top-left corner and walks up and left past the map's edge.
INSTANTIATE_TEST_SUITE_P(
    Views, TileScrollInGame,
    ::testing::Values(
        TileScrollCase{"Plain", {20, 15, 0}, {{TILESCROLL_KEY_RIGHT, 48}, {TILESCROLL_KEY_DOWN, 48}}, "", false, false},
        TileScrollCase{"Looping", {1, 1, 3}, {{TILESCROLL_KEY_LEFT, 48}, {TILESCROLL_KEY_UP, 48}}, "", false, false},
        TileScrollCase{"Shaking",
                       {20, 15, 0},
                       {{TILESCROLL_KEY_RIGHT, 48}, {TILESCROLL_KEY_DOWN, 48}},
                       TILESCROLL_SHAKE,
                       true,
                       false},
        TileScrollCase{
            "Zoomed", {1, 1, 3}, {{TILESCROLL_KEY_LEFT, 48}, {TILESCROLL_KEY_UP, 48}}, TILESCROLL_ZOOM, false, true}),
    [](const ::testing::TestParamInfo<TileScrollCase>& info) { return std::string(info.param.Name); });

}  // namespace
#endif
