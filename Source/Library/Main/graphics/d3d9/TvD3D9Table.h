// The Direct3D 9 back end's table of the graphics dispatch, built here in
// portable code as Direct3D 11's is (TvD3D11.h): every entry is a function of
// the back end, so the platform's file only offers the table with its start
// in front (Windows/TvGraphicsD3D9.cpp), and tests drive the same table over
// a recording device.
#pragma once
#include "TvD3D9.h"
#include "TvGraphicsD3D9BlendGraph.h"
#include "TvGraphicsD3D9DrawPrep.h"
#include "TvGraphicsD3D9Fog.h"
#include "TvGraphicsD3D9ShadowMap.h"
#include "TvGraphicsD3D9State3D.h"
#include "TvGraphicsD3D9Target.h"
#include "TvModelBackend.h"

namespace Tovix {

// The back end's table, with the device start-up as its start.
constexpr GRAPHICS_BACKEND Graphics_D3D9_MakeBackendTable() {
    // The empty braces give every member a defined value, null for a plain pointer, so an entry
    // that nothing below assigns can be told from a filled one.
    GRAPHICS_BACKEND table{};
    // An assignment compiles only while the function's signature fits the entry, but two functions
    // of one signature can change places without an error, so check the name on both sides when
    // editing.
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
    table.ReleaseIdleWorkTextures = Graphics_D3D9_SysMemPools_ReleaseIdle;
    table.SetDialogBoxMode = Graphics_D3D9_SetDialogBoxMode;
    // Both dialog box entries lead to one function, so a change to it shows through either of
    // them.
    table.DeviceSetDialogBoxMode = Graphics_D3D9_SetDialogBoxMode;
    table.IsDeviceReady = Graphics_D3D9_IsDeviceReady;
    table.ClearDrawScreen = Graphics_D3D9_ClearDrawScreen;
    table.CreateGraphTexture = Graphics_D3D9_CreateGraphTextures;
    table.ReleaseGraphTexture = Graphics_D3D9_ReleaseGraphTextures;
    table.FillGraph = Graphics_D3D9_FillGraph;
    table.CopyScreenRectToGraph = Graphics_D3D9_CopyScreenRectToGraph;
    table.GetPixel = Graphics_D3D9_ReadScreenPixel;
    table.LockScreen = Graphics_D3D9_LockDrawScreen;
    table.UnlockScreen = Graphics_D3D9_UnlockDrawScreen;
    table.ReleaseWorkTextures = Graphics_D3D9_SysMemPools_ReleaseAll;
    table.MovieFrameHook = Graphics_D3D9_CopyMovieSurfaceToGraph;
    table.BltImageToGraph = Graphics_D3D9_IsDxtConversionNeeded;
    table.BltImageToTexturePieces = Graphics_D3D9_BltImageToTexturePieces;
    // The blend code calls this same function directly, with 0, before it changes a pixel shader
    // register, so that the vertices waiting are drawn under the old value.
    table.FlushVertexBatch = Graphics_D3D9_FlushVertexBatch;
    table.UpdateVertexBuffer = Graphics_D3D9_VertexBuffer_Update;
    table.UpdateIndexBuffer = Graphics_D3D9_IndexBuffer_Update;
    table.ReleaseVertexOrIndexBuffer = Graphics_D3D9_BufferHandle_Release;
    table.ReleaseConstantBuffer = Graphics_D3D9_RefuseConstantBuffer;
    table.SetDrawArea = Graphics_D3D9_ApplyDrawArea;
    table.RefreshShaderUse = Graphics_D3D9_RecomputeShaderChoiceAndMarkDirty;
    table.AfterSetDrawScreen = Graphics_D3D9_AfterSetDrawScreen;
    table.UpdateWindowOutput = Graphics_D3D9_EnsureSubBackBuffer;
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
    // The three arguments are ignored: the colour comes from GraphicsState.Draw.AddColorF, which
    // must be up to date before the call. Fractions 1, 0.5, 0 reach the register as (0, 1, 0.5,
    // 0); without a device the result is -1.
    table.SetAddColor = Graphics_D3D9_SetAddColor;
    table.SelectBlendGraph = Graphics_D3D9_SetBlendGraph;
    table.CreateShader = Graphics_D3D9_Shader_Create;
    table.ReleaseShader = Graphics_D3D9_Shader_Release;
    // The fillers write through the pointer after the assignments above, so an entry set in both
    // places keeps the filler's value. They have to be constexpr for the table to be a
    // compile-time constant.
    Graphics_D3D9_Fill3DEntries(&table);
    Graphics_D3D9_FillTargetEntries(&table);
    Graphics_D3D9_FillShadowMapEntries(&table);
    Graphics_D3D9_FillFogEntries(&table);
    // Held by address, not copied: every copy of the returned table leads to the same model and
    // filter tables.
    table.Models = &D3D9ModelTable;
    table.Filters = &FilterHwTableD3D9;
    // Returned by value, so a caller can replace an entry such as Startup in its own copy without
    // touching another's.
    return table;
}

}  // namespace Tovix
