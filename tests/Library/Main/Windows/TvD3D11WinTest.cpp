// The Direct3D 11 back end on the real device (under Wine: wined3d on
// llvmpipe): start-up on the library's window, graphs uploaded and read back,
// render-target graphs filled, the screen cleared and presented, and a
// release that leaves no object alive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Library/Main/MipDdsFixture.h"
#include "Library/Main/Windows/DeviceSceneWin.h"
#include "Support/TestLog.h"
#include "TvBaseImage.h"
#include "TvD3D11.h"
#include "TvSystem.h"
#include "Windows/TvWinAPI.h"
#include "TvWindow.h"

using namespace Tovix;

namespace {

// The bytes of one level of one face of a block-compressed texture as the
// device holds them: copied into a staging texture of its kind and mapped,
// row of blocks after row of blocks.
std::vector<uint8_t> D3D11Win_ReadBlockLevel(D3D11_TEXTURE2D* texture, uint32_t face, uint32_t level,
                                             uint32_t blockBytes) {
    D3D11_TEX2D_DESC desc = {};
    D3D11Api_Texture2DGetDesc(texture, &desc);
    D3D11_TEX2D_DESC staging = desc;
    staging.ArraySize = 1;
    staging.Usage = D3D11_USAGE_STAGING_;
    staging.BindFlags = 0;
    staging.CPUAccessFlags = D3D11_CPU_ACCESS_READ_;
    staging.MiscFlags = 0;
    D3D11_TEXTURE2D* copy = nullptr;
    if (D3D11Api_DevCreateTexture2D(&staging, nullptr, &copy) != 0) return {};
    D3D11Api_CtxCopySubresourceRegion(D3D11_AsResource(copy), level, 0, 0, D3D11_AsResource(texture),
                                      face * desc.MipLevels + level, nullptr);
    std::vector<uint8_t> bytes;
    D3D11_MAPPED mapped = {};
    if (D3D11Api_CtxMap(D3D11_AsResource(copy), level, D3D11_MAP_READ_, &mapped) == 0) {
        const uint32_t width = desc.Width >> level > 1 ? desc.Width >> level : 1;
        const uint32_t height = desc.Height >> level > 1 ? desc.Height >> level : 1;
        const uint32_t rowBytes = (width + 3) / 4 * blockBytes;
        for (uint32_t row = 0; row < (height + 3) / 4; ++row) {
            const auto* line = static_cast<const uint8_t*>(mapped.Data) + size_t(row) * mapped.RowPitch;
            bytes.insert(bytes.end(), line, line + rowBytes);
        }
        D3D11Api_CtxUnmap(D3D11_AsResource(copy), level);
    }
    D3D11Api_ReleaseTexture2D(copy);
    return bytes;
}

D3D11_TEXTURE2D* D3D11Win_TextureOf(int graph) {
    return D3D11_PieceTexture(Graphics_GetGraphEntry(graph, nullptr)->DrawPieces[0].TexturePiece)->Texture;
}

class D3D11WinTest : public ::testing::Test {
protected:
    GraphicsTest_Device device{GRAPHICS_API_D3D11};
    // The background a test sets outlives the library's end; the suites
    // after this one share the process under Wine.
    const SCREEN_SETTINGS keptBackground_ = GraphicsState.Screen;

    void SetUp() override {
        ASSERT_EQ(Graphics_SetHardwareRenderingFlag(1), 0);
        ASSERT_EQ(Graphics_AllowDirect3D11(1), 0);
        Graphics_SetScreenMode(640, 480, 32, 0);
        ASSERT_EQ(System_Initialize(), 0);
        ASSERT_EQ(GraphicsState.Api, GRAPHICS_API_D3D11);
        ASSERT_EQ(GraphicsState.HardwareInUse, 1);
    }
    void TearDown() override {
        System_Terminate();
        WindowState.QuitRequested = 0;
        System_ClearEndRequest();
        MemImg_SetDefaultKind(0);
        Math_SetProjectionScreenSize(0, 0);
        SCREEN_SETTINGS& screen = GraphicsState.Screen;
        screen.BackgroundColorSet = keptBackground_.BackgroundColorSet;
        screen.BackgroundRed = keptBackground_.BackgroundRed;
        screen.BackgroundGreen = keptBackground_.BackgroundGreen;
        screen.BackgroundBlue = keptBackground_.BackgroundBlue;
    }
};

TEST_F(D3D11WinTest, GraphsUploadFillAndReadBackOnTheDevice) {
    BASEIMAGE image = {};
    ASSERT_EQ(BaseImage_CreateArgb8(37, 21, &image), 0);
    for (int y = 0; y < image.Height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.Pixels) + y * image.Pitch);
        for (int x = 0; x < image.Width; ++x) row[x] = 0xFF000000u | uint32_t(x * 6) << 16 | uint32_t(y * 12) << 8 | 0x5Au;
    }
    const int graph = Graphics_Image_GraphFromBaseImageSimple(&image);
    ASSERT_NE(graph, -1);
    const int32_t rect[4] = {3, 2, 37, 21};
    BASEIMAGE locked = {};
    ASSERT_EQ(Graphics_LockScreenImage(rect, &locked, graph, 0, 0, 0, 0), 0);
    int wrong = 0;
    for (int y = 0; y < locked.Height; ++y) {
        for (int x = 0; x < locked.Width; ++x) {
            const uint32_t want = uint32_t((x + 3) * 6) << 16 | uint32_t((y + 2) * 12) << 8 | 0x5Au;
            wrong += DeviceScene_LockedRgb(locked, x, y) != want ? 1 : 0;
        }
    }
    Graphics_UnlockScreenImage();
    EXPECT_EQ(wrong, 0);
    BaseImage_Release(&image);

    const int target = Graphics_Image_CreateDrawableScreen(16, 16, 1);
    ASSERT_NE(target, -1);
    ASSERT_EQ(Graphics_Image_FillGraph(target, 10, 200, 30, 255, nullptr), 0);
    const int32_t all[4] = {0, 0, 16, 16};
    ASSERT_EQ(Graphics_LockScreenImage(all, &locked, target, 0, 0, 0, 0), 0);
    EXPECT_EQ(DeviceScene_LockedRgb(locked, 0, 0), 0x0AC81Eu);
    EXPECT_EQ(DeviceScene_LockedRgb(locked, 15, 15), 0x0AC81Eu);
    Graphics_UnlockScreenImage();
}

TEST_F(D3D11WinTest, ScreenClearsToTheBackgroundPresentsAndReleasesEverything) {
    TestLog log("d3d11-win-present");
    ASSERT_EQ(Graphics_SetBackgroundColor(40, 80, 120), 0);
    ASSERT_EQ(Graphics_D3D11_ClearDrawScreens(nullptr), 0);
    ASSERT_EQ(Graphics_D3D11_PresentFrame(), 0);
    EXPECT_NE(D3D11State.Main.SubTexture, nullptr);
    EXPECT_EQ(Graphics_D3D11_ReadPixel_PF(320, 240), 0xFF285078u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Graphics_D3D11_PresentFrame(), 0);
    System_Terminate();
    const std::string text = log.Text();
    EXPECT_NE(text.find("Direct3D11 のオブジェクト合計数 : 0"), std::string::npos) << text;
    EXPECT_EQ(D3D11Api_DeviceExists(), 0);
}

// Images with their own levels on the device, read back level by level:
// block data lands as it is at face x levels + level, a plain image's levels
// are its own (not level 0 halved again), each face its own.
TEST_F(D3D11WinTest, MipMappedAndCubeImagesReadBackLevelByLevel) {
    const struct {
        const char* FourCC;
        int Faces;
        uint32_t BlockBytes;
    } blockCases[] = {{"DXT1", 1, 8}, {"DXT5", MipDds::CUBE_FACES, 16}};
    for (const auto& c : blockCases) {
        const MipDds::LEVELLED_IMAGE image = MipDds::BlockImage(c.FourCC, c.Faces);
        const int graph = Graphics_Image_GraphFromMemory(image.File.data(), int(image.File.size()), nullptr, 0, 1, 0);
        ASSERT_GE(graph, 0) << c.FourCC;
        for (int face = 0; face < c.Faces; ++face) {
            for (int level = 0; level < 3; ++level) {
                EXPECT_EQ(D3D11Win_ReadBlockLevel(D3D11Win_TextureOf(graph), uint32_t(face), uint32_t(level),
                                                  c.BlockBytes),
                          image.Levels[size_t(face)][size_t(level)])
                    << c.FourCC << " face " << face << " level " << level;
            }
        }
    }
    for (int faces : {1, MipDds::CUBE_FACES}) {
        const MipDds::LEVELLED_IMAGE image = MipDds::PlainImage(faces);
        const int graph = Graphics_Image_GraphFromMemory(image.File.data(), int(image.File.size()), nullptr, 0, 1, 0);
        ASSERT_GE(graph, 0) << faces;
        for (int face = 0; face < faces; ++face) {
            for (int level = 0; level < 4; ++level) {
                const int side = image.Side >> level;
                const int32_t rect[4] = {0, 0, side, side};
                BASEIMAGE locked = {};
                ASSERT_EQ(Graphics_LockScreenImage(rect, &locked, graph, face, level, 0, 0), 0) << face << level;
                const uint32_t grey = MipDds::PlainGrey(face, level);
                int wrong = 0;
                for (int y = 0; y < side; ++y) {
                    for (int x = 0; x < side; ++x) wrong += DeviceScene_LockedRgb(locked, x, y) != grey * 0x010101u;
                }
                Graphics_UnlockScreenImage();
                EXPECT_EQ(wrong, 0) << "faces " << faces << " face " << face << " level " << level;
            }
        }
    }
}

}  // namespace

// A draw-screen change (like adding a window or a flip) may come before the
// library's start: the system entries it needs are loaded first.
TEST(D3D11SystemEntriesWin, ADrawScreenChangeLoadsTheSystemEntriesFirst) {
    WinAPI_Release();
    ASSERT_EQ(WinAPI.Loaded, 0);
    EXPECT_EQ(Graphics_D3D11_AfterDrawScreenChange_PF(-2), 0);
    EXPECT_EQ(WinAPI.Loaded, 1);
    EXPECT_NE(WinAPI.CreateFileWFunc, nullptr);
}
