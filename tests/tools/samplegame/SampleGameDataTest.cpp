// The sample game, as the build made it, read through the player's own
// readers: from its data folder and from the packed Data.zelk copy alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Support/TestPlatform.h"
#include "TvArchive.h"
#include "TvBaseImage.h"
#include "TvChar.h"
#include "TvFile.h"
#include "data/BasicInfo.h"
#include "data/CommonEvent.h"
#include "data/Database.h"
#include "data/DatabaseAccess.h"
#include "data/DatabaseFile.h"
#include "lang/MessageLookup.h"
#include "data/MapFile.h"
#include "data/Tileset.h"
#include "game/data/FailureRecorder.h"
#include "common/GameFolders.h"

using namespace Tovix;

namespace {

// The test program runs in <build>/tests; the build puts the game beside.
const char* const SampleGamePlain = "../samplegame/";
const char* const SampleGamePacked = "../samplegame-zelk/";
const char* const SampleGameJapanese = "../samplegame-japanese/";
// Game.dat bytes: the MIDI player library wanted, the character sheets'
// directions.
constexpr int SAMPLE_BYTE_MIDI_LIBRARY = 3;
constexpr int SAMPLE_BYTE_GRAPHIC_DIRECTIONS = 1;

class SampleGameData : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        Base_SetCharCodeFormat(CHAR_CODE_UTF8);
        const std::string program = GetParam();
        const bool built = std::filesystem::exists(program + "Data") || std::filesystem::exists(program + "Data.zelk");
#ifdef _WIN32
        // A cross build makes the sample game only when the native tools
        // were there to make it.
        if (!built) GTEST_SKIP() << "no sample game in " << program;
#else
        ASSERT_TRUE(built) << "the build makes the sample game in " << program;
#endif
        ArchiveDir_Terminate();
        ArchiveDir_Initialize();
        File_SetUseArchive(1);
        File_SetArchiveExtension("zelk");
        File_SetPlainFileFirst(0);
        GameFolder = program + "Data/";
        DataFolder = GameFolder;
    }
    void TearDown() override {
        ArchiveDir_Terminate();
        File_SetArchiveExtension(nullptr);
        GameFolder = "Data/";
        DataFolder = "Data/";
        SystemDatabase = Game_Database();
        UserDatabase = Game_Database();
        ChangeableDatabase = Game_Database();
        BasicInfo = Game_BasicInfo();
        // The sample game's common events, as a fresh process has them: a
        // later save read covers as many as the running game has.
        CommonEventList.assign(1, Game_CommonEventRecord());
    }
    static int32_t IntCell(int32_t type, int32_t data, int32_t field) {
        return GetDatabaseInt(SystemDatabase, type, data, field);
    }
    static std::string TextCell(int32_t type, int32_t data, int32_t field) {
        return GetDatabaseString(SystemDatabase, type, data, field);
    }
    // Width and height of an image of the data folder; -1 x -1 when it does not load.
    static std::pair<int, int> ImageSize(const std::string& name) {
        const std::u16string path = std::filesystem::path(DataFolder + name).u16string();
        BASEIMAGE image{};
        if (BaseImage_Load(path.c_str(), nullptr, 0, 0, 0, 0, 0, &image, nullptr, nullptr) < 0) return {-1, -1};
        const std::pair<int, int> size{image.Width, image.Height};
        BaseImage_Release(&image);
        return size;
    }
    FailureRecorder failures_;
    TestPlatform_FileLayerScope fileLayer_;
};

TEST_P(SampleGameData, EveryFileReadsAndHoldsTheGame) {
    ASSERT_EQ(ReadBasicInfoFile((GameFolder + "BasicData/Game.dat").c_str(), false), 1);
    EXPECT_EQ(BasicInfo.Shorts[BASIC_SHORT_SCREEN_WIDTH], 640);
    EXPECT_EQ(BasicInfo.Shorts[BASIC_SHORT_SCREEN_HEIGHT], 480);
    EXPECT_EQ(BasicInfo.Bytes[BASIC_BYTE_FRAME_RATE], 60);
    EXPECT_EQ(BasicInfo.Bytes[BASIC_BYTE_TILE_SIZE], 32);
    EXPECT_EQ(BasicInfo.Texts[7], "CharaChip/hero.png");
    // A newcomer's first sight: the player's own messages in the language
    // of the game's texts, no box about a MIDI library the game does not
    // need; its sheets hold the eight directions it is drawn in.
    EXPECT_EQ(BasicInfo.Bytes[BASIC_BYTE_LANGUAGE], 1);
    EXPECT_EQ(BasicInfo.Bytes[SAMPLE_BYTE_MIDI_LIBRARY], 0);
    EXPECT_EQ(BasicInfo.Bytes[SAMPLE_BYTE_GRAPHIC_DIRECTIONS], 8);

    ASSERT_EQ(LoadDatabaseFiles(&SystemDatabase, "BasicData/SysDataBase"), 1);
    ASSERT_EQ(LoadDatabaseFiles(&UserDatabase, "BasicData/DataBase"), 1);
    ASSERT_EQ(LoadDatabaseFiles(&ChangeableDatabase, "BasicData/CDataBase"), 1);
    // The new game starts on map 1 at (3, 7); maps 1 and 2 name their files.
    EXPECT_EQ(IntCell(7, 0, 0), 1);
    EXPECT_EQ(IntCell(7, 0, 1), 3);
    EXPECT_EQ(IntCell(7, 0, 2), 7);
    EXPECT_EQ(TextCell(0, 1, 0), "MapData/Map001.mps");
    EXPECT_EQ(TextCell(0, 2, 0), "MapData/Map002.mps");
    EXPECT_EQ(IntCell(0, 2, 4), -3);
    EXPECT_EQ(TextCell(0, 2, 7), "Picture/panorama.png\n0\n0\n2");

    ASSERT_EQ(ReadCommonEventFile("BasicData/CommonEvent.dat"), 1);
    ASSERT_GE(CommonEventList.size(), 1u);
    EXPECT_EQ(CommonEventList[0].Trigger & 0xF, 3);  // parallel, always

    Game_TilesetList tilesets;
    ASSERT_EQ(tilesets.ReadTilesetFile(), 1);
    ASSERT_EQ(tilesets.Tilesets.size(), 1u);
    EXPECT_EQ(tilesets.Tilesets[0].Images[0], "MapChip/fields.png");
    EXPECT_EQ(tilesets.Tilesets[0].Images[1], "MapChip/water.png");

    Game_MapData first, second;
    ASSERT_TRUE(ReadMapFile(&first, "MapData/Map001.mps"));
    ASSERT_TRUE(ReadMapFile(&second, "MapData/Map002.mps"));
    EXPECT_EQ(first.Header.Width, 20);
    EXPECT_EQ(first.Header.Height, 15);
    EXPECT_EQ(first.Events.size(), 4u);
    EXPECT_EQ(second.Header.Width, 40);
    EXPECT_EQ(second.Header.Height, 30);
    EXPECT_EQ(second.Events.size(), 2u);

    // The images: the base tile set 8 tiles across, the autotile five tile
    // rows of two frames, sheets of 6 x 4 cells of one tile (eight directions).
    EXPECT_EQ(ImageSize("MapChip/fields.png"), std::make_pair(256, 128));
    EXPECT_EQ(ImageSize("MapChip/water.png"), std::make_pair(64, 160));
    for (const char* sheet : {"hero", "keeper", "keeper2", "wanderer"}) {
        EXPECT_EQ(ImageSize(std::string("CharaChip/") + sheet + ".png"), std::make_pair(192, 128)) << sheet;
    }
    EXPECT_EQ(ImageSize("Picture/sun.png"), std::make_pair(64, 64));
    EXPECT_EQ(ImageSize("Picture/panorama.png"), std::make_pair(640, 480));

    // The sounds: map 1 plays its BGM by file, map 2 the MIDI BGM entry and
    // the BGS; every sound file is there.
    EXPECT_EQ(IntCell(0, 1, 1), -3);
    EXPECT_EQ(TextCell(0, 1, 5), "BGM/theme.ogg");
    EXPECT_EQ(IntCell(0, 2, 1), 1);
    EXPECT_EQ(IntCell(0, 2, 2), 0);
    EXPECT_EQ(TextCell(1, 1, 0), "BGM/march.mid");
    EXPECT_EQ(TextCell(2, 0, 0), "BGS/stream.ogg");
    for (const char* sound : {"BGM/theme.ogg", "BGM/march.mid", "BGS/stream.ogg", "SE/bump.wav", "SE/cursor.wav"}) {
        EXPECT_GT(Tovix::File_GetSize((GameFolder + sound).c_str()), 0) << sound;
    }

    EXPECT_TRUE(FailureRecorder::Errors().empty());
    EXPECT_TRUE(FailureRecorder::Boxes().empty());
}

// The Japanese copy differs from the game in the two bytes only.
TEST(SampleGameJapanese, WantsTheMidiLibraryInJapanese) {
    Base_SetCharCodeFormat(CHAR_CODE_UTF8);
    // Reading a game's settings sets the interface language from them.
    const int32_t language = InterfaceLanguage;
    const std::string folder = std::string(SampleGameJapanese) + "Data/BasicData/";
#ifdef _WIN32
    if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no sample game in " << folder;
#endif
    ASSERT_EQ(ReadBasicInfoFile((std::string(SampleGamePlain) + "Data/BasicData/Game.dat").c_str(), false), 1);
    Game_BasicInfo english = BasicInfo;
    ASSERT_EQ(ReadBasicInfoFile((folder + "Game.dat").c_str(), false), 1);
    EXPECT_EQ(BasicInfo.Bytes[BASIC_BYTE_LANGUAGE], 0);
    EXPECT_EQ(BasicInfo.Bytes[SAMPLE_BYTE_MIDI_LIBRARY], 1);
    english.Bytes[BASIC_BYTE_LANGUAGE] = 0;
    english.Bytes[SAMPLE_BYTE_MIDI_LIBRARY] = 1;
    EXPECT_EQ(BasicInfo.Bytes, english.Bytes);
    EXPECT_EQ(BasicInfo.Shorts, english.Shorts);
    EXPECT_EQ(BasicInfo.Texts, english.Texts);
    BasicInfo = Game_BasicInfo();
    InterfaceLanguage = language;
}

INSTANTIATE_TEST_SUITE_P(FolderAndArchive, SampleGameData, ::testing::Values(SampleGamePlain, SampleGamePacked),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "Folder" : "DataZelk");
                         });

}  // namespace
