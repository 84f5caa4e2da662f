// The cursor clip as the headless platform records it.
#include "picture/RuntimeState.h"

#include <gtest/gtest.h>

#include "Headless/TvHeadless.h"
#include "TvWindow.h"
#include "game/picture/FakeGraphics.h"
#include "common/GameGlobals.h"

namespace {

// Each test gets a freshly initialised state, but the window mode and the recorded clip are
// global, so TearDown resets both for whichever test runs next.
class RuntimeStateCursorTest : public ::testing::Test {
protected:
    void SetUp() override { InitRuntimeState(state_); }
    void TearDown() override {
        WindowModeFlag = 1;
        Tovix::Window_ClipCursor(nullptr);
    }

    FakeGraphics graphics_;
    Game_RuntimeState state_;
};

// A clip needs three things at once: window mode, permission in the state and the setting switched
// on. The steps take away one at a time and expect no clip.
TEST_F(RuntimeStateCursorTest, CursorClipOnlyInAWindowAndWhenAllowed) {
    Tovix::WINDOW_RECT clip{};
    state_.CursorClipAllowed = 1;
    ClipCursorToWindow(state_, -1);
    ASSERT_TRUE(Tovix::Headless_GetCursorClip(&clip));
    Tovix::WINDOW_RECT client{};
    Tovix::Window_GetClientRectWithToolBar(&client);
    EXPECT_EQ(clip.Left, client.Left);
    EXPECT_EQ(clip.Width(), 640);
    EXPECT_EQ(clip.Height(), 480);

    ClipCursorToWindow(state_, 0);
    EXPECT_EQ(state_.CursorClip, 0);
    // Only the return value matters here, so no rectangle is passed.
    EXPECT_FALSE(Tovix::Headless_GetCursorClip(nullptr));
    ClipCursorToWindow(state_, 7);  // kept as 1
    EXPECT_EQ(state_.CursorClip, 1);
    EXPECT_TRUE(Tovix::Headless_GetCursorClip(nullptr));

    WindowModeFlag = 0;
    ClipCursorToWindow(state_, -1);
    EXPECT_FALSE(Tovix::Headless_GetCursorClip(nullptr));
    WindowModeFlag = 1;
    state_.CursorClipAllowed = 0;
    // Asking for the clip outright does not override the missing permission.
    ClipCursorToWindow(state_, 1);
    EXPECT_FALSE(Tovix::Headless_GetCursorClip(nullptr));
}

}  // namespace
