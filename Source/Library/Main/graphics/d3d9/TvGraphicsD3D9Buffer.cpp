// Vertex- and index-buffer handles on Direct3D 9: a range of a handle's
// elements sent into its device buffer, and the buffer's release. Each kind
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

}  // namespace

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
