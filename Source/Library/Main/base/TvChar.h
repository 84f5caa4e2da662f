// Character code formats, conversion between them, the code-page aware string
// family, and the library's own formatted print and scan. Narrow library
// strings are char units in DefaultCharFormat; wide strings are 16-bit units
// (char16_t) in DefaultWideFormat.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace Tovix {

enum : int {
    CHAR_CODE_SHIFTJIS = 932,
    CHAR_CODE_GBK = 936,
    CHAR_CODE_UHC = 949,
    CHAR_CODE_BIG5 = 950,
    CHAR_CODE_WINDOWS_1252 = 1252,
    CHAR_CODE_ISO_IEC_8859_15 = 32764,
    CHAR_CODE_ASCII = 32765,
    CHAR_CODE_UTF8 = 65001,
    CHAR_CODE_UTF16LE = 1200,
    CHAR_CODE_UTF16BE = 1201,
    CHAR_CODE_UTF32LE = 32766,
    CHAR_CODE_UTF32BE = 32767,
};

extern int DefaultCharFormat;
extern int DefaultWideFormat;
extern int CharSetIndex;

// ---------------------------------------------------------------------------
// Formats and defaults.

void CharCode_SetDefaultFormats();
// Marks the code-conversion tables as in use for this library run (they are
// built on first use).
void CharCode_InitTables();
extern int CharCodeTablesInUse;
void CharCode_SetCharFormat(int format);
int Base_SetCharCodeFormat(int format);
void CharCode_SetWideFormat(int format);
void CharCode_SetCharSetIndex(int index);
int CharCode_GetCharSetIndex();

int CharCode_GetUnitSize(int format);
// Byte length of the character at the pointer (1 to 6); -1 for an unknown
// format or an invalid UTF-8 first byte.
int CharCode_GetCharBytes(const void* pointer, int format);
int CharCode_GetCharBytesAt(const void* pointer, int format);
int Base_GetCharBytes(int format, const void* pointer);

// ---------------------------------------------------------------------------
// Per-character helpers.

// Decodes the character at the pointer. At the terminator: 0 with bytes out =
// the unit size. At an invalid first byte, a character cut by the terminator
// or an unknown format: 0 with bytes out = 0.
uint32_t CharCode_GetCodeCore(const void* pointer, int format, int* bytesOut, uint32_t* unitCounter);
uint32_t CharCode_GetCode(const void* pointer, int format, int* bytesOut);
// Encodes one code into at most `bytes` bytes; returns the bytes written (0
// when the code cannot be encoded or does not fit). A null buffer only
// measures.
int CharCode_PutBounded(uint32_t code, int format, void* buffer, size_t bytes);
int CharCode_Put(uint32_t code, int format, void* buffer, size_t bytes);
int CharCode_PutUnbounded(uint32_t code, int format, void* buffer);
const void* CharCode_GetCharPointer(const void* string, int format, int n);
int CharCode_CountChars(const void* string, int format);
// Writes the codes followed by a 0; returns the bytes that array needs.
int CharCode_ToCodeArray(const void* string, int format, uint32_t* out);

uint32_t CharCode_ConvertCore(uint32_t code, int fromFormat, int toFormat);
uint32_t CharCode_Convert(uint32_t code, int fromFormat, int toFormat);

// Returns the bytes written including the terminator; with a null destination
// the bytes the conversion needs. Negative source units mean "up to the
// terminator".
int String_Convert(const void* source, int sourceUnits, int sourceFormat,
                   void* destination, size_t destinationBytes, int destinationFormat);

// ---------------------------------------------------------------------------
// Code-page tables: forward (code-page code -> UTF-16 unit) and reverse
// (UTF-16 unit -> code-page code), 0 where there is no character. Built once
// on first use, from any thread.

struct CodePageTable {
    uint16_t Forward[65536];
    uint16_t Reverse[65536];
    // Codes 1 to 0x7F are the same characters in both directions.
    bool AsciiSame;
};

bool CharCode_IsCodePage(int format);
// The built table of a code-page format, or null for any other format.
const CodePageTable* CodePage_GetTable(int format);

// ---------------------------------------------------------------------------
// The string family: sizes in bytes, lengths and counts in code units.

int String_Length(int format, const void* string);
void String_Copy(int format, void* destination, const void* source);
void String_CopySafe(int format, void* destination, size_t bytes, const void* source);
void String_CopyN(int format, void* destination, const void* source, int n);
void String_CopyNSafe(int format, void* destination, size_t bytes, const void* source, int n);
void String_Concat(int format, void* destination, const void* source);
void String_ConcatSafe(int format, void* destination, size_t bytes, const void* source);
int String_Compare(int format, const void* a, const void* b);
int String_CompareN(int format, const void* a, const void* b, int n);
int String_CompareAscii(int format, const void* a, const char* b);
int String_CompareNoCase(int format, const void* a, const void* b);
const void* String_FindChar(int format, const void* string, uint32_t code);
const void* String_FindString(int format, const void* string, const void* substring);
void* String_ToUpper(int format, void* string);
void* String_ToLower(int format, void* string);
int String_ToInt(int format, const void* text);
int64_t String_ToInt64(int format, const void* text);
// Radix 2 to 36; another radix writes an empty string.
void* String_FromInt(int format, int value, void* buffer, int radix);

int CharString_Length(const char* string);
void CharString_Copy(char* destination, const char* source);
void CharString_CopySafe(char* destination, size_t bytes, const char* source);
void CharString_ConcatSafe(char* destination, size_t bytes, const char* source);
int CharString_Compare(const char* a, const char* b);

int WideString_Length(const char16_t* string);
int WideString_CountUnits(const char16_t* string);
void WideString_Copy(char16_t* destination, const char16_t* source);
char16_t* WideString_CopySafe(char16_t* destination, size_t bytes, const char16_t* source);
void WideString_CopyNSafe(char16_t* destination, size_t bytes, const char16_t* source, int n);
void WideString_Concat(char16_t* destination, const char16_t* source);
char16_t* WideString_ConcatSafe(char16_t* destination, size_t bytes, const char16_t* source);
int WideString_Compare(const char16_t* a, const char16_t* b);
int WideString_CompareNoCase(const char16_t* a, const char16_t* b);
const char16_t* WideString_FindChar(const char16_t* string, uint16_t code);
const char16_t* WideString_FindString(const char16_t* string, const char16_t* substring);
char16_t* WideString_ToUpper(char16_t* string);
char16_t* WideString_FromInt(int value, char16_t* buffer, int radix);

// ---------------------------------------------------------------------------
// Formatted print into a destination of `units` code units (terminator
// included); returns the units written without the terminator, -1 when the
// working copy of the format string cannot be allocated.

int String_FormatV(int format, int wideFlag, int charFormat, int wideFormat,
                   void* destination, size_t units, const void* formatString, va_list arguments);
int String_FormatN(int format, int wideFlag, int charFormat, int wideFormat,
                   void* destination, size_t units, const void* formatString, ...);
int String_Format(int format, int wideFlag, int charFormat, int wideFormat,
                  void* destination, const void* formatString, ...);
int String_FormatUnbounded(int format, int wideFlag, int charFormat, int wideFormat,
                           void* destination, const void* formatString, va_list arguments);
int CharString_FormatN(char* destination, size_t units, const char* formatString, ...);
int WideString_FormatN(char16_t* destination, size_t units, const char16_t* formatString, ...);
int WideString_FormatNV(char16_t* destination, size_t units, const char16_t* formatString, va_list arguments);
int WideString_Format(char16_t* destination, const char16_t* formatString, ...);

// ---------------------------------------------------------------------------
// Formatted scan: returns the number of conversions stored or counted.

int String_ScanV(int format, int wideFlag, int charFormat, int wideFormat,
                 const void* input, const void* formatString, va_list arguments);
int String_Scan(int format, int wideFlag, int charFormat, int wideFormat,
                const void* input, const void* formatString, ...);
// Leading codes that are 0x09, 0x0A, 0x0D or 0x20.
int String_SkipWhitespace(const uint32_t* codes);

}  // namespace Tovix
