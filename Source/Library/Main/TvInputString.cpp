/*
 * Buffers typed UTF-16 units in a ring and keeps the input method in step with what the program
 * and the active field want. Units go in one at a time and come out as whole characters, so a
 * surrogate pair is never handed out in halves. Activation only marks a restoration as due; the
 * next KeyInput_ProcessFrame carries it out. Both halves share global state without locking here.
 */
#include "TvInputString.h"

#include "TvLog.h"
#include "TvPlatform.h"
#include "TvWindow.h"

namespace Tovix {

INPUT_CHAR_BUFFER InputCharBuffer;
INPUT_METHOD_FLAGS InputMethodFlags;

namespace {

int NextSlot(int index) { return index + 1 == INPUT_CHAR_BUFFER_SLOTS ? 0 : index + 1; }

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

void ResetBuffer() {
    InputCharBuffer.Read = 0;
    InputCharBuffer.Write = 0;
}

}  // namespace

int InputCharBuffer_Initialize() {
    Log_AddTextUTF16(u"文字コードバッファの初期化を行います... ");
    ResetBuffer();
    // The use setting and the enabled state outlive a restart of the library.
    const INPUT_METHOD_FLAGS kept = InputMethodFlags;
    // The other flags, such as Open, Composing and a pending ReactivationStep, go back to 0 before
    // the platform start-up runs, so the reset cannot wipe anything set there.
    InputMethodFlags = INPUT_METHOD_FLAGS{};
    InputMethodFlags.UseSetting = kept.UseSetting;
    InputMethodFlags.Enabled = kept.Enabled;
    ImePlatform_StartUp();
    Log_AddTextUTF16(u"完了しました\n");
    return 0;
}

int InputCharBuffer_Terminate() {
    ImePlatform_ShutDown();
    return 0;
}

// Equal indices mean empty, so one slot stays unused: with Read 0 and Write 1024 the next slot is
// 0 and the ring is full.
int InputCharBuffer_IsFull() { return NextSlot(InputCharBuffer.Write) == InputCharBuffer.Read ? 1 : 0; }

int InputCharBuffer_Stock(char16_t unit) {
    if (InputCharBuffer_IsFull()) return -1;
    InputCharBuffer.Units[InputCharBuffer.Write] = unit;
    InputCharBuffer.Write = NextSlot(InputCharBuffer.Write);
    return 0;
}

int InputCharBuffer_Take(char16_t out[2], int consume) {
    out[0] = 0;
    out[1] = 0;
    const int read = InputCharBuffer.Read;
    if (read == InputCharBuffer.Write) return 0;
    out[0] = InputCharBuffer.Units[read];
    int units = 1;
    if (IsHighSurrogate(out[0])) {
        const int partner = NextSlot(read);
        // The high half stays in the ring even when consume is set, so a later call can return the
        // pair.
        if (partner == InputCharBuffer.Write) {
            out[0] = 0;
            return 0;
        }
        out[1] = InputCharBuffer.Units[partner];
        units = 2;
    }
    if (consume) InputCharBuffer.Read = units == 2 ? NextSlot(NextSlot(read)) : NextSlot(read);
    return units;
}

int InputCharBuffer_Clear() {
    // Characters already on their way are dropped with the rest.
    if (WindowState.MainWindow != nullptr) System_PumpMessagesCore();
    ResetBuffer();
    if (WindowState.MainWindow != nullptr && InputMethodFlags.Enabled && InputMethodFlags.Open) {
        ImePlatform_CancelComposition();
    }
    return 0;
}

int KeyInput_DeleteAll() { return 0; }

int KeyInput_ProcessFrame() {
    // A reactivation runs all its steps within one frame.
    if (InputMethodFlags.ReactivationStep == 0) return 0;
    for (; InputMethodFlags.ReactivationStep >= 1 && InputMethodFlags.ReactivationStep <= 4;
         ++InputMethodFlags.ReactivationStep) {
        ImePlatform_ReactivationStep(InputMethodFlags.ReactivationStep);
    }
    // The loop leaves the step at 5, and a value outside 1 to 4 skips it; either way 0 marks that
    // nothing is pending.
    InputMethodFlags.ReactivationStep = 0;
    return 0;
}

int KeyInput_CountChars(const char16_t* text, int units) {
    int characters = 0;
    for (int i = 0; i < units && text[i] != 0; ++i) {
        // D83D DE00 0041 counts as 2 characters. A high surrogate without its partner inside the
        // first units counts as one.
        if (IsHighSurrogate(text[i]) && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
        ++characters;
    }
    return characters;
}

int Ime_SetUseFlag(int flag) {
    InputMethodFlags.UseSetting = flag;
    return Ime_RefreshOpenState(0);
}

int Ime_WantedState() { return InputMethodFlags.UseSetting || InputMethodFlags.FieldFlag ? 1 : 0; }

int Ime_RefreshOpenState(int force) {
    const int wanted = Ime_WantedState();
    if (wanted == InputMethodFlags.Enabled && !force) return 0;
    ImePlatform_SetEnabled(wanted);
    InputMethodFlags.Enabled = wanted;
    // With the input method taken away, the composing flag must not stay set.
    if (!wanted) InputMethodFlags.Composing = 0;
    return 0;
}

void Ime_OnActivate() {
    if (InputMethodFlags.Enabled && InputMethodFlags.Open) InputMethodFlags.ReactivationStep = 1;
}

}  // namespace Tovix
