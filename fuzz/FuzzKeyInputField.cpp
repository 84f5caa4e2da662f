// Arbitrary bytes as a key-input field's life: its options and budget, a set
// text, and then a stream of typed units, edit codes, modifier changes and
// clipboard texts to paste. Whatever arrives, the cursor and the selection
// stay inside the text and on character boundaries, the text keeps its
// narrow budget, and no lone surrogate is made from paired input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Headless/TvHeadless.h"
#include "TvChar.h"
#include "TvInput.h"
#include "TvInputString.h"
#include "TvWindow.h"

#include "FuzzByteReader.h"

using namespace Tovix;

namespace {

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// True when position splits a surrogate pair.
bool InsidePair(const KEY_INPUT_FIELD& f, int position) {
    return position > 0 && position < f.Length && IsHigh(f.Text[position - 1]) && IsLow(f.Text[position]);
}

int NarrowLength(const KEY_INPUT_FIELD& f) {
    const int bytes = String_Convert(f.Text, f.Length, CHAR_CODE_UTF16LE, nullptr, 0, DefaultCharFormat);
    return bytes / CharCode_GetUnitSize(DefaultCharFormat) - 1;
}

void Check(const KEY_INPUT_FIELD& f, bool pairedInput) {
    if (f.Length < 0 || f.Length > f.MaxLength || f.Text[f.Length] != 0) std::abort();
    if (f.Cursor < 0 || f.Cursor > f.Length || InsidePair(f, f.Cursor)) std::abort();
    if (f.DrawStart < 0 || f.DrawStart > f.Length) std::abort();
    if ((f.SelectAnchor < 0) != (f.SelectEnd < 0)) std::abort();
    if (f.SelectAnchor > f.Length || f.SelectEnd > f.Length) std::abort();
    if (NarrowLength(f) > f.MaxLength) std::abort();
    if (pairedInput) {
        for (int i = 0; i < f.Length; ++i) {
            if (IsHigh(f.Text[i]) && !(i + 1 < f.Length && IsLow(f.Text[i + 1]))) std::abort();
            if (IsLow(f.Text[i]) && !(i > 0 && IsHigh(f.Text[i - 1]))) std::abort();
        }
    }
}

std::u16string TakeText(FuzzByteReader& input, int units) {
    std::u16string text;
    for (int i = 0; i < units && input.More(); ++i) {
        char16_t unit = char16_t(input.Take(2));
        if (unit == 0) unit = u'0';
        text.push_back(unit);
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzByteReader input{data, size, 0};
    static const int formats[] = {CHAR_CODE_UTF8, CHAR_CODE_SHIFTJIS, CHAR_CODE_UTF16LE};
    const int savedFormat = DefaultCharFormat;
    DefaultCharFormat = formats[input.Take(1) % 3];
    const uint32_t options = input.Take(1);
    const int maxLength = int(input.Take(1) % 40) + 1;
    const int handle = KeyInput_Create(maxLength, options & 1, options & 2 ? 1 : 0, options & 4 ? 1 : 0,
                                       options & 8 ? 1 : 0, options & 16 ? 1 : 0);
    if (handle < 0) std::abort();
    const std::u16string start = TakeText(input, int(input.Take(1) % 48));
    KeyInput_SetString(start.c_str(), handle);
    KeyInput_SetActive(handle);
    // Set text may hold lone surrogates of its own; typed text may not add any.
    bool pairedInput = true;
    for (size_t i = 0; i < start.size(); ++i) {
        if (IsHigh(start[i]) || IsLow(start[i])) pairedInput = false;
    }
    while (input.More()) {
        const uint32_t op = input.Take(1);
        switch (op % 8) {
        case 0:  // modifiers
            Headless_SetKey(0x2A, op & 0x10);
            Headless_SetKey(0x1D, op & 0x20);
            break;
        case 1: {  // clipboard text, then paste
            const std::u16string text = TakeText(input, int(input.Take(1) % 64));
            Clipboard_SetText(text.c_str());
            InputCharBuffer_Stock(0x16);
            break;
        }
        case 2:  // an edit code
            InputCharBuffer_Stock(char16_t(input.Take(1) % 0x20));
            break;
        case 3: {  // a pair
            const uint32_t code = 0x10000 + input.Take(2) % 0x100000;
            InputCharBuffer_Stock(char16_t(0xD800 + ((code - 0x10000) >> 10)));
            InputCharBuffer_Stock(char16_t(0xDC00 + ((code - 0x10000) & 0x3FF)));
            break;
        }
        case 4:  // any unit, lone surrogates included
            InputCharBuffer_Stock(char16_t(input.Take(2)));
            break;
        case 5:  // a pass of the editing
            KeyInput_ProcessFrame();
            break;
        case 6:
            KeyInput_SetActive(handle);  // resumes an ended field
            break;
        default:  // printable ASCII or kana
            InputCharBuffer_Stock(op & 0x80 ? char16_t(0x3042 + op % 80) : char16_t(0x20 + op % 0x5F));
            break;
        }
        if (KeyInput_GetField(handle) == nullptr) std::abort();
        Check(*KeyInput_GetField(handle), pairedInput);
    }
    KeyInput_ProcessFrame();
    Check(*KeyInput_GetField(handle), pairedInput);
    std::string narrow(size_t(maxLength + 1) * 2, '\x7F');
    KeyInput_GetString(narrow.data(), handle);
    KeyInput_Delete(handle);
    InputCharBuffer_Clear();
    Headless_ClearClipboard();
    DefaultCharFormat = savedFormat;
    return 0;
}
