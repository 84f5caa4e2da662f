// Least bodies of the lights until their own code lands.
#include "TvGraphics.h"

namespace Tovix {

int Graphics_Light_CreateDirectional(Vector3F) { return -1; }
int Graphics_Light_Delete(int) { return -1; }
int Graphics_Light_DeleteAll() { return 0; }

}  // namespace Tovix
