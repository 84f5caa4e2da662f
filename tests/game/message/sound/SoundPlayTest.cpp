// Database sounds: loading an entry, the BGM (sampled and MIDI) and the BGS
// chosen, replaced and stopped, and sound effects queued.
#include "game/message/sound/SoundTestWorld.h"

#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"

namespace {

// Fixture with two BGMs, a BGS and an effect already in the database. The BGMs last three seconds,
// long enough for a jump to 2000 ms; the effect has 441 samples, 10 ms at 44100 Hz, so a short Mix
// ends it.
class SoundPlayByEntry : public SoundWorld {
protected:
    void SetUp() override {
        SoundWorld::SetUp();
        Write("BGM/a.wav", Wave(3 * 44100));
        Write("BGM/b.wav", Wave(3 * 44100));
        Write("BGS/wind.wav", Wave(44100));
        Write("SE/ding.wav", Wave(441));
        SetEntry(0, 0, "BGM/a.wav");
        SetEntry(0, 1, "BGM/b.wav");
        SetEntry(1, 0, "BGS/wind.wav");
        SetEntry(2, 0, "SE/ding.wav");
    }
    // Entry -1 stops the BGM; fade counts frames and position is in milliseconds.
    void Bgm(int32_t entry, int32_t fade = 0, int32_t position = 0) {
        PlayOrStopSound(manager_, SOUND_KIND_BGM, entry, fade, position, -1);
    }
    // The lookup adds a 0 for an entry that is not there, so 0 reads as "nothing loaded".
    int32_t Handle(int32_t category, int32_t entry) { return manager_.EntryHandles[category][entry]; }
};

TEST_F(SoundPlayByEntry, LoadReportsAnEmptyNameAMissingFileAndAMidiBgsOrEffect) {
    SetEntry(2, 1, "");
    SetEntry(2, 2, "SE/none.wav");
    SetEntry(1, 1, "BGS/x.MID");
    SetEntry(2, 3, "SE/y.mid");
    SetEntry(1, 2, "BGS/z.Mid");
    // The files exist, so the refusals below come from the names and not from a failed read.
    for (const char* name : {"BGS/x.MID", "SE/y.mid", "BGS/z.Mid"}) Write(name, {'M', 'T', 'h', 'd'});
    EXPECT_FALSE(LoadDatabaseSound(manager_, 2, 1));
    EXPECT_FALSE(LoadDatabaseSound(manager_, 2, 2));
    EXPECT_FALSE(LoadDatabaseSound(manager_, 1, 1));
    EXPECT_FALSE(LoadDatabaseSound(manager_, 2, 3));
    // Mixed case is not a MIDI name here; the bytes just do not decode.
    EXPECT_FALSE(LoadDatabaseSound(manager_, 1, 2));
    const std::string heading = LookupMessageText(u"音声ファイル読み込みエラー");
    // Five loads failed but four windows are expected: BGS/z.Mid fails without one. The type shown
    // is the category plus one, so effects (2) appear as type 3.
    const std::vector<std::vector<std::string>> expected = {
        {heading, FillMessage(LookupMessageText(u"ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d のファイル名を読み込もうとしましたが空欄です。ファイル名を設定してください。"), {"3", "1"}), "@here"},
        {heading, FillMessage(LookupMessageText(u"ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d:%s が見つかりません"), {"3", "2", "SE/none.wav"}), "@here"},
        {LookupMessageText(u"音声ファイル読み込みエラー  BGSにMIDIが設定されています"), "BGS/x.MID", "@here"},
        {LookupMessageText(u"音声ファイル読み込みエラー　SEにMIDIが設定されています"), "SE/y.mid", "@here"},
    };
    EXPECT_EQ(Windows, expected);
    // Nothing to load: no entry, another category, a pool slot, sound off.
    EXPECT_TRUE(LoadDatabaseSound(manager_, 2, -1));
    EXPECT_TRUE(LoadDatabaseSound(manager_, 4, 0));
    EXPECT_TRUE(LoadDatabaseSound(manager_, 2, POOL));
    // With effects switched off, the entry that failed above now returns true and opens no window.
    SEandBGM = 2;
    EXPECT_TRUE(LoadDatabaseSound(manager_, 2, 2));
    EXPECT_EQ(Windows.size(), expected.size());
}

TEST_F(SoundPlayByEntry, TheSameBgmAgainOnlyRestartsAtAPosition) {
    SetEntry(0, 0, "BGM/a.wav", 80);
    Bgm(0);
    const int32_t handle = manager_.BgmHandle;
    Update(2);
    // Half a second is mixed so that the position is no longer 0 and a restart would show.
    Mix(44100 / 2);
    const int64_t before = Tovix::SoundHandle_GetPlayTimeMs(handle);
    // A marker value: the repeated request must write the entry's volume, 80, over it even though
    // the sound itself is left alone.
    RuntimeState.CurrentSoundVolumes[0] = 7;
    Bgm(0);
    EXPECT_EQ(manager_.BgmHandle, handle);
    EXPECT_EQ(Tovix::SoundHandle_GetPlayTimeMs(handle), before);
    EXPECT_EQ(RuntimeState.CurrentSoundVolumes[0], 80);
    Bgm(0, 0, 2000);
    EXPECT_TRUE(Playing(handle));
    EXPECT_NEAR(double(Tovix::SoundHandle_GetPlayTimeMs(handle)), 2000.0, 30.0);
}

TEST_F(SoundPlayByEntry, AStopWithoutFadeDeletesTheBgmAtOnceAndCountsOneFrame) {
    Bgm(0);
    Update(2);
    const int32_t handle = manager_.BgmHandle;
    Bgm(-1);
    EXPECT_FALSE(Alive(handle));
    EXPECT_EQ(Handle(0, 0), 0);
    EXPECT_EQ(SystemState.CurrentBgmId, -1);
    // A fade of 0 still occupies one frame. The first update counts it down to 0, the second
    // clears the fading handle and sets -1, meaning no fade runs.
    EXPECT_EQ(manager_.FadeFramesLeft[0], 1);
    Update();
    EXPECT_EQ(manager_.FadeFramesLeft[0], 0);
    // The number of the deleted sound stays here for one more update, so a fading handle other
    // than 0 does not prove that a sound is alive.
    EXPECT_EQ(manager_.FadingBgmHandle, handle);
    Update();
    EXPECT_EQ(manager_.FadingBgmHandle, 0);
    EXPECT_EQ(manager_.FadeFramesLeft[0], -1);
}

TEST_F(SoundPlayByEntry, ABgmAskedForAgainWhileItFadesOutIsNotCut) {
    Bgm(0);
    Update(2);
    const int32_t a = manager_.BgmHandle;
    Bgm(1, 30);
    const int32_t b = manager_.BgmHandle;
    EXPECT_EQ(manager_.FadingBgmHandle, a);
    Update(3);
    // Entry 0 still owns the handle that is fading, so it is taken back as the current BGM and the
    // two handles swap places. Releasing the fading sound first would delete the one about to
    // play.
    Bgm(0, 30);
    // A plays again from its start, fading in from 0; B fades out.
    EXPECT_TRUE(Alive(a));
    EXPECT_EQ(manager_.BgmHandle, a);
    EXPECT_EQ(manager_.FadingBgmHandle, b);
    EXPECT_EQ(Volume255(a), 0);
    EXPECT_LT(Tovix::SoundHandle_GetPlayTimeMs(a), 20);
    Update(32);
    EXPECT_FALSE(Alive(b));
    // Full volume is 100 times the scale of 2.5, which gives 250.
    EXPECT_EQ(Volume255(a), 250);
}

TEST_F(SoundPlayByEntry, MidiBgmPlaysWithItsKeyShiftAndTempo) {
    Write("BGM/m.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6});
    SetEntry(0, 2, "BGM/m.mid", 50, 120, 30);
    Bgm(0);
    Update(2);
    const int32_t sampled = manager_.BgmHandle;
    TakeMidiCalls();
    Bgm(2, 10);
    EXPECT_TRUE(manager_.BgmIsMidi);
    EXPECT_EQ(manager_.BgmHandle, 0);
    // The sampled BGM fades out while the MIDI one starts, and BgmHandle is 0 because a MIDI BGM
    // has no sound handle.
    EXPECT_EQ(manager_.FadingBgmHandle, sampled);
    EXPECT_EQ(manager_.MidiCurrentItem, 3);
    EXPECT_EQ(manager_.BgmVolume, 50);
    // The master volume drops before Play, so the fade-in starts from silence. Tempo 120 becomes
    // 1.20, item 3 is entry 2, and the entry's 30 reaches Play as 24.
    EXPECT_EQ(TakeMidiCalls(), (std::vector<std::string>{"SetMasterVolume -127", "SetMasterTempo 1.20", "Play 1 3 0 0 24"}));
    EXPECT_EQ(SystemState.BgmFileName, "BGM/m.mid");
    EXPECT_EQ(SystemState.BgmValues[2], 0);
    // Without the MIDI library the entry plays nothing and the BGM goes on.
    Bgm(0);
    MidiAvailable = 0;
    Bgm(2);
    EXPECT_FALSE(manager_.BgmIsMidi);
    // The selection is recorded even though nothing of it can be heard.
    EXPECT_EQ(SystemState.CurrentBgmId, 2);
}

TEST_F(SoundPlayByEntry, AMissingMidiFileLeavesTheBgmThatPlays) {
    SetEntry(0, 1, "BGM/gone.mid");
    // The first play request prepares the MIDI list, so the missing file of entry 1 is reported
    // here, before anyone asks for that entry.
    Bgm(0);
    const int32_t playing = manager_.BgmHandle;
    EXPECT_EQ(manager_.BgmKind[1], -1);
    ASSERT_EQ(Windows.size(), 1u);
    EXPECT_EQ(Windows[0][0], LookupMessageText(u"MIDI読み込みエラー"));
    EXPECT_EQ(Windows[0][1],
              FillMessage(LookupMessageText(u"[初期化]MIDIファイル Type%d-%d:%s が見つかりません\n"), {"1", "1", "BGM/gone.mid"}));
    Bgm(1);
    EXPECT_EQ(SystemState.CurrentBgmId, 1);
    // The entry's kind of -1 keeps the old sound: only the recorded id moves on to 1.
    EXPECT_EQ(manager_.BgmHandle, playing);
    EXPECT_TRUE(Playing(playing));
}

TEST_F(SoundPlayByEntry, SoundOffRecordsTheSelectionOnly) {
    SEandBGM = 1;
    Bgm(3);
    EXPECT_EQ(SystemState.CurrentBgmId, 3);
    EXPECT_EQ(manager_.BgmHandle, 0);
    // 65535 has the same 16 bits as -1 and is recorded as -1, no BGS.
    PlayOrStopSound(manager_, 1, 65535, 0, 0, -1);
    EXPECT_EQ(SystemState.CurrentBgsId, -1);
    SEandBGM = 2;
    PlayOrStopSound(manager_, 2, 0, 0, 0, 0);
    EXPECT_TRUE(manager_.SeQueueHandles.empty());
}

TEST_F(SoundPlayByEntry, BgsStartsSilentAndRefusesANegativeTempo) {
    // A stored volume of 0 plays as 100, and the tempo of -50 is replaced by 100, which leaves the
    // frequency at 44100.
    SetEntry(1, 0, "BGS/wind.wav", 0, -50, 0);
    PlayOrStopSound(manager_, 1, 0, 4, 0, -1);
    const int32_t handle = manager_.BgsHandle;
    EXPECT_TRUE(Playing(handle));
    EXPECT_EQ(Volume255(handle), 0);
    EXPECT_EQ(manager_.BgsTempo, 100);
    EXPECT_EQ(Tovix::SoundHandle_GetFrequency(handle), 44100);
    EXPECT_EQ(SystemState.BgsValues[0], 0);  // the volume as stored
    EXPECT_EQ(manager_.BgsVolume, 100);
    // The same entry again does not restart; a stop fades it out.
    PlayOrStopSound(manager_, 1, 0, 0, 3000, -1);
    EXPECT_EQ(manager_.BgsHandle, handle);
    PlayOrStopSound(manager_, 1, -1, 4, 0, -1);
    EXPECT_EQ(manager_.FadingBgsHandle, handle);
    // Six updates cover the four fade frames and the release that follows them.
    Update(6);
    EXPECT_FALSE(Alive(handle));
}

TEST_F(SoundPlayByEntry, EffectVolumesStayWithinTheEngineScale) {
    SetEntry(2, 0, "SE/ding.wav", 200, 50);
    PlayOrStopSound(manager_, 2, 0, 0, 0, -1);
    ASSERT_EQ(manager_.SeQueueHandles.size(), 1u);
    const int32_t copy = manager_.SeQueueHandles[0];
    // Each effect plays as a copy, so its volume and frequency can change without touching the
    // entry's own sound.
    EXPECT_NE(copy, Handle(2, 0));
    // 200 times 2.5 would be 500, so it is held at 255; below, 10 gives 25.
    EXPECT_EQ(Volume255(copy), 255);
    EXPECT_EQ(Tovix::SoundHandle_GetFrequency(copy), 22050);
    SetEntry(2, 0, "SE/ding.wav", 10, -5);
    PlayOrStopSound(manager_, 2, 0, 0, 0, -1);
    // No update has run, so the first order is still at index 0 and the new one follows it.
    EXPECT_EQ(Volume255(manager_.SeQueueHandles[1]), 25);
    EXPECT_EQ(Tovix::SoundHandle_GetFrequency(manager_.SeQueueHandles[1]), 44100);
    // A failed load queues a silent order; no master volume queues nothing.
    PlayOrStopSound(manager_, 2, 5, 0, 0, 2);
    EXPECT_EQ(manager_.SeQueueHandles[2], 0);
    SystemState.Volumes[1] = 0;
    PlayOrStopSound(manager_, 2, 0, 0, 0, 0);
    EXPECT_EQ(manager_.SeQueueHandles.size(), 3u);
}

TEST_F(SoundPlayByEntry, SystemSoundEffectsAreCopiesOfNamedEntries) {
    PlaySystemSoundEffect(manager_, -1);
    SetEntry(2, 1, "");
    PlaySystemSoundEffect(manager_, 1);
    EXPECT_TRUE(manager_.SeQueueHandles.empty());
    PlaySystemSoundEffect(manager_, 0);
    ASSERT_EQ(manager_.SeQueueKeys, std::vector<int32_t>{-1});
    const int32_t copy = manager_.SeQueueHandles[0];
    Update();
    EXPECT_TRUE(Playing(copy));
    // 2000 samples run past the effect's 441, and the next update finds the copy finished.
    Mix(2000);
    Update();
    // Ended: the copy is deleted, the entry's own sound stays loaded.
    EXPECT_FALSE(Alive(copy));
    EXPECT_TRUE(manager_.SeQueueHandles.empty());
    EXPECT_TRUE(Alive(Handle(2, 0)));
}

}  // namespace
