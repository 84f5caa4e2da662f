// A map event and a parallel common event run frame by frame: loops, a jump
// out of nested loops, numeric and text conditions with cases, variable,
// text and database commands, a call with arguments and a return value, and
// a wait. The final variables are worked out by hand; every dispatched step
// (frame, event/common/depth, line, code) must match the checked-in trace,
// pre-compiled and with pre-compilation switched off by "ValWatch:".
#include "game/interpreter/InterpreterTestGame.h"
#include "interpreter/VariableCommands.h"

namespace {

class GoldenScriptTest : public InterpreterTestGame {
protected:
    void SetUp() override {
        InterpreterTestGame::SetUp();
        RegisterVariableCommandHandlers();
    }

    std::string RunGolden(bool testPlay) {
        TestPlayFlag = testPlay ? 1 : 0;
        InterpCommon adder({"0: 121 1600002 1600000 1600001 0", "0: -1"});
        adder.ReturnSlot = 2;
        InterpCommon script({
            "0: 121 2000000 0 0 0",                 // 0  V0 = 0
            "0: 179 3",                             // 1
            "1: 179 2",                             // 2
            "2: 121 2000000 1 0 256",               // 3  V0 += 1
            "2: 111 1 2000000 4 16",                // 4  V0 > 4
            "2: 401 1",                             // 5
            "3: 213 | out",                         // 6  out of both loops
            "2: 499",                               // 7
            "1: 498",                               // 8
            "0: 498",                               // 9
            "0: 212 | out",                         // 10
            "0: 122 3000000 0 0 | ab",              // 11 S0 = "ab"
            "0: 122 3000000 256 0 | cd",            // 12 S0 += "cd"
            "0: 112 1 808306368 | abc",             // 13 S0 begins with "abc"
            "0: 402 1",                             // 14
            "1: 121 2000001 1 0 256",               // 15 V1 += 1
            "0: 499",                               // 16
            "0: 250 0 1 0 4608 2000002",            // 17 V2 = Items/Sword/Price
            "0: 252 0 1 0 8192 0",                  // 18 party entry 1 = copy of entry 0
            "0: 250 0 1 1 4096 2000006",            // 19 V6 = party entry 1 Life
            "0: 210 500000 16777218 2000000 2000002 2000003",  // 20 V3 = adder(V0, V2)
            "0: 180 2",                             // 21
            "0: 121 2000004 2000003 1 0",           // 22 V4 = V3 + 1
            "0: -1",                                // 23
        });
        InterpCommon watch({"0: 106 | ValWatch:ON=2000009", "0: -1"});
        LoadGame({adder, script, watch});
        PrecompileCommonEvents();
        Map.Events[5].Pages = {Commands({
            "0: 121 1100000 7 0 0",        // 0  self 0 = 7
            "0: 170",                      // 1
            "1: 121 1100000 1 0 512",      // 2  self 0 -= 1
            "1: 111 1 1100000 4 19",       // 3  self 0 <= 4
            "1: 401 1",                    // 4
            "2: 171",                      // 5
            "1: 499",                      // 6
            "1: 1002",                     // 7
            "0: 498",                      // 8
            "0: 121 2000005 1100000 0 0",  // 9  V5 = self 0
            "0: -1",                       // 10
        })};
        Map.Events[5].Started = true;
        Game_EventRunner main;
        StartEventRunner(main, 1);
        Game_EventRunner parallel;
        StartOnCommon(parallel, 1);
        parallel.Parallel = 1;
        RecordSteps();
        for (int32_t frame = 0; frame < 4; ++frame) {
            ++TraceFrame();
            RuntimeState.FrameStepCount = 0;
            RunEventRunnerFrame(main);
            RunEventRunnerFrame(parallel);
        }
        EXPECT_FALSE(main.List.IsSet());
        EXPECT_FALSE(parallel.List.IsSet());
        // Worked out by hand.
        EXPECT_EQ(Var(0), 5);
        EXPECT_EQ(Var(1), 1);
        EXPECT_EQ(Var(2), 200);
        EXPECT_EQ(Var(3), 205);
        EXPECT_EQ(Var(4), 206);
        EXPECT_EQ(Var(5), 4);
        EXPECT_EQ(Var(6), 2);
        EXPECT_EQ(ReadVariableString(3000000), "abcd");
        EXPECT_TRUE(Errors().empty());
        std::string trace;
        for (const std::string& step : Trace()) trace += step + "\n";
        return trace;
    }
};

// Map event 5 on the main runner (event/common/depth 5/-1/0), the common
// event on its parallel runner (-1/1/0) and the called common (-1/0/1).
// Pre-compiled: the loops jump by their slots, the first condition reads
// through its operands, and the comment-like debug text is skipped.
constexpr const char* GOLDEN_PRECOMPILED = R"(1 5/-1/0 0 121
1 5/-1/0 1 170
1 5/-1/0 2 121
1 5/-1/0 3 111
1 5/-1/0 4 401
1 5/-1/0 6 499
1 5/-1/0 7 1002
1 5/-1/0 8 498
1 5/-1/0 2 121
1 5/-1/0 3 111
1 5/-1/0 4 401
1 5/-1/0 6 499
1 5/-1/0 7 1002
1 5/-1/0 8 498
1 5/-1/0 2 121
1 5/-1/0 3 111
1 5/-1/0 4 401
1 5/-1/0 5 171
1 5/-1/0 9 121
1 5/-1/0 10 -1
1 -1/1/0 0 210000
1 -1/1/0 1 179
1 -1/1/0 2 179
1 -1/1/0 3 210010
1 -1/1/0 4 111000
1 -1/1/0 8 498001
1 -1/1/0 3 210010
1 -1/1/0 4 111000
1 -1/1/0 8 498001
1 -1/1/0 9 498001
1 -1/1/0 2 179
1 -1/1/0 3 210010
1 -1/1/0 4 111000
1 -1/1/0 8 498001
1 -1/1/0 3 210010
1 -1/1/0 4 111000
1 -1/1/0 8 498001
1 -1/1/0 9 498001
1 -1/1/0 2 179
1 -1/1/0 3 210010
1 -1/1/0 4 111000
1 -1/1/0 6 213
1 -1/1/0 11 122
1 -1/1/0 12 122
1 -1/1/0 13 112
1 -1/1/0 14 402
1 -1/1/0 15 210010
1 -1/1/0 16 499
1 -1/1/0 17 250101
1 -1/1/0 18 252
1 -1/1/0 19 250101
1 -1/1/0 20 210
1 -1/0/1 0 210000
1 -1/0/1 1 -1
1 -1/1/0 21 180
3 -1/1/0 22 210000
3 -1/1/0 23 -1
)";

// Through the ordinary handlers: every case and loop end is stepped.
constexpr const char* GOLDEN_ORDINARY = R"(1 5/-1/0 0 121
1 5/-1/0 1 170
1 5/-1/0 2 121
1 5/-1/0 3 111
1 5/-1/0 4 401
1 5/-1/0 6 499
1 5/-1/0 7 1002
1 5/-1/0 8 498
1 5/-1/0 2 121
1 5/-1/0 3 111
1 5/-1/0 4 401
1 5/-1/0 6 499
1 5/-1/0 7 1002
1 5/-1/0 8 498
1 5/-1/0 2 121
1 5/-1/0 3 111
1 5/-1/0 4 401
1 5/-1/0 5 171
1 5/-1/0 9 121
1 5/-1/0 10 -1
1 -1/1/0 0 121
1 -1/1/0 1 179
1 -1/1/0 2 179
1 -1/1/0 3 121
1 -1/1/0 4 111
1 -1/1/0 5 401
1 -1/1/0 7 499
1 -1/1/0 8 498
1 -1/1/0 3 121
1 -1/1/0 4 111
1 -1/1/0 5 401
1 -1/1/0 7 499
1 -1/1/0 8 498
1 -1/1/0 9 498
1 -1/1/0 2 179
1 -1/1/0 3 121
1 -1/1/0 4 111
1 -1/1/0 5 401
1 -1/1/0 7 499
1 -1/1/0 8 498
1 -1/1/0 3 121
1 -1/1/0 4 111
1 -1/1/0 5 401
1 -1/1/0 7 499
1 -1/1/0 8 498
1 -1/1/0 9 498
1 -1/1/0 2 179
1 -1/1/0 3 121
1 -1/1/0 4 111
1 -1/1/0 5 401
1 -1/1/0 6 213
1 -1/1/0 11 122
1 -1/1/0 12 122
1 -1/1/0 13 112
1 -1/1/0 14 402
1 -1/1/0 15 121
1 -1/1/0 16 499
1 -1/1/0 17 250
1 -1/1/0 18 252
1 -1/1/0 19 250
1 -1/1/0 20 210
1 -1/0/1 0 121
1 -1/0/1 1 -1
1 -1/1/0 21 180
3 -1/1/0 22 121
3 -1/1/0 23 -1
)";

TEST_F(GoldenScriptTest, PrecompiledRunMatchesItsTrace) { EXPECT_EQ(RunGolden(false), GOLDEN_PRECOMPILED); }

TEST_F(GoldenScriptTest, OrdinaryRunUnderValWatchMatchesItsTrace) { EXPECT_EQ(RunGolden(true), GOLDEN_ORDINARY); }

}  // namespace
