// Read access of plain-file streams, shared by both platforms over their raw
// file and event primitives: direct reads, or a private access thread per
// file that carries one command at a time and, with a cache, reads ahead in
// 128 KB steps at the lowest priority while no command is pending.
#include <atomic>
#include <new>

#include "TvBase.h"
#include "TvChar.h"
#include "TvFile.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvPlatform.h"
#include "TvThread.h"

namespace Tovix {

namespace {

constexpr const char* AccessSourcePath = "Source/Library/Main/TvFileAccess.cpp";
// 1536 UTF-16 units, or 3072 bytes. The copy into Path is bounded by sizeof, so its limit is in
// bytes, not units.
constexpr int PATH_UNITS = 3072 / 2;
constexpr int READ_AHEAD_WAIT_MS = 100;

enum : int { COMMAND_OPEN = 0, COMMAND_READ = 2, COMMAND_SEEK = 3, COMMAND_END = 4 };

}  // namespace

// Shared by the stream's caller and its access thread without a lock. The caller writes the
// command fields only while Done is set, and the thread uses them only between Request and Done.
// Once the thread runs, the cache fields are its own.
struct FILE_ACCESS_THREAD {
    THREAD_RECORD Thread;
    intptr_t File;
    PLATFORM_EVENT Request;
    PLATFORM_EVENT Done;
    int Command;
    std::atomic<int> Ended;
    int OpenFailed;
    char16_t Path[PATH_UNITS];
    uint8_t* Destination;
    int64_t ReadPosition;
    size_t ReadSize;
    int64_t SeekPosition;
    uint8_t* Cache;
    // Cache[0] is the file byte at offset CacheStart, and CacheLength bytes from there are valid.
    // Code that moves one of the two has to keep the other in step.
    int64_t CacheStart;
    int64_t CacheLength;
};

namespace {

void ReadAhead(FILE_ACCESS_THREAD* t) {
    // The wait in the thread loop can time out before the open command arrives, so File may still
    // be -1 here. A full cache is left alone; otherwise the free tail is topped up behind the
    // valid bytes.
    if (t->File == -1 || t->CacheLength >= int64_t(FILE_ACCESS_CACHE_BYTES)) return;
    if (FilePlatform_SeekRaw(t->File, t->CacheStart + t->CacheLength) != 0) return;
    t->CacheLength += int64_t(FilePlatform_ReadRaw(t->File, t->Cache + t->CacheLength, FILE_ACCESS_CACHE_BYTES - size_t(t->CacheLength)));
}

void ServeRead(FILE_ACCESS_THREAD* t) {
    size_t total = 0;
    // The cache serves only a read that starts exactly at CacheStart. With CacheStart 1000 and
    // CacheLength 300, a 500-byte read at 1000 copies 300 bytes, moves ReadPosition to 1300 and
    // leaves 200 for the direct read below. After that CacheStart is 1500 and CacheLength 0.
    if (t->Cache != nullptr && t->ReadPosition == t->CacheStart && t->CacheLength > 0) {
        const size_t n = t->ReadSize < size_t(t->CacheLength) ? t->ReadSize : size_t(t->CacheLength);
        Base_MemCopy(t->Destination, t->Cache, n);
        t->Destination += n;
        t->ReadPosition += int64_t(n);
        t->ReadSize -= n;
        t->CacheStart += int64_t(n);
        t->CacheLength -= int64_t(n);
        // The remaining bytes move to the front so that Cache[0] matches the advanced CacheStart.
        // The ranges can overlap, hence a move and not a copy.
        Base_MemMove(t->Cache, t->Cache + n, size_t(t->CacheLength));
        total = n;
    }
    if (t->ReadSize > 0) {
        size_t got = 0;
        if (FilePlatform_SeekRaw(t->File, t->ReadPosition) == 0) got = FilePlatform_ReadRaw(t->File, t->Destination, t->ReadSize);
        total += got;
        // The direct read went past whatever was cached, so read-ahead restarts empty right behind
        // the last byte delivered.
        if (t->Cache != nullptr) {
            t->CacheStart = t->ReadPosition + int64_t(got);
            t->CacheLength = 0;
        }
    }
    t->ReadSize = total;
}

// Ends the thread: done is signalled first, then the ended flag is raised.
void EndThread(FILE_ACCESS_THREAD* t) {
    EventPlatform_Set(t->Done);
    // This has to be the thread's last access to the block. The owner frees it, events included,
    // once it sees Ended; raising the flag first would let that happen while Done is still being
    // signalled.
    t->Ended = 1;
}

void AccessThreadMain(THREAD_RECORD*, void* parameter) {
    auto* t = static_cast<FILE_ACCESS_THREAD*>(parameter);
    while (true) {
        // A zero result is a timeout. With a cache the thread wakes after 100 ms without a command
        // and reads ahead; without one it waits with -1 and has nothing to do in between.
        if (EventPlatform_TimedWait(t->Request, t->Cache != nullptr ? READ_AHEAD_WAIT_MS : -1) == 0) {
            ReadAhead(t);
            continue;
        }
        // Request is cleared before the command is served. Clearing it after Done is set could
        // wipe out the next request, which the caller may issue at once.
        EventPlatform_Reset(t->Request);
        EventPlatform_Reset(t->Done);
        switch (t->Command) {
        case COMMAND_OPEN: {
            int64_t size = 0;
            t->File = FilePlatform_OpenRaw(t->Path, &size);
            if (t->File == -1) {
                t->OpenFailed = 1;
                EndThread(t);
                return;
            }
            break;
        }
        case COMMAND_READ:
            ServeRead(t);
            break;
        case COMMAND_SEEK:
            FilePlatform_SeekRaw(t->File, t->SeekPosition);
            // ServeRead and ReadAhead both seek before they read, so what a seek really changes is
            // where the cache starts.
            if (t->Cache != nullptr) {
                t->CacheStart = t->SeekPosition;
                t->CacheLength = 0;
            }
            break;
        case COMMAND_END:
            FilePlatform_CloseRaw(t->File);
            t->File = -1;
            EndThread(t);
            return;
        default:
            break;
        }
        EventPlatform_Set(t->Done);
    }
}

// Waits for the previous command, fills in the next and hands it over.
template <typename Fill>
void IssueCommand(FILE_ACCESS_THREAD* t, int command, Fill fill) {
    // Waiting first keeps the fields of a running command from being overwritten. Done is then
    // cleared before Request is set: left set, it would make the next wait return at once for the
    // old command, and cleared later, it could erase the completion of a fast one. The fill runs
    // on the caller's thread, so it may capture locals by reference.
    EventPlatform_Wait(t->Done);
    t->Command = command;
    fill(t);
    EventPlatform_Reset(t->Done);
    EventPlatform_Set(t->Request);
}

void WaitUntilEnded(FILE_ACCESS_THREAD* t, int sleepMs) {
    while (!t->Ended) Thread_Sleep(sleepMs);
}

void FreeThreadBlock(FILE_ACCESS_THREAD* t) {
    // Also called for a block whose setup stopped halfway; members not yet created are still null
    // from the zeroed allocation.
    if (t->Cache != nullptr) Memory_Free(t->Cache);
    if (t->Request != nullptr) EventPlatform_Close(t->Request);
    if (t->Done != nullptr) EventPlatform_Close(t->Done);
    t->~FILE_ACCESS_THREAD();
    Memory_Free(t);
}

int OpenThreadMode(PLAIN_STREAM* stream, const char16_t* path, int cacheFlag) {
    // The size comes from a direct open that is closed again.
    const intptr_t probe = FilePlatform_OpenRaw(path, &stream->Size);
    if (probe != -1) FilePlatform_CloseRaw(probe);
    else stream->Size = 0;

    void* block = Memory_AllocZeroed(sizeof(FILE_ACCESS_THREAD), AccessSourcePath, __LINE__);
    if (block == nullptr) return -1;
    auto* t = new (block) FILE_ACCESS_THREAD();
    // Zero from the cleared block would pass for an open file; -1 is the mark for none.
    t->File = -1;
    if (cacheFlag) {
        t->Cache = static_cast<uint8_t*>(Memory_Alloc(FILE_ACCESS_CACHE_BYTES, AccessSourcePath, __LINE__));
        if (t->Cache == nullptr) {
            Log_AddTextUTF16(u"ファイル読み込みキャッシュ用メモリの確保に失敗しました\n");
            FreeThreadBlock(t);
            return -1;
        }
    }
    // Done starts signalled because the first IssueCommand waits on it before any command has run.
    t->Request = EventPlatform_Create(0);
    t->Done = EventPlatform_Create(1);
    if (t->Request == nullptr || t->Done == nullptr || Thread_Create(&t->Thread, AccessThreadMain, t) != 0) {
        Log_AddTextUTF16(u"ファイルアクセス専用スレッドの作成に失敗しました\n");
        FreeThreadBlock(t);
        return -1;
    }
    Thread_SetPriority(&t->Thread, THREAD_PRIORITY_LEVEL_LOWEST);
    // Library threads start suspended by their own hand: resume once they are.
    while (Thread_Resume(&t->Thread) == 0) Thread_Sleep(0);
    IssueCommand(t, COMMAND_OPEN, [&](FILE_ACCESS_THREAD* x) { WideString_CopySafe(x->Path, sizeof x->Path, path); });
    EventPlatform_Wait(t->Done);
    if (t->OpenFailed) {
        // After a failed open the thread ends by itself, so no end command is sent: nobody would
        // answer it.
        WaitUntilEnded(t, 0);
        Thread_Delete(&t->Thread);
        FreeThreadBlock(t);
        Log_AddTextUTF16(u"ファイルのオープンに失敗しました\n");
        return -1;
    }
    stream->Platform.Thread = t;
    return 0;
}

}  // namespace

int FilePlatform_OpenRead(PLAIN_STREAM* stream, const char16_t* path, int cacheFlag) {
    stream->Platform.CacheFlag = cacheFlag;
    stream->Platform.ThreadMode = cacheFlag != 0 || stream->ASyncFlag != 0 ? 1 : 0;
    stream->Platform.Thread = nullptr;
    if (stream->Platform.ThreadMode) return OpenThreadMode(stream, path, cacheFlag);
    stream->Platform.File = FilePlatform_OpenRaw(path, &stream->Size);
    return stream->Platform.File == -1 ? -1 : 0;
}

size_t FilePlatform_Read(void* destination, size_t size, size_t count, PLAIN_STREAM* stream) {
    const size_t bytes = size * count;
    if (!stream->Platform.ThreadMode) return FilePlatform_ReadRaw(stream->Platform.File, destination, bytes);
    FILE_ACCESS_THREAD* t = stream->Platform.Thread;
    IssueCommand(t, COMMAND_READ, [&](FILE_ACCESS_THREAD* x) {
        x->Destination = static_cast<uint8_t*>(destination);
        // The position is taken when the command is issued, so later changes to stream->Position
        // don't affect this read. In asynchronous use the destination has to stay valid until the
        // idle check returns nonzero.
        x->ReadPosition = stream->Position;
        x->ReadSize = bytes;
    });
    // An asynchronous stream polls the idle check instead.
    if (!stream->ASyncFlag) EventPlatform_Wait(t->Done);
    return bytes;
}

int FilePlatform_Seek(PLAIN_STREAM* stream, int64_t position) {
    if (!stream->Platform.ThreadMode) return FilePlatform_SeekRaw(stream->Platform.File, position);
    IssueCommand(stream->Platform.Thread, COMMAND_SEEK, [&](FILE_ACCESS_THREAD* x) { x->SeekPosition = position; });
    return 0;
}

int FilePlatform_IdleCheck(PLAIN_STREAM* stream) {
    if (!stream->Platform.ThreadMode) return 1;
    // A zero timeout makes this a poll: 0 while a command is running, nonzero once Done is set.
    return EventPlatform_TimedWait(stream->Platform.Thread->Done, 0);
}

int FilePlatform_CloseRead(PLAIN_STREAM* stream) {
    if (!stream->Platform.ThreadMode) return FilePlatform_CloseRaw(stream->Platform.File);
    FILE_ACCESS_THREAD* t = stream->Platform.Thread;
    // IssueCommand first waits out a pending read or seek, so closing can block. The thread closes
    // the file itself; the block may be freed only after Ended is seen and the thread is deleted.
    IssueCommand(t, COMMAND_END, [](FILE_ACCESS_THREAD*) {});
    EventPlatform_Wait(t->Done);
    WaitUntilEnded(t, 1);
    Thread_Delete(&t->Thread);
    FreeThreadBlock(t);
    stream->Platform.Thread = nullptr;
    return 0;
}

}  // namespace Tovix
