// The Direct3D 9 3D call table over the real device: one method call per
// entry. The light and material records are the device's own layouts.
#include <d3d9.h>

#include "TvGraphicsD3D9State3D.h"

namespace Tovix {

namespace {

// Forwards each entry of a constant function table to one method of the Direct3D 9 device, vertex
// buffer or index buffer, so that callers work with opaque pointers and plain integers. Each
// forwarder turns its pointer back into the interface through Dev, VB or IB, casts numbers to the
// Direct3D enumerations where the method wants them, and returns the HRESULT unchanged as int32_t.
// No state is kept here: resources live in the device, and D3D9Api3D_GetPlatformTable hands out
// the address of the one table.
static_assert(sizeof(LIGHT_DESC) == sizeof(D3DLIGHT9), "the light record is the device's");
// Only the total size is compared, so two swapped fields of equal size would still compile. The
// field order has to match the device's record as well, because the pointers are cast and nothing
// is converted.
static_assert(sizeof(D3D9_MATERIAL) == sizeof(D3DMATERIAL9), "the material record is the device's");
static_assert(sizeof(Matrix4F) == sizeof(D3DMATRIX), "a matrix is the device's");

// The layer's opaque objects are the interfaces themselves.
IDirect3DDevice9* Dev(D3D9_DEVICE* object) { return reinterpret_cast<IDirect3DDevice9*>(object); }
// The cast neither checks the type nor adds a reference. Null stays null, so passing no buffer to
// SetStreamSource or SetIndices unbinds what was set.
IDirect3DVertexBuffer9* VB(D3D9_VERTEX_BUFFER* object) { return reinterpret_cast<IDirect3DVertexBuffer9*>(object); }
IDirect3DIndexBuffer9* IB(D3D9_INDEX_BUFFER* object) { return reinterpret_cast<IDirect3DIndexBuffer9*>(object); }

// The state is Direct3D's own number, for example 2 for D3DTS_VIEW; nothing is translated on the
// way.
int32_t SetTransform(D3D9_DEVICE* device, uint32_t state, const Matrix4F* matrix) {
    return Dev(device)->SetTransform(D3DTRANSFORMSTATETYPE(state), reinterpret_cast<const D3DMATRIX*>(matrix));
}
int32_t SetMaterial(D3D9_DEVICE* device, const D3D9_MATERIAL* material) {
    return Dev(device)->SetMaterial(reinterpret_cast<const D3DMATERIAL9*>(material));
}
int32_t SetLight(D3D9_DEVICE* device, uint32_t index, const LIGHT_DESC* light) {
    return Dev(device)->SetLight(index, reinterpret_cast<const D3DLIGHT9*>(light));
}
int32_t LightEnable(D3D9_DEVICE* device, uint32_t index, int enable) { return Dev(device)->LightEnable(index, enable); }
int32_t CreateVertexBuffer(D3D9_DEVICE* device, uint32_t bytes, uint32_t usage, uint32_t fvf, uint32_t pool,
                           D3D9_VERTEX_BUFFER** buffer) {
    // Starts null and is copied out whatever the result, so a failed creation does not leave an
    // old pointer in the caller's variable.
    IDirect3DVertexBuffer9* made = nullptr;
    // The new buffer carries one reference that belongs to the caller, and this table has no entry
    // that releases it.
    const HRESULT result = Dev(device)->CreateVertexBuffer(bytes, usage, fvf, D3DPOOL(pool), &made, nullptr);
    *buffer = reinterpret_cast<D3D9_VERTEX_BUFFER*>(made);
    return result;
}
int32_t CreateIndexBuffer(D3D9_DEVICE* device, uint32_t bytes, uint32_t usage, uint32_t format, uint32_t pool,
                          D3D9_INDEX_BUFFER** buffer) {
    IDirect3DIndexBuffer9* made = nullptr;
    const HRESULT result = Dev(device)->CreateIndexBuffer(bytes, usage, D3DFORMAT(format), D3DPOOL(pool), &made, nullptr);
    *buffer = reinterpret_cast<D3D9_INDEX_BUFFER*>(made);
    return result;
}
// An offset and size of 0 lock the whole buffer. The pointer stored in data is valid only until
// the matching unlock.
int32_t VertexBufferLock(D3D9_VERTEX_BUFFER* buffer, uint32_t offset, uint32_t bytes, void** data, uint32_t flags) {
    return VB(buffer)->Lock(offset, bytes, data, flags);
}
int32_t VertexBufferUnlock(D3D9_VERTEX_BUFFER* buffer) { return VB(buffer)->Unlock(); }
int32_t IndexBufferLock(D3D9_INDEX_BUFFER* buffer, uint32_t offset, uint32_t bytes, void** data, uint32_t flags) {
    return IB(buffer)->Lock(offset, bytes, data, flags);
}
int32_t IndexBufferUnlock(D3D9_INDEX_BUFFER* buffer) { return IB(buffer)->Unlock(); }
int32_t SetStreamSource(D3D9_DEVICE* device, uint32_t stream, D3D9_VERTEX_BUFFER* buffer, uint32_t offset,
                        uint32_t stride) {
    return Dev(device)->SetStreamSource(stream, VB(buffer), offset, stride);
}
int32_t SetIndices(D3D9_DEVICE* device, D3D9_INDEX_BUFFER* buffer) { return Dev(device)->SetIndices(IB(buffer)); }
// The last argument counts primitives, not indices: 2 triangles of a triangle list read 6 indices
// from startIndex on. The device adds baseVertex to each index before it fetches the vertex.
int32_t DrawIndexedPrimitive(D3D9_DEVICE* device, uint32_t type, int32_t baseVertex, uint32_t minIndex,
                             uint32_t vertices, uint32_t startIndex, uint32_t primitives) {
    return Dev(device)->DrawIndexedPrimitive(D3DPRIMITIVETYPE(type), baseVertex, minIndex, vertices, startIndex,
                                             primitives);
}
// Vertices and indices come straight from the caller's memory. Direct3D clears stream 0 and the
// index buffer binding after this call, so both must be set again before the next
// DrawIndexedPrimitive.
int32_t DrawIndexedPrimitiveUP(D3D9_DEVICE* device, uint32_t type, uint32_t minIndex, uint32_t vertices,
                               uint32_t primitives, const void* indices, uint32_t indexFormat, const void* data,
                               uint32_t stride) {
    return Dev(device)->DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE(type), minIndex, vertices, primitives, indices,
                                               D3DFORMAT(indexFormat), data, stride);
}

int32_t GetMaterial(D3D9_DEVICE* device, D3D9_MATERIAL* material) {
    return Dev(device)->GetMaterial(reinterpret_cast<D3DMATERIAL9*>(material));
}

// Entries are matched to the fields of D3D9_API_3D by position, so a new one must go in at the
// same place in both. One left off the end would compile and be a null pointer.
constexpr D3D9_API_3D PlatformTable3D = {
    SetTransform,     SetMaterial,        SetLight,        LightEnable,       CreateVertexBuffer,
    CreateIndexBuffer, VertexBufferLock,  VertexBufferUnlock, IndexBufferLock, IndexBufferUnlock,
    SetStreamSource,  SetIndices,         DrawIndexedPrimitive, DrawIndexedPrimitiveUP, GetMaterial,
};

}  // namespace

const D3D9_API_3D* D3D9Api3D_GetPlatformTable() { return &PlatformTable3D; }

}  // namespace Tovix
