// Small helpers over the game's UTF-8 texts: searching past the internal
// control codes, turning a compiled text back into plain text, replacing,
// decimal text, Base64 and URL encoding, and tile number conversion.
//
// An internal control code is the byte 0x01, a length byte L, a type byte and
// further argument bytes, L + 1 bytes in all; the message compiler writes them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "TvChar.h"

constexpr char TEXT_CONTROL_CODE = 0x01;

// True when the text begins with the prefix (an empty prefix always does).
inline bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}
inline bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}
// The text with its ASCII letters in upper case (other bytes unchanged).
inline std::string UpperCased(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return text;
}

// Byte offset of the first `needle` at or after `start`, or -1. Needles of one
// to three bytes never match inside a control code unless they start with one.
int32_t FindTextSkippingCodes(std::string_view text, std::string_view needle, int32_t start);
// The plain text of a compiled text: a backslash code becomes "\", a ruby code
// keeps the part of its bracket before the comma, every other code is dropped.
std::string ControlCodesToEscapes(std::string_view text);
// Every `search` replaced, left to right, never searching inside what was
// inserted. An empty search returns the text unchanged.
std::string ReplaceAll(std::string_view text, std::string_view search, std::string_view replacement);
// Decimal text of the value in a ring of ten buffers: valid for nine more calls.
const char* IntToText(int32_t value);
std::string EncodeBase64(const void* data, size_t bytes);
// Percent encoding of request parameters: letters, digits and "*.-_&=" stay,
// a space becomes "+", every other byte "%XX".
std::string UrlEncode(std::string_view text);
// Tile number of the event commands to the map's numbering; 0 after an error
// message for a number that has none.
int32_t ConvertChipNumber(int32_t number);

// Built-in messages whose conversions go beyond plain %s and %d (widths,
// precisions, %I64d): formatted as UTF-8 by the library's own formatter,
// cut at 1,023 bytes. Arguments are ints, 64-bit ints and UTF-8 texts.
constexpr size_t LIBRARY_TEXT_BYTES = 1024;
template <typename... Values>
std::string FormatLibraryText(const char* format, Values... values) {
    char buffer[LIBRARY_TEXT_BYTES] = {};
    Tovix::String_FormatN(Tovix::CHAR_CODE_UTF8, 0, Tovix::CHAR_CODE_UTF8, Tovix::CHAR_CODE_UTF16LE, buffer,
                          sizeof buffer, format, values...);
    return buffer;
}
