/*
 * Tests how Game.dat, the game's basic settings, is read into the global BasicInfo. Most tests
 * change a default description, have GameDataWriter turn it into file bytes and parse those, then
 * compare BasicInfo, the code page index or the interface language with what the rules should
 * give. Warnings and errors are taken from FailureRecorder's static lists, which gather entries
 * from one read to the next. The fixture resets the globals around each test.
 */
#include "data/BasicInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameDataWriter.h"
#include "Support/TestPlatform.h"
#include "TvChar.h"
#include "game/data/FailureRecorder.h"
#include "lang/MessageLookup.h"
#include "common/GameText.h"

using namespace GameDataWriter;

namespace {

class BasicInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        Tovix::Base_SetCharCodeFormat(Tovix::CHAR_CODE_UTF8);
        BasicInfo = Game_BasicInfo();
        GameCodePageIndex = 1;
        InterfaceLanguage = 0;
    }
    void TearDown() override {
        BasicInfo = Game_BasicInfo();
        GameCodePageIndex = 1;
        // Ends on language 1, not the 0 that SetUp chose for these tests.
        InterfaceLanguage = 1;
    }
    // Returns 1 when the bytes were accepted and 0 when they were damaged; the name goes into
    // messages, and no such file needs to exist.
    int32_t Read(const BasicInfoDescription& info, const FileOptions& options = FileOptions(), bool warn = false) {
        const std::vector<uint8_t> file = WriteBasicInfo(info, options);
        return ReadBasicInfoBytes(file.data(), file.size(), "Game.dat", warn);
    }
    FailureRecorder recorder_;
    TestPlatform_FileLayerScope fileLayer_;
};

TEST_F(BasicInfoTest, RoundTripsInEveryStoredForm) {
    BasicInfoDescription info = DefaultBasicInfo();
    info.Bytes[BASIC_BYTE_FREE_SCREEN_SIZE] = 1;
    info.Shorts[BASIC_SHORT_SCREEN_WIDTH] = 800;
    info.Shorts[BASIC_SHORT_SCREEN_HEIGHT] = 600;
    info.Texts[0] = "冒険の旅";
    info.Texts[3] = "ＭＳ ゴシック";
    for (bool plain : {true, false}) {
        for (bool utf8 : {true, false}) {
            FileOptions options;
            options.Plain = plain;
            options.Utf8 = utf8;
            // Reset, so that values from the previous form can't satisfy the checks.
            BasicInfo = Game_BasicInfo();
            ASSERT_EQ(Read(info, options), 1) << plain << utf8;
            EXPECT_EQ(BasicInfo.Utf8Flag, utf8 ? 1 : 0);
            EXPECT_EQ(BasicInfo.Texts[0], "冒険の旅");
            EXPECT_EQ(BasicInfo.Texts[3], "ＭＳ ゴシック");
            EXPECT_EQ(BasicInfo.Shorts[BASIC_SHORT_SCREEN_WIDTH], 800);
            EXPECT_EQ(BasicInfo.Shorts[BASIC_SHORT_SCREEN_HEIGHT], 600);
            // A code-page file of data version 10000 reads as 229.
            EXPECT_EQ(BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION], utf8 ? 10000 : 229);
        }
    }
    EXPECT_TRUE(FailureRecorder::Errors().empty());
}

TEST_F(BasicInfoTest, ShortListsKeepDefaultsAndLongListsGrow) {
    BasicInfoDescription info = DefaultBasicInfo();
    // Twenty bytes fill settings 0 to 19, yet the list still has 35 entries after the read. The
    // longer text and short lists below keep their extra entries.
    info.Bytes.resize(20);
    info.Bytes[BASIC_BYTE_CODE_PAGE] = 1;
    info.Texts.resize(15, "extra");
    info.Shorts.resize(30, 7);
    // Starts at 1 so that the 0 checked below must come from the read.
    InterfaceLanguage = 1;
    ASSERT_EQ(Read(info), 1);
    EXPECT_EQ(BasicInfo.Bytes.size(), 35u);
    EXPECT_EQ(BasicInfo.Bytes[34], 0);
    EXPECT_EQ(InterfaceLanguage.load(), 0);  // setting 20 kept its default
    EXPECT_EQ(BasicInfo.Texts.size(), 15u);
    EXPECT_EQ(BasicInfo.Texts[14], "extra");
    EXPECT_EQ(BasicInfo.Shorts.size(), 30u);
}

// Settings 0 and -5 fall back to code page index 1. With index 1 the language setting decides, so
// {0, 1} gives language 1; the rows with index 2 or 3 give language 1, even for a setting of 0 or
// 99.
TEST_F(BasicInfoTest, CodePageSettingChoosesLocaleAndLanguage) {
    struct Case {
        int8_t Setting, Language;
        int32_t Index, Interface;
    } cases[] = {{0, 1, 1, 1}, {1, 0, 1, 0}, {3, 0, 3, 1}, {2, 1, 2, 1}, {-5, 0, 1, 0},
                 // A language the messages have no texts for reads as Japanese.
                 {1, 2, 1, 0}, {0, -128, 1, 0}, {3, 99, 3, 1}};
    for (const Case& c : cases) {
        BasicInfoDescription info = DefaultBasicInfo();
        info.Bytes[BASIC_BYTE_CODE_PAGE] = c.Setting;
        info.Bytes[BASIC_BYTE_LANGUAGE] = c.Language;
        ASSERT_EQ(Read(info), 1);
        EXPECT_EQ(GameCodePageIndex, c.Index) << int(c.Setting);
        EXPECT_EQ(InterfaceLanguage.load(), c.Interface) << int(c.Setting);
    }
}

TEST_F(BasicInfoTest, ScreenSizeIsDerivedOrClamped) {
    // Without the free size the screen is 20 by 15 tiles: tile 16 gives 320 by 240, whatever the
    // file says. With it, 3000 by 20 is limited to 1920 by 100, and 1024 by 1440 passes unchanged.
    struct Case {
        int8_t Tile, Free;
        int16_t Width, Height, ExpectedWidth, ExpectedHeight;
    } cases[] = {
        {16, 0, 1000, 1000, 320, 240}, {48, 0, 50, 50, 960, 720},
        {32, 1, 3000, 20, 1920, 100},  {32, 1, 1024, 1440, 1024, 1440},
    };
    for (const Case& c : cases) {
        BasicInfoDescription info = DefaultBasicInfo();
        info.Bytes[BASIC_BYTE_TILE_SIZE] = c.Tile;
        info.Bytes[BASIC_BYTE_FREE_SCREEN_SIZE] = c.Free;
        info.Shorts[BASIC_SHORT_SCREEN_WIDTH] = c.Width;
        info.Shorts[BASIC_SHORT_SCREEN_HEIGHT] = c.Height;
        info.Shorts[3] = -4;
        ASSERT_EQ(Read(info), 1);
        EXPECT_EQ(BasicInfo.Shorts[BASIC_SHORT_SCREEN_WIDTH], c.ExpectedWidth);
        EXPECT_EQ(BasicInfo.Shorts[BASIC_SHORT_SCREEN_HEIGHT], c.ExpectedHeight);
        EXPECT_EQ(BasicInfo.Shorts[3], 1);
    }
}

TEST_F(BasicInfoTest, UnusableTileSizeAndFrameRateAreReplaced) {
    // Tile sizes 100 and 0 become 32 while 40 is kept; rates 0, -8 and 61 become 60 while 30 is
    // kept.
    struct Case {
        int8_t Tile, Rate, ExpectedTile, ExpectedRate;
    } cases[] = {{100, 60, 32, 60}, {0, 0, 32, 60}, {40, -8, 40, 60}, {16, 30, 16, 30}, {32, 61, 32, 60}};
    for (const Case& c : cases) {
        // Emptied for each row, as the list outlives a single read.
        FailureRecorder::Errors().clear();
        BasicInfoDescription info = DefaultBasicInfo();
        info.Bytes[BASIC_BYTE_TILE_SIZE] = c.Tile;
        info.Bytes[BASIC_BYTE_FRAME_RATE] = c.Rate;
        ASSERT_EQ(Read(info), 1);
        EXPECT_EQ(BasicInfo.Bytes[BASIC_BYTE_TILE_SIZE], c.ExpectedTile);
        EXPECT_EQ(BasicInfo.Bytes[BASIC_BYTE_FRAME_RATE], c.ExpectedRate);
        EXPECT_TRUE(FailureRecorder::Errors().empty());
        // The width follows from the replaced tile size: 100 becomes 32, so 32 * 20 = 640.
        EXPECT_EQ(BasicInfo.Shorts[BASIC_SHORT_SCREEN_WIDTH], c.ExpectedTile * 20);
    }
}

TEST_F(BasicInfoTest, NewerToolWarnsAndStillReads) {
    BasicInfoDescription info = DefaultBasicInfo();
    // 315 is written as 3.15 in the warning. The box must name 3.14 as well, and the read succeeds
    // all the same.
    info.Shorts[BASIC_SHORT_TOOL_VERSION] = 315;
    ASSERT_EQ(Read(info, FileOptions(), true), 1);
    ASSERT_EQ(FailureRecorder::Boxes().size(), 1u);
    const std::string& box = FailureRecorder::Boxes()[0];
    EXPECT_NE(box.find(":3.15"), std::string::npos);
    EXPECT_NE(box.find(":3.14"), std::string::npos);
    ASSERT_EQ(Read(info, FileOptions(), false), 1);
    // Still the one box from the first read: without warn the newer version passes in silence.
    EXPECT_EQ(FailureRecorder::Boxes().size(), 1u);
}

TEST_F(BasicInfoTest, MissingFileWarnsOnlyWhenAsked) {
    const std::string path = (TestPlatform_MakeTempDirectory("basicinfo") / "Game.dat").string();
    // A missing file returns 0 either way; the flag decides whether a box names the path.
    EXPECT_EQ(ReadBasicInfoFile(path.c_str(), false), 0);
    EXPECT_TRUE(FailureRecorder::Boxes().empty());
    EXPECT_EQ(ReadBasicInfoFile(path.c_str(), true), 0);
    ASSERT_EQ(FailureRecorder::Boxes().size(), 1u);
    EXPECT_NE(FailureRecorder::Boxes()[0].find(path), std::string::npos);
    ASSERT_TRUE(WriteFile(path, WriteBasicInfo(DefaultBasicInfo(), FileOptions())));
    EXPECT_EQ(ReadBasicInfoFile(path.c_str(), true), 1);
    EXPECT_EQ(BasicInfo.Texts[0], "Sample Game");
}

TEST_F(BasicInfoTest, DamagedFilesFailWithTheDamageMessage) {
    const std::vector<uint8_t> good = WriteBasicInfo(DefaultBasicInfo(), FileOptions{true});
    auto withInt32 = [&](size_t offset, int32_t value) {
        std::vector<uint8_t> bytes = good;
        // Low byte first, as the file stores it: 513 becomes 01 02 00 00.
        for (int i = 0; i < 4; ++i) bytes[offset + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
        return bytes;
    };
    // A 10-byte header, the 4-byte count of byte settings and the 35 settings put the text count
    // at 49; the first text's length follows at 53.
    const size_t textCountAt = 10 + 4 + 35;
    std::vector<std::vector<uint8_t>> damaged = {
        std::vector<uint8_t>(good.begin(), good.begin() + 5),   // shorter than its header
        std::vector<uint8_t>(good.begin(), good.begin() + 30),  // cut in the byte settings
        std::vector<uint8_t>(good.begin(), good.end() - 20),    // cut in the int16 settings
        withInt32(10, -1),                                      // negative byte count
        withInt32(10, 0x7FFFFFFF),                              // absurd byte count
        withInt32(textCountAt, 0x40000000),                     // absurd text count
        withInt32(textCountAt + 4, 513),                        // text beyond its 512-byte area
        withInt32(textCountAt + 4, -2),                         // negative text length
    };
    std::vector<uint8_t> badCheck = good;
    // The last byte is a check value: 0xC4 is refused here, while 0xC3 is accepted below.
    badCheck.back() = 0xC4;
    damaged.push_back(badCheck);
    for (size_t i = 0; i < damaged.size(); ++i) {
        FailureRecorder::Errors().clear();
        EXPECT_EQ(ReadBasicInfoBytes(damaged[i].data(), damaged[i].size(), "Game.dat", false), 0) << i;
        ASSERT_EQ(FailureRecorder::Errors().size(), 1u) << i;
        // Looked up after the read, because a read can change the interface language.
        EXPECT_EQ(FailureRecorder::Errors()[0],
                  LookupMessageText(u"基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めません"));
    }
    std::vector<uint8_t> otherCheck = good;
    otherCheck.back() = 0xC3;
    EXPECT_EQ(ReadBasicInfoBytes(otherCheck.data(), otherCheck.size(), "Game.dat", false), 1);
}

// One flipped bit of a seed byte unscrambles the body into noise that sets
// the language to a value outside the message table while it is read: the
// damage is still reported in words, not as the error string.
TEST_F(BasicInfoTest, DamageThatSetsAnUnknownLanguageIsStillReportedInWords) {
    FileOptions options;
    options.Utf8 = false;
    std::vector<uint8_t> file = WriteBasicInfo(DefaultBasicInfo(), options);
    file[8] ^= 0x40;
    // Starts in English, so that Japanese afterwards shows the read did change the language.
    InterfaceLanguage = INTERFACE_LANGUAGE_ENGLISH;
    EXPECT_EQ(ReadBasicInfoBytes(file.data(), file.size(), "Game.dat", false), 0);
    EXPECT_EQ(InterfaceLanguage.load(), INTERFACE_LANGUAGE_JAPANESE);
    ASSERT_EQ(FailureRecorder::Errors().size(), 1u);
    EXPECT_EQ(FailureRecorder::Errors()[0],
              LookupMessageText(u"基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めません"));
    // If the lookup failed too, both sides above would be the same error string and would compare
    // equal.
    EXPECT_NE(FailureRecorder::Errors()[0], "<ERROR STRING>");
}

TEST_F(BasicInfoTest, TextFormRoundTrips) {
    BasicInfoDescription info = DefaultBasicInfo();
    // The size 5 keeps the zero byte. Zero, backslash and line break are the hard cases for a text
    // form made of lines.
    info.Texts[2] = std::string("a\0b\\\n", 5);
    BasicInfoDescription back;
    ASSERT_TRUE(BasicInfoFromText(BasicInfoToText(info), &back));
    EXPECT_EQ(back.Bytes, info.Bytes);
    EXPECT_EQ(back.Shorts, info.Shorts);
    EXPECT_EQ(back.Texts, info.Texts);
    EXPECT_FALSE(BasicInfoFromText("bogus 1 2\n", &back));
}

}  // namespace
