/*
 * Tests streamed sounds by rendering to a memory output and comparing the samples with the ramp
 * they were made from, so a lost, repeated or misplaced frame shows up. Play alternates a rendered
 * block with StreamSound_ProcessAll, which takes the place of the streaming thread and keeps the
 * timing repeatable. Looping, seeking, several sources, shared rings, late refills and slow
 * readers are all checked this way. Streams built by hand get their sources first, then
 * StreamSound_Prepare, then play.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "Library/Main/SoundTestSupport.h"
#include "TvFile.h"
#include "TvHandle.h"
#include "TvSound.h"
#include "TvThread.h"

using namespace Tovix;
using SoundTest::PcmWave16;
using SoundTest::RampSamples;

namespace {

// 441 frames are 10 ms at 44100 Hz.
constexpr int STREAM_TEST_BLOCK = 441;

// The first frame where two renders differ, or -1 when they are equal.
int64_t FirstDifferentFrame(const std::vector<int16_t>& heard, const std::vector<int16_t>& expected) {
    const size_t common = std::min(heard.size(), expected.size());
    for (size_t i = 0; i < common; ++i) {
        // The samples are interleaved stereo, so two indexes make a frame: sample 7 belongs to
        // frame 3.
        if (heard[i] != expected[i]) return int64_t(i / 2);
    }
    // When one render is a prefix of the other, the difference is where the shorter one ends.
    return heard.size() == expected.size() ? -1 : int64_t(common / 2);
}

class SoundStreamTest : public SoundTest::SoundSystemFixture {
protected:
    void SetUp() override {
        // The base fixture has to be set up before the sound is started on top of it.
        SoundSystemFixture::SetUp();
        StartSound();
    }
    static SOUND_HANDLE* Record(HANDLE_ID handle) { return reinterpret_cast<SOUND_HANDLE*>(Handle_GetInfo(handle)); }

    // A stream sound of a stereo ramp held in memory (data type 2).
    HANDLE_ID LoadStream(int64_t frames, int64_t loopStart = 0, int64_t loopEnd = 0, int64_t firstFrame = 0) {
        // The image goes into the fixture first, so the pointer given to the loader stays good for
        // the whole test.
        images_.push_back(PcmWave16(2, 44100, RampSamples(2, frames, firstFrame)));
        SOUND_LOAD_PARAMS params{};
        SoundLoadParams_InitFromDefaults(&params);
        params.DataType = SOUND_DATA_TYPE_MEMORY;
        params.LoopStartSamples = loopStart;
        params.LoopEndSamples = loopEnd;
        return SoundHandle_LoadFromMemoryWithParams(&params, 1, -1, images_.back().data(), images_.back().size(), 1,
                                                    -1, 0, nullptr);
    }
    // Renders blocks, running the streaming step after each, as the stream
    // thread would every 10 ms.
    static std::vector<int16_t> Play(int64_t frames, int block = STREAM_TEST_BLOCK) {
        size_t before = 0;
        // Remembers how many bytes had been rendered, so that only the new part is returned.
        SoundMemoryOutput_GetData(&before);
        for (int64_t done = 0; done < frames; done += block) {
            // The last block is cut to what is left: 1000 frames are rendered as 441, 441 and 118.
            SoundMemoryOutput_Render(int(frames - done < block ? frames - done : block));
            StreamSound_ProcessAll();
        }
        const std::vector<int16_t> all = Rendered16();
        // before counts bytes and the vector holds 16-bit samples, hence the division by 2.
        return std::vector<int16_t>(all.begin() + before / 2, all.end());
    }
    // Frames first..first+count of a stereo ramp.
    static std::vector<int16_t> Frames(int64_t first, int64_t count) { return RampSamples(2, count, first); }
    static void Append(std::vector<int16_t>& to, const std::vector<int16_t>& more) {
        to.insert(to.end(), more.begin(), more.end());
    }
    // Growing this vector moves the inner ones, but a moved std::vector keeps its heap block, so
    // data pointers handed out earlier stay valid.
    std::vector<std::vector<uint8_t>> images_;
};

TEST(SoundStreamAmounts, RingAndFillSizes) {
    const SOUND_WAVE_FORMAT cd{1, 2, 44100, 176400, 4, 16, 0};
    // 176400 bytes are one second. With the flag at 1 the ring holds 13 seconds, with 0 it holds
    // one; the fill is a quarter second (44100 bytes) less than the ring in both cases.
    EXPECT_EQ(StreamSound_RingBytes(&cd, 1), 2293200);
    EXPECT_EQ(StreamSound_FillBytes(&cd, 1), 2249100);
    EXPECT_EQ(StreamSound_RingBytes(&cd, 0), 176400);
    EXPECT_EQ(StreamSound_FillBytes(&cd, 0), 132300);
    // High-rate multichannel products pass 32 bits.
    const SOUND_WAVE_FORMAT wide{1, 8, 384000, 0, 32, 32, 0};
    // The byte rate in this format is 0, so the size must come from block size times sample rate:
    // 32 x 384000 x 13 = 159,744,000.
    EXPECT_EQ(StreamSound_RingBytes(&wide, 1), int64_t(32) * 384000 * 13);
}

TEST_F(SoundStreamTest, LoopRegionRepeatsSampleExactAndTheCounterJumpsBack) {
    const HANDLE_ID sound = LoadStream(100000, 44100, 88200);
    ASSERT_GE(sound, 0);
    SOUND_HANDLE* record = Record(sound);
    ASSERT_EQ(record->StreamFlag, 1);
    // One second of ring, so the 44100-frame loop is exactly as long as the ring and is refilled
    // many times during the test.
    EXPECT_EQ(record->RingBytes, 176400);
    ASSERT_EQ(SoundHandle_Play(sound, SOUND_PLAY_BACKGROUND, 1), 0);
    std::vector<int16_t> expected = Frames(0, 88200);
    for (int pass = 0; pass < 3; ++pass) Append(expected, Frames(44100, 44100));
    const int64_t total = int64_t(expected.size() / 2);
    std::vector<int16_t> heard;
    int64_t frames = 0;
    for (int64_t crossing : {88200, 88200 + 44100, 88200 + 88100}) {
        Append(heard, Play(crossing - frames));
        frames = crossing;
        // Brings the played counter up to what has been rendered before the position is read.
        StreamSound_UpdatePlayedBytes(sound, -1, nullptr);
        // At frame 88200, the loop end, the counter already reads 44100, the loop start. At 176300
        // it is 88100 % 44100 = 44000 frames into the loop.
        const int64_t inLoop = (crossing - 88200) % 44100;
        EXPECT_EQ(SoundHandle_GetPlayPositionBytes(sound), (44100 + inLoop) * 4) << crossing;
    }
    Append(heard, Play(total - frames));
    ASSERT_EQ(heard.size(), expected.size());
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(SoundHandle_IsPlaying(sound), 1);
}

TEST_F(SoundStreamTest, PlayedToTheEndItDrainsStopsAndRewinds) {
    const HANDLE_ID sound = LoadStream(30000);
    ASSERT_EQ(SoundHandle_Play(sound, SOUND_PLAY_BACKGROUND, 1), 0);
    std::vector<int16_t> heard = Play(30000);
    EXPECT_EQ(heard, Frames(0, 30000));
    // Another second of rendering gives the streaming step time to see that the data has run out
    // and to stop the sound.
    const std::vector<int16_t> tail = Play(44100);
    EXPECT_EQ(tail, std::vector<int16_t>(tail.size(), 0)) << "silence after the data";
    EXPECT_EQ(SoundHandle_IsPlaying(sound), 0);
    EXPECT_EQ(Record(sound)->ActiveFlag, 0);
    EXPECT_EQ(SoundHandle_GetPlayPositionBytes(sound), 0);
    // Played again it starts from the top.
    ASSERT_EQ(SoundHandle_Play(sound, SOUND_PLAY_BACKGROUND, 0), 0);
    EXPECT_EQ(Play(1000), Frames(0, 1000));
}

TEST_F(SoundStreamTest, LoopPlayRepeatsAndEndAfterPassFinishesThePass) {
    const HANDLE_ID sound = LoadStream(20000);
    ASSERT_EQ(SoundHandle_Play(sound, SOUND_PLAY_LOOP, 1), 0);
    std::vector<int16_t> expected = Frames(0, 20000);
    Append(expected, Frames(0, 20000));
    Append(expected, Frames(0, 5000));
    // Two full passes of 20000 frames and 5000 of the third.
    EXPECT_EQ(Play(45000), expected);
    // The flag of 1 lets the pass finish, so the remaining 15000 frames must still be heard.
    EXPECT_EQ(SoundHandle_Stop(sound, 1), 0);
    EXPECT_EQ(Play(15000), Frames(5000, 15000)) << "the pass in progress plays to its end";
    // Only run to let the stream drain; the samples are not looked at.
    Play(44100);
    EXPECT_EQ(SoundHandle_IsPlaying(sound), 0);
    // Played with the top flag clear while it plays: refused.
    ASSERT_EQ(SoundHandle_Play(sound, SOUND_PLAY_LOOP, 1), 0);
    EXPECT_EQ(SoundHandle_Play(sound, SOUND_PLAY_LOOP, 0), -1);
}

TEST_F(SoundStreamTest, SourcesPlayInTurnAndAFourthIsRefused) {
    // Sources are added to a fresh stream before its first fill.
    images_.push_back(PcmWave16(2, 44100, RampSamples(2, 5000)));
    // An empty handle; the sources are attached to it one by one.
    const HANDLE_ID sound = SoundHandle_Add(0, 0, nullptr);
    {
        SOUND_LOAD_PARAMS params{};
        SoundLoadParams_InitFromDefaults(&params);
        ASSERT_EQ(StreamSound_AddMemoryImage(&params, images_.back().data(), images_.back().size(), 0, sound,
                                             SOUND_DATA_TYPE_MEMORY, -1, nullptr),
                  0);
    }
    // The second source carries on where the first one's ramp ends and the third jumps to 12000,
    // so a wrong order or a gap changes the samples.
    for (int64_t first : {5000, 12000}) {
        images_.push_back(PcmWave16(2, 44100, RampSamples(2, 3000, first)));
        SOUND_LOAD_PARAMS params{};
        SoundLoadParams_InitFromDefaults(&params);
        ASSERT_EQ(StreamSound_AddMemoryImage(&params, images_.back().data(), images_.back().size(), 0, sound,
                                             SOUND_DATA_TYPE_MEMORY, -1, nullptr),
                  0);
    }
    SOUND_LOAD_PARAMS params{};
    SoundLoadParams_InitFromDefaults(&params);
    // The image has the right format and was accepted before, so it is the number of sources that
    // gets it refused.
    EXPECT_EQ(StreamSound_AddMemoryImage(&params, images_[1].data(), images_[1].size(), 0, sound, 2, -1, nullptr), -1);
    const std::vector<uint8_t> mono = PcmWave16(1, 44100, RampSamples(1, 100));
    // The lengths add up: 5000 + 3000 + 3000.
    EXPECT_EQ(SoundHandle_GetLengthSamples(sound, nullptr), 11000);
    EXPECT_EQ(SoundHandle_SetLoopStartPoint(10, sound), -1) << "no loop on several sources";
    // Comes after the last source has been added and before play.
    StreamSound_Prepare(sound, nullptr);
    ASSERT_EQ(SoundHandle_Play(sound, SOUND_PLAY_BACKGROUND, 1), 0);
    std::vector<int16_t> expected = Frames(0, 5000);
    Append(expected, Frames(5000, 3000));
    Append(expected, Frames(12000, 3000));
    EXPECT_EQ(FirstDifferentFrame(Play(11000), expected), -1);
    // This stream has just one source, so the limit on their number cannot be what refuses the
    // mono image.
    const HANDLE_ID other = LoadStream(100);
    EXPECT_EQ(StreamSound_AddMemoryImage(&params, mono.data(), mono.size(), 0, other, 2, -1, nullptr), -1)
        << "another format";
}

TEST_F(SoundStreamTest, SeeksWithinTheLengthOnly) {
    const HANDLE_ID sound = LoadStream(20000);
    // The very end is a valid position; one frame further is not.
    EXPECT_EQ(SoundHandle_SetPlayPositionBytes(20000 * 4, sound), 0);
    EXPECT_EQ(SoundHandle_SetPlayPositionBytes(20001 * 4, sound), -1);
    // 4939 bytes lie inside frame 1234, so the position becomes 4936.
    EXPECT_EQ(SoundHandle_SetPlayPositionBytes(1234 * 4 + 3, sound), 0);
    EXPECT_EQ(SoundHandle_GetPlayPositionBytes(sound), 1234 * 4) << "rounded down to a block";
    // With 0 as the last argument play starts from the position just sought instead of the top.
    ASSERT_EQ(SoundHandle_Play(sound, SOUND_PLAY_BACKGROUND, 0), 0);
    EXPECT_EQ(Play(3000), Frames(1234, 3000));
    // 100 ms at 44100 Hz are 4410 frames.
    EXPECT_EQ(SoundHandle_SetPlayPositionMs(100, sound), 0);
    EXPECT_EQ(SoundHandle_IsPlaying(sound), 1) << "a playing sound plays on after the seek";
    EXPECT_EQ(Play(1000), Frames(4410, 1000));
    EXPECT_EQ(SoundHandle_GetPlayTimeMs(sound), (4410 + 1000) * 1000 / 44100);
}

TEST_F(SoundStreamTest, AShareHandlePlaysThroughTheFirstsRing) {
    const HANDLE_ID first = LoadStream(30000);
    // This ramp starts at 40000, so the samples tell which of the two sounds is heard.
    images_.push_back(PcmWave16(2, 44100, RampSamples(2, 30000, 40000)));
    SOUND_LOAD_PARAMS params{};
    SoundLoadParams_InitFromDefaults(&params);
    params.DataType = SOUND_DATA_TYPE_MEMORY;
    // Passing first as the share handle makes it the owner of the ring and counts the new sound as
    // its user.
    const HANDLE_ID second = SoundHandle_LoadFromMemoryWithParams(&params, 1, -1, images_.back().data(),
                                                                  images_.back().size(), 1, first, 0, nullptr);
    ASSERT_GE(second, 0);
    EXPECT_EQ(Record(second)->SharedOwner, first);
    EXPECT_EQ(Record(first)->UserCount, 1);
    ASSERT_EQ(SoundHandle_Play(first, SOUND_PLAY_BACKGROUND, 1), 0);
    EXPECT_EQ(Play(2000), Frames(0, 2000));
    ASSERT_EQ(SoundHandle_Play(second, SOUND_PLAY_BACKGROUND, 1), 0);
    EXPECT_EQ(SoundHandle_IsPlaying(first), 0) << "taken over";
    EXPECT_EQ(Play(5000), Frames(40000, 5000));
    // Taken back, the first goes on where it was heard.
    ASSERT_EQ(SoundHandle_Play(first, SOUND_PLAY_BACKGROUND, 0), 0);
    EXPECT_EQ(Play(3000), Frames(2000, 3000));
    // Deleting the owner waits for its user.
    Handle_Delete(first);
    EXPECT_NE(Handle_GetInfo(first), nullptr);
    EXPECT_EQ(Record(first)->ReleasePending, 1);
    Handle_Delete(second);
    EXPECT_EQ(Handle_GetInfo(first), nullptr);
}

TEST_F(SoundStreamTest, IrregularStepsWithinTheMarginDecodeIdentically) {
    const HANDLE_ID sound = LoadStream(60000, 10000, 50000);
    ASSERT_EQ(SoundHandle_Play(sound, SOUND_PLAY_BACKGROUND, 1), 0);
    // A fixed seed, so the steps are the same in every run.
    std::mt19937 random(7);
    std::vector<int16_t> heard;
    int64_t frames = 0;
    // Steps of up to 0.09 s, now and then one left out: never more than
    // the 0.375 s the refill keeps ahead of the cursor.
    bool skipped = false;
    while (frames < 150000) {
        const int block = 1 + int(random() % 4000);
        SoundMemoryOutput_Render(block);
        // Never leaves out two refills in a row. The longest stretch without one is two blocks of
        // up to 4000 frames, about 0.18 s.
        skipped = !skipped && random() % 4 == 0;
        if (!skipped) StreamSound_ProcessAll();
        frames += block;
    }
    heard = Rendered16();
    std::vector<int16_t> expected = Frames(0, 50000);
    while (int64_t(expected.size() / 2) < frames) Append(expected, Frames(10000, 40000));
    // Whole passes were appended until there was enough, so the surplus is cut off before
    // comparing.
    expected.resize(heard.size());
    EXPECT_EQ(FirstDifferentFrame(heard, expected), -1);
}

TEST_F(SoundStreamTest, MovingTheLoopEndBehindDecodedData) {
    const HANDLE_ID sound = LoadStream(60000, 1000, 50000);
    ASSERT_EQ(SoundHandle_Play(sound, SOUND_PLAY_BACKGROUND, 1), 0);
    std::vector<int16_t> heard = Play(5000);
    // Makes sure the case is the intended one: data beyond the new loop end at 8000 is already
    // decoded and must not be heard.
    ASSERT_GT(Record(sound)->DecodedBytes, 8000 * 4);
    ASSERT_EQ(SoundHandle_SetLoopEndPoint(8000, sound), 0);
    Append(heard, Play(10000));
    // 5000 and 10000 frames were rendered: one run up to the new end at 8000 and one full loop of
    // 7000.
    std::vector<int16_t> expected = Frames(0, 8000);
    Append(expected, Frames(1000, 7000));
    expected.resize(heard.size());
    EXPECT_EQ(heard, expected);
}

TEST_F(SoundStreamTest, TheRenderThreadPlaysWhileTheMainThreadRefills) {
    const HANDLE_ID sound = LoadStream(40000, 1000, 30000);
    ASSERT_EQ(SoundHandle_Play(sound, SOUND_PLAY_BACKGROUND, 1), 0);
    ASSERT_EQ(SoundMemoryOutput_StartThread(), 0);
    EXPECT_EQ(SoundMemoryOutput_StartThread(), -1) << "one thread at a time";
    // Within the first fill (30,000 frames), so the result does not hang on
    // the timing of either thread; the two meet on every refill.
    for (int step = 0; step < 150 && SoundMemoryOutput_GetBytes() < 20000 * 4; ++step) {
        StreamSound_ProcessAll();
        // The result is not used; the call reads the position while the other thread is moving it.
        SoundHandle_GetPlayPositionBytes(sound);
        Thread_Sleep(2);
    }
    // The thread has to be stopped before the output is read, as it would still be adding to it.
    ASSERT_EQ(SoundMemoryOutput_StopThread(), 0);
    const std::vector<int16_t> heard = Rendered16();
    // An empty render would match any expectation, so it has to be ruled out first.
    ASSERT_GT(heard.size(), 0u);
    std::vector<int16_t> expected = Frames(0, 30000);
    while (expected.size() < heard.size()) Append(expected, Frames(1000, 29000));
    expected.resize(heard.size());
    EXPECT_EQ(FirstDifferentFrame(heard, expected), -1);
}

TEST_F(SoundStreamTest, EightBitSilenceIs127) {
    // One byte is one frame here, so the data ends at ring index 3999.
    std::vector<uint8_t> data(4000, 200);
    images_.push_back(SoundTest::RiffWave({{"fmt ", SoundTest::FormatBody(1, 1, 44100, 8)}, {"data", data}}));
    SOUND_LOAD_PARAMS params{};
    SoundLoadParams_InitFromDefaults(&params);
    params.DataType = SOUND_DATA_TYPE_MEMORY;
    const HANDLE_ID sound = SoundHandle_LoadFromMemoryWithParams(&params, 1, -1, images_.back().data(),
                                                                 images_.back().size(), 1, -1, 0, nullptr);
    SOUND_HANDLE* record = Record(sound);
    ASSERT_EQ(SoundHandle_Play(sound, SOUND_PLAY_BACKGROUND, 1), 0);
    const uint8_t* ring = record->Buffers[0].PcmBlock->Data;
    EXPECT_EQ(ring[3999], 200);
    // Unsigned 8-bit samples are centred near the middle of their range; filling with 0 would be
    // the lowest level, not silence.
    EXPECT_EQ(ring[4000], 127);
    EXPECT_EQ(ring[4000 + 5511], 127);
}

// A file stream that hands out 1 to 7 bytes a read.
struct SlowReaderState {
    // Not owned: the vector has to live as long as the reader is used.
    const std::vector<uint8_t>* Bytes;
    int64_t Position;
    std::mt19937 Random;
};
int64_t SlowTell(void* data) { return static_cast<SlowReaderState*>(data)->Position; }
int SlowSeek(void* data, int64_t offset, int origin) {
    auto* s = static_cast<SlowReaderState*>(data);
    const int64_t base = origin == 1 ? s->Position : origin == 2 ? int64_t(s->Bytes->size()) : 0;
    // The position is kept between 0 and the size, which SlowRead relies on when it subtracts it
    // from the size.
    s->Position = std::min<int64_t>(std::max<int64_t>(base + offset, 0), int64_t(s->Bytes->size()));
    return 0;
}
size_t SlowRead(void* buffer, size_t itemBytes, size_t count, void* data) {
    auto* s = static_cast<SlowReaderState*>(data);
    // At least one byte is asked for, so a result of 0 comes only from the cut to the remaining
    // bytes on the next line, at the end of the data.
    size_t bytes = std::min<size_t>(itemBytes * count, 1 + s->Random() % 7);
    bytes = std::min<size_t>(bytes, s->Bytes->size() - size_t(s->Position));
    std::memcpy(buffer, s->Bytes->data() + s->Position, bytes);
    s->Position += int64_t(bytes);
    // Counts items as fread does: 7 bytes read as 4-byte items count as 1.
    return itemBytes == 1 ? bytes : bytes / itemBytes;
}
int SlowEof(void* data) {
    auto* s = static_cast<SlowReaderState*>(data);
    // True as soon as the position reaches the end, without a failed read first as feof would
    // need.
    return s->Position >= int64_t(s->Bytes->size()) ? 1 : 0;
}
int SlowIdle(void*) { return 1; }
int SlowClose(void*) { return 0; }

TEST_F(SoundStreamTest, ASlowReaderDecodesIdentically) {
    const std::vector<uint8_t> wave = PcmWave16(2, 44100, RampSamples(2, 20000));
    SlowReaderState state{&wave, 0, std::mt19937(3)};
    // The callbacks are matched by position: tell, seek, read, end, idle, close.
    const STREAM_DATA stream{{SlowTell, SlowSeek, SlowRead, SlowEof, SlowIdle, SlowClose}, &state};
    const HANDLE_ID sound = SoundHandle_Add(0, 0, nullptr);
    SOUND_LOAD_PARAMS params{};
    SoundLoadParams_InitFromDefaults(&params);
    // Starts at 1 so that the 0 checked below can only come from the call.
    int closeFlag = 1;
    ASSERT_EQ(StreamSound_AddSource(&params, &stream, 0, sound, SOUND_DATA_TYPE_FILE, &closeFlag, -1, nullptr), 0);
    EXPECT_EQ(closeFlag, 0);
    StreamSound_Prepare(sound, nullptr);
    ASSERT_EQ(SoundHandle_Play(sound, SOUND_PLAY_BACKGROUND, 1), 0);
    // Reads of a few bytes split frames and headers at odd places, yet the samples must equal
    // those of an ordinary source.
    EXPECT_EQ(Play(20000), Frames(0, 20000));
}

}  // namespace
