// Stream sounds: up to three sources decoded piece by piece into one ring
// buffer just ahead of the play cursor, with repeats, a loop region on the
// first source, draining at the end, and rings shared between sounds of one
// format. Every stream's state is guarded by the Sound type's lock.
#include <cstdint>
#include <cstring>

#include "TvASyncLoad.h"
#include "TvBase.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvSound.h"
#include "TvSoundShared.h"

namespace Tovix {

namespace {

const char* const StreamSourcePath = "TvSoundStream.cpp";
// Amounts in 1/256 s (ring, fill) and 1/512 s (level threshold).
constexpr int64_t RING_UNITS_FILE = 3328;
// 256/256 is one second of ring for sources in memory, against 3328/256, or 13 s, for files.
constexpr int64_t RING_UNITS_MEMORY = 256;
// The first fill, and the most unplayed data a refill will add to: 12.75 s for files and 0.75 s
// for memory. Both lie 64/256, or 0.25 s, below their ring sizes, and that gap is what keeps
// writing clear of the play cursor.
constexpr int64_t FILL_UNITS_FILE = 3264;
constexpr int64_t FILL_UNITS_MEMORY = 192;
// Below this much unplayed data a refill writes the whole shortfall instead of its usual eighth of
// a second: 12 s for files, 0.375 s for memory.
constexpr int64_t THRESHOLD_UNITS_FILE = 6144;
constexpr int64_t THRESHOLD_UNITS_MEMORY = 192;
constexpr uint8_t SILENCE_8BIT = 127;

// Scope guard for the Sound type's lock. The lock is nested on one thread, as StreamSound_Play
// holds it while StreamSound_Stop and StreamSound_Refill take it again, so it has to be
// re-entrant.
struct STREAM_SOUND_TYPE_LOCK {
    STREAM_SOUND_TYPE_LOCK() { SoundSystem_LockSoundType(StreamSourcePath, __LINE__); }
    ~STREAM_SOUND_TYPE_LOCK() { SoundSystem_UnlockSoundType(); }
    STREAM_SOUND_TYPE_LOCK(const STREAM_SOUND_TYPE_LOCK&) = delete;
    STREAM_SOUND_TYPE_LOCK& operator=(const STREAM_SOUND_TYPE_LOCK&) = delete;
};

// The byte rate of a stream: from the frame layout, not the file's field.
int64_t ByteRate(const SOUND_WAVE_FORMAT& format) { return int64_t(format.BlockAlign) * format.SamplesPerSec; }

// Rounds up to whole blocks, so ring offsets that wrap at this size stay on frame boundaries.
int64_t RoundUpBlocks(int64_t bytes, int64_t blockAlign) { return (bytes + blockAlign - 1) / blockAlign * blockAlign; }

// n bytes of a fraction of a second, a whole number of blocks, at least one.
int64_t BlocksOf(int64_t bytes, int64_t blockAlign) {
    // Rounds down, but never to nothing: with 4-byte blocks, 22050 becomes 22048 and 3 becomes 4.
    // A zero here would make a refill that writes nothing.
    const int64_t blocks = bytes / blockAlign;
    return (blocks > 0 ? blocks : 1) * blockAlign;
}

// The usual refill step. At 44100 Hz, 16-bit stereo it is 22048 bytes, well inside the quarter
// second kept free behind the cursor.
int64_t EighthSecond(const SOUND_WAVE_FORMAT& format) { return BlocksOf(ByteRate(format) / 8, format.BlockAlign); }

// A region of the ring being written.
struct LOCK_CURSOR {
    uint32_t Start;
    uint8_t* Part[2];
    uint32_t Bytes[2];
    uint32_t Used[2];

    // What was really filled, which can be less than what was locked. The write position moves by
    // this, so the unused rest is written again by the next refill.
    uint32_t Written() const { return Used[0] + Used[1]; }
    // The ring offset where the next byte will land. The second part starts at ring offset 0, so
    // its used count is the offset itself. In a 1000-byte ring locked from 900, 40 bytes used give
    // 940, and 100 plus 30 give 30.
    uint32_t NextPosition(uint32_t ringBytes) const {
        if (Used[0] < Bytes[0] || Part[1] == nullptr) return (Start + Used[0]) % ringBytes;
        return Used[1];
    }
    // The part with room left, or -1.
    int Free() const {
        if (Used[0] < Bytes[0]) return 0;
        if (Part[1] != nullptr && Used[1] < Bytes[1]) return 1;
        return -1;
    }
};

// Locks a stretch of the ring and starts with both parts unused. On failure there is nothing to
// unlock.
bool LockAt(SOUND_BUFFER* buffer, uint32_t offset, uint32_t bytes, LOCK_CURSOR* cursor) {
    *cursor = LOCK_CURSOR{};
    cursor->Start = offset;
    void* part1 = nullptr;
    void* part2 = nullptr;
    if (SoundBuffer_LockRegion(buffer, offset, bytes, &part1, &cursor->Bytes[0], &part2, &cursor->Bytes[1]) != 0) {
        return false;
    }
    cursor->Part[0] = static_cast<uint8_t*>(part1);
    cursor->Part[1] = static_cast<uint8_t*>(part2);
    return true;
}

// Hands back the sizes that were locked, not the sizes used.
void Unlock(SOUND_BUFFER* buffer, const LOCK_CURSOR& cursor) {
    SoundBuffer_UnlockRegion(buffer, cursor.Part[0], cursor.Bytes[0], cursor.Part[1], cursor.Bytes[1]);
}

// Decodes straight into the locked parts, moving to the second when the first is full. Returns
// fewer bytes than asked when the region fills up or the source gives out, and 0 once the source
// has nothing left.
int64_t CopyDecoded(LOCK_CURSOR* cursor, SOUND_CONVERTER* converter, int64_t count) {
    int64_t copied = 0;
    while (count > 0) {
        const int part = cursor->Free();
        if (part < 0) break;
        const int64_t room = cursor->Bytes[part] - cursor->Used[part];
        const int64_t ask = room < count ? room : count;
        const int64_t got = SoundConvert_Run(converter, cursor->Part[part] + cursor->Used[part], ask);
        cursor->Used[part] += uint32_t(got);
        copied += got;
        count -= got;
        // A short read means the source has ended, so asking for the second part would be
        // pointless.
        if (got < ask) break;
    }
    return copied;
}

// Writes silence over the next bytes of the region, 127 for 8-bit samples and zero otherwise, and
// stops early if the region is full.
void FillSilence(const SOUND_HANDLE* sound, LOCK_CURSOR* cursor, int64_t count) {
    const uint8_t silence = sound->Format.BitsPerSample == 8 ? SILENCE_8BIT : 0;
    while (count > 0) {
        const int part = cursor->Free();
        if (part < 0) break;
        const int64_t room = cursor->Bytes[part] - cursor->Used[part];
        const int64_t n = room < count ? room : count;
        Base_MemFill(cursor->Part[part] + cursor->Used[part], silence, size_t(n));
        cursor->Used[part] += uint32_t(n);
        count -= n;
    }
}

// Puts the stream's bookkeeping back to the start of the first source. The converter is not moved
// here; with ActiveFlag cleared, the next StreamSound_Prepare seeks it and fills the ring afresh.
void Rewind(SOUND_HANDLE* sound) {
    sound->DrainingFlag = 0;
    sound->JumpPendingFlag = 0;
    sound->PassCompleteFlag = 0;
    sound->DecodedBytes = 0;
    sound->PlayedBytes = 0;
    sound->PassCounter = 0;
    sound->CurrentSource = 0;
    sound->ActiveFlag = 0;
}

// A loop end the refill honours: set, and after the loop start.
bool HasLoopEnd(const STREAM_SOUND_FILE& source) { return source.LoopEnd >= 0 && source.LoopEnd > source.LoopStart; }

void SeekSource(SOUND_HANDLE* sound, int index, int64_t sample) {
    SoundConvert_SeekSample(&sound->Sources[index].Converter, sample);
}

// P lies strictly inside the span from W forward to S.
bool StrictlyInside(int64_t p, int64_t w, int64_t s) {
    if (w == s) return false;
    if (w < s) return w < p && p < s;
    return p > w || p < s;
}

// Tells whether the cursor is still between where it stood when draining began and where the data
// ends, both included. From 900 to 100 in a 1000-byte ring, 950 is inside and 500 is outside,
// which means the data has been played out.
bool InsideDrainWindow(int64_t p, int64_t start, int64_t end) {
    if (start <= end) return start <= p && p <= end;
    return p >= start || p <= end;
}

// The next source, a repeat or a jump back, at the end of the current
// source or its loop end; -1 when it must wait for a pending jump.
int NextFile(SOUND_HANDLE* sound, LOCK_CURSOR* cursor, int64_t playCursor) {
    const int64_t blockAlign = sound->Format.BlockAlign;
    const uint32_t jumpAt = cursor->NextPosition(uint32_t(sound->RingBytes));
    STREAM_SOUND_FILE& source = sound->Sources[sound->CurrentSource];
    // Counts the passes of the current source, this one included.
    sound->PassCounter += 1;
    if (!sound->EndAfterPassFlag && source.LoopCount == STREAM_LOOP_FOREVER) {
        // Only one jump can be on record. Until the cursor has passed it, a second would overwrite
        // its place and the played position would come out wrong, so filling waits.
        if (sound->JumpPendingFlag) return -1;
        sound->DecodedBytes = blockAlign * source.LoopStart;
        // Decoding jumps now, but the listener gets there only when the cursor reaches jumpAt.
        // JumpBase is the played position to take on at that moment.
        sound->JumpBase = blockAlign * source.LoopStart;
        sound->JumpPendingFlag = 1;
        sound->JumpRingPosition = int32_t(jumpAt);
        SeekSource(sound, sound->CurrentSource, source.LoopStart);
        return 0;
    }
    // LoopCount is the number of repeats after the first pass: with 2, passes 1 and 2 lead to a
    // repeat and pass 3 moves on, three plays in all. Repeats go back to the very start and record
    // no jump, so played bytes run on through them.
    if (!sound->EndAfterPassFlag && sound->PassCounter <= int8_t(source.LoopCount)) {
        sound->DecodedBytes = 0;
        SeekSource(sound, sound->CurrentSource, 0);
        return 0;
    }
    const bool last = sound->CurrentSource + 1 >= sound->SourceCount;
    // Looping the whole set needs the same single jump record. This returns before PassCounter is
    // cleared or the source changed, so the next refill comes back to this point.
    if (last && sound->StreamPlayType == SOUND_PLAY_LOOP && sound->JumpPendingFlag) return -1;
    sound->PassCounter = 0;
    if (!last) {
        sound->CurrentSource += 1;
        sound->DecodedBytes = 0;
        SeekSource(sound, sound->CurrentSource, 0);
        return 0;
    }
    // Remembers that a full pass was decoded; StreamSound_Play rewinds on it when the sound
    // changes between looping and not looping.
    sound->PassCompleteFlag = 1;
    if (sound->StreamPlayType == SOUND_PLAY_LOOP) {
        sound->CurrentSource = 0;
        sound->JumpBase = 0;
        sound->JumpPendingFlag = 1;
        sound->JumpRingPosition = int32_t(jumpAt);
        sound->DecodedBytes = 0;
        SeekSource(sound, 0, 0);
        return 0;
    }
    // Nothing is left to decode. The drain runs from the present cursor to the last data byte, and
    // the silence after it keeps old ring contents from being heard before the sound is halted.
    sound->DrainingFlag = 1;
    sound->DrainingEnd = int32_t(jumpAt);
    sound->DrainingCursor = int32_t(playCursor);
    FillSilence(sound, cursor, EighthSecond(sound->Format));
    return 0;
}

// The fill loop: decoded bytes, repeats, jumps and the start of draining.
void FillRegion(SOUND_HANDLE* sound, LOCK_CURSOR* cursor, int64_t count, int64_t playCursor) {
    const int64_t blockAlign = sound->Format.BlockAlign;
    int64_t remaining = count;
    while (remaining > 0 && !sound->DrainingFlag) {
        const int index = sound->CurrentSource;
        STREAM_SOUND_FILE& source = sound->Sources[index];
        int64_t ask = remaining;
        bool limited = false;
        // A loop end cuts the source short whatever its LoopCount. With 4-byte frames, a loop end
        // of 1000 and 3900 bytes decoded, a request for 500 is reduced to 100.
        if (HasLoopEnd(source) && sound->DecodedBytes + remaining > blockAlign * source.LoopEnd) {
            ask = blockAlign * source.LoopEnd - sound->DecodedBytes;
            if (ask < 0) ask = 0;
            limited = true;
        }
        const int64_t got = ask > 0 ? CopyDecoded(cursor, &source.Converter, ask) : 0;
        if (got == 0) {
            // A converter that yields nothing counts as ended, so a step
            // never spins on it.
            (void)limited;
            if (NextFile(sound, cursor, playCursor) != 0) break;
        } else {
            remaining -= got;
            sound->DecodedBytes += got;
        }
        if (cursor->Free() < 0) break;
        // Reaching the loop end closes this step. The next one asks for 0 bytes, gets none and so
        // lets NextFile make the jump.
        if (sound->CurrentSource == index && HasLoopEnd(source) &&
            sound->DecodedBytes >= blockAlign * source.LoopEnd) {
            break;
        }
    }
}

int64_t ReadPlayCursor(SOUND_BUFFER* buffer) {
    uint32_t position = 0;
    SoundBuffer_ReadCursor(buffer, &position, nullptr);
    return position;
}

// Halts the ring and resets the stream to its beginning, so that the next play starts from the
// first source with a new fill.
void EndDrained(SOUND_HANDLE* sound, SOUND_BUFFER* buffer) {
    SoundBuffer_Halt(buffer, 1);
    sound->DrainingFlag = 0;
    sound->JumpPendingFlag = 0;
    sound->PassCompleteFlag = 0;
    sound->DecodedBytes = 0;
    sound->PlayedBytes = 0;
    sound->PassCounter = 0;
    sound->CurrentSource = 0;
    sound->ActiveFlag = 0;
}

// Moves the write position on and derives the refill stop from it, so the two always change
// together. For a file at 44100 Hz, 16-bit stereo, the ring is 2293200 bytes and the fill 2249100;
// a write position of 100000 puts the stop at 144100, a quarter of a second ahead.
void AdvanceWrite(SOUND_HANDLE* sound, uint32_t written) {
    const int64_t ring = sound->RingBytes;
    int64_t w = int64_t(sound->WritePosition) + written;
    if (w >= ring) w -= ring;
    sound->WritePosition = int32_t(w);
    int64_t s = w - StreamSound_FillBytes(&sound->Format, sound->FileSourceFlag);
    if (s < 0) s += ring;
    sound->RefillStopPosition = int32_t(s);
}

// One refill step, run with the Sound lock held. It does the first fill of a stopped ring, a
// top-up of a playing one, or the silence and final halt of a draining one. A stream that is
// inactive, or whose shared ring is in use by another sound, is left alone and gives 0; -1 means
// nothing could be written this time.
int RefillLocked(HANDLE_ID handle, void* loaderData) {
    SOUND_HANDLE* sound = SoundHandle_Check(handle, loaderData);
    if (sound == nullptr) return -1;
    SOUND_BUFFER* buffer = nullptr;
    if (!sound->StreamFlag || StreamSound_ResolveOutputBuffer(handle, sound, &buffer, 0) != 0 || !sound->ActiveFlag) {
        return 0;
    }
    // Must come first: this is where a pending jump is cleared once the cursor has passed it,
    // which lets NextFile record another.
    StreamSound_UpdatePlayedBytes(handle, -1, loaderData);
    const SOUND_WAVE_FORMAT& format = sound->Format;
    const int64_t blockAlign = format.BlockAlign;
    const int64_t byteRate = ByteRate(format);
    const int64_t ring = sound->RingBytes;
    const int64_t fillUnits = sound->FileSourceFlag ? FILL_UNITS_FILE : FILL_UNITS_MEMORY;
    const int64_t threshold = sound->FileSourceFlag ? THRESHOLD_UNITS_FILE : THRESHOLD_UNITS_MEMORY;
    int64_t p = ReadPlayCursor(buffer);
    LOCK_CURSOR cursor{};
    if (sound->DrainingFlag) {
        // A ring that ran empty as the data ended has no window to leave.
        if (sound->DrainingCursor == sound->DrainingEnd ||
            !InsideDrainWindow(p, sound->DrainingCursor, sound->DrainingEnd)) {
            EndDrained(sound, buffer);
            return 0;
        }
        const int64_t n = EighthSecond(format);
        p = ReadPlayCursor(buffer);
        if (StrictlyInside(p, sound->WritePosition, sound->RefillStopPosition)) return -1;
        // While the tail is still being heard, silence goes on being written behind it, so the
        // cursor does not run into old data before the halt.
        if (!LockAt(buffer, uint32_t(sound->WritePosition), uint32_t(n < ring ? n : ring), &cursor)) return -1;
        FillSilence(sound, &cursor, n);
        Unlock(buffer, cursor);
        AdvanceWrite(sound, cursor.Written());
        return 0;
    }
    const bool initial = sound->WritePosition == STREAM_RING_NOT_FILLED;
    int64_t n = 0;
    if (SoundBuffer_QueryPlaying(buffer) != 1) {
        // A stopped ring gets its first fill and nothing more. If it was already filled, as after
        // a stop, it keeps its data for the next start.
        if (!initial) return 0;
        n = BlocksOf((byteRate * fillUnits) >> 8, blockAlign);
    } else {
        if (initial) return 0;
        n = EighthSecond(format);
        if (StrictlyInside(p, sound->WritePosition, sound->RefillStopPosition)) return -1;
        int64_t unplayed = sound->WritePosition - p;
        if (unplayed < 0) unplayed += ring;
        // Unplayed data in 1/512 s. A memory stream at level 100 is 92 units short of 192; at
        // 176400 bytes a second that makes a refill of 31696 bytes instead of the usual 22048.
        const int64_t level = unplayed * 512 / byteRate;
        if (level < threshold) n = BlocksOf(((threshold - level) * byteRate) >> 9, blockAlign);
    }
    // A request larger than the ring is cut to the whole blocks that fit, as one lock cannot cover
    // more than one lap.
    if (n > ring) n = ring / blockAlign * blockAlign;
    const uint32_t start = initial ? 0 : uint32_t(sound->WritePosition);
    if (!LockAt(buffer, start, uint32_t(n), &cursor)) return -1;
    FillRegion(sound, &cursor, n, p);
    Unlock(buffer, cursor);
    if (initial) {
        sound->WritePosition = int32_t(cursor.Written());
        // After the first fill the stop is offset 0, where the cursor begins, so the part of the
        // ring not yet written counts as free up to its end.
        sound->RefillStopPosition = 0;
        return 0;
    }
    AdvanceWrite(sound, cursor.Written());
    return 0;
}

// Measures the stream by seeking to its end, then reads it all into a block that the caller owns.
// An empty stream or one past 32 bits fails like a failed allocation, with the outputs untouched.
// A short read succeeds, and the byte count says what was really read.
int ReadWholeSource(const STREAM_DATA* stream, uint8_t** block, int64_t* bytes) {
    const STREAM_FUNCTIONS& f = stream->Functions;
    f.Seek(stream->Data, 0, 2);
    const int64_t size = f.Tell(stream->Data);
    f.Seek(stream->Data, 0, 0);
    auto* data = size > 0 && uint64_t(size) <= UINT32_MAX
                     ? static_cast<uint8_t*>(Memory_Alloc(size_t(size), StreamSourcePath, __LINE__))
                     : nullptr;
    if (data == nullptr) {
        Log_AddTextUTF16(u"ストリームの読み込みに必要なメモリの確保に失敗しました");
        return -1;
    }
    const size_t got = f.Read(data, 1, size_t(size), stream->Data);
    *block = data;
    *bytes = int64_t(got);
    return 0;
}

// Sets the source's converter over a memory stream of its own copy.
int SetupOverCopy(STREAM_SOUND_FILE* source, const SOUND_LOAD_PARAMS* params) {
    MEM_STREAM* memory = MemStream_Open(source->MemoryCopy, uint32_t(source->MemoryCopyBytes));
    if (memory == nullptr) return -1;
    source->Stream = STREAM_DATA{*File_GetMemStreamOps(), memory};
    if (SoundConvert_Setup(&source->Converter, &source->Stream, params->DecoderMask, params->OggSampleWidth,
                           params->VorbisDecoderChoice) != 0) {
        MemStream_Close(memory);
        // Cleared because the stream is closed already; DropSource would otherwise close it a
        // second time.
        source->Stream.Data = nullptr;
        return -1;
    }
    return 0;
}

// Undoes a source in dependency order: the converter, the stream it reads, then the memory under
// that stream. A file stream is not closed here, because on failure the function that opened it
// does that.
void DropSource(STREAM_SOUND_FILE* source) {
    SoundConvert_Terminate(&source->Converter);
    if (source->DataType != SOUND_DATA_TYPE_FILE && source->Stream.Data != nullptr) {
        source->Stream.Functions.Close(source->Stream.Data);
    }
    source->Stream.Data = nullptr;
    if (source->MemoryCopy != nullptr) Memory_Free(source->MemoryCopy);
    source->MemoryCopy = nullptr;
}

// Decodes a whole source and keeps it as a WAVE image.
int DecodeToWaveImage(const STREAM_DATA* stream, STREAM_SOUND_FILE* source, const SOUND_LOAD_PARAMS* params) {
    uint8_t* whole = nullptr;
    int64_t wholeBytes = 0;
    if (ReadWholeSource(stream, &whole, &wholeBytes) != 0) return -1;
    MEM_STREAM* memory = MemStream_Open(whole, uint32_t(wholeBytes));
    SOUND_CONVERTER converter{};
    SOUND_WAVE_FORMAT format{};
    void* pcm = nullptr;
    uint32_t pcmBytes = 0;
    bool decoded = false;
    if (memory != nullptr) {
        const STREAM_DATA view{*File_GetMemStreamOps(), memory};
        if (SoundConvert_Setup(&converter, &view, params->DecoderMask, params->OggSampleWidth,
                               params->VorbisDecoderChoice) == 0) {
            decoded = SoundConvert_DecodeAll(&converter, &format, &pcm, &pcmBytes) == 0;
            SoundConvert_Terminate(&converter);
        }
        MemStream_Close(memory);
    }
    Memory_Free(whole);
    if (!decoded) {
        Log_AddTextUTF16(u"音声データの変換に失敗しました");
        return -1;
    }
    void* image = nullptr;
    size_t imageBytes = 0;
    const int built = Sound_BuildWaveImage(&image, &imageBytes, &format, int(sizeof format), pcm, pcmBytes);
    Memory_Free(pcm);
    if (built != 0) return -1;
    source->MemoryCopy = static_cast<uint8_t*>(image);
    source->MemoryCopyBytes = int64_t(imageBytes);
    // From here the image belongs to the source, so DropSource frees it if the setup fails.
    if (SetupOverCopy(source, params) != 0) {
        DropSource(source);
        return -1;
    }
    return 0;
}

// Compares every byte of the structures, so both have to start out zeroed for fields left unset to
// match.
bool SameFormat(const SOUND_WAVE_FORMAT& a, const SOUND_WAVE_FORMAT& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The first source fixes the format and the ring (own or shared).
void SetupRing(SOUND_HANDLE* sound, HANDLE_ID handle, HANDLE_ID shareWith, int dataType, void* loaderData) {
    SOUND_HANDLE* owner = shareWith != HANDLE_NONE ? SoundHandle_Check(shareWith, loaderData) : nullptr;
    // A ring can be shared only with a stream that owns its ring and has the same format; sharing
    // through another sharer is refused. If the test fails, the sound quietly gets a ring of its
    // own.
    if (owner != nullptr && owner->StreamFlag && owner->SharedOwner == HANDLE_NONE &&
        SameFormat(owner->Format, sound->Format)) {
        CriticalSection_Lock(&SoundSystemState.StreamLock, StreamSourcePath, __LINE__);
        sound->StreamFlag = 1;
        sound->BufferCount = 1;
        HandleList_AddTail(SoundSystemState.StreamTail.Prev, &sound->StreamListNode, handle, sound);
        CriticalSection_Unlock(&SoundSystemState.StreamLock);
        sound->SharedOwner = shareWith;
        owner->UserCount += 1;
        // Offsets wrap at the owner's ring size, whatever size this sound would have picked for
        // itself.
        sound->RingBytes = owner->RingBytes;
    } else {
        const int64_t ring = StreamSound_RingBytes(&sound->Format, dataType == SOUND_DATA_TYPE_FILE);
        if (SoundHandle_CreateBuffers(&sound->Format, uint32_t(ring), 1, 1, handle, HANDLE_NONE, loaderData) != 0) {
            // Its plays fail for want of a buffer; it is still a stream.
            CriticalSection_Lock(&SoundSystemState.StreamLock, StreamSourcePath, __LINE__);
            sound->StreamFlag = 1;
            HandleList_AddTail(SoundSystemState.StreamTail.Prev, &sound->StreamListNode, handle, sound);
            CriticalSection_Unlock(&SoundSystemState.StreamLock);
        }
        sound->SharedOwner = HANDLE_NONE;
        sound->RingBytes = int32_t(ring);
        sound->Frequency = int(sound->Format.SamplesPerSec);
    }
    sound->UserCount = 0;
    sound->CurrentUser = HANDLE_NONE;
    sound->ReleasePending = 0;
}

using SoundShared::NoLoopGiven;

}  // namespace

// Ring size in bytes. At 176400 bytes a second a file gets 2293200 and a memory source 176400.
int64_t StreamSound_RingBytes(const SOUND_WAVE_FORMAT* format, int fileSource) {
    const int64_t units = fileSource ? RING_UNITS_FILE : RING_UNITS_MEMORY;
    return RoundUpBlocks((ByteRate(*format) * units) >> 8, format->BlockAlign);
}

// The most unplayed data to keep in the ring, in bytes; AdvanceWrite uses it to place the refill
// stop.
int64_t StreamSound_FillBytes(const SOUND_WAVE_FORMAT* format, int fileSource) {
    const int64_t units = fileSource ? FILL_UNITS_FILE : FILL_UNITS_MEMORY;
    return RoundUpBlocks((ByteRate(*format) * units) >> 8, format->BlockAlign);
}

// Finds the buffer a sound plays through, which for a sharer is the owner's. Success also makes
// the sound the ring's current user, even when the caller only wants to ask something. If another
// sound holds the ring, the call fails unless takeOver is set, in which case that sound is stopped
// first.
int StreamSound_ResolveOutputBuffer(HANDLE_ID handle, SOUND_HANDLE* record, SOUND_BUFFER** buffer, int takeOver) {
    if (!record->StreamFlag) {
        *buffer = &record->Buffers[0];
        return 0;
    }
    SOUND_HANDLE* owner = record;
    if (record->SharedOwner != HANDLE_NONE) {
        owner = reinterpret_cast<SOUND_HANDLE*>(Handle_GetInfo(record->SharedOwner));
        if (owner == nullptr) return -1;
    }
    if (owner->CurrentUser != HANDLE_NONE && owner->CurrentUser != handle) {
        if (!takeOver) return -1;
        const HANDLE_ID previous = owner->CurrentUser;
        StreamSound_Stop(previous, 0);
        // The ring now holds another sound's data: the one taken over
        // refills from where it was heard when it plays again.
        if (auto* other = reinterpret_cast<SOUND_HANDLE*>(Handle_GetInfo(previous))) {
            // With a single source, the position heard is also a position to decode from, so the
            // sound can resume there. With several sources, or once repeats have carried the count
            // past the total, it cannot be mapped back, and the sound starts over.
            if (other->SourceCount == 1 && other->PlayedBytes <= other->TotalSamples * other->Format.BlockAlign) {
                other->DecodedBytes = other->PlayedBytes;
            } else {
                Rewind(other);
            }
            other->ActiveFlag = 0;
            other->JumpPendingFlag = 0;
            other->DrainingFlag = 0;
        }
    }
    owner->CurrentUser = handle;
    *buffer = &owner->Buffers[0];
    return 0;
}

// Adds one more source to a sound that is not playing. The first one fixes the format and gets the
// ring; later ones must match that format. closeFlag tells the caller who owns the stream
// afterwards: 0 means the source goes on reading it, 1 means the caller should close it.
// SourceCount goes up only at the end, so a failed add leaves the slot free.
int StreamSound_AddSource(SOUND_LOAD_PARAMS* params, const STREAM_DATA* stream, int loopCount, HANDLE_ID handle,
                          int dataType, int* closeFlag, HANDLE_ID shareWith, void* loaderData) {
    if (!SoundSystem_HasOutput()) return -1;
    SOUND_HANDLE* sound = SoundHandle_Check(handle, loaderData);
    if (sound == nullptr) return -1;
    if (sound->SourceCount > 0) {
        if (!sound->StreamFlag) {
            Log_AddTextUTF16(u"ストリーム風サウンドではないサウンドデータが渡されました in StreamSound_AddSource\n");
            return -1;
        }
        SOUND_BUFFER* buffer = nullptr;
        if (StreamSound_ResolveOutputBuffer(handle, sound, &buffer, 0) == 0 && SoundBuffer_QueryPlaying(buffer) == 1) {
            Log_AddTextUTF16(u"既に再生中のストリームサウンドデータにデータを追加しようとしました\n");
            return -1;
        }
        if (sound->SourceCount >= STREAM_SOUND_FILE_MAX) {
            Log_AddTextUTF16(u"ストリーム風サウンドの制御データ領域がいっぱいです\n");
            return -1;
        }
    }
    const int index = sound->SourceCount;
    STREAM_SOUND_FILE* source = &sound->Sources[index];
    std::memset(static_cast<void*>(source), 0, sizeof *source);
    source->DataType = dataType;
    // A loop end of -1 means none; the zero left by the memset would read as a set one.
    source->LoopEnd = -1;
    stream->Functions.Seek(stream->Data, 0, 0);
    if (dataType == SOUND_DATA_TYPE_FILE) {
        sound->FileSourceFlag = 1;
        source->Stream = *stream;
        if (SoundConvert_Setup(&source->Converter, &source->Stream, params->DecoderMask, params->OggSampleWidth,
                               params->VorbisDecoderChoice) != 0) {
            Log_AddTextUTF16(u"音声データのオープンに失敗しました");
            source->Stream.Data = nullptr;
            return -1;
        }
        *closeFlag = 0;
    } else if (dataType == SOUND_DATA_TYPE_MEMORY) {
        if (ReadWholeSource(stream, &source->MemoryCopy, &source->MemoryCopyBytes) != 0) {
            Log_AddTextUTF16(u"音声データの読み込みに失敗しました");
            return -1;
        }
        if (SetupOverCopy(source, params) != 0) {
            DropSource(source);
            Log_AddTextUTF16(u"音声データのオープンに失敗しました");
            return -1;
        }
        *closeFlag = 1;
    } else {
        if (DecodeToWaveImage(stream, source, params) != 0) return -1;
        *closeFlag = 1;
    }
    if (dataType != SOUND_DATA_TYPE_DECODED && NoLoopGiven(params)) {
        int64_t start = -1;
        int64_t end = -1;
        if (SoundConvert_GetLoopArea(&source->Converter, &start, &end) == 0) {
            // The file's own loop points are handed back through params, not stored in the source
            // here.
            params->LoopStartSamples = start;
            params->LoopEndSamples = end;
        }
    }
    SOUND_WAVE_FORMAT format{};
    SoundConvert_GetFormat(&source->Converter, &format);
    if (index == 0) {
        sound->Format = format;
        SetupRing(sound, handle, shareWith, dataType, loaderData);
    } else if (!SameFormat(format, sound->Format)) {
        // Only later sources can get here, so the ring and the sources already added are
        // untouched.
        DropSource(source);
        Log_AddTextUTF16(u"フォーマットの違う音声データは同時に使うことは出来ません");
        return -1;
    }
    source->LoopCount = uint8_t(loopCount);
    sound->SourceCount += 1;
    int64_t total = 0;
    // Summed afresh over all sources, in frames, as the length that seeks and play time are
    // checked against.
    for (int i = 0; i < sound->SourceCount; ++i) {
        total += SoundConvert_GetDestSize(&sound->Sources[i].Converter) / sound->Format.BlockAlign;
    }
    sound->TotalSamples = total;
    return 0;
}

int StreamSound_AddFile(SOUND_LOAD_PARAMS* params, const char16_t* path, int loopCount, HANDLE_ID handle,
                        int dataType, HANDLE_ID shareWith, void* loaderData) {
    const FILE_STREAM file = Stream_Open(path, 0, 1, 0);
    if (file == 0) {
        Log_AddFormatUTF16(u"Sound File Open Error : %s", path);
        return -1;
    }
    const STREAM_DATA stream{*File_GetStreamOps(), reinterpret_cast<void*>(file)};
    int closeFlag = 1;
    if (StreamSound_AddSource(params, &stream, loopCount, handle, dataType, &closeFlag, shareWith, loaderData) != 0) {
        // A failed add leaves the file with this function whatever closeFlag says, so it is closed
        // exactly once.
        Stream_Close(file);
        Log_AddFormatUTF16(u"Sound File Setup Error : %s", path);
        return -1;
    }
    if (closeFlag) Stream_Close(file);
    // The count has just gone up, so the new source sits at SourceCount - 1.
    if (SOUND_HANDLE* sound = SoundHandle_Check(handle, loaderData)) sound->SourceOpened[sound->SourceCount - 1] = 1;
    return 0;
}

int StreamSound_AddMemoryImage(SOUND_LOAD_PARAMS* params, const void* image, size_t bytes, int loopCount,
                               HANDLE_ID handle, int dataType, HANDLE_ID shareWith, void* loaderData) {
    MEM_STREAM* memory = bytes <= UINT32_MAX ? MemStream_Open(image, uint32_t(bytes)) : nullptr;
    if (memory == nullptr) {
        Log_AddTextUTF16(u"ＷＡＶファイルのストリームイメージハンドルの作成に失敗しました \n");
        return -1;
    }
    const STREAM_DATA stream{*File_GetMemStreamOps(), memory};
    // A file source would go on reading the caller's image while it plays. As a memory source it
    // gets a copy, so the image is not needed after this call.
    if (dataType == SOUND_DATA_TYPE_FILE) dataType = SOUND_DATA_TYPE_MEMORY;
    int closeFlag = 1;
    if (StreamSound_AddSource(params, &stream, loopCount, handle, dataType, &closeFlag, shareWith, loaderData) != 0) {
        MemStream_Close(memory);
        Log_AddTextUTF16(u"ＷＡＶファイルのストリームイメージのセットアップに失敗しました \n");
        return -1;
    }
    if (closeFlag) MemStream_Close(memory);
    if (SOUND_HANDLE* sound = SoundHandle_Check(handle, loaderData)) sound->SourceOpened[sound->SourceCount - 1] = 1;
    return 0;
}

// Gets a stream ready to start: rewinds the ring, seeks the converter to the decode position and
// does the first fill. A stream already active is left as it is, which lets a stopped sound resume
// from what is still in its ring.
int StreamSound_Prepare(HANDLE_ID handle, void* loaderData) {
    if (!SoundSystemState.Initialised || !SoundSystem_HasOutput()) return -1;
    SOUND_HANDLE* sound = SoundHandle_Check(handle, loaderData);
    if (sound == nullptr || !sound->StreamFlag) return 0;
    if (loaderData == nullptr && StreamSound_IsPlaying(handle) == 1) return 0;
    SOUND_BUFFER* buffer = nullptr;
    if (StreamSound_ResolveOutputBuffer(handle, sound, &buffer, 0) != 0 || sound->ActiveFlag) return 0;
    SoundBuffer_SeekBytes(buffer, 0);
    // This marker tells RefillLocked to do the large first fill from offset 0.
    sound->WritePosition = STREAM_RING_NOT_FILLED;
    sound->RefillStopPosition = -1;
    sound->LastCursor = 0;
    sound->DrainingFlag = 0;
    // DecodedBytes decides where decoding starts, so a seek or a takeover only has to set it: 8000
    // bytes of 4-byte frames lead to frame 2000.
    SeekSource(sound, sound->CurrentSource, sound->DecodedBytes / sound->Format.BlockAlign);
    {
        STREAM_SOUND_TYPE_LOCK lock;
        // Has to be set before the refill, which does nothing for an inactive stream.
        sound->ActiveFlag = 1;
    }
    StreamSound_Refill(handle, loaderData);
    return 0;
}

int StreamSound_Refill(HANDLE_ID handle, void* loaderData) {
    if (!SoundSystemState.Initialised || !SoundSystem_HasOutput()) return -1;
    STREAM_SOUND_TYPE_LOCK lock;
    return RefillLocked(handle, loaderData);
}

// Turns cursor movement since the last call into played bytes; pass -1 to have the cursor read
// here. Movement is known only modulo the ring, so it has to run at least once per lap or a whole
// lap goes uncounted.
int StreamSound_UpdatePlayedBytes(HANDLE_ID handle, int32_t cursor, void* loaderData) {
    SOUND_HANDLE* sound = SoundHandle_Check(handle, loaderData);
    if (sound == nullptr) return -1;
    SOUND_BUFFER* buffer = nullptr;
    if (!sound->StreamFlag || StreamSound_ResolveOutputBuffer(handle, sound, &buffer, 0) != 0 || !sound->ActiveFlag) {
        return 0;
    }
    const int64_t p = cursor == -1 ? ReadPlayCursor(buffer) : cursor;
    const int64_t last = sound->LastCursor;
    if (p == last) return 0;
    const int64_t ring = sound->RingBytes;
    const int64_t jump = sound->JumpRingPosition;
    const bool passes = last < p ? (last < jump && jump <= p) : (jump > last || jump <= p);
    if (sound->JumpPendingFlag && passes) {
        // Once the cursor is past a jump, the count restarts from the jump's target. With a
        // 1000-byte ring, a move from 900 to 50, a jump at 950 and a base of 400, the result is
        // 400 - 900 + 1000 = 500.
        sound->PlayedBytes = sound->JumpBase + (p - jump) + (p < jump ? ring : 0);
        sound->JumpPendingFlag = 0;
    } else {
        sound->PlayedBytes += p - last + (p < last ? ring : 0);
    }
    sound->LastCursor = int32_t(p);
    return 0;
}

int64_t StreamSound_GetPlayedBytes(HANDLE_ID handle) {
    STREAM_SOUND_TYPE_LOCK lock;
    SOUND_HANDLE* sound = SoundHandle_Check(handle, nullptr);
    if (sound == nullptr) return -1;
    StreamSound_UpdatePlayedBytes(handle, -1, nullptr);
    return sound->PlayedBytes;
}

// Played bytes keep growing through counted repeats and the closing silence, so the time is capped
// at the total length.
int64_t StreamSound_GetPlayTimeMs(HANDLE_ID handle) {
    STREAM_SOUND_TYPE_LOCK lock;
    SOUND_HANDLE* sound = SoundHandle_Check(handle, nullptr);
    if (sound == nullptr) return -1;
    StreamSound_UpdatePlayedBytes(handle, -1, nullptr);
    const int rate = int(sound->Format.SamplesPerSec);
    const int64_t samples = int64_t(uint64_t(sound->PlayedBytes) / sound->Format.BlockAlign);
    const int64_t ms = Sound_SamplesToMs(rate, samples);
    const int64_t length = Sound_SamplesToMs(rate, sound->TotalSamples);
    return ms < length ? ms : length;
}

// Starts a stream, taking a shared ring from whichever sound holds it. Without topFlag it resumes
// from the current position and refuses if the ring is already playing; with it, it stops first
// and starts from the top.
int StreamSound_Play(HANDLE_ID handle, int playType, int topFlag) {
    if (!SoundSystemState.Initialised || !SoundSystem_HasOutput()) return -1;
    {
        STREAM_SOUND_TYPE_LOCK lock;
        SOUND_HANDLE* sound = SoundHandle_Check(handle, nullptr);
        if (sound == nullptr) return -1;
        SOUND_BUFFER* buffer = nullptr;
        if (StreamSound_ResolveOutputBuffer(handle, sound, &buffer, 1) != 0) return -1;
        if (!topFlag && SoundBuffer_QueryPlaying(buffer) == 1) return -1;
        StreamSound_Stop(handle, 0);
        // The stop let go of a shared ring; this play holds it again.
        if (StreamSound_ResolveOutputBuffer(handle, sound, &buffer, 1) != 0) return -1;
        const bool loopChanged = (playType == SOUND_PLAY_LOOP) != (sound->StreamPlayType == SOUND_PLAY_LOOP);
        if (loopChanged && sound->PassCompleteFlag) Rewind(sound);
        if (topFlag) {
            sound->PassCompleteFlag = 0;
            // A sound of which nothing has been heard yet is already at the top, so it keeps a
            // ring that is ready.
            if (sound->PlayedBytes != 0) Rewind(sound);
        }
        sound->StreamPlayType = playType;
        sound->EndAfterPassFlag = 0;
        StreamSound_Prepare(handle, nullptr);
        // Volume, pan and the like go onto the buffer before the start, as a shared ring may still
        // carry another sound's settings.
        SoundHandle_CopySettingsInto(sound, buffer);
        if (SoundBuffer_Start(buffer, 1) != 0) return -1;
        SoundHandle_JoinPlayingLists(sound);
    }
    // The wait is outside the lock's scope; holding it would block refills from other threads and
    // the sound would run dry.
    if (playType == SOUND_PLAY_WAIT) SoundHandle_WaitWhilePlaying(handle);
    return 0;
}

// Halts the stream but keeps its position and ring contents, so a play without topFlag goes on
// from there. With endAfterPass nothing is halted: the sound plays to the end of its pass and then
// drains.
int StreamSound_Stop(HANDLE_ID handle, int endAfterPass) {
    STREAM_SOUND_TYPE_LOCK lock;
    SOUND_HANDLE* sound = SoundHandle_Check(handle, nullptr);
    if (sound == nullptr) return -1;
    // The position is taken while this sound still holds the ring; once released, the cursor may
    // follow another sound's data.
    StreamSound_UpdatePlayedBytes(handle, -1, nullptr);
    SOUND_BUFFER* buffer = nullptr;
    if (StreamSound_ResolveOutputBuffer(handle, sound, &buffer, 0) != 0) return 0;
    if (endAfterPass) {
        sound->EndAfterPassFlag = 1;
        // With the loop type lowered, NextFile drains after the last source instead of going back
        // to the first.
        if (sound->StreamPlayType == SOUND_PLAY_LOOP) sound->StreamPlayType = SOUND_PLAY_BACKGROUND;
        return 0;
    }
    if (sound->SharedOwner != HANDLE_NONE) {
        if (auto* owner = reinterpret_cast<SOUND_HANDLE*>(Handle_GetInfo(sound->SharedOwner))) {
            owner->CurrentUser = HANDLE_NONE;
        }
    }
    const int playing = SoundBuffer_QueryPlaying(buffer);
    if (playing < 0) return -1;
    if (playing == 1) {
        SoundBuffer_Halt(buffer, 1);
        sound->PauseFlags[0] = 0;
        sound->WasPlayingFlags[0] = 0;
    }
    return 0;
}

int StreamSound_IsPlaying(HANDLE_ID handle) {
    SOUND_HANDLE* sound = SoundHandle_Check(handle, nullptr);
    if (sound == nullptr) return -1;
    SOUND_BUFFER* buffer = nullptr;
    if (StreamSound_ResolveOutputBuffer(handle, sound, &buffer, 0) != 0) return 0;
    // A paused sound reports whether it was playing when it was paused, as its buffer is halted
    // for now.
    if (sound->PauseFlags[0]) return sound->WasPlayingFlags[0];
    return SoundBuffer_QueryPlaying(buffer) != 0 ? 1 : 0;
}

// Moves a stream with a single source to a byte position, rounded down to a frame: 4003 becomes
// 4000 with 4-byte frames. A negative position, one past the end or a sound with several sources
// gives -1. A stream that was playing is started again either way.
int StreamSound_Seek(int64_t bytes, HANDLE_ID handle, void* loaderData) {
    // Has to be asked before the stop, which changes the answer.
    const bool wasPlaying = StreamSound_IsPlaying(handle) == 1;
    StreamSound_Stop(handle, 0);
    if (!SoundSystemState.Initialised || !SoundSystem_HasOutput()) return -1;
    int result = -1;
    int playType = SOUND_PLAY_BACKGROUND;
    {
        STREAM_SOUND_TYPE_LOCK lock;
        SOUND_HANDLE* sound = SoundHandle_Check(handle, loaderData);
        if (sound != nullptr && bytes >= 0) {
            playType = sound->StreamPlayType;
            const int64_t blockAlign = sound->Format.BlockAlign;
            bytes = bytes / blockAlign * blockAlign;
            if (bytes / blockAlign <= sound->TotalSamples && sound->SourceCount <= 1) {
                sound->PassCounter = 0;
                sound->JumpPendingFlag = 0;
                sound->CurrentSource = 0;
                sound->PlayedBytes = bytes;
                sound->DecodedBytes = bytes;
                // Forces StreamSound_Prepare to seek and refill; the ring still holds data from
                // the old position.
                sound->ActiveFlag = 0;
                result = 0;
            }
        }
    }
    if (wasPlaying) StreamSound_Play(handle, playType, 0);
    return result;
}

int StreamSound_SetPlayPositionBytes(int64_t bytes, HANDLE_ID handle) { return StreamSound_Seek(bytes, handle, nullptr); }

int StreamSound_SetPlayPositionMs(int64_t ms, HANDLE_ID handle) {
    SOUND_HANDLE* sound = SoundHandle_Check(handle, nullptr);
    if (sound == nullptr) return -1;
    const int64_t samples = Sound_MsToSamples(int(sound->Format.SamplesPerSec), ms);
    if (samples < 0) return -1;
    return StreamSound_SetPlayPositionBytes(samples * sound->Format.BlockAlign, handle);
}

// Replaces a sound held in memory with a stream of the same PCM under the same handle, carrying
// over volume, pan, frequency, position and the 3D and keep flags. A sound that is a stream
// already is left alone and counts as success.
int SoundHandle_ConvertToStream(HANDLE_ID handle) {
    SOUND_HANDLE* sound = SoundHandle_Check(handle, nullptr);
    if (sound == nullptr) return -1;
    if (sound->StreamFlag) return 0;
    void* image = nullptr;
    size_t imageBytes = 0;
    if (Sound_BuildWaveImage(&image, &imageBytes, &sound->Format, int(sizeof sound->Format), sound->PcmData,
                             sound->PcmBytes) != 0) {
        return -1;
    }
    // The new source is tried before the old handle goes, so a failure
    // leaves the sound as it was.
    MEM_STREAM* probeMemory = MemStream_Open(image, uint32_t(imageBytes));
    bool usable = false;
    if (probeMemory != nullptr) {
        SOUND_CONVERTER probe{};
        const STREAM_DATA view{*File_GetMemStreamOps(), probeMemory};
        usable = SoundConvert_Setup(&probe, &view, 0, 2, 0) == 0;
        if (usable) SoundConvert_Terminate(&probe);
        MemStream_Close(probeMemory);
    }
    if (!usable) {
        Memory_Free(image);
        Log_AddTextUTF16(u"ストリームサウンドハンドルの作成に失敗しました\n");
        return -1;
    }
    // SoundHandle_SetVolumeDb is given the stored value shifted by 10000, so 0 goes in as 10000
    // and -2500 as 7500.
    const int volume = sound->ChannelVolumeDb[0] + 10000;
    // All of these are copied out before Handle_Delete; after it, the record behind sound must not
    // be read.
    const int64_t position = SoundHandle_GetPlayPositionBytes(handle);
    const int frequency = sound->Frequency;
    const int pan = sound->Pan;
    const int threeD = sound->ThreeDFlag;
    const int keep = sound->KeepFlag;
    SoundHandle_Stop(handle, 0);
    Handle_Delete(handle);
    // Asking for the old handle value keeps the handle that callers hold working. Getting any
    // other value counts as a failure.
    bool made = Handle_Add(HANDLE_TYPE_SOUND, 0, handle) == handle;
    if (made) {
        auto* fresh = reinterpret_cast<SOUND_HANDLE*>(Handle_GetInfo(handle));
        fresh->ThreeDFlag = threeD;
        fresh->KeepFlag = keep;
        if (threeD) {
            CriticalSection_Lock(&SoundSystemState.ThreeDLock, StreamSourcePath, __LINE__);
            HandleList_AddTail(SoundSystemState.ThreeDTail.Prev, &fresh->ThreeDListNode, handle, fresh);
            CriticalSection_Unlock(&SoundSystemState.ThreeDLock);
        }
        SOUND_LOAD_PARAMS params{};
        SoundLoadParams_InitFromDefaults(&params);
        params.ThreeDFlag = threeD;
        MEM_STREAM* memory = MemStream_Open(image, uint32_t(imageBytes));
        int closeFlag = 1;
        made = memory != nullptr;
        if (made) {
            const STREAM_DATA stream{*File_GetMemStreamOps(), memory};
            // The decoded type makes its own copy of the audio, so both the memory stream and the
            // image can be let go below.
            made = StreamSound_AddSource(&params, &stream, 0, handle, SOUND_DATA_TYPE_DECODED, &closeFlag,
                                         HANDLE_NONE, nullptr) == 0;
            MemStream_Close(memory);
        }
    }
    Memory_Free(image);
    if (!made) {
        Log_AddTextUTF16(u"ストリームサウンドハンドルの作成に失敗しました\n");
        return -1;
    }
    // Settings go back only after the source is added, because the position is checked against the
    // new stream's format and length.
    SoundHandle_SetVolumeDb(volume, handle);
    if (position > 0) SoundHandle_SetPlayPositionBytes(position, handle);
    SoundHandle_SetFrequency(frequency, handle);
    SoundHandle_SetPan(pan, handle);
    return 0;
}

}  // namespace Tovix
