// Peers measured beside the library's file readers. A running game always
// holds blocks in both of the library's heaps; a benchmark that holds none
// pays for a heap region taken from and given back to the system on every
// file, which no game does. `HeldHeapBlocks` holds one block in each heap for
// the length of a benchmark; `PosixReadFiles` is the plain system read of the
// same files, with no library in the way.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TvMemory.h"

class HeldHeapBlocks {
public:
    HeldHeapBlocks()
        : small_(Tovix::Memory_Alloc(16, __FILE__, __LINE__)),
          big_(Tovix::Memory_Alloc(Tovix::MEMORY_SMALL_HEAP_LIMIT + 1, __FILE__, __LINE__)) {}
    ~HeldHeapBlocks() {
        Tovix::Memory_Free(small_);
        Tovix::Memory_Free(big_);
    }
    HeldHeapBlocks(const HeldHeapBlocks&) = delete;
    HeldHeapBlocks& operator=(const HeldHeapBlocks&) = delete;

private:
    void* small_;
    void* big_;
};

// Opens, reads whole and closes each file through the system's own calls,
// into a buffer made once; `largest` is the size of the largest file.
inline void PosixReadFiles(benchmark::State& state, const std::vector<std::string>& paths, size_t largest,
                           int64_t totalBytes) {
    std::vector<uint8_t> bytes(largest + 1);
    for (auto _ : state) {
        for (const std::string& path : paths) {
            const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (file < 0) {
                state.SkipWithError("a file cannot be opened");
                return;
            }
            ssize_t got = 0;
            while ((got = ::read(file, bytes.data(), bytes.size())) > 0) benchmark::DoNotOptimize(bytes.data());
            ::close(file);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * totalBytes);
}
