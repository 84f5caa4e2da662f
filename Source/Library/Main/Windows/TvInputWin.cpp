// Input-method support through IMM32: the window's input context on and off,
// the composition and candidate messages, and the composition restored after
// the window is activated again. All calls go through the entry-point table.
#include "TvInputWin.h"

#include <cstring>

#include "../TvChar.h"
#include "../TvInputString.h"
#include "../TvLog.h"
#include "../TvMemory.h"
#include "../TvPlatform.h"
#include "../TvTimer.h"
#include "../TvWindow.h"

namespace Tovix {

IME_STATE ImeState;

namespace {

constexpr int64_t OPEN_STATUS_PUMP_MICROSECONDS = 2000;

HWND MainWindow() { return static_cast<HWND>(WindowState.MainWindow); }

HIMC GetContext(HWND window) {
    if (window == nullptr || WinAPI.ImmGetContextFunc == nullptr) return nullptr;
    return WinAPI.ImmGetContextFunc(window);
}

void ReleaseContext(HWND window, HIMC context) {
    if (context != nullptr && WinAPI.ImmReleaseContextFunc != nullptr) WinAPI.ImmReleaseContextFunc(window, context);
}

void FreeCandidateList() {
    if (ImeState.CandidateList != nullptr) Memory_Free(ImeState.CandidateList);
    ImeState.CandidateList = nullptr;
    ImeState.CandidateListSize = 0;
}

// Reads a composition text into a buffer of IME_COMPOSITION_UNITS units,
// always leaving room for the terminator.
void ReadCompositionText(HIMC context, DWORD kind, char16_t* text) {
    text[0] = 0;
    if (WinAPI.ImmGetCompositionStringWFunc == nullptr) return;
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

void ReadComposition(HIMC context, LPARAM changes) {
    if (changes & GCS_COMPSTR) ReadCompositionText(context, GCS_COMPSTR, ImeState.Composition);
    if (changes & GCS_RESULTSTR) {
        ReadCompositionText(context, GCS_RESULTSTR, ImeState.Composition);
        for (int i = 0; ImeState.Composition[i] != 0; ++i) InputCharBuffer_Stock(ImeState.Composition[i]);
        ReadCompositionText(context, GCS_COMPSTR, ImeState.Composition);
        FreeCandidateList();
    }
    if (changes & GCS_CURSORPOS) {
        const LONG units = WinAPI.ImmGetCompositionStringWFunc(context, GCS_CURSORPOS, nullptr, 0);
        const int cursor = KeyInput_CountChars(ImeState.Composition, units > 0 ? int(units) : 0);
        if (cursor != ImeState.CompositionCursor) FreeCandidateList();
        ImeState.CompositionCursor = cursor;
    }
    if (changes & GCS_COMPCLAUSE) {
        const LONG bytes =
            WinAPI.ImmGetCompositionStringWFunc(context, GCS_COMPCLAUSE, ImeState.Clauses, sizeof ImeState.Clauses);
        ImeState.ClauseCount = bytes > 0 ? int(bytes / 4) : 0;
    }
    if (changes & GCS_COMPATTR) {
        const LONG bytes = WinAPI.ImmGetCompositionStringWFunc(context, GCS_COMPATTR, ImeState.Attributes,
                                                               sizeof ImeState.Attributes);
        ImeState.AttributeCount = bytes > 0 ? int(bytes) : 0;
    }
}

void ReadCandidateList(HWND window) {
    HIMC context = GetContext(window);
    if (context == nullptr || WinAPI.ImmGetCandidateListWFunc == nullptr) {
        ReleaseContext(window, context);
        return;
    }
    const DWORD size = WinAPI.ImmGetCandidateListWFunc(context, 0, nullptr, 0);
    if (size != 0) {
        FreeCandidateList();
        auto* list = static_cast<CANDIDATELIST*>(Memory_Alloc(size, __FILE__, __LINE__));
        if (list == nullptr) {
            // Typing goes on without the list; the game keeps running.
            Log_AddFormatUTF16(u"漢字変換候補を保存するメモリの確保に失敗しました( 確保しようとしたサイズ %d バイト )",
                               int(size));
        } else if (WinAPI.ImmGetCandidateListWFunc(context, 0, list, size) == 0) {
            Memory_Free(list);
            Log_AddFormatUTF16(u"漢字変換候補の取得に失敗しました  BufSize:%d\n", int(size));
        } else {
            ImeState.CandidateList = list;
            ImeState.CandidateListSize = int(size);
        }
    }
    ReleaseContext(window, context);
}

// The open-status change is the system's to finish: give it a few passes.
void HandleOpenStatus(HWND window, UINT message, WPARAM first, LPARAM second) {
    if (InputMethodFlags.OpenStatusGuard) return;
    InputMethodFlags.OpenStatusGuard = 1;
    WinAPI_DefWindowProc(window, message, first, second);
    const int inside = WindowState.InsideProcessing;
    const uint64_t start = Timer_GetPerformanceCount();
    while (System_PumpMessagesCore() == 0) {
        if (Timer_CountToMicroseconds(Timer_GetPerformanceCount() - start) >= OPEN_STATUS_PUMP_MICROSECONDS) break;
    }
    WindowState.InsideProcessing = inside;  // the outer message processing still runs
    InputMethodFlags.OpenStatusGuard = 0;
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
        ReadCandidateList(window);
        return 0;
    case IMN_CLOSECANDIDATE:
        FreeCandidateList();
        return 0;
    case IMN_SETOPENSTATUS:
        HandleOpenStatus(window, message, first, second);
        return 0;
    default:
        return WinAPI_DefWindowProc(window, message, first, second);
    }
}

constexpr LRESULT RECONVERT_HEADER_BYTES = 32;

// The field's text (its selection, or all of it) handed to the input method
// for reconversion; the method sends the converted text back as a result.
LRESULT Reconvert(HWND window, KEY_INPUT_FIELD* field, LPARAM second) {
    int start = 0, length = 0;
    KeyInput_ReconversionRange(field, &start, &length);
    if (second == 0) return LRESULT(2 * length + RECONVERT_HEADER_BYTES + 2);
    auto* block = reinterpret_cast<RECONVERTSTRING*>(second);
    // The method asked with the size above; the block holds the text after the header.
    auto* text = reinterpret_cast<char16_t*>(reinterpret_cast<char*>(block) + RECONVERT_HEADER_BYTES);
    std::memcpy(text, field->Text + start, sizeof(char16_t) * size_t(length));
    text[length] = 0;
    block->dwStrLen = DWORD(length);
    block->dwStrOffset = DWORD(RECONVERT_HEADER_BYTES);
    block->dwTargetStrLen = 0;
    block->dwTargetStrOffset = 0;
    const bool selected = field->SelectAnchor >= 0;
    block->dwCompStrOffset = selected ? 0 : DWORD(2 * field->Cursor);
    block->dwCompStrLen = DWORD(length);
    HIMC context = GetContext(window);
    if (context == nullptr || WinAPI.ImmSetCompositionStringWFunc == nullptr) {
        ReleaseContext(window, context);
        return 0;
    }
    const DWORD bytes = block->dwSize;
    WinAPI.ImmSetCompositionStringWFunc(context, SCS_QUERYRECONVERTSTRING, block, bytes, nullptr, 0);
    if (WinAPI.ImmSetCompositionStringWFunc(context, SCS_SETRECONVERTSTRING, block, bytes, nullptr, 0)) {
        KeyInput_FinishReconversion(field, int(block->dwCompStrOffset / 2), int(block->dwCompStrLen));
    }
    ReleaseContext(window, context);
    return 0;
}

}  // namespace

LRESULT Ime_HandleMessage(HWND window, UINT message, WPARAM first, LPARAM second) {
    WinAPI_EnsureLoaded();
    switch (message) {
    case WM_IME_SETCONTEXT:
        // Without the display flags the system draws none of its own windows.
        return WinAPI_DefWindowProc(window, message, first, 0);
    case WM_IME_STARTCOMPOSITION:
        ImeState.CompositionCursor = 0;
        InputMethodFlags.Composing = 1;
        return 0;
    case WM_IME_ENDCOMPOSITION:
        ImeState.Composition[0] = 0;
        InputMethodFlags.Composing = 0;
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
            HIMC context = WinAPI.ImmAssociateContextFunc(window, nullptr);
            if (context != nullptr) ImeState.SavedContext = context;
        } else if (ImeState.SavedContext != nullptr) {
            WinAPI.ImmAssociateContextFunc(window, ImeState.SavedContext);
            ImeState.SavedContext = nullptr;
        }
    }
    if (!enabled) {
        FreeCandidateList();
        ImeState.Composition[0] = 0;
    }
}

void ImePlatform_StartUp() {
    const HIMC saved = ImeState.SavedContext;
    FreeCandidateList();
    ImeState = IME_STATE{};
    ImeState.SavedContext = saved;
    if (!InputMethodFlags.Enabled) ImePlatform_SetEnabled(0);
}

void ImePlatform_ShutDown() {
    FreeCandidateList();
    // The context belongs to the window, which goes with the library's end.
    ImeState.SavedContext = nullptr;
}

void ImePlatform_CancelComposition() {
    WinAPI_EnsureLoaded();
    HIMC context = GetContext(MainWindow());
    if (context == nullptr) return;
    CancelComposition(context);
    ReleaseContext(MainWindow(), context);
    ImeState.Composition[0] = 0;
}

void ImePlatform_ReactivationStep(int step) {
    WinAPI_EnsureLoaded();
    switch (step) {
    case 1: {
        HIMC context = GetContext(MainWindow());
        if (context == nullptr) return;
        ImeState.Composition[0] = 0;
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
        if (WinAPI.ImmSetOpenStatusFunc != nullptr) WinAPI.ImmSetOpenStatusFunc(context, TRUE);
        if (WinAPI.ImmSetCompositionStringWFunc != nullptr) {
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
