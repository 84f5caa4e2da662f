// The input method's composition as the platform reports it: the text, its
// cursor, clauses and attributes, the candidate list block, and the
// reconversion of field text. The platform's message handling turns its
// reports into these calls; everything that reads a reported block checks
// it against the block's size, since the reports come from other programs.
#include <climits>
#include <cstring>

#include "TvInputString.h"
#include "TvLog.h"
#include "TvMemory.h"

namespace Tovix {

// Shared by the composition, candidate and text calls below. It owns the CandidateList block,
// which is released through Memory_Free, so a block handed over must come from the matching
// allocator.
IME_COMPOSITION_STATE ImeComposition;

namespace {

constexpr int RECONVERSION_HEADER_BYTES = int(sizeof(IME_RECONVERSION_HEADER));
static_assert(sizeof(IME_RECONVERSION_HEADER) == 32, "the reconversion header is 32 bytes");
static_assert(sizeof(IME_CANDIDATE_LIST_HEADER) == 24, "the candidate list header is 24 bytes");

template <typename T>
T Clamp(T value, T low, T high) {
    return value < low ? low : value > high ? high : value;
}

// Cuts the text one unit short of the buffer so the terminator fits. A null text or a negative
// count stores an empty string.
void CopyComposition(const char16_t* text, int units) {
    units = text == nullptr ? 0 : Clamp(units, 0, IME_COMPOSITION_UNITS - 1);
    if (units > 0) std::memcpy(ImeComposition.Text, text, sizeof(char16_t) * size_t(units));
    ImeComposition.Text[units] = 0;
}

// Copies the bytes out, so the block needs no particular alignment. Nothing is checked here: the
// caller must already know that a list is held and that offset plus four bytes lies inside it.
uint32_t ReadHeaderField(size_t offset) {
    uint32_t value;
    std::memcpy(&value, ImeComposition.CandidateList + offset, sizeof value);
    return value;
}

// Zero when no list is held, so one size check by the callers also covers the null pointer.
int ListBytes() { return ImeComposition.CandidateList == nullptr ? 0 : ImeComposition.CandidateListBytes; }

}  // namespace

void Ime_StartComposition() {
    ImeComposition.Cursor = 0;
    InputMethodFlags.Composing = 1;
}

// Only the text and the flag go; clauses, attributes, cursor and candidate list keep their values.
void Ime_EndComposition() {
    ImeComposition.Text[0] = 0;
    InputMethodFlags.Composing = 0;
}

void Ime_ClearComposition() {
    ImeComposition.Text[0] = 0;
    ImeComposition.Cursor = 0;
    ImeComposition.ClauseCount = 0;
    ImeComposition.AttributeCount = 0;
}

// The steps depend on their order: the text is stored before the cursor step, which measures
// against the stored text. A part whose change bit is clear keeps its old value.
void Ime_ApplyComposition(const IME_COMPOSITION_UPDATE& update) {
    if (update.Changes & IME_CHANGE_COMPOSITION) CopyComposition(update.Composition, update.CompositionUnits);
    if (update.Changes & IME_CHANGE_RESULT) {
        for (int i = 0; update.Result != nullptr && i < update.ResultUnits; ++i) InputCharBuffer_Stock(update.Result[i]);
        // An update that brings a result but no composition passes null here, which empties the
        // text, so the committed string does not linger as composition.
        CopyComposition(update.Composition, update.CompositionUnits);
        Ime_FreeCandidateList();
    }
    if (update.Changes & IME_CHANGE_CURSOR) {
        // CursorUnits is an offset in UTF-16 units, while the stored cursor is the character count
        // of the text up to there. A negative offset counts as 0.
        const int cursor = KeyInput_CountChars(ImeComposition.Text, update.CursorUnits > 0 ? update.CursorUnits : 0);
        // The list is dropped only when the cursor really moves; a repeated report of the same
        // position keeps it.
        if (cursor != ImeComposition.Cursor) Ime_FreeCandidateList();
        ImeComposition.Cursor = cursor;
    }
    if (update.Changes & IME_CHANGE_CLAUSES) {
        const int bytes = update.Clauses == nullptr ? 0 : Clamp(update.ClauseBytes, 0, int(sizeof ImeComposition.Clauses));
        if (bytes > 0) std::memcpy(ImeComposition.Clauses, update.Clauses, size_t(bytes));
        // Each clause entry takes four bytes, so a report of 12 bytes gives 3 entries. Attributes
        // below are one byte each, so there the byte count is the entry count.
        ImeComposition.ClauseCount = bytes / 4;
    }
    if (update.Changes & IME_CHANGE_ATTRIBUTES) {
        const int bytes =
            update.Attributes == nullptr ? 0 : Clamp(update.AttributeBytes, 0, int(sizeof ImeComposition.Attributes));
        if (bytes > 0) std::memcpy(ImeComposition.Attributes, update.Attributes, size_t(bytes));
        ImeComposition.AttributeCount = bytes;
    }
}

// Takes ownership of the block. The old list is released first, so the block passed in must not be
// the one already held. A negative size is stored as 0, which makes the list read as empty while
// the block is still released later.
void Ime_SetCandidateList(void* block, int bytes) {
    Ime_FreeCandidateList();
    if (block == nullptr) return;
    ImeComposition.CandidateList = static_cast<uint8_t*>(block);
    ImeComposition.CandidateListBytes = bytes < 0 ? 0 : bytes;
}

void Ime_FreeCandidateList() {
    if (ImeComposition.CandidateList != nullptr) Memory_Free(ImeComposition.CandidateList);
    ImeComposition.CandidateList = nullptr;
    ImeComposition.CandidateListBytes = 0;
}

// Limits the claimed count to the offsets the block can hold. With a 24-byte header, a 40-byte
// block has room for 4 offsets, so a claimed count of 9 returns 4. The limit also keeps the result
// within int.
int Ime_CandidateCount() {
    const int bytes = ListBytes();
    if (bytes < IME_CANDIDATE_HEADER_BYTES) return 0;
    const uint32_t count = ReadHeaderField(offsetof(IME_CANDIDATE_LIST_HEADER, Count));
    const uint32_t room = uint32_t(bytes - IME_CANDIDATE_HEADER_BYTES) / sizeof(uint32_t);
    return int(count < room ? count : room);
}

int Ime_CandidateSelection() {
    const int count = Ime_CandidateCount();
    if (count == 0) return 0;
    const uint32_t selection = ReadHeaderField(offsetof(IME_CANDIDATE_LIST_HEADER, Selection));
    // A selection past the end falls back to the last candidate: 9 among 5 candidates gives 4.
    return selection < uint32_t(count) ? int(selection) : count - 1;
}

// The pointer returned leads into the held block and is valid only until the list is replaced or
// freed. The text may lack a terminator, so use the length in units.
const char16_t* Ime_CandidateString(int index, int* units) {
    *units = 0;
    // Passing this check also proves that the offset entry read next lies inside the block.
    if (index < 0 || index >= Ime_CandidateCount()) return nullptr;
    const uint32_t offset = ReadHeaderField(size_t(IME_CANDIDATE_HEADER_BYTES) + sizeof(uint32_t) * size_t(index));
    const uint32_t bytes = uint32_t(ListBytes());
    // A string starts behind the header, inside the block, on a unit boundary.
    if (offset < uint32_t(IME_CANDIDATE_HEADER_BYTES) || offset >= bytes || offset % sizeof(char16_t) != 0) {
        return nullptr;
    }
    const auto* text = reinterpret_cast<const char16_t*>(ImeComposition.CandidateList + offset);
    // Bounds the scan: a string without a terminator ends where the block ends.
    const int room = int((bytes - offset) / sizeof(char16_t));
    int length = 0;
    while (length < room && text[length] != 0) ++length;
    *units = length;
    return text;
}

// Works in two passes: the reader is first called with a null buffer to measure each string, then
// again to write it into one block. The old list is gone from the start, so a failed allocation
// leaves no list at all.
void Ime_BuildCandidateList(int count, int selection, IME_CANDIDATE_READER reader, void* context) {
    Ime_FreeCandidateList();
    if (count < 0) count = 0;
    // The block's size must stay a 32-bit value like the list's own fields.
    int64_t bytes = IME_CANDIDATE_HEADER_BYTES;
    int* lengths = nullptr;
    if (count > 0) {
        if (int64_t(count) * int64_t(sizeof(int)) > INT_MAX) count = 0;
        lengths = count == 0 ? nullptr
                             : static_cast<int*>(Memory_Alloc(sizeof(int) * size_t(count), __FILE__, __LINE__));
        // Without the length array an empty list is built, consisting of the header alone.
        if (lengths == nullptr) count = 0;
    }
    if (count == 0) selection = 0;
    bytes += int64_t(sizeof(uint32_t)) * count;
    for (int i = 0; i < count; ++i) {
        lengths[i] = reader(context, i, nullptr, 0);
        // Each string reserves its units plus a terminator: 3 units take 8 bytes. A negative
        // measure reserves the terminator only.
        bytes += lengths[i] < 0 ? int64_t(sizeof(char16_t)) : (int64_t(lengths[i]) + 1) * int64_t(sizeof(char16_t));
        // Later lengths stay unset after this break, which is harmless because such a total never
        // gets a block and the filling loop is not reached.
        if (bytes > INT_MAX) break;
    }
    auto* block = bytes > INT_MAX ? nullptr : static_cast<uint8_t*>(Memory_AllocZeroed(size_t(bytes), __FILE__, __LINE__));
    if (block == nullptr) {
        Log_AddFormatUTF16(u"漢字変換候補を保存するメモリの確保に失敗しました( 確保しようとしたサイズ %d バイト )",
                           int(bytes > INT_MAX ? INT_MAX : bytes));
        if (lengths != nullptr) Memory_Free(lengths);
        return;
    }
    IME_CANDIDATE_LIST_HEADER header{};
    header.Count = uint32_t(count);
    header.Selection = uint32_t(selection);
    std::memcpy(block, &header, sizeof header);
    // Strings start right behind the offset table. With a 24-byte header and two candidates that
    // is 24 + 8 = 32; a first string of 3 units fills 32 to 39 and the second starts at 40.
    uint32_t at = uint32_t(IME_CANDIDATE_HEADER_BYTES) + uint32_t(sizeof(uint32_t)) * uint32_t(count);
    for (int i = 0; i < count; ++i) {
        std::memcpy(block + IME_CANDIDATE_HEADER_BYTES + sizeof(uint32_t) * size_t(i), &at, sizeof at);
        auto* text = reinterpret_cast<char16_t*>(block + at);
        const int measured = lengths[i] < 0 ? 0 : lengths[i];
        int copied = measured > 0 ? reader(context, i, text, measured) : 0;
        // The reader may return another length than it measured; the clamp keeps the terminator
        // within the reserved space.
        copied = Clamp(copied, 0, measured);
        text[copied] = 0;
        // Advances by the measured length, not the copied one, to stay in step with the total the
        // block was allocated for.
        at += uint32_t(measured + 1) * uint32_t(sizeof(char16_t));
    }
    Memory_Free(lengths);
    Ime_SetCandidateList(block, int(bytes));
}

// Counts the header, the text and its terminator: a range of 5 units needs 32 + 12 = 44 bytes.
int Ime_ReconversionBytes(const KEY_INPUT_FIELD* field) {
    int start = 0, length = 0;
    KeyInput_ReconversionRange(field, &start, &length);
    return RECONVERSION_HEADER_BYTES + int(sizeof(char16_t)) * (length + 1);
}

int Ime_FillReconversion(const KEY_INPUT_FIELD* field, void* block, int bytes) {
    int start = 0, length = 0;
    KeyInput_ReconversionRange(field, &start, &length);
    // A missing or short block is refused before anything is written to it.
    if (block == nullptr || bytes < Ime_ReconversionBytes(field)) return -1;
    auto* text = reinterpret_cast<char16_t*>(static_cast<uint8_t*>(block) + RECONVERSION_HEADER_BYTES);
    std::memcpy(text, field->Text + start, sizeof(char16_t) * size_t(length));
    text[length] = 0;
    IME_RECONVERSION_HEADER header;
    // Reads the caller's header first, so the fields not assigned below go back unchanged.
    std::memcpy(&header, block, sizeof header);
    const bool selected = field->SelectAnchor >= 0;
    header.StrLen = uint32_t(length);
    header.StrOffset = uint32_t(RECONVERSION_HEADER_BYTES);
    header.TargetStrLen = 0;
    header.TargetStrOffset = 0;
    header.CompStrOffset = selected ? 0 : uint32_t(sizeof(char16_t)) * uint32_t(field->Cursor);
    header.CompStrLen = uint32_t(length);
    std::memcpy(block, &header, sizeof header);
    return 0;
}

void Ime_FinishReconversion(KEY_INPUT_FIELD* field, const void* block) {
    IME_RECONVERSION_HEADER header;
    std::memcpy(&header, block, sizeof header);
    // The range is whatever the method wrote: the field clamps it.
    const uint32_t offset = header.CompStrOffset / sizeof(char16_t);
    // CompStrOffset is in bytes, so 6 becomes unit 3, while CompStrLen already counts units.
    // Capping at INT_MAX keeps large unsigned values from turning negative in the cast.
    KeyInput_FinishReconversion(field, int(offset > INT_MAX ? INT_MAX : offset),
                                int(header.CompStrLen > INT_MAX ? INT_MAX : header.CompStrLen));
}

}  // namespace Tovix
