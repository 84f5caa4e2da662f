// Arbitrary bytes as text of any format, converted to every other format:
// no read past the terminator or the given length, no write past the
// destination.
#include <cstdint>
#include <cstring>
#include <vector>

#include "TvChar.h"

using namespace Tovix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int formats[] = {CHAR_CODE_UTF8, CHAR_CODE_UTF16LE, CHAR_CODE_UTF16BE, CHAR_CODE_UTF32LE,
                                  CHAR_CODE_UTF32BE, CHAR_CODE_ASCII, CHAR_CODE_SHIFTJIS, CHAR_CODE_GBK,
                                  CHAR_CODE_WINDOWS_1252, 12345};
    if (size < 3) return 0;
    const int from = formats[data[0] % 10];
    const int to = formats[data[1] % 10];
    const size_t destinationSize = data[2];
    // The source in whole 4-byte units, zero-terminated for any unit size.
    std::vector<uint8_t> source(data + 3, data + size);
    source.resize((source.size() + 3) / 4 * 4 + 4, 0);
    std::vector<uint8_t> destination(destinationSize + 1);
    const int limit = int(size % 7) - 1;  // -1: up to the terminator
    String_Convert(source.data(), limit, from, destination.data(), destinationSize, to);
    String_Convert(source.data(), -1, from, nullptr, 0x7FFFFFFF, to);
    CharCode_ToCodeArray(source.data(), from, nullptr);
    return 0;
}
