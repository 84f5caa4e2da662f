// The counted Direct3D 11 call layer over the platform's raw operations.
#include "TvD3D11Api.h"

#include "TvLog.h"

namespace Tovix {

// Passes Direct3D 11 and DXGI operations to a replaceable table of function pointers, filling in
// the shared factory, device or context from this one object. Start-up loads d3d11.dll, then
// dxgi.dll, then makes the factory; the libraries are closed only after the objects made from them
// are gone. The device and context wrappers hand their slot on unchecked, so the device has to
// exist first. Successful creations of counted kinds raise a counter and the matching release
// lowers it, so the count log shows what is still held.
D3D11_DEVICE_OBJECTS D3D11Objects;

namespace {

// Only the pointer is kept, so a table handed to D3D11Api_SetCalls has to stay alive as long as it
// is installed.
const D3D11_PLATFORM_CALLS* CallsOverride = nullptr;
bool CallsOverridden = false;

using D3D11Shared::Calls;

void LogIf(int logFlag, const char16_t* text) {
    if (logFlag) Log_AddTextUTF16(text);
}

// The success or failure word after a step's log line.
void LogOutcome(int logFlag, bool success) { LogIf(logFlag, success ? u"成功\n" : u"失敗\n"); }

void Raise(D3D11_COUNTER counter, D3D11_RESULT result) { D3D11Api_CountCreated(counter, result); }

uint32_t CountedRelease(D3D11_COUNTER counter, void* object) { return D3D11Api_CountedRelease(counter, object); }

// Takes the slot by reference so that it ends up null: a second release of the same slot then does
// nothing. No counter changes here, so it suits only objects that were not counted when made.
template <typename T>
void ReleaseAndClear(T*& object) {
    if (object == nullptr) return;
    Calls().Release(object);
    object = nullptr;
}

void ReleaseContext(D3D11_CONTEXT*& context) {
    if (context == nullptr) return;
    // A context holds references to whatever is bound to it, and Direct3D 11 may put off
    // destroying objects until a flush. Clearing the state first drops those references, and the
    // flush then lets the destruction go through before the context itself is released.
    Calls().CtxClearState(context);
    Calls().CtxFlush(context);
    ReleaseAndClear(context);
}

// One step of the factory's fall-back: its entry point, then the factory.
D3D11_FACTORY* TryFactory(int logFlag, D3D11_FACTORY_KIND kind, const char16_t* addressLine, const char* entryName,
                          const char16_t* createLine) {
    LogIf(logFlag, addressLine);
    void* entry = Calls().FindEntry(D3D11Objects.DXGIModule, entryName);
    LogOutcome(logFlag, entry != nullptr);
    // A DXGI too old to export this entry point is an expected case: null sends
    // D3D11Api_CreateDXGIFactory on to the next older kind.
    if (entry == nullptr) return nullptr;
    LogIf(logFlag, createLine);
    D3D11_FACTORY* factory = nullptr;
    const D3D11_RESULT result = Calls().CreateFactory(entry, kind, &factory);
    // Any nonzero result counts as failure. Forcing the pointer to null lets both the log line and
    // the caller judge by the pointer alone.
    if (result != 0) factory = nullptr;
    LogOutcome(logFlag, factory != nullptr);
    return factory;
}

// The lowest count a format and the depth format accept, from `count` down;
// the level count that ended the loop goes to `levels`.
int FitSampleCount(uint32_t format, uint32_t* count, uint32_t* quality, int strict, uint32_t* levels) {
    // Steps down one count at a time, so a request for 8 on hardware that takes 4 asks for 8, 7,
    // 6, 5 and 4 and stops with *count at 4. In strict mode only the first count is asked for.
    for (;;) {
        *levels = 0;
        const D3D11_RESULT result =
            Calls().DevCheckMultisampleQualityLevels(D3D11Objects.Device, format, *count, levels);
        // Both tests are needed: Direct3D can report success and still give 0 quality levels,
        // which means the format does not take this sample count.
        if (result == 0 && *levels > 0) return 0;
        if (strict) {
            *quality = 0;
            // The strict refusal sets the quality to 0 but leaves *count as requested.
            return -1;
        }
        // Reaching 1 means no multisampling, which needs no query and counts as success. Callers
        // pass a count above 1; from 0 the unsigned decrement would wrap round to a huge count.
        if (--*count <= 1) {
            *count = 1;
            return 0;
        }
    }
}

}  // namespace

void D3D11Api_CountCreated(D3D11_COUNTER counter, D3D11_RESULT result) {
    // Only a result of exactly 0 counts. A nonzero success code such as S_FALSE, which Direct3D
    // gives when a create call merely validates a description, made no object that a later release
    // could balance.
    if (result == 0) ++D3D11Objects.Counters[counter];
}

// The counter follows references handed out, not distinct objects: it drops by one per call, even
// if the object lives on through other references. Null leaves the counter alone and returns 0;
// otherwise the result is what the table's Release returns.
uint32_t D3D11Api_CountedRelease(D3D11_COUNTER counter, void* object) {
    if (object == nullptr) return 0;
    --D3D11Objects.Counters[counter];
    return Calls().Release(object);
}

// Needs an installed table or a platform that has one, because the pointer is dereferenced without
// a test. Code that may run on a platform without Direct3D 11 checks for a table first, as
// D3D11Api_EnsureSystemLibraries does.
const D3D11_PLATFORM_CALLS& D3D11Api_Calls() {
    return *(CallsOverridden ? CallsOverride : D3D11Platform_GetCalls());
}

// Returns the table that was in use, so a caller can put it back later; null goes back to the
// platform's own. Objects already made are neither released nor moved over, so swap tables while
// none are held.
const D3D11_PLATFORM_CALLS* D3D11Api_SetCalls(const D3D11_PLATFORM_CALLS* calls) {
    const D3D11_PLATFORM_CALLS* previous = CallsOverridden ? CallsOverride : D3D11Platform_GetCalls();
    CallsOverride = calls;
    CallsOverridden = calls != nullptr;
    return previous;
}

// Does nothing where there is no table at all, which lets it be called before it is known whether
// the platform has Direct3D 11.
void D3D11Api_EnsureSystemLibraries() {
    if (CallsOverridden || D3D11Platform_GetCalls() != nullptr) Calls().EnsureSystemLibraries();
}

// ---------------------------------------------------------------------------
// Libraries and factory.

int D3D11Api_LoadD3D11Dll() {
    Log_AddTextUTF16(u"d3d11.dll の読み込み.... ");
    // A platform without Direct3D 11 offers no calls: the load fails there.
    const bool available = CallsOverridden || D3D11Platform_GetCalls() != nullptr;
    // Without a table the module stays null, so the log and the return value report a failed load
    // just as for a missing library.
    D3D11Objects.D3D11Module = available ? Calls().OpenLibrary(u"d3d11.dll") : nullptr;
    LogOutcome(1, D3D11Objects.D3D11Module != nullptr);
    return D3D11Objects.D3D11Module != nullptr ? 0 : -1;
}

// Comes after a successful D3D11Api_LoadD3D11Dll, since it uses the call table without the
// availability test made there. On failure it undoes that earlier load too, leaving both modules
// null.
int D3D11Api_LoadDXGIDll(int logFlag) {
    LogIf(logFlag, u"dxgi.dll の読み込み.... ");
    D3D11Objects.DXGIModule = Calls().OpenLibrary(u"dxgi.dll");
    LogOutcome(logFlag, D3D11Objects.DXGIModule != nullptr);
    if (D3D11Objects.DXGIModule != nullptr) return 0;
    // Without DXGI the device cannot present: d3d11.dll is of no use alone.
    if (D3D11Objects.D3D11Module != nullptr) Calls().CloseLibrary(D3D11Objects.D3D11Module);
    // Clearing the slot keeps a later D3D11Api_FreeD3D11Dll from closing the same module a second
    // time.
    D3D11Objects.D3D11Module = nullptr;
    return -1;
}

int D3D11Api_FreeD3D11Dll() {
    if (D3D11Objects.D3D11Module == nullptr) return 0;
    Log_AddTextUTF16(u"d3d11.dll の解放 1\n");
    Calls().CloseLibrary(D3D11Objects.D3D11Module);
    D3D11Objects.D3D11Module = nullptr;
    return 0;
}

// Release the factories before this: their code lives in the library being closed. With no module
// loaded it returns 0 and logs nothing, so it can be repeated.
int D3D11Api_FreeDXGIDll(int logFlag) {
    if (D3D11Objects.DXGIModule == nullptr) return 0;
    LogIf(logFlag, u"dxgi.dll の解放 1\n");
    Calls().CloseLibrary(D3D11Objects.DXGIModule);
    D3D11Objects.DXGIModule = nullptr;
    return 0;
}

int D3D11Api_CreateDXGIFactory(int logFlag) {
    // A repeated call drops the previous factories first. It also leaves the slots null if the
    // attempts below all fail.
    D3D11Api_ReleaseDXGIFactory();
    D3D11_FACTORY* factory =
        TryFactory(logFlag, D3D11_FACTORY_2, u"API CreateDXGIFactory2 のアドレスを取得します.... ",
                   "CreateDXGIFactory2", u"IDXGIFactory2 を作成します.... ");
    // Factory2 and Factory1 are not references of their own but the same pointer that later goes
    // into Factory. They record which kind was obtained: if only the second attempt works, Factory
    // equals Factory1 and Factory2 is null; if only the last one works, both are null.
    D3D11Objects.Factory2 = factory;
    if (factory == nullptr) {
        factory = TryFactory(logFlag, D3D11_FACTORY_1, u"API CreateDXGIFactory1 のアドレスを取得します.... ",
                             "CreateDXGIFactory1", u"IDXGIFactory1 を作成します.... ");
        D3D11Objects.Factory1 = factory;
    }
    if (factory == nullptr) {
        factory = TryFactory(logFlag, D3D11_FACTORY_0, u"API CreateDXGIFactory のアドレスを取得します.... ",
                             "CreateDXGIFactory", u"IDXGIFactory を作成します.... ");
        // Only the loss of the oldest kind is an error, as nothing is left to fall back to.
        if (factory == nullptr) return -1;
    }
    D3D11Objects.Factory = factory;
    LogIf(logFlag, u"API CreateDXGIFactory6 のアドレスを取得します.... ");
    D3D11_FACTORY6* factory6 = nullptr;
    // No entry point is looked up here: the factory just made is asked for its newer interface.
    // The interface is optional, so a failed query leaves Factory6 null and the function still
    // returns 0.
    if (Calls().FactoryQuery6(factory, &factory6) != 0) factory6 = nullptr;
    D3D11Objects.Factory6 = factory6;
    LogOutcome(logFlag, factory6 != nullptr);
    return 0;
}

// Factory1 and Factory2 share Factory's single reference, so they are only set to null; releasing
// them as well would give back one reference twice. Factory6 came from its own query and is
// released separately.
int D3D11Api_ReleaseDXGIFactory() {
    ReleaseAndClear(D3D11Objects.Factory);
    D3D11Objects.Factory1 = nullptr;
    D3D11Objects.Factory2 = nullptr;
    ReleaseAndClear(D3D11Objects.Factory6);
    return 0;
}

int D3D11Api_FactoryExists() { return D3D11Objects.Factory != nullptr ? 1 : 0; }
int D3D11Api_Factory6Exists() { return D3D11Objects.Factory6 != nullptr ? 1 : 0; }

D3D11_RESULT D3D11Api_FactoryEnumAdapters(uint32_t index, D3D11_ADAPTER** adapter) {
    return Calls().FactoryEnumAdapters(D3D11Objects.Factory, index, adapter);
}

// Factory6 is null where the query for it failed, so test D3D11Api_Factory6Exists first and use
// D3D11Api_FactoryEnumAdapters otherwise.
D3D11_RESULT D3D11Api_Factory6EnumAdapterByGpuPreference(uint32_t index, D3D11_ADAPTER** adapter) {
    return Calls().Factory6EnumAdapterByGpuPreference(D3D11Objects.Factory6, index, adapter);
}

D3D11_RESULT D3D11Api_FactoryMakeWindowAssociation(void* window, uint32_t flags) {
    return Calls().FactoryMakeWindowAssociation(D3D11Objects.Factory, window, flags);
}

// Uses the oldest creation path, whichever kind of factory is in the slot. Swap chains have no
// counter, so neither this nor the window-handle form below changes the counts.
D3D11_RESULT D3D11Api_FactoryCreateSwapChain(const D3D11_SWAP_CHAIN_DESC_* desc, D3D11_SWAP_CHAIN** chain) {
    return Calls().FactoryCreateSwapChain(D3D11Objects.Factory, D3D11_FACTORY_0, D3D11Objects.Device, desc, chain);
}

// Needs Factory2, which is null when D3D11Api_CreateDXGIFactory fell back to an older kind.
D3D11_RESULT D3D11Api_Factory2CreateSwapChainForHwnd(const D3D11_SWAP_CHAIN_DESC_* desc,
                                                     D3D11_SWAP_CHAIN** chain) {
    return Calls().FactoryCreateSwapChain(D3D11Objects.Factory2, D3D11_FACTORY_2, D3D11Objects.Device, desc, chain);
}

D3D11_RESULT D3D11Api_AdapterEnumOutputs(D3D11_ADAPTER* adapter, uint32_t index, D3D11_OUTPUT** output) {
    return Calls().AdapterEnumOutputs(adapter, index, output);
}

D3D11_RESULT D3D11Api_AdapterGetDesc(D3D11_ADAPTER* adapter, D3D11_ADAPTER_DESC_* desc) {
    return Calls().AdapterGetDesc(adapter, desc);
}

D3D11_RESULT D3D11Api_OutputGetDesc(D3D11_OUTPUT* output, D3D11_OUTPUT_DESC_* desc) {
    return Calls().OutputGetDesc(output, desc);
}

D3D11_RESULT D3D11Api_OutputWaitForVBlank(D3D11_OUTPUT* output) { return Calls().OutputWaitForVBlank(output); }

void D3D11Api_Texture2DGetDesc(D3D11_TEXTURE2D* texture, D3D11_TEX2D_DESC* desc) {
    Calls().Texture2DGetDesc(texture, desc);
}

// ---------------------------------------------------------------------------
// The device.

int D3D11Api_DeviceExists() { return D3D11Objects.Device != nullptr ? 1 : 0; }

// Contexts go first, while the device they belong to is still held, and the factory goes last.
// Each slot is null afterwards, so a second call finds nothing to release. Buffers, textures and
// views are not released here and the counters are not reset; the two libraries stay loaded.
int D3D11Api_ReleaseDevice() {
    ReleaseContext(D3D11Objects.DeferredContext);
    ReleaseContext(D3D11Objects.Context);
    ReleaseAndClear(D3D11Objects.DXGIDevice1);
    ReleaseAndClear(D3D11Objects.Device);
    ReleaseAndClear(D3D11Objects.Adapter);
    // The loop variable is a reference to the pointer, so the array slot itself is cleared rather
    // than a copy.
    for (D3D11_ADAPTER*& view : D3D11Objects.AdapterViews) ReleaseAndClear(view);
    D3D11Api_ReleaseDXGIFactory();
    return 0;
}

D3D11_RESULT D3D11Api_DevCheckFormatSupport(uint32_t format, uint32_t* support) {
    return Calls().DevCheckFormatSupport(D3D11Objects.Device, format, support);
}

// Fits a requested sample count and quality to what both the colour format and a 16-bit depth
// buffer accept, writing the result back through the pointers. Returns -1 only in strict mode,
// when one of the two refuses the exact count.
int D3D11Api_DevFitMultiSample(uint32_t format, uint32_t* count, uint32_t* quality, int strict) {
    // A count of 0 or 1 becomes plain single sampling without asking the device, in strict mode
    // too.
    if (*count <= 1) {
        *count = 1;
        *quality = 0;
        return 0;
    }
    uint32_t colorLevels = 0, depthLevels = 0;
    if (FitSampleCount(format, count, quality, strict, &colorLevels) != 0) return -1;
    // The depth search starts from the count the colour format settled on, so it can only lower it
    // further. It is skipped once colour has dropped to 1.
    if (*count > 1 && FitSampleCount(DXGI_FMT_D16_UNORM, count, quality, strict, &depthLevels) != 0) return -1;
    // Has to return before the limit is worked out: a level count may still be 0 here, and the
    // unsigned subtraction of 1 below would wrap.
    if (*count <= 1) {
        *quality = 0;
        return 0;
    }
    // Quality numbers start at 0, so the highest usable one is the level count minus 1. With 3
    // colour levels and 2 depth levels the limit is 1, and a requested quality of 5 becomes 1.
    const uint32_t limit = (colorLevels < depthLevels ? colorLevels : depthLevels) - 1;
    if (*quality > limit) *quality = limit;
    return 0;
}

// The create wrappers from here on make the call, count it if it succeeded and return the result
// unchanged. Each has a matching release function below that lowers the same counter.
D3D11_RESULT D3D11Api_DevCreateBuffer(const D3D11_BUFFER_DESC_* desc, const D3D11_INIT_DATA* data,
                                      D3D11_BUFFER** buffer) {
    const D3D11_RESULT result = Calls().DevCreateBuffer(D3D11Objects.Device, desc, data, buffer);
    Raise(D3D11_COUNT_BUFFER, result);
    return result;
}

D3D11_RESULT D3D11Api_DevCreateTexture2D(const D3D11_TEX2D_DESC* desc, const D3D11_INIT_DATA* data,
                                         D3D11_TEXTURE2D** texture) {
    const D3D11_RESULT result = Calls().DevCreateTexture2D(D3D11Objects.Device, desc, data, texture);
    Raise(D3D11_COUNT_TEXTURE2D, result);
    return result;
}

D3D11_RESULT D3D11Api_DevCreateTexture3D(const D3D11_TEX3D_DESC* desc, const D3D11_INIT_DATA* data,
                                         D3D11_TEXTURE3D** texture) {
    const D3D11_RESULT result = Calls().DevCreateTexture3D(D3D11Objects.Device, desc, data, texture);
    Raise(D3D11_COUNT_TEXTURE3D, result);
    return result;
}

// A view is counted apart from its resource and keeps its own reference to it, so releasing the
// texture alone does not free its memory while the view lives.
D3D11_RESULT D3D11Api_DevCreateShaderResourceView(D3D11_RESOURCE* resource, const D3D11_VIEW_DESC_* desc,
                                                  D3D11_SRV** view) {
    const D3D11_RESULT result = Calls().DevCreateShaderResourceView(D3D11Objects.Device, resource, desc, view);
    Raise(D3D11_COUNT_SRV, result);
    return result;
}

D3D11_RESULT D3D11Api_DevCreateRenderTargetView(D3D11_RESOURCE* resource, const D3D11_VIEW_DESC_* desc,
                                                D3D11_RTV** view) {
    const D3D11_RESULT result = Calls().DevCreateRenderTargetView(D3D11Objects.Device, resource, desc, view);
    Raise(D3D11_COUNT_RTV, result);
    return result;
}

D3D11_RESULT D3D11Api_DevCreateDepthStencilView(D3D11_RESOURCE* resource, const D3D11_VIEW_DESC_* desc,
                                                D3D11_DSV** view) {
    const D3D11_RESULT result = Calls().DevCreateDepthStencilView(D3D11Objects.Device, resource, desc, view);
    Raise(D3D11_COUNT_DSV, result);
    return result;
}

// The counter is chosen by the function called, not by the object, so an object has to go through
// the release function of its own kind or two counts end up wrong.
uint32_t D3D11Api_ReleaseBuffer(D3D11_BUFFER* object) { return CountedRelease(D3D11_COUNT_BUFFER, object); }
uint32_t D3D11Api_ReleaseTexture2D(D3D11_TEXTURE2D* object) { return CountedRelease(D3D11_COUNT_TEXTURE2D, object); }
uint32_t D3D11Api_ReleaseTexture3D(D3D11_TEXTURE3D* object) { return CountedRelease(D3D11_COUNT_TEXTURE3D, object); }
uint32_t D3D11Api_ReleaseShaderResourceView(D3D11_SRV* object) { return CountedRelease(D3D11_COUNT_SRV, object); }
uint32_t D3D11Api_ReleaseRenderTargetView(D3D11_RTV* object) { return CountedRelease(D3D11_COUNT_RTV, object); }
uint32_t D3D11Api_ReleaseDepthStencilView(D3D11_DSV* object) { return CountedRelease(D3D11_COUNT_DSV, object); }

// For objects without a counter, such as swap chains, outputs and adapters. A counted object
// released here would stay in the count log as if it were still held.
uint32_t D3DApi_ReleaseObject(void* object) { return object != nullptr ? Calls().Release(object) : 0; }

// ---------------------------------------------------------------------------
// The immediate context.

void D3D11Api_CtxClearRenderTargetView(D3D11_RTV* view, const float* color) {
    Calls().CtxClearRenderTargetView(D3D11Objects.Context, view, color);
}

void D3D11Api_CtxClearDepthStencilView(D3D11_DSV* view, uint32_t flags, float depth, uint8_t stencil) {
    Calls().CtxClearDepthStencilView(D3D11Objects.Context, view, flags, depth, stencil);
}

void D3D11Api_CtxCopyResource(D3D11_RESOURCE* destination, D3D11_RESOURCE* source) {
    Calls().CtxCopyResource(D3D11Objects.Context, destination, source);
}

// The position is in the destination; the box selects the part of the source, and a null box takes
// the whole source subresource.
void D3D11Api_CtxCopySubresourceRegion(D3D11_RESOURCE* destination, uint32_t subresource, uint32_t x, uint32_t y,
                                       D3D11_RESOURCE* source, uint32_t sourceSubresource, const D3D11_BOX_* box) {
    Calls().CtxCopySubresourceRegion(D3D11Objects.Context, destination, subresource, x, y, source,
                                     sourceSubresource, box);
}

void D3D11Api_CtxResolveSubresource(D3D11_RESOURCE* destination, uint32_t subresource, D3D11_RESOURCE* source,
                                    uint32_t sourceSubresource, uint32_t format) {
    Calls().CtxResolveSubresource(D3D11Objects.Context, destination, subresource, source, sourceSubresource,
                                  format);
}

void D3D11Api_CtxUpdateSubresource(D3D11_RESOURCE* destination, uint32_t subresource, const D3D11_BOX_* box,
                                   const void* data, uint32_t rowPitch, uint32_t depthPitch) {
    Calls().CtxUpdateSubresource(D3D11Objects.Context, destination, subresource, box, data, rowPitch, depthPitch);
}

// The pointer in `mapped` is usable only after a successful result and until D3D11Api_CtxUnmap is
// called for the same subresource.
D3D11_RESULT D3D11Api_CtxMap(D3D11_RESOURCE* resource, uint32_t subresource, uint32_t type, D3D11_MAPPED* mapped) {
    return Calls().CtxMap(D3D11Objects.Context, resource, subresource, type, mapped);
}

void D3D11Api_CtxUnmap(D3D11_RESOURCE* resource, uint32_t subresource) {
    Calls().CtxUnmap(D3D11Objects.Context, resource, subresource);
}

// Replaces the whole set of targets: slots beyond `count` become unbound, and a null depth view
// unbinds the depth buffer.
void D3D11Api_CtxOMSetRenderTargets(uint32_t count, D3D11_RTV* const* views, D3D11_DSV* depth) {
    Calls().CtxOMSetRenderTargets(D3D11Objects.Context, count, views, depth);
}

// ---------------------------------------------------------------------------
// Swap chains.

D3D11_RESULT D3DApi_SurfaceOrSwapChainGetDesc(D3D11_SWAP_CHAIN* chain, D3D11_SWAP_CHAIN_DESC_* desc) {
    return Calls().SwapChainGetDesc(chain, desc);
}

// A successful call hands out a new reference to the back buffer and counts it as a 2D texture,
// although no texture was created. Give it back with D3D11Api_ReleaseTexture2D to keep the count
// balanced.
D3D11_RESULT D3D11Api_SwapChainGetBuffer(D3D11_SWAP_CHAIN* chain, uint32_t index, D3D11_TEXTURE2D** texture) {
    const D3D11_RESULT result = Calls().SwapChainGetBuffer(chain, index, texture);
    Raise(D3D11_COUNT_TEXTURE2D, result);
    return result;
}

// The output comes with a reference that is not counted; D3DApi_ReleaseObject gives it back.
D3D11_RESULT D3D11Api_SwapChainGetContainingOutput(D3D11_SWAP_CHAIN* chain, D3D11_OUTPUT** output) {
    return Calls().SwapChainGetContainingOutput(chain, output);
}

D3D11_RESULT D3D11Api_SwapChainPresent(D3D11_SWAP_CHAIN* chain, uint32_t syncInterval, uint32_t flags) {
    return Calls().SwapChainPresent(chain, syncInterval, flags);
}

// DXGI refuses to resize while references to the back buffers are held, so textures from
// D3D11Api_SwapChainGetBuffer and the views made on them have to be released first and fetched
// again afterwards.
D3D11_RESULT D3D11Api_SwapChainResizeBuffers(D3D11_SWAP_CHAIN* chain, uint32_t count, uint32_t width,
                                             uint32_t height, uint32_t format, uint32_t flags) {
    return Calls().SwapChainResizeBuffers(chain, count, width, height, format, flags);
}

// DXGI wants a chain back in windowed mode before its last release, so leave full screen here
// first. The output only matters when entering full screen and is null when leaving it.
D3D11_RESULT D3D11Api_SwapChainSetFullscreenState(D3D11_SWAP_CHAIN* chain, int32_t fullscreen,
                                                  D3D11_OUTPUT* output) {
    return Calls().SwapChainSetFullscreenState(chain, fullscreen, output);
}

// ---------------------------------------------------------------------------
// The count log.

namespace {

// The counters the log names, in its order. Geometry shaders are counted
// (the counter stays readable) but have no line of the log and no part in
// its total.
struct COUNTER_LINE {
    D3D11_COUNTER Counter;
    // Takes exactly one integer, the count.
    const char16_t* Format;
};
// The total is summed over these rows only, so a new counter needs a row here to appear in the log
// and in the total.
constexpr COUNTER_LINE CounterLines[] = {
    {D3D11_COUNT_BUFFER, u"ID3D11Buffer : %d"},
    {D3D11_COUNT_TEXTURE1D, u"ID3D11Texture1D : %d"},
    {D3D11_COUNT_TEXTURE2D, u"ID3D11Texture2D : %d"},
    {D3D11_COUNT_TEXTURE3D, u"ID3D11Texture3D : %d"},
    {D3D11_COUNT_SRV, u"ID3D11ShaderResourceView : %d"},
    {D3D11_COUNT_RTV, u"ID3D11RenderTargetView : %d"},
    {D3D11_COUNT_DSV, u"ID3D11DepthStencilView : %d"},
    {D3D11_COUNT_INPUT_LAYOUT, u"ID3D11InputLayout : %d"},
    {D3D11_COUNT_VERTEX_SHADER, u"ID3D11VertexShader : %d"},
    {D3D11_COUNT_PIXEL_SHADER, u"ID3D11PixelShader : %d"},
    {D3D11_COUNT_BLEND_STATE, u"ID3D11BlendState : %d"},
    {D3D11_COUNT_DEPTH_STENCIL_STATE, u"ID3D11DepthStencilState : %d"},
    {D3D11_COUNT_RASTERIZER_STATE, u"ID3D11RasterizerState : %d"},
    {D3D11_COUNT_SAMPLER_STATE, u"ID3D11SamplerState : %d"},
};

}  // namespace

int D3D11Api_LogObjectCounts() {
    Log_AddTextUTF16(u"Direct3D11 のオブジェクト数を出力\n");
    int total = 0;
    for (const COUNTER_LINE& line : CounterLines) {
        const int count = D3D11Objects.Counters[line.Counter];
        // A counter at or below 0 gets no line and does not reduce the total. With 3 buffers, no
        // textures and 2 shader views, two lines are written and the total is 5.
        if (count <= 0) continue;
        Log_AddFormatUTF16(line.Format, count);
        total += count;
    }
    // Written even when nothing is held, so a total of 0 shows that the counters listed above have
    // nothing outstanding.
    Log_AddFormatUTF16(u"Direct3D11 のオブジェクト合計数 : %d", total);
    return 0;
}

}  // namespace Tovix
