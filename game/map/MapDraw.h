// Drawing the map scene's parts: a sprite per character, the tile layers,
// the panorama and the fog. The scene owns one of each record; their
// contents and drawing belong to the map.
#pragma once
#include <cstdint>

class Game_Character;

struct Game_CharacterSprite {
    // The character drawn; null for no character.
    Game_Character* Character = nullptr;
    int32_t Graphic = -1;
};

struct Game_TileMapRenderer {
    int32_t TilesetGraphic = -1;
};

struct Game_Panorama {
    int32_t ImageNumber = -1;
    int32_t Handle = -1;
    int32_t OffsetX = 0;
    int32_t OffsetY = 0;
};

struct Game_Fog {
    int32_t ImageNumber = -1;
    int32_t Handle = -1;
    int32_t OffsetX = 0;
    int32_t OffsetY = 0;
};

// Set when the scene has made its sprites anew.
extern uint8_t SpritesRebuiltFlag;
// Raised when the panorama's image changed; cleared when a scene is built.
extern uint8_t PanoramaChangeMarker;
// The scene's panorama and fog, for the commands that change them.
extern Game_Panorama* ScenePanorama;
extern Game_Fog* SceneFog;

// Releases what the sprite or renderer holds (its graphics).
void DestroyCharacterSprite(Game_CharacterSprite& sprite);
void DestroyTileMapRenderer(Game_TileMapRenderer& renderer);

void UpdateAndDrawCharacterSprite(Game_CharacterSprite& sprite);
void LoadCharacterSpriteGraphic(Game_CharacterSprite& sprite);
void RefreshTileMapRenderer(Game_TileMapRenderer& renderer);
void LoadTilesetImages(Game_TileMapRenderer& renderer);
// Pass 0: the lower layers (row -1 all rows); pass 1: the upper layers of
// one row; pass 2: what lies above everything (row -1).
void DrawMapLayers(Game_TileMapRenderer& renderer, int32_t pass, int32_t row);
void UpdatePanoramaScroll(Game_Panorama& panorama);
void UpdateFogScroll(Game_Fog& fog);
void DrawPanorama(Game_Panorama& panorama);
void DrawFog(Game_Fog& fog);
