// Least bodies until the map drawing lands: nothing is drawn.
#include "map/MapDraw.h"

// Defines the map scene's shared flags and its panorama and fog pointers, null until set; the two
// destroy calls only put the graphic index back to -1, the value of a new record, and the other
// calls leave their argument untouched.
uint8_t SpritesRebuiltFlag = 0;
uint8_t PanoramaChangeMarker = 0;
Game_Panorama* ScenePanorama = nullptr;
Game_Fog* SceneFog = nullptr;

void DestroyCharacterSprite(Game_CharacterSprite& sprite) { sprite.Graphic = -1; }
void DestroyTileMapRenderer(Game_TileMapRenderer& renderer) { renderer.TilesetGraphic = -1; }
void UpdateAndDrawCharacterSprite(Game_CharacterSprite&) {}
void LoadCharacterSpriteGraphic(Game_CharacterSprite&) {}
void RefreshTileMapRenderer(Game_TileMapRenderer&) {}
void LoadTilesetImages(Game_TileMapRenderer&) {}
void DrawMapLayers(Game_TileMapRenderer&, int32_t, int32_t) {}
void UpdatePanoramaScroll(Game_Panorama&) {}
void UpdateFogScroll(Game_Fog&) {}
void DrawPanorama(Game_Panorama&) {}
void DrawFog(Game_Fog&) {}
