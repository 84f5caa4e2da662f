// The Direct3D 9 present on the recording device over the headless
// platform (its monitors and paint fills): each full-screen kind into
// a back buffer larger than the screen (the fitted rectangle with black
// borders, or the whole back buffer for kind 2), the failure messages of
// those copies, the sub back buffer made when the window output is
// refreshed, and the border paint of a maximised window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Headless/TvHeadless.h"
#include "Library/Main/D3D9BackEndFixture.h"
#include "Support/TestLog.h"
#include "TvD3D9.h"
#include "TvD3D9Table.h"
#include "TvWindow.h"

using namespace Tovix;

namespace {

// A 640 x 480 screen on a 1280 x 720 display: fitted 960 x 720 at x 160.
constexpr int BACK_WIDTH = 1280, BACK_HEIGHT = 720;
constexpr float FITTED_LEFT = 160, FITTED_RIGHT = 1120;

class D3D9FullScreenPresent : public D3D9BackEndFixture {
protected:
    void SetUp() override {
        D3D9BackEndFixture::SetUp();
        keptWindowMode_ = WindowState.Kept.WindowModeFlag;
        keptChosenMode_ = GraphicsState.Screen.ChosenMode;
        WindowState.Kept.WindowModeFlag = 1;
        HEADLESS_MONITOR monitor{};
        monitor.Primary = 1;
        monitor.Rect = WINDOW_RECT{0, 0, BACK_WIDTH, BACK_HEIGHT};
        monitor.ColorBits = 32;
        monitor.RefreshRate = 60;
        Headless_SetMonitors({monitor});
    }
    void TearDown() override {
        WindowState.Kept.WindowModeFlag = keptWindowMode_;
        GraphicsState.Screen.CurrentFullScreenKind = 0;
        GraphicsState.Screen.ChosenMode = keptChosenMode_;
        D3D9BackEndFixture::TearDown();
        // The display goes back to the platform's own: a later suite's
        // full-screen placement, display mode and DPI read the monitor.
        Headless_SetMonitors({});
    }
    // Started in a window, then taken to full screen of the kind with a
    // display-sized back buffer (the device itself stays the window's).
    void StartFullScreen(int kind) {
        ASSERT_EQ(Start(), 0);
        ASSERT_EQ(Graphics_D3D9_SubBackBuffer_Create(), 0);
        WindowState.Kept.WindowModeFlag = 0;
        GraphicsState.Screen.CurrentFullScreenKind = kind;
        GraphicsState.Screen.ChosenMode.Width = BACK_WIDTH;
        GraphicsState.Screen.ChosenMode.Height = BACK_HEIGHT;
        D3D9Objects.BackBufferWidth = BACK_WIDTH;
        D3D9Objects.BackBufferHeight = BACK_HEIGHT;
        fake_.Calls.clear();
    }
    int keptWindowMode_ = 1;
    DISPLAY_MODE keptChosenMode_{};
};

// Kinds 0, 1 and 3 used to present the screen unscaled in the top-left
// corner; they now draw it into the fitted rectangle and paint the two side
// strips black. Kind 2 stretches it over the whole back buffer.
TEST_F(D3D9FullScreenPresent, EachKindFillsItsRectangleOfALargerBackBuffer) {
    for (int kind : {0, 1, 3}) {
        SCOPED_TRACE(kind);
        StartFullScreen(kind);
        ASSERT_EQ(Graphics_D3D9_PresentFrame(), 0);
        ASSERT_EQ(fake_.LastDraw.size(), 4u);
        const VERTEX_2D& topLeft = fake_.LastDraw[0];
        const VERTEX_2D& bottomRight = fake_.LastDraw[3];
        EXPECT_FLOAT_EQ(topLeft.X, FITTED_LEFT - 0.5f);
        EXPECT_FLOAT_EQ(topLeft.Y, -0.5f);
        EXPECT_FLOAT_EQ(bottomRight.X, FITTED_RIGHT - 0.5f);
        EXPECT_FLOAT_EQ(bottomRight.Y, BACK_HEIGHT - 0.5f);
        EXPECT_FLOAT_EQ(bottomRight.U, float(Width) / float(D3D9Objects.SubBackBufferWidth));
        EXPECT_FLOAT_EQ(bottomRight.V, float(Height) / float(D3D9Objects.SubBackBufferHeight));
        EXPECT_TRUE(fake_.Called("ColorFill BackBuffer 0 at 0,0,160,720"));
        EXPECT_TRUE(fake_.Called("ColorFill BackBuffer 0 at 1120,0,1280,720"));
        EXPECT_EQ(fake_.Count("ColorFill"), 2) << "nothing above or below a rectangle as high as the display";
        EXPECT_TRUE(fake_.Called("SwapChainPresent"));
        Graphics_D3D9_EndGraphics();
        WindowState.Kept.WindowModeFlag = 1;
    }
    StartFullScreen(2);
    ASSERT_EQ(Graphics_D3D9_PresentFrame(), 0);
    EXPECT_EQ(fake_.Count("StretchRect TextureSurface BackBuffer"), 1);
    EXPECT_EQ(fake_.LastStretchTo.Left, -1) << "the whole back buffer";
    EXPECT_FALSE(fake_.Called("DrawPrimitiveUP"));
}

// The fitted draw binds the back buffer for a moment; the device kept it
// bound afterwards (the next frame's draws went into the back buffer, not
// the sub back buffer that is presented) with the scissor rectangle the
// binding reset to the whole back buffer. The screen's depth surface is
// smaller than the display's back buffer: the draw was refused under it.
TEST_F(D3D9FullScreenPresent, TheFittedDrawLeavesTheSubBackBufferBoundAndClipped) {
    StartFullScreen(1);
    D3D9FakeObject* backBuffer = D3D9FakeOf(D3D9Objects.BackBuffer);
    backBuffer->Width = BACK_WIDTH;
    backBuffer->Height = BACK_HEIGHT;
    void* const depth = fake_.DepthStencil;
    ASSERT_NE(depth, nullptr);
    ASSERT_LT(D3D9Objects.DepthWidth, BACK_WIDTH);
    const int32_t area[4] = {8, 16, 200, 100};
    std::memcpy(GraphicsState.Draw.DrawArea, area, sizeof area);
    ASSERT_EQ(Graphics_D3D9_ApplyDrawArea(), 0);
    ASSERT_EQ(Graphics_D3D9_PresentFrame(), 0);
    EXPECT_FALSE(fake_.Called("DrawPrimitiveUP refused"));
    ASSERT_TRUE(fake_.Called("DrawPrimitiveUP")) << "the fitted draw";
    EXPECT_EQ(fake_.DepthStencil, depth) << "the screen's depth comes back";
    EXPECT_EQ(D3D9FakeOf(D3D9Objects.DepthSurface)->References, 0) << "the reference taken is given back";
    EXPECT_EQ(fake_.RenderTarget0, D3D9Objects.SubBackBuffer);
    EXPECT_EQ(D3D9State.RenderTargets[0], D3D9Objects.SubBackBuffer);
    EXPECT_EQ(fake_.Scissor.Left, area[0]);
    EXPECT_EQ(fake_.Scissor.Top, area[1]);
    EXPECT_EQ(fake_.Scissor.Right, area[2]);
    EXPECT_EQ(fake_.Scissor.Bottom, area[3]);
    EXPECT_TRUE(fake_.ScissorTest);
}

// A sub back buffer that is no texture is stretched into the fitted
// rectangle; the failing copies of kinds 2 and 3 say where they failed.
TEST_F(D3D9FullScreenPresent, ASurfaceIsStretchedAndFailingCopiesSayWhere) {
    StartFullScreen(3);
    D3D9_TEXTURE* texture = D3D9Objects.SubBackBufferTexture;
    D3D9Objects.SubBackBufferTexture = nullptr;
    ASSERT_EQ(Graphics_D3D9_PresentFrame(), 0);
    EXPECT_TRUE(fake_.Called("StretchRect TextureSurface BackBuffer"));
    const D3D9_RECT& to = fake_.LastStretchTo;
    EXPECT_EQ(to.Left, 160);
    EXPECT_EQ(to.Top, 0);
    EXPECT_EQ(to.Right, 1120);
    EXPECT_EQ(to.Bottom, 720);
    TestLog log("d3d9-full-screen-copy-fails");
    fake_.StretchRectFailures = 1;
    EXPECT_EQ(Graphics_D3D9_PresentFrame(), -1);
    EXPECT_NE(log.Text().find("Direct3DDevice9 StretchRect 失敗 箇所３"), std::string::npos);
    EXPECT_NE(log.Text().find("サブバックバッファの内容をバックバッファへ転送する処理が失敗しました"), std::string::npos);
    GraphicsState.Screen.CurrentFullScreenKind = 2;
    fake_.StretchRectFailures = 1;
    EXPECT_EQ(Graphics_D3D9_PresentFrame(), -1);
    EXPECT_NE(log.Text().find("Direct3DDevice9 StretchRect 失敗 箇所２"), std::string::npos);
    D3D9Objects.SubBackBufferTexture = texture;
}

// The window output's refresh makes the sub back buffer of exclusive full
// screen when it is missing, and nothing in a window.
TEST_F(D3D9FullScreenPresent, TheWindowOutputRefreshMakesTheFullScreenSubBackBuffer) {
    constexpr GRAPHICS_BACKEND table = Graphics_D3D9_MakeBackendTable();
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(D3D9Objects.SubBackBuffer, nullptr);
    EXPECT_EQ(table.UpdateWindowOutput(), 0);
    EXPECT_EQ(D3D9Objects.SubBackBuffer, nullptr) << "a window makes it at its first present";
    WindowState.Kept.WindowModeFlag = 0;
    GraphicsState.Screen.CurrentFullScreenKind = 1;
    EXPECT_EQ(table.UpdateWindowOutput(), 0);
    EXPECT_NE(D3D9Objects.SubBackBuffer, nullptr);
}

// A maximised window of fixed size shows the screen centred; the client
// area beside it is painted after a paint message and on the two presents
// after that one, then left alone until the next paint message.
TEST_F(D3D9FullScreenPresent, AMaximisedWindowPaintsItsBordersAfterEachPaintMessage) {
    ASSERT_EQ(Start(), 0);
    const WINDOW_STATE keptWindow = WindowState;
    WindowState.Maximised = 1;
    WindowState.Kept.Resizable = 0;
    WindowState.Kept.RatesSet = 0;
    WindowState.MaximisedClient = WINDOW_RECT{0, 0, 1000, 480};
    WindowState.ClientRect = WINDOW_RECT{0, 0, 1000, 480};
    GraphicsState.Screen.BackgroundColorSet = 1;
    GraphicsState.Screen.BackgroundRed = 10;
    GraphicsState.WindowPainted = 1;
    const int before = Headless_GetPaintFill().Count;
    const int expected[] = {2, 4, 6, 6};
    for (int present : expected) {
        ASSERT_EQ(Graphics_D3D9_PresentFrame(), 0);
        EXPECT_EQ(Headless_GetPaintFill().Count - before, present);
    }
    const HEADLESS_PAINT_FILL& last = Headless_GetPaintFill();
    // The strip right of the centred screen (180 to about 820: the window
    // layer's fitted rate rounds the screen's width down by a pixel).
    EXPECT_NEAR(last.Rect.Left, 820, 1);
    EXPECT_EQ(last.Rect.Right, 1000);
    EXPECT_EQ(last.Red, 10);
    GraphicsState.WindowPainted = 1;
    ASSERT_EQ(Graphics_D3D9_PresentFrame(), 0);
    EXPECT_EQ(Headless_GetPaintFill().Count - before, 8) << "a new paint message starts the count again";
    WindowState.Kept.Resizable = 1;
    GraphicsState.WindowPainted = 1;
    ASSERT_EQ(Graphics_D3D9_PresentFrame(), 0);
    EXPECT_EQ(Headless_GetPaintFill().Count - before, 8) << "a window the player sizes is left alone";
    WindowState = keptWindow;
    GraphicsState.Screen.BackgroundColorSet = 0;
    GraphicsState.Screen.BackgroundRed = 0;
}

// The desktop changed during play (a new resolution, another display): the
// device made again after a loss takes the new size, where it used to keep
// the monitor list read at the start.
TEST_F(D3D9FullScreenPresent, ARestoreReadsTheMonitorsAgain) {
    WindowState.Kept.WindowModeFlag = 0;
    GraphicsState.Screen.CurrentFullScreenKind = GraphicsState.Screen.FullScreenResolutionKind = 0;
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(fake_.Count("CreateDeviceEx 1280x720"), 1);
    HEADLESS_MONITOR smaller{};
    smaller.Primary = 1;
    smaller.Rect = WINDOW_RECT{0, 0, 1024, 768};
    smaller.ColorBits = 32;
    smaller.RefreshRate = 60;
    Headless_ChangeMonitors({smaller});
    fake_.Lost = true;
    ASSERT_EQ(Graphics_D3D9_CheckDeviceOnActivate(), 0);
    fake_.Lost = false;
    EXPECT_EQ(fake_.Count("CreateDeviceEx 1024x768"), 1);
}

}  // namespace
