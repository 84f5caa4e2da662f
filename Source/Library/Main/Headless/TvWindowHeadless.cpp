// Headless window: no real window, a fixed virtual desktop, messages only
// when a test injects them, an in-process clipboard.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TvChar.h"
#include "TvGraphics.h"
#include "TvInputString.h"
#include "TvPlatform.h"
#include "TvWindow.h"
#include "TvWindowInput.h"
#include "TvHeadless.h"

namespace Tovix {

namespace {

constexpr int MESSAGE_QUEUE_SIZE = 1024;

// What the two numbers mean depends on Kind; button messages pack the client position in Second, x
// in the low and y in the high 16 bits.
struct HeadlessMessage {
    HEADLESS_MESSAGE Kind;
    uint32_t Parameter;
    uint32_t Second;
};

struct HEADLESS_WINDOW_STATE {
    HeadlessMessage Queue[MESSAGE_QUEUE_SIZE];
    // Read is the slot of the oldest message and Count how many are waiting from there on,
    // wrapping at the end of the queue.
    int Read, Count;
    int Window;  // the token the main window handle points at
    int OtherInstance;
    int ScreenSaverActive = 1;
    int DesktopColorBits = 32;
    uint64_t TotalMemory = HEADLESS_TOTAL_MEMORY;
    uint64_t AvailableMemory = HEADLESS_AVAILABLE_MEMORY;
    std::u16string Title;
    std::u16string Clipboard;
    bool ClipboardHasText;
    bool CreateFails;
    int CursorX, CursorY;
    bool CursorClipped;
    WINDOW_RECT CursorClip;
    std::vector<HEADLESS_MESSAGE_BOX> MessageBoxes;
    HEADLESS_WINDOW_ACTIONS Actions;
    bool CompositionOffered = true;
};
// Static storage is zeroed before construction, which gives the members without an initialiser,
// such as Read and Count, their start value of 0.
HEADLESS_WINDOW_STATE Headless;

bool TakeMessage(HeadlessMessage* message) {
    if (Headless.Count == 0) return false;
    *message = Headless.Queue[Headless.Read];
    Headless.Read = (Headless.Read + 1) % MESSAGE_QUEUE_SIZE;
    Headless.Count -= 1;
    return true;
}

void Destroy() {
    // Without a window there is no destroy notice to run, so a call after the handle has been
    // cleared does nothing.
    if (WindowState.MainWindow == nullptr) return;
    Window_OnDestroy();
}

void DispatchInput(const HeadlessMessage& message) {
    // Going through int16_t keeps the sign, for positions left of or above the client area:
    // 0x0014FFF6 gives x -10 and y 20.
    const int clientX = int(int16_t(message.Second & 0xFFFF));
    const int clientY = int(int16_t(message.Second >> 16));
    switch (message.Kind) {
    case HEADLESS_MESSAGE_KEY_DOWN:
        Window_OnKeyDown(int(message.Parameter), message.Second);
        break;
    case HEADLESS_MESSAGE_CHAR:
        Window_OnCharacter(int(message.Parameter), message.Second);
        break;
    case HEADLESS_MESSAGE_BUTTON_DOWN:
    case HEADLESS_MESSAGE_BUTTON_UP:
        Window_OnMouseButton(int(message.Parameter), message.Kind == HEADLESS_MESSAGE_BUTTON_UP, clientX, clientY);
        break;
    case HEADLESS_MESSAGE_WHEEL:
    case HEADLESS_MESSAGE_HORIZONTAL_WHEEL:
        // The wheel amount is signed: 0xFFFFFF88 becomes -120.
        Window_OnMouseWheel(int(int32_t(message.Parameter)), message.Kind == HEADLESS_MESSAGE_HORIZONTAL_WHEEL);
        break;
    case HEADLESS_MESSAGE_KEY_FLAG_A:
        Window_OnKeyFlagMessage(WINDOW_MESSAGE_KEY_FLAG_A, message.Parameter);
        break;
    case HEADLESS_MESSAGE_KEY_FLAG_B:
        Window_OnKeyFlagMessage(WINDOW_MESSAGE_KEY_FLAG_B, message.Parameter);
        break;
    default:
        break;
    }
}

void Dispatch(const HeadlessMessage& message) {
    switch (message.Kind) {
    case HEADLESS_MESSAGE_QUIT:
        Window_OnQuit();
        break;
    case HEADLESS_MESSAGE_CLOSE:
        // The close handler runs before the destroy notice; Destroy then checks the window handle
        // afresh, in case the handler has already cleared it.
        Window_OnClose();
        Destroy();
        break;
    case HEADLESS_MESSAGE_ACTIVATE:
        Window_QueueActivation(message.Parameter);
        break;
    default:
        DispatchInput(message);
        break;
    }
}

}  // namespace

void Headless_PostMessage(HEADLESS_MESSAGE kind, uint32_t parameter, uint32_t second) {
    // A full queue drops the new message without notice and keeps the older ones.
    if (Headless.Count == MESSAGE_QUEUE_SIZE) return;
    // With Read at 1020 and Count at 10 the slot is 1030 % 1024 = 6.
    Headless.Queue[(Headless.Read + Headless.Count) % MESSAGE_QUEUE_SIZE] = {kind, parameter, second};
    Headless.Count += 1;
}

void Headless_PostQuit() { Headless_PostMessage(HEADLESS_MESSAGE_QUIT, 0); }
void Headless_SetOtherInstanceRunning(bool running) { Headless.OtherInstance = running ? 1 : 0; }
void Headless_SetDesktopColorBits(int bits) { Headless.DesktopColorBits = bits; }
void Headless_SetMemoryStatus(uint64_t totalBytes, uint64_t availableBytes) {
    Headless.TotalMemory = totalBytes;
    Headless.AvailableMemory = availableBytes;
}
void Headless_SetWindowCreationFails(bool fails) { Headless.CreateFails = fails; }
void Headless_SetScreenSaverActive(int active) { Headless.ScreenSaverActive = active; }
int Headless_GetScreenSaverActive() { return Headless.ScreenSaverActive; }
const char16_t* Headless_GetWindowTitle() { return Headless.Title.c_str(); }

const std::vector<HEADLESS_MESSAGE_BOX>& Headless_GetMessageBoxes() { return Headless.MessageBoxes; }
void Headless_ClearMessageBoxes() { Headless.MessageBoxes.clear(); }

// Nothing is shown or waited for: the box is recorded for tests and answered with OK, whatever
// buttons it offers.
int WindowPlatform_MessageBox(const char16_t* text, const char16_t* caption, int buttons) {
    Headless.MessageBoxes.push_back({text, caption, buttons});
    return MESSAGE_BOX_ANSWER_OK;
}
void Headless_SetCursorPos(int x, int y) {
    Headless.CursorX = x;
    Headless.CursorY = y;
}
// The rect is written only while the cursor is clipped; null may be passed to ask for the state
// alone.
bool Headless_GetCursorClip(WINDOW_RECT* rect) {
    if (Headless.CursorClipped && rect != nullptr) *rect = Headless.CursorClip;
    return Headless.CursorClipped;
}
void Headless_ClearClipboard() {
    Headless.Clipboard.clear();
    Headless.ClipboardHasText = false;
}

void EntryPlatform_Release() {}
// Ends the process at once, without running atexit handlers or the destructors of static objects.
void ProcessPlatform_Exit(int code) { std::_Exit(code); }

int WindowPlatform_RegisterClass() { return 0; }

// In window mode the frame is worked out before the failure switch is looked at, so it is written
// even when -1 is returned; in full screen it is left alone.
int WindowPlatform_CreateWindow(const WINDOW_RECT& monitor, WINDOW_RECT* frame) {
    int outputWidth, outputHeight;
    Window_GetOutputSize(&outputWidth, &outputHeight);
    if (WindowState.Kept.WindowModeFlag) {
        // No frame: the client area is the window.
        int width, height;
        Window_ClientSizeAtRates(outputWidth, outputHeight, WindowState.Kept.ExtendRateX,
                                 WindowState.Kept.ExtendRateY, &width, &height);
        int x, y;
        Window_CenterOnMonitor(monitor, nullptr, width, height, &x, &y);
        *frame = {x, y, x + width, y + height};
    }
    if (Headless.CreateFails) return -1;
    Headless.Window = 1;
    Headless.Title = WindowState.Kept.Title;
    // The address of a static member makes a handle that is non-null and the same for each
    // creation.
    WindowState.MainWindow = &Headless.Window;
    WindowState.ClientRect = WindowState.Kept.WindowModeFlag
                                 ? *frame
                                 : Window_FullScreenClientRect(Window_GetChosenMonitorRect(),
                                                               Graphics_GetFullScreenResolutionMode(), outputWidth,
                                                               outputHeight);
    return 0;
}

void WindowPlatform_ShowWindow() {}
void WindowPlatform_FinishCreate() {}

// Returns how many messages were dispatched. Messages that a handler posts meanwhile are taken in
// the same call, since the queue is asked again after each one.
int WindowPlatform_DrainMessages() {
    int handled = 0;
    HeadlessMessage message;
    while (TakeMessage(&message)) {
        // Checked each time round, since a dispatched message can ask for the end; the later
        // messages stay queued until WindowPlatform_DestroyRemains empties the queue.
        if (WindowState.QuitRequested) break;  // dropped: the program is ending
        Dispatch(message);
        ++handled;
    }
    return handled;
}

void WindowPlatform_PostClose() { Headless_PostMessage(HEADLESS_MESSAGE_CLOSE, 0); }

void WindowPlatform_DestroyRemains() {
    // A window the pump never saw go (the end came on a quit) is destroyed
    // here, and its destroy notice runs as it does on Windows: the library
    // then holds no window a later start would wait on.
    Destroy();
    Headless.Window = 0;
    // Messages left over from this run must not reach the window of a later start.
    Headless.Count = 0;
    Headless.Read = 0;
}

int WindowPlatform_FindOtherInstance() { return Headless.OtherInstance; }
int WindowPlatform_DesktopColorBits() { return Headless.DesktopColorBits; }
int WindowPlatform_GetScreenSaverActive() { return Headless.ScreenSaverActive; }
void WindowPlatform_SetScreenSaverActive(int active) { Headless.ScreenSaverActive = active; }

int WindowPlatform_GetMemoryStatus(uint64_t* totalBytes, uint64_t* availableBytes) {
    *totalBytes = Headless.TotalMemory;
    *availableBytes = Headless.AvailableMemory;
    return 0;
}

// Gives -1 and leaves the output alone if the figures cannot be read. 2500 resident pages of 4096
// bytes give 10240000.
int WindowPlatform_GetProcessMemory(uint64_t* workingSetBytes) {
    // The resident set, the nearest the system keeps to a working set: the
    // second figure of /proc/self/statm, in pages.
    FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr) return -1;
    unsigned long long size = 0, resident = 0;
    // Kept in a variable so that the file is closed before the function returns on either outcome.
    const bool read = std::fscanf(file, "%llu %llu", &size, &resident) == 2;
    std::fclose(file);
    const long page = sysconf(_SC_PAGESIZE);
    if (!read || page <= 0) return -1;
    *workingSetBytes = uint64_t(resident) * uint64_t(page);
    return 0;
}

int WindowPlatform_GetProcessorCount() { return 4; }

// The locale's language by the POSIX rule: LC_ALL, then LC_MESSAGES, then
// LANG, the first one set. Its language code ("ja_JP.UTF-8" gives "ja")
// names the language; the C locale is English.
void WindowPlatform_GetLocaleLanguageName(char16_t* name, size_t nameBytes) {
    const char* locale = nullptr;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = std::getenv(variable);
        // An empty variable counts as unset. When none is set, locale holds null or the empty
        // LANG, and both give an empty code below, which is taken as English.
        if (locale != nullptr && locale[0] != 0) break;
    }
    std::string code = locale != nullptr ? locale : "";
    // Cut at whichever of territory, encoding or modifier comes first; with none of them, the npos
    // from find_first_of keeps the whole string.
    code = code.substr(0, code.find_first_of("_.@"));
    const char16_t* english = code == "ja" ? u"Japanese" : code.empty() || code == "C" || code == "POSIX" || code == "en" ? u"English" : nullptr;
    if (english != nullptr) {
        WideString_CopySafe(name, nameBytes, english);
        return;
    }
    // A language other than the two named above goes out as its bare code: "fr_FR.UTF-8" gives
    // "fr".
    std::u16string wide(code.begin(), code.end());
    WideString_CopySafe(name, nameBytes, wide.c_str());
}

void WindowPlatform_GetSystemName(char16_t* name, size_t nameBytes, char16_t* service, size_t serviceBytes,
                                  int* build) {
    WideString_CopySafe(name, nameBytes, u"Headless");
    // Written only when a character fits, so a caller may pass a size of 0.
    if (serviceBytes >= sizeof(char16_t)) service[0] = 0;
    *build = -1;
}

int WindowPlatform_ComInitialize() { return 0; }
void WindowPlatform_ComTerminate() {}
void WindowPlatform_SetTitle(const char16_t* title) { Headless.Title = title; }

// The style itself is ignored; only the client area is worked out again, in full screen here and
// in window mode by WindowPlatform_ProcessResize.
void WindowPlatform_ApplyStyle(int) {
    if (!WindowState.Kept.WindowModeFlag) {
        int width, height;
        Window_GetOutputSize(&width, &height);
        WindowState.ClientRect = Window_FullScreenClientRect(Window_GetChosenMonitorRect(),
                                                             Graphics_GetFullScreenResolutionMode(), width, height);
        return;
    }
    WindowPlatform_ProcessResize();
}

// As the window procedure: the hook first, then a maximised window takes
// the whole monitor and a restored one its size at the extend rates.
void WindowPlatform_SendSystemCommand(uint32_t command) {
    if (WindowState.Kept.MessageHook != nullptr) {
        // Cleared before the call, so that an answer left from an earlier message is not taken for
        // this one; the flag, not the hook's return value, ends the command.
        WindowState.HookHandled = 0;
        WindowState.Kept.MessageHook(WindowState.MainWindow, WINDOW_MESSAGE_SYSTEM_COMMAND, command, 0);
        if (WindowState.HookHandled) return;
    }
    if (command == WINDOW_COMMAND_MAXIMISE) {
        WINDOW_RECT monitor;
        int dpiX, dpiY;
        Window_GetMonitorArea(&monitor, &dpiX, &dpiY);
        WindowState.Maximised = 1;
        WindowState.MaximisedClient = monitor;
        WindowState.ClientRect = monitor;
    } else if (command == WINDOW_COMMAND_RESTORE) {
        WindowState.Maximised = 0;
        WindowPlatform_ProcessResize();
    }
}

// Sets the client area anew. In full screen it changes only when the output is window-like, and
// then to the desktop's area; in window mode the size follows the extend rates.
void WindowPlatform_ProcessResize() {
    if (WindowState.MainWindow == nullptr) return;
    int width, height;
    Window_GetOutputSize(&width, &height);
    if (!WindowState.Kept.WindowModeFlag) {
        if (!Window_IsWindowLikeOutput()) return;
        int left, top, physicalWidth, physicalHeight;
        Window_GetDesktopState(nullptr, nullptr, nullptr, nullptr, &left, &top, &physicalWidth, &physicalHeight,
                               nullptr, nullptr);
        WindowState.ClientRect = {left, top, left + physicalWidth, top + physicalHeight};
        return;
    }
    int clientWidth, clientHeight;
    Window_ClientSizeAtRates(width, height, WindowState.Kept.ExtendRateX, WindowState.Kept.ExtendRateY,
                             &clientWidth, &clientHeight);
    // The present corner is the start value, so the window stays in place unless
    // Window_TakeRequestedPosition changes it.
    int x = WindowState.ClientRect.Left, y = WindowState.ClientRect.Top;
    Window_TakeRequestedPosition(&x, &y);
    WindowState.ClientRect = {x, y, x + clientWidth, y + clientHeight};
}

int WindowPlatform_GetCursorPos(int* x, int* y) {
    *x = Headless.CursorX;
    *y = Headless.CursorY;
    return 0;
}

void WindowPlatform_ClipCursor(const WINDOW_RECT* rect) {
    // Null lifts the clip. CursorClip keeps its last rect then, which is why the flag decides in
    // Headless_GetCursorClip.
    Headless.CursorClipped = rect != nullptr;
    if (rect != nullptr) Headless.CursorClip = *rect;
}

int WindowPlatform_GetSystemVersion(int* major, int* minor, int* build, int* platformId) {
    *major = 10;
    *minor = 0;
    *build = 19045;
    *platformId = 2;
    return 0;
}

int WindowPlatform_GetWindowCorner(int* x, int* y) {
    *x = WindowState.ClientRect.Left;
    *y = WindowState.ClientRect.Top;
    return 0;
}

void WindowPlatform_ShowCursor(int) {}
void WindowPlatform_SetAbsoluteForeground(void* window, int topmost) {
    if (window == nullptr) return;
    Headless.Actions.Foreground += 1;
    if (topmost == 1) Headless.Actions.ForegroundTopmost += 1;
}

int WindowPlatform_EnableComposition(int enable) {
    // Answers 0 and leaves the recorded composition state as it was.
    if (!Headless.CompositionOffered) return 0;
    Headless.Actions.Composition = enable;
    return 1;
}

void WindowPlatform_SetTopmost(int topmost) {
    if (WindowState.MainWindow != nullptr) Headless.Actions.Topmost = topmost;
}

void WindowPlatform_Minimise() {
    if (WindowState.MainWindow != nullptr) Headless.Actions.Minimised += 1;
}

const HEADLESS_WINDOW_ACTIONS& Headless_GetWindowActions() { return Headless.Actions; }
void Headless_ClearWindowActions() { Headless.Actions = HEADLESS_WINDOW_ACTIONS{}; }
void Headless_SetCompositionOffered(bool offered) { Headless.CompositionOffered = offered; }

int ClipboardPlatform_GetText(char16_t* buffer) {
    if (!Headless.ClipboardHasText) return -1;
    // A null buffer asks for the size, one byte more than the text with its terminator takes:
    // "abc" gives (3 + 1) * 2 + 1 = 9.
    if (buffer == nullptr) return int((Headless.Clipboard.size() + 1) * 2) + 1;
    // The copy is given no size, so the buffer has to be as large as the call with null reports.
    WideString_Copy(buffer, Headless.Clipboard.c_str());
    return 0;
}

int ClipboardPlatform_SetText(const char16_t* text) {
    Headless.Clipboard = text;
    // An empty text still counts as text; Headless_ClearClipboard is what takes the flag back.
    Headless.ClipboardHasText = true;
    return 0;
}

}  // namespace Tovix
