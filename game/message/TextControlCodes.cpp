/*
 * Builds, measures, reads and converts the control codes embedded in text, all from one table
 * indexed by code number. Writing looks up a code's length and parameter kind there, while walking
 * trusts only the length byte found in the text, cut at the text's end. The upgrade inserts table
 * lengths into older codes, and the restore turns whole codes back into escapes or drops them.
 * Apart from the table, which is constant once built, no state is shared between calls.
 */
#include "message/TextControlCodes.h"

#include <algorithm>
#include <array>

namespace {

constexpr int32_t DIGIT_RADIX = 64;
constexpr int32_t DIGIT_BITS = 6;
constexpr int32_t THREE_DIGIT_LIMIT = DIGIT_RADIX * DIGIT_RADIX * DIGIT_RADIX - 1;
// The first digit may go up to 255 - 14 = 241, the largest that still fits a byte: 241 x 64 + 63 =
// 15,487.
constexpr int32_t TWO_DIGIT_LIMIT = (255 - TEXTCODE_DIGIT_BASE) * DIGIT_RADIX + DIGIT_RADIX - 1;
constexpr int32_t BYTE_LIMIT = 255;
// Codes of these lengths are what a restore gives back or deletes.
constexpr uint8_t RESTORED_LENGTH = 2;
// Two digits with a final byte and three digits without one both come to this length, so the
// length alone does not tell them apart.
constexpr uint8_t DELETED_LENGTH = 5;

// One row per code number, filled once.
struct CodeTable {
    // Code numbers index these arrays directly, so a number read from text must be checked against
    // TEXTCODE_LAST first. A null Restored entry means that the code is kept as it is.
    std::array<Game_TextCodeRow, TEXTCODE_LAST + 1> Rows{};
    std::array<const char*, TEXTCODE_LAST + 1> Restored{};
    std::array<bool, TEXTCODE_LAST + 1> Deleted{};

    void Set(uint8_t code, uint8_t length, TextCodeParameters parameters, bool final) {
        Rows[code] = Game_TextCodeRow{length, parameters, final};
    }
    CodeTable() {
        constexpr TextCodeParameters none = TEXTCODE_PARAMETERS_NONE, three = TEXTCODE_PARAMETERS_THREE_DIGITS,
                                     two = TEXTCODE_PARAMETERS_TWO_DIGITS, byte = TEXTCODE_PARAMETERS_BYTE;
        for (uint8_t code : {TEXTCODE_BACKSLASH, TEXTCODE_E, TEXTCODE_N, TEXTCODE_R, TEXTCODE_LESS, TEXTCODE_DOT,
                             TEXTCODE_BANG, TEXTCODE_CARET, TEXTCODE_LEFT, TEXTCODE_CENTER, TEXTCODE_RIGHT,
                             TEXTCODE_IMG, TEXTCODE_A_PLUS, TEXTCODE_A_MINUS, TEXTCODE_GREATER, TEXTCODE_IMGS,
                             TEXTCODE_SH_PLUS, TEXTCODE_SH_MINUS})
            Set(code, 2, none, false);
        // The length counts itself, the number, three digits and the final byte: 1 + 1 + 3 + 1 =
        // 6.
        Set(TEXTCODE_C, 6, three, true);
        Set(TEXTCODE_SP, 6, three, true);
        Set(TEXTCODE_MINUS, 3, byte, false);
        Set(TEXTCODE_FONT, 4, byte, true);
        Set(TEXTCODE_SPACE, 4, two, false);
        // Nothing writes 0x1C; the drawer reads it as the absolute x code.
        for (uint8_t code : {TEXTCODE_F, TEXTCODE_M, TEXTCODE_MX, TEXTCODE_MY, TEXTCODE_1C, TEXTCODE_AX, TEXTCODE_AY,
                             TEXTCODE_WE, TEXTCODE_BX, TEXTCODE_F_PLUS})
            Set(code, 5, two, true);
        for (uint8_t code : {TEXTCODE_I, TEXTCODE_IS, TEXTCODE_CE, TEXTCODE_CS, TEXTCODE_ISIZE}) Set(code, 5, three, false);
        Restored[TEXTCODE_BACKSLASH] = "\\";
        Restored[TEXTCODE_E] = "\\E";
        Restored[TEXTCODE_N] = "\\N";
        // Only the opening is restored; the base, the comma, the reading and the bracket follow as
        // ordinary text.
        Restored[TEXTCODE_R] = "\\r[";
        Restored[TEXTCODE_LESS] = "\\<";
        Restored[TEXTCODE_DOT] = "\\.";
        Restored[TEXTCODE_BANG] = "\\!";
        Restored[TEXTCODE_LEFT] = "<L>";
        Restored[TEXTCODE_CENTER] = "<C>";
        Restored[TEXTCODE_RIGHT] = "<R>";
        Restored[TEXTCODE_IMG] = "\\img[";
        Restored[TEXTCODE_A_PLUS] = "\\A+";
        Restored[TEXTCODE_A_MINUS] = "\\A-";
        Restored[TEXTCODE_GREATER] = "\\>";
        Restored[TEXTCODE_IMGS] = "\\imgS[";
        Restored[TEXTCODE_SH_PLUS] = "\\sh+";
        Restored[TEXTCODE_SH_MINUS] = "\\sh-";
        for (uint8_t code : {TEXTCODE_F, TEXTCODE_I, TEXTCODE_MX, TEXTCODE_MY, TEXTCODE_AX, TEXTCODE_AY, TEXTCODE_IS,
                             TEXTCODE_CE, TEXTCODE_WE, TEXTCODE_CS})
            Deleted[code] = true;
    }
};

const CodeTable& Codes() {
    // Built at the first call, so it does not depend on the order in which global objects are
    // constructed.
    static const CodeTable table;
    return table;
}

// The older two-byte form knew these numbers; each keeps its number and
// takes the current length.
bool IsOlderCode(uint8_t code) {
    // A start byte followed by a number outside this list gets no length byte in the upgrade.
    switch (code) {
    case TEXTCODE_BACKSLASH: case TEXTCODE_C: case TEXTCODE_FONT: case TEXTCODE_F: case TEXTCODE_M: case TEXTCODE_E:
    case TEXTCODE_N: case TEXTCODE_MINUS: case TEXTCODE_R: case TEXTCODE_GREATER: case TEXTCODE_LESS:
    case TEXTCODE_SP: case TEXTCODE_DOT: case TEXTCODE_BANG: case TEXTCODE_CARET: case TEXTCODE_SPACE:
    case TEXTCODE_LEFT: case TEXTCODE_CENTER: case TEXTCODE_RIGHT: case TEXTCODE_I: case TEXTCODE_IMG:
    case TEXTCODE_MX: case TEXTCODE_MY: case TEXTCODE_A_PLUS: case TEXTCODE_A_MINUS: case TEXTCODE_AX:
    case TEXTCODE_AY: case TEXTCODE_IS:
        return true;
    default:
        return false;
    }
}

int32_t DigitAt(std::string_view text, size_t at) {
    // The digit is not limited to 0 to 63: a byte below 14 gives a negative one, and the offset
    // codes need first digits above 63.
    return at < text.size() ? int32_t(uint8_t(text[at])) - TEXTCODE_DIGIT_BASE : 0;
}

}  // namespace

const Game_TextCodeRow& TextCodeRow(uint8_t code) {
    static const Game_TextCodeRow unassigned;
    return code <= TEXTCODE_LAST ? Codes().Rows[code] : unassigned;
}

size_t TextCodeBytes(std::string_view text, size_t at) {
    if (at >= text.size()) return 0;
    const size_t left = text.size() - at;
    if (left < 2) return left;
    // Read as signed, so 0x80 and above turn negative and fall under the one-byte step below.
    const int32_t length = int8_t(text[at + 1]);
    if (length < 1) return 1;
    // A code of length 5 with only 3 bytes left gives min(6, 3) = 3.
    return std::min(size_t(length) + 1, left);
}

void AppendThreeDigits(std::string& out, int32_t value) {
    const int32_t v = std::clamp(value, 0, THREE_DIGIT_LIMIT);
    // 1000 is 0 x 4096 + 15 x 64 + 40, stored as the bytes 14, 29 and 54.
    out += char((v >> (2 * DIGIT_BITS)) + TEXTCODE_DIGIT_BASE);
    out += char(((v >> DIGIT_BITS) & (DIGIT_RADIX - 1)) + TEXTCODE_DIGIT_BASE);
    out += char((v & (DIGIT_RADIX - 1)) + TEXTCODE_DIGIT_BASE);
}

void AppendTwoDigits(std::string& out, int32_t value) {
    const int32_t v = std::clamp(value, 0, TWO_DIGIT_LIMIT);
    // 10,000 splits into 156 and 16, stored as 170 and 30. The first digit is not masked, or
    // values above 4095 would be lost.
    out += char(v / DIGIT_RADIX + TEXTCODE_DIGIT_BASE);
    out += char(v % DIGIT_RADIX + TEXTCODE_DIGIT_BASE);
}

int32_t ReadThreeDigits(std::string_view text, size_t at) {
    // The digits are added, not joined bit by bit, so that one above 63 carries into the next
    // place.
    return (DigitAt(text, at) << (2 * DIGIT_BITS)) + (DigitAt(text, at + 1) << DIGIT_BITS) + DigitAt(text, at + 2);
}

int32_t ReadTwoDigits(std::string_view text, size_t at) {
    return DigitAt(text, at) * DIGIT_RADIX + DigitAt(text, at + 1);
}

std::string MakeTextCode(uint8_t code, int32_t value) {
    // For TEXTCODE_F and 70 the result is 0x01, 5, 0x03, the digits 15 and 20, then 0x01. An
    // unassigned number gives a length byte of 0, which the walkers pass one byte at a time.
    const Game_TextCodeRow& row = TextCodeRow(code);
    std::string out;
    out += TEXTCODE_START;
    out += char(row.Length);
    out += char(code);
    switch (row.Parameters) {
    case TEXTCODE_PARAMETERS_THREE_DIGITS: AppendThreeDigits(out, value); break;
    case TEXTCODE_PARAMETERS_TWO_DIGITS: AppendTwoDigits(out, value); break;
    // Unlike the digit forms, which clamp, this keeps the low eight bits of the value.
    case TEXTCODE_PARAMETERS_BYTE: out += char(value & BYTE_LIMIT); break;
    case TEXTCODE_PARAMETERS_NONE: break;
    }
    if (row.FinalByte) out += TEXTCODE_FINAL;
    return out;
}

// The text must still be in the older form. In a current code the length byte would itself be
// taken for a code number, since 2, 5 and 6 are on the older list, and a second length would be
// inserted.
std::string UpgradeControlCodes(std::string text) {
    if (text.find(TEXTCODE_START) == std::string::npos) return text;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == TEXTCODE_START && i + 1 < text.size() && IsOlderCode(uint8_t(text[i + 1]))) {
            const uint8_t code = uint8_t(text[i + 1]);
            const uint8_t length = TextCodeRow(code).Length;
            text.insert(i + 1, 1, char(length));
            // On past the code's parameters, which are never read as codes.
            i += length;
        }
        // Together with the step above this moves length + 1 bytes, just past the whole code.
        // Otherwise a final byte 0x01 could be taken for the start of another code.
        i += 1;
    }
    return text;
}

std::string RestoreEscapeCodes(std::string text) {
    if (text.find(TEXTCODE_START) == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] != TEXTCODE_START) {
            out += text[at++];
            continue;
        }
        const size_t bytes = TextCodeBytes(text, at);
        const uint8_t length = at + 1 < text.size() ? uint8_t(text[at + 1]) : 0;
        const uint8_t code = at + 2 < text.size() ? uint8_t(text[at + 2]) : 0;
        // A code cut short by the end of the text is not whole and is copied unchanged. The number
        // test also guards the table lookups below.
        const bool whole = bytes == size_t(length) + 1 && code <= TEXTCODE_LAST;
        if (whole && length == RESTORED_LENGTH && Codes().Restored[code] != nullptr) {
            out += Codes().Restored[code];
        } else if (!(whole && length == DELETED_LENGTH && Codes().Deleted[code])) {
            out.append(text, at, bytes);
        }
        // Never 0 here, because the loop condition keeps the position inside the text, so the walk
        // always ends.
        at += bytes;
    }
    return out;
}
