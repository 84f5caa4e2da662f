/*
 * Renders blocks with the library's mixer and compares them byte for byte with a slow model of the
 * same rules. For random sets of buffers, Snapshot copies the state of the real buffers into the
 * model, and both sides then advance on their own through several blocks, carrying positions and
 * limiter state along. MixerRefRender mixes the buffers one after another, runs the limiter over
 * the sums and writes the output bytes. Further tests check single rules with numbers worked out
 * by hand, and the failure paths.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Library/Main/SoundTestSupport.h"
#include "TvSound.h"

using namespace Tovix;

namespace {

// ---- A slow mixer written straight from the description, frame by frame.

struct MixerRefBuffer {
    // Snapshot fills these fields by position, so a field moved or added here must be moved or
    // added there too.
    SOUND_WAVE_FORMAT Format;
    const uint8_t* Pcm;
    uint32_t FrameCount;
    uint32_t Position;
    double Fraction;  // the fractional position
    int Resample;
    int Loop;
    int Playing;
    float Volume;
    float Pan;
    int Frequency;
};

// Gain is the factor set at the last clip, and Counter the frames passed since then. Both carry
// over from block to block, so one limiter has to serve a whole run.
struct MixerRefLimiter {
    int Active = 0;
    float Gain = 0;
    int Counter = 0;
};

int MixerRefSample(const MixerRefBuffer& b, uint32_t frame, int channel) {
    const int bytesPer = b.Format.BitsPerSample / 8;
    const uint8_t* p = b.Pcm + size_t(frame) * b.Format.BlockAlign + size_t(channel) * (bytesPer > 0 ? bytesPer : 1);
    switch (b.Format.BitsPerSample) {
        case 16: return int16_t(p[0] | p[1] << 8);
        // The lowest of the three bytes is skipped, which leaves the upper 16 bits. The sign comes
        // from the cast.
        case 24: return int16_t(p[1] | p[2] << 8);
        case 32: {
            if (b.Format.FormatTag == SOUND_FORMAT_TAG_FLOAT) {
                float f;
                std::memcpy(&f, p, 4);
                // NaN has to go first: it would fail both comparisons below and reach the
                // conversion to int, which is undefined for it.
                if (std::isnan(f)) return 0;
                const float v = f * 32768.0f;
                return v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : int(v);
            }
            return int16_t(p[2] | p[3] << 8);
        }
        // 257 spreads a byte over the full 16-bit range: 0 gives -32768, 128 gives 128 and 255
        // gives 32767.
        default: return int(p[0]) * 257 - 32768;
    }
}

void MixerRefFrame(const MixerRefBuffer& b, uint32_t frame, int* left, int* right) {
    *left = MixerRefSample(b, frame, 0);
    *right = b.Format.Channels == 1 ? *left : MixerRefSample(b, frame, 1);
}

struct MixerRefOutput {
    int Rate, Channels, Container, Valid, Float, RightJustified;
};

void MixerRefEnd(MixerRefBuffer& b) {
    b.Position = b.FrameCount;
    b.Playing = 0;
}

void MixerRefMixOne(MixerRefBuffer& b, const MixerRefOutput& out, int frames, std::vector<double>& accL,
                    std::vector<double>& accR, bool floatAcc) {
    // Pan takes from the opposite side and leaves the other at the volume. Pan 0.5 at volume 1
    // gives left 0.5 and right 1.0.
    float gl = b.Volume, gr = b.Volume;
    if (b.Pan > 0) gl = b.Volume * (1.0f - b.Pan);
    if (b.Pan < 0) gr = b.Volume * (1.0f + b.Pan);
    bool scaled = b.Volume != 1.0f || b.Pan != 0.0f;
    // Samples are in 16-bit units while a float output runs from -1 to 1, so the division goes
    // into the gains. They then have to be applied even at full volume.
    if (floatAcc) {
        gl *= 1.0f / 32768.0f;
        gr *= 1.0f / 32768.0f;
        scaled = true;
    }
    // Once on, resampling stays on for this buffer. The fractional position starts from the whole
    // one, as the native path has not kept it up to date.
    if (!b.Resample && int(b.Format.SamplesPerSec) != out.Rate) {
        b.Resample = 1;
        b.Fraction = b.Position;
    }
    // The sums are stored as doubles, but the rounding has to match the mixer bit for bit. Float
    // output rounds to float at each addition. Integer output cuts each buffer's share to a whole
    // number before adding it: interpolated samples multiply in double, native ones in float.
    auto add = [&](int k, double l, double r, bool interpolated) {
        if (floatAcc) {
            accL[k] = float(accL[k]) + (interpolated ? float(l) : float(l)) * gl;
            accR[k] = float(accR[k]) + (interpolated ? float(r) : float(r)) * gr;
        } else if (interpolated) {
            accL[k] += scaled ? std::trunc(l * double(gl)) : std::trunc(l);
            accR[k] += scaled ? std::trunc(r * double(gr)) : std::trunc(r);
        } else {
            accL[k] += scaled ? double(int32_t(float(l) * gl)) : l;
            accR[k] += scaled ? double(int32_t(float(r) * gr)) : r;
        }
    };
    if (!b.Resample) {
        for (int k = 0; k < frames; ++k) {
            int l, r;
            MixerRefFrame(b, b.Position, &l, &r);
            add(k, l, r, false);
            b.Position += 1;
            if (b.Position == b.FrameCount) {
                // The end is noticed right after the last frame is added, so a stopped buffer
                // already stands at FrameCount and a looping one already at 0 when the block ends
                // there.
                if (b.Loop) {
                    b.Position = 0;
                } else {
                    MixerRefEnd(b);
                    return;
                }
            }
        }
        b.Fraction = b.Fraction;  // the native path leaves the fraction alone
        return;
    }
    const double rate = b.Format.SamplesPerSec;
    // The step is the number of source frames for each output frame: 22050 Hz on a 44100 Hz output
    // gives 0.5. A set Frequency takes the place of the rate, so 11025 for the same buffer gives
    // 0.5 * 0.5 = 0.25. The order of the divisions affects the last bits and should stay as it is.
    const double step = b.Frequency > 0 ? (rate / out.Rate) * (double(b.Frequency) / rate) : rate / out.Rate;
    double frac = b.Fraction - b.Position;
    // The last frame has no successor: a looping buffer blends into its first frame, any other
    // into silence.
    auto next = [&](uint32_t at, int* l, int* r) {
        if (at + 1 < b.FrameCount) {
            MixerRefFrame(b, at + 1, l, r);
        } else if (b.Loop) {
            MixerRefFrame(b, 0, l, r);
        } else {
            *l = *r = 0;
        }
    };
    int cl, cr, nl, nr;
    MixerRefFrame(b, b.Position, &cl, &cr);
    next(b.Position, &nl, &nr);
    for (int k = 0; k < frames; ++k) {
        add(k, cl + (nl - cl) * frac, cr + (nr - cr) * frac, true);
        frac += step;
        // A step above 1 can pass several source frames at once, as with 48000 Hz on a 22050 Hz
        // output, about 2.18. The pair of frames moves along for each one passed, so the next
        // blend uses neighbours.
        while (frac >= 1.0) {
            frac -= 1.0;
            b.Position += 1;
            if (b.Position == b.FrameCount) {
                if (!b.Loop) {
                    MixerRefEnd(b);
                    b.Fraction = b.FrameCount;
                    return;
                }
                b.Position = 0;
            }
            cl = nl;
            cr = nr;
            next(b.Position, &nl, &nr);
        }
    }
    // The fraction is kept as an absolute position, so the next block gets its offset back by
    // subtracting Position.
    b.Fraction = b.Position + frac;
}

void MixerRefStore(std::vector<uint8_t>& out, size_t at, int bytes, uint32_t value) {
    for (int i = 0; i < bytes; ++i) out[at + i] = uint8_t(value >> (8 * i));
}

// The whole render: mix, limiter, output bytes.
std::vector<uint8_t> MixerRefRender(std::vector<MixerRefBuffer>& buffers, const MixerRefOutput& out, int frames,
                                    MixerRefLimiter& limiter, int release) {
    const bool floatAcc = out.Float != 0;
    std::vector<double> accL(size_t(frames), 0), accR(size_t(frames), 0);
    // Buffers are added in list order. That makes no difference to whole numbers, but float sums
    // round differently in another order.
    for (MixerRefBuffer& b : buffers) {
        if (b.Playing) MixerRefMixOne(b, out, frames, accL, accR, floatAcc);
    }
    const double hi = floatAcc ? 1.0 : 32767.0, lo = floatAcc ? -1.0 : -32768.0;
    // Integer output cuts the product toward zero, and the clip tests below use this cut value.
    auto times = [&](float g, double v) { return floatAcc ? double(g * float(v)) : double(int32_t(g * float(v))); };
    for (int k = 0; k < frames; ++k) {
        const double l = accL[k], r = accR[k];
        // The gain climbs in a straight line from the clip back to 1. With a gain of 0.5 and a
        // release of 22050, a counter of 11025 gives 0.75.
        float g = limiter.Active ? limiter.Gain + (1 - limiter.Gain) * float(limiter.Counter) / float(release) : 1.0f;
        const double l1 = times(g, l);
        if (l1 > hi || l1 < lo) {
            // The new gain comes from the raw sum, not from the value already scaled: two
            // full-scale buffers give 65534, and 32767 / 65534 = 0.5.
            limiter.Gain = float(l1 > hi ? hi : lo) / float(l);
            g = limiter.Gain;
            limiter.Active = 1;
            limiter.Counter = 0;
        }
        // The right side is tested with the gain the left may just have set, so one frame can
        // lower the gain twice. The last value then scales both sides.
        const double r1 = times(g, r);
        if (r1 > hi || r1 < lo) {
            limiter.Gain = float(r1 > hi ? hi : lo) / float(r);
            g = limiter.Gain;
            limiter.Active = 1;
            limiter.Counter = 0;
        } else if (!limiter.Active) {
            // A clip on the left has already made the limiter active, so this skips just those
            // frames that need no scaling at all.
            continue;
        }
        accL[k] = times(g, l);
        accR[k] = times(g, r);
        // The clipping frame counts as well, so the frame after it sees a counter of 1.
        if (++limiter.Counter == release) {
            limiter.Active = 0;
            limiter.Counter = 0;
        }
    }
    const int sampleBytes = out.Float ? 4 : out.Container / 8;
    std::vector<uint8_t> bytes(size_t(frames) * out.Channels * sampleBytes, 0);
    for (int k = 0; k < frames; ++k) {
        const size_t at = size_t(k) * out.Channels * sampleBytes;
        double values[2] = {accL[k], accR[k]};
        int count = 2;
        if (out.Channels == 1) {
            // Mono takes the mean of both sides. For whole numbers the shift rounds down, so a sum
            // of -3 gives -2.
            values[0] = out.Float ? double((float(accL[k]) + float(accR[k])) * 0.5f)
                                  : double((int32_t(accL[k]) + int32_t(accR[k])) >> 1);
            count = 1;
        }
        for (int c = 0; c < count; ++c) {
            const size_t place = at + size_t(c) * sampleBytes;
            if (out.Float) {
                const float f = float(values[c]);
                std::memcpy(&bytes[place], &f, 4);
                continue;
            }
            const int32_t v16 = int16_t(uint16_t(int32_t(values[c])));
            if (out.Container == 32) {
                // The 16-bit sample goes to the top of the valid bits. With 24 valid bits at the
                // right of a 32-bit container the shift is 8; otherwise it fills the upper half
                // with a shift of 16.
                const int shift = out.RightJustified ? out.Valid - 16 : 16;
                MixerRefStore(bytes, place, 4, uint32_t(v16) << shift);
            } else if (out.Container == 16) {
                MixerRefStore(bytes, place, 2, uint32_t(v16));
            } else if (out.Container == 24 && out.Valid == 24) {
                bytes[place] = 0;
                bytes[place + 1] = uint8_t(v16);
                bytes[place + 2] = uint8_t(v16 >> 8);
            }
        }
    }
    return bytes;
}

// ---- The fixture: real buffers on the memory output.

class SoundMixerTest : public SoundTest::SoundSystemFixture {
protected:
    void TearDown() override {
        // The buffers are released while the sound system is still up, and the test switch for
        // failing growth is cleared so that it cannot reach the next test.
        for (SOUND_BUFFER& buffer : buffers_) SoundBuffer_Release(&buffer);
        buffers_.clear();
        SelfMix_SetGrowthFailsForTest(0);
        SoundSystemFixture::TearDown();
    }
    SOUND_BUFFER* MakeBuffer(const SOUND_WAVE_FORMAT& format, const std::vector<uint8_t>& pcm) {
        buffers_.emplace_back();
        SOUND_BUFFER* buffer = &buffers_.back();
        *buffer = SOUND_BUFFER{};
        EXPECT_EQ(SoundBuffer_Create(buffer, uint32_t(pcm.size()), &format, nullptr, 1, 0, 0), 0);
        std::memcpy(buffer->PcmBlock->Data, pcm.data(), pcm.size());
        return buffer;
    }
    std::vector<uint8_t> Render(int frames) {
        const SOUND_WAVE_FORMAT& f = SelfMixState.Output.Format;
        std::vector<uint8_t> out(size_t(frames) * f.BlockAlign + 8, 0xEE);
        const int sampleBytes = f.BitsPerSample / 8;
        // The mixer takes one address for each side and a distance between frames. For mono both
        // addresses are the same sample; for stereo the right one lies one sample further on.
        EXPECT_EQ(SelfMix_Render(out.data(), f.Channels == 1 ? out.data() : out.data() + sampleBytes, f.BlockAlign,
                                 frames),
                  0);
        out.resize(size_t(frames) * f.BlockAlign);
        return out;
    }
    static MixerRefBuffer Snapshot(const SOUND_BUFFER& b) {
        return {b.Format, b.PcmBlock->Data, b.FrameCount, b.MixPosition, b.FractionalPosition, b.ResampleFlag,
                b.LoopFlag, b.Playing, b.VolumeFactor, b.PanFactor, b.Frequency};
    }
    std::vector<SOUND_BUFFER> buffers_ = [] {
        std::vector<SOUND_BUFFER> v;
        // The tests hold pointers to elements while adding more buffers. The reserve keeps the
        // elements in place, so one test may hold at most 64 at a time.
        v.reserve(64);
        return v;
    }();
};

TEST_F(SoundMixerTest, EveryLoopMatchesTheReferenceOnRandomSets) {
    std::mt19937 random(20261212);
    const MixerRefOutput outputs[] = {
        {44100, 2, 16, 16, 0, 0}, {48000, 2, 32, 24, 0, 0}, {44100, 2, 32, 24, 0, 1}, {22050, 2, 32, 32, 0, 0},
        {44100, 2, 24, 24, 0, 0}, {44100, 1, 16, 16, 0, 0}, {44100, 2, 32, 32, 1, 0}, {32000, 1, 32, 32, 1, 0},
    };
    const int kinds[][2] = {{1, 8}, {1, 16}, {1, 24}, {1, 32}, {3, 32}};
    const int rates[] = {11025, 22050, 44100, 48000};
    for (const MixerRefOutput& out : outputs) {
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE(testing::Message() << "output " << out.Rate << "/" << out.Channels << "/" << out.Container
                                            << "/" << out.Valid << (out.Float ? " float" : "") << " round " << round);
            StartSound(SoundTest::OutputFormat(out.Rate, out.Channels, out.Container, out.Valid, out.Float,
                                               out.RightJustified, 256));
            const int bufferCount = 1 + int(random() % 6);
            for (int i = 0; i < bufferCount; ++i) {
                const auto& kind = kinds[random() % 5];
                // With three channels the model reads the first two, but the third still widens
                // the frame, which checks the step from frame to frame.
                const int channels = 1 + int(random() % 3);
                const int rate = rates[random() % 4];
                const SOUND_WAVE_FORMAT format = SoundTest::WaveFormat(kind[0], channels, rate, kind[1]);
                const uint32_t frames = 1 + random() % 700;
                std::vector<uint8_t> pcm(frames * format.BlockAlign);
                for (size_t b = 0; b < pcm.size(); ++b) pcm[b] = uint8_t(random());
                // Random bytes taken as floats would give mostly extreme values or NaN. These are
                // replaced by values up to 1.3 either way, so that some clip and most do not.
                if (kind[0] == 3) {
                    for (size_t s = 0; s < pcm.size(); s += 4) {
                        const float f = std::uniform_real_distribution<float>(-1.3f, 1.3f)(random);
                        std::memcpy(&pcm[s], &f, 4);
                    }
                }
                SOUND_BUFFER* buffer = MakeBuffer(format, pcm);
                const int volumes[] = {0, 0, -600, -2000, -10000, 300};
                SoundBuffer_ChangeChannelVolumes(buffer, volumes[random() % 6]);
                const int pans[] = {0, 0, 2000, -2000, 10000, -10000, 7000};
                SoundBuffer_ChangePan(buffer, pans[random() % 7]);
                if (random() % 3 == 0) SoundBuffer_ChangeFrequency(buffer, 8000 + int(random() % 60000));
                SoundBuffer_SeekBytes(buffer, uint32_t(random() % frames) * format.BlockAlign);
                SoundBuffer_Start(buffer, int(random() % 2));
            }
            std::vector<MixerRefBuffer> models;
            // The copies are taken after volume, pan, seek and start, and before the first render.
            // From here on nothing is copied over from the real buffers, so an error in one block
            // shows in later ones too.
            for (SOUND_BUFFER& b : buffers_) models.push_back(Snapshot(b));
            MixerRefLimiter limiter;
            for (int block = 0; block < 5; ++block) {
                const int frames = 1 + int(random() % 600);
                const std::vector<uint8_t> expected = MixerRefRender(models, out, frames, limiter, out.Rate >> 1);
                const std::vector<uint8_t> actual = Render(frames);
                ASSERT_EQ(actual, expected) << "block " << block;
                for (size_t i = 0; i < models.size(); ++i) {
                    EXPECT_EQ(buffers_[i].MixPosition, models[i].Position);
                    EXPECT_EQ(buffers_[i].Playing, models[i].Playing);
                    // Without resampling the native path leaves the fractional position alone, so
                    // it is compared just for resampled buffers.
                    if (models[i].Resample) {
                        EXPECT_DOUBLE_EQ(buffers_[i].FractionalPosition, models[i].Fraction);
                    }
                }
            }
            // Each round starts the sound system anew, so its buffers have to be gone before it
            // ends here.
            for (SOUND_BUFFER& buffer : buffers_) SoundBuffer_Release(&buffer);
            buffers_.clear();
            SoundSystem_Terminate();
        }
    }
}

TEST_F(SoundMixerTest, FullScaleSumIsLimitedAndTheGainRecoversOverTheReleaseLength) {
    StartSound();
    const SOUND_WAVE_FORMAT format = SoundTest::WaveFormat(1, 2, 44100, 16);
    std::vector<uint8_t> pcm;
    for (int i = 0; i < 44100; ++i) {
        SoundTest::Put16(pcm, 32767);
        SoundTest::Put16(pcm, 32767);
    }
    SoundBuffer_Start(MakeBuffer(format, pcm), 1);
    SoundBuffer_Start(MakeBuffer(format, pcm), 1);
    const std::vector<uint8_t> first = Render(1);
    EXPECT_EQ(int16_t(first[0] | first[1] << 8), 32767);
    EXPECT_EQ(SelfMixState.LimiterRelease, 22050);
    EXPECT_EQ(SelfMixState.LimiterActive, 1);
    EXPECT_FLOAT_EQ(SelfMixState.LimiterGain, 32767.0f / 65534.0f);
    // Clipping every frame, the gain is set anew each time: every frame full scale.
    const std::vector<uint8_t> more = Render(100);
    for (size_t i = 0; i < more.size(); i += 2) ASSERT_EQ(int16_t(more[i] | more[i + 1] << 8), 32767);
    // Quiet frames after the clip follow the ramp back to 1.0.
    for (SOUND_BUFFER& b : buffers_) SoundBuffer_Halt(&b, 1);
    std::vector<uint8_t> quiet;
    for (int i = 0; i < 44100; ++i) {
        SoundTest::Put16(quiet, 1000);
        SoundTest::Put16(quiet, 1000);
    }
    SoundBuffer_Start(MakeBuffer(format, quiet), 1);
    const float gain = SelfMixState.LimiterGain;
    // The counter enters at 1 and reaches 22050 after frame 22048, which switches the limiter off,
    // so frame 22049 comes out unscaled at 1000. Halfway, at frame 11025, the gain is about 0.75
    // and the sample 750.
    const std::vector<uint8_t> ramp = Render(22050);
    // The clipping frame left the counter at 1: quiet frame k sees k + 1.
    for (int k : {0, 100, 11025, 22048}) {
        const float g = gain + (1.0f - gain) * float(k + 1) / 22050.0f;
        EXPECT_EQ(int16_t(ramp[k * 4] | ramp[k * 4 + 1] << 8), int32_t(g * 1000.0f)) << k;
    }
    EXPECT_EQ(SelfMixState.LimiterActive, 0);
    EXPECT_EQ(int16_t(ramp[22049 * 4] | ramp[22049 * 4 + 1] << 8), 1000);
}

TEST_F(SoundMixerTest, SampleWidthsGainsAndEndsFollowTheRules) {
    StartSound();
    // 8-bit 128 gives 128 and 0 gives -32768; 24-bit gives its upper 16 bits.
    SoundBuffer_Start(MakeBuffer(SoundTest::WaveFormat(1, 1, 44100, 8), {128, 0}), 0);
    // Three frames are asked of a buffer with two, so the end falls inside the block and the last
    // frame stays silent.
    std::vector<uint8_t> out = Render(3);
    EXPECT_EQ(int16_t(out[0] | out[1] << 8), 128);
    EXPECT_EQ(int16_t(out[4] | out[5] << 8), -32768);
    EXPECT_EQ(int16_t(out[8] | out[9] << 8), 0);  // ended inside the block
    EXPECT_EQ(buffers_[0].Playing, 0);
    EXPECT_EQ(buffers_[0].ReportedPosition, 2u);
    EXPECT_EQ(buffers_[0].InList, 0);
    // The buffer is one frame long, so looping goes back to the start after every output frame.
    SOUND_BUFFER* wide = MakeBuffer(SoundTest::WaveFormat(1, 1, 44100, 24), {0xFF, 0x34, 0x12});
    SoundBuffer_Start(wide, 1);
    out = Render(3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(int16_t(out[k * 4] | out[k * 4 + 1] << 8), 0x1234) << "looping wraps";
    SoundBuffer_Halt(wide, 1);
    // Pan 0.5 at volume 1: left 0.5, right 1.0; pan -1: right silent.
    SOUND_BUFFER* panned = MakeBuffer(SoundTest::WaveFormat(1, 1, 44100, 16), {0x00, 0x40});
    SoundBuffer_Start(panned, 1);
    // The factor is set directly, which leaves the conversion from pan units out of the test.
    // 0x4000 halved on the left gives 0x2000.
    panned->PanFactor = 0.5f;
    out = Render(1);
    EXPECT_EQ(int16_t(out[0] | out[1] << 8), 0x2000);
    EXPECT_EQ(int16_t(out[2] | out[3] << 8), 0x4000);
    panned->PanFactor = -1.0f;
    out = Render(1);
    EXPECT_EQ(int16_t(out[0] | out[1] << 8), 0x4000);
    EXPECT_EQ(int16_t(out[2] | out[3] << 8), 0);
}

TEST_F(SoundMixerTest, AHalfRateBufferInterpolatesTowardSilenceAtItsEnd) {
    StartSound();
    SOUND_BUFFER* half = MakeBuffer(SoundTest::WaveFormat(1, 1, 22050, 16), {0x00, 0x10, 0x00, 0x20});
    SoundBuffer_Start(half, 0);
    const std::vector<uint8_t> out = Render(5);
    // The step is 0.5, so the output reads source positions 0, 0.5, 1 and 1.5. The second value
    // lies midway between 0x1000 and 0x2000, the fourth midway between 0x2000 and silence, and
    // then the buffer has ended.
    const int expected[] = {0x1000, 0x1800, 0x2000, 0x1000, 0};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(int16_t(out[k * 4] | out[k * 4 + 1] << 8), expected[k]) << k;
    EXPECT_EQ(half->ResampleFlag, 1);
    EXPECT_EQ(half->Playing, 0);
}

TEST_F(SoundMixerTest, GrowingTheWorkBufferAndItsFailure) {
    StartSound(SoundTest::OutputFormat(44100, 2, 16, 16, 0, 0, 16));
    SoundBuffer_Start(MakeBuffer(SoundTest::WaveFormat(1, 2, 44100, 16), std::vector<uint8_t>(4000, 0x11)), 1);
    Render(100);
    EXPECT_EQ(SelfMixState.WorkCapacity, 100);
    SelfMix_SetGrowthFailsForTest(1);
    // A growth that fails must leave the old buffer and its capacity as they were, so that smaller
    // blocks can still be rendered.
    void* kept = SelfMixState.WorkBuffer;
    std::vector<uint8_t> out(200 * 4, 0xEE);
    EXPECT_EQ(SelfMix_Render(out.data(), out.data() + 2, 4, 200), -1);
    EXPECT_EQ(SelfMixState.WorkBuffer, kept);
    EXPECT_EQ(SelfMixState.WorkCapacity, 100);
    EXPECT_EQ(out, std::vector<uint8_t>(800, 0)) << "a failed growth renders silence";
    SoundOutputState.SelfMixInUse = 0;
    // One frame fits the capacity of 100, so no growth is needed and the refusal comes from the
    // cleared flag. The flag is set again for the teardown.
    EXPECT_EQ(SelfMix_Render(out.data(), out.data() + 2, 4, 1), -1);
    SoundOutputState.SelfMixInUse = 1;
}

}  // namespace
