// Movement pieces shared by the route runners, the player and the events.
#pragma once
#include <cstdint>

class Game_Character;

// A step toward a numpad direction: the plain step of a character or the
// step of an event that may start it by contact.
using CharacterStepFunction = void (*)(Game_Character& character, int32_t direction, bool turnFirst);

// Steps toward a half-cell position (loop-shortest), diagonally with eight
// movement directions, one axis and then the other with four.
void StepTowardCell(Game_Character& character, int64_t targetX, int64_t targetY, CharacterStepFunction step);
// A random direction by the movement direction count; 0 when the count is
// neither 4 nor 8.
int32_t RandomStepDirection();
// The view follows the player's drawn position (moved in quarter pixels)
// unless the scroll lock is on.
void FollowPlayerWithView(Game_Character& player, int64_t movedX, int64_t movedY);
