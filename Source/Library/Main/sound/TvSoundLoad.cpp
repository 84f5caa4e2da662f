// Loading sounds: the load settings, the file and memory-image loaders
// (decoded whole, or kept as a stream sound), their loader-thread steps, the
// loop text file beside a sound file, and WAVE images of decoded PCM.
#include <cstdint>
#include <cstring>

#include "TvASyncLoad.h"
#include "TvBase.h"
#include "TvChar.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvSound.h"
#include "TvSoundShared.h"
#include "TvSystem.h"

namespace Tovix {

namespace {

const char* const LoadSourcePath = "TvSoundLoad.cpp";
// Both path limits are in bytes and halved for the UTF-16 arrays: 2048 bytes give 1024 code units.
// The loop path gets 1536 units, so the longest full path (1023 units) plus the nine units of
// "_loop.txt" and a terminator still fits.
constexpr size_t SOUND_FULL_PATH_BYTES = 1024 * 2;
constexpr size_t SOUND_LOOP_PATH_BYTES = 3072;
constexpr int LOOP_TEXT_MIN_BYTES = 3;
constexpr int LOOP_TEXT_WIDE_BYTES = 480;
// A decoded sound longer than this many seconds is streamed.
constexpr int64_t SOUND_STREAM_OVER_SECONDS = 180;
// Largest loop value accepted, 2147483647. Values are held in 64 bits while they are checked
// against it, so the sum of a start and a length can be tested before it is used.
constexpr int64_t LOOP_VALUE_LIMIT = 0x7FFFFFFF;
// Fixed bytes around the format block and the samples: 12 for RIFF, size and WAVE, 8 for the "fmt
// " chunk header and 8 for the "data" chunk header.
constexpr int WAVE_IMAGE_HEADER_BYTES = 28;

// An equal pair means that no loop was given, so both 0,0 and -1,-1 count as unset.
bool LoopPairSet(int64_t start, int64_t end) { return start != end; }

using SoundShared::NoLoopGiven;

// Millisecond points win over sample points when both pairs are set. With the ignore flag on, or
// with neither pair set, the handle's loop range is left as it is.
void ApplyLoopPoints(const SOUND_LOAD_PARAMS* params, HANDLE_ID handle, void* loaderData) {
    if (params->IgnoreLoopFlag) return;
    if (LoopPairSet(params->LoopStartMs, params->LoopEndMs)) {
        SoundHandle_SetLoopRangeMs(params->LoopStartMs, params->LoopEndMs, handle, loaderData);
    } else if (LoopPairSet(params->LoopStartSamples, params->LoopEndSamples)) {
        SoundHandle_SetLoopRangeSamples(params->LoopStartSamples, params->LoopEndSamples, handle, loaderData);
    }
}

// Loader data is passed along only by the loader-thread steps; calls made directly by a program
// pass null. The load functions use this to avoid queuing a load from within a queued load.
bool OnLoaderThread(void* loaderData) { return loaderData != nullptr; }

// ---- Loop text --------------------------------------------------------------

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// From `at`, the next position holding `c`, or -1.
int FindFrom(const char16_t* text, int length, int at, char16_t c) {
    for (int i = at; i < length; ++i) {
        if (text[i] == c) return i;
    }
    return -1;
}

// The length test comes before the character test, so a word cut off by the end of the text is a
// mismatch and nothing past the text is read.
bool StartsWith(const char16_t* text, int length, int at, const char16_t* word) {
    for (int i = 0; word[i] != 0; ++i) {
        if (at + i >= length || text[at + i] != word[i]) return false;
    }
    return true;
}

// After a key at `at`: the next "=", the first digit after it and its run.
// The value's end position goes to `after`; false when it is missing or too
// large for 31 bits.
bool ReadKeyValue(const char16_t* text, int length, int at, int64_t* value, int* after) {
    // The search for "=" is not limited to the key's own line, and anything that is not a digit
    // between it and the number is skipped. "LOOPSTART = 1000" therefore reads as 1000.
    const int equals = FindFrom(text, length, at, u'=');
    if (equals < 0) return false;
    int digit = equals + 1;
    while (digit < length && !IsDigit(text[digit])) ++digit;
    if (digit >= length) return false;
    int64_t result = 0;
    int i = digit;
    for (; i < length && IsDigit(text[i]); ++i) {
        result = result * 10 + (text[i] - u'0');
        // Checked after each digit, so the 64-bit result can't overflow however long the run is:
        // 2147483647 passes, while 2147483648 fails on its last digit.
        if (result > LOOP_VALUE_LIMIT) return false;
    }
    *value = result;
    *after = i;
    return true;
}

// The loop text's bytes as wide text (at most LOOP_TEXT_WIDE_BYTES).
int DecodeLoopText(const uint8_t* bytes, size_t size, char16_t* text) {
    // Capacity in code units, 240. Text beyond it is dropped without an error, so both keys and
    // their values must lie within the first 240 units.
    const int capacity = LOOP_TEXT_WIDE_BYTES / 2;
    int units = 0;
    // Little-endian UTF-16 by its byte order mark. The loop needs a full pair of bytes, so an odd
    // last byte is ignored.
    if (size >= 2 && (bytes[0] == 0xFF && bytes[1] == 0xFE)) {
        for (size_t i = 2; i + 1 < size && units < capacity; i += 2) text[units++] = char16_t(bytes[i] | bytes[i + 1] << 8);
        return units;
    }
    if (size >= 2 && (bytes[0] == 0xFE && bytes[1] == 0xFF)) {
        for (size_t i = 2; i + 1 < size && units < capacity; i += 2) text[units++] = char16_t(bytes[i] << 8 | bytes[i + 1]);
        return units;
    }
    // Without a byte order mark the text is taken as Shift-JIS; a UTF-8 mark changes the format
    // and is skipped, so that it does not reach the converter as text.
    int format = CHAR_CODE_SHIFTJIS;
    size_t skip = 0;
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        format = CHAR_CODE_UTF8;
        skip = 3;
    }
    // Converted with a terminator; the code units before it are the text.
    char16_t converted[LOOP_TEXT_WIDE_BYTES / 2 + 1] = {};
    // At most 4096 source bytes go to the converter, which also keeps the cast to int in range.
    // The zeroed buffer has one unit more than the text's capacity, leaving room for the
    // terminator.
    const size_t sourceBytes = size - skip;
    String_Convert(bytes + skip, int(sourceBytes > 4096 ? 4096 : sourceBytes), format, converted, sizeof converted,
                   CHAR_CODE_UTF16LE);
    while (units < capacity && converted[units] != 0) {
        text[units] = converted[units];
        ++units;
    }
    return units;
}

}  // namespace

// Starts a load's settings as a copy of the global defaults, which this function does not change.
// KeepFlag is cleared, so a default keep setting is not inherited.
void SoundLoadParams_InitFromDefaults(SOUND_LOAD_PARAMS* params) {
    *params = SoundSystemState.LoadDefaults;
    params->KeepFlag = 0;
    // A decoded load with loop points in the defaults is turned into a memory stream, unless loops
    // are to be ignored. Code that reads DataType afterwards can thus see a type other than the
    // one set globally.
    if (params->DataType == SOUND_DATA_TYPE_DECODED && !params->IgnoreLoopFlag &&
        (LoopPairSet(params->LoopStartMs, params->LoopEndMs) ||
         LoopPairSet(params->LoopStartSamples, params->LoopEndSamples))) {
        params->DataType = SOUND_DATA_TYPE_MEMORY;
    }
}

int SoundLoad_SetDataType(int type) {
    // The unsigned cast makes a negative type a huge number, so one comparison rejects values on
    // both sides of the range. The alias is stored as the plain decoded type, so later code has
    // one value to compare with.
    if (uint32_t(type) > SOUND_DATA_TYPE_FILE) return -1;
    SoundSystemState.LoadDefaults.DataType = type == SOUND_DATA_TYPE_DECODED_ALIAS ? SOUND_DATA_TYPE_DECODED : type;
    return 0;
}

int SoundLoad_SetIgnoreLoopTags(int flag) {
    SoundSystemState.LoadDefaults.IgnoreLoopFlag = flag;
    return 0;
}

// Replaces the extension with "_loop.txt": "bgm/title.ogg" gives "bgm/title_loop.txt". A path too
// long for the buffer is cut and still returns 0; -1 means only that not even a terminator would
// fit.
int SoundFile_MakeLoopTextPath(const char16_t* soundPath, char16_t* out, size_t outBytes) {
    if (outBytes < sizeof(char16_t)) return -1;
    int lastDot = -1;
    int lastSeparator = -1;
    int length = 0;
    for (; soundPath[length] != 0; ++length) {
        if (soundPath[length] == u'.') lastDot = length;
        if (soundPath[length] == u'\\' || soundPath[length] == u'/') lastSeparator = length;
    }
    // A dot in a folder name is not the extension's.
    const int stem = lastDot > lastSeparator ? lastDot : length;
    const size_t capacity = outBytes / sizeof(char16_t) - 1;
    size_t written = 0;
    for (int i = 0; i < stem && written < capacity; ++i) out[written++] = soundPath[i];
    for (const char16_t* tail = u"_loop.txt"; *tail != 0 && written < capacity; ++tail) out[written++] = *tail;
    out[written] = 0;
    return 0;
}

// Expects LOOPSTART first, then LOOPEND or LOOPLENGTH. "LOOPSTART=1000 LOOPLENGTH=500" gives 1000
// and 1500, the same result as "LOOPSTART=1000 LOOPEND=1500". The outputs are written only on
// success, so a failed parse leaves the caller's values alone.
int SoundFile_ParseLoopText(const void* data, size_t size, int64_t* loopStart, int64_t* loopEnd) {
    if (size < size_t(LOOP_TEXT_MIN_BYTES)) return -1;
    char16_t text[LOOP_TEXT_WIDE_BYTES / 2];
    const int length = DecodeLoopText(static_cast<const uint8_t*>(data), size, text);
    // The first capital L in the text must begin LOOPSTART. A capital L in anything written before
    // it makes the whole text invalid, and lower-case keys are not recognised.
    const int firstL = FindFrom(text, length, 0, u'L');
    if (firstL < 0 || !StartsWith(text, length, firstL, u"LOOPSTART")) return -1;
    int64_t start = 0;
    int after = 0;
    if (!ReadKeyValue(text, length, firstL, &start, &after) || after >= length) return -1;
    // The search goes on from the end of the first value, so the L of LOOPSTART is not found
    // again. Here too the first capital L met must begin one of the two accepted keys.
    const int secondL = FindFrom(text, length, after, u'L');
    if (secondL < 0) return -1;
    const bool isEnd = StartsWith(text, length, secondL, u"LOOPEND");
    if (!isEnd && !StartsWith(text, length, secondL, u"LOOPLENGTH")) return -1;
    int64_t value = 0;
    if (!ReadKeyValue(text, length, secondL, &value, &after)) return -1;
    const int64_t end = isEnd ? value : start + value;
    // A length is tested after being added to the start, so two values that are each in range can
    // still fail together. An empty range (start equal to end) is refused, as it would read as an
    // unset pair later.
    if (end > LOOP_VALUE_LIMIT || start >= end) return -1;
    *loopStart = start;
    *loopEnd = end;
    return 0;
}

int SoundFile_ReadLoopText(const char16_t* path, int64_t* loopStart, int64_t* loopEnd) {
    void* data = nullptr;
    size_t size = 0;
    // Opening quietly matters here: many sounds have no loop text beside them, and a missing one
    // is a normal outcome that shouldn't fill the log.
    if (Sound_LoadWholeFile(path, &data, &size, 0) != 0) return -1;
    const int result = SoundFile_ParseLoopText(data, size, loopStart, loopEnd);
    Memory_Free(data);
    return result;
}

// Reads the whole file into one new block, which the caller must release with Memory_Free. On
// failure neither output is written, so there is nothing to free.
int Sound_LoadWholeFile(const char16_t* path, void** data, size_t* bytes, int logOpenFailure) {
    const FILE_STREAM stream = Stream_Open(path, 0, 1, 0);
    if (stream == 0) {
        if (logOpenFailure) Log_AddFormatUTF16(u"File Open Error : %s", path);
        return -1;
    }
    // The size is the position after seeking to the end; the second seek goes back to the start,
    // as otherwise the read would begin at the end of the file.
    Stream_Seek(stream, 0, 2);
    const int64_t size = Stream_Tell(stream);
    Stream_Seek(stream, 0, 0);
    // An empty file still gets a one-byte block, so success comes with a non-null pointer and a
    // byte count of 0. A negative size takes the same road as a failed allocation.
    void* block = size >= 0 ? Memory_Alloc(size_t(size > 0 ? size : 1), LoadSourcePath, __LINE__) : nullptr;
    if (block == nullptr) {
        Log_AddFormatUTF16(u"File Load : Memory Alloc Error : %s", path);
        Stream_Close(stream);
        return -1;
    }
    // With an element size of 1 the returned count is in bytes. That count, not the size measured
    // above, is what the caller gets.
    const size_t got = Stream_Read(block, 1, size_t(size), stream);
    Stream_Close(stream);
    *data = block;
    *bytes = got;
    return 0;
}

// Builds a WAVE file in memory from a format block and raw samples. The caller owns the image and
// releases it with Memory_Free; the two inputs are copied and stay the caller's.
int Sound_BuildWaveImage(void** image, size_t* imageBytes, const void* format, int formatBytes, const void* pcm,
                         size_t pcmBytes) {
    const size_t total = pcmBytes + size_t(formatBytes) + WAVE_IMAGE_HEADER_BYTES;
    auto* out = static_cast<uint8_t*>(Memory_Alloc(total, LoadSourcePath, __LINE__));
    if (out == nullptr) {
        Log_AddTextUTF16(u"仮WAVEファイルイメージ用のメモリ確保に失敗しました\n");
        return -1;
    }
    // Writes the lowest byte first whatever the machine's byte order, as RIFF sizes are
    // little-endian.
    auto put32 = [](uint8_t* p, uint32_t v) {
        for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
    };
    uint8_t* p = out;
    std::memcpy(p, "RIFF", 4);
    // The RIFF size leaves out its own tag and size field, hence the 8. With an 18-byte format and
    // 100 bytes of samples the total is 146 and this field holds 138.
    put32(p + 4, uint32_t(total - 8));
    std::memcpy(p + 8, "WAVE", 4);
    std::memcpy(p + 12, "fmt ", 4);
    put32(p + 16, uint32_t(formatBytes));
    p += 20;
    std::memcpy(p, format, size_t(formatBytes));
    p += formatBytes;
    std::memcpy(p, "data", 4);
    put32(p + 4, uint32_t(pcmBytes));
    if (pcmBytes > 0) std::memcpy(p + 8, pcm, pcmBytes);
    *image = out;
    *imageBytes = total;
    return 0;
}

// Fills an existing handle from a sound file held in memory. A decoded load is tried first and may
// turn into a stream on the way, in which case params is changed to match; callers therefore pass
// a copy they can spare.
int SoundHandle_LoadImageBase(SOUND_LOAD_PARAMS* params, HANDLE_ID handle, const void* image, size_t bytes,
                              int bufferCount, HANDLE_ID shareWith, void* loaderData) {
    if (!SoundSystem_HasOutput() || bufferCount > SOUND_BUFFER_MAX) return -1;
    // Pitch or speed changes need the decoded samples, so the image goes through a temporary soft
    // sound that is deleted whether or not applying them succeeded.
    if (params->PitchFlag || params->SpeedFlag) {
        // Decoded at once on this thread, never queued.
        const HANDLE_ID soft = SoftSound_LoadHandle(params, nullptr, image, bytes, 0);
        if (soft < 0) {
            Log_AddTextUTF16(u"SoundHandle_LoadImageBase Error 1");
            return -1;
        }
        const int result = SoundHandle_ApplyPitchAndSpeed(handle, params, soft, bufferCount, loaderData);
        Handle_Delete(soft);
        if (result < 0) {
            Log_AddFormatUTF16(u"SoundHandle_LoadImageBase Error %d", -result);
            return -1;
        }
        return 0;
    }
    bool stream = params->DataType != SOUND_DATA_TYPE_DECODED;
    if (!stream) {
        // The memory stream takes a 32-bit size, so a larger image is refused rather than cut by
        // the cast.
        if (bytes > UINT32_MAX) return -1;
        MEM_STREAM* memory = MemStream_Open(image, uint32_t(bytes));
        if (memory == nullptr) return -1;
        const STREAM_DATA source{*File_GetMemStreamOps(), memory};
        SOUND_CONVERTER converter{};
        if (SoundConvert_Setup(&converter, &source, params->DecoderMask, params->OggSampleWidth,
                               params->VorbisDecoderChoice) != 0) {
            Log_AddTextUTF16(u"音声ファイルのＰＣＭへの変換に失敗しました");
            MemStream_Close(memory);
            return -1;
        }
        SOUND_WAVE_FORMAT format{};
        void* pcm = nullptr;
        uint32_t pcmBytes = 0;
        if (SoundConvert_DecodeAll(&converter, &format, &pcm, &pcmBytes) != 0) {
            Log_AddTextUTF16(u"音声ファイルを格納するメモリ領域の確保に失敗しました");
            SoundConvert_Terminate(&converter);
            MemStream_Close(memory);
            return -1;
        }
        int64_t tagStart = -1;
        int64_t tagEnd = -1;
        // Loop tags in the file count only when the caller gave no loop. They have to be read
        // before the converter is terminated.
        if (NoLoopGiven(params)) SoundConvert_GetLoopArea(&converter, &tagStart, &tagEnd);
        SoundConvert_Terminate(&converter);
        MemStream_Close(memory);
        if (tagStart >= 0 && tagEnd >= 0) {
            // A tagged loop goes into the settings as sample points and forces streaming; the
            // shared step at the end then applies it to the handle.
            params->LoopStartSamples = tagStart;
            params->LoopEndSamples = tagEnd;
            stream = true;
        } else if (int64_t(pcmBytes) / format.AvgBytesPerSec > SOUND_STREAM_OVER_SECONDS) {
            stream = true;
        } else if (SoundHandle_CreateBuffers(&format, pcmBytes, 0, bufferCount, handle, HANDLE_NONE, loaderData) != 0) {
            stream = true;
        }
        if (stream) {
            // The stream decodes from the image itself, so the samples decoded so far are of no
            // more use and are released before it is set up.
            Memory_Free(pcm);
            params->DataType = SOUND_DATA_TYPE_MEMORY;
        } else {
            SOUND_HANDLE* sound = SoundHandle_Check(handle, loaderData);
            if (sound == nullptr) {
                Memory_Free(pcm);
                return -1;
            }
            if (SoundHandle_AdoptPcm(sound, &format, static_cast<uint8_t*>(pcm), pcmBytes) != 0) return -1;
        }
    }
    if (stream) {
        // There is no path here to stream from, so a file type is served as a memory type.
        const int dataType = params->DataType == SOUND_DATA_TYPE_FILE ? SOUND_DATA_TYPE_MEMORY : params->DataType;
        if (StreamSound_AddMemoryImage(params, image, bytes, 0, handle, dataType, shareWith, loaderData) != 0) return -1;
        if (StreamSound_Prepare(handle, loaderData) != 0) return -1;
    }
    ApplyLoopPoints(params, handle, loaderData);
    return 0;
}

// The file counterpart of the image loader. It looks for a loop text first, since finding one can
// change the data type on which the choice of road below depends.
int SoundHandle_LoadFileCore(SOUND_LOAD_PARAMS* params, HANDLE_ID handle, const char16_t* fullPath, int bufferCount,
                             HANDLE_ID shareWith, void* loaderData) {
    if (!SoundSystem_HasOutput()) return -1;
    // Too many buffers are cut to the maximum here, whereas the image loader refuses them. The
    // clamped count is what reaches it from this function.
    if (bufferCount > SOUND_BUFFER_MAX) bufferCount = SOUND_BUFFER_MAX;
    if (NoLoopGiven(params)) {
        char16_t loopPath[SOUND_LOOP_PATH_BYTES / 2];
        int64_t start = 0;
        int64_t end = 0;
        SoundFile_MakeLoopTextPath(fullPath, loopPath, sizeof loopPath);
        if (SoundFile_ReadLoopText(loopPath, &start, &end) == 0) {
            params->LoopStartSamples = start;
            params->LoopEndSamples = end;
            // Loop points need a stream, so a decoded load becomes a memory stream before the type
            // is tested below.
            if (params->DataType == SOUND_DATA_TYPE_DECODED) params->DataType = SOUND_DATA_TYPE_MEMORY;
        }
    }
    if (params->PitchFlag || params->SpeedFlag) {
        // The soft sound is loaded with fresh default settings; the caller's own settings come in
        // afterwards, when pitch and speed are applied to the handle.
        SOUND_LOAD_PARAMS defaults{};
        SoundLoadParams_InitFromDefaults(&defaults);
        const HANDLE_ID soft = SoftSound_LoadHandle(&defaults, fullPath, nullptr, 0, 0);
        if (soft < 0) {
            Log_AddFormatUTF16(u"Sound File Load Error 2 : %s", fullPath);
            return -1;
        }
        const int result = SoundHandle_ApplyPitchAndSpeed(handle, params, soft, bufferCount, loaderData);
        Handle_Delete(soft);
        if (result < 0) {
            Log_AddFormatUTF16(u"Sound File Setup Error %d : %s", -result, fullPath);
            return -1;
        }
        return 0;
    }
    if (params->DataType == SOUND_DATA_TYPE_DECODED) {
        void* image = nullptr;
        size_t bytes = 0;
        if (Sound_LoadWholeFile(fullPath, &image, &bytes, 1) != 0) {
            Log_AddFormatUTF16(u"Sound File Load Error : %s", fullPath);
            return -1;
        }
        const int result = SoundHandle_LoadImageBase(params, handle, image, bytes, bufferCount, HANDLE_NONE, loaderData);
        // The image is only borrowed by the loader and is freed here on success and on failure
        // alike.
        Memory_Free(image);
        if (result != 0) {
            Log_AddFormatUTF16(u"Sound File Setup Error : %s", fullPath);
            return -1;
        }
        // The image loader applied the loop points already.
        return 0;
    }
    if (StreamSound_AddFile(params, fullPath, 0, handle, params->DataType, shareWith, loaderData) != 0) return -1;
    StreamSound_Prepare(handle, loaderData);
    ApplyLoopPoints(params, handle, loaderData);
    return 0;
}

namespace {

void PackParams(void* buffer, int* offset, const SOUND_LOAD_PARAMS* params) {
    ASyncLoad_PackStruct(buffer, offset, params, int(sizeof *params));
}

void UnpackParams(const uint8_t* buffer, int* offset, SOUND_LOAD_PARAMS* params) {
    int bytes = 0;
    // The block is copied out into the caller's structure, so the step can change its settings
    // without touching the queued data.
    const void* data = ASyncLoad_UnpackStruct(buffer, offset, &bytes);
    std::memcpy(params, data, sizeof *params);
}

// Ends a loader-thread load: its result is kept in the header, a failed
// load's handle goes as its pending count reaches 0.
void FinishLoaderLoad(HANDLE_ID handle, int result, bool deleteOnFailure) {
    // The result and the delete request must be stored before the count drops, because that drop
    // can end the handle. A handle that no longer exists is passed over.
    if (HANDLE_HEADER* header = Handle_GetInfo(handle)) {
        header->OwnerValue = result;
        if (result < 0 && deleteOnFailure) header->DeleteRequest = 1;
    }
    Handle_DecASyncLoadCount(handle);
}

}  // namespace

// Runs on the loader thread. Values are read in the exact order SoundHandle_LoadFile packed them:
// settings, handle, path, buffer count, share handle. Changing one side without the other shifts
// all the later values.
void SoundHandle_LoadFileAsyncStep(ASYNC_LOAD_DATA* data) {
    const uint8_t* buffer = ASyncLoad_GetDataBuffer(data);
    int offset = 0;
    SOUND_LOAD_PARAMS params{};
    UnpackParams(buffer, &offset, &params);
    const HANDLE_ID handle = ASyncLoad_UnpackInt(buffer, &offset);
    const char16_t* path = ASyncLoad_UnpackString(buffer, &offset);
    const int bufferCount = ASyncLoad_UnpackInt(buffer, &offset);
    const HANDLE_ID shareWith = ASyncLoad_UnpackInt(buffer, &offset);
    const int result = SoundHandle_LoadFileCore(&params, handle, path, bufferCount, shareWith, data);
    FinishLoaderLoad(handle, result, true);
}

void SoundHandle_LoadMemoryAsyncStep(ASYNC_LOAD_DATA* data) {
    const uint8_t* buffer = ASyncLoad_GetDataBuffer(data);
    int offset = 0;
    SOUND_LOAD_PARAMS params{};
    UnpackParams(buffer, &offset, &params);
    const int create = ASyncLoad_UnpackInt(buffer, &offset);
    const HANDLE_ID handle = ASyncLoad_UnpackInt(buffer, &offset);
    // Only the address was queued, not the bytes. The caller must keep the image alive and
    // unchanged until this load has finished.
    const void* image = reinterpret_cast<const void*>(intptr_t(ASyncLoad_UnpackInt64(buffer, &offset)));
    const size_t bytes = size_t(ASyncLoad_UnpackInt64(buffer, &offset));
    const int bufferCount = ASyncLoad_UnpackInt(buffer, &offset);
    const HANDLE_ID shareWith = ASyncLoad_UnpackInt(buffer, &offset);
    const int result = SoundHandle_LoadImageBase(&params, handle, image, bytes, bufferCount, shareWith, data);
    // A failed load removes the handle only if the load created it; a handle the caller brought
    // along stays.
    FinishLoaderLoad(handle, result, create != 0);
}

// Creates the handle first and returns it at once for a queued load, so a valid handle does not
// yet mean a loaded sound. Failures before queuing delete the handle and return -1; later ones are
// recorded by the loader step.
HANDLE_ID SoundHandle_LoadFile(const SOUND_LOAD_PARAMS* params, const char16_t* path, int bufferCount,
                               HANDLE_ID shareWith, int asyncFlag, void* loaderData) {
    if (!SoundSystem_HasOutput()) return -1;
    const HANDLE_ID handle = SoundHandle_Add(params->ThreeDFlag, params->KeepFlag, loaderData);
    if (handle == HANDLE_NONE) return -1;
    char16_t fullPath[SOUND_FULL_PATH_BYTES / 2];
    // The path is made full on the calling thread, so a change of the current folder before the
    // loader runs does not alter which file is opened.
    if (File_BuildFullPath(path, fullPath, sizeof fullPath, nullptr) != 0) {
        Handle_Delete(handle);
        return -1;
    }
    if (asyncFlag && !OnLoaderThread(loaderData)) {
        int bytes = 0;
        // Packing into a null buffer only adds up the size. The second pass must pack the same
        // items in the same order, or the allocated block would not match what is written.
        PackParams(nullptr, &bytes, params);
        ASyncLoad_PackInt(nullptr, &bytes, handle);
        ASyncLoad_PackString(nullptr, &bytes, fullPath);
        ASyncLoad_PackInt(nullptr, &bytes, bufferCount);
        ASyncLoad_PackInt(nullptr, &bytes, shareWith);
        ASYNC_LOAD_DATA* data = ASyncLoad_AllocData(bytes);
        if (data == nullptr) {
            Handle_Delete(handle);
            return -1;
        }
        uint8_t* buffer = ASyncLoad_GetDataBuffer(data);
        int offset = 0;
        PackParams(buffer, &offset, params);
        ASyncLoad_PackInt(buffer, &offset, handle);
        ASyncLoad_PackString(buffer, &offset, fullPath);
        ASyncLoad_PackInt(buffer, &offset, bufferCount);
        ASyncLoad_PackInt(buffer, &offset, shareWith);
        data->Callback = SoundHandle_LoadFileAsyncStep;
        if (Handle_QueueASyncLoad(handle, data) != 0) {
            Handle_Delete(handle);
            return -1;
        }
        return handle;
    }
    // The core may change the data type and loop points, so it works on a copy and the caller's
    // settings stay as given.
    SOUND_LOAD_PARAMS settings = *params;
    if (SoundHandle_LoadFileCore(&settings, handle, fullPath, bufferCount, shareWith, loaderData) != 0) {
        Handle_Delete(handle);
        return -1;
    }
    if (OnLoaderThread(loaderData)) Handle_DecASyncLoadCount(handle);
    return handle;
}

// With create set, a new handle is made and returned; otherwise the given handle is filled and 0
// is returned on success. On failure only a handle created here is deleted.
HANDLE_ID SoundHandle_LoadFromMemoryWithParams(const SOUND_LOAD_PARAMS* params, int create, HANDLE_ID handle,
                                               const void* image, size_t bytes, int bufferCount,
                                               HANDLE_ID shareWith, int asyncFlag, void* loaderData) {
    if (!SoundSystem_HasOutput()) return -1;
    if (create) {
        handle = SoundHandle_Add(params->ThreeDFlag, params->KeepFlag, loaderData);
        if (handle == HANDLE_NONE) return -1;
    } else if (OnLoaderThread(loaderData)) {
        // An existing handle filled from a loader thread is counted as pending for the length of
        // the load; the matching decrease follows the load whether it worked or not.
        Handle_IncASyncLoadCount(handle, -1);
    }
    HANDLE_ID result = create ? handle : 0;
    if (asyncFlag && !OnLoaderThread(loaderData)) {
        int size = 0;
        PackParams(nullptr, &size, params);
        // The sizing pass packs zeros, as the width of these items doesn't depend on their values.
        // The counts must mirror the real pass: two ints, two 64-bit values, two ints.
        for (int i = 0; i < 2; ++i) ASyncLoad_PackInt(nullptr, &size, 0);
        for (int i = 0; i < 2; ++i) ASyncLoad_PackInt64(nullptr, &size, 0);
        for (int i = 0; i < 2; ++i) ASyncLoad_PackInt(nullptr, &size, 0);
        ASYNC_LOAD_DATA* data = ASyncLoad_AllocData(size);
        bool queued = data != nullptr;
        if (queued) {
            uint8_t* buffer = ASyncLoad_GetDataBuffer(data);
            int offset = 0;
            PackParams(buffer, &offset, params);
            ASyncLoad_PackInt(buffer, &offset, create);
            ASyncLoad_PackInt(buffer, &offset, handle);
            ASyncLoad_PackInt64(buffer, &offset, int64_t(reinterpret_cast<intptr_t>(image)));
            ASyncLoad_PackInt64(buffer, &offset, int64_t(bytes));
            ASyncLoad_PackInt(buffer, &offset, bufferCount);
            ASyncLoad_PackInt(buffer, &offset, shareWith);
            data->Callback = SoundHandle_LoadMemoryAsyncStep;
            queued = Handle_QueueASyncLoad(handle, data) == 0;
        }
        if (!queued) {
            if (create) Handle_Delete(handle);
            return -1;
        }
        return result;
    }
    SOUND_LOAD_PARAMS settings = *params;
    const int loaded = SoundHandle_LoadImageBase(&settings, handle, image, bytes, bufferCount, shareWith, loaderData);
    if (!create && OnLoaderThread(loaderData)) Handle_DecASyncLoadCount(handle);
    if (loaded != 0) {
        if (create) Handle_Delete(handle);
        return -1;
    }
    // For a new handle the pending count is lowered only after success; after a failure the handle
    // has already been deleted above.
    if (create && OnLoaderThread(loaderData)) Handle_DecASyncLoadCount(handle);
    return result;
}

HANDLE_ID SoundHandle_LoadFromMemory(const void* image, size_t bytes, int bufferCount, HANDLE_ID shareWith) {
    SOUND_LOAD_PARAMS params{};
    SoundLoadParams_InitFromDefaults(&params);
    return SoundHandle_LoadFromMemoryWithParams(&params, 1, HANDLE_NONE, image, bytes, bufferCount, shareWith,
                                                System_GetUseASyncLoadFlag(), nullptr);
}

HANDLE_ID SoundHandle_LoadStreamed(const char16_t* path) {
    int length = 0;
    while (path[length] != 0) ++length;
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    // Compares the last three letters without regard to case, so "a.WAV" and "a.wav" both match.
    // The dot is not checked, and the length test guards paths shorter than three letters.
    const bool wave = length >= 3 && lower(path[length - 3]) == u'w' && lower(path[length - 2]) == u'a' &&
                      lower(path[length - 1]) == u'v';
    SOUND_LOAD_PARAMS params{};
    SoundLoadParams_InitFromDefaults(&params);
    // The data type goes in this load's settings; the global one is untouched.
    params.DataType = wave ? SOUND_DATA_TYPE_FILE : SOUND_DATA_TYPE_MEMORY;
    return SoundHandle_LoadFile(&params, path, 1, HANDLE_NONE, System_GetUseASyncLoadFlag(), nullptr);
}

HANDLE_ID SoundHandle_LoadStreamedChar(const char* path) {
    char16_t wide[SOUND_FULL_PATH_BYTES / 2];
    if (String_Convert(path, -1, File_CharFormat(), wide, sizeof wide, CHAR_CODE_UTF16LE) <= 0) return -1;
    return SoundHandle_LoadStreamed(wide);
}

}  // namespace Tovix
