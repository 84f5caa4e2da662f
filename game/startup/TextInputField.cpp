#include "startup/TextInputField.h"

#include <vector>

#include "TvChar.h"
#include "TvInputString.h"
#include "message/GameFonts.h"

namespace {

// The field takes any character: not only single-byte ones, not only
// digits, not only multi-byte ones, and no line feeds (Enter ends it).
constexpr int FIELD_SINGLE_BYTE_ONLY = 0;
constexpr int FIELD_DIGITS_ONLY = 0;
constexpr int FIELD_MULTI_BYTE_ONLY = 0;
constexpr int FIELD_LINE_FEEDS = 0;

}  // namespace

int32_t BeginTextInput(int32_t maxLength, bool cancelAllowed, const std::string* initialText) {
    SetTextInputFont(TextResources);
    Tovix::Ime_SetUseFlag(1);
    const int32_t handle = Tovix::KeyInput_Create(maxLength, cancelAllowed ? 1 : 0, FIELD_SINGLE_BYTE_ONLY,
                                                  FIELD_DIGITS_ONLY, FIELD_MULTI_BYTE_ONLY, FIELD_LINE_FEEDS);
    if (handle < 0) return -1;
    Tovix::KeyInput_SetActive(handle);
    if (initialText != nullptr) Tovix::KeyInput_SetStringChar(initialText->c_str(), handle);
    return handle;
}

int32_t TextInputFieldState(int32_t handle) { return Tovix::KeyInput_GetState(handle); }

std::string TextInputFieldText(int32_t handle) {
    const Tovix::KEY_INPUT_FIELD* field = Tovix::KeyInput_GetField(handle);
    if (field == nullptr) return std::string();
    // The field's maximum counts units of the library's narrow text, plus
    // the terminator; one more zero byte ends the text whatever was written.
    const size_t unit = size_t(Tovix::CharCode_GetUnitSize(Tovix::DefaultCharFormat));
    std::vector<char> buffer((size_t(field->MaxLength) + 1) * (unit > 0 ? unit : 1) + 1, '\0');
    if (Tovix::KeyInput_GetString(buffer.data(), handle) != 0) return std::string();
    return std::string(buffer.data());
}

void DeleteTextInputField(int32_t handle) { Tovix::KeyInput_Delete(handle); }
