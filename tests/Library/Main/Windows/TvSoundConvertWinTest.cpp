/*
 * Decodes small MP3 and ADPCM files through the converter's ACM, Media Foundation and DirectShow
 * paths, one path at a time chosen by the mask, and measures the result against reference PCM. A
 * decode is first aligned to its reference and then judged by its signal-to-noise ratio, since two
 * decoders need not agree bit for bit or start at the same frame. Seeks are judged against the
 * same converter's own whole decode, so DecodeAll runs before them. The byte stream behind the
 * Media Foundation path is also driven directly over a memory stream, with and without its read
 * thread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Library/Main/SoundTestSupport.h"
#include "Library/Main/Windows/SoundConvertWinFixture.h"
#include "Support/TestLog.h"
#include "Windows/TvUseCDirectShow.h"
#include "Windows/TvUseCStrmBaseFilter.h"

using namespace Tovix;
using namespace SoundConvertWin;

namespace {

// The result of ConvWinCompare. Reference frame f is matched with decode frame f + Lag, so with a
// Lag of 1000 reference frame 2048 is compared with decode frame 3048.
struct ConvWinMatch {
    int64_t Lag = 0;  // frames the decode runs behind the reference
    double SnrDb = 0;
    // Frames that entered the ratio. A high SnrDb over few frames says little, so the two are read
    // together.
    int64_t Frames = 0;
};

// The squared difference of the first channel over a window, the decode
// shifted by `lag` frames.
double ConvWinDistance(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int channels, int64_t lag,
                       int64_t from, int64_t frames) {
    double sum = 0;
    for (int64_t f = from; f < from + frames; ++f) {
        const int64_t g = f + lag;
        // A frame outside the decode counts as silence, so a lag that runs off the data is charged
        // the reference's energy there instead of reading out of bounds. The test for a negative g
        // comes first because the index is then cast to size_t.
        const double x = g < 0 || (g + 1) * channels > int64_t(a.size()) ? 0.0 : a[size_t(g * channels)];
        const double y = (f + 1) * channels > int64_t(b.size()) ? 0.0 : b[size_t(f * channels)];
        sum += (x - y) * (x - y);
    }
    return sum;
}

// Aligns the decode to the reference (the decoders may differ by a codec
// delay) and measures the signal-to-noise ratio over what both hold, less
// the edges where the decoders start and end differently.
ConvWinMatch ConvWinCompare(const std::vector<int16_t>& decoded, const std::vector<int16_t>& reference, int channels,
                            int64_t maxLag) {
    ConvWinMatch match;
    const int64_t window = 8192;
    // Starting maxLag + 2048 frames in keeps the shifted window clear of the decode's start at the
    // most negative lag. With maxLag 2400 the window covers reference frames 4448 to 12639, and
    // the decode is read from 2048 up to 15039.
    const int64_t from = maxLag + 2048;
    // Above any sum the window can give: 8192 squared differences of 16-bit samples stay below
    // 4e13, so the first lag tried is taken.
    double best = 1e300;
    for (int64_t lag = -maxLag; lag <= maxLag; ++lag) {
        const double distance = ConvWinDistance(decoded, reference, channels, lag, from, window);
        // Strictly less, so among equal distances the lowest lag is kept.
        if (distance < best) {
            best = distance;
            match.Lag = lag;
        }
    }
    const int64_t refFrames = int64_t(reference.size()) / channels;
    const int64_t decFrames = int64_t(decoded.size()) / channels;
    double signal = 0, noise = 0;
    // Leaves out 2048 frames at both ends of the reference; one of 4096 frames or fewer leaves
    // nothing to compare.
    for (int64_t f = 2048; f + 2048 < refFrames; ++f) {
        const int64_t g = f + match.Lag;
        // Here a frame the decode lacks is skipped, not counted as silence as in ConvWinDistance.
        // A decode that ends early therefore lowers Frames and not the ratio.
        if (g < 0 || g >= decFrames) continue;
        for (int c = 0; c < channels; ++c) {
            const double r = reference[size_t(f * channels + c)];
            const double d = decoded[size_t(g * channels + c)];
            signal += r * r;
            noise += (d - r) * (d - r);
        }
        ++match.Frames;
    }
    // Zero noise would divide by zero, so it is given a fixed 200 dB. The 30 dB the tests ask for
    // means noise energy of at most a thousandth of the signal's, an rms error of about 3 percent.
    match.SnrDb = noise == 0 ? 200.0 : 10.0 * std::log10(signal / noise);
    return match;
}

// Where a piece read after a seek lies in the whole decode: the frame offset
// from the target (within `window`) at which they differ least, and by how
// much at most.
struct ConvWinLanding {
    int64_t Offset = 0;
    // One more than the widest gap between two 16-bit samples, 65535, so the first offset that
    // fits replaces it. If none fits it stays, and a caller's check for a small difference fails.
    int MostApart = 1 << 16;
};

// Slides the piece along the whole decode and keeps the offset whose worst single sample is the
// smallest. Target, offset and window count frames and both vectors must be stereo: target 1000
// with offset 3 starts at element 2006.
ConvWinLanding ConvWinLand(const std::vector<int16_t>& piece, const std::vector<int16_t>& whole, int64_t target,
                           int64_t window) {
    ConvWinLanding best;
    for (int64_t offset = 0; offset < window; ++offset) {
        const size_t from = size_t((target + offset) * 2);
        // Larger offsets would reach even further past the end, so the search stops here.
        if (from + piece.size() > whole.size()) break;
        int most = 0;
        // Stops as soon as this offset can no longer beat the best one; the strict comparison
        // below then rejects it, and also keeps the earliest of equal offsets.
        for (size_t i = 0; i < piece.size() && most < best.MostApart; ++i) {
            most = std::max(most, std::abs(int(piece[i]) - int(whole[from + i])));
        }
        if (most < best.MostApart) best = {offset, most};
    }
    return best;
}

TEST_F(SoundConvertWinTest, AcmDecodesMp3AndAdpcmLikeTheTools) {
    struct Case {
        const char* File;
        const char* Reference;
        int Mask;
        double MinSnrDb;
    };
    // The WAVE cases also set the ACM MP3 bit and still open as ACM, since their ADPCM does not
    // need the MP3 decoder.
    const Case cases[] = {
        {"sine.mp3", "sine-mp3.raw", ConvWinOnlyAcm, 30},
        {"ms-adpcm.wav", "ms-adpcm.raw", ConvWinOnlyAcm | SOUND_DECODER_MASK_ACM_MP3, 30},
        {"ima-adpcm.wav", "ima-adpcm.raw", ConvWinOnlyAcm | SOUND_DECODER_MASK_ACM_MP3, 30},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Open(ConvWinRead(c.File), c.Mask), 0) << c.File;
        EXPECT_EQ(converter_.Kind, SOUND_CONVERT_KIND_ACM) << c.File;
        EXPECT_EQ(converter_.DestFormat.Channels, 2) << c.File;
        EXPECT_EQ(converter_.DestFormat.SamplesPerSec, 44100u) << c.File;
        EXPECT_EQ(converter_.DestFormat.BitsPerSample, 16) << c.File;
        const int64_t size = SoundConvert_GetDestSize(&converter_);
        const std::vector<int16_t> decoded = DecodeAll();
        const std::vector<int16_t> reference = ConvWinSamples(ConvWinRead(c.Reference));
        // Searches 2400 frames either way, about 54 ms at 44100 Hz.
        const ConvWinMatch match = ConvWinCompare(decoded, reference, 2, 2400);
        EXPECT_GE(match.SnrDb, c.MinSnrDb) << c.File << " lag " << match.Lag;
        // Over 1.8 seconds of sound must have been compared, so a decode that stops early fails
        // even if its ratio is good.
        EXPECT_GT(match.Frames, 80000) << c.File;
        // The size the converter announces is what it decodes, within a block.
        EXPECT_NEAR(double(size), double(decoded.size() * 2), 4096.0 * 4) << c.File;
        std::printf("[ SNR ] %s: %.1f dB at a lag of %lld frames, %zu vs %zu samples\n", c.File, match.SnrDb,
                    static_cast<long long>(match.Lag), decoded.size(), reference.size());
    }
}

// A WAVE with a chunk between "WAVE" and "fmt ": "bext" is stepped over,
// anything else is not this path's file.
std::vector<uint8_t> ConvWinWithChunkBeforeFormat(const std::vector<uint8_t>& wave, const char* id) {
    std::vector<uint8_t> chunk;
    SoundTest::PutChunk(chunk, id, std::vector<uint8_t>(602, 0x20));
    // The first 12 bytes are "RIFF", the size and "WAVE"; the new chunk goes right behind them and
    // the rest of the file follows unchanged.
    std::vector<uint8_t> out(wave.begin(), wave.begin() + 12);
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), wave.begin() + 12, wave.end());
    // The RIFF size leaves out the 8 bytes of the id and the size itself. It is written again,
    // lowest byte first, because the inserted chunk made the file longer: 0x00012345 becomes 45 23
    // 01 00.
    const uint32_t riffBytes = uint32_t(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[size_t(4 + i)] = uint8_t(riffBytes >> (8 * i));
    return out;
}

TEST_F(SoundConvertWinTest, AcmWaveTakesBextButNotListBeforeTheFormat) {
    const std::vector<uint8_t> adpcm = ConvWinRead("ms-adpcm.wav");
    // ConvWinWithChunkBeforeFormat steps 12 bytes into the vector without checking its length, so
    // an unread file has to stop the test here.
    ASSERT_FALSE(adpcm.empty());
    const std::vector<int16_t> reference = ConvWinSamples(ConvWinRead("ms-adpcm.raw"));
    // With the MP3 and Media Foundation bits set as well, no other path can take the file over, so
    // a refusal by the WAVE path shows as -1.
    const int onlyWave = ConvWinOnlyAcm | SOUND_DECODER_MASK_ACM_MP3 | SOUND_DECODER_MASK_DSHOW_MP3 |
                         SOUND_DECODER_MASK_MEDIA_FOUNDATION;
    ASSERT_EQ(Open(ConvWinWithChunkBeforeFormat(adpcm, "bext"), onlyWave), 0);
    EXPECT_EQ(converter_.Kind, SOUND_CONVERT_KIND_ACM);
    // A largest lag of 0 tries no shift at all: stepping over the extra chunk must not move the
    // sound by a single frame.
    EXPECT_GE(ConvWinCompare(DecodeAll(), reference, 2, 0).SnrDb, 30);
    EXPECT_EQ(Open(ConvWinWithChunkBeforeFormat(adpcm, "LIST"), onlyWave), -1);
}

TEST_F(SoundConvertWinTest, AcmSeeksLandOnTheSameSamples) {
    ASSERT_EQ(Open(ConvWinRead("ima-adpcm.wav"), ConvWinOnlyAcm | SOUND_DECODER_MASK_ACM_MP3), 0);
    const std::vector<int16_t> whole = DecodeAll();
    // The furthest piece below ends at frame 72000, which is element 144000, so this length keeps
    // every memcmp inside the whole decode.
    ASSERT_GT(whole.size(), 160000u);
    SoundConvert_SetLoopBackTarget(&converter_, 30000);
    // Covers a far jump forward, a jump back near the start, the loop-back target itself, a place
    // 1000 frames before it, one behind it and the very start. The converter is not reopened, so
    // each seek sets out from where the last read ended.
    for (int64_t sample : {70000, 100, 30000, 29000, 50000, 0}) {
        ASSERT_EQ(SoundConvert_SeekSample(&converter_, sample), 0);
        // 4000 elements are 2000 stereo frames or 8000 bytes. Seeks count frames while
        // SoundConvert_Run counts bytes, hence the factor 2 on the index into the whole decode.
        std::vector<int16_t> seekPiece(4000);
        ASSERT_EQ(SoundConvert_Run(&converter_, seekPiece.data(), 8000), 8000) << sample;
        EXPECT_EQ(0, std::memcmp(seekPiece.data(), whole.data() + sample * 2, 8000)) << sample;
    }
}

TEST_F(SoundConvertWinTest, MediaFoundationDecodesMp3LikeTheTools) {
    ASSERT_EQ(Open(ConvWinRead("sine.mp3"), ConvWinOnlyMediaFoundation), 0)
        << "this system's Media Foundation does not read MP3 from a byte stream " << ConvWinDecodersNeeded;
    EXPECT_EQ(converter_.Kind, SOUND_CONVERT_KIND_MEDIA_FOUNDATION);
    EXPECT_EQ(converter_.DestFormat.Channels, 2);
    EXPECT_EQ(converter_.DestFormat.SamplesPerSec, 44100u);
    // Fatal, unlike the checks above, because everything after it treats the output as 16-bit
    // samples.
    ASSERT_EQ(converter_.DestFormat.BitsPerSample, 16);
    const int64_t size = SoundConvert_GetDestSize(&converter_);
    const std::vector<int16_t> decoded = DecodeAll();
    const std::vector<int16_t> reference = ConvWinSamples(ConvWinRead("sine-mp3.raw"));
    const ConvWinMatch match = ConvWinCompare(decoded, reference, 2, 2400);
    std::printf("[ SNR ] Media Foundation sine.mp3: %.1f dB at a lag of %lld frames, %zu vs %zu samples, size %lld\n",
                match.SnrDb, static_cast<long long>(match.Lag), decoded.size(), reference.size(),
                static_cast<long long>(size));
    EXPECT_GE(match.SnrDb, 30);
    // The announced size may miss the reference by a tenth of a second, 17640 bytes.
    EXPECT_NEAR(double(size), double(reference.size() * 2), 44100.0 * 4 / 10);
    // After a seek decoding resumes with the first sample that starts at or
    // after the target (the platform here starts it at the target itself,
    // also between the codec's frames) and goes on as the whole decode did.
    // Equal within 1, not bit for bit: the platform dithers a floating-point
    // MP3 decoder's output to 16 bits (under Wine with gstreamer1.0-libav:
    // at most 1 apart, 0.6 to 0.7 rms; the integer decoder of plugins-good
    // gives the same bits).
    for (int64_t sample : {int64_t(44100), int64_t(1000), int64_t(50000), int64_t(70001)}) {
        ASSERT_EQ(SoundConvert_SeekSample(&converter_, sample), 0);
        std::vector<int16_t> after(8000);
        ASSERT_EQ(SoundConvert_Run(&converter_, after.data(), 16000), 16000) << sample;
        // Offsets 0 to 1151 are tried, one MP3 frame of 1152 samples, so resuming later than that
        // finds no match and fails.
        const ConvWinLanding landing = ConvWinLand(after, decoded, sample, 1152);
        EXPECT_LE(landing.MostApart, 1) << "after a seek to " << sample << ", resumed at +" << landing.Offset;
    }
}

TEST_F(SoundConvertWinTest, DirectShowDecodesMp3WholeGrowingItsBlock) {
    struct Case {
        const char* File;
        const char* Reference;
        int Channels;
        uint32_t Rate;
    };
    // The low-rate file decodes to far more than ten times its size.
    const Case cases[] = {{"sine.mp3", "sine-mp3.raw", 2, 44100}, {"low.mp3", "low-mp3.raw", 1, 8000}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = ConvWinRead(c.File);
        ASSERT_EQ(Open(file, ConvWinOnlyDirectShow), 0)
            << c.File << ": this system's DirectShow does not decode MP3 through the graph " << ConvWinDecodersNeeded;
        EXPECT_EQ(converter_.Kind, SOUND_CONVERT_KIND_DSHOW_MP3) << c.File;
        EXPECT_EQ(converter_.DestFormat.Channels, c.Channels) << c.File;
        EXPECT_EQ(converter_.DestFormat.SamplesPerSec, c.Rate) << c.File;
        ASSERT_EQ(converter_.DestFormat.BitsPerSample, 16) << c.File;
        // This kind keeps a PCM block in KindArea. The file is already decoded when Open returns,
        // which is why the announced size must equal the collected bytes exactly and not just
        // nearly.
        const auto* pcm = reinterpret_cast<const SOUND_CONVERT_PCM_BLOCK*>(converter_.KindArea);
        const int64_t size = SoundConvert_GetDestSize(&converter_);
        EXPECT_EQ(size, pcm->Collected);
        // Once the sound outgrows ten times the file, the capacity must be that size plus whole
        // growth steps. A file of 5000 bytes would give 50000 plus a multiple of the step.
        if (size > int64_t(file.size()) * 10) {
            EXPECT_EQ((pcm->Capacity - int64_t(file.size()) * 10) % SOUND_PCM_BLOCK_GROWTH_BYTES, 0) << c.File;
        }
        const std::vector<int16_t> decoded = DecodeAll();
        EXPECT_EQ(int64_t(decoded.size()) * 2, size);
        const std::vector<int16_t> reference = ConvWinSamples(ConvWinRead(c.Reference));
        const ConvWinMatch match = ConvWinCompare(decoded, reference, c.Channels, 2400);
        std::printf("[ SNR ] DirectShow %s: %.1f dB at a lag of %lld frames, %zu vs %zu samples, block %lld for a file of %zu\n",
                    c.File, match.SnrDb, static_cast<long long>(match.Lag), decoded.size(), reference.size(),
                    static_cast<long long>(pcm->Capacity), file.size());
        EXPECT_GE(match.SnrDb, 30) << c.File;
        // Every sample is reached exactly; past the end nothing is read.
        const int64_t frames = int64_t(decoded.size()) / c.Channels;
        // The middle, an odd place near the start, and the last 100 frames, where the read ends
        // exactly on the final sample.
        for (int64_t sample : {frames / 2, int64_t(7), frames - 100}) {
            ASSERT_EQ(SoundConvert_SeekSample(&converter_, sample), 0);
            std::vector<int16_t> after(size_t(100 * c.Channels));
            ASSERT_EQ(SoundConvert_Run(&converter_, after.data(), int64_t(after.size()) * 2), int64_t(after.size()) * 2);
            EXPECT_EQ(0, std::memcmp(after.data(), decoded.data() + sample * c.Channels, after.size() * 2)) << sample;
        }
        // The seek's own result is left open; what counts is that the read after it delivers 0
        // bytes.
        SoundConvert_SeekSample(&converter_, frames + 5000);
        int16_t beyond[8];
        EXPECT_EQ(SoundConvert_Run(&converter_, beyond, sizeof beyond), 0);
    }
}

TEST_F(SoundConvertWinTest, DirectShowRunThatAbortsFailsAndLeavesNothing) {
    const std::vector<uint8_t> file = ConvWinRead("sine.mp3");
    ConvWinAbortingEvents events;
    // The replaced event query hands out this object, so both must be set before Open runs the
    // graph.
    ConvWinAborting = &events;
    DirectShowMp3Entries.QueryEvents = ConvWinAbortingQuery;
    TestLog log("ConvWinDirectShowAbort");
    const int result = Open(file, ConvWinOnlyDirectShow);
    // The hook and the pointer are taken back before the first ASSERT, which may leave the
    // function while events, a local, goes out of scope.
    DirectShowMp3_ResetEntries();
    ConvWinAborting = nullptr;
    std::string text = log.Text();
    // Without a single wait the graph never got as far as running, so the checks below would say
    // nothing about an abort.
    ASSERT_GT(events.Waits, 0) << "this system's DirectShow does not build the MP3 graph " << ConvWinDecodersNeeded
                               << "\n" << text;
    EXPECT_EQ(result, -1);
    EXPECT_EQ(converter_.Initialised, 0);
    EXPECT_NE(converter_.Kind, SOUND_CONVERT_KIND_DSHOW_MP3);
    EXPECT_EQ(reinterpret_cast<const SOUND_CONVERT_PCM_BLOCK*>(converter_.KindArea)->Block, nullptr);
    EXPECT_EQ(events.Waits, 2) << "a timed-out wait waits again; the abort ends the run";
    EXPECT_EQ(events.Refs, 0) << "the event interface is released with the graph";
    EXPECT_EQ(events.Real, nullptr);
    // The log's carriage returns are dropped so that a message followed by "\n" can be found.
    std::erase(text, '\r');
    EXPECT_NE(text.find("MP3変換の途中でエラーが発生しました\n"), std::string::npos) << text;
    // The abort must be reported as a conversion error and not be mistaken for a failure to
    // enlarge the PCM block.
    EXPECT_EQ(text.find("PCMデータを格納するメモリ領域の再確保に失敗しました"), std::string::npos) << text;
    // The fixture's end finds every allocation of the set-up given back.
}

// A byte stream over a memory stream of 100 bytes.
class SoundConvertWinByteStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every byte holds its own position, so the value read shows where the read started.
        for (int i = 0; i < 100; ++i) bytes_[i] = uint8_t(i);
        memory_ = MemStream_Open(bytes_, sizeof bytes_);
        const STREAM_DATA stream{*File_GetMemStreamOps(), memory_};
        byteStream_ = SoundConvertMFByteStream_Create(&stream, 100);
        ASSERT_NE(byteStream_, nullptr);
    }
    void TearDown() override {
        if (byteStream_ != nullptr) {
            // A result of 0 proves the test gave back each reference it took. A test that releases
            // the stream itself sets the pointer to null to skip this.
            EXPECT_EQ(byteStream_->Release(), 0u);
        }
        // Closed after the byte stream, which reads from it.
        MemStream_Close(memory_);
    }
    uint8_t bytes_[100];
    MEM_STREAM* memory_ = nullptr;
    D_SoundConvertMFByteStream* byteStream_ = nullptr;
};

TEST_F(SoundConvertWinByteStreamTest, AnswersItsInterfacesAndRefusesTheEndOrigin) {
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(byteStream_->QueryInterface(IID_IMFAttributes, &object), S_OK);
    ASSERT_NE(object, nullptr);
    // The attributes are a separate interface pointer, so the void* must be cast to IMFAttributes
    // and not to the stream's class.
    EXPECT_NE(object, static_cast<void*>(byteStream_));
    IMFAttributes* attributes = static_cast<IMFAttributes*>(object);
    UINT32 count = 99;
    EXPECT_EQ(attributes->GetCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    // Gives back the reference QueryInterface added; left out, the release in TearDown would not
    // reach 0.
    attributes->Release();
    EXPECT_EQ(byteStream_->QueryInterface(IID_IMFByteStream, &object), S_OK);
    EXPECT_EQ(object, static_cast<void*>(byteStream_));
    byteStream_->Release();
    EXPECT_EQ(byteStream_->QueryInterface(IID_IMFMediaType, &object), E_NOINTERFACE);
    // The pointer still held the stream from the query before, so null here shows that a refused
    // query clears it.
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(byteStream_->QueryInterface(IID_IMFByteStream, nullptr), E_INVALIDARG);

    QWORD position = 0;
    EXPECT_EQ(byteStream_->Seek(2, 0, 0, &position), E_INVALIDARG);
    EXPECT_EQ(byteStream_->Seek(0, 40, 0, &position), S_OK);
    EXPECT_EQ(position, 40u);
    // Origin 1 counts from the current position: 40 - 10 = 30. The read below then takes bytes 30
    // to 37 and stops well before the end.
    EXPECT_EQ(byteStream_->Seek(1, -10, 0, &position), S_OK);
    EXPECT_EQ(position, 30u);
    BYTE read[8] = {};
    ULONG got = 0;
    EXPECT_EQ(byteStream_->Read(read, 8, &got), S_OK);
    EXPECT_EQ(got, 8u);
    EXPECT_EQ(read[0], 30);
    BOOL end = TRUE;
    EXPECT_EQ(byteStream_->IsEndOfStream(&end), S_OK);
    EXPECT_FALSE(end);
    EXPECT_EQ(byteStream_->SetLength(5), E_NOTIMPL);
    DWORD capabilities = 0;
    EXPECT_EQ(byteStream_->GetCapabilities(&capabilities), S_OK);
    EXPECT_EQ(capabilities, 5u);
    // Never started, its thread is not waited for.
    EXPECT_EQ(byteStream_->Close(), S_OK);
}

// Counts the completions of asynchronous reads and finishes them.
class ConvWinReadCallback : public IMFAsyncCallback {
public:
    explicit ConvWinReadCallback(D_SoundConvertMFByteStream* stream) : Stream(stream) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = this;
        return S_OK;
    }
    // The counts are constants because the object lives on the test's stack and nothing may delete
    // it. It must therefore outlive any read that still holds it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(IMFAsyncResult* result) override {
        ULONG read = 0;
        EndResult = Stream->EndRead(result, &read);
        Read = read;
        // Set last: the test polls Done from its own thread and then looks at EndResult and Read,
        // which must be filled in by then.
        Done = 1;
        return S_OK;
    }
    D_SoundConvertMFByteStream* Stream;
    volatile LONG Done = 0;
    ULONG Read = 0;
    // Starts as a failure so that a completion that never came cannot pass for a good one.
    HRESULT EndResult = E_FAIL;
};

TEST_F(SoundConvertWinByteStreamTest, APendingReadRefusesSeeksAndReads) {
    // No read thread: the read stays pending.
    ConvWinReadCallback callback(byteStream_);
    BYTE buffer[8] = {};
    ASSERT_EQ(byteStream_->SetCurrentPosition(20), S_OK);
    ASSERT_EQ(byteStream_->BeginRead(buffer, 8, &callback, nullptr), S_OK);
    // Only one read may be outstanding; until it is finished, further reads and moves of the
    // position are refused.
    EXPECT_EQ(byteStream_->BeginRead(buffer, 8, &callback, nullptr), E_FAIL);
    EXPECT_NE(byteStream_->Seek(0, 0, 0, nullptr), S_OK);
    EXPECT_NE(byteStream_->SetCurrentPosition(50), S_OK);
    EXPECT_EQ(byteStream_->Read(buffer, 1, nullptr), E_FAIL);
    QWORD position = 0;
    EXPECT_EQ(byteStream_->GetCurrentPosition(&position), S_OK);
    // Neither the refused calls nor the waiting read have moved the position.
    EXPECT_EQ(position, 20u);
    EXPECT_EQ(byteStream_->EndRead(nullptr, nullptr), E_FAIL);
    EXPECT_EQ(callback.Done, 0);
    // The release gives the pending result back (while its callback lives).
    EXPECT_EQ(byteStream_->Release(), 0u);
    // Keeps TearDown from releasing the stream a second time.
    byteStream_ = nullptr;
}

// Alone in its process too: the stream starts what its completions need.
TEST_F(SoundConvertWinByteStreamTest, AnAsynchronousReadIsServedByItsThread) {
    // Without the thread the read would stay pending, as in the test above.
    ASSERT_EQ(byteStream_->StartReadThread(), S_OK);
    ConvWinReadCallback callback(byteStream_);
    ASSERT_EQ(byteStream_->SetCurrentPosition(90), S_OK);
    BYTE buffer[32] = {};
    ASSERT_EQ(byteStream_->BeginRead(buffer, 32, &callback, nullptr), S_OK);
    // Allows 2000 sleeps of at least about a millisecond, so a completion has some two seconds or
    // more to arrive.
    for (int i = 0; i < 2000 && !callback.Done; ++i) Sleep(1);
    if (!callback.Done) {
        // The stream goes, and its pending read with it, while the callback
        // the read holds still lives.
        EXPECT_EQ(byteStream_->Release(), 0u);
        byteStream_ = nullptr;
        FAIL() << "the read was never completed";
    }
    EXPECT_EQ(callback.EndResult, S_OK);
    // 32 bytes are asked for at position 90 of 100, so the read is cut to the 10 that remain and
    // still succeeds.
    EXPECT_EQ(callback.Read, 10u);
    EXPECT_EQ(buffer[0], 90);
    EXPECT_EQ(buffer[9], 99);
    QWORD position = 0;
    // With the read finished by EndRead, seeking is allowed again.
    EXPECT_EQ(byteStream_->Seek(0, 0, 0, &position), S_OK);
    EXPECT_EQ(byteStream_->Close(), S_OK);
    // A second Close must succeed as well, though the first has already dealt with the started
    // thread.
    EXPECT_EQ(byteStream_->Close(), S_OK);
}

}  // namespace
