/*
 * Tests the random generator, the text and Base64 helpers and the file helpers that the game code
 * shares. Tests that need a fixed time, a counted failure report or another game folder swap the
 * global GameClock, FailureHooks or GameFolder and put the usual value back, since later tests run
 * in the same process. The folder tests work in a real temporary directory and check the result on
 * disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Support/TestPlatform.h"
#include "data/GameFailureHooks.h"
#include "common/FileHelpers.h"
#include "startup/GameClock.h"
#include "common/GameFolders.h"
#include "common/GameRandom.h"
#include "common/TextHelpers.h"

namespace {

// The clock stands still at this tick until a test changes it, so a seed taken from the time can
// be predicted.
uint32_t GameHelpersFakeTick = 777;
int32_t GameHelpersTick() { return int32_t(GameHelpersFakeTick); }
uint64_t GameHelpersMicroseconds() { return uint64_t(GameHelpersFakeTick) * 1000; }
void GameHelpersWait(int32_t) {}

class GameRandomTest : public ::testing::Test {
protected:
    void SetUp() override { GameClock = {GameHelpersTick, GameHelpersMicroseconds, GameHelpersWait}; }
    void TearDown() override { GameClock = LibraryClock; }
};

// Each step multiplies by 16807 modulo 2^31 - 1: from 1 come 16807 and then 16807 * 16807 =
// 282475249. Setting a seed returns that seed.
TEST_F(GameRandomTest, LehmerSequenceAndRejection) {
    EXPECT_EQ(GameRandom(GAME_RANDOM_SET_SEED, 1), 1);
    EXPECT_EQ(GameRandom(GAME_RANDOM_NEXT), 16807);
    EXPECT_EQ(GameRandom(GAME_RANDOM_NEXT), 282475249);
    EXPECT_EQ(GameRandom(GAME_RANDOM_NEXT), 1622650073);
    // 2,007,237,709 is stepped over: never shown.
    GameRandom(GAME_RANDOM_SET_SEED, 1458777923);
    EXPECT_EQ(GameRandom(GAME_RANDOM_NEXT), 823564440);
    // A seed above 2^31 - 1 still steps with the exact product.
    GameRandom(GAME_RANDOM_SET_SEED, int32_t(0xFFFFFFF0u));
    // The same step in 64 bits, where 0xFFFFFFF0 * 16807 can't overflow; results above
    // 2,000,000,000 are drawn again.
    uint64_t expected = 0xFFFFFFF0u;
    do expected = expected * 16807 % 0x7FFFFFFF;
    while (expected > 2000000000);
    EXPECT_EQ(uint32_t(GameRandom(GAME_RANDOM_NEXT)), uint32_t(expected));
}

TEST_F(GameRandomTest, ModesAndTheZeroRule) {
    GameRandom(GAME_RANDOM_SET_SEED, 5);
    EXPECT_EQ(GameRandom(GAME_RANDOM_CURRENT), 5);
    EXPECT_EQ(GameRandom(3), 5);
    // Seed 0 is replaced by the clock's tick.
    EXPECT_EQ(GameRandom(GAME_RANDOM_SET_SEED, 0), 777);
    EXPECT_EQ(GameRandom(GAME_RANDOM_CURRENT), 777);
    // Both seeds are multiples of 2^31 - 1, so the step gives 0, a state that multiplication could
    // never leave. The tick, 4321, is returned and kept instead.
    for (uint32_t zeroing : {0x7FFFFFFFu, 0xFFFFFFFEu}) {
        GameHelpersFakeTick = 4321;
        GameRandom(GAME_RANDOM_SET_SEED, int32_t(zeroing));
        EXPECT_EQ(GameRandom(GAME_RANDOM_NEXT), 4321);
        EXPECT_EQ(GameRandom(GAME_RANDOM_CURRENT), 4321);
    }
}

TEST(GameTextHelpersTest, SearchStepsOverControlCodes) {
    // The byte after \x01 is a length that counts itself: 3 covers \x03, \x05 and the first A, so
    // the first visible A is at 5. The literals are split because A and B would be read as hex
    // digits of the escape.
    const std::string text = std::string("\x01\x03\x05" "A" "BA");
    EXPECT_EQ(FindTextSkippingCodes(text, "A", 0), 5);
    EXPECT_EQ(FindTextSkippingCodes(text, "BA", 0), 4);
    EXPECT_EQ(FindTextSkippingCodes(text, "\x01\x03", 0), 0);
    EXPECT_EQ(FindTextSkippingCodes(text, "", 0), -1);
    EXPECT_EQ(FindTextSkippingCodes(text, "A", 6), -1);
    // Longer needles are searched plainly, codes included.
    EXPECT_EQ(FindTextSkippingCodes("x\x01\x03\x05" "ABCD", "ABCD", 0), 4);
    // A damaged or cut length still moves forward and reads nothing past the end.
    EXPECT_EQ(FindTextSkippingCodes(std::string("\x01\x80" "A"), "A", 0), 2);
    // The explicit size keeps the zero byte, which would otherwise end the string.
    EXPECT_EQ(FindTextSkippingCodes(std::string("\x01\x00" "A", 3), "A", 0), 2);
    EXPECT_EQ(FindTextSkippingCodes(std::string("A\x01\x7F"), "B", 0), -1);
    EXPECT_EQ(FindTextSkippingCodes(std::string("\x01"), "B", 0), -1);
}

TEST(GameTextHelpersTest, ControlCodesBecomePlainText) {
    struct Row {
        std::string In, Out;
    };
    // The byte after the length picks the result: 1 becomes a backslash, 9 keeps the text before
    // the comma and drops the rest up to the bracket, 0x17 and 0x22 drop their whole argument. A
    // 0x17 argument that is never closed takes the rest of the text with it.
    const Row rows[] = {
        {std::string("a\x01\x02\x01" "b"), "a\\b"},
        {std::string("\x01\x02\x09" "漢字,かんじ]x"), "漢字x"},
        {std::string("\x01\x02\x17" "arg]tail"), "tail"},
        {std::string("\x01\x02\x22" "arg]tail"), "tail"},
        {std::string("p\x01\x03\x05\x06q"), "pq"},
        {std::string("\x01\x02\x09" "no comma"), "no comma"},
        {std::string("\x01\x02\x17" "never closed"), ""},
        // A negative length skips only the code byte.
        {std::string("z\x01\xF0" "ok"), "z\xF0ok"},
        {std::string("z\x01\x7F\x05"), "z"},
    };
    for (const Row& row : rows) EXPECT_EQ(ControlCodesToEscapes(row.In), row.Out) << row.In;
}

TEST(GameTextHelpersTest, ReplaceEncodeAndNumbers) {
    // Inserted text isn't searched again, or this would never end.
    EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(ReplaceAll("abcabc", "bc", ""), "aa");
    EXPECT_EQ(ReplaceAll("text", "", "x"), "text");
    EXPECT_EQ(UrlEncode("a b&c=d/é"), "a+b&c=d%2F%C3%A9");
    EXPECT_EQ(EncodeBase64("", 0), "");
    EXPECT_EQ(EncodeBase64("f", 1), "Zg==");
    EXPECT_EQ(EncodeBase64("fo", 2), "Zm8=");
    EXPECT_EQ(EncodeBase64("foobar", 6), "Zm9vYmFy");
    const unsigned char high[] = {0xFF, 0xFE, 0x00};
    EXPECT_EQ(EncodeBase64(high, 3), "//4A");
    const char* first = IntToText(-2147483647 - 1);
    EXPECT_STREQ(first, "-2147483648");
    for (int i = 0; i < 9; ++i) IntToText(i);
    EXPECT_STREQ(first, "-2147483648");  // still valid after nine more calls
}

int32_t GameHelpersBoxes = 0;
int32_t GameHelpersErrors = 0;

TEST(GameTextHelpersTest, ChipNumbers) {
    GameHelpersErrors = 0;
    FailureHooks.ShowErrorWindow = [](const char*, const char*, const char*) { ++GameHelpersErrors; };
    // 0 and 7 stay as they are, and from 8 up the number grows by 24. The ends -11 and -34 map to
    // 8 and 31 as -n - 3 (11 - 3 = 8). The four other negative rows give 0 and account for the
    // four errors.
    const int32_t rows[][2] = {{8, 32}, {100, 124}, {0, 0}, {7, 7}, {-11, 8}, {-34, 31}, {-5, 0}, {-10, 0}, {-35, 0}, {-1, 0}};
    for (const auto& row : rows) EXPECT_EQ(ConvertChipNumber(row[0]), row[1]) << row[0];
    EXPECT_EQ(GameHelpersErrors, 4);
    FailureHooks = DefaultFailureHooks;
}

TEST(GameFileHelpersTest, SafeRelativePaths) {
    const char* accepted[] = {"Save/a.txt", "a.txt", "Data/BasicData/x.dat", "a.b/c", "名前/ファイル.txt", ""};
    // Names such as a..b and ..x are refused too, although they don't climb a folder.
    const char* refused[] = {"C:/a.txt", "c:a", "%TEMP%/a", "a/../b", "./a", "\\\\server\\a", "a..b", "..", "..x",
                             "/etc/passwd", "\\dir\\a.txt", "//host/a", "a/./b", "a\\.\\b", "x:y", "Save/..", "a/b/..\\c"};
    for (const char* path : accepted) EXPECT_TRUE(IsSafeRelativePath(0, path)) << path;
    for (const char* path : refused) {
        EXPECT_FALSE(IsSafeRelativePath(0, path)) << path;
        EXPECT_FALSE(IsSafeRelativePath(1, path)) << path;
    }
}

class GameFileHelpersFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = TestPlatform_MakeTempDirectory("filehelpers-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(root_ / "base");
        // The base lies one level below root_, so a path climbing one step out of it would still
        // land inside the folder TearDown removes. The tests append names to it directly, hence
        // the final slash.
        base_ = (root_ / "base").generic_string() + "/";
    }
    void TearDown() override {
        FailureHooks = DefaultFailureHooks;
        std::filesystem::remove_all(root_);
    }
    std::filesystem::path root_;
    std::string base_;
};

TEST_F(GameFileHelpersFolderTest, CreateFolderPathStaysBelowTheBase) {
    const auto before = std::filesystem::current_path();
    EXPECT_EQ(CreateFolderPath("Save\\Data\\file.sav", base_), "file.sav");
    EXPECT_TRUE(std::filesystem::is_directory(root_ / "base/Save/Data"));
    // The .. step is dropped rather than followed, so x appears in the base.
    EXPECT_EQ(CreateFolderPath("../x/y.txt", base_), "y.txt");
    EXPECT_TRUE(std::filesystem::is_directory(root_ / "base/x"));
    EXPECT_FALSE(std::filesystem::exists(root_ / "x"));
    EXPECT_EQ(CreateFolderPath("plain.txt", base_), "plain.txt");
    EXPECT_EQ(CreateFolderPath("", base_), "");
    EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST_F(GameFileHelpersFolderTest, WriteTextFileEndsLinesWithCrLf) {
    const std::string path = base_ + "out.txt";
    EXPECT_TRUE(WriteTextFile("a\nb\r\n", path));
    std::ifstream in(root_ / "base/out.txt", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A \r goes before each \n without a look at what precedes it, so b\r\n ends up as b\r\r\n.
    EXPECT_EQ(bytes, "a\r\nb\r\r\n");
    GameHelpersBoxes = 0;
    FailureHooks.ShowMessageBox = [](const char*, const char*) { ++GameHelpersBoxes; };
    EXPECT_FALSE(WriteTextFile("x", base_ + "missing/folder/out.txt"));
    EXPECT_EQ(GameHelpersBoxes, 1);
}

TEST_F(GameFileHelpersFolderTest, CopyOrRemoveFolderMovesContents) {
    std::filesystem::create_directories(root_ / "from/Picture");
    std::ofstream(root_ / "from/Picture/x.png") << "new";
    std::ofstream(root_ / "from/.hidden") << "stays";
    std::filesystem::create_directories(root_ / "to/Picture");
    std::ofstream(root_ / "to/Picture/x.png") << "old";
    // Existing files are replaced and the emptied source folder goes, but a name starting with a
    // dot stays. A missing source, equal folders and a 300-character path return 0.
    EXPECT_EQ(CopyOrRemoveFolder((root_ / "from").generic_string(), (root_ / "to").generic_string()), 1);
    std::ifstream in(root_ / "to/Picture/x.png");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "new");
    EXPECT_FALSE(std::filesystem::exists(root_ / "from/Picture"));
    EXPECT_TRUE(std::filesystem::exists(root_ / "from/.hidden"));
    EXPECT_EQ(CopyOrRemoveFolder((root_ / "none").generic_string(), (root_ / "to").generic_string()), 0);
    EXPECT_EQ(CopyOrRemoveFolder((root_ / "to").generic_string(), (root_ / "to").generic_string()), 0);
    EXPECT_EQ(CopyOrRemoveFolder(std::string(300, 'a'), (root_ / "to").generic_string()), 0);
}

TEST_F(GameFileHelpersFolderTest, StagedDownloadsMoveIntoTheGameFolder) {
    const std::string savedGameFolder = GameFolder;
    GameFolder = base_;
    std::filesystem::create_directories(root_ / "base/_NetDownloadData/Picture");
    std::ofstream(root_ / "base/_NetDownloadData/Picture/x.png") << "new";
    std::filesystem::create_directories(root_ / "base/Picture");
    std::ofstream(root_ / "base/Picture/x.png") << "old";
    // Staged files replace the game's own files of the same name, and the staging folder goes.
    RemoveDownloadFolder();
    GameFolder = savedGameFolder;
    std::ifstream in(root_ / "base/Picture/x.png");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "new");
    EXPECT_FALSE(std::filesystem::exists(root_ / "base/_NetDownloadData"));
    EXPECT_FALSE(SetClipboardText(""));
}

}  // namespace
