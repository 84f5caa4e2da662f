#include "message/MessageInbox.h"
#include "startup/TestPlayWindows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Support/TestPlatform.h"
#include "TvInput.h"
#include "data/Database.h"
#include "data/MessageFormat.h"
#include "game/picture/FakeGraphics.h"
#include "interpreter/VariableCommands.h"
#include "interpreter/VariableStore.h"
#include "lang/MessageLookup.h"
#include "picture/PictureList.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "startup/GameClock.h"
#include "common/GameGlobals.h"
#include "startup/InputReplay.h"
#include "startup/InputState.h"

namespace {

// Device key codes the screens' polls see.
constexpr int KEY_SPACE_CONFIRM = 57, KEY_ESCAPE = 1, KEY_DOWN_ARROW = 208, KEY_LEFT_CONTROL = 29;

// The keys held at each poll of a screen: the list's last entry stays.
std::vector<std::vector<int>> ScreenKeys;
size_t ScreenPolls = 0;
int ScreenCopyKeys(uint8_t* table) {
    std::fill(table, table + 256, uint8_t(0));
    if (ScreenKeys.empty()) return 0;
    for (int key : ScreenKeys[std::min(ScreenPolls, ScreenKeys.size() - 1)]) table[key] = 0x80;
    return 0;
}
// Each poll but the one that leaves is followed by a wait.
void ScreenWait(int32_t) { ++ScreenPolls; }
int32_t ScreenMilliseconds() { return int32_t(ScreenPolls * 16); }
uint64_t ScreenMicroseconds() { return ScreenPolls * 16000; }
int ScreenActive() { return 1; }

class TestPlayWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScreenKeys.clear();
        ScreenPolls = 0;
        GameClock = {ScreenMilliseconds, ScreenMicroseconds, ScreenWait};
        InputDevices.WindowActive = ScreenActive;
        InputDevices.CopyKeys = ScreenCopyKeys;
        GameInput = Game_InputState();
        ResetInputPoll();
        TestPlayFlag = 1;
        TileSize = 32;
        ScreenWidth = 640;
        ScreenHeight = 480;
        ScreenMagnification = 1;
        TestPlayWindows = Game_TestPlayWindows();
        RuntimeState = Game_RuntimeState();
        ResetMessageInbox();
        RuntimeState.SceneState = SCENE_STATE_PLAY;
    }
    void TearDown() override {
        GameClock = LibraryClock;
        InputDevices = LibraryInputDevices;
        GameInput = Game_InputState();
        ResetInputPoll();
        // A poll sets the pads' dead zone, which starts the library's input;
        // the library's end, which these tests do not run, would end it.
        Tovix::InputSystem_Terminate();
        TestPlayFlag = 0;
        // The screen as a fresh process has it: a test doubles it.
        TileSize = 32;
        ScreenWidth = 640;
        ScreenHeight = 480;
        ScreenMagnification = 1;
        TestPlayWindows = Game_TestPlayWindows();
        PictureList.slots.clear();
        RuntimeState = Game_RuntimeState();
        ResetMessageInbox();
        SystemState = Game_SystemState();
        SystemDatabase = Game_Database();
        VariableStore = Game_VariableStore();
        TestPlatform_ClearQuit();
    }
    static void AddPictures(int32_t count) {
        PictureList.slots.clear();
        for (int32_t id = 1; id <= count; ++id) {
            PictureList.slots.emplace_back();
            InitPictureSlot(PictureList.slots.back());
            PictureList.slots.back().pictureId = id;
        }
    }
    // A key held before the screen opens is not newly pressed in it.
    static void HoldBeforeOpening(int key) {
        ScreenKeys = {{key}};
        PollInput();
    }
    static bool Drew(int32_t x, int32_t y, const std::string& text) {
        const std::string prefix = "DrawString(" + std::to_string(x) + "," + std::to_string(y) + "," + text + ",";
        const std::vector<std::string>& calls = FakeGraphics::Calls();
        return std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    }
    static std::string Footer(int32_t shown, int32_t count) {
        return FillTemplate(LookupMessageText(u"■■■■  %d / %d ■■■■"), {MessageNumber(shown), MessageNumber(count)});
    }
    static int64_t Veils() {
        const std::vector<std::string>& calls = FakeGraphics::Calls();
        return std::count(calls.begin(), calls.end(), "DrawRect(0,0,640,480,0,1)");
    }
};

TEST_F(TestPlayWindowsTest, PageMaths) {
    EXPECT_EQ(PictureListLineHeight(), 10);
    TileSize = 16;
    EXPECT_EQ(PictureListLineHeight(), 9);
    ScreenMagnification = 2;
    EXPECT_EQ(PictureListLineHeight(), 10);
    EXPECT_EQ(PictureEntriesPerPage(480, 10), 10);
    EXPECT_EQ(PictureEntriesPerPage(480, 9), 12);
    EXPECT_EQ(PictureEntriesPerPage(60, 10), 1);
    EXPECT_EQ(PictureLastPage(0, 10), 0);
    EXPECT_EQ(PictureLastPage(20, 10), 1);
    EXPECT_EQ(PictureLastPage(25, 10), 2);
    EXPECT_EQ(VariableListPageWidth(640), 640);
    EXPECT_EQ(VariableListPageWidth(800), 640);
    EXPECT_EQ(VariableListPageWidth(300), 320);
}

TEST_F(TestPlayWindowsTest, AnEmptyPictureListShowsZeroOfZeroAndConfirmLeaves) {
    FakeGraphics graphics;
    ScreenKeys = {{KEY_SPACE_CONFIRM}};
    ShowPictureListWindow();
    EXPECT_TRUE(Drew(0, 0, LookupMessageText(u"■ピクチャ詳細一覧 (上下キー・ホイールでページ切り替え / キャンセル･Ctrlで抜ける）")));
    EXPECT_TRUE(Drew(0, 460, Footer(0, 0)));
    EXPECT_EQ(ScreenPolls, 0u);
    EXPECT_EQ(TestPlayWindows.PicturePage, 0);
    EXPECT_EQ(TestPlayScreenOpen, 0);
    // Outside test play nothing is drawn.
    FakeGraphics::Calls().clear();
    TestPlayFlag = 0;
    ShowPictureListWindow();
    ShowVariableListWindow(1);
    EXPECT_TRUE(FakeGraphics::Calls().empty());
}

TEST_F(TestPlayWindowsTest, CtrlLeavesAndThePageIsKeptForTheNextOpening) {
    FakeGraphics graphics;
    AddPictures(35);
    ScreenKeys = {{}, {KEY_DOWN_ARROW}, {}, {KEY_DOWN_ARROW}, {}, {KEY_DOWN_ARROW}, {}, {KEY_LEFT_CONTROL}, {}};
    ShowPictureListWindow();
    EXPECT_EQ(TestPlayWindows.PicturePage, 3);
    EXPECT_TRUE(Drew(0, 460, Footer(35, 35)));
    // Fewer pictures now: the last page there is; confirm there leaves and
    // the next opening starts from the first page.
    AddPictures(15);
    FakeGraphics::Calls().clear();
    ScreenPolls = 0;
    ScreenKeys = {{}, {KEY_SPACE_CONFIRM}};
    ShowPictureListWindow();
    EXPECT_TRUE(Drew(0, 460, Footer(15, 15)));
    EXPECT_EQ(TestPlayWindows.PicturePage, 0);
}

// The game reads the cancel key as held: leaving with it must not hand it
// on, so the screen returns once it is let go (a right button and Ctrl
// alike).
TEST_F(TestPlayWindowsTest, EscapeLeavesAndTheGameGoesOnOnceItIsUp) {
    FakeGraphics graphics;
    AddPictures(35);
    ScreenKeys = {{}, {KEY_DOWN_ARROW}, {}, {KEY_ESCAPE}, {KEY_ESCAPE}, {KEY_ESCAPE}, {}};
    ShowPictureListWindow();
    EXPECT_EQ(TestPlayWindows.PicturePage, 1);
    EXPECT_EQ(ScreenPolls, 6u);
    EXPECT_EQ(GameInput.ButtonHeld[BUTTON_CANCEL], 0);
    ScreenPolls = 0;
    ScreenKeys = {{KEY_LEFT_CONTROL}, {KEY_LEFT_CONTROL}, {}};
    ShowPictureListWindow();
    EXPECT_EQ(ScreenPolls, 2u);
    EXPECT_EQ(GameInput.CtrlHeld, 0);
}

TEST_F(TestPlayWindowsTest, AHeldConfirmTurnsAPictureListPageEvery13Polls) {
    FakeGraphics graphics;
    AddPictures(25);
    HoldBeforeOpening(KEY_SPACE_CONFIRM);
    ShowPictureListWindow();
    // Pages at polls 12 and 25; the last page is left at poll 38.
    EXPECT_EQ(ScreenPolls, 38u);
    EXPECT_EQ(Veils(), 3);
    EXPECT_EQ(TestPlayWindows.PicturePage, 0);
}

TEST_F(TestPlayWindowsTest, APictureEntryWithItsMiniature) {
    FakeGraphics graphics;
    AddPictures(1);
    Game_PictureSlot& slot = PictureList.slots[0];
    slot.x = slot.xFrom = 100;
    slot.y = slot.yFrom = 50;
    slot.opacity = slot.opacityFrom = 255;
    slot.pieceWidth = 64;
    slot.pieceHeight = 32;
    slot.sourceName = "Picture/a.png";
    slot.drawnLeft = 100, slot.drawnTop = 50, slot.drawnRight = 164, slot.drawnBottom = 82;
    slot.shownAt = {1, 4, -1, 7};
    DrawPictureListPage({&slot}, 0);
    EXPECT_TRUE(Drew(0, 20,
                     FillTemplate(LookupMessageText(u"■ID: %d / X:%d Y:%d [%s] サイズ=X:%d Y:%d / %s%s"),
                                  {"1", "100", "50", LookupMessageText(u"左上"), "64", "32",
                                   std::string(LookupMessageText(u"ファイル:")) + "Picture/a.png", ""})));
    const std::vector<std::string>& calls = FakeGraphics::Calls();
    const auto called = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) != calls.end(); };
    // The frame is 30 x 640 / 480 + 2 wide; the picture is drawn 16 game
    // pixels to one.
    EXPECT_TRUE(called("DrawRect(500,19,542,51,10197915,0)"));
    EXPECT_TRUE(called("DrawRect(507,23,511,25,13461865,1)"));
    EXPECT_TRUE(called("DrawRect(507,23,511,25,16738665,0)"));
    EXPECT_TRUE(called("DrawLine(0,54,610,54,8355839,1)"));
    EXPECT_EQ(PictureOriginText(1, 4, -1, 7, false), std::string(" Map1 Ev4 / 7") + LookupMessageText(u"行 "));
    EXPECT_EQ(PictureOriginText(-1, 4, 2, -1, true), std::string(" MapEv4") + LookupMessageText(u" コモン") + "2");
}

TEST_F(TestPlayWindowsTest, AQuitWhileAScreenWaitsEndsTheGame) {
    FakeGraphics graphics;
    TestPlatform_PostQuit();
    ShowPictureListWindow();
    EXPECT_EQ(RuntimeState.SceneState, SCENE_STATE_QUIT);
}

class TestPlayVariableList : public TestPlayWindowsTest {
protected:
    void SetUp() override {
        TestPlayWindowsTest::SetUp();
        // Types without entries: they list nothing.
        Game_DatabaseTable empty;
        empty.entries.clear();
        SystemDatabase.tables.assign(24, empty);
        SystemDatabase.types.assign(24, Game_DatabaseType());
    }
    static void Entries(int32_t type, const std::vector<std::string>& names) {
        SystemDatabase.tables[size_t(type)].entries.assign(names.size(), Game_DatabaseData());
        SystemDatabase.types[size_t(type)].dataNames = names;
    }
};

TEST_F(TestPlayVariableList, SectionsAndEntries) {
    Entries(14, {"Gold", "Life"});
    Entries(4, {"Name"});
    InitVariableStore();
    RegisterVariableCommandHandlers();
    WriteVariableInt(2000001, 42);
    WriteVariableString(3000000, "a text longer than thirty-two bytes");
    const std::vector<Game_VariableListLine> lines = VariableListLines();
    std::vector<std::string> texts;
    for (const Game_VariableListLine& line : lines) texts.push_back((line.Title ? "T " : "  ") + line.Text);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         std::string("T ") + LookupMessageText(u"■通常変数-----"), "  ■V0-00:    0(Gold)",
                         "  ■V0-01:   42(Life)", std::string("T ") + LookupMessageText(u"■文字列変数---"),
                         "  ●S00:a text longer than thirty-two by(Name)",
                         std::string("T ") + LookupMessageText(u"■ｼｽﾃﾑ変数-----"),
                         std::string("T ") + LookupMessageText(u"■ｼｽﾃﾑ文字列(読み取り専用)---")}));
}

TEST_F(TestPlayVariableList, TwoColumnsAPageAndAHeldConfirmTurnsThemAfter31Polls) {
    std::vector<std::string> names(200);
    for (size_t i = 0; i < names.size(); ++i) names[i] = "v" + std::to_string(i);
    Entries(14, names);
    InitVariableStore();
    RegisterVariableCommandHandlers();
    FakeGraphics graphics;
    HoldBeforeOpening(KEY_SPACE_CONFIRM);
    ShowVariableListWindow(1);
    // 204 lines: 91 on the first page (its header takes a line), 92 on the
    // next, the rest on the third. The first page turns at poll 30, every
    // later one at the next poll.
    EXPECT_EQ(Veils(), 3);
    EXPECT_EQ(ScreenPolls, 30u);
    EXPECT_TRUE(Drew(320, 0, "■V0-44:    0(v44)"));
    EXPECT_TRUE(Drew(0, 0, "■V0-90:    0(v90)"));
    // The scroll is kept unless F9 opens the list.
    TestPlayWindows.VariableScroll = 100;
    FakeGraphics::Calls().clear();
    ScreenPolls = 0;
    ScreenKeys = {{}, {KEY_ESCAPE}, {}, {KEY_SPACE_CONFIRM}};
    ShowVariableListWindow(0);
    EXPECT_TRUE(Drew(-100, 0, FillTemplate(LookupMessageText(u"Ev%d CommonEv%d %d行"), {"-1", "-1", "0"})));
}

// Escape leaves the list on any page, as it leaves the picture list, and the
// game goes on once it is up; confirm alone used to close it.
TEST_F(TestPlayVariableList, EscapeLeavesOnAnyPage) {
    std::vector<std::string> names(200);
    Entries(14, names);
    InitVariableStore();
    RegisterVariableCommandHandlers();
    FakeGraphics graphics;
    ScreenKeys = {{}, {KEY_ESCAPE}, {KEY_ESCAPE}, {}, {KEY_SPACE_CONFIRM}};
    ShowVariableListWindow(1);
    EXPECT_EQ(Veils(), 1);
    EXPECT_EQ(ScreenPolls, 3u);
    EXPECT_EQ(GameInput.ButtonHeld[BUTTON_CANCEL], 0);
    EXPECT_EQ(RuntimeState.SceneState, SCENE_STATE_PLAY);
}

}  // namespace
