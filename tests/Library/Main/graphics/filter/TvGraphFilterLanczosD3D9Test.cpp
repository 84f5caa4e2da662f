// Lanczos-3 on the recording Direct3D 9 device: the filter runs as two
// strips of tap vertices, the rows into a float work texture and then the
// columns into the destination, and falls back to a byte work texture on a
// device without float render targets. (What the two passes compute is
// checked against the CPU resampler in the shader tool's tests, and on a
// real device under Wine.) And a pass's pixel shader goes through the
// device-state cache, so the next ordinary draw's shader reaches the device.
#include <gtest/gtest.h>

#include <cstring>

#include "Library/Main/D3D11FakeCalls.h"
#include "Library/Main/D3D9BackEndFixture.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "Support/TestLog.h"
#include "TvGraphFilterHwPass.h"
#include "TvGraphicsD3D9Target.h"

using namespace Tovix;

namespace {

class FilterLanczosD3D9Test : public D3D9FilterFrontEnd {
protected:
    void Start(bool floatTargets) {
        if (floatTargets) fake_.TextureFormats.insert(D9FMT_A16B16G16R16F);
        StartFilters();
    }
    static int MakeDrawable(int width, int height) {
        GRAPH_CREATE_PARAMS params;
        Graphics_Image_InitRenderTargetSetupParams(&params, 32, 1);
        return Graphics_Image_CreateBlankGraph(&params, width, height, 1, 0, 0, 0, nullptr);
    }
    // A 64 x 32 source scaled into a 96 x 40 graph at (4, 2).
    int Scale() {
        const int source = MakeDrawable(64, 32), dest = MakeDrawable(128, 64);
        EXPECT_GE(source, 0);
        EXPECT_GE(dest, 0);
        fake_.Calls.clear();
        fake_.Draws = 0;
        FILTER_CALL call{};
        call.Source = source;
        call.Dest = dest;
        call.BlendGraph = -1;
        call.Type = FILTER_LANCZOS3;
        call.X2 = 64;
        call.Y2 = 32;
        call.DestX = 4;
        call.DestY = 2;
        FILTER_PARAMS params{};
        params.ScaledWidth = 96;
        params.ScaledHeight = 40;
        return Filter_DispatchUnpacked(&call, &params);
    }
    std::vector<FILTER_TAP_VERTEX> LastTaps() const {
        std::vector<FILTER_TAP_VERTEX> taps(fake_.LastDrawBytes.size() / sizeof(FILTER_TAP_VERTEX));
        if (!taps.empty()) std::memcpy(taps.data(), fake_.LastDrawBytes.data(), taps.size() * sizeof taps[0]);
        return taps;
    }
};

TEST_F(FilterLanczosD3D9Test, RowsGoThroughAFloatWorkTextureAndColumnsIntoTheDestination) {
    Start(true);
    ASSERT_EQ(Scale(), 0);
    EXPECT_EQ(fake_.Count("DrawPrimitiveUP 5 2 84"), 2) << "two strips of tap vertices";
    // 96 columns by the 32 rows of the source (all within three of it).
    EXPECT_EQ(fake_.Count("CreateTexture 128x32 usage 1 format 113"), 1) << "a float render target";
    const std::vector<FILTER_TAP_VERTEX> taps = LastTaps();
    ASSERT_EQ(taps.size(), 4u);
    // The columns: the destination rectangle, read from the work texture's
    // first 96 columns and rows 0-32, positions along the column less half
    // a texel.
    EXPECT_FLOAT_EQ(taps[0].X, 3.5f);
    EXPECT_FLOAT_EQ(taps[3].X, 99.5f);
    EXPECT_FLOAT_EQ(taps[3].Y, 41.5f);
    EXPECT_FLOAT_EQ(taps[3].Uv[0][0], 96.0f / 128.0f);
    EXPECT_FLOAT_EQ(taps[3].Uv[0][1], 32.0f / 32.0f);
    EXPECT_FLOAT_EQ(taps[0].Uv[1][0], -0.5f);
    EXPECT_FLOAT_EQ(taps[3].Uv[1][0], 31.5f);
    // A second call makes no new work texture.
    ASSERT_EQ(Scale(), 0);
    EXPECT_EQ(fake_.Count("CreateTexture 128x32"), 0);
}

TEST_F(FilterLanczosD3D9Test, WithoutFloatTargetsTheRowsGoThroughBytes) {
    TestLog log("FilterLanczosD3D9Bytes");
    Start(false);
    ASSERT_EQ(Scale(), 0);
    EXPECT_EQ(fake_.Count("DrawPrimitiveUP 5 2 84"), 2);
    EXPECT_EQ(fake_.Count("CreateTexture 128x32 usage 1 format 21"), 1) << "an A8R8G8B8 render target";
    EXPECT_NE(log.Text().find("作業用描画可能テクスチャの作成に失敗しました Size:128x32"), std::string::npos)
        << "the float texture's failure is logged";
}

// A filter pass set its shader behind the cache's back: the cache went on
// believing the last ordinary draw's shader bound, and the next draw with it
// went out with none (under Wine each picture filtered after the first was
// drawn as a plain white square).
TEST_F(FilterLanczosD3D9Test, AfterAFilterTheNextDrawsShaderReachesTheDevice) {
    Start(true);
    auto* ordinary = D3D9FakeAs<D3D9_PIXEL_SHADER>(fake_.Make("ps", 0, 0, 0));
    ASSERT_EQ(Graphics_D3D9_StateCache_SetPixelShader(ordinary), 0);
    const int graph = MakeDrawable(64, 32);
    ASSERT_GE(graph, 0);
    fake_.Calls.clear();
    ASSERT_EQ(Filter_Apply(graph, FILTER_INVERT), 0);
    EXPECT_EQ(fake_.Count("DrawPrimitiveUP"), 1);
    EXPECT_EQ(D3D9State.PixelShader, nullptr) << "the cache knows the pass left no shader bound";
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_D3D9_StateCache_SetPixelShader(ordinary), 0);
    EXPECT_EQ(fake_.Count("SetPixelShader ps"), 1);
}

}  // namespace
