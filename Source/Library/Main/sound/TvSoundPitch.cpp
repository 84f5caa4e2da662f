// Pitch and speed processing on plain soft sounds: sample-format
// conversions, a windowed-sinc resampler and a time scaling by pitch-period
// overlap-add; a sound made this way is loaded back as decoded PCM.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "TvBase.h"
#include "TvMemory.h"
#include "TvSound.h"

namespace Tovix {

namespace {

// Changes a sound's pitch or speed by working on a float copy of its samples.
// SoundHandle_ApplyPitchAndSpeed makes the copy, ProcessFloat runs the steps, and the result is
// wrapped as a wave image and loaded into the given sound handle. Speed is a time scaling alone,
// which alters the length and keeps the pitch. Pitch is a time scaling followed by resampling back
// to the original length. Temporary sounds are handles, and whoever creates one also deletes it.
constexpr float INT8_SCALE = 0.0078125f;
// Byte value that converts to 0.0. SoftSound_FloatToInteger adds the same 127 back, so the two
// must change together.
constexpr uint8_t CENTRE_8BIT = 127;
// Centre used by the time scaling of 8-bit samples, which also subtracts 128 in its correlation.
// It is separate from the centre of the float conversion.
constexpr uint8_t SCALE_SILENCE_8BIT = 128;
constexpr int RESAMPLE_HALF_WIDTH = 64;
constexpr int SINE_MASK = 0xFFFF;
// Table indexes wrap at 65536, so adding a quarter of that turns a sine lookup into a cosine.
constexpr int SINE_QUARTER = 16384;

enum : int {
    PITCH_ERROR_SOURCE = -1,
    PITCH_ERROR_DOUBLE = -2,
    PITCH_ERROR_PITCH = -3,
    PITCH_ERROR_SPEED = -4,
    PITCH_ERROR_RESULT = -5,
    PITCH_ERROR_IMAGE = -6,
    PITCH_ERROR_LOAD = -7,
};

// Resolves a handle to a sound whose samples can be touched directly. Wrong types, player sounds
// and sounds without samples give null, so callers need this one test before using Samples.
SOFT_SOUND* Plain(HANDLE_ID handle) {
    if (!HandleTables[HANDLE_TYPE_SOFTSOUND].Initialised || handle < 0 ||
        Handle_GetType(handle) != HANDLE_TYPE_SOFTSOUND) {
        return nullptr;
    }
    auto* sound = reinterpret_cast<SOFT_SOUND*>(Handle_GetInfo(handle));
    return sound != nullptr && !sound->IsPlayer && sound->Samples != nullptr ? sound : nullptr;
}

bool SameShape(const SOFT_SOUND* a, const SOFT_SOUND* b) {
    return a->FormatTag == b->FormatTag && a->Channels == b->Channels && a->SamplesPerSec == b->SamplesPerSec &&
           a->BitsPerSample == b->BitsPerSample;
}

// The conversions handle the first two channels of a frame; samples of further channels are not
// written.
int SamplesPerFrameConverted(const SOFT_SOUND* sound) { return sound->Channels == 1 ? 1 : 2; }

float* FloatSamples(SOFT_SOUND* sound) { return reinterpret_cast<float*>(sound->Samples); }

// ---- Resampler ----------------------------------------------------------------

void ResampleFloat(const SOFT_SOUND* source, SOFT_SOUND* destination) {
    const int channels = source->Channels;
    const int64_t sourceLength = int64_t(source->FrameCount);
    const int64_t destinationLength = int64_t(destination->FrameCount);
    const float* in = reinterpret_cast<const float*>(source->Samples);
    float* out = FloatSamples(destination);
    // The loop below adds each tap to the output, so it has to start from zero.
    Base_MemFill(out, 0, size_t(destinationLength) * destination->BlockAlign);
    const int16_t* sine = SoundSystemState.SineTable;
    for (int64_t k = 0; k < destinationLength; ++k) {
        // Finds the source position as a whole frame and a remainder in integer arithmetic, so no
        // rounding error builds up over a long sound. With 3 source and 2 destination frames, k =
        // 1 gives frame 1 and remainder 1 of 2, position 1.5.
        const int64_t i0 = k * sourceLength / destinationLength;
        const int64_t r0 = k * sourceLength % destinationLength;
        const int64_t i1 = (k + 1) * sourceLength / destinationLength;
        const int64_t r1 = (k + 1) * sourceLength % destinationLength;
        // Between two frames the window takes 64 frames on each side, 128 taps; exactly on a frame
        // it takes that frame and 64 on each side, 129 taps.
        int64_t u0 = i0 + (r0 > 0 ? 1 : 0) - RESAMPLE_HALF_WIDTH;
        int64_t u1 = i0 + RESAMPLE_HALF_WIDTH;
        // Near the ends of the sound the window is cut short, so no frame outside the source is
        // read.
        u0 = u0 < 0 ? 0 : u0 > sourceLength - 1 ? sourceLength - 1 : u0;
        u1 = u1 < 0 ? 0 : u1 > sourceLength - 1 ? sourceLength - 1 : u1;
        // Measured in 1/128 of a source frame, which is why it falls by 128 with each tap.
        int64_t distance = (i1 - u0) * 128 + (r1 * 128) / destinationLength;
        for (int64_t u = u0; u <= u1; ++u, distance -= 128) {
            const int32_t product = int32_t(uint32_t(uint64_t(distance) * 402u));
            // At distance 0 the quotient would divide by zero, so the weight is set to 16384,
            // which stands for 1.0 in this fixed-point scale.
            const int32_t sinc =
                product == 0 ? 16384 : int32_t(sine[uint64_t(distance * 256) & SINE_MASK]) * 16384 / product;
            const int64_t angle = distance * 65536 / 32896 + SINE_QUARTER;
            const int32_t c = sine[uint64_t(angle) & SINE_MASK];
            // Maps the cosine onto a window weight that does not go negative: 16384 stays 16384, 0
            // becomes 8192 and -16384 becomes 0.
            const int32_t w = c * 8192 / 16384 + 8192;
            const int32_t weight = int32_t(int64_t(w) * sinc / 16384);
            for (int ch = 0; ch < channels; ++ch) {
                out[k * channels + ch] += (float(weight) * in[u * channels + ch]) * (1.0f / 16384.0f);
            }
        }
    }
}

// ---- Time scaling -----------------------------------------------------------------

// One channel of a sound as a signal: silence outside its length, writes
// outside the destination skipped.
template <typename SAMPLE>
struct SIGNAL {
    SAMPLE* Data;
    int64_t Length;
    int Stride;
    int Channel;
    SAMPLE Silence;

    // Reading past either end gives silence, so the correlation and the crossfade can run over the
    // edge without checks of their own.
    SAMPLE Get(int64_t i) const { return i < Length && i >= 0 ? Data[i * Stride + Channel] : Silence; }
    void Set(int64_t i, SAMPLE value) const {
        if (i < Length && i >= 0) Data[i * Stride + Channel] = value;
    }
};

// The correlation of the signal with itself at a lag.
double Correlation(const SIGNAL<float>& x, int64_t at, int lag, int count) {
    // Four partial sums in a fixed order, whatever the build.
    float sums[4] = {0, 0, 0, 0};
    for (int j = 0; j < count; ++j) sums[j & 3] += x.Get(at + j) * x.Get(at + lag + j);
    return double(sums[0] + sums[1] + sums[2] + sums[3]);
}
// Scales each product down before adding, so the sum stays small over long windows. Because the
// score is compared only with others of the same sample type, the different scales of the three
// overloads do not matter.
double Correlation(const SIGNAL<int16_t>& x, int64_t at, int lag, int count) {
    int64_t sum = 0;
    for (int j = 0; j < count; ++j) sum += int64_t(x.Get(at + j)) * x.Get(at + lag + j) / 32768;
    return double(sum);
}
double Correlation(const SIGNAL<uint8_t>& x, int64_t at, int lag, int count) {
    int64_t sum = 0;
    // Bytes are centred on 128 first; without that, the constant offset would dominate the score
    // at any lag.
    for (int j = 0; j < count; ++j) sum += int64_t(int(x.Get(at + j)) - 128) * (int(x.Get(at + lag + j)) - 128) / 128;
    return double(sum);
}

// Moves from a at i = 0 toward b as i nears l. With a = 100, b = 200, i = 1 and l = 4 the result
// is (3 * 100 + 1 * 200) / 4 = 125.
float Crossfade(float a, float b, int64_t i, int64_t l) { return (float(l - i) * a + float(i) * b) / float(l); }
int16_t Crossfade(int16_t a, int16_t b, int64_t i, int64_t l) { return int16_t(((l - i) * a + i * b) / l); }
uint8_t Crossfade(uint8_t a, uint8_t b, int64_t i, int64_t l) { return uint8_t(((l - i) * a + i * b) / l); }

// Settings shared by the cycles of one time scaling. Lmin and Lmax bound the lag search in frames,
// N is how many frames each comparison covers, and A is the source length over the destination
// length times 512: 1000 frames to 2000 gives 256.
struct SCALE_PLAN {
    int Lmin, Lmax, N;
    int64_t A;
    int64_t SourceLength, DestinationLength;
};

// Estimates the local pitch period as the lag at which the signal best matches itself. A lag needs
// a score above zero to win, so silence yields Lmin, and on a tie the shorter lag is kept.
template <typename SAMPLE>
int BestLag(const SIGNAL<SAMPLE>& x, int64_t at, const SCALE_PLAN& plan) {
    int lag = plan.Lmin;
    double best = 0;
    for (int i = plan.Lmin; i <= plan.Lmax; ++i) {
        const double c = Correlation(x, at, i, plan.N);
        if (c > best) {
            best = c;
            lag = i;
        }
    }
    return lag;
}

// One cycle at (sp, dp); the tail phase asks for the bounds checks of the
// copy step. Returns the copy length used.
template <typename SAMPLE>
int64_t ScaleCycle(const SIGNAL<SAMPLE>& x, const SIGNAL<SAMPLE>& y, const SCALE_PLAN& plan, int64_t* sp, int64_t* dp,
                   bool tail, int64_t previousCopy) {
    const int64_t l = BestLag(x, *sp, plan);
    const int64_t srcLen = plan.SourceLength;
    const int64_t dstLen = plan.DestinationLength;
    if (srcLen > dstLen) {
        // Shortening blends two neighbouring periods into one. The blend ends close to the end of
        // the second period, so the copy that follows from there continues without a jump.
        for (int64_t i = 0; i < l; ++i) y.Set(*dp + i, Crossfade(x.Get(*sp + i), x.Get(*sp + l + i), i, l));
        // When the tail check turns the copy step down, the positions still advance by the
        // previous cycle's length.
        int64_t c = previousCopy;
        if (!tail || (*dp + l < dstLen && *sp + 2 * l < srcLen)) {
            // Lengths within 1/512 of each other: the divisor is taken as 1.
            const int64_t divisor = plan.A - 512 != 0 ? plan.A - 512 : 1;
            // Chooses c so that the cycle reads l + c frames and writes c in the ratio of the two
            // lengths, rounded to the nearest frame. With l = 400 and A = 768 (ratio 1.5), c is
            // 800: 1200 frames read, 800 written.
            c = ((l << 18) / divisor + 256) / 512;
            int64_t k = c - l;
            // The two trims shorten the copy so that it stops exactly at the end of the source or
            // of the destination, and c is adjusted with it because the positions advance by c.
            if (*sp + l + c > srcLen) {
                k = srcLen - *sp - 2 * l;
                c = k + l;
            }
            if (*dp + l + k > dstLen) {
                k = dstLen - *dp - l;
                c = dstLen - *dp;
            }
            for (int64_t j = 0; j < k; ++j) y.Set(*dp + l + j, x.Get(*sp + 2 * l + j));
        }
        *sp += l + c;
        *dp += c;
        return c;
    }
    // Lengthening writes the first period as it is, then a blend that runs from the second period
    // back to the first. The blend ends like the first period, so the copy can go on from the
    // start of the second.
    for (int64_t i = 0; i < l; ++i) {
        y.Set(*dp + i, x.Get(*sp + i));
        y.Set(*dp + l + i, Crossfade(x.Get(*sp + l + i), x.Get(*sp + i), i, l));
    }
    int64_t c = previousCopy;
    if (!tail || (*dp + 2 * l < dstLen && *sp + l < srcLen)) {
        const int64_t divisor = 512 - plan.A != 0 ? 512 - plan.A : 1;
        // Here the cycle reads c frames and writes l + c. With l = 400 and A = 256, c is 400: 400
        // frames read and 800 written, twice the length.
        c = ((plan.A * l << 9) / divisor + 256) / 512;
        int64_t k = c - l;
        if (*sp + c > srcLen) {
            c = srcLen - *sp;
            k = c - l;
        }
        if (*dp + 2 * l + k > dstLen) {
            k = dstLen - *dp - 2 * l;
            c = k + l;
        }
        for (int64_t j = 0; j < k; ++j) y.Set(*dp + 2 * l + j, x.Get(*sp + l + j));
    }
    *sp += c;
    *dp += l + c;
    return c;
}

template <typename SAMPLE>
void ScaleSignal(const SIGNAL<SAMPLE>& x, const SIGNAL<SAMPLE>& y, const SCALE_PLAN& plan) {
    int64_t sp = 0;
    int64_t dp = 0;
    int64_t copy = 0;
    const int64_t srcLen = plan.SourceLength;
    const int64_t dstLen = plan.DestinationLength;
    // The first loop handles cycles where even the longest lag fits on both sides, so the copy
    // step needs no bounds check. Sources too short for that go straight to the tail loop.
    if (srcLen > 2 * int64_t(plan.Lmax)) {
        while (dp + 2 * plan.Lmax < dstLen) {
            copy = ScaleCycle(x, y, plan, &sp, &dp, false, copy);
            if (sp + 2 * plan.Lmax >= srcLen) break;
        }
    }
    if (dp < dstLen) {
        while (sp < srcLen) {
            // Each cycle moves one of the positions by at least the lag, which is positive, so
            // this loop comes to an end.
            copy = ScaleCycle(x, y, plan, &sp, &dp, true, copy);
            if (dp >= dstLen) break;
        }
    }
    // The source can run out before the destination is full; the rest must be written, or it would
    // keep whatever the buffer held.
    for (int64_t i = dp; i < dstLen; ++i) y.Set(i, y.Silence);
}

// Runs the channels one after another on interleaved data. Each picks its own lags, so the cycles
// of left and right need not line up.
template <typename SAMPLE>
void ScaleChannels(SOFT_SOUND* source, SOFT_SOUND* destination, const SCALE_PLAN& plan, SAMPLE silence) {
    const int channels = source->Channels;
    for (int ch = 0; ch < channels; ++ch) {
        const SIGNAL<SAMPLE> x{reinterpret_cast<SAMPLE*>(source->Samples), plan.SourceLength, channels, ch, silence};
        const SIGNAL<SAMPLE> y{reinterpret_cast<SAMPLE*>(destination->Samples), plan.DestinationLength, channels, ch,
                               silence};
        ScaleSignal(x, y, plan);
    }
}

// A plain float soft sound made at once (never queued).
HANDLE_ID MakeFloat(int channels, int rate, int64_t frames) {
    if (frames <= 0) return -1;
    return SoftSound_Create(0, channels, 32, rate, frames, 1, -1, 0);
}

// Truncates to whole frames, so a small factor on a short sound can give 0, which the callers
// treat as an error.
int64_t ScaledLength(int64_t frames, float factor) { return int64_t(std::trunc(float(frames) * factor)); }

// A NaN is not equal to itself, so the first comparison rejects it.
bool UsableFactor(float factor) { return factor == factor && factor > 0.0f; }

// Takes pointers so that it can reset each handle to -1; negative handles are skipped, which makes
// it usable on handles that were not created.
void DeleteAll(std::initializer_list<HANDLE_ID*> handles) {
    for (HANDLE_ID* handle : handles) {
        if (*handle >= 0) Handle_Delete(*handle);
        *handle = -1;
    }
}

// The pitch and speed steps on the float sound; the result handle or a code.
int ProcessFloat(HANDLE_ID* working, const SOUND_LOAD_PARAMS* params, HANDLE_ID* result) {
    SOFT_SOUND* h = Plain(*working);
    const int channels = h->Channels;
    const int rate = int(h->SamplesPerSec);
    const int64_t n = int64_t(h->FrameCount);
    if (params->PitchFlag) {
        float f = params->PitchRate;
        if (!UsableFactor(f) || ScaledLength(n, f) <= 0) return PITCH_ERROR_PITCH;
        // Large factors are split into doublings, each of which stretches to twice the length and
        // squeezes back, raising the pitch by an octave. A rate of 5 takes two rounds (5, 2.5,
        // 1.25) and leaves 1.25 for the step below.
        if (f > 2.0f) {
            HANDLE_ID twice = MakeFloat(channels, rate, 2 * n);
            if (twice < 0) return PITCH_ERROR_DOUBLE;
            do {
                SoftSound_TimeScale(*working, twice);
                SoftSound_ResampleStep(twice, *working);
                f *= 0.5f;
            } while (f > 2.0f);
            Handle_Delete(twice);
        }
        HANDLE_ID stretched = MakeFloat(channels, rate, ScaledLength(n, f));
        if (stretched < 0) return PITCH_ERROR_PITCH;
        // Stretching by f and then squeezing back to n frames raises the pitch by f and keeps the
        // duration. If the lengths come out equal, both calls refuse and the working sound stays
        // as it is.
        SoftSound_TimeScale(*working, stretched);
        SoftSound_ResampleStep(stretched, *working);
        Handle_Delete(stretched);
    }
    *result = *working;
    if (params->SpeedFlag) {
        const float s = params->SpeedRate;
        // SpeedRate multiplies the length, so 0.5 makes the sound half as long.
        const int64_t length = UsableFactor(s) ? ScaledLength(n, s) : 0;
        if (length <= 0) return PITCH_ERROR_SPEED;
        // SoftSound_TimeScale refuses equal lengths; in that case the working sound itself remains
        // the result.
        if (length != n) {
            HANDLE_ID scaled = MakeFloat(channels, rate, length);
            if (scaled < 0) return PITCH_ERROR_SPEED;
            SoftSound_TimeScale(*working, scaled);
            *result = scaled;
        }
    }
    return 0;
}

}  // namespace

int SoftSound_IntegerToFloat(HANDLE_ID source, HANDLE_ID destination) {
    SOFT_SOUND* s = Plain(source);
    SOFT_SOUND* d = Plain(destination);
    if (s == nullptr || d == nullptr || s->FormatTag == SOUND_FORMAT_TAG_FLOAT ||
        d->FormatTag != SOUND_FORMAT_TAG_FLOAT || s->FrameCount != d->FrameCount || s->Channels != d->Channels) {
        return -1;
    }
    const int perFrame = SamplesPerFrameConverted(s);
    float* out = FloatSamples(d);
    for (uint64_t f = 0; f < s->FrameCount; ++f) {
        for (int c = 0; c < perFrame; ++c) {
            const size_t at = size_t(f) * s->Channels + size_t(c);
            if (s->BitsPerSample == 8) {
                // 127 becomes 0.0, 255 becomes 1.0 and 0 becomes -0.9921875.
                out[at] = float(int(s->Samples[at]) - CENTRE_8BIT) * INT8_SCALE;
            } else if (s->BitsPerSample == 16) {
                int16_t value;
                std::memcpy(&value, s->Samples + at * 2, 2);
                out[at] = float(value) * (1.0f / 32768.0f);
            }
        }
    }
    return 0;
}

int SoftSound_FloatToInteger(HANDLE_ID source, HANDLE_ID destination) {
    SOFT_SOUND* s = Plain(source);
    SOFT_SOUND* d = Plain(destination);
    if (s == nullptr || d == nullptr || s->FormatTag == SOUND_FORMAT_TAG_PCM || d->FormatTag != SOUND_FORMAT_TAG_PCM ||
        s->FrameCount != d->FrameCount || s->Channels != d->Channels) {
        return -1;
    }
    const int perFrame = SamplesPerFrameConverted(s);
    const float* in = FloatSamples(s);
    for (uint64_t f = 0; f < s->FrameCount; ++f) {
        for (int c = 0; c < perFrame; ++c) {
            const size_t at = size_t(f) * s->Channels + size_t(c);
            // NaN is silence; infinities clamp like any large value.
            const float x = in[at] == in[at] ? in[at] : 0.0f;
            if (d->BitsPerSample == 8) {
                // Limits are applied before the narrowing, where a larger value would wrap: 1.0
                // gives 255, and -1.0 gives -1, which is raised to 0.
                const float v = std::trunc(x * 128.0f + 127.0f);
                d->Samples[at] = uint8_t(v < 0.0f ? 0 : v > 255.0f ? 255 : int(v));
            } else if (d->BitsPerSample == 16) {
                const float v = std::trunc(x * 32768.0f);
                const int16_t value = int16_t(v < -32768.0f ? -32768 : v > 32767.0f ? 32767 : int(v));
                std::memcpy(d->Samples + at * 2, &value, 2);
            }
        }
    }
    return 0;
}

int SoftSound_CopySamples(HANDLE_ID source, HANDLE_ID destination) {
    SOFT_SOUND* s = Plain(source);
    SOFT_SOUND* d = Plain(destination);
    // Equal frame counts and the same shape make one block copy enough; nothing is converted here.
    if (s == nullptr || d == nullptr || s->FrameCount != d->FrameCount || !SameShape(s, d)) return -1;
    Base_MemCopy(d->Samples, s->Samples, size_t(s->FrameCount) * s->BlockAlign);
    return 0;
}

int SoftSound_ResampleStep(HANDLE_ID source, HANDLE_ID destination) {
    SOFT_SOUND* s = Plain(source);
    SOFT_SOUND* d = Plain(destination);
    if (s == nullptr || d == nullptr || s->FrameCount == d->FrameCount || !SameShape(s, d)) return -1;
    // The resampler divides by the destination length and clamps to the last source frame, so
    // empty sounds are answered before it runs.
    if (s->FrameCount == 0 || d->FrameCount == 0) return 0;
    // The filter works on floats, so integer sounds pass through two temporary float sounds of the
    // source and destination lengths.
    if (s->FormatTag == SOUND_FORMAT_TAG_PCM) {
        HANDLE_ID from = MakeFloat(s->Channels, int(s->SamplesPerSec), int64_t(s->FrameCount));
        HANDLE_ID to = MakeFloat(s->Channels, int(s->SamplesPerSec), int64_t(d->FrameCount));
        if (from < 0 || to < 0) {
            // One of the two may have been created; DeleteAll skips the one that failed.
            DeleteAll({&from, &to});
            return -1;
        }
        SoftSound_IntegerToFloat(source, from);
        ResampleFloat(Plain(from), Plain(to));
        SoftSound_FloatToInteger(to, destination);
        DeleteAll({&from, &to});
        return 0;
    }
    if (s->FormatTag != SOUND_FORMAT_TAG_FLOAT) return 0;
    // More than two channels are not resampled: the destination becomes silence and the call still
    // reports success.
    if (s->Channels > 2) {
        Base_MemFill(d->Samples, 0, size_t(d->FrameCount) * d->BlockAlign);
        return 0;
    }
    ResampleFloat(s, d);
    return 0;
}

int SoftSound_TimeScale(HANDLE_ID source, HANDLE_ID destination) {
    SOFT_SOUND* s = Plain(source);
    SOFT_SOUND* d = Plain(destination);
    if (s == nullptr || d == nullptr || s->FrameCount == d->FrameCount || !SameShape(s, d)) return -1;
    // With more than two channels or an empty side, the call reports success and leaves the
    // destination untouched.
    if (s->Channels > 2 || s->FrameCount == 0 || d->FrameCount == 0) return 0;
    const double rate = s->SamplesPerSec;
    // Searches lags from 5 to 20 milliseconds and compares 10 milliseconds of signal: at 44100
    // frames a second that is 220 to 882 frames, over 441.
    SCALE_PLAN plan{int(std::trunc(rate * 0.005)), int(std::trunc(rate * 0.02)), int(std::trunc(rate * 0.01)),
                    int64_t(std::trunc(512.0 * double(s->FrameCount) / double(d->FrameCount))),
                    int64_t(s->FrameCount), int64_t(d->FrameCount)};
    // Below 200 frames a second the shortest lag truncates to 0, and a cycle of length 0 would not
    // move the positions forward.
    if (plan.Lmin <= 0) return 0;
    if (s->FormatTag == SOUND_FORMAT_TAG_FLOAT) {
        ScaleChannels<float>(s, d, plan, 0.0f);
    } else if (s->BitsPerSample == 16) {
        ScaleChannels<int16_t>(s, d, plan, 0);
    } else if (s->BitsPerSample == 8) {
        ScaleChannels<uint8_t>(s, d, plan, SCALE_SILENCE_8BIT);
    }
    return 0;
}

int SoundHandle_ApplyPitchAndSpeed(HANDLE_ID soundHandle, const SOUND_LOAD_PARAMS* params, HANDLE_ID source,
                                   int bufferCount, void* loaderData) {
    SoftSound_GetSampleCount(source);  // finishes a pending load
    SOFT_SOUND* s = Plain(source);
    // Mono or stereo, 8 or 16 bits or float: anything else is refused first.
    if (s == nullptr || s->Channels > 2 ||
        !(s->FormatTag == SOUND_FORMAT_TAG_FLOAT || s->BitsPerSample == 8 || s->BitsPerSample == 16)) {
        return PITCH_ERROR_SOURCE;
    }
    // The steps overwrite their working sound, so they get a float copy and the source keeps its
    // samples.
    HANDLE_ID working = MakeFloat(s->Channels, int(s->SamplesPerSec), int64_t(s->FrameCount));
    if (working < 0) return PITCH_ERROR_SOURCE;
    if (s->FormatTag == SOUND_FORMAT_TAG_FLOAT) {
        SoftSound_CopySamples(source, working);
    } else {
        SoftSound_IntegerToFloat(source, working);
    }
    HANDLE_ID result = -1;
    const int processed = ProcessFloat(&working, params, &result);
    if (processed != 0) {
        // Without a speed step both variables hold the same handle, and it must be deleted once.
        if (result != working) DeleteAll({&result});
        DeleteAll({&working});
        return processed;
    }
    SOFT_SOUND* r = Plain(result);
    if (r == nullptr) {
        if (result != working) DeleteAll({&result});
        DeleteAll({&working});
        return PITCH_ERROR_RESULT;
    }
    const SOUND_WAVE_FORMAT format{SOUND_FORMAT_TAG_FLOAT, r->Channels, r->SamplesPerSec, r->AvgBytesPerSec,
                                   r->BlockAlign, 32, 0};
    void* image = nullptr;
    size_t imageBytes = 0;
    // The image is built before the deletions below, because r and its samples belong to the
    // result handle.
    const int built = Sound_BuildWaveImage(&image, &imageBytes, &format, int(sizeof format), r->Samples,
                                           size_t(r->FrameCount) * r->BlockAlign);
    if (result != working) DeleteAll({&result});
    DeleteAll({&working});
    if (built != 0) return PITCH_ERROR_IMAGE;
    // The load gets a copy of the caller's parameters marked as decoded, with pitch and speed
    // switched off, so the processing is not applied a second time.
    SOUND_LOAD_PARAMS decoded = *params;
    decoded.DataType = SOUND_DATA_TYPE_DECODED;
    decoded.PitchFlag = 0;
    decoded.PitchRate = 1.0f;
    decoded.SpeedFlag = 0;
    decoded.SpeedRate = 1.0f;
    const HANDLE_ID loaded = SoundHandle_LoadFromMemoryWithParams(&decoded, 0, soundHandle, image, imageBytes,
                                                                  bufferCount, -1, 0, loaderData);
    // The image is released whether or not the load succeeded, so the result is checked
    // afterwards.
    Memory_Free(image);
    return loaded < 0 ? PITCH_ERROR_LOAD : 0;
}

}  // namespace Tovix
