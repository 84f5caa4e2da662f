/*
 * Tests the platform side of sound buffers: passes that queue voice data, volume and pan, buffer
 * operations, 3D factors and reverb presets. The fixture puts a fake platform table into the
 * global SoundOutputState, so the buffers a test creates run through fake functions that note some
 * of their calls in PlatformBufferCalls. Passes hand their pieces to a sink, which records each
 * one as an offset from Sink.Source. Buffers have to be created after the table is installed and
 * released before the saved state goes back. The Sound3DTest cases need no table and call the
 * calculations directly.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "SoundTestSupport.h"
#include "TvMemory.h"
#include "TvSound.h"

using namespace Tovix;

namespace {

// A platform table that records what the buffer operations hand it; lock,
// cursor and frequency answer not-applicable as a voice output does.
struct PlatformBufferRecord {
    // 1: buffers keep their samples in memory of their own (no PCM block).
    int OwnMemory = 0;
    int Stops = 0;
    // -1 means no stop has been seen; the tests expect 0 from a buffer that halts itself and 1
    // from an explicit halt.
    int LastStopFlag = -1;
    int Plays = 0;
    int Unlocks = 0;
};
// Global because the table holds plain function pointers with no context argument. SetUp clears
// it, so no count carries over from one test to the next.
PlatformBufferRecord PlatformBufferCalls;

// Runs in one of two modes. With OwnMemory the samples live in a vector behind PlatformObject and
// PcmBlock is not set; a clone takes its size from the source's frames, not from bytes. Otherwise
// a clone retains the source's PCM block and a fresh buffer allocates one.
int PlatformBufferCreate(SOUND_BUFFER* buffer, uint32_t bytes, const SOUND_WAVE_FORMAT*, SOUND_BUFFER* source, int) {
    if (PlatformBufferCalls.OwnMemory) {
        if (source != nullptr) bytes = source->FrameCount * source->Format.BlockAlign;
        buffer->PlatformObject = new std::vector<uint8_t>(bytes);
        return 0;
    }
    buffer->PcmBlock = source != nullptr ? SoundBuffer_RetainPcmBlock(source->PcmBlock)
                                         : SoundBuffer_AllocPcmBlock(bytes, 0);
    // There is no real platform object in this mode, so the buffer's own address stands in as a
    // non-null value.
    buffer->PlatformObject = buffer;
    return buffer->PcmBlock != nullptr ? 0 : -1;
}
int PlatformBufferRelease(SOUND_BUFFER* buffer) {
    // OwnMemory must still hold the value it had at creation: only then is PlatformObject a vector
    // to delete, otherwise it is the buffer's own address.
    if (PlatformBufferCalls.OwnMemory) delete static_cast<std::vector<uint8_t>*>(buffer->PlatformObject);
    buffer->PlatformObject = nullptr;
    return 0;
}
int PlatformBufferLock(SOUND_BUFFER* buffer, uint32_t offset, uint32_t bytes, void** part1, uint32_t* part1Bytes,
                       void** part2, uint32_t* part2Bytes) {
    // Without memory of its own the fake declines, which sends the caller to the PCM block.
    if (!PlatformBufferCalls.OwnMemory) return SOUND_PLATFORM_NOT_APPLICABLE;
    // The region comes back in one part and never wraps, so offset plus bytes has to stay within
    // the vector.
    auto* memory = static_cast<std::vector<uint8_t>*>(buffer->PlatformObject);
    *part1 = memory->data() + offset;
    *part1Bytes = bytes;
    *part2 = nullptr;
    *part2Bytes = 0;
    return 0;
}
int PlatformBufferUnlock(SOUND_BUFFER*, void*, uint32_t, void*, uint32_t) {
    ++PlatformBufferCalls.Unlocks;
    return 0;
}
int PlatformBufferPlay(SOUND_BUFFER* buffer, int) {
    ++PlatformBufferCalls.Plays;
    // PlatformBufferQuery answers from this field, so play and stop have to keep it up to date
    // themselves.
    buffer->Playing = 1;
    return 0;
}
int PlatformBufferStop(SOUND_BUFFER* buffer, int flag) {
    ++PlatformBufferCalls.Stops;
    PlatformBufferCalls.LastStopFlag = flag;
    buffer->Playing = 0;
    return 0;
}
int PlatformBufferQuery(SOUND_BUFFER* buffer) { return buffer->Playing; }
int PlatformBufferGetPosition(SOUND_BUFFER*, uint32_t*, uint32_t*) { return SOUND_PLATFORM_NOT_APPLICABLE; }
int PlatformBufferSetPosition(SOUND_BUFFER* buffer, uint32_t bytes) {
    // Positions are kept in frames: 40 bytes of stereo 16-bit data become frame 10, and a partial
    // frame is dropped by the division.
    SoundVoice_SetPositions(buffer, bytes / buffer->Format.BlockAlign);
    return 0;
}
int PlatformBufferGetFrequency(SOUND_BUFFER*, uint32_t*) { return SOUND_PLATFORM_NOT_APPLICABLE; }
int PlatformBufferSetFrequency(SOUND_BUFFER*, uint32_t) { return 0; }
int PlatformBufferApply(SOUND_BUFFER*) { return 0; }
int PlatformBufferSetup3D(SOUND_BUFFER*, SOUND_BUFFER*, int) { return 0; }
int PlatformBufferVector(SOUND_BUFFER*, const float*) { return 0; }
int PlatformBufferRadius(SOUND_BUFFER*, float) { return 0; }
int PlatformBufferCycle(SOUND_BUFFER*) { return -1; }

// The entries are matched by position. Several share a signature, such as release, query and
// cycle, so the compiler would not notice two of them swapped.
const SOUND_BUFFER_PLATFORM_TABLE PlatformBufferFakeTable = {
    PlatformBufferCreate,      PlatformBufferRelease,      PlatformBufferLock,         PlatformBufferUnlock,
    PlatformBufferPlay,        PlatformBufferStop,         PlatformBufferQuery,        PlatformBufferGetPosition,
    PlatformBufferSetPosition, PlatformBufferGetFrequency, PlatformBufferSetFrequency, PlatformBufferApply,
    PlatformBufferSetup3D,     PlatformBufferVector,       PlatformBufferVector,       PlatformBufferRadius,
    PlatformBufferApply,       PlatformBufferCycle};

// Takes bits before rate, while SoundTest::WaveFormat takes rate before bits; both are integers,
// so a mix-up would compile.
SOUND_WAVE_FORMAT PlatformBufferFormat(int channels, int bits, int rate) {
    return SoundTest::WaveFormat(SOUND_FORMAT_TAG_PCM, channels, rate, bits);
}

// Each piece a pass queues: its offset from the source it was taken from.
struct PlatformBufferPiece {
    size_t Offset;
    uint32_t Bytes;
};
struct PlatformBufferSinkRecord {
    const uint8_t* Source = nullptr;
    std::vector<PlatformBufferPiece> Pieces;
};
int PlatformBufferRecordPiece(void* context, SOUND_BUFFER*, const uint8_t* data, uint32_t bytes) {
    auto* record = static_cast<PlatformBufferSinkRecord*>(context);
    // The subtraction has a meaning only while Source points into the same memory the pass reads
    // from, so a test that changes the block must set Source again.
    record->Pieces.push_back({size_t(data - record->Source), bytes});
    return 0;
}

class SoundPlatformBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The whole state is copied, so TearDown can undo whatever a test changes in it, not just
        // the two fields set here.
        Saved = SoundOutputState;
        SoundOutputState.SelfMixInUse = 0;
        SoundOutputState.BufferPlatform = &PlatformBufferFakeTable;
        PlatformBufferCalls = {};
    }
    void TearDown() override {
        // Buffers go while the fake table is still installed, because it was the fake that created
        // them. Slots that were never used or are no longer valid are skipped.
        for (SOUND_BUFFER& buffer : Buffers) {
            if (buffer.Valid) SoundBuffer_Release(&buffer);
        }
        SoundOutputState = Saved;
    }
    // A voice buffer of that many frames (stereo 16-bit unless told), its
    // voice told platform channels.
    SOUND_BUFFER* MakeVoiceBuffer(uint32_t frames, int channels = 2, int bits = 16, int rate = 44100) {
        // Slots are handed out in order and there are four; a test that needs more rounds has to
        // reset Used and release the old buffer first.
        SOUND_BUFFER* buffer = &Buffers[Used++];
        const SOUND_WAVE_FORMAT format = PlatformBufferFormat(channels, bits, rate);
        EXPECT_EQ(SoundBuffer_Create(buffer, frames * format.BlockAlign, &format, nullptr, 1, 0, 0), 0);
        buffer->PlatformChannelCount = channels;
        // Needs a PCM block, so this helper works only with OwnMemory at 0.
        Sink.Source = buffer->PcmBlock->Data;
        return buffer;
    }
    // Runs one pass and returns a copy of its pieces. The record is cleared first, so pieces of an
    // earlier pass do not mix in.
    std::vector<PlatformBufferPiece> Pass(SOUND_BUFFER* buffer, uint32_t bytesRequired) {
        Sink.Pieces.clear();
        const SOUND_VOICE_SINK sink = {&Sink, PlatformBufferRecordPiece};
        EXPECT_EQ(SoundVoice_RunPass(buffer, bytesRequired, &sink), 0);
        return Sink.Pieces;
    }
    SOUND_OUTPUT_STATE Saved{};
    SOUND_BUFFER Buffers[4]{};
    int Used = 0;
    PlatformBufferSinkRecord Sink;
};

TEST_F(SoundPlatformBufferTest, PassesQueuePiecesOfAtMostOneSixtiethSecond) {
    struct Case {
        uint32_t Start;
        int Loop;
        uint32_t Required;
        std::vector<PlatformBufferPiece> Pieces;
        uint32_t Cursor;
        int Stops;
    };
    constexpr uint32_t frames = 10000;  // 735-frame pieces of 2,940 bytes
    // A piece holds at most 44100 / 60 = 735 frames. A request of 1000 bytes is smaller than that
    // and gives 250 frames, moving the cursor from 100 to 350. A request of 8192 bytes is still
    // short after two pieces (5880), so a third full one brings it to 8820 bytes, or frame 2205.
    // With 100 frames left, a looping buffer queues their 400 bytes and goes on with a full piece
    // from offset 0.
    const Case cases[] = {
        {100, 0, 3, {}, 100, 0},                                       // below one frame: nothing
        {100, 0, 1000, {{400, 1000}}, 350, 0},                          // one piece trimmed to whole frames
        {0, 0, 8192, {{0, 2940}, {2940, 2940}, {5880, 2940}}, 2205, 0},  // several; total passes the request
        {frames - 100, 0, 2940, {{(frames - 100) * 4, 400}}, frames, 1},  // the end: the buffer halts itself
        {frames - 100, 1, 2940, {{(frames - 100) * 4, 400}, {0, 2940}}, 735, 0},  // a loop wraps in the same pass
    };
    for (const Case& c : cases) {
        // Every case reuses slot 0, so the buffer of the case before is released before
        // MakeVoiceBuffer fills the slot again.
        Used = 0;
        PlatformBufferCalls = {};
        if (Buffers[0].Valid) SoundBuffer_Release(&Buffers[0]);
        SOUND_BUFFER* buffer = MakeVoiceBuffer(frames);
        buffer->LoopFlag = c.Loop;
        SoundVoice_SetPositions(buffer, c.Start);
        // Taken after the buffer has been created, so that only allocations made by the pass
        // itself would show.
        const int allocations = Memory_GetAllocCount();
        const auto pieces = Pass(buffer, c.Required);
        EXPECT_EQ(Memory_GetAllocCount(), allocations) << "the voice's thread allocates nothing";
        // Stops the test on a different count, since the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(pieces.size(), c.Pieces.size()) << c.Start << " " << c.Required;
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].Offset, c.Pieces[i].Offset) << i;
            EXPECT_EQ(pieces[i].Bytes, c.Pieces[i].Bytes) << i;
        }
        // The submit cursor moves as soon as pieces are queued, ahead of what has been heard.
        EXPECT_EQ(SoundVoice_GetSubmitCursor(buffer), c.Cursor);
        EXPECT_EQ(PlatformBufferCalls.Stops, c.Stops);
        if (c.Stops) {
            EXPECT_EQ(PlatformBufferCalls.LastStopFlag, 0);
        }
        // The play position follows only once the voice has played a piece.
        EXPECT_EQ(SoundVoice_GetPlayPosition(buffer), c.Start);
        // One finished piece is enough for the play position to reach the submit cursor: in the
        // three-piece case it goes from 0 to 2205, not to 735.
        SoundVoice_OnPieceDone(buffer);
        EXPECT_EQ(SoundVoice_GetPlayPosition(buffer), c.Cursor);
    }
}

TEST_F(SoundPlatformBufferTest, MonoDataIsPlayedFromItsStereoCopyAtEveryWidth) {
    for (int bits : {8, 16, 24, 32}) {
        const int width = bits / 8;
        // Six mono samples; the second argument of 1 asks for the stereo copy, ExpandedData, as
        // well.
        SOUND_PCM_BLOCK* block = SoundBuffer_AllocPcmBlock(uint32_t(width * 6), 1);
        ASSERT_NE(block, nullptr);
        // Values start at 1, so a copied byte can never be mistaken for the 0 of an untouched
        // place.
        for (int i = 0; i < width * 6; ++i) block->Data[i] = uint8_t(i + 1);
        // Samples 2..4 were written: only they are copied.
        SoundPcm_WriteStereoCopy(block, block->Data + 2 * width, uint32_t(3 * width), bits);
        for (int sample = 0; sample < 6; ++sample) {
            for (int side = 0; side < 2; ++side) {
                for (int b = 0; b < width; ++b) {
                    // Each mono sample fills two neighbouring places. At 16 bits the right side of
                    // sample 2 starts at (2 x 2 + 1) x 2 = byte 10 and must equal the data from
                    // byte 4 on.
                    const uint8_t got = block->ExpandedData[(sample * 2 + side) * width + b];
                    const uint8_t want = sample >= 2 && sample < 5 ? block->Data[sample * width + b] : 0;
                    EXPECT_EQ(got, want) << bits << " bits, sample " << sample;
                }
            }
        }
        // A range running past the data is cut to it.
        SoundPcm_WriteStereoCopy(block, block->Data + 5 * width, 1000, bits);
        // Place 11 is the right side of sample 5, the last one. Only one sample was left of the
        // 1000 bytes asked for.
        EXPECT_EQ(block->ExpandedData[11 * width], block->Data[5 * width]);
        SoundBuffer_DropPcmBlock(block);
    }
    // A pass of a mono buffer takes its pieces from the stereo copy.
    SOUND_BUFFER* buffer = MakeVoiceBuffer(100, 1, 16);
    SOUND_PCM_BLOCK* expanded = SoundBuffer_AllocPcmBlock(200, 1);
    // The buffer gives up the block it was created with and takes over the reference to the
    // expanded one.
    SoundBuffer_DropPcmBlock(buffer->PcmBlock);
    buffer->PcmBlock = expanded;
    // Mono data with two platform channels is what makes the pass read the stereo copy.
    buffer->PlatformChannelCount = 2;
    // MakeVoiceBuffer had pointed Source at the block just dropped; offsets now count from the
    // stereo copy.
    Sink.Source = expanded->ExpandedData;
    const auto pieces = Pass(buffer, 4000);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].Offset, 0u);
    // 100 frames of two 16-bit channels are 400 bytes. The pass ends there although 4000 were
    // asked for, as the buffer does not loop.
    EXPECT_EQ(pieces[0].Bytes, 400u);
}

TEST_F(SoundPlatformBufferTest, VolumeAndPanInPlatformUnits) {
    struct Case {
        int Channels, Volume, Pan;
        int WantVolume, WantPan;
    };
    // Both values are in hundredths of a decibel, from -10000 to 10000 for the pan. With one or
    // two channels a volume at the bottom also sets the pan to 0; with six the pan is passed on
    // even then.
    const Case cases[] = {
        {2, 0, 0, 0, 0},
        {2, 0, 10000, 0, 10000},
        {2, 0, -10000, 0, -10000},
        {2, -10000, 7000, -10000, 0},
        {2, -10000, -3000, -10000, 0},
        {1, -2000, -5000, -2000, -5000},
        {2, 0, 5000, 0, 5000},
        {2, 300, 0, 0, 0},                  // above full is full
        {6, -12000, 4000, -10000, 4000},    // more than two channels: clamped volume, the pan as it is
    };
    for (const Case& c : cases) {
        SOUND_BUFFER buffer{};
        buffer.Format = PlatformBufferFormat(c.Channels, 16, 44100);
        for (int& v : buffer.Volume) v = c.Volume;
        buffer.Pan = c.Pan;
        // No case expects 1, so an output that is left unwritten fails the comparison.
        int volume = 1;
        int pan = 1;
        SoundBuffer_PlatformVolumePan(&buffer, &volume, &pan);
        EXPECT_EQ(volume, c.WantVolume) << c.Volume << " " << c.Pan;
        EXPECT_EQ(pan, c.WantPan) << c.Volume << " " << c.Pan;
    }
    // A 3D buffer out of hearing: the lowest volume, not a number out of range.
    SOUND_BUFFER buffer{};
    buffer.Format = PlatformBufferFormat(1, 16, 44100);
    buffer.ThreeD = 1;
    // An amplitude of zero has no finite decibel value, so the result depends on the clamp to the
    // lowest volume.
    buffer.ThreeDVolume = 0.0f;
    int volume = 0;
    int pan = 0;
    SoundBuffer_PlatformVolumePan(&buffer, &volume, &pan);
    EXPECT_EQ(volume, SOUND_VOLUME_SILENT);
    EXPECT_EQ(pan, 0);
    // A sound on the right (3D pan 0.8) is heard on the right: the left
    // side loses 20 x log10(0.2) dB, and the other way round.
    buffer.ThreeDVolume = 1.0f;
    buffer.ThreeDPan = 0.8f;
    SoundBuffer_PlatformVolumePan(&buffer, &volume, &pan);
    EXPECT_EQ(volume, 0);
    // 20 x log10(0.2) is -13.979 dB, or 1397.9 hundredths; the fraction is cut off, not rounded.
    // The mirrored case below gives -1397, so the cut goes towards zero on both sides.
    EXPECT_EQ(pan, 1397);
    buffer.ThreeDPan = -0.8f;
    SoundBuffer_PlatformVolumePan(&buffer, &volume, &pan);
    EXPECT_EQ(volume, 0);
    EXPECT_EQ(pan, -1397);

    // Zero gives the lowest finite float instead of the minus infinity a plain logarithm would
    // return.
    EXPECT_EQ(Volume_AmplitudeToDb(0.0f), -FLT_MAX);
    EXPECT_NEAR(Volume_AmplitudeToDb(0.1f), -20.0f, 1e-4f);
}

TEST_F(SoundPlatformBufferTest, VoiceAmplitudesAndFrequencyRatio) {
    SOUND_BUFFER buffer{};
    buffer.Format = PlatformBufferFormat(1, 16, 22050);
    buffer.Volume[0] = -2000;
    buffer.Volume[1] = -10000;
    buffer.Pan = -2000;
    float amplitudes[SOUND_CHANNEL_VOLUME_COUNT];
    SoundVoice_ChannelAmplitudes(&buffer, amplitudes);
    // -2000 hundredths are -20 dB, an amplitude of 0.1. The -10000 in Volume[1] is ignored for
    // mono: the right side takes -2000 from channel 0 and another -2000 from the pan, which makes
    // 0.01.
    EXPECT_NEAR(amplitudes[0], 0.1f, 1e-6f);
    EXPECT_NEAR(amplitudes[1], 0.01f, 1e-6f) << "mono copies channel 0, then the pan lowers the right";
    EXPECT_NEAR(amplitudes[2], 1.0f, 1e-6f);
    buffer.Pan = 4000;
    SoundVoice_ChannelAmplitudes(&buffer, amplitudes);
    // A positive pan lowers the left side instead: -2000 - 4000 = -6000, or 0.001, while the right
    // stays at 0.1.
    EXPECT_NEAR(amplitudes[0], 0.001f, 1e-7f);
    EXPECT_NEAR(amplitudes[1], 0.1f, 1e-6f);

    // A frequency of 0 stands for the data's own rate, hence a ratio of exactly 1.
    EXPECT_EQ(SoundVoice_FrequencyRatio(0, 22050), 1.0f);
    EXPECT_EQ(SoundVoice_FrequencyRatio(44100, 22050), 2.0f);
    EXPECT_EQ(SoundVoice_FrequencyRatio(11025, 22050), 0.5f);
}

TEST_F(SoundPlatformBufferTest, BufferOperationsTakeThePlatformRoadAndItsFallbacks) {
    SOUND_BUFFER* buffer = MakeVoiceBuffer(1000);
    // Lock answers not-applicable: the PCM block itself, wrapping.
    void* part1 = nullptr;
    void* part2 = nullptr;
    uint32_t bytes1 = 0;
    uint32_t bytes2 = 0;
    // The buffer is 4000 bytes long. A lock of 1600 from 3200 gets the last 800 bytes as its first
    // part and the first 800 as its second.
    ASSERT_EQ(SoundBuffer_LockRegion(buffer, 800 * 4, 400 * 4, &part1, &bytes1, &part2, &bytes2), 0);
    EXPECT_EQ(part1, buffer->PcmBlock->Data + 3200);
    EXPECT_EQ(bytes1, 800u);
    EXPECT_EQ(part2, buffer->PcmBlock->Data);
    EXPECT_EQ(bytes2, 800u);
    EXPECT_EQ(SoundBuffer_UnlockRegion(buffer, part1, bytes1, part2, bytes2), 0);
    // The unlock still reaches the platform, even though the lock was answered from the PCM block.
    EXPECT_EQ(PlatformBufferCalls.Unlocks, 1);
    // Cursor: the voice's play position, both cursors.
    ASSERT_EQ(SoundBuffer_SeekBytes(buffer, 40), 0);
    uint32_t play = 0;
    uint32_t write = 0;
    ASSERT_EQ(SoundBuffer_ReadCursor(buffer, &play, &write), 0);
    EXPECT_EQ(play, 40u);
    EXPECT_EQ(write, 40u);
    // The length itself is already outside: the last byte that can be sought is 3999.
    EXPECT_EQ(SoundBuffer_SeekBytes(buffer, 4000), -1);
    // Frequency: the stored value, 0 meaning the data's rate.
    int frequency = 0;
    ASSERT_EQ(SoundBuffer_ChangeFrequency(buffer, 22050), 0);
    ASSERT_EQ(SoundBuffer_ReadFrequency(buffer, &frequency), 0);
    EXPECT_EQ(frequency, 22050);
    ASSERT_EQ(SoundBuffer_ChangeFrequency(buffer, 0), 0);
    ASSERT_EQ(SoundBuffer_ReadFrequency(buffer, &frequency), 0);
    EXPECT_EQ(frequency, 44100);
    // Start, query and halt go to the platform.
    ASSERT_EQ(SoundBuffer_Start(buffer, 1), 0);
    // The answer is the Playing field set by PlatformBufferPlay, so it also shows that the start
    // got through.
    EXPECT_EQ(SoundBuffer_QueryPlaying(buffer), 1);
    ASSERT_EQ(SoundBuffer_Halt(buffer, 1), 0);
    EXPECT_EQ(PlatformBufferCalls.LastStopFlag, 1);
    EXPECT_EQ(SoundBuffer_QueryPlaying(buffer), 0);
    // A clone shares the block through the platform's creation.
    SOUND_BUFFER* clone = &Buffers[Used++];
    // PlatformBufferCreate gets the source here and retains its block, so each of the two buffers
    // holds a reference and is released on its own.
    ASSERT_EQ(SoundBuffer_CreateDefault(clone, buffer, 0), 0);
    EXPECT_EQ(clone->PcmBlock, buffer->PcmBlock);
    EXPECT_EQ(clone->FrameCount, 1000u);
}

TEST_F(SoundPlatformBufferTest, AClonedPlatformBufferWithoutSharedDataCopiesTheSamples) {
    // Has to be set before the first buffer is created, because release and lock read it again to
    // decide what PlatformObject is.
    PlatformBufferCalls.OwnMemory = 1;
    SOUND_BUFFER* source = &Buffers[Used++];
    const SOUND_WAVE_FORMAT format = PlatformBufferFormat(2, 16, 44100);
    ASSERT_EQ(SoundBuffer_Create(source, 400, &format, nullptr, 1, 0, 0), 0);
    auto* samples = static_cast<std::vector<uint8_t>*>(source->PlatformObject);
    // A pattern that differs from byte to byte; a clone left at its initial zeros would not match.
    for (size_t i = 0; i < samples->size(); ++i) (*samples)[i] = uint8_t(i * 3 + 1);
    SOUND_BUFFER* clone = &Buffers[Used++];
    ASSERT_EQ(SoundBuffer_CreateDefault(clone, source, 0), 0);
    EXPECT_EQ(clone->PcmBlock, nullptr);
    // The two vectors are separate objects, so equal contents mean that the samples were really
    // copied.
    EXPECT_EQ(*static_cast<std::vector<uint8_t>*>(clone->PlatformObject), *samples);
    SoundBuffer_Release(clone);
    SoundBuffer_Release(source);
}

TEST(Sound3DTest, DistanceConeAndPanAgainstTheListener) {
    SOUND_LISTENER listener{};
    listener.Front[2] = 1.0f;
    listener.Right[0] = 1.0f;
    // The cone angles are full widths in radians, 150 and 330 degrees, and are compared with twice
    // the angle to the front. A sound at the side therefore counts as 180 degrees, a sixth of the
    // way from inner to outer, which gives 1 - 0.25 / 6 = 0.9583.
    listener.InnerAngle = 2.6179941f;
    listener.OuterAngle = 5.7595868f;
    listener.InnerVolume = 1.0f;
    listener.OuterVolume = 0.75f;
    SOUND_BUFFER buffer{};
    buffer.HearingRadius = 14.0f;
    struct Case {
        float X, Y, Z;
        float Volume, Pan;
    };
    // The distance factor is multiplied by the cone factor: 7 of 14 units gives 0.5, so the sides
    // give 0.4792 and the place behind 0.375. A sound fully to one side has a pan of 0.8, not 1.
    const Case cases[] = {
        // At the listener: no division by zero (no direction: a right angle to the front).
        {0, 0, 0, 1.0f + (3.1415927f - 2.6179941f) / (5.7595868f - 2.6179941f) * -0.25f, 0.0f},
        {0, 0, 7, 0.5f, 0.0f},        // half the radius straight ahead
        {0, 0, 15, 0.0f, 0.0f},       // beyond the radius
        {7, 0, 0, 0.5f * (1.0f + (3.1415927f - 2.6179941f) / (5.7595868f - 2.6179941f) * -0.25f), 0.8f},
        {-7, 0, 0, 0.5f * (1.0f + (3.1415927f - 2.6179941f) / (5.7595868f - 2.6179941f) * -0.25f), -0.8f},
        {0, 0, -7, 0.5f * 0.75f, 0.0f},  // behind: past the outer angle
    };
    for (const Case& c : cases) {
        buffer.EmitterPosition[0] = c.X;
        buffer.EmitterPosition[1] = c.Y;
        buffer.EmitterPosition[2] = c.Z;
        float volume = -1;
        float pan = -1;
        Sound3D_ComputeFactors(&listener, &buffer, &volume, &pan);
        EXPECT_NEAR(volume, c.Volume, 1e-5f) << c.X << " " << c.Z;
        EXPECT_NEAR(pan, c.Pan, 1e-6f) << c.X << " " << c.Z;
    }
    // A front vector a hair long takes the cosine past 1: still a number.
    listener.Front[2] = 1.0000002f;
    buffer.EmitterPosition[0] = 0;
    buffer.EmitterPosition[2] = 7;
    float volume = -1;
    float pan = -1;
    Sound3D_ComputeFactors(&listener, &buffer, &volume, &pan);
    EXPECT_FALSE(std::isnan(volume));
    EXPECT_NEAR(volume, 0.5f, 1e-5f);
}

TEST(Sound3DTest, ReverbPresetsConvertToTheNativeParameters) {
    const SOUND_OUTPUT_STATE saved = SoundOutputState;
    // Clearing the flag puts the presets back to unconverted, whatever ran before, so the first
    // copy must be refused.
    SoundOutputState.ReverbPresetsReady = 0;
    SOUND_REVERB_PARAMETERS forest{};
    EXPECT_EQ(SoundReverb_CopyPreset(&forest, SOUND_REVERB_PARAMETERS_BYTES_NEW, 0), -1) << "before the conversion";
    SoundReverb_ConvertAll();
    ASSERT_EQ(SoundReverb_CopyPreset(&forest, SOUND_REVERB_PARAMETERS_BYTES_NEW, 0), 0);
    EXPECT_EQ(forest.ReflectionsDelay, 162u);
    EXPECT_EQ(forest.ReverbDelay, 84) << "88 ms is limited to 84";
    EXPECT_FLOAT_EQ(forest.DecayTime, 1.49f);
    EXPECT_FLOAT_EQ(forest.RoomFilterMain, -10.0f);
    EXPECT_FLOAT_EQ(forest.RoomFilterHF, -33.0f);
    EXPECT_EQ(forest.LowEQGain, 8);
    EXPECT_EQ(forest.HighEQGain, 7) << "trunc(4 x log10 0.54) = -1";
    EXPECT_EQ(forest.EarlyDiffusion, 11);
    EXPECT_EQ(forest.LateDiffusion, 11);
    EXPECT_FLOAT_EQ(forest.ReflectionsGain, -25.6f);
    EXPECT_FLOAT_EQ(forest.ReverbGain, -6.13f);
    EXPECT_FLOAT_EQ(forest.RoomFilterFreq, 5000.0f);
    EXPECT_FLOAT_EQ(forest.WetDryMix, 100.0f);
    EXPECT_EQ(forest.RearDelay, 5);
    EXPECT_EQ(forest.PositionMatrixLeft, 27);
    EXPECT_FLOAT_EQ(forest.RoomSize, 100.0f);
    EXPECT_EQ(forest.DisableLateField, 0);
    // Decay ratios above 1 lengthen the decay and lower the low band (cave: 1.30).
    SOUND_REVERB_PARAMETERS cave{};
    ASSERT_EQ(SoundReverb_CopyPreset(&cave, SOUND_REVERB_PARAMETERS_BYTES_NEW, 10), 0);
    EXPECT_FLOAT_EQ(cave.DecayTime, 2.91f * 1.30f);
    EXPECT_EQ(cave.HighEQGain, 8);
    // 4 x log10(1.30) is 0.46 and truncates to 0, so a ratio this close to 1 leaves the low band
    // at 8.
    EXPECT_EQ(cave.LowEQGain, 8);
    // The older form is the first 52 bytes: the rest of the destination stays.
    uint8_t older[SOUND_REVERB_PARAMETERS_BYTES_NEW];
    // The fill value shows which bytes the copy left alone.
    std::memset(older, 0xEE, sizeof older);
    ASSERT_EQ(SoundReverb_CopyPreset(older, SOUND_REVERB_PARAMETERS_BYTES_OLD, 0), 0);
    EXPECT_EQ(std::memcmp(older, &forest, SOUND_REVERB_PARAMETERS_BYTES_OLD), 0);
    EXPECT_EQ(older[52], 0xEE);
    // Valid presets run from 0 to 29, so both neighbours of the range are refused.
    for (int preset : {-1, 30, 1000}) EXPECT_EQ(SoundReverb_CopyPreset(&forest, 56, preset), -1) << preset;
    // Without a destination a valid preset still counts as success.
    EXPECT_EQ(SoundReverb_CopyPreset(nullptr, 56, 29), 0);
    SoundOutputState = saved;
}

TEST(Sound3DTest, ReverbSwitchesOffThreeSecondsAfterTheStop) {
    struct Case {
        uint32_t Stop, Now;
        int Result;
    };
    constexpr uint32_t top = 0x7FFFFFFFu;
    // The clock wraps after 0x7FFFFFFF. From top - 1000 it takes 1000 ms to the top, one more to 0
    // and then 1998: 2999 in all, one short of the limit.
    const Case cases[] = {
        {1000, 3999, SOUND_REVERB_KEEP},
        {1000, 4000, SOUND_REVERB_SWITCH_OFF},
        {top - 1000, 1998, SOUND_REVERB_KEEP},        // past the clock's wrap: 2,999 ms
        {top - 1000, 1999, SOUND_REVERB_SWITCH_OFF},  // and 3,000 ms
    };
    for (const Case& c : cases) {
        SOUND_BUFFER buffer{};
        buffer.EffectState = 1;
        // The first step that finds the sound stopped only notes the time and moves the state from
        // 1 to 2; the three seconds count from there.
        EXPECT_EQ(SoundReverb_TimerStep(&buffer, 0, c.Stop), SOUND_REVERB_KEEP);
        EXPECT_EQ(buffer.EffectState, 2);
        EXPECT_EQ(SoundReverb_TimerStep(&buffer, 0, c.Now), c.Result) << c.Stop << " " << c.Now;
        EXPECT_EQ(buffer.EffectState, c.Result == SOUND_REVERB_SWITCH_OFF ? 0 : 2);
    }
    // Played again before the time: it keeps running; no reverb: nothing to do.
    SOUND_BUFFER buffer{};
    buffer.EffectState = 2;
    buffer.StopTime = 0;
    // 5000 ms have passed since StopTime, but the playing flag of 1 comes first and the reverb
    // stays on.
    EXPECT_EQ(SoundReverb_TimerStep(&buffer, 1, 5000), SOUND_REVERB_KEEP);
    EXPECT_EQ(buffer.EffectState, 2);
    buffer.EffectState = 0;
    EXPECT_EQ(SoundReverb_TimerStep(&buffer, 0, 5000), SOUND_REVERB_IDLE);
}

}  // namespace
