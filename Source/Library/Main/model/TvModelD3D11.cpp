// The Direct3D 11 model back end's buffers (see TvModelD3D11.h).
#include "TvModelD3D11.h"

#include "TvASyncLoad.h"
#include "TvD3D11Api.h"
#include "TvGraphicsBackend.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvModelVertexLayout.h"

namespace Tovix {

namespace {

constexpr int WORK_BUFFER_SPARE = 16384;
constexpr int WORK_BUFFER_ALIGN = 16;
constexpr int SHAPE_POSITION_BYTES = 12;  // a free-bone list's shaped positions

void* WorkBuffer = nullptr;
int WorkBufferBytes = 0;

// The device is made for the main thread: a build on a loader thread hands
// each device step to the main thread and waits for its result.
struct POSTED_STEP : ASYNC_MAIN_REQUEST {
    int (*Step)(void* subject);
    void* Subject;
};

int RunPostedStep(ASYNC_MAIN_REQUEST* request) {
    auto* posted = static_cast<POSTED_STEP*>(request);
    return posted->Step(posted->Subject);
}

int OnMainThread(int asyncThread, int (*step)(void* subject), void* subject) {
    if (!asyncThread || ASyncLoad_IsMainThread()) return step(subject);
    POSTED_STEP request{};
    request.Callback = RunPostedStep;
    request.Step = step;
    request.Subject = subject;
    return ASyncLoad_RequestMainThread(&request);
}

D3D11_BUFFER* CreateDeviceBuffer(uint32_t bytes, uint32_t bind) {
    const D3D11_BUFFER_DESC_ desc{bytes, D3D11_USAGE_DEFAULT_, bind, 0, 0, 0};
    D3D11_BUFFER* buffer = nullptr;
    if (D3D11Api_DevCreateBuffer(&desc, nullptr, &buffer) < 0) return nullptr;
    return buffer;
}

void FreeCopies(MODEL_VERTEX_BUFFER* b) {
    Memory_Free(b->Vertices);
    Memory_Free(b->Indices);
    b->Vertices = nullptr;
    b->Indices = nullptr;
}

int ReleaseBufferNow(MODEL_VERTEX_BUFFER* b) {
    D3D11Api_ReleaseBuffer(static_cast<D3D11_BUFFER*>(b->DeviceVertices));
    D3D11Api_ReleaseBuffer(static_cast<D3D11_BUFFER*>(b->DeviceIndices));
    b->DeviceVertices = b->DeviceIndices = nullptr;
    FreeCopies(b);
    return 0;
}

void ReleaseBuffer(MODEL_VERTEX_BUFFER* b, int asyncThread) {
    OnMainThread(asyncThread, [](void* b) { return ReleaseBufferNow(static_cast<MODEL_VERTEX_BUFFER*>(b)); }, b);
}

int CanBuildVertexBuffers() { return D3D11Api_DeviceExists() ? 1 : 0; }

// The device buffers and the system copies the build writes into; they are
// sent whole when the build is done.
int CreateBufferNow(MODEL_VERTEX_BUFFER* b) {
    const auto vertexBytes = uint32_t(b->VertexCount) * uint32_t(b->VertexBytes);
    const auto indexBytes = uint32_t(b->IndexCount) * MODEL_INDEX_BYTES;
    b->DeviceVertices = CreateDeviceBuffer(vertexBytes, D3D11_BIND_VERTEX_BUFFER_);
    b->DeviceIndices = CreateDeviceBuffer(indexBytes, D3D11_BIND_INDEX_BUFFER_);
    b->Vertices = static_cast<uint8_t*>(Memory_AllocZeroed(vertexBytes, "TvModelD3D11", __LINE__));
    b->Indices = static_cast<uint16_t*>(Memory_AllocZeroed(indexBytes, "TvModelD3D11", __LINE__));
    if (b->DeviceVertices == nullptr || b->DeviceIndices == nullptr || b->Vertices == nullptr || b->Indices == nullptr) {
        ReleaseBufferNow(b);
        return -1;
    }
    return 0;
}

int CreateBuffer(MODEL_VERTEX_BUFFER* b, int asyncThread) {
    return OnMainThread(asyncThread, [](void* b) { return CreateBufferNow(static_cast<MODEL_VERTEX_BUFFER*>(b)); }, b);
}

int FinishBufferNow(MODEL_VERTEX_BUFFER* b) {
    D3D11Api_CtxUpdateSubresource(reinterpret_cast<D3D11_RESOURCE*>(b->DeviceVertices), 0, nullptr, b->Vertices, 0, 0);
    D3D11Api_CtxUpdateSubresource(reinterpret_cast<D3D11_RESOURCE*>(b->DeviceIndices), 0, nullptr, b->Indices, 0, 0);
    FreeCopies(b);
    return 0;
}

int FinishBuffer(MODEL_VERTEX_BUFFER* b, int asyncThread) {
    return OnMainThread(asyncThread, [](void* b) { return FinishBufferNow(static_cast<MODEL_VERTEX_BUFFER*>(b)); }, b);
}

// A free-bone list's instance keeps its shaped positions in system memory
// (it is skinned on the processor); the other kinds get a device buffer.
// The set-up asks again for a model that has its buffers: the block it has
// is kept.
struct SHAPE_BUFFER_STEP {
    uint32_t Bytes;
    MODEL_TRIANGLE_LIST_BUFFER* Buffer;
};

int CreateShapeBuffer(MODEL_TRIANGLE_LIST* list, int copies, MODEL_TRIANGLE_LIST_BUFFER* buffer, int asyncThread) {
    if (list->Kind == MODEL_LIST_SKIN_FREE) {
        if (buffer->Instance[1] != nullptr) return 0;
        buffer->Instance[1] = Memory_AllocZeroed(size_t(list->VertexCount) * SHAPE_POSITION_BYTES, "TvModelD3D11", __LINE__);
        return buffer->Instance[1] != nullptr ? 0 : -1;
    }
    SHAPE_BUFFER_STEP step{uint32_t(list->VertexBuffer->VertexBytes) * uint32_t(list->VertexCount) * uint32_t(copies),
                           buffer};
    return OnMainThread(asyncThread, [](void* subject) {
        auto* s = static_cast<SHAPE_BUFFER_STEP*>(subject);
        s->Buffer->Instance[0] = CreateDeviceBuffer(s->Bytes, D3D11_BIND_VERTEX_BUFFER_);
        return s->Buffer->Instance[0] != nullptr ? 0 : -1;
    }, &step);
}

int ReleaseShapeBuffer(MODEL_TRIANGLE_LIST_BUFFER* buffer) {
    Memory_Free(buffer->Instance[1]);
    D3D11Api_ReleaseBuffer(static_cast<D3D11_BUFFER*>(buffer->Instance[0]));
    buffer->Instance[0] = buffer->Instance[1] = nullptr;
    return 0;
}

// A shaped list's instance buffer: the list's vertices in the shared
// buffer's layout (every copy of a packed base, each on its own bones),
// written into the work buffer with the mesh's shape vertices in place of
// the base positions and normals, and sent whole.
int WriteShapedList(const MODEL_HANDLE* model, const MODEL_MESH* mesh, const MODEL_TRIANGLE_LIST* list) {
    const MODEL_TRIANGLE_LIST_BUFFER& buffer = model->ListBuffers[list - model->Base->TriangleLists];
    const int slot = MDL_VertexBufferSlot(MODEL_FAMILY_D3D11, model->Base, list);
    if (buffer.Instance[0] == nullptr || slot < 0) return 0;
    const MODEL_VERTEX_LAYOUT layout = MDL_VertexLayout(MODEL_FAMILY_D3D11, MDL_SlotSkin(slot), MDL_SlotNormalMap(slot), 0);
    const int copies = MDL_PackCopies(model->Base, list);
    if (MDL_D3D11_SetupWorkBuffer(copies * list->VertexCount * layout.Bytes) < 0) return -1;
    auto* work = static_cast<uint8_t*>(WorkBuffer);
    MDL_WritePackCopiesTo(layout, model->Base, list, work);
    MDL_PutShapedVertices(layout, list, mesh->ShapeVertices, copies, work);
    D3D11Api_CtxUpdateSubresource(static_cast<D3D11_RESOURCE*>(buffer.Instance[0]), 0, nullptr, work, 0, 0);
    return 0;
}

// Every mesh with shapes: the shape step has just made its shape vertices
// afresh or left them as they were. Free-bone lists are skinned from the
// shape vertices at each draw and keep no instance copy to send.
int ApplyShapes(MODEL_HANDLE* model) {
    if (model->ListBuffers == nullptr) return 0;
    for (int m = 0; m < model->Base->MeshCount; ++m) {
        const MODEL_MESH* mesh = &model->Meshes[m];
        if (!mesh->Base->HasShapes || mesh->ShapeVertices == nullptr) continue;
        for (int l = 0; l < mesh->Base->TriangleListCount; ++l) {
            const MODEL_TRIANGLE_LIST* list = &mesh->Base->FirstTriangleList[l];
            if (list->Kind != MODEL_LIST_SKIN_FREE && WriteShapedList(model, mesh, list) < 0) return -1;
        }
    }
    return 0;
}

// The list's processor-skinned vertices (the second field; the first is the
// skinned-this-draw byte).
int FreeModelBasePlatformData(MODEL_TRIANGLE_LIST* list) {
    Memory_Free(list->BackendData[1]);
    list->BackendData[0] = list->BackendData[1] = nullptr;
    return 0;
}

int Terminate() {
    Memory_Free(WorkBuffer);
    WorkBuffer = nullptr;
    WorkBufferBytes = 0;
    return 0;
}

constexpr MODEL_BACKEND MakeTable() {
    MODEL_BACKEND table{};
    table.SetDrawStates = MDL_D3D11_SetDrawStates;
    table.DrawMesh = MDL_D3D11_DrawMesh;
    table.EndModelDraw = MDL_D3D11_EndModelDraw;
    table.ApplyShapes = ApplyShapes;
    table.CanBuildVertexBuffers = CanBuildVertexBuffers;
    table.CreateBuffer = CreateBuffer;
    table.FinishBuffer = FinishBuffer;
    table.ReleaseBuffer = ReleaseBuffer;
    table.CreateShapeBuffer = CreateShapeBuffer;
    table.ReleaseShapeBuffer = ReleaseShapeBuffer;
    table.FreeModelBasePlatformData = FreeModelBasePlatformData;
    table.Terminate = Terminate;
    return table;
}

}  // namespace

constexpr MODEL_BACKEND D3D11ModelTable = MakeTable();

int MDL_D3D11_SetupWorkBuffer(int bytes) {
    if (bytes <= WorkBufferBytes && WorkBuffer != nullptr) return 0;
    Terminate();
    const int size = (bytes + WORK_BUFFER_SPARE + WORK_BUFFER_ALIGN - 1) / WORK_BUFFER_ALIGN * WORK_BUFFER_ALIGN;
    WorkBuffer = Memory_Alloc(size_t(size), "TvModelD3D11", __LINE__);
    if (WorkBuffer == nullptr) {
        Log_AddFormatUTF16(u"モデル処理用の汎用バッファの作成に失敗しました( サイズ %d byte )\n", size);
        return -1;
    }
    WorkBufferBytes = size;
    return 0;
}

void* MDL_D3D11_WorkBuffer() { return WorkBuffer; }

int MDL_D3D11_WorkBufferBytes() { return WorkBufferBytes; }

int MDL_D3D11_GetVertexSize(int normalMap, int skinKind) {
    const int skin = skinKind == MODEL_LIST_SKIN4 ? MODEL_SKIN_4 : skinKind == MODEL_LIST_SKIN8 ? MODEL_SKIN_8 : MODEL_SKIN_RIGID;
    return MDL_VertexLayout(MODEL_FAMILY_D3D11, skin, normalMap ? 1 : 0, 0).Bytes;
}

}  // namespace Tovix
