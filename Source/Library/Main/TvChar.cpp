/*
 * Decodes, encodes, converts and prints strings in several character formats chosen at run time.
 * Text is taken apart into 32-bit codes by CharCode_GetCodeCore, mapped between formats by
 * CharCode_ConvertCore and turned back into bytes by CharCode_PutBounded; String_Convert and the
 * formatted print are loops over these three steps. A code of 0 means end of text or no
 * equivalent, so it is not passed on as a character. The print functions fall back on process-wide
 * default formats, which are filled in on first use if nobody has set them.
 */
#include "TvChar.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "TvBase.h"
#include "TvMemory.h"
#include "TvPlatform.h"

namespace Tovix {

// Zero in these three variables means not chosen yet; the lazy set-up in
// CharCode_SetDefaultFormats and the print functions relies on that.
int DefaultCharFormat = 0;
int DefaultWideFormat = 0;
int CharSetIndex = 0;

namespace {

bool IsCodePage(int format) {
    switch (format) {
    case CHAR_CODE_SHIFTJIS: case CHAR_CODE_GBK: case CHAR_CODE_UHC: case CHAR_CODE_BIG5:
    case CHAR_CODE_WINDOWS_1252: case CHAR_CODE_ISO_IEC_8859_15:
        return true;
    default:
        return false;
    }
}

bool IsUnicode(int format) {
    switch (format) {
    case CHAR_CODE_UTF8: case CHAR_CODE_UTF16LE: case CHAR_CODE_UTF16BE:
    case CHAR_CODE_UTF32LE: case CHAR_CODE_UTF32BE:
        return true;
    default:
        return false;
    }
}

// Tells whether a byte opens a two-byte character. Shift-JIS needs two ranges because 0xA0 to 0xDF
// between them are single bytes; the other double-byte pages treat a byte with the top bit set as
// a lead.
bool IsDoubleByteLead(int format, uint8_t b) {
    if (format == CHAR_CODE_SHIFTJIS) return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    return (format == CHAR_CODE_GBK || format == CHAR_CODE_UHC || format == CHAR_CODE_BIG5) && b >= 0x80;
}

// Built from single bytes, so the result does not depend on the byte order of the machine and the
// pointer needs no alignment.
uint32_t Read16(const uint8_t* p, bool bigEndian) {
    return bigEndian ? uint32_t(p[0]) << 8 | p[1] : uint32_t(p[1]) << 8 | p[0];
}

uint32_t Read32(const uint8_t* p, bool bigEndian) {
    return bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                     : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

void Write16(uint8_t* p, uint32_t v, bool bigEndian) {
    p[bigEndian ? 0 : 1] = uint8_t(v >> 8);
    p[bigEndian ? 1 : 0] = uint8_t(v);
}

void Write32(uint8_t* p, uint32_t v, bool bigEndian) {
    // Byte i of the value, counted from the lowest, goes to index i in little-endian order and to
    // 3 - i in big-endian order.
    for (int i = 0; i < 4; ++i) p[bigEndian ? 3 - i : i] = uint8_t(v >> (8 * i));
}

// Sequence length judged from the first byte alone. The old five- and six-byte forms are accepted
// too; a continuation byte (0x80 to 0xBF), 0xFE and 0xFF cannot start a character and give -1.
int Utf8Length(uint8_t b) {
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) return 2;
    if ((b & 0xF0) == 0xE0) return 3;
    if ((b & 0xF8) == 0xF0) return 4;
    if ((b & 0xFC) == 0xF8) return 5;
    if ((b & 0xFE) == 0xFC) return 6;
    return -1;
}

// The code-page tables are filled by the code-page module; until a table is
// available, only the ASCII range of a code page converts.
uint32_t CodePageToUnicode(int format, uint32_t code) { return code < 0x80 ? code : 0; }
uint32_t UnicodeToCodePage(int format, uint32_t code) { return code < 0x80 ? code : 0; }

}  // namespace

// Sets the narrow format and derives the character set index from it: 1 to 6 for the code pages
// and 7 for UTF-8. Another format keeps an index that is already set and otherwise takes 1. The
// wide format is only filled in when it is still unset, so an earlier CharCode_SetWideFormat
// survives.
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
    default: if (CharSetIndex == 0) CharSetIndex = 1; break;
    }
    if (DefaultWideFormat == 0) DefaultWideFormat = CHAR_CODE_UTF16LE;
}

void CharCode_SetDefaultFormats() {
    // A nonzero index means a format was already chosen, and the system's code page must not
    // override it.
    if (CharSetIndex != 0) return;
    DefaultWideFormat = CHAR_CODE_UTF16LE;
    int format = CHAR_CODE_SHIFTJIS;
    // A code page not listed here leaves the Shift-JIS choice made above.
    switch (Platform_GetOemCodePage()) {
    case 936: format = CHAR_CODE_GBK; break;
    case 949: format = CHAR_CODE_UHC; break;
    case 950: format = CHAR_CODE_BIG5; break;
    case 1252: format = CHAR_CODE_WINDOWS_1252; break;
    case 32764: format = CHAR_CODE_ISO_IEC_8859_15; break;
    default: break;
    }
    CharCode_SetCharFormat(format);
}

int Base_SetCharCodeFormat(int format) {
    CharCode_SetCharFormat(format);
    return 0;
}

void CharCode_SetWideFormat(int format) { DefaultWideFormat = format; }
void CharCode_SetCharSetIndex(int index) { CharSetIndex = index; }
int CharCode_GetCharSetIndex() { return CharSetIndex; }

// Size of the smallest piece of a format, which is also the size of its terminator. The -1 for an
// unknown format is what the other functions test to reject it.
int CharCode_GetUnitSize(int format) {
    if (IsCodePage(format) || format == CHAR_CODE_ASCII || format == CHAR_CODE_UTF8) return 1;
    if (format == CHAR_CODE_UTF16LE || format == CHAR_CODE_UTF16BE) return 2;
    if (format == CHAR_CODE_UTF32LE || format == CHAR_CODE_UTF32BE) return 4;
    return -1;
}

// Length of the character at the pointer, judged from its first unit only. The following bytes are
// not looked at, so the length can reach past a terminator in cut text; CharCode_GetCodeCore
// shortens it in that case.
int CharCode_GetCharBytes(const void* pointer, int format) {
    const auto* p = static_cast<const uint8_t*>(pointer);
    switch (format) {
    case CHAR_CODE_UTF8: return Utf8Length(p[0]);
    case CHAR_CODE_UTF16LE: case CHAR_CODE_UTF16BE: {
        const uint32_t unit = Read16(p, format == CHAR_CODE_UTF16BE);
        return unit >= 0xD800 && unit <= 0xDBFF ? 4 : 2;
    }
    case CHAR_CODE_UTF32LE: case CHAR_CODE_UTF32BE: return 4;
    case CHAR_CODE_ASCII: case CHAR_CODE_WINDOWS_1252: case CHAR_CODE_ISO_IEC_8859_15: return 1;
    default:
        if (IsCodePage(format)) return IsDoubleByteLead(format, p[0]) ? 2 : 1;
        return -1;
    }
}

// Decodes one character. A return of 0 has two meanings, told apart by bytesOut: the unit size at
// a terminator, and 0 for an unknown format or a byte that cannot start a character. In both cases
// unitCounter is left alone; otherwise it grows by the units read, which are bytes for UTF-8 and
// code pages, 16-bit units for UTF-16 and 32-bit units for UTF-32.
uint32_t CharCode_GetCodeCore(const void* pointer, int format, int* bytesOut, uint32_t* unitCounter) {
    const auto* p = static_cast<const uint8_t*>(pointer);
    int bytes = 0;
    uint32_t code = 0;
    uint32_t units = 0;
    const int unitSize = CharCode_GetUnitSize(format);
    if (unitSize < 0) {
        if (bytesOut) *bytesOut = 0;
        return 0;
    }
    bool terminator = true;
    // The whole unit must be zero. Testing a single byte would end UTF-16 text at an ordinary
    // letter, since 'A' is stored as 41 00 in little-endian order.
    for (int i = 0; i < unitSize; ++i) terminator = terminator && p[i] == 0;
    if (terminator) {
        if (bytesOut) *bytesOut = unitSize;
        return 0;
    }
    bytes = CharCode_GetCharBytes(p, format);
    if (bytes < 0) {
        if (bytesOut) *bytesOut = 0;
        return 0;
    }
    switch (format) {
    case CHAR_CODE_UTF8: {
        // Indexed by sequence length; strips the length marker from the first byte. For E2 82 AC
        // the length is 3, so E2 gives 2, then 82 makes 0x82 and AC makes 0x20AC.
        static const uint8_t payloadMask[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
        code = p[0] & payloadMask[bytes];
        // A sequence cut by the terminator ends at the terminator.
        for (int i = 1; i < bytes; ++i) {
            // Shortening the length makes the caller's next read land on the terminator instead of
            // jumping over it.
            if (p[i] == 0) { bytes = i; break; }
            code = code << 6 | (p[i] & 0x3F);
        }
        units = uint32_t(bytes);
        break;
    }
    case CHAR_CODE_UTF16LE: case CHAR_CODE_UTF16BE: {
        const bool be = format == CHAR_CODE_UTF16BE;
        code = Read16(p, be);
        units = 1;
        if (bytes == 4) {
            const uint32_t low = Read16(p + 2, be);
            if (low == 0) {
                bytes = 2;  // a high surrogate cut by the terminator stands alone
            } else {
                // Each surrogate carries ten bits. D83D DE00 gives 0x3D and 0x200, so the code is
                // 0x10000 + 0xF400 + 0x200 = 0x1F600.
                code = 0x10000 + ((code & 0x3FF) << 10) + (low & 0x3FF);
                units = 2;
            }
        }
        break;
    }
    case CHAR_CODE_UTF32LE: case CHAR_CODE_UTF32BE:
        code = Read32(p, format == CHAR_CODE_UTF32BE);
        units = 1;
        break;
    default:
        code = p[0];
        if (bytes == 2) {
            if (p[1] == 0) bytes = 1;  // a lead byte cut by the terminator
            else code = code << 8 | p[1];
        }
        // A two-byte character is kept as lead byte times 256 plus trail byte, so 82 A0 becomes
        // 0x82A0; CharCode_PutBounded splits it again in the same order. Both bytes count as
        // units.
        units = uint32_t(bytes);
        break;
    }
    if (bytesOut) *bytesOut = bytes;
    if (unitCounter) *unitCounter += units;
    return code;
}

uint32_t CharCode_GetCode(const void* pointer, int format, int* bytesOut) {
    uint32_t counter = 0;
    return CharCode_GetCodeCore(pointer, format, bytesOut, &counter);
}

// Encodes one code into a local array first and copies it only if it fits whole, so the buffer
// never receives part of a character. Returns the byte count, or 0 when the format is unknown, the
// code is out of range or the size is too small. A null buffer just measures, still within the
// given size.
int CharCode_PutBounded(uint32_t code, int format, void* buffer, size_t size) {
    uint8_t bytes[8];
    int count = 0;
    switch (format) {
    case CHAR_CODE_UTF8:
        if (code < 0x80) {
            bytes[count++] = uint8_t(code);
        } else if (code < 0x80000000u) {
            int length = code < 0x800 ? 2 : code < 0x10000 ? 3 : code < 0x200000 ? 4 : code < 0x4000000 ? 5 : 6;
            static const uint8_t firstByte[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
            // Fills the continuation bytes from the last to the second, six bits each, with the
            // lowest bits last. For 0x20AC the length is 3: byte 2 becomes AC, byte 1 becomes 82,
            // and the remaining 2 joins E0 to make E2.
            for (int i = length - 1; i > 0; --i) bytes[i] = uint8_t(0x80 | ((code >> (6 * (length - 1 - i))) & 0x3F));
            bytes[0] = uint8_t(firstByte[length] | (code >> (6 * (length - 1))));
            count = length;
        } else {
            return 0;
        }
        break;
    case CHAR_CODE_UTF16LE: case CHAR_CODE_UTF16BE: {
        const bool be = format == CHAR_CODE_UTF16BE;
        if (code > 0x10FFFF) return 0;
        if (code < 0x10000) {
            Write16(bytes, code, be);
            count = 2;
        } else {
            // Taking 64 off after the shift equals taking 0x10000 off before it. For 0x1F600 the
            // shift gives 125, less 64 is 0x3D, hence D83D; the low ten bits 0x200 give DE00.
            Write16(bytes, 0xD800 | (((code >> 10) - 64) & 0x3FF), be);
            Write16(bytes + 2, 0xDC00 | (code & 0x3FF), be);
            count = 4;
        }
        break;
    }
    case CHAR_CODE_UTF32LE: case CHAR_CODE_UTF32BE:
        Write32(bytes, code, format == CHAR_CODE_UTF32BE);
        count = 4;
        break;
    case CHAR_CODE_ASCII: case CHAR_CODE_WINDOWS_1252: case CHAR_CODE_ISO_IEC_8859_15:
        bytes[count++] = uint8_t(code);
        break;
    default:
        if (!IsCodePage(format)) return 0;
        // Codes below 256 are single-byte characters; larger ones go out lead byte first, the
        // reverse of how they were decoded.
        if (code < 256) {
            bytes[count++] = uint8_t(code);
        } else {
            bytes[count++] = uint8_t(code >> 8);
            bytes[count++] = uint8_t(code);
        }
        break;
    }
    if (size_t(count) > size) return 0;
    if (buffer) Base_MemCopy(buffer, bytes, size_t(count));
    return count;
}

// Expands a string to 32-bit codes with a closing 0 and returns the size of that array in bytes,
// so three characters give 16. With a null out it only measures, which lets String_FormatV size
// its buffer before a second call fills it. Reading also stops at a character that cannot be
// decoded.
int CharCode_ToCodeArray(const void* string, int format, uint32_t* out) {
    const auto* p = static_cast<const uint8_t*>(string);
    int count = 0;
    for (;;) {
        int bytes = 0;
        const uint32_t code = CharCode_GetCode(p, format, &bytes);
        if (code == 0 || bytes <= 0) break;
        if (out) out[count] = code;
        ++count;
        p += bytes;
    }
    if (out) out[count] = 0;
    return (count + 1) * 4;
}

// Maps a code between formats, with 0 for one that has no counterpart. Unicode formats share the
// same codes, so only the encoding differs between them and the code passes through. Between two
// code pages the code travels by way of Unicode, and a code above 0xFFFF has no code-page form.
// Codes from ASCII are passed on unchanged.
uint32_t CharCode_ConvertCore(uint32_t code, int fromFormat, int toFormat) {
    if (fromFormat == toFormat) return code;
    if (IsCodePage(fromFormat)) {
        if (toFormat == CHAR_CODE_ASCII) return code < 256 ? code : 0;
        const uint32_t u = CodePageToUnicode(fromFormat, code);
        if (IsUnicode(toFormat)) return u;
        if (IsCodePage(toFormat)) return UnicodeToCodePage(toFormat, u);
        return 0;
    }
    if (IsUnicode(fromFormat)) {
        if (IsUnicode(toFormat)) return code;
        if (toFormat == CHAR_CODE_ASCII) return code <= 0xFF ? code : 0;
        if (IsCodePage(toFormat)) return code > 0xFFFF ? 0 : UnicodeToCodePage(toFormat, code);
        return 0;
    }
    if (fromFormat == CHAR_CODE_ASCII) return code;
    return 0;
}

uint32_t CharCode_Convert(uint32_t code, int fromFormat, int toFormat) {
    return CharCode_ConvertCore(code, fromFormat, toFormat);
}

namespace {

// Copies units without decoding them. The length counts units, and a negative one means up to the
// terminator, which also ends a counted copy early. The result is in bytes, terminator included,
// and with no destination it is the size needed. The caller must have checked that the destination
// holds at least one unit, because the terminator is written regardless.
int CopySameFormat(const uint8_t* source, int sourceLength, int unitSize, uint8_t* destination, size_t size) {
    size_t written = 0;
    for (int units = 0; sourceLength < 0 || units < sourceLength; ++units) {
        bool terminator = true;
        for (int i = 0; i < unitSize; ++i) terminator = terminator && source[i] == 0;
        if (terminator) break;
        // Room is kept for this unit and the terminator together. With 2-byte units and 6 bytes,
        // units are copied at offsets 0 and 2, and the terminator goes to offset 4.
        if (destination && written + 2 * size_t(unitSize) > size) break;
        if (destination) Base_MemCopy(destination + written, source, size_t(unitSize));
        written += size_t(unitSize);
        source += unitSize;
    }
    if (destination) Base_MemFill(destination + written, 0, size_t(unitSize));
    return int(written) + unitSize;
}

}  // namespace

// Converts a string and returns its size in bytes, terminator included, or 0 if the destination
// format is unknown or the destination cannot hold even a terminator. The source length is in
// source units, not characters, and a negative one reads up to the terminator. An unknown source
// format yields an empty string.
int String_Convert(const void* source, int sourceLength, int sourceFormat,
                   void* destination, size_t destinationSize, int destinationFormat) {
    const int terminatorSize = CharCode_GetUnitSize(destinationFormat);
    if (terminatorSize < 0) return 0;
    auto* out = static_cast<uint8_t*>(destination);
    if (out && destinationSize < size_t(terminatorSize)) return 0;
    const auto* in = static_cast<const uint8_t*>(source);
    if (sourceFormat == destinationFormat) {
        return CopySameFormat(in, sourceLength, terminatorSize, out, destinationSize);
    }
    // Characters that do not fit are skipped and the conversion goes on, so
    // a later, shorter character may still be written; measuring (no
    // destination) counts everything.
    size_t written = 0;
    uint32_t consumed = 0;
    if (CharCode_GetUnitSize(sourceFormat) > 0) {
        while (sourceLength < 0 || consumed < uint32_t(sourceLength)) {
            int bytes = 0;
            const uint32_t code = CharCode_GetCodeCore(in, sourceFormat, &bytes, &consumed);
            if (code == 0 || bytes <= 0) break;
            in += bytes;
            const uint32_t converted = CharCode_ConvertCore(code, sourceFormat, destinationFormat);
            // A character without a counterpart is left out; no substitute is written.
            if (converted == 0) continue;
            uint8_t encoded[8];
            const int length = CharCode_PutBounded(converted, destinationFormat, encoded, sizeof encoded);
            if (length == 0) continue;
            if (out) {
                // Turning a euro sign (3 bytes) and 'a' into UTF-8 with 3 bytes of room skips the
                // first, as 3 + 1 exceeds 3, then writes 'a', as 1 + 1 fits; the result is 2.
                if (written + size_t(length) + size_t(terminatorSize) > destinationSize) continue;
                Base_MemCopy(out + written, encoded, size_t(length));
            }
            written += size_t(length);
        }
    }
    if (out) Base_MemFill(out + written, 0, size_t(terminatorSize));
    return int(written) + terminatorSize;
}

// Counts units, not characters: a surrogate pair counts as 2 and a three-byte UTF-8 character as
// 3. An unknown format or a null string gives 0.
int String_Length(int format, const void* string) {
    const int unitSize = CharCode_GetUnitSize(format);
    if (unitSize < 0 || string == nullptr) return 0;
    const auto* p = static_cast<const uint8_t*>(string);
    int length = 0;
    for (;; ++length, p += unitSize) {
        bool terminator = true;
        for (int i = 0; i < unitSize; ++i) terminator = terminator && p[i] == 0;
        if (terminator) return length;
    }
}

int WideString_Length(const char16_t* string) {
    int length = 0;
    while (string[length] != 0) ++length;
    return length;
}

int WideString_CountUnits(const char16_t* string) { return WideString_Length(string); }

int CharString_Length(const char* string) {
    int length = 0;
    while (string[length] != 0) ++length;
    return length;
}

// The size is in bytes, unlike the print functions below, which take units. A destination too
// small for a terminator is left untouched.
void* String_CopySafe(int format, void* destination, size_t size, const void* source) {
    const int unitSize = CharCode_GetUnitSize(format);
    if (unitSize < 0 || size < size_t(unitSize)) return destination;
    CopySameFormat(static_cast<const uint8_t*>(source), -1, unitSize, static_cast<uint8_t*>(destination), size);
    return destination;
}

char16_t* WideString_CopySafe(char16_t* destination, size_t size, const char16_t* source) {
    String_CopySafe(CHAR_CODE_UTF16LE, destination, size, source);
    return destination;
}

char16_t* WideString_ConcatSafe(char16_t* destination, size_t size, const char16_t* source) {
    // Kept in bytes to match size, and halved again below to step the char16_t pointer. With two
    // units in a 10-byte buffer, 4 bytes are used and the remaining 6 take two more units and the
    // terminator.
    const size_t used = size_t(WideString_Length(destination)) * 2;
    if (used + 2 <= size) WideString_CopySafe(destination + used / 2, size - used, source);
    return destination;
}

// ---------------------------------------------------------------------------
// Formatted print.

namespace {

// Output cursor for the formatted print. Used never grows past Capacity less one unit, so
// String_FormatV can add the terminator without a further check.
struct FormatWriter {
    int Format;
    int UnitSize;
    uint8_t* Destination;
    size_t Capacity;  // bytes, terminator included
    size_t Used = 0;
    bool Full = false;

    // Writes one character when it fits while leaving room for the terminator.
    bool Put(uint32_t code) {
        if (Full) return false;
        uint8_t encoded[8];
        const int length = CharCode_PutBounded(code, Format, encoded, sizeof encoded);
        // A code that cannot be encoded is dropped but reported as written, so that String_FormatV
        // goes on; false would end the output as if the buffer were full.
        if (length == 0) return true;
        if (Used + size_t(length) + size_t(UnitSize) > Capacity) return false;
        Base_MemCopy(Destination + Used, encoded, size_t(length));
        Used += size_t(length);
        return true;
    }

    // A negative count writes nothing, so WriteField can pass its padding unchecked when the text
    // is wider than the field.
    void Repeat(uint32_t code, int count) {
        for (int i = 0; i < count; ++i) Put(code);
    }
};

struct ConversionField {
    bool Left = false, Plus = false, Space = false, Alternate = false, Zero = false;
    int Width = 0;
    // -1 means no precision was given, which is different from an explicit 0.
    int Precision = -1;
    int Size = 32;  // 16, 32 or 64 bits for integers
};

int CountCodes(const uint32_t* codes) {
    int n = 0;
    while (codes[n] != 0) ++n;
    return n;
}

// Lays out sign, prefix and body in the field width.
void WriteField(FormatWriter& w, const ConversionField& field, const char* sign, const char* prefix,
                const uint32_t* body, int bodyLength, bool zeroAllowed) {
    const int signLength = int(std::strlen(sign)), prefixLength = int(std::strlen(prefix));
    const int padding = field.Width - signLength - prefixLength - bodyLength;
    auto putAscii = [&](const char* s) { for (; *s; ++s) w.Put(uint8_t(*s)); };
    // Left alignment wins over zero padding. Zeros go between sign and digits, spaces before the
    // sign: -42 in a width of 6 has 3 places to fill and prints as -00042 or as three spaces and
    // -42.
    if (field.Left) {
        putAscii(sign); putAscii(prefix);
        for (int i = 0; i < bodyLength; ++i) w.Put(body[i]);
        w.Repeat(' ', padding);
    } else if (field.Zero && zeroAllowed) {
        putAscii(sign); putAscii(prefix);
        w.Repeat('0', padding);
        for (int i = 0; i < bodyLength; ++i) w.Put(body[i]);
    } else {
        w.Repeat(' ', padding);
        putAscii(sign); putAscii(prefix);
        for (int i = 0; i < bodyLength; ++i) w.Put(body[i]);
    }
}

void WriteAsciiField(FormatWriter& w, const ConversionField& field, const char* sign, const char* prefix,
                     const char* body, bool zeroAllowed) {
    uint32_t codes[512];
    int n = 0;
    for (; body[n] && n < 511; ++n) codes[n] = uint8_t(body[n]);
    WriteField(w, field, sign, prefix, codes, n, zeroAllowed);
}

// The argument list is passed by reference so that the value taken here is gone when the next
// specification reads its own.
void WriteInteger(FormatWriter& w, const ConversionField& field, uint32_t conversion, va_list& args) {
    uint64_t magnitude = 0;
    bool negative = false;
    if (conversion == 'd' || conversion == 'i') {
        // A short arrives promoted to int, so it is fetched as int and cut to 16 bits afterwards:
        // 70000 printed with h becomes 4464.
        int64_t value = field.Size == 64 ? va_arg(args, long long) : int64_t(va_arg(args, int));
        if (field.Size == 16) value = int16_t(value);
        negative = value < 0;
        // Negating in unsigned arithmetic also handles the smallest 64-bit value, whose positive
        // counterpart does not fit in int64_t.
        magnitude = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    } else if (conversion == 'p') {
        magnitude = uint64_t(reinterpret_cast<uintptr_t>(va_arg(args, void*)));
    } else {
        magnitude = field.Size == 64 ? uint64_t(va_arg(args, unsigned long long)) : uint64_t(va_arg(args, unsigned int));
        if (field.Size == 16) magnitude = uint16_t(magnitude);
    }
    const unsigned base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X' || conversion == 'p') ? 16 : 10;
    const char* digits = conversion == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
    char reversed[80];
    int n = 0;
    // Produces the lowest digit first, and nothing at all for 0. The default precision of 1 below
    // then supplies the single '0', while an explicit precision of 0 prints zero as no digits.
    for (uint64_t v = magnitude; v != 0; v /= base) reversed[n++] = digits[v % base];
    // Pointers are padded to their full width, two hex digits per byte.
    const int precision = conversion == 'p' ? int(sizeof(void*) * 2) : field.Precision < 0 ? 1 : field.Precision;
    while (n < precision && n < 79) reversed[n++] = '0';
    char body[80];
    for (int i = 0; i < n; ++i) body[i] = reversed[n - 1 - i];
    body[n] = 0;
    const char* sign = negative ? "-" : field.Plus && (conversion == 'd' || conversion == 'i') ? "+"
                     : field.Space && (conversion == 'd' || conversion == 'i') ? " " : "";
    const char* prefix = "";
    if (field.Alternate && magnitude != 0) prefix = conversion == 'x' ? "0x" : conversion == 'X' ? "0X" : conversion == 'o' ? "0" : "";
    // A given precision turns zero padding off, as in C: 7 with %05.3d prints as two spaces and
    // 007.
    WriteAsciiField(w, field, sign, prefix, body, field.Precision < 0);
}

// Leaves the digits to snprintf but hands it the absolute value without width or flags other than
// '#'. Sign and padding are added by WriteField, so -3.14159 with %08.2f gives the body 3.14, 3
// places to fill and -0003.14.
void WriteFloat(FormatWriter& w, const ConversionField& field, uint32_t conversion, va_list& args) {
    const double value = va_arg(args, double);
    char format[16];
    int f = 0;
    format[f++] = '%';
    if (field.Alternate) format[f++] = '#';
    format[f++] = '.';
    format[f++] = '*';
    format[f++] = char(conversion);
    format[f] = 0;
    char body[400];
    std::snprintf(body, sizeof body, format, field.Precision < 0 ? 6 : field.Precision, value < 0 ? -value : value);
    // Negative zero compares equal to 0, so its sign has to be read from the sign bit.
    const bool negative = value < 0 || (value == 0 && std::signbit(value));
    const char* sign = negative ? "-" : field.Plus ? "+" : field.Space ? " " : "";
    WriteAsciiField(w, field, sign, "", body, true);
}

void WriteString(FormatWriter& w, const ConversionField& field, const void* string, int stringFormat) {
    uint32_t codes[1024];
    int n = 0;
    if (string == nullptr) string = u"(null)", stringFormat = CHAR_CODE_UTF16LE;
    const auto* p = static_cast<const uint8_t*>(string);
    // Precision limits the characters kept after conversion, and ones without a counterpart do not
    // count. Once the limit is reached nothing more is read from the string. The local array caps
    // one field at 1023 characters.
    while (n < 1023 && (field.Precision < 0 || n < field.Precision)) {
        int bytes = 0;
        const uint32_t code = CharCode_GetCode(p, stringFormat, &bytes);
        if (code == 0 || bytes <= 0) break;
        p += bytes;
        const uint32_t converted = CharCode_ConvertCore(code, stringFormat, w.Format);
        if (converted != 0) codes[n++] = converted;
    }
    WriteField(w, field, "", "", codes, n, true);
}

// Reads one conversion specification at codes[i] (just after '%'); returns
// the index of the next code to read.
int FormatOne(FormatWriter& w, const uint32_t* codes, int i, int wideFlag, int charFormat, int wideFormat, va_list& args) {
    ConversionField field;
    for (;; ++i) {
        const uint32_t c = codes[i];
        if (c == '-') field.Left = true;
        else if (c == '+') field.Plus = true;
        else if (c == ' ') field.Space = true;
        else if (c == '#') field.Alternate = true;
        else break;
    }
    // Taken before the width, so %08d sets the zero flag and a width of 8.
    if (codes[i] == '0') { field.Zero = true; ++i; }
    if (codes[i] == '*') {
        field.Width = va_arg(args, int);
        if (field.Width < 0) field.Width = 0;
        ++i;
    } else {
        while (codes[i] >= '0' && codes[i] <= '9') field.Width = field.Width * 10 + int(codes[i++] - '0');
    }
    if (codes[i] == '.') {
        ++i;
        field.Precision = 0;
        if (codes[i] == '*') {
            field.Precision = va_arg(args, int);
            // A negative precision argument counts as none given, as in C.
            if (field.Precision < 0) field.Precision = -1;
            ++i;
        } else {
            while (codes[i] >= '0' && codes[i] <= '9') field.Precision = field.Precision * 10 + int(codes[i++] - '0');
        }
    }
    // The two-letter and three-letter prefixes are tried before the plain l and I, which would
    // otherwise match their first letter. Only h, ll and I64 change the integer size; the rest are
    // read over and leave it at 32 bits.
    if (codes[i] == 'h') { field.Size = 16; ++i; }
    else if (codes[i] == 'l' && codes[i + 1] == 'l') { field.Size = 64; i += 2; }
    else if (codes[i] == 'I' && codes[i + 1] == '6' && codes[i + 2] == '4') { field.Size = 64; i += 3; }
    else if (codes[i] == 'I' && codes[i + 1] == '3' && codes[i + 2] == '2') { i += 3; }
    else if (codes[i] == 'l' || codes[i] == 'w' || codes[i] == 'I') { ++i; }
    const uint32_t conversion = codes[i];
    // Lower-case c and s take text in the format family of the function called, upper-case C and S
    // in the other one. A size prefix has no influence on this choice.
    const int ownFormat = wideFlag ? wideFormat : charFormat;
    const int otherFormat = wideFlag ? charFormat : wideFormat;
    switch (conversion) {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'p':
        WriteInteger(w, field, conversion, args);
        return i + 1;
    case 'e': case 'E': case 'f': case 'g': case 'G': case 'a': case 'A':
        WriteFloat(w, field, conversion, args);
        return i + 1;
    case 'c': case 'C': {
        const uint32_t code = uint32_t(va_arg(args, int));
        const int from = conversion == 'c' ? ownFormat : otherFormat;
        const uint32_t converted = CharCode_ConvertCore(code, from, w.Format);
        // A character without a counterpart prints as an empty body, but the field width is still
        // filled.
        WriteField(w, field, "", "", &converted, converted != 0 ? 1 : 0, true);
        return i + 1;
    }
    case 's': case 'S':
        WriteString(w, field, va_arg(args, const void*), conversion == 's' ? ownFormat : otherFormat);
        return i + 1;
    // Both are read over: nothing is printed and no argument is taken.
    case 'n': case 'Z':
        return i + 1;
    default:
        // An unknown character abandons the specification and is read again
        // as ordinary text.
        return i;
    }
}

}  // namespace

// Core of the print functions. The size is in units of the output format, and the result is the
// number of units written without the terminator. It is 0 for an unknown format, a zero size or a
// null destination, and -1 when memory for a long format string runs out. The format string must
// be in the output format itself.
int String_FormatV(int format, int wideFlag, int charFormat, int wideFormat,
                   void* destination, size_t size, const void* formatString, va_list arguments) {
    const int unitSize = CharCode_GetUnitSize(format);
    if (unitSize < 0 || size == 0 || destination == nullptr) return 0;
    const int needed = CharCode_ToCodeArray(formatString, format, nullptr);
    uint32_t stackCodes[1024];
    uint32_t* codes = stackCodes;
    // Both sides are in bytes: up to 1023 codes and the closing 0 stay on the stack.
    if (needed > int(sizeof stackCodes)) {
        codes = static_cast<uint32_t*>(Memory_Alloc(size_t(needed), "Source/Library/Main/TvChar", __LINE__));
        if (codes == nullptr) return -1;
    }
    CharCode_ToCodeArray(formatString, format, codes);
    // Clamped, because a huge unit count times the unit size would wrap around to a small
    // capacity.
    const size_t capacity = size > SIZE_MAX / size_t(unitSize) ? SIZE_MAX : size * size_t(unitSize);
    FormatWriter w{format, unitSize, static_cast<uint8_t*>(destination), capacity};
    va_list args;
    // FormatOne takes the list by reference, and a va_list parameter may have decayed to a pointer
    // where the type is an array. The local copy is a real va_list and must be ended below.
    va_copy(args, arguments);
    const int count = CountCodes(codes);
    for (int i = 0; i < count && !w.Full;) {
        if (codes[i] != '%') {
            // Ordinary text that no longer fits ends the output.
            if (!w.Put(codes[i])) break;
            ++i;
        } else if (codes[i + 1] == '%') {
            if (!w.Put('%')) break;
            // Steps over both percent signs, of which one was printed.
            i += 2;
        } else if (i + 1 == count) {
            // A lone percent sign at the very end has nothing to introduce and is not printed.
            break;
        } else {
            i = FormatOne(w, codes, i + 1, wideFlag, charFormat, wideFormat, args);
        }
    }
    va_end(args);
    Base_MemFill(w.Destination + w.Used, 0, size_t(unitSize));
    if (codes != stackCodes) Memory_Free(codes);
    return int(w.Used / size_t(unitSize));
}

int String_FormatN(int format, int wideFlag, int charFormat, int wideFormat,
                   void* destination, size_t size, const void* formatString, ...) {
    va_list args;
    va_start(args, formatString);
    const int result = String_FormatV(format, wideFlag, charFormat, wideFormat, destination, size, formatString, args);
    va_end(args);
    return result;
}

int CharString_FormatN(char* destination, size_t size, const char* formatString, ...) {
    // The defaults must exist before the call below, since they are passed by value as its
    // formats.
    if (DefaultCharFormat == 0) CharCode_SetDefaultFormats();
    va_list args;
    va_start(args, formatString);
    const int result = String_FormatV(DefaultCharFormat, 0, DefaultCharFormat, DefaultWideFormat, destination, size, formatString, args);
    va_end(args);
    return result;
}

int WideString_FormatNV(char16_t* destination, size_t size, const char16_t* formatString, va_list arguments) {
    if (DefaultWideFormat == 0) CharCode_SetDefaultFormats();
    // The wide flag of 1 makes %s read wide strings and %S narrow ones; CharString_FormatN passes
    // 0 for the opposite.
    return String_FormatV(DefaultWideFormat, 1, DefaultCharFormat, DefaultWideFormat, destination, size, formatString, arguments);
}

int WideString_FormatN(char16_t* destination, size_t size, const char16_t* formatString, ...) {
    va_list args;
    va_start(args, formatString);
    const int result = WideString_FormatNV(destination, size, formatString, args);
    va_end(args);
    return result;
}

int WideString_Format(char16_t* destination, const char16_t* formatString, ...) {
    va_list args;
    va_start(args, formatString);
    const int result = WideString_FormatNV(destination, 0x7FFFFFFF, formatString, args);
    va_end(args);
    return result;
}

}  // namespace Tovix
