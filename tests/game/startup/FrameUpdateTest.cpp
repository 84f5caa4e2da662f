// The frame's update order per data version, the steps that end or count
// down a frame, and the frame's drawing on the recording graphics fake.
#include "message/MessageInbox.h"
#include "startup/FrameUpdate.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/picture/FakeGraphics.h"
#include "interpreter/EventRunner.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "startup/FrameLoop.h"
#include "common/GameGlobals.h"
#include "startup/GameScene.h"

namespace {

// Each step by what it does, in the words of the update's order.
std::string FrameStepName(Game_FrameStep step) {
    // Steps are recognised by comparing function addresses, so a failed test prints words in place
    // of pointers. The two numbers after UpdatePlayer tell the three player steps apart.
    const std::pair<Game_FrameStep, const char*> names[] = {
        {UpdateMapStep, "UpdateActiveMap"},
        {PlayerAdvanceStep, "UpdatePlayer 0,1"},
        {PlayerInputStep, "UpdatePlayer 1,0"},
        {PlayerInputAndAdvanceStep, "UpdatePlayer 1,1"},
        {LayerScrollStep, "panorama and fog scroll"},
        {DownloadPollStep, "PollDownload"},
        {MainRunnerStep, "main runner"},
        {ParallelCommonEventsStep, "parallel common events"},
        {StopCheckStep, "stop check"},
        {TransferCheckStep, "map transfer check"},
        {WindowsStep, "choice and message windows"},
        {PicturesSoundStep, "pictures, sound"},
        {CountdownStep, "countdowns"},
        {CursorClipStep, "cursor clip"},
        {ScreenToneStep, "UpdateScreenTone"},
    };
    for (const auto& [known, name] : names) {
        if (known == step) return name;
    }
    // A step absent from the list yields this text, so an order that contains it fails the
    // comparison with a readable entry.
    return "an unnamed step";
}

std::vector<std::string> FrameOrderNames(Game_FrameOrder order) {
    size_t count = 0;
    const Game_FrameStepRow* rows = FrameOrderRows(order, &count);
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i) names.push_back(FrameStepName(rows[i].Run));
    return names;
}

TEST(FrameOrder, EachDataVersionUpdatesInItsOrder) {
    const std::vector<std::string> runnersFirst = {
        "UpdateActiveMap", "main runner", "parallel common events", "stop check", "UpdatePlayer 1,1",
        "map transfer check", "choice and message windows", "pictures, sound", "countdowns", "cursor clip",
        "UpdateScreenTone", "panorama and fog scroll", "PollDownload"};
    // Here the player's work is split: it advances before the runners and takes input after the
    // stop check, where the other order does both in one step after that check. The scroll and the
    // download poll move from the end to just before the runners.
    const std::vector<std::string> playerFirst = {
        "UpdateActiveMap", "UpdatePlayer 0,1", "panorama and fog scroll", "PollDownload", "main runner",
        "parallel common events", "stop check", "UpdatePlayer 1,0", "map transfer check",
        "choice and message windows", "pictures, sound", "countdowns", "cursor clip", "UpdateScreenTone"};
    // A game without a version reads 0.
    const std::pair<int32_t, const std::vector<std::string>*> cases[] = {
        {0, &runnersFirst}, {230, &runnersFirst}, {231, &playerFirst}, {10000, &playerFirst}};
    // The cases sit on both sides of the switch: 230 still runs the events first, 231 the player.
    for (const auto& [version, expected] : cases) {
        EXPECT_EQ(FrameOrderNames(FrameOrderFor(version)), *expected) << "data version " << version;
    }
    // The count starts at 1 so that the 0 below proves the call wrote it: an order value outside
    // the known ones gives null rows and a count of zero, and a loop over them does nothing.
    size_t count = 1;
    EXPECT_EQ(FrameOrderRows(Game_FrameOrder(2), &count), nullptr);
    EXPECT_EQ(count, 0u);
}

class FrameSteps : public ::testing::Test {
protected:
    // The stop check reads the interpreter's stop flag, which other suites in
    // a shared test process may have left raised.
    void SetUp() override { EventStopFlag = false; }
    // These globals outlive the fixture; a raised load or reload flag would end the frame in later
    // tests.
    void TearDown() override {
        RuntimeState = Game_RuntimeState();
        ResetMessageInbox();
        StateLoadedFlag = ReloadedFlag = 0;
        FrameStep = 1;
    }
    Game_Scene scene_;
};

TEST_F(FrameSteps, StopCheckEndsTheFrameOnALoadAReloadOrTheEnd) {
    struct Case {
        const char* Name;
        uint8_t Loaded, Reloaded;
        int32_t SceneState;
        bool Goes;
    };
    // A loaded save, a reload or the quit state is enough by itself to make the step return false,
    // which ends the frame. SCENE_STATE_RELOAD alone does not; the reload case depends on
    // ReloadedFlag.
    const Case cases[] = {
        {"playing", 0, 0, SCENE_STATE_PLAY, true},
        {"back to the title", 0, 0, SCENE_STATE_RELOAD, true},
        {"a save loaded", 1, 0, SCENE_STATE_PLAY, false},
        {"a reload", 0, 1, SCENE_STATE_PLAY, false},
        {"the end", 0, 0, SCENE_STATE_QUIT, false},
    };
    for (const Case& c : cases) {
        StateLoadedFlag = c.Loaded;
        ReloadedFlag = c.Reloaded;
        RuntimeState.SceneState = c.SceneState;
        EXPECT_EQ(StopCheckStep(scene_), c.Goes) << c.Name;
    }
}

TEST_F(FrameSteps, SecondCountdownFollowsTheFirstDownToTheFloor) {
    FrameStep = 2;
    int32_t* countdowns = RuntimeState.Countdowns;
    countdowns[0] = 5;
    countdowns[1] = 100;
    // With a step of 2 the first counter drops from 5 to 3, and the second then ends 2 below it,
    // at 1, though it began at 100. Neither passes -10: when the first reaches -9 the second would
    // be -11 and stops at -10, and on the next turn the first stops there too.
    const int32_t expected[][2] = {{3, 1}, {1, -1}, {-1, -3}, {-3, -5}, {-5, -7}, {-7, -9}, {-9, -10}, {-10, -10}};
    for (const auto& [first, second] : expected) {
        EXPECT_TRUE(CountdownStep(scene_));
        EXPECT_EQ(countdowns[0], first);
        EXPECT_EQ(countdowns[1], second);
    }
}

class FrameDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        SystemState = Game_SystemState();
        RuntimeState = Game_RuntimeState();
        ResetMessageInbox();
        savedSampling_ = NormalSamplingMode;
        // A game setting other than sampling mode 0 makes the switches between the two visible in
        // the recorded calls.
        NormalSamplingMode = GAME_SAMPLING_ANISOTROPIC;
        stored_ = GraphicsCalls.CreateEmptyGraph(ScreenWidth, ScreenHeight);
        RuntimeState.StoredScreenImage = stored_;
        // A map screenshot already taken and not asked for again.
        screenshot_ = GraphicsCalls.CreateEmptyGraph(ScreenWidth, ScreenHeight);
        SystemState.ScreenshotGraphs[0] = screenshot_;
        // The stored screen in place of the map, a flash 3 of 4 frames left.
        SystemState.MapShown = 0;
        SystemState.FlashFramesLeft = 3;
        SystemState.FlashFrames = 4;
    }
    // The fixture's own two graphs are deleted first, so a live count above zero means the drawing
    // left one behind.
    void TearDown() override {
        GraphicsCalls.DeleteGraph(stored_);
        GraphicsCalls.DeleteGraph(screenshot_);
        EXPECT_EQ(FakeGraphics::LiveGraphs(), 0);
        EXPECT_EQ(FakeGraphics::DeadHandleUses(), 0);
        SystemState = Game_SystemState();
        RuntimeState = Game_RuntimeState();
        ResetMessageInbox();
        NormalSamplingMode = savedSampling_;
    }
    static std::vector<std::string> Draw(Game_Scene& scene) {
        // Earlier calls, such as those that created the fixture's images, are dropped, so the
        // returned list holds this frame alone.
        FakeGraphics::Calls().clear();
        DrawFrame(scene);
        return FakeGraphics::Calls();
    }

    FakeGraphics graphics_;
    HANDLE_ID stored_ = -1;
    HANDLE_ID screenshot_ = -1;
    int32_t savedSampling_ = 0;
};

TEST_F(FrameDrawing, StoredScreenUnderTheToneThenTheFlash) {
    Game_Scene scene;
    // A negative tone lowers the brightness: 255 - 40 = 215 for red. Darkening cannot express the
    // +20, so it is added as a rectangle of colour 20 x 256 = 5120, with green in the middle byte.
    SystemState.ToneCurrent[0] = -40;
    SystemState.ToneCurrent[1] = 20;
    // Clamping gives 255, 0 and 128, packed as 255 x 65536 + 0 x 256 + 128 = 16711808.
    SystemState.FlashColor[0] = 300;
    SystemState.FlashColor[1] = -5;
    SystemState.FlashColor[2] = 128;
    const std::string stored = std::to_string(stored_);
    const std::vector<std::string> expected = {
        // No screen filter: the frame goes to the back screen.
        "SelectDrawScreen(-2)",
        "ClearDrawScreen()",
        "SetSamplingMode(0)",
        // The tone darkens the red channel, then the stored screen.
        "SetBrightness(215,255,255)",
        "SetBlendMode(0,255)",
        "DrawImageAt(0,0," + stored + ",0)",
        // The tone adds its green over the whole screen.
        "SetBlendMode(2,255)",
        "SetBrightness(255,255,255)",
        "DrawRect(0,0,640,480,5120,1)",
        "SetBrightness(255,255,255)",
        // The game's own sampling for the pictures.
        "SetSamplingMode(2)",
        // The blend settle.
        "SetBlendMode(2,255)",
        "DrawRect(0,0,1,1,0,1)",
        "SetBlendMode(0,255)",
        "SetBrightness(255,255,255)",
        // The message window (no message: nothing more).
        "SetBlendMode(0,255)",
        "SetSamplingMode(0)",
        // The flash: 3 x 255 / 4, each channel clamped.
        "SetBlendMode(1,191)",
        "SetBrightness(255,255,255)",
        "DrawRect(0,0,640,480,16711808,1)",
    };
    // The whole list is compared in order because blend mode, brightness and sampling stay set
    // until changed: a call missing or out of place would alter the draws after it.
    EXPECT_EQ(Draw(scene), expected);
    EXPECT_EQ(scene.FlipPending, 1);
}

TEST_F(FrameDrawing, TransitionOnlyFrameDrawsTheTransitionAlone) {
    Game_Scene scene;
    RuntimeState.TransitionOnly = 1;
    RuntimeState.SetTransitionRunning(true);
    RuntimeState.TransitionKindRunning = TRANSITION_KIND_FADE;
    RuntimeState.TransitionScreenA = stored_;
    // 10 of 20 ticks left give an opacity of 10 x 255 / 20 = 127, the fraction cut off. The flash
    // set up by the fixture is still running, yet it has no call in the expected list.
    RuntimeState.TransitionTicksLeft = 10;
    RuntimeState.TransitionTicksTotal = 20;
    const std::vector<std::string> expected = {"SelectDrawScreen(-2)", "ClearDrawScreen()", "SetSamplingMode(0)",
                                               "SetBrightness(255,255,255)", "SetBlendMode(1,127)",
                                               "DrawImageAt(0,0," + std::to_string(stored_) + ",0)"};
    EXPECT_EQ(Draw(scene), expected);
}

}  // namespace
