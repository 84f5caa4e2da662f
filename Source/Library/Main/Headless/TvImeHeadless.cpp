// The headless input method: a test plays the system's part, and its reports
// reach the portable handling the Windows messages reach.
#include <cstring>

#include "TvInputString.h"
#include "TvMemory.h"
#include "TvPlatform.h"
#include "TvHeadless.h"

namespace Tovix {

namespace {

// Records what the portable code asks of the platform through the ImePlatform functions below, for
// a test to look at.
HEADLESS_IME_CALLS Calls;

// A null buffer asks for the length alone. Otherwise at most capacity units are copied, without a
// terminator: 5 units into room for 3 copies and returns 3.
int ReadCandidate(void* context, int index, char16_t* buffer, int capacity) {
    const auto& list = *static_cast<const std::vector<std::u16string>*>(context);
    const std::u16string& text = list[size_t(index)];
    if (buffer == nullptr) return int(text.size());
    const int units = int(text.size()) < capacity ? int(text.size()) : capacity;
    std::memcpy(buffer, text.data(), sizeof(char16_t) * size_t(units));
    return units;
}

// The update borrows its pointers from the composition, which must outlive its use. Text is
// counted in units but clauses in bytes, so 3 clauses give 12.
IME_COMPOSITION_UPDATE Report(const HEADLESS_IME_COMPOSITION& c, uint32_t changes) {
    IME_COMPOSITION_UPDATE update{};
    update.Changes = changes;
    update.Composition = c.Text.c_str();
    update.CompositionUnits = int(c.Text.size());
    update.CursorUnits = c.CursorUnits;
    update.Clauses = c.Clauses.data();
    update.ClauseBytes = int(c.Clauses.size() * sizeof(uint32_t));
    update.Attributes = c.Attributes.data();
    update.AttributeBytes = int(c.Attributes.size());
    return update;
}

// Leaves out the result flag, which only a commit adds.
constexpr uint32_t EVERY_PART =
    IME_CHANGE_COMPOSITION | IME_CHANGE_CURSOR | IME_CHANGE_CLAUSES | IME_CHANGE_ATTRIBUTES;

}  // namespace

void Headless_SetImeOpen(int open) { InputMethodFlags.Open = open ? 1 : 0; }

// Starts a composition only when none is running, so repeated calls act as further typing in the
// same one.
void Headless_SetImeComposition(const HEADLESS_IME_COMPOSITION& composition) {
    if (!InputMethodFlags.Composing) Ime_StartComposition();
    Ime_ApplyComposition(Report(composition, EVERY_PART));
}

// Result and remaining text travel in one update. The composition is not ended here; that takes
// Headless_EndImeComposition.
void Headless_ImeCommit(const std::u16string& result, const HEADLESS_IME_COMPOSITION& rest) {
    IME_COMPOSITION_UPDATE update = Report(rest, EVERY_PART | IME_CHANGE_RESULT);
    update.Result = result.c_str();
    update.ResultUnits = int(result.size());
    Ime_ApplyComposition(update);
}

void Headless_EndImeComposition() { Ime_EndComposition(); }

// The cast only fits the callback's untyped context; ReadCandidate reads the list as const.
void Headless_SetImeCandidates(const std::vector<std::u16string>& candidates, int selection) {
    Ime_BuildCandidateList(int(candidates.size()), selection, ReadCandidate,
                           const_cast<std::vector<std::u16string>*>(&candidates));
}

int Headless_ImeReconvert(int offsetUnits, int lengthUnits) {
    KEY_INPUT_FIELD* field = KeyInput_GetField(KeyInputState.ActiveHandle);
    if (field == nullptr) return -1;
    const int bytes = Ime_ReconversionBytes(field);
    std::vector<uint8_t> block(size_t(bytes), 0);
    IME_RECONVERSION_HEADER header{};
    header.Size = uint32_t(bytes);
    // Copied rather than cast, since the block is plain bytes. The size goes in before the fill
    // call, and the header is read back afterwards so that only the two target fields change.
    std::memcpy(block.data(), &header, sizeof header);
    if (Ime_FillReconversion(field, block.data(), bytes) != 0) return -1;
    std::memcpy(&header, block.data(), sizeof header);
    // The offset is in bytes but the length in units: offset 3 and length 2 are stored as 6 and 2.
    header.CompStrOffset = uint32_t(offsetUnits) * uint32_t(sizeof(char16_t));
    header.CompStrLen = uint32_t(lengthUnits);
    std::memcpy(block.data(), &header, sizeof header);
    Ime_FinishReconversion(field, block.data());
    return 0;
}

HEADLESS_IME_CALLS Headless_GetImeCalls() { return Calls; }

void Headless_ResetIme() {
    Calls = HEADLESS_IME_CALLS{};
    Ime_FreeCandidateList();
    Ime_ClearComposition();
    // Cleared directly, so the next Headless_SetImeComposition starts a new composition.
    InputMethodFlags.Composing = 0;
    InputMethodFlags.Open = 0;
}

void ImePlatform_SetEnabled(int) {}
void ImePlatform_StartUp() {}
void ImePlatform_ShutDown() {}
// Only counts the request; a test that wants the composition to end has to report that itself.
void ImePlatform_CancelComposition() { ++Calls.Cancels; }
void ImePlatform_ReactivationStep(int) {}

void ImePlatform_SetCandidatePaging(int pageSize, int pageStart) {
    Calls.PageSize = pageSize;
    Calls.PageStart = pageStart;
    ++Calls.PagingCount;
}

}  // namespace Tovix
