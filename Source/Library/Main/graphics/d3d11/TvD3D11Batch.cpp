// The Direct3D 11 2D vertex batch: one dynamic buffer kept mapped between
// draws, so that appending a quad costs only its vertex writes; it goes to
// the device in one Draw when state changes, the topology changes, the
// buffer fills or the frame ends.
#include <cstring>

#include "TvD3D11Pipeline.h"
#include "TvD3D11Shared.h"
#include "TvLog.h"
#include "TvSystem.h"

namespace Tovix {

namespace {

D3D11_VERTEX_BATCH& B = D3D11DeviceState.Batch;

constexpr int VERTEX_TYPES = 7;
constexpr int VERTEX_STRIDES[VERTEX_TYPES] = {20, 28, 40, 16, 24, 48, 88};
constexpr int BATCH_TYPES[2][3] = {{0, 1, 2}, {3, 4, 0}};

using D3D11Shared::NoContext;

// Without memory the batch has nowhere to write: draws until the next map
// that succeeds are dropped, and the first failure says so in the log.
void MapBatch() {
    if (B.Buffer != nullptr && B.Mapped == nullptr) {
        D3D11_MAPPED mapped = {};
        if (D3D11Api_CtxMap(D3D11_AsResource(B.Buffer), 0, D3D11_MAP_WRITE_DISCARD_, &mapped) == 0) {
            B.Mapped = static_cast<uint8_t*>(mapped.Data);
        }
        if (B.Mapped == nullptr && !B.MapFailureLogged) {
            Log_AddTextUTF16(u"標準描画用の頂点バッファのマップに失敗しました\n");
        }
        B.MapFailureLogged = B.Mapped == nullptr;
    }
    B.Write = B.Mapped;
}

void UnmapBatch() {
    if (B.Mapped == nullptr) return;
    D3D11Api_CtxUnmap(D3D11_AsResource(B.Buffer), 0);
    B.Mapped = nullptr;
    B.Write = nullptr;
}

void DrawBatch() {
    const int type = Graphics_D3D11_BatchVertexType(B.ThreeD, B.Kind);
    UnmapBatch();
    Graphics_D3D11_StateCache_SetTopology(B.Topology);
    Graphics_D3D11_StateCache_BindInputLayout(D3D11Shaders.Layouts[type]);
    Graphics_D3D11_StateCache_BindVertexShader(D3D11Shaders.Vertex[SHADER_D3D11_FIRST_VERTEX + type], 1);
    Graphics_D3D11_StateCache_ClearGeometryShader();
    Graphics_D3D11_StateCache_BindVertexBuffer(B.Buffer, uint32_t(VERTEX_STRIDES[type]));
    Graphics_D3D11_StateCache_Commit();
    D3D11Api_CtxDraw(uint32_t(B.Count), 0);
    GraphicsState.DrawCallCounter += 1;
}

}  // namespace

int Graphics_D3D11_BatchVertexType(int threeD, int kind) {
    return BATCH_TYPES[threeD != 0 ? 1 : 0][kind >= 0 && kind <= 2 ? kind : 0];
}

int Graphics_D3D11_VertexStride(int type) { return VERTEX_STRIDES[type >= 0 && type < VERTEX_TYPES ? type : 0]; }

int Graphics_D3D11_BatchVertexBuffer_Create() {
    Log_AddTextUTF16(u"標準描画用の頂点バッファの作成.... ");
    const D3D11_BUFFER_DESC_ desc = {D3D11_BATCH_BUFFER_BYTES, D3D11_USAGE_DYNAMIC_, D3D11_BIND_VERTEX_BUFFER_,
                                     D3D11_CPU_ACCESS_WRITE_, 0, 0};
    if (D3D11Api_DevCreateBuffer(&desc, nullptr, &B.Buffer) != 0) {
        B.Buffer = nullptr;
        Log_AddTextUTF16(u"失敗\n");
        return -1;
    }
    Log_AddTextUTF16(u"成功\n");
    return 0;
}

int Graphics_D3D11_BatchVertexBuffer_Release() {
    UnmapBatch();
    Graphics_D3D11_StateCache_BindVertexBuffer(nullptr, 0);
    D3D11Api_ReleaseBuffer(B.Buffer);
    D3D11Api_ReleaseBuffer(D3D11DeviceState.SharedVertexBuffer);
    Graphics_D3D11_SharedBuffer_ReleaseIndex();
    B = D3D11_VERTEX_BATCH{};
    D3D11DeviceState.SharedVertexBuffer = nullptr;
    D3D11DeviceState.SharedVertexBytes = 0;
    return 0;
}

// The device is made for one thread: a loader thread's flush is drawn by the
// main thread while the loader waits.
int Graphics_D3D11_FlushBatch_Posted(ASYNC_MAIN_REQUEST* request) {
    return Graphics_D3D11_FlushBatch(Hardware_PostedFlushValue(request), 0);
}

int Graphics_D3D11_FlushBatch(int threeDFlag, int fromLoaderThread) {
    int posted = 0;
    if (Hardware_FlushOnMainThread(fromLoaderThread, Graphics_D3D11_FlushBatch_Posted, threeDFlag, &posted))
        return posted;
    if (NoContext()) return -1;
    if (B.Count != 0 && !System_GetEndRequest() && !B.Suppressed) DrawBatch();
    // Suppressed or dropped vertices go too: writing restarts at the start.
    B.Count = 0;
    if (threeDFlag >= 0) B.ThreeD = threeDFlag;
    MapBatch();
    return 0;
}

int Graphics_D3D11_FlushVertexBatch_PF(int fromOtherThread) { return Graphics_D3D11_FlushBatch(-1, fromOtherThread); }

// The present's copy and the present itself went around the state cache:
// the context gets every cached value again, the blend values and the
// preparation are sent as if new, and the preparation is left with no flags,
// so that the next draw, whatever its flags, prepares itself whole.
int Graphics_D3D11_ReissueDrawPreparation() {
    if (NoContext()) return -1;
    Graphics_D3D11_StateCache_ReapplyAll();
    int32_t blend[D3D11_BLEND_VALUES];
    Graphics_D3D11_DrawSetting_BlendValues(blend);
    D3D11DrawSetting.Force = 1;
    Graphics_D3D11_DrawSetting_SetBlendModeParams(blend);
    Graphics_D3D11_PrepareDraw(0);
    D3D11DrawSetting.Force = 0;
    return 0;
}

// Room for `count` vertices of the topology at the write pointer; null when
// the batch has no memory (its map failed): the vertices are dropped.
uint8_t* Graphics_D3D11_BatchReserve(uint32_t topology, int count) {
    const int type = Graphics_D3D11_BatchVertexType(0, B.Kind);
    const int capacity = D3D11_BATCH_BUFFER_BYTES / VERTEX_STRIDES[type];
    if (B.ThreeD || B.Topology != topology || B.Count + count >= capacity || B.Write == nullptr) {
        Graphics_D3D11_FlushBatch(0, 0);
        B.Topology = topology;
    }
    if (B.Write == nullptr) return nullptr;
    uint8_t* at = B.Write;
    B.Write += count * VERTEX_STRIDES[type];
    B.Count += count;
    return at;
}

}  // namespace Tovix
