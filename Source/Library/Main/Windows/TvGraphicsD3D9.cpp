// The Direct3D 9 back end's table of the graphics dispatch: the portable
// back end (TvGraphicsD3D9*.cpp) over the device of TvGraphicsD3D9Api.cpp.
// Start-up takes it when the game asks for Direct3D 9 or Direct3D 11 cannot
// be had.
#include "TvD3D9.h"
#include "TvGraphicsD3D9BlendGraph.h"
#include "TvGraphicsD3D9Fog.h"
#include "TvGraphicsD3D9ShadowMap.h"
#include "TvGraphicsD3D9State3D.h"
#include "TvGraphicsD3D9Target.h"
#include "TvLog.h"
#include "TvGraphicsBackendWin.h"

namespace Tovix {

namespace {

// Direct3D 9 has no shader constant buffers: releasing one is refused.
int D3D9_RefuseConstantBuffer(SHADER_CONSTANT_BUFFER_HANDLE*) { return -1; }

int D3D9_ReleaseIdleWorkTextures() { return Graphics_D3D9_SysMemPools_ReleaseIdle(); }
int D3D9_ReleaseWorkTextures() { return Graphics_D3D9_SysMemPools_ReleaseAll(); }
uint32_t D3D9_GetPixel(int x, int y) { return Graphics_D3D9_ReadScreenPixel(x, y); }

int D3D9_LockScreen(const int32_t* rect, BASEIMAGE* image, int screen, GRAPH_HANDLE* graph, int surface, int mip,
                    int first, int second) {
    return Graphics_D3D9_LockDrawScreen(rect, image, screen, graph, surface, first, mip, second);
}

int D3D9_BltImageToGraph(GRAPH_SHARED_IMAGE* image, int kind, int* decode, int alphaKind, int* decodeAlpha) {
    // Compressed images are decoded before the upload: the stage path's
    // uploads write plain texels only.
    *decode = kind >= 1 && kind <= 7 ? 1 : 0;
    *decodeAlpha = alphaKind >= 1 && alphaKind <= 7 ? 1 : 0;
    return 0;
}

int D3D9_UpdateWindowOutput() { return 0; }
int D3D9_SetDrawMode(int mode) { return Graphics_D3D9_StateCache_SetFilterMode(mode); }

constexpr GRAPHICS_BACKEND MakeD3D9Table() {
    GRAPHICS_BACKEND table{};
    table.Startup = Graphics_D3D9_Start;
    table.AfterStartUp = Graphics_D3D9_CalibrateDrawOffset;
    table.ShutdownDevice = Graphics_D3D9_EndGraphics;
    table.InitDeviceState = Graphics_D3D9_InitDeviceState;
    table.GetShaderModelLevel = Graphics_D3D9_GetShaderModelLevel;
    table.SelectAsRenderer = Graphics_D3D9_SelectAsRenderer;
    table.PresentFrame = Graphics_D3D9_PresentScreen;
    table.RestoreOrChangeDevice = Graphics_D3D9_RestoreOrChangeGraphMode;
    table.ReleaseDeviceResources = Graphics_D3D9_TearDownForRestore;
    table.CheckDeviceOnActivate = Graphics_D3D9_CheckDeviceOnActivate;
    table.ReleaseIdleWorkTextures = D3D9_ReleaseIdleWorkTextures;
    table.SetDialogBoxMode = Graphics_D3D9_SetDialogBoxMode;
    table.DeviceSetDialogBoxMode = Graphics_D3D9_SetDialogBoxMode;
    table.IsDeviceReady = Graphics_D3D9_IsDeviceReady;
    table.ClearDrawScreen = Graphics_D3D9_ClearDrawScreen;
    table.CreateGraphTexture = Graphics_D3D9_CreateGraphTextures;
    table.ReleaseGraphTexture = Graphics_D3D9_ReleaseGraphTextures;
    table.FillGraph = Graphics_D3D9_FillGraph;
    table.CopyScreenRectToGraph = Graphics_D3D9_CopyScreenRectToGraph;
    table.GetPixel = D3D9_GetPixel;
    table.LockScreen = D3D9_LockScreen;
    table.UnlockScreen = Graphics_D3D9_UnlockDrawScreen;
    table.ReleaseWorkTextures = D3D9_ReleaseWorkTextures;
    table.MovieFrameHook = Graphics_D3D9_CopyMovieSurfaceToGraph;
    table.BltImageToGraph = D3D9_BltImageToGraph;
    table.BltImageToTexturePieces = Graphics_D3D9_BltImageToTexturePieces;
    table.FlushVertexBatch = Graphics_D3D9_FlushVertexBatch;
    table.UpdateVertexBuffer = Graphics_D3D9_VertexBuffer_Update;
    table.UpdateIndexBuffer = Graphics_D3D9_IndexBuffer_Update;
    table.ReleaseVertexOrIndexBuffer = Graphics_D3D9_BufferHandle_Release;
    table.ReleaseConstantBuffer = D3D9_RefuseConstantBuffer;
    table.SetDrawArea = Graphics_D3D9_SetDrawArea;
    table.SetDrawMode = D3D9_SetDrawMode;
    table.AfterSetDrawScreen = Graphics_D3D9_AfterSetDrawScreen;
    table.UpdateWindowOutput = D3D9_UpdateWindowOutput;
    table.DrawImage = Graphics_D3D9_DrawImage;
    table.DrawImageStretch = Graphics_D3D9_DrawImageStretch;
    table.DrawImageQuad = Graphics_D3D9_DrawImageQuad;
    table.DrawImageRotate = Graphics_D3D9_DrawImageRotate;
    table.DrawImageRotateFast = Graphics_D3D9_DrawImageRotateFast;
    table.DrawImageQuadList = Graphics_D3D9_DrawImageQuadList;
    table.DrawFilledQuad = Graphics_D3D9_DrawFilledQuad;
    table.DrawFilledRect = Graphics_D3D9_DrawFilledRect;
    table.DrawRectOutline = Graphics_D3D9_DrawRectOutline;
    table.DrawLine = Graphics_D3D9_DrawLine;
    table.DrawCircle = Graphics_D3D9_DrawCircle;
    table.DrawCircleThick = Graphics_D3D9_DrawShape_CircleThick;
    table.DrawOval = Graphics_D3D9_DrawOval;
    table.DrawOvalThick = Graphics_D3D9_DrawShape_OvalThick;
    table.DrawTriangle = Graphics_D3D9_DrawTriangle;
    table.DrawPrimitive2D = Graphics_D3D9_DrawPrimitive2D;
    table.SetAddColor = Graphics_D3D9_SetAddColor;
    table.SelectBlendGraph = Graphics_D3D9_SetBlendGraph;
    table.CreateShader = Graphics_D3D9_Shader_Create;
    table.ReleaseShader = Graphics_D3D9_Shader_Release;
    Graphics_D3D9_Fill3DEntries(&table);
    Graphics_D3D9_FillTargetEntries(&table);
    Graphics_D3D9_FillShadowMapEntries(&table);
    Graphics_D3D9_FillFogEntries(&table);
    return table;
}

constexpr GRAPHICS_BACKEND MakeOfferedD3D9Table() {
    GRAPHICS_BACKEND table = MakeD3D9Table();
    table.Startup = Graphics_D3D9_Startup_PF;
    return table;
}

}  // namespace

int Graphics_D3D9_Startup_PF() { return Graphics_D3D9_Start(); }

GRAPHICS_BACKEND Graphics_D3D9_MakeBackendTable() { return MakeD3D9Table(); }

constexpr GRAPHICS_BACKEND D3D9BackendTable = MakeOfferedD3D9Table();

}  // namespace Tovix
