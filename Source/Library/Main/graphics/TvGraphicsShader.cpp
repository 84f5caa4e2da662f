// Shader, constant-buffer and shadow-map handles: the callbacks of the types
// the start-up registers, shaders made from byte code in memory (the graph
// filters' passes make theirs so), the user-shader settings those passes
// select before they draw, and the data of vertex and index buffer handles.
#include <cstring>
#include <initializer_list>

#include "TvASyncLoad.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvGraphicsDrawInternal.h"
#include "TvHandle.h"
#include "TvMath.h"
#include "TvMemory.h"
#include "TvSystem.h"

namespace Tovix {

int Graphics_Shader_OnInitHandle(HANDLE_HEADER* record) {
    auto* shader = reinterpret_cast<SHADER_HANDLE*>(record);
    shader->BackendData = shader->BackendArea;
    return 0;
}

int Graphics_Shader_OnDeleteHandle(HANDLE_HEADER* record) {
    // A setting must not name a handle that is gone: its number could come
    // back for another shader.
    USER_SHADER_SETTINGS& user = GraphicsState.UserShaders;
    for (int32_t* setting : {&user.VertexShader, &user.GeometryShader, &user.PixelShader})
        if (*setting == record->Handle) *setting = 0;
    auto* shader = reinterpret_cast<SHADER_HANDLE*>(record);
    Memory_Free(shader->ByteCode);
    shader->ByteCode = nullptr;
    Graphics_Hw_ReleaseShader(shader);
    return 0;
}

int Graphics_ShaderConstantBuffer_OnInitHandle(HANDLE_HEADER* record) {
    auto* buffer = reinterpret_cast<SHADER_CONSTANT_BUFFER_HANDLE*>(record);
    buffer->BackendData = buffer->BackendArea;
    return 0;
}

int Graphics_ShaderConstantBuffer_OnDeleteHandle(HANDLE_HEADER* record) {
    Graphics_Hw_ReleaseConstantBuffer(reinterpret_cast<SHADER_CONSTANT_BUFFER_HANDLE*>(record));
    return 0;
}

namespace {

constexpr float SHADOWMAP_START_BIAS[3] = {0.002f, 0.0f, 0.0007f};

// A slot must not name a shadow map that is gone: the back end would look
// it up when it next writes the shadow constants.
void ForgetShadowMapSlots(int handle) {
    DRAW_SETTINGS& draw = GraphicsState.Draw;
    for (int slot = 0; slot < GRAPHICS_SHADOWMAP_SLOTS; ++slot) {
        if (draw.ShadowMaps[slot] != handle) continue;
        draw.ShadowMaps[slot] = 0;
        --draw.ShadowMapCount;
        Graphics_Hw_RefreshShaderUse();
        Graphics_Hw_UpdateShadowMapMatrices();
        Graphics_Light_ApplyToDevice();
        Graphics_Hw_UpdateShadowMapConstants();
    }
}

}  // namespace

int Graphics_ShadowMap_OnInitHandle(HANDLE_HEADER* record) {
    auto* shadowMap = reinterpret_cast<SHADOWMAP_HANDLE*>(record);
    shadowMap->Width = -1;
    shadowMap->Height = -1;
    shadowMap->BackendData = shadowMap->BackendArea;
    for (int i = 0; i < 3; ++i) shadowMap->Bias[i] = SHADOWMAP_START_BIAS[i];
    shadowMap->Scale[0] = shadowMap->Scale[1] = 1.0f;
    for (Matrix4F* m : {&shadowMap->LightView, &shadowMap->LightProjection, &shadowMap->LightViewProjection,
                        &shadowMap->LightRotation})
        Math_IdentityMatrixF(m);
    // Straight down until the game turns it.
    Graphics_ShadowMap_StoreLightDirection(shadowMap, 0.0f, -1.0f, 0.0f);
    return 0;
}

int Graphics_ShadowMap_OnDeleteHandle(HANDLE_HEADER* record) {
    auto* shadowMap = reinterpret_cast<SHADOWMAP_HANDLE*>(record);
    ForgetShadowMapSlots(record->Handle);
    // Deleted while drawn into: everything its set-up put aside comes back
    // before its textures go (a map about to go is not blurred).
    if (shadowMap->SavedState && GraphicsState.Draw.ShadowMapSetupActive &&
        GraphicsState.Draw.ShadowMapSetupHandle == record->Handle)
        Graphics_ShadowMap_EndSetupOf(shadowMap, false);
    Graphics_Hw_ReleaseShadowMap(shadowMap);
    if (shadowMap->LostFlag != nullptr) *shadowMap->LostFlag = 1;
    return 0;
}

namespace {

// The entry lookup of graph handles, for the shader and shadow-map types.
HANDLE_HEADER* EntryOf(int type, int handle, void* asyncData) {
    if (handle < 0 || Handle_GetType(handle) != type) return nullptr;
    if (asyncData == nullptr) Handle_FinishASyncLoad(handle);
    return Handle_GetInfo(handle);
}

}  // namespace

SHADER_HANDLE* Graphics_GetShaderEntry(int handle, void* asyncData) {
    return reinterpret_cast<SHADER_HANDLE*>(EntryOf(HANDLE_TYPE_SHADER, handle, asyncData));
}

SHADOWMAP_HANDLE* Graphics_GetShadowMapEntry(int handle, void* asyncData) {
    return reinterpret_cast<SHADOWMAP_HANDLE*>(EntryOf(HANDLE_TYPE_SHADOWMAP, handle, asyncData));
}

// ---------------------------------------------------------------------------
// Shaders from memory and the user-shader settings.

namespace {

// What a queued creation carries to the loader thread: the byte code is
// used in place, so the caller keeps it until the load has run (or hands it
// over with the free flag).
struct SHADER_JOB {
    int Handle;
    int Kind;
    const void* ByteCode;
    int Bytes;
    int FreeSource;
};

int QueueCreation(const SHADER_JOB& job) {
    int bytes = 0;
    for (int i = 0; i < 4; ++i) ASyncLoad_PackInt(nullptr, &bytes, 0);
    ASyncLoad_PackInt64(nullptr, &bytes, 0);
    ASYNC_LOAD_DATA* data = ASyncLoad_AllocData(bytes);
    if (data == nullptr) return -1;
    uint8_t* buffer = ASyncLoad_GetDataBuffer(data);
    int offset = 0;
    ASyncLoad_PackInt(buffer, &offset, job.Handle);
    ASyncLoad_PackInt(buffer, &offset, job.Kind);
    ASyncLoad_PackInt64(buffer, &offset, int64_t(reinterpret_cast<intptr_t>(job.ByteCode)));
    ASyncLoad_PackInt(buffer, &offset, job.Bytes);
    ASyncLoad_PackInt(buffer, &offset, job.FreeSource);
    data->Callback = Graphics_Shader_CreateASyncCallback;
    return Handle_QueueASyncLoad(job.Handle, data);
}

// A block handed over with the free flag belongs to the creation from the
// call on: a creation that ends before the back end has it frees it here,
// or the caller's block is lost.
int RefuseCreation(const void* byteCode, int freeSource) {
    if (freeSource && byteCode != nullptr) Memory_Free(const_cast<void*>(byteCode));
    return -1;
}

}  // namespace

int Graphics_Shader_CreateHandleFromMemory(int kind, const void* byteCode, int bytes, int freeSource, int asyncFlag,
                                           void* asyncData) {
    if (!GraphicsState.Started || GraphicsState.ShadersUsable != 1 || Graphics_Hw_IsDeviceReady() != 1)
        return RefuseCreation(byteCode, freeSource);
    if (byteCode == nullptr || bytes <= 0) return RefuseCreation(byteCode, freeSource);
    const int handle = Handle_Add(HANDLE_TYPE_SHADER, asyncData != nullptr ? 1 : 0, -1);
    if (handle < 0) return RefuseCreation(byteCode, freeSource);
    if (asyncFlag && asyncData == nullptr) {
        if (QueueCreation({handle, kind, byteCode, bytes, freeSource}) == 0) return handle;
        Handle_Delete(handle);
        return RefuseCreation(byteCode, freeSource);
    }
    auto* shader = reinterpret_cast<SHADER_HANDLE*>(Handle_GetInfo(handle));
    if (shader == nullptr) {
        Handle_Delete(handle);
        return RefuseCreation(byteCode, freeSource);
    }
    if (Graphics_Hw_CreateShader(shader, kind, byteCode, bytes, freeSource, asyncData) < 0) {
        Handle_Delete(handle);
        return -1;
    }
    if (asyncData != nullptr) Handle_DecASyncLoadCount(handle);
    return handle;
}

// The loader thread's half: the back end posts its device work to the main
// thread. A shader that cannot be made takes its handle with it once the
// load has ended.
void Graphics_Shader_CreateASyncCallback(ASYNC_LOAD_DATA* data) {
    const uint8_t* buffer = ASyncLoad_GetDataBuffer(data);
    int offset = 0;
    const int handle = ASyncLoad_UnpackInt(buffer, &offset);
    const int kind = ASyncLoad_UnpackInt(buffer, &offset);
    const void* byteCode = reinterpret_cast<const void*>(intptr_t(ASyncLoad_UnpackInt64(buffer, &offset)));
    const int bytes = ASyncLoad_UnpackInt(buffer, &offset);
    const int freeSource = ASyncLoad_UnpackInt(buffer, &offset);
    auto* shader = reinterpret_cast<SHADER_HANDLE*>(Handle_GetInfo(handle));
    const int result = shader != nullptr ? Graphics_Hw_CreateShader(shader, kind, byteCode, bytes, freeSource, data)
                                         : RefuseCreation(byteCode, freeSource);
    if (shader != nullptr) {
        shader->Header.OwnerValue = result < 0 ? -1 : 0;
        if (result < 0) shader->Header.DeleteRequest = 1;
    }
    Handle_DecASyncLoadCount(handle);
}

int Graphics_Shader_LoadFromMemory(const void* byteCode, int bytes) {
    return Graphics_Shader_CreateHandleFromMemory(GRAPHICS_SHADER_PIXEL, byteCode, bytes, 0,
                                                  System_GetUseASyncLoadFlag(), nullptr);
}

namespace {

// A setting of a shader kind: 0 or below clears it; otherwise the handle
// must be a live shader of that kind.
int SelectShader(int32_t* setting, int handle, int kind) {
    if (handle <= 0) {
        *setting = 0;
        return 0;
    }
    const SHADER_HANDLE* shader = Graphics_GetShaderEntry(handle, nullptr);
    if (shader == nullptr || shader->Kind != kind) return -1;
    *setting = handle;
    return 0;
}

}  // namespace

int Graphics_Shader_SetVertexShader(int shader) {
    return SelectShader(&GraphicsState.UserShaders.VertexShader, shader, GRAPHICS_SHADER_VERTEX);
}

int Graphics_Shader_SetPixelShader(int shader) {
    return SelectShader(&GraphicsState.UserShaders.PixelShader, shader, GRAPHICS_SHADER_PIXEL);
}

int Graphics_Shader_SetTexture(unsigned slot, int handle) {
    if (slot >= unsigned(GRAPHICS_SAMPLER_STAGES)) return -1;
    int32_t& entry = GraphicsState.UserShaders.Textures[slot];
    if (handle == -1) {
        entry = 0;
        return 0;
    }
    if (Graphics_GetGraphEntry(handle, nullptr) == nullptr && Graphics_GetShadowMapEntry(handle, nullptr) == nullptr)
        return -1;
    entry = handle;
    return 0;
}

// ---------------------------------------------------------------------------
// Vertex and index buffer data.

namespace {

using BUFFER_UPLOAD = int (*)(GRAPHICS_BUFFER_HANDLE* buffer, int first, const void* data, int count);

// The handle keeps its own copy of what it holds: a new device's buffer is
// filled again from it.
int SetBufferData(int type, int first, const void* data, int count, int handle, BUFFER_UPLOAD upload) {
    auto* buffer = reinterpret_cast<GRAPHICS_BUFFER_HANDLE*>(EntryOf(type, handle, nullptr));
    if (buffer == nullptr || data == nullptr || first < 0 || count < 0 ||
        int64_t(first) + count > buffer->ElementCount)
        return -1;
    if (buffer->Data != nullptr) {
        const size_t elementBytes = size_t(buffer->ElementBytes);
        // memmove: a restore sends the copy itself.
        std::memmove(static_cast<uint8_t*>(buffer->Data) + size_t(first) * elementBytes, data,
                     size_t(count) * elementBytes);
    }
    return upload(buffer, first, data, count) < 0 ? -1 : 0;
}

}  // namespace

int Graphics_VertexBuffer_SetData(int first, const void* data, int count, int handle) {
    return SetBufferData(HANDLE_TYPE_VERTEX_BUFFER, first, data, count, handle, Graphics_Hw_UpdateVertexBuffer);
}

int Graphics_IndexBuffer_SetData(int first, const void* data, int count, int handle) {
    return SetBufferData(HANDLE_TYPE_INDEX_BUFFER, first, data, count, handle, Graphics_Hw_UpdateIndexBuffer);
}

}  // namespace Tovix
