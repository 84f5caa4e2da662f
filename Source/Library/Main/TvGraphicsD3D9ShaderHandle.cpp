// Shader handles on the Direct3D 9 back end: pixel shaders made from shader
// model 2 byte code, the device object kept in the record's back-end area
// with a copy of the byte code the record owns. The library's own Direct3D 9
// drawing transforms its vertices itself, so no handle needs a vertex shader.
#include <cstring>

#include "TvGraphicsD3D9.h"
#include "TvLog.h"
#include "TvMemory.h"

namespace Tovix {

namespace {

constexpr int TOKEN_BYTES = 4;

void*& ObjectOf(SHADER_HANDLE* shader) { return static_cast<void**>(shader->BackendData)[0]; }

}  // namespace

int Graphics_D3D9_Shader_Create(SHADER_HANDLE* shader, int kind, const void* byteCode, int bytes, int freeSource,
                                void* asyncData) {
    // Byte code is whole tokens; the device reads up to the end token.
    if (kind != GRAPHICS_SHADER_PIXEL || bytes % TOKEN_BYTES != 0) return -1;
    void* copy = Memory_Alloc(size_t(bytes), __FILE__, __LINE__);
    if (copy == nullptr) return -1;
    std::memcpy(copy, byteCode, size_t(bytes));
    void* object = nullptr;
    const int result = Graphics_D3D9_RunOnMainThread(asyncData, [&] {
        const D3D9_API* api = D3D9Api_Get();
        if (api == nullptr || api->CreatePixelShader == nullptr || D3D9Objects.Device == nullptr) return -1;
        return api->CreatePixelShader(D3D9Objects.Device, static_cast<const uint32_t*>(copy), &object) < 0 ? -1 : 0;
    });
    if (result != 0 || object == nullptr) {
        Log_AddTextUTF16(u"ピクセルシェーダーの作成に失敗しました\n");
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

int Graphics_D3D9_Shader_Release(SHADER_HANDLE* shader) {
    D3D9Api_ReleaseObject(&ObjectOf(shader));
    return 0;
}

void* Graphics_D3D9_Shader_PixelObject(const SHADER_HANDLE* shader) {
    if (shader == nullptr || shader->Kind != GRAPHICS_SHADER_PIXEL) return nullptr;
    return static_cast<void* const*>(shader->BackendData)[0];
}

}  // namespace Tovix
