/*
 * These tests draw the text input field of an event and check which runner's handle is drawn,
 * where, and with which colours and font. The input hooks record into one static record, which
 * SetUp empties before it fills the colour entries of the database and the default system state.
 * DrawEventTextInput is then called on a runner chain, and the record and the fake graphics calls
 * are compared. TearDown puts the idle hooks and empty globals back.
 */
#include "interpreter/TextInputDraw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/Database.h"
#include "game/picture/FakeGraphics.h"
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"

namespace {

struct TextInputDrawn {
    std::vector<int64_t> Colours;
    std::vector<std::string> Fields;
};
TextInputDrawn& TextInputSeen() {
    static TextInputDrawn seen;
    return seen;
}

class TextInputDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        TextInputSeen() = TextInputDrawn();
        // The parameter is really a pointer, so the 17 values are copied into the record here and
        // stay readable after the call.
        InterpreterInput.SetKeyInputColours = [](const int64_t colours[17]) {
            TextInputSeen().Colours.assign(colours, colours + 17);
        };
        InterpreterInput.DrawKeyInput = [](int32_t x, int32_t y, int32_t handle) {
            TextInputSeen().Fields.push_back(std::to_string(handle) + "@" + std::to_string(x) + "," + std::to_string(y));
        };
        TileSize = 32;
        ScreenMagnification = 1;
        SystemState = Game_SystemState();
        // The defaults go on top of a cleared state; they supply the field position that the first
        // test expects.
        SetSystemStateDefaults(SystemState);
        // Type 12, entries 10-12: the text, cursor and composition colours.
        SystemDatabase.tables.assign(13, Game_DatabaseTable());
        SystemDatabase.types.assign(13, Game_DatabaseType());
        // The reference is taken after assign, which would otherwise leave it dangling.
        Game_DatabaseTable& colours = SystemDatabase.tables[12];
        colours.fieldCodes = {1000, 1001, 1002};
        colours.entries.assign(13, Game_DatabaseData());
        colours.entries[10].ints = {255, 0, 0};
        colours.entries[11].ints = {0, 255, -5};
        colours.entries[12].ints = {1, 2, 3};
    }
    void TearDown() override {
        InterpreterInput = IdleInterpreterInput;
        SystemState = Game_SystemState();
        SystemDatabase = Game_Database();
    }
};

TEST_F(TextInputDrawTest, TheDeepestRunnerOfTheChainDrawsItsFieldInTheGamesColours) {
    FakeGraphics graphics;
    Game_EventRunner runner;
    runner.TextInputHandle = 9;
    runner.Children.emplace_back();
    // The link back to the caller is set by hand, since adding a child to the list does not do it.
    runner.Children.back().Parent = &runner;
    // The called common event waits for the input, not its caller.
    DrawEventTextInput(runner);
    EXPECT_TRUE(TextInputSeen().Fields.empty());
    runner.Children.back().TextInputHandle = 7;
    DrawEventTextInput(runner);
    // Default place for 32-pixel tiles: (150, 400).
    EXPECT_EQ(TextInputSeen().Fields, std::vector<std::string>{"7@150,400"});
    // Colours of entries 10, 10, 11, 10, 12, 10, 12; three black; the rest
    // left as they are. A field of -5 counts as 0.
    const int64_t red = 0xFF0000, green = 0x00FF00, third = 0x010203;
    // Each entry's three numbers are packed with the first in the highest byte, so {1, 2, 3}
    // becomes 0x010203.
    EXPECT_EQ(TextInputSeen().Colours, (std::vector<int64_t>{red, red, green, red, third, red, third, 0, 0, 0, -1, -1,
                                                              -1, -1, -1, -1, -1}));
}

TEST_F(TextInputDrawTest, FontTypesAndTheScreenScale) {
    FakeGraphics graphics;
    Game_EventRunner runner;
    runner.TextInputHandle = 3;
    // Pairs of the state's font type and the number expected in the drawing call; the two do not
    // run in step, as 1 maps to 34 and 2 to 1.
    const int32_t types[][2] = {{0, 0}, {1, 34}, {2, 1}, {3, 35}};
    for (const auto& type : types) {
        SystemState.TextInputFontType = type[0];
        // Cleared before each draw, so the comparison also proves that exactly one call was made.
        FakeGraphics::Calls().clear();
        DrawEventTextInput(runner);
        EXPECT_EQ(FakeGraphics::Calls(), std::vector<std::string>{"SetDefaultFontType(" + std::to_string(type[1]) + ")"});
    }
    // Any other type keeps the font type as it is.
    SystemState.TextInputFontType = 7;
    FakeGraphics::Calls().clear();
    DrawEventTextInput(runner);
    EXPECT_TRUE(FakeGraphics::Calls().empty());
    ScreenMagnification = 2;
    // Positions are kept unscaled and multiplied when drawn: (10, 20) at a scale of 2 gives (20,
    // 40).
    SystemState.TextInputPosition[0] = 10;
    SystemState.TextInputPosition[1] = 20;
    TextInputSeen().Fields.clear();
    DrawEventTextInput(runner);
    EXPECT_EQ(TextInputSeen().Fields, std::vector<std::string>{"3@20,40"});
    // TearDown does not reset the scale, so it is put back here for tests that follow.
    ScreenMagnification = 1;
}

}  // namespace
