#include "interpreter/TransferCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/Database.h"
#include "game/picture/FakeGraphics.h"
#include "interpreter/CommandTable.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/VariableCommands.h"
#include "interpreter/VariableStore.h"
#include "picture/RuntimeState.h"

namespace {

// Map 5 with the player facing right and map events 3 and 4.
struct TransferTestMap {
    static inline std::vector<std::string> Moves;
    static Game_InterpreterMap Record() {
        Game_InterpreterMap map = IdleInterpreterMap;
        map.CurrentMapId = [] { return 5; };
        map.CharacterExists = [](int32_t target) { return target == -2 || target == 3 || target == 4; };
        map.SetCharacterPosition = [](int32_t target, int32_t x, int32_t y, bool inHalfCells) {
            Moves.push_back(std::to_string(target) + ":" + std::to_string(x) + "," + std::to_string(y) +
                            (inHalfCells ? "h" : ""));
        };
        map.CharacterDirection = [](int32_t target) { return target == -2 ? 6 : 2; };
        return map;
    }
};

class TransferCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        TransferTestMap::Moves.clear();
        InterpreterMap = TransferTestMap::Record();
        // Normal variables come from the system database's type 14.
        SystemDatabase.tables.assign(16, Game_DatabaseTable());
        SystemDatabase.tables[14].entries.assign(4, Game_DatabaseData());
        SystemDatabase.types.assign(16, Game_DatabaseType());
        InitVariableStore();
        RegisterVariableCommandHandlers();
        runner_.EventId = 4;
    }
    void TearDown() override {
        InterpreterMap = IdleInterpreterMap;
        RuntimeState = Game_RuntimeState();
        SystemDatabase = Game_Database();
        VariableStore = Game_VariableStore();
    }
    uint8_t Run(std::vector<int32_t> arguments) {
        command_.Arguments = std::move(arguments);
        runner_.CurrentCommand = &command_;
        return RunTransferCommand(runner_);
    }
    std::vector<int32_t> Target() const {
        const int32_t* v = RuntimeState.TransferValues;
        return {v[TRANSFER_VALUE_MAP], v[TRANSFER_VALUE_X], v[TRANSFER_VALUE_Y], v[TRANSFER_VALUE_DIRECTION]};
    }
    Game_EventRunner runner_;
    Game_EventCommand command_;
};

TEST_F(TransferCommandTest, ThePlayerIsTransferredByTheFrameLoopOneRequestAtATime) {
    // Cells become half cells; the map is the one given.
    EXPECT_EQ(Run({130, -1, 3, 4, 2}), COMMAND_DONE);
    EXPECT_EQ(RuntimeState.TransferRequested, 1);
    EXPECT_EQ(Target(), (std::vector<int32_t>{2, 6, 8, 6}));
    EXPECT_EQ(runner_.WaitCounter, 1);
    // A second request waits while the first is pending.
    EXPECT_EQ(Run({130, -1, 9, 9, 1}), COMMAND_NOT_DONE);
    EXPECT_EQ(Target(), (std::vector<int32_t>{2, 6, 8, 6}));
    RuntimeState.TransferRequested = 0;
    // Half cells by option bit 0; map -1 is the current map.
    EXPECT_EQ(Run({130, -1, 3, 4, -1, 1}), COMMAND_DONE);
    EXPECT_EQ(Target(), (std::vector<int32_t>{5, 3, 4, 6}));
    // A transition running holds a transfer back too.
    RuntimeState.TransferRequested = 0;
    RuntimeState.SetTransitionRunning(true);
    EXPECT_EQ(Run({130, -1, 1, 1, 1}), COMMAND_NOT_DONE);
    EXPECT_EQ(RuntimeState.TransferRequested, 0);
    EXPECT_TRUE(TransferTestMap::Moves.empty());
}

TEST_F(TransferCommandTest, MoversByNumberAndFromVariables) {
    WriteVariableInt(VARIABLE_ID_BANK + 0, -2);
    WriteVariableInt(VARIABLE_ID_BANK + 1, -1500);
    // A variable holding -2 transfers the player on the current map, whatever map is named.
    EXPECT_EQ(Run({130, VARIABLE_ID_BANK + 0, 7, 8, 2}), COMMAND_DONE);
    EXPECT_EQ(Target(), (std::vector<int32_t>{5, 14, 16, 6}));
    RuntimeState.TransferRequested = 0;
    // -1500: nothing moves.
    EXPECT_EQ(Run({130, VARIABLE_ID_BANK + 1, 7, 8, 2}), COMMAND_DONE);
    EXPECT_EQ(RuntimeState.TransferRequested, 0);
    // The literal -2 is this event (4), moved at once; event 3 by number; an
    // event that is not there is skipped.
    EXPECT_EQ(Run({130, -2, 1, 2, 0}), COMMAND_DONE);
    EXPECT_EQ(Run({130, 3, 5, 6, 0, 1}), COMMAND_DONE);
    EXPECT_EQ(Run({130, 9, 5, 6, 0}), COMMAND_DONE);
    EXPECT_EQ(TransferTestMap::Moves, (std::vector<std::string>{"4:1,2", "3:5,6h"}));
    EXPECT_EQ(RuntimeState.TransferRequested, 0);
}

TEST_F(TransferCommandTest, LocationEntriesAndTransitions) {
    Game_DatabaseTable table;
    table.fieldCodes = {1000, 1001, 1002};
    table.entries.assign(2, Game_DatabaseData());
    table.entries[1].ints = {3, 10, 11};
    SystemDatabase.tables[7] = table;
    FakeGraphics graphics;
    RecreateTransitionScreens(RuntimeState);
    RuntimeState.TransitionTicks = 15;
    // Entry 1 in cells; transition 1 starts the selected transition at once.
    EXPECT_EQ(Run({130, -10001, 1, 0, 0, 0x10}), COMMAND_DONE);
    EXPECT_EQ(Target(), (std::vector<int32_t>{3, 20, 22, 6}));
    EXPECT_TRUE(RuntimeState.TransitionRunning());
    EXPECT_EQ(RuntimeState.TransitionTicksTotal, 15);
    EXPECT_EQ(RuntimeState.CaptureRequest, 0);
    // Transition 2 also asks for the capture; 3 changes nothing.
    RuntimeState = Game_RuntimeState();
    RecreateTransitionScreens(RuntimeState);
    EXPECT_EQ(Run({130, 4, 1, 1, 0, 0x20}), COMMAND_DONE);
    EXPECT_EQ(RuntimeState.CaptureRequest, 1);
    EXPECT_TRUE(RuntimeState.TransitionRunning());
    RuntimeState = Game_RuntimeState();
    EXPECT_EQ(Run({130, 4, 1, 1, 0, 0x30}), COMMAND_DONE);
    EXPECT_FALSE(RuntimeState.TransitionRunning());
    EXPECT_EQ(RuntimeState.CaptureRequest, 0);
    for (Tovix::HANDLE_ID graph : {RuntimeState.TransitionScreenA, RuntimeState.TransitionScreenB}) {
        if (FakeGraphics::IsLive(graph)) GraphicsCalls.DeleteGraph(graph);
    }
}

}  // namespace
