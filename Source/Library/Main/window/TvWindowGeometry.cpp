// The main window's geometry: rates by DPI, the fitted and kept-aspect
// client sizes, the draw point of a client point, placement on a monitor.
#include <cmath>

#include "TvBase.h"
#include "TvGraphics.h"
#include "TvPlatform.h"
#include "TvWindow.h"

namespace Tovix {

// Maps zero and negative rates to 1.0, so the callers below can divide by the result and never get
// a mirrored size from it.
double Window_RateOrOne(double rate) { return rate <= 0.0 ? 1.0 : rate; }

// Scales the rates in place, so a second call compounds: at 144 DPI a rate of 1.0 becomes 1.5,
// then 2.25. At 96 DPI on both axes the rates are not touched at all, and a rate of 0 stays 0.
void Window_ScaleRatesByDpi(double* rateX, double* rateY, int dpiX, int dpiY) {
    if (dpiX == 96 && dpiY == 96) return;
    if (dpiX <= 0 || dpiY <= 0) return;
    *rateX = Window_RateOrOne(*rateX) * (dpiX / 96.0);
    *rateY = Window_RateOrOne(*rateY) * (dpiY / 96.0);
}

// Window_ClientToDrawPoint computes the same products to find the margins of a centred picture, so
// both must convert to int in the same way or points shift by a pixel.
void Window_ClientSizeAtRates(int outputWidth, int outputHeight, double rateX, double rateY, int* width,
                              int* height) {
    *width = Math_DoubleToIntTrunc(outputWidth * Window_RateOrOne(rateX));
    *height = Math_DoubleToIntTrunc(outputHeight * Window_RateOrOne(rateY));
}

// The smaller of the two ratios wins, so the whole output fits in both directions. One pixel is
// taken off each client side first: a 1281 x 961 client over a 640 x 480 output gives exactly 2.0.
double Window_FitRate(int clientWidth, int clientHeight, int outputWidth, int outputHeight) {
    if (outputWidth <= 0 || outputHeight <= 0) return 1.0;
    const double byWidth = double(clientWidth - 1) / outputWidth;
    const double byHeight = double(clientHeight - 1) / outputHeight;
    return byWidth < byHeight ? byWidth : byHeight;
}

// Works on the client size: takes the frame off, lets one side drive the other by the output's
// aspect, then adds the frame back and anchors the rectangle. With a 640 x 480 output, dragging
// the right edge to an 800 x 500 client gives 800 x 600 and a rate of 1.25.
WINDOW_RECT Window_KeepAspectWhileSizing(int edge, WINDOW_RECT proposed, int frameWidth, int frameHeight,
                                         int monitorWidth, int monitorHeight, int outputWidth, int outputHeight,
                                         double* rate) {
    // Without an output size there is no aspect to keep; this return also leaves the caller's rate
    // unwritten.
    if (outputWidth <= 0 || outputHeight <= 0) return proposed;
    int width = proposed.Width() - frameWidth;
    int height = proposed.Height() - frameHeight;
    if (width > monitorWidth - frameWidth) width = monitorWidth - frameWidth;
    if (height > monitorHeight - frameHeight) height = monitorHeight - frameHeight;

    // An edge drag is driven by the side the user moves. On a corner the side asking for the
    // larger rate drives: the products compare width / outputWidth with height / outputHeight
    // without dividing, in 64 bits because they can exceed an int. For 800 x 500 over 640 x 480,
    // 384000 >= 320000, so the width drives.
    bool widthDrives;
    if (edge == SIZING_LEFT || edge == SIZING_RIGHT) widthDrives = true;
    else if (edge == SIZING_TOP || edge == SIZING_BOTTOM) widthDrives = false;
    else widthDrives = int64_t(width) * outputHeight >= int64_t(height) * outputWidth;

    double newRate;
    if (widthDrives) {
        newRate = double(width) / outputWidth;
        height = int(int64_t(width) * outputHeight / outputWidth);
    } else {
        newRate = double(height) / outputHeight;
        width = int(int64_t(height) * outputWidth / outputHeight);
    }
    // The shorter output side becomes 16 and the other follows the aspect, so neither ends below
    // 16. A 640 x 480 output gives 21 x 16, and the rate is recomputed from that width.
    if (width < 16 || height < 16) {
        if (outputWidth <= outputHeight) {
            width = 16;
            height = 16 * outputHeight / outputWidth;
        } else {
            height = 16;
            width = 16 * outputWidth / outputHeight;
        }
        newRate = double(width) / outputWidth;
    }
    if (rate != nullptr) *rate = newRate;

    const int outerWidth = width + frameWidth;
    const int outerHeight = height + frameHeight;
    WINDOW_RECT result = proposed;
    // The side opposite the dragged one must stay put, or the window would wander while sizing.
    // The derived side grows downwards on a left or right drag and to the right on a top or bottom
    // drag.
    switch (edge) {
    case SIZING_LEFT:
    case SIZING_BOTTOM_LEFT:
        result.Left = proposed.Right - outerWidth;
        result.Bottom = proposed.Top + outerHeight;
        break;
    case SIZING_TOP_LEFT:
        result.Left = proposed.Right - outerWidth;
        result.Top = proposed.Bottom - outerHeight;
        break;
    case SIZING_TOP:
    case SIZING_TOP_RIGHT:
        result.Right = proposed.Left + outerWidth;
        result.Top = proposed.Bottom - outerHeight;
        break;
    default:  // right, bottom and bottom-right keep the top-left corner
        result.Right = proposed.Left + outerWidth;
        result.Bottom = proposed.Top + outerHeight;
        break;
    }
    return result;
}

// Centres on the whole monitor first, then replaces only the coordinate that the task bar
// shortens. On a 1920 x 1080 monitor an 800 x 600 window goes to 560, 240; a 40-pixel bar along
// the bottom moves y to 220, one along the top to 260.
void Window_CenterOnMonitor(const WINDOW_RECT& monitor, const WINDOW_RECT* taskBar, int width, int height, int* x,
                            int* y) {
    const int ml = monitor.Left, mt = monitor.Top, mw = monitor.Width(), mh = monitor.Height();
    *x = ml + (mw - width) / 2;
    *y = mt + (mh - height) / 2;
    // The task bar sits on one monitor; another one keeps all its area.
    if (taskBar == nullptr || taskBar->Right <= monitor.Left || taskBar->Left >= monitor.Right ||
        taskBar->Bottom <= monitor.Top || taskBar->Top >= monitor.Bottom) {
        return;
    }
    // A docked bar reaches across exactly one direction of the monitor. A bar that spans both or
    // neither changes nothing.
    const bool spansWidth = taskBar->Left <= monitor.Left && taskBar->Right >= monitor.Right;
    const bool spansHeight = taskBar->Top <= monitor.Top && taskBar->Bottom >= monitor.Bottom;
    const int tw = taskBar->Width(), th = taskBar->Height();
    if (spansWidth && !spansHeight) {
        if (taskBar->Top > monitor.Top) {
            *y = mt + (mh - th - height) / 2;  // along the bottom
        } else {
            *y = mt + th + (mh - th - height) / 2;  // along the top
        }
    } else if (spansHeight && !spansWidth) {
        if (taskBar->Left <= monitor.Left) {
            *x = ml + tw + (mw - tw - width) / 2;  // along the left
        } else {
            *x = ml + (mw - tw - width) / 2;  // along the right
        }
    }
    // A floating or partly covered task bar leaves the whole monitor.
}

// Removes the margin of a centred picture, then divides by the rate. With a 1000 x 600 client, a
// 640 x 480 output and rates of 1.25 the picture is 800 wide, the margin 100, and client x 500
// becomes 320. Points in the margins are not clamped.
void Window_ClientToDrawPoint(int clientX, int clientY, double rateX, double rateY, int centred, int clientWidth,
                              int clientHeight, int outputWidth, int outputHeight, int* x, int* y) {
    rateX = Window_RateOrOne(rateX);
    rateY = Window_RateOrOne(rateY);
    if (centred) {
        clientX -= (clientWidth - Math_DoubleToIntTrunc(outputWidth * rateX)) / 2;
        clientY -= (clientHeight - Math_DoubleToIntTrunc(outputHeight * rateY)) / 2;
    }
    *x = Math_DoubleToIntTrunc(clientX / rateX);
    *y = Math_DoubleToIntTrunc(clientY / rateY);
}

int Window_FilterCharacter(int code, uint32_t now, int newSystem, int composing, uint32_t* lastTime,
                           int* lastCode) {
    // A dropped repeat returns before the time is stored, so the 40 ms count from the last
    // accepted character: with repeats at 0, 30 and 60 ms, only the one at 30 is dropped. The
    // unsigned difference stays right when the clock wraps.
    if (newSystem) {
        if (composing && code >= 0x20) return -1;
        if (code == *lastCode && now - *lastTime < 40) return -1;
    }
    *lastTime = now;
    *lastCode = code;
    // The line feed becomes a carriage return only after the raw code was stored, so the repeat
    // test compares codes as they arrived.
    if (code == 0x0A) return 0x0D;
    if (code >= 0x20) return code;
    switch (code) {
    case 0x01: case 0x03: case 0x08: case 0x09: case 0x0D: case 0x10: case 0x16: case 0x18: case 0x1B:
        return code;
    default:
        return -1;
    }
}

}  // namespace Tovix
