// Windows side of the text input: the input-method messages and what the
// window procedure does with its input messages. Windows builds only.
#pragma once
#include <cstdint>

#include "TvWinAPI.h"

namespace Tovix {

constexpr int IME_COMPOSITION_UNITS = 512;
constexpr int IME_CLAUSE_MAX = 1024;
constexpr int IME_ATTRIBUTE_MAX = 1024;

// What the input method is composing, as the messages last reported it.
struct IME_STATE {
    HIMC SavedContext;  // taken from the window while the input method is off
    char16_t Composition[IME_COMPOSITION_UNITS];
    int CompositionCursor;  // in characters (a surrogate pair counts once)
    uint32_t Clauses[IME_CLAUSE_MAX];
    int ClauseCount;
    uint8_t Attributes[IME_ATTRIBUTE_MAX];
    int AttributeCount;
    CANDIDATELIST* CandidateList;
    int CandidateListSize;
    char16_t SavedComposition[IME_COMPOSITION_UNITS];  // kept across a re-activation
};
extern IME_STATE ImeState;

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
