/*
 * Searches, rewrites and encodes text, and maps chip numbers. Game text can hold control codes,
 * each a marker, a length byte and further bytes; ControlCodeBytes measures them so that
 * FindTextSkippingCodes and ControlCodesToEscapes can step over a code as one unit. The other
 * functions treat their input as plain bytes or numbers. IntToText alone keeps state between
 * calls, a ring of result buffers.
 */
#include "common/TextHelpers.h"

#include <cstdio>

#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"

namespace {

constexpr int32_t INT_TEXT_RING_SIZE = 10;
constexpr size_t INT_TEXT_BYTES = 256;
// Needles longer than this are searched plainly.
constexpr size_t CODE_AWARE_NEEDLE_BYTES = 3;

enum : uint8_t {
    CONTROL_TYPE_BACKSLASH = 1,
    CONTROL_TYPE_RUBY = 9,
    CONTROL_TYPE_BRACKETED_A = 23,
    CONTROL_TYPE_BRACKETED_B = 34,
};

// Bytes taken by the control code starting at `at`: L + 1 by its length
// byte, but at least one, so a damaged length never stalls or reverses a walk,
// and never past the end of the text.
size_t ControlCodeBytes(std::string_view text, size_t at) {
    // A marker at the very end has no length byte and takes the one byte left.
    if (at + 1 >= text.size()) return text.size() - at;
    // Read as signed, so length bytes from 128 up turn negative and count as one byte, like 0. A
    // length of 2 covers three bytes: marker, length and type.
    const int32_t length = int8_t(text[at + 1]);
    const size_t bytes = length < 1 ? 1 : size_t(length) + 1;
    return bytes < text.size() - at ? bytes : text.size() - at;
}

}  // namespace

// Returns a byte offset, or -1. The start must not lie inside a control code, or the rest of that
// code is searched as if it were text.
int32_t FindTextSkippingCodes(std::string_view text, std::string_view needle, int32_t start) {
    if (needle.empty() || start < 0) return -1;
    if (needle.size() > CODE_AWARE_NEEDLE_BYTES) {
        const size_t at = text.find(needle, size_t(start));
        return at == std::string_view::npos ? -1 : int32_t(at);
    }
    // A needle that begins with the marker has to match at codes, so skipping is turned off for
    // the whole walk.
    const bool needleIsCode = needle[0] == TEXT_CONTROL_CODE;
    size_t at = size_t(start);
    while (at + needle.size() <= text.size()) {
        // Without this step a short needle such as "," could match a length or data byte inside a
        // code.
        if (text[at] == TEXT_CONTROL_CODE && !needleIsCode) {
            at += ControlCodeBytes(text, at);
            continue;
        }
        if (text.compare(at, needle.size(), needle) == 0) return int32_t(at);
        ++at;
    }
    return -1;
}

std::string ControlCodesToEscapes(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] != TEXT_CONTROL_CODE) {
            plain += text[at++];
            continue;
        }
        // Must be read before `at` moves past the code; 0 stands for a text that ends before its
        // type byte.
        const uint8_t type = at + 2 < text.size() ? uint8_t(text[at + 2]) : 0;
        at += ControlCodeBytes(text, at);
        if (type == CONTROL_TYPE_BACKSLASH) {
            plain += '\\';
        } else if (type == CONTROL_TYPE_RUBY) {
            // Keeps the part before the comma and drops the rest through "]": a ruby code followed
            // by "AB,cd]E" leaves "ABE". Without a comma, everything to the end of the text is
            // kept.
            const size_t comma = text.find(',', at);
            const size_t keepEnd = comma == std::string_view::npos ? text.size() : comma;
            plain.append(text.substr(at, keepEnd - at));
            const size_t close = text.find(']', keepEnd);
            at = close == std::string_view::npos ? text.size() : close + 1;
        } else if (type == CONTROL_TYPE_BRACKETED_A || type == CONTROL_TYPE_BRACKETED_B) {
            // Drops the bracketed part with its "]", or the rest of the text when no "]" follows.
            // Codes of other types vanish without a trace.
            const size_t close = text.find(']', at);
            at = close == std::string_view::npos ? text.size() : close + 1;
        }
    }
    return plain;
}

std::string ReplaceAll(std::string_view text, std::string_view search, std::string_view replacement) {
    std::string result(text);
    // An empty search text matches at every position, and the loop below would never end.
    if (search.empty()) return result;
    size_t at = result.find(search);
    while (at != std::string::npos) {
        result.replace(at, search.size(), replacement);
        // Continues behind the replacement, so "\n" to "\r\n" does not find its own output again.
        // For the same reason "//" to "/" is a single pass: "///" becomes "//".
        at = result.find(search, at + replacement.size());
    }
    return result;
}

// A result stays valid until the tenth later call reuses its slot. The ring and index are shared
// without a lock, so calls must not overlap between threads.
const char* IntToText(int32_t value) {
    static char ring[INT_TEXT_RING_SIZE][INT_TEXT_BYTES];
    static int32_t index = 0;
    index = (index + 1) % INT_TEXT_RING_SIZE;
    std::snprintf(ring[index], INT_TEXT_BYTES, "%d", int(value));
    return ring[index];
}

std::string EncodeBase64(const void* data, size_t bytes) {
    static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const uint8_t* in = static_cast<const uint8_t*>(data);
    std::string out;
    out.reserve((bytes + 2) / 3 * 4);
    for (size_t at = 0; at < bytes; at += 3) {
        const size_t left = bytes - at;
        // Packs up to three bytes into 24 bits, with zeros for missing ones. The single byte "M"
        // (0x4D) gives the indexes 19 and 16 and then padding: "TQ==".
        const uint32_t group = uint32_t(in[at]) << 16 | (left > 1 ? uint32_t(in[at + 1]) << 8 : 0) |
                               (left > 2 ? uint32_t(in[at + 2]) : 0);
        out += ALPHABET[group >> 18 & 63];
        out += ALPHABET[group >> 12 & 63];
        out += left > 1 ? ALPHABET[group >> 6 & 63] : '=';
        out += left > 2 ? ALPHABET[group & 63] : '=';
    }
    return out;
}

std::string UrlEncode(std::string_view text) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        // Unsigned, because a negative char would index outside HEX.
        const uint8_t byte = uint8_t(c);
        const bool alphanumeric = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
        // "&" and "=" pass through, so a whole query can be given: "a=1&b=x y" becomes
        // "a=1&b=x+y".
        if (alphanumeric || c == '*' || c == '.' || c == '-' || c == '_' || c == '&' || c == '=') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += HEX[byte >> 4];
            out += HEX[byte & 15];
        }
    }
    return out;
}

// The accepted ranges do not collide: 0 to 7 stay, -11 to -34 become 8 to 31, and 8 upwards starts
// at 32.
int32_t ConvertChipNumber(int32_t number) {
    constexpr int32_t FIRST_SHIFTED_TILE = 8;
    constexpr int32_t TILE_SHIFT = 24;
    constexpr int32_t NEGATIVE_FIRST = -34;
    constexpr int32_t NEGATIVE_LAST = -11;
    if (number >= FIRST_SHIFTED_TILE) return number + TILE_SHIFT;
    if (number >= 0) return number;
    if (number >= NEGATIVE_FIRST && number <= NEGATIVE_LAST) return -number - 3;
    // Reached by -1 to -10 and by anything below -34; after the error window the caller gets 0,
    // which is also a valid result.
    const std::string detail = FillMessage(LookupMessageText(u"変換しようとしたチップ番号 [%d]"), {MessageNumber(number)});
    ShowErrorWindow(LookupMessageText(u"チップ番号変換に失敗しました、開発者に連絡してください"), detail.c_str(), "");
    return 0;
}
