// A character's fields as the variable identifiers read and write them:
// the map event or party member an identifier names, integer fields 0-8
// (cell, half cell, height, shadow, direction, pixel offsets) and the
// graphic name. A written position notes the character moved; a written
// shadow of the player or a party member is kept in the system state too.
#pragma once
#include <cstdint>
#include <string>

class Game_Character;

Game_Character* FindMapEventForVariables(int32_t eventId);
// 0 the player, m >= 1 party member m; null beyond the party.
Game_Character* FindPartyMemberForVariables(int32_t member);
int32_t ReadCharacterField(Game_Character* character, int32_t field);
// `number` is the event id, or the member (0 the player).
void WriteCharacterField(Game_Character* character, bool isMapEvent, int32_t number, int32_t field, int32_t value);
std::string ReadCharacterGraphicName(Game_Character* character);
// Refreshes the character graphics at the next frame.
void WriteCharacterGraphicName(Game_Character* character, const std::string& name);
