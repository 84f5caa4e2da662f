// The flip and the software present of the headless platform (it offers no
// hardware back end), the
// on-screen log the flip draws, the front-screen refresh timer, screen-mode
// changes with their fall-backs, and soft images and the default font across
// a mode change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Headless/TvHeadless.h"
#include "ImageWriter.h"
#include "TvFont.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvLog.h"
#include "TvMemImg.h"
#include "TvPlatform.h"
#include "TvSystem.h"
#include "TvWindow.h"

using namespace Tovix;

namespace {

class GraphicsPresentTest : public ::testing::Test {
protected:
    void SetUp() override {
        Headless_ResetGraphics();
        Graphics_SetScreenMode(64, 48, 32, 0);
        ASSERT_EQ(System_Initialize(), 0);
        ASSERT_EQ(GraphicsState.Started, 1);
    }
    void TearDown() override {
        System_Terminate();
        Headless_ResetGraphics();
        Graphics_SetMainScreenSize(0, 0);
        GraphicsState.Screen.ColorBits = 0;
        GraphicsState.Screen.CurrentFullScreenKind = GraphicsState.Screen.FullScreenResolutionKind = 0;
        GraphicsState.Screen.NoVBlankWait = 0;
        GraphicsState.DisplayClearCountdown = 0;
        WindowState.Kept.WindowModeFlag = 1;
        WindowState.Kept.ExtendRateX = WindowState.Kept.ExtendRateY = 0.0;
        WindowState.Kept.RatesSet = 0;
        System_ClearEndRequest();
        // The end of the library asks the window to quit; the next suite
        // starts with a window that was never told to.
        WindowState.QuitRequested = 0;
    }

    // Paints the main software screen with one raw colour.
    static void PaintScreen(uint32_t raw) { MemImg_FillRaw(&GraphicsState.Screen.MainScreen, nullptr, raw); }

    static std::vector<int32_t> Dest() {
        const int32_t* d = Headless_GetFrame().Present.Dest;
        return {d[0], d[1], d[2], d[3]};
    }
};

TEST_F(GraphicsPresentTest, StartUpPresentsSixBlankFrames) {
    EXPECT_EQ(Headless_GetFrame().PresentCount, GRAPHICS_START_PRESENTS);
    EXPECT_GE(Headless_GetVSyncWaits(), GRAPHICS_START_PRESENTS);
}

TEST_F(GraphicsPresentTest, NoHardwareBackEndIsOfferedSoAHardwareStartDrawsInSoftware) {
    System_Terminate();
    ASSERT_EQ(Graphics_SetHardwareRenderingFlag(1), 0);
    ASSERT_EQ(Graphics_AllowDirect3D11(1), 0);
    ASSERT_EQ(System_Initialize(), 0);
    for (int api : {GRAPHICS_API_D3D9, GRAPHICS_API_D3D11}) EXPECT_EQ(GraphicsPlatform_GetBackend(api), nullptr) << api;
    EXPECT_EQ(GraphicsState.Api, GRAPHICS_API_SOFTWARE);
    EXPECT_EQ(GraphicsState.HardwareInUse, 0);
    EXPECT_TRUE(MemImg_IsValid(&GraphicsState.Screen.MainScreen));
    // A hardware selector with nothing behind it gives the fixed results.
    GraphicsState.Api = GRAPHICS_API_D3D9;
    EXPECT_EQ(Graphics_Hw_ReleaseConstantBuffer(nullptr), 0);
    EXPECT_EQ(Graphics_Hw_AfterStartUp(), 0);
    GraphicsState.Api = GRAPHICS_API_SOFTWARE;
}

TEST_F(GraphicsPresentTest, AWindowAtTheScreenSizeGetsTheFrameOneToOne) {
    PaintScreen(0x00123456);
    uint32_t marker = 0x00ABCDEF;
    std::memcpy(GraphicsState.Screen.MainScreen.Pixels + GraphicsState.Screen.MainScreen.Store->Pitch * 47 + 63 * 4,
                &marker, 4);
    const int presents = Headless_GetFrame().PresentCount;
    ASSERT_EQ(Graphics_FlipScreen(), 0);
    const HEADLESS_FRAME& frame = Headless_GetFrame();
    EXPECT_EQ(frame.PresentCount, presents + 1);
    EXPECT_EQ(frame.Present.Mode, GRAPHICS_PRESENT_ONE_TO_ONE);
    EXPECT_EQ(Dest(), (std::vector<int32_t>{0, 0, 64, 48}));
    EXPECT_EQ(frame.Present.ColorBits, 32);
    EXPECT_EQ(frame.Present.RedMask, 0x00FF0000u);
    EXPECT_EQ(frame.Present.PitchPixels % 4, 0);
    ASSERT_EQ(frame.Pixels.size(), size_t(64 * 48 * 4));
    uint32_t first = 0, last = 0;
    std::memcpy(&first, frame.Pixels.data(), 4);
    std::memcpy(&last, frame.Pixels.data() + frame.Pixels.size() - 4, 4);
    EXPECT_EQ(first & 0xFFFFFFu, 0x123456u);
    EXPECT_EQ(last & 0xFFFFFFu, 0xABCDEFu);
}

TEST_F(GraphicsPresentTest, ALargerWindowGetsTheFrameStretchedAndCentred) {
    Window_SetExtendRate(2.0, 2.0);
    ASSERT_EQ(Graphics_FlipScreen(), 0);
    const HEADLESS_FRAME& frame = Headless_GetFrame();
    EXPECT_EQ(frame.Present.Mode, GRAPHICS_PRESENT_STRETCH);
    const WINDOW_RECT& client = WindowState.ClientRect;
    const int left = (client.Width() - 128) / 2, top = (client.Height() - 96) / 2;
    EXPECT_EQ(Dest(), (std::vector<int32_t>{left, top, left + 128, top + 96}));
}

TEST_F(GraphicsPresentTest, FullScreenKindsPlaceTheFrameAndClearTenTimesAfterAModeChange) {
    WindowState.Kept.WindowModeFlag = 0;
    GraphicsState.Screen.CurrentFullScreenKind = 2;
    ASSERT_EQ(Graphics_FlipScreen(), 0);
    EXPECT_EQ(Headless_GetFrame().Present.Mode, GRAPHICS_PRESENT_ONE_TO_ONE);
    EXPECT_EQ(Dest(), (std::vector<int32_t>{0, 0, 64, 48}));

    // Kinds 1 and 3 stretch into the scaled rectangle (1920 x 1080 monitor).
    GraphicsState.Screen.CurrentFullScreenKind = 1;
    GraphicsState.DisplayClearCountdown = GRAPHICS_DISPLAY_CLEAR_PRESENTS;
    const int clears = Headless_GetFrame().ClearCount;
    for (int i = 0; i < 12; ++i) ASSERT_EQ(Graphics_FlipScreen(), 0);
    EXPECT_EQ(Headless_GetFrame().Present.Mode, GRAPHICS_PRESENT_STRETCH);
    EXPECT_EQ(Dest(), (std::vector<int32_t>{240, 0, 1680, 1080}));
    EXPECT_EQ(Headless_GetFrame().ClearCount, clears + 10);
    EXPECT_EQ(GraphicsState.DisplayClearCountdown, 0);
}

TEST_F(GraphicsPresentTest, TheFlipWaitsForTheBlankUnlessToldNotTo) {
    const int waits = Headless_GetVSyncWaits();
    Graphics_FlipScreen();
    EXPECT_EQ(Headless_GetVSyncWaits(), waits + 1);
    GraphicsState.Screen.NoVBlankWait = 1;
    Graphics_FlipScreen();
    EXPECT_EQ(Headless_GetVSyncWaits(), waits + 1);
    EXPECT_EQ(Graphics_QueryVBlankWait(), 0);
}

TEST_F(GraphicsPresentTest, AFlipAfterAnEndRequestPresentsNothing) {
    GraphicsState.DrawCallCounter = 5;
    ASSERT_EQ(Graphics_FlipScreen(), 0);
    EXPECT_EQ(GraphicsState.DrawCallsLastFrame, 5);
    EXPECT_EQ(GraphicsState.DrawCallCounter, 0);
    const int64_t last = GraphicsState.LastFlipTime;
    const int presents = Headless_GetFrame().PresentCount;
    System_RequestEnd();
    EXPECT_EQ(Graphics_FlipScreen(), -1);
    EXPECT_EQ(Headless_GetFrame().PresentCount, presents);
    EXPECT_EQ(GraphicsState.LastFlipTime, last);
    EXPECT_EQ(GraphicsState.Screen.Flipping, 0);
}

TEST_F(GraphicsPresentTest, TheFrontScreenIsRefreshedByTheTimerUntilAnotherScreenIsChosen) {
    // The start-up leaves the front screen selected, and so the timer on.
    ASSERT_EQ(Graphics_QueryDrawScreen(), GRAPHICS_SCREEN_FRONT);
    ASSERT_EQ(Headless_IsRefreshTimerRunning(), 1);
    WindowState.Active = 1;
    WindowState.Minimised = 0;
    const int presents = Headless_GetFrame().PresentCount;
    Headless_FireRefreshTimer();
    EXPECT_EQ(Headless_GetFrame().PresentCount, presents + 1);
    EXPECT_EQ(Headless_IsRefreshTimerRunning(), 1);
    // Leaving the front screen flips once; the next tick stops the timer.
    ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    EXPECT_EQ(Headless_GetFrame().PresentCount, presents + 2);
    Headless_FireRefreshTimer();
    EXPECT_EQ(Headless_GetFrame().PresentCount, presents + 2);
    EXPECT_EQ(Headless_IsRefreshTimerRunning(), 0);
    // Other screens start no timer.
    EXPECT_EQ(Graphics_Hw_AfterSetDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    EXPECT_EQ(Headless_IsRefreshTimerRunning(), 0);
}

TEST_F(GraphicsPresentTest, AModeThatCannotStartFallsBackToThePreviousOne) {
    ASSERT_EQ(SoftImage_InitHandleType(), -1);  // registered by the library start
    const int soft = SoftImage_CreateXRGB8(8, 8);
    ASSERT_NE(soft, -1);
    // No software screen can be made at this size.
    EXPECT_EQ(Graphics_SetScreenMode(60000, 60000, 32, 0), -1);
    EXPECT_EQ(GraphicsState.Started, 1);
    int width = 0, height = 0, bits = 0;
    Graphics_QueryScreenState(&width, &height, &bits);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    EXPECT_EQ(bits, 32);
    // A mode that starts: the graphs go, the soft images stay.
    const int graph = Graphics_Image_CreateEmptyGraph(4, 4, 1);
    EXPECT_EQ(Graphics_SetScreenMode(80, 60, 16, 0), 0);
    EXPECT_EQ(GraphicsState.Screen.MainScreen.Width, 80);
    EXPECT_EQ(GraphicsState.Screen.MainScreen.Store->Kind, MEMIMG_KIND_RGB565);
    EXPECT_EQ(Graphics_IsGraphReady(graph), 0);
    EXPECT_NE(SoftImage_GetImage(soft), nullptr);
    EXPECT_EQ(Graphics_SetScreenMode(800, 600, 24, 0), -1);
    EXPECT_EQ(Graphics_SetScreenMode(0, 600, 16, 0), -1);
}

TEST_F(GraphicsPresentTest, AsynchronousLoadsWorkOnCopiesOfTheCallersBytes) {
    std::vector<ImageWriter::Bytes> rows(3, ImageWriter::Bytes{10, 20, 30, 40, 50, 60});
    ImageWriter::Bytes png = ImageWriter::PngSimple(2, 3, 8, 2, rows, {0});
    System_SetUseASyncLoadFlag(1);
    const int graph = Graphics_Image_GraphFromMemory(png.data(), int(png.size()), nullptr, 0, 1, 0);
    int cells[2] = {-1, -1};
    const int divided =
        Graphics_Image_CreateDivGraphsFromMemory(png.data(), int(png.size()), 2, 2, 1, 1, 3, cells, 1, 0, nullptr, 0);
    System_SetUseASyncLoadFlag(0);
    ASSERT_NE(graph, -1);
    ASSERT_EQ(divided, 0);
    // The caller's bytes may go at once: the loads read their own copies.
    std::fill(png.begin(), png.end(), uint8_t(0));
    const GRAPH_HANDLE* record = Graphics_GetGraphEntry(graph, nullptr);
    ASSERT_NE(record, nullptr);
    uint32_t pixel = 0;
    std::memcpy(&pixel, record->View.Pixels + 4, 4);
    EXPECT_EQ(pixel & 0xFFFFFFu, 0x28323Cu);
    const GRAPH_HANDLE* cell = Graphics_GetGraphEntry(cells[1], nullptr);
    ASSERT_NE(cell, nullptr);
    std::memcpy(&pixel, cell->View.Pixels, 4);
    EXPECT_EQ(pixel & 0xFFFFFFu, 0x28323Cu);
    EXPECT_EQ(Graphics_IsGraphReady(cells[0]), 1);
    // A load that fails on the loader thread leaves no handle behind.
    System_SetUseASyncLoadFlag(1);
    const uint8_t garbage[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const int failed = Graphics_Image_GraphFromMemory(garbage, sizeof garbage, nullptr, 0, 1, 0);
    System_SetUseASyncLoadFlag(0);
    ASSERT_NE(failed, -1);
    EXPECT_EQ(Graphics_IsGraphReady(failed), 0);
}

TEST(GraphicsHeadlessStart, AFullScreenModeThatCannotBeSetFailsTheStart) {
    Headless_ResetGraphics();
    Headless_SetDisplayModeFails(true);
    Graphics_SetScreenMode(64, 48, 32, 0);
    WindowState.Kept.WindowModeFlag = 0;
    GraphicsState.Screen.FullScreenResolutionKind = GraphicsState.Screen.CurrentFullScreenKind = 2;
    EXPECT_EQ(Graphics_StartUp(), -1);
    EXPECT_EQ(GraphicsState.Started, 0);
    EXPECT_EQ(Graphics_Win_GetDirectDrawObject(), nullptr);  // released again
    Headless_SetDisplayModeFails(false);
    EXPECT_EQ(Graphics_StartUp(), 0);
    EXPECT_EQ(Headless_GetDisplayMode().Width, 640);
    // The six start-up presents are the first of the ten cleared ones.
    EXPECT_EQ(GraphicsState.DisplayClearCountdown, GRAPHICS_DISPLAY_CLEAR_PRESENTS - GRAPHICS_START_PRESENTS);
    Graphics_ShutDown();
    EXPECT_EQ(Headless_GetDisplayMode().Width, -1) << "the end gives the desktop its own mode back";
    WindowState.Kept.WindowModeFlag = 1;
    GraphicsState.Screen.FullScreenResolutionKind = GraphicsState.Screen.CurrentFullScreenKind = 0;
    GraphicsState.DisplayClearCountdown = 0;
    GraphicsState.DisplayModeChanged = 0;
    Graphics_SetMainScreenSize(0, 0);
    GraphicsState.Screen.ColorBits = 0;
    Headless_ResetGraphics();
}

// The same start with the built-in font as the default font, so that text
// is drawn the same on every machine.
class ScreenLogPresentTest : public GraphicsPresentTest {
protected:
    void SetUp() override {
        Font_SetPlatformFontsDisabled(1);
        GraphicsPresentTest::SetUp();
        ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    }
    void TearDown() override {
        Log_SetScreenDrawFlag(0);
        GraphicsPresentTest::TearDown();
        Font_SetPlatformFontsDisabled(0);
    }

    static std::vector<uint8_t> ScreenPixels() {
        const MEMIMG& screen = GraphicsState.Screen.MainScreen;
        std::vector<uint8_t> pixels;
        for (int y = 0; y < screen.Height; ++y) {
            const uint8_t* row = screen.Pixels + ptrdiff_t(y) * screen.Store->Pitch;
            pixels.insert(pixels.end(), row, row + screen.Width * 4);
        }
        return pixels;
    }
    static std::vector<uint8_t> FramePixels() {
        const HEADLESS_FRAME& frame = Headless_GetFrame();
        std::vector<uint8_t> pixels;
        for (int y = 0; y < frame.Present.Height; ++y) {
            const uint8_t* row = frame.Pixels.data() + ptrdiff_t(y) * frame.Present.PitchPixels * 4;
            pixels.insert(pixels.end(), row, row + frame.Present.Width * 4);
        }
        return pixels;
    }
    // The lines drawn straight with the default font, as the overlay should.
    static std::vector<uint8_t> LinesDrawnDirectly(const std::vector<std::u16string>& lines) {
        PaintScreen(0);
        const int height = Font_GetSize(FONT_DEFAULT_HANDLE);
        for (size_t i = 0; i < lines.size(); ++i)
            Font_DrawStringWide(0, int(i) * height, lines[i].c_str(), -1, 0xFFFFFF, FONT_DEFAULT_HANDLE, 0, 0);
        return ScreenPixels();
    }
};

TEST_F(ScreenLogPresentTest, TheOnScreenLogIsDrawnWholeScreenUnblendedAndWhiteThenTheStateIsPutBack) {
    ASSERT_EQ(Font_IsDefaultFallback(), 1);
    ASSERT_EQ(Font_GetSize(FONT_DEFAULT_HANDLE), 16);  // three lines fit the 48 rows
    Graphics_SetClipArea(40, 30, 60, 44);
    Graphics_SetBlendMode(MEMIMG_BLEND_ALPHA, 128);
    Graphics_SetBrightness(10, 20, 30);
    const DRAW_SETTINGS before = GraphicsState.Draw;

    // Switched off, the log adds nothing to the frame.
    Log_AddTextUTF16(u"not kept\n");
    PaintScreen(0);
    ASSERT_EQ(Graphics_FlipScreen(), 0);
    EXPECT_EQ(FramePixels(), std::vector<uint8_t>(64 * 48 * 4, 0));

    // Switched on: the newest lines that fit, top down; a text without a
    // line feed goes on in the next one, a long line is cut.
    Log_SetScreenDrawFlag(1);
    Log_AddTextUTF16(u"L1\nL2\r\nL3\n");
    Log_AddTextUTF16(u"L");
    Log_AddTextUTF16(u"4\n");
    Log_AddTextUTF16(std::u16string(LOG_SCREEN_LINE_UNITS + 40, u'W').c_str());
    PaintScreen(0);
    ASSERT_EQ(Graphics_FlipScreen(), 0);
    const std::vector<uint8_t> frame = FramePixels();
    // The caller's draw area, blend state and brightness are back, in the
    // front end and in the renderer.
    EXPECT_EQ(std::vector<int32_t>(GraphicsState.Draw.DrawArea, GraphicsState.Draw.DrawArea + 4),
              std::vector<int32_t>(before.DrawArea, before.DrawArea + 4));
    EXPECT_EQ(GraphicsState.Draw.BlendMode, before.BlendMode);
    EXPECT_EQ(GraphicsState.Draw.BlendParam, before.BlendParam);
    EXPECT_EQ(GraphicsState.Draw.Brightness, 0x0A141Eu);
    EXPECT_EQ(MemImgDrawState.BrightColor & 0xFFFFFFu, 0x0A141Eu);
    EXPECT_EQ(MemImgDrawState.BlendMode, MEMIMG_BLEND_ALPHA);

    // Pixel for pixel the lines drawn straight over the whole screen, pure
    // white: neither the caller's tint, blend nor draw area reached them.
    Graphics_SetClipArea(0, 0, 64, 48);
    Graphics_SetBlendMode(MEMIMG_BLEND_NONE, 0);
    Graphics_SetBrightness(255, 255, 255);
    const std::vector<uint8_t> expected =
        LinesDrawnDirectly({u"L3", u"L4", std::u16string(LOG_SCREEN_LINE_UNITS - 1, u'W')});
    EXPECT_EQ(frame, expected);
    EXPECT_NE(expected, std::vector<uint8_t>(expected.size(), 0));
}

// Starts the headless FreeType faces (when the Japanese face is installed)
// or the built-in font, with the library.
class DefaultFontModeChangeTest : public GraphicsPresentTest {
protected:
    void TearDown() override {
        GraphicsPresentTest::TearDown();
        Headless_SetFontFaces({});
        Font_SetPlatformFontsDisabled(0);
    }
    static int LitPixels() {
        const std::vector<uint8_t> pixels = ScreenBytes();
        int lit = 0;
        for (size_t i = 0; i + 3 < pixels.size(); i += 4) lit += (pixels[i] | pixels[i + 1] | pixels[i + 2]) != 0;
        return lit;
    }
    static std::vector<uint8_t> ScreenBytes() {
        const MEMIMG& screen = GraphicsState.Screen.MainScreen;
        return std::vector<uint8_t>(screen.Pixels, screen.Pixels + ptrdiff_t(screen.Height) * screen.Store->Pitch);
    }
};

TEST_F(DefaultFontModeChangeTest, TheDefaultFontKeepsItsSettingsAndDrawsAfterAModeChange) {
    const char* const ipaFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
    if (!std::filesystem::exists(ipaFile)) GTEST_SKIP() << "fonts-ipafont-gothic is not installed";
    System_Terminate();
    Headless_SetFontFaces({{u"IPAGothic", ipaFile, true}});
    ASSERT_EQ(System_Initialize(), 0);
    // Settings given after the start, which the font system's own start
    // would replace by its defaults.
    Font_SetDefaultState(u"IPAGothic", 20, 3, 0, 1, 1, 0);
    Font_SetDefaultSpacing(2);
    ASSERT_EQ(Font_IsDefaultFallback(), 0);
    ASSERT_EQ(Graphics_SetScreenMode(80, 60, 32, 0), 0);
    ASSERT_EQ(GraphicsState.Screen.MainScreen.Width, 80);
    const int handle = Font_GetDefaultHandle();
    char16_t name[FONT_NAME_UNITS] = {};
    int size = 0, thickness = 0, type = -1, charSet = -1, edge = 0, italic = -1;
    ASSERT_EQ(Font_GetInfo(name, &size, &thickness, handle, &type, &charSet, &edge, &italic), 0);
    EXPECT_EQ(std::u16string(name), u"IPAGothic");
    EXPECT_EQ(size, 20);
    EXPECT_EQ(thickness, 3);
    EXPECT_EQ(charSet, 1);
    EXPECT_EQ(Font_GetSpacing(handle), 2);

    // It draws on the new screen, and a device restore re-creates it in
    // place, drawing the same.
    ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    PaintScreen(0);
    ASSERT_EQ(Font_DrawStringDefault(2, 2, "Aa", 0xFFFFFF, 0), 0);
    const std::vector<uint8_t> drawn = ScreenBytes();
    EXPECT_GT(LitPixels(), 20);
    ASSERT_EQ(Graphics_RestoreGraphContents(), 0);
    EXPECT_EQ(Font_GetDefaultHandle(), handle);
    PaintScreen(0);
    ASSERT_EQ(Font_DrawStringDefault(2, 2, "Aa", 0xFFFFFF, 0), 0);
    EXPECT_EQ(ScreenBytes(), drawn);
}

TEST_F(DefaultFontModeChangeTest, TheBuiltInFontStillDrawsAfterAModeChange) {
    System_Terminate();
    Font_SetPlatformFontsDisabled(1);
    ASSERT_EQ(System_Initialize(), 0);
    ASSERT_EQ(Graphics_SetScreenMode(96, 64, 16, 0), 0);
    ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    PaintScreen(0);
    ASSERT_EQ(Font_DrawStringDefault(0, 0, "AB", 0xFFFFFF, 0), 0);
    EXPECT_EQ(Font_IsDefaultFallback(), 1);
    EXPECT_GT(LitPixels(), 10);
}

}  // namespace
