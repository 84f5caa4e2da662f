// The library's key-input field behind the string command's text input: the
// field is opened with the text-input font and the input method on, read
// and deleted when the run loop sees the player finish.
#pragma once
#include <cstdint>
#include <string>

// Sets the library's default font for the input line, switches the input
// method on, and opens an active field of at most maxLength characters
// holding the initial text (none when null). The field's handle, or -1
// when no field could be made (the run loop then ends the input at once,
// with nothing typed).
int32_t BeginTextInput(int32_t maxLength, bool cancelAllowed, const std::string* initialText);
// 0 typing, 1 ended, 2 cancelled, -1 no such field.
int32_t TextInputFieldState(int32_t handle);
// The field's text in UTF-8; empty for no such field.
std::string TextInputFieldText(int32_t handle);
void DeleteTextInputField(int32_t handle);
