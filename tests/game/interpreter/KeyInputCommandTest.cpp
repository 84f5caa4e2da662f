// The key-input commands (read, forced input, locks) and the UTF-8 width
// scan.
#include "game/interpreter/InterpreterTestGame.h"
#include "interpreter/Utf8Scan.h"

namespace {

// Plays key-input commands through a runner against a fake input state, compares what lands in
// variables or in the fake's call log, and checks a UTF-8 width function on plain byte strings. An
// immediate read needs one frame: the input is set first, then ReadOnce loads a one-command event,
// runs it and returns V0. Waiting reads are stepped by hand, with the input changed between
// RunFrames calls. Forced input and locks are judged by Input.Log, which has to be emptied before
// each command.
class KeyInputTest : public InterpreterTestGame {
protected:
    // Runs one key-input command into V0 with the input as set; V0 starts
    // at -77 so a written 0 shows.
    int32_t ReadOnce(int32_t packed, int32_t option = 0) {
        LoadGame({{{"0: 123 2000000 " + std::to_string(packed) + " " + std::to_string(option), "0: -1"}}});
        // Has to follow LoadGame, because a load starts V0 over and would wipe the marker.
        SetVar(0, -77);
        Game_EventRunner runner;
        StartOnCommon(runner, 0);
        RunFrames(runner, 1);
        return Var(0);
    }
};

// The source kind sits above the low byte, which stays free for button bits or a value selector:
// KEY_SOURCE(3) | 0x40 is 0x340. Rows without this call use kind 0, the buttons and directions.
constexpr int32_t KEY_SOURCE(int32_t kind) { return kind << 8; }

TEST_F(KeyInputTest, ImmediateReadsBySourceKind) {
    struct Row {
        const char* Name;
        int32_t Packed;
        // A plain function pointer, so the row lambdas cannot capture; whatever a row changes has
        // to come through these two references.
        void (*Set)(Game_InputReading&, std::vector<Game_TouchPoint>&);
        int32_t Expected;
    };
    // Hat angles are hundredths of a degree clockwise from up and become keypad digits: 31500 is
    // 315 degrees, up-left, hence 7. Stick angles come out in tenths of a degree, counted from the
    // positive second axis, so a push right gives 900.
    const Row rows[] = {
        {"nothing held writes 0", 0x10 | 1, [](Game_InputReading&, std::vector<Game_TouchPoint>&) {}, 0},
        {"decide", 0x10 | 1, [](Game_InputReading& i, std::vector<Game_TouchPoint>&) { i.DecideHeld = true; }, 10},
        {"cancel", 0x20, [](Game_InputReading& i, std::vector<Game_TouchPoint>&) { i.CancelHeld = true; }, 11},
        {"sub", 0x40, [](Game_InputReading& i, std::vector<Game_TouchPoint>&) { i.SubHeld = true; }, 12},
        {"decide before direction", 0x10 | 1,
         [](Game_InputReading& i, std::vector<Game_TouchPoint>&) {
             // The packed value 0x11 accepts decide and a direction together, but V0 can hold only
             // one answer. The button's 10 wins over the direction's 9.
             i.DecideHeld = true;
             i.Direction8 = 9;
         },
         10},
        {"eight-way", 1, [](Game_InputReading& i, std::vector<Game_TouchPoint>&) { i.Direction8 = 9; }, 9},
        {"left held", 5, [](Game_InputReading& i, std::vector<Game_TouchPoint>&) { i.LeftHeld = true; }, 4},
        {"mouse middle", KEY_SOURCE(3) | 0x40,
         [](Game_InputReading& i, std::vector<Game_TouchPoint>&) { i.MouseHeld[2] = true; }, 22},
        {"mouse button not enabled", KEY_SOURCE(3) | 0x10,
         [](Game_InputReading& i, std::vector<Game_TouchPoint>&) { i.MouseHeld[2] = true; }, 0},
        {"mouse y", KEY_SOURCE(3) | 2, [](Game_InputReading& i, std::vector<Game_TouchPoint>&) { i.MouseY = 123; }, 123},
        {"stick at rest angle", KEY_SOURCE(4) | 3, [](Game_InputReading&, std::vector<Game_TouchPoint>&) {}, 0},
        {"stick right angle", KEY_SOURCE(4) | 3,
         [](Game_InputReading& i, std::vector<Game_TouchPoint>&) { i.Stick1[0] = 1000; }, 900},
        {"stick second axis positive angle", KEY_SOURCE(4) | 3,
         [](Game_InputReading& i, std::vector<Game_TouchPoint>&) { i.Stick1[1] = 1000; }, 0},
        {"stick second axis negative angle", KEY_SOURCE(4) | 3,
         [](Game_InputReading& i, std::vector<Game_TouchPoint>&) { i.Stick1[1] = -1000; }, 1800},
        {"stick length", KEY_SOURCE(4) | 4,
         [](Game_InputReading& i, std::vector<Game_TouchPoint>&) {
             // sqrt(300 * 300 + 400 * 400) = sqrt(250000) = 500, a whole number, so rounding plays
             // no part.
             i.Stick1[0] = 300;
             i.Stick1[1] = 400;
         },
         500},
        {"second stick x", KEY_SOURCE(4) | 5,
         [](Game_InputReading& i, std::vector<Game_TouchPoint>&) { i.Stick2[0] = -7; }, -7},
        {"trigger scaled", KEY_SOURCE(4) | 10,
         [](Game_InputReading& i, std::vector<Game_TouchPoint>&) { i.Triggers[1] = 255; }, 1000},
        {"hat four-way", KEY_SOURCE(5) | 1,
         [](Game_InputReading& i, std::vector<Game_TouchPoint>&) { i.HatAngle = i.HatFourWay = 9000; }, 6},
        // A diagonal reads as the four-way hat's straight direction.
        {"hat four-way diagonal", KEY_SOURCE(5) | 1,
         [](Game_InputReading& i, std::vector<Game_TouchPoint>&) {
             i.HatAngle = 4500;
             // HatFourWay gives the direction, but HatAngle decides whether the hat counts as
             // centred: the next row sets only HatFourWay and gets 0.
             i.HatFourWay = 9000;
         },
         6},
        {"hat four-way centred", KEY_SOURCE(5) | 1,
         [](Game_InputReading& i, std::vector<Game_TouchPoint>&) { i.HatFourWay = 9000; }, 0},
        {"hat eight-way", KEY_SOURCE(5) | 2,
         [](Game_InputReading& i, std::vector<Game_TouchPoint>&) { i.HatAngle = 31500; }, 7},
        {"hat up at diagonal", KEY_SOURCE(5) | 3,
         [](Game_InputReading& i, std::vector<Game_TouchPoint>&) { i.HatAngle = 4500; }, 8},
        {"hat vertical prefers down", KEY_SOURCE(5) | 7,
         [](Game_InputReading& i, std::vector<Game_TouchPoint>&) { i.HatAngle = 18000; }, 2},
        {"hat centred", KEY_SOURCE(5) | 7, [](Game_InputReading&, std::vector<Game_TouchPoint>&) {}, 0},
        {"touch x", KEY_SOURCE(6) | 1,
         [](Game_InputReading&, std::vector<Game_TouchPoint>& t) { t = {{50, 60, -3}}; }, 50},
        {"touch clamped", KEY_SOURCE(6) | 2,
         [](Game_InputReading&, std::vector<Game_TouchPoint>& t) { t = {{50, 9000, -3}}; }, 480},
        {"touch third value", KEY_SOURCE(6) | 3,
         [](Game_InputReading&, std::vector<Game_TouchPoint>& t) { t = {{50, 60, -3}}; }, 3},
        {"no touch", KEY_SOURCE(6) | 1, [](Game_InputReading&, std::vector<Game_TouchPoint>&) {}, -1},
    };
    for (const Row& row : rows) {
        // The rows share one fake, so the reading and the touch list both start over; a DecideHeld
        // left from one row would answer the next row that enables decide.
        Input.Input = Game_InputReading();
        Input.Touches.clear();
        row.Set(Input.Input, Input.Touches);
        EXPECT_EQ(ReadOnce(row.Packed), row.Expected) << row.Name;
    }
}

TEST_F(KeyInputTest, WaitingReadWritesOnceWhenSomethingIsPressed) {
    LoadGame({{{"0: 123 2000000 " + std::to_string(0x80 | 0x10), "0: 121 2000001 1 0 256", "0: -1"}}});
    SetVar(0, -77);
    Game_EventRunner runner;
    StartOnCommon(runner, 0);
    Input.Input.DecideHeld = true;  // held from before does not count
    RunFrames(runner, 2);
    EXPECT_EQ(Var(0), -77);
    EXPECT_EQ(runner.WaitKey, 1);
    // A waiting read goes by the pressed state, where an immediate read goes by the held one. This
    // ends the wait that DecideHeld alone could not.
    Input.Input.DecidePressed = true;
    RunFrames(runner, 1);
    EXPECT_EQ(Var(0), 10);
    EXPECT_EQ(runner.WaitKey, 0);
    RunFrames(runner, 1);
    EXPECT_FALSE(runner.List.IsSet());
    // A waiting read of the touch kind without a touch writes -1 at once.
    LoadGame({{{"0: 123 2000000 " + std::to_string(0x80 | KEY_SOURCE(6) | 1), "0: -1"}}});
    // DecidePressed is still set here, yet the touch kind answers from the touch list alone, and
    // its -1 for no touch is enough to end the wait.
    StartOnCommon(runner, 0);
    RunFrames(runner, 2);
    EXPECT_EQ(Var(0), -1);
    EXPECT_FALSE(runner.List.IsSet());
}

TEST_F(KeyInputTest, WaitingKeyboardReadIgnoresAKeyAlreadyDown) {
    Input.PressedKey = 150;
    LoadGame({{{"0: 123 2000000 " + std::to_string(0x80 | KEY_SOURCE(1)), "0: -1"}}});
    Game_EventRunner runner;
    StartOnCommon(runner, 0);
    RunFrames(runner, 2);
    EXPECT_EQ(Var(0), 0);
    // The code goes from 150 straight to 151 with no released frame between. A code other than the
    // one down at the start ends the wait and is written unchanged.
    Input.PressedKey = 151;
    RunFrames(runner, 1);
    EXPECT_EQ(Var(0), 151);
}

TEST_F(KeyInputTest, ForcedInputAndLocks) {
    struct Row {
        std::string Line;
        std::vector<std::string> Log;
    };
    // Keyboard codes carry an offset of 100 and forced ones are clamped to 0..255: 99 - 100 = -1
    // gives key 0, 400 - 100 = 300 gives key 255. The key lock uses the same offset, so 105 is key
    // 5.
    const std::vector<Row> rows = {
        {"0: 125 " + std::to_string(0x80 | 0x01 | 0x08), {"pending", "basic 0", "basic 3"}},
        {"0: 125 " + std::to_string(0x10000000) + " 99", {"pending", "key 0"}},
        {"0: 125 " + std::to_string(0x10000000) + " 400", {"pending", "key 255"}},
        {"0: 125 " + std::to_string(0x20000000 | 0x02 | 0x08 | 0x10) + " 5 6",
         {"pending", "mouse 2", "position 5 6", "wheel 5"}},
        {"0: 125 " + std::to_string(0x30000000), {"pending"}},
        {"0: 126 " + std::to_string(0x01 | 0x200), {"enable 0 00"}},
        {"0: 126 " + std::to_string(0x80), {"enable 3 11"}},
        {"0: 126 " + std::to_string(0x10000000 | 0x100) + " 105", {"keyenable 5 0"}},
        {"0: 126 " + std::to_string(0x10000000 | 1), {"mouseenable 1"}},
    };
    for (const Row& row : rows) {
        Input.Log.clear();
        LoadGame({{{row.Line, "0: -1"}}});
        Game_EventRunner runner;
        StartOnCommon(runner, 0);
        RunFrames(runner, 1);
        EXPECT_EQ(Input.Log, row.Log) << row.Line;
    }
    Input.Log.clear();
    LoadGame({{{"0: 126 " + std::to_string(0x10000000 | 3), "0: -1"}}});
    Game_EventRunner runner;
    StartOnCommon(runner, 0);
    RunFrames(runner, 1);
    // Only the number of entries is checked, not their text or order. The last row above, with 1
    // in place of 3, logs a single entry.
    EXPECT_EQ(Input.Log.size(), 258u);
}

TEST(Utf8Scan, WidthsInHalfWidthColumns) {
    struct Row {
        // A hex escape takes in every hex digit that follows, so the stray-byte row splits its
        // literal to keep the A from joining \xBF.
        const char* Text;
        int32_t Width;
    };
    // Control characters, stray continuation bytes and invalid lead bytes count 0, and ASCII
    // counts 1. Longer sequences count 2, except three-byte ones that the second and third bytes
    // mark as half-width: after 0xBD the third byte 0xB1 gives 1 but 0xA1 gives 2.
    const Row rows[] = {
        {"ABC", 3},
        {"", 0},
        {"\xE3\x81\x82", 2},          // hiragana
        {"\xEF\xBD\xB1", 1},          // half-width katakana
        {"\xEF\xBD\xA1", 2},          // third byte below 0xA6
        {"\xEF\xBE\x80", 1},
        {"\xEF\xBF\x9C", 1},
        {"\xEF\xBF\xA8", 2},
        {"\xE4\xBE\x9B", 1},          // the 0xBE rule whatever the lead byte
        {"\xE4\xBF\x85", 1},
        {"\xE4\xBF\xA0", 2},
        {"\tA", 1},
        {"\x80\xBF" "A", 1},          // stray continuation bytes
        {"\xE3", 2},                  // a lead byte alone at the end
        {"\xF0\x9F\x98\x80", 2},
        {"\xC3\xA9", 2},
        {"\xC0\xC1\xF5\xFF\x7F", 0},
    };
    for (const Row& row : rows) EXPECT_EQ(ScanUtf8Characters(row.Text), row.Width) << row.Text;
    EXPECT_EQ(ScanUtf8Characters(nullptr), 0);
}

}  // namespace
