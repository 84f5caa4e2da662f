// A character's fields as the variable identifiers reach them (see
// CharacterFields.h).
#include "map/CharacterFields.h"

#include <algorithm>

#include "map/Character.h"
#include "map/EventRowIndex.h"
#include "map/MapEvent.h"
#include "map/MapQueries.h"
#include "map/Player.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"

// Lets variable identifiers look up a map event or party member and then read or write its
// numbered fields on the object found. Reads are plain, while writes carry side effects:
// whole-tile positions are doubled into half cells, shadows are mirrored into SystemState,
// directions are normalised, and pixel offsets go through MoveCharacterByPixels with its collision
// tests. A lookup can give null, which has to be ruled out first, because the readers and writers
// use the pointer at once.
Game_Character* FindMapEventForVariables(int32_t eventId) { return ActiveMapEvent(eventId); }
Game_Character* FindPartyMemberForVariables(int32_t member) {
    if (member == 0) return &Player;
    return FindMapCharacter(CHARACTER_ID_FIRST_PARTY - (member - 1));
}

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

namespace {

// The direction a write stores: 1-9; without eight-direction graphics an
// odd direction becomes a straight one.
int16_t WrittenDirection(const Game_Character& c, bool isMapEvent, int32_t value) {
    const int32_t d = std::clamp(value, 1, 9);
    if (!c.EightDirections && (d & 1)) {
        // A map event turns down for an odd value, while the player and party members turn 7 and 9
        // into up and 1, 3 and 5 into down.
        if (isMapEvent) return 2;
        return d < 7 ? 2 : 8;
    }
    return int16_t(d == 5 ? 2 : d);
}

}  // namespace

void WriteCharacterField(Game_Character* c, bool isMapEvent, int32_t number, int32_t field, int32_t value) {
    switch (field) {
        case 0: c->CellX = int32_t(uint32_t(value) * 2u); break;
        case 1: c->CellY = int32_t(uint32_t(value) * 2u); break;
        case 2: c->CellX = value; break;
        case 3: c->CellY = value; break;
        case 4: c->Height = value; break;
        case 5:
            if (c->RangeBytes.empty()) c->RangeBytes.push_back(0);
            c->RangeBytes[0] = uint8_t(value);
            if (!isMapEvent && number == 0) SystemState.PlayerShadow = int16_t(value);
            if (!isMapEvent && number >= 1 && number <= int32_t(SystemState.PartyShadowNumbers.size())) {
                SystemState.PartyShadowNumbers[size_t(number - 1)] = value;
            }
            break;
        case 6: c->Direction = WrittenDirection(*c, isMapEvent, value); break;
        // The value is the offset wanted, so the difference is moved; an obstacle can stop it
        // short, and half a tile or more carries over into the cell.
        case 7: MoveCharacterByPixels(*c, int32_t(int64_t(value) - c->PixelOffsetX), 0); break;
        case 8: MoveCharacterByPixels(*c, 0, int32_t(int64_t(value) - c->PixelOffsetY)); break;
        default: break;
    }
    // Fields 7 and 8 need no note here, as MoveCharacterByPixels gives its own.
    if (field <= 3) NoteCharacterMoved(*c);
}

std::string ReadCharacterGraphicName(Game_Character* c) { return c->GraphicName; }
void WriteCharacterGraphicName(Game_Character* c, const std::string& name) {
    SetCharacterGraphic(*c, name);
    RuntimeState.CharacterRefreshByte = 1;
}
