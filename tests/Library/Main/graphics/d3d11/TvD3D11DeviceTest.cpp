// The Direct3D 11 back end on the recording stand-in: start-up and release,
// the texture format table, the adapter choice, output windows and present,
// graphs uploaded and read back through the front end, and a restore whose
// new start fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Library/Main/D3D11FakeCalls.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "Support/TestLog.h"
#include "TvBaseImage.h"
#include "TvD3D11.h"
#include "TvD3D11Pipeline.h"

using namespace Tovix;

namespace {

// The screen and window settings the back end reads, put back afterwards.
class D3D11DeviceTest : public ::testing::Test {
protected:
    Fake11Scope fake;
    SCREEN_SETTINGS keptScreen = GraphicsState.Screen;
    int keptWindowMode = WindowState.Kept.WindowModeFlag;
    WINDOW_RECT keptClient = WindowState.ClientRect;

    void SetUp() override {
        GraphicsState.Screen.Width = 640;
        GraphicsState.Screen.Height = 480;
        GraphicsState.Screen.ColorBits = 32;
        WindowState.Kept.WindowModeFlag = 1;
        WindowState.ClientRect = {100, 100, 740, 580};
    }
    void TearDown() override {
        GraphicsState.Screen = keptScreen;
        WindowState.Kept.WindowModeFlag = keptWindowMode;
        WindowState.ClientRect = keptClient;
        GraphicsState.HardwareInUse = 0;
    }
};

TEST_F(D3D11DeviceTest, StartupMakesTheDeviceAndReleaseLeavesNothing) {
    TestLog log("D3D11DeviceStartup");
    ASSERT_EQ(Graphics_D3D11_Startup(), 0);
    EXPECT_EQ(GraphicsState.HardwareInUse, 1);
    EXPECT_EQ(D3D11State.WindowCount, 1);
    EXPECT_NE(D3D11State.Windows[0].BackBuffer, nullptr);
    EXPECT_NE(D3D11State.Main.DepthView, nullptr);
    EXPECT_EQ(Fake11CallCount("CreateSwapChainForHwnd"), 1);  // the newest factory makes the swap chain
    EXPECT_EQ(GraphicsState.MaxTextureWidth, 16384);
    EXPECT_EQ(Graphics_D3D11_ReleaseDeviceObjects(), 0);
    for (int32_t count : D3D11Objects.Counters) EXPECT_EQ(count, 0);
    EXPECT_EQ(Fake11.LiveObjects, 0);
    const std::string text = log.Text();
    EXPECT_NE(text.find("Graphics Device:Fake Adapter"), std::string::npos);
    EXPECT_NE(text.find("使用する機能レベル:D3D_FEATURE_LEVEL_11_0"), std::string::npos);
    EXPECT_NE(text.find("Direct3D11 のオブジェクト合計数 : 0"), std::string::npos);
    // The log's texts are kept as they were always written, spelling and all.
    EXPECT_NE(text.find("IDXGIDevice1->SetMaximunFrameLatency( 1 ); を実行しました"), std::string::npos);
}

// The log and the system queries name the device and the interface from the
// graphics record; the front end's start-up work may have unbound the
// context, so the step after it sends the cached state again.
TEST_F(D3D11DeviceTest, StartupNamesTheAdapterAndTheStepAfterItTheInterface) {
    GraphicsState.DeviceName[0] = GraphicsState.ApiName[0] = 0;
    Fake11.Adapters[0].Name = u"Fake Adapter \u30c7\u30d0\u30a4\u30b9";
    ASSERT_EQ(Graphics_D3D11_Startup(), 0);
    EXPECT_EQ(std::u16string(GraphicsState.DeviceName), u"Fake Adapter \u30c7\u30d0\u30a4\u30b9");
    EXPECT_EQ(std::u16string(GraphicsState.ApiName), u"");
    Fake11.Calls.clear();
    EXPECT_EQ(Graphics_D3D11_SetupAfterStartup(), 0);
    EXPECT_EQ(std::u16string(GraphicsState.ApiName), u"DirectX 11");
    EXPECT_GE(Fake11CallCount("VSSetConstantBuffers"), 1);
    EXPECT_GE(Fake11CallCount("RSSetViewports"), 1);
    EXPECT_GE(Fake11CallCount("ClearRenderTargetView"), 1);
    EXPECT_EQ(Graphics_D3D11_ReleaseDeviceObjects(), 0);
}

// The start-up makes what every draw needs before the screens: making the
// sub back buffer (full screen) copies the swap chain's picture into it.
TEST_F(D3D11DeviceTest, StartupMakesTheDrawPathBeforeTheDepthBufferAndSubBackBuffer) {
    TestLog log("D3D11DeviceStartupOrder");
    WindowState.Kept.WindowModeFlag = 0;
    GraphicsState.Screen.CurrentFullScreenKind = GraphicsState.Screen.FullScreenResolutionKind = 1;
    ASSERT_EQ(Graphics_D3D11_Startup(), 0);
    ASSERT_NE(D3D11State.Main.SubTexture, nullptr);
    const auto lastCall = [](const std::string& name) {
        int last = -1;
        for (size_t i = 0; i < Fake11.Calls.size(); ++i)
            if (Fake11.Calls[i] == name) last = int(i);
        return last;
    };
    // The sub back buffer is the last texture made.
    const int subBackBuffer = lastCall("CreateTexture2D");
    for (const char* made : {"CreateVertexShader", "CreatePixelShader", "CreateInputLayout", "CreateSamplerState"})
        EXPECT_LT(lastCall(made), subBackBuffer) << made;
    Graphics_D3D11_ReleaseDeviceObjects();
    const std::string text = log.Text();
    const char* const steps[] = {"標準描画用の頂点バッファの作成", "シェーダーコード関係の初期化",
                                 "各種シェーダー用定数バッファの作成", "各種 ID3D11InputLayout の作成",
                                 "画像の単純転送処理の初期化", "深度バッファを作成します"};
    size_t previous = 0;
    for (const char* step : steps) {
        const size_t at = text.find(step);
        ASSERT_NE(at, std::string::npos) << step;
        EXPECT_GT(at, previous) << step;
        previous = at;
    }
}

// The count log comes after everything is gone, the libraries too, so that
// any count it shows is an object left behind.
TEST_F(D3D11DeviceTest, ReleaseFreesTheLibrariesBeforeTheCountLog) {
    TestLog log("D3D11DeviceReleaseOrder");
    ASSERT_EQ(Graphics_D3D11_Startup(), 0);
    Graphics_D3D11_ReleaseDeviceObjects();
    const std::string text = log.Text();
    const size_t d3d11 = text.find("d3d11.dll の解放 1"), dxgi = text.find("dxgi.dll の解放 1");
    const size_t counts = text.find("Direct3D11 のオブジェクト数を出力");
    ASSERT_NE(counts, std::string::npos);
    EXPECT_LT(d3d11, dxgi);
    EXPECT_LT(dxgi, counts);
}

// Making the standard layouts again replaces the ones there are.
TEST_F(D3D11DeviceTest, StandardLayoutsMadeAgainReplaceTheOldOnes) {
    ASSERT_EQ(Graphics_D3D11_Startup(), 0);
    const int live = D3D11Objects.Counters[D3D11_COUNT_INPUT_LAYOUT];
    const int made = Fake11CallCount("CreateInputLayout");
    ASSERT_EQ(Graphics_D3D11_InputLayout_Standard_Create(), 0);
    EXPECT_EQ(Fake11CallCount("CreateInputLayout"), made + D3D11_STANDARD_LAYOUTS + 2);  // and the two copy layouts
    EXPECT_EQ(D3D11Objects.Counters[D3D11_COUNT_INPUT_LAYOUT], live);
    Graphics_D3D11_ReleaseDeviceObjects();
    EXPECT_EQ(Fake11.LiveObjects, 0);
}

// Making the standard shaders again replaces the ones there are; the array
// helpers make what is missing in order and name the first they cannot.
TEST_F(D3D11DeviceTest, StandardShadersMadeAgainReplaceTheOldOnesAndArraysNameTheirFirstFailure) {
    ASSERT_EQ(Graphics_D3D11_Startup(), 0);
    const int vertex = D3D11Objects.Counters[D3D11_COUNT_VERTEX_SHADER];
    const int pixel = D3D11Objects.Counters[D3D11_COUNT_PIXEL_SHADER];
    const int made = Fake11CallCount("CreateVertexShader") + Fake11CallCount("CreatePixelShader");
    ASSERT_EQ(Graphics_D3D11_Shaders_Create(), 0);
    EXPECT_EQ(Fake11CallCount("CreateVertexShader") + Fake11CallCount("CreatePixelShader"), made + vertex + pixel);
    EXPECT_EQ(D3D11Objects.Counters[D3D11_COUNT_VERTEX_SHADER], vertex);
    EXPECT_EQ(D3D11Objects.Counters[D3D11_COUNT_PIXEL_SHADER], pixel);

    const D3D11_SHADER_TABLES& t = D3D11Shaders;
    const uint8_t* code[3] = {t.Code[SHADER_D3D11_FIRST_UNTEXTURED], t.Code[SHADER_D3D11_FIRST_UNTEXTURED], nullptr};
    const uint32_t bytes[3] = {t.CodeBytes[SHADER_D3D11_FIRST_UNTEXTURED], t.CodeBytes[SHADER_D3D11_FIRST_UNTEXTURED],
                               0};
    D3D11_PIXEL_SHADER* objects[3] = {};
    EXPECT_EQ(Graphics_D3D11_CreatePixelShaderArray(code, bytes, objects, 3), 3);
    EXPECT_NE(objects[0], nullptr);
    EXPECT_NE(objects[1], nullptr);
    EXPECT_EQ(objects[2], nullptr);
    EXPECT_EQ(Graphics_D3D11_CreatePixelShaderArray(code, bytes, objects, 2), 0);  // both there already
    for (D3D11_PIXEL_SHADER* object : objects) D3D11Api_ReleasePixelShader(object);
    Graphics_D3D11_ReleaseDeviceObjects();
    EXPECT_EQ(Fake11.LiveObjects, 0);
}

TEST_F(D3D11DeviceTest, FailedDeviceCreationReleasesEverythingAndSaysWhere) {
    TestLog log("D3D11DeviceFailure");
    Fake11.Failing.insert("CreateDevice");
    EXPECT_EQ(Graphics_D3D11_Startup(), -1);
    EXPECT_EQ(GraphicsState.HardwareInUse, 0);
    EXPECT_EQ(Fake11.LiveObjects, 0);
    const std::string text = log.Text();
    const size_t target = text.find("Direct3D 11 FeatureLevel 11_0 以上を対象とします");
    ASSERT_NE(target, std::string::npos);
    const size_t device = text.find("ID3D11Device オブジェクトを取得します.... 失敗", target);
    EXPECT_NE(device, std::string::npos);
}

// The start-up's steps say in the log how they went: each group of shaders
// names the one that could not be made by its number in the group, each
// layout kind and the constant buffers their own failure; a start-up that
// fails leaves nothing behind.
TEST_F(D3D11DeviceTest, EveryObjectGroupThatCannotBeMadeIsNamedInTheLog) {
    const int untextured = 14, textured = 224, mask = untextured + textured;
    const struct {
        const char* Call;
        int Successes;
        const char* Line;
    } cases[] = {
        {"CreateVertexShader", 3, "標準描画用の複雑な処理を行わない頂点シェーダーオブジェクト No.3 の作成に失敗しました"},
        {"CreateVertexShader", 7, "単純転送用の頂点シェーダーオブジェクト No.0 の作成に失敗しました"},
        {"CreateVertexShader", 8, "テクスチャ座標8個の単純転送用の頂点シェーダーオブジェクト No.0 の作成に失敗しました"},
        {"CreatePixelShader", 13,
         "固定機能パイプライン互換のピクセルシェーダーオブジェクト( テクスチャなし ) No.13 の作成に失敗しました"},
        {"CreatePixelShader", untextured + 5,
         "固定機能パイプライン互換のピクセルシェーダーオブジェクト( テクスチャあり ) No.5 の作成に失敗しました"},
        {"CreatePixelShader", mask, "マスク処理用のピクセルシェーダーオブジェクト No.0 の作成に失敗しました"},
        {"CreatePixelShader", mask + 1, "反転効果マスク処理用のピクセルシェーダーオブジェクト No.0 の作成に失敗しました"},
        {"CreatePixelShader", mask + 2 + 2, "マスク処理用のピクセルシェーダーオブジェクト No.3 の作成に失敗しました"},
        {"CreatePixelShader", mask + 2 + 4 + 3,
         "反転効果マスク処理用のピクセルシェーダーオブジェクト No.4 の作成に失敗しました"},
        {"CreatePixelShader", mask + 10, "単純転送用のピクセルシェーダーオブジェクト No.0 の作成に失敗しました"},
        {"CreateBuffer", 2,
         "各種シェーダー用定数バッファの作成.... 定数バッファ用の ID3D11Buffer の作成に失敗しました"},
        {"CreateInputLayout", 6, "各種 ID3D11InputLayout の作成.... 標準描画用の ID3D11InputLayout の作成に失敗"},
        {"CreateInputLayout", 7, "単純転送用の ID3D11InputLayout の作成に失敗"},
        {"CreateInputLayout", 8, "テクスチャ座標8個の単純転送用の ID3D11InputLayout の作成に失敗"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Call) + " after " + std::to_string(c.Successes));
        TestLog log("D3D11DeviceObjectFailure");
        Fake11.FailingAfter = {{c.Call, c.Successes}};
        EXPECT_EQ(Graphics_D3D11_Startup(), -1);
        EXPECT_EQ(log.Count(c.Line), 1u) << log.Text();
        EXPECT_EQ(Fake11.LiveObjects, 0);
    }
    Fake11.FailingAfter.clear();
    TestLog log("D3D11DeviceObjectsMade");
    ASSERT_EQ(Graphics_D3D11_Startup(), 0);
    EXPECT_EQ(log.Count("シェーダーコード関係の初期化.... 成功"), 1u);
    EXPECT_EQ(log.Count("各種シェーダー用定数バッファの作成.... 成功"), 1u);
    EXPECT_EQ(log.Count("各種 ID3D11InputLayout の作成.... 成功"), 1u);
    EXPECT_EQ(Graphics_D3D11_ConstantBuffer_Create(40, nullptr), nullptr);
    EXPECT_EQ(log.Count("定数バッファのサイズは１６の倍数である必要があります"), 1u);
    EXPECT_EQ(Graphics_D3D11_ReleaseDeviceObjects(), 0);
}

// The level movies and filters read to decide whether the card converts
// colour: from the device's feature level, and none once the device is gone.
TEST_F(D3D11DeviceTest, ShaderLevelFollowsTheFeatureLevelWhileTheDeviceLasts) {
    EXPECT_EQ(Graphics_D3D11_GetShaderModelLevel(), 0);
    ASSERT_EQ(Graphics_D3D11_Startup(), 0);
    EXPECT_EQ(Graphics_D3D11_GetShaderModelLevel(), 500);
    const struct {
        uint32_t FeatureLevel;
        int Level;
    } cases[] = {{0x9100, 200}, {0x9300, 200}, {0xa000, 400}, {0xa100, 400}, {0xb000, 500},
                 {0xb100, 500}, {0xc000, 0},   {0x9000, 0},   {0, 0}};
    const uint32_t kept = D3D11State.FeatureLevel;
    for (const auto& c : cases) {
        D3D11State.FeatureLevel = c.FeatureLevel;
        EXPECT_EQ(Graphics_D3D11_GetShaderModelLevel(), c.Level) << std::hex << c.FeatureLevel;
    }
    D3D11State.FeatureLevel = kept;
    Graphics_D3D11_ReleaseDeviceObjects();
    EXPECT_EQ(Graphics_D3D11_GetShaderModelLevel(), 0);
}

TEST_F(D3D11DeviceTest, FormatTableFollowsWhatTheDeviceSupports) {
    TestLog log("D3D11DeviceFormats");
    // No 16-bit render targets, no 24-bit depth, no block compression but DXT5.
    Fake11.FormatSupport[DXGI_FMT_B5G6R5_UNORM] = D3D11_FORMAT_SUPPORT_TEXTURE2D_;
    Fake11.FormatSupport[DXGI_FMT_D24_UNORM_S8_UINT] = 0;
    Fake11.FormatSupport[DXGI_FMT_BC1_UNORM] = 0;
    Fake11.FormatSupport[DXGI_FMT_BC2_UNORM] = 0;
    Fake11.FormatSupport[DXGI_FMT_R16G16B16A16_UNORM] = 0;
    GraphicsState.Screen.ColorBits = 16;
    ASSERT_EQ(Graphics_D3D11_Startup(), 0);
    const uint32_t* rows = D3D11State.TextureFormats;
    EXPECT_EQ(rows[0], DXGI_FMT_R8G8B8A8_UNORM);
    EXPECT_EQ(rows[6], DXGI_FMT_B5G6R5_UNORM);
    EXPECT_EQ(rows[12], rows[10]);  // DXT1 falls back to the alpha-test row
    EXPECT_EQ(rows[13], rows[9]);
    EXPECT_EQ(rows[15], rows[9]);
    EXPECT_EQ(rows[16], DXGI_FMT_BC3_UNORM);
    EXPECT_EQ(rows[20], 0u);
    EXPECT_EQ(rows[24], 0u);
    EXPECT_EQ(rows[35], DXGI_FMT_B8G8R8X8_UNORM);
    EXPECT_EQ(rows[49], rows[35]);  // the 16-bit screen draws into the 16-bit row
    EXPECT_EQ(rows[50], DXGI_FMT_R8_UNORM);
    EXPECT_EQ(D3D11State.DepthFormats[1].DepthView, DXGI_FMT_D16_UNORM);
    EXPECT_EQ(D3D11State.DepthFormats[2].DepthView, DXGI_FMT_D32_FLOAT);
    Graphics_D3D11_ReleaseDeviceObjects();
    const std::string text = log.Text();
    EXPECT_NE(text.find("ＤＸＴ１テクスチャフォーマットは使えません"), std::string::npos);
    EXPECT_NE(text.find("ＤＸＴ５テクスチャフォーマットは DXGI_FORMAT_BC3_UNORM です"), std::string::npos);
    EXPECT_NE(text.find("使用できる ABGR 整数 16 ビット型カラーフォーマットがありませんでした\\n"), std::string::npos);
    EXPECT_NE(text.find("描画用 16bit カラーフォーマットは DXGI_FORMAT_B8G8R8X8_UNORM です"), std::string::npos);
    EXPECT_NE(text.find("24bit Zバッファフォーマットは DXGI_FORMAT_D16_UNORM です"), std::string::npos);
}

TEST(D3D11AdapterChoice, ContainingOutputThenLargestOverlapThenPrevious) {
    D3D11_ADAPTER_TABLE table = {};
    table.Count = 3;
    const auto output = [](int left, int top, int right, int bottom, int attached) {
        D3D11_OUTPUT_DESC_ desc = {};
        desc.Left = left, desc.Top = top, desc.Right = right, desc.Bottom = bottom, desc.AttachedToDesktop = attached;
        return desc;
    };
    table.Adapters[0].OutputCount = 1;
    table.Adapters[0].Outputs[0] = output(0, 0, 1000, 1000, 1);
    // Two monitors side by side on one adapter: a window across both lies
    // mostly on this adapter even though each monitor alone holds less.
    table.Adapters[1].OutputCount = 2;
    table.Adapters[1].Outputs[0] = output(1000, 0, 1600, 1000, 1);
    table.Adapters[1].Outputs[1] = output(1600, 0, 2200, 1000, 1);
    table.Adapters[2].OutputCount = 1;
    table.Adapters[2].Outputs[0] = output(5000, 0, 6000, 1000, 0);
    struct CASE {
        WINDOW_RECT Window;
        int Previous, Want;
    };
    const CASE cases[] = {
        {{10, 10, 200, 200}, 1, 0},  // contained by adapter 0
        {{1100, 10, 1200, 200}, 0, 1},  // contained by adapter 1
        {{10, 10, 200, 200}, 0, 0},  // the previous adapter still holds it
        {{700, 10, 1900, 200}, 0, 1},  // 300 wide on 0, 900 wide over both of 1's outputs
        // 50 wide on 0 and 590 on 1's first output: adapter 1 shows it,
        // though its last output holds none of it.
        {{950, 10, 1590, 200}, 0, 1},
        {{5100, 10, 5200, 200}, 2, 2},  // contained, though detached
        {{9000, 0, 9100, 100}, 1, 1},  // nowhere: the previous choice stays
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(Graphics_D3D11_ChooseAdapter(&table, c.Window, c.Previous), c.Want)
            << c.Window.Left << "," << c.Window.Top;
    }
}

TEST_F(D3D11DeviceTest, PresentRectanglesStretchAndStayInsideTheBackBuffer) {
    WindowState.Kept.ExtendRateX = WindowState.Kept.ExtendRateY = 2.0;
    int32_t source[4], destination[4];
    Graphics_D3D11_PresentRects(1280, 960, source, destination);
    EXPECT_EQ(source[2], 640);
    EXPECT_EQ(destination[2], 1280);
    EXPECT_EQ(destination[3], 960);
    // A smaller back buffer shrinks the source instead of drawing outside.
    Graphics_D3D11_PresentRects(800, 600, source, destination);
    EXPECT_EQ(destination[2], 800);
    EXPECT_EQ(destination[3], 600);
    EXPECT_EQ(source[2], 640 - (1280 - 800) * 640 / 1280);
    EXPECT_EQ(source[3], 480 - (960 - 600) * 480 / 960);
    GraphicsState.Screen.Emulation320x240 = 1;
    WindowState.Kept.ExtendRateX = WindowState.Kept.ExtendRateY = 1.0;
    Graphics_D3D11_PresentRects(640, 480, source, destination);
    EXPECT_EQ(source[2], 320);
    EXPECT_EQ(source[3], 240);
    EXPECT_EQ(destination[2], 640);
    EXPECT_EQ(destination[3], 480);
}

TEST_F(D3D11DeviceTest, PresentFollowsTheClientSizeAndTheVBlankSetting) {
    TestLog log("D3D11DevicePresent");
    ASSERT_EQ(Graphics_D3D11_Startup(), 0);
    EXPECT_EQ(Graphics_D3D11_PresentFrame(), 0);
    EXPECT_EQ(Fake11.LastSyncInterval, 1u);
    EXPECT_NE(D3D11State.Main.SubTexture, nullptr);
    GraphicsState.Screen.NoVBlankWait = 1;
    EXPECT_EQ(Graphics_D3D11_PresentFrame(), 0);
    EXPECT_EQ(Fake11.LastSyncInterval, 0u);
    // A minimised window (no client area) keeps its buffers and still presents.
    WindowState.ClientRect = {100, 100, 100, 100};
    EXPECT_EQ(Graphics_D3D11_PresentFrame(), 0);
    EXPECT_EQ(Fake11CallCount("ResizeBuffers"), 0);
    EXPECT_EQ(Fake11.Presents, 3);
    // A failed resize leaves no back buffer: presents are skipped, logged once.
    WindowState.ClientRect = {0, 0, 800, 600};
    Fake11.Failing.insert("ResizeBuffers");
    EXPECT_EQ(Graphics_D3D11_PresentFrame(), 0);
    EXPECT_EQ(Graphics_D3D11_PresentFrame(), 0);
    EXPECT_EQ(Fake11.Presents, 3);
    Fake11.Failing.clear();
    EXPECT_EQ(Graphics_D3D11_PresentFrame(), 0);
    EXPECT_EQ(Fake11.Presents, 4);
    EXPECT_EQ(D3D11State.Windows[0].BackBufferDesc.Width, 800u);
    // A failing present (a removed device fails every one) is reported once,
    // not every frame; after a present that works a new failure is told.
    const std::string failed = "画面の表示に失敗しました";
    Fake11.Failing.insert("Present");
    EXPECT_EQ(Graphics_D3D11_PresentFrame(), -1);
    EXPECT_EQ(Graphics_D3D11_PresentFrame(), -1);
    EXPECT_EQ(log.Count(failed), 1u);
    Fake11.Failing.clear();
    EXPECT_EQ(Graphics_D3D11_PresentFrame(), 0);
    Fake11.Failing.insert("Present");
    EXPECT_EQ(Graphics_D3D11_PresentFrame(), -1);
    EXPECT_EQ(log.Count(failed), 2u);
    Graphics_D3D11_ReleaseDeviceObjects();
    EXPECT_EQ(Fake11.LiveObjects, 0);
    EXPECT_EQ(log.Count("バックバッファがないため画面を表示できません"), 1u);
}

// In true full screen the swap chain gives the display back when the window
// loses activation and takes it again on activation (a state it has sends
// nothing); a rebuild leaves full screen before the old swap chain goes and
// binds the new back buffer where the old one was; a destroyed window is
// not presented to.
TEST_F(D3D11DeviceTest, FullScreenFollowsActivationAndARebuildLeavesItFirst) {
    WindowState.Kept.WindowModeFlag = 0;
    GraphicsState.Screen.CurrentFullScreenKind = GraphicsState.Screen.FullScreenResolutionKind = 1;
    ASSERT_EQ(Graphics_D3D11_Startup(), 0);
    ASSERT_EQ(D3D11State.Main.FullScreenState, 1);
    GraphicsTest_BackendTable backend{GRAPHICS_API_D3D11};
    backend.Table = Graphics_D3D11_MakeBackendTable();
    const int api = GraphicsState.Api, initialised = LibraryState.Initialised, active = WindowState.Active;
    const int beingCreated = WindowState.BeingCreated;
    GraphicsState.Api = GRAPHICS_API_D3D11;
    LibraryState.Initialised = 1;
    WindowState.Active = 1;
    WindowState.BeingCreated = 0;
    const auto switches = [] {
        std::vector<std::string> calls;
        for (const std::string& call : Fake11.Calls)
            if (call.rfind("SetFullscreenState", 0) == 0) calls.push_back(call);
        return calls;
    };
    Fake11.Calls.clear();
    Window_ProcessActivation(0);
    EXPECT_EQ(Graphics_D3D11_SetFullscreenState(0), 0);
    Window_ProcessActivation(1);
    EXPECT_EQ(switches(), (std::vector<std::string>{"SetFullscreenState 0 none", "SetFullscreenState 1 output"}));
    EXPECT_EQ(D3D11State.Main.FullScreenState, 1);

    D3D11_OUTPUT_WINDOW& window = D3D11State.Windows[0];
    // The sub back buffer (target 0 since start-up) is the screen's size,
    // the back buffer the display's: they cannot be bound together.
    ASSERT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, 0), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(window.BackBuffer, window.BackBufferRenderView, 1), 0);
    Fake11.Calls.clear();
    ASSERT_EQ(Graphics_D3D11_OutputWindow_Rebuild(0), 0);
    EXPECT_EQ(switches(), std::vector<std::string>{"SetFullscreenState 0 none"});
    // Made again, not kept: the new chain may well take the old one's
    // freed address, so the calls tell.
    EXPECT_EQ(std::count_if(Fake11.Calls.begin(), Fake11.Calls.end(),
                            [](const std::string& call) { return call.rfind("CreateSwapChain", 0) == 0; }),
              1);
    EXPECT_NE(window.SwapChain, nullptr);
    EXPECT_EQ(D3D11State.Main.FullScreenState, 1) << "made again in full screen";
    EXPECT_EQ(D3D11DeviceState.Targets[1], window.BackBuffer);
    EXPECT_EQ(D3D11DeviceState.TargetViews[1], window.BackBufferRenderView);
    EXPECT_EQ(Graphics_D3D11_OutputWindow_Rebuild(D3D11_OUTPUT_WINDOW_COUNT), -1);

    const int presents = Fake11.Presents;
    Fake11.WindowGone = true;
    EXPECT_EQ(Graphics_D3D11_PresentFrame(), 0);
    EXPECT_EQ(Fake11.Presents, presents);
    Fake11.WindowGone = false;
    EXPECT_EQ(Graphics_D3D11_PresentFrame(), 0);
    EXPECT_EQ(Fake11.Presents, presents + 1);
    GraphicsState.Api = api;
    LibraryState.Initialised = initialised;
    WindowState.Active = active;
    WindowState.BeingCreated = beingCreated;
    EXPECT_EQ(Graphics_D3D11_ReleaseDeviceObjects(), 0);
    EXPECT_EQ(Fake11.LiveObjects, 0);
}

TEST_F(D3D11DeviceTest, OutputWindowTableReusesEntriesAndRefusesWhenFull) {
    ASSERT_EQ(Graphics_D3D11_Startup(), 0);
    void* window = reinterpret_cast<void*>(uintptr_t(0x1234));
    const int index = Graphics_D3D11_OutputWindow_Add(window, 0);
    ASSERT_GT(index, 0);
    const int swapChains = Fake11CallCount("CreateSwapChainForHwnd");
    EXPECT_EQ(Graphics_D3D11_OutputWindow_Add(window, 0), index);
    EXPECT_EQ(Fake11CallCount("CreateSwapChainForHwnd"), swapChains);
    for (int i = 2; i < D3D11_OUTPUT_WINDOW_COUNT; ++i) {
        ASSERT_GE(Graphics_D3D11_OutputWindow_Add(reinterpret_cast<void*>(uintptr_t(0x10000 + i)), 0), 0);
    }
    EXPECT_EQ(D3D11State.WindowCount, D3D11_OUTPUT_WINDOW_COUNT);
    EXPECT_EQ(Graphics_D3D11_OutputWindow_Add(reinterpret_cast<void*>(uintptr_t(0x9999)), 0), -1);
    EXPECT_EQ(Graphics_D3D11_OutputWindow_Remove(window, 0), 0);
    EXPECT_EQ(Graphics_D3D11_OutputWindow_Remove(window, 0), -1);
    Graphics_D3D11_ReleaseDeviceObjects();
    EXPECT_EQ(Fake11.LiveObjects, 0);
}

// A game may add a window of its own, flip or change the draw screen before
// the library has loaded its system entries: each of these loads them first.
TEST_F(D3D11DeviceTest, EntriesReachedBeforeTheStartLoadTheSystemEntriesFirst) {
    Fake11.Calls.clear();
    EXPECT_EQ(Graphics_D3D11_PresentFrame(), -1);  // no device yet
    EXPECT_EQ(Fake11.Calls, std::vector<std::string>{"EnsureSystemLibraries"});
    ASSERT_EQ(Graphics_D3D11_Startup(), 0);
    const std::pair<const char*, std::function<int()>> entries[] = {
        {"add", [] { return Graphics_D3D11_OutputWindow_Add(reinterpret_cast<void*>(uintptr_t(0x1234)), 0); }},
        {"present", [] { return Graphics_D3D11_PresentFrame(); }},
        {"draw screen", [] { return Graphics_D3D11_AfterDrawScreenChange_PF(-2); }},
    };
    for (const auto& entry : entries) {
        Fake11.Calls.clear();
        EXPECT_GE(entry.second(), 0) << entry.first;
        ASSERT_FALSE(Fake11.Calls.empty()) << entry.first;
        EXPECT_EQ(Fake11.Calls.front(), "EnsureSystemLibraries") << entry.first;
    }
    Graphics_D3D11_ReleaseDeviceObjects();
}

// Every key the callers can produce has its own entry inside its cache.
TEST(D3D11StateKeys, EveryCacheableDescriptionHasItsOwnEntry) {
    const uint32_t filters[] = {0x00, 0x01, 0x04, 0x05, 0x10, 0x11, 0x14, 0x15, 0x55,
                                0x80, 0x81, 0x84, 0x85, 0x90, 0x91, 0x94, 0x95, 0xD5};
    std::vector<int> samplers(D3D11_SAMPLER_CACHE_SIZE, 0);
    for (uint32_t filter : filters) {
        for (uint32_t u = 1; u <= 5; ++u) {
            for (uint32_t v = 1; v <= 5; ++v) {
                for (uint32_t w = 1; w <= 5; ++w) {
                    for (uint32_t anisotropy : {1u, 2u, 16u}) {
                        const int index = Graphics_D3D11_SamplerCacheIndex(filter, u, v, w, anisotropy);
                        ASSERT_GE(index, 0);
                        ASSERT_LT(index, D3D11_SAMPLER_CACHE_SIZE);
                        EXPECT_EQ(samplers[size_t(index)]++, 0) << filter << " " << u << v << w << " " << anisotropy;
                    }
                }
            }
        }
    }
    // Other filters and anisotropies take the uncached path.
    EXPECT_EQ(Graphics_D3D11_SamplerCacheIndex(0x02, 3, 3, 3, 16), -1);
    EXPECT_EQ(Graphics_D3D11_SamplerCacheIndex(0x15, 3, 3, 3, 4), -1);
    EXPECT_EQ(Graphics_D3D11_SamplerCacheIndex(0x15, 0, 3, 3, 16), -1);
    std::vector<int> rasterizers(D3D11_RASTERIZER_CACHE_SIZE, 0);
    for (int clip = 0; clip <= 1; ++clip)
        for (int cull = 1; cull <= 3; ++cull)
            for (int fill = 2; fill <= 3; ++fill)
                for (int multisample = 0; multisample <= 1; ++multisample) {
                    const int index = Graphics_D3D11_RasterizerCacheIndex(clip, cull, fill, multisample);
                    ASSERT_GE(index, 0);
                    ASSERT_LT(index, D3D11_RASTERIZER_CACHE_SIZE);
                    EXPECT_EQ(rasterizers[size_t(index)]++, 0);
                }
    std::vector<int> depths(D3D11_DEPTH_STENCIL_CACHE_SIZE, 0);
    for (int enable = 0; enable <= 1; ++enable)
        for (int write = 0; write <= 1; ++write)
            for (int function = 1; function <= 8; ++function) {
                const int index = Graphics_D3D11_DepthStencilCacheIndex(enable, write, function);
                ASSERT_GE(index, 0);
                ASSERT_LT(index, D3D11_DEPTH_STENCIL_CACHE_SIZE);
                EXPECT_EQ(depths[size_t(index)]++, 0);
            }
    std::vector<int> blends(D3D11_BLEND_CACHE_SIZE, 0);
    for (int mode = 0; mode <= 32; ++mode)
        for (int keep = 0; keep <= 1; ++keep) EXPECT_EQ(blends[size_t(Graphics_D3D11_BlendCacheIndex(mode, keep))]++, 0);
}

// The front end on the back end: graphs upload into fake textures and the
// lock reads them back.
class D3D11FrontEndTest : public ::testing::Test {
protected:
    Fake11Scope fake;
    GraphicsTest_BackendTable backend{GRAPHICS_API_D3D11};

    void SetUp() override {
        backend.Table = Graphics_D3D11_MakeBackendTable();
        Graphics_SetHardwareRenderingFlag(1);
        Graphics_SetScreenMode(640, 480, 32, 0);
        ASSERT_EQ(Graphics_StartUp(), 0);
        LibraryState.Initialised = 1;
        ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D11);
    }
    void TearDown() override {
        GraphicsTest_ShutDown();
        EXPECT_EQ(Fake11.LiveObjects, 0);
    }
};

TEST_F(D3D11FrontEndTest, UploadedGraphReadsBackThroughTheLock) {
    BASEIMAGE image = {};
    ASSERT_EQ(BaseImage_CreateArgb8(8, 4, &image), 0);
    for (int y = 0; y < 4; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.Pixels) + y * image.Pitch);
        for (int x = 0; x < 8; ++x) row[x] = 0xFF000000u | uint32_t(x * 30) << 16 | uint32_t(y * 60) << 8 | 7u;
    }
    const int graph = Graphics_Image_GraphFromBaseImageSimple(&image);
    ASSERT_NE(graph, -1);
    EXPECT_GT(Fake11CallCount("UpdateSubresource 0"), 0);
    const int32_t rect[4] = {1, 1, 5, 3};
    BASEIMAGE locked = {};
    ASSERT_EQ(Graphics_LockScreenImage(rect, &locked, graph, 0, 0, 0, 0), 0);
    EXPECT_EQ(locked.Width, 4);
    EXPECT_EQ(locked.Height, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            const uint8_t* p = static_cast<const uint8_t*>(locked.Pixels) + y * locked.Pitch + x * 4;
            int r = 0, g = 0, b = 0, a = 0;
            uint32_t value = 0;
            std::memcpy(&value, p, 4);
            ColorCode_ToRgba(&locked.Format, value, &r, &g, &b, &a);
            EXPECT_EQ(r, (x + 1) * 30);
            EXPECT_EQ(g, (y + 1) * 60);
            EXPECT_EQ(b, 7);
        }
    }
    Graphics_UnlockScreenImage();
    EXPECT_EQ(D3D11State.ReadBackTexture, nullptr);
    // A rectangle copied into a render-target graph lands at its position.
    const int target = Graphics_Image_CreateDrawableScreen(8, 8, 1);
    ASSERT_NE(target, -1);
    ASSERT_EQ(Graphics_CopyScreenRectToGraphCore(graph, 0, 0, 2, 1, 6, 3, 3, 4, target), 0);
    const int32_t copied[4] = {3, 4, 7, 6};
    ASSERT_EQ(Graphics_LockScreenImage(copied, &locked, target, 0, 0, 0, 0), 0);
    uint32_t value = 0;
    std::memcpy(&value, locked.Pixels, 4);
    int r = 0, g = 0, b = 0, a = 0;
    ColorCode_ToRgba(&locked.Format, value, &r, &g, &b, &a);
    EXPECT_EQ(r, 2 * 30);
    EXPECT_EQ(g, 1 * 60);
    Graphics_UnlockScreenImage();
    // Unmapping comes before the staging texture's release.
    const auto unmap = std::find(Fake11.Calls.rbegin(), Fake11.Calls.rend(), "Unmap");
    const auto release = std::find(Fake11.Calls.rbegin(), Fake11.Calls.rend(), "Release texture2d");
    EXPECT_GT(unmap - Fake11.Calls.rbegin(), release - Fake11.Calls.rbegin());
    BaseImage_Release(&image);
}

// A restore whose new start fails stops there with -1 and says so: the
// steps after it need a device. Nothing of the failed start stays, and a
// later restore that works brings the device and the graphs' textures back.
TEST_F(D3D11FrontEndTest, ARestoreWhoseStartFailsStopsWithMinusOne) {
    TestLog log("D3D11RestoreFails");
    const int graph = Graphics_Image_CreateDrawableScreen(8, 8, 1);
    ASSERT_NE(graph, -1);
    const auto texture = [graph] {
        const GRAPH_HANDLE* entry = Graphics_GetGraphEntry(graph, nullptr);
        return D3D11_PieceTexture(entry->DrawPieces[0].TexturePiece)->Texture;
    };
    Fake11.Failing.insert("CreateDevice");
    EXPECT_EQ(Graphics_D3D11_RestoreOrChangeMode(0, -1, -1, -1, -1), -1);
    Fake11.Failing.clear();
    EXPECT_EQ(D3D11Api_DeviceExists(), 0);
    EXPECT_EQ(Fake11.LiveObjects, 0);
    EXPECT_EQ(texture(), nullptr);
    EXPECT_NE(log.Text().find("Direct3D 11 の再起動に失敗しました"), std::string::npos);
    EXPECT_EQ(Graphics_D3D11_RestoreOrChangeMode(0, -1, -1, -1, -1), 0);
    EXPECT_EQ(D3D11Api_DeviceExists(), 1);
    EXPECT_NE(texture(), nullptr);
}

// The front end's colour changes reach the batch at once, and its window
// output refresh makes the sub back buffer only for a scaled full screen.
TEST_F(D3D11FrontEndTest, ColourAndWindowOutputRefreshesReachTheBackEnd) {
    Graphics_SetBlendMode(MEMIMG_BLEND_ALPHA, 128);
    Graphics_SetBrightness(255, 64, 0);
    EXPECT_EQ(D3D11DeviceState.Batch.Colour, 0x80FF4000u);
    // As if drawing went straight into the back buffer, without a sub one.
    // The back buffer follows the window's client size, which an earlier
    // test in the program may have left other than the screen's: the
    // screen's depth buffer and any further target are unbound first, so
    // the sizes cannot refuse the binding.
    const D3D11_OUTPUT_WINDOW& window = D3D11State.Windows[0];
    ASSERT_EQ(Graphics_D3D11_StateCache_SetDepthTarget(nullptr, nullptr), 0);
    for (int i = 1; i < D3D11_RENDER_TARGET_LIMIT; ++i) {
        ASSERT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, i), 0);
    }
    ASSERT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(window.BackBuffer, window.BackBufferRenderView, 0), 0);
    ASSERT_NE(D3D11State.Main.SubTexture, nullptr);
    Graphics_D3D11_SubBackBuffer_Release();
    EXPECT_EQ(Graphics_Hw_UpdateWindowOutput(), 0);
    EXPECT_EQ(D3D11State.Main.SubTexture, nullptr) << "window mode draws into the sub back buffer the present makes";
    const int windowed = WindowState.Kept.WindowModeFlag;
    const int kind = GraphicsState.Screen.CurrentFullScreenKind;
    WindowState.Kept.WindowModeFlag = 0;
    GraphicsState.Screen.CurrentFullScreenKind = 1;
    EXPECT_EQ(Graphics_Hw_UpdateWindowOutput(), 0);
    EXPECT_NE(D3D11State.Main.SubTexture, nullptr);
    EXPECT_EQ(D3D11DeviceState.Targets[0], D3D11State.Main.SubTexture);
    WindowState.Kept.WindowModeFlag = windowed;
    GraphicsState.Screen.CurrentFullScreenKind = kind;
}

// The screen's fourth byte is left by the draws (a clear leaves 0), so what
// is read from the screen has no alpha; a drawable graph keeps its own.
TEST_F(D3D11FrontEndTest, TheScreenReadsBackWithoutAlphaAndADrawableGraphWithIt) {
    const int32_t rect[4] = {0, 0, 4, 4};
    BASEIMAGE locked = {};
    ASSERT_EQ(Graphics_LockScreenImage(rect, &locked, GRAPHICS_SCREEN_BACK, 0, 0, 1, 0), 0);
    EXPECT_EQ(locked.Format.AlphaWidth, 0);
    EXPECT_EQ(locked.Format.AlphaMask, 0u);
    EXPECT_EQ(locked.Format.RedWidth, 8);
    Graphics_UnlockScreenImage();
    const int target = Graphics_Image_CreateDrawableScreen(8, 8, 1);
    ASSERT_NE(target, -1);
    ASSERT_EQ(Graphics_LockScreenImage(rect, &locked, target, 0, 0, 1, 0), 0);
    EXPECT_EQ(locked.Format.AlphaWidth, 8);
    Graphics_UnlockScreenImage();
}

}  // namespace
