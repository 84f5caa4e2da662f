// The base block functions against the C runtime's, in one run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "TvBase.h"

using namespace Tovix;

static void BM_BaseMemMove(benchmark::State& state) {
    // The 64 spare bytes leave room for the 3-byte shift at the end of the move.
    std::vector<uint8_t> buffer(size_t(state.range(0)) + 64, 1);
    for (auto _ : state) {
        // The target overlaps the source 3 bytes higher, so a plain forward copy would overwrite
        // bytes not yet read.
        Base_MemMove(buffer.data() + 3, buffer.data(), size_t(state.range(0)));
        // Makes the compiler treat the written bytes as used.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BaseMemMove)->Arg(64)->Arg(4096)->Arg(1 << 20);

// Same buffer, shift and sizes as BM_BaseMemMove, so the two differ only in the call.
static void BM_CMemmove(benchmark::State& state) {
    std::vector<uint8_t> buffer(size_t(state.range(0)) + 64, 1);
    for (auto _ : state) {
        std::memmove(buffer.data() + 3, buffer.data(), size_t(state.range(0)));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CMemmove)->Arg(64)->Arg(4096)->Arg(1 << 20);

static void BM_Div128(benchmark::State& state) {
    UINT128 product;
    // The product, about 8.2e22, needs more than 64 bits, while the quotient, about 2.3e16, fits
    // in them.
    Math_Mul128(0x0123456789ABCDEFull, 1000000, &product);
    uint64_t quotient = 0;
    for (auto _ : state) {
        Math_Div128(&product, 3579545, &quotient);
        benchmark::DoNotOptimize(quotient);
    }
}
BENCHMARK(BM_Div128);

BENCHMARK_MAIN();
