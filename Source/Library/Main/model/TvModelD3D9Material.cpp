// The Direct3D 9 mesh set-up: the material's colours and device material,
// cull mode, the blend header, specular and colour sources, lighting, the
// shader selector digits, and the texture-stage program of the mesh and of
// its toon outline.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "TvModelD3D9.h"
#include "TvModelMath.h"
#include "TvShaderArchiveModel.h"

namespace Tovix {

namespace {

// Scales closer to 1 than this count as unscaled in SetCoordinateScale, so 1.00005 sends an
// identity transform with the transform switched off.
constexpr float TEXTURE_SCALE_TOLERANCE = 1e-4f;
// White in the low 24 bits of the texture factor. The alpha byte alone carries the strength, and
// FactorStage relies on the colour being white when it fades a multiply blend out.
constexpr uint32_t FACTOR_COLOUR = 0xFFFFFF;
constexpr uint32_t OPAQUE_FACTOR = 0xFF000000u;
constexpr int BYTE_MAX = 255;
constexpr int LAST_OWN_SHADER_KIND = 8;

// Blend modes of a material.
enum : int {
    // These values share one number range with the MODEL_BLEND_ constants: BlendHeader switches
    // over both sets at once, so a new mode must not repeat a number from either.
    BLEND_MUL = 4,
    BLEND_ALPHA_PLAIN = 10,
    BLEND_MUL_FACTOR = 11,
    BLEND_COPY = 14,
};
// Sphere-map modes the stage program can draw (3 is for the shaders only).
enum : int {
    SPHERE_NONE = 0,
    SPHERE_ADD = 1,
    SPHERE_MUL = 2,
};
// Second-layer modes.
enum : int {
    LAYER_ADD = 1,
    LAYER_MUL = 2,
    LAYER_MUL2X = 3,
};
// Texture filters: nearest, bilinear, anisotropic. Anisotropic filtering
// minifies only: anisotropic magnification is a capability many devices lack.
constexpr uint32_t TEXTURE_FILTERS[3][3] = {
    {D9TEXF_POINT, D9TEXF_POINT, D9TEXF_NONE},
    {D9TEXF_LINEAR, D9TEXF_LINEAR, D9TEXF_NONE},
    {D9TEXF_LINEAR, D9TEXF_ANISOTROPIC, D9TEXF_LINEAR},
};

// Selector digits of the model shader tables.
constexpr int SELECT_OWN_KIND = 230400;
// In each pair the first number is added to the pixel selector and the second to the alternative
// pixel selector. The digits are summed, so a changed value has to stay in step with the layout of
// the shader tables.
constexpr int SELECT_TOON1[2] = {1920, 161280};
constexpr int SELECT_TOON1_GRAD2[2] = {160, 1344};
constexpr int SELECT_TOON1_SPECULAR_GRAD[2] = {80, 672};
constexpr int SELECT_TOON2[2] = {2880, 169344};
constexpr int SELECT_SPHERE_MUL[2] = {320, 2688};
constexpr int SELECT_SPHERE_ADD[2] = {640, 5376};
constexpr int SELECT_LAYER[2] = {3840, 16128};
// One step for each of the four selectors, in the order of the selector array, unlike the pairs
// around it.
constexpr int SELECT_NORMAL_MAP[4] = {160, 20, 4, 168};
constexpr int SELECT_SPECULAR_MAP[2] = {40, 336};

bool HasOwnShaders(int kind) { return kind >= 3 && kind <= LAST_OWN_SHADER_KIND; }

// An override of -1 means none is set. Zero is a real override and gives a fully transparent
// factor.
int BlendParam(const MODEL_MESH* mesh) {
    return mesh->BlendParamOverride != -1 ? mesh->BlendParamOverride : mesh->Material->BlendParam;
}

// Shadow map drawing ignores both the override and the material's mode, so blending stays off
// there. Otherwise -1 again stands for no override.
int BlendMode(const MODEL_MESH* mesh) {
    if (MDL_ShadowMapDraw()) return MODEL_BLEND_NONE;
    return mesh->BlendModeOverride != -1 ? mesh->BlendModeOverride : mesh->Material->BlendMode;
}

// The only place that turns blending on. A mode that never gets here keeps BlendEnable at the zero
// BlendHeader wrote, and ApplyBlend then sends no blend factors.
void SetFactors(MODEL_D3D9_BLEND* b, uint32_t source, uint32_t dest, uint32_t op) {
    b->BlendEnable = 1;
    b->SourceBlend = source;
    b->DestBlend = dest;
    b->BlendOp = op;
}

// The blend header of a pass; `outline` allows the outline's modes only.
void BlendHeader(MODEL_D3D9_BLEND* b, const MODEL_MESH* mesh, bool outline) {
    const MODEL_BASE_MATERIAL& material = *mesh->Material->Base;
    // This clears the stage list and its count as well, so the header has to be built before any
    // stage is pushed.
    std::memset(b, 0, sizeof *b);
    b->SourceBlend = D9BLEND_SRCALPHA;
    b->DestBlend = D9BLEND_INVSRCALPHA;
    b->BlendOp = D9BLENDOP_ADD;
    // An alpha function of 0 means the material has no alpha test. The test is then disabled and
    // the greater-than comparison is only a valid filler for the render state.
    b->AlphaFunc = material.AlphaTestFunction != 0 ? uint32_t(material.AlphaTestFunction) : D9CMP_GREATER;
    b->AlphaTestEnable = material.AlphaTestFunction != 0 ? 1 : 0;
    b->AlphaRef = uint32_t(std::clamp(material.AlphaTestRef, 0, BYTE_MAX));
    // Parameter and opacity become one alpha byte, truncated and kept within 0 to 255. A parameter
    // of 128 at opacity 0.5 gives 64, hence a factor of 0x40FFFFFF. Truncation also means 255 at
    // opacity 0.999 gives 254, which is already below full and costs a factor stage.
    const int factor = std::clamp(int(float(BlendParam(mesh)) * mesh->Effective.Opacity), 0, BYTE_MAX);
    b->TextureFactor = uint32_t(factor) << 24 | FACTOR_COLOUR;
    // With MultiplyAlpha set the source colour is taken as already multiplied by its alpha, so it
    // is added at full weight instead of being scaled a second time.
    const uint32_t source = MDL_ModelOf(mesh)->MultiplyAlpha ? D9BLEND_ONE : D9BLEND_SRCALPHA;
    const int mode = BlendMode(mesh);
    switch (mode) {
        case MODEL_BLEND_ALPHA: SetFactors(b, source, D9BLEND_INVSRCALPHA, D9BLENDOP_ADD); break;
        case MODEL_BLEND_ADD: SetFactors(b, source, D9BLEND_ONE, D9BLENDOP_ADD); break;
        case MODEL_BLEND_SUB:
            // Reverse subtraction takes the source away from what is on the target. An outline
            // skips this and so is drawn with blending off.
            if (!outline) SetFactors(b, source, D9BLEND_ONE, D9BLENDOP_REVSUBTRACT);
            break;
        case BLEND_MUL:
        // Zero times the source plus the target times the source colour: a plain product, in which
        // a white source leaves the target unchanged and the source alpha has no effect.
        case BLEND_MUL_FACTOR: SetFactors(b, D9BLEND_ZERO, D9BLEND_SRCCOLOR, D9BLENDOP_ADD); break;
        case BLEND_ALPHA_PLAIN: SetFactors(b, D9BLEND_SRCALPHA, D9BLEND_INVSRCALPHA, D9BLENDOP_ADD); break;
        case BLEND_COPY:
            // One and zero overwrite the target while blending stays formally enabled.
            if (!outline) SetFactors(b, D9BLEND_ONE, D9BLEND_ZERO, D9BLENDOP_ADD);
            break;
        default: break;
    }
}

// Specular vertex colours count even when the material's own specular is black. Otherwise a single
// channel above the minimum is enough.
bool HasSpecular(const MODEL_MESH* mesh, const D3D9_MATERIAL& m) {
    if (mesh->Base->VertexSpecular) return true;
    return m.Specular[0] > MODEL_SPECULAR_MIN || m.Specular[1] > MODEL_SPECULAR_MIN || m.Specular[2] > MODEL_SPECULAR_MIN;
}

// For a toon mesh without shaders the vertices are made the source of both colours, because
// fixed-function lighting is off for toon kinds and cannot supply them.
void SendSwitches(const MODEL_MESH* mesh, int toonWithoutShaders, int specular) {
    const int kind = mesh->Material->Base->Kind;
    Graphics_D3D9_StateCache_SetSpecularEnable(specular);
    Graphics_D3D9_StateCache_SetUseVertexDiffuseColor(toonWithoutShaders || mesh->Base->VertexColor);
    Graphics_D3D9_StateCache_SetUseVertexSpecularColor(toonWithoutShaders || mesh->Base->VertexSpecular);
    // Device lighting is for the remaining kinds only, those that are neither toon nor in the
    // own-shader range, and only while the global transform state has not disabled lighting.
    const bool lit = !MDL_IsToonKind(kind) && !HasOwnShaders(kind) && GraphicsState.Draw.Transform.LightingDisabled == 0;
    Graphics_D3D9_StateCache_SetLighting(lit ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Stages.

MODEL_D3D9_STAGE PlainStage(int graph, uint32_t coordIndex) {
    // The common starting point of the stages: texture times the current result, clamped and
    // bilinear. Callers change only the fields that differ, so a new default here reaches the
    // mesh, outline and shader paths alike.
    MODEL_D3D9_STAGE s{};
    s.Graph = graph;
    s.CoordIndex = coordIndex;
    s.ColorOp = s.AlphaOp = D9TOP_MODULATE;
    s.ColorArg1 = s.AlphaArg1 = D9TA_TEXTURE;
    s.ColorArg2 = s.AlphaArg2 = D9TA_CURRENT;
    s.Result = D9TA_CURRENT;
    s.AddressU = s.AddressV = D9TADDRESS_CLAMP;
    std::memcpy(s.Filters, TEXTURE_FILTERS[1], sizeof s.Filters);
    return s;
}

// A stage that keeps the current alpha and combines the colour with `op`.
MODEL_D3D9_STAGE ColourStage(int graph, uint32_t coordIndex, uint32_t op) {
    MODEL_D3D9_STAGE s = PlainStage(graph, coordIndex);
    s.ColorOp = op;
    // Selecting the current value as the first argument passes alpha through untouched, so a ramp
    // or sphere texture cannot change the mesh's transparency.
    s.AlphaOp = D9TOP_SELECTARG1;
    s.AlphaArg1 = D9TA_CURRENT;
    return s;
}

int WhiteGraph() {
    // A negative handle means the blank textures do not exist yet; they are made on first use.
    if (ModelSystem.WhiteTexture < 0) MDL_MakeBlankTextureGraphs();
    return ModelSystem.WhiteTexture;
}

// Gives null for a negative index, one past the end, or a model without a texture array, so
// callers may pass a material's index unchecked.
const MODEL_TEXTURE* Texture(const MODEL_HANDLE* model, int index) {
    if (index < 0 || index >= model->Base->TextureCount || model->Textures == nullptr) return nullptr;
    return &model->Textures[index];
}

// A stage sampling a model texture with the texture's own address modes and
// filter.
MODEL_D3D9_STAGE TextureStage(const MODEL_HANDLE* model, int index, uint32_t coordIndex) {
    const MODEL_TEXTURE* texture = Texture(model, index);
    const int graph = MDL_TextureGraph(texture);
    // Without a usable graph the stage samples white, which leaves a modulated colour as it was.
    // If the texture record is absent too, the stage keeps the clamped bilinear defaults.
    MODEL_D3D9_STAGE s = PlainStage(graph >= 0 ? graph : WhiteGraph(), coordIndex);
    if (texture == nullptr || texture->Base == nullptr) return s;
    const MODEL_BASE_TEXTURE& base = *texture->Base;
    // An address mode of 0 means unset and becomes wrapping, not the clamping PlainStage starts
    // with.
    s.AddressU = base.AddressU != 0 ? uint32_t(base.AddressU) : D9TADDRESS_WRAP;
    s.AddressV = base.AddressV != 0 ? uint32_t(base.AddressV) : D9TADDRESS_WRAP;
    // Filter modes outside 0 to 2 are pulled to the nearest row, which keeps the table read in
    // bounds.
    std::memcpy(s.Filters, TEXTURE_FILTERS[std::clamp(base.FilterMode, 0, 2)], sizeof s.Filters);
    return s;
}

// A gradation texture, or the built-in ramp its negative index names.
int GradationGraph(const MODEL_HANDLE* model, int index) {
    if (index < 0) return MDL_GetBuiltInToonRamp(index);
    return MDL_TextureGraph(Texture(model, index));
}

// The coordinate sets of the work records: the mesh's (one set repeated as
// two), then the gradation set and the sphere set the processor fills.
uint32_t GradationSet(const MODEL_MESH* mesh) {
    // The result is the index of the set right after the mesh's own. With one or two sets the mesh
    // occupies 0 and 1, so the gradation is set 2 and the sphere, read at one higher, is set 3.
    const int sets = mesh->Base->UvSetCount == 1 ? 2 : mesh->Base->UvSetCount;
    return uint32_t(sets);
}

void Push(MODEL_D3D9_BLEND* b, const MODEL_D3D9_STAGE& stage) {
    // The last slot is never filled and a stage beyond that is silently dropped. ApplyBlend
    // therefore always finds a free stage after a pushed list to disable.
    if (b->StageCount < MODEL_D3D9_STAGES - 1) b->Stages[b->StageCount++] = stage;
}

void ToonStages(MODEL_D3D9_BLEND* b, const MODEL_HANDLE* model, const MODEL_MESH* mesh) {
    const MODEL_BASE_MATERIAL& material = *mesh->Material->Base;
    const uint32_t gradation = GradationSet(mesh);
    // The sphere is pushed before the gradation, so the ramp also shades the sphere's
    // contribution. For a diffuse of 0.4, an added sphere of 0.2 and a ramp of 0.5 the result is
    // (0.4 + 0.2) x 0.5 = 0.3; the other order would give 0.4.
    if (material.Kind == MODEL_MATERIAL_TOON2 &&
        (material.SphereMapMode == SPHERE_ADD || material.SphereMapMode == SPHERE_MUL)) {
        MODEL_D3D9_STAGE sphere = ColourStage(MDL_TextureGraph(Texture(model, material.SphereMapTexture)),
                                              gradation + 1, material.SphereMapMode == SPHERE_ADD ? D9TOP_ADD : D9TOP_MODULATE);
        Push(b, sphere);
    }
    Push(b, ColourStage(GradationGraph(model, material.DiffuseGradTexture), gradation, D9TOP_MODULATE));
}

void LayerStage(MODEL_D3D9_BLEND* b, const MODEL_HANDLE* model, const MODEL_MESH* mesh) {
    const MODEL_BASE_MATERIAL& material = *mesh->Material->Base;
    // A mode other than add, multiply and double multiply mixes the layer in by the alpha of its
    // own texture.
    uint32_t op = D9TOP_BLENDTEXTUREALPHA;
    if (material.SecondLayerMode == LAYER_ADD) op = D9TOP_ADD;
    if (material.SecondLayerMode == LAYER_MUL) op = D9TOP_MODULATE;
    // The product is doubled, so a layer of 0.5 leaves the colour as it was, darker texels darken
    // and brighter ones brighten.
    if (material.SecondLayerMode == LAYER_MUL2X) op = D9TOP_MODULATE2X;
    // The layer reads coordinate set 1. A mesh with a single set still has one there, as its set
    // is repeated in the work records.
    MODEL_D3D9_STAGE layer = TextureStage(model, material.SecondLayerTexture, 1);
    layer.ColorOp = op;
    layer.AlphaOp = D9TOP_SELECTARG1;
    layer.AlphaArg1 = D9TA_CURRENT;
    Push(b, layer);
}

// The blend parameter and opacity reach the colour through the texture
// factor when they are below full.
void FactorStage(MODEL_D3D9_BLEND* b, int mode) {
    // An alpha byte of 255 would change nothing, so no stage is spent on it.
    if ((b->TextureFactor & OPAQUE_FACTOR) == OPAQUE_FACTOR) return;
    MODEL_D3D9_STAGE s = PlainStage(-1, 0);
    s.ColorArg1 = s.AlphaArg1 = D9TA_CURRENT;
    s.ColorArg2 = s.AlphaArg2 = D9TA_TFACTOR;
    // The colour passes through while alpha, still on the modulate default of PlainStage, is
    // multiplied by the factor's alpha. This is how opacity reaches the alpha-based blend modes.
    s.ColorOp = D9TOP_SELECTARG1;
    if (mode == BLEND_MUL_FACTOR) {
        // A multiply blend ignores source alpha, so the colour itself is faded towards the
        // factor's white, which leaves the target unchanged. With a factor alpha of 0.25 a colour
        // of 0.4 becomes 0.4 x 0.25 + 1 x 0.75 = 0.85.
        s.ColorOp = D9TOP_BLENDFACTORALPHA;
        s.ColorArg1 = D9TA_CURRENT;
        s.ColorArg2 = D9TA_TFACTOR;
    }
    Push(b, s);
}

void SendStage(int index, const MODEL_D3D9_STAGE& s) {
    const auto stage = uint32_t(index);
    // A graph of -1 resolves to a null texture, which unbinds whatever an earlier mesh left on
    // this stage.
    Graphics_D3D9_StateCache_SetTexture(stage, D3D9_AsBaseTexture(MDL_D3D9_GraphTexture(s.Graph)));
    Graphics_D3D9_StateCache_SetStageState(stage, D9TSS_TEXCOORDINDEX, s.CoordIndex);
    Graphics_D3D9_StateCache_SetStageState(stage, D9TSS_COLOROP, s.ColorOp);
    Graphics_D3D9_StateCache_SetStageState(stage, D9TSS_COLORARG1, s.ColorArg1);
    Graphics_D3D9_StateCache_SetStageState(stage, D9TSS_COLORARG2, s.ColorArg2);
    Graphics_D3D9_StateCache_SetStageState(stage, D9TSS_ALPHAOP, s.AlphaOp);
    Graphics_D3D9_StateCache_SetStageState(stage, D9TSS_ALPHAARG1, s.AlphaArg1);
    Graphics_D3D9_StateCache_SetStageState(stage, D9TSS_ALPHAARG2, s.AlphaArg2);
    Graphics_D3D9_StateCache_SetStageState(stage, D9TSS_RESULTARG, s.Result);
    // Without a texture the sampler settings do not matter, so they are left as they are.
    if (s.Graph < 0) return;
    Graphics_D3D9_StateCache_SetSamplerState(stage, D9SAMP_ADDRESSU, s.AddressU);
    Graphics_D3D9_StateCache_SetSamplerState(stage, D9SAMP_ADDRESSV, s.AddressV);
    Graphics_D3D9_StateCache_SetSamplerState(stage, D9SAMP_ADDRESSW, D9TADDRESS_CLAMP);
    // The magnification, minification and mip filter states have consecutive numbers in Direct3D
    // 9, and the columns of TEXTURE_FILTERS follow the same order.
    for (int f = 0; f < 3; ++f) Graphics_D3D9_StateCache_SetSamplerState(stage, D9SAMP_MAGFILTER + uint32_t(f), s.Filters[f]);
}

// The diffuse texture's coordinate scale on the stages of the work records.
void SetCoordinateScale(const MODEL_HANDLE* model, const MODEL_MESH* mesh) {
    const MODEL_TEXTURE* texture =
        mesh->Material->DiffuseLayerCount > 0 ? Texture(model, mesh->Material->DiffuseTexture) : nullptr;
    float u = 1.0f, v = 1.0f;
    if (texture != nullptr && texture->Base != nullptr) {
        // A scale of 0 is read as unset and becomes 1; taken literally it would collapse the whole
        // texture to one coordinate.
        u = texture->Base->ScaleU != 0.0f ? texture->Base->ScaleU : 1.0f;
        v = texture->Base->ScaleV != 0.0f ? texture->Base->ScaleV : 1.0f;
    }
    const bool scaled = std::fabs(u - 1.0f) > TEXTURE_SCALE_TOLERANCE || std::fabs(v - 1.0f) > TEXTURE_SCALE_TOLERANCE;
    Matrix4F m;
    Math_IdentityMatrixF(&m);
    m.m[0][0] = u;
    m.m[1][1] = v;
    // Sent for unscaled meshes too, with the switch at 0, so that the scale of the previously
    // drawn mesh does not carry over.
    Graphics_SetTextureTransformRaw(scaled ? 1 : 0, &m, -1);
}

}  // namespace

// Only the first draw piece is looked at. A negative or unknown handle, or a graph without pieces
// or texture, gives null, which SendStage passes on as no texture.
D3D9_TEXTURE* MDL_D3D9_GraphTexture(int graph) {
    if (graph < 0) return nullptr;
    GRAPH_HANDLE* entry = Graphics_GetGraphEntry(graph, nullptr);
    if (entry == nullptr || entry->DrawPieceCount < 1 || entry->DrawPieces[0].TexturePiece == nullptr) return nullptr;
    return Graphics_D3D9_PieceObjects(entry->DrawPieces[0].TexturePiece)->Texture;
}

// Digits are added to what the selectors already hold, so the caller must clear them first. A
// TOON1 material with gradation mode 2, specular, and specular gradation mode 1 gives a pixel
// selector of 1920 + 160 + 80 + 1 = 2161 and an alternative one of 161280 + 1344 + 672 + 1 =
// 163297.
void MDL_D3D9_MaterialSelectorDigits(const MODEL_BASE_MATERIAL& material, int specular, int specularMap,
                                     int32_t selectors[4]) {
    int32_t* s = selectors;
    if (HasOwnShaders(material.Kind)) s[MODEL_D3D9_SELECT_PIXEL] += material.Kind * SELECT_OWN_KIND;
    auto pixelPair = [s](const int (&digits)[2]) {
        s[MODEL_D3D9_SELECT_PIXEL] += digits[0];
        s[MODEL_D3D9_SELECT_ALT_PIXEL] += digits[1];
    };
    if (material.Kind == MODEL_MATERIAL_TOON1) {
        pixelPair(SELECT_TOON1);
        if (material.DiffuseGradMode == 2) pixelPair(SELECT_TOON1_GRAD2);
        // The specular ramp matters only when specular is drawn, so its digit depends on both.
        if (material.SpecularGradMode == 1 && specular) pixelPair(SELECT_TOON1_SPECULAR_GRAD);
    }
    if (material.Kind == MODEL_MATERIAL_TOON2) {
        pixelPair(SELECT_TOON2);
        if (material.SphereMapMode == SPHERE_MUL) pixelPair(SELECT_SPHERE_MUL);
        if (material.SphereMapMode == SPHERE_ADD) pixelPair(SELECT_SPHERE_ADD);
    }
    if (material.DiffuseLayerCount >= 2) {
        // One is added to the mode so that mode 0 still differs from having no second layer. The
        // add mode, 1, gives 2 x 3840 = 7680 for pixels and 2 x 16128 = 32256 for the alternative.
        s[MODEL_D3D9_SELECT_PIXEL] += (material.SecondLayerMode + 1) * SELECT_LAYER[0];
        s[MODEL_D3D9_SELECT_ALT_PIXEL] += (material.SecondLayerMode + 1) * SELECT_LAYER[1];
    }
    if (material.NormalMap) {
        for (int i = 0; i < 4; ++i) s[i] += SELECT_NORMAL_MAP[i];
    }
    if (specular) {
        s[MODEL_D3D9_SELECT_VERTEX] += 1;
        s[MODEL_D3D9_SELECT_PIXEL] += 1;
        s[MODEL_D3D9_SELECT_ALT_PIXEL] += 1;
    }
    if (specularMap) pixelPair(SELECT_SPECULAR_MAP);
}

// First half of the mesh set-up, to be run before the texture half, which reads the blend header
// built here. ShaderPath must already be set in the setup. A return of 0 means the mesh is too
// transparent to see; it comes before any write to the setup or the device, so both still hold
// earlier values.
int MDL_D3D9_SetupMeshMaterial(MODEL_D3D9_MESH_SETUP* setup, MODEL_MESH* mesh) {
    const D3D9_MATERIAL colours = MDL_MeshColours(mesh);
    if (colours.Diffuse[3] * mesh->Effective.Opacity <= MODEL_INVISIBLE_ALPHA) return 0;
    const MODEL_BASE_MATERIAL& material = *mesh->Material->Base;
    setup->Material = colours;
    Graphics_D3D9_StateCache_SetMaterial(colours);
    Graphics_D3D9_StateCache_SetCullMode(MDL_ShadowMapDraw() ? 0 : mesh->Base->Culling);
    BlendHeader(&setup->Blend, mesh, false);
    // A toon mesh off the shader path falls back to vertex colours. Specular is then turned off as
    // well, even if the material has it.
    const int toonWithoutShaders = MDL_IsToonKind(material.Kind) && !setup->ShaderPath ? 1 : 0;
    setup->Specular = HasSpecular(mesh, colours) && !toonWithoutShaders ? 1 : 0;
    SendSwitches(mesh, toonWithoutShaders, setup->Specular);
    // MaterialSelectorDigits only adds, so digits left from the previous mesh would otherwise
    // select a wrong shader.
    std::memset(setup->Selectors, 0, sizeof setup->Selectors);
    MDL_D3D9_MaterialSelectorDigits(material, setup->Specular, 0, setup->Selectors);
    return 1;
}

// Builds the fixed-function stage list and sends it. The order is part of the result: diffuse
// first, then either the toon stages or the second layer, and the opacity factor last so that it
// acts on the finished colour. A toon mesh gets no second layer here.
int MDL_D3D9_SetupMeshTextures(MODEL_HANDLE* model, MODEL_D3D9_MESH_SETUP* setup, MODEL_MESH* mesh) {
    MODEL_D3D9_BLEND* b = &setup->Blend;
    const MODEL_BASE_MATERIAL& material = *mesh->Material->Base;
    SetCoordinateScale(model, mesh);
    // Only the count restarts; the header fields from SetupMeshMaterial are kept and go out with
    // the stages.
    b->StageCount = 0;
    MODEL_D3D9_STAGE diffuse = mesh->Material->DiffuseLayerCount > 0
                                   ? TextureStage(model, mesh->Material->DiffuseTexture, 0)
                                   : PlainStage(WhiteGraph(), 0);
    // The first stage multiplies the texture by the diffuse colour, from lighting or from the
    // vertices as SendSwitches chose. The later stages build on its result.
    diffuse.ColorArg2 = diffuse.AlphaArg2 = D9TA_DIFFUSE;
    Push(b, diffuse);
    if (MDL_IsToonKind(material.Kind)) {
        ToonStages(b, model, mesh);
    } else if (mesh->Material->DiffuseLayerCount >= 2) {
        LayerStage(b, model, mesh);
    }
    FactorStage(b, BlendMode(mesh));
    return MDL_D3D9_ApplyBlend(*b);
}

// The float parameter is ignored, and the result is 1 even at zero opacity. The selectors are not
// touched.
int MDL_D3D9_SetupOutlineMaterial(MODEL_D3D9_MESH_SETUP* setup, MODEL_MESH* mesh, float) {
    const MODEL_BASE_MATERIAL& material = *mesh->Material->Base;
    D3D9_MATERIAL m{};
    std::memcpy(m.Diffuse, material.OutlineColor, sizeof(float) * MODEL_RGB_CHANNELS);
    // Alpha is fixed at full; the mesh's opacity reaches the outline through the texture factor
    // that BlendHeader computes.
    m.Diffuse[3] = 1.0f;
    setup->Material = m;
    Graphics_D3D9_StateCache_SetMaterial(m);
    Graphics_D3D9_StateCache_SetCullMode(2);
    BlendHeader(&setup->Blend, mesh, true);
    setup->Specular = 0;
    Graphics_D3D9_StateCache_SetSpecularEnable(0);
    Graphics_D3D9_StateCache_SetLighting(0);
    // With lighting off the outline's colour is read from the vertices, which the first stage of
    // SetupOutlineTextures picks up as the diffuse argument.
    Graphics_D3D9_StateCache_SetUseVertexDiffuseColor(1);
    return 1;
}

int MDL_D3D9_SetupOutlineTextures(MODEL_D3D9_MESH_SETUP* setup) {
    MODEL_D3D9_BLEND* b = &setup->Blend;
    b->StageCount = 0;
    MODEL_D3D9_STAGE blank = PlainStage(WhiteGraph(), 0);
    // Both operations select the second argument, the diffuse colour, so the white texture is
    // bound but has no influence on the result.
    blank.ColorOp = blank.AlphaOp = D9TOP_SELECTARG2;
    blank.ColorArg2 = blank.AlphaArg2 = D9TA_DIFFUSE;
    Push(b, blank);
    // The alpha mode is passed whatever the material's own is, so the factor scales only the
    // outline's alpha and its colour is never faded to white. BlendHeader must have run before,
    // since the factor is read from its result.
    FactorStage(b, MODEL_BLEND_ALPHA);
    Graphics_SetTextureTransformRaw(0, &GraphicsState.Draw.Transform.TextureTransformF, -1);
    return MDL_D3D9_ApplyBlend(*b);
}

// The shader path's texture slots (TvShaderArchiveModelD3D9.h); the stage
// operations are left to the pixel shader.
int MDL_D3D9_SetupShaderTextures(MODEL_HANDLE* model, MODEL_D3D9_MESH_SETUP* setup, MODEL_MESH* mesh) {
    MODEL_D3D9_BLEND* b = &setup->Blend;
    const MODEL_BASE_MATERIAL& material = *mesh->Material->Base;
    const MODEL_D3D9_STAGE none = PlainStage(-1, 0);
    // Every slot starts without a texture, so a slot this material does not use is unbound rather
    // than left with the previous mesh's texture.
    std::fill(std::begin(b->Stages), std::end(b->Stages), none);
    // A full count makes ApplyBlend send all slots and skip the step that disables the stage after
    // the last one.
    b->StageCount = MODEL_D3D9_STAGES;
    b->Stages[SHADER_MODEL_TEXTURE_DIFFUSE] = mesh->Material->DiffuseLayerCount > 0
                                                  ? TextureStage(model, mesh->Material->DiffuseTexture, 0)
                                                  : PlainStage(WhiteGraph(), 0);
    b->Stages[SHADER_MODEL_TEXTURE_SPECULAR_MAP] = PlainStage(WhiteGraph(), 0);
    if (MDL_IsToonKind(material.Kind)) {
        const int diffuse = GradationGraph(model, material.DiffuseGradTexture);
        const int specular = GradationGraph(model, material.SpecularGradTexture);
        // A missing ramp becomes white, so the shader always has a texture to sample. PlainStage
        // clamps the address, which keeps the two ends of a ramp from bleeding into each other.
        b->Stages[SHADER_MODEL_TEXTURE_DIFFUSE_GRADATION] = PlainStage(diffuse >= 0 ? diffuse : WhiteGraph(), 0);
        b->Stages[SHADER_MODEL_TEXTURE_SPECULAR_GRADATION] = PlainStage(specular >= 0 ? specular : WhiteGraph(), 0);
        const int sphere = MDL_TextureGraph(Texture(model, material.SphereMapTexture));
        b->Stages[SHADER_MODEL_TEXTURE_SPHERE] = PlainStage(sphere >= 0 ? sphere : WhiteGraph(), 0);
    }
    if (mesh->Material->DiffuseLayerCount >= 2)
        b->Stages[SHADER_MODEL_TEXTURE_SECOND_LAYER] = TextureStage(model, material.SecondLayerTexture, 1);
    return MDL_D3D9_ApplyBlend(*b);
}

// Sends the header and then the stages through the state cache. It is shared by the mesh, outline
// and shader paths, and its result is always 0.
int MDL_D3D9_ApplyBlend(const MODEL_D3D9_BLEND& b) {
    Graphics_D3D9_StateCache_SetRenderState(D9RS_ALPHATESTENABLE, b.AlphaTestEnable);
    Graphics_D3D9_StateCache_SetRenderState(D9RS_ALPHAFUNC, b.AlphaFunc);
    Graphics_D3D9_StateCache_SetRenderState(D9RS_ALPHAREF, b.AlphaRef);
    Graphics_D3D9_StateCache_SetRenderState(D9RS_ALPHABLENDENABLE, b.BlendEnable);
    Graphics_D3D9_StateCache_SetRenderState(D9RS_TEXTUREFACTOR, b.TextureFactor);
    // Factors and operation have no effect while blending is off, so the device keeps its old
    // ones.
    if (b.BlendEnable) {
        Graphics_D3D9_StateCache_SetRenderState(D9RS_SRCBLEND, b.SourceBlend);
        Graphics_D3D9_StateCache_SetRenderState(D9RS_DESTBLEND, b.DestBlend);
        // The blend operation is sent only when the device objects report support for it; without
        // it the operation state stays as it was.
        if (D3D9Objects.BlendOperations) Graphics_D3D9_StateCache_SetRenderState(D9RS_BLENDOP, b.BlendOp);
    }
    for (int i = 0; i < b.StageCount; ++i) SendStage(i, b.Stages[i]);
    // A disabled stage ends the fixed-function chain. Without this, stages left over from a mesh
    // with a longer list would still be applied.
    if (b.StageCount < MODEL_D3D9_STAGES) {
        Graphics_D3D9_StateCache_SetStageState(uint32_t(b.StageCount), D9TSS_COLOROP, D9TOP_DISABLE);
        Graphics_D3D9_StateCache_SetStageState(uint32_t(b.StageCount), D9TSS_ALPHAOP, D9TOP_DISABLE);
    }
    // The samplers' filters were set one by one: the next filter-mode request
    // of a 2D draw is sent whatever it asks.
    D3D9State.FilterMode = 3;
    return 0;
}

}  // namespace Tovix
