/*
 * Checks the thread that refills streamed sounds while they play. The fixture prepares the
 * processor count and thread switch but leaves the start to each test, because both must be set
 * before StartSound. The tests compare long looped output with computed samples, repeat start and
 * stop, stop during program end, and cover the case with no thread.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Library/Main/SoundTestSupport.h"
#include "TvHandle.h"
#include "TvSound.h"
#include "TvThread.h"
#include "TvWindow.h"

using namespace Tovix;
using SoundTest::PcmWave16;
using SoundTest::RampSamples;

namespace {

// At 44100 Hz this is 10 ms of sound, matching the sleep between renders.
constexpr int STREAM_THREAD_TEST_BLOCK = 441;

class SoundStreamThreadTest : public SoundTest::SoundSystemFixture {
protected:
    void SetUp() override {
        SoundSystemFixture::SetUp();
        StreamThread_SetProcessorCountForTest(4);
        SoundMemoryOutput_SetStreamThread(1);
    }
    // The quit flag is cleared before the base tear-down so that it runs as in normal operation.
    void TearDown() override {
        WindowState.QuitRequested = 0;
        SoundSystemFixture::TearDown();
        SoundMemoryOutput_SetStreamThread(0);
        StreamThread_SetProcessorCountForTest(0);
    }
    // A looping stream sound of a stereo ramp held in memory.
    HANDLE_ID LoadLoopingStream(int64_t frames, int64_t loopStart, int64_t loopEnd) {
        // The stream reads this image while it plays, so it is kept in a member that outlives the
        // call.
        image_ = PcmWave16(2, 44100, RampSamples(2, frames));
        SOUND_LOAD_PARAMS params{};
        SoundLoadParams_InitFromDefaults(&params);
        params.DataType = SOUND_DATA_TYPE_MEMORY;
        params.LoopStartSamples = loopStart;
        params.LoopEndSamples = loopEnd;
        return SoundHandle_LoadFromMemoryWithParams(&params, 1, -1, image_.data(), image_.size(), 1, -1, 0, nullptr);
    }
    std::vector<uint8_t> image_;
};

TEST_F(SoundStreamThreadTest, TheThreadRefillsWhatIsPlayedSampleExact) {
    StartSound();
    ASSERT_EQ(StreamThread_IsRunning(), 1);
    EXPECT_EQ(SoundSystemState.StreamThreadRunning, 1);
    const HANDLE_ID sound = LoadLoopingStream(60000, 10000, 50000);
    ASSERT_EQ(SoundHandle_Play(sound, SOUND_PLAY_LOOP, 1), 0);
    // Rendered at about real time from this thread; only the stream thread
    // refills the ring (the pump is not run).
    const int64_t total = 150000;
    // 341 blocks are rendered, 150381 frames in all, over at least 3.4 seconds.
    for (int64_t done = 0; done < total; done += STREAM_THREAD_TEST_BLOCK) {
        ASSERT_EQ(SoundMemoryOutput_Render(STREAM_THREAD_TEST_BLOCK), 0);
        Thread_Sleep(10);
    }
    std::vector<int16_t> expected = RampSamples(2, 50000);
    // The first pass runs to frame 50000, then frames 10000 to 49999 repeat. The margin covers the
    // last block's overshoot, so the resize below only shortens.
    while (expected.size() < size_t(total) * 2 + 2 * STREAM_THREAD_TEST_BLOCK) {
        const std::vector<int16_t> loop = RampSamples(2, 40000, 10000);
        expected.insert(expected.end(), loop.begin(), loop.end());
    }
    const std::vector<int16_t> heard = Rendered16();
    expected.resize(heard.size());
    // Finding the first mismatch gives one frame number instead of a dump of 300762 values.
    size_t firstDifference = 0;
    while (firstDifference < heard.size() && heard[firstDifference] == expected[firstDifference]) ++firstDifference;
    EXPECT_EQ(firstDifference, heard.size()) << "first different frame " << firstDifference / 2;
    ASSERT_EQ(SoundSystem_Terminate(), 0);
    EXPECT_EQ(StreamThread_IsRunning(), 0);
    EXPECT_EQ(StreamThread_GetStopWord(), 2);
}

TEST_F(SoundStreamThreadTest, ManyStartsAndStopsWithStreamsPlaying) {
    StartSound();
    const HANDLE_ID sound = LoadLoopingStream(20000, 0, 20000);
    ASSERT_EQ(SoundHandle_Play(sound, SOUND_PLAY_LOOP, 1), 0);
    // StartSound already started a thread, so it is stopped before the cycles begin.
    ASSERT_EQ(StreamThread_Stop(), 0);
    for (int cycle = 0; cycle < 1000; ++cycle) {
        ASSERT_EQ(StreamThread_Start(), 0);
        ASSERT_EQ(StreamThread_IsRunning(), 1);
        if (cycle % 100 == 0) SoundMemoryOutput_Render(STREAM_THREAD_TEST_BLOCK);
        ASSERT_EQ(StreamThread_Stop(), 0);
        ASSERT_EQ(StreamThread_GetStopWord(), 2) << cycle;
    }
    EXPECT_EQ(SoundHandle_IsPlaying(sound), 1);
}

TEST_F(SoundStreamThreadTest, StopWaitsForTheThreadEvenWhileTheProgramEnds) {
    StartSound();
    ASSERT_EQ(StreamThread_IsRunning(), 1);
    // Even with a quit requested, the stop must wait until the thread has finished.
    WindowState.QuitRequested = 1;
    ASSERT_EQ(StreamThread_Stop(), 0);
    EXPECT_EQ(StreamThread_GetStopWord(), 2);
    EXPECT_EQ(StreamThread_IsRunning(), 0);
    EXPECT_EQ(SoundSystemState.StreamThreadRunning, 0);
    EXPECT_EQ(StreamThread_Stop(), 0) << "a second stop has nothing to wait for";
}

TEST_F(SoundStreamThreadTest, NoThreadOnOneProcessorAndThePumpStreams) {
    // Replaces the fixture's count of 4 before the start, where the choice is made.
    StreamThread_SetProcessorCountForTest(1);
    StartSound();
    EXPECT_EQ(StreamThread_IsRunning(), 0);
    EXPECT_EQ(SoundSystemState.StreamThreadRunning, 0);
    EXPECT_EQ(StreamThread_Stop(), 0);
}

}  // namespace
