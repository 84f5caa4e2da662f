// A growable byte ring: readers take bytes from the front (or only peek);
// writers reserve room and then copy their bytes in at the end themselves.
#pragma once

namespace Tovix {

struct RING_BUFFER {
    unsigned char* Data;  // null while empty
    int Start;            // first stored byte
    int End;              // after the last stored byte: where writers add
    int DataSize;         // bytes stored
    int Capacity;
};

int RingBuffer_Initialize(RING_BUFFER* ring);
// Makes room for `bytes` more bytes; -1 (the stored bytes kept) when the
// buffer cannot grow.
int RingBuffer_Reserve(RING_BUFFER* ring, int bytes);
// Copies `length` bytes from the front; without peek also removes them. -1,
// copying nothing, when fewer are stored.
int RingBuffer_Get(RING_BUFFER* ring, void* destination, int length, int peek);
int RingBuffer_Terminate(RING_BUFFER* ring);

}  // namespace Tovix
