// The Windows platform's hardware back ends: the entries each table fills
// (the contract the back ends extend as they grow), the Direct3D 9 choice made
// before library initialisation, and which back end start-up takes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Library/Main/GraphicsTestSupport.h"
#include "Support/TestLog.h"
#include "Support/TestPlatform.h"
#include "TvGraphics.h"
#include "TvD3D11.h"
#include "TvD3D11Api.h"
#include "TvGraphicsBackend.h"
#include "TvD3D9.h"
#include "TvPlatform.h"
#include "TvSystem.h"
#include "TvWindow.h"

using namespace Tovix;

namespace {

// Pairs the name of a back end entry with its byte offset, so that a table of differently typed
// function pointers can be walked in one loop. FilledEntries reads the slot at each offset in
// BackendEntryNames and collects the names of the slots that are not null. The contract test below
// compares that list with the one it expects for each device, so the names here and in the test
// must be spelled alike.
struct BACKEND_ENTRY_NAME {
    const char* Name;
    size_t Offset;
};

// Name and offset come from the same token, so an entry renamed in the table stops this list from
// compiling until it is renamed here too. The strings in the contract lists are plain text and
// have to be changed by hand.
#define TV_BACKEND_ENTRY(entry) BACKEND_ENTRY_NAME{#entry, offsetof(GRAPHICS_BACKEND, entry)}
// Every entry of the table, in its order (the model and filter tables it
// carries last).
constexpr BACKEND_ENTRY_NAME BackendEntryNames[] = {
    TV_BACKEND_ENTRY(Startup), TV_BACKEND_ENTRY(AfterStartUp), TV_BACKEND_ENTRY(ShutdownDevice),
    TV_BACKEND_ENTRY(InitDeviceState), TV_BACKEND_ENTRY(GetShaderModelLevel), TV_BACKEND_ENTRY(SelectAsRenderer),
    TV_BACKEND_ENTRY(PresentFrame), TV_BACKEND_ENTRY(RestoreOrChangeDevice),
    TV_BACKEND_ENTRY(ReleaseDeviceResources), TV_BACKEND_ENTRY(CheckDeviceOnActivate),
    TV_BACKEND_ENTRY(SetFullscreenState),
    TV_BACKEND_ENTRY(ReleaseIdleWorkTextures), TV_BACKEND_ENTRY(SetDialogBoxMode),
    TV_BACKEND_ENTRY(DeviceSetDialogBoxMode), TV_BACKEND_ENTRY(IsDeviceReady), TV_BACKEND_ENTRY(ClearDrawScreen),
    TV_BACKEND_ENTRY(CreateGraphTexture), TV_BACKEND_ENTRY(ReleaseGraphTexture), TV_BACKEND_ENTRY(FillGraph),
    TV_BACKEND_ENTRY(CopyScreenRectToGraph), TV_BACKEND_ENTRY(GetPixel), TV_BACKEND_ENTRY(LockScreen),
    TV_BACKEND_ENTRY(UnlockScreen), TV_BACKEND_ENTRY(ReleaseWorkTextures), TV_BACKEND_ENTRY(MovieFrameHook),
    TV_BACKEND_ENTRY(CheckDrawScreenGraph), TV_BACKEND_ENTRY(BltImageToGraph),
    TV_BACKEND_ENTRY(BltImageToTexturePieces), TV_BACKEND_ENTRY(FlushVertexBatch), TV_BACKEND_ENTRY(ReissueLastDraw),
    TV_BACKEND_ENTRY(UpdateVertexBuffer), TV_BACKEND_ENTRY(UpdateIndexBuffer),
    TV_BACKEND_ENTRY(ReleaseVertexOrIndexBuffer), TV_BACKEND_ENTRY(CreateShader), TV_BACKEND_ENTRY(ReleaseShader),
    TV_BACKEND_ENTRY(ReleaseConstantBuffer),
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
    TV_BACKEND_ENTRY(MaskReleaseScreen), TV_BACKEND_ENTRY(Models), TV_BACKEND_ENTRY(Filters),
};
#undef TV_BACKEND_ENTRY
// A new entry must be named above before a table can be held to it.
static_assert(sizeof(GRAPHICS_BACKEND) == std::size(BackendEntryNames) * sizeof(void (*)()));

// The entries a table fills, in the table's order.
std::vector<std::string> FilledEntries(const GRAPHICS_BACKEND& table) {
    // The names come out in the order of BackendEntryNames, not in the order in which a back end
    // assigns its entries.
    std::vector<std::string> filled;
    for (const BACKEND_ENTRY_NAME& entry : BackendEntryNames) {
        void (*function)() = nullptr;
        // The entries have different signatures, so the slot's bytes are copied into a generic
        // function pointer that is only compared with null and never called. Copying the bytes
        // avoids reading the slot through a pointer of the wrong type. The last two slots, Models
        // and Filters, are read in the same way, and the size check above counts them as one
        // pointer each.
        std::memcpy(&function, reinterpret_cast<const char*>(&table) + entry.Offset, sizeof function);
        if (function != nullptr) filled.push_back(entry.Name);
    }
    return filled;
}

// Holds each platform table to an exact list, then checks that the software renderer has no
// platform table. The lists differ on purpose: Direct3D 11 fills ReissueLastDraw and
// ApplyBlendColor, which Direct3D 9 leaves empty, while Direct3D 9 fills SelectAsRenderer and
// MovieFrameHook, which Direct3D 11 leaves empty.
TEST(GraphicsBackendWin, EachHardwareTableFillsTheEntriesItsListNames) {
    // The list of each hardware table, in the table's order: an entry that
    // turns empty fails, and a back end that fills another entry adds it.
    struct {
        int Api;
        // Kept in the order of BackendEntryNames, since the comparison below is by position.
        std::vector<std::string> Fills;
    } const contracts[] = {
        {GRAPHICS_API_D3D11,
         {"Startup", "AfterStartUp", "ShutdownDevice", "InitDeviceState", "GetShaderModelLevel", "PresentFrame",
          "RestoreOrChangeDevice", "ReleaseDeviceResources", "SetFullscreenState", "IsDeviceReady", "ClearDrawScreen", "CreateGraphTexture",
          "ReleaseGraphTexture", "FillGraph", "CopyScreenRectToGraph", "GetPixel", "LockScreen", "UnlockScreen",
          "BltImageToGraph", "BltImageToTexturePieces", "FlushVertexBatch", "ReissueLastDraw", "UpdateVertexBuffer",
          "UpdateIndexBuffer", "ReleaseVertexOrIndexBuffer", "CreateShader", "ReleaseShader",
          "ReleaseConstantBuffer", "RefreshShaderUse", "UpdateShadowMapConstants", "UpdateShadowMapMatrices",
          "ReleaseShadowMap", "SetAddColor", "ApplyBlendColor", "SetDrawArea", "SetDrawMode", "SetMaxAnisotropy",
          "SetUVAddressing", "UpdateAlphaTargetFlag", "SetFogColor",
          "EnableFog", "SetFogMode", "SetFogStartEnd", "GetCachedFogEnable", "SetCachedFogEnable",
          "SetLightingEnable", "SetLightEnable", "SetLightParams", "ApplyViewMatrix", "ApplyWorldMatrix",
          "SetViewMatrix", "SetWorldMatrix", "SetProjectionMatrix", "SetTextureTransform", "BeforeSetDrawScreen",
          "AfterSetDrawScreen",
          "SetRenderTarget", "BindDrawScreenDepth", "UpdateWindowOutput", "DrawImage", "DrawImageStretch",
          "DrawImageQuad", "DrawImageRotate",
          "DrawImageRotateFast", "DrawImageQuadList", "DrawFilledQuad", "DrawFilledRect", "DrawRectOutline",
          "DrawLine", "DrawCircle", "DrawCircleThick", "DrawOval", "DrawOvalThick", "DrawTriangle",
          "DrawPrimitive2D", "SelectBlendGraph", "MaskCreateScreen", "MaskCreateScreenStep2",
          "MaskCreateScreenStep3", "MaskBeginDraw", "MaskEndDraw", "MaskFillScreen", "MaskSetUseScreen",
          "MaskUpdateTexture", "MaskReleaseScreen", "Models", "Filters"}},
        {GRAPHICS_API_D3D9,
         {"Startup", "AfterStartUp", "ShutdownDevice", "InitDeviceState", "GetShaderModelLevel", "SelectAsRenderer", "PresentFrame",
          "RestoreOrChangeDevice", "ReleaseDeviceResources", "CheckDeviceOnActivate", "ReleaseIdleWorkTextures", "SetDialogBoxMode", "DeviceSetDialogBoxMode", "IsDeviceReady",
          "ClearDrawScreen", "CreateGraphTexture", "ReleaseGraphTexture", "FillGraph", "CopyScreenRectToGraph",
          "GetPixel", "LockScreen",
          "UnlockScreen", "ReleaseWorkTextures", "MovieFrameHook", "CheckDrawScreenGraph", "BltImageToGraph", "BltImageToTexturePieces", "FlushVertexBatch",
          "UpdateVertexBuffer", "UpdateIndexBuffer", "ReleaseVertexOrIndexBuffer",
          "CreateShader", "ReleaseShader", "ReleaseConstantBuffer", "RefreshShaderUse", "UpdateShadowMapConstants",
          "UpdateShadowMapMatrices", "ReleaseShadowMap", "SetAddColor", "SetDrawArea", "SetDrawMode",
          "SetMaxAnisotropy", "SetUVAddressing", "UpdateAlphaTargetFlag", "SetFogColor", "EnableFog", "SetFogMode", "SetFogStartEnd", "GetCachedFogEnable", "SetCachedFogEnable",
          "SetLightingEnable", "SetLightEnable", "SetLightParams", "ApplyViewMatrix", "ApplyWorldMatrix",
          "SetViewMatrix", "SetWorldMatrix", "SetProjectionMatrix", "SetTextureTransform", "BeforeSetDrawScreen", "AfterSetDrawScreen",
          "SetRenderTarget", "BindDrawScreenDepth", "UpdateWindowOutput",
          "DrawImage", "DrawImageStretch", "DrawImageQuad", "DrawImageRotate", "DrawImageRotateFast",
          "DrawImageQuadList", "DrawFilledQuad", "DrawFilledRect", "DrawRectOutline", "DrawLine", "DrawCircle", "DrawCircleThick",
          "DrawOval", "DrawOvalThick", "DrawTriangle", "DrawPrimitive2D", "SelectBlendGraph", "MaskCreateScreen", "MaskCreateScreenStep2",
          "MaskCreateScreenStep3", "MaskBeginDraw", "MaskEndDraw", "MaskFillScreen", "MaskSetUseScreen", "MaskUpdateTexture",
          "MaskReleaseScreen", "Models", "Filters"}},
    };
    for (const auto& contract : contracts) {
        const GRAPHICS_BACKEND* table = GraphicsPlatform_GetBackend(contract.Api);
        // Stops the test here on null, because the table is dereferenced further down.
        ASSERT_NE(table, nullptr) << contract.Api;
        // The test program offers no device unless a test asks for it.
        EXPECT_FALSE(TestPlatform_DeviceOffered(contract.Api)) << contract.Api;
        // Offers the device for this pass of the loop only. It has to come after the check above,
        // which expects nothing to be offered yet, and it is destroyed before the next device is
        // looked at.
        GraphicsTest_Device offered(contract.Api);
        // The platform's table, with the device's own start in place of the
        // platform's.
        EXPECT_EQ(Graphics_GetBackendTable(contract.Api), offered.Table());
        // Compares the platform's own table, not the offered one, whose start is replaced. Vector
        // equality covers length, names and order: if Direct3D 9 began to fill ApplyBlendColor,
        // the name would appear between SetAddColor and SetDrawArea and the test would fail until
        // the list gained it at that place.
        EXPECT_EQ(FilledEntries(*table), contract.Fills) << "selector " << contract.Api;
    }
    EXPECT_EQ(GraphicsPlatform_GetBackend(GRAPHICS_API_SOFTWARE), nullptr);
}

// Checks the choice through the state flags alone, with no library start, and then one call routed
// with Direct3D 9 as the current device.
TEST(GraphicsBackendWin, Direct3D9IsChosenByDeviceKindsAndRefusesConstantBuffers) {
    // Declared before the first change to GraphicsState, so it is built ahead of the changes and
    // destroyed after them.
    TestPlatform_KeptGraphics kept;
    for (int kind : {1, 2}) {
        // Both flags start at the opposite of what is expected below, and are set again for each
        // kind, so that neither a leftover value nor the previous pass can satisfy the checks.
        GraphicsState.NoHardwareRequest = 1;
        GraphicsState.D3D11Forbidden = 0;
        EXPECT_EQ(Graphics_SetDeviceKind(kind), 0) << kind;
        EXPECT_EQ(GraphicsState.NoHardwareRequest, 0) << kind;
        EXPECT_EQ(GraphicsState.D3D11Forbidden, 1) << kind;
    }
    // Api is set by hand because start-up, which would otherwise choose it, does not run in this
    // test.
    GraphicsState.Api = GRAPHICS_API_D3D9;
    EXPECT_EQ(Graphics_Hw_ReleaseConstantBuffer(nullptr), -1);
}

// Start-up as a program asks for it: Direct3D 11 first, Direct3D 9 when
// the program asks for it (the game's Old_DirectX_Use) or when Direct3D 11
// fails to start, software when the program asks for it whatever the
// devices offer, and when no device starts.
struct BACKEND_WIN_START_CASE {
    // Becomes both the suffix of the test's name and part of its log's name, so it must be unique
    // and use only letters, digits and underscores, as GoogleTest requires.
    const char* Name;
    int DeviceKind;  // as Graphics_SetDeviceKind takes it
    // D3D11Fails makes the start break at the shaders rather than withdrawing the device;
    // D3D9Offered decides whether Direct3D 9 is there to fall back on.
    bool D3D11Fails, D3D9Offered;
    // The device expected to be running after start-up, not the one asked for.
    int Api;
};

// The Windows call layer of Direct3D 11 without its built-in shaders: the
// device, its swap chain and the main screen are made, then start-up fails
// at the shaders and must give all of them back.
const char* BackendWinNoShaderCode() { return nullptr; }

// Prepares one start-up case. Direct3D 11 is offered in every case, Direct3D 9 only when the case
// says so. Members are destroyed in reverse order, so both offers end before kept_ does.
class GraphicsBackendWinStart : public ::testing::TestWithParam<BACKEND_WIN_START_CASE> {
protected:
    TestPlatform_KeptGraphics kept_;
    GraphicsTest_Device d3d11_{GRAPHICS_API_D3D11};
    std::optional<GraphicsTest_Device> d3d9_;
    // A copy of the platform's calls, so one of them can be replaced while the others stay real.
    // The test hands out its address, so it has to live until TearDown has taken it back.
    D3D11_PLATFORM_CALLS failingCalls_ = *D3D11Platform_GetCalls();
    void TearDown() override {
        // Runs before the members are destroyed, and also when a failed ASSERT has left the test
        // body early, so the call layer is not left pointing into failingCalls_.
        D3D11Api_SetCalls(nullptr);
        D3D9Objects.NoEx = 0;
        MemImg_SetDefaultKind(0);
        Math_SetProjectionScreenSize(0, 0);
    }
};

// Sets up offers, failure, device kind and screen mode first, since System_Initialize acts on
// them, then checks which back end runs and that shutting down leaves no device of either kind.
TEST_P(GraphicsBackendWinStart, TakesTheBackEndTheProgramAsksForOrTheNextThatStarts) {
    const BACKEND_WIN_START_CASE& c = GetParam();
    TestLog log(std::string("graphics-backend-win-") + c.Name);
    if (c.D3D9Offered) d3d9_.emplace(GRAPHICS_API_D3D9);
    if (c.D3D11Fails) {
        // Only the source of the built-in shader code is replaced, so the start gets as far as
        // real device objects before it fails and has something to give back.
        failingCalls_.BaseShaderCode = BackendWinNoShaderCode;
        D3D11Api_SetCalls(&failingCalls_);
    }
    ASSERT_EQ(Graphics_SetDeviceKind(c.DeviceKind), 0);
    Graphics_SetScreenMode(64, 48, 32, 0);
    ASSERT_EQ(System_Initialize(), 0);
    EXPECT_EQ(GraphicsState.Api, c.Api);
    // Expected to be 1 for Direct3D 11 and Direct3D 9 alike, and 0 only for the software renderer.
    EXPECT_EQ(GraphicsState.HardwareInUse, c.Api != GRAPHICS_API_SOFTWARE ? 1 : 0);
    // The table that runs is the one offered for the device chosen.
    EXPECT_EQ(Graphics_GetBackend(), Graphics_GetBackendTable(c.Api));
    // Checked while the library is still running: in the case Direct3D11FailsThenDirect3D9, the
    // failed device must already be gone while Direct3D 9 is in use, not just after shutdown.
    EXPECT_EQ(D3D11Api_DeviceExists(), c.Api == GRAPHICS_API_D3D11 ? 1 : 0);
    System_Terminate();
    // The end request and the quit flag are cleared so that they do not carry over into the next
    // test in the same process.
    System_ClearEndRequest();
    WindowState.QuitRequested = 0;
    EXPECT_EQ(D3D11Api_DeviceExists(), 0);
    EXPECT_EQ(D3D9Objects.Device, nullptr);
    // Only these cases have a failed Direct3D 11 start to account for. The text searched for is
    // the log's line giving the total number of Direct3D 11 objects as 0, so it must match the
    // logged wording byte for byte.
    if (c.D3D11Fails) {
        // The failed start gave back every object it had made.
        const std::string text = log.Text();
        EXPECT_NE(text.find("Direct3D11 のオブジェクト合計数 : 0"), std::string::npos) << text;
    }
}

// Kind 3 leads to Direct3D 11, then Direct3D 9, then software, as each earlier choice fails or is
// not offered. SoftwareAsked has both devices on offer and must still end in software, which shows
// that the request outranks what is available.
INSTANTIATE_TEST_SUITE_P(
    Choices, GraphicsBackendWinStart,
    ::testing::Values(BACKEND_WIN_START_CASE{"Automatic", 3, false, true, GRAPHICS_API_D3D11},
                      BACKEND_WIN_START_CASE{"Direct3D9Asked", 1, false, true, GRAPHICS_API_D3D9},
                      BACKEND_WIN_START_CASE{"SoftwareAsked", 0, false, true, GRAPHICS_API_SOFTWARE},
                      BACKEND_WIN_START_CASE{"Direct3D11FailsThenDirect3D9", 3, true, true, GRAPHICS_API_D3D9},
                      BACKEND_WIN_START_CASE{"NoDeviceStartsThenSoftware", 3, true, false, GRAPHICS_API_SOFTWARE}),
    [](const ::testing::TestParamInfo<BACKEND_WIN_START_CASE>& info) { return std::string(info.param.Name); });

}  // namespace
