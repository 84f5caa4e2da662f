/*
 * Runs the main window's life: start, message pump, activation changes, settings and shutdown,
 * with system-specific work handed to the platform layer. Everything shares WindowState, whose
 * Kept part survives Window_Initialize, so settings made before the start still hold. The pump
 * drains messages, applies the activation changes queued meanwhile, then gives the loader, memory,
 * input and sound code their turn. Quitting is a flag that the pump reports as -1 and that the
 * waiting loops obey. Window_Terminate undoes a start that succeeded or stopped half-way.
 */
#include "TvWindow.h"

#include <cmath>
#include <string>

#include "TvASyncLoad.h"
#include "TvBase.h"
#include "TvChar.h"
#include "TvFile.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvInput.h"
#include "TvInputPad.h"
#include "TvInputString.h"
#include "TvLibraryLock.h"
#include "TvLog.h"
#include "TvMovie.h"
#include "TvMemory.h"
#include "TvNetwork.h"
#include "TvPlatform.h"
#include "TvSound.h"
#include "TvSystem.h"
#include "TvThread.h"
#include "TvTimer.h"

namespace Tovix {

// Window mode is the default before any setting is made; all else starts at zero. The flag sits in
// Kept, so Window_Initialize carries it over.
WINDOW_STATE WindowState = [] {
    WINDOW_STATE state{};
    state.Kept.WindowModeFlag = 1;
    return state;
}();

namespace {

// Set once Window_Initialize started the loader and the file layer, so that
// a start that fails half-way ends exactly what it began.
int WindowStarted = 0;

// True only when window mode is off and the full-screen resolution mode is not 0. Full screen at
// the desktop's own mode therefore counts as window-like and takes the other branch wherever this
// is asked.
bool IsTrueFullScreen() { return !Window_IsWindowLikeOutput(); }

}  // namespace

// ---------------------------------------------------------------------------
// Start and end.

void Window_SetDefaultClassName() {
    // A name already present wins, then a non-empty title set by the program, then the fixed name.
    // Window_Initialize calls this before CreateMainWindow fills in its default title, so that
    // default does not become the class name.
    if (WindowState.Kept.ClassName[0] != 0) return;
    if (WindowState.Kept.TitleSet && WindowState.Kept.Title[0] != 0) {
        WideString_CopySafe(WindowState.Kept.ClassName, sizeof WindowState.Kept.ClassName, WindowState.Kept.Title);
    } else {
        WideString_CopySafe(WindowState.Kept.ClassName, sizeof WindowState.Kept.ClassName, u"D123987X");
    }
}

int Com_Initialize() {
    if (WindowState.Kept.ComInitialised) return -1;
    Log_AddTextUTF16(u"ＣＯＭの初期化... ");
    if (WindowPlatform_ComInitialize() != 0) {
        Log_AddTextUTF16(u"失敗\n");
        // A failure is logged but still answered with 0. ComInitialised stays 0, so a later call
        // tries again and Com_Terminate has nothing to undo.
        return 0;
    }
    Log_AddTextUTF16(u"成功\n");
    WindowState.Kept.ComInitialised = 1;
    return 0;
}

int Window_GetProcessMemory(uint64_t* workingSetBytes) { return WindowPlatform_GetProcessMemory(workingSetBytes); }

int Window_GetAvailableMemory(uint64_t* availableBytes) {
    // The platform call reports both figures; the total is dropped here.
    uint64_t total = 0;
    return WindowPlatform_GetMemoryStatus(&total, availableBytes);
}

int Com_Terminate() {
    // Pairs the platform's end with a start that succeeded; a second call gets -1 and ends nothing
    // twice.
    if (!WindowState.Kept.ComInitialised) return -1;
    WindowPlatform_ComTerminate();
    WindowState.Kept.ComInitialised = 0;
    Log_AddTextUTF16(u"ＣＯＭを終了... 完了\n");
    return 0;
}

namespace {

void LogMemoryStatus() {
    uint64_t total = 0, available = 0;
    // On failure nothing is logged and the two stored figures keep the zeros from
    // Window_Initialize's reset. Otherwise bytes are shown in units of 1048576: 8589934592 prints
    // as 8192.00.
    if (WindowPlatform_GetMemoryStatus(&total, &available) != 0) return;
    Log_AddFormatUTF16(u"メモリ総量:%.2fMB  空きメモリ領域:%.2fMB ", double(total) / 1048576.0,
                       double(available) / 1048576.0);
    WindowState.TotalPhysicalMemory = total;
    WindowState.AvailablePhysicalMemory = available;
}

void LogSystemDetails() {
    // More than a log value: Window_Initialize reads this count to size the loader's thread pool.
    WindowState.Kept.ProcessorCount = WindowPlatform_GetProcessorCount();
    Log_AddFormatUTF16(u"論理プロセッサの数 : %d", WindowState.Kept.ProcessorCount);
    char16_t name[64] = {0};
    char16_t service[130] = {0};
    // The -1 stays when the platform has no build number to give; the service text is then left
    // out of the log as well.
    int build = -1;
    WindowPlatform_GetSystemName(name, sizeof name, service, sizeof service, &build);
    if (build >= 0) {
        Log_AddFormatUTF16(u"ＯＳ  %s ( Build %d %s )", name, build, service);
    } else {
        Log_AddFormatUTF16(u"ＯＳ  %s", name);
    }
}

// Registers the class, creates, shows and sizes the main window; -1 when the
// window cannot be made.
int CreateMainWindow() {
    // While this is set, activation messages bypass the queue and only record the Active flag, so
    // none of the pause, resume or display handling runs on a half-made window. Both ways out
    // below must clear it.
    WindowState.BeingCreated = 1;
    Log_AddTextUTF16(u"ウインドウクラスを登録します... ");
    if (WindowPlatform_RegisterClass() == 0) {
        Log_AddTextUTF16(u"登録に成功しました\n");
    } else {
        // A failed registration does not stop here: it sets the quit request and creation is still
        // tried. If that succeeds the function returns 0, and the pump ends the program through
        // the flag.
        Window_OnQuit();
    }
    if (!WindowState.Kept.TitleSet) {
        WideString_CopySafe(WindowState.Kept.Title, sizeof WindowState.Kept.Title, u"Tovix");
    }
    WINDOW_RECT monitor;
    int dpiX, dpiY;
    Window_GetMonitorArea(&monitor, &dpiX, &dpiY);
    if (!WindowState.Kept.RatesSet) {
        // Rates chosen through Window_SetExtendRate set RatesSet and are left alone; otherwise the
        // monitor's DPI decides the starting size.
        Window_ScaleRatesByDpi(&WindowState.Kept.ExtendRateX, &WindowState.Kept.ExtendRateY, dpiX, dpiY);
    }
    Log_AddTextUTF16(WindowState.Kept.WindowModeFlag ? u"ウインドウモード起動用のウインドウを作成します\n"
                                                     : u"フルスクリーンモード用のウインドウを作成します\n");
    // Only the request is stored here. Window_SetCursorVisible(-1) below carries it out, once
    // there is a window.
    WindowState.CursorRequest = WindowState.Kept.WindowModeFlag ? 1 : 0;
    WINDOW_RECT frame{};
    const int created = WindowPlatform_CreateWindow(monitor, &frame);
    if (WindowState.Kept.WindowModeFlag) {
        Log_AddFormatUTF16(u"ウインドウ矩形 ( %d, %d )-( %d, %d )", frame.Left, frame.Top, frame.Right, frame.Bottom);
    }
    if (created != 0) {
        Window_OnQuit();
        Log_AddTextWithErrorCode(SYSTEM_ERROR_WINDOW_CREATION, u"ウインドウの作成に失敗しました\n");
        WindowState.BeingCreated = 0;
        return -1;
    }
    Log_AddTextUTF16(u"ウインドウの作成に成功しました\n");
    Log_AddTextUTF16(u"ウインドウを表示します\n");
    WindowPlatform_ShowWindow();
    // These flags describe the new window. A ClosePosted left at 1 would make Window_Terminate
    // skip its close message and the pump leave queued activations unapplied.
    WindowState.ClosePosted = 0;
    WindowState.WindowDestroyed = 0;
    WindowState.Active = 1;
    // The cursor rule hides the pointer over a full-screen game.
    if (IsTrueFullScreen()) Log_AddTextUTF16(u"カーソルを不可視にしました\n");
    Log_AddTextUTF16(u"ＩＭＥを無効にしました\n");
    InputMethodFlags.Enabled = Ime_WantedState();
    WindowPlatform_FinishCreate();
    Window_SetCursorVisible(-1);
    // A close asked for during creation is forgotten, so the program does not start with a close
    // request pending.
    WindowState.CloseState = 0;
    WindowPlatform_ProcessResize();
    WindowState.BeingCreated = 0;
    // Window_TakeRequestedPosition keeps the request alive while the library initialises, so it is
    // dropped here, after the window has been placed. Left set, it could move the window back at a
    // later resize.
    WindowState.Kept.PositionRequested = 0;
    return 0;
}

}  // namespace

void Window_ApplyStyle(int reposition) {
    // Mode and style setters may run before the window exists: their values wait in Kept, and this
    // call does nothing until there is a window to restyle.
    if (WindowState.MainWindow == nullptr) return;
    Log_AddTextUTF16(WindowState.Kept.WindowModeFlag ? u"ウインドウスタイルをウインドウモード用に変更します... "
                                                     : u"ウインドウスタイルをフルスクリーンモード用に変更します... ");
    WindowPlatform_ApplyStyle(reposition);
    // Full screen hides the pointer without touching the program's request.
    const int cursor = WindowState.Kept.WindowModeFlag ? WindowState.CursorRequest : 0;
    WindowPlatform_ShowCursor(cursor);
    // Shown and requested state are kept apart. With a request of 1 in full screen this holds 0,
    // so Window_SetCursorVisible(1) does not mistake the pointer for one already visible.
    WindowState.CursorShown = cursor;
    Log_AddTextUTF16(u"完了\n");
}

int Window_LogSystemInfo() {
    Log_AddTextUTF16(u"システムの情報を出力します\n");
    Log_IndentIn();
    char16_t version[16];
    String_Convert("1.00a", -1, CHAR_CODE_UTF8, version, sizeof version, CHAR_CODE_UTF16LE);
    char16_t line[64];
    String_FormatN(CHAR_CODE_UTF16LE, 1, DefaultCharFormat, CHAR_CODE_UTF16LE, line, 64, u"Tovix Ver%s\n", version);
    Log_AddTextUTF16(line);
    // Besides logging, this stores the processor count. Without it Window_Initialize finds 0 and
    // falls back to one processor for the loader.
    LogSystemDetails();
    Log_IndentOut();
    return 0;
}

int Window_Initialize() {
    // The assignment below wipes the whole state, so the settings are copied out first and put
    // back after. A second start thus begins with an empty activation queue and cleared quit and
    // close flags, but with the same title, mode and rates.
    const WINDOW_SETTINGS kept = WindowState.Kept;
    WindowState = WINDOW_STATE{};
    WindowState.Kept = kept;
    // The pump compares the running thread with this one, so it has to be recorded before any
    // message is processed.
    WindowState.MainThread = Thread_GetCurrentId();
    // Set ahead of the first step, so that Window_Terminate does its work after every early return
    // below.
    WindowStarted = 1;
    ASyncLoad_Initialize(WindowState.MainThread);
    File_Initialize();  // -1 only when a first file open started it already
    Window_SetDefaultClassName();
    LogMemoryStatus();
    Timer_Initialize();

    // Read before it is switched off, since this is the value Window_Terminate puts back;
    // ScreenSaverChanged tells it that there is something to restore.
    WindowState.Kept.ScreenSaverWasActive = WindowPlatform_GetScreenSaverActive();
    WindowState.Kept.ScreenSaverChanged = 1;
    WindowPlatform_SetScreenSaverActive(0);

    Log_AddTextUTF16(u"ソフトの二重起動検査... ");
    if (WindowPlatform_FindOtherInstance()) {
        Log_AddTextWithErrorCode(SYSTEM_ERROR_SECOND_INSTANCE, u"二重起動されています、ソフトを終了します\n");
        // The loader, file layer and timer are already running at this point; they are left for
        // Window_Terminate to end.
        WindowState.QuitRequested = 1;
        System_RequestEnd();
        return -1;
    }
    Log_AddTextUTF16(u"二重起動はされていませんでした\n");

    if (CreateMainWindow() != 0) return -1;

    // The count is 0 unless Window_LogSystemInfo has run at some time before; the loader is still
    // set up for at least one processor.
    const int processors = WindowState.Kept.ProcessorCount > 0 ? WindowState.Kept.ProcessorCount : 1;
    if (ASyncLoad_SetupThreads(processors) != 0) {
        Log_AddTextWithErrorCode(SYSTEM_ERROR_LOADER_THREADS, u"読み込みスレッドの起動に失敗しました\n");
        // The window exists by now and stays open; Window_Terminate closes it.
        return -1;
    }
    return 0;
}

int Window_Terminate() {
    // Makes a call without a start, or a second call, a harmless 0.
    if (!WindowStarted) return 0;
    if (WindowState.MainWindow != nullptr) {
        Log_AddTextUTF16(u"ウィンドウ関連の終了処理... ");
        // A close may already be under way, for example from OnDeactivated; posting another would
        // send the window a second one.
        if (!WindowState.ClosePosted) {
            WindowState.ClosePosted = 1;
            WindowPlatform_PostClose();
        }
        // Pumping lets the posted close reach the window, and Window_OnDestroy then clears
        // MainWindow, which ends the loop. If a quit was requested earlier, the first pump already
        // answers -1 and the loop stops after one turn; WindowPlatform_DestroyRemains below takes
        // what is left.
        while (WindowState.MainWindow != nullptr && !WindowState.WindowDestroyed) {
            if (System_PumpMessagesCore() != 0) break;
        }
    }
    WindowPlatform_DestroyRemains();
    KeyInput_DeleteAll();
    if (WindowState.Kept.ScreenSaverChanged) {
        // The user's own setting comes back, whatever it was.
        WindowPlatform_SetScreenSaverActive(WindowState.Kept.ScreenSaverWasActive);
        WindowState.Kept.ScreenSaverChanged = 0;
    }
    // The loader's threads, the last thing started, stop first. The file layer then ends before
    // the loader, the reverse of the order in which Window_Initialize started them.
    ASyncLoad_CloseThreads();
    File_Terminate();
    ASyncLoad_Terminate();
    Timer_Terminate();
    WindowStarted = 0;
    Log_AddTextUTF16(u"完了\n");
    return 0;
}

void Window_OnDestroy() {
    Log_AddTextUTF16(u"ウインドウが破棄されようとしています\n");
    // This pair releases the loop in Window_Terminate. With MainWindow null, later style, title
    // and system command calls skip the window, and RunPasses returns.
    WindowState.WindowDestroyed = 1;
    WindowState.MainWindow = nullptr;
    WindowState.QuitRequested = 1;
    System_RequestEnd();
    Log_AddTextUTF16(u"ソフトを終了する準備が整いました\n");
}

void Window_OnQuit() {
    // Only asks for the end; the window stays until Window_Terminate or a close message removes
    // it.
    WindowState.QuitRequested = 1;
    System_RequestEnd();
}

bool Window_TakeRequestedPosition(int* x, int* y) {
    // Without a request `x` and `y` are left as they were, so the caller must look at the result.
    // After the start a request is good for one taking.
    if (!WindowState.Kept.PositionRequested) return false;
    *x = WindowState.Kept.PositionX;
    *y = WindowState.Kept.PositionY;
    // The request holds through the start, whose steps may move the window
    // more than once.
    if (!LibraryState.Initialising) WindowState.Kept.PositionRequested = 0;
    return true;
}

void Window_OnClose() {
    Log_AddTextUTF16(u"ウインドウを閉じようとしています\n");
    // Closing is only noted here, as the value 4 that Window_CheckCloseRequest looks for; the
    // window itself is not destroyed. Any non-zero state also limits RunPasses to ten passes, so
    // the program gets to ask.
    if (WindowState.CloseState == 0) WindowState.CloseState = 4;
}

// ---------------------------------------------------------------------------
// Message processing.

int Window_IsWindowLikeOutput() {
    // Two cases answer 1: window mode, and full screen with resolution mode 0. With the flag at 0
    // and another resolution mode the answer is 0.
    return WindowState.Kept.WindowModeFlag == 1 || Graphics_GetFullScreenResolutionMode() == 0 ? 1 : 0;
}

int Window_NeedActiveWait() {
    // The wait processes messages and may serve a repaint with a flip: a
    // flip (or the graphics start) that waited would start itself again.
    if (Graphics_IsStartingOrFlipping() || WindowState.Painting) return 0;
    // Being active is not enough: a minimised window waits too, unless the program asked to run in
    // the background.
    if (WindowState.Active && !WindowState.Minimised) return 0;
    return WindowState.Kept.AlwaysRun ? 0 : 1;
}

namespace {

void RunWaitingServices() {
    // While the program waits, RunPasses does not return to System_PumpMessagesCore, where these
    // jobs are otherwise done, so they are done here on each pass. The loader's requests for the
    // main thread would stall without this.
    Memory_Process();
    // Direct3D 9's work textures not used for a while are given back.
    Graphics_Hw_ReleaseIdleWorkTextures();
    ASyncLoad_ProcessMainThreadRequests();
    Thread_Sleep(1);
}

// A window waiting in the background still shows its last frame again when
// part of it was uncovered.
void ServeRepaintRequest() {
    if (!WindowState.RepaintRequested) return;
    const uint32_t now = uint32_t(Timer_GetMilliseconds());
    // Unsigned subtraction stays right when the millisecond counter wraps: 0x40 minus 0xFFFFFFF0
    // gives 80, which is past the limit. A request that comes too early stays set and is looked at
    // again on the next pass.
    if (now - WindowState.LastRepaintTime <= 64) return;
    Graphics_FlipFromSystem();
    WindowState.LastRepaintTime = now;
    WindowState.RepaintRequested = 0;
}

void RunPasses() {
    int passes = 0;
    // Starts true so that a program that is not waiting gets its first pass; afterwards a pass
    // that handled no message ends the loop.
    bool lastHandled = true;
    for (;;) {
        const bool wait = Window_NeedActiveWait() == 1;
        // The first half keeps a background program waiting, the second empties the message queue.
        // The QueueCount test matters: a queued activation is applied only after this function
        // returns, so waiting on with one in the queue would mean the window never becomes active
        // again.
        const bool run = (wait && !WindowState.ClosePosted && WindowState.QueueCount == 0) ||
                         (lastHandled && !WindowState.QuitRequested);
        if (!run) return;
        if (wait) {
            Thread_Sleep(1);
            ServeRepaintRequest();
        }
        lastHandled = WindowPlatform_DrainMessages() > 0;
        Network_ProcessMessages(1);
        if (wait && !WindowState.QuitRequested) RunWaitingServices();
        // A message handler may have asked to quit. On any thread but the main one a single pass
        // is enough, so such a caller is not held in the background wait.
        if (WindowState.QuitRequested || Thread_GetCurrentId() != WindowState.MainThread) return;
        ++passes;
        // A closing window gets at most ten passes, even in the background or under a steady flow
        // of messages, so that control comes back to the program.
        if (WindowState.CloseState != 0 && passes >= 10) return;
        if (WindowState.MainWindow == nullptr) return;
    }
}

void ApplyQueuedActivations() {
    while (WindowState.QueueCount > 0) {
        const uint32_t word = WindowState.ActivationQueue[WindowState.QueueRead];
        // The entry is taken out before it is processed, so if its handling led back here it would
        // not be applied twice. The index wraps to 0 after the last slot.
        WindowState.QueueRead = (WindowState.QueueRead + 1) % WINDOW_ACTIVATION_QUEUE_SIZE;
        WindowState.QueueCount -= 1;
        Window_ProcessActivation(word);
    }
}

}  // namespace

int System_PumpMessagesCore() {
    // Reached when the key-input step below pumps messages itself. The answer is 0 even if a quit
    // is pending; the outer call reports that when it finishes.
    if (WindowState.KeyInputGuard) return 0;
    EntryPlatform_EnsureLoaded();
    // From here until it is cleared, Window_QueueActivation stores activation changes instead of
    // acting on them in the middle of message handling.
    WindowState.InsideProcessing = 1;
    if (WindowState.MainWindow != nullptr) {
        RunPasses();
        if (Thread_GetCurrentId() == WindowState.MainThread) Window_MenuAutoDisplay();
        // A window on its way out does not pause, resume or rebuild anything for a focus change.
        if (!WindowState.ClosePosted) ApplyQueuedActivations();
        Graphics_Hw_ReleaseIdleWorkTextures();
        if (!WindowState.QuitRequested) ASyncLoad_ProcessMainThreadRequests();
        Memory_Process();
        // The key table follows the keyboard even when nobody asks.
        Key_RefreshStateOnce(0);
        Joypad_UpdateVibration();
        // The key-input step may process messages itself; the guard keeps it
        // from coming back here.
        WindowState.KeyInputGuard = 1;
        KeyInput_ProcessFrame();
        WindowState.KeyInputGuard = 0;
    }
    // Sounds keep playing (and an output rendered on request renders) with
    // or without a window.
    SoundSystem_PumpStep();
    WindowState.InsideProcessing = 0;
    return WindowState.QuitRequested == 1 ? -1 : 0;
}

int System_PumpMessages() {
    // The locked entry to the pump. Window_Terminate and Window_WaitWhileInactive call the core
    // directly and take no lock themselves.
    LibraryLock_Enter();
    const int result = System_PumpMessagesCore();
    LibraryLock_Leave();
    return result;
}

int Window_WaitWhileInactive() {
    const int need = Window_NeedActiveWait();
    // Nothing to wait for, or no point in waiting: the need itself is returned, 0 or 1. After a
    // real wait the result is the pump's last answer instead, 0 to go on or -1 to quit.
    if (need != 1 || WindowState.QuitRequested || WindowState.MainWindow == nullptr) return need;
    int result = 0;
    // Besides a quit, the loop ends when the window is active and not minimised, or when the need
    // itself goes away, such as when a message handler turns AlwaysRun on.
    do {
        result = System_PumpMessagesCore();
    } while (result == 0 && !(WindowState.Active && !WindowState.Minimised) && Window_NeedActiveWait() == 1);
    return result;
}

int Window_QueueActivation(uint32_t word) {
    // Queued only while the pump is running. Outside it nothing would soon empty the queue, during
    // creation only the flag is recorded, and when the queue is full the change is applied at
    // once, ahead of those still stored.
    if (!WindowState.InsideProcessing || WindowState.BeingCreated ||
        WindowState.QueueCount >= WINDOW_ACTIVATION_QUEUE_SIZE) {
        return Window_ProcessActivation(word);
    }
    WindowState.ActivationQueue[WindowState.QueueWrite] = word;
    WindowState.QueueWrite = (WindowState.QueueWrite + 1) % WINDOW_ACTIVATION_QUEUE_SIZE;
    WindowState.QueueCount += 1;
    return 0;
}

namespace {

// The lowest system code for which OnDeactivated restores the display mode and minimises even with
// graphics hardware in use.
constexpr int SYSTEM_CODE_VISTA = 264;

// Full screen at the desktop's own mode: a topmost window, no mode change.
bool IsDesktopModeFullScreen() { return !WindowState.Kept.WindowModeFlag && !IsTrueFullScreen(); }

void PauseMediaAndSounds(int pause) {
    // Sounds, software players and movies are paused and resumed as one. Callers skip this when
    // AlwaysRun is set.
    SoundHandle_PauseAllForDeactivate(pause);
    SoftSoundPlayer_PauseAllForDeactivate(pause);
    if (pause) {
        Movie_PauseAll();
    } else {
        Movie_ResumeAll();
    }
}

void OnActivated() {
    // The counterpart of OnDeactivated: what that gave up or paused is taken back here, so a step
    // changed in one usually needs its match in the other.
    Ime_OnActivate();
    // A device lost behind a lock screen or an elevation prompt is found and
    // made again here; its presents fail until then.
    if (!IsTrueFullScreen()) Graphics_Hw_CheckDeviceOnActivate();
    if (IsTrueFullScreen() && LibraryState.Initialised) {
        // The display was given back on deactivation: the swap chain takes
        // it again, any other back end sets the game's mode and is rebuilt.
        if (GraphicsState.Api == GRAPHICS_API_D3D11) {
            Graphics_Hw_SetFullscreenState(1);
        } else {
            Graphics_RestoreGraphicsSystem();
        }
        if (!WindowState.Kept.AlwaysRun) PauseMediaAndSounds(0);
    } else {
        // Window-like output, and true full screen before the library has finished its start, when
        // there is no display mode to take back.
        if (!WindowState.Kept.AlwaysRun) PauseMediaAndSounds(0);
        if (IsDesktopModeFullScreen()) WindowPlatform_SetTopmost(1);
    }
    InputPlatform_OnActivate();
}

// -1 when the program must end: its graphs could not be brought back.
int OnDeactivated() {
    // Before the library has finished its start, true full screen falls through to the plain pause
    // at the end of the chain, and no device is touched.
    if (IsTrueFullScreen() && LibraryState.Initialised) {
        if (GraphicsState.Api == GRAPHICS_API_D3D11) {
            Graphics_Hw_SetFullscreenState(0);
        } else {
            Graphics_Hw_ReleaseDeviceResources();
        }
        // Another program gets the desktop's own mode, not the game's, and
        // the game's window leaves the screen to it.
        if (WindowState.Kept.SystemCode >= SYSTEM_CODE_VISTA || !GraphicsState.HardwareInUse) {
            GraphicsPlatform_RestoreDisplayMode();
            WindowPlatform_Minimise();
        }
        if (!WindowState.Kept.AlwaysRun) PauseMediaAndSounds(1);
    } else if (IsDesktopModeFullScreen() && GraphicsState.Api == GRAPHICS_API_D3D9 && Graphics_Hw_IsDeviceReady()) {
        // Direct3D 9 in full screen at the desktop's mode: without a registered restore callback
        // the program's graphs could not be made again, so the program is closed. The early -1
        // skips the input and topmost steps below.
        Window_SetDesktopComposition(1);
        if (!Graphics_HasGraphRestoreCallback()) {
            Log_AddTextUTF16(u"復元関数が登録されていないため終了します\n");
            if (!WindowState.ClosePosted) {
                WindowState.ClosePosted = 1;
                WindowPlatform_PostClose();
            }
            return -1;
        }
        // Paused only where activation resumes them: a game that runs in
        // the background would otherwise stay silent once it came back.
        if (!WindowState.Kept.AlwaysRun) PauseMediaAndSounds(1);
    } else if (!WindowState.Kept.AlwaysRun) {
        PauseMediaAndSounds(1);
    }
    // The same input call as in OnActivated: it runs at either change of state.
    InputPlatform_OnActivate();
    // Undoes the topmost setting made on activation, which would keep the game's window above the
    // program the user switched to.
    if (IsDesktopModeFullScreen()) WindowPlatform_SetTopmost(0);
    return 0;
}

}  // namespace

int Window_ProcessActivation(uint32_t word) {
    EntryPlatform_EnsureLoaded();
    WindowState.InActivation = 1;
    if (WindowState.BeingCreated) {
        // Only the low half is looked at during creation, and neither handler runs.
        WindowState.Active = (word & 0xFFFF) != 0 ? 1 : 0;
        WindowState.InActivation = 0;
        return 0;
    }
    // The low 16 bits tell whether the window was activated, the high 16 bits whether it is
    // minimised. 0x00000001 gives 1, while 0x00010001, activated but minimised, gives 0.
    const int active = (word & 0xFFFF) != 0 && (word >> 16) == 0 ? 1 : 0;
    // A message repeating the known state does nothing, which keeps pausing and resuming in pairs.
    if (active != WindowState.Active) {
        WindowState.Active = active;
        if (active) {
            OnActivated();
        } else if (OnDeactivated() != 0) {
            WindowState.InActivation = 0;
            return -1;
        }
        Joypad_RefreshVibration();
    }
    WindowState.InActivation = 0;
    return 0;
}

int Window_GetActiveFlag() { return WindowState.Active; }
int Window_GetAlwaysRunFlag() { return WindowState.Kept.AlwaysRun; }
int Window_SetAlwaysRunFlag(int flag) {
    WindowState.Kept.AlwaysRun = flag;
    return 0;
}
int Window_GetClosingFlag() { return WindowState.ClosePosted; }
int Window_SetDialogWindow(void* window) {
    // Held outside Kept, so Window_Initialize clears it: set it after the start.
    WindowState.DialogWindow = window;
    return 0;
}
// Asking does not clear the request; it stays until something else resets CloseState. The argument
// is ignored.
int Window_CheckCloseRequest(int) { return WindowState.CloseState == 4 ? 1 : 0; }

// First waits until nothing is pressed, so that a key held from before does not count as the
// answer, then returns the first input seen. 0 means that the program is ending, not that a key
// was found.
int System_WaitForKeyPress() {
    while (System_PumpMessages() == 0 && Input_CheckAny(7) != 0) Thread_Sleep(1);
    if (WindowState.QuitRequested) return 0;
    for (;;) {
        const int input = Input_CheckAny(7);
        if (input != 0) return input;
        Thread_Sleep(1);
        if (System_PumpMessages() != 0) return 0;
    }
}

// ---------------------------------------------------------------------------
// Settings, modes and sizes.

int Window_SetTitleCore(const char* title) {
    const int sourceFormat = DefaultCharFormat;
    const int wideFormat = DefaultWideFormat != 0 ? DefaultWideFormat : CHAR_CODE_UTF16LE;
    // Measured first, so that a title of any length is converted whole.
    const int bytes = String_Convert(title, -1, sourceFormat, nullptr, 0, wideFormat);
    if (bytes <= 0) return -1;
    // The four spare bytes leave room for a terminator beyond the measured size.
    auto* converted = static_cast<char16_t*>(Memory_Alloc(size_t(bytes) + 4, __FILE__, __LINE__));
    if (converted == nullptr) return -1;
    String_Convert(title, -1, sourceFormat, converted, size_t(bytes) + 4, wideFormat);
    // Only the stored copy is cut. A window that already exists gets the whole text below, while
    // one created later is given the shortened title in Kept.
    if (size_t(bytes) > sizeof WindowState.Kept.Title) {
        Log_AddFormatUTF16(u"ウインドウタイトルが長いため %d バイトに切り詰めて保存します\n",
                           int(sizeof WindowState.Kept.Title));
    }
    WideString_CopySafe(WindowState.Kept.Title, sizeof WindowState.Kept.Title, converted);
    WindowState.Kept.TitleSet = 1;
    if (WindowState.MainWindow != nullptr) WindowPlatform_SetTitle(converted);
    Memory_Free(converted);
    return 0;
}

int Window_SetTitle(const char* title) { return Window_SetTitleCore(title); }

int Window_SetIconID(int id) {
    WindowState.Kept.IconId = id;
    return 0;
}

int Window_SetMessageHook(WINDOW_MESSAGE_HOOK hook) {
    // Kept across Window_Initialize, so a hook can be set before the window exists; HookHandled
    // below is not kept.
    WindowState.Kept.MessageHook = hook;
    return 0;
}

int Window_SendSystemCommand(uint32_t command) {
    if (WindowState.MainWindow == nullptr) return -1;
    WindowPlatform_SendSystemCommand(command);
    return 0;
}

int Window_SetHookHandledFlag(int flag) {
    WindowState.HookHandled = flag;
    return 0;
}

void* Window_GetMainWindow() { return WindowState.MainWindow; }

namespace {

std::u16string Utf8AsWide(const char* text) {
    if (text == nullptr) return std::u16string();
    const int bytes = String_Convert(text, -1, CHAR_CODE_UTF8, nullptr, 0, CHAR_CODE_UTF16LE);
    if (bytes <= 0) return std::u16string();
    // The size is in 16-bit units, with one extra for the terminator. Two letters measured as 4
    // bytes give 3 units, measured as 6 bytes 4; the resize below cuts either back to 2.
    std::u16string wide(size_t(bytes) / sizeof(char16_t) + 1, u'\0');
    String_Convert(text, -1, CHAR_CODE_UTF8, wide.data(), wide.size() * sizeof(char16_t), CHAR_CODE_UTF16LE);
    wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
    return wide;
}

}  // namespace

int Window_MessageBox(const char* text, const char* caption, int buttons) {
    // Both converted strings are temporaries that live until the call returns, so the pointers
    // hold for as long as the box is open.
    return WindowPlatform_MessageBox(Utf8AsWide(text).c_str(), Utf8AsWide(caption).c_str(), buttons);
}

int Window_SetWindowModeFlag(int windowMode) {
    // Records the mode without changing a window that is already open; Window_ChangeMode does
    // that.
    WindowState.Kept.WindowModeFlag = windowMode;
    Log_AddTextUTF16(windowMode != 0 ? u"ウインドウモードフラグが立てられました\n"
                                     : u"ウインドウモードフラグが倒されました\n");
    return 0;
}

int Window_GetWindowModeFlag() { return WindowState.Kept.WindowModeFlag; }

int Window_ChangeMode(int windowMode) {
    Log_AddTextUTF16(u"ChangeWindowMode実行 \n");
    if (windowMode == WindowState.Kept.WindowModeFlag) return 0;
    WindowState.Kept.VisibleStyle = 1;
    Window_SetWindowModeFlag(windowMode);
    // Before the window is made the flag alone is enough, since CreateMainWindow reads it.
    if (WindowState.MainWindow == nullptr) return 0;
    // Marks the restyling and the graphics change as parts of one mode change; it must be cleared
    // again before the result is returned.
    WindowState.Kept.ModeChangeInProgress = 1;
    Window_ApplyStyle(1);
    const int result = Graphics_ChangeScreenMode(-1, -1, -1, 1, -1, 0);
    WindowState.Kept.ModeChangeInProgress = 0;
    return result;
}

int Window_SetStyleMode(int mode) {
    // A mode out of range changes nothing. In true full screen a valid one is stored and takes
    // effect at the next restyling.
    if (mode < 0 || mode > WINDOW_STYLE_MODE_MAX) return -1;
    WindowState.Kept.StyleMode = mode;
    if (Window_IsWindowLikeOutput()) Window_ApplyStyle(1);
    return 0;
}

int Window_SetSizeChangeEnable(int resizable, int scale) {
    // A scale of 1 means no free size. A maximised window then shows its picture fitted and
    // centred, which Window_GetExtendRate and Window_ConvertScreenPoint both allow for.
    const int freeSize = scale != 1 ? 1 : 0;
    if (resizable == WindowState.Kept.Resizable && freeSize == WindowState.Kept.FreeSize) return 0;
    WindowState.Kept.Resizable = resizable;
    WindowState.Kept.FreeSize = freeSize;
    if (Window_IsWindowLikeOutput()) Window_ApplyStyle(1);
    return 0;
}

int Window_SetExtendRate(double x, double y) {
    // A second rate of zero or less means the same as the first: (2.0, -1.0) becomes 2.0 for both.
    if (y <= 0.0) y = x;
    if (x == WindowState.Kept.ExtendRateX && y == WindowState.Kept.ExtendRateY) return 0;
    WindowState.Kept.RatesSet = 1;
    WindowState.Kept.ExtendRateX = Window_RateOrOne(x);
    WindowState.Kept.ExtendRateY = Window_RateOrOne(y);
    if (Window_IsWindowLikeOutput()) {
        WindowState.Kept.RateSettingInProgress = 1;
        Window_ApplyStyle(1);
        WindowState.Kept.RateSettingInProgress = 0;
    }
    return 0;
}

double Window_GetExtendRate(double* x, double* y) {
    // Asking also repairs the stored rates through Window_RateOrOne, so an unset rate does not
    // reach the callers' calculations.
    WindowState.Kept.ExtendRateX = Window_RateOrOne(WindowState.Kept.ExtendRateX);
    WindowState.Kept.ExtendRateY = Window_RateOrOne(WindowState.Kept.ExtendRateY);
    double rateX = WindowState.Kept.ExtendRateX, rateY = WindowState.Kept.ExtendRateY;
    if (IsTrueFullScreen()) {
        // The rates reported can differ from those stored: true full screen answers 1.0, and a
        // maximised window without free size one common rate fitted to its client area. The stored
        // pair stays for when the window is restored.
        rateX = rateY = 1.0;
    } else if (WindowState.Maximised && !WindowState.Kept.FreeSize) {
        int width, height;
        Window_GetOutputSize(&width, &height);
        rateX = rateY = Window_FitRate(WindowState.MaximisedClient.Width(), WindowState.MaximisedClient.Height(),
                                       width, height);
    }
    if (x != nullptr) *x = rateX;
    if (y != nullptr) *y = rateY;
    return rateX;
}

int Window_SetPosition(int x, int y) {
    WindowState.Kept.PositionX = x;
    WindowState.Kept.PositionY = y;
    // Set before the resize step, so that the step finds the request. Without a window it waits in
    // Kept for the start.
    WindowState.Kept.PositionRequested = 1;
    WindowPlatform_ProcessResize();
    return 0;
}

int Window_GetOutputSize(int* width, int* height) {
    int w, h;
    if (WindowState.Kept.WindowModeFlag) {
        Graphics_GetRequestedScreenSize(&w, &h);
    } else {
        // The chosen mode is read right below, so the selection has to run first. Either pointer
        // may be null; the height is also the return value.
        Graphics_SelectFullScreenDisplayMode();
        w = GraphicsState.Screen.ChosenMode.Width;
        h = GraphicsState.Screen.ChosenMode.Height;
    }
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    return h;
}

int Window_ConvertScreenPoint(int screenX, int screenY, int* x, int* y) {
    if (!WindowState.Kept.WindowModeFlag) {
        // Unchanged unless the graphics front end can place the point.
        *x = screenX;
        *y = screenY;
        Graphics_ClientPosToScreenPos(screenX, screenY, x, y);
        return 0;
    }
    double rateX, rateY;
    Window_GetExtendRate(&rateX, &rateY);
    int width, height;
    Window_GetOutputSize(&width, &height);
    const int centred = WindowState.Maximised && !WindowState.Kept.FreeSize;
    // The client corner is taken off first and the rest is scaled: with the client area starting
    // at 100, a screen x of 350 goes in as 250. Size and centring are passed along because a
    // fitted picture does not start at that corner.
    Window_ClientToDrawPoint(screenX - WindowState.ClientRect.Left, screenY - WindowState.ClientRect.Top, rateX,
                             rateY, centred, WindowState.MaximisedClient.Width(),
                             WindowState.MaximisedClient.Height(), width, height, x, y);
    return 0;
}

int Window_GetMousePoint(int* x, int* y) {
    int screenX = 0, screenY = 0;
    WindowPlatform_GetCursorPos(&screenX, &screenY);
    return Window_ConvertScreenPoint(screenX, screenY, x, y);
}

int Window_IsCursorInClient() {
    int x = 0, y = 0;
    if (WindowPlatform_GetCursorPos(&x, &y) != 0) return 0;
    const WINDOW_RECT& client = WindowState.ClientRect;
    // The right and bottom edges lie outside: in a client area from 100 to 740, x 739 is in and
    // 740 is not.
    return x >= client.Left && x < client.Right && y >= client.Top && y < client.Bottom ? 1 : 0;
}

int Window_GetPosition(int* x, int* y) { return WindowPlatform_GetWindowCorner(x, y); }

void* Window_GetTargetWindow() { return WindowState.MainWindow; }

int Window_SetCursorVisible(int visible) {
    // -1 applies the stored request again even if it seems to be in effect, as creation needs.
    // Other values return early when the pointer is already in that state, but the request is
    // recorded first.
    if (visible != -1) {
        WindowState.CursorRequest = visible;
        if (visible == WindowState.CursorShown) return 0;
    }
    WindowPlatform_ShowCursor(WindowState.CursorRequest);
    WindowState.CursorShown = WindowState.CursorRequest;
    return 0;
}

// The program's request, not what is on screen: it can be 1 while full screen hides the pointer.
int Window_GetMouseDispFlag() { return WindowState.CursorRequest; }

int Window_SetAbsoluteForeground(void* window, int topmost) {
    WindowPlatform_SetAbsoluteForeground(window, topmost);
    return 0;
}

int Window_SetDesktopComposition(int enable) {
    // Stored inverted, so the zero state means that composition is on. Enabling it at the start
    // therefore matches, and the last result is returned without a platform call.
    const int off = enable ? 0 : 1;
    if (WindowState.Kept.CompositionOff == off) return WindowState.Kept.CompositionSwitch;
    WindowState.Kept.CompositionSwitch = WindowPlatform_EnableComposition(enable);
    WindowState.Kept.CompositionOff = off;
    return WindowState.Kept.CompositionSwitch;
}

// The fixed 0 agrees with the function below, which hands out the plain client rectangle.
int Window_GetToolBarHeight() { return 0; }

int Window_GetClientRectWithToolBar(WINDOW_RECT* rect) {
    *rect = WindowState.ClientRect;
    return 0;
}

int Window_ClipCursor(const WINDOW_RECT* rect) {
    WindowPlatform_ClipCursor(rect);
    return 0;
}

int Window_GetSystemVersion(int* major, int* minor, int* build, int* platformId) {
    return WindowPlatform_GetSystemVersion(major, minor, build, platformId);
}

// ---------------------------------------------------------------------------
// Clipboard.

int Clipboard_GetText(char16_t* buffer) { return ClipboardPlatform_GetText(buffer); }

int Clipboard_SetText(const char16_t* text) {
    // A null text is treated as an empty one, so the platform call gets a valid string.
    if (text == nullptr) text = u"";
    return ClipboardPlatform_SetText(text);
}

}  // namespace Tovix
