// Every hardware filter that has a program, on a real Direct3D 11 and
// Direct3D 9 device (under Wine: wined3d on llvmpipe), against the CPU body
// of the same filter run on the same input: the CPU bodies are the oracle.
// After each filter a known scene is drawn again and must come out as it did
// before any filter ran, so a pass that leaves state behind shows.
// The platform's DirectShow declarations have a FILTER_INFO of their own:
// they are read before the library's, whichever test file shares this
// file's compile unit and reads them later.
#include "Windows/TvUseCDirectShow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Library/Main/GraphFilterScalingReference.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "Support/TestPlatform.h"
#include "TvD3D11.h"
#include "TvGraphFilter.h"
#include "TvGraphFilterHwPass.h"
#include "TvD3D11Pipeline.h"
#include "TvD3D9.h"
#include "TvD3D9Table.h"
#include "TvHandle.h"
#include "TvMemImg.h"
#include "TvSystem.h"
#include "TvWindow.h"

using namespace Tovix;

namespace {

constexpr int FHW_SCREEN_WIDTH = 320;
constexpr int FHW_SCREEN_HEIGHT = 240;
constexpr int FHW_WIDTH = 96;
constexpr int FHW_HEIGHT = 64;

// Colour ramps crossing each other, alpha rising across the image, and a
// few hard edges for the blur to smear.
BASEIMAGE FhwImage(int width, int height, int seed) {
    BASEIMAGE image{};
    EXPECT_EQ(BaseImage_CreateArgb8(width, height, &image), 0);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch);
        for (int x = 0; x < width; ++x) {
            const uint32_t r = uint32_t((x * 255) / std::max(1, width - 1));
            const uint32_t g = uint32_t((y * 255) / std::max(1, height - 1));
            const uint32_t b = ((x / 8 + y / 8 + uint32_t(seed)) % 2) != 0 ? 230u : 25u;
            const uint32_t a = uint32_t(40 + ((x + y * 3 + seed * 50) % 216));
            row[x] = a << 24 | (seed == 0 ? r : 255 - r) << 16 | g << 8 | b;
        }
    }
    return image;
}

int FhwMakeGraph(int width, int height, int seed) {
    GRAPH_CREATE_PARAMS params;
    Graphics_Image_InitRenderTargetSetupParams(&params, 32, 1);
    const int graph = Graphics_Image_CreateBlankGraph(&params, width, height, 1, 0, 0, 0, nullptr);
    if (graph < 0) return -1;
    BASEIMAGE image = FhwImage(width, height, seed);
    Graphics_Image_BlitBitmapOrBaseImageToGraph(nullptr, nullptr, nullptr, 0, &image, nullptr, 0, 0, graph);
    BaseImage_Release(&image);
    return graph;
}

// The graph's pixels as 0xAARRGGBB.
std::vector<uint32_t> FhwRead(int handle, int width, int height) {
    BASEIMAGE image{};
    const int32_t rect[4] = {0, 0, width, height};
    if (Filter_ReadGraphImage(handle, &image, rect) != 0) return {};
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(&pixels[size_t(y) * size_t(width)],
                    static_cast<const uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch, size_t(width) * 4);
    BaseImage_Release(&image);
    return pixels;
}

struct FHW_DIFFERENCE {
    int Largest = 0;
    int Differing = 0;  // pixels with any channel apart
};

FHW_DIFFERENCE FhwCompare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    FHW_DIFFERENCE d;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        int largest = 0;
        for (int shift = 0; shift < 32; shift += 8)
            largest = std::max(largest, std::abs(int((a[i] >> shift) & 255) - int((b[i] >> shift) & 255)));
        d.Largest = std::max(d.Largest, largest);
        d.Differing += largest > 0 ? 1 : 0;
    }
    return d;
}

void FhwKeep(const std::vector<uint32_t>& pixels, int width, int height, const std::string& name) {
    const char* directory = std::getenv("TOVIX_FILTER_SCENE_DIR");
    if (directory == nullptr || pixels.empty()) return;
    BASEIMAGE image{};
    if (BaseImage_CreateArgb8(width, height, &image) != 0) return;
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch,
                    &pixels[size_t(y) * size_t(width)], size_t(width) * 4);
    std::u16string path;
    for (const char* p = directory; *p != 0; ++p) path += char16_t(*p);
    for (char c : "/" + name + ".png") path += char16_t(c);
    BaseImage_SavePng(path.c_str(), &image, 6);
    BaseImage_Release(&image);
}

// A blend of the blend graph onto the graph in place, at a ratio of 200.
int FhwBlend(int graph, int blendGraph, int type, const int* select = nullptr) {
    FILTER_CALL call{};
    call.IsBlend = 1;
    call.Source = call.Dest = graph;
    call.BlendGraph = blendGraph;
    call.BlendRatio = 200;
    call.Type = type;
    call.X2 = FHW_WIDTH;
    call.Y2 = FHW_HEIGHT;
    FILTER_PARAMS params{};
    if (select != nullptr) std::copy(select, select + 4, params.RgbaMixSelect);
    return Filter_DispatchUnpacked(&call, &params);
}

struct FHW_CASE {
    const char* Name;
    int Tolerance;  // the largest channel difference allowed
    std::function<int(int graph, int blendGraph)> Run;
};

// Graphs some colour filters read besides their source, made with the
// library: the gradient map's 64 x 1 gradient and the YUV conversion's UV
// graph at half the size each way.
int FhwGradientGraph = -1;
int FhwUvGraph = -1;
constexpr int FHW_GRADIENT_WIDTH = 64;

const int FHW_SWAP[4] = {2, 1, 0, 3};
const int FHW_GENERAL[4] = {5, 0, 7, 2};
const int FHW_GREY[4] = {1, 1, 1, 6};
const int FHW_FROM_BLEND[4] = {6, 5, 4, 7};

// Tolerances: integer filters are within one step; the blend formulas that
// multiply and the Gaussian's float weights within two (measured: see the
// printed figures).
const FHW_CASE FHW_CASES[] = {
    {"Invert", 1, [](int g, int) { return Filter_Apply(g, FILTER_INVERT); }},
    {"InvertPremultiplied", 1,
     [](int g, int) { return Filter_Apply(g, FILTER_INVERT + FILTER_PREMULTIPLIED_OFFSET); }},
    {"Premultiply", 1, [](int g, int) { return Filter_Apply(g, FILTER_PREMULTIPLY_ALPHA); }},
    {"StraightAlpha", 1, [](int g, int) { return Filter_Apply(g, FILTER_INTERP_ALPHA); }},
    {"Mono", 1, [](int g, int) { return Filter_Apply(g, FILTER_MONO, 40, -60); }},
    {"Gauss8", 2, [](int g, int) { return Filter_Apply(g, FILTER_GAUSS, 8, 150); }},
    {"Gauss16", 2, [](int g, int) { return Filter_Apply(g, FILTER_GAUSS, 16, 300); }},
    {"Gauss32", 2, [](int g, int) { return Filter_Apply(g, FILTER_GAUSS, 32, 800); }},
    {"BlendNormal", 1, [](int g, int b) { return FhwBlend(g, b, GRAPH_BLEND_NORMAL); }},
    {"BlendMultiple", 2, [](int g, int b) { return FhwBlend(g, b, GRAPH_BLEND_MULTIPLE); }},
    {"BlendDifference", 1, [](int g, int b) { return FhwBlend(g, b, GRAPH_BLEND_DIFFERENCE); }},
    {"BlendAdd", 1, [](int g, int b) { return FhwBlend(g, b, GRAPH_BLEND_ADD); }},
    {"BlendScreen", 2, [](int g, int b) { return FhwBlend(g, b, GRAPH_BLEND_SCREEN); }},
    {"BlendDarken", 1, [](int g, int b) { return FhwBlend(g, b, GRAPH_BLEND_DARKEN); }},
    {"BlendLighten", 1, [](int g, int b) { return FhwBlend(g, b, GRAPH_BLEND_LIGHTEN); }},
    {"BrightClipLess", 1, [](int g, int) { return Filter_Apply(g, FILTER_BRIGHT_CLIP, 2, 120, 0); }},
    {"BrightClipFillGreater", 1,
     [](int g, int) { return Filter_Apply(g, FILTER_BRIGHT_CLIP, 5, 140, 1, 0x40FF80, 160); }},
    {"BrightnessScale", 4, [](int g, int) { return Filter_Apply(g, FILTER_BRIGHT_SCALE, 30, 200); }},
    {"Level", 1, [](int g, int) { return Filter_Apply(g, FILTER_LEVEL, 20, 230, 160, 10, 240); }},
    {"TwoColor", 1, [](int g, int) { return Filter_Apply(g, FILTER_TWO_COLOR, 110, 0x2060A0, 200, 0xF0C010, 90); }},
    {"TwoColorPremultiplied", 1,
     [](int g, int) {
         return Filter_Apply(g, FILTER_TWO_COLOR + FILTER_PREMULTIPLIED_OFFSET, 110, 0x2060A0, 200, 0xF0C010, 90);
     }},
    {"GradientMap", 1, [](int g, int) { return Filter_Apply(g, FILTER_GRADIENT_MAP, FhwGradientGraph, 0); }},
    {"GradientMapReversed", 1, [](int g, int) { return Filter_Apply(g, FILTER_GRADIENT_MAP, FhwGradientGraph, 1); }},
    // The top-left pixel of the generated image: (0, 0, 25) at alpha 40.
    {"Replacement", 0,
     [](int g, int) { return Filter_Apply(g, FILTER_REPLACEMENT, 0, 0, 25, 40, 200, 100, 50, 255); }},
    {"Hsb", 6, [](int g, int) { return Filter_Apply(g, FILTER_HSB, 0, 60, 40, 20); }},
    {"HsbPremultiplied", 4,
     [](int g, int) { return Filter_Apply(g, FILTER_HSB + FILTER_PREMULTIPLIED_OFFSET, 0, -100, -50, 30); }},
    {"HsbHueLock", 4, [](int g, int) { return Filter_Apply(g, FILTER_HSB, 1, 200, 20, -40); }},
    {"YuvToRgb", 1, [](int g, int) { return Filter_Apply(g, FILTER_YUV_TO_RGB_UV, FhwUvGraph); }},
    {"BlendOverlay", 2, [](int g, int b) { return FhwBlend(g, b, GRAPH_BLEND_OVERLAY); }},
    {"BlendDodge", 2, [](int g, int b) { return FhwBlend(g, b, GRAPH_BLEND_DODGE); }},
    {"BlendBurn", 2, [](int g, int b) { return FhwBlend(g, b, GRAPH_BLEND_BURN); }},
    {"BlendSoftLight", 2, [](int g, int b) { return FhwBlend(g, b, GRAPH_BLEND_SOFT_LIGHT); }},
    {"BlendHardLight", 2, [](int g, int b) { return FhwBlend(g, b, GRAPH_BLEND_HARD_LIGHT); }},
    {"BlendExclusion", 2, [](int g, int b) { return FhwBlend(g, b, GRAPH_BLEND_EXCLUSION); }},
    {"BlendNormalAlphaCh", 1, [](int g, int b) { return FhwBlend(g, b, GRAPH_BLEND_NORMAL_ALPHA_CH); }},
    {"BlendAddAlphaCh", 1, [](int g, int b) { return FhwBlend(g, b, GRAPH_BLEND_ADD_ALPHA_CH); }},
    {"BlendMultipleAOnly", 1, [](int g, int b) { return FhwBlend(g, b, GRAPH_BLEND_MULTIPLE_A_ONLY); }},
    {"BlendOverlayPremultiplied", 2,
     [](int g, int b) { return FhwBlend(g, b, GRAPH_BLEND_OVERLAY + GRAPH_BLEND_PREMULTIPLIED_OFFSET); }},
    {"SelectGeneral", 0, [](int g, int b) { return FhwBlend(g, b, GRAPH_BLEND_RGBA_MIX, FHW_GENERAL); }},
    {"SelectGrey", 0, [](int g, int b) { return FhwBlend(g, b, GRAPH_BLEND_RGBA_MIX, FHW_GREY); }},
    {"SelectSwapped", 0, [](int g, int b) { return FhwBlend(g, b, GRAPH_BLEND_RGBA_MIX, FHW_SWAP); }},
    {"SelectFromBlend", 0, [](int g, int b) { return FhwBlend(g, b, GRAPH_BLEND_RGBA_MIX, FHW_FROM_BLEND); }},
};

class FilterHwWin : public ::testing::TestWithParam<int> {
protected:
    GraphicsTest_BackendTable backend{GetParam()};
    void SetUp() override {
        backend.Table = GetParam() == GRAPHICS_API_D3D9 ? Graphics_D3D9_MakeBackendTable()
                                                        : Graphics_D3D11_MakeBackendTable();
    }
    void TearDown() override {
        GraphicsState.ShadersUsable = 0;
        System_Terminate();
        System_ClearEndRequest();
        WindowState.QuitRequested = 0;
        GraphicsState.NoHardwareRequest = 0;
        // The Direct3D 9 run forbids Direct3D 11 for the suites after it.
        GraphicsState.D3D11Forbidden = 0;
        MemImg_SetDefaultKind(0);
        TestPlatform_ForgetScreenMode();
    }
    void StartLibrary() {
        const bool d3d9 = GetParam() == GRAPHICS_API_D3D9;
        ASSERT_EQ(Graphics_SetDeviceKind(d3d9 ? 1 : 3), 0);
        ASSERT_EQ(Graphics_SetHardwareRenderingFlag(1), 0);
        ASSERT_EQ(Graphics_AllowDirect3D11(d3d9 ? 0 : 1), 0);
        ASSERT_EQ(Graphics_SetScreenMode(FHW_SCREEN_WIDTH, FHW_SCREEN_HEIGHT, 32, 60), 0);
        MemImg_SetDefaultKind(1);
        ASSERT_EQ(System_Initialize(), 0);
        ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
        ASSERT_EQ(GraphicsState.Api, GetParam());
    }
    const char* ApiName() const { return GetParam() == GRAPHICS_API_D3D9 ? "d3d9" : "d3d11"; }
};

// Alpha-blended, stretched and filled draws: what a filter's states would
// spoil if they stayed.
std::vector<uint32_t> FhwDrawKnownScene(int graph) {
    Graphics_ClearDrawScreenWhole();
    Graphics_SetBlendMode(MEMIMG_BLEND_ALPHA, 160);
    Graphics_DrawImage_At(10, 10, graph, 1);
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    Graphics_DrawImage_Stretch(120, 10, 300, 130, graph, 1);
    Graphics_DrawShape_Rect(20, 150, 90, 200, ColorCode_FromRgb(200, 90, 30), 1);
    const int32_t rect[4] = {0, 0, FHW_SCREEN_WIDTH, FHW_SCREEN_HEIGHT};
    BASEIMAGE image{};
    std::vector<uint32_t> pixels;
    if (Graphics_LockScreenImage(rect, &image, GRAPHICS_SCREEN_BACK, 0, 0, 1, 0) != 0) return pixels;
    for (int y = 0; y < FHW_SCREEN_HEIGHT; ++y)
        for (int x = 0; x < FHW_SCREEN_WIDTH; ++x) {
            uint32_t value = 0;
            std::memcpy(&value,
                        static_cast<const uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch +
                            x * image.Format.BytesPerPixel,
                        size_t(image.Format.BytesPerPixel));
            int r = 0, g = 0, b = 0, a = 0;
            ColorCode_ToRgba(&image.Format, value, &r, &g, &b, &a);
            pixels.push_back(uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
        }
    Graphics_UnlockScreenImage();
    return pixels;
}

TEST_P(FilterHwWin, EveryFilterWithAProgramMatchesItsCpuBodyAndLeavesNoStateBehind) {
    StartLibrary();
    const int sceneGraph = FhwMakeGraph(FHW_WIDTH, FHW_HEIGHT, 0);
    const std::vector<uint32_t> known = FhwDrawKnownScene(sceneGraph);
    ASSERT_FALSE(known.empty());
    const int blendGraph = FhwMakeGraph(FHW_WIDTH, FHW_HEIGHT, 1);
    FhwGradientGraph = FhwMakeGraph(FHW_GRADIENT_WIDTH, 1, 1);
    FhwUvGraph = FhwMakeGraph(FHW_WIDTH / 2, FHW_HEIGHT / 2, 1);
    for (const FHW_CASE& c : FHW_CASES) {
        const int device = FhwMakeGraph(FHW_WIDTH, FHW_HEIGHT, 0);
        const int cpu = FhwMakeGraph(FHW_WIDTH, FHW_HEIGHT, 0);
        ASSERT_GE(device, 0);
        ASSERT_GE(cpu, 0);
        GraphicsState.ShadersUsable = 1;
        EXPECT_EQ(c.Run(device, blendGraph), 0) << c.Name;
        GraphicsState.ShadersUsable = 0;
        EXPECT_EQ(c.Run(cpu, blendGraph), 0) << c.Name;
        const std::vector<uint32_t> onDevice = FhwRead(device, FHW_WIDTH, FHW_HEIGHT);
        const std::vector<uint32_t> onCpu = FhwRead(cpu, FHW_WIDTH, FHW_HEIGHT);
        ASSERT_EQ(onDevice.size(), onCpu.size()) << c.Name;
        const FHW_DIFFERENCE d = FhwCompare(onDevice, onCpu);
        std::printf("[filter %s %s] largest %d, pixels apart %d of %d\n", ApiName(), c.Name, d.Largest, d.Differing,
                    FHW_WIDTH * FHW_HEIGHT);
        EXPECT_LE(d.Largest, c.Tolerance) << c.Name;
        FhwKeep(onDevice, FHW_WIDTH, FHW_HEIGHT, std::string(ApiName()) + "-" + c.Name + "-device");
        FhwKeep(onCpu, FHW_WIDTH, FHW_HEIGHT, std::string(ApiName()) + "-" + c.Name + "-cpu");
        const std::vector<uint32_t> after = FhwDrawKnownScene(sceneGraph);
        EXPECT_EQ(FhwCompare(after, known).Largest, 0) << c.Name << " left state behind";
        Graphics_DeleteGraphHandle(device);
        Graphics_DeleteGraphHandle(cpu);
    }
}

// Scaling into a second graph, larger than the source (a 96 x 64 graph sits
// in a wider texture on Direct3D 9) and smaller than it (the whole source
// is scaled down, not cut to the destination), against the CPU resampler. Direct3D 9
// draws Lanczos-3 as two passes through a float work texture: its result is
// also held against Direct3D 11's one pass (which runs first and keeps its
// results here).
std::map<std::string, std::vector<uint32_t>> FhwD3D11Scaled;

TEST_P(FilterHwWin, ScalingMatchesTheCpuResamplers) {
    StartLibrary();
    const int source = FhwMakeGraph(FHW_WIDTH, FHW_HEIGHT, 0);
    const std::vector<uint32_t> pixels = FhwRead(source, FHW_WIDTH, FHW_HEIGHT);
    const int sizes[][2] = {{144, 96}, {120, 70}, {64, 40}};
    for (int lanczos : {0, 1})
        for (const auto& size : sizes) {
            const int dest = FhwMakeGraph(size[0], size[1], 1);
            FILTER_CALL call{};
            call.Source = source;
            call.Dest = dest;
            call.BlendGraph = -1;
            call.Type = lanczos ? FILTER_LANCZOS3 : FILTER_BICUBIC;
            call.X2 = FHW_WIDTH;
            call.Y2 = FHW_HEIGHT;
            FILTER_PARAMS params{};
            params.ScaledWidth = size[0];
            params.ScaledHeight = size[1];
            GraphicsState.ShadersUsable = 1;
            const int result = Filter_DispatchUnpacked(&call, &params);
            GraphicsState.ShadersUsable = 0;
            const std::vector<uint32_t> got = FhwRead(dest, size[0], size[1]);
            const std::string name = std::string(lanczos ? "Lanczos3" : "Bicubic") + "-" + std::to_string(size[0]);
            EXPECT_EQ(result, 0) << name;
            const FHW_DIFFERENCE d = FhwCompare(got, ScResample(pixels, FHW_WIDTH, FHW_HEIGHT, size[0], size[1],
                                                                lanczos != 0));
            std::printf("[filter %s %s x%d] largest %d, pixels apart %d of %d\n", ApiName(), name.c_str(), size[1],
                        d.Largest, d.Differing, size[0] * size[1]);
            EXPECT_LE(d.Largest, 2) << name;
            if (GetParam() == GRAPHICS_API_D3D11) FhwD3D11Scaled[name] = got;
            const auto other = FhwD3D11Scaled.find(name);
            if (GetParam() == GRAPHICS_API_D3D9 && other != FhwD3D11Scaled.end()) {
                const FHW_DIFFERENCE devices = FhwCompare(got, other->second);
                std::printf("[filter %s against d3d11] largest %d, pixels apart %d\n", name.c_str(), devices.Largest,
                            devices.Differing);
                EXPECT_LE(devices.Largest, 2) << name;
            }
            FhwKeep(got, size[0], size[1], std::string(ApiName()) + "-" + name);
            Graphics_DeleteGraphHandle(dest);
        }
}

// The occlusion filter reads the depth graph's depth texture: a graph
// without one fails the filter on Direct3D 11 and changes nothing; on
// Direct3D 9 the filter draws nothing and reports 0, and the graph must not
// receive a work texture's stale contents.
TEST_P(FilterHwWin, OcclusionWithoutADepthTextureLeavesTheGraph) {
    StartLibrary();
    const int graph = FhwMakeGraph(FHW_WIDTH, FHW_HEIGHT, 0);
    const std::vector<uint32_t> before = FhwRead(graph, FHW_WIDTH, FHW_HEIGHT);
    GraphicsState.ShadersUsable = 1;
    EXPECT_EQ(Filter_Apply(graph, FILTER_SSAO, graph, 1.0, 0.02, 1.0, 0.0, 0, 1.0),
              GetParam() == GRAPHICS_API_D3D9 ? 0 : -1);
    EXPECT_EQ(FhwCompare(FhwRead(graph, FHW_WIDTH, FHW_HEIGHT), before).Largest, 0);
    // Nor does the float colour scale, which Direct3D 9 has no pass for.
    if (GetParam() == GRAPHICS_API_D3D9) {
        EXPECT_EQ(Filter_Apply(graph, FILTER_FLOAT_COLOR_SCALE, 2.0, 2.0, 2.0, 1.0, 0.1, 0.1, 0.1, 0.0), 0);
        EXPECT_EQ(FhwCompare(FhwRead(graph, FHW_WIDTH, FHW_HEIGHT), before).Largest, 0);
    }
    GraphicsState.ShadersUsable = 0;
}

// A shadow map as both ends of an in-place Gaussian blur. Nothing in the
// library makes shadow maps yet, so the test makes the record and lends it
// a drawable graph's texture: pass 0 writes a work texture, pass 1 the
// shadow map itself, and the graph must hold the CPU blur of its pixels.
TEST_P(FilterHwWin, AShadowMapIsBlurredInPlace) {
    StartLibrary();
    constexpr int SIDE = 64;  // one whole texture on both devices
    const int lender = FhwMakeGraph(SIDE, SIDE, 0);
    const int cpu = FhwMakeGraph(SIDE, SIDE, 0);
    GRAPH_HANDLE* graph = Graphics_GetGraphEntry(lender, nullptr);
    ASSERT_NE(graph, nullptr);
    GRAPH_TEXTURE_PIECE* piece = graph->DrawPieces[0].TexturePiece;
    D3D11_SHADOWMAP_OBJECTS d3d11{};
    D3D9_SHADOWMAP_SURFACE d3d9{};
    if (GetParam() == GRAPHICS_API_D3D11) {
        const D3D11_GRAPH_TEXTURE* objects = D3D11_PieceTexture(piece);
        d3d11 = {objects->Texture, objects->ShaderView, objects->RenderViews[0], nullptr, nullptr};
    } else {
        const D3D9_PIECE_OBJECTS* objects = Graphics_D3D9_PieceObjects(piece);
        d3d9 = {objects->Texture, objects->Surfaces[0], nullptr};
    }
    const int shadowMap = Handle_Add(HANDLE_TYPE_SHADOWMAP, 0, -1);
    ASSERT_GE(shadowMap, 0);
    SHADOWMAP_HANDLE* record = Graphics_GetShadowMapEntry(shadowMap, nullptr);
    record->Width = record->Height = SIDE;
    record->BackendData = GetParam() == GRAPHICS_API_D3D11 ? static_cast<void*>(&d3d11) : static_cast<void*>(&d3d9);
    GraphicsState.ShadersUsable = 1;
    EXPECT_EQ(Filter_Apply(shadowMap, FILTER_GAUSS, 8, 150), 0);
    GraphicsState.ShadersUsable = 0;
    EXPECT_EQ(Filter_Apply(cpu, FILTER_GAUSS, 8, 150), 0);
    const std::vector<uint32_t> got = FhwRead(lender, SIDE, SIDE);
    const FHW_DIFFERENCE d = FhwCompare(got, FhwRead(cpu, SIDE, SIDE));
    std::printf("[filter %s ShadowMapGauss8] largest %d, pixels apart %d of %d\n", ApiName(), d.Largest,
                d.Differing, SIDE * SIDE);
    EXPECT_GT(FhwCompare(got, FhwRead(FhwMakeGraph(SIDE, SIDE, 0), SIDE, SIDE)).Largest, 16) << "blurred at all";
    EXPECT_LE(d.Largest, 2);
    FhwKeep(got, SIDE, SIDE, std::string(ApiName()) + "-ShadowMapGauss8");
    record->BackendData = nullptr;
    Handle_Delete(shadowMap);
}

// The figures: a 640 x 480 Gaussian blur of strength 8 and a hue,
// saturation and brightness pass over the same graph, on the device and on
// the CPU (information only: llvmpipe).
TEST_P(FilterHwWin, TimesOfALargeBlurAndAnHsbPass) {
    StartLibrary();
    const int graph = FhwMakeGraph(640, 480, 0);
    ASSERT_GE(graph, 0);
    const struct {
        const char* Name;
        std::function<int()> Run;
    } filters[] = {
        {"Gaussian", [graph] { return Filter_Apply(graph, FILTER_GAUSS, 16, 800); }},
        {"HSB", [graph] { return Filter_ApplyHsb(graph, 0, 90, 40, 20); }},
    };
    for (const auto& filter : filters)
        for (int shaders : {1, 0}) {
            GraphicsState.ShadersUsable = shaders;
            ASSERT_EQ(filter.Run(), 0) << filter.Name;  // the first call makes the work textures
            const int runs = 5;
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < runs; ++i) filter.Run();
            FhwRead(graph, 1, 1);  // waits for the device
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / runs;
            std::printf("[filter timing %s] 640x480 %s, %s: %.2f ms a call\n", ApiName(), filter.Name,
                        shaders ? "device" : "cpu", ms);
        }
    GraphicsState.ShadersUsable = 0;
}

// A tile cut from a loaded graph, filtered into a drawable one. On the
// plain Direct3D 9 device of kind 1 the loaded graph sits in the managed
// pool, which StretchRect refuses: the tile is drawn into the work texture
// instead. Against the CPU body of the same filter.
TEST_P(FilterHwWin, ATileOfALoadedGraphFiltersLikeTheCpu) {
    StartLibrary();
    if (GetParam() == GRAPHICS_API_D3D9) ASSERT_EQ(D3D9Objects.Direct3DEx, nullptr) << "kind 1: the plain device";
    GRAPH_CREATE_PARAMS params;
    Graphics_Image_InitGraphSetupParams(&params, 32, 1, 0);
    const int loaded = Graphics_Image_CreateBlankGraph(&params, FHW_WIDTH, FHW_HEIGHT, 1, 0, 0, 0, nullptr);
    ASSERT_GE(loaded, 0);
    BASEIMAGE image = FhwImage(FHW_WIDTH, FHW_HEIGHT, 0);
    Graphics_Image_BlitBitmapOrBaseImageToGraph(nullptr, nullptr, nullptr, 0, &image, nullptr, 0, 0, loaded);
    BaseImage_Release(&image);
    constexpr int TILE_X = 16, TILE_Y = 8, TILE_W = 48, TILE_H = 32;
    const int tile = Graphics_DeriveGraph(TILE_X, TILE_Y, TILE_W, TILE_H, loaded);
    ASSERT_GE(tile, 0);
    const int device = FhwMakeGraph(TILE_W, TILE_H, 1), cpu = FhwMakeGraph(TILE_W, TILE_H, 1);
    GraphicsState.ShadersUsable = 1;
    EXPECT_EQ(Filter_ApplyBlt(tile, device, FILTER_INVERT), 0);
    GraphicsState.ShadersUsable = 0;
    EXPECT_EQ(Filter_ApplyBlt(tile, cpu, FILTER_INVERT), 0);
    const std::vector<uint32_t> onDevice = FhwRead(device, TILE_W, TILE_H), onCpu = FhwRead(cpu, TILE_W, TILE_H);
    ASSERT_EQ(onDevice.size(), size_t(TILE_W * TILE_H));
    ASSERT_EQ(onDevice.size(), onCpu.size());
    const FHW_DIFFERENCE d = FhwCompare(onDevice, onCpu);
    std::printf("[filter %s tile of a loaded graph] largest %d, pixels apart %d\n", ApiName(), d.Largest, d.Differing);
    FhwKeep(onDevice, TILE_W, TILE_H, std::string(ApiName()) + "-tile-device");
    FhwKeep(onCpu, TILE_W, TILE_H, std::string(ApiName()) + "-tile-cpu");
    EXPECT_LE(d.Largest, 1);
}

INSTANTIATE_TEST_SUITE_P(BothDevices, FilterHwWin, ::testing::Values(GRAPHICS_API_D3D11, GRAPHICS_API_D3D9),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == GRAPHICS_API_D3D9 ? "Direct3D9" : "Direct3D11");
                         });

}  // namespace
