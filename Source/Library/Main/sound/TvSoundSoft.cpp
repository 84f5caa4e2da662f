// Soft sounds: PCM held in memory under handle type "SoftSound", made from a
// format or decoded from a file or image; and soft-sound players, whose 1 s
// ring buffer the engine keeps fed from their queued PCM.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "TvASyncLoad.h"
#include "TvBase.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvSound.h"
#include "TvSystem.h"
#include "TvWindow.h"

namespace Tovix {

namespace {

const char* const SoftSourcePath = "TvSoundSoft.cpp";
constexpr size_t SOFT_FULL_PATH_BYTES = 2048;
constexpr uint8_t SOFT_SILENCE_8BIT = 127;

// Scope guard for the SoftSound table's lock. It is what keeps the player list and each player's
// ring state consistent between the feeding walk and calls that add data, start, stop or release,
// so code that touches them has to hold one of these. Copying is deleted because a copy would
// unlock twice.
struct SOFT_TYPE_LOCK {
    SOFT_TYPE_LOCK() { CriticalSection_Lock(&HandleTables[HANDLE_TYPE_SOFTSOUND].Lock, SoftSourcePath, __LINE__); }
    ~SOFT_TYPE_LOCK() { CriticalSection_Unlock(&HandleTables[HANDLE_TYPE_SOFTSOUND].Lock); }
    SOFT_TYPE_LOCK(const SOFT_TYPE_LOCK&) = delete;
    SOFT_TYPE_LOCK& operator=(const SOFT_TYPE_LOCK&) = delete;
};

// Rounds a byte count up to whole blocks; despite its name it takes and returns bytes. With 4-byte
// blocks, 5513 becomes 5516 and 5512 stays 5512.
int64_t CeilFrames(int64_t bytes, int64_t blockAlign) { return (bytes + blockAlign - 1) / blockAlign * blockAlign; }

// The handle's record, finishing a pending load first when asked.
SOFT_SOUND* SoftRecord(HANDLE_ID handle, bool finishLoad) {
    // A closed table, a negative handle or a handle of another type gives null, so callers need
    // just the one null test before using the record.
    if (!HandleTables[HANDLE_TYPE_SOFTSOUND].Initialised || handle < 0 ||
        Handle_GetType(handle) != HANDLE_TYPE_SOFTSOUND) {
        return nullptr;
    }
    // Finishing a load is limited to the main thread. A load still queued is run here at once,
    // then the wait covers one that is already under way. Callers that are part of the load itself
    // pass false, since they would otherwise wait for themselves.
    if (finishLoad && ASyncLoad_IsMainThread() && Handle_IsASyncLoading(handle) == 1) {
        const int index = Handle_GetASyncLoadDataIndex(handle);
        if (index >= 0) ASyncLoad_ProcessDataNow(index);
        Handle_WaitASyncLoad(handle);
    }
    return reinterpret_cast<SOFT_SOUND*>(Handle_GetInfo(handle));
}

HANDLE_ID AddSoftHandle() {
    if (!SoundSystemState.Initialised) return -1;
    // Unless the program is set to run in the background, creating a handle blocks here while the
    // window is inactive.
    if (!Window_GetAlwaysRunFlag()) Window_WaitWhileInactive();
    return Handle_Add(HANDLE_TYPE_SOFTSOUND, 0, HANDLE_NONE);
}

// Last act of both async steps. The result goes into the handle's header, since the caller got its
// handle back long before, and a failure marks the handle for deletion. The load count has to drop
// on every path, or waiters on the handle would never be released.
void FinishSoftLoad(HANDLE_ID handle, int result) {
    if (HANDLE_HEADER* header = Handle_GetInfo(handle)) {
        header->OwnerValue = result;
        if (result < 0) header->DeleteRequest = 1;
    }
    Handle_DecASyncLoadCount(handle);
}

// Appends bytes at the ring's end, in two copies when they cross the top. With a capacity of 100
// and End at 90, 30 bytes go as 10 at offset 90 and 20 at offset 0, leaving End at 20. The room
// must already be reserved: nothing here compares the bytes with the free space, and one
// subtraction is enough only while they fit the capacity.
void WriteRing(RING_BUFFER* ring, const uint8_t* data, int bytes) {
    // End may rest exactly on the capacity, which means the same place as offset 0.
    int end = ring->End == ring->Capacity ? 0 : ring->End;
    const int first = end + bytes > ring->Capacity ? ring->Capacity - end : bytes;
    Base_MemCopy(ring->Data + end, data, size_t(first));
    if (first < bytes) Base_MemCopy(ring->Data, data + first, size_t(bytes - first));
    end += bytes;
    if (end >= ring->Capacity) end -= ring->Capacity;
    ring->End = end;
    ring->DataSize += bytes;
}

// Silence is 127 for 8-bit samples and zero bytes for every other width.
void FillSilence(const SOFT_SOUND* player, uint8_t* at, uint32_t bytes) {
    Base_MemFill(at, player->BitsPerSample == 8 ? SOFT_SILENCE_8BIT : 0, bytes);
}

// P within the G bytes behind W.
bool InRefillWindow(int64_t p, int64_t d, int64_t w) {
    // The window runs from D up to W. When D has wrapped it lies in two pieces: with a 1000-byte
    // buffer, W at 50 and a gap of 100, D is 950, so a cursor at 970 or 20 is inside and one at
    // 500 is not.
    if (d < w) return d <= p && p <= w;
    if (d > w) return !(w < p && p < d);
    return true;
}

// Tops up the sound buffer from the player's queue once the play cursor is within RefillGap bytes
// of the write position. It also tracks, through DataEnd and RanDry, whether the cursor has passed
// the point where queued data gave out. The caller must hold the type lock, because the queue, the
// write position and these marks change together.
void FeedPlayer(SOFT_SOUND* player) {
    const int64_t blockAlign = player->BlockAlign;
    uint32_t cursor = 0;
    if (SoundBuffer_ReadCursor(&player->Buffer, &cursor, nullptr) != 0) return;
    const int64_t p = cursor;
    if (player->DataEnd >= 0 && !player->RanDry) {
        const int64_t l = player->LastCursor;
        const int64_t m = player->DataEnd;
        // Tests whether the cursor crossed the mark M since the last look. Going forward, M must
        // lie between the two positions; after a wrap, M is crossed if it is at or above the old
        // position or at or below the new one. From 900 to 50, marks at 950 and 20 both count and
        // 500 does not.
        if ((p > l && l <= m && m <= p) || (p < l && (m >= l || m <= p))) {
            player->RanDry = 1;
        } else {
            player->LastCursor = int32_t(p);
        }
    }
    const int64_t w = player->WritePosition;
    const int64_t g = player->RefillGap;
    const int64_t size = player->BufferBytes;
    int64_t d = w - g;
    if (d < 0) d += size;
    if (!InRefillWindow(p, d, w)) return;
    const int64_t distance = p >= d ? p - d : p - d + size;
    // The amount grows with how far the cursor has moved into the window, so a full refill always
    // leaves about two gaps ahead of it. With a gap of 100 and the cursor 20 past D, 80 bytes are
    // left and 120 are written, making 200. The division drops any part of a frame.
    const int64_t n = (g + distance) / blockAlign;
    if (n <= 0) return;
    const int64_t queued = player->QueuedFrames;
    int64_t dataFrames = n;
    int64_t silenceFrames = 0;
    // A short queue is written as it is, without padding; silence is used only when the queue is
    // empty, and then for the full amount. One pass therefore writes either data or silence, not
    // both.
    if (n > queued) {
        dataFrames = queued > 0 ? queued : 0;
        silenceFrames = queued > 0 ? 0 : n;
    }
    const uint32_t bytes = uint32_t((dataFrames + silenceFrames) * blockAlign);
    void *part1 = nullptr, *part2 = nullptr;
    uint32_t bytes1 = 0, bytes2 = 0;
    // Nothing has been taken from the queue yet, so a failed lock loses no data and the next pass
    // tries again.
    if (SoundBuffer_LockRegion(&player->Buffer, uint32_t(w), bytes, &part1, &bytes1, &part2, &bytes2) != 0) return;
    const int64_t dataBytes = dataFrames * blockAlign;
    // The first silence after data marks where the data stopped. Later silent passes leave the
    // mark alone, because DataEnd is no longer negative.
    if (silenceFrames > 0 && player->DataEnd < 0) {
        player->DataEnd = int32_t((w + dataBytes) % size);
        player->LastCursor = int32_t(p);
        player->RanDry = 0;
    }
    // Fresh data after the cursor has passed the mark clears it, so the next empty queue can set a
    // new one.
    if (player->RanDry && dataFrames > 0) {
        player->RanDry = 0;
        player->LastCursor = 0;
        player->DataEnd = -1;
    }
    player->QueuedFrames -= int32_t(dataFrames);
    // The locked region comes in two parts when it wraps, so data fills the first part before the
    // second, and silence takes whatever the data leaves in each.
    const uint32_t dataInFirst = uint32_t(dataBytes < bytes1 ? dataBytes : bytes1);
    RingBuffer_Get(&player->Ring, part1, int(dataInFirst), 0);
    if (dataBytes > dataInFirst) RingBuffer_Get(&player->Ring, part2, int(dataBytes - dataInFirst), 0);
    if (bytes1 > dataInFirst) FillSilence(player, static_cast<uint8_t*>(part1) + dataInFirst, bytes1 - dataInFirst);
    if (part2 != nullptr) {
        const uint32_t dataInSecond = uint32_t(dataBytes - dataInFirst);
        FillSilence(player, static_cast<uint8_t*>(part2) + dataInSecond, bytes2 - dataInSecond);
    }
    SoundBuffer_UnlockRegion(&player->Buffer, part1, bytes1, part2, bytes2);
    int64_t next = w + bytes;
    if (next >= size) next -= size;
    player->WritePosition = int32_t(next);
}

}  // namespace

// Gives a fresh handle its format and storage: zeroed sample memory for a plain sound, or a queue,
// a one-second looping buffer and a place on the player list for a player. It cleans up nothing
// when it fails; the callers delete the handle, and SoftSound_Release copes with a half-built
// record.
int SoftSound_AddData(HANDLE_ID handle, int isPlayer, int channels, int bits, int rate, int isFloat,
                      int64_t frameCount) {
    if (!SoundSystemState.Initialised) return -1;
    SOFT_SOUND* sound = SoftRecord(handle, false);
    if (sound == nullptr) return -1;
    if (isFloat) bits = 32;
    // Bits are cut down to whole bytes, so a width under 8 gives a block size of 0 and is refused
    // below.
    const int64_t blockAlign = int64_t(channels) * (bits / 8);
    // The format is checked where it enters, and sizes stay within 32 bits.
    if (channels <= 0 || channels > 0xFFFF || rate <= 0 || bits <= 0 || blockAlign <= 0 || blockAlign > 0xFFFF ||
        frameCount < 0 || int64_t(rate) * blockAlign > INT32_MAX || frameCount * blockAlign > int64_t(UINT32_MAX)) {
        return -1;
    }
    // Set before anything is allocated, because SoftSound_Release picks what to free by this flag.
    sound->IsPlayer = isPlayer;
    sound->FormatTag = isFloat ? SOUND_FORMAT_TAG_FLOAT : SOUND_FORMAT_TAG_PCM;
    sound->BitsPerSample = uint16_t(bits);
    sound->Channels = uint16_t(channels);
    sound->SamplesPerSec = uint32_t(rate);
    sound->BlockAlign = uint16_t(blockAlign);
    sound->AvgBytesPerSec = uint32_t(rate * blockAlign);
    sound->ExtraSize = 0;
    if (!isPlayer) {
        sound->FrameCount = uint64_t(frameCount);
        // A sound of no frames still gets one byte, so a null pointer can only mean that the
        // allocation failed.
        sound->Samples = static_cast<uint8_t*>(
            Memory_AllocZeroed(size_t(frameCount * blockAlign > 0 ? frameCount * blockAlign : 1), SoftSourcePath, __LINE__));
        if (sound->Samples == nullptr) {
            Log_AddTextUTF16(u"ソフトハンドルの波形を格納するメモリ領域の確保に失敗しました in SoftSound_AddData");
            return -1;
        }
        return 0;
    }
    RingBuffer_Initialize(&sound->Ring);
    sound->QueuedFrames = 0;
    // One second of PCM: 44100 Hz, 16-bit stereo gives 176400 bytes.
    const int64_t size = CeilFrames(sound->AvgBytesPerSec, blockAlign);
    SOUND_WAVE_FORMAT format{sound->FormatTag, sound->Channels, sound->SamplesPerSec, sound->AvgBytesPerSec,
                             sound->BlockAlign, sound->BitsPerSample, 0};
    if (SoundBuffer_Create(&sound->Buffer, uint32_t(size), &format, nullptr, 1, 1, 0) != 0) {
        Log_AddTextUTF16(u"ソフトサウンドプレイヤー用サウンドバッファの作成に失敗しました");
        return -1;
    }
    sound->BufferBytes = int32_t(size);
    sound->WritePosition = 0;
    // A negative DataEnd means that no end of data is marked in the buffer.
    sound->DataEnd = -1;
    sound->LastCursor = 0;
    sound->RanDry = 0;
    sound->Active = 0;
    // The refill gap is 8/256 of a second, or 1/32 s: 6000 bytes at 48000 Hz, 16-bit stereo.
    sound->RefillGap = int32_t(CeilFrames((int64_t(sound->AvgBytesPerSec) * 8) / 256, blockAlign));
    // Joining the list comes last, so the feeding walk cannot meet a player whose buffer and
    // positions are not set yet.
    SOFT_TYPE_LOCK lock;
    HandleList_AddTail(SoundSystemState.SoftPlayerTail.Prev, &sound->PlayerNode, HANDLE_NONE, sound);
    sound->OnPlayerList = 1;
    return 0;
}

// Finishes a pending load first, so the format is known by the time it is read. Players are
// refused, and any output pointer may be null.
int SoftSound_GetFormat(HANDLE_ID handle, int* channels, int* bits, int* rate, int* isFloat) {
    SOFT_SOUND* sound = SoftRecord(handle, true);
    if (sound == nullptr || sound->IsPlayer) return -1;
    if (channels != nullptr) *channels = sound->Channels;
    if (bits != nullptr) *bits = sound->BitsPerSample;
    if (rate != nullptr) *rate = int(sound->SamplesPerSec);
    if (isFloat != nullptr) *isFloat = sound->FormatTag == SOUND_FORMAT_TAG_FLOAT ? 1 : 0;
    return 0;
}

int64_t SoftSound_GetSampleCount(HANDLE_ID handle) {
    SOFT_SOUND* sound = SoftRecord(handle, true);
    if (sound == nullptr || sound->IsPlayer) return -1;
    return int64_t(sound->FrameCount);
}

int SoftSound_SetupFromParams(HANDLE_ID handle, int isPlayer, int channels, int bits, int rate, int64_t frameCount,
                              int isFloat, HANDLE_ID formatSource) {
    if (!SoundSystem_HasOutput() || SoftRecord(handle, false) == nullptr) return -1;
    // A format source replaces the channel, width, rate and float arguments altogether. It has to
    // be a plain sound, as players are refused.
    if (formatSource >= 0 && SoftSound_GetFormat(formatSource, &channels, &bits, &rate, &isFloat) != 0) return -1;
    return SoftSound_AddData(handle, isPlayer, channels, bits, rate, isFloat, frameCount);
}

// Unpacks in exactly the order SoftSound_Create packs: handle, player flag, channels, bits, rate,
// the 64-bit frame count, float flag, format source. Changing one side alone shifts every later
// value.
void SoftSound_CreateAsyncStep(ASYNC_LOAD_DATA* data) {
    const uint8_t* buffer = ASyncLoad_GetDataBuffer(data);
    int offset = 0;
    const HANDLE_ID handle = ASyncLoad_UnpackInt(buffer, &offset);
    const int isPlayer = ASyncLoad_UnpackInt(buffer, &offset);
    const int channels = ASyncLoad_UnpackInt(buffer, &offset);
    const int bits = ASyncLoad_UnpackInt(buffer, &offset);
    const int rate = ASyncLoad_UnpackInt(buffer, &offset);
    const int64_t frames = ASyncLoad_UnpackInt64(buffer, &offset);
    const int isFloat = ASyncLoad_UnpackInt(buffer, &offset);
    const HANDLE_ID formatSource = ASyncLoad_UnpackInt(buffer, &offset);
    FinishSoftLoad(handle, SoftSound_SetupFromParams(handle, isPlayer, channels, bits, rate, frames, isFloat, formatSource));
}

// Makes a plain sound or a player. In async mode the handle comes back before its storage exists,
// so a bad format shows up only in the load result; otherwise a failed setup deletes the handle
// and returns -1.
HANDLE_ID SoftSound_Create(int isPlayer, int channels, int bits, int rate, int64_t frameCount, int isFloat,
                           HANDLE_ID formatSource, int async) {
    const HANDLE_ID handle = AddSoftHandle();
    if (handle < 0) return -1;
    if (async) {
        // With a null buffer the pack calls only add up the size. The five ints, one 64-bit value
        // and two ints must match what is packed below, or the block will be too small.
        int bytes = 0;
        for (int i = 0; i < 5; ++i) ASyncLoad_PackInt(nullptr, &bytes, 0);
        ASyncLoad_PackInt64(nullptr, &bytes, 0);
        for (int i = 0; i < 2; ++i) ASyncLoad_PackInt(nullptr, &bytes, 0);
        ASYNC_LOAD_DATA* data = ASyncLoad_AllocData(bytes);
        if (data != nullptr) {
            uint8_t* buffer = ASyncLoad_GetDataBuffer(data);
            int offset = 0;
            for (int value : {int(handle), isPlayer, channels, bits, rate}) ASyncLoad_PackInt(buffer, &offset, value);
            ASyncLoad_PackInt64(buffer, &offset, frameCount);
            ASyncLoad_PackInt(buffer, &offset, isFloat);
            ASyncLoad_PackInt(buffer, &offset, formatSource);
            data->Callback = SoftSound_CreateAsyncStep;
        }
        if (data == nullptr || Handle_QueueASyncLoad(handle, data) != 0) {
            Handle_Delete(handle);
            return -1;
        }
        return handle;
    }
    if (SoftSound_SetupFromParams(handle, isPlayer, channels, bits, rate, frameCount, isFloat, formatSource) != 0) {
        Handle_Delete(handle);
        return -1;
    }
    return handle;
}

HANDLE_ID SoftSound_CreatePlain(int channels, int bits, int rate, int64_t frameCount, int isFloat) {
    return SoftSound_Create(0, channels, bits, rate, frameCount, isFloat, -1, System_GetUseASyncLoadFlag());
}

// Opens the file, or the memory image when there is no path, decodes all of it to PCM and copies
// that into the sound's own memory. The handle must already exist; deleting it after a failure is
// left to the caller.
int SoftSound_LoadCore(const SOUND_LOAD_PARAMS* params, HANDLE_ID handle, const char16_t* path, const void* image,
                       size_t imageBytes) {
    if (!SoundSystem_HasOutput() || SoftRecord(handle, false) == nullptr) return -1;
    STREAM_DATA stream{};
    FILE_STREAM file = 0;
    MEM_STREAM* memory = nullptr;
    if (path != nullptr && path[0] != 0) {
        file = Stream_Open(path, 0, 1, 0);
        if (file == 0) return -1;
        stream = STREAM_DATA{*File_GetStreamOps(), reinterpret_cast<void*>(file)};
    } else {
        memory = imageBytes <= UINT32_MAX ? MemStream_Open(image, uint32_t(imageBytes)) : nullptr;
        if (memory == nullptr) return -1;
        stream = STREAM_DATA{*File_GetMemStreamOps(), memory};
    }
    SOUND_CONVERTER converter{};
    SOUND_WAVE_FORMAT format{};
    void* pcm = nullptr;
    uint32_t pcmBytes = 0;
    int result = -1;
    if (SoundConvert_Setup(&converter, &stream, params->DecoderMask, params->OggSampleWidth,
                           params->VorbisDecoderChoice) != 0) {
        Log_AddTextUTF16(u"ソフトサウンド用の音声ファイルのＰＣＭへの変換に失敗しました");
    } else if (SoundConvert_DecodeAll(&converter, &format, &pcm, &pcmBytes) != 0) {
        Log_AddTextUTF16(u"ソフトサウンド用の音声ファイルを格納するメモリ領域の確保に失敗しました");
    } else {
        result = 0;
    }
    // The converter reads through the stream, so it is ended first and the stream closed after it,
    // whether or not decoding worked.
    SoundConvert_Terminate(&converter);
    stream.Functions.Close(stream.Data);
    if (result != 0) return -1;
    // A trailing part of a frame is dropped: 1003 bytes of 4-byte frames give 250 frames, and 1000
    // bytes are copied.
    const int64_t frames = pcmBytes / format.BlockAlign;
    if (SoftSound_AddData(handle, 0, format.Channels, format.BitsPerSample, int(format.SamplesPerSec),
                          format.FormatTag == SOUND_FORMAT_TAG_FLOAT, frames) != 0) {
        Memory_Free(pcm);
        return -1;
    }
    SOFT_SOUND* sound = SoftRecord(handle, false);
    Base_MemCopy(sound->Samples, pcm, size_t(frames * sound->BlockAlign));
    Memory_Free(pcm);
    return 0;
}

void SoftSound_LoadAsyncStep(ASYNC_LOAD_DATA* data) {
    const uint8_t* buffer = ASyncLoad_GetDataBuffer(data);
    int offset = 0;
    int bytes = 0;
    SOUND_LOAD_PARAMS params{};
    std::memcpy(&params, ASyncLoad_UnpackStruct(buffer, &offset, &bytes), sizeof params);
    const HANDLE_ID handle = ASyncLoad_UnpackInt(buffer, &offset);
    const char16_t* path = ASyncLoad_UnpackString(buffer, &offset);
    // Only the image's address travels in the load block, so the caller's memory has to stay valid
    // until this step has run.
    const void* image = reinterpret_cast<const void*>(intptr_t(ASyncLoad_UnpackInt64(buffer, &offset)));
    const size_t imageBytes = size_t(ASyncLoad_UnpackInt64(buffer, &offset));
    FinishSoftLoad(handle, SoftSound_LoadCore(&params, handle, path, image, imageBytes));
}

HANDLE_ID SoftSound_LoadHandle(const SOUND_LOAD_PARAMS* params, const char16_t* path, const void* image,
                               size_t imageBytes, int async) {
    const HANDLE_ID handle = AddSoftHandle();
    if (handle < 0) return -1;
    // Zeroed so that a null path leaves an empty one, which is how SoftSound_LoadCore knows to use
    // the image.
    char16_t fullPath[SOFT_FULL_PATH_BYTES / 2] = {};
    if (path != nullptr && File_BuildFullPath(path, fullPath, sizeof fullPath, nullptr) != 0) {
        Handle_Delete(handle);
        return -1;
    }
    if (async) {
        int bytes = 0;
        ASyncLoad_PackStruct(nullptr, &bytes, params, int(sizeof *params));
        ASyncLoad_PackInt(nullptr, &bytes, handle);
        ASyncLoad_PackString(nullptr, &bytes, fullPath);
        ASyncLoad_PackInt64(nullptr, &bytes, 0);
        ASyncLoad_PackInt64(nullptr, &bytes, 0);
        ASYNC_LOAD_DATA* data = ASyncLoad_AllocData(bytes);
        if (data != nullptr) {
            uint8_t* buffer = ASyncLoad_GetDataBuffer(data);
            int offset = 0;
            ASyncLoad_PackStruct(buffer, &offset, params, int(sizeof *params));
            ASyncLoad_PackInt(buffer, &offset, handle);
            ASyncLoad_PackString(buffer, &offset, fullPath);
            ASyncLoad_PackInt64(buffer, &offset, int64_t(reinterpret_cast<intptr_t>(image)));
            ASyncLoad_PackInt64(buffer, &offset, int64_t(imageBytes));
            data->Callback = SoftSound_LoadAsyncStep;
        }
        if (data == nullptr || Handle_QueueASyncLoad(handle, data) != 0) {
            Handle_Delete(handle);
            return -1;
        }
        return handle;
    }
    if (SoftSound_LoadCore(params, handle, fullPath, image, imageBytes) != 0) {
        Handle_Delete(handle);
        return -1;
    }
    return handle;
}

// Deletes plain sounds only; a player's handle is refused with -1. It does not first finish a
// pending load.
int SoftSound_DeleteHandle(HANDLE_ID handle) {
    SOFT_SOUND* sound = SoftRecord(handle, false);
    if (sound == nullptr || sound->IsPlayer) return -1;
    return Handle_Delete(handle);
}

int SoftSound_IsPlayerFilter(HANDLE_HEADER* record) { return reinterpret_cast<SOFT_SOUND*>(record)->IsPlayer ? 1 : 0; }
int SoftSound_IsPlainFilter(HANDLE_HEADER* record) { return reinterpret_cast<SOFT_SOUND*>(record)->IsPlayer ? 0 : 1; }

// Frees what a handle owns, including one whose setup stopped halfway: the buffer, the list node
// and the samples are each checked before they are let go. For a player this runs under the type
// lock, so the feeding walk is never on a node being removed.
int SoftSound_Release(HANDLE_HEADER* record) {
    auto* sound = reinterpret_cast<SOFT_SOUND*>(record);
    if (sound->IsPlayer) {
        SOFT_TYPE_LOCK lock;
        RingBuffer_Terminate(&sound->Ring);
        if (sound->Buffer.Valid) SoundBuffer_Release(&sound->Buffer);
        if (sound->OnPlayerList) HandleList_Remove(&sound->PlayerNode);
        sound->OnPlayerList = 0;
        return 0;
    }
    if (sound->Samples != nullptr) Memory_Free(sound->Samples);
    sound->Samples = nullptr;
    return 0;
}

// Feeds every started player. It has to be called often: a player is refilled only while its
// cursor is in the last 1/32 s before the write position, and a cursor that gets past it finds no
// refill until it comes round to the window again.
int SoftSoundPlayer_ProcessAll() {
    if (!SoundSystem_HasOutput()) return -1;
    if (!SoundSystemState.Initialised) return 0;
    // The walk holds the lock, so no player leaves the list under it.
    SOFT_TYPE_LOCK lock;
    // The list ends in a tail node whose Next is null. Stopping there keeps the loop from reading
    // its Data as a player.
    for (HANDLE_LIST* node = SoundSystemState.SoftPlayerHead.Next; node != nullptr && node->Next != nullptr;
         node = node->Next) {
        auto* player = static_cast<SOFT_SOUND*>(node->Data);
        if (player->Active) FeedPlayer(player);
    }
    return 0;
}

int SoftSoundPlayer_PauseAllForDeactivate(int pause) {
    if (!SoundSystemState.Initialised || !SoundSystem_HasOutput()) return -1;
    SOFT_TYPE_LOCK lock;
    for (HANDLE_LIST* node = SoundSystemState.SoftPlayerHead.Next; node != nullptr && node->Next != nullptr;
         node = node->Next) {
        auto* player = static_cast<SOFT_SOUND*>(node->Data);
        if (!player->Buffer.Valid || !(SoundOutputState.SelfMixInUse || SoundBuffer_HasPlatformObject(&player->Buffer))) {
            continue;
        }
        if (pause) {
            // A second pause must not look again: the buffer is halted by now, and WasPlaying
            // would be overwritten with 0.
            if (player->Paused) continue;
            const int playing = SoundBuffer_QueryPlaying(&player->Buffer);
            if (playing < 0) {
                player->Paused = 0;
                continue;
            }
            player->Paused = 1;
            player->WasPlaying = playing;
            if (playing == 1) SoundBuffer_Halt(&player->Buffer, 1);
        } else {
            // Only players that were sounding at the pause and have not been stopped since are
            // started again.
            if (player->Active && player->Paused && player->WasPlaying) {
                SoundBuffer_Start(&player->Buffer, player->Buffer.LoopFlag);
            }
            player->Paused = 0;
        }
    }
    return 0;
}

// Queues frames for a player, started or not; count is in frames, not bytes. QueuedFrames has to
// grow by exactly what goes into the ring, since FeedPlayer takes its read size from that count.
int SoftSoundPlayer_AddData(HANDLE_ID handle, const void* frames, int count) {
    SOFT_SOUND* player = SoftRecord(handle, false);
    if (player == nullptr || !player->IsPlayer || count < 0) return -1;
    const int64_t bytes = int64_t(count) * player->BlockAlign;
    if (bytes > INT32_MAX) return -1;
    SOFT_TYPE_LOCK lock;
    if (RingBuffer_Reserve(&player->Ring, int(bytes)) != 0) return -1;
    WriteRing(&player->Ring, static_cast<const uint8_t*>(frames), int(bytes));
    player->QueuedFrames += count;
    return 0;
}

int SoftSoundPlayer_Start(HANDLE_ID handle) {
    SOFT_SOUND* player = SoftRecord(handle, false);
    if (player == nullptr || !player->IsPlayer) return -1;
    SOFT_TYPE_LOCK lock;
    player->Active = 1;
    // Feeding before the start puts up to two gaps, about 1/16 s, of queued data in the buffer, so
    // playback does not open on stale contents.
    FeedPlayer(player);
    return SoundBuffer_Start(&player->Buffer, 1);
}

int SoftSoundPlayer_Stop(HANDLE_ID handle) {
    SOFT_SOUND* player = SoftRecord(handle, false);
    if (player == nullptr || !player->IsPlayer) return -1;
    SOFT_TYPE_LOCK lock;
    // Clearing Active stops the feeding and also keeps a later reactivation from starting the
    // buffer again. Queued data and the write position stay, so a new start goes on from them.
    player->Active = 0;
    return SoundBuffer_Halt(&player->Buffer, 1);
}

}  // namespace Tovix
