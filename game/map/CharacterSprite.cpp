/*
 * Draws one map character per call: it finds the character by id, reloads graphics that changed,
 * picks the sheet cell for direction and step, places it on the screen and draws shadow, base,
 * overlays and colour effect. The sprite keeps copies of the tile, names and kind it last loaded
 * and compares them with the character's to decide on a reload. Shadow and overlay changes are
 * tracked on the character instead, through AppliedShadow and OverlaysChanged. A failed base or
 * overlay load sets LoadFailed, which stops drawing until InitCharacterSprite resets the sprite.
 * Blend mode and brightness are shared drawing state, so the order of the draw steps matters.
 */
#include "map/CharacterSprite.h"

#include <algorithm>
#include <cstdlib>

#include "data/DatabaseAccess.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"
#include "map/ActiveMap.h"
#include "map/MapDrawing.h"
#include "map/MapHooks.h"
#include "map/MapSettings.h"
#include "map/Player.h"
#include "map/TileMapRenderer.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"

namespace {

// One row for each straight direction, 2, 4, 6 and 8 from the top; diagonals share these rows in
// the right half of the sheet.
constexpr int32_t SHEET_ROWS = 4;
constexpr int32_t SHADOW_NONE = 255;
constexpr int32_t SHADOW_DATABASE_TYPE = 9;
constexpr int32_t TILESET_COLUMNS = 8;
// SoftModeFlag is subtracted from this cap. With the flag at 1 an opaque sprite that does not fade
// gets 254, and SetSpriteBlend then picks alpha blending instead of no blending.
constexpr int32_t SOFT_MODE_OPACITY_CAP = 255;

int32_t FramesPerDirection() { return PatternCount(); }
bool ShadowsOn() { return BasicByte(BASIC_BYTE_SHADOWS) == 1; }

Game_Character* SpriteCharacter(const Game_CharacterSprite& sprite) {
    if (sprite.CharacterId == SPRITE_NO_CHARACTER) return nullptr;
    return FindMapCharacter(sprite.CharacterId);
}

// Loads a sheet into the list; the entry index, or -1 (with *failed set)
// when the file did not load.
int32_t LoadSheet(const std::string& name, int32_t columns, int32_t rows, bool* failed) {
    // *failed is only ever set to true here, so the caller has to start it at false.
    if (!LoadGraphic(columns, rows, GRAPHIC_DIVIDE_BY_COUNT, name)) {
        *failed = true;
        return -1;
    }
    return FindLoadedGraphic(name);
}

// Reloads the base graphic when the character's tile, name or kind changed
// (or a refresh was asked for). False when the load failed. *reloaded tells
// the shadow check that a sheet was taken anew.
bool LoadBaseGraphic(Game_CharacterSprite& s, Game_Character& c, bool* reloaded) {
    const bool refresh = RuntimeState.CharacterRefreshByte != 0;
    *reloaded = false;
    if (!refresh && s.TileGraphic == c.TileGraphic && s.GraphicName == c.GraphicName &&
        s.GraphicKind == c.GraphicKind)
        return true;
    *reloaded = true;
    // The copies are what the next frame compares with, so an unchanged character costs only the
    // comparison above.
    s.TileGraphic = c.TileGraphic;
    s.GraphicName = c.GraphicName;
    const int32_t frames = FramesPerDirection();
    if (s.TileGraphic >= 0) {
        const std::string& tileset = ActiveMap.TilesetImageName;
        // A tileset that does not load leaves -1 without setting LoadFailed; PlaceSprite then
        // skips the draw.
        s.GraphicIndex = LoadGraphic(TileSize, TileSize, GRAPHIC_DIVIDE_BY_CELL_SIZE, tileset)
                             ? FindLoadedGraphic(tileset)
                             : -1;
        // Element 0 of a loaded graphic is the whole image and its cells start at 1. Tile 10
        // becomes element 11, which DrawSheet turns back into column 2 of row 1 with 8 columns.
        s.Pattern = s.TileGraphic + 1;
        s.CellWidth = s.CellHeight = s.Height = TileSize;
        s.HalfWidth = TileSize / 2;
        s.Columns = TILESET_COLUMNS;
    } else {
        s.GraphicKind = GRAPHIC_KIND_PLAIN;
        s.Columns = 2 * frames;
        if (s.GraphicName.empty()) {
            // An empty name is a valid, invisible character: index -1 makes PlaceSprite stop, and
            // the zero sizes are passed on to the character below.
            s.GraphicIndex = s.ShadowGraphicIndex = -1;
            s.CellWidth = s.CellHeight = s.HalfWidth = s.Height = 0;
        } else {
            s.GraphicKind = c.GraphicKind;
            // With 3 frames per direction a sheet has 8 columns for kind T, 12 for TX and 6
            // otherwise. The left half holds the straight directions and the right half the
            // diagonals, so without eight directions the numbers halve to 4, 6 and 3.
            s.Columns = s.GraphicKind == GRAPHIC_KIND_T ? 2 * frames + 2
                        : s.GraphicKind == GRAPHIC_KIND_TX ? 4 * frames
                                                            : 2 * frames;
            if (!c.EightDirections) s.Columns /= 2;
            if (s.GraphicKind == GRAPHIC_KIND_DOLLAR) s.Columns = 1;
            bool failed = false;
            // This kind is one picture, not a sheet: it is loaded as a single cell and its cell
            // size is the image size.
            const bool whole = s.GraphicKind == GRAPHIC_KIND_DOLLAR;
            s.GraphicIndex = LoadSheet(s.GraphicName, whole ? 1 : s.Columns, whole ? 1 : SHEET_ROWS, &failed);
            if (failed) {
                // Keeps UpdateAndDrawCharacterSprite from trying the same file again every frame.
                s.LoadFailed = 1;
                return false;
            }
            int32_t width = 0, height = 0;
            LoadedGraphicSize(s.GraphicIndex, &width, &height);
            s.CellWidth = whole ? width : (s.Columns > 0 ? width / s.Columns : 0);
            s.CellHeight = whole ? height : height / SHEET_ROWS;
            s.HalfWidth = s.CellWidth / 2;
            s.Height = s.CellHeight;
        }
    }
    // The character gets the unzoomed cell size, so code that knows only the character can use it.
    c.CellWidth = s.CellWidth;
    c.CellHeight = s.CellHeight;
    return true;
}

void LoadShadow(Game_CharacterSprite& s, Game_Character& c, bool baseReloaded) {
    const int32_t number = c.RangeBytes.empty() ? 0 : c.RangeBytes[0];
    // Runs after a new sheet was taken, or when the shadow number differs from the one applied
    // last. A tile graphic does not trigger it by being reloaded.
    const bool check = (baseReloaded && s.TileGraphic < 0) || (number != c.AppliedShadow && !c.GraphicName.empty());
    if (!check) return;
    // Remembered before the early returns, so a number without a shadow is not looked up again
    // each frame.
    c.AppliedShadow = int16_t(number);
    // A shadow sheet has the plain layout whatever the kind of the base. ChoosePatterns relies on
    // this when it picks the shadow cell with GRAPHIC_KIND_PLAIN.
    s.ShadowColumns = 2 * FramesPerDirection();
    if (!c.EightDirections) s.ShadowColumns /= 2;
    s.ShadowGraphicIndex = -1;
    if (number == SHADOW_NONE || !ShadowsOn()) return;
    const std::string name = GetDatabaseString(SystemDatabase, SHADOW_DATABASE_TYPE, number, 0);
    if (name.empty()) return;
    // The failure is not passed on: the index stays -1 and the character is drawn without a
    // shadow.
    bool failed = false;
    s.ShadowGraphicIndex = LoadSheet(name, s.ShadowColumns, SHEET_ROWS, &failed);
    int32_t width = 0, height = 0;
    LoadedGraphicSize(s.ShadowGraphicIndex, &width, &height);
    s.ShadowHeight = height / SHEET_ROWS;
    // Half of one cell: a sheet 96 wide with 6 columns has cells of 16, so this is 8.
    s.ShadowHalfWidth = s.ShadowColumns > 0 ? width / s.ShadowColumns / 2 : 0;
}

// The six lists run in parallel, indexed by slot, and must keep one length. assign also discards
// the old entries, so each slot is loaded anew afterwards.
void ResizeOverlaySlots(Game_CharacterSprite& s, size_t count) {
    s.OverlayIndices.assign(count, -1);
    s.OverlayNames.assign(count, std::string());
    s.OverlayHalfWidths.assign(count, 0);
    s.OverlayHeights.assign(count, 0);
    s.OverlayCellWidths.assign(count, 0);
    s.OverlayCellHeights.assign(count, 0);
}

void RefuseOverlay(Game_CharacterSprite& s, Game_Character& c, size_t slot, int32_t width, int32_t height,
                   int32_t baseWidth, int32_t baseHeight) {
    const std::string first =
        FillMessage(LookupMessageText(u"重ねキャラチップのサイズがベースと異なります！ > 横%d 縦%d (ベース %d x %d)"),
                    {MessageNumber(width), MessageNumber(height), MessageNumber(baseWidth), MessageNumber(baseHeight)});
    const std::string location = MapHooks.EventLocation();
    ShowErrorWindow(first.c_str(), s.OverlayNames[slot].c_str(), location.c_str());
    // Clearing the character's own name keeps the message from coming up again at the next full
    // reload. The sprite's copy still holds the refused name, which the message above has just
    // used.
    c.OverlayNames[slot].clear();
    s.OverlayIndices[slot] = -1;
}

// Loads one overlay slot; false when its file failed to load.
bool LoadOverlaySlot(Game_CharacterSprite& s, Game_Character& c, size_t slot) {
    s.OverlayNames[slot] = c.OverlayNames[slot];
    s.OverlayIndices[slot] = -1;
    if (s.OverlayNames[slot].empty()) return true;
    const bool whole = s.GraphicKind == GRAPHIC_KIND_DOLLAR;
    bool failed = false;
    // The overlay is cut with the columns of the base, so LoadBaseGraphic must have run first.
    const int32_t index = LoadSheet(s.OverlayNames[slot], whole ? 1 : s.Columns, whole ? 1 : SHEET_ROWS, &failed);
    if (failed) return false;
    int32_t width = 0, height = 0, baseWidth = 0, baseHeight = 0;
    LoadedGraphicSize(index, &width, &height);
    if (whole) {
        LoadedGraphicSize(s.GraphicIndex, &baseWidth, &baseHeight);
        s.OverlayHalfWidths[slot] = width / 2;
        s.OverlayHeights[slot] = s.OverlayCellHeights[slot] = height;
        s.OverlayCellWidths[slot] = width;
    } else {
        // The expected size is rebuilt from the base's cells, for example 16 by 6 columns and 32
        // by 4 rows, so 96 x 128.
        baseWidth = s.CellWidth * s.Columns;
        baseHeight = s.CellHeight * SHEET_ROWS;
        const int32_t cellWidth = s.Columns > 0 ? width / s.Columns : 0;
        s.OverlayHalfWidths[slot] = cellWidth / 2;
        s.OverlayHeights[slot] = s.OverlayCellHeights[slot] = height / SHEET_ROWS;
        s.OverlayCellWidths[slot] = cellWidth;
    }
    if (width != baseWidth || height != baseHeight) {
        RefuseOverlay(s, c, slot, width, height, baseWidth, baseHeight);
        // A wrong size counts as handled, not as a load failure: the slot stays at -1 and the rest
        // of the sprite is still drawn.
        return true;
    }
    s.OverlayIndices[slot] = index;
    return true;
}

bool LoadOverlays(Game_CharacterSprite& s, Game_Character& c, bool kindChanged) {
    // Nothing is done until the character flags a change. The flag is cleared only after all slots
    // have been gone through.
    if (c.OverlaysChanged == 0) return true;
    const bool refresh = RuntimeState.CharacterRefreshByte != 0;
    // Loaded slots can be kept only while the kind and the slot count are the same and no refresh
    // is asked for; another kind means other columns, so each overlay has to be cut again.
    const bool onlyChanged = !kindChanged && !refresh && c.OverlayNames.size() == s.OverlayIndices.size();
    if (!onlyChanged) ResizeOverlaySlots(s, c.OverlayNames.size());
    for (size_t slot = 0; slot < c.OverlayNames.size(); ++slot) {
        if (onlyChanged && s.OverlayNames[slot] == c.OverlayNames[slot]) continue;
        if (!LoadOverlaySlot(s, c, slot)) {
            s.LoadFailed = 1;
            return false;
        }
    }
    c.OverlaysChanged = 0;
    return true;
}

// The two earlier frames count as well, so the walking cells stay on until both flags have run out
// and do not flicker between steps.
bool IsWalking(const Game_Character& c) {
    return c.Moving || c.MovingLastFrame || c.MovingTwoFramesAgo || c.KeepAnimating == 1;
}

// The per-frame state of one draw, zoomed and placed.
struct SpriteFrame {
    // X and Y are the bottom centre of the cell: it is drawn from Y minus the height down to Y.
    // Depth is the row the shadow is drawn at.
    int32_t X = 0, Y = 0, Depth = 0;
    int32_t Zoom = 100;
    int32_t HalfWidth = 0, Height = 0, CellWidth = 0, CellHeight = 0, Tile = 0;
    int32_t Opacity = 255;
    bool Translucent = false;
    bool Unscaled = true;
};

// The fade runs from FadeStart to FadeTarget while FadeFrames counts down from FadeDuration, and
// is added to the opacity. From 0 to -255 over 10 frames with 5 left it is -255 + 127 = -128, so
// an opacity of 255 shows as 127. A duration of 0 is taken as 1 to avoid a division by zero.
int32_t SpriteOpacity(const Game_Character& c) {
    const int32_t capped = std::min<int32_t>(c.Opacity, SOFT_MODE_OPACITY_CAP - SoftModeFlag);
    const int64_t fade = int64_t(c.FadeTarget) -
                         (int64_t(c.FadeTarget) - c.FadeStart) * c.FadeFrames / std::max(c.FadeDuration, 1);
    return int32_t(std::clamp<int64_t>(capped + fade, 0, 255));
}

// Both cells under the character's feet carry the bush flag on the first
// layer (from the top) where they both do, and the character stands on
// the ground.
bool StandsInBush(const Game_Character& c) {
    const Game_ActiveMap& map = ActiveMap;
    // The empty check also protects the clamp below: with no flags, last would be -1 and
    // std::clamp needs a range whose low end is not above its high end.
    if (map.MapId == MAP_NO_MAP || map.TileFlags.empty()) return false;
    const int32_t last = int32_t(map.TileFlags.size()) - 1;
    auto flags = [&](int32_t x, int32_t y, int32_t layer) {
        const int32_t index = std::clamp(GetMapCell(map, x, y, layer), 0, last);
        return map.TileFlags[size_t(index)];
    };
    // The first layer where both cells have the flag decides the result; lower layers are not
    // looked at after that.
    for (int32_t layer = 2; layer >= 0; --layer) {
        if ((flags(c.CellX, c.CellY + 1, layer) & TILE_FLAG_BUSH) &&
            (flags(c.CellX + 1, c.CellY + 1, layer) & TILE_FLAG_BUSH))
            return c.JumpFrames == 0 && c.Height < 1;
    }
    return false;
}

// Translucent feet get a third of the opacity, 85 for 255. Kind 0 turns blending off only when
// fully opaque and not translucent. An unknown kind leaves the mode of the previous draw in place.
void SetSpriteBlend(int32_t kind, int32_t opacity, bool translucent) {
    const int32_t shown = translucent ? opacity / 3 : opacity;
    switch (kind) {
        case 0:
            if (opacity == 255 && !translucent) GraphicsCalls.SetBlendMode(GAME_BLEND_NONE, 255);
            else GraphicsCalls.SetBlendMode(GAME_BLEND_ALPHA, shown);
            break;
        case 1: GraphicsCalls.SetBlendMode(GAME_BLEND_ADD, shown); break;
        case 2: GraphicsCalls.SetBlendMode(GAME_BLEND_SUBTRACT, shown); break;
        case 3: GraphicsCalls.SetBlendMode(GAME_BLEND_MULTIPLY_ALPHA, shown); break;
        default: break;
    }
}

void DrawShadow(const Game_CharacterSprite& s, const Game_Character& c, const SpriteFrame& f) {
    const int32_t count = LoadedGraphicElementCount(s.ShadowGraphicIndex);
    // Element 0 is the whole image, so a graphic needs at least two elements to have a cell that
    // can be drawn.
    if (s.ShadowGraphicIndex < 0 || count < 2) return;
    const int32_t pattern = std::clamp(s.ShadowPattern, 1, count - 1);
    const int64_t halfWidth = ZoomSize(s.ShadowHalfWidth, f.Zoom);
    const int64_t height = ZoomSize(s.ShadowHeight, f.Zoom);
    const int64_t raised = std::max(c.Height, 0);
    // The shadow shrinks as the character rises. With half width 16, height 32 and the character
    // raised by 64, dx is min(12, 16) = 12 and dy is min(8, 8) = 8, so it is drawn 8 wide and 16
    // high. The limits keep the width from closing up completely.
    const int64_t dx = std::min(halfWidth * 4 / 5, raised / 4);
    const int64_t dy = std::min(halfWidth / 2, raised / 8);
    const int64_t m = ScreenMagnification;
    GraphicsCalls.DrawImageStretch(
        Saturate32((f.X - halfWidth + dx) * m), Saturate32((f.Depth + dy - height) * m),
        Saturate32((f.X + halfWidth - dx) * m), Saturate32((f.Depth - dy) * m),
        LoadedGraphicElement(s.ShadowGraphicIndex, pattern), 1);
}

// One whole cell of a graph at the frame's place (unscaled, or stretched
// into the magnified rectangle).
void DrawCell(const SpriteFrame& f, Tovix::HANDLE_ID graph, int32_t halfWidth, int32_t height) {
    if (graph == -1) return;
    if (f.Unscaled) {
        GraphicsCalls.DrawImageAt(f.X - halfWidth, f.Y - height, graph, 1);
        return;
    }
    // The sizes arrive zoomed already; only the magnification is applied here. At 2, an X of 100
    // with half width 16 covers 168 to 232.
    const int64_t m = ScreenMagnification;
    GraphicsCalls.DrawImageStretch(Saturate32((int64_t(f.X) - halfWidth) * m), Saturate32((int64_t(f.Y) - height) * m),
                                   Saturate32((int64_t(f.X) + halfWidth) * m), Saturate32(int64_t(f.Y) * m), graph, 1);
}

// A rectangle of the whole image at (x, y), of the zoomed size on screen.
void DrawCellPart(const SpriteFrame& f, Tovix::HANDLE_ID whole, int32_t x, int32_t y, int32_t sourceX, int32_t sourceY,
                  int32_t width, int32_t height, int32_t shownWidth, int32_t shownHeight) {
    // A height of 0 or less occurs when a cell is no taller than half a tile: the upper part is
    // then empty and is skipped.
    if (whole == -1 || width <= 0 || height <= 0) return;
    // Without scaling the shown size equals the source size, so shownWidth and shownHeight matter
    // only for the stretched draw.
    if (f.Unscaled) {
        GraphicsCalls.DrawImagePart(x, y, sourceX, sourceY, width, height, whole, 1);
        return;
    }
    const int64_t m = ScreenMagnification;
    DrawGraphPartStretched(Saturate32(x * m), Saturate32(y * m), Saturate32((int64_t(x) + shownWidth) * m),
                           Saturate32((int64_t(y) + shownHeight) * m), sourceX, sourceY, width, height, whole, 1);
}

// Sizes are unzoomed, in pixels of the source image. DrawSheet zooms them per layer, as an
// overlay's values are kept apart from the base's.
struct LayerCell {
    int32_t Index, HalfWidth, Height, CellWidth, CellHeight;
};

// The layers of one draw: the base and every overlay with an image.
std::vector<LayerCell> SpriteLayers(const Game_CharacterSprite& s) {
    // The base comes first and the overlays follow in slot order, so a higher slot covers a lower
    // one.
    std::vector<LayerCell> layers{{s.GraphicIndex, s.HalfWidth, s.Height, s.CellWidth, s.CellHeight}};
    for (size_t slot = 0; slot < s.OverlayIndices.size(); ++slot) {
        if (s.OverlayIndices[slot] < 0) continue;
        layers.push_back({s.OverlayIndices[slot], s.OverlayHalfWidths[slot], s.OverlayHeights[slot],
                          s.OverlayCellWidths[slot], s.OverlayCellHeights[slot]});
    }
    return layers;
}

// The sheet draw: whole cells, or the lower half tile and the rest apart
// when translucent. `upperBlend` sets the blend of the upper parts.
void DrawSheet(const Game_CharacterSprite& s, const SpriteFrame& f, const std::vector<LayerCell>& layers,
               void (*upperBlend)(const Game_CharacterSprite&, const SpriteFrame&)) {
    if (!f.Translucent) {
        for (const LayerCell& layer : layers)
            DrawCell(f, LoadedGraphicElement(layer.Index, s.Pattern), ZoomSize(layer.HalfWidth, f.Zoom),
                     ZoomSize(layer.Height, f.Zoom));
        return;
    }
    // Turns the cell number, which starts at 1, into column and row: cell 8 of a sheet with 6
    // columns is column 1, row 1.
    const int32_t column = s.Columns > 0 ? (s.Pattern - 1) % s.Columns : 0;
    const int32_t row = s.Columns > 0 ? (s.Pattern - 1) / s.Columns : 0;
    const int32_t halfTile = TileSize / 2;
    // The first pass draws the feet of all layers with the blend already set, the second
    // everything above them with the upper blend. Going by part and not by layer needs just one
    // blend change.
    for (int32_t upper = 0; upper < 2; ++upper) {
        if (upper == 1) upperBlend(s, f);
        for (const LayerCell& layer : layers) {
            const int32_t hw = ZoomSize(layer.HalfWidth, f.Zoom), h = ZoomSize(layer.Height, f.Zoom);
            const int32_t cw = ZoomSize(layer.CellWidth, f.Zoom), ch = ZoomSize(layer.CellHeight, f.Zoom);
            const Tovix::HANDLE_ID whole = LoadedGraphicElement(layer.Index, 0);
            const int32_t sourceX = column * layer.CellWidth;
            if (upper == 0) {
                DrawCellPart(f, whole, f.X - hw, f.Y - h + ch - f.Tile / 2, sourceX,
                             (row + 1) * layer.CellHeight - halfTile, layer.CellWidth, halfTile, cw, f.Tile / 2);
            } else {
                DrawCellPart(f, whole, f.X - hw, f.Y - h, sourceX, row * layer.CellHeight, layer.CellWidth,
                             layer.CellHeight - halfTile, cw, ch - f.Tile / 2);
            }
        }
    }
}

// Brings back the full opacity for the part above the feet, after SetSpriteBlend had set a third
// of it.
void UpperPartBlend(const Game_CharacterSprite& s, const SpriteFrame& f) {
    GraphicsCalls.SetBlendMode(s.BlendKind + 1, f.Opacity);
}
void AdditiveUpperBlend(const Game_CharacterSprite&, const SpriteFrame& f) {
    GraphicsCalls.SetBlendMode(GAME_BLEND_ADD, f.Opacity);
}

// The colour effect's per-channel offsets (red, green, blue); false when no
// effect runs.
bool ColourEffectOffsets(const Game_Character& c, int32_t offsets[3]) {
    if (c.FlashFrames <= 0 && c.CyclePeriod <= 0) return false;
    // Strength of the flash in thousandths: it starts at 1000 and falls to 0 as FlashFrames runs
    // out.
    const int64_t p = int64_t(c.FlashFrames) * 1000 / std::max(c.FlashDuration, 1);
    const int64_t period = std::max(c.CyclePeriod, 1);
    int64_t q = p;
    // Strength of the colour cycle in thousandths. Mode 0 takes the distance of the phase from the
    // period, so it falls and rises again if the phase runs past it; mode 1 only falls. In other
    // modes the cycle colour follows the flash strength.
    if (c.CycleMode == 0) q = std::llabs(int64_t(c.CyclePhase) - c.CyclePeriod) * 1000 / period;
    else if (c.CycleMode == 1) q = (int64_t(c.CyclePeriod) - c.CyclePhase) * 1000 / period;
    for (int32_t channel = 0; channel < 3; ++channel) {
        const int32_t shift = 16 - 8 * channel;
        const int64_t cycle = (c.CycleColor >> shift) & 0xFF, flash = (c.FlashColor >> shift) & 0xFF;
        // A channel value of 100 is neutral; lower darkens and higher brightens. A cycle channel
        // of 150 at strength 500 gives 25, times 2.55, so an offset of 63 when no flash runs.
        const double a = double((cycle - 100) * q / 1000) * 2.55;
        const double b = double((flash - 100) * p / 1000) * 2.55;
        offsets[channel] = int32_t(a + double(int64_t(b)));
    }
    return true;
}

void RestoreToneBrightness() {
    const int16_t* tone = SystemState.ToneCurrent;
    if (tone[0] > 0 && tone[1] > 0 && tone[2] > 0) return;
    // A tone of -55 gives brightness 200; 0 and above give the full 255.
    auto channel = [](int32_t value) { return value <= 0 ? value + 255 : 255; };
    GraphicsCalls.SetBrightness(channel(tone[0]), channel(tone[1]), channel(tone[2]));
}

// Where and how the sprite shows this frame; false when nothing is drawn.
bool PlaceSprite(Game_CharacterSprite& s, const Game_Character& c, SpriteFrame& f) {
    const Game_ActiveMap& map = ActiveMap;
    // These values stay on the sprite even if the function then decides that nothing is drawn.
    s.ScreenX = Saturate32(int64_t(GetCharacterScreenX(c, true)) + map.MapShakeOffsetX);
    s.ScreenY = Saturate32(int64_t(GetCharacterScreenY(c, true)) + map.MapShakeOffsetY);
    s.DepthRowY = Saturate32(int64_t(GetCharacterScreenZ(c)) + map.MapShakeOffsetY);
    s.Opacity = SpriteOpacity(c);
    if (s.Opacity == 0) return false;
    s.BlendKind = c.BlendMode;
    if (MapHooks.MaskScreenInUse() && c.SpriteFlag <= 1) GraphicsCalls.EnableMasking(c.SpriteFlag);
    f.Opacity = s.Opacity;
    f.Translucent = StandsInBush(c);
    // Set before the shadow is drawn, so the shadow uses the same blend and opacity as the feet.
    SetSpriteBlend(s.BlendKind, s.Opacity, f.Translucent);

    f.Zoom = map.ViewZoom;
    f.X = ZoomAbout(s.ScreenX, map.ViewX, f.Zoom);
    f.Y = ZoomAbout(s.ScreenY, map.ViewY, f.Zoom);
    f.Depth = ZoomAbout(s.DepthRowY, map.ViewY, f.Zoom);
    f.Tile = ZoomSize(TileSize, f.Zoom);
    f.CellWidth = ZoomSize(s.CellWidth, f.Zoom);
    f.CellHeight = ZoomSize(s.CellHeight, f.Zoom);
    f.Unscaled = ScreenMagnification == 1 && f.Zoom == 100;
    // Catches an empty name, a tileset that did not load and a cell number beyond the end of the
    // sheet.
    if (s.GraphicIndex < 0 || s.Pattern >= LoadedGraphicElementCount(s.GraphicIndex)) return false;
    // The screen size is brought back to unmagnified pixels, the unit of the frame's positions.
    const int64_t magnification = std::max(ScreenMagnification, 1);
    const int64_t width = ScreenWidth / magnification, height = ScreenHeight / magnification;
    if (int64_t(f.X) + f.CellWidth < -TileSize || int64_t(f.X) - f.CellWidth > width + TileSize ||
        f.Depth < -4 * int64_t(TileSize) || int64_t(f.Y) - f.CellHeight > height + TileSize)
        return false;
    // Added after the visibility test, which therefore works on the position without this shift.
    f.Y = Saturate32(int64_t(f.Y) + SystemState.CharacterValue);
    f.Depth = Saturate32(int64_t(f.Depth) + SystemState.CharacterValue);
    return true;
}

void ChoosePatterns(Game_CharacterSprite& s, const Game_Character& c) {
    // A tile keeps the cell that LoadBaseGraphic gave it; only sheets choose anew each frame.
    if (s.TileGraphic != -1) return;
    if (s.GraphicKind == GRAPHIC_KIND_DOLLAR) {
        s.Pattern = 1;
    } else {
        s.Pattern = ChooseCharacterCell(c, s.GraphicKind, s.Columns);
        s.ShadowPattern = ChooseCharacterCell(c, GRAPHIC_KIND_PLAIN, s.ShadowColumns);
    }
    // Replaces the chosen cell, so it must come last. The shadow keeps its own cell, and a number
    // outside the sheet is ignored.
    if (c.PatternOverride > 0 && c.PatternOverride < LoadedGraphicElementCount(s.GraphicIndex))
        s.Pattern = c.PatternOverride;
}

}  // namespace

// Returns a cell number starting at 1. Straight directions 2, 4, 6 and 8 give rows 0 to 3:
// direction 6 with pattern 1 on a plain sheet of 6 columns is 2 * 6 + 1 + 1 = 14. Kind T has its
// single standing cell first and the walking cells after it. Kind TX has a block of standing cells
// and then one of walking cells.
int32_t ChooseCharacterCell(const Game_Character& c, int32_t kind, int32_t columns) {
    const int32_t d = c.Direction;
    const int32_t a = c.Pattern;
    const bool walking = IsWalking(c);
    const bool diagonalHalf = c.EightDirections && d % 2 == 1;
    if (!diagonalHalf) {
        // On a sheet without diagonals an odd direction also comes here, and the division drops
        // the rest: 1 and 3 use row 0, 7 uses row 2 and 9 uses row 3.
        const int32_t r = (d - 2) / 2;
        const int32_t standing = c.EightDirections ? FramesPerDirection() : columns / 2;
        if (kind == GRAPHIC_KIND_T) return r * columns + (walking ? a + 2 : 1);
        if (kind == GRAPHIC_KIND_TX) return r * columns + (walking ? standing : 0) + a + 1;
        return r * columns + a + 1;
    }
    // Diagonals 1, 3, 7 and 9 give rows 0 to 3, in the right half of the sheet. Direction 9 with
    // pattern 2 on a plain sheet of 6 columns is 3 + 18 + 2 + 1 = 24, the last cell.
    const int32_t r = (d + (d < 5 ? -1 : -3)) / 2;
    const int32_t half = columns / 2;
    if (kind == GRAPHIC_KIND_T) return half + r * columns + (walking ? a + 2 : 1);
    if (kind == GRAPHIC_KIND_TX) return half + r * columns + (walking ? columns / 4 : 0) + a + 1;
    return half + r * columns + a + 1;
}

void InitCharacterSprite(Game_CharacterSprite& sprite, int32_t characterId) {
    // Starting from a fresh sprite also clears LoadFailed, so the files are tried again.
    sprite = Game_CharacterSprite();
    sprite.CharacterId = characterId;
    UpdateAndDrawCharacterSprite(sprite);
}

bool LoadCharacterSpriteGraphic(Game_CharacterSprite& sprite, Game_Character& character) {
    // Taken before the base is loaded, since that may change the kind. The base has to come first:
    // the shadow check needs to know whether it was reloaded, and the overlays are cut and
    // measured by its columns and cells.
    const int32_t kindBefore = sprite.GraphicKind;
    bool reloaded = false;
    if (!LoadBaseGraphic(sprite, character, &reloaded)) return false;
    LoadShadow(sprite, character, reloaded);
    return LoadOverlays(sprite, character, sprite.GraphicKind != kindBefore);
}

void UpdateAndDrawCharacterSprite(Game_CharacterSprite& sprite) {
    Game_Character* character = SpriteCharacter(sprite);
    if (character == nullptr) return;
    // Before anything can end the frame: a sprite that failed to load still
    // answers the variable queries about its sheet.
    character->Sprite.To = &sprite;
    if (sprite.LoadFailed) return;
    if (!LoadCharacterSpriteGraphic(sprite, *character)) return;
    ChoosePatterns(sprite, *character);
    SpriteFrame frame;
    if (!PlaceSprite(sprite, *character, frame)) return;
    // The setting is asked again here, so switching shadows off takes effect even while a shadow
    // is still loaded.
    if (sprite.ShadowGraphicIndex >= 0 && ShadowsOn()) DrawShadow(sprite, *character, frame);

    int32_t offsets[3] = {};
    const bool effect = ColourEffectOffsets(*character, offsets);
    // Brightness cannot go above 255, so this pass only darkens. An offset of 63 stays at 255 here
    // and is added by the second pass below, while -50 draws at 205.
    if (effect)
        GraphicsCalls.SetBrightness(std::min(255, 255 + offsets[0]), std::min(255, 255 + offsets[1]),
                                    std::min(255, 255 + offsets[2]));
    const std::vector<LayerCell> layers = SpriteLayers(sprite);
    DrawSheet(sprite, frame, layers, UpperPartBlend);
    if (!effect) return;
    GraphicsCalls.SetBrightness(std::min(offsets[0], 255), std::min(offsets[1], 255), std::min(offsets[2], 255));
    GraphicsCalls.SetBlendMode(GAME_BLEND_ADD, 255);
    DrawSheet(sprite, frame, layers, AdditiveUpperBlend);
    // Brightness applies to later draws too, so it has to be set back from the effect's values.
    RestoreToneBrightness();
}

// The character keeps just the address, so this must be called again when a sprite has moved in
// memory.
void LinkCharacterSprite(const Game_CharacterSprite& sprite) {
    if (Game_Character* character = SpriteCharacter(sprite)) character->Sprite.To = &sprite;
}

// Needed before the sprites go away, or the characters would keep addresses of objects that no
// longer exist.
void UnlinkCharacterSprites() {
    Player.Sprite.To = nullptr;
    for (Game_Character& member : Player.Party) member.Sprite.To = nullptr;
    for (Game_Event& event : ActiveMap.Events) event.Sprite.To = nullptr;
}

// A tile counts as a single cell here, although Columns then holds the tileset's 8 for finding the
// tile in the image.
int32_t CharacterSpriteColumns(const Game_CharacterSprite& sprite) {
    return sprite.TileGraphic >= 0 ? 1 : sprite.Columns;
}

int32_t CharacterSpriteRows(const Game_CharacterSprite& sprite) { return sprite.TileGraphic >= 0 ? 1 : SHEET_ROWS; }
