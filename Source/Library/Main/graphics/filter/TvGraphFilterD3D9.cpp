// The Direct3D 9 side of the hardware filters: the frame around a filter
// call (the draw parameters saved and set for the passes, then restored) and
// each pass drawn as one pre-transformed quad from user memory with the
// filter's pixel shader and its constants in the filter area of the shader
// constant store. The states a pass needs go through the device-state cache,
// so the next ordinary draw finds the cache telling the truth.
#include <cstring>

#include "TvGraphFilterHwPass.h"
#include "TvD3D9.h"
#include "TvGraphicsD3D9DrawPrep.h"
#include "TvGraphicsD3D9Target.h"

namespace Tovix {

// The hardware filter table's entries for this device and what they share
// (the Direct3D 11 back end has entries of the same names).
namespace FilterD3D9Entries {

// ---------------------------------------------------------------------------
// The saved draw parameters. A filter may run inside another one's passes
// (a movie frame filtered while a graph is read): each call keeps its own
// record, so the outer call gets back what it saved.

struct FILTER_SAVED_DRAW_PARAMS {
    D3D9_SURFACE* RenderTargets[D3D9_RENDER_TARGETS];
    int32_t DepthStencilSaved;
    int32_t BlendMode, BlendParam;
    int32_t AlphaTestMode, AlphaTestRef;
    int32_t AltDepthTest;
    int32_t DrawMode;
    int32_t FogEnable;
    int32_t LightingEnable;
};

constexpr int SAVED_DEPTH_MAX = 8;
FILTER_SAVED_DRAW_PARAMS SavedParams[SAVED_DEPTH_MAX];
int SavedDepth = 0;

constexpr int SAMPLING_NEAREST = 0, SAMPLING_BILINEAR = 1;
constexpr int ALPHA_TEST_ALWAYS = 8;

int RenderTargetCount() {
    const int count = GraphicsState.RenderTargetCount;
    return count < 1 ? 1 : count > D3D9_RENDER_TARGETS ? D3D9_RENDER_TARGETS : count;
}

void PushDrawParams(FILTER_SAVED_DRAW_PARAMS* saved, int blendMode) {
    for (int i = 0; i < RenderTargetCount(); ++i) {
        saved->RenderTargets[i] = D3D9State.RenderTargets[i];
        if (i > 0 && saved->RenderTargets[i] != nullptr) Graphics_D3D9_StateCache_SetRenderTarget(nullptr, i);
    }
    const DRAW_SETTINGS& draw = GraphicsState.Draw;
    saved->AltDepthTest = draw.AltDepth.Test;
    saved->BlendMode = draw.BlendMode;
    saved->BlendParam = draw.BlendParam;
    saved->AlphaTestMode = draw.AlphaTestMode;
    saved->AlphaTestRef = draw.AlphaTestRef;
    saved->DrawMode = draw.DrawMode;
    saved->FogEnable = draw.FogEnable;
    saved->LightingEnable = draw.Transform.LightingDisabled ? 0 : 1;
    Graphics_SetAltDepthTest(0);
    Graphics_SetBlendMode(blendMode != 0 ? blendMode : FILTER_BLEND_MODE_SOURCE_COPY, 255);
    Graphics_SetSamplingMode(SAMPLING_BILINEAR);
    Graphics_SetAlphaTest(ALPHA_TEST_ALWAYS, 0);
    Graphics_EnableFog(0);
    Graphics_SetLightingEnable(0);
    // Work textures may be larger than the depth buffer, which the device
    // refuses to draw with: the passes draw without one.
    saved->DepthStencilSaved = 0;
    if (Graphics_D3D9_IsDeviceReady() == 1 && D3D9Objects.Device != nullptr) {
        saved->DepthStencilSaved = 1;
        D3D9Api_Get()->SetDepthStencilSurface(D3D9Objects.Device, nullptr);
    }
}

void PopDrawParams(FILTER_SAVED_DRAW_PARAMS* saved) {
    for (int i = 0; i < RenderTargetCount(); ++i)
        if (saved->RenderTargets[i] != nullptr) Graphics_D3D9_StateCache_SetRenderTarget(saved->RenderTargets[i], i);
    // The draw screen's own depth comes back (the main surface, the graph's,
    // or none for a graph the main one does not cover), chosen as when the
    // draw screen was set.
    if (saved->DepthStencilSaved && D3D9Objects.Device != nullptr) Graphics_D3D9_SetDepthSurfaceForDrawScreen();
    saved->DepthStencilSaved = 0;
    // The draw area comes back as setting it makes it: the viewport of the
    // whole draw screen (the projection of 3D draws covers it), the area as
    // the scissor and the scissor test on, which the passes turned off. A
    // viewport of the area alone squeezed 3D draws into it.
    const int force = D3D9State.Force;
    D3D9State.Force = 1;
    Graphics_D3D9_ApplyDrawArea();
    D3D9State.Force = force;
    Graphics_SetLightingEnable(saved->LightingEnable);
    Graphics_EnableFog(saved->FogEnable);
    Graphics_SetAlphaTest(saved->AlphaTestMode, saved->AlphaTestRef);
    Graphics_SetSamplingMode(saved->DrawMode);
    Graphics_SetBlendMode(saved->BlendMode, saved->BlendParam);
    Graphics_SetAltDepthTest(saved->AltDepthTest);
}

// ---------------------------------------------------------------------------
// Pass ends.

struct PASS_SURFACE {
    D3D9_PIECE_OBJECTS* Objects = nullptr;  // a graph's piece under its first draw piece
    D3D9_TEXTURE* Texture = nullptr;
    D3D9_SURFACE* Surface = nullptr;  // level 0, or the multisample surface
    int32_t Multisample = 0;
    int32_t TextureWidth = 0, TextureHeight = 0;
    const GRAPH_DRAW_PIECE* Piece = nullptr;
};

bool GraphSurface(int handle, PASS_SURFACE* out) {
    GRAPH_HANDLE* graph = Graphics_GetGraphEntry(handle, nullptr);
    if (graph == nullptr || graph->DrawPieceCount < 1 || graph->DrawPieces[0].TexturePiece == nullptr) return false;
    GRAPH_TEXTURE_PIECE* piece = graph->DrawPieces[0].TexturePiece;
    D3D9_PIECE_OBJECTS* objects = Graphics_D3D9_PieceObjects(piece);
    out->Objects = objects;
    out->Texture = objects->Texture;
    out->Multisample = Graphics_Image_HasTextureOption(handle) == 1 && objects->MultiSample != nullptr;
    out->Surface = out->Multisample ? objects->MultiSample : objects->Surfaces[0];
    out->TextureWidth = piece->TextureWidth;
    out->TextureHeight = piece->TextureHeight;
    out->Piece = &graph->DrawPieces[0];
    return out->Texture != nullptr;
}

// A shadow map's own texture and render surface, read and drawn whole.
bool ShadowMapSurface(int handle, PASS_SURFACE* out) {
    const SHADOWMAP_HANDLE* shadowMap = Graphics_GetShadowMapEntry(handle, nullptr);
    const auto* data = shadowMap != nullptr ? static_cast<const D3D9_SHADOWMAP_SURFACE*>(shadowMap->BackendData)
                                            : nullptr;
    if (data == nullptr || data->Texture == nullptr) return false;
    out->Texture = data->Texture;
    out->Surface = data->Surface;
    out->TextureWidth = shadowMap->Width;
    out->TextureHeight = shadowMap->Height;
    return true;
}

// What a pass reads: a graph or a shadow map.
bool SourceSurface(int handle, PASS_SURFACE* out) { return GraphSurface(handle, out) || ShadowMapSurface(handle, out); }

bool TargetSurface(int handle, PASS_SURFACE* out) {
    if (handle == GRAPHICS_SCREEN_BACK) {
        out->Surface = D3D9Objects.SubBackBuffer != nullptr ? D3D9Objects.SubBackBuffer : D3D9Objects.BackBuffer;
        return out->Surface != nullptr;
    }
    return SourceSurface(handle, out) && out->Surface != nullptr;
}

// ---------------------------------------------------------------------------
// Drawing.

constexpr uint32_t FVF_QUAD = 0x004 | 0x040 | 0x080 | 0x200;  // rhw, diffuse, specular, two coordinate sets
constexpr uint32_t FVF_TAPS = 0x004 | 0x040 | 0x800;          // rhw, diffuse, eight coordinate sets
constexpr uint32_t ADDRESS_CLAMP = 3;
constexpr int PASS_TEXTURE_SLOTS = 2;

struct QUAD_VERTEX {
    float X, Y, Z, Rhw;
    uint32_t Diffuse, Specular;
    float U0, V0, U1, V1;
};
static_assert(sizeof(QUAD_VERTEX) == 40, "the quad layout the vertex format names");

// The blend graph's coordinates at the four corners: at the blend position,
// or the whole graph stretched over the pass.
void BlendCoordinates(const FILTER_INFO* info, const PASS_SURFACE& blend, QUAD_VERTEX* quad) {
    const GRAPH_DRAW_PIECE& piece = *blend.Piece;
    if (!info->BlendPositionFlag) {
        for (int c = 0; c < 4; ++c) {
            quad[c].U1 = piece.Corners[c & 1].U;
            quad[c].V1 = piece.Corners[c & 2].V;
        }
        return;
    }
    const float tw = float(blend.TextureWidth), th = float(blend.TextureHeight);
    const float left = float(info->BlendX + piece.TextureX), top = float(info->BlendY + piece.TextureY);
    const float right = info->BlendEndFlag ? float(info->BlendEndX + piece.TextureX)
                                           : left + float(info->SourceX2 - info->SourceX1);
    const float bottom = info->BlendEndFlag ? float(info->BlendEndY + piece.TextureY)
                                            : top + float(info->SourceY2 - info->SourceY1);
    for (int c = 0; c < 4; ++c) {
        quad[c].U1 = ((c & 1) ? right : left) / tw;
        quad[c].V1 = ((c & 2) ? bottom : top) / th;
    }
}

void BuildQuad(const FILTER_INFO* info, int divisor, const PASS_SURFACE& source, QUAD_VERTEX* quad) {
    const int w = (info->SourceX2 - info->SourceX1) / divisor, h = (info->SourceY2 - info->SourceY1) / divisor;
    const float tw = float(source.TextureWidth), th = float(source.TextureHeight);
    for (int c = 0; c < 4; ++c) {
        const bool right = (c & 1) != 0, bottom = (c & 2) != 0;
        quad[c] = QUAD_VERTEX{};
        quad[c].X = float(info->DestX + (right ? w : 0)) - FILTER_PIXEL_CENTRE;
        quad[c].Y = float(info->DestY + (bottom ? h : 0)) - FILTER_PIXEL_CENTRE;
        quad[c].Rhw = 1.0f;
        quad[c].Diffuse = quad[c].Specular = 0xFFFFFFFFu;
        quad[c].U0 = float(right ? info->SourceX2 : info->SourceX1) / tw;
        quad[c].V0 = float(bottom ? info->SourceY2 : info->SourceY1) / th;
    }
}

// The states of a pass: the source replaces the target, nothing tested,
// clamped addressing so that edges repeat rather than wrap.
void SetPassStates(int linear) {
    static const uint32_t OFF[] = {D9RS_ZENABLE, D9RS_ZWRITEENABLE, D9RS_ALPHATESTENABLE, D9RS_ALPHABLENDENABLE,
                                   D9RS_FOGENABLE, D9RS_LIGHTING, D9RS_SCISSORTESTENABLE, D9RS_SEPARATEALPHABLENDENABLE};
    for (uint32_t state : OFF) Graphics_D3D9_StateCache_SetRenderState(state, 0);
    Graphics_D3D9_StateCache_SetCullMode(0);
    Graphics_D3D9_StateCache_SetFilterMode(linear ? SAMPLING_BILINEAR : SAMPLING_NEAREST);
    for (uint32_t s = 0; s < uint32_t(PASS_TEXTURE_SLOTS); ++s) {
        Graphics_D3D9_StateCache_SetSamplerState(s, D9SAMP_ADDRESSU, ADDRESS_CLAMP);
        Graphics_D3D9_StateCache_SetSamplerState(s, D9SAMP_ADDRESSV, ADDRESS_CLAMP);
    }
}

int DrawPass(FILTER_INFO* info, const FILTER_PASS_DESC* pass, D3D9_PIXEL_SHADER* pixelShader) {
    PASS_SURFACE source, target, extra;
    if (!SourceSurface(info->PassSource, &source) || !TargetSurface(info->PassTarget, &target)) return -1;
    const int slotOne = info->IsBlend ? info->BlendGraph : pass->Slot1Graph;
    if (slotOne >= 0 && !GraphSurface(slotOne, &extra)) return -1;
    QUAD_VERTEX quad[4];
    const int divisor = pass->Divisor > 0 ? pass->Divisor : 1;
    BuildQuad(info, divisor, source, quad);
    if (info->IsBlend) BlendCoordinates(info, extra, quad);
    Graphics_D3D9_FlushVertexBatch(0);
    Graphics_D3D9_BeginScene();
    Graphics_D3D9_StateCache_SetRenderTarget(target.Surface, 0);
    // The pass reads its source and the extra graph as user shader textures
    // and draws as a user-shader draw (RunPass puts the settings back).
    Graphics_Shader_SetTexture(0, info->PassSource);
    Graphics_Shader_SetTexture(1, slotOne >= 0 ? slotOne : -1);
    if (Graphics_D3D9_PrepareUserShaderDraw(0, 0, 1, 1) != 0 || D3D9State.PixelShader != pixelShader) return -1;
    // What a pass needs beyond the front end's settings: nothing tested or
    // cut by the draw area, clamped sampling.
    SetPassStates(pass->Linear);
    const D3D9_API* api = D3D9Api_Get();
    const bool taps = pass->Taps != nullptr;
    Graphics_D3D9_StateCache_SetFvf(taps ? FVF_TAPS : FVF_QUAD);
    const int32_t drawn =
        taps ? api->DrawPrimitiveUP(D3D9Objects.Device, D9PT_TRIANGLESTRIP, 2, pass->Taps, sizeof(FILTER_TAP_VERTEX))
             : api->DrawPrimitiveUP(D3D9Objects.Device, D9PT_TRIANGLESTRIP, 2, quad, sizeof(QUAD_VERTEX));
    GraphicsState.DrawCallCounter += 1;
    // A multisampled graph was drawn in its own surface; its texture, which
    // the next pass and every draw read, gets what was drawn.
    if (target.Multisample) {
        Graphics_D3D9_EndScene();
        Graphics_D3D9_ResolveMultisampleTarget(target.Objects, 0);
    }
    // The ordinary draws set no pixel shader of their own: none stays bound.
    Graphics_D3D9_StateCache_SetPixelShader(nullptr);
    Graphics_D3D9_StateCache_SetTexture(1, nullptr);
    D3D9State.Changed = 1;
    return drawn < 0 ? -1 : 0;
}

// The Gaussian's second pass reads below the rectangle: the last blurred row
// is repeated down to the texture's bottom (as the CPU body clamps), through
// a one-row work texture since a surface is not copied onto itself.
int ExtendLastRow(const FILTER_INFO* info) {
    PASS_SURFACE target, row;
    if (!TargetSurface(info->PassTarget, &target) || target.Piece == nullptr) return 0;
    const int w = info->SourceX2 - info->SourceX1, bottom = info->DestY + (info->SourceY2 - info->SourceY1);
    if (bottom >= target.TextureHeight || bottom < 1) return 0;
    GRAPH_HANDLE* graph = Graphics_GetGraphEntry(info->PassTarget, nullptr);
    const GRAPH_FORMAT_DESC& format = graph->Shared->Format;
    if (!TargetSurface(Filter_D3D9_GetWorkTexture(format.FloatChannels, format.ChannelBits, w, 1, 1), &row)) return -1;
    Graphics_D3D9_FlushVertexBatch(0);
    Graphics_D3D9_EndScene();
    const D3D9_RECT lastRow{info->DestX, bottom - 1, info->DestX + w, bottom}, rowRect{0, 0, w, 1};
    const D3D9_RECT below{info->DestX, bottom, info->DestX + w, target.TextureHeight};
    const D3D9_API* api = D3D9Api_Get();
    if (api->StretchRect(D3D9Objects.Device, target.Surface, &lastRow, row.Surface, &rowRect, D9TEXF_POINT) < 0)
        return -1;
    return api->StretchRect(D3D9Objects.Device, row.Surface, &rowRect, target.Surface, &below, D9TEXF_POINT) < 0 ? -1
                                                                                                                : 0;
}

// The user-shader settings a pass changes, put back after it.
struct FILTER_SAVED_SHADER_STATE {
    int32_t VertexShader, PixelShader;
    int32_t Textures[PASS_TEXTURE_SLOTS];
};

int RunPass(FILTER_INFO* info, const FILTER_PASS_DESC* pass) {
    if (Graphics_D3D9_IsDeviceReady() != 1 || D3D9Objects.Device == nullptr) return -1;
    if (!pass->Linear) Graphics_SetSamplingMode(SAMPLING_NEAREST);
    const int shader = Filter_PassShader(GRAPHICS_API_D3D9, pass);
    if (shader < 0) return -1;
    D3D9_PIXEL_SHADER* pixelShader = Graphics_D3D9_Shader_PixelObject(Graphics_GetShaderEntry(shader, nullptr));
    const USER_SHADER_SETTINGS& user = GraphicsState.UserShaders;
    const FILTER_SAVED_SHADER_STATE saved{user.VertexShader, user.PixelShader, {user.Textures[0], user.Textures[1]}};
    Graphics_D3D9_ShaderConstants_SetActiveAreas(&D3D9Constants, (1 << D3D9_CONST_AREA_LIBRARY) |
                                                                     (1 << D3D9_CONST_AREA_FILTER));
    const int registers = Filter_ConstantRegisters(&pass->Constants);
    if (registers > 0)
        Graphics_D3D9_ShaderConstants_Set(&D3D9Constants, D3D9_CONST_PIXEL_FLOAT, D3D9_CONST_AREA_FILTER, 0,
                                          pass->Constants.Values, registers, 1);
    Graphics_Shader_SetPixelShader(shader);
    int result = DrawPass(info, pass, pixelShader);
    if (result == 0 && pass->ExtendEdge) result = ExtendLastRow(info);
    for (int i = 0; i < PASS_TEXTURE_SLOTS; ++i)
        Graphics_Shader_SetTexture(unsigned(i), saved.Textures[i] != 0 ? saved.Textures[i] : -1);
    Graphics_Shader_SetVertexShader(saved.VertexShader);
    Graphics_Shader_SetPixelShader(saved.PixelShader);
    if (registers > 0)
        Graphics_D3D9_ShaderConstants_Reset(&D3D9Constants, D3D9_CONST_PIXEL_FLOAT, D3D9_CONST_AREA_FILTER, 0,
                                            registers);
    return result;
}

// ---------------------------------------------------------------------------
// The protocol entries.

int GetWorkTexture(int floatFlag, int bits, int width, int height, int slot) {
    return Filter_D3D9_GetWorkTexture(floatFlag, bits, width, height, slot);
}

// Where the pieces of a source go, and whether the device may copy them.
struct PIECE_COPY {
    PASS_SURFACE Work;
    bool Managed;  // the source's textures are outside the default pool
};

int CopyPiece(const GRAPH_DRAW_PIECE* piece, const int32_t* fromRect, const int32_t* toRect, void* context) {
    const D3D9_PIECE_OBJECTS* objects = Graphics_D3D9_PieceObjects(piece->TexturePiece);
    const auto* copy = static_cast<const PIECE_COPY*>(context);
    const D3D9_RECT source{fromRect[0], fromRect[1], fromRect[2], fromRect[3]};
    const D3D9_RECT dest{toRect[0], toRect[1], toRect[2], toRect[3]};
    if (objects->Surfaces[0] == nullptr) return -1;
    if (!copy->Managed)
        return D3D9Api_Get()->StretchRect(D3D9Objects.Device, objects->Surfaces[0], &source, copy->Work.Surface, &dest,
                                          D9TEXF_POINT) < 0
                   ? -1
                   : 0;
    // StretchRect takes default-pool surfaces only: a loaded graph's piece
    // is drawn into the work texture as a textured quad instead.
    D3D9_TEXTURED_RECT r{};
    r.Texture = D3D9_AsBaseTexture(objects->Texture);
    r.TextureWidth = piece->TexturePiece->TextureWidth;
    r.TextureHeight = piece->TexturePiece->TextureHeight;
    r.Source = source;
    r.Target = copy->Work.Surface;
    r.TargetWidth = copy->Work.TextureWidth;
    r.TargetHeight = copy->Work.TextureHeight;
    r.Dest = dest;
    r.Filter = D9TEXF_POINT;
    return Graphics_D3D9_DrawTexturedRect(r);
}

// Each draw piece of the source at its own place in the work texture.
int CopyPieces(int sourceGraph, int workTexture) {
    PIECE_COPY copy{};
    GRAPH_HANDLE* source = Graphics_GetGraphEntry(sourceGraph, nullptr);
    if (source == nullptr || source->Shared == nullptr || !TargetSurface(workTexture, &copy.Work)) return -1;
    copy.Managed = Graphics_D3D9_IsManagedGraph(source->Shared);
    Graphics_D3D9_FlushVertexBatch(0);
    Graphics_D3D9_EndScene();
    return Filter_WalkDrawPieces(sourceGraph, CopyPiece, &copy);
}

const FILTER_PASS_DEVICE PASS_DEVICE = {GetWorkTexture, CopyPieces};

// The gradient map may read the graph being drawn into: when that graph is
// multisampled, what was drawn so far sits in its own surface and goes into
// the texture the pass reads first.
void ResolveGradientDrawScreen(const FILTER_INFO* info, const FILTER_PARAMS* params) {
    const bool gradient = !info->IsBlend && (info->Type == FILTER_GRADIENT_MAP ||
                                             info->Type == FILTER_GRADIENT_MAP + FILTER_PREMULTIPLIED_OFFSET);
    const DRAW_SETTINGS& draw = GraphicsState.Draw;
    if (!gradient || info->DrawScreenRecord == nullptr || params->GradientGraph != draw.RenderTargets[0]) return;
    GRAPH_SHARED_IMAGE* shared = info->DrawScreenRecord->Shared;
    if (shared == nullptr || shared->PieceCount < 1 || D3D9Objects.Device == nullptr) return;
    Graphics_D3D9_FlushVertexBatch(0);
    Graphics_D3D9_EndScene();
    Graphics_D3D9_ResolveMultisampleTarget(Graphics_D3D9_PieceObjects(&shared->Pieces[0]),
                                           draw.RenderTargetSurfaces[0]);
}

int BeginPass(FILTER_INFO* info, const FILTER_PARAMS* params) {
    ResolveGradientDrawScreen(info, params);
    const FILTER_PASS_PLAN plan = Filter_PlanPasses(GRAPHICS_API_D3D9, info, params, GraphicsState.ShadersUsable);
    info->PassCount = plan.PassCount;
    info->WorkImageFlag = plan.WorkImageFlag;
    // A model waiting in the pack-draw slot belongs to the draw screen as the
    // game left it: drawn now, before the passes take the render target, the
    // depth surface and the draw settings; at the pass it would be drawn into
    // the pass's target without depth.
    Graphics_FlushDrawBatch();
    Graphics_D3D9_BeginScene();
    if (SavedDepth < SAVED_DEPTH_MAX) PushDrawParams(&SavedParams[SavedDepth], 0);
    ++SavedDepth;
    return 0;
}

int EndPass() {
    if (SavedDepth <= 0) return 0;
    --SavedDepth;
    if (SavedDepth < SAVED_DEPTH_MAX) PopDrawParams(&SavedParams[SavedDepth]);
    return 0;
}

// The filters this device has no passes for draw nothing: no work texture
// may stand in for the destination, or the result copy would bring its
// stale contents back.
bool DrawsNothing(const FILTER_INFO* info) {
    return !info->IsBlend && (info->Type == FILTER_SSAO || info->Type == FILTER_FLOAT_COLOR_SCALE);
}

int PreparePassTarget(FILTER_INFO* info, int* passSource, int* passTarget) {
    // Without shaders the CPU bodies write where the frame says.
    if (!GraphicsState.ShadersUsable || DrawsNothing(info)) {
        *passTarget = info->PassTarget;
        return 0;
    }
    return Filter_PreparePassTargetWith(&PASS_DEVICE, info, passSource, passTarget);
}

int CopyResult(FILTER_INFO* info, int lastTarget, int lastResult) {
    if (!GraphicsState.ShadersUsable) return 0;
    return Filter_CopyResultCommon(info, lastTarget, lastResult);
}

}  // namespace FilterD3D9Entries

int Filter_D3D9_GetWorkTexture(int floatFlag, int bitsPerChannel, int width, int height, int slot) {
    const FILTER_WORK_TABLE table{FilterWorkTexturesD3D9, FILTER_WORK_D3D9_COUNT};
    return Filter_GetWorkTextureAt(&table, Filter_WorkTextureIndexD3D9(floatFlag, bitsPerChannel, width, height, slot),
                                   floatFlag, bitsPerChannel, width, height);
}

int Filter_D3D9_SavedDrawParamsDepth() { return FilterD3D9Entries::SavedDepth; }

FILTER_HW_TABLE Filter_D3D9_MakeHwTable() {
    FILTER_HW_TABLE table{};
    table.BeginPass = FilterD3D9Entries::BeginPass;
    table.PreparePassTarget = FilterD3D9Entries::PreparePassTarget;
    table.EndPass = FilterD3D9Entries::EndPass;
    table.CopyResult = FilterD3D9Entries::CopyResult;
    Filter_FillPassBodies(GRAPHICS_API_D3D9, FilterD3D9Entries::RunPass, &table);
    return table;
}

}  // namespace Tovix
