// The Direct3D 9 call layer as the portable back end sees it: the device's
// values (formats, pools, usages, states) under names of ours, the records
// the calls pass, the device's objects as opaque types, and the table with one
// entry per platform call. The Windows build installs the table over the real
// interfaces (Windows/TvGraphicsD3D9Api.cpp), tests install a recording
// device. The values are the device's own numbers, so no platform header is
// needed. The back end's own state lives in TvD3D9.h.
#pragma once
#include <cstdint>

#include "TvD3D9VertexElement.h"

namespace Tovix {

// ---------------------------------------------------------------------------
// Device values (formats, pools, usages, states) under our names.

constexpr uint32_t
    D9FMT_UNKNOWN = 0,
    D9FMT_R8G8B8 = 20,
    D9FMT_A8R8G8B8 = 21,
    D9FMT_X8R8G8B8 = 22,
    D9FMT_R5G6B5 = 23,
    D9FMT_X1R5G5B5 = 24,
    D9FMT_A1R5G5B5 = 25,
    D9FMT_A4R4G4B4 = 26,
    D9FMT_R3G3B2 = 27,
    D9FMT_A8R3G3B2 = 29,
    D9FMT_X4R4G4B4 = 30,
    D9FMT_A2B10G10R10 = 31,
    D9FMT_A8B8G8R8 = 32,
    D9FMT_X8B8G8R8 = 33,
    D9FMT_G16R16 = 34,
    D9FMT_A2R10G10B10 = 35,
    D9FMT_A16B16G16R16 = 36,
    D9FMT_L8 = 50,
    D9FMT_A8L8 = 51,
    D9FMT_V8U8 = 60,
    D9FMT_D32 = 71,
    D9FMT_D24X8 = 77,
    D9FMT_D16 = 80,
    D9FMT_L16 = 81,
    D9FMT_R16F = 111,
    D9FMT_G16R16F = 112,
    D9FMT_A16B16G16R16F = 113,
    D9FMT_R32F = 114,
    D9FMT_G32R32F = 115,
    D9FMT_A32B32G32R32F = 116,
    D9FMT_DXT1 = 0x31545844,
    D9FMT_DXT2 = 0x32545844,
    D9FMT_DXT3 = 0x33545844,
    D9FMT_DXT4 = 0x34545844,
    D9FMT_DXT5 = 0x35545844;

constexpr uint32_t D9POOL_DEFAULT = 0, D9POOL_MANAGED = 1, D9POOL_SYSTEMMEM = 2;
constexpr uint32_t
    D9USAGE_RENDERTARGET = 0x1,
    D9USAGE_DEPTHSTENCIL = 0x2,
    D9USAGE_DYNAMIC = 0x200,
    D9USAGE_QUERY_VERTEXTEXTURE = 0x100000;
constexpr uint32_t D9RTYPE_SURFACE = 1, D9RTYPE_TEXTURE = 3;
constexpr uint32_t D9DEVTYPE_HAL = 1;
constexpr uint32_t D9ADAPTER_DEFAULT = 0;
constexpr uint32_t
    D9CREATE_FPU_PRESERVE = 0x2,
    D9CREATE_SOFTWARE_VERTEXPROCESSING = 0x20,
    D9CREATE_MIXED_VERTEXPROCESSING = 0x80;
constexpr uint32_t D9SWAP_DISCARD = 1, D9SWAP_COPY = 3;
constexpr uint32_t D9PRESENTFLAG_LOCKABLE_BACKBUFFER = 1;
constexpr uint32_t D9PRESENT_INTERVAL_ONE = 1, D9PRESENT_INTERVAL_IMMEDIATE = 0x80000000u;
constexpr uint32_t D9CLEAR_TARGET = 1, D9CLEAR_ZBUFFER = 2;
constexpr uint32_t D9LOCK_READONLY = 0x10, D9LOCK_DISCARD = 0x2000;
constexpr uint32_t D9TEXF_NONE = 0, D9TEXF_POINT = 1, D9TEXF_LINEAR = 2, D9TEXF_ANISOTROPIC = 3;
constexpr uint32_t D9PT_POINTLIST = 1, D9PT_LINELIST = 2, D9PT_LINESTRIP = 3, D9PT_TRIANGLELIST = 4,
                  D9PT_TRIANGLESTRIP = 5, D9PT_TRIANGLEFAN = 6;
// The pre-transformed vertex with one colour and one texture set (VERTEX_2D).
constexpr uint32_t D9FVF_XYZRHW_DIFFUSE_TEX1 = 0x004 | 0x040 | 0x100;

// Render states.
constexpr uint32_t
    D9RS_ZENABLE = 7,
    D9RS_FILLMODE = 8,
    D9RS_SHADEMODE = 9,
    D9RS_ZWRITEENABLE = 14,
    D9RS_ALPHATESTENABLE = 15,
    D9RS_SRCBLEND = 19,
    D9RS_DESTBLEND = 20,
    D9RS_CULLMODE = 22,
    D9RS_ZFUNC = 23,
    D9RS_ALPHAREF = 24,
    D9RS_ALPHAFUNC = 25,
    D9RS_DITHERENABLE = 26,
    D9RS_ALPHABLENDENABLE = 27,
    D9RS_FOGENABLE = 28,
    D9RS_SPECULARENABLE = 29,
    D9RS_TEXTUREFACTOR = 60,
    D9RS_LIGHTING = 137,
    D9RS_SCISSORTESTENABLE = 174,
    D9RS_BLENDOP = 171,
    D9RS_SEPARATEALPHABLENDENABLE = 206,
    D9RS_SRCBLENDALPHA = 207,
    D9RS_DESTBLENDALPHA = 208,
    D9RS_BLENDOPALPHA = 209;
// Sampler states.
constexpr uint32_t D9SAMP_ADDRESSU = 1, D9SAMP_ADDRESSV = 2, D9SAMP_ADDRESSW = 3, D9SAMP_MAGFILTER = 5,
                  D9SAMP_MINFILTER = 6, D9SAMP_MIPFILTER = 7, D9SAMP_MAXANISOTROPY = 10;
// Texture stage states and their values.
constexpr uint32_t D9TSS_COLOROP = 1, D9TSS_COLORARG1 = 2, D9TSS_COLORARG2 = 3, D9TSS_ALPHAOP = 4,
                  D9TSS_ALPHAARG1 = 5, D9TSS_ALPHAARG2 = 6, D9TSS_TEXCOORDINDEX = 11, D9TSS_RESULTARG = 28;
constexpr uint32_t D9TOP_DISABLE = 1, D9TOP_SELECTARG1 = 2, D9TOP_SELECTARG2 = 3, D9TOP_MODULATE = 4,
                   D9TOP_ADD = 7;
constexpr uint32_t D9TA_DIFFUSE = 0, D9TA_CURRENT = 1, D9TA_TEXTURE = 2, D9TA_TFACTOR = 3;
// Blend factors and operations.
constexpr uint32_t D9BLEND_ZERO = 1, D9BLEND_ONE = 2, D9BLEND_SRCCOLOR = 3, D9BLEND_INVSRCCOLOR = 4,
                  D9BLEND_SRCALPHA = 5, D9BLEND_INVSRCALPHA = 6, D9BLEND_DESTALPHA = 7, D9BLEND_INVDESTALPHA = 8,
                  D9BLEND_DESTCOLOR = 9, D9BLEND_INVDESTCOLOR = 10;
constexpr uint32_t D9BLENDOP_ADD = 1, D9BLENDOP_SUBTRACT = 2, D9BLENDOP_REVSUBTRACT = 3, D9BLENDOP_MIN = 4,
                  D9BLENDOP_MAX = 5;
constexpr uint32_t D9CMP_NEVER = 1, D9CMP_LESSEQUAL = 4, D9CMP_GREATER = 5, D9CMP_ALWAYS = 8;
constexpr uint32_t D9CULL_NONE = 1, D9CULL_CW = 2, D9CULL_CCW = 3;

// Capability bits read at set-up.
constexpr uint32_t
    D9PMISCCAPS_TSSARGTEMP = 1u << 10,
    D9PMISCCAPS_BLENDOP = 1u << 11,
    D9PMISCCAPS_SEPARATEALPHABLEND = 1u << 17,
    D9PTEXTURECAPS_POW2 = 1u << 1,
    D9PTEXTURECAPS_SQUAREONLY = 1u << 5,
    D9PTEXTURECAPS_NONPOW2CONDITIONAL = 1u << 8,
    D9PTFILTERCAPS_MAGFLINEAR = 1u << 25;

// A failing device result (any negative HRESULT).
constexpr int32_t D9ERR_FAIL = int32_t(0x80004005u);

// ---------------------------------------------------------------------------
// Records the call layer passes (the device's records, only the fields this
// back end reads or writes).

struct D3D9_RECT {
    int32_t Left, Top, Right, Bottom;
};
struct D3D9_DISPLAY_MODE {
    uint32_t Width, Height, RefreshRate, Format;
};
struct D3D9_PRESENT_PARAMS {
    uint32_t BackBufferWidth, BackBufferHeight, BackBufferFormat, BackBufferCount;
    uint32_t MultiSampleType, MultiSampleQuality;
    uint32_t SwapEffect;
    void* DeviceWindow;
    int32_t Windowed;
    int32_t AutoDepthStencil;
    uint32_t AutoDepthStencilFormat;
    uint32_t Flags;
    uint32_t FullScreenRefreshRate;
    uint32_t PresentationInterval;
};
struct D3D9_CAPS {
    uint32_t PrimitiveMiscCaps;
    uint32_t TextureCaps;
    uint32_t StretchRectFilterCaps;
    uint32_t MaxTextureWidth, MaxTextureHeight;
    uint32_t MaxAnisotropy;
    uint32_t MaxTextureBlendStages;
    uint32_t MaxSimultaneousTextures;
    uint32_t MaxPrimitiveCount;
    uint32_t MaxVertexIndex;
    uint32_t NumSimultaneousRTs;
    uint32_t VertexShaderVersion;
    uint32_t PixelShaderVersion;
};
struct D3D9_VIEWPORT {
    uint32_t X, Y, Width, Height;
    float MinZ, MaxZ;
};
struct D3D9_LOCKED_RECT {
    int32_t Pitch;
    void* Bits;
};
struct D3D9_LOCKED_BOX {
    int32_t RowPitch;
    int32_t SlicePitch;
    void* Bits;
};
constexpr int D3D9_ADAPTER_TEXT_BYTES = 512;
struct D3D9_ADAPTER_IDENTIFIER {
    char Driver[D3D9_ADAPTER_TEXT_BYTES];
    char Description[D3D9_ADAPTER_TEXT_BYTES];
};

// ---------------------------------------------------------------------------
// The device's objects: opaque and distinct per interface, so a surface
// cannot be handed where a texture is expected. An extended interface (the
// Direct3D object's and the device's) shares the type of the plain one it
// extends: the extended calls are made only on objects the extended creation
// made.

struct D3D9_DIRECT3D;
struct D3D9_DEVICE;
struct D3D9_SWAP_CHAIN;
struct D3D9_SURFACE;
struct D3D9_TEXTURE;
struct D3D9_VOLUME_TEXTURE;
struct D3D9_CUBE_TEXTURE;
struct D3D9_BASE_TEXTURE;  // a texture of any kind, where any is taken
struct D3D9_VERTEX_SHADER;
struct D3D9_PIXEL_SHADER;
struct D3D9_VERTEX_DECLARATION;
struct D3D9_VERTEX_BUFFER;
struct D3D9_INDEX_BUFFER;

// Every texture is a base texture: the casts name the intent.
inline D3D9_BASE_TEXTURE* D3D9_AsBaseTexture(D3D9_TEXTURE* texture) {
    return reinterpret_cast<D3D9_BASE_TEXTURE*>(texture);
}
inline D3D9_BASE_TEXTURE* D3D9_AsBaseTexture(D3D9_VOLUME_TEXTURE* texture) {
    return reinterpret_cast<D3D9_BASE_TEXTURE*>(texture);
}
inline D3D9_BASE_TEXTURE* D3D9_AsBaseTexture(D3D9_CUBE_TEXTURE* texture) {
    return reinterpret_cast<D3D9_BASE_TEXTURE*>(texture);
}

// ---------------------------------------------------------------------------
// The call layer's table: one entry per platform call.

struct D3D9_API {
    // The module and the Direct3D object.
    int (*OpenModule)();  // 0, or -1 when d3d9.dll cannot be loaded
    void (*CloseModule)();
    int (*HasCreateEx)();  // 1 when the module exports the extended creation
    int32_t (*CreateEx)(D3D9_DIRECT3D** direct3D);  // the extended object (as both pointers)
    int (*HasCreate)();
    D3D9_DIRECT3D* (*Create)();  // the plain object, or null
    // The Direct3D object.
    int32_t (*CheckDeviceFormat)(D3D9_DIRECT3D* d3d, uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                 uint32_t usage, uint32_t resourceType, uint32_t format);
    int32_t (*CheckDepthStencilMatch)(D3D9_DIRECT3D* d3d, uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                      uint32_t targetFormat, uint32_t depthFormat);
    int32_t (*CheckDeviceMultiSampleType)(D3D9_DIRECT3D* d3d, uint32_t adapter, uint32_t deviceType, uint32_t format,
                                          int windowed, uint32_t type, uint32_t* qualityLevels);
    int32_t (*GetAdapterIdentifier)(D3D9_DIRECT3D* d3d, uint32_t adapter, D3D9_ADAPTER_IDENTIFIER* identifier);
    uint32_t (*GetAdapterModeCount)(D3D9_DIRECT3D* d3d, uint32_t adapter, uint32_t format);
    int32_t (*GetAdapterDisplayMode)(D3D9_DIRECT3D* d3d, uint32_t adapter, D3D9_DISPLAY_MODE* mode);
    int32_t (*GetDeviceCaps)(D3D9_DIRECT3D* d3d, uint32_t adapter, uint32_t deviceType, D3D9_CAPS* caps);
    void* (*GetAdapterMonitor)(D3D9_DIRECT3D* d3d, uint32_t adapter);
    int32_t (*CreateDevice)(D3D9_DIRECT3D* d3d, uint32_t adapter, uint32_t deviceType, void* focusWindow,
                            uint32_t behaviour, D3D9_PRESENT_PARAMS* params, D3D9_DEVICE** device);
    // The extended form: fullScreenMode only for exclusive full screen.
    int32_t (*CreateDeviceEx)(D3D9_DIRECT3D* d3d, uint32_t adapter, uint32_t deviceType, void* focusWindow,
                              uint32_t behaviour, D3D9_PRESENT_PARAMS* params, const D3D9_DISPLAY_MODE* fullScreenMode,
                              D3D9_DEVICE** device);
    // The device.
    int32_t (*SetMaximumFrameLatency)(D3D9_DEVICE* device, uint32_t frames);
    int32_t (*TestCooperativeLevel)(D3D9_DEVICE* device);
    int32_t (*GetSwapChain)(D3D9_DEVICE* device, uint32_t index, D3D9_SWAP_CHAIN** swapChain);
    int32_t (*GetBackBuffer)(D3D9_DEVICE* device, uint32_t swapChain, uint32_t index, D3D9_SURFACE** surface);
    int32_t (*DevGetDeviceCaps)(D3D9_DEVICE* device, D3D9_CAPS* caps);
    int32_t (*SwapChainPresent)(D3D9_SWAP_CHAIN* swapChain, const D3D9_RECT* source, const D3D9_RECT* destination,
                                void* window);
    int32_t (*Present)(D3D9_DEVICE* device, void* window);
    int32_t (*BeginScene)(D3D9_DEVICE* device);
    int32_t (*EndScene)(D3D9_DEVICE* device);
    int32_t (*Clear)(D3D9_DEVICE* device, const D3D9_RECT* rect, uint32_t flags, uint32_t color, float z,
                     uint32_t stencil);
    int32_t (*SetRenderState)(D3D9_DEVICE* device, uint32_t state, uint32_t value);
    int32_t (*SetSamplerState)(D3D9_DEVICE* device, uint32_t sampler, uint32_t type, uint32_t value);
    int32_t (*SetTextureStageState)(D3D9_DEVICE* device, uint32_t stage, uint32_t type, uint32_t value);
    int32_t (*SetTexture)(D3D9_DEVICE* device, uint32_t stage, D3D9_BASE_TEXTURE* texture);
    int32_t (*SetFVF)(D3D9_DEVICE* device, uint32_t fvf);
    int32_t (*SetVertexShader)(D3D9_DEVICE* device, D3D9_VERTEX_SHADER* shader);
    int32_t (*SetPixelShader)(D3D9_DEVICE* device, D3D9_PIXEL_SHADER* shader);
    int32_t (*SetRenderTarget)(D3D9_DEVICE* device, uint32_t index, D3D9_SURFACE* surface);
    int32_t (*SetDepthStencilSurface)(D3D9_DEVICE* device, D3D9_SURFACE* surface);
    int32_t (*SetViewport)(D3D9_DEVICE* device, const D3D9_VIEWPORT* viewport);
    int32_t (*SetScissorRect)(D3D9_DEVICE* device, const D3D9_RECT* rect);
    int32_t (*SetDialogBoxMode)(D3D9_DEVICE* device, int flag);
    int32_t (*DrawPrimitiveUP)(D3D9_DEVICE* device, uint32_t type, uint32_t primitives, const void* vertices,
                               uint32_t stride);
    int32_t (*StretchRect)(D3D9_DEVICE* device, D3D9_SURFACE* source, const D3D9_RECT* sourceRect,
                           D3D9_SURFACE* destination, const D3D9_RECT* destRect, uint32_t filter);
    int32_t (*ColorFill)(D3D9_DEVICE* device, D3D9_SURFACE* surface, const D3D9_RECT* rect, uint32_t color);
    int32_t (*CreateTexture)(D3D9_DEVICE* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                             uint32_t format, uint32_t pool, D3D9_TEXTURE** texture);
    int32_t (*CreateRenderTarget)(D3D9_DEVICE* device, uint32_t width, uint32_t height, uint32_t format,
                                  uint32_t multiSample, uint32_t quality, int lockable, D3D9_SURFACE** surface);
    int32_t (*CreateDepthStencilSurface)(D3D9_DEVICE* device, uint32_t width, uint32_t height, uint32_t format,
                                         uint32_t multiSample, uint32_t quality, int discard, D3D9_SURFACE** surface);
    int32_t (*CreateOffscreenPlainSurface)(D3D9_DEVICE* device, uint32_t width, uint32_t height, uint32_t format,
                                           uint32_t pool, D3D9_SURFACE** surface);
    int32_t (*UpdateSurface)(D3D9_DEVICE* device, D3D9_SURFACE* source, const D3D9_RECT* sourceRect,
                             D3D9_SURFACE* destination, int32_t destX, int32_t destY);
    int32_t (*UpdateTexture)(D3D9_DEVICE* device, D3D9_BASE_TEXTURE* source, D3D9_BASE_TEXTURE* destination);
    int32_t (*GetRenderTargetData)(D3D9_DEVICE* device, D3D9_SURFACE* renderTarget, D3D9_SURFACE* destination);
    // Textures and surfaces.
    int32_t (*TexGetSurfaceLevel)(D3D9_TEXTURE* texture, uint32_t level, D3D9_SURFACE** surface);
    int32_t (*SurfLockRect)(D3D9_SURFACE* surface, D3D9_LOCKED_RECT* locked, const D3D9_RECT* rect, uint32_t flags);
    int32_t (*SurfUnlockRect)(D3D9_SURFACE* surface);
    // Every object.
    uint32_t (*Release)(void* object);
    // Shader constant registers (bool registers are int32 0/1).
    int32_t (*SetVertexShaderConstantF)(D3D9_DEVICE* device, uint32_t first, const float* values, uint32_t count);
    int32_t (*SetVertexShaderConstantI)(D3D9_DEVICE* device, uint32_t first, const int32_t* values, uint32_t count);
    int32_t (*SetVertexShaderConstantB)(D3D9_DEVICE* device, uint32_t first, const int32_t* values, uint32_t count);
    int32_t (*SetPixelShaderConstantF)(D3D9_DEVICE* device, uint32_t first, const float* values, uint32_t count);
    int32_t (*SetPixelShaderConstantI)(D3D9_DEVICE* device, uint32_t first, const int32_t* values, uint32_t count);
    int32_t (*SetPixelShaderConstantB)(D3D9_DEVICE* device, uint32_t first, const int32_t* values, uint32_t count);
    // Shaders (shader model 2 tokens) and vertex declarations (elements up
    // to the end element).
    int32_t (*CreateVertexShader)(D3D9_DEVICE* device, const uint32_t* code, D3D9_VERTEX_SHADER** shader);
    int32_t (*CreatePixelShader)(D3D9_DEVICE* device, const uint32_t* code, D3D9_PIXEL_SHADER** shader);
    int32_t (*CreateVertexDeclaration)(D3D9_DEVICE* device, const D3D9_VERTEX_ELEMENT* elements,
                                       D3D9_VERTEX_DECLARATION** declaration);
    int32_t (*SetVertexDeclaration)(D3D9_DEVICE* device, D3D9_VERTEX_DECLARATION* declaration);
    // The back end's built-in shader archive as packed text (TvShaderArchive.h),
    // or null where the program carries none.
    const char* (*BaseShaderCode)();
    // The model shader archive (TvShaderArchiveModelD3D9.h) the same way.
    const char* (*ModelShaderCode)();
    // Volume textures: made, and level 0 locked whole and given back.
    int32_t (*CreateVolumeTexture)(D3D9_DEVICE* device, uint32_t width, uint32_t height, uint32_t depth,
                                   uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                                   D3D9_VOLUME_TEXTURE** texture);
    int32_t (*VolLockBox)(D3D9_VOLUME_TEXTURE* texture, D3D9_LOCKED_BOX* locked);
    int32_t (*VolUnlockBox)(D3D9_VOLUME_TEXTURE* texture);
    // The clock start-up times the device's own work with, in nanoseconds:
    // the performance counter on the platform. A stand-in device keeps its
    // own, so that the times it reports are the ones a test chose.
    uint64_t (*Nanoseconds)();
    // The depth surface bound now, as a reference the caller releases (null
    // when none is bound).
    int32_t (*GetDepthStencilSurface)(D3D9_DEVICE* device, D3D9_SURFACE** surface);
    // Cube textures (edge x edge faces) and the surface of one face's level,
    // as a reference the caller releases. Faces in the device's order: +X,
    // -X, +Y, -Y, +Z, -Z.
    int32_t (*CreateCubeTexture)(D3D9_DEVICE* device, uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                 uint32_t pool, D3D9_CUBE_TEXTURE** texture);
    int32_t (*CubeTexGetCubeMapSurface)(D3D9_CUBE_TEXTURE* texture, uint32_t face, uint32_t level,
                                        D3D9_SURFACE** surface);
};

// Installs the call layer's table (null: the platform's, or none headless) and
// gives back the one it replaces.
const D3D9_API* D3D9Api_Install(const D3D9_API* api);
const D3D9_API* D3D9Api_Get();
// The platform's table: the real device on Windows, null headless.
const D3D9_API* D3D9Api_GetPlatformTable();

}  // namespace Tovix
