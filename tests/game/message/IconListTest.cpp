// The icon list: the names and numbers of the list file, the folder search
// with the platform's wildcard rules, and the loading (a later file of a
// number taking it, the graphs of before deleted).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Support/TestPlatform.h"
#include "TvChar.h"
#include "TvFile.h"
#include "TvHandle.h"
#include "game/picture/FakeGraphics.h"
#include "message/GameFonts.h"
#include "message/IconList.h"
#include "common/GameGlobals.h"

namespace {

std::vector<Game_IconFile> SortedIcons(std::vector<Game_IconFile> files) {
    std::sort(files.begin(), files.end(),
              [](const Game_IconFile& a, const Game_IconFile& b) { return a.Name < b.Name; });
    return files;
}

TEST(IconListText, NamesAndNumbersOfTheLines) {
    struct Row {
        std::string Text;
        std::vector<Game_IconFile> Files;
    };
    const Row rows[] = {
        // "\r\n" reads as "\n"; the number is read from four characters at
        // most; no digits read 0.
        {"icon001.png\r\nicon12345.png\nabcdxyz.png\n",
         {{"BasicData\\icon001.png", 1}, {"BasicData\\icon12345.png", 1234}, {"BasicData\\abcdxyz.png", 0}}},
        // Lines shorter than four characters name nothing; a last line
        // without its line feed counts.
        {"\n\nabc\n\r\r\nicon7.png", {{"BasicData\\icon7.png", 7}}},
        // Blanks and a sign before the digits.
        {"icon 42.png\nicon-3.png\n", {{"BasicData\\icon 42.png", 42}, {"BasicData\\icon-3.png", -3}}},
        // Nothing after a zero byte.
        {std::string("icon5.png\n\0icon6.png\n", 21), {{"BasicData\\icon5.png", 5}}},
        {"", {}},
    };
    for (const Row& row : rows) EXPECT_EQ(ReadIconListText(row.Text), row.Files) << row.Text;
}

class IconListTest : public ::testing::Test {
protected:
    void SetUp() override {
        Tovix::Base_SetCharCodeFormat(Tovix::CHAR_CODE_UTF8);
        folder_ = TestPlatform_MakeTempDirectory("icons");
        std::filesystem::create_directory(folder_ / "BasicData");
        DataFolderPrefix = folder_.generic_string() + "/";
        TextResources = Game_TextResources();
        fileLayerWasUp_ = Tovix::HandleTables[Tovix::HANDLE_TYPE_FILE].Initialised != 0;
    }
    void TearDown() override {
        for (Tovix::HANDLE_ID graph : TextResources.iconHandles)
            if (graph > 0) GraphicsCalls.DeleteGraph(graph);
        TextResources = Game_TextResources();
        EXPECT_EQ(FakeGraphics::LiveGraphs(), 0);
        EXPECT_EQ(FakeGraphics::DeadHandleUses(), 0);
        EXPECT_TRUE(FakeGraphics::Errors().empty());
        DataFolderPrefix = "Data/";
        // The loads started the file layer; a layer already up stays up.
        if (!fileLayerWasUp_) Tovix::File_Terminate();
    }
    void Icon(const std::string& name, int32_t size) {
        std::ofstream(folder_ / "BasicData" / name, std::ios::binary) << FakeGraphics::ImageBytes(size, size);
    }
    void List(const std::string& text) {
        std::ofstream(folder_ / "BasicData" / "EncodedIconList.xxxxx", std::ios::binary) << text;
    }
    static int32_t Width(int32_t number) { return TextResources.iconWidths[size_t(number)]; }

    FakeGraphics fake_;
    std::filesystem::path folder_;
    bool fileLayerWasUp_ = false;
};

TEST_F(IconListTest, TheFolderSearchFollowsTheWildcardRules) {
    for (const char* name : {"icon5.png", "icon005.png", "icon12.png", "iconab.png", "icon1000.png", "icon9999.png",
                             "icon0005.png", "icon12345.png", "other.png", "icon7.bmp"})
        Icon(name, 8);
    // "?" before the dot also stands for fewer characters, so the
    // four-character search finds the short names again and keeps only
    // numbers of 1000 and above: icon0005.png is no icon.
    const std::vector<Game_IconFile> expected = {
        {"BasicData\\icon005.png", 5},    {"BasicData\\icon1000.png", 1000}, {"BasicData\\icon12.png", 12},
        {"BasicData\\icon5.png", 5},      {"BasicData\\icon9999.png", 9999}, {"BasicData\\iconab.png", 0},
    };
    EXPECT_EQ(SortedIcons(SearchIconFiles(DataFolderPrefix + "BasicData/")), expected);
    EXPECT_TRUE(SearchIconFiles(DataFolderPrefix + "Nothing/").empty());
}

TEST_F(IconListTest, EveryIconLoadsUnderItsNumberAndALaterFileTakesIt) {
    Icon("icon5.png", 8);
    Icon("icon005.png", 10);
    Icon("icon1000.png", 12);
    const int32_t resets = FakeGraphics::FontResets();
    LoadIconList();
    EXPECT_EQ(FakeGraphics::FontResets(), resets + 1);
    ASSERT_EQ(TextResources.iconHandles.size(), 1001u);
    ASSERT_EQ(TextResources.iconWidths.size(), size_t(ICON_NUMBER_LIMIT));
    // Icon 5 is the file the search returned later; the graph it displaced
    // is gone.
    std::vector<Game_IconFile> found = SearchIconFiles(DataFolderPrefix + "BasicData/");
    const int32_t later = found[0].Name == "BasicData\\icon5.png" ? 10 : 8;
    EXPECT_EQ(Width(5), later);
    EXPECT_EQ(Width(1000), 12);
    EXPECT_EQ(FakeGraphics::LiveGraphs(), 2);
    Tovix::HANDLE_ID graph = -1;
    int32_t width = 0, height = 0;
    EXPECT_TRUE(FindIcon(TextResources, 1000, &graph, &width, &height));
    EXPECT_EQ(height, 12);
    EXPECT_FALSE(FindIcon(TextResources, 6, &graph, &width, &height));
    EXPECT_FALSE(FindIcon(TextResources, 1001, &graph, &width, &height));

    // A reload (as after the graphics device came back) makes new graphs of
    // the same sizes and deletes the old.
    const Tovix::HANDLE_ID before = TextResources.iconHandles[1000];
    LoadIconList();
    EXPECT_NE(TextResources.iconHandles[1000], before);
    EXPECT_FALSE(FakeGraphics::IsLive(before));
    EXPECT_EQ(Width(1000), 12);
    EXPECT_EQ(FakeGraphics::LiveGraphs(), 2);
}

TEST_F(IconListTest, AListFileStandsForTheSearch) {
    Icon("icon5.png", 8);
    Icon("icon7.png", 9);
    Icon("icon1000.png", 12);
    // Missing files and negative numbers load nothing and show nothing; of
    // two lines of one number the later takes it.
    List("icon1000.png\r\nicon9.png\nicon-5.png\nicon7.png\nicon07.png\n");
    std::ofstream(folder_ / "BasicData" / "icon07.png", std::ios::binary) << FakeGraphics::ImageBytes(11, 11);
    LoadIconList();
    EXPECT_EQ(TextResources.iconHandles.size(), 1001u);
    EXPECT_EQ(Width(1000), 12);
    EXPECT_EQ(Width(7), 11);
    EXPECT_EQ(Width(5), 0);
    EXPECT_EQ(Width(9), 0);
    EXPECT_EQ(FakeGraphics::LiveGraphs(), 2);
}

}  // namespace
