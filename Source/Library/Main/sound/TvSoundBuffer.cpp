// Sound buffers: one playable piece of PCM. The outputs here are fed by the
// self mixer, so a buffer's PCM lives in its shared PCM block and every
// operation changes the fields the mixer reads; a platform object, where an
// output has one, is the platform's business.
#include <cmath>
#include <cstdint>

#include "TvBase.h"
#include "TvMemory.h"
#include "TvSound.h"
#include "TvSoundShared.h"

namespace Tovix {

namespace {

// Creates, plays, seeks and levels sound buffers along one of two routes. Operations ask
// Platform() for a table: if there is one the work goes to it, otherwise they change the buffer's
// fields, under SelfMixState.Lock where the mixer thread shares them. A buffer must be created
// before use, and most calls answer -1 while Valid is 0. Volume and pan changes meet in
// SoundBuffer_ApplyVolumePan, which derives the two factors the mixer multiplies by; 3D changes
// set a dirty flag that SoundBuffer_Apply3DParams clears. Clones on the self-mixed route share one
// reference-counted PCM block.
const char* const BufferSourcePath = "TvSoundBuffer.cpp";
// 3D values that differ by no more than this in a component count as unchanged.
constexpr float SOUND_3D_TOLERANCE = 0.001f;

using SoundShared::ClampPan;

// Hundredths of dB to an amplitude: -600 gives about 0.501 and -2000 gives 0.1. At the silent
// level the result is exactly 0, where the formula alone would leave a faint remainder.
float VolumeFactorOf(int volume) {
    return volume > SOUND_VOLUME_SILENT ? float(std::pow(10.0, double(volume) / 2000.0)) : 0.0f;
}

// The pan is the loss of the far side in hundredths of dB, and the result is the share taken away
// from it, negative to the left. 600 gives 1 - 0.501 = 0.499 and -2000 gives -0.9; the limits give
// exactly -1 and 1.
float PanFactorOf(int pan) {
    if (pan <= -SOUND_PAN_LIMIT) return -1.0f;
    if (pan >= SOUND_PAN_LIMIT) return 1.0f;
    if (pan == 0) return 0.0f;
    const float factor = float(1.0 - std::pow(10.0, -double(pan < 0 ? -pan : pan) / 2000.0));
    return pan < 0 ? -factor : factor;
}

// An amplitude level back in hundredths of dB, clamped to -10000..0.
int LevelToDb(double level) {
    // Tested before the logarithm, which has no finite value at 0.
    if (level <= 0.0) return SOUND_VOLUME_SILENT;
    // Cut towards zero, so an amplitude of 0.5 gives -602 from -602.06.
    const double db = std::trunc(20.0 * std::log10(level) * 100.0);
    if (db < SOUND_VOLUME_SILENT) return SOUND_VOLUME_SILENT;
    return db > 0.0 ? 0 : int(db);
}

// The 3D side levels (amplitudes) after the 3D pan and volume, in
// hundredths of dB. The 3D pan points at the sound (positive: to the
// listener's right), so it lowers the far side: the left for a sound on the
// right.
void ThreeDSideDb(const SOUND_BUFFER* buffer, int* leftDb, int* rightDb) {
    double left = std::pow(10.0, double(buffer->Volume[0]) / 2000.0);
    double right = std::pow(10.0, double(buffer->Volume[1]) / 2000.0);
    const double q = buffer->ThreeDPan;
    // With both volumes at 0 and a 3D pan of 0.5, the left amplitude drops from 1 to 0.5, about
    // -602, and the right stays at 0. At most one side is lowered.
    if (q > 0) left *= 1.0 - q;
    if (q < 0) right *= 1.0 + q;
    *leftDb = LevelToDb(left * buffer->ThreeDVolume);
    *rightDb = LevelToDb(right * buffer->ThreeDVolume);
}

// Values above 0 become 0, as a buffer can be made quieter but not amplified.
int ClampVolume(int volume) { return volume < SOUND_VOLUME_SILENT ? SOUND_VOLUME_SILENT : volume > 0 ? 0 : volume; }

// The mixer takes one volume and one pan, so the two side levels are folded back into that pair
// before the factors are made. SoundBuffer_ApplyVolumePan calls this with the mixer lock held.
void Apply3DFactors(SOUND_BUFFER* buffer) {
    int x = 0;
    int y = 0;
    SoundBuffer_SideLevels(buffer, &x, &y);
    int volume = 0;
    int pan = 0;
    SoundLevels_ToVolumePan(x, y, 0, &volume, &pan);
    buffer->VolumeFactor = VolumeFactorOf(volume);
    buffer->PanFactor = PanFactorOf(pan);
}

// The rate the samples were recorded at, not the playing rate set through
// SoundBuffer_ChangeFrequency.
int BufferRate(const SOUND_BUFFER* buffer) { return int(buffer->Format.SamplesPerSec); }

// Stopped, at frame 0 and at neutral levels. InList is cleared without unlinking the node, so this
// may run only on a buffer outside the mixing list; SoundBuffer_Create ensures that by refusing a
// valid buffer.
void ResetSelfMixFields(SOUND_BUFFER* buffer) {
    buffer->Playing = 0;
    buffer->ReportedPosition = 0;
    buffer->MixPosition = 0;
    buffer->FractionalPosition = 0.0;
    buffer->ResampleFlag = 0;
    buffer->LoopFlag = 0;
    buffer->PanFactor = 0.0f;
    buffer->VolumeFactor = 1.0f;
    buffer->StartTimeValid = 0;
    buffer->StartTime = 0;
    buffer->InList = 0;
}

void SetVector(float* target, float x, float y, float z) {
    target[0] = x;
    target[1] = y;
    target[2] = z;
}

// Compares component by component. The setters keep the old value when this says equal, so small
// steps add up against it: 0.0006 is ignored, and a further step to 0.0012 gets through.
bool NearlyEqual(const float* a, const float* b) {
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(a[i] - b[i]) > SOUND_3D_TOLERANCE) return false;
    }
    return true;
}

// After a 3D value changed: a playing buffer has its output recomputed.
int Refresh3D(SOUND_BUFFER* buffer) {
    buffer->ThreeDDirty = 1;
    // A buffer that is not playing just stays marked dirty, and the work waits until
    // SoundBuffer_Apply3DParams is called for it.
    if (SoundBuffer_QueryPlaying(buffer) != 1) return 0;
    if (buffer->Valid && buffer->ThreeD && buffer->ThreeDDirty) SoundBuffer_Apply3DParams(buffer, 0);
    return 0;
}

const SOUND_BUFFER_PLATFORM_TABLE* Platform() { return SoundBuffer_PlatformTable(); }

// The whole of one platform buffer's samples into another of the same size.
int CopyPlatformSamples(SOUND_BUFFER* source, SOUND_BUFFER* target) {
    const uint32_t bytes = source->FrameCount * source->Format.BlockAlign;
    // Nothing to copy counts as success; a lock of an empty buffer would fail.
    if (bytes == 0) return 0;
    void* from[2] = {};
    void* to[2] = {};
    uint32_t fromBytes[2] = {};
    uint32_t toBytes[2] = {};
    if (SoundBuffer_LockRegion(source, 0, bytes, &from[0], &fromBytes[0], &from[1], &fromBytes[1]) != 0) return -1;
    if (SoundBuffer_LockRegion(target, 0, bytes, &to[0], &toBytes[0], &to[1], &toBytes[1]) != 0) {
        // The source is already locked at this point and has to be given back before leaving.
        SoundBuffer_UnlockRegion(source, from[0], fromBytes[0], from[1], fromBytes[1]);
        return -1;
    }
    // A lock from offset 0 comes back in one part.
    const uint32_t copied = fromBytes[0] < toBytes[0] ? fromBytes[0] : toBytes[0];
    if (from[0] != nullptr && to[0] != nullptr) Base_MemCopy(to[0], from[0], copied);
    SoundBuffer_UnlockRegion(target, to[0], copied, nullptr, 0);
    SoundBuffer_UnlockRegion(source, from[0], fromBytes[0], from[1], fromBytes[1]);
    return 0;
}

}  // namespace

const SOUND_BUFFER_PLATFORM_TABLE* SoundBuffer_PlatformTable() {
    // The self mixer takes precedence even when a platform table is set. The choice is made afresh
    // on each call, so SelfMixInUse must not change while a buffer is valid: a platform object
    // would then miss its platform Release.
    return SoundOutputState.SelfMixInUse ? nullptr : SoundOutputState.BufferPlatform;
}

void SoundBuffer_SideLevels(const SOUND_BUFFER* buffer, int* left, int* right) {
    // Without 3D the first channel's volume serves both sides. The clamp keeps 10000 + level
    // within 0..10000, the scale of the results, where 10000 is full level.
    int leftDb = ClampVolume(buffer->Volume[0]);
    int rightDb = leftDb;
    if (buffer->ThreeD) ThreeDSideDb(buffer, &leftDb, &rightDb);
    // The buffer's own pan weighs the two sides.
    const int p = buffer->Pan;
    // Panning lowers the far side in proportion and leaves the near one whole. At volume 0 a pan
    // of 2500 gives left 10000 * 7500 / 10000 = 7500 and right 10000; a pan of -10000 brings the
    // right to 0.
    const int64_t a = p >= 0 ? 10000 - p : 10000;
    const int64_t b = p >= 0 ? 10000 : 10000 + p;
    *left = int((10000 + leftDb) * a / 10000);
    *right = int((10000 + rightDb) * b / 10000);
}

int SoundFormat_Check(const SOUND_WAVE_FORMAT* format) {
    // The zero checks matter later: BlockAlign divides byte counts in creating, seeking and
    // locking.
    if (format == nullptr || format->Channels == 0 || format->SamplesPerSec == 0 || format->AvgBytesPerSec == 0 ||
        format->BlockAlign == 0) {
        return -1;
    }
    // Float samples must be 32-bit and tightly packed, so a stereo frame is 8 bytes. Other format
    // tags get no such check of their sizes.
    if (format->FormatTag == SOUND_FORMAT_TAG_FLOAT &&
        (format->BitsPerSample != 32 || format->BlockAlign != format->Channels * 4)) {
        return -1;
    }
    return 0;
}

// Both limits are allowed. The 64-bit argument lets a calculated rate beyond the int range be
// refused rather than cut short first.
int SoundFormat_CheckRate(int64_t rate) { return rate >= SOUND_RATE_MIN && rate <= SOUND_RATE_MAX ? 0 : -1; }

// One zeroed allocation holds the header, the samples and, on request, an expanded area with room
// for twice the sample bytes. The extra 16, 32 and 64 bytes cover the rounding of both data
// pointers.
SOUND_PCM_BLOCK* SoundBuffer_AllocPcmBlock(uint32_t bytes, int expandedData) {
    const size_t total = sizeof(SOUND_PCM_BLOCK) + 16 + (expandedData ? size_t(bytes) * 3 + 64 : size_t(bytes) + 32);
    auto* start = static_cast<uint8_t*>(Memory_AllocZeroed(total, BufferSourcePath, __LINE__));
    if (start == nullptr) return nullptr;
    auto* block = reinterpret_cast<SOUND_PCM_BLOCK*>(start);
    const uintptr_t afterHeader = reinterpret_cast<uintptr_t>(start + sizeof(SOUND_PCM_BLOCK)) + 16;
    // Rounds up to a multiple of 16: an address ending in 0x28 becomes one ending in 0x30. Data
    // therefore points inside the allocation, and the block itself is what must be freed.
    block->Data = reinterpret_cast<uint8_t*>((afterHeader + 15) & ~uintptr_t(15));
    block->ExpandedData = nullptr;
    if (expandedData) {
        block->ExpandedData =
            reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block->Data) + bytes + 15) & ~uintptr_t(15));
    }
    block->Bytes = bytes;
    // The creator holds the first reference and gives it back through SoundBuffer_DropPcmBlock.
    block->ReferenceCount = 1;
    return block;
}

// The block must not be null; SoundBuffer_Create checks the clone source's block before it calls
// this.
SOUND_PCM_BLOCK* SoundBuffer_RetainPcmBlock(SOUND_PCM_BLOCK* block) {
    block->ReferenceCount += 1;
    return block;
}

void SoundBuffer_DropPcmBlock(SOUND_PCM_BLOCK* block) {
    if (block == nullptr) return;
    block->ReferenceCount -= 1;
    // The last holder frees the block, so a clone goes on playing after its source is released.
    if (block->ReferenceCount == 0) Memory_Free(block);
}

int SoundBuffer_HasPlatformObject(const SOUND_BUFFER* buffer) { return buffer->PlatformObject != nullptr ? 1 : 0; }

int SoundBuffer_Create(SOUND_BUFFER* buffer, uint32_t bytes, const SOUND_WAVE_FORMAT* format,
                       SOUND_BUFFER* cloneSource, int globalFlag, int streamFlag, int threeD) {
    // Valid is read before anything is set, so a buffer's memory has to be zeroed before its first
    // creation.
    if (buffer->Valid) return -1;
    // A clone takes its format from the source, so format may be null in that case.
    if (cloneSource == nullptr && SoundFormat_Check(format) != 0) return -1;
    const SOUND_BUFFER_PLATFORM_TABLE* platform = Platform();
    if (cloneSource != nullptr && !cloneSource->Valid) return -1;
    // Self-mixed clones share the source's samples, so there must be a block to share. A platform
    // may keep the samples in its own object instead.
    if (cloneSource != nullptr && platform == nullptr && cloneSource->PcmBlock == nullptr) return -1;
    buffer->PcmBlock = nullptr;
    buffer->EffectState = 0;
    buffer->StopTime = 0;
    buffer->GlobalFlag = globalFlag;
    buffer->StreamFlag = streamFlag;
    buffer->ThreeD = threeD;
    buffer->PlatformObject = nullptr;
    if (platform != nullptr) {
        if (platform->Create(buffer, bytes, format, cloneSource, threeD) != 0) {
            // The platform's Create may have attached a block before it failed; dropping null is
            // harmless.
            SoundBuffer_DropPcmBlock(buffer->PcmBlock);
            buffer->PcmBlock = nullptr;
            return -1;
        }
    } else {
        // A clone adds a reference and copies no samples, so data written through either buffer is
        // heard from both.
        buffer->PcmBlock = cloneSource != nullptr ? SoundBuffer_RetainPcmBlock(cloneSource->PcmBlock)
                                                  : SoundBuffer_AllocPcmBlock(bytes, 0);
        if (buffer->PcmBlock == nullptr) return -1;
    }
    ResetSelfMixFields(buffer);
    buffer->SubmitCursor = 0;
    buffer->FrequencySet = 0;
    if (cloneSource != nullptr) {
        buffer->Pan = cloneSource->Pan;
        for (int i = 0; i < SOUND_CHANNEL_VOLUME_COUNT; ++i) buffer->Volume[i] = cloneSource->Volume[i];
        buffer->Frequency = cloneSource->Frequency;
        buffer->FrameCount = cloneSource->FrameCount;
        buffer->Format = cloneSource->Format;
    } else {
        buffer->Pan = 0;
        for (int& volume : buffer->Volume) volume = 0;
        // -1 stands for the format's own rate.
        buffer->Frequency = -1;
        // Bytes that do not fill a frame are left out: 10 bytes at 4 per frame give 2 frames.
        buffer->FrameCount = bytes / format->BlockAlign;
        buffer->Format = *format;
    }
    buffer->ThreeDVolume = 1.0f;
    buffer->ThreeDPan = 0.0f;
    if (threeD) {
        buffer->ThreeDDirty = 1;
        // A 3D clone of a 3D source starts at the same place. Otherwise the buffer sits at the
        // origin, facing along positive z with y upwards.
        if (cloneSource != nullptr && cloneSource->ThreeD) {
            Base_MemCopy(buffer->EmitterPosition, cloneSource->EmitterPosition, sizeof buffer->EmitterPosition);
            Base_MemCopy(buffer->FrontDirection, cloneSource->FrontDirection, sizeof buffer->FrontDirection);
            Base_MemCopy(buffer->TopDirection, cloneSource->TopDirection, sizeof buffer->TopDirection);
            Base_MemCopy(buffer->Velocity, cloneSource->Velocity, sizeof buffer->Velocity);
            buffer->HearingRadius = cloneSource->HearingRadius;
        } else {
            SetVector(buffer->EmitterPosition, 0, 0, 0);
            SetVector(buffer->FrontDirection, 0, 0, 1);
            SetVector(buffer->TopDirection, 0, 1, 0);
            SetVector(buffer->Velocity, 0, 0, 0);
        }
        // Valid is still 0 here, so SoundBuffer_Release would refuse; the platform object and the
        // block are undone by hand.
        if (platform != nullptr && platform->Setup3D(buffer, cloneSource, threeD) != 0) {
            platform->Release(buffer);
            SoundBuffer_DropPcmBlock(buffer->PcmBlock);
            buffer->PcmBlock = nullptr;
            return -1;
        }
    }
    // Set before the samples are copied, because both SoundBuffer_LockRegion and
    // SoundBuffer_Release refuse a buffer that is not valid.
    buffer->Valid = 1;
    // A platform clone takes the source's levels and rate, and its samples
    // unless the two share one PCM block.
    if (platform != nullptr && cloneSource != nullptr) {
        if (buffer->PcmBlock == nullptr && CopyPlatformSamples(cloneSource, buffer) != 0) {
            SoundBuffer_Release(buffer);
            return -1;
        }
        platform->ApplyVolume(buffer);
        if (buffer->Frequency > 0) platform->SetFrequency(buffer, uint32_t(buffer->Frequency));
    }
    return 0;
}

int SoundBuffer_CreateDefault(SOUND_BUFFER* buffer, SOUND_BUFFER* cloneSource, int threeD) {
    if (cloneSource == nullptr) return -1;
    // Size 0 and a null format are fine, as both come from the source when cloning. The 3D flag is
    // the caller's and may differ from the source's.
    return SoundBuffer_Create(buffer, 0, nullptr, cloneSource, cloneSource->GlobalFlag, cloneSource->StreamFlag,
                              threeD);
}

int SoundBuffer_Release(SOUND_BUFFER* buffer) {
    if (!buffer->Valid) return -1;
    // The mixer must let go of the buffer before its samples can be freed. Halting needs Valid,
    // which is why that flag is cleared last.
    if (buffer->Playing || buffer->InList) SoundBuffer_Halt(buffer, 1);
    if (const SOUND_BUFFER_PLATFORM_TABLE* platform = Platform()) platform->Release(buffer);
    SoundBuffer_DropPcmBlock(buffer->PcmBlock);
    buffer->PcmBlock = nullptr;
    buffer->Valid = 0;
    return 0;
}

int SoundBuffer_QueryPlaying(SOUND_BUFFER* buffer) {
    // -1 is not zero, so callers compare the answer with 1 rather than treat it as a truth value.
    if (!buffer->Valid) return -1;
    if (const SOUND_BUFFER_PLATFORM_TABLE* platform = Platform()) return platform->QueryPlaying(buffer);
    // The mixer clears the flag at the end of the data, on its own thread.
    CriticalSection_Lock(&SelfMixState.Lock, BufferSourcePath, __LINE__);
    const int playing = buffer->Playing ? 1 : 0;
    CriticalSection_Unlock(&SelfMixState.Lock);
    return playing;
}

int SoundBuffer_Start(SOUND_BUFFER* buffer, int loopFlag) {
    if (!buffer->Valid) return -1;
    buffer->LoopFlag = loopFlag;
    if (const SOUND_BUFFER_PLATFORM_TABLE* platform = Platform()) return platform->Play(buffer, loopFlag);
    CriticalSection_Lock(&SelfMixState.Lock, BufferSourcePath, __LINE__);
    // A buffer already in the mixing list is not linked a second time; starting it again just
    // renews the loop flag and Playing.
    if (!buffer->InList) {
        PointerList_AddTail(SelfMixState.ListTail.Prev, &buffer->MixingNode, buffer);
        buffer->InList = 1;
        const int outputRate = int(SelfMixState.Output.Format.SamplesPerSec);
        // StartTime is the mixer's clock in this buffer's frames, less what has been played. With
        // 96000 frames mixed at 48000 Hz, a 44100 Hz buffer at frame 4410 gets 88200 - 4410 =
        // 83790. A missing output rate counts as 1 to avoid dividing by zero.
        const double mixed = double(SelfMixState.MixedFrames) * BufferRate(buffer) / (outputRate > 0 ? outputRate : 1);
        buffer->StartTime = int64_t(std::trunc(mixed)) - int64_t(buffer->MixPosition);
        buffer->StartTimeValid = 1;
    }
    buffer->Playing = 1;
    CriticalSection_Unlock(&SelfMixState.Lock);
    return 0;
}

int SoundBuffer_Halt(SOUND_BUFFER* buffer, int platformFlag) {
    if (!buffer->Valid) return -1;
    // The flag concerns the platform alone; the self-mixed route below does not look at it.
    if (const SOUND_BUFFER_PLATFORM_TABLE* platform = Platform()) return platform->Stop(buffer, platformFlag);
    CriticalSection_Lock(&SelfMixState.Lock, BufferSourcePath, __LINE__);
    if (buffer->InList) {
        buffer->InList = 0;
        PointerList_Remove(&buffer->MixingNode);
    }
    // The mix position is kept, so a later start goes on from here; playing from the beginning
    // takes a seek first.
    buffer->Playing = 0;
    CriticalSection_Unlock(&SelfMixState.Lock);
    return 0;
}

int SoundBuffer_SeekBytes(SOUND_BUFFER* buffer, uint32_t offset) {
    if (!buffer->Valid) return -1;
    // Rounded down to a whole frame: byte 10 at 4 bytes per frame is frame 2. The end itself is
    // refused, so an empty buffer accepts no seek.
    const uint32_t frame = offset / buffer->Format.BlockAlign;
    if (frame >= buffer->FrameCount) return -1;
    if (const SOUND_BUFFER_PLATFORM_TABLE* platform = Platform()) return platform->SetPosition(buffer, offset);
    CriticalSection_Lock(&SelfMixState.Lock, BufferSourcePath, __LINE__);
    // All three positions move together; the cursor reading uses the first and the rate change
    // compares the other two.
    buffer->ReportedPosition = frame;
    buffer->MixPosition = frame;
    buffer->FractionalPosition = frame;
    // The position is whole again, so at the buffer's own rate nothing is left to interpolate.
    if (buffer->Frequency == -1 || buffer->Frequency == BufferRate(buffer)) buffer->ResampleFlag = 0;
    // The start time was worked out from the old position. SoundBuffer_Start sets a new one when
    // the buffer next joins the mixing list.
    buffer->StartTimeValid = 0;
    CriticalSection_Unlock(&SelfMixState.Lock);
    return 0;
}

int SoundBuffer_ReadCursor(SOUND_BUFFER* buffer, uint32_t* playPosition, uint32_t* writePosition) {
    if (!buffer->Valid) return -1;
    if (const SOUND_BUFFER_PLATFORM_TABLE* platform = Platform()) {
        uint32_t play = 0;
        uint32_t write = 0;
        const int result = platform->GetPosition(buffer, &play, &write);
        if (result == SOUND_PLATFORM_NOT_APPLICABLE) {
            // A voice reports what it has played: both cursors at once.
            play = write = SoundVoice_GetPlayPosition(buffer) * buffer->Format.BlockAlign;
        } else if (result != 0) {
            return -1;
        }
        // Either pointer may be null when the caller wants just one of the cursors.
        if (playPosition != nullptr) *playPosition = play;
        if (writePosition != nullptr) *writePosition = write;
        return 0;
    }
    // No device clock here: the play cursor is the mix position, which the
    // mixer moves under its lock.
    CriticalSection_Lock(&SelfMixState.Lock, BufferSourcePath, __LINE__);
    const uint32_t position = buffer->ReportedPosition * buffer->Format.BlockAlign;
    CriticalSection_Unlock(&SelfMixState.Lock);
    if (playPosition != nullptr) *playPosition = position;
    if (writePosition != nullptr) *writePosition = position;
    return 0;
}

int SoundBuffer_ReadFrequency(SOUND_BUFFER* buffer, int* frequency) {
    if (!buffer->Valid) return -1;
    if (const SOUND_BUFFER_PLATFORM_TABLE* platform = Platform()) {
        uint32_t hz = 0;
        const int result = platform->GetFrequency(buffer, &hz);
        if (result == 0) {
            *frequency = int(hz);
            return 0;
        }
        // A platform that cannot tell the rate falls through to the stored one; other failures are
        // reported.
        if (result != SOUND_PLATFORM_NOT_APPLICABLE) return -1;
    }
    *frequency = buffer->Frequency > 0 ? buffer->Frequency : BufferRate(buffer);
    return 0;
}

int SoundBuffer_ReadPan(SOUND_BUFFER* buffer, int* pan) {
    if (!buffer->Valid) return -1;
    *pan = buffer->Pan;
    return 0;
}

// Gives back the volume as it was set, before any clamping.
int SoundBuffer_ReadChannelVolume(SOUND_BUFFER* buffer, int channel, int* volume) {
    if (!buffer->Valid || channel < 0 || channel >= SOUND_CHANNEL_VOLUME_COUNT) return -1;
    *volume = buffer->Volume[channel];
    return 0;
}

int SoundBuffer_LockRegion(SOUND_BUFFER* buffer, uint32_t offset, uint32_t bytes, void** part1,
                           uint32_t* part1Bytes, void** part2, uint32_t* part2Bytes) {
    if (!buffer->Valid) return -1;
    if (const SOUND_BUFFER_PLATFORM_TABLE* platform = Platform()) {
        const int result = platform->Lock(buffer, offset, bytes, part1, part1Bytes, part2, part2Bytes);
        // Not applicable means that the samples lie in the shared PCM block, so the code below
        // serves the region.
        if (result != SOUND_PLATFORM_NOT_APPLICABLE) return result == 0 ? 0 : -1;
    }
    if (buffer->PcmBlock == nullptr) return -1;
    const uint32_t blockAlign = buffer->Format.BlockAlign;
    // 64 bits, so that a large frame count times the frame size cannot overflow.
    const uint64_t size = uint64_t(buffer->FrameCount) * blockAlign;
    // A region starts inside the buffer and is never longer than it.
    if (offset >= size || bytes > size) return -1;
    // Offset and length should be multiples of the frame size, since the split below counts in
    // whole frames.
    const uint32_t startFrame = offset / blockAlign;
    const uint32_t frames = bytes / blockAlign;
    *part1 = buffer->PcmBlock->Data + offset;
    // The region wraps round the end. With 1000 frames of 4 bytes, offset 3600 and 800 bytes start
    // at frame 900 and need 200 frames: 400 bytes at the end, then 400 from the start. A region
    // ending exactly at the end stays in one part.
    if (uint64_t(startFrame) + frames > buffer->FrameCount) {
        *part1Bytes = blockAlign * (buffer->FrameCount - startFrame);
        *part2 = buffer->PcmBlock->Data;
        *part2Bytes = (frames + startFrame - buffer->FrameCount) * blockAlign;
    } else {
        *part1Bytes = bytes;
        *part2 = nullptr;
        *part2Bytes = 0;
    }
    return 0;
}

int SoundBuffer_UnlockRegion(SOUND_BUFFER* buffer, void* part1, uint32_t part1Bytes, void* part2,
                             uint32_t part2Bytes) {
    if (!buffer->Valid) return -1;
    if (const SOUND_BUFFER_PLATFORM_TABLE* platform = Platform()) {
        return platform->Unlock(buffer, part1, part1Bytes, part2, part2Bytes);
    }
    // The parts pointed straight into the PCM block, so there is nothing to copy back.
    return 0;
}

int SoundBuffer_ChangeFrequency(SOUND_BUFFER* buffer, int frequency) {
    if (!buffer->Valid) return -1;
    if (const SOUND_BUFFER_PLATFORM_TABLE* platform = Platform()) {
        // A frequency of 0 asks for the format's own rate, kept as -1 here and passed to the
        // platform as 0.
        buffer->Frequency = frequency == 0 ? -1 : frequency;
        buffer->FrequencySet = 1;
        return platform->SetFrequency(buffer, frequency > 0 ? uint32_t(frequency) : 0);
    }
    CriticalSection_Lock(&SelfMixState.Lock, BufferSourcePath, __LINE__);
    buffer->Frequency = frequency == 0 ? -1 : frequency;
    buffer->FrequencySet = 1;
    if (frequency > 0 && frequency != BufferRate(buffer)) {
        buffer->ResampleFlag = 1;
        // Resampling steps through the fractional position, so it has to begin where the mixer
        // stands.
        buffer->FractionalPosition = buffer->MixPosition;
    } else if (std::fabs(buffer->FractionalPosition - double(buffer->MixPosition)) <= 0.0001) {
        // Back at the buffer's own rate, resampling ends only if the position is on a whole frame.
        // At 500.37 against 500 the flag stays on, which avoids a jump in the sound.
        buffer->ResampleFlag = 0;
    }
    CriticalSection_Unlock(&SelfMixState.Lock);
    return 0;
}

int SoundBuffer_ChangePan(SOUND_BUFFER* buffer, int pan) {
    if (!buffer->Valid) return -1;
    buffer->Pan = ClampPan(pan);
    return SoundBuffer_ApplyVolumePan(buffer);
}

int SoundBuffer_ChangeChannelVolume(SOUND_BUFFER* buffer, int channel, int volume) {
    if (!buffer->Valid || channel < 0 || channel >= SOUND_CHANNEL_VOLUME_COUNT) return -1;
    // Stored as given; limits are applied when the factors are worked out.
    buffer->Volume[channel] = volume;
    return SoundBuffer_ApplyVolumePan(buffer);
}

int SoundBuffer_ChangeChannelVolumes(SOUND_BUFFER* buffer, int volume) {
    if (!buffer->Valid) return -1;
    // All channels are set first, so the output is recomputed once and not per channel.
    for (int& channel : buffer->Volume) channel = volume;
    return SoundBuffer_ApplyVolumePan(buffer);
}

int SoundBuffer_ApplyVolumePan(SOUND_BUFFER* buffer) {
    if (!buffer->Valid) return -1;
    if (const SOUND_BUFFER_PLATFORM_TABLE* platform = Platform()) return platform->ApplyVolume(buffer);
    // The mixer reads both factors under its lock.
    CriticalSection_Lock(&SelfMixState.Lock, BufferSourcePath, __LINE__);
    if (buffer->ThreeD) {
        Apply3DFactors(buffer);
    } else {
        // Without 3D the first channel's volume alone sets the level: -600 with pan 0 gives
        // factors of about 0.501 and 0.
        buffer->VolumeFactor = VolumeFactorOf(buffer->Volume[0]);
        buffer->PanFactor = PanFactorOf(buffer->Pan);
    }
    CriticalSection_Unlock(&SelfMixState.Lock);
    return 0;
}

int SoundBuffer_Apply3DParams(SOUND_BUFFER* buffer, int force) {
    if (!buffer->Valid || !buffer->ThreeD) return -1;
    // Unchanged parameters cost nothing unless the caller forces the work.
    if (!force && !buffer->ThreeDDirty) return 0;
    if (const SOUND_BUFFER_PLATFORM_TABLE* platform = Platform()) {
        // On failure the dirty flag stays set, so the next call tries again.
        if (platform->Apply3D(buffer) != 0) return -1;
        buffer->ThreeDDirty = 0;
        return 0;
    }
    // The 3D computation of an output fed here leaves the 3D volume and pan
    // at their neutral values: the side levels come from the buffer alone.
    SoundBuffer_ApplyVolumePan(buffer);
    buffer->ThreeDDirty = 0;
    return 0;
}

int SoundBuffer_Place3D(SOUND_BUFFER* buffer, const float position[3]) {
    if (!buffer->Valid || !buffer->ThreeD) return -1;
    // An unchanged position neither marks the buffer dirty nor reaches the platform.
    if (NearlyEqual(buffer->EmitterPosition, position)) return 0;
    SetVector(buffer->EmitterPosition, position[0], position[1], position[2]);
    const SOUND_BUFFER_PLATFORM_TABLE* platform = Platform();
    if (platform != nullptr && platform->Set3DPosition(buffer, position) != 0) return -1;
    return Refresh3D(buffer);
}

int SoundBuffer_SetVelocity3D(SOUND_BUFFER* buffer, const float velocity[3]) {
    if (!buffer->Valid || !buffer->ThreeD) return -1;
    if (NearlyEqual(buffer->Velocity, velocity)) return 0;
    SetVector(buffer->Velocity, velocity[0], velocity[1], velocity[2]);
    const SOUND_BUFFER_PLATFORM_TABLE* platform = Platform();
    if (platform != nullptr && platform->Set3DVelocity(buffer, velocity) != 0) return -1;
    // Like a move, a new velocity is applied at once to a playing buffer and otherwise waits
    // behind the dirty flag.
    return Refresh3D(buffer);
}

int SoundBuffer_SetHearingRadius(SOUND_BUFFER* buffer, float radius) {
    if (!buffer->Valid || !buffer->ThreeD) return -1;
    if (std::fabs(buffer->HearingRadius - radius) <= SOUND_3D_TOLERANCE) return 0;
    buffer->HearingRadius = radius;
    const SOUND_BUFFER_PLATFORM_TABLE* platform = Platform();
    if (platform != nullptr && platform->Set3DRadius(buffer, radius) != 0) return -1;
    buffer->ThreeDDirty = 1;
    // Unlike position and velocity, a new radius is applied at once even when the buffer is not
    // playing, and its result is passed on.
    return SoundBuffer_Apply3DParams(buffer, 0);
}

}  // namespace Tovix
