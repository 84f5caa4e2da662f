// The Direct3D 9 back end on the recording device, around start-up and the
// front end's entries: the full-brightness volume the shaders read, no
// vertex left pending by the start, the scissor that clips shapes and
// four-corner draws (also after a clear), the run offsets the calibration
// settles on (the whole cache sent first), the device's names and texture
// capabilities in the front end's record, the ellipse, the front end's own vertex and quad lists, the
// samplers' address modes and anisotropy, and a white pixel read back.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Library/Main/D3D9BackEndFixture.h"
#include "Library/Main/D3D9FakeDevice3D.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "Support/TestLog.h"
#include "TvD3D11.h"
#include "TvD3D9.h"
#include "TvGraphicsD3D9State3D.h"
#include "TvGraphicsHardware.h"

using namespace Tovix;

namespace {

class D3D9StartCheck : public D3D9BackEndFixture {
protected:
    // The device call last made before call `end` whose line starts so.
    std::string LastCallBefore(size_t end, const std::string& prefix) const {
        for (size_t i = end; i-- > 0;)
            if (fake_.Calls[i].compare(0, prefix.size(), prefix) == 0) return fake_.Calls[i];
        return std::string();
    }
    std::vector<size_t> DrawCalls() const {
        std::vector<size_t> draws;
        for (size_t i = 0; i < fake_.Calls.size(); ++i)
            if (fake_.Calls[i].compare(0, 15, "DrawPrimitiveUP") == 0 ||
                fake_.Calls[i].compare(0, 22, "DrawIndexedPrimitiveUP") == 0)
                draws.push_back(i);
        return draws;
    }
    static void SetArea(int left, int top, int right, int bottom) {
        const int32_t area[4] = {left, top, right, bottom};
        std::memcpy(GraphicsState.Draw.DrawArea, area, sizeof area);
    }
};

// Texel (x, y, z) of the fake's volume as blue, green, red, alpha.
std::vector<uint8_t> D9cVolumeTexel(const D3D9FakeObject* volume, int x, int y, int z) {
    const size_t at = (size_t(z) * volume->Height + size_t(y)) * size_t(volume->Pitch) + size_t(x) * 4;
    return std::vector<uint8_t>(volume->Pixels.begin() + ptrdiff_t(at), volume->Pixels.begin() + ptrdiff_t(at + 4));
}

TEST_F(D3D9StartCheck, TheVolumeHoldsEveryColourAtFullBrightnessAndGoesWithTheDevice) {
    fake_.VolumeTextures = true;
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(GraphicsState.ShadersUsable, 1);
    EXPECT_TRUE(fake_.Called("CreateVolumeTexture 128x128x128 format 22 pool 0"));
    EXPECT_TRUE(fake_.Called("CreateVolumeTexture 128x128x128 format 22 pool 2")) << "filled in system memory";
    const auto* volume = D3D9FakeOf(D3D9Objects.FullBrightVolume);
    ASSERT_NE(volume, nullptr);
    int liveVolumes = 0;
    for (const auto& o : fake_.Objects) liveVolumes += o->Kind == "Volume" && !o->Released;
    EXPECT_EQ(liveVolumes, 1) << "the source volume was given back";
    // Red grows with x, green with y, blue with z (two steps a texel); the
    // near-black corner below 16 in every channel is white.
    const std::vector<uint8_t> white{255, 255, 255, 255};
    EXPECT_EQ(D9cVolumeTexel(volume, 0, 0, 0), white);
    EXPECT_EQ(D9cVolumeTexel(volume, 7, 7, 7), white);
    EXPECT_EQ(D9cVolumeTexel(volume, 64, 0, 0), (std::vector<uint8_t>{0, 0, 255, 255})) << "pure red at full red";
    uint8_t r = 0, g = 0, b = 0;
    RGBToFullBrightRGB(20, 90, 200, &r, &g, &b);
    EXPECT_EQ(D9cVolumeTexel(volume, 10, 45, 100), (std::vector<uint8_t>{b, g, r, 255}));
    Graphics_D3D9_EndGraphics();
    EXPECT_EQ(D3D9Objects.FullBrightVolume, nullptr);
    EXPECT_EQ(fake_.LiveObjects(), 0);
}

TEST_F(D3D9StartCheck, AFailedVolumeIsLoggedAndTheStagePathNeedsNone) {
    {
        TestLog log("d3d9-volume-fails");
        ASSERT_EQ(Start(), 0) << "a device without volume textures starts without it";
        EXPECT_EQ(D3D9Objects.FullBrightVolume, nullptr);
        EXPECT_NE(log.Text().find("RGBカラーを輝度を最大にしたRGB値に変換するためのボリュームテクスチャの作成に失敗しました"),
                  std::string::npos);
        EXPECT_EQ(fake_.Count("CreateVolumeTexture"), 1) << "no source volume without its destination";
        Graphics_D3D9_EndGraphics();
        EXPECT_EQ(fake_.LiveObjects(), 0);
    }
    fake_.Calls.clear();
    fake_.Caps.PixelShaderVersion = 0xFFFF0101;
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(GraphicsState.ShadersUsable, 0);
    EXPECT_FALSE(fake_.Called("CreateVolumeTexture"));
}

// The start leaves the batch empty: the first flush draws nothing, and the
// first rectangle goes out alone as two triangles.
TEST_F(D3D9StartCheck, StartUpLeavesNoPointPendingAtTheOrigin) {
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(D3D9Batch.Count, 0);
    fake_.Calls.clear();
    EXPECT_EQ(Graphics_D3D9_FlushVertexBatch(0), 0);
    EXPECT_FALSE(fake_.Called("DrawPrimitiveUP"));
    ASSERT_EQ(Graphics_D3D9_DrawFilledRect(10, 10, 20, 20, 0xFFFFFF), 0);
    Graphics_D3D9_FlushVertexBatch(0);
    EXPECT_EQ(fake_.Count("DrawPrimitiveUP"), 1);
    EXPECT_TRUE(fake_.Called("DrawPrimitiveUP 4 2 28"));
    EXPECT_FALSE(fake_.Called("DrawPrimitiveUP 1 ")) << "no point list at all";
}

// Thick rings and four-corner draws are not clipped on the processor: the
// scissor rectangle of the draw area does it, so the test must be on at
// every such draw, a clear (which turns it off for itself) included, and
// even when the draw area the clear restores is refused.
TEST_F(D3D9StartCheck, ShapesAndFourCornerDrawsAreClippedByTheScissorAlsoAfterAClear) {
    D3D9FakeDevice3D indexedDraws;  // the four corners are no parallelogram: a mesh
    ASSERT_EQ(Start(), 0);
    D3D9FakeGraph graph(fake_, 32, 32, false);
    fake_.Calls.clear();
    SetArea(10, 10, 100, 80);
    ASSERT_EQ(Graphics_D3D9_ApplyDrawArea(), 0);
    ASSERT_EQ(Graphics_D3D9_ClearDrawScreen(nullptr), 0);
    ASSERT_EQ(Graphics_D3D9_DrawShape_CircleThick(12, 12, 40, 0xFFFFFF, 4), 0);
    ASSERT_EQ(Graphics_D3D9_DrawImageQuad(-50, -40, 300, 5, -20, 200, 260, 260, &graph.Graph, nullptr, 0, 0), 0);
    Graphics_D3D9_FlushVertexBatch(0);
    const std::vector<size_t> draws = DrawCalls();
    ASSERT_GE(draws.size(), 2u);
    for (size_t at : draws) {
        EXPECT_EQ(LastCallBefore(at, "SetRenderState 174 "), "SetRenderState 174 1") << fake_.Calls[at];
        EXPECT_EQ(LastCallBefore(at, "SetScissorRect"), "SetScissorRect 10,10,100,80") << fake_.Calls[at];
    }
    SetArea(10, 10, 10, 80);
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_D3D9_ClearDrawScreen(nullptr), 0);
    EXPECT_EQ(LastCallBefore(fake_.Calls.size(), "SetRenderState 174 "), "SetRenderState 174 1");
    EXPECT_EQ(D3D9State.RenderStates[D9RS_SCISSORTESTENABLE], 1u);
}

// The calibration reads two pixels of a small filled circle: the left one
// must stay dark and the right one lit. The pixels here come from a table
// of answers, one pair a try.
std::vector<std::pair<uint32_t, uint32_t>> D9cAnswers;
size_t D9cRead = 0;
uint32_t D9cPixel(int x, int) {
    const std::pair<uint32_t, uint32_t>& answer = D9cAnswers[(D9cRead++ / 2) % D9cAnswers.size()];
    return x < 16 ? answer.first : answer.second;
}

TEST_F(D3D9StartCheck, TheCalibrationKeepsHalfAPixelWhenTheCircleSitsRightAndTriesLessOtherwise) {
    ASSERT_EQ(Start(), 0);
    GraphicsTest_BackendTable table(GRAPHICS_API_D3D9);
    table.Table = GRAPHICS_BACKEND{};
    table.Table.GetPixel = D9cPixel;
    const int keptApi = GraphicsState.Api;
    GraphicsState.Api = GRAPHICS_API_D3D9;
    constexpr uint32_t DARK = 0xFF000000u, LIT = 0xFFFFFFFFu;
    const struct {
        std::vector<std::pair<uint32_t, uint32_t>> Answers;
        float OffsetX;
    } cases[] = {
        {{{DARK, LIT}}, -0.5f},
        {{{LIT, LIT}, {DARK, LIT}}, -0.1f},
        {{{DARK, DARK}, {DARK, DARK}, {DARK, LIT}}, 0.0f},
        {{{LIT, DARK}}, 0.0f},
    };
    for (const auto& c : cases) {
        D9cAnswers = c.Answers;
        D9cRead = 0;
        EXPECT_EQ(Graphics_D3D9_CalibrateDrawOffset(), 0);
        EXPECT_FLOAT_EQ(D3D9Objects.CircleOffsetX, c.OffsetX) << c.Answers.size();
        EXPECT_FLOAT_EQ(D3D9Objects.CircleOffsetY, -0.5f) << "the run end keeps its offset";
        EXPECT_LE(D9cRead, 6u) << "three tries at most";
    }
    GraphicsState.Api = keptApi;
}

// The calibration draws through the device's states as the cache holds
// them: the whole cache goes to the device before the first circle.
TEST_F(D3D9StartCheck, TheCalibrationSendsTheWholeCacheBeforeItsCircle) {
    ASSERT_EQ(Start(), 0);
    GraphicsTest_BackendTable table(GRAPHICS_API_D3D9);
    table.Table = GRAPHICS_BACKEND{};
    static size_t callsAtFirstRead;
    callsAtFirstRead = 0;
    table.Table.GetPixel = [](int x, int) -> uint32_t {
        if (callsAtFirstRead == 0) callsAtFirstRead = D3D9Fake->Calls.size();
        return x < 16 ? 0xFF000000u : 0xFFFFFFFFu;
    };
    const int keptApi = GraphicsState.Api;
    GraphicsState.Api = GRAPHICS_API_D3D9;
    // A state the cache holds that the device was never sent.
    D3D9State.RenderStates[D9RS_ZENABLE] = 1;
    fake_.Calls.clear();
    EXPECT_EQ(Graphics_D3D9_CalibrateDrawOffset(), 0);
    GraphicsState.Api = keptApi;
    ASSERT_GT(callsAtFirstRead, 0u);
    bool sent = false;
    for (size_t i = 0; i < callsAtFirstRead; ++i) sent = sent || fake_.Calls[i] == "SetRenderState 7 1";
    EXPECT_TRUE(sent) << "the cached depth test reached the device before the circle was read";
}

// What the device reports is kept in the front end's record: its names (and
// the interface's, once the device is made), the
// separate alpha blend, the format words, and sizes that are not powers of
// two where the device takes them under conditions (one piece of the
// graph's own size, a sub back buffer of the screen's).
TEST_F(D3D9StartCheck, TheDevicesNamesAndTextureCapabilitiesReachTheFrontEndsRecord) {
    const struct {
        uint32_t TextureCaps;
        int Piece;
        const char* SubBackBuffer;
    } cases[] = {
        {D9PTEXTURECAPS_POW2 | D9PTEXTURECAPS_NONPOW2CONDITIONAL, 100, "CreateTexture 640x480 usage 1 "},
        {D9PTEXTURECAPS_POW2, 128, "CreateTexture 1024x512 usage 1 "},
        {0, 100, "CreateTexture 640x480 usage 1 "},
    };
    for (const auto& c : cases) {
        fake_.Caps.TextureCaps = c.TextureCaps;
        fake_.Caps.PrimitiveMiscCaps |= D9PMISCCAPS_SEPARATEALPHABLEND;
        GraphicsState.SeparateAlphaBlend = 0;
        GraphicsState.DriverName[0] = GraphicsState.DeviceName[0] = GraphicsState.ApiName[0] = 0;
        ASSERT_EQ(Start(), 0);
        EXPECT_EQ(std::u16string(GraphicsState.ApiName), u"DirectX 9");
        EXPECT_EQ(std::u16string(GraphicsState.DriverName), u"fake.dll");
        EXPECT_EQ(std::u16string(GraphicsState.DeviceName), u"Recording device");
        EXPECT_EQ(GraphicsState.SeparateAlphaBlend, 1);
        EXPECT_EQ(GraphicsState.FormatFlags[0], 1);
        EXPECT_EQ(GraphicsState.FormatFlags[1], 0);
        EXPECT_EQ(GraphicsState.FormatFlags[2], 1);
        int16_t sizes[8] = {};
        ASSERT_EQ(Graphics_Image_ListTextureSizes(100, sizes, 0, 0), 1);
        EXPECT_EQ(sizes[0], c.Piece) << "caps " << c.TextureCaps;
        fake_.Calls.clear();
        ASSERT_EQ(Graphics_D3D9_SubBackBuffer_Create(), 0);
        EXPECT_TRUE(fake_.Called(c.SubBackBuffer)) << "caps " << c.TextureCaps;
        Graphics_D3D9_EndGraphics();
        ResetRecords();
    }
    fake_.Caps.PrimitiveMiscCaps &= ~uint32_t(D9PMISCCAPS_SEPARATEALPHABLEND);
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(GraphicsState.SeparateAlphaBlend, 0);
}

// Each row of a filled ellipse is one run (two vertices of a line list);
// the run ends after its last pixel.
TEST_F(D3D9StartCheck, AFilledEllipseIsOneRunARowAndAZeroRadiusDrawsNothing) {
    ASSERT_EQ(Start(), 0);
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_D3D9_DrawOval(50, 40, 4, 2, 0xFFFFFF, 1, 0, 0), 0);
    ASSERT_TRUE(fake_.Called("DrawPrimitiveUP 2 "));
    std::map<int, std::pair<float, float>> rows;
    for (size_t i = 0; i + 1 < fake_.LastDraw.size(); i += 2) {
        const int row = int(fake_.LastDraw[i].Y);
        EXPECT_EQ(rows.count(row), 0u) << "row " << row << " twice";
        rows[row] = {fake_.LastDraw[i].X, fake_.LastDraw[i + 1].X};
    }
    const std::map<int, std::pair<float, float>> expected = {
        {38, {49.0f, 52.0f}}, {39, {47.0f, 54.0f}}, {40, {46.0f, 55.0f}}, {41, {47.0f, 54.0f}}, {42, {49.0f, 52.0f}}};
    EXPECT_EQ(rows, expected);
    fake_.Calls.clear();
    EXPECT_EQ(Graphics_D3D9_DrawOval(50, 40, 0, 2, 0xFFFFFF, 1, 0, 0), -1);
    EXPECT_FALSE(fake_.Called("DrawPrimitiveUP"));
    ASSERT_EQ(Graphics_D3D9_DrawOval(50, 40, 4, 2, 0xFFFFFF, 0, 0, 0), 0);
    EXPECT_TRUE(fake_.Called("DrawPrimitiveUP 1 ")) << "an outline is points";
}

// The front end's vertex list goes out at once in its own primitive type,
// half a pixel over like every draw of this device; a quad list of a
// one-piece graph joins the batch as two triangles a quad.
TEST_F(D3D9StartCheck, TheFrontEndsListsDrawTheirOwnVerticesHalfAPixelOver) {
    ASSERT_EQ(Start(), 0);
    D3D9FakeGraph graph(fake_, 16, 16, true);
    VERTEX_2D fan[4]{};
    for (int i = 0; i < 4; ++i) {
        fan[i].X = float(10 + 5 * (i & 1));
        fan[i].Y = float(20 + 5 * (i >> 1));
        fan[i].Rhw = 1.0f;
    }
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_D3D9_DrawPrimitive2D(fan, 4, int(D9PT_TRIANGLESTRIP), &graph.Graph, 1, 0, 0, 0, 0), 0);
    EXPECT_TRUE(fake_.Called("DrawPrimitiveUP 5 2 28"));
    ASSERT_EQ(fake_.LastDraw.size(), 4u);
    EXPECT_FLOAT_EQ(fake_.LastDraw[3].X, 14.5f);
    EXPECT_FLOAT_EQ(fake_.LastDraw[3].Y, 24.5f);
    EXPECT_EQ(Graphics_D3D9_DrawPrimitive2D(fan, 3, int(D9PT_TRIANGLELIST), nullptr, 0, 0, 0, 0, 0), 0);
    EXPECT_TRUE(fake_.Called("DrawPrimitiveUP 4 1 28")) << "untextured";
    EXPECT_EQ(Graphics_D3D9_DrawPrimitive2D(fan, 4, 9, nullptr, 0, 0, 0, 0, 0), -1) << "no such primitive type";

    VERTEX_XYUV quads[8];
    for (int q = 0; q < 2; ++q)
        for (int c = 0; c < 4; ++c)
            quads[q * 4 + c] = {float(100 * q + 10 * (c & 1)), float(10 * (c >> 1)), 0.5f * float(c & 1),
                                0.5f * float(c >> 1)};
    GRAPH_QUAD_LIST list{2, quads, 0, 0};
    ASSERT_EQ(Graphics_D3D9_DrawImageQuadList(&list, &graph.Graph, nullptr), 0);
    Graphics_D3D9_FlushVertexBatch(0);
    ASSERT_EQ(fake_.LastDraw.size(), 12u);
    const int order[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 12; ++i) {
        const VERTEX_XYUV& from = quads[(i / 6) * 4 + order[i % 6]];
        EXPECT_FLOAT_EQ(fake_.LastDraw[size_t(i)].X, from.X - 0.5f) << i;
        EXPECT_FLOAT_EQ(fake_.LastDraw[size_t(i)].Y, from.Y - 0.5f) << i;
        EXPECT_FLOAT_EQ(fake_.LastDraw[size_t(i)].U, from.U) << i;
        EXPECT_FLOAT_EQ(fake_.LastDraw[size_t(i)].V, from.V) << i;
    }
    graph.Graph.DrawPieceCount = 2;
    EXPECT_EQ(Graphics_D3D9_DrawImageQuadList(&list, &graph.Graph, nullptr), -1) << "one piece only";
}

TEST_F(D3D9StartCheck, AddressModesAndAnisotropyReachTheSamplers) {
    fake_.Caps.MaxAnisotropy = 8;
    ASSERT_EQ(Start(), 0);
    fake_.Calls.clear();
    EXPECT_EQ(Graphics_D3D9_SetTextureAddressUV(1, 2, 3), 0);
    EXPECT_TRUE(fake_.Called("SetSamplerState 3 1 1"));
    EXPECT_TRUE(fake_.Called("SetSamplerState 3 2 2"));
    EXPECT_EQ(fake_.Count("SetSamplerState"), 2) << "one sampler";
    EXPECT_EQ(Graphics_D3D9_SetTextureAddressUV(4, 4, -1), 0);
    EXPECT_EQ(fake_.Count("SetSamplerState"), 2 + 3 * D3D9_SAMPLERS) << "every sampler, W with U and V";
    EXPECT_TRUE(fake_.Called("SetSamplerState 15 3 4")) << "one mode for both goes to W too";
    EXPECT_EQ(Graphics_D3D9_SetTextureAddressUV(1, 1, D3D9_SAMPLERS), -1);
    fake_.Calls.clear();
    EXPECT_EQ(Graphics_D3D9_SetMaxAnisotropy(16), 0);
    EXPECT_EQ(fake_.Count("SetSamplerState"), D3D9_SAMPLERS);
    EXPECT_TRUE(fake_.Called("SetSamplerState 15 10 8")) << "the device's maximum";
    EXPECT_EQ(Graphics_D3D9_SetMaxAnisotropy(0), 0);
    EXPECT_TRUE(fake_.Called("SetSamplerState 0 10 1")) << "at least 1";
}

// The start's lit-draw states, and the vertex shaders' four samplers clamp
// and point-sample (the device's own default wraps).
TEST_F(D3D9StartCheck, TheStartSetsTheLitStatesAndTheVertexSamplersClampAndPointSample) {
    ASSERT_EQ(Start(), 0);
    EXPECT_TRUE(fake_.Called("SetRenderState 143 1")) << "normals kept unit length";
    EXPECT_TRUE(fake_.Called("SetRenderState 147 0")) << "ambient from the material";
    for (int sampler = 257; sampler <= 260; ++sampler) {
        const std::string s = "SetSamplerState " + std::to_string(sampler) + " ";
        for (const char* state : {"1 3", "2 3", "3 3", "5 1", "6 1", "7 0"})
            EXPECT_TRUE(fake_.Called(s + state)) << s + state;
    }
}

// The cache starts from the device's material: asking for it again sends
// nothing, another one is sent.
TEST_F(D3D9StartCheck, TheCacheStartsFromTheDevicesMaterial) {
    D3D9FakeDevice3D device3D;
    device3D.Material = D3D9_MATERIAL{{0.5f, 0.5f, 0.5f, 1}, {0.25f, 0.25f, 0.25f, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 2};
    const D3D9_MATERIAL held = device3D.Material;
    Graphics_D3D9_State3D_Reset();  // as a start of the back end does
    ASSERT_EQ(Start(), 0);
    EXPECT_TRUE(fake_.Called("GetMaterial"));
    fake_.Calls.clear();
    EXPECT_EQ(Graphics_D3D9_StateCache_SetMaterial(held), 0);
    EXPECT_FALSE(fake_.Called("SetMaterial")) << "the device holds it";
    D3D9_MATERIAL other = held;
    other.Power = 8;
    EXPECT_EQ(Graphics_D3D9_StateCache_SetMaterial(other), 0);
    EXPECT_TRUE(fake_.Called("SetMaterial"));
}

// A model asks for its anisotropy sampler by sampler: the device never gets
// more than it can filter with, and -1 names every sampler.
TEST_F(D3D9StartCheck, EachSamplersAnisotropyStaysWithinTheDevicesMaximum) {
    fake_.Caps.MaxAnisotropy = 8;
    ASSERT_EQ(Start(), 0);
    fake_.Calls.clear();
    EXPECT_EQ(Graphics_D3D9_StateCache_SetMaxAnisotropy(64, 3), 0);
    EXPECT_TRUE(fake_.Called("SetSamplerState 3 10 8"));
    EXPECT_EQ(fake_.Count("SetSamplerState"), 1);
    EXPECT_EQ(Graphics_D3D9_StateCache_SetMaxAnisotropy(4, -1), 0);
    EXPECT_EQ(fake_.Count("SetSamplerState"), 1 + D3D9_SAMPLERS) << "every sampler";
    EXPECT_TRUE(fake_.Called("SetSamplerState 15 10 4"));
    EXPECT_EQ(Graphics_D3D9_StateCache_SetMaxAnisotropy(4, D3D9_SAMPLERS), -1);
    EXPECT_EQ(Graphics_D3D9_StateCache_SetMaxAnisotropy(4, -2), -1);
}

// A read pixel carries an opaque alpha: white is all bits, which a caller
// sees as -1.
TEST_F(D3D9StartCheck, AWhitePixelReadsAsMinusOne) {
    ASSERT_EQ(Start(), 0);
    GraphicsTest_BackendTable table(GRAPHICS_API_D3D9);
    table.Table.LockScreen = Graphics_D3D9_LockDrawScreen;
    table.Table.UnlockScreen = Graphics_D3D9_UnlockDrawScreen;
    const int keptApi = GraphicsState.Api;
    GraphicsState.Api = GRAPHICS_API_D3D9;
    GraphicsState.Draw.RenderTargets[0] = GRAPHICS_SCREEN_BACK;
    auto* back = D3D9FakeOf(D3D9Objects.BackBuffer);
    const uint32_t white = 0x00FFFFFF, grey = 0x00808080;
    std::memcpy(&back->Pixels[size_t(3) * size_t(back->Pitch) + 2 * 4], &white, 4);
    std::memcpy(&back->Pixels[size_t(3) * size_t(back->Pitch) + 4 * 4], &grey, 4);
    EXPECT_EQ(int32_t(Graphics_D3D9_ReadScreenPixel(2, 3)), -1);
    EXPECT_EQ(Graphics_D3D9_ReadScreenPixel(4, 3), 0xFF808080u);
    GraphicsState.Api = keptApi;
}

// A float screen reads through its channels: above 1.0 is full, below 0 is
// none, and a channel is scaled by 255 and truncated in between.
TEST_F(D3D9StartCheck, AHalfFloatScreenPixelIsClampedPerChannel) {
    ASSERT_EQ(Start(), 0);
    GraphicsTest_BackendTable table(GRAPHICS_API_D3D9);
    table.Table.LockScreen = Graphics_D3D9_LockDrawScreen;
    table.Table.UnlockScreen = Graphics_D3D9_UnlockDrawScreen;
    const int keptApi = GraphicsState.Api;
    GraphicsState.Api = GRAPHICS_API_D3D9;
    GraphicsState.Draw.RenderTargets[0] = GRAPHICS_SCREEN_BACK;
    D3D9_SURFACE* keptBack = D3D9Objects.BackBuffer;
    const uint32_t keptFormat = D3D9Objects.BackBufferFormat;
    auto* back = fake_.Make("BackBuffer", 8, 8, D9FMT_A16B16G16R16F);
    D3D9Objects.BackBuffer = D3D9FakeAs<D3D9_SURFACE>(back);
    D3D9Objects.BackBufferFormat = D9FMT_A16B16G16R16F;
    // Red 2.0, green -1.0, blue 0.5, alpha 1.0 as halves, at (1, 2).
    const uint16_t halves[4] = {0x4000, 0xBC00, 0x3800, 0x3C00};
    std::memcpy(&back->Pixels[size_t(2) * size_t(back->Pitch) + 1 * 8], halves, sizeof halves);
    EXPECT_EQ(Graphics_D3D9_ReadScreenPixel(1, 2), 0xFFFF007Fu);
    D3D9Objects.BackBuffer = keptBack;
    D3D9Objects.BackBufferFormat = keptFormat;
    GraphicsState.Api = keptApi;
}

// The device goes on the adapter that drives the chosen display's monitor
// (adapters are numbered apart from the display table); with no display
// chosen, or a monitor no adapter drives, on the default adapter. The
// format checks went to the default adapter whatever the device's was.
TEST_F(D3D9StartCheck, TheDeviceIsMadeOnTheAdapterOfTheChosenDisplay) {
    int monitors[2] = {};
    fake_.AdapterMonitors = {&monitors[1], &monitors[0]};
    SCREEN_SETTINGS& screen = GraphicsState.Screen;
    const struct {
        int Chosen, Index;
        uint32_t Adapter;
    } cases[] = {{1, 0, 1}, {1, 1, 0}, {0, 0, 0}, {1, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "chosen " << c.Chosen << ", display " << c.Index);
        // The back end's end frees the display table: each start has its own.
        ASSERT_EQ(Graphics_AllocateDisplayTable(2, 2), 0);
        screen.DisplayTable[0].Monitor = &monitors[0];
        screen.DisplayTable[1].Monitor = &monitors[1];
        screen.DisplayChosen = c.Chosen;
        screen.ChosenDisplayIndex = c.Index;
        fake_.LastAdapter = 99;
        fake_.AskedAdapters.clear();
        ASSERT_EQ(Start(), 0);
        EXPECT_EQ(fake_.LastAdapter, c.Adapter);
        // Its formats were asked of it, not of the default adapter.
        EXPECT_EQ(fake_.AskedAdapters, std::set<uint32_t>{c.Adapter});
        Graphics_D3D9_EndGraphics();
        EXPECT_EQ(screen.DisplayTable, nullptr);
        ResetRecords();
    }
    screen.DisplayChosen = screen.ChosenDisplayIndex = 0;
}

// A screen asking for eight samples on a device that takes four gets four
// (quality below the device's level count) written back; the depth buffer
// and the sub back buffer take them, the back buffer is not locked. Below
// shader model 2 the screen is not multisampled.
TEST_F(D3D9StartCheck, AMultisampledScreenIsFittedAndItsSurfacesTakeTheSamples) {
    SCREEN_SETTINGS& screen = GraphicsState.Screen;
    for (const int shaders : {1, 0}) {
        SCOPED_TRACE(shaders);
        TestLog log("d3d9screensamples");
        GraphicsState.ShadersUsable = shaders;
        screen.MultiSampleType = 8;
        screen.MultiSampleQuality = 9;
        fake_.Calls.clear();
        ASSERT_EQ(Start(), 0);
        EXPECT_EQ(screen.MultiSampleType, shaders ? 4 : 0);
        EXPECT_EQ(screen.MultiSampleQuality, shaders ? 3 : 0);
        EXPECT_EQ(fake_.Count("CreateDepthStencilSurface 1024x512 format 80 samples 4"), shaders ? 1 : 0);
        EXPECT_EQ(log.Count("フルシーンアンチエイリアスを使用する場合はバックバッファはロックできません"),
                  shaders ? 1u : 0u);
        D3D9Api_ReleaseObject(&D3D9Objects.SubBackBuffer);
        D3D9Api_ReleaseObject(&D3D9Objects.SubBackBufferTexture);
        ASSERT_EQ(Graphics_D3D9_SubBackBuffer_Create(), 0);
        EXPECT_EQ(fake_.Count("CreateRenderTarget 640x480 samples 4"), shaders ? 1 : 0);
        EXPECT_EQ(D3D9Objects.SubBackBufferTexture == nullptr, shaders == 1);
        Graphics_D3D9_EndGraphics();
        ResetRecords();
    }
    screen.MultiSampleType = screen.MultiSampleQuality = 0;
}

}  // namespace
