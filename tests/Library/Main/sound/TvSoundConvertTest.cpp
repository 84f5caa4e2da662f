/*
 * Builds small sound files in memory, sets a converter up over them and checks the format it
 * reports, the bytes it hands out, its loop points and its refusals. The fixture keeps the file
 * bytes, the stream over them and the converter together: Open sets up this chain, RunAll drains
 * it, and TearDown takes it apart from the converter down. A test that opens several files in turn
 * has to close the stream and null its pointer itself before the next Open. The last test needs no
 * file and checks the platform's start and end calls.
 */
#include <gtest/gtest.h>

#include <ogg/ogg.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "Library/Main/SoundTestSupport.h"
#include "TvFile.h"
#include "TvMemory.h"
#include "TvSound.h"

using namespace Tovix;
using SoundTest::FormatBody;
using SoundTest::Put16;
using SoundTest::Put32;
using SoundTest::RiffWave;
using SoundTest::SamplerBody;

namespace {

// A converter set up over bytes held by the test.
class SoundConvertTest : public ::testing::Test {
protected:
    // The converter ends before the stream it was set up over. The null check matters because
    // tests that loop over cases close their stream themselves and null the pointer, and a second
    // close here would hit a dead stream.
    void TearDown() override {
        SoundConvert_Terminate(&converter_);
        if (memory_ != nullptr) MemStream_Close(memory_);
    }
    // The stream is opened on the address of bytes_, so that member has to stay unchanged while
    // the converter reads. Both bytes_ and memory_ are overwritten here without a look at their
    // old values. A bit set in mask leaves that decoder kind out; 0 leaves them all in.
    int Open(const std::vector<uint8_t>& file, int mask = 0) {
        bytes_ = file;
        memory_ = MemStream_Open(bytes_.data(), uint32_t(bytes_.size()));
        const STREAM_DATA stream{*File_GetMemStreamOps(), memory_};
        return SoundConvert_Setup(&converter_, &stream, mask, 2, 0);
    }
    // A piece shorter than asked for marks the end. 4000 bytes in pieces of 333 give 12 full
    // pieces and one of 4 bytes; in pieces of 1000 they give four full pieces and then an empty
    // one, which ends the loop.
    std::vector<uint8_t> RunAll(int64_t piece = 1000) {
        std::vector<uint8_t> out;
        std::vector<uint8_t> chunk(static_cast<size_t>(piece));
        for (;;) {
            const int64_t got = SoundConvert_Run(&converter_, chunk.data(), piece);
            out.insert(out.end(), chunk.begin(), chunk.begin() + got);
            if (got < piece) return out;
        }
    }
    std::vector<uint8_t> bytes_;
    MEM_STREAM* memory_ = nullptr;
    SOUND_CONVERTER converter_{};
};

// The bytes run 7, 38, 69 and so on, and repeat after 256 bytes because 31 is odd. Data shifted by
// fewer than 256 bytes therefore fails the comparison.
std::vector<uint8_t> ConvertTestPcm(size_t bytes) {
    std::vector<uint8_t> pcm(bytes);
    for (size_t i = 0; i < bytes; ++i) pcm[i] = uint8_t(i * 31 + 7);
    return pcm;
}

TEST_F(SoundConvertTest, PcmWaveKeepsItsFormatAndData) {
    const std::vector<uint8_t> pcm = ConvertTestPcm(4000);
    // The LIST chunk has an odd size and stands before the format, so the walk through the chunks
    // has to step over it correctly to find anything at all.
    ASSERT_EQ(Open(RiffWave({{"LIST", {1, 2, 3}}, {"fmt ", FormatBody(1, 2, 22050, 16)}, {"data", pcm}})), 0);
    SOUND_WAVE_FORMAT format{};
    SoundConvert_GetFormat(&converter_, &format);
    EXPECT_EQ(format.Channels, 2);
    EXPECT_EQ(format.SamplesPerSec, 22050u);
    // One second of sound: 22050 frames of 4 bytes, which is 88200 bytes.
    EXPECT_EQ(converter_.BufferBytes, 4 * 22050);
    EXPECT_EQ(SoundConvert_GetDestSize(&converter_), 4000);
    // 333 is no multiple of the 4-byte frame, so pieces end inside a frame and the next one must
    // go on from that very byte.
    EXPECT_EQ(RunAll(333), pcm);
    EXPECT_EQ(SoundConvert_IsEnd(&converter_), 1);
    uint8_t byte = 0;
    EXPECT_EQ(SoundConvert_Run(&converter_, &byte, 1), 0) << "a finished converter hands out nothing";
    EXPECT_EQ(SoundConvert_GetLoopArea(&converter_, nullptr, nullptr), -1);
}

TEST_F(SoundConvertTest, SixteenByteFormatBodyRecomputesTheSampleBits) {
    std::vector<uint8_t> body = FormatBody(1, 2, 8000, 16, false);
    // Offset 14 is the low byte of the bits field. The 16 expected below agrees with the other
    // fields instead: 4 bytes a frame * 8 / 2 channels.
    body[14] = 99;  // a wrong bits field
    ASSERT_EQ(Open(RiffWave({{"fmt ", body}, {"data", ConvertTestPcm(8)}})), 0);
    EXPECT_EQ(converter_.DestFormat.BitsPerSample, 16);
    EXPECT_EQ(converter_.DestFormat.ExtraSize, 0);
}

TEST_F(SoundConvertTest, FloatSamplesBecomeSixteenBitsClampedAndNanSilent) {
    const float values[] = {1.0f, -1.0f, 1.5f, 0.00002f, -2.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(), 0.5f};
    // Samples are scaled by 32768 and cut toward zero: 0.5 gives 16384, and 0.00002 gives 0.655,
    // hence 0. 1.0 would give 32768, one more than 16 bits hold, so it ends at 32767 like the
    // larger values.
    const int16_t expected[] = {32767, -32768, 32767, 0, -32768, 0, 32767, 16384};
    std::vector<uint8_t> data(sizeof values);
    std::memcpy(data.data(), values, sizeof values);
    ASSERT_EQ(Open(RiffWave({{"fmt ", FormatBody(3, 2, 44100, 32)}, {"data", data}})), 0);
    EXPECT_EQ(converter_.DestFormat.BitsPerSample, 16);
    EXPECT_EQ(converter_.DestFormat.BlockAlign, 4);
    EXPECT_EQ(SoundConvert_GetDestSize(&converter_), 16) << "half the float data";
    const std::vector<uint8_t> out = RunAll();
    ASSERT_EQ(out.size(), 16u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(int16_t(out[i * 2] | out[i * 2 + 1] << 8), expected[i]) << i;
}

// The system's decoders, tried after the library's own kinds.
constexpr int ConvertTestSystemKinds = SOUND_DECODER_MASK_ACM | SOUND_DECODER_MASK_ACM_MP3 |
                                       SOUND_DECODER_MASK_DSHOW_MP3 | SOUND_DECODER_MASK_MEDIA_FOUNDATION;

TEST_F(SoundConvertTest, FormatsRefusedWhereTheyEnter) {
    struct Case {
        const char* Name;
        std::vector<uint8_t> Body;
    };
    std::vector<uint8_t> zeroChannels = FormatBody(1, 0, 44100, 16);
    std::vector<uint8_t> zeroRate = FormatBody(1, 2, 0, 16);
    std::vector<uint8_t> float64 = FormatBody(3, 2, 44100, 64);
    std::vector<uint8_t> adpcm = FormatBody(2, 2, 44100, 4);
    std::vector<uint8_t> huge = FormatBody(1, 2, 44100, 16);
    // 70000 bytes exceed the 65536 that the case name speaks of, while the first fields still
    // describe plain 16-bit stereo. The size alone is the reason to refuse.
    huge.resize(70000, 0);
    for (const Case& c : {Case{"no channels", zeroChannels}, Case{"rate 0", zeroRate}, Case{"64-bit float", float64},
                          Case{"ADPCM", adpcm}, Case{"fmt over 64 KiB", huge}}) {
        SCOPED_TRACE(c.Name);
        // The system's decoders (on Windows) would take some of these.
        EXPECT_EQ(Open(RiffWave({{"fmt ", c.Body}, {"data", ConvertTestPcm(64)}}),
                        SOUND_DECODER_MASK_OGG_VORBIS | SOUND_DECODER_MASK_OPUS | ConvertTestSystemKinds),
                  -1);
        // Open overwrites memory_ on the next turn, so the stream is closed here. The null keeps
        // TearDown from closing the last one again.
        MemStream_Close(memory_);
        memory_ = nullptr;
    }
}

// The first page of an Ogg Vorbis file: its identification header alone,
// with the checksum made good.
std::vector<uint8_t> VorbisIdentificationPage(uint32_t rate) {
    std::vector<uint8_t> packet = {1, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 2};
    Put32(packet, rate);
    Put32(packet, 0);
    Put32(packet, 128000);
    Put32(packet, 0);
    packet.push_back(0xB8);  // block sizes 256 and 2048
    packet.push_back(1);     // framing
    std::vector<uint8_t> file = {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // The packet is 30 bytes long. Lengths below 255 fit in one entry of the page's segment table,
    // so the header comes to 27 + 1 = 28 bytes.
    file.push_back(uint8_t(packet.size()));
    const size_t headerBytes = file.size();
    file.insert(file.end(), packet.begin(), packet.end());
    // The page holds pointers into the vector, so it is made after the last insert; growth could
    // move the bytes. The checksum call writes its result through the header pointer, straight
    // into the file that is returned.
    ogg_page page{file.data(), long(headerBytes), file.data() + headerBytes, long(packet.size())};
    ogg_page_checksum_set(&page);
    return file;
}

// One bit flipped in the top byte of 44,100 Hz.
constexpr uint32_t ConvertTestDamagedRate = 44100u | 0x80000000u;

// A format body of 44,100 Hz with its rate field replaced.
std::vector<uint8_t> FormatBodyAtRate(int tag, int channels, int bits, uint32_t rate) {
    // The body is made for 44,100 Hz first and then just the four rate bytes at offset 4 change,
    // low byte first. Fields derived from the rate keep their old values, as in a file with damage
    // in one place.
    std::vector<uint8_t> body = FormatBody(tag, channels, 44100, bits);
    for (int i = 0; i < 4; ++i) body[size_t(4 + i)] = uint8_t(rate >> (8 * i));
    return body;
}

// A damaged rate made the mixer step thousands of source frames for each
// frame it played; under Windows the Vorbis library reads such a rate as
// negative and the file went on to the system's decoders, which died on
// it. Every kind refuses it, and nothing is tried after a refusal.
TEST_F(SoundConvertTest, RatesNoDeviceTakesAreRefusedByEveryKind) {
    struct Case {
        const char* Name;
        std::vector<uint8_t> File;
        int Expected;
    };
    const std::vector<uint8_t> pcm = ConvertTestPcm(64);
    const Case cases[] = {
        {"PCM at the highest rate", RiffWave({{"fmt ", FormatBody(1, 2, SOUND_RATE_MAX, 16)}, {"data", pcm}}), 0},
        {"PCM at the lowest rate", RiffWave({{"fmt ", FormatBody(1, 1, SOUND_RATE_MIN, 8)}, {"data", pcm}}), 0},
        {"PCM above the highest", RiffWave({{"fmt ", FormatBody(1, 2, SOUND_RATE_MAX + 1, 16)}, {"data", pcm}}), -1},
        {"PCM below the lowest", RiffWave({{"fmt ", FormatBody(1, 1, SOUND_RATE_MIN - 1, 8)}, {"data", pcm}}), -1},
        {"PCM with the damaged rate", RiffWave({{"fmt ", FormatBodyAtRate(1, 2, 16, ConvertTestDamagedRate)}, {"data", pcm}}),
         -1},
        {"float with the damaged rate",
         RiffWave({{"fmt ", FormatBodyAtRate(3, 2, 32, ConvertTestDamagedRate)}, {"data", pcm}}), -1},
        {"Vorbis with the damaged rate", VorbisIdentificationPage(ConvertTestDamagedRate), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Open(c.File), c.Expected);
        // Accepted cases leave a converter set up, which must end before its stream closes. After
        // a refused case the call has nothing to end, and its result is ignored.
        SoundConvert_Terminate(&converter_);
        MemStream_Close(memory_);
        memory_ = nullptr;
    }
}

// A damaged block align (46,844 bytes a frame of two channels) times the
// rate made a 2 GB buffer at each load and every stream buffer as large: a
// PCM frame wider than 32 bits a channel is refused. A wide frame at a high
// rate decodes in steps of at most 1 MiB, in whole frames, as before.
TEST_F(SoundConvertTest, FramesWiderThanTheMixerReadsAreRefusedAndStepsAreBounded) {
    std::vector<uint8_t> body = FormatBody(1, 2, 44100, 16);
    constexpr uint16_t blockAlign = 46844;
    body[12] = uint8_t(blockAlign & 0xFF);
    body[13] = uint8_t(blockAlign >> 8);
    EXPECT_EQ(Open(RiffWave({{"fmt ", body}, {"data", ConvertTestPcm(size_t(blockAlign) * 3)}})), -1);
    MemStream_Close(memory_);
    memory_ = nullptr;
    const std::vector<uint8_t> pcm = ConvertTestPcm(64 * 20000);
    // A frame is 16 channels * 4 bytes = 64 bytes, so a second would take 384000 * 64 = 24,576,000
    // bytes. The limit of 1 MiB holds 16384 whole frames. The 20000 frames of data need more than
    // one such step, so the comparison below also covers the join between steps.
    ASSERT_EQ(Open(RiffWave({{"fmt ", FormatBody(1, 16, 384000, 32)}, {"data", pcm}})), 0);
    EXPECT_EQ(converter_.BufferBytes, 1 << 20);
    EXPECT_EQ(RunAll(100000), pcm);
}

TEST_F(SoundConvertTest, SamplerLoopFoundAfterOrBeforeTheData) {
    const std::vector<uint8_t> pcm = ConvertTestPcm(400);
    const auto fmt = FormatBody(1, 1, 44100, 16);
    struct Case {
        const char* Name;
        std::vector<uint8_t> File;
        int64_t Start, End;
    };
    // A Start of -1 also stands for the expected failure. A sampler chunk with one loop record
    // takes 36 + 24 = 60 bytes, so 59 leaves the record incomplete. In the last case the walk has
    // to step over the pad byte after 401 data bytes to reach the sampler chunk.
    const Case cases[] = {
        {"after", RiffWave({{"fmt ", fmt}, {"data", pcm}, {"smpl", SamplerBody(10, 150)}}), 10, 150},
        {"before", RiffWave({{"fmt ", fmt}, {"smpl", SamplerBody(20, 90)}, {"data", pcm}}), 20, 90},
        {"no whole loop record", RiffWave({{"fmt ", fmt}, {"data", pcm}, {"smpl", SamplerBody(1, 2, 59)}}), -1, -1},
        {"odd data then smpl", RiffWave({{"fmt ", fmt}, {"data", ConvertTestPcm(401)}, {"smpl", SamplerBody(3, 4)}}), 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_EQ(Open(c.File), 0);
        // Both begin at 0 so that the checks below prove something in the failing case: the call
        // has to write -1 into them even when it finds no loop.
        int64_t start = 0, end = 0;
        EXPECT_EQ(SoundConvert_GetLoopArea(&converter_, &start, &end), c.Start >= 0 ? 0 : -1);
        EXPECT_EQ(start, c.Start);
        EXPECT_EQ(end, c.End);
        EXPECT_EQ(RunAll().size(), 400u) << "whole blocks only";
        SoundConvert_Terminate(&converter_);
        MemStream_Close(memory_);
        memory_ = nullptr;
    }
}

TEST_F(SoundConvertTest, Rf64TakesItsSizesFromDs64) {
    const std::vector<uint8_t> pcm = ConvertTestPcm(200);
    std::vector<uint8_t> ds64;
    Put32(ds64, 0), Put32(ds64, 0);    // RIFF size
    Put32(ds64, 200), Put32(ds64, 0);  // data size
    Put32(ds64, 100), Put32(ds64, 0);  // sample count
    Put32(ds64, 0);                    // table length
    ds64.resize(40, 0);                // a table entry the walk steps over
    std::vector<uint8_t> file = RiffWave({{"ds64", ds64},
                                          {"fmt ", FormatBody(1, 1, 44100, 16)},
                                          {"data", pcm},
                                          {"smpl", SamplerBody(5, 50)}});
    std::memcpy(file.data(), "RF64", 4);
    // The 32-bit data size says nothing in RF64.
    const size_t dataHeader = 12 + 8 + 40 + 8 + 18 + 4;
    // The offset adds the 12-byte file header, the ds64 chunk of 8 + 40, the format chunk of 8 +
    // 18 and the 4-byte data id, which makes 90. With the size there at 0xFFFFFFFF, the sampler
    // chunk after the data can be found just by way of the 200 from ds64.
    for (int i = 0; i < 4; ++i) file[dataHeader + i] = 0xFF;
    ASSERT_EQ(Open(file), 0);
    EXPECT_EQ(SoundConvert_GetDestSize(&converter_), 200);
    int64_t start = 0, end = 0;
    EXPECT_EQ(SoundConvert_GetLoopArea(&converter_, &start, &end), 0);
    EXPECT_EQ(start, 5);
    EXPECT_EQ(end, 50);
    EXPECT_EQ(RunAll(), pcm);
}

TEST_F(SoundConvertTest, DataClaimingMoreThanTheFileGivesWhatIsThere) {
    std::vector<uint8_t> file = RiffWave({{"fmt ", FormatBody(1, 2, 44100, 16)}, {"data", ConvertTestPcm(400)}});
    const size_t sizeField = 12 + 8 + 18 + 4;
    // This is the third byte of the little-endian size, so the claim becomes 0x100000 + 400 =
    // 1,048,976 bytes, with 400 present.
    file[sizeField + 2] = 0x10;  // 1 MiB and more
    ASSERT_EQ(Open(file), 0);
    EXPECT_EQ(SoundConvert_GetDestSize(&converter_), 400);
    EXPECT_EQ(RunAll(64).size(), 400u);
}

TEST_F(SoundConvertTest, SeeksWithinFifteenBytesDoNothing) {
    const std::vector<uint8_t> pcm = ConvertTestPcm(400);
    ASSERT_EQ(Open(RiffWave({{"fmt ", FormatBody(1, 2, 44100, 16)}, {"data", pcm}})), 0);
    RunAll();
    ASSERT_EQ(SoundConvert_IsEnd(&converter_), 1);
    EXPECT_EQ(SoundConvert_SeekSample(&converter_, 97), 0);  // 388 bytes: 12 from the end
    EXPECT_EQ(SoundConvert_IsEnd(&converter_), 1) << "not even the end flag changes";
    EXPECT_EQ(SoundConvert_SeekSample(&converter_, 50), 0);
    EXPECT_EQ(SoundConvert_IsEnd(&converter_), 0);
    // Sample 50 starts at byte 200, as a frame has 4 bytes. That is far enough from the end for
    // the seek to take effect.
    EXPECT_EQ(RunAll(), std::vector<uint8_t>(pcm.begin() + 200, pcm.end()));
    uint8_t all[400];
    SOUND_WAVE_FORMAT format{};
    void* block = nullptr;
    uint32_t size = 0;
    // The converter stands at its end here, yet the result holds the sound from its first byte.
    // The block belongs to the caller, who frees it with Memory_Free.
    ASSERT_EQ(SoundConvert_DecodeAll(&converter_, &format, &block, &size), 0);
    EXPECT_EQ(size, 400u);
    std::memcpy(all, block, 400);
    Memory_Free(block);
    EXPECT_EQ(std::vector<uint8_t>(all, all + 400), pcm);
}

TEST_F(SoundConvertTest, NotAWaveFileAndMaskedKindsAreRefused) {
    // The library's own refusal; the system's graphs get damaged files in
    // the Windows converter tests.
    EXPECT_EQ(Open({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, ConvertTestSystemKinds), -1);
    MemStream_Close(memory_);
    memory_ = nullptr;
    // The file is good, but the wave kind and the system's kinds are masked out. The kinds left to
    // try, Ogg Vorbis and Opus, have to turn it down.
    EXPECT_EQ(Open(RiffWave({{"fmt ", FormatBody(1, 2, 44100, 16)}, {"data", ConvertTestPcm(8)}}),
                    SOUND_DECODER_MASK_WAVE | ConvertTestSystemKinds),
              -1);
    EXPECT_EQ(SoundConvert_Terminate(&converter_), -1);
}

TEST(SoundConvertPlatform, InitialisesOnceAndEndsOnce) {
    // The calls are not counted: the second start is refused, and one end is enough after it. The
    // test leaves the platform ended, as it found it.
    EXPECT_EQ(SoundConvert_InitializePlatform(), 0);
    EXPECT_EQ(SoundConvert_InitializePlatform(), -1);
    EXPECT_EQ(SoundConvert_TerminatePlatform(), 0);
    EXPECT_EQ(SoundConvert_TerminatePlatform(), -1);
}

}  // namespace
