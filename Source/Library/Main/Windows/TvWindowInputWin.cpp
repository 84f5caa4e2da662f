// The window procedure's input messages: decoded here, handled by the
// portable rules of the window input and by the input method.
#include "TvInput.h"
#include "TvInputPad.h"
#include "TvPlatform.h"
#include "TvWindow.h"
#include "TvWindowInput.h"
#include "TvInputWin.h"

namespace Tovix {

namespace {

// Client coordinates are signed 16-bit halves, because a captured mouse can be left of or above
// the client area: 0xFFFB means -5.
int ClientX(LPARAM second) { return int(int16_t(LOWORD(second))); }
int ClientY(LPARAM second) { return int(int16_t(HIWORD(second))); }

// Given to Window_OnTouch as a callback; the context is the touch handle of the message. Returns 0
// when the entries were read and -1 otherwise.
int ReadTouchEntries(void* entries, int count, int entrySize, void* context) {
    if (WinAPI.GetTouchInputInfoFunc == nullptr) return -1;
    const BOOL read = WinAPI.GetTouchInputInfoFunc(static_cast<HTOUCHINPUT>(context), UINT(count),
                                                   static_cast<PTOUCHINPUT>(entries), entrySize);
    return read ? 0 : -1;
}

void DecodeTouchEntry(const void* entry, TOUCH_INPUT_POINT* point) {
    const auto* input = static_cast<const TOUCHINPUT*>(entry);
    point->X = int32_t(input->x);
    point->Y = int32_t(input->y);
    point->Id = uint32_t(input->dwID);
    point->Up = (input->dwFlags & TOUCHEVENTF_UP) != 0 ? 1 : 0;
    point->Time = uint32_t(input->dwTime);
}

// The portable side gets the entry size and two callbacks, so it can store and walk the entries
// without knowing TOUCHINPUT. The low word of wParam is the number of touch points.
void HandleTouch(WPARAM first, LPARAM second) {
    if (WinAPI.GetTouchInputInfoFunc == nullptr) return;
    HTOUCHINPUT handle = reinterpret_cast<HTOUCHINPUT>(second);
    Window_OnTouch(int(LOWORD(first)), int(sizeof(TOUCHINPUT)), ReadTouchEntries, DecodeTouchEntry, handle);
    // Closed only after Window_OnTouch is back, since the reading callback still needs the handle.
    if (WinAPI.CloseTouchInputHandleFunc != nullptr) WinAPI.CloseTouchInputHandleFunc(handle);
}

void HandleButton(int button, int released, LPARAM second) {
    Window_OnMouseButton(button, released, ClientX(second), ClientY(second));
    Window_ApplyCursorRule();
}

}  // namespace

int InputPlatform_PrintScreenDown() {
    WinAPI_EnsureLoaded();
    // The top bit says that the key is down at this moment; the other bits are masked off.
    constexpr SHORT KEY_DOWN_NOW = SHORT(0x8000);
    return (WinAPI.GetAsyncKeyStateFunc(VK_SNAPSHOT) & KEY_DOWN_NOW) != 0 ? 1 : 0;
}

// ShowCursor moves a counter, and the cursor is visible while it is 0 or more. Hiding therefore
// repeats until the result is negative: from 2 the calls return 1, 0 and -1. Showing repeats until
// it is no longer negative.
void Window_ApplyCursorRule() {
    const int fullScreen = WindowState.Kept.WindowModeFlag ? 0 : 1;
    if (Window_CursorShouldHide(WindowState.CursorShown, fullScreen, Window_IsCursorInClient())) {
        WinAPI.SetCursorFunc(nullptr);
        while (WinAPI.ShowCursorFunc(FALSE) >= 0) {
        }
    } else {
        while (WinAPI.ShowCursorFunc(TRUE) < 0) {
        }
    }
}

// Nonzero means that the result is final, which holds for the input method messages. The others
// are noted here and return 0, so Window_Procedure still passes them on.
int Window_HandleInputMessage(HWND window, UINT message, WPARAM first, LPARAM second, LRESULT* result) {
    switch (message) {
    case WM_KEYDOWN:
        Window_OnKeyDown(int(first), TimerPlatform_GetMultimediaTime());
        return 0;
    case WM_CHAR:
        Window_OnCharacter(int(first), TimerPlatform_GetMultimediaTime());
        return 0;
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_SETCONTEXT:
    case WM_IME_NOTIFY:
    case WM_IME_REQUEST:
        *result = Ime_HandleMessage(window, message, first, second);
        return 1;
    case WM_MOUSEMOVE:
        Window_ApplyCursorRule();
        return 0;
    // The buttons are told apart by single bits, 1, 2 and 4; the second argument is 1 for a
    // release.
    case WM_LBUTTONDOWN: HandleButton(1, 0, second); return 0;
    case WM_LBUTTONUP: HandleButton(1, 1, second); return 0;
    case WM_RBUTTONDOWN: HandleButton(2, 0, second); return 0;
    case WM_RBUTTONUP: HandleButton(2, 1, second); return 0;
    case WM_MBUTTONDOWN: HandleButton(4, 0, second); return 0;
    case WM_MBUTTONUP: HandleButton(4, 1, second); return 0;
    case WM_MOUSEWHEEL:
        // The turn is the signed high word of wParam: one notch back arrives as 0xFF88, which is
        // -120. The last argument is 1 for the horizontal wheel.
        Window_OnMouseWheel(int(int16_t(HIWORD(first))), 0);
        return 0;
    case WM_MOUSEHWHEEL:
        Window_OnMouseWheel(int(int16_t(HIWORD(first))), 1);
        return 0;
    case WM_DEVICECHANGE:
        if (first == WINDOW_DEVICE_NODES_CHANGED) Joypad_SetupAll();
        return 0;
    case WM_TOUCH:
        HandleTouch(first, second);
        return 0;
    case WINDOW_MESSAGE_KEY_FLAG_A:
    case WINDOW_MESSAGE_KEY_FLAG_B:
        Window_OnKeyFlagMessage(message, first);
        return 0;
    default:
        return 0;
    }
}

}  // namespace Tovix
