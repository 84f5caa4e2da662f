/*
 * Builds a text in one walk over the format, putting the next value in place of each %s or %d.
 * FillMessage and FillTemplate share that walk and differ only in the function that prepares a
 * value.
 */
#include "data/MessageFormat.h"

namespace {

constexpr unsigned char FIRST_PRINTABLE = 0x20;
constexpr unsigned char DELETE_BYTE = 0x7F;

template <typename Shown>
std::string Fill(const char* format, std::initializer_list<std::string> values, Shown shown) {
    std::string text;
    auto value = values.begin();
    for (const char* at = format; *at != 0; ++at) {
        const bool conversion = at[0] == '%' && (at[1] == 's' || at[1] == 'd');
        // With no value left a conversion stays as written: "%s: %d" with the one value "a" gives
        // "a: %d". Values left over are dropped, and a % inside a value is not looked at again.
        if (conversion && value != values.end()) {
            text += shown(*value++);
            ++at;
        } else {
            text.push_back(*at);
        }
    }
    return text;
}

std::string ShownValue(const std::string& value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(value.size());
    for (const char c : value) {
        // Unsigned, or the bytes of UTF-8 characters from 0x80 up could compare as negative and be
        // escaped. A line feed, 0x0A, becomes \x0A.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= FIRST_PRINTABLE && byte != DELETE_BYTE) {
            shown.push_back(c);
            continue;
        }
        shown += "\\x";
        shown.push_back(digits[byte >> 4]);
        shown.push_back(digits[byte & 15]);
    }
    return shown;
}

}  // namespace

std::string FillMessage(const char* format, std::initializer_list<std::string> values) {
    return Fill(format, values, ShownValue);
}

std::string FillTemplate(const char* format, std::initializer_list<std::string> values) {
    return Fill(format, values, [](const std::string& value) -> const std::string& { return value; });
}
