/*
 * Keeps the map scene's sprites, tile renderer, panorama and fog, and draws the map part of a
 * frame in depth order. A rebuild fills the scene from Player and ActiveMap and publishes its two
 * layers through globals; the release withdraws them. Each frame, DrawMapScene draws the back
 * layers, sorts the characters into buckets by screen row, then pulls items one at a time, so that
 * a character falls before or after the upper tiles of a row. The build must come before the walk,
 * because it sets the cursors, offset and bucket count that the walk relies on.
 */
#include "startup/GameScene.h"

#include <algorithm>

#include "TvGraphics.h"
#include "TvMask.h"
#include "data/BasicInfo.h"
#include "map/ActiveMap.h"
#include "map/Player.h"
#include "picture/GraphicsCalls.h"
#include "picture/MaskScreen.h"
#include "picture/PictureList.h"
#include "picture/RuntimeState.h"
#include "picture/ScreenTone.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"

using namespace Tovix;

uint8_t SpritesRebuiltFlag = 0;
uint8_t PanoramaChangeMarker = 0;
// Both pointers lead into a scene object itself, so that scene must stay at its address while they
// are set.
Game_Panorama* ScenePanorama = nullptr;
Game_Fog* SceneFog = nullptr;

namespace {

constexpr int32_t PARTY_SPRITE_COUNT = 5;
constexpr int32_t LOWEST_BAND_LIMIT = -100000;
constexpr int32_t LOWEST_DRAWN_BAND_START = -99999;
// The walk takes the lists in this order, and tile rows are handed out during the middle one, so
// upper-list characters come after all of them.
enum : int32_t { DRAW_LIST_LOWER = 0, DRAW_LIST_MIDDLE = 1, DRAW_LIST_UPPER = 2 };

int32_t TileSizeByte() { return BasicInfo.Bytes.empty() ? TileSize : BasicInfo.Bytes[BASIC_BYTE_TILE_SIZE]; }

// For example, 32 / 4 gives 8 and 48 / 4 gives 12. The minimum of 1 matters because the walk
// divides and takes remainders by it.
int32_t BucketsPerRow(const Game_DrawOrderLists& lists) { return std::max(TileSizeByte() / lists.BucketHeight, 1); }

// Brightness for the screen tone: a channel of 0 or less darkens.
void ApplyToneBrightness() { ApplyScreenTone(SystemState, false, false, nullptr); }

Game_CharacterSprite SpriteFor(int32_t characterId) {
    Game_CharacterSprite sprite;
    InitCharacterSprite(sprite, characterId);
    return sprite;
}

void ClearLayers(Game_Scene& scene) {
    ResetImageLayer(scene.Panorama);
    ResetImageLayer(scene.Fog);
    ScenePanorama = &scene.Panorama;
    SceneFog = &scene.Fog;
}

// An item whose bucket is out of range is dropped and so not drawn this frame.
void AddItem(Game_DrawOrderLists& lists, int32_t list, int32_t bucket, int32_t item) {
    if (bucket < 0 || bucket >= lists.BucketCount) return;
    lists.Lists[list][size_t(bucket)].push_back(item);
}

// The bucket of a drawing row: the row over the bucket height, wrapped to
// the bucket count.
int32_t BucketOfRow(int32_t row, int32_t height, int32_t count) {
    const int32_t b = row / height;
    // The second remainder brings negative rows into range: row -8 with height 4 and count 168
    // gives -2, then 166.
    return count > 0 ? ((b % count) + count) % count : 0;
}

// At least 1, since the build and the walk both divide by it.
int32_t ViewPercent(const Game_ActiveMap& map) { return std::max(map.ViewZoom, 1); }

}  // namespace

int32_t BucketHeightForTileSize(int32_t tileSize) {
    switch (tileSize) {
        case 16:
        case 32:
        case 40: return tileSize / 8;
        case 48: return 48 / 12;
        default: return 4;  // never 0: the walk divides by it
    }
}

Game_Scene::Game_Scene() {
    PanoramaChangeMarker = 0;
    // The height is chosen when the scene is made, while BucketsPerRow reads the tile size byte on
    // every call; the two must agree.
    DrawOrder.BucketHeight = BucketHeightForTileSize(TileSizeByte());
    RebuildMapSprites(*this);
}

// The sprites' graphics live in the loaded-graphics list, which the reload
// and the map change release; a sprite is made anew by value.
void RebuildMapSprites(Game_Scene& scene) {
    // The old links go first, because the sprites they belong to are overwritten below.
    UnlinkCharacterSprites();
    scene.PlayerSprite = SpriteFor(CHARACTER_ID_PLAYER);
    SpritesRebuiltFlag = 1;
    // There are always five entries, so that index k stays party member k even when the party is
    // smaller.
    scene.PartySprites.assign(PARTY_SPRITE_COUNT, Game_CharacterSprite());
    for (int32_t k = 0; k < PARTY_SPRITE_COUNT; ++k) {
        if (size_t(k) >= Player.Party.size()) continue;
        scene.PartySprites[size_t(k)] = SpriteFor(CHARACTER_ID_FIRST_PARTY - k);
        Player.Party[size_t(k)].SpriteFlag = 1;
    }
    scene.EventSprites.clear();
    // Sprites follow the order of ActiveMap.Events, because the draw order passes an event's index
    // and DrawMapScene uses it as the sprite's index.
    for (Game_Event& event : ActiveMap.Events) scene.EventSprites.push_back(SpriteFor(event.Id));
    // Each sprite's first update linked its character to a sprite that was
    // then copied into the lists.
    LinkCharacterSprite(scene.PlayerSprite);
    // Linking waits until the lists are full, since a growing vector moves its elements.
    for (const Game_CharacterSprite& sprite : scene.PartySprites) LinkCharacterSprite(sprite);
    for (const Game_CharacterSprite& sprite : scene.EventSprites) LinkCharacterSprite(sprite);
    scene.TileMapRenderer = Game_TileMapRenderer();
    InitTileMapRenderer(scene.TileMapRenderer);
    ClearLayers(scene);
}

void ResetSceneWindows(Game_Scene& scene) {
    SetUpMessageWindow(scene.MessageWindow);
    SetUpChoiceWindow(scene.ChoiceWindow);
    Mask_CreateScreen();
    Mask_EnableMasking(0);
}

void LoadSceneFog() {
    if (SceneFog != nullptr) LoadFogByNumber(*SceneFog);
}

void LoadScenePanorama() {
    if (ScenePanorama != nullptr) LoadPanoramaByNumber(*ScenePanorama);
}

void ReleaseSceneMembers(Game_Scene& scene) {
    // The scene goes: nothing may load into its layers any more.
    if (ScenePanorama == &scene.Panorama) ScenePanorama = nullptr;
    // Cleared only when it still points into this scene, so releasing an old scene leaves a newer
    // one's layer published.
    if (SceneFog == &scene.Fog) SceneFog = nullptr;
    UnlinkCharacterSprites();
    // The renderer goes with the scene; the autotile queries must not read it
    // before a new scene's first tile pass publishes its own.
    if (PublishedTileMapRenderer == &scene.TileMapRenderer) PublishedTileMapRenderer = nullptr;
    // BucketCount keeps its value while the lists become empty, so they must be built again before
    // the next walk.
    for (auto& list : scene.DrawOrder.Lists) list.clear();
    scene.EventSprites.clear();
    scene.TileMapRenderer = Game_TileMapRenderer();
    scene.PartySprites.clear();
    scene.PlayerSprite = Game_CharacterSprite();
}

void BuildDrawOrderBuckets(Game_DrawOrderLists& lists) {
    const Game_ActiveMap& map = ActiveMap;
    const int32_t screenHeight = ScreenHeight / std::max(ScreenMagnification, 1);
    const int32_t tile = std::max(TileSize, 1);
    const int32_t visible = screenHeight / tile;
    const int32_t bpt = BucketsPerRow(lists);
    int32_t rowLimit = visible + 2;
    lists.BucketCursor = lists.ItemCursor = lists.ListCursor = 0;
    lists.BucketOffset = 0;
    lists.VisibleRows = visible;
    lists.ViewPercent = ViewPercent(map);
    const int32_t p = lists.ViewPercent;
    if (SystemState.DrawRangeA == 1 || SystemState.DrawRangeB == 1) {
        // At least one row of lead is kept above the screen. With -1, tiles of 32 and buckets of
        // 4, the offset is 8 buckets.
        RuntimeState.RowLead = std::min(RuntimeState.RowLead, -1);
        lists.BucketOffset = -(RuntimeState.RowLead * tile / lists.BucketHeight);
        // A smaller view percentage shows more rows: 480 pixels at 50 percent with tiles of 32
        // give 30 + 4 = 34.
        const int32_t zoomed = (screenHeight * 100 / p) / tile + 200 / p;
        rowLimit = SystemState.DrawRangeB == 1 ? zoomed : std::max(rowLimit, zoomed);
    }
    const int32_t mapHeight = std::max(GetMapHeight(map), 0);
    // One row more than the map has: 20 rows of 8 buckets give 168. A map no taller than the
    // screen gets two further rows.
    int32_t n = bpt * (mapHeight + 1);
    if (mapHeight <= visible) n += 2 * (tile / lists.BucketHeight);
    lists.BucketCount = n + 1 + lists.BucketOffset;
    for (auto& list : lists.Lists) {
        if (list.size() < size_t(lists.BucketCount)) list.resize(size_t(lists.BucketCount));
        // Buckets beyond BucketCount are emptied too, or old items would reappear once a taller
        // map uses them.
        for (auto& bucket : list) bucket.clear();
    }
    lists.RowLimit = rowLimit + 1;
    const int32_t eventLimit = (1 + rowLimit) * bpt;
    auto eventBucket = [&](const Game_Character& c, int32_t* index) {
        // The row wraps by n, before the offset is added. With n = 168 and a limit of 144, an
        // event at row -8 wraps to 166 and is left out.
        const int32_t b = BucketOfRow(GetCharacterScreenZ(c), lists.BucketHeight, n);
        *index = b + lists.BucketOffset;
        return *index >= 0 && b <= eventLimit;
    };
    auto addEvents = [&](int32_t list, bool upper) {
        for (size_t i = 0; i < map.Events.size(); ++i) {
            const Game_Event& event = map.Events[i];
            if ((event.AlwaysOnTop != 0) != upper) continue;
            int32_t index = 0;
            if (eventBucket(event, &index)) AddItem(lists, list, index, int32_t(i));
        }
    };
    addEvents(DRAW_LIST_MIDDLE, false);
    const int32_t playerList = Player.AlwaysOnTop ? DRAW_LIST_UPPER : DRAW_LIST_MIDDLE;
    // Items in one bucket are drawn in the order added, so going backwards puts member 0 over the
    // later members, and the player, added last, over them all.
    for (int32_t k = PARTY_SPRITE_COUNT - 1; k >= 0; --k) {
        if (size_t(k) >= Player.Party.size()) continue;
        // Clamped to 0, because a negative row would wrap to the buckets at the bottom of the map.
        const int32_t row = std::max(GetCharacterScreenZ(Player.Party[size_t(k)]), 0);
        AddItem(lists, playerList, BucketOfRow(row, lists.BucketHeight, n) + lists.BucketOffset,
                DRAW_ITEM_FIRST_PARTY - k);
    }
    const int32_t playerRow = std::max(GetCharacterScreenZ(Player), 0);
    AddItem(lists, playerList, BucketOfRow(playerRow, lists.BucketHeight, n) + lists.BucketOffset, DRAW_ITEM_PLAYER);
    // Added after the player, so in a shared upper bucket these events are drawn over the player.
    addEvents(DRAW_LIST_UPPER, true);
}

int32_t DrawOrderStartRow(int32_t scrollY) {
    const int32_t pixelHeight = GetMapHeight(ActiveMap) * TileSize;
    int32_t y = scrollY / 4;
    // The remainder keeps the sign: a scroll of -40 gives -10, which the loop below turns into 630
    // on a map 640 pixels high.
    if (pixelHeight > 0) y %= pixelHeight;
    if (SystemState.DrawRangeB == 0) {
        while (y < 0 && pixelHeight > 0) y += pixelHeight;
    } else {
        // Here a start beyond the last full screen becomes negative instead: with 20 rows of 32
        // and a 480-pixel screen, top is 160 and 200 becomes -440.
        const int32_t top = (GetMapHeight(ActiveMap) - ScreenHeight / std::max(TileSize, 1)) * TileSize;
        while (y > top && pixelHeight > 0) y -= pixelHeight;
    }
    return y;
}

// Returns one item per call and keeps its place in the cursors. Empty buckets are passed over, and
// DRAW_ITEM_END comes once the upper list is used up. The same y must be given for a whole walk,
// because the row positions depend on it.
int32_t NextDrawOrderItem(Game_DrawOrderLists& lists, int32_t y) {
    const int32_t height = lists.BucketHeight;
    const int32_t tile = std::max(TileSize, 1);
    const int32_t bpt = BucketsPerRow(lists);
    int32_t rows = lists.VisibleRows + 30;
    if (SystemState.DrawRangeA == 1) {
        const int32_t screenHeight = ScreenHeight / std::max(ScreenMagnification, 1);
        rows = std::max(rows, (screenHeight * 100 / lists.ViewPercent) / tile + 3000 / lists.ViewPercent);
    }
    const int32_t bound = std::min(lists.BucketCount, rows * tile / height);
    // The bucket within each tile row where a row's lower edge falls. With y = 12, height 4 and 8
    // buckets per row it is 5: row 0 ends at screen pixel 20, inside bucket 5.
    const int32_t phase = (bpt - (y / height) % bpt) % bpt;
    for (;;) {
        if (lists.BucketCursor >= bound) {
            if (lists.ListCursor == DRAW_LIST_UPPER) return DRAW_ITEM_END;
            ++lists.ListCursor;
            lists.BucketCursor = lists.ItemCursor = 0;
            continue;
        }
        const auto& bucket = lists.Lists[lists.ListCursor][size_t(lists.BucketCursor)];
        if (size_t(lists.ItemCursor) < bucket.size()) return bucket[size_t(lists.ItemCursor++)];
        const int32_t finished = lists.BucketCursor++;
        lists.ItemCursor = 0;
        // The row item follows the bucket's characters, so they are drawn beneath that row's upper
        // tiles and those in later buckets above them.
        if (lists.ListCursor != DRAW_LIST_MIDDLE || lists.BucketCursor >= bound || finished % bpt != phase) continue;
        // With y = 12 and offset 8, bucket 13 gives q = 0 and row 0. Bucket 5 also gives q = 0,
        // since division truncates toward zero, so the branch for buckets before the offset
        // subtracts 1 and gets row -1.
        const int32_t q = (finished - lists.BucketOffset) / bpt;
        int32_t row;
        if (y >= 0 && y < height) {
            row = q + (y - height) / tile - 1;
        } else if (finished < lists.BucketOffset) {
            row = q + y / tile - 1;
        } else {
            row = q + (y - height) / tile;
        }
        const int32_t mapHeight = GetMapHeight(ActiveMap);
        // Only rows above the map are wrapped here, -1 becoming 19 on a map of 20 rows; rows past
        // its end are passed on as they are.
        if (ActiveMap.LoopY && mapHeight > 0) {
            while (row < 0) row += mapHeight;
        }
        // Rows above the map share -2, which stays distinct from the -1 that DrawMapScene passes
        // for layers 0 and 2.
        if (row <= -1) row = -2;
        return DRAW_ITEM_ROW_BASE - row;
    }
}

void DrawMapScene(Game_Scene& scene) {
    ApplyToneBrightness();
    DrawPanorama(scene.Panorama);
    for (size_t i = 0; i < PictureList.slots.size(); ++i) {
        if (PictureList.slots[i].pictureId <= LOWEST_BAND_LIMIT) DrawPicture(PictureList.slots[i], true);
    }
    ApplyToneBrightness();
    if (MaskScreenState.maskingState == 1) GraphicsCalls.EnableMasking(0);
    if (SystemState.SmoothingSwitch == 1) GraphicsCalls.SetSamplingMode(GAME_SAMPLING_ANISOTROPIC);
    // The first id above the pictures already drawn behind the tiles, which end at -100000.
    RuntimeState.LowestDrawnBand = LOWEST_DRAWN_BAND_START;
    DrawMapLayers(scene.TileMapRenderer, 0, -1);
    GraphicsCalls.SetSamplingMode(NormalSamplingMode);
    DrawPictureBand(-1);
    // Characters and upper tiles use nearest sampling, or bilinear with the switch on, unlike the
    // lower tiles above.
    GraphicsCalls.SetSamplingMode(GAME_SAMPLING_NEAREST);
    if (SystemState.SmoothingSwitch == 1) GraphicsCalls.SetSamplingMode(GAME_SAMPLING_BILINEAR);
    BuildDrawOrderBuckets(scene.DrawOrder);
    int32_t brightness[3] = {255, 255, 255};
    ApplyScreenTone(SystemState, false, false, brightness);
    GraphicsCalls.SetBrightness(brightness[0], brightness[1], brightness[2]);
    const int32_t y = DrawOrderStartRow(ActiveMap.ScrollY);
    for (;;) {
        const int32_t item = NextDrawOrderItem(scene.DrawOrder, y);
        if (item == DRAW_ITEM_END) break;
        if (item >= 0) {
            // The size check covers a map that has more events than sprites were built for.
            if (size_t(item) < scene.EventSprites.size()) UpdateAndDrawCharacterSprite(scene.EventSprites[size_t(item)]);
        } else if (item == DRAW_ITEM_PLAYER) {
            UpdateAndDrawCharacterSprite(scene.PlayerSprite);
        } else if (item <= DRAW_ITEM_FIRST_PARTY && item >= DRAW_ITEM_LAST_PARTY) {
            const size_t k = size_t(DRAW_ITEM_FIRST_PARTY - item);
            if (k < scene.PartySprites.size()) UpdateAndDrawCharacterSprite(scene.PartySprites[k]);
        } else if (item <= -20) {
            ApplyToneBrightness();
            DrawMapLayers(scene.TileMapRenderer, 1, DRAW_ITEM_ROW_BASE - item);
        }
    }
    DrawMapLayers(scene.TileMapRenderer, 2, -1);
    DrawFog(scene.Fog);
}
