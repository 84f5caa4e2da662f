// Least bodies of the mask system until its own code lands.
#include "TvGraphics.h"

namespace Tovix {

int Mask_InitHandleType() { return 0; }
int Mask_Terminate() { return 0; }
int Mask_EndMaskedDraw(int, int, int, int) { return 0; }

}  // namespace Tovix
