#include "TvCharRuns.h"

#include <algorithm>
#include <cstring>

#include "TvChar.h"

namespace Tovix {

namespace {

// Every UTF-16 unit's Shift-JIS bytes as one two-byte store writes them (0
// after a single byte) with their count in bits 16-17: no count
// for a unit the page has no code for, and UTF16_UNIT_ENDS_RUN for the
// terminator and a surrogate's halves, which the caller reads. One look-up
// and one two-byte store a character, with no branch on its kind between
// the characters of mixed text (at each change of kind the branch missed).
constexpr uint32_t UTF16_UNIT_ENDS_RUN = 3;
constexpr size_t UTF16_RUN_BATCH_UNITS = 32;
// A batch that ends in this many ASCII units hands the rest of the run to
// the vector copy: mostly-ASCII text loses at most a batch or two to the
// loop here at each character beyond ASCII.
constexpr size_t UTF16_ASCII_UNITS_BACK_TO_VECTORS = 16;

struct Utf16ShiftJisBytes {
    uint32_t Entries[65536];

    explicit Utf16ShiftJisBytes(const CodePageTable& page) {
        for (uint32_t unit = 0; unit < 65536; ++unit) {
            const uint32_t code = page.Reverse[unit];
            const uint32_t count = code == 0 ? 0 : code >= 256 ? 2 : 1;
            const uint8_t bytes[2] = {uint8_t(count == 2 ? code >> 8 : code), uint8_t(count == 2 ? code : 0)};
            uint16_t stored;  // the two bytes as one store writes them, on any host
            std::memcpy(&stored, bytes, 2);
            const bool endsRun = unit == 0 || (unit >= 0xD800 && unit <= 0xDFFF);
            Entries[unit] = endsRun ? UTF16_UNIT_ENDS_RUN << 16 : count << 16 | stored;
        }
    }
};

}  // namespace

// Out of line: in the converter's body it moved the converter's vector loop,
// whose place changes its speed by a fifth. The count is kept in a local,
// as the bytes stored could otherwise alias it.
[[gnu::noinline, gnu::aligned(64)]] const uint8_t* CharRun_Utf16ToShiftJis(const uint8_t* in, const uint8_t* end,
                                                                           uint8_t* out, size_t outBytes, size_t& written) {
    static const Utf16ShiftJisBytes table(*CodePage_GetTable(CHAR_CODE_SHIFTJIS));
    size_t units = end == nullptr ? SIZE_MAX : size_t(end - in) / 2;
    size_t at = written;
    for (;;) {
        // Characters that surely fit before the terminator, two bytes each.
        const size_t fit = out == nullptr ? SIZE_MAX : at + 3 > outBytes ? 0 : (outBytes - at - 1) / 2;
        size_t batch = std::min(std::min(units, fit), UTF16_RUN_BATCH_UNITS);
        if (batch == 0) break;
        units -= batch;
        size_t asciiAfter = batch;  // the ASCII units that end the batch
        bool ended = false;
        for (; batch != 0; --batch, in += 2) {
            const uint32_t unit = uint32_t(in[1]) << 8 | in[0];
            const uint32_t entry = table.Entries[unit];
            const uint32_t count = entry >> 16;
            if ((ended = count == UTF16_UNIT_ENDS_RUN)) break;
            if (out && count != 0) {
                const uint16_t stored = uint16_t(entry);
                std::memcpy(out + at, &stored, 2);
            }
            at += count;
            asciiAfter = unit < 0x80 ? asciiAfter : batch - 1;
        }
        if (ended || asciiAfter >= UTF16_ASCII_UNITS_BACK_TO_VECTORS) break;
    }
    written = at;
    return in;
}

}  // namespace Tovix
