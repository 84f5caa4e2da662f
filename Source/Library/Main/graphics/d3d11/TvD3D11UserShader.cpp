// The Direct3D 11 objects behind the front end's shader, constant-buffer,
// vertex-buffer and index-buffer handles. A handle keeps its device object
// in the first slot of its back-end area; the byte code of a shader is
// copied into the handle, so the caller's block may go.
#include <cstring>

#include "TvASyncLoad.h"
#include "TvD3D11Pipeline.h"
#include "TvLog.h"
#include "TvMemory.h"

namespace Tovix {

namespace {

constexpr int SHADER_KIND_VERTEX = 0;
constexpr int SHADER_KIND_PIXEL = 1;
constexpr int SHADER_KIND_GEOMETRY = 2;

bool NoDevice() { return !D3D11Api_DeviceExists(); }

// The creation runs first: its result and object are looked at after it.
template <typename T>
int MadeOrLogged(D3D11_RESULT (*create)(const void*, size_t, T**), const void* byteCode, int bytes,
                 const char16_t* failure, void** object) {
    T* shader = nullptr;
    if (create(byteCode, size_t(bytes), &shader) != 0 || shader == nullptr) {
        Log_AddTextUTF16(failure);
        return -1;
    }
    *object = shader;
    return 0;
}

int CreateShaderObject(int kind, const void* byteCode, int bytes, void** object) {
    if (kind == SHADER_KIND_VERTEX) {
        return MadeOrLogged(D3D11Api_DevCreateVertexShader, byteCode, bytes, u"頂点シェーダーの作成に失敗しました\n",
                            object);
    }
    if (kind == SHADER_KIND_GEOMETRY) {
        return MadeOrLogged(D3D11Api_DevCreateGeometryShader, byteCode, bytes,
                            u"ジオメトリシェーダーの作成に失敗しました\n", object);
    }
    return MadeOrLogged(D3D11Api_DevCreatePixelShader, byteCode, bytes, u"ピクセルシェーダーの作成に失敗しました\n",
                        object);
}

void** ObjectSlot(void* backendData) { return static_cast<void**>(backendData); }

}  // namespace

namespace {

int MakeUserShader(SHADER_HANDLE* shader, int kind, const void* byteCode, int bytes) {
    if (shader == nullptr || shader->BackendData == nullptr || byteCode == nullptr || bytes <= 0) return -1;
    if (NoDevice() || kind < SHADER_KIND_VERTEX || kind > SHADER_KIND_GEOMETRY) return -1;
    void* copy = Memory_Alloc(size_t(bytes), __FILE__, __LINE__);
    if (copy == nullptr) {
        Log_AddTextUTF16(u"メモリの確保に失敗しました");
        return -1;
    }
    std::memcpy(copy, byteCode, size_t(bytes));
    void* object = nullptr;
    if (CreateShaderObject(kind, copy, bytes, &object) != 0) {
        Memory_Free(copy);
        return -1;
    }
    *ObjectSlot(shader->BackendData) = object;
    shader->Kind = kind;
    shader->ByteCode = copy;
    shader->ByteCodeBytes = bytes;
    return 0;
}

// The device is made for one thread: a loader thread hands the creation to
// the main thread and waits for it.
struct CREATE_SHADER_REQUEST {
    ASYNC_MAIN_REQUEST Header;
    SHADER_HANDLE* Shader;
    int Kind;
    const void* ByteCode;
    int Bytes;
};

int CreateShaderPosted(ASYNC_MAIN_REQUEST* request) {
    auto* create = reinterpret_cast<CREATE_SHADER_REQUEST*>(request);
    return MakeUserShader(create->Shader, create->Kind, create->ByteCode, create->Bytes);
}

}  // namespace

int Graphics_D3D11_UserShader_Create_PF(SHADER_HANDLE* shader, int kind, const void* byteCode, int bytes,
                                        int freeSource, void* asyncData) {
    int result = 0;
    if (asyncData != nullptr && !ASyncLoad_IsMainThread()) {
        CREATE_SHADER_REQUEST request = {{CreateShaderPosted, 0, 0}, shader, kind, byteCode, bytes};
        result = ASyncLoad_RequestMainThread(&request.Header);
    } else {
        result = MakeUserShader(shader, kind, byteCode, bytes);
    }
    // The caller handed the block over: it goes whatever became of the shader;
    // a refused one would otherwise be lost.
    if (freeSource) Memory_Free(const_cast<void*>(byteCode));
    return result;
}

// A shader still bound is unbound first (the cache must not keep a released
// object). The handle keeps its byte code, from which a new device makes the
// object again.
int Graphics_D3D11_UserShader_ReleaseObject(SHADER_HANDLE* shader) {
    if (shader == nullptr || shader->BackendData == nullptr) return 0;
    void*& object = *ObjectSlot(shader->BackendData);
    if (object == nullptr) return 0;
    D3D11_DEVICE_STATE& s = D3D11DeviceState;
    if (shader->Kind == SHADER_KIND_VERTEX) {
        auto* vertex = static_cast<D3D11_VERTEX_SHADER*>(object);
        if (s.VertexShader == vertex) Graphics_D3D11_StateCache_BindVertexShader(nullptr, 0);
        D3D11Api_ReleaseVertexShader(vertex);
    } else if (shader->Kind == SHADER_KIND_GEOMETRY) {
        auto* geometry = static_cast<D3D11_GEOMETRY_SHADER*>(object);
        if (s.GeometryShader == geometry) Graphics_D3D11_StateCache_ClearGeometryShader();
        D3D11Api_ReleaseGeometryShader(geometry);
    } else {
        auto* pixel = static_cast<D3D11_PIXEL_SHADER*>(object);
        if (s.PixelShader == pixel) Graphics_D3D11_StateCache_BindPixelShader(nullptr, 0);
        D3D11Api_ReleasePixelShader(pixel);
    }
    object = nullptr;
    return 0;
}

int Graphics_D3D11_UserShader_Recreate(SHADER_HANDLE* shader) {
    if (shader == nullptr || shader->BackendData == nullptr || shader->ByteCode == nullptr) return -1;
    if (NoDevice() || *ObjectSlot(shader->BackendData) != nullptr) return -1;
    return CreateShaderObject(shader->Kind, shader->ByteCode, shader->ByteCodeBytes, ObjectSlot(shader->BackendData));
}

// The byte-code copy goes with the object.
int Graphics_D3D11_UserShader_Release_PF(SHADER_HANDLE* shader) {
    if (shader == nullptr || shader->BackendData == nullptr) return 0;
    Graphics_D3D11_UserShader_ReleaseObject(shader);
    Memory_Free(shader->ByteCode);
    shader->ByteCode = nullptr;
    shader->ByteCodeBytes = 0;
    return 0;
}

int Graphics_D3D11_ShaderConstantBuffer_Delete_PF(SHADER_CONSTANT_BUFFER_HANDLE* buffer) {
    if (buffer == nullptr || buffer->BackendData == nullptr) return 0;
    void*& object = *ObjectSlot(buffer->BackendData);
    Graphics_D3D11_ConstantBuffer_Delete(static_cast<D3D11_CONSTANT_BUFFER*>(object));
    object = nullptr;
    return 0;
}

int Graphics_D3D11_ReleaseHandleBuffer(GRAPHICS_BUFFER_HANDLE* buffer) {
    if (buffer == nullptr || buffer->BackendData == nullptr) return 0;
    void*& object = *ObjectSlot(buffer->BackendData);
    auto* device = static_cast<D3D11_BUFFER*>(object);
    if (device != nullptr && D3D11DeviceState.VertexBuffer == device) {
        Graphics_D3D11_StateCache_BindVertexBuffer(nullptr, 0);
    }
    D3D11Api_ReleaseBuffer(device);
    object = nullptr;
    return 0;
}

// A new device buffer for a vertex or index buffer handle (bind flag says
// which), filled again from the handle's own copy.
int Graphics_D3D11_RecreateHandleBuffer(GRAPHICS_BUFFER_HANDLE* buffer, uint32_t bindFlag) {
    if (NoDevice() || buffer == nullptr || buffer->BackendData == nullptr) return -1;
    void*& object = *ObjectSlot(buffer->BackendData);
    if (object != nullptr || buffer->ElementBytes <= 0 || buffer->ElementCount <= 0) return -1;
    const D3D11_BUFFER_DESC_ desc = {uint32_t(buffer->ElementBytes) * uint32_t(buffer->ElementCount),
                                     D3D11_USAGE_DEFAULT_, bindFlag, 0, 0, 0};
    D3D11_BUFFER* device = nullptr;
    if (D3D11Api_DevCreateBuffer(&desc, nullptr, &device) != 0 || device == nullptr) return -1;
    object = device;
    if (buffer->Data == nullptr) return 0;
    const int handle = buffer->Header.Handle;
    return bindFlag == D3D11_BIND_INDEX_BUFFER_
               ? Graphics_IndexBuffer_SetData(0, buffer->Data, buffer->ElementCount, handle)
               : Graphics_VertexBuffer_SetData(0, buffer->Data, buffer->ElementCount, handle);
}

// Elements first .. first + count - 1 of the handle's device buffer; -1
// without one or for a range outside it.
int Graphics_D3D11_UpdateBufferRange(GRAPHICS_BUFFER_HANDLE* buffer, int first, const void* data, int count) {
    if (NoDevice() || buffer == nullptr || buffer->BackendData == nullptr || data == nullptr) return -1;
    auto* device = static_cast<D3D11_BUFFER*>(*ObjectSlot(buffer->BackendData));
    if (device == nullptr || first < 0 || count < 0 || int64_t(first) + count > buffer->ElementCount) return -1;
    if (count == 0) return 0;
    Graphics_D3D11_FlushBatch(-1, 0);
    const uint32_t left = uint32_t(first) * uint32_t(buffer->ElementBytes);
    const D3D11_BOX_ box = {left, 0, 0, left + uint32_t(count) * uint32_t(buffer->ElementBytes), 1, 1};
    D3D11Api_CtxUpdateSubresource(D3D11_AsResource(device), 0, &box, data, 0, 0);
    return 0;
}

namespace {

void* HandleObject(int handle, int kind) {
    const SHADER_HANDLE* shader = Graphics_GetShaderEntry(handle, nullptr);
    if (shader == nullptr || shader->BackendData == nullptr || shader->Kind != kind) return nullptr;
    return *ObjectSlot(shader->BackendData);
}

}  // namespace

int Graphics_D3D11_StateCache_SetVertexShaderHandle(int handle) {
    auto* object = static_cast<D3D11_VERTEX_SHADER*>(HandleObject(handle, SHADER_KIND_VERTEX));
    if (object == nullptr) return -1;
    return Graphics_D3D11_StateCache_BindVertexShader(object, 0);
}

int Graphics_D3D11_StateCache_SetPixelShaderHandle(int handle) {
    auto* object = static_cast<D3D11_PIXEL_SHADER*>(HandleObject(handle, SHADER_KIND_PIXEL));
    if (object == nullptr) return -1;
    return Graphics_D3D11_StateCache_BindPixelShader(object, 0);
}

int Graphics_D3D11_StateCache_SetGeometryShaderHandle(int handle) {
    auto* object = static_cast<D3D11_GEOMETRY_SHADER*>(HandleObject(handle, SHADER_KIND_GEOMETRY));
    if (object == nullptr) return -1;
    return Graphics_D3D11_StateCache_SetGeometryShader(object);
}

// The next draw chooses its shaders again.
int Graphics_D3D11_FlagShaderStateChanged() {
    D3D11DrawSetting.Changed = 1;
    D3D11DrawSetting.ShaderChoicePending = 1;
    GraphicsState.StateChanged = 1;
    return 0;
}

// The pixel shader object of a pixel-shader handle's record (for the
// filters' passes), or null for any other kind.
D3D11_PIXEL_SHADER* Graphics_D3D11_Shader_PixelObject(const SHADER_HANDLE* shader) {
    if (shader == nullptr || shader->BackendData == nullptr || shader->Kind != SHADER_KIND_PIXEL) return nullptr;
    return static_cast<D3D11_PIXEL_SHADER*>(*ObjectSlot(shader->BackendData));
}

}  // namespace Tovix
