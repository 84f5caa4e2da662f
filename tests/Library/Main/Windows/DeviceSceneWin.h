// The scene the Wine tests of the hardware back ends draw on a real device
// and with the software renderer, and how the two frames are compared: one
// scene and one yardstick, so that the back ends are held to the same
// pixels.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Library/Main/GraphicsTestSupport.h"
#include "TvBaseImage.h"
#include "TvD3D11Pipeline.h"
#include "TvGraphics.h"
#include "TvD3D9.h"
#include "TvMath.h"
#include "TvMemImg.h"
#include "TvSystem.h"
#include "TvWindow.h"

constexpr int DEVICE_SCENE_WIDTH = 400;
constexpr int DEVICE_SCENE_HEIGHT = 300;

// The library started on Direct3D 11 with the scene's screen, drawing to the
// back screen; and ended again as the next test expects to find it.
inline void DeviceScene_StartD3D11() {
    using namespace Tovix;
    ASSERT_EQ(Graphics_SetDeviceKind(3), 0);
    ASSERT_EQ(Graphics_SetHardwareRenderingFlag(1), 0);
    ASSERT_EQ(Graphics_AllowDirect3D11(1), 0);
    ASSERT_EQ(Graphics_SetScreenMode(DEVICE_SCENE_WIDTH, DEVICE_SCENE_HEIGHT, 32, 60), 0);
    MemImg_SetDefaultKind(1);
    ASSERT_EQ(System_Initialize(), 0);
    ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D11);
}
inline void DeviceScene_StopLibrary() {
    using namespace Tovix;
    System_Terminate();
    System_ClearEndRequest();
    WindowState.QuitRequested = 0;
    GraphicsState.NoHardwareRequest = 0;
    MemImg_SetDefaultKind(0);
    // The scene's screen size would stay the size the next start asks for,
    // in the suites after this one in the same process.
    TestPlatform_ForgetScreenMode();
}

// A small white graph: what 3D draws sample when the vertex colour is to show.
// The scenes' graphs keep a copy of their image, as a game's do: a restore in
// the middle of a scene fills them again (a temporary graph would come back
// empty).
inline int DeviceScene_MakeWhiteGraph() {
    using namespace Tovix;
    BASEIMAGE image{};
    if (BaseImage_CreateXrgb8(4, 4, &image) != 0) return -1;
    std::memset(image.Pixels, 0xFF, size_t(image.Pitch) * 4);
    const int white = Graphics_Image_GraphFromBaseImageSimple(&image);
    BaseImage_Release(&image);
    return white;
}

// A perspective of 90 degrees up and down at the scene's aspect (row
// vectors), depth 0 at nearZ and 1 at farZ.
inline Tovix::Matrix4F DeviceScene_Perspective(float nearZ, float farZ) {
    Tovix::Matrix4F m{};
    m.m[0][0] = float(DEVICE_SCENE_HEIGHT) / float(DEVICE_SCENE_WIDTH);
    m.m[1][1] = 1.0f;
    m.m[2][2] = farZ / (farZ - nearZ);
    m.m[2][3] = 1.0f;
    m.m[3][2] = -nearZ * farZ / (farZ - nearZ);
    return m;
}

// One list of triangles already in view space (the standard 3D layout of
// position, colour and texture coordinates) drawn on Direct3D 11 through
// the draw preparation and the standard 3D pair, with the perspective.
inline void DeviceScene_Draw3D(const void* vertices, int count, Tovix::D3D11_TEXTURE2D* texture,
                               Tovix::D3D11_SRV* view, int prepareFlags, const Tovix::Matrix4F& projection) {
    using namespace Tovix;
    constexpr int STANDARD_3D_TYPE = 4;
    ASSERT_EQ(Graphics_D3D11_FlushBatch(-1, 0), 0);
    ASSERT_EQ(Graphics_D3D11_DrawSetting_SetMainTexture(texture, view), 0);
    ASSERT_EQ(Graphics_D3D11_PrepareDraw(prepareFlags), 0);
    ASSERT_EQ(Graphics_D3D11_Shader_Normal3DDraw_Setup(), 1);
    Matrix4F identity{};
    Math_IdentityMatrixF(&identity);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetWorldTransform(&identity), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetViewTransform(&identity), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetProjectionMatrix(projection), 0);
    ASSERT_EQ(Graphics_D3D11_SharedBuffer_Draw(STANDARD_3D_TYPE, D3D11_TOPOLOGY_TRIANGLE_LIST, vertices, count, 0), 0);
}

// The colour of a locked pixel as 0xRRGGBB, whatever the lock's format.
inline uint32_t DeviceScene_LockedRgb(const Tovix::BASEIMAGE& image, int x, int y) {
    uint32_t value = 0;
    std::memcpy(&value,
                static_cast<const uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch + x * image.Format.BytesPerPixel,
                size_t(image.Format.BytesPerPixel));
    int r = 0, g = 0, b = 0, a = 0;
    Tovix::ColorCode_ToRgba(&image.Format, value, &r, &g, &b, &a);
    return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// The back screen as 0xRRGGBB, row by row.
inline std::vector<uint32_t> DeviceScene_ReadBack() {
    using namespace Tovix;
    const int32_t rect[4] = {0, 0, DEVICE_SCENE_WIDTH, DEVICE_SCENE_HEIGHT};
    BASEIMAGE image{};
    if (Graphics_LockScreenImage(rect, &image, GRAPHICS_SCREEN_BACK, 0, 0, 1, 0) != 0) return {};
    std::vector<uint32_t> pixels;
    for (int y = 0; y < DEVICE_SCENE_HEIGHT; ++y) {
        for (int x = 0; x < DEVICE_SCENE_WIDTH; ++x) pixels.push_back(DeviceScene_LockedRgb(image, x, y));
    }
    Graphics_UnlockScreenImage();
    return pixels;
}

// With TOVIX_DEVICE_SCENE_DIR set, the frame goes there as a bitmap to look at.
inline void DeviceScene_KeepFrame(const std::vector<uint32_t>& pixels, const char* name) {
    using namespace Tovix;
    const char* directory = std::getenv("TOVIX_DEVICE_SCENE_DIR");
    if (directory == nullptr || pixels.empty()) return;
    BASEIMAGE image{};
    if (BaseImage_CreateXrgb8(DEVICE_SCENE_WIDTH, DEVICE_SCENE_HEIGHT, &image) != 0) return;
    for (int y = 0; y < DEVICE_SCENE_HEIGHT; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch);
        for (int x = 0; x < DEVICE_SCENE_WIDTH; ++x) row[x] = 0xFF000000u | pixels[size_t(y * DEVICE_SCENE_WIDTH + x)];
    }
    std::u16string path;
    for (const char* p = directory; *p != 0; ++p) path += char16_t(*p);
    for (const char* p = name; *p != 0; ++p) path += char16_t(*p);
    BaseImage_SaveBmp(path.c_str(), &image);
    BaseImage_Release(&image);
}

// A graph of an image made here: an alpha gradient, or opaque colours with a
// block of the transparent colour.
inline int DeviceScene_MakeGraph(bool alpha) {
    using namespace Tovix;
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
    const int graph = Graphics_Image_GraphFromBaseImageSimple(&image);
    BaseImage_Release(&image);
    return graph;
}

// The parts of the scene a test asks for beside the blends every back end
// draws alike.
enum : unsigned {
    DEVICE_SCENE_SUBTRACT = 1u,  // a subtracted rectangle
    DEVICE_SCENE_INVERTED = 2u,  // a graph inverted, then tinted
    DEVICE_SCENE_TURNS = 4u,     // turned and four-corner forms, a clipped graph
    DEVICE_SCENE_RINGS = 8u,     // thick outlines from the span builders
};

// The scene: each blend the 2D path draws with, stretched and brightened,
// with the parts asked for.
inline std::vector<uint32_t> DeviceScene_Draw(unsigned parts) {
    using namespace Tovix;
    const int gradient = DeviceScene_MakeGraph(true);
    const int keyed = DeviceScene_MakeGraph(false);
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
    if (parts & DEVICE_SCENE_SUBTRACT) {
        Graphics_SetBlendMode(MEMIMG_BLEND_SUB, 255);
        Graphics_DrawShape_Rect(200, 200, 260, 240, ColorCode_FromRgb(60, 30, 10), 1);
    }
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    Graphics_DrawImage_Stretch(200, 100, 280, 160, keyed, 1);
    Graphics_SetBrightness(200, 100, 50);
    Graphics_DrawImage_At(300, 200, keyed, 1);
    Graphics_DrawShape_Rect(150, 250, 190, 290, ColorCode_FromRgb(255, 255, 255), 1);
    if (parts & DEVICE_SCENE_INVERTED) {
        // The graph's complement in the tint's hue.
        Graphics_SetBlendMode(MEMIMG_BLEND_INVSRC, 255);
        Graphics_DrawImage_At(300, 110, keyed, 1);
        Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    }
    Graphics_SetBrightness(255, 255, 255);
    if (parts & DEVICE_SCENE_TURNS) {
        // Turned by whole quarter turns, mirrored, and onto four corners.
        Graphics_DrawImage_Rotate(150.0f, 60.0f, 1.0, 0.0, keyed, 1, 1, 0);
        Graphics_DrawImage_Rotate(230.0f, 60.0f, 1.0, 3.14159265358979 / 2, keyed, 1, 0, 0);
        Graphics_DrawImage_Quad(100, 150, 164, 150, 100, 198, 164, 198, gradient, 1);
        // Partly outside the screen: the viewport clips.
        Graphics_DrawImage_At(380, 280, gradient, 1);
    }
    if (parts & DEVICE_SCENE_RINGS) {
        Graphics_DrawShape_Circle(240, 240, 30, ColorCode_FromRgb(250, 200, 40), 0, 6);
        Graphics_DrawShape_Oval(340, 150, 40, 20, ColorCode_FromRgb(60, 220, 90), 0, 5);
    }
    return DeviceScene_ReadBack();
}

// A chequered mask of 16-pixel squares: set where this is true.
inline bool DeviceScene_MaskSet(int x, int y) { return (x / 16 + y / 16) % 2 != 0; }

// A rectangle, a graph and a disc, through the chequered mask or without
// one: through it each must show only on the open squares.
inline std::vector<uint32_t> DeviceScene_DrawMasked(bool masked) {
    using namespace Tovix;
    const int gradient = DeviceScene_MakeGraph(true);
    Graphics_ClearDrawScreenWhole();
    if (masked) {
        EXPECT_EQ(Mask_CreateScreen(), 0);
        EXPECT_EQ(Mask_FillScreen(0), 0);
        MASK_STATE& mask = GraphicsState.Mask;
        for (int y = 0; y < DEVICE_SCENE_HEIGHT; ++y)
            for (int x = 0; x < DEVICE_SCENE_WIDTH; ++x)
                mask.Buffer[y * mask.Pitch + x] = DeviceScene_MaskSet(x, y) ? 0xFF : 0;
        const int32_t whole[4] = {0, 0, DEVICE_SCENE_WIDTH, DEVICE_SCENE_HEIGHT};
        if (GraphicsState.HardwareInUse) Mask_Hw_UpdateMaskTexture(whole);
    }
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 255);
    Graphics_DrawShape_Rect(20, 20, 380, 140, ColorCode_FromRgb(40, 200, 160), 1);
    Graphics_DrawImage_At(50, 160, gradient, 1);
    Graphics_DrawShape_Circle(300, 220, 50, ColorCode_FromRgb(255, 255, 255), 1, 1);
    std::vector<uint32_t> pixels = DeviceScene_ReadBack();
    if (masked) {
        EXPECT_EQ(Mask_DeleteScreen(), 0);
    }
    return pixels;
}

struct DEVICE_SCENE_BOX {
    int Left, Top, Right, Bottom;
    bool Holds(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
};

// Where an alpha-channel graph is drawn with a blend parameter below 255 the
// device rounds the product of the two alphas to 8 bits before it weights
// the colour, the software renderer keeps it whole: up to 4 apart there, at
// most 2 everywhere else.
constexpr DEVICE_SCENE_BOX DEVICE_SCENE_TWO_ALPHAS[] = {{100, 10, 164, 58}, {10, 100, 74, 148}};
constexpr int DEVICE_SCENE_TWO_ALPHAS_ALLOWED = 4;
constexpr int DEVICE_SCENE_ALLOWED = 2;

struct DEVICE_SCENE_DIFFERENCE {
    int Differing = 0;  // pixels that differ at all
    int Largest = 0;    // per channel, outside the boxes compared by extent
    int Beyond = 0;     // pixels beyond what is explained
    int FirstBeyond = -1;
};

inline int DeviceScene_ChannelDistance(uint32_t a, uint32_t b) {
    int largest = 0;
    for (int shift : {0, 8, 16}) largest = std::max(largest, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
    return largest;
}

// The two frames pixel by pixel, leaving out the boxes the caller compares
// by extent.
inline DEVICE_SCENE_DIFFERENCE DeviceScene_Compare(const std::vector<uint32_t>& software,
                                                   const std::vector<uint32_t>& device,
                                                   const std::vector<DEVICE_SCENE_BOX>& placed) {
    DEVICE_SCENE_DIFFERENCE result;
    for (size_t i = 0; i < software.size() && i < device.size(); ++i) {
        const int d = DeviceScene_ChannelDistance(software[i], device[i]);
        const int x = int(i % DEVICE_SCENE_WIDTH), y = int(i / DEVICE_SCENE_WIDTH);
        result.Differing += d > 0 ? 1 : 0;
        if (std::any_of(placed.begin(), placed.end(), [&](const DEVICE_SCENE_BOX& b) { return b.Holds(x, y); }))
            continue;
        const bool twoAlphas = std::any_of(std::begin(DEVICE_SCENE_TWO_ALPHAS), std::end(DEVICE_SCENE_TWO_ALPHAS),
                                           [&](const DEVICE_SCENE_BOX& b) { return b.Holds(x, y); });
        if (d > (twoAlphas ? DEVICE_SCENE_TWO_ALPHAS_ALLOWED : DEVICE_SCENE_ALLOWED)) {
            if (result.FirstBeyond < 0) result.FirstBeyond = int(i);
            ++result.Beyond;
        }
        result.Largest = std::max(result.Largest, d);
    }
    return result;
}

// The two frames compared with one tolerance on the pixels a region test
// accepts (all of them by default).
template <typename REGION>
DEVICE_SCENE_DIFFERENCE DeviceScene_CompareWhere(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                                                 int tolerance, REGION inside) {
    DEVICE_SCENE_DIFFERENCE result;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (!inside(int(i % DEVICE_SCENE_WIDTH), int(i / DEVICE_SCENE_WIDTH))) continue;
        const int d = DeviceScene_ChannelDistance(a[i], b[i]);
        result.Differing += d > 0 ? 1 : 0;
        if (d > tolerance) {
            if (result.FirstBeyond < 0) result.FirstBeyond = int(i);
            ++result.Beyond;
        }
        result.Largest = std::max(result.Largest, d);
    }
    return result;
}

inline DEVICE_SCENE_DIFFERENCE DeviceScene_CompareWithin(const std::vector<uint32_t>& a,
                                                         const std::vector<uint32_t>& b, int tolerance) {
    return DeviceScene_CompareWhere(a, b, tolerance, [](int, int) { return true; });
}

// Where the first pixel beyond the tolerance is, for a failure message.
inline std::string DeviceScene_Where(const DEVICE_SCENE_DIFFERENCE& difference) {
    if (difference.FirstBeyond < 0) return "none beyond";
    char text[48];
    std::snprintf(text, sizeof text, "first at (%d, %d)", difference.FirstBeyond % DEVICE_SCENE_WIDTH,
                  difference.FirstBeyond / DEVICE_SCENE_WIDTH);
    return text;
}

// Names the first pixel beyond what is explained, for a failure message.
inline std::string DeviceScene_Describe(const DEVICE_SCENE_DIFFERENCE& difference,
                                        const std::vector<uint32_t>& software, const std::vector<uint32_t>& device) {
    if (difference.FirstBeyond < 0) return "none beyond";
    const size_t at = size_t(difference.FirstBeyond);
    char text[96];
    std::snprintf(text, sizeof text, "first at (%d, %d): software %06x device %06x", int(at % DEVICE_SCENE_WIDTH),
                  int(at / DEVICE_SCENE_WIDTH), unsigned(software[at]), unsigned(device[at]));
    return text;
}

// The smallest box around what is not black inside a box.
inline DEVICE_SCENE_BOX DeviceScene_Extent(const std::vector<uint32_t>& pixels, const DEVICE_SCENE_BOX& box) {
    DEVICE_SCENE_BOX extent = {box.Right, box.Bottom, box.Left, box.Top};
    for (int y = box.Top; y < box.Bottom; ++y) {
        for (int x = box.Left; x < box.Right; ++x) {
            if (pixels[size_t(y * DEVICE_SCENE_WIDTH + x)] == 0) continue;
            extent = {std::min(extent.Left, x), std::min(extent.Top, y), std::max(extent.Right, x + 1),
                      std::max(extent.Bottom, y + 1)};
        }
    }
    return extent;
}

// A test that starts the library as a program does, on a device or in
// software, at the scene's size, and puts back every setting it changed.
// Each start offers the device of its kind for that run, so one test may
// draw its scene on several devices in turn; a fixture may also offer one
// selector's device for the test's whole life.
class DeviceSceneTest : public ::testing::Test {
protected:
    DeviceSceneTest() = default;
    explicit DeviceSceneTest(int api) { device_.emplace(api); }
    void TearDown() override {
        StopLibrary();
        Tovix::GraphicsState.NoHardwareRequest = 0;
        Tovix::GraphicsState.D3D11Forbidden = 0;
        Tovix::D3D9Objects.NoEx = 0;
        Tovix::MemImg_SetDefaultKind(0);
        // The scene's screen size would stay the window's output size for
        // the suites after this one in the same process.
        TestPlatform_ForgetScreenMode();
    }
    // kind as Graphics_SetDeviceKind takes it: 0 software, 1 Direct3D 9, 2
    // Direct3D 9 with the extended object, 3 Direct3D 11 first.
    void StartLibrary(int kind) {
        using namespace Tovix;
        if (kind != 0) run_.emplace(kind == 3 ? GRAPHICS_API_D3D11 : GRAPHICS_API_D3D9);
        ASSERT_EQ(Graphics_SetDeviceKind(kind), 0);
        ASSERT_EQ(Graphics_SetScreenMode(DEVICE_SCENE_WIDTH, DEVICE_SCENE_HEIGHT, 32, 60), 0);
        MemImg_SetDefaultKind(1);
        ASSERT_EQ(System_Initialize(), 0);
        ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    }
    void StopLibrary() {
        Tovix::System_Terminate();
        Tovix::System_ClearEndRequest();
        Tovix::WindowState.QuitRequested = 0;
        run_.reset();
    }

private:
    std::optional<GraphicsTest_Device> device_;
    std::optional<GraphicsTest_Device> run_;  // the device of the running start
};
