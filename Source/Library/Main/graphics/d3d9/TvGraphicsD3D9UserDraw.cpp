// A Direct3D 9 draw with the front end's user shaders (the graph filters'
// passes among them): the ordinary preparation for everything but the
// shaders and the blend stages, then the user's shaders, the user shader
// textures on their stages and the blend factors of the front end's mode.
#include "TvGraphicsD3D9DrawPrep.h"
#include "TvGraphicsD3D9State3D.h"
#include "TvModelBackend.h"

namespace Tovix {

namespace {

// Culling, sampler addressing and specular from the front end; the shaders
// and the blend are the user's, set below.
constexpr uint32_t USER_DRAW_FLAGS = DRAWPREP_CULLING | DRAWPREP_KEEP_SHADERS | DRAWPREP_SAMPLER_ADDRESS |
                                     DRAWPREP_SPECULAR | DRAWPREP_NO_BLEND_SETTING;
constexpr int FILTER_AREAS = (1 << D3D9_CONST_AREA_LIBRARY) | (1 << D3D9_CONST_AREA_FILTER);
constexpr int USER_AREAS = (1 << D3D9_CONST_AREA_LIBRARY) | (1 << D3D9_CONST_AREA_USER);
constexpr uint32_t FVF_3D = 0x2D2;
constexpr int DECLARATION_2D_TWO_SETS = 4, FIRST_USER_DECLARATION = 10, USER_DECLARATIONS = 2;

// A user shader texture: a graph's first piece, or a shadow map.
D3D9_BASE_TEXTURE* UserTexture(int handle) {
    if (handle <= 0) return nullptr;
    if (GRAPH_HANDLE* graph = Graphics_GetGraphEntry(handle, nullptr)) {
        if (graph->DrawPieceCount < 1 || graph->DrawPieces[0].TexturePiece == nullptr) return nullptr;
        return D3D9_AsBaseTexture(Graphics_D3D9_PieceObjects(graph->DrawPieces[0].TexturePiece)->Texture);
    }
    const SHADOWMAP_HANDLE* shadowMap = Graphics_GetShadowMapEntry(handle, nullptr);
    const auto* data = shadowMap != nullptr ? static_cast<const D3D9_SHADOWMAP_SURFACE*>(shadowMap->BackendData)
                                            : nullptr;
    return data != nullptr ? D3D9_AsBaseTexture(data->Texture) : nullptr;
}

// The blend of the front end's mode with the user's pixel shader in place of
// the stages; the alpha test always on (the front end's, else "greater than
// 0"), the texture factor white.
D3D9_BLEND_INFO UserBlend(D3D9_PIXEL_SHADER* pixelShader) {
    const DRAW_SETTINGS& d = GraphicsState.Draw;
    D3D9_BLEND_REQUEST request{};
    request.BlendMode = d.BlendMode;
    request.Textured = 1;
    D3D9_BLEND_INFO info = Graphics_D3D9_DeriveBlend(request);
    info.AlphaTestEnable = 1;
    info.AlphaFunc = d.AlphaTestMode == D3D9_NO_ALPHA_TEST ? int32_t(D9CMP_GREATER) : d.AlphaTestMode;
    info.AlphaRef = d.AlphaTestMode == D3D9_NO_ALPHA_TEST ? 0 : d.AlphaTestRef;
    info.TextureFactor = D3D9_OPAQUE_WHITE;
    info.StageCount = 0;
    for (int i = 0; i < GRAPHICS_SAMPLER_STAGES && i < D3D9_BLEND_STAGES; ++i) {
        info.Stages[i].Texture = UserTexture(GraphicsState.UserShaders.Textures[i]);
        info.Stages[i].TexCoordIndex = i;
        if (info.Stages[i].Texture != nullptr) info.StageCount = i + 1;
    }
    info.PixelShader = pixelShader;
    return info;
}

void SetUserVertexSide(int vertexDeclarationIndex, int threeD) {
    if (vertexDeclarationIndex < 0) {
        Graphics_D3D9_StateCache_SetVertexShader(nullptr);
        // The library's 2D shader cannot carry the two-set layout: the batch
        // format's choice falls back to the fixed transform for it.
        if (threeD == 0)
            Graphics_D3D9_StateCache_SetFvf(FVF_3D);
        else
            Graphics_D3D9_SetBatchVertexFormat(DECLARATION_2D_TWO_SETS);
        return;
    }
    D3D9_VERTEX_DECLARATION* declaration = nullptr;
    if (vertexDeclarationIndex < USER_DECLARATIONS) {
        declaration = D3D9Shaders.Declarations2D[FIRST_USER_DECLARATION + vertexDeclarationIndex];
    } else {
        const int model = vertexDeclarationIndex - USER_DECLARATIONS;
        constexpr int MODEL_DECLARATIONS =
            D3D9_MODEL_TANGENT_KINDS * D3D9_MODEL_SKINNING_KINDS * D3D9_MODEL_COORDINATE_SETS;
        if (model < MODEL_DECLARATIONS) declaration = (&D3D9Shaders.ModelDeclarations[0][0][0])[model];
    }
    if (declaration != nullptr) Graphics_D3D9_StateCache_SetVertexDeclaration(declaration);
    const SHADER_HANDLE* vertex = Graphics_GetShaderEntry(GraphicsState.UserShaders.VertexShader, nullptr);
    Graphics_D3D9_StateCache_SetVertexShader(Graphics_D3D9_Shader_VertexObject(vertex));
}

}  // namespace

int Graphics_D3D9_PrepareUserShaderDraw(uint32_t flags, int vertexDeclarationIndex, int threeD, int filterConstants) {
    if (D3D9Objects.Device == nullptr) return -1;
    D3D9_DRAW_SETTING& s = D3D9DrawSetting;
    // The ordinary draws' texture is not the user's: forgetting it makes the
    // next ordinary draw apply its own again.
    if (s.MainTexture != nullptr) Graphics_D3D9_DrawState_SetTexture(nullptr);
    Graphics_D3D9_PrepareIfNeeded(flags | USER_DRAW_FLAGS);
    Graphics_D3D9_ShaderConstants_SetActiveAreas(&D3D9Constants, filterConstants ? FILTER_AREAS : USER_AREAS);
    const int pixelHandle = GraphicsState.UserShaders.PixelShader;
    const SHADER_HANDLE* pixel = pixelHandle > 0 ? Graphics_GetShaderEntry(pixelHandle, nullptr) : nullptr;
    D3D9_PIXEL_SHADER* pixelShader = Graphics_D3D9_Shader_PixelObject(pixel);
    const D3D9_BLEND_INFO info = UserBlend(pixelShader);
    if (!D3D9State.Force) {
        Graphics_D3D9_FlushVertexBatch(0);
        MDL_FlushPendingModelDraw();
    }
    Graphics_D3D9_ApplyBlendInfo(info);
    for (int i = 0; i < D3D9_SAMPLERS && i < D3D9_BLEND_STAGES; ++i)
        Graphics_D3D9_StateCache_SetTexture(uint32_t(i), info.Stages[i].Texture);
    // What the user's draw set is no ordinary draw's: the next one applies
    // its own blend, textures and coordinate indices again.
    s.BlendChanged = s.TextureChanged = 1;
    s.BlendPixelShader = nullptr;
    D3D9State.Changed = 1;
    Graphics_D3D9_StateCache_ResetTexCoordIndex();
    SetUserVertexSide(vertexDeclarationIndex, threeD);
    if (pixelHandle > 0 && pixelShader == nullptr) return -1;
    Graphics_D3D9_StateCache_SetPixelShader(pixelShader);
    return 0;
}

}  // namespace Tovix
