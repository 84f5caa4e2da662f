#include "startup/SystemKeys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "data/BasicInfo.h"
#include "data/DatabaseAccess.h"
#include "lang/MessageLookup.h"
#include "common/GameGlobals.h"
#include "startup/WindowCaption.h"
#ifndef _WIN32
#include "Headless/TvHeadless.h"
#endif
#include "StartupTestGame.h"
#include "TvBaseImage.h"
#include "TvGraphics.h"
#include "TvWindow.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "startup/DebugLogWindow.h"
#include "common/FileHelpers.h"
#include "common/GameText.h"
#include "startup/GameIni.h"

namespace {

TEST(SystemKeyRules, WindowSizeStepsThenMaximisesOnAFullHdDesktop) {
    ScreenWidth = 640;
    ScreenHeight = 480;
    int32_t next = 0;
    EXPECT_EQ(ChooseWindowStep(1920, 1080, 1.0, false, &next), WINDOW_STEP_NEXT_SIZE);
    EXPECT_EQ(next, 2);
    // 3x would need 1,926.4 x 1,444.8.
    EXPECT_EQ(ChooseWindowStep(1920, 1080, 2.0, false, &next), WINDOW_STEP_MAXIMISE);
    EXPECT_EQ(ChooseWindowStep(1920, 1080, 2.0, true, &next), WINDOW_STEP_RESTORE_SAME);
}

TEST(SystemKeyRules, OverlayCyclesFromHiddenAndScreenshotsAreNamedByTheClock) {
    int32_t state = -10;
    std::vector<int32_t> seen;
    for (int i = 0; i < 4; ++i) seen.push_back(state = NextOverlayState(state));
    EXPECT_EQ(seen, (std::vector<int32_t>{-1, 0, 1, 0}));
    EXPECT_EQ(ScreenshotFileName({2023, 1, 28, 15, 4, 5}), "ScreenShot_2023_0128_15_04_05.png");
}

TEST(SystemKeyRules, CaptionAndGauge) {
    InterfaceLanguage = 1;
    BasicInfo = Game_BasicInfo();
    BasicInfo.Texts[BASIC_TEXT_TITLE] = "Quest<SOFT>";
    const std::string caption = WindowCaptionText(-1);
    EXPECT_EQ(caption.find("<SOFT>"), std::string::npos);
    EXPECT_EQ(caption.rfind("Quest", 0), 0u);
    SoftModeFlag = 1;
    const std::string gauge = WindowCaptionText(2);
    SoftModeFlag = 0;
    const std::string filled = LookupMessageText(u"■ ");
    const std::string empty = LookupMessageText(u"□ ");
    EXPECT_NE(gauge.find(filled + filled + empty + empty), std::string::npos) << gauge;
    EXPECT_NE(gauge.find(LookupMessageText(u"【ソフトウェアモード】")), std::string::npos) << gauge;
    BasicInfo = Game_BasicInfo();
}

}  // namespace

// ---- the keys in the running game, on the headless window ----
// (Its desktop is known and it keeps the presented frame; a real window's
// desktop is the machine's.)
#ifndef _WIN32

namespace {

// Device key codes of the function keys the tests press.
constexpr int SYSKEY_F3 = 61, SYSKEY_F4 = 62, SYSKEY_F5 = 63, SYSKEY_F11 = 87;

// Presses the key of each scripted frame (numbered as the frames end) for
// that frame alone (confirm, as
// the fixture holds it, stays held) and notes the window after each frame.
struct SysKeyWindowNote {
    double Rate;
    int LibraryMaximised;
    int32_t GameMaximised;
    int32_t SkipMode;
    float DrawShare;
    int32_t DebugLogOpen;
};
std::map<int32_t, int> SysKeyScript;
std::map<int32_t, SysKeyWindowNote> SysKeyNotes;

void SysKeyNote(void*, int32_t frame) {
    SysKeyNotes[frame] = {Tovix::Window_GetExtendRate(nullptr, nullptr), Tovix::WindowState.Maximised,
                          WindowMaximised, SkipModeSetting, SystemState.DrawShare, DebugLogWindowOpen};
}

class SystemKeysInGame : public StartupTestGame {
protected:
    // Before the poll of the turn that ends as frame `frame` + 1.
    static void SysKeyPress(void*, int32_t frame) {
        for (const auto& entry : SysKeyScript) HeldKeys[entry.second] = 0;
        const auto key = SysKeyScript.find(frame + 1);
        if (key != SysKeyScript.end()) HeldKeys[key->second] = 1;
    }
    void SetUp() override {
        StartupTestGame::SetUp();
        SysKeyScript.clear();
        SysKeyNotes.clear();
        WriteGame();
        Game_IniValues ini;
        ini.SoftModeFlag = 1;
        WriteIni(FormatGameIniText(ini));
        FrameDriver.BeforePoll = SysKeyPress;
        FrameDriver.AfterFrame = SysKeyNote;
    }
    int32_t Play(int32_t frames, const char* commandLine = "") {
        FrameDriver.FrameLimit = frames;
        return RunGame(commandLine);
    }
};

TEST_F(SystemKeysInGame, WindowSizeStepsMaximisesThroughTheWindowAndRestores) {
    // 640 x 480 on the 1920 x 1080 desktop: 2x, then the maximised window
    // (3x does not fit), then 1x; F11 in a window maximises and restores.
    SysKeyScript = {{2, SYSKEY_F4}, {4, SYSKEY_F4}, {6, SYSKEY_F4}, {8, SYSKEY_F11}, {10, SYSKEY_F11}};
    ASSERT_EQ(Play(12), GAME_EXIT_NORMAL) << (Boxes.empty() ? "" : Boxes[0]);
    // After each frame: whether the window is maximised and, when not, its
    // extend rate (a maximised window's rate is the one that fills it); the
    // game's flag follows the window's own, so the message hook saw the
    // system command.
    const struct {
        int32_t Frame;
        double Rate;
        int Maximised;
    } expected[] = {{1, 1.0, 0}, {2, 2.0, 0}, {4, 0.0, 1}, {6, 1.0, 0}, {8, 0.0, 1}, {10, 1.0, 0}};
    for (const auto& e : expected) {
        const SysKeyWindowNote& noted = SysKeyNotes.at(e.Frame);
        if (!e.Maximised) {
            EXPECT_DOUBLE_EQ(noted.Rate, e.Rate) << "frame " << e.Frame;
        }
        EXPECT_EQ(noted.LibraryMaximised, e.Maximised) << "frame " << e.Frame;
        EXPECT_EQ(noted.GameMaximised, e.Maximised) << "frame " << e.Frame;
    }
    EXPECT_EQ(Tovix::WindowState.Kept.WindowModeFlag, 1);
}

TEST_F(SystemKeysInGame, FrameSkipCyclesAndTheLevelSurvivesInGameIni) {
    SysKeyScript = {{2, SYSKEY_F5}, {4, SYSKEY_F5}, {6, SYSKEY_F5}, {8, SYSKEY_F5}};
    ASSERT_EQ(Play(10), GAME_EXIT_NORMAL);
    EXPECT_EQ(SysKeyNotes.at(2).SkipMode, 1);
    EXPECT_FLOAT_EQ(SysKeyNotes.at(2).DrawShare, 0.5f);
    EXPECT_EQ(SysKeyNotes.at(4).SkipMode, 2);
    EXPECT_FLOAT_EQ(SysKeyNotes.at(4).DrawShare, 0.25f);
    EXPECT_EQ(SysKeyNotes.at(6).SkipMode, 0);
    EXPECT_FLOAT_EQ(SysKeyNotes.at(6).DrawShare, 1.0f);
    EXPECT_EQ(SysKeyNotes.at(8).SkipMode, 1);
    EXPECT_EQ(ParseGameIniText(TestPlatform_ReadFile(Folder / "Game.ini")).FrameSkip, 1);
    SkipModeSetting = 0;
}

// F11 in test play reads the system and user databases again (the notice
// says so) and keeps the changeable database: the running game's values.
struct SysKeyReloadNote {
    int32_t ChangeableCell;
    std::string UserName;
};
std::map<int32_t, SysKeyReloadNote> SysKeyReloadNotes;
void SysKeyChangeBeforeReload(void*, int32_t frame) {
    if (frame == 2) {
        SetDatabaseInt(ChangeableDatabase, 0, 0, 0, 77);
        // The author edits the user database while the game runs.
        const std::filesystem::path data = std::filesystem::path(ProgramFolder) / "Data/BasicData";
        for (const char* extension : {".dat", ".project"}) {
            std::filesystem::copy_file(data / (std::string("Edited") + extension), data / (std::string("DataBase") + extension),
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
    SysKeyReloadNotes[frame] = {GetDatabaseInt(ChangeableDatabase, 0, 0, 0), GetDatabaseDataName(UserDatabase, 0, 0, 0)};
}

TEST_F(SystemKeysInGame, DataReloadInTestPlayKeepsTheChangeableDatabase) {
    WriteDatabase("DataBase", "version 194\ntable 1\n  fields\n  entry 1\n    texts 0\n"
                              "type 1\n  name U\n  dataNames 1\n    - First\n");
    WriteDatabase("CDataBase", "version 194\ntable 1\n  fields 1000\n  entry 1\n    ints 5\n    texts 0\n"
                               "type 1\n  name C\n  fieldNames 1\n    - value\n");
    WriteDatabase("Edited", "version 194\ntable 1\n  fields\n  entry 1\n    texts 0\n"
                            "type 1\n  name U\n  dataNames 1\n    - Edited\n");
    SysKeyReloadNotes.clear();
    FrameDriver.AfterFrame = SysKeyChangeBeforeReload;
    SysKeyScript = {{4, SYSKEY_F11}};
    ASSERT_EQ(Play(5, "Test_Of_Main"), GAME_EXIT_NORMAL) << (Boxes.empty() ? "" : Boxes[0]);
    EXPECT_EQ(SysKeyReloadNotes.at(1).ChangeableCell, 5);
    EXPECT_EQ(SysKeyReloadNotes.at(3).UserName, "First");
    EXPECT_EQ(SysKeyReloadNotes.at(4).UserName, "Edited");
    EXPECT_EQ(SysKeyReloadNotes.at(4).ChangeableCell, 77);
    EXPECT_EQ(SysKeyReloadNotes.at(5).ChangeableCell, 77);
}

TEST_F(SystemKeysInGame, DebugLogWindowTogglesWithF3InTestPlayOnly) {
    SysKeyScript = {{2, SYSKEY_F3}, {4, SYSKEY_F3}, {6, SYSKEY_F3}};
    ASSERT_EQ(Play(8, "Test_Of_Main"), GAME_EXIT_NORMAL);
    EXPECT_EQ(SysKeyNotes.at(2).DebugLogOpen, 1);
    EXPECT_EQ(SysKeyNotes.at(4).DebugLogOpen, 0);
    EXPECT_EQ(SysKeyNotes.at(6).DebugLogOpen, 1);
    // The end of the program closes it.
    EXPECT_EQ(DebugLogWindowOpen, 0);

    SysKeyNotes.clear();
    FrameLoopTurns = 0;
    ASSERT_EQ(Play(4), GAME_EXIT_NORMAL);
    EXPECT_EQ(SysKeyNotes.at(2).DebugLogOpen, 0);
}

// The screenshot is the frame the next present shows, pixel for pixel.
std::filesystem::path SysKeyShotPath;
bool SysKeyShotCompared = false;
void SysKeyTakeShot(void*, int32_t frame) {
    if (frame != 3) return;
    // Marks of four colours over the drawn frame, so the pixels compared
    // are not one plain colour.
    const uint32_t colours[4] = {Tovix::ColorCode_FromRgb(255, 0, 0), Tovix::ColorCode_FromRgb(0, 255, 0),
                                 Tovix::ColorCode_FromRgb(0, 0, 255), Tovix::ColorCode_FromRgb(200, 120, 40)};
    for (int i = 0; i < 4; ++i) Tovix::Graphics_DrawShape_Rect(10 + 150 * i, 20 + 90 * i, 130 + 150 * i, 70 + 90 * i, colours[i], 1);
    const std::string name = SaveScreenshot({2023, 1, 28, 15, 4, 5});
    SysKeyShotPath = std::filesystem::path(ProgramFolder) / name;
}
// The present at the start of the turn after frame 3.
void SysKeyCompareShot(void*, int32_t frame) {
    if (frame != 3 || SysKeyShotPath.empty()) return;
    SysKeyShotCompared = true;
    Tovix::BASEIMAGE shot{};
    ASSERT_GE(Tovix::BaseImage_Load(SysKeyShotPath.u16string().c_str(), nullptr, 0, 0, 0, 0, 0, &shot, nullptr,
                                    nullptr),
              0);
    const Tovix::HEADLESS_FRAME& shown = Tovix::Headless_GetFrame();
    ASSERT_EQ(shot.Width, shown.Present.Width);
    ASSERT_EQ(shot.Height, shown.Present.Height);
    ASSERT_EQ(shown.Present.ColorBits, 32);
    int64_t differing = 0;
    const auto* pixels = reinterpret_cast<const uint32_t*>(shown.Pixels.data());
    for (int y = 0; y < shot.Height; ++y) {
        for (int x = 0; x < shot.Width; ++x) {
            const uint32_t presented = pixels[size_t(y) * size_t(shot.Width) + size_t(x)] & 0xFFFFFFu;
            if ((Tovix::BaseImage_GetPixelRgb(&shot, x, y) & 0xFFFFFFu) != presented) ++differing;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(Tovix::BaseImage_GetPixelRgb(&shot, 160 + 50, 110 + 20) & 0xFFFFFFu, 0x00FF00u);
    Tovix::BaseImage_Release(&shot);
}

TEST_F(SystemKeysInGame, ScreenshotHoldsTheFrameThatIsShownNext) {
    SysKeyShotPath.clear();
    SysKeyShotCompared = false;
    FrameDriver.AfterFrame = SysKeyTakeShot;
    FrameDriver.Presented = SysKeyCompareShot;
    ASSERT_EQ(Play(6), GAME_EXIT_NORMAL);
    EXPECT_EQ(SysKeyShotPath.filename(), "ScreenShot_2023_0128_15_04_05.png");
    EXPECT_TRUE(SysKeyShotCompared);
}


// Print Screen as only the system reports it (the keyboard device never shows
// it held): a screenshot while the game lets that key through, none while the
// key enable table holds it back.
bool SysKeyPrintScreenEnabled = true;
int SysKeyWaitReads = 0;
void SysKeyHoldPrintScreen(void*, int32_t frame) {
    GameInput.KeyEnabled[INPUT_KEY_PRINT_SCREEN] = SysKeyPrintScreenEnabled ? 1 : 0;
    Tovix::Headless_SetPrintScreenDown(frame + 1 == 3);
}
// After its notice the screenshot waits until every key of the library's
// own keyboard is up and then for one to be pressed (the harness's held keys
// reach only the game's input seam): the player presses Space a few reads
// after the window says it is taking the picture, and the game goes on.
constexpr int SYS_KEY_SPACE = 57;
constexpr int SYS_KEY_PRESS_READ = 10;
uint32_t SysKeyWaitClock() {
    static uint32_t now = 0;
    const std::u16string waiting = Utf8ToWideText(LookupMessageText(u"スクリーンショット撮影中です、しばらくお待ち下さい"));
    if (waiting == Tovix::Headless_GetWindowTitle() && ++SysKeyWaitReads == SYS_KEY_PRESS_READ) {
        Tovix::Headless_SetKey(SYS_KEY_SPACE, 1);
    }
    return ++now;
}
std::vector<std::filesystem::path> SysKeyScreenshots() {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(ProgramFolder)) {
        if (entry.path().filename().string().rfind("ScreenShot_", 0) == 0) found.push_back(entry.path());
    }
    return found;
}

TEST_F(SystemKeysInGame, PrintScreenTheSystemReportsTakesAScreenshotWhileTheKeyIsEnabled) {
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "held back");
        SysKeyPrintScreenEnabled = enabled;
        SysKeyWaitReads = 0;
        FrameLoopTurns = 0;
        FrameDriver.BeforePoll = SysKeyHoldPrintScreen;
        Tovix::Headless_SetInputClock(SysKeyWaitClock);
        const int32_t exit = Play(5);
        Tovix::Headless_SetInputClock(nullptr);
        Tovix::Headless_SetPrintScreenDown(false);
        Tovix::Headless_SetKey(SYS_KEY_SPACE, 0);
        EXPECT_EQ(exit, GAME_EXIT_NORMAL);
        const auto shots = SysKeyScreenshots();
        EXPECT_EQ(shots.size(), enabled ? 1u : 0u);
        EXPECT_EQ(SysKeyWaitReads > 0, enabled);
        for (const auto& shot : shots) std::filesystem::remove(shot);
    }
}

}  // namespace
#endif
