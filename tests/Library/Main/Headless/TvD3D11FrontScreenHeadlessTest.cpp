// The front screen on the Direct3D 11 stand-in with the headless platform's
// window timer: choosing it starts the 32 ms refresh, whose ticks present
// until another screen is chosen.
#include <gtest/gtest.h>

#include "Headless/TvHeadless.h"
#include "Library/Main/D3D11FakeGraphics.h"
#include "TvPlatform.h"
#include "TvWindow.h"

using namespace Tovix;

namespace {

class D3D11FrontScreenHeadlessTest : public D3D11FakeGraphicsTest {
protected:
    void SetUp() override { StartD3D11(160, 120); }
};

// The front screen shows draws without a flip: choosing it starts the
// 32 ms refresh, whose ticks present until another screen is chosen.
TEST_F(D3D11FrontScreenHeadlessTest, TheFrontScreenIsPresentedByTheRefreshTimerWhileItIsChosen) {
    GraphicsPlatform_SetRefreshTimer(0);
    WindowState.Active = 1;
    WindowState.Minimised = 0;
    ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_FRONT), 0);
    ASSERT_EQ(Headless_IsRefreshTimerRunning(), 1);
    ASSERT_EQ(Graphics_DrawShape_Rect(10, 10, 20, 20, 0xFFFFFFFFu, 1), 0);
    const int presents = Fake11.Presents;
    Headless_FireRefreshTimer();
    EXPECT_EQ(Fake11.Presents, presents + 1);
    EXPECT_EQ(Headless_IsRefreshTimerRunning(), 1);
    // Leaving the front screen flips once; the next tick stops the timer.
    ASSERT_EQ(Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK), 0);
    EXPECT_EQ(Fake11.Presents, presents + 2);
    Headless_FireRefreshTimer();
    EXPECT_EQ(Fake11.Presents, presents + 2);
    EXPECT_EQ(Headless_IsRefreshTimerRunning(), 0);
}

}  // namespace
