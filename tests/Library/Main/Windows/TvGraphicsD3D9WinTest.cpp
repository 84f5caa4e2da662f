// The Direct3D 9 back end on the real device (wined3d under Wine): start-up
// chosen by the device kind, uploads, draws and read-back, compared with the
// software renderer drawing the same scene.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Library/Main/GraphicsTestSupport.h"
#include "Support/TestLog.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvGraphicsD3D9.h"
#include "TvMemImg.h"
#include "TvSystem.h"
#include "TvWindow.h"

using namespace Tovix;

namespace {

constexpr int D3D9WIN_WIDTH = 400;
constexpr int D3D9WIN_HEIGHT = 300;

std::vector<uint32_t> D3D9WinReadBack() {
    const int32_t rect[4] = {0, 0, D3D9WIN_WIDTH, D3D9WIN_HEIGHT};
    BASEIMAGE image{};
    if (Graphics_LockScreenImage(rect, &image, GRAPHICS_SCREEN_BACK, 0, 0, 1, 0) != 0) return {};
    std::vector<uint32_t> pixels;
    for (int y = 0; y < D3D9WIN_HEIGHT; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(image.Pixels) +
                                                            ptrdiff_t(y) * image.Pitch);
        for (int x = 0; x < D3D9WIN_WIDTH; ++x) pixels.push_back(row[x] & 0xFFFFFF);
    }
    Graphics_UnlockScreenImage();
    return pixels;
}

// A graph of an image made here: an alpha gradient, or opaque colours with a
// block of the transparent colour.
int D3D9WinMakeGraph(bool alpha) {
    BASEIMAGE image{};
    const int width = alpha ? 64 : 40, height = alpha ? 48 : 30;
    if ((alpha ? BaseImage_CreateArgb8(width, height, &image) : BaseImage_CreateXrgb8(width, height, &image)) != 0)
        return -1;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch);
        for (int x = 0; x < width; ++x) {
            const uint32_t a = alpha ? uint32_t((x + y) * 2 + 20) : 255;
            uint32_t rgb = uint32_t(x * 4) << 16 | uint32_t(y * 5) << 8 | 128;
            if (!alpha && x >= 10 && x < 20 && y >= 5 && y < 15) rgb = GraphicsState.Screen.TransparentColor & 0xFFFFFF;
            row[x] = a << 24 | rgb;
        }
    }
    const int graph = Graphics_Image_GraphFromBaseImageEx(&image, nullptr, 1, nullptr);
    BaseImage_Release(&image);
    return graph;
}

// The scene: every blend the stage path draws, stretched and brightened.
std::vector<uint32_t> D3D9WinDrawScene() {
    const int gradient = D3D9WinMakeGraph(true);
    const int keyed = D3D9WinMakeGraph(false);
    EXPECT_GE(gradient, 0);
    EXPECT_GE(keyed, 0);
    Graphics_ClearDrawScreenWhole();
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    Graphics_DrawImage_At(10, 10, gradient, 1);
    Graphics_DrawImage_At(300, 10, keyed, 1);
    Graphics_DrawImage_At(300, 60, keyed, 0);
    Graphics_SetBlendMode(MEMIMG_BLEND_ALPHA, 128);
    Graphics_DrawImage_At(100, 10, gradient, 1);
    Graphics_DrawShape_Rect(5, 200, 100, 230, ColorCode_FromRgb(40, 80, 160), 1);
    Graphics_SetBlendMode(MEMIMG_BLEND_ADD, 200);
    Graphics_DrawImage_At(10, 100, gradient, 1);
    Graphics_DrawImage_At(20, 110, keyed, 1);
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    Graphics_DrawImage_Stretch(200, 100, 280, 160, keyed, 1);
    Graphics_SetBrightness(200, 100, 50);
    Graphics_DrawImage_At(300, 200, keyed, 1);
    Graphics_DrawShape_Rect(150, 250, 190, 290, ColorCode_FromRgb(255, 255, 255), 1);
    Graphics_SetBrightness(255, 255, 255);
    // Rings: thick outlines from the span builders.
    Graphics_DrawShape_Circle(240, 240, 30, ColorCode_FromRgb(250, 200, 40), 0, 6);
    Graphics_DrawShape_Oval(340, 150, 40, 20, ColorCode_FromRgb(60, 220, 90), 0, 5);
    return D3D9WinReadBack();
}

// Every blend mode the software renderer has, each in a row: an untextured
// rectangle, the alpha gradient and the keyed graph, over a striped
// background, at a blend parameter of 160 (and 255 for no blending).
constexpr int D3D9WIN_BLEND_MODES[] = {MEMIMG_BLEND_NONE, MEMIMG_BLEND_ALPHA, MEMIMG_BLEND_ADD, MEMIMG_BLEND_SUB,
                                       MEMIMG_BLEND_MUL,  MEMIMG_BLEND_INVSRC, MEMIMG_BLEND_MULA};
constexpr int D3D9WIN_ROW_HEIGHT = 40;
constexpr int D3D9WIN_BLEND_BACKGROUND = 64;

std::vector<uint32_t> D3D9WinDrawBlendModes() {
    const int gradient = D3D9WinMakeGraph(true);
    const int keyed = D3D9WinMakeGraph(false);
    // Grey between the stripes, not black: a keyed graph's transparent
    // block lies over a gap, and a draw that blackens it must show.
    Graphics_SetBackgroundColor(D3D9WIN_BLEND_BACKGROUND, D3D9WIN_BLEND_BACKGROUND, D3D9WIN_BLEND_BACKGROUND);
    Graphics_ClearDrawScreenWhole();
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    for (int x = 0; x < D3D9WIN_WIDTH; x += 20)
        Graphics_DrawShape_Rect(x, 0, x + 10, D3D9WIN_HEIGHT, ColorCode_FromRgb(90, 140 + x / 8, 200 - x / 4), 1);
    int y = 5;
    for (int mode : D3D9WIN_BLEND_MODES) {
        Graphics_SetBlendMode(mode, mode == MEMIMG_BLEND_NONE ? 255 : 160);
        Graphics_DrawShape_Rect(5, y, 65, y + 30, ColorCode_FromRgb(200, 100, 50), 1);
        Graphics_DrawImage_At(80, y - 4, gradient, 1);
        Graphics_DrawImage_At(160, y, keyed, 1);
        Graphics_SetBrightness(255, 160, 80);
        Graphics_DrawImage_At(220, y - 4, gradient, 1);
        Graphics_DrawImage_At(300, y, keyed, 1);
        Graphics_SetBrightness(255, 255, 255);
        y += D3D9WIN_ROW_HEIGHT;
    }
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    return D3D9WinReadBack();
}

// With TOVIX_D3D9_FRAMES set to a folder, a frame is kept there as a PNG
// for a person to look at.
void D3D9WinKeepFrame(const std::vector<uint32_t>& pixels, const char* name) {
    const char* folder = std::getenv("TOVIX_D3D9_FRAMES");
    if (folder == nullptr || pixels.empty()) return;
    BASEIMAGE image{};
    if (BaseImage_CreateXrgb8(D3D9WIN_WIDTH, D3D9WIN_HEIGHT, &image) != 0) return;
    for (int y = 0; y < D3D9WIN_HEIGHT; ++y)
        std::memcpy(static_cast<uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch,
                    &pixels[size_t(y) * D3D9WIN_WIDTH], size_t(D3D9WIN_WIDTH) * 4);
    const std::string path = std::string(folder) + "/" + name + ".png";
    const std::u16string wide(path.begin(), path.end());
    BaseImage_SavePng(wide.c_str(), &image, 6);
    BaseImage_Release(&image);
}

// A chequered mask of 16-pixel squares: set where this is true.
bool D3D9WinMaskSet(int x, int y) { return (x / 16 + y / 16) % 2 != 0; }

// A rectangle, a graph and a disc, through the chequered mask or without
// one: through it each must show only on the open squares.
std::vector<uint32_t> D3D9WinDrawMasked(bool masked) {
    const int gradient = D3D9WinMakeGraph(true);
    Graphics_ClearDrawScreenWhole();
    if (masked) {
        EXPECT_EQ(Mask_CreateScreen(), 0);
        EXPECT_EQ(Mask_FillScreen(0), 0);
        MASK_STATE& mask = GraphicsState.Mask;
        for (int y = 0; y < D3D9WIN_HEIGHT; ++y)
            for (int x = 0; x < D3D9WIN_WIDTH; ++x) mask.Buffer[y * mask.Pitch + x] = D3D9WinMaskSet(x, y) ? 0xFF : 0;
        const int32_t whole[4] = {0, 0, D3D9WIN_WIDTH, D3D9WIN_HEIGHT};
        if (GraphicsState.HardwareInUse) Mask_Hw_UpdateMaskTexture(whole);
    }
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    Graphics_DrawShape_Rect(20, 20, 380, 140, ColorCode_FromRgb(40, 200, 160), 1);
    Graphics_DrawImage_At(50, 160, gradient, 1);
    Graphics_DrawShape_Circle(300, 220, 50, ColorCode_FromRgb(255, 255, 255), 1, 1);
    std::vector<uint32_t> pixels = D3D9WinReadBack();
    if (masked) EXPECT_EQ(Mask_DeleteScreen(), 0);
    return pixels;
}

// A drawable graph drawn into (a rectangle, a graph, a disc over a clear of
// its own colour), then drawn onto the screen plainly and stretched.
std::vector<uint32_t> D3D9WinDrawIntoAGraph() {
    const int keyed = D3D9WinMakeGraph(false);
    const int target = Graphics_Image_CreateDrawableScreen(120, 90, 0);
    EXPECT_GE(target, 0);
    EXPECT_EQ(Graphics_SelectDrawScreen(target), 0);
    Graphics_SetBackgroundColor(30, 30, 90);
    Graphics_ClearDrawScreenWhole();
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    Graphics_DrawShape_Rect(10, 10, 70, 40, ColorCode_FromRgb(220, 120, 40), 1);
    Graphics_DrawImage_At(60, 30, keyed, 1);
    Graphics_DrawShape_Circle(30, 65, 18, ColorCode_FromRgb(250, 250, 250), 1, 1);
    EXPECT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    Graphics_SetBackgroundColor(0, 0, 0);
    Graphics_ClearDrawScreenWhole();
    Graphics_DrawImage_At(20, 20, target, 0);
    Graphics_DrawImage_Stretch(160, 100, 400, 280, target, 0);
    return D3D9WinReadBack();
}

struct D3D9WIN_DIFFERENCE {
    int Worst = 0;
    int Differing = 0;  // pixels differing by more than the tolerance
    int FirstAt = -1;
};

// Pixels compared: all, or only those a region test accepts.
template <typename REGION>
D3D9WIN_DIFFERENCE D3D9WinCompareWhere(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int tolerance,
                                       REGION inside) {
    D3D9WIN_DIFFERENCE result;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (!inside(int(i % D3D9WIN_WIDTH), int(i / D3D9WIN_WIDTH))) continue;
        int largest = 0;
        for (int shift : {0, 8, 16}) {
            const int d = std::abs(int((a[i] >> shift) & 255) - int((b[i] >> shift) & 255));
            if (d > largest) largest = d;
        }
        if (largest > tolerance) {
            if (result.FirstAt < 0) result.FirstAt = int(i);
            ++result.Differing;
        }
        if (largest > result.Worst) result.Worst = largest;
    }
    return result;
}

D3D9WIN_DIFFERENCE D3D9WinCompare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int tolerance) {
    return D3D9WinCompareWhere(a, b, tolerance, [](int, int) { return true; });
}

class GraphicsD3D9Win : public ::testing::Test {
protected:
    // The back end's own table, whatever the test program offers.
    GraphicsTest_BackendTable backend{GRAPHICS_API_D3D9};
    void SetUp() override { backend.Table = Graphics_D3D9_MakeBackendTable(); }
    void TearDown() override {
        System_Terminate();
        System_ClearEndRequest();
        WindowState.QuitRequested = 0;
        D3D9Objects.NoEx = 0;
        GraphicsState.D3D11Forbidden = 0;
        GraphicsState.NoHardwareRequest = 0;
        MemImg_SetDefaultKind(0);
        // The scene's screen size would stay the window's output size for
        // the suites after this one in the same process.
        TestPlatform_ForgetScreenMode();
    }
    // kind: 0 software, 1 Direct3D 9, 2 Direct3D 9 with the extended object.
    void StartLibrary(int kind) {
        ASSERT_EQ(Graphics_SetDeviceKind(kind), 0);
        ASSERT_EQ(Graphics_SetScreenMode(D3D9WIN_WIDTH, D3D9WIN_HEIGHT, 32, 60), 0);
        MemImg_SetDefaultKind(1);
        ASSERT_EQ(System_Initialize(), 0);
        ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    }
    void StopLibrary() {
        System_Terminate();
        System_ClearEndRequest();
        WindowState.QuitRequested = 0;
    }
};

TEST_F(GraphicsD3D9Win, BothDeviceKindsStartPresentAndEnd) {
    for (int kind : {1, 2}) {
        TestLog log("d3d9-win-start-" + std::to_string(kind));
        StartLibrary(kind);
        EXPECT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9) << kind;
        EXPECT_EQ(GraphicsState.HardwareInUse, 1) << kind;
        EXPECT_EQ(D3D9Objects.Direct3DEx != nullptr, kind == 2) << kind;
        EXPECT_EQ(Graphics_FlipScreen(), 0);
        EXPECT_EQ(Graphics_FlipScreen(), 0);
        StopLibrary();
        EXPECT_EQ(D3D9Objects.Device, nullptr);
        const std::string text = log.Text();
        EXPECT_NE(text.find("Direct3DDevice9 の解放 2"), std::string::npos) << text;
        D3D9Objects.NoEx = 0;
    }
}

TEST_F(GraphicsD3D9Win, TheSceneMatchesTheSoftwareRenderer) {
    StartLibrary(0);
    ASSERT_EQ(GraphicsState.HardwareInUse, 0);
    const std::vector<uint32_t> software = D3D9WinDrawScene();
    StopLibrary();
    StartLibrary(2);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    const std::vector<uint32_t> device = D3D9WinDrawScene();
    Graphics_FlipScreen();
    ASSERT_EQ(software.size(), device.size());
    ASSERT_FALSE(device.empty());
    // Where an alpha-channel graph is drawn with a blend parameter below 255,
    // the device rounds the product of the two alphas to 8 bits before it
    // weights the colour, the software renderer keeps it whole: those pixels
    // may differ by up to 4. Everywhere else at most 2.
    const struct {
        int Left, Top, Right, Bottom;
    } twoAlphas[] = {{100, 10, 164, 58}, {10, 100, 74, 148}};
    int differing = 0, worst = 0, firstAt = -1;
    for (size_t i = 0; i < software.size(); ++i) {
        int largest = 0;
        for (int shift : {0, 8, 16}) {
            const int d = std::abs(int((software[i] >> shift) & 255) - int((device[i] >> shift) & 255));
            if (d > largest) largest = d;
        }
        const int x = int(i % D3D9WIN_WIDTH), y = int(i / D3D9WIN_WIDTH);
        bool inTwoAlphas = false;
        for (const auto& r : twoAlphas) inTwoAlphas |= x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
        if (largest > (inTwoAlphas ? 4 : 2)) {
            if (firstAt < 0) firstAt = int(i);
            ++differing;
        }
        if (largest > worst) worst = largest;
    }
    std::printf("Direct3D 9 against software: largest difference %d, %d pixels beyond what is explained\n", worst,
                differing);
    EXPECT_EQ(differing, 0) << "first at (" << firstAt % D3D9WIN_WIDTH << ", " << firstAt / D3D9WIN_WIDTH
                            << "): software " << std::hex << software[size_t(firstAt < 0 ? 0 : firstAt)]
                            << " device " << device[size_t(firstAt < 0 ? 0 : firstAt)];
}

// Both device paths against the software renderer, mode by mode: the
// shader path (the base pixel shaders) and the stage path (shaders switched
// off after start-up, as on a device without them).
TEST_F(GraphicsD3D9Win, EveryBlendModeDrawsAlikeOnBothPathsAndInSoftware) {
    StartLibrary(0);
    const std::vector<uint32_t> software = D3D9WinDrawBlendModes();
    StopLibrary();
    StartLibrary(2);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    ASSERT_EQ(GraphicsState.ShadersUsable, 1) << "the device makes every base shader";
    const std::vector<uint32_t> shader = D3D9WinDrawBlendModes();
    GraphicsState.ShadersUsable = 0;
    const std::vector<uint32_t> stages = D3D9WinDrawBlendModes();
    GraphicsState.ShadersUsable = 1;
    Graphics_FlipScreen();
    ASSERT_EQ(shader.size(), software.size());
    ASSERT_EQ(stages.size(), software.size());
    D3D9WinKeepFrame(software, "blend-software");
    D3D9WinKeepFrame(shader, "blend-shader");
    D3D9WinKeepFrame(stages, "blend-stages");
    // Rectangles and keyed graphs: no partial alpha, where the device and the
    // software renderer round alike.
    const auto opaqueDraws = [](int x, int) {
        return (x >= 5 && x < 65) || (x >= 160 && x < 200) || (x >= 300 && x < 340);
    };
    // The whole frame, the tinted inverted graphs included: both paths
    // invert a graph before tinting it.
    const D3D9WIN_DIFFERENCE paths = D3D9WinCompare(shader, stages, 1);
    const D3D9WIN_DIFFERENCE shaderSoft = D3D9WinCompareWhere(shader, software, 3, opaqueDraws);
    const D3D9WIN_DIFFERENCE stageSoft = D3D9WinCompareWhere(stages, software, 3, opaqueDraws);
    const D3D9WIN_DIFFERENCE shaderAll = D3D9WinCompare(shader, software, 2);
    const D3D9WIN_DIFFERENCE stageAll = D3D9WinCompare(stages, software, 2);
    std::printf("Direct3D 9 blend modes: shader against stages largest %d (%d beyond 1); opaque draws against "
                "software: shader largest %d, stages largest %d; whole frame beyond 2: shader %d (largest %d), "
                "stages %d (largest %d)\n",
                paths.Worst, paths.Differing, shaderSoft.Worst, stageSoft.Worst, shaderAll.Differing,
                shaderAll.Worst, stageAll.Differing, stageAll.Worst);
    EXPECT_EQ(paths.Differing, 0) << "first at (" << paths.FirstAt % D3D9WIN_WIDTH << ", "
                                  << paths.FirstAt / D3D9WIN_WIDTH << ")";
    EXPECT_EQ(shaderSoft.Differing, 0) << "first at (" << shaderSoft.FirstAt % D3D9WIN_WIDTH << ", "
                                       << shaderSoft.FirstAt / D3D9WIN_WIDTH << ")";
    EXPECT_EQ(stageSoft.Differing, 0) << "first at (" << stageSoft.FirstAt % D3D9WIN_WIDTH << ", "
                                      << stageSoft.FirstAt / D3D9WIN_WIDTH << ")";
}

// A restore (as after a lost device) makes the device, its shaders and
// states again: the same scene draws the same pixels afterwards.
TEST_F(GraphicsD3D9Win, AfterARestoreTheSceneDrawsAsBefore) {
    TestLog log("d3d9-win-restore");
    StartLibrary(2);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    const std::vector<uint32_t> before = D3D9WinDrawBlendModes();
    ASSERT_EQ(Graphics_D3D9_RestoreOrChangeGraphMode(0, -1, -1, -1, -1), 0);
    EXPECT_NE(D3D9Objects.Device, nullptr);
    EXPECT_NE(log.Text().find("プログラマブルシェーダーを使用します"), std::string::npos);
    EXPECT_EQ(GraphicsState.ShadersUsable, 1);
    const std::vector<uint32_t> after = D3D9WinDrawBlendModes();
    Graphics_FlipScreen();
    ASSERT_EQ(before.size(), after.size());
    const D3D9WIN_DIFFERENCE d = D3D9WinCompare(before, after, 0);
    EXPECT_EQ(d.Differing, 0) << "first at (" << d.FirstAt % D3D9WIN_WIDTH << ", " << d.FirstAt / D3D9WIN_WIDTH
                              << ")";
}

// The mask screen on the device: where the mask is clear, exactly what the
// device draws without a mask; where it is set, the cleared screen. Against
// the software renderer's masked frame the difference is printed.
TEST_F(GraphicsD3D9Win, MaskedDrawingKeepsExactlyTheClearSquares) {
    StartLibrary(0);
    const std::vector<uint32_t> software = D3D9WinDrawMasked(true);
    StopLibrary();
    StartLibrary(2);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    const std::vector<uint32_t> unmasked = D3D9WinDrawMasked(false);
    const std::vector<uint32_t> device = D3D9WinDrawMasked(true);
    Graphics_FlipScreen();
    D3D9WinKeepFrame(software, "mask-software");
    D3D9WinKeepFrame(device, "mask-device");
    ASSERT_EQ(unmasked.size(), device.size());
    ASSERT_FALSE(device.empty());
    int wrong = 0, firstAt = -1;
    for (size_t i = 0; i < device.size(); ++i) {
        const bool set = D3D9WinMaskSet(int(i % D3D9WIN_WIDTH), int(i / D3D9WIN_WIDTH));
        if (device[i] == (set ? 0u : unmasked[i])) continue;
        if (firstAt < 0) firstAt = int(i);
        ++wrong;
    }
    const D3D9WIN_DIFFERENCE exact = D3D9WinCompare(software, device, 0);
    const D3D9WIN_DIFFERENCE beyond = D3D9WinCompare(software, device, 2);
    // The same comparison with the device's unmasked drawing on the clear
    // squares: what differs there is the drawing's, not the mask's.
    const D3D9WIN_DIFFERENCE drawing =
        D3D9WinCompareWhere(software, unmasked, 2, [](int x, int y) { return !D3D9WinMaskSet(x, y); });
    std::printf("Direct3D 9 masked drawing: %d pixels not as the mask says; against software %d pixels differ, "
                "largest %d, %d beyond 2 (unmasked drawing on the clear squares: %d beyond 2)\n",
                wrong, exact.Differing, exact.Worst, beyond.Differing, drawing.Differing);
    EXPECT_EQ(wrong, 0) << "first at (" << firstAt % D3D9WIN_WIDTH << ", " << firstAt / D3D9WIN_WIDTH << ")";
}

// Drawing into a graph and drawing that graph: the same pixels as software.
TEST_F(GraphicsD3D9Win, AGraphDrawnIntoMatchesTheSoftwareRenderer) {
    StartLibrary(0);
    const std::vector<uint32_t> software = D3D9WinDrawIntoAGraph();
    StopLibrary();
    StartLibrary(2);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D9);
    const std::vector<uint32_t> device = D3D9WinDrawIntoAGraph();
    Graphics_FlipScreen();
    D3D9WinKeepFrame(software, "target-software");
    D3D9WinKeepFrame(device, "target-device");
    ASSERT_EQ(software.size(), device.size());
    ASSERT_FALSE(device.empty());
    const D3D9WIN_DIFFERENCE exact = D3D9WinCompare(software, device, 0);
    const D3D9WIN_DIFFERENCE d = D3D9WinCompare(software, device, 2);
    std::printf("Direct3D 9 draw target against software: %d pixels differ, largest difference %d\n",
                exact.Differing, exact.Worst);
    EXPECT_EQ(d.Differing, 0) << "first at (" << d.FirstAt % D3D9WIN_WIDTH << ", " << d.FirstAt / D3D9WIN_WIDTH
                              << ")";
}

}  // namespace
