#include "interpreter/Utf8Scan.h"

#include <array>
#include <cstring>

namespace {

// Length in bytes of the character each byte starts; 0 for a byte that
// starts none (controls, delete, continuation bytes, over-long and
// out-of-range lead bytes).
constexpr std::array<uint8_t, 256> LeadByteLengths = [] {
    std::array<uint8_t, 256> lengths{};
    for (int32_t byte = 0x20; byte <= 0x7E; ++byte) lengths[size_t(byte)] = 1;
    for (int32_t byte = 0xC2; byte <= 0xDF; ++byte) lengths[size_t(byte)] = 2;
    for (int32_t byte = 0xE0; byte <= 0xEF; ++byte) lengths[size_t(byte)] = 3;
    for (int32_t byte = 0xF0; byte <= 0xF4; ++byte) lengths[size_t(byte)] = 4;
    return lengths;
}();

// Whether a character of two or more bytes is drawn half-width. Bytes past
// the text's end read as 0. The 0xBE and 0xBF rules look only at the second
// and third bytes, whatever the lead byte.
bool IsHalfWidth(uint8_t b0, uint8_t b1, uint8_t b2) {
    if (b0 == 0xEF && b1 == 0xBD && b2 >= 0xA6) return true;
    if (b1 == 0xBE && b2 >= 0x80) return true;
    return b1 == 0xBF && b2 >= 0x80 && b2 <= 0x9F;
}

}  // namespace

int32_t ScanUtf8Characters(const char* text) {
    if (!text) return 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    const size_t length = std::strlen(text);
    auto at = [&](size_t position) -> uint8_t { return position < length ? bytes[position] : 0; };
    int32_t width = 0;
    for (size_t position = 0; position < length;) {
        const uint8_t size = LeadByteLengths[bytes[position]];
        if (size == 0) {
            ++position;
            continue;
        }
        if (size == 1)
            width += 1;
        else
            width += IsHalfWidth(at(position), at(position + 1), at(position + 2)) ? 1 : 2;
        position += size;
    }
    return width;
}
