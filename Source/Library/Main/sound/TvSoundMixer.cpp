// The self mixer: sums every started buffer into a stereo work buffer with
// its gains, resampling by linear interpolation where the rates differ, runs
// the output limiter and writes the device's sample format. The inner loops
// are instantiated per accumulator kind, scaled or not, sample width and
// channel layout, so no format test stands in a per-frame loop.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "TvBase.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvSound.h"

namespace Tovix {

// Renders one block of output at a time from a shared list of started buffers. SelfMix_Render
// holds the lock, clears the work buffer, lets each listed buffer add its frames, then runs the
// limiter and converts the sums to the device format. Accumulators are either 32-bit integers on
// the 16-bit scale or floats around plus or minus 1.0, chosen when the work buffer is allocated.
// Playback positions live in the buffers and the limiter's gain lives in the shared state, so both
// carry over from block to block.
SELFMIX_STATE SelfMixState;

namespace {

const char* const MixerSourcePath = "TvSoundMixer.cpp";
int GrowthFailsForTest = 0;

enum class SAMPLE_KIND { U8, S16, S24, S32, F32 };
enum class LAYOUT { STEREO, MONO, OTHER };

// The format tag matters at 32 bits alone; a width other than 16, 24 or 32 is read as 8-bit
// samples.
SAMPLE_KIND SampleKindOf(const SOUND_WAVE_FORMAT& format) {
    switch (format.BitsPerSample) {
        case 16: return SAMPLE_KIND::S16;
        case 24: return SAMPLE_KIND::S24;
        case 32: return format.FormatTag == SOUND_FORMAT_TAG_FLOAT ? SAMPLE_KIND::F32 : SAMPLE_KIND::S32;
        default: return SAMPLE_KIND::U8;
    }
}

LAYOUT LayoutOf(const SOUND_WAVE_FORMAT& format) {
    return format.Channels == 2 ? LAYOUT::STEREO : format.Channels == 1 ? LAYOUT::MONO : LAYOUT::OTHER;
}

// Builds the value from single bytes, low byte first, so the source needs no alignment. The cast
// through uint16_t restores the sign: bytes FF FF give -1.
inline int16_t Read16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

// A float sample on the 16-bit scale; NaN is silence, the rest is clamped.
inline int FloatTo16(const uint8_t* p) {
    float value;
    std::memcpy(&value, p, sizeof value);
    if (!(value == value)) return 0;
    const float scaled = value * 32768.0f;
    // The range is tested before the conversion to int, because converting a float that int cannot
    // hold is undefined. A sample of 1.0 scales to 32768 and comes out as 32767.
    if (scaled >= 32767.0f) return 32767;
    if (scaled <= -32768.0f) return -32768;
    return int(scaled);
}

// One sample of a source on the 16-bit scale.
template <SAMPLE_KIND KIND>
inline int ReadSample(const uint8_t* p, int index) {
    if constexpr (KIND == SAMPLE_KIND::S16) return Read16(p + index * 2);
    // Skips the low byte and keeps the upper two, so a 24-bit sample lands on the 16-bit scale;
    // the 32-bit case below skips two bytes for the same reason.
    if constexpr (KIND == SAMPLE_KIND::S24) return Read16(p + index * 3 + 1);
    if constexpr (KIND == SAMPLE_KIND::S32) return Read16(p + index * 4 + 2);
    if constexpr (KIND == SAMPLE_KIND::F32) return FloatTo16(p + index * 4);
    if constexpr (KIND == SAMPLE_KIND::U8) return SoundSystemState.Expand8[p[index]];
    return 0;
}

struct FRAME {
    int Left;
    int Right;
};

// Mono feeds the same value to both sides. Layouts with more channels contribute their first two,
// and the stride used by the callers steps over the rest.
template <SAMPLE_KIND KIND, LAYOUT SHAPE>
inline FRAME ReadFrame(const uint8_t* frame) {
    if constexpr (SHAPE == LAYOUT::MONO) {
        const int value = ReadSample<KIND>(frame, 0);
        return {value, value};
    } else {
        return {ReadSample<KIND>(frame, 0), ReadSample<KIND>(frame, 1)};
    }
}

// What one buffer adds to the block. The gains already combine volume, pan and, for a float work
// buffer, the conversion from the 16-bit scale.
struct MIX_JOB {
    SOUND_BUFFER* Buffer;
    float GainLeft;
    float GainRight;
    int Frames;
};

// Takes a buffer whose data ended off the list.
void EndBuffer(SOUND_BUFFER* buffer) {
    buffer->ReportedPosition = buffer->MixPosition = buffer->FrameCount;
    buffer->Playing = 0;
    buffer->InList = 0;
    // Unlinks the node while SelfMix_Render is walking the list, which is why that loop fetches
    // the following node before it mixes.
    PointerList_Remove(&buffer->MixingNode);
}

// Adds one sample to a slot. The unscaled integer form avoids the float multiply, and the scaled
// integer form drops the fraction toward zero for each buffer separately.
template <typename ACC, bool SCALED>
inline void Accumulate(ACC* slot, int value, float gain) {
    if constexpr (std::is_floating_point_v<ACC>) {
        *slot += float(value) * gain;
    } else if constexpr (SCALED) {
        *slot += int32_t(float(value) * gain);
    } else {
        *slot += value;
    }
}

// Takes a double because the interpolated value has a fraction even when the gain is 1, so the
// unscaled integer form must truncate too.
template <typename ACC, bool SCALED>
inline void AccumulateInterpolated(ACC* slot, double value, float gain) {
    if constexpr (std::is_floating_point_v<ACC>) {
        *slot += float(value) * gain;
    } else if constexpr (SCALED) {
        *slot += int32_t(std::trunc(value * double(gain)));
    } else {
        *slot += int32_t(std::trunc(value));
    }
}

template <typename ACC, bool SCALED, SAMPLE_KIND KIND, LAYOUT SHAPE>
void MixNative(const MIX_JOB& job, ACC* work) {
    SOUND_BUFFER* buffer = job.Buffer;
    const uint8_t* data = buffer->PcmBlock->Data;
    const uint32_t stride = buffer->Format.BlockAlign;
    const uint32_t count = buffer->FrameCount;
    uint32_t position = buffer->MixPosition;
    for (int k = 0; k < job.Frames; ++k) {
        if (position >= count) {
            // The test for an empty buffer comes with the loop test, since wrapping to frame 0
            // would read a frame that does not exist.
            if (!buffer->LoopFlag || count == 0) {
                EndBuffer(buffer);
                return;
            }
            position = 0;
        }
        const FRAME frame = ReadFrame<KIND, SHAPE>(data + size_t(position) * stride);
        Accumulate<ACC, SCALED>(&work[k * 2], frame.Left, job.GainLeft);
        Accumulate<ACC, SCALED>(&work[k * 2 + 1], frame.Right, job.GainRight);
        position += 1;
    }
    // Ends the buffer in the block that plays its last frame instead of one block later: 100
    // frames, a start at 90 and a block of 10 end here.
    if (position >= count && !buffer->LoopFlag) {
        EndBuffer(buffer);
        return;
    }
    // Stores a looping position already wrapped, so the saved value stays below the frame count.
    if (position >= count) position = 0;
    buffer->ReportedPosition = buffer->MixPosition = position;
}

template <typename ACC, bool SCALED, SAMPLE_KIND KIND, LAYOUT SHAPE>
void MixResampled(const MIX_JOB& job, ACC* work) {
    SOUND_BUFFER* buffer = job.Buffer;
    const uint8_t* data = buffer->PcmBlock->Data;
    const uint32_t stride = buffer->Format.BlockAlign;
    const uint32_t count = buffer->FrameCount;
    const double rate = buffer->Format.SamplesPerSec;
    const double outputRate = SelfMixState.Output.Format.SamplesPerSec;
    // Source frames to advance per output frame. A 44100 source on a 48000 output gives 0.91875;
    // with Frequency set to 22050, the source rate cancels out and the step is 22050 / 48000 =
    // 0.459375.
    const double step = buffer->Frequency > 0 ? (rate / outputRate) * (double(buffer->Frequency) / rate)
                                              : rate / outputRate;
    uint32_t position = buffer->MixPosition;
    if (count == 0 || position >= count) {
        EndBuffer(buffer);
        return;
    }
    // FractionalPosition holds the whole frame plus the fraction, so 12.25 with a MixPosition of
    // 12 leaves 0.25. The two must be kept in step for this to stay between 0 and 1.
    double frac = buffer->FractionalPosition - double(position);
    auto frameAt = [&](uint32_t index) { return ReadFrame<KIND, SHAPE>(data + size_t(index) * stride); };
    // The neighbour to interpolate toward. A looping buffer joins its last frame to frame 0
    // without a gap; a one-shot buffer slides from its last frame toward silence.
    auto nextOf = [&](uint32_t index) -> FRAME {
        if (index + 1 < count) return frameAt(index + 1);
        if (buffer->LoopFlag) return frameAt(0);
        return {0, 0};
    };
    FRAME current = frameAt(position);
    FRAME next = nextOf(position);
    for (int k = 0; k < job.Frames; ++k) {
        const double left = current.Left + (next.Left - current.Left) * frac;
        const double right = current.Right + (next.Right - current.Right) * frac;
        AccumulateInterpolated<ACC, SCALED>(&work[k * 2], left, job.GainLeft);
        AccumulateInterpolated<ACC, SCALED>(&work[k * 2 + 1], right, job.GainRight);
        frac += step;
        // A step above 1 can pass several source frames at once: a fraction of 0.2 plus a step of
        // 2.5 gives 2.7, which advances two frames and leaves 0.7.
        while (frac >= 1.0) {
            frac -= 1.0;
            position += 1;
            if (position >= count) {
                if (!buffer->LoopFlag) {
                    // Matches the end position that EndBuffer writes to MixPosition.
                    buffer->FractionalPosition = count;
                    EndBuffer(buffer);
                    return;
                }
                position = 0;
            }
            // Still right after a wrap, because nextOf had already returned frame 0 as the
            // neighbour of the last frame.
            current = next;
            next = nextOf(position);
        }
    }
    buffer->ReportedPosition = buffer->MixPosition = position;
    buffer->FractionalPosition = position + frac;
}

using MIX_FUNCTION = void (*)(const MIX_JOB& job, void* work);

// Gives each instantiation the same signature so that one pointer type can hold them. The work
// pointer must address slots of type ACC, which ChooseMixFunction ensures by choosing from the
// work buffer's own kind.
template <typename ACC, bool SCALED, SAMPLE_KIND KIND, LAYOUT SHAPE>
void MixEntry(const MIX_JOB& job, void* work) {
    if (job.Buffer->ResampleFlag) {
        MixResampled<ACC, SCALED, KIND, SHAPE>(job, static_cast<ACC*>(work));
    } else {
        MixNative<ACC, SCALED, KIND, SHAPE>(job, static_cast<ACC*>(work));
    }
}

template <typename ACC, bool SCALED, SAMPLE_KIND KIND>
MIX_FUNCTION ChooseByLayout(LAYOUT shape) {
    switch (shape) {
        case LAYOUT::STEREO: return MixEntry<ACC, SCALED, KIND, LAYOUT::STEREO>;
        case LAYOUT::MONO: return MixEntry<ACC, SCALED, KIND, LAYOUT::MONO>;
        default: return MixEntry<ACC, SCALED, KIND, LAYOUT::OTHER>;
    }
}

template <typename ACC, bool SCALED>
MIX_FUNCTION ChooseByKind(SAMPLE_KIND kind, LAYOUT shape) {
    switch (kind) {
        case SAMPLE_KIND::S16: return ChooseByLayout<ACC, SCALED, SAMPLE_KIND::S16>(shape);
        case SAMPLE_KIND::S24: return ChooseByLayout<ACC, SCALED, SAMPLE_KIND::S24>(shape);
        case SAMPLE_KIND::S32: return ChooseByLayout<ACC, SCALED, SAMPLE_KIND::S32>(shape);
        case SAMPLE_KIND::F32: return ChooseByLayout<ACC, SCALED, SAMPLE_KIND::F32>(shape);
        default: return ChooseByLayout<ACC, SCALED, SAMPLE_KIND::U8>(shape);
    }
}

MIX_FUNCTION ChooseMixFunction(bool floatWork, bool scaled, const SOUND_WAVE_FORMAT& format) {
    const SAMPLE_KIND kind = SampleKindOf(format);
    const LAYOUT shape = LayoutOf(format);
    // Float work has no unscaled variant, since its samples need at least the conversion from the
    // 16-bit scale.
    if (floatWork) return ChooseByKind<float, true>(kind, shape);
    return scaled ? ChooseByKind<int32_t, true>(kind, shape) : ChooseByKind<int32_t, false>(kind, shape);
}

// Turns volume and pan into two gains and hands the buffer to the matching loop. Pan lowers the
// opposite side and leaves the near side at full volume: volume 0.8 with pan 0.25 gives 0.6 left
// and 0.8 right.
void MixBuffer(SOUND_BUFFER* buffer, int frames) {
    const bool floatWork = SelfMixState.WorkFloat != 0;
    const float volume = buffer->VolumeFactor;
    const float pan = buffer->PanFactor;
    float gainLeft = volume;
    float gainRight = volume;
    if (pan > 0) gainLeft = volume * (1.0f - pan);
    if (pan < 0) gainRight = volume * (1.0f + pan);
    bool scaled = volume != 1.0f || pan != 0.0f;
    if (floatWork) {
        // Brings samples of up to 32768 in size to the range of plus or minus 1.0 that the float
        // limiter works against.
        gainLeft *= 1.0f / 32768.0f;
        gainRight *= 1.0f / 32768.0f;
        scaled = true;
    }
    // Switches the buffer to resampling on the first block where the rates differ. The fractional
    // position is seeded from the whole one, so the first interpolation starts exactly on a frame.
    if (!buffer->ResampleFlag && int(buffer->Format.SamplesPerSec) != int(SelfMixState.Output.Format.SamplesPerSec)) {
        buffer->ResampleFlag = 1;
        buffer->FractionalPosition = buffer->MixPosition;
    }
    const MIX_JOB job{buffer, gainLeft, gainRight, frames};
    ChooseMixFunction(floatWork, scaled, buffer->Format)(job, SelfMixState.WorkBuffer);
}

// The limiter over one block; ACC is the accumulator kind.
template <typename ACC>
void RunLimiter(ACC* work, int frames) {
    constexpr bool IS_FLOAT = std::is_floating_point_v<ACC>;
    const float hi = IS_FLOAT ? 1.0f : 32767.0f;
    const float lo = IS_FLOAT ? -1.0f : -32768.0f;
    SELFMIX_STATE& s = SelfMixState;
    auto scale = [](float gain, ACC value) -> ACC {
        if constexpr (IS_FLOAT) return gain * value;
        return ACC(gain * float(value));
    };
    // Used as a divisor below, so zero or a negative release becomes 1.
    const int release = s.LimiterRelease > 0 ? s.LimiterRelease : 1;
    for (int k = 0; k < frames; ++k) {
        const ACC left = work[k * 2];
        const ACC right = work[k * 2 + 1];
        // The gain climbs in a straight line from LimiterGain back to 1.0 over the release: from
        // 0.5, with the counter at 50 of 100, it is 0.75.
        float g = s.LimiterActive ? s.LimiterGain + (1.0f - s.LimiterGain) * float(s.LimiterCounter) / float(release)
                                  : 1.0f;
        const float leftScaled = float(scale(g, left));
        if (leftScaled > hi || leftScaled < lo) {
            // Picks the gain that puts this sample exactly at the limit: 40000 gives 32767 /
            // 40000, about 0.819. The divisor cannot be zero, because a zero sample does not
            // exceed a limit. The release then starts over.
            s.LimiterGain = (leftScaled > hi ? hi : lo) / float(left);
            g = s.LimiterGain;
            s.LimiterActive = 1;
            s.LimiterCounter = 0;
        }
        // Tested with the gain the left side may just have lowered, so if the right side still
        // exceeds the limit the gain drops further.
        const float rightScaled = float(scale(g, right));
        if (rightScaled > hi || rightScaled < lo) {
            s.LimiterGain = (rightScaled > hi ? hi : lo) / float(right);
            g = s.LimiterGain;
            s.LimiterActive = 1;
            s.LimiterCounter = 0;
        } else if (!s.LimiterActive) {
            continue;
        }
        // Both sides are written from the saved originals with the one final gain, so limiting
        // does not shift the stereo balance.
        work[k * 2] = scale(g, left);
        work[k * 2 + 1] = scale(g, right);
        s.LimiterCounter += 1;
        // The ramp has reached the end of its release; later samples pass unchanged until another
        // one exceeds the limit.
        if (s.LimiterCounter >= release) {
            s.LimiterActive = 0;
            s.LimiterCounter = 0;
        }
    }
}

void Store16(uint8_t* p, int value) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

void Store32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(value >> (8 * i));
}

// Writes one integer sample in the output's layout.
void WriteIntegerSample(uint8_t* p, int value) {
    const SELFMIX_OUTPUT_FORMAT& output = SelfMixState.Output;
    const int container = output.Format.BitsPerSample;
    const int valid = output.ValidBits;
    // Keeps the low 16 bits, so a sum outside that range would wrap around; the limiter has to run
    // first.
    const int32_t sample16 = int16_t(uint16_t(value));
    if (container == 32) {
        // Right-justified samples end at the low bit of the container, others start at the high
        // bit. With 24 valid bits the shift is 8 and 0x1234 becomes 0x00123400; otherwise it
        // becomes 0x12340000.
        const int shift = output.RightJustified && valid >= 16 && valid <= 32 ? valid - 16 : 16;
        Store32(p, uint32_t(sample16) << shift);
    } else if (container == 16 && valid == 16) {
        Store16(p, value);
    } else if (container == 24 && valid == 24) {
        // The 16-bit value fills the upper two bytes, the counterpart of how 24-bit sources are
        // read.
        p[0] = 0;
        p[1] = uint8_t(value);
        p[2] = uint8_t(value >> 8);
    }
}

void WriteFloatSample(uint8_t* p, float value) { std::memcpy(p, &value, sizeof value); }

// Takes a start address per side and one step between frames, so interleaved and separate channel
// buffers both work. For interleaved 16-bit stereo, right is left plus 2 and the step is 4.
template <typename ACC>
void WriteOutput(const ACC* work, uint8_t* left, uint8_t* right, int stepBytes, int frames) {
    const bool mono = SelfMixState.Output.Format.Channels == 1;
    for (int k = 0; k < frames; ++k) {
        const ACC l = work[k * 2];
        const ACC r = work[k * 2 + 1];
        uint8_t* leftAt = left + ptrdiff_t(k) * stepBytes;
        uint8_t* rightAt = right + ptrdiff_t(k) * stepBytes;
        if constexpr (std::is_floating_point_v<ACC>) {
            if (mono) {
                WriteFloatSample(leftAt, (l + r) * 0.5f);
            } else {
                WriteFloatSample(leftAt, l);
                WriteFloatSample(rightAt, r);
            }
        } else if (mono) {
            // Averages the two sides; the shift rounds down, so 3 and -6 give -2.
            WriteIntegerSample(leftAt, (l + r) >> 1);
        } else {
            WriteIntegerSample(leftAt, l);
            WriteIntegerSample(rightAt, r);
        }
    }
}

void WriteSilence(uint8_t* left, uint8_t* right, int stepBytes, int frames) {
    const bool mono = SelfMixState.Output.Format.Channels == 1;
    for (int k = 0; k < frames; ++k) {
        uint8_t* leftAt = left + ptrdiff_t(k) * stepBytes;
        uint8_t* rightAt = right + ptrdiff_t(k) * stepBytes;
        if (SelfMixState.Output.FloatFlag) {
            WriteFloatSample(leftAt, 0.0f);
            if (!mono) WriteFloatSample(rightAt, 0.0f);
        } else {
            WriteIntegerSample(leftAt, 0);
            if (!mono) WriteIntegerSample(rightAt, 0);
        }
    }
}

bool GrowWorkBuffer(int frames) {
    if (GrowthFailsForTest) return false;
    // Eight bytes hold one frame, two slots of four bytes, whether the slots are float or int32_t.
    // The shared pointer and capacity change after success alone, so a failure leaves them as they
    // were.
    void* grown = Memory_Realloc(SelfMixState.WorkBuffer, size_t(frames) * 8, MixerSourcePath, __LINE__);
    if (grown == nullptr) return false;
    SelfMixState.WorkBuffer = grown;
    SelfMixState.WorkCapacity = frames;
    return true;
}

}  // namespace

void SelfMix_SetGrowthFailsForTest(int fails) { GrowthFailsForTest = fails; }

int SelfMix_AllocWorkBuffer(int floatMix, int frames) {
    SelfMixState.WorkFloat = floatMix != 0 ? 1 : 0;
    SelfMixState.WorkCapacity = frames;
    SelfMix_FreeWorkBuffer();
    // Set again because SelfMix_FreeWorkBuffer has just reset the capacity to 0.
    SelfMixState.WorkCapacity = frames;
    // Asks for at least one frame, so a capacity of 0 still gets a real buffer.
    SelfMixState.WorkBuffer = Memory_AllocZeroed(size_t(frames > 0 ? frames : 1) * 8, MixerSourcePath, __LINE__);
    if (SelfMixState.WorkBuffer == nullptr) {
        Log_AddTextUTF16(u"自前ミキシング処理用のメモリの確保に失敗しました\n");
        return -1;
    }
    return 0;
}

void SelfMix_FreeWorkBuffer() {
    if (SelfMixState.WorkBuffer != nullptr) Memory_Free(SelfMixState.WorkBuffer);
    SelfMixState.WorkBuffer = nullptr;
    SelfMixState.WorkCapacity = 0;
}

int SelfMix_Render(void* left, void* right, int stepBytes, int frames) {
    if (!SoundOutputState.SelfMixInUse || frames < 0) return -1;
    SELFMIX_STATE& s = SelfMixState;
    // The lock covers the list, the work buffer and the limiter state until the block is written;
    // both ways out below release it.
    CriticalSection_Lock(&s.Lock, MixerSourcePath, __LINE__);
    auto* leftBytes = static_cast<uint8_t*>(left);
    auto* rightBytes = static_cast<uint8_t*>(right);
    // The pointer is tested as well as the capacity, since a failed SelfMix_AllocWorkBuffer leaves
    // the capacity set with no buffer behind it.
    if ((frames > s.WorkCapacity || s.WorkBuffer == nullptr) && !GrowWorkBuffer(frames)) {
        // The old buffer stays; this block is silence.
        WriteSilence(leftBytes, rightBytes, stepBytes, frames);
        CriticalSection_Unlock(&s.Lock);
        return -1;
    }
    // The mixing loops add to the slots, so anything left from the previous block would be heard
    // again.
    Base_MemFill(s.WorkBuffer, 0, size_t(s.WorkCapacity) * 8);
    // The list ends in a node whose Next is null; that node is a marker and is not mixed.
    for (POINTER_LIST* node = s.ListHead.Next; node != nullptr && node->Next != nullptr;) {
        POINTER_LIST* following = node->Next;
        MixBuffer(static_cast<SOUND_BUFFER*>(node->Data), frames);
        node = following;
    }
    if (s.WorkFloat) {
        RunLimiter(static_cast<float*>(s.WorkBuffer), frames);
        WriteOutput(static_cast<const float*>(s.WorkBuffer), leftBytes, rightBytes, stepBytes, frames);
    } else {
        RunLimiter(static_cast<int32_t*>(s.WorkBuffer), frames);
        WriteOutput(static_cast<const int32_t*>(s.WorkBuffer), leftBytes, rightBytes, stepBytes, frames);
    }
    // Counts rendered frames; a block that fell back to silence returned earlier and is not
    // included.
    s.MixedFrames += uint64_t(frames);
    CriticalSection_Unlock(&s.Lock);
    return 0;
}

}  // namespace Tovix
