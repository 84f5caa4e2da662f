// The window's display side: the chosen monitor and its DPI, painting, the
// desktop's depth changing under the window, the full-screen cursor refresh,
// and the system's version name.
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvMovie.h"
#include "TvLog.h"
#include "TvPlatform.h"
#include "TvSystem.h"
#include "TvTimer.h"
#include "TvWindow.h"

namespace Tovix {

namespace {

// A repaint of part of the window presents at most once in this time.
constexpr uint32_t REPAINT_INTERVAL_MS = 64;

// Writes a result only when the caller gave a place for it. T is deduced from both arguments and
// must come out the same, which is why the callers cast table fields to int before passing them.
template <typename T>
void Put(T* out, T value) {
    if (out != nullptr) *out = value;
}

}  // namespace

int Window_GetDesktopState(int* width, int* height, int* colorBits, int* refreshRate, int* left, int* top,
                           int* physicalWidth, int* physicalHeight, int* dpiX, int* dpiY) {
    const DISPLAY_INFO* d = Graphics_GetChosenDisplay();
    if (d == nullptr) {
        // Locals take the metrics because one pair of numbers fills two pairs of outputs: without
        // a table, the reported and the physical size are the same.
        int w = 0, h = 0;
        WindowPlatform_GetDesktopMetrics(&w, &h, colorBits, refreshRate, dpiX, dpiY);
        Put(width, w);
        Put(height, h);
        Put(left, 0);
        Put(top, 0);
        Put(physicalWidth, w);
        Put(physicalHeight, h);
        return 0;
    }
    Put(width, int(d->Width));
    Put(height, int(d->Height));
    Put(colorBits, int(d->ColorBits));
    Put(refreshRate, int(d->RefreshRate));
    Put(left, int(d->Left));
    Put(top, int(d->Top));
    Put(physicalWidth, int(d->DesktopWidth));
    Put(physicalHeight, int(d->DesktopHeight));
    Put(dpiX, int(d->DpiX));
    Put(dpiY, int(d->DpiY));
    return 0;
}

// The four locals can start unset because both paths of Window_GetDesktopState write them. monitor
// itself must not be null.
void Window_GetMonitorArea(WINDOW_RECT* monitor, int* dpiX, int* dpiY) {
    int width, height, left, top;
    Window_GetDesktopState(&width, &height, nullptr, nullptr, &left, &top, nullptr, nullptr, dpiX, dpiY);
    *monitor = {left, top, left + width, top + height};
}

WINDOW_RECT Window_GetChosenMonitorRect() {
    const DISPLAY_INFO* d = Graphics_GetChosenDisplay();
    // Takes the table's own edges, whereas Window_GetMonitorArea adds the reported size to the
    // corner. That sum serves only as the fallback here, giving a rectangle that starts at 0, 0.
    if (d != nullptr) return {d->Left, d->Top, d->Right, d->Bottom};
    WINDOW_RECT monitor;
    Window_GetMonitorArea(&monitor, nullptr, nullptr);
    return monitor;
}

WINDOW_RECT Window_FullScreenClientRect(const WINDOW_RECT& monitor, int kind, int outputWidth, int outputHeight) {
    WINDOW_RECT client = monitor;
    // With the monitor at {1920, 0, 3840, 1080} and a 640 x 480 output, kind 2 gives {1920, 0,
    // 2560, 480}; other kinds keep the whole monitor.
    if (kind == 2 || kind == 3) {
        client.Right = monitor.Left + outputWidth;
        client.Bottom = monitor.Top + outputHeight;
    }
    return client;
}

int Window_GetMonitorDpi(int* x, int* y, int monitorIndex) {
    const DISPLAY_INFO* d = Graphics_GetChosenDisplay();
    // A negative index skips the lookup and keeps the chosen monitor. On a -1 return, x and y stay
    // unwritten.
    if (d != nullptr && monitorIndex >= 0) {
        if (monitorIndex >= GraphicsState.Screen.DisplayCount) return -1;
        d = &GraphicsState.Screen.DisplayTable[monitorIndex];
    }
    if (d == nullptr) {
        // Without a table only the desktop itself is known.
        if (monitorIndex >= 1) return -1;
        WindowPlatform_GetDesktopMetrics(nullptr, nullptr, nullptr, nullptr, x, y);
        return 0;
    }
    Put(x, int(d->DpiX));
    Put(y, int(d->DpiY));
    return 0;
}

int Window_ProcessPaint(void* deviceContext, const WINDOW_RECT& paint, int force) {
    GraphicsState.WindowPainted = 1;
    const SCREEN_SETTINGS& screen = GraphicsState.Screen;
    if (!LibraryState.Initialised || force) {
        WindowPlatform_FillPaintRect(deviceContext, paint, screen.BackgroundColorSet, screen.BackgroundRed,
                                     screen.BackgroundGreen, screen.BackgroundBlue);
    }
    if (!LibraryState.Initialised || Graphics_QueryDrawScreen() != -2) return 0;
    // The present below must not wait for the vertical blank, so the setting is saved, switched
    // off and put back at the end. A return added in between would leave it off.
    const int vblankWait = Graphics_QueryVBlankWait();
    Graphics_SetVBlankWait(0);
    const WINDOW_RECT& client = WindowState.ClientRect;
    const uint32_t now = uint32_t(Timer_GetMilliseconds());
    // A device's present can itself expose the window (a virtual X display
    // does), which comes back as a paint: presenting for the paint would
    // expose it again, and the message loop would never run dry while the
    // game's frames stand still. With a device the paint only asks for a
    // repaint, which the wait of an inactive window serves; a running game
    // presents its next frame anyway.
    const bool device = GraphicsState.HardwareInUse != 0;
    // The paint rectangle is in client coordinates, so a full repaint starts at 0, 0 and is
    // compared with the client's size, not its desktop position.
    if (!device && paint.Left == 0 && paint.Top == 0 && paint.Right == client.Width() &&
        paint.Bottom == client.Height()) {
        Graphics_FlipFromSystem();
    } else if (WindowState.RepaintRequested) {
        // The first partial paint only records the request and the time. With that at 1000 ms, a
        // paint at 1064 does nothing, as 64 is not more than 64, and one at 1065 presents and
        // restarts the interval. The unsigned difference stays right when the 32-bit clock wraps.
        if (!device && now - WindowState.LastRepaintTime > REPAINT_INTERVAL_MS) {
            Graphics_FlipFromSystem();
            WindowState.LastRepaintTime = now;
        }
    } else {
        WindowState.RepaintRequested = 1;
        WindowState.LastRepaintTime = now;
    }
    Graphics_SetVBlankWait(vblankWait);
    return 0;
}

int Window_OnDisplayChange(int colorBits) {
    // A depth change during the library's own mode change is ignored, as is one in full screen at
    // a mode other than the desktop's.
    if (!Window_IsWindowLikeOutput() || WindowState.Kept.ModeChangeInProgress) return 0;
    int screenBits = 0;
    Graphics_QueryScreenState(nullptr, nullptr, &screenBits);
    if (colorBits == screenBits) return 0;
    // The program carries on only if it registered a restore callback and the new depth is neither
    // 24 nor 8. Going from 32 to 16 bits with a callback just resumes the movies; without one it
    // leads to the close below.
    if (Graphics_HasGraphRestoreCallback() && colorBits != 24 && colorBits != 8) {
        Movie_ResumeAll();
        return 0;
    }
    // Further depth messages after the first close request neither log nor post again.
    if (WindowState.ClosePosted) return 0;
    Log_AddTextUTF16(
        u"復元関数が登録されていないためか画面が24ビットカラー、又は8ビットカラーに変更されたため終了します\n");
    WindowState.ClosePosted = 1;
    WindowPlatform_PostClose();
    return 0;
}

int Window_MenuAutoDisplay() {
    if (Window_IsWindowLikeOutput()) return 0;
    int x = 0, y = 0;
    Window_GetMousePoint(&x, &y);
    if (GraphicsState.HardwareInUse) {
        // With a device, the stored cursor request is applied again only below the top of the
        // screen: at rows 0 to 60 the pointer is left as it is.
        if (y > 60) Window_SetCursorVisible(-1);
        return 0;
    }
    Graphics_SetGdiCompatible(Graphics_Win_QueryGdiCompatible());
    Window_SetCursorVisible(-1);
    return 0;
}

// ---------------------------------------------------------------------------
// Version names.

const char16_t* Window_NameSystemVersion(int platformId, int major, int minor, int build, char16_t serviceFirst,
                                         int* systemCode) {
    switch (platformId) {
    case 0:
        *systemCode = 0;
        return u"3.1";
    case 1:
        // On this platform the minor number alone decides; major is not looked at.
        if (minor == 0) {
            *systemCode = 1;
            return serviceFirst == u'C' ? u"95 OSR2" : u"95";
        }
        if (minor == 10) {
            *systemCode = 2;
            return serviceFirst == u'A' ? u"98 SE" : u"98";
        }
        if (minor == 90) {
            *systemCode = 3;
            return u"Me";
        }
        return u"";
    case 2:
        break;
    default:
        return u"";
    }
    static const struct {
        int Major, Minor;
        const char16_t* Name;
        int Code;
    } table[] = {{3, 51, u"NT 3.51", 260}, {4, 0, u"4.0", 261}, {5, 0, u"2000", 262}, {5, 1, u"XP", 263},
                 {6, 0, u"Vista", 264},    {6, 1, u"7", 265},   {6, 2, u"8", 266},    {6, 3, u"8.1", 267}};
    // Versions 10 and 11 both report 10.0, so the build separates them: 19045 gives "10" and 268,
    // 22000 gives "11" and 269.
    if (major == 10 && minor == 0) {
        *systemCode = build >= 22000 ? 269 : 268;
        return build >= 22000 ? u"11" : u"10";
    }
    // Only exact pairs match. 5.2, for example, has no row and ends in the empty name.
    for (const auto& entry : table) {
        if (entry.Major == major && entry.Minor == minor) {
            *systemCode = entry.Code;
            return entry.Name;
        }
    }
    return u"";
}

// The tests run from newest to oldest because a newer system also passes every older test: asking
// for 6.3 first would name a 10.0 system "8.1". No build number is available here, so 11 is not
// told apart from 10.
const char16_t* Window_NameVerifiedVersion(WINDOW_VERSION_TEST atLeast, int* systemCode) {
    if (atLeast(10, 1)) {
        *systemCode = 268;
        return u"10 After";
    }
    if (atLeast(10, 0) || atLeast(6, 4)) {
        *systemCode = 268;
        return u"10";
    }
    if (atLeast(6, 3)) {
        *systemCode = 267;
        return u"8.1";
    }
    *systemCode = 266;
    // Reached without a test of its own, so whatever fails "at least 6.3" is named 8.
    return u"8";
}

}  // namespace Tovix
