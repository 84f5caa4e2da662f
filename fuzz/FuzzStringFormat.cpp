// Arbitrary format strings through the print engine, in a narrow, a wide and
// a four-byte format, with arguments that every conversion can take safely;
// and the same bytes through the scan engine as input and format.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "TvChar.h"

using namespace Tovix;

namespace {

// Each conversion takes at most three arguments ('*' width, '*' precision
// and the value); the format is cut after this many '%' so that it never
// reads past the arguments given.
constexpr int MAX_PERCENT = 8;

int FormatWith(int format, int wideFlag, void* destination, size_t size, const void* formatString) {
    // One text that ends in four zero bytes, so that it is terminated in
    // every format the engine may read it in.
    alignas(4) static const uint8_t text[16] = {'t', 'e', 'x', 't', ' ', 0xE3, 0x81, 0x82, 'w', 0, 0x42, 0x30};
    const void* t = text;
    // On x86-64 the integer and pointer arguments and the doubles are taken
    // from separate sequences: 24 pointers (also read as integers and
    // characters) and 8 doubles cover every conversion.
    return String_FormatN(format, wideFlag, CHAR_CODE_UTF8, CHAR_CODE_UTF16LE, destination, size, formatString,
                          t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t,
                          1.5, -2.5e300, 0.0, 1e-310, 0.1, 1.0 / 3, 123456789.0, 5e-324);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    const size_t outputSize = data[0];
    ++data;
    --size;
    size_t length = 0;
    for (int percent = 0; length < size; ++length)
        if (data[length] == '%' && ++percent > MAX_PERCENT) break;
    std::vector<uint8_t> text(data, data + length);
    text.resize((text.size() + 3) / 4 * 4 + 4, 0);
    std::vector<uint8_t> out(outputSize * 4 + 4);
    const int formats[][2] = {{CHAR_CODE_UTF8, 0}, {CHAR_CODE_UTF16LE, 1}, {CHAR_CODE_UTF32BE, 1}, {CHAR_CODE_SHIFTJIS, 0}};
    for (const auto& f : formats) {
        const int unit = CharCode_GetUnitSize(f[0]);
        std::fill(out.begin(), out.end(), 0xCC);
        const int written = FormatWith(f[0], f[1], out.data(), outputSize, text.data());
        if (written < 0 || (outputSize > 0 && size_t(written) >= outputSize)) std::abort();
        for (size_t i = outputSize * size_t(unit); i < out.size(); ++i)
            if (out[i] != 0xCC) std::abort();
    }
    int a = 0, b = 0;
    double d = 0;
    char s[4096 * 4 + 8];
    // The same bytes as scan input, read as numbers, a text and a set.
    String_Scan(CHAR_CODE_UTF8, 0, CHAR_CODE_UTF8, CHAR_CODE_UTF16LE, text.data(), "%d %lf %s %d %[^x]", &a, &d, s, &b, s);
    String_Scan(CHAR_CODE_UTF16LE, 1, CHAR_CODE_UTF8, CHAR_CODE_UTF16LE, text.data(), u"%x%f%i%S", &a, &d, &b, s);
    return 0;
}
