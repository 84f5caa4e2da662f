/*
 * Checks decoding of Ogg Vorbis and Opus, from the bare converter up to sounds loaded and played
 * through the sound system. The fixture encodes a four-second stereo signal with external tools,
 * and the tests compare the output with the reference decoders, or with the converter's own output
 * for a shorter file. Open and OpenBytes replace the current converter and stream, and Run then
 * reads PCM from it. Tests that go through the sound system set the memory output's format and
 * select that output before initialising, and terminate the system at the end. Other tests cover
 * loop tags, chained files and files damaged on purpose behind a valid page checksum.
 */
#include <gtest/gtest.h>

#include <ogg/ogg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Library/Main/SoundTestSupport.h"
#include "Support/TestLog.h"
#include "Support/TestPlatform.h"
#include "TvFile.h"
#include "TvHandle.h"
#include "TvSound.h"

using namespace Tovix;

namespace {

// The encoders and reference decoders run at test time (sox, vorbis-tools,
// opus-tools); without them the tests are skipped.
bool OggToolsPresent() {
    return std::system("command -v sox >/dev/null 2>&1 && command -v oggenc >/dev/null 2>&1 && "
                       "command -v oggdec >/dev/null 2>&1 && command -v opusenc >/dev/null 2>&1 && "
                       "command -v opusdec >/dev/null 2>&1") == 0;
}

// The shell's exit status decides, so a tool that is present but fails makes the calling test fail
// instead of skipping it.
bool OggRun(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string OggQuote(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

std::vector<uint8_t> OggRead(const std::filesystem::path& path) {
    const std::string text = TestPlatform_ReadFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

size_t OggLogCount(const std::string& text, const std::string& line) {
    size_t count = 0;
    // The search resumes one character after each hit, so overlapping matches would count
    // separately.
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    return count;
}

// The start and length of page `index` of an Ogg file.
std::pair<size_t, size_t> OggPage(const std::vector<uint8_t>& file, int index) {
    // The walk trusts the file to start with a page and the pages to follow one another without
    // gaps. Past the last page, at() throws, which ends the loop for an index that is too high.
    size_t at = 0;
    for (;;) {
        // Byte 26 holds the number of lacing values, which start at byte 27 and add up to the
        // body's size. A page with a single 30-byte packet has one value of 30, so it takes 27 + 1
        // + 30 = 58 bytes.
        const size_t segments = file.at(at + 26);
        size_t bytes = 27 + segments;
        for (size_t i = 0; i < segments; ++i) bytes += file.at(at + 27 + i);
        if (index-- == 0) return {at, bytes};
        at += bytes;
    }
}

// The file with one byte of page `index` flipped and the page's checksum
// made good again, so that the damage gets past the Ogg layer to the decoder.
std::vector<uint8_t> OggFlipInPage(std::vector<uint8_t> file, int index, size_t offset, uint8_t bits = 0xFF) {
    const auto [at, bytes] = OggPage(file, index);
    // The offset counts from the start of the page, header included. It should point into the
    // body: the lacing count at byte 26 is read again on the next line, so changing it would give
    // the checksum a wrong extent.
    file.at(at + offset) ^= bits;
    const size_t headerBytes = 27 + size_t(file[at + 26]);
    // The ogg_page only points into the vector, so the call below writes the new checksum straight
    // into the copy that is returned.
    ogg_page page{&file[at], long(headerBytes), &file[at + headerBytes], long(bytes - headerBytes)};
    ogg_page_checksum_set(&page);
    return file;
}

class SoundOggTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OggToolsPresent()) GTEST_SKIP() << "sox, vorbis-tools and opus-tools are needed";
        folder_ = TestPlatform_MakeTempDirectory("sound_ogg");
        source_ = folder_ / "source.wav";
        // Four seconds at 44,100 Hz make 176,400 samples of 4 bytes; the loop points and seek
        // targets of the Vorbis tests are chosen to lie inside that.
        ASSERT_TRUE(OggRun("sox -n -r 44100 -c 2 -b 16 " + OggQuote(source_) +
                           " synth 4 sine 440 sine 663 tremolo 3 40 gain -4"));
    }
    void TearDown() override {
        // The converter is ended before the stream it was set up on is closed; OpenBytes keeps the
        // same order.
        SoundConvert_Terminate(&converter_);
        if (memory_ != nullptr) MemStream_Close(memory_);
    }
    // An Ogg Vorbis file of the source with the given comments.
    std::filesystem::path Vorbis(const std::string& name, const std::vector<std::string>& comments) {
        std::string command = "oggenc -Q -q 2";
        // Tags are passed in the given order and repeated names are kept, which the test of the
        // loop tags depends on. A comment must not contain a single quote.
        for (const std::string& comment : comments) command += " -c '" + comment + "'";
        const std::filesystem::path out = folder_ / name;
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns
        // void.
        EXPECT_TRUE(OggRun(command + " -o " + OggQuote(out) + " " + OggQuote(source_)));
        return out;
    }
    int Open(const std::filesystem::path& file, int width = 2) { return OpenBytes(OggRead(file), width); }
    int OpenBytes(std::vector<uint8_t> bytes, int width = 2) {
        // Also taken after a refused setup, since memory_ is set before the setup runs. This is
        // what lets a test open one file after another without cleaning up itself.
        if (memory_ != nullptr) {
            SoundConvert_Terminate(&converter_);
            MemStream_Close(memory_);
            memory_ = nullptr;
        }
        // The bytes are replaced only once the old stream is closed, and they are held in a member
        // so that they outlive this call together with the stream opened on them.
        bytes_ = std::move(bytes);
        memory_ = MemStream_Open(bytes_.data(), uint32_t(bytes_.size()));
        const STREAM_DATA stream{*File_GetMemStreamOps(), memory_};
        // The width is in bytes a sample: 2 gives 16-bit output and 1 gives 8-bit.
        return SoundConvert_Setup(&converter_, &stream, 0, width, 0);
    }
    std::vector<uint8_t> Run(int64_t bytes) {
        std::vector<uint8_t> out(static_cast<size_t>(bytes));
        // Trimmed to what was delivered, so asking for more than is left also tests where the
        // source ends.
        out.resize(size_t(SoundConvert_Run(&converter_, out.data(), bytes)));
        return out;
    }
    // Loads the bytes as a BGM file on the memory output (the load must
    // fail) and gives the log it wrote.
    std::string LoadLog(const std::vector<uint8_t>& bytes, const std::string& name) {
        const Tovix::SOUND_MEMORY_OUTPUT_FORMAT format = SoundTest::OutputFormat();
        SoundMemoryOutput_SetFormat(&format);
        SoundSystem_SelectOutput(&SoundMemoryOutputTable);
        EXPECT_EQ(SoundSystem_Initialize(), 0);
        std::string text;
        {
            // The log lives in its own scope, so it covers just the load, and its text has to be
            // copied out before the scope closes.
            TestLog log(name);
            const auto path = folder_ / "bgm.ogg";
            // The temporary ofstream is destroyed at the end of this statement, which flushes and
            // closes the file before the load opens it.
            std::ofstream(path.string(), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            SOUND_LOAD_PARAMS params{};
            SoundLoadParams_InitFromDefaults(&params);
            params.DataType = SOUND_DATA_TYPE_MEMORY;
            EXPECT_EQ(SoundHandle_LoadFile(&params, path.u16string().c_str(), 1, -1, 0, nullptr), -1);
            text = log.Text();
        }
        // Reached even when an expectation above failed, since EXPECT doesn't return, so the next
        // user of the sound system doesn't find it still running.
        SoundSystem_Terminate();
        SoundSystem_SelectOutput(nullptr);
        return text;
    }
    std::filesystem::path folder_;
    std::filesystem::path source_;
    std::vector<uint8_t> bytes_;
    // Null while no stream is open; OpenBytes and TearDown both use it to decide whether there is
    // something to close.
    MEM_STREAM* memory_ = nullptr;
    SOUND_CONVERTER converter_{};
};

TEST_F(SoundOggTest, VorbisEqualsTheReferenceDecoderAtBothWidths) {
    const auto ogg = Vorbis("music.ogg", {"LOOPSTART=44100", "LOOPLENGTH=88200"});
    ASSERT_TRUE(OggRun("oggdec -Q -R -b 16 -o " + OggQuote(folder_ / "ref16.raw") + " " + OggQuote(ogg)));
    // -s 0 asks oggdec for unsigned values, the usual form of 8-bit PCM and the one the converter
    // has to match.
    ASSERT_TRUE(OggRun("oggdec -Q -R -b 8 -s 0 -o " + OggQuote(folder_ / "ref8.raw") + " " + OggQuote(ogg)));
    const std::vector<uint8_t> ref16 = OggRead(folder_ / "ref16.raw");
    const std::vector<uint8_t> ref8 = OggRead(folder_ / "ref8.raw");
    ASSERT_EQ(Open(ogg), 0);
    EXPECT_EQ(converter_.Kind, SOUND_CONVERT_KIND_OGG_VORBIS);
    EXPECT_EQ(converter_.DestFormat.BlockAlign, 4);
    EXPECT_EQ(SoundConvert_GetDestSize(&converter_), int64_t(ref16.size()));
    int64_t start = 0, end = 0;
    EXPECT_EQ(SoundConvert_GetLoopArea(&converter_, &start, &end), 0);
    EXPECT_EQ(start, 44100);
    // The tags give a start and a length, the converter a start and an end: 44100 + 88200 =
    // 132300.
    EXPECT_EQ(end, 132300);
    // Asking for 100 bytes too many makes the comparison fail if anything is delivered after the
    // reference's last sample.
    EXPECT_EQ(Run(int64_t(ref16.size()) + 100), ref16);
    EXPECT_EQ(SoundConvert_IsEnd(&converter_), 1);
    // Seeks give the reference's slices.
    for (int64_t sample : {0, 1, 12345, 100000, 175000}) {
        SoundConvert_SeekSample(&converter_, sample);
        // A sample is 4 bytes here, so the slice covers 1000 samples; the last one runs from
        // 175,000 to 176,000, still inside the source.
        const std::vector<uint8_t> slice(ref16.begin() + sample * 4, ref16.begin() + sample * 4 + 4000);
        EXPECT_EQ(Run(4000), slice) << sample;
    }
    ASSERT_EQ(Open(ogg, 1), 0);
    EXPECT_EQ(converter_.DestFormat.BitsPerSample, 8);
    EXPECT_EQ(Run(int64_t(ref8.size()) + 100), ref8);
}

TEST_F(SoundOggTest, LoopTagsOfTheComments) {
    struct Case {
        std::vector<std::string> Comments;
        // A Start of -1 means that no loop area may be reported.
        int64_t Start, End;  // -2: the total sample count
    };
    // The rows set the rules: a start alone loops to the end, a length alone starts at 0, a length
    // of 0 counts as absent, names are case-sensitive, a negative start is refused, and the last
    // of several equal tags wins (20 + 30 = 50). In the last row the sum would pass the 64-bit
    // maximum of 9223372036854775807, which lies just 807 above the start.
    const Case cases[] = {
        {{"LOOPSTART=1000"}, 1000, -2},
        {{"LOOPLENGTH=5000"}, 0, 5000},
        {{"LOOPSTART=1000", "LOOPLENGTH=0"}, 1000, -2},
        {{"loopstart=1000"}, -1, -1},
        {{"LOOPSTART=-5"}, -1, -1},
        {{"LOOPSTART=10", "LOOPSTART=20", "LOOPLENGTH=30"}, 20, 50},
        {{"LOOPSTART=9223372036854775000", "LOOPLENGTH=10000"}, -1, -1},
    };
    int index = 0;
    for (const Case& c : cases) {
        const auto ogg = Vorbis("tags" + std::to_string(index++) + ".ogg", c.Comments);
        ASSERT_EQ(Open(ogg), 0);
        int64_t start = 0, end = 0;
        // The encoded length, known only once the file is open; it stands in for an End of -2.
        const int64_t total = SoundConvert_GetDestSize(&converter_) / 4;
        const int result = SoundConvert_GetLoopArea(&converter_, &start, &end);
        EXPECT_EQ(result, c.Start >= 0 ? 0 : -1) << c.Comments[0];
        if (c.Start >= 0) {
            EXPECT_EQ(start, c.Start) << c.Comments[0];
            EXPECT_EQ(end, c.End == -2 ? total : c.End) << c.Comments[0];
        }
    }
}

TEST_F(SoundOggTest, OpusDecodesAt48kWithinAFewStepsOfTheReference) {
    const auto opus = folder_ / "voice.opus";
    ASSERT_TRUE(OggRun("opusenc --quiet " + OggQuote(source_) + " " + OggQuote(opus)));
    // Float output avoids a second rounding to 16 bits in the reference, so the difference
    // measured is the converter's own.
    ASSERT_TRUE(OggRun("opusdec --quiet --float --rate 48000 " + OggQuote(opus) + " " + OggQuote(folder_ / "ref.raw")));
    const std::vector<uint8_t> refBytes = OggRead(folder_ / "ref.raw");
    std::vector<float> reference(refBytes.size() / 4);
    std::memcpy(reference.data(), refBytes.data(), reference.size() * 4);
    ASSERT_EQ(Open(opus), 0);
    EXPECT_EQ(converter_.Kind, SOUND_CONVERT_KIND_OPUS);
    EXPECT_EQ(converter_.DestFormat.SamplesPerSec, 48000u);
    // The size is in bytes of 16-bit output, hence 2 for each float value of the reference,
    // whatever the number of channels.
    EXPECT_EQ(SoundConvert_GetDestSize(&converter_), int64_t(reference.size()) * 2);
    // The 16-bit read dithers with shaped noise (up to about 20 steps, 5 on
    // average); the float reference has none.
    constexpr int OPUS_DITHER_STEPS = 24;
    // Gives the largest difference in 16-bit steps. Both firstValue and skipValues count single
    // channel values, so a stereo sample position has to be doubled. Skipped values still advance
    // the reference index, which keeps the two sides aligned.
    auto compare = [&](const std::vector<uint8_t>& ours, size_t firstValue, size_t skipValues = 0) {
        int worst = 0;
        for (size_t i = skipValues; i < ours.size() / 2; ++i) {
            // Joins the low byte first and then restores the sign through int16_t: FF 7F becomes
            // 32767 and 00 80 becomes -32768.
            const int value = int16_t(ours[i * 2] | ours[i * 2 + 1] << 8);
            float expected = reference[firstValue + i] * 32768.0f;
            // A full-scale 1.0 becomes 32768, which 16 bits can't hold, so the reference is
            // clamped the way integer output has to be.
            expected = expected > 32767.0f ? 32767.0f : expected < -32768.0f ? -32768.0f : expected;
            const int difference = std::abs(value - int(std::lround(expected)));
            if (difference > worst) worst = difference;
        }
        return worst;
    };
    const std::vector<uint8_t> all = Run(int64_t(reference.size()) * 2 + 100);
    ASSERT_EQ(all.size(), reference.size() * 2);
    EXPECT_LE(compare(all, 0), OPUS_DITHER_STEPS);
    // After a seek the decoder converges on the continuous decode within
    // 14 frames of 20 ms.
    constexpr int64_t OPUS_SETTLE_FRAMES = 14 * 960;
    for (int64_t sample : {4800, 100000, 150000}) {
        SoundConvert_SeekSample(&converter_, sample);
        // Reads 13440 + 2000 = 15440 samples, of which the first 13440 (280 ms) are passed over
        // below, leaving 2000 samples, or 4000 values, to compare.
        const std::vector<uint8_t> after = Run((OPUS_SETTLE_FRAMES + 2000) * 4);
        EXPECT_LE(compare(after, size_t(sample) * 2, OPUS_SETTLE_FRAMES * 2), OPUS_DITHER_STEPS) << sample;
    }
}

// Chained files: links of one layout play through and count in the length;
// a link of another channel count ends the source, and the length reported
// is what is delivered up to it.
TEST_F(SoundOggTest, ChainedLinksPlayUpToALayoutChange) {
    const auto mono = folder_ / "mono.wav", stereo = folder_ / "stereo.wav";
    // Both sources have the same rate and differ in channel count, so that is the change of layout
    // under test. Their unequal lengths also make a wrong link show up in the size.
    ASSERT_TRUE(OggRun("sox -n -r 48000 -c 1 -b 16 " + OggQuote(mono) + " synth 0.5 sine 300"));
    ASSERT_TRUE(OggRun("sox -n -r 48000 -c 2 -b 16 " + OggQuote(stereo) + " synth 0.7 sine 500 sine 700"));
    struct Codec {
        const char* Extension;
        std::string Encode;  // the serial, the source and the output follow
    };
    const Codec codecs[] = {{".ogg", "oggenc -Q -q 2 -s"}, {".opus", "opusenc --quiet --serial"}};
    for (const Codec& codec : codecs) {
        // Each link of a chain has its own serial number.
        auto link = [&](char layout, int serial) {
            const auto out = folder_ / ("link" + std::to_string(serial) + codec.Extension);
            // The two encoders take their files in opposite orders: oggenc wants the output after
            // -o and then the source, opusenc the source and then the output.
            const bool vorbis = std::string(codec.Extension) == ".ogg";
            const std::string wav = OggQuote(layout == 'm' ? mono : stereo);
            EXPECT_TRUE(OggRun(codec.Encode + " " + std::to_string(serial) + " " +
                               (vorbis ? "-o " + OggQuote(out) + " " + wav : wav + " " + OggQuote(out))));
            return OggRead(out);
        };
        struct Chain {
            // One letter a link, m for mono and s for stereo.
            std::string Links;
            int Channels;
            int DeliveredLinks;  // the links up to the first change of layout
        };
        // "sms" expects one link even though the third is stereo again: nothing after the first
        // change may be played or counted. For "ss" and "mm" all links are delivered.
        for (const Chain& chain : {Chain{"ss", 2, 2}, Chain{"sms", 2, 1}, Chain{"mss", 1, 1}, Chain{"mm", 1, 2}}) {
            const std::string what = chain.Links + codec.Extension;
            std::vector<uint8_t> file, firstOnly;
            for (size_t i = 0; i < chain.Links.size(); ++i) {
                const std::vector<uint8_t> bytes = link(chain.Links[i], int(i) + 1);
                file.insert(file.end(), bytes.begin(), bytes.end());
                // Collects just the links that should be heard, as a file of their own to compare
                // with.
                if (int(i) < chain.DeliveredLinks) firstOnly.insert(firstOnly.end(), bytes.begin(), bytes.end());
            }
            const auto path = folder_ / (std::string("chain") + codec.Extension);
            const auto alone = folder_ / (std::string("alone") + codec.Extension);
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
            std::ofstream(alone, std::ios::binary)
                .write(reinterpret_cast<const char*>(firstOnly.data()), std::streamsize(firstOnly.size()));
            ASSERT_EQ(Open(alone), 0) << what;
            // The expected bytes come from the same converter reading the shorter file, so this
            // checks where the chain ends, not the accuracy of the decoding. The extra 100,000
            // bytes would expose anything delivered beyond the reported size.
            const std::vector<uint8_t> expected = Run(SoundConvert_GetDestSize(&converter_) + 100000);
            ASSERT_EQ(Open(path), 0) << what;
            EXPECT_EQ(converter_.DestFormat.Channels, chain.Channels) << what;
            const int64_t size = SoundConvert_GetDestSize(&converter_);
            const std::vector<uint8_t> delivered = Run(size + 100000);
            EXPECT_EQ(int64_t(delivered.size()), size) << what;
            EXPECT_EQ(delivered.size(), expected.size()) << what;
            EXPECT_TRUE(delivered == expected) << what;
        }
    }
}

TEST_F(SoundOggTest, AVorbisStreamLoopsOnItsTagsSampleExact) {
    const Tovix::SOUND_MEMORY_OUTPUT_FORMAT format = SoundTest::OutputFormat();
    SoundMemoryOutput_SetFormat(&format);
    SoundSystem_SelectOutput(&SoundMemoryOutputTable);
    ASSERT_EQ(SoundSystem_Initialize(), 0);
    // The loop runs from 20,000 to 20000 + 30000 = 50,000.
    const auto ogg = Vorbis("stream.ogg", {"LOOPSTART=20000", "LOOPLENGTH=30000"});
    ASSERT_TRUE(OggRun("oggdec -Q -R -b 16 -o " + OggQuote(folder_ / "stream.raw") + " " + OggQuote(ogg)));
    const std::vector<uint8_t> ref = OggRead(folder_ / "stream.raw");
    const std::vector<uint8_t> image = OggRead(ogg);
    SOUND_LOAD_PARAMS params{};
    SoundLoadParams_InitFromDefaults(&params);
    params.DataType = SOUND_DATA_TYPE_MEMORY;
    const HANDLE_ID sound =
        SoundHandle_LoadFromMemoryWithParams(&params, 1, -1, image.data(), image.size(), 1, -1, 0, nullptr);
    ASSERT_GE(sound, 0);
    ASSERT_EQ(SoundHandle_Play(sound, SOUND_PLAY_BACKGROUND, 1), 0);
    // 300 blocks of 441 are 132,300 samples. The first 50,000 run up to the loop's end and the
    // other 82,300 hold two full passes of 30,000 and part of a third, so the jump back is heard
    // three times.
    for (int block = 0; block < 300; ++block) {
        SoundMemoryOutput_Render(441);
        // Called after every block so that the stream can refill what the output has just used.
        StreamSound_ProcessAll();
    }
    size_t bytes = 0;
    const uint8_t* heard = SoundMemoryOutput_GetData(&bytes);
    // Built as one run from the top to the loop's end, then whole loop bodies until it is long
    // enough, then cut to the length heard.
    std::vector<uint8_t> expected(ref.begin(), ref.begin() + 50000 * 4);
    while (expected.size() < bytes) expected.insert(expected.end(), ref.begin() + 20000 * 4, ref.begin() + 50000 * 4);
    expected.resize(bytes);
    // The heard data comes from the output by pointer, so it is compared before the sound system
    // is terminated.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), heard));
    SoundSystem_Terminate();
    SoundSystem_SelectOutput(nullptr);
}

TEST_F(SoundOggTest, LoopTagsMakeAStreamUnlessIgnored) {
    const Tovix::SOUND_MEMORY_OUTPUT_FORMAT format = SoundTest::OutputFormat();
    SoundMemoryOutput_SetFormat(&format);
    SoundSystem_SelectOutput(&SoundMemoryOutputTable);
    ASSERT_EQ(SoundSystem_Initialize(), 0);
    const auto ogg = Vorbis("bgm.ogg", {"LOOPSTART=44100", "LOOPLENGTH=88200"});
    const std::vector<uint8_t> image = OggRead(ogg);
    // The same image is loaded twice and only the flag differs, so a change of StreamFlag can come
    // from nothing else.
    for (int ignore : {0, 1}) {
        SOUND_LOAD_PARAMS params{};
        SoundLoadParams_InitFromDefaults(&params);
        params.IgnoreLoopFlag = ignore;
        const HANDLE_ID sound =
            SoundHandle_LoadFromMemoryWithParams(&params, 1, -1, image.data(), image.size(), 1, -1, 0, nullptr);
        ASSERT_GE(sound, 0);
        auto* record = reinterpret_cast<SOUND_HANDLE*>(Handle_GetInfo(sound));
        EXPECT_EQ(record->StreamFlag, ignore ? 0 : 1);
        if (!ignore) {
            EXPECT_EQ(record->Sources[0].LoopStart, 44100);
            EXPECT_EQ(record->Sources[0].LoopEnd, 132300);
        }
    }
    SoundSystem_Terminate();
    SoundSystem_SelectOutput(nullptr);
}

// One bit of the identification header's rate flipped (44,100 Hz becomes
// 2,147,527,748): the mixer stepped about 48,700 source frames for each
// frame it played, and a BGM of seconds never ended.
TEST_F(SoundOggTest, ADamagedSampleRateIsRefusedAtLoad) {
    const auto ogg = Vorbis("rate.ogg", {});
    // The page's 27-byte header, one lacing value, and the rate's top byte
    // at 15 in the packet.
    const std::vector<uint8_t> damaged = OggFlipInPage(OggRead(ogg), 0, 27 + 1 + 15, 0x80);
    // Refused by the converter itself first; the load below then has to pass the refusal on and
    // log it exactly once.
    EXPECT_EQ(OpenBytes(damaged), -1);
    const std::string log = LoadLog(damaged, "SoundOggDamagedRate");
    EXPECT_EQ(OggLogCount(log, "音声データのオープンに失敗しました"), 1u) << log;
}

// A codebook of the setup header damaged so that its lengths form no code
// once passed vorbisfile's open and then divided by zero inside the decoder
// at the loop's seek. Such files are refused at open; every other variant
// decodes and seeks.
TEST_F(SoundOggTest, ADamagedSetupHeaderIsRefusedAtOpenNotAtTheLoop) {
    const auto ogg = Vorbis("damaged.ogg", {"LOOPSTART=20000", "LOOPLENGTH=30000"});
    const std::vector<uint8_t> whole = OggRead(ogg);
    const size_t setupBytes = OggPage(whole, 1).second;
    std::vector<uint8_t> firstRefused;
    int refused = 0;
    // Damages one byte at a time at 200, 211, 222 and so on to the end of the page, a sample of
    // positions that keeps the number of setups down.
    for (size_t offset = 200; offset < setupBytes; offset += 11) {
        std::vector<uint8_t> damaged = OggFlipInPage(whole, 1, offset);
        // OpenBytes receives a copy, so the damaged bytes are still whole when the first refused
        // variant is moved out below.
        if (OpenBytes(damaged) != 0) {
            if (refused++ == 0) firstRefused = std::move(damaged);
            continue;
        }
        // The second pass seeks back from behind the loop start, as playback does at the loop's
        // end. The output isn't compared, since a damaged codebook may change the sound; the seek
        // and the decode just have to come through.
        for (int pass = 0; pass < 2; ++pass) {
            SoundConvert_SeekSample(&converter_, 20000);
            Run(16000);
        }
    }
    // Without at least one refusal the loop would have shown nothing about the check at open, and
    // there would be no file for the log test below.
    EXPECT_GT(refused, 0);
    ASSERT_FALSE(firstRefused.empty());
    const std::string log = LoadLog(firstRefused, "SoundOggDamagedSetup");
    EXPECT_EQ(OggLogCount(log, "音声データのオープンに失敗しました"), 1u) << log;
    EXPECT_NE(log.find("Sound File Setup Error : "), std::string::npos) << log;
}

}  // namespace
