// Masks and the mask screen: the combine types of mask data and the delete
// operation of mask handles. The mask operations themselves are declared
// with the other graphics operations (TvGraphics.h).
#pragma once

namespace Tovix {

// How Mask_DrawMaskData combines a mask handle's bytes into the mask screen.
enum : int {
    MASK_COMBINE_AND = 0,
    MASK_COMBINE_OR = 1,
    MASK_COMBINE_COPY = 2,
};

// Handle_Delete of the handle: the delete operation of mask handles.
int DeleteHandleThunk(int handle);

}  // namespace Tovix
