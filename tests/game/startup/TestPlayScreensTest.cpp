// The test-play screens in the running game: the F8 overlay over the drawn
// frame and the F7 picture list, each kept as the screenshot the player's
// own screenshot key would take. TOVIX_TEST_SHOTS names a folder that
// keeps them, to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "StartupTestGame.h"
#include "TvBaseImage.h"
#include "picture/PictureList.h"
#include "common/GameGlobals.h"
#include "common/GameFolders.h"
#include "startup/InputState.h"
#include "startup/SystemKeys.h"
#include "startup/TestPlayWindows.h"

namespace {

constexpr int SCREENS_F7 = 65, SCREENS_F8 = 66, SCREENS_CTRL = 29;
constexpr int32_t SCREENS_OVERLAY_FRAME = 3, SCREENS_LIST_FRAME = 5;

struct TestPlayScreensSeen {
    std::filesystem::path Overlay, PictureList;
    // From the frame that polls F7 on: waiting for the list's first poll (its
    // page drawn), then its second (Ctrl leaves it).
    enum { IDLE, F7_HELD, LIST_SECOND_POLL, LEFT } ListStep = IDLE;
};
TestPlayScreensSeen ScreensSeen;

// Keeps the screenshot under `name` (in TOVIX_TEST_SHOTS too, when set).
std::filesystem::path KeepScreenshot(const std::string& name) {
    const std::filesystem::path shot = std::filesystem::path(ProgramFolder) / SaveScreenshot({2026, 12, 13, 4, 0, 0});
    const std::filesystem::path kept = std::filesystem::path(ProgramFolder) / name;
    std::filesystem::rename(shot, kept);
    if (const char* folder = std::getenv("TOVIX_TEST_SHOTS")) {
        std::filesystem::copy_file(kept, std::filesystem::path(folder) / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    return kept;
}

uint32_t PixelOf(const std::filesystem::path& path, int x, int y) {
    Tovix::BASEIMAGE image{};
    if (Tovix::BaseImage_Load(path.u16string().c_str(), nullptr, 0, 0, 0, 0, 0, &image, nullptr, nullptr) < 0) return 1;
    const uint32_t rgb = Tovix::BaseImage_GetPixelRgb(&image, x, y) & 0xFFFFFFu;
    Tovix::BaseImage_Release(&image);
    return rgb;
}

class TestPlayScreens : public StartupTestGame {
protected:
    static void Keys(void*, int32_t frame) {
        const int32_t ending = frame + 1;
        HeldKeys[SCREENS_F8] = ending == SCREENS_OVERLAY_FRAME - 1 || ending == SCREENS_OVERLAY_FRAME ? 1 : 0;
        if (ending == SCREENS_LIST_FRAME) HeldKeys[SCREENS_F7] = 1;
        if (ending == SCREENS_LIST_FRAME) ScreensSeen.ListStep = TestPlayScreensSeen::F7_HELD;
        if (ScreensSeen.ListStep == TestPlayScreensSeen::LEFT) HeldKeys[SCREENS_CTRL] = 0;
    }
    static void AfterFrame(void*, int32_t frame) {
        // Pictures for the list: three texts.
        if (frame == 1) ShowTextPictures(1, 3, "Test play", Game_PictureTextArgs());
        if (frame == SCREENS_OVERLAY_FRAME) ScreensSeen.Overlay = KeepScreenshot("overlay.png");
    }
    // The polls of the picture list, which runs inside a frame of its own:
    // the first sees its page drawn, the next leaves with Ctrl.
    static int CopyKeys(uint8_t* table) {
        switch (ScreensSeen.ListStep) {
        case TestPlayScreensSeen::F7_HELD:
            if (TestPlayScreenOpen == 0) break;
            HeldKeys[SCREENS_F7] = 0;
            ScreensSeen.PictureList = KeepScreenshot("picture-list.png");
            ScreensSeen.ListStep = TestPlayScreensSeen::LIST_SECOND_POLL;
            break;
        case TestPlayScreensSeen::LIST_SECOND_POLL:
            HeldKeys[SCREENS_CTRL] = 1;
            ScreensSeen.ListStep = TestPlayScreensSeen::LEFT;
            break;
        case TestPlayScreensSeen::LEFT:
            // Ctrl is let go: the list waits for that before the game goes on.
            HeldKeys[SCREENS_CTRL] = 0;
            break;
        default: break;
        }
        std::copy(std::begin(HeldKeys), std::end(HeldKeys), table);
        return 0;
    }
    void SetUp() override {
        StartupTestGame::SetUp();
        ScreensSeen = TestPlayScreensSeen();
        WriteGame();
        WriteIni("SoftModeFlag=1\r\n");
        FrameDriver.BeforePoll = Keys;
        FrameDriver.AfterFrame = AfterFrame;
        InputDevices.CopyKeys = CopyKeys;
    }
    void TearDown() override {
        HeldKeys[SCREENS_CTRL] = 0;
        StartupTestGame::TearDown();
    }
};

TEST_F(TestPlayScreens, TheF8OverlayAndThePictureListAsShown) {
    FrameDriver.FrameLimit = 7;
    ASSERT_EQ(RunGame("Test_Of_Main"), GAME_EXIT_NORMAL) << (Boxes.empty() ? "" : Boxes[0]);
    ASSERT_FALSE(ScreensSeen.Overlay.empty());
    ASSERT_FALSE(ScreensSeen.PictureList.empty());
    // Both darken the whole screen; the overlay's picture numbers stand on a
    // second veil from y 300 on.
    const uint32_t overlayCorner = PixelOf(ScreensSeen.Overlay, 639, 290);
    EXPECT_LT(overlayCorner & 0xFF, 0x60u) << std::hex << overlayCorner;
    EXPECT_LT(PixelOf(ScreensSeen.PictureList, 639, 479) & 0xFF, 0x60u);
}

// The overlay's lines of running events in the interface language of the
// game: common event 0 runs in parallel and common event 1 starts by itself,
// each waiting long enough to be running while F8 is held.
class TestPlayOverlayLines : public TestPlayScreens {
protected:
    void Play(int8_t language) {
        LanguageByte = language;
        WriteGame();
        const std::string wait = "    arguments 180 10000\n    indent 0\n    arguments 0\n    indent 0\n";
        WriteCommonEvents("common 2\n"
                          "  name parallel\n  trigger 3\n  variable 2000000\n  value 0\n  command 2\n" + wait +
                          "  name auto\n  trigger 33\n  variable 2000000\n  value 0\n  command 2\n" + wait);
        FrameDriver.FrameLimit = SCREENS_OVERLAY_FRAME + 1;
        ASSERT_EQ(RunGame("Test_Of_Main"), GAME_EXIT_NORMAL) << (Boxes.empty() ? "" : Boxes[0]);
        ASSERT_FALSE(ScreensSeen.Overlay.empty());
    }
    // The columns a line of the overlay covers from `top` down, 12 rows: the
    // rightmost pixel of its title's red and the leftmost of its entries'
    // white (-1 when there is none).
    static void Columns(const std::filesystem::path& shot, int top, int* titleRight, int* entriesLeft) {
        Tovix::BASEIMAGE image{};
        ASSERT_GE(Tovix::BaseImage_Load(shot.u16string().c_str(), nullptr, 0, 0, 0, 0, 0, &image, nullptr, nullptr), 0);
        *titleRight = *entriesLeft = -1;
        for (int y = top; y < top + 12; ++y) {
            for (int x = 0; x < 640; ++x) {
                const uint32_t rgb = Tovix::BaseImage_GetPixelRgb(&image, x, y);
                const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
                if (r > 150 && r - g > 60) *titleRight = std::max(*titleRight, x);
                if (r > 150 && g > 150 && b > 150 && (*entriesLeft < 0 || x < *entriesLeft)) *entriesLeft = x;
            }
        }
        Tovix::BaseImage_Release(&image);
    }
};

TEST_F(TestPlayOverlayLines, EnglishTitlesAreNotOverprintedByTheirEntries) {
    Play(1);
    // The parallel commons at y 22 (a title reaching past x 120), the
    // running events 15 pixels below.
    for (int top : {22, 37}) {
        int titleRight = 0, entriesLeft = 0;
        Columns(ScreensSeen.Overlay, top, &titleRight, &entriesLeft);
        if (top == 22) {
            ASSERT_GT(titleRight, 120) << "the English title is no longer than the room it had";
        }
        EXPECT_GT(entriesLeft, titleRight) << top;
    }
}

TEST_F(TestPlayOverlayLines, JapaneseEntriesKeepTheirPlace) {
    Play(0);
    for (int top : {22, 37}) {
        int titleRight = 0, entriesLeft = 0;
        Columns(ScreensSeen.Overlay, top, &titleRight, &entriesLeft);
        EXPECT_LT(titleRight, 120) << top;
        // The entries' first glyph begins within a few pixels of x 120.
        EXPECT_GE(entriesLeft, 120) << top;
        EXPECT_LT(entriesLeft, 126) << top;
    }
}

}  // namespace
