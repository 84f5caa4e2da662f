// The Direct3D 11 back end's draw targets: the draw screen (a graph at a
// face and mip, a shadow map, or the screen), the further render-target
// slots, and the depth buffer bound beside them.
#include "TvD3D11Pipeline.h"
#include "TvD3D11Shared.h"
#include "TvD3D11Target.h"
#include "TvGraphicsDrawInternal.h"
#include "TvHandle.h"
#include "TvModelBackend.h"

namespace Tovix {

namespace {

using D3D11Shared::CUBE_FACES;
using D3D11Shared::NoContext;

// The graph handle each further slot holds, so that a slot left can be
// resolved before anything reads it.
int SlotGraphs[D3D11_RENDER_TARGET_LIMIT];

using D3D11Shared::FlushDraws;

bool IsType(int handle, int type) { return handle >= 0 && Handle_GetType(handle) == type; }

GRAPH_HANDLE* GraphOf(int handle) {
    return IsType(handle, HANDLE_TYPE_GRAPH) ? Graphics_GetGraphEntry(handle, nullptr) : nullptr;
}

SHADOWMAP_HANDLE* ShadowMapOf(int handle) {
    return IsType(handle, HANDLE_TYPE_SHADOWMAP) ? Graphics_GetShadowMapEntry(handle, nullptr) : nullptr;
}

D3D11_GRAPH_TEXTURE* FirstPiece(const GRAPH_HANDLE* graph) {
    if (graph == nullptr || graph->DrawPieceCount <= 0 || graph->DrawPieces[0].TexturePiece == nullptr) return nullptr;
    return D3D11_PieceTexture(graph->DrawPieces[0].TexturePiece);
}

int MipCount(const GRAPH_HANDLE* graph) { return graph->Shared->MipLevels > 0 ? graph->Shared->MipLevels : 1; }
int FaceCount(const GRAPH_HANDLE* graph) { return graph->Shared->Format.CubeMap ? CUBE_FACES : 1; }

// A graph drawn into at a face and mip: its render views are made on the
// multisample texture when it has one.
D3D11_TARGET GraphTarget(const GRAPH_HANDLE* graph, int face, int mip) {
    const D3D11_GRAPH_TEXTURE* objects = FirstPiece(graph);
    if (objects == nullptr || objects->RenderViews == nullptr || face < 0 || face >= FaceCount(graph) || mip < 0 ||
        mip >= MipCount(graph))
        return {};
    D3D11_TEXTURE2D* texture = objects->MultiSampleTexture != nullptr ? objects->MultiSampleTexture : objects->Texture;
    return {texture, objects->ShaderView, objects->RenderViews[face * MipCount(graph) + mip]};
}

D3D11_TARGET ShadowMapTarget(const SHADOWMAP_HANDLE* shadowMap) {
    const D3D11_SHADOWMAP_OBJECTS* objects = Graphics_D3D11_ShadowMapObjects(shadowMap);
    if (objects == nullptr) return {};
    return {objects->Texture, objects->ShaderView, objects->TargetView};
}

D3D11_TARGET ScreenTarget() {
    const D3D11_MAIN_SCREEN& main = D3D11State.Main;
    if (main.SubTexture != nullptr) return {main.SubTexture, main.SubShaderView, main.SubRenderView};
    const D3D11_OUTPUT_WINDOW& window = D3D11State.Windows[0];
    return {window.BackBuffer, window.BackBufferShaderView, window.BackBufferRenderView};
}

// What a multisampled graph drew goes into the texture shaders read.
void ResolveGraph(const GRAPH_HANDLE* graph) {
    if (graph == nullptr || graph->Shared == nullptr || !graph->Shared->Format.HardwareTexture) return;
    const uint32_t format = D3D11State.TextureFormats[graph->Shared->TextureFormatIndex];
    for (int i = 0; i < graph->Shared->PieceCount; ++i) {
        Graphics_D3D11_Texture_ResolveMultisample(D3D11_PieceTexture(&graph->Shared->Pieces[i]), 0, format);
    }
}

// A new target must not be bound as a shader input at the same time (the
// device would drop it): every input slot goes, and the next draw binds
// its texture again.
void LeaveInputs() {
    static D3D11_SRV* const none[D3D11_RESOURCE_SLOTS] = {};
    Graphics_D3D11_DrawSetting_SetMainTexture(nullptr, nullptr);
    Graphics_D3D11_StateCache_BindPSResources(0, D3D11_RESOURCE_SLOTS, none);
}

// The main depth buffer goes only beside a target of its size and sample
// count: targets and depth of different sizes cannot be bound together, and
// the device would then keep the old targets. A graph drawn at a mip below
// its top is smaller than its texture.
bool MainDepthFitsTarget(int mip) {
    const D3D11_MAIN_SCREEN& main = D3D11State.Main;
    const D3D11_TEX2D_DESC& target = D3D11DeviceState.TargetDescs[0];
    if (main.DepthView == nullptr || D3D11DeviceState.Targets[0] == nullptr) return false;
    int width = int(target.Width), height = int(target.Height);
    Graphics_Image_ComputeMipLevelSize(width, height, mip, &width, &height);
    return width == main.DepthWidth && height == main.DepthHeight &&
           target.SampleCount == uint32_t(D3D11State.SampleCount);
}

int BindMainDepth(int mip) {
    const D3D11_MAIN_SCREEN& main = D3D11State.Main;
    return MainDepthFitsTarget(mip) ? Graphics_D3D11_StateCache_SetDepthTarget(main.DepthTexture, main.DepthView)
                                    : Graphics_D3D11_StateCache_SetDepthTarget(nullptr, nullptr);
}

// A graph with a depth buffer of its own draws with it, at the mip drawn.
int BindGraphDepth(const GRAPH_HANDLE* graph) {
    const D3D11_GRAPH_TEXTURE* objects = FirstPiece(graph);
    const int mip = GraphicsState.Draw.RenderTargetMips[0];
    if (objects != nullptr && objects->DepthViews != nullptr && mip >= 0 && mip < MipCount(graph) &&
        objects->DepthViews[mip] != nullptr)
        return Graphics_D3D11_StateCache_SetDepthTarget(objects->DepthTexture, objects->DepthViews[mip]);
    return BindMainDepth(mip);
}

// In order of preference: the mask's layer while masking draws into it, a
// shadow map, a graph at the slot-0 face and mip, a given view, the screen.
D3D11_TARGET ChooseTarget(const GRAPH_HANDLE* graph, const SHADOWMAP_HANDLE* shadowMap, D3D11_TEXTURE2D* texture,
                          D3D11_RTV* view) {
    D3D11_TARGET target = {};
    if (MaskScreen_D3D11_DrawLayer(&target)) return target;
    if (shadowMap != nullptr) return ShadowMapTarget(shadowMap);
    const DRAW_SETTINGS& draw = GraphicsState.Draw;
    if (graph != nullptr) return GraphTarget(graph, draw.RenderTargetSurfaces[0], draw.RenderTargetMips[0]);
    if (view != nullptr) return {texture, nullptr, view};
    return ScreenTarget();
}

}  // namespace

D3D11_TARGET Graphics_D3D11_DrawScreenTarget() {
    const int screen = GraphicsState.Draw.RenderTargets[0];
    if (const SHADOWMAP_HANDLE* shadowMap = ShadowMapOf(screen)) return ShadowMapTarget(shadowMap);
    if (const GRAPH_HANDLE* graph = GraphOf(screen)) {
        return GraphTarget(graph, GraphicsState.Draw.RenderTargetSurfaces[0], GraphicsState.Draw.RenderTargetMips[0]);
    }
    return ScreenTarget();
}

int Graphics_D3D11_SetDrawScreen(GRAPH_HANDLE* graph, GRAPH_HANDLE* oldGraph, SHADOWMAP_HANDLE* shadowMap,
                                 D3D11_TEXTURE2D* texture, D3D11_RTV* view, D3D11_TEXTURE2D* depthTexture,
                                 D3D11_DSV* depthView) {
    if (NoContext()) return -1;
    FlushDraws();
    LeaveInputs();
    ResolveGraph(oldGraph);
    const D3D11_TARGET target = ChooseTarget(graph, shadowMap, texture, view);
    if (target.TargetView != nullptr) Graphics_D3D11_StateCache_SetRenderTarget(target.Texture, target.TargetView, 0);
    return Graphics_D3D11_SetDepthScreen(depthTexture, depthView);
}

int Graphics_D3D11_SetDrawScreen_PF(int screen, int, int, GRAPH_HANDLE* graph, GRAPH_HANDLE* oldGraph, void*,
                                    SHADOWMAP_HANDLE*) {
    return Graphics_D3D11_SetDrawScreen(graph, oldGraph, ShadowMapOf(screen), nullptr, nullptr, nullptr, nullptr);
}

// The draw screen was bound before the front end set its draw area: only
// the front screen's refresh is left, so that drawing there shows before
// the next flip.
int Graphics_D3D11_AfterDrawScreenChange_PF(int screen) {
    D3D11Api_EnsureSystemLibraries();
    Graphics_StartFrontScreenRefresh(screen);
    return 0;
}

int Graphics_D3D11_BindDrawScreen() {
    const int screen = GraphicsState.Draw.RenderTargets[0];
    if (Graphics_D3D11_SetDrawScreen(GraphOf(screen), nullptr, ShadowMapOf(screen), nullptr, nullptr, nullptr,
                                     nullptr) != 0)
        return -1;
    return Graphics_D3D11_ApplyDrawArea_PF();
}

int Graphics_D3D11_SetRenderTargetSlot_PF(int slot, int graph, int face, int mip) {
    // Further targets are written only by shaders.
    if (NoContext() || D3D11Shaders.Vertex[0] == nullptr) return -1;
    if (slot < 0 || slot >= D3D11_RENDER_TARGET_LIMIT) return -1;
    FlushDraws();
    Graphics_D3D11_DrawSetting_SetMainTexture(nullptr, nullptr);
    ResolveGraph(GraphOf(SlotGraphs[slot]));
    SlotGraphs[slot] = 0;
    DRAW_SETTINGS& draw = GraphicsState.Draw;
    if (const GRAPH_HANDLE* record = GraphOf(graph)) {
        const D3D11_TARGET target = GraphTarget(record, face, mip);
        if (!record->Shared->Format.Drawable || target.TargetView == nullptr) return -1;
        SlotGraphs[slot] = graph;
        Graphics_D3D11_StateCache_SetRenderTarget(target.Texture, target.TargetView, slot);
        return slot == 0 ? Graphics_D3D11_SetDepthScreen_PF() : 0;
    }
    draw.RenderTargets[slot] = 0;
    draw.RenderTargetSurfaces[slot] = 0;
    draw.RenderTargetMips[slot] = 0;
    return Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, slot);
}

int Graphics_D3D11_SetDepthScreen(D3D11_TEXTURE2D* texture, D3D11_DSV* view) {
    if (NoContext()) return -1;
    const int screen = GraphicsState.Draw.RenderTargets[0];
    if (const D3D11_SHADOWMAP_OBJECTS* objects = Graphics_D3D11_ShadowMapObjects(ShadowMapOf(screen))) {
        return Graphics_D3D11_StateCache_SetDepthTarget(objects->DepthTexture, objects->DepthView);
    }
    if (view != nullptr) return Graphics_D3D11_StateCache_SetDepthTarget(texture, view);
    // The front end keeps no depth-buffer graph of its own: the draw
    // screen's graph and the main depth buffer are the candidates. While
    // drawing goes into the mask's layer, that layer is the target.
    const GRAPH_HANDLE* graph = GraphOf(screen);
    if (graph == nullptr || MaskScreen_D3D11_DrawLayer(nullptr)) return BindMainDepth(0);
    return BindGraphDepth(graph);
}

int Graphics_D3D11_SetDepthScreen_PF() { return Graphics_D3D11_SetDepthScreen(nullptr, nullptr); }

void Graphics_D3D11_UnbindRenderView(const D3D11_RTV* view) {
    if (view == nullptr || NoContext()) return;
    for (int slot = 0; slot < D3D11_RENDER_TARGET_LIMIT; ++slot) {
        if (D3D11DeviceState.TargetViews[slot] == view) Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, slot);
    }
}

void Graphics_D3D11_UnbindDepthView(const D3D11_DSV* view) {
    if (view == nullptr || NoContext()) return;
    if (D3D11DeviceState.DepthView == view) Graphics_D3D11_StateCache_SetDepthTarget(nullptr, nullptr);
}

void Graphics_D3D11_ForgetTargetObjects(const D3D11_SHADOWMAP_OBJECTS* objects) {
    Graphics_D3D11_UnbindRenderView(objects->TargetView);
    Graphics_D3D11_UnbindDepthView(objects->DepthView);
}

int Graphics_D3D11_StateCache_UnbindAndReleaseView(D3D11_SRV* view) {
    if (view == nullptr) return 0;
    if (!NoContext()) {
        D3D11_SRV* kept[D3D11_RESOURCE_SLOTS];
        bool held = false;
        for (int slot = 0; slot < D3D11_RESOURCE_SLOTS; ++slot) {
            kept[slot] = D3D11DeviceState.Resources[slot] == view ? nullptr : D3D11DeviceState.Resources[slot];
            held = held || kept[slot] != D3D11DeviceState.Resources[slot];
        }
        if (held) {
            // What is batched still reads the view.
            FlushDraws();
            Graphics_D3D11_StateCache_BindPSResources(0, D3D11_RESOURCE_SLOTS, kept);
        }
        // A later view made at the same address must not pass for this one.
        if (D3D11DrawSetting.MainView == view) Graphics_D3D11_DrawSetting_SetMainTexture(nullptr, nullptr);
        if (D3D11DrawSetting.BlendView == view) Graphics_D3D11_DrawSetting_SetBlendSource(nullptr, nullptr, 0, 0);
    }
    D3D11Api_ReleaseShaderResourceView(view);
    return 0;
}

// What is batched was drawn for the old target, so it goes out before the
// blend mode 0 draws change meaning.
int Graphics_D3D11_UpdateDrawTargetAlphaFlag_PF() {
    const int flag = Graphics_DrawsOnlyIntoAlphaGraph();
    if (flag == GraphicsState.Draw.AlphaTextureTarget) return 0;
    FlushDraws();
    GraphicsState.Draw.AlphaTextureTarget = flag;
    D3D11DrawSetting.Changed = 1;
    return 0;
}

}  // namespace Tovix
