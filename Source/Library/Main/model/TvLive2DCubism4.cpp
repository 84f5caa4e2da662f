/*
 * Brings the Live2D layer up and down: it registers the model handle type, loads the core library,
 * looks up its entry points and opens the shader archive for the current graphics API.
 * Live2D_Initialize runs these steps in order and hands any failure to Live2D_Shutdown, which also
 * undoes a partial start. The loaded module and its entries are shared through CubismCoreApi, the
 * rest through Live2DState. Shader data goes from embedded text to packed bytes to an image in
 * memory, which must outlive the archive opened on it.
 */
#include "TvLive2DCubism4.h"

#include <cstring>

#include "TvGraphicsBackend.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvSharedLibrary.h"
#include "TvUseCLibLive2DCubism4.h"

namespace Tovix {

namespace {
#include "TvLive2DShaders.inc"
}  // namespace

const char16_t LIVE2D_CORE_LIBRARY_NAME[] = u"Live2DCubismCore.dll";
LIVE2D_STATE Live2DState;
CUBISM_CORE_API CubismCoreApi;

namespace {

const char Live2DSourcePath[] = "Source/Library/Main/TvLive2DCubism4";
constexpr float MODEL_SCALE_DEFAULT = 1.0f;
// These two index Live2DState.BlobConverted, which records for each shader blob whether its text
// has been decoded.
constexpr int BLOB_D3D9 = 0;
constexpr int BLOB_D3D11 = 1;

// The core's entry points in table order, with the argument bytes and the
// tab run of each one's failure message.
struct CORE_ENTRY {
    const char* Name;
    // Used for the log message and Live2D_CoreEntryArgumentBytes only; the lookup itself goes by
    // the plain Name.
    int ArgumentBytes;
    int Tabs;
};
// A row's position is also its index in CubismCoreApi.Entries, so moving a row changes which
// function a slot holds.
constexpr CORE_ENTRY CoreEntries[LIVE2D_CORE_ENTRY_COUNT] = {
    {"csmGetVersion", 0, 5},
    {"csmGetLatestMocVersion", 0, 3},
    {"csmGetMocVersion", 8, 4},
    {"csmGetLogFunction", 0, 4},
    {"csmSetLogFunction", 4, 4},
    {"csmReviveMocInPlace", 8, 4},
    {"csmGetSizeofModel", 4, 4},
    {"csmInitializeModelInPlace", 12, 2},
    {"csmUpdateModel", 4, 5},
    {"csmReadCanvasInfo", 16, 4},
    {"csmGetParameterCount", 4, 3},
    {"csmGetParameterIds", 4, 4},
    {"csmGetParameterMinimumValues", 4, 1},
    {"csmGetParameterMaximumValues", 4, 1},
    {"csmGetParameterDefaultValues", 4, 1},
    {"csmGetParameterValues", 4, 3},
    {"csmGetPartCount", 4, 5},
    {"csmGetPartIds", 4, 5},
    {"csmGetPartOpacities", 4, 4},
    {"csmGetPartParentPartIndices", 4, 2},
    {"csmGetDrawableCount", 4, 4},
    {"csmGetDrawableIds", 4, 4},
    {"csmGetDrawableConstantFlags", 4, 2},
    {"csmGetDrawableDynamicFlags", 4, 2},
    {"csmGetDrawableTextureIndices", 4, 1},
    {"csmGetDrawableDrawOrders", 4, 2},
    {"csmGetDrawableRenderOrders", 4, 2},
    {"csmGetDrawableOpacities", 4, 3},
    {"csmGetDrawableMaskCounts", 4, 2},
    {"csmGetDrawableMasks", 4, 4},
    {"csmGetDrawableVertexCounts", 4, 2},
    {"csmGetDrawableVertexPositions", 4, 1},
    {"csmGetDrawableVertexUvs", 4, 3},
    {"csmGetDrawableIndexCounts", 4, 2},
    {"csmGetDrawableIndices", 4, 3},
    {"csmResetDrawableDynamicFlags", 4, 1},
};

constexpr LIVE2D_LIBRARY_CALLS PlatformCalls{SharedLibrary_Load, SharedLibrary_FindEntry, SharedLibrary_Free};
// The calls in use, replaceable through Live2D_SetLibraryCalls. A module is freed through the set
// current at that time, so the set should not change while one is loaded.
LIVE2D_LIBRARY_CALLS LibraryCalls = PlatformCalls;

constexpr int MESSAGE_UNITS = 160;

// Stops one unit short of the buffer, so a long message is cut and LogMissingEntry still has room
// for the terminator.
void AppendAscii(char16_t* out, int* at, const char* text) {
    while (*text != 0 && *at < MESSAGE_UNITS - 1) out[(*at)++] = char16_t(*text++);
}

void AppendUnits(char16_t* out, int* at, const char16_t* text) {
    while (*text != 0 && *at < MESSAGE_UNITS - 1) out[(*at)++] = *text++;
}

void AppendNumber(char16_t* out, int* at, int value) {
    char digits[12];
    int n = 0;
    // Digits come out last first and are written back in reverse: 16 is stored as 6, 1. The loop
    // body runs at least once so that 0 prints as "0". The value must not be negative.
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0 && *at < MESSAGE_UNITS - 1) out[(*at)++] = char16_t(digits[--n]);
}

// Builds a name such as "_csmGetMocVersion@8", the form a 32-bit stdcall export has with its
// argument bytes.
void LogMissingEntry(const CORE_ENTRY& entry) {
    char16_t message[MESSAGE_UNITS];
    int at = 0;
    AppendAscii(message, &at, "Error : Live2D API _");
    AppendAscii(message, &at, entry.Name);
    AppendAscii(message, &at, "@");
    AppendNumber(message, &at, entry.ArgumentBytes);
    for (int i = 0; i < entry.Tabs; ++i) AppendAscii(message, &at, "\t");
    AppendUnits(message, &at, u"を取得できませんでした\n");
    message[at] = 0;
    Log_AddTextUTF16(message);
}

int RegisterModelType() {
    return Handle_InitializeType(HANDLE_TYPE_LIVE2D_MODEL, int(sizeof(LIVE2D_MODEL_HANDLE)), LIVE2D_MODEL_MAX,
                                 Live2D_OnModelInit, Live2D_OnModelDelete, nullptr, u"Live2DModel");
}

void CloseShaderArchive() {
    if (Live2DState.ShaderImage == nullptr) return;
    // Closed before the image is freed, because the archive was opened on that memory.
    Archive_CloseAndClear(&Live2DState.ShaderArchive);
    Memory_Free(Live2DState.ShaderImage);
    Live2DState.ShaderImage = nullptr;
}

}  // namespace

LIVE2D_LIBRARY_CALLS Live2D_SetLibraryCalls(const LIVE2D_LIBRARY_CALLS* calls) {
    const LIVE2D_LIBRARY_CALLS previous = LibraryCalls;
    // Null restores the platform's own calls. The returned previous set lets a caller put its
    // predecessor back.
    LibraryCalls = calls != nullptr ? *calls : PlatformCalls;
    return previous;
}

const char* Live2D_CoreEntryName(int index) {
    return index >= 0 && index < LIVE2D_CORE_ENTRY_COUNT ? CoreEntries[index].Name : nullptr;
}

// Out of range gives -1, as 0 is a real answer for functions without arguments.
int Live2D_CoreEntryArgumentBytes(int index) {
    return index >= 0 && index < LIVE2D_CORE_ENTRY_COUNT ? CoreEntries[index].ArgumentBytes : -1;
}

int Live2D_Initialize() {
    if (Live2DState.Initialised) return 0;
    RegisterModelType();
    Live2D_CreateJsonStatics();
    Live2DState.IdManager = Live2D_CreateIdManager();
    if (Live2D_LoadCoreAndShaders() < 0) {
        // Shutdown does not look at Initialised, so it also clears what the steps above have
        // already created.
        Live2D_Shutdown();
        return -1;
    }
    Live2DState.Initialised = 1;
    return 0;
}

int Live2D_Shutdown() {
    // Models go first, while the handle type, the core library and the id manager still exist for
    // their delete callback.
    Live2D_DeleteAllModels();
    Handle_TerminateType(HANDLE_TYPE_LIVE2D_MODEL);
    Live2D_PlatformEnd();
    Live2D_ReleaseJsonStatics();
    Live2D_DeleteIdManager(Live2DState.IdManager);
    Live2DState.IdManager = nullptr;
    Live2D_FreeRenderStateManager();
    CloseShaderArchive();
    Live2DState.Initialised = 0;
    return 0;
}

int Live2D_DeleteAllModels() {
    // Lets a shutdown pass when the model type was never registered.
    if (!HandleTables[HANDLE_TYPE_LIVE2D_MODEL].Initialised) return 0;
    return Handle_DeleteAllOfType(HANDLE_TYPE_LIVE2D_MODEL, nullptr);
}

int Live2D_OnModelInit(HANDLE_HEADER* record) {
    auto* model = reinterpret_cast<LIVE2D_MODEL_HANDLE*>(record);
    model->Values[0] = model->Values[1] = 0;
    model->Scales[0] = model->Scales[1] = MODEL_SCALE_DEFAULT;
    model->State = 0;
    model->Target = -1;
    return 0;
}

int Live2D_OnModelDelete(HANDLE_HEADER* record) {
    auto* model = reinterpret_cast<LIVE2D_MODEL_HANDLE*>(record);
    Live2D_Delete(model->Model);
    model->Model = nullptr;
    return 0;
}

int Live2D_LoadCoreAndShaders() {
    if (Live2D_LoadCoreLibrary() < 0) return -1;
    switch (GraphicsState.Api) {
    case GRAPHICS_API_D3D9: return Live2D_UnpackShaderBlob(&Live2DState.BlobConverted[BLOB_D3D9], Live2DShaderArchiveD3D9);
    case GRAPHICS_API_D3D11:
        return Live2D_UnpackShaderBlob(&Live2DState.BlobConverted[BLOB_D3D11], Live2DShaderArchiveD3D11);
    default: return -1;  // the layer draws through a hardware back end only
    }
}

int Live2D_LoadCoreLibrary() {
    if (CubismCoreApi.Module != nullptr) return 0;
    void* module = LibraryCalls.Load(LIVE2D_CORE_LIBRARY_NAME);
    if (module == nullptr) return -1;
    // Stored before the lookups, so that Live2D_UnloadCoreLibrary can free the module when an
    // entry turns out to be missing.
    CubismCoreApi.Module = module;
    Log_AddTextUTF16(u"Live2DCubismCore.dll の読み込みに成功しました\n");
    for (int i = 0; i < LIVE2D_CORE_ENTRY_COUNT; ++i) {
        CubismCoreApi.Entries[i] = LibraryCalls.FindEntry(module, CoreEntries[i].Name);
    }
    // Only the first missing entry is logged. The module stays loaded on this failure, and the
    // caller has to unload it, as Live2D_Initialize does through its shutdown.
    for (int i = 0; i < LIVE2D_CORE_ENTRY_COUNT; ++i) {
        if (CubismCoreApi.Entries[i] != nullptr) continue;
        LogMissingEntry(CoreEntries[i]);
        return -1;
    }
    return 0;
}

int Live2D_UnloadCoreLibrary() {
    if (CubismCoreApi.Module != nullptr) LibraryCalls.Free(CubismCoreApi.Module);
    // Clears the entries along with the module, so no pointer into the unloaded library remains
    // and a later load starts afresh.
    std::memset(&CubismCoreApi, 0, sizeof CubismCoreApi);
    return 0;
}

int Live2D_PlatformEnd() { return Live2D_UnloadCoreLibrary(); }

int Live2D_UnpackShaderBlob(int32_t* converted, char* blob) {
    // The text is decoded in place and is gone afterwards. The flag outlives a shutdown, so a
    // second start goes straight to the packed bytes.
    if (!*converted) {
        if (Archive_TextToBinary(blob, blob) <= 0) return -1;
        *converted = 1;
    }
    // The decoded bytes start the blob; their count was read from the text's
    // header, which the in-place decode has overwritten: it is kept by the
    // LZ header instead, which also gives the packed size.
    uint32_t packedBytes = 0;
    std::memcpy(&packedBytes, blob + 4, sizeof packedBytes);
    // Without a destination the decoder only reports the unpacked size; the second call must
    // produce exactly that many bytes.
    const int64_t bytes = Archive_LZDecode(blob, packedBytes, nullptr, 0);
    if (bytes <= 0) return -1;
    void* image = Memory_Alloc(size_t(bytes), Live2DSourcePath, __LINE__);
    if (image == nullptr) return -1;
    if (Archive_LZDecode(blob, packedBytes, image, size_t(bytes)) != bytes) {
        Memory_Free(image);
        return -1;
    }
    // The old archive is closed only once the new image is complete, so a failed decode leaves it
    // usable.
    CloseShaderArchive();
    Archive_ClearRecord(&Live2DState.ShaderArchive);
    if (Archive_OpenFromMemory(&Live2DState.ShaderArchive, image, uint64_t(bytes), 0, 0, nullptr, nullptr) < 0) {
        Memory_Free(image);
        return -1;
    }
    // From here the image belongs to Live2DState and is freed by CloseShaderArchive.
    Live2DState.ShaderImage = image;
    return 0;
}

}  // namespace Tovix
