/*
 * Tests input recordings kept as pairs of a code and a value. A code up to 240 is a run of that
 * many frames with the value as button bits, 250 carries the starting seed and 251 a seed to
 * compare during play. RecordReplayFrame builds the pairs, StepInputReplay turns them back into
 * eight button flags a frame, and the byte and text readers load them. Problems in play show up
 * through ReplayStopRequest and the error hook, which the fixture catches and resets.
 */
#include "startup/InputReplay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/GameFailureHooks.h"
#include "lang/MessageLookup.h"
#include "data/SaveBuffer.h"
#include "common/GameRandom.h"

namespace {

class InputReplayRun : public ::testing::Test {
protected:
    // Static because the hook's lambda captures nothing; SetUp empties it so that no test sees
    // another's errors.
    static inline std::vector<std::string> Errors;
    void SetUp() override {
        Errors.clear();
        FailureHooks.ShowErrorWindow = [](const char* a, const char*, const char*) { Errors.push_back(a); };
        ReplayStopRequest = 0;
        InterfaceLanguage = 1;
    }
    void TearDown() override {
        FailureHooks = DefaultFailureHooks;
        ReplayStopRequest = 0;
    }
    using Entries = std::vector<std::pair<int, int>>;
    // Codes and Values run in parallel, one value for each code, so a single index pairs them.
    static Entries EntriesOf(const Game_InputReplay& replay) {
        Entries entries;
        for (size_t i = 0; i < replay.Codes.size(); ++i) entries.push_back({replay.Codes[i], replay.Values[i]});
        return entries;
    }
};

TEST_F(InputReplayRun, HoldingRightFiveHundredFramesMakesRunsOf240) {
    // The seed is set before the first frame, since the recording's opening entry takes it.
    GameRandom(GAME_RANDOM_SET_SEED, 12345);
    Game_InputReplay replay;
    for (int frame = 0; frame < 500; ++frame) RecordReplayFrame(replay, REPLAY_BIT_RIGHT);
    // 500 frames are 240 + 240 + 20. The last 20 are still being counted and are stored only when
    // the input changes, as the next frame does.
    EXPECT_EQ(EntriesOf(replay), (Entries{{250, 12345}, {240, 8}, {240, 8}}));
    RecordReplayFrame(replay, 0);
    EXPECT_EQ(EntriesOf(replay), (Entries{{250, 12345}, {240, 8}, {240, 8}, {20, 8}}));
}

TEST_F(InputReplayRun, PlaysRunsThenReportsTheEnd) {
    Game_InputReplay replay;
    ASSERT_TRUE(ReplayFromText("# seed and three frames of confirm\n250 77\n3 16\n", replay));
    uint8_t out[8];
    for (int frame = 0; frame < 3; ++frame) {
        StepInputReplay(replay, out);
        // Bit n of the value sets out[n]: 16 is 1 << 4, so only out[4] is on.
        EXPECT_EQ(out[4], 1) << frame;
        EXPECT_EQ(out[0] + out[1] + out[2] + out[3] + out[5] + out[6] + out[7], 0);
        EXPECT_EQ(ReplayStopRequest, 0);
    }
    // The fourth step finds no frame left; it asks for the stop, reports the end and still counts
    // as played.
    StepInputReplay(replay, out);
    EXPECT_EQ(ReplayStopRequest, 1);
    EXPECT_EQ(Errors, std::vector<std::string>{"The replay data has ended"});
    EXPECT_EQ(replay.FramesPlayed, 4);
}

TEST_F(InputReplayRun, SeedChecksAreSkippedNearTheStart) {
    Game_InputReplay early;
    // The check comes after only four frames, so its wrong seed 999 passes without an error.
    ASSERT_TRUE(ReplayFromText("250 1\n1 0\n1 0\n1 0\n1 0\n251 999\n1 0\n", early));
    GameRandom(GAME_RANDOM_SET_SEED, 5);
    uint8_t out[8];
    for (int frame = 0; frame < 5; ++frame) StepInputReplay(early, out);
    EXPECT_TRUE(Errors.empty());

    std::string text = "250 1\n";
    for (int i = 0; i < 11; ++i) text += "1 0\n";
    text += "251 999\n1 2\n";
    Game_InputReplay late;
    ASSERT_TRUE(ReplayFromText(text, late));
    // Eleven steps use up the single frames; the twelfth meets the check, reports 999 against the
    // current seed 5 and plays the following run in the same step.
    for (int frame = 0; frame < 12; ++frame) StepInputReplay(late, out);
    EXPECT_EQ(out[1], 1);  // the run after the check plays on
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find("999"), std::string::npos);
    EXPECT_NE(Errors[0].find("5"), std::string::npos);
}

TEST_F(InputReplayRun, ReaderTakesTheSavePartAndRefusesDamage) {
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
        bool Read;
        size_t Entries;
    };
    const std::vector<Case> cases = {
        {"no recording", {0}, true, 1},
        {"two entries", {1, 2, 0, 0, 0, 250, 7, 0, 0, 0, 5, 8}, true, 2},
        {"negative count", {1, 0xFF, 0xFF, 0xFF, 0xFF}, false, 1},
        {"count beyond the bytes", {1, 100, 0, 0, 0, 5, 8}, false, 1},
        {"cut inside a seed", {1, 1, 0, 0, 0, 250, 7, 0}, false, 1},
        {"empty", {}, false, 1},
    };
    for (const Case& c : cases) {
        Game_InputReplay replay;
        // The empty case may pass a null pointer with size 0, so the reader has to look at the
        // size before the bytes.
        EXPECT_EQ(ReadReplayFromBytes(c.Bytes.data(), c.Bytes.size(), replay), c.Read) << c.Name;
        if (c.Read) {
            EXPECT_EQ(replay.Codes.size(), c.Entries) << c.Name;
        }
    }
    Game_InputReplay replay;
    // The count alone would not show wrongly read values, so this case is also compared pair by
    // pair.
    const std::vector<uint8_t> two = cases[1].Bytes;
    ASSERT_TRUE(ReadReplayFromBytes(two.data(), two.size(), replay));
    EXPECT_EQ(EntriesOf(replay), (Entries{{250, 7}, {5, 8}}));
}

TEST_F(InputReplayRun, TextFormRoundTripsAndRefusesBadLines) {
    Game_InputReplay replay;
    // Covers a negative seed, the largest 32-bit value and a Windows line end, which is written
    // back as a plain one.
    ASSERT_TRUE(ReplayFromText("250 -5\r\n240 8\n251 2147483647\n", replay));
    EXPECT_EQ(ReplayToText(replay), "250 -5\n240 8\n251 2147483647\n");
    std::string error;
    // A run's value is one byte of button bits, so 255 is the highest allowed.
    EXPECT_FALSE(ReplayFromText("3 256\n", replay, &error));
    EXPECT_NE(error.find("line 1"), std::string::npos);
    // The first line is valid, so a reader that stored lines as it went would leave it behind; the
    // last comparison would catch that.
    EXPECT_FALSE(ReplayFromText("1 1\n300 1\n", replay, &error));
    EXPECT_FALSE(ReplayFromText("1 1 1\n", replay, &error));
    EXPECT_EQ(ReplayToText(replay), "250 -5\n240 8\n251 2147483647\n");  // a refused text changes nothing
}

}  // namespace
