// The map as the event interpreter and the variable access see it: the
// interfaces they ask of their neighbour, answered from the active map, its
// events and the player.
#include "map/MapLinks.h"

#include <algorithm>

#include "interpreter/InterpreterSeams.h"
#include "interpreter/TransferCommand.h"
#include "interpreter/VariableStore.h"
#include "map/ActiveMap.h"
#include "map/MoveRoute.h"
#include "map/Player.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "startup/TextHelpers.h"

namespace {

// The pointer leads into the map's event vector, so it is good only until that vector is rebuilt
// or resized. Callers here look the event up again on each call and do not keep it. Null means
// that no event has this id.
Game_Event* EventOf(int32_t eventId) {
    const int32_t index = FindActiveMapEventIndex(ActiveMap, eventId);
    return index >= 0 ? &ActiveMap.Events[size_t(index)] : nullptr;
}

// Keeps no data of its own: queries and changes go straight to the active map, the player and the
// shared state. A character or event that is not found is not an error; a query then gives a fixed
// answer and a change does nothing.
class Game_MapInterpreterLink : public Game_InterpreterMap {
public:
    int32_t CurrentMapId() const override { return ActiveMap.MapId; }
    void SetPageRefreshRequested(bool requested) override { ActiveMap.PageRefreshRequested = requested ? 1 : 0; }
    bool PageRefreshRequested() const override { return ActiveMap.PageRefreshRequested != 0; }
    // The leading :: picks the free function. Without it the name would mean this method, which
    // takes no argument.
    void RefreshMapEventPages() override { ::RefreshMapEventPages(ActiveMap); }

    int32_t MapEventCount() const override { return int32_t(ActiveMap.Events.size()); }
    int32_t MapEventIdAt(int32_t index) const override {
        return index >= 0 && index < MapEventCount() ? ActiveMap.Events[size_t(index)].Id : -1;
    }
    bool MapEventExists(int32_t eventId) const override { return EventOf(eventId) != nullptr; }
    bool MapEventStarted(int32_t eventId) const override {
        const Game_Event* event = EventOf(eventId);
        return event != nullptr && event->Started != 0;
    }
    void SetMapEventStarted(int32_t eventId, bool started) override {
        if (Game_Event* event = EventOf(eventId)) event->Started = started ? 1 : 0;
    }
    // A missing event gives 0, the same value as EVENT_TRIGGER_ACTION, so a caller that must tell
    // the two apart asks MapEventExists.
    int32_t MapEventTrigger(int32_t eventId) const override {
        const Game_Event* event = EventOf(eventId);
        return event != nullptr ? event->Trigger : 0;
    }
    bool MapEventErasing(int32_t eventId) const override {
        const Game_Event* event = EventOf(eventId);
        return event != nullptr && EventEraseFadeRuns(*event);
    }
    void TurnMapEventForRun(int32_t eventId) override {
        Game_Event* event = EventOf(eventId);
        // A second turn in the same run must not save the direction again. An event that faced 4
        // and was turned to 8 would otherwise have 8 saved and never get back to 4.
        if (event == nullptr || event->FacingPlayerForRun) return;
        event->DirectionBeforeRun = event->Direction;
        TurnTowardPlayer(*event);
        event->FacingPlayerForRun = 1;
    }
    void RestoreMapEventDirection(int32_t eventId) override {
        Game_Event* event = EventOf(eventId);
        if (event == nullptr) return;
        // Cleared even when the direction below is left alone, so that the next run can turn the
        // event again.
        event->FacingPlayerForRun = 0;
        // A saved direction of 0 means that none was saved, and an event with a fixed direction
        // keeps the one it has.
        if (!event->DirectionFixed && event->DirectionBeforeRun != 0) event->Direction = int16_t(event->DirectionBeforeRun);
    }
    // The result does not keep the list alive. A page change replaces the event's list, so a
    // caller that needs it for longer must hold the shared pointer itself.
    const std::vector<Game_EventCommand>* MapEventCommands(int32_t eventId) const override {
        const Game_Event* event = EventOf(eventId);
        return event != nullptr ? &EventCommands(*event) : nullptr;
    }
    int32_t MapEventPageCount(int32_t eventId) const override {
        const Game_Event* event = EventOf(eventId);
        return event != nullptr ? int32_t(event->EventData.Pages.size()) : 0;
    }
    // Reads the pages of the event's own record, so it also reaches pages that are not active. The
    // page number counts from 0.
    const std::vector<Game_EventCommand>* MapEventPageCommands(int32_t eventId, int32_t page) const override {
        const Game_Event* event = EventOf(eventId);
        if (event == nullptr || page < 0 || page >= int32_t(event->EventData.Pages.size())) return nullptr;
        return &event->EventData.Pages[size_t(page)].Commands;
    }
    void StartMapEventErase(int32_t eventId, int32_t frames) override {
        Game_Event* event = EventOf(eventId);
        if (event == nullptr) return;
        // The starting opacity must be kept before the last line can set the opacity to 0. The
        // frames left and the whole duration start out equal. With 0 frames there is nothing to
        // fade over, so the event becomes invisible at once.
        event->EraseFadeOpacity = event->Opacity;
        event->EraseFadeDuration = event->EraseFadeFrames = frames;
        if (frames == 0) event->Opacity = 0;
    }

    bool CharacterExists(int32_t target) const override { return FindMapCharacter(target) != nullptr; }
    // An unknown target comes back unchanged, so the result alone does not show that a character
    // was found.
    int32_t CharacterNumber(int32_t target) const override {
        const Game_Character* character = FindMapCharacter(target);
        return character != nullptr ? character->Id : target;
    }
    void SetCharacterPosition(int32_t target, int32_t x, int32_t y, bool inHalfCells) override {
        if (Game_Character* character = FindMapCharacter(target)) ::SetCharacterPosition(*character, x, y, inHalfCells);
    }
    // A missing character counts as facing down (2).
    int32_t CharacterDirection(int32_t target) const override {
        const Game_Character* character = FindMapCharacter(target);
        return character != nullptr ? character->Direction : 2;
    }
    bool CharacterRouteActive(int32_t target) const override {
        const Game_Character* character = FindMapCharacter(target);
        return character != nullptr && character->ForcedRouteActive != 0;
    }
    bool AnyForcedRouteActive() const override {
        if (Player.ForcedRouteActive) return true;
        for (const Game_Character& member : Player.Party) {
            if (member.ForcedRouteActive) return true;
        }
        for (const Game_Event& event : ActiveMap.Events) {
            if (event.ForcedRouteActive) return true;
        }
        return false;
    }
    void GiveForcedRoute(int32_t target, const Game_MoveRoute& route) override {
        Game_Character* character = FindMapCharacter(target);
        if (character == nullptr) return;
        StartForcedMoveRoute(*character, route);
        // Must follow the start of the route, so that this extra run already works on the new one.
        if (SystemState.ExtraRouteStep != 0) RunMoveRoute(*character);
    }

    // Copies the whole table back, which undoes every earlier SetTileFlag at once.
    void RestoreTileFlags() override { ActiveMap.TileFlags = ActiveMap.TileFlagsOriginal; }
    int32_t TileFlagCount() const override { return int32_t(ActiveMap.TileFlags.size()); }
    void SetTileFlag(int32_t index, int32_t value) override {
        if (index >= 0 && index < TileFlagCount()) ActiveMap.TileFlags[size_t(index)] = value;
    }
    void MarkTileFlagsChanged() override { RuntimeState.TileByte = 1; }
    int32_t ConvertChipNumber(int32_t chip) const override { return ::ConvertChipNumber(chip); }
    int32_t TilesetCount() const override { return int32_t(ActiveMap.TilesetList.Tilesets.size()); }
    void ChangeTileset(int32_t tileset) override { ChangeActiveMapTileset(ActiveMap, tileset); }
    void StartMapShake(int32_t kind, int32_t amplitude, int32_t speed, int32_t frames) override {
        Game_ActiveMap& map = ActiveMap;
        // Kind 1 shakes sideways and any other kind up and down. Only that axis is written, so a
        // shake on the other one goes on and both can run together.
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
    // Only the frame counts are cleared; amplitude, speed and direction keep their last values
    // until the next start.
    void StopMapShake() override { ActiveMap.MapShakeFramesX = ActiveMap.MapShakeFramesY = 0; }
    bool ScrollRunning() const override { return ActiveMap.ScrollRemainX > 0 || ActiveMap.ScrollRemainY > 0; }
};

Game_MapInterpreterLink MapInterpreterLink;

int32_t ActiveMapNumber() { return ActiveMap.MapId; }
Game_Character* FindEventForVariables(int32_t eventId) { return EventOf(eventId); }
// Member 0 is the player, and party ids count downwards from the first: member 1 has
// CHARACTER_ID_FIRST_PARTY itself, member 3 the id two below it.
Game_Character* FindMemberForVariables(int32_t member) {
    if (member == 0) return &Player;
    return FindMapCharacter(CHARACTER_ID_FIRST_PARTY - (member - 1));
}

// Positions are held in half cells, so fields 0 and 1 halve them and drop the rest: CellX 7 reads
// as 3, and -1 reads as 0. The character is not tested for null, so the caller must have found it
// first.
int32_t ReadCharacterField(Game_Character* c, int32_t field) {
    switch (field) {
        case 0: return c->CellX / 2;
        case 1: return c->CellY / 2;
        case 2: return c->CellX;
        case 3: return c->CellY;
        case 4: return c->Height;
        case 5: return c->RangeBytes.empty() ? 0 : c->RangeBytes[0];
        case 6: return c->Direction;
        case 7: return c->PixelOffsetX;
        case 8: return c->PixelOffsetY;
        default: return 0;
    }
}

// The direction a write stores: 1-9; without eight-direction graphics an
// odd direction becomes a straight one.
int16_t WrittenDirection(const Game_Character& c, bool isMapEvent, int32_t value) {
    // Clamping comes first, so 0 is treated as 1 and 12 as 9. Without eight directions a map event
    // then gets 2 for any odd value, while the player or a member gets 2 for 1, 3 and 5 but 8 for
    // 7 and 9. With eight directions only 5, the middle of the number pad, is replaced.
    const int32_t d = std::clamp(value, 1, 9);
    if (!c.EightDirections && (d & 1)) {
        if (isMapEvent) return 2;
        return d < 7 ? 2 : 8;
    }
    return int16_t(d == 5 ? 2 : d);
}

void WriteCharacterField(Game_Character* c, bool isMapEvent, int32_t number, int32_t field, int32_t value) {
    switch (field) {
        // A whole cell becomes its first half cell, so 5 is stored as 10. The unsigned product
        // makes a huge value wrap round, where a signed one would be undefined.
        case 0: c->CellX = int32_t(uint32_t(value) * 2u); break;
        case 1: c->CellY = int32_t(uint32_t(value) * 2u); break;
        case 2: c->CellX = value; break;
        case 3: c->CellY = value; break;
        case 4: c->Height = value; break;
        case 5:
            // The list may be empty, so the first byte is made before it is written. It takes the
            // low 8 bits: 300 is stored as 44. For the player and the party members the system
            // state gets the number too, with member 1 at index 0.
            if (c->RangeBytes.empty()) c->RangeBytes.push_back(0);
            c->RangeBytes[0] = uint8_t(value);
            if (!isMapEvent && number == 0) SystemState.PlayerShadow = int16_t(value);
            if (!isMapEvent && number >= 1 && number <= int32_t(SystemState.PartyShadowNumbers.size())) {
                SystemState.PartyShadowNumbers[size_t(number - 1)] = value;
            }
            break;
        case 6: c->Direction = WrittenDirection(*c, isMapEvent, value); break;
        // Passes on the difference from the present offset: with an offset of 10, writing 16 moves
        // the character by 6. The subtraction is done in 64 bits so that it cannot overflow.
        case 7: MoveCharacterByPixels(*c, int32_t(int64_t(value) - c->PixelOffsetX), 0); break;
        case 8: MoveCharacterByPixels(*c, 0, int32_t(int64_t(value) - c->PixelOffsetY)); break;
        default: break;
    }
}

std::string ReadGraphicName(Game_Character* c) { return c->GraphicName; }
void WriteGraphicName(Game_Character* c, const std::string& name) {
    SetCharacterGraphic(*c, name);
    RuntimeState.CharacterRefreshByte = 1;
}

}  // namespace

// The interpreter keeps the address of the link object, which works because that object lives as
// long as the program.
void InstallMapLinks() {
    InterpreterMap = &MapInterpreterLink;
    // The transfer command moves characters through the link.
    RegisterTransferCommandHandler();
    // The functions are matched by position. The event and member lookups have the same type, so
    // swapping them would compile and mix up their numbers.
    VariableAccessHooks = {ActiveMapNumber,    FindEventForVariables, FindMemberForVariables, ReadCharacterField,
                           WriteCharacterField, ReadGraphicName,       WriteGraphicName};
}
