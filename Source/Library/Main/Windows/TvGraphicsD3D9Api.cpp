// The Direct3D 9 call layer's table over the real interfaces: d3d9.dll is
// loaded by name, and every entry is one method call with the back end's
// records turned into the platform's.
#include "TvD3D9.h"
#include "TvTimer.h"
#include "TvWinAPI.h"

#include <d3d9.h>

namespace Tovix {

// Gives the portable Direct3D 9 back end a flat table of functions, so it can drive the real
// interfaces without including their headers. Control enters through D3D9Api_GetPlatformTable: the
// caller opens the module, makes the Direct3D object, makes a device from it, then passes that
// device back into the drawing and resource calls. Opaque handles are cast to interfaces on the
// way in, and made interfaces are cast back by Give on the way out. The module handle is the only
// state kept here; results go back as the runtime gave them, and lifetimes are the caller's to end
// with Release.
const char* ShaderCodeWin_D3D9Base();
const char* ShaderCodeWin_D3D9Model();

namespace {

using DIRECT3D_CREATE9 = IDirect3D9*(WINAPI*)(UINT sdkVersion);
using DIRECT3D_CREATE9_EX = HRESULT(WINAPI*)(UINT sdkVersion, IDirect3D9Ex** object);

// Null means not loaded. OpenModule and CloseModule are the only writers, and Entry depends on it
// for every lookup.
HMODULE D3D9Module = nullptr;

// Looks up an export by its undecorated name. Null covers both a module that is not loaded and an
// export it lacks, so callers cannot tell the two apart.
void* Entry(const char* name) {
    return D3D9Module != nullptr ? reinterpret_cast<void*>(GetProcAddress(D3D9Module, name)) : nullptr;
}

// The layer's opaque objects are the interfaces themselves. The extended
// object and device are kept as their plain interfaces, which they extend
// (the same pointer).
IDirect3D9* D3D(D3D9_DIRECT3D* object) { return reinterpret_cast<IDirect3D9*>(object); }
// Also used on devices made by CreateDeviceEx. That works because CreateDeviceEx converts to the
// plain interface before the handle is given out, so the type cast back here is the type that was
// stored.
IDirect3DDevice9* Dev(D3D9_DEVICE* object) { return reinterpret_cast<IDirect3DDevice9*>(object); }
IDirect3DSurface9* Surf(D3D9_SURFACE* object) { return reinterpret_cast<IDirect3DSurface9*>(object); }
// Serves plain, cube and volume textures alike: each of these interfaces derives singly from the
// base texture, so the pointer value is the same for all of them. Null stays null.
IDirect3DBaseTexture9* Base(D3D9_BASE_TEXTURE* object) { return reinterpret_cast<IDirect3DBaseTexture9*>(object); }
IDirect3DVolumeTexture9* Volume(D3D9_VOLUME_TEXTURE* object) {
    return reinterpret_cast<IDirect3DVolumeTexture9*>(object);
}

// A made interface as the layer's object of its kind (null when the call
// failed).
template <typename OBJECT, typename INTERFACE>
void Give(HRESULT result, INTERFACE* made, OBJECT** out) {
    *out = SUCCEEDED(result) ? reinterpret_cast<OBJECT*>(made) : nullptr;
}

// Returns either null, which the Direct3D calls taking an optional rectangle read as the whole
// surface, or the caller's own storage. That storage must therefore live until the Direct3D call
// has returned. Right and bottom are exclusive: {10, 20, 110, 70} covers 100 by 50 pixels.
const RECT* Rect(const D3D9_RECT* rect, RECT* out) {
    if (rect == nullptr) return nullptr;
    *out = RECT{rect->Left, rect->Top, rect->Right, rect->Bottom};
    return out;
}

// Builds the platform's record by value. The enumerations are plain casts with no range check, so
// the back end's numbers must already be Direct3D's own. The pointer is read without a null test.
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

// Copies just the limits the back end's record holds; a capability needed later has to be added
// both to that record and here. Shader versions stay in Direct3D's packed form, so they compare
// against D3DVS_VERSION and D3DPS_VERSION values.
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

// Repeated calls keep the handle already held and return 0 without loading again. Opens are
// therefore not counted: after two of them, a single CloseModule lets the library go.
int OpenModule() {
    if (D3D9Module == nullptr) D3D9Module = LoadLibraryW(L"d3d9.dll");
    return D3D9Module != nullptr ? 0 : -1;
}

// Interfaces made through the module run code inside it, so they must be released before this.
// Clearing the handle makes a second close harmless, makes Entry answer null, and lets OpenModule
// load again.
void CloseModule() {
    if (D3D9Module != nullptr) FreeLibrary(D3D9Module);
    D3D9Module = nullptr;
}

// Answers 0 until OpenModule has succeeded. It is the guard for CreateEx, which calls the export
// without testing it; the extended export is absent from Windows versions before Vista.
int HasCreateEx() { return Entry("Direct3DCreate9Ex") != nullptr ? 1 : 0; }
int HasCreate() { return Entry("Direct3DCreate9") != nullptr ? 1 : 0; }

// Needs HasCreateEx to have returned 1, since a null entry would be called as it stands. The
// object is converted to its plain interface before Give, because D3D later casts the handle back
// to exactly that type.
int32_t CreateEx(D3D9_DIRECT3D** direct3D) {
    auto create = reinterpret_cast<DIRECT3D_CREATE9_EX>(Entry("Direct3DCreate9Ex"));
    IDirect3D9Ex* object = nullptr;
    const HRESULT result = create(D3D_SDK_VERSION, &object);
    Give(result, static_cast<IDirect3D9*>(object), direct3D);
    return result;
}

// Needs HasCreate to have returned 1. This older export returns the object itself and no result
// code, so failure shows only as null and Give is not needed.
D3D9_DIRECT3D* Create() {
    return reinterpret_cast<D3D9_DIRECT3D*>(
        reinterpret_cast<DIRECT3D_CREATE9>(Entry("Direct3DCreate9"))(D3D_SDK_VERSION));
}

int32_t CheckDeviceFormat(D3D9_DIRECT3D* d3d, uint32_t adapter, uint32_t type, uint32_t adapterFormat, uint32_t usage,
                          uint32_t resourceType, uint32_t format) {
    return D3D(d3d)->CheckDeviceFormat(adapter, D3DDEVTYPE(type), D3DFORMAT(adapterFormat), usage,
                                       D3DRESOURCETYPE(resourceType), D3DFORMAT(format));
}

int32_t CheckDepthStencilMatch(D3D9_DIRECT3D* d3d, uint32_t adapter, uint32_t type, uint32_t adapterFormat,
                               uint32_t targetFormat, uint32_t depthFormat) {
    return D3D(d3d)->CheckDepthStencilMatch(adapter, D3DDEVTYPE(type), D3DFORMAT(adapterFormat),
                                            D3DFORMAT(targetFormat), D3DFORMAT(depthFormat));
}

// On success levels is a count, not the highest quality: 4 means that qualities 0 to 3 may be
// passed when a surface or device is created with this sample type.
int32_t CheckMultiSample(D3D9_DIRECT3D* d3d, uint32_t adapter, uint32_t type, uint32_t format, int windowed,
                         uint32_t samples, uint32_t* levels) {
    // Starts at zero so that levels receives a defined value even if the call fails without
    // writing one.
    DWORD quality = 0;
    const HRESULT result = D3D(d3d)->CheckDeviceMultiSampleType(adapter, D3DDEVTYPE(type), D3DFORMAT(format),
                                                               windowed, D3DMULTISAMPLE_TYPE(samples), &quality);
    *levels = quality;
    return result;
}

// The zeroed record gives empty strings when the call fails without filling it. lstrcpynA copies
// at most D3D9_ADAPTER_TEXT_BYTES - 1 characters and then adds the terminator, so a longer name is
// cut short but still ends properly. Both destination arrays must have room for that many bytes.
int32_t GetAdapterIdentifier(D3D9_DIRECT3D* d3d, uint32_t adapter, D3D9_ADAPTER_IDENTIFIER* out) {
    D3DADAPTER_IDENTIFIER9 id{};
    const HRESULT result = D3D(d3d)->GetAdapterIdentifier(adapter, 0, &id);
    lstrcpynA(out->Driver, id.Driver, D3D9_ADAPTER_TEXT_BYTES);
    lstrcpynA(out->Description, id.Description, D3D9_ADAPTER_TEXT_BYTES);
    return result;
}

uint32_t GetAdapterModeCount(D3D9_DIRECT3D* d3d, uint32_t adapter, uint32_t format) {
    return D3D(d3d)->GetAdapterModeCount(adapter, D3DFORMAT(format));
}

// The output is written whatever the result, so the caller must look at the return value; a failed
// call that left the record alone shows as a mode of 0 by 0.
int32_t GetAdapterDisplayMode(D3D9_DIRECT3D* d3d, uint32_t adapter, D3D9_DISPLAY_MODE* out) {
    D3DDISPLAYMODE mode{};
    const HRESULT result = D3D(d3d)->GetAdapterDisplayMode(adapter, &mode);
    *out = D3D9_DISPLAY_MODE{mode.Width, mode.Height, mode.RefreshRate, uint32_t(mode.Format)};
    return result;
}

// The output is filled even on failure, from a record zeroed beforehand, so an untouched record
// reads as no capabilities and zero limits. This one asks the adapter before any device exists;
// DevGetDeviceCaps asks a live device.
int32_t GetDeviceCaps(D3D9_DIRECT3D* d3d, uint32_t adapter, uint32_t type, D3D9_CAPS* out) {
    D3DCAPS9 caps{};
    const HRESULT result = D3D(d3d)->GetDeviceCaps(adapter, D3DDEVTYPE(type), &caps);
    Caps(caps, out);
    return result;
}

// The result is an HMONITOR carried as a plain pointer. It is a system handle and not an
// interface, so it must never be given to Release.
void* GetAdapterMonitor(D3D9_DIRECT3D* d3d, uint32_t adapter) { return D3D(d3d)->GetAdapterMonitor(adapter); }

int32_t CreateDevice(D3D9_DIRECT3D* d3d, uint32_t adapter, uint32_t type, void* focus, uint32_t behaviour,
                     D3D9_PRESENT_PARAMS* params, D3D9_DEVICE** device) {
    // The runtime may fill in values here, such as a back buffer size given as zero. It does so in
    // this local copy, and nothing is carried back to the caller's params.
    D3DPRESENT_PARAMETERS p = Params(params);
    IDirect3DDevice9* made = nullptr;
    const HRESULT result =
        D3D(d3d)->CreateDevice(adapter, D3DDEVTYPE(type), static_cast<HWND>(focus), behaviour, &p, &made);
    Give(result, made, device);
    return result;
}

// Needs a Direct3D object that came from CreateEx, because the handle is cast down to the extended
// interface with no check. A null mode is for a windowed device; a full-screen one needs a mode,
// which should agree with the size and format in params.
int32_t CreateDeviceEx(D3D9_DIRECT3D* d3d, uint32_t adapter, uint32_t type, void* focus, uint32_t behaviour,
                       D3D9_PRESENT_PARAMS* params, const D3D9_DISPLAY_MODE* mode, D3D9_DEVICE** device) {
    D3DPRESENT_PARAMETERS p = Params(params);
    D3DDISPLAYMODEEX full{};
    if (mode != nullptr) {
        // The runtime uses Size to recognise the structure, so it must be set before the call.
        // With no mode the record stays zeroed and is not passed at all.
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
    // Converted to the plain device first, so that Dev can cast the stored handle straight back.
    Give(result, static_cast<IDirect3DDevice9*>(made), device);
    return result;
}

// Valid only on a device made by CreateDeviceEx: the downcast is unchecked, and a plain device has
// no such method behind it.
int32_t SetMaximumFrameLatency(D3D9_DEVICE* device, uint32_t frames) {
    return static_cast<IDirect3DDevice9Ex*>(Dev(device))->SetMaximumFrameLatency(frames);
}

// The code itself carries the answer: D3DERR_DEVICELOST while the device cannot be restored,
// D3DERR_DEVICENOTRESET once it can. The table fills no reset entry, so recovery through this
// layer means releasing the device and making another.
int32_t TestCooperativeLevel(D3D9_DEVICE* device) { return Dev(device)->TestCooperativeLevel(); }

// Success adds a reference that the caller must drop with Release. The same holds for the other
// getters that hand out an interface: the back buffer, the depth surface, and the texture and cube
// surfaces.
int32_t GetSwapChain(D3D9_DEVICE* device, uint32_t index, D3D9_SWAP_CHAIN** swapChain) {
    IDirect3DSwapChain9* chain = nullptr;
    const HRESULT result = Dev(device)->GetSwapChain(index, &chain);
    Give(result, chain, swapChain);
    return result;
}

int32_t GetBackBuffer(D3D9_DEVICE* device, uint32_t chain, uint32_t index, D3D9_SURFACE** surface) {
    IDirect3DSurface9* s = nullptr;
    const HRESULT result = Dev(device)->GetBackBuffer(chain, index, D3DBACKBUFFER_TYPE_MONO, &s);
    Give(result, s, surface);
    return result;
}

int32_t DevGetDeviceCaps(D3D9_DEVICE* device, D3D9_CAPS* out) {
    D3DCAPS9 caps{};
    const HRESULT result = Dev(device)->GetDeviceCaps(&caps);
    Caps(caps, out);
    return result;
}

int32_t SwapChainPresent(D3D9_SWAP_CHAIN* chain, const D3D9_RECT* source, const D3D9_RECT* destination, void* window) {
    // Two separate locals, as both rectangles are read during the one call. They may stay
    // uninitialised, because Rect returns the address of a local only after writing it.
    RECT s, d;
    return reinterpret_cast<IDirect3DSwapChain9*>(chain)->Present(Rect(source, &s), Rect(destination, &d),
                                                                  static_cast<HWND>(window), nullptr, 0);
}

// Presents the whole back buffer through the device. A null window leaves the choice to the
// device's own presentation window; SwapChainPresent is the way to present a part.
int32_t Present(D3D9_DEVICE* device, void* window) {
    return Dev(device)->Present(nullptr, nullptr, static_cast<HWND>(window), nullptr);
}

int32_t BeginScene(D3D9_DEVICE* device) { return Dev(device)->BeginScene(); }
int32_t EndScene(D3D9_DEVICE* device) { return Dev(device)->EndScene(); }

// Direct3D wants count and pointer to agree: 0 with null clears the whole viewport, 1 with a
// rectangle clears that part of it. D3DRECT is a different type from RECT, though it holds the
// same four edges, so the conversion is made here instead of by Rect.
int32_t Clear(D3D9_DEVICE* device, const D3D9_RECT* rect, uint32_t flags, uint32_t color, float z, uint32_t stencil) {
    D3DRECT r{};
    if (rect != nullptr) r = D3DRECT{rect->Left, rect->Top, rect->Right, rect->Bottom};
    return Dev(device)->Clear(rect != nullptr ? 1 : 0, rect != nullptr ? &r : nullptr, flags, color, z, stencil);
}

// The value is passed as raw 32 bits. States that hold a float, such as depth bias, need the
// float's bit pattern: 1.0f goes in as 0x3F800000, not as 1. The same applies to float values
// among the sampler and texture stage states.
int32_t SetRenderState(D3D9_DEVICE* device, uint32_t state, uint32_t value) {
    return Dev(device)->SetRenderState(D3DRENDERSTATETYPE(state), value);
}
int32_t SetSamplerState(D3D9_DEVICE* device, uint32_t sampler, uint32_t type, uint32_t value) {
    return Dev(device)->SetSamplerState(sampler, D3DSAMPLERSTATETYPE(type), value);
}
int32_t SetTextureStageState(D3D9_DEVICE* device, uint32_t stage, uint32_t type, uint32_t value) {
    return Dev(device)->SetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(type), value);
}
// A null texture is passed through and unbinds the stage. The device holds its own reference while
// a texture is bound, so releasing one that is still bound does not destroy it yet.
int32_t SetTexture(D3D9_DEVICE* device, uint32_t stage, D3D9_BASE_TEXTURE* texture) {
    return Dev(device)->SetTexture(stage, Base(texture));
}
// Replaces the current vertex declaration, just as SetVertexDeclaration replaces the format set
// here; whichever came last describes the vertices.
int32_t SetFVF(D3D9_DEVICE* device, uint32_t fvf) { return Dev(device)->SetFVF(fvf); }
// Null returns vertex processing to the fixed-function pipeline; null in SetPixelShader does the
// same for pixels.
int32_t SetVertexShader(D3D9_DEVICE* device, D3D9_VERTEX_SHADER* shader) {
    return Dev(device)->SetVertexShader(reinterpret_cast<IDirect3DVertexShader9*>(shader));
}
int32_t SetPixelShader(D3D9_DEVICE* device, D3D9_PIXEL_SHADER* shader) {
    return Dev(device)->SetPixelShader(reinterpret_cast<IDirect3DPixelShader9*>(shader));
}
// Setting target 0 makes Direct3D reset the viewport to the full size of the new target, so
// SetViewport has to come after this call. Null switches off a target other than 0.
int32_t SetRenderTarget(D3D9_DEVICE* device, uint32_t index, D3D9_SURFACE* surface) {
    return Dev(device)->SetRenderTarget(index, Surf(surface));
}
int32_t SetDepthStencilSurface(D3D9_DEVICE* device, D3D9_SURFACE* surface) {
    return Dev(device)->SetDepthStencilSurface(Surf(surface));
}
int32_t SetViewport(D3D9_DEVICE* device, const D3D9_VIEWPORT* v) {
    const D3DVIEWPORT9 viewport{v->X, v->Y, v->Width, v->Height, v->MinZ, v->MaxZ};
    return Dev(device)->SetViewport(&viewport);
}
int32_t SetScissorRect(D3D9_DEVICE* device, const D3D9_RECT* rect) {
    RECT r;
    return Dev(device)->SetScissorRect(Rect(rect, &r));
}
int32_t SetDialogBoxMode(D3D9_DEVICE* device, int flag) { return Dev(device)->SetDialogBoxMode(flag); }

// Counts primitives, not vertices: 2 primitives read 6 vertices as a triangle list but 4 as a
// strip, each stride bytes apart. The data is consumed before the call returns, so the caller may
// reuse its buffer, but the binding of vertex stream 0 is lost.
int32_t DrawPrimitiveUP(D3D9_DEVICE* device, uint32_t type, uint32_t primitives, const void* vertices,
                        uint32_t stride) {
    return Dev(device)->DrawPrimitiveUP(D3DPRIMITIVETYPE(type), primitives, vertices, stride);
}

int32_t StretchRect(D3D9_DEVICE* device, D3D9_SURFACE* source, const D3D9_RECT* sourceRect, D3D9_SURFACE* destination,
                    const D3D9_RECT* destRect, uint32_t filter) {
    RECT s, d;
    return Dev(device)->StretchRect(Surf(source), Rect(sourceRect, &s), Surf(destination), Rect(destRect, &d),
                                    D3DTEXTUREFILTERTYPE(filter));
}

int32_t ColorFill(D3D9_DEVICE* device, D3D9_SURFACE* surface, const D3D9_RECT* rect, uint32_t color) {
    RECT r;
    return Dev(device)->ColorFill(Surf(surface), Rect(rect, &r), color);
}

// Levels of 0 asks for the full mip chain, so 256 by 64 gets 9 levels, down to 1 by 1. The final
// null in this and the other creation calls means that the resource is not shared.
int32_t CreateTexture(D3D9_DEVICE* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                      uint32_t format, uint32_t pool, D3D9_TEXTURE** texture) {
    IDirect3DTexture9* t = nullptr;
    const HRESULT result =
        Dev(device)->CreateTexture(width, height, levels, usage, D3DFORMAT(format), D3DPOOL(pool), &t, nullptr);
    Give(result, t, texture);
    return result;
}

// Samples and quality should be a pair that CheckMultiSample accepted for this format, with
// quality below the level count it reported.
int32_t CreateRenderTarget(D3D9_DEVICE* device, uint32_t width, uint32_t height, uint32_t format, uint32_t samples,
                           uint32_t quality, int lockable, D3D9_SURFACE** surface) {
    IDirect3DSurface9* s = nullptr;
    const HRESULT result = Dev(device)->CreateRenderTarget(width, height, D3DFORMAT(format),
                                                           D3DMULTISAMPLE_TYPE(samples), quality, lockable, &s, nullptr);
    Give(result, s, surface);
    return result;
}

int32_t CreateDepthStencilSurface(D3D9_DEVICE* device, uint32_t width, uint32_t height, uint32_t format,
                                  uint32_t samples, uint32_t quality, int discard, D3D9_SURFACE** surface) {
    IDirect3DSurface9* s = nullptr;
    const HRESULT result = Dev(device)->CreateDepthStencilSurface(
        width, height, D3DFORMAT(format), D3DMULTISAMPLE_TYPE(samples), quality, discard, &s, nullptr);
    Give(result, s, surface);
    return result;
}

int32_t CreateOffscreenPlainSurface(D3D9_DEVICE* device, uint32_t width, uint32_t height, uint32_t format,
                                    uint32_t pool, D3D9_SURFACE** surface) {
    IDirect3DSurface9* s = nullptr;
    const HRESULT result =
        Dev(device)->CreateOffscreenPlainSurface(width, height, D3DFORMAT(format), D3DPOOL(pool), &s, nullptr);
    Give(result, s, surface);
    return result;
}

// The copy does not scale: the source rectangle sets the size and x, y the destination's top left
// corner. A source of {0, 0, 64, 32} placed at 16, 8 fills 16, 8 to 80, 40. Direct3D requires the
// source in system memory and the destination in the default pool.
int32_t UpdateSurface(D3D9_DEVICE* device, D3D9_SURFACE* source, const D3D9_RECT* sourceRect, D3D9_SURFACE* destination,
                      int32_t x, int32_t y) {
    RECT s;
    const POINT point{x, y};
    return Dev(device)->UpdateSurface(Surf(source), Rect(sourceRect, &s), Surf(destination), &point);
}

// Any kind of texture: plain, cube or volume.
int32_t UpdateTexture(D3D9_DEVICE* device, D3D9_BASE_TEXTURE* source, D3D9_BASE_TEXTURE* destination) {
    // Source and destination must be of the same kind, with the source in system memory. Direct3D
    // copies only the parts of the source marked dirty since the last update.
    return Dev(device)->UpdateTexture(Base(source), Base(destination));
}

// Reads a target back to the processor. The destination must be a system-memory surface of the
// same size and format, and the target must not be multisampled.
int32_t GetRenderTargetData(D3D9_DEVICE* device, D3D9_SURFACE* target, D3D9_SURFACE* destination) {
    return Dev(device)->GetRenderTargetData(Surf(target), Surf(destination));
}

// The surface belongs to the texture and keeps it alive, so a surface reference left unreleased
// holds the whole texture in memory.
int32_t TexGetSurfaceLevel(D3D9_TEXTURE* texture, uint32_t level, D3D9_SURFACE** surface) {
    IDirect3DSurface9* s = nullptr;
    const HRESULT result = reinterpret_cast<IDirect3DTexture9*>(texture)->GetSurfaceLevel(level, &s);
    Give(result, s, surface);
    return result;
}

// With a rectangle, Bits points at its top left corner, not the surface's. Rows are Pitch bytes
// apart, which may exceed the width in bytes: with a pitch of 1024 and 4 bytes a pixel, pixel 3, 2
// is at 2 * 1024 + 3 * 4 = 2060. A successful lock must be ended by SurfUnlockRect.
int32_t SurfLockRect(D3D9_SURFACE* surface, D3D9_LOCKED_RECT* locked, const D3D9_RECT* rect, uint32_t flags) {
    RECT r;
    // Zeroed so that a lock which fails without writing hands back null bits and a pitch of 0
    // instead of stray values.
    D3DLOCKED_RECT l{};
    const HRESULT result = Surf(surface)->LockRect(&l, Rect(rect, &r), flags);
    locked->Pitch = l.Pitch;
    locked->Bits = l.pBits;
    return result;
}

int32_t SurfUnlockRect(D3D9_SURFACE* surface) { return Surf(surface)->UnlockRect(); }

// Takes any interface handle of this layer, since each interface begins with IUnknown at the same
// address. Null is not allowed. The return value is the remaining reference count, and the handle
// must not be used again once the caller's last reference is gone.
uint32_t Release(void* object) { return static_cast<IUnknown*>(object)->Release(); }

// Both first and count are in registers of four floats: first 4 with count 2 reads 8 floats into
// c4 and c5.
int32_t SetVertexShaderConstantF(D3D9_DEVICE* device, uint32_t first, const float* values, uint32_t count) {
    return Dev(device)->SetVertexShaderConstantF(first, values, count);
}
// As with floats, a register holds four values, so a count of 3 reads 12 integers.
int32_t SetVertexShaderConstantI(D3D9_DEVICE* device, uint32_t first, const int32_t* values, uint32_t count) {
    return Dev(device)->SetVertexShaderConstantI(first, reinterpret_cast<const int*>(values), count);
}
// Unlike the other two kinds, a boolean register is a single value, so a count of 3 reads just 3.
// The cast holds because BOOL is a 32-bit int.
int32_t SetVertexShaderConstantB(D3D9_DEVICE* device, uint32_t first, const int32_t* values, uint32_t count) {
    return Dev(device)->SetVertexShaderConstantB(first, reinterpret_cast<const BOOL*>(values), count);
}
int32_t SetPixelShaderConstantF(D3D9_DEVICE* device, uint32_t first, const float* values, uint32_t count) {
    return Dev(device)->SetPixelShaderConstantF(first, values, count);
}
int32_t SetPixelShaderConstantI(D3D9_DEVICE* device, uint32_t first, const int32_t* values, uint32_t count) {
    return Dev(device)->SetPixelShaderConstantI(first, reinterpret_cast<const int*>(values), count);
}
int32_t SetPixelShaderConstantB(D3D9_DEVICE* device, uint32_t first, const int32_t* values, uint32_t count) {
    return Dev(device)->SetPixelShaderConstantB(first, reinterpret_cast<const BOOL*>(values), count);
}

// No length is passed because compiled shader code carries its own end token; the array must be
// complete. The cast holds because DWORD is 32 bits on Windows.
int32_t CreateVertexShader(D3D9_DEVICE* device, const uint32_t* code, D3D9_VERTEX_SHADER** shader) {
    IDirect3DVertexShader9* s = nullptr;
    const HRESULT result = Dev(device)->CreateVertexShader(reinterpret_cast<const DWORD*>(code), &s);
    Give(result, s, shader);
    return result;
}
int32_t CreatePixelShader(D3D9_DEVICE* device, const uint32_t* code, D3D9_PIXEL_SHADER** shader) {
    IDirect3DPixelShader9* s = nullptr;
    const HRESULT result = Dev(device)->CreatePixelShader(reinterpret_cast<const DWORD*>(code), &s);
    Give(result, s, shader);
    return result;
}
// Our element record has the device's layout (8 bytes, same field order).
static_assert(sizeof(D3D9_VERTEX_ELEMENT) == sizeof(D3DVERTEXELEMENT9));
// The array must end with the D3DDECL_END element, as no count is passed. The size check above
// does not notice fields that change places, so an edit to the record has to keep the device's
// order by hand.
int32_t CreateVertexDeclaration(D3D9_DEVICE* device, const D3D9_VERTEX_ELEMENT* elements,
                                D3D9_VERTEX_DECLARATION** declaration) {
    IDirect3DVertexDeclaration9* d = nullptr;
    const HRESULT result =
        Dev(device)->CreateVertexDeclaration(reinterpret_cast<const D3DVERTEXELEMENT9*>(elements), &d);
    Give(result, d, declaration);
    return result;
}
int32_t SetVertexDeclaration(D3D9_DEVICE* device, D3D9_VERTEX_DECLARATION* declaration) {
    return Dev(device)->SetVertexDeclaration(reinterpret_cast<IDirect3DVertexDeclaration9*>(declaration));
}

int32_t CreateVolumeTexture(D3D9_DEVICE* device, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                            uint32_t usage, uint32_t format, uint32_t pool, D3D9_VOLUME_TEXTURE** texture) {
    IDirect3DVolumeTexture9* t = nullptr;
    const HRESULT result = Dev(device)->CreateVolumeTexture(width, height, depth, levels, usage, D3DFORMAT(format),
                                                            D3DPOOL(pool), &t, nullptr);
    Give(result, t, texture);
    return result;
}

// Locks the whole of level 0 and no other level. Texel x, y, z lies at z * SlicePitch + y *
// RowPitch + x times the texel size: with pitches of 1024 and 64 and 4-byte texels, 1, 2, 3 is at
// 3072 + 128 + 4 = 3204. VolUnlockBox ends the same level.
int32_t VolLockBox(D3D9_VOLUME_TEXTURE* texture, D3D9_LOCKED_BOX* locked) {
    D3DLOCKED_BOX box{};
    const HRESULT result = Volume(texture)->LockBox(0, &box, nullptr, 0);
    locked->RowPitch = box.RowPitch;
    locked->SlicePitch = box.SlicePitch;
    locked->Bits = box.pBits;
    return result;
}

int32_t VolUnlockBox(D3D9_VOLUME_TEXTURE* texture) { return Volume(texture)->UnlockBox(0); }

uint64_t Nanoseconds() { return Timer_CountToNanoseconds(Timer_GetPerformanceCount()); }
// When no depth surface is set the call fails with D3DERR_NOTFOUND, and Give then leaves the
// output null.
int32_t GetDepthStencilSurface(D3D9_DEVICE* device, D3D9_SURFACE** surface) {
    IDirect3DSurface9* s = nullptr;
    const HRESULT result = Dev(device)->GetDepthStencilSurface(&s);
    Give(result, s, surface);
    return result;
}
// One edge length is enough, as the six faces are square and equal in size.
int32_t CreateCubeTexture(D3D9_DEVICE* device, uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                          uint32_t pool, D3D9_CUBE_TEXTURE** texture) {
    IDirect3DCubeTexture9* t = nullptr;
    const HRESULT result =
        Dev(device)->CreateCubeTexture(edge, levels, usage, D3DFORMAT(format), D3DPOOL(pool), &t, nullptr);
    Give(result, t, texture);
    return result;
}
// Faces run from 0 to 5 in the order +X, -X, +Y, -Y, +Z, -Z, so face 3 is -Y. The number is cast
// without a check.
int32_t CubeTexGetCubeMapSurface(D3D9_CUBE_TEXTURE* texture, uint32_t face, uint32_t level, D3D9_SURFACE** surface) {
    IDirect3DSurface9* s = nullptr;
    const HRESULT result =
        reinterpret_cast<IDirect3DCubeTexture9*>(texture)->GetCubeMapSurface(D3DCUBEMAP_FACES(face), level, &s);
    Give(result, s, surface);
    return result;
}

// Filled by position, so the order must match the fields of D3D9_API exactly. The compiler catches
// a slip only where signatures differ: BeginScene and EndScene, or SetSamplerState and
// SetTextureStageState, could change places unnoticed. Being constexpr, the table is ready before
// any static constructor runs.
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
    VolUnlockBox, Nanoseconds, GetDepthStencilSurface, CreateCubeTexture, CubeTexGetCubeMapSurface,
};

}  // namespace

// The table is constant and lives as long as the program, so the pointer may be kept and is never
// freed. Fetching it loads nothing; OpenModule must still succeed before an object is created.
const D3D9_API* D3D9Api_GetPlatformTable() { return &PlatformTable; }

}  // namespace Tovix
