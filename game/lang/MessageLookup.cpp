#include "lang/MessageLookup.h"

std::atomic<int32_t> InterfaceLanguage{INTERFACE_LANGUAGE_ENGLISH};

namespace {

constexpr const char ErrorStringUtf8[] = "<ERROR STRING>";
constexpr const char16_t ErrorStringWide[] = u"<ERROR STRING>";

// The row of the key, null when there is none, and the language to take
// from it: one the table has no texts for reads as Japanese, the language
// the keys are written in, so a stray value never silences every message.
const MessageTableRow* FindCurrentRow(MessageKey key, int32_t* language) {
    const int32_t current = InterfaceLanguage.load(std::memory_order_relaxed);
    *language = current == INTERFACE_LANGUAGE_ENGLISH ? INTERFACE_LANGUAGE_ENGLISH : INTERFACE_LANGUAGE_JAPANESE;
    if (key.Row() < 0) return nullptr;
    return &MessageTable[key.Row()];
}

}  // namespace

const char* LookupMessageText(MessageKey key) {
    int32_t language;
    const MessageTableRow* row = FindCurrentRow(key, &language);
    if (row == nullptr) return ErrorStringUtf8;
    return language == INTERFACE_LANGUAGE_JAPANESE ? row->KeyUtf8 : row->EnglishUtf8;
}

const char16_t* LookupMessageTextWide(MessageKey key) {
    int32_t language;
    const MessageTableRow* row = FindCurrentRow(key, &language);
    if (row == nullptr) return ErrorStringWide;
    return language == INTERFACE_LANGUAGE_JAPANESE ? row->Key.data() : row->English;
}
