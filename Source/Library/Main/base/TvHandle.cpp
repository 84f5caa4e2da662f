/*
 * Keeps one table of numbered records per object type and turns a handle number back into its
 * record. A handle is split into type, check value and slot; lookup indexes the type's slot array
 * and accepts the record only if its check value agrees. Types must be registered before handles
 * are added, and each table's lock guards its slots, counts and list. Loads running on other
 * threads are counted both on the record and in a per-type sum, and deletion withdraws or waits
 * for them before the record is freed. The intrusive lists at the end link records through nodes
 * embedded in them.
 */
#include "TvHandle.h"

#include <atomic>

#include "TvASyncLoad.h"
#include "TvBase.h"
#include "TvChar.h"
#include "TvLog.h"
#include "TvMemory.h"

namespace Tovix {

// Static storage starts zeroed, so a type reads as not Initialised until Handle_InitializeType
// fills its entry.
HANDLE_TYPE_TABLE HandleTables[HANDLE_TYPE_COUNT];

// A maximum may not exceed the 262144 slots an 18-bit index can address; the graph entry uses that
// whole range.
const HANDLE_TYPE_INFO HandleTypeInfos[] = {
    {HANDLE_TYPE_GRAPH, u"Graph", 262144},
    {HANDLE_TYPE_SOFTIMAGE, u"SoftImage", 8192},
    {HANDLE_TYPE_SOUND, u"Sound", 32768},
    {HANDLE_TYPE_SOFTSOUND, u"SoftSound", 8192},
    {HANDLE_TYPE_MUSIC, u"Music", 256},
    {HANDLE_TYPE_MOVIE, u"Movie", 100},
    {HANDLE_TYPE_MASK, u"Mask", 32768},
    {HANDLE_TYPE_FONT, u"Font", 256},
    {HANDLE_TYPE_SHADER, u"Shader", 4096},
    {HANDLE_TYPE_MODELBASE, u"ModelBase", 32768},
    {HANDLE_TYPE_MODEL, u"Model", 32768},
    {HANDLE_TYPE_VERTEX_BUFFER, u"VertexBuffer", 16384},
    {HANDLE_TYPE_INDEX_BUFFER, u"IndexBuffer", 16384},
    {HANDLE_TYPE_FILE, u"File", 32768},
    {HANDLE_TYPE_SHADOWMAP, u"ShadowMap", 8192},
    {HANDLE_TYPE_SHADER_CONSTANT_BUFFER, u"ShaderConstantBuffer", 32768},
    {HANDLE_TYPE_LIVE2D_MODEL, u"Live2DModel", 32768},
};
const int HandleTypeInfoCount = int(sizeof HandleTypeInfos / sizeof HandleTypeInfos[0]);

namespace {

const char HandleSourcePath[] = "TvHandle";
constexpr int HANDLE_MAX_SLOTS = int(HANDLE_INDEX_FIELD) + 1;

// Type 0 is refused as well as numbers beyond the array, so a handle composed with type 0 cannot
// resolve to a registered table.
HANDLE_TYPE_TABLE* TableOf(int type) {
    return type > 0 && type < HANDLE_TYPE_COUNT ? &HandleTables[type] : nullptr;
}

// The registered table of a handle's type, whose lock is taken before the
// record is looked up: a loader thread may delete the handle meanwhile.
HANDLE_TYPE_TABLE* LockableTableOf(HANDLE_ID handle) {
    if (handle < 0) return nullptr;
    HANDLE_TYPE_TABLE* table = TableOf(Handle_GetType(handle));
    return table != nullptr && table->Initialised ? table : nullptr;
}

// Scoped hold on a type's lock. Handle_DecASyncLoadCount calls Handle_Delete while holding it, so
// one thread may take it twice and the lock has to be re-entrant.
class TypeLock {
public:
    TypeLock(HANDLE_TYPE_TABLE* table, int line) : table_(table) {
        CriticalSection_Lock(&table->Lock, HandleSourcePath, line);
    }
    ~TypeLock() { CriticalSection_Unlock(&table_->Lock); }
    TypeLock(const TypeLock&) = delete;
    TypeLock& operator=(const TypeLock&) = delete;

private:
    HANDLE_TYPE_TABLE* table_;
};

// Picks a free slot, or -1. A requested handle gets its own slot if the type matches and the slot
// is empty; otherwise the search goes above the highest used slot, then below the lowest, and only
// then scans for a hole. With slots 0 to 9 used out of 256 and slot 3 freed, the next record goes
// to 10, not 3, which keeps the usual case free of a scan and delays the reuse of freed slots.
int ChooseSlot(const HANDLE_TYPE_TABLE* table, HANDLE_ID requested) {
    if (requested != HANDLE_NONE && requested >= 0 && (uint32_t(requested) & HANDLE_TYPE_FIELD) == table->TypeBits) {
        const int index = Handle_GetIndex(requested);
        if (index < table->MaxCount && table->Slots[index] == nullptr) return index;
    }
    if (table->Count == 0) return 0;
    if (table->HighestIndex + 1 < table->MaxCount) return table->HighestIndex + 1;
    if (table->LowestIndex >= 1) return table->LowestIndex - 1;
    for (int i = 0; i < table->MaxCount; ++i) {
        if (table->Slots[i] == nullptr) return i;
    }
    return -1;
}

// Steps the counter before using it: a new table gives 1 first, and after 254 comes 0. The counter
// belongs to the type rather than the slot, so records placed one after another in the same slot
// get different values until it wraps.
int NextCheckValue(HANDLE_TYPE_TABLE* table) {
    table->CheckCounter += 1;
    if (table->CheckCounter >= HANDLE_CHECK_VALUES) table->CheckCounter = 0;
    return table->CheckCounter;
}

// Adds to the type's pending-load sum; the caller holds the type's lock. A
// lowered sum is published with release order so that a reader that sees it
// without the lock sees the finished load's writes too.
void AddPendingLoads(HANDLE_TYPE_TABLE* table, int change) {
    if (change != 0) std::atomic_ref<int>(table->PendingLoads).fetch_add(change, std::memory_order_acq_rel);
}

// Frees a record and its slot; the caller holds the type's lock.
void RemoveRecord(HANDLE_TYPE_TABLE* table, HANDLE_HEADER* record) {
    // Read before the record is freed, since the slot is still cleared afterwards.
    const int index = Handle_GetIndex(record->Handle);
    // A load withdrawn from the queue with its record never lowers the count.
    AddPendingLoads(table, -record->PendingLoadCount);
    // The flag is written through the stored pointer, so the owner's int has to outlive the record
    // or be replaced through Handle_SetLostFlagPointer first.
    if (record->LostFlag != nullptr) *record->LostFlag = -1;
    HandleList_Remove(&record->List);
    Memory_Free(record);
    table->Slots[index] = nullptr;
    table->Count -= 1;
    if (table->Count == 0) {
        table->LowestIndex = table->HighestIndex = 0;
        return;
    }
    // The bounds shrink to the next occupied slot. With slots 2, 5 and 9 used, removing 9 walks
    // the highest index down to 5, and removing 2 then walks the lowest up to 5. Count is above
    // zero here, so an occupied slot is there to stop each walk.
    if (index == table->HighestIndex) {
        while (table->HighestIndex > 0 && table->Slots[table->HighestIndex] == nullptr) table->HighestIndex -= 1;
    }
    if (index == table->LowestIndex) {
        while (table->LowestIndex < table->MaxCount - 1 && table->Slots[table->LowestIndex] == nullptr) table->LowestIndex += 1;
    }
}

// Reads the handle's pending-load count (and load-data index) under its
// type's lock, the lock a loader thread lowers them under; false for an
// invalid handle.
bool ReadPendingLoads(HANDLE_ID handle, int* count, int* loadDataIndex = nullptr) {
    HANDLE_TYPE_TABLE* table = LockableTableOf(handle);
    if (table == nullptr) return false;
    TypeLock lock(table, __LINE__);
    HANDLE_HEADER* record = Handle_GetInfo(handle);
    if (record == nullptr) return false;
    *count = record->PendingLoadCount;
    if (loadDataIndex != nullptr) *loadDataIndex = record->LoadDataIndex;
    return true;
}

// Waits, without the type's lock, until the handle's loads have finished (or
// the handle is gone), serving the loader threads' main-thread requests.
void WaitForPendingLoads(HANDLE_ID handle, int sleepMilliseconds) {
    int count = 0;
    // Each poll takes and drops the lock, which gives the loader thread its chance to lower the
    // count. A caller still holding the lock would block that thread and wait forever.
    while (ReadPendingLoads(handle, &count) && count != 0) {
        ASyncLoad_ProcessMainThreadRequests();
        Thread_Sleep(sleepMilliseconds);
    }
}

// The first record at or above `from` that the filter lets go; -1 for none.
HANDLE_ID FindRecordToDelete(HANDLE_TYPE_TABLE* table, int from, HANDLE_DELETE_FILTER filter) {
    // Returns the handle rather than the record, because the lock is dropped on return and the
    // pointer could go stale before the caller uses it.
    TypeLock lock(table, __LINE__);
    if (table->Count == 0) return HANDLE_NONE;
    for (int i = from < table->LowestIndex ? table->LowestIndex : from; i <= table->HighestIndex; ++i) {
        HANDLE_HEADER* record = table->Slots[i];
        if (record != nullptr && (filter == nullptr || filter(record) == 0)) return record->Handle;
    }
    return HANDLE_NONE;
}

}  // namespace

const HANDLE_TYPE_INFO* Handle_GetTypeInfo(int type) {
    for (const HANDLE_TYPE_INFO& info : HandleTypeInfos) {
        if (info.Type == type) return &info;
    }
    return nullptr;
}

int Handle_InitializeType(int type, int recordBytes, int maxCount, HANDLE_INIT_CALLBACK initCallback,
                          HANDLE_DELETE_CALLBACK deleteCallback, HANDLE_DUMP_CALLBACK dumpCallback,
                          const char16_t* name) {
    HANDLE_TYPE_TABLE* table = TableOf(type);
    if (table == nullptr || table->Initialised) return -1;
    // Every record starts with a HANDLE_HEADER, so a smaller record size could not hold the fields
    // this code writes.
    if (recordBytes < int(sizeof(HANDLE_HEADER)) || maxCount < 1 || maxCount > HANDLE_MAX_SLOTS) return -1;
    // Allocated before the table is touched, so a failure leaves the entry unregistered and
    // unchanged.
    auto** slots = static_cast<HANDLE_HEADER**>(Memory_AllocZeroed(sizeof(HANDLE_HEADER*) * size_t(maxCount), HandleSourcePath, __LINE__));
    if (slots == nullptr) return -1;
    // The counter survives the clearing so that old handles do not match new records at once: if
    // the last value given was 7, the first new handle carries 8, and an old handle to the same
    // slot with 7 is rejected.
    const int checkCounter = table->CheckCounter;
    Base_MemFill(table, 0, sizeof(HANDLE_TYPE_TABLE));
    table->CheckCounter = checkCounter;
    table->Slots = slots;
    table->TypeBits = uint32_t(type) << HANDLE_TYPE_SHIFT;
    table->RecordBytes = recordBytes;
    table->MaxCount = maxCount;
    table->InitCallback = initCallback;
    table->DeleteCallback = deleteCallback;
    table->DumpCallback = dumpCallback;
    table->Name = name;
    if (DefaultWideFormat == 0) CharCode_SetDefaultFormats();
    if (name != nullptr) String_Convert(name, -1, DefaultWideFormat, table->NameUTF16, sizeof table->NameUTF16, CHAR_CODE_UTF16LE);
    HandleList_Initialize(&table->ListHead, &table->ListTail);
    CriticalSection_Initialize(&table->Lock);
    // Set last, because the other functions test this field before they take the lock or read the
    // slots.
    table->Initialised = 1;
    return 0;
}

// Creates a zeroed record and returns its handle, or HANDLE_NONE when the type is unregistered,
// full or out of memory. A non-zero `pending` starts the record with one load counted, which a
// later Handle_DecASyncLoadCount has to balance. The first handle of type 8 has check value 1 and
// slot 0, giving 0x20000000 | 0x40000 = 0x20040000.
HANDLE_ID Handle_Add(int type, int pending, HANDLE_ID requested) {
    HANDLE_TYPE_TABLE* table = TableOf(type);
    if (table == nullptr || !table->Initialised) return HANDLE_NONE;
    TypeLock lock(table, __LINE__);
    const int index = table->Count < table->MaxCount ? ChooseSlot(table, requested) : -1;
    if (index < 0) {
        Log_AddFormatUTF16(u"%sハンドルの数が限界数( %d )に達していて新たなハンドルを作成できません", table->NameUTF16, table->MaxCount);
        return HANDLE_NONE;
    }
    auto* record = static_cast<HANDLE_HEADER*>(Memory_AllocZeroed(size_t(table->RecordBytes), HandleSourcePath, __LINE__));
    if (record == nullptr) {
        Log_AddFormatUTF16(u"%sハンドルのデータを格納するメモリ領域の確保に失敗しました", table->NameUTF16);
        return HANDLE_NONE;
    }
    // A requested handle lends its check value even when its slot was taken and another was
    // chosen, so the result can differ from the request and the caller must use the returned
    // number.
    const int check = requested != HANDLE_NONE ? Handle_GetCheckValue(requested) : NextCheckValue(table);
    const HANDLE_ID handle = Handle_Compose(type, check, index);
    record->CheckValue = check;
    record->Handle = handle;
    record->RecordBytes = table->RecordBytes;
    record->PendingLoadCount = pending ? 1 : 0;
    AddPendingLoads(table, record->PendingLoadCount);
    // Zero would be a valid load-data index, so the zeroed field has to be set to -1 to mean none.
    record->LoadDataIndex = -1;
    table->Slots[index] = record;
    table->Count += 1;
    if (table->Count == 1) {
        table->LowestIndex = table->HighestIndex = index;
    } else {
        if (index < table->LowestIndex) table->LowestIndex = index;
        if (index > table->HighestIndex) table->HighestIndex = index;
    }
    // Inserted directly behind the head sentinel, so the list runs from the newest record to the
    // oldest.
    HandleList_AddTail(&table->ListHead, &record->List, handle, record);
    // Runs under the type's lock once the record is fully linked, so the callback can look the
    // handle up. Its return value is ignored.
    if (table->InitCallback != nullptr) table->InitCallback(record);
    return handle;
}

// The type field has five bits and the table array 32 entries, so the type needs no range check,
// but the slot does because MaxCount may be below the field's range. Without the type's lock held,
// another thread may free the returned record.
HANDLE_HEADER* Handle_GetInfo(HANDLE_ID handle) {
    if (handle < 0) return nullptr;
    const HANDLE_TYPE_TABLE& table = HandleTables[Handle_GetType(handle)];
    const int index = Handle_GetIndex(handle);
    if (!table.Initialised || index >= table.MaxCount) return nullptr;
    HANDLE_HEADER* record = table.Slots[index];
    if (record == nullptr || record->CheckValue != Handle_GetCheckValue(handle)) return nullptr;
    return record;
}

// Deletes a live handle after settling its loads. The result is 0 when the record is removed and
// also when the delete callback keeps it; -1 means the handle was already gone or was removed
// during the wait.
int Handle_Delete(HANDLE_ID handle) {
    HANDLE_TYPE_TABLE* table = LockableTableOf(handle);
    if (table == nullptr) return -1;
    TypeLock lock(table, __LINE__);
    HANDLE_HEADER* record = Handle_GetInfo(handle);
    if (record == nullptr) return -1;
    if (record->PendingLoadCount != 0) {
        // A load still queued is withdrawn; one already running is waited for.
        const bool withdrawn = record->LoadDataIndex >= 0 && ASyncLoad_DeleteData(record->LoadDataIndex, 1) == 0;
        // The lock is released for the wait because the loader needs it to lower the count. The
        // record found earlier may be freed or moved meanwhile, hence the second lookup.
        if (!withdrawn) {
            CriticalSection_Unlock(&table->Lock);
            WaitForPendingLoads(handle, 0);
            CriticalSection_Lock(&table->Lock, HandleSourcePath, __LINE__);
            record = Handle_GetInfo(handle);
            if (record == nullptr) return -1;
        }
    }
    if (table->DeleteCallback != nullptr && table->DeleteCallback(record) == 1) return 0;
    RemoveRecord(table, record);
    return 0;
}

int Handle_DeleteAllOfType(int type, HANDLE_DELETE_FILTER filter) {
    HANDLE_TYPE_TABLE* table = TableOf(type);
    if (table == nullptr || !table->Initialised) return -1;
    // A record its owner keeps is passed over from then on, so the walk ends.
    int from = 0;
    // The lock is not held between finding and deleting, so each round searches afresh. If the
    // record in slot 4 is kept, the next search starts at 5.
    for (;;) {
        const HANDLE_ID handle = FindRecordToDelete(table, from, filter);
        if (handle == HANDLE_NONE) return 0;
        Handle_Delete(handle);
        if (Handle_GetInfo(handle) != nullptr) from = Handle_GetIndex(handle) + 1;
    }
}

int Handle_TerminateType(int type) {
    HANDLE_TYPE_TABLE* table = TableOf(type);
    if (table == nullptr || !table->Initialised) return -1;
    Handle_DeleteAllOfType(type, nullptr);
    {
        // Records that their owner still kept cannot outlive the table.
        TypeLock lock(table, __LINE__);
        // This pass goes straight to RemoveRecord without asking the delete callback, which could
        // refuse again.
        for (int i = 0; i < table->MaxCount && table->Count > 0; ++i) {
            if (table->Slots[i] != nullptr) RemoveRecord(table, table->Slots[i]);
        }
    }
    // The scope above has released the lock, which must not be destroyed while held. No other
    // thread may be using the type by this point.
    Memory_Free(table->Slots);
    CriticalSection_Delete(&table->Lock);
    const int checkCounter = table->CheckCounter;
    Base_MemFill(table, 0, sizeof(HANDLE_TYPE_TABLE));
    table->CheckCounter = checkCounter;
    return 0;
}

int Handle_SetLostFlagPointer(HANDLE_ID handle, int* lostFlag) {
    HANDLE_HEADER* record = Handle_GetInfo(handle);
    if (record == nullptr) return -1;
    record->LostFlag = lostFlag;
    return 0;
}

int Handle_ResizeInfo(HANDLE_ID handle, int newBytes) {
    HANDLE_HEADER* record = Handle_GetInfo(handle);
    if (record == nullptr || newBytes < int(sizeof(HANDLE_HEADER))) return -1;
    if (newBytes == record->RecordBytes) return 0;
    HANDLE_TYPE_TABLE* table = &HandleTables[Handle_GetType(handle)];
    TypeLock lock(table, __LINE__);
    auto* resized = static_cast<HANDLE_HEADER*>(Memory_Realloc(record, size_t(newBytes), HandleSourcePath, __LINE__));
    if (resized == nullptr) return -1;
    resized->RecordBytes = newBytes;
    // The list node lives inside the record, so after a move the slot, the node's data pointer and
    // both neighbours still refer to the old block. The sentinels guarantee that both neighbours
    // exist. Record pointers held by callers are stale from here on.
    if (resized != record) {
        table->Slots[Handle_GetIndex(handle)] = resized;
        resized->List.Data = resized;
        resized->List.Prev->Next = &resized->List;
        resized->List.Next->Prev = &resized->List;
    }
    return 0;
}

// Counts one more load. The index kept is that of the latest call, so only one queued load can be
// found through the record.
int Handle_IncASyncLoadCount(HANDLE_ID handle, int loadDataIndex) {
    HANDLE_TYPE_TABLE* table = LockableTableOf(handle);
    if (table == nullptr) return -1;
    TypeLock lock(table, __LINE__);
    HANDLE_HEADER* record = Handle_GetInfo(handle);
    if (record == nullptr) return -1;
    record->PendingLoadCount += 1;
    AddPendingLoads(table, 1);
    record->LoadDataIndex = loadDataIndex;
    return 0;
}

int Handle_DecASyncLoadCount(HANDLE_ID handle) {
    HANDLE_TYPE_TABLE* table = LockableTableOf(handle);
    if (table == nullptr) return -1;
    TypeLock lock(table, __LINE__);
    HANDLE_HEADER* record = Handle_GetInfo(handle);
    if (record == nullptr) return -1;
    record->PendingLoadCount -= 1;
    // The type's sum goes down last, once the finished-load callback (or the
    // delete asked for meanwhile) has run: a draw that finds no pending load
    // without the lock then finds the graph complete, as it would with it.
    struct Lowered {
        // Holds the table, not the record, which Handle_Delete may free. Being declared after
        // `lock`, this object is destroyed first, so the sum drops while the lock is still held.
        // RemoveRecord subtracts nothing for this load, as the record's own count is already 0.
        HANDLE_TYPE_TABLE* Table;
        ~Lowered() { AddPendingLoads(Table, -1); }
    } lowered{table};
    if (record->PendingLoadCount != 0) return 0;
    record->LoadDataIndex = -1;
    // The record's count is 0 here, so the deletion skips its waiting branch. A requested deletion
    // takes the place of the finished callback.
    if (record->DeleteRequest) return Handle_Delete(handle);
    if (record->LoadFinished != nullptr) record->LoadFinished(handle, record->LoadFinishedData);
    return 0;
}

int Handle_IsASyncLoading(HANDLE_ID handle) {
    int count = 0;
    if (!ReadPendingLoads(handle, &count)) return -1;
    return count != 0 ? 1 : 0;
}

int Handle_TypeHasPendingLoads(int type) {
    const HANDLE_TYPE_TABLE* table = TableOf(type);
    if (table == nullptr) return 0;
    // atomic_ref<int> needs a non-const int, hence the cast; the value is only read.
    return std::atomic_ref<int>(const_cast<int&>(table->PendingLoads)).load(std::memory_order_acquire) != 0 ? 1 : 0;
}

int Handle_GetASyncLoadDataIndex(HANDLE_ID handle) {
    int count = 0;
    int loadDataIndex = -1;
    return ReadPendingLoads(handle, &count, &loadDataIndex) && count != 0 ? loadDataIndex : -1;
}

// Returns -1 only if the handle is invalid at the start; one deleted during the wait still gives
// 0.
int Handle_WaitASyncLoad(HANDLE_ID handle) {
    int count = 0;
    if (!ReadPendingLoads(handle, &count)) return -1;
    WaitForPendingLoads(handle, 1);
    return 0;
}

// On the main thread: has the pending load of the handle run now and waits
// until the handle's loads are done.
void Handle_FinishASyncLoad(HANDLE_ID handle) {
    if (!ASyncLoad_IsMainThread() || Handle_IsASyncLoading(handle) != 1) return;
    const int loadDataIndex = Handle_GetASyncLoadDataIndex(handle);
    // The load may have finished since the check above, or be counted without an index yet; then
    // the index is -1 and only the wait remains.
    if (loadDataIndex >= 0) ASyncLoad_ProcessDataNow(loadDataIndex);
    Handle_WaitASyncLoad(handle);
}

// A guard count held while queuing keeps a load that finishes at once from
// taking the count below zero; the record's index is read under the loader's
// lock because a loader thread may free the record as soon as it is queued.
int Handle_QueueASyncLoad(HANDLE_ID handle, ASYNC_LOAD_DATA* data) {
    if (!ASyncLoadState.Initialised || Handle_IncASyncLoadCount(handle, -1) != 0) {
        Memory_Free(data);
        return -1;
    }
    CriticalSection_Lock(&ASyncLoadState.Lock, HandleSourcePath, __LINE__);
    const bool queued = ASyncLoad_AddData(data) == 0;
    const int index = queued ? data->Index : -1;
    CriticalSection_Unlock(&ASyncLoadState.Lock);
    if (!queued) {
        Memory_Free(data);
        Handle_DecASyncLoadCount(handle);
        return -1;
    }
    // The real count goes up before the guard is dropped: 1, 2, 1 while the load is still waiting.
    // In the reverse order the count would touch 0 and Handle_DecASyncLoadCount would treat the
    // load as finished.
    Handle_IncASyncLoadCount(handle, index);
    Handle_DecASyncLoadCount(handle);
    return 0;
}

namespace {

// The doubly linked lists of handles and of pointers share their links.
template <typename Node>
void LinkSentinels(Node* head, Node* tail) {
    // With a sentinel at each end, a linked node has two neighbours, so insertion and removal need
    // no null checks or special cases for an empty list.
    head->Data = tail->Data = nullptr;
    head->Prev = nullptr;
    head->Next = tail;
    tail->Prev = head;
    tail->Next = nullptr;
}

template <typename Node>
void LinkAfter(Node* after, Node* node) {
    // The node's own links are set first, because `after->Next` is still needed to reach the old
    // successor and is overwritten last.
    node->Prev = after;
    node->Next = after->Next;
    after->Next->Prev = node;
    after->Next = node;
}

template <typename Node>
void Unlink(Node* node) {
    // The node keeps its old links, so it must be in a list when removed and must not be removed
    // twice.
    node->Prev->Next = node->Next;
    node->Next->Prev = node->Prev;
}

}  // namespace

void HandleList_Initialize(HANDLE_LIST* head, HANDLE_LIST* tail) {
    LinkSentinels(head, tail);
    head->Handle = tail->Handle = HANDLE_NONE;
}

// Inserts right behind `after`: passing the head puts the node at the front, passing the tail's
// Prev puts it at the end. The tail itself must not be passed, since its Next is null.
void HandleList_AddTail(HANDLE_LIST* after, HANDLE_LIST* node, HANDLE_ID handle, void* data) {
    node->Handle = handle;
    node->Data = data;
    LinkAfter(after, node);
}

void HandleList_Remove(HANDLE_LIST* node) { Unlink(node); }

void PointerList_Initialize(POINTER_LIST* head, POINTER_LIST* tail) { LinkSentinels(head, tail); }

// The node's storage belongs to the caller and has to stay in place while linked; nothing is
// allocated here.
void PointerList_AddTail(POINTER_LIST* after, POINTER_LIST* node, void* data) {
    node->Data = data;
    LinkAfter(after, node);
}

void PointerList_Remove(POINTER_LIST* node) { Unlink(node); }

}  // namespace Tovix
