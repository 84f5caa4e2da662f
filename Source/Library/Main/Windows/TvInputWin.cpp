// Input-method support through IMM32: the window's input context on and off,
// the composition and candidate messages, and the composition restored after
// the window is activated again. All calls go through the entry-point table.
#include "TvInputWin.h"

#include <climits>
#include <cstring>

#include "TvChar.h"
#include "TvInputString.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvPlatform.h"
#include "TvTimer.h"
#include "TvWindow.h"

namespace Tovix {

// Turns the window's input-method messages into updates of the portable composition state, and
// carries requests from the portable side back to the input context. Ime_HandleMessage borrows the
// context, collects the changed parts into one report for Ime_ApplyComposition, and hands over
// candidate lists unless the text services supply them. The ImePlatform functions act in the other
// direction, on the main window. ImeState keeps what must outlive a single call: the context
// detached while input is off and the text carried between reactivation steps. The helpers rely on
// their callers having run WinAPI_EnsureLoaded.
IME_STATE ImeState;

namespace {

constexpr int64_t OPEN_STATUS_PUMP_MICROSECONDS = 2000;

HWND MainWindow() { return static_cast<HWND>(WindowState.MainWindow); }

// Gives null without a window or entry point, and also while ImePlatform_SetEnabled has detached
// the context. A context obtained here must go back through ReleaseContext with the same window.
HIMC GetContext(HWND window) {
    if (window == nullptr || WinAPI.ImmGetContextFunc == nullptr) return nullptr;
    return WinAPI.ImmGetContextFunc(window);
}

// Accepts a null context, so early exits can call it without checking first.
void ReleaseContext(HWND window, HIMC context) {
    if (context != nullptr && WinAPI.ImmReleaseContextFunc != nullptr) WinAPI.ImmReleaseContextFunc(window, context);
}

// Reads a composition text into a buffer of IME_COMPOSITION_UNITS units,
// always leaving room for the terminator.
void ReadCompositionText(HIMC context, DWORD kind, char16_t* text) {
    text[0] = 0;
    if (WinAPI.ImmGetCompositionStringWFunc == nullptr) return;
    // The size is passed and returned in bytes, and the system adds no terminator. A return of 6
    // gives 3 units, so text[3] is set to 0; a negative error code or 0 leaves an empty string.
    const LONG bytes = WinAPI.ImmGetCompositionStringWFunc(context, kind, text,
                                                           (IME_COMPOSITION_UNITS - 1) * sizeof(char16_t));
    const int units = bytes > 0 ? int(bytes / sizeof(char16_t)) : 0;
    text[units < IME_COMPOSITION_UNITS ? units : IME_COMPOSITION_UNITS - 1] = 0;
}

void CancelComposition(HIMC context) {
    if (WinAPI.ImmNotifyIMEFunc != nullptr) WinAPI.ImmNotifyIMEFunc(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
}

void SetOpenStatus(int open) {
    HIMC context = GetContext(MainWindow());
    if (context == nullptr) return;
    if (WinAPI.ImmSetOpenStatusFunc != nullptr) WinAPI.ImmSetOpenStatusFunc(context, open ? TRUE : FALSE);
    ReleaseContext(MainWindow(), context);
}

// Negative error codes become 0, and the count never exceeds the buffer: a return of 40 for a
// 32-byte buffer gives 32. The entry point is not tested here; Ime_HandleMessage does that before
// it calls ReadComposition.
int ReadBytes(HIMC context, DWORD kind, void* buffer, DWORD bytes) {
    const LONG read = WinAPI.ImmGetCompositionStringWFunc(context, kind, buffer, bytes);
    return read > 0 ? int(read < LONG(bytes) ? read : LONG(bytes)) : 0;
}

// What the context reports for the changed parts, handed to the portable
// handling as one report.
void ReadComposition(HIMC context, LPARAM changes) {
    // Equal flag values let the message's change bits pass into update.Changes without
    // translation.
    static_assert(GCS_COMPSTR == IME_CHANGE_COMPOSITION && GCS_RESULTSTR == IME_CHANGE_RESULT &&
                      GCS_CURSORPOS == IME_CHANGE_CURSOR && GCS_COMPCLAUSE == IME_CHANGE_CLAUSES &&
                      GCS_COMPATTR == IME_CHANGE_ATTRIBUTES,
                  "the change flags are the system's");
    char16_t composition[IME_COMPOSITION_UNITS], result[IME_COMPOSITION_UNITS];
    uint32_t clauses[IME_CLAUSE_MAX];
    uint8_t attributes[IME_ATTRIBUTE_MAX];
    // Parts that are not reported stay null or zero. The pointers set below refer to this
    // function's stack buffers, so they are valid only until Ime_ApplyComposition returns.
    IME_COMPOSITION_UPDATE update{};
    update.Changes = uint32_t(changes);
    if (changes & GCS_RESULTSTR) {
        ReadCompositionText(context, GCS_RESULTSTR, result);
        update.Result = result;
        update.ResultUnits = WideString_Length(result);
    }
    // A result also causes the composition to be read again, so the report shows what is still
    // being composed after the commit, which may be nothing.
    if (changes & (GCS_COMPSTR | GCS_RESULTSTR)) {
        ReadCompositionText(context, GCS_COMPSTR, composition);
        update.Composition = composition;
        update.CompositionUnits = WideString_Length(composition);
    }
    // For the cursor the position comes back as the return value itself, so no buffer is passed.
    if (changes & GCS_CURSORPOS) update.CursorUnits = int(WinAPI.ImmGetCompositionStringWFunc(context, GCS_CURSORPOS, nullptr, 0));
    if (changes & GCS_COMPCLAUSE) {
        update.Clauses = clauses;
        update.ClauseBytes = ReadBytes(context, GCS_COMPCLAUSE, clauses, sizeof clauses);
    }
    if (changes & GCS_COMPATTR) {
        update.Attributes = attributes;
        update.AttributeBytes = ReadBytes(context, GCS_COMPATTR, attributes, sizeof attributes);
    }
    Ime_ApplyComposition(update);
}

void ReadCandidateList(HWND window) {
    HIMC context = GetContext(window);
    if (context == nullptr || WinAPI.ImmGetCandidateListWFunc == nullptr) {
        ReleaseContext(window, context);
        return;
    }
    // The first call, without a buffer, only asks for the size in bytes. When it is 0, the list
    // held so far is left in place.
    const DWORD size = WinAPI.ImmGetCandidateListWFunc(context, 0, nullptr, 0);
    if (size != 0) {
        Ime_FreeCandidateList();
        // Sizes are passed on as int, so one above INT_MAX is treated like a failed allocation.
        auto* list = size > DWORD(INT_MAX) ? nullptr : static_cast<CANDIDATELIST*>(Memory_Alloc(size, __FILE__, __LINE__));
        if (list == nullptr) {
            // Typing goes on without the list; the game keeps running.
            Log_AddFormatUTF16(u"漢字変換候補を保存するメモリの確保に失敗しました( 確保しようとしたサイズ %d バイト )",
                               int(size > DWORD(INT_MAX) ? INT_MAX : size));
        } else if (WinAPI.ImmGetCandidateListWFunc(context, 0, list, size) == 0) {
            Memory_Free(list);
            Log_AddFormatUTF16(u"漢字変換候補の取得に失敗しました  BufSize:%d\n", int(size));
        } else {
            // The list is handed over here and not freed afterwards; only the failed read above
            // frees it in this function.
            Ime_SetCandidateList(list, int(size));
        }
    }
    ReleaseContext(window, context);
}

// The open-status change is the system's to finish: give it a few passes.
void HandleOpenStatus(HWND window, UINT message, WPARAM first, LPARAM second) {
    // The pump below can dispatch another open-status notification, which would land here again;
    // the guard makes that nested call return at once.
    if (InputMethodFlags.OpenStatusGuard) return;
    InputMethodFlags.OpenStatusGuard = 1;
    WinAPI_DefWindowProc(window, message, first, second);
    const int inside = WindowState.InsideProcessing;
    const uint64_t start = Timer_GetPerformanceCount();
    // At least one pass runs, because the time is checked after each. The loop ends when the pump
    // returns nonzero or 2000 microseconds have gone by, so a pass that ends at 1999 is followed
    // by one more.
    while (System_PumpMessagesCore() == 0) {
        if (Timer_CountToMicroseconds(Timer_GetPerformanceCount() - start) >= OPEN_STATUS_PUMP_MICROSECONDS) break;
    }
    WindowState.InsideProcessing = inside;  // the outer message processing still runs
    InputMethodFlags.OpenStatusGuard = 0;
    // The status is read only after the pumping, so Open records the state the system has settled
    // on. Without a context it keeps its former value.
    HIMC context = GetContext(window);
    if (context != nullptr && WinAPI.ImmGetOpenStatusFunc != nullptr) {
        InputMethodFlags.Open = WinAPI.ImmGetOpenStatusFunc(context) ? 1 : 0;
    }
    ReleaseContext(window, context);
}

LRESULT HandleNotify(HWND window, UINT message, WPARAM first, LPARAM second) {
    switch (first) {
    case IMN_CHANGECANDIDATE:
    case IMN_OPENCANDIDATE:
    case IMN_SETCANDIDATEPOS:
        // The text services report the candidates themselves while they run.
        if (!Ime_TextServicesRunning()) ReadCandidateList(window);
        return 0;
    case IMN_CLOSECANDIDATE:
        Ime_FreeCandidateList();
        return 0;
    case IMN_SETOPENSTATUS:
        HandleOpenStatus(window, message, first, second);
        return 0;
    default:
        return WinAPI_DefWindowProc(window, message, first, second);
    }
}

// The field's text (its selection, or all of it) handed to the input method
// for reconversion; the method sends the converted text back as a result.
LRESULT Reconvert(HWND window, KEY_INPUT_FIELD* field, LPARAM second) {
    // The system asks twice: first with a null block, to learn how many bytes to allocate, then
    // with the block to be filled.
    if (second == 0) return LRESULT(Ime_ReconversionBytes(field));
    auto* block = reinterpret_cast<RECONVERTSTRING*>(second);
    // The block is the method's: it is written only when it is as large as
    // asked for.
    const DWORD bytes = block->dwSize;
    if (bytes > DWORD(INT_MAX) || Ime_FillReconversion(field, block, int(bytes)) != 0) return 0;
    HIMC context = GetContext(window);
    if (context == nullptr || WinAPI.ImmSetCompositionStringWFunc == nullptr) {
        ReleaseContext(window, context);
        return 0;
    }
    // The query lets the input method adjust the ranges in the block to what it can convert; the
    // set call then starts the conversion with those ranges. The field is finished only if that
    // second call succeeds.
    WinAPI.ImmSetCompositionStringWFunc(context, SCS_QUERYRECONVERTSTRING, block, bytes, nullptr, 0);
    if (WinAPI.ImmSetCompositionStringWFunc(context, SCS_SETRECONVERTSTRING, block, bytes, nullptr, 0)) {
        Ime_FinishReconversion(field, block);
    }
    ReleaseContext(window, context);
    return 0;
}

}  // namespace

// The window procedure returns this result unchanged, so messages that need the system's default
// handling are passed to it from within here. The table is loaded first because the helpers use
// its entries directly.
LRESULT Ime_HandleMessage(HWND window, UINT message, WPARAM first, LPARAM second) {
    WinAPI_EnsureLoaded();
    switch (message) {
    case WM_IME_SETCONTEXT:
        // Without the display flags the system draws none of its own windows.
        return WinAPI_DefWindowProc(window, message, first, 0);
    case WM_IME_STARTCOMPOSITION:
        Ime_StartComposition();
        return 0;
    case WM_IME_ENDCOMPOSITION:
        Ime_EndComposition();
        return 0;
    case WM_IME_COMPOSITION: {
        HIMC context = GetContext(window);
        if (context != nullptr && WinAPI.ImmGetCompositionStringWFunc != nullptr) {
            ReadComposition(context, second);
        }
        ReleaseContext(window, context);
        return 0;
    }
    case WM_IME_NOTIFY:
        return HandleNotify(window, message, first, second);
    case WM_IME_REQUEST: {
        KEY_INPUT_FIELD* field = KeyInput_GetField(KeyInputState.ActiveHandle);
        if (field != nullptr && first == IMR_RECONVERTSTRING) return Reconvert(window, field, second);
        // Other requests still reach the default procedure, but its answer is dropped and 0 is
        // returned.
        WinAPI_DefWindowProc(window, message, first, second);
        return 0;
    }
    default:
        return 0;
    }
}

void ImePlatform_SetEnabled(int enabled) {
    WinAPI_EnsureLoaded();
    HWND window = MainWindow();
    if (window == nullptr) return;
    if (WinAPI.WINNLSEnableIMEFunc != nullptr) WinAPI.WINNLSEnableIMEFunc(window, enabled ? TRUE : FALSE);
    if (WinAPI.ImmAssociateContextFunc != nullptr) {
        if (!enabled) {
            // Associating null detaches the context and returns the previous one. A second disable
            // gets null back, and the test below keeps that from overwriting the handle already
            // saved.
            HIMC context = WinAPI.ImmAssociateContextFunc(window, nullptr);
            if (context != nullptr) ImeState.SavedContext = context;
        } else if (ImeState.SavedContext != nullptr) {
            // The saved handle is put back once and then cleared, so enabling again, or without an
            // earlier disable, changes nothing.
            WinAPI.ImmAssociateContextFunc(window, ImeState.SavedContext);
            ImeState.SavedContext = nullptr;
        }
    }
}

// Resets the state but carries the detached context over. If input is already off, detaching again
// returns null, so a handle lost here could not be given back to the window later.
void ImePlatform_StartUp() {
    const HIMC saved = ImeState.SavedContext;
    ImeState = IME_STATE{};
    ImeState.SavedContext = saved;
    if (!InputMethodFlags.Enabled) ImePlatform_SetEnabled(0);
    Ime_StartTextServices();
}

void ImePlatform_ShutDown() {
    Ime_StopTextServices();
    // The context belongs to the window, which goes with the library's end.
    ImeState.SavedContext = nullptr;
}

void ImePlatform_SetCandidatePaging(int pageSize, int pageStart) {
    WinAPI_EnsureLoaded();
    HIMC context = GetContext(MainWindow());
    if (context == nullptr) return;
    if (WinAPI.ImmNotifyIMEFunc != nullptr) {
        // Index 0 is the same candidate list that ReadCandidateList fetches. The page size is set
        // before the page start.
        WinAPI.ImmNotifyIMEFunc(context, NI_SETCANDIDATE_PAGESIZE, 0, DWORD(pageSize));
        WinAPI.ImmNotifyIMEFunc(context, NI_SETCANDIDATE_PAGESTART, 0, DWORD(pageStart));
    }
    ReleaseContext(MainWindow(), context);
}

void ImePlatform_CancelComposition() {
    WinAPI_EnsureLoaded();
    HIMC context = GetContext(MainWindow());
    if (context == nullptr) return;
    CancelComposition(context);
    ReleaseContext(MainWindow(), context);
}

// The steps share ImeState.SavedComposition and are meant to run in the order 1 to 4: save and
// cancel, close, open, then restore. Other step numbers do nothing.
void ImePlatform_ReactivationStep(int step) {
    WinAPI_EnsureLoaded();
    switch (step) {
    case 1: {
        HIMC context = GetContext(MainWindow());
        if (context == nullptr) return;
        ImeComposition.Text[0] = 0;
        // The text must be read before the cancel, which empties the composition in the context.
        ReadCompositionText(context, GCS_COMPSTR, ImeState.SavedComposition);
        CancelComposition(context);
        ReleaseContext(MainWindow(), context);
        return;
    }
    case 2:
        SetOpenStatus(0);
        return;
    case 3:
        SetOpenStatus(1);
        return;
    case 4: {
        HIMC context = GetContext(MainWindow());
        if (context == nullptr) return;
        // The method is opened again before the text is set, so the composition goes to an open
        // input method.
        if (WinAPI.ImmSetOpenStatusFunc != nullptr) WinAPI.ImmSetOpenStatusFunc(context, TRUE);
        if (WinAPI.ImmSetCompositionStringWFunc != nullptr) {
            // The length is in bytes without the terminator: 3 saved units give 6.
            const DWORD bytes = DWORD(WideString_Length(ImeState.SavedComposition)) * sizeof(char16_t);
            WinAPI.ImmSetCompositionStringWFunc(context, SCS_SETSTR, ImeState.SavedComposition, bytes, nullptr, 0);
        }
        ReleaseContext(MainWindow(), context);
        return;
    }
    default:
        return;
    }
}

}  // namespace Tovix
