// The Windows platform's hardware back ends: the entries each table fills
// (the contract the back ends extend as they grow), the Direct3D 9 choice made
// before library initialisation, and start-up with hardware asked for.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Library/Main/GraphicsTestSupport.h"
#include "Support/TestLog.h"
#include "Support/TestPlatform.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvPlatform.h"
#include "TvSystem.h"

using namespace Tovix;

namespace {

struct BACKEND_ENTRY_NAME {
    const char* Name;
    size_t Offset;
};

#define TV_BACKEND_ENTRY(entry) BACKEND_ENTRY_NAME{#entry, offsetof(GRAPHICS_BACKEND, entry)}
// Every entry of the table, in its order.
constexpr BACKEND_ENTRY_NAME BackendEntryNames[] = {
    TV_BACKEND_ENTRY(Startup), TV_BACKEND_ENTRY(AfterStartUp), TV_BACKEND_ENTRY(ShutdownDevice),
    TV_BACKEND_ENTRY(InitDeviceState), TV_BACKEND_ENTRY(GetShaderModelLevel), TV_BACKEND_ENTRY(SelectAsRenderer),
    TV_BACKEND_ENTRY(PresentFrame), TV_BACKEND_ENTRY(RestoreOrChangeDevice),
    TV_BACKEND_ENTRY(ReleaseDeviceResources), TV_BACKEND_ENTRY(CheckDeviceOnActivate),
    TV_BACKEND_ENTRY(ReleaseIdleWorkTextures), TV_BACKEND_ENTRY(SetDialogBoxMode),
    TV_BACKEND_ENTRY(DeviceSetDialogBoxMode), TV_BACKEND_ENTRY(IsDeviceReady), TV_BACKEND_ENTRY(ClearDrawScreen),
    TV_BACKEND_ENTRY(CreateGraphTexture), TV_BACKEND_ENTRY(ReleaseGraphTexture), TV_BACKEND_ENTRY(FillGraph),
    TV_BACKEND_ENTRY(CopyScreenRectToGraph), TV_BACKEND_ENTRY(GetPixel), TV_BACKEND_ENTRY(LockScreen),
    TV_BACKEND_ENTRY(UnlockScreen), TV_BACKEND_ENTRY(ReleaseWorkTextures), TV_BACKEND_ENTRY(MovieFrameHook),
    TV_BACKEND_ENTRY(CheckDrawScreenGraph), TV_BACKEND_ENTRY(BltImageToGraph),
    TV_BACKEND_ENTRY(BltImageToTexturePieces), TV_BACKEND_ENTRY(FlushVertexBatch),
    TV_BACKEND_ENTRY(UpdateVertexBuffer), TV_BACKEND_ENTRY(UpdateIndexBuffer),
    TV_BACKEND_ENTRY(ReleaseVertexOrIndexBuffer), TV_BACKEND_ENTRY(CreateShader), TV_BACKEND_ENTRY(ReleaseShader),
    TV_BACKEND_ENTRY(ReleaseConstantBuffer), TV_BACKEND_ENTRY(ReapplyShaderState),
    TV_BACKEND_ENTRY(RefreshShaderUse), TV_BACKEND_ENTRY(UpdateShadowMapConstants),
    TV_BACKEND_ENTRY(UpdateShadowMapMatrices), TV_BACKEND_ENTRY(ReleaseShadowMap), TV_BACKEND_ENTRY(SetAddColor),
    TV_BACKEND_ENTRY(ApplyBlendColor), TV_BACKEND_ENTRY(SetDrawArea), TV_BACKEND_ENTRY(SetDrawMode),
    TV_BACKEND_ENTRY(SetMaxAnisotropy), TV_BACKEND_ENTRY(SetUVAddressing), TV_BACKEND_ENTRY(UpdateAlphaTargetFlag),
    TV_BACKEND_ENTRY(SetFogColor), TV_BACKEND_ENTRY(EnableFog), TV_BACKEND_ENTRY(SetFogMode),
    TV_BACKEND_ENTRY(SetFogStartEnd), TV_BACKEND_ENTRY(GetCachedFogEnable), TV_BACKEND_ENTRY(SetCachedFogEnable),
    TV_BACKEND_ENTRY(SetLightingEnable), TV_BACKEND_ENTRY(SetLightEnable), TV_BACKEND_ENTRY(SetLightParams),
    TV_BACKEND_ENTRY(ApplyViewMatrix), TV_BACKEND_ENTRY(ApplyWorldMatrix), TV_BACKEND_ENTRY(SetViewMatrix),
    TV_BACKEND_ENTRY(SetWorldMatrix), TV_BACKEND_ENTRY(SetProjectionMatrix), TV_BACKEND_ENTRY(SetTextureTransform),
    TV_BACKEND_ENTRY(BeforeSetDrawScreen), TV_BACKEND_ENTRY(AfterSetDrawScreen), TV_BACKEND_ENTRY(SetRenderTarget),
    TV_BACKEND_ENTRY(BindDrawScreenDepth), TV_BACKEND_ENTRY(UpdateWindowOutput), TV_BACKEND_ENTRY(DrawImage),
    TV_BACKEND_ENTRY(DrawImageStretch), TV_BACKEND_ENTRY(DrawImageQuad), TV_BACKEND_ENTRY(DrawImageRotate),
    TV_BACKEND_ENTRY(DrawImageRotateFast), TV_BACKEND_ENTRY(DrawImageQuadList), TV_BACKEND_ENTRY(DrawFilledQuad),
    TV_BACKEND_ENTRY(DrawFilledRect), TV_BACKEND_ENTRY(DrawRectOutline), TV_BACKEND_ENTRY(DrawLine),
    TV_BACKEND_ENTRY(DrawCircle), TV_BACKEND_ENTRY(DrawCircleThick), TV_BACKEND_ENTRY(DrawOval),
    TV_BACKEND_ENTRY(DrawOvalThick), TV_BACKEND_ENTRY(DrawTriangle), TV_BACKEND_ENTRY(DrawPrimitive2D),
    TV_BACKEND_ENTRY(SelectBlendGraph), TV_BACKEND_ENTRY(MaskCreateScreen), TV_BACKEND_ENTRY(MaskCreateScreenStep2),
    TV_BACKEND_ENTRY(MaskCreateScreenStep3), TV_BACKEND_ENTRY(MaskBeginDraw), TV_BACKEND_ENTRY(MaskEndDraw),
    TV_BACKEND_ENTRY(MaskFillScreen), TV_BACKEND_ENTRY(MaskSetUseScreen), TV_BACKEND_ENTRY(MaskUpdateTexture),
    TV_BACKEND_ENTRY(MaskReleaseScreen),
};
#undef TV_BACKEND_ENTRY
// A new entry must be named above before a table can be held to it.
static_assert(sizeof(GRAPHICS_BACKEND) == std::size(BackendEntryNames) * sizeof(void (*)()));

// The entries a table fills, in the table's order.
std::vector<std::string> FilledEntries(const GRAPHICS_BACKEND& table) {
    std::vector<std::string> filled;
    for (const BACKEND_ENTRY_NAME& entry : BackendEntryNames) {
        void (*function)() = nullptr;
        std::memcpy(&function, reinterpret_cast<const char*>(&table) + entry.Offset, sizeof function);
        if (function != nullptr) filled.push_back(entry.Name);
    }
    return filled;
}

TEST(GraphicsBackendWin, EachHardwareTableFillsTheEntriesItsListNames) {
    // The list of each hardware table, in the table's order: an entry that
    // turns empty fails, and a back end that fills another entry adds it.
    struct {
        int Api;
        std::vector<std::string> Fills;
    } const contracts[] = {
        {GRAPHICS_API_D3D11,
         {"Startup", "AfterStartUp", "ShutdownDevice", "InitDeviceState", "PresentFrame", "RestoreOrChangeDevice",
          "ReleaseDeviceResources", "IsDeviceReady", "ClearDrawScreen", "CreateGraphTexture",
          "ReleaseGraphTexture", "FillGraph", "CopyScreenRectToGraph", "GetPixel", "LockScreen", "UnlockScreen",
          "BltImageToGraph", "BltImageToTexturePieces", "FlushVertexBatch", "UpdateVertexBuffer",
          "UpdateIndexBuffer", "ReleaseVertexOrIndexBuffer", "CreateShader", "ReleaseShader",
          "ReleaseConstantBuffer", "RefreshShaderUse", "SetAddColor", "SetDrawArea", "SetDrawMode", "SetFogColor",
          "EnableFog", "SetFogMode", "SetFogStartEnd", "GetCachedFogEnable", "SetCachedFogEnable",
          "SetLightingEnable", "SetLightEnable", "SetLightParams", "ApplyViewMatrix", "ApplyWorldMatrix",
          "SetViewMatrix", "SetWorldMatrix", "SetTextureTransform", "AfterSetDrawScreen", "DrawImage", "DrawImageStretch", "DrawImageQuad", "DrawImageRotate",
          "DrawImageRotateFast", "DrawImageQuadList", "DrawFilledQuad", "DrawFilledRect", "DrawRectOutline",
          "DrawLine", "DrawCircle", "DrawCircleThick", "DrawOval", "DrawOvalThick", "DrawTriangle",
          "DrawPrimitive2D", "SelectBlendGraph", "MaskCreateScreen", "MaskCreateScreenStep2",
          "MaskCreateScreenStep3", "MaskBeginDraw", "MaskEndDraw", "MaskFillScreen", "MaskSetUseScreen",
          "MaskUpdateTexture", "MaskReleaseScreen"}},
        {GRAPHICS_API_D3D9,
         {"Startup", "AfterStartUp", "ShutdownDevice", "InitDeviceState", "GetShaderModelLevel", "SelectAsRenderer", "PresentFrame",
          "ReleaseIdleWorkTextures", "SetDialogBoxMode", "DeviceSetDialogBoxMode", "IsDeviceReady",
          "ClearDrawScreen", "CreateGraphTexture", "ReleaseGraphTexture", "FillGraph", "CopyScreenRectToGraph",
          "GetPixel", "LockScreen",
          "UnlockScreen", "ReleaseWorkTextures", "BltImageToGraph", "BltImageToTexturePieces", "FlushVertexBatch",
          "ReleaseConstantBuffer", "SetDrawArea", "SetDrawMode", "AfterSetDrawScreen", "UpdateWindowOutput",
          "DrawImage", "DrawImageStretch", "DrawImageQuad", "DrawImageRotate", "DrawImageRotateFast",
          "DrawFilledQuad", "DrawFilledRect", "DrawRectOutline", "DrawLine", "DrawCircle", "DrawTriangle"}},
    };
    for (const auto& contract : contracts) {
        const GRAPHICS_BACKEND* table = GraphicsPlatform_GetBackend(contract.Api);
        ASSERT_NE(table, nullptr) << contract.Api;
        EXPECT_EQ(Graphics_GetBackendTable(contract.Api), table) << "the dispatch picks the platform's table";
        EXPECT_EQ(FilledEntries(*table), contract.Fills) << "selector " << contract.Api;
    }
    EXPECT_EQ(GraphicsPlatform_GetBackend(GRAPHICS_API_SOFTWARE), nullptr);
}

TEST(GraphicsBackendWin, Direct3D9IsChosenByDeviceKindsAndRefusesConstantBuffers) {
    TestPlatform_KeptGraphics kept;
    for (int kind : {1, 2}) {
        GraphicsState.NoHardwareRequest = 1;
        GraphicsState.D3D11Forbidden = 0;
        EXPECT_EQ(Graphics_SetDeviceKind(kind), 0) << kind;
        EXPECT_EQ(GraphicsState.NoHardwareRequest, 0) << kind;
        EXPECT_EQ(GraphicsState.D3D11Forbidden, 1) << kind;
    }
    GraphicsState.Api = GRAPHICS_API_D3D9;
    EXPECT_EQ(Graphics_Hw_ReleaseConstantBuffer(nullptr), -1);
}

// Neither Direct3D device is built yet: each start reports it, Direct3D 11
// first unless forbidden, and start-up draws in software.
TEST(GraphicsBackendWin, StartUpWithHardwareAskedForTriesEachBackEndThenTakesSoftware) {
    TestPlatform_KeptGraphics kept;
    for (int d3d11Allowed : {1, 0}) {
        TestLog log("graphics-backend-win-" + std::to_string(d3d11Allowed));
        ASSERT_EQ(Graphics_SetHardwareRenderingFlag(1), 0);
        ASSERT_EQ(Graphics_AllowDirect3D11(d3d11Allowed), 0);
        Graphics_SetScreenMode(64, 48, 32, 0);
        ASSERT_EQ(Graphics_StartUp(), 0);
        EXPECT_EQ(GraphicsState.Api, GRAPHICS_API_SOFTWARE);
        EXPECT_EQ(GraphicsState.HardwareInUse, 0);
        Graphics_ShutDown();
        const std::string text = log.Text();
        const size_t d3d11 = text.find("Direct3D 11 は使用できません");
        const size_t d3d9 = text.find("Direct3D 9 は使用できません");
        ASSERT_NE(d3d9, std::string::npos) << text;
        if (d3d11Allowed) {
            ASSERT_NE(d3d11, std::string::npos) << text;
            EXPECT_LT(d3d11, d3d9);
        } else {
            EXPECT_EQ(d3d11, std::string::npos) << text;
        }
    }
    MemImg_SetDefaultKind(0);
    Math_SetProjectionScreenSize(0, 0);
}

}  // namespace
