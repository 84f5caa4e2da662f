// The text drawer: lays out and draws a message text with its control codes,
// character by character. Every picture slot holds one for text pictures.
#pragma once
#include <cstdint>
#include <string>

struct Game_TextDrawer {
    // The text as laid out by the last measuring or drawing.
    std::string laidOutText;
    // The text to show.
    std::string sourceText;
    std::string extraText;
    // Draw position in device pixels, set by the caller.
    float drawX = 0.0f;
    float drawY = 0.0f;
    // Shows the whole text at once.
    uint8_t showAll = 0;
    // Characters shown per 30 ticks.
    double speed = 0.0;
    double shownCount = 0.0;
    double previousShownCount = 0.0;
    int32_t charOffset = 0;
    uint8_t waitForKey = 0;
    uint8_t paused = 0;
    // Frames before the text goes on.
    int32_t waitCount = 0;
    // 1 draws with nearest sampling.
    int32_t nearestSampling = 0;
};

void InitTextDrawer(Game_TextDrawer& drawer);
void DestroyTextDrawer(Game_TextDrawer& drawer);
// Lays the text out and gives the widest line's width and the text's height
// in pixels.
void DrawTextPictureText(Game_TextDrawer& drawer, int32_t* width, int32_t* height);
// Draws the prepared text at the drawer's position, zoomed and turned about
// it (angle in radians, zoom 1.0 unzoomed).
void DrawMessageText(Game_TextDrawer& drawer, int32_t draw, double angle, double zoomX, double zoomY);
