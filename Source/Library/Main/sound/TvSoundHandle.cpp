// Sound handles: the record of handle type "Sound", its creation, release,
// dump and duplication, and the buffers a sound plays through.
#include "TvASyncLoad.h"
#include "TvBase.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvSound.h"

namespace Tovix {

namespace {

// Builds, fills, shares and tears down the records behind sound handles. A plain sound takes its
// record from SoundHandle_Add, its buffers from SoundHandle_CreateBuffers and then its samples
// from SoundHandle_AdoptPcm, which fills the buffers already made, so the order matters.
// Duplicates get buffers of their own but share the sample block through a counted reference. A
// stream sound has one buffer and a set of sources instead, and may play through another sound's
// buffer, which counts it as a user. Release stops a sound, unlinks it and frees what it holds,
// except that a stream still used by others waits for its last user.
const char* const HandleSourcePathSound = "TvSoundHandle.cpp";
constexpr float SOUND_DEFAULT_HEARING_RADIUS = 14.0f;

// Slots that were never created are passed over by their Valid mark, so a caller may give the full
// array size for a partly filled record.
void ReleaseBuffers(SOUND_HANDLE* sound, int count) {
    for (int i = 0; i < count; ++i) {
        if (sound->Buffers[i].Valid) SoundBuffer_Release(&sound->Buffers[i]);
    }
}

// Gives up one share of the sample block; the last holder frees both block and counter. With one
// duplicate the count is 2: the first release brings it to 1 and frees nothing, the second brings
// it to 0.
void DropPcm(SOUND_HANDLE* sound) {
    if (sound->PcmReferenceCount == nullptr) return;
    *sound->PcmReferenceCount -= 1;
    if (*sound->PcmReferenceCount == 0) {
        if (sound->PcmData != nullptr) Memory_Free(sound->PcmData);
        Memory_Free(sound->PcmReferenceCount);
    }
    // Cleared even when other sounds still hold the block, so a second call on this record returns
    // at the top and cannot lower the count twice.
    sound->PcmData = nullptr;
    sound->PcmReferenceCount = nullptr;
}

// Ends the converters and closes the inputs of a stream sound. Each converter is terminated while
// its stream is still open.
void CloseSources(SOUND_HANDLE* sound) {
    for (int i = 0; i < sound->SourceCount; ++i) {
        STREAM_SOUND_FILE& source = sound->Sources[i];
        SoundConvert_Terminate(&source.Converter);
        if (source.MemoryCopy != nullptr) Memory_Free(source.MemoryCopy);
        source.MemoryCopy = nullptr;
        // A source of the file type is closed only if SourceOpened marks it as opened; the other
        // types are closed whenever they carry stream data.
        if (source.Stream.Data != nullptr && (source.DataType != SOUND_DATA_TYPE_FILE || sound->SourceOpened[i])) {
            source.Stream.Functions.Close(source.Stream.Data);
        }
        source.Stream.Data = nullptr;
    }
    sound->SourceCount = 0;
}

// A stream sound leaves the buffer it played through.
void LeaveSharedOwner(SOUND_HANDLE* sound) {
    if (sound->SharedOwner == HANDLE_NONE) return;
    const HANDLE_ID ownerHandle = sound->SharedOwner;
    // Cleared before the owner is touched, so a repeated release of this sound does not take a
    // second user off the owner. The local copy keeps the handle for the lookup and the possible
    // delete below.
    sound->SharedOwner = HANDLE_NONE;
    auto* owner = reinterpret_cast<SOUND_HANDLE*>(Handle_GetInfo(ownerHandle));
    if (owner == nullptr) return;
    owner->UserCount -= 1;
    // Another stream may have become the current user meanwhile; its entry must stay.
    if (owner->CurrentUser == sound->Header.Handle) owner->CurrentUser = HANDLE_NONE;
    // The last user completes a deletion that SoundHandle_Release had put off. An owner nobody has
    // asked to delete stays alive with no users.
    if (owner->UserCount <= 0 && owner->ReleasePending) Handle_Delete(ownerHandle);
}

// Takes the sound off the 3D, playing and delete-after-play lists. The On... flags tell whether a
// node is linked, so they must change together with the list.
void UnlinkFromLists(SOUND_HANDLE* sound) {
    SOUND_SYSTEM_STATE& s = SoundSystemState;
    if (sound->ThreeDFlag) {
        CriticalSection_Lock(&s.ThreeDLock, HandleSourcePathSound, __LINE__);
        HandleList_Remove(&sound->ThreeDListNode);
        CriticalSection_Unlock(&s.ThreeDLock);
        if (sound->OnPlaying3DList) {
            CriticalSection_Lock(&s.Playing3DLock, HandleSourcePathSound, __LINE__);
            HandleList_Remove(&sound->Playing3DNode);
            sound->OnPlaying3DList = 0;
            CriticalSection_Unlock(&s.Playing3DLock);
        }
    }
    if (sound->OnPlayingList) {
        CriticalSection_Lock(&s.PlayingLock, HandleSourcePathSound, __LINE__);
        HandleList_Remove(&sound->PlayingNode);
        sound->OnPlayingList = 0;
        CriticalSection_Unlock(&s.PlayingLock);
    }
    if (sound->OnDeleteAfterPlayList) {
        HandleList_Remove(&sound->DeleteAfterPlayNode);
        sound->OnDeleteAfterPlayList = 0;
    }
}

// Copies the sound's PCM into each of its buffers.
int CopyPcmIntoBuffers(SOUND_HANDLE* sound) {
    for (int i = 0; i < sound->BufferCount; ++i) {
        void* part1 = nullptr;
        void* part2 = nullptr;
        uint32_t bytes1 = 0;
        uint32_t bytes2 = 0;
        SOUND_BUFFER* buffer = &sound->Buffers[i];
        if (SoundBuffer_LockRegion(buffer, 0, sound->PcmBytes, &part1, &bytes1, &part2, &bytes2) != 0) {
            Log_AddTextUTF16(u"サウンドデータの転送に失敗しました_1");
            return -1;
        }
        // The locked region can come back in two pieces, so the second continues in the samples
        // where the first ended. For 1000 bytes split as 600 and 400, part2 is filled from PcmData
        // + 600.
        Base_MemCopy(part1, sound->PcmData, bytes1);
        if (part2 != nullptr) Base_MemCopy(part2, sound->PcmData + bytes1, bytes2);
        if (SoundBuffer_UnlockRegion(buffer, part1, bytes1, part2, bytes2) != 0) {
            Log_AddTextUTF16(u"サウンドデータの転送に失敗しました_2");
            return -1;
        }
    }
    return 0;
}

}  // namespace

// Turns a handle into its record, or null if the type is not set up or the handle is negative or
// of another type. Callers without loader data that run on the main thread also have a pending
// load finished first, so they see a loaded record.
SOUND_HANDLE* SoundHandle_Check(HANDLE_ID handle, void* loaderData) {
    if (!HandleTables[HANDLE_TYPE_SOUND].Initialised || handle < 0 || Handle_GetType(handle) != HANDLE_TYPE_SOUND) {
        return nullptr;
    }
    // A loader passes its own loaderData and so skips the wait; otherwise it would be waiting for
    // the very load it is carrying out.
    if (loaderData == nullptr && ASyncLoad_IsMainThread() && Handle_IsASyncLoading(handle) == 1) {
        const int index = Handle_GetASyncLoadDataIndex(handle);
        // The queued load is pushed forward here before the wait, rather than leaving the main
        // thread to wait for its turn.
        if (index >= 0) ASyncLoad_ProcessDataNow(index);
        Handle_WaitASyncLoad(handle);
    }
    return reinterpret_cast<SOUND_HANDLE*>(Handle_GetInfo(handle));
}

int SoundHandle_InitEntry(HANDLE_HEADER* record) {
    auto* sound = reinterpret_cast<SOUND_HANDLE*>(record);
    for (int i = 0; i < SOUND_CHANNEL_VOLUME_COUNT; ++i) {
        sound->ChannelVolumeDb[i] = 0;
        sound->ChannelVolume255[i] = 255;
    }
    sound->Pan = 0;
    // Stays 0 until SoundHandle_AdoptPcm or SoundHandle_Duplicate sets it from the format's sample
    // rate.
    sound->Frequency = 0;
    sound->HearingRadius3D = SOUND_DEFAULT_HEARING_RADIUS;
    sound->PitchRateFlag = 0;
    sound->RateFactor = 0.0f;
    sound->OnDeleteAfterPlayList = 0;
    sound->FileSourceFlag = 0;
    sound->SourceCount = 0;
    // LeaveSharedOwner takes HANDLE_NONE to mean that no buffer is borrowed, so this has to be set
    // before the record can be released.
    sound->SharedOwner = HANDLE_NONE;
    sound->CurrentUser = HANDLE_NONE;
    return 0;
}

HANDLE_ID SoundHandle_Add(int threeD, int keep, void* loaderData) {
    const HANDLE_ID handle = Handle_Add(HANDLE_TYPE_SOUND, loaderData != nullptr ? 1 : 0, HANDLE_NONE);
    if (handle == HANDLE_NONE) return -1;
    auto* sound = reinterpret_cast<SOUND_HANDLE*>(Handle_GetInfo(handle));
    sound->ThreeDFlag = threeD;
    sound->KeepFlag = keep;
    if (threeD) {
        CriticalSection_Lock(&SoundSystemState.ThreeDLock, HandleSourcePathSound, __LINE__);
        // The tail's predecessor is read inside the lock, since another insertion could change it.
        HandleList_AddTail(SoundSystemState.ThreeDTail.Prev, &sound->ThreeDListNode, handle, sound);
        CriticalSection_Unlock(&SoundSystemState.ThreeDLock);
    }
    return handle;
}

// Returns 0 once the sound's resources are gone and 1 if the record must live on because other
// streams still play through its buffer. In the second case the function has to run again later,
// which LeaveSharedOwner brings about through Handle_Delete.
int SoundHandle_Release(HANDLE_HEADER* record) {
    auto* sound = reinterpret_cast<SOUND_HANDLE*>(record);
    const HANDLE_ID handle = record->Handle;
    if (sound->StreamFlag) {
        StreamSound_Stop(handle, 0);
    } else if (sound->Buffers[0].Valid) {
        SoundHandle_Stop(handle, 0);
    }
    UnlinkFromLists(sound);
    if (!sound->StreamFlag) {
        // Covers the whole array, not just BufferCount, so buffers made before that count was
        // stored are released too.
        ReleaseBuffers(sound, SOUND_BUFFER_MAX);
        DropPcm(sound);
        return 0;
    }
    LeaveSharedOwner(sound);
    // With two users left, the sources and the buffer stay in place here; they are freed on the
    // later pass, when the count has reached 0.
    if (sound->UserCount != 0) {
        sound->ReleasePending = 1;
        return 1;
    }
    CriticalSection_Lock(&SoundSystemState.StreamLock, HandleSourcePathSound, __LINE__);
    HandleList_Remove(&sound->StreamListNode);
    CriticalSection_Unlock(&SoundSystemState.StreamLock);
    CloseSources(sound);
    if (sound->Buffers[0].Valid) SoundBuffer_Release(&sound->Buffers[0]);
    return 0;
}

void SoundHandle_DumpInfo(HANDLE_HEADER* record) {
    auto* sound = reinterpret_cast<SOUND_HANDLE*>(record);
    const SOUND_WAVE_FORMAT& f = sound->Format;
    if (sound->StreamFlag) {
        Log_AddFormatUTF16(u"Handle:0x%08x Type:Stream SamplePerSec:%d BitsPerSample:%d Channels:%d",
                           unsigned(record->Handle), int(f.SamplesPerSec), int(f.BitsPerSample), int(f.Channels));
        return;
    }
    // The sample count is per channel group: 176400 bytes with a BlockAlign of 4 give 44100. A
    // format not yet filled in has a BlockAlign of 0 and is logged as 0 samples.
    const int samples = f.BlockAlign != 0 ? int(sound->PcmBytes / f.BlockAlign) : 0;
    Log_AddFormatUTF16(u"Handle:0x%08x Type:Normal SamplePerSec:%d BitsPerSample:%d Channels:%d Samples:%d",
                       unsigned(record->Handle), int(f.SamplesPerSec), int(f.BitsPerSample), int(f.Channels), samples);
}

// Passes on the keep mark given to SoundHandle_Add unchanged.
int SoundHandle_DeleteAllFilter(HANDLE_HEADER* record) { return reinterpret_cast<SOUND_HANDLE*>(record)->KeepFlag; }

// Creates one buffer for a stream, or up to SOUND_BUFFER_MAX for a plain sound, without writing
// samples into them. With cloneFrom set, the format and bytes arguments are replaced by those of
// the clone, which must not be a stream.
int SoundHandle_CreateBuffers(const SOUND_WAVE_FORMAT* format, uint32_t bytes, int streamFlag, int count,
                              HANDLE_ID handle, HANDLE_ID cloneFrom, void* loaderData) {
    if (!SoundSystem_HasOutput()) return -1;
    SOUND_HANDLE* sound = SoundHandle_Check(handle, loaderData);
    if (sound == nullptr) return -1;
    SOUND_HANDLE* clone = nullptr;
    if (cloneFrom != HANDLE_NONE) {
        clone = SoundHandle_Check(cloneFrom, loaderData);
        if (clone == nullptr || clone->StreamFlag) return -1;
        format = &clone->Format;
        bytes = clone->PcmBytes;
    }
    if (streamFlag) {
        if (SoundBuffer_Create(&sound->Buffers[0], bytes, format, nullptr, 1, 1, sound->ThreeDFlag) != 0) {
            Log_AddTextUTF16(u"ストリーム風サウンドバッファの作成に失敗しました\n");
            return -1;
        }
        sound->BufferCount = 1;
        // From here on SoundHandle_Release treats the record as a stream and removes its
        // StreamListNode, so the flag and the list entry below belong together.
        sound->StreamFlag = 1;
        CriticalSection_Lock(&SoundSystemState.StreamLock, HandleSourcePathSound, __LINE__);
        HandleList_AddTail(SoundSystemState.StreamTail.Prev, &sound->StreamListNode, handle, sound);
        CriticalSection_Unlock(&SoundSystemState.StreamLock);
        return 0;
    }
    if (count > SOUND_BUFFER_MAX) count = SOUND_BUFFER_MAX;
    int made = 0;
    for (int i = 0; i < count; ++i) {
        SOUND_BUFFER* buffer = &sound->Buffers[i];
        int result = -1;
        if (i == 0 && clone == nullptr) {
            result = SoundBuffer_Create(buffer, bytes, format, nullptr, 1, 0, sound->ThreeDFlag);
        } else {
            // Without a clone source, buffer 0 serves as the model for the later ones, which is
            // why it is created first.
            SOUND_BUFFER* from = clone != nullptr ? &clone->Buffers[0] : &sound->Buffers[0];
            result = SoundBuffer_CreateDefault(buffer, from, sound->ThreeDFlag);
            // If the first buffer cannot be cloned, a fresh one of the same format and size is
            // tried. A later buffer gets no second try: the loop ends and the sound makes do with
            // those it has. For a count of 3 where the third fails, BufferCount becomes 2 and the
            // call still succeeds.
            if (result != 0 && i == 0) {
                result = SoundBuffer_Create(buffer, bytes, format, nullptr, 1, 0, sound->ThreeDFlag);
            } else if (result != 0) {
                break;
            }
        }
        if (result != 0) {
            ReleaseBuffers(sound, made);
            Log_AddTextUTF16(u"DirectSoundBuffer の作成に失敗しました\n");
            return -1;
        }
        made += 1;
    }
    sound->BufferCount = made;
    return 0;
}

// Makes a new handle with the same samples and its own buffers. Streams are refused. Fewer buffers
// than asked for are accepted as long as there is at least one.
HANDLE_ID SoundHandle_Duplicate(HANDLE_ID handle, int bufferCount) {
    SOUND_HANDLE* source = SoundHandle_Check(handle, nullptr);
    if (source == nullptr || source->StreamFlag) return -1;
    const HANDLE_ID copy = SoundHandle_Add(source->ThreeDFlag, source->KeepFlag, nullptr);
    if (copy == HANDLE_NONE) return -1;
    auto* sound = reinterpret_cast<SOUND_HANDLE*>(Handle_GetInfo(copy));
    sound->Format = source->Format;
    sound->PcmBytes = source->PcmBytes;
    sound->PcmData = source->PcmData;
    sound->PcmReferenceCount = source->PcmReferenceCount;
    // The share is counted as soon as the pointers are copied, so that DropPcm on either sound
    // leaves the block to the other.
    if (sound->PcmReferenceCount != nullptr) *sound->PcmReferenceCount += 1;
    // A 3D sound gets a single buffer whatever was asked; otherwise the request is capped at
    // SOUND_BUFFER_MAX.
    const int count = source->ThreeDFlag ? 1 : bufferCount > SOUND_BUFFER_MAX ? SOUND_BUFFER_MAX : bufferCount;
    // Clones of the source's first buffer: the PCM block is shared.
    int made = 0;
    for (int i = 0; i < count; ++i) {
        if (SoundBuffer_CreateDefault(&sound->Buffers[i], &source->Buffers[0], sound->ThreeDFlag) != 0) break;
        made += 1;
    }
    sound->BufferCount = made;
    if (made == 0) {
        Log_AddTextUTF16(u"複製サウンドの DirectSoundBuffer の作成に失敗しました\n");
        Handle_Delete(copy);
        return -1;
    }
    sound->Frequency = int(sound->Format.SamplesPerSec);
    sound->PitchRateFlag = source->PitchRateFlag;
    sound->RateFactor = source->RateFactor;
    if (CopyPcmIntoBuffers(sound) != 0) {
        Handle_Delete(copy);
        return -1;
    }
    return copy;
}

// Makes a loaded PCM block the sound's own and copies it into the buffers.
int SoundHandle_AdoptPcm(SOUND_HANDLE* sound, const SOUND_WAVE_FORMAT* format, uint8_t* pcm, uint32_t bytes) {
    auto* count = static_cast<uint32_t*>(Memory_Alloc(sizeof(uint32_t), HandleSourcePathSound, __LINE__));
    if (count == nullptr) {
        Log_AddTextUTF16(u"サウンドデータの参照数を保存するメモリ領域の確保に失敗しました");
        // Ownership of pcm passes to this function at the call, so it is freed here on failure. If
        // the copy at the end fails instead, the sound already holds the block and its release
        // frees it; the caller must free it in neither case.
        Memory_Free(pcm);
        return -1;
    }
    sound->Frequency = int(format->SamplesPerSec);
    sound->Format = *format;
    sound->PcmData = pcm;
    sound->PcmBytes = bytes;
    *count = 1;
    sound->PcmReferenceCount = count;
    // Fills the first BufferCount buffers, so they must exist by now and hold at least PcmBytes.
    return CopyPcmIntoBuffers(sound);
}

}  // namespace Tovix
