/*
 * Turns a message key into text of the interface language, as UTF-8 or UTF-16; both lookups go
 * through one helper that yields the table row or null, which they answer with the error string.
 */
#include "lang/MessageLookup.h"

std::atomic<int32_t> InterfaceLanguage{INTERFACE_LANGUAGE_ENGLISH};

namespace {

constexpr const char ErrorStringUtf8[] = "<ERROR STRING>";
constexpr const char16_t ErrorStringWide[] = u"<ERROR STRING>";

// The row of the key in the current language, null when there is none.
const MessageTableRow* FindCurrentRow(MessageKey key, int32_t* language) {
    *language = InterfaceLanguage.load(std::memory_order_relaxed);
    if (key.Row() < 0) return nullptr;
    if (*language != INTERFACE_LANGUAGE_JAPANESE && *language != INTERFACE_LANGUAGE_ENGLISH) return nullptr;
    return &MessageTable[key.Row()];
}

}  // namespace

const char* LookupMessageText(MessageKey key) {
    int32_t language;
    const MessageTableRow* row = FindCurrentRow(key, &language);
    if (row == nullptr) return ErrorStringUtf8;
    // Takes the language the helper loaded, not a second load: another thread may change it in
    // between, even to a value the helper would have refused.
    return language == INTERFACE_LANGUAGE_JAPANESE ? row->KeyUtf8 : row->EnglishUtf8;
}

const char16_t* LookupMessageTextWide(MessageKey key) {
    int32_t language;
    const MessageTableRow* row = FindCurrentRow(key, &language);
    if (row == nullptr) return ErrorStringWide;
    return language == INTERFACE_LANGUAGE_JAPANESE ? row->Key.data() : row->English;
}
