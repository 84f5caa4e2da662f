// Arbitrary bytes as what another program reports to the input method: a
// composition (text, cursor, clauses, attributes), a candidate list block of
// any counts and offsets, and a reconversion range, drawn through an active
// key-input field in a draw area and at scales of any size. Nothing may be
// read or written outside the reported blocks, and the field stays sound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TvFont.h"
#include "TvGraphics.h"
#include "TvInputString.h"
#include "TvLog.h"
#include "TvMemory.h"

#include "FuzzByteReader.h"

using namespace Tovix;

namespace {

// Turns the input into a stream of operations on one key-input field and the library's global
// input-method state. Each operation byte leads to a composition report, a candidate block, a
// reconversion round trip, a new clip area, a draw or a typed unit, and the field, composition
// buffer and candidate strings are tested after each. Graphics start once per process, while the
// field, composition, candidates, stocked characters and clip area are undone at the end of a run.
constexpr int SCREEN_W = 96, SCREEN_H = 64;

void StartOnce() {
    static const bool started = [] {
        Log_SetOutputEnabled(0);
        Font_SetPlatformFontsDisabled(1);
        Graphics_SetHardwareRenderingFlag(0);
        Graphics_SetScreenMode(SCREEN_W, SCREEN_H, 32, 0);
        return Graphics_StartUp() == 0;
    }();
    (void)started;
}

std::u16string TakeUnits(FuzzByteReader& in, int count) {
    std::u16string text;
    for (int i = 0; i < count && in.At < in.Size; ++i) text.push_back(char16_t(in.Take(2)));
    return text;
}

void Compose(FuzzByteReader& in) {
    const std::u16string text = TakeUnits(in, int(in.Take(2) % 600));
    // At most 63 bytes, so up to 15 whole clauses; a remainder of one to three bytes is dropped.
    const std::vector<uint8_t> clauseBytes = in.Bytes(in.Take(1) % 64);
    const std::vector<uint8_t> attributes = in.Bytes(in.Take(2) % 1100);
    std::vector<uint32_t> clauses(clauseBytes.size() / 4);
    if (!clauses.empty()) std::memcpy(clauses.data(), clauseBytes.data(), clauses.size() * 4);
    IME_COMPOSITION_UPDATE update{};
    update.Changes = in.Take(2);
    update.Composition = text.c_str();
    update.CompositionUnits = int(in.Take(1) & 1 ? text.size() : int(in.Take(2)));  // a count may lie
    // The reported count may fall short of the text but never pass it, since the text buffer ends
    // there.
    if (update.CompositionUnits > int(text.size())) update.CompositionUnits = int(text.size());
    update.Result = text.c_str();
    update.ResultUnits = int(text.size() % 64);
    // Read as signed, so 0xFFFF reports a cursor of -1.
    update.CursorUnits = int(int16_t(in.Take(2)));
    update.Clauses = clauses.data();
    update.ClauseBytes = int(clauses.size() * 4);
    update.Attributes = attributes.data();
    // This length is drawn independently of the text, so there may be fewer or more attributes
    // than composition units.
    update.AttributeBytes = int(attributes.size());
    Ime_ApplyComposition(update);
}

void ReportCandidates(FuzzByteReader& in) {
    const std::vector<uint8_t> raw = in.Bytes(in.Take(2) % 2048);
    if (raw.empty()) return;
    auto* block = static_cast<uint8_t*>(Memory_Alloc(raw.size(), __FILE__, __LINE__));
    std::memcpy(block, raw.data(), raw.size());
    // The block is not freed here; the run ends with Ime_FreeCandidateList.
    Ime_SetCandidateList(block, int(raw.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartOnce();
    FuzzByteReader in{data, size, 0};
    const int handle = KeyInput_Create(int(in.Take(1)) + 1, 1, 0, 0, 0, 1);
    if (handle < 0) std::abort();
    const std::u16string start = TakeUnits(in, int(in.Take(1)));
    KeyInput_SetString(start.c_str(), handle);
    KeyInput_SetActive(handle);
    InputMethodFlags.Open = 1;
    Ime_StartComposition();
    while (in.At < in.Size) {
        const uint32_t op = in.Take(1);
        // The remainder picks the operation while bits of the same byte serve as its options: 2
        // and 8 both reach case 2, but only 8 also sets a selection.
        switch (op % 6) {
        case 0: Compose(in); break;
        case 1: ReportCandidates(in); break;
        case 2: {
            KEY_INPUT_FIELD* f = KeyInput_GetField(handle);
            if (f == nullptr) break;
            if (op & 8) {
                // Modulo Length + 1 admits the position after the last unit, and the anchor may
                // lie behind the end.
                f->SelectAnchor = int(in.Take(1)) % (f->Length + 1);
                f->SelectEnd = int(in.Take(1)) % (f->Length + 1);
            }
            const int bytes = Ime_ReconversionBytes(f);
            std::vector<uint8_t> block(size_t(bytes), 0);
            if (Ime_FillReconversion(f, block.data(), bytes) != 0) std::abort();
            IME_RECONVERSION_HEADER header;
            std::memcpy(&header, block.data(), sizeof header);
            // Only the string's offset and length are replaced, by any 32-bit values; the rest of
            // the block stays as the library filled it.
            header.CompStrOffset = in.Take(4);
            header.CompStrLen = in.Take(4);
            std::memcpy(block.data(), &header, sizeof header);
            Ime_FinishReconversion(f, block.data());
            break;
        }
        case 3: {
            const int left = int(in.Take(1) % SCREEN_W), top = int(in.Take(1) % SCREEN_H);
            // The right edge may pass the screen, as 90 + 80 = 170, or equal the left; the area
            // holds for later draws.
            Graphics_SetClipArea(left, top, left + int(in.Take(1) % SCREEN_W), top + int(in.Take(1) % SCREEN_H));
            break;
        }
        case 4: {
            const int scaled = op & 8 ? 1 : 0;
            // Scales run from 0 to 4.875 in steps of an eighth, zero included.
            const double xScale = (in.Take(1) % 40) / 8.0, yScale = (in.Take(1) % 40) / 8.0;
            const int x = int(int8_t(in.Take(1))) * 4, y = int(int8_t(in.Take(1))) * 4;
            KeyInput_DrawCore(x, y, scaled, xScale, yScale, handle, op & 16 ? 1 : 0);
            KeyInput_DrawIme(x, y, scaled, xScale, yScale, int(in.Take(1) % 12) - 2, 1);
            break;
        }
        default:
            InputCharBuffer_Stock(char16_t(in.Take(2)));
            KeyInput_ProcessFrame();
            break;
        }
        // Fetched anew because the frame just processed may have ended the field.
        const KEY_INPUT_FIELD* f = KeyInput_GetField(handle);
        if (f == nullptr) break;  // Enter or Escape ended it
        if (f->Cursor < 0 || f->Cursor > f->Length || f->DrawStart < 0 || f->DrawStart > f->Length) std::abort();
        if (ImeComposition.Text[IME_COMPOSITION_UNITS - 1] != 0) std::abort();
        const int count = Ime_CandidateCount();
        for (int i = 0; i < count; ++i) {
            int units = 0;
            const char16_t* text = Ime_CandidateString(i, &units);
            // A candidate's unit count must leave out its terminator; a null or empty candidate is
            // accepted.
            if (text != nullptr && units > 0 && text[units - 1] == 0) std::abort();
        }
    }
    // Also reached when the field ended early; state left behind would make the next input's
    // result depend on this one.
    KeyInput_Delete(handle);
    Ime_FreeCandidateList();
    Ime_ClearComposition();
    InputCharBuffer_Clear();
    Graphics_SetClipArea(0, 0, SCREEN_W, SCREEN_H);
    return 0;
}
