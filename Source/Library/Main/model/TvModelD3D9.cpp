// The Direct3D 9 model back end's table: the device objects of the shared
// vertex and index buffers and of the per-instance shape buffers, the
// per-list work memory, and the drawing entries (TvModelD3D9Draw.cpp).
#include "TvModelD3D9.h"

#include "TvMemory.h"
#include "TvModelVertexLayout.h"

namespace Tovix {

// The back end's table entries and what they share.
namespace ModelD3D9Entries {

int PostedMarker = 0;  // any non-null pointer asks for the main thread

void* AsyncData(int asyncThread) { return asyncThread ? &PostedMarker : nullptr; }

// Lists that only the shaders can draw (slots without a fixed-function
// format, device-skinned instance buffers) get device buffers only where
// shaders are usable: the shader path draws from them.
bool ModelShaderSetReady() { return GraphicsState.ShadersUsable != 0; }

int CanBuildVertexBuffers() {
    return GraphicsState.HardwareInUse && D3D9_Device() != nullptr && D3D9Api3D_Get() != nullptr ? 1 : 0;
}

// Makes and locks both device buffers of one shared buffer. Slots that only
// the shaders can draw (no fixed-function format) get none without the model
// shader set: the build then drops them with their lists.
int CreateLockedBuffers(MODEL_VERTEX_BUFFER* b) {
    if (b->Fvf == 0 && !ModelShaderSetReady()) return 0;
    const D3D9_API_3D* api = D3D9Api3D_Get();
    D3D9_VERTEX_BUFFER* vertices = nullptr;
    D3D9_INDEX_BUFFER* indices = nullptr;
    const auto vertexBytes = uint32_t(b->VertexCount) * uint32_t(b->VertexBytes);
    const auto indexBytes = uint32_t(b->IndexCount) * MODEL_INDEX_BYTES;
    void* lockedVertices = nullptr;
    void* lockedIndices = nullptr;
    const bool made =
        api->CreateVertexBuffer(D3D9_Device(), vertexBytes, D9USAGE_WRITEONLY, b->Fvf, D9POOL_DEFAULT, &vertices) >= 0 &&
        api->VertexBufferLock(vertices, 0, vertexBytes, &lockedVertices, 0) >= 0 &&
        api->CreateIndexBuffer(D3D9_Device(), indexBytes, D9USAGE_WRITEONLY, D9FMT_INDEX16, D9POOL_DEFAULT, &indices) >= 0 &&
        api->IndexBufferLock(indices, 0, indexBytes, &lockedIndices, 0) >= 0;
    if (!made) {
        if (lockedVertices != nullptr) api->VertexBufferUnlock(vertices);
        D3D9Api_ReleaseObject(&vertices);
        D3D9Api_ReleaseObject(&indices);
        return -1;
    }
    b->DeviceVertices = vertices;
    b->DeviceIndices = indices;
    b->Vertices = static_cast<uint8_t*>(lockedVertices);
    b->Indices = static_cast<uint16_t*>(lockedIndices);
    return 0;
}

int CreateBuffer(MODEL_VERTEX_BUFFER* buffer, int asyncThread) {
    return Graphics_D3D9_RunOnMainThread(AsyncData(asyncThread), [buffer] { return CreateLockedBuffers(buffer); });
}

void Unlock(MODEL_VERTEX_BUFFER* b) {
    const D3D9_API_3D* api = D3D9Api3D_Get();
    // The model's records hold the buffers of any device: on this one, the
    // buffers made above.
    if (b->Vertices != nullptr && b->DeviceVertices != nullptr)
        api->VertexBufferUnlock(static_cast<D3D9_VERTEX_BUFFER*>(b->DeviceVertices));
    if (b->Indices != nullptr && b->DeviceIndices != nullptr)
        api->IndexBufferUnlock(static_cast<D3D9_INDEX_BUFFER*>(b->DeviceIndices));
    b->Vertices = nullptr;
    b->Indices = nullptr;
}

int FinishBuffer(MODEL_VERTEX_BUFFER* buffer, int asyncThread) {
    return Graphics_D3D9_RunOnMainThread(AsyncData(asyncThread), [buffer] {
        Unlock(buffer);
        return 0;
    });
}

void ReleaseBuffer(MODEL_VERTEX_BUFFER* buffer, int asyncThread) {
    Graphics_D3D9_RunOnMainThread(AsyncData(asyncThread), [buffer] {
        if (D3D9Api3D_Get() != nullptr) Unlock(buffer);
        D3D9Api_ReleaseObject(&buffer->DeviceVertices);
        D3D9Api_ReleaseObject(&buffer->DeviceIndices);
        return 0;
    });
}

// A rigid list's instance buffer needs only vertex buffers; the others are
// drawn by shaders.
int CreateShapeBuffer(MODEL_TRIANGLE_LIST* list, int copies, MODEL_TRIANGLE_LIST_BUFFER* buffer, int asyncThread) {
    if (list->Kind != MODEL_LIST_RIGID && !ModelShaderSetReady()) return 0;
    if (!CanBuildVertexBuffers() || list->VertexBuffer == nullptr) return 0;
    const MODEL_VERTEX_BUFFER* shared = list->VertexBuffer;
    return Graphics_D3D9_RunOnMainThread(AsyncData(asyncThread), [list, copies, buffer, shared] {
        const auto bytes = uint32_t(shared->VertexBytes) * uint32_t(list->VertexCount) * uint32_t(copies);
        D3D9_VERTEX_BUFFER* instance = nullptr;
        const int32_t result = D3D9Api3D_Get()->CreateVertexBuffer(D3D9_Device(), bytes, D9USAGE_DYNAMIC | D9USAGE_WRITEONLY,
                                                                   shared->Fvf, D9POOL_DEFAULT, &instance);
        buffer->Instance[0] = instance;
        return result < 0 ? -1 : 0;
    });
}

// A shaped list's instance buffer: the list's records in its shared
// buffer's layout (every copy of a packed base, each on its own bones), with
// the mesh's shape vertices in place of the base positions and normals,
// written whole. The buffer is dynamic: a discarding lock takes fresh memory
// instead of waiting for the draws still reading the last records. A lock
// the device refuses leaves the records as they were.
int WriteShapedList(const MODEL_HANDLE* model, const MODEL_MESH* mesh, const MODEL_TRIANGLE_LIST* list) {
    void* instance = model->ListBuffers[list - model->Base->TriangleLists].Instance[0];
    const MODEL_VERTEX_BUFFER* shared = list->VertexBuffer;
    if (instance == nullptr || shared == nullptr) return 0;
    const int slot = shared->Slot;
    const MODEL_VERTEX_LAYOUT layout =
        MDL_VertexLayout(MODEL_FAMILY_D3D9, MDL_SlotSkin(slot), MDL_SlotNormalMap(slot), MDL_SlotSetCount(slot));
    const int copies = MDL_PackCopies(model->Base, list);
    const auto bytes = uint32_t(copies) * uint32_t(list->VertexCount) * uint32_t(layout.Bytes);
    const D3D9_API_3D* api = D3D9Api3D_Get();
    auto* buffer = static_cast<D3D9_VERTEX_BUFFER*>(instance);
    void* locked = nullptr;
    if (api->VertexBufferLock(buffer, 0, bytes, &locked, D9LOCK_DISCARD) < 0 || locked == nullptr) return -1;
    auto* records = static_cast<uint8_t*>(locked);
    MDL_WritePackCopiesTo(layout, model->Base, list, records);
    MDL_PutShapedVertices(layout, list, mesh->ShapeVertices, copies, records);
    api->VertexBufferUnlock(buffer);
    return 0;
}

// Every mesh with shapes: the shape step has just made its shape vertices
// afresh or left them as they were. Lists without an instance buffer draw
// their memory records, which the draw shapes itself.
int ApplyShapes(MODEL_HANDLE* model) {
    if (model->ListBuffers == nullptr || D3D9_Device() == nullptr || D3D9Api3D_Get() == nullptr) return 0;
    int result = 0;
    for (int m = 0; m < model->Base->MeshCount; ++m) {
        const MODEL_MESH* mesh = &model->Meshes[m];
        if (!mesh->Base->HasShapes || mesh->ShapeVertices == nullptr) continue;
        for (int l = 0; l < mesh->Base->TriangleListCount; ++l) {
            if (WriteShapedList(model, mesh, &mesh->Base->FirstTriangleList[l]) < 0) result = -1;
        }
    }
    return result;
}

int ReleaseShapeBuffer(MODEL_TRIANGLE_LIST_BUFFER* buffer) {
    D3D9Api_ReleaseObject(&buffer->Instance[0]);
    return 0;
}

int FreeModelBasePlatformData(MODEL_TRIANGLE_LIST* list) {
    for (void*& block : list->BackendData) {
        Memory_Free(block);
        block = nullptr;
    }
    return 0;
}

constexpr MODEL_BACKEND MakeTable() {
    MODEL_BACKEND table{};
    table.SetDrawStates = MDL_D3D9_SetDrawStates;
    table.DrawMesh = MDL_D3D9_DrawMesh;
    table.EndModelDraw = MDL_D3D9_EndModelDraw;
    table.ApplyShapes = ApplyShapes;
    table.CanBuildVertexBuffers = CanBuildVertexBuffers;
    table.CreateBuffer = CreateBuffer;
    table.FinishBuffer = FinishBuffer;
    table.ReleaseBuffer = ReleaseBuffer;
    table.CreateShapeBuffer = CreateShapeBuffer;
    table.ReleaseShapeBuffer = ReleaseShapeBuffer;
    table.FreeModelBasePlatformData = FreeModelBasePlatformData;
    return table;
}

}  // namespace ModelD3D9Entries

constexpr MODEL_BACKEND D3D9ModelTable = ModelD3D9Entries::MakeTable();

}  // namespace Tovix
