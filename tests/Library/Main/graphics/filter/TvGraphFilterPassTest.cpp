// The hardware filter passes on the recording stand-ins: filter shaders
// loaded by name into the handle cache (and again once a handle goes), a
// missing program reported every time with the filter failing, and the
// Direct3D 9 frame putting back the draw parameters it saved, also around a
// filter called inside another.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Library/Main/D3D11FakeCalls.h"
#include "Library/Main/D3D9FakeDevice.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "Support/TestLog.h"
#include "Support/TestPlatform.h"
#include "TvD3D11Pipeline.h"
#include "TvGraphFilterHwPass.h"
#include "TvD3D9.h"
#include "TvHandle.h"

using namespace Tovix;

namespace {

// Each test runs the library's real start-up on the fake Direct3D 11 device, with filter programs
// served by Fake11FilterShaderCode instead of an archive. Tests then apply filters to small
// drawable graphs and compare the fake's call and draw records before and after. TearDown also
// works as a leak check, since it expects no live device object once the library has shut down.
class FilterPassD3D11Test : public ::testing::Test {
protected:
    // Declared first, so it is built before the back-end table and destroyed after it.
    Fake11Scope fake;
    GraphicsTest_BackendTable backend{GRAPHICS_API_D3D11};
    // The source that was set before the test. The setting outlives the fixture, so TearDown hands
    // it back.
    FILTER_SHADER_CODE_SOURCE keptSource = nullptr;

    // The Direct3D 11 table goes in before Graphics_StartUp, and the Api check confirms that
    // start-up really chose it; otherwise the tests would be exercising another back end.
    // ShadersUsable is set by hand after start-up.
    void SetUp() override {
        backend.Table = Graphics_D3D11_MakeBackendTable();
        Graphics_SetHardwareRenderingFlag(1);
        Graphics_SetScreenMode(640, 480, 32, 0);
        ASSERT_EQ(Graphics_StartUp(), 0);
        LibraryState.Initialised = 1;
        ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D11);
        GraphicsState.ShadersUsable = 1;
        keptSource = Filter_SetShaderCodeSource(Fake11FilterShaderCode);
    }
    // The shutdown has to come before the LiveObjects check, because until then the library still
    // holds its device objects and the count would not be zero.
    void TearDown() override {
        GraphicsState.ShadersUsable = 0;
        GraphicsTest_ShutDown();
        Filter_SetShaderCodeSource(keptSource);
        EXPECT_EQ(Fake11.LiveObjects, 0);
    }
    static int MakeDrawable(int width, int height) {
        GRAPH_CREATE_PARAMS params;
        Graphics_Image_InitRenderTargetSetupParams(&params, 32, 1);
        return Graphics_Image_CreateBlankGraph(&params, width, height, 1, 0, 0, 0, nullptr);
    }
};

TEST_F(FilterPassD3D11Test, AShaderLoadsByNameOnceAndAgainAfterItsHandleGoes) {
    const int graph = MakeDrawable(24, 16);
    ASSERT_GE(graph, 0);
    const int entry = Filter_ShaderCacheIndex(FILTER_SHADER_INVERT, 0);
    // The counters already hold whatever start-up and MakeDrawable did, so the test checks
    // differences from these readings, not absolute counts.
    const int creations = Fake11CallCount("CreatePixelShader");
    const size_t draws = Fake11.Draws.size();
    const int copies = Fake11CallCount("CopySubresourceRegion 0 0");
    ASSERT_EQ(Filter_Apply(graph, FILTER_INVERT), 0);
    EXPECT_EQ(Fake11CallCount("CreatePixelShader"), creations + 1);
    // Copied out now because deleting the handle resets the cache entry to -1, and the test needs
    // the old value to delete it.
    const int shader = FilterShaderCache.Shaders[entry];
    ASSERT_NE(Graphics_GetShaderEntry(shader, nullptr), nullptr);
    // In place on a drawable graph: the pass draws into a work texture, and
    // the result is copied back.
    EXPECT_EQ(Fake11.Draws.size(), draws + 1);
    EXPECT_EQ(Fake11CallCount("CopySubresourceRegion 0 0"), copies + 1);
    ASSERT_EQ(Filter_Apply(graph, FILTER_INVERT), 0);
    EXPECT_EQ(Fake11CallCount("CreatePixelShader"), creations + 1) << "the cached handle serves";
    ASSERT_EQ(Handle_Delete(shader), 0);
    EXPECT_EQ(FilterShaderCache.Shaders[entry], -1) << "deleting the handle empties its entry";
    ASSERT_EQ(Filter_Apply(graph, FILTER_INVERT), 0);
    EXPECT_EQ(Fake11CallCount("CreatePixelShader"), creations + 2);
}

TEST_F(FilterPassD3D11Test, AMissingProgramIsLoggedOnEveryCallAndTheFilterFails) {
    TestLog log("filter-missing-shader");
    const int graph = MakeDrawable(8, 8);
    // The device refuses the program: no handle, so the entry stays empty.
    Fake11.Failing.insert("CreatePixelShader");
    EXPECT_EQ(Filter_Apply(graph, FILTER_BICUBIC, 8, 8), -1);
    EXPECT_EQ(Filter_Apply(graph, FILTER_BICUBIC, 8, 8), -1);
    // Lifted before the archive checks below, so that the -1 from Filter_D3D11_LoadShader comes
    // from the absent source and not from the device's refusal.
    Fake11.Failing.erase("CreatePixelShader");
    const std::string text = log.Text();
    const std::string message = "フィルター用シェーダーの作成に失敗しました Bicubic.pso";
    const size_t first = text.find(message);
    ASSERT_NE(first, std::string::npos) << text;
    // Searching from first + 1 skips the match already found, so this passes only if the second
    // call logged the message again.
    EXPECT_NE(text.find(message, first + 1), std::string::npos) << "the entry stays empty, so it is tried again";
    // Without an archive no file is found either.
    Filter_SetShaderCodeSource(nullptr);
    EXPECT_EQ(Filter_ShaderArchiveReady(GRAPHICS_API_D3D11), 0);
    EXPECT_EQ(Filter_D3D11_LoadShader("Invert.pso", GRAPHICS_SHADER_PIXEL), -1);
}

// The occlusion's first pass needs the depth graph's depth texture; with
// none it fails, and the later passes (which would read what it did not
// write) and the result copy do not run.
TEST_F(FilterPassD3D11Test, AFailedPassStopsTheFilter) {
    const int graph = MakeDrawable(16, 16);
    const size_t draws = Fake11.Draws.size();
    const int copies = Fake11CallCount("CopySubresourceRegion 0 0");
    // The graph is both the picture and the depth graph. The unchanged draw count shows that no
    // pass drew, and the unchanged copy count that the picture was not overwritten.
    EXPECT_EQ(Filter_Apply(graph, FILTER_SSAO, graph, 1.0, 0.02, 1.0, 0.0, 0, 1.0), -1);
    EXPECT_EQ(Fake11.Draws.size(), draws);
    EXPECT_EQ(Fake11CallCount("CopySubresourceRegion 0 0"), copies);
}

TEST_F(FilterPassD3D11Test, TheFilterConstantsReachTheBufferOnSlotThree) {
    const int graph = MakeDrawable(16, 16);
    ASSERT_EQ(Filter_Apply(graph, FILTER_MONO, 40, -60), 0);
    const float* constants = D3D11Shaders.Common[D3D11_CB_FILTER]->Data;
    EXPECT_FLOAT_EQ(constants[0], 0.299f);
    EXPECT_FLOAT_EQ(constants[2], 0.114f);
    // With -60 as the last argument: -6000 / 255 is about -23.53, / 200 about -0.1176, and times
    // 1.402 about -0.1649. The cast to float comes before the divisions, so nothing is truncated.
    EXPECT_FLOAT_EQ(constants[4], 1.402f * (float(-60 * 100) / 255.0f / 200.0f)) << "red's chroma offset";
    // Correct values alone are not enough: the pixel shader sees them only if this same buffer is
    // the one bound to slot 3.
    EXPECT_EQ(D3D11DeviceState.PSConstants[3], D3D11Shaders.Common[D3D11_CB_FILTER]->Buffer);
}

// ---------------------------------------------------------------------------
// The Direct3D 9 frame.

class FilterPassD3D9Test : public ::testing::Test {
protected:
    // Brings up the Direct3D 9 back end directly, without Graphics_StartUp. The device objects and
    // state cache are globals, so they are cleared first to keep an earlier test's values out of
    // the comparisons.
    void SetUp() override {
        D3D9Objects = D3D9_DEVICE_OBJECTS{};
        std::memset(&D3D9State, 0, sizeof D3D9State);
        GraphicsState.Screen.Width = GraphicsState.Screen.RequestedWidth = 320;
        GraphicsState.Screen.Height = GraphicsState.Screen.RequestedHeight = 240;
        GraphicsState.Screen.ColorBits = 32;
        ASSERT_EQ(Graphics_D3D9_InitBackEnd(), 0);
        Graphics_D3D9_InitDeviceState();
        d3d9_.Table.Filters = &FilterHwTableD3D9;
        GraphicsState.Api = GRAPHICS_API_D3D9;
    }
    // Also runs after a failed SetUp, hence the device check. The globals are cleared at the end
    // so that they keep no pointers to fake objects, which go when the members are destroyed after
    // this.
    void TearDown() override {
        GraphicsState.Api = GRAPHICS_API_SOFTWARE;
        if (D3D9Objects.Device != nullptr) Graphics_D3D9_EndGraphics();
        D3D9Objects = D3D9_DEVICE_OBJECTS{};
        std::memset(&D3D9State, 0, sizeof D3D9State);
    }
    // Built first and so destroyed last, after the fake device and the table.
    TestPlatform_KeptGraphics kept_;
    D3D9FakeDevice fake_;
    GraphicsTest_BackendTable d3d9_{GRAPHICS_API_D3D9};
};

TEST_F(FilterPassD3D9Test, TheFramePutsBackWhatItSavedAlsoAroundANestedFilter) {
    auto* second = D3D9FakeAs<D3D9_SURFACE>(fake_.Make("Surface", 320, 240, D9FMT_A8R8G8B8));
    ASSERT_EQ(Graphics_D3D9_StateCache_SetRenderTarget(second, 1), 0);
    // The blend mode, alpha test and second render target set here all differ from what a pass
    // sets, so a restored value cannot be mistaken for one that never changed.
    Graphics_SetBlendMode(MEMIMG_BLEND_ALPHA, 128);
    Graphics_SetSamplingMode(0);
    Graphics_SetAlphaTest(4, 20);
    FILTER_INFO outer{}, inner{};
    FILTER_PARAMS params{};
    outer.Type = inner.Type = FILTER_INVERT;
    const int depthSets = fake_.Count("SetDepthStencilSurface");
    ASSERT_EQ(Filter_BeginPass_HW(&outer, &params), 0);
    EXPECT_EQ(outer.WorkImageFlag, 1);
    EXPECT_EQ(D3D9State.RenderTargets[1], nullptr) << "only render target 0 during the passes";
    EXPECT_EQ(GraphicsState.Draw.BlendMode, 14);
    EXPECT_EQ(GraphicsState.Draw.DrawMode, 1);
    EXPECT_EQ(GraphicsState.Draw.AlphaTestMode, 8);
    // A filter inside the first one's passes keeps its own record.
    Graphics_SetBlendMode(MEMIMG_BLEND_ADD, 77);
    ASSERT_EQ(Filter_BeginPass_HW(&inner, &params), 0);
    EXPECT_EQ(Filter_D3D9_SavedDrawParamsDepth(), 2);
    ASSERT_EQ(Filter_EndPass_HW(), 0);
    EXPECT_EQ(GraphicsState.Draw.BlendMode, MEMIMG_BLEND_ADD) << "the inner filter restores the outer pass's state";
    EXPECT_EQ(GraphicsState.Draw.BlendParam, 77);
    // Records come off in reverse order, so this second end restores the state from before the
    // outer begin.
    ASSERT_EQ(Filter_EndPass_HW(), 0);
    EXPECT_EQ(Filter_D3D9_SavedDrawParamsDepth(), 0);
    EXPECT_EQ(GraphicsState.Draw.BlendMode, MEMIMG_BLEND_ALPHA);
    EXPECT_EQ(GraphicsState.Draw.BlendParam, 128);
    EXPECT_EQ(GraphicsState.Draw.DrawMode, 0);
    EXPECT_EQ(GraphicsState.Draw.AlphaTestMode, 4);
    EXPECT_EQ(GraphicsState.Draw.AlphaTestRef, 20);
    EXPECT_EQ(D3D9State.RenderTargets[1], second);
    // Two begins and two ends at one call each make the four.
    EXPECT_EQ(fake_.Count("SetDepthStencilSurface"), depthSets + 4) << "none for each call's passes, then back";
    // An end without a begin changes nothing.
    EXPECT_EQ(Filter_EndPass_HW(), 0);
    EXPECT_EQ(Filter_D3D9_SavedDrawParamsDepth(), 0);
}

}  // namespace
