// What start-up asks of the system: the game's own fonts, the interface
// language before Game.dat is read, and the free memory the archive
// pre-load is budgeted from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "StartupTestGame.h"
#include "game/data/TestKeyFile.h"
#include "TvFont.h"
#include "TvPlatform.h"
#ifndef _WIN32
#include "Headless/TvHeadless.h"
#endif
#include "lang/MessageLookup.h"

namespace {

constexpr const char* SERVICES_TEST_FAMILY = "Tovix Test Face";

int32_t ServicesFontFoundAt = -1;
void ServicesFindFont(void*, int32_t frame) {
    if (frame == 1) ServicesFontFoundAt = Tovix::FontName_ExistsChar(SERVICES_TEST_FAMILY, -1);
}

class StartupServices : public StartupTestGame {};

// A font file beside the game's data is registered for the game's process:
// its family is found while the game plays, and is gone after the end.
TEST_F(StartupServices, GameFontIsFoundByItsFamilyWhileTheGamePlays) {
    const std::filesystem::path font = std::filesystem::absolute("test-fonts/TovixTestFace.ttf");
    ASSERT_TRUE(std::filesystem::exists(font)) << font << ": made by the build (tools/testfont)";
    ASSERT_NE(Tovix::FontName_ExistsChar(SERVICES_TEST_FAMILY, -1), 1) << "installed on this system: not a test";
    WriteGame();
    WriteIni("SoftModeFlag=1\r\n");
    std::filesystem::copy_file(font, Folder / "Data" / "Face.ttf");
    ServicesFontFoundAt = -1;
    FrameDriver.AfterFrame = ServicesFindFont;
    FrameDriver.FrameLimit = 2;
    ASSERT_EQ(RunGame(""), GAME_EXIT_NORMAL) << (Boxes.empty() ? "" : Boxes[0]);
    EXPECT_EQ(ServicesFontFoundAt, 1);
    EXPECT_NE(Tovix::FontName_ExistsChar(SERVICES_TEST_FAMILY, -1), 1);
}

// The key file beside the program names the archives' extension: found in
// a program folder whose path is longer than 50 bytes, the game packed as
// Data.pak (extension 2) plays.
TEST_F(StartupServices, KeyFileIsFoundFromADeepProgramFolder) {
    const std::filesystem::path top = Folder;
    Folder = top / "a-program-folder-whose-name-alone-is-longer-than-fifty-bytes";
    ASSERT_GT(Folder.generic_string().size(), 50u);
    WriteGame();
    WriteIni("SoftModeFlag=1\r\n");
    const std::string archive = PackDataFolder();
    Write("Data.pak", std::vector<uint8_t>(archive.begin(), archive.end()));
    const std::string key = TestKeyFile("DeepFolderKey", 2, 7);
    Write("Game.zelk", std::vector<uint8_t>(key.begin(), key.end()));
    FrameDriver.FrameLimit = 2;
    EXPECT_EQ(RunGame(""), GAME_EXIT_NORMAL) << (Boxes.empty() ? "" : Boxes[0]);
    EXPECT_EQ(FrameLoopTurns, 2);
    Folder = top;
}

#ifndef _WIN32

// Sets the locale variables for one test and puts them back.
class LocaleScope {
public:
    explicit LocaleScope(const char* lang) {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(name);
            kept_[Index(name)] = value ? std::optional<std::string>(value) : std::nullopt;
            unsetenv(name);
        }
        setenv("LANG", lang, 1);
    }
    ~LocaleScope() {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const auto& value = kept_[Index(name)];
            if (value) setenv(name, value->c_str(), 1);
            else unsetenv(name);
        }
    }

private:
    static int Index(const std::string& name) { return name == "LC_ALL" ? 0 : name == "LC_MESSAGES" ? 1 : 2; }
    std::optional<std::string> kept_[3];
};

// Before Game.dat is read the messages speak the system's language: a game
// folder that is missing is reported in Japanese on a Japanese system.
TEST_F(StartupServices, StartUpMessagesFollowTheSystemLanguage) {
    const struct {
        const char* Lang;
        const char* Expected;
    } cases[] = {{"ja_JP.UTF-8", "以下のゲームデータのフォルダが見つかりませんでした"},
                 {"C.UTF-8", "The following game data folder was not found"},
                 {"de_DE.UTF-8", "The following game data folder was not found"}};
    for (const auto& c : cases) {
        const LocaleScope locale(c.Lang);
        Boxes.clear();
        EXPECT_EQ(RunGame(""), GAME_EXIT_FAILURE);
        ASSERT_EQ(Boxes.size(), 1u) << c.Lang;
        EXPECT_NE(Boxes[0].find(c.Expected), std::string::npos) << c.Lang << ": " << Boxes[0];
    }
    InterfaceLanguage = 1;
}

// The pre-load budget comes from the free memory the system reports.
TEST_F(StartupServices, FreeMemoryIsTheSystemsFigure) {
    Tovix::Headless_SetMemoryStatus(1ull << 30, 123456789);
    EXPECT_EQ(DefaultSystemCalls.AvailablePhysicalMemory(), 123456789u);
    Tovix::Headless_SetMemoryStatus(Tovix::HEADLESS_TOTAL_MEMORY, Tovix::HEADLESS_AVAILABLE_MEMORY);
}

#endif

}  // namespace
