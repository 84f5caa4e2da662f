// The loaded-graphics list on the library's own graphs (software back end):
// every graph it makes is counted by the library and given back.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ImageWriter.h"
#include "Support/TestPlatform.h"
#include "TvChar.h"
#include "TvGraphics.h"
#include "data/GameFailureHooks.h"
#include "picture/GraphicLoad.h"
#include "picture/GraphicsCalls.h"
#include "common/GameGlobals.h"

using Tovix::CHAR_CODE_UTF8;
using Tovix::Graphics_GetGraphHandleCount;
using Tovix::Graphics_QueryGraphSize;
using Tovix::Graphics_SetScreenMode;
using Tovix::Graphics_ShutDown;
using Tovix::Graphics_StartUp;

namespace {

// Points GraphicsCalls at the real library, so the counts checked here are the library's own.
// TearDown repeats the leak check after the test body, even when an assertion ended that body
// early.
class GraphicLoadLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Base_SetCharCodeFormat(CHAR_CODE_UTF8);
        GraphicsCalls = LibraryGraphicsCalls;
        Graphics_SetScreenMode(64, 48, 32, 0);
        ASSERT_EQ(Graphics_StartUp(), 0);
        folder_ = TestPlatform_MakeTempDirectory("graphicload-library").string() + "/";
        DataFolderPrefix = folder_;
        FailureHooks.ShowErrorWindow = [](const char*, const char*, const char*) {};
        // The baseline is read after start-up, so later counts are compared with what the running
        // library already holds rather than with zero.
        graphsAtStart_ = Graphics_GetGraphHandleCount();
    }
    void TearDown() override {
        // The release and the count come before Graphics_ShutDown, because the count has to be
        // read from a running library.
        ReleaseAllGraphics();
        EXPECT_EQ(Graphics_GetGraphHandleCount(), graphsAtStart_);
        Graphics_ShutDown();
        DataFolderPrefix = "Data/";
        FailureHooks = DefaultFailureHooks;
    }
    void WritePng(const std::string& name, int width, int height) {
        std::vector<ImageWriter::Bytes> rows;
        for (int y = 0; y < height; ++y) {
            ImageWriter::Bytes row;
            // Three bytes a pixel, with column and row as the first two. Both are cut to uint8_t,
            // so a width of 256 uses 0 to 255 once and a wider image would repeat.
            for (int x = 0; x < width; ++x) row.insert(row.end(), {uint8_t(x), uint8_t(y), 0x40});
            rows.push_back(row);
        }
        const ImageWriter::Bytes png = ImageWriter::PngSimple(uint32_t(width), uint32_t(height), 8, 2, rows, {0});
        std::ofstream(folder_ + name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                             std::streamsize(png.size()));
    }

    TestPlatform_KeptGraphics kept_;
    std::string folder_;
    int graphsAtStart_ = 0;
};

TEST_F(GraphicLoadLibraryTest, CellsAreCountedAndGivenBackAcrossReloads) {
    WritePng("chara.png", 256, 64);
    // 256 / 32 gives 8 columns and 64 / 32 gives 2 rows: 16 cells plus the whole image at element
    // 0 make 17 graphs.
    ASSERT_TRUE(LoadGraphic(32, 32, GRAPHIC_DIVIDE_BY_CELL_SIZE, "chara.png"));
    // A copy, not a reference, so the old handles can still be queried after the reloads replace
    // them in the entry.
    const std::vector<HANDLE_ID> first = LoadedGraphics.Entries.at(0);
    ASSERT_EQ(first.size(), 17u);
    EXPECT_EQ(Graphics_GetGraphHandleCount(), graphsAtStart_ + 17);
    int width = 0, height = 0;
    EXPECT_EQ(Graphics_QueryGraphSize(first[8], &width, &height), 0);
    EXPECT_EQ(width, 32);
    // Repeating lets a leak add up: reloads that kept their old 17 graphs would end 170 over the
    // expected count.
    for (int round = 0; round < 10; ++round) ReLoadGraphic(GRAPHIC_RELOAD_NEW_HANDLES);
    EXPECT_EQ(Graphics_GetGraphHandleCount(), graphsAtStart_ + 17);
    // The old handles are dead: using one fails.
    EXPECT_EQ(Graphics_QueryGraphSize(first[0], &width, &height), -1);
    ReLoadGraphic(GRAPHIC_RELOAD_IN_PLACE);
    EXPECT_EQ(Graphics_GetGraphHandleCount(), graphsAtStart_ + 17);
    // Taken before the release so that a handle is left to query afterwards.
    const HANDLE_ID whole = LoadedGraphics.Entries.at(0).at(0);
    ReleaseAllGraphics();
    EXPECT_EQ(Graphics_GetGraphHandleCount(), graphsAtStart_);
    EXPECT_EQ(Graphics_QueryGraphSize(whole, &width, &height), -1);
}

}  // namespace
