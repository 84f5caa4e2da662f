// The active map as the event interpreter asks after it: its events by
// number, its characters by target number (-2 the player, -3 - n party
// member n, 0 and above a map event), its tile flags, tileset, shake and
// cells, and what the variable operation plus reads of it. Each answers as
// a game without that event, character or map when there is none.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/EventCommand.h"

class Game_Event;
struct Game_MapView;
struct Game_EventRunner;
struct Game_MoveRoute;

// The event of that number on the active map; null when there is none.
Game_Event* ActiveMapEvent(int32_t eventId);

int32_t CurrentMapNumber();
void RequestMapPageRefresh(bool requested);
bool MapPageRefreshPending();
void RefreshActiveMapPages();

int32_t ActiveMapEventCount();
// -1 for an index outside the event list.
int32_t ActiveMapEventIdAt(int32_t index);
bool ActiveMapEventExists(int32_t eventId);
bool ActiveMapEventStarted(int32_t eventId);
void SetActiveMapEventStarted(int32_t eventId, bool started);
int32_t ActiveMapEventTrigger(int32_t eventId);
bool ActiveMapEventErasing(int32_t eventId);
// Keeps the direction and turns the event toward the player once a run.
void TurnActiveMapEventForRun(int32_t eventId);
void RestoreActiveMapEventDirection(int32_t eventId);
const std::vector<Game_EventCommand>* ActiveMapEventCommands(int32_t eventId);
int32_t ActiveMapEventPageCount(int32_t eventId);
const std::vector<Game_EventCommand>* ActiveMapEventPageCommands(int32_t eventId, int32_t page);
void StartActiveMapEventErase(int32_t eventId, int32_t frames);

bool MapCharacterExists(int32_t target);
int32_t MapCharacterNumber(int32_t target);
bool MapCharacterRouteActive(int32_t target);
void PlaceMapCharacter(int32_t target, int32_t x, int32_t y, bool inHalfCells);
int32_t MapCharacterDirection(int32_t target);
bool AnyForcedRouteActive();
void GiveMapCharacterRoute(int32_t target, const Game_MoveRoute& route);

void RestoreActiveMapTileFlags();
int32_t ActiveMapTileFlagCount();
void SetActiveMapTileFlag(int32_t index, int32_t value);
void MarkActiveMapTileFlagsChanged();
int32_t ActiveMapTilesetCount();
void ChangeActiveMapTilesetTo(int32_t tileset);
// Kind 1 horizontal, any other vertical.
void StartActiveMapShake(int32_t kind, int32_t amplitude, int32_t speed, int32_t frames);
void StopActiveMapShake();
bool ActiveMapScrollRunning();
int32_t ActiveMapTileset();
int32_t ActiveMapCellValue(int32_t layer, int32_t x, int32_t y);
void SetActiveMapCellValue(int32_t layer, int32_t x, int32_t y, int32_t value);

// What the string command's queries read: an event's number by its name
// (-1 when the map has no such name), the name of the last event in the
// list with a number, image n of the map's tile set, and the graphic of the
// event at a position of the list (its tile, -1 for none, and its graphic
// name followed by each overlay name, each on a line of its own). False
// when there is no such event or image.
int32_t ActiveMapEventIdByName(const std::string& name);
bool ActiveMapEventNameById(int32_t eventId, std::string* name);
bool ActiveMapTilesetImage(int32_t index, std::string* name);
bool ActiveMapEventGraphicAt(int32_t position, int32_t* tile, std::string* names);

// What the variable operation plus reads: field 0-22 of a character (the
// sheet fields through its sprite), the map's size in cells, map-position
// query 0-19 and the event under a screen point (game pixels; -1 none).
bool MapCharacterValue(const Game_EventRunner& runner, int32_t target, int32_t field, int32_t* value);
bool ActiveMapSize(int32_t* width, int32_t* height);
int32_t ActiveMapQuery(int32_t query, int32_t x, int32_t y, bool halfCells);
int32_t ActiveMapEventAtScreenPoint(int32_t x, int32_t y);

// The view for system variables 104 and 105: the scroll in quarter pixels,
// the size in cells and the loop flags; false without a map.
bool ActiveMapView(Game_MapView* view);
void SetActiveMapScroll(int32_t scrollX, int32_t scrollY);
// 1 while the player stands between cells, kept in its Moving too.
int32_t PlayerBetweenCells();
