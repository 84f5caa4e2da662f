/*
 * Drives the status overlay one drawn frame at a time on a hand-moved clock, and checks the window
 * caption, the figure it leaves in the system state and the list drawn over the frame while F8 is
 * held. The fixture brings shared globals to a known start; a test then changes the extend rate,
 * the info mode or the loaded data and calls Frame, which moves the clock and draws once. Captions
 * are read back from the window's kept title, the F8 list from the calls the fake graphics
 * recorded. Two tests call the text and sound list helpers directly and draw no frame.
 */
#include "message/MessageInbox.h"
#include "startup/StatusOverlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TvChar.h"
#include "TvWindow.h"
#include "data/MessageFormat.h"
#include "game/message/sound/SoundDatabase.h"
#include "game/picture/FakeGraphics.h"
#include "interpreter/EventRunner.h"
#include "lang/MessageLookup.h"
#include "map/ActiveMap.h"
#include "picture/GraphicLoad.h"
#include "picture/PictureList.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "startup/FrameCounter.h"
#include "startup/FrameLoop.h"
#include "startup/GameClock.h"
#include "common/GameGlobals.h"
#include "common/GameText.h"
#include "startup/InputReplay.h"
#include "startup/InputState.h"

namespace {

// The fake time, moved only by SetUp and Frame, so results do not depend on how fast the machine
// runs.
int32_t OverlayNowMs = 0;
int32_t OverlayMilliseconds() { return OverlayNowMs; }
// Widened before the multiplication: in 32 bits the product would overflow past 2,147,483 ms.
uint64_t OverlayMicroseconds() { return uint64_t(OverlayNowMs) * 1000; }
void OverlayWait(int32_t) {}

class StatusOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        StatusOverlay = Game_StatusOverlay();
        // Captions are UTF-8, as the game sets the library's texts.
        charFormat_ = Tovix::DefaultCharFormat;
        Tovix::Base_SetCharCodeFormat(Tovix::CHAR_CODE_UTF8);
        GameClock = {OverlayMilliseconds, OverlayMicroseconds, OverlayWait};
        OverlayNowMs = 10000;
        // Saved before SetRate overwrites both; TearDown puts them back.
        rates_[0] = Tovix::WindowState.Kept.ExtendRateX;
        rates_[1] = Tovix::WindowState.Kept.ExtendRateY;
        SetRate(1.0);
        RuntimeState = Game_RuntimeState();
        ResetMessageInbox();
        RuntimeState.OverlayState = INFO_MODE_TITLE;
        TestPlayFlag = 0;
    }
    // These globals outlive a test, so they are put back here. The sound manager, the sound name
    // cache, the system database and FrameStampHistory are not in this list: a test that changes
    // one of them must reset it itself.
    void TearDown() override {
        Tovix::WindowState.Kept.ExtendRateX = rates_[0];
        Tovix::WindowState.Kept.ExtendRateY = rates_[1];
        GameClock = LibraryClock;
        Tovix::DefaultCharFormat = charFormat_;
        StatusOverlay = Game_StatusOverlay();
        RuntimeState = Game_RuntimeState();
        ResetMessageInbox();
        SystemState = Game_SystemState();
        GameInput = Game_InputState();
        PictureList.slots.clear();
        PictureImageCache = Game_PictureImageCache();
        LoadedGraphics = Game_LoadedGraphics();
        ActiveMap = Game_ActiveMap();
        ReplayMode = 0;
        TestPlayFlag = 0;
    }
    static void SetRate(double rate) {
        Tovix::WindowState.Kept.ExtendRateX = Tovix::WindowState.Kept.ExtendRateY = rate;
    }
    static std::string Caption() { return WideToUtf8(Tovix::WindowState.Kept.Title); }
    // One drawn frame `ms` later.
    static void Frame(int32_t ms = 16) {
        // The clock moves before the draw, so Frame(0) draws at the same moment as the frame
        // before it.
        OverlayNowMs += ms;
        DrawStatusOverlay();
    }
    double rates_[2] = {};
    int charFormat_ = 0;
};

TEST_F(StatusOverlayTest, LoadTextsAndTheReplayClock) {
    const std::string square = LookupMessageText(u"■"), star = LookupMessageText(u"★");
    // The argument is in microseconds and the tenths are cut, not rounded: 999 gives 0.9ms, not
    // 1.0ms. At 12345 the ten bars stand alone; by 13000 the first square has joined them.
    EXPECT_EQ(FrameLoadText(12345), "12.3ms||||||||||");
    EXPECT_EQ(FrameLoadText(13000), "13.0ms||||||||||" + square);
    EXPECT_EQ(FrameLoadText(999), "0.9ms");
    // Squares every 3 ms up to 24, stars every 5 ms from 30; 21 marks at most.
    std::string marks = "||||||||||";
    for (int i = 0; i < 5; ++i) marks += square;
    EXPECT_EQ(FrameLoadText(40000), "40.0ms" + marks + star + star);
    // The two stars above were never added to `marks`, so these six complete the full row: 10 bars
    // + 5 squares + 6 stars = 21.
    for (int i = 0; i < 6; ++i) marks += star;
    EXPECT_EQ(FrameLoadText(9000000), "9000.0ms" + marks);
    // Sixty frames make a second: 219660 / 60 = 3661 s, which is 1 h 1 min 1 s. A part of a second
    // is dropped, so 59 frames still read as zero.
    EXPECT_EQ(ReplayClockText(219660), "01:01:01");
    EXPECT_EQ(ReplayClockText(59), "00:00:00");
}

TEST_F(StatusOverlayTest, TheScaleNoticeCountsDownThenTheTitleReturns) {
    Frame();
    EXPECT_EQ(Caption(), TitleCaption());
    SetRate(2.0);
    std::vector<std::string> shown;
    // The first step of 0 ms starts the notice at 3. The others draw at 1000, 2000 and 3000 ms
    // after it, so the notice still stands, showing 0, at exactly 3000 ms.
    for (int32_t ms : {0, 1000, 1000, 1000}) {
        Frame(ms);
        shown.push_back(Caption());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{ScaleNoticeCaption(3), ScaleNoticeCaption(2), ScaleNoticeCaption(1),
                                               ScaleNoticeCaption(0)}));
    // 3016 ms after the change the notice is over.
    Frame();
    EXPECT_EQ(Caption(), TitleCaption());
    // While the notice stands the draw rate is not counted into the state.
    StatusOverlay.DrawRate = 33;
    SetRate(3.0);
    Frame(0);
    EXPECT_EQ(Caption(), ScaleNoticeCaption(3));
    // 33 is only a marker: finding it here would mean the frame had copied the draw rate in spite
    // of the notice.
    EXPECT_NE(SystemState.StatusFigure, 33);
    // F8 (another info mode) cancels it at once.
    RuntimeState.OverlayState = INFO_MODE_RATES;
    Frame();
    EXPECT_EQ(Caption(), RateCaption(StatusOverlay.DrawRate, CountFrames(0), SystemState.SkipMode));
    // With the notice gone, the same frame copies the draw rate into the state again.
    EXPECT_EQ(SystemState.StatusFigure, StatusOverlay.DrawRate);
}

TEST_F(StatusOverlayTest, CaptionsByInfoMode) {
    // The draw rate is the frames drawn in the last whole second.
    for (int i = 0; i < 30; ++i) Frame(40);
    // The frames are 40 ms apart, so a span of 1000 ms with both end frames included holds 1000 /
    // 40 + 1 = 26 of them.
    EXPECT_EQ(StatusOverlay.DrawRate, 26);
    EXPECT_EQ(SystemState.StatusFigure, 26);
    // -10 rebuilds the title and becomes 0.
    Tovix::Window_SetTitle("other");
    // The title was set to something else first, so the caption checked below can only come from
    // this frame's rebuild.
    RuntimeState.OverlayState = INFO_MODE_REBUILD_TITLE;
    Frame();
    EXPECT_EQ(Caption(), TitleCaption());
    EXPECT_EQ(RuntimeState.OverlayState, INFO_MODE_TITLE);
    // Test play: the figures caption every fifth drawn frame, with the
    // slowest of the last five updates as the load.
    TestPlayFlag = 1;
    RuntimeState.OverlayState = INFO_MODE_REBUILD_RATES;
    // One update of 12345 microseconds must come out as 12.3ms, and 2500 steps as 2.5k.
    FrameStampHistory[0] = 12345;
    RuntimeState.FrameStepCount = 2500;
    // Fewer than five frames might not reach the one that writes the figures.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(RuntimeState.OverlayState, INFO_MODE_RATES);
    const std::string caption = Caption();
    EXPECT_NE(caption.find("12.3ms<NoSkip>"), std::string::npos) << caption;
    EXPECT_NE(caption.find("(2.5k)"), std::string::npos) << caption;
    // The load text must close the caption: 6 characters of "12.3ms" and 10 bars make the 16
    // compared.
    EXPECT_EQ(caption.substr(caption.size() - 16), "12.3ms||||||||||") << caption;
    FrameStampHistory[0] = 0;
}

// The sound list: entries by their system database name, BGM, BGS and SE in
// turn, only those holding a handle and inside their type's count; then the
// files loaded by name.
TEST_F(StatusOverlayTest, TheOverlaysSoundsAreTheLoadedEntriesThenTheNamedFiles) {
    MakeSoundDatabase(12);
    SystemDatabase.tables[1].entries[4].texts[0] = "BGM/field.ogg";
    SystemDatabase.tables[3].entries[2].texts[0] = "SE/step.wav";
    SystemDatabase.tables[3].entries[7].texts[0] = "SE/door.wav";
    SoundManager = Game_SoundManager();
    // Of the four SE entries, 5 has handle 0 and 40 lies beyond the 12 entries made above, so both
    // drop out. 2 and 7 remain and are listed by entry number, although 7 is given first here.
    SoundManager.EntryHandles[SOUND_KIND_SE] = {{7, 31}, {2, 30}, {5, 0}, {40, 32}};
    SoundManager.EntryHandles[SOUND_KIND_BGM] = {{4, 20}};
    SoundNameCache[1]["Data/SE/named.wav"] = 33;
    const Game_OverlaySounds sounds = LoadedOverlaySounds();
    EXPECT_EQ(sounds.Entries, (std::vector<std::string>{"BGM/field.ogg", "SE/step.wav", "SE/door.wav"}));
    EXPECT_EQ(sounds.Files, (std::vector<std::string>{"Data/SE/named.wav"}));
    SoundManager = Game_SoundManager();
    SoundNameCache[1].clear();
    SystemDatabase = Game_Database();
}

TEST_F(StatusOverlayTest, TheF8OverlayListsWhatIsLoadedAndRunning) {
    FakeGraphics graphics;
    ScreenWidth = 640;
    ScreenHeight = 480;
    TestPlayFlag = 1;
    GameInput.FKeyHeld[FKEY_F8] = 1;
    for (int32_t id : {3, 8}) {
        PictureList.slots.emplace_back();
        InitPictureSlot(PictureList.slots.back());
        PictureList.slots.back().pictureId = id;
    }
    PictureImageCache.names = {"Picture/sun.png"};
    // The number beside each name gives its place in the list: a.png has 0 and must come first,
    // although b.png stands first in the table.
    LoadedGraphics.NameTable = {{"CharaChip/b.png", 1}, {"CharaChip/a.png", 0}};
    // The main runner on map event 5 at line 3, calling common event 12.
    static const std::vector<Game_EventCommand> list(4, EndListCommand());
    Game_EventRunner& main = SystemState.MainRunner;
    // The command list is passed by address and is static, so it outlives the runners, which stay
    // in SystemState until TearDown.
    StartRunnerJob(main, Game_CommandListRef::Of(&list), 5, -1);
    main.Line = 3;
    main.Children.emplace_back();
    main.Children.back().Parent = &main;
    StartRunnerJob(main.Children.back(), Game_CommandListRef::Of(&list), -1, 12);
    main.Children.back().Line = 7;
    Frame();
    const std::vector<std::string>& calls = FakeGraphics::Calls();
    const auto drew = [&](int32_t x, int32_t y, const std::string& text) {
        // Matches the start of a recorded call: position and whole text must agree, while the
        // arguments after the text are left open.
        const std::string prefix = "DrawString(" + std::to_string(x) + "," + std::to_string(y) + "," + text + ",";
        return std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    };
    // The backing covers the whole 640 x 480 screen set above.
    EXPECT_TRUE(std::find(calls.begin(), calls.end(), "DrawRect(0,0,640,480,0,1)") != calls.end());
    const std::string header = LookupMessageText(u"[デバッグデータ]　　[ピクチャ %d(画像数%d)] ｽﾌﾟﾗｲﾄ数 %d / [音声数 %d]");
    EXPECT_TRUE(drew(0, 0, FillTemplate(header.c_str(), {"2", "1", "0", "0"})));
    EXPECT_TRUE(drew(0, 22, LookupMessageText(u"[実行中並列コモン]")));
    EXPECT_TRUE(drew(0, 37, LookupMessageText(u"[実行中イベント]")));
    const std::string chain = LookupMessageText(u"<%s%s%s%s %d行>");
    EXPECT_TRUE(drew(120, 37, FillTemplate(chain.c_str(), {"Ev", "5", "", "", "2"}) + " -> " +
                                  FillTemplate(chain.c_str(), {"", "", LookupMessageText(u" ｺﾓﾝ"), "12", "7"})));
    EXPECT_TRUE(drew(0, 59, LookupMessageText(u"[読込ピクチャ]")));
    // Rows in this column are 12 pixels apart, so the one picture name pushes the sound heading
    // from 71 to 83.
    EXPECT_TRUE(drew(0, 71, "Picture/sun.png"));
    EXPECT_TRUE(drew(0, 83, LookupMessageText(u"[読込サウンド]")));
    EXPECT_TRUE(drew(320, 62, LookupMessageText(u"[読込スプライト]")));
    // Loaded graphics in the order they were loaded.
    EXPECT_TRUE(drew(320, 76, "CharaChip/a.png"));
    EXPECT_TRUE(drew(320, 88, "CharaChip/b.png"));
    EXPECT_TRUE(drew(0, 322, "3,"));
    // Picture ids run along one row, 60 pixels apart, each with a comma after it.
    EXPECT_TRUE(drew(60, 322, "8,"));
    EXPECT_EQ(FakeGraphics::DeadHandleUses(), 0);
    // Without F8 held nothing is drawn over the frame.
    FakeGraphics::Calls().clear();
    // Test play stays on, so the key alone decides that nothing is drawn.
    GameInput.FKeyHeld[FKEY_F8] = 0;
    Frame();
    EXPECT_TRUE(FakeGraphics::Calls().empty());
}

}  // namespace
