// The Live2D layer: the Live2DModel handle type, the vendor's core library
// (an outside DLL loaded at run time when it is there; none of its 36 entry
// points is called, they must only resolve), and the shader archive of the
// graphics back end in use. Nothing in this program creates a Live2D model.
#pragma once
#include <cstdint>

#include "TvArchive.h"
#include "TvHandle.h"

namespace Tovix {

constexpr int LIVE2D_CORE_ENTRY_COUNT = 36;
constexpr int LIVE2D_MODEL_MAX = 32768;
extern const char16_t LIVE2D_CORE_LIBRARY_NAME[];

class D_Live2DModel {
public:
    virtual ~D_Live2DModel() = default;
};

struct LIVE2D_MODEL_HANDLE {
    HANDLE_HEADER Header;
    int32_t Values[2];
    float Scales[2];
    int32_t State;
    int32_t Target;
    D_Live2DModel* Model;  // owned
};

struct CUBISM_CORE_API {
    void* Entries[LIVE2D_CORE_ENTRY_COUNT];
    void* Module;
};

struct D_CubismIdManager;
struct LIVE2D_STATE {
    int32_t Initialised;
    D_CubismIdManager* IdManager;
    ARCHIVE ShaderArchive;
    void* ShaderImage;
    int32_t BlobConverted[2];  // Direct3D 9, Direct3D 11
};
extern LIVE2D_STATE Live2DState;
extern CUBISM_CORE_API CubismCoreApi;

// How the layer reaches an outside library; the platform's shared-library
// calls unless a test puts its own in.
struct LIVE2D_LIBRARY_CALLS {
    void* (*Load)(const char16_t* path);
    void* (*FindEntry)(void* module, const char* name);
    void (*Free)(void* module);
};
// Gives back the previous calls; null puts the platform's back.
LIVE2D_LIBRARY_CALLS Live2D_SetLibraryCalls(const LIVE2D_LIBRARY_CALLS* calls);

// The name of core entry point i and its stack argument bytes, as the
// failure message spells them.
const char* Live2D_CoreEntryName(int index);
int Live2D_CoreEntryArgumentBytes(int index);

int Live2D_Initialize();
int Live2D_Shutdown();
int Live2D_DeleteAllModels();
int Live2D_OnModelInit(HANDLE_HEADER* record);
int Live2D_OnModelDelete(HANDLE_HEADER* record);
int Live2D_LoadCoreAndShaders();
int Live2D_LoadCoreLibrary();
int Live2D_UnloadCoreLibrary();
int Live2D_PlatformEnd();
// Decodes the packed text in place the first time (the flag notes it), then
// opens the archive it holds as the layer's shader archive.
int Live2D_UnpackShaderBlob(int32_t* converted, char* blob);

}  // namespace Tovix
