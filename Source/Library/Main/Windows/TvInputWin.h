// Windows side of the text input: the input-method messages and what the
// window procedure does with its input messages. Windows builds only.
#pragma once
#include <cstdint>

#include "TvInputString.h"
#include "TvWinAPI.h"

namespace Tovix {

// The Windows part of the input-method state; the composition itself is
// the portable ImeComposition.
struct IME_STATE {
    HIMC SavedContext;  // taken from the window while the input method is off
    char16_t SavedComposition[IME_COMPOSITION_UNITS];  // kept across a re-activation
};
extern IME_STATE ImeState;

// The text services' candidate lists (Windows 7 and later): started and
// stopped with the text input; while they run, the candidate notifications
// of the input context build no list.
void Ime_StartTextServices();
void Ime_StopTextServices();
int Ime_TextServicesRunning();

// The input-method messages (WM_IME_*); the window procedure returns the
// result as it is.
LRESULT Ime_HandleMessage(HWND window, UINT message, WPARAM first, LPARAM second);

// The window procedure's input messages: keys, characters, mouse, wheel,
// touch, device changes, the key-message flags and the input method. Returns
// 1 when *result is the procedure's final answer, 0 when the message goes on
// to the rest of the procedure.
int Window_HandleInputMessage(HWND window, UINT message, WPARAM first, LPARAM second, LRESULT* result);
// Hides or shows the pointer as the cursor rule says.
void Window_ApplyCursorRule();

}  // namespace Tovix
