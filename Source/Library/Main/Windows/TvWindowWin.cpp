// Windows back end of the main window: the class, creation, the window
// procedure, message draining, styles and placement, system information and
// the clipboard, all through the loaded entry-point table.
#include "TvBase.h"
#include "TvChar.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvInputString.h"
#include "TvLog.h"
#include "TvNetwork.h"
#include "TvPlatform.h"
#include "TvWindow.h"
#include "TvInputWin.h"
#include "TvWinAPI.h"

#include <psapi.h>

namespace Tovix {

namespace {

// One look of the window: both style words for its creation and the command for its first showing.
// The resizable border and the visible bit are not part of it; they are added from the kept
// settings.
struct WINDOW_STYLE_ENTRY {
    DWORD Style;
    DWORD ExStyle;
    int Show;
};

// Indexed by the kept style mode, so the order of the rows must not change. Rows 0, 6 and 9 hold
// the same values, as do 7 and 10. Row 8 alone starts maximised, both in its style and in its show
// command.
const WINDOW_STYLE_ENTRY StyleTable[WINDOW_STYLE_MODE_MAX + 1] = {
    {WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, WS_EX_WINDOWEDGE, SW_SHOW},
    {WS_POPUP | WS_SYSMENU, WS_EX_WINDOWEDGE, SW_SHOW},
    {WS_POPUP | WS_SYSMENU, 0, SW_SHOW},
    {WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, WS_EX_TOOLWINDOW, SW_SHOW},
    {WS_POPUP | WS_SYSMENU, WS_EX_TOOLWINDOW, SW_SHOW},
    {WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_WINDOWEDGE, SW_SHOW},
    {WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, WS_EX_WINDOWEDGE, SW_SHOW},
    {WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, WS_EX_WINDOWEDGE, SW_SHOW},
    {WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_MAXIMIZE, WS_EX_WINDOWEDGE,
     SW_SHOWMAXIMIZED},
    {WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, WS_EX_WINDOWEDGE, SW_SHOW},
    {WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, WS_EX_WINDOWEDGE, SW_SHOW},
    {WS_POPUP | WS_CAPTION, WS_EX_WINDOWEDGE, SW_SHOW},
};

// The last window made, so that the end can make sure it is gone.
HWND LastWindow = nullptr;

HWND MainWindow() { return static_cast<HWND>(WindowState.MainWindow); }

// A mode outside the table falls back to row 0, so callers need no range check of their own.
const WINDOW_STYLE_ENTRY& CurrentStyle() {
    const int mode = WindowState.Kept.StyleMode;
    return StyleTable[mode >= 0 && mode <= WINDOW_STYLE_MODE_MAX ? mode : 0];
}

// WindowPlatform_ApplyStyle writes the whole style word at once, so a bit that is not gathered
// here is lost from the window at the next change of style.
DWORD WindowModeStyle() {
    DWORD style = CurrentStyle().Style;
    if (WindowState.Kept.VisibleStyle) style |= WS_VISIBLE;
    if (WindowState.Kept.Resizable) style |= WS_THICKFRAME;
    return style;
}

WINDOW_RECT FromRect(const RECT& r) { return {int(r.left), int(r.top), int(r.right), int(r.bottom)}; }

// GetClientRect gives a size with its corner at 0,0, so the corner is converted to screen
// coordinates and the size added to it. A 640 by 480 client whose corner is at 108,131 becomes
// 108,131,748,611. If the read fails, the stored rectangle stays.
void ReadClientRectOnScreen() {
    RECT client{};
    if (!WinAPI.GetClientRectFunc(MainWindow(), &client)) return;
    POINT corner{client.left, client.top};
    WinAPI.ClientToScreenFunc(MainWindow(), &corner);
    WindowState.ClientRect = {int(corner.x), int(corner.y), int(corner.x + client.right - client.left),
                              int(corner.y + client.bottom - client.top)};
}

// True only for a bar with a real area; a caller must not use the rectangle after false.
bool TaskBarRect(WINDOW_RECT* rect) {
    HWND bar = WinAPI_FindWindow(L"Shell_TrayWnd", nullptr);
    RECT r{};
    if (bar == nullptr || !WinAPI.GetWindowRectFunc(bar, &r)) return false;
    *rect = FromRect(r);
    return rect->Width() > 0 && rect->Height() > 0;
}

// Corrects the rectangle while the user drags an edge, so that the client area keeps the shape of
// the output. Full-screen output and a freely sized window leave the proposal alone.
void HandleSizing(WPARAM edge, RECT* proposed) {
    if (!WindowState.Kept.WindowModeFlag || WindowState.Kept.FreeSize) return;
    RECT window{}, client{};
    WinAPI.GetWindowRectFunc(MainWindow(), &window);
    WinAPI.GetClientRectFunc(MainWindow(), &client);
    // The frame is what the outer size has beyond the client size: 656 outside and 640 inside make
    // 16. The shape has to be kept for the client area, while the proposed rectangle is the outer
    // one.
    const int frameWidth = (window.right - window.left) - (client.right - client.left);
    const int frameHeight = (window.bottom - window.top) - (client.bottom - client.top);
    WINDOW_RECT monitor;
    int dpiX, dpiY;
    Window_GetMonitorArea(&monitor, &dpiX, &dpiY);
    int width, height;
    Window_GetOutputSize(&width, &height);
    double rate = 1.0;
    const WINDOW_RECT result =
        Window_KeepAspectWhileSizing(int(edge), FromRect(*proposed), frameWidth, frameHeight, monitor.Width(),
                                     monitor.Height(), width, height, &rate);
    *proposed = {result.Left, result.Top, result.Right, result.Bottom};
    // Both directions get the same rate. WindowPlatform_ProcessResize works out the client size
    // from these rates, so they must be stored before the size message arrives, or the window
    // would jump back to its old size.
    WindowState.Kept.ExtendRateX = rate;
    WindowState.Kept.ExtendRateY = rate;
    WindowState.Kept.RatesSet = 1;
}

void HandleSize(WPARAM kind) {
    // The old states are read before they are overwritten, since the branch below depends on where
    // the window came from.
    const int wasMaximised = WindowState.Maximised;
    const int wasMinimised = WindowState.Minimised;
    WindowState.Minimised = kind == SIZE_MINIMIZED ? 1 : 0;
    if (kind != SIZE_MAXIMIZED) {
        WindowState.Maximised = 0;
    } else {
        // A placement is recorded only when the window goes from normal to maximised. Coming back
        // from minimised, or a repeated message, keeps the recorded one.
        if (!wasMaximised && !wasMinimised) {
            const WINDOW_RECT oldClient = WindowState.MaximisedClient;
            const WINDOW_RECT oldWindow = WindowState.MaximisedWindow;
            RECT client{}, window{};
            WinAPI.GetClientRectFunc(MainWindow(), &client);
            WinAPI.GetWindowRectFunc(MainWindow(), &window);
            WINDOW_RECT next = FromRect(window);
            // Shift by how far the window moved since the last maximised placement.
            const int dx = oldWindow.Left - WindowState.MaximisedCornerX;
            const int dy = oldWindow.Top - WindowState.MaximisedCornerY;
            next = {next.Left + dx, next.Top + dy, next.Right + dx, next.Bottom + dy};
            // Three or four equal edges count as the same placement, and the old pair is put back.
            // With 0,0,1920,1040 recorded, a new 0,0,1920,1030 differs in one edge and is dropped.
            const int same = (next.Left == oldWindow.Left) + (next.Top == oldWindow.Top) +
                             (next.Right == oldWindow.Right) + (next.Bottom == oldWindow.Bottom);
            WindowState.MaximisedClient = FromRect(client);
            WindowState.MaximisedWindow = next;
            if (same >= 3) {
                WindowState.MaximisedClient = oldClient;
                WindowState.MaximisedWindow = oldWindow;
            }
        }
        // Set before the resize call below, which reads this flag to choose the recorded
        // placement.
        WindowState.Maximised = 1;
    }
    // Moving the window in there can send another WM_SIZE into this function, so the states must
    // be complete by now.
    WindowPlatform_ProcessResize();
}

// While a menu is open or the frame is dragged, Windows runs its own message loop and the drain
// loop does not get control back. The deactivation is therefore processed at once and not queued.
// The flag makes overlapping causes, such as a right click followed by a menu, count once.
void EnterModalLoop() {
    if (!Window_IsWindowLikeOutput() || WindowState.ModalLoop) return;
    WindowState.ModalLoop = 1;
    Window_ProcessActivation(0);
}

// Harmless to call without an open loop: the flag is tested first, so one entry leads to one
// queued activation. Several messages can end the loop, and the first of them takes effect.
void LeaveModalLoop() {
    if (!WindowState.ModalLoop) return;
    WindowState.ModalLoop = 0;
    Window_QueueActivation(1);
}

// Major and minor are compared as one version: 10.0 passes a test for 6.3, because the higher
// major number already decides. Without the condition function the answer is no.
int IsVersionAtLeast(int major, int minor) {
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof version;
    version.dwMajorVersion = DWORD(major);
    version.dwMinorVersion = DWORD(minor);
    if (WinAPI.VerSetConditionMaskFunc == nullptr) return 0;
    DWORDLONG condition = WinAPI.VerSetConditionMaskFunc(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
    condition = WinAPI.VerSetConditionMaskFunc(condition, VER_MINORVERSION, VER_GREATER_EQUAL);
    return WinAPI_VerifyVersionInfo(&version, VER_MAJORVERSION | VER_MINORVERSION, condition) ? 1 : 0;
}

// The word after "Windows": from GetVersionEx, and for what it reports as
// 6.2 or later (it stops at 6.2 for programs without a manifest) from
// RtlGetVersion, else from "at least" tests. The build number and service
// text come with the version that named the system; -1 for no build.
const char16_t* SystemVersionName(char16_t* service, size_t serviceBytes, int* build) {
    // A reference to the kept state: the naming functions write the code through it, and
    // WindowPlatform_GetMemoryStatus reads it later.
    int& code = WindowState.Kept.SystemCode;
    OSVERSIONINFOW reported{};
    reported.dwOSVersionInfoSize = sizeof reported;
    const bool known = WinAPI_GetVersionEx(&reported) != 0;
    const char16_t* name = u"";
    if (known) {
        const auto* text = reinterpret_cast<const char16_t*>(reported.szCSDVersion);
        name = Window_NameSystemVersion(int(reported.dwPlatformId), int(reported.dwMajorVersion),
                                        int(reported.dwMinorVersion), int(reported.dwBuildNumber), text[0], &code);
        *build = int(reported.dwBuildNumber);
        WideString_CopySafe(service, serviceBytes, text);
        // A reported 6.1 ends here, and so does 10.0, which Windows tells only to programs whose
        // manifest asks for it. 6.2 and 6.3 go on to the calls below.
        if (!(reported.dwMajorVersion > 5 && reported.dwMinorVersion > 1)) return name;
    }
    RTL_OSVERSIONINFOW actual{};
    actual.dwOSVersionInfoSize = sizeof actual;
    // RtlGetVersion is not bound to the manifest and returns 0 on success.
    if (WinAPI.RtlGetVersionFunc != nullptr && WinAPI.RtlGetVersionFunc(&actual) == 0) {
        const auto* text = reinterpret_cast<const char16_t*>(actual.szCSDVersion);
        *build = int(actual.dwBuildNumber);
        WideString_CopySafe(service, serviceBytes, text);
        return Window_NameSystemVersion(2, int(actual.dwMajorVersion), int(actual.dwMinorVersion), *build, text[0],
                                        &code);
    }
    // Neither call answered, so the name stays empty and the caller's text is plain "Windows".
    if (!known) return name;
    // The reported build belongs to the version the system pretends to be.
    *build = -1;
    // The service text was copied along with that same version, so it is dropped as well.
    service[0] = 0;
    return Window_NameVerifiedVersion(IsVersionAtLeast, &code);
}

}  // namespace

// Defined with the display messages; the declaration here must keep the same signature.
bool WindowDisplay_HandleMessage(HWND window, UINT message, WPARAM first, LPARAM second, LRESULT* result);

void EntryPlatform_Release() { WinAPI_Release(); }

void ProcessPlatform_Exit(int code) {
    WinAPI_EnsureLoaded();
    WinAPI.ExitProcessFunc(UINT(code));
    // ExitProcess does not come back; the loop makes sure that this function never returns to its
    // caller.
    for (;;) {
    }
}

// The MCI sequencer's end notification (the sound engine's MIDI output).
int MidiNotify_Process_Win();

// A message passes the program's hook, the input side, the display side and then the switch, and
// the first to claim it sets the result. Cases that break go on to DefWindowProc; those that
// return keep the message from it.
LRESULT CALLBACK Window_Procedure(HWND window, UINT message, WPARAM first, LPARAM second) {
    // Everything below calls through the table, and the first messages arrive while CreateWindowEx
    // is still running.
    WinAPI_EnsureLoaded();
    if (WindowState.Kept.MessageHook != nullptr) {
        // Cleared before each call, so the hook has to set it anew for every message it wants to
        // keep. Without it the hook's result is ignored.
        WindowState.HookHandled = 0;
        const intptr_t result = WindowState.Kept.MessageHook(window, message, first, second);
        if (WindowState.HookHandled) return LRESULT(result);
    }
    LRESULT inputResult = 0;
    if (Window_HandleInputMessage(window, message, first, second, &inputResult)) return inputResult;
    LRESULT displayResult = 0;
    if (WindowDisplay_HandleMessage(window, message, first, second, &displayResult)) return displayResult;
    switch (message) {
    case WM_DESTROY:
        // Another window that uses this procedure must not end the program. A null main window is
        // accepted too, since the message can come when no main window is recorded. The quit
        // message posted here is picked up by WindowPlatform_DrainMessages.
        if (window == MainWindow() || WindowState.MainWindow == nullptr) {
            Window_OnDestroy();
            WinAPI.PostQuitMessageFunc(0);
        }
        break;
    case WM_MOVE:
        if (Window_IsWindowLikeOutput() && !WindowState.Kept.ModeChangeInProgress && window == MainWindow()) {
            // WM_MOVE gives the client corner on the screen as signed halves, and the stored size
            // is kept. A 640 by 480 client moved to -200,50 becomes -200,50,440,530.
            const int x = int(int16_t(LOWORD(second))), y = int(int16_t(HIWORD(second)));
            const int width = WindowState.ClientRect.Width(), height = WindowState.ClientRect.Height();
            WindowState.ClientRect = {x, y, x + width, y + height};
        }
        break;
    case WM_SIZE:
        if (window == MainWindow()) HandleSize(first);
        break;
    case WM_SIZING:
        if (window == MainWindow()) {
            HandleSizing(first, reinterpret_cast<RECT*>(second));
            // TRUE tells Windows that the rectangle behind the pointer is the one to use.
            return TRUE;
        }
        break;
    case WM_ACTIVATE:
        // The whole wParam is handed on: the low word is the kind of activation, the high word
        // tells whether the window is minimised.
        Window_QueueActivation(uint32_t(first));
        break;
    case WM_CLOSE:
        Window_OnClose();
        // The handle is read again after Window_OnClose. Returning 0 keeps DefWindowProc from
        // destroying the window a second time. WM_DESTROY is handled inside this call, before it
        // returns.
        if (MainWindow() != nullptr) WinAPI.DestroyWindowFunc(MainWindow());
        return 0;
    case WM_ACTIVATEAPP:
        // Only the loss of activation is taken from here; gaining it comes through WM_ACTIVATE.
        if (first == 0) Window_QueueActivation(0);
        break;
    case WM_SETCURSOR:
        // A right press on the frame enters the modal state but has no exit message of its own, so
        // the next cursor message ends it.
        LeaveModalLoop();
        Window_ApplyCursorRule();
        break;
    case WM_ENTERMENULOOP:
        // A Direct3D 9 device shows the menu over its picture only in its
        // dialog-box mode.
        Graphics_Hw_SetDialogBoxMode(1);
        EnterModalLoop();
        break;
    case WM_NCRBUTTONDOWN:
    case WM_ENTERSIZEMOVE:
        EnterModalLoop();
        break;
    case WM_EXITMENULOOP:
        // A program that draws with GDI on the device keeps the mode on.
        if (!Graphics_Win_QueryGdiCompatible()) Graphics_Hw_SetDialogBoxMode(0);
        LeaveModalLoop();
        break;
    case WM_EXITSIZEMOVE:
        LeaveModalLoop();
        break;
    case WM_SYSCOMMAND:
        // The low four bits of the command belong to the system and are masked off: 0xF012, a drag
        // of the caption, becomes 0xF010, which is SC_MOVE. The state is set before DefWindowProc
        // starts its move loop.
        if ((first & 0xFFF0) == SC_MOVE && !WindowState.ModalLoop) {
            WindowState.ModalLoop = 1;
            Window_ProcessActivation(0);
        }
        // Answered without DefWindowProc, so neither the screen saver nor the monitor's power
        // saving starts from this message.
        if ((first & 0xFFF0) == SC_MONITORPOWER || (first & 0xFFF0) == SC_SCREENSAVE) return 1;
        break;
    // DefWindowProc would search the menu for the Alt key combination and beep when it finds none.
    case WM_SYSCHAR:
        return 0;
    case MM_MCINOTIFY:
        MidiNotify_Process_Win();
        return 0;
    case NETWORK_SOCKET_MESSAGE:
        return LRESULT(Network_OnSocketMessage(window, message, first, second));
    default:
        break;
    }
    return WinAPI_DefWindowProc(window, message, first, second);
}

// Stores the module handle that creation and the later removal of the class use, so it must run
// before WindowPlatform_CreateWindow. Returns 0 on success and -1 on failure.
int WindowPlatform_RegisterClass() {
    WindowState.ModuleHandle = WinAPI_GetModuleHandle(nullptr);
    HINSTANCE module = static_cast<HINSTANCE>(WindowState.ModuleHandle);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // A change of width or height repaints the whole client area, not just the newly uncovered
    // part.
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = Window_Procedure;
    windowClass.hInstance = module;
    // With an icon id the icon comes from the program's own resources; a null module asks for one
    // of the system's.
    windowClass.hIcon = WindowState.Kept.IconId != 0
                            ? WinAPI_LoadIcon(module, MAKEINTRESOURCEW(WindowState.Kept.IconId))
                            : WinAPI_LoadIcon(nullptr, MAKEINTRESOURCEW(32512));
    windowClass.hCursor = WinAPI_LoadCursor(nullptr, MAKEINTRESOURCEW(32512));
    // With the empty brush Windows does not erase the background, so the picture is not wiped
    // before a paint.
    windowClass.hbrBackground = static_cast<HBRUSH>(WinAPI.GetStockObjectFunc(NULL_BRUSH));
    windowClass.lpszClassName = reinterpret_cast<LPCWSTR>(WindowState.Kept.ClassName);
    return WinAPI_RegisterClassEx(&windowClass) != 0 ? 0 : -1;
}

// Creates the window hidden; WindowPlatform_ShowWindow brings it up. The frame is filled in only
// in window mode. The handle is recorded only on success, and a failure returns -1.
int WindowPlatform_CreateWindow(const WINDOW_RECT& monitor, WINDOW_RECT* frame) {
    HINSTANCE module = static_cast<HINSTANCE>(WindowState.ModuleHandle);
    int outputWidth, outputHeight;
    Window_GetOutputSize(&outputWidth, &outputHeight);
    const auto* className = reinterpret_cast<LPCWSTR>(WindowState.Kept.ClassName);
    const auto* title = reinterpret_cast<LPCWSTR>(WindowState.Kept.Title);
    HWND window = nullptr;
    if (WindowState.Kept.WindowModeFlag) {
        const DWORD style = CurrentStyle().Style | (WindowState.Kept.Resizable ? WS_THICKFRAME : 0);
        const DWORD exStyle = CurrentStyle().ExStyle;
        int width, height;
        Window_ClientSizeAtRates(outputWidth, outputHeight, WindowState.Kept.ExtendRateX,
                                 WindowState.Kept.ExtendRateY, &width, &height);
        RECT rect{0, 0, width, height};
        // Grows the client size to the outer size, which moves the left and top edges below zero.
        // With a border of 8 and a top of 31, 640 by 480 becomes -8,-31,648,488, which is 656 by
        // 519.
        WinAPI.AdjustWindowRectExFunc(&rect, style, FALSE, exStyle);
        const int outerWidth = rect.right - rect.left, outerHeight = rect.bottom - rect.top;
        // On a monitor 1920 wide starting at 0, an outer width of 656 gives 632, and the left edge
        // of -8 makes it 624.
        int x = monitor.Left + (monitor.Width() - outerWidth) / 2 + rect.left;
        int y = monitor.Top + (monitor.Height() - outerHeight) / 2 + rect.top;
        *frame = {x, y, x + outerWidth, y + outerHeight};
        // A requested position replaces the corner for the creation only; the frame handed back
        // keeps the centred placement.
        if (WindowState.Kept.PositionRequested) {
            x = WindowState.Kept.PositionX;
            y = WindowState.Kept.PositionY;
        }
        window = WinAPI_CreateWindowEx(exStyle, className, title, style, x, y, outerWidth, outerHeight, nullptr,
                                       nullptr, module, nullptr);
    } else {
        // Full screen has no frame, so the client rectangle is worked out from the screen and the
        // resolution mode and not read from the window.
        const WINDOW_RECT screen = Window_GetChosenMonitorRect();
        window = WinAPI_CreateWindowEx(WS_EX_TOPMOST, className, title, WS_POPUP, screen.Left, screen.Top,
                                       outputWidth, outputHeight, nullptr, nullptr, module, nullptr);
        WindowState.ClientRect = Window_FullScreenClientRect(screen, Graphics_GetFullScreenResolutionMode(),
                                                             outputWidth, outputHeight);
    }
    if (window == nullptr) return -1;
    WindowState.MainWindow = window;
    // A second copy that does not depend on the window state; WindowPlatform_DestroyRemains needs
    // it at the end.
    LastWindow = window;
    return 0;
}

void WindowPlatform_ShowWindow() {
    HWND window = MainWindow();
    WinAPI.ShowWindowFunc(window, WindowState.Kept.WindowModeFlag ? CurrentStyle().Show : SW_SHOW);
    // Sends the first WM_PAINT right away, without waiting for the message loop.
    WinAPI.UpdateWindowFunc(window);
    // Touch is optional: systems without it lack the entry point, and the window then gets mouse
    // messages alone.
    if (WinAPI.RegisterTouchWindowFunc != nullptr) WinAPI.RegisterTouchWindowFunc(window, 0);
}

void WindowPlatform_FinishCreate() {
    HWND window = MainWindow();
    if (WinAPI.WINNLSEnableIMEFunc != nullptr) WinAPI.WINNLSEnableIMEFunc(window, InputMethodFlags.Enabled);
    // True full screen already has its client rectangle from the creation.
    if (Window_IsWindowLikeOutput()) ReadClientRectOnScreen();
    WinAPI.BringWindowToTopFunc(window);
    if (WinAPI.DragAcceptFilesFunc != nullptr) WinAPI.DragAcceptFilesFunc(window, FALSE);
}

// Takes messages until the queue is empty and returns how many were handled. It looks in three
// ways, from any window of the thread to the main window itself, and stops when all of them find
// nothing.
int WindowPlatform_DrainMessages() {
    int handled = 0;
    MSG message;
    for (;;) {
        bool found = false;
        if (WinAPI_PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE)) {
            // Only the removing call decides whether there is a message, since the look before it
            // leaves the message in the queue.
            found = WinAPI_PeekMessage(&message, nullptr, 0, 0, PM_REMOVE) != 0;
        }
        // A window handle of -1 asks for messages posted to the thread itself, those without a
        // window.
        if (!found) found = WinAPI_PeekMessage(&message, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE) != 0;
        if (!found && MainWindow() != nullptr) {
            // The last try asks for the main window by name and goes straight to the wide call.
            found = WinAPI.PeekMessageWFunc(&message, MainWindow(), 0, 0, PM_REMOVE) != 0;
        }
        if (!found) break;
        HWND dialog = static_cast<HWND>(WindowState.DialogWindow);
        // The dialog's keys, such as Tab and Enter, are used up here; dispatching such a message
        // as well would handle it twice.
        if (dialog != nullptr && WinAPI_IsDialogMessage(dialog, &message)) {
            ++handled;
            continue;
        }
        if (message.message == WM_ACTIVATEAPP && Window_IsWindowLikeOutput()) {
            WindowState.Active = LOWORD(message.wParam) != 0 ? 1 : 0;
        }
        if (WindowState.QuitRequested) break;  // dropped: the program is ending
        // WM_QUIT does not end the loop by itself: Window_OnQuit takes note of it, and the
        // messages behind it are still looked at.
        if (message.message == WM_QUIT) Window_OnQuit();
        WinAPI.TranslateMessageFunc(&message);
        WinAPI_DispatchMessage(&message);
        ++handled;
    }
    return handled;
}

void WindowPlatform_PostClose() {
    // Posted, not sent: the call returns at once and the window closes when the queue is next
    // drained.
    if (MainWindow() != nullptr) WinAPI_PostMessage(MainWindow(), WM_CLOSE, 0, 0);
}

void WindowPlatform_DestroyRemains() {
    HINSTANCE module = static_cast<HINSTANCE>(WindowState.ModuleHandle);
    const auto* className = reinterpret_cast<LPCWSTR>(WindowState.Kept.ClassName);
    // Without a class name there is nothing to unregister or to search for.
    if (className[0] == 0) return;
    WinAPI_UnregisterClass(className, module);
    // The search goes by class name, so it can also find a window of another running copy.
    // Comparing with LastWindow keeps the loop to our own window, with 100 ms between the tries.
    while (LastWindow != nullptr && WinAPI_FindWindow(className, nullptr) == LastWindow) {
        WinAPI.DestroyWindowFunc(LastWindow);
        WinAPI.SleepFunc(100);
    }
    LastWindow = nullptr;
}

// Has to be asked before the program's own window exists, since that window has the same class and
// would be found too.
int WindowPlatform_FindOtherInstance() {
    return WinAPI_FindWindow(reinterpret_cast<LPCWSTR>(WindowState.Kept.ClassName), nullptr) != nullptr ? 1 : 0;
}

int WindowPlatform_DesktopColorBits() {
    WinAPI_EnsureLoaded();
    HDC dc = WinAPI.GetDCFunc(nullptr);
    // Without a screen context 32 bits are assumed, as in WindowPlatform_GetDesktopMetrics.
    if (dc == nullptr) return 32;
    const int bits = WinAPI.GetDeviceCapsFunc(dc, BITSPIXEL) * WinAPI.GetDeviceCapsFunc(dc, PLANES);
    WinAPI.ReleaseDCFunc(nullptr, dc);
    return bits;
}

int WindowPlatform_GetScreenSaverActive() {
    BOOL active = TRUE;
    // A failed query counts as an active screen saver.
    if (!WinAPI_SystemParametersInfo(SPI_GETSCREENSAVEACTIVE, 0, &active, 0)) return 1;
    return active ? 1 : 0;
}

void WindowPlatform_SetScreenSaverActive(int active) {
    // The change is announced to the other windows but not written to the user's profile, as the
    // flag for that is not given.
    WinAPI_SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, active ? TRUE : FALSE, nullptr, SPIF_SENDCHANGE);
}

int WindowPlatform_GetMemoryStatus(uint64_t* totalBytes, uint64_t* availableBytes) {
    using GlobalMemoryStatusExFunction = BOOL(WINAPI*)(LPMEMORYSTATUSEX);
    // The extended call is tried only above this system code, which SystemVersionName has the
    // naming functions fill in. It is looked up at run time, so its absence just leads to the
    // older call.
    if (WindowState.Kept.SystemCode > 261) {
        HMODULE kernel = LoadLibraryW(L"Kernel32.dll");
        if (kernel != nullptr) {
            auto function = reinterpret_cast<GlobalMemoryStatusExFunction>(
                reinterpret_cast<void*>(GetProcAddress(kernel, "GlobalMemoryStatusEx")));
            MEMORYSTATUSEX status{};
            // The call fails unless the length is set beforehand.
            status.dwLength = sizeof status;
            // A total of zero is not believed and counts as a failure. The function is used before
            // its library is released.
            const bool known = function != nullptr && function(&status) && status.ullTotalPhys != 0;
            FreeLibrary(kernel);
            if (known) {
                *totalBytes = status.ullTotalPhys;
                *availableBytes = status.ullAvailPhys;
                return 0;
            }
        }
    }
    // The older call has pointer-sized fields, so a 32-bit program cannot learn of more than 4 GB
    // from it.
    if (WinAPI.GlobalMemoryStatusFunc == nullptr) return -1;
    MEMORYSTATUS status{};
    status.dwLength = sizeof status;
    WinAPI.GlobalMemoryStatusFunc(&status);
    *totalBytes = status.dwTotalPhys;
    *availableBytes = status.dwAvailPhys;
    return 0;
}

// Returns 0 with the bytes in use, or -1 with the output untouched. The libraries are loaded here
// and not through the table, so each one loaded must be freed again.
int WindowPlatform_GetProcessMemory(uint64_t* workingSetBytes) {
    // Kernel32 carries the call from Windows 7 on; older systems have it in
    // psapi.dll only.
    using GetProcessMemoryInfoFunction = BOOL(WINAPI*)(HANDLE, PPROCESS_MEMORY_COUNTERS, DWORD);
    HMODULE module = LoadLibraryW(L"Kernel32.dll");
    FARPROC address = module != nullptr ? GetProcAddress(module, "K32GetProcessMemoryInfo") : nullptr;
    if (address == nullptr) {
        // The first library is given back before the variable is used for the second, so the
        // single release at the end is enough.
        if (module != nullptr) FreeLibrary(module);
        module = LoadLibraryW(L"psapi.dll");
        address = module != nullptr ? GetProcAddress(module, "GetProcessMemoryInfo") : nullptr;
    }
    int result = -1;
    // OpenProcess gives a real handle, which has to be closed after the query.
    HANDLE process = address != nullptr
                         ? OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, GetCurrentProcessId())
                         : nullptr;
    if (process != nullptr) {
        PROCESS_MEMORY_COUNTERS counters{};
        counters.cb = sizeof counters;
        auto function = reinterpret_cast<GetProcessMemoryInfoFunction>(reinterpret_cast<void*>(address));
        if (function(process, &counters, sizeof counters)) {
            *workingSetBytes = counters.WorkingSetSize;
            result = 0;
        }
        CloseHandle(process);
    }
    if (module != nullptr) FreeLibrary(module);
    return result;
}

int WindowPlatform_GetProcessorCount() {
    SYSTEM_INFO info{};
    WinAPI.GetSystemInfoFunc(&info);
    // Counts logical processors, so a core with two threads counts as two.
    return int(info.dwNumberOfProcessors);
}

// Asked before the library starts: kernel32 is always there.
void WindowPlatform_GetLocaleLanguageName(char16_t* name, size_t nameBytes) {
    // Smaller than one unit, the buffer could not even hold the terminator.
    if (nameBytes < sizeof(char16_t)) return;
    // The system call counts in characters: 64 bytes are 32 units, terminator included.
    const int units = int(nameBytes / sizeof(char16_t));
    // A buffer too small for the name makes the call fail, and the result is then an empty text.
    if (GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_SENGLANGUAGE, reinterpret_cast<LPWSTR>(name), units) == 0) name[0] = 0;
}

void WindowPlatform_GetSystemName(char16_t* name, size_t nameBytes, char16_t* service, size_t serviceBytes,
                                  int* build) {
    *build = -1;
    // Start values for the case that no version call answers, as SystemVersionName then leaves
    // both outputs alone.
    if (serviceBytes >= sizeof(char16_t)) service[0] = 0;
    const char16_t* version = SystemVersionName(service, serviceBytes, build);
    // There is no space in the format, so one between the two words has to come from the version
    // text itself.
    WideString_FormatN(name, int(nameBytes / sizeof(char16_t)), u"Windows%s", version);
}

int WindowPlatform_ComInitialize() {
    WinAPI_EnsureLoaded();
    if (WinAPI.CoInitializeExFunc == nullptr) return -1;
    // COM that is already initialised on this thread reports success as well. A thread set up
    // earlier with the other threading model gives -1.
    return FAILED(WinAPI.CoInitializeExFunc(nullptr, COINIT_APARTMENTTHREADED)) ? -1 : 0;
}

// COM counts its initialisations, so this belongs after a successful WindowPlatform_ComInitialize,
// once for each.
void WindowPlatform_ComTerminate() {
    if (WinAPI.CoUninitializeFunc != nullptr) WinAPI.CoUninitializeFunc();
}

void WindowPlatform_SetTitle(const char16_t* title) {
    if (MainWindow() != nullptr) WinAPI_SetWindowText(MainWindow(), reinterpret_cast<LPCWSTR>(title));
}

void WindowPlatform_SendSystemCommand(uint32_t command) {
    // Sent, not posted: Window_Procedure has handled the command by the time this returns.
    if (MainWindow() != nullptr) WinAPI_SendMessage(MainWindow(), WM_SYSCOMMAND, WPARAM(command), 0);
}

// Brings the outer window to the size that the output, the rates and the frame ask for, then reads
// the client rectangle back. It runs for each WM_SIZE of the main window and does nothing without
// a window.
void WindowPlatform_ProcessResize() {
    HWND window = MainWindow();
    if (window == nullptr) return;
    const bool windowLike = Window_IsWindowLikeOutput() != 0;
    int targetWidth, targetHeight;
    if (!WindowState.Kept.WindowModeFlag) {
        // True full screen keeps its size; full screen that behaves like a window takes the size
        // of the desktop.
        if (!windowLike) return;
        Window_GetDesktopState(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &targetWidth, &targetHeight,
                               nullptr, nullptr);
    } else {
        int width, height;
        Window_GetOutputSize(&width, &height);
        Window_ClientSizeAtRates(width, height, WindowState.Kept.ExtendRateX, WindowState.Kept.ExtendRateY,
                                 &targetWidth, &targetHeight);
    }
    RECT windowRect{}, clientRect{};
    WinAPI.GetWindowRectFunc(window, &windowRect);
    if (!WinAPI.GetClientRectFunc(window, &clientRect)) return;
    const int frameWidth = (windowRect.right - windowRect.left) - (clientRect.right - clientRect.left);
    const int frameHeight = (windowRect.bottom - windowRect.top) - (clientRect.bottom - clientRect.top);
    // The corner stays and the size is rebuilt: at 100,100 with a target of 1280 by 720 and a
    // frame of 16 by 39 the result is 100,100,1396,859.
    WINDOW_RECT next{int(windowRect.left), int(windowRect.top), int(windowRect.left) + targetWidth + frameWidth,
                     int(windowRect.top) + targetHeight + frameHeight};
    int x, y;
    // A requested position goes before the maximised placement and changes the corner only, not
    // the size.
    if (Window_TakeRequestedPosition(&x, &y)) {
        next = {x, y, x + next.Width(), y + next.Height()};
    } else if (WindowState.Maximised) {
        // Back to the placement that HandleSize recorded; its corner is kept for the comparison at
        // the next maximising.
        next = WindowState.MaximisedWindow;
        WindowState.MaximisedCornerX = next.Left;
        WindowState.MaximisedCornerY = next.Top;
    }
    WinAPI.MoveWindowFunc(window, next.Left, next.Top, next.Width(), next.Height(), TRUE);
    // The system may have limited the move, so the rectangle is read from the window and not taken
    // from the wish above.
    ReadClientRectOnScreen();
    if (windowLike && !WindowState.Kept.VisibleStyle) {
        // Set before the call: WindowModeStyle must already see it, and a WM_SIZE caused by the
        // new style must not come in here again.
        WindowState.Kept.VisibleStyle = 1;
        Window_ApplyStyle(1);
    }
}

// Gives the window the styles, size and stacking order of the current mode. A nonzero argument
// centres it on the monitor; otherwise its corner stays unless a position was requested.
void WindowPlatform_ApplyStyle(int reposition) {
    HWND window = MainWindow();
    if (window == nullptr) return;
    // Read before the styles change, because the corner and, for a freely sized window, the client
    // size are carried over.
    RECT windowRect{}, clientRect{};
    WinAPI.GetWindowRectFunc(window, &windowRect);
    WinAPI.GetClientRectFunc(window, &clientRect);
    int outputWidth, outputHeight;
    Window_GetOutputSize(&outputWidth, &outputHeight);
    WINDOW_RECT monitor;
    int dpiX, dpiY;
    Window_GetMonitorArea(&monitor, &dpiX, &dpiY);

    if (WindowState.Kept.WindowModeFlag) {
        const DWORD style = WindowModeStyle();
        const DWORD exStyle = CurrentStyle().ExStyle;
        WinAPI_SetWindowLong(window, GWL_EXSTYLE, LONG(exStyle));
        WinAPI_SetWindowLong(window, GWL_STYLE, LONG(style));

        int clientWidth = clientRect.right - clientRect.left, clientHeight = clientRect.bottom - clientRect.top;
        if (!WindowState.Kept.FreeSize) {
            Window_ClientSizeAtRates(outputWidth, outputHeight, WindowState.Kept.ExtendRateX,
                                     WindowState.Kept.ExtendRateY, &clientWidth, &clientHeight);
        }
        RECT rect{0, 0, clientWidth, clientHeight};
        // Uses the same style words that were just set; with other ones the client area would miss
        // its size by the difference of the frames.
        WinAPI.AdjustWindowRectExFunc(&rect, style, FALSE, exStyle);
        const int width = rect.right - rect.left, height = rect.bottom - rect.top;
        int x = windowRect.left, y = windowRect.top;
        if (reposition) {
            WINDOW_RECT bar;
            // Without a task bar the centring gets a null pointer and has only the monitor to go
            // by.
            const bool hasBar = TaskBarRect(&bar);
            Window_CenterOnMonitor(monitor, hasBar ? &bar : nullptr, width, height, &x, &y);
        }
        // The program's own position wins over both the old corner and the centring.
        if (WindowState.Kept.PositionRequested) {
            x = WindowState.Kept.PositionX;
            y = WindowState.Kept.PositionY;
        }
        // The first call takes away the topmost state that full screen may have left behind, the
        // second raises the window above the ordinary ones.
        WinAPI.SetWindowPosFunc(window, HWND_NOTOPMOST, x, y, width, height, 0);
        WinAPI.SetWindowPosFunc(window, HWND_TOP, x, y, width, height, 0);
        ReadClientRectOnScreen();
        if (!WindowState.Kept.PositionRequested) {
            int dx = 0, dy = 0;
            // The client area starts on the monitor, also on one left of or
            // above the primary monitor.
            if (WindowState.ClientRect.Left < monitor.Left) dx = monitor.Left - WindowState.ClientRect.Left;
            if (WindowState.ClientRect.Top < monitor.Top) dy = monitor.Top - WindowState.ClientRect.Top;
            if (dx != 0 || dy != 0) {
                WinAPI.SetWindowPosFunc(window, HWND_TOP, x + dx, y + dy, width, height, 0);
                ReadClientRectOnScreen();
            }
        }
    } else {
        WinAPI_SetWindowLong(window, GWL_EXSTYLE, LONG(WS_EX_TOPMOST));
        WinAPI_SetWindowLong(window, GWL_STYLE, LONG(WS_POPUP));
        const WINDOW_RECT screen = Window_GetChosenMonitorRect();
        WindowState.ClientRect = Window_FullScreenClientRect(screen, Graphics_GetFullScreenResolutionMode(),
                                                             outputWidth, outputHeight);
        WinAPI.ShowWindowFunc(window, SW_SHOW);
        WinAPI.UpdateWindowFunc(window);
        // Sized to the output, not to the monitor, and without a redraw.
        WinAPI.SetWindowPosFunc(window, HWND_TOPMOST, screen.Left, screen.Top, outputWidth, outputHeight,
                                SWP_NOREDRAW);
    }
    WinAPI.SetActiveWindowFunc(window);
    if (WinAPI.DragAcceptFilesFunc != nullptr) WinAPI.DragAcceptFilesFunc(window, FALSE);
    // Goes through Window_Procedure at the next drain, which ends a modal state and applies the
    // cursor rule for the new mode.
    WinAPI_PostMessage(window, WM_SETCURSOR, WPARAM(window), 0);
}

int WindowPlatform_GetCursorPos(int* x, int* y) {
    WinAPI_EnsureLoaded();
    POINT point{};
    if (!WinAPI.GetCursorPosFunc(&point)) return -1;
    *x = int(point.x);
    *y = int(point.y);
    return 0;
}

// A null rectangle sets the cursor free again; otherwise the limits are screen coordinates.
void WindowPlatform_ClipCursor(const WINDOW_RECT* rect) {
    WinAPI_EnsureLoaded();
    if (WinAPI.ClipCursorFunc == nullptr) return;
    if (rect == nullptr) {
        WinAPI.ClipCursorFunc(nullptr);
        return;
    }
    const RECT clip{LONG(rect->Left), LONG(rect->Top), LONG(rect->Right), LONG(rect->Bottom)};
    WinAPI.ClipCursorFunc(&clip);
}

// Returns 0 with all four values, or -1 with each of them set to -1. Unlike SystemVersionName it
// does not touch the kept system code.
int WindowPlatform_GetSystemVersion(int* major, int* minor, int* build, int* platformId) {
    WinAPI_EnsureLoaded();
    // The reported version may be the one the system pretends to be; the
    // true one comes first when it can be read.
    RTL_OSVERSIONINFOW actual{};
    actual.dwOSVersionInfoSize = sizeof actual;
    if (WinAPI.RtlGetVersionFunc != nullptr && WinAPI.RtlGetVersionFunc(&actual) == 0) {
        *major = int(actual.dwMajorVersion);
        *minor = int(actual.dwMinorVersion);
        *build = int(actual.dwBuildNumber);
        *platformId = int(actual.dwPlatformId);
        return 0;
    }
    OSVERSIONINFOW reported{};
    reported.dwOSVersionInfoSize = sizeof reported;
    if (WinAPI_GetVersionEx(&reported) == 0) {
        *major = *minor = *build = *platformId = -1;
        return -1;
    }
    *major = int(reported.dwMajorVersion);
    *minor = int(reported.dwMinorVersion);
    *build = int(reported.dwBuildNumber);
    *platformId = int(reported.dwPlatformId);
    return 0;
}

int WindowPlatform_GetWindowCorner(int* x, int* y) {
    RECT rect{};
    // This is the outer corner with the frame, not the corner of the stored client rectangle.
    if (MainWindow() == nullptr || !WinAPI.GetWindowRectFunc(MainWindow(), &rect)) return -1;
    *x = int(rect.left);
    *y = int(rect.top);
    return 0;
}

// Drives the same display counter as Window_ApplyCursorRule: shown from 0 upwards, hidden below.
// The message posted at the end makes that rule run again, so it has the last word.
void WindowPlatform_ShowCursor(int visible) {
    WinAPI_EnsureLoaded();
    if (visible) {
        while (WinAPI.ShowCursorFunc(TRUE) < 0) {
        }
    } else {
        while (WinAPI.ShowCursorFunc(FALSE) >= 0) {
        }
    }
    if (MainWindow() != nullptr) WinAPI_PostMessage(MainWindow(), WM_SETCURSOR, WPARAM(MainWindow()), 0);
}

void WindowPlatform_SetAbsoluteForeground(void* target, int topmost) {
    WinAPI_EnsureLoaded();
    HWND window = static_cast<HWND>(target);
    const DWORD foregroundThread = WinAPI.GetWindowThreadProcessIdFunc(WinAPI.GetForegroundWindowFunc(), nullptr);
    const DWORD windowThread = WinAPI.GetWindowThreadProcessIdFunc(window, nullptr);
    // Windows refuses the foreground to most background threads. Sharing the input state with the
    // thread that owns it gets the request accepted, and the link is undone with the same pair
    // below.
    WinAPI.AttachThreadInputFunc(windowThread, foregroundThread, TRUE);
    DWORD timeout = 0;
    // The old lock time is kept so that it can be put back; it is a setting of the whole desktop,
    // not of this program.
    WinAPI_SystemParametersInfo(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0);
    WinAPI_SystemParametersInfo(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0);
    WinAPI.SetForegroundWindowFunc(window);
    // For this setting the value itself travels in the pointer argument, not the address of a
    // variable.
    WinAPI_SystemParametersInfo(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<void*>(uintptr_t(timeout)), 0);
    WinAPI.AttachThreadInputFunc(windowThread, foregroundThread, FALSE);
    if (topmost == 1 && MainWindow() != nullptr) {
        WinAPI.SetWindowPosFunc(MainWindow(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW);
    }
}

void WindowPlatform_SetTopmost(int topmost) {
    if (MainWindow() == nullptr) return;
    // The zeros are ignored, since the flags keep position and size; the window is not activated
    // either.
    WinAPI.SetWindowPosFunc(MainWindow(), topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                            SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW | SWP_NOACTIVATE);
}

int WindowPlatform_EnableComposition(int enable) {
    if (WinAPI.DwmEnableCompositionFunc == nullptr) return 0;
    WinAPI.DwmEnableCompositionFunc(enable ? DWM_EC_ENABLECOMPOSITION : DWM_EC_DISABLECOMPOSITION);
    // Tells that the call exists, not that the composition really changed.
    return 1;
}

void WindowPlatform_Minimise() {
    if (MainWindow() != nullptr) WinAPI.ShowWindowFunc(MainWindow(), SW_MINIMIZE);
}

// With a null buffer it returns the size of the block in bytes plus one, so that a caller can make
// room first. With a buffer it copies the text and returns 0; -1 means that no text could be had.
int ClipboardPlatform_GetText(char16_t* buffer) {
    WinAPI_EnsureLoaded();
    // From here on each way out has to close the clipboard, or other programs could not open it.
    if (!WinAPI.OpenClipboardFunc(MainWindow())) return -1;
    if (!WinAPI.IsClipboardFormatAvailableFunc(CF_UNICODETEXT)) {
        WinAPI.CloseClipboardFunc();
        return -1;
    }
    HANDLE block = WinAPI.GetClipboardDataFunc(CF_UNICODETEXT);
    if (block == nullptr) {
        WinAPI.CloseClipboardFunc();
        return -1;
    }
    if (buffer == nullptr) {
        const SIZE_T size = WinAPI.GlobalSizeFunc(block);
        WinAPI.CloseClipboardFunc();
        return int(size) + 1;
    }
    const auto* text = static_cast<const char16_t*>(WinAPI.GlobalLockFunc(block));
    if (text == nullptr) {
        WinAPI.CloseClipboardFunc();
        return -1;
    }
    // Copied while the block is locked and the clipboard open: the block belongs to the clipboard
    // and may be gone after the close. For the same reason it is not freed here.
    WideString_Copy(buffer, text);
    WinAPI.GlobalUnlockFunc(block);
    WinAPI.CloseClipboardFunc();
    return 0;
}

int ClipboardPlatform_SetText(const char16_t* text) {
    WinAPI_EnsureLoaded();
    const size_t units = size_t(WideString_Length(text));
    // One unit more for the terminator, two bytes each: five characters take 12 bytes.
    HGLOBAL block = WinAPI.GlobalAllocFunc(0, (units + 1) * 2);
    if (block == nullptr) return 0;
    auto* copy = static_cast<char16_t*>(WinAPI.GlobalLockFunc(block));
    if (copy != nullptr) {
        Base_MemCopy(copy, text, (units + 1) * 2);
        WinAPI.GlobalUnlockFunc(block);
    }
    if (WinAPI.OpenClipboardFunc(MainWindow())) {
        // Clears the older contents in all formats, so no other format of an earlier copy is left
        // beside the new text.
        WinAPI.EmptyClipboardFunc();
        // Once accepted, the block belongs to the system and must not be freed; after a refusal it
        // is still ours.
        if (WinAPI.SetClipboardDataFunc(CF_UNICODETEXT, block) == nullptr) WinAPI.GlobalFreeFunc(block);
        WinAPI.CloseClipboardFunc();
    } else {
        WinAPI.GlobalFreeFunc(block);
    }
    return 0;
}

int WindowPlatform_MessageBox(const char16_t* text, const char16_t* caption, int buttons) {
    const UINT type = (buttons == MESSAGE_BOX_OK_CANCEL ? MB_OKCANCEL : MB_OK) | MB_ICONINFORMATION | MB_SETFOREGROUND;
    const int answer = WinAPI_MessageBox(MainWindow(), reinterpret_cast<LPCWSTR>(text),
                                         reinterpret_cast<LPCWSTR>(caption), type);
    // Closing the OK and Cancel box or pressing Esc also gives IDCANCEL. Any other answer is
    // passed on as OK.
    return answer == IDCANCEL ? MESSAGE_BOX_ANSWER_CANCEL : MESSAGE_BOX_ANSWER_OK;
}

}  // namespace Tovix
