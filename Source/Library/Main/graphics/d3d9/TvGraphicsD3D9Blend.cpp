// The blend of a Direct3D 9 2D draw, derived from the draw settings: the
// blend-mode row's factors, the alpha test, and how the texture and the
// vertex colour combine, either as texture stages (the stage path) or as one
// of the base pixel shaders (the shader path). Both paths compute the same
// colour: the stage sets below are written after the shaders' formulas.
#include <cstring>

#include "TvD3D9.h"
#include "TvGraphicsD3D9BlendGraph.h"
#include "TvGraphicsD3D9ShadowMap.h"
#include "TvGraphicsDrawInternal.h"
#include "TvGraphicsHardware.h"
#include "TvMemImg.h"
#include "TvShaderArchive.h"

namespace Tovix {

namespace {

// Texture-stage operations and arguments (device values).
enum : int16_t {
    OP_DISABLE = 1,
    OP_SELECT1 = 2,
    OP_SELECT2 = 3,
    OP_MODULATE = 4,
    OP_BLEND_DIFFUSE_ALPHA = 12,
    OP_BLEND_CURRENT_ALPHA = 16,
    ARG_DIFFUSE = 0,
    ARG_CURRENT = 1,
    ARG_TEXTURE = 2,
    ARG_FACTOR = 3,
    ARG_COMPLEMENT = 0x10,
    ARG_ALPHA_REPLICATE = 0x20,
};
constexpr uint32_t WHITE_FACTOR = 0xFFFFFFFFu;
constexpr int32_t CUT_OUT_REFERENCE = 16;  // cut-out texels at or below it are not drawn
constexpr int OPAQUE_TO_ALPHA_TARGET_MODE = GRAPHICS_BLEND_COPY_WITH_ALPHA;
constexpr int REVERSE_SUBTRACT_MODE = 16;
constexpr int NO_DIFFUSE_BLEND_MODE = 8;
// The modes that weight the target's alpha apart from its colour.
constexpr int FIRST_SEPARATE_MODE = 26, LAST_SEPARATE_MODE = 31;
constexpr uint32_t ADDRESS_TEMP_RESULT = 5, ADDRESS_CURRENT_RESULT = 1;
constexpr int FACTOR_REGISTER = 5;
constexpr int ADD_COLOUR_REGISTER = 22;

// The library's blend factors and operations as device values.
constexpr int32_t D9BLEND_SRCALPHASAT = 11;
constexpr int32_t DEVICE_FACTORS[HW_FACTOR_COUNT] = {
    D9BLEND_ZERO,     D9BLEND_ONE,          D9BLEND_SRCCOLOR,  D9BLEND_INVSRCCOLOR,  D9BLEND_SRCALPHA,    D9BLEND_INVSRCALPHA,
    D9BLEND_DESTCOLOR, D9BLEND_INVDESTCOLOR, D9BLEND_DESTALPHA, D9BLEND_INVDESTALPHA, D9BLEND_SRCALPHASAT};
constexpr int32_t DEVICE_OPERATIONS[HW_OP_COUNT] = {D9BLENDOP_ADD, D9BLENDOP_SUBTRACT, D9BLENDOP_REVSUBTRACT,
                                                    D9BLENDOP_MIN, D9BLENDOP_MAX};

D3D9_BLEND_STAGE Stage(int16_t alpha1, int16_t alpha2, int16_t alphaOp, int16_t colour1, int16_t colour2,
                       int16_t colourOp) {
    return {nullptr, 0, 0, alpha1, alpha2, alphaOp, colour1, colour2, colourOp};
}

int EffectiveMode(const D3D9_BLEND_REQUEST& r) {
    int mode = r.BlendMode >= 0 && r.BlendMode <= HW_BLEND_MODE_CUSTOM ? r.BlendMode : MEMIMG_BLEND_NONE;
    if (mode == MEMIMG_BLEND_NONE && GraphicsState.Draw.AlphaTextureTarget) mode = OPAQUE_TO_ALPHA_TARGET_MODE;
    if (mode == MEMIMG_BLEND_NONE && r.Textured && r.AlphaChannel) mode = MEMIMG_BLEND_ALPHA;
    // A soft wipe blends even an opaque graph; the other mixes blend where
    // the graph's transparency does.
    if (mode == MEMIMG_BLEND_NONE && r.Textured && r.BlendGraph &&
        (D3D9BlendGraph.Kind == HW_BLEND_MIX_BORDER || r.ColourKey))
        mode = MEMIMG_BLEND_ALPHA;
    if (mode == MEMIMG_BLEND_SUB && D3D9Objects.BlendOperations) mode = REVERSE_SUBTRACT_MODE;
    return mode;
}

void CopyRow(int mode, D3D9_BLEND_INFO* b) {
    const HARDWARE_BLEND blend = mode == HW_BLEND_MODE_CUSTOM ? Hardware_CustomBlend(GraphicsState.Draw.UserBlendFactors)
                                                              : Hardware_BlendModeRow(mode).Blend;
    b->AlphaBlendEnable = blend.Enable;
    b->SourceBlend = DEVICE_FACTORS[blend.Source];
    b->DestBlend = DEVICE_FACTORS[blend.Target];
    b->BlendOp = DEVICE_OPERATIONS[blend.Operation];
    b->SourceBlendAlpha = DEVICE_FACTORS[blend.SourceAlpha];
    b->DestBlendAlpha = DEVICE_FACTORS[blend.TargetAlpha];
    b->BlendOpAlpha = DEVICE_OPERATIONS[blend.OperationAlpha];
    b->SeparateAlpha = mode >= FIRST_SEPARATE_MODE && mode <= LAST_SEPARATE_MODE;
}

// The untextured stages: the vertex colour through the kind's formula.
void UntexturedStages(int kind, int mode, D3D9_BLEND_INFO* b) {
    const int16_t diffuseAlpha = ARG_DIFFUSE | ARG_ALPHA_REPLICATE;
    const int16_t inverted = ARG_DIFFUSE | ARG_COMPLEMENT;
    b->StageCount = 1;
    D3D9_BLEND_STAGE& s = b->Stages[0];
    // The subtraction without a device operation reverses the target
    // instead: the colour is the vertex colour as it is.
    if (mode == MEMIMG_BLEND_SUB) kind = HW_COLOUR_PLAIN;
    switch (kind) {
        case HW_COLOUR_FADE_TO_WHITE:
            s = Stage(ARG_DIFFUSE, D3D9_STAGE_LEAVE, OP_SELECT1, ARG_DIFFUSE, ARG_FACTOR, OP_BLEND_DIFFUSE_ALPHA);
            break;
        case HW_COLOUR_INVERT:
            s = Stage(ARG_DIFFUSE, D3D9_STAGE_LEAVE, OP_SELECT1, inverted, D3D9_STAGE_LEAVE, OP_SELECT1);
            break;
        // The white texture factor stands for a white texture.
        case HW_COLOUR_BRIGHT:
        case HW_COLOUR_BRIGHT_BY_ALPHA:
            s = Stage(ARG_DIFFUSE, D3D9_STAGE_LEAVE, OP_SELECT1, ARG_DIFFUSE, ARG_FACTOR, D3D9_STAGE_OP_MODULATE4X);
            break;
        case HW_COLOUR_BY_ALPHA:
            s = Stage(ARG_DIFFUSE, D3D9_STAGE_LEAVE, OP_SELECT1, ARG_DIFFUSE, diffuseAlpha, OP_MODULATE);
            break;
        case HW_COLOUR_INVERT_BY_ALPHA:
            s = Stage(ARG_DIFFUSE, D3D9_STAGE_LEAVE, OP_SELECT1, inverted, diffuseAlpha, OP_MODULATE);
            break;
        default: s = Stage(ARG_DIFFUSE, D3D9_STAGE_LEAVE, OP_SELECT1, ARG_DIFFUSE, D3D9_STAGE_LEAVE, OP_SELECT1); break;
    }
    if (kind == HW_COLOUR_BRIGHT_BY_ALPHA) {
        b->Stages[1] = Stage(ARG_CURRENT, D3D9_STAGE_LEAVE, OP_SELECT1, ARG_CURRENT, diffuseAlpha, OP_MODULATE);
        b->StageCount = 2;
    }
}

// The textured stages: texture times vertex colour (alpha by the alpha
// mode: 0 the vertex alpha alone), then the kind's formula.
void TexturedStages(int kind, bool diffuse, int alphaMode, bool ignoreColour, D3D9_BLEND_INFO* b) {
    const bool inverted = kind == HW_COLOUR_INVERT || kind == HW_COLOUR_INVERT_BY_ALPHA;
    const bool bright = kind == HW_COLOUR_BRIGHT || kind == HW_COLOUR_BRIGHT_BY_ALPHA;
    int16_t colour1 = int16_t(ARG_TEXTURE | (inverted ? ARG_COMPLEMENT : 0));
    if (ignoreColour) colour1 = int16_t(ARG_FACTOR | (inverted ? ARG_COMPLEMENT : 0));
    const int16_t colourOp = bright ? D3D9_STAGE_OP_MODULATE4X : int16_t(diffuse ? OP_MODULATE : OP_SELECT1);
    const int16_t colour2 = colourOp == OP_SELECT1 ? D3D9_STAGE_LEAVE : int16_t(ARG_DIFFUSE);
    b->Stages[0] = alphaMode == 0 ? Stage(D3D9_STAGE_LEAVE, ARG_DIFFUSE, OP_SELECT2, colour1, colour2, colourOp)
                                  : Stage(ARG_TEXTURE, ARG_DIFFUSE, OP_MODULATE, colour1, colour2, colourOp);
    b->StageCount = 1;
    const int16_t diffuseAlpha = ARG_DIFFUSE | ARG_ALPHA_REPLICATE;
    if (kind == HW_COLOUR_FADE_TO_WHITE) {
        b->Stages[1] = Stage(ARG_CURRENT, D3D9_STAGE_LEAVE, OP_SELECT1, ARG_CURRENT, ARG_FACTOR, OP_BLEND_CURRENT_ALPHA);
        b->Stages[1].TexCoordIndex = 1;
        b->StageCount = 2;
    } else if (kind == HW_COLOUR_BY_ALPHA || kind == HW_COLOUR_INVERT_BY_ALPHA || kind == HW_COLOUR_BRIGHT_BY_ALPHA) {
        b->Stages[1] = Stage(ARG_CURRENT, D3D9_STAGE_LEAVE, OP_SELECT1, ARG_CURRENT, diffuseAlpha, OP_MODULATE);
        b->StageCount = 2;
    }
}

// Multiply weighs the target by the texel's colour alone, its alpha unread:
// a see-through texel (a colour-keyed one reaches it as alpha 0) would
// darken the target where the software renderer leaves it as it is.
bool CutsSeeThroughTexels(const D3D9_BLEND_REQUEST& r, int mode) { return mode == MEMIMG_BLEND_MUL && r.AlphaChannel; }

// The cut-out test of a textured draw, the mode's discard of transparent
// texels, or none.
void TexturedAlphaTest(const D3D9_BLEND_REQUEST& r, int mode, D3D9_BLEND_INFO* b) {
    if (r.ColourKey) {
        b->AlphaTestEnable = 1;
        b->AlphaRef = CUT_OUT_REFERENCE;
        b->AlphaFunc = D9CMP_GREATER;
    } else if ((b->AlphaBlendEnable && Hardware_BlendModeRow(mode).DefaultAlphaTest) ||
               CutsSeeThroughTexels(r, mode)) {
        b->AlphaTestEnable = 1;
        b->AlphaRef = 0;
        b->AlphaFunc = D9CMP_GREATER;
    }
}

D3D9_PIXEL_SHADER* ChooseShader(const D3D9_BLEND_REQUEST& r, int kind, int alphaMode) {
    if (!GraphicsState.ShadersUsable || !r.ShadersAllowed) return nullptr;
    if (!r.Textured) return D3D9Shaders.Untextured[kind][0];
    return D3D9Shaders.Textured[SHADER_TEXTURED_PLAIN][kind][r.IgnoreColour ? 1 : 0][alphaMode == 0 ? 1 : 0][0];
}

}  // namespace

D3D9_BLEND_INFO Graphics_D3D9_DeriveBlend(const D3D9_BLEND_REQUEST& r) {
    D3D9_BLEND_INFO b{};
    const int mode = EffectiveMode(r);
    CopyRow(mode, &b);
    b.AlphaRef = b.AlphaFunc = D3D9_NO_ALPHA_TEST;
    b.TextureFactor = WHITE_FACTOR;
    const int kind = Hardware_BlendModeRow(mode).Formula;
    // A depth-tested texture keeps its alpha as a cut-out does (unless a
    // blend graph takes the stages).
    const int alphaMode = r.AlphaChannel ? 1 : (r.ColourKey || (r.DepthTest && !r.BlendGraph)) ? 2 : 0;
    if (r.Textured && r.BlendGraph) {
        Graphics_D3D9_BlendGraphStages(r, &b);
    } else if (r.Textured) {
        TexturedStages(kind, r.DiffuseModulation != 0, alphaMode, r.IgnoreColour != 0, &b);
        TexturedAlphaTest(r, mode, &b);
    } else {
        UntexturedStages(kind, mode, &b);
    }
    const DRAW_SETTINGS& d = GraphicsState.Draw;
    if (d.AlphaTestMode != D3D9_NO_ALPHA_TEST) {
        b.AlphaTestEnable = 1;
        b.AlphaFunc = d.AlphaTestMode;
        b.AlphaRef = d.AlphaTestRef;
    }
    // No base shader mixes two textures: the blend graph takes the stages.
    b.PixelShader = r.BlendGraph ? nullptr : ChooseShader(r, kind, alphaMode);
    if (r.KeepDestAlpha) {
        // The target's alpha is left as it was, whatever the colour blend.
        b.SeparateAlpha = 1;
        b.SourceBlendAlpha = D9BLEND_ZERO;
        b.DestBlendAlpha = D9BLEND_ONE;
        b.BlendOpAlpha = D9BLENDOP_ADD;
    }
    return b;
}

D3D9_BLEND_INFO Graphics_D3D9_DeriveBlendInfo(int blendMode, int, int textured, int alphaChannel, int transparency,
                                              int blendGraph) {
    D3D9_BLEND_REQUEST r{};
    r.BlendMode = blendMode;
    r.Textured = textured;
    const bool seeThrough = textured && transparency;
    // Outside the plain modes the texture's transparency is always blended:
    // a cut-out would lose the soft edge the mode weights by.
    const bool plain = blendMode == MEMIMG_BLEND_NONE || blendMode == NO_DIFFUSE_BLEND_MODE;
    r.AlphaChannel = seeThrough && (alphaChannel || !plain);
    r.ColourKey = seeThrough && !alphaChannel && plain;
    r.DiffuseModulation = (GraphicsState.Draw.Brightness & D3D9_WHITE_RGB) != D3D9_WHITE_RGB;
    r.IgnoreColour = GraphicsState.Draw.VertexColorRequest != 0;
    r.ShadersAllowed = 1;
    r.BlendGraph = textured && blendGraph ? 1 : 0;
    return Graphics_D3D9_DeriveBlend(r);
}

// ---------------------------------------------------------------------------
// Apply.

namespace {

void RenderStateUnlessLeft(uint32_t state, int32_t value) {
    if (value != -1) Graphics_D3D9_StateCache_SetRenderState(state, uint32_t(value));
}

// A library pixel register: unchanged values cost nothing, a change draws
// the vertices waiting under the old value first.
void SetPixelFloat(int reg, const float values[4]) {
    const D3D9_SHADER_CONSTANT_AREA& area = D3D9Constants.Areas[D3D9_CONST_PIXEL_FLOAT][D3D9_CONST_AREA_LIBRARY];
    const bool kept = D3D9Constants.Used[D3D9_CONST_PIXEL_FLOAT][D3D9_CONST_AREA_LIBRARY][reg] != 0 &&
                      std::memcmp(area.Values + reg * D3D9_FLOAT_REGISTER_BYTES, values, D3D9_FLOAT_REGISTER_BYTES) == 0;
    if (kept && !D3D9State.Force) return;
    if (!D3D9State.Force) Graphics_D3D9_FlushVertexBatch(0);
    Graphics_D3D9_ShaderConstants_Set(&D3D9Constants, D3D9_CONST_PIXEL_FLOAT, D3D9_CONST_AREA_LIBRARY, reg, values, 1,
                                      1);
}

// The texture factor's bytes in memory order (blue, green, red, alpha).
void SetFactorConstant(uint32_t factor) {
    float values[4];
    for (int i = 0; i < 4; ++i) values[i] = float((factor >> (8 * i)) & 255) / 255.0f;
    SetPixelFloat(FACTOR_REGISTER, values);
}

void ApplyStage(uint32_t s, const D3D9_BLEND_STAGE& stage) {
    const struct {
        uint32_t Type;
        int32_t Value;
    } values[] = {{D9TSS_COLOROP, stage.ColorOp},     {D9TSS_COLORARG1, stage.ColorArg1},
                  {D9TSS_COLORARG2, stage.ColorArg2}, {D9TSS_ALPHAOP, stage.AlphaOp},
                  {D9TSS_ALPHAARG1, stage.AlphaArg1}, {D9TSS_ALPHAARG2, stage.AlphaArg2},
                  {D9TSS_TEXCOORDINDEX, stage.TexCoordIndex}};
    for (const auto& v : values)
        if (v.Value != -1) Graphics_D3D9_StateCache_SetStageState(s, v.Type, uint32_t(v.Value));
    if (stage.ResultTemp != -1 && D3D9Objects.TempRegister)
        Graphics_D3D9_StateCache_SetStageState(s, D9TSS_RESULTARG,
                                               stage.ResultTemp ? ADDRESS_TEMP_RESULT : ADDRESS_CURRENT_RESULT);
}

void ApplyStages(const D3D9_BLEND_INFO& b) {
    Graphics_D3D9_StateCache_SetPixelShader(nullptr);
    const int available = D3D9Objects.TextureBlendStages < 8 ? D3D9Objects.TextureBlendStages : 8;
    for (int s = 0; s < b.StageCount && s < available; ++s) ApplyStage(uint32_t(s), b.Stages[s]);
    if (b.StageCount < available) {
        Graphics_D3D9_StateCache_SetStageState(uint32_t(b.StageCount), D9TSS_COLOROP, D9TOP_DISABLE);
        Graphics_D3D9_StateCache_SetStageState(uint32_t(b.StageCount), D9TSS_ALPHAOP, D9TOP_DISABLE);
    }
}

// The stages past the record's own (its disabling one too) lose their
// textures: a texture a stage keeps stays bound for the device to sample, and
// a later draw's shader or stage that reads that sampler would show it. The
// shadow maps' samplers stay while the front end uses them.
void ReleaseStagesPastCount(const D3D9_BLEND_INFO& b) {
    const bool shadowMaps = GraphicsState.Draw.ShadowMapCount > 0;
    for (int s = b.StageCount; s < D3D9_SAMPLERS; ++s) {
        const bool shadowSampler =
            s >= D3D9_SHADOW_FIRST_SAMPLER && s < D3D9_SHADOW_FIRST_SAMPLER + GRAPHICS_SHADOWMAP_SLOTS;
        if (shadowMaps && shadowSampler) continue;
        Graphics_D3D9_StateCache_SetTexture(uint32_t(s), nullptr);
    }
}

}  // namespace

int Graphics_D3D9_ApplyBlendInfo(const D3D9_BLEND_INFO& b) {
    if (D3D9_Device() == nullptr) return -1;
    RenderStateUnlessLeft(D9RS_ALPHAFUNC, b.AlphaFunc);
    RenderStateUnlessLeft(D9RS_ALPHAREF, b.AlphaRef);
    RenderStateUnlessLeft(D9RS_ALPHATESTENABLE, b.AlphaTestEnable);
    RenderStateUnlessLeft(D9RS_ALPHABLENDENABLE, b.AlphaBlendEnable);
    // The factor is a colour: white is not "leave as it is".
    if (b.PixelShader == nullptr) Graphics_D3D9_StateCache_SetRenderState(D9RS_TEXTUREFACTOR, b.TextureFactor);
    SetFactorConstant(b.TextureFactor);
    // Factors and operations go whatever the switches say: a caller's record
    // (a user draw, the model drawer) may turn blending on by its own render
    // state and count on the factors the record named.
    RenderStateUnlessLeft(D9RS_SRCBLEND, b.SourceBlend);
    RenderStateUnlessLeft(D9RS_DESTBLEND, b.DestBlend);
    if (D3D9Objects.BlendOperations) RenderStateUnlessLeft(D9RS_BLENDOP, b.BlendOp);
    RenderStateUnlessLeft(D9RS_SEPARATEALPHABLENDENABLE, b.SeparateAlpha);
    RenderStateUnlessLeft(D9RS_SRCBLENDALPHA, b.SourceBlendAlpha);
    RenderStateUnlessLeft(D9RS_DESTBLENDALPHA, b.DestBlendAlpha);
    if (D3D9Objects.BlendOperations) RenderStateUnlessLeft(D9RS_BLENDOPALPHA, b.BlendOpAlpha);
    if (b.PixelShader != nullptr) {
        // The shader reads the coordinates stage 0 hands on: a blend-graph
        // draw may have pointed them at its second set.
        Graphics_D3D9_StateCache_SetStageState(0, D9TSS_TEXCOORDINDEX, 0);
        Graphics_D3D9_StateCache_SetPixelShader(b.PixelShader);
    } else {
        ApplyStages(b);
    }
    ReleaseStagesPastCount(b);
    return 0;
}

// The add colour in the pixel register the shaders read it from: (0, red,
// green, blue) as fractions.
int Graphics_D3D9_ApplyAddColorConstant() {
    if (D3D9_Device() == nullptr) return -1;
    const float* add = GraphicsState.Draw.AddColorF;
    const float values[4] = {0.0f, add[0], add[1], add[2]};
    SetPixelFloat(ADD_COLOUR_REGISTER, values);
    return 0;
}

int Graphics_D3D9_SetAddColor(int, int, int) { return Graphics_D3D9_ApplyAddColorConstant(); }

}  // namespace Tovix
