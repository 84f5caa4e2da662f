// Event scripts against Lua 5.4 doing the same work in the same run:
// 10,000,000 additions to a normal variable in a counted loop (a common
// event, pre-compiled, and a map event), 1,000,000 appends of "ab" to a
// string variable emptied every 100, and 1,000,000 reads of a changeable-
// database cell into a variable (pre-compiled and ordinary). Scripts are
// written in the game-data text form and run frame by frame as the frame
// loop does, the step count starting at 0 each frame. Counters: "per_op",
// the time per addition, append or read (each with its loop's own steps).
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include "game/interpreter/InterpreterTestGame.h"
#include "interpreter/VariableCommands.h"

namespace {

constexpr int64_t ADDITIONS = 10000000;
constexpr int64_t ADDITIONS_PER_FRAME = 100000;
constexpr int64_t APPENDS = 1000000;
constexpr int64_t APPENDS_PER_EMPTYING = 100;
constexpr int64_t READS = 1000000;
constexpr int32_t NORMAL_V0 = 2000000;
constexpr int32_t STRING_S0 = 3000000;

std::string Line(int32_t indent, const std::string& rest) { return std::to_string(indent) + ": " + rest; }
std::string Count(int64_t n) { return std::to_string(n); }

// The interpreter tests' small game, set up outside a test.
class BenchGame : public InterpreterTestGame {
public:
    BenchGame() {
        SetUp();
        RegisterVariableCommandHandlers();
    }
    ~BenchGame() override { TearDown(); }
    void TestBody() override {}

    // Frames until the runner's list ends; returns the frames run.
    int64_t RunToEnd(Game_EventRunner& runner) {
        int64_t frames = 0;
        while (runner.List.IsSet()) {
            RunFrames(runner, 1);
            ++frames;
        }
        return frames;
    }
};

// V0 += 1 in a counted loop, a one-frame wait after every block of
// additions so each frame stays under the step limit (a 1002 only hands
// back to the run loop within the same frame, its steps still counted).
std::vector<std::string> AdditionScript() {
    return {Line(0, "121 2000000 0 0 0"), Line(0, "179 " + Count(ADDITIONS / ADDITIONS_PER_FRAME)),
            Line(1, "179 " + Count(ADDITIONS_PER_FRAME)), Line(2, "121 2000000 1 0 256"), Line(1, "498"),
            Line(1, "180 1"), Line(0, "498"), Line(0, "-1")};
}

std::vector<std::string> AppendScript() {
    return {Line(0, "179 " + Count(APPENDS / APPENDS_PER_EMPTYING)), Line(1, "122 3000000 0 0 | "),
            Line(1, "179 " + Count(APPENDS_PER_EMPTYING)), Line(2, "122 3000000 256 0 | ab"), Line(1, "498"),
            Line(0, "498"), Line(0, "-1")};
}

// V0 = changeable database type 0, data 1, field 1. Loop counts of a
// million and more would name a variable, so the reads run in two loops.
std::vector<std::string> DatabaseReadScript() {
    return {Line(0, "179 1000"), Line(1, "179 " + Count(READS / 1000)), Line(2, "250 0 1 1 4096 2000000"), Line(1, "498"),
            Line(0, "498"), Line(0, "-1")};
}

void ReportPerOperation(benchmark::State& state, int64_t operations) {
    state.counters["per_op"] = benchmark::Counter(double(operations),
                                                 benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

void SkipWrongResult(benchmark::State& state) {
    static std::string message;
    message = "wrong result: V0 " + std::to_string(ReadVariableInt(NORMAL_V0)) + ", S0 " +
              std::to_string(ReadVariableString(STRING_S0).size()) + " bytes";
    for (const InterpError& error : BenchGame::Errors()) message += ", " + error.Line1 + " / " + error.Line2;
    state.SkipWithError(message.c_str());
}

void RunCommon(benchmark::State& state, const std::vector<std::string>& script, bool precompiled, int64_t operations,
               bool (*check)()) {
    BenchGame game;
    game.LoadGame({{script}});
    if (precompiled) PrecompileCommonEvents();
    int64_t frames = 0;
    for (auto _ : state) {
        Game_EventRunner runner;
        BenchGame::StartOnCommon(runner, 0);
        frames = game.RunToEnd(runner);
    }
    if (!check() || !BenchGame::Errors().empty()) SkipWrongResult(state);
    state.counters["frames"] = double(frames);
    ReportPerOperation(state, operations);
}

bool AdditionsDone() { return ReadVariableInt(NORMAL_V0) == ADDITIONS; }
bool AppendsDone() { return ReadVariableString(STRING_S0).size() == size_t(2 * APPENDS_PER_EMPTYING); }
bool ReadDone() { return ReadVariableInt(NORMAL_V0) == 4; }

void BM_ScriptAddCommonPrecompiled(benchmark::State& s) { RunCommon(s, AdditionScript(), true, ADDITIONS, AdditionsDone); }
void BM_ScriptAppendCommonPrecompiled(benchmark::State& s) { RunCommon(s, AppendScript(), true, APPENDS, AppendsDone); }
void BM_ScriptDatabaseReadPrecompiled(benchmark::State& s) { RunCommon(s, DatabaseReadScript(), true, READS, ReadDone); }
void BM_ScriptDatabaseReadOrdinary(benchmark::State& s) { RunCommon(s, DatabaseReadScript(), false, READS, ReadDone); }

void BM_ScriptAddMapEvent(benchmark::State& state) {
    BenchGame game;
    game.LoadGame({{{"0: -1"}}});
    const std::vector<Game_EventCommand> list = BenchGame::Commands(AdditionScript());
    int64_t frames = 0;
    for (auto _ : state) {
        Game_EventRunner runner;
        InitEventRunner(runner);
        StartRunnerJob(runner, Game_CommandListRef::Of(&list), 3, -1);
        frames = game.RunToEnd(runner);
    }
    if (!AdditionsDone() || !BenchGame::Errors().empty()) SkipWrongResult(state);
    state.counters["frames"] = double(frames);
    ReportPerOperation(state, ADDITIONS);
}

void RunLua(benchmark::State& state, const char* setup, const char* chunk, int64_t operations) {
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    if (luaL_dostring(lua, setup) != LUA_OK || luaL_loadstring(lua, chunk) != LUA_OK) {
        state.SkipWithError(lua_tostring(lua, -1));
        lua_close(lua);
        return;
    }
    for (auto _ : state) {
        lua_pushvalue(lua, -1);
        if (lua_pcall(lua, 0, 0, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(lua, -1));
            break;
        }
    }
    lua_close(lua);
    ReportPerOperation(state, operations);
}

void BM_LuaAdd(benchmark::State& s) {
    RunLua(s, "v = {0}", "local t = v t[1] = 0 for i = 1, 10000000 do t[1] = t[1] + 1 end", ADDITIONS);
}
void BM_LuaAppend(benchmark::State& s) {
    RunLua(s, "v = {''}",
           "local t = v for i = 1, 10000 do local s = '' for j = 1, 100 do s = s .. 'ab' end t[1] = s end", APPENDS);
}
void BM_LuaDatabaseRead(benchmark::State& s) {
    RunLua(s, "v = {0} db = {{{1, 2}, {3, 4}}}",
           "local t, d = v, db for i = 1, 1000000 do t[1] = d[1][2][2] end", READS);
}

BENCHMARK(BM_ScriptAddCommonPrecompiled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptAddMapEvent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptAppendCommonPrecompiled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaAppend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptDatabaseReadPrecompiled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptDatabaseReadOrdinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaDatabaseRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
