// The Direct3D 9 call layer's table over the real interfaces: d3d9.dll is
// loaded by name, and every entry is one method call with the back end's
// records turned into the platform's.
#include "TvD3D9.h"
#include "TvTimer.h"
#include "TvWinAPI.h"

#include <d3d9.h>

namespace Tovix {

const char* ShaderCodeWin_D3D9Base();
const char* ShaderCodeWin_D3D9Model();

namespace {

using DIRECT3D_CREATE9 = IDirect3D9*(WINAPI*)(UINT sdkVersion);
using DIRECT3D_CREATE9_EX = HRESULT(WINAPI*)(UINT sdkVersion, IDirect3D9Ex** object);

HMODULE D3D9Module = nullptr;

void* Entry(const char* name) {
    return D3D9Module != nullptr ? reinterpret_cast<void*>(GetProcAddress(D3D9Module, name)) : nullptr;
}

IDirect3D9* D3D(void* object) { return static_cast<IDirect3D9*>(object); }
IDirect3DDevice9* Dev(void* object) { return static_cast<IDirect3DDevice9*>(object); }
IDirect3DSurface9* Surf(void* object) { return static_cast<IDirect3DSurface9*>(object); }

const RECT* Rect(const D3D9_RECT* rect, RECT* out) {
    if (rect == nullptr) return nullptr;
    *out = RECT{rect->Left, rect->Top, rect->Right, rect->Bottom};
    return out;
}

D3DPRESENT_PARAMETERS Params(const D3D9_PRESENT_PARAMS* p) {
    D3DPRESENT_PARAMETERS d{};
    d.BackBufferWidth = p->BackBufferWidth;
    d.BackBufferHeight = p->BackBufferHeight;
    d.BackBufferFormat = D3DFORMAT(p->BackBufferFormat);
    d.BackBufferCount = p->BackBufferCount;
    d.MultiSampleType = D3DMULTISAMPLE_TYPE(p->MultiSampleType);
    d.MultiSampleQuality = p->MultiSampleQuality;
    d.SwapEffect = D3DSWAPEFFECT(p->SwapEffect);
    d.hDeviceWindow = static_cast<HWND>(p->DeviceWindow);
    d.Windowed = p->Windowed;
    d.EnableAutoDepthStencil = p->AutoDepthStencil;
    d.AutoDepthStencilFormat = D3DFORMAT(p->AutoDepthStencilFormat);
    d.Flags = p->Flags;
    d.FullScreen_RefreshRateInHz = p->FullScreenRefreshRate;
    d.PresentationInterval = p->PresentationInterval;
    return d;
}

void Caps(const D3DCAPS9& c, D3D9_CAPS* out) {
    out->PrimitiveMiscCaps = c.PrimitiveMiscCaps;
    out->TextureCaps = c.TextureCaps;
    out->StretchRectFilterCaps = c.StretchRectFilterCaps;
    out->MaxTextureWidth = c.MaxTextureWidth;
    out->MaxTextureHeight = c.MaxTextureHeight;
    out->MaxAnisotropy = c.MaxAnisotropy;
    out->MaxTextureBlendStages = c.MaxTextureBlendStages;
    out->MaxSimultaneousTextures = c.MaxSimultaneousTextures;
    out->MaxPrimitiveCount = c.MaxPrimitiveCount;
    out->MaxVertexIndex = c.MaxVertexIndex;
    out->NumSimultaneousRTs = c.NumSimultaneousRTs;
    out->VertexShaderVersion = c.VertexShaderVersion;
    out->PixelShaderVersion = c.PixelShaderVersion;
}

int OpenModule() {
    if (D3D9Module == nullptr) D3D9Module = LoadLibraryW(L"d3d9.dll");
    return D3D9Module != nullptr ? 0 : -1;
}

void CloseModule() {
    if (D3D9Module != nullptr) FreeLibrary(D3D9Module);
    D3D9Module = nullptr;
}

int HasCreateEx() { return Entry("Direct3DCreate9Ex") != nullptr ? 1 : 0; }
int HasCreate() { return Entry("Direct3DCreate9") != nullptr ? 1 : 0; }

int32_t CreateEx(void** direct3D) {
    auto create = reinterpret_cast<DIRECT3D_CREATE9_EX>(Entry("Direct3DCreate9Ex"));
    IDirect3D9Ex* object = nullptr;
    const HRESULT result = create(D3D_SDK_VERSION, &object);
    *direct3D = SUCCEEDED(result) ? static_cast<IDirect3D9*>(object) : nullptr;
    return result;
}

void* Create() { return reinterpret_cast<DIRECT3D_CREATE9>(Entry("Direct3DCreate9"))(D3D_SDK_VERSION); }

int32_t CheckDeviceFormat(void* d3d, uint32_t adapter, uint32_t type, uint32_t adapterFormat, uint32_t usage,
                          uint32_t resourceType, uint32_t format) {
    return D3D(d3d)->CheckDeviceFormat(adapter, D3DDEVTYPE(type), D3DFORMAT(adapterFormat), usage,
                                       D3DRESOURCETYPE(resourceType), D3DFORMAT(format));
}

int32_t CheckDepthStencilMatch(void* d3d, uint32_t adapter, uint32_t type, uint32_t adapterFormat,
                               uint32_t targetFormat, uint32_t depthFormat) {
    return D3D(d3d)->CheckDepthStencilMatch(adapter, D3DDEVTYPE(type), D3DFORMAT(adapterFormat),
                                            D3DFORMAT(targetFormat), D3DFORMAT(depthFormat));
}

int32_t CheckMultiSample(void* d3d, uint32_t adapter, uint32_t type, uint32_t format, int windowed, uint32_t samples,
                         uint32_t* levels) {
    DWORD quality = 0;
    const HRESULT result = D3D(d3d)->CheckDeviceMultiSampleType(adapter, D3DDEVTYPE(type), D3DFORMAT(format),
                                                               windowed, D3DMULTISAMPLE_TYPE(samples), &quality);
    *levels = quality;
    return result;
}

int32_t GetAdapterIdentifier(void* d3d, uint32_t adapter, D3D9_ADAPTER_IDENTIFIER* out) {
    D3DADAPTER_IDENTIFIER9 id{};
    const HRESULT result = D3D(d3d)->GetAdapterIdentifier(adapter, 0, &id);
    lstrcpynA(out->Driver, id.Driver, D3D9_ADAPTER_TEXT_BYTES);
    lstrcpynA(out->Description, id.Description, D3D9_ADAPTER_TEXT_BYTES);
    return result;
}

uint32_t GetAdapterModeCount(void* d3d, uint32_t adapter, uint32_t format) {
    return D3D(d3d)->GetAdapterModeCount(adapter, D3DFORMAT(format));
}

int32_t GetAdapterDisplayMode(void* d3d, uint32_t adapter, D3D9_DISPLAY_MODE* out) {
    D3DDISPLAYMODE mode{};
    const HRESULT result = D3D(d3d)->GetAdapterDisplayMode(adapter, &mode);
    *out = D3D9_DISPLAY_MODE{mode.Width, mode.Height, mode.RefreshRate, uint32_t(mode.Format)};
    return result;
}

int32_t GetDeviceCaps(void* d3d, uint32_t adapter, uint32_t type, D3D9_CAPS* out) {
    D3DCAPS9 caps{};
    const HRESULT result = D3D(d3d)->GetDeviceCaps(adapter, D3DDEVTYPE(type), &caps);
    Caps(caps, out);
    return result;
}

void* GetAdapterMonitor(void* d3d, uint32_t adapter) { return D3D(d3d)->GetAdapterMonitor(adapter); }

int32_t CreateDevice(void* d3d, uint32_t adapter, uint32_t type, void* focus, uint32_t behaviour,
                     D3D9_PRESENT_PARAMS* params, void** device) {
    D3DPRESENT_PARAMETERS p = Params(params);
    IDirect3DDevice9* made = nullptr;
    const HRESULT result =
        D3D(d3d)->CreateDevice(adapter, D3DDEVTYPE(type), static_cast<HWND>(focus), behaviour, &p, &made);
    *device = SUCCEEDED(result) ? made : nullptr;
    return result;
}

int32_t CreateDeviceEx(void* d3d, uint32_t adapter, uint32_t type, void* focus, uint32_t behaviour,
                       D3D9_PRESENT_PARAMS* params, const D3D9_DISPLAY_MODE* mode, void** device) {
    D3DPRESENT_PARAMETERS p = Params(params);
    D3DDISPLAYMODEEX full{};
    if (mode != nullptr) {
        full.Size = sizeof full;
        full.Width = mode->Width;
        full.Height = mode->Height;
        full.RefreshRate = mode->RefreshRate;
        full.Format = D3DFORMAT(mode->Format);
        full.ScanLineOrdering = D3DSCANLINEORDERING_PROGRESSIVE;
    }
    IDirect3DDevice9Ex* made = nullptr;
    const HRESULT result = static_cast<IDirect3D9Ex*>(D3D(d3d))->CreateDeviceEx(
        adapter, D3DDEVTYPE(type), static_cast<HWND>(focus), behaviour, &p, mode != nullptr ? &full : nullptr, &made);
    *device = SUCCEEDED(result) ? static_cast<IDirect3DDevice9*>(made) : nullptr;
    return result;
}

int32_t SetMaximumFrameLatency(void* device, uint32_t frames) {
    return static_cast<IDirect3DDevice9Ex*>(Dev(device))->SetMaximumFrameLatency(frames);
}

int32_t TestCooperativeLevel(void* device) { return Dev(device)->TestCooperativeLevel(); }

int32_t GetSwapChain(void* device, uint32_t index, void** swapChain) {
    IDirect3DSwapChain9* chain = nullptr;
    const HRESULT result = Dev(device)->GetSwapChain(index, &chain);
    *swapChain = SUCCEEDED(result) ? chain : nullptr;
    return result;
}

int32_t GetBackBuffer(void* device, uint32_t chain, uint32_t index, void** surface) {
    IDirect3DSurface9* s = nullptr;
    const HRESULT result = Dev(device)->GetBackBuffer(chain, index, D3DBACKBUFFER_TYPE_MONO, &s);
    *surface = SUCCEEDED(result) ? s : nullptr;
    return result;
}

int32_t DevGetDeviceCaps(void* device, D3D9_CAPS* out) {
    D3DCAPS9 caps{};
    const HRESULT result = Dev(device)->GetDeviceCaps(&caps);
    Caps(caps, out);
    return result;
}

int32_t SwapChainPresent(void* chain, const D3D9_RECT* source, const D3D9_RECT* destination, void* window) {
    RECT s, d;
    return static_cast<IDirect3DSwapChain9*>(chain)->Present(Rect(source, &s), Rect(destination, &d),
                                                             static_cast<HWND>(window), nullptr, 0);
}

int32_t Present(void* device, void* window) {
    return Dev(device)->Present(nullptr, nullptr, static_cast<HWND>(window), nullptr);
}

int32_t BeginScene(void* device) { return Dev(device)->BeginScene(); }
int32_t EndScene(void* device) { return Dev(device)->EndScene(); }

int32_t Clear(void* device, const D3D9_RECT* rect, uint32_t flags, uint32_t color, float z, uint32_t stencil) {
    D3DRECT r{};
    if (rect != nullptr) r = D3DRECT{rect->Left, rect->Top, rect->Right, rect->Bottom};
    return Dev(device)->Clear(rect != nullptr ? 1 : 0, rect != nullptr ? &r : nullptr, flags, color, z, stencil);
}

int32_t SetRenderState(void* device, uint32_t state, uint32_t value) {
    return Dev(device)->SetRenderState(D3DRENDERSTATETYPE(state), value);
}
int32_t SetSamplerState(void* device, uint32_t sampler, uint32_t type, uint32_t value) {
    return Dev(device)->SetSamplerState(sampler, D3DSAMPLERSTATETYPE(type), value);
}
int32_t SetTextureStageState(void* device, uint32_t stage, uint32_t type, uint32_t value) {
    return Dev(device)->SetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(type), value);
}
int32_t SetTexture(void* device, uint32_t stage, void* texture) {
    return Dev(device)->SetTexture(stage, static_cast<IDirect3DBaseTexture9*>(static_cast<IDirect3DTexture9*>(texture)));
}
int32_t SetFVF(void* device, uint32_t fvf) { return Dev(device)->SetFVF(fvf); }
int32_t SetVertexShader(void* device, void* shader) {
    return Dev(device)->SetVertexShader(static_cast<IDirect3DVertexShader9*>(shader));
}
int32_t SetPixelShader(void* device, void* shader) {
    return Dev(device)->SetPixelShader(static_cast<IDirect3DPixelShader9*>(shader));
}
int32_t SetRenderTarget(void* device, uint32_t index, void* surface) {
    return Dev(device)->SetRenderTarget(index, Surf(surface));
}
int32_t SetDepthStencilSurface(void* device, void* surface) {
    return Dev(device)->SetDepthStencilSurface(Surf(surface));
}
int32_t SetViewport(void* device, const D3D9_VIEWPORT* v) {
    const D3DVIEWPORT9 viewport{v->X, v->Y, v->Width, v->Height, v->MinZ, v->MaxZ};
    return Dev(device)->SetViewport(&viewport);
}
int32_t SetScissorRect(void* device, const D3D9_RECT* rect) {
    RECT r;
    return Dev(device)->SetScissorRect(Rect(rect, &r));
}
int32_t SetDialogBoxMode(void* device, int flag) { return Dev(device)->SetDialogBoxMode(flag); }

int32_t DrawPrimitiveUP(void* device, uint32_t type, uint32_t primitives, const void* vertices, uint32_t stride) {
    return Dev(device)->DrawPrimitiveUP(D3DPRIMITIVETYPE(type), primitives, vertices, stride);
}

int32_t StretchRect(void* device, void* source, const D3D9_RECT* sourceRect, void* destination,
                    const D3D9_RECT* destRect, uint32_t filter) {
    RECT s, d;
    return Dev(device)->StretchRect(Surf(source), Rect(sourceRect, &s), Surf(destination), Rect(destRect, &d),
                                    D3DTEXTUREFILTERTYPE(filter));
}

int32_t ColorFill(void* device, void* surface, const D3D9_RECT* rect, uint32_t color) {
    RECT r;
    return Dev(device)->ColorFill(Surf(surface), Rect(rect, &r), color);
}

int32_t CreateTexture(void* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                      uint32_t pool, void** texture) {
    IDirect3DTexture9* t = nullptr;
    const HRESULT result =
        Dev(device)->CreateTexture(width, height, levels, usage, D3DFORMAT(format), D3DPOOL(pool), &t, nullptr);
    *texture = SUCCEEDED(result) ? t : nullptr;
    return result;
}

int32_t CreateRenderTarget(void* device, uint32_t width, uint32_t height, uint32_t format, uint32_t samples,
                           uint32_t quality, int lockable, void** surface) {
    IDirect3DSurface9* s = nullptr;
    const HRESULT result = Dev(device)->CreateRenderTarget(width, height, D3DFORMAT(format),
                                                           D3DMULTISAMPLE_TYPE(samples), quality, lockable, &s, nullptr);
    *surface = SUCCEEDED(result) ? s : nullptr;
    return result;
}

int32_t CreateDepthStencilSurface(void* device, uint32_t width, uint32_t height, uint32_t format, uint32_t samples,
                                  uint32_t quality, int discard, void** surface) {
    IDirect3DSurface9* s = nullptr;
    const HRESULT result = Dev(device)->CreateDepthStencilSurface(
        width, height, D3DFORMAT(format), D3DMULTISAMPLE_TYPE(samples), quality, discard, &s, nullptr);
    *surface = SUCCEEDED(result) ? s : nullptr;
    return result;
}

int32_t CreateOffscreenPlainSurface(void* device, uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                    void** surface) {
    IDirect3DSurface9* s = nullptr;
    const HRESULT result =
        Dev(device)->CreateOffscreenPlainSurface(width, height, D3DFORMAT(format), D3DPOOL(pool), &s, nullptr);
    *surface = SUCCEEDED(result) ? s : nullptr;
    return result;
}

int32_t UpdateSurface(void* device, void* source, const D3D9_RECT* sourceRect, void* destination, int32_t x,
                      int32_t y) {
    RECT s;
    const POINT point{x, y};
    return Dev(device)->UpdateSurface(Surf(source), Rect(sourceRect, &s), Surf(destination), &point);
}

// Any kind of texture: plain, cube or volume.
int32_t UpdateTexture(void* device, void* source, void* destination) {
    return Dev(device)->UpdateTexture(static_cast<IDirect3DBaseTexture9*>(source),
                                      static_cast<IDirect3DBaseTexture9*>(destination));
}

int32_t GetRenderTargetData(void* device, void* target, void* destination) {
    return Dev(device)->GetRenderTargetData(Surf(target), Surf(destination));
}

int32_t TexGetSurfaceLevel(void* texture, uint32_t level, void** surface) {
    IDirect3DSurface9* s = nullptr;
    const HRESULT result = static_cast<IDirect3DTexture9*>(texture)->GetSurfaceLevel(level, &s);
    *surface = SUCCEEDED(result) ? s : nullptr;
    return result;
}

int32_t SurfLockRect(void* surface, D3D9_LOCKED_RECT* locked, const D3D9_RECT* rect, uint32_t flags) {
    RECT r;
    D3DLOCKED_RECT l{};
    const HRESULT result = Surf(surface)->LockRect(&l, Rect(rect, &r), flags);
    locked->Pitch = l.Pitch;
    locked->Bits = l.pBits;
    return result;
}

int32_t SurfUnlockRect(void* surface) { return Surf(surface)->UnlockRect(); }

uint32_t Release(void* object) { return static_cast<IUnknown*>(object)->Release(); }

int32_t SetVertexShaderConstantF(void* device, uint32_t first, const float* values, uint32_t count) {
    return Dev(device)->SetVertexShaderConstantF(first, values, count);
}
int32_t SetVertexShaderConstantI(void* device, uint32_t first, const int32_t* values, uint32_t count) {
    return Dev(device)->SetVertexShaderConstantI(first, reinterpret_cast<const int*>(values), count);
}
int32_t SetVertexShaderConstantB(void* device, uint32_t first, const int32_t* values, uint32_t count) {
    return Dev(device)->SetVertexShaderConstantB(first, reinterpret_cast<const BOOL*>(values), count);
}
int32_t SetPixelShaderConstantF(void* device, uint32_t first, const float* values, uint32_t count) {
    return Dev(device)->SetPixelShaderConstantF(first, values, count);
}
int32_t SetPixelShaderConstantI(void* device, uint32_t first, const int32_t* values, uint32_t count) {
    return Dev(device)->SetPixelShaderConstantI(first, reinterpret_cast<const int*>(values), count);
}
int32_t SetPixelShaderConstantB(void* device, uint32_t first, const int32_t* values, uint32_t count) {
    return Dev(device)->SetPixelShaderConstantB(first, reinterpret_cast<const BOOL*>(values), count);
}

int32_t CreateVertexShader(void* device, const uint32_t* code, void** shader) {
    IDirect3DVertexShader9* s = nullptr;
    const HRESULT result = Dev(device)->CreateVertexShader(reinterpret_cast<const DWORD*>(code), &s);
    *shader = SUCCEEDED(result) ? s : nullptr;
    return result;
}
int32_t CreatePixelShader(void* device, const uint32_t* code, void** shader) {
    IDirect3DPixelShader9* s = nullptr;
    const HRESULT result = Dev(device)->CreatePixelShader(reinterpret_cast<const DWORD*>(code), &s);
    *shader = SUCCEEDED(result) ? s : nullptr;
    return result;
}
// Our element record has the device's layout (8 bytes, same field order).
static_assert(sizeof(D3D9_VERTEX_ELEMENT) == sizeof(D3DVERTEXELEMENT9));
int32_t CreateVertexDeclaration(void* device, const D3D9_VERTEX_ELEMENT* elements, void** declaration) {
    IDirect3DVertexDeclaration9* d = nullptr;
    const HRESULT result =
        Dev(device)->CreateVertexDeclaration(reinterpret_cast<const D3DVERTEXELEMENT9*>(elements), &d);
    *declaration = SUCCEEDED(result) ? d : nullptr;
    return result;
}
int32_t SetVertexDeclaration(void* device, void* declaration) {
    return Dev(device)->SetVertexDeclaration(static_cast<IDirect3DVertexDeclaration9*>(declaration));
}

int32_t CreateVolumeTexture(void* device, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                            uint32_t usage, uint32_t format, uint32_t pool, void** texture) {
    IDirect3DVolumeTexture9* t = nullptr;
    const HRESULT result = Dev(device)->CreateVolumeTexture(width, height, depth, levels, usage, D3DFORMAT(format),
                                                            D3DPOOL(pool), &t, nullptr);
    *texture = SUCCEEDED(result) ? t : nullptr;
    return result;
}

int32_t VolLockBox(void* texture, D3D9_LOCKED_BOX* locked) {
    D3DLOCKED_BOX box{};
    const HRESULT result = static_cast<IDirect3DVolumeTexture9*>(texture)->LockBox(0, &box, nullptr, 0);
    locked->RowPitch = box.RowPitch;
    locked->SlicePitch = box.SlicePitch;
    locked->Bits = box.pBits;
    return result;
}

int32_t VolUnlockBox(void* texture) { return static_cast<IDirect3DVolumeTexture9*>(texture)->UnlockBox(0); }

uint64_t Nanoseconds() { return Timer_CountToNanoseconds(Timer_GetPerformanceCount()); }

constexpr D3D9_API PlatformTable = {
    OpenModule, CloseModule, HasCreateEx, CreateEx, HasCreate, Create, CheckDeviceFormat, CheckDepthStencilMatch,
    CheckMultiSample, GetAdapterIdentifier, GetAdapterModeCount, GetAdapterDisplayMode, GetDeviceCaps,
    GetAdapterMonitor, CreateDevice, CreateDeviceEx, SetMaximumFrameLatency, TestCooperativeLevel, GetSwapChain,
    GetBackBuffer, DevGetDeviceCaps, SwapChainPresent, Present, BeginScene, EndScene, Clear, SetRenderState,
    SetSamplerState, SetTextureStageState, SetTexture, SetFVF, SetVertexShader, SetPixelShader, SetRenderTarget,
    SetDepthStencilSurface, SetViewport, SetScissorRect, SetDialogBoxMode, DrawPrimitiveUP, StretchRect, ColorFill,
    CreateTexture, CreateRenderTarget, CreateDepthStencilSurface, CreateOffscreenPlainSurface, UpdateSurface,
    UpdateTexture, GetRenderTargetData, TexGetSurfaceLevel, SurfLockRect, SurfUnlockRect, Release,
    SetVertexShaderConstantF, SetVertexShaderConstantI, SetVertexShaderConstantB, SetPixelShaderConstantF,
    SetPixelShaderConstantI, SetPixelShaderConstantB, CreateVertexShader, CreatePixelShader, CreateVertexDeclaration,
    SetVertexDeclaration, ShaderCodeWin_D3D9Base, ShaderCodeWin_D3D9Model, CreateVolumeTexture, VolLockBox,
    VolUnlockBox, Nanoseconds,
};

}  // namespace

const D3D9_API* D3D9Api_GetPlatformTable() { return &PlatformTable; }

}  // namespace Tovix
