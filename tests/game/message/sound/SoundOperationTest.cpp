// Sounds named by file: the request text, the rotating pool entries, the
// BGM or BGS that already plays, the reset, and the pool's bounds.
#include "game/message/sound/SoundTestWorld.h"

#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"

namespace {

class SoundByName : public SoundWorld {
protected:
    void SetUp() override {
        SoundWorld::SetUp();
        Write("BGM/a.wav", Wave(3 * 44100));
        Write("BGM/b.wav", Wave(3 * 44100));
        Write("BGM/m.mid", {'M', 'T', 'h', 'd'});
        Write("BGS/w.wav", Wave(44100));
        Write("SE/s.wav", Wave(44100));
    }
    int32_t Request(int32_t category, const std::string& name, int32_t fade = 0, int32_t volume = 100,
                    int32_t tempo = 100, int32_t start = 0) {
        return RunSoundOperation(manager_, category, fade, 0, volume, tempo, start, name);
    }
    // A request played as the map and the sound command play it.
    int32_t RequestAndPlay(int32_t category, const std::string& name, int32_t fade = 0, int32_t start = 0) {
        const int32_t entry = Request(category, name, fade, 100, 100, start);
        if (entry != SOUND_OPERATION_DONE) PlayOrStopSound(manager_, category, entry, fade, start, 0);
        return entry;
    }
    static std::string PoolFile(int32_t category, int32_t slot) {
        return SystemDatabase.tables[size_t(category + 1)].entries[size_t(slot)].texts[0];
    }
};

TEST(SoundRequestText, LinesGiveFileVolumeTempoAndLoop) {
    const struct {
        const char* Text;
        bool Usable;
        const char* File;
        int32_t Volume, Tempo, Loop;
    } cases[] = {
        {"BGM/a.ogg", true, "BGM/a.ogg", 90, 110, 7},
        {"BGM/a.ogg\r\n80\r\n120\r\n3000", true, "BGM/a.ogg", 80, 120, 3000},
        {"BGM/a.ogg\n", true, "BGM/a.ogg", 0, 110, 7},
        {"BGM/a.ogg\n 50\n\n", true, "BGM/a.ogg", 50, 100, 0},
        {"BGM/a.ogg\n-5x\n+7\n12\n34", true, "BGM/a.ogg", -5, 7, 12},
        {"ab\n\n99999999999\n-99999999999", true, "ab", 0, INT32_MAX, INT32_MIN},
        {"", false, "", 0, 0, 0},
        {"\nBGM/a.ogg", false, "", 0, 0, 0},
        {"x\n", false, "", 0, 0, 0},
        {"\r\r", false, "", 0, 0, 0},
    };
    for (const auto& c : cases) {
        Game_SoundRequest request{"", 90, 110, 7};
        EXPECT_EQ(ParseSoundRequestText(c.Text, &request), c.Usable) << c.Text;
        if (!c.Usable) continue;
        EXPECT_EQ(request.File, c.File) << c.Text;
        EXPECT_EQ(request.Volume, c.Volume) << c.Text;
        EXPECT_EQ(request.Tempo, c.Tempo) << c.Text;
        EXPECT_EQ(request.Loop, c.Loop) << c.Text;
    }
}

TEST_F(SoundByName, InitializeResetsAndOnlyAsTheWholeName) {
    RequestAndPlay(0, "BGM/a.wav");
    RequestAndPlay(1, "BGS/w.wav");
    const int32_t bgm = manager_.BgmHandle;
    EXPECT_EQ(Request(0, "INITIALIZE"), SOUND_OPERATION_DONE);
    EXPECT_FALSE(Alive(bgm));
    EXPECT_EQ(SystemState.CurrentBgmId, -1);
    EXPECT_EQ(SystemState.CurrentBgsId, -1);
    EXPECT_TRUE(SoundNameCache[0].empty());
    EXPECT_FALSE(manager_.MidiListReady);
    // With a line break it is a file name like any other.
    EXPECT_EQ(Request(2, "INITIALIZE\n"), POOL);
    EXPECT_EQ(SoundNameCache[1].count("Data/INITIALIZE"), 1u);
}

TEST_F(SoundByName, RequestsRotateThroughThePool) {
    EXPECT_EQ(Request(0, "BGM/a.wav"), POOL);
    EXPECT_EQ(Request(0, "BGM/b.wav"), POOL + 1);
    EXPECT_EQ(Request(0, "BGM/a.wav\n70\n\n"), POOL + 2);
    EXPECT_EQ(PoolFile(0, POOL), "");
    EXPECT_EQ(PoolFile(0, POOL + 1), "");
    EXPECT_EQ(PoolFile(0, POOL + 2), "BGM/a.wav");
    EXPECT_EQ(SystemDatabase.tables[1].entries[POOL + 2].ints, (std::vector<int32_t>{70, 100, 0}));
    EXPECT_EQ(RuntimeState.SoundOperationVolume, 70);
    EXPECT_EQ(manager_.EntryHandles[0][POOL], manager_.EntryHandles[0][POOL + 2]);
    EXPECT_EQ(RuntimeState.SoundPoolNext[0], 3);
    for (int i = 0; i < 7; ++i) Request(0, "BGM/b.wav");
    EXPECT_EQ(RuntimeState.SoundPoolNext[0], 0);
    EXPECT_EQ(Request(0, "BGM/a.wav"), POOL);
    // Unusable names leave the pool as it is.
    EXPECT_EQ(Request(0, "x\n"), SOUND_OPERATION_UNUSABLE);
    EXPECT_EQ(Request(0, ""), SOUND_OPERATION_UNUSABLE);
    EXPECT_EQ(RuntimeState.SoundPoolNext[0], 1);
}

TEST_F(SoundByName, ThePlayingBgmChangesOnlyVolumeAndTempo) {
    RequestAndPlay(0, "BGM/a.wav");
    Update(3);
    const int32_t playing = manager_.BgmHandle;
    EXPECT_EQ(Request(0, "BGM/a.wav", 30, 50, 120), SOUND_OPERATION_DONE);
    EXPECT_EQ(manager_.BgmHandle, playing);
    EXPECT_EQ(manager_.FadeFramesTotal[0], 31);
    EXPECT_EQ(manager_.BgmFadeInVolume, 100);
    EXPECT_EQ(manager_.BgmVolume, 50);
    EXPECT_EQ(SystemState.BgmValues[0], 50);
    EXPECT_EQ(SystemState.BgmValues[1], 120);
    EXPECT_EQ(Tovix::SoundHandle_GetFrequency(playing), 52920);
    Update(32);
    EXPECT_EQ(Volume255(playing), 125);
    // A blank tempo line is the ordinary tempo.
    EXPECT_EQ(Request(0, "BGM/a.wav\n100\n"), SOUND_OPERATION_DONE);
    EXPECT_EQ(Tovix::SoundHandle_GetFrequency(playing), 44100);
    // A start position loads it afresh into a pool entry to be played.
    const int32_t entry = RequestAndPlay(0, "BGM/a.wav", 0, 1000);
    EXPECT_GE(entry, POOL);
    EXPECT_NE(manager_.BgmHandle, playing);
    EXPECT_FALSE(Alive(playing));
}

// A, then B, then A again while A still fades out: A is loaded afresh and
// starts from its beginning, fading in, while its old sound fades out.
TEST_F(SoundByName, ABgmAskedForAgainWhileItFadesOutRestarts) {
    RequestAndPlay(0, "BGM/a.wav");
    Update(30);
    const int32_t first = manager_.BgmHandle;
    ASSERT_NE(first, 0);
    RequestAndPlay(0, "BGM/b.wav", 60);
    Update(5);
    EXPECT_EQ(manager_.FadingBgmHandle, first);
    RequestAndPlay(0, "BGM/a.wav", 60);
    const int32_t again = manager_.BgmHandle;
    EXPECT_NE(again, first) << "a sound of its own, started from its beginning";
    EXPECT_EQ(Volume255(again), 0) << "fading in from silence";
    Update(70);
    EXPECT_FALSE(Alive(first)) << "the old sound goes once its fade is cut or ends";
}

TEST_F(SoundByName, AMidiBgmByNameChangesTempoAndRestartsAtAPosition) {
    RequestAndPlay(0, "BGM/m.mid");
    ASSERT_TRUE(manager_.BgmIsMidi);
    EXPECT_EQ(manager_.BgmKind[POOL], 1);
    TakeMidiCalls();
    EXPECT_EQ(Request(0, "BGM/m.mid", 0, 100, 80, 1500), SOUND_OPERATION_DONE);
    const std::vector<std::string> calls = TakeMidiCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].rfind("AddListFromMemory", 0), 0u);
    // The restart keeps no key shift.
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 1, calls.end()),
              (std::vector<std::string>{"SetMasterTempo 0.80", "Stop 0", "Play 1 5 1500 0 0"}));
}

TEST_F(SoundByName, ABgsThatDoesNotLoadWhileNoneCountsAsTheCurrentOne) {
    EXPECT_EQ(Request(1, "BGS/none.wav", 10, 60, 90), SOUND_OPERATION_DONE);
    EXPECT_EQ(manager_.FadeFramesTotal[1], 11);
    EXPECT_EQ(manager_.BgsVolume, 60);
    EXPECT_EQ(manager_.BgsTempo, 90);
    EXPECT_EQ(SystemState.BgsValues[0], 60);
    // Cached as "no sound": asked again it is not read, nor reported, again.
    EXPECT_EQ(Windows.size(), 1u);
    EXPECT_EQ(Request(1, "BGS/none.wav"), SOUND_OPERATION_DONE);
    EXPECT_EQ(Windows.size(), 1u);
    // The BGS that plays by name refuses a tempo below 0.
    RequestAndPlay(1, "BGS/w.wav");
    EXPECT_EQ(Request(1, "BGS/w.wav", 0, 100, -20), SOUND_OPERATION_DONE);
    EXPECT_EQ(manager_.BgsTempo, 100);
    EXPECT_EQ(Tovix::SoundHandle_GetFrequency(manager_.BgsHandle), 44100);
}

TEST_F(SoundByName, AnEffectStillPlayingWhenItsSlotIsReusedPlaysOn) {
    ASSERT_EQ(RequestAndPlay(2, "SE/s.wav"), POOL);
    Update();
    const int32_t first = manager_.SeQueueHandles[0];
    ASSERT_TRUE(Playing(first));
    Write("SE/t.wav", Wave(441));
    for (int i = 1; i < SOUND_POOL_SLOTS; ++i) Request(2, "SE/t.wav");
    Write("SE/u.wav", Wave(441));
    EXPECT_EQ(Request(2, "SE/u.wav"), POOL);
    EXPECT_EQ(manager_.SeKeepHandles, std::vector<int32_t>{first});
    EXPECT_TRUE(Playing(first));
    StopSoundEffects(manager_, 0);
    EXPECT_FALSE(Playing(first));
    EXPECT_TRUE(manager_.SeKeepHandles.empty());
}

TEST_F(SoundByName, TooFewEntriesForAPoolRefuseTheRequest) {
    RuntimeState.SoundPoolBase[0] = -11;
    RuntimeState.SoundPoolNext[0] = 3;
    EXPECT_EQ(Request(0, "BGM/a.wav"), SOUND_OPERATION_UNUSABLE);
    ASSERT_EQ(Windows.size(), 1u);
    EXPECT_EQ(Windows[0][1], FillMessage(LookupMessageText(u"ｻｳﾝﾄﾞ:ﾌｧｲﾙ名指定で使う予約枠がありません（ｼｽﾃﾑDBﾀｲﾌﾟ%dのデータが10個未満です）"), {"1"}));
    EXPECT_EQ(RuntimeState.SoundPoolNext[0], 3);
    EXPECT_TRUE(SoundNameCache[0].empty());
    // A type shorter than its pool (a test-play reload shrank it) grows to
    // the slot; a slot number out of 0-9 is taken modulo 10.
    SystemDatabase.tables[3].entries.resize(5);
    RuntimeState.SoundPoolNext[2] = 13;
    EXPECT_EQ(Request(2, "SE/s.wav"), POOL + 3);
    EXPECT_EQ(SystemDatabase.tables[3].entries.size(), size_t(POOL + 4));
    EXPECT_EQ(PoolFile(2, POOL + 3), "SE/s.wav");
}

TEST_F(SoundByName, VolumesAndTemposSetFromOutside) {
    RequestAndPlay(0, "BGM/a.wav");
    Update(3);
    const int32_t playing = manager_.BgmHandle;
    // A script's volume: a three-frame move from the old target.
    SetSoundVolumeSetting(manager_, 0, 50);
    EXPECT_EQ(manager_.FadeFramesLeft[0], 3);
    EXPECT_EQ(manager_.BgmFadeInVolume, 100);
    EXPECT_EQ(manager_.BgmVolume, 50);
    EXPECT_EQ(RuntimeState.CurrentSoundVolumes[0], 50);
    // A new master volume while that move runs keeps its frames.
    ApplyMasterVolume(manager_, 0, 40);
    EXPECT_EQ(manager_.BgmVolume, 20);
    EXPECT_EQ(manager_.FadeFramesLeft[0], 3);
    Update(4);
    EXPECT_EQ(Volume255(playing), 50);
    ApplyMasterVolume(manager_, 0, 100);
    EXPECT_EQ(manager_.FadeFramesTotal[0], 1);
    EXPECT_EQ(manager_.FadeFramesLeft[0], 0);
    SetSoundTempo(manager_, 0, 150);
    EXPECT_EQ(SoundTempo(manager_, 0), 150);
    EXPECT_EQ(Tovix::SoundHandle_GetFrequency(playing), 66150);
    // The map takes the by-name request's volume for the BGS and applies it
    // at the next update, a running fade or not.
    RequestAndPlay(1, "BGS/w.wav\n70", 30);
    ApplyMapSoundVolume(manager_, 1, true);
    EXPECT_EQ(RuntimeState.CurrentSoundVolumes[1], 70);
    EXPECT_EQ(manager_.BgsVolume, 70);
    EXPECT_EQ(manager_.FadeFramesLeft[1], 0);
    Update();
    EXPECT_EQ(Volume255(manager_.BgsHandle), 175);
    // A MIDI BGM's tempo goes to the library.
    RequestAndPlay(0, "BGM/m.mid");
    TakeMidiCalls();
    SetSoundTempo(manager_, 0, 90);
    EXPECT_EQ(TakeMidiCalls(), std::vector<std::string>{"SetMasterTempo 0.90"});
}

TEST_F(SoundByName, ABgmSlotWithoutSoundIsReportedUnlessThereIsNoDevice) {
    EXPECT_EQ(RequestAndPlay(0, "BGM/none.wav"), POOL);
    ASSERT_EQ(Windows.size(), 2u);
    EXPECT_EQ(Windows[1][0], LookupMessageText(u"サウンドデータを正常に読み込めませんでした"));
    EXPECT_EQ(SystemState.CurrentBgmId, -1);
    // No sound device: nothing loads, and that is not the game's fault.
    Tovix::SoundSystem_Terminate();
    Windows.clear();
    EXPECT_EQ(RequestAndPlay(0, "BGM/a.wav"), POOL + 1);
    EXPECT_TRUE(Windows.empty());
    EXPECT_EQ(SystemState.CurrentBgmId, -1);
}

}  // namespace
