// The active map's answers to the interpreter (see MapQueries.h).
#include "map/MapQueries.h"

#include <algorithm>

#include "common/GameGlobals.h"
#include "data/DataVersions.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/SystemVariables.h"
#include "map/ActiveMap.h"
#include "map/CharacterSprite.h"
#include "map/MapArithmetic.h"
#include "map/MapEvent.h"
#include "map/MapSettings.h"
#include "map/MoveRoute.h"
#include "map/Player.h"
#include "map/TileMapRenderer.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"

// The pointer leads into ActiveMap.Events itself, so writes through it change the live event.
// Growing or replacing that vector leaves it dangling; fetch it anew instead of keeping it.
Game_Event* ActiveMapEvent(int32_t eventId) {
    const int32_t index = FindActiveMapEventIndex(ActiveMap, eventId);
    return index >= 0 ? &ActiveMap.Events[size_t(index)] : nullptr;
}

int32_t CurrentMapNumber() { return ActiveMap.MapId; }
void RequestMapPageRefresh(bool requested) { ActiveMap.PageRefreshRequested = requested ? 1 : 0; }
bool MapPageRefreshPending() { return ActiveMap.PageRefreshRequested != 0; }
void RefreshActiveMapPages() { RefreshMapEventPages(ActiveMap); }

int32_t ActiveMapEventCount() { return int32_t(ActiveMap.Events.size()); }
int32_t ActiveMapEventIdAt(int32_t index) { return index >= 0 && index < ActiveMapEventCount() ? ActiveMap.Events[size_t(index)].Id : -1; }
bool ActiveMapEventExists(int32_t eventId) { return ActiveMapEvent(eventId) != nullptr; }
bool ActiveMapEventStarted(int32_t eventId) {
    const Game_Event* event = ActiveMapEvent(eventId);
    return event != nullptr && event->Started != 0;
}
void SetActiveMapEventStarted(int32_t eventId, bool started) {
    if (Game_Event* event = ActiveMapEvent(eventId)) event->Started = started ? 1 : 0;
}
int32_t ActiveMapEventTrigger(int32_t eventId) {
    const Game_Event* event = ActiveMapEvent(eventId);
    return event != nullptr ? event->Trigger : 0;
}
bool ActiveMapEventErasing(int32_t eventId) {
    const Game_Event* event = ActiveMapEvent(eventId);
    return event != nullptr && EventEraseFadeRuns(*event);
}
void TurnActiveMapEventForRun(int32_t eventId) {
    Game_Event* event = ActiveMapEvent(eventId);
    // The flag lets only the first call of a run through. A second one would save the direction
    // already turned toward the player, and the one before the run would be lost to
    // RestoreActiveMapEventDirection.
    if (event == nullptr || event->FacingPlayerForRun) return;
    event->DirectionBeforeRun = event->Direction;
    TurnTowardPlayer(*event);
    event->FacingPlayerForRun = 1;
}
void RestoreActiveMapEventDirection(int32_t eventId) {
    Game_Event* event = ActiveMapEvent(eventId);
    if (event == nullptr) return;
    event->FacingPlayerForRun = 0;
    // 0 means there is nothing to go back to: StartForcedMoveRoute sets it, so an event given a
    // forced route during the run keeps the direction the route left it with. A fixed direction is
    // left alone too.
    if (!event->DirectionFixed && event->DirectionBeforeRun != 0) event->Direction = int16_t(event->DirectionBeforeRun);
}
const std::vector<Game_EventCommand>* ActiveMapEventCommands(int32_t eventId) {
    const Game_Event* event = ActiveMapEvent(eventId);
    return event != nullptr ? &EventCommands(*event) : nullptr;
}
int32_t ActiveMapEventPageCount(int32_t eventId) {
    const Game_Event* event = ActiveMapEvent(eventId);
    return event != nullptr ? int32_t(event->EventData.Pages.size()) : 0;
}
const std::vector<Game_EventCommand>* ActiveMapEventPageCommands(int32_t eventId, int32_t page) {
    const Game_Event* event = ActiveMapEvent(eventId);
    if (event == nullptr || page < 0 || page >= int32_t(event->EventData.Pages.size())) return nullptr;
    return &event->EventData.Pages[size_t(page)].Commands;
}
void StartActiveMapEventErase(int32_t eventId, int32_t frames) {
    Game_Event* event = ActiveMapEvent(eventId);
    if (event == nullptr) return;
    event->EraseFadeOpacity = event->Opacity;
    // EventAtPosition takes a duration other than -1 as an erase, so the event drops out of that
    // query as soon as this is set, with 0 frames as well.
    event->EraseFadeDuration = event->EraseFadeFrames = frames;
    // Zero frames leave no fade to lower the opacity step by step, so it goes to 0 at once.
    if (frames == 0) event->Opacity = 0;
}

bool MapCharacterExists(int32_t target) { return FindMapCharacter(target) != nullptr; }
int32_t MapCharacterNumber(int32_t target) {
    const Game_Character* character = FindMapCharacter(target);
    return character != nullptr ? character->Id : target;
}
bool MapCharacterRouteActive(int32_t target) {
    const Game_Character* character = FindMapCharacter(target);
    return character != nullptr && character->ForcedRouteActive != 0;
}
void PlaceMapCharacter(int32_t target, int32_t x, int32_t y, bool inHalfCells) {
    if (Game_Character* character = FindMapCharacter(target)) SetCharacterPosition(*character, x, y, inHalfCells);
}
int32_t MapCharacterDirection(int32_t target) {
    const Game_Character* character = FindMapCharacter(target);
    return character != nullptr ? character->Direction : 2;
}
bool AnyForcedRouteActive() {
    if (Player.ForcedRouteActive) return true;
    for (const Game_Character& member : Player.Party) {
        if (member.ForcedRouteActive) return true;
    }
    for (const Game_Event& event : ActiveMap.Events) {
        if (event.ForcedRouteActive) return true;
    }
    return false;
}
void GiveMapCharacterRoute(int32_t target, const Game_MoveRoute& route) {
    Game_Character* character = FindMapCharacter(target);
    if (character == nullptr) return;
    StartForcedMoveRoute(*character, route);
    // StartForcedMoveRoute has already run the route once, so this is a second run in the same
    // call. With two turns in a row both are made at once; after a step or jump that has begun it
    // does nothing.
    if (SystemState.ExtraRouteStep != 0) RunMoveRoute(*character);
}

int32_t ActiveMapEventIdByName(const std::string& name) {
    const auto found = ActiveMap.EventNameIndex.find(name);
    return found != ActiveMap.EventNameIndex.end() ? found->second : -1;
}
bool ActiveMapEventNameById(int32_t eventId, std::string* name) {
    const std::vector<Game_Event>& events = ActiveMap.Events;
    // Several events may carry one number: the last of the list names it.
    const auto last = std::find_if(events.rbegin(), events.rend(), [&](const Game_Event& e) { return e.Id == eventId; });
    if (last == events.rend()) return false;
    *name = last->EventData.Name;
    return true;
}
bool ActiveMapTilesetImage(int32_t index, std::string* name) {
    const std::vector<std::string>& images = ActiveMap.Tileset.Images;
    if (index < 0 || size_t(index) >= images.size()) return false;
    *name = images[size_t(index)];
    return true;
}
bool ActiveMapEventGraphicAt(int32_t position, int32_t* tile, std::string* names) {
    if (position < 0 || position >= ActiveMapEventCount()) return false;
    const Game_Event& event = ActiveMap.Events[size_t(position)];
    *tile = event.TileGraphic;
    *names = event.GraphicName;
    // The line break comes before each overlay, so the first line stays the graphic name's even
    // when that is empty: an empty name with overlays a and b gives an empty line, then a, then b.
    for (const std::string& overlay : event.OverlayNames) *names += "\n" + overlay;
    return true;
}

void RestoreActiveMapTileFlags() { ActiveMap.TileFlags = ActiveMap.TileFlagsOriginal; }
int32_t ActiveMapTileFlagCount() { return int32_t(ActiveMap.TileFlags.size()); }
void SetActiveMapTileFlag(int32_t index, int32_t value) {
    // Out-of-range writes are dropped. No change mark is set here; MarkActiveMapTileFlagsChanged
    // does that, and one call can follow a whole batch of writes.
    if (index >= 0 && index < ActiveMapTileFlagCount()) ActiveMap.TileFlags[size_t(index)] = value;
}
void MarkActiveMapTileFlagsChanged() { RuntimeState.TileByte = 1; }
int32_t ActiveMapTilesetCount() { return int32_t(ActiveMap.TilesetList.Tilesets.size()); }
void ChangeActiveMapTilesetTo(int32_t tileset) { ChangeActiveMapTileset(ActiveMap, tileset); }
// Each axis has its own set of values, so a horizontal and a vertical shake can run together, and
// a new one replaces only the shake on its own axis.
void StartActiveMapShake(int32_t kind, int32_t amplitude, int32_t speed, int32_t frames) {
    Game_ActiveMap& map = ActiveMap;
    if (kind == 1) {
        map.MapShakeAmplitudeX = amplitude;
        map.MapShakeSpeedX = speed;
        map.MapShakeDirectionX = 1;
        map.MapShakeFramesX = frames;
    } else {
        map.MapShakeAmplitudeY = amplitude;
        map.MapShakeSpeedY = speed;
        map.MapShakeDirectionY = 1;
        map.MapShakeFramesY = frames;
    }
}
void StopActiveMapShake() { ActiveMap.MapShakeFramesX = ActiveMap.MapShakeFramesY = 0; }
bool ActiveMapScrollRunning() { return ActiveMap.ScrollRemainX > 0 || ActiveMap.ScrollRemainY > 0; }
int32_t ActiveMapTileset() { return ActiveMap.MapData.Header.TilesetNumber; }
namespace {

// The cell's slot in the current map's layers, or null outside them.
int32_t* LayerCell(int32_t layer, int32_t x, int32_t y) {
    auto& layers = ActiveMap.MapData.Layers;
    // The tests run from the outside in, because each size may be read only once the index before
    // it is known to be valid. Cells lie as layer, x, y.
    if (ActiveMap.MapId == MAP_NO_MAP || layer < 0 || size_t(layer) >= layers.size() || x < 0 ||
        size_t(x) >= layers[size_t(layer)].size() || y < 0 || size_t(y) >= layers[size_t(layer)][size_t(x)].size())
        return nullptr;
    return &layers[size_t(layer)][size_t(x)][size_t(y)];
}

}  // namespace
// x and y index the stored layers directly, with no doubling and no wrap on a looping map. 0
// stands for outside as well as for a cell that holds 0.
int32_t ActiveMapCellValue(int32_t layer, int32_t x, int32_t y) {
    const int32_t* cell = LayerCell(layer, x, y);
    return cell != nullptr ? *cell : 0;
}
void SetActiveMapCellValue(int32_t layer, int32_t x, int32_t y, int32_t value) {
    if (int32_t* cell = LayerCell(layer, x, y)) *cell = value;
}

// ---- What the variable operation plus reads.

bool ActiveMapSize(int32_t* width, int32_t* height) {
    // Both outputs stay untouched here; MapCharacterValue relies on that and sets them to 0
    // beforehand.
    if (ActiveMap.MapId == MAP_NO_MAP) return false;
    *width = GetMapWidth(ActiveMap);
    *height = GetMapHeight(ActiveMap);
    return true;
}

bool ActiveMapView(Game_MapView* view) {
    if (!ActiveMapSize(&view->Width, &view->Height)) return false;
    view->ScrollX = ActiveMap.ScrollX;
    view->ScrollY = ActiveMap.ScrollY;
    view->LoopsX = ActiveMap.LoopX != 0;
    view->LoopsY = ActiveMap.LoopY != 0;
    return true;
}

void SetActiveMapScroll(int32_t scrollX, int32_t scrollY) {
    ActiveMap.ScrollX = scrollX;
    ActiveMap.ScrollY = scrollY;
}

int32_t PlayerBetweenCells() { return IsCharacterBetweenCells(Player) ? 1 : 0; }

namespace {

// x mod m with the result in 0..m-1; 0 for a map without cells.
int32_t Wrap(int64_t x, int64_t m) { return m > 0 ? int32_t(((x % m) + m) % m) : 0; }

// A remainder with the dividend's sign, as the on-screen and mouse tests
// take it; 0 for a map without pixels.
int64_t SignedRemainder(int64_t x, int64_t m) { return m != 0 ? x % m : 0; }

int32_t EventField(const Game_Event& event, int32_t field) {
    const bool hasPage = event.ActivePage >= 0;
    switch (field) {
        // ActivePage counts from 0 and the answer from 1, which leaves 0 for an event without a
        // page.
        case 12: return hasPage ? event.ActivePage + 1 : 0;
        // An event without a page still answers its stored trigger in data before
        // DATA_VERSION_PAGELESS_TRIGGER; from that version on it answers -1.
        case 13: return hasPage || DataVersion() < DATA_VERSION_PAGELESS_TRIGGER ? event.Trigger : -1;
        case 14: case 15: {
            if (!hasPage || size_t(event.ActivePage) >= event.EventData.Pages.size()) return 0;
            const std::vector<uint8_t>& bytes = event.EventData.Pages[size_t(event.ActivePage)].ExtraBytes;
            // Field 14 reads byte 1 and field 15 byte 2, so fewer than three bytes cannot serve
            // both and answer 0.
            return bytes.size() < 3 ? 0 : bytes[size_t(field - 13)];
        }
        default: return 0;
    }
}

bool IsPagelessEvent(const Game_Character& c) {
    // The order matters: only after both flags are ruled out may the character be cast to
    // Game_Event, which is where ActivePage lives.
    return !c.IsPlayer && !c.IsPartyMember && static_cast<const Game_Event&>(c).ActivePage < 0;
}

// Looking two frames back means that a stop of one or two frames between steps still counts as
// walking.
bool WalkedLately(const Game_Character& c) { return c.Moving || c.MovingLastFrame || c.MovingTwoFramesAgo; }

// Whether the character lies within a tile of the screen (two tiles below
// it, where a tall sheet still shows).
bool CharacterOnScreen(const Game_Character& c, int32_t width, int32_t height) {
    const int64_t tile = TileSize;
    // true is passed on both axes whether or not the map loops, while fields 6 and 7 pass the
    // map's own loop flags, so this position can differ from theirs.
    const int64_t sx = SignedRemainder(GetCharacterScreenX(c, true), int64_t(width) * tile);
    const int64_t sy = SignedRemainder(GetCharacterScreenY(c, true), int64_t(height) * tile);
    const int64_t magnification = std::max(ScreenMagnification, 1);
    // With a 640 x 480 screen, magnification 2 and 16-pixel tiles, sx must lie in -15..335 and sy
    // in -15..271.
    return -tile < sx && sx < ScreenWidth / magnification + tile && -tile < sy &&
           sy < ScreenHeight / magnification + 2 * tile;
}

int32_t AnimationCell(const Game_Character& c) {
    if (IsPagelessEvent(c)) return 0;
    // With a pattern count of 3 and Pattern 1, a plain graphic gives 1, a T graphic 2 while
    // walking and 0 standing, a TX graphic 4 while walking and 1 standing. T keeps cell 0 for
    // standing, and TX puts its walking cells after the standing ones.
    switch (c.GraphicKind) {
        case GRAPHIC_KIND_PLAIN: return c.Pattern;
        case GRAPHIC_KIND_T: return WalkedLately(c) ? c.Pattern + 1 : 0;
        case GRAPHIC_KIND_TX: return WalkedLately(c) ? c.Pattern + PatternCount() : c.Pattern;
        default: return 0;
    }
}

// For the player, pixel steps of the last two frames count as well as recent walking; for the
// others, only those of the last frame count, besides standing between cells.
bool CharacterMoving(Game_Character& c) {
    if (IsPagelessEvent(c)) return false;
    if (c.IsPlayer) {
        return WalkedLately(c) || c.PixelMovedXPrev || c.PixelMovedXPrev2 || c.PixelMovedYPrev || c.PixelMovedYPrev2;
    }
    return IsCharacterBetweenCells(c) || c.PixelMovedXPrev || c.PixelMovedYPrev;
}

// What the character's sprite shows (fields 18-22): 0 without a sprite.
int32_t SpriteField(const Game_Character& c, int32_t field) {
    const Game_CharacterSprite* sprite = c.Sprite.To;
    if (sprite == nullptr) return 0;
    switch (field) {
        case 18: return CharacterSpriteColumns(*sprite);
        case 19: return CharacterSpriteRows(*sprite);
        case 20: return sprite->Pattern;
        case 21: return c.PixelOffsetX;
        default: return c.PixelOffsetY;
    }
}

}  // namespace

bool MapCharacterValue(const Game_EventRunner&, int32_t target, int32_t field, int32_t* value) {
    Game_Character* c = FindMapCharacter(target);
    if (c == nullptr) return false;
    // These stay 0 without a map, where Wrap then answers 0 instead of dividing by zero.
    int32_t width = 0, height = 0;
    ActiveMapSize(&width, &height);
    const bool partyMember = c->IsPlayer || c->IsPartyMember;
    switch (field) {
        // CellX and CellY count half cells. On a map 20 cells wide, CellX 45 is cell 22, which
        // wraps to 2; field 2 wraps 45 by 40 half cells and gives 5.
        case 0: *value = Wrap(c->CellX / 2, width); break;
        case 1: *value = Wrap(c->CellY / 2, height); break;
        case 2: *value = Wrap(c->CellX, int64_t(width) * 2); break;
        case 3: *value = Wrap(c->CellY, int64_t(height) * 2); break;
        case 4: *value = c->Height; break;
        case 5: *value = c->Direction; break;
        case 6: *value = GetCharacterScreenX(*c, ActiveMap.LoopX != 0); break;
        case 7: *value = GetCharacterScreenY(*c, ActiveMap.LoopY != 0); break;
        case 8: *value = c->RangeBytes.empty() ? -1 : c->RangeBytes[0]; break;
        case 9: *value = GetCellTagValue(ActiveMap, c->CellX, c->CellY); break;
        case 10: *value = c->Id; break;
        case 11: *value = CharacterOnScreen(*c, width, height) ? 1 : 0; break;
        case 12: case 13: case 14: case 15:
            *value = partyMember ? 0 : EventField(static_cast<const Game_Event&>(*c), field);
            break;
        case 16: *value = AnimationCell(*c); break;
        case 17: *value = CharacterMoving(*c) ? 1 : 0; break;
        case 18: case 19: case 20: case 21: case 22: *value = SpriteField(*c, field); break;
        default: *value = 0; break;
    }
    return true;
}

int32_t ActiveMapEventAtScreenPoint(int32_t x, int32_t y) {
    if (ActiveMap.MapId == MAP_NO_MAP) return -1;
    const int64_t tile = TileSize;
    const int64_t mapWidth = int64_t(GetMapWidth(ActiveMap)) * tile, mapHeight = int64_t(GetMapHeight(ActiveMap)) * tile;
    // ScrollX is in quarter pixels, hence the 4. One map width is added so that a point up to that
    // far left of the map's edge does not come out negative. With 320 map pixels, scroll 1200 and
    // x 50: 300 + 50 + 320 = 670, which leaves 30.
    const int64_t px = SignedRemainder(ActiveMap.ScrollX / 4 + int64_t(x) + mapWidth, mapWidth);
    const int64_t py = SignedRemainder(ActiveMap.ScrollY / 4 + int64_t(y) + mapHeight, mapHeight);
    int32_t found = -1;
    for (const Game_Event& event : ActiveMap.Events) {
        // An event one half cell tall is hit on its lower half only.
        const int64_t top = event.TwoRowBody ? 0 : tile / 2;
        const int64_t dx = px - event.FineX / 4, dy = py - event.FineY / 4;
        const bool hit = dx >= 0 && dx < tile && dy >= top && dy < tile;
        // Where events overlap, the lowest number wins, whatever their order in the list.
        if (hit && (found == -1 || event.Id < found)) found = event.Id;
    }
    return found;
}

namespace {

// Answers the first match in list order, unlike ActiveMapEventAtScreenPoint, which takes the
// lowest number.
int32_t EventAtPosition(int32_t x, int32_t y, bool halfCells) {
    for (const Game_Event& event : ActiveMap.Events) {
        if (event.EraseFadeDuration != -1) continue;
        // Whole cell 3 covers half cells 6 and 7, which halving brings back to 3.
        const bool here = halfCells ? event.CellX == x && event.CellY == y : event.CellX / 2 == x && event.CellY / 2 == y;
        if (here) return event.Id;
    }
    return -1;
}

int32_t TopTile(int32_t x, int32_t y) {
    for (int32_t layer = 2; layer > 0; --layer) {
        const int32_t tile = GetMapCell(ActiveMap, x, y, layer);
        if (tile != 0) return tile;
    }
    return GetMapCell(ActiveMap, x, y, 0);
}

uint8_t LayerTag(int32_t x, int32_t y, int32_t layer) { return GetTileTag(ActiveMap, GetMapCell(ActiveMap, x, y, layer)); }

// Query 0: the tag under a position.
int32_t PositionTag(int32_t x, int32_t y, bool halfCells) {
    if (!halfCells) return GetCellTagValue(ActiveMap, int32_t(int64_t(x) * 2), int32_t(int64_t(y) * 2));
    if (DataVersion() > DATA_VERSION_LAST_OLD_HALF_CELL_TAG) return GetCellTagValue(ActiveMap, x, y);
    // Older data reads the half cell layer by layer from the top and takes the first tag that is
    // not 0; layer 0 answers even with 0.
    for (int32_t layer = MAP_LAYER_COUNT - 1; layer > 0; --layer) {
        if (const uint8_t tag = LayerTag(x, y, layer)) return tag;
    }
    return LayerTag(x, y, 0);
}

// Queries 8-10: a layer's tag; a whole cell takes the larger tag of its
// lower half.
int32_t LayerTagQuery(int32_t x, int32_t y, bool halfCells, int32_t layer) {
    if (halfCells) return LayerTag(x, y, layer);
    // Whole cell (3, 4) covers half cells 6-7 by 8-9; its lower row is 9, so the tags at (7, 9)
    // and (6, 9) are compared.
    const int32_t hx = int32_t(int64_t(x) * 2), row = int32_t(int64_t(y) * 2 + 1);
    return std::max(LayerTag(Saturate32(int64_t(hx) + 1), row, layer), LayerTag(hx, row, layer));
}

// The tile test of query 2 for a whole cell: a character two half rows
// tall needs both of its rows free.
bool CellTilesPass(int32_t hx, int32_t hy) {
    // With the byte at 1 the row above is tested too: for cell (5, 3) that is half cell (10, 6)
    // and then (10, 5). A value other than 0 or 1 makes the cell blocked.
    switch (BasicByte(BASIC_BYTE_PLAYER_TWO_ROWS)) {
        case 0: return IsTileStepPassable(ActiveMap, hx, hy, 0, 0);
        case 1:
            return IsTileStepPassable(ActiveMap, hx, hy, 0, 0) &&
                   IsTileStepPassable(ActiveMap, hx, Saturate32(int64_t(hy) - 1), 0, 0);
        default: return false;
    }
}

// Queries 2 and 3: 0 passable, 1 not.
int32_t BlockedQuery(int32_t x, int32_t y, bool halfCells, bool withEvents) {
    // The two units use different tile tests: a half cell asks IsCellPassable, while a whole cell
    // goes through CellTilesPass and so depends on the two-row setting.
    if (halfCells) {
        const bool free = !withEvents || IsCellFreeOfEvents(ActiveMap, x, y);
        return free && IsCellPassable(ActiveMap, x, y) ? 0 : 1;
    }
    const int32_t hx = int32_t(int64_t(x) * 2), hy = int32_t(int64_t(y) * 2);
    const bool free = !withEvents || IsCellFreeOfEvents(ActiveMap, hx, hy);
    return CellTilesPass(hx, hy) && free ? 0 : 1;
}

bool IsAutotileNumber(int32_t value) { return value >= 1 && value <= 31; }

// Queries 11-16: the autotile of the top layer that holds one, through the
// tile renderer's last pass; -1 before any pass or without an autotile.
int32_t AutotileQuery(int32_t piece, int32_t hx, int32_t hy, bool perQuarter) {
    int32_t layer = MAP_LAYER_COUNT - 1;
    int32_t value = GetMapCell(ActiveMap, hx, hy, layer);
    while (layer > 0 && !IsAutotileNumber(value)) value = GetMapCell(ActiveMap, hx, hy, --layer);
    if (PublishedTileMapRenderer == nullptr || !IsAutotileNumber(value)) return -1;
    return LookupAutotilePiece(*PublishedTileMapRenderer, piece, value, hx, hy, layer, perQuarter ? 1 : 0);
}

int32_t TileFlagsRepacked(int32_t tile) {
    bool inTable = false;
    if (tile < 0) return -1;
    // inTable tells a tile outside the flag table, which answers -1, from one inside it with none
    // of the bits below set, which answers 0.
    const int32_t flags = GetTileFlags(ActiveMap, tile, &inTable);
    if (!inTable) return -1;
    // Five scattered bits are packed into bits 0-4: 0x10, 0x100, 0x200, 0x40 and 0x80 in that
    // order. Flags 0x250 give 1 + 4 + 8 = 13; other bits are dropped.
    return ((flags & 0x10) ? 1 : 0) + ((flags & 0x100) ? 2 : 0) + ((flags & 0x200) ? 4 : 0) + ((flags & 0x40) ? 8 : 0) +
           ((flags & 0x80) ? 16 : 0);
}

}  // namespace

int32_t ActiveMapQuery(int32_t query, int32_t x, int32_t y, bool halfCells) {
    if (ActiveMap.MapId == MAP_NO_MAP) return IdleInterpreterMap.MapQuery(query, x, y, halfCells);
    // hx and hy are half cells whatever the caller's unit: whole cell 5 becomes 10. Queries 0-3
    // and 8-10 are given x and y instead, because they convert for themselves; handing them hx and
    // hy would convert twice.
    const int32_t hx = halfCells ? x : int32_t(int64_t(x) * 2), hy = halfCells ? y : int32_t(int64_t(y) * 2);
    switch (query) {
        case 0: return PositionTag(x, y, halfCells);
        case 1: return EventAtPosition(x, y, halfCells);
        case 2: case 3: return BlockedQuery(x, y, halfCells, query == 3);
        case 4: return TopTile(hx, hy);
        case 5: case 6: case 7: return GetMapCell(ActiveMap, hx, hy, query - 5);
        case 8: case 9: case 10: return LayerTagQuery(x, y, halfCells, query - 8);
        // halfCells serves as the per-quarter flag here, since hx and hy no longer tell the two
        // units apart.
        case 11: case 12: case 13: case 14: case 15: case 16: return AutotileQuery(query - 11, hx, hy, halfCells);
        case 17: case 18: case 19: return TileFlagsRepacked(GetMapCell(ActiveMap, hx, hy, query - 17));
        default: return 0;
    }
}
