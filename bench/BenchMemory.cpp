// The library heap against the C library's malloc/free in one run, and the
// handle manager's create/check/delete.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "TvHandle.h"
#include "TvMemory.h"

using namespace Tovix;

namespace {

constexpr int SLOTS = 1024;
constexpr int STEPS = 1 << 16;

struct Churn {
    std::vector<int> Slot;
    std::vector<size_t> Size;
};

// A fixed sequence of (slot, size): each step frees the slot's block and
// allocates a new one of the size.
Churn MakeChurn(size_t smallest, size_t largest, int largeEvery) {
    std::mt19937 random(12345);
    Churn churn;
    for (int i = 0; i < STEPS; ++i) {
        churn.Slot.push_back(int(random() % SLOTS));
        const bool large = largeEvery > 0 && random() % unsigned(largeEvery) == 0;
        const size_t top = large ? 65536 : largest;
        churn.Size.push_back(smallest + random() % (top - smallest + 1));
    }
    return churn;
}

const Churn SmallChurn = MakeChurn(16, 256, 0);
const Churn MixedChurn = MakeChurn(16, 2048, 16);

struct LibraryAllocator {
    static void* Alloc(size_t size) { return Memory_Alloc(size, "bench", __LINE__); }
    static void Free(void* block) { Memory_Free(block); }
};

struct CAllocator {
    static void* Alloc(size_t size) { return std::malloc(size); }
    static void Free(void* block) { std::free(block); }
};

template <typename Allocator>
void RunChurn(benchmark::State& state, const Churn& churn) {
    std::vector<void*> blocks(SLOTS);
    for (int i = 0; i < SLOTS; ++i) blocks[size_t(i)] = Allocator::Alloc(churn.Size[size_t(i)]);
    size_t step = 0;
    for (auto _ : state) {
        const int slot = churn.Slot[step];
        Allocator::Free(blocks[size_t(slot)]);
        blocks[size_t(slot)] = Allocator::Alloc(churn.Size[step]);
        static_cast<char*>(blocks[size_t(slot)])[0] = 1;
        step = (step + 1) % STEPS;
    }
    for (void* block : blocks) Allocator::Free(block);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_SmallChurn_Library(benchmark::State& state) { RunChurn<LibraryAllocator>(state, SmallChurn); }
void BM_SmallChurn_Malloc(benchmark::State& state) { RunChurn<CAllocator>(state, SmallChurn); }
void BM_MixedChurn_Library(benchmark::State& state) { RunChurn<LibraryAllocator>(state, MixedChurn); }
void BM_MixedChurn_Malloc(benchmark::State& state) { RunChurn<CAllocator>(state, MixedChurn); }
BENCHMARK(BM_SmallChurn_Library);
BENCHMARK(BM_SmallChurn_Malloc);
BENCHMARK(BM_MixedChurn_Library);
BENCHMARK(BM_MixedChurn_Malloc);

struct BenchRecord {
    HANDLE_HEADER Header;
    int Value;
};

// The library always holds some small blocks; without one, every record would
// take and give back a whole region of the small heap.
void* const SteadyBlock = Memory_Alloc(64, "bench", __LINE__);

void BM_HandleCreateCheckDelete(benchmark::State& state) {
    benchmark::DoNotOptimize(SteadyBlock);
    Handle_InitializeType(HANDLE_TYPE_GRAPH, sizeof(BenchRecord), 262144, nullptr, nullptr, nullptr, u"Graph");
    for (auto _ : state) {
        const HANDLE_ID handle = Handle_Add(HANDLE_TYPE_GRAPH, 0, HANDLE_NONE);
        benchmark::DoNotOptimize(Handle_GetInfo(handle));
        Handle_Delete(handle);
    }
    Handle_TerminateType(HANDLE_TYPE_GRAPH);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_HandleCreateCheckDelete);

void BM_HandleCheck(benchmark::State& state) {
    Handle_InitializeType(HANDLE_TYPE_GRAPH, sizeof(BenchRecord), 262144, nullptr, nullptr, nullptr, u"Graph");
    std::vector<HANDLE_ID> handles;
    for (int i = 0; i < 4096; ++i) handles.push_back(Handle_Add(HANDLE_TYPE_GRAPH, 0, HANDLE_NONE));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Handle_GetInfo(handles[i]));
        i = (i + 1) & 4095;
    }
    Handle_TerminateType(HANDLE_TYPE_GRAPH);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_HandleCheck);

}  // namespace

BENCHMARK_MAIN();
