// The headless stand-in platform: what tests can feed into it, and helpers
// shared by its back-end files.
#pragma once
#include <cstdint>
#include <string>

namespace Tovix {

// Messages a test can put into the (virtual) window's queue; they are taken
// by the message processing while the window exists.
enum HEADLESS_MESSAGE {
    HEADLESS_MESSAGE_QUIT,      // as WM_QUIT
    HEADLESS_MESSAGE_CLOSE,     // as WM_CLOSE: the window is destroyed
    HEADLESS_MESSAGE_ACTIVATE,  // as WM_ACTIVATE with the activation word
    // Input, with the window procedure's handling. The second value is the
    // message time in ms for keys and characters, the client point (x in the
    // low, y in the high 16 bits) for mouse buttons.
    HEADLESS_MESSAGE_KEY_DOWN,        // virtual key code
    HEADLESS_MESSAGE_CHAR,            // UTF-16 unit
    HEADLESS_MESSAGE_BUTTON_DOWN,     // button 1 left, 2 right, 4 middle
    HEADLESS_MESSAGE_BUTTON_UP,       // the same
    HEADLESS_MESSAGE_WHEEL,           // signed delta
    HEADLESS_MESSAGE_HORIZONTAL_WHEEL,
    HEADLESS_MESSAGE_KEY_FLAG_A,      // 0x046F with its first parameter
    HEADLESS_MESSAGE_KEY_FLAG_B,      // 0x0470 with its first parameter
};
void Headless_PostMessage(HEADLESS_MESSAGE kind, uint32_t parameter, uint32_t second = 0);
void Headless_PostQuit();
// The virtual desktop and the situations a start can meet.
void Headless_SetOtherInstanceRunning(bool running);
void Headless_SetDesktopColorBits(int bits);
void Headless_SetWindowCreationFails(bool fails);
void Headless_SetScreenSaverActive(int active);
int Headless_GetScreenSaverActive();
const char16_t* Headless_GetWindowTitle();
void Headless_ClearClipboard();
void Headless_SetCursorPos(int x, int y);
// Makes the multimedia timer look missing (as when its library cannot load).
void Headless_SetMultimediaTimerAvailable(bool available);

// A library path (wide, Windows separators allowed) as a POSIX path in UTF-8.
std::string Headless_ToNativePath(const char16_t* path);

}  // namespace Tovix
