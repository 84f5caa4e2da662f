// The library's one main window: its process-wide record, the activation
// queue, the message processing, the window-mode and size settings, and the
// pure geometry behind sizing, placement and point conversion.
#pragma once
#include <cstdint>

namespace Tovix {

constexpr int WINDOW_TEXT_BYTES = 512;
constexpr int WINDOW_DIRECTORY_BYTES = 3072;
constexpr int WINDOW_ACTIVATION_QUEUE_SIZE = 512;
constexpr int WINDOW_STYLE_MODE_MAX = 11;

struct WINDOW_RECT {
    int Left, Top, Right, Bottom;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

using WINDOW_MESSAGE_HOOK = intptr_t (*)(void* window, uint32_t message, uintptr_t first, intptr_t second);

// The system-command message and the two commands the program sends its
// window, in the window system's own numbering (what a message hook sees).
constexpr uint32_t WINDOW_MESSAGE_SYSTEM_COMMAND = 0x0112;
constexpr uint32_t WINDOW_COMMAND_MAXIMISE = 0xF030;
constexpr uint32_t WINDOW_COMMAND_RESTORE = 0xF120;

// Settings that survive the clearing at the start of Window_Initialize.
struct WINDOW_SETTINGS {
    int WindowModeFlag;  // 1 windowed, 0 full screen
    int AlwaysRun;
    char16_t Title[WINDOW_TEXT_BYTES / 2];
    int TitleSet;
    char16_t ClassName[WINDOW_TEXT_BYTES / 2];
    int IconId;
    int StyleMode;
    int Resizable;
    int FreeSize;
    double ExtendRateX, ExtendRateY;
    int RatesSet;
    int RateSettingInProgress;
    int PositionX, PositionY, PositionRequested;
    int VisibleStyle;
    int ModeChangeInProgress;
    WINDOW_MESSAGE_HOOK MessageHook;
    char16_t CurrentDirectory[WINDOW_DIRECTORY_BYTES / 2];
    int ComInitialised;
    int ProcessorCount;
    int SystemCode;
    int ScreenSaverWasActive;  // the user's setting, put back at the end
    int ScreenSaverChanged;
    int CompositionOff;  // the library switched desktop composition off
    int CompositionSwitch;  // the system offered the switch when last asked
};

struct WINDOW_STATE {
    WINDOW_SETTINGS Kept;
    void* ModuleHandle;
    void* MainWindow;
    uint32_t MainThread;
    int HookHandled;
    WINDOW_RECT ClientRect;
    int CursorRequest, CursorShown;
    int WheelSum, HorizontalWheelSum;
    uint32_t LastCharTime;
    int LastChar;
    int ModalLoop;
    int Maximised;
    WINDOW_RECT MaximisedClient, MaximisedWindow;
    int MaximisedCornerX, MaximisedCornerY;
    int Active, Minimised;
    int QuitRequested, WindowDestroyed, ClosePosted, CloseState;
    int InsideProcessing, KeyInputGuard, InActivation, BeingCreated;
    int RepaintRequested;
    uint32_t LastRepaintTime;
    int Painting;
    void* DialogWindow;
    uint32_t ActivationQueue[WINDOW_ACTIVATION_QUEUE_SIZE];
    int QueueRead, QueueWrite, QueueCount;
    uint64_t AvailablePhysicalMemory, TotalPhysicalMemory;
};
extern WINDOW_STATE WindowState;

// ---------------------------------------------------------------------------
// Start and end of the window (the platform creates the window itself).

int Window_Initialize();
int Window_Terminate();
void Window_SetDefaultClassName();
int Window_LogSystemInfo();
int Com_Initialize();
int Com_Terminate();
// Memory as the system reports it now, in bytes: the program's own working
// set, and the free physical memory; 0, or -1 when the system does not tell.
int Window_GetProcessMemory(uint64_t* workingSetBytes);
int Window_GetAvailableMemory(uint64_t* availableBytes);

// ---------------------------------------------------------------------------
// Message processing and activation.

int System_PumpMessages();
// The same without the library-wide lock: processes the pending window
// messages; returns -1 once a quit was requested, else 0.
int System_PumpMessagesCore();
int Window_NeedActiveWait();
int Window_WaitWhileInactive();
int Window_QueueActivation(uint32_t word);
int Window_ProcessActivation(uint32_t word);
int Window_GetActiveFlag();
int Window_GetAlwaysRunFlag();
int Window_SetAlwaysRunFlag(int flag);
int Window_GetClosingFlag();
int Window_SetDialogWindow(void* window);
int Window_CheckCloseRequest(int unused);
int System_WaitForKeyPress();
// 1 when the output is a window or full screen at the desktop's own mode.
int Window_IsWindowLikeOutput();

// What the window procedure does on a destroy and on a close request, and
// the message processing on a quit message (the program ends).
void Window_OnDestroy();
void Window_OnClose();
void Window_OnQuit();
// The position the program asked the window to take, when it asked (the
// request is used up once the start is over).
bool Window_TakeRequestedPosition(int* x, int* y);

// ---------------------------------------------------------------------------
// Settings, modes and sizes.

int Window_SetTitleCore(const char* title);
int Window_SetTitle(const char* title);
int Window_SetIconID(int id);
int Window_SetMessageHook(WINDOW_MESSAGE_HOOK hook);
// Maximises or restores the main window through its system command
// (WINDOW_COMMAND_MAXIMISE, WINDOW_COMMAND_RESTORE); -1 without a window.
int Window_SendSystemCommand(uint32_t command);
int Window_SetHookHandledFlag(int flag);
void* Window_GetMainWindow();
// A modal message box of the platform; UTF-8 text and caption. Returns the
// answer (MESSAGE_BOX_ANSWER_*).
enum : int {
    MESSAGE_BOX_OK = 0,
    MESSAGE_BOX_OK_CANCEL = 1,
    MESSAGE_BOX_ANSWER_OK = 1,
    MESSAGE_BOX_ANSWER_CANCEL = 2,
};
int Window_MessageBox(const char* text, const char* caption, int buttons);
int Window_ChangeMode(int windowMode);
int Window_SetWindowModeFlag(int windowMode);
int Window_GetWindowModeFlag();
int Window_SetStyleMode(int mode);
// Gives the existing window the style of the current mode, with its log
// lines, and shows or hides the pointer for it.
void Window_ApplyStyle(int reposition);
int Window_SetSizeChangeEnable(int resizable, int scale);
int Window_SetExtendRate(double x, double y);
double Window_GetExtendRate(double* x, double* y);
int Window_SetPosition(int x, int y);
int Window_GetOutputSize(int* width, int* height);
int Window_ConvertScreenPoint(int screenX, int screenY, int* x, int* y);
int Window_GetMousePoint(int* x, int* y);
int Window_IsCursorInClient();
int Window_GetPosition(int* x, int* y);
void* Window_GetTargetWindow();
// 1 show, 0 hide, -1 apply the stored request again.
int Window_SetCursorVisible(int visible);
int Window_GetMouseDispFlag();
// -1 = the chosen monitor; -1 back for an index past the last monitor.
int Window_GetMonitorDpi(int* x, int* y, int monitorIndex);
// The chosen monitor from the display table (sizes as the system reports
// them, the physical desktop size, the rectangle's corner); the desktop's
// metrics when the table cannot be made. Every output may be null.
int Window_GetDesktopState(int* width, int* height, int* colorBits, int* refreshRate, int* left, int* top,
                           int* physicalWidth, int* physicalHeight, int* dpiX, int* dpiY);
// The chosen monitor as a rectangle of the reported size, with its DPI.
void Window_GetMonitorArea(WINDOW_RECT* monitor, int* dpiX, int* dpiY);
// The chosen monitor's rectangle in desktop coordinates (full screen).
WINDOW_RECT Window_GetChosenMonitorRect();
// Paints the rectangle (client coordinates) of the window: the background
// before the library runs or when forced, and a present of the back screen.
int Window_ProcessPaint(void* deviceContext, const WINDOW_RECT& paint, int force);
// The desktop's colour depth changed while the window showed.
int Window_OnDisplayChange(int colorBits);
// The full-screen cursor refresh of the message processing.
int Window_MenuAutoDisplay();
int Window_SetAbsoluteForeground(void* window, int topmost);
// Switches desktop composition; 1 when the system offers the switch (as far
// as the library has asked it), else 0.
int Window_SetDesktopComposition(int enable);
// The window never has a tool bar.
int Window_GetToolBarHeight();
int Window_GetClientRectWithToolBar(WINDOW_RECT* rect);
// Keeps the mouse cursor inside the rectangle (desktop coordinates); null
// lets it move freely again.
int Window_ClipCursor(const WINDOW_RECT* rect);
// The operating system's version numbers; -1 each (and -1 back) when the
// system does not tell.
int Window_GetSystemVersion(int* major, int* minor, int* build, int* platformId);

// ---------------------------------------------------------------------------
// Geometry, free of any window system.

// A size rate as the window uses it: one where none (0 or less) is set.
double Window_RateOrOne(double rate);
// Extend rates scaled by a monitor's DPI when the program never set them.
void Window_ScaleRatesByDpi(double* rateX, double* rateY, int dpiX, int dpiY);
// Client size of an output at the given rates, each truncated toward zero.
void Window_ClientSizeAtRates(int outputWidth, int outputHeight, double rateX, double rateY, int* width, int* height);
// The one rate that fits the output into a maximised client area.
double Window_FitRate(int clientWidth, int clientHeight, int outputWidth, int outputHeight);

// Sizing edges, as WM_SIZING numbers them.
enum WINDOW_SIZING_EDGE {
    SIZING_LEFT = 1,
    SIZING_RIGHT = 2,
    SIZING_TOP = 3,
    SIZING_TOP_LEFT = 4,
    SIZING_TOP_RIGHT = 5,
    SIZING_BOTTOM = 6,
    SIZING_BOTTOM_LEFT = 7,
    SIZING_BOTTOM_RIGHT = 8,
};
// Reshapes the proposed window rectangle so that its client area keeps the
// output's aspect ratio; the new extend rate goes to *rate.
WINDOW_RECT Window_KeepAspectWhileSizing(int edge, WINDOW_RECT proposed, int frameWidth, int frameHeight,
                                         int monitorWidth, int monitorHeight, int outputWidth, int outputHeight,
                                         double* rate);

// Top-left corner that centres a window of the given size on a monitor,
// inside the part a task bar leaves free (taskBar may be null).
void Window_CenterOnMonitor(const WINDOW_RECT& monitor, const WINDOW_RECT* taskBar, int width, int height, int* x,
                            int* y);

// The client area of a full-screen window on the monitor: all of it, or the
// output size at its corner for the kinds that draw one to one (2 and 3).
WINDOW_RECT Window_FullScreenClientRect(const WINDOW_RECT& monitor, int kind, int outputWidth, int outputHeight);

// Client point to draw-screen point in window mode; when the window is
// maximised in scale mode the drawing is centred in the client area.
void Window_ClientToDrawPoint(int clientX, int clientY, double rateX, double rateY, int centred, int clientWidth,
                              int clientHeight, int outputWidth, int outputHeight, int* x, int* y);

// The system's name after "Windows" from the version numbers (platform id,
// major, minor, build, first unit of the service text) and its system code;
// an empty name and the code untouched for a version it does not know.
const char16_t* Window_NameSystemVersion(int platformId, int major, int minor, int build, char16_t serviceFirst,
                                         int* systemCode);
// The same from "at least major.minor" tests, when the true version cannot
// be read.
using WINDOW_VERSION_TEST = int (*)(int major, int minor);
const char16_t* Window_NameVerifiedVersion(WINDOW_VERSION_TEST atLeast, int* systemCode);

// The character filter of the text input: the code to stock, or -1 to drop
// it. On Windows 10 and later a repeat of the same character within 40 ms is
// dropped, as is a printable character while composing is set (the input
// method then delivers it itself).
int Window_FilterCharacter(int code, uint32_t now, int newSystem, int composing, uint32_t* lastTime, int* lastCode);

// ---------------------------------------------------------------------------
// Clipboard text (UTF-16).

int Clipboard_GetText(char16_t* buffer);
int Clipboard_SetText(const char16_t* text);

}  // namespace Tovix
