// Shader, constant-buffer and shadow-map handles: the callbacks of the types
// the start-up registers. Nothing in the library makes such handles yet.
#include "TvGraphics.h"

namespace Tovix {

int Graphics_Shader_OnInitHandle(HANDLE_HEADER* record) {
    auto* shader = reinterpret_cast<SHADER_HANDLE*>(record);
    // The back end's data lives inside the record itself, so it needs no freeing of its own. The
    // pointer must be set before a back end creates the shader, as the Direct3D 9 one stores its
    // device object through it.
    shader->BackendData = shader->BackendArea;
    return 0;
}

int Graphics_Shader_OnDeleteHandle(HANDLE_HEADER* record) {
    Graphics_Hw_ReleaseShader(reinterpret_cast<SHADER_HANDLE*>(record));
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

int Graphics_ShadowMap_OnInitHandle(HANDLE_HEADER* record) {
    auto* shadowMap = reinterpret_cast<SHADOWMAP_HANDLE*>(record);
    // A size of -1 marks a shadow map that has not been made yet.
    shadowMap->Width = -1;
    shadowMap->Height = -1;
    return 0;
}

int Graphics_ShadowMap_OnDeleteHandle(HANDLE_HEADER* record) {
    auto* shadowMap = reinterpret_cast<SHADOWMAP_HANDLE*>(record);
    Graphics_Hw_ReleaseShadowMap(shadowMap);
    // The optional flag belongs to the owner of the handle and tells it that the handle is gone.
    if (shadowMap->LostFlag != nullptr) *shadowMap->LostFlag = 1;
    return 0;
}

namespace {

// The entry lookup of graph handles, for the shader and shadow-map types.
HANDLE_HEADER* EntryOf(int type, int handle, void* asyncData) {
    // A negative handle, or one of another type, gives null, so the casts in the callers below
    // only see records of their own type.
    if (handle < 0 || Handle_GetType(handle) != type) return nullptr;
    // Without async data a pending load is finished first, so the caller gets a completed record;
    // with it, the wait is skipped.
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

}  // namespace Tovix
