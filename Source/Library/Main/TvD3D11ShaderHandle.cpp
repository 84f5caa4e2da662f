// Shader handles on the Direct3D 11 back end: the device object made from
// the handle's byte code, kept in the record's back-end area, with a copy of
// the byte code the record owns. Vertex and pixel shaders only: nothing in
// the library draws with a geometry shader of its own.
#include <cstring>

#include "TvD3D11Pipeline.h"
#include "TvLog.h"
#include "TvMemory.h"

namespace Tovix {

namespace {

// The record's back-end area: slot 0 holds the device object.
void*& ObjectOf(SHADER_HANDLE* shader) { return static_cast<void**>(shader->BackendData)[0]; }

int CreateObject(int kind, const void* byteCode, int bytes, void** object) {
    if (kind == GRAPHICS_SHADER_PIXEL) {
        D3D11_PIXEL_SHADER* pixel = nullptr;
        const D3D11_RESULT result = D3D11Api_DevCreatePixelShader(byteCode, size_t(bytes), &pixel);
        *object = pixel;
        return result == 0 && pixel != nullptr ? 0 : -1;
    }
    D3D11_VERTEX_SHADER* vertex = nullptr;
    const D3D11_RESULT result = D3D11Api_DevCreateVertexShader(byteCode, size_t(bytes), &vertex);
    *object = vertex;
    return result == 0 && vertex != nullptr ? 0 : -1;
}

}  // namespace

int Graphics_D3D11_Shader_Create(SHADER_HANDLE* shader, int kind, const void* byteCode, int bytes, int freeSource,
                                 void*) {
    if (kind != GRAPHICS_SHADER_VERTEX && kind != GRAPHICS_SHADER_PIXEL) return -1;
    if (!D3D11Api_DeviceExists()) return -1;
    void* copy = Memory_Alloc(size_t(bytes), __FILE__, __LINE__);
    if (copy == nullptr) return -1;
    std::memcpy(copy, byteCode, size_t(bytes));
    void* object = nullptr;
    if (CreateObject(kind, copy, bytes, &object) != 0) {
        Log_AddTextUTF16(kind == GRAPHICS_SHADER_PIXEL ? u"ピクセルシェーダーの作成に失敗しました\n"
                                                       : u"頂点シェーダーの作成に失敗しました\n");
        Memory_Free(copy);
        return -1;
    }
    shader->Kind = kind;
    shader->ByteCode = copy;
    shader->ByteCodeBytes = bytes;
    ObjectOf(shader) = object;
    if (freeSource) Memory_Free(const_cast<void*>(byteCode));
    return 0;
}

int Graphics_D3D11_Shader_Release(SHADER_HANDLE* shader) {
    void*& object = ObjectOf(shader);
    if (object == nullptr) return 0;
    // Nothing may stay bound to an object that goes.
    if (shader->Kind == GRAPHICS_SHADER_PIXEL) {
        if (D3D11DeviceState.PixelShader == object) Graphics_D3D11_StateCache_BindPixelShader(nullptr, 0);
        D3D11Api_ReleasePixelShader(static_cast<D3D11_PIXEL_SHADER*>(object));
    } else {
        if (D3D11DeviceState.VertexShader == object) Graphics_D3D11_StateCache_BindVertexShader(nullptr, 0);
        D3D11Api_ReleaseVertexShader(static_cast<D3D11_VERTEX_SHADER*>(object));
    }
    object = nullptr;
    return 0;
}

D3D11_PIXEL_SHADER* Graphics_D3D11_Shader_PixelObject(const SHADER_HANDLE* shader) {
    if (shader == nullptr || shader->Kind != GRAPHICS_SHADER_PIXEL) return nullptr;
    return static_cast<D3D11_PIXEL_SHADER*>(static_cast<void* const*>(shader->BackendData)[0]);
}

}  // namespace Tovix
