// The Direct3D 11 device's own changes on the real device (under Wine:
// llvmpipe): a restore forced in the middle of a scene in which a graph
// filter, a shadow map drawn into, a user shader, a model and a graph made
// from an image are alive and in use gives the frame drawn before it, pixel
// for pixel; and a full-screen
// swap chain (resolution kind 1) leaves full screen when the window loses
// activation and takes it again on activation.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// The platform's headers first: the test files are compiled several to a
// unit, and once the graph filter's names are in the global namespace (an
// earlier file's using-directive) the platform's media headers, which a
// later file includes, would clash with them.
#include "Windows/TvWinAPI.h"
// (the library's own after)
#include "ImageWriter.h"
#include "Library/Main/ModelSceneSupport.h"
#include "Library/Main/Windows/DeviceSceneWin.h"
#include "Support/TestLog.h"
#include "TvD3D11Pipeline.h"
#include "TvD3D11Target.h"
#include "TvGraphFilter.h"
#include "TvGraphFilterHwPass.h"
#include "TvModelBackend.h"
#include "TvSystem.h"
#include "TvWindow.h"

using namespace Tovix;

namespace {

constexpr int D11RW_WIDTH = DEVICE_SCENE_WIDTH, D11RW_HEIGHT = DEVICE_SCENE_HEIGHT;
constexpr int D11RW_GRAPH = 32;  // the checker's size, and of the graphs made from it

// The model scene's checker, loaded as a game loads its pictures (from an
// image file's bytes), so that the front end fills it again after the
// restore.
int D11rwLoadChecker() {
    constexpr int CELL = 8;
    std::vector<ImageWriter::Bytes> rows;
    for (int y = 0; y < D11RW_GRAPH; ++y) {
        ImageWriter::Bytes row;
        for (int x = 0; x < D11RW_GRAPH; ++x) {
            const bool light = (x / CELL + y / CELL) % 2 != 0;
            row.insert(row.end(), {uint8_t(light ? 0xF0 : 0x40), uint8_t(light ? 0xC0 : 0x60), uint8_t(light ? 0x40 : 0xE0)});
        }
        rows.push_back(row);
    }
    const ImageWriter::Bytes png = ImageWriter::PngSimple(D11RW_GRAPH, D11RW_GRAPH, 8, 2, rows, {0});
    return Graphics_Image_GraphFromMemory(png.data(), int(png.size()), nullptr, 0, 1, 0);
}

// A graph made from an image in memory: the front end keeps a copy of the
// image and fills the graph again from it after the restore.
int D11rwGraphFromImage() {
    BASEIMAGE image{};
    if (BaseImage_CreateXrgb8(D11RW_GRAPH, D11RW_GRAPH, &image) != 0) return -1;
    BaseImage_Fill(&image, 0x33, 0x66, 0xCC, 0xFF);
    const int graph = Graphics_Image_GraphFromBaseImageSimple(&image);
    BaseImage_Release(&image);
    return graph;
}

const D3D11_GRAPH_TEXTURE* D11rwTexture(int graph) {
    const GRAPH_HANDLE* entry = Graphics_GetGraphEntry(graph, nullptr);
    return entry != nullptr ? D3D11_PieceTexture(entry->DrawPieces[0].TexturePiece) : nullptr;
}

// A whole texture into a drawable graph through a pixel shader of our own
// (null: the plain copy), as the filters' passes draw.
int D11rwCopyInto(D3D11_TEXTURE2D* texture, D3D11_SRV* view, int graph, D3D11_PIXEL_SHADER* shader) {
    const D3D11_GRAPH_TEXTURE* to = D11rwTexture(graph);
    if (texture == nullptr || view == nullptr || to == nullptr || to->RenderViews == nullptr) return -1;
    D3D11_STRETCH_COPY copy{};
    copy.Source = texture;
    copy.SourceView = view;
    copy.Destination = to->Texture;
    copy.DestinationView = to->RenderViews[0];
    copy.PixelShader = shader;
    return Graphics_D3D11_StretchCopy(copy);
}

class D3D11RestoreWin : public ::testing::Test {
protected:
    GraphicsTest_BackendTable backend_{GRAPHICS_API_D3D11};
    // The background the test sets outlives the library's end; the suites
    // after this one share the process under Wine.
    const SCREEN_SETTINGS keptBackground_ = GraphicsState.Screen;

    void SetUp() override {
        backend_.Table = Graphics_D3D11_MakeBackendTable();
        DeviceScene_StartD3D11();
    }
    void TearDown() override {
        DeviceScene_StopLibrary();
        SCREEN_SETTINGS& screen = GraphicsState.Screen;
        screen.BackgroundColorSet = keptBackground_.BackgroundColorSet;
        screen.BackgroundRed = keptBackground_.BackgroundRed;
        screen.BackgroundGreen = keptBackground_.BackgroundGreen;
        screen.BackgroundBlue = keptBackground_.BackgroundBlue;
    }

    // The shadow map the 3D set-up draws into, made on the device as the
    // back end makes any (nothing in the system creates them).
    static int MakeShadowMap() {
        const int handle = Handle_Add(HANDLE_TYPE_SHADOWMAP, 0, -1);
        SHADOWMAP_HANDLE* record = Graphics_GetShadowMapEntry(handle, nullptr);
        if (record == nullptr) return -1;
        record->Width = record->Height = D11RW_GRAPH;
        record->BitDepth = 32;
        return Graphics_D3D11_ShadowMap_Create_PF(record, nullptr) == 0 ? handle : -1;
    }

    struct Objects {
        int Checker = -1, Filtered = -1, Inverted = -1, ShadowShown = -1, ShadowMap = -1, UserShader = -1;
        int FromImage = -1;
        ModelScene::Scene Scene;
    };

    // One frame: the filter, the user shader and the shadow map each fill a
    // graph, then the model and the three graphs go to the screen.
    static std::vector<uint32_t> DrawFrame(const Objects& o) {
        EXPECT_EQ(Filter_ApplyBlt(o.Checker, o.Filtered, FILTER_MONO, 40, -60), 0);
        const D3D11_GRAPH_TEXTURE* checker = D11rwTexture(o.Checker);
        EXPECT_EQ(D11rwCopyInto(checker->Texture, checker->ShaderView, o.Inverted,
                                Graphics_D3D11_Shader_PixelObject(Graphics_GetShaderEntry(o.UserShader, nullptr))),
                  0);
        EXPECT_EQ(Graphics_SelectDrawScreen(o.ShadowMap), 0);
        EXPECT_EQ(Graphics_ClearDrawScreenWhole(), 0);
        EXPECT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
        const D3D11_SHADOWMAP_OBJECTS* shadow =
            Graphics_D3D11_ShadowMapObjects(Graphics_GetShadowMapEntry(o.ShadowMap, nullptr));
        EXPECT_EQ(D11rwCopyInto(shadow->Texture, shadow->ShaderView, o.ShadowShown, nullptr), 0);

        EXPECT_EQ(Graphics_ClearDrawScreenWhole(), 0);
        EXPECT_EQ(MDL_RenderModel(o.Scene.Built.Model), 0);
        EXPECT_EQ(Graphics_DrawImage_At(240, 10, o.Filtered, 0), 0);
        EXPECT_EQ(Graphics_DrawImage_At(240, 60, o.Inverted, 0), 0);
        EXPECT_EQ(Graphics_DrawImage_At(240, 110, o.ShadowShown, 0), 0);
        EXPECT_EQ(Graphics_DrawImage_At(240, 160, o.FromImage, 0), 0);
        EXPECT_EQ(Graphics_D3D11_FlushBatch(-1, 0), 0);
        return TestPlatform_ReadBackScreen(D11RW_WIDTH, D11RW_HEIGHT);
    }
};

TEST_F(D3D11RestoreWin, TheFrameAfterARestoreInTheMiddleOfASceneIsTheFrameBefore) {
    TestLog log("d3d11-restore-win");
    Graphics_SetBackgroundColor(64, 64, 64);
    Objects o;
    o.Checker = D11rwLoadChecker();
    o.Filtered = Graphics_Image_CreateDrawableScreen(D11RW_GRAPH, D11RW_GRAPH, 1);
    o.Inverted = Graphics_Image_CreateDrawableScreen(D11RW_GRAPH, D11RW_GRAPH, 1);
    o.ShadowShown = Graphics_Image_CreateDrawableScreen(D11RW_GRAPH, D11RW_GRAPH, 1);
    o.ShadowMap = MakeShadowMap();
    o.UserShader = Filter_D3D11_LoadShader("Invert.pso", GRAPHICS_SHADER_PIXEL);
    o.FromImage = D11rwGraphFromImage();
    for (int handle : {o.Checker, o.Filtered, o.Inverted, o.ShadowShown, o.ShadowMap, o.UserShader, o.FromImage})
        ASSERT_GE(handle, 0);
    o.Scene = ModelScene::Build(o.Checker);
    ModelScene::Bend(&o.Scene, 0.5f);
    ASSERT_EQ(MDL_PF_SetupVertexBuffers(o.Scene.Built.BaseHandle, 0, 0), 0);

    const std::vector<uint32_t> before = DrawFrame(o);
    ASSERT_EQ(before.size(), size_t(D11RW_WIDTH * D11RW_HEIGHT));
    ASSERT_EQ(Graphics_RestoreGraphicsSystem(), 0);
    EXPECT_EQ(log.Count("グラフィックの復帰が完了しました"), 1u) << "the device was made again and the graphs refilled";
    const std::vector<uint32_t> after = DrawFrame(o);
    ASSERT_EQ(after.size(), before.size());

    int differing = 0, firstX = -1, firstY = -1;
    for (size_t i = 0; i < before.size(); ++i) {
        if ((before[i] & 0xFFFFFF) == (after[i] & 0xFFFFFF)) continue;
        if (differing++ == 0) firstX = int(i % D11RW_WIDTH), firstY = int(i / D11RW_WIDTH);
    }
    EXPECT_EQ(differing, 0) << "first at " << firstX << "," << firstY;
    // The frame shows every part: not a frame of background both times.
    const auto pixel = [&](int x, int y) { return after[size_t(y) * D11RW_WIDTH + x] & 0xFFFFFF; };
    const uint32_t background = 0x404040;
    for (const auto& at : {std::pair<int, int>{244, 14}, {244, 64}, {244, 114}, {244, 164}})
        EXPECT_NE(pixel(at.first, at.second), background) << at.first << "," << at.second;
    int model = 0;
    for (int y = 0; y < D11RW_HEIGHT; ++y)
        for (int x = 0; x < 230; ++x) model += pixel(x, y) != background ? 1 : 0;
    EXPECT_GT(model, 1000) << "the model, left of the graphs";
    EXPECT_EQ(pixel(244, 64), 0xBF9F1Fu) << "the user shader inverts the checker's blue";
    EXPECT_NE(pixel(244, 14), pixel(244, 64)) << "the filter's and the user shader's graphs differ";
    EXPECT_EQ(pixel(244, 164), 0x3366CCu) << "the graph made from an image, filled again from its copy";
}

// ---------------------------------------------------------------------------
// Full screen and activation.

class D3D11FullScreenWin : public ::testing::Test {
protected:
    GraphicsTest_BackendTable backend_{GRAPHICS_API_D3D11};
    const int keptKind_ = GraphicsState.Screen.FullScreenResolutionKind;

    void SetUp() override {
        backend_.Table = Graphics_D3D11_MakeBackendTable();
        ASSERT_EQ(Graphics_SetDeviceKind(3), 0);
        ASSERT_EQ(Graphics_SetHardwareRenderingFlag(1), 0);
        ASSERT_EQ(Graphics_AllowDirect3D11(1), 0);
        ASSERT_EQ(Graphics_SetScreenMode(640, 480, 32, 60), 0);
        ASSERT_EQ(Graphics_SetFullScreenResolutionKind(1), 0);
        ASSERT_EQ(Window_SetWindowModeFlag(0), 0);
        ASSERT_EQ(System_Initialize(), 0);
        ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D11);
    }
    void TearDown() override {
        System_Terminate();
        System_ClearEndRequest();
        WindowState.QuitRequested = 0;
        Window_SetWindowModeFlag(1);
        Graphics_SetFullScreenResolutionKind(keptKind_);
        GraphicsState.Screen.CurrentFullScreenKind = keptKind_;
        TestPlatform_ForgetScreenMode();
    }
    // What the swap chain itself says: its GetFullscreenState, the twelfth
    // entry of its interface (after the three of every object, four of a
    // DXGI object, GetDevice, Present, GetBuffer and SetFullscreenState).
    // The call layer has no use for it; only this check asks.
    static int SwapChainFullScreen() {
        using GET_FULLSCREEN_STATE = int32_t(__stdcall*)(void* chain, int32_t* state, void** output);
        constexpr int GET_FULLSCREEN_STATE_ENTRY = 11;
        void* chain = D3D11State.Windows[0].SwapChain;
        if (chain == nullptr) return -1;
        auto get = reinterpret_cast<GET_FULLSCREEN_STATE>((*static_cast<void***>(chain))[GET_FULLSCREEN_STATE_ENTRY]);
        int32_t state = 0;
        return get(chain, &state, nullptr) < 0 ? -1 : state != 0 ? 1 : 0;
    }
};

TEST_F(D3D11FullScreenWin, TheSwapChainLeavesFullScreenOnDeactivationAndTakesItAgainOnActivation) {
    ASSERT_EQ(GraphicsState.Screen.CurrentFullScreenKind, 1);
    ASSERT_EQ(D3D11State.Main.FullScreenState, 1);
    EXPECT_EQ(SwapChainFullScreen(), 1);
    ASSERT_EQ(Graphics_D3D11_PresentFrame(), 0);
    WindowState.Active = 1;
    Window_ProcessActivation(0);
    EXPECT_EQ(D3D11State.Main.FullScreenState, 0);
    EXPECT_EQ(SwapChainFullScreen(), 0) << "inactive: the display is given back";
    EXPECT_EQ(Graphics_D3D11_PresentFrame(), 0);
    Window_ProcessActivation(1);
    EXPECT_EQ(D3D11State.Main.FullScreenState, 1);
    EXPECT_EQ(SwapChainFullScreen(), 1) << "active again: full screen again";
    EXPECT_EQ(Graphics_D3D11_PresentFrame(), 0);
}

}  // namespace
