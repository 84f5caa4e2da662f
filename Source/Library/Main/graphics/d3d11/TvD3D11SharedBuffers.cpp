// The Direct3D 11 back end's growable shared vertex and index buffers:
// draws whose size varies (curves, caller lists, grids, copies) go through
// them at once instead of through the fixed-size batch. They are made on
// first use and only grow; a failed grow or map drops the draw rather than
// write through a missing buffer.
#include <cstring>

#include "TvD3D11Pipeline.h"
#include "TvD3D11Shared.h"
#include "TvGraphicsQuadMesh.h"
#include "TvLog.h"
#include "TvModelBackend.h"

namespace Tovix {

namespace {

constexpr int SHARED_BUFFER_SLACK_BYTES = 16384;
constexpr int SHARED_BUFFER_ALIGNMENT = 16;
using D3D11Shared::TEXTURED_TYPE;
using D3D11Shared::NoContext;

struct SHARED_BUFFER {
    D3D11_BUFFER*& Buffer;
    int32_t& Bytes;
    uint32_t BindFlag;
    const char16_t* Failure;
};

SHARED_BUFFER VertexBuffer() {
    D3D11_DEVICE_STATE& s = D3D11DeviceState;
    return {s.SharedVertexBuffer, s.SharedVertexBytes, D3D11_BIND_VERTEX_BUFFER_,
            u"汎用描画用の頂点バッファの作成に失敗しました( サイズ %d byte )"};
}

SHARED_BUFFER IndexBuffer() {
    D3D11_DEVICE_STATE& s = D3D11DeviceState;
    return {s.SharedIndexBuffer, s.SharedIndexBytes, D3D11_BIND_INDEX_BUFFER_,
            u"汎用描画用のインデックスバッファの作成に失敗しました( サイズ %d byte )"};
}

// Room for the bytes and slack, in whole 16-byte steps.
int Grow(const SHARED_BUFFER& shared, int bytes) {
    if (bytes <= shared.Bytes) return 0;
    D3D11Api_ReleaseBuffer(shared.Buffer);
    shared.Buffer = nullptr;
    shared.Bytes = 0;
    const int size = (bytes + SHARED_BUFFER_SLACK_BYTES + SHARED_BUFFER_ALIGNMENT - 1) / SHARED_BUFFER_ALIGNMENT *
                     SHARED_BUFFER_ALIGNMENT;
    const D3D11_BUFFER_DESC_ desc = {uint32_t(size), D3D11_USAGE_DYNAMIC_, shared.BindFlag, D3D11_CPU_ACCESS_WRITE_,
                                     0, 0};
    if (D3D11Api_DevCreateBuffer(&desc, nullptr, &shared.Buffer) != 0) {
        shared.Buffer = nullptr;
        Log_AddFormatUTF16(shared.Failure, size);
        return -1;
    }
    shared.Bytes = size;
    return 0;
}

int Fill(D3D11_BUFFER* buffer, const void* data, int bytes) {
    D3D11_MAPPED mapped = {};
    if (D3D11Api_CtxMap(D3D11_AsResource(buffer), 0, D3D11_MAP_WRITE_DISCARD_, &mapped) != 0 ||
        mapped.Data == nullptr) {
        Log_AddTextUTF16(u"汎用描画用のバッファのマップに失敗しました\n");
        return -1;
    }
    std::memcpy(mapped.Data, data, size_t(bytes));
    D3D11Api_CtxUnmap(D3D11_AsResource(buffer), 0);
    return 0;
}

int IndexBytes(uint32_t format) {
    if (format == DXGI_FMT_R32_UINT) return 4;
    if (format == DXGI_FMT_R16_UINT) return 2;
    return 0;
}

// The vertices into the shared vertex buffer, bound with the type's
// standard layout and (when asked) vertex shader.
int UploadVertices(int type, uint32_t topology, const void* vertices, int count, int setVertexShader) {
    const int stride = Graphics_D3D11_VertexStride(type);
    D3D11_DEVICE_STATE& s = D3D11DeviceState;
    if (Graphics_D3D11_SharedBuffer_GrowVertex(count * stride) != 0) return -1;
    if (Fill(s.SharedVertexBuffer, vertices, count * stride) != 0) return -1;
    Graphics_D3D11_StateCache_SetTopology(topology);
    if (s.InputLayout != D3D11Shaders.Layouts[type]) D3D11DrawSetting.Changed = 1;
    Graphics_D3D11_StateCache_BindInputLayout(D3D11Shaders.Layouts[type]);
    if (setVertexShader) {
        Graphics_D3D11_StateCache_BindVertexShader(D3D11Shaders.Vertex[SHADER_D3D11_FIRST_VERTEX + type], 1);
    }
    // A user's geometry shader (a model drawn in user-shader mode) would
    // read these standard vertices as its own input.
    Graphics_D3D11_StateCache_ClearGeometryShader();
    Graphics_D3D11_StateCache_BindVertexBuffer(s.SharedVertexBuffer, uint32_t(stride));
    return 0;
}


int ValidType(int type) { return type >= 0 && type < D3D11_STANDARD_LAYOUTS ? type : 0; }

}  // namespace

// A buffer that is about to be replaced must not stay bound.
int Graphics_D3D11_SharedBuffer_GrowVertex(int bytes) {
    D3D11_DEVICE_STATE& s = D3D11DeviceState;
    if (bytes > s.SharedVertexBytes && s.SharedVertexBuffer != nullptr && s.VertexBuffer == s.SharedVertexBuffer) {
        Graphics_D3D11_StateCache_BindVertexBuffer(nullptr, 0);
    }
    return Grow(VertexBuffer(), bytes);
}

int Graphics_D3D11_SharedBuffer_GrowIndex(int bytes) {
    if (bytes > D3D11DeviceState.SharedIndexBytes) Graphics_D3D11_SharedBuffer_ReleaseIndex();
    return Grow(IndexBuffer(), bytes);
}

// The cache forgets a bound index buffer without a device call: nothing
// draws indexed before the next bind.
int Graphics_D3D11_SharedBuffer_ReleaseIndex() {
    D3D11_DEVICE_STATE& s = D3D11DeviceState;
    if (s.SharedIndexBuffer != nullptr && s.IndexBuffer == s.SharedIndexBuffer) {
        s.IndexBuffer = nullptr;
        s.IndexFormat = DXGI_FMT_R16_UINT;
    }
    D3D11Api_ReleaseBuffer(s.SharedIndexBuffer);
    s.SharedIndexBuffer = nullptr;
    s.SharedIndexBytes = 0;
    return 0;
}

int Graphics_D3D11_SharedBuffer_Draw(int vertexType, uint32_t topology, const void* vertices, int count,
                                     int setVertexShader) {
    if (NoContext()) return -1;
    if (count <= 0) return 0;
    const int type = ValidType(vertexType);
    if (UploadVertices(type, topology, vertices, count, setVertexShader) != 0) return -1;
    Graphics_D3D11_StateCache_Commit();
    D3D11Api_CtxDraw(uint32_t(count), 0);
    GraphicsState.DrawCallCounter += 1;
    return 0;
}

int Graphics_D3D11_SharedBuffer_DrawIndexed(int vertexType, uint32_t topology, const void* vertices, int vertexCount,
                                            const void* indices, int indexCount, uint32_t indexFormat,
                                            int setVertexShader) {
    if (NoContext()) return -1;
    const int indexBytes = IndexBytes(indexFormat);
    if (indexBytes == 0) return -1;
    if (vertexCount <= 0 || indexCount <= 0) return 0;
    const int type = ValidType(vertexType);
    if (Graphics_D3D11_SharedBuffer_GrowIndex(indexCount * indexBytes) != 0) return -1;
    if (UploadVertices(type, topology, vertices, vertexCount, setVertexShader) != 0) return -1;
    if (Fill(D3D11DeviceState.SharedIndexBuffer, indices, indexCount * indexBytes) != 0) return -1;
    Graphics_D3D11_StateCache_BindIndexBuffer(D3D11DeviceState.SharedIndexBuffer, indexFormat);
    Graphics_D3D11_StateCache_Commit();
    D3D11Api_CtxDrawIndexed(uint32_t(indexCount), 0, 0);
    GraphicsState.DrawCallCounter += 1;
    return 0;
}

namespace {

struct GRID_DRAW {
    const VERTEX_2D* Vertices;
    int VertexCount;
};

int SendGridStrip(const uint16_t* indices, int count, void* context) {
    const GRID_DRAW& grid = *static_cast<const GRID_DRAW*>(context);
    return Graphics_D3D11_SharedBuffer_DrawIndexed(TEXTURED_TYPE, D3D11_TOPOLOGY_TRIANGLE_STRIP, grid.Vertices,
                                                   grid.VertexCount, indices, count, DXGI_FMT_R16_UINT, 1);
}

}  // namespace

int Graphics_D3D11_DrawTexturedGrid(const VERTEX_2D* vertices, int columns, int rows) {
    if (NoContext()) return 0;
    if (vertices == nullptr || !Graphics_GridStrips_Fit(columns, rows)) return -1;
    Graphics_Hw_FlushVertexBatch(0);
    MDL_FlushPendingModelDraw();
    GRID_DRAW grid = {vertices, columns * rows};
    return Graphics_GridStrips_Send(columns, rows, SendGridStrip, &grid);
}

}  // namespace Tovix
