// Move routes: the forced-route runner (also the player's own route), the
// page-route runner of map events, and the event forms of the random,
// approach and forward steps.
#pragma once
#include <cstdint>

class Game_Character;
class Game_Event;

enum : uint8_t {
    ROUTE_STEP_DOWN = 0,
    ROUTE_STEP_UP_RIGHT = 7,
    ROUTE_FACE_DOWN = 8,
    ROUTE_FACE_UP_RIGHT = 15,
    ROUTE_STEP_RANDOM = 16,
    ROUTE_STEP_TOWARD_PLAYER = 17,
    ROUTE_STEP_AWAY_FROM_PLAYER = 18,
    ROUTE_STEP_FORWARD = 19,
    ROUTE_STEP_BACKWARD = 20,
    ROUTE_JUMP = 21,
    ROUTE_TURN_CLOCKWISE = 22,
    ROUTE_TURN_COUNTER_CLOCKWISE = 23,
    ROUTE_TURN_RANDOM_WAY = 24,
    ROUTE_FACE_RANDOM = 25,
    ROUTE_FACE_PLAYER = 26,
    ROUTE_FACE_AWAY_FROM_PLAYER = 27,
    ROUTE_VARIABLE_SET = 28,
    ROUTE_SET_SPEED = 29,
    ROUTE_SET_FREQUENCY = 30,
    ROUTE_SET_ANIMATION_SPEED = 31,
    ROUTE_STEP_ANIMATION_ON = 32,
    ROUTE_STEP_ANIMATION_OFF = 33,
    ROUTE_WALK_ANIMATION_ON = 34,
    ROUTE_WALK_ANIMATION_OFF = 35,
    ROUTE_DIRECTION_FIX_ON = 36,
    ROUTE_DIRECTION_FIX_OFF = 37,
    ROUTE_PASS_THROUGH_ON = 38,
    ROUTE_PASS_THROUGH_OFF = 39,
    ROUTE_ON_TOP_ON = 40,
    ROUTE_ON_TOP_OFF = 41,
    ROUTE_GRAPHIC = 44,
    ROUTE_OPACITY = 45,
    ROUTE_SOUND_EFFECT = 46,
    ROUTE_WAIT = 47,
    ROUTE_HALF_CELL_STEPS = 48,
    ROUTE_WHOLE_CELL_STEPS = 49,
    ROUTE_STAND_PATTERN_0 = 50,
    ROUTE_STAND_PATTERN_1 = 51,
    ROUTE_STAND_PATTERN_2 = 52,
    ROUTE_STEP_TOWARD_CHARACTER = 53,
    ROUTE_STEP_TOWARD_CELL = 54,
    ROUTE_VARIABLE_ADD = 55,
    ROUTE_STAND_PATTERN_3 = 56,
    ROUTE_STAND_PATTERN_4 = 57,
    ROUTE_HEIGHT = 58,
};

// One frame of the character's forced route (or the player's own).
void RunMoveRoute(Game_Character& character);
// One step of a map event's page route.
void RunEventAutoMoveRoute(Game_Event& event);
// Makes the route the character's forced route, keeping the page route
// to resume afterwards, and runs its first frame.
void StartForcedMoveRoute(Game_Character& character, const struct Game_MoveRoute& route);
void StepRandom(Game_Event& event);
void StepTowardPlayer(Game_Event& event);
void StepForward(Game_Event& event);
