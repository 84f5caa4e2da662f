// The per-call state of a walk over a drawer's text (layout or draw pass),
// shared by the walk and the element drawing. Internal to the drawer.
#pragma once
#include <cstdint>
#include <string>

#include "message/TextDrawer.h"

struct Game_TextWalk {
    Game_TextDrawer& d;
    bool draw = false;
    double angle = 0.0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    int32_t dataVersion = 0;
    // Height of the current line so far, font units.
    int32_t lineHeight = 0;
    // Places a glyph inside its line.
    int32_t lineMul = 2;
    // 0 left, 1 centre, 2 right.
    int32_t alignment = 0;
    // Characters are revealed as soon as the walk reaches them.
    bool instantRun = false;
    // Pen x a line break returns to, pixels.
    int32_t lineStartX = 0;
    int32_t letterSpacing = 0;
    int32_t letterAdjust = 0;
    bool spacingOverridden = false;
    int32_t lineSpacingOverride = 0;
    int32_t imagePercent = 100;
    // 0 no shadow, else its offset in pixels.
    int32_t shadowOffset = 0;
    int32_t antiAlias = 0;
    // Elements placed so far in this call.
    int32_t placedCount = 0;
    // The message font thickness.
    int32_t thickness = 0;
    // The walk stops.
    bool ended = false;
    // The draw pass's place in the drawer's measuredCharacters.
    size_t measuredCursor = 0;
};

// Keeps a pen coordinate within a range no text can reach, so that long
// runs of position codes in untrusted text cannot overflow it.
int32_t ClampPen(int64_t value);
// The byte length of the character at `at` in the drawer's code page: at
// least 1 and never past the end.
size_t TextCharBytes(const std::string& text, size_t at);

// The elements of a walk (drawn in the draw pass, placed in both).
void PlaceCharacter(Game_TextWalk& w, const std::string& character, int32_t units);
void PlaceIcon(Game_TextWalk& w, uint8_t code, int32_t number);
void PlaceInlinePicture(Game_TextWalk& w, uint8_t code);
void PlaceRubyGroup(Game_TextWalk& w);
// Makes sure the font of the current style exists; its handle (0 or less:
// none).
int32_t CurrentFont(Game_TextWalk& w);
