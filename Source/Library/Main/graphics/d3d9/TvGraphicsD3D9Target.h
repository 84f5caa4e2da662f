// Direct3D 9 draw targets and the mask screen: which surface render target 0
// is (the mask's work layer while masking is on, else the draw screen's own),
// the extra render targets 1-7, the depth surface that fits the target, and
// the mask screen that keeps drawing off the pixels whose mask byte is set.
#pragma once
#include "TvD3D9.h"

namespace Tovix {

// ---------------------------------------------------------------------------
// Draw targets.

// The draw screen's own surface, masking left aside: a shadow map's surface,
// the graph's surface of the front end's surface index, or the sub back
// buffer, or the back buffer.
D3D9_SURFACE* Graphics_D3D9_OwnDrawScreenSurface();
// Render target 0 and the depth surface for the draw screen as it stands.
int Graphics_D3D9_BindDrawScreenTarget();
int Graphics_D3D9_SetDrawScreen(int screen, int oldSurface, int oldMip, GRAPH_HANDLE* graph, GRAPH_HANDLE* oldGraph,
                                void* reserved, SHADOWMAP_HANDLE* oldShadowMap);
// Render target n: slot 0 follows the draw screen; slots 1-7 take a
// drawable graph's surface (shader path only), anything else empties them.
int Graphics_D3D9_SetRenderTargetN(int index, int graph, int surface, int mip);
int Graphics_D3D9_CanBeDrawScreen(int screen, GRAPH_HANDLE* graph);
int Graphics_D3D9_SetDepthSurfaceForDrawScreen();
// Brings the front end's alpha-texture target word up to date with the
// render targets; a change makes the next draw set its states again.
int Graphics_D3D9_UpdateDrawTargetAlphaFlag();

// What decides the depth surface of a draw screen. A surface that is null
// means there is none; a depth graph is a graph whose depth surface stands
// in for the main depth buffer where it is large enough.
struct D3D9_DEPTH_CANDIDATES {
    int32_t MaskDrawing;  // drawing goes into the mask's work layer
    int32_t TargetWidth, TargetHeight;  // of the surface drawing goes into
    int32_t DrawScreenGraph;  // the draw screen is a graph
    int32_t GraphWidth, GraphHeight;
    D3D9_SURFACE* GraphDepth;
    D3D9_SURFACE* MainDepth;
    int32_t MainWidth, MainHeight;
    int32_t DepthGraph;
    int32_t DepthGraphWidth, DepthGraphHeight;
    D3D9_SURFACE* DepthGraphDepth;
    int32_t ScreenWidth, ScreenHeight;
};
D3D9_SURFACE* Graphics_D3D9_ChooseDrawScreenDepth(const D3D9_DEPTH_CANDIDATES& c);

// ---------------------------------------------------------------------------
// The mask screen.

int MaskScreen_D3D9_DetachForResize();
int MaskScreen_D3D9_CreateBuffers(int width, int height);
int MaskScreen_D3D9_FinishCreate(int oldWidth, int oldHeight);
int MaskScreen_D3D9_BeginDraw(const int32_t* rect);
int MaskScreen_D3D9_Composite(const int32_t* rect);
int MaskScreen_D3D9_Fill(int flag);
int MaskScreen_D3D9_ApplyUseFlag();
int MaskScreen_D3D9_UpdateImageTexture(const int32_t* rect);
int MaskScreen_D3D9_Release();
// The work layer's surface while drawing goes into it (with its size when
// asked), else null.
D3D9_SURFACE* MaskScreen_D3D9_DrawSurface(int32_t* width = nullptr, int32_t* height = nullptr);
// The alpha byte a mask byte becomes in the image texture: the byte itself
// where the texture keeps 8 alpha bits, else all set for any byte but 0, so
// that a low mask byte still hides on a 1- or 4-bit alpha channel.
uint8_t MaskScreen_D3D9_AlphaByte(uint8_t maskByte, int bytesPerPixel);

// The back-end table's entries of this file's functions.
constexpr void Graphics_D3D9_FillTargetEntries(GRAPHICS_BACKEND* table) {
    table->BeforeSetDrawScreen = Graphics_D3D9_SetDrawScreen;
    table->SetRenderTarget = Graphics_D3D9_SetRenderTargetN;
    table->CheckDrawScreenGraph = Graphics_D3D9_CanBeDrawScreen;
    table->BindDrawScreenDepth = Graphics_D3D9_SetDepthSurfaceForDrawScreen;
    table->UpdateAlphaTargetFlag = Graphics_D3D9_UpdateDrawTargetAlphaFlag;
    table->MaskCreateScreen = MaskScreen_D3D9_DetachForResize;
    table->MaskCreateScreenStep2 = MaskScreen_D3D9_CreateBuffers;
    table->MaskCreateScreenStep3 = MaskScreen_D3D9_FinishCreate;
    table->MaskBeginDraw = MaskScreen_D3D9_BeginDraw;
    table->MaskEndDraw = MaskScreen_D3D9_Composite;
    table->MaskFillScreen = MaskScreen_D3D9_Fill;
    table->MaskSetUseScreen = MaskScreen_D3D9_ApplyUseFlag;
    table->MaskUpdateTexture = MaskScreen_D3D9_UpdateImageTexture;
    table->MaskReleaseScreen = MaskScreen_D3D9_Release;
}

}  // namespace Tovix
