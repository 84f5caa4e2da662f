// The code-page aware string family, its default-format wrappers and the
// number conversions. Unit-wise members work on code units of any size;
// character-wise members decode characters.
#include "TvBase.h"
#include "TvChar.h"
#include "TvCharUnit.h"
#include "TvMemory.h"

namespace Tovix {

namespace {

// Counts units before the first zero unit. The unit size is not checked here, so callers reject an
// unknown format (negative size) first.
size_t Units(int format, const void* string) {
    const int unitBytes = CharCode_GetUnitSize(format);
    size_t n = 0;
    while (CharUnit_Load(string, unitBytes, n) != 0) ++n;
    return n;
}

// Copies units while one more still leaves room for the terminator, then
// terminates.
void CopyBounded(int unitBytes, void* destination, size_t capacityUnits, const void* source) {
    // Needs a capacity of at least 1, because the terminator is stored even when the loop never
    // runs. With capacity 4, "abcdef" becomes "abc" and the terminator lands at index 3.
    size_t i = 0;
    for (; i + 1 < capacityUnits; ++i) {
        const uint32_t unit = CharUnit_Load(source, unitBytes, i);
        if (unit == 0) break;
        CharUnit_Store(destination, unitBytes, i, unit);
    }
    CharUnit_Store(destination, unitBytes, i, 0);
}

// Writes exactly n units: the text first, then zeros. With n = 5, "abc" is followed by two zeros;
// with n = 2 only "ab" is written and no terminator follows.
void CopyUnits(int unitBytes, void* destination, const void* source, int n) {
    int i = 0;
    for (; i < n; ++i) {
        const uint32_t unit = CharUnit_Load(source, unitBytes, size_t(i));
        if (unit == 0) break;
        CharUnit_Store(destination, unitBytes, size_t(i), unit);
    }
    for (; i < n; ++i) CharUnit_Store(destination, unitBytes, size_t(i), 0);
}

// Orders by unsigned unit value, not by decoded character. Reaching a zero in both strings ends
// the comparison, so nothing behind the terminators is read even with a huge limit.
int CompareUnits(int unitBytes, const void* a, const void* b, size_t limit) {
    for (size_t i = 0; i < limit; ++i) {
        const uint32_t x = CharUnit_Load(a, unitBytes, i), y = CharUnit_Load(b, unitBytes, i);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
    return 0;
}

// Folds only a to z, by moving them to upper case (0x61 becomes 0x41); all other codes compare as
// they are.
uint32_t FoldCase(uint32_t code) { return code >= 0x61 && code <= 0x7A ? code - 0x20 : code; }

// Rewrites the codes of one range in place; the letters are one unit in
// every format, so no character changes its length.
void* MapLetters(int format, void* string, uint32_t first, uint32_t last, int32_t shift) {
    if (CharCode_GetUnitSize(format) < 0 || string == nullptr) return string;
    auto* p = static_cast<uint8_t*>(string);
    for (;;) {
        int bytes = 0;
        const uint32_t code = CharCode_GetCode(p, format, &bytes);
        if (code == 0) break;
        // The shift may be negative, hence the signed detour. The byte count was taken before the
        // rewrite and stays right because the letter keeps its length.
        if (code >= first && code <= last) CharCode_PutUnbounded(uint32_t(int32_t(code) + shift), format, p);
        p += bytes;
    }
    return string;
}

// The leading sign and the digits of a number text, unpacked to codes.
class NumberText {
public:
    // Does all the parsing once: skips leading blanks, takes at most one sign, then counts digits
    // up to the first other code. "--5" therefore has no digits and converts to 0.
    NumberText(int format, const void* text) {
        const int needed = CharCode_ToCodeArray(text, format, nullptr);
        codes_ = stack_;
        if (needed > int(sizeof stack_)) {
            heap_ = static_cast<uint32_t*>(Memory_Alloc(size_t(needed), CharSourcePath, __LINE__));
            codes_ = heap_;
        }
        // A failed allocation leaves the code pointer null and the digit count 0; callers have to
        // ask Valid() before trusting the result.
        if (codes_ == nullptr) return;
        CharCode_ToCodeArray(text, format, codes_);
        size_t i = 0;
        while ((codes_[i] >= 0x09 && codes_[i] <= 0x0D) || codes_[i] == 0x20) ++i;
        if (codes_[i] == '-' || codes_[i] == '+') negative_ = codes_[i++] == '-';
        digits_ = codes_ + i;
        while (digits_[digitCount_] >= '0' && digits_[digitCount_] <= '9') ++digitCount_;
    }
    ~NumberText() { Memory_Free(heap_); }
    // The pointers may refer to the object's own stack array, so a copy would point into the
    // original.
    NumberText(const NumberText&) = delete;
    NumberText& operator=(const NumberText&) = delete;

    bool Valid() const { return codes_ != nullptr; }
    bool Negative() const { return negative_; }
    int DigitCount() const { return digitCount_; }
    // Digit 0 is the most significant one. The index is not checked and must stay below
    // DigitCount().
    uint32_t Digit(int i) const { return digits_[i] - '0'; }

private:
    uint32_t stack_[1024];
    uint32_t* heap_ = nullptr;
    uint32_t* codes_ = nullptr;
    const uint32_t* digits_ = nullptr;
    bool negative_ = false;
    int digitCount_ = 0;
};

}  // namespace

// Gives units, not characters: a UTF-16 surrogate pair counts as 2. A null string or an unknown
// format counts as 0.
int String_Length(int format, const void* string) {
    if (CharCode_GetUnitSize(format) < 0 || string == nullptr) return 0;
    return int(Units(format, string));
}

void String_Copy(int format, void* destination, const void* source) {
    const int unitBytes = CharCode_GetUnitSize(format);
    if (unitBytes < 0) return;
    // The extra unit carries the terminator across, so the destination needs room for the source
    // length plus one.
    Base_MemCopy(destination, source, (Units(format, source) + 1) * size_t(unitBytes));
}

// The capacity is in bytes and a partial unit at the end is dropped: 7 bytes of 2-byte units give
// 3 units, two for text and one for the terminator. With less than one unit of room nothing is
// written.
void String_CopySafe(int format, void* destination, size_t bytes, const void* source) {
    const int unitBytes = CharCode_GetUnitSize(format);
    if (unitBytes < 0 || bytes < size_t(unitBytes)) return;
    CopyBounded(unitBytes, destination, bytes / size_t(unitBytes), source);
}

// Here n counts units, so the cut can fall inside a character made of several units. Zero or
// negative n leaves the destination untouched.
void String_CopyN(int format, void* destination, const void* source, int n) {
    const int unitBytes = CharCode_GetUnitSize(format);
    if (unitBytes < 0 || n <= 0) return;
    CopyUnits(unitBytes, destination, source, n);
}

void String_CopyNSafe(int format, void* destination, size_t bytes, const void* source, int n) {
    const int unitBytes = CharCode_GetUnitSize(format);
    if (unitBytes < 0 || bytes < size_t(unitBytes) || n <= 0) return;
    const size_t capacityUnits = bytes / size_t(unitBytes);
    // Passes on the smaller of n and the capacity, which also limits the zero padding: 8 bytes of
    // 2-byte units with n = 10 gives 4 units.
    CopyUnits(unitBytes, destination, source, size_t(n) < capacityUnits ? n : int(capacityUnits < 0x7FFFFFFF ? capacityUnits : 0x7FFFFFFF));
}

void String_Concat(int format, void* destination, const void* source) {
    const int unitBytes = CharCode_GetUnitSize(format);
    if (unitBytes < 0) return;
    // The copy starts on the old terminator, overwrites it and brings its own.
    String_Copy(format, static_cast<uint8_t*>(destination) + Units(format, destination) * size_t(unitBytes), source);
}

void String_ConcatSafe(int format, void* destination, size_t bytes, const void* source) {
    const int unitBytes = CharCode_GetUnitSize(format);
    if (unitBytes < 0) return;
    const size_t capacityUnits = bytes / size_t(unitBytes);
    // The existing text is only searched within the capacity.
    size_t used = 0;
    while (used < capacityUnits && CharUnit_Load(destination, unitBytes, used) != 0) ++used;
    // Without room for one more unit besides the terminator the destination stays as it is. This
    // also covers a zero capacity and a destination with no terminator inside its capacity.
    if (used + 1 >= capacityUnits) return;
    // At least 2 units remain here, which satisfies CopyBounded. With 8 units of capacity and
    // "abcde" present, 3 remain: two for new text, one for the terminator.
    CopyBounded(unitBytes, static_cast<uint8_t*>(destination) + used * size_t(unitBytes), capacityUnits - used, source);
}

int String_Compare(int format, const void* a, const void* b) {
    const int unitBytes = CharCode_GetUnitSize(format);
    if (unitBytes < 0) return 0;
    // The limit is out of reach, so only a difference or the common terminator ends the loop.
    return CompareUnits(unitBytes, a, b, SIZE_MAX);
}

int String_CompareN(int format, const void* a, const void* b, int n) {
    const int unitBytes = CharCode_GetUnitSize(format);
    // Nothing to compare counts as equal, and so does an unknown format.
    if (unitBytes < 0 || n <= 0) return 0;
    return CompareUnits(unitBytes, a, b, size_t(n));
}

int String_CompareAscii(int format, const void* a, const char* b) {
    const int unitBytes = CharCode_GetUnitSize(format);
    if (unitBytes < 0) return 0;
    for (size_t i = 0;; ++i) {
        // The second string has one byte per character whatever the format. The cast keeps bytes
        // from 0x80 up from being sign-extended into huge values.
        const uint32_t x = CharUnit_Load(a, unitBytes, i), y = uint8_t(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

int String_CompareNoCase(int format, const void* a, const void* b) {
    if (CharCode_GetUnitSize(format) < 0) return 0;
    const auto* p = static_cast<const uint8_t*>(a);
    const auto* q = static_cast<const uint8_t*>(b);
    for (;;) {
        int bytesA = 0, bytesB = 0;
        const uint32_t x = FoldCase(CharCode_GetCode(p, format, &bytesA));
        const uint32_t y = FoldCase(CharCode_GetCode(q, format, &bytesB));
        // Encoded length decides before the codes do: the character with fewer bytes sorts first.
        // The resulting order can therefore differ from String_Compare.
        if (bytesA != bytesB) return bytesA < bytesB ? -1 : 1;
        if (x != y) return x < y ? -1 : 1;
        // Both codes are equal at this point, so one zero means both strings have ended.
        if (x == 0) return 0;
        p += bytesA;
        q += bytesB;
    }
}

// Steps by whole characters, so a unit in the middle of a longer character is not mistaken for a
// match. Searching for code 0 gives null, since the loop stops at the terminator.
const void* String_FindChar(int format, const void* string, uint32_t code) {
    const int unitBytes = CharCode_GetUnitSize(format);
    if (unitBytes < 0 || string == nullptr) return nullptr;
    const auto* p = static_cast<const uint8_t*>(string);
    while (CharUnit_Load(p, unitBytes, 0) != 0) {
        int bytes = 0;
        const uint32_t found = CharCode_GetCode(p, format, &bytes);
        if (bytes > 0 && found == code) return p;
        // Where decoding reports no length, one unit is skipped so that the loop still advances.
        p += bytes > 0 ? bytes : unitBytes;
    }
    return nullptr;
}

const void* String_FindString(int format, const void* string, const void* substring) {
    const int unitBytes = CharCode_GetUnitSize(format);
    if (unitBytes < 0 || string == nullptr || substring == nullptr) return nullptr;
    const size_t substringUnits = Units(format, substring);
    const auto* p = static_cast<const uint8_t*>(string);
    // Tries every unit position. The inner comparison cannot run past the string's end, because
    // its terminator differs from the nonzero substring units. An empty substring matches at the
    // start, except in an empty string, which gives null.
    for (; CharUnit_Load(p, unitBytes, 0) != 0; p += unitBytes) {
        size_t i = 0;
        while (i < substringUnits && CharUnit_Load(p, unitBytes, i) == CharUnit_Load(substring, unitBytes, i)) ++i;
        if (i == substringUnits) return p;
    }
    return nullptr;
}

void* String_ToUpper(int format, void* string) { return MapLetters(format, string, 0x61, 0x7A, -0x20); }
void* String_ToLower(int format, void* string) { return MapLetters(format, string, 0x41, 0x5A, 0x20); }

// Null text, an unknown format or text without digits gives 0; a failed allocation gives -1, the
// same value as the text "-1".
int String_ToInt(int format, const void* text) {
    if (text == nullptr || CharCode_GetUnitSize(format) < 0) return 0;
    NumberText number(format, text);
    if (!number.Valid()) return -1;
    // The sum saturates at the 32-bit limits instead of wrapping.
    const int64_t bound = number.Negative() ? -2147483648LL : 2147483647LL;
    const int64_t step = number.Negative() ? -1 : 1;
    // Digits are added from the last to the first, and the place value carries the sign, so the
    // smallest int needs no negation. For "-42" the sum goes -2, then -42.
    int64_t sum = 0, place = step;
    for (int i = number.DigitCount() - 1; i >= 0; --i) {
        sum += int64_t(number.Digit(i)) * place;
        // Later digits can only move the sum further the same way, so reaching the limit settles
        // the result.
        if (number.Negative() ? sum <= bound : sum >= bound) return int(bound);
        // Stops the place value before it can overflow 64 bits. Only leading zeros may remain:
        // "000000000007" still gives 7, while any nonzero digit there saturates.
        if (number.Negative() ? place <= bound : place >= bound) {
            for (int j = i - 1; j >= 0; --j)
                if (number.Digit(j) != 0) return int(bound);
            return int(sum);
        }
        place *= 10;
    }
    return int(sum);
}

int64_t String_ToInt64(int format, const void* text) {
    if (text == nullptr || CharCode_GetUnitSize(format) < 0) return 0;
    NumberText number(format, text);
    if (!number.Valid() || number.DigitCount() >= 256) return -1;
    uint64_t sum = 0;
    // Unsigned arithmetic wraps modulo 2^64 instead of saturating as String_ToInt does:
    // "18446744073709551615" comes out as -1. Leading zeros count towards the 256-digit limit
    // above.
    for (int i = 0; i < number.DigitCount(); ++i) sum = sum * 10 + number.Digit(i);
    return int64_t(number.Negative() ? uint64_t(0) - sum : sum);
}

// No capacity is passed, so the buffer must fit the longest result: in radix 2 that is 32 digits,
// a sign and the terminator, 34 units.
void* String_FromInt(int format, int value, void* buffer, int radix) {
    const int unitBytes = CharCode_GetUnitSize(format);
    if (unitBytes < 0 || buffer == nullptr) return buffer;
    auto* out = static_cast<uint8_t*>(buffer);
    // The digits are 0 to 9 and a to z, which allows radix 2 to 36. Any other radix yields an
    // empty text.
    if (radix < 2 || radix > 36) {
        Base_MemFill(out, 0, size_t(unitBytes));
        return buffer;
    }
    // The magnitude in 32 unsigned bits also covers the smallest int.
    uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    char digits[40];
    int n = 0;
    // Digits come out lowest first and are written back in reverse; -255 in radix 16 collects "ff"
    // and ends as "-ff". Testing at the end lets zero produce one digit.
    do {
        const uint32_t d = magnitude % uint32_t(radix);
        digits[n++] = char(d < 10 ? '0' + d : 'a' + (d - 10));
        magnitude /= uint32_t(radix);
    } while (magnitude != 0);
    if (value < 0) out += CharCode_PutUnbounded('-', format, out);
    while (n > 0) out += CharCode_PutUnbounded(uint8_t(digits[--n]), format, out);
    Base_MemFill(out, 0, size_t(unitBytes));
    return buffer;
}

// ---------------------------------------------------------------------------
// Default-format wrappers.

int CharString_Length(const char* string) {
    // The defaults must be settled before DefaultCharFormat is read; the other wrappers that use a
    // default format keep the same order.
    CharCode_EnsureDefaults();
    return String_Length(DefaultCharFormat, string);
}

void CharString_Copy(char* destination, const char* source) {
    CharCode_EnsureDefaults();
    String_Copy(DefaultCharFormat, destination, source);
}

void CharString_CopySafe(char* destination, size_t bytes, const char* source) {
    CharCode_EnsureDefaults();
    String_CopySafe(DefaultCharFormat, destination, bytes, source);
}

void CharString_ConcatSafe(char* destination, size_t bytes, const char* source) {
    CharCode_EnsureDefaults();
    String_ConcatSafe(DefaultCharFormat, destination, bytes, source);
}

int CharString_Compare(const char* a, const char* b) {
    CharCode_EnsureDefaults();
    return String_Compare(DefaultCharFormat, a, b);
}

// Every wide format has 16-bit units: no default needs choosing, so the log
// and the platform layer may count at any time.
int WideString_Length(const char16_t* string) { return String_Length(CHAR_CODE_UTF16LE, string); }

// Inherits the independence from the defaults, so it must not be routed through DefaultWideFormat.
int WideString_CountUnits(const char16_t* string) { return WideString_Length(string); }

void WideString_Copy(char16_t* destination, const char16_t* source) {
    CharCode_EnsureDefaults();
    String_Copy(DefaultWideFormat, destination, source);
}

// Capacity is in bytes, not in char16_t units. The destination is returned even when nothing was
// copied.
char16_t* WideString_CopySafe(char16_t* destination, size_t bytes, const char16_t* source) {
    CharCode_EnsureDefaults();
    String_CopySafe(DefaultWideFormat, destination, bytes, source);
    return destination;
}

void WideString_CopyNSafe(char16_t* destination, size_t bytes, const char16_t* source, int n) {
    CharCode_EnsureDefaults();
    String_CopyNSafe(DefaultWideFormat, destination, bytes, source, n);
}

void WideString_Concat(char16_t* destination, const char16_t* source) {
    CharCode_EnsureDefaults();
    String_Concat(DefaultWideFormat, destination, source);
}

char16_t* WideString_ConcatSafe(char16_t* destination, size_t bytes, const char16_t* source) {
    CharCode_EnsureDefaults();
    String_ConcatSafe(DefaultWideFormat, destination, bytes, source);
    return destination;
}

int WideString_Compare(const char16_t* a, const char16_t* b) {
    CharCode_EnsureDefaults();
    return String_Compare(DefaultWideFormat, a, b);
}

int WideString_CompareNoCase(const char16_t* a, const char16_t* b) {
    CharCode_EnsureDefaults();
    return String_CompareNoCase(DefaultWideFormat, a, b);
}

// The code is one 16-bit value, so characters above 0xFFFF cannot be searched for here;
// WideString_FindString can find them as a unit sequence.
const char16_t* WideString_FindChar(const char16_t* string, uint16_t code) {
    CharCode_EnsureDefaults();
    return static_cast<const char16_t*>(String_FindChar(DefaultWideFormat, string, code));
}

const char16_t* WideString_FindString(const char16_t* string, const char16_t* substring) {
    CharCode_EnsureDefaults();
    return static_cast<const char16_t*>(String_FindString(DefaultWideFormat, string, substring));
}

// Changes the text in place and returns the same pointer, so the string must be writable.
char16_t* WideString_ToUpper(char16_t* string) {
    CharCode_EnsureDefaults();
    return static_cast<char16_t*>(String_ToUpper(DefaultWideFormat, string));
}

// In radix 10 the longest result is "-2147483648", 12 units with the terminator; smaller radixes
// need more.
char16_t* WideString_FromInt(int value, char16_t* buffer, int radix) {
    CharCode_EnsureDefaults();
    return static_cast<char16_t*>(String_FromInt(DefaultWideFormat, value, buffer, radix));
}

}  // namespace Tovix
