// The Direct3D 11 back end's restore: the device and every handle's device
// objects are released and made again, as after a mode change.
#include <initializer_list>

#include "TvD3D11Pipeline.h"
#include "TvGraphicsHardware.h"
#include "TvHandle.h"
#include "TvInput.h"
#include "TvLog.h"
#include "TvModel.h"
#include "TvMovie.h"

namespace Tovix {

// Every device object a handle owns goes; the handles keep what makes them
// again (sizes, buffer contents, byte code).
int Graphics_D3D11_ReleaseAllHandleObjects() {
    Hardware_ForEachGraphImage([](GRAPH_SHARED_IMAGE* image) {
        Graphics_D3D11_GraphTexture_ReleaseViews(image);
        // The movie delivers its frame again into the re-made texture.
        if (image->Movie > 0) Movie_OnDeviceLost(image->Movie);
    });
    Hardware_ForEachHandle<SHADOWMAP_HANDLE>(HANDLE_TYPE_SHADOWMAP, Graphics_D3D11_ShadowMap_Release_PF);
    for (int type : {HANDLE_TYPE_VERTEX_BUFFER, HANDLE_TYPE_INDEX_BUFFER}) {
        Hardware_ForEachHandle<GRAPHICS_BUFFER_HANDLE>(type, Graphics_D3D11_ReleaseHandleBuffer);
    }
    Hardware_ForEachHandle<SHADER_HANDLE>(HANDLE_TYPE_SHADER, Graphics_D3D11_UserShader_ReleaseObject);
    Graphics_D3D11_ConstantBuffers_ReleaseObjects();
    return 0;
}

int Graphics_D3D11_HandleBuffers_Recreate() {
    Hardware_ForEachGraphImage([](GRAPH_SHARED_IMAGE* image) { Graphics_D3D11_GraphTexture_Create(image, nullptr); });
    Hardware_ForEachHandle<SHADOWMAP_HANDLE>(HANDLE_TYPE_SHADOWMAP, [](SHADOWMAP_HANDLE* shadowMap) {
        Graphics_D3D11_ShadowMap_Create_PF(shadowMap, nullptr);
    });
    Hardware_ForEachHandle<GRAPHICS_BUFFER_HANDLE>(HANDLE_TYPE_VERTEX_BUFFER, [](GRAPHICS_BUFFER_HANDLE* buffer) {
        if (Graphics_D3D11_RecreateHandleBuffer(buffer, D3D11_BIND_VERTEX_BUFFER_) != 0)
            Log_AddTextUTF16(u"頂点バッファハンドル用の頂点バッファの作成に失敗しました\n");
    });
    Hardware_ForEachHandle<GRAPHICS_BUFFER_HANDLE>(HANDLE_TYPE_INDEX_BUFFER, [](GRAPHICS_BUFFER_HANDLE* buffer) {
        if (Graphics_D3D11_RecreateHandleBuffer(buffer, D3D11_BIND_INDEX_BUFFER_) != 0)
            Log_AddTextUTF16(u"インデックスバッファハンドル用のインデックスバッファの作成に失敗しました\n");
    });
    Hardware_ForEachHandle<SHADER_HANDLE>(HANDLE_TYPE_SHADER, Graphics_D3D11_UserShader_Recreate);
    Graphics_D3D11_ConstantBuffers_Recreate();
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
    MDL_RebuildAllVertexBuffers(0);
    // The state cache and the sub back buffer start again from the
    // defaults, before the mask screen takes the draw target over.
    Graphics_D3D11_InitDeviceState();
    Graphics_D3D11_DrawSetting_ResetAll();
    Mask_RecreateMaskScreen();
    // The draw area takes the size asked for; a restore that asks for none
    // (-1) keeps the whole screen rather than an empty area.
    const bool sized = width > 0 && height > 0;
    const int drawWidth = sized ? width : GraphicsState.Screen.Width;
    const int drawHeight = sized ? height : GraphicsState.Screen.Height;
    if (Window_GetWindowModeFlag() && !WindowState.Kept.ModeChangeInProgress) {
        if (width > 0 && height > 0) Graphics_D3D11_OutputWindow_Resize(0, width, height);
    } else {
        Graphics_D3D11_OutputWindow_Rebuild(0);
    }
    Graphics_SetClipArea(0, 0, drawWidth, drawHeight);
    // The re-made textures are empty: the graphs' images go in again.
    Graphics_DeleteDeviceBoundGraphs();
    Graphics_RestoreGraphContents();
    GraphicsState.StateChanged = 1;
    return 0;
}

}  // namespace Tovix
