// The replay driver's picture scene (the script's "pictures" line): turned,
// added, window, gradient and four-corner pictures, a movie, the screen tone
// and a fade, shown as the game's own commands would show them.
#pragma once
#include <cstdint>

// An image picture shown as the picture command shows it: anchored at its
// centre, untinted, turned by `angle` and zoomed by `zoom` per cent.
void ShowImagePicture(int32_t id, const char* name, int32_t x, int32_t y, int32_t angle, int32_t zoom,
                      int32_t opacity, int32_t blend);

// Shown at once, as the picture command would show them, with the tone set
// and a fade started from the screen as it stands, as the screen colour and
// transition commands would (the game draws all of it through its frame).
void ReplayPictures_Start();
