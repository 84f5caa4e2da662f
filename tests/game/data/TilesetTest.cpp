/*
 * Writes tileset files in memory with GameDataWriter, reads them back through Game_TilesetList and
 * compares the resulting list with the tilesets that went in. The cases cover the current format
 * in its stored forms, three older formats that are widened on reading, and damaged input. A read
 * is judged by its return value, by the list it leaves behind and often by the message boxes
 * FailureRecorder has gathered. Reading also sets the global TilesetFormatVersion, so the fixture
 * puts that back after each test.
 */
#include "data/Tileset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameDataWriter.h"
#include "Support/TestPlatform.h"
#include "TvChar.h"
#include "game/data/FailureRecorder.h"
#include "common/GameFolders.h"

using namespace GameDataWriter;

namespace {

class TilesetTest : public ::testing::Test {
protected:
    void SetUp() override { Tovix::Base_SetCharCodeFormat(Tovix::CHAR_CODE_UTF8); }
    // Reading an old file leaves its version in this global (1 after the format 1 case), which
    // would otherwise carry over into later tests.
    void TearDown() override { TilesetFormatVersion = 4; }
    TestPlatform_FileLayerScope fileLayer_;
    static Game_Tileset Sample(size_t tiles) {
        Game_Tileset tileset;
        tileset.Name = "草原";
        for (size_t i = 0; i < tileset.Images.size(); ++i) tileset.Images[i] = "MapChip/tile" + std::to_string(i) + ".png";
        tileset.Tags.resize(tiles);
        tileset.Flags.resize(tiles);
        for (size_t i = 0; i < tiles; ++i) {
            // Tags start at 1 and flags are never 0, so for these small counts a stored tile can't
            // be mistaken for a zero inserted by an upgrade.
            tileset.Tags[i] = uint8_t(i + 1);
            tileset.Flags[i] = int32_t(i * 3 + 1);
        }
        return tileset;
    }
    Game_TilesetList list_;
    FailureRecorder recorder_;
};

TEST_F(TilesetTest, LatestFormatRoundTripsInEveryStoredForm) {
    const std::vector<Game_Tileset> tilesets = {Sample(40), Sample(0)};
    for (bool plain : {true, false}) {
        for (bool utf8 : {true, false}) {
            FileOptions options;
            options.Plain = plain;
            options.Utf8 = utf8;
            const std::vector<uint8_t> file = WriteTilesetFile(tilesets, options);
            // The same list is read into on all four passes, so the comparison also shows that a
            // read replaces the earlier tilesets and does not append to them.
            ASSERT_EQ(list_.ReadTilesetBytes(file.data(), file.size(), "TileSetData.dat"), 1);
            EXPECT_EQ(list_.Tilesets, tilesets);
        }
    }
    EXPECT_TRUE(FailureRecorder::Boxes().empty());
}

TEST_F(TilesetTest, OlderFormatsAreUpgraded) {
    // Format 1: 20 byte flags, one with the bit that gains 0x200.
    Game_Tileset old = Sample(20);
    old.Flags[9] = 0x10;
    std::vector<uint8_t> file = WriteTilesetFile({old}, FileOptions(), 1);
    ASSERT_EQ(list_.ReadTilesetBytes(file.data(), file.size(), "TileSetData.dat"), 1);
    EXPECT_EQ(TilesetFormatVersion, 1);
    const Game_Tileset& read = list_.Tilesets[0];
    ASSERT_EQ(read.Tags.size(), 44u);
    ASSERT_EQ(read.Flags.size(), 44u);
    for (size_t i = 0; i < 44; ++i) {
        // Eight zeros go in at index 8, then sixteen at index 16, which together fill 8 to 31.
        // Stored tile 8 thus lands at 32, and 20 tiles become 44.
        const bool inserted = (i >= 8 && i < 32);
        const size_t stored = i < 8 ? i : i - 24;
        EXPECT_EQ(read.Tags[i], inserted ? 0 : old.Tags[stored]) << i;
        if (i != 33) {
            EXPECT_EQ(read.Flags[i], inserted ? 0 : uint8_t(old.Flags[stored]) | ((old.Flags[stored] & 0x110) ? 0x200 : 0)) << i;
        }
    }
    // Stored tile 9 moves to 9 + 24 = 33, and its 0x10 brings in 0x200.
    EXPECT_EQ(read.Flags[33], 0x210);
    EXPECT_EQ(read.Images[7], "MapChip/tile7.png");
    EXPECT_EQ(read.Images[8], "");

    // Format 2: int32 flags; 0x110 gains 0x200, 0x001 stays.
    Game_Tileset two = Sample(3);
    two.Flags = {0x110, 0x001, 0x100};
    file = WriteTilesetFile({two}, FileOptions(), 2);
    ASSERT_EQ(list_.ReadTilesetBytes(file.data(), file.size(), "TileSetData.dat"), 1);
    // A list shorter than 8 gets the inserted zeros at its end.
    std::vector<int32_t> expected = {0x310, 0x001, 0x300};
    // Three stored flags plus both insertions make 27 entries.
    expected.resize(3 + 8 + 16, 0);
    EXPECT_EQ(list_.Tilesets[0].Flags, expected);

    // Format 3: sixteen images and the second insertion only.
    file = WriteTilesetFile({Sample(20)}, FileOptions(), 3);
    ASSERT_EQ(list_.ReadTilesetBytes(file.data(), file.size(), "TileSetData.dat"), 1);
    EXPECT_EQ(list_.Tilesets[0].Tags.size(), 36u);
    EXPECT_EQ(list_.Tilesets[0].Tags[15], 16);
    EXPECT_EQ(list_.Tilesets[0].Tags[16], 0);
    // Tag 17 was at index 16 and moves up by sixteen, while tag 16 at index 15 stays put.
    EXPECT_EQ(list_.Tilesets[0].Tags[32], 17);
    EXPECT_EQ(list_.Tilesets[0].Images[15], "MapChip/tile15.png");
    EXPECT_EQ(list_.Tilesets[0].Images[16], "");
}

TEST_F(TilesetTest, CountZeroEmptiesAndBadVersionKeeps) {
    std::vector<uint8_t> file = WriteTilesetFile({}, FileOptions());
    ASSERT_EQ(list_.ReadTilesetBytes(file.data(), file.size(), "TileSetData.dat"), 1);
    EXPECT_TRUE(list_.Tilesets.empty());
    list_.Tilesets = {Sample(1)};
    FileOptions plain;
    plain.Plain = true;
    file = WriteTilesetFile({Sample(2)}, plain);
    // Byte 10 follows the header and holds the version mark, 0xD2 in a current file. An unknown
    // mark returns 0 without a message, unlike the damaged files below.
    file[10] = 0xD3;
    EXPECT_EQ(list_.ReadTilesetBytes(file.data(), file.size(), "TileSetData.dat"), 0);
    EXPECT_EQ(list_.Tilesets, std::vector<Game_Tileset>{Sample(1)});
    EXPECT_TRUE(FailureRecorder::Boxes().empty());
}

TEST_F(TilesetTest, WrongCheckByteWarnsOnceAndReadsOn) {
    FileOptions plain;
    plain.Plain = true;
    // Assembled by hand so that one tileset can carry 0xFE as its check byte while the rest of the
    // file stays well formed.
    ByteWriter writer(plain);
    writer.Bytes = MakeHeader(DATA_FILE_TILESET, plain);
    writer.Byte(0xD2);
    writer.Int32(1);
    WriteTileset(writer, Sample(4), 4, 0xFE);
    writer.Byte(0xCF);
    ASSERT_EQ(list_.ReadTilesetBytes(writer.Bytes.data(), writer.Bytes.size(), "TileSetData.dat"), 1);
    EXPECT_EQ(FailureRecorder::Boxes().size(), 1u);
    EXPECT_EQ(list_.Tilesets[0], Sample(4));
}

TEST_F(TilesetTest, DamagedFilesFailAndKeepTheList) {
    FileOptions plain;
    plain.Plain = true;
    const std::vector<uint8_t> good = WriteTilesetFile({Sample(10), Sample(10)}, plain);
    // Offsets into the plain form: the count is at 11 to 14 and the first name's length at 15 to
    // 18, both low byte first, so 01 04 00 00 is 1025.
    auto patched = [&](size_t offset, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> copy = good;
        for (size_t i = 0; i < bytes.size(); ++i) copy[offset + i] = bytes[i];
        return copy;
    };
    const std::vector<std::vector<uint8_t>> cases = {
        patched(11, {0xFF, 0xFF, 0xFF, 0xFF}),              // negative count
        patched(11, {0x00, 0x00, 0x00, 0x10}),              // absurd count
        patched(15, {0x01, 0x04, 0x00, 0x00}),              // name beyond 1024 bytes
        std::vector<uint8_t>(good.begin(), good.end() - 5),
        std::vector<uint8_t>(good.begin(), good.begin() + 40),
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // Cleared on each pass so that the count of 1 below belongs to this case alone.
        FailureRecorder::Boxes().clear();
        list_.Tilesets = {Sample(1)};
        EXPECT_EQ(list_.ReadTilesetBytes(cases[i].data(), cases[i].size(), "TileSetData.dat"), 0) << i;
        EXPECT_EQ(list_.Tilesets, std::vector<Game_Tileset>{Sample(1)}) << i;
        EXPECT_EQ(FailureRecorder::Boxes().size(), 1u) << i;
    }
    // A wrong end byte: the message, yet the sets read are kept.
    std::vector<uint8_t> badEnd = good;
    badEnd.back() = 0xCE;
    EXPECT_EQ(list_.ReadTilesetBytes(badEnd.data(), badEnd.size(), "TileSetData.dat"), 0);
    // The list held one tileset before this read, so a size of 2 shows it was replaced although
    // the call returned 0.
    EXPECT_EQ(list_.Tilesets.size(), 2u);
}

TEST_F(TilesetTest, ReadsFromTheDataFolder) {
    const std::string folder = TestPlatform_MakeTempDirectory("tileset").string() + "/";
    DataFolder = folder;
    // The folder exists but has no BasicData/TileSetData.dat yet, so the read returns 0.
    EXPECT_EQ(list_.ReadTilesetFile(), 0);
    std::filesystem::create_directories(folder + "BasicData");
    ASSERT_TRUE(WriteFile(folder + "BasicData/TileSetData.dat", WriteTilesetFile({Sample(5)}, FileOptions())));
    EXPECT_EQ(list_.ReadTilesetFile(), 1);
    EXPECT_EQ(list_.Tilesets, std::vector<Game_Tileset>{Sample(5)});
    // DataFolder is a global shared with other tests, so it must not keep pointing at the
    // temporary directory.
    DataFolder = "Data/";
}

}  // namespace
