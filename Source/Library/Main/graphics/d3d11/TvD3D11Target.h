// The Direct3D 11 back end's draw targets: what the draw screen and the
// further render-target slots draw into, the depth buffer bound beside them,
// and shadow maps with the constants the 3D shaders read of them.
#pragma once
#include "TvD3D11Api.h"
#include "TvGraphics.h"

namespace Tovix {

// The device objects of one shadow map, in its record's back-end area.
struct D3D11_SHADOWMAP_OBJECTS {
    D3D11_TEXTURE2D* Texture;  // the colour texture the shaders sample
    D3D11_SRV* ShaderView;
    D3D11_RTV* TargetView;
    D3D11_TEXTURE2D* DepthTexture;
    D3D11_DSV* DepthView;
};
static_assert(sizeof(D3D11_SHADOWMAP_OBJECTS) <= SHADOWMAP_BACKEND_SLOTS * sizeof(void*),
              "a shadow map's back-end area holds its objects");

// A texture with the view drawing writes through and the one shaders read.
struct D3D11_TARGET {
    D3D11_TEXTURE2D* Texture;
    D3D11_SRV* ShaderView;
    D3D11_RTV* TargetView;
};

// Shadow maps.
D3D11_SHADOWMAP_OBJECTS* Graphics_D3D11_ShadowMapObjects(const SHADOWMAP_HANDLE* shadowMap);
int Graphics_D3D11_ShadowMap_Create_PF(SHADOWMAP_HANDLE* shadowMap, void* asyncData);
int Graphics_D3D11_ShadowMap_Release_PF(SHADOWMAP_HANDLE* shadowMap);
void Graphics_D3D11_ShadowMap_WriteParams();
void Graphics_D3D11_ShadowMap_WriteMatrices();
// The shadow maps in use bound where the 3D pixel shaders read them.
void Graphics_D3D11_BindShadowMapInputs();

// Draw targets. The draw screen's own target (a shadow map, a graph at its
// slot-0 face and mip, the sub back buffer, or the back buffer), whatever
// the mask does.
D3D11_TARGET Graphics_D3D11_DrawScreenTarget();
// Binds the new draw screen (a graph, a shadow map, a given view with its
// texture, or the screen) with its depth buffer; the old graph's multisample
// texture is resolved first so that what it drew can be read.
int Graphics_D3D11_SetDrawScreen(GRAPH_HANDLE* graph, GRAPH_HANDLE* oldGraph, SHADOWMAP_HANDLE* shadowMap,
                                 D3D11_TEXTURE2D* texture, D3D11_RTV* view, D3D11_TEXTURE2D* depthTexture,
                                 D3D11_DSV* depthView);
int Graphics_D3D11_SetDrawScreen_PF(int screen, int oldSurface, int oldMip, GRAPH_HANDLE* graph,
                                    GRAPH_HANDLE* oldGraph, void* reserved, SHADOWMAP_HANDLE* oldShadowMap);
int Graphics_D3D11_SetRenderTargetSlot_PF(int slot, int graph, int face, int mip);
// Brings the front end's alpha-texture target word up to date with the
// render targets; a change makes the next draw set its states again.
int Graphics_D3D11_UpdateDrawTargetAlphaFlag_PF();
// The depth buffer beside the bound draw screen: a shadow map's own, a given
// one, a graph's own at the drawn mip, or the main one where it fits; none
// where nothing fits the bound target.
int Graphics_D3D11_SetDepthScreen(D3D11_TEXTURE2D* texture, D3D11_DSV* view);
int Graphics_D3D11_SetDepthScreen_PF();
// Unbinds a shadow map's views wherever the pipeline holds them.
void Graphics_D3D11_ForgetTargetObjects(const D3D11_SHADOWMAP_OBJECTS* objects);
// Unbind a render or depth view from every slot that holds it (what is
// batched for it is drawn first), so that it can be released.
void Graphics_D3D11_UnbindRenderView(const D3D11_RTV* view);
void Graphics_D3D11_UnbindDepthView(const D3D11_DSV* view);
// True while masking draws into the mask's layer (given: the layer).
bool MaskScreen_D3D11_DrawLayer(D3D11_TARGET* layer);
// Binds the current draw screen again with its depth and draw area.
int Graphics_D3D11_BindDrawScreen();
// Takes a view out of every pixel-shader slot that holds it, then releases it.
int Graphics_D3D11_StateCache_UnbindAndReleaseView(D3D11_SRV* view);

}  // namespace Tovix
