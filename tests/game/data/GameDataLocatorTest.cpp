/*
 * Checks how LocateGameData finds a key file in a folder and gives back its key and an extension.
 * Each test gets a temporary folder, writes files built by TestKeyFile into it under candidate
 * names and passes the folder as prefix. An empty result means that no key was found.
 */
#include "data/GameDataLocator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Support/TestPlatform.h"
#include "game/data/TestKeyFile.h"
#include "TvChar.h"

using Tovix::CHAR_CODE_UTF8;

namespace {

class GameDataLocatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        Base_SetCharCodeFormat(CHAR_CODE_UTF8);
        folder_ = TestPlatform_MakeTempDirectory("locate");
    }
    void Write(const std::string& name, const std::string& data) {
        // The unnamed stream closes at the end of the statement, so the bytes are written out
        // before the lookup; an existing file is replaced.
        std::ofstream(folder_ / name, std::ios::binary).write(data.data(), std::streamsize(data.size()));
    }
    std::string Prefix() const { return folder_.string() + "/"; }
    std::filesystem::path folder_;
};

TEST_F(GameDataLocatorTest, CandidatesComeInBaseNameOrder) {
    EXPECT_EQ(KeyFileCandidateName(0), "Game.zelk");
    EXPECT_EQ(KeyFileCandidateName(39), "BasicData2.resource");
    // List.data is written first, yet Game.bin has to win: the order of the candidate names
    // decides, not the order of creation.
    Write("List.data", TestKeyFile("ListKey", 1, 5));
    Write("Game.bin", TestKeyFile("GameKey", 3, 9));
    std::string extension = "unchanged";
    EXPECT_EQ(LocateGameData(Prefix(), -1, &extension), "GameKey");
    EXPECT_EQ(extension, ".bin");
    // Mode 0: the game folder without its last character, then a backslash.
    extension.clear();
    EXPECT_EQ(LocateGameData(Prefix(), 0, &extension), "GameKey");
    EXPECT_EQ(LocateGameData(Prefix(), 1, &extension), "");
}

TEST_F(GameDataLocatorTest, TheFortiethNameAndTheKeyStride) {
    const std::string key = "0123456789";
    Write("BasicData2.resource", TestKeyFile(key, 7, 200));
    std::string extension;
    EXPECT_EQ(LocateGameData(Prefix(), -1, &extension), key);
    EXPECT_EQ(extension, ".resource");
}

TEST_F(GameDataLocatorTest, MalformedKeyFilesGiveNoKey) {
    const struct {
        const char* What;
        std::string Bytes;
    } cases[] = {
        {"check byte 150", TestKeyFile("Key", 0, 1, 150)},
        {"short file", TestKeyFile("Key", 0, 1).substr(0, 23735)},
        {"key length 0", TestKeyFile("", 0, 1)},
        {"extension index 8", TestKeyFile("Key", 8, 1)},
    };
    // Each case overwrites Game.zelk, so one damaged file is present at a time, and the extension
    // must stay as the caller set it.
    for (const auto& c : cases) {
        Write("Game.zelk", c.Bytes);
        std::string extension = "unchanged";
        EXPECT_EQ(LocateGameData(Prefix(), -1, &extension), "") << c.What;
        EXPECT_EQ(extension, "unchanged") << c.What;
    }
    std::filesystem::remove(folder_ / "Game.zelk");
    std::string extension = "unchanged";
    EXPECT_EQ(LocateGameData(Prefix(), -1, &extension), "");
}

}  // namespace
