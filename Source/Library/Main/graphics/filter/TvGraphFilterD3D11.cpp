// The Direct3D 11 side of the hardware filters: each pass is one textured
// quad drawn by the back end's stretched copy with the filter's pixel
// shader, up to three textures and the filter constant buffer on slot 3.
// The copy sets what it needs for its one draw and puts the back end's
// state back, so nothing of the front end's draw state is saved here.
#include <cstring>

#include "TvD3D11Pipeline.h"
#include "TvD3D11Target.h"
#include "TvGraphFilterHwPass.h"

namespace Tovix {

namespace {

// A texture the pass reads or writes, with its views.
struct PASS_TEXTURE {
    D3D11_TEXTURE2D* Texture = nullptr;
    D3D11_SRV* View = nullptr;
    D3D11_RTV* Target = nullptr;
    D3D11_TEXTURE2D* Depth = nullptr;
    D3D11_SRV* DepthView = nullptr;
    int32_t Rect[4] = {0, 0, 0, 0};  // the graph's texels in the texture
};

// The objects of the texture piece under a graph's first draw piece.
bool GraphTexture(int handle, PASS_TEXTURE* out) {
    GRAPH_HANDLE* graph = Graphics_GetGraphEntry(handle, nullptr);
    if (graph == nullptr || graph->DrawPieceCount < 1 || graph->DrawPieces[0].TexturePiece == nullptr) return false;
    const GRAPH_DRAW_PIECE& piece = graph->DrawPieces[0];
    const D3D11_GRAPH_TEXTURE* objects = D3D11_PieceTexture(piece.TexturePiece);
    if (objects == nullptr || objects->Texture == nullptr) return false;
    out->Texture = objects->Texture;
    out->View = objects->ShaderView;
    out->Target = objects->RenderViews != nullptr ? objects->RenderViews[0] : nullptr;
    out->Depth = objects->DepthTexture;
    out->DepthView = objects->DepthShaderView;
    out->Rect[0] = piece.TextureX;
    out->Rect[1] = piece.TextureY;
    out->Rect[2] = piece.TextureX + piece.Width;
    out->Rect[3] = piece.TextureY + piece.Height;
    return true;
}

// The draw screen's texture: the sub back buffer where there is one.
bool ScreenTexture(PASS_TEXTURE* out) {
    const D3D11_MAIN_SCREEN& main = D3D11State.Main;
    if (main.SubTexture != nullptr) {
        out->Texture = main.SubTexture;
        out->Target = main.SubRenderView;
    } else {
        const D3D11_OUTPUT_WINDOW& window = D3D11State.Windows[main.PresentWindow];
        out->Texture = window.BackBuffer;
        out->Target = window.BackBufferRenderView;
    }
    return out->Texture != nullptr && out->Target != nullptr;
}

// A shadow map's own texture, read and drawn whole.
bool ShadowMapTexture(int handle, PASS_TEXTURE* out) {
    const SHADOWMAP_HANDLE* shadowMap = Graphics_GetShadowMapEntry(handle, nullptr);
    const D3D11_SHADOWMAP_OBJECTS* data = Graphics_D3D11_ShadowMapObjects(shadowMap);
    if (data == nullptr || data->Texture == nullptr) return false;
    out->Texture = data->Texture;
    out->View = data->ShaderView;
    out->Target = data->TargetView;
    out->Rect[2] = shadowMap->Width;
    out->Rect[3] = shadowMap->Height;
    return true;
}

// A pass end: the screen (targets only), a graph or a shadow map.
bool PassEnd(int handle, bool target, PASS_TEXTURE* out) {
    if (target && handle == GRAPHICS_SCREEN_BACK) return ScreenTexture(out);
    if (!GraphTexture(handle, out) && !ShadowMapTexture(handle, out)) return false;
    return !target || out->Target != nullptr;
}

D3D11_STRETCH_COPY PlainCopy(const PASS_TEXTURE& from, const int32_t* fromRect, const PASS_TEXTURE& to,
                             const int32_t* toRect) {
    D3D11_STRETCH_COPY copy{};
    copy.Source = from.Texture;
    copy.SourceView = from.View;
    copy.SourceRect = fromRect;
    copy.Destination = to.Texture;
    copy.DestinationView = to.Target;
    copy.DestinationRect = toRect;
    return copy;
}

int GetWorkTexture(int floatFlag, int, int width, int height, int slot) {
    return Filter_D3D11_GetWorkTexture(floatFlag, width, height, slot);
}

int CopyPiece(const GRAPH_DRAW_PIECE* piece, const int32_t* fromRect, const int32_t* toRect, void* context) {
    const D3D11_GRAPH_TEXTURE* objects = D3D11_PieceTexture(piece->TexturePiece);
    if (objects == nullptr || objects->Texture == nullptr) return -1;
    PASS_TEXTURE from;
    from.Texture = objects->Texture;
    from.View = objects->ShaderView;
    return Graphics_D3D11_StretchCopy(PlainCopy(from, fromRect, *static_cast<const PASS_TEXTURE*>(context), toRect));
}

int CopyPieces(int sourceGraph, int workTexture) {
    PASS_TEXTURE work;
    if (!PassEnd(workTexture, true, &work)) return -1;
    return Filter_WalkDrawPieces(sourceGraph, CopyPiece, &work);
}

const FILTER_PASS_DEVICE PASS_DEVICE = {GetWorkTexture, CopyPieces};

int BeginPass(FILTER_INFO* info, const FILTER_PARAMS* params) {
    const FILTER_PASS_PLAN plan = Filter_PlanPasses(GRAPHICS_API_D3D11, info, params, GraphicsState.ShadersUsable);
    info->PassCount = plan.PassCount;
    info->WorkImageFlag = plan.WorkImageFlag;
    return 0;
}

// Without usable shaders the CPU bodies run: they write where the frame
// says, or a CPU blur would land in a work texture and be lost.
int PreparePassTarget(FILTER_INFO* info, int* passSource, int* passTarget) {
    if (!GraphicsState.ShadersUsable) {
        *passTarget = info->PassTarget;
        return 0;
    }
    return Filter_PreparePassTargetWith(&PASS_DEVICE, info, passSource, passTarget);
}

int CopyResult(FILTER_INFO* info, int lastTarget, int lastResult) {
    if (!GraphicsState.ShadersUsable) return 0;
    return Filter_CopyResultCommon(info, lastTarget, lastResult);
}

// The blend graph's rectangle in its texture: at the blend position, or the
// whole graph stretched over the pass.
void BlendRect(const FILTER_INFO* info, PASS_TEXTURE* blend) {
    if (!info->BlendPositionFlag) return;
    const int tx = blend->Rect[0], ty = blend->Rect[1];
    blend->Rect[0] = info->BlendX + tx;
    blend->Rect[1] = info->BlendY + ty;
    blend->Rect[2] = info->BlendEndFlag ? info->BlendEndX + tx : blend->Rect[0] + (info->SourceX2 - info->SourceX1);
    blend->Rect[3] = info->BlendEndFlag ? info->BlendEndY + ty : blend->Rect[1] + (info->SourceY2 - info->SourceY1);
}

// The slot-1 texture of the pass: the blend graph, or the pass's own extra
// graph (its depth texture when asked); false when it does not resolve.
bool SlotOneTexture(const FILTER_INFO* info, const FILTER_PASS_DESC* pass, PASS_TEXTURE* out, bool* used) {
    *used = false;
    if (info->IsBlend) {
        if (!GraphTexture(info->BlendGraph, out)) return false;
        BlendRect(info, out);
    } else if (pass->Slot1Graph >= 0) {
        if (!GraphTexture(pass->Slot1Graph, out)) return false;
        if (pass->Slot1Depth) {
            out->Texture = out->Depth;
            out->View = out->DepthView;
            if (out->Texture == nullptr) return false;
        }
    } else {
        return true;
    }
    *used = true;
    return true;
}

}  // namespace

int Filter_D3D11_GetWorkTexture(int floatFlag, int width, int height, int slot) {
    const FILTER_WORK_TABLE table{FilterWorkTexturesD3D11, FILTER_WORK_D3D11_COUNT};
    return Filter_GetWorkTextureAt(&table, Filter_WorkTextureIndexD3D11(floatFlag, width, height, slot), floatFlag, 0,
                                   width, height);
}

int Filter_D3D11_DrawPass(int shader, FILTER_INFO* info, const FILTER_PASS_DESC* pass) {
    PASS_TEXTURE source, target, extra, third;
    if (!PassEnd(info->PassSource, false, &source) || !PassEnd(info->PassTarget, true, &target)) return -1;
    D3D11_PIXEL_SHADER* program = Graphics_D3D11_Shader_PixelObject(Graphics_GetShaderEntry(shader, nullptr));
    if (program == nullptr) return -1;
    bool extraUsed = false;
    if (!SlotOneTexture(info, pass, &extra, &extraUsed)) return -1;
    if (pass->Slot2Graph >= 0 && !GraphTexture(pass->Slot2Graph, &third)) return -1;
    const int divisor = pass->Divisor > 0 ? pass->Divisor : 1;
    const int32_t sourceRect[4] = {info->SourceX1, info->SourceY1, info->SourceX2, info->SourceY2};
    const int32_t targetRect[4] = {info->DestX, info->DestY, info->DestX + (info->SourceX2 - info->SourceX1) / divisor,
                                   info->DestY + (info->SourceY2 - info->SourceY1) / divisor};
    Graphics_D3D11_ConstantBuffer_BindPS(3, 1, &D3D11Shaders.Common[D3D11_CB_FILTER]);
    D3D11_STRETCH_COPY copy = PlainCopy(source, sourceRect, target, targetRect);
    copy.Bilinear = pass->Linear;
    copy.PixelShader = program;
    if (extraUsed) {
        copy.Extra = extra.Texture;
        copy.ExtraView = extra.View;
        copy.ExtraRect = extra.Rect;
    }
    copy.CallerVertices = pass->Taps != nullptr ? &pass->Taps[0].X : nullptr;
    if (pass->Slot2Graph >= 0) {
        copy.ThirdSampler = 1;
        copy.ThirdView = third.View;
        copy.ThirdWrap = pass->Slot2Wrap;
    }
    // The copy's own failures reach the filter's caller.
    return Graphics_D3D11_StretchCopy(copy);
}

namespace {

// The Gaussian's second pass reads below the rectangle: the last blurred row
// is repeated down to the texture's bottom (as the CPU body clamps), through
// a one-row work texture since a texture cannot be read where it is drawn.
int ExtendLastRow(const FILTER_INFO* info) {
    PASS_TEXTURE target;
    if (!PassEnd(info->PassTarget, true, &target)) return -1;
    D3D11_TEX2D_DESC desc{};
    D3D11Api_Texture2DGetDesc(target.Texture, &desc);
    const int w = info->SourceX2 - info->SourceX1, bottom = info->DestY + (info->SourceY2 - info->SourceY1);
    if (bottom >= int(desc.Height) || bottom < 1) return 0;
    // A shadow map keeps float depths.
    GRAPH_HANDLE* graph = Graphics_GetGraphEntry(info->PassTarget, nullptr);
    const int floatFlag = graph == nullptr ? 1 : graph->Shared != nullptr ? graph->Shared->Format.FloatChannels : 0;
    PASS_TEXTURE row;
    if (!PassEnd(Filter_D3D11_GetWorkTexture(floatFlag, w, 1, 1), true, &row)) return -1;
    const int32_t lastRow[4] = {info->DestX, bottom - 1, info->DestX + w, bottom};
    const int32_t rowRect[4] = {0, 0, w, 1};
    const int32_t below[4] = {info->DestX, bottom, info->DestX + w, int32_t(desc.Height)};
    if (Graphics_D3D11_StretchCopy(PlainCopy(target, lastRow, row, rowRect)) != 0) return -1;
    return Graphics_D3D11_StretchCopy(PlainCopy(row, rowRect, target, below));
}

// A graph whose texture holds one or two channels: the one- and
// two-channel formats keep the first byte in the red lane.
bool ChannelTexture(int handle) {
    PASS_TEXTURE texture;
    if (handle < 0 || !GraphTexture(handle, &texture)) return false;
    D3D11_TEX2D_DESC desc{};
    D3D11Api_Texture2DGetDesc(texture.Texture, &desc);
    return desc.Format == DXGI_FMT_R8_UNORM || desc.Format == DXGI_FMT_R8G8_UNORM;
}

void SendConstants(const FILTER_CONSTANTS& constants) {
    if (constants.Count <= 0) return;
    float* values = Graphics_D3D11_CommonConstants(D3D11_CB_FILTER);
    std::memcpy(values, constants.Values, size_t(constants.Count) * sizeof(float));
    Graphics_D3D11_ConstantBuffer_Update(D3D11Shaders.Common[D3D11_CB_FILTER]);
}

int RunPass(FILTER_INFO* info, const FILTER_PASS_DESC* pass) {
    if (!D3D11Api_DeviceExists() || D3D11Shaders.Common[D3D11_CB_FILTER] == nullptr) return -1;
    const int shader = Filter_PassShader(GRAPHICS_API_D3D11, pass);
    if (shader < 0) return -1;
    if (pass->Family == FILTER_SHADER_YUV) {
        FILTER_CONSTANTS constants = pass->Constants;
        Filter_D3D11_PackYuvLanes(ChannelTexture(info->PassSource), pass->Slot1Graph >= 0,
                                  ChannelTexture(pass->Slot1Graph), &constants);
        SendConstants(constants);
    } else {
        SendConstants(pass->Constants);
    }
    if (Filter_D3D11_DrawPass(shader, info, pass) != 0) return -1;
    return pass->ExtendEdge ? ExtendLastRow(info) : 0;
}

}  // namespace

void Filter_D3D11_PackYuvLanes(bool channelSource, bool hasUvGraph, bool channelUv, FILTER_CONSTANTS* constants) {
    static constexpr float RED[4] = {1, 0, 0, 0}, GREEN[4] = {0, 1, 0, 0}, BLUE[4] = {0, 0, 1, 0};
    const float* luma = channelSource ? RED : BLUE;
    const float* cb = hasUvGraph ? (channelUv ? RED : BLUE) : GREEN;
    const float* cr = hasUvGraph ? GREEN : RED;
    constexpr int LANES_AT = 4;  // after c0, which every form has room for
    for (int i = constants->Count; i < LANES_AT; ++i) constants->Values[i] = 0.0f;
    for (int i = 0; i < 4; ++i) {
        constants->Values[LANES_AT + i] = luma[i];
        constants->Values[LANES_AT + 4 + i] = cb[i];
        constants->Values[LANES_AT + 8 + i] = cr[i];
    }
    constants->Count = LANES_AT + 12;
}

FILTER_HW_TABLE Filter_D3D11_MakeHwTable() {
    FILTER_HW_TABLE table{};
    table.BeginPass = BeginPass;
    table.PreparePassTarget = PreparePassTarget;
    table.CopyResult = CopyResult;
    Filter_FillPassBodies(GRAPHICS_API_D3D11, RunPass, &table);
    return table;
}

}  // namespace Tovix
