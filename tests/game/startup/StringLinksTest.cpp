// The string command and its neighbours in the running game: texts that name
// files reach the file layer with their codes turned back into escapes, and
// the string queries answer from the map, the pictures, the sound files and
// the common events the game has.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ImageWriter.h"
#include "Library/Main/SoundTestSupport.h"
#include "StartupTestGame.h"
#include "game/interpreter/InterpreterTestGame.h"
#include "picture/GraphicLoad.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t LINKS_STRING_VARIABLE = 3000000;
constexpr int32_t LINKS_PANORAMA_TEXT = 9900030;

// "0: 122 target option 0 | text": the text assigned (0) or read as a file
// or a query (0x500), or the target's text written into the file (0x600).
std::string StringCommandLine(int32_t target, int32_t operation, const std::string& text) {
    return "0: 122 " + std::to_string(target) + " " + std::to_string(operation) + " 0 | " + text;
}

class StringLinksGame : public StartupTestGame {
protected:
    void SetUp() override {
        StartupTestGame::SetUp();
        WriteGame();
        WriteIni("SoftModeFlag=1\r\n");
        Captured.clear();
    }

    void WritePng(const std::string& relative, int32_t width, int32_t height) {
        const std::vector<ImageWriter::Bytes> rows(size_t(height), ImageWriter::Bytes(size_t(width) * 3, 0x60));
        const ImageWriter::Bytes png = ImageWriter::PngSimple(uint32_t(width), uint32_t(height), 8, 2, rows, {0});
        Write(relative, std::vector<uint8_t>(png.begin(), png.end()));
    }

    // Common event 0 starts by itself (`trigger`: 3 runs in parallel every
    // frame, 0x21 on the main runner while variable 0 is 0); the others are
    // only named.
    void WriteCommons(std::vector<InterpCommon> commons, int32_t trigger) {
        commons.front().Trigger = trigger;
        Write("Data/BasicData/CommonEvent.dat",
              GameDataWriter::WriteCommonEventFile(InterpreterTestGame::CommonRecords(commons), GameDataWriter::FileOptions()));
    }

    std::string GameFile(const fs::path& relative) { return TestPlatform_ReadFile(Folder / relative); }

    // Names under the game folder holding a byte below a space.
    std::vector<std::string> NamesWithControlBytes() {
        std::vector<std::string> found;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Folder)) {
            const std::string name = entry.path().filename().string();
            if (std::any_of(name.begin(), name.end(), [](char c) { return uint8_t(c) < 0x20; })) found.push_back(name);
        }
        return found;
    }

    static std::string StringVariable(int32_t index) { return ReadVariableString(LINKS_STRING_VARIABLE + index); }
    static inline std::vector<std::string> Captured;
};

// An author writes paths with backslashes; the expansion makes each one that
// starts no escape an internal backslash code, which must be a backslash
// again before the file layer sees the name.
TEST_F(StringLinksGame, NamesFromExpandedTextsReachTheFileLayerAsWritten) {
    WritePng("Data/Picture/dog.png", 8, 8);
    // A screen in size at least, as a panorama must be.
    WritePng("Data/Pano/dusk.png", 800, 600);
    // Picture 1 from string variable 0 (show kind 1, arguments as written
    // by the editor); the file from the text of string variable 2.
    WriteCommons({InterpCommon({StringCommandLine(LINKS_STRING_VARIABLE, 0, "Picture\\dog.png"),
                                "0: 150 16 1 0 1 1 1 255 0 0 100 0 3000000 6579300 0",
                                StringCommandLine(LINKS_PANORAMA_TEXT, 0, "Pano\\dusk.png"),
                                StringCommandLine(LINKS_STRING_VARIABLE + 2, 0, "one\\two"),
                                StringCommandLine(LINKS_STRING_VARIABLE + 2, 0x600, "Save\\diary.txt"),
                                "0: 251 0 0 0 4096 1 | Csv\\db.csv", "0: 0"})},
                 3);
    FrameDriver.AfterFrame = [](void*, int32_t) {
        const int32_t index = FindPictureIndex(1);
        if (size_t(index) < PictureList.slots.size() && PictureList.slots[size_t(index)].imageHandle > 0)
            Captured.push_back("picture " + PictureList.slots[size_t(index)].sourceName);
        if (FindLoadedGraphic("Pano\\dusk.png") != -1) Captured.push_back("panorama");
    };
    FrameDriver.FrameLimit = 4;
    EXPECT_EQ(RunGame(""), GAME_EXIT_NORMAL);
    auto seen = [](const std::string& what) { return std::find(Captured.begin(), Captured.end(), what) != Captured.end(); };
    EXPECT_TRUE(seen("picture Picture\\dog.png"));
    EXPECT_TRUE(seen("panorama"));
    EXPECT_EQ(GameFile("Save/diary.txt"), "one\\two");
    EXPECT_TRUE(fs::is_regular_file(Folder / "Csv" / "db.csv"));
    EXPECT_EQ(NamesWithControlBytes(), std::vector<std::string>{});
    // No file went missing on the way (the log holds what the small game's
    // databases lack).
    const std::string log = GameFile("Game_ErrorLog.txt");
    for (const char* name : {"dog.png", "dusk.png", "diary.txt", "db.csv"}) EXPECT_EQ(log.find(name), std::string::npos) << log;
}

// Each query's answer lands in string variable 10 on; the common events'
// names are asked before and after code 300 appends an exported file.
TEST_F(StringLinksGame, QueriesAnswerFromTheRunningGame) {
    std::string error;
    Game_MapData map;
    ASSERT_TRUE(GameDataWriter::MapFromText(
        "width 20\nheight 15\nevent 3\n"
        "  id 0\n  name Door\n  x 2\n  y 2\n  page 1\n    graphic CharaChip/door.png\n    command 1\n      arguments 0\n      indent 0\n"
        "  id 1\n  name Chest\n  x 4\n  y 2\n  page 1\n    tile 5\n    command 1\n      arguments 0\n      indent 0\n"
        "  id 1\n  name Lid\n  x 6\n  y 2\n  page 1\n    graphic CharaChip/door.png\n    command 1\n      arguments 0\n      indent 0\n",
        &map, &error)) << error;
    Write("Data/MapData/Map000.mps", GameDataWriter::WriteMap(map, GameDataWriter::FileOptions()));
    Game_Tileset tileset;
    tileset.Name = "tiles";
    tileset.Images[0] = "MapChip/base.png";
    tileset.Images[1] = "MapChip/water.png";
    tileset.Images[31] = "MapChip/last.png";
    Write("Data/BasicData/TileSetData.dat", GameDataWriter::WriteTilesetFile({tileset}, GameDataWriter::FileOptions()));
    WritePng("Data/MapChip/base.png", 256, 32);
    for (const char* image : {"Data/MapChip/water.png", "Data/MapChip/last.png", "Data/CharaChip/door.png", "Data/Picture/b.png"})
        WritePng(image, 32, 32);
    Write("SE/beep.wav", SoundTest::PcmWave16(1, 22050, std::vector<int16_t>(11025)));  // half a second
    InterpCommon packed({"0: 0"}), packedDup({"0: 0"});
    packed.Name = "packed";
    packedDup.Name = "dup";
    Write("pack.common", GameDataWriter::WriteCommonEventExport(InterpreterTestGame::CommonRecords({packed, packedDup}),
                                                                 GameDataWriter::FileOptions()));
    const std::vector<std::string> queries = {
        "<<GET_MAPEVENT_ID_FROM_NAME>>Lid",
        "<<GET_MAPEVENT_ID_FROM_NAME>>Nobody",
        "<<GET_MAPEVENT_NAME_FROM_ID>>1",
        "<<GET_MAPEVENT_NAME_FROM_ID>>7",
        "<<GET_FILENAME_FROM_PICTURE>>2",
        "<<GET_FILENAME_FROM_PICTURE>>3",
        "<<GET_TILE_FILENAME>>1",
        "<<GET_TILE_FILENAME>>31",
        "<<GET_TILE_FILENAME>>32",
        "<<GET_MAPEV_FILENAME>>0",
        "<<GET_MAPEV_FILENAME>>1",
        "<<GET_MAPEV_FILENAME>>3",
        "<<GET_SOUNDTIME>>SE/beep.wav",
        "<<GET_SOUNDTIME>>SE/none.wav",
        "<<GET_COMMONEVENT_ID_FROM_NAME>>",
    };
    std::vector<std::string> lines = {"0: 150 0 2 0 1 1 1 255 0 0 100 0 0 6579300 0 | Picture/b.png",
                                      StringCommandLine(LINKS_STRING_VARIABLE + 10, 0x500, "<<GET_COMMONEVENT_ID_FROM_NAME>>dup"),
                                      "0: 300 0 0 | pack.common",
                                      StringCommandLine(LINKS_STRING_VARIABLE + 11, 0x500, "<<GET_COMMONEVENT_ID_FROM_NAME>>dup")};
    for (size_t i = 0; i < queries.size(); ++i) lines.push_back(StringCommandLine(LINKS_STRING_VARIABLE + 12 + int32_t(i), 0x500, queries[i]));
    // Once: variable 0 := 1. Exported files are read on the main runner only.
    lines.push_back("0: 121 2000000 1 0 0");
    lines.push_back("0: 0");
    InterpCommon runner(lines), unnamed({"0: 0"}), dup({"0: 0"}), laterDup({"0: 0"});
    runner.Name = "runner";
    dup.Name = laterDup.Name = "dup";
    WriteCommons({runner, unnamed, dup, laterDup}, 0x21);
    FrameDriver.AfterFrame = [](void*, int32_t) {
        if (!Captured.empty() || StringVariable(11).empty()) return;
        for (int32_t i = 10; i < 27; ++i) Captured.push_back(StringVariable(i));
    };
    FrameDriver.FrameLimit = 4;
    // The sound file is measured through a sound handle, which needs a
    // started sound system: on the memory output it starts on any machine,
    // a test machine without a sound device (Wine under CI) included.
    Tovix::SoundSystem_SelectOutput(&Tovix::SoundMemoryOutputTable);
    EXPECT_EQ(RunGame(""), GAME_EXIT_NORMAL);
    Tovix::SoundSystem_SelectOutput(nullptr);
    const std::vector<std::string> expected = {
        // A later name wins; an appended one wins over the game's.
        "3", "5",
        "1", "-1", "Lid", "<<NotFound>>",
        "Picture/b.png", "<<NotFound>>",
        "MapChip/water.png", "MapChip/last.png", "<<NotFound>>",
        "CharaChip/door.png", "<TILE>37", "<<NotFound>>",
        "500", "-1",
        // An empty name is no name.
        "-1",
    };
    EXPECT_EQ(Captured, expected);
}

}  // namespace
