// Table-driven loops of the text conversion over runs of mixed text, where
// the characters beyond ASCII and the ASCII between them take one path.
#pragma once
#include <cstddef>
#include <cstdint>

namespace Tovix {

// UTF-16LE into Shift-JIS from `in` (up to `end`, or the terminator when it
// is null) while every character surely fits before the terminator in
// `out` (counted only when `out` is null): the same bytes as the one-by-one
// conversion, stored at `written`, which is advanced. Stops before the
// terminator, a surrogate's half, the last room, or a long ASCII run (left
// to the vector copy); returns where it stopped.
const uint8_t* CharRun_Utf16ToShiftJis(const uint8_t* in, const uint8_t* end, uint8_t* out, size_t outBytes,
                                       size_t& written);

// Shift-JIS into UTF-8 from `in` (up to `end`, or the terminator when it is
// null) over pairs and the short ASCII runs between them (when the page
// keeps ASCII as itself): the same bytes as the one-by-one conversion (a
// pair the page does not define dropped, a pair with no room before the
// terminator skipped), stored at `written`, which is advanced. Stops at the
// terminator, a byte that starts no pair, a pair cut by the terminator or
// by `end`, ASCII with no room, or a long ASCII run (left to the vector
// copy); returns where it stopped.
const uint8_t* CharRun_ShiftJisToUtf8(const uint8_t* in, const uint8_t* end, bool asciiSame, uint8_t* out,
                                      size_t outBytes, size_t& written);

}  // namespace Tovix
