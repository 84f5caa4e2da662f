#include "TvCharRuns.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "TvChar.h"
#include "TvCharAscii.h"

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

// Every two-byte sequence with a first byte of 0x80 or above mapped to its
// UTF-8 bytes (the first in the low byte) with their count in the high byte:
// no count for a pair the page does not define, which is dropped, and
// SHIFT_JIS_ENDS_RUN for a first byte that starts no pair and a pair cut by
// the terminator, which the caller reads. Indexed by the two bytes
// themselves, so a pair is read with no test of its first byte's range.
constexpr uint32_t SHIFT_JIS_TABLE_FIRST_BYTE = 0x80;
constexpr size_t SHIFT_JIS_TABLE_ROWS = 256 - SHIFT_JIS_TABLE_FIRST_BYTE;
constexpr uint32_t UTF8_PAIR_COMMON_COUNT = 3;
constexpr uint32_t SHIFT_JIS_ENDS_RUN = 0xFF;
// ASCII between pairs is taken in the pairs' loop up to this many bytes in
// a row: game text puts a few between its Japanese (codes, numbers, a line
// end), where handing each run to the vector copy and back cost more than
// the run; a longer run goes to the vector copy, and so does one that
// starts with a whole block of ASCII.
constexpr uint32_t ASCII_BYTES_BACK_TO_VECTORS = 16;

struct ShiftJisUtf8Entries {
    uint32_t Entries[SHIFT_JIS_TABLE_ROWS * 256];

    explicit ShiftJisUtf8Entries(const CodePageTable& page) {
        for (uint32_t lead = SHIFT_JIS_TABLE_FIRST_BYTE; lead < 256; ++lead) {
            const uint8_t first = uint8_t(lead);
            const bool pair = CharCode_GetCharBytes(&first, CHAR_CODE_SHIFTJIS) == 2;
            for (uint32_t trail = 0; trail < 256; ++trail) {
                uint32_t& entry = Entries[(lead - SHIFT_JIS_TABLE_FIRST_BYTE) << 8 | trail];
                if (!pair || trail == 0) {
                    entry = SHIFT_JIS_ENDS_RUN << 24;
                    continue;
                }
                const uint32_t code = page.Forward[lead << 8 | trail];
                uint8_t bytes[8] = {};
                const int count = code == 0 ? 0 : CharCode_PutBounded(code, CHAR_CODE_UTF8, bytes, sizeof bytes);
                entry = uint32_t(count) << 24 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[1]) << 8 | bytes[0];
            }
        }
    }
};

// A three-byte character's bytes and one byte more in one store: the extra
// byte lies where the next character or the terminator is written, so it
// never outlives the conversion.
inline void StoreThreeBytes(uint8_t* to, uint32_t entry) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(to, &entry, 4);
    } else {
        to[0] = uint8_t(entry);
        to[1] = uint8_t(entry >> 8);
        to[2] = uint8_t(entry >> 16);
    }
}

// One pair other than a three-byte character that fits, read as the
// character-by-character conversion reads it: false when the run ends here.
bool ConvertOtherPair(const uint8_t*& in, uint32_t entry, uint8_t* out, size_t outBytes, size_t& written) {
    if ((entry >> 24) == SHIFT_JIS_ENDS_RUN) return false;
    in += 2;
    const size_t count = entry >> 24;
    if (count == 0) return true;
    if (out) {
        // Room for the terminator after the character.
        if (written + count + 1 > outBytes) return true;
        for (size_t i = 0; i < count; ++i) out[written + i] = uint8_t(entry >> (8 * i));
    }
    written += count;
    return true;
}

template <bool Write>
const uint8_t* ShiftJisRunToUtf8(const uint8_t* in, const uint8_t* end, bool asciiSame, uint8_t* out, size_t outBytes,
                                 size_t& written) {
    static const ShiftJisUtf8Entries table(*CodePage_GetTable(CHAR_CODE_SHIFTJIS));
    size_t at = written;
    uint32_t asciiInRow = 0;
    for (;;) {
        if (end != nullptr && in == end) break;
        const uint32_t first = in[0];
        if (first < SHIFT_JIS_TABLE_FIRST_BYTE) {
            // ASCII with its terminator's room, else left to the caller.
            if (first == 0 || !asciiSame || asciiInRow == ASCII_BYTES_BACK_TO_VECTORS) break;
            if (asciiInRow == 0 && CharAscii::ByteBlockIsAscii(in, end)) break;
            if constexpr (Write) {
                if (at + 2 > outBytes) break;
                out[at] = uint8_t(first);
            }
            ++in;
            ++at;
            ++asciiInRow;
            continue;
        }
        asciiInRow = 0;
        if (end != nullptr && end - in < 2) break;
        const uint32_t entry = table.Entries[(first - SHIFT_JIS_TABLE_FIRST_BYTE) << 8 | in[1]];
        // Nearly every pair of Japanese text: three bytes, stored at once.
        if ((entry >> 24) == UTF8_PAIR_COMMON_COUNT && (!Write || at + UTF8_PAIR_COMMON_COUNT + 1 <= outBytes)) {
            if constexpr (Write) StoreThreeBytes(out + at, entry);
            in += 2;
            at += UTF8_PAIR_COMMON_COUNT;
            continue;
        }
        if (!ConvertOtherPair(in, entry, Write ? out : nullptr, outBytes, at)) break;
    }
    written = at;
    return in;
}

}  // namespace

[[gnu::noinline, gnu::aligned(64)]] const uint8_t* CharRun_ShiftJisToUtf8(const uint8_t* in, const uint8_t* end,
                                                                          bool asciiSame, uint8_t* out, size_t outBytes,
                                                                          size_t& written) {
    return out ? ShiftJisRunToUtf8<true>(in, end, asciiSame, out, outBytes, written)
               : ShiftJisRunToUtf8<false>(in, end, asciiSame, out, outBytes, written);
}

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
