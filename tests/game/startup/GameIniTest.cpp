/*
 * Checks that Game.ini settings survive the trip from text to values and back, first on strings
 * alone and then through a real file. The string tests compare the result of ParseGameIniText
 * field by field with defaults plus a few changes, and feed FormatGameIniText's output back to the
 * parser. The file tests point the global ProgramFolder at a temporary folder and count message
 * boxes through a replaced failure hook. Because the game keeps language, folder, hooks and
 * settings in globals, the tests save or reset those they change.
 */
#include "startup/GameIni.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Support/TestPlatform.h"
#include "data/GameFailureHooks.h"
#include "lang/MessageLookup.h"
#include "common/GameFolders.h"
#include "common/GameGlobals.h"

namespace {

struct GameIniReadCase {
    const char* Name;
    std::string Text;
    Game_IniValues Expected;
};

// Starts from default-constructed values, so a case names just the fields its text changes and the
// remaining ones are checked against the defaults. Lambdas without captures convert to the plain
// function pointer taken here.
Game_IniValues IniWith(void (*change)(Game_IniValues&)) {
    Game_IniValues values;
    change(values);
    return values;
}

// The EXPECT checks carry on after a mismatch, so one run reports each differing field with its
// case name. A field added to Game_IniValues stays unchecked until it gets a line here.
void ExpectSameIniValues(const Game_IniValues& got, const Game_IniValues& want, const char* name) {
    EXPECT_EQ(got.Start, want.Start) << name;
    EXPECT_EQ(got.SoftModeFlag, want.SoftModeFlag) << name;
    EXPECT_EQ(got.WindowModeFlag, want.WindowModeFlag) << name;
    EXPECT_EQ(got.SEandBGM, want.SEandBGM) << name;
    EXPECT_EQ(got.FrameSkip, want.FrameSkip) << name;
    EXPECT_EQ(got.Proxy, want.Proxy) << name;
    EXPECT_EQ(got.ProxyPort, want.ProxyPort) << name;
    EXPECT_EQ(got.ScreenShotFlag, want.ScreenShotFlag) << name;
    EXPECT_EQ(got.F12_Reset, want.F12_Reset) << name;
    EXPECT_EQ(got.Display_Number, want.Display_Number) << name;
    EXPECT_EQ(got.Old_DirectX_Use, want.Old_DirectX_Use) << name;
    EXPECT_EQ(got.ClipBoard_Use, want.ClipBoard_Use) << name;
    EXPECT_EQ(got.MainText_to_ClipBoard, want.MainText_to_ClipBoard) << name;
    EXPECT_EQ(got.SelectedText_to_ClipBoard_F2, want.SelectedText_to_ClipBoard_F2) << name;
}

// The first match wins, even inside a longer word: "XStart=1" before "Start=0" gives Start 1.
// Field widths differ too: SoftModeFlag=10 reads as 1, WindowModeFlag=-1 keeps both characters,
// and Start=12345 is read whole.
TEST(GameIniText, ReadCases) {
    const std::vector<GameIniReadCase> cases = {
        {"empty file gives the defaults", "", Game_IniValues{}},
        {"two characters of the window mode", "WindowModeFlag=-1\r\nSoftModeFlag=10\r\n",
         IniWith([](Game_IniValues& v) { v.WindowModeFlag = -1; v.SoftModeFlag = 1; })},
        {"spaces removed everywhere", "SEandBGM = 2\r\nProxy=proxy .example\r\nProxyPort= 80 80\r\n",
         IniWith([](Game_IniValues& v) { v.SEandBGM = 2; v.Proxy = "proxy.example"; v.ProxyPort = "8080"; })},
        {"bare line feeds keep the whole proxy", "Proxy=host\nProxyPort=81\n",
         IniWith([](Game_IniValues& v) { v.Proxy = "host"; v.ProxyPort = "81"; })},
        {"proxy on the last line without a line end", "Proxy=host",
         IniWith([](Game_IniValues& v) { v.Proxy = "host"; })},
        {"only the marker, no line end", "Start=1", IniWith([](Game_IniValues& v) { v.Start = 1; })},
        {"key found inside a longer word", "XStart=1\r\nStart=0\r\n",
         IniWith([](Game_IniValues& v) { v.Start = 1; })},
        {"marker runs to the first line end", "Start=12345\r\nFrameSkip=2\r\n",
         IniWith([](Game_IniValues& v) { v.Start = 12345; v.FrameSkip = 2; })},
        {"a found key without a number reads 0", "SoftModeFlag=x\r\nScreenShotFlag=\r\n",
         IniWith([](Game_IniValues& v) { v.ScreenShotFlag = 0; })},
        {"a key without its equals sign is missing", "ClipBoard_Use\r\nF12_Reset=0\r\n",
         IniWith([](Game_IniValues& v) { v.F12_Reset = 0; })},
        {"huge marker saturates", "Start=99999999999999999999",
         IniWith([](Game_IniValues& v) { v.Start = INT32_MAX; })},
    };
    for (const GameIniReadCase& c : cases) ExpectSameIniValues(ParseGameIniText(c.Text), c.Expected, c.Name);
}

TEST(GameIniText, WrittenTextReadsBackAndHasTheTemplatesBytes) {
    // The language is a global that selects the wording of the SEandBGM hint, so it is kept here
    // and put back at the end.
    const int32_t language = InterfaceLanguage;
    InterfaceLanguage = 1;
    Game_IniValues values;
    values.Start = 1;
    values.SoftModeFlag = 1;
    values.WindowModeFlag = 0;
    values.SEandBGM = 2;
    values.FrameSkip = 2;
    values.Proxy = "proxy.example";
    values.ProxyPort = "8080";
    values.ScreenShotFlag = 0;
    values.F12_Reset = 0;
    values.Display_Number = 2;
    values.Old_DirectX_Use = 1;
    values.ClipBoard_Use = 0;
    values.MainText_to_ClipBoard = 1;
    values.SelectedText_to_ClipBoard_F2 = 1;
    const std::string text = FormatGameIniText(values);
    // Pins key order, CRLF line ends and the English hint. That hint holds the digits 0 to 3 after
    // the value, yet SEandBGM must still read back as 2.
    EXPECT_EQ(text,
              "Start=1\r\nSoftModeFlag=1\r\nWindowModeFlag=0\r\nSEandBGM=2  # 0:No Sound 1:Only SE 2:Only BGM "
              "3:SE+BGM ON\r\nFrameSkip=2\r\nProxy=proxy.example\r\nProxyPort=8080\r\nScreenShotFlag=0\r\n"
              "F12_Reset=0\r\nDisplay_Number=2\r\nOld_DirectX_Use=1\r\nClipBoard_Use=0\r\n"
              "MainText_to_ClipBoard=1\r\nSelectedText_to_ClipBoard_F2=1\r\n");
    ExpectSameIniValues(ParseGameIniText(text), values, "English");
    InterfaceLanguage = 0;
    ExpectSameIniValues(ParseGameIniText(FormatGameIniText(values)), values, "Japanese");
    InterfaceLanguage = language;
}

class GameIniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = TestPlatform_MakeTempDirectory("gameini");
        savedFolder_ = ProgramFolder;
        // File names are appended directly to ProgramFolder, hence the closing slash.
        ProgramFolder = folder_.generic_string() + "/";
        hooks_ = FailureHooks;
        // The hook cannot capture the fixture, so it counts through the static BoxCount(), which
        // outlives a single test and is therefore zeroed in each SetUp.
        FailureHooks.ShowMessageBox = [](const char* text, const char* caption) { ++BoxCount(); };
        BoxCount() = 0;
    }
    // Globals go back first, since remove_all can throw and would otherwise leave later tests with
    // this folder and hook.
    void TearDown() override {
        ProgramFolder = savedFolder_;
        FailureHooks = hooks_;
        std::filesystem::remove_all(folder_);
    }
    static int& BoxCount() {
        static int count = 0;
        return count;
    }
    // Binary mode keeps CRLF and zero bytes exact on Windows. The temporary stream closes at the
    // end of the statement, so the file is complete before it is read.
    void WriteIni(const std::string& bytes) { std::ofstream(folder_ / "Game.ini", std::ios::binary) << bytes; }

    std::filesystem::path folder_;
    std::string savedFolder_;
    Game_FailureHooks hooks_{};
};

TEST_F(GameIniFileTest, ReadsOnlyTheStartOfTheFileUpToAZeroByte) {
    // No Game.ini exists yet. The value -9 is no default, so the checks below show that the call
    // itself stored the defaults.
    int32_t start = -9, soft = -9, window = -9, sound = -9, skip = -9;
    ReadGameIni(&start, &soft, &window, &sound, &skip);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(window, 1);
    EXPECT_EQ(sound, 3);
    EXPECT_TRUE(GameIniWasRead);

    // The explicit length carries the text past the embedded zero: 16 bytes, the zero, 13 more and
    // the literal's own terminator make 31.
    WriteIni(std::string("SoftModeFlag=1\r\n\0FrameSkip=2\r\n", 31));
    ReadGameIni(&start, &soft, &window, &sound, &skip);
    EXPECT_EQ(soft, 1);
    EXPECT_EQ(skip, 0);

    // 20 KB: a key past the first 4,999 bytes is not seen.
    WriteIni(std::string(GAME_INI_READ_BYTES - 6, '#') + "SEandBGM=1\r\n" + std::string(20000, '#'));
    // Six bytes remain before the limit, so the read stops at "SEandB" and the default 3 comes
    // back.
    ReadGameIni(&start, &soft, &window, &sound, &skip);
    EXPECT_EQ(sound, 3);
    // Ten bytes remain, exactly enough for "SEandBGM=1".
    WriteIni(std::string(GAME_INI_READ_BYTES - 10, '#') + "SEandBGM=1\r\n" + std::string(20000, '#'));
    ReadGameIni(&start, &soft, &window, &sound, &skip);
    EXPECT_EQ(sound, 1);
}

TEST_F(GameIniFileTest, WriteRoundTripsAndAFailedWriteKeepsTheOldFile) {
    WriteIni("Proxy=old.example\r\nDisplay_Number=3\r\n");
    int32_t start, soft, window, sound, skip;
    ReadGameIni(&start, &soft, &window, &sound, &skip);
    EXPECT_EQ(Proxy, "old.example");
    EXPECT_EQ(Display_Number, 3);
    // WriteGameIni takes only the marker and the frame skip as arguments. These flags, and the
    // proxy and display number stored by the read above, reach the file through globals.
    SoftModeFlag = 1;
    WindowModeFlag = 0;
    EXPECT_EQ(WriteGameIni(1, 2), 1);
    const std::string written = TestPlatform_ReadFile(folder_ / "Game.ini");
    Game_IniValues back = ParseGameIniText(written);
    EXPECT_EQ(back.Start, 1);
    EXPECT_EQ(back.SoftModeFlag, 1);
    EXPECT_EQ(back.WindowModeFlag, 0);
    EXPECT_EQ(back.FrameSkip, 2);
    EXPECT_EQ(back.Proxy, "old.example");
    EXPECT_EQ(back.Display_Number, 3);
    EXPECT_EQ(BoxCount(), 0);

    // The temporary name taken by a folder: nothing can be written.
    std::filesystem::create_directory(folder_ / "Game.ini.tmp");
    // The arguments differ from the earlier 1 and 2, so a file replaced despite the failure would
    // show in the byte comparison.
    EXPECT_EQ(WriteGameIni(0, 0), 0);
    EXPECT_EQ(BoxCount(), 1);
    EXPECT_EQ(TestPlatform_ReadFile(folder_ / "Game.ini"), written);
    // TearDown does not restore these globals, so they return to their defaults here.
    SoftModeFlag = 0;
    WindowModeFlag = 1;
}

}  // namespace
