/*
 * Checks the rules for playing MIDI music by recording what they do instead of making sound. The
 * MCI rules get a table of functions that write each call as a line of text, and the tests compare
 * those lines and the shared MidiMciState with what is expected. Further tests cover the flags of
 * a music handle, first by themselves and then through the sound system on its memory output.
 * State shared between tests is put back at the end, by the fixture or by the test itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TvChar.h"
#include "TvSoundMidi.h"

using namespace Tovix;

namespace {

// Every call the MCI rules make, as text.
std::vector<std::string>* MidiCalls = nullptr;
// Any distinctive value will do: the table hands it out as the window, and it has to come back as
// the callback of the play command.
constexpr uintptr_t MIDI_TEST_WINDOW = 0x5150;

// The entries are lambdas without captures, so they reach the current test's list through the
// global MidiCalls, which must be set before the rules run. Each returns a fixed value, so no
// command fails here.
const MIDI_MCI_CALLS MidiRecordingCalls = {
    [](uint32_t device, uint32_t message, uintptr_t flags, uintptr_t params) -> uint32_t {
        std::string call = "command " + std::to_string(device) + " " + std::to_string(message) + " " +
                           std::to_string(flags);
        // Parameters are read as a play structure for this one message; for others the address is
        // left alone, since it may point to something else or to nothing.
        if (message == MIDI_MCI_PLAY) {
            const auto* play = reinterpret_cast<const MIDI_MCI_PLAY_PARAMS*>(params);
            call += " callback " + std::to_string(play->Callback) + " from " + std::to_string(play->From);
        }
        MidiCalls->push_back(call);
        return 0;
    },
    [] { return MIDI_TEST_WINDOW; },
    [] {
        MidiCalls->push_back("pump");
        return 0;
    },
    [](const char16_t* path) {
        std::string text;
        for (const char16_t* p = path; *p != 0; ++p) text += char(*p);
        MidiCalls->push_back("delete " + text);
        return 0;
    },
};

class SoundMidiMciTest : public ::testing::Test {
protected:
    // Device 7 is the number that the expected command texts contain.
    void SetUp() override {
        MidiCalls = &calls_;
        MidiMciState = MIDI_MCI_STATE{};
        MidiMciState.DeviceId = 7;
    }
    void TearDown() override {
        MidiMciState = MIDI_MCI_STATE{};
        MidiCalls = nullptr;
    }
    std::vector<std::string> calls_;
};

const std::string MidiPlayCall = "command 7 " + std::to_string(MIDI_MCI_PLAY) + " " +
                                 std::to_string(MIDI_MCI_NOTIFY | MIDI_MCI_FROM) + " callback " +
                                 std::to_string(MIDI_TEST_WINDOW) + " from 0";
const std::string MidiCloseCall = "command 7 " + std::to_string(MIDI_MCI_CLOSE) + " 0";

TEST_F(SoundMidiMciTest, TheEndNotificationReplaysWhileLoopingAndClosesOtherwise) {
    struct NotifyCase {
        int Loop, Playing;
        std::vector<std::string> Calls;
        int PlayingAfter;
    };
    // The loop flag decides first. With it set, the music starts again even if it was not marked
    // as playing; without it, the device is closed if it was playing, and otherwise nothing is
    // called.
    const NotifyCase cases[] = {
        {0, 0, {}, 0},
        {0, 1, {MidiCloseCall}, 0},
        {1, 0, {MidiPlayCall}, 1},
        {1, 1, {MidiPlayCall}, 1},
    };
    for (const NotifyCase& c : cases) {
        calls_.clear();
        MidiMciState.LoopPlay = c.Loop;
        MidiMciState.Playing = c.Playing;
        EXPECT_EQ(MidiMci_ProcessNotify(&MidiRecordingCalls), 0);
        EXPECT_EQ(calls_, c.Calls) << c.Loop << c.Playing;
        EXPECT_EQ(MidiMciState.Playing, c.PlayingAfter) << c.Loop << c.Playing;
        EXPECT_EQ(MidiMciState.LoopPlay, c.Loop);
    }
}

TEST_F(SoundMidiMciTest, StopClosesPumpsFiveTimesAndDeletesAWrittenTemporaryFile) {
    MidiMciState.Playing = 1;
    WideString_CopySafe(MidiMciState.TempPath, sizeof MidiMciState.TempPath, u"t.mid");
    MidiMciState.TempWritten = 1;
    EXPECT_EQ(MidiMci_Stop(&MidiRecordingCalls), 0);
    EXPECT_EQ(calls_, (std::vector<std::string>{MidiCloseCall, "pump", "pump", "pump", "pump", "pump", "delete t.mid"}));
    EXPECT_EQ(MidiMciState.Playing, 0);
    EXPECT_EQ(MidiMciState.TempWritten, 0);

    // Not written: the file stays; at the end a named file goes whatever the flag.
    calls_.clear();
    // Playing and TempWritten are both 0 after the first stop, so the close and the delete drop
    // out, while the five pumps remain.
    EXPECT_EQ(MidiMci_Stop(&MidiRecordingCalls), 0);
    EXPECT_EQ(calls_, (std::vector<std::string>(5, "pump")));
    calls_.clear();
    // Two calls but one delete: the first uses up the name, so the second finds nothing to remove.
    MidiMci_DeleteNamedTempFile(&MidiRecordingCalls);
    MidiMci_DeleteNamedTempFile(&MidiRecordingCalls);
    EXPECT_EQ(calls_, (std::vector<std::string>{"delete t.mid"}));
}

TEST(SoundMidiSegmentTest, ThePlayingFlagFollowsTheSegmentOnlyOnceConfirmed) {
    struct SegmentCase {
        int Playing, Confirmed, Sounding, PlayingAfter, ConfirmedAfter;
    };
    const SegmentCase cases[] = {
        {1, 0, 0, 1, 0},  // not sounding yet: the flag stays as play set it
        {1, 0, 1, 1, 1},  // first sound: confirmed
        {1, 1, 1, 1, 1},
        {1, 1, 0, 0, 1},  // confirmed and ended
        {0, 1, 1, 1, 1},
    };
    for (const SegmentCase& c : cases) {
        MUSIC_HANDLE music{};
        music.Playing = c.Playing;
        music.PlayState = c.Confirmed;
        MidiMusic_FollowSegment(&music, c.Sounding);
        EXPECT_EQ(music.Playing, c.PlayingAfter) << c.Playing << c.Confirmed << c.Sounding;
        EXPECT_EQ(music.PlayState, c.ConfirmedAfter) << c.Playing << c.Confirmed << c.Sounding;
    }
}

TEST(SoundMidiMusicTest, StoppingMusicClearsTheLoopFlagBeforeTheOutputStops) {
    SoundSystem_SelectOutput(&SoundMemoryOutputTable);
    ASSERT_EQ(SoundSystem_Initialize(), 0);
    const HANDLE_ID handle = Handle_Add(HANDLE_TYPE_MUSIC, 0, -1);
    ASSERT_GE(handle, 0);
    auto* music = reinterpret_cast<MUSIC_HANDLE*>(Handle_GetInfo(handle));
    // Playing as far as every platform's MIDI output tells (the handle's
    // flags, or the sequencer's).
    music->Playing = 1;
    music->PlayState = 1;
    MidiMciState.Playing = 1;
    MidiMciState.LoopPlay = 1;
    EXPECT_EQ(MusicHandle_IsPlaying(handle), 1);
    EXPECT_EQ(MidiMusic_UpdateAll(), 0);
    EXPECT_EQ(MidiMusic_Stop(handle), 0);
    // A loop flag left set would make the next end notification start the music again, as the
    // replay cases above show.
    EXPECT_EQ(MidiMciState.LoopPlay, 0);
    EXPECT_EQ(music->Playing, 0);
    EXPECT_EQ(music->PlayState, 0);
    EXPECT_EQ(MusicHandle_IsPlaying(handle), 0);
    EXPECT_EQ(MidiMusic_Stop(HANDLE_NONE), -1);
    EXPECT_EQ(SoundSystem_Terminate(), 0);
    // This test has no fixture, so it puts the output choice and the MCI state back itself for the
    // tests that follow.
    SoundSystem_SelectOutput(nullptr);
    MidiMciState = MIDI_MCI_STATE{};
}

}  // namespace
