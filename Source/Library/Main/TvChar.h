// Character code formats, conversion between them, string helpers and the
// library's own formatted print. Narrow library strings are char units in
// DefaultCharFormat; wide strings are 16-bit units (char16_t) in
// DefaultWideFormat.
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

void CharCode_SetDefaultFormats();
void CharCode_SetCharFormat(int format);
int Base_SetCharCodeFormat(int format);
void CharCode_SetWideFormat(int format);
void CharCode_SetCharSetIndex(int index);
int CharCode_GetCharSetIndex();

int CharCode_GetUnitSize(int format);
int CharCode_GetCharBytes(const void* pointer, int format);
uint32_t CharCode_GetCodeCore(const void* pointer, int format, int* bytesOut, uint32_t* unitCounter);
uint32_t CharCode_GetCode(const void* pointer, int format, int* bytesOut);
int CharCode_PutBounded(uint32_t code, int format, void* buffer, size_t size);
int CharCode_ToCodeArray(const void* string, int format, uint32_t* out);
uint32_t CharCode_ConvertCore(uint32_t code, int fromFormat, int toFormat);
uint32_t CharCode_Convert(uint32_t code, int fromFormat, int toFormat);

// Returns the bytes written including the terminator; with a null destination
// the bytes the conversion needs. A negative source length means "up to the
// terminator".
int String_Convert(const void* source, int sourceLength, int sourceFormat,
                   void* destination, size_t destinationSize, int destinationFormat);

// Code units before the terminator.
int String_Length(int format, const void* string);
int WideString_Length(const char16_t* string);
int WideString_CountUnits(const char16_t* string);
int CharString_Length(const char* string);
// Copies at most size bytes including the terminator; returns the destination.
void* String_CopySafe(int format, void* destination, size_t size, const void* source);
char16_t* WideString_CopySafe(char16_t* destination, size_t size, const char16_t* source);
char16_t* WideString_ConcatSafe(char16_t* destination, size_t size, const char16_t* source);

// Formatted print into a destination of size code units (terminator
// included); returns the units written without the terminator.
int String_FormatV(int format, int wideFlag, int charFormat, int wideFormat,
                   void* destination, size_t size, const void* formatString, va_list arguments);
int String_FormatN(int format, int wideFlag, int charFormat, int wideFormat,
                   void* destination, size_t size, const void* formatString, ...);
int CharString_FormatN(char* destination, size_t size, const char* formatString, ...);
int WideString_FormatN(char16_t* destination, size_t size, const char16_t* formatString, ...);
int WideString_FormatNV(char16_t* destination, size_t size, const char16_t* formatString, va_list arguments);
int WideString_Format(char16_t* destination, const char16_t* formatString, ...);

}  // namespace Tovix
