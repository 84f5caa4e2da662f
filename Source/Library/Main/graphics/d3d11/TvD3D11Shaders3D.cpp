// The Direct3D 11 standard 3D shader set: unpacked on the first 3D draw,
// each object made when a draw first needs it, the pair chosen from the
// front end's lights, fog and shadow maps and the blend and alpha-test state
// (the entry layout and the choice are TvShaderArchive3D.h's).
#include "TvD3D11Pipeline.h"
#include "TvGraphicsBackend.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvShaderArchive.h"
#include "TvShaderArchive3D.h"

namespace Tovix {

namespace {

struct D3D11_NORMAL3D_SHADERS {
    uint8_t* CodeImage;
    const uint8_t* Code[SHADER_3D_ENTRY_COUNT];
    uint32_t CodeBytes[SHADER_3D_ENTRY_COUNT];
    uint16_t EntryBytes[SHADER_3D_ENTRY_COUNT];  // the sizes as the choice reads them
    D3D11_VERTEX_SHADER* Vertex[SHADER_3D_ENTRY_COUNT];
    D3D11_PIXEL_SHADER* Pixel[SHADER_3D_ENTRY_COUNT];
};
D3D11_NORMAL3D_SHADERS Normal3D;

bool Is3DVertexEntry(int entry) {
    return entry < SHADER_3D_FIRST_PPL_PIXEL ||
           (entry >= SHADER_3D_FIRST_SHADOW_VERTEX && entry < SHADER_3D_FIRST_SHADOW_PIXEL);
}

bool IndexEntries(uint8_t* image, size_t bytes, void*) {
    if (!Hardware_IndexShaderEntries(image, bytes, SHADER_3D_ENTRY_COUNT, Normal3D.Code, Normal3D.CodeBytes))
        return false;
    for (int i = 0; i < SHADER_3D_ENTRY_COUNT; ++i) Normal3D.EntryBytes[i] = uint16_t(Normal3D.CodeBytes[i]);
    return true;
}

// The types of device lights 0-5 (0 for one not in use), as the front end
// handed them over (Graphics_Light_ApplyToDevice).
void DeviceLightTypes(int32_t* types) {
    const LIGHT_TABLE& lights = GraphicsState.Lights;
    for (int i = 0; i < SHADER_3D_LIGHTS; ++i) {
        const LIGHT_RECORD* record = i < lights.DeviceLightCount ? lights.Slots[lights.EnabledOrder[i]] : nullptr;
        types[i] = record != nullptr && record->Enabled ? record->Desc.Type : 0;
    }
}

SHADER_3D_DRAW_STATE DrawState() {
    const DRAW_SETTINGS& draw = GraphicsState.Draw;
    SHADER_3D_DRAW_STATE s{};
    s.ShadowMapDrawing = draw.ShadowMapSetupActive != 0;
    // Lighting and fog as the draw preparation left them: a draw without
    // the lighting or fog flag has them off whatever the front end says.
    s.Lighting = Graphics_D3D11_StateCache_GetLighting() != 0;
    DeviceLightTypes(s.LightTypes);
    s.EnabledLights = GraphicsState.Lights.DeviceLightCount;
    s.FogKind = Graphics_D3D11_GetFogEnable_PF() ? draw.FogMode : 0;
    s.Shadow = draw.ShadowMapCount > 0;
    s.Group = Hardware_BlendModeRow(Graphics_D3D11_EffectiveBlendMode()).Formula;
    s.AlphaTest = D3D11DeviceState.ShaderAlphaTest != 0;
    return s;
}

// The entry's object, made from its code when missing; false (logged) when
// that fails.
template <typename SHADER>
bool Make(int entry, SHADER** objects, D3D11_RESULT (*create)(const void*, size_t, SHADER**), const char16_t* failure) {
    if (objects[entry] != nullptr) return true;
    if (create(Normal3D.Code[entry], Normal3D.CodeBytes[entry], &objects[entry]) == 0) return true;
    Log_AddTextUTF16(failure);
    return false;
}

}  // namespace

// Under the graphics lock: a loader thread's model set-up may ask at the
// same time as the main thread's draw, and each would unpack its own copy.
int Graphics_D3D11_ShaderCode_Normal3D_Unpack() {
    GraphicsLockGuard guard("Source/Library/Main/graphics/d3d11/TvD3D11Shaders3D", __LINE__);
    if (Normal3D.CodeImage != nullptr) return 1;
    Normal3D.CodeImage = Hardware_UnpackShaderText(D3D11Api_Normal3DShaderCode(), IndexEntries, nullptr);
    return Normal3D.CodeImage != nullptr ? 1 : 0;
}

int Graphics_D3D11_ShaderCode_Normal3D_Free() {
    Memory_Free(Normal3D.CodeImage);
    Normal3D.CodeImage = nullptr;
    for (int i = 0; i < SHADER_3D_ENTRY_COUNT; ++i) {
        Normal3D.Code[i] = nullptr;
        Normal3D.CodeBytes[i] = 0;
    }
    return 0;
}

int Graphics_D3D11_Shader_Normal3DDraw_Setup() {
    if (!Graphics_D3D11_ShaderCode_Normal3D_Unpack()) return 0;
    Graphics_D3D11_Apply3DPixelFlag15();
    SHADER_3D_CHOICE choice;
    if (Shader3D_Choose(DrawState(), Shader3D_LightComboTables(), Normal3D.EntryBytes, &choice) != 0) return 0;
    if (!Is3DVertexEntry(choice.Vertex) || Is3DVertexEntry(choice.Pixel) || Normal3D.Code[choice.Vertex] == nullptr ||
        Normal3D.Code[choice.Pixel] == nullptr)
        return 0;
    if (!Make(choice.Vertex, Normal3D.Vertex, D3D11Api_DevCreateVertexShader,
              u"Graphics_D3D11_Shader_Normal3DDraw_Setup で頂点シェーダーの作成に失敗しました\n") ||
        !Make(choice.Pixel, Normal3D.Pixel, D3D11Api_DevCreatePixelShader,
              u"Graphics_D3D11_Shader_Normal3DDraw_Setup でピクセルシェーダーの作成に失敗しました\n"))
        return 0;
    Graphics_D3D11_StateCache_BindVertexShader(Normal3D.Vertex[choice.Vertex], 1);
    Graphics_D3D11_StateCache_ClearGeometryShader();
    Graphics_D3D11_StateCache_BindPixelShader(Normal3D.Pixel[choice.Pixel], 0);
    // The next 2D draw chooses its own shader again.
    D3D11DrawSetting.Changed = 1;
    return 1;
}

int Graphics_D3D11_Shaders3D_Release() {
    for (int i = 0; i < SHADER_3D_ENTRY_COUNT; ++i) {
        D3D11Api_ReleaseVertexShader(Normal3D.Vertex[i]);
        D3D11Api_ReleasePixelShader(Normal3D.Pixel[i]);
        Normal3D.Vertex[i] = nullptr;
        Normal3D.Pixel[i] = nullptr;
    }
    return 0;
}

}  // namespace Tovix
