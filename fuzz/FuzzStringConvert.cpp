// Arbitrary bytes as text of any format, converted to every other format:
// no read past the terminator or the given length, no write past the
// destination, and the destination always terminated.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "TvChar.h"

using namespace Tovix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int formats[] = {CHAR_CODE_SHIFTJIS, CHAR_CODE_GBK, CHAR_CODE_UHC, CHAR_CODE_BIG5,
                                  CHAR_CODE_WINDOWS_1252, CHAR_CODE_ISO_IEC_8859_15, CHAR_CODE_ASCII, CHAR_CODE_UTF8,
                                  CHAR_CODE_UTF16LE, CHAR_CODE_UTF16BE, CHAR_CODE_UTF32LE, CHAR_CODE_UTF32BE, 12345};
    constexpr size_t formatCount = sizeof formats / sizeof *formats;
    if (size < 4) return 0;
    const int from = formats[data[0] % formatCount];
    const int to = formats[data[1] % formatCount];
    const size_t destinationSize = data[2];
    const int limit = int(data[3] % 64) - 1;  // -1: up to the terminator
    data += 4;
    size -= 4;

    // With a length: exactly that many units, no terminator after them.
    const int unit = CharCode_GetUnitSize(from);
    std::vector<uint8_t> exact;
    if (limit >= 0 && unit > 0) {
        exact.assign(data, data + (size < size_t(limit) * size_t(unit) ? size : size_t(limit) * size_t(unit)));
        exact.resize(exact.size() / size_t(unit) * size_t(unit));
        uint8_t* copy = static_cast<uint8_t*>(std::malloc(exact.size() + 1));
        if (!exact.empty()) std::memcpy(copy, exact.data(), exact.size());
        std::vector<uint8_t> destination(destinationSize);
        String_Convert(copy, int(exact.size() / size_t(unit)), from, destinationSize ? destination.data() : nullptr,
                       destinationSize, to);
        std::free(copy);
    }

    // Without a length: terminated in whole 4-byte units.
    std::vector<uint8_t> source(data, data + size);
    source.resize((source.size() + 3) / 4 * 4 + 4, 0);
    std::vector<uint8_t> destination(destinationSize + 1);  // never a null destination
    const int written = String_Convert(source.data(), -1, from, destination.data(), destinationSize, to);
    const int toUnit = CharCode_GetUnitSize(to);
    if (written < 0 || size_t(written) > destinationSize) std::abort();
    if (written > 0) {
        for (int i = written - toUnit; i < written; ++i)
            if (destination[size_t(i)] != 0) std::abort();
    }
    const int measured = String_Convert(source.data(), -1, from, nullptr, 0x7FFFFFFF, to);
    if (written > measured) std::abort();

    std::vector<uint32_t> codes(size_t(CharCode_ToCodeArray(source.data(), from, nullptr)) / 4);
    CharCode_ToCodeArray(source.data(), from, codes.data());
    CharCode_CountChars(source.data(), from);
    return 0;
}
