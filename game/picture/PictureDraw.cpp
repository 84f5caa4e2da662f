// Drawing one picture: its state this frame and the library draw calls.
#include "picture/PictureList.h"
#include "picture/PictureTransition.h"

void DrawPicture(Game_PictureSlot& slot, bool draw) {
    if (slot.isErased != 0 || slot.isHidden != 0) return;
    PlacePictureRectangle(slot);
}
