// The Direct3D 11 back end's constant buffers: records with a CPU copy that
// goes to the device when changed, kept in one list (loader threads make them
// too, so the list changes only under the graphics lock), and the seven
// common buffers every standard shader reads.
#include "TvASyncLoad.h"
#include "TvD3D11Pipeline.h"
#include "TvGraphicsBackend.h"
#include "TvLog.h"
#include "TvMemory.h"

namespace Tovix {

D3D11_CONSTANT_BUFFER_LIST D3D11ConstantBuffers;

namespace {

constexpr const char* SourcePath = "Source/Library/Main/graphics/d3d11/TvD3D11ConstantBuffer";

constexpr int CONSTANT_ALIGNMENT_BYTES = 16;

constexpr int COMMON_BUFFER_BYTES[D3D11_CB_COUNT] = {768, 256, 288, 2592, 80, 96, 1280};

// The common buffers' slots as the standard shaders read them.
constexpr int COMMON_SLOTS = 4;
constexpr D3D11_COMMON_BUFFER VS_SLOTS[COMMON_SLOTS] = {D3D11_CB_LIGHTING, D3D11_CB_TRANSFORM, D3D11_CB_TEXCOORD,
                                                        D3D11_CB_MODEL_MATRIX};
constexpr D3D11_COMMON_BUFFER PS_SLOTS[COMMON_SLOTS] = {D3D11_CB_LIGHTING, D3D11_CB_PIXEL, D3D11_CB_SHADOW,
                                                        D3D11_CB_FILTER};

// The device is made for one thread: a loader thread hands the creation to
// the main thread and waits for it.
struct CREATE_BUFFER_REQUEST {
    ASYNC_MAIN_REQUEST Header;
    const D3D11_BUFFER_DESC_* Desc;
    D3D11_BUFFER** Buffer;
};

int CreateBufferNow(const D3D11_BUFFER_DESC_* desc, D3D11_BUFFER** buffer) {
    return D3D11Api_DevCreateBuffer(desc, nullptr, buffer) == 0 && *buffer != nullptr ? 0 : -1;
}

int CreateBufferPosted(ASYNC_MAIN_REQUEST* request) {
    auto* create = reinterpret_cast<CREATE_BUFFER_REQUEST*>(request);
    return CreateBufferNow(create->Desc, create->Buffer);
}

int CreateBufferAnyThread(const D3D11_BUFFER_DESC_* desc, D3D11_BUFFER** buffer, void* asyncData) {
    if (asyncData == nullptr || ASyncLoad_IsMainThread()) return CreateBufferNow(desc, buffer);
    CREATE_BUFFER_REQUEST request = {{CreateBufferPosted, 0, 0}, desc, buffer};
    return ASyncLoad_RequestMainThread(&request.Header);
}

void Link(D3D11_CONSTANT_BUFFER* record) {
    D3D11_CONSTANT_BUFFER_LIST& list = D3D11ConstantBuffers;
    record->Prev = nullptr;
    record->Next = list.First;
    if (list.First != nullptr) list.First->Prev = record;
    list.First = record;
    ++list.Count;
}

void Unlink(D3D11_CONSTANT_BUFFER* record) {
    D3D11_CONSTANT_BUFFER_LIST& list = D3D11ConstantBuffers;
    if (record->Prev != nullptr) record->Prev->Next = record->Next;
    else list.First = record->Next;
    if (record->Next != nullptr) record->Next->Prev = record->Prev;
    record->Next = record->Prev = nullptr;
    --list.Count;
}

// The state cache holds buffers without owning them: a slot left on a
// released buffer would make the next binding of a new buffer at the same
// address look unchanged and never reach the context.
void ForgetInStateCache(const D3D11_BUFFER* buffer) {
    D3D11_DEVICE_STATE& s = D3D11DeviceState;
    for (int slot = 0; slot < D3D11_CONSTANT_SLOTS; ++slot) {
        if (s.VSConstants[slot] == buffer) s.VSConstants[slot] = nullptr;
        if (s.PSConstants[slot] == buffer) s.PSConstants[slot] = nullptr;
    }
}

}  // namespace

// The device buffer is made before the list is locked: a loader thread
// waiting for the main thread to make it must not hold the lock the main
// thread takes when it deletes a buffer.
D3D11_CONSTANT_BUFFER* Graphics_D3D11_ConstantBuffer_Create(int bytes, void* asyncData) {
    if (bytes <= 0 || bytes % CONSTANT_ALIGNMENT_BYTES != 0) {
        Log_AddTextUTF16(u"定数バッファのサイズは１６の倍数である必要があります\n");
        return nullptr;
    }
    auto* record = static_cast<D3D11_CONSTANT_BUFFER*>(
        Memory_AllocZeroed(sizeof(D3D11_CONSTANT_BUFFER) + size_t(bytes), __FILE__, __LINE__));
    if (record == nullptr) {
        Log_AddTextUTF16(u"定数バッファ情報を格納するメモリ領域の確保に失敗しました\n");
        return nullptr;
    }
    record->Bytes = bytes;
    record->Data = reinterpret_cast<float*>(record + 1);
    const D3D11_BUFFER_DESC_ desc = {uint32_t(bytes), D3D11_USAGE_DEFAULT_, D3D11_BIND_CONSTANT_BUFFER_, 0, 0, 0};
    if (CreateBufferAnyThread(&desc, &record->Buffer, asyncData) != 0) {
        Log_AddTextUTF16(u"定数バッファ用の ID3D11Buffer の作成に失敗しました\n");
        Memory_Free(record);
        return nullptr;
    }
    GraphicsLockGuard guard(SourcePath, __LINE__);
    Link(record);
    return record;
}

int Graphics_D3D11_ConstantBuffer_Delete(D3D11_CONSTANT_BUFFER* buffer) {
    if (buffer == nullptr) return 0;
    GraphicsLockGuard guard(SourcePath, __LINE__);
    ForgetInStateCache(buffer->Buffer);
    D3D11Api_ReleaseBuffer(buffer->Buffer);
    Unlink(buffer);
    Memory_Free(buffer);
    return 0;
}

// Around a new device every record keeps its contents while its device
// buffer goes (the records of handles outlive the device); the new device's
// buffers take the contents again at their next upload.
int Graphics_D3D11_ConstantBuffers_ReleaseObjects() {
    GraphicsLockGuard guard(SourcePath, __LINE__);
    for (D3D11_CONSTANT_BUFFER* record = D3D11ConstantBuffers.First; record != nullptr; record = record->Next) {
        ForgetInStateCache(record->Buffer);
        D3D11Api_ReleaseBuffer(record->Buffer);
        record->Buffer = nullptr;
    }
    return 0;
}

int Graphics_D3D11_ConstantBuffers_Recreate() {
    GraphicsLockGuard guard(SourcePath, __LINE__);
    for (D3D11_CONSTANT_BUFFER* record = D3D11ConstantBuffers.First; record != nullptr; record = record->Next) {
        if (record->Buffer != nullptr) continue;
        const D3D11_BUFFER_DESC_ desc = {uint32_t(record->Bytes), D3D11_USAGE_DEFAULT_, D3D11_BIND_CONSTANT_BUFFER_,
                                         0, 0, 0};
        if (CreateBufferNow(&desc, &record->Buffer) != 0) {
            record->Buffer = nullptr;
            Log_AddTextUTF16(u"定数バッファ用の ID3D11Buffer の作成に失敗しました\n");
            continue;
        }
        record->Changed = 1;
    }
    return 0;
}

int Graphics_D3D11_ConstantBuffer_Update(D3D11_CONSTANT_BUFFER* buffer) {
    if (buffer == nullptr || !buffer->Changed) return 0;
    D3D11Api_CtxUpdateSubresource(D3D11_AsResource(buffer->Buffer), 0, nullptr, buffer->Data, 0, 0);
    buffer->Changed = 0;
    return 0;
}

int Graphics_D3D11_ConstantBuffer_BindPS(int first, int count, D3D11_CONSTANT_BUFFER* const* buffers) {
    if (first < 0 || count < 0 || first + count > D3D11_CONSTANT_SLOTS || buffers == nullptr) return -1;
    D3D11_BUFFER* objects[D3D11_CONSTANT_SLOTS];
    for (int i = 0; i < count; ++i) objects[i] = buffers[i] != nullptr ? buffers[i]->Buffer : nullptr;
    return Graphics_D3D11_StateCache_BindPSConstantBuffers(first, count, objects);
}

int Graphics_D3D11_CommonConstantBuffers_Create() {
    Log_AddTextUTF16(u"各種シェーダー用定数バッファの作成.... ");
    for (int i = 0; i < D3D11_CB_COUNT; ++i) {
        if (D3D11Shaders.Common[i] != nullptr) continue;
        D3D11Shaders.Common[i] = Graphics_D3D11_ConstantBuffer_Create(COMMON_BUFFER_BYTES[i], nullptr);
        if (D3D11Shaders.Common[i] == nullptr) {
            Log_AddTextUTF16(u"失敗\n");
            Graphics_D3D11_CommonConstantBuffers_Release();
            return -1;
        }
    }
    Log_AddTextUTF16(u"成功\n");
    D3D11_BUFFER* vs[COMMON_SLOTS];
    D3D11_CONSTANT_BUFFER* ps[COMMON_SLOTS];
    for (int i = 0; i < COMMON_SLOTS; ++i) {
        vs[i] = D3D11Shaders.Common[VS_SLOTS[i]]->Buffer;
        ps[i] = D3D11Shaders.Common[PS_SLOTS[i]];
    }
    Graphics_D3D11_StateCache_BindVSConstantBuffers(0, COMMON_SLOTS, vs);
    Graphics_D3D11_ConstantBuffer_BindPS(0, COMMON_SLOTS, ps);
    return 0;
}

int Graphics_D3D11_CommonConstantBuffers_Release() {
    for (D3D11_CONSTANT_BUFFER*& buffer : D3D11Shaders.Common) {
        Graphics_D3D11_ConstantBuffer_Delete(buffer);
        buffer = nullptr;
    }
    return 0;
}

float* Graphics_D3D11_CommonConstants(D3D11_COMMON_BUFFER which) {
    D3D11_CONSTANT_BUFFER* buffer = D3D11Shaders.Common[which];
    if (buffer == nullptr) return nullptr;
    buffer->Changed = 1;
    return buffer->Data;
}

}  // namespace Tovix
