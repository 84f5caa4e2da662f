// The raw Direct3D 11 and DXGI operations of the Windows platform: one line
// each on the system's interfaces. The libraries are loaded by name at run
// time; the interface identifiers come from the system's declarations.
#include "TvD3D11Api.h"
#include "TvWinAPI.h"

#include <d3d11.h>
#include <dxgi1_6.h>

#include <cstring>

namespace Tovix {

// The built-in shader code the build writes (TvShaderCodeWin.cpp).
const char* ShaderCodeWin_D3D11Base();
const char* ShaderCodeWin_D3D11Normal3D();
const char* ShaderCodeWin_D3D11Model();

namespace {

// The descriptions the call layer passes share the system's layout.
static_assert(sizeof(D3D11_TEX2D_DESC) == sizeof(D3D11_TEXTURE2D_DESC));
// Equal sizes do not prove equal order. Ours has flat sample fields where the system nests a
// structure; five 4-byte fields come first in the system's, so the offset is 20.
static_assert(offsetof(D3D11_TEX2D_DESC, SampleCount) == offsetof(D3D11_TEXTURE2D_DESC, SampleDesc));
static_assert(sizeof(D3D11_TEX3D_DESC) == sizeof(D3D11_TEXTURE3D_DESC));
static_assert(sizeof(D3D11_BUFFER_DESC_) == sizeof(D3D11_BUFFER_DESC));
static_assert(sizeof(D3D11_BOX_) == sizeof(D3D11_BOX));
static_assert(sizeof(D3D11_MAPPED) == sizeof(D3D11_MAPPED_SUBRESOURCE));
static_assert(sizeof(D3D11_INIT_DATA) == sizeof(D3D11_SUBRESOURCE_DATA));
static_assert(sizeof(D3D11_BLEND_DESC_) == sizeof(D3D11_BLEND_DESC));
// The second element's offset checks two things at once, what precedes the array and the size of
// one element: 8 + 32 = 40 in the system's structure.
static_assert(offsetof(D3D11_BLEND_DESC_, Targets[1]) == offsetof(D3D11_BLEND_DESC, RenderTarget[1]));
static_assert(sizeof(D3D11_RASTERIZER_DESC_) == sizeof(D3D11_RASTERIZER_DESC));
static_assert(sizeof(D3D11_DEPTH_STENCIL_DESC_) == sizeof(D3D11_DEPTH_STENCIL_DESC));
// Guards the padding after the two one-byte stencil masks: 16 + 2 bytes, rounded up to 20.
static_assert(offsetof(D3D11_DEPTH_STENCIL_DESC_, FrontFace) == offsetof(D3D11_DEPTH_STENCIL_DESC, FrontFace));
static_assert(sizeof(D3D11_SAMPLER_DESC_) == sizeof(D3D11_SAMPLER_DESC));
static_assert(sizeof(D3D11_INPUT_ELEMENT) == sizeof(D3D11_INPUT_ELEMENT_DESC));
static_assert(sizeof(D3D11_VIEWPORT_) == sizeof(D3D11_VIEWPORT));

using CREATE_FACTORY2 = HRESULT(WINAPI*)(UINT flags, REFIID id, void** factory);
using CREATE_FACTORY = HRESULT(WINAPI*)(REFIID id, void** factory);

// The call layer's opaque types are only labels for system interface pointers. This relabels
// without a check, a query or a new reference, so the pointer must really be that interface or one
// derived from it. Null stays null, which the binding calls below rely on for unbinding.
template <typename To, typename From>
To* As(From* object) {
    return reinterpret_cast<To*>(object);
}

// The cast works because wchar_t has 16 bits on Windows. Each successful load needs its own
// CloseLibrary, and entries found in the module must not be called after the last one.
void* OpenLibrary(const char16_t* name) { return LoadLibraryW(reinterpret_cast<const wchar_t*>(name)); }
void CloseLibrary(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }
void* FindEntry(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

// The kind states which entry point was found and must match it: the newer one takes a flags
// argument in front, so calling through the other type would shift the arguments. Kinds not listed
// get the plain IDXGIFactory. FactoryCreateSwapChain has to be given the same kind later.
D3D11_RESULT CreateFactory(void* entry, int kind, D3D11_FACTORY** factory) {
    void** out = reinterpret_cast<void**>(factory);
    switch (kind) {
        case D3D11_FACTORY_2:
            // The identifier decides which interface is written to the out pointer; it must stay
            // in step with the casts made on the factory elsewhere.
            return reinterpret_cast<CREATE_FACTORY2>(entry)(0, __uuidof(IDXGIFactory2), out);
        case D3D11_FACTORY_1:
            return reinterpret_cast<CREATE_FACTORY>(entry)(__uuidof(IDXGIFactory1), out);
        default:
            return reinterpret_cast<CREATE_FACTORY>(entry)(__uuidof(IDXGIFactory), out);
    }
}

// Fails on systems whose DXGI lacks this interface, so callers need the plain enumeration as
// another way. A success adds a reference that must be released apart from the factory's.
D3D11_RESULT FactoryQuery6(D3D11_FACTORY* factory, D3D11_FACTORY6** factory6) {
    return As<IDXGIFactory>(factory)->QueryInterface(__uuidof(IDXGIFactory6), reinterpret_cast<void**>(factory6));
}

// Meant for counting index up from 0 until the call fails with DXGI_ERROR_NOT_FOUND; each adapter
// obtained carries a reference for the caller to release.
D3D11_RESULT FactoryEnumAdapters(D3D11_FACTORY* factory, uint32_t index, D3D11_ADAPTER** adapter) {
    return As<IDXGIFactory>(factory)->EnumAdapters(index, reinterpret_cast<IDXGIAdapter**>(adapter));
}

// Orders the adapters by performance, so index 0 is the fastest GPU and not necessarily the one
// driving the desktop, which the plain enumeration puts first.
D3D11_RESULT Factory6EnumAdapterByGpuPreference(D3D11_FACTORY6* factory, uint32_t index, D3D11_ADAPTER** adapter) {
    return As<IDXGIFactory6>(factory)->EnumAdapterByGpuPreference(index, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE,
                                                                    __uuidof(IDXGIAdapter),
                                                                    reinterpret_cast<void**>(adapter));
}

D3D11_RESULT FactoryMakeWindowAssociation(D3D11_FACTORY* factory, void* window, uint32_t flags) {
    return As<IDXGIFactory>(factory)->MakeWindowAssociation(static_cast<HWND>(window), flags);
}

// Shared by both swap-chain paths, so they cannot differ in their multisampling.
DXGI_SAMPLE_DESC Samples(const D3D11_SWAP_CHAIN_DESC_* desc) { return {desc->SampleCount, desc->SampleQuality}; }

// The path for newer factories. The single description is split in two here: size, format and
// buffers go into one structure, refresh rate and windowed state into the other. The result is an
// IDXGISwapChain1, which derives from IDXGISwapChain, so the wrappers further down work on chains
// of either path.
D3D11_RESULT CreateSwapChainForHwnd(IDXGIFactory2* factory, IUnknown* device, const D3D11_SWAP_CHAIN_DESC_* desc,
                                    D3D11_SWAP_CHAIN** chain) {
    DXGI_SWAP_CHAIN_DESC1 one = {};
    one.Width = desc->Width;
    one.Height = desc->Height;
    one.Format = DXGI_FORMAT(desc->Format);
    one.SampleDesc = Samples(desc);
    one.BufferUsage = desc->BufferUsage;
    one.BufferCount = desc->BufferCount;
    one.Scaling = DXGI_SCALING_STRETCH;
    // Fixed here and in the older path, whatever SwapEffect the caller's description holds.
    // Multisampled back buffers depend on it, as the flip effects do not accept a sample count
    // above 1.
    one.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    one.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
    one.Flags = desc->Flags;
    DXGI_SWAP_CHAIN_FULLSCREEN_DESC full = {};
    // A fraction, so 60 Hz is 60/1 and 59.94 Hz is 60000/1001. It matters for full screen.
    full.RefreshRate = {desc->RefreshNumerator, desc->RefreshDenominator};
    full.Windowed = desc->Windowed;
    // The null output leaves the chain unrestricted, so its content may show on whichever monitor
    // the window is on.
    return factory->CreateSwapChainForHwnd(device, static_cast<HWND>(desc->Window), &one, &full, nullptr,
                                           reinterpret_cast<IDXGISwapChain1**>(chain));
}

// Takes the window-handle path when the factory was created as kind D3D11_FACTORY_2, since only
// then is the cast to IDXGIFactory2 valid; other kinds use the original call with its one combined
// description.
D3D11_RESULT FactoryCreateSwapChain(D3D11_FACTORY* factory, int kind, D3D11_DEVICE* device,
                                    const D3D11_SWAP_CHAIN_DESC_* desc, D3D11_SWAP_CHAIN** chain) {
    auto* unknown = As<IUnknown>(device);
    if (kind == D3D11_FACTORY_2) return CreateSwapChainForHwnd(As<IDXGIFactory2>(factory), unknown, desc, chain);
    // Zeroing leaves scanline order and scaling at unspecified, the same as in the other path.
    DXGI_SWAP_CHAIN_DESC old = {};
    old.BufferDesc.Width = desc->Width;
    old.BufferDesc.Height = desc->Height;
    old.BufferDesc.RefreshRate = {desc->RefreshNumerator, desc->RefreshDenominator};
    old.BufferDesc.Format = DXGI_FORMAT(desc->Format);
    old.SampleDesc = Samples(desc);
    old.BufferUsage = desc->BufferUsage;
    old.BufferCount = desc->BufferCount;
    old.OutputWindow = static_cast<HWND>(desc->Window);
    old.Windowed = desc->Windowed;
    old.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    old.Flags = desc->Flags;
    return As<IDXGIFactory>(factory)->CreateSwapChain(unknown, &old, reinterpret_cast<IDXGISwapChain**>(chain));
}

// Reads the system's description into a zeroed local first, so the copies below are defined even
// when the call fails; the result still has to be checked.
D3D11_RESULT AdapterGetDesc(D3D11_ADAPTER* adapter, D3D11_ADAPTER_DESC_* desc) {
    DXGI_ADAPTER_DESC system = {};
    const HRESULT result = As<IDXGIAdapter>(adapter)->GetDesc(&system);
    std::memcpy(desc->Description, system.Description, sizeof desc->Description);
    // Ends the text in the last of its 128 units, however long the adapter's name was.
    desc->Description[127] = 0;
    desc->DedicatedVideoMemory = system.DedicatedVideoMemory;
    return result;
}

// The version must be 1 to 4 and selects the entry before it: 3 reads ids[2], IDXGIAdapter3. These
// interfaces derive from IDXGIAdapter, which is why the view can keep the adapter type and go
// through the same wrappers. It holds a reference of its own.
D3D11_RESULT AdapterQueryView(D3D11_ADAPTER* adapter, int version, D3D11_ADAPTER** view) {
    static const IID* const ids[] = {&__uuidof(IDXGIAdapter1), &__uuidof(IDXGIAdapter2), &__uuidof(IDXGIAdapter3),
                                     &__uuidof(IDXGIAdapter4)};
    return As<IDXGIAdapter>(adapter)->QueryInterface(*ids[version - 1], reinterpret_cast<void**>(view));
}

// Counts up from 0 like the adapters; an adapter with no monitor attached fails at index 0.
D3D11_RESULT AdapterEnumOutputs(D3D11_ADAPTER* adapter, uint32_t index, D3D11_OUTPUT** output) {
    return As<IDXGIAdapter>(adapter)->EnumOutputs(index, reinterpret_cast<IDXGIOutput**>(output));
}

// Copies name and desktop rectangle through a zeroed local, as AdapterGetDesc does.
D3D11_RESULT OutputGetDesc(D3D11_OUTPUT* output, D3D11_OUTPUT_DESC_* desc) {
    DXGI_OUTPUT_DESC system = {};
    const HRESULT result = As<IDXGIOutput>(output)->GetDesc(&system);
    std::memcpy(desc->DeviceName, system.DeviceName, sizeof desc->DeviceName);
    desc->DeviceName[31] = 0;
    // Desktop coordinates with exclusive right and bottom edges: a 2560-wide monitor to the right
    // of a 1920-wide primary has Left 1920 and Right 4480. Monitors left of or above the primary
    // have negative values.
    desc->Left = system.DesktopCoordinates.left;
    desc->Top = system.DesktopCoordinates.top;
    desc->Right = system.DesktopCoordinates.right;
    desc->Bottom = system.DesktopCoordinates.bottom;
    desc->AttachedToDesktop = system.AttachedToDesktop;
    return result;
}

D3D11_RESULT OutputQuery1(D3D11_OUTPUT* output, D3D11_OUTPUT1** view) {
    return As<IDXGIOutput>(output)->QueryInterface(__uuidof(IDXGIOutput1), reinterpret_cast<void**>(view));
}

// Blocks the calling thread until the monitor's next vertical blank.
D3D11_RESULT OutputWaitForVBlank(D3D11_OUTPUT* output) { return As<IDXGIOutput>(output)->WaitForVBlank(); }

// Creates device and immediate context on the given adapter. Both come back with a reference for
// the caller, and *level receives the feature level obtained, or 0 when the call wrote none.
D3D11_RESULT CreateDevice(void* entry, D3D11_ADAPTER* adapter, const uint32_t* levels, int levelCount,
                          D3D11_DEVICE** device, uint32_t* level, D3D11_CONTEXT** context) {
    D3D_FEATURE_LEVEL obtained = D3D_FEATURE_LEVEL(0);
    // An explicit adapter demands the driver type UNKNOWN; another type makes the call fail.
    // SINGLETHREADED turns off the runtime's own locking, so callers must keep calls on the device
    // and its context from overlapping.
    const HRESULT result = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(entry)(
        As<IDXGIAdapter>(adapter), D3D_DRIVER_TYPE_UNKNOWN, nullptr, D3D11_CREATE_DEVICE_SINGLETHREADED,
        reinterpret_cast<const D3D_FEATURE_LEVEL*>(levels), UINT(levelCount), D3D11_SDK_VERSION,
        reinterpret_cast<ID3D11Device**>(device), &obtained, reinterpret_cast<ID3D11DeviceContext**>(context));
    *level = uint32_t(obtained);
    return result;
}

// Gives the DXGI side of the same device, with its own reference to release.
D3D11_RESULT DeviceQueryDXGIDevice1(D3D11_DEVICE* device, D3D11_DXGI_DEVICE1** view) {
    return As<ID3D11Device>(device)->QueryInterface(__uuidof(IDXGIDevice1), reinterpret_cast<void**>(view));
}

// Limits how many frames may be queued ahead of the display; 1 keeps input lag lowest, and 0
// restores the system's default.
D3D11_RESULT DXGIDevice1SetMaximumFrameLatency(D3D11_DXGI_DEVICE1* device, uint32_t latency) {
    return As<IDXGIDevice1>(device)->SetMaximumFrameLatency(latency);
}

// Takes the untyped pointer of an interface handed out above; it must not be null. The returned
// count is useful for diagnosis, since the runtime may hold references too.
uint32_t Release(void* object) { return static_cast<IUnknown*>(object)->Release(); }

ID3D11Device* Dev(D3D11_DEVICE* device) { return As<ID3D11Device>(device); }
ID3D11DeviceContext* Ctx(D3D11_CONTEXT* context) { return As<ID3D11DeviceContext>(context); }
// Buffers and textures derive from ID3D11Resource, so one cast serves the copy, map and view calls
// for each of them.
ID3D11Resource* Res(D3D11_RESOURCE* resource) { return As<ID3D11Resource>(resource); }

D3D11_RESULT DevCheckFormatSupport(D3D11_DEVICE* device, uint32_t format, uint32_t* support) {
    // Starting at 0 makes a failed query read as a format with no supported use.
    UINT value = 0;
    const HRESULT result = Dev(device)->CheckFormatSupport(DXGI_FORMAT(format), &value);
    *support = value;
    return result;
}

D3D11_RESULT DevCheckMultisampleQualityLevels(D3D11_DEVICE* device, uint32_t format, uint32_t count,
                                              uint32_t* levels) {
    // 0 means that this format and sample count do not work together; otherwise the valid
    // qualities run from 0 to value - 1, so a value of 1 allows quality 0 alone.
    UINT value = 0;
    const HRESULT result = Dev(device)->CheckMultisampleQualityLevels(DXGI_FORMAT(format), count, &value);
    *levels = value;
    return result;
}

// Null data creates the buffer without defined content. The casts here and in the creation calls
// below hold because of the layout checks at the top.
D3D11_RESULT DevCreateBuffer(D3D11_DEVICE* device, const D3D11_BUFFER_DESC_* desc, const D3D11_INIT_DATA* data,
                             D3D11_BUFFER** buffer) {
    return Dev(device)->CreateBuffer(reinterpret_cast<const D3D11_BUFFER_DESC*>(desc),
                                     reinterpret_cast<const D3D11_SUBRESOURCE_DATA*>(data),
                                     reinterpret_cast<ID3D11Buffer**>(buffer));
}

// With data, the array needs one entry per subresource, mip levels within each slice: 4 levels in
// 6 slices make 24 entries.
D3D11_RESULT DevCreateTexture2D(D3D11_DEVICE* device, const D3D11_TEX2D_DESC* desc, const D3D11_INIT_DATA* data,
                                D3D11_TEXTURE2D** texture) {
    return Dev(device)->CreateTexture2D(reinterpret_cast<const D3D11_TEXTURE2D_DESC*>(desc),
                                        reinterpret_cast<const D3D11_SUBRESOURCE_DATA*>(data),
                                        reinterpret_cast<ID3D11Texture2D**>(texture));
}

// A volume has no array slices, so the data holds one entry per mip level, each with a row pitch
// and a depth pitch.
D3D11_RESULT DevCreateTexture3D(D3D11_DEVICE* device, const D3D11_TEX3D_DESC* desc, const D3D11_INIT_DATA* data,
                                D3D11_TEXTURE3D** texture) {
    return Dev(device)->CreateTexture3D(reinterpret_cast<const D3D11_TEXTURE3D_DESC*>(desc),
                                        reinterpret_cast<const D3D11_SUBRESOURCE_DATA*>(data),
                                        reinterpret_cast<ID3D11Texture3D**>(texture));
}

// The view descriptions: one union layout per kind, filled from ours.
D3D11_SHADER_RESOURCE_VIEW_DESC ShaderViewDesc(const D3D11_VIEW_DESC_& in) {
    // Zeroed first because the description ends in a union, of which just the member for the
    // chosen dimension is filled.
    D3D11_SHADER_RESOURCE_VIEW_DESC out = {};
    out.Format = DXGI_FORMAT(in.Format);
    // The dimension is passed on as a number, so our constants must carry the values of the
    // system's enumeration.
    out.ViewDimension = D3D11_SRV_DIMENSION(in.Dimension);
    switch (in.Dimension) {
        case D3D11_VIEW_TEXTURE2DARRAY:
            // These brace lists follow the member order of the system's structures; the order is
            // not the same in the render-target description below.
            out.Texture2DArray = {in.First, in.MipLevels, in.FirstArraySlice, in.ArraySize};
            break;
        // Multisampled textures have a single level and no fields to fill.
        case D3D11_VIEW_TEXTURE2DMS:
            break;
        case D3D11_SRV_VIEW_TEXTURE3D:
            out.Texture3D = {in.First, in.MipLevels};
            break;
        case D3D11_SRV_VIEW_TEXTURECUBE:
            out.TextureCube = {in.First, in.MipLevels};
            break;
        // Dimensions without a case of their own are filled as a plain 2D view.
        default:
            out.Texture2D = {in.First, in.MipLevels};
            break;
    }
    return out;
}

// Here First is the one mip level to draw into, so there is no level count, and the array form
// takes the level and then the slice range. Other dimensions leave the union zeroed.
D3D11_RENDER_TARGET_VIEW_DESC RenderViewDesc(const D3D11_VIEW_DESC_& in) {
    D3D11_RENDER_TARGET_VIEW_DESC out = {};
    out.Format = DXGI_FORMAT(in.Format);
    out.ViewDimension = D3D11_RTV_DIMENSION(in.Dimension);
    if (in.Dimension == D3D11_VIEW_TEXTURE2DARRAY) out.Texture2DArray = {in.First, in.FirstArraySlice, in.ArraySize};
    else if (in.Dimension == D3D11_VIEW_TEXTURE2D) out.Texture2D = {in.First};
    return out;
}

D3D11_DEPTH_STENCIL_VIEW_DESC DepthViewDesc(const D3D11_VIEW_DESC_& in) {
    D3D11_DEPTH_STENCIL_VIEW_DESC out = {};
    out.Format = DXGI_FORMAT(in.Format);
    out.ViewDimension = D3D11_DSV_DIMENSION(in.Dimension);
    // Has its own constant because the system numbers depth views differently: TEXTURE2D is 3
    // here, but 4 for shader and render-target views.
    if (in.Dimension == D3D11_DSV_VIEW_TEXTURE2D) out.Texture2D = {in.First};
    return out;
}

// A null description views the whole resource in its own format; typeless resources need a
// description that names one. The view keeps the resource alive by a reference of its own.
D3D11_RESULT DevCreateShaderResourceView(D3D11_DEVICE* device, D3D11_RESOURCE* resource, const D3D11_VIEW_DESC_* desc,
                                         D3D11_SRV** view) {
    auto** out = reinterpret_cast<ID3D11ShaderResourceView**>(view);
    if (desc == nullptr) return Dev(device)->CreateShaderResourceView(Res(resource), nullptr, out);
    const D3D11_SHADER_RESOURCE_VIEW_DESC system = ShaderViewDesc(*desc);
    return Dev(device)->CreateShaderResourceView(Res(resource), &system, out);
}

D3D11_RESULT DevCreateRenderTargetView(D3D11_DEVICE* device, D3D11_RESOURCE* resource, const D3D11_VIEW_DESC_* desc,
                                       D3D11_RTV** view) {
    auto** out = reinterpret_cast<ID3D11RenderTargetView**>(view);
    // Without a description the view covers mip level 0 in the resource's format.
    if (desc == nullptr) return Dev(device)->CreateRenderTargetView(Res(resource), nullptr, out);
    const D3D11_RENDER_TARGET_VIEW_DESC system = RenderViewDesc(*desc);
    return Dev(device)->CreateRenderTargetView(Res(resource), &system, out);
}

// A depth texture that is also sampled is created typeless, so it needs the description here to
// name the depth format.
D3D11_RESULT DevCreateDepthStencilView(D3D11_DEVICE* device, D3D11_RESOURCE* resource, const D3D11_VIEW_DESC_* desc,
                                       D3D11_DSV** view) {
    auto** out = reinterpret_cast<ID3D11DepthStencilView**>(view);
    if (desc == nullptr) return Dev(device)->CreateDepthStencilView(Res(resource), nullptr, out);
    const D3D11_DEPTH_STENCIL_VIEW_DESC system = DepthViewDesc(*desc);
    return Dev(device)->CreateDepthStencilView(Res(resource), &system, out);
}

// Unbinds everything from the context and so drops the references it holds, for instance on back
// buffers before a resize.
void CtxClearState(D3D11_CONTEXT* context) { Ctx(context)->ClearState(); }
// Submits the queued commands without waiting for them. It also lets objects whose destruction was
// put off go away, which matters before another swap chain is made for the same window.
void CtxFlush(D3D11_CONTEXT* context) { Ctx(context)->Flush(); }

// Expects four floats in the order R, G, B, A and clears the whole view, regardless of viewport
// and scissor.
void CtxClearRenderTargetView(D3D11_CONTEXT* context, D3D11_RTV* view, const float* color) {
    Ctx(context)->ClearRenderTargetView(As<ID3D11RenderTargetView>(view), color);
}

// The flags select what is cleared, 1 for depth, 2 for stencil and 3 for both; the value of the
// part not selected is ignored.
void CtxClearDepthStencilView(D3D11_CONTEXT* context, D3D11_DSV* view, uint32_t flags, float depth, uint8_t stencil) {
    Ctx(context)->ClearDepthStencilView(As<ID3D11DepthStencilView>(view), flags, depth, stencil);
}

// Needs two different resources of the same kind and size with compatible formats; it neither
// scales nor converts.
void CtxCopyResource(D3D11_CONTEXT* context, D3D11_RESOURCE* destination, D3D11_RESOURCE* source) {
    Ctx(context)->CopyResource(Res(destination), Res(source));
}

// Subresources are numbered level + slice * levels, so level 1 of slice 2 in a texture with 4
// levels is 1 + 2 * 4 = 9. A null box copies the whole source subresource.
void CtxCopySubresourceRegion(D3D11_CONTEXT* context, D3D11_RESOURCE* destination, uint32_t subresource, uint32_t x,
                              uint32_t y, D3D11_RESOURCE* source, uint32_t sourceSubresource, const D3D11_BOX_* box) {
    // The target's z is fixed at 0, so a copy into a volume starts at its first depth slice.
    Ctx(context)->CopySubresourceRegion(Res(destination), subresource, x, y, 0, Res(source), sourceSubresource,
                                        reinterpret_cast<const D3D11_BOX*>(box));
}

// Averages a multisampled source into a single-sampled target. The format is named explicitly for
// the case that the resources are typeless.
void CtxResolveSubresource(D3D11_CONTEXT* context, D3D11_RESOURCE* destination, uint32_t subresource,
                           D3D11_RESOURCE* source, uint32_t sourceSubresource, uint32_t format) {
    Ctx(context)->ResolveSubresource(Res(destination), subresource, Res(source), sourceSubresource,
                                     DXGI_FORMAT(format));
}

// The box has exclusive right and bottom edges: left 16 and right 48 take 32 pixels, or 128 bytes
// per row at 4 bytes each. For buffers, left and right count bytes. Null updates the whole
// subresource.
void CtxUpdateSubresource(D3D11_CONTEXT* context, D3D11_RESOURCE* destination, uint32_t subresource,
                          const D3D11_BOX_* box, const void* data, uint32_t rowPitch, uint32_t depthPitch) {
    Ctx(context)->UpdateSubresource(Res(destination), subresource, reinterpret_cast<const D3D11_BOX*>(box), data,
                                    rowPitch, depthPitch);
}

// With map flags 0 the call waits until the GPU is done with the resource, so reading back right
// after a copy stalls. Each successful map needs a CtxUnmap, and rows are RowPitch apart, which
// may be more than the pixels take.
D3D11_RESULT CtxMap(D3D11_CONTEXT* context, D3D11_RESOURCE* resource, uint32_t subresource, uint32_t type,
                    D3D11_MAPPED* mapped) {
    return Ctx(context)->Map(Res(resource), subresource, D3D11_MAP(type), 0,
                             reinterpret_cast<D3D11_MAPPED_SUBRESOURCE*>(mapped));
}

// The mapped pointer is invalid from here on, and the GPU may use the resource again.
void CtxUnmap(D3D11_CONTEXT* context, D3D11_RESOURCE* resource, uint32_t subresource) {
    Ctx(context)->Unmap(Res(resource), subresource);
}

// Replaces the complete set: slots from count upwards are unbound, and a null depth view draws
// without a depth buffer.
void CtxOMSetRenderTargets(D3D11_CONTEXT* context, uint32_t count, D3D11_RTV* const* views, D3D11_DSV* depth) {
    Ctx(context)->OMSetRenderTargets(count, reinterpret_cast<ID3D11RenderTargetView* const*>(views),
                                     As<ID3D11DepthStencilView>(depth));
}

// Writes straight into our structure, which the size and offset checks at the top permit.
void Texture2DGetDesc(D3D11_TEXTURE2D* texture, D3D11_TEX2D_DESC* desc) {
    As<ID3D11Texture2D>(texture)->GetDesc(reinterpret_cast<D3D11_TEXTURE2D_DESC*>(desc));
}

// The reverse of the creation above, field by field, as the system's nested structures are flat in
// ours. Width and height are those in force, which may differ from the ones asked for.
D3D11_RESULT SwapChainGetDesc(D3D11_SWAP_CHAIN* chain, D3D11_SWAP_CHAIN_DESC_* desc) {
    DXGI_SWAP_CHAIN_DESC system = {};
    const HRESULT result = As<IDXGISwapChain>(chain)->GetDesc(&system);
    desc->Width = system.BufferDesc.Width;
    desc->Height = system.BufferDesc.Height;
    desc->RefreshNumerator = system.BufferDesc.RefreshRate.Numerator;
    desc->RefreshDenominator = system.BufferDesc.RefreshRate.Denominator;
    desc->Format = system.BufferDesc.Format;
    desc->SampleCount = system.SampleDesc.Count;
    desc->SampleQuality = system.SampleDesc.Quality;
    desc->BufferUsage = system.BufferUsage;
    desc->BufferCount = system.BufferCount;
    desc->Window = system.OutputWindow;
    desc->Windowed = system.Windowed;
    desc->SwapEffect = system.SwapEffect;
    desc->Flags = system.Flags;
    return result;
}

// Adds a reference to the back buffer, which has to be released before SwapChainResizeBuffers.
// With the discard effect used here, index 0 is the one buffer that can be accessed.
D3D11_RESULT SwapChainGetBuffer(D3D11_SWAP_CHAIN* chain, uint32_t index, D3D11_TEXTURE2D** texture) {
    return As<IDXGISwapChain>(chain)->GetBuffer(index, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(texture));
}

// Gives the monitor that shows the largest part of the window, with a reference to release.
D3D11_RESULT SwapChainGetContainingOutput(D3D11_SWAP_CHAIN* chain, D3D11_OUTPUT** output) {
    return As<IDXGISwapChain>(chain)->GetContainingOutput(reinterpret_cast<IDXGIOutput**>(output));
}

// Interval 0 presents at once, and 1 waits for the next vertical blank. Some results, such as the
// one for a covered window, are success codes other than 0, so a comparison with 0 is not a test
// for failure.
D3D11_RESULT SwapChainPresent(D3D11_SWAP_CHAIN* chain, uint32_t syncInterval, uint32_t flags) {
    return As<IDXGISwapChain>(chain)->Present(syncInterval, flags);
}

// Fails while a reference to a back buffer is left, views and context bindings included. A count
// of 0 keeps the number of buffers, and a width or height of 0 takes the window's client size.
D3D11_RESULT SwapChainResizeBuffers(D3D11_SWAP_CHAIN* chain, uint32_t count, uint32_t width, uint32_t height,
                                    uint32_t format, uint32_t flags) {
    return As<IDXGISwapChain>(chain)->ResizeBuffers(count, width, height, DXGI_FORMAT(format), flags);
}

// The output must be null when leaving full screen. A chain has to be back in windowed mode before
// its last reference is released.
D3D11_RESULT SwapChainSetFullscreenState(D3D11_SWAP_CHAIN* chain, int32_t fullscreen, D3D11_OUTPUT* output) {
    return As<IDXGISwapChain>(chain)->SetFullscreenState(fullscreen, As<IDXGIOutput>(output));
}

// The two rectangles use different origins: the client one starts at 0, 0, the frame one is in
// screen coordinates. Compare sizes, not edges, to get the border. Zeroed locals give empty
// rectangles when the window is gone.
void WindowGetRects(void* window, WINDOW_RECT* client, WINDOW_RECT* frame) {
    RECT c = {}, f = {};
    GetClientRect(static_cast<HWND>(window), &c);
    GetWindowRect(static_cast<HWND>(window), &f);
    *client = {c.left, c.top, c.right, c.bottom};
    *frame = {f.left, f.top, f.right, f.bottom};
}

int WindowExists(void* window) { return IsWindow(static_cast<HWND>(window)) ? 1 : 0; }

// Takes compiled shader code, not source; the null argument means no class linkage. The same code
// is needed again for DevCreateInputLayout.
D3D11_RESULT DevCreateVertexShader(D3D11_DEVICE* device, const void* code, size_t bytes,
                                   D3D11_VERTEX_SHADER** shader) {
    return Dev(device)->CreateVertexShader(code, bytes, nullptr, reinterpret_cast<ID3D11VertexShader**>(shader));
}

D3D11_RESULT DevCreatePixelShader(D3D11_DEVICE* device, const void* code, size_t bytes, D3D11_PIXEL_SHADER** shader) {
    return Dev(device)->CreatePixelShader(code, bytes, nullptr, reinterpret_cast<ID3D11PixelShader**>(shader));
}

D3D11_RESULT DevCreateGeometryShader(D3D11_DEVICE* device, const void* code, size_t bytes,
                                     D3D11_GEOMETRY_SHADER** shader) {
    return Dev(device)->CreateGeometryShader(code, bytes, nullptr, reinterpret_cast<ID3D11GeometryShader**>(shader));
}

// The code is that of a vertex shader, whose input signature the elements are checked against. The
// layout then works with other vertex shaders of the same signature.
D3D11_RESULT DevCreateInputLayout(D3D11_DEVICE* device, const D3D11_INPUT_ELEMENT* elements, uint32_t count,
                                  const void* code, size_t bytes, D3D11_INPUT_LAYOUT** layout) {
    return Dev(device)->CreateInputLayout(reinterpret_cast<const D3D11_INPUT_ELEMENT_DESC*>(elements), count, code,
                                          bytes, reinterpret_cast<ID3D11InputLayout**>(layout));
}

// State objects are shared: an identical description returns the existing object with one more
// reference, so each successful create needs its own release. This holds for the three state calls
// that follow too.
D3D11_RESULT DevCreateBlendState(D3D11_DEVICE* device, const D3D11_BLEND_DESC_* desc, D3D11_BLEND_STATE** state) {
    return Dev(device)->CreateBlendState(reinterpret_cast<const D3D11_BLEND_DESC*>(desc),
                                         reinterpret_cast<ID3D11BlendState**>(state));
}

D3D11_RESULT DevCreateRasterizerState(D3D11_DEVICE* device, const D3D11_RASTERIZER_DESC_* desc,
                                      D3D11_RASTERIZER_STATE** state) {
    return Dev(device)->CreateRasterizerState(reinterpret_cast<const D3D11_RASTERIZER_DESC*>(desc),
                                              reinterpret_cast<ID3D11RasterizerState**>(state));
}

D3D11_RESULT DevCreateDepthStencilState(D3D11_DEVICE* device, const D3D11_DEPTH_STENCIL_DESC_* desc,
                                        D3D11_DEPTH_STENCIL_STATE** state) {
    return Dev(device)->CreateDepthStencilState(reinterpret_cast<const D3D11_DEPTH_STENCIL_DESC*>(desc),
                                                reinterpret_cast<ID3D11DepthStencilState**>(state));
}

D3D11_RESULT DevCreateSamplerState(D3D11_DEVICE* device, const D3D11_SAMPLER_DESC_* desc,
                                   D3D11_SAMPLER_STATE** state) {
    return Dev(device)->CreateSamplerState(reinterpret_cast<const D3D11_SAMPLER_DESC*>(desc),
                                           reinterpret_cast<ID3D11SamplerState**>(state));
}

void CtxIASetInputLayout(D3D11_CONTEXT* context, D3D11_INPUT_LAYOUT* layout) {
    Ctx(context)->IASetInputLayout(As<ID3D11InputLayout>(layout));
}

// Binds a single buffer to slot 0 with offset 0, so the place to start comes from the draw call:
// start 6 with a stride of 32 begins at byte 192.
void CtxIASetVertexBuffer(D3D11_CONTEXT* context, D3D11_BUFFER* buffer, uint32_t stride) {
    ID3D11Buffer* buffers[1] = {As<ID3D11Buffer>(buffer)};
    const UINT strides[1] = {stride}, offsets[1] = {0};
    Ctx(context)->IASetVertexBuffers(0, 1, buffers, strides, offsets);
}

// The number is the system's own value, for example 4 for a triangle list.
void CtxIASetPrimitiveTopology(D3D11_CONTEXT* context, uint32_t topology) {
    Ctx(context)->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY(topology));
}

// Null unbinds the stage. The null and 0 after the shader, here and in the other stages, mean no
// class instances.
void CtxVSSetShader(D3D11_CONTEXT* context, D3D11_VERTEX_SHADER* shader) {
    Ctx(context)->VSSetShader(As<ID3D11VertexShader>(shader), nullptr, 0);
}

void CtxPSSetShader(D3D11_CONTEXT* context, D3D11_PIXEL_SHADER* shader) {
    Ctx(context)->PSSetShader(As<ID3D11PixelShader>(shader), nullptr, 0);
}

// Null switches the stage off, and triangles then go straight from the vertex shader to the
// rasterizer.
void CtxGSSetShader(D3D11_CONTEXT* context, D3D11_GEOMETRY_SHADER* shader) {
    Ctx(context)->GSSetShader(As<ID3D11GeometryShader>(shader), nullptr, 0);
}

// Hull and domain shaders work as a pair, so both are set or both are null. The table below
// creates neither of them, nor compute shaders; null clears what other code on the same context
// left bound.
void CtxHSSetShader(D3D11_CONTEXT* context, D3D11_HULL_SHADER* shader) {
    Ctx(context)->HSSetShader(As<ID3D11HullShader>(shader), nullptr, 0);
}

void CtxDSSetShader(D3D11_CONTEXT* context, D3D11_DOMAIN_SHADER* shader) {
    Ctx(context)->DSSetShader(As<ID3D11DomainShader>(shader), nullptr, 0);
}

void CtxCSSetShader(D3D11_CONTEXT* context, D3D11_COMPUTE_SHADER* shader) {
    Ctx(context)->CSSetShader(As<ID3D11ComputeShader>(shader), nullptr, 0);
}

// Changes the slots first to first + count - 1 and leaves the others as they are: first 2 with
// count 3 sets 2, 3 and 4. The sampler, resource and pixel-stage calls below count alike.
void CtxVSSetConstantBuffers(D3D11_CONTEXT* context, uint32_t first, uint32_t count, D3D11_BUFFER* const* buffers) {
    Ctx(context)->VSSetConstantBuffers(first, count, reinterpret_cast<ID3D11Buffer* const*>(buffers));
}

void CtxPSSetConstantBuffers(D3D11_CONTEXT* context, uint32_t first, uint32_t count, D3D11_BUFFER* const* buffers) {
    Ctx(context)->PSSetConstantBuffers(first, count, reinterpret_cast<ID3D11Buffer* const*>(buffers));
}

// The runtime binds null instead of a texture that is still a render target, so the target has to
// be changed before its texture is sampled.
void CtxPSSetShaderResources(D3D11_CONTEXT* context, uint32_t first, uint32_t count, D3D11_SRV* const* views) {
    Ctx(context)->PSSetShaderResources(first, count, reinterpret_cast<ID3D11ShaderResourceView* const*>(views));
}

void CtxPSSetSamplers(D3D11_CONTEXT* context, uint32_t first, uint32_t count, D3D11_SAMPLER_STATE* const* samplers) {
    Ctx(context)->PSSetSamplers(first, count, reinterpret_cast<ID3D11SamplerState* const*>(samplers));
}

// Sets one viewport, which also disables further ones set earlier.
void CtxRSSetViewport(D3D11_CONTEXT* context, const D3D11_VIEWPORT_* viewport) {
    Ctx(context)->RSSetViewports(1, reinterpret_cast<const D3D11_VIEWPORT*>(viewport));
}

// Null returns to the system's default state, as it does for the blend and depth-stencil states.
void CtxRSSetState(D3D11_CONTEXT* context, D3D11_RASTERIZER_STATE* state) {
    Ctx(context)->RSSetState(As<ID3D11RasterizerState>(state));
}

// A null factor stands for 1, 1, 1, 1. The mask selects the samples written, so 0xFFFFFFFF writes
// them all and 0 draws nothing.
void CtxOMSetBlendState(D3D11_CONTEXT* context, D3D11_BLEND_STATE* state, const float* factor, uint32_t mask) {
    Ctx(context)->OMSetBlendState(As<ID3D11BlendState>(state), factor, mask);
}

// The reference is the value the stencil test compares with and a replace operation writes; it is
// set per call and is not part of the state object.
void CtxOMSetDepthStencilState(D3D11_CONTEXT* context, D3D11_DEPTH_STENCIL_STATE* state, uint32_t reference) {
    Ctx(context)->OMSetDepthStencilState(As<ID3D11DepthStencilState>(state), reference);
}

void CtxDraw(D3D11_CONTEXT* context, uint32_t count, uint32_t start) { Ctx(context)->Draw(count, start); }

// The format says whether indices have 16 or 32 bits; the offset is in bytes, while the start of
// CtxDrawIndexed counts indices.
void CtxIASetIndexBuffer(D3D11_CONTEXT* context, D3D11_BUFFER* buffer, uint32_t format, uint32_t offset) {
    Ctx(context)->IASetIndexBuffer(As<ID3D11Buffer>(buffer), DXGI_FORMAT(format), offset);
}

// baseVertex is added to each index after it is read, so index 5 with base 100 fetches vertex 105;
// it may be negative.
void CtxDrawIndexed(D3D11_CONTEXT* context, uint32_t count, uint32_t start, int32_t baseVertex) {
    Ctx(context)->DrawIndexed(count, start, baseVertex);
}

// Filled by position, so the order must match the members of D3D11_PLATFORM_CALLS. The compiler
// rejects a swap of different signatures but not of equal ones, such as the constant-buffer calls
// of the vertex and pixel stages. Members left out at the end would become null.
constexpr D3D11_PLATFORM_CALLS WindowsCalls = {
    OpenLibrary, CloseLibrary, FindEntry, CreateFactory, FactoryQuery6, FactoryEnumAdapters,
    Factory6EnumAdapterByGpuPreference, FactoryMakeWindowAssociation, FactoryCreateSwapChain, AdapterGetDesc,
    AdapterQueryView, AdapterEnumOutputs, OutputGetDesc, OutputQuery1, OutputWaitForVBlank, CreateDevice,
    DeviceQueryDXGIDevice1, DXGIDevice1SetMaximumFrameLatency, Release, DevCheckFormatSupport,
    DevCheckMultisampleQualityLevels, DevCreateBuffer, DevCreateTexture2D, DevCreateTexture3D,
    DevCreateShaderResourceView, DevCreateRenderTargetView, DevCreateDepthStencilView, CtxClearState, CtxFlush,
    CtxClearRenderTargetView, CtxClearDepthStencilView, CtxCopyResource, CtxCopySubresourceRegion,
    CtxResolveSubresource, CtxUpdateSubresource, CtxMap, CtxUnmap, CtxOMSetRenderTargets, Texture2DGetDesc,
    SwapChainGetDesc, SwapChainGetBuffer, SwapChainGetContainingOutput, SwapChainPresent, SwapChainResizeBuffers,
    SwapChainSetFullscreenState, WindowGetRects, WindowExists, DevCreateVertexShader, DevCreatePixelShader, DevCreateInputLayout,
    DevCreateBlendState, DevCreateRasterizerState, DevCreateDepthStencilState, DevCreateSamplerState,
    CtxIASetInputLayout, CtxIASetVertexBuffer, CtxIASetPrimitiveTopology, CtxVSSetShader, CtxPSSetShader,
    CtxVSSetConstantBuffers, CtxPSSetConstantBuffers, CtxPSSetShaderResources, CtxPSSetSamplers, CtxRSSetViewport,
    CtxRSSetState, CtxOMSetBlendState, CtxOMSetDepthStencilState, CtxDraw, ShaderCodeWin_D3D11Base,
    ShaderCodeWin_D3D11Normal3D,
    CtxIASetIndexBuffer, CtxDrawIndexed, ShaderCodeWin_D3D11Model,
    DevCreateGeometryShader, CtxGSSetShader, CtxHSSetShader, CtxDSSetShader, CtxCSSetShader,
    WinAPI_EnsureLoaded,
};

}  // namespace

// The table is constant and lives as long as the process, so the pointer can be kept. Getting it
// loads nothing; the libraries come in through the table's own calls.
const D3D11_PLATFORM_CALLS* D3D11Platform_GetCalls() { return &WindowsCalls; }

}  // namespace Tovix
