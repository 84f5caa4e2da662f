#include "common/GameText.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "TvChar.h"

using namespace Tovix;

const std::string GameLocaleTable[GAME_LOCALE_COUNT] = {
    "jpn_jpn.932", "jpn_jpn.932", "KOR_KOR.949", "cht_hkg.950", "chs_chn.936", "ENU_USA.1252", "DEU_DEU.1252", "", "", "",
};
int32_t GameCodePageIndex = 1;

namespace {

constexpr int RING_SIZE = 10;
constexpr int CONTROL_CODE = 0x01;
constexpr int LONGEST_CONTROL_LENGTH = 15;

template <typename Text>
struct ResultRing {
    Text Slots[RING_SIZE];
    int Index = 0;
    Text& Next() {
        Index = (Index + 1) % RING_SIZE;
        return Slots[Index];
    }
};

// The system's default code page in the player: the library's narrow format.
int ResolveCodePage(int codePage) { return codePage == 0 ? DefaultCharFormat : codePage; }

// The destination is sized from the source (four bytes per source unit hold
// any of these conversions) rather than measured first: the library's
// measuring pass gives 0 for some single-byte code pages.
template <typename Source, typename Destination>
std::basic_string<Destination> LibraryConvert(const Source* text, int fromFormat, int toFormat) {
    size_t units = 0;
    while (text[units] != 0) ++units;
    std::vector<Destination> buffer((units + 1) * 4 / sizeof(Destination) + 2, Destination(0));
    String_Convert(text, -1, fromFormat, buffer.data(), buffer.size() * sizeof(Destination), toFormat);
    return std::basic_string<Destination>(buffer.data());
}

// What the system's conversion gives for a character it cannot convert: a
// byte sequence the source does not define becomes U+FFFD, a character the
// target code page lacks becomes the page's default character.
template <typename Destination>
std::basic_string<Destination> Replacement(int toFormat) {
    if constexpr (sizeof(Destination) == 2) {
        return std::basic_string<Destination>(1, Destination(0xFFFD));
    } else {
        return toFormat == CHAR_CODE_UTF8 ? std::string("\xEF\xBF\xBD") : std::string("?");
    }
}

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The units of the character at `text`, 1 for a sequence the source does
// not define (that unit alone is replaced); `whole` tells which it is.
size_t CharacterUnits(const char* text, int format, bool* whole) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    size_t units = 0;
    if (format == CHAR_CODE_UTF8) {
        const uint8_t lead = bytes[0];
        units = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    } else {
        const int length = CharCode_GetCharBytes(text, format);
        units = length > 0 ? size_t(length) : 0;
    }
    *whole = units != 0;
    for (size_t i = 1; i < units && *whole; ++i) {
        *whole = bytes[i] != 0 && (format != CHAR_CODE_UTF8 || IsContinuation(bytes[i]));
    }
    return *whole ? units : 1;
}

size_t CharacterUnits(const char16_t* text, int, bool* whole) {
    const bool high = text[0] >= 0xD800 && text[0] <= 0xDBFF;
    const bool low = text[0] >= 0xDC00 && text[0] <= 0xDFFF;
    const bool pair = high && text[1] >= 0xDC00 && text[1] <= 0xDFFF;
    *whole = pair || (!high && !low);
    return pair ? 2 : 1;
}

template <typename Source, typename Destination>
std::basic_string<Destination> ConvertEachCharacter(const Source* text, int fromFormat, int toFormat) {
    std::basic_string<Destination> out;
    for (const Source* at = text; *at != 0;) {
        bool whole = false;
        const size_t units = CharacterUnits(at, fromFormat, &whole);
        const std::basic_string<Source> one(at, units);
        const std::basic_string<Destination> converted =
            whole ? LibraryConvert<Source, Destination>(one.c_str(), fromFormat, toFormat) : std::basic_string<Destination>();
        out += converted.empty() ? Replacement<Destination>(toFormat) : converted;
        at += units;
    }
    return out;
}

// The library drops what it cannot convert; the game's texts keep a mark
// in its place, as the system's conversion leaves one. A text the library
// converted whole (as many characters out as in) is taken as it is; only a
// text with such a character goes character by character.
template <typename Source>
bool EveryCharacterWhole(const Source* text, int format) {
    bool whole = true;
    for (const Source* at = text; *at != 0 && whole;) at += CharacterUnits(at, format, &whole);
    return whole;
}

template <typename Source, typename Destination>
std::basic_string<Destination> Convert(const Source* text, int fromFormat, int toFormat) {
    std::basic_string<Destination> out = LibraryConvert<Source, Destination>(text, fromFormat, toFormat);
    if (EveryCharacterWhole(text, fromFormat) &&
        CharCode_CountChars(out.c_str(), toFormat) == CharCode_CountChars(text, fromFormat)) {
        return out;
    }
    return ConvertEachCharacter<Source, Destination>(text, fromFormat, toFormat);
}

}  // namespace

const std::string& GameLocale() {
    const int index = GameCodePageIndex < 1 ? 1 : GameCodePageIndex;
    return GameLocaleTable[index < GAME_LOCALE_COUNT ? index : 1];
}

int GameTextCodePage() { return ResolveCodePage(CodePageOfLocale(GameLocale())); }

int CodePageOfLocale(const std::string& locale) {
    const size_t point = locale.find('.');
    size_t at = point == std::string::npos ? 0 : point + 1;
    int value = 0;
    for (; at < locale.size() && locale[at] >= '0' && locale[at] <= '9' && value < 100000; ++at) value = value * 10 + (locale[at] - '0');
    return value;
}

const char16_t* Utf8ToWide(const char* text) {
    static ResultRing<std::u16string> ring;
    std::u16string& slot = ring.Next();
    slot = Convert<char, char16_t>(text, CHAR_CODE_UTF8, CHAR_CODE_UTF16LE);
    return slot.c_str();
}

std::u16string Utf8ToWideText(const std::string& text) {
    return Convert<char, char16_t>(text.c_str(), CHAR_CODE_UTF8, CHAR_CODE_UTF16LE);
}

std::string CodePageToUtf8Text(const std::string& text, const std::string& locale) {
    if (text.empty()) return std::string();
    const std::u16string wide = Convert<char, char16_t>(text.c_str(), ResolveCodePage(CodePageOfLocale(locale)), CHAR_CODE_UTF16LE);
    return Convert<char16_t, char>(wide.c_str(), CHAR_CODE_UTF16LE, CHAR_CODE_UTF8);
}

const char* WideToUtf8(const char16_t* text) {
    static ResultRing<std::string> ring;
    std::string& slot = ring.Next();
    slot = Convert<char16_t, char>(text, CHAR_CODE_UTF16LE, CHAR_CODE_UTF8);
    return slot.c_str();
}

const char* WideToCodePage(const char16_t* text, std::string locale) {
    static ResultRing<std::string> ring;
    // A leading byte-order mark is dropped, unless it is the whole text.
    if (text[0] != 0 && text[1] != 0 && (text[0] == 0xFEFF || text[0] == 0xFFFE)) ++text;
    std::string& slot = ring.Next();
    slot = Convert<char16_t, char>(text, CHAR_CODE_UTF16LE, ResolveCodePage(CodePageOfLocale(locale)));
    return slot.c_str();
}

const char* Utf8ToCodePage(const char* text, std::string locale) {
    static ResultRing<std::string> ring;
    const std::u16string wide = Convert<char, char16_t>(text, CHAR_CODE_UTF8, CHAR_CODE_UTF16LE);
    std::string& slot = ring.Next();
    slot = Convert<char16_t, char>(wide.c_str(), CHAR_CODE_UTF16LE, ResolveCodePage(CodePageOfLocale(locale)));
    return slot.c_str();
}

std::string CodePageToUtf8(const char* text, int* length, std::string locale) {
    static ResultRing<std::string> ring;
    std::string& slot = ring.Next();
    slot = CodePageToUtf8Text(text, locale);
    if (length != nullptr) *length = int(slot.size());
    return slot;
}

std::string CodePageToUtf8KeepCodes(const char* text, std::string locale) {
    if (text[0] == 0 || std::strchr(text, CONTROL_CODE) == nullptr) return CodePageToUtf8(text, nullptr, locale);
    const size_t textBytes = std::strlen(text);
    std::string output;
    std::string pending;
    for (size_t at = 0; at < textBytes;) {
        if (text[at] != CONTROL_CODE) {
            pending.push_back(text[at++]);
            continue;
        }
        const int codeLength = at + 1 < textBytes ? uint8_t(text[at + 1]) : 0;
        if (codeLength > LONGEST_CONTROL_LENGTH) return CodePageToUtf8(text, nullptr, locale);
        if (!pending.empty()) output += CodePageToUtf8(pending.c_str(), nullptr, locale);
        pending.clear();
        // A code cut off by the end of the text keeps what is there.
        const size_t end = std::min(textBytes, at + size_t(codeLength) + 1);
        output.append(text + at, std::max(end, at + 1) - at);
        at = std::max(end, at + 1);
    }
    if (!pending.empty()) output += CodePageToUtf8(pending.c_str(), nullptr, locale);
    static ResultRing<std::string> ring;
    ring.Next() = output;
    return output;
}

bool IsValidUtf8(const char* text) {
    if (text == nullptr) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    while (*bytes != 0) {
        const uint8_t lead = *bytes++;
        int following = 0;
        if (lead < 0x80) following = 0;
        else if ((lead & 0xE0) == 0xC0) following = 1;
        else if ((lead & 0xF0) == 0xE0) following = 2;
        else if ((lead & 0xF8) == 0xF0) following = 3;
        else return false;
        for (int i = 0; i < following; ++i, ++bytes) {
            if ((*bytes & 0xC0) != 0x80) return false;
        }
    }
    return true;
}
