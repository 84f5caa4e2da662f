// The Direct3D 11 mesh drawer: the model's draw states, each mesh's
// material, textures and blend, the model shader pair and layout of each
// triangle list, its world or bone matrices, processor skinning of
// free-bone lists, the indexed draws and the toon outline.
#include <algorithm>
#include <cstring>

#include "TvD3D11.h"
#include "TvD3D11Pipeline.h"
#include "TvD3D11ShadersModel.h"
#include "TvMemory.h"
#include "TvModelD3D11.h"
#include "TvModelMath.h"
#include "TvModelPack.h"
#include "TvModelVertexLayout.h"

namespace Tovix {

namespace {

constexpr uint32_t TOPOLOGY_TRIANGLE_LIST = 4;
constexpr uint32_t INDEX_FORMAT_16 = 57;  // DXGI_FORMAT_R16_UINT
constexpr int FILL_WIREFRAME = 2, FILL_SOLID = 3;
constexpr int OUTLINE_CULLING = 2;
constexpr int MODEL_NO_ALPHA_TEST_REF = -1;  // below every alpha: nothing is cut out
constexpr int TEXTURE_SLOTS = 11;
constexpr uint32_t SAMPLER_CLAMP = 3, SAMPLER_WRAP = 1;
constexpr uint32_t FILTER_LINEAR = 21, FILTER_POINT = 0;
constexpr int MATRIX_FLOATS = 12;
static_assert(sizeof(Matrix4x3F) == sizeof(float) * 4 * SHADER_MODEL_MATRIX_VEC4S, "a matrix is its three rows");
// Transform buffer floats: the model scalar (outline width) and the three
// switches (vertex specular, vertex diffuse, specular).
constexpr int MODEL_SCALAR_FLOAT = 56, SWITCH_FLOAT = 60;
constexpr int SWITCH_VERTEX_DIFFUSE = 1, SWITCH_SPECULAR = 2;
// Lighting buffer: the colour-source words after the power.
constexpr int COLOUR_SOURCE_WORD = 181;
// Model blend modes as the front end's blend table numbers.
constexpr int BLEND_PMA_ALPHA = 17, BLEND_PMA_ADD = 18, BLEND_REVERSE_SUB = 16;

float* Floats(D3D11_COMMON_BUFFER which) { return Graphics_D3D11_CommonConstants(which); }

void SetFloat(D3D11_COMMON_BUFFER which, int at, float value) {
    float* f = Floats(which);
    if (f != nullptr) f[at] = value;
}

void SetWord(D3D11_COMMON_BUFFER which, int at, int32_t value) {
    float* f = Floats(which);
    if (f != nullptr) std::memcpy(f + at, &value, sizeof value);
}

void SetSwitches(float vertexSpecular, float vertexDiffuse, float specular) {
    SetFloat(D3D11_CB_TRANSFORM, SWITCH_FLOAT, vertexSpecular);
    SetFloat(D3D11_CB_TRANSFORM, SWITCH_FLOAT + SWITCH_VERTEX_DIFFUSE, vertexDiffuse);
    SetFloat(D3D11_CB_TRANSFORM, SWITCH_FLOAT + SWITCH_SPECULAR, specular);
}

// The vertex shaders light a first-kind toon material as the processor
// lighting of toon materials does (the brightest form of the light times
// the diffuse colour), so both devices draw it alike.
void SetToon1(bool on) {
    SetFloat(D3D11_CB_TRANSFORM, MODEL_SCALAR_FLOAT + SHADER_MODEL_TOON1_LANE, on ? 1.0f : 0.0f);
}

// Modes 0, 4, 10, 11 and 14 as they are; alpha and add premultiplied when
// the model's colours are; subtract as reverse subtract; others untouched.
void SetMeshBlend(const MODEL_MESH* mesh) {
    int mode = mesh->BlendModeOverride != -1 ? mesh->BlendModeOverride : mesh->Material->BlendMode;
    if (MDL_ShadowMapDraw()) mode = MODEL_BLEND_NONE;
    const bool multiplied = MDL_ModelOf(mesh)->MultiplyAlpha != 0;
    switch (mode) {
    case MODEL_BLEND_NONE:
    case 4:
    case 10:
    case 11:
    case 14: break;
    case MODEL_BLEND_ALPHA: mode = multiplied ? BLEND_PMA_ALPHA : mode; break;
    case MODEL_BLEND_ADD: mode = multiplied ? BLEND_PMA_ADD : mode; break;
    case MODEL_BLEND_SUB: mode = BLEND_REVERSE_SUB; break;
    default: return;
    }
    Graphics_D3D11_StateCache_SetBlendDesc(mode, nullptr, 0);
}

void SetFactorColour(const MODEL_MESH* mesh) {
    const int param = mesh->BlendParamOverride != -1 ? mesh->BlendParamOverride : mesh->Material->BlendParam;
    Graphics_D3D11_StateCache_SetPSFactorColor(1.0f, 1.0f, 1.0f, float(param) * mesh->Effective.Opacity / MODEL_BYTE_SCALE);
}

// ---------------------------------------------------------------------------
// Textures.

const MODEL_TEXTURE* TextureAt(const MODEL_HANDLE* model, int index) {
    if (index < 0 || index >= model->Base->TextureCount || model->Textures == nullptr) return nullptr;
    return &model->Textures[index];
}

D3D11_SRV* WhiteView() {
    if (ModelSystem.WhiteTexture < 0) MDL_MakeBlankTextureGraphs();
    return MDL_D3D11_GetGraphView(ModelSystem.WhiteTexture);
}

D3D11_SRV* TextureView(const MODEL_HANDLE* model, int index) {
    D3D11_SRV* view = MDL_D3D11_GetModelTextureView(TextureAt(model, index));
    return view != nullptr ? view : WhiteView();
}

D3D11_SRV* GradationView(const MODEL_HANDLE* model, int index) {
    if (index < 0) return MDL_D3D11_GetGraphView(MDL_GetBuiltInToonRamp(index));
    return TextureView(model, index);
}

void SetSampler(int slot, uint32_t address, uint32_t filter) {
    Graphics_D3D11_StateCache_SetSamplerAddress(address, slot);
    Graphics_D3D11_StateCache_SetSamplerFilter(filter, slot);
}

uint32_t TextureAddress(int32_t mode) { return mode != 0 ? uint32_t(mode) : SAMPLER_WRAP; }

// The diffuse texture's own addressing, U and V each (a texture that wraps
// across and mirrors down must not wrap both ways), and its filter on slot 0.
void SetDiffuseSampler(const MODEL_TEXTURE* texture) {
    const MODEL_BASE_TEXTURE* base = texture != nullptr ? texture->Base : nullptr;
    const uint32_t u = TextureAddress(base != nullptr ? base->AddressU : 0);
    const uint32_t v = TextureAddress(base != nullptr ? base->AddressV : 0);
    const uint32_t filter = base != nullptr && base->FilterMode == 0 ? FILTER_POINT : FILTER_LINEAR;
    Graphics_D3D11_StateCache_SetSamplerAddressUVW(u, v, u, SHADER_MODEL_TEXTURE_DIFFUSE);
    Graphics_D3D11_StateCache_SetSamplerFilter(filter, SHADER_MODEL_TEXTURE_DIFFUSE);
}

void ToonViews(const MODEL_HANDLE* model, const MODEL_BASE_MATERIAL& material, D3D11_SRV** views) {
    views[SHADER_MODEL_TEXTURE_DIFFUSE_GRADATION] = GradationView(model, material.DiffuseGradTexture);
    views[SHADER_MODEL_TEXTURE_SPECULAR_GRADATION] = GradationView(model, material.SpecularGradTexture);
    if (material.SphereMapMode != 0) views[SHADER_MODEL_TEXTURE_SPHERE] = TextureView(model, material.SphereMapTexture);
    for (int slot = SHADER_MODEL_TEXTURE_DIFFUSE_GRADATION; slot <= SHADER_MODEL_TEXTURE_SPHERE; ++slot)
        SetSampler(slot, SAMPLER_CLAMP, FILTER_LINEAR);
}

// ---------------------------------------------------------------------------
// Shader choice.

int SkinOf(const MODEL_TRIANGLE_LIST* list) {
    return list->Kind == MODEL_LIST_SKIN4 ? 1 : list->Kind == MODEL_LIST_SKIN8 ? 2 : 0;
}

int MaterialSelector(const MODEL_BASE_MATERIAL& m) {
    if (m.Kind == MODEL_MATERIAL_TOON1)
        return SHADER_MODEL_MATERIAL_TOON1 + (m.DiffuseGradMode == 2 ? 2 : 0) + (m.SpecularGradMode == 1 ? 1 : 0);
    if (m.Kind == MODEL_MATERIAL_TOON2)
        return SHADER_MODEL_MATERIAL_TOON2 + (m.SphereMapMode == 1 || m.SphereMapMode == 2 ? m.SphereMapMode : 0);
    return SHADER_MODEL_MATERIAL_PLAIN;
}

void DeviceLightTypes(int32_t* types) {
    const LIGHT_TABLE& lights = GraphicsState.Lights;
    for (int i = 0; i < SHADER_3D_VERTEX_LIGHTS; ++i) {
        const LIGHT_RECORD* record = i < lights.DeviceLightCount ? lights.Slots[lights.EnabledOrder[i]] : nullptr;
        types[i] = record != nullptr && record->Enabled ? record->Desc.Type : 0;
    }
}

// The normal map's view, null when the material has none or its texture is
// not there (a blank would tilt every normal: the mesh then draws unbent).
D3D11_SRV* NormalMapView(const MODEL_MESH* mesh) {
    const MODEL_BASE_MATERIAL& material = *mesh->Material->Base;
    if (!material.NormalMap) return nullptr;
    return MDL_D3D11_GetModelTextureView(TextureAt(MDL_ModelOf(mesh), material.NormalMapTexture));
}

// The vertex layout follows the buffers, which carry the tangent frame
// whenever the material has a normal map.
int MeshKind(const MODEL_MESH* mesh) { return mesh->Material->Base->NormalMap ? 1 : 0; }

// The per-pixel entries need a level 10 device (their pixel stage reads the
// lighting buffer and integer type words); every lit mesh draws per pixel
// there, so normal maps show and lights fall off within a face.
bool PerPixelQualifies() { return D3D11State.FeatureLevel >= D3D_FEATURE_LEVEL_10_0_; }

SHADER_MODEL_DRAW_STATE DrawState(const MODEL_MESH* mesh, const MODEL_TRIANGLE_LIST* list, bool outline) {
    const DRAW_SETTINGS& draw = GraphicsState.Draw;
    const MODEL_BASE_MATERIAL& material = *mesh->Material->Base;
    SHADER_MODEL_DRAW_STATE s{};
    s.ShadowMapDrawing = MDL_ShadowMapDraw();
    s.Outline = outline;
    s.Skin = SkinOf(list);
    s.NormalMap = NormalMapView(mesh) != nullptr;
    s.FogKind = draw.FogEnable ? draw.FogMode : 0;
    s.Lighting = draw.Transform.LightingDisabled == 0;
    DeviceLightTypes(s.LightTypes);
    s.Material = MaterialSelector(material);
    s.Layer = mesh->Material->DiffuseLayerCount >= 2 ? 1 + std::clamp(material.SecondLayerMode, 0, 3) : 0;
    // Function 0 is no test.
    s.AlphaTest = Graphics_D3D11_IsLitTypeNotFive(material.AlphaTestFunction, material.AlphaTestFunction);
    s.PerPixelAllowed = PerPixelQualifies();
    return s;
}

// ---------------------------------------------------------------------------
// Matrices and vertices.

// Double-precision frames far from the origin lose their place in single
// precision, so the view is folded into their world and bone matrices in
// double and the shaders read an identity view while the model draws. With
// shadow maps the matrices stay in world space (the maps' own matrices read
// them there) and are converted directly.
bool FoldsView() {
    const DRAW_SETTINGS& draw = GraphicsState.Draw;
    return draw.DoubleMatrices && !MDL_ShadowMapDraw() && draw.ShadowMapCount == 0;
}

Matrix4F Folded(const Matrix4x3D* matrix) {
    Matrix4x3F folded;
    MDL_FoldViewIntoMatrix(&folded, matrix, &GraphicsState.Draw.Transform.View);
    Matrix4F out;
    Math_Matrix4x3FToMatrixF(&out, &folded);
    return out;
}

void SetShaderView(bool folded) {
    Matrix4F identity;
    Math_IdentityMatrixF(&identity);
    Graphics_D3D11_StateCache_SetShaderView(folded ? &identity : &GraphicsState.Draw.Transform.ViewF);
}

void SetListWorld(MODEL_FRAME* frame) {
    if (!FoldsView()) {
        Graphics_D3D11_StateCache_SetWorldTransform(&MDL_FrameWorld(frame));
        return;
    }
    const Matrix4F folded = Folded(&frame->World.D);
    Graphics_D3D11_StateCache_SetWorldTransform(&folded);
}

// Processor-skinned vertices are in world space: the world is identity, or
// the view itself when the shaders read an identity view.
void SetIdentityWorld() {
    Matrix4F identity;
    Math_IdentityMatrixF(&identity);
    Graphics_D3D11_StateCache_SetWorldTransform(FoldsView() ? &GraphicsState.Draw.Transform.ViewF : &identity);
}

struct LIST_BUFFERS {
    D3D11_BUFFER* Vertices;
    D3D11_BUFFER* Indices;
    uint32_t Stride;
    int32_t BaseVertex;
};

// The shared buffers, or the instance's own vertex buffer (its shapes
// applied) in place of the shared one, from its vertex 0.
bool ListBuffers(const MODEL_MESH* mesh, const MODEL_TRIANGLE_LIST* list, LIST_BUFFERS* out) {
    const MODEL_VERTEX_BUFFER* shared = list->VertexBuffer;
    if (shared == nullptr || shared->DeviceVertices == nullptr || shared->DeviceIndices == nullptr) return false;
    *out = {static_cast<D3D11_BUFFER*>(shared->DeviceVertices), static_cast<D3D11_BUFFER*>(shared->DeviceIndices),
            uint32_t(shared->VertexBytes), list->FirstVertex};
    const MODEL_HANDLE* model = MDL_ModelOf(mesh);
    if (model->ListBuffers == nullptr) return true;
    void* own = model->ListBuffers[list - model->Base->TriangleLists].Instance[0];
    if (own != nullptr) {
        out->Vertices = static_cast<D3D11_BUFFER*>(own);
        out->BaseVertex = 0;
    }
    return true;
}

// In user-shader mode the user's shaders that are set replace the built-in
// pair, with the user's geometry shader between them when one is set; true
// when they are bound. One that cannot be bound leaves the draw to the
// built-in pair (which empties the geometry stage).
bool BindUserShaders() {
    if (ModelSystem.UserShaderMode != 1) return false;
    const USER_SHADER_SETTINGS& user = GraphicsState.UserShaders;
    if (user.VertexShader <= 0 && user.PixelShader <= 0) return false;
    if (user.VertexShader > 0 && Graphics_D3D11_StateCache_SetVertexShaderHandle(user.VertexShader) != 0) return false;
    if (user.PixelShader > 0 && Graphics_D3D11_StateCache_SetPixelShaderHandle(user.PixelShader) != 0) return false;
    if (user.GeometryShader <= 0) return Graphics_D3D11_StateCache_ClearGeometryShader() == 0;
    return Graphics_D3D11_StateCache_SetGeometryShaderHandle(user.GeometryShader) == 0;
}

// The pair and layout of a list's draw read its vertices with `skin`.
bool BindListShaders(const MODEL_MESH* mesh, const MODEL_TRIANGLE_LIST* list, bool outline, int skin) {
    SHADER_MODEL_CHOICE choice;
    SHADER_MODEL_DRAW_STATE state = DrawState(mesh, list, outline);
    state.Skin = skin;
    if (!BindUserShaders() && (ShaderModel_Choose(state, &choice) != 0 || !Graphics_D3D11_ModelShader_Bind(choice)))
        return false;
    if (Graphics_D3D11_InputLayout_Model_Create(MeshKind(mesh), skin) != 0) return false;
    Graphics_D3D11_StateCache_BindInputLayout(Graphics_D3D11_InputLayout_Model(MeshKind(mesh), skin));
    return true;
}

void DrawRange(const LIST_BUFFERS& buffers, uint32_t count, int32_t first) {
    Graphics_D3D11_StateCache_BindVertexBuffer(buffers.Vertices, buffers.Stride);
    // Through the cache: a later draw from the shared index buffer must see
    // that it is no longer bound.
    Graphics_D3D11_StateCache_BindIndexBuffer(buffers.Indices, INDEX_FORMAT_16);
    Graphics_D3D11_StateCache_CommitExternal();
    D3D11Api_CtxDrawIndexed(count, uint32_t(first), buffers.BaseVertex);
    GraphicsState.DrawCallCounter += 1;
}

// A packed base's records of a list are in a skinned layout, its rigid
// lists' copies each on a bone of their own.
int PackSkin(const MODEL_TRIANGLE_LIST* list) { return list->Kind == MODEL_LIST_SKIN8 ? 2 : 1; }

// The model's queued instances in batches of the plan, each batch one draw
// of its first copies with the instances' matrices in the model-matrix
// buffer, copy after copy. The matrices are world matrices in floats: the
// shaders read the real view while they draw.
void DrawPacked(const MODEL_MESH* mesh, const MODEL_TRIANGLE_LIST* list, const MODEL_PACK_PLAN& plan,
                const LIST_BUFFERS& buffers, uint16_t count, int32_t first) {
    const MODEL_HANDLE* model = MDL_ModelOf(mesh);
    const bool folded = FoldsView();
    if (folded) SetShaderView(false);
    Matrix4x3F matrices[SHADER_MODEL_MATRICES];
    for (int instance = 0; instance < model->PackQueued; instance += plan.Batch) {
        const int copies = std::min(plan.Batch, model->PackQueued - instance);
        float* out = Floats(D3D11_CB_MODEL_MATRIX);
        if (out == nullptr) break;
        MDL_GatherPackMatrices(mesh->Frame, list, instance, copies, matrices);
        std::memcpy(out, matrices, sizeof(Matrix4x3F) * size_t(copies * plan.Matrices));
        DrawRange(buffers, uint32_t(copies) * count, first);
    }
    if (folded) SetShaderView(true);
}

bool DrawList(MODEL_MESH* mesh, MODEL_TRIANGLE_LIST* list, bool outline) {
    const uint16_t count = outline ? list->OutlineIndexCount : list->IndexCount;
    LIST_BUFFERS buffers;
    if (count < 3 || !ListBuffers(mesh, list, &buffers)) return true;
    const int32_t first = outline ? list->FirstOutlineIndex : list->FirstIndex;
    MODEL_PACK_PLAN plan;
    const bool packed = MDL_PackPlan(mesh->Frame, list, SHADER_MODEL_MATRICES, &plan);
    if (!BindListShaders(mesh, list, outline, packed ? PackSkin(list) : SkinOf(list))) return false;
    if (packed) {
        DrawPacked(mesh, list, plan, buffers, count, first);
        return true;
    }
    if (list->Kind == MODEL_LIST_RIGID) {
        SetListWorld(mesh->Frame);
    } else if (list->Kind == MODEL_LIST_SKIN_FREE) {
        SetIdentityWorld();
        if (MDL_D3D11_SkinFreeBones(list, mesh->Frame, mesh) != 0) return false;
    } else {
        MDL_D3D11_SetBoneMatrices(mesh->Frame, list);
    }
    DrawRange(buffers, count, first);
    return true;
}

}  // namespace

D3D11_SRV* MDL_D3D11_GetGraphView(int graph) {
    if (graph < 0) return nullptr;
    GRAPH_HANDLE* entry = Graphics_GetGraphEntry(graph, nullptr);
    if (entry == nullptr || entry->DrawPieceCount < 1 || entry->DrawPieces[0].TexturePiece == nullptr) return nullptr;
    const D3D11_GRAPH_TEXTURE* objects = D3D11_PieceTexture(entry->DrawPieces[0].TexturePiece);
    return objects != nullptr ? objects->ShaderView : nullptr;
}

D3D11_SRV* MDL_D3D11_GetModelTextureView(const MODEL_TEXTURE* texture) {
    return MDL_D3D11_GetGraphView(MDL_TextureGraph(texture));
}

int MDL_D3D11_SetMeshMaterial(MODEL_MESH* mesh) {
    MATERIAL_PARAMS colours = MDL_MeshColours(mesh);
    if (colours.Diffuse[3] * mesh->Effective.Opacity <= MODEL_INVISIBLE_ALPHA) return 0;
    Graphics_D3D11_StateCache_SetMaterialParam(colours);
    Graphics_D3D11_StateCache_SetCulling(MDL_ShadowMapDraw() ? 0 : mesh->Base->Culling);
    SetFactorColour(mesh);
    SetMeshBlend(mesh);
    const MODEL_BASE_MESH& base = *mesh->Base;
    const bool specular = base.VertexSpecular || colours.Specular[0] > MODEL_SPECULAR_MIN ||
                          colours.Specular[1] > MODEL_SPECULAR_MIN || colours.Specular[2] > MODEL_SPECULAR_MIN;
    SetSwitches(base.VertexSpecular ? 1.0f : 0.0f, base.VertexColor ? 1.0f : 0.0f, specular ? 1.0f : 0.0f);
    // The lit colour takes the vertex colours when the mesh has them.
    SetWord(D3D11_CB_LIGHTING, COLOUR_SOURCE_WORD, base.VertexColor ? SHADER_3D_COLOUR_FROM_DIFFUSE : 0);
    SetWord(D3D11_CB_LIGHTING, COLOUR_SOURCE_WORD + 1, base.VertexSpecular ? SHADER_3D_COLOUR_FROM_SPECULAR : 0);
    const MODEL_BASE_MATERIAL& material = *mesh->Material->Base;
    SetToon1(material.Kind == MODEL_MATERIAL_TOON1);
    Graphics_D3D11_StateCache_SetAlphaTestFunc(material.AlphaTestFunction);
    // The plain pixel variant always keeps what is greater than the
    // reference, so a material without a test (function 0) sends the
    // reference below every alpha, as Direct3D 9 turns its test off.
    Graphics_D3D11_StateCache_SetAlphaTestRef(material.AlphaTestFunction != 0 ? material.AlphaTestRef
                                                                              : MODEL_NO_ALPHA_TEST_REF);
    return 1;
}

int MDL_D3D11_SetOutlineMaterial(MODEL_MESH* mesh, float width) {
    const MODEL_BASE_MATERIAL& material = *mesh->Material->Base;
    MATERIAL_PARAMS m{};
    std::memcpy(m.Diffuse, material.OutlineColor, sizeof(float) * 3);
    m.Diffuse[3] = 1.0f;
    Graphics_D3D11_StateCache_SetMaterialParam(m);
    SetFloat(D3D11_CB_TRANSFORM, MODEL_SCALAR_FLOAT, width);
    SetToon1(false);
    Graphics_D3D11_StateCache_SetCulling(OUTLINE_CULLING);
    SetFactorColour(mesh);
    SetMeshBlend(mesh);
    SetSwitches(0.0f, 0.0f, 0.0f);
    return 1;
}

int MDL_D3D11_BindMeshTextures(MODEL_MESH* mesh) {
    const MODEL_HANDLE* model = MDL_ModelOf(mesh);
    const MODEL_MATERIAL& material = *mesh->Material;
    D3D11_SRV* views[TEXTURE_SLOTS] = {};
    const MODEL_TEXTURE* diffuse = material.DiffuseLayerCount > 0 ? TextureAt(model, material.DiffuseTexture) : nullptr;
    views[SHADER_MODEL_TEXTURE_DIFFUSE] = diffuse != nullptr ? TextureView(model, material.DiffuseTexture) : WhiteView();
    SetDiffuseSampler(diffuse);
    views[SHADER_MODEL_TEXTURE_SPECULAR_MAP] = WhiteView();
    views[SHADER_MODEL_TEXTURE_NORMAL_MAP] = NormalMapView(mesh);
    if (views[SHADER_MODEL_TEXTURE_NORMAL_MAP] != nullptr)
        SetSampler(SHADER_MODEL_TEXTURE_NORMAL_MAP, SAMPLER_WRAP, FILTER_LINEAR);
    if (MDL_IsToonKind(material.Base->Kind)) ToonViews(model, *material.Base, views);
    if (material.DiffuseLayerCount >= 2) {
        views[SHADER_MODEL_TEXTURE_SECOND_LAYER] = TextureView(model, material.Base->SecondLayerTexture);
        SetSampler(SHADER_MODEL_TEXTURE_SECOND_LAYER, SAMPLER_WRAP, FILTER_LINEAR);
    }
    return Graphics_D3D11_StateCache_BindPSResources(0, TEXTURE_SLOTS, views);
}

void MDL_D3D11_SetBoneMatrices(MODEL_FRAME* frame, const MODEL_TRIANGLE_LIST* list) {
    float* out = Floats(D3D11_CB_MODEL_MATRIX);
    if (out == nullptr || frame->BoneMatrices == nullptr) return;
    const int count = std::min(list->BoneCount, int(SHADER_MODEL_MATRICES));
    for (int i = 0; i < count; ++i) {
        const void* matrix = frame->BoneMatrices[list->Bones[i]];
        Matrix4x3F single;
        if (FoldsView())
            MDL_FoldViewIntoMatrix(&single, static_cast<const Matrix4x3D*>(matrix), &GraphicsState.Draw.Transform.View);
        else if (GraphicsState.Draw.DoubleMatrices)
            Math_Matrix4x3DToMatrix4x3F(&single, static_cast<const Matrix4x3D*>(matrix));
        else
            single = *static_cast<const Matrix4x3F*>(matrix);
        std::memcpy(out + MATRIX_FLOATS * i, &single, sizeof single);
    }
}

// The list's vertices in system memory, made once from the list's records
// (colours and coordinates stay), positions and normals skinned into them,
// then sent over the list's range of the shared buffer.
int MDL_D3D11_SkinFreeBones(MODEL_TRIANGLE_LIST* list, MODEL_FRAME* frame, MODEL_MESH* mesh) {
    const MODEL_VERTEX_LAYOUT layout = MDL_VertexLayout(MODEL_FAMILY_D3D11, MODEL_SKIN_RIGID, 0, 0);
    if (list->BackendData[1] == nullptr) {
        list->BackendData[1] = Memory_AllocZeroed(size_t(list->VertexCount) * size_t(layout.Bytes), "TvModelD3D11", __LINE__);
        if (list->BackendData[1] == nullptr) return -1;
        MDL_WriteListVerticesTo(layout, list, static_cast<uint8_t*>(list->BackendData[1]));
    }
    auto* copy = static_cast<uint8_t*>(list->BackendData[1]);
    if (list->BackendData[0] == nullptr) {
        const float* shapes = mesh->Base->HasShapes ? mesh->ShapeVertices : nullptr;
        MDL_SkinFreeBoneList(list, frame, shapes, copy, layout.Bytes, GraphicsState.Draw.DoubleMatrices);
        list->BackendData[0] = copy;  // skinned for this mesh draw
    }
    const uint32_t first = uint32_t(list->FirstVertex) * uint32_t(layout.Bytes);
    const D3D11_BOX_ box{first, 0, 0, first + uint32_t(list->VertexCount) * uint32_t(layout.Bytes), 1, 1};
    D3D11Api_CtxUpdateSubresource(reinterpret_cast<D3D11_RESOURCE*>(list->VertexBuffer->DeviceVertices), 0, &box, copy,
                                  0, 0);
    return 0;
}

int MDL_D3D11_SetDrawStates(MODEL_HANDLE* model) {
    Graphics_FlushDrawBatch();
    Graphics_Light_ApplyToDevice();
    Graphics_D3D11_StateCache_SetDepthEnable(model->ZEnable);
    Graphics_D3D11_StateCache_SetDepthWrite(model->ZWrite);
    Graphics_ApplyFogEnableToDevice();
    for (int s = 0; s < MODEL_ANISOTROPY_SAMPLERS; ++s) Graphics_D3D11_StateCache_SetAnisotropy(model->MaxAnisotropy, s);
    Graphics_D3D11_StateCache_SetFillMode(model->WireFrame ? FILL_WIREFRAME : FILL_SOLID);
    GRAPHICS_TRANSFORM& t = GraphicsState.Draw.Transform;
    if (!t.Applied3D && GraphicsState.HardwareInUse) {
        Graphics_BeginHardware3DDraw(0);
        // Every list sets its own world matrix.
        t.WorldApplied = 0;
        t.Applied3D = 0;
    }
    SetShaderView(FoldsView());
    D3D11DrawSetting.Changed = 1;
    Graphics_D3D11_StateCache_SetAlphaMultiplyFlag(model->MultiplyAlpha);
    return 0;
}

int MDL_D3D11_DrawMesh(MODEL_MESH* mesh, int only) {
    if (!Graphics_Hw_IsDeviceReady()) return 0;
    MODEL_HANDLE* model = MDL_ModelOf(mesh);
    Graphics_D3D11_StateCache_SetTopology(TOPOLOGY_TRIANGLE_LIST);
    if (!MDL_D3D11_SetMeshMaterial(mesh)) return 0;
    MDL_D3D11_BindMeshTextures(mesh);
    MDL_ForEachList(mesh, -1, [](MODEL_TRIANGLE_LIST* list) { list->BackendData[0] = nullptr; });
    bool drawn = true;
    if (!model->SkipNormalDraw)
        MDL_ForEachList(mesh, only, [&](MODEL_TRIANGLE_LIST* list) { drawn &= DrawList(mesh, list, false); });
    if (!drawn || !MDL_OutlineApplies(model, mesh)) return 0;
    const MODEL_BASE_MATERIAL& material = *mesh->Material->Base;
    MDL_D3D11_SetOutlineMaterial(mesh, MDL_ScreenOutlineWidth(mesh->Frame, material.OutlineWidth, material.OutlineDotWidth));
    D3D11_SRV* white = WhiteView();
    Graphics_D3D11_StateCache_BindPSResources(0, 1, &white);
    MDL_ForEachList(mesh, only, [&](MODEL_TRIANGLE_LIST* list) { DrawList(mesh, list, true); });
    return 0;
}

// The front end's world goes back to the transform buffer; the 2D draws
// find depth, culling and fill as they left them.
int MDL_D3D11_EndModelDraw() {
    if (D3D11Objects.Context == nullptr) return 0;
    Graphics_D3D11_StateCache_SetWorldTransform(&GraphicsState.Draw.Transform.WorldF);
    if (FoldsView()) SetShaderView(false);
    Graphics_D3D11_StateCache_SetCulling(0);
    Graphics_D3D11_StateCache_SetDepthEnable(0);
    Graphics_D3D11_StateCache_SetDepthWrite(0);
    Graphics_D3D11_StateCache_SetFillMode(FILL_SOLID);
    Graphics_D3D11_StateCache_SetAlphaMultiplyFlag(0);
    SetSwitches(0.0f, 0.0f, 0.0f);
    // The standard 3D draws never write the colour sources: they light with
    // the material, as before the first model.
    SetWord(D3D11_CB_LIGHTING, COLOUR_SOURCE_WORD, SHADER_3D_COLOUR_FROM_MATERIAL);
    SetWord(D3D11_CB_LIGHTING, COLOUR_SOURCE_WORD + 1, SHADER_3D_COLOUR_FROM_MATERIAL);
    SetToon1(false);
    Graphics_D3D11_ApplyDrawArea_PF();
    GraphicsState.Draw.Transform.Applied3D = 0;
    D3D11DrawSetting.Changed = 1;
    return 0;
}

}  // namespace Tovix
