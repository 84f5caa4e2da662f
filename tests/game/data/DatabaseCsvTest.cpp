/*
 * Checks that a database type written as CSV text reads back unchanged, and that looser CSV is
 * still accepted. Building or exporting writes a header row of field names and then one row per
 * entry; parsing or importing skips the header and fills entries the database already has,
 * matching columns to fields by position. Bytes that would not survive as plain text are escaped,
 * and much of the code pins down that escape byte by byte. The fixture selects UTF-8 as the
 * character format before each test.
 */
#include "data/DatabaseCsv.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Support/TestPlatform.h"
#include "TvChar.h"
#include "game/data/FailureRecorder.h"
#include "common/GameText.h"

namespace {

// One type [text "name", int "value", no cell] with `entries` entries.
Game_Database Make(int32_t entries) {
    Game_Database database;
    database.kind = DATABASE_KIND_USER;
    Game_DatabaseTable table;
    // Code 0 gives the third field no cell. It still has a column, which is why the expected rows
    // end in a comma with nothing after it.
    table.fieldCodes = {2000, 1000, 0};
    table.entries.assign(size_t(entries), Game_DatabaseData());
    // Only the integers need sizing, since a new entry already holds one empty text.
    for (Game_DatabaseData& entry : table.entries) entry.ints = {0};
    database.tables = {table};
    Game_DatabaseType type;
    type.fieldNames = {"name", "value", "none"};
    database.types = {type};
    return database;
}

class DatabaseCsvTest : public ::testing::Test {
protected:
    void SetUp() override { Tovix::Base_SetCharCodeFormat(Tovix::CHAR_CODE_UTF8); }
    int32_t Parse(Game_Database& database, const std::string& text, int32_t first = 0, int32_t limit = 1000, bool store = true) {
        return ParseDatabaseCsvText(database, text.c_str(), text.size(), 0, first, limit, store);
    }
    FailureRecorder recorder_;
};

TEST_F(DatabaseCsvTest, ExportWritesTheDocumentedRows) {
    Game_Database database = Make(2);
    database.tables[0].entries[0].texts = {"薬草"};
    database.tables[0].entries[0].ints = {-12};
    database.tables[0].entries[1].texts = {"x"};
    database.tables[0].entries[1].ints = {7};
    std::string text;
    BuildDatabaseCsvText(database, &text, 0, 0, 2);
    EXPECT_EQ(text, "\xEF\xBB\xBF\"name\",\"value\",\"none\",\r\n\"薬草\",-12,\r\n\"x\",7,\r\n");
}

TEST_F(DatabaseCsvTest, ExportAndImportRoundTripAwkwardTexts) {
    Game_Database database = Make(4);
    const std::vector<std::string> texts = {"a,b", "say \"hi\"", "line1\r\nline2", "\x01\x02\x01 code, \"q\""};
    for (size_t i = 0; i < texts.size(); ++i) {
        database.tables[0].entries[i].texts = {texts[i]};
        database.tables[0].entries[i].ints = {int32_t(i) * -1000};
    }
    const std::string path = (TestPlatform_MakeTempDirectory("csv") / "out.csv").string();
    ASSERT_TRUE(ExportDatabaseCsv(database, path, 0, 0, 4));
    Game_Database back = Make(4);
    EXPECT_EQ(ImportDatabaseCsv(back, path, 0, 0, 1000, false), 4);
    EXPECT_EQ(back.tables[0].entries[0].texts[0], "");  // counting stores nothing
    EXPECT_EQ(ImportDatabaseCsv(back, path, 0, 0, 1000, true), 4);
    EXPECT_EQ(back.tables, database.tables);
    // Type 3 does not exist: the export returns false but reports no error, as the next check
    // shows.
    EXPECT_FALSE(ExportDatabaseCsv(database, path, 3, 0, 1));
    EXPECT_TRUE(FailureRecorder::Errors().empty());
}

// Exports one text, checks its quoted cell, and imports it back.
std::string RoundTrip(const std::string& text, std::string* cell) {
    Game_Database database = Make(1);
    database.tables[0].entries[0].texts = {text};
    database.tables[0].entries[0].ints = {-7};
    std::string csv;
    BuildDatabaseCsvText(database, &csv, 0, 0, 1);
    const std::string header = "\xEF\xBB\xBF\"name\",\"value\",\"none\",\r\n";
    const std::string tail = ",-7,\r\n";
    // The size check must come first. With a shorter text the unsigned subtractions below would
    // wrap, and compare would throw for a position past the end.
    if (csv.size() >= header.size() + tail.size() && csv.compare(0, header.size(), header) == 0 &&
        csv.compare(csv.size() - tail.size(), tail.size(), tail) == 0) {
        *cell = csv.substr(header.size(), csv.size() - header.size() - tail.size());
    } else {
        *cell = "unexpected file: " + csv;
    }
    Game_Database back = Make(1);
    // A new entry's text is already empty, so without "old" the case of an empty text would pass
    // even if nothing were stored.
    back.tables[0].entries[0].texts = {"old"};
    const int32_t rows = ParseDatabaseCsvText(back, csv.data(), csv.size(), 0, 0, 1000, true);
    // Returns a message in place of the text, so the caller's comparison fails and prints the
    // reason.
    if (rows != 1 || back.tables[0].entries[0].ints[0] != -7) return "rows or value lost";
    return back.tables[0].entries[0].texts[0];
}

TEST_F(DatabaseCsvTest, EveryTextComesBackExactly) {
    using namespace std::string_literals;
    // An escape is 0x01 followed by the UTF-8 form of 0x80 plus the byte. LF is 0x0A, so it
    // becomes U+008A, written C2 8A; CR (0x0D) becomes C2 8D. CR LF together stays as it is inside
    // the quotes, and only a CR or LF on its own is escaped.
    const std::string LF = "\x01\xC2\x8A", CR = "\x01\xC2\x8D", NUL = "\x01\xC2\x80", SOH = "\x01\xC2\x81";
    // A whole control code is 0x01, a length byte n and n - 1 further bytes, none of them zero. 01
    // 02 01 is whole with three bytes, and after 01 05 the code takes four more and ends before
    // the "!". In "x", 01 05, "ab" only two of the four follow, so that 0x01 is escaped. A text
    // that already contains the bytes of an escape gets its 0x01 escaped too, which keeps it
    // distinct from a real one.
    const struct {
        std::string Text, Cell;
    } cases[] = {
        {"", "\"\""},
        {"\n", "\"" + LF + "\""},
        {"\r", "\"" + CR + "\""},
        {"\r\n", "\"\r\n\""},
        {"\n\r", "\"" + LF + CR + "\""},
        {"a\nb\rc\r\nd\n\re", "\"a" + LF + "b" + CR + "c\r\nd" + LF + CR + "e\""},
        {"\r\r\n\n", "\"" + CR + "\r\n" + LF + "\""},
        {"end\r\n", "\"end\r\n\""},
        {"end\n", "\"end" + LF + "\""},
        {"\"", "\"\"\"\""},
        {"a,\"b\",\n", "\"a,\"\"b\"\"," + LF + "\""},
        {"a\0b"s, "\"a" + NUL + "b\""},
        // A whole control code is copied, quotes and line ends inside it too.
        {"\x01\x02\x01", "\"\x01\x02\x01\""},
        {"\x01\x05\n\",\r!", "\"\x01\x05\n\",\r!\""},
        // A 0x01 that does not start a whole code is escaped.
        {"\x01", "\"" + SOH + "\""},
        {"x\x01\x05" "ab", "\"x" + SOH + "\x05" "ab\""},
        {"\x01\x03a\0"s, "\"" + SOH + "\x03a" + NUL + "\""},
        {"\x01\xC2\x8A", "\"" + SOH + "\xC2\x8A\""},
        {"\x01\xF0", "\"" + SOH + "\xF0\""},
        // Bytes that are not UTF-8 are kept: the mark says the file is.
        {"\xFF\xFE\x82\xA0", "\"\xFF\xFE\x82\xA0\""},
    };
    for (const auto& c : cases) {
        std::string cell;
        EXPECT_EQ(RoundTrip(c.Text, &cell), c.Text) << ::testing::PrintToString(c.Text);
        EXPECT_EQ(cell, c.Cell) << ::testing::PrintToString(c.Text);
    }
}

TEST_F(DatabaseCsvTest, RandomTextsComeBackExactly) {
    // The fixed seed repeats the same texts on each run, so a failing round can be reproduced.
    std::mt19937 random(20261212);
    // Mostly the bytes the format treats specially, and short control-code
    // lengths.
    const std::string special = std::string("\r\n\",\x01\x02\x03\xC2\x80\x8A\x7F\0", 13);
    // The explicit length above keeps the zero bytes, at which a plain literal would end. One byte
    // in four on average is drawn from the full range, the others from the special set.
    std::uniform_int_distribution<int> length(0, 20), pick(0, 3), byte(0, 255);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (int n = length(random); n > 0; --n) {
            text.push_back(pick(random) == 0 ? char(byte(random)) : special[size_t(byte(random)) % special.size()]);
        }
        std::string cell;
        ASSERT_EQ(RoundTrip(text, &cell), text) << ::testing::PrintToString(text) << " as " << ::testing::PrintToString(cell);
    }
}

TEST_F(DatabaseCsvTest, FieldNamesWithLineEndsKeepTheHeaderOnOneLine) {
    Game_Database database = Make(1);
    database.types[0].fieldNames = {"na\r\nme", "val\nue\x01\x02\n", "\r"};
    database.tables[0].entries[0].texts = {"t"};
    database.tables[0].entries[0].ints = {5};
    std::string csv;
    BuildDatabaseCsvText(database, &csv, 0, 0, 1);
    // In the header even CR LF is escaped, unlike in entry texts. The first LF of the file must
    // therefore be the one that ends the header, directly before the entry's row.
    EXPECT_EQ(csv.find('\n'), csv.find("\r\n\"t\",5,\r\n") + 1);
    Game_Database back = Make(1);
    EXPECT_EQ(Parse(back, csv), 1);
    EXPECT_EQ(back.tables, database.tables);
}

TEST_F(DatabaseCsvTest, ParserCases) {
    // Cases of loose input: a quote inside an unquoted cell is dropped and does not start quoting,
    // blanks before a number are skipped and the number ends at the first other character ("
    // -42x" gives -42), cells beyond the last field are ignored, and the last row needs no line
    // end.
    struct Case {
        std::string Text;
        int32_t Rows;
        std::string Name0, Name1;
        int32_t Value0;
    } cases[] = {
        {"h\n\"a\"\"b\",5,\n", 1, "a\"b", "", 5},
        {"h\n\"multi\nline\",1\n", 1, "multi\r\nline", "", 1},
        {"h\r\nab\"c,  -42x\r\nlast,3", 2, "abc", "last", -42},
        {"header only", 1, "", "", 0},
        {"header\n", 0, "", "", 0},
        {"h\nA,1,extra,more\nB\n", 2, "A", "B", 1},
        {"h\n,9\n", 1, "", "", 9},
        // Line ends inside quoted cells become CR LF, a lone CR is dropped,
        // as in files written before line ends were escaped and in
        // spreadsheet files with CR LF rows.
        {"h\r\n\"a\rb\",1,\r\n\"c\n\rd\",2,\r\n", 2, "ab", "c\r\nd", 1},
        {"h\r\n\"x\r\n\r\ny\",1\r\n", 1, "x\r\n\r\ny", "", 1},
    };
    for (const Case& c : cases) {
        // Three entries, so that entry 1 can be checked even when the text has a single row.
        Game_Database database = Make(3);
        EXPECT_EQ(Parse(database, c.Text), c.Rows) << c.Text;
        EXPECT_EQ(database.tables[0].entries[0].texts[0], c.Name0) << c.Text;
        EXPECT_EQ(database.tables[0].entries[1].texts[0], c.Name1) << c.Text;
        EXPECT_EQ(database.tables[0].entries[0].ints[0], c.Value0) << c.Text;
    }
    Game_Database limited = Make(3);
    // The limit of 2 stops the parse before row "c", which is neither counted nor stored.
    EXPECT_EQ(Parse(limited, "h\na,1\nb,2\nc,3\n", 0, 2), 2);
    EXPECT_EQ(limited.tables[0].entries[2].texts[0], "");
    // Shift_JIS text without the mark: converted from the game's code page.
    GameCodePageIndex = 1;
    Game_Database old = Make(1);
    // Without the UTF-8 mark at the start, 82 A0 is converted. The same two bytes behind the mark
    // are kept as they are in the round-trip cases.
    EXPECT_EQ(Parse(old, "h\n\x82\xa0,1\n"), 1);
    EXPECT_EQ(old.tables[0].entries[0].texts[0], "あ");
    // A control code with an out-of-range length byte still moves on.
    Game_Database odd = Make(1);
    // The length byte 0xF0 reaches far past the seven bytes given, yet the parse must end and
    // count one row.
    EXPECT_EQ(Parse(odd, std::string("h\n\x01\xF0,\x01", 7)), 1);
    EXPECT_EQ(ParseDatabaseCsvText(odd, "h\nx", 3, 9, 0, 5, true), 0);  // no such type
}

TEST_F(DatabaseCsvTest, MissingFileShowsTheError) {
    Game_Database database = Make(1);
    // A file with a header and no rows also gives 0; the recorded error is what tells a missing
    // file from it.
    EXPECT_EQ(ImportDatabaseCsv(database, "no/such/file.csv", 0, 0, 10, true), 0);
    EXPECT_EQ(FailureRecorder::Errors().size(), 1u);
}

}  // namespace
