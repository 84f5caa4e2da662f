/*
 * Checks reading of event pages, commands and move routes from data files and saves, and the
 * testing of page start conditions. Data-file tests mostly build a record, serialize it with a
 * GameDataWriter function, hand the bytes to Load and read them back through cursor_. Save tests
 * go through SaveRoute and Game_SaveBuffer instead. Damaged input is made by patching or cutting
 * good bytes at offsets worked out from the layout. The condition tests replace a hook in the
 * process-wide DataHooks.
 */
#include "data/EventCommand.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "GameDataWriter.h"
#include "TvChar.h"
#include "data/DataFile.h"
#include "data/DataHooks.h"
#include "data/SaveBuffer.h"

using namespace GameDataWriter;

namespace {

class EventCommandTest : public ::testing::Test {
protected:
    void SetUp() override { Tovix::Base_SetCharCodeFormat(Tovix::CHAR_CODE_UTF8); }
    // Body bytes behind a plain map-file header, loaded into the cursor.
    void Load(const std::vector<uint8_t>& body, bool utf8 = true) {
        // The encoding given here must match the one given to Writer, since the body was encoded
        // earlier. ASSERT_TRUE in a helper leaves just Load, so the calling test runs on after a
        // bad header.
        FileOptions options;
        options.Plain = true;
        options.Utf8 = utf8;
        std::vector<uint8_t> file = MakeHeader(DATA_FILE_MAP, options);
        file.insert(file.end(), body.begin(), body.end());
        cursor_.Assign(file.data(), file.size());
        ASSERT_TRUE(cursor_.ReadHeader(DATA_FILE_MAP));
    }
    ByteWriter Writer(bool utf8 = true) {
        FileOptions options;
        options.Utf8 = utf8;
        return ByteWriter(options);
    }
    // Its three commands cover texts (one with a line break, one empty), a nested route, and the
    // end code -1. StoredCommandCount is kept equal to Commands.size().
    static Game_EventPage SamplePage() {
        Game_EventPage page;
        page.TileGraphic = 12;
        page.GraphicFile = "CharaChip/主人公.png";
        page.Direction = 8;
        page.Trigger = 3;
        // The high half of the byte is the operator, and a low half of 1 switches the condition
        // on: 0x21 asks whether variable 2000003 equals 5 (operator 2).
        page.ConditionOperators[0] = 0x21;
        page.ConditionLeft[0] = 2000003;
        page.ConditionRight[0] = 5;
        page.Route.Options[0] = 9;
        page.Route.Commands = {{1, {}, ""}, {201, {3, -7}, "sound.ogg"}};
        Game_EventCommand message;
        message.Arguments = {101};
        message.Texts = {"こんにちは\n二行目", ""};
        Game_EventCommand move;
        move.Arguments = {201, -1, 0};
        move.Indent = 2;
        move.Route = {page.Route};
        Game_EventCommand end;
        end.Arguments = {-1};
        page.Commands = {message, move, end};
        page.StoredCommandCount = 3;
        page.ExtraBytes = {1, 2, 3, 4};
        return page;
    }
    Game_DataFileCursor cursor_;
};

TEST_F(EventCommandTest, PageRoundTripsInUtf8AndCodePage) {
    for (bool utf8 : {true, false}) {
        const Game_EventPage page = SamplePage();
        ByteWriter writer = Writer(utf8);
        WriteEventPage(writer, page);
        Load(writer.Bytes, utf8);
        Game_EventPage read;
        ASSERT_TRUE(ReadEventPage(cursor_, &read));
        EXPECT_EQ(read, page);
        EXPECT_EQ(cursor_.Remaining(), 0);
    }
}

TEST_F(EventCommandTest, ScriptAlwaysEndsWithTheEndCode) {
    Game_EventPage page = SamplePage();
    page.Commands.back().Arguments = {0};
    ByteWriter writer = Writer();
    WriteEventPage(writer, page);
    Load(writer.Bytes);
    Game_EventPage read;
    ASSERT_TRUE(ReadEventPage(cursor_, &read));
    EXPECT_EQ(read.Commands.back().Arguments[0], -1);
    // An end command stored without arguments gets the end code too.
    Game_EventCommand bare;
    bare.Arguments.clear();
    page.Commands = {bare};
    writer.Bytes.clear();
    WriteEventPage(writer, page);
    Load(writer.Bytes);
    ASSERT_TRUE(ReadEventPage(cursor_, &read));
    EXPECT_EQ(read.Commands[0].Arguments, std::vector<int32_t>{-1});
}

// A page read over one already in use (its commands' storage is reused)
// holds exactly what a page read afresh holds, down to the fields the file
// does not store.
TEST_F(EventCommandTest, PageReadOverAUsedPageEqualsAFreshRead) {
    Game_EventPage shorter = SamplePage();
    // Index 0 is a message without a route here and a move with a route in the longer page (move,
    // message, move, end), so anything left from the earlier read shows.
    shorter.Commands = {shorter.Commands[0], shorter.Commands[2]};
    shorter.Commands[0].Texts = {"一"};
    shorter.StoredCommandCount = 2;
    Game_EventPage longer = SamplePage();
    longer.Commands.insert(longer.Commands.begin(), longer.Commands[1]);
    longer.Commands[2].Route.clear();
    longer.StoredCommandCount = 4;
    for (const Game_EventPage* first : {&longer, &shorter}) {
        const Game_EventPage& second = first == &longer ? shorter : longer;
        Game_EventPage used;
        ByteWriter writer = Writer();
        WriteEventPage(writer, *first);
        Load(writer.Bytes);
        ASSERT_TRUE(ReadEventPage(cursor_, &used));
        for (Game_EventCommand& command : used.Commands) {
            command.WideTexts = {u"wide"};
            command.JumpTargets = {3};
            command.OperandReferences = {4};
        }
        writer.Bytes.clear();
        WriteEventPage(writer, second);
        Load(writer.Bytes);
        ASSERT_TRUE(ReadEventPage(cursor_, &used));
        EXPECT_EQ(used, second);
    }
}

// Arguments are copied by their length in steps of different widths: every
// length up to the largest reads back whole, over a command that held more
// or fewer, and leaves the cursor right after the command.
TEST_F(EventCommandTest, ArgumentsOfEveryLengthReadBack) {
    // Kept outside the loop so that each command is read over the one before: none over 127, then
    // growing counts, and at last 1 over 64.
    Game_EventCommand read;
    for (int32_t count : {127, 0, 1, 2, 3, 4, 5, 6, 8, 9, 15, 16, 17, 31, 32, 33, 64, 1}) {
        Game_EventCommand command;
        command.Arguments.clear();
        // Steps of -65537 change both 16-bit halves (3, -65534, -131071, ...), so a block that is
        // misplaced or missing shows. The last of 127 values is -8257659, far from overflow.
        for (int32_t i = 0; i < count; ++i) command.Arguments.push_back(i * -65537 + 3);
        command.Indent = 4;
        ByteWriter writer = Writer();
        WriteEventCommand(writer, command);
        writer.Bytes.push_back(0xAB);  // a byte after the command is left alone
        Load(writer.Bytes);
        ASSERT_TRUE(ReadEventCommand(cursor_, &read)) << count;
        EXPECT_EQ(read, command) << count;
        EXPECT_EQ(cursor_.Remaining(), 1) << count;
    }
}

TEST_F(EventCommandTest, RouteOptionsAreStoredInTheirOwnOrder) {
    // Six option bytes and a zero 32-bit command count. The bytes go to Options[1], [2], [3], [0],
    // [4], [5], so the fourth, 40, lands in Options[0].
    Load({10, 20, 30, 40, 50, 60, 0, 0, 0, 0});
    Game_MoveRoute route;
    route.Commands.resize(2);  // a used route: an empty stored one leaves none
    ASSERT_TRUE(ReadMoveRoute(cursor_, &route));
    EXPECT_EQ(std::vector<uint8_t>(route.Options, route.Options + 6), (std::vector<uint8_t>{40, 10, 20, 30, 50, 60}));
    EXPECT_TRUE(route.Commands.empty());
    ByteWriter writer = Writer();
    WriteMoveRoute(writer, route);
    EXPECT_EQ(writer.Bytes, (std::vector<uint8_t>{10, 20, 30, 40, 50, 60, 0, 0, 0, 0}));
}

TEST_F(EventCommandTest, MoveCommandTextOf254BytesSurvives) {
    Game_MoveRoute route;
    // The length byte counts the terminator too, so 254 characters give 255, the largest it can
    // hold. The 300-character text is cut to 254 on writing.
    route.Commands = {{5, {1}, std::string(254, 'a')}, {6, {}, std::string(300, 'b')}};
    ByteWriter writer = Writer();
    WriteMoveRoute(writer, route);
    Load(writer.Bytes);
    Game_MoveRoute read;
    ASSERT_TRUE(ReadMoveRoute(cursor_, &read));
    EXPECT_EQ(read.Commands[0].Text.size(), 254u);
    EXPECT_EQ(read.Commands[1].Text, std::string(254, 'b'));
}

TEST_F(EventCommandTest, MalformedRecordsFailTheRead) {
    std::vector<uint8_t> good;
    {
        ByteWriter writer = Writer();
        WriteEventPage(writer, SamplePage());
        good = writer.Bytes;
    }
    auto patched = [&](size_t offset, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> copy = good;
        for (size_t i = 0; i < bytes.size(); ++i) copy[offset + i] = bytes[i];
        return copy;
    };
    const size_t graphicBytes = std::string("CharaChip/主人公.png").size() + 1;
    // Comes to 80, with 24 bytes for the UTF-8 graphic name. The last terms are 4 operator bytes,
    // 32 bytes of left and right operands, and the 6 route options.
    const size_t routeCountAt = 1 + 4 + 4 + graphicBytes + 5 + 4 + 32 + 6;
    // Comes to 109: the 4-byte route count, 4 bytes for the first route command (number, argument
    // count, text length, terminator) and 21 for the second (1 + 1 + 8 + 1 + 10). The page's
    // command count starts here.
    const size_t routeEnd = routeCountAt + 4 + 4 + 21;
    const std::vector<std::vector<uint8_t>> cases = {
        patched(routeCountAt, {0x01, 0x00, 0x01, 0x00}),  // 65537 route commands
        patched(routeCountAt, {0xFF, 0xFF, 0xFF, 0xFF}),  // negative route count
        patched(routeEnd, {0xFF, 0xFF, 0xFF, 0xFF}),      // negative command count
        patched(routeEnd, {0x00, 0x00, 0x00, 0x40}),      // absurd command count
        patched(routeEnd + 4, {0x80}),                    // argument count byte 128
        std::vector<uint8_t>(good.begin(), good.end() - 3),
        std::vector<uint8_t>(good.begin(), good.begin() + 40),
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        Load(cases[i]);
        Game_EventPage read;
        EXPECT_FALSE(ReadEventPage(cursor_, &read)) << i;
        EXPECT_TRUE(cursor_.Failed) << i;
    }
    // A page of no commands lacks even its end command: damaged, as a
    // common event of none is.
    Game_EventPage empty = SamplePage();
    empty.Commands.clear();
    ByteWriter emptyWriter = Writer();
    WriteEventPage(emptyWriter, empty);
    Load(emptyWriter.Bytes);
    Game_EventPage emptyRead;
    EXPECT_FALSE(ReadEventPage(cursor_, &emptyRead));
    // Exactly 65536 route commands is still allowed.
    Game_MoveRoute route;
    route.Commands.assign(65536, Game_MoveCommand());
    ByteWriter writer = Writer();
    WriteMoveRoute(writer, route);
    Load(writer.Bytes);
    ASSERT_TRUE(ReadMoveRoute(cursor_, &route));
    EXPECT_EQ(route.Commands.size(), 65536u);
}

// A route written to a save in both passes; the buffer holds exactly the
// counted bytes.
std::vector<uint8_t> SaveRoute(const Game_MoveRoute& route) {
    // The counting pass leaves the needed size in Position, so the order is fixed: count,
    // allocate, then write the same route again. Both passes must produce the same number of
    // bytes.
    Game_SaveBuffer save;
    save.StartCounting();
    WriteMoveRouteToSave(save, route);
    std::vector<uint8_t> bytes(size_t(save.Position), 0xEE);
    save.StartWriting(bytes.data(), int32_t(bytes.size()));
    WriteMoveRouteToSave(save, route);
    EXPECT_EQ(size_t(save.Position), bytes.size());
    EXPECT_FALSE(save.Overrun);
    return bytes;
}

TEST_F(EventCommandTest, SavedRouteReadsBackAndMatchesTheDataFileLayout) {
    Game_MoveRoute route;
    for (uint8_t i = 0; i < 6; ++i) route.Options[i] = uint8_t(40 + i);
    // Takes 301 bytes: 6 options, 4 for the count, then commands of 4, 25 and 262. The last text's
    // length byte is at 45, with 254 characters and a terminator behind it.
    route.Commands = {{1, {}, ""}, {201, {3, -7, INT32_MIN}, "sound.ogg"}, {9, {1}, std::string(254, 'a')}};
    std::vector<uint8_t> bytes = SaveRoute(route);
    ByteWriter writer = Writer();
    WriteMoveRoute(writer, route);
    EXPECT_EQ(bytes, writer.Bytes);
    EXPECT_EQ(bytes[bytes.size() - 256], 255);  // the 254-byte text's length byte

    Game_SaveBuffer save;
    save.StartReading(bytes.data(), int32_t(bytes.size()), 0);
    Game_MoveRoute read;
    ASSERT_TRUE(ReadMoveRoute(save, &read));
    EXPECT_EQ(read, route);
    EXPECT_EQ(size_t(save.Position), bytes.size());
    EXPECT_FALSE(save.Overrun);

    // Stored option order 1, 2, 3, 0, 4, 5, back to the same bytes.
    std::vector<uint8_t> stored = {10, 20, 30, 40, 50, 60, 0, 0, 0, 0};
    // The route still holds the three commands read above, so the zero count also has to empty its
    // list, or saving it again would give more than 10 bytes.
    save.StartReading(stored.data(), int32_t(stored.size()), 0);
    ASSERT_TRUE(ReadMoveRoute(save, &read));
    EXPECT_EQ(std::vector<uint8_t>(read.Options, read.Options + 6), (std::vector<uint8_t>{40, 10, 20, 30, 50, 60}));
    EXPECT_EQ(SaveRoute(read), stored);
}

TEST_F(EventCommandTest, SavedRouteCutsWhatItsCountsCannotHold) {
    Game_MoveRoute route;
    route.Commands.assign(65537, Game_MoveCommand());
    route.Commands[0] = {7, std::vector<int32_t>(300, 5), std::string(300, 'b')};
    // The cuts are made on writing: 65536 commands, 255 arguments, 254 characters. Both passes cut
    // alike, as SaveRoute checks, so what was stored reads back to its last byte.
    std::vector<uint8_t> bytes = SaveRoute(route);
    Game_SaveBuffer save;
    save.StartReading(bytes.data(), int32_t(bytes.size()), 0);
    Game_MoveRoute read;
    ASSERT_TRUE(ReadMoveRoute(save, &read));
    EXPECT_EQ(read.Commands.size(), 65536u);
    EXPECT_EQ(read.Commands[0].Arguments, std::vector<int32_t>(255, 5));
    EXPECT_EQ(read.Commands[0].Text, std::string(254, 'b'));
    EXPECT_EQ(size_t(save.Position), bytes.size());
}

TEST_F(EventCommandTest, DamagedSavedRouteFailsWithinItsBuffer) {
    Game_MoveRoute route;
    // Stored in 28 bytes: 10 before the commands, then 14 and 4. The loop below therefore tries
    // lengths 0 to 27.
    route.Commands = {{1, {2, 3}, "ab"}, {4, {}, ""}};
    const std::vector<uint8_t> good = SaveRoute(route);
    // Every cut is an overrun; the exact-size copy lets the sanitizer see a
    // read past its end.
    for (size_t length = 0; length < good.size(); ++length) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + ptrdiff_t(length));
        Game_SaveBuffer save;
        save.StartReading(cut.data(), int32_t(cut.size()), 0);
        Game_MoveRoute read;
        EXPECT_FALSE(ReadMoveRoute(save, &read)) << length;
        EXPECT_TRUE(save.Overrun) << length;
        EXPECT_LE(size_t(save.Position), cut.size()) << length;
    }
    const struct {
        // Tells whether the count is refused before the old list is touched. A count of 3 is small
        // enough to be believed, so the reader runs out of bytes at the third command and the list
        // is not compared.
        std::vector<uint8_t> Count;
        bool ListKept;
        const char* What;
    } counts[] = {
        {{0x01, 0x00, 0x01, 0x00}, true, "65537 commands"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, true, "a negative count"},
        {{0x00, 0x00, 0x00, 0x40}, true, "more commands than bytes"},
        {{0x03, 0x00, 0x00, 0x00}, false, "one command more than stored"},
    };
    for (const auto& c : counts) {
        std::vector<uint8_t> bytes = good;
        std::copy(c.Count.begin(), c.Count.end(), bytes.begin() + 6);
        Game_SaveBuffer save;
        save.StartReading(bytes.data(), int32_t(bytes.size()), 0);
        Game_MoveRoute read;
        read.Commands = {{9, {}, "kept"}};
        EXPECT_FALSE(ReadMoveRoute(save, &read)) << c.What;
        EXPECT_TRUE(save.Overrun) << c.What;
        if (c.ListKept) {
            EXPECT_EQ(read.Commands, (std::vector<Game_MoveCommand>{{9, {}, "kept"}})) << c.What;
        }
        // Once overrun, the next part's reads fail at once.
        EXPECT_FALSE(ReadMoveRoute(save, &read)) << c.What;
    }
}

std::map<int32_t, int32_t> Variables;
// Stands in for the game's variable lookup: a number below 1000000 is its own value, so 5 gives 5,
// and an identifier missing from the map reads as 0.
int32_t ReadTestVariable(int32_t identifier) {
    if (identifier < 1000000) return identifier;
    const auto found = Variables.find(identifier);
    return found == Variables.end() ? 0 : found->second;
}

TEST_F(EventCommandTest, StartConditions) {
    // The hook is shared by the whole process, so the end of the test puts the idle ones back.
    DataHooks.ReadVariableInt = ReadTestVariable;
    // 1000003 on the left means self variable 3 of the tested event: for event 7 it becomes
    // 1000000 + 7 * 10 + 3 = 1000073, worth 13. On the right it stays 1000003, worth 5, which
    // tells the sides apart.
    Variables = {{1000073, 13}, {1000003, 5}, {2000000, 13}};
    struct Case {
        uint8_t Operators[4];
        int32_t Left, Right;
        bool Holds;
    } cases[] = {
        {{0x61, 32, 32, 32}, 2000000, 5, true},      // 13 AND 5 = 5
        {{0x61, 32, 32, 32}, 2000000, 6, false},     // 13 AND 6 = 4
        {{0x21, 32, 32, 32}, 1000003, 13, true},     // self variable 3 of event 7
        {{0x21, 32, 32, 32}, 2000000, 1000003, false},  // right side unchanged: 5
        {{0x01, 0x00, 0x01, 32}, 2000000, 12, true},   // only condition 0 is tested
        {{0x71, 32, 32, 32}, 2000000, 13, false},     // operator 7 never holds
        {{0x00, 0x21, 32, 32}, 0, 0, true},           // the first is off: nothing tested
    };
    for (const Case& c : cases) {
        Game_EventPage page;
        for (int k = 0; k < 4; ++k) {
            page.ConditionOperators[k] = c.Operators[k];
            page.ConditionLeft[k] = c.Left;
            page.ConditionRight[k] = c.Right;
        }
        page.ConditionLeft[2] = 99;  // condition 2 would fail if tested
        // Turns 99 greater than 12, which would hold, into 99 less than 12, which fails. The page
        // still passes because testing stops at condition 1, which is off.
        page.ConditionOperators[2] = page.ConditionOperators[2] == 0x01 ? 0x41 : page.ConditionOperators[2];
        EXPECT_EQ(TestEventPageConditions(page, 7), c.Holds) << int(c.Operators[0]) << " " << c.Right;
    }
    DataHooks = IdleDataHooks;
}

// Every operator on one pair of values, in both forms: they differ only in
// the bit test, which the page condition makes against the right operand as
// stored (here 1000003, a variable holding 5).
TEST_F(EventCommandTest, ComparisonOperatorsInBothForms) {
    // Operators 0 to 5 are greater, greater or equal, equal, less or equal, less and not equal; 6
    // is the bit test. 13 AND 5 gives 5, so the branch form holds, while the page form looks for
    // 1000003, which no AND with 13 gives. The INT32_MIN and INT32_MAX pairs catch a comparison
    // made by subtraction, which would overflow.
    struct Case {
        int32_t Op, Left, Right;
        bool Branch, Page;
    } cases[] = {
        {0, 6, 5, true, true},        {0, 5, 5, false, false},     {1, 5, 5, true, true},
        {1, 4, 5, false, false},      {2, 5, 5, true, true},       {2, -5, 5, false, false},
        {3, 5, 5, true, true},        {3, 6, 5, false, false},     {4, 4, 5, true, true},
        {4, 5, 5, false, false},      {5, 4, 5, true, true},       {5, 5, 5, false, false},
        {6, 13, 5, true, false},      {6, 13, 6, false, false},    {6, 1000003, 1000003, true, true},
        {0, INT32_MIN, INT32_MAX, false, false},                   {4, INT32_MIN, INT32_MAX, true, true},
        {7, 5, 5, false, false},      {8, 6, 5, false, false},     {15, 5, 5, false, false},
        {-1, 5, 5, false, false},
    };
    constexpr int32_t STORED_RIGHT = 1000003;
    for (const Case& c : cases) {
        EXPECT_EQ(CompareValues(Game_ComparisonForm::Branch, c.Op, c.Left, c.Right), c.Branch)
            << c.Op << " " << c.Left << " " << c.Right;
        // A right value of 5 is passed with the identifier it came from. Other values are their
        // own stored operand, so both forms must agree on them.
        const int32_t stored = c.Right == 5 ? STORED_RIGHT : c.Right;
        EXPECT_EQ(CompareValues(Game_ComparisonForm::PageCondition, c.Op, c.Left, c.Right, stored), c.Page)
            << c.Op << " " << c.Left << " " << c.Right;
    }
}

}  // namespace
