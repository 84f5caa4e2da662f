// The lookup through which every built-in Japanese message becomes the text
// of the interface language. The rows live in game/lang/MessageRows.tsv; the
// build turns them into constant tables, so a lookup takes no lock, allocates
// nothing, and its result stays valid for the whole run on any thread.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lang/MessageTableKeys.h"

enum : int32_t {
    INTERFACE_LANGUAGE_JAPANESE = 0,
    INTERFACE_LANGUAGE_ENGLISH = 1,
};

// The interface language the lookups read at every call: 0 Japanese,
// 1 English (the value until start-up decides); any other value makes every
// lookup yield "<ERROR STRING>". Atomic because the download worker looks up
// texts while the main thread may change the language.
extern std::atomic<int32_t> InterfaceLanguage;

enum MessageGroup : uint8_t {
    MESSAGE_GROUP_STARTUP,
    MESSAGE_GROUP_GAME_DATA,
    MESSAGE_GROUP_INTERPRETER,
    MESSAGE_GROUP_MAP,
    MESSAGE_GROUP_PICTURE,
    MESSAGE_GROUP_MESSAGE_WINDOW,
};

struct MessageTableRow {
    std::u16string_view Key;  // also the Japanese text; NUL-terminated
    const char* KeyUtf8;
    const char16_t* English;
    const char* EnglishUtf8;
    MessageGroup Group;
    bool WideLookup;  // the key is one the wide lookup serves
};

// Every row in table order.
extern const MessageTableRow MessageTable[MessageTableKeys::RowCount];

// Reached only while a key literal is checked at compile time: a key that
// names no row fails the build here.
void KeyIsNotInTheMessageTable();

// A message key: the Japanese literal itself, checked against the table when
// the caller is compiled, so a mistyped key cannot reach a lookup.
class MessageKey {
public:
    template <size_t N>
    consteval MessageKey(const char16_t (&text)[N]) : row_(MessageTableKeys::FindRow({text, N - 1})) {
        if (row_ < 0) KeyIsNotInTheMessageTable();
    }

    // A key known only at run time; a text that is no key yields
    // "<ERROR STRING>" from both lookups.
    static constexpr MessageKey FromText(std::u16string_view text) { return MessageKey(MessageTableKeys::FindRow(text)); }

    // The table row, or -1 when the text is no key.
    constexpr int32_t Row() const { return row_; }

private:
    explicit constexpr MessageKey(int32_t row) : row_(row) {}
    int32_t row_;
};

// The message as UTF-8 text in the interface language; "<ERROR STRING>" for a
// text that is no key or a language that is neither 0 nor 1.
const char* LookupMessageText(MessageKey key);

// The same as wide (UTF-16) text, for the platform's wide message box.
const char16_t* LookupMessageTextWide(MessageKey key);
