// Once a frame: the BGM and BGS fades, sampled and MIDI, frame-stepped, and
// the sound-effect queue with its delays, keys and stop orders.
#include "game/message/sound/SoundTestWorld.h"

namespace {

// Checks what repeated updates do to the background-music fade and the sound-effect queue. SetUp
// writes five small files and ties them to entries of categories 0 and 2; an order then goes in
// through Play, Update advances the manager, and the tests read the manager's fields, the engine's
// handles and the recorded MIDI calls. A sampled sound reaches its end once Mix has rendered its
// frames, so a test that needs an ended effect mixes before it updates. MIDI calls pile up until
// they are taken.
class SoundFrameUpdate : public SoundWorld {
protected:
    void SetUp() override {
        SoundWorld::SetUp();
        Write("BGM/a.wav", Wave(3 * 44100));
        Write("BGM/b.wav", Wave(3 * 44100));
        Write("BGM/m.mid", {'M', 'T', 'h', 'd'});
        // At 44.1 kHz 441 frames last 10 ms, so one Mix(2000) renders well past the end of either
        // effect.
        Write("SE/short.wav", Wave(441));
        Write("SE/other.wav", Wave(441));
        SetEntry(0, 0, "BGM/a.wav");
        SetEntry(0, 1, "BGM/b.wav");
        SetEntry(0, 2, "BGM/m.mid");
        SetEntry(2, 0, "SE/short.wav");
        SetEntry(2, 1, "SE/other.wav");
    }
    // For category 2 the fade argument is the order's delay in frames. An entry of -1 is a stop
    // order, and key 0 queues the entry's own handle, where key 5 below gets a copy.
    void Play(int32_t category, int32_t entry, int32_t fade, int32_t key = -1) {
        PlayOrStopSound(manager_, category, entry, fade, 0, key);
    }
    // The fade's frames left after each update until it is over.
    std::vector<int32_t> FadeTimeline(int32_t kind) {
        std::vector<int32_t> seen;
        // Each value is noted before its update, so a finished fade's list ends with 0, the last
        // value before -1. The limit of 100 values turns a fade that never ends into a failed
        // comparison instead of an endless loop.
        while (manager_.FadeFramesLeft[kind] != -1 && seen.size() < 100) {
            seen.push_back(manager_.FadeFramesLeft[kind]);
            Update();
        }
        return seen;
    }
    std::vector<std::string> MidiVolumes() {
        std::vector<std::string> volumes;
        for (const std::string& call : TakeMidiCalls()) {
            // The name and its space take 16 characters, so "SetMasterVolume -12" leaves "-12".
            if (call.rfind("SetMasterVolume", 0) == 0) volumes.push_back(call.substr(16));
        }
        return volumes;
    }
};

TEST_F(SoundFrameUpdate, AChangeWithoutFadeTakesTwoUpdates) {
    Play(0, 0, 0);
    Update(3);
    const int32_t a = manager_.BgmHandle;
    EXPECT_EQ(Volume255(a), 250);
    Play(0, 1, 0);
    const int32_t b = manager_.BgmHandle;
    // A fade of 0 starts the count at 1. The first update only takes it to 0; the second brings in
    // the new volume, frees the old sound and sets -1.
    EXPECT_EQ(manager_.FadeFramesLeft[0], 1);
    Update();
    EXPECT_EQ(Volume255(a), 250);
    EXPECT_EQ(Volume255(b), 0);
    EXPECT_EQ(manager_.FadeFramesLeft[0], 0);
    Update();
    EXPECT_EQ(Volume255(b), 250);
    EXPECT_FALSE(Alive(a));
    EXPECT_EQ(manager_.FadingBgmHandle, 0);
    EXPECT_EQ(manager_.FadeFramesLeft[0], -1);
}

TEST_F(SoundFrameUpdate, FadesCountDownByTheFrameStep) {
    Play(0, 0, 20);
    EXPECT_EQ(FadeTimeline(0), (std::vector<int32_t>{21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3,
                                                     2, 1, 0}));
    FrameStep = 2;
    // The count starts at 21 and falls by 2, so it reaches 1; the next value is held at 0, and the
    // final step still gets its own update before -1.
    Play(0, 1, 20);
    EXPECT_EQ(FadeTimeline(0), (std::vector<int32_t>{21, 19, 17, 15, 13, 11, 9, 7, 5, 3, 1, 0}));
    // A frame step of 0 still counts down; a fade of -1 (no frames) ends
    // at once without dividing by its length.
    FrameStep = 0;
    Play(0, 0, -1);
    EXPECT_EQ(FadeTimeline(0), (std::vector<int32_t>{0}));
    EXPECT_EQ(Volume255(manager_.BgmHandle), 250);
    Play(0, 1, -7);
    EXPECT_EQ(FadeTimeline(0), (std::vector<int32_t>{0}));
}

TEST_F(SoundFrameUpdate, AMidiFadeOutEndsAtTheVersionsLowestVolume) {
    for (const int32_t version : {230, 210}) {
        BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = int16_t(version);
        Play(0, 2, 0);
        Update(3);
        ASSERT_TRUE(manager_.BgmIsMidi);
        // Drops the calls made at the start, so that the first volume kept below belongs to the
        // fade-out.
        TakeMidiCalls();
        Play(0, -1, 10);
        while (manager_.FadeFramesLeft[0] != -1) Update();
        const std::vector<std::string> volumes = MidiVolumes();
        EXPECT_EQ(volumes.front(), version > 210 ? "-12" : "-6");
        EXPECT_EQ(volumes.back(), version > 210 ? "-125" : "-69");
    }
}

TEST_F(SoundFrameUpdate, AMidiBgmWithoutVolumeStaysPausedUntilAVolumeComes) {
    SystemState.Volumes[0] = 0;
    Play(0, 2, 4);
    EXPECT_EQ(RuntimeState.MidiPaused, 1);
    // A fade of 4 counts 5, 4, 3, 2, 1, 0 and is over after these six updates, so the pause is
    // seen to outlast the fade.
    Update(6);
    std::vector<std::string> calls = TakeMidiCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Pause"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Restart"), 0);
    RuntimeState.CurrentSoundVolumes[0] = 100;
    ApplyMasterVolume(manager_, 0, 100);
    SystemState.Volumes[0] = 100;
    Update();
    calls = TakeMidiCalls();
    EXPECT_EQ(calls, (std::vector<std::string>{"Restart", "SetMasterVolume -12"}));
    EXPECT_EQ(RuntimeState.MidiPaused, 0);
}

TEST_F(SoundFrameUpdate, AStopOrderEndsTheStartPass) {
    Play(2, -1, 1, 7);
    Play(2, 0, 1, 0);
    const int32_t own = manager_.SeQueueHandles[1];
    // Both delays go from 1 to 0 and nothing runs yet; an order acts in the update that finds its
    // delay at 0.
    Update();
    EXPECT_EQ(manager_.SeQueueDelays, (std::vector<int32_t>{0, 0}));
    Update();
    // The stop order ran and took itself away; the play order behind it was
    // due but not started, and goes at the next update.
    EXPECT_EQ(manager_.SeQueueHandles, std::vector<int32_t>{own});
    EXPECT_EQ(manager_.SeQueueDelays, std::vector<int32_t>{-1});
    EXPECT_FALSE(Playing(own));
    Update();
    EXPECT_TRUE(manager_.SeQueueHandles.empty());
}

TEST_F(SoundFrameUpdate, StoppingByKey) {
    Play(2, 0, 0, 5);
    Play(2, 1, 0, 0);
    const int32_t copy = manager_.SeQueueHandles[0];
    const int32_t own = manager_.SeQueueHandles[1];
    Update();
    ASSERT_TRUE(Playing(copy));
    ASSERT_TRUE(Playing(own));
    StopSoundEffects(manager_, 5);
    EXPECT_FALSE(Alive(copy));
    EXPECT_TRUE(Playing(own));
    EXPECT_EQ(manager_.SeQueueHandles, std::vector<int32_t>{own});
    // A delayed stop order of key 0 also stops every loaded entry.
    Tovix::SoundHandle_Play(manager_.EntryHandles[2][0], Tovix::SOUND_PLAY_BACKGROUND, 1);
    Play(2, -1, 2, 0);
    // The delay of 2 becomes 1, then 0, and the stop acts in the third update.
    Update(2);
    EXPECT_TRUE(Playing(own));
    Update();
    EXPECT_FALSE(Playing(own));
    EXPECT_FALSE(Playing(manager_.EntryHandles[2][0]));
}

TEST_F(SoundFrameUpdate, EndedEffectsLeaveTogetherAndWaitingOnesAgeOnce) {
    FrameStep = 2;
    Play(2, 0, 10);
    Play(2, 0, 0);
    Play(2, 1, 0);
    Update();
    EXPECT_EQ(manager_.SeQueueDelays, (std::vector<int32_t>{8, -1, -1}));
    // Both started effects end within these frames. The next update removes the two and takes the
    // waiting order from 8 to 6, one step of 2, although the queue shrinks around it.
    Mix(2000);
    Update();
    EXPECT_EQ(manager_.SeQueueDelays, std::vector<int32_t>{6});
    // A negative wait is no wait.
    Play(2, 1, -5);
    Update();
    EXPECT_TRUE(Playing(manager_.SeQueueHandles[1]));
}

TEST_F(SoundFrameUpdate, AnEntrysSoundQueuedAgainWhileItPlaysStillPlays) {
    Play(2, 0, 0, 0);
    const int32_t own = manager_.SeQueueHandles[0];
    Update();
    ASSERT_TRUE(Playing(own));
    // With key 0 again, both orders hold the same handle, so the end of the first play must not
    // release it while the second waits.
    Play(2, 0, 30, 0);
    Mix(2000);
    Update();
    // The first play ended; the second order still holds the sound.
    EXPECT_TRUE(Alive(own));
    EXPECT_EQ(manager_.SeQueueHandles, std::vector<int32_t>{own});
    while (manager_.SeQueueDelays[0] != 0) Update();
    Update();
    EXPECT_TRUE(Playing(own));
    Mix(2000);
    Update(2);
    // Its last play over, the entry's sound is released.
    EXPECT_FALSE(Alive(own));
    EXPECT_EQ(manager_.EntryHandles[2][0], 0);
}

}  // namespace
