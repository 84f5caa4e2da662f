// Typed text: the ring of UTF-16 units that the window's character, edit-key
// and input-method messages fill and the key-input fields read, and the
// input-method flags the window procedure and activation consult.
#pragma once
#include <cstdint>

namespace Tovix {

// One more slot than it holds: full at 1,024 units.
constexpr int INPUT_CHAR_BUFFER_SLOTS = 1025;

struct INPUT_CHAR_BUFFER {
    char16_t Units[INPUT_CHAR_BUFFER_SLOTS];
    int Read, Write;
};
extern INPUT_CHAR_BUFFER InputCharBuffer;

struct INPUT_METHOD_FLAGS {
    int UseSetting;        // the program wants the input method (Ime_SetUseFlag)
    int FieldFlag;         // the active key-input field takes multi-byte text
    int Enabled;           // the main window has its input context
    int Open;              // open status at the last open-status notification
    int Composing;         // between the start and the end of a composition
    int OpenStatusGuard;   // an open-status notification is being handled
    int ReactivationStep;  // 1 to 4: next step of restoring the composition after activation
};
extern INPUT_METHOD_FLAGS InputMethodFlags;

// Start and end of the text input, steps of the library start and end. 0.
int InputCharBuffer_Initialize();
int InputCharBuffer_Terminate();
// Appends one unit; 0, or -1 when the buffer is full (the unit is lost).
int InputCharBuffer_Stock(char16_t unit);
int InputCharBuffer_IsFull();
// Next character into out (one unit, or a surrogate pair), out zeroed first;
// the number of units, 0 when empty or when a lone high surrogate waits for
// its partner. consume 0 peeks.
int InputCharBuffer_Take(char16_t out[2], int consume);
// Empties the buffer after one message pass, and cancels a composition. 0.
int InputCharBuffer_Clear();

// Key-input fields do not exist yet: nothing to delete, and a frame only
// restores the input method's composition after an activation.
int KeyInput_DeleteAll();
int KeyInput_ProcessFrame();
// Characters in the first units of a text (a surrogate pair counts once);
// stops at a 0 unit.
int KeyInput_CountChars(const char16_t* text, int units);

// Input method.
int Ime_SetUseFlag(int flag);
// 1 when the use setting or the active field wants the input method.
int Ime_WantedState();
// Gives the window its input context or takes it away, as the use setting or
// the field flag wants; force applies it even when it seems unchanged.
int Ime_RefreshOpenState(int force);
// Activation of the window: an enabled, open input method gets its
// composition restored by the next frames.
void Ime_OnActivate();

}  // namespace Tovix
