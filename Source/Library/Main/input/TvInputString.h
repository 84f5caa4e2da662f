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

// ---- Key-input field drawing ---------------------------------------------------

// A field drawn at (x, y) with the default font, wrapping at the draw area's
// right edge; scaled draws take the two scales. 0, or -1 for a bad or ended
// field or an empty draw area.
int KeyInput_Draw(int x, int y, int handle, int drawCandidates);
int KeyInput_DrawCore(int x, int y, int scaled, double xScale, double yScale, int handle, int drawCandidates);
// Lays out (draw 0) or draws count units of text (-1: up to its end) from
// (x, y) moved into the draw area; units in [min(selA, selB), max(selA,
// selB)) are drawn selected (selA -1: none). The pen position after the last
// character goes to endX, endY (0, 0 for an empty area). 0.
int KeyInput_DrawText(int x, int y, int scaled, double xScale, double yScale, int lineHeight, const char16_t* text,
                      int count, uint32_t colour, uint32_t edgeColour, int font, uint32_t selBackColour,
                      uint32_t selTextColour, uint32_t selEdgeColour, int selA, int selB, int draw, int* endX,
                      int* endY);
// A box that goes on at the left edge of the next line for the part that
// passes the draw area's right edge.
int KeyInput_DrawCursorBox(int x1, int y1, int x2, int y2, int lineHeight, uint32_t colour, int filled);
// Line height of a font size: the size and three tenths of it, at least 1.
int KeyInput_LineHeight(int size);

// ---- Input-method composition --------------------------------------------------

constexpr int IME_COMPOSITION_UNITS = 512;
constexpr int IME_CLAUSE_MAX = 1024;
constexpr int IME_ATTRIBUTE_MAX = 1024;
constexpr uint8_t IME_ATTRIBUTE_CONVERTING = 1;
// What changed in a composition report (the system's change flags).
constexpr uint32_t IME_CHANGE_COMPOSITION = 0x8;
constexpr uint32_t IME_CHANGE_ATTRIBUTES = 0x10;
constexpr uint32_t IME_CHANGE_CLAUSES = 0x20;
constexpr uint32_t IME_CHANGE_CURSOR = 0x80;
constexpr uint32_t IME_CHANGE_RESULT = 0x800;

// A candidate list block as the system lays it out: this header, an offset
// (from the block's start) per candidate, then the zero-terminated strings.
struct IME_CANDIDATE_LIST_HEADER {
    uint32_t Size, Style, Count, Selection, PageStart, PageSize;
};
constexpr int IME_CANDIDATE_HEADER_BYTES = int(sizeof(IME_CANDIDATE_LIST_HEADER));

struct IME_COMPOSITION_STATE {
    char16_t Text[IME_COMPOSITION_UNITS];  // zero-terminated
    int Cursor;                            // in characters
    uint32_t Clauses[IME_CLAUSE_MAX];      // clause start offsets in units
    int ClauseCount;
    uint8_t Attributes[IME_ATTRIBUTE_MAX];  // one a unit
    int AttributeCount;
    uint8_t* CandidateList;  // a candidate list block, or null
    int CandidateListBytes;
};
extern IME_COMPOSITION_STATE ImeComposition;

// One composition report: the flags say which parts are given. The
// composition text is the one left after a result was taken.
struct IME_COMPOSITION_UPDATE {
    uint32_t Changes;
    const char16_t* Composition;
    int CompositionUnits;
    const char16_t* Result;
    int ResultUnits;
    int CursorUnits;
    const uint32_t* Clauses;
    int ClauseBytes;
    const uint8_t* Attributes;
    int AttributeBytes;
};

void Ime_StartComposition();
void Ime_EndComposition();
// A result goes into the character buffer unit by unit and ends the
// candidate list; a cursor that moves ends it too.
void Ime_ApplyComposition(const IME_COMPOSITION_UPDATE& update);
void Ime_ClearComposition();
// Takes over a candidate list block allocated with Memory_Alloc.
void Ime_SetCandidateList(void* block, int bytes);
void Ime_FreeCandidateList();
// Candidates of the list, read with every offset checked against the block:
// the count the block can hold, and a string (null for one outside it) with
// its units up to its terminator or the block's end.
int Ime_CandidateCount();
int Ime_CandidateSelection();
const char16_t* Ime_CandidateString(int index, int* units);

// Reads candidate index's string: with a null buffer its length in units (-1
// when it cannot be read), else copies at most capacity units; the units
// copied.
using IME_CANDIDATE_READER = int (*)(void* context, int index, char16_t* buffer, int capacity);
// Builds the candidate list from a source that is asked twice (measure, then
// copy): a string grown between the two is cut to its measured size. A
// failed allocation logs and leaves no list.
void Ime_BuildCandidateList(int count, int selection, IME_CANDIDATE_READER reader, void* context);

// Reconversion of field text: the system's request block, a 32-byte header
// and the text behind it.
struct IME_RECONVERSION_HEADER {
    uint32_t Size, Version, StrLen, StrOffset, CompStrLen, CompStrOffset, TargetStrLen, TargetStrOffset;
};
// The bytes the block needs, and the block filled (0, or -1 when it is
// smaller than that).
int Ime_ReconversionBytes(const KEY_INPUT_FIELD* field);
int Ime_FillReconversion(const KEY_INPUT_FIELD* field, void* block, int bytes);
// After the system took the block: its chosen range becomes the selection
// (without one before) and the selection is removed from the field.
void Ime_FinishReconversion(KEY_INPUT_FIELD* field, const void* block);

// The composition laid out for drawing: one block, this header, then the
// line entries, then the character entries.
struct IME_LAYOUT_CHAR {
    int32_t X, Y;
    char16_t Units[3];  // one character and a terminator
    uint16_t UnitCount;
    uint16_t Converting;
    uint16_t Width;
};
// A line that ends with a line feed or a wrap (and the last line).
struct IME_LAYOUT_LINE {
    int32_t EndX;  // relative to the start x
    IME_LAYOUT_CHAR* First;
    int32_t Count;
};
struct IME_LAYOUT {
    int32_t LineCount;
    IME_LAYOUT_LINE* Lines;
    int32_t CharCount;
    IME_LAYOUT_CHAR* Chars;
};

// Lays out the first units of the composition from (x, y) (inside the draw
// area), line by line as a field; with a null layout only counts, and a
// layout block of the counted size is filled given the counts (characters,
// lines) that pass returned. The bytes the layout needs.
int Ime_LayoutComposition(int x, int y, int scaled, double xScale, double yScale, int lineHeight,
                          const int32_t* area, int units, int font, void* layout, int* characters, int* lines);
// The composition at the field cursor (x, y) and, when asked, the candidate
// window of at most maxLines lines. 0, or -1 when the input method is off or
// closed or the layout cannot be allocated.
int KeyInput_DrawIme(int x, int y, int scaled, double xScale, double yScale, int maxLines, int drawCandidates);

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

// What the key-input files share: the unit that breaks a field's text into
// lines, in a named namespace each file brings in by name.
namespace InputShared {
inline constexpr char16_t LINE_FEED = 0x0A;
}  // namespace InputShared

}  // namespace Tovix
