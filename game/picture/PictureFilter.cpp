// The private filtered copy of a picture's image: filters change pixels, so
// they never touch the cache's shared image.
#include "picture/GraphicsCalls.h"
#include "picture/PictureList.h"

int32_t ReleaseFilteredPictureImage(Game_PictureSlot& slot) {
    if (slot.filteredImageHandle == -1) return 0;
    // The pieces in use were cut from the copy; the plain ones come back.
    for (Tovix::HANDLE_ID piece : slot.pieceHandles) GraphicsCalls.DeleteGraph(piece);
    GraphicsCalls.DeleteGraph(slot.filteredImageHandle);
    slot.imageHandle = slot.unfilteredImageHandle;
    slot.pieceHandles = slot.unfilteredPieceHandles;
    slot.filteredImageHandle = -1;
    slot.unfilteredImageHandle = -1;
    slot.filterList.clear();
    return 1;
}

void CreateFilteredPictureImage(Game_PictureSlot&) {}

void ApplyPictureFilters(Game_PictureSlot&, const std::vector<int32_t>&) {}
