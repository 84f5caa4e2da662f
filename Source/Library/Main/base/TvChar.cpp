/*
 * Decodes, encodes and converts text among the Unicode encodings, ASCII and several code pages.
 * String_Convert is the entry for whole strings: equal formats are copied unit by unit, pairs that
 * FindDirectConverter knows run through a ConvertDirect instantiation, and the rest go to
 * ConvertGeneral. Code-page characters travel as one- or two-byte codes and are mapped to and from
 * Unicode by the Forward and Reverse arrays of their page. DecodeChar sets the rules for where a
 * character or string ends, and the faster readers have to agree with it. The three globals hold
 * process-wide defaults; the conversions take their formats as arguments instead.
 */
#include "TvChar.h"

#include "TvBase.h"
#include "TvCharAscii.h"
#include "TvCharRuns.h"
#include "TvCharUnit.h"
#include "TvPlatform.h"

namespace Tovix {

int DefaultCharFormat = 0;
// 0 means not chosen yet; CharCode_SetCharFormat then fills in UTF-16LE.
int DefaultWideFormat = 0;
// 0 means not chosen yet, and only then does CharCode_SetDefaultFormats ask the platform.
int CharSetIndex = 0;

namespace {

bool IsUnicode(int format) {
    switch (format) {
    case CHAR_CODE_UTF8: case CHAR_CODE_UTF16LE: case CHAR_CODE_UTF16BE:
    case CHAR_CODE_UTF32LE: case CHAR_CODE_UTF32BE:
        return true;
    default:
        return false;
    }
}

// Whether b opens a two-byte character. Shift-JIS has two lead ranges because 0xA1 to 0xDF between
// them are single-byte katakana; the other three pages take every byte from 0x80 up as a lead.
bool IsDoubleByteLead(int format, uint8_t b) {
    if (format == CHAR_CODE_SHIFTJIS) return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    return (format == CHAR_CODE_GBK || format == CHAR_CODE_UHC || format == CHAR_CODE_BIG5) && b >= 0x80;
}

// Put together from single bytes, so p needs no alignment and the host's byte order does not
// matter.
inline uint32_t Read16(const uint8_t* p, bool bigEndian) {
    return bigEndian ? uint32_t(p[0]) << 8 | p[1] : uint32_t(p[1]) << 8 | p[0];
}

inline uint32_t Read32(const uint8_t* p, bool bigEndian) {
    return bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                     : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

inline void Write16(uint8_t* p, uint32_t v, bool bigEndian) {
    p[bigEndian ? 0 : 1] = uint8_t(v >> 8);
    p[bigEndian ? 1 : 0] = uint8_t(v);
}

inline void Write32(uint8_t* p, uint32_t v, bool bigEndian) {
    for (int i = 0; i < 4; ++i) p[bigEndian ? 3 - i : i] = uint8_t(v >> (8 * i));
}

// Judges by the first byte alone. Continuation bytes (0x80 to 0xBF), 0xFE and 0xFF give -1. The
// five- and six-byte forms are accepted, in step with Utf8EncodedLength.
inline int Utf8Length(uint8_t b) {
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) return 2;
    if ((b & 0xF0) == 0xE0) return 3;
    if ((b & 0xF8) == 0xF0) return 4;
    if ((b & 0xFC) == 0xF8) return 5;
    if ((b & 0xFE) == 0xFC) return 6;
    return -1;
}

// Gives 0 from 0x80000000 up, since six bytes carry only 31 bits.
inline int Utf8EncodedLength(uint32_t code) {
    return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : code < 0x200000 ? 4
         : code < 0x4000000 ? 5 : code < 0x80000000u ? 6 : 0;
}

// Fills from the last byte backwards, six bits at a time, and leaves the remaining high bits to
// the first byte. charBytes must come from Utf8EncodedLength. U+3042 in three bytes yields 0x82,
// then 0x81, then 0xE0 | 3 = 0xE3.
inline void Utf8Encode(uint32_t code, int charBytes, uint8_t* out) {
    static const uint8_t firstByte[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    if (charBytes == 1) {
        out[0] = uint8_t(code);
        return;
    }
    for (int i = charBytes - 1; i > 0; --i, code >>= 6) out[i] = uint8_t(0x80 | (code & 0x3F));
    out[0] = uint8_t(firstByte[charBytes] | code);
}

inline void Utf16Encode(uint32_t code, int charBytes, uint8_t* out, bool bigEndian) {
    if (charBytes == 2) {
        Write16(out, code, bigEndian);
    } else {
        // Taking 64 from code >> 10 is the same as taking 0x10000 from code. U+1F600 gives 0x7D -
        // 0x40 = 0x3D, hence 0xD83D, and its low ten bits 0x200 give 0xDE00.
        Write16(out, 0xD800 | (((code >> 10) - 64) & 0x3FF), bigEndian);
        Write16(out + 2, 0xDC00 | (code & 0x3FF), bigEndian);
    }
}

// Decodes one character of at most (end - p) bytes (no bound when end is
// null). Returns its code with *bytes > 0; at the terminator *bytes is the
// unit size; at an invalid first byte, a character cut by the terminator or
// by the end, or an unknown format, *bytes is 0. *units counts source units.
uint32_t DecodeChar(const uint8_t* p, const uint8_t* end, int format, int* bytes, uint32_t* units) {
    const int unitBytes = CharCode_GetUnitSize(format);
    *bytes = 0;
    *units = 0;
    // A limit that cuts the first unit leaves *bytes at 0, so it does not look like a terminator.
    if (unitBytes < 0 || (end && end - p < unitBytes)) return 0;
    auto available = [&](int n) { return end == nullptr || end - p >= n; };
    switch (format) {
    case CHAR_CODE_UTF8: {
        if (p[0] == 0) break;
        const int charBytes = Utf8Length(p[0]);
        if (charBytes < 0 || !available(charBytes)) return 0;
        static const uint8_t payloadMask[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
        uint32_t code = p[0] & payloadMask[charBytes];
        for (int i = 1; i < charBytes; ++i) {
            // A zero here is the string's terminator. Leaving at once keeps an unbounded read from
            // going past it.
            if (p[i] == 0) return 0;
            code = code << 6 | (p[i] & 0x3F);
        }
        *bytes = charBytes;
        *units = uint32_t(charBytes);
        return code;
    }
    case CHAR_CODE_UTF16LE: case CHAR_CODE_UTF16BE: {
        const bool be = format == CHAR_CODE_UTF16BE;
        uint32_t code = Read16(p, be);
        if (code == 0) break;
        // A high surrogate takes the next non-zero unit as its partner and uses that unit's low
        // ten bits. 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (!available(4)) return 0;
            const uint32_t low = Read16(p + 2, be);
            if (low == 0) return 0;
            *bytes = 4;
            *units = 2;
            return 0x10000 + ((code & 0x3FF) << 10) + (low & 0x3FF);
        }
        *bytes = 2;
        *units = 1;
        return code;
    }
    case CHAR_CODE_UTF32LE: case CHAR_CODE_UTF32BE: {
        const uint32_t code = Read32(p, format == CHAR_CODE_UTF32BE);
        if (code == 0) break;
        *bytes = 4;
        *units = 1;
        return code;
    }
    default: {
        if (p[0] == 0) break;
        if (IsDoubleByteLead(format, p[0])) {
            if (!available(2) || p[1] == 0) return 0;
            *bytes = 2;
            *units = 2;
            // The lead byte becomes the upper half: 0x82 0xA0 is code 0x82A0. This is the form
            // that indexes the page's Forward table and that CharCode_PutBounded splits again.
            return uint32_t(p[0]) << 8 | p[1];
        }
        *bytes = 1;
        *units = 1;
        return p[0];
    }
    }
    *bytes = unitBytes;
    return 0;
}

const CodePageTable* CodePageTableOf(int format) { return CodePage_GetTable(format); }

}  // namespace

// ---------------------------------------------------------------------------
// Formats and defaults.

void CharCode_SetCharFormat(int format) {
    DefaultCharFormat = format;
    switch (format) {
    case CHAR_CODE_SHIFTJIS: CharSetIndex = 1; break;
    case CHAR_CODE_UHC: CharSetIndex = 2; break;
    case CHAR_CODE_BIG5: CharSetIndex = 3; break;
    case CHAR_CODE_GBK: CharSetIndex = 4; break;
    case CHAR_CODE_WINDOWS_1252: CharSetIndex = 5; break;
    case CHAR_CODE_ISO_IEC_8859_15: CharSetIndex = 6; break;
    case CHAR_CODE_UTF8: CharSetIndex = 7; break;
    // A format without an index of its own keeps the index already chosen, and falls back to 1,
    // the Shift-JIS index, only when there is none.
    default: if (CharSetIndex == 0) CharSetIndex = 1; break;
    }
    if (DefaultWideFormat == 0) DefaultWideFormat = CHAR_CODE_UTF16LE;
}

// Chooses the formats from the platform's OEM code page, but only while CharSetIndex is 0. An
// explicit choice made earlier therefore stands, and a second call does nothing.
void CharCode_SetDefaultFormats() {
    if (CharSetIndex != 0) return;
    EntryPlatform_EnsureLoaded();
    DefaultWideFormat = CHAR_CODE_UTF16LE;
    // These values stay in force for an OEM page that the switch does not list.
    int format = CHAR_CODE_SHIFTJIS, index = 1;
    switch (CodePagePlatform_GetOem()) {
    case 936: format = CHAR_CODE_GBK; index = 4; break;
    case 949: format = CHAR_CODE_UHC; index = 2; break;
    case 950: format = CHAR_CODE_BIG5; index = 3; break;
    case 1252: format = CHAR_CODE_WINDOWS_1252; index = 5; break;
    case 32764: format = CHAR_CODE_ISO_IEC_8859_15; index = 6; break;
    default: break;
    }
    CharSetIndex = index;
    CharCode_SetCharFormat(format);
}

int Base_SetCharCodeFormat(int format) {
    CharCode_SetCharFormat(format);
    return 0;
}

void CharCode_SetWideFormat(int format) { DefaultWideFormat = format; }
void CharCode_SetCharSetIndex(int index) { CharSetIndex = index; }
int CharCode_GetCharSetIndex() { return CharSetIndex; }

bool CharCode_IsCodePage(int format) {
    switch (format) {
    case CHAR_CODE_SHIFTJIS: case CHAR_CODE_GBK: case CHAR_CODE_UHC: case CHAR_CODE_BIG5:
    case CHAR_CODE_WINDOWS_1252: case CHAR_CODE_ISO_IEC_8859_15:
        return true;
    default:
        return false;
    }
}

// String_Convert also uses this as the size of the terminator, and reads -1 as an unknown format.
int CharCode_GetUnitSize(int format) {
    if (CharCode_IsCodePage(format) || format == CHAR_CODE_ASCII || format == CHAR_CODE_UTF8) return 1;
    if (format == CHAR_CODE_UTF16LE || format == CHAR_CODE_UTF16BE) return 2;
    if (format == CHAR_CODE_UTF32LE || format == CHAR_CODE_UTF32BE) return 4;
    return -1;
}

// Looks at the first unit only and checks neither the terminator nor the rest of the character: a
// zero byte counts as 1 in UTF-8, and a high surrogate as 4 whatever follows it. The result is -1
// for an unknown format or a byte that cannot start a UTF-8 character, so test it before adding it
// to a pointer.
int CharCode_GetCharBytes(const void* pointer, int format) {
    const auto* p = static_cast<const uint8_t*>(pointer);
    switch (format) {
    case CHAR_CODE_UTF8: return Utf8Length(p[0]);
    case CHAR_CODE_UTF16LE: case CHAR_CODE_UTF16BE: {
        const uint32_t unit = Read16(p, format == CHAR_CODE_UTF16BE);
        return unit >= 0xD800 && unit <= 0xDBFF ? 4 : 2;
    }
    case CHAR_CODE_UTF32LE: case CHAR_CODE_UTF32BE: return 4;
    case CHAR_CODE_ASCII: return 1;
    default:
        if (CharCode_IsCodePage(format)) return IsDoubleByteLead(format, p[0]) ? 2 : 1;
        return -1;
    }
}

int CharCode_GetCharBytesAt(const void* pointer, int format) { return CharCode_GetCharBytes(pointer, format); }
int Base_GetCharBytes(int format, const void* pointer) { return CharCode_GetCharBytes(pointer, format); }

// ---------------------------------------------------------------------------
// Per-character helpers.

uint32_t CharCode_GetCodeCore(const void* pointer, int format, int* bytesOut, uint32_t* unitCounter) {
    // The decoding has no end limit, so the string must be terminated. *unitCounter is added to
    // and not set, which lets a caller total the units over several calls but means it must be
    // initialised first.
    int bytes = 0;
    uint32_t units = 0;
    const uint32_t code = DecodeChar(static_cast<const uint8_t*>(pointer), nullptr, format, &bytes, &units);
    if (bytesOut) *bytesOut = bytes;
    if (unitCounter) *unitCounter += units;
    return code;
}

uint32_t CharCode_GetCode(const void* pointer, int format, int* bytesOut) {
    uint32_t counter = 0;
    return CharCode_GetCodeCore(pointer, format, bytesOut, &counter);
}

// Encodes into a local array and copies only when the whole character fits, so a buffer that is
// too short stays untouched. Returns the bytes used, or 0 when the code has no form in the format
// or does not fit. A null buffer only measures, though bytes still applies as the limit.
int CharCode_PutBounded(uint32_t code, int format, void* buffer, size_t bytes) {
    uint8_t encoded[8];
    int encodedBytes = 0;
    switch (format) {
    case CHAR_CODE_UTF8:
        encodedBytes = Utf8EncodedLength(code);
        if (encodedBytes == 0) return 0;
        Utf8Encode(code, encodedBytes, encoded);
        break;
    case CHAR_CODE_UTF16LE: case CHAR_CODE_UTF16BE:
        if (code > 0x10FFFF) return 0;
        encodedBytes = code < 0x10000 ? 2 : 4;
        Utf16Encode(code, encodedBytes, encoded, format == CHAR_CODE_UTF16BE);
        break;
    case CHAR_CODE_UTF32LE: case CHAR_CODE_UTF32BE:
        Write32(encoded, code, format == CHAR_CODE_UTF32BE);
        encodedBytes = 4;
        break;
    case CHAR_CODE_ASCII: case CHAR_CODE_WINDOWS_1252: case CHAR_CODE_ISO_IEC_8859_15:
        encoded[encodedBytes++] = uint8_t(code);
        break;
    default:
        if (!CharCode_IsCodePage(format)) return 0;
        // A page code of 256 or more is a two-byte character and goes out lead byte first: 0x82A0
        // becomes 0x82 0xA0. Smaller codes take the single byte below.
        if (code >= 256) encoded[encodedBytes++] = uint8_t(code >> 8);
        encoded[encodedBytes++] = uint8_t(code);
        break;
    }
    if (size_t(encodedBytes) > bytes) return 0;
    if (buffer) Base_MemCopy(buffer, encoded, size_t(encodedBytes));
    return encodedBytes;
}

int CharCode_Put(uint32_t code, int format, void* buffer, size_t bytes) {
    return CharCode_PutBounded(code, format, buffer, bytes);
}

int CharCode_PutUnbounded(uint32_t code, int format, void* buffer) {
    // 8 covers the longest form, six bytes of UTF-8, so nothing is refused for lack of room. The
    // caller's buffer must hold whatever the code needs.
    return CharCode_PutBounded(code, format, buffer, 8);
}

// Walks from the start because characters differ in width, so the cost grows with n. When n equals
// the length, the result points at the terminator, for which DecodeChar reports a size above 0.
// Beyond that, or at an invalid character, it is null.
const void* CharCode_GetCharPointer(const void* string, int format, int n) {
    const auto* p = static_cast<const uint8_t*>(string);
    for (int i = 0;; ++i) {
        int bytes = 0;
        const uint32_t code = CharCode_GetCode(p, format, &bytes);
        if (i == n) return bytes > 0 ? p : nullptr;
        if (code == 0) return nullptr;
        p += bytes;
    }
}

// Ends at the terminator and equally at the first invalid character, since both decode to 0.
int CharCode_CountChars(const void* string, int format) {
    const auto* p = static_cast<const uint8_t*>(string);
    int count = 0;
    for (;; ++count) {
        int bytes = 0;
        if (CharCode_GetCode(p, format, &bytes) == 0) return count;
        p += bytes;
    }
}

// Returns the size of the code array in bytes, closing 0 included: two characters give 12. With a
// null out it only measures, so one call can size the array for the next; out is filled without a
// limit.
int CharCode_ToCodeArray(const void* string, int format, uint32_t* out) {
    const auto* p = static_cast<const uint8_t*>(string);
    int count = 0;
    for (;;) {
        int bytes = 0;
        const uint32_t code = CharCode_GetCode(p, format, &bytes);
        if (code == 0) break;
        if (out) out[count] = code;
        ++count;
        p += bytes;
    }
    if (out) out[count] = 0;
    return (count + 1) * 4;
}

// ---------------------------------------------------------------------------
// Conversion of one code.

uint32_t CharCode_ConvertCore(uint32_t code, int fromFormat, int toFormat) {
    // Unicode is the middle step between two code pages: Forward leads from the first page to
    // Unicode, Reverse from there to the second. A result of 0 means there is no counterpart, and
    // the string converters drop such characters.
    if (fromFormat == toFormat) return code;
    if (CharCode_IsCodePage(fromFormat)) {
        // ASCII as a destination takes any single-byte code, up to 0xFF and not just 0x7F.
        if (toFormat == CHAR_CODE_ASCII) return code < 256 ? code : 0;
        const uint32_t u = CodePageTableOf(fromFormat)->Forward[code & 0xFFFF];
        if (IsUnicode(toFormat)) return u;
        if (CharCode_IsCodePage(toFormat)) return CodePageTableOf(toFormat)->Reverse[u];
        return 0;
    }
    if (IsUnicode(fromFormat)) {
        if (IsUnicode(toFormat)) return code;
        if (toFormat == CHAR_CODE_ASCII) return code <= 0xFF ? code : 0;
        // Reverse is indexed by 16-bit codes, so characters past U+FFFF have to be turned away
        // before the lookup.
        if (CharCode_IsCodePage(toFormat)) return code > 0xFFFF ? 0 : CodePageTableOf(toFormat)->Reverse[code];
        return 0;
    }
    // An ASCII code is handed on unchanged whatever the destination, with no table involved.
    if (fromFormat == CHAR_CODE_ASCII) return code;
    return 0;
}

uint32_t CharCode_Convert(uint32_t code, int fromFormat, int toFormat) {
    // The tables are built on first use inside the lookup.
    return CharCode_ConvertCore(code, fromFormat, toFormat);
}

// ---------------------------------------------------------------------------
// Whole strings.

namespace {

// Copies units without decoding them, so invalid sequences pass through as they are. Returns the
// bytes including the terminator; with a null destination it counts the whole text and ignores
// destinationBytes. UTF-8 "abc" into 3 bytes writes "ab" and a zero, and returns 3.
int CopySameFormat(const uint8_t* source, const uint8_t* end, int unitBytes, uint8_t* destination, size_t destinationBytes) {
    size_t written = 0;
    for (; end == nullptr || source + unitBytes <= end; source += unitBytes) {
        if (CharUnit_Load(source, unitBytes, 0) == 0) break;
        if (destination) {
            // Twice the unit size: this unit and the terminator that must still follow it.
            if (written + 2 * size_t(unitBytes) > destinationBytes) break;
            Base_MemCopy(destination + written, source, size_t(unitBytes));
        }
        written += size_t(unitBytes);
    }
    if (destination) Base_MemFill(destination + written, 0, size_t(unitBytes));
    return int(written) + unitBytes;
}

// The direct converters between the common formats: one reader per source
// format and one writer per destination format, joined by a template.

// How a format holds ASCII for the run copier, or -1 when it does not serve
// the format.
int AsciiShapeOf(int format) {
    switch (format) {
    case CHAR_CODE_UTF8: case CHAR_CODE_ASCII: return CharAscii::SHAPE_BYTE;
    case CHAR_CODE_UTF16LE: return CharAscii::SHAPE_UTF16LE;
    case CHAR_CODE_UTF16BE: return CharAscii::SHAPE_UTF16BE;
    case CHAR_CODE_UTF32LE: return CharAscii::SHAPE_UTF32LE;
    case CHAR_CODE_UTF32BE: return CharAscii::SHAPE_UTF32BE;
    default: break;
    }
    if (!CharCode_IsCodePage(format)) return -1;
    // Without AsciiSame the page's low bytes cannot be copied as they are, and -1 sends the text
    // through the tables.
    return CodePageTableOf(format)->AsciiSame ? CharAscii::SHAPE_BYTE : -1;
}

// AsciiShapeOf for the formats of the direct converters, Shift-JIS taken
// as bytes (its table is asked at run time).
constexpr int DirectAsciiShape(int format) {
    switch (format) {
    case CHAR_CODE_UTF8: case CHAR_CODE_ASCII: case CHAR_CODE_SHIFTJIS: return CharAscii::SHAPE_BYTE;
    case CHAR_CODE_UTF16LE: return CharAscii::SHAPE_UTF16LE;
    case CHAR_CODE_UTF16BE: return CharAscii::SHAPE_UTF16BE;
    case CHAR_CODE_UTF32LE: return CharAscii::SHAPE_UTF32LE;
    case CHAR_CODE_UTF32BE: return CharAscii::SHAPE_UTF32BE;
    default: return -1;
    }
}

// The copier of ASCII runs from one format to another, or null.
CharAscii::Copier FindAsciiCopier(int from, int to) {
    const int fromShape = AsciiShapeOf(from), toShape = AsciiShapeOf(to);
    if (fromShape < 0 || toShape < 0) return nullptr;
    return CharAscii::FindCopier(fromShape, toShape);
}

// Whether the character at p is ASCII (1 to 0x7F), read as the run copier
// reads it.
inline bool StartsAscii(const uint8_t* p, const uint8_t* end, int unitBytes, bool bigEndian) {
    if (end != nullptr && end - p < unitBytes) return false;
    // In unsigned arithmetic 0 - 1 wraps to a huge value, so one comparison rejects the terminator
    // along with everything above 0x7F.
    if (unitBytes == 1) return p[0] - 1u < 0x7Fu;
    return Read16(p, bigEndian) - 1u < 0x7Fu;
}

// The units of ASCII a copier may still write: all of them when only
// counting, else what fits before the terminator.
inline size_t AsciiRoom(bool bounded, size_t outBytes, size_t written, int terminator, int unitBytes) {
    if (!bounded) return SIZE_MAX;
    const size_t reserved = written + size_t(terminator);
    // Comparing first avoids an unsigned wrap when nothing is left. With 10 bytes, 4 written and a
    // 2-byte terminator, (10 - 6) / 2 allows 2 more units.
    return outBytes > reserved ? (outBytes - reserved) / size_t(unitBytes) : 0;
}

// Reads one character for ConvertDirect: sets code and returns its bytes, or returns 0 at a
// terminator, an invalid character or the end. The frequent forms are decoded in place, and
// whatever they leave open falls through to DecodeChar at the bottom, so a new shortcut must give
// the same answer as that function.
template <int Format>
inline int ReadDirect(const uint8_t* p, const uint8_t* end, uint32_t& code) {
    if constexpr (Format == CHAR_CODE_UTF8) {
        // The same decoding as DecodeChar for one to three bytes: continuation
        // bytes are taken as they come, only a terminator inside stops.
        if (end == nullptr || end - p >= 3) {
            const uint32_t b = p[0];
            if (b < 0x80) {
                code = b;
                // The comparison doubles as the length: 1 for a character, 0 for the terminator,
                // which ends the conversion.
                return b != 0;
            }
            if ((b & 0xE0) == 0xC0 && p[1] != 0) {
                code = (b & 0x1F) << 6 | (p[1] & 0x3Fu);
                return 2;
            }
            if ((b & 0xF0) == 0xE0 && p[1] != 0 && p[2] != 0) {
                code = (b & 0x0F) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
                return 3;
            }
        } else if (p < end && p[0] < 0x80) {
            // With fewer than three bytes left only ASCII is settled here; a two-byte character
            // goes on to DecodeChar, which checks the end.
            code = p[0];
            return code != 0;
        }
    } else if constexpr (Format == CHAR_CODE_SHIFTJIS) {
        if (end == nullptr || end - p >= 2) {
            const uint32_t b = p[0];
            if (!IsDoubleByteLead(Format, uint8_t(b))) {
                code = b;
                return b != 0;
            }
            if (p[1] != 0) {
                code = b << 8 | p[1];
                return 2;
            }
        }
    } else if constexpr (Format == CHAR_CODE_UTF16LE) {
        if (end == nullptr || end - p >= 2) {
            code = uint32_t(p[1]) << 8 | p[0];
            // High surrogates fall through to DecodeChar, which needs the second unit.
            if (code < 0xD800 || code > 0xDBFF) return code != 0 ? 2 : 0;
        }
    }
    int bytes = 0;
    uint32_t units = 0;
    code = DecodeChar(p, end, Format, &bytes, &units);
    return code != 0 ? bytes : 0;
}

// The bytes a code takes in Format, or 0 when it has no form there. ConvertDirect drops the
// character on 0.
template <int Format>
inline int DirectLength(uint32_t code) {
    if constexpr (Format == CHAR_CODE_UTF8) return Utf8EncodedLength(code);
    if constexpr (Format == CHAR_CODE_UTF16LE || Format == CHAR_CODE_UTF16BE) return code > 0x10FFFF ? 0 : code < 0x10000 ? 2 : 4;
    if constexpr (Format == CHAR_CODE_UTF32LE || Format == CHAR_CODE_UTF32BE) return 4;
    if constexpr (Format == CHAR_CODE_ASCII) return code <= 0xFF ? 1 : 0;
    if constexpr (Format == CHAR_CODE_SHIFTJIS) return code >= 256 ? 2 : 1;  // code is already the page's
    return 0;
}

// charBytes must be what DirectLength gave for the same code and format, and out must have that
// much room; no limit is checked here.
template <int Format>
inline void DirectWrite(uint32_t code, int charBytes, uint8_t* out) {
    if constexpr (Format == CHAR_CODE_UTF8) {
        if (charBytes == 3) {
            out[0] = uint8_t(0xE0 | code >> 12);
            out[1] = uint8_t(0x80 | (code >> 6 & 0x3F));
            out[2] = uint8_t(0x80 | (code & 0x3F));
        } else {
            Utf8Encode(code, charBytes, out);
        }
    } else if constexpr (Format == CHAR_CODE_UTF16LE || Format == CHAR_CODE_UTF16BE) {
        Utf16Encode(code, charBytes, out, Format == CHAR_CODE_UTF16BE);
    } else if constexpr (Format == CHAR_CODE_UTF32LE || Format == CHAR_CODE_UTF32BE) {
        Write32(out, code, Format == CHAR_CODE_UTF32BE);
    } else if constexpr (Format == CHAR_CODE_ASCII) {
        out[0] = uint8_t(code);
    } else {
        // For a two-byte code the lead byte goes first and out moves on, so the last line serves
        // both lengths.
        if (charBytes == 2) *out++ = uint8_t(code >> 8);
        *out = uint8_t(code);
    }
}

// The pairs game text is converted between most, whose runs of characters
// beyond ASCII (Japanese prose between short ASCII codes) take the run loop
// below.
template <int From, int To>
constexpr bool HasWideRun() {
    return (From == CHAR_CODE_UTF8 && To == CHAR_CODE_UTF16LE) || (From == CHAR_CODE_SHIFTJIS && To == CHAR_CODE_UTF8) ||
           (From == CHAR_CODE_UTF16LE && To == CHAR_CODE_SHIFTJIS);
}

// The source bytes of one character of such a run (three-byte UTF-8, a
// Shift-JIS pair, a UTF-16 unit past ASCII that starts no pair), read as
// ReadDirect reads it; 0 for any other character.
template <int From>
inline int ReadWideRunChar(const uint8_t* p, const uint8_t* end, uint32_t& code) {
    if constexpr (From == CHAR_CODE_UTF8) {
        if ((end != nullptr && end - p < 3) || (p[0] & 0xF0) != 0xE0 || p[1] == 0 || p[2] == 0) return 0;
        code = (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
        return 3;
    } else if constexpr (From == CHAR_CODE_SHIFTJIS) {
        if ((end != nullptr && end - p < 2) || !IsDoubleByteLead(From, p[0]) || p[1] == 0) return 0;
        code = uint32_t(p[0]) << 8 | p[1];
        return 2;
    } else {
        if (end != nullptr && end - p < 2) return 0;
        code = uint32_t(p[1]) << 8 | p[0];
        // Units below 0x80, the terminator among them, end the run so that ConvertDirect can deal
        // with them; high surrogates end it because they need two units.
        return code >= 0x80 && (code < 0xD800 || code > 0xDBFF) ? 2 : 0;
    }
}

// Converts characters of the run at `in` one after another as ConvertDirect
// does, without its test for ASCII between them; returns where the run
// ends (`in` when it holds none).
template <int From, int To>
const uint8_t* ConvertWideRun(const uint8_t* in, const uint8_t* end, const CodePageTable* sjis, uint8_t* out,
                              size_t outBytes, size_t& written, size_t terminator) {
    if constexpr (From == CHAR_CODE_SHIFTJIS && To == CHAR_CODE_UTF8) return CharRun_ShiftJisToUtf8(in, end, sjis->AsciiSame, out, outBytes, written);
    // The table loop first; the last room, surrogates and the terminator are read below.
    if constexpr (From == CHAR_CODE_UTF16LE && To == CHAR_CODE_SHIFTJIS) in = CharRun_Utf16ToShiftJis(in, end, out, outBytes, written);
    uint32_t code = 0;
    // in moves before the character is mapped or fitted, so one that is dropped still counts as
    // progress when ConvertDirect compares the returned pointer with its own.
    while (const int bytes = ReadWideRunChar<From>(in, end, code)) {
        in += bytes;
        if constexpr (From == CHAR_CODE_SHIFTJIS) {
            code = sjis->Forward[code];
            if (code == 0) continue;
        }
        if constexpr (To == CHAR_CODE_SHIFTJIS) {
            code = sjis->Reverse[code];
            if (code == 0) continue;
        }
        const int charBytes = DirectLength<To>(code);
        if (charBytes == 0) continue;
        if (out) {
            if (written + size_t(charBytes) + terminator > outBytes) continue;
            DirectWrite<To>(code, charBytes, out + written);
        }
        written += size_t(charBytes);
    }
    return in;
}

// A character that does not fit is skipped and the conversion goes on, so a
// later, shorter character may still be written. Shift-JIS codes the page
// does not define, and characters with no code in the destination, are
// dropped. Each converter starts on a cache line: where its loops fall
// otherwise moves with unrelated code before it, and with them up to a
// fifth of a conversion's time.
template <int From, int To>
[[gnu::aligned(64)]] int ConvertDirect(const uint8_t* in, const uint8_t* end, uint8_t* out, size_t outBytes) {
    // The size of one destination unit. It serves both as the terminator's size and, in ASCII
    // runs, as the width of each character written.
    constexpr int terminator = To == CHAR_CODE_UTF16LE || To == CHAR_CODE_UTF16BE ? 2
                             : To == CHAR_CODE_UTF32LE || To == CHAR_CODE_UTF32BE ? 4 : 1;
    const CodePageTable* sjis = (From == CHAR_CODE_SHIFTJIS || To == CHAR_CODE_SHIFTJIS) ? CodePageTableOf(CHAR_CODE_SHIFTJIS) : nullptr;
    constexpr int fromShape = DirectAsciiShape(From), toShape = DirectAsciiShape(To);
    // fromUnit below knows only widths of 1 and 2, so the source shapes allowed into the run
    // copier stop at UTF-16BE.
    constexpr bool runs = fromShape >= 0 && fromShape <= CharAscii::SHAPE_UTF16BE && toShape >= 0;
    const bool asciiSame = sjis == nullptr || sjis->AsciiSame;
    constexpr int fromUnit = From == CHAR_CODE_UTF16LE || From == CHAR_CODE_UTF16BE ? 2 : 1;
    size_t written = 0;
    for (;;) {
        if (runs && asciiSame && StartsAscii(in, end, fromUnit, From == CHAR_CODE_UTF16BE)) {
            // The block is compiled even for pairs where runs is false, so shape 0 stands in there
            // to keep the template arguments valid.
            const size_t run = CharAscii::CopyRun<runs ? fromShape : 0, runs ? toShape : 0>(
                in, end, out ? out + written : nullptr, AsciiRoom(out != nullptr, outBytes, written, terminator, terminator));
            in += run * fromUnit;
            written += run * size_t(terminator);
            // After a run of 0, as when no room is left, in has not moved. Continuing would loop
            // for ever, so the code below reads one character instead.
            if (run != 0) continue;
        }
        if constexpr (HasWideRun<From, To>()) {
            const uint8_t* after = ConvertWideRun<From, To>(in, end, sjis, out, outBytes, written, size_t(terminator));
            if (after != in) {
                in = after;
                continue;
            }
        }
        uint32_t code;
        const int bytes = ReadDirect<From>(in, end, code);
        if (bytes == 0) break;
        in += bytes;
        if constexpr (From == CHAR_CODE_SHIFTJIS) {
            // From here on code is a Unicode value, which the destination steps expect.
            code = sjis->Forward[code];
            if (code == 0) continue;
        }
        if constexpr (To == CHAR_CODE_SHIFTJIS) {
            // ReadDirect can deliver codes past U+FFFF, which lie outside the 16-bit index of
            // Reverse.
            if (code > 0xFFFF) continue;
            code = sjis->Reverse[code];
            if (code == 0) continue;
        }
        const int charBytes = DirectLength<To>(code);
        if (charBytes == 0) continue;
        if (out) {
            // Keeping the terminator's bytes free here is what lets the final fill go without a
            // check; String_Convert has ensured that the terminator alone fits. For UTF-16LE with
            // 6 bytes and 4 written, 4 + 2 + 2 exceeds 6, so the character is skipped.
            if (written + size_t(charBytes) + terminator > outBytes) continue;
            DirectWrite<To>(code, charBytes, out + written);
        }
        written += size_t(charBytes);
    }
    if (out) Base_MemFill(out + written, 0, terminator);
    // With a null out nothing is skipped for lack of room, so this is the size the whole converted
    // text needs.
    return int(written) + terminator;
}

using DirectConverter = int (*)(const uint8_t*, const uint8_t*, uint8_t*, size_t);

// Picks the ConvertDirect instantiation for one source format. A null result, as for a code page
// other than Shift-JIS, makes String_Convert use ConvertGeneral.
template <int From>
DirectConverter DirectTo(int to) {
    switch (to) {
    case CHAR_CODE_SHIFTJIS: return From == CHAR_CODE_SHIFTJIS ? nullptr : ConvertDirect<From, CHAR_CODE_SHIFTJIS>;
    case CHAR_CODE_UTF16LE: return ConvertDirect<From, CHAR_CODE_UTF16LE>;
    case CHAR_CODE_UTF16BE: return ConvertDirect<From, CHAR_CODE_UTF16BE>;
    case CHAR_CODE_ASCII: return ConvertDirect<From, CHAR_CODE_ASCII>;
    case CHAR_CODE_UTF32LE: return ConvertDirect<From, CHAR_CODE_UTF32LE>;
    case CHAR_CODE_UTF32BE: return ConvertDirect<From, CHAR_CODE_UTF32BE>;
    case CHAR_CODE_UTF8: return ConvertDirect<From, CHAR_CODE_UTF8>;
    default: return nullptr;
    }
}

// ASCII as a source and code pages other than Shift-JIS have no direct converter and give null. A
// new source format needs a case here, a reader in ReadDirect and the right width in
// ConvertDirect's fromUnit.
DirectConverter FindDirectConverter(int from, int to) {
    if (from == to) return nullptr;
    switch (from) {
    case CHAR_CODE_SHIFTJIS: return DirectTo<CHAR_CODE_SHIFTJIS>(to);
    case CHAR_CODE_UTF16LE: return DirectTo<CHAR_CODE_UTF16LE>(to);
    case CHAR_CODE_UTF16BE: return DirectTo<CHAR_CODE_UTF16BE>(to);
    case CHAR_CODE_UTF32LE: return DirectTo<CHAR_CODE_UTF32LE>(to);
    case CHAR_CODE_UTF32BE: return DirectTo<CHAR_CODE_UTF32BE>(to);
    case CHAR_CODE_UTF8: return DirectTo<CHAR_CODE_UTF8>(to);
    default: return nullptr;
    }
}

// Every other pair: decode, convert the code, encode; stops at the first
// character that does not fit.
int ConvertGeneral(const uint8_t* in, const uint8_t* end, int from, uint8_t* out, size_t outBytes, int to, int terminator) {
    // outBytes is the limit even when out is null, so a call that only measures must pass a real
    // upper bound. A size too small for the terminator gives 0 with nothing written.
    if (outBytes < size_t(terminator)) return 0;
    const CharAscii::Copier ascii = FindAsciiCopier(from, to);
    const int fromUnit = CharCode_GetUnitSize(from);
    size_t written = 0;
    // Each write leaves the terminator's bytes free, so the subtraction cannot wrap, and the loop
    // ends once only those bytes remain.
    while (outBytes - written > size_t(terminator)) {
        if (ascii != nullptr && StartsAscii(in, end, fromUnit, from == CHAR_CODE_UTF16BE)) {
            const size_t run = ascii(in, end, out ? out + written : nullptr,
                                     AsciiRoom(true, outBytes, written, terminator, terminator));
            in += run * size_t(fromUnit);
            written += run * size_t(terminator);
            if (run != 0) continue;
        }
        int bytes = 0;
        uint32_t units = 0;
        const uint32_t code = DecodeChar(in, end, from, &bytes, &units);
        if (code == 0) break;
        in += bytes;
        const uint32_t converted = CharCode_ConvertCore(code, from, to);
        // in has already moved on, so a character without a counterpart is dropped and the
        // conversion continues.
        if (converted == 0) continue;
        const int charBytes = CharCode_PutBounded(converted, to, out ? out + written : nullptr, outBytes - written - size_t(terminator));
        if (charBytes == 0) break;
        written += size_t(charBytes);
    }
    if (out) Base_MemFill(out + written, 0, size_t(terminator));
    return int(written) + terminator;
}

}  // namespace

// Converts a string and returns the bytes of the result, terminator included. sourceUnits counts
// units of the source format, not characters; a negative value means reading up to the terminator,
// and a terminator inside the given units still ends the text. An unknown destination format, or a
// destination too small for a terminator, gives 0 and writes nothing.
int String_Convert(const void* source, int sourceUnits, int sourceFormat,
                   void* destination, size_t destinationBytes, int destinationFormat) {
    const int terminator = CharCode_GetUnitSize(destinationFormat);
    auto* out = static_cast<uint8_t*>(destination);
    if (terminator < 0 || (out && destinationBytes < size_t(terminator))) return 0;
    const int sourceUnitBytes = CharCode_GetUnitSize(sourceFormat);
    // With the destination known to be usable, a null source or an unknown source format yields an
    // empty string and not 0.
    if (sourceUnitBytes < 0 || source == nullptr) {
        if (out) Base_MemFill(out, 0, size_t(terminator));
        return terminator;
    }
    const auto* in = static_cast<const uint8_t*>(source);
    // A character that the given units cut is not read: they may be all the
    // caller's buffer holds.
    const uint8_t* end = sourceUnits < 0 ? nullptr : in + size_t(sourceUnits) * size_t(sourceUnitBytes);
    // Has to come before the lookup below, which returns null for equal formats and would send
    // them through ConvertGeneral's decoding.
    if (sourceFormat == destinationFormat) return CopySameFormat(in, end, terminator, out, destinationBytes);
    if (const DirectConverter direct = FindDirectConverter(sourceFormat, destinationFormat)) {
        return direct(in, end, out, destinationBytes);
    }
    return ConvertGeneral(in, end, sourceFormat, out, destinationBytes, destinationFormat, terminator);
}

}  // namespace Tovix
