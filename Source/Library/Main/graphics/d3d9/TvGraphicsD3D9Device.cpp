// The Direct3D 9 call layer over the kept device and the creation of the
// Direct3D object and the device with their fall-backs.
#include <cstring>

#include "TvChar.h"
#include "TvD3D9.h"
#include "TvGraphicsShared.h"
#include "TvLog.h"
#include "TvMemImg.h"
#include "TvWindow.h"

namespace Tovix {

D3D9_DEVICE_OBJECTS D3D9Objects;

namespace {

using GraphicsShared::Screen;

const D3D9_API* InstalledApi = nullptr;
bool ApiInstalled = false;

uint32_t ShaderVersion(uint32_t word) { return word & D3D9_SHADER_VERSION_MASK; }

}  // namespace

const D3D9_API* D3D9Api_Install(const D3D9_API* api) {
    const D3D9_API* old = D3D9Api_Get();
    InstalledApi = api != nullptr ? api : D3D9Api_GetPlatformTable();
    ApiInstalled = true;
    return old;
}

const D3D9_API* D3D9Api_Get() { return ApiInstalled ? InstalledApi : D3D9Api_GetPlatformTable(); }

void D3D9Api_ReleaseAny(void* object) {
    if (object != nullptr && D3D9Api_Get() != nullptr) D3D9Api_Get()->Release(object);
}

// ---------------------------------------------------------------------------
// The module and the Direct3D object.

int D3D9Api_LoadD3D9Dll() {
    if (D3D9Objects.ModuleLoaded) return 0;
    if (D3D9Api_Get() == nullptr || D3D9Api_Get()->OpenModule() != 0) {
        Log_AddTextUTF16(u"d3d9.dll の読み込みに失敗しました\n");
        return -1;
    }
    D3D9Objects.ModuleLoaded = 1;
    return 0;
}

int D3D9Api_FreeD3D9Dll() {
    if (!D3D9Objects.ModuleLoaded) return 0;
    Log_AddTextUTF16(u"d3d9.dll の解放 1\n");
    D3D9Api_Get()->CloseModule();
    D3D9Objects.ModuleLoaded = 0;
    return 0;
}

int D3D9Api_CreateDirect3D9() {
    const D3D9_API* api = D3D9Api_Get();
    D3D9Api_ReleaseDirect3D9();
    if (!D3D9Objects.NoEx) {
        Log_AddTextUTF16(u"IDirect3D9Ex オブジェクトを取得します.... ");
        D3D9_DIRECT3D* object = nullptr;
        if (api->HasCreateEx() && api->CreateEx(&object) >= 0 && object != nullptr) {
            D3D9Objects.Direct3D = D3D9Objects.Direct3DEx = object;
        }
    }
    if (D3D9Objects.Direct3D == nullptr) {
        Log_AddTextUTF16(u"IDirect3D9 オブジェクトを取得します.... ");
        if (!api->HasCreate()) {
            Log_AddTextUTF16(u"Direct3DCreate9 APIのアドレス取得に失敗しました\n");
            return -1;
        }
        D3D9Objects.Direct3D = api->Create();
        if (D3D9Objects.Direct3D == nullptr) {
            Log_AddTextUTF16(u"IDirect3D9 オブジェクトの取得に失敗しました\n");
            return -1;
        }
    }
    Log_AddTextUTF16(u"成功\n");
    return 0;
}

// The extended object is the same object as the plain one and holds no
// reference of its own.
int D3D9Api_ReleaseDirect3D9() {
    D3D9Api_ReleaseObject(&D3D9Objects.Direct3D);
    D3D9Objects.Direct3DEx = nullptr;
    return 0;
}

int D3D9Api_Direct3D9Exists() { return D3D9Objects.Direct3D != nullptr ? 1 : 0; }
int D3D9Api_Direct3D9ExExists() { return D3D9Objects.Direct3DEx != nullptr ? 1 : 0; }

int D3D9Api_CheckDepthStencilFormat(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat,
                                    uint32_t targetFormat, uint32_t depthFormat) {
    const D3D9_API* api = D3D9Api_Get();
    if (api->CheckDeviceFormat(D3D9Objects.Direct3D, adapter, deviceType, displayFormat, D9USAGE_DEPTHSTENCIL,
                               D9RTYPE_SURFACE, depthFormat) < 0) {
        return -1;
    }
    return api->CheckDepthStencilMatch(D3D9Objects.Direct3D, adapter, deviceType, displayFormat, targetFormat,
                                       depthFormat) < 0
               ? -1
               : 0;
}

namespace {

// Lowers the type until the format takes it; the quality level count of the
// type reached, or 0 with *type 0.
int FitTypeForFormat(uint32_t format, uint32_t* type, uint32_t* levels, int noLowering) {
    const int windowed = Graphics_IsFullScreenWithModeChange() ? 0 : 1;
    for (;;) {
        if (D3D9Api_Get()->CheckDeviceMultiSampleType(D3D9Objects.Direct3D, D3D9Objects.Adapter, D9DEVTYPE_HAL,
                                                      format, windowed, *type, levels) >= 0) {
            return 0;
        }
        if (noLowering) return -1;
        *type -= 1;
        if (*type == 0) return 0;
    }
}

}  // namespace

int D3D9Api_FitMultiSample(uint32_t format, uint32_t* type, uint32_t* quality, int noLowering) {
    uint32_t colourLevels = 0, depthLevels = 0;
    if (FitTypeForFormat(format, type, &colourLevels, noLowering) != 0 || *type == 0) {
        *quality = 0;
        return *type == 0 ? 0 : -1;
    }
    if (FitTypeForFormat(D9FMT_D16, type, &depthLevels, noLowering) != 0 || *type == 0) {
        *quality = 0;
        return *type == 0 ? 0 : -1;
    }
    const uint32_t levels = colourLevels < depthLevels ? colourLevels : depthLevels;
    if (levels > 0 && *quality > levels - 1) *quality = levels - 1;
    return 0;
}

// ---------------------------------------------------------------------------
// The device.

// 16 bits take R5G6B5 where the adapter lists a mode of it, else X1R5G5B5;
// 32 bits X8R8G8B8; any other depth is refused.
int D3D9Api_FullScreenBackBufferFormat(int colorBits, uint32_t* format) {
    if (colorBits == 16) {
        const bool r5g6b5 =
            D3D9Api_Get()->GetAdapterModeCount(D3D9Objects.Direct3D, D3D9Objects.Adapter, D9FMT_R5G6B5) > 0;
        *format = r5g6b5 ? D9FMT_R5G6B5 : D9FMT_X1R5G5B5;
        return 0;
    }
    if (colorBits == 32) {
        *format = D9FMT_X8R8G8B8;
        return 0;
    }
    Log_AddTextUTF16(u"非対応のバックバッファービット深度が指定されました\n");
    return -1;
}

namespace {

int BuildFullScreenParams(D3D9_PRESENT_PARAMS* p, D3D9_DISPLAY_MODE* mode) {
    Graphics_SelectFullScreenDisplayMode();
    const DISPLAY_MODE& chosen = Screen().ChosenMode;
    uint32_t format = 0;
    if (D3D9Api_FullScreenBackBufferFormat(chosen.ColorBits, &format) != 0) return -1;
    p->BackBufferWidth = uint32_t(chosen.Width);
    p->BackBufferHeight = uint32_t(chosen.Height);
    p->BackBufferFormat = format;
    p->BackBufferCount = 1;
    p->Windowed = 0;
    p->SwapEffect = D9SWAP_DISCARD;
    p->FullScreenRefreshRate = uint32_t(chosen.RefreshRate);
    *mode = D3D9_DISPLAY_MODE{p->BackBufferWidth, p->BackBufferHeight, p->FullScreenRefreshRate, format};
    Log_AddFormatUTF16(u"画面解像度を %u x %u  リフレッシュレートを %dHz に変更します", p->BackBufferWidth,
                       p->BackBufferHeight, chosen.RefreshRate);
    if (Window_SetDesktopComposition(0) == 1) Log_AddTextUTF16(u"Desktop Window Manager を無効にしました\n");
    return 0;
}

// A windowed device takes the desktop's format, and the screen's colour depth
// follows it whatever was asked for.
void BuildWindowedParams(D3D9_PRESENT_PARAMS* p) {
    D3D9_DISPLAY_MODE desktop{};
    D3D9Api_Get()->GetAdapterDisplayMode(D3D9Objects.Direct3D, D3D9Objects.Adapter, &desktop);
    p->BackBufferFormat = desktop.Format;
    p->BackBufferCount = 1;
    p->Windowed = 1;
    p->SwapEffect = D9SWAP_COPY;
    p->BackBufferWidth = uint32_t(Screen().Width);
    p->BackBufferHeight = uint32_t(Screen().Height);
    if (!Window_GetWindowModeFlag() && Screen().CurrentFullScreenKind == 0) {
        Graphics_SelectFullScreenDisplayMode();
        p->BackBufferWidth = uint32_t(Screen().ChosenMode.Width);
        p->BackBufferHeight = uint32_t(Screen().ChosenMode.Height);
    }
    if (desktop.Format == D9FMT_X8R8G8B8) {
        Screen().ColorBits = 32;
        MemImg_SetDefaultKind(1);
    } else if (desktop.Format == D9FMT_R5G6B5 || desktop.Format == D9FMT_X1R5G5B5 ||
               desktop.Format == D9FMT_A1R5G5B5) {
        Screen().ColorBits = 16;
        MemImg_SetDefaultKind(0);
    }
    Window_SetDesktopComposition(1);
}

uint32_t ClearColour() {
    if (!Window_GetWindowModeFlag() && Screen().CurrentFullScreenKind != 2) return 0;
    return uint32_t(Screen().BackgroundAlpha & 255) << 24 | uint32_t(Screen().BackgroundRed & 255) << 16 |
           uint32_t(Screen().BackgroundGreen & 255) << 8 | uint32_t(Screen().BackgroundBlue & 255);
}

// The first frames of a new device: cleared and shown three times, so that
// no stale picture shows while the game starts.
void ClearFirstFrames(void* window) {
    const D3D9_API* api = D3D9Api_Get();
    D3D9_DEVICE* device = D3D9Objects.Device;
    api->SetRenderState(device, D9RS_ZENABLE, 1);
    for (int i = 0; i < 3; ++i) {
        api->Clear(device, nullptr, D9CLEAR_TARGET, ClearColour(), 1.0f, 0);
        api->Present(device, window);
    }
    api->Clear(device, nullptr, D9CLEAR_TARGET, ClearColour(), 1.0f, 0);
}

// Without it the device sets the process's x87 unit to single precision,
// and every later sum it serves (the sound mix, the game's own arithmetic)
// comes out a little different from the same run in software.
constexpr uint32_t KEEP_FPU = D9CREATE_FPU_PRESERVE;

// Two attempts, hardware-mixed then software vertex processing; the device or
// null. *software tells which attempt made it.
int32_t CreateWithRetry(bool ex, D3D9_PRESENT_PARAMS* params, const D3D9_DISPLAY_MODE* mode, uint32_t adapter,
                        D3D9_DEVICE** device, bool* software) {
    const D3D9_API* api = D3D9Api_Get();
    void* focus = Window_GetMainWindow();
    uint32_t behaviour = KEEP_FPU | (D3D9Objects.ShadersUsable ? D9CREATE_MIXED_VERTEXPROCESSING
                                                               : D9CREATE_SOFTWARE_VERTEXPROCESSING);
    for (int attempt = 0; attempt < 2; ++attempt) {
        D3D9_PRESENT_PARAMS tried = *params;
        const int32_t result =
            ex ? api->CreateDeviceEx(D3D9Objects.Direct3D, adapter, D9DEVTYPE_HAL, focus, behaviour, &tried, mode,
                                     device)
               : api->CreateDevice(D3D9Objects.Direct3D, adapter, D9DEVTYPE_HAL, focus, behaviour, &tried, device);
        if (result >= 0 && *device != nullptr) {
            *software = attempt == 1;
            return 0;
        }
        D3D9Objects.ShadersUsable = 0;
        behaviour = KEEP_FPU | D9CREATE_SOFTWARE_VERTEXPROCESSING;
    }
    return -1;
}

// The screen's sample type fitted to the back buffer's format, the fitted
// values written back so that the screen settings tell what the device has.
void FitScreenMultiSample(D3D9_PRESENT_PARAMS* p) {
    uint32_t type = uint32_t(Screen().MultiSampleType > 0 ? Screen().MultiSampleType : 0);
    uint32_t quality = type > 0 ? uint32_t(Screen().MultiSampleQuality) : 0;
    if (type > 0) D3D9Api_FitMultiSample(p->BackBufferFormat, &type, &quality, 0);
    Screen().MultiSampleType = int32_t(type);
    Screen().MultiSampleQuality = int32_t(quality);
    p->MultiSampleType = type;
    p->MultiSampleQuality = quality;
}

}  // namespace

int D3D9Api_BuildPresentParams(D3D9_PRESENT_PARAMS* params, D3D9_DISPLAY_MODE* fullScreenMode) {
    *params = D3D9_PRESENT_PARAMS{};
    *fullScreenMode = D3D9_DISPLAY_MODE{};
    if (Graphics_IsFullScreenWithModeChange()) {
        if (BuildFullScreenParams(params, fullScreenMode) != 0) return -1;
    } else {
        BuildWindowedParams(params);
    }
    params->DeviceWindow = Window_GetTargetWindow();
    params->AutoDepthStencil = 0;
    FitScreenMultiSample(params);
    // A multisampled back buffer can be neither locked nor copied page by
    // page.
    const bool multiSampled = params->MultiSampleType > 0;
    params->Flags = multiSampled ? 0 : D9PRESENTFLAG_LOCKABLE_BACKBUFFER;
    if (multiSampled) params->SwapEffect = D9SWAP_DISCARD;
    params->PresentationInterval = Screen().NoVBlankWait ? D9PRESENT_INTERVAL_IMMEDIATE : D9PRESENT_INTERVAL_ONE;
    return 0;
}

uint32_t D3D9Api_ChosenAdapter() {
    const SCREEN_SETTINGS& s = Screen();
    // A restore freed the display table: it is read again for the choice.
    if (s.DisplayChosen) Graphics_EnsureDisplayInfo();
    if (!s.DisplayChosen || s.DisplayTable == nullptr || s.ChosenDisplayIndex < 0 ||
        s.ChosenDisplayIndex >= s.DisplayCount)
        return D9ADAPTER_DEFAULT;
    // The adapters are numbered apart from the display table: the one that
    // drives the chosen display's monitor is the one meant.
    constexpr uint32_t MOST_ADAPTERS = 64;
    void* const monitor = s.DisplayTable[s.ChosenDisplayIndex].Monitor;
    for (uint32_t adapter = 0; adapter < MOST_ADAPTERS; ++adapter) {
        void* const driven = D3D9Api_Get()->GetAdapterMonitor(D3D9Objects.Direct3D, adapter);
        if (driven == nullptr) break;
        if (driven == monitor) return adapter;
    }
    return D9ADAPTER_DEFAULT;
}

int D3D9Api_CreateDevice() {
    const D3D9_API* api = D3D9Api_Get();
    D3D9_PRESENT_PARAMS params{};
    D3D9_DISPLAY_MODE mode{};
    // Full screen takes the chosen display, so the device is that display's,
    // and the present's formats are that adapter's.
    const uint32_t adapter = D3D9Api_ChosenAdapter();
    D3D9Objects.Adapter = adapter;
    if (D3D9Api_BuildPresentParams(&params, &mode) != 0) return -1;
    D3D9_CAPS caps{};
    api->GetDeviceCaps(D3D9Objects.Direct3D, adapter, D9DEVTYPE_HAL, &caps);
    D3D9Objects.ShadersUsable = ShaderVersion(caps.VertexShaderVersion) >= D3D9_SHADER_2 &&
                                ShaderVersion(caps.PixelShaderVersion) >= D3D9_SHADER_2;
    D3D9Objects.AdapterVertexShaderVersion = caps.VertexShaderVersion;
    D3D9_DEVICE* device = nullptr;
    bool software = false;
    if (D3D9Objects.Direct3DEx != nullptr) {
        Log_AddTextUTF16(u"IDirect3DDevice9Ex オブジェクトを取得します.... ");
        D3D9_DISPLAY_MODE* fullScreenMode = Graphics_IsFullScreenWithModeChange() ? &mode : nullptr;
        if (CreateWithRetry(true, &params, fullScreenMode, adapter, &device, &software) != 0) {
            D3D9Objects.NoEx = 1;
            Log_AddTextUTF16(u"Direct3DDevice9Ex の作成に失敗しました\n");
            return -2;
        }
        D3D9Objects.DeviceEx = device;
        api->SetMaximumFrameLatency(device, 1);
    } else {
        Log_AddTextUTF16(u"IDirect3DDevice9 オブジェクトを取得します.... ");
        if (CreateWithRetry(false, &params, nullptr, adapter, &device, &software) != 0) {
            Log_AddTextUTF16(u"Direct3DDevice9 の作成に失敗しました\n");
            return -1;
        }
    }
    D3D9Objects.Device = device;
    D3D9Objects.BackBufferFormat = params.BackBufferFormat;
    D3D9Objects.BackBufferWidth = int32_t(params.BackBufferWidth);
    D3D9Objects.BackBufferHeight = int32_t(params.BackBufferHeight);
    Log_AddTextUTF16(software ? u"ソフトウエア頂点演算を使用します\n" : u"ハードウエア頂点演算を使用します\n");
    ClearFirstFrames(Window_GetTargetWindow());
    api->GetSwapChain(device, 0, &D3D9Objects.SwapChain);
    WideString_CopySafe(GraphicsState.ApiName, sizeof GraphicsState.ApiName, u"DirectX 9");
    return 0;
}

int D3D9Api_ReleaseDevice() {
    if (D3D9Objects.Device == nullptr) return 0;
    D3D9Api_ReleaseObject(&D3D9Objects.SwapChain);
    Log_AddTextUTF16(u"Direct3DDevice9 の解放 2\n");
    D3D9Api_ReleaseObject(&D3D9Objects.Device);
    return 0;
}

int D3D9Api_DeviceExists() { return D3D9Objects.Device != nullptr ? 1 : 0; }

// Every failure counts: a device that is not lost but not reset either cannot
// draw.
int D3D9Api_DevTestCooperativeLevel() {
    return D3D9Api_Get()->TestCooperativeLevel(D3D9Objects.Device) < 0 ? 1 : 0;
}

}  // namespace Tovix
