// The Direct3D 11 side of model drawing: the shared vertex and index buffers
// of a base and the per-instance shape buffers (device buffers filled from
// system copies), the per-list work memory, the common work buffer
// (TvModelD3D11.cpp), and the mesh drawer with its materials, textures,
// matrices and processor skinning (TvModelD3D11Draw.cpp).
#pragma once
#include <cstdint>

#include "TvD3D11Api.h"
#include "TvModelBackend.h"

namespace Tovix {


// The common work buffer: 0 when it holds at least `bytes`, else it is
// made again at (bytes + 16,384) rounded up to 16 bytes; -1 (logged, the
// buffer then absent) when memory runs out.
int MDL_D3D11_SetupWorkBuffer(int bytes);
void* MDL_D3D11_WorkBuffer();
int MDL_D3D11_WorkBufferBytes();
// The vertex size of a layout: skin kinds 1 and 2 are the 4- and 8-bone
// layouts, any other kind the rigid one.
int MDL_D3D11_GetVertexSize(int normalMap, int skinKind);

// The mesh drawer (TvModelD3D11Draw.cpp).
int MDL_D3D11_SetDrawStates(MODEL_HANDLE* model);
int MDL_D3D11_DrawMesh(MODEL_MESH* mesh, int only);
int MDL_D3D11_EndModelDraw();
// The texture view of a graph (null when it is none), of a model texture.
D3D11_SRV* MDL_D3D11_GetGraphView(int graph);
D3D11_SRV* MDL_D3D11_GetModelTextureView(const MODEL_TEXTURE* texture);
// Material, culling, factor colour, blend, switches and alpha test of a
// mesh: 1 to draw, 0 when its alpha leaves nothing to see.
int MDL_D3D11_SetMeshMaterial(MODEL_MESH* mesh);
// The outline colour as the material, the width into the model scalar.
int MDL_D3D11_SetOutlineMaterial(MODEL_MESH* mesh, float width);
// Pixel-shader slots 0-10: diffuse, specular map, toon ramps and sphere
// map, second layer.
int MDL_D3D11_BindMeshTextures(MODEL_MESH* mesh);
// The list's bone matrices into the model-matrix buffer, in list order.
void MDL_D3D11_SetBoneMatrices(MODEL_FRAME* frame, const MODEL_TRIANGLE_LIST* list);
// A free-bone list skinned on the processor into its system copy and sent
// over its range of the shared buffer; -1 when the copy cannot be made.
int MDL_D3D11_SkinFreeBones(MODEL_TRIANGLE_LIST* list, MODEL_FRAME* frame, MODEL_MESH* mesh);

}  // namespace Tovix
