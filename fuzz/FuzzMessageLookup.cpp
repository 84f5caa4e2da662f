// Arbitrary UTF-16 text as a message key: the search never reads outside the
// key or the table, finds only the row whose key is exactly the text, and
// every lookup yields a terminated text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "lang/MessageLookup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    InterfaceLanguage = int32_t(int8_t(data[0])) % 4;
    std::vector<char16_t> units((size - 1) / 2);
    if (!units.empty()) std::memcpy(units.data(), data + 1, units.size() * 2);
    const std::u16string_view text(units.data(), units.size());
    const MessageKey key = MessageKey::FromText(text);
    if (key.Row() >= 0 && MessageTable[key.Row()].Key != text) std::abort();
    if (std::strlen(LookupMessageText(key)) == 0) std::abort();
    if (LookupMessageTextWide(key)[0] == u'\0') std::abort();
    return 0;
}
