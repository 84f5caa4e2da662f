// The device side of user Shader handles on Direct3D 9: the shader object
// made from the handle's byte code, a copy of the code kept with the handle,
// and the code's constant table found in place.
#include <cstdint>
#include <cstring>
#include <vector>

#include "TvD3D9.h"
#include "TvLog.h"
#include "TvMemory.h"

namespace Tovix {

namespace {

// The back end's part of the handle record (its trailing area).
enum : int { USER_SHADER_OBJECT = 0, USER_SHADER_CONSTANT_TABLE = 1, USER_SHADER_TABLE_WORD = 2 };
// A constant table comment: its marker words at bytes 4 and 8, the table
// from byte 40 on, and one of its words at byte 24.
constexpr size_t TABLE_MARK_AT = 4, TABLE_KIND_AT = 8, TABLE_WORD_AT = 24, TABLE_AT = 40;
constexpr int32_t TABLE_MARK = -2, TABLE_KIND = -1;

int32_t WordAt(const uint8_t* code, size_t at) {
    int32_t word;
    std::memcpy(&word, code + at, sizeof word);
    return word;
}

void KeepConstantTable(SHADER_HANDLE* shader) {
    auto* code = static_cast<uint8_t*>(shader->ByteCode);
    void** area = shader->BackendArea;
    area[USER_SHADER_CONSTANT_TABLE] = nullptr;
    area[USER_SHADER_TABLE_WORD] = nullptr;
    if (size_t(shader->ByteCodeBytes) < TABLE_AT || WordAt(code, TABLE_MARK_AT) != TABLE_MARK ||
        WordAt(code, TABLE_KIND_AT) != TABLE_KIND)
        return;
    area[USER_SHADER_CONSTANT_TABLE] = code + TABLE_AT;
    area[USER_SHADER_TABLE_WORD] = reinterpret_cast<void*>(intptr_t(WordAt(code, TABLE_WORD_AT)));
}

int32_t CreateOfKind(int kind, const std::vector<uint32_t>& tokens, void** object) {
    const D3D9_API* api = D3D9Api_Get();
    if (kind == GRAPHICS_SHADER_PIXEL) {
        D3D9_PIXEL_SHADER* pixel = nullptr;
        const int32_t result = api->CreatePixelShader(D3D9Objects.Device, tokens.data(), &pixel);
        *object = pixel;
        return result;
    }
    D3D9_VERTEX_SHADER* vertex = nullptr;
    const int32_t result = api->CreateVertexShader(D3D9Objects.Device, tokens.data(), &vertex);
    *object = vertex;
    return result;
}

// The device object from the code (copied to whole tokens first), kept in
// the handle's area as the kind says.
int MakeObject(int kind, const void* code, int bytes, void** object) {
    std::vector<uint32_t> tokens((size_t(bytes) + D3D9_SHADER_TOKEN_BYTES - 1) / D3D9_SHADER_TOKEN_BYTES, 0);
    std::memcpy(tokens.data(), code, size_t(bytes));
    if (CreateOfKind(kind, tokens, object) >= 0 && *object != nullptr) return 0;
    *object = nullptr;
    Log_AddTextUTF16(kind == GRAPHICS_SHADER_PIXEL ? u"ピクセルシェーダーの作成に失敗しました\n"
                                               : u"頂点シェーダーの作成に失敗しました\n");
    return -1;
}

int CreateOnDevice(SHADER_HANDLE* shader, int kind, const void* code, int bytes) {
    if (kind != GRAPHICS_SHADER_VERTEX && kind != GRAPHICS_SHADER_PIXEL) {
        Log_AddTextUTF16(u"対応していないタイプのシェーダーを作成しようとしました\n");
        return -1;
    }
    if (D3D9Objects.Device == nullptr || code == nullptr || bytes < D3D9_SHADER_TOKEN_BYTES) return -1;
    void* object = nullptr;
    if (MakeObject(kind, code, bytes, &object) != 0) return -1;
    void* copy = Memory_Alloc(size_t(bytes), "TvGraphicsD3D9", __LINE__);
    if (copy == nullptr) {
        Log_AddTextUTF16(u"メモリの確保に失敗しました\n");
        D3D9Api_ReleaseObject(&object);
        return -1;
    }
    std::memcpy(copy, code, size_t(bytes));
    shader->Kind = kind;
    shader->ByteCode = copy;
    shader->ByteCodeBytes = bytes;
    shader->BackendArea[USER_SHADER_OBJECT] = object;
    KeepConstantTable(shader);
    return 0;
}

}  // namespace

int Graphics_D3D9_Shader_Create(SHADER_HANDLE* shader, int kind, const void* code, int bytes, int freeCode,
                                void* asyncData) {
    const int result = Graphics_D3D9_RunOnMainThread(asyncData, [&] { return CreateOnDevice(shader, kind, code, bytes); });
    if (freeCode) Memory_Free(const_cast<void*>(code));
    return result;
}

int Graphics_D3D9_Shader_Release(SHADER_HANDLE* shader) {
    void*& object = shader->BackendArea[USER_SHADER_OBJECT];
    if (object == nullptr) return 0;
    // The state cache holds the shader without owning it.
    if (D3D9State.PixelShader == object) Graphics_D3D9_StateCache_SetPixelShader(nullptr);
    if (D3D9State.VertexShader == object) Graphics_D3D9_StateCache_SetVertexShader(nullptr);
    D3D9Api_ReleaseObject(&object);
    return 0;
}

int Graphics_D3D9_RefuseConstantBuffer(SHADER_CONSTANT_BUFFER_HANDLE*) { return -1; }

// The device's pixel shader of a handle, for the filters' passes; null for
// any other kind.
D3D9_PIXEL_SHADER* Graphics_D3D9_Shader_PixelObject(const SHADER_HANDLE* shader) {
    if (shader == nullptr || shader->Kind != GRAPHICS_SHADER_PIXEL) return nullptr;
    return static_cast<D3D9_PIXEL_SHADER*>(shader->BackendArea[USER_SHADER_OBJECT]);
}

D3D9_VERTEX_SHADER* Graphics_D3D9_Shader_VertexObject(const SHADER_HANDLE* shader) {
    if (shader == nullptr || shader->Kind != GRAPHICS_SHADER_VERTEX) return nullptr;
    return static_cast<D3D9_VERTEX_SHADER*>(shader->BackendArea[USER_SHADER_OBJECT]);
}

// After a new device: every Shader handle's object again from its kept code.
int Graphics_D3D9_Shader_Recreate(SHADER_HANDLE* shader) {
    if (shader->ByteCode == nullptr) return 0;
    void*& object = shader->BackendArea[USER_SHADER_OBJECT];
    object = nullptr;
    return MakeObject(shader->Kind, shader->ByteCode, shader->ByteCodeBytes, &object);
}

}  // namespace Tovix
