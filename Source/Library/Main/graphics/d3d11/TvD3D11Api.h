// The Direct3D 11 and DXGI call layer. Every call the back end makes on a
// device, context, factory, adapter, output, swap chain or device child goes
// through one function here, so that creations and releases are counted per
// object type (a leak shows as a non-zero count in the log when the device is
// released) and so that the one device and its immediate context stay here.
//
// The layer is portable: the platform's calls arrive as a table of raw
// operations (D3D11_PLATFORM_CALLS), filled on Windows from the real
// interfaces and by tests with a recording stand-in. The object types are
// opaque and distinct per interface, so a texture cannot be handed where a
// view is expected. The descriptions share the system's field order and
// sizes, so the Windows table passes them through unchanged.
#pragma once
#include <cstddef>
#include <cstdint>

#include "TvWindow.h"

namespace Tovix {

// Opaque interface pointers, one type per interface.
struct D3D11_FACTORY;
struct D3D11_FACTORY6;
struct D3D11_ADAPTER;
struct D3D11_OUTPUT;
struct D3D11_OUTPUT1;
struct D3D11_DEVICE;
struct D3D11_DXGI_DEVICE1;
struct D3D11_CONTEXT;
struct D3D11_SWAP_CHAIN;
struct D3D11_BUFFER;
struct D3D11_TEXTURE2D;
struct D3D11_TEXTURE3D;
struct D3D11_SRV;
struct D3D11_RTV;
struct D3D11_DSV;
struct D3D11_INPUT_LAYOUT;
struct D3D11_VERTEX_SHADER;
struct D3D11_GEOMETRY_SHADER;
struct D3D11_PIXEL_SHADER;
struct D3D11_BLEND_STATE;
struct D3D11_DEPTH_STENCIL_STATE;
struct D3D11_RASTERIZER_STATE;
struct D3D11_SAMPLER_STATE;
// The stages this program never fills; the call layer can still unbind them.
struct D3D11_HULL_SHADER;
struct D3D11_DOMAIN_SHADER;
struct D3D11_COMPUTE_SHADER;
struct D3D11_RESOURCE;  // a texture or buffer where any resource is taken

using D3D11_RESULT = int32_t;  // the system's HRESULT

// Values of the system's enumerations that the back end uses.
enum : uint32_t {
    DXGI_FMT_UNKNOWN = 0,
    DXGI_FMT_R32G32B32A32_FLOAT = 2,
    DXGI_FMT_R16G16B16A16_FLOAT = 10,
    DXGI_FMT_R16G16B16A16_UNORM = 11,
    DXGI_FMT_R32G32_FLOAT = 16,
    DXGI_FMT_R8G8B8A8_UNORM = 28,
    DXGI_FMT_R16G16_FLOAT = 34,
    DXGI_FMT_R16G16_UNORM = 35,
    DXGI_FMT_R32_TYPELESS = 39,
    DXGI_FMT_D32_FLOAT = 40,
    DXGI_FMT_R32_FLOAT = 41,
    DXGI_FMT_R32_UINT = 42,
    DXGI_FMT_R24G8_TYPELESS = 44,
    DXGI_FMT_D24_UNORM_S8_UINT = 45,
    DXGI_FMT_R24_UNORM_X8_TYPELESS = 46,
    DXGI_FMT_R8G8_UNORM = 49,
    DXGI_FMT_R16_FLOAT = 54,
    DXGI_FMT_D16_UNORM = 55,
    DXGI_FMT_R16_UNORM = 56,
    DXGI_FMT_R16_UINT = 57,
    DXGI_FMT_R8_UNORM = 61,
    DXGI_FMT_BC1_UNORM = 71,
    DXGI_FMT_BC2_UNORM = 74,
    DXGI_FMT_BC3_UNORM = 77,
    DXGI_FMT_B5G6R5_UNORM = 85,
    DXGI_FMT_B5G5R5A1_UNORM = 86,
    DXGI_FMT_B8G8R8A8_UNORM = 87,
    DXGI_FMT_B8G8R8X8_UNORM = 88,
    DXGI_FMT_BC7_UNORM = 98,
    DXGI_FMT_BC7_UNORM_SRGB = 99,
    DXGI_FMT_B4G4R4A4_UNORM = 115,
};
enum : uint32_t {
    D3D11_USAGE_DEFAULT_ = 0,
    D3D11_USAGE_DYNAMIC_ = 2,
    D3D11_USAGE_STAGING_ = 3,
    D3D11_BIND_VERTEX_BUFFER_ = 0x1,
    D3D11_BIND_INDEX_BUFFER_ = 0x2,
    D3D11_BIND_CONSTANT_BUFFER_ = 0x4,
    D3D11_BIND_SHADER_RESOURCE_ = 0x8,
    D3D11_BIND_RENDER_TARGET_ = 0x20,
    D3D11_BIND_DEPTH_STENCIL_ = 0x40,
    D3D11_CPU_ACCESS_WRITE_ = 0x10000,
    D3D11_CPU_ACCESS_READ_ = 0x20000,
    D3D11_RESOURCE_MISC_TEXTURECUBE_ = 0x4,
    D3D11_FORMAT_SUPPORT_TEXTURE2D_ = 0x20,
    D3D11_FORMAT_SUPPORT_RENDER_TARGET_ = 0x4000,
    D3D11_FORMAT_SUPPORT_DEPTH_STENCIL_ = 0x10000,
    D3D11_CLEAR_DEPTH_ = 0x1,
    D3D11_MAP_READ_ = 1,
    D3D11_MAP_WRITE_DISCARD_ = 4,
    D3D_FEATURE_LEVEL_9_1_ = 0x9100,
    D3D_FEATURE_LEVEL_10_0_ = 0xa000,
    D3D_FEATURE_LEVEL_11_0_ = 0xb000,
    D3D_FEATURE_LEVEL_11_1_ = 0xb100,
    D3D_FEATURE_LEVEL_12_0_ = 0xc000,
};

// View dimensions as the system numbers them (shader-resource, render-target
// and depth-stencil views share these values where they overlap).
enum : uint32_t {
    D3D11_VIEW_TEXTURE2D = 4,
    D3D11_VIEW_TEXTURE2DARRAY = 5,
    D3D11_VIEW_TEXTURE2DMS = 6,
    D3D11_SRV_VIEW_TEXTURE3D = 8,
    D3D11_SRV_VIEW_TEXTURECUBE = 9,
    D3D11_DSV_VIEW_TEXTURE2D = 3,
    D3D11_DSV_VIEW_TEXTURE2DMS = 5,
};

struct D3D11_TEX2D_DESC {
    uint32_t Width, Height, MipLevels, ArraySize, Format;
    uint32_t SampleCount, SampleQuality;
    uint32_t Usage, BindFlags, CPUAccessFlags, MiscFlags;
};
struct D3D11_TEX3D_DESC {
    uint32_t Width, Height, Depth, MipLevels, Format, Usage, BindFlags, CPUAccessFlags, MiscFlags;
};
struct D3D11_BUFFER_DESC_ {
    uint32_t ByteWidth, Usage, BindFlags, CPUAccessFlags, MiscFlags, StructureByteStride;
};
struct D3D11_INIT_DATA {
    const void* Data;
    uint32_t RowPitch, SlicePitch;
};
struct D3D11_BOX_ {
    uint32_t Left, Top, Front, Right, Bottom, Back;
};
struct D3D11_MAPPED {
    void* Data;
    uint32_t RowPitch, DepthPitch;
};
// One view description for the three view kinds: the dimension picks the
// meaning; First is the most detailed mip (shader views) or the mip slice.
struct D3D11_VIEW_DESC_ {
    uint32_t Format;
    uint32_t Dimension;
    uint32_t First;
    uint32_t MipLevels;  // shader views only
    uint32_t FirstArraySlice, ArraySize;  // array views only
};

struct D3D11_ADAPTER_DESC_ {
    char16_t Description[128];
    uint64_t DedicatedVideoMemory;
};
struct D3D11_OUTPUT_DESC_ {
    char16_t DeviceName[32];
    int32_t Left, Top, Right, Bottom;
    int32_t AttachedToDesktop;
};
// The swap chain as created: the fields both creation paths share.
struct D3D11_SWAP_CHAIN_DESC_ {
    uint32_t Width, Height, RefreshNumerator, RefreshDenominator, Format;
    uint32_t SampleCount, SampleQuality, BufferUsage, BufferCount;
    void* Window;
    int32_t Windowed;
    uint32_t SwapEffect, Flags;
};

// The pipeline's descriptions, in the system's field order and sizes.
struct D3D11_RT_BLEND_DESC {
    int32_t BlendEnable;
    uint32_t SrcBlend, DestBlend, BlendOp, SrcBlendAlpha, DestBlendAlpha, BlendOpAlpha;
    uint8_t WriteMask;
};
constexpr int D3D11_BLEND_TARGETS = 8;
struct D3D11_BLEND_DESC_ {
    int32_t AlphaToCoverage, IndependentBlend;
    D3D11_RT_BLEND_DESC Targets[D3D11_BLEND_TARGETS];
};
struct D3D11_RASTERIZER_DESC_ {
    uint32_t FillMode, CullMode;
    int32_t FrontCounterClockwise, DepthBias;
    float DepthBiasClamp, SlopeScaledDepthBias;
    int32_t DepthClip, Scissor, Multisample, AntialiasedLine;
};
struct D3D11_STENCIL_OP_DESC {
    uint32_t Fail, DepthFail, Pass, Function;
};
struct D3D11_DEPTH_STENCIL_DESC_ {
    int32_t DepthEnable;
    uint32_t DepthWriteMask, DepthFunc;
    int32_t StencilEnable;
    uint8_t StencilReadMask, StencilWriteMask;
    D3D11_STENCIL_OP_DESC FrontFace, BackFace;
};
struct D3D11_SAMPLER_DESC_ {
    uint32_t Filter, AddressU, AddressV, AddressW;
    float MipLodBias;
    uint32_t MaxAnisotropy, ComparisonFunc;
    float BorderColor[4];
    float MinLod, MaxLod;
};
struct D3D11_INPUT_ELEMENT {
    const char* SemanticName;
    uint32_t SemanticIndex, Format, InputSlot, ByteOffset, SlotClass, StepRate;
};
struct D3D11_VIEWPORT_ {
    float X, Y, Width, Height, MinDepth, MaxDepth;
};

// Values of the pipeline's enumerations.
enum : uint32_t {
    D3D11_FILL_WIREFRAME_ = 2,
    D3D11_FILL_SOLID_ = 3,
    D3D11_CULL_NONE_ = 1,
    D3D11_CULL_FRONT_ = 2,
    D3D11_CULL_BACK_ = 3,
    D3D11_COMPARISON_NEVER_ = 1,
    D3D11_COMPARISON_LESS_EQUAL_ = 4,
    D3D11_COMPARISON_GREATER_ = 5,
    D3D11_COMPARISON_GREATER_EQUAL_ = 7,
    D3D11_COMPARISON_ALWAYS_ = 8,
    D3D11_STENCIL_OP_KEEP_ = 1,
    D3D11_BLEND_ZERO_ = 1,
    D3D11_BLEND_ONE_ = 2,
    D3D11_BLEND_SRC_ALPHA_ = 5,
    D3D11_BLEND_INV_SRC_ALPHA_ = 6,
    D3D11_BLEND_OP_ADD_ = 1,
    D3D11_FILTER_POINT_ = 0,
    D3D11_FILTER_LINEAR_ = 0x15,
    D3D11_FILTER_ANISOTROPIC_ = 0x55,
    D3D11_ADDRESS_WRAP_ = 1,
    D3D11_ADDRESS_CLAMP_ = 3,
    D3D11_TOPOLOGY_POINT_LIST = 1,
    D3D11_TOPOLOGY_LINE_LIST = 2,
    D3D11_TOPOLOGY_TRIANGLE_LIST = 4,
    D3D11_TOPOLOGY_TRIANGLE_STRIP = 5,
    DXGI_FMT_R32G32B32A32_FLOAT_ = 2,
    DXGI_FMT_R32G32B32_FLOAT = 6,
};
constexpr uint32_t D3D11_SAMPLE_MASK_ALL = 0xFFFFFFFFu;

// The factory kinds, newest first, in the order creation tries them.
enum D3D11_FACTORY_KIND : int { D3D11_FACTORY_2 = 2, D3D11_FACTORY_1 = 1, D3D11_FACTORY_0 = 0 };

// The raw operations of the platform. Results are the system's HRESULT
// unless said otherwise. Tests replace the table to record the calls.
struct D3D11_PLATFORM_CALLS {
    void* (*OpenLibrary)(const char16_t* name);
    void (*CloseLibrary)(void* module);
    void* (*FindEntry)(void* module, const char* name);
    D3D11_RESULT (*CreateFactory)(void* entry, int kind, D3D11_FACTORY** factory);
    D3D11_RESULT (*FactoryQuery6)(D3D11_FACTORY* factory, D3D11_FACTORY6** factory6);
    D3D11_RESULT (*FactoryEnumAdapters)(D3D11_FACTORY* factory, uint32_t index, D3D11_ADAPTER** adapter);
    D3D11_RESULT (*Factory6EnumAdapterByGpuPreference)(D3D11_FACTORY6* factory, uint32_t index,
                                                       D3D11_ADAPTER** adapter);
    D3D11_RESULT (*FactoryMakeWindowAssociation)(D3D11_FACTORY* factory, void* window, uint32_t flags);
    // kind 2 uses CreateSwapChainForHwnd, the others CreateSwapChain.
    D3D11_RESULT (*FactoryCreateSwapChain)(D3D11_FACTORY* factory, int kind, D3D11_DEVICE* device,
                                           const D3D11_SWAP_CHAIN_DESC_* desc, D3D11_SWAP_CHAIN** chain);
    D3D11_RESULT (*AdapterGetDesc)(D3D11_ADAPTER* adapter, D3D11_ADAPTER_DESC_* desc);
    // The adapter's view of version 1 to 4, asked from the view below it.
    D3D11_RESULT (*AdapterQueryView)(D3D11_ADAPTER* adapter, int version, D3D11_ADAPTER** view);
    D3D11_RESULT (*AdapterEnumOutputs)(D3D11_ADAPTER* adapter, uint32_t index, D3D11_OUTPUT** output);
    D3D11_RESULT (*OutputGetDesc)(D3D11_OUTPUT* output, D3D11_OUTPUT_DESC_* desc);
    D3D11_RESULT (*OutputQuery1)(D3D11_OUTPUT* output, D3D11_OUTPUT1** view);
    D3D11_RESULT (*OutputWaitForVBlank)(D3D11_OUTPUT* output);
    D3D11_RESULT (*CreateDevice)(void* entry, D3D11_ADAPTER* adapter, const uint32_t* levels, int levelCount,
                                 D3D11_DEVICE** device, uint32_t* level, D3D11_CONTEXT** context);
    D3D11_RESULT (*DeviceQueryDXGIDevice1)(D3D11_DEVICE* device, D3D11_DXGI_DEVICE1** view);
    D3D11_RESULT (*DXGIDevice1SetMaximumFrameLatency)(D3D11_DXGI_DEVICE1* device, uint32_t latency);
    // IUnknown::Release of any of the objects above; the new reference count.
    uint32_t (*Release)(void* object);
    // Device.
    D3D11_RESULT (*DevCheckFormatSupport)(D3D11_DEVICE* device, uint32_t format, uint32_t* support);
    D3D11_RESULT (*DevCheckMultisampleQualityLevels)(D3D11_DEVICE* device, uint32_t format, uint32_t count,
                                                     uint32_t* levels);
    D3D11_RESULT (*DevCreateBuffer)(D3D11_DEVICE* device, const D3D11_BUFFER_DESC_* desc,
                                    const D3D11_INIT_DATA* data, D3D11_BUFFER** buffer);
    D3D11_RESULT (*DevCreateTexture2D)(D3D11_DEVICE* device, const D3D11_TEX2D_DESC* desc,
                                       const D3D11_INIT_DATA* data, D3D11_TEXTURE2D** texture);
    D3D11_RESULT (*DevCreateTexture3D)(D3D11_DEVICE* device, const D3D11_TEX3D_DESC* desc,
                                       const D3D11_INIT_DATA* data, D3D11_TEXTURE3D** texture);
    // A null description makes the resource's default view.
    D3D11_RESULT (*DevCreateShaderResourceView)(D3D11_DEVICE* device, D3D11_RESOURCE* resource,
                                                const D3D11_VIEW_DESC_* desc, D3D11_SRV** view);
    D3D11_RESULT (*DevCreateRenderTargetView)(D3D11_DEVICE* device, D3D11_RESOURCE* resource,
                                              const D3D11_VIEW_DESC_* desc, D3D11_RTV** view);
    D3D11_RESULT (*DevCreateDepthStencilView)(D3D11_DEVICE* device, D3D11_RESOURCE* resource,
                                              const D3D11_VIEW_DESC_* desc, D3D11_DSV** view);
    // Context.
    void (*CtxClearState)(D3D11_CONTEXT* context);
    void (*CtxFlush)(D3D11_CONTEXT* context);
    void (*CtxClearRenderTargetView)(D3D11_CONTEXT* context, D3D11_RTV* view, const float* color);
    void (*CtxClearDepthStencilView)(D3D11_CONTEXT* context, D3D11_DSV* view, uint32_t flags, float depth,
                                     uint8_t stencil);
    void (*CtxCopyResource)(D3D11_CONTEXT* context, D3D11_RESOURCE* destination, D3D11_RESOURCE* source);
    void (*CtxCopySubresourceRegion)(D3D11_CONTEXT* context, D3D11_RESOURCE* destination, uint32_t subresource,
                                     uint32_t x, uint32_t y, D3D11_RESOURCE* source, uint32_t sourceSubresource,
                                     const D3D11_BOX_* box);
    void (*CtxResolveSubresource)(D3D11_CONTEXT* context, D3D11_RESOURCE* destination, uint32_t subresource,
                                  D3D11_RESOURCE* source, uint32_t sourceSubresource, uint32_t format);
    void (*CtxUpdateSubresource)(D3D11_CONTEXT* context, D3D11_RESOURCE* destination, uint32_t subresource,
                                 const D3D11_BOX_* box, const void* data, uint32_t rowPitch, uint32_t depthPitch);
    D3D11_RESULT (*CtxMap)(D3D11_CONTEXT* context, D3D11_RESOURCE* resource, uint32_t subresource, uint32_t type,
                           D3D11_MAPPED* mapped);
    void (*CtxUnmap)(D3D11_CONTEXT* context, D3D11_RESOURCE* resource, uint32_t subresource);
    void (*CtxOMSetRenderTargets)(D3D11_CONTEXT* context, uint32_t count, D3D11_RTV* const* views,
                                  D3D11_DSV* depth);
    // Textures and swap chains.
    void (*Texture2DGetDesc)(D3D11_TEXTURE2D* texture, D3D11_TEX2D_DESC* desc);
    D3D11_RESULT (*SwapChainGetDesc)(D3D11_SWAP_CHAIN* chain, D3D11_SWAP_CHAIN_DESC_* desc);
    D3D11_RESULT (*SwapChainGetBuffer)(D3D11_SWAP_CHAIN* chain, uint32_t index, D3D11_TEXTURE2D** texture);
    D3D11_RESULT (*SwapChainGetContainingOutput)(D3D11_SWAP_CHAIN* chain, D3D11_OUTPUT** output);
    D3D11_RESULT (*SwapChainPresent)(D3D11_SWAP_CHAIN* chain, uint32_t syncInterval, uint32_t flags);
    D3D11_RESULT (*SwapChainResizeBuffers)(D3D11_SWAP_CHAIN* chain, uint32_t count, uint32_t width,
                                           uint32_t height, uint32_t format, uint32_t flags);
    D3D11_RESULT (*SwapChainSetFullscreenState)(D3D11_SWAP_CHAIN* chain, int32_t fullscreen,
                                                D3D11_OUTPUT* output);
    // A window's client size (from 0, 0) and its frame in desktop coordinates,
    // for swap chains of windows other than the library's own.
    void (*WindowGetRects)(void* window, WINDOW_RECT* client, WINDOW_RECT* frame);
    // Whether the window of a swap chain still exists (1) or was destroyed (0).
    int (*WindowExists)(void* window);
    // Shaders, input layouts and state objects.
    D3D11_RESULT (*DevCreateVertexShader)(D3D11_DEVICE* device, const void* code, size_t bytes,
                                          D3D11_VERTEX_SHADER** shader);
    D3D11_RESULT (*DevCreatePixelShader)(D3D11_DEVICE* device, const void* code, size_t bytes,
                                         D3D11_PIXEL_SHADER** shader);
    D3D11_RESULT (*DevCreateInputLayout)(D3D11_DEVICE* device, const D3D11_INPUT_ELEMENT* elements, uint32_t count,
                                         const void* code, size_t bytes, D3D11_INPUT_LAYOUT** layout);
    D3D11_RESULT (*DevCreateBlendState)(D3D11_DEVICE* device, const D3D11_BLEND_DESC_* desc,
                                        D3D11_BLEND_STATE** state);
    D3D11_RESULT (*DevCreateRasterizerState)(D3D11_DEVICE* device, const D3D11_RASTERIZER_DESC_* desc,
                                             D3D11_RASTERIZER_STATE** state);
    D3D11_RESULT (*DevCreateDepthStencilState)(D3D11_DEVICE* device, const D3D11_DEPTH_STENCIL_DESC_* desc,
                                               D3D11_DEPTH_STENCIL_STATE** state);
    D3D11_RESULT (*DevCreateSamplerState)(D3D11_DEVICE* device, const D3D11_SAMPLER_DESC_* desc,
                                          D3D11_SAMPLER_STATE** state);
    // The pipeline of the immediate context.
    void (*CtxIASetInputLayout)(D3D11_CONTEXT* context, D3D11_INPUT_LAYOUT* layout);
    // Slot 0, offset 0.
    void (*CtxIASetVertexBuffer)(D3D11_CONTEXT* context, D3D11_BUFFER* buffer, uint32_t stride);
    void (*CtxIASetPrimitiveTopology)(D3D11_CONTEXT* context, uint32_t topology);
    void (*CtxVSSetShader)(D3D11_CONTEXT* context, D3D11_VERTEX_SHADER* shader);
    void (*CtxPSSetShader)(D3D11_CONTEXT* context, D3D11_PIXEL_SHADER* shader);
    void (*CtxVSSetConstantBuffers)(D3D11_CONTEXT* context, uint32_t first, uint32_t count,
                                    D3D11_BUFFER* const* buffers);
    void (*CtxPSSetConstantBuffers)(D3D11_CONTEXT* context, uint32_t first, uint32_t count,
                                    D3D11_BUFFER* const* buffers);
    void (*CtxPSSetShaderResources)(D3D11_CONTEXT* context, uint32_t first, uint32_t count,
                                    D3D11_SRV* const* views);
    void (*CtxPSSetSamplers)(D3D11_CONTEXT* context, uint32_t first, uint32_t count,
                             D3D11_SAMPLER_STATE* const* samplers);
    void (*CtxRSSetViewport)(D3D11_CONTEXT* context, const D3D11_VIEWPORT_* viewport);
    void (*CtxRSSetState)(D3D11_CONTEXT* context, D3D11_RASTERIZER_STATE* state);
    void (*CtxOMSetBlendState)(D3D11_CONTEXT* context, D3D11_BLEND_STATE* state, const float* factor,
                               uint32_t sampleMask);
    void (*CtxOMSetDepthStencilState)(D3D11_CONTEXT* context, D3D11_DEPTH_STENCIL_STATE* state,
                                      uint32_t reference);
    void (*CtxDraw)(D3D11_CONTEXT* context, uint32_t count, uint32_t start);
    // The built-in shader code (TvShaderArchive.h): packed text, or null
    // where the platform carries none. The native library cannot carry it:
    // the tool that writes it links the library.
    const char* (*BaseShaderCode)();
    // The standard 3D set (TvShaderArchive3D.h), the same way.
    const char* (*Normal3DShaderCode)();
    // Indexed drawing: the index buffer with its DXGI format, and the draw.
    void (*CtxIASetIndexBuffer)(D3D11_CONTEXT* context, D3D11_BUFFER* buffer, uint32_t format, uint32_t offset);
    void (*CtxDrawIndexed)(D3D11_CONTEXT* context, uint32_t count, uint32_t start, int32_t baseVertex);
    // The model set (TvShaderArchiveModel.h), as the base code.
    const char* (*ModelShaderCode)();
    // The geometry stage (user shaders), and the stages nothing here fills.
    D3D11_RESULT (*DevCreateGeometryShader)(D3D11_DEVICE* device, const void* code, size_t bytes,
                                            D3D11_GEOMETRY_SHADER** shader);
    void (*CtxGSSetShader)(D3D11_CONTEXT* context, D3D11_GEOMETRY_SHADER* shader);
    void (*CtxHSSetShader)(D3D11_CONTEXT* context, D3D11_HULL_SHADER* shader);
    void (*CtxDSSetShader)(D3D11_CONTEXT* context, D3D11_DOMAIN_SHADER* shader);
    void (*CtxCSSetShader)(D3D11_CONTEXT* context, D3D11_COMPUTE_SHADER* shader);
    // Loads the library's table of system entries when it is not loaded yet
    // (and declares the process DPI-aware right after such a load).
    void (*EnsureSystemLibraries)();
};

// The platform's table (null where the platform has no Direct3D 11), and the
// replacement tests make; the previous table comes back.
const D3D11_PLATFORM_CALLS* D3D11Platform_GetCalls();
const D3D11_PLATFORM_CALLS* D3D11Api_SetCalls(const D3D11_PLATFORM_CALLS* calls);
// The table in use, for the uncounted queries of the device start-up.
const D3D11_PLATFORM_CALLS& D3D11Api_Calls();
// The call layer's files name the table in use briefly.
namespace D3D11Shared {
inline const D3D11_PLATFORM_CALLS& Calls() { return D3D11Api_Calls(); }
}  // namespace D3D11Shared
// The entries a game may reach before the library's start (a window of its
// own added, a flip, a draw-screen change) load the system entries first.
void D3D11Api_EnsureSystemLibraries();

// The live counters, in the order the count log writes them.
enum D3D11_COUNTER : int {
    D3D11_COUNT_BUFFER,
    D3D11_COUNT_TEXTURE1D,
    D3D11_COUNT_TEXTURE2D,
    D3D11_COUNT_TEXTURE3D,
    D3D11_COUNT_SRV,
    D3D11_COUNT_RTV,
    D3D11_COUNT_DSV,
    D3D11_COUNT_INPUT_LAYOUT,
    D3D11_COUNT_VERTEX_SHADER,
    D3D11_COUNT_GEOMETRY_SHADER,
    D3D11_COUNT_PIXEL_SHADER,
    D3D11_COUNT_BLEND_STATE,
    D3D11_COUNT_DEPTH_STENCIL_STATE,
    D3D11_COUNT_RASTERIZER_STATE,
    D3D11_COUNT_SAMPLER_STATE,
    D3D11_COUNTER_COUNT
};

constexpr int D3D11_ADAPTER_VIEWS = 4;

struct D3D11_DEVICE_OBJECTS {
    void* D3D11Module;
    void* DXGIModule;
    D3D11_DXGI_DEVICE1* DXGIDevice1;
    D3D11_ADAPTER* Adapter;
    D3D11_ADAPTER* AdapterViews[D3D11_ADAPTER_VIEWS];  // IDXGIAdapter1 to IDXGIAdapter4
    D3D11_FACTORY* Factory;  // the one reference the factory views share
    D3D11_FACTORY* Factory1;
    D3D11_FACTORY* Factory2;
    D3D11_FACTORY6* Factory6;
    D3D11_DEVICE* Device;
    D3D11_CONTEXT* Context;
    D3D11_CONTEXT* DeferredContext;  // never made by this program
    int32_t Counters[D3D11_COUNTER_COUNT];
};
extern D3D11_DEVICE_OBJECTS D3D11Objects;

// Libraries and factory.
int D3D11Api_LoadD3D11Dll();
int D3D11Api_LoadDXGIDll(int logFlag);
int D3D11Api_FreeD3D11Dll();
int D3D11Api_FreeDXGIDll(int logFlag);
int D3D11Api_CreateDXGIFactory(int logFlag);
int D3D11Api_ReleaseDXGIFactory();
int D3D11Api_FactoryExists();
int D3D11Api_Factory6Exists();
D3D11_RESULT D3D11Api_FactoryEnumAdapters(uint32_t index, D3D11_ADAPTER** adapter);
D3D11_RESULT D3D11Api_Factory6EnumAdapterByGpuPreference(uint32_t index, D3D11_ADAPTER** adapter);
D3D11_RESULT D3D11Api_FactoryMakeWindowAssociation(void* window, uint32_t flags);
D3D11_RESULT D3D11Api_FactoryCreateSwapChain(const D3D11_SWAP_CHAIN_DESC_* desc, D3D11_SWAP_CHAIN** chain);
D3D11_RESULT D3D11Api_Factory2CreateSwapChainForHwnd(const D3D11_SWAP_CHAIN_DESC_* desc,
                                                     D3D11_SWAP_CHAIN** chain);
D3D11_RESULT D3D11Api_AdapterEnumOutputs(D3D11_ADAPTER* adapter, uint32_t index, D3D11_OUTPUT** output);
D3D11_RESULT D3D11Api_AdapterGetDesc(D3D11_ADAPTER* adapter, D3D11_ADAPTER_DESC_* desc);
D3D11_RESULT D3D11Api_OutputGetDesc(D3D11_OUTPUT* output, D3D11_OUTPUT_DESC_* desc);
D3D11_RESULT D3D11Api_OutputWaitForVBlank(D3D11_OUTPUT* output);
void D3D11Api_Texture2DGetDesc(D3D11_TEXTURE2D* texture, D3D11_TEX2D_DESC* desc);

// The device.
int D3D11Api_DeviceExists();
int D3D11Api_ReleaseDevice();
D3D11_RESULT D3D11Api_DevCheckFormatSupport(uint32_t format, uint32_t* support);
int D3D11Api_DevFitMultiSample(uint32_t format, uint32_t* count, uint32_t* quality, int strict);
D3D11_RESULT D3D11Api_DevCreateBuffer(const D3D11_BUFFER_DESC_* desc, const D3D11_INIT_DATA* data,
                                      D3D11_BUFFER** buffer);
D3D11_RESULT D3D11Api_DevCreateTexture2D(const D3D11_TEX2D_DESC* desc, const D3D11_INIT_DATA* data,
                                         D3D11_TEXTURE2D** texture);
D3D11_RESULT D3D11Api_DevCreateTexture3D(const D3D11_TEX3D_DESC* desc, const D3D11_INIT_DATA* data,
                                         D3D11_TEXTURE3D** texture);
D3D11_RESULT D3D11Api_DevCreateShaderResourceView(D3D11_RESOURCE* resource, const D3D11_VIEW_DESC_* desc,
                                                  D3D11_SRV** view);
D3D11_RESULT D3D11Api_DevCreateRenderTargetView(D3D11_RESOURCE* resource, const D3D11_VIEW_DESC_* desc,
                                                D3D11_RTV** view);
D3D11_RESULT D3D11Api_DevCreateDepthStencilView(D3D11_RESOURCE* resource, const D3D11_VIEW_DESC_* desc,
                                                D3D11_DSV** view);

// Counted releases: the counter drops before the release, whatever the
// reference count; a null object is neither counted nor released.
uint32_t D3D11Api_ReleaseBuffer(D3D11_BUFFER* object);
uint32_t D3D11Api_ReleaseTexture2D(D3D11_TEXTURE2D* object);
uint32_t D3D11Api_ReleaseTexture3D(D3D11_TEXTURE3D* object);
uint32_t D3D11Api_ReleaseShaderResourceView(D3D11_SRV* object);
uint32_t D3D11Api_ReleaseRenderTargetView(D3D11_RTV* object);
uint32_t D3D11Api_ReleaseDepthStencilView(D3D11_DSV* object);
// Uncounted release of any object; the new reference count.
uint32_t D3DApi_ReleaseObject(void* object);

// The immediate context.
void D3D11Api_CtxClearRenderTargetView(D3D11_RTV* view, const float* color);
void D3D11Api_CtxClearDepthStencilView(D3D11_DSV* view, uint32_t flags, float depth, uint8_t stencil);
void D3D11Api_CtxCopyResource(D3D11_RESOURCE* destination, D3D11_RESOURCE* source);
void D3D11Api_CtxCopySubresourceRegion(D3D11_RESOURCE* destination, uint32_t subresource, uint32_t x, uint32_t y,
                                       D3D11_RESOURCE* source, uint32_t sourceSubresource, const D3D11_BOX_* box);
void D3D11Api_CtxResolveSubresource(D3D11_RESOURCE* destination, uint32_t subresource, D3D11_RESOURCE* source,
                                    uint32_t sourceSubresource, uint32_t format);
void D3D11Api_CtxUpdateSubresource(D3D11_RESOURCE* destination, uint32_t subresource, const D3D11_BOX_* box,
                                   const void* data, uint32_t rowPitch, uint32_t depthPitch);
D3D11_RESULT D3D11Api_CtxMap(D3D11_RESOURCE* resource, uint32_t subresource, uint32_t type, D3D11_MAPPED* mapped);
void D3D11Api_CtxUnmap(D3D11_RESOURCE* resource, uint32_t subresource);
void D3D11Api_CtxOMSetRenderTargets(uint32_t count, D3D11_RTV* const* views, D3D11_DSV* depth);

// Swap chains.
D3D11_RESULT D3DApi_SurfaceOrSwapChainGetDesc(D3D11_SWAP_CHAIN* chain, D3D11_SWAP_CHAIN_DESC_* desc);
D3D11_RESULT D3D11Api_SwapChainGetBuffer(D3D11_SWAP_CHAIN* chain, uint32_t index, D3D11_TEXTURE2D** texture);
D3D11_RESULT D3D11Api_SwapChainGetContainingOutput(D3D11_SWAP_CHAIN* chain, D3D11_OUTPUT** output);
D3D11_RESULT D3D11Api_SwapChainPresent(D3D11_SWAP_CHAIN* chain, uint32_t syncInterval, uint32_t flags);
D3D11_RESULT D3D11Api_SwapChainResizeBuffers(D3D11_SWAP_CHAIN* chain, uint32_t count, uint32_t width,
                                             uint32_t height, uint32_t format, uint32_t flags);
D3D11_RESULT D3D11Api_SwapChainSetFullscreenState(D3D11_SWAP_CHAIN* chain, int32_t fullscreen,
                                                  D3D11_OUTPUT* output);

// Shaders, layouts and state objects: created and released with their
// counters.
D3D11_RESULT D3D11Api_DevCreateVertexShader(const void* code, size_t bytes, D3D11_VERTEX_SHADER** shader);
D3D11_RESULT D3D11Api_DevCreatePixelShader(const void* code, size_t bytes, D3D11_PIXEL_SHADER** shader);
D3D11_RESULT D3D11Api_DevCreateGeometryShader(const void* code, size_t bytes, D3D11_GEOMETRY_SHADER** shader);
D3D11_RESULT D3D11Api_DevCreateInputLayout(const D3D11_INPUT_ELEMENT* elements, uint32_t count, const void* code,
                                           size_t bytes, D3D11_INPUT_LAYOUT** layout);
D3D11_RESULT D3D11Api_DevCreateBlendState(const D3D11_BLEND_DESC_* desc, D3D11_BLEND_STATE** state);
D3D11_RESULT D3D11Api_DevCreateRasterizerState(const D3D11_RASTERIZER_DESC_* desc, D3D11_RASTERIZER_STATE** state);
D3D11_RESULT D3D11Api_DevCreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC_* desc,
                                                 D3D11_DEPTH_STENCIL_STATE** state);
D3D11_RESULT D3D11Api_DevCreateSamplerState(const D3D11_SAMPLER_DESC_* desc, D3D11_SAMPLER_STATE** state);
uint32_t D3D11Api_ReleaseVertexShader(D3D11_VERTEX_SHADER* object);
uint32_t D3D11Api_ReleasePixelShader(D3D11_PIXEL_SHADER* object);
uint32_t D3D11Api_ReleaseGeometryShader(D3D11_GEOMETRY_SHADER* object);
uint32_t D3D11Api_ReleaseInputLayout(D3D11_INPUT_LAYOUT* object);
uint32_t D3D11Api_ReleaseBlendState(D3D11_BLEND_STATE* object);
uint32_t D3D11Api_ReleaseRasterizerState(D3D11_RASTERIZER_STATE* object);
uint32_t D3D11Api_ReleaseDepthStencilState(D3D11_DEPTH_STENCIL_STATE* object);
uint32_t D3D11Api_ReleaseSamplerState(D3D11_SAMPLER_STATE* object);

// The pipeline of the immediate context (nothing without a context).
void D3D11Api_CtxIASetInputLayout(D3D11_INPUT_LAYOUT* layout);
void D3D11Api_CtxIASetVertexBuffer(D3D11_BUFFER* buffer, uint32_t stride);
void D3D11Api_CtxIASetPrimitiveTopology(uint32_t topology);
void D3D11Api_CtxVSSetShader(D3D11_VERTEX_SHADER* shader);
void D3D11Api_CtxPSSetShader(D3D11_PIXEL_SHADER* shader);
void D3D11Api_CtxGSSetShader(D3D11_GEOMETRY_SHADER* shader);
void D3D11Api_CtxHSSetShader(D3D11_HULL_SHADER* shader);
void D3D11Api_CtxDSSetShader(D3D11_DOMAIN_SHADER* shader);
void D3D11Api_CtxCSSetShader(D3D11_COMPUTE_SHADER* shader);
void D3D11Api_CtxVSSetConstantBuffers(uint32_t first, uint32_t count, D3D11_BUFFER* const* buffers);
void D3D11Api_CtxPSSetConstantBuffers(uint32_t first, uint32_t count, D3D11_BUFFER* const* buffers);
void D3D11Api_CtxPSSetShaderResources(uint32_t first, uint32_t count, D3D11_SRV* const* views);
void D3D11Api_CtxPSSetSamplers(uint32_t first, uint32_t count, D3D11_SAMPLER_STATE* const* samplers);
void D3D11Api_CtxRSSetViewport(const D3D11_VIEWPORT_* viewport);
void D3D11Api_CtxRSSetState(D3D11_RASTERIZER_STATE* state);
void D3D11Api_CtxOMSetBlendState(D3D11_BLEND_STATE* state);
void D3D11Api_CtxOMSetDepthStencilState(D3D11_DEPTH_STENCIL_STATE* state);
void D3D11Api_CtxDraw(uint32_t count, uint32_t start);
void D3D11Api_CtxIASetIndexBuffer(D3D11_BUFFER* buffer, uint32_t format, uint32_t offset);
void D3D11Api_CtxDrawIndexed(uint32_t count, uint32_t start, int32_t baseVertex);
// The platform's packed built-in shader code, or null.
const char* D3D11Api_BaseShaderCode();
const char* D3D11Api_Normal3DShaderCode();
const char* D3D11Api_ModelShaderCode();

// The counting behind every creation and release of the layer.
void D3D11Api_CountCreated(D3D11_COUNTER counter, D3D11_RESULT result);
uint32_t D3D11Api_CountedRelease(D3D11_COUNTER counter, void* object);

// Writes the live counters to the log.
int D3D11Api_LogObjectCounts();

// Resources are taken where any resource is: the casts name the intent.
inline D3D11_RESOURCE* D3D11_AsResource(D3D11_TEXTURE2D* texture) {
    return reinterpret_cast<D3D11_RESOURCE*>(texture);
}
inline D3D11_RESOURCE* D3D11_AsResource(D3D11_TEXTURE3D* texture) {
    return reinterpret_cast<D3D11_RESOURCE*>(texture);
}
inline D3D11_RESOURCE* D3D11_AsResource(D3D11_BUFFER* buffer) { return reinterpret_cast<D3D11_RESOURCE*>(buffer); }

}  // namespace Tovix
