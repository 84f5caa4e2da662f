// Graphics front end: the global graphics record, the rectangle clip that
// every draw path shares, and the monitors with their display modes. Only
// what the software renderer, the colour codes and the window read so far.
#pragma once
#include <cstdint>

namespace Tovix {

constexpr int DISPLAY_DEVICE_NAME_UNITS = 128;

// One display mode; a missing one reads as (-1, -1, -1, -1).
struct DISPLAY_MODE {
    int32_t Width, Height, ColorBits, RefreshRate;
};

// One monitor of the display table.
struct DISPLAY_INFO {
    int32_t Primary;
    void* Monitor;
    int32_t DpiX, DpiY;  // effective DPI; 0 when the system cannot tell
    int32_t Left, Top, Right, Bottom;  // desktop coordinates
    int32_t Width, Height;  // as the system reports them to the program
    int32_t DesktopWidth, DesktopHeight;  // physical desktop mode
    int32_t ColorBits;
    int32_t RefreshRate;
    char16_t DeviceName[DISPLAY_DEVICE_NAME_UNITS];
    int32_t ModeCount;
    DISPLAY_MODE* Modes;
};

struct SCREEN_SETTINGS {
    int32_t ColorBits;  // 8, 16 or 32; 0 = not set, treated as 16
    int32_t Width, Height;  // requested graph-mode size; 0 = not set (640 x 480)
    int32_t RefreshRate;
    int32_t FullScreenResolutionKind;  // requested; 0 = full screen at the desktop's own mode
    int32_t CurrentFullScreenKind;  // the display-mode choice may change it
    DISPLAY_MODE ChosenMode;  // the display mode used in full screen
    int32_t ScaledRect[4];  // where a stretched screen lands on the monitor (left, top, right, bottom)
    int32_t MonitorRect[4];  // the monitor used in full screen, in desktop coordinates
    int32_t NoVBlankWait;
    int32_t BackgroundColorSet;
    int32_t BackgroundRed, BackgroundGreen, BackgroundBlue;
    int32_t DrawScreen;  // -2 the back screen, -4 the front screen
    int32_t DisplayChosen, ChosenDisplayIndex;
    int32_t DisplayCount;
    DISPLAY_INFO* DisplayTable;  // null until first needed
    int32_t DefaultDisplayIndex;  // the primary monitor
};

using GRAPHICS_RESTORE_FUNCTION = int (*)();

struct GRAPHICS_STATE {
    int32_t HardwareInUse;  // 1 while Direct3D 9 or 11 draws
    int32_t NoHardwareRequest;  // 1 = software drawing asked for before start-up
    GRAPHICS_RESTORE_FUNCTION RestoreFunction;  // null = the default reloader
    int32_t WindowPainted;  // a paint happened since the back end last looked
    SCREEN_SETTINGS Screen;
};
extern GRAPHICS_STATE GraphicsState;

// Clips rect (left, top, right, bottom; right and bottom exclusive) to bounds
// in place. A rectangle outside the bounds ends empty on the nearest edge.
int Graphics_ClipRect(int32_t* rect, const int32_t* bounds);

// Colour codes of the current screen, as draw and fill calls take them: the
// 32-bit ARGB code while a hardware back end draws, else the code of the
// software renderer's screen format.
uint32_t ColorCode_FromRgb(int r, int g, int b);
int ColorCode_ToRgb(uint32_t code, int* r, int* g, int* b);

// The screen request, recorded before the graphics system starts.
int Graphics_SetScreenMode(int width, int height, int colorBits, int refreshRate);
int Graphics_QueryColorBits();
int Graphics_GetRequestedScreenSize(int* width, int* height);
int Graphics_SetFullScreenResolutionKind(int kind);
int Graphics_GetFullScreenResolutionMode();
// Re-applies the screen after a window-mode switch; nothing to redo while no
// graphics device exists.
int Graphics_ChangeScreenMode(int width, int height, int colorBits, int changeWindowMode, int refreshRate,
                              int reserved);
int Graphics_QueryScreenState(int* width, int* height, int* colorBits);
int Graphics_SetGraphRestoreFunction(GRAPHICS_RESTORE_FUNCTION function);
int Graphics_HasGraphRestoreCallback();
int Graphics_SetBackgroundColor(int red, int green, int blue);
int Graphics_SelectDrawScreen(int screen);
int Graphics_QueryDrawScreen();
int Graphics_QueryVBlankWait();
int Graphics_SetVBlankWait(int wait);
// Presents the current screen for a repaint; nothing to present while no
// graphics device exists, so it only counts the requests.
int Graphics_FlipFromSystem();
int Graphics_GetFlipFromSystemCount();
int Graphics_SetGdiCompatible(int flag);
int Graphics_Win_QueryGdiCompatible();
// Resumes the movies paused with the window; no movie plays yet.
int Movie_ResumeAll();

// ---------------------------------------------------------------------------
// Monitors and display modes. The table is made on first need and kept until
// Graphics_ReleaseDisplayInfo.

// Makes the table when missing (built by the back end, on Windows by
// Graphics_Win_SetupDisplayInfo); 0 when it exists afterwards, else -1.
int Graphics_EnsureDisplayInfo();
void Graphics_ReleaseDisplayInfo();
int Graphics_GetDisplayCount();
// -1 = the monitor under the mouse cursor.
int Graphics_SelectDisplay(int index);
// The chosen monitor, else the default one; null without a table.
const DISPLAY_INFO* Graphics_GetChosenDisplay();
int Graphics_GetDisplayModeCount(int displayIndex);
DISPLAY_MODE* Graphics_GetDisplayModeEntry(DISPLAY_MODE* mode, int modeIndex, int displayIndex);
// Chooses the display mode used for full screen (and the current kind).
int Graphics_SelectFullScreenDisplayMode();

// The display-mode choice of one kind on one monitor, free of any system:
// writes the chosen mode and the kind it ends at.
void Graphics_ChooseFullScreenMode(const DISPLAY_INFO& monitor, int kind, int screenWidth, int screenHeight,
                                   int colorBits, int refreshRate, DISPLAY_MODE* chosen, int* currentKind);
// Index of the first monitor whose rectangle holds the point, or -1.
int Graphics_FindDisplayAtPoint(const DISPLAY_INFO* table, int count, int x, int y);
// Appends a mode of more than 15 colour bits unless the list holds it
// already (capacity permitting); 1 when appended.
int Graphics_AddDisplayMode(DISPLAY_MODE* modes, int* count, int capacity, const DISPLAY_MODE& mode);
// 1 when the monitor offers the size at the colour bits (or at 32 bits when
// 32-bit modes are accepted).
int Graphics_HasDisplayMode(const DISPLAY_INFO& monitor, int width, int height, int colorBits, int accept32);
// Where a screen of the given size lands when stretched onto a target of
// another size, keeping its aspect ratio and centred.
void Graphics_ComputeScaleRect(int targetWidth, int targetHeight, int screenWidth, int screenHeight,
                               int32_t rect[4]);
int Graphics_UpdateFullScreenScaleRect();
// Client (desktop) position to draw-screen position in full screen, and
// back; -1 when the screen has no area on the monitor.
int Graphics_ClientPosToScreenPos(int x, int y, int* screenX, int* screenY);
int Graphics_ScreenPosToClientPos(int x, int y, int* clientX, int* clientY);
// The full-screen display-mode check of the library start: falls back to
// 640 x 480 at 32 bits when 640 x 480 at 16 bits is not offered.
int Graphics_CheckFullScreenDisplayMode();

// Steps of the table's set-up shared by the platform back ends: the zeroed
// table of one record per monitor (its counts logged; -1 when memory runs
// out), the mode list of one monitor, and its log line.
int Graphics_AllocateDisplayTable(int monitorCount, int deviceCount);
int Graphics_AllocateDisplayModes(DISPLAY_INFO* display, int capacity);
void Graphics_LogDisplay(int index, const DISPLAY_INFO& display);

}  // namespace Tovix
