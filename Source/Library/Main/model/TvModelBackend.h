// The device side of model drawing: each hardware back end fills one
// MODEL_BACKEND table in its own file, and its graphics table carries it
// (GRAPHICS_BACKEND::Models); the MDL_PF_ dispatchers call the table of the
// selector in use (an empty entry, or none, gives 0). What the draw and
// the vertex-buffer build decide stays portable (TvModelRender.cpp,
// TvModelVertexBuffer.cpp); a table only makes, fills and releases device
// objects and sends states.
#pragma once
#include <cstdint>

#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvModel.h"

namespace Tovix {

// Per-buffer limits: a triangle list that would bring a buffer to these
// counts goes into a new buffer of the chain.
constexpr int32_t MODEL_BUFFER_VERTEX_LIMIT = 0x60000;
constexpr int32_t MODEL_BUFFER_INDEX_LIMIT = 0xC0000;

// One buffer of a slot's chain. The back end points Vertices and Indices at
// memory the build writes (a locked device buffer or a system copy).
struct MODEL_VERTEX_BUFFER {
    int32_t VertexCount;
    int32_t IndexCount;
    uint8_t* Vertices;
    uint16_t* Indices;
    int32_t VertexBytes;
    int32_t Slot;
    uint32_t Fvf;
    void* DeviceVertices;
    void* DeviceIndices;
    MODEL_VERTEX_BUFFER* Next;
    MODEL_VERTEX_BUFFER* Prev;
};

struct MODEL_BACKEND {
    // Drawing.
    int (*SetDrawStates)(MODEL_HANDLE* model);
    int (*DrawMesh)(MODEL_MESH* mesh, int list);
    int (*EndModelDraw)();
    int (*ApplyShapes)(MODEL_HANDLE* model);
    // Shared buffers: whether the device can hold them at all; making the
    // device objects of one buffer (Vertices and Indices then point where the
    // build writes); sending the written contents; releasing one buffer.
    int (*CanBuildVertexBuffers)();
    int (*CreateBuffer)(MODEL_VERTEX_BUFFER* buffer, int asyncThread);
    int (*FinishBuffer)(MODEL_VERTEX_BUFFER* buffer, int asyncThread);
    void (*ReleaseBuffer)(MODEL_VERTEX_BUFFER* buffer, int asyncThread);
    // Per-instance buffers of the lists whose vertices an instance's shapes
    // change, as many copies of the list's vertices as its shared buffer
    // holds (a packed base's copies are drawn from it too).
    int (*CreateShapeBuffer)(MODEL_TRIANGLE_LIST* list, int copies, MODEL_TRIANGLE_LIST_BUFFER* buffer, int asyncThread);
    int (*ReleaseShapeBuffer)(MODEL_TRIANGLE_LIST_BUFFER* buffer);
    int (*FreeModelBasePlatformData)(MODEL_TRIANGLE_LIST* list);
    int (*Terminate)();
};

// Each hardware back end's table, which its graphics table carries.
extern const MODEL_BACKEND D3D11ModelTable;  // TvModelD3D11.cpp
extern const MODEL_BACKEND D3D9ModelTable;  // TvModelD3D9.cpp
// The table of the selector in use; null where it carries none.
const MODEL_BACKEND* MDL_BackendInUse();

// Dispatchers on the graphics back-end selector.
int MDL_PF_SetDrawStates(MODEL_HANDLE* model);
int MDL_PF_DrawMesh(MODEL_MESH* mesh, int list);
int MDL_PF_EndModelDraw();
int MDL_PF_ApplyShapes(HANDLE_ID model);
int MDL_PF_SetupVertexBuffers(HANDLE_ID base, int keepFlag, int asyncThread);
int MDL_PF_SetupShapeVertexBuffers(HANDLE_ID model, int asyncThread);
int MDL_PF_ReleaseModelBaseVertexBuffers(HANDLE_ID base);
int MDL_PF_ReleaseModelVertexBuffers(HANDLE_ID model);
int MDL_PF_FreeModelBasePlatformData(MODEL_TRIANGLE_LIST* list);
int MDL_PF_DeleteModelBasePlatform(MODEL_BASE_HANDLE* base);
int MDL_PF_Terminate();

// Drawing (TvModelRender.cpp).
int MDL_RenderModel(MODEL_HANDLE* model);
int MDL_FlushPendingModelDraw();
// The outline width a toon outline is drawn with: the base width, widened so
// that it covers at least the material's dot width on the screen.
float MDL_ScreenOutlineWidth(const MODEL_FRAME* frame, float width, float dotWidth);
// The frame's world (or a bone) matrix with the view folded in, formed in
// double precision and sent in single: large world coordinates keep their
// precision on the device.
void MDL_FoldViewIntoMatrix(Matrix4x3F* out, const Matrix4x3D* world, const Matrix4D* view);
// The colours a mesh draws with: its material's, times the mesh's effective
// colour scale when it has one (diffuse, ambient, specular and emissive
// factors in that order). Both device renderers send this record.
MATERIAL_PARAMS MDL_MeshColours(const MODEL_MESH* mesh);

// ---------------------------------------------------------------------------
// Values and helpers both device renderers share.

// The lists' indices are 16 bits.
inline constexpr int MODEL_INDEX_BYTES = 2;
// An outline no wider than this is not drawn.
inline constexpr float MODEL_OUTLINE_MIN_WIDTH = 1e-6f;
// A mesh whose alpha comes to no more than this draws nothing.
inline constexpr float MODEL_INVISIBLE_ALPHA = 1e-7f;
// A specular channel above this counts as specular.
inline constexpr float MODEL_SPECULAR_MIN = 1e-5f;
// The samplers a model's anisotropy is set on.
inline constexpr int MODEL_ANISOTROPY_SAMPLERS = 3;

inline bool MDL_IsToonKind(int kind) { return kind == MODEL_MATERIAL_TOON1 || kind == MODEL_MATERIAL_TOON2; }
// The draw renders into a shadow map: depth only, no blend, no outline.
inline bool MDL_ShadowMapDraw() { return GraphicsState.Draw.ShadowMapSetupActive != 0; }
inline MODEL_HANDLE* MDL_ModelOf(const MODEL_MESH* mesh) { return mesh->Frame->Model; }

// The frame's world matrix as the device takes it, kept in the frame.
inline const Matrix4F& MDL_FrameWorld(MODEL_FRAME* frame) {
    if (!frame->WorldFValid) {
        Math_Matrix4x3ToMatrixF(&frame->WorldF, &frame->World);
        frame->WorldFValid = 1;
    }
    return frame->WorldF;
}

// Calls the function with each triangle list of the mesh, or with list
// number `only` alone when it is not negative.
template <typename FUNCTION>
void MDL_ForEachList(MODEL_MESH* mesh, int only, FUNCTION function) {
    const MODEL_BASE_MESH* base = mesh->Base;
    for (int i = 0; i < base->TriangleListCount; ++i)
        if (only < 0 || only == i) function(&base->FirstTriangleList[i]);
}

// A toon mesh draws its outline when the outline of the shader mode in use is
// on and the outline has a width; never into a shadow map.
inline bool MDL_OutlineApplies(const MODEL_HANDLE* model, const MODEL_MESH* mesh) {
    const bool builtIn = ModelSystem.UserShaderMode == 0 && !model->NoOutlineBuiltIn;
    const bool user = ModelSystem.UserShaderMode == 1 && !model->NoOutlineUser;
    const MODEL_BASE_MATERIAL& material = *mesh->Material->Base;
    if (!(builtIn || user) || !MDL_IsToonKind(material.Kind) || MDL_ShadowMapDraw()) return false;
    return material.OutlineWidth > MODEL_OUTLINE_MIN_WIDTH || material.OutlineDotWidth > MODEL_OUTLINE_MIN_WIDTH;
}

}  // namespace Tovix
