// The Direct3D 11 model shader set (see TvD3D11ShadersModel.h).
#include "TvD3D11ShadersModel.h"

#include "TvD3D11Pipeline.h"
#include "TvGraphicsBackend.h"
#include "TvLog.h"
#include "TvMemory.h"

namespace Tovix {

namespace {

// Chooses, creates and binds the shader pair for drawing models, and makes the input layouts for
// their vertices. ShaderModel_Choose only turns a draw state into entry numbers;
// Graphics_D3D11_ModelShader_Bind then takes that choice, unpacks the code if need be, creates
// whichever objects are missing and binds them. Layouts have a separate creation call, and the
// lookup gives null until it has succeeded. All of this shares ModelShaders, whose code, sizes and
// objects use the same entry number.
constexpr uint32_t DXGI_FMT_R8G8B8A8_UINT_ = 30;
constexpr int MODEL_MESH_KINDS = 2;
constexpr int MODEL_LAYOUT_ELEMENTS_MAX = 10;
// Byte offsets of the model vertex (the vertex writer's layout).
constexpr uint32_t TANGENT_OFFSET = 64, BINORMAL_OFFSET = 76;
// Skin data follows whatever comes before it: the plain vertex ends at 64, and with a tangent
// frame the 12-byte binormal at 76 ends at 88.
constexpr uint32_t SKIN_OFFSET_PLAIN = 64, SKIN_OFFSET_TANGENT = 88;
// A bone group is four index bytes followed by four float weights, 4 + 16 = 20 bytes.
constexpr uint32_t BONE_GROUP_BYTES = 20, WEIGHTS_AFTER_BONES = 4;

struct D3D11_MODEL_SHADERS {
    uint8_t* CodeImage;
    const uint8_t* Code[SHADER_MODEL_ENTRY_COUNT];
    uint32_t CodeBytes[SHADER_MODEL_ENTRY_COUNT];
    D3D11_VERTEX_SHADER* Vertex[SHADER_MODEL_ENTRY_COUNT];
    D3D11_PIXEL_SHADER* Pixel[SHADER_MODEL_ENTRY_COUNT];
    D3D11_INPUT_LAYOUT* Layouts[MODEL_MESH_KINDS][SHADER_MODEL_SKINS];
};
// Static storage starts zeroed, and null is what marks code, objects and layouts as not made yet.
D3D11_MODEL_SHADERS ModelShaders;

// Also answers false for -1, the mark for an entry that was not chosen, so callers can pass a
// choice's fields unchecked.
bool HasCode(int entry) { return entry >= 0 && entry < SHADER_MODEL_ENTRY_COUNT && ModelShaders.Code[entry] != nullptr; }

// The entry's object, made from its code when missing.
bool MakeVertex(int entry) {
    // Passes the single slot as an array of one. An object that already exists returns 0 at once,
    // so this may be called on every bind.
    return HasCode(entry) && Graphics_D3D11_CreateVertexShaderArray(&ModelShaders.Code[entry],
                                                                    &ModelShaders.CodeBytes[entry],
                                                                    &ModelShaders.Vertex[entry], 1) == 0;
}

bool MakePixel(int entry) {
    return HasCode(entry) && Graphics_D3D11_CreatePixelShaderArray(&ModelShaders.Code[entry],
                                                                   &ModelShaders.CodeBytes[entry],
                                                                   &ModelShaders.Pixel[entry], 1) == 0;
}

// A pair made whole, or a logged failure naming the variant ("その１" the
// per-pixel one, "その２" the per-vertex one).
bool MakePair(int vertex, int pixel, bool perPixel) {
    if (!MakeVertex(vertex)) {
        Log_AddTextUTF16(perPixel ? u"MDL_D3D11_ShaderSetup で頂点シェーダーの作成に失敗しました その１\n"
                                  : u"MDL_D3D11_ShaderSetup で頂点シェーダーの作成に失敗しました その２\n");
        return false;
    }
    if (!MakePixel(pixel)) {
        Log_AddTextUTF16(perPixel ? u"MDL_D3D11_ShaderSetup でピクセルシェーダーの作成に失敗しました その１\n"
                                  : u"MDL_D3D11_ShaderSetup でピクセルシェーダーの作成に失敗しました その２\n");
        return false;
    }
    return true;
}

bool InRange(int value, int count) { return value >= 0 && value < count; }

// Returns 0 for unlit, 1 plus the combination number when lit, and -1 when the tables hold no
// combination for these lights. Combination 0 therefore becomes 1 and stays apart from unlit.
int VertexLighting(const SHADER_MODEL_DRAW_STATE& s) {
    if (!s.Lighting) return 0;
    const int combo = Shader3D_ThreeLightCombo(Shader3D_LightComboTables(), s.LightTypes);
    return combo < 0 ? -1 : 1 + combo;
}

// The per-vertex pair is always set, as the fallback. The per-pixel pair is added only for a lit
// draw that allows it and whose lights have a class combination; otherwise its fields stay -1. The
// normal map affects only the per-pixel pair.
void ChooseLit(const SHADER_MODEL_DRAW_STATE& s, int lighting, SHADER_MODEL_CHOICE* c) {
    c->Vertex = SHADER_MODEL_FIRST_PVL_VERTEX + ShaderModel_PvlVertex(s.Skin, s.FogKind, lighting);
    c->Pixel = SHADER_MODEL_FIRST_PVL_PIXEL + ShaderModel_PvlPixel(s.Material, s.Layer, s.AlphaTest);
    if (!s.Lighting || !s.PerPixelAllowed) return;
    const int classes = Shader3D_ClassCombo(Shader3D_LightComboTables(), s.LightTypes);
    if (classes < 0) return;
    c->PerPixelVertex = SHADER_MODEL_FIRST_PPL_VERTEX + ShaderModel_PplVertex(s.Skin, s.NormalMap, s.FogKind);
    c->PerPixelPixel =
        SHADER_MODEL_FIRST_PPL_PIXEL + ShaderModel_PplPixel(classes, s.NormalMap, s.Material, s.Layer, s.AlphaTest);
}

// The element list of a model layout; returns its count.
uint32_t ModelElements(int meshKind, int skinKind, D3D11_INPUT_ELEMENT* e) {
    constexpr uint32_t F3 = DXGI_FMT_R32G32B32_FLOAT, F4 = DXGI_FMT_R32G32B32A32_FLOAT_, C = DXGI_FMT_R8G8B8A8_UNORM;
    uint32_t n = 0;
    e[n++] = {"POSITION", 0, F3, 0, 0, 0, 0};
    e[n++] = {"NORMAL", 0, F3, 0, 12, 0, 0};
    e[n++] = {"COLOR", 0, C, 0, 24, 0, 0};
    e[n++] = {"COLOR", 1, C, 0, 28, 0, 0};
    e[n++] = {"TEXCOORD", 0, F4, 0, 32, 0, 0};
    e[n++] = {"TEXCOORD", 1, F4, 0, 48, 0, 0};
    if (meshKind == 1) {
        e[n++] = {"TANGENT", 0, F3, 0, TANGENT_OFFSET, 0, 0};
        e[n++] = {"BINORMAL", 0, F3, 0, BINORMAL_OFFSET, 0, 0};
    }
    const uint32_t skin = meshKind == 1 ? SKIN_OFFSET_TANGENT : SKIN_OFFSET_PLAIN;
    // Skin kind is the number of bone groups, so 0 adds nothing. For a plain mesh, group 1 has its
    // indices at 64 + 20 = 84 and its weights at 88.
    for (int g = 0; g < skinKind; ++g) {
        const uint32_t at = skin + uint32_t(g) * BONE_GROUP_BYTES;
        e[n++] = {"BLENDINDICES", uint32_t(g), DXGI_FMT_R8G8B8A8_UINT_, 0, at, 0, 0};
        e[n++] = {"BLENDWEIGHT", uint32_t(g), F4, 0, at + WEIGHTS_AFTER_BONES, 0, 0};
    }
    return n;
}

}  // namespace

// With the test off the answer is 0 whatever the function; with it on, every function but GREATER
// gives 1.
int Graphics_D3D11_IsLitTypeNotFive(int test, int function) {
    return test != 0 && function != int(D3D11_COMPARISON_GREATER_) ? 1 : 0;
}

// Returns 0 with a choice or -1 without one. All four entries start at -1, so a caller can tell
// that no per-pixel pair was offered.
int ShaderModel_Choose(const SHADER_MODEL_DRAW_STATE& s, SHADER_MODEL_CHOICE* c) {
    *c = {-1, -1, -1, -1};
    // These values are added to block starts, so one out of range would land on an entry of
    // another kind.
    if (!InRange(s.Skin, SHADER_MODEL_SKINS) || !InRange(s.FogKind, SHADER_3D_FOG_KINDS) ||
        !InRange(s.Material, SHADER_MODEL_MATERIALS) || !InRange(s.Layer, SHADER_MODEL_LAYERS) ||
        !InRange(s.AlphaTest, SHADER_MODEL_ALPHA_TESTS) || !InRange(s.NormalMap, SHADER_MODEL_NORMAL_MAPS))
        return -1;
    // A shadow map pass wins over an outline and ignores lights, fog and material; only the skin
    // and the alpha test matter.
    if (s.ShadowMapDrawing) {
        c->Vertex = SHADER_MODEL_FIRST_SHADOW_VERTEX + s.Skin;
        c->Pixel = SHADER_MODEL_FIRST_SHADOW_PIXEL + s.AlphaTest;
        return 0;
    }
    // Outlines vary by skin and fog in the vertex shader alone and share one pixel shader.
    if (s.Outline) {
        c->Vertex = SHADER_MODEL_FIRST_OUTLINE_VERTEX + ShaderModel_OutlineVertex(s.Skin, s.FogKind);
        c->Pixel = SHADER_MODEL_FIRST_OUTLINE_PIXEL;
        return 0;
    }
    const int lighting = VertexLighting(s);
    if (lighting < 0) return -1;
    ChooseLit(s, lighting, c);
    return 0;
}

// Under the graphics lock, as the standard 3D code.
int Graphics_D3D11_ShaderCode_Model_Unpack() {
    GraphicsLockGuard guard("Source/Library/Main/graphics/d3d11/TvD3D11ShadersModel", __LINE__);
    // Tested inside the lock, so a thread that waited finds the finished image and does not unpack
    // a second one.
    if (ModelShaders.CodeImage != nullptr) return 1;
    ModelShaders.CodeImage = Hardware_UnpackShaderText(
        D3D11Api_ModelShaderCode(),
        [](uint8_t* image, size_t bytes, void*) {
            return Hardware_IndexShaderEntries(image, bytes, SHADER_MODEL_ENTRY_COUNT, ModelShaders.Code,
                                               ModelShaders.CodeBytes);
        },
        nullptr);
    return ModelShaders.CodeImage != nullptr ? 1 : 0;
}

// Clearing the entries makes HasCode answer false once the image is gone. Objects already made are
// not released here.
int Graphics_D3D11_ShaderCode_Model_Free() {
    Memory_Free(ModelShaders.CodeImage);
    ModelShaders.CodeImage = nullptr;
    for (int i = 0; i < SHADER_MODEL_ENTRY_COUNT; ++i) {
        ModelShaders.Code[i] = nullptr;
        ModelShaders.CodeBytes[i] = 0;
    }
    return 0;
}

int Graphics_D3D11_ModelShader_Bind(const SHADER_MODEL_CHOICE& choice) {
    if (!Graphics_D3D11_ShaderCode_Model_Unpack()) return 0;
    int vertex = choice.Vertex, pixel = choice.Pixel;
    // Both halves need code, since a per-pixel shader cannot be paired with a per-vertex one. If
    // either is absent the per-vertex pair is used.
    const bool perPixel = HasCode(choice.PerPixelVertex) && HasCode(choice.PerPixelPixel);
    if (perPixel) {
        vertex = choice.PerPixelVertex;
        pixel = choice.PerPixelPixel;
    }
    // Returns 0 before any binding changes when an entry is of the wrong stage or cannot be made.
    if (!ShaderModel_IsVertexEntry(vertex) || ShaderModel_IsVertexEntry(pixel) || !MakePair(vertex, pixel, perPixel))
        return 0;
    Graphics_D3D11_StateCache_BindVertexShader(ModelShaders.Vertex[vertex], 0);
    Graphics_D3D11_StateCache_ClearGeometryShader();
    Graphics_D3D11_StateCache_BindPixelShader(ModelShaders.Pixel[pixel], 0);
    return 1;
}

int Graphics_D3D11_InputLayout_Model_Create(int meshKind, int skinKind) {
    if (!InRange(meshKind, MODEL_MESH_KINDS) || !InRange(skinKind, SHADER_MODEL_SKINS)) return -1;
    // A layout is made once for each mesh and skin kind, so asking again succeeds without work.
    if (ModelShaders.Layouts[meshKind][skinKind] != nullptr) return 0;
    // The first vertex shader that reads the whole layout: with the tangent
    // frame, the normal-map one (a platform may match elements to registers
    // once, here, for every shader the layout later serves).
    const int entry = meshKind == 1 ? SHADER_MODEL_FIRST_PPL_VERTEX + ShaderModel_PplVertex(skinKind, 1, 0)
                                    : SHADER_MODEL_FIRST_PVL_VERTEX + ShaderModel_PvlVertex(skinKind, 0, 0);
    if (!Graphics_D3D11_ShaderCode_Model_Unpack() || !MakeVertex(entry)) {
        Log_AddTextUTF16(u"Graphics_D3D11_InputLayout_Model_Create で頂点シェーダーの作成に失敗しました\n");
        return -1;
    }
    D3D11_INPUT_ELEMENT elements[MODEL_LAYOUT_ELEMENTS_MAX];
    const uint32_t count = ModelElements(meshKind, skinKind, elements);
    return D3D11Api_DevCreateInputLayout(elements, count, ModelShaders.Code[entry], ModelShaders.CodeBytes[entry],
                                         &ModelShaders.Layouts[meshKind][skinKind]) == 0
               ? 0
               : -1;
}

// Only looks up: null means either a kind out of range or a layout not created yet. The table
// keeps ownership.
D3D11_INPUT_LAYOUT* Graphics_D3D11_InputLayout_Model(int meshKind, int skinKind) {
    if (!InRange(meshKind, MODEL_MESH_KINDS) || !InRange(skinKind, SHADER_MODEL_SKINS)) return nullptr;
    return ModelShaders.Layouts[meshKind][skinKind];
}

int Graphics_D3D11_InputLayout_Model_Release() {
    for (auto& row : ModelShaders.Layouts)
        for (D3D11_INPUT_LAYOUT*& layout : row) {
            D3D11Api_ReleaseInputLayout(layout);
            layout = nullptr;
        }
    return 0;
}

// Releases objects and layouts but keeps the code, so the next bind can make its shaders again
// without unpacking.
int Graphics_D3D11_ShadersModel_Release() {
    for (int i = 0; i < SHADER_MODEL_ENTRY_COUNT; ++i) {
        D3D11Api_ReleaseVertexShader(ModelShaders.Vertex[i]);
        D3D11Api_ReleasePixelShader(ModelShaders.Pixel[i]);
        ModelShaders.Vertex[i] = nullptr;
        ModelShaders.Pixel[i] = nullptr;
    }
    return Graphics_D3D11_InputLayout_Model_Release();
}

// Never creates anything, so an entry gives null until a bind has made its pixel shader.
D3D11_PIXEL_SHADER* Graphics_D3D11_ModelPixelShader(int entry) {
    return InRange(entry, SHADER_MODEL_ENTRY_COUNT) ? ModelShaders.Pixel[entry] : nullptr;
}

// Counts the live shader objects of both stages; input layouts are left out.
int Graphics_D3D11_ShadersModel_Count() {
    int count = 0;
    for (int i = 0; i < SHADER_MODEL_ENTRY_COUNT; ++i)
        count += (ModelShaders.Vertex[i] != nullptr) + (ModelShaders.Pixel[i] != nullptr);
    return count;
}

}  // namespace Tovix
