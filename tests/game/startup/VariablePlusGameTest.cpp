// The variable operation plus as a running game answers it: the sample game
// (its first map, tile set, events and character sheets) with common events
// of its own that read the map, its characters, the mouse and the program
// into variables every frame, the mouse moved through the library.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "SampleCopyGame.h"
#include "TvInput.h"
#include "data/Tileset.h"
#include "map/Player.h"

namespace {

// Flag words of the command (category in bits 12-15, query in 16-23).
constexpr int32_t VP_CHARACTER = 0x1000, VP_POSITION = 0x2000, VP_OTHER = 0x3000;
int32_t VpQuery(int32_t q) { return VP_POSITION | (q << 16); }

// The sample map's tree (base tile 2: tag and flag entry 34) and the water
// autotile at cell (12, 2) of layer 1, shapes 3210.
constexpr int32_t VP_TREE_ENTRY = 34, VP_TREE_TAG = 5;
// The keeper, event 0, stands at cell (9, 7) of a 32-pixel map that does
// not scroll.
constexpr int32_t VP_MOUSE_X = 300, VP_MOUSE_Y = 250, VP_MOUSE_STEP = 7;

struct VpRead {
    int32_t variable, flags, first, second;
};

// What each variable reads: the reader's own self variables 10 on (the
// sample game has ten normal variables).
const VpRead VpReads[] = {
    {10, VpQuery(2), 0, 0},          // a tree: not passable
    {11, VpQuery(2), 2, 1},          // grass
    {12, VpQuery(3), 9, 7},          // the keeper stands there
    {13, VpQuery(0), 0, 0},          // the cell's tag
    {14, VpQuery(8), 0, 0},          // layer 0's tag
    {15, VpQuery(11), 12, 2},        // the water's shape digits + 1111
    {16, VpQuery(16), 12, 2},        // its autotile number
    {17, VP_CHARACTER, 0, 18},       // the keeper's sheet columns
    {18, VP_CHARACTER, 0, 19},       // rows
    {19, VP_CHARACTER, 0, 20},       // the sprite's pattern
    {20, VP_CHARACTER, 0, 11},       // on screen
    {21, VP_CHARACTER, 0, 16},       // animation cell
    {22, VP_OTHER, 13, 0},           // the event under the mouse
    {23, VP_OTHER, 11, 0},           // mouse movement in x
    {24, VP_OTHER, 22, 0},           // the game's working set, MiB
    {25, VP_OTHER, 23, 0},           // free memory, MiB
    {26, VP_OTHER, 0, 0},            // the map number
    {27, VP_OTHER, 15, 0},           // the map's width, read just after
};

std::string VpCommonEvents() {
    std::ostringstream text;
    // Common event 0 asks for a transfer to map 2 after 20 frames; common
    // event 1, run after it in the same frame, reads everything.
    text << "common 2\n  id 0\n  name mover\n  trigger 3\n  variable 2000000\n  value 0\n  command 4\n"
            "    arguments 180 20\n    indent 0\n"
            "    arguments 130 -1 5 5 2\n    indent 0\n"
            "    arguments 180 10000\n    indent 0\n"
            "    arguments 0\n    indent 0\n";
    text << "  id 1\n  name reader\n  trigger 3\n  variable 2000000\n  value 0\n  command "
         << std::size(VpReads) + 1 << "\n";
    for (const VpRead& r : VpReads) {
        text << "    arguments 124 " << 1600000 + r.variable << " " << r.flags << " " << r.first << " " << r.second
             << "\n    indent 0\n";
    }
    text << "    arguments 0\n    indent 0\n";
    return text.str();
}

// The variables after each frame, with the map shown then.
struct VpFrame {
    int32_t mapId;
    std::map<int32_t, int32_t> values;
};
std::vector<VpFrame> VpFrames;

void VpMoveMouse(void*, int32_t frame) {
    // Still over the keeper, then a step to the right for one frame.
    const int32_t x = frame == 8 ? VP_MOUSE_X + VP_MOUSE_STEP : VP_MOUSE_X;
    Tovix::Mouse_SetPosition(x, VP_MOUSE_Y);
}

void VpRecord(void*, int32_t) {
    VpFrame f{ActiveMap.MapId, {}};
    const std::vector<int32_t>& self = VariableStore.CommonSelfIntegers.at(1);
    for (const VpRead& r : VpReads) f.values[r.variable] = self.at(size_t(r.variable));
    VpFrames.push_back(f);
}

class VariablePlusGame : public SampleCopyGame {
protected:
    void SetUp() override {
        SampleCopyGame::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        WriteCommonEvents(VpCommonEvents());
        TagTheTrees();
        VpFrames.clear();
    }
    // The sample's tile set carries no tags: give the tree one.
    void TagTheTrees() {
        DataFolder = (Folder / "Data").generic_string() + "/";
        Game_TilesetList list;
        ASSERT_EQ(list.ReadTilesetFile(), 1);
        DataFolder = "Data/";
        Game_Tileset& tiles = list.Tilesets.at(0);
        tiles.Tags.resize(std::max<size_t>(tiles.Tags.size(), VP_TREE_ENTRY + 1));
        tiles.Tags[VP_TREE_ENTRY] = VP_TREE_TAG;
        Write("Data/BasicData/TileSetData.dat",
              GameDataWriter::WriteTilesetFile(list.Tilesets, GameDataWriter::FileOptions(), TilesetFormatVersion));
    }
};

TEST_F(VariablePlusGame, ReadsTheMapItsCharactersTheMouseAndTheProgram) {
    FrameDriver.BeforePoll = VpMoveMouse;
    FrameDriver.AfterFrame = VpRecord;
    FrameDriver.FrameLimit = 40;
    ASSERT_EQ(RunGame(""), GAME_EXIT_NORMAL) << (Boxes.empty() ? "" : Boxes[0]);
    EXPECT_TRUE(Boxes.empty()) << Boxes[0];
    EXPECT_TRUE(Ends.empty()) << "the game ended itself";
    ASSERT_GE(VpFrames.size(), 20u);
    const std::map<int32_t, int32_t>& v = VpFrames[5].values;
    ASSERT_EQ(VpFrames[5].mapId, 1);
    EXPECT_EQ(v.at(10), 1);
    EXPECT_EQ(v.at(11), 0);
    EXPECT_EQ(v.at(12), 1);
    EXPECT_EQ(v.at(13), VP_TREE_TAG);
    EXPECT_EQ(v.at(14), VP_TREE_TAG);
    EXPECT_EQ(v.at(15), 3210 + 1111);
    EXPECT_EQ(v.at(16), 1);
    // The keeper's sheet as its sprite loaded it: a plain eight-direction
    // sheet of three frames a direction (six columns, four rows); facing
    // left it shows the second row's middle cell.
    EXPECT_EQ(v.at(17), 6);
    EXPECT_EQ(v.at(18), 4);
    EXPECT_EQ(v.at(19), 6 + 1 + 1);
    EXPECT_EQ(v.at(20), 1);
    EXPECT_EQ(v.at(21), 1);
    EXPECT_EQ(v.at(22), 0);
    EXPECT_GT(v.at(24), 0);
    EXPECT_GT(v.at(25), 0);
    // The one frame the mouse moved.
    int32_t moves = 0;
    for (const VpFrame& f : VpFrames) moves += f.values.at(23) == VP_MOUSE_STEP ? 1 : 0;
    EXPECT_EQ(moves, 1);
    // The frame of the request reads the map it goes to while the first
    // map's width still reads 20; the transfer then happens.
    bool pendingSeen = false;
    for (const VpFrame& f : VpFrames) pendingSeen |= f.values.at(26) == 2 && f.values.at(27) == 20;
    EXPECT_TRUE(pendingSeen);
    EXPECT_EQ(VpFrames.back().mapId, 2);
    EXPECT_EQ(VpFrames.back().values.at(27), 40);
}

}  // namespace
