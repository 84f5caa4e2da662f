#include "GameDataText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameDataWriter.h"

using namespace GameDataWriter;

namespace {

// The text of one kind read as `build` reads it; the refusal's reason in
// `error`.
bool ReadAs(const std::string& kind, const std::string& text, std::string* error) {
    if (kind == "game") {
        BasicInfoDescription info;
        return BasicInfoFromText(text, &info, error);
    }
    if (kind == "map") {
        Game_MapData map;
        return MapFromText(text, &map, error);
    }
    if (kind == "common") {
        std::vector<Game_CommonEventRecord> records;
        return CommonEventsFromText(text, &records, error);
    }
    if (kind == "tileset") {
        std::vector<Game_Tileset> tilesets;
        return TilesetsFromText(text, &tilesets, error);
    }
    Game_Database database;
    int32_t version = 0;
    return DatabaseFromText(text, &database, &version, error);
}

std::string Repeated(const std::string& line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line;
    return text;
}

// Everything the player's readers refuse, and every number or escape the
// text cannot mean, is refused with its line and the reason.
TEST(GameDataText, RefusesWhatTheReadersRefuseNamingTheLine) {
    struct Case {
        const char* Kind;
        std::string Text;
        const char* Expected;
    };
    const std::string width3 = "width 3\nheight 2\n";
    const Case cases[] = {
        // Numbers out of their field's range, and not numbers at all.
        {"game", "byte 0 32\nshort 0 70000\n", "line 2: a short value is a whole number from -32768 to 32767"},
        {"game", "byte 1 128\n", "line 1: a byte value"},
        {"game", "byte 1 5 6\n", "line 1: a byte value"},
        {"game", "short 1 0x10\n", "line 1: a short value"},
        {"game", "text 100001 x\n", "line 1: text needs an index from 0 to 100000"},
        {"game", "word 1 2\n", "line 1: \"word\" is none of byte, short, text"},
        {"map", "name x\nwidth 2147483648\n", "line 2: \"width 2147483648\": not a whole number from -2147483648"},
        {"map", "event 1\n  page 1\n    direction 256\n", "line 3: \"direction 256\": not a whole number from 0 to 255"},
        {"map", "event -1\n", "line 1: \"event -1\": not a count"},
        {"tileset", "tileset 1\n  tags 1 300\n", "line 2: \"tags\": every value must be a whole number from 0 to 255"},
        // Escapes: only those the printer writes.
        {"game", "text 0 a\\xb\n", "line 1: unknown escape \\x"},
        {"map", "name a\\\n", "line 1: a backslash ends the text"},
        {"tileset", "tileset 1\n  images 1\n    - \\u0041\n", "line 3: unknown escape \\u"},
        // Map sizes beyond the player's limits, and layers that do not fill them.
        {"map", "width -1\n", "line 1: a map of -1 x 15"},
        {"map", "width 10001\nheight 1\n", "line 2: a map of 10001 x 1"},
        {"map", "width 4096\nheight 4096\n", "the player takes sides from 1 to 10000 and at most 4194304 cells"},
        {"map", "width 3\nheight 0\n", "line 2: a map of 3 x 0: the player takes sides from 1"},
        {"map", width3 + "layer 4\n", "line 3: \"layer\" of 4 items: the reader takes at most 3"},
        {"map", width3 + "layer 3\n" + Repeated("  columns 1\n    cells 1 2\n", 3),
         "line 9: the layers must be 3 of 3 columns of 2 cells"},
        // Counts the readers' own limits refuse.
        {"map", "event 1\n  page 1\n    command 1\n      arguments" + Repeated(" 1", 128) + "\n",
         "line 4: \"arguments\" of 128 items: the reader takes at most 127"},
        {"map", "event 1\n  page 1\n    command 1\n      texts 128\n" + Repeated("        - t\n", 128),
         "line 4: \"texts\" of 128 items: the reader takes at most 127"},
        {"map", "event 1\n  page 1\n    command 1\n      route 2\n", "line 4: \"route\" of 2 items: the reader takes at most 1"},
        {"map", "event 1\n  page 1\n    move 1\n      arguments" + Repeated(" 1", 256) + "\n",
         "line 4: \"arguments\" of 256 items: the reader takes at most 255"},
        {"tileset", "tileset 1\n  images 33\n", "line 2: \"images\" of 33 items: the reader takes at most 32"},
        {"common", "common 1\n  command 0\n", "line 2: a common event needs at least one command"},
        {"common", "common 1\n  texts 3\n    - a\n    - b\n    - c\n", "line 5: \"texts\" of 3 items: a common event holds 100"},
        {"database", "version 0\n", "line 1: version 0: the reader knows 192, 193 and 194"},
        {"database", "table 1\n  fields 1000\n  entry 1\n    ints 1 2\n",
         "line 4: an entry of 2 ints and 1 texts: its table's fields hold 1 and 0"},
        {"database", "table 1\n  fields\n  entry 65537\n", "line 3: \"entry\" of 65537 items: the reader takes at most 65536"},
        {"database", "type 1\n  fieldNames 0\n",
         "line 2: fieldTexts, textLists, numberLists and defaults may hold at most as many items as the 0 fieldNames"},
        // A few lines may not ask for a huge file of default items.
        {"map", "event 2000\n", "line 1: \"event\" of 2000 items: a text of 1 lines gives at most 1025 items in all"},
        {"map", "event 1000\n  page 1000\n", "line 2: \"page\" of 1000 items: a text of 2 lines gives at most 1026"},
        // A count that differs from the items given: the count's line, the
        // count and the items there are.
        {"map", "event 2\n  id 1\n", "line 1: \"event 2\": 1 items given"},
        {"map", "event 1\n  id 1\n  id 2\n", "line 1: \"event 1\": 2 items given"},
        {"map", "event 1\n  page 2\n    trigger 1\n", "line 2: \"page 2\": 1 items given"},
        // Lines the kind does not have, or out of their place.
        {"map", "name X\nbogus 1\n", "line 2: \"bogus\" is unknown or out of place here"},
        {"map", "width 3\nname X\n", "line 2: \"name\" is unknown or out of place here"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ReadAs(c.Kind, c.Text, &error)) << c.Kind << ": " << c.Text;
        EXPECT_NE(error.find(c.Expected), std::string::npos) << c.Text << "\ngave: " << error;
    }
}

// A text saved with CR LF line ends reads as with LF: no value keeps a CR.
TEST(GameDataText, CrLfLineEndsLeaveNoCarriageReturnInValues) {
    Game_MapData map;
    ASSERT_TRUE(MapFromText("name Village\r\n# note\r\nwidth 3\r\nheight 2\r\nevent 1\r\n  name a\\rb\r\n", &map));
    EXPECT_EQ(map.Header.Name, "Village");
    EXPECT_EQ(map.Header.Width, 3);
    ASSERT_EQ(map.Events.size(), 1u);
    EXPECT_EQ(map.Events[0].Name, "a\rb");  // an escaped CR stays
    BasicInfoDescription info;
    ASSERT_TRUE(BasicInfoFromText("text 0 Title\r\nshort 15 500\r\n", &info));
    EXPECT_EQ(info.Texts[0], "Title");
    EXPECT_EQ(info.Shorts[15], 500);
}

// The limits hold at their edges, and the printed form of what the readers
// hold reads back in full, however many items it lists.
TEST(GameDataText, ValuesAtTheLimitsAndPrintedListsReadBack) {
    std::string error;
    BasicInfoDescription info;
    EXPECT_TRUE(BasicInfoFromText("byte 0 -128\nbyte 1 127\nshort 0 -32768\nshort 1 32767\ntext 0 \\\\\\n\\r\\t\\0\n", &info, &error))
        << error;
    EXPECT_EQ(info.Texts[0], std::string("\\\n\r\t\0", 5));
    Game_MapData map;
    EXPECT_TRUE(MapFromText("width 10000\nheight 1\n", &map, &error)) << error;

    // More items than the allowance for defaults, each on its own line.
    std::vector<Game_CommonEventRecord> records(1);
    records[0].TextList1.assign(1100, "t");
    records[0].Commands[0].Arguments.assign(EVENT_COMMAND_MAX_ITEMS, 7);
    std::vector<Game_CommonEventRecord> back;
    ASSERT_TRUE(CommonEventsFromText(CommonEventsToText(records), &back, &error)) << error;
    EXPECT_EQ(back, records);
    Game_Database database;
    database.tables.resize(1);
    database.tables[0].fieldCodes.clear();
    database.tables[0].entries.assign(3, Game_DatabaseData{{}, {}});
    Game_Database read;
    int32_t version = 0;
    ASSERT_TRUE(DatabaseFromText(DatabaseToText(database, DATABASE_VERSION_OLD), &read, &version, &error)) << error;
    EXPECT_EQ(read.tables, database.tables);
    EXPECT_EQ(version, DATABASE_VERSION_OLD);
}

}  // namespace
