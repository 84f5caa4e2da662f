// The Direct3D 11 back end's 2D draws: the draw settings that choose the
// pixel shader, the draw preparation that turns the front end's settings
// into state, the draw area, and the graph and shape draws that append
// their quads to the batch.
#include <cstddef>
#include <cstring>

#include "TvD3D11Pipeline.h"
#include "TvD3D11Shared.h"
#include "TvD3D11Target.h"
#include "TvGraphicsDrawInternal.h"
#include "TvGraphicsPieceClip.h"
#include "TvMemImg.h"

namespace Tovix {

D3D11_DRAW_SETTING D3D11DrawSetting;

namespace {

using D3D11Shared::D;
constexpr int OPAQUE_ALPHA = 255;
constexpr int CUT_OUT_REFERENCE = 16;  // cut-out texels at or below it are not drawn
using D3D11Shared::QUAD_VERTICES;
constexpr int NO_ALPHA_TEST = -1;

using D3D11Shared::NoContext;
using D3D11Shared::FlushFirst;

}  // namespace

uint32_t Graphics_D3D11_GetDiffuseColor() {
    const DRAW_SETTINGS& d = GraphicsState.Draw;
    int alpha = d.BlendMode != MEMIMG_BLEND_NONE ? d.BlendParam : OPAQUE_ALPHA;
    alpha = alpha < 0 ? 0 : alpha > OPAQUE_ALPHA ? OPAQUE_ALPHA : alpha;
    // B, G, R, A in memory: the byte order of the standard layouts.
    return uint32_t(alpha) << 24 | (d.Brightness & 0xFFFFFFu);
}

int Graphics_D3D11_RefreshDiffuseColor_PF() {
    D3D11DeviceState.Batch.Colour = Graphics_D3D11_GetDiffuseColor();
    return 0;
}

// ---------------------------------------------------------------------------
// Draw settings.

int Graphics_D3D11_DrawSetting_SetMainTexture(D3D11_TEXTURE2D* texture, D3D11_SRV* view) {
    if (NoContext()) return -1;
    if (D.MainTexture == texture && D.MainView == view && !D.Force) return 0;
    FlushFirst();
    if ((D.MainTexture == nullptr) != (texture == nullptr)) D.ShaderChoicePending = 1;
    D.MainTexture = texture;
    D.MainView = view;
    D.TextureChanged = 1;
    D.Changed = 1;
    return 0;
}

void Graphics_D3D11_DrawSetting_BlendValues(int32_t* values) {
    values[0] = D.BlendMode;
    std::memcpy(values + 1, D.Custom, sizeof D.Custom);
    values[8] = D.BlendByTextureAlpha;
    values[9] = D.AlphaTestTransparency;
}

int Graphics_D3D11_DrawSetting_SetBlendModeParams(const int32_t* values) {
    if (NoContext()) return -1;
    int32_t current[D3D11_BLEND_VALUES];
    Graphics_D3D11_DrawSetting_BlendValues(current);
    if (std::memcmp(current, values, sizeof current) == 0 && !D.Force) return 0;
    FlushFirst();
    D.BlendMode = values[0];
    std::memcpy(D.Custom, values + 1, sizeof D.Custom);
    D.BlendByTextureAlpha = values[8];
    D.AlphaTestTransparency = values[9];
    D.ShaderChoicePending = 1;
    D.Changed = 1;
    return 0;
}

int Graphics_D3D11_DrawSetting_SetAlphaTest(int mode, int reference) {
    if (NoContext()) return -1;
    if (D.AlphaTestMode == mode && D.AlphaTestRef == reference && !D.Force) return 0;
    FlushFirst();
    D.AlphaTestMode = mode;
    D.AlphaTestRef = reference;
    D.ShaderChoicePending = 1;
    D.Changed = 1;
    return 0;
}

// ---------------------------------------------------------------------------
// The pixel-shader choice.

namespace {

struct ALPHA_TEST {
    bool On;
    int Function, Reference, InShader;
};

// The alpha-test mode the game set: the shader compares unless it is the
// default greater-than.
ALPHA_TEST GameAlphaTest() {
    return {true, D.AlphaTestMode, D.AlphaTestRef, D.AlphaTestMode != D3D11_COMPARISON_GREATER_ ? 1 : 0};
}

// Multiply weighs the target by the texel's colour alone, its alpha unread:
// a see-through texel (a colour-keyed one reaches the shader as alpha 0,
// black) would darken the target where the software renderer leaves it.
bool CutsSeeThroughTexels(int mode) { return mode == MEMIMG_BLEND_MUL && D.BlendByTextureAlpha; }

// The texture's alpha test: a set mode, a cut-out, or the mode's default.
ALPHA_TEST TexturedAlphaTest(int mode) {
    if (D.AlphaTestMode != NO_ALPHA_TEST) return GameAlphaTest();
    if (D.AlphaTestTransparency) return {true, int(D3D11_COMPARISON_GREATER_), CUT_OUT_REFERENCE, 0};
    const HARDWARE_BLEND_MODE_ROW& row = Hardware_BlendModeRow(mode);
    if ((row.Blend.Enable && row.DefaultAlphaTest) || CutsSeeThroughTexels(mode))
        return {true, int(D3D11_COMPARISON_GREATER_), 0, 0};
    return {false, int(D3D11_COMPARISON_GREATER_), NO_ALPHA_TEST, 0};
}

}  // namespace

// Into a graph with alpha, blend mode 0 copies the source alpha included,
// also for a texture whose own alpha would elsewhere make it blend: blended
// there, its colour would be darkened by its alpha and the alpha squared,
// and the graph drawn later would show a dark halo where the picture drawn
// directly shows none. Elsewhere, with a blend graph, a wipe always blends
// (its edge is alpha), and a mix blends when the texture's own transparency
// does.
int Graphics_D3D11_EffectiveBlendMode() {
    int mode = D.BlendMode;
    if (mode == MEMIMG_BLEND_NONE && GraphicsState.Draw.AlphaTextureTarget) {
        mode = GRAPHICS_BLEND_COPY_WITH_ALPHA;
    } else if (mode == MEMIMG_BLEND_NONE) {
        const bool transparency = D.BlendByTextureAlpha || D.AlphaTestTransparency;
        if (D.MainTexture != nullptr && D.BlendTexture == nullptr && D.BlendByTextureAlpha) mode = MEMIMG_BLEND_ALPHA;
        if (D.MainTexture != nullptr && D.BlendTexture != nullptr &&
            (D.BlendMixMode == HW_BLEND_MIX_BORDER || transparency)) {
            mode = MEMIMG_BLEND_ALPHA;
        }
    } else if (mode == MEMIMG_BLEND_SUB) {
        mode = 16;  // reverse subtract
    }
    return mode;
}

namespace {

void SendAlphaTest(const ALPHA_TEST& test) {
    Graphics_D3D11_StateCache_SetAlphaTestRef(test.On ? test.Reference : NO_ALPHA_TEST);
    Graphics_D3D11_StateCache_SetAlphaTestFunc(test.On ? test.Function : int(D3D11_COMPARISON_GREATER_));
    D3D11_DEVICE_STATE& s = D3D11DeviceState;
    s.AlphaTestInUse = test.On ? 1 : 0;
    s.AlphaTestFunc = test.Function;
    s.AlphaTestRef = test.On ? test.Reference : NO_ALPHA_TEST;
    s.ShaderAlphaTest = test.InShader;
}

// A set alpha-test mode, else the mix's own default test (greater than 0).
ALPHA_TEST MixAlphaTest(bool defaultOn) {
    if (D.AlphaTestMode != NO_ALPHA_TEST) return GameAlphaTest();
    if (defaultOn) return {true, int(D3D11_COMPARISON_GREATER_), 0, 0};
    return {false, int(D3D11_COMPARISON_GREATER_), NO_ALPHA_TEST, 0};
}

// The border wipe's soft edge: the shader takes alpha x saturate((blend
// alpha + w) x z); the wider the range, the gentler the slope. One row per
// band of ranges: the band's top range, its steps, its slope and its knee.
struct WIPE_BAND {
    int TopRange, Steps;
    float Slope;
    int Knee, Rise;
};
constexpr WIPE_BAND WIPE_BANDS[] = {{64, 1280, 4.0f, 1024, 64}, {128, 768, 2.0f, 512, 128}, {255, 512, 1.0f, 256, 255}};

void WipeFactor(int parameter, int range, float* slope, float* offset) {
    const WIPE_BAND* band = &WIPE_BANDS[2];
    for (const WIPE_BAND& b : WIPE_BANDS) {
        if (range <= b.TopRange) {
            band = &b;
            break;
        }
    }
    const int t = band->Steps - parameter * band->Steps / 255;
    *slope = band->Slope;
    *offset = t < band->Knee ? float(255 - t * 255 / band->Knee) / -255.0f
                             : float((t - band->Knee) * band->Rise / 256) / 255.0f;
}

// The border wipe: a hard edge (range 1 or less) is an alpha test against
// the parameter with blending off; a soft one blends by the shader's ramp.
// A parameter of 255 shows nothing: the batch drops what it collects.
ALPHA_TEST ChooseWipe(int* mode) {
    D3D11DeviceState.Batch.Suppressed = D.BorderParam == 255 ? 1 : 0;
    if (D.BorderRange <= 1) {
        const bool transparency = D.BlendByTextureAlpha || D.AlphaTestTransparency;
        const int reference = D.BorderParam == 0 && transparency ? 1 : D.BorderParam;
        *mode = MEMIMG_BLEND_NONE;
        Graphics_D3D11_StateCache_SetPSFactorColor(0.0f, 0.0f, 1.0f, 0.0f);
        return {true, int(D3D11_COMPARISON_GREATER_EQUAL_), reference, 1};
    }
    float slope = 0.0f, offset = 0.0f;
    WipeFactor(D.BorderParam, D.BorderRange, &slope, &offset);
    Graphics_D3D11_StateCache_SetPSFactorColor(0.0f, 0.0f, slope, offset);
    return {false, int(D3D11_COMPARISON_GREATER_), NO_ALPHA_TEST, 0};
}

// A draw with a blend graph: both textures, the two-texture vertices, and
// the table of the mix mode.
int SelectBlendGraphShader(int mode) {
    D3D11DeviceState.Batch.Kind = 2;
    D3D11_SRV* views[2] = {D.MainView, D.BlendView};
    Graphics_D3D11_StateCache_BindPSResources(0, 2, views);
    const int rowBlends = Hardware_BlendModeRow(mode).Blend.Enable;
    ALPHA_TEST test;
    int table = SHADER_TEXTURED_NO_MIX;
    if (D.BlendMixMode == HW_BLEND_MIX_BORDER) {
        test = ChooseWipe(&mode);
        table = SHADER_TEXTURED_BORDER;
    } else if (D.BlendMixMode == HW_BLEND_MIX_RATIO) {
        test = MixAlphaTest(D.AlphaTestTransparency || rowBlends || D.BlendByTextureAlpha);
        Graphics_D3D11_StateCache_SetPSFactorColor(1.0f, 1.0f, 1.0f, float(D.MixRatio) / 255.0f);
        table = SHADER_TEXTURED_RATIO;
    } else if (D.BlendMixMode == HW_BLEND_MIX_ALPHA) {
        test = MixAlphaTest(rowBlends != 0);
    } else {
        // A mix this back end has no shader for draws nothing rather than
        // passing for another mix (the front end refuses such a mix first).
        SendAlphaTest({false, int(D3D11_COMPARISON_GREATER_), NO_ALPHA_TEST, 0});
        Graphics_D3D11_StateCache_SetBlendDesc(mode, D.Custom, D.KeepDestAlpha);
        Graphics_D3D11_StateCache_BindPixelShader(nullptr, 1);
        return 0;
    }
    const int group = Hardware_BlendModeRow(mode).Formula;
    const int plainCopy = !D.BlendByTextureAlpha && !D.AlphaTestTransparency ? 1 : 0;
    const int entry = ShaderD3D11_TexturedEntry(table, group, D.VertexColourFlag != 0, plainCopy, test.InShader);
    SendAlphaTest(test);
    Graphics_D3D11_BindShadowMapInputs();
    Graphics_D3D11_StateCache_SetBlendDesc(mode, D.Custom, D.KeepDestAlpha);
    Graphics_D3D11_StateCache_BindPixelShader(D3D11Shaders.Pixel[entry], 1);
    return 0;
}

}  // namespace

int Graphics_D3D11_SelectPixelShader2D() {
    if (NoContext()) return -1;
    D.Changed = 1;
    D.ShaderChoicePending = 0;
    D.TextureChanged = 0;
    const int mode = Graphics_D3D11_EffectiveBlendMode();
    const int group = Hardware_BlendModeRow(mode).Formula;
    D3D11_VERTEX_BATCH& batch = D3D11DeviceState.Batch;
    batch.Suppressed = 0;
    ALPHA_TEST test;
    int entry;
    if (D.MainTexture == nullptr) {
        batch.Kind = 0;
        test = {D.AlphaTestMode != NO_ALPHA_TEST, D.AlphaTestMode, D.AlphaTestRef,
                D.AlphaTestMode != NO_ALPHA_TEST && D.AlphaTestMode != int(D3D11_COMPARISON_GREATER_) ? 1 : 0};
        entry = ShaderD3D11_UntexturedEntry(group, test.InShader);
    } else if (D.BlendTexture == nullptr) {
        batch.Kind = 1;
        const bool depthOff = D3D11DeviceState.DepthStencil.DepthEnable == 0;
        const int plainCopy = !D.BlendByTextureAlpha && !D.AlphaTestTransparency && depthOff ? 1 : 0;
        test = TexturedAlphaTest(mode);
        entry = ShaderD3D11_TexturedEntry(SHADER_TEXTURED_PLAIN, group, D.VertexColourFlag != 0, plainCopy,
                                          test.InShader);
        D3D11_SRV* views[1] = {D.MainView};
        Graphics_D3D11_StateCache_BindPSResources(0, 1, views);
    } else {
        return SelectBlendGraphShader(mode);
    }
    Graphics_D3D11_BindShadowMapInputs();
    SendAlphaTest(test);
    Graphics_D3D11_StateCache_SetBlendDesc(mode, D.Custom, D.KeepDestAlpha);
    Graphics_D3D11_StateCache_BindPixelShader(D3D11Shaders.Pixel[entry], 1);
    return 0;
}

// ---------------------------------------------------------------------------
// The draw preparation.

namespace {

void DeriveBlendFlags(uint32_t flags, int* byAlpha, int* cutOut) {
    *byAlpha = *cutOut = 0;
    const bool textureTransparency = (flags & DRAWPREP_TEXTURED) && (flags & DRAWPREP_TRANSPARENT) &&
                                     (flags & (DRAWPREP_TEXTURE_ALPHA | DRAWPREP_TEXTURE_ALPHA_TEST));
    if (!textureTransparency) return;
    const DRAW_SETTINGS& d = GraphicsState.Draw;
    if (d.BlendMode != MEMIMG_BLEND_NONE && d.BlendMode != 8) {
        *byAlpha = 1;
        return;
    }
    *byAlpha = (flags & DRAWPREP_TEXTURE_ALPHA) ? 1 : 0;
    *cutOut = (flags & DRAWPREP_TEXTURE_ALPHA_TEST) ? 1 : 0;
    // Under bilinear sampling a cut-out edge would fray: it is blended.
    if (!(flags & DRAWPREP_ALPHA_TEST_OK) && d.DrawMode == 1) *byAlpha = 1, *cutOut = 0;
}

void PrepareBlend(uint32_t flags) {
    const DRAW_SETTINGS& d = GraphicsState.Draw;
    int byAlpha = 0, cutOut = 0;
    DeriveBlendFlags(flags, &byAlpha, &cutOut);
    int32_t values[D3D11_BLEND_VALUES] = {d.BlendMode};
    std::memcpy(values + 1, d.UserBlendFactors, sizeof d.UserBlendFactors);
    values[8] = byAlpha;
    values[9] = cutOut;
    Graphics_D3D11_DrawSetting_SetPSConstFlag12(d.VertexColorRequest);
    Graphics_D3D11_DrawSetting_SetKeepDestAlpha(d.KeepDestAlpha);
    Graphics_D3D11_DrawSetting_SetBlendModeParams(values);
    Graphics_D3D11_DrawSetting_SetAlphaTest(d.AlphaTestMode, d.AlphaTestRef);
    const D3D11_DEVICE_STATE& s = D3D11DeviceState;
    if (D.ShaderChoicePending || D.TextureChanged || !s.PixelShaderStandard) Graphics_D3D11_SelectPixelShader2D();
}

}  // namespace

int Graphics_D3D11_PrepareDraw(uint32_t flags) {
    if (NoContext()) return -1;
    D.Changed = 0;
    GraphicsState.StateChanged = 0;
    // Depth comes before the shader choice: a plain copy needs it off.
    Graphics_D3D11_PrepareDrawDeviceState(flags);
    if (!(flags & DRAWPREP_NO_BLEND_SETTING)) PrepareBlend(flags);
    const int mode = GraphicsState.Draw.DrawMode;
    Graphics_D3D11_StateCache_SetFilterMode(mode >= 0 && mode <= 2 ? mode : 0);
    Graphics_D3D11_StateCache_SetAnisotropy(GraphicsState.Draw.MaxAnisotropy, -1);
    Graphics_D3D11_PrepareDrawSampling(flags);
    D.LastFlags = flags;
    // The setters above raised the flag for what they sent themselves:
    // left up, the next draw would prepare again for nothing.
    D.Changed = 0;
    return 0;
}

void Graphics_D3D11_PrepareIfChanged(uint32_t flags) {
    if (GraphicsState.StateChanged || D.Changed || D.LastFlags != flags) Graphics_D3D11_PrepareDraw(flags);
}

int Graphics_D3D11_SetFilterMode_PF(int mode) {
    return Graphics_D3D11_StateCache_SetFilterMode(mode >= 0 && mode <= 2 ? mode : 0);
}

int Graphics_D3D11_SetAddColor_PF(int red, int green, int blue) {
    if (NoContext()) return -1;
    constexpr int ADD_COLOUR_FLOAT = 16;
    Graphics_D3D11_FlushBatch(-1, 0);
    float* pixel = Graphics_D3D11_CommonConstants(D3D11_CB_PIXEL);
    if (pixel == nullptr) return -1;
    pixel[ADD_COLOUR_FLOAT] = float(red) / 255.0f;
    pixel[ADD_COLOUR_FLOAT + 1] = float(green) / 255.0f;
    pixel[ADD_COLOUR_FLOAT + 2] = float(blue) / 255.0f;
    pixel[ADD_COLOUR_FLOAT + 3] = 0.0f;
    return 0;
}

// ---------------------------------------------------------------------------
// Graph draws.

uint32_t Graphics_D3D11_GraphDrawFlags(const GRAPH_HANDLE* graph, int transparency) {
    const GRAPH_FORMAT_DESC& format = graph->Shared->Format;
    uint32_t flags = (transparency ? uint32_t(DRAWPREP_TRANSPARENT) : 0u) | DRAWPREP_TEXTURED;
    if (format.AlphaChannel) flags |= DRAWPREP_TEXTURE_ALPHA;
    if (format.TransColorAlpha) flags |= DRAWPREP_TEXTURE_ALPHA_TEST;
    return flags;
}

bool Graphics_D3D11_StartPieceDraw(GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph, uint32_t flags, int piece) {
    const GRAPH_DRAW_PIECE& drawn = graph->DrawPieces[piece];
    const D3D11_GRAPH_TEXTURE* objects = drawn.TexturePiece != nullptr ? D3D11_PieceTexture(drawn.TexturePiece) : nullptr;
    if (objects == nullptr || objects->ShaderView == nullptr) return false;
    // A new texture flushes what the last one drew.
    Graphics_D3D11_DrawSetting_SetMainTexture(objects->Texture, objects->ShaderView);
    D3D11DeviceState.Batch.Colour = Graphics_D3D11_GetDiffuseColor();
    if (piece == 0) Graphics_D3D11_PrepareIfChanged(flags);
    if (D3D11DeviceState.Batch.Kind == 2 || (D.BlendTexture != nullptr && D.ShaderChoicePending)) {
        Graphics_D3D11_PairBlendPiece(graph, blendGraph, piece);
    }
    if (D.ShaderChoicePending || D.TextureChanged) Graphics_D3D11_SelectPixelShader2D();
    return true;
}

namespace {

// One piece as two triangles: top-left, top-right, bottom-left and
// bottom-right, bottom-left, top-right.
using D3D11Shared::PIECE_ORDER;

// The piece upright at (x, y), scaled; cut to the draw area when the draw
// lies across its edge (a piece wholly outside then appends nothing).
void AppendPiece(const GRAPH_DRAW_PIECE& piece, float x, float y, float scaleX, float scaleY, bool cut) {
    GRAPH_PIECE_SPAN span = Graphics_PieceSpan(piece, x, y, scaleX, scaleY);
    if (cut && !Graphics_ClipPieceSpan(&span)) return;
    D3D11_QUAD_CORNER corners[4];
    for (int c = 0; c < 4; ++c) {
        const GRAPH_SPAN_CORNER s = Graphics_PieceSpanCorner(span, c);
        corners[c] = {s.X, s.Y, s.U, s.V, s.GraphX, s.GraphY};
    }
    Graphics_D3D11_AppendGraphQuad(corners, PIECE_ORDER);
}

void WalkPieces(GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph, uint32_t flags, float x, float y, float scaleX,
                float scaleY, bool cut) {
    for (int i = 0; i < graph->DrawPieceCount; ++i) {
        if (Graphics_D3D11_StartPieceDraw(graph, blendGraph, flags, i))
            AppendPiece(graph->DrawPieces[i], x, y, scaleX, scaleY, cut);
    }
}

}  // namespace

int Graphics_D3D11_DrawPlainGraph(int x, int y, float xf, float yf, GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph,
                                  int transparency, int integerDraw) {
    if (NoContext()) return -1;
    if (graph == nullptr) return -1;
    const GRAPH_AREA_OVERLAP overlap = Graphics_DrawAreaOverlap(x, y, x + graph->Width, y + graph->Height);
    if (overlap == GRAPH_AREA_OUTSIDE) return 0;
    if (graph->Shared == nullptr) return -1;
    const uint32_t flags =
        Graphics_D3D11_GraphDrawFlags(graph, transparency) | (integerDraw == 1 ? uint32_t(DRAWPREP_ALPHA_TEST_OK) : 0u);
    WalkPieces(graph, blendGraph, flags, integerDraw ? float(x) : xf, integerDraw ? float(y) : yf, 1.0f, 1.0f,
               overlap == GRAPH_AREA_ACROSS);
    return 0;
}

int Graphics_D3D11_DrawStretchedGraph(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                      GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph, int transparency,
                                      int integerDraw) {
    if (NoContext() || graph == nullptr) return -1;
    if (x1 == x2 || y1 == y2) return -1;
    const int left = x1 < x2 ? x1 : x2, right = x1 < x2 ? x2 : x1;
    const int top = y1 < y2 ? y1 : y2, bottom = y1 < y2 ? y2 : y1;
    const GRAPH_AREA_OVERLAP overlap = Graphics_DrawAreaOverlap(left, top, right, bottom);
    if (overlap == GRAPH_AREA_OUTSIDE) return 0;
    const bool integerOk = integerDraw == 1 && GraphicsState.Draw.DrawMode != 1;
    if (graph->Shared == nullptr) return -1;
    const uint32_t flags =
        Graphics_D3D11_GraphDrawFlags(graph, transparency) | (integerOk ? uint32_t(DRAWPREP_ALPHA_TEST_OK) : 0u);
    const float fx1 = integerDraw ? float(x1) : x1f, fy1 = integerDraw ? float(y1) : y1f;
    const float fx2 = integerDraw ? float(x2) : x2f, fy2 = integerDraw ? float(y2) : y2f;
    WalkPieces(graph, blendGraph, flags, fx1, fy1, (fx2 - fx1) / graph->WidthF, (fy2 - fy1) / graph->HeightF,
               overlap == GRAPH_AREA_ACROSS);
    return 0;
}

}  // namespace Tovix

namespace Tovix {

// ---------------------------------------------------------------------------
// The draw path's life.

// The batch buffer, the standard shaders, the common constant buffers and
// the standard layouts; the copy path's states are made by the start-up.
int Graphics_D3D11_DrawPath_Create() {
    if (Graphics_D3D11_BatchVertexBuffer_Create() != 0) return -1;
    if (Graphics_D3D11_Shaders_Create() != 0) return -1;
    if (Graphics_D3D11_CommonConstantBuffers_Create() != 0) return -1;
    if (Graphics_D3D11_InputLayout_Standard_Create() != 0) return -1;
    // The standard shaders exist: graph filters, blends and user shaders may
    // now run on the device instead of on CPU images.
    GraphicsState.ShadersUsable = 1;
    return 0;
}

int Graphics_D3D11_DrawPath_Release() {
    GraphicsState.ShadersUsable = 0;
    // The mask screen's objects go with the device even when the front end
    // did not delete the screen first.
    MaskScreen_D3D11_Release();
    Graphics_D3D11_BatchVertexBuffer_Release();
    Graphics_D3D11_StretchCopy_Release();
    Graphics_D3D11_StateCache_ReleaseSamplerStates();
    Graphics_D3D11_StateCache_ReleaseRasterizerStates();
    Graphics_D3D11_StateCache_ReleaseDepthStencilStates();
    Graphics_D3D11_StateCache_ReleaseBlendStates();
    Graphics_D3D11_InputLayout_Standard_Release();
    Graphics_D3D11_Shaders_Release();
    Graphics_D3D11_CommonConstantBuffers_Release();
    Graphics_D3D11_ShaderCode_Base_Free();
    D3D11DeviceState = D3D11_DEVICE_STATE{};
    D3D11DrawSetting = D3D11_DRAW_SETTING{};
    return 0;
}

int Graphics_D3D11_InitDeviceState() {
    if (D3D11Objects.Context == nullptr) return -1;
    // The back end draws into the sub back buffer, never into the swap
    // chain's buffer: the present copies it there.
    if (D3D11State.Main.SubTexture == nullptr) Graphics_D3D11_SubBackBuffer_Setup();
    D3D11DrawSetting = D3D11_DRAW_SETTING{};
    D3D11DrawSetting.AlphaTestMode = NO_ALPHA_TEST;
    D3D11DrawSetting.BorderParam = -1;
    D3D11DrawSetting.ShaderChoicePending = 1;
    D3D11_VERTEX_BATCH& batch = D3D11DeviceState.Batch;
    batch.Kind = 1;
    batch.Colour = 0xFFFFFFFFu;
    batch.Topology = D3D11_TOPOLOGY_TRIANGLE_LIST;
    Graphics_D3D11_StateCache_InitDefaults();
    Graphics_D3D11_Lighting_InitDefaults();
    Graphics_D3D11_BindDrawScreen();
    return Graphics_D3D11_FlushBatch(0, 0);
}

}  // namespace Tovix
