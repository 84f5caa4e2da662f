// The Direct3D 9 draw preparation: every draw describes itself with a
// draw-flag word (DRAWPREP_*, TvGraphicsHardware.h), and the preparation maps
// that word and the front end's settings onto the device-state cache. It
// runs again only when the front end or the back end changed something, or
// the word differs from the last draw's: a run of like draws costs one
// comparison each.
#pragma once
#include <cstdint>

#include "TvD3D9.h"
#include "TvGraphicsHardware.h"

namespace Tovix {

// The 2D draw settings the blend derivation reads, each set through its
// setter below (which draws the batch first and marks what changed). The
// changed and force flags the whole back end shares are the state cache's
// (D3D9State.Changed, D3D9State.Force); the model declarations are kept with
// the shaders (D3D9Shaders).
constexpr int D3D9_CUSTOM_BLEND_VALUES = 7;  // on, source, destination, operation, and the alpha three
struct D3D9_DRAW_SETTING {
    uint32_t LastFlags;  // 0: the next draw prepares whatever its word
    int32_t AlphaChannel;  // the texture's alpha weights the blend
    int32_t ColourKey;  // the texture's alpha is a cut-out (alpha test)
    int32_t AlphaTestMode, AlphaTestRef;  // the front end's; mode -1 none
    int32_t BlendMode;
    int32_t Custom[D3D9_CUSTOM_BLEND_VALUES];
    int32_t BlendChanged, TextureChanged;
    int32_t KeepDestAlpha;
    int32_t DepthTest;  // the depth test is on for the draw (the cache's, taken by the preparation)
    int32_t IgnoreGraphColour;
    int32_t DiffuseModulation;
    int32_t AlphaUse;
    int32_t BlendTextureKind;  // 0, 1 or 2
    int32_t BlendTextureParams[2];
    float BlendTextureWidth, BlendTextureHeight, BlendTextureInvWidth, BlendTextureInvHeight;
    D3D9_BASE_TEXTURE* MainTexture;
    D3D9_BASE_TEXTURE* BlendTexture;
    // The pixel shader the last blend derivation chose (null: the stages),
    // told apart from one a filter or a user draw left bound.
    D3D9_PIXEL_SHADER* BlendPixelShader;
};
extern D3D9_DRAW_SETTING D3D9DrawSetting;

// The record as a new device starts it: nothing prepared, no textures.
void Graphics_D3D9_DrawSetting_Reset();

void Graphics_D3D9_PrepareDrawState(uint32_t flags);
// Prepares when the front end's or the back end's changed flag is set or the
// word differs from the last one.
void Graphics_D3D9_PrepareIfNeeded(uint32_t flags);
// The same for an untextured shape (its colour in its vertices): no texture.
void Graphics_D3D9_PrepareShapeDraw(uint32_t flags);
// A draw with the front end's user shaders: the vertex side from the
// declaration index (below 0: the 2D or 3D formats), the blend from the
// front end's settings, the user shader textures on their stages; the
// constant areas of the filters (filterConstants set) or of user shaders.
// The result of setting the user pixel shader (0, -1 for an invalid handle).
int Graphics_D3D9_PrepareUserShaderDraw(uint32_t flags, int vertexDeclarationIndex, int threeD, int filterConstants);

// The vertex layout of a batch format (0-9): the library's 2D vertex shader
// with the format's declaration where it can draw it, else the fixed-function
// format code. -1 for an index out of range.
int Graphics_D3D9_SetBatchVertexFormat(int index);
uint32_t Graphics_D3D9_BatchFormatFvf(int index);

// A change of the shaders in use (the front end's shadow-map slots): the next
// draw prepares itself whole and derives its blend again. 0.
int Graphics_D3D9_RecomputeShaderChoiceAndMarkDirty();

// The draw-setting setters: -1 without a device; a change (or any call while
// forced) draws the batch first, stores and marks the settings changed.
int Graphics_D3D9_DrawState_SetBlendMode(int mode, int blendOn, int source, int destination, int operation,
                                         int sourceAlpha, int destinationAlpha, int alphaOperation, int colourKey,
                                         int alphaChannel);
int Graphics_D3D9_DrawState_SetTexture(D3D9_BASE_TEXTURE* texture);
int Graphics_D3D9_DrawState_SetBlendTexture(D3D9_BASE_TEXTURE* texture, int width, int height);
int Graphics_D3D9_DrawState_SetBlendTextureParams(int kind, const int* values);
int Graphics_D3D9_DrawState_SetAlphaTest(int mode, int reference);
int Graphics_D3D9_DrawState_SetKeepDestAlpha(int flag);
int Graphics_D3D9_DrawState_SetIgnoreGraphColor(int flag);
int Graphics_D3D9_DrawState_SetDiffuseModulation(int flag);
int Graphics_D3D9_DrawState_SetAlphaUse(int flag);

}  // namespace Tovix
