// The vector widths this processor and its system let a program run, read
// from the processor's own feature words rather than from the library's
// probe: a build (Windows among them) whose probe fell back to a narrower
// way would pass every other test while slower, and these tests catch it.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>

#include <cstdint>
#define TOVIX_TEST_READS_CPUID 1
#endif

namespace TestSupport {

struct ProcessorWidths {
    bool Wide256 = false;       // AVX2, its registers kept by the system
    bool Wide512Words = false;  // AVX-512 base and byte/word, its registers kept
    bool BytePermutes = false;  // AVX-512's byte-permute extension besides
};

inline ProcessorWidths ReadProcessorWidths() {
    ProcessorWidths widths;
#if defined(TOVIX_TEST_READS_CPUID)
    unsigned int a = 0, b = 0, c = 0, d = 0;
    __cpuid(1, a, b, c, d);
    const bool systemSavesRegisters = (c >> 27 & 1) != 0;  // the system switched the register-state instructions on
    uint32_t savedState = 0;
    if (systemSavesRegisters) {
        uint32_t high = 0;
        __asm__ volatile("xgetbv" : "=a"(savedState), "=d"(high) : "c"(0));
    }
    const bool keeps256 = (savedState & 0x06) == 0x06;              // the 128-bit and upper 256-bit halves
    const bool keeps512 = keeps256 && (savedState & 0xE0) == 0xE0;  // masks and the 512-bit registers
    a = b = c = d = 0;
    if (__get_cpuid_max(0, nullptr) >= 7) __cpuid_count(7, 0, a, b, c, d);
    widths.Wide256 = keeps256 && (b >> 5 & 1) != 0;
    widths.Wide512Words = keeps512 && (b >> 16 & 1) != 0 && (b >> 30 & 1) != 0;  // base, byte and word
    widths.BytePermutes = widths.Wide512Words && (c >> 1 & 1) != 0;
#endif
    return widths;
}

}  // namespace TestSupport
