#include "message/TextDrawer.h"

// The message text layout and drawing are not part of this build yet: a
// drawer measures as empty and draws nothing until they are.
void InitTextDrawer(Game_TextDrawer& drawer) { drawer = Game_TextDrawer(); }

void DestroyTextDrawer(Game_TextDrawer& drawer) { drawer = Game_TextDrawer(); }

void DrawTextPictureText(Game_TextDrawer& drawer, int32_t* width, int32_t* height) {
    drawer.laidOutText = drawer.sourceText;
    if (width != nullptr) *width = 0;
    if (height != nullptr) *height = 0;
}

void DrawMessageText(Game_TextDrawer&, int32_t, double, double, double) {}
