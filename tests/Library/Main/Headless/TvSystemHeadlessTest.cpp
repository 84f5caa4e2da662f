/*
 * Starts, pumps and ends the library over the headless platform and checks the order of steps, the
 * results, the log lines and the state left behind. Subsystem steps are replaced by small
 * functions that write their names into Calls or Trace, so a test can compare the exact sequence.
 * The fixture prepares the process-wide state before a test, ends the library after it and then
 * puts the library's own steps back. The tests cover a normal run, quit and close messages,
 * activation, refused starts, and the clipboard and cursor calls.
 */
#include <gtest/gtest.h>
#include <fstream>
#include <iterator>

#include <string>
#include <utility>
#include <vector>

#include "Headless/TvHeadless.h"
#include "Library/Main/ClipboardCheck.h"
#include "Support/TestLog.h"
#include "Support/TestPlatform.h"
#include "TvFile.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvInputString.h"
#include "TvLibraryLock.h"
#include "TvSystem.h"
#include "TvWindow.h"

using namespace Tovix;

namespace {

std::vector<std::string> Calls;

int StartInput() { Calls.push_back("start input"); return 0; }
int StartGraphics() { Calls.push_back("start graphics"); return 0; }
// Writes the same name as the step that succeeds, because the list records the attempt, not the
// result.
int FailGraphics() { Calls.push_back("start graphics"); return -1; }
int StartModels() { Calls.push_back("start models"); return 0; }
int FailModels() { Calls.push_back("start models"); return -1; }
int EndInput() { Calls.push_back("end input"); return 0; }
int EndGraphics() { Calls.push_back("end graphics"); return 0; }
int EndModels() { Calls.push_back("end models"); return 0; }
int EndSound() { Calls.push_back("end sound"); return 0; }

// Every step records itself in a trace ("+input" for a start step, "-input"
// for an end step); the chosen start step fails.
std::string Trace;
// No step has index -1, so this value lets all of them succeed.
int FailingStep = -1;
// Indexed by step number, so the order has to match the enum; the asserts below check the lengths,
// not the order.
const char* const StartStepNames[] = {"restore", "input",    "convert", "sound",  "images", "softtype",
                                      "movies",  "graphics", "chars",   "screen", "models", "live2d"};
const char* const EndStepNames[] = {"softimages", "screenlog", "network", "live2d", "midi",  "models", "graphics",
                                    "images",     "softtype",  "movies",  "input",  "chars", "sound",  "convert"};
static_assert(std::size(StartStepNames) == SYSTEM_START_STEP_COUNT);
static_assert(std::size(EndStepNames) == SYSTEM_END_STEP_COUNT);

// A step is a plain function without arguments, so its number is fixed as a template argument and
// each instance knows its own name.
template <int STEP>
int RecordStartStep() {
    Trace += std::string(Trace.empty() ? "+" : " +") + StartStepNames[STEP];
    return STEP == FailingStep ? -1 : 0;
}

template <int STEP>
int RecordEndStep() {
    // The leading space joins the ends to the starts before them in one string, as the expected
    // traces are written.
    Trace += std::string(" -") + EndStepNames[STEP];
    return 0;
}

// The two index sequences unfold into one call per step number, so every start and end step gets a
// recorder of its own.
template <size_t... START, size_t... END>
void InstallRecordingSteps(std::index_sequence<START...>, std::index_sequence<END...>) {
    (System_SetStartStep(SYSTEM_START_STEP(START), RecordStartStep<START>), ...);
    (System_SetEndStep(SYSTEM_END_STEP(END), RecordEndStep<END>), ...);
}

// Counts the lines of the log that contain the text.
int CountLines(const std::string& log, const std::string& text) {
    int count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
}

// Position of a text in the log, for order checks.
size_t At(const std::string& log, const std::string& text) { return log.find(text); }

class SystemHeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        Calls.clear();
        // The window class is named once per process, at the first start;
        // these tests start as a fresh process does, where an earlier suite's
        // start may have named it already.
        WindowState.Kept.ClassName[0] = 0;
        // Only the steps the tests install run: no real subsystem starts.
        for (int step = 0; step < SYSTEM_START_STEP_COUNT; ++step) System_SetStartStep(SYSTEM_START_STEP(step), nullptr);
        for (int step = 0; step < SYSTEM_END_STEP_COUNT; ++step) System_SetEndStep(SYSTEM_END_STEP(step), nullptr);
        // The character buffer keeps its real steps, unlike the subsystems below, which are
        // replaced by recorders.
        System_SetStartStep(SYSTEM_START_INPUT_CHAR_BUFFER, InputCharBuffer_Initialize);
        System_SetEndStep(SYSTEM_END_INPUT_CHAR_BUFFER, InputCharBuffer_Terminate);
        System_SetStartStep(SYSTEM_START_INPUT, StartInput);
        System_SetStartStep(SYSTEM_START_GRAPHICS, StartGraphics);
        System_SetStartStep(SYSTEM_START_MODELS, StartModels);
        System_SetEndStep(SYSTEM_END_INPUT, EndInput);
        System_SetEndStep(SYSTEM_END_GRAPHICS, EndGraphics);
        System_SetEndStep(SYSTEM_END_MODELS, EndModels);
        System_SetEndStep(SYSTEM_END_SOUND, EndSound);
        Headless_SetScreenSaverActive(0);  // the user's own setting: off
    }
    void TearDown() override {
        // Runs first, while the test's own end steps are still installed; after the reset the
        // library's own would be called.
        System_Terminate();
        // Later tests in this process start the library with its own steps.
        System_ResetSteps();
        Headless_SetOtherInstanceRunning(false);
        Headless_SetDesktopColorBits(32);
        Headless_SetWindowCreationFails(false);
        // No mode: a mode of size 0 is refused, so the fields are cleared.
        Graphics_SetMainScreenSize(0, 0);
        GraphicsState.Screen.ColorBits = 0;
        WindowState.Kept.TitleSet = 0;
        WindowState.Kept.Title[0] = 0;
        WindowState.Kept.ClassName[0] = 0;
        WindowState.QuitRequested = 0;
        System_ClearEndRequest();
    }
};

TEST_F(SystemHeadlessTest, StartsPumpsAndEndsInOrder) {
    TestLog log("system-start");
    // Set before the start, because the start also takes the window class name from the title, as
    // checked below.
    ASSERT_EQ(Window_SetTitle("ゲーム画面"), 0);
    ASSERT_EQ(System_Initialize(), 0);
    EXPECT_EQ(LibraryState.Initialised, 1);
    EXPECT_EQ(LibraryState.Initialising, 0);
    EXPECT_EQ(System_Initialize(), 0);  // a second call changes nothing
    EXPECT_EQ(std::u16string(Headless_GetWindowTitle()), u"ゲーム画面");
    EXPECT_EQ(std::u16string(WindowState.Kept.ClassName), u"ゲーム画面");
    EXPECT_EQ(Headless_GetScreenSaverActive(), 0);
    for (int frame = 0; frame < 5; ++frame) EXPECT_EQ(System_PumpMessages(), 0);
    EXPECT_EQ(Window_GetActiveFlag(), 1);
    // One entry per step, although System_Initialize was called twice.
    EXPECT_EQ(Calls, (std::vector<std::string>{"start input", "start graphics", "start models"}));

    Calls.clear();
    EXPECT_EQ(System_Terminate(), 0);
    EXPECT_EQ(LibraryState.Initialised, 0);
    EXPECT_EQ(Window_GetMainWindow(), nullptr);
    // End steps in the end order, not the reverse of the start.
    EXPECT_EQ(Calls, (std::vector<std::string>{"end models", "end graphics", "end input", "end sound"}));
    EXPECT_EQ(Headless_GetScreenSaverActive(), 0);  // put back as it was, not forced on
    EXPECT_EQ(System_Terminate(), 0);

    const std::string text = log.Text();
    // Compared by position in the log, so other lines may stand between these.
    const char* order[] = {"Tovixの初期化処理開始", "システムの情報を出力します", "Tovix Ver1.00a",
                           "ＣＯＭの初期化... 成功", "二重起動はされていませんでした",
                           "ウインドウの作成に成功しました", "Tovixの初期化処理終了"};
    size_t previous = 0;
    for (const char* line : order) {
        const size_t at = At(text, line);
        // Has to come before the order check and stop the test: npos is the largest size_t and
        // would pass as a later position.
        ASSERT_NE(at, std::string::npos) << line << "\n" << text;
        EXPECT_GE(at, previous) << line;
        previous = at;
    }
}

TEST_F(SystemHeadlessTest, StartsAgainAfterAnEnd) {
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(System_Initialize(), 0) << round;
        EXPECT_EQ(System_PumpMessages(), 0);
        EXPECT_EQ(System_Terminate(), 0);
    }
}

TEST_F(SystemHeadlessTest, QuitMakesEveryLaterPumpReportIt) {
    ASSERT_EQ(System_Initialize(), 0);
    Headless_PostQuit();
    Headless_PostMessage(HEADLESS_MESSAGE_ACTIVATE, 0);  // found after the quit: dropped
    EXPECT_EQ(System_PumpMessages(), -1);
    EXPECT_EQ(System_PumpMessages(), -1);
    EXPECT_EQ(System_GetEndRequest(), 1);
    // Still 1, because the deactivation queued behind the quit never reached the window.
    EXPECT_EQ(Window_GetActiveFlag(), 1);
    // The end destroys the window the quit left standing: a later start that
    // fails would otherwise wait for it to go.
    System_Terminate();
    EXPECT_EQ(Window_GetMainWindow(), nullptr);
}

TEST_F(SystemHeadlessTest, CloseDestroysTheWindowAndIsReported) {
    ASSERT_EQ(System_Initialize(), 0);
    EXPECT_EQ(Window_CheckCloseRequest(0), 0);
    Headless_PostMessage(HEADLESS_MESSAGE_CLOSE, 0);
    EXPECT_EQ(System_PumpMessages(), -1);
    EXPECT_EQ(Window_CheckCloseRequest(0), 1);
    EXPECT_EQ(Window_GetMainWindow(), nullptr);
    EXPECT_EQ(System_PumpMessages(), -1);
}

TEST_F(SystemHeadlessTest, ActivationsFromMessagesApplyInOrderAtTheEndOfTheCall) {
    ASSERT_EQ(System_Initialize(), 0);
    // With this flag set an inactive window needs no waiting, so the pump can return while the
    // window is inactive.
    Window_SetAlwaysRunFlag(1);
    Headless_PostMessage(HEADLESS_MESSAGE_ACTIVATE, 0);
    Headless_PostMessage(HEADLESS_MESSAGE_ACTIVATE, 1);
    Headless_PostMessage(HEADLESS_MESSAGE_ACTIVATE, 0);
    EXPECT_EQ(System_PumpMessages(), 0);
    EXPECT_EQ(WindowState.QueueCount, 0);
    // The three messages were 0, 1, 0, and the last one decides.
    EXPECT_EQ(Window_GetActiveFlag(), 0);
    Headless_PostMessage(HEADLESS_MESSAGE_ACTIVATE, 1);
    EXPECT_EQ(System_PumpMessages(), 0);
    EXPECT_EQ(Window_GetActiveFlag(), 1);
    Window_SetAlwaysRunFlag(0);
}

TEST_F(SystemHeadlessTest, InactiveWindowWaitsUntilActivated) {
    ASSERT_EQ(System_Initialize(), 0);
    WindowState.Active = 0;
    EXPECT_EQ(Window_NeedActiveWait(), 1);
    // The pump keeps processing while inactive: the queued activation ends the wait.
    Headless_PostMessage(HEADLESS_MESSAGE_ACTIVATE, 1);
    // The activation has to be queued before this call, since nothing else in the test would end
    // the wait.
    EXPECT_EQ(Window_WaitWhileInactive(), 0);
    EXPECT_EQ(Window_GetActiveFlag(), 1);
    Window_SetAlwaysRunFlag(1);
    WindowState.Active = 0;
    EXPECT_EQ(Window_NeedActiveWait(), 0);
    EXPECT_EQ(System_PumpMessages(), 0);
    Window_SetAlwaysRunFlag(0);
}

// Each case arranges one obstacle, lets the start fail and checks what is left: no window, no open
// file, both state flags at 0, and one failure line in the log.
TEST_F(SystemHeadlessTest, RefusalsEndEverythingThatStarted) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas can capture nothing and act on global state.
        void (*arrange)();
        const char* line;
        // Empty where the start is refused before its first recorded step; otherwise the steps
        // begun and then the ends. "end sound" appears although no start step for sound is
        // installed here.
        std::vector<std::string> calls;
    } cases[] = {
        {"24-bit desktop", [] { Headless_SetDesktopColorBits(24); }, "Tovixは２４ビットカラーモードに対応していません",
         {}},
        // The screen-mode setter refuses 24 bits, so the request is put in place.
        {"24-bit request", [] { GraphicsState.Screen.ColorBits = 24; },
         "Tovixは２４ビットカラーモードに対応していません", {}},
        {"second instance", [] { Headless_SetOtherInstanceRunning(true); },
         "二重起動されています、ソフトを終了します", {}},
        {"no window", [] { Headless_SetWindowCreationFails(true); }, "ウインドウの作成に失敗しました", {}},
        {"graphics fail", [] { System_SetStartStep(SYSTEM_START_GRAPHICS, FailGraphics); },
         "Tovixの初期化処理失敗", {"start input", "start graphics", "end graphics", "end input", "end sound"}},
        {"models fail", [] { System_SetStartStep(SYSTEM_START_MODELS, FailModels); }, "Tovixの初期化処理失敗",
         {"start input", "start graphics", "start models", "end models", "end graphics", "end input", "end sound"}},
    };
    const std::string settings = (TestPlatform_MakeTempDirectory("refusal-settings") / "Settings.dat").string();
    // The temporary stream is closed at the end of the statement, so the content is in the file
    // before the loop opens it.
    std::ofstream(settings, std::ios::binary) << "settings";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestLog log("system-refusal");
        Calls.clear();
        // A game reads its settings before the start: the file layer's blocks
        // must not outlive the heaps they came from.
        const HANDLE_ID file = File_OpenRead(settings.c_str(), 0);
        ASSERT_GT(file, 0);
        c.arrange();
        EXPECT_EQ(System_Initialize(), -1);
        // The failed start has already ended the file layer, so the handle is no longer valid and
        // closing it is refused.
        EXPECT_EQ(File_Close(file), -1);
        EXPECT_EQ(LibraryState.Initialised, 0);
        EXPECT_EQ(LibraryState.Initialising, 0);
        EXPECT_EQ(Window_GetMainWindow(), nullptr);
        EXPECT_EQ(Headless_GetScreenSaverActive(), 0);
        EXPECT_EQ(Calls, c.calls);
        const std::string text = log.Text();
        // For the two failing steps this is the same line as in the check below; the other cases
        // must log their own reason as well.
        EXPECT_EQ(CountLines(text, c.line), 1) << text;
        EXPECT_EQ(CountLines(text, "Tovixの初期化処理失敗"), 1) << text;
        // gtest runs these once per test, not per case. Called here, they remove the obstacle and
        // install the recording steps again; SetUp comes last so that the final TearDown finds a
        // prepared fixture.
        TearDown();
        SetUp();
    }
}

TEST_F(SystemHeadlessTest, OnlyFailuresThatCountFailTheStartWhichThenEndsWhatItBegan) {
    // Replaces every step that SetUp installed, so the traces below are complete.
    InstallRecordingSteps(std::make_index_sequence<SYSTEM_START_STEP_COUNT>(),
                          std::make_index_sequence<SYSTEM_END_STEP_COUNT>());
    const std::string allStarts = "+restore +input +convert +sound +images +softtype +movies +graphics +chars +screen "
                                  "+models +live2d";
    // Not the starts reversed: convert starts third and ends last, and input ends before chars,
    // which started long after it.
    const std::string allEnds = " -softimages -screenlog -network -live2d -midi -models -graphics -images -softtype "
                                "-movies -input -chars -sound -convert";
    // A failed start ends what it had reached. When input fails, that is network and input; when
    // graphics fails, convert, sound, images, softtype and movies are ended too, but not chars,
    // which had not started.
    struct Case {
        int failing;
        int result;
        std::string trace;  // the start, then the end of a failed start or of the end that follows
    } cases[] = {
        {-1, 0, allStarts + allEnds},
        // Failures the start ignores.
        {SYSTEM_START_RESET_RESTORE, 0, allStarts + allEnds},
        {SYSTEM_START_SOUND, 0, allStarts + allEnds},
        {SYSTEM_START_MOVIES, 0, allStarts + allEnds},
        {SYSTEM_START_SCREEN, 0, allStarts + allEnds},
        {SYSTEM_START_LIVE2D, 0, allStarts + allEnds},
        // Failures that fail it: the failed step's own end steps run too.
        {SYSTEM_START_INPUT, -1, "+restore +input -network -input"},
        {SYSTEM_START_GRAPHICS, -1,
         "+restore +input +convert +sound +images +softtype +movies +graphics -softimages -network -midi -graphics "
         "-images -softtype -movies -input -sound -convert"},
        {SYSTEM_START_MODELS, -1,
         "+restore +input +convert +sound +images +softtype +movies +graphics +chars +screen +models -softimages "
         "-screenlog -network -midi -models -graphics -images -softtype -movies -input -chars -sound -convert"},
    };
    for (const Case& c : cases) {
        // The name table has no entry for -1, so the case without a failure is named by hand.
        SCOPED_TRACE(c.failing < 0 ? "none" : StartStepNames[c.failing]);
        TestLog log("system-steps");
        Trace.clear();
        FailingStep = c.failing;
        EXPECT_EQ(System_Initialize(), c.result);
        EXPECT_EQ(LibraryState.Initialised, c.result == 0 ? 1 : 0);
        EXPECT_EQ(LibraryState.Initialising, 0);
        // After a failed start this must add nothing: the exact trace comparison below would show
        // end steps that ran a second time.
        EXPECT_EQ(System_Terminate(), 0);
        EXPECT_EQ(Trace, c.trace);
        const std::string text = log.Text();
        EXPECT_EQ(CountLines(text, c.result == 0 ? "Tovixの初期化処理終了" : "Tovixの初期化処理失敗"), 1) << text;
    }
    // The variable is global and the fixture does not reset it.
    FailingStep = -1;
}

TEST_F(SystemHeadlessTest, ClipboardTextRoundTrips) {
    Headless_ClearClipboard();
    EXPECT_EQ(Clipboard_GetText(nullptr), -1);
    ExpectClipboardRoundTrip(u"クリップボード text");
}

TEST_F(SystemHeadlessTest, CursorPointsInsideTheClientAreaAndTheirDrawPositions) {
    ASSERT_EQ(System_Initialize(), 0);
    // In screen coordinates: the window is centred on a desktop 1920 wide, so its client area
    // starts at x = 640.
    const WINDOW_RECT client = WindowState.ClientRect;
    EXPECT_EQ(client.Width(), 640);
    EXPECT_EQ(client.Height(), 480);
    EXPECT_EQ(client.Left, (1920 - 640) / 2);
    // The left edge belongs to the client area and the right edge does not. Draw positions are not
    // clamped, so a point just past either side gives 640 or -1.
    struct Case {
        int x, y, inside, drawX, drawY;
    } cases[] = {
        {client.Left, client.Top, 1, 0, 0},
        {client.Right - 1, client.Bottom - 1, 1, 639, 479},
        {client.Right, client.Top, 0, 640, 0},
        {client.Left - 1, client.Top, 0, -1, 0},
    };
    for (const Case& c : cases) {
        Headless_SetCursorPos(c.x, c.y);
        EXPECT_EQ(Window_IsCursorInClient(), c.inside) << c.x;
        int x, y;
        Window_GetMousePoint(&x, &y);
        EXPECT_EQ(x, c.drawX) << c.x;
        EXPECT_EQ(y, c.drawY) << c.y;
    }
    int dpiX, dpiY;
    // Monitor -1 is accepted and reports 96 dpi, while monitor 1 is refused.
    EXPECT_EQ(Window_GetMonitorDpi(&dpiX, &dpiY, -1), 0);
    EXPECT_EQ(dpiX, 96);
    EXPECT_EQ(Window_GetMonitorDpi(&dpiX, &dpiY, 1), -1);
}

}  // namespace
