// The Direct3D 9 back end's restore: after a lost device or for a new
// screen mode the device and every handle's device objects are released and
// made again; the state cache and the shader constants are sent whole to the
// new device, and the front end reloads the graphs' contents.
#include <initializer_list>

#include "TvD3D9.h"
#include "TvGraphicsD3D9Fog.h"
#include "TvGraphicsD3D9ShadowMap.h"
#include "TvGraphicsD3D9State3D.h"
#include "TvGraphicsD3D9Target.h"
#include "TvGraphicsHardware.h"
#include "TvHandle.h"
#include "TvInput.h"
#include "TvLog.h"
#include "TvMemImg.h"
#include "TvModel.h"
#include "TvMovie.h"

namespace Tovix {

namespace {

void SetScreenMode(int width, int height, int colorBits, int refreshRate) {
    Graphics_SetMainScreenSize(width, height);
    GraphicsState.Screen.ColorBits = colorBits;
    GraphicsState.Screen.RefreshRate = refreshRate;
    MemImg_SetDefaultKind(colorBits == 32 ? 1 : 0);
}

// The extra render targets the front end lists are bound to the new device
// again: their graphs' surfaces were made again with the graphs.
void RebindRenderTargets() {
    const DRAW_SETTINGS& draw = GraphicsState.Draw;
    const int count = GraphicsState.RenderTargetCount < D3D9_RENDER_TARGETS ? GraphicsState.RenderTargetCount
                                                                            : D3D9_RENDER_TARGETS;
    for (int index = 1; index < count; ++index) {
        if (draw.RenderTargets[index] > 0)
            Graphics_D3D9_SetRenderTargetN(index, draw.RenderTargets[index], draw.RenderTargetSurfaces[index], 0);
    }
}

}  // namespace

int Graphics_D3D9_ReleaseAllResourceObjects() {
    Hardware_ForEachGraphImage([](GRAPH_SHARED_IMAGE* image) {
        Graphics_D3D9_ReleaseGraphTextures(image);
        // The movie delivers its frame again into the re-made texture.
        if (image->Movie > 0) Movie_OnDeviceLost(image->Movie);
    });
    Hardware_ForEachHandle<SHADER_HANDLE>(HANDLE_TYPE_SHADER, Graphics_D3D9_Shader_Release);
    // Shadow maps live in the default pool, which a device reset refuses
    // to keep.
    Hardware_ForEachHandle<SHADOWMAP_HANDLE>(HANDLE_TYPE_SHADOWMAP, Graphics_D3D9_ShadowMap_Release);
    // So are the buffers of vertex- and index-buffer handles; the handles
    // keep their own copies to fill the new ones.
    for (int type : {HANDLE_TYPE_VERTEX_BUFFER, HANDLE_TYPE_INDEX_BUFFER})
        Hardware_ForEachHandle<GRAPHICS_BUFFER_HANDLE>(type, Graphics_D3D9_BufferHandle_Release);
    return 0;
}

int Graphics_D3D9_TearDownForRestore() {
    Mask_ReleaseScreenSurfaces();
    Graphics_D3D9_ReleaseAllResourceObjects();
    return Graphics_D3D9_ShutdownBackEnd();
}

int Graphics_D3D9_RecreateResources() {
    Graphics_D3D9_SysMemPools_RecreateObjects();
    Hardware_ForEachGraphImage([](GRAPH_SHARED_IMAGE* image) { Graphics_D3D9_CreateGraphTextures(image, nullptr); });
    Hardware_ForEachHandle<SHADER_HANDLE>(HANDLE_TYPE_SHADER, Graphics_D3D9_Shader_Recreate);
    Hardware_ForEachHandle<SHADOWMAP_HANDLE>(HANDLE_TYPE_SHADOWMAP,
                                        [](SHADOWMAP_HANDLE* shadowMap) { Graphics_D3D9_ShadowMap_Create(shadowMap, nullptr); });
    // Buffer handles feed shader draws: a device without vertex shaders
    // gets no buffers for them.
    if (GraphicsState.ShadersUsable || D3D9Objects.VertexShader2) {
        Hardware_ForEachHandle<GRAPHICS_BUFFER_HANDLE>(HANDLE_TYPE_VERTEX_BUFFER, [](GRAPHICS_BUFFER_HANDLE* buffer) {
            if (Graphics_D3D9_VertexBuffer_Recreate(buffer) != 0) Log_AddTextUTF16(u"頂点バッファの作成に失敗しました\n");
        });
        Hardware_ForEachHandle<GRAPHICS_BUFFER_HANDLE>(HANDLE_TYPE_INDEX_BUFFER, [](GRAPHICS_BUFFER_HANDLE* buffer) {
            if (Graphics_D3D9_IndexBuffer_Recreate(buffer) != 0)
                Log_AddTextUTF16(u"インデックスバッファの作成に失敗しました\n");
        });
    }
    return 0;
}

int Graphics_D3D9_RestoreOrChangeGraphMode(int modeChange, int width, int height, int colorBits, int refreshRate) {
    Graphics_D3D9_TearDownForRestore();
    if (modeChange) {
        SetScreenMode(width, height, colorBits, refreshRate);
    } else {
        InputSystem_Terminate();
        InputSystem_Initialize();
    }
    GraphicsState.Screen.CurrentFullScreenKind = GraphicsState.Screen.FullScreenResolutionKind;
    const SCREEN_SETTINGS& screen = GraphicsState.Screen;
    const int keptWidth = screen.Width, keptHeight = screen.Height, keptBits = screen.ColorBits,
              keptRate = screen.RefreshRate;
    // Without a device none of the steps below can run: the failure goes to
    // the caller instead of re-creating objects on a null device.
    D3D9Objects.KeepConstants = 1;
    const int started = Graphics_D3D9_InitBackEnd();
    D3D9Objects.KeepConstants = 0;
    if (started != 0) {
        // The creation's fall-backs tried other sizes and depths; the next
        // try (the next activation) asks for the game's own again.
        SetScreenMode(keptWidth, keptHeight, keptBits, keptRate);
        Log_AddTextUTF16(u"Direct3D 9 の再起動に失敗しました\n");
        return -1;
    }
    Graphics_D3D9_RecreateResources();
    Mask_RecreateMaskScreen();
    // The state cache starts again from the new device's defaults; the
    // constants were given to it whole when its draw path was made.
    Graphics_D3D9_InitDeviceState();
    Graphics_D3D9_ResendFrontEndFog();
    Graphics_D3D9_AfterSetDrawScreen(GraphicsState.Draw.RenderTargets[0]);
    Graphics_DeleteDeviceBoundGraphs();
    Graphics_RestoreGraphContents();
    MDL_RebuildAllVertexBuffers(0);
    GraphicsState.StateChanged = 1;
    if (modeChange) Graphics_SetClipArea(0, 0, GraphicsState.Screen.Width, GraphicsState.Screen.Height);
    // The front end keeps its transforms and lights through a restore and
    // sends them only when they change; the new device has none of them.
    Graphics_D3D9_StateCache_RestoreAfterModeChange();
    RebindRenderTargets();
    return 0;
}

int Graphics_D3D9_CheckDeviceOnActivate() {
    // A restore that could not make the device (the desktop still switching
    // back) left none: each activation tries again, as nothing else would.
    // Not while the graphics end, which releases the device itself.
    if (D3D9Objects.Device == nullptr) {
        const bool running = GraphicsState.Started && !GraphicsState.ShuttingDown;
        return running ? Graphics_D3D9_RestoreOrChangeGraphMode(0, -1, -1, -1, -1) : 0;
    }
    // A scene left open would be lost with the device it belongs to.
    Graphics_D3D9_EndScene();
    if (!D3D9Api_DevTestCooperativeLevel()) return 0;
    return Graphics_D3D9_RestoreOrChangeGraphMode(0, -1, -1, -1, -1);
}

}  // namespace Tovix
