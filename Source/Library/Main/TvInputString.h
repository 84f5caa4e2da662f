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

// ---- Key-input field colours ----------------------------------------------------

constexpr int KEY_INPUT_COLOUR_SLOTS = 23;
constexpr int KEY_INPUT_COLOUR_ARGUMENTS = 17;
constexpr int64_t KEY_INPUT_COLOUR_NOT_GIVEN = -1;

struct KEY_INPUT_COLOURS {
    uint32_t Slot[KEY_INPUT_COLOUR_SLOTS];
    int Set[KEY_INPUT_COLOUR_SLOTS];  // read for slots 7, 12 and 18 only
};
extern KEY_INPUT_COLOURS KeyInputColours;

// Slot 0..22 back to its default; 0, or -1 for another slot.
int KeyInput_InitDefaultColours(int slot);
// The 17 colour arguments (KEY_INPUT_COLOUR_NOT_GIVEN leaves a slot, with the
// documented exceptions); 0.
int KeyInput_SetColours(const int64_t colours[KEY_INPUT_COLOUR_ARGUMENTS]);

// ---- Key-input fields ----------------------------------------------------------

constexpr int KEY_INPUT_FIELD_MAX = 256;
// Longest field: the text and work buffers (4 x maximum + 4 bytes) stay small.
constexpr int KEY_INPUT_MAX_LENGTH = 65535;

struct KEY_INPUT_FIELD {
    int InUse;
    int Check;  // 0..254, the part of the handle that tells a stale one
    int Ended;
    int Cancelled;
    int Length;     // UTF-16 units
    int MaxLength;  // units of the library's narrow encoding
    int SelectAnchor, SelectEnd;  // unit positions, -1 for none
    int DrawStart;
    int Cursor;
    char16_t* Text;  // MaxLength + 1 units, zero-terminated
    char16_t* Work;  // MaxLength + 1 units for narrow-length checks
    int WorkBytes;
    int CancelAllowed, SingleByteOnly, DigitsOnly, MultiByteOnly, LineFeedAllowed;
};

struct KEY_INPUT_STATE {
    KEY_INPUT_FIELD Fields[KEY_INPUT_FIELD_MAX];
    int CheckCounter;
    int ActiveHandle;  // -1: none
};
extern KEY_INPUT_STATE KeyInputState;

// A new empty field; its handle, or -1 (maximum 0 or below, no free field,
// no memory). Maxima above KEY_INPUT_MAX_LENGTH are cut to it.
int KeyInput_Create(int maxLength, int cancelAllowed, int singleByteOnly, int digitsOnly, int multiByteOnly,
                    int lineFeedAllowed);
int KeyInput_Delete(int handle);
int KeyInput_DeleteAll();
// Handle 0 or below: no field active. 0, or -1.
int KeyInput_SetActive(int handle);
// 2 cancelled, 1 ended, 0 editing, -1 bad handle.
int KeyInput_GetState(int handle);
// The text in the narrow encoding; the buffer must hold the field's maximum
// plus one narrow units. 0, or -1.
int KeyInput_GetString(char* buffer, int handle);
// Replaces the text (cut to the field's budget), cursor at the end. 0, or -1.
int KeyInput_SetString(const char16_t* text, int handle);
int KeyInput_SetStringChar(const char* text, int handle);
// The field behind a handle, or null.
KEY_INPUT_FIELD* KeyInput_GetField(int handle);
// Per message pass: the input method's pending steps, then the buffered
// characters applied to the active field. 0, or -1 for a stale active handle.
int KeyInput_ProcessFrame();
void KeyInput_DeleteSelection(KEY_INPUT_FIELD* field);
// 1 first unit of a surrogate pair, 2 its trailing unit, 0 a single unit,
// -1 past the end.
int KeyInput_SurrogateIndex(const char16_t* text, int index);
// Reconversion of field text by the input method: the units it works on (the
// selection, or the whole text), and, once it took them, the range it chose
// (units from the source's start, clamped to the field) made the selection
// when there was none, and the selection removed: the method sends the new
// text back as its result.
void KeyInput_ReconversionRange(const KEY_INPUT_FIELD* field, int* start, int* length);
void KeyInput_FinishReconversion(KEY_INPUT_FIELD* field, int offset, int length);
// 1 for the control characters the edit keys produce.
int KeyInput_IsKeyControlCode(char16_t unit);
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
