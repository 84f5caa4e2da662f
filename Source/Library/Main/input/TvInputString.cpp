/*
 * Queues typed UTF-16 units in a ring buffer and applies them to editable text fields, while
 * switching the input method on or off to suit. InputCharBuffer_Stock fills the buffer; once a
 * pass KeyInput_ProcessFrame takes whole characters out, ApplyCharacter treats each as an edit key
 * or as text, and FinishEdit restores the rules of the field. A field is created, made active,
 * polled with KeyInput_GetState, read and deleted, all through a handle that KeyInput_GetField
 * checks. Only the field in KeyInputState.ActiveHandle receives input. InputMethodFlags joins the
 * library's setting with the wish of the fields, and Ime_RefreshOpenState passes on the result.
 */
#include "TvInputString.h"

#include <cstring>

#include "TvChar.h"
#include "TvHandle.h"
#include "TvInput.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvPlatform.h"
#include "TvWindow.h"

namespace Tovix {

INPUT_CHAR_BUFFER InputCharBuffer;
INPUT_METHOD_FLAGS InputMethodFlags;
// No active field is written as -1, so plain zero initialisation is not enough.
KEY_INPUT_STATE KeyInputState = [] {
    KEY_INPUT_STATE state{};
    state.ActiveHandle = -1;
    return state;
}();

namespace {

// The index wraps to 0 after the last slot.
int NextSlot(int index) { return index + 1 == INPUT_CHAR_BUFFER_SLOTS ? 0 : index + 1; }

// Characters above U+FFFF take two units, a high and then a low one: U+1F600 is D83D DE00.
bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Equal indexes mean an empty buffer; the old units stay in place but cannot be reached.
void ResetBuffer() {
    InputCharBuffer.Read = 0;
    InputCharBuffer.Write = 0;
}

}  // namespace

int InputCharBuffer_Initialize() {
    Log_AddTextUTF16(u"文字コードバッファの初期化を行います... ");
    ResetBuffer();
    // Fields left from an earlier run are freed before the check counter starts again.
    KeyInput_DeleteAll();
    KeyInputState.CheckCounter = 0;
    // The use setting and the enabled state outlive a restart of the library.
    const INPUT_METHOD_FLAGS kept = InputMethodFlags;
    // Deleting the fields may have changed these flags, so the copy is taken after it.
    InputMethodFlags = INPUT_METHOD_FLAGS{};
    InputMethodFlags.UseSetting = kept.UseSetting;
    InputMethodFlags.Enabled = kept.Enabled;
    Ime_FreeCandidateList();
    ImeComposition = IME_COMPOSITION_STATE{};
    ImePlatform_StartUp();
    for (int slot = 0; slot < KEY_INPUT_COLOUR_SLOTS; ++slot) KeyInput_InitDefaultColours(slot);
    Log_AddTextUTF16(u"完了しました\n");
    return 0;
}

int InputCharBuffer_Terminate() {
    ImePlatform_ShutDown();
    Ime_FreeCandidateList();
    return 0;
}

// One slot always stays free. Without it a full buffer would have equal indexes and look empty.
int InputCharBuffer_IsFull() { return NextSlot(InputCharBuffer.Write) == InputCharBuffer.Read ? 1 : 0; }

// A unit that does not fit is refused with -1, and what is already waiting stays.
int InputCharBuffer_Stock(char16_t unit) {
    if (InputCharBuffer_IsFull()) return -1;
    InputCharBuffer.Units[InputCharBuffer.Write] = unit;
    InputCharBuffer.Write = NextSlot(InputCharBuffer.Write);
    return 0;
}

// Returns the number of units in the next character, 0 when none is complete. Without consume it
// is a peek: the local index passes over stray surrogates while the buffer stays as it is.
int InputCharBuffer_Take(char16_t out[2], int consume) {
    out[0] = 0;
    out[1] = 0;
    int read = InputCharBuffer.Read;
    for (;;) {
        if (read == InputCharBuffer.Write) break;
        const char16_t unit = InputCharBuffer.Units[read];
        const int partner = NextSlot(read);
        if (IsHighSurrogate(unit)) {
            // A high surrogate waits for its partner; paired with anything
            // else it is dropped.
            if (partner == InputCharBuffer.Write) break;
            if (IsLowSurrogate(InputCharBuffer.Units[partner])) {
                out[0] = unit;
                out[1] = InputCharBuffer.Units[partner];
                if (consume) InputCharBuffer.Read = NextSlot(partner);
                return 2;
            }
            // Only the lone high surrogate is dropped; the unit after it is examined next, so D83D
            // followed by A yields A.
            read = partner;
            if (consume) InputCharBuffer.Read = read;
            continue;
        }
        if (IsLowSurrogate(unit)) {  // a trailing unit without its lead
            read = partner;
            if (consume) InputCharBuffer.Read = read;
            continue;
        }
        out[0] = unit;
        if (consume) InputCharBuffer.Read = partner;
        return 1;
    }
    return 0;
}

int InputCharBuffer_Clear() {
    // Characters already on their way are dropped with the rest.
    if (WindowState.MainWindow != nullptr) System_PumpMessagesCore();
    // The reset has to follow the message pass, which may itself add characters.
    ResetBuffer();
    // Text still being composed belongs to the input too, so it is cancelled when the input method
    // is on and open.
    if (WindowState.MainWindow != nullptr && InputMethodFlags.Enabled && InputMethodFlags.Open) {
        ImePlatform_CancelComposition();
        ImeComposition.Text[0] = 0;
    }
    return 0;
}

// A pair counts as one character and so does a lone surrogate. Three units A, D83D, DE00 give 2. A
// pair cut by the limit counts as one.
int KeyInput_CountChars(const char16_t* text, int units) {
    int characters = 0;
    for (int i = 0; i < units && text[i] != 0; ++i) {
        if (IsHighSurrogate(text[i]) && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
        ++characters;
    }
    return characters;
}

// ---- Key-input fields ----------------------------------------------------------

namespace {

constexpr int KEY_INPUT_HANDLE_TYPE = 9;
constexpr int HANDLE_INDEX_MASK = 0x3FFFF;
// Check numbers run from 0 to 254, so each fits the 8 bits that KeyInput_GetField compares.
constexpr int CHECK_VALUE_LAST = 254;

using InputShared::LINE_FEED;
// Edit keys travel through the same buffer as text, as units below 0x20. ApplyCharacter tells them
// apart by value.
enum EDIT_CODE : char16_t {
    EDIT_SELECT_ALL = 0x01,
    EDIT_COPY = 0x03,
    EDIT_BACKSPACE = 0x08,
    EDIT_TAB = 0x09,
    EDIT_ENTER = 0x0D,
    EDIT_DELETE = 0x10,
    EDIT_PAGE_DOWN = 0x15,
    EDIT_PASTE = 0x16,
    EDIT_PAGE_UP = 0x17,
    EDIT_CUT = 0x18,
    EDIT_END = 0x19,
    EDIT_HOME = 0x1A,
    EDIT_ESCAPE = 0x1B,
    EDIT_RIGHT = 0x1C,
    EDIT_LEFT = 0x1D,
    EDIT_UP = 0x1E,
    EDIT_DOWN = 0x1F,
};
constexpr int KEY_LEFT_SHIFT = 0x2A, KEY_RIGHT_SHIFT = 0x36, KEY_LEFT_CONTROL = 0x1D, KEY_RIGHT_CONTROL = 0x9D;

// The index fills the low bits, the check number sits above it and the type above that.
// KeyInput_GetField takes them apart with the same shifts.
int MakeHandle(int index, int check) {
    return index | check << HANDLE_CHECK_SHIFT | KEY_INPUT_HANDLE_TYPE << HANDLE_TYPE_SHIFT;
}

// Modifiers come straight from the key table: a key query could wait for the
// window to become active, and this runs inside the message pass.
bool KeyHeld(int code) { return (InputState.KeyTable[code] & 0x80) != 0; }
bool ShiftHeld() { return KeyHeld(KEY_LEFT_SHIFT) || KeyHeld(KEY_RIGHT_SHIFT); }
bool ControlHeld() { return KeyHeld(KEY_LEFT_CONTROL) || KeyHeld(KEY_RIGHT_CONTROL); }

// Units of the library's narrow encoding that these UTF-16 units become.
int NarrowUnits(const char16_t* text, int units) {
    if (units <= 0) return 0;
    // The call without an output buffer only measures.
    const int bytes = String_Convert(text, units, CHAR_CODE_UTF16LE, nullptr, 0, DefaultCharFormat);
    const int unitBytes = CharCode_GetUnitSize(DefaultCharFormat);
    // The measured size includes the terminator, so one unit is taken off; a failed conversion
    // counts as 0.
    return bytes <= 0 || unitBytes <= 0 ? 0 : bytes / unitBytes - 1;
}

// An index below 0 or at the last unit gives false, so callers may pass Cursor - 1 without a test.
bool IsPairAt(const char16_t* text, int length, int index) {
    return index >= 0 && index + 1 < length && IsHighSurrogate(text[index]) && IsLowSurrogate(text[index + 1]);
}

// Gives the width of the character before the position, so moves and deletions never stop inside a
// pair.
int StepBack(const KEY_INPUT_FIELD& f, int position) {
    return position > 1 && IsPairAt(f.Text, f.Length, position - 2) ? 2 : 1;
}

int StepForward(const KEY_INPUT_FIELD& f, int position) { return IsPairAt(f.Text, f.Length, position) ? 2 : 1; }

int LineStart(const KEY_INPUT_FIELD& f, int position) {
    while (position > 0 && f.Text[position - 1] != LINE_FEED) --position;
    return position;
}

// Stops on the line feed itself, or at Length on the last line.
int LineEnd(const KEY_INPUT_FIELD& f, int position) {
    while (position < f.Length && f.Text[position] != LINE_FEED) ++position;
    return position;
}

// Columns count characters, not units, so a line with pairs lines up with one without.
int ColumnOf(const KEY_INPUT_FIELD& f, int position) {
    const int start = LineStart(f, position);
    return KeyInput_CountChars(f.Text + start, position - start);
}

// A line shorter than the column ends the walk at its line feed or at the end of the text.
int PositionAtColumn(const KEY_INPUT_FIELD& f, int lineStart, int column) {
    int position = lineStart;
    for (int i = 0; i < column && position < f.Length && f.Text[position] != LINE_FEED; ++i) {
        position += StepForward(f, position);
    }
    return position;
}

void ClearSelection(KEY_INPUT_FIELD& f) {
    f.SelectAnchor = -1;
    f.SelectEnd = -1;
}

// Position 0 is a valid anchor, so no selection has to be -1.
bool HasSelection(const KEY_INPUT_FIELD& f) { return f.SelectAnchor >= 0; }

void KeepDrawStartInText(KEY_INPUT_FIELD& f) {
    if (f.DrawStart > f.Length) f.DrawStart = f.Length;
}

// Moves the cursor under the selection rule of the movement keys.
void MoveCursor(KEY_INPUT_FIELD& f, int position, bool shift) {
    // The first shifted move anchors the selection at the old cursor. From 3, Shift+Left gives
    // anchor 3 and end 2, so users of the selection must sort its ends.
    if (shift) {
        if (!HasSelection(f)) f.SelectAnchor = f.Cursor;
        f.SelectEnd = position;
    } else {
        ClearSelection(f);
    }
    f.Cursor = position;
}

// The range must lie inside the text. Cursor, selection and draw start are left to the caller.
void RemoveUnits(KEY_INPUT_FIELD& f, int at, int count) {
    std::memmove(f.Text + at, f.Text + at + count, sizeof(char16_t) * size_t(f.Length - at - count));
    f.Length -= count;
    f.Text[f.Length] = 0;
}

// The text is kept. Clearing the active handle means later passes give this field no input until
// it is activated again.
void EndEditing(KEY_INPUT_FIELD& f, bool cancelled) {
    f.Ended = 1;
    if (cancelled) f.Cancelled = 1;
    KeyInputState.ActiveHandle = -1;
}

// The extra unit holds the terminating zero. If the allocation fails, nothing is copied.
void CopySelection(const KEY_INPUT_FIELD& f) {
    if (!HasSelection(f)) return;
    const int low = f.SelectAnchor < f.SelectEnd ? f.SelectAnchor : f.SelectEnd;
    const int high = f.SelectAnchor < f.SelectEnd ? f.SelectEnd : f.SelectAnchor;
    auto* copy = static_cast<char16_t*>(Memory_Alloc(sizeof(char16_t) * size_t(high - low + 1), __FILE__, __LINE__));
    if (copy == nullptr) return;
    std::memcpy(copy, f.Text + low, sizeof(char16_t) * size_t(high - low));
    copy[high - low] = 0;
    Clipboard_SetText(copy);
    Memory_Free(copy);
}

int FreeBufferUnits() {
    // Adding the slot count keeps the difference positive after a wrap: with Write at 2 and Read
    // at 5, all but 3 slots are used and 2 can still be filled.
    const int used = (InputCharBuffer.Write - InputCharBuffer.Read + INPUT_CHAR_BUFFER_SLOTS) % INPUT_CHAR_BUFFER_SLOTS;
    return INPUT_CHAR_BUFFER_SLOTS - 1 - used;
}

// Pasted text goes through the character buffer, so this pass inserts it.
void Paste(const KEY_INPUT_FIELD& f) {
    const int bytes = Clipboard_GetText(nullptr);
    if (bytes <= 0) return;
    // One unit more than the reported size, so that a terminator can always be written.
    const size_t units = size_t(bytes) / sizeof(char16_t) + 1;
    auto* text = static_cast<char16_t*>(Memory_AllocZeroed(units * sizeof(char16_t), __FILE__, __LINE__));
    if (text == nullptr) return;
    if (Clipboard_GetText(text) == 0) {
        // The loop stops only at a zero, and looks one unit ahead for pairs, so the last unit is
        // forced to 0.
        text[units - 1] = 0;
        for (size_t i = 0; text[i] != 0; ++i) {
            const char16_t unit = text[i];
            if ((unit == 13 || unit == 10) && !f.LineFeedAllowed) continue;
            // Other control units would act as edit keys: a pasted Ctrl+V
            // would paste again for ever, a pasted Escape cancel.
            if (unit < 0x20 && unit != 13 && unit != 10) continue;
            if (IsHighSurrogate(unit) && IsLowSurrogate(text[i + 1])) {
                // A pair goes in whole or not at all.
                if (FreeBufferUnits() >= 2) {
                    InputCharBuffer_Stock(unit);
                    InputCharBuffer_Stock(text[i + 1]);
                }
                ++i;
                continue;
            }
            // Pasted units queue behind those already waiting, and what finds the buffer full is
            // dropped.
            InputCharBuffer_Stock(unit);
        }
    }
    Memory_Free(text);
}

// A selection is deleted as a whole and no further character goes with it.
void Backspace(KEY_INPUT_FIELD& f) {
    if (HasSelection(f)) {
        KeyInput_DeleteSelection(&f);
        return;
    }
    if (f.Cursor == 0) return;
    const int count = StepBack(f, f.Cursor);
    const char16_t removed = f.Text[f.Cursor - count];
    RemoveUnits(f, f.Cursor - count, count);
    f.Cursor -= count;
    KeepDrawStartInText(f);
    // Removing a line feed joins two lines, so a draw start at or after the cursor goes back to
    // the start of its line.
    if (removed == LINE_FEED && f.Cursor <= f.DrawStart && f.DrawStart > 0) f.DrawStart = LineStart(f, f.DrawStart);
}

void DeleteForward(KEY_INPUT_FIELD& f, bool shift) {
    if (HasSelection(f)) {
        // Shift+Delete cuts: the copy must be made before the selection is gone.
        if (shift) CopySelection(f);
        KeyInput_DeleteSelection(&f);
        return;
    }
    if (f.Cursor >= f.Length) return;
    RemoveUnits(f, f.Cursor, StepForward(f, f.Cursor));
    KeepDrawStartInText(f);
}

void MoveLeft(KEY_INPUT_FIELD& f, bool shift) {
    if (f.Cursor == 0) return;
    const int position = f.Cursor - StepBack(f, f.Cursor);
    const bool passedLineFeed = f.Text[position] == LINE_FEED;
    MoveCursor(f, position, shift);
    // Stepping back over a line feed enters the line above, and the draw start follows when it
    // would lie beyond the cursor.
    if (passedLineFeed && f.Cursor <= f.DrawStart) f.DrawStart = LineStart(f, f.Cursor);
}

// Keeps the column. In a first line of abcd and a second of xy, the cursor at 7 has column 2 and
// moves to position 2.
void MoveUp(KEY_INPUT_FIELD& f, bool shift) {
    if (f.Cursor == 0) return;
    const int start = LineStart(f, f.Cursor);
    int position;
    if (f.Cursor == start) {
        // start - 1 is the line feed that ends the line above, so LineStart from there finds the
        // start of that line.
        position = LineStart(f, start - 1);
    } else if (start == 0) {
        // The first line has nothing above it: the cursor stays, and only an unshifted key drops
        // the selection.
        if (!shift) ClearSelection(f);
        return;
    } else {
        position = PositionAtColumn(f, LineStart(f, start - 1), ColumnOf(f, f.Cursor));
    }
    MoveCursor(f, position, shift);
    if (f.DrawStart > f.Cursor) f.DrawStart = f.Cursor;
}

// The mirror of MoveUp. With abcd above xy, column 3 does not exist below, so the cursor stops at
// the end of xy.
void MoveDown(KEY_INPUT_FIELD& f, bool shift) {
    if (f.Cursor >= f.Length) return;
    const int end = LineEnd(f, f.Cursor);
    if (end == f.Length) {
        if (!shift) ClearSelection(f);
        return;
    }
    MoveCursor(f, PositionAtColumn(f, end + 1, ColumnOf(f, f.Cursor)), shift);
}

// Needs a text that is not empty; callers test Length first.
void RemoveLastCharacter(KEY_INPUT_FIELD& f) {
    const int last = StepBack(f, f.Length);
    RemoveUnits(f, f.Length - last, last);
    if (f.Cursor > f.Length) f.Cursor = f.Length;
}

// Removing units between two lone surrogates of a set text can join them
// into a pair that converts longer, and put the cursor between its halves.
// Every edit ends inside the budget with the cursor on a character: at the
// start of a pair it would split.
void FinishEdit(KEY_INPUT_FIELD& f) {
    while (f.Length > 0 && NarrowUnits(f.Text, f.Length) > f.MaxLength) RemoveLastCharacter(f);
    // Moving back one unit puts the cursor in front of the pair.
    if (IsPairAt(f.Text, f.Length, f.Cursor - 1)) --f.Cursor;
    KeepDrawStartInText(f);
}

// A minus is taken only with the cursor at 0, and a point only while the text has none.
bool DigitAccepted(const KEY_INPUT_FIELD& f, char16_t unit) {
    if (unit >= u'0' && unit <= u'9') return true;
    if (unit == u'-') return f.Cursor == 0;
    if (unit == u'.') {
        for (int i = 0; i < f.Length; ++i) {
            if (f.Text[i] == u'.') return false;
        }
        return true;
    }
    return false;
}

void Insert(KEY_INPUT_FIELD& f, const char16_t* units, int count) {
    // The selection goes before the checks, so DigitAccepted sees the text that will remain, and a
    // refused character has still replaced it with nothing.
    KeyInput_DeleteSelection(&f);
    if (f.DigitsOnly && (count != 1 || !DigitAccepted(f, units[0]))) return;
    const int characterUnits = NarrowUnits(units, count);
    // Width is judged in the narrow encoding: a character that converts to one unit counts as
    // single-byte.
    if (f.SingleByteOnly && characterUnits != 1) return;
    if (f.MultiByteOnly && characterUnits == 1) return;
    // A full field keeps the new character and loses its end; the buffer
    // itself holds no more than the maximum in UTF-16 units either. The
    // narrow length is measured on the whole text each time: lone surrogates
    // of a set text do not add up unit by unit.
    while (NarrowUnits(f.Text, f.Length) + characterUnits > f.MaxLength || f.Cursor + count > f.MaxLength ||
           f.Length + count > f.MaxLength) {
        // A character that does not fit even an empty field is refused, such as a pair when the
        // maximum is 1.
        if (f.Length == 0) return;
        // With a maximum of 3, typing X at the end of abc gives abX, and typing it after a gives
        // aXb.
        RemoveLastCharacter(f);
    }
    // The extra unit moves the terminator along with the tail.
    std::memmove(f.Text + f.Cursor + count, f.Text + f.Cursor, sizeof(char16_t) * size_t(f.Length - f.Cursor + 1));
    std::memcpy(f.Text + f.Cursor, units, sizeof(char16_t) * size_t(count));
    f.Cursor += count;
    f.Length += count;
    // Next to a lone surrogate the new character may change how the text
    // converts: the budget is checked once more on the result.
    while (f.Length > 0 && NarrowUnits(f.Text, f.Length) > f.MaxLength) RemoveLastCharacter(f);
    KeepDrawStartInText(f);
}

void ApplyCharacter(KEY_INPUT_FIELD& f, const char16_t* units, int count) {
    const bool shift = ShiftHeld(), control = ControlHeld();
    // The first unit decides. A pair begins with a high surrogate, so it can never match an edit
    // code.
    switch (units[0]) {
    case EDIT_COPY: CopySelection(f); return;
    case EDIT_BACKSPACE: Backspace(f); return;
    case EDIT_DELETE: DeleteForward(f, shift); return;
    case EDIT_PASTE: Paste(f); return;
    case EDIT_CUT:
        CopySelection(f);
        KeyInput_DeleteSelection(&f);
        return;
    case EDIT_END:
        MoveCursor(f, control ? f.Length : LineEnd(f, f.Cursor), shift);
        return;
    case EDIT_HOME:
        // At the very start a plain Home does nothing, so an existing selection stays.
        if (!control && f.Cursor == 0) return;
        MoveCursor(f, control ? 0 : LineStart(f, f.Cursor), shift);
        return;
    case EDIT_RIGHT:
        if (f.Cursor < f.Length) MoveCursor(f, f.Cursor + StepForward(f, f.Cursor), shift);
        return;
    case EDIT_LEFT: MoveLeft(f, shift); return;
    case EDIT_UP: MoveUp(f, shift); return;
    case EDIT_DOWN: MoveDown(f, shift); return;
    case EDIT_ENTER:
        // Enter is text in a field with line feeds and ends the editing in any other.
        if (f.LineFeedAllowed) {
            const char16_t lineFeed = LINE_FEED;
            Insert(f, &lineFeed, 1);
        } else {
            EndEditing(f, false);
        }
        return;
    case EDIT_ESCAPE:
        if (f.CancelAllowed) EndEditing(f, true);
        return;
    // Tab, select-all and the page keys mean nothing in a field.
    case EDIT_TAB:
    case EDIT_SELECT_ALL:
    case EDIT_PAGE_DOWN:
    case EDIT_PAGE_UP:
        return;
    default: Insert(f, units, count); return;
    }
}

void ReleaseField(KEY_INPUT_FIELD& f) {
    // Work points into the same block as Text, so it must not be freed by itself.
    if (f.Text != nullptr) Memory_Free(f.Text);
    f = KEY_INPUT_FIELD{};
}

bool AnyFieldInUse() {
    for (const KEY_INPUT_FIELD& f : KeyInputState.Fields) {
        if (f.InUse) return true;
    }
    return false;
}

void RunImeReactivation() {
    if (InputMethodFlags.ReactivationStep == 0) return;
    // A reactivation runs all its steps within one pass.
    for (; InputMethodFlags.ReactivationStep >= 1 && InputMethodFlags.ReactivationStep <= 4;
         ++InputMethodFlags.ReactivationStep) {
        ImePlatform_ReactivationStep(InputMethodFlags.ReactivationStep);
    }
    // The range test can end the loop above 4, so the step is put back to 0, which means nothing
    // is due.
    InputMethodFlags.ReactivationStep = 0;
}

}  // namespace

// Every public call on a field comes through here. A handle of a deleted field fails on InUse, or
// on the check number once the slot is used again, until the counter has come round after 255
// creations.
KEY_INPUT_FIELD* KeyInput_GetField(int handle) {
    if (handle < 0 || (handle >> HANDLE_TYPE_SHIFT) != KEY_INPUT_HANDLE_TYPE) return nullptr;
    const int index = handle & HANDLE_INDEX_MASK;
    if (index >= KEY_INPUT_FIELD_MAX) return nullptr;
    KEY_INPUT_FIELD& f = KeyInputState.Fields[index];
    if (!f.InUse || f.Check != ((handle >> HANDLE_CHECK_SHIFT) & 0xFF)) return nullptr;
    return &f;
}

int KeyInput_Create(int maxLength, int cancelAllowed, int singleByteOnly, int digitsOnly, int multiByteOnly,
                    int lineFeedAllowed) {
    if (maxLength <= 0) return -1;
    // A longer maximum is cut to the limit, not refused.
    if (maxLength > KEY_INPUT_MAX_LENGTH) maxLength = KEY_INPUT_MAX_LENGTH;
    int index = 0;
    while (index < KEY_INPUT_FIELD_MAX && KeyInputState.Fields[index].InUse) ++index;
    if (index == KEY_INPUT_FIELD_MAX) return -1;
    // One block holds two buffers of maxLength + 1 units. A maximum of 10 takes 44 bytes: Text has
    // units 0..10 and Work starts at unit 11 with 22 bytes.
    const size_t bytes = 4 * size_t(maxLength) + 4;
    auto* block = static_cast<char16_t*>(Memory_AllocZeroed(bytes, __FILE__, __LINE__));
    if (block == nullptr) return -1;
    KEY_INPUT_FIELD& f = KeyInputState.Fields[index];
    f = KEY_INPUT_FIELD{};
    f.InUse = 1;
    f.Check = KeyInputState.CheckCounter;
    KeyInputState.CheckCounter = KeyInputState.CheckCounter >= CHECK_VALUE_LAST ? 0 : KeyInputState.CheckCounter + 1;
    f.MaxLength = maxLength;
    // The cleared record has its anchor at 0, which would count as a selection.
    ClearSelection(f);
    f.Text = block;
    f.Work = block + maxLength + 1;
    f.WorkBytes = 2 * maxLength + 2;
    f.CancelAllowed = cancelAllowed;
    f.SingleByteOnly = singleByteOnly;
    f.DigitsOnly = digitsOnly;
    f.MultiByteOnly = multiByteOnly;
    f.LineFeedAllowed = lineFeedAllowed;
    // A field that takes more than single-byte characters asks for the input method.
    InputMethodFlags.FieldFlag = singleByteOnly == 0 ? 1 : 0;
    Ime_RefreshOpenState(0);
    // Characters typed before the field existed are dropped. The field is not active yet;
    // KeyInput_SetActive does that.
    InputCharBuffer_Clear();
    return MakeHandle(index, f.Check);
}

int KeyInput_Delete(int handle) {
    KEY_INPUT_FIELD* f = KeyInput_GetField(handle);
    if (f == nullptr) return -1;
    ReleaseField(*f);
    if (KeyInputState.ActiveHandle == handle) KeyInputState.ActiveHandle = -1;
    // While another field remains, the flag keeps its value; only the last deletion withdraws the
    // wish.
    if (!AnyFieldInUse()) {
        InputMethodFlags.FieldFlag = 0;
        Ime_RefreshOpenState(0);
    }
    return 0;
}

int KeyInput_DeleteAll() {
    for (int i = 0; i < KEY_INPUT_FIELD_MAX; ++i) {
        const KEY_INPUT_FIELD& f = KeyInputState.Fields[i];
        // The handle is rebuilt from the slot and its check number, so the normal deletion path
        // can be used.
        if (f.InUse) KeyInput_Delete(MakeHandle(i, f.Check));
    }
    KeyInputState.ActiveHandle = -1;
    return 0;
}

int KeyInput_SetActive(int handle) {
    KEY_INPUT_FIELD* f = nullptr;
    // A handle of 0 or below means that no field is to be active.
    if (handle > 0) {
        f = KeyInput_GetField(handle);
        if (f == nullptr) return -1;
        // The field being edited is left alone, so a repeated call loses neither its selection nor
        // waiting characters.
        if (handle == KeyInputState.ActiveHandle && !f->Ended) return 0;
    }
    if (KeyInputState.ActiveHandle != -1) {
        KEY_INPUT_FIELD* active = KeyInput_GetField(KeyInputState.ActiveHandle);
        if (active == nullptr) return -1;
        // The field that loses the input keeps its text and gives up only its selection.
        ClearSelection(*active);
    }
    if (f == nullptr) {
        KeyInputState.ActiveHandle = -1;
        InputMethodFlags.FieldFlag = 0;
        Ime_RefreshOpenState(0);
        return 0;
    }
    // Without this, characters typed for something else would land in the newly active field.
    InputCharBuffer_Clear();
    KeyInputState.ActiveHandle = handle;
    // An ended field can be edited again with its old text.
    f->Ended = 0;
    f->Cancelled = 0;
    InputMethodFlags.FieldFlag = f->SingleByteOnly == 0 ? 1 : 0;
    Ime_RefreshOpenState(0);
    return 0;
}

int KeyInput_GetState(int handle) {
    const KEY_INPUT_FIELD* f = KeyInput_GetField(handle);
    if (f == nullptr) return -1;
    // Cancelling sets Ended as well, so it has to be tested first.
    if (f->Cancelled) return 2;
    return f->Ended ? 1 : 0;
}

int KeyInput_GetString(char* buffer, int handle) {
    const KEY_INPUT_FIELD* f = KeyInput_GetField(handle);
    if (f == nullptr) return -1;
    // The buffer must have room for the maximum plus a terminator, in units of the library's
    // encoding, whatever the present length is.
    const size_t bytes = size_t(f->MaxLength + 1) * size_t(CharCode_GetUnitSize(DefaultCharFormat));
    String_Convert(f->Text, f->Length, CHAR_CODE_UTF16LE, buffer, bytes, DefaultCharFormat);
    return 0;
}

int KeyInput_SetString(const char16_t* text, int handle) {
    KEY_INPUT_FIELD* f = KeyInput_GetField(handle);
    if (f == nullptr) return -1;
    int length = 0;
    if (text != nullptr) {
        while (length < f->MaxLength && text[length] != 0) ++length;
        // A pair is never cut in half.
        if (length > 0 && length == f->MaxLength && IsHighSurrogate(text[length - 1]) && IsLowSurrogate(text[length])) {
            --length;
        }
        std::memcpy(f->Text, text, sizeof(char16_t) * size_t(length));
    }
    // A null text arrives here with length 0 and empties the field.
    f->Text[length] = 0;
    f->Length = length;
    // The narrow form must fit the maximum too, as typed text does.
    while (f->Length > 0 && NarrowUnits(f->Text, f->Length) > f->MaxLength) RemoveLastCharacter(*f);
    f->Cursor = f->Length;
    ClearSelection(*f);
    KeepDrawStartInText(*f);
    return 0;
}

int KeyInput_SetStringChar(const char* text, int handle) {
    if (KeyInput_GetField(handle) == nullptr) return -1;
    if (text == nullptr) return KeyInput_SetString(nullptr, handle);
    // Text already in UTF-16 needs no conversion, only another pointer type.
    if (DefaultCharFormat == CHAR_CODE_UTF16LE) return KeyInput_SetString(reinterpret_cast<const char16_t*>(text), handle);
    // The first conversion measures and the second fills; a size of 0 or less is an error.
    const int bytes = String_Convert(text, -1, DefaultCharFormat, nullptr, 0, CHAR_CODE_UTF16LE);
    if (bytes <= 0) return -1;
    auto* wide = static_cast<char16_t*>(Memory_AllocZeroed(size_t(bytes) + sizeof(char16_t), __FILE__, __LINE__));
    if (wide == nullptr) return -1;
    String_Convert(text, -1, DefaultCharFormat, wide, size_t(bytes), CHAR_CODE_UTF16LE);
    const int result = KeyInput_SetString(wide, handle);
    Memory_Free(wide);
    return result;
}

void KeyInput_DeleteSelection(KEY_INPUT_FIELD* f) {
    if (!HasSelection(*f)) return;
    int low = f->SelectAnchor < f->SelectEnd ? f->SelectAnchor : f->SelectEnd;
    int high = f->SelectAnchor < f->SelectEnd ? f->SelectEnd : f->SelectAnchor;
    // The text may have become shorter since the selection was made, so both ends are brought
    // inside it before the removal.
    low = low < 0 ? 0 : low > f->Length ? f->Length : low;
    high = high < low ? low : high > f->Length ? f->Length : high;
    RemoveUnits(*f, low, high - low);
    f->Cursor = low;
    ClearSelection(*f);
    // Called here as well as in the frame loop, because reconversion deletes a selection outside
    // that loop.
    FinishEdit(*f);
}

void KeyInput_ReconversionRange(const KEY_INPUT_FIELD* f, int* start, int* length) {
    // Without a selection the whole text is offered.
    if (!HasSelection(*f)) {
        *start = 0;
        *length = f->Length;
        return;
    }
    const int low = f->SelectAnchor < f->SelectEnd ? f->SelectAnchor : f->SelectEnd;
    const int high = f->SelectAnchor < f->SelectEnd ? f->SelectEnd : f->SelectAnchor;
    *start = low < 0 ? 0 : low > f->Length ? f->Length : low;
    *length = (high > f->Length ? f->Length : high) - *start;
    if (*length < 0) *length = 0;
}

void KeyInput_FinishReconversion(KEY_INPUT_FIELD* f, int offset, int length) {
    if (!HasSelection(*f)) {
        // The method writes the range; it may be anything.
        offset = offset < 0 ? 0 : offset > f->Length ? f->Length : offset;
        // Comparing with the rest of the text avoids adding two unchecked numbers, which could
        // overflow.
        length = length < 0 ? 0 : length > f->Length - offset ? f->Length - offset : length;
        // Never half a pair at either end.
        if (offset > 0 && IsPairAt(f->Text, f->Length, offset - 1)) {
            // The end stays where it was while the start moves back: offset 1 and length 1 inside
            // a leading pair become 0 and 2.
            --offset;
            ++length;
        }
        if (IsPairAt(f->Text, f->Length, offset + length - 1)) ++length;
        // The range is made a selection so that one path does the removal and leaves the cursor
        // where the new text goes.
        f->SelectAnchor = offset;
        f->SelectEnd = offset + length;
        f->Cursor = offset;
    }
    KeyInput_DeleteSelection(f);
}

// Walks from the start by characters. For A, a pair and B, indexes 1, 2 and 3 give 1, 2 and 0, and
// index 4 gives -1.
int KeyInput_SurrogateIndex(const char16_t* text, int index) {
    int i = 0;
    while (i < index) {
        if (text[i] == 0) return -1;
        i += IsHighSurrogate(text[i]) && IsLowSurrogate(text[i + 1]) ? 2 : 1;
    }
    // A step of 2 went past the index, so it names the second half of a pair.
    if (i > index) return 2;
    if (text[i] == 0) return -1;
    return IsHighSurrogate(text[i]) && IsLowSurrogate(text[i + 1]) ? 1 : 0;
}

// Covers the movement keys and Delete; Backspace, Tab, Enter and Escape give 0.
int KeyInput_IsKeyControlCode(char16_t unit) {
    switch (unit) {
    case EDIT_DELETE:
    case EDIT_LEFT:
    case EDIT_RIGHT:
    case EDIT_UP:
    case EDIT_DOWN:
    case EDIT_HOME:
    case EDIT_END:
    case EDIT_PAGE_UP:
    case EDIT_PAGE_DOWN:
        return 1;
    default:
        return 0;
    }
}

int KeyInput_ProcessFrame() {
    // Comes before the field tests, so a pending reactivation runs even when no field is active.
    RunImeReactivation();
    if (KeyInputState.ActiveHandle == -1) return 0;
    KEY_INPUT_FIELD* f = KeyInput_GetField(KeyInputState.ActiveHandle);
    if (f == nullptr) return -1;
    if (f->Ended) return 0;
    // ApplyCharacter reads Shift and Control straight from the key table, so the table has to be
    // fresh.
    Key_RefreshStateOnce(0);
    // Enter or Escape can end the field in mid-pass; what follows stays in the buffer.
    while (!f->Ended) {
        char16_t units[2];
        const int count = InputCharBuffer_Take(units, 1);
        if (count == 0) break;
        ApplyCharacter(*f, units, count);
        FinishEdit(*f);
    }
    return 0;
}

int Ime_SetUseFlag(int flag) {
    InputMethodFlags.UseSetting = flag;
    return Ime_RefreshOpenState(0);
}

// Either wish is enough, so a field can turn the input method on while the library's setting is
// off.
int Ime_WantedState() { return InputMethodFlags.UseSetting || InputMethodFlags.FieldFlag ? 1 : 0; }

int Ime_RefreshOpenState(int force) {
    const int wanted = Ime_WantedState();
    // An unchanged state costs nothing; force sends it to the platform again.
    if (wanted == InputMethodFlags.Enabled && !force) return 0;
    ImePlatform_SetEnabled(wanted);
    InputMethodFlags.Enabled = wanted;
    // Once switched off, no candidates or half-composed text may remain.
    if (!wanted) {
        Ime_FreeCandidateList();
        ImeComposition.Text[0] = 0;
        InputMethodFlags.Composing = 0;
    }
    return 0;
}

void Ime_OnActivate() {
    // Only marks the work as due; the next KeyInput_ProcessFrame runs the steps.
    if (InputMethodFlags.Enabled && InputMethodFlags.Open) InputMethodFlags.ReactivationStep = 1;
}

}  // namespace Tovix
