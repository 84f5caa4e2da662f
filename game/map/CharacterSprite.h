// The drawing side of one map character: which graphic, shadow and overlay
// files it shows (kept in the loaded-graphics list), which cell of the sheet
// this frame, where, with which opacity, blend, colour effect and zoom. The
// sprite names its character by id (the player, a party member or a map
// event) and finds it again every frame, so a rebuilt event list never leaves
// it holding a stale link.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class Game_Character;

// The sprite names no character.
constexpr int32_t SPRITE_NO_CHARACTER = INT32_MIN;

struct Game_CharacterSprite {
    int32_t GraphicIndex = -1;
    // 1-based cell of the sheet (element of the graphic's entry).
    int32_t Pattern = 1;
    int32_t ShadowPattern = 1;
    int32_t ShadowGraphicIndex = -1;
    // Id of the character drawn (player -2, party -3..-7, map event id).
    int32_t CharacterId = SPRITE_NO_CHARACTER;
    int32_t ScreenX = 0;
    int32_t ScreenY = 0;
    int32_t DepthRowY = 0;
    int32_t Opacity = 255;
    int32_t BlendKind = 0;
    int32_t TileGraphic = -1;
    int32_t HalfWidth = 0;
    int32_t Height = 0;
    int32_t ShadowHalfWidth = 0;
    int32_t ShadowHeight = 0;
    std::string GraphicName;
    // Set when the graphic or an overlay failed to load: the sprite draws
    // nothing until it is rebuilt.
    uint8_t LoadFailed = 0;
    int32_t CellWidth = 0;
    int32_t CellHeight = 0;
    int32_t GraphicKind = 0;
    int32_t Columns = 6;
    int32_t ShadowColumns = 0;
    std::vector<int32_t> OverlayIndices;
    std::vector<std::string> OverlayNames;
    std::vector<int32_t> OverlayHalfWidths;
    std::vector<int32_t> OverlayHeights;
    std::vector<int32_t> OverlayCellWidths;
    std::vector<int32_t> OverlayCellHeights;
};

// Sets the sprite up for the character of that id and runs one update, which
// loads its graphics and gives the character its cell size.
void InitCharacterSprite(Game_CharacterSprite& sprite, int32_t characterId);
// One frame: reloads what changed, chooses the cell and draws it.
void UpdateAndDrawCharacterSprite(Game_CharacterSprite& sprite);
// Brings the loaded graphics in line with the character (base, shadow,
// overlays). False when a load failed and the frame must end.
bool LoadCharacterSpriteGraphic(Game_CharacterSprite& sprite, Game_Character& character);
// Points the sprite's character at the sprite (the sprite's own update does
// it every frame; the scene does it when it moves its sprites), and drops
// every character's link before the sprites go.
void LinkCharacterSprite(const Game_CharacterSprite& sprite);
void UnlinkCharacterSprites();
// The sheet layout a character's sprite shows, for the variable queries:
// columns and rows are 1 for a tile; rows are 4 otherwise.
int32_t CharacterSpriteColumns(const Game_CharacterSprite& sprite);
int32_t CharacterSpriteRows(const Game_CharacterSprite& sprite);
// The cell of the sheet for a character this frame (1-based), from its
// direction, pattern and walking state, for a sheet of the kind and columns.
int32_t ChooseCharacterCell(const Game_Character& character, int32_t graphicKind, int32_t columns);
