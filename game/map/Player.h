// The player character and its party of five followers, which repeat the
// player's recorded steps.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "map/Character.h"

struct Game_SaveBuffer;
template <typename Record>
struct Game_SaveField;

// A table indexed by event trigger (0-4); a non-zero entry lets it start.
struct Game_TriggerTable {
    uint8_t Allowed[5] = {};
};

class Game_Player : public Game_Character {
public:
    Game_Player();
    void Refresh() override { ResetOpacity(); }
    void ResetOpacity() { Opacity = 255; }

    uint8_t MovedThisFrame = 0;
    uint8_t TrailPaused = 0;
    int32_t PausedStepDirection = 0;
    std::vector<Game_Character> Party;
};

// The one player of the running game.
extern Game_Player Player;

// acceptInput: turn input into steps and the action key; advance: move,
// follow, wrap, routes and step starts.
void UpdatePlayer(Game_Player& player, bool acceptInput, bool advance);
bool StartEventsAtPlayer(Game_Player& player, const Game_TriggerTable& table);
bool StartEventInFront(Game_Player& player, const Game_TriggerTable& table);
bool StartTouchedEvents(Game_Player& player, int32_t x, int32_t y, int32_t direction);
void PushCharacterTrail(Game_Player& player, int32_t direction);
void SyncPartyPositions(Game_Player& player);
// Resets the player's movement state for a new place after a map transfer.
void ResetPlayerForTransfer(Game_Player& player);
void UpdatePartyFollowers(Game_Player& player);

// The player's character part, then the party and the trail.
extern const std::span<const Game_SaveField<Game_Player>> PlayerSaveFields;
bool WritePlayerToSave(Game_SaveBuffer& save, const Game_Player& player);
bool ReadPlayerFromSave(Game_SaveBuffer& save, Game_Player& player);

// The character a route or command names: -2 the player, -3..-7 a party
// member, 0 and above a map event id; null for anything else.
Game_Character* FindMapCharacter(int32_t id);
