// The sound manager's record: sizing from the database, and the releases of
// cached sounds with the sound that plays kept.
#include "game/message/sound/SoundTestWorld.h"

namespace {

class SoundManagerRecord : public SoundWorld {
protected:
    // Entry `entry` of the category loaded from a one-second tone.
    int32_t Loaded(int32_t category, int32_t entry, const std::string& file) {
        Write(file, Wave(44100));
        SetEntry(category, entry, file);
        EXPECT_TRUE(LoadDatabaseSound(manager_, category, entry));
        return EntryHandle(category, entry);
    }
    int32_t EntryHandle(int32_t category, int32_t entry) {
        const auto found = manager_.EntryHandles[category].find(entry);
        return found != manager_.EntryHandles[category].end() ? found->second : 0;
    }
};

TEST_F(SoundManagerRecord, BgmKindsFollowTheBgmCount) {
    EXPECT_EQ(manager_.BgmKind.size(), size_t(ENTRIES + 20));
    EXPECT_EQ(manager_.VolumeScale, 2.5);
    // No BGM type, or one without entries: 19 kinds.
    SystemDatabase.tables[1].entries.clear();
    SizeSoundTables(manager_);
    EXPECT_EQ(manager_.BgmKind.size(), size_t(19));
    SystemDatabase.tables.resize(1);
    SizeSoundTables(manager_);
    EXPECT_EQ(manager_.BgmKind.size(), size_t(19));
}

TEST_F(SoundManagerRecord, TheSoundThatPlaysIsNeverReleasedByEntryOrByValue) {
    SetEntry(0, 0, "BGM/a.wav");
    Write("BGM/a.wav", Wave(44100));
    PlayOrStopSound(manager_, 0, 0, 0, 0, -1);
    const int32_t bgm = manager_.BgmHandle;
    ASSERT_NE(bgm, 0);
    // The same handle under another category's entry is kept as well.
    manager_.EntryHandles[2][1] = bgm;
    EXPECT_FALSE(ReleaseSoundEntry(manager_, 0, 0));
    EXPECT_FALSE(ReleaseSoundEntry(manager_, 2, 1));
    EXPECT_FALSE(ReleaseSoundEntry(manager_, 1, 0));  // nothing loaded there
    EXPECT_FALSE(ReleaseSoundEntry(manager_, 3, 0));
    EXPECT_FALSE(ReleaseSoundEntry(manager_, 0, -1));
    SoundNameCache[0]["Data/BGM/a.wav"] = bgm;
    ReleaseCachedSound(manager_, 0, bgm);
    EXPECT_EQ(SoundNameCache[0].count("Data/BGM/a.wav"), 1u);
    // As BGS it is looked for in the BGS table, not found, not released;
    // its name goes all the same.
    ReleaseCachedSound(manager_, 1, bgm);
    EXPECT_TRUE(Alive(bgm));
    EXPECT_EQ(SoundNameCache[0].count("Data/BGM/a.wav"), 0u);
    manager_.EntryHandles[2][1] = 0;
}

TEST_F(SoundManagerRecord, ReleasingAnEntryForgetsItsLoopPointsAndItsPoolName) {
    Write("BGM/t.wav", Wave(44100, "LOOPSTART=500 LOOPLENGTH=300"));
    SetEntry(0, 1, "BGM/t.wav");
    ASSERT_TRUE(LoadDatabaseSound(manager_, 0, 1));
    const int32_t tagged = EntryHandle(0, 1);
    EXPECT_EQ(manager_.LoopStartSamples[tagged], 500);
    EXPECT_TRUE(ReleaseSoundEntry(manager_, 0, 1));
    EXPECT_FALSE(Alive(tagged));
    EXPECT_EQ(EntryHandle(0, 1), 0);
    // A handle made later with the same number starts without them.
    EXPECT_EQ(manager_.LoopStartSamples.count(tagged), 0u);
    EXPECT_EQ(manager_.LoopEndSamples.count(tagged), 0u);
    EXPECT_EQ(manager_.BaseFrequency.count(tagged), 0u);

    // A pool entry also takes its file's name-cache entry along.
    Write("BGM/p.wav", Wave(4410));
    const int32_t slot = RunSoundOperation(manager_, 0, 0, 0, 100, 100, 0, "BGM/p.wav");
    ASSERT_EQ(slot, POOL);
    const int32_t pooled = EntryHandle(0, slot);
    ASSERT_NE(pooled, 0);
    EXPECT_TRUE(ReleaseSoundEntry(manager_, 0, slot));
    EXPECT_FALSE(Alive(pooled));
    EXPECT_EQ(SoundNameCache[0].count("Data/BGM/p.wav"), 0u);
}

TEST_F(SoundManagerRecord, StopAllSoundsKeepsBusyEffectsOrReleasesEverything) {
    const int32_t playing = Loaded(2, 0, "SE/a.wav");
    const int32_t queued = Loaded(2, 1, "SE/b.wav");
    const int32_t idle = Loaded(1, 0, "BGS/c.wav");
    Tovix::SoundHandle_Play(playing, Tovix::SOUND_PLAY_BACKGROUND, 1);
    PlayOrStopSound(manager_, 2, 1, 30, 0, 0);  // waits 30 frames in the queue
    SoundNameCache[1]["Data/SE/a.wav"] = playing;
    SoundNameCache[0]["Data/BGS/c.wav"] = idle;
    StopAllSounds(manager_, false);
    EXPECT_TRUE(Alive(playing));
    EXPECT_TRUE(Alive(queued));
    EXPECT_FALSE(Alive(idle));
    EXPECT_EQ(EntryHandle(1, 0), 0);
    EXPECT_EQ(SoundNameCache[0].count("Data/BGS/c.wav"), 0u);
    EXPECT_EQ(SoundNameCache[1].count("Data/SE/a.wav"), 1u);

    StopAllSounds(manager_, true);
    EXPECT_FALSE(Alive(playing));
    EXPECT_FALSE(Alive(queued));
    EXPECT_TRUE(SoundNameCache[0].empty());
    EXPECT_TRUE(SoundNameCache[1].empty());
    EXPECT_TRUE(manager_.BaseFrequency.empty());
}

TEST_F(SoundManagerRecord, ALoadedSaveReleasesTheEntriesItNamesAndEmptiesTheQueue) {
    const int32_t bgm = Loaded(0, 1, "BGM/a.wav");
    const int32_t bgs = Loaded(1, 2, "BGS/b.wav");
    const int32_t other = Loaded(0, 0, "BGM/c.wav");
    const int32_t effect = Loaded(2, 0, "SE/d.wav");
    PlayOrStopSound(manager_, 2, 0, 30, 0, 0);
    ASSERT_EQ(manager_.SeQueueHandles.size(), 1u);
    ReleaseSoundsOfLoadedSave(manager_, 1, 2);
    EXPECT_FALSE(Alive(bgm));
    EXPECT_FALSE(Alive(bgs));
    EXPECT_EQ(EntryHandle(0, 1), 0);
    EXPECT_TRUE(Alive(other));
    EXPECT_TRUE(manager_.SeQueueHandles.empty());
    EXPECT_TRUE(manager_.SeQueueDelays.empty());
    EXPECT_TRUE(manager_.SeQueueKeys.empty());
    // The effect's entry stays loaded; nothing named is released again.
    EXPECT_TRUE(Alive(effect));
    ReleaseSoundsOfLoadedSave(manager_, -1, -1);
    EXPECT_TRUE(Alive(other));
}

TEST_F(SoundManagerRecord, ResizingForgetsTheCurrentSoundsAndPreparesTheMidiListAgain) {
    Write("BGM/m.mid", {'M', 'T', 'h', 'd'});
    SetEntry(0, 0, "BGM/m.mid");
    SetEntry(0, 1, "BGM/a.wav");
    Write("BGM/a.wav", Wave(44100));
    PlayOrStopSound(manager_, 0, 1, 10, 0, -1);
    EXPECT_TRUE(manager_.MidiListReady);
    ASSERT_NE(manager_.BgmHandle, 0);
    PlayOrStopSound(manager_, 2, -1, 5, 0, 3);  // a stop order in the queue
    const int32_t played = manager_.BgmHandle;
    TakeMidiCalls();

    ResizeSoundTables(manager_);
    EXPECT_FALSE(Alive(played));
    EXPECT_EQ(manager_.BgmHandle, 0);
    EXPECT_EQ(manager_.FadeFramesLeft[0], -1);
    EXPECT_EQ(manager_.BgmVolume, 100);
    EXPECT_FALSE(manager_.MidiListReady);
    EXPECT_TRUE(manager_.SeQueueHandles.empty());
    PlayOrStopSound(manager_, 2, 0, 0, 0, 0);
    EXPECT_EQ(TakeMidiCalls().front().rfind("AddListFromMemory 4 1 1 ", 0), 0u);
}

}  // namespace
