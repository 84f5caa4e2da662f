/*
 * Checks the start values of the runtime state, the choice of a transition image and the drawing
 * of a screen transition, on a fake graphics layer that records calls and counts live graphs. A
 * transition runs as a cycle: StartTransition sets the counters, AdvanceScreenTransition lowers
 * them, and DrawScreenTransition turns them into draw calls and ends the transition once they have
 * run out. The tests also change global sizes, the frame step, the data folder and the database,
 * which outlive the fixture, so TearDown puts them back.
 */
#include "picture/RuntimeState.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Support/TestPlatform.h"
#include "TvWindow.h"
#include "data/BasicInfo.h"
#include "data/Database.h"
#include "game/picture/FakeGraphics.h"
#include "common/GameGlobals.h"

namespace {

class RuntimeStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitRuntimeState(state_);
        // The count is taken after InitRuntimeState, so whatever that call leaves alive belongs to
        // the baseline.
        graphsAtStart_ = FakeGraphics::LiveGraphs();
    }
    void TearDown() override {
        // After StartTransition, TransitionImage and TransitionBlendImageRunning can hold the same
        // handle. Liveness is asked again for each entry, so the second copy is skipped once the
        // first has been deleted.
        for (Tovix::HANDLE_ID graph : {state_.TransitionScreenA, state_.TransitionScreenB, state_.TransitionImage,
                                       state_.TransitionBlendImageRunning}) {
            if (FakeGraphics::IsLive(graph)) GraphicsCalls.DeleteGraph(graph);
        }
        // Compared only after the deletions above, so a difference means a graph was leaked or
        // lost outside those four fields.
        EXPECT_EQ(FakeGraphics::LiveGraphs(), graphsAtStart_);
        EXPECT_EQ(FakeGraphics::DeadHandleUses(), 0);
        ScreenWidth = 640;
        ScreenHeight = 480;
        ScreenMagnification = 1;
        WindowModeFlag = 1;
        FrameStep = 1;
        DataFolderPrefix = "Data/";
        BasicInfo = Game_BasicInfo();
        SystemDatabase = Game_Database();
        Tovix::Window_ClipCursor(nullptr);
    }
    // Starts a transition of the selected kind as the transition command
    // does, over a captured screen A.
    void StartTransition(int32_t ticks) {
        state_.TransitionKindRunning = state_.TransitionKind;
        // This copies the handle, not the graph: both fields name one image until another is
        // selected.
        state_.TransitionBlendImageRunning = state_.TransitionImage;
        // The three counters start equal and part at the first advance: from 10, with a frame step
        // of 1, the phase becomes 9 and the ticks left 8.
        state_.TransitionTicksLeft = state_.TransitionTicksTotal = state_.TransitionPhase = ticks;
        state_.SetTransitionRunning(true);
    }
    std::vector<std::string> DrawCalls() {
        // Clearing first limits the result to this one draw. The draw also changes the state,
        // since it can end the transition or serve a capture request, so a second call may return
        // something else.
        FakeGraphics::Calls().clear();
        DrawScreenTransition(state_);
        return FakeGraphics::Calls();
    }
    std::string Graph(Tovix::HANDLE_ID handle) { return std::to_string(handle); }

    FakeGraphics graphics_;
    Game_RuntimeState state_;
    int32_t graphsAtStart_ = 0;
};

TEST_F(RuntimeStateTest, ConstructionGivesTheTableValues) {
    EXPECT_EQ(state_.SceneState, SCENE_STATE_RELOAD);
    EXPECT_EQ(state_.MessageChoiceValues[1], 99);
    EXPECT_EQ(state_.MessageChoiceValues[6], -1);
    EXPECT_EQ(state_.ReservedCommonEvent, -1);
    EXPECT_EQ(state_.TransitionKind, TRANSITION_KIND_FADE);
    EXPECT_EQ(state_.TransitionPhase, 20);
    EXPECT_EQ(state_.TransitionTicks, 20);
    EXPECT_EQ(state_.ChoiceCursorValue, -1);
    EXPECT_EQ(state_.SoundValue, -1);
    EXPECT_EQ(state_.CursorClip, 1);
    EXPECT_EQ(state_.CursorClipAllowed, 0);
    EXPECT_EQ(state_.TileByte, 1);
    EXPECT_EQ(state_.MapDrawBounds[5], MAP_DRAW_BOUND_UNSET);
    EXPECT_EQ(state_.TransitionKindRunning, TRANSITION_KIND_IDLE);
    EXPECT_EQ(state_.TransitionTicksTotal, -1);
    EXPECT_EQ(state_.CurrentRunner, nullptr);
    EXPECT_FALSE(state_.TransitionRunning());
    // The version comes from the platform layer.
    int major = 0, minor = 0, build = 0, platform = 0;
    Tovix::Window_GetSystemVersion(&major, &minor, &build, &platform);
    EXPECT_EQ(state_.OsVersion.Major, major);
    EXPECT_EQ(state_.OsVersion.Build, build);
    EXPECT_GT(major, 0);
    EXPECT_EQ(state_.OldLayoutFlag, 0);

    struct Case {
        int16_t Version;
        int32_t Flag, Value;
    };
    // The boundary lies between 202 and 203: up to 202 the old layout flag is 1 and the text value
    // -1, from 203 both are 0. The version has to be set before InitRuntimeState, which derives
    // both fields from it.
    for (const Case& c : {Case{202, 1, -1}, Case{203, 0, 0}, Case{100, 1, -1}}) {
        BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = c.Version;
        Game_RuntimeState state;
        InitRuntimeState(state);
        EXPECT_EQ(state.OldLayoutFlag, c.Flag) << c.Version;
        EXPECT_EQ(state.TextLayoutValue, c.Value) << c.Version;
    }
}

TEST_F(RuntimeStateTest, TransitionScreensAreCutToWholeMagnifiedPixels) {
    // At magnification 2, 641 holds 320 whole magnified pixels, which gives 640; 481 becomes 480
    // in the same way.
    ScreenWidth = 641;
    ScreenHeight = 481;
    ScreenMagnification = 2;
    // Set away from -1 to show that recreating the screens also drops a reserved common event.
    state_.ReservedCommonEvent = 12;
    RecreateTransitionScreens(state_);
    EXPECT_EQ(state_.ReservedCommonEvent, -1);
    EXPECT_EQ(FakeGraphics::Size(state_.TransitionScreenA).Width, 640);
    EXPECT_EQ(FakeGraphics::Size(state_.TransitionScreenB).Height, 480);
    // Recreating replaces them: the count stays flat.
    for (int round = 0; round < 10; ++round) RecreateTransitionScreens(state_);
    EXPECT_EQ(FakeGraphics::LiveGraphs(), graphsAtStart_ + 2);
}

TEST_F(RuntimeStateTest, SelectingTransitionImages) {
    const std::string folder = TestPlatform_MakeTempDirectory("transition").string() + "/";
    DataFolderPrefix = folder;
    std::ofstream(folder + "wipe.png", std::ios::binary) << FakeGraphics::ImageBytes(640, 480);
    // Image number 0 is looked up in table 11, whose first text is a file name below
    // DataFolderPrefix. Index 11 needs twelve tables.
    SystemDatabase.tables.resize(12);
    SystemDatabase.types.resize(12);
    SystemDatabase.tables[11].entries[0].texts[0] = "wipe.png";

    SetTransitionImage(state_, 0, 30, 2);
    EXPECT_EQ(state_.TransitionKind, TRANSITION_KIND_BLEND_IMAGE);
    EXPECT_EQ(state_.TransitionFileName, folder + "wipe.png");
    EXPECT_TRUE(FakeGraphics::IsLive(state_.TransitionImage));
    EXPECT_EQ(state_.TransitionTicks, 30);
    EXPECT_EQ(state_.TransitionOption, 2);

    // After the graphics device was rebuilt: the kept file again, nothing
    // else changes.
    const Tovix::HANDLE_ID first = state_.TransitionImage;
    // The 99 and 9 must be ignored: the stored 30 ticks and option 2 stay, while the old graph is
    // deleted and the file is loaded into a new one.
    SetTransitionImage(state_, -2, 99, 9);
    EXPECT_FALSE(FakeGraphics::IsLive(first));
    EXPECT_TRUE(FakeGraphics::IsLive(state_.TransitionImage));
    EXPECT_EQ(state_.TransitionTicks, 30);
    EXPECT_EQ(state_.TransitionOption, 2);

    // Number -1 goes back to the plain fade. The image is deleted and its handle and file name are
    // cleared, but the length of 12 is still taken.
    SetTransitionImage(state_, -1, 12, 0);
    EXPECT_EQ(state_.TransitionKind, TRANSITION_KIND_FADE);
    EXPECT_EQ(state_.TransitionImage, 0);
    EXPECT_EQ(state_.TransitionFileName, "");
    EXPECT_EQ(state_.TransitionTicks, 12);
    EXPECT_EQ(FakeGraphics::LiveGraphs(), graphsAtStart_);

    // -2 with no file kept changes nothing.
    SetTransitionImage(state_, -2, 5, 5);
    EXPECT_EQ(state_.TransitionImage, 0);
    EXPECT_EQ(state_.TransitionTicks, 12);
    EXPECT_EQ(state_.TransitionKind, TRANSITION_KIND_FADE);
}

TEST_F(RuntimeStateTest, AFadeRunsFromOpaqueToClearAndEnds) {
    RecreateTransitionScreens(state_);
    const std::string a = Graph(state_.TransitionScreenA);
    SetTransitionImage(state_, -1, 10, 0);
    StartTransition(10);
    struct Frame {
        int32_t Advances;
        std::string Blend;
    };
    // Frame step 1: phase and ticks left fall by one a frame, ticks left one
    // step below the phase.
    const Frame frames[] = {{0, "SetBlendMode(1,255)"}, {1, "SetBlendMode(1,204)"}, {4, "SetBlendMode(1,102)"},
                            {4, "SetBlendMode(1,0)"}};
    // The advances add up to 0, 1, 5 and 9. The opacity is 255 x ticks left / 10, so 8 ticks left
    // give 204, 4 give 102 and 0 gives 0. A transition with 0 ticks left is still drawn; it ends
    // only below zero.
    for (const Frame& frame : frames) {
        for (int i = 0; i < frame.Advances; ++i) AdvanceScreenTransition(state_);
        EXPECT_EQ(DrawCalls(), (std::vector<std::string>{"SetBrightness(255,255,255)", frame.Blend,
                                                          "DrawImageAt(0,0," + a + ",0)"}));
    }
    // The tenth advance takes the ticks left to -1. The next draw then only resets the brightness
    // and marks the transition as ended.
    AdvanceScreenTransition(state_);
    EXPECT_EQ(state_.TransitionTicksLeft, -1);
    EXPECT_EQ(DrawCalls(), std::vector<std::string>{"SetBrightness(255,255,255)"});
    EXPECT_FALSE(state_.TransitionRunning());
    EXPECT_EQ(state_.TransitionKindRunning, TRANSITION_KIND_IDLE);
    // The counters go on falling after the end, but both stop at -10, so a long idle time cannot
    // run them down without limit.
    for (int i = 0; i < 20; ++i) AdvanceScreenTransition(state_);
    EXPECT_EQ(state_.TransitionPhase, -10);
    EXPECT_EQ(state_.TransitionTicksLeft, -10);
    EXPECT_TRUE(DrawCalls().empty());
}

TEST_F(RuntimeStateTest, BlendImageTransitionAndItsEnd) {
    RecreateTransitionScreens(state_);
    state_.TransitionImage = GraphicsCalls.CreateEmptyGraph(640, 480);
    state_.TransitionKind = TRANSITION_KIND_BLEND_IMAGE;
    StartTransition(8);
    FrameStep = 2;
    // From 8 with a frame step of 2, the phase falls by one step and the ticks left by two. With 4
    // of 8 ticks left, the blend draw below carries 128.
    AdvanceScreenTransition(state_);  // phase 6, ticks left 4
    const std::string a = Graph(state_.TransitionScreenA), blend = Graph(state_.TransitionImage);
    EXPECT_EQ(DrawCalls(),
              (std::vector<std::string>{"SetBrightness(255,255,255)", "SetBlendMode(1,255)",
                                        "DrawImageWithBlendImage(0,0," + a + ",0," + blend + ",128,64)"}));
    // At its end the selected blend image is kept.
    for (int i = 0; i < 3; ++i) AdvanceScreenTransition(state_);
    DrawCalls();
    EXPECT_FALSE(state_.TransitionRunning());
    EXPECT_TRUE(FakeGraphics::IsLive(state_.TransitionImage));
    EXPECT_EQ(state_.TransitionBlendImageRunning, state_.TransitionImage);

    // A running blend image no longer selected goes with the transition.
    StartTransition(0);
    // Clearing the selection leaves the running field as the only holder of the graph, so the end
    // of the transition has to delete it.
    state_.TransitionImage = 0;
    const Tovix::HANDLE_ID running = state_.TransitionBlendImageRunning;
    EXPECT_EQ(DrawCalls().size(), 2u);  // zero ticks: not drawn, ended at once
    EXPECT_FALSE(FakeGraphics::IsLive(running));
    EXPECT_EQ(state_.TransitionBlendImageRunning, -1);
}

TEST_F(RuntimeStateTest, ACaptureRequestRunsTheTransitionAgain) {
    RecreateTransitionScreens(state_);
    SetTransitionImage(state_, -1, 6, 0);
    StartTransition(6);
    // Seven advances from 6 leave the ticks left at -2. Without the request below, the next draw
    // would end the transition.
    for (int i = 0; i < 7; ++i) AdvanceScreenTransition(state_);
    state_.CaptureRequest = 1;
    state_.CaptureHeld = 1;
    // The request is served before the end is considered: the screen is copied into screen A, both
    // flags are cleared and the counters return to the total of 6. Screen A itself is not drawn in
    // this frame.
    EXPECT_EQ(DrawCalls(), (std::vector<std::string>{"SetBrightness(255,255,255)",
                                                      "CopyDrawScreenRectToGraph(0,0,640,480," +
                                                          Graph(state_.TransitionScreenA) + ")"}));
    EXPECT_TRUE(state_.TransitionRunning());
    EXPECT_EQ(state_.CaptureRequest, 0);
    EXPECT_EQ(state_.CaptureHeld, 0);
    EXPECT_EQ(state_.TransitionPhase, 6);
    EXPECT_EQ(state_.TransitionTicksLeft, 6);
    // Entry 0 is the brightness reset and entry 1 the blend mode, which is full again because all
    // 6 ticks are left.
    EXPECT_EQ(DrawCalls()[1], "SetBlendMode(1,255)");
}


}  // namespace
