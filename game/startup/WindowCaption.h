// The window caption while the player starts: the game's caption, then a
// gauge of four squares during the slow loading steps.
#pragma once
#include <cstdint>
#include <string>

enum : int32_t { CAPTION_GAME = -1 };

// The caption text of a step: -1 the game's caption, 0 to 4 the gauge.
std::string WindowCaptionText(int32_t step);
// Sets the caption of the step; the gauge steps pump messages once so it is
// painted while loading goes on.
void UpdateWindowCaption(int32_t step);
