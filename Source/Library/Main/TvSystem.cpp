#include "TvSystem.h"

#include <array>
#include <cstdarg>
#include <cstdint>
#include <iterator>

#include "TvArchive.h"
#include "TvBase.h"
#include "TvBaseImage.h"
#include "TvChar.h"
#include "TvFile.h"
#include "TvGraphics.h"
#include "TvInput.h"
#include "TvInputString.h"
#include "TvLibraryLock.h"
#include "TvLive2DCubism4.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvModel.h"
#include "TvMovie.h"
#include "TvNetwork.h"
#include "TvPlatform.h"
#include "TvSound.h"
#include "TvThread.h"
#include "TvWindow.h"

namespace Tovix {

SYSTEM_STATE LibraryState;

namespace {

// What a start step's failure does to the start.
enum class STEP_FAILURE { FAILS_START, IGNORED };

// One row of the step table: a start step, whether its failure fails the
// start, and the end steps that undo it (one bit per SYSTEM_END_STEP; the end
// runs them in the end order).
struct START_STEP_ROW {
    SYSTEM_START_STEP Step;
    STEP_FAILURE Failure;
    uint32_t EndSteps;
};
static_assert(SYSTEM_END_STEP_COUNT <= 32, "the end steps of a row are one 32-bit mask");

template <typename... STEPS>
constexpr uint32_t EndStepSet(STEPS... steps) {
    return (0u | ... | (1u << steps));
}

// The steps of the start in their order. Past a failure marked ignored the
// game runs on without what that step provides.
constexpr START_STEP_ROW StepTable[] = {
    // Only puts back the default restore function: nothing to fail.
    {SYSTEM_START_RESET_RESTORE, STEP_FAILURE::IGNORED, EndStepSet()},
    // The network layer has no start step of its own but lives on the
    // window: its end runs whenever the start got past the window.
    {SYSTEM_START_INPUT, STEP_FAILURE::FAILS_START, EndStepSet(SYSTEM_END_NETWORK, SYSTEM_END_INPUT)},
    // Without the system's sound converters only compressed sound formats
    // are lost.
    {SYSTEM_START_SOUND_CONVERT, STEP_FAILURE::IGNORED, EndStepSet(SYSTEM_END_SOUND_CONVERT)},
    // Without a sound output the game runs silent.
    {SYSTEM_START_SOUND, STEP_FAILURE::IGNORED, EndStepSet(SYSTEM_END_MIDI, SYSTEM_END_SOUND)},
    // The next three fail only when started already.
    {SYSTEM_START_BASE_IMAGES, STEP_FAILURE::IGNORED, EndStepSet(SYSTEM_END_BASE_IMAGES)},
    {SYSTEM_START_SOFT_IMAGE_TYPE, STEP_FAILURE::IGNORED,
     EndStepSet(SYSTEM_END_SOFT_IMAGES, SYSTEM_END_SOFT_IMAGE_TYPE)},
    {SYSTEM_START_MOVIES, STEP_FAILURE::IGNORED, EndStepSet(SYSTEM_END_MOVIES)},
    {SYSTEM_START_GRAPHICS, STEP_FAILURE::FAILS_START, EndStepSet(SYSTEM_END_GRAPHICS)},
    // Cannot fail.
    {SYSTEM_START_INPUT_CHAR_BUFFER, STEP_FAILURE::IGNORED, EndStepSet(SYSTEM_END_INPUT_CHAR_BUFFER)},
    // The screen log and the first draw screen do not stop a game.
    {SYSTEM_START_SCREEN, STEP_FAILURE::IGNORED, EndStepSet(SYSTEM_END_SCREEN_LOG)},
    {SYSTEM_START_MODELS, STEP_FAILURE::FAILS_START, EndStepSet(SYSTEM_END_MODELS)},
    // The Live2D core is an outside library that most games do not ship.
    // Its start asks which graphics back end draws: it comes after the
    // graphics start (checked below).
    {SYSTEM_START_LIVE2D, STEP_FAILURE::IGNORED, EndStepSet(SYSTEM_END_LIVE2D)},
};
static_assert(std::size(StepTable) == SYSTEM_START_STEP_COUNT, "one row per start step");
constexpr SYSTEM_START_STEP LAST_START_STEP = SYSTEM_START_STEP(SYSTEM_START_STEP_COUNT - 1);

constexpr bool RowsFollowTheStartOrder() {
    for (int step = 0; step < SYSTEM_START_STEP_COUNT; ++step) {
        if (StepTable[step].Step != step) return false;
    }
    return true;
}
static_assert(RowsFollowTheStartOrder(), "the rows are in the order of SYSTEM_START_STEP");
static_assert(SYSTEM_START_LIVE2D > SYSTEM_START_GRAPHICS && SYSTEM_START_MODELS > SYSTEM_START_GRAPHICS,
              "models and Live2D start once the graphics back end is chosen");

constexpr bool EveryEndStepHasOneOwner() {
    uint32_t owned = 0;
    for (const START_STEP_ROW& row : StepTable) {
        if ((owned & row.EndSteps) != 0) return false;
        owned |= row.EndSteps;
    }
    return owned == (1u << SYSTEM_END_STEP_COUNT) - 1;
}
static_assert(EveryEndStepHasOneOwner(), "every end step undoes exactly one start step");

// Which start step an end step undoes.
constexpr std::array<SYSTEM_START_STEP, SYSTEM_END_STEP_COUNT> OwnerOfEndStep = [] {
    std::array<SYSTEM_START_STEP, SYSTEM_END_STEP_COUNT> owners{};
    for (const START_STEP_ROW& row : StepTable) {
        for (int step = 0; step < SYSTEM_END_STEP_COUNT; ++step) {
            if (row.EndSteps & (1u << step)) owners[step] = row.Step;
        }
    }
    return owners;
}();

// The functions the subsystems installed. The text-input buffer belongs to
// this core, and the image layer, the graphics system and the sound engine
// are always linked with it, so their steps are in place from the start.
struct INSTALLED_STEPS {
    SYSTEM_STEP_FUNCTION Start[SYSTEM_START_STEP_COUNT];
    SYSTEM_STEP_FUNCTION End[SYSTEM_END_STEP_COUNT];
};
INSTALLED_STEPS Installed = [] {
    INSTALLED_STEPS steps{};
    steps.Start[SYSTEM_START_INPUT] = InputSystem_StartStep;
    steps.End[SYSTEM_END_INPUT] = InputSystem_EndStep;
    steps.Start[SYSTEM_START_INPUT_CHAR_BUFFER] = InputCharBuffer_Initialize;
    steps.End[SYSTEM_END_INPUT_CHAR_BUFFER] = InputCharBuffer_Terminate;
    steps.Start[SYSTEM_START_RESET_RESTORE] = Graphics_ResetRestoreStep;
    steps.Start[SYSTEM_START_GRAPHICS] = Graphics_StartStep;
    steps.End[SYSTEM_END_GRAPHICS] = Graphics_EndStep;
    steps.Start[SYSTEM_START_SOFT_IMAGE_TYPE] = SoftImage_StartStep;
    steps.End[SYSTEM_END_SOFT_IMAGES] = SoftImage_EndImagesStep;
    steps.End[SYSTEM_END_SOFT_IMAGE_TYPE] = SoftImage_EndTypeStep;
    steps.Start[SYSTEM_START_BASE_IMAGES] = BaseImageSystem_Initialize;
    steps.End[SYSTEM_END_BASE_IMAGES] = BaseImageSystem_Terminate;
    steps.Start[SYSTEM_START_SOUND_CONVERT] = SoundConvert_InitializePlatform;
    steps.End[SYSTEM_END_SOUND_CONVERT] = SoundConvert_TerminatePlatform;
    steps.Start[SYSTEM_START_SOUND] = SoundSystem_Initialize;
    steps.End[SYSTEM_END_SOUND] = SoundSystem_Terminate;
    steps.Start[SYSTEM_START_SCREEN] = Log_InitializeScreenLog;
    steps.End[SYSTEM_END_SCREEN_LOG] = Log_TerminateScreenLog;
    steps.Start[SYSTEM_START_MODELS] = MDL_RegisterHandleTypes;
    steps.End[SYSTEM_END_MODELS] = MDL_ShutdownModelSystem;
    steps.Start[SYSTEM_START_LIVE2D] = Live2D_Initialize;
    steps.End[SYSTEM_END_LIVE2D] = Live2D_Shutdown;
    steps.Start[SYSTEM_START_MOVIES] = Movie_RegisterHandleType;
    steps.End[SYSTEM_END_MOVIES] = Movie_Terminate;
    steps.End[SYSTEM_END_NETWORK] = Network_Shutdown;
    return steps;
}();
// The library's own functions, put back by System_ResetSteps.
const INSTALLED_STEPS DefaultInstalled = Installed;

// How far the current start came.
struct START_PROGRESS {
    int TextLayer;
    int Com;
    int Window;
    int StartStepsBegun;  // the steps run so far, in table order
};
START_PROGRESS Progress;

// Runs the start steps that are not run yet, up to and including the last
// one given. False when a step whose failure fails the start failed; the
// failed step counts as begun, so its end steps clear what it left.
bool RunStartStepsThrough(SYSTEM_START_STEP last) {
    while (Progress.StartStepsBegun <= last) {
        const START_STEP_ROW& row = StepTable[Progress.StartStepsBegun++];
        const SYSTEM_STEP_FUNCTION function = Installed.Start[row.Step];
        const int result = function != nullptr ? function() : 0;
        if (result < 0 && row.Failure == STEP_FAILURE::FAILS_START) return false;
    }
    return true;
}

// Runs, in the end order, the end steps of the start steps begun.
void RunEndSteps() {
    for (int step = 0; step < SYSTEM_END_STEP_COUNT; ++step) {
        const SYSTEM_STEP_FUNCTION function = Installed.End[step];
        if (OwnerOfEndStep[step] < Progress.StartStepsBegun && function != nullptr) function();
    }
    Progress.StartStepsBegun = 0;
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
    RunEndSteps();
    if (Progress.Window) {
        Window_Terminate();
        Progress.Window = 0;
    }
    if (Progress.Com) {
        Com_Terminate();
        Progress.Com = 0;
    }
    LibraryState.Initialised = 0;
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
    LibraryState.Initialising = 0;
    return -1;
}

bool IsTrueFullScreenRequest() {
    return WindowState.Kept.WindowModeFlag == 0 && Graphics_GetFullScreenResolutionMode() != 0;
}

}  // namespace

void System_SetStartStep(SYSTEM_START_STEP step, SYSTEM_STEP_FUNCTION function) {
    if (step >= 0 && step < SYSTEM_START_STEP_COUNT) Installed.Start[step] = function;
}

void System_SetEndStep(SYSTEM_END_STEP step, SYSTEM_STEP_FUNCTION function) {
    if (step >= 0 && step < SYSTEM_END_STEP_COUNT) Installed.End[step] = function;
}

void System_ResetSteps() { Installed = DefaultInstalled; }

void System_SetUseASyncLoadFlag(int flag) { LibraryState.UseASyncLoad = flag; }
int System_GetUseASyncLoadFlag() { return LibraryState.UseASyncLoad != 0 ? 1 : 0; }

void System_SetLastErrorText(int code, const char16_t* text) {
    LibraryState.LastErrorCode = code;
    if (text == nullptr) {
        LibraryState.LastErrorText[0] = 0;
        return;
    }
    WideString_CopySafe(LibraryState.LastErrorText, LAST_ERROR_TEXT_BYTES, text);
}

void System_RequestEnd() { LibraryState.EndRequested = 1; }
void System_ClearEndRequest() { LibraryState.EndRequested = 0; }
int System_GetEndRequest() { return LibraryState.EndRequested; }

int System_InitializeCore() {
    if (LibraryState.Initialised) return 0;
    Log_AddFormatUTF16(u"Tovixの初期化処理開始");
    Log_IndentIn();
    EntryPlatform_EnsureLoaded();
    LibraryState.Initialising = 1;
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
    if (!RunStartStepsThrough(SYSTEM_START_RESET_RESTORE)) return FailStart(0);
    Com_Initialize();
    Progress.Com = WindowState.Kept.ComInitialised;

    Progress.Window = 1;
    if (Window_Initialize() != 0) return FailStart(0);
    if (!RunStartStepsThrough(SYSTEM_START_INPUT_CHAR_BUFFER)) return FailStart(0);
    // The screen and the models need the library counted as started.
    LibraryState.Initialised = 1;
    // A full-screen game started behind another program would stay there
    // with the display already taken: it is brought to the front.
    if (!Window_IsWindowLikeOutput()) Window_SetAbsoluteForeground(Window_GetMainWindow(), 1);
    if (!RunStartStepsThrough(LAST_START_STEP)) return FailStart(0);

    LibraryState.Initialising = 0;
    Log_IndentOut();
    Log_AddFormatUTF16(u"Tovixの初期化処理終了");
    return 0;
}

int System_TerminateAll() {
    if (!LibraryState.Initialised) return 0;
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
    if (!LibraryState.Initialised) return 0;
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
