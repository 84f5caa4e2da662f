// The Direct3D 11 back end's start-up: libraries, factory, adapters, the
// device, the main swap chain, device limits and formats, the depth buffer;
// and the release of everything at shutdown or after a failed start.
#include "TvModel.h"
#include "TvModelD3D11.h"
#include "TvD3D11Pipeline.h"
#include "TvChar.h"
#include "TvLog.h"

namespace Tovix {

// Brings the device up and takes it down, keeping what it makes in D3D11State and D3D11Objects for
// the rest of the back end. Graphics_D3D11_Startup loads the libraries and calls
// Graphics_D3D11_Device_Setup, which makes the factory, lists the adapters, picks one by the
// window's position, creates the device and adds the target window. The draw path, stretch copy,
// depth buffer and, in full screen with a mode change, the sub back buffer follow in that order.
// If a step fails, except the optional volume texture, Startup runs the same release as shutdown.
// Graphics_D3D11_SetupAfterStartup expects the device to exist already.
D3D11_BACKEND_STATE D3D11State;

namespace {

// Device creation tries these in order and takes the first one the adapter supports, so the
// highest level must stay first. An adapter below 11_0 gets no device.
constexpr uint32_t RequestedLevels[] = {D3D_FEATURE_LEVEL_11_1_, D3D_FEATURE_LEVEL_11_0_};
// Index into D3D11State.DepthFormats for the main depth buffer; it and MAIN_DEPTH_BITS must
// describe the same depth.
constexpr int DEPTH_16 = 0;
constexpr int MAIN_DEPTH_BITS = 16;
// At most one frame may wait in the queue, which keeps the delay between input and picture short.
constexpr uint32_t FRAME_LATENCY = 1;
// Bytes to megabytes: 2147483648 >> 20 is 2048.
constexpr int VIDEO_MEMORY_MB_SHIFT = 20;

// The shader level each family of feature levels offers (9_x, 10_x, 11_x);
// any other level offers none this back end knows.
struct FEATURE_SHADER_LEVEL {
    // First belongs to the band and End does not, so level 10_1 falls in the 10_0 to 11_0 band and
    // gives 400.
    uint32_t First, End;
    int Level;
};
// Each End equals the next First, which leaves no gap between the families.
constexpr FEATURE_SHADER_LEVEL FeatureShaderLevels[] = {
    {D3D_FEATURE_LEVEL_9_1_, D3D_FEATURE_LEVEL_10_0_, 200},
    {D3D_FEATURE_LEVEL_10_0_, D3D_FEATURE_LEVEL_11_0_, 400},
    {D3D_FEATURE_LEVEL_11_0_, D3D_FEATURE_LEVEL_12_0_, 500},
};

// Finishes a log line that was begun with a trailing "....", so it is called right after the
// attempt it reports.
void LogOutcome(bool success) { Log_AddTextUTF16(success ? u"成功\n" : u"失敗\n"); }

// The adapter at `index` as the enumeration orders them.
D3D11_RESULT AdapterAt(uint32_t index, D3D11_ADAPTER** adapter) {
    // The two enumerations may order adapters differently. The table and device creation both come
    // through here so that an index chosen from the table opens the adapter it was chosen for.
    if (D3D11Api_Factory6Exists()) return D3D11Api_Factory6EnumAdapterByGpuPreference(index, adapter);
    return D3D11Api_FactoryEnumAdapters(index, adapter);
}

void EnumOutputs(D3D11_ADAPTER* adapter, D3D11_ADAPTER_INFO* info) {
    info->OutputCount = 0;
    while (info->OutputCount < D3D11_MAX_ADAPTER_OUTPUTS) {
        D3D11_OUTPUT* output = nullptr;
        // A nonzero result is taken as the end of the list, and the outputs found so far are kept.
        if (D3D11Api_AdapterEnumOutputs(adapter, uint32_t(info->OutputCount), &output) != 0) break;
        D3D11_OUTPUT_DESC_& desc = info->Outputs[info->OutputCount];
        D3D11Api_OutputGetDesc(output, &desc);
        Log_AddFormatUTF16(u"\t\tOutput Device No.%d Name:%s ( %d, %d )-( %d, %d )", info->OutputCount,
                           desc.DeviceName, desc.Left, desc.Top, desc.Right, desc.Bottom);
        // Only the description is kept, so the output's reference ends within each round.
        D3DApi_ReleaseObject(output);
        ++info->OutputCount;
    }
}

void EnumAdapterList() {
    D3D11_ADAPTER_TABLE& table = D3D11State.AdapterTable;
    Log_AddTextUTF16(u"IDXGIAdapter を列挙\n");
    table.Count = 0;
    while (table.Count < D3D11_MAX_ADAPTERS) {
        D3D11_ADAPTER* adapter = nullptr;
        // As with the outputs, the first index that yields no adapter ends the list; Count then
        // covers only entries that were filled in completely.
        if (AdapterAt(uint32_t(table.Count), &adapter) != 0) break;
        D3D11_ADAPTER_INFO& info = table.Adapters[table.Count];
        D3D11Api_AdapterGetDesc(adapter, &info.Desc);
        Log_AddFormatUTF16(u"\tAdapter No.%d Desc:%s  VRAM:%dMB", table.Count, info.Desc.Description,
                           int(info.Desc.DedicatedVideoMemory >> VIDEO_MEMORY_MB_SHIFT));
        EnumOutputs(adapter, &info);
        D3DApi_ReleaseObject(adapter);
        ++table.Count;
    }
    // Set even when no adapter was found: later calls of Graphics_D3D11_EnumAdapters return at
    // once and use the table as it stands.
    table.Enumerated = 1;
}

// Touching edges count as inside: a window of exactly the output's size fits, and the same window
// moved one pixel left does not.
bool Contains(const D3D11_OUTPUT_DESC_& output, const WINDOW_RECT& window) {
    return window.Left >= output.Left && window.Right <= output.Right && window.Top >= output.Top &&
           window.Bottom <= output.Bottom;
}

bool AnyOutputContains(const D3D11_ADAPTER_INFO& info, const WINDOW_RECT& window) {
    for (int i = 0; i < info.OutputCount; ++i) {
        if (Contains(info.Outputs[i], window)) return true;
    }
    return false;
}

// The window's area on the adapter's attached outputs together. Each of
// them shows the adapter's picture, so every one counts: the last one alone
// would give a window lying on the adapter's first monitor to another
// adapter that shows only its edge.
int64_t OverlapArea(const D3D11_ADAPTER_INFO& info, const WINDOW_RECT& window) {
    // Summed in 64 bits, as are the products, so large desktops cannot overflow it. A window from
    // (1800, 0) to (2200, 100) across two 1920-wide outputs of one adapter gives 120 * 100 + 280 *
    // 100 = 40000.
    int64_t area = 0;
    for (int i = 0; i < info.OutputCount; ++i) {
        const D3D11_OUTPUT_DESC_& output = info.Outputs[i];
        if (!output.AttachedToDesktop) continue;
        int32_t clipped[4] = {window.Left, window.Top, window.Right, window.Bottom};
        const int32_t bounds[4] = {output.Left, output.Top, output.Right, output.Bottom};
        Graphics_ClipRect(clipped, bounds);
        area += int64_t(clipped[2] - clipped[0]) * int64_t(clipped[3] - clipped[1]);
    }
    return area;
}

// Climbs from the plain adapter to the newer interfaces, asking each view for the next version.
// The first refusal ends the climb, since `below` becomes null; that slot is set to null and the
// later ones are not touched. Missing views are only logged and do not fail the start.
void QueryAdapterViews() {
    static const char16_t* const lines[D3D11_ADAPTER_VIEWS] = {
        u"IDXGIAdapter1 を取得します.... ", u"IDXGIAdapter2 を取得します.... ", u"IDXGIAdapter3 を取得します.... ",
        u"IDXGIAdapter4 を取得します.... "};
    D3D11_ADAPTER* below = D3D11Objects.Adapter;
    for (int version = 1; version <= D3D11_ADAPTER_VIEWS && below != nullptr; ++version) {
        Log_AddTextUTF16(lines[version - 1]);
        D3D11_ADAPTER* view = nullptr;
        if (D3D11Api_Calls().AdapterQueryView(below, version, &view) != 0) view = nullptr;
        D3D11Objects.AdapterViews[version - 1] = view;
        LogOutcome(view != nullptr);
        below = view;
    }
}

// Undoes a device creation that stopped part way. Each pointer is cleared once released, so that
// the release in Graphics_D3D11_ReleaseDeviceObjects, which follows a failed start, does not meet
// a stale one. It returns -1 for the caller to pass straight on.
int FailDeviceCreation() {
    Log_AddTextUTF16(u"失敗\n");
    D3D11_CONTEXT* deferred = D3D11Objects.DeferredContext;
    D3D11_CONTEXT* context = D3D11Objects.Context;
    D3DApi_ReleaseObject(deferred);
    D3DApi_ReleaseObject(context);
    D3D11Objects.DeferredContext = D3D11Objects.Context = nullptr;
    D3DApi_ReleaseObject(D3D11Objects.Device);
    D3D11Objects.Device = nullptr;
    D3DApi_ReleaseObject(D3D11Objects.Adapter);
    D3D11Objects.Adapter = nullptr;
    for (D3D11_ADAPTER*& view : D3D11Objects.AdapterViews) {
        D3DApi_ReleaseObject(view);
        view = nullptr;
    }
    D3DApi_ReleaseObject(D3D11Objects.DXGIDevice1);
    D3D11Objects.DXGIDevice1 = nullptr;
    return -1;
}

// The interface serves only to set the frame latency here; without it the device is kept and the
// system's default queue length stays in force.
void QueryDXGIDevice1() {
    Log_AddTextUTF16(u"IDXGIDevice1 を取得します.... ");
    D3D11_DXGI_DEVICE1* view = nullptr;
    if (D3D11Api_Calls().DeviceQueryDXGIDevice1(D3D11Objects.Device, &view) != 0) view = nullptr;
    D3D11Objects.DXGIDevice1 = view;
    LogOutcome(view != nullptr);
    if (view == nullptr) return;
    D3D11Api_Calls().DXGIDevice1SetMaximumFrameLatency(view, FRAME_LATENCY);
    Log_AddTextUTF16(u"IDXGIDevice1->SetMaximunFrameLatency( 1 ); を実行しました\n");
}

// The front end's device limits for feature levels 11_0 and 11_1.
void SetDeviceLimits() {
    GraphicsState.SubtractBlend = 1;
    // Pixel centres lie at +0.5 here: the 2D draws place corners on whole
    // pixels and take no half-pixel shift.
    GraphicsState.IntegerPixelCentres = 1;
    // This and the next line state the same fact from both sides and must change together:
    // textures may have any size up to D3D11_MAX_TEXTURE_SIZE, square or not.
    GraphicsState.PowerOfTwoTextures = 0;
    GraphicsState.NonPowerOfTwoAllowed = 1;
    GraphicsState.SquareTextures = 0;
    GraphicsState.MaxTextureWidth = GraphicsState.MaxTextureHeight = D3D11_MAX_TEXTURE_SIZE;
    GraphicsState.MaxSquareTexture = D3D11_MAX_TEXTURE_SIZE;
    // Also bounds the loop in Graphics_D3D11_ClearDrawScreens that clears the further targets.
    GraphicsState.RenderTargetCount = D3D11_RENDER_TARGET_LIMIT;
    GraphicsState.StateChanged = 1;
}

void LogDeviceSummary() {
    // Two names are enough because RequestedLevels asks for nothing else: whatever is not 11_1 is
    // 11_0.
    const bool level111 = D3D11State.FeatureLevel == D3D_FEATURE_LEVEL_11_1_;
    Log_AddFormatUTF16(u"使用する機能レベル:%s", level111 ? u"D3D_FEATURE_LEVEL_11_1" : u"D3D_FEATURE_LEVEL_11_0");
    Log_AddFormatUTF16(u"同時にレンダリングできるバッファの数:%d", GraphicsState.RenderTargetCount);
    Log_AddFormatUTF16(u"最大テクスチャサイズ　幅:%d 高さ:%d", GraphicsState.MaxTextureWidth,
                       GraphicsState.MaxTextureHeight);
}

int FailStartup() {
    Graphics_D3D11_ReleaseDeviceObjects();
    return -1;
}

}  // namespace

// Prefers, in order, the previous adapter if one of its outputs holds the whole window, the first
// adapter with such an output, and the adapter showing the largest part of the window. Keeping the
// previous one first stops the choice from jumping when several adapters qualify.
int Graphics_D3D11_ChooseAdapter(const D3D11_ADAPTER_TABLE* table, const WINDOW_RECT& window, int previous) {
    // The range test comes first because `previous` is used as an index right after it.
    if (previous >= 0 && previous < table->Count && AnyOutputContains(table->Adapters[previous], window)) {
        return previous;
    }
    for (int i = 0; i < table->Count; ++i) {
        if (AnyOutputContains(table->Adapters[i], window)) return i;
    }
    // With no overlap anywhere the previous index is returned unchanged, even one outside the
    // table.
    int best = previous;
    int64_t bestArea = 0;
    for (int i = 0; i < table->Count; ++i) {
        const int64_t area = OverlapArea(table->Adapters[i], window);
        // Strictly greater, so the first of equals wins: areas 12000, 28000 and 28000 choose index
        // 1.
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    return best;
}

// Can run before the device start: without a factory it makes one for the listing and releases it
// again. During Graphics_D3D11_Device_Setup the factory exists already and is left alone.
int Graphics_D3D11_EnumAdapters() {
    if (D3D11State.AdapterTable.Enumerated) return 0;
    const bool ownFactory = !D3D11Api_FactoryExists();
    if (ownFactory) {
        // Remembers whether the library was loaded before, so that only a load made here is
        // undone, on failure as well as on success.
        const bool dllLoaded = D3D11Objects.DXGIModule != nullptr;
        if (!dllLoaded && D3D11Api_LoadDXGIDll(0) != 0) return -1;
        if (D3D11Api_CreateDXGIFactory(0) != 0) {
            if (!dllLoaded) D3D11Api_FreeDXGIDll(0);
            return -1;
        }
        EnumAdapterList();
        D3D11Api_ReleaseDXGIFactory();
        if (!dllLoaded) D3D11Api_FreeDXGIDll(0);
        return 0;
    }
    EnumAdapterList();
    return 0;
}

// Needs the Direct3D library loaded, the factory made and the adapter table filled, which Startup
// and Device_Setup see to in that order.
int D3D11Api_CreateDevice() {
    if (D3D11Objects.D3D11Module == nullptr) return -1;
    if (!Graphics_IsFullScreenWithModeChange()) Window_SetDesktopComposition(1);
    const D3D11_PLATFORM_CALLS& calls = D3D11Api_Calls();
    Log_AddTextUTF16(u"API D3D11CreateDevice のアドレスを取得します.... ");
    void* entry = calls.FindEntry(D3D11Objects.D3D11Module, "D3D11CreateDevice");
    if (entry == nullptr) {
        // Nothing has been obtained yet, so this returns directly; failures from the adapter
        // onward go through FailDeviceCreation.
        Log_AddTextUTF16(u"失敗\n");
        return -1;
    }
    Log_AddTextUTF16(u"IDXGIAdapter を取得します.... ");
    // Passing in the last index keeps a recreated device on the same adapter as long as the window
    // still lies wholly on one of its outputs.
    D3D11State.AdapterIndex =
        Graphics_D3D11_ChooseAdapter(&D3D11State.AdapterTable, WindowState.ClientRect, D3D11State.AdapterIndex);
    if (AdapterAt(uint32_t(D3D11State.AdapterIndex), &D3D11Objects.Adapter) != 0) {
        D3D11Objects.Adapter = nullptr;
        return FailDeviceCreation();
    }
    Log_AddTextUTF16(u"成功\n");
    QueryAdapterViews();
    Log_AddTextUTF16(u"Direct3D 11 FeatureLevel 11_0 以上を対象とします\n");
    Log_AddTextUTF16(u"ID3D11Device オブジェクトを取得します.... ");
    uint32_t level = 0;
    // The 2 is the length of RequestedLevels and must follow it.
    if (calls.CreateDevice(entry, D3D11Objects.Adapter, RequestedLevels, 2, &D3D11Objects.Device, &level,
                           &D3D11Objects.Context) != 0) {
        return FailDeviceCreation();
    }
    D3D11State.FeatureLevel = level;
    Log_AddTextUTF16(u"成功\n");
    QueryDXGIDevice1();
    return 0;
}

// Starts by releasing any earlier device, so it can be run again. On failure it leaves what was
// made for the caller to release.
int Graphics_D3D11_Device_Setup() {
    D3D11Api_ReleaseDevice();
    // The chain stops at the first failure and its order matters: the listing uses the factory,
    // the device is chosen from the table, and the window's swap chain needs the device. Adding
    // the window reports failure by a negative value, the others by a nonzero one.
    if (D3D11Api_CreateDXGIFactory(1) != 0 || Graphics_D3D11_EnumAdapters() != 0 || D3D11Api_CreateDevice() != 0 ||
        Graphics_D3D11_OutputWindow_Add(Window_GetTargetWindow(), 1) < 0) {
        return -1;
    }
    D3D11State.Main.PresentWindow = 0;
    // The monitor rectangle is stored only when the display information could be had; otherwise
    // the earlier one stays.
    if (Graphics_IsFullScreenWithModeChange() && Graphics_EnsureDisplayInfo() == 0) {
        const WINDOW_RECT monitor = Window_GetChosenMonitorRect();
        int32_t* rect = GraphicsState.Screen.MonitorRect;
        rect[0] = monitor.Left, rect[1] = monitor.Top, rect[2] = monitor.Right, rect[3] = monitor.Bottom;
    }
    SetDeviceLimits();
    const D3D11_ADAPTER_INFO& adapter = D3D11State.AdapterTable.Adapters[D3D11State.AdapterIndex];
    Log_AddFormatUTF16(u"Graphics Device:%s", adapter.Desc.Description);
    WideString_CopySafe(GraphicsState.DeviceName, sizeof GraphicsState.DeviceName, adapter.Desc.Description);
    D3D11State.ScreenFormat = DXGI_FMT_R8G8B8A8_UNORM;
    Log_AddFormatUTF16(u"画面のフォーマットは %s です", u"DXGI_FORMAT_R8G8B8A8_UNORM");
    Graphics_D3D11_SetupDepthFormats();
    Graphics_D3D11_SetupTextureFormats();
    LogDeviceSummary();
    Graphics_D3D11_GetDXGIFormatPixelFormat(DXGI_FMT_R8G8B8A8_UNORM);
    return 0;
}

// Replaces the main depth buffer with one of the current screen size and sample settings. On
// failure the view is null; a texture already made stays in D3D11State.Main until the next setup
// or the shutdown releases it.
int Graphics_D3D11_MainDepthBuffer_Setup() {
    if (!D3D11Api_DeviceExists()) return -1;
    D3D11_MAIN_SCREEN& main = D3D11State.Main;
    // Must be read before the release below, which clears the view it compares.
    const bool bound = main.DepthView != nullptr && D3D11DeviceState.DepthView == main.DepthView;
    D3D11Api_ReleaseDepthStencilView(main.DepthView);
    D3D11Api_ReleaseTexture2D(main.DepthTexture);
    main.DepthView = nullptr;
    main.DepthTexture = nullptr;
    Log_AddTextUTF16(u"深度バッファを作成します.... ");
    main.DepthWidth = GraphicsState.Screen.Width;
    main.DepthHeight = GraphicsState.Screen.Height;
    main.DepthBits = MAIN_DEPTH_BITS;
    const D3D11_DEPTH_FORMAT& triple = D3D11State.DepthFormats[DEPTH_16];
    // The sample count and quality are the screen's, because Direct3D 11 needs a depth buffer and
    // the colour target bound with it to agree in both.
    D3D11_TEX2D_DESC desc = {uint32_t(main.DepthWidth), uint32_t(main.DepthHeight), 1, 1, triple.Texture,
                             uint32_t(D3D11State.SampleCount), uint32_t(D3D11State.SampleQuality),
                             D3D11_USAGE_DEFAULT_, D3D11_BIND_DEPTH_STENCIL_, 0, 0};
    if (D3D11Api_DevCreateTexture2D(&desc, nullptr, &main.DepthTexture) != 0) {
        main.DepthTexture = nullptr;
        Log_AddTextUTF16(u"深度バッファ用 Texture2D の作成に失敗しました\n");
        return -1;
    }
    const D3D11_VIEW_DESC_ view = {triple.DepthView, D3D11_DSV_VIEW_TEXTURE2D, 0, 0, 0, 0};
    if (D3D11Api_DevCreateDepthStencilView(D3D11_AsResource(main.DepthTexture), &view, &main.DepthView) != 0) {
        main.DepthView = nullptr;
        Log_AddTextUTF16(u"深度バッファ用 DepthStencilView の作成に失敗しました\n");
        return -1;
    }
    // The new buffer takes the old one's place in the cache (which binds the
    // main depth only where it fits the target). Forced: the new view may
    // have the address of the one just released, which the cache would take
    // for bound already.
    if (bound) {
        // The caller's setting is put back afterwards, so forcing covers this one binding.
        const int32_t force = D3D11DrawSetting.Force;
        D3D11DrawSetting.Force = 1;
        Graphics_D3D11_StateCache_SetDepthTarget(main.DepthTexture, main.DepthView);
        D3D11DrawSetting.Force = force;
    }
    // A new texture's contents are undefined; 1.0 is the far end of the depth range, so the first
    // draws pass a nearer-than test.
    D3D11Api_CtxClearDepthStencilView(main.DepthView, D3D11_CLEAR_DEPTH_, 1.0f, 0);
    Log_AddTextUTF16(u"成功\n");
    return 0;
}

int Graphics_D3D11_Startup() {
    // Both libraries come first because the factory and device entry points are looked up in them.
    if (D3D11Api_LoadD3D11Dll() != 0 || D3D11Api_LoadDXGIDll(1) != 0) return FailStartup();
    if (Graphics_D3D11_Device_Setup() != 0) return FailStartup();
    // The draw path comes before the screens: making the sub back buffer
    // copies the swap chain's picture into it, which may need the copy's
    // shaders and states.
    if (Graphics_D3D11_DrawPath_Create() != 0) return FailStartup();
    // Only some pictures' effects read the volume: the device works without.
    Graphics_D3D11_FullBrightVolumeTexture_Create();
    if (Graphics_D3D11_StretchCopy_Initialize() != 0) return FailStartup();
    if (Graphics_D3D11_MainDepthBuffer_Setup() != 0) return FailStartup();
    if (Graphics_IsFullScreenWithModeChange() && Graphics_D3D11_SubBackBuffer_Setup() != 0) return FailStartup();
    // The two flags are set last, so they mark the hardware as in use only once all required steps
    // have succeeded.
    D3D11State.HardwareReady = 1;
    GraphicsState.HardwareInUse = 1;
    return 0;
}

int Graphics_D3D11_SetupAfterStartup() {
    // The front end's own start-up may have cleared the context's bindings.
    Graphics_D3D11_StateCache_ReapplyAll();
    // Comes after the bindings are restored, since the clear takes the further targets and the
    // depth view from the cached device state.
    Graphics_D3D11_ClearDrawScreens(nullptr);
    WideString_CopySafe(GraphicsState.ApiName, sizeof GraphicsState.ApiName, u"DirectX 11");
    return 0;
}

int Graphics_D3D11_IsDeviceReady() { return D3D11Api_DeviceExists(); }

// Looks the feature level up in the bands: 11_1 lies between 11_0 and 12_0 and gives 500, while a
// level outside the bands gives 0, the same answer as having no device.
int Graphics_D3D11_GetShaderModelLevel() {
    // The feature level stays in the state after the device goes; it counts
    // only while there is a device.
    if (!D3D11Api_DeviceExists()) return 0;
    for (const FEATURE_SHADER_LEVEL& band : FeatureShaderLevels) {
        if (D3D11State.FeatureLevel >= band.First && D3D11State.FeatureLevel < band.End) return band.Level;
    }
    return 0;
}

// Serves both shutdown and a failed start, so it must cope with any part being absent. Things made
// from the device go first, then the device, then the libraries whose code carries out the
// releases.
int Graphics_D3D11_ReleaseDeviceObjects() {
    // Models keep buffers of the device; they are built again after a new one.
    MDL_ReleaseAllVertexBuffers();
    // The unlock ends the mapping through the context, so it has to happen while the device is
    // still there.
    if (D3D11State.ReadBackTexture != nullptr) Graphics_D3D11_UnlockDrawScreen_PF();
    D3D11_MAIN_SCREEN& main = D3D11State.Main;
    // DXGI requires a swap chain to leave full screen before it is released, and the windows'
    // removal comes further down.
    if (main.FullScreenState && D3D11State.Windows[0].SwapChain != nullptr) {
        D3D11Api_SwapChainSetFullscreenState(D3D11State.Windows[0].SwapChain, 0, nullptr);
    }
    main.FullScreenState = 0;
    Graphics_D3D11_DrawPath_Release();
    Graphics_D3D11_SubBackBuffer_Release();
    D3D11Api_ReleaseDepthStencilView(main.DepthView);
    D3D11Api_ReleaseTexture2D(main.DepthTexture);
    main.DepthView = nullptr;
    main.DepthTexture = nullptr;
    Graphics_D3D11_FullBrightVolumeTexture_Release();
    for (int i = 0; i < D3D11_OUTPUT_WINDOW_COUNT; ++i) {
        // Only slots in use are removed, window 0 with the main swap chain among them.
        if (D3D11State.Windows[i].Used) Graphics_D3D11_OutputWindow_Remove(nullptr, i);
    }
    Graphics_D3D11_Texture_ReleaseCommonBuffer();
    D3D11Api_ReleaseDevice();
    D3D11Api_FreeD3D11Dll();
    D3D11Api_FreeDXGIDll(1);
    // Last, so that anything still counted shows as left behind.
    D3D11Api_LogObjectCounts();
    // After this the front end no longer counts the hardware as in use.
    D3D11State.HardwareReady = 0;
    GraphicsState.HardwareInUse = 0;
    return 0;
}

}  // namespace Tovix
