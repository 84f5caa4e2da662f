#include "TvSystem.h"

#include <cstdarg>

#include "TvArchive.h"
#include "TvBase.h"
#include "TvChar.h"
#include "TvFile.h"
#include "TvGraphics.h"
#include "TvInputString.h"
#include "TvLibraryLock.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvPlatform.h"
#include "TvThread.h"
#include "TvWindow.h"

namespace Tovix {

SYSTEM_STATE SystemState;

namespace {

// The core's own subsystems are in place from the start; the others install
// theirs.
struct SYSTEM_STEP_TABLES {
    SYSTEM_STEP_FUNCTION Start[SYSTEM_START_STEP_COUNT];
    SYSTEM_STEP_FUNCTION End[SYSTEM_END_STEP_COUNT];
};
SYSTEM_STEP_TABLES Steps = [] {
    SYSTEM_STEP_TABLES steps{};
    steps.Start[SYSTEM_START_INPUT_CHAR_BUFFER] = InputCharBuffer_Initialize;
    steps.End[SYSTEM_END_INPUT_CHAR_BUFFER] = InputCharBuffer_Terminate;
    return steps;
}();
SYSTEM_STEP_FUNCTION* const StartSteps = Steps.Start;
SYSTEM_STEP_FUNCTION* const EndSteps = Steps.End;

// Which start step an end step undoes: a start that fails half-way runs only
// the end steps of what it began.
const SYSTEM_START_STEP OwnerOfEndStep[SYSTEM_END_STEP_COUNT] = {
    SYSTEM_START_IMAGES_AND_GRAPHICS,  // soft images
    SYSTEM_START_SCREEN,               // screen log
    SYSTEM_START_INPUT,                // network
    SYSTEM_START_MODELS,               // Live2D
    SYSTEM_START_SOUND,                // MIDI
    SYSTEM_START_MODELS,               // models
    SYSTEM_START_IMAGES_AND_GRAPHICS,  // graphics
    SYSTEM_START_IMAGES_AND_GRAPHICS,  // base images
    SYSTEM_START_IMAGES_AND_GRAPHICS,  // soft-image type
    SYSTEM_START_IMAGES_AND_GRAPHICS,  // movies
    SYSTEM_START_INPUT,                // input
    SYSTEM_START_INPUT_CHAR_BUFFER,    // text input buffer
    SYSTEM_START_SOUND,                // sound
    SYSTEM_START_SOUND,                // sound conversion
};

// How far the current start came.
struct START_PROGRESS {
    int TextLayer;
    int Com;
    int Window;
    int StepsStarted[SYSTEM_START_STEP_COUNT];
};
START_PROGRESS Progress;

int RunStartStep(SYSTEM_START_STEP step) {
    Progress.StepsStarted[step] = 1;
    return StartSteps[step] != nullptr ? StartSteps[step]() : 0;
}

void StartTextLayer() {
    CharCode_InitTables();
    Base_Initialize();
    CharCode_SetDefaultFormats();
    ArchiveDir_Initialize();  // -1 only when a first file open started it already
    Stream_SetCharFunctions(nullptr);
    Stream_GetCurrentDirectory(WindowState.Kept.CurrentDirectory, sizeof WindowState.Kept.CurrentDirectory);
    Log_InitializeFile();
    Memory_Initialize();
    Progress.TextLayer = 1;
}

void EndTextLayer() {
    if (!Progress.TextLayer) return;
    Progress.TextLayer = 0;
    Stream_ChangeDirectory(WindowState.Kept.CurrentDirectory);
    // A program reads files before the start (a game its settings), so the
    // file layer may hold blocks of the heaps ended below even when the
    // window's end did not run.
    File_Terminate();
    ArchiveDir_Terminate();
    Memory_DumpAll();
    Log_TerminateFile();
    Memory_Terminate();
    EntryPlatform_Release();
}

// Ends what the start began above the text layer, in the end order; the
// window waits until it is really gone.
void EndSubsystems() {
    WindowState.CloseState = 1;
    for (int step = 0; step < SYSTEM_END_STEP_COUNT; ++step) {
        if (Progress.StepsStarted[OwnerOfEndStep[step]] && EndSteps[step] != nullptr) EndSteps[step]();
    }
    for (int& started : Progress.StepsStarted) started = 0;
    if (Progress.Window) {
        Window_Terminate();
        Progress.Window = 0;
    }
    if (Progress.Com) {
        Com_Terminate();
        Progress.Com = 0;
    }
    SystemState.Initialised = 0;
    while (WindowState.MainWindow != nullptr && !WindowState.QuitRequested && !WindowState.WindowDestroyed) {
        if (System_PumpMessagesCore() != 0) break;
    }
    WindowPlatform_DestroyRemains();
    // Last, as the window's end may still read it; built again from the
    // system on next need.
    Graphics_ReleaseDisplayInfo();
}

// A failed start ends everything it began; the failure line goes to the log
// before the log itself closes.
int FailStart(int code) {
    EndSubsystems();
    Log_IndentOut();
    Log_AddFormatWithErrorCode(code, u"Tovixの初期化処理失敗");
    EndTextLayer();
    SystemState.Initialising = 0;
    return -1;
}

bool IsTrueFullScreenRequest() {
    return WindowState.Kept.WindowModeFlag == 0 && Graphics_GetFullScreenResolutionMode() != 0;
}

}  // namespace

void System_SetStartStep(SYSTEM_START_STEP step, SYSTEM_STEP_FUNCTION function) {
    if (step >= 0 && step < SYSTEM_START_STEP_COUNT) StartSteps[step] = function;
}

void System_SetEndStep(SYSTEM_END_STEP step, SYSTEM_STEP_FUNCTION function) {
    if (step >= 0 && step < SYSTEM_END_STEP_COUNT) EndSteps[step] = function;
}

void System_SetUseASyncLoadFlag(int flag) { SystemState.UseASyncLoad = flag; }
int System_GetUseASyncLoadFlag() { return SystemState.UseASyncLoad != 0 ? 1 : 0; }

void System_SetLastErrorText(int code, const char16_t* text) {
    SystemState.LastErrorCode = code;
    if (text == nullptr) {
        SystemState.LastErrorText[0] = 0;
        return;
    }
    WideString_CopySafe(SystemState.LastErrorText, LAST_ERROR_TEXT_BYTES, text);
}

void System_RequestEnd() { SystemState.EndRequested = 1; }
void System_ClearEndRequest() { SystemState.EndRequested = 0; }
int System_GetEndRequest() { return SystemState.EndRequested; }

int System_InitializeCore() {
    if (SystemState.Initialised) return 0;
    Log_AddFormatUTF16(u"Tovixの初期化処理開始");
    Log_IndentIn();
    EntryPlatform_EnsureLoaded();
    SystemState.Initialising = 1;
    WindowState.QuitRequested = 0;
    System_ClearEndRequest();
    Progress = START_PROGRESS{};

    StartTextLayer();
    if (IsTrueFullScreenRequest()) Graphics_CheckFullScreenDisplayMode();

    const int desktopBits = WindowPlatform_DesktopColorBits();
    const bool windowLike = Window_IsWindowLikeOutput() != 0;
    if ((desktopBits == 24 && windowLike) || Graphics_QueryColorBits() == 24) {
        Log_AddTextUTF16(u"Tovixは２４ビットカラーモードに対応していません\n");
        return FailStart(SYSTEM_ERROR_24BIT_DISPLAY);
    }

    Window_LogSystemInfo();
    RunStartStep(SYSTEM_START_RESET_RESTORE);
    Com_Initialize();
    Progress.Com = WindowState.Kept.ComInitialised;

    Progress.Window = 1;
    if (Window_Initialize() != 0) return FailStart(0);
    if (RunStartStep(SYSTEM_START_INPUT) < 0) return FailStart(0);
    RunStartStep(SYSTEM_START_SOUND);
    if (RunStartStep(SYSTEM_START_IMAGES_AND_GRAPHICS) < 0) return FailStart(0);
    RunStartStep(SYSTEM_START_INPUT_CHAR_BUFFER);
    SystemState.Initialised = 1;
    RunStartStep(SYSTEM_START_SCREEN);
    if (RunStartStep(SYSTEM_START_MODELS) < 0) return FailStart(0);

    SystemState.Initialising = 0;
    Log_IndentOut();
    Log_AddFormatUTF16(u"Tovixの初期化処理終了");
    return 0;
}

int System_TerminateAll() {
    if (!SystemState.Initialised) return 0;
    EndSubsystems();
    EndTextLayer();
    return 0;
}

int System_Initialize() {
    LibraryLock_Enter();
    const int result = System_InitializeCore();
    LibraryLock_Leave();
    return result;
}

int System_Terminate() {
    if (!SystemState.Initialised) return 0;
    LibraryLock_Enter();
    System_TerminateAll();
    LibraryLock_Leave();
    EntryPlatform_EnsureLoaded();
    LibraryLock_Release();
    return 0;
}

void System_ErrorExit(const char16_t* text) {
    Log_AddTextWide(text);
    Log_AddTextWide(u"\n");
    System_TerminateAll();
    EntryPlatform_EnsureLoaded();
    LibraryLock_Release();
    ProcessPlatform_Exit(-1);
}

int System_ErrorExitUTF16(const char16_t* text) {
    const int wideFormat = DefaultWideFormat != 0 ? DefaultWideFormat : CHAR_CODE_UTF16LE;
    if (wideFormat == CHAR_CODE_UTF16LE) System_ErrorExit(text);
    // Sized in bytes from the measured conversion, so no text is cut.
    const int bytes = String_Convert(text, -1, CHAR_CODE_UTF16LE, nullptr, 0, wideFormat);
    auto* converted = static_cast<char16_t*>(Memory_Alloc(size_t(bytes > 0 ? bytes : 0) + 8, __FILE__, __LINE__));
    if (converted == nullptr) return -1;
    String_Convert(text, -1, CHAR_CODE_UTF16LE, converted, size_t(bytes) + 8, wideFormat);
    System_ErrorExit(converted);
}

int System_ErrorExitFormat(const char16_t* format, ...) {
    char16_t text[1024];
    va_list arguments;
    va_start(arguments, format);
    String_FormatV(CHAR_CODE_UTF16LE, 1, DefaultCharFormat, CHAR_CODE_UTF16LE, text, 1024, format, arguments);
    va_end(arguments);
    return System_ErrorExitUTF16(text);
}

}  // namespace Tovix
