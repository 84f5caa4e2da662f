// The screen flip, the software present, the front-screen refresh timer and
// the restore of graph contents after the device was rebuilt.
#include <cstring>

#include "TvFont.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvGraphicsDrawInternal.h"
#include "TvGraphicsShared.h"
#include "TvLog.h"
#include "TvPlatform.h"
#include "TvSystem.h"
#include "TvTimer.h"
#include "TvWindow.h"

namespace Tovix {

namespace {

using GraphicsShared::Screen;

// Set while the on-screen log draws itself: a flip started from its drawing
// presents nothing.
int ScreenLogDrawing = 0;

using GraphicsShared::BRIGHTNESS_WHITE;

// The library's log over the whole screen, unblended and untinted; the
// caller's draw area, blend state and brightness are put back afterwards.
void DrawScreenLog() {
    DRAW_SETTINGS& d = GraphicsState.Draw;
    // The area is copied out, not pointed to, because Graphics_SetClipArea below changes the draw
    // area this memory holds.
    int32_t area[4];
    std::memcpy(area, d.DrawArea, sizeof area);
    const int blendMode = d.BlendMode, blendParam = d.BlendParam;
    const uint32_t brightness = d.Brightness;
    Graphics_SetClipArea(0, 0, Screen().Width, Screen().Height);
    Graphics_SetBlendMode(0, 0);
    if (d.Brightness != BRIGHTNESS_WHITE) {
        // Stored as well as applied, so that putting the caller's brightness
        // back below is seen as a change.
        d.Brightness = BRIGHTNESS_WHITE;
        if (GraphicsState.HardwareInUse) {
            Graphics_Hw_ApplyBlendColor();
        } else {
            MemImg_SetBrightColor(BRIGHTNESS_WHITE);
        }
    }
    // Covers only the log's own drawing: should that drawing reach Graphics_FlipCore, the flip
    // returns 0 at once, so it neither presents a half-drawn log nor starts the log again.
    ScreenLogDrawing = 1;
    Log_DrawScreenLog();
    ScreenLogDrawing = 0;
    Graphics_SetClipArea(area[0], area[1], area[2], area[3]);
    Graphics_SetBlendMode(blendMode, blendParam);
    // Brightness is packed as 0xRRGGBB and the setter takes three separate values, so 0xFF8040
    // goes back as 255, 128, 64.
    Graphics_SetBrightness(int((brightness >> 16) & 255), int((brightness >> 8) & 255), int(brightness & 255));
}

}  // namespace

// Gives 0 for a flip nested in the log's drawing, -1 before initialisation or once an end was
// requested, and otherwise the result of the present. Flipping is cleared on each of these ways
// out, so a new early return must clear it too.
int Graphics_FlipCore() {
    Screen().Flipping = 1;
    if (ScreenLogDrawing) {
        Screen().Flipping = 0;
        return 0;
    }
    if (!LibraryState.Initialised || System_GetEndRequest()) {
        Screen().Flipping = 0;
        return -1;
    }
    Mask_CloseOpen3DDraw();
    if (Log_GetScreenDrawFlag()) DrawScreenLog();
    const int result = Graphics_Win_PresentFrame();
    // The old time has to move to PreviousFlipTime before it is overwritten; the two then span one
    // frame. The early returns above leave both times and the draw counter untouched.
    GraphicsState.PreviousFlipTime = GraphicsState.LastFlipTime;
    GraphicsState.LastFlipTime = int64_t(Timer_GetPerformanceCount());
    // Taken after the log was drawn and the frame presented, so draws counted during either belong
    // to the frame that ends here.
    GraphicsState.DrawCallsLastFrame = GraphicsState.DrawCallCounter;
    GraphicsState.DrawCallCounter = 0;
    Screen().Flipping = 0;
    return result;
}

int Graphics_FlipScreen() { return Graphics_FlipCore(); }

// The count goes up before the flip is tried, so it includes flips that FlipCore turns away.
int Graphics_FlipFromSystem() {
    GraphicsState.FlipFromSystemCount += 1;
    if (GraphicsState.HardwareInUse) Graphics_Hw_UpdateWindowOutput();
    return Graphics_FlipCore();
}

int Graphics_GetFlipFromSystemCount() { return GraphicsState.FlipFromSystemCount; }

// Gives 0 without presenting when hardware is in use under an API other than the two named, or
// when the back end has no PresentFrame.
int Graphics_Win_PresentFrame() {
    const int api = GraphicsState.Api;
    if (GraphicsState.HardwareInUse && api != GRAPHICS_API_D3D9 && api != GRAPHICS_API_D3D11) return 0;
    const GRAPHICS_BACKEND* backend = Graphics_GetBackend();
    return backend->PresentFrame != nullptr ? backend->PresentFrame() : 0;
}

// ---------------------------------------------------------------------------
// The software present.

namespace {

// The window-mode destination: the requested size at the window's extend
// rates, truncated.
void WindowDestinationSize(int* width, int* height) {
    int requestedWidth, requestedHeight;
    Graphics_GetRequestedScreenSize(&requestedWidth, &requestedHeight);
    double rateX = 1.0, rateY = 1.0;
    Window_GetExtendRate(&rateX, &rateY);
    *width = int(requestedWidth * rateX);
    *height = int(requestedHeight * rateY);
}

using GraphicsShared::SetRect;

void DescribeScreen(GRAPHICS_PRESENT* present) {
    const MEMIMG& screen = Screen().MainScreen;
    const PIXEL_FORMAT* format = screen.Store->ColorFormat;
    present->Pixels = screen.Pixels;
    // Store->Pitch is in bytes while the present wants pixels: a pitch of 2560 with 4 bytes per
    // pixel gives 640. The pixels themselves are not copied, so the screen image must stay alive
    // until the present is done.
    present->PitchPixels = screen.Store->Pitch / format->BytesPerPixel;
    present->Width = screen.Width;
    present->Height = screen.Height;
    present->ColorBits = format->ColorBits;
    present->RedMask = format->RedMask;
    present->GreenMask = format->GreenMask;
    present->BlueMask = format->BlueMask;
}

}  // namespace

// Picks the destination rectangle by mode: emulation first, then window, then full screen. An
// invalid main or auxiliary screen returns 0 before the wait for the vertical blank, so no time is
// spent on a frame that can't be shown.
int Graphics_Sw_PresentFrame() {
    const bool windowLike = !Graphics_IsFullScreenWithModeChange();
    int destWidth = Screen().Width, destHeight = Screen().Height;
    if (windowLike) WindowDestinationSize(&destWidth, &destHeight);
    if (!MemImg_IsValid(&Screen().MainScreen) || !MemImg_IsValid(&Screen().AuxScreen)) return 0;
    if (!Screen().NoVBlankWait) Graphics_DDraw_WaitVSync();

    GRAPHICS_PRESENT present{};
    DescribeScreen(&present);
    present.Mode = GRAPHICS_PRESENT_STRETCH;
    if (Screen().Emulation320x240 && windowLike) {
        SetRect(present.Dest, 0, 0, 640, 480);
    } else if (Window_GetWindowModeFlag()) {
        if (destWidth == Screen().Width && destHeight == Screen().Height) {
            present.Mode = GRAPHICS_PRESENT_ONE_TO_ONE;
            SetRect(present.Dest, 0, 0, destWidth, destHeight);
        } else {
            const WINDOW_RECT& client = WindowState.ClientRect;
            // Centres the picture in the client area: 800 wide in a client of 1000 runs from 100
            // to 900. In a client of 600 it runs from -100 to 700, so an equal part hangs over
            // each side.
            const int left = (client.Width() - destWidth) / 2, top = (client.Height() - destHeight) / 2;
            SetRect(present.Dest, left, top, left + destWidth, top + destHeight);
        }
    } else {
        if (GraphicsState.DisplayClearCountdown > 0) {
            // One count is used up per full-screen present, so a countdown of 2 blackens the whole
            // display mode area on the next two frames and then stops.
            GraphicsState.DisplayClearCountdown -= 1;
            present.ClearBlack = 1;
            SetRect(present.ClearRect, 0, 0, Screen().ChosenMode.Width, Screen().ChosenMode.Height);
        }
        if (Screen().CurrentFullScreenKind == 2) {
            present.Mode = GRAPHICS_PRESENT_ONE_TO_ONE;
            SetRect(present.Dest, 0, 0, Screen().Width, Screen().Height);
        } else {
            // ScaledRect is brought up to date first, as the copy below takes whatever it holds.
            Graphics_UpdateFullScreenScaleRect();
            std::memcpy(present.Dest, Screen().ScaledRect, sizeof present.Dest);
        }
    }
    // Without a device context nothing is drawn; the present is not failed
    // for it.
    GraphicsPlatform_Present(present);
    return 0;
}

void Graphics_StartFrontScreenRefresh(int screen) {
    if (screen == GRAPHICS_SCREEN_FRONT) GraphicsPlatform_SetRefreshTimer(1);
}

int Graphics_Sw_AfterSetDrawScreen(int screen) {
    if (GraphicsState.Api == GRAPHICS_API_SOFTWARE) Graphics_StartFrontScreenRefresh(screen);
    return 0;
}

int Graphics_Sw_ShutdownDevice() {
    GraphicsPlatform_ReleaseVSync();
    return 0;
}

// With modeChange set, each value of -1 keeps the current setting; without it the four values are
// ignored. The settings are stored before the display mode is changed because that call takes no
// arguments. The vertical blank period is measured last, since a new mode can bring a new refresh
// rate.
int Graphics_Sw_RestoreOrChangeDevice(int modeChange, int width, int height, int colorBits, int refreshRate) {
    Graphics_DDraw_CreateForVSync();
    GraphicsPlatform_TieVSyncToWindow();
    if (modeChange) {
        if (width != -1) Screen().Width = width;
        if (height != -1) Screen().Height = height;
        if (colorBits != -1) Screen().ColorBits = colorBits;
        if (refreshRate != -1) Screen().RefreshRate = refreshRate;
    }
    if (Graphics_IsFullScreenWithModeChange() && Graphics_Win_ChangeDisplayMode() != 0) {
        return -1;
    }
    Graphics_DDraw_MeasureVSyncPeriod();
    return 0;
}

// Each tick of the front-screen timer: refresh the window while the front
// screen stays the draw screen.
void Graphics_Win_RefreshTimerProc(void*, uint32_t, uintptr_t, uint32_t) {
    // The timer is stopped while the tick works and started again at the end. Leaving early when
    // the draw screen is no longer the front one keeps it stopped, until
    // Graphics_StartFrontScreenRefresh starts it again. An inactive window skips the flip but
    // keeps the timer running.
    GraphicsPlatform_SetRefreshTimer(0);
    const DRAW_SETTINGS& d = GraphicsState.Draw;
    if (d.RenderTargets[0] != GRAPHICS_SCREEN_FRONT || d.RenderTargetSurfaces[0] != 0) return;
    if (Window_GetActiveFlag() == 1) Graphics_FlipFromSystem();
    GraphicsPlatform_SetRefreshTimer(1);
}

// ---------------------------------------------------------------------------
// Restore after the device was rebuilt.

int Graphics_SetGraphRestoreFunction(GRAPHICS_RESTORE_FUNCTION function) {
    // Null selects the default reload, so after this call the stored function is never null and
    // Graphics_HasGraphRestoreCallback answers 1.
    GraphicsState.RestoreFunction = function != nullptr ? function : Graphics_ReloadAllGraphs;
    return 0;
}

int Graphics_HasGraphRestoreCallback() { return GraphicsState.RestoreFunction != nullptr ? 1 : 0; }

int Graphics_RestoreGraphContents() {
    const int async = System_GetUseASyncLoadFlag();
    // Asynchronous loading is off while graphs and fonts are rebuilt, and the caller's setting
    // returns only after both.
    System_SetUseASyncLoadFlag(0);
    if (GraphicsState.RestoreFunction != nullptr) {
        GraphicsState.RestoreFunction();
    } else {
        Graphics_ReloadAllGraphs();
    }
    Font_RecreateAll();
    System_SetUseASyncLoadFlag(async);
    return 0;
}

int Graphics_DeleteDeviceBoundGraphs() {
    HANDLE_TYPE_TABLE& table = HandleTables[HANDLE_TYPE_GRAPH];
    if (!table.Initialised) return 0;
    // Slots can be empty, and the bounds are read from the table on each pass, so the loop follows
    // them if a deletion moves them.
    for (int index = table.LowestIndex; index <= table.HighestIndex; ++index) {
        auto* graph = reinterpret_cast<GRAPH_HANDLE*>(table.Slots[index]);
        if (graph == nullptr || graph->Shared == nullptr || !graph->DeleteOnDeviceReset) continue;
        Handle_Delete(graph->Header.Handle);
    }
    return 0;
}

int Graphics_RestoreGraphicsSystem() {
    Graphics_Win_RestoreOrChangeDevice(0, -1, -1, -1, -1);
    return 0;
}

}  // namespace Tovix
