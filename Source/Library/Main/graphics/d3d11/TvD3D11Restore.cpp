// The Direct3D 11 back end's restore: the device and every handle's device
// objects are released and made again, as after a mode change.
#include "TvD3D11.h"
#include "TvHandle.h"
#include "TvInput.h"
#include "TvLog.h"
#include "TvMovie.h"

namespace Tovix {

namespace {

// Calls `action` with the texture record of every graph that has one.
template <typename ACTION>
void ForEachGraphImage(ACTION action) {
    HANDLE_TYPE_TABLE& table = HandleTables[HANDLE_TYPE_GRAPH];
    if (!table.Initialised) return;
    for (int index = table.LowestIndex; index <= table.HighestIndex; ++index) {
        auto* graph = reinterpret_cast<GRAPH_HANDLE*>(table.Slots[index]);
        if (graph == nullptr || graph->Shared == nullptr) continue;
        Handle_WaitASyncLoad(graph->Header.Handle);
        action(graph->Shared);
    }
}

}  // namespace

int Graphics_D3D11_ReleaseAllHandleObjects() {
    ForEachGraphImage([](GRAPH_SHARED_IMAGE* image) {
        Graphics_D3D11_GraphTexture_ReleaseViews(image);
        // The movie delivers its frame again into the re-made texture.
        if (image->Movie > 0) Movie_OnDeviceLost(image->Movie);
    });
    return 0;
}

int Graphics_D3D11_HandleBuffers_Recreate() {
    ForEachGraphImage([](GRAPH_SHARED_IMAGE* image) { Graphics_D3D11_GraphTexture_Create(image, nullptr); });
    return 0;
}

int Graphics_D3D11_ReleaseDeviceResources() {
    Mask_ReleaseScreenSurfaces();
    Graphics_D3D11_ReleaseAllHandleObjects();
    Graphics_D3D11_ReleaseDeviceObjects();
    return 0;
}

int Graphics_D3D11_RestoreOrChangeMode(int modeChange, int width, int height, int colorBits, int refreshRate) {
    Graphics_D3D11_ReleaseDeviceResources();
    if (modeChange) {
        Graphics_SetMainScreenSize(width, height);
        GraphicsState.Screen.ColorBits = colorBits;
        GraphicsState.Screen.RefreshRate = refreshRate;
    } else {
        InputSystem_Terminate();
        InputSystem_Initialize();
    }
    GraphicsState.Screen.CurrentFullScreenKind = GraphicsState.Screen.FullScreenResolutionKind;
    // Without a device none of the steps below can run: the failure goes to
    // the caller instead of leaving graphs without textures unnoticed.
    if (Graphics_D3D11_Startup() != 0) {
        Log_AddTextUTF16(u"Direct3D 11 の再起動に失敗しました\n");
        return -1;
    }
    Graphics_D3D11_HandleBuffers_Recreate();
    // The state cache and the sub back buffer start again from the
    // defaults, before the mask screen takes the draw target over.
    Graphics_D3D11_InitDeviceState();
    Graphics_D3D11_DrawSetting_ResetAll();
    Mask_RecreateMaskScreen();
    const int drawWidth = GraphicsState.Screen.Width, drawHeight = GraphicsState.Screen.Height;
    if (Window_GetWindowModeFlag() && !WindowState.Kept.ModeChangeInProgress && width > 0 && height > 0) {
        Graphics_D3D11_OutputWindow_Resize(0, width, height);
    }
    Graphics_SetClipArea(0, 0, drawWidth, drawHeight);
    // The re-made textures are empty: the graphs' images go in again.
    Graphics_DeleteDeviceBoundGraphs();
    Graphics_RestoreGraphContents();
    GraphicsState.StateChanged = 1;
    return 0;
}

}  // namespace Tovix
