// The handle manager: library objects held by number. A handle encodes its
// type, a check value that tells a live handle from a stale one, and a slot
// index; one table per type finds the record behind it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "TvThread.h"

namespace Tovix {

// Bit 31 clear, bits 26-30 the type, 18-25 the check value, 0-17 the slot.
using HANDLE_ID = int32_t;
constexpr HANDLE_ID HANDLE_NONE = -1;
constexpr int HANDLE_TYPE_SHIFT = 26;
constexpr int HANDLE_CHECK_SHIFT = 18;
constexpr uint32_t HANDLE_TYPE_FIELD = 0x1Fu << HANDLE_TYPE_SHIFT;
constexpr uint32_t HANDLE_CHECK_FIELD = 0xFFu << HANDLE_CHECK_SHIFT;
constexpr uint32_t HANDLE_INDEX_FIELD = (1u << HANDLE_CHECK_SHIFT) - 1;
constexpr int HANDLE_TYPE_COUNT = 32;
// Check values run 1..254, then 0: 255 values.
constexpr int HANDLE_CHECK_VALUES = 255;
constexpr int HANDLE_NAME_BYTES = 128;

enum : int {
    HANDLE_TYPE_GRAPH = 1,
    HANDLE_TYPE_SOFTIMAGE = 2,
    HANDLE_TYPE_SOUND = 3,
    HANDLE_TYPE_SOFTSOUND = 4,
    HANDLE_TYPE_MUSIC = 5,
    HANDLE_TYPE_MOVIE = 6,
    HANDLE_TYPE_MASK = 7,
    HANDLE_TYPE_FONT = 8,
    HANDLE_TYPE_KEYINPUT = 9,
    HANDLE_TYPE_NETWORK = 10,
    HANDLE_TYPE_LIGHT = 11,
    HANDLE_TYPE_SHADER = 12,
    HANDLE_TYPE_MODELBASE = 13,
    HANDLE_TYPE_MODEL = 14,
    HANDLE_TYPE_VERTEX_BUFFER = 15,
    HANDLE_TYPE_INDEX_BUFFER = 16,
    HANDLE_TYPE_FILE = 17,
    HANDLE_TYPE_SHADOWMAP = 18,
    HANDLE_TYPE_SHADER_CONSTANT_BUFFER = 19,
    HANDLE_TYPE_LIVE2D_MODEL = 20,
};

// Name and maximum count of a type managed by the tables here; the key-input
// fields, network connections and lights keep tables of their own.
struct HANDLE_TYPE_INFO {
    int Type;
    const char16_t* Name;
    int MaxCount;
};
extern const HANDLE_TYPE_INFO HandleTypeInfos[];
extern const int HandleTypeInfoCount;
// The entry of a type, or null for a type without a table here.
const HANDLE_TYPE_INFO* Handle_GetTypeInfo(int type);

struct HANDLE_HEADER;

// A node of the handle list (and its head and tail sentinels).
struct HANDLE_LIST {
    HANDLE_ID Handle;
    void* Data;
    HANDLE_LIST* Prev;
    HANDLE_LIST* Next;
};

// A node of a list that holds one pointer each.
struct POINTER_LIST {
    void* Data;
    POINTER_LIST* Prev;
    POINTER_LIST* Next;
};

using HANDLE_INIT_CALLBACK = int (*)(HANDLE_HEADER* record);
// Returns 1 to keep the record (its owner finishes the deletion later).
using HANDLE_DELETE_CALLBACK = int (*)(HANDLE_HEADER* record);
using HANDLE_DUMP_CALLBACK = void (*)(HANDLE_HEADER* record);
using HANDLE_LOAD_FINISHED_CALLBACK = void (*)(HANDLE_ID handle, void* userData);
// Returns 0 for the records to delete.
using HANDLE_DELETE_FILTER = int (*)(HANDLE_HEADER* record);

struct HANDLE_HEADER {
    int CheckValue;
    HANDLE_ID Handle;
    int RecordBytes;
    int* LostFlag;
    int PendingLoadCount;
    int OwnerValue;
    int LoadDataIndex;
    int DeleteRequest;
    HANDLE_LOAD_FINISHED_CALLBACK LoadFinished;
    void* LoadFinishedData;
    HANDLE_LIST List;
};

struct HANDLE_TYPE_TABLE {
    int Initialised;
    HANDLE_HEADER** Slots;
    HANDLE_LIST ListHead;
    HANDLE_LIST ListTail;
    uint32_t TypeBits;
    int RecordBytes;
    int MaxCount;
    int Count;
    int LowestIndex;
    int HighestIndex;
    int CheckCounter;  // kept across terminate and re-registration
    LOCK_RECORD Lock;
    // The sum of the records' pending-load counts, changed under Lock and
    // read without it (atomically): a draw asks whether its graph is still
    // loading, and while nothing of the type loads it need not take Lock.
    int PendingLoads;
    HANDLE_INIT_CALLBACK InitCallback;
    HANDLE_DELETE_CALLBACK DeleteCallback;
    HANDLE_DUMP_CALLBACK DumpCallback;
    const char16_t* Name;
    char16_t NameUTF16[HANDLE_NAME_BYTES / 2];
};
extern HANDLE_TYPE_TABLE HandleTables[HANDLE_TYPE_COUNT];

inline int Handle_GetType(HANDLE_ID handle) { return int((uint32_t(handle) & HANDLE_TYPE_FIELD) >> HANDLE_TYPE_SHIFT); }
inline int Handle_GetCheckValue(HANDLE_ID handle) { return int((uint32_t(handle) & HANDLE_CHECK_FIELD) >> HANDLE_CHECK_SHIFT); }
inline int Handle_GetIndex(HANDLE_ID handle) { return int(uint32_t(handle) & HANDLE_INDEX_FIELD); }
inline HANDLE_ID Handle_Compose(int type, int check, int index) {
    return HANDLE_ID(uint32_t(check) << HANDLE_CHECK_SHIFT | uint32_t(type) << HANDLE_TYPE_SHIFT | uint32_t(index));
}

int Handle_InitializeType(int type, int recordBytes, int maxCount, HANDLE_INIT_CALLBACK initCallback,
                          HANDLE_DELETE_CALLBACK deleteCallback, HANDLE_DUMP_CALLBACK dumpCallback,
                          const char16_t* name);
HANDLE_ID Handle_Add(int type, int pending, HANDLE_ID requested);
// The record of a live handle, else null. Takes no lock.
HANDLE_HEADER* Handle_GetInfo(HANDLE_ID handle);
int Handle_Delete(HANDLE_ID handle);
int Handle_DeleteAllOfType(int type, HANDLE_DELETE_FILTER filter);
int Handle_TerminateType(int type);
int Handle_SetLostFlagPointer(HANDLE_ID handle, int* lostFlag);
int Handle_ResizeInfo(HANDLE_ID handle, int newBytes);
int Handle_IncASyncLoadCount(HANDLE_ID handle, int loadDataIndex);
int Handle_DecASyncLoadCount(HANDLE_ID handle);
int Handle_IsASyncLoading(HANDLE_ID handle);
// 1 when some handle of the type has a load pending (or may have: a load
// counted after the call is not seen), else 0. Takes no lock; a 0 read on
// the main thread also sees every write of the loads finished before it.
int Handle_TypeHasPendingLoads(int type);
// The load-data index of the load pending on the handle, read under the
// type's lock since a loader thread clears it; -1 for none or an invalid handle.
int Handle_GetASyncLoadDataIndex(HANDLE_ID handle);
int Handle_WaitASyncLoad(HANDLE_ID handle);
// On the main thread, runs the handle's pending load now and waits for it;
// elsewhere, or without a pending load, does nothing.
void Handle_FinishASyncLoad(HANDLE_ID handle);
// Queues a load record for the handle and counts it as pending on the handle;
// 0, or -1 (the record is then freed).
struct ASYNC_LOAD_DATA;
int Handle_QueueASyncLoad(HANDLE_ID handle, ASYNC_LOAD_DATA* data);

void HandleList_Initialize(HANDLE_LIST* head, HANDLE_LIST* tail);
void HandleList_AddTail(HANDLE_LIST* after, HANDLE_LIST* node, HANDLE_ID handle, void* data);
void HandleList_Remove(HANDLE_LIST* node);
void PointerList_Initialize(POINTER_LIST* head, POINTER_LIST* tail);
void PointerList_AddTail(POINTER_LIST* after, POINTER_LIST* node, void* data);
void PointerList_Remove(POINTER_LIST* node);

}  // namespace Tovix
