// A small looping map drawn through the software renderer, frame by frame,
// and compared pixel for pixel with the frame that tools/map_golden_reference.py
// works out on its own from the same scene: base tiles with holes over a
// wrapped panorama, autotiles of every shape row in animation frames 1 and 2,
// pass-1 and pass-2 tiles over characters, the mixed-pass cell, sheets of
// every kind with four and eight directions, a tile-graphic event, a shadow,
// a character in a bush, an alpha character and fog at 128; the second frame
// is scrolled across both wrap edges. All images are made here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ImageWriter.h"
#include "MapTestWorld.h"
#include "Support/TestPlatform.h"
#include "TvGraphics.h"
#include "TvMemImg.h"
#include "TvSystem.h"
#include "data/Database.h"
#include "map/CharacterSprite.h"
#include "map/PanoramaFog.h"
#include "map/TileMapRenderer.h"
#include "picture/GraphicLoad.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "common/GameFolders.h"

namespace {

namespace fs = std::filesystem;
// A name of its own: the test files share compilation units.
using GoldenBytes = ImageWriter::Bytes;

constexpr int32_t GOLDEN_SCREEN_W = 320, GOLDEN_SCREEN_H = 240, GOLDEN_TILE = 32;
// The map is 384 x 320 pixels, larger than the screen on both axes, so an unscrolled view shows no
// wrap edge.
constexpr int32_t GOLDEN_MAP_W = 12, GOLDEN_MAP_H = 10;

// Filled by position in the order r, g, b, a. The formulas cast each value to uint8_t, which wraps
// it at 256 and also allows it inside the braces.
struct GoldenRgba {
    uint8_t r, g, b, a;
};

// A PNG of the size whose pixels come from the formula (RGBA, or RGB when
// `alpha` is false).
template <typename Formula>
void WriteGoldenImage(const std::string& path, int32_t width, int32_t height, bool alpha, Formula formula) {
    std::vector<GoldenBytes> rows;
    for (int32_t y = 0; y < height; ++y) {
        GoldenBytes row;
        for (int32_t x = 0; x < width; ++x) {
            const GoldenRgba px = formula(x, y);
            row.insert(row.end(), {px.r, px.g, px.b});
            // The opaque images drop the fourth value, so their rows have three bytes a pixel.
            // This has to agree with the colour type passed below: 6 is RGBA and 2 is RGB in the
            // PNG format.
            if (alpha) row.push_back(px.a);
        }
        rows.push_back(row);
    }
    const GoldenBytes file = ImageWriter::PngSimple(uint32_t(width), uint32_t(height), 8, alpha ? 6 : 2, rows,
                                              std::vector<int>(size_t(height), 0));
    // A failed ASSERT leaves only this function, not the test that called it. It also needs a void
    // return type, so the function cannot hand back a result.
    ASSERT_TRUE(ImageWriter::WriteFile(path, file));
}

// A character sheet: cells of 24 x 32 with a body that differs per cell and
// clear edges.
GoldenRgba GoldenSheetPixel(int32_t x, int32_t y, int32_t seed) {
    // Sixteen numbers per row leave room for the widest sheet of 12 columns, so no two cells share
    // a number. Pixel (30, 40) is column 1, row 1, cell 17; with seed 0 its red is 40 + 221 = 261,
    // stored as 5. A wrongly chosen cell therefore shows in the colour.
    const int32_t cx = x % 24, cy = y % 32, cell = (x / 24) + 16 * (y / 32);
    const bool body = cx >= 3 && cx < 21 && cy >= 4 && (cx + cy) % 9 != 0;
    return {uint8_t(40 + cell * 13 + seed * 50), uint8_t(cx * 10), uint8_t(cy * 7 + seed * 30), uint8_t(body ? 255 : 0)};
}

class MapDrawGolden : public MapTestWorld {
protected:
    void SetUp() override {
        folder_ = TestPlatform_MakeTempDirectory("mapgolden").string() + "/";
        DataFolderPrefix = folder_;
        TileSize = GOLDEN_TILE;
        ScreenWidth = GOLDEN_SCREEN_W;
        ScreenHeight = GOLDEN_SCREEN_H;
        BasicInfo.Bytes[BASIC_BYTE_PATTERN_COUNT] = 3;
        BasicInfo.Bytes[BASIC_BYTE_SHADOWS] = 1;
        SystemState = Game_SystemState();
        RuntimeState = Game_RuntimeState();
        // The software mode and the screen size are chosen before Graphics_StartUp, which sets up
        // the graphics from them. Only this part of the library is started, so the Initialised
        // mark is set by hand after it.
        Tovix::Graphics_SetHardwareRenderingFlag(0);
        Tovix::Graphics_SetScreenMode(GOLDEN_SCREEN_W, GOLDEN_SCREEN_H, 32, 0);
        Tovix::MemImg_SetDefaultKind(1);
        Tovix::MemImg_SetBlendMode(Tovix::MEMIMG_BLEND_NONE, 0);
        ASSERT_EQ(Tovix::Graphics_StartUp(), 0);
        Tovix::LibraryState.Initialised = 1;
        Tovix::Graphics_SelectDrawScreen(Tovix::GRAPHICS_SCREEN_BACK);
        SetUpShadowDatabase();
    }
    void TearDown() override {
        // The images are released while the graphics library is still running, so this comes
        // before Graphics_ShutDown.
        ReleaseAllGraphics();
        Tovix::Graphics_ShutDown();
        Tovix::LibraryState.Initialised = 0;
        TestPlatform_ForgetScreenMode();
        Tovix::MemImg_SetDefaultKind(0);
        Tovix::Graphics_SetHardwareRenderingFlag(1);
        DataFolderPrefix = "Data/";
        SystemDatabase = Game_Database();
        SystemState = Game_SystemState();
        RuntimeState = Game_RuntimeState();
        PublishedTileMapRenderer = nullptr;
        // Tile and screen size are globals shared with the other tests of the program, so they go
        // back to 32 and 640 x 480.
        TileSize = 32;
        ScreenWidth = 640;
        ScreenHeight = 480;
    }

    static void SetUpShadowDatabase() {
        SystemDatabase = Game_Database();
        SystemDatabase.kind = DATABASE_KIND_SYSTEM;
        SystemDatabase.tables.assign(10, Game_DatabaseTable());
        SystemDatabase.types.assign(10, Game_DatabaseType());
        Game_DatabaseTable& shadows = SystemDatabase.tables[9];
        shadows.entries.assign(2, Game_DatabaseData());
        // Entry 1 is the shadow that characters with shadow value 1 use. The value 255 lies beyond
        // the two entries.
        shadows.entries[1].texts[0] = "shadow.png";
        SystemDatabase.types[9].dataNames.assign(2, std::string());
    }

    void WriteImages() {
        WriteGoldenImage(folder_ + "tiles.png", 8 * GOLDEN_TILE, 4 * GOLDEN_TILE, true, [](int32_t x, int32_t y) {
            const int32_t v = x / GOLDEN_TILE + 8 * (y / GOLDEN_TILE), tx = x % GOLDEN_TILE, ty = y % GOLDEN_TILE;
            // The holes let the panorama or a lower layer show, so a mistake in the order of
            // layers changes pixels. Tiles from 24 on, the special ones, also have a clear border
            // of 6 pixels at the top and left.
            const bool hole = (tx * 3 + ty * 5 + v) % 11 == 0 || (v >= 24 && (tx < 6 || ty < 6));
            return GoldenRgba{uint8_t(v * 37 + tx * 5), uint8_t(v * 71 + ty * 7), uint8_t(tx * ty + v * 13),
                              uint8_t(hole ? 0 : 255)};
        });
        for (int32_t frames : {3, 1}) {
            const std::string name = frames == 3 ? "autoA.png" : "autoB.png";
            WriteGoldenImage(folder_ + name, frames * GOLDEN_TILE, 5 * GOLDEN_TILE, true, [frames](int32_t x, int32_t y) {
                const int32_t f = x / GOLDEN_TILE, row = y / GOLDEN_TILE, qx = (x % GOLDEN_TILE) / 16,
                              qy = (y % GOLDEN_TILE) / 16;
                // Red tells the shape row, the left or right half and the image; green tells the
                // frame and the upper or lower half. Row 2, right half, in the three-frame image
                // has red 120 + 20 + 3 = 143, so a wrong quarter, row or frame cannot pass as the
                // right one.
                return GoldenRgba{uint8_t(60 * row + 20 * qx + frames), uint8_t(80 * f + 30 * qy + (x & 3) * 8),
                                  uint8_t(200 - 40 * row + (y & 7) * 4), uint8_t(((x + y) % 13 == 0) ? 0 : 255)};
            });
        }
        // The panorama is 32 pixels larger than the screen on both axes, so its seam lies
        // elsewhere than the screen's edge.
        WriteGoldenImage(folder_ + "pano.png", 352, 272, false, [](int32_t x, int32_t y) {
            return GoldenRgba{uint8_t(x), uint8_t(y), uint8_t((x ^ y) & 0xF0), 255};
        });
        WriteGoldenImage(folder_ + "fog.png", 320, 240, false, [](int32_t x, int32_t y) {
            return GoldenRgba{uint8_t(255 - y), uint8_t((x * 3) & 0xFF), uint8_t(128 + ((x / 20 + y / 20) % 2) * 100), 255};
        });
        WriteGoldenImage(folder_ + "shadow.png", 72, 32, true, [](int32_t x, int32_t y) {
            const int32_t dx = x % 24 - 12, dy = y % 8 - 4;
            // Each cell of 24 x 8 gets a flat ellipse: dx may reach 7 pixels on the middle line,
            // since 49 / 4 is 12 while 64 / 4 is already 16. Alpha 128 makes the blending with the
            // ground visible.
            return GoldenRgba{10, 10, 30, uint8_t(dx * dx / 4 + dy * dy < 16 ? 128 : 0)};
        });
        // The column counts match layouts of the cell table in the other test: 3 and 6 columns for
        // kind 0, 4 for kind 1 and 12 for kind 2, where 6 and 12 hold eight directions.
        const struct {
            const char* name;
            int32_t columns;
            int32_t seed;
        } sheets[] = {{"hero.png", 3, 0}, {"walker8.png", 6, 1}, {"stepT.png", 4, 2}, {"runTX.png", 12, 3}};
        for (const auto& sheet : sheets) {
            const int32_t seed = sheet.seed;
            WriteGoldenImage(folder_ + sheet.name, 24 * sheet.columns, 128, true,
                             [seed](int32_t x, int32_t y) { return GoldenSheetPixel(x, y, seed); });
        }
        WriteGoldenImage(folder_ + "statue$.png", 40, 48, true, [](int32_t x, int32_t y) {
            return GoldenRgba{200, uint8_t(x * 5), uint8_t(y * 5), uint8_t((x - 20) * (x - 20) + (y - 24) * (y - 28) < 400 ? 255 : 0)};
        });
    }

    // Layer cells: base tiles with holes on layer 0, autotiles of every shape
    // row and a digit beyond the image, and the special tiles.
    void BuildMap() {
        LoadEmptyMap(GOLDEN_MAP_W, GOLDEN_MAP_H);
        ActiveMap.LoopX = ActiveMap.LoopY = 1;
        ActiveMap.TilesetImageName = "tiles.png";
        ActiveMap.AutotileImageNames[0] = "autoA.png";  // autotile 2
        ActiveMap.AutotileImageNames[1] = "autoB.png";  // autotile 3
        auto& layers = ActiveMap.MapData.Layers;
        for (int32_t y = 0; y < GOLDEN_MAP_H; ++y)
            for (int32_t x = 0; x < GOLDEN_MAP_W; ++x) {
                // The ground uses tiles 0 to 23 only. The flagged tiles 24 to 27 and the tile 28
                // above the mixed cell are placed one by one below.
                layers[0][size_t(x)][size_t(y)] = (x + y * 3) % 24;
                layers[1][size_t(x)][size_t(y)] = layers[2][size_t(x)][size_t(y)] = MAP_EMPTY_CELL;
            }
        // Each value is autotile x 100000 plus four digits, one for each quarter. 304321 is
        // autotile 3 with the rows 4, 3, 2, 1. In 200569 only the first digit names a row of the
        // image.
        const int32_t autotiles[] = {200123, 201234, 202340, 203401, 204012, 304321, 301111, 200569};
        for (int32_t i = 0; i < 8; ++i) layers[0][size_t(i)][7] = autotiles[i];
        layers[1][7][5] = 26;   // bush under character 8
        layers[1][9][2] = 24;   // pass 1 above character 10's feet row
        layers[2][9][3] = 25;   // pass 2 over character 10
        layers[1][5][3] = 24;   // pass 1 in the row of character 7's head
        layers[1][0][0] = 27;   // mixed cell: pass 2 between two pass-0 layers
        layers[2][0][0] = 28;
        // In the second frame column 11 lies at 352 - 384 + 40 = 8 and row 9 at 288 - 296 = -8, so
        // this tile is seen across the wrap.
        layers[1][11][9] = 202222;  // an autotile on an upper layer at the wrap corner
        // The flags are kept in a member as well, because SceneText writes them out for the
        // reference. Base tile v has its flag at 32 + v.
        flags_.assign(64, 0);
        flags_[32 + 24] = TILE_FLAG_PASS_1;
        flags_[32 + 25] = TILE_FLAG_PASS_2;
        flags_[32 + 26] = TILE_FLAG_BUSH;
        flags_[32 + 27] = TILE_FLAG_PASS_2;
        ActiveMap.TileFlags = flags_;
    }

    // One table feeds both the events and the scene text, so the two drawings start from the same
    // values. Cells are whole and doubled to half cells on use. A tile of 0 or more replaces the
    // sheet, and -1 means that the file is used.
    struct GoldenCharacter {
        int32_t id;
        std::string file;
        int32_t eight, direction, pattern, walking, opacity, blend, cellX, cellY, height, shadow, tile;
    };

    void AddCharacters() {
        // Character 9 shows tile 5 and has no sheet; the "-" keeps its line in the scene text at
        // the same number of words. Character 7 is the one at opacity 128, and character 8 stands
        // in the bush cell (7, 5).
        characters_ = {
            {1, "hero.png", 0, 2, 1, 0, 255, 0, 1, 2, 0, 1, -1},
            {2, "walker8.png", 1, 7, 2, 0, 255, 0, 3, 2, 0, 255, -1},
            {3, "walker8.png", 1, 1, 0, 0, 255, 0, 5, 2, 0, 255, -1},
            {4, "stepT.png", 0, 4, 1, 1, 255, 0, 7, 2, 0, 255, -1},
            {5, "runTX.png", 1, 3, 2, 1, 255, 0, 1, 5, 0, 255, -1},
            {6, "statue$.png", 0, 2, 0, 0, 255, 0, 3, 5, 0, 255, -1},
            {7, "hero.png", 0, 6, 2, 0, 128, 0, 5, 4, 0, 1, -1},
            {8, "hero.png", 0, 8, 0, 0, 255, 0, 7, 5, 0, 255, -1},
            {9, "-", 0, 2, 0, 0, 255, 0, 8, 4, 0, 255, 5},
            {10, "hero.png", 0, 4, 1, 0, 255, 0, 9, 3, 0, 1, -1},
        };
        for (const GoldenCharacter& g : characters_) {
            Game_Event event;
            event.Id = g.id;
            if (g.tile < 0) SetCharacterGraphic(event, g.file);
            event.TileGraphic = g.tile;
            event.EightDirections = uint8_t(g.eight);
            event.Direction = int16_t(g.direction);
            event.Pattern = int16_t(g.pattern);
            event.Moving = uint8_t(g.walking);
            event.Opacity = int16_t(g.opacity);
            event.BlendMode = int16_t(g.blend);
            event.RangeBytes = {uint8_t(g.shadow)};
            PlaceAt(event, 2 * g.cellX, 2 * g.cellY);
            ActiveMap.Events.push_back(event);
        }
    }

    std::string SceneText() const {
        std::ostringstream s;
        s << "screen " << GOLDEN_SCREEN_W << " " << GOLDEN_SCREEN_H << "\ntile " << GOLDEN_TILE << "\n";
        s << "map " << GOLDEN_MAP_W << " " << GOLDEN_MAP_H << " 1 1\nflags";
        for (int32_t flag : flags_) s << " " << flag;
        s << "\n";
        for (int32_t layer = 0; layer < 3; ++layer) {
            s << "cells " << layer;
            // The text runs row by row, while the layers are indexed by column first. The loop
            // order is therefore part of the format that the reference reads.
            for (int32_t y = 0; y < GOLDEN_MAP_H; ++y)
                for (int32_t x = 0; x < GOLDEN_MAP_W; ++x)
                    s << " " << ActiveMap.MapData.Layers[size_t(layer)][size_t(x)][size_t(y)];
            s << "\n";
        }
        s << "tileset tiles.png\nautotile 2 autoA.png\nautotile 3 autoB.png\n";
        // These settings and the image lines repeat values from SetUp, WriteImages and the test
        // body. A change there has to be made here too, or the reference works out a different
        // scene.
        s << "setting frames 3\nsetting shadows 1\nsetting framestep 1\nshadow 1 shadow.png\n";
        for (const GoldenCharacter& g : characters_)
            s << "char " << g.id << " " << g.file << " " << g.eight << " " << g.direction << " " << g.pattern << " "
              << g.walking << " " << g.opacity << " " << g.blend << " " << 2 * g.cellX << " " << 2 * g.cellY << " "
              << g.height << " " << g.shadow << " " << g.tile << "\n";
        s << "panorama pano.png 13 -5 2\nfog fog.png -24 16 0 0 128\n";
        for (const GoldenFrame& f : frames_)
            s << "frame " << f.ScrollX << " " << f.ScrollY << " " << f.Counter << " " << f.Updates << "\n";
        return s.str();
    }

    // The scroll is in quarter pixels, as in ActiveMap. Updates is the number of scroll steps of
    // panorama and fog before this frame is drawn.
    struct GoldenFrame {
        int32_t ScrollX, ScrollY, Counter, Updates;
    };

    // The scene's order of drawing: panorama, pass 0, then row by row the
    // characters whose ground row ends in the row and the row's pass-1
    // layers, pass 2, fog.
    void DrawFrame(Game_TileMapRenderer& renderer, std::vector<Game_CharacterSprite>& sprites, Game_Panorama& panorama,
                   Game_Fog& fog) {
        Tovix::Graphics_ClearDrawScreenWhole();
        DrawPanorama(panorama);
        // From quarter pixels to whole ones: -160 becomes -40 for the second frame.
        renderer.ScrollX = ActiveMap.ScrollX / 4;
        renderer.ScrollY = ActiveMap.ScrollY / 4;
        // Clearing the bound makes pass 0 work out the visible rows for this frame. The row end
        // may only be read after that pass.
        RuntimeState.MapDrawBounds[0] = MAP_DRAW_BOUND_UNSET;
        DrawMapLayers(renderer, 0, -1);
        const int32_t rowEnd = RuntimeState.MapDrawBounds[3];
        for (int32_t row = -1; row < rowEnd; ++row) {
            for (Game_CharacterSprite& sprite : sprites) {
                const int32_t z = GetCharacterScreenZ(*FindMapCharacter(sprite.CharacterId));
                // Division that rounds down for negative values too. A ground at Z 64 gives 63 /
                // 32 = row 1. For Z 0 it is (-1 - 31) / 32 = -1, where plain division would give 0
                // and draw the character one row late.
                const int32_t groundRow = (z - 1 >= 0 ? z - 1 : z - 1 - (GOLDEN_TILE - 1)) / GOLDEN_TILE;
                if (groundRow == row) UpdateAndDrawCharacterSprite(sprite);
            }
            // The characters are sorted by screen row, but this pass wants a map row, so the
            // scrolled rows are added. At a scroll of 296 that is 9, and screen row 0 is map row
            // 9. Drawn after the characters, the row's tiles cover them.
            DrawMapLayers(renderer, 1, row + renderer.ScrollY / GOLDEN_TILE);
        }
        DrawMapLayers(renderer, 2, -1);
        DrawFog(fog);
    }

    void WriteDrawnFrame(const std::string& path) {
        const std::vector<uint32_t> screen = TestPlatform_ReadBackScreen(GOLDEN_SCREEN_W, GOLDEN_SCREEN_H);
        ASSERT_FALSE(screen.empty());
        std::vector<GoldenBytes> rows;
        for (int32_t y = 0; y < GOLDEN_SCREEN_H; ++y) {
            GoldenBytes row;
            for (int32_t x = 0; x < GOLDEN_SCREEN_W; ++x) {
                const uint32_t v = screen[size_t(y) * GOLDEN_SCREEN_W + size_t(x)];
                // The screen comes back as one number per pixel with red in the upper bits, and
                // the PNG wants the bytes in the order red, green, blue.
                row.insert(row.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
            }
            rows.push_back(row);
        }
        ASSERT_TRUE(ImageWriter::WriteFile(
            path, ImageWriter::PngSimple(GOLDEN_SCREEN_W, GOLDEN_SCREEN_H, 8, 2, rows, std::vector<int>(GOLDEN_SCREEN_H, 0))));
    }

    std::string folder_;
    std::vector<int32_t> flags_;
    std::vector<GoldenCharacter> characters_;
    std::vector<GoldenFrame> frames_;
};

TEST_F(MapDrawGolden, TwoFramesMatchTheReferencePixelForPixel) {
    // The reference runs natively beside the test program; where there is
    // no such program path (Windows) or no python3, the frame is not checked.
    std::error_code error;
    const fs::path script = fs::read_symlink("/proc/self/exe", error).parent_path() / "map_golden_reference.py";
    // The order saves work and noise: Python is started only when the program path was found and
    // the script lies beside it.
    if (error || !fs::exists(script, error) || std::system("python3 -c pass") != 0)
        GTEST_SKIP() << "no python3 or reference script";
    // The images must be on disk and named in the map before the renderer and the sprites are set
    // up, as both load their files then.
    WriteImages();
    BuildMap();
    AddCharacters();
    // The counters 20 and 40 give the animation frames 1 and 2. The second frame starts 40 pixels
    // left of the map and at Y 1184 / 4 = 296, which is 24 pixels above the lower edge. The scroll
    // offsets carry on from frame to frame, so it rests on 7 + 1 updates.
    frames_ = {{0, 0, 20, 7}, {-160, 4 * (GOLDEN_MAP_H * GOLDEN_TILE - 24), 40, 1}};

    Game_TileMapRenderer renderer;
    InitTileMapRenderer(renderer);
    std::vector<Game_CharacterSprite> sprites(characters_.size());
    for (size_t i = 0; i < sprites.size(); ++i) InitCharacterSprite(sprites[i], characters_[i].id);
    Game_Panorama panorama;
    Game_Fog fog;
    SystemState.Panorama[1] = SystemState.Panorama[2] = 0;
    // File name, X speed, Y speed and follow divisor. In seven updates the X speed alone adds 91
    // eighths, 11 pixels and a rest, so the handling of part pixels is tested too.
    SystemState.PanoramaFile = "pano.png\n13\n-5\n2";
    SystemState.FogFile = "fog.png\n-24\n16\n0";
    // These two values are set directly, not through the text. They are the 0 and the 128 that end
    // the fog line of the scene text.
    SystemState.Fog[3] = 0;
    SystemState.Fog[4] = 128;
    LoadPanoramaFile(panorama);
    LoadFogFile(fog);
    EXPECT_TRUE(MapFakes().Errors.empty()) << MapFakes().Errors.front();

    {
        // The stream is a temporary and closes here, so the reference finds the complete file.
        std::ofstream(folder_ + "scene.txt") << SceneText();
    }
    for (size_t i = 0; i < frames_.size(); ++i) {
        // The scroll position comes before the updates, because the panorama follows it inside
        // UpdatePanoramaScroll.
        ActiveMap.ScrollX = frames_[i].ScrollX;
        ActiveMap.ScrollY = frames_[i].ScrollY;
        ActiveMap.FrameCounter = frames_[i].Counter;
        for (int32_t k = 0; k < frames_[i].Updates; ++k) {
            UpdatePanoramaScroll(panorama);
            UpdateFogScroll(fog);
        }
        DrawFrame(renderer, sprites, panorama, fog);
        const std::string drawn = folder_ + "drawn-" + std::to_string(i + 1) + ".png";
        const std::string golden = folder_ + "golden-" + std::to_string(i + 1) + ".png";
        WriteDrawnFrame(drawn);
        // The reference gets the frame's index counted from 0, while the picture files are
        // numbered from 1. An exit status of 0 means that the frames match.
        const std::string command = "python3 " + script.string() + " " + folder_ + "scene.txt " + std::to_string(i) +
                                    " " + golden + " " + drawn;
        EXPECT_EQ(std::system(command.c_str()), 0) << "frame " << i + 1 << " differs: " << command;
    }
    EXPECT_TRUE(MapFakes().Errors.empty()) << MapFakes().Errors.front();
}

}  // namespace
