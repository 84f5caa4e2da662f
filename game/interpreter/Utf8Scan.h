// The display width of a UTF-8 text in half-width columns.
#pragma once
#include <cstdint>

// A printable ASCII character takes one column, a character of two or more
// bytes two, except the half-width forms, which take one; control bytes and
// bytes that start no character take none. Reads up to the first zero byte.
int32_t ScanUtf8Characters(const char* text);
