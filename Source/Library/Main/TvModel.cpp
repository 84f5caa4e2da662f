// Least bodies until models land: the player makes none.
#include "TvModel.h"

namespace Tovix {

int MDL_DeleteAllModels() { return 0; }
int MDL_DeleteAllModelBases() { return 0; }
int Live2D_DeleteAllModels() { return 0; }

}  // namespace Tovix
