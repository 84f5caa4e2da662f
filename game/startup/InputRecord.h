// The frame's input record (InputState.h) as each subsystem reads it: the
// interpreter's reading, forced input and input locks, the message windows'
// and the map's input, and the mouse position the pictures' mouse-over test
// takes (in game pixels, as the frame's poll left it).
#pragma once
#include <cstdint>

struct Game_InputReading;
struct Game_TouchPoint;
struct Game_WindowInput;
struct Game_MapInput;

// The same record each call, filled afresh.
const Game_InputReading& ReadInputRecord();
void MarkForcedInput();
void ForceBasicInput(int32_t slot);
void ForceKeyInput(int32_t keyIndex);
void ForceMouseButton(int32_t slot);
void ForceMousePosition(int32_t x, int32_t y);
void ForceWheelValue(int32_t value);
void EnableBasicInput(int32_t slot, bool enableA, bool enableB);
void EnableKeyCode(int32_t keyIndex, bool enable);
void EnableMouseInput(bool enable);
void EnablePadInput(bool enable);

Game_WindowInput WindowInputOfRecord();
Game_MapInput MapInputOfRecord();
bool PolledMousePosition(int32_t* x, int32_t* y);

// The library's touch report: the points down and one point's position
// (draw-screen pixels) and identifier; false for an index outside it.
int32_t TouchPointCount();
bool ReadTouchPoint(int32_t index, Game_TouchPoint* point);
// Moves the pointer to a place in game pixels (system variables 71, 72).
void MoveMouseTo(int32_t x, int32_t y);
// The decide key went down in this frame's poll.
bool PolledDecidePressed();
