/*
 * Checks time stretching, resampling, sample conversion, pitch and speed in the loader, players,
 * beeps and capture on a started sound system. For stretching and resampling, a fixed-seed signal
 * goes through Make into a soft sound, through the engine function and back through Read, and must
 * equal a slow reference exactly. The references therefore fix the order of float additions and
 * the points where integers are cut, so tidying their arithmetic can break the tests. The other
 * tests mostly compare hand-worked values and handle state after calls made in a set order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include "Library/Main/SoundTestSupport.h"
#include "Support/TestPlatform.h"
#include "TvHandle.h"
#include "TvSound.h"

using namespace Tovix;

namespace {

// ---- Slow references written from the description -------------------------------

// Kinds of sample: 0 float, 1 16-bit, 2 8-bit (unsigned bytes).
struct PitchRefSound {
    int Kind;
    int Channels;
    int Rate;
    std::vector<double> Samples;  // exact values of the kind
    int64_t Frames() const { return int64_t(Samples.size()) / Channels; }
};

double PitchRefSilence(int kind) { return kind == 2 ? 128 : 0; }

// Fades from a at i = 0 towards b, which is not quite reached because i stops at l - 1. Integer
// kinds are cut towards zero: a 100, b -101, i 1, l 4 gives 199 / 4 = 49.
double PitchRefCrossfade(int kind, double a, double b, int64_t i, int64_t l) {
    if (kind == 0) return double((float(l - i) * float(a) + float(i) * float(b)) / float(l));
    return double(((l - i) * int64_t(a) + i * int64_t(b)) / l);
}

// Rates how well n samples match those lag later; a larger sum is a better match. Reads past the
// end give silence, which adds nothing.
double PitchRefCorrelation(int kind, const std::vector<double>& x, int64_t length, int64_t at, int lag, int n,
                           double silence) {
    auto get = [&](int64_t i) { return i < length ? x[size_t(i)] : silence; };
    if (kind == 0) {
        // Float addition depends on its order, so the four partial sums are part of the expected
        // result.
        float partial[4] = {0, 0, 0, 0};
        for (int j = 0; j < n; ++j) partial[j % 4] += float(get(at + j)) * float(get(at + lag + j));
        return double(partial[0] + partial[1] + partial[2] + partial[3]);
    }
    int64_t sum = 0;
    for (int j = 0; j < n; ++j) {
        const int64_t a = int64_t(get(at + j)), b = int64_t(get(at + lag + j));
        // The division is done per product, not on the total, so each term is cut towards zero.
        // Bytes 192 and 64 give 64 * -64 / 128 = -32.
        sum += kind == 1 ? a * b / 32768 : (a - 128) * (b - 128) / 128;
    }
    return double(sum);
}

// Changes the length of one channel while keeping its pitch. Each cycle finds a lag at which the
// wave repeats, merges two such periods into one or inserts an extra one, then copies plain
// samples to meet the ratio.
std::vector<double> PitchRefScaleOne(int kind, int rate, const std::vector<double>& x, int64_t dstLen) {
    const int64_t srcLen = int64_t(x.size());
    // Lags run from 5 to 20 ms over a 10 ms comparison: 40 to 160 with n = 80 at 8000 Hz.
    const int lmin = int(std::trunc(rate * 0.005)), lmax = int(std::trunc(rate * 0.02)), n = int(std::trunc(rate * 0.01));
    // Source over target length in 1/512 steps, cut down: 6000 to 3000 gives 1024, 3000 to 4500
    // gives 341.
    const int64_t a = int64_t(std::trunc(512.0 * double(srcLen) / double(dstLen)));
    const double silence = PitchRefSilence(kind);
    std::vector<double> y(size_t(dstLen), 0);
    auto get = [&](int64_t i) { return i >= 0 && i < srcLen ? x[size_t(i)] : silence; };
    auto set = [&](int64_t i, double v) {
        if (i >= 0 && i < dstLen) y[size_t(i)] = v;
    };
    int64_t sp = 0, dp = 0, lastC = 0;
    auto cycle = [&](bool tail) {
        int l = lmin;
        // Starting at 0 with a strict comparison keeps lmin for silence and the shortest lag among
        // equals.
        double best = 0;
        for (int i = lmin; i <= lmax; ++i) {
            const double c = PitchRefCorrelation(kind, x, srcLen, sp, i, n, silence);
            if (c > best) best = c, l = i;
        }
        if (srcLen > dstLen) {
            // Two periods become one, faded from the first into the second, so the output joins
            // its neighbours on both sides.
            for (int64_t i = 0; i < l; ++i) set(dp + i, PitchRefCrossfade(kind, get(sp + i), get(sp + l + i), i, l));
            int64_t c = lastC;
            // In the tail the plain copy is left out when there is no room, and the positions
            // advance by the previous cycle's c.
            if (!tail || (dp + l < dstLen && sp + 2 * l < srcLen)) {
                // c counts the frames written, the faded l included, while l + c are read. The
                // extra 9 bits and the 256 round to nearest: l 100 and a 808 give 88562, then 173,
                // so 273 frames become 173. The 1 avoids a division by zero when the ratio is cut
                // to 512, as for 3000 to 2995.
                c = ((int64_t(l) << 18) / (a - 512 == 0 ? 1 : a - 512) + 256) / 512;
                int64_t k = c - l;
                // Clips to the source, then to the target. k and c change together, or the
                // positions would drift from what was copied.
                if (sp + l + c > srcLen) k = srcLen - sp - 2 * l, c = k + l;
                if (dp + l + k > dstLen) k = dstLen - dp - l, c = dstLen - dp;
                for (int64_t j = 0; j < k; ++j) set(dp + l + j, get(sp + 2 * l + j));
            }
            sp += l + c, dp += c, lastC = c;
        } else {
            // The period is written as it is, then again as the next period fading back into this
            // one, so its end leads into the sample at sp + l.
            for (int64_t i = 0; i < l; ++i) {
                set(dp + i, get(sp + i));
                set(dp + l + i, PitchRefCrossfade(kind, get(sp + l + i), get(sp + i), i, l));
            }
            int64_t c = lastC;
            if (!tail || (dp + 2 * l < dstLen && sp + l < srcLen)) {
                // Here c frames are read and l + c written: l 100 and a 341 give 102100, then 199,
                // so 199 frames become 299. A stretch beyond double puts c below l, and the
                // negative k copies nothing.
                c = ((a * l << 9) / (512 - a == 0 ? 1 : 512 - a) + 256) / 512;
                int64_t k = c - l;
                if (sp + c > srcLen) c = srcLen - sp, k = c - l;
                if (dp + 2 * l + k > dstLen) k = dstLen - dp - 2 * l, c = k + l;
                for (int64_t j = 0; j < k; ++j) set(dp + 2 * l + j, get(sp + l + j));
            }
            sp += c, dp += l + c, lastC = c;
        }
    };
    // Full cycles need more than two longest lags of source, 320 frames at 8000 Hz, so the cases
    // of 300 and 310 frames go straight to the tail loop.
    if (srcLen > 2 * lmax) {
        while (dp + 2 * lmax < dstLen) {
            cycle(false);
            if (sp + 2 * lmax >= srcLen) break;
        }
    }
    if (dp < dstLen) {
        while (sp < srcLen) {
            cycle(true);
            if (dp >= dstLen) break;
        }
    }
    // If the source runs out first, the rest is silence, which for bytes is 128 and not 0.
    for (int64_t i = dp; i < dstLen; ++i) set(i, silence);
    return y;
}

PitchRefSound PitchRefTimeScale(const PitchRefSound& s, int64_t dstLen) {
    PitchRefSound out{s.Kind, s.Channels, s.Rate, std::vector<double>(size_t(dstLen * s.Channels))};
    for (int ch = 0; ch < s.Channels; ++ch) {
        std::vector<double> x;
        for (int64_t f = 0; f < s.Frames(); ++f) x.push_back(s.Samples[size_t(f * s.Channels + ch)]);
        const std::vector<double> y = PitchRefScaleOne(s.Kind, s.Rate, x, dstLen);
        for (int64_t f = 0; f < dstLen; ++f) out.Samples[size_t(f * s.Channels + ch)] = y[size_t(f)];
    }
    return out;
}

// A full turn is 65536 and the peak 16384. The mask wraps negative angles too: -16384 becomes
// 49152, three quarters of a turn.
int PitchRefSine(int64_t index) {
    const int i = int(uint64_t(index) & 0xFFFF);
    return int(std::trunc(16384.0f * std::sin(float(i) * 3.1415927f * 2.0f / 65536.0f)));
}

// Windowed sinc interpolation with integer weights and a float sum. An output frame adds up the
// source frames within 64 of its position k * srcLen / dstLen.
PitchRefSound PitchRefResample(const PitchRefSound& s, int64_t dstLen) {
    PitchRefSound out{0, s.Channels, s.Rate, std::vector<double>(size_t(dstLen * s.Channels), 0)};
    const int64_t srcLen = s.Frames();
    for (int64_t k = 0; k < dstLen; ++k) {
        // Positions are kept as whole part and remainder: from 400 to 800, k = 3 gives ik 1 and rk
        // 400, and k + 1 gives in 2 and rn 0.
        const int64_t ik = k * srcLen / dstLen, rk = k * srcLen % dstLen;
        const int64_t in = (k + 1) * srcLen / dstLen, rn = (k + 1) * srcLen % dstLen;
        // A fractional position rounds the start up. Clamping leaves out frames beyond the ends,
        // so no silence is mixed in there.
        const int64_t u0 = std::clamp<int64_t>(ik + (rk > 0) - 64, 0, srcLen - 1);
        const int64_t u1 = std::clamp<int64_t>(ik + 64, 0, srcLen - 1);
        for (int64_t u = u0; u <= u1; ++u) {
            // Distance in 1/128 frame, measured from the position of frame k + 1, while the range
            // above comes from k.
            const int64_t d = (in - u) * 128 + rn * 128 / dstLen;
            // 402 is 128 times pi, cut down, so product is pi times the distance on the 16384
            // scale. At half a frame, d 64, it is 25728 and the sinc 10433, about 0.637. At zero
            // the limit 1 replaces the division.
            const int32_t product = int32_t(uint32_t(uint64_t(d) * 402u));
            const int32_t sinc = product == 0 ? 16384 : PitchRefSine(d * 256) * 16384 / product;
            // Adding a quarter turn makes the sine a cosine. The window w is 16384 at distance 0
            // and about half of that at 64 frames.
            const int32_t c = PitchRefSine(d * 65536 / 32896 + 16384);
            const int32_t w = c * 8192 / 16384 + 8192;
            const int32_t weight = int32_t(int64_t(w) * sinc / 16384);
            for (int ch = 0; ch < s.Channels; ++ch) {
                const size_t at = size_t(k * s.Channels + ch);
                // Rounding to float after each term keeps the sum equal to one held in a float.
                out.Samples[at] = double(float(out.Samples[at]) +
                                         float(weight) * float(s.Samples[size_t(u * s.Channels + ch)]) * (1.0f / 16384.0f));
            }
        }
    }
    return out;
}

// ---- The engine's soft sounds ------------------------------------------------------

class SoundPitchTest : public SoundTest::SoundSystemFixture {
protected:
    void SetUp() override {
        SoundSystemFixture::SetUp();
        StartSound();
    }
    // With frames left at -1 the sound receives the samples of s. Otherwise it is a target of the
    // given length, and s supplies the format alone.
    static HANDLE_ID Make(const PitchRefSound& s, int64_t frames = -1) {
        const int64_t n = frames >= 0 ? frames : s.Frames();
        const int bits = s.Kind == 0 ? 32 : s.Kind == 1 ? 16 : 8;
        const HANDLE_ID handle = SoftSound_Create(0, s.Channels, bits, s.Rate, n, s.Kind == 0, -1, 0);
        EXPECT_GE(handle, 0);
        if (frames >= 0) return handle;
        auto* sound = reinterpret_cast<SOFT_SOUND*>(Handle_GetInfo(handle));
        for (size_t i = 0; i < s.Samples.size(); ++i) {
            if (s.Kind == 0) {
                const float v = float(s.Samples[i]);
                std::memcpy(sound->Samples + i * 4, &v, 4);
            } else if (s.Kind == 1) {
                const int16_t v = int16_t(s.Samples[i]);
                std::memcpy(sound->Samples + i * 2, &v, 2);
            } else {
                sound->Samples[i] = uint8_t(s.Samples[i]);
            }
        }
        return handle;
    }
    // A double holds all three kinds exactly, so comparing vectors compares the stored samples
    // exactly.
    static std::vector<double> Read(HANDLE_ID handle, int kind) {
        auto* sound = reinterpret_cast<SOFT_SOUND*>(Handle_GetInfo(handle));
        std::vector<double> out(size_t(sound->FrameCount) * sound->Channels);
        for (size_t i = 0; i < out.size(); ++i) {
            if (kind == 0) {
                float v;
                std::memcpy(&v, sound->Samples + i * 4, 4);
                out[i] = v;
            } else if (kind == 1) {
                int16_t v;
                std::memcpy(&v, sound->Samples + i * 2, 2);
                out[i] = v;
            } else {
                out[i] = sound->Samples[i];
            }
        }
        return out;
    }
    // A sine with drifting pitch, so the best lag changes along the sound, plus noise. The peak
    // stays within 0.7, which is 21000 for 16 bits and 44 to 212 for bytes, so nothing needs
    // clipping.
    static PitchRefSound Random(int kind, int channels, int rate, int64_t frames, std::mt19937& random) {
        PitchRefSound s{kind, channels, rate, {}};
        double phase = 0;
        for (int64_t f = 0; f < frames; ++f) {
            phase += 0.05 + 0.02 * std::sin(double(f) * 0.001);
            for (int c = 0; c < channels; ++c) {
                const double v = 0.6 * std::sin(phase * (1 + c)) + 0.2 * (double(random() % 1000) / 1000.0 - 0.5);
                s.Samples.push_back(kind == 0 ? double(float(v)) : kind == 1 ? std::trunc(v * 30000) : std::trunc(v * 120 + 128));
            }
        }
        return s;
    }
};

TEST_F(SoundPitchTest, TimeScalingMatchesTheReference) {
    std::mt19937 random(11);
    struct Case {
        int Kind, Channels, Rate;
        int64_t From, To;
    };
    // The last two cases change the length so little that the ratio is cut to 512 and 511, right
    // at the division guard.
    const Case cases[] = {
        {0, 1, 22050, 6000, 12000}, {0, 2, 22050, 6000, 3000}, {1, 1, 8000, 3000, 4500}, {1, 2, 8000, 3000, 1900},
        {2, 1, 8000, 2500, 5000},   {2, 2, 8000, 2000, 1500},  {0, 1, 8000, 300, 500},   {1, 2, 8000, 310, 200},
        {0, 1, 8000, 3000, 2995},   {1, 1, 8000, 2000, 2003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.Kind << " channels " << c.Channels << " " << c.From << " -> "
                                        << c.To);
        const PitchRefSound source = Random(c.Kind, c.Channels, c.Rate, c.From, random);
        const HANDLE_ID from = Make(source);
        const HANDLE_ID to = Make(source, c.To);
        ASSERT_EQ(SoftSound_TimeScale(from, to), 0);
        EXPECT_EQ(Read(to, c.Kind), PitchRefTimeScale(source, c.To).Samples);
        Handle_Delete(from);
        Handle_Delete(to);
    }
}

TEST_F(SoundPitchTest, ResamplingMatchesTheReference) {
    std::mt19937 random(5);
    for (auto [channels, from, to] : {std::tuple{1, 400, 800}, std::tuple{2, 900, 500}, std::tuple{1, 333, 1000},
                                      std::tuple{2, 128, 129}}) {
        const PitchRefSound source = Random(0, channels, 22050, from, random);
        const HANDLE_ID a = Make(source);
        const HANDLE_ID b = Make(source, to);
        ASSERT_EQ(SoftSound_ResampleStep(a, b), 0);
        EXPECT_EQ(Read(b, 0), PitchRefResample(source, to).Samples) << channels << " " << from << " " << to;
        Handle_Delete(a);
        Handle_Delete(b);
    }
}

TEST_F(SoundPitchTest, SampleConversionsAtTheirEdges) {
    const PitchRefSound floats{0, 1, 8000, {1.0, -1.0, 0.0, 1.5, -3.0, std::numeric_limits<double>::quiet_NaN()}};
    const HANDLE_ID f = Make(floats);
    const HANDLE_ID bytes = SoftSound_Create(0, 1, 8, 8000, 6, 0, -1, 0);
    const HANDLE_ID words = SoftSound_Create(0, 1, 16, 8000, 6, 0, -1, 0);
    ASSERT_EQ(SoftSound_FloatToInteger(f, bytes), 0);
    // Values out of range clip to the ends; zero and NaN both give 127.
    EXPECT_EQ(Read(bytes, 2), (std::vector<double>{255, 0, 127, 255, 0, 127}));
    ASSERT_EQ(SoftSound_FloatToInteger(f, words), 0);
    EXPECT_EQ(Read(words, 1), (std::vector<double>{32767, -32768, 0, 32767, -32768, 0}));
    const HANDLE_ID back = SoftSound_Create(0, 1, 32, 8000, 6, 1, -1, 0);
    ASSERT_EQ(SoftSound_IntegerToFloat(bytes, back), 0);
    // Bytes map back as (b - 127) / 128, so -1.0 returns as -127 / 128.
    EXPECT_EQ(Read(back, 0), (std::vector<double>{1.0, -127.0 / 128, 0.0, 1.0, -127.0 / 128, 0.0}));
    const HANDLE_ID stereo = SoftSound_Create(0, 2, 32, 8000, 6, 1, -1, 0);
    EXPECT_EQ(SoftSound_IntegerToFloat(bytes, stereo), -1) << "channel counts differ";
    // Both have 6 frames: time scaling refuses equal lengths, while CopySamples below accepts the
    // same pair.
    EXPECT_EQ(SoftSound_TimeScale(f, back), -1) << "equal lengths";
    EXPECT_EQ(SoftSound_TimeScale(f, stereo), -1);
    EXPECT_EQ(SoftSound_CopySamples(f, back), 0);
}

TEST_F(SoundPitchTest, PitchAndSpeedThroughTheLoader) {
    std::mt19937 random(9);
    const PitchRefSound source = Random(1, 1, 8000, 4000, random);
    std::vector<int16_t> samples;
    for (double v : source.Samples) samples.push_back(int16_t(v));
    const std::vector<uint8_t> wave = SoundTest::PcmWave16(1, 8000, samples);
    struct Case {
        int Pitch;
        float PitchRate;
        int Speed;
        float SpeedRate;
        int64_t Frames;  // -1: the load fails
    };
    // The speed rate multiplies the frame count, 4000 * 1.5 = 6000, while pitch leaves it alone.
    // Zero, negative and NaN rates make the load fail.
    for (const Case& c : {Case{1, 1.0f, 0, 1.0f, 4000}, Case{0, 1.0f, 1, 0.5f, 2000}, Case{1, 2.0f, 0, 1.0f, 4000},
                          Case{1, 3.0f, 1, 1.5f, 6000}, Case{1, 5.0f, 0, 1.0f, 4000}, Case{1, 0.0f, 0, 1.0f, -1},
                          Case{0, 1.0f, 1, -2.0f, -1}, Case{1, std::numeric_limits<float>::quiet_NaN(), 0, 1.0f, -1}}) {
        SOUND_LOAD_PARAMS params{};
        SoundLoadParams_InitFromDefaults(&params);
        params.PitchFlag = c.Pitch;
        params.PitchRate = c.PitchRate;
        params.SpeedFlag = c.Speed;
        params.SpeedRate = c.SpeedRate;
        const HANDLE_ID sound =
            SoundHandle_LoadFromMemoryWithParams(&params, 1, -1, wave.data(), wave.size(), 1, -1, 0, nullptr);
        if (c.Frames < 0) {
            EXPECT_EQ(sound, -1) << c.PitchRate << " " << c.SpeedRate;
            continue;
        }
        ASSERT_GE(sound, 0) << c.PitchRate << " " << c.SpeedRate;
        EXPECT_EQ(SoundHandle_GetLengthSamples(sound, nullptr), c.Frames) << c.PitchRate << " " << c.SpeedRate;
        auto* record = reinterpret_cast<SOUND_HANDLE*>(Handle_GetInfo(sound));
        // With pitch on at rate 1.0 the stored samples must be the loaded ones unchanged, not a
        // near copy.
        if (c.PitchRate == 1.0f && !c.Speed) {
            const std::vector<int16_t> loaded(reinterpret_cast<int16_t*>(record->PcmData),
                                              reinterpret_cast<int16_t*>(record->PcmData) + 4000);
            EXPECT_EQ(loaded, samples) << "factor 1.0 is the identity";
        }
        Handle_Delete(sound);
    }
    // The failed loads count here too, so they must also release their working sounds.
    EXPECT_EQ(HandleTables[HANDLE_TYPE_SOFTSOUND].Count, 0) << "no working sound is left";
}

// Doubling the pitch stretches 1500 frames to 3000 and resamples them to 1500, so the length stays
// and the wave runs twice as fast.
TEST_F(SoundPitchTest, PitchTwoIsOneStretchAndOneResample) {
    std::mt19937 random(2);
    const PitchRefSound source = Random(0, 1, 8000, 1500, random);
    const PitchRefSound expected = PitchRefResample(PitchRefTimeScale(source, 3000), 1500);
    const HANDLE_ID soft = Make(source);
    SOUND_LOAD_PARAMS params{};
    SoundLoadParams_InitFromDefaults(&params);
    params.PitchFlag = 1;
    params.PitchRate = 2.0f;
    const HANDLE_ID sound = SoundHandle_Add(0, 0, nullptr);
    ASSERT_EQ(SoundHandle_ApplyPitchAndSpeed(sound, &params, soft, 1, nullptr), 0);
    auto* record = reinterpret_cast<SOUND_HANDLE*>(Handle_GetInfo(sound));
    ASSERT_EQ(record->PcmBytes, 3000u);
    for (int i = 0; i < 1500; ++i) {
        // The float result is scaled by 32768, clipped and cut towards zero: 0.5 gives 16384 and
        // 1.0 gives 32767.
        const float v = float(expected.Samples[size_t(i)]) * 32768.0f;
        const int want = v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : int(v);
        ASSERT_EQ(reinterpret_cast<int16_t*>(record->PcmData)[i], want) << i;
    }
    const PitchRefSound wide{0, 3, 8000, std::vector<double>(30, 0.0)};
    const HANDLE_ID three = Make(wide);
    EXPECT_EQ(SoundHandle_ApplyPitchAndSpeed(sound, &params, three, 1, nullptr), -1) << "over two channels";
}

// ---- Players ------------------------------------------------------------------------

TEST_F(SoundPitchTest, PlayersFeedTheirRingAndReportRunningDry) {
    // A first argument of 1 creates a player, fed through AddData; the plain soft sound calls
    // below refuse such a handle.
    const HANDLE_ID player = SoftSound_Create(1, 2, 16, 44100, 0, 0, -1, 0);
    ASSERT_GE(player, 0);
    auto* record = reinterpret_cast<SOFT_SOUND*>(Handle_GetInfo(player));
    // One second of 4-byte frames; the gap is 44100 / 8 cut to a whole number.
    EXPECT_EQ(record->BufferBytes, 176400);
    EXPECT_EQ(record->RefillGap, 5512);
    EXPECT_EQ(SoftSound_GetFormat(player, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(SoftSound_GetSampleCount(player), -1);
    EXPECT_EQ(SoftSound_DeleteHandle(player), -1);
    const std::vector<int16_t> frames = SoundTest::RampSamples(2, 1000);
    ASSERT_EQ(SoftSoundPlayer_AddData(player, frames.data(), 1000), 0);
    ASSERT_EQ(SoftSoundPlayer_Start(player), 0);
    EXPECT_EQ(record->QueuedFrames, 0) << "fewer queued frames than room: all written, no silence";
    EXPECT_EQ(record->DataEnd, -1);
    SoundMemoryOutput_Render(1000);
    SoftSoundPlayer_ProcessAll();
    // 1000 frames of 4 bytes end at byte 4000.
    EXPECT_EQ(record->DataEnd, 4000) << "silence begins where the data ended";
    // These 500 frames move playback past DataEnd, and the next process call reports running dry.
    SoundMemoryOutput_Render(500);
    SoftSoundPlayer_ProcessAll();
    EXPECT_EQ(record->RanDry, 1);
    const std::vector<int16_t> heard = Rendered16();
    EXPECT_EQ(std::vector<int16_t>(heard.begin(), heard.begin() + 2000), frames);
    EXPECT_EQ(std::vector<int16_t>(heard.begin() + 2000, heard.end()), std::vector<int16_t>(1000, 0));
    ASSERT_EQ(SoftSoundPlayer_AddData(player, frames.data(), 100), 0);
    // Fed only once the cursor is within the gap behind the write position.
    SoundMemoryOutput_Render(2000);
    SoftSoundPlayer_ProcessAll();
    EXPECT_EQ(record->RanDry, 0);
    EXPECT_EQ(record->DataEnd, -1);
    const HANDLE_ID eight = SoftSound_Create(1, 1, 8, 8000, 0, 0, -1, 0);
    ASSERT_EQ(SoftSoundPlayer_Start(eight), 0);
    auto* eightRecord = reinterpret_cast<SOFT_SOUND*>(Handle_GetInfo(eight));
    // A player started without data holds silence at once, which for bytes is 127.
    EXPECT_EQ(eightRecord->Buffer.PcmBlock->Data[0], 127);
}

TEST_F(SoundPitchTest, BeepsMusicAndCapture) {
    for (const BEEP_BUFFER& beep : BeepState.Buffers) {
        EXPECT_EQ(beep.Buffer.Valid, 1);
        EXPECT_EQ(beep.Buffer.Playing, 0);
        EXPECT_EQ(beep.Buffer.FrameCount, 22050u);
    }
    EXPECT_EQ(StreamSound_ProcessAll(), 0);
    EXPECT_EQ(BeepState.Buffers[0].WritePosition, 0u) << "a stopped beep is not refilled";
    // Called directly, the refill advances although the beep is stopped; the skip above belongs to
    // the StreamSound_ProcessAll path.
    EXPECT_EQ(BeepBuffer_Refill(0), 0) << "an empty table writes silence";
    EXPECT_EQ(BeepState.Buffers[0].WritePosition, 5512u);
    EXPECT_EQ(MidiMusic_UpdateAll(), 0);
    EXPECT_EQ(MidiMusic_StopCurrent(), 0);
    EXPECT_EQ(SoundCapture_Finish(), -1);
    const auto folder = TestPlatform_MakeTempDirectory("sound_capture");
    const std::u16string path = (folder / "played.wav").u16string();
    ASSERT_EQ(SoundCapture_Start(path.c_str()), 0);
    const std::vector<uint8_t> wave = SoundTest::PcmWave16(2, 44100, SoundTest::RampSamples(2, 44100));
    const HANDLE_ID sound = SoundHandle_LoadFromMemory(wave.data(), wave.size(), 1, -1);
    SoundHandle_Play(sound, SOUND_PLAY_BACKGROUND, 1);
    SoundMemoryOutput_Render(44100);
    ASSERT_EQ(SoundCapture_Finish(), 0);
    const std::string file = TestPlatform_ReadFile(folder / "played.wav");
    // The header takes 46 bytes. The size at 4 leaves out the first 8 bytes, 176446 - 8 = 176438,
    // and the data length sits at 42.
    ASSERT_EQ(file.size(), 46u + 176400u);
    // The cast to uint8_t comes first because char may be signed, and a byte from 0x80 up would
    // then set the higher bits.
    auto le32 = [&](size_t at) { return uint32_t(uint8_t(file[at]) | uint8_t(file[at + 1]) << 8 | uint8_t(file[at + 2]) << 16 | uint32_t(uint8_t(file[at + 3])) << 24); };
    EXPECT_EQ(le32(4), 176438u);
    EXPECT_EQ(le32(42), 176400u);
    EXPECT_EQ(file.substr(38, 4), "data");
    // Counting back from the end of the wave finds its samples without relying on its header
    // length.
    EXPECT_EQ(std::memcmp(file.data() + 46, wave.data() + wave.size() - 176400, 176400), 0);
}

}  // namespace
