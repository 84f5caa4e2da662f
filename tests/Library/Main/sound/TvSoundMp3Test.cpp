/*
 * Checks the MP3 side of the sound converter at three levels: decoding a frame header, scanning a
 * whole file for its frames, and decoding to PCM. The header and scan tests build their input in
 * memory from silent frames. The decode tests make an MP3 with external tools and compare the
 * converter's output with what mpg123 gives for the same file. In that fixture Make fills file_
 * and reference_, Open sets the converter up on file_, and Run and Slice give the actual and the
 * expected bytes for the same range. The fixture also compares allocation counts, so a decode test
 * has to release what it receives.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Library/Main/SoundTestSupport.h"
#include "Support/TestPlatform.h"
#include "TvFile.h"
#include "TvSound.h"

using namespace Tovix;

namespace {

// One header and what the parser should make of it. The fields after Result are compared only when
// the parser returns 0, so their zeros in the refused rows are placeholders.
struct Mp3HeaderCase {
    uint8_t Bytes[4];
    int Result;
    int FrameBytes;
    int Samples;
    int Rate;
    int Channels;
};

// An MPEG audio frame: its header and a silent body of the frame's size.
std::vector<uint8_t> Mp3Frame(uint8_t b1, uint8_t b2, uint8_t b3 = 0x00) {
    const uint8_t header[4] = {0xFF, b1, b2, b3};
    SOUND_MP3_FRAME frame{};
    EXPECT_EQ(SoundConvert_ParseMp3Frame(header, &frame), 0);
    // The size comes from the parser under test. It has to be at least 4 for the copy below, so a
    // free-format header, which parses with size 0, can't be used here.
    std::vector<uint8_t> bytes(size_t(frame.FrameBytes), 0);
    std::memcpy(bytes.data(), header, 4);
    return bytes;
}

// The two vectors must be different objects, because inserting a vector's own range into itself is
// undefined.
void Mp3Append(std::vector<uint8_t>& file, const std::vector<uint8_t>& piece, int times = 1) {
    for (int i = 0; i < times; ++i) file.insert(file.end(), piece.begin(), piece.end());
}

// MPEG-1 Layer III, 128 kbit/s, 44,100 Hz (417 bytes) and with padding (418).
const std::vector<uint8_t> Mp3Plain = Mp3Frame(0xFB, 0x90);
// The size is 144 * 128000 / 44100 = 417.96, cut to 417; bit 0x02 of the third header byte adds
// the one padding byte.
const std::vector<uint8_t> Mp3Padded = Mp3Frame(0xFB, 0x92);

TEST(SoundMp3FrameTest, HeaderFields) {
    // The last two rows each break the 11-bit sync: 0xFE spoils the first byte, and 0xDB lacks one
    // of the top three bits of the second. They must give SOUND_MP3_NO_SYNC, distinct from a
    // synced header with a reserved field.
    const Mp3HeaderCase cases[] = {
        {{0xFF, 0xFB, 0x90, 0x00}, 0, 417, 1152, 44100, 2},
        {{0xFF, 0xFB, 0x92, 0x00}, 0, 418, 1152, 44100, 2},
        {{0xFF, 0xFB, 0x94, 0xC0}, 0, 384, 1152, 48000, 1},
        // Layer II, 192 kbit/s at 48 kHz.
        {{0xFF, 0xFD, 0xA4, 0x00}, 0, 576, 1152, 48000, 2},
        // Layer I, 384 kbit/s at 44.1 kHz: 4-byte slots, 384 samples.
        {{0xFF, 0xFF, 0xC0, 0x00}, 0, 416, 384, 44100, 2},
        // MPEG-2 and MPEG-2.5 Layer III carry 576 samples.
        {{0xFF, 0xF3, 0x40, 0xC0}, 0, 104, 576, 22050, 1},
        {{0xFF, 0xE3, 0x88, 0x00}, 0, 576, 576, 8000, 2},
        // Free format is a header, not a size.
        {{0xFF, 0xFB, 0x00, 0x00}, 0, 0, 1152, 44100, 2},
        {{0xFF, 0xEB, 0x90, 0x00}, SOUND_MP3_INVALID, 0, 0, 0, 0},  // reserved version
        {{0xFF, 0xF9, 0x90, 0x00}, SOUND_MP3_INVALID, 0, 0, 0, 0},  // reserved layer
        {{0xFF, 0xFB, 0xF0, 0x00}, SOUND_MP3_INVALID, 0, 0, 0, 0},  // bit-rate index 15
        {{0xFF, 0xFB, 0x9C, 0x00}, SOUND_MP3_INVALID, 0, 0, 0, 0},  // sample-rate index 3
        {{0xFE, 0xFB, 0x90, 0x00}, SOUND_MP3_NO_SYNC, 0, 0, 0, 0},
        {{0xFF, 0xDB, 0x90, 0x00}, SOUND_MP3_NO_SYNC, 0, 0, 0, 0},
    };
    for (const Mp3HeaderCase& c : cases) {
        SOUND_MP3_FRAME frame{};
        const int result = SoundConvert_ParseMp3Frame(c.Bytes, &frame);
        EXPECT_EQ(result, c.Result) << int(c.Bytes[1]) << " " << int(c.Bytes[2]);
        if (result != 0) continue;
        EXPECT_EQ(frame.FrameBytes, c.FrameBytes) << int(c.Bytes[1]) << " " << int(c.Bytes[2]);
        EXPECT_EQ(frame.SamplesPerFrame, c.Samples);
        EXPECT_EQ(frame.SampleRate, c.Rate);
        EXPECT_EQ(frame.Channels, c.Channels);
    }
}

TEST(SoundMp3FrameTest, ScanFindsFramesBetweenTags) {
    // 1,000 frames, some padded.
    std::vector<uint8_t> plain;
    // Frames 0, 3, 6 and so on are padded, 334 of the 1,000, so the scan has to step by each
    // header's own size; a fixed step of 417 would lose the sync after the first frame.
    for (int i = 0; i < 1000; ++i) Mp3Append(plain, i % 3 == 0 ? Mp3Padded : Mp3Plain);
    SOUND_MP3_SCAN scan{};
    ASSERT_EQ(SoundConvert_ScanMp3(plain.data(), int64_t(plain.size()), &scan), 0);
    EXPECT_EQ(scan.FirstFrame, 0);
    EXPECT_EQ(scan.DataEnd, int64_t(plain.size()));
    EXPECT_EQ(scan.TotalSamples, 1000 * 1152);

    // ID3v2.4 with size bytes 00 00 20 00 and a footer: frames from 4116.
    std::vector<uint8_t> tagged = {'I', 'D', '3', 4, 0, 0x10, 0x00, 0x00, 0x20, 0x00};
    // Tag sizes carry 7 bits a byte, so 00 00 20 00 means 0x20 * 128 = 4096. With the 10-byte
    // header and the 10-byte footer announced by flag 0x10, the frames begin at 4116.
    tagged.resize(4116, 0);
    Mp3Append(tagged, Mp3Plain, 10);
    // Taken before the tag is appended: 4116 + 10 * 417 = 8286, where DataEnd must stop.
    const size_t framesEnd = tagged.size();
    std::vector<uint8_t> tail(128, 0);
    std::memcpy(tail.data(), "TAG", 3);
    tail[40] = 0xFF;  // a sync-looking byte inside the tag is not a frame
    tail[41] = 0xFB;
    Mp3Append(tagged, tail);
    ASSERT_EQ(SoundConvert_ScanMp3(tagged.data(), int64_t(tagged.size()), &scan), 0);
    EXPECT_EQ(scan.FirstFrame, 4116);
    EXPECT_EQ(scan.DataEnd, int64_t(framesEnd));
    EXPECT_EQ(scan.TotalSamples, 10 * 1152);

    // Junk between frames is skipped; the last frame may run past the end.
    std::vector<uint8_t> junk = {0x12, 0xFF, 0x00, 0x34};
    Mp3Append(junk, Mp3Plain, 2);
    junk.push_back(0x55);
    Mp3Append(junk, Mp3Plain);
    // Leaves 317 of the last frame's 417 bytes. The frame still counts with its full 1152 samples,
    // and DataEnd is held to the end of the file.
    junk.resize(junk.size() - 100);
    ASSERT_EQ(SoundConvert_ScanMp3(junk.data(), int64_t(junk.size()), &scan), 0);
    EXPECT_EQ(scan.FirstFrame, 4);
    EXPECT_EQ(scan.DataEnd, int64_t(junk.size()));
    EXPECT_EQ(scan.TotalSamples, 3 * 1152);
}

TEST(SoundMp3FrameTest, ScanTakesTheHighestRateAndRefusesChanges) {
    const std::vector<uint8_t> at32k = Mp3Frame(0xFB, 0x98);  // 128 kbit/s, 32 kHz
    std::vector<uint8_t> file;
    Mp3Append(file, at32k, 2);
    // Two frames of 144 * 128000 / 32000 = 576 bytes come first, so this is 1152.
    const int64_t firstHigh = int64_t(file.size());
    Mp3Append(file, Mp3Plain, 3);
    SOUND_MP3_SCAN scan{};
    ASSERT_EQ(SoundConvert_ScanMp3(file.data(), int64_t(file.size()), &scan), 0);
    EXPECT_EQ(scan.FirstFrame, firstHigh);
    EXPECT_EQ(scan.First.SampleRate, 44100);
    EXPECT_EQ(scan.TotalSamples, 5 * 1152);  // earlier frames are counted too

    struct Refused {
        const char* Why;
        std::vector<uint8_t> File;
    };
    // Entries are reached through back() every time, since a push_back may move the earlier ones
    // and leave a kept reference dangling.
    std::vector<Refused> refused;
    refused.push_back({"rate drops after the first", {}});
    // The same two rates as above in the opposite order: a rise is accepted, a drop is not.
    Mp3Append(refused.back().File, Mp3Plain, 2);
    Mp3Append(refused.back().File, at32k);
    refused.push_back({"channels change", {}});
    Mp3Append(refused.back().File, Mp3Plain);
    Mp3Append(refused.back().File, Mp3Frame(0xFB, 0x90, 0xC0));
    // The header parser accepts this one with size 0, but a scan can't step over a frame of
    // unknown size.
    refused.push_back({"free format", {0xFF, 0xFB, 0x00, 0x00, 1, 2, 3}});
    refused.push_back({"invalid header", {0xFF, 0xFB, 0xF0, 0x00, 1, 2, 3}});
    // The final 0xFF has no byte after it, so the search for a sync must also stop correctly at
    // the end of the data.
    refused.push_back({"no frame", {1, 2, 3, 0xFF, 0x00, 0xFF}});
    // The size reads as 268,435,455 bytes, so the valid frame appended next lies inside the
    // claimed tag.
    refused.push_back({"tag larger than the file", {'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}});
    Mp3Append(refused.back().File, Mp3Plain);
    // The tag starts at 72 and fills the last 128 of the 200 bytes; the frame header at 80 is
    // therefore tag content.
    refused.push_back({"frame only inside the ID3v1 tag", std::vector<uint8_t>(200, 0)});
    std::memcpy(refused.back().File.data() + 72, "TAG", 3);
    std::memcpy(refused.back().File.data() + 80, Mp3Plain.data(), 4);
    for (const Refused& r : refused) {
        EXPECT_EQ(SoundConvert_ScanMp3(r.File.data(), int64_t(r.File.size()), &scan), -1) << r.Why;
    }
}

// Files made at test time: sox sources, lame without its information frame,
// and mpg123 without gapless trimming as the reference decode.
bool Mp3ToolsPresent() {
    return std::system("command -v sox >/dev/null 2>&1 && command -v lame >/dev/null 2>&1 && "
                       "command -v mpg123 >/dev/null 2>&1") == 0;
}

bool Mp3Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Single quotes keep spaces in a path from splitting the argument; the path itself must not
// contain one.
std::string Mp3Quote(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

std::vector<uint8_t> Mp3Read(const std::filesystem::path& path) {
    const std::string text = TestPlatform_ReadFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

class SoundMp3DecodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // TearDown runs after a skip too, so the count needs a value before the tools are looked
        // for. It is taken again at the end of SetUp so that whatever the initialisation keeps
        // allocated isn't taken for a leak of the test.
        allocations_ = Memory_GetAllocCount();
        if (!Mp3ToolsPresent()) GTEST_SKIP() << "sox, lame and mpg123 are needed";
        ASSERT_EQ(SoundConvert_InitializeAcm(), 0);
        folder_ = TestPlatform_MakeTempDirectory("sound_mp3");
        allocations_ = Memory_GetAllocCount();
    }
    void TearDown() override {
        // The converter goes before the stream it was set up on, and the count is compared after
        // both are gone.
        if (converter_.Initialised) SoundConvert_Terminate(&converter_);
        if (memory_ != nullptr) MemStream_Close(memory_);
        EXPECT_EQ(Memory_GetAllocCount(), allocations_);
    }
    // An MP3 of a sox signal and its reference decode.
    void Make(const std::string& synth, const std::string& lameOptions) {
        const auto wav = folder_ / "source.wav";
        const auto mp3 = folder_ / "music.mp3";
        const auto raw = folder_ / "reference.raw";
        // The text before the bar holds the format options, the text after it the synth arguments.
        // "-r 8000 -c 2|1.5 sine 200 sine 310" puts "-r 8000 -c 2" ahead of the output file and
        // "1.5 sine 200 sine 310" after the word synth.
        ASSERT_TRUE(Mp3Run("sox -n -b 16 " + synth.substr(0, synth.find('|')) + " " + Mp3Quote(wav) + " synth " +
                           synth.substr(synth.find('|') + 1)));
        ASSERT_TRUE(Mp3Run("lame -S -t " + lameOptions + " " + Mp3Quote(wav) + " " + Mp3Quote(mp3)));
        ASSERT_TRUE(Mp3Run("mpg123 -q --no-gapless -O " + Mp3Quote(raw) + " " + Mp3Quote(mp3)));
        file_ = Mp3Read(mp3);
        reference_ = Mp3Read(raw);
    }
    // A second Open overwrites memory_, so a test must close the earlier stream first, and
    // terminate the converter if its setup succeeded.
    int Open(int mask = SOUND_DECODER_MASK_ACM) {
        memory_ = MemStream_Open(file_.data(), uint32_t(file_.size()));
        const STREAM_DATA stream{*File_GetMemStreamOps(), memory_};
        return SoundConvert_Setup(&converter_, &stream, mask, 2, 0);
    }
    std::vector<uint8_t> Run(int64_t bytes) {
        std::vector<uint8_t> out(static_cast<size_t>(bytes));
        // Cut to the count the converter returned, so a short read shows up as a shorter vector.
        out.resize(size_t(SoundConvert_Run(&converter_, out.data(), bytes)));
        return out;
    }
    std::vector<uint8_t> Slice(int64_t from, int64_t bytes) const {
        // Clamps to the reference: with 1000 bytes, 400 from 900 gives the last 100, and a start
        // past the end gives none.
        if (from > int64_t(reference_.size())) from = int64_t(reference_.size());
        if (from + bytes > int64_t(reference_.size())) bytes = int64_t(reference_.size()) - from;
        return std::vector<uint8_t>(reference_.begin() + from, reference_.begin() + from + bytes);
    }
    std::filesystem::path folder_;
    std::vector<uint8_t> file_;
    std::vector<uint8_t> reference_;
    MEM_STREAM* memory_ = nullptr;
    SOUND_CONVERTER converter_{};
    int allocations_ = 0;
};

TEST_F(SoundMp3DecodeTest, EqualsTheReferenceDecoderAcrossRatesAndChannels) {
    struct Case {
        const char* Synth;
        const char* Lame;
        int Channels, Rate, Samples;
    };
    const Case cases[] = {
        {"-r 44100 -c 2|3 sine 440 sine 663 gain -4", "-b 128", 2, 44100, 1152},
        {"-r 22050 -c 1|2 sine 300 gain -3", "-b 32", 1, 22050, 576},
        {"-r 8000 -c 2|1.5 sine 200 sine 310", "-b 16", 2, 8000, 576},
    };
    for (const Case& c : cases) {
        Make(c.Synth, c.Lame);
        ASSERT_EQ(Open(), 0) << c.Synth;
        EXPECT_EQ(converter_.Kind, SOUND_CONVERT_KIND_ACM);
        EXPECT_EQ(converter_.DestFormat.Channels, c.Channels);
        EXPECT_EQ(converter_.DestFormat.SamplesPerSec, uint32_t(c.Rate));
        EXPECT_EQ(converter_.DestFormat.BitsPerSample, 16);
        // One decoded MP3 frame, 1152 * 2 * 2 = 4608 bytes in the first case. The reference must
        // be a whole number of them, which confirms that mpg123 trimmed nothing.
        const int64_t frameBytes = int64_t(c.Samples) * 2 * c.Channels;
        EXPECT_EQ(int64_t(reference_.size()) % frameBytes, 0);
        EXPECT_EQ(SoundConvert_GetDestSize(&converter_), int64_t(reference_.size())) << c.Synth;
        // Requests of 1/8 s, as streaming makes them.
        std::vector<uint8_t> all;
        // For 16-bit stereo at 44,100 Hz this is 176400 / 8 = 22050 bytes, a multiple of neither
        // the 4-byte sample nor the 4608-byte frame, so the pieces must join across both.
        const int64_t step = converter_.DestFormat.AvgBytesPerSec / 8;
        while (!SoundConvert_IsEnd(&converter_)) {
            const std::vector<uint8_t> piece = Run(step);
            all.insert(all.end(), piece.begin(), piece.end());
        }
        EXPECT_TRUE(all == reference_) << c.Synth << ": " << all.size() << " vs " << reference_.size();
        SoundConvert_Terminate(&converter_);
        MemStream_Close(memory_);
        // Cleared so that TearDown doesn't close the stream a second time.
        memory_ = nullptr;
    }
}

TEST_F(SoundMp3DecodeTest, SeeksAndTheLoopBackPreDecoder) {
    Make("-r 44100 -c 2|4 sine 440 sine 663 tremolo 3 40 gain -4", "-b 160");
    ASSERT_EQ(Open(), 0);
    // This view of KindArea holds only while Kind is SOUND_CONVERT_KIND_ACM. The members ending in
    // A belong to the decoder being heard, those ending in B to the pre-decoder.
    auto* acm = reinterpret_cast<SOUND_CONVERT_ACM*>(converter_.KindArea);
    // Forward, inside the buffer, backwards behind and ahead of the pre-decoder.
    for (int64_t sample : {0, 5000, 5100, 100000, 44100, 170000, 3}) {
        ASSERT_EQ(SoundConvert_SeekSample(&converter_, sample), 0);
        EXPECT_EQ(Run(8000), Slice(sample * 4, 8000)) << sample;
    }
    // With a loop-back target the pre-decoder stops short of it; a seek back
    // there continues from it and it starts again from the top.
    const int64_t loopStart = 60000;
    // The target is given in samples, while DestPosition and DestPositionB count bytes, hence the
    // factors of 4 below.
    SoundConvert_SetLoopBackTarget(&converter_, loopStart);
    SoundConvert_SeekSample(&converter_, 0);
    while (converter_.DestPosition < 150000 * 4) Run(22050);
    EXPECT_LT(acm->DestPositionB, loopStart * 4);
    EXPECT_GE(acm->DestPositionB, loopStart * 4 - 10240 - converter_.BufferBytes);
    // Saved before the seek, which hands this position over to A and restarts B.
    const int64_t sourceB = acm->SourcePositionB;
    ASSERT_EQ(SoundConvert_SeekSample(&converter_, loopStart), 0);
    EXPECT_GE(acm->SourcePositionA, sourceB);
    // Only the gap was decoded, one piece a step, while the new pre-decoder
    // started from the top.
    EXPECT_LE(acm->SourcePositionA - sourceB, 4 * 2048);
    // At 160 kbit/s sample 60,000 lies about 27,200 bytes into the file, so a position of at most
    // 8192 shows that B has begun again.
    EXPECT_LE(acm->SourcePositionB, 4 * 2048);
    EXPECT_EQ(Run(44100), Slice(loopStart * 4, 44100));
    // Past the end: nothing more, and a later seek still works.
    SoundConvert_SeekSample(&converter_, 10000000);
    EXPECT_TRUE(Run(100).empty());
    SoundConvert_SeekSample(&converter_, 1000);
    EXPECT_EQ(Run(4000), Slice(4000, 4000));
}

TEST_F(SoundMp3DecodeTest, PlaysAsAStreamSoundAndIsRefusedByItsMaskBit) {
    Make("-r 44100 -c 2|1 sine 440", "-b 96");
    // The ACM bit alone lets the MP3 open, as in the other tests; adding the MP3 bit is what makes
    // the setup fail.
    EXPECT_EQ(Open(SOUND_DECODER_MASK_ACM | SOUND_DECODER_MASK_ACM_MP3), -1);
    MemStream_Close(memory_);
    memory_ = nullptr;
    // Whole-source decoding gives the reference too.
    ASSERT_EQ(Open(), 0);
    SOUND_WAVE_FORMAT format{};
    void* data = nullptr;
    uint32_t bytes = 0;
    ASSERT_EQ(SoundConvert_DecodeAll(&converter_, &format, &data, &bytes), 0);
    EXPECT_EQ(bytes, uint32_t(reference_.size()));
    EXPECT_EQ(std::memcmp(data, reference_.data(), reference_.size()), 0);
    // The decoded block belongs to the caller; left unfreed, it would fail the allocation check in
    // TearDown.
    Memory_Free(data);
}

}  // namespace
