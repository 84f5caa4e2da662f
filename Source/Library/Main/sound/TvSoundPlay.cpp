// Playback control on sound handles: play and stop, volume, pan, frequency,
// positions and lengths, and loop points (which make a stream sound).
#include <cmath>
#include <cstdint>

#include "TvLog.h"
#include "TvSound.h"
#include "TvSoundShared.h"
#include "TvThread.h"
#include "TvWindow.h"

namespace Tovix {

namespace {

const char* const PlaySourcePath = "TvSoundPlay.cpp";
constexpr int SOUND_DB_FACTOR_NEW = 50;
constexpr int SOUND_DB_FACTOR_OLD = 10;

// Read at each conversion, so a change of curve affects later conversions and leaves decibel
// values already stored as they are.
int CurveFactor() { return SoundSystemState.OldVolumeCurve ? SOUND_DB_FACTOR_OLD : SOUND_DB_FACTOR_NEW; }

using SoundShared::ClampPan;

// The frequency given to a buffer: scaled on a sound made by pitch processing.
int BufferFrequency(const SOUND_HANDLE* sound, int frequency) {
    // The handle keeps the unscaled frequency; only the buffers get the scaled one. With a factor
    // of 0.5, 44100 becomes 22050.
    if (!sound->PitchRateFlag) return frequency;
    return int(float(frequency) * sound->RateFactor);
}

}  // namespace

// The two flags keep a sound that is started again from being linked twice through the same node.
// Each list has its own lock, and the first is released before the second is taken, so the two are
// never held together.
void SoundHandle_JoinPlayingLists(SOUND_HANDLE* sound) {
    SOUND_SYSTEM_STATE& s = SoundSystemState;
    if (sound->ThreeDFlag && !sound->OnPlaying3DList) {
        CriticalSection_Lock(&s.Playing3DLock, PlaySourcePath, __LINE__);
        HandleList_AddTail(s.Playing3DTail.Prev, &sound->Playing3DNode, sound->Header.Handle, sound);
        sound->OnPlaying3DList = 1;
        CriticalSection_Unlock(&s.Playing3DLock);
    }
    if (!sound->OnPlayingList) {
        CriticalSection_Lock(&s.PlayingLock, PlaySourcePath, __LINE__);
        HandleList_AddTail(s.PlayingTail.Prev, &sound->PlayingNode, sound->Header.Handle, sound);
        sound->OnPlayingList = 1;
        CriticalSection_Unlock(&s.PlayingLock);
    }
}

// The handle's settings handed to one buffer before it plays.
void SoundHandle_CopySettingsInto(SOUND_HANDLE* sound, SOUND_BUFFER* buffer) {
    for (int channel = 0; channel < SOUND_CHANNEL_VOLUME_COUNT; ++channel) {
        SoundBuffer_ChangeChannelVolume(buffer, channel, sound->ChannelVolumeDb[channel]);
    }
    SoundBuffer_ChangePan(buffer, ClampPan(sound->Pan));
    SoundBuffer_ChangeFrequency(buffer, BufferFrequency(sound, sound->Frequency));
    if (sound->ThreeDFlag) {
        SoundBuffer_Place3D(buffer, sound->Position3D);
        SoundBuffer_SetHearingRadius(buffer, sound->HearingRadius3D);
        SoundBuffer_SetVelocity3D(buffer, sound->Velocity3D);
        // Applied last, so that one call takes in the position, radius and velocity set above.
        if (buffer->ThreeD && buffer->Valid && buffer->ThreeDDirty) SoundBuffer_Apply3DParams(buffer, 0);
    }
}

// Blocks the caller but keeps messages pumped. It ends when the pump returns nonzero or the sound
// no longer reports 1, so a handle that fails its check, which reports -1, ends the wait too.
void SoundHandle_WaitWhilePlaying(HANDLE_ID handle) {
    for (;;) {
        if (System_PumpMessagesCore() != 0 || SoundHandle_IsPlaying(handle) != 1) break;
        Thread_Sleep(1);
    }
}

namespace {

// Picks the next buffer in turn; 1 when the play ends here (it plays and
// the top flag is clear), 0 to start it, -1 when it is not valid.
int ApplyPlayParams(SOUND_HANDLE* sound, int topFlag) {
    uint32_t position = 0;
    // Read before moving on: when the top flag is clear, the next buffer continues from where this
    // one stands.
    SoundBuffer_ReadCursor(&sound->Buffers[sound->CurrentBuffer], &position, nullptr);
    // Three buffers are used in the order 0, 1, 2, 0. With a single buffer the index stays at 0
    // and the same buffer is played again.
    sound->CurrentBuffer = sound->CurrentBuffer + 1 < sound->BufferCount ? sound->CurrentBuffer + 1 : 0;
    SOUND_BUFFER* buffer = &sound->Buffers[sound->CurrentBuffer];
    if (!buffer->Valid) return -1;
    if (SoundBuffer_QueryPlaying(buffer) == 1) {
        if (!topFlag) return 1;
        SoundBuffer_Halt(buffer, 1);
    }
    // Only a flag of exactly 1 rewinds. Any other nonzero value still halts a playing buffer
    // above, but starts from the old position.
    SoundBuffer_SeekBytes(buffer, topFlag == 1 ? 0 : position);
    SoundHandle_CopySettingsInto(sound, buffer);
    return 0;
}

// Gives the buffer the getters read from. For a stream that is its resolved output buffer, or null
// when resolving fails, so callers must check for null.
SOUND_BUFFER* OutputOrCurrentBuffer(SOUND_HANDLE* sound) {
    if (sound->StreamFlag) {
        SOUND_BUFFER* buffer = nullptr;
        return StreamSound_ResolveOutputBuffer(sound->Header.Handle, sound, &buffer, 0) == 0 ? buffer : nullptr;
    }
    return &sound->Buffers[sound->CurrentBuffer];
}

// The loop operations hold the Sound type's lock for their whole run.
struct SOUND_TYPE_LOCK {
    // Tied to scope so that each early return in the loop operations also releases the lock.
    SOUND_TYPE_LOCK() { SoundSystem_LockSoundType(PlaySourcePath, __LINE__); }
    ~SOUND_TYPE_LOCK() { SoundSystem_UnlockSoundType(); }
};

// Checks a loop value and turns a normal sound into a stream sound; the
// stream's record, or null.
SOUND_HANDLE* PrepareLoopChange(int64_t value, HANDLE_ID handle, void* loaderData) {
    // Only the checks happen here; the conversion is in EnsureStream. A value of -1 passes as the
    // request to clear a point. If the length cannot be read it is -1, and then the comparison
    // with the length refuses every value, -1 included.
    SOUND_HANDLE* sound = SoundHandle_Check(handle, loaderData);
    if (sound == nullptr || value < -1) return nullptr;
    const int64_t length = SoundHandle_GetLengthSamples(handle, loaderData);
    if (value >= length) return nullptr;
    return sound;
}

SOUND_HANDLE* EnsureStream(HANDLE_ID handle, void* loaderData) {
    SOUND_HANDLE* sound = SoundHandle_Check(handle, loaderData);
    if (sound == nullptr) return nullptr;
    if (sound->StreamFlag) return sound;
    // Not on a loader thread: the conversion deletes and remakes the handle.
    if (loaderData != nullptr) return nullptr;
    if (SoundHandle_ConvertToStream(handle) != 0) return nullptr;
    // The record must be looked up again, since a pointer taken before the conversion no longer
    // belongs to the handle. Callers must go on with the pointer returned here.
    return SoundHandle_Check(handle, loaderData);
}

}  // namespace

// The result is in hundredths of a decibel. Volume 255 gives 0; 128 gives -1496 with the new
// factor and -299 with the old one. Zero is answered first because its logarithm is minus
// infinity. Values above 255 are not capped and come out positive.
int Sound_Volume255ToDb(int volume) {
    if (volume < 0) volume = 0;
    if (volume == 0) return SOUND_VOLUME_SILENT;
    const double db = std::trunc(std::log10(double(volume) / 255.0) * CurveFactor() * 100.0);
    return db < SOUND_VOLUME_SILENT ? SOUND_VOLUME_SILENT : int(db);
}

// value x multiplier / divisor, truncated toward zero, without the product
// overflowing for any divisor and multiplier below 2^31.
int64_t MulDivTruncate(int64_t value, int64_t multiplier, int64_t divisor) {
    const bool negative = value < 0;
    // Subtracting in unsigned arithmetic gives the right magnitude even for the lowest int64_t,
    // whose negation does not fit the signed type.
    const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    const uint64_t whole = magnitude / uint64_t(divisor);
    const uint64_t rest = magnitude % uint64_t(divisor);
    // Splitting off the whole part keeps the result exact, and the remainder's product stays below
    // 2^62. For 1500 ms at 44100 Hz the whole part is 1 and the rest 500: 44100 + 500 * 44100 /
    // 1000 = 66150. The divisor must not be zero.
    const uint64_t result = whole * uint64_t(multiplier) + rest * uint64_t(multiplier) / uint64_t(divisor);
    return negative ? -int64_t(result) : int64_t(result);
}

// A rate of zero or less gives -1. Fractions are dropped, so a round trip can lose time: 1 ms at
// 44100 Hz is 44 samples, and 44 samples convert back to 0 ms.
int64_t Sound_MsToSamples(int rate, int64_t ms) {
    if (rate <= 0) return -1;
    return MulDivTruncate(ms, rate, 1000);
}

int64_t Sound_SamplesToMs(int rate, int64_t samples) {
    if (rate <= 0) return -1;
    return MulDivTruncate(samples, 1000, rate);
}

// Starts the next buffer in turn, so a sound with several buffers can overlap itself. Stream
// sounds go to StreamSound_Play instead.
int SoundHandle_Play(HANDLE_ID handle, int playType, int topFlag) {
    if (!SoundSystem_HasOutput()) return -1;
    // Waits before the handle is checked, so that no record pointer is held across the wait.
    if (!WindowState.Active) Window_WaitWhileInactive();
    SOUND_HANDLE* sound = SoundHandle_Check(handle, nullptr);
    if (sound == nullptr) return -1;
    if (sound->StreamFlag) return StreamSound_Play(handle, playType, topFlag);
    if (sound->BufferCount <= 0) return -1;
    const int chosen = ApplyPlayParams(sound, topFlag);
    // The chosen buffer is already playing and may not be restarted; leaving it alone counts as
    // success.
    if (chosen == 1) return 0;
    if (chosen != 0) return -1;
    if (SoundBuffer_Start(&sound->Buffers[sound->CurrentBuffer], playType == SOUND_PLAY_LOOP ? 1 : 0) != 0) return -1;
    // Joins the lists only after the buffer has started, so a failed start adds nothing to them.
    SoundHandle_JoinPlayingLists(sound);
    if (playType == SOUND_PLAY_WAIT) SoundHandle_WaitWhilePlaying(handle);
    return 0;
}

// With endAfterPass set, looping buffers play to the end of their data; otherwise they are halted
// at once. All buffers are handled, since several may be sounding together.
int SoundHandle_Stop(HANDLE_ID handle, int endAfterPass) {
    if (!SoundSystem_HasOutput()) return -1;
    SOUND_HANDLE* sound = SoundHandle_Check(handle, nullptr);
    if (sound == nullptr) return -1;
    if (sound->StreamFlag) return StreamSound_Stop(handle, endAfterPass);
    for (int i = 0; i < sound->BufferCount; ++i) {
        SOUND_BUFFER* buffer = &sound->Buffers[i];
        // Cleared even for buffers that are not playing now: a paused buffer would otherwise still
        // count as playing in SoundHandle_IsPlaying.
        if (!endAfterPass) {
            sound->PauseFlags[i] = 0;
            sound->WasPlayingFlags[i] = 0;
        }
        const int playing = SoundBuffer_QueryPlaying(buffer);
        if (playing < 0) return -1;
        if (playing != 1) continue;
        // Mixed here: the buffer plays to its end and stops.
        if (endAfterPass) {
            // SoundVoice_RunPass looks at this flag when its cursor reaches the end of the data,
            // and halts the buffer there instead of wrapping.
            buffer->LoopFlag = 0;
        } else {
            SoundBuffer_Halt(buffer, 1);
        }
    }
    return 0;
}

int SoundHandle_IsPlaying(HANDLE_ID handle) {
    if (!SoundSystem_HasOutput()) return -1;
    SOUND_HANDLE* sound = SoundHandle_Check(handle, nullptr);
    if (sound == nullptr) return -1;
    if (sound->StreamFlag) return StreamSound_IsPlaying(handle);
    for (int i = 0; i < sound->BufferCount; ++i) {
        // A paused buffer is judged by whether it was playing when paused, not by its present
        // state. A sound paused in mid-play therefore still counts as playing, and
        // SoundHandle_WaitWhilePlaying keeps waiting for it.
        if (sound->PauseFlags[i]) {
            if (sound->WasPlayingFlags[i]) return 1;
            continue;
        }
        if (SoundBuffer_QueryPlaying(&sound->Buffers[i]) != 0) return 1;
    }
    return 0;
}

// Sets every buffer now and keeps the value on the handle in both scales, because
// SoundHandle_CopySettingsInto hands the decibel values to a buffer again at each play.
int SoundHandle_SetVolume255(int volume, HANDLE_ID handle) {
    if (!SoundSystem_HasOutput()) return -1;
    SOUND_HANDLE* sound = SoundHandle_Check(handle, nullptr);
    if (sound == nullptr) return -1;
    if (volume < 0) volume = 0;
    const int db = Sound_Volume255ToDb(volume);
    for (int i = 0; i < sound->BufferCount; ++i) SoundBuffer_ChangeChannelVolumes(&sound->Buffers[i], db);
    for (int channel = 0; channel < SOUND_CHANNEL_VOLUME_COUNT; ++channel) {
        sound->ChannelVolume255[channel] = volume;
        sound->ChannelVolumeDb[channel] = db;
    }
    return 0;
}

// The value is in hundredths of a decibel raised by 10000: 10000 is full volume and 8000 is 20 dB
// lower. SoundHandle_GetChannelVolume adds the same 10000 back.
int SoundHandle_SetVolumeDb(int value, HANDLE_ID handle) {
    if (!SoundSystem_HasOutput()) return -1;
    SOUND_HANDLE* sound = SoundHandle_Check(handle, nullptr);
    if (sound == nullptr) return -1;
    int db = value - 10000;
    if (db < SOUND_VOLUME_SILENT) db = SOUND_VOLUME_SILENT;
    for (int i = 0; i < sound->BufferCount; ++i) SoundBuffer_ChangeChannelVolumes(&sound->Buffers[i], db);
    // Runs the curve of Sound_Volume255ToDb backwards: -1496 with the new factor gives about
    // 128.5, cut to 128. The divisor just under 1 lifts the result slightly, so a value that
    // rounding left a hair below a whole number is not cut to the one before.
    const int v255 = int(std::trunc(256.0 * std::pow(10.0, (double(db) / CurveFactor()) / 100.0) / 0.9999999999));
    for (int channel = 0; channel < SOUND_CHANNEL_VOLUME_COUNT; ++channel) {
        sound->ChannelVolumeDb[channel] = db;
        sound->ChannelVolume255[channel] = v255;
    }
    return 0;
}

int SoundHandle_GetChannelVolume(int channel, HANDLE_ID handle) {
    if (!SoundSystem_HasOutput()) return -1;
    SOUND_HANDLE* sound = SoundHandle_Check(handle, nullptr);
    if (sound == nullptr) return -1;
    // The answer comes from the buffer, not from the volume stored on the handle. Pan and
    // frequency are read the same way.
    SOUND_BUFFER* buffer = OutputOrCurrentBuffer(sound);
    int volume = 0;
    if (buffer == nullptr || SoundBuffer_ReadChannelVolume(buffer, channel, &volume) != 0) return -1;
    return volume + 10000;
}

int SoundHandle_SetPan(int pan, HANDLE_ID handle) {
    if (!SoundSystem_HasOutput()) return -1;
    SOUND_HANDLE* sound = SoundHandle_Check(handle, nullptr);
    if (sound == nullptr) return -1;
    // Clamped before it is stored, so the handle and its buffers hold the same pan.
    pan = ClampPan(pan);
    for (int i = 0; i < sound->BufferCount; ++i) SoundBuffer_ChangePan(&sound->Buffers[i], pan);
    sound->Pan = pan;
    return 0;
}

int SoundHandle_GetPan(HANDLE_ID handle) {
    if (!SoundSystem_HasOutput()) return -1;
    SOUND_HANDLE* sound = SoundHandle_Check(handle, nullptr);
    if (sound == nullptr) return -1;
    SOUND_BUFFER* buffer = OutputOrCurrentBuffer(sound);
    int pan = 0;
    if (buffer == nullptr || SoundBuffer_ReadPan(buffer, &pan) != 0) return -1;
    return pan;
}

// Both -1 and 0 ask for the normal speed, and 0 is what gets stored; SoundVoice_FrequencyRatio
// answers 1 for it.
int SoundHandle_SetFrequency(int frequency, HANDLE_ID handle) {
    if (!SoundSystem_HasOutput()) return -1;
    SOUND_HANDLE* sound = SoundHandle_Check(handle, nullptr);
    if (sound == nullptr) return -1;
    if (frequency == -1) frequency = 0;
    for (int i = 0; i < sound->BufferCount; ++i) {
        SoundBuffer_ChangeFrequency(&sound->Buffers[i], BufferFrequency(sound, frequency));
    }
    // Stored without the pitch factor, since SoundHandle_CopySettingsInto applies it again at each
    // play; a scaled value here would be scaled twice.
    sound->Frequency = frequency;
    return 0;
}

int SoundHandle_GetFrequency(HANDLE_ID handle) {
    if (!SoundSystem_HasOutput()) return -1;
    SOUND_HANDLE* sound = SoundHandle_Check(handle, nullptr);
    if (sound == nullptr) return -1;
    SOUND_BUFFER* buffer = OutputOrCurrentBuffer(sound);
    int frequency = 0;
    if (buffer == nullptr || SoundBuffer_ReadFrequency(buffer, &frequency) != 0) return -1;
    // On a sound with PitchRateFlag this is the buffer's own frequency; it is not divided back by
    // RateFactor.
    return frequency;
}

int64_t SoundHandle_GetPlayPositionBytes(HANDLE_ID handle) {
    if (!SoundSystem_HasOutput()) return -1;
    SOUND_HANDLE* sound = SoundHandle_Check(handle, nullptr);
    if (sound == nullptr) return -1;
    if (sound->StreamFlag) return StreamSound_GetPlayedBytes(handle);
    uint32_t position = 0;
    // CurrentBuffer is the one chosen by the latest play, so with overlapping plays the position
    // is that of the newest.
    if (SoundBuffer_ReadCursor(&sound->Buffers[sound->CurrentBuffer], &position, nullptr) != 0) return -1;
    return position;
}

int64_t SoundHandle_GetPlayTimeMs(HANDLE_ID handle) {
    if (!SoundSystem_HasOutput()) return -1;
    SOUND_HANDLE* sound = SoundHandle_Check(handle, nullptr);
    if (sound == nullptr) return -1;
    if (sound->StreamFlag) return StreamSound_GetPlayTimeMs(handle);
    uint32_t position = 0;
    if (SoundBuffer_ReadCursor(&sound->Buffers[sound->CurrentBuffer], &position, nullptr) != 0) return -1;
    // Bytes become samples, then time: 88200 bytes with a block of 4 are 22050 samples, or 500 ms
    // at 44100 Hz.
    return Sound_SamplesToMs(int(sound->Format.SamplesPerSec), position / sound->Format.BlockAlign);
}

int SoundHandle_SetPlayPositionBytes(int64_t bytes, HANDLE_ID handle) {
    if (!SoundSystem_HasOutput()) return -1;
    SOUND_HANDLE* sound = SoundHandle_Check(handle, nullptr);
    if (sound == nullptr) return -1;
    if (sound->StreamFlag) return StreamSound_SetPlayPositionBytes(bytes, handle);
    // Moves only the current buffer. A later play with the top flag clear reads this buffer's
    // cursor before switching, so the position set here carries over to the next buffer. The byte
    // position is narrowed to 32 bits.
    return SoundBuffer_SeekBytes(&sound->Buffers[sound->CurrentBuffer], uint32_t(bytes));
}

int SoundHandle_SetPlayPositionMs(int64_t ms, HANDLE_ID handle) {
    if (!SoundSystem_HasOutput()) return -1;
    SOUND_HANDLE* sound = SoundHandle_Check(handle, nullptr);
    if (sound == nullptr) return -1;
    if (sound->StreamFlag) return StreamSound_SetPlayPositionMs(ms, handle);
    const int64_t samples = Sound_MsToSamples(int(sound->Format.SamplesPerSec), ms);
    // Catches both an unusable rate and a negative time, which would otherwise wrap to a huge
    // position in the unsigned cast.
    if (samples < 0) return -1;
    return SoundHandle_SetPlayPositionBytes(samples * sound->Format.BlockAlign, handle);
}

// Counts samples per channel, since a block holds one sample of each channel. A stream gives its
// recorded total, a normal sound its PCM size divided by the block size. A StreamFlag other than 0
// or 1 gives -1.
int64_t SoundHandle_GetLengthSamples(HANDLE_ID handle, void* loaderData) {
    if (!SoundSystem_HasOutput()) return -1;
    SOUND_HANDLE* sound = SoundHandle_Check(handle, loaderData);
    if (sound == nullptr) return -1;
    if (sound->StreamFlag == 1) return sound->TotalSamples;
    if (sound->StreamFlag != 0 || sound->Format.BlockAlign == 0) return -1;
    return sound->PcmBytes / sound->Format.BlockAlign;
}

int64_t SoundHandle_GetLengthMs(HANDLE_ID handle) {
    SOUND_HANDLE* sound = SoundHandle_Check(handle, nullptr);
    if (sound == nullptr) return -1;
    const int64_t samples = SoundHandle_GetLengthSamples(handle, nullptr);
    // Must come before the conversion: -1 samples would convert to 0 ms and the failure would look
    // like an empty sound.
    if (samples < 0) return -1;
    return Sound_SamplesToMs(int(sound->Format.SamplesPerSec), samples);
}

// Setting a start point also turns on endless looping, and turns a normal sound into a stream
// first if needed. Passing -1 clears the start point and the loop count. The sample must lie below
// the sound's length.
int StreamSound_SetLoopStartPoint(int64_t samples, HANDLE_ID handle, void* loaderData) {
    SOUND_TYPE_LOCK lock;
    SOUND_HANDLE* sound = PrepareLoopChange(samples, handle, loaderData);
    if (sound == nullptr) return -1;
    if (samples == -1) {
        // A normal sound has no loop to clear.
        if (sound->StreamFlag) {
            sound->Sources[0].LoopStart = 0;
            sound->Sources[0].LoopCount = 0;
        }
        return 0;
    }
    // The record from the check above may be replaced by the conversion, so the pointer is
    // overwritten here.
    sound = EnsureStream(handle, loaderData);
    if (sound == nullptr) return -1;
    // Loop points are kept on the first source only, so a sound joined from several files is
    // refused.
    if (sound->SourceCount > 1) {
        Log_AddTextUTF16(u"二つ以上の音声ファイルから作成されたサウンドハンドルにループポイントを指定する事は出来ません\n");
        return -1;
    }
    sound->Sources[0].LoopStart = samples;
    // The converter keeps its own loop target, which has to agree with LoopStart.
    SoundConvert_SetLoopBackTarget(&sound->Sources[0].Converter, samples);
    sound->Sources[0].LoopCount = STREAM_LOOP_FOREVER;
    return 0;
}

// Sets where the loop turns back, with -1 for no end point. Unlike the start point it leaves the
// loop count alone, so an end point by itself does not make the sound loop.
int StreamSound_SetLoopEndPoint(int64_t samples, HANDLE_ID handle, void* loaderData) {
    SOUND_TYPE_LOCK lock;
    SOUND_HANDLE* sound = PrepareLoopChange(samples, handle, loaderData);
    if (sound == nullptr) return -1;
    if (samples == -1) {
        if (sound->StreamFlag) sound->Sources[0].LoopEnd = -1;
        return 0;
    }
    sound = EnsureStream(handle, loaderData);
    if (sound == nullptr) return -1;
    if (sound->SourceCount > 1) {
        Log_AddTextUTF16(u"二つ以上の音声ファイルから作成されたサウンドハンドルにループ開始位置を指定する事は出来ません\n");
        return -1;
    }
    sound->Sources[0].LoopEnd = samples;
    // Data past the new end may already be decoded. With 4-byte blocks and an end at sample 50000
    // the limit is byte 200000; if 400000 bytes are decoded, the stream seeks to its played
    // position so that decoding is redone under the new end.
    if (sound->CurrentSource == 0 && sound->DecodedBytes > samples * sound->Format.BlockAlign) {
        // Brings PlayedBytes up to date first, because the seek below goes to that position.
        StreamSound_UpdatePlayedBytes(handle, -1, loaderData);
        StreamSound_Seek(sound->PlayedBytes, handle, loaderData);
    }
    return 0;
}

int SoundHandle_SetLoopStartPoint(int64_t samples, HANDLE_ID handle) {
    // The null loader data allows a normal sound to be converted to a stream; EnsureStream refuses
    // that on a loader thread.
    return StreamSound_SetLoopStartPoint(samples, handle, nullptr);
}

int SoundHandle_SetLoopEndPoint(int64_t samples, HANDLE_ID handle) {
    return StreamSound_SetLoopEndPoint(samples, handle, nullptr);
}

int SoundHandle_SetLoopStartPointMsInternal(int64_t ms, HANDLE_ID handle, void* loaderData) {
    SOUND_HANDLE* sound = SoundHandle_Check(handle, loaderData);
    if (sound == nullptr) return -1;
    // The clearing value -1 must bypass the conversion: at 44100 Hz it would become -44 samples,
    // which the loop check refuses.
    const int64_t samples = ms == -1 ? -1 : Sound_MsToSamples(int(sound->Format.SamplesPerSec), ms);
    // Tells a failed conversion, or a negative time, apart from the -1 that was asked for;
    // otherwise either could clear the loop.
    if (ms != -1 && samples < 0) return -1;
    return StreamSound_SetLoopStartPoint(samples, handle, loaderData);
}

int SoundHandle_SetLoopEndPointMsInternal(int64_t ms, HANDLE_ID handle, void* loaderData) {
    SOUND_HANDLE* sound = SoundHandle_Check(handle, loaderData);
    if (sound == nullptr) return -1;
    // Same handling of -1 as for the start point.
    const int64_t samples = ms == -1 ? -1 : Sound_MsToSamples(int(sound->Format.SamplesPerSec), ms);
    if (ms != -1 && samples < 0) return -1;
    return StreamSound_SetLoopEndPoint(samples, handle, loaderData);
}

int SoundHandle_SetLoopStartPointMs(int64_t ms, HANDLE_ID handle) {
    return SoundHandle_SetLoopStartPointMsInternal(ms, handle, nullptr);
}

// The start goes first, so any conversion to a stream happens there and the end point finds a
// stream. The lock is released between the two steps. If the end point is refused, the start point
// already set stays in force.
int SoundHandle_SetLoopRangeSamples(int64_t start, int64_t end, HANDLE_ID handle, void* loaderData) {
    if (!(start < end)) return -1;
    if (StreamSound_SetLoopStartPoint(start, handle, loaderData) != 0) return -1;
    return StreamSound_SetLoopEndPoint(end, handle, loaderData);
}

// The order is checked in milliseconds, then each point is converted by itself: 1000 to 2000 ms at
// 44100 Hz becomes samples 44100 to 88200. As with samples, a refused end leaves the new start in
// place.
int SoundHandle_SetLoopRangeMs(int64_t start, int64_t end, HANDLE_ID handle, void* loaderData) {
    if (!(start < end)) return -1;
    if (SoundHandle_SetLoopStartPointMsInternal(start, handle, loaderData) != 0) return -1;
    return SoundHandle_SetLoopEndPointMsInternal(end, handle, loaderData);
}

}  // namespace Tovix
