// 3D models and Live2D models: what the graphics shut-down deletes.
#pragma once

namespace Tovix {

int MDL_DeleteAllModels();
int MDL_DeleteAllModelBases();
int Live2D_DeleteAllModels();

}  // namespace Tovix
