/*
 * Exercises the loaded-graphics list and the caller-owned split loader against a fake back end
 * that logs calls, counts live graphs and collects error texts. Tests write small files into a
 * temporary folder, which DataFolderPrefix makes the loader's root, then load, reload or release
 * them and compare LoadedGraphics with the fake's records. An entry holds the whole image at
 * element 0 and its cells after it. The list, the folder prefix, the test-play flag and the
 * event-location hook are globals, so the fixture puts them back after each test. Graphs from
 * LoadSplitGraphic stay outside the list, so the test that makes them deletes them itself.
 */
#include "picture/GraphicLoad.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Support/TestPlatform.h"
#include "TvChar.h"
#include "data/DataHooks.h"
#include "data/DatabaseAccess.h"
#include "data/MessageFormat.h"
#include "game/picture/FakeGraphics.h"
#include "lang/MessageLookup.h"
#include "common/GameGlobals.h"

namespace {

// Gives each test its own folder and a baseline of live graphs. A test may leave list entries
// behind, since TearDown releases them, but any graph it obtained outside the list must be deleted
// before it ends or the live count will not match.
class GraphicLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        Tovix::Base_SetCharCodeFormat(Tovix::CHAR_CODE_UTF8);
        folder_ = TestPlatform_MakeTempDirectory("graphicload").string() + "/";
        DataFolderPrefix = folder_;
        graphsAtStart_ = FakeGraphics::LiveGraphs();
    }
    void TearDown() override {
        ReleaseAllGraphics();
        // Every test gives back every graph it made, and never names a dead one.
        EXPECT_EQ(FakeGraphics::LiveGraphs(), graphsAtStart_);
        EXPECT_EQ(FakeGraphics::DeadHandleUses(), 0);
        DataFolderPrefix = "Data/";
        TestPlayFlag = 0;
        DataHooks.EventLocation = savedLocation_;
    }
    void WriteFile(const std::string& name, const std::string& bytes) {
        std::ofstream file(folder_ + name, std::ios::binary);
        file << bytes;
    }
    void WriteImage(const std::string& name, int32_t width, int32_t height) {
        WriteFile(name, FakeGraphics::ImageBytes(width, height));
    }
    // FindLoadedGraphic returns -1 for a name not in the list; cast to size_t that becomes the
    // largest index, so at() throws instead of reading out of bounds. The result refers into the
    // list itself, so a test that compares handles across a reload copies it first.
    const std::vector<Tovix::HANDLE_ID>& Entry(const std::string& name) {
        return LoadedGraphics.Entries.at(size_t(FindLoadedGraphic(name)));
    }

    // A member, so the fake exists before SetUp reads its live count and is still there when
    // TearDown checks it.
    FakeGraphics graphics_;
    std::string folder_;
    int32_t graphsAtStart_ = 0;
    // Initialised when the fixture is constructed, before a test body can replace the hook, so
    // TearDown has the earlier function to put back.
    std::string (*savedLocation_)() = DataHooks.EventLocation;
};

TEST_F(GraphicLoadTest, CellSizesMakeCellsRowByRow) {
    WriteImage("chara.png", 256, 64);
    ASSERT_TRUE(LoadGraphic(32, 32, GRAPHIC_DIVIDE_BY_CELL_SIZE, "chara.png"));
    const std::vector<Tovix::HANDLE_ID>& entry = Entry("chara.png");
    ASSERT_EQ(entry.size(), 17u);
    EXPECT_EQ(LoadedGraphics.ColumnCounts[0], 8);
    EXPECT_EQ(LoadedGraphics.RowCounts[0], 2);
    // Elements 1 to 8 are the top row, 9 to 16 the second.
    std::vector<std::string> derives;
    for (const std::string& call : FakeGraphics::Calls()) {
        // rfind with start position 0 can match only at the beginning, which makes this a prefix
        // test.
        if (call.rfind("DeriveGraph", 0) == 0) derives.push_back(call);
    }
    ASSERT_EQ(derives.size(), 16u);
    // With 8 columns, cell k counted from 0 lies at x = k % 8 * 32, y = k / 8 * 32. Cell 7 is
    // therefore at (224, 0), and cell 8 wraps to (0, 32).
    EXPECT_EQ(derives[0], "DeriveGraph(0,0,32,32)");
    EXPECT_EQ(derives[7], "DeriveGraph(224,0,32,32)");
    EXPECT_EQ(derives[8], "DeriveGraph(0,32,32,32)");
    EXPECT_EQ(FakeGraphics::Size(entry[16]).Width, 32);
    EXPECT_EQ(FakeGraphics::LiveGraphs(), graphsAtStart_ + 17);
}

// Elements is one for the whole image plus columns times rows, so 4 by 2 gives 9. A division that
// yields no cells still loads successfully and keeps the whole image alone. In cell-size mode the
// 128-wide picture holds no full column of width 500, hence one element.
TEST_F(GraphicLoadTest, DivisionsOfEveryKind) {
    struct Case {
        int32_t Columns, Rows, Mode;
        size_t Elements;
        const char* Why;
    };
    const Case cases[] = {
        {4, 2, GRAPHIC_DIVIDE_BY_COUNT, 9, "counts"},
        {1, 1, GRAPHIC_DIVIDE_BY_COUNT, 2, "one cell"},
        {0, 3, GRAPHIC_DIVIDE_BY_COUNT, 1, "no columns: no cells"},
        {-2, 2, GRAPHIC_DIVIDE_BY_COUNT, 1, "negative count: no cells"},
        {0, 32, GRAPHIC_DIVIDE_BY_CELL_SIZE, 1, "cell width 0: no cells, no division by zero"},
        {-5, 32, GRAPHIC_DIVIDE_BY_CELL_SIZE, 1, "negative cell width"},
        {500, 32, GRAPHIC_DIVIDE_BY_CELL_SIZE, 1, "cell wider than the image"},
    };
    WriteImage("pic.png", 128, 64);
    for (const Case& c : cases) {
        ASSERT_TRUE(LoadGraphic(c.Columns, c.Rows, c.Mode, "pic.png")) << c.Why;
        EXPECT_EQ(Entry("pic.png").size(), c.Elements) << c.Why;
        // Needed between cases: the file name is the same each time, and a load of a name already
        // in the list would keep the earlier division.
        ReleaseAllGraphics();
        EXPECT_EQ(FakeGraphics::LiveGraphs(), graphsAtStart_) << c.Why;
    }
}

TEST_F(GraphicLoadTest, RepeatLoadKeepsTheFirstDivision) {
    WriteImage("a.png", 64, 64);
    ASSERT_TRUE(LoadGraphic(2, 2, GRAPHIC_DIVIDE_BY_COUNT, "a.png"));
    // An unchanged call count shows that the repeat load is answered from the list without
    // touching the back end.
    const size_t calls = FakeGraphics::Calls().size();
    EXPECT_TRUE(LoadGraphic(4, 4, GRAPHIC_DIVIDE_BY_COUNT, "a.png"));
    EXPECT_EQ(FakeGraphics::Calls().size(), calls);
    // 2 by 2 plus the whole image is 5; had the second request been applied, the entry would hold
    // 17.
    EXPECT_EQ(Entry("a.png").size(), 5u);
    // Names are compared byte by byte.
    EXPECT_EQ(FindLoadedGraphic("A.png"), -1);
    EXPECT_TRUE(LoadGraphic(1, 1, GRAPHIC_DIVIDE_BY_COUNT, ""));
    EXPECT_EQ(LoadedGraphics.Entries.size(), 1u);
}

TEST_F(GraphicLoadTest, MissingAndUndecodableFilesAreReportedAndTriedAgain) {
    const std::string path = folder_ + "none.png";
    EXPECT_FALSE(LoadGraphic(1, 1, GRAPHIC_DIVIDE_BY_COUNT, "none.png"));
    // The second attempt must report again, which shows that a failed load leaves nothing behind
    // that would silence or satisfy a later one.
    EXPECT_FALSE(LoadGraphic(1, 1, GRAPHIC_DIVIDE_BY_COUNT, "none.png"));
    // The fake records an error as its three texts joined by "|", so the expected string is put
    // together the same way.
    const std::string missing =
        std::string(LookupMessageText(u"■LoadGraphic error:以下のファイルが見つかりません")) + "|" +
        FillMessage(LookupMessageText(u"■エラー:「%s」が見つかりません\n"), {path}) + "|" +
        LookupMessageText(u"ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります");
    EXPECT_EQ(FakeGraphics::Errors(), (std::vector<std::string>{missing, missing}));
    EXPECT_EQ(FindLoadedGraphic("none.png"), -1);

    FakeGraphics::Errors().clear();
    // Both files hold the same undecodable bytes, so only the name can explain the different
    // errors. The mixed-case movie extension is refused as a movie, while the .png gets the access
    // error with its full path.
    WriteFile("clip.OgV", "not an image");
    WriteFile("broken.png", "not an image");
    EXPECT_FALSE(LoadGraphic(1, 1, GRAPHIC_DIVIDE_BY_COUNT, "clip.OgV"));
    EXPECT_FALSE(LoadGraphic(1, 1, GRAPHIC_DIVIDE_BY_COUNT, "broken.png"));
    ASSERT_EQ(FakeGraphics::Errors().size(), 2u);
    EXPECT_EQ(FakeGraphics::Errors()[0],
              std::string(LookupMessageText(u"■LoadGraphic error:動画ファイルは読み込めません")) + "|clip.OgV|");
    EXPECT_EQ(FakeGraphics::Errors()[1],
              std::string(LookupMessageText(u"【アクセスエラー】ファイルにアクセスできませんでした。 ")) + "|" +
                  LookupMessageText(u"WindowsVistaの場合「管理者として実行」でゲームを起動することで問題が解消されます。") +
                  "|" + folder_ + "broken.png");
    EXPECT_TRUE(LoadedGraphics.Entries.empty());
}

TEST_F(GraphicLoadTest, ReloadInPlaceKeepsHandlesAndNewHandlesStayFlat) {
    WriteImage("a.png", 64, 32);
    WriteImage("b.png", 32, 32);
    ASSERT_TRUE(LoadGraphic(2, 1, GRAPHIC_DIVIDE_BY_COUNT, "a.png"));
    ASSERT_TRUE(LoadGraphic(1, 1, GRAPHIC_DIVIDE_BY_COUNT, "b.png"));
    // Copied by value, because the reloads below change the entry that a reference would follow.
    const std::vector<Tovix::HANDLE_ID> before = Entry("a.png");
    const int32_t live = FakeGraphics::LiveGraphs();

    // The file doubles in size under the same name, so a width of 128 behind the old handle proves
    // that the image was read again.
    WriteImage("a.png", 128, 64);
    ReLoadGraphic(GRAPHIC_RELOAD_IN_PLACE);
    EXPECT_EQ(Entry("a.png"), before);
    EXPECT_EQ(FakeGraphics::Size(before[0]).Width, 128);
    EXPECT_EQ(FakeGraphics::LiveGraphs(), live);

    // The live count stays at 5, which is 3 graphs for a.png and 2 for b.png, only if each round
    // frees the handles it replaces.
    for (int round = 0; round < 10; ++round) ReLoadGraphic(GRAPHIC_RELOAD_NEW_HANDLES);
    EXPECT_EQ(FakeGraphics::LiveGraphs(), live);
    EXPECT_EQ(Entry("a.png").size(), 3u);
    EXPECT_NE(Entry("a.png")[0], before[0]);
    EXPECT_FALSE(FakeGraphics::IsLive(before[0]));
    // The cells are derived again from the new whole image.
    EXPECT_EQ(FakeGraphics::Size(Entry("a.png")[2]).Width, 64);
    // Reloading keeps the order of the list, so an index found earlier still names the same file.
    EXPECT_EQ(FindLoadedGraphic("b.png"), 1);
    EXPECT_TRUE(FakeGraphics::Errors().empty());
}

TEST_F(GraphicLoadTest, ReloadReportsAMissingFileAndGoesOn) {
    WriteImage("a.png", 32, 32);
    WriteImage("b.png", 32, 32);
    ASSERT_TRUE(LoadGraphic(1, 1, GRAPHIC_DIVIDE_BY_COUNT, "a.png"));
    ASSERT_TRUE(LoadGraphic(1, 1, GRAPHIC_DIVIDE_BY_COUNT, "b.png"));
    const std::vector<Tovix::HANDLE_ID> a = Entry("a.png");
    const std::vector<Tovix::HANDLE_ID> b = Entry("b.png");
    // Removed after loading, so the reload meets an entry whose file is gone while the next
    // entry's file is intact.
    std::filesystem::remove(folder_ + "a.png");
    ReLoadGraphic(GRAPHIC_RELOAD_NEW_HANDLES);
    ASSERT_EQ(FakeGraphics::Errors().size(), 1u);
    EXPECT_EQ(FakeGraphics::Errors()[0],
              FillMessage(LookupMessageText(u"■ReLoadGraphic error:ファイル %s が見つかりません\n%s"),
                          {folder_ + "a.png", "a.png"}) +
                  "|" + LookupMessageText(u"ファイル読み込みエラー") + "|");
    // The missing file's entry is left as it was; the next one came back.
    EXPECT_EQ(Entry("a.png"), a);
    EXPECT_NE(Entry("b.png")[0], b[0]);
    EXPECT_FALSE(FakeGraphics::IsLive(b[0]));
}

TEST_F(GraphicLoadTest, SplitGraphicsBelongToTheCaller) {
    WriteImage("window.png", 96, 48);
    // The value 123 is a marker: finding it afterwards shows that the one-cell load neither
    // cleared nor filled the list.
    std::vector<Tovix::HANDLE_ID> cells = {123};
    // One cell: the list is not touched.
    const Tovix::HANDLE_ID single = LoadSplitGraphic(1, 1, &cells, false, "window.png");
    ASSERT_NE(single, -1);
    EXPECT_EQ(cells, std::vector<Tovix::HANDLE_ID>{123});
    const Tovix::HANDLE_ID whole = LoadSplitGraphic(3, 2, &cells, false, "window.png");
    // The marker is replaced, not appended to: 3 by 2 cells plus the whole image make 7. Each cell
    // is 96 / 3 = 32 wide.
    ASSERT_EQ(cells.size(), 7u);
    EXPECT_EQ(cells[0], whole);
    EXPECT_EQ(FakeGraphics::Size(cells[6]).Width, 32);
    EXPECT_TRUE(LoadedGraphics.Entries.empty());
    // Outside test play the file is loaded by path, in test play from memory.
    EXPECT_EQ(FakeGraphics::Calls()[0], "LoadGraphFile(" + folder_ + "window.png)");
    TestPlayFlag = 1;
    // Without a list to receive cells, the returned handle is the only one the caller gets, so
    // deleting it alone must bring the live count back.
    const Tovix::HANDLE_ID fromMemory = LoadSplitGraphic(2, 2, nullptr, false, "window.png");
    EXPECT_EQ(FakeGraphics::Calls().back(), "GraphFromMemory(11)");
    // ReleaseAllGraphics does not know these graphs, so they are deleted by hand. The loop also
    // covers the whole image, which is element 0.
    for (Tovix::HANDLE_ID graph : cells) GraphicsCalls.DeleteGraph(graph);
    GraphicsCalls.DeleteGraph(single);
    GraphicsCalls.DeleteGraph(fromMemory);
}

// The fourth argument silences the report for a missing file but not for one that fails to decode:
// gone.png is quiet with true and reported with false, while bad.png is reported even with true.
// The cell list keeps its content through each failure.
TEST_F(GraphicLoadTest, SplitGraphicFailures) {
    // A fixed location text lets the decode error be compared exactly; the hook's text appears as
    // its middle part.
    DataHooks.EventLocation = [] { return std::string("[map 3 event 4 line 5]"); };
    std::vector<Tovix::HANDLE_ID> cells = {7};
    EXPECT_EQ(LoadSplitGraphic(2, 2, &cells, false, ""), -1);
    EXPECT_EQ(LoadSplitGraphic(2, 2, &cells, true, "gone.png"), -1);
    EXPECT_TRUE(FakeGraphics::Errors().empty());
    EXPECT_EQ(LoadSplitGraphic(2, 3, &cells, false, "gone.png"), -1);
    WriteFile("bad.png", "xx");
    EXPECT_EQ(LoadSplitGraphic(2, 2, &cells, true, "bad.png"), -1);
    EXPECT_EQ(cells, std::vector<Tovix::HANDLE_ID>{7});
    ASSERT_EQ(FakeGraphics::Errors().size(), 2u);
    EXPECT_EQ(FakeGraphics::Errors()[0],
              FillMessage(LookupMessageText(u"■ファイル %s (分割 %d,%d)が見つかりません\n"),
                          {folder_ + "gone.png", "2", "3"}) +
                  "|" + LookupMessageText(u"ファイル読み込みエラー") + "|");
    EXPECT_EQ(FakeGraphics::Errors()[1],
              FillMessage(LookupMessageText(u"【ERROR】 ファイル[ %s ]が正常に読み込めませんでした。"), {"bad.png"}) +
                  "|[map 3 event 4 line 5]|");
}

// A movie name must end in a dot and a known extension, in either case. The dot is part of the
// match, so ".mp4" counts but "amp4" does not, and a trailing space or extra letter defeats it.
TEST(GraphicLoadNames, MovieNames) {
    struct Case {
        const char* Name;
        bool Movie;
    };
    const Case cases[] = {
        {"a.avi", true},   {"clip.AvI", true}, {".mp4", true},    {"x.MPG", true}, {"d/e.ogv", true},
        {"mp4", false},    {"amp4", false},    {"a.mp3", false},  {"a.avi ", false}, {"", false},
        {"a.ogva", false}, {"a.wmv", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsMovieFileName(c.Name), c.Movie) << c.Name;
}

}  // namespace
