// Windows back end of the window's display side: the desktop's metrics
// without the display table, the paint fill, and the window messages that
// concern the display (paint, depth change, hit test and moving in true
// full screen).
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvWindow.h"
#include "TvWinAPI.h"

namespace Tovix {

namespace {

bool IsTrueFullScreen() { return !Window_IsWindowLikeOutput(); }

// BeginPaint and EndPaint stay a pair even when no context comes back, because the pair clears the
// update region; without it Windows would keep sending WM_PAINT. In true full screen the region is
// cleared and nothing is drawn.
void HandlePaint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = WinAPI.BeginPaintFunc(window, &paint);
    if (dc != nullptr && Window_IsWindowLikeOutput()) {
        WindowState.Painting = 1;
        const RECT& r = paint.rcPaint;
        Window_ProcessPaint(dc, {int(r.left), int(r.top), int(r.right), int(r.bottom)}, 0);
        WindowState.Painting = 0;
    }
    WinAPI.EndPaintFunc(window, &paint);
}

// A true full-screen window does not move, whatever drags it.
void KeepWindowInPlace(HWND window, RECT* proposed) {
    RECT current{};
    // If the current rectangle cannot be read, the proposed one stays as the system gave it.
    if (WinAPI.GetWindowRectFunc(window, &current)) *proposed = current;
}

}  // namespace

// The display-side messages; true when the message's result is final.
bool WindowDisplay_HandleMessage(HWND window, UINT message, WPARAM first, LPARAM second, LRESULT* result) {
    switch (message) {
    case WM_PAINT:
        HandlePaint(window);
        *result = 0;
        return true;
    case WM_DISPLAYCHANGE:
        // The wParam of WM_DISPLAYCHANGE is the new colour depth in bits per pixel.
        Window_OnDisplayChange(int(first));
        return false;
    case WM_NCHITTEST:
        // The screen y is taken as signed, since a monitor above the primary one has negative
        // rows: 0xFFF6 reads as -10 and passes the test.
        if (GraphicsState.HardwareInUse && IsTrueFullScreen() && int(int16_t(HIWORD(second))) < 8) {
            *result = HTMENU;
            return true;
        }
        return false;
    case WM_MOVING:
        if (IsTrueFullScreen() && second != 0) KeepWindowInPlace(window, reinterpret_cast<RECT*>(second));
        // False still leads to the default handling; the rectangle behind the pointer has already
        // been changed by then.
        return false;
    default:
        return false;
    }
}

void WindowPlatform_GetDesktopMetrics(int* width, int* height, int* colorBits, int* refreshRate, int* dpiX,
                                      int* dpiY) {
    WinAPI_EnsureLoaded();
    if (width != nullptr) *width = WinAPI.GetSystemMetricsFunc(SM_CXSCREEN);
    if (height != nullptr) *height = WinAPI.GetSystemMetricsFunc(SM_CYSCREEN);
    HDC dc = WinAPI.GetDCFunc(nullptr);
    // Without a screen context the fallbacks give 32 bits, one plane, a rate of 0 and 96 dpi.
    const auto caps = [dc](int index, int fallback) { return dc != nullptr ? WinAPI.GetDeviceCapsFunc(dc, index) : fallback; };
    // Depth is bits per plane times planes, so 32 bits on one plane give 32.
    if (colorBits != nullptr) *colorBits = caps(BITSPIXEL, 32) * caps(PLANES, 1);
    if (refreshRate != nullptr) *refreshRate = caps(VREFRESH, 0);
    if (dpiX != nullptr) *dpiX = caps(LOGPIXELSX, 96);
    if (dpiY != nullptr) *dpiY = caps(LOGPIXELSY, 96);
    if (dc != nullptr) WinAPI.ReleaseDCFunc(nullptr, dc);
}

void WindowPlatform_FillPaintRect(void* deviceContext, const WINDOW_RECT& rect, int colorSet, int red, int green,
                                  int blue) {
    HDC dc = static_cast<HDC>(deviceContext);
    if (dc == nullptr) return;
    const RECT area{rect.Left, rect.Top, rect.Right, rect.Bottom};
    // A null brush, whether no colour is set or creation failed, leads to the black fill below.
    HBRUSH brush = colorSet ? WinAPI.CreateSolidBrushFunc(RGB(red, green, blue)) : nullptr;
    if (brush != nullptr) {
        WinAPI.FillRectFunc(dc, &area, brush);
        // The brush was made here and is deleted here; the stock brush below belongs to the system
        // and is not.
        WinAPI.DeleteObjectFunc(brush);
        return;
    }
    WinAPI.FillRectFunc(dc, &area, static_cast<HBRUSH>(WinAPI.GetStockObjectFunc(BLACK_BRUSH)));
}

void* WindowPlatform_GetClientContext() {
    WinAPI_EnsureLoaded();
    HWND window = static_cast<HWND>(Window_GetTargetWindow());
    return window != nullptr ? WinAPI.GetDCFunc(window) : nullptr;
}

// The context goes back to the window it came from, so the target window must be the same as at
// the get.
void WindowPlatform_ReleaseClientContext(void* deviceContext) {
    if (deviceContext != nullptr)
        WinAPI.ReleaseDCFunc(static_cast<HWND>(Window_GetTargetWindow()), static_cast<HDC>(deviceContext));
}

}  // namespace Tovix
