// The Direct3D 11 back end's output windows: one swap chain per window, the
// off-screen main screen (the sub back buffer) that the game draws into, and
// the present that copies it into window 0's back buffer.
#include "TvD3D11Pipeline.h"
#include "TvLog.h"

namespace Tovix {

namespace {

// Stands in when the settings hold a refresh rate of 0; CreateSwapChain uses it as the numerator
// over 1.
constexpr uint32_t DEFAULT_REFRESH_RATE = 60;
// With 320x240 emulation in a window, the present reads only this top-left part of the main screen
// and stretches it over the output size below, times the window's extend rate.
constexpr int EMULATED_WIDTH = 320, EMULATED_HEIGHT = 240;
constexpr int EMULATED_OUTPUT_WIDTH = 640, EMULATED_OUTPUT_HEIGHT = 480;
constexpr int FULL_SCREEN_KIND_NATIVE = 2;  // the screen size is the display mode

// No range check here: the functions that take an index from outside test it before they use the
// entry.
D3D11_OUTPUT_WINDOW& Entry(int index) { return D3D11State.Windows[index]; }

// Drops the swap chain and its outputs but not the back buffer, which ReleaseEntry frees first.
// The pointers are nulled because later code tests them to see what exists.
void ReleaseOutputs(D3D11_OUTPUT_WINDOW& entry) {
    D3DApi_ReleaseObject(entry.OutputView);
    D3DApi_ReleaseObject(entry.Output);
    D3DApi_ReleaseObject(entry.SwapChain);
    entry.OutputView = nullptr;
    entry.Output = nullptr;
    entry.SwapChain = nullptr;
}

// The back buffer and its views belong to the swap chain, so they go before it. Used, Window and
// MainTarget stay as they are, which lets Rebuild make a new chain for the same window.
void ReleaseEntry(int index) {
    Graphics_D3D11_OutputWindow_FreeBackBuffer(index);
    ReleaseOutputs(Entry(index));
}

// The size and mode of the entry's swap chain, with its log line.
void ChooseSwapChainSize(D3D11_OUTPUT_WINDOW& entry, D3D11_SWAP_CHAIN_DESC_* desc) {
    // Windowed is the starting assumption; only the mode-changing full-screen branch overrides it.
    entry.FullScreen = 0;
    desc->Windowed = 1;
    // A window that is not the main target takes the size of its own client area and never goes
    // full screen. It also leaves Main.FullScreenState alone, which describes the main swap chain.
    if (!entry.MainTarget) {
        WINDOW_RECT client = {}, window = {};
        D3D11Api_Calls().WindowGetRects(entry.Window, &client, &window);
        desc->Width = uint32_t(client.Width());
        desc->Height = uint32_t(client.Height());
        Log_AddFormatUTF16(u"[ウインドウモード %dx%d ( %d, %d )-( %d, %d ) Not Main Target]", client.Width(),
                           client.Height(), window.Left, window.Top, window.Right, window.Bottom);
        return;
    }
    if (Graphics_IsFullScreenWithModeChange()) {
        // Must run before ChosenMode is read, since the swap chain takes its size from the mode
        // selected here.
        Graphics_SelectFullScreenDisplayMode();
        const DISPLAY_MODE& mode = GraphicsState.Screen.ChosenMode;
        desc->Width = uint32_t(mode.Width);
        desc->Height = uint32_t(mode.Height);
        desc->Windowed = 0;
        entry.FullScreen = 1;
        // SetFullscreenState compares its wanted state with this value, so it has to match the
        // mode the chain is created in.
        D3D11State.Main.FullScreenState = 1;
        Log_AddFormatUTF16(u"[フルスクリーンモード %dx%d]", mode.Width, mode.Height);
        return;
    }
    // The back buffer starts at the game's screen size, not the client size. If the two differ,
    // PresentFrame resizes the buffer to the client area at the next flip.
    desc->Width = uint32_t(GraphicsState.Screen.Width);
    desc->Height = uint32_t(GraphicsState.Screen.Height);
    D3D11State.Main.FullScreenState = 0;
    const WINDOW_RECT& client = WindowState.ClientRect;
    Log_AddFormatUTF16(u"[ウインドウモード %dx%d ( %d, %d )-( %d, %d )]", int(desc->Width), int(desc->Height),
                       client.Left, client.Top, client.Right, client.Bottom);
}

// Returns -1 so that a caller can release the half-made entry and report the failure in one
// statement.
int FailSwapChain(int index) {
    ReleaseEntry(index);
    return -1;
}

// The state cache must not keep a back buffer that is about to go: its
// render-target slot (or -1) is cleared and bound again to the new buffer.
int UnbindBackBuffer(const D3D11_OUTPUT_WINDOW& entry) {
    if (entry.BackBuffer == nullptr) return -1;
    // The search compares textures and stops at the first match, so the one slot number returned
    // is all that RebindBackBuffer needs afterwards.
    for (int slot = 0; slot < D3D11_RENDER_TARGET_LIMIT; ++slot) {
        if (D3D11DeviceState.Targets[slot] != entry.BackBuffer) continue;
        Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, slot);
        return slot;
    }
    return -1;
}

void RebindBackBuffer(const D3D11_OUTPUT_WINDOW& entry, int slot) {
    // A slot of -1 means the old buffer was not a draw target, so the new one must not displace
    // whatever is bound.
    if (slot >= 0) Graphics_D3D11_StateCache_SetRenderTarget(entry.BackBuffer, entry.BackBufferRenderView, slot);
}

}  // namespace

// Needs Window and MainTarget already set in the entry. It makes the swap chain and finds its
// output but does not fetch the back buffer; BindBackBuffer must follow. On failure everything the
// entry held is released and -1 comes back.
int Graphics_D3D11_OutputWindow_CreateSwapChain(int index) {
    D3D11_OUTPUT_WINDOW& entry = Entry(index);
    D3D11_SWAP_CHAIN_DESC_ desc = {};
    ChooseSwapChainSize(entry, &desc);
    // The swap chain is never multisampled; the main screen's depth buffer and
    // the graph textures compare their samples with these.
    D3D11State.SampleCount = 1;
    D3D11State.SampleQuality = 0;
    const uint32_t rate = uint32_t(GraphicsState.Screen.RefreshRate);
    // The rate is given as a fraction: a setting of 75 becomes 75/1, and 0 becomes 60/1.
    desc.RefreshNumerator = rate != 0 ? rate : DEFAULT_REFRESH_RATE;
    desc.RefreshDenominator = 1;
    desc.Format = DXGI_FMT_R8G8B8A8_UNORM;
    desc.SampleCount = 1;
    desc.SampleQuality = 0;
    desc.BufferUsage = D3D11_SWAP_CHAIN_USAGE;
    desc.BufferCount = D3D11_SWAP_CHAIN_BUFFERS;
    desc.Window = entry.Window;
    desc.Flags = D3D11_SWAP_CHAIN_ALLOW_MODE_SWITCH;
    D3D11_RESULT result;
    // The newer factory interface is used when the device set-up obtained one; otherwise the
    // original factory makes the chain from the same description.
    if (D3D11Objects.Factory2 != nullptr) {
        Log_AddTextUTF16(u"IDXGISwapChain2 を作成します.... ");
        result = D3D11Api_Factory2CreateSwapChainForHwnd(&desc, &entry.SwapChain);
        Log_AddFormatUTF16(u"IDXGIFactory2->CreateSwapChainForHwnd の戻り値：0x%08x", uint32_t(result));
    } else {
        Log_AddTextUTF16(u"IDXGISwapChain を作成します.... ");
        result = D3D11Api_FactoryCreateSwapChain(&desc, &entry.SwapChain);
        Log_AddFormatUTF16(u"IDXGIFactory->CreateSwapChain の戻り値：0x%08x", uint32_t(result));
    }
    // A success code without an object counts as a failure too, because everything below uses the
    // swap chain.
    if (result != 0 || entry.SwapChain == nullptr) {
        entry.SwapChain = nullptr;
        Log_AddFormatUTF16(u"失敗 エラーコード：0x%08x", uint32_t(result));
        return FailSwapChain(index);
    }
    D3D11Api_FactoryMakeWindowAssociation(entry.Window, D3D11_WINDOW_ASSOCIATION_FLAGS);
    Log_AddTextUTF16(u"成功\n");
    D3DApi_SurfaceOrSwapChainGetDesc(entry.SwapChain, &entry.SwapChainDesc);
    Log_AddTextUTF16(u"IDXGIOutput を取得します.... ");
    // The output is kept for two later uses: as the display to take when SetFullscreenState enters
    // full screen, and for the vertical-blank wait in PresentFrame.
    result = D3D11Api_SwapChainGetContainingOutput(entry.SwapChain, &entry.Output);
    if (result != 0) {
        entry.Output = nullptr;
        Log_AddFormatUTF16(u"失敗 エラーコード：0x%08x", uint32_t(result));
        return FailSwapChain(index);
    }
    // The extended output interface is optional: without it the pointer is null and creation still
    // succeeds.
    if (D3D11Api_Calls().OutputQuery1(entry.Output, &entry.OutputView) != 0) entry.OutputView = nullptr;
    Log_AddTextUTF16(u"成功\n");
    return 0;
}

// Expects a live swap chain and an entry whose back buffer has been freed, since the pointers are
// overwritten. A failure part way keeps what was already made; Add and Rebuild then release the
// whole entry.
int Graphics_D3D11_OutputWindow_BindBackBuffer(int index) {
    if (index < 0 || index >= D3D11_OUTPUT_WINDOW_COUNT) return -1;
    D3D11_OUTPUT_WINDOW& entry = Entry(index);
    if (D3D11Api_SwapChainGetBuffer(entry.SwapChain, 0, &entry.BackBuffer) != 0) {
        entry.BackBuffer = nullptr;
        Log_AddTextUTF16(u"スワップチェインのバッファの ID3D11Texture2D の取得に失敗しました\n");
        return -1;
    }
    // PresentFrame compares the client area with this size to decide on a resize, and the copy
    // clips against it, so it is read again each time the buffer is fetched.
    D3D11Api_Texture2DGetDesc(entry.BackBuffer, &entry.BackBufferDesc);
    D3D11_RESOURCE* resource = D3D11_AsResource(entry.BackBuffer);
    // The buffer gets a shader view as well as a target view because SubBackBuffer_Setup reads the
    // picture out of it. A null description means a view of the whole texture in its own format.
    if (D3D11Api_DevCreateShaderResourceView(resource, nullptr, &entry.BackBufferShaderView) != 0) {
        entry.BackBufferShaderView = nullptr;
        Log_AddTextUTF16(u"スワップチェインのバッファの ID3D11ShaderResourceView の作成に失敗しました\n");
        return -1;
    }
    if (D3D11Api_DevCreateRenderTargetView(resource, nullptr, &entry.BackBufferRenderView) != 0) {
        entry.BackBufferRenderView = nullptr;
        Log_AddTextUTF16(u"スワップチェインのバッファの ID3D11RenderTargetView の作成に失敗しました\n");
        return -1;
    }
    return 0;
}

// Must come before ResizeBuffers, which DXGI refuses while references to the old buffers remain.
// The swap chain itself is untouched.
int Graphics_D3D11_OutputWindow_FreeBackBuffer(int index) {
    if (index < 0 || index >= D3D11_OUTPUT_WINDOW_COUNT) return -1;
    D3D11_OUTPUT_WINDOW& entry = Entry(index);
    D3D11Api_ReleaseShaderResourceView(entry.BackBufferShaderView);
    D3D11Api_ReleaseRenderTargetView(entry.BackBufferRenderView);
    D3D11Api_ReleaseTexture2D(entry.BackBuffer);
    entry.BackBufferShaderView = nullptr;
    entry.BackBufferRenderView = nullptr;
    entry.BackBuffer = nullptr;
    return 0;
}

// Returns the window's index, which stays valid until Remove because entries are not moved. A
// window already registered gives back its existing index, and mainTarget is then ignored.
int Graphics_D3D11_OutputWindow_Add(void* window, int mainTarget) {
    D3D11Api_EnsureSystemLibraries();
    int used = 0, lastFree = -1, firstFree = -1;
    for (int i = 0; i < D3D11_OUTPUT_WINDOW_COUNT; ++i) {
        const D3D11_OUTPUT_WINDOW& entry = Entry(i);
        if (!entry.Used) {
            if (firstFree < 0) firstFree = i;
            // Notes a gap that lies before the last used entry. With entries 0 and 2 used the
            // count is 2: at index 1 only one has been seen, so 1 is a gap; at index 3 both have
            // been seen, so it is not.
            if (used < D3D11State.WindowCount) lastFree = i;
            continue;
        }
        if (entry.Window == window) return i;
        ++used;
    }
    if (used >= D3D11_OUTPUT_WINDOW_COUNT) return -1;
    // Gaps are filled first, the last one found winning; without a gap the first free entry is
    // taken. The very first window therefore gets index 0, which SetFullscreenState and
    // PresentFrame treat as the main window.
    const int index = lastFree >= 0 ? lastFree : firstFree;
    D3D11_OUTPUT_WINDOW& entry = Entry(index);
    // Clears whatever an earlier window left behind before the new one is set up.
    entry = D3D11_OUTPUT_WINDOW{};
    entry.Window = window;
    entry.MainTarget = mainTarget;
    if (Graphics_D3D11_OutputWindow_CreateSwapChain(index) != 0) return -1;
    if (Graphics_D3D11_OutputWindow_BindBackBuffer(index) != 0) {
        ReleaseEntry(index);
        return -1;
    }
    // Marked used and counted only when everything exists, so a failed add leaves the entry free
    // and the count unchanged.
    entry.Used = 1;
    ++D3D11State.WindowCount;
    return index;
}

int Graphics_D3D11_OutputWindow_Resize(int index, int width, int height) {
    // A zero size is refused because DXGI would take it as a request to use the window's client
    // size.
    if (width == 0 || height == 0 || index < 0 || index >= D3D11_OUTPUT_WINDOW_COUNT) return -1;
    D3D11_OUTPUT_WINDOW& entry = Entry(index);
    // The order is fixed: unbind from the cache, free the views and texture, resize, fetch the new
    // buffer, bind it where the old one was.
    const int slot = UnbindBackBuffer(entry);
    Graphics_D3D11_OutputWindow_FreeBackBuffer(index);
    if (D3D11Api_SwapChainResizeBuffers(entry.SwapChain, D3D11_SWAP_CHAIN_BUFFERS, uint32_t(width), uint32_t(height),
                                        DXGI_FMT_R8G8B8A8_UNORM, 0) != 0) {
        Log_AddTextUTF16(u"バックバッファのサイズ変更に失敗しました\n");
        // The entry now has no back buffer. PresentFrame counts that as a size mismatch, so it
        // tries the resize again at the next flip while the client area is not empty.
        return -1;
    }
    if (Graphics_D3D11_OutputWindow_BindBackBuffer(index) != 0) return -1;
    RebindBackBuffer(entry, slot);
    return 0;
}

// A new swap chain for the entry's window, in the mode the settings now ask
// for (a swap chain cannot leave full screen while it is being released).
int Graphics_D3D11_OutputWindow_Rebuild(int index) {
    if (index < 0 || index >= D3D11_OUTPUT_WINDOW_COUNT) return -1;
    D3D11_OUTPUT_WINDOW& entry = Entry(index);
    const int slot = UnbindBackBuffer(entry);
    if (entry.FullScreen && entry.SwapChain != nullptr) {
        D3D11Api_SwapChainSetFullscreenState(entry.SwapChain, 0, nullptr);
    }
    ReleaseEntry(index);
    if (Graphics_D3D11_OutputWindow_CreateSwapChain(index) != 0) return -1;
    // CreateSwapChain releases the entry itself when it fails, but BindBackBuffer does not, so
    // that case goes through FailSwapChain.
    if (Graphics_D3D11_OutputWindow_BindBackBuffer(index) != 0) return FailSwapChain(index);
    RebindBackBuffer(entry, slot);
    return 0;
}

// The main swap chain leaves full screen while the window is inactive and
// takes its display again on activation.
int Graphics_D3D11_SetFullscreenState(int state) {
    D3D11_OUTPUT_WINDOW& main = Entry(0);
    // Any nonzero state counts as 1, so it can be compared with the stored value.
    const int32_t wanted = state != 0 ? 1 : 0;
    if (main.SwapChain == nullptr || D3D11State.Main.FullScreenState == wanted) return 0;
    // The display is named only on the way into full screen; DXGI requires a null target when
    // going back to windowed.
    D3D11Api_SwapChainSetFullscreenState(main.SwapChain, wanted, wanted ? main.Output : nullptr);
    D3D11State.Main.FullScreenState = wanted;
    return 0;
}

int Graphics_D3D11_OutputWindow_Remove(void* window, int index) {
    // A window handle takes precedence over the index passed in; the index counts only when the
    // handle is null. A handle that is not registered ends in -1.
    if (window != nullptr) {
        index = -1;
        for (int i = 0; i < D3D11_OUTPUT_WINDOW_COUNT && index < 0; ++i) {
            if (Entry(i).Used && Entry(i).Window == window) index = i;
        }
    }
    if (index < 0 || index >= D3D11_OUTPUT_WINDOW_COUNT || !Entry(index).Used) return -1;
    ReleaseEntry(index);
    Entry(index).Used = 0;
    // The other entries keep their places. The gap left here is what Add's search looks for.
    --D3D11State.WindowCount;
    return 0;
}

// ---------------------------------------------------------------------------
// The sub back buffer.

int Graphics_D3D11_SubBackBuffer_Setup() {
    D3D11_MAIN_SCREEN& main = D3D11State.Main;
    // Makes repeated calls cheap, since PresentFrame calls this at each flip. The size is not
    // compared, so a new screen size takes effect only after SubBackBuffer_Release.
    if (main.SubTexture != nullptr) return 0;
    if (!D3D11Api_DeviceExists()) return -1;
    // What is waiting was meant for the target bound now, not the new one.
    Graphics_Hw_FlushVertexBatch(0);
    MDL_FlushPendingModelDraw();
    const int width = GraphicsState.Screen.Width, height = GraphicsState.Screen.Height;
    // One mip level, one array slice and one sample, usable both as a draw target and as a shader
    // resource: the game draws into it and the present samples it.
    const D3D11_TEX2D_DESC desc = {uint32_t(width), uint32_t(height), 1, 1, DXGI_FMT_R8G8B8A8_UNORM, 1, 0,
                                   D3D11_USAGE_DEFAULT_, D3D11_BIND_RENDER_TARGET_ | D3D11_BIND_SHADER_RESOURCE_, 0,
                                   0};
    if (D3D11Api_DevCreateTexture2D(&desc, nullptr, &main.SubTexture) != 0) {
        main.SubTexture = nullptr;
        Log_AddFormatUTF16(u"サブバックバッファ用テクスチャの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d ",
                           int(DXGI_FMT_R8G8B8A8_UNORM), width, height);
        return -1;
    }
    main.SubWidth = width;
    main.SubHeight = height;
    const D3D11_VIEW_DESC_ target = {DXGI_FMT_R8G8B8A8_UNORM, D3D11_VIEW_TEXTURE2D, 0, 0, 0, 0};
    if (D3D11Api_DevCreateRenderTargetView(D3D11_AsResource(main.SubTexture), &target, &main.SubRenderView) != 0) {
        main.SubRenderView = nullptr;
        Log_AddFormatUTF16(
            u"サブバックバッファ用レンダーターゲットビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d ",
            int(DXGI_FMT_R8G8B8A8_UNORM), width, height);
        return -1;
    }
    const D3D11_VIEW_DESC_ shader = {DXGI_FMT_R8G8B8A8_UNORM, D3D11_VIEW_TEXTURE2D, 0, 1, 0, 0};
    if (D3D11Api_DevCreateShaderResourceView(D3D11_AsResource(main.SubTexture), &shader, &main.SubShaderView) != 0) {
        main.SubShaderView = nullptr;
        Log_AddFormatUTF16(
            u"サブバックバッファ用シェーダーリソースビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d ",
            int(DXGI_FMT_R8G8B8A8_UNORM), width, height);
        return -1;
    }
    D3D11_OUTPUT_WINDOW& window = Entry(D3D11State.Main.PresentWindow);
    // Carries over what was already drawn into the back buffer, so that switching targets in
    // mid-frame loses nothing.
    if (window.BackBuffer != nullptr) {
        // Copies the common area at 1:1 without filtering. A back buffer of 800x600 and a screen
        // of 640x480 give a 640x480 copy; a smaller back buffer fills only the top-left of the new
        // texture.
        const int32_t copyWidth = int32_t(window.BackBufferDesc.Width) < width ? int32_t(window.BackBufferDesc.Width)
                                                                                : width;
        const int32_t copyHeight = int32_t(window.BackBufferDesc.Height) < height
                                       ? int32_t(window.BackBufferDesc.Height)
                                       : height;
        const int32_t rect[4] = {0, 0, copyWidth, copyHeight};
        Graphics_D3D11_CopyRect(main.SubTexture, main.SubRenderView, window.BackBuffer, window.BackBufferShaderView,
                                rect, rect, 0);
        const float black[4] = {0, 0, 0, 0};
        D3D11Api_CtxClearRenderTargetView(window.BackBufferRenderView, black);
    }
    // Bound through the cache, forced: the cache may already name a view of
    // the same address, and must know what is bound from now on.
    const int32_t force = D3D11DrawSetting.Force;
    D3D11DrawSetting.Force = 1;
    Graphics_D3D11_StateCache_SetRenderTarget(main.SubTexture, main.SubRenderView, 0);
    D3D11DrawSetting.Force = force;
    return 0;
}

// The null texture pointer is what makes the next SubBackBuffer_Setup build a new one at the
// current screen size.
int Graphics_D3D11_SubBackBuffer_Release() {
    D3D11_MAIN_SCREEN& main = D3D11State.Main;
    D3D11Api_ReleaseShaderResourceView(main.SubShaderView);
    D3D11Api_ReleaseRenderTargetView(main.SubRenderView);
    D3D11Api_ReleaseTexture2D(main.SubTexture);
    main.SubShaderView = nullptr;
    main.SubRenderView = nullptr;
    main.SubTexture = nullptr;
    return 0;
}

// ---------------------------------------------------------------------------
// Present.

namespace {

// Left, top, right, bottom, with right and bottom exclusive. PresentRects and the clipping rely on
// this order by index.
void SetRect(int32_t* rect, int left, int top, int right, int bottom) {
    rect[0] = left, rect[1] = top, rect[2] = right, rect[3] = bottom;
}

// Places the screen in the window at its extend rate. A 640x480 screen at rate 1.5 covers 960x720.
void WindowDestination(int32_t* destination) {
    const SCREEN_SETTINGS& screen = GraphicsState.Screen;
    double rateX = 1.0, rateY = 1.0;
    Window_GetExtendRate(&rateX, &rateY);
    const int width = int(screen.Width * rateX), height = int(screen.Height * rateY);
    int left = 0, top = 0;
    const bool fixedSize = !WindowState.Kept.Resizable && !WindowState.Kept.RatesSet;
    // Only a maximised window of fixed size is centred. In a client area 1920 wide and 1080 high,
    // a 640x480 picture starts at left 640 and top 300.
    if (WindowState.Maximised && fixedSize) {
        const WINDOW_RECT& area = WindowState.MaximisedClient;
        left = (area.Width() - width) / 2;
        top = (area.Height() - height) / 2;
    }
    SetRect(destination, left, top, left + width, top + height);
    WINDOW_RECT client{};
    Window_GetClientRectWithToolBar(&client);
    // Only the top and bottom edges are handed over, so the tool bar can move the picture
    // vertically but not sideways.
    Graphics_PlaceBelowToolBar(Window_GetToolBarHeight(), client.Bottom - client.Top, fixedSize, height,
                               &destination[1], &destination[3]);
}

// Shrinks the source where the destination runs past the back buffer, so
// that nothing is drawn outside it.
void ClipToBackBuffer(int32_t* source, int32_t* destination, int backWidth, int backHeight) {
    // With a left edge of 0, a 640-wide source drawn to 1280 on a back buffer 960 wide loses 320 *
    // 640 / 1280 = 160 texels: 480 texels then go to 960 pixels, still at double size. The test
    // for a positive edge also keeps the division away from zero.
    if (destination[2] > backWidth && destination[2] > 0) {
        source[2] -= int32_t(uint32_t(destination[2] - backWidth) * uint32_t(source[2]) / uint32_t(destination[2]));
        destination[2] = backWidth;
    }
    if (destination[3] > backHeight && destination[3] > 0) {
        source[3] -= int32_t(uint32_t(destination[3] - backHeight) * uint32_t(source[3]) / uint32_t(destination[3]));
        destination[3] = backHeight;
    }
}

}  // namespace

// Works out which part of the main screen is shown and where it lands in a back buffer of the
// given size. Both arrays receive four values, and clipping comes last so that it applies to every
// mode.
void Graphics_D3D11_PresentRects(int backWidth, int backHeight, int32_t* source, int32_t* destination) {
    const SCREEN_SETTINGS& screen = GraphicsState.Screen;
    SetRect(source, 0, 0, screen.Width, screen.Height);
    if (!Window_GetWindowModeFlag()) {
        if (screen.CurrentFullScreenKind == FULL_SCREEN_KIND_NATIVE) {
            // The display mode equals the screen size here, so the picture is copied without
            // scaling.
            SetRect(destination, 0, 0, screen.Width, screen.Height);
        } else {
            // Refreshes ScaledRect, so it must come before the rectangle is read.
            Graphics_UpdateFullScreenScaleRect();
            SetRect(destination, screen.ScaledRect[0], screen.ScaledRect[1], screen.ScaledRect[2],
                    screen.ScaledRect[3]);
        }
    } else if (screen.Emulation320x240) {
        double rateX = 1.0, rateY = 1.0;
        Window_GetExtendRate(&rateX, &rateY);
        SetRect(source, 0, 0, EMULATED_WIDTH, EMULATED_HEIGHT);
        // At an extend rate of 1.5 the 320x240 source is stretched to 960x720.
        SetRect(destination, 0, 0, int(EMULATED_OUTPUT_WIDTH * rateX), int(EMULATED_OUTPUT_HEIGHT * rateY));
    } else {
        WindowDestination(destination);
    }
    ClipToBackBuffer(source, destination, backWidth, backHeight);
}

namespace {

void ClearToBackground(D3D11_RTV* view) {
    const SCREEN_SETTINGS& screen = GraphicsState.Screen;
    // The background colour is stored as 0 to 255 per channel, while a Direct3D clear takes 0.0 to
    // 1.0.
    const float color[4] = {screen.BackgroundRed / 255.0f, screen.BackgroundGreen / 255.0f,
                            screen.BackgroundBlue / 255.0f, screen.BackgroundAlpha / 255.0f};
    D3D11Api_CtxClearRenderTargetView(view, color);
}

void CopySubBackBuffer(D3D11_OUTPUT_WINDOW& window) {
    const D3D11_MAIN_SCREEN& main = D3D11State.Main;
    const int backWidth = int(window.BackBufferDesc.Width), backHeight = int(window.BackBufferDesc.Height);
    int32_t source[4], destination[4];
    Graphics_D3D11_PresentRects(backWidth, backHeight, source, destination);
    // With different sizes the picture may not cover the whole back buffer, so the rest is filled
    // with the background colour before the copy.
    if (backWidth != main.SubWidth || backHeight != main.SubHeight) ClearToBackground(window.BackBufferRenderView);
    // A ScalingFilter of 0 selects bilinear; any other value selects the unfiltered copy.
    const int bilinear = GraphicsState.Screen.ScalingFilter == 0 ? 1 : 0;
    Graphics_D3D11_CopyRect(window.BackBuffer, window.BackBufferRenderView, main.SubTexture, main.SubShaderView,
                            source, destination, bilinear);
}

// A sub back buffer made anew takes the old one's place as draw target.
void RetargetNewSubBackBuffer(D3D11_TEXTURE2D* old) {
    const D3D11_MAIN_SCREEN& main = D3D11State.Main;
    // Nothing to do when no new texture was made. The old pointer is only compared, never
    // followed, so it need not refer to a live texture.
    if (main.SubTexture == old || main.SubTexture == nullptr) return;
    D3D11_TEXTURE2D* target = D3D11DeviceState.Targets[0];
    // Only a target that was the old main screen or the presented back buffer is replaced; drawing
    // into some other texture goes on undisturbed.
    if (target == old || target == D3D11State.Windows[main.PresentWindow].BackBuffer) {
        Graphics_D3D11_StateCache_SetRenderTarget(main.SubTexture, main.SubRenderView, 0);
        Graphics_D3D11_SetDepthScreen_PF();
    }
}

}  // namespace

// The front end's window-output refresh: a scaled full screen draws into the
// sub back buffer, which must exist before the next draw or flip, and what
// drew into the back buffer draws into it from now on.
int Graphics_D3D11_SubBackBuffer_SetupIfFullScreen() {
    if (!Graphics_IsFullScreenWithModeChange()) return 0;
    // Remembered before the set-up so that RetargetNewSubBackBuffer can tell a texture made just
    // now from one that already existed.
    D3D11_TEXTURE2D* before = D3D11State.Main.SubTexture;
    Graphics_D3D11_SubBackBuffer_Setup();
    RetargetNewSubBackBuffer(before);
    return 0;
}

int Graphics_D3D11_PresentFrame() {
    D3D11Api_EnsureSystemLibraries();
    if (!D3D11Api_DeviceExists()) return -1;
    // What the frame drew is still in the batch.
    Graphics_D3D11_FlushBatch(-1, 0);
    D3D11_TEXTURE2D* drawnInto = D3D11State.Main.SubTexture;
    // Native full screen needs no scaling, so no main screen is made for it here: the game can
    // draw straight into the back buffer.
    if (Window_GetWindowModeFlag() || GraphicsState.Screen.CurrentFullScreenKind != FULL_SCREEN_KIND_NATIVE) {
        Graphics_D3D11_SubBackBuffer_Setup();
    }
    // A destroyed window has nothing to show the frame in.
    if (!D3D11Api_Calls().WindowExists(Entry(0).Window)) return 0;
    D3D11_OUTPUT_WINDOW& window = Entry(D3D11State.Main.PresentWindow);
    const WINDOW_RECT& client = WindowState.ClientRect;
    // An empty client area, as a minimised window has, is no reason to resize; the existing buffer
    // stays in use.
    if (client.Width() != 0 && client.Height() != 0 &&
        (uint32_t(client.Width()) != window.BackBufferDesc.Width ||
         uint32_t(client.Height()) != window.BackBufferDesc.Height || window.BackBuffer == nullptr)) {
        // Comes before the resize because resizing discards the back buffer. If the game was
        // drawing straight into it, the set-up saves the picture into the new main screen first.
        Graphics_D3D11_SubBackBuffer_Setup();
        Graphics_D3D11_OutputWindow_Resize(D3D11State.Main.PresentWindow, client.Width(), client.Height());
    }
    if (window.BackBuffer == nullptr) {
        // A failed resize leaves no back buffer: nothing can be copied or
        // shown until a later resize succeeds.
        if (!D3D11State.MissingBackBufferLogged) Log_AddTextUTF16(u"バックバッファがないため画面を表示できません\n");
        D3D11State.MissingBackBufferLogged = 1;
        return 0;
    }
    // Re-arms the message, so a later loss of the back buffer is logged once more.
    D3D11State.MissingBackBufferLogged = 0;
    RetargetNewSubBackBuffer(drawnInto);
    // Without a main screen the frame is already in the back buffer and is presented as it stands.
    if (D3D11State.Main.SubTexture != nullptr) CopySubBackBuffer(window);
    const uint32_t interval = GraphicsState.Screen.NoVBlankWait ? 0 : 1;
    const D3D11_RESULT result = D3D11Api_SwapChainPresent(window.SwapChain, interval, 0);
    // Only negative codes are failures. DXGI also returns positive status codes, such as the one
    // for a hidden window, and these count as success.
    if (result < 0) {
        if (!D3D11State.PresentFailureLogged) {
            Log_AddFormatUTF16(u"画面の表示に失敗しました エラーコード：0x%08x", uint32_t(result));
        }
        D3D11State.PresentFailureLogged = 1;
        return -1;
    }
    D3D11State.PresentFailureLogged = 0;
    // Presenting a minimised window may return without waiting, so a program that keeps running in
    // the background waits for the vertical blank here instead of looping at full speed. With the
    // wait switched off by the settings, this one is skipped too.
    if (Window_GetAlwaysRunFlag() && interval != 0 && WindowState.Minimised && window.Output != nullptr) {
        D3D11Api_OutputWaitForVBlank(window.Output);
    }
    // The copy and the present went around the state cache: the context is
    // given the whole cached state again, and the next draw prepares whole.
    Graphics_Hw_ReissueLastDraw();
    return 0;
}

}  // namespace Tovix
