// Direct3D 9 draw targets: render target 0 for the draw screen (or the
// mask's work layer while masking is on), the extra render targets 1-7 of
// the shader path, and the depth surface that fits whatever is drawn into.
#include "TvGraphicsD3D9Target.h"
#include "TvGraphicsDrawInternal.h"

#include "TvGraphicsD3D9ShadowMap.h"
#include "TvModelBackend.h"

namespace Tovix {

namespace {

GRAPH_HANDLE* GraphOf(int handle) { return handle >= 0 ? Graphics_GetGraphEntry(handle, nullptr) : nullptr; }

D3D9_PIECE_OBJECTS* FirstPieceObjects(const GRAPH_HANDLE* graph) {
    if (graph == nullptr || graph->Shared == nullptr || graph->Shared->PieceCount < 1 || graph->Shared->Pieces == nullptr)
        return nullptr;
    return Graphics_D3D9_PieceObjects(&graph->Shared->Pieces[0]);
}

// A drawable graph's render surface: its multisample surface where it has
// one, else its texture's surface of the given face.
D3D9_SURFACE* GraphTargetSurface(const GRAPH_HANDLE* graph, int surface) {
    D3D9_PIECE_OBJECTS* objects = FirstPieceObjects(graph);
    if (objects == nullptr || !graph->Shared->Format.Drawable) return nullptr;
    if (objects->MultiSample != nullptr) return objects->MultiSample;
    const int face = surface >= 0 && surface < D3D9_PIECE_SURFACES ? surface : 0;
    return objects->Surfaces[face];
}

void ResolveMultisample(const GRAPH_HANDLE* graph, int surface) {
    D3D9_PIECE_OBJECTS* objects = FirstPieceObjects(graph);
    if (objects != nullptr) Graphics_D3D9_ResolveMultisampleTarget(objects, surface);
}

// Before another target is bound: the batch and a model waiting to be
// drawn go into the target they were drawn for, the scene is ended, and no
// texture stays bound that may be the new target.
void LeaveCurrentTarget() {
    Graphics_D3D9_FlushVertexBatch(0);
    MDL_FlushPendingModelDraw();
    Graphics_D3D9_EndScene();
    Graphics_D3D9_StateCache_SetTexture(0, nullptr);
    D3D9State.Changed = 1;
}

// The graph (and its face) bound at each further target, so that a
// multisampled one gets what was drawn into it before it leaves the slot:
// the front end has forgotten it by then.
struct BOUND_TARGET {
    int Graph;
    int Surface;
};
BOUND_TARGET BoundTargets[D3D9_RENDER_TARGETS];

bool AtLeast(int width, int height, int otherWidth, int otherHeight) {
    return width >= otherWidth && height >= otherHeight;
}

}  // namespace

// A multisampled graph was drawn into its own surface: what was drawn goes
// into the texture that draws read, before anything else targets it.
int Graphics_D3D9_ResolveMultisampleTarget(D3D9_PIECE_OBJECTS* objects, int face) {
    if (objects->MultiSample == nullptr) return 0;
    const int index = face >= 0 && face < D3D9_PIECE_SURFACES ? face : 0;
    if (objects->Surfaces[index] == nullptr) return 0;
    D3D9Api_Get()->StretchRect(D3D9_Device(), objects->MultiSample, nullptr, objects->Surfaces[index], nullptr, D9TEXF_NONE);
    return 0;
}

D3D9_SURFACE* Graphics_D3D9_OwnDrawScreenSurface() {
    const DRAW_SETTINGS& draw = GraphicsState.Draw;
    if (const D3D9_SHADOWMAP_SURFACE* shadowMap = Graphics_D3D9_DrawScreenShadowMap()) return shadowMap->Surface;
    if (GRAPH_HANDLE* graph = GraphOf(draw.RenderTargets[0]))
        return GraphTargetSurface(graph, draw.RenderTargetSurfaces[0]);
    return D3D9Objects.SubBackBuffer != nullptr ? D3D9Objects.SubBackBuffer : D3D9Objects.BackBuffer;
}

int Graphics_D3D9_BindDrawScreenTarget() {
    if (D3D9_Device() == nullptr) return -1;
    D3D9_SURFACE* masked = MaskScreen_D3D9_DrawSurface();
    D3D9_SURFACE* target = masked != nullptr ? masked : Graphics_D3D9_OwnDrawScreenSurface();
    if (target != nullptr) Graphics_D3D9_StateCache_SetRenderTarget(target, 0);
    return Graphics_D3D9_SetDepthSurfaceForDrawScreen();
}

int Graphics_D3D9_SetDrawScreen(int, int oldSurface, int, GRAPH_HANDLE*, GRAPH_HANDLE* oldGraph, void*,
                                SHADOWMAP_HANDLE*) {
    if (D3D9_Device() == nullptr) return -1;
    LeaveCurrentTarget();
    ResolveMultisample(oldGraph, oldSurface);
    Graphics_D3D9_BindDrawScreenTarget();
    return 0;
}

int Graphics_D3D9_SetRenderTargetN(int index, int graph, int surface, int) {
    if (D3D9_Device() == nullptr || index < 0 || index >= D3D9_RENDER_TARGETS) return -1;
    if (index == 0) {
        LeaveCurrentTarget();
        return Graphics_D3D9_BindDrawScreenTarget();
    }
    if (!GraphicsState.ShadersUsable) return -1;
    LeaveCurrentTarget();
    // Only while its surface is still the one bound there: after a new
    // device the surface is new and empty, and would wipe the texture.
    BOUND_TARGET& bound = BoundTargets[index];
    const GRAPH_HANDLE* leaving = GraphOf(bound.Graph);
    const D3D9_PIECE_OBJECTS* leavingObjects = FirstPieceObjects(leaving);
    if (leavingObjects != nullptr && leavingObjects->MultiSample != nullptr &&
        D3D9State.RenderTargets[index] == leavingObjects->MultiSample)
        ResolveMultisample(leaving, bound.Surface);
    bound = BOUND_TARGET{};
    GRAPH_HANDLE* record = graph > 0 ? Graphics_GetGraphEntry(graph, nullptr) : nullptr;
    D3D9_SURFACE* target = GraphTargetSurface(record, surface);
    DRAW_SETTINGS& draw = GraphicsState.Draw;
    if (target == nullptr) {
        draw.RenderTargets[index] = 0;
        draw.RenderTargetSurfaces[index] = 0;
        Graphics_D3D9_StateCache_SetRenderTarget(nullptr, index);
        return record == nullptr && graph <= 0 ? 0 : -1;
    }
    Graphics_D3D9_StateCache_SetRenderTarget(target, index);
    bound = BOUND_TARGET{graph, surface};
    return 0;
}

// A graph can be drawn into when it is drawable and has its render surface.
int Graphics_D3D9_CanBeDrawScreen(int, GRAPH_HANDLE* graph) {
    if (graph == nullptr) return 0;
    return GraphTargetSurface(graph, 0) != nullptr ? 0 : -1;
}

// A depth surface smaller than the render target is invalid on the device:
// a target that nothing fits gets none (3D drawing into it then has no
// depth test, where a smaller surface would fail every draw).
D3D9_SURFACE* Graphics_D3D9_ChooseDrawScreenDepth(const D3D9_DEPTH_CANDIDATES& c) {
    const bool mainFitsTarget = AtLeast(c.MainWidth, c.MainHeight, c.TargetWidth, c.TargetHeight);
    if (c.MaskDrawing) return mainFitsTarget ? c.MainDepth : nullptr;
    if (!c.DrawScreenGraph) {
        if (c.DepthGraph && AtLeast(c.DepthGraphWidth, c.DepthGraphHeight, c.ScreenWidth, c.ScreenHeight))
            return c.DepthGraphDepth;
        return c.MainDepth;
    }
    if (c.DepthGraph && AtLeast(c.DepthGraphWidth, c.DepthGraphHeight, c.GraphWidth, c.GraphHeight))
        return c.DepthGraphDepth;
    if (c.GraphDepth != nullptr) return c.GraphDepth;
    return AtLeast(c.MainWidth, c.MainHeight, c.GraphWidth, c.GraphHeight) ? c.MainDepth : nullptr;
}

// The front end keeps no depth-buffer graph of its own: the draw screen's
// graph and the main depth buffer are the candidates.
int Graphics_D3D9_SetDepthSurfaceForDrawScreen() {
    if (D3D9_Device() == nullptr) return 0;
    // A shadow map is drawn with its own depth, whatever else is at hand.
    const D3D9_SHADOWMAP_SURFACE* shadowMap = Graphics_D3D9_DrawScreenShadowMap();
    if (shadowMap != nullptr && MaskScreen_D3D9_DrawSurface() == nullptr) {
        D3D9Api_Get()->SetDepthStencilSurface(D3D9_Device(), shadowMap->Depth);
        return 0;
    }
    D3D9_DEPTH_CANDIDATES c{};
    c.MaskDrawing = MaskScreen_D3D9_DrawSurface(&c.TargetWidth, &c.TargetHeight) != nullptr ? 1 : 0;
    c.MainDepth = D3D9Objects.DepthSurface;
    c.MainWidth = D3D9Objects.DepthWidth;
    c.MainHeight = D3D9Objects.DepthHeight;
    c.ScreenWidth = GraphicsState.Screen.Width;
    c.ScreenHeight = GraphicsState.Screen.Height;
    if (const GRAPH_HANDLE* graph = GraphOf(GraphicsState.Draw.RenderTargets[0])) {
        D3D9_PIECE_OBJECTS* objects = FirstPieceObjects(graph);
        c.DrawScreenGraph = 1;
        c.GraphWidth = objects != nullptr ? graph->Shared->Pieces[0].TextureWidth : graph->Width;
        c.GraphHeight = objects != nullptr ? graph->Shared->Pieces[0].TextureHeight : graph->Height;
        c.GraphDepth = objects != nullptr ? objects->Depth : nullptr;
    }
    D3D9Api_Get()->SetDepthStencilSurface(D3D9_Device(), Graphics_D3D9_ChooseDrawScreenDepth(c));
    return 0;
}

// What is batched was drawn for the old target, so it goes out before the
// blend mode 0 draws change meaning.
int Graphics_D3D9_UpdateDrawTargetAlphaFlag() {
    const int flag = Graphics_DrawsOnlyIntoAlphaGraph();
    if (flag == GraphicsState.Draw.AlphaTextureTarget) return 0;
    if (D3D9_Device() != nullptr) Graphics_D3D9_FlushVertexBatch(0);
    GraphicsState.Draw.AlphaTextureTarget = flag;
    D3D9State.Changed = 1;
    return 0;
}

}  // namespace Tovix
