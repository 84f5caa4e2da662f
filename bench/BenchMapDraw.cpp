// The map scene and the map update.
// M1: one 640 x 480 frame of a map (tile size 32 and 16): three layers with
// base tiles and autotiles, 100 moving characters with per-pixel alpha, a
// panorama and fog at 128, software renderer, 32 bits. The same frame's
// draws (recorded once from ours) are replayed through SDL2's software
// renderer with SDL_RenderCopy for comparison; the characters move by one
// pixel a frame in both.
// M2: UpdateActiveMap and UpdatePlayer on a 200 x 200 map with 1,000 events
// that all step at once; time per frame, mean and worst.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <time.h>

#include "GameDataText.h"
#include "ImageWriter.h"
#include "TvGraphics.h"
#include "TvMemImg.h"
#include "TvSystem.h"
#include "data/BasicInfo.h"
#include "map/ActiveMap.h"
#include "map/CharacterSprite.h"
#include "map/MapHooks.h"
#include "map/MapSettings.h"
#include "map/PanoramaFog.h"
#include "map/Player.h"
#include "map/TileMapRenderer.h"
#include "picture/GraphicLoad.h"
#include "picture/GraphicsCalls.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"
#include "common/GameRandom.h"

namespace {

namespace fs = std::filesystem;
// Times a drawn map frame, the same frame replayed through SDL2, and the update of a crowded map.
// Formulas make the images once; they go out as PNG files for the game's loader and stay in memory
// as the pixels of the SDL textures. The game side works on globals (ActiveMap, RuntimeState,
// GraphicsCalls), so each benchmark resets them before building its map. Drawing needs a fixed
// order: library started, data folder set, images written, map built, then the scene that loads
// them. For the replay, the drawing calls are swapped for recorders during one frame.
constexpr int SCREEN_W = 640, SCREEN_H = 480;
// At tile size 32 the map is 1536 x 1280 pixels, at 16 it is 768 x 640, so it is larger than the
// screen at both sizes.
constexpr int MAP_W = 48, MAP_H = 40, SPRITES = 100;
// The upper layer draws tiles 32 to 43 of the tile set's 64.
constexpr int32_t UPPER_TILE_FIRST = 32;

// Four bytes a pixel, rows from the top without padding, also when Alpha is false. Alpha decides
// whether the PNG gets a fourth channel and whether the SDL replay may copy without blending.
struct Rgba {
    std::vector<uint8_t> Pixels;  // RGBA bytes
    int Width = 0, Height = 0;
    bool Alpha = true;
};

// Calls formula(x, y, p) once per pixel, row by row, with p at the pixel's four bytes, which start
// as 0.
template <typename Formula>
Rgba MakeImage(int width, int height, bool alpha, Formula formula) {
    Rgba image{std::vector<uint8_t>(size_t(width) * height * 4), width, height, alpha};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &image.Pixels[(size_t(y) * width + x) * 4];
            formula(x, y, p);
            // The formulas of the opaque images leave the fourth byte at 0, which the SDL side
            // would read as fully transparent.
            if (!alpha) p[3] = 255;
        }
    return image;
}

void WritePng(const std::string& path, const Rgba& image) {
    std::vector<ImageWriter::Bytes> rows;
    for (int y = 0; y < image.Height; ++y) {
        ImageWriter::Bytes row;
        for (int x = 0; x < image.Width; ++x) {
            const uint8_t* p = &image.Pixels[(size_t(y) * image.Width + x) * 4];
            // Without alpha the row holds three bytes a pixel, which has to agree with colour type
            // 2 (RGB) passed below; with alpha it is four bytes and type 6 (RGBA).
            row.insert(row.end(), p, p + (image.Alpha ? 4 : 3));
        }
        rows.push_back(row);
    }
    ImageWriter::WriteFile(path, ImageWriter::PngSimple(uint32_t(image.Width), uint32_t(image.Height), 8,
                                                        image.Alpha ? 6 : 2, rows, std::vector<int>(size_t(image.Height), 0)));
}

// The scene's images for a tile size, written into a fresh data folder.
std::map<std::string, Rgba> WriteSceneImages(int t, const std::string& folder) {
    std::map<std::string, Rgba> images;
    images["tiles.png"] = MakeImage(8 * t, 8 * t, true, [t](int x, int y, uint8_t* p) {
        // Tile number, counted along rows of eight. At t = 32 the pixel (40, 70) gives 1 + 8 * 2 =
        // 17.
        const int v = x / t + 8 * (y / t);
        p[0] = uint8_t(v * 37 + x), p[1] = uint8_t(v * 71 + y), p[2] = uint8_t(x ^ y);
        // Tiles 0 to 31 are opaque; from 32 on, a third of the pixels are holes. BuildDrawScene
        // relies on this split: it fills the bottom layer from the first half and the upper layer
        // from the second.
        p[3] = (v >= 32 && (x + y) % 3 == 0) ? 0 : 255;
    });
    for (const char* name : {"autoA.png", "autoB.png"})
        images[name] = MakeImage(3 * t, 5 * t, true, [name](int x, int y, uint8_t* p) {
            // name[4] is the letter A or B, so the two sheets differ slightly in red.
            p[0] = uint8_t(x * 3 + name[4]), p[1] = uint8_t(y * 2), p[2] = uint8_t(x + y), p[3] = 255;
        });
    images["hero.png"] = MakeImage(72, 128, true, [](int x, int y, uint8_t* p) {
        // The sheet is 3 x 4 cells of 24 x 32 pixels. In each cell a body of 18 x 28 pixels is
        // visible, and every fifth diagonal of it has alpha 128, so a character mixes skipped,
        // opaque and blended pixels.
        const int cx = x % 24, cy = y % 32;
        p[0] = uint8_t(x * 3), p[1] = uint8_t(y * 2), p[2] = 90;
        p[3] = (cx < 3 || cx > 20 || cy < 4) ? 0 : ((cx + cy) % 5 == 0 ? 128 : 255);
    });
    // The panorama is 64 pixels larger than the screen each way, while the fog below has exactly
    // the screen's size.
    images["pano.png"] = MakeImage(704, 544, false, [](int x, int y, uint8_t* p) {
        p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x + y);
    });
    images["fog.png"] = MakeImage(640, 480, false, [](int x, int y, uint8_t* p) {
        p[0] = uint8_t(255 - y / 2), p[1] = uint8_t(x / 3), p[2] = 200;
    });
    // Folder and name are joined as they are, so the folder must end in a slash. The images are
    // returned as well because the SDL replay builds its textures from them.
    for (const auto& [name, image] : images) WritePng(folder + name, image);
    return images;
}

// Replaces the game's global state, so nothing from an earlier benchmark or repetition carries
// over. TileSize and MapHooks are not touched here: callers set the first, and
// MapUpdate_1000Events puts the second back itself.
void ResetGlobals() {
    ActiveMap = Game_ActiveMap();
    Player = Game_Player();
    SystemState = Game_SystemState();
    RuntimeState = Game_RuntimeState();
    BasicInfo = Game_BasicInfo();
    // Matches the three cells in a row of hero.png.
    BasicInfo.Bytes[BASIC_BYTE_PATTERN_COUNT] = 3;
    ScreenWidth = SCREEN_W;
    ScreenHeight = SCREEN_H;
    ScreenMagnification = 1;
    FrameStep = 1;
}

void LoadEmptyMap(int width, int height) {
    Game_MapData data;
    std::string error;
    GameDataWriter::MapFromText("width " + std::to_string(width) + "\nheight " + std::to_string(height) + "\n", &data,
                                &error);
    ActiveMap.MapId = 1;
    ActiveMap.MapData = std::move(data);
    // One entry for each of the tile set's 8 x 8 tiles, so valid indices are 0 to 63.
    ActiveMap.TileFlags.assign(64, 0);
    ActiveMap.TileTags.assign(64, 0);
}

// The map, its 100 characters and the layers' settings.
void BuildDrawScene(int t) {
    // Must come first, as it replaces the ActiveMap that the rest fills.
    ResetGlobals();
    TileSize = t;
    LoadEmptyMap(MAP_W, MAP_H);
    ActiveMap.TilesetImageName = "tiles.png";
    ActiveMap.AutotileImageNames[0] = "autoA.png";
    ActiveMap.AutotileImageNames[1] = "autoB.png";
    // Two of the upper layer's tiles (32 to 43) are drawn with the rows'
    // middle layers. The flags are indexed by the cell's tile number, within
    // the tile set's 64: written at 72 and 73 they fell past the table's end
    // and overwrote the heap, which later ended a run with repetitions
    // silently.
    ActiveMap.TileFlags[UPPER_TILE_FIRST + 8] = TILE_FLAG_PASS_1;
    ActiveMap.TileFlags[UPPER_TILE_FIRST + 9] = TILE_FLAG_PASS_2;
    // With the fixed seed, the drawing benchmark and the SDL replay get the same map and
    // characters for a given tile size.
    std::mt19937 rng(5);
    auto& layers = ActiveMap.MapData.Layers;
    for (int x = 0; x < MAP_W; ++x)
        for (int y = 0; y < MAP_H; ++y) {
            // The bottom layer has no empty cell and uses the opaque tiles 0 to 31.
            layers[0][size_t(x)][size_t(y)] = int32_t(rng() % 32);
            // About half of the cells are autotiles: 2 or 3 times 100000 plus four digits from 0
            // to 4, for example 203041. The rest are empty.
            layers[1][size_t(x)][size_t(y)] =
                rng() % 2 ? int32_t((2 + rng() % 2) * 100000 + (rng() % 5) * 1000 + (rng() % 5) * 100 +
                                    (rng() % 5) * 10 + rng() % 5)
                          : MAP_EMPTY_CELL;
            // About a quarter of the cells get a tile from 32 to 43, which includes the two
            // flagged above (40 and 41).
            layers[2][size_t(x)][size_t(y)] = rng() % 4 == 0 ? int32_t(UPPER_TILE_FIRST + rng() % 12) : MAP_EMPTY_CELL;
        }
    for (int i = 0; i < SPRITES; ++i) {
        Game_Event event;
        // Ids run from 1 in the order of the vector, so event i + 1 is at index i.
        event.Id = i + 1;
        SetCharacterGraphic(event, "hero.png");
        event.EightDirections = 0;
        event.RangeBytes = {255};
        // Cycles through 2, 4, 6 and 8, so all four directions appear equally often.
        event.Direction = int16_t(2 + 2 * (i % 4));
        // Cells count half tiles, so the doubling puts each character on a whole tile. At t = 32,
        // x is one of the tiles 0 to 17 and y one of 1 to 13, which keeps the characters on the 20
        // x 15 tile screen.
        event.CellX = int32_t(2 * (rng() % (SCREEN_W / t - 2)));
        event.CellY = int32_t(2 * (1 + rng() % (SCREEN_H / t - 2)));
        // The fine position is taken from the cell's target, so the character starts at rest on
        // its tile. It has to follow the assignment of the cell.
        event.FineX = CharacterTargetFineX(event);
        event.FineY = CharacterTargetFineY(event);
        ActiveMap.Events.push_back(event);
    }
    // File name and two numbers, separated by line breaks. Both strings must be set before a
    // MapScene is made, because its constructor loads the two files.
    SystemState.PanoramaFile = "pano.png\n5\n3";
    SystemState.FogFile = "fog.png\n-7\n2";
    SystemState.Fog[4] = 128;
}

// Keeps the library running in software mode for as long as the object lives. Declare it before a
// MapScene, so that the scene is destroyed first.
struct Software {
    Software() {
        // The renderer, the screen mode and the image kind are chosen before Graphics_StartUp.
        Tovix::Graphics_SetHardwareRenderingFlag(0);
        Tovix::Graphics_SetScreenMode(SCREEN_W, SCREEN_H, 32, 0);
        Tovix::MemImg_SetDefaultKind(1);
        Tovix::Graphics_StartUp();
        Tovix::LibraryState.Initialised = 1;
        Tovix::Graphics_SelectDrawScreen(Tovix::GRAPHICS_SCREEN_BACK);
    }
    ~Software() {
        // The loaded images are released while the library is still running.
        ReleaseAllGraphics();
        Tovix::Graphics_ShutDown();
        Tovix::LibraryState.Initialised = 0;
    }
};

// The drawable side of the map in ActiveMap. Sprites[i] belongs to ActiveMap.Events[i], and Draw
// relies on that pairing, so events must not be added, removed or reordered after construction.
struct MapScene {
    Game_TileMapRenderer Renderer;
    std::vector<Game_CharacterSprite> Sprites;
    Game_Panorama Panorama;
    Game_Fog Fog;
    // Indices into Sprites, grouped by screen row. Kept as a member so that clearing the lists
    // retains their memory from frame to frame.
    std::vector<std::vector<int32_t>> RowSprites;

    MapScene() {
        InitTileMapRenderer(Renderer);
        Sprites.resize(ActiveMap.Events.size());
        for (size_t i = 0; i < Sprites.size(); ++i) InitCharacterSprite(Sprites[i], ActiveMap.Events[i].Id);
        LoadPanoramaFile(Panorama);
        LoadFogFile(Fog);
    }

    // Panorama, lower layers, then row by row the characters standing in
    // the row and the row's middle layers, the upper layers and fog.
    void Draw() {
        // The scrolls advance here, so each call of Draw counts as one frame.
        UpdatePanoramaScroll(Panorama);
        UpdateFogScroll(Fog);
        DrawPanorama(Panorama);
        // Scroll positions are in quarter pixels, the renderer's in pixels: 400 becomes 100.
        Renderer.ScrollX = ActiveMap.ScrollX / 4;
        Renderer.ScrollY = ActiveMap.ScrollY / 4;
        DrawMapLayers(Renderer, 0, -1);
        const int32_t rows = RuntimeState.MapDrawBounds[3] + 1;
        RowSprites.resize(size_t(rows + 1));
        for (auto& row : RowSprites) row.clear();
        for (size_t i = 0; i < Sprites.size(); ++i) {
            const int32_t z = GetCharacterScreenZ(ActiveMap.Events[i]);
            // With TileSize 32, z = 32 gives list 1 and z = 33 gives list 2. The clamp puts
            // characters above the screen into list 0 and those below into list rows, which the
            // loop under this one does not reach. Within a list the characters keep the order of
            // the events.
            const int32_t row = std::clamp((z - 1) / TileSize + 1, 0, rows);
            RowSprites[size_t(row)].push_back(int32_t(i));
        }
        for (int32_t row = -1; row < rows - 1; ++row) {
            // List row + 1 is drawn before the middle layers of that row, so those tiles cover
            // characters standing in it, while characters of lower rows are drawn over them. The
            // pass for row -1 takes list 0.
            for (int32_t index : RowSprites[size_t(row + 1)]) UpdateAndDrawCharacterSprite(Sprites[size_t(index)]);
            // Turns the screen row into a map row: with ScrollY = 64 and TileSize 32, row 0 is map
            // row 2.
            DrawMapLayers(Renderer, 1, row + Renderer.ScrollY / TileSize);
        }
        DrawMapLayers(Renderer, 2, -1);
        DrawFog(Fog);
    }
};

void MoveCharacters(int frame) {
    // Four fine units are one pixel. The offset is computed afresh from the cell's target, so it
    // does not add up: it runs from 0 to 31 pixels and starts again at frame 32.
    for (Game_Event& event : ActiveMap.Events) event.FineX = CharacterTargetFineX(event) + 4 * (frame % 32);
}

void MapDraw_Frame(benchmark::State& state) {
    const int t = int(state.range(0));
    Software software;
    // The tile size is part of the folder's name because the same file names hold images of
    // different sizes.
    const fs::path folder = fs::temp_directory_path() / ("tovix-bench-mapdraw-" + std::to_string(t));
    fs::create_directories(folder);
    // The slash is needed here, since file names are appended directly.
    DataFolderPrefix = folder.string() + "/";
    WriteSceneImages(t, DataFolderPrefix);
    BuildDrawScene(t);
    MapScene scene;
    int frame = 0;
    for (auto _ : state) {
        MoveCharacters(frame++);
        // UpdateActiveMap is not run in this loop, so the frame counter is moved on by hand.
        ActiveMap.FrameCounter += 1;
        scene.Draw();
        benchmark::ClobberMemory();
    }
}

// ---- the same frame through SDL2 ----

struct RecordedDraw {
    // The sheet's file name and a rectangle in it stand for the graph, because the handles are
    // useless once the library is shut down.
    std::string Name;
    // Both have the same width and height, so the replay does not scale.
    SDL_Rect Source, Target;
    int Mode, Parameter;
    bool Sprite;
};

// Points at the list being filled while RecordFrame runs. The recording state sits outside the
// functions because the replacement calls are lambdas without captures.
std::vector<RecordedDraw>* Recording = nullptr;
// For each graph handle, the sheet it was cut from and its rectangle there.
std::map<Tovix::HANDLE_ID, std::pair<std::string, SDL_Rect>> GraphRects;
// The blend mode last set by the frame, which applies to the draws after it until the next change.
int RecordMode = 0, RecordParameter = 255;
bool RecordingSprite = false;

void Record(int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t w, int32_t h, Tovix::HANDLE_ID graph, bool part) {
    const auto found = GraphRects.find(graph);
    // A graph missing from the table is passed over without an entry in the list.
    if (found == GraphRects.end()) return;
    SDL_Rect source = found->second.second;
    // The part is given relative to the graph, which may itself be a cell of a sheet: sx = 4 in a
    // cell at x = 24 becomes 28.
    if (part) source = {source.x + sx, source.y + sy, w, h};
    if (source.w <= 0 || source.h <= 0) return;
    Recording->push_back({found->second.first, source, {x, y, source.w, source.h}, RecordMode, RecordParameter,
                          RecordingSprite});
}

// Must run after the images are loaded and before the frame is recorded, as Record finds nothing
// for a handle that is not listed here.
void MapGraphRects() {
    GraphRects.clear();
    for (const auto& [name, index] : LoadedGraphics.NameTable) {
        const auto& entry = LoadedGraphics.Entries[size_t(index)];
        int w = 0, h = 0;
        GraphicsCalls.QueryGraphSize(entry[0], &w, &h);
        // Entry 0 is the whole sheet; the entries after it are its cells.
        GraphRects[entry[0]] = {name, SDL_Rect{0, 0, w, h}};
        const int columns = LoadedGraphics.ColumnCounts[size_t(index)], rows = LoadedGraphics.RowCounts[size_t(index)];
        if (columns < 1 || rows < 1) continue;
        for (size_t k = 1; k < entry.size(); ++k) {
            // Cells are numbered along the rows. In a 72 x 128 sheet split 3 x 4, k = 5 gives c =
            // 1 and r = 1, the rectangle at (24, 32) of 24 x 32 pixels.
            const int c = int(k - 1) % columns, r = int(k - 1) / columns;
            GraphRects[entry[k]] = {name, SDL_Rect{c * (w / columns), r * (h / rows), w / columns, h / rows}};
        }
    }
}

// Runs one normal Draw with three entries of the call table replaced, so the list holds what the
// game asks for, in its order. The scene must be fully loaded.
std::vector<RecordedDraw> RecordFrame(MapScene& scene) {
    std::vector<RecordedDraw> draws;
    Recording = &draws;
    MapGraphRects();
    const Game_GraphicsCalls saved = GraphicsCalls;
    GraphicsCalls.SetBlendMode = [](int32_t mode, int32_t parameter) {
        RecordMode = mode, RecordParameter = parameter;
        return 0;
    };
    // The last argument is not kept: the replay decides on blending from the mode and the image's
    // alpha.
    GraphicsCalls.DrawImageAt = [](int32_t x, int32_t y, Tovix::HANDLE_ID graph, int32_t) {
        Record(x, y, 0, 0, 0, 0, graph, false);
        return 0;
    };
    GraphicsCalls.DrawImagePart = [](int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t w, int32_t h,
                                     Tovix::HANDLE_ID graph, int32_t) {
        Record(x, y, sx, sy, w, h, graph, true);
        return 0;
    };
    // Sprites are recognised by their sheet.
    scene.Draw();
    // The table is global, so the real calls must be back before anything else draws.
    GraphicsCalls = saved;
    for (RecordedDraw& draw : draws) draw.Sprite = draw.Name == "hero.png";
    Recording = nullptr;
    return draws;
}

void Sdl2Software_MapFrame(benchmark::State& state) {
    const int t = int(state.range(0));
    std::vector<RecordedDraw> draws;
    std::map<std::string, Rgba> images;
    {
        // The library runs just inside this block. What leaves it, the draws and the images, holds
        // no handles.
        Software software;
        const fs::path folder = fs::temp_directory_path() / ("tovix-bench-mapdraw-" + std::to_string(t));
        fs::create_directories(folder);
        DataFolderPrefix = folder.string() + "/";
        images = WriteSceneImages(t, DataFolderPrefix);
        BuildDrawScene(t);
        MapScene scene;
        draws = RecordFrame(scene);
    }
    // 32 bits a pixel, like the screen of the other side.
    SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, SCREEN_W, SCREEN_H, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(screen);
    std::map<std::string, SDL_Texture*> textures;
    std::vector<SDL_Surface*> surfaces;
    for (auto& [name, image] : images) {
        // The surface uses the image's memory without copying it, so images must outlive the
        // surfaces. On a little-endian machine ABGR8888 is the byte order R, G, B, A.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(image.Pixels.data(), image.Width, image.Height, 32,
                                                                  image.Width * 4, SDL_PIXELFORMAT_ABGR8888);
        surfaces.push_back(surface);
        textures[name] = SDL_CreateTextureFromSurface(renderer, surface);
    }
    int frame = 0;
    for (auto _ : state) {
        // The same 0 to 31 pixels as MoveCharacters, so one recorded frame serves for all.
        const int shift = frame++ % 32;
        for (const RecordedDraw& draw : draws) {
            SDL_Texture* texture = textures[draw.Name];
            // A plain copy is allowed when the image has no alpha channel and the draw used mode
            // 0.
            const bool opaque = !images[draw.Name].Alpha && draw.Mode == 0;
            SDL_SetTextureBlendMode(texture, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            // Mode 1 carries its strength in the parameter; other modes are replayed at full
            // strength.
            SDL_SetTextureAlphaMod(texture, Uint8(draw.Mode == 1 ? draw.Parameter : 255));
            SDL_Rect target = draw.Target;
            // Characters move; panorama, fog and tiles stay where they were recorded.
            if (draw.Sprite) target.x += shift;
            SDL_RenderCopy(renderer, texture, &draw.Source, &target);
        }
        // SDL queues render commands, so without the flush the work could fall outside the frame
        // being timed.
        SDL_RenderFlush(renderer);
        benchmark::ClobberMemory();
    }
    state.counters["draws"] = double(draws.size());
    // Textures belong to the renderer and go before it; the screen surface is what the renderer
    // draws into and goes last.
    for (auto& [name, texture] : textures) SDL_DestroyTexture(texture);
    for (SDL_Surface* surface : surfaces) SDL_FreeSurface(surface);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(screen);
}

// ---- M2: the map update ----

// The game's own random source, as the map links install it: without it
// every random step goes the same way and the events jam at one edge.
int32_t GameRandomStep() { return GameRandom(GAME_RANDOM_NEXT); }

// Runs the update alone. No library is started and no image written, as nothing is drawn.
void MapUpdate_1000Events(benchmark::State& state) {
    ResetGlobals();
    TileSize = 32;
    LoadEmptyMap(200, 200);
    ActiveMap.TileFlags.assign(64, 0);
    MapHooks.Random = GameRandomStep;
    // The game's generator drives the steps, rng below the starting places. Both seeds are fixed
    // so that runs can be compared.
    GameRandom(GAME_RANDOM_SET_SEED, 9);
    std::mt19937 rng(9);
    for (int i = 0; i < 1000; ++i) {
        Game_Event event;
        event.Id = i + 1;
        SetCharacterGraphic(event, "hero.png");
        event.PassThrough = 0;
        event.MoveType = MOVE_TYPE_RANDOM;
        event.Frequency = 0;
        event.Speed = 4;
        // Even half-tile positions across the whole 200 x 200 map. Two events may get the same
        // cell, as nothing here looks for duplicates.
        event.CellX = int32_t(2 * (rng() % 200));
        event.CellY = int32_t(2 * (rng() % 200));
        event.FineX = CharacterTargetFineX(event);
        event.FineY = CharacterTargetFineY(event);
        ActiveMap.Events.push_back(event);
    }
    // 200 half tiles is tile 100, the middle of the map.
    Player.CellX = Player.CellY = 200;
    Player.FineX = CharacterTargetFineX(Player);
    Player.FineY = CharacterTargetFineY(Player);
    // Thread CPU time beside the wall clock: on a loaded machine the worst
    // wall-clock frame is mostly time the thread was not running.
    auto cpuMicroseconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
    };
    // -1 marks that no frame has been timed yet.
    double total = 0, worst = 0, first = -1, worstCpu = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuMicroseconds();
        UpdateActiveMap(ActiveMap);
        UpdatePlayer(Player, true, true);
        // Taken before the statistics are updated, so the wall time covers the two updates and one
        // reading of the CPU clock.
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        total += us;
        worst = std::max(worst, us);
        worstCpu = std::max(worstCpu, cpuMicroseconds() - cpuStart);
        if (first < 0) first = us;  // every event starts a step in this frame
        ++frames;
    }
    int moving = 0;
    // Shows whether the events were still walking at the end: a count near zero would mean the
    // later frames measured a standing crowd.
    for (const Game_Event& event : ActiveMap.Events) moving += event.Moving ? 1 : 0;
    state.counters["mean_us"] = frames ? total / double(frames) : 0;
    state.counters["worst_us"] = worst;
    state.counters["first_frame_us"] = first;
    state.counters["worst_cpu_us"] = worstCpu;
    state.counters["moving_last_frame"] = moving;
    // Put back by hand because ResetGlobals leaves the hooks alone.
    MapHooks.Random = IdleMapHooks.Random;
}

}  // namespace

// The argument is the tile size.
BENCHMARK(MapDraw_Frame)->Arg(32)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(Sdl2Software_MapFrame)->Arg(32)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(MapUpdate_1000Events)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
