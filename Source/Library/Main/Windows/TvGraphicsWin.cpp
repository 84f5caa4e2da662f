// Windows graphics platform: the software present through GDI, the
// front-screen refresh timer, the full-screen display mode, the refresh rate
// of the display, and the hardware back ends on offer.
#include "TvGraphics.h"
#include "TvPlatform.h"
#include "TvWindow.h"
#include "TvGraphicsBackendWin.h"
#include "TvWinAPI.h"

namespace Tovix {

// Puts a software-drawn image on the window through GDI and answers the renderer's other requests
// to Windows: refresh timer, display mode, refresh rate and choice of back end. The functions that
// call Windows directly first run WinAPI_EnsureLoaded, because they go through the WinAPI entry
// table. The vertical-blank functions only pass on to the Graphics_DDraw functions declared here,
// which hold the object. Nothing is stored in between calls, and each device context taken is
// released before its function returns.
int Graphics_DDraw_CreateObject();
void Graphics_DDraw_TieToWindow();
void Graphics_DDraw_WaitForVerticalBlank();
void Graphics_DDraw_Release();
void* Graphics_DDraw_GetObject();

namespace {

// The header and the three colour masks of a BI_BITFIELDS bitmap.
struct PRESENT_BITMAP_INFO {
    BITMAPINFOHEADER Header;
    // Must follow the header directly: with BI_BITFIELDS, GDI reads the red, green and blue masks
    // from where the colour table would begin.
    DWORD Masks[3];
};

VOID CALLBACK RefreshTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time) {
    Graphics_Win_RefreshTimerProc(window, message, id, time);
}

}  // namespace

int GraphicsPlatform_Present(const GRAPHICS_PRESENT& present) {
    WinAPI_EnsureLoaded();
    HWND window = static_cast<HWND>(Window_GetTargetWindow());
    HDC dc = window != nullptr ? WinAPI.GetDCFunc(window) : nullptr;
    // Without a window or a context nothing is drawn, and the caller learns it from -1.
    if (dc == nullptr) return -1;
    PRESENT_BITMAP_INFO info{};
    info.Header.biSize = sizeof(BITMAPINFOHEADER);
    // The bitmap is as wide as the pitch, not the picture. With a pitch of 1024 and a width of
    // 1000, GDI steps 1024 pixels per row and the calls below copy 1000 of them.
    info.Header.biWidth = present.PitchPixels;
    // A negative height tells GDI that the first row in memory is the top one; a positive one
    // would show the picture upside down.
    info.Header.biHeight = -present.Height;
    info.Header.biPlanes = 1;
    info.Header.biBitCount = WORD(present.ColorBits);
    info.Header.biCompression = BI_BITFIELDS;
    info.Masks[0] = present.RedMask;
    info.Masks[1] = present.GreenMask;
    info.Masks[2] = present.BlueMask;
    const auto* bitmap = reinterpret_cast<const BITMAPINFO*>(&info);
    if (present.ClearBlack) {
        const RECT clear{present.ClearRect[0], present.ClearRect[1], present.ClearRect[2], present.ClearRect[3]};
        WinAPI.FillRectFunc(dc, &clear, static_cast<HBRUSH>(WinAPI.GetStockObjectFunc(BLACK_BRUSH)));
    }
    const int32_t* d = present.Dest;
    if (present.Mode == GRAPHICS_PRESENT_ONE_TO_ONE) {
        // Only the left and top of Dest matter here, as the size is the picture's own.
        WinAPI.SetDIBitsToDeviceFunc(dc, d[0], d[1], DWORD(present.Width), DWORD(present.Height), 0, 0, 0,
                                     UINT(present.Height), present.Pixels, bitmap, DIB_RGB_COLORS);
    } else {
        // Dest holds edges, so the size is a difference: {100, 50, 740, 530} gives 640 by 480.
        WinAPI.StretchDIBitsFunc(dc, d[0], d[1], d[2] - d[0], d[3] - d[1], 0, 0, present.Width, present.Height,
                                 present.Pixels, bitmap, DIB_RGB_COLORS, SRCCOPY);
    }
    WinAPI.ReleaseDCFunc(window, dc);
    return 0;
}

int GraphicsPlatform_CreateVSync() { return Graphics_DDraw_CreateObject(); }
void GraphicsPlatform_TieVSyncToWindow() { Graphics_DDraw_TieToWindow(); }
void GraphicsPlatform_WaitForVerticalBlank() { Graphics_DDraw_WaitForVerticalBlank(); }
void GraphicsPlatform_ReleaseVSync() { Graphics_DDraw_Release(); }
void* GraphicsPlatform_GetVSyncObject() { return Graphics_DDraw_GetObject(); }

void GraphicsPlatform_SetRefreshTimer(int on) {
    WinAPI_EnsureLoaded();
    HWND window = static_cast<HWND>(Window_GetMainWindow());
    if (window == nullptr) return;
    if (on) {
        // Setting a timer that already runs under this id replaces it, so switching on twice still
        // leaves one timer to stop.
        WinAPI.SetTimerFunc(window, GRAPHICS_REFRESH_TIMER_ID, GRAPHICS_REFRESH_TIMER_MS, RefreshTimerProc);
    } else {
        WinAPI.KillTimerFunc(window, GRAPHICS_REFRESH_TIMER_ID);
    }
}

int GraphicsPlatform_ChangeDisplayMode(const DISPLAY_MODE& mode) {
    WinAPI_EnsureLoaded();
    DEVMODEA settings{};
    settings.dmSize = sizeof settings;
    settings.dmPelsWidth = DWORD(mode.Width);
    settings.dmPelsHeight = DWORD(mode.Height);
    settings.dmBitsPerPel = DWORD(mode.ColorBits);
    settings.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    // With no rate given, the flag stays unset and Windows chooses the frequency.
    if (mode.RefreshRate > 0) {
        settings.dmDisplayFrequency = DWORD(mode.RefreshRate);
        settings.dmFields |= DM_DISPLAYFREQUENCY;
    }
    // CDS_FULLSCREEN makes the change temporary: it is not saved in the registry, which is what
    // lets GraphicsPlatform_RestoreDisplayMode go back.
    return WinAPI.ChangeDisplaySettingsAFunc(&settings, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL ? 0 : -1;
}

void GraphicsPlatform_RestoreDisplayMode() {
    WinAPI_EnsureLoaded();
    // A null mode with no flags returns to the settings stored in the registry.
    WinAPI.ChangeDisplaySettingsAFunc(nullptr, 0);
}

int GraphicsPlatform_GetRefreshRate() {
    WinAPI_EnsureLoaded();
    HWND window = static_cast<HWND>(Window_GetMainWindow());
    // With no main window yet, a null handle gives the screen's context, so a rate can still be
    // read.
    HDC dc = WinAPI.GetDCFunc(window);
    if (dc == nullptr) return -1;
    const int rate = WinAPI.GetDeviceCapsFunc(dc, VREFRESH);
    WinAPI.ReleaseDCFunc(window, dc);
    return rate;
}

// The platform's list of hardware back ends: one line each.
const GRAPHICS_BACKEND* GraphicsPlatform_GetBackend(int api) {
    switch (api) {
        case GRAPHICS_API_D3D11: return &D3D11BackendTable;
        case GRAPHICS_API_D3D9: return &D3D9BackendTable;
        default: return nullptr;
    }
}

}  // namespace Tovix
