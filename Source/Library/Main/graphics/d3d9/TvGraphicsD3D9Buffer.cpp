// Vertex- and index-buffer handles on Direct3D 9: the device buffer made for
// a handle and filled from the handle's own copy, a range of a handle's
// elements sent into it, and the buffer's release. Each kind
// locks through its own typed call: a vertex buffer is never locked as an
// index buffer or the other way round.
#include <cstdint>
#include <cstring>

#include "TvD3D9.h"
#include "TvGraphicsD3D9State3D.h"
#include "TvLog.h"

namespace Tovix {

namespace {

template <typename BUFFER>
using BUFFER_LOCK = int32_t (*)(BUFFER* buffer, uint32_t offset, uint32_t bytes, void** data, uint32_t flags);
template <typename BUFFER>
using BUFFER_UNLOCK = int32_t (*)(BUFFER* buffer);

// The device buffer lives in the first word of the handle's back-end area,
// of the kind the handle was made as.
template <typename BUFFER>
BUFFER** BufferSlot(GRAPHICS_BUFFER_HANDLE* handle) {
    return handle != nullptr && handle->BackendData != nullptr ? static_cast<BUFFER**>(handle->BackendData) : nullptr;
}

// The elements [first, first + count) in bytes; false when the range leaves
// the buffer or does not fit a lock's 32-bit size.
bool ByteRange(const GRAPHICS_BUFFER_HANDLE& handle, int first, int count, uint32_t* offset, uint32_t* bytes) {
    if (first < 0 || count < 0 || handle.ElementBytes <= 0 || int64_t(first) + count > handle.ElementCount)
        return false;
    const int64_t start = int64_t(first) * handle.ElementBytes, length = int64_t(count) * handle.ElementBytes;
    if (start + length > int64_t(UINT32_MAX)) return false;
    *offset = uint32_t(start);
    *bytes = uint32_t(length);
    return true;
}

template <typename BUFFER>
int UpdateBuffer(GRAPHICS_BUFFER_HANDLE* handle, int first, const void* data, int count, BUFFER_LOCK<BUFFER> lock,
                 BUFFER_UNLOCK<BUFFER> unlock, const char16_t* lockFailure) {
    BUFFER** slot = BufferSlot<BUFFER>(handle);
    if (slot == nullptr || *slot == nullptr) return 0;
    uint32_t offset = 0, bytes = 0;
    if (!ByteRange(*handle, first, count, &offset, &bytes) || (data == nullptr && bytes > 0)) return -1;
    if (bytes == 0) return 0;
    void* locked = nullptr;
    if (lock(*slot, offset, bytes, &locked, 0) < 0 || locked == nullptr) {
        Log_AddTextUTF16(lockFailure);
        return -1;
    }
    std::memcpy(locked, data, bytes);
    unlock(*slot);
    return 0;
}

// The layout of the library's 3D vertices (position, normal, diffuse,
// specular, two texture sets): a buffer of elements that size can be drawn
// by the fixed pipeline by that description; any other takes a declaration.
constexpr uint32_t D9FVF_VERTEX_3D = 0x2D2;
constexpr int VERTEX_3D_BYTES = 48;
constexpr uint32_t D9FMT_INDEX32 = 102;
constexpr int INDEX32_BYTES = 4;

// A write-only default-pool buffer of the handle's whole size, then the
// handle's copy sent into it through the front end's setter. -1 when the
// buffer cannot be made (the handle is then left without one).
template <typename BUFFER, typename MAKE>
int RecreateBuffer(GRAPHICS_BUFFER_HANDLE* handle, MAKE make,
                   int (*setData)(int first, const void* data, int count, int handle)) {
    BUFFER** slot = BufferSlot<BUFFER>(handle);
    if (slot == nullptr || D3D9Objects.Device == nullptr || D3D9Api3D_Get() == nullptr) return -1;
    D3D9Api_ReleaseObject(slot);
    const int64_t bytes = int64_t(handle->ElementBytes) * handle->ElementCount;
    if (handle->ElementBytes <= 0 || handle->ElementCount <= 0 || bytes > int64_t(UINT32_MAX)) return -1;
    BUFFER* buffer = nullptr;
    if (make(uint32_t(bytes), &buffer) < 0 || buffer == nullptr) return -1;
    *slot = buffer;
    if (handle->Data == nullptr) return 0;
    return setData(0, handle->Data, handle->ElementCount, handle->Header.Handle);
}

}  // namespace

int Graphics_D3D9_VertexBuffer_Recreate(GRAPHICS_BUFFER_HANDLE* buffer) {
    const uint32_t fvf = buffer != nullptr && buffer->ElementBytes == VERTEX_3D_BYTES ? D9FVF_VERTEX_3D : 0;
    return RecreateBuffer<D3D9_VERTEX_BUFFER>(
        buffer,
        [fvf](uint32_t bytes, D3D9_VERTEX_BUFFER** made) {
            return D3D9Api3D_Get()->CreateVertexBuffer(D3D9Objects.Device, bytes, D9USAGE_WRITEONLY, fvf,
                                                       D9POOL_DEFAULT, made);
        },
        Graphics_VertexBuffer_SetData);
}

int Graphics_D3D9_IndexBuffer_Recreate(GRAPHICS_BUFFER_HANDLE* buffer) {
    const uint32_t format = buffer != nullptr && buffer->ElementBytes == INDEX32_BYTES ? D9FMT_INDEX32 : D9FMT_INDEX16;
    return RecreateBuffer<D3D9_INDEX_BUFFER>(
        buffer,
        [format](uint32_t bytes, D3D9_INDEX_BUFFER** made) {
            return D3D9Api3D_Get()->CreateIndexBuffer(D3D9Objects.Device, bytes, D9USAGE_WRITEONLY, format,
                                                      D9POOL_DEFAULT, made);
        },
        Graphics_IndexBuffer_SetData);
}

int Graphics_D3D9_VertexBuffer_Update(GRAPHICS_BUFFER_HANDLE* buffer, int first, const void* data, int count) {
    const D3D9_API_3D* api = D3D9Api3D_Get();
    if (api == nullptr) return -1;
    return UpdateBuffer(buffer, first, data, count, api->VertexBufferLock, api->VertexBufferUnlock,
                        u"頂点バッファのロックに失敗しました\n");
}

int Graphics_D3D9_IndexBuffer_Update(GRAPHICS_BUFFER_HANDLE* buffer, int first, const void* data, int count) {
    const D3D9_API_3D* api = D3D9Api3D_Get();
    if (api == nullptr) return -1;
    return UpdateBuffer(buffer, first, data, count, api->IndexBufferLock, api->IndexBufferUnlock,
                        u"インデックスバッファのロックに失敗しました\n");
}

int Graphics_D3D9_BufferHandle_Release(GRAPHICS_BUFFER_HANDLE* buffer) {
    // Either kind: the release is the same call.
    void** slot = BufferSlot<void>(buffer);
    if (slot != nullptr) D3D9Api_ReleaseObject(slot);
    return 0;
}

}  // namespace Tovix
