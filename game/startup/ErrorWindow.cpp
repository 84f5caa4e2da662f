/*
 * Logs an error, draws it over the screen and holds the game until the player confirms. The plain
 * and the fatal entry point meet in ShowErrorLines, which shortens the lines, writes them to the
 * log, draws the band once, adds them to the debug text and then polls input. When the program is
 * already closing, the lines still reach the log, but nothing is drawn or waited for. A quit
 * request during the wait is passed on through RuntimeState.
 */
#include "startup/ErrorWindow.h"

#include <cstdio>

#include "TvFont.h"
#include "TvGraphics.h"
#include "TvWindow.h"
#include "data/GameFailureHooks.h"
#include "data/SaveManager.h"
#include "interpreter/EventRunner.h"
#include "lang/MessageLookup.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "startup/DebugLogWindow.h"
#include "startup/FrameLoop.h"
#include "startup/GameClock.h"
#include "common/GameFolders.h"
#include "common/GameGlobals.h"
#include "startup/InputReplay.h"
#include "startup/InputState.h"
#include "startup/SystemKeys.h"

using namespace Tovix;

namespace {

constexpr const char* ERROR_SEPARATOR = "--------------------";
// The per-frame step limit: the running interpreter stops at once.
constexpr int32_t INTERPRETER_STOP_STEPS = 5000000;
// Holding confirm (or the left button) this many polls closes the window.
constexpr int32_t HELD_CONFIRM_POLLS = 10;
constexpr int32_t ERROR_WAIT_MS = 16;
constexpr int32_t BAND_TOP = 192;
constexpr int32_t BAND_BOTTOM = 288;
constexpr int32_t BAND_ALPHA = 240;
constexpr int32_t TEXT_X = 10;
constexpr int32_t LINE1_Y = 200;
constexpr int32_t LINE2_Y = 234;
constexpr int32_t LINE3_Y = 260;
constexpr int32_t HALF_LINE_STEP = 10;

// One log line in binary mode with an explicit CR LF, so both builds write
// the same bytes.
bool AppendLine(const std::string& path, const char* text, const char* mode) {
    FILE* file = std::fopen(path.c_str(), mode);
    if (file == nullptr) return false;
    const bool written = std::fputs(text, file) >= 0 && std::fputs("\r\n", file) >= 0;
    // fclose stands first so that the file is closed even after a failed write; its result counts
    // too, because buffered bytes may fail only then.
    return std::fclose(file) == 0 && written;
}

// The text goes through "%s" so that a percent sign in a message or path is not read as a format.
// A line as wide as the screen or wider is drawn as two halves, 10 pixels apart.
void DrawLine(const std::string& line, int32_t y) {
    const uint32_t white = ColorCode_FromRgb(255, 255, 255);
    if (Font_GetStringWidthDefault(line.c_str(), -1, 0) < ScreenWidth) {
        Font_DrawFormattedString(TEXT_X, y, white, "%s", line.c_str());
        return;
    }
    const size_t half = ErrorLineHalf(line);
    Font_DrawFormattedString(TEXT_X, y, white, "%s", line.substr(0, half).c_str());
    Font_DrawFormattedString(TEXT_X, y + HALF_LINE_STEP, white, "%s", line.substr(half).c_str());
}

void DrawErrorBand(const std::string& line1, const std::string& line2, const std::string& line3) {
    Font_SetDefaultNameChar(LookupMessageText(u"Meiryo"), -1);
    Font_SetDefaultSize(11);
    Font_SetDefaultType(2);
    Font_SetDefaultThickness(5);
    // At least 1, because the band's width is divided by it; the width is rounded down to a
    // multiple of the scale, so 641 at scale 2 gives 640.
    const int32_t scale = ScreenMagnification < 1 ? 1 : ScreenMagnification;
    Graphics_SetBlendMode(1, BAND_ALPHA);
    Graphics_DrawShape_Rect(0, BAND_TOP, ScreenWidth / scale * scale, BAND_BOTTOM, ColorCode_FromRgb(0, 50, 0), 1);
    // Ends the band's blending, so that the text is not drawn with its alpha of 240.
    Graphics_SetBlendMode(0, 255);
    Graphics_SetBrightness(255, 255, 255);
    DrawLine(line1, LINE1_Y);
    DrawLine(line2, LINE2_Y);
    Font_DrawFormattedString(TEXT_X, LINE3_Y, ColorCode_FromRgb(255, 255, 255), "%s", line3.c_str());
    // Presented once: the wait that follows draws nothing.
    Graphics_FlipScreen();
}

void AppendToDebugText(const std::string& line1, const std::string& line2, const std::string& line3) {
    RuntimeState.LastErrorText = line1 + "\n" + line2 + "\n" + line3;
    AddDebugLogText(line1 + "\r\n" + line2 + "\r\n" + line3 + CurrentLocationSuffix() + "\r\n");
    // The game waits in the window: the debug window shows the error now.
    AppendDebugLogText();
}

// Pumps twice; true when the second asks to quit.
bool PumpTwice() {
    System_PumpMessages();
    return System_PumpMessages() != 0;
}

// False when the window must quit the game instead.
bool WaitForConfirm() {
    Game_DevicePollScope devices;
    if (PumpTwice()) return false;
    int32_t heldPolls = 0;
    for (;;) {
        PollInput();
        const Game_InputState& in = GameInput;
        // These keys are handed to HandleSystemKeys and close the window as a confirm does,
        // without quitting here.
        if (in.FKeyHeld[FKEY_F12] || in.FKeyHeld[FKEY_F11]) {
            HandleSystemKeys();
            return true;
        }
        if (in.ButtonPressed[BUTTON_CONFIRM] || in.MousePressed[0]) return true;
        if (in.ButtonHeld[BUTTON_CONFIRM] || in.MouseHeld[0]) {
            // Closes on the 11th held poll in a row, after ten waits of 16 ms; a poll without the
            // button starts the count again.
            if (++heldPolls > HELD_CONFIRM_POLLS) return true;
        } else {
            heldPolls = 0;
        }
        ClockWait(ERROR_WAIT_MS);
        if (PumpTwice()) return false;
    }
}

void QuitGame() {
    RuntimeState.FrameStepCount = INTERPRETER_STOP_STEPS;
    RuntimeState.SceneState = SCENE_STATE_QUIT;
}

// Logs the lines, draws them and waits for the player's confirm.
void ShowErrorLines(const char* line1, const char* line2, const char* line3) {
    // Comes before the closing test, so it also runs when no window is shown.
    FlushPendingSaves();
    const std::string shown1 = ShortenErrorLine(line1, true);
    const std::string shown2 = ShortenErrorLine(line2, false);
    const std::string shown3 = ShortenErrorLine(line3, false);
    AppendErrorLog(shown1.c_str());
    AppendErrorLog(shown2.c_str());
    AppendErrorLog(shown3.c_str());
    AppendErrorLog(ERROR_SEPARATOR);
    if (Window_GetClosingFlag() || RuntimeState.SceneState == SCENE_STATE_QUIT) {
        QuitGame();
        return;
    }
    DrawErrorBand(shown1, shown2, shown3);
    AppendToDebugText(shown1, shown2, shown3);
    if (!WaitForConfirm()) {
        QuitGame();
        return;
    }
    Font_SetDefaultSize(SystemState.FontSize);
}

}  // namespace

std::string ShortenErrorLine(const std::string& line, bool firstLine) {
    if (ProgramFolder.empty()) return line;
    if (firstLine) {
        const size_t at = line.find(ProgramFolder);
        return at == std::string::npos ? line : line.substr(at + ProgramFolder.size());
    }
    return line.rfind(ProgramFolder, 0) == 0 ? line.substr(ProgramFolder.size()) : line;
}

// Three characters of 3 bytes make 9 bytes: the middle, 4, lies inside the second character, so
// the cut moves back to 3. An empty line gives 0.
size_t ErrorLineHalf(const std::string& line) {
    size_t half = line.size() / 2;
    while (half > 0 && (uint8_t(line[half]) & 0xC0) == 0x80) --half;
    return half;
}

int32_t AppendErrorLog(const char* text) {
    const std::string path = ERROR_LOG_FILE_NAME;
    // A log that will not open is kept as it is (never deleted to make room
    // for this line); the line is lost.
    return AppendLine(path, text, "ab") ? 1 : 0;
}

void ShowGameErrorWindow(const char* line1, const char* line2, const char* line3) {
    // Errors dropped here are not logged either, since the log is written in ShowErrorLines.
    if (ReloadedFlag || RuntimeState.SceneState <= SCENE_STATE_RELOAD) return;
    ShowErrorLines(line1, line2, line3);
}

// Skips only the scene test and returns after the confirm, so ending the process is left to the
// caller.
void ShowGameFatalErrorWindow(const char* line1, const char* line2, const char* line3) {
    ShowErrorLines(line1, line2, line3);
}

void ShowSystemMessageBox(const char* text, const char* caption) {
    DefaultFailureHooks.ShowMessageBox(text, caption);
    Tovix::Window_MessageBox(text, caption, Tovix::MESSAGE_BOX_OK);
}
