// Internal text control codes: the layout and drawing instructions that the
// escape expansion writes into game text (UTF-8) and the message drawer acts
// on. A code is the start byte 0x01, a length byte L (the bytes after the
// start byte, itself included), the code number and L - 2 parameter bytes.
// Numbers are stored as base-64 digits, most significant first, each digit
// byte holding its value + 14, so a parameter byte is never 0x00, 0x01, 0x0A
// or 0x0D.
//
// Text from files, saves, CSV or downloads may hold any bytes: every walker
// here steps by the code's own length byte, bounded by the text's end, and
// moves on by at least one byte when that length is not a positive count.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr char TEXTCODE_START = 0x01;
constexpr int32_t TEXTCODE_DIGIT_BASE = 14;
constexpr int32_t TEXTCODE_MINUS_BASE = 120;
// The byte that closes the digits of several codes; counted in L.
constexpr char TEXTCODE_FINAL = 0x01;
// The ranges and biases of the escapes' stored values: colours 0-9999, font
// slots 0-3, letter adjustments within 100 of 0, spacing and offsets stored
// with a bias so that they are never negative, image scales 0-999 percent.
inline constexpr int32_t COLOUR_LIMIT = 9999;
inline constexpr int32_t FONT_SLOT_LAST = 3;
inline constexpr int32_t LETTER_ADJUST_LIMIT = 100;
inline constexpr int32_t SPACING_BIAS = 1000;
inline constexpr int32_t OFFSET_BIAS = 5000;
inline constexpr int32_t IMAGE_PERCENT_LAST = 999;
// The letter after the backslash: where a number escape without its "]"
// ends, and what its "]" replaces.
inline constexpr size_t UNCLOSED_ESCAPE_BYTES = 2;
// The byte offset of a code's number and of its first parameter byte.
constexpr size_t TEXTCODE_NUMBER_OFFSET = 2;
constexpr size_t TEXTCODE_PARAMETER_OFFSET = 3;

enum : uint8_t {
    TEXTCODE_BACKSLASH = 0x01,
    TEXTCODE_C = 0x02,
    TEXTCODE_F = 0x03,
    TEXTCODE_M = 0x04,
    TEXTCODE_E = 0x05,
    TEXTCODE_N = 0x06,
    TEXTCODE_MINUS = 0x07,
    TEXTCODE_R = 0x09,
    TEXTCODE_LESS = 0x0B,
    TEXTCODE_SP = 0x0C,
    TEXTCODE_DOT = 0x0E,
    TEXTCODE_BANG = 0x0F,
    TEXTCODE_CARET = 0x10,
    TEXTCODE_FONT = 0x11,
    TEXTCODE_SPACE = 0x12,
    TEXTCODE_LEFT = 0x13,
    TEXTCODE_CENTER = 0x14,
    TEXTCODE_RIGHT = 0x15,
    TEXTCODE_I = 0x16,
    TEXTCODE_IMG = 0x17,
    TEXTCODE_MX = 0x18,
    TEXTCODE_MY = 0x19,
    TEXTCODE_A_PLUS = 0x1A,
    TEXTCODE_A_MINUS = 0x1B,
    TEXTCODE_1C = 0x1C,
    TEXTCODE_AX = 0x1D,
    TEXTCODE_AY = 0x1E,
    TEXTCODE_IS = 0x1F,
    TEXTCODE_GREATER = 0x20,
    TEXTCODE_CE = 0x21,
    TEXTCODE_IMGS = 0x22,
    TEXTCODE_WE = 0x23,
    TEXTCODE_CS = 0x24,
    TEXTCODE_ISIZE = 0x25,
    TEXTCODE_BX = 0x26,
    TEXTCODE_F_PLUS = 0x27,
    TEXTCODE_SH_PLUS = 0x28,
    TEXTCODE_SH_MINUS = 0x29,
    TEXTCODE_LAST = 0x29,
};

// What a code's parameter bytes hold.
enum TextCodeParameters : uint8_t {
    TEXTCODE_PARAMETERS_NONE,
    TEXTCODE_PARAMETERS_THREE_DIGITS,
    TEXTCODE_PARAMETERS_TWO_DIGITS,
    TEXTCODE_PARAMETERS_BYTE,  // one byte: the value plus a base
};

// One row of the code table.
struct Game_TextCodeRow {
    uint8_t Length = 0;  // L; 0 for a number that is not assigned
    TextCodeParameters Parameters = TEXTCODE_PARAMETERS_NONE;
    bool FinalByte = false;
};

// The row of a code number; the empty row for numbers not assigned.
const Game_TextCodeRow& TextCodeRow(uint8_t code);

// The bytes taken by the code that starts at `at` (a start byte): L + 1 by
// its length byte, at least 1 (a length byte of 0, of 0x80 or above, or a
// code cut short by the text's end moves on by one byte) and never past the
// end of the text.
size_t TextCodeBytes(std::string_view text, size_t at);

// Parameter writing and reading. Three digits hold 0..262,143; two digits
// hold v / 64 and v % 64, and the offset codes store up to 10,000 in them (a
// first digit above 63), so two digits take 0..15,487 (the first digit byte
// stays a byte); values outside are clamped first. Reading decodes exactly
// what the bytes say, (b1 - 14) x 64 + (b2 - 14), unmasked; a digit cut off
// by the text's end reads as 0.
void AppendThreeDigits(std::string& out, int32_t value);
void AppendTwoDigits(std::string& out, int32_t value);
int32_t ReadThreeDigits(std::string_view text, size_t at);
int32_t ReadTwoDigits(std::string_view text, size_t at);

// The whole code for a number and a value, as the expansion writes it.
std::string MakeTextCode(uint8_t code, int32_t value = 0);

// The text with the older two-byte codes (0x01 + code number) given the
// current three-byte header; for texts of saves older than format 125. The
// older code 0x1F, a three-digit code like the icon code, becomes the
// current icon-by-number code 0x1F with its digits kept as parameters.
std::string UpgradeControlCodes(std::string text);

// The codes turned back into escape text where an expanded text names a file
// or leaves the program: a backslash code becomes one backslash, the other
// codes without parameters their escape (0x15 "<R>"), the position, size and
// icon codes of length 5 vanish, and every other code stays as it is. Always
// finishes, whatever the bytes.
std::string RestoreEscapeCodes(std::string text);
