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
std::basic_string<Destination> Convert(const Source* text, int fromFormat, int toFormat) {
    size_t units = 0;
    while (text[units] != 0) ++units;
    std::vector<Destination> buffer((units + 1) * 4 / sizeof(Destination) + 2, Destination(0));
    String_Convert(text, -1, fromFormat, buffer.data(), buffer.size() * sizeof(Destination), toFormat);
    return std::basic_string<Destination>(buffer.data());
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
