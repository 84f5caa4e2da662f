// The play scene: the one object that owns the drawing state of the map and
// its characters, the message and choice windows, the frame loop's timing
// fields and the scene table. DrawMapScene draws the map part of a frame,
// interleaving the characters with the upper tile layers row by row through
// three lists of depth buckets.
#pragma once
#include <cstdint>
#include <vector>

#include "map/CharacterSprite.h"
#include "map/PanoramaFog.h"
#include "map/TileMapRenderer.h"
#include "message/MessageWindow.h"

// Set when the scene has made its sprites anew.
extern uint8_t SpritesRebuiltFlag;
// Raised when the panorama's image changed; cleared when a scene is built.
extern uint8_t PanoramaChangeMarker;
// The scene's panorama and fog, for the commands that change them; null
// while no scene exists.
extern Game_Panorama* ScenePanorama;
extern Game_Fog* SceneFog;
// The scene's fog or panorama loads the image of the settings' number at
// once (system variables 61 and 66); nothing without a scene.
void LoadSceneFog();
void LoadScenePanorama();

// Item numbers of the draw order.
enum : int32_t {
    DRAW_ITEM_END = -1,
    DRAW_ITEM_PLAYER = -10,
    DRAW_ITEM_FIRST_PARTY = -11,  // -11 to -15: party members 0 to 4
    DRAW_ITEM_LAST_PARTY = -15,
    DRAW_ITEM_ROW_BASE = -1000,  // -1000 - r: the upper layers of row r
};

struct Game_DrawOrderLists {
    std::vector<std::vector<int32_t>> Lists[3];
    // The number of buckets in use in each list (the vectors keep their
    // storage between frames).
    int32_t BucketCount = 0;
    int32_t BucketCursor = 0;
    int32_t ItemCursor = 0;
    int32_t ListCursor = 0;
    int32_t RowLimit = 0;
    // Pixels per bucket: 2, 4, 5 or 4 for tiles of 16, 32, 40 and 48; never 0.
    int32_t BucketHeight = 4;
    int32_t BucketOffset = 0;
    // Values the walk uses, fixed by the build.
    int32_t VisibleRows = 0;
    int32_t ViewPercent = 100;
};

struct Game_Scene;
using Game_SceneFunction = void (*)(Game_Scene& scene);

struct Game_Scene {
    Game_CharacterSprite PlayerSprite;
    std::vector<Game_CharacterSprite> PartySprites;
    Game_TileMapRenderer TileMapRenderer;
    Game_Panorama Panorama;
    Game_Fog Fog;
    std::vector<Game_CharacterSprite> EventSprites;
    Game_DrawOrderLists DrawOrder;
    Game_MessageWindow MessageWindow;
    Game_ChoiceWindow ChoiceWindow;

    // Frame timing (the frame loop).
    uint8_t DrawThisFrame = 1;
    float DrawWeightSum = 0.0f;
    int32_t LastFrameStartMs = 0;
    int32_t FrameTimeMs = 0;
    int32_t BaseFrameTimeMs = 0;
    int32_t ThreeFrameTimeMs = 0;
    int32_t RecentFrameDurations[3] = {};
    uint64_t LastFrameStampUs = 0;
    uint8_t FlipPending = 0;

    // Entry 0 does nothing, entry 1 runs the frame loop.
    Game_SceneFunction SceneTable[2] = {};
    int32_t PixelScrollX = 0;
    int32_t PixelScrollY = 0;

    Game_Scene();
};

// Pixels per depth bucket for a tile size byte: an eighth of 16, 32 or 40,
// a twelfth of 48; any other size gives the 32-pixel value, never 0.
int32_t BucketHeightForTileSize(int32_t tileSize);

void RebuildMapSprites(Game_Scene& scene);
void ResetSceneWindows(Game_Scene& scene);
void ReleaseSceneMembers(Game_Scene& scene);
void DrawMapScene(Game_Scene& scene);
void BuildDrawOrderBuckets(Game_DrawOrderLists& lists);
int32_t NextDrawOrderItem(Game_DrawOrderLists& lists, int32_t pixelScrollY);
// The start row of the draw-order walk for a map scroll (quarter pixels).
int32_t DrawOrderStartRow(int32_t scrollY);
