// The headless stand-in platform: what tests can feed into it, and helpers
// shared by its back-end files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "TvGraphics.h"
#include "TvWindow.h"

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
// The physical memory the virtual machine reports (4 GiB, 2 GiB of it free,
// until set).
inline constexpr uint64_t HEADLESS_TOTAL_MEMORY = 4096ull << 20;
inline constexpr uint64_t HEADLESS_AVAILABLE_MEMORY = 2048ull << 20;
void Headless_SetMemoryStatus(uint64_t totalBytes, uint64_t availableBytes);
void Headless_SetWindowCreationFails(bool fails);
void Headless_SetScreenSaverActive(int active);
int Headless_GetScreenSaverActive();
const char16_t* Headless_GetWindowTitle();
// Every message box shown, in order; each is answered with OK at once.
struct HEADLESS_MESSAGE_BOX {
    std::u16string Text, Caption;
    int Buttons;
};
const std::vector<HEADLESS_MESSAGE_BOX>& Headless_GetMessageBoxes();
void Headless_ClearMessageBoxes();
void Headless_ClearClipboard();
// What the library asked of the window beyond its messages since the last
// clear: minimised, brought to the front (and made topmost with it), put in
// or out of the topmost band (-1 never), desktop composition switched (-1
// never). The system offers the composition switch unless a test says not.
struct HEADLESS_WINDOW_ACTIONS {
    int Minimised = 0;
    int Foreground = 0;
    int ForegroundTopmost = 0;
    int Topmost = -1;
    int Composition = -1;
};
const HEADLESS_WINDOW_ACTIONS& Headless_GetWindowActions();
void Headless_ClearWindowActions();
void Headless_SetCompositionOffered(bool offered);
void Headless_SetCursorPos(int x, int y);
// Whether the cursor is clipped, and to which rectangle.
bool Headless_GetCursorClip(WINDOW_RECT* rect);
// The monitors of the virtual desktop and their display modes as the system
// would report them (modes of any bits, repeats allowed). An empty list puts
// back the default: one 1920 x 1080 primary monitor at 96 DPI.
struct HEADLESS_MONITOR {
    int Primary;
    WINDOW_RECT Rect;
    int DesktopWidth, DesktopHeight;  // 0 = the rectangle's size
    int ColorBits, RefreshRate;
    int DpiX, DpiY;
    std::u16string DeviceName;
    std::vector<DISPLAY_MODE> Modes;
};
void Headless_SetMonitors(const std::vector<HEADLESS_MONITOR>& monitors);
// The same while the library runs, as the system changes them: what the
// library read of them before stays until it reads them again.
void Headless_ChangeMonitors(const std::vector<HEADLESS_MONITOR>& monitors);
// Whether a test's monitors stand in place of the default desktop (one
// 1920 x 1080 display at 96 DPI) that an empty list gives back.
bool Headless_MonitorsReplaced();
// Makes the display table's allocation fail.
void Headless_SetDisplayTableFails(bool fails);
// The last background fill of a paint and how many there were.
struct HEADLESS_PAINT_FILL {
    int Count;
    WINDOW_RECT Rect;
    int ColorSet, Red, Green, Blue;
};
const HEADLESS_PAINT_FILL& Headless_GetPaintFill();
// Makes the multimedia timer look missing (as when its library cannot load).
void Headless_SetMultimediaTimerAvailable(bool available);
// A test's own timeline: while set, the performance counter and the
// millisecond clock read *nanoseconds, and the sleeps of the thread that set
// it add to it instead of sleeping. Null gives the real clocks back.
void Headless_SetTimeline(uint64_t* nanoseconds);
uint64_t* Headless_GetTimeline();
// The milliseconds slept on the timeline since it was set.
int Headless_GetTimelineSleptMilliseconds();

// The graphics output: every software present is kept (its record, the
// pixels copied row by row without the pitch), with counts of presents and of
// black clears; the vertical-blank waits are counted and the refresh timer is
// fired by the test.
struct HEADLESS_FRAME {
    int PresentCount = 0;
    int ClearCount = 0;
    GRAPHICS_PRESENT Present{};  // Pixels null: the copy is below
    std::vector<uint8_t> Pixels;
};
const HEADLESS_FRAME& Headless_GetFrame();
void Headless_ResetGraphics();
int Headless_GetVSyncWaits();
// How the vertical-blank object was last tied to the window: 0 not tied, 1
// with no Direct3D 9 device, 2 after the device was made.
int Headless_GetVSyncTie();
int Headless_IsRefreshTimerRunning();
void Headless_FireRefreshTimer();
void Headless_SetDisplayModeFails(bool fails);
// The vertical-blank object cannot be made (a platform without DirectDraw).
void Headless_SetVSyncFails(bool fails);
// The object is obtained but its initialisation fails (until SetVSyncFails).
void Headless_SetVSyncInitialiseFails();
// The display's vertical blanks on the test's timeline (Headless_SetTimeline):
// one every period nanoseconds, every odd one late by jitter. A period of 0
// (the default) is a wait that returns at once, as Wine's does.
void Headless_SetVerticalBlanks(int64_t period, int64_t jitter);
// The display mode last set, (-1, -1, -1, -1) for the desktop's own.
DISPLAY_MODE Headless_GetDisplayMode();
void Headless_SetRefreshRate(int rate);

// A library path (wide, Windows separators allowed) as a POSIX path in UTF-8.
std::string Headless_ToNativePath(const char16_t* path);

// The font faces the FreeType glyph source may use, family name and file;
// an empty list (the start) asks fontconfig. Tests set a fixed list so that
// their glyphs do not depend on the machine's fonts.
struct HEADLESS_FONT_FACE {
    std::u16string Family;
    std::string File;
    bool Japanese;
};
void Headless_SetFontFaces(const std::vector<HEADLESS_FONT_FACE>& faces);

}  // namespace Tovix

#include "TvInputPad.h"

namespace Tovix {

// The input devices. The keyboard reads as a device keyboard (256 bytes by
// key code), the mouse as its button bits; the wheel is the window's (post
// HEADLESS_MESSAGE_WHEEL), the cursor Headless_SetCursorPos. Every setter
// signals the device as a notification event would, so the next query reads
// it even within the same millisecond.
void Headless_SetKey(int code, int down);
void Headless_SetKeys(const uint8_t* table);  // 256 bytes, bit 7 = down
void Headless_SetMouseButtons(int bits);
// The millisecond clock the reads are paced by (null: the multimedia timer);
// a replay gives it its own clock.
void Headless_SetInputClock(uint32_t (*milliseconds)());
// Makes the keyboard unreadable (as when its device cannot be acquired).
void Headless_SetKeyboardFails(bool fails);
// What the system reports of Print Screen (InputPlatform_PrintScreenDown);
// the key table is not changed by it.
void Headless_SetPrintScreenDown(bool down);

// Attached pads, one slot each (up to 16). XInput pads take user indices in
// slot order (at most 4); with the device layer (the default) the device pads
// follow, without it the winmm joysticks.
enum HEADLESS_PAD_KIND { HEADLESS_PAD_NONE, HEADLESS_PAD_XINPUT, HEADLESS_PAD_DIRECTINPUT, HEADLESS_PAD_WINMM };
struct HEADLESS_PAD {
    HEADLESS_PAD_KIND Kind = HEADLESS_PAD_NONE;
    bool ReadFails = false;
    XINPUT_PAD_RECORD XInput{};
    JOYPAD_RAW_STATE DirectInput{};
    JOYPAD_WINMM_RECORD Winmm{};
    uint32_t WinmmCaps = 0;
};
void Headless_SetPad(int slot, const HEADLESS_PAD& pad);
void Headless_SetDeviceLayerAvailable(bool available);
// What reached a detected pad (0-based pad number): the last dead-zone
// property and how often one was sent; the last XInput speeds and sends.
struct HEADLESS_PAD_OUTPUT {
    int DeadZoneProperty, DeadZoneSends;
    int LeftSpeed, RightSpeed, VibrationSends;
};
HEADLESS_PAD_OUTPUT Headless_GetPadOutput(int pad);
// Back to no keys, no buttons, no pads, the device layer on, the timer clock,
// and the input method as after Headless_ResetIme.
void Headless_ResetInput();

// The input method, played by the test: what it reports goes through the
// same handling as the system's messages on Windows.
struct HEADLESS_IME_COMPOSITION {
    std::u16string Text;
    int CursorUnits = 0;
    std::vector<uint32_t> Clauses;    // clause start offsets in units, the end last
    std::vector<uint8_t> Attributes;  // one a unit; 1 = the clause being converted
};
// The open-status notification: the method opened or closed.
void Headless_SetImeOpen(int open);
// A composition report with every part changed; a composition starts first
// when none runs.
void Headless_SetImeComposition(const HEADLESS_IME_COMPOSITION& composition);
// A result string, with the composition that is left (often empty).
void Headless_ImeCommit(const std::u16string& result, const HEADLESS_IME_COMPOSITION& rest);
void Headless_EndImeComposition();
// The candidate list as the text services report it (begin or update of a
// candidate element).
void Headless_SetImeCandidates(const std::vector<std::u16string>& candidates, int selection);
// Reconversion request of the active field: the method reads the block the
// field fills and chooses the range (unit offset and length from the
// block's text); 0, or -1 without an active field.
int Headless_ImeReconvert(int offsetUnits, int lengthUnits);
// What the library told the method: the last candidate paging (with how
// often it was told), and how many compositions it cancelled.
struct HEADLESS_IME_CALLS {
    int PageSize = 0, PageStart = 0, PagingCount = 0;
    int Cancels = 0;
};
HEADLESS_IME_CALLS Headless_GetImeCalls();
// Nothing told, no composition, no candidates, the method closed.
void Headless_ResetIme();

}  // namespace Tovix

#include <map>

#include "TvPlatform.h"

namespace Tovix {

// The program's tool windows: each dialog made is kept with what was done to
// it, and a test plays the window system by sending messages to its
// procedure.
struct HEADLESS_TOOL_WINDOW {
    int Resource = 0;
    void* Owner = nullptr;
    TOOL_WINDOW_PROCEDURE Procedure = nullptr;
    bool Destroyed = false;
    bool Visible = false;
    int FocusCount = 0;
    WINDOW_RECT Rect{0, 0, 200, 460};
    std::map<int, std::u16string> ControlTexts;
    std::map<int, int> ControlTextSets;   // how often each control's text was set
    std::map<int, int> Redraw;            // each control's last redraw switch
    std::map<int, int> HorizontalScroll;  // set by tests
    int ScrolledCharacters = 0, ScrolledLines = 0, ScrollCount = 0;
};
// The tool window a handle names (destroyed ones stay listed), or null.
const HEADLESS_TOOL_WINDOW* Headless_GetToolWindow(void* window);
// The last tool window made, or null.
void* Headless_GetLastToolWindow();
// Calls the window's procedure as the window system would; the procedure's
// answer, or -1 for a window that is not there or destroyed.
intptr_t Headless_SendToolWindowMessage(void* window, uint32_t message, uintptr_t first, intptr_t second);
void Headless_SetToolWindowScroll(void* window, int control, int position);
// The window that has the focus last: a tool window or the main window.
void* Headless_GetFocusWindow();
// Makes the next dialog creation fail.
void Headless_SetDialogCreationFails(bool fails);
// What the shell was asked: "open <path>" and "start <program> <parameters>".
const std::vector<std::u16string>& Headless_GetShellCalls();
// Forgets every tool window and shell call.
void Headless_ResetToolWindows();

}  // namespace Tovix
