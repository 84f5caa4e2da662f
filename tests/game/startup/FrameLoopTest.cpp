#include "startup/FrameLoop.h"

#include <gtest/gtest.h>

#include <vector>

#include "picture/SystemState.h"
#include "startup/GameClock.h"
#include "common/GameGlobals.h"
#include "startup/GameMain.h"
#include "startup/GameScene.h"
#include "startup/InputReplay.h"
#include "startup/InputState.h"

namespace {

// A clock the test sets; each read moves it on by ReadStepUs (the spin of
// the exact path needs time to pass), waits move it by their length.
struct PacingClock {
    static inline uint64_t NowUs = 0;
    static inline uint64_t ReadStepUs = 0;
    static inline std::vector<int32_t> Waits;
    static int32_t Ms() {
        NowUs += ReadStepUs;
        return int32_t(NowUs / 1000);
    }
    static uint64_t Us() {
        NowUs += ReadStepUs;
        return NowUs;
    }
    static void Wait(int32_t ms) {
        Waits.push_back(ms);
        NowUs += uint64_t(ms) * 1000;
    }
};

class FramePacing : public ::testing::Test {
protected:
    void SetUp() override {
        PacingClock::NowUs = 10000000;
        PacingClock::ReadStepUs = 0;
        PacingClock::Waits.clear();
        GameClock = {PacingClock::Ms, PacingClock::Us, PacingClock::Wait};
        FrameDebtMs = 0;
        SystemState.DrawShare = 1.0f;
    }
    void TearDown() override {
        GameClock = LibraryClock;
        FrameStep = 1;
        SystemState.DrawShare = 1.0f;
    }
    // One slow-path turn whose frame took `ms` since the last start.
    static uint8_t SlowTurn(Game_Scene& scene, int32_t ms) {
        PacingClock::NowUs = uint64_t(scene.LastFrameStartMs + ms) * 1000;
        PaceFrame(scene, 30);
        return scene.DrawThisFrame;
    }
};

TEST_F(FramePacing, FrameLengthsPerMultiplier) {
    const int32_t expected[3][2] = {{17, 50}, {33, 100}, {50, 149}};
    for (int32_t step = 1; step <= 3; ++step) {
        EXPECT_EQ(BaseFrameMilliseconds(step), expected[step - 1][0]) << step;
        EXPECT_EQ(ThreeFrameMilliseconds(step), expected[step - 1][1]) << step;
    }
    // Rate bytes 0 and 61 give at least one tick per frame, 25 gives 2.
    EXPECT_EQ(FrameStepOfRateByte(0), 60);
    EXPECT_EQ(FrameStepOfRateByte(25), 2);
    EXPECT_EQ(FrameStepOfRateByte(60), 1);
    EXPECT_EQ(FrameStepOfRateByte(61), 1);
    EXPECT_EQ(FrameStepOfRateByte(127), 1);
}

TEST_F(FramePacing, ExactPathSpinsToTheSixtyHertzPeriod) {
    Game_Scene scene;
    FrameStep = 1;
    StartFrameTiming(scene);
    PacingClock::ReadStepUs = 1;
    for (int turn = 0; turn < 5; ++turn) {
        const uint64_t start = scene.LastFrameStampUs = PacingClock::NowUs;
        scene.LastFrameStartMs = int32_t(start / 1000);
        scene.DrawWeightSum = 0.0f;
        ASSERT_TRUE(PaceFrame(scene, 60));
        const uint64_t period = scene.LastFrameStampUs - start;
        EXPECT_GT(period, EXACT_FRAME_PERIOD_US);
        EXPECT_LT(period, EXACT_FRAME_PERIOD_US + 20);
        EXPECT_EQ(scene.DrawThisFrame, 1);
    }
    // The coarse wait took about 16 ms of it.
    ASSERT_FALSE(PacingClock::Waits.empty());
    EXPECT_EQ(PacingClock::Waits[0], 16);
}

TEST_F(FramePacing, SkipLevelsThinOutTheExactPath) {
    const float shares[3] = {1.0f, 0.5f, 0.25f};
    const int32_t every[3] = {1, 2, 4};
    for (int level = 0; level < 3; ++level) {
        SystemState.DrawShare = shares[level];
        Game_Scene scene;
        StartFrameTiming(scene);
        PacingClock::ReadStepUs = 50;
        std::vector<int> drawn;
        for (int turn = 0; turn < 8; ++turn) {
            PaceFrame(scene, 60);
            drawn.push_back(scene.DrawThisFrame);
            if (scene.DrawThisFrame) scene.DrawWeightSum = 0.0f;  // as a drawn frame does
        }
        for (int turn = 0; turn < 8; ++turn) {
            EXPECT_EQ(drawn[size_t(turn)], (turn + 1) % every[level] == 0 ? 1 : 0) << level << " " << turn;
        }
    }
}

TEST_F(FramePacing, SlowPathNeverLeavesTwoFramesUndrawnInARow) {
    Game_Scene scene;
    FrameStep = 1;
    StartFrameTiming(scene);
    std::vector<uint8_t> drawn;
    for (int turn = 0; turn < 6; ++turn) drawn.push_back(SlowTurn(scene, 30));
    EXPECT_EQ(drawn, (std::vector<uint8_t>{0, 1, 0, 1, 0, 1}));
    // On time again: drawn, and the wait fills three frames' time.
    PacingClock::Waits.clear();
    EXPECT_EQ(SlowTurn(scene, 10), 1);
    EXPECT_EQ(SlowTurn(scene, 10), 1);
    EXPECT_TRUE(PacingClock::Waits.empty());  // 10 + 30 + 30 and 10 + 10 + 30 fill 50 ms
    EXPECT_EQ(SlowTurn(scene, 10), 1);
    EXPECT_EQ(PacingClock::Waits, std::vector<int32_t>{20});
    EXPECT_EQ(scene.RecentFrameDurations[0], 30);
    EXPECT_EQ(FrameDebtMs, -20);
}

TEST_F(FramePacing, ThirtyFrameGameWaitsForThirtyThreeMillisecondFrames) {
    Game_Scene scene;
    FrameStep = 2;
    StartFrameTiming(scene);
    EXPECT_EQ(scene.FrameTimeMs, 33);
    EXPECT_EQ(scene.ThreeFrameTimeMs, 100);
    // Three frames of 20 ms: the on-time frame waits up to 100 ms in all.
    for (int turn = 0; turn < 3; ++turn) EXPECT_EQ(SlowTurn(scene, 20), 1);
    ASSERT_FALSE(PacingClock::Waits.empty());
    EXPECT_EQ(PacingClock::Waits[0], 100 - (20 + 33 + 33));
}

}  // namespace
