// Reads what the window's input put into the text-input buffer.
#pragma once
#include <string>

#include "TvInputString.h"

// Takes every character from the buffer, in order.
inline std::u16string TakeTypedText() {
    std::u16string text;
    char16_t out[2];
    while (int units = Tovix::InputCharBuffer_Take(out, 1)) text.append(out, size_t(units));
    return text;
}
