// The Direct3D 9 model shader set (TvShaderArchiveModelD3D9.h): the code
// unpacked on the first draw that can use it, each entry's object made when
// a draw first needs it and kept until the base shaders go; which entries a
// mesh draws with, and the model area's registers they read.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "TvGraphicsD3D9Fog.h"
#include "TvGraphicsHardware.h"
#include "TvMemory.h"
#include "TvModelD3D9.h"
#include "TvModelMath.h"
#include "TvModelPack.h"
#include "TvModelVertexLayout.h"
#include "TvShaderArchiveModelD3D9.h"

namespace Tovix {

namespace {

static_assert(SHADER_D9MODEL_ENTRY_COUNT % 2 == 0, "the model code's tokens stay aligned");
static_assert(MODEL_D3D9_SHADER_LIGHTS == SHADER_D9MODEL_MAX_LIGHTS, "a choice holds the lights an entry serves");
static_assert(MODEL_SKIN_4 == 1 && MODEL_SKIN_8 == 2 && SHADER_D9MODEL_SKINS == MODEL_SKIN_LAYOUTS,
              "the entries' skin selector is the vertex layout's");
static_assert(sizeof(Matrix4x3F) == sizeof(float) * 4 * SHADER_D9MODEL_V_BONE_REGISTERS, "a bone's rows are its registers");

constexpr int FACTOR_ALPHA_SHIFT = 24;
constexpr int ROWS_3 = 3, ROWS_4 = 4;
// The entries read the fog range where the device's fog setters keep it for
// every shader: the model area leaves that register alone, so the library's
// value is in force during a model draw and one setter owns it.
static_assert(SHADER_D9MODEL_V_FOG == D3D9_FOG_VERTEX_REGISTER, "the entries read the device's fog register");

struct D3D9_MODEL_SHADERS {
    uint8_t* CodeImage;
    const uint8_t* Code[SHADER_D9MODEL_ENTRY_COUNT];
    uint32_t CodeBytes[SHADER_D9MODEL_ENTRY_COUNT];
    // An entry is a vertex or a pixel shader: its object is in the array of
    // its kind.
    D3D9_VERTEX_SHADER* VertexObjects[SHADER_D9MODEL_ENTRY_COUNT];
    D3D9_PIXEL_SHADER* PixelObjects[SHADER_D9MODEL_ENTRY_COUNT];
};
D3D9_MODEL_SHADERS ModelShaders;

bool Made(int entry) {
    return ShaderD9Model_IsVertexEntry(entry) ? ModelShaders.VertexObjects[entry] != nullptr
                                              : ModelShaders.PixelObjects[entry] != nullptr;
}

bool MakeEntry(int entry) {
    if (Made(entry)) return true;
    const auto* code = reinterpret_cast<const uint32_t*>(ModelShaders.Code[entry]);
    if (code == nullptr || D3D9_Device() == nullptr) return false;
    const D3D9_API* api = D3D9Api_Get();
    const int32_t result = ShaderD9Model_IsVertexEntry(entry)
                               ? api->CreateVertexShader(D3D9_Device(), code, &ModelShaders.VertexObjects[entry])
                               : api->CreatePixelShader(D3D9_Device(), code, &ModelShaders.PixelObjects[entry]);
    if (result >= 0 && Made(entry)) return true;
    ModelShaders.VertexObjects[entry] = nullptr;
    ModelShaders.PixelObjects[entry] = nullptr;
    return false;
}

// ---------------------------------------------------------------------------
// Registers.

void SetVertex(int first, const float* values, int count) {
    Graphics_D3D9_ShaderConstants_Set(&D3D9Constants, D3D9_CONST_VERTEX_FLOAT, D3D9_CONST_AREA_MODEL, first, values,
                                      count, 1);
}

void SetPixel(int first, const float* values, int count) {
    Graphics_D3D9_ShaderConstants_Set(&D3D9Constants, D3D9_CONST_PIXEL_FLOAT, D3D9_CONST_AREA_MODEL, first, values,
                                      count, 1);
}

// The matrix's columns as registers: x' = dot(register 0, p) for a
// row-vector matrix.
void SetColumns(int first, const Matrix4F& m, int rows) {
    float values[ROWS_4][4];
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 4; ++c) values[r][c] = m.m[c][r];
    SetVertex(first, &values[0][0], rows);
}

// The cone of a spot: the outer cosine, one over the span to the inner and
// the falloff the plain materials raise the cone to.
void SetCone(const LIGHT_DESC& light, float* cone) {
    const float outer = std::cos(light.Phi * 0.5f), inner = std::cos(light.Theta * 0.5f);
    cone[0] = outer;
    cone[1] = 1.0f / std::max(inner - outer, MODEL_CONE_SPAN_MIN);
    cone[2] = light.Falloff;
}

// The light blocks: positions and unit directions in view space; the
// ambient times the material ambient, as the device's own light constants
// hold it for every material kind.
void SetLights(const LIGHT_DESC* lights, int count, const D3D9_MATERIAL& material) {
    for (int i = 0; i < count; ++i) {
        float block[SHADER_D9MODEL_V_LIGHT_VEC4S][4] = {};
        const LIGHT_DESC& light = lights[i];
        std::memcpy(block[SHADER_D9MODEL_V_LIGHT_POSITION], light.Position, sizeof light.Position);
        const float* d = light.Direction;
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int c = 0; c < 3; ++c) block[SHADER_D9MODEL_V_LIGHT_DIRECTION][c] = length > 0.0f ? d[c] / length : 0.0f;
        float* attenuation = block[SHADER_D9MODEL_V_LIGHT_ATTENUATION];
        attenuation[0] = light.Attenuation0;
        attenuation[1] = light.Attenuation1;
        attenuation[2] = light.Attenuation2;
        attenuation[3] = light.Range * light.Range;
        SetCone(light, block[SHADER_D9MODEL_V_LIGHT_CONE]);
        std::memcpy(block[SHADER_D9MODEL_V_LIGHT_DIFFUSE], light.Diffuse, sizeof light.Diffuse);
        std::memcpy(block[SHADER_D9MODEL_V_LIGHT_SPECULAR], light.Specular, sizeof light.Specular);
        for (int c = 0; c < 4; ++c)
            block[SHADER_D9MODEL_V_LIGHT_AMBIENT][c] = light.Ambient[c] * material.Ambient[c];
        SetVertex(SHADER_D9MODEL_V_LIGHTS + SHADER_D9MODEL_V_LIGHT_VEC4S * i, &block[0][0], SHADER_D9MODEL_V_LIGHT_VEC4S);
    }
}

// The diffuse texture's coordinate scale, or none (the fixed-function path
// scales set 0 the same way through the texture transform).
void SetCoordinateRows(const MODEL_HANDLE* model, const MODEL_MESH* mesh) {
    float rows[2][4] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}};
    const int index = mesh->Material->DiffuseTexture;
    if (mesh->Material->DiffuseLayerCount > 0 && index >= 0 && index < model->Base->TextureCount &&
        model->Textures != nullptr && model->Textures[index].Base != nullptr) {
        const MODEL_BASE_TEXTURE& texture = *model->Textures[index].Base;
        if (texture.ScaleU != 0.0f) rows[0][0] = texture.ScaleU;
        if (texture.ScaleV != 0.0f) rows[1][1] = texture.ScaleV;
    }
    SetVertex(SHADER_D9MODEL_V_COORD_ROWS, &rows[0][0], 2);
}

int ToonSelector(int kind) {
    if (kind == MODEL_MATERIAL_TOON1) return SHADER_D9MODEL_TOON1;
    return kind == MODEL_MATERIAL_TOON2 ? SHADER_D9MODEL_TOON2 : SHADER_D9MODEL_TOON_PLAIN;
}

int MaterialSelector(const MODEL_BASE_MATERIAL& m, int specular) {
    if (m.Kind == MODEL_MATERIAL_TOON1)
        return SHADER_MODEL_MATERIAL_TOON1 + (m.DiffuseGradMode == 2 ? 2 : 0) + (m.SpecularGradMode == 1 && specular ? 1 : 0);
    if (m.Kind == MODEL_MATERIAL_TOON2)
        return SHADER_MODEL_MATERIAL_TOON2 + (m.SphereMapMode == 1 || m.SphereMapMode == 2 ? m.SphereMapMode : 0);
    return SHADER_MODEL_MATERIAL_PLAIN;
}

// The entries' fog selector: the fog mode while fog is on; -1 for a mode
// they do not know.
int FogSelector() {
    const DRAW_SETTINGS& draw = GraphicsState.Draw;
    if (!draw.FogEnable) return SHADER_D9MODEL_FOG_NONE;
    return draw.FogMode >= 0 && draw.FogMode < SHADER_D9MODEL_FOGS ? draw.FogMode : -1;
}

int LightKind(int type) {
    if (type == MODEL_LIGHT_DIRECTIONAL) return SHADER_D9MODEL_LIGHT_DIRECTIONAL;
    if (type == MODEL_LIGHT_POINT) return SHADER_D9MODEL_LIGHT_POINT;
    return type == MODEL_LIGHT_SPOT ? SHADER_D9MODEL_LIGHT_SPOT : -1;
}

// The lights a mesh is lit by (every enabled one when lighting applies) and
// the entries' lighting value for their kinds; false when the family has no
// entry for them (more than it serves, or a light of no known type).
bool ChooseLights(const MODEL_MESH* mesh, MODEL_D3D9_SHADER_CHOICE* choice) {
    choice->LightCount = choice->Lighting = 0;
    const bool toon = MDL_IsToonKind(mesh->Material->Base->Kind);
    if (!toon && GraphicsState.Draw.Transform.LightingDisabled != 0) return true;
    // One more than the entries serve: a fourth light sends the mesh to the
    // fixed-function path.
    LIGHT_DESC all[SHADER_D9MODEL_MAX_LIGHTS + 1];
    const int count = MDL_D3D9_ViewSpaceLights(all, SHADER_D9MODEL_MAX_LIGHTS + 1);
    if (count > SHADER_D9MODEL_MAX_LIGHTS) return false;
    int kinds[SHADER_D9MODEL_MAX_LIGHTS];
    for (int i = 0; i < count; ++i) {
        kinds[i] = LightKind(all[i].Type);
        if (kinds[i] < 0) return false;
        choice->Lights[i] = all[i];
    }
    choice->LightCount = count;
    choice->Lighting = ShaderD9Model_Lighting(count, kinds);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// The set.

// No index tables of light-kind combinations are built beside the code: a
// mesh's entries come from its shader choice record (MODEL_D3D9_SHADER_CHOICE,
// filled by MDL_D3D9_ChooseShaders), whose light kinds the set's own
// numbering turns into an entry (ShaderD9Model_Lighting). One numbering, kept
// with the code it indexes, cannot disagree with a second copy built here.
int Graphics_D3D9_ModelShaderCode_Unpack() {
    if (ModelShaders.CodeImage != nullptr) return 1;
    const D3D9_API* api = D3D9Api_Get();
    const char* text = api != nullptr && api->ModelShaderCode != nullptr ? api->ModelShaderCode() : nullptr;
    ModelShaders.CodeImage = Hardware_UnpackShaderText(
        text,
        [](uint8_t* image, size_t bytes, void*) {
            return Hardware_IndexShaderEntries(image, bytes, SHADER_D9MODEL_ENTRY_COUNT, ModelShaders.Code,
                                               ModelShaders.CodeBytes);
        },
        nullptr);
    return ModelShaders.CodeImage != nullptr ? 1 : 0;
}

int Graphics_D3D9_ModelShaderCode_Free() {
    Memory_Free(ModelShaders.CodeImage);
    ModelShaders.CodeImage = nullptr;
    std::fill(std::begin(ModelShaders.Code), std::end(ModelShaders.Code), nullptr);
    std::fill(std::begin(ModelShaders.CodeBytes), std::end(ModelShaders.CodeBytes), 0u);
    return 0;
}

int Graphics_D3D9_ModelShaders_Release() {
    for (D3D9_VERTEX_SHADER*& object : ModelShaders.VertexObjects) D3D9Api_ReleaseObject(&object);
    for (D3D9_PIXEL_SHADER*& object : ModelShaders.PixelObjects) D3D9Api_ReleaseObject(&object);
    return 0;
}

int Graphics_D3D9_ModelShaders_Count() {
    int count = 0;
    for (int entry = 0; entry < SHADER_D9MODEL_ENTRY_COUNT; ++entry) count += Made(entry) ? 1 : 0;
    return count;
}

int Graphics_D3D9_ModelShader_Select(int vertexEntry, int pixelEntry) {
    if (!GraphicsState.ShadersUsable || !Graphics_D3D9_ModelShaderCode_Unpack()) return 0;
    const bool valid = vertexEntry >= 0 && ShaderD9Model_IsVertexEntry(vertexEntry) &&
                       !ShaderD9Model_IsVertexEntry(pixelEntry) && pixelEntry < SHADER_D9MODEL_ENTRY_COUNT;
    if (!valid || !MakeEntry(vertexEntry) || !MakeEntry(pixelEntry)) return 0;
    Graphics_D3D9_StateCache_SetVertexShader(ModelShaders.VertexObjects[vertexEntry]);
    Graphics_D3D9_StateCache_SetPixelShader(ModelShaders.PixelObjects[pixelEntry]);
    return 1;
}

// ---------------------------------------------------------------------------
// A mesh's entries and registers.

bool MDL_D3D9_ChooseShaders(const MODEL_MESH* mesh, MODEL_D3D9_SHADER_CHOICE* choice) {
    const MODEL_BASE_MATERIAL& material = *mesh->Material->Base;
    const bool plainOrToon = material.Kind == MODEL_MATERIAL_NORMAL || MDL_IsToonKind(material.Kind);
    if (!GraphicsState.ShadersUsable || ModelSystem.UserShaderMode != 0 || !plainOrToon ||
        GraphicsState.Draw.ShadowMapSetupActive) {
        return false;
    }
    choice->Fog = FogSelector();
    if (choice->Fog < 0 || !ChooseLights(mesh, choice)) return false;
    choice->Toon = ToonSelector(material.Kind);
    choice->Layer = mesh->Material->DiffuseLayerCount >= 2 ? 1 + std::clamp(material.SecondLayerMode, 0, 3) : 0;
    return true;
}

void MDL_D3D9_FinishShaderChoice(MODEL_D3D9_SHADER_CHOICE* choice, const MODEL_MESH* mesh, int specular) {
    choice->Pixel = ShaderD9Model_Pixel(MaterialSelector(*mesh->Material->Base, specular), choice->Layer);
}

int MDL_D3D9_DeviceSkin(const MODEL_TRIANGLE_LIST* list) {
    if (list->BoneCount > SHADER_D9MODEL_MAX_BONES) return SHADER_D9MODEL_SKIN_RIGID;
    if (list->Kind == MODEL_LIST_SKIN4) return MODEL_SKIN_4;
    return list->Kind == MODEL_LIST_SKIN8 ? MODEL_SKIN_8 : SHADER_D9MODEL_SKIN_RIGID;
}

int MDL_D3D9_SelectListShaders(const MODEL_D3D9_SHADER_CHOICE& choice, int skin, bool outline) {
    const int vertex = outline ? ShaderD9Model_OutlineVertex(skin, choice.Fog)
                               : ShaderD9Model_Vertex(skin, choice.Fog, choice.Lighting, choice.Toon);
    return Graphics_D3D9_ModelShader_Select(vertex, outline ? SHADER_D9MODEL_OUTLINE_PIXEL : choice.Pixel);
}

// Double-precision frames far from the origin lose their place in single
// precision: the view is folded into their world and bone matrices in double
// and the entries read an identity view for that list. With shadow maps in
// use the matrices stay in world space, as the maps' matrices read them.
bool MDL_D3D9_FoldsView() {
    const DRAW_SETTINGS& draw = GraphicsState.Draw;
    return draw.DoubleMatrices && !draw.ShadowMapSetupActive && draw.ShadowMapCount == 0;
}

void MDL_D3D9_SetShaderView(bool folded) {
    Matrix4F identity;
    Math_IdentityMatrixF(&identity);
    SetColumns(SHADER_D9MODEL_V_VIEW, folded ? identity : GraphicsState.Draw.Transform.ViewF, ROWS_3);
}

Matrix4F MDL_D3D9_FoldedWorld(const MODEL_FRAME* frame) {
    Matrix4x3F folded;
    MDL_FoldViewIntoMatrix(&folded, &frame->World.D, &GraphicsState.Draw.Transform.View);
    Matrix4F out;
    Math_Matrix4x3FToMatrixF(&out, &folded);
    return out;
}

// Bone b's rows at 94 + 3b, as the list's bone bytes name them.
void MDL_D3D9_SetShaderBones(const MODEL_TRIANGLE_LIST* list, const MODEL_FRAME* frame, bool folded) {
    for (int b = 0; b < list->BoneCount; ++b) {
        const void* bone = frame->BoneMatrices[list->Bones[b]];
        Matrix4x3F rows;
        if (folded) MDL_FoldViewIntoMatrix(&rows, static_cast<const Matrix4x3D*>(bone), &GraphicsState.Draw.Transform.View);
        else if (GraphicsState.Draw.DoubleMatrices) Math_Matrix4x3DToMatrix4x3F(&rows, static_cast<const Matrix4x3D*>(bone));
        else rows = *static_cast<const Matrix4x3F*>(bone);
        SetVertex(SHADER_D9MODEL_V_BONES + SHADER_D9MODEL_V_BONE_REGISTERS * b, &rows.m[0][0], SHADER_D9MODEL_V_BONE_REGISTERS);
    }
}

// Copy k of the records names registers from 94 + 3 x (k x the matrices of
// one copy) on, as the records' bone bytes were written: the batch's
// matrices go there in one run.
void MDL_D3D9_SetPackMatrices(const MODEL_TRIANGLE_LIST* list, const MODEL_FRAME* frame, const MODEL_PACK_PLAN& plan,
                              int first, int count) {
    Matrix4x3F matrices[SHADER_D9MODEL_MAX_BONES];
    const int total = plan.Matrices * count;
    if (total > SHADER_D9MODEL_MAX_BONES) return;
    MDL_GatherPackMatrices(frame, list, first, count, matrices);
    SetVertex(SHADER_D9MODEL_V_BONES, &matrices[0].m[0][0], SHADER_D9MODEL_V_BONE_REGISTERS * total);
}

void MDL_D3D9_SetMeshShaderConstants(const MODEL_HANDLE* model, const MODEL_MESH* mesh,
                                     const MODEL_D3D9_MESH_SETUP& setup, const MODEL_D3D9_SHADER_CHOICE& choice) {
    const D3D9_MATERIAL& m = setup.Material;
    float ambient[4];
    MDL_D3D9_GlobalAmbientTerm(m, ambient);
    SetVertex(SHADER_D9MODEL_V_AMBIENT, ambient, 1);
    SetVertex(SHADER_D9MODEL_V_MATERIAL_DIFFUSE, m.Diffuse, 1);
    SetVertex(SHADER_D9MODEL_V_MATERIAL_SPECULAR, m.Specular, 1);
    const float power[4] = {m.Power, 0.0f, 0.0f, 0.0f};
    SetVertex(SHADER_D9MODEL_V_POWER, power, 1);
    const float sources[4] = {mesh->Base->VertexColor ? 1.0f : 0.0f, mesh->Base->VertexSpecular ? 1.0f : 0.0f,
                              setup.Specular ? 1.0f : 0.0f, 0.0f};
    SetVertex(SHADER_D9MODEL_V_SOURCES, sources, 1);
    SetLights(choice.Lights, choice.LightCount, m);
    SetCoordinateRows(model, mesh);
    const GRAPHICS_TRANSFORM& t = GraphicsState.Draw.Transform;
    const Matrix4F projection = Graphics_D3D9_DeviceProjection3D(t, GraphicsState.Draw.DrawWidth, GraphicsState.Draw.DrawHeight);
    SetColumns(SHADER_D9MODEL_V_PROJECTION, projection, ROWS_4);
    SetColumns(SHADER_D9MODEL_V_VIEW, t.ViewF, ROWS_3);
    const float factor[4] = {1.0f, 1.0f, 1.0f, float(setup.Blend.TextureFactor >> FACTOR_ALPHA_SHIFT) / MODEL_BYTE_SCALE};
    SetPixel(SHADER_D9MODEL_P_FACTOR, factor, 1);
}

void MDL_D3D9_SetShaderWorld(const Matrix4F& world) { SetColumns(SHADER_D9MODEL_V_WORLD, world, ROWS_3); }

void MDL_D3D9_SetOutlineConstants(const MODEL_MESH* mesh, float width, const MODEL_D3D9_MESH_SETUP& setup) {
    const float* colour = mesh->Material->Base->OutlineColor;
    const float outline[4] = {colour[0], colour[1], colour[2], 1.0f};
    SetPixel(SHADER_D9MODEL_P_OUTLINE_COLOUR, outline, 1);
    const float widths[4] = {width, width, width, width};
    SetVertex(SHADER_D9MODEL_V_OUTLINE_WIDTH, widths, 1);
    const float factor[4] = {1.0f, 1.0f, 1.0f, float(setup.Blend.TextureFactor >> FACTOR_ALPHA_SHIFT) / MODEL_BYTE_SCALE};
    SetPixel(SHADER_D9MODEL_P_FACTOR, factor, 1);
}

}  // namespace Tovix
