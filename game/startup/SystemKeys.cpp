/*
 * Turns the player's function keys, and the window requests of three system variables, into
 * changes of the window, cursor, overlay and game state. HandleSystemKeys tests the keys of the
 * current input reading in a fixed order, and most of them also need a Game.dat byte, test play or
 * another setting. The keys and the system variable functions share the small window helpers, and
 * both rely on WindowModeFlag, where 0 means full screen, and on WindowMaximised. A switch between
 * full screen and a window also makes the graphics again.
 */
#include "startup/SystemKeys.h"

#include <algorithm>
#include <cstdio>

#include "TvFont.h"
#include "TvGraphics.h"
#include "TvWindow.h"
#include "data/BasicInfo.h"
#include "lang/MessageLookup.h"
#include "map/ActiveMap.h"
#include "message/download/Download.h"
#include "message/GameFonts.h"
#include "message/IconList.h"
#include "picture/GraphicLoad.h"
#include "picture/PictureList.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "startup/DebugLogWindow.h"
#include "common/FileHelpers.h"
#include "startup/FrameLoop.h"
#include "common/GameGlobals.h"
#include "startup/GameIni.h"
#include "startup/GraphicsRestore.h"
#include "startup/InputState.h"
#include "startup/TestPlayWindows.h"

using namespace Tovix;

// Set by a Windows key press in any window mode, but acted on, and then cleared, only while
// WindowModeFlag is 0 and the window is active.
int32_t FullScreenReturnPending = 0;

namespace {

// One-byte settings of Game.dat that enable the keys.
enum : int32_t {
    KEY_SETTING_WINDOW_SIZE = 22,
    KEY_SETTING_FRAME_SKIP = 23,
    KEY_SETTING_OVERLAY = 24,
    KEY_SETTING_FULL_SCREEN = 25,
    KEY_SETTING_RESET = 26,
    KEY_SETTING_SCREENSHOT = 27,
};
constexpr int32_t OVERLAY_HIDDEN_OUTSIDE_TEST_PLAY = -10;
constexpr int32_t NOTICE_ALPHA = 180;
constexpr int32_t STYLE_MODE_NORMAL = 7;
constexpr int32_t STYLE_MODE_MAXIMISABLE = 2;
// How far above the wanted rate the window is first made: the keys' step,
// and the scale system variable's.
constexpr double RATE_NUDGE_KEYS = 0.001;
constexpr double RATE_NUDGE_SCALE = 0.01;
constexpr int32_t SCALE_PERCENT_MIN = 25;
enum : int32_t { WINDOW_MODE_NORMAL = 0, WINDOW_MODE_MAXIMISED = 1, WINDOW_MODE_FULL_SCREEN = 2 };

// A setting past the end of the byte list counts as off, so a short list disables the key instead
// of reading outside it.
bool KeyEnabled(int32_t setting) {
    return size_t(setting) < BasicInfo.Bytes.size() && BasicInfo.Bytes[size_t(setting)] != 0;
}

bool Pressed(int32_t fkey) { return GameInput.FKeyPressed[fkey] != 0; }

// The system may keep Print Screen from the keyboard device, so its own
// report counts too, as long as the game lets that key through.
bool ScreenshotKeyDown(const Game_InputState& in) {
    if (in.ScreenshotKeyHeld) return true;
    return in.KeyEnabled[INPUT_KEY_PRINT_SCREEN] != 0 && InputDevices.PrintScreenDown() != 0;
}

// Style 7 at a rate just above the wanted one, then at the rate itself, so
// the window is made again at that size.
void SetWindowRate(double rate, double nudge = RATE_NUDGE_KEYS) {
    Window_SetStyleMode(STYLE_MODE_NORMAL);
    // With the keys' step a wanted rate of 2 is set as 2.001 and then as 2.0, so the second call
    // is a real change even if the window already had rate 2.
    Window_SetExtendRate(rate + nudge, -1.0);
    Window_SetStyleMode(STYLE_MODE_NORMAL);
    Window_SetExtendRate(rate, -1.0);
}

// The full-screen client area of the desktop.
void DesktopArea(int* width, int* height) {
    Window_GetDesktopState(width, height, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void ReapplyCursor() { Window_SetCursorVisible(SystemState.CursorVisible); }

// Only the top edge is looked after: a window at y -40 goes to y 0 and keeps its x.
void KeepWindowOnScreen() {
    int x = 0, y = 0;
    Window_GetPosition(&x, &y);
    if (y < 0) Window_SetPosition(x, 0);
}

// The maximise and restore go through the window's system command, so the
// main window's message hook keeps the maximised flag as it would for the
// user's own.
void Maximise() {
    Window_SetStyleMode(STYLE_MODE_MAXIMISABLE);
    Window_SendSystemCommand(WINDOW_COMMAND_MAXIMISE);
}

// Call this after the restore and the new rate, so that the position check sees the window where
// it ends up.
void AfterRestore() {
    Window_SetIconID(100);
    KeepWindowOnScreen();
    Window_SetCursorVisible(SystemState.CursorVisible);
}

// In full screen this only sets the rate to 1.0 again. In a window, repeated presses go up through
// the whole rates that fit the desktop, then maximise, then return to rate 1.
void ChangeWindowSize() {
    if (WindowModeFlag == 0) {
        Window_SetExtendRate(1.0, -1.0);
        KeepWindowOnScreen();
    } else {
        int width = 0, height = 0;
        DesktopArea(&width, &height);
        int32_t next = 1;
        switch (ChooseWindowStep(width, height, Window_GetExtendRate(nullptr, nullptr), WindowMaximised != 0, &next)) {
            case WINDOW_STEP_RESTORE_SAME:
                Window_SendSystemCommand(WINDOW_COMMAND_RESTORE);
                SetWindowRate(1.0);
                AfterRestore();
                break;
            case WINDOW_STEP_NEXT_SIZE:
                Window_SendSystemCommand(WINDOW_COMMAND_RESTORE);
                SetWindowRate(next);
                AfterRestore();
                break;
            case WINDOW_STEP_MAXIMISE:
                Maximise();
                break;
        }
    }
    // Runs after all the branches, since each may have moved or resized the window the cursor is
    // clipped to.
    ClipCursorToWindow(RuntimeState, -1);
}

void ToggleDebugLogWindow() {
    if (DebugLogWindowOpen == 0) {
        CreateDebugLogWindow(WindowState.ModuleHandle);
    } else {
        DestroyDebugLogWindow();
    }
}

// The mode runs 0, 1, 2 and back to 0. The setting, its copy in the system state and the draw
// share derived from it are written together so that they agree.
void CycleFrameSkip() {
    SkipModeSetting = (SkipModeSetting + 1) % 3;
    SystemState.SkipMode = SkipModeSetting;
    SystemState.DrawShare = DrawShareOfSkipMode(SkipModeSetting);
}

// Full screen becomes a window at rate 1.0, a maximised window returns to rate 1.0, and a plain
// window is maximised. Further presses therefore alternate between the two window forms and do not
// lead back to full screen.
void ToggleWindow() {
    if (WindowModeFlag <= 0) {
        Window_ChangeMode(1);
        // The back screen (-2) is selected again after the mode change and before the reload, so
        // the graphics are made in the new mode.
        Graphics_SelectDrawScreen(-2);
        ReloadGameGraphics();
        Window_SetCursorVisible(SystemState.CursorVisible);
        SetWindowRate(1.0);
        Window_SetIconID(100);
    } else if (WindowMaximised) {
        Window_SendSystemCommand(WINDOW_COMMAND_RESTORE);
        SetWindowRate(1.0);
        Window_SetIconID(100);
    } else {
        Maximise();
    }
    WindowModeFlag = 1;
}

// The notice is drawn and flipped before ReloadGameData starts, so the player can read it while
// the files load.
void ReloadDataInTestPlay() {
    Graphics_SetBlendMode(1, NOTICE_ALPHA);
    Graphics_DrawShape_Rect(0, 0, ScreenWidth, ScreenHeight, ColorCode_FromRgb(0, 0, 0), 1);
    Graphics_SetBlendMode(0, 255);
    Font_SetDefaultSize(10);
    const uint32_t color = ColorCode_FromRgb(200, 200, 255);
    struct NoticeLine {
        int32_t Y;
        const char* Text;
    };
    const NoticeLine lines[] = {
        {150, LookupMessageText(u"【注意】テストプレイ時はShiftを押しながらF11で全画面化になります（【非テストプレイ時】ならF11だけで全画面化です！）")},
        {168, LookupMessageText(u"・マップファイル")},
        {186, LookupMessageText(u"・タイルセット設定")},
        {204, LookupMessageText(u"・ユーザデータベース・システムデータベース")},
        {222, LookupMessageText(u"・コモンイベント")},
        {249, LookupMessageText(u"以上のファイルを最新版に更新しています。")},
        {294, LookupMessageText(u"※可変データベースは更新されませんのでご注意下さい。")},
    };
    // The text is passed through "%s", so a per cent sign in a translated line is not taken for a
    // format code.
    for (const NoticeLine& line : lines) Font_DrawFormattedString(50, line.Y, color, "%s", line.Text);
    Graphics_FlipScreen();
    ReloadGameData(ActiveMap);
    ReloadedFlag = 1;
    // The notice covers the old frame, so a clear of the screen is asked for as well.
    RuntimeState.ClearScreenRequest = 1;
    Font_SetDefaultSize(SystemState.FontSize);
}

void ResetToTitle() {
    ResetRequested = 1;
    // The cleared screen is shown at once, so the old frame does not stay up while everything is
    // released.
    Graphics_ClearDrawScreenArea(nullptr);
    Graphics_FlipScreen();
    AbortDownload();
    ReleaseAllGraphics();
    ClearFontCaches(TextResources);
    ClearPictureList(true);
    // The icons are loaded only after ReleaseAllGraphics, or they would be thrown away with the
    // rest.
    LoadIconList();
    RuntimeState.SceneState = SCENE_STATE_RELOAD;
    ReloadedFlag = 1;
}

// The pending flag is tested before the key, so a press seen in this call is acted on in a later
// one at the earliest.
void ReturnToFullScreen() {
    if (FullScreenReturnPending == 1 && Window_GetActiveFlag() && WindowModeFlag == 0) {
        Window_SetExtendRate(1.0, -1.0);
        ReloadGameGraphics();
        Window_SetCursorVisible(SystemState.CursorVisible);
        FullScreenReturnPending = 0;
    }
    if (GameInput.WindowsKeyPressed) FullScreenReturnPending = 1;
}

void ShowScreenshotNotice(const std::string& name) {
    const int32_t s = ScreenMagnification < 1 ? 1 : ScreenMagnification;
    const int32_t hs = ScreenHeight / s;
    Font_SetDefaultSize(12);
    Graphics_SetBlendMode(1, NOTICE_ALPHA);
    // The band covers the middle fifth of the height, measured in unmagnified pixels and scaled
    // back: height 480 at magnification 2 gives hs 240 and a band from 192 to 288.
    Graphics_DrawShape_Rect(0, int(hs * 0.4 * s), ScreenWidth, int(hs * 0.6 * s), ColorCode_FromRgb(0, 90, 0), 1);
    Graphics_SetBlendMode(0, 255);
    const int32_t offset = TileSize == 16 ? (s == 1 ? -10 : -20) : 0;
    const std::string taken = LookupMessageText(u"スクリーンショットを撮影しました");
    const std::string* texts[2] = {&taken, &name};
    const int32_t ys[2] = {offset + int32_t(hs / 2.1) * s, offset + int32_t(hs / 1.9) * s};
    for (int i = 0; i < 2; ++i) {
        const int32_t width = Font_GetStringWidthDefault(texts[i]->c_str(), -1, 0);
        // The centre is rounded down to a whole magnified pixel before half the text width is
        // taken off: width 640 at magnification 2 has its centre at 320, so a 200-pixel text
        // starts at 220.
        const int32_t x = ScreenWidth / s / 2 * s - width / 2;
        Font_DrawFormattedString(x, ys[i], ColorCode_FromRgb(255, 255, 255), "%s", texts[i]->c_str());
    }
    Font_SetDefaultSize(SystemState.FontSize);
    Graphics_FlipScreen();
}

void TakeScreenshot() {
    Window_SetTitle(LookupMessageText(u"スクリーンショット撮影中です、しばらくお待ち下さい"));
    DATEDATA date{};
    System_GetLocalDateTime(&date);
    // The file is written before the notice is drawn, which keeps the notice out of the picture.
    const std::string name = SaveScreenshot(date);
    ShowScreenshotNotice(name);
    System_WaitForKeyPress();
    RuntimeState.OverlayState = OVERLAY_HIDDEN_OUTSIDE_TEST_PLAY;
}

}  // namespace

Game_WindowStep ChooseWindowStep(int32_t desktopWidth, int32_t desktopHeight, double extendRate, bool maximised,
                                 int32_t* nextRate) {
    // The 0.01 lets a rate just under a whole number count as that number: 1.995 gives 2, while
    // 1.5 gives 1.
    const int32_t n = int32_t(extendRate + 0.01);
    *nextRate = n + 1;
    if (maximised) return WINDOW_STEP_RESTORE_SAME;
    // A 640 x 480 screen on a 1920 x 1080 desktop needs 1286.4 x 964.8 to leave rate 1, which
    // fits, but 1926.4 x 1444.8 to leave rate 2, so there the window is maximised. The extra 0.01
    // means that an exact fit is not enough.
    if (desktopWidth >= ScreenWidth * (n + 1.01) && desktopHeight >= ScreenHeight * (n + 1.01)) {
        return WINDOW_STEP_NEXT_SIZE;
    }
    return WINDOW_STEP_MAXIMISE;
}

// The remainder keeps the sign of the left side, so -10 gives -9 % 2 = -1. From -1 the result is
// 0, and from then on it alternates between 1 and 0.
int32_t NextOverlayState(int32_t state) { return (state + 1) % 2; }

std::string ScreenshotFileName(const DATEDATA& date) {
    char name[96];
    std::snprintf(name, sizeof name, "ScreenShot_%d_%02d%02d_%02d_%02d_%02d.png", date.Year, date.Mon, date.Day,
                  date.Hour, date.Min, date.Sec);
    return name;
}

std::string SaveScreenshot(const DATEDATA& date) {
    const std::string name = ScreenshotFileName(date);
    const int graph = Graphics_Image_CreateDrawableScreen(ScreenWidth, ScreenHeight, 0);
    if (graph < 0) return {};
    Graphics_CopyDrawScreenRectToGraph(0, 0, ScreenWidth, ScreenHeight, graph);
    const int saved = Graphics_SaveGraphRectPng(graph, 0, 0, ScreenWidth, ScreenHeight, name.c_str(), -1);
    // Deleted before the result is looked at, so a failed save does not leave the graph behind.
    Graphics_DeleteGraphHandle(graph);
    return saved < 0 ? std::string() : name;
}

int32_t HandleSystemKeys() {
    const Game_InputState& in = GameInput;
    if (Pressed(FKEY_F2) && SelectedText_to_ClipBoard_F2 == 1) CopyShownTextToClipboard();
    if (Pressed(FKEY_F3) && TestPlayFlag) ToggleDebugLogWindow();
    if (Pressed(FKEY_F4) && KeyEnabled(KEY_SETTING_WINDOW_SIZE)) ChangeWindowSize();
    if (Pressed(FKEY_F5) && KeyEnabled(KEY_SETTING_FRAME_SKIP)) CycleFrameSkip();
    if (Pressed(FKEY_F8) && KeyEnabled(KEY_SETTING_OVERLAY)) {
        RuntimeState.OverlayState = NextOverlayState(RuntimeState.OverlayState);
    }
    // The list polls the input in its own loop before it returns, so the tests below may then see
    // a newer reading than the ones above.
    if (Pressed(FKEY_F7) && TestPlayFlag) ShowPictureListWindow();
    if (Pressed(FKEY_F9) && RuntimeState.CursorClipAllowed) {
        ClipCursorToWindow(RuntimeState, 1 - RuntimeState.CursorClip);
        RuntimeState.OverlayState = OVERLAY_HIDDEN_OUTSIDE_TEST_PLAY;
    }
    if (Pressed(FKEY_F9) && TestPlayFlag) ShowVariableListWindow(1);
    if (Pressed(FKEY_F11)) {
        if (!TestPlayFlag) {
            if (KeyEnabled(KEY_SETTING_FULL_SCREEN)) ToggleWindow();
        } else if (in.ShiftHeld) {
            ToggleWindow();
        } else {
            ReloadDataInTestPlay();
        }
    }
    if (Pressed(FKEY_F12) && F12_Reset != 0 && KeyEnabled(KEY_SETTING_RESET)) ResetToTitle();
    ReturnToFullScreen();
    if (Window_GetActiveFlag() && ScreenShotFlag != 0 && KeyEnabled(KEY_SETTING_SCREENSHOT) && ScreenshotKeyDown(in)) {
        TakeScreenshot();
    }
    return -1;
}

// ---- The window as system variables 74, 137 and 138 see and change it ----

namespace {

// A window again, drawn to the back screen, maximised or restored; the
// graphics are made again when the program leaves full screen.
void LeaveFullScreen(bool wasFullScreen, bool maximise) {
    // The flag is overwritten here, so the caller must work out wasFullScreen before the call.
    WindowModeFlag = 1;
    Window_ChangeMode(1);
    Graphics_SelectDrawScreen(-2);
    if (maximise) Maximise();
    else Window_SendSystemCommand(WINDOW_COMMAND_RESTORE);
    ReapplyCursor();
    if (wasFullScreen) ReloadGameGraphics();
}

}  // namespace

void ApplyCursorSetting(bool visible) {
    // A library cursor state never set stays so.
    if (Window_GetMouseDispFlag() < 0) return;
    // An inactive window leaves the pointer to the other programs, shown.
    Window_SetCursorVisible(Window_GetActiveFlag() && !visible ? 0 : 1);
}

// Without the 0.001 a rate of 1.15 times 100 comes out just below 115 and would be cut to 114.
int32_t WindowScalePercent() { return int32_t((Window_GetExtendRate(nullptr, nullptr) + 0.001) * 100); }

void SetWindowScalePercent(int32_t percent) {
    int width = 0, height = 0;
    DesktopArea(&width, &height);
    // The tighter direction decides: a 640 x 480 screen on a 1920 x 1080 desktop allows 300 by
    // width and 225 by height, so a request for 400 becomes 225.
    const int64_t largest = std::min(int64_t(width) * 100 / std::max(ScreenWidth, 1),
                                     int64_t(height) * 100 / std::max(ScreenHeight, 1));
    // The minimum is applied first, so the desktop's limit wins if it is below 25.
    const int32_t scale = int32_t(std::min<int64_t>(std::max(percent, SCALE_PERCENT_MIN), largest));
    Window_SendSystemCommand(WINDOW_COMMAND_RESTORE);
    SetWindowRate(scale / 100.0, RATE_NUDGE_SCALE);
}

int32_t WindowModeNumber() {
    if (Window_GetWindowModeFlag() == 0) return WINDOW_MODE_FULL_SCREEN;
    return WindowMaximised != 0 ? WINDOW_MODE_MAXIMISED : WINDOW_MODE_NORMAL;
}

void ChangeWindowMode(int32_t mode) {
    const bool wasFullScreen = WindowModeFlag == 0;
    switch (mode) {
        case WINDOW_MODE_FULL_SCREEN:
            WindowModeFlag = 0;
            Window_ChangeMode(0);
            Graphics_SelectDrawScreen(-2);
            ReloadGameGraphics();
            ReapplyCursor();
            break;
        case WINDOW_MODE_MAXIMISED: LeaveFullScreen(wasFullScreen, true); break;
        case WINDOW_MODE_NORMAL: {
            // The size the window had, unless it had none of its own.
            double rate = Window_GetExtendRate(nullptr, nullptr);
            // The rate is read before LeaveFullScreen, whose restore could change it.
            if (rate <= 0.01 || wasFullScreen || WindowMaximised != 0) rate = 1.0;
            LeaveFullScreen(wasFullScreen, false);
            SetWindowRate(rate, 0.0);
            break;
        }
        default: break;
    }
}
