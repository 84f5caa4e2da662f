// The Direct3D 11 side of model drawing, as far as it goes without the model
// shader table: the shared vertex and index buffers of a base and the
// per-instance shape buffers (device buffers filled from system copies),
// the per-list work memory and the common work buffer. The mesh drawer
// needs the model shaders and is not part of the table yet, so a model
// draws nothing on this back end.
#pragma once
#include <cstdint>

#include "TvModelBackend.h"

namespace Tovix {

const MODEL_BACKEND* MDL_D3D11_BackendTable();
void MDL_D3D11_InstallBackend();

// The common work buffer: 0 when it holds at least `bytes`, else it is
// made again at (bytes + 16,384) rounded up to 16 bytes; -1 (logged, the
// buffer then absent) when memory runs out.
int MDL_D3D11_SetupWorkBuffer(int bytes);
void* MDL_D3D11_WorkBuffer();
int MDL_D3D11_WorkBufferBytes();
// The vertex size of a layout: skin kinds 1 and 2 are the 4- and 8-bone
// layouts, any other kind the rigid one.
int MDL_D3D11_GetVertexSize(int normalMap, int skinKind);

}  // namespace Tovix
