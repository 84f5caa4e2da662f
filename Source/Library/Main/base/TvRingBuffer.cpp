/*
 * Keeps a byte queue in one heap block, where the stored bytes may run past the block's end and go
 * on at its start. A writer calls Reserve, copies its bytes in at End and moves End and DataSize
 * on itself; Get then takes them from Start. Start equals End both in an empty and in a full ring,
 * so DataSize decides how much is stored.
 */
#include "TvRingBuffer.h"

#include <climits>
#include <cstdint>

#include "TvBase.h"
#include "TvLog.h"
#include "TvMemory.h"

namespace Tovix {

namespace {

// Get can leave Start exactly at Capacity, so positions are folded to 0 before use.
void WrapPositions(RING_BUFFER* ring) {
    if (ring->Start == ring->Capacity) ring->Start = 0;
    if (ring->End == ring->Capacity) ring->End = 0;
}

// Copies `length` bytes from position `start`, wrapping at the capacity.
void CopyOut(const RING_BUFFER* ring, int start, unsigned char* destination, int length) {
    // With capacity 10, start 8 and length 5, two bytes come from the block's end and three from
    // its start.
    const int first = start + length > ring->Capacity ? ring->Capacity - start : length;
    Base_MemCopy(destination, ring->Data + start, size_t(first));
    if (first < length) Base_MemCopy(destination + first, ring->Data, size_t(length - first));
}

}  // namespace

int RingBuffer_Initialize(RING_BUFFER* ring) {
    Base_MemFill(ring, 0, sizeof(RING_BUFFER));
    return 0;
}

int RingBuffer_Reserve(RING_BUFFER* ring, int bytes) {
    if (bytes < 0) return -1;
    WrapPositions(ring);
    if (int64_t(ring->Capacity) >= int64_t(ring->DataSize) + bytes) return 0;
    // 2000 stored bytes and 100 more give 3000 + 100 + 1000 = 4100.
    const int64_t wanted = int64_t(ring->DataSize) * 3 / 2 + bytes + 1000;
    unsigned char* grown = wanted <= INT_MAX
                               ? static_cast<unsigned char*>(Memory_Alloc(size_t(wanted), "TvRingBuffer", __LINE__))
                               : nullptr;
    if (grown == nullptr) {
        // The stored bytes stay as they were; only the growth failed.
        Log_AddFormatUTF16(u"リングバッファの再確保に失敗しました(確保しようとしたサイズ %d byte)",
                           int(wanted > INT_MAX ? INT_MAX : wanted));
        return -1;
    }
    // The copy straightens wrapped bytes, hence Start 0 and End equal to DataSize below.
    if (ring->DataSize > 0) CopyOut(ring, ring->Start, grown, ring->DataSize);
    Memory_Free(ring->Data);
    ring->Data = grown;
    ring->Capacity = int(wanted);
    ring->Start = 0;
    ring->End = ring->DataSize;
    return 0;
}

int RingBuffer_Get(RING_BUFFER* ring, void* destination, int length, int peek) {
    if (length < 0 || ring->DataSize < length) return -1;
    WrapPositions(ring);
    if (length == 0) return 0;
    CopyOut(ring, ring->Start, static_cast<unsigned char*>(destination), length);
    if (!peek) {
        ring->Start += length;
        if (ring->Start > ring->Capacity) ring->Start -= ring->Capacity;
        ring->DataSize -= length;
    }
    return 0;
}

int RingBuffer_Terminate(RING_BUFFER* ring) {
    Memory_Free(ring->Data);
    return RingBuffer_Initialize(ring);
}

}  // namespace Tovix
