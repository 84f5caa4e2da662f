// The display table (monitors and their display modes) and the choice of the
// display mode used in full screen. The platform back ends fill the table;
// everything here is free of any window system.
#include "TvChar.h"
#include "TvGraphics.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvPlatform.h"
#include "TvWindow.h"

namespace Tovix {

namespace {

SCREEN_SETTINGS& Screen() { return GraphicsState.Screen; }

// Stands for "no such mode": given for an empty mode list, for a bad index and, in kinds 1 to 3,
// when there is no monitor.
constexpr DISPLAY_MODE MISSING_MODE{-1, -1, -1, -1};

DISPLAY_MODE MonitorOwnMode(const DISPLAY_INFO& monitor) {
    return {monitor.Width, monitor.Height, monitor.ColorBits, monitor.RefreshRate};
}

// The product is taken in 64 bits so that large sizes cannot overflow.
int64_t Area(const DISPLAY_MODE& mode) { return int64_t(mode.Width) * mode.Height; }

// The integer factor by which a mode is the screen enlarged, or 0.
int ExactFactor(const DISPLAY_MODE& mode, int screenWidth, int screenHeight) {
    // Sizes of zero or less never match, which also keeps the remainders below from dividing by
    // zero.
    if (screenWidth <= 0 || screenHeight <= 0 || mode.Width <= 0 || mode.Height <= 0) return 0;
    if (mode.Width % screenWidth != 0 || mode.Height % screenHeight != 0) return 0;
    // Both directions must agree: for a 640x480 screen, 1280x960 gives 2 and 2, so 2, while
    // 1280x480 gives 2 and 1, so 0.
    const int factor = mode.Width / screenWidth;
    return factor == mode.Height / screenHeight ? factor : 0;
}

// The first mode with the smallest factor among those a search accepts.
struct FACTOR_SEARCH {
    // Points into the monitor's mode list, so a search must not outlive that list.
    const DISPLAY_MODE* Mode = nullptr;
    int Factor = 0;
    void Offer(const DISPLAY_MODE& mode, int factor) {
        // The strict comparison keeps the earlier of two modes with equal factors.
        if (Mode == nullptr || factor < Factor) {
            Mode = &mode;
            Factor = factor;
        }
    }
};

// Kind 2: a mode that is an exact multiple of the screen; kind 2 stays only
// for a one-to-one mode with the screen's bits and refresh rate. False when
// no mode qualifies.
bool ChooseMultipleMode(const DISPLAY_INFO& monitor, int screenWidth, int screenHeight, int colorBits,
                        int refreshRate, DISPLAY_MODE* chosen, int* kind) {
    // Three searches of rising strictness run in one pass; the strictest one that found a mode
    // wins afterwards.
    FACTOR_SEARCH any, sameBits, sameBitsAndRate;
    for (int i = 0; i < monitor.ModeCount; ++i) {
        const DISPLAY_MODE& mode = monitor.Modes[i];
        const int factor = ExactFactor(mode, screenWidth, screenHeight);
        if (factor == 0) continue;
        any.Offer(mode, factor);
        if (mode.ColorBits != colorBits) continue;
        sameBits.Offer(mode, factor);
        // A refresh rate of 0 means no preference, so a mode of any rate passes.
        if (refreshRate != 0 && mode.RefreshRate != refreshRate) continue;
        sameBitsAndRate.Offer(mode, factor);
        // No factor is smaller than 1, so nothing later in the list could replace this mode in the
        // strictest search.
        if (factor == 1) break;
    }
    // An enlarged match turns into kind 3, because only kind 2 maps positions one to one. A
    // 640x480 screen on a 1280x960 mode has factor 2 and must go through the scaled rectangle.
    if (sameBitsAndRate.Mode != nullptr) {
        *chosen = *sameBitsAndRate.Mode;
        *kind = sameBitsAndRate.Factor == 1 ? 2 : 3;
        return true;
    }
    // Matching bits count for more than a small factor: a mode with the screen's bits at factor 3
    // beats one with other bits at factor 1.
    const FACTOR_SEARCH& best = sameBits.Mode != nullptr ? sameBits : any;
    if (best.Mode == nullptr) return false;
    *chosen = *best.Mode;
    *kind = 3;
    return true;
}

// Kind 3: the largest mode, of the screen's bits unless another is larger.
DISPLAY_MODE ChooseLargestMode(const DISPLAY_INFO& monitor, int colorBits) {
    const DISPLAY_MODE* largest = nullptr;
    const DISPLAY_MODE* largestSameBits = nullptr;
    for (int i = 0; i < monitor.ModeCount; ++i) {
        const DISPLAY_MODE& mode = monitor.Modes[i];
        // Of modes with equal area the first one listed stays.
        if (largest == nullptr || Area(mode) > Area(*largest)) largest = &mode;
        if (mode.ColorBits == colorBits && (largestSameBits == nullptr || Area(mode) > Area(*largestSameBits))) {
            largestSameBits = &mode;
        }
    }
    if (largest == nullptr) return MISSING_MODE;
    // With 16 bits wanted, a 1920x1080 mode of 32 bits beats a 1280x720 mode of 16 bits; if both
    // are 1920x1080, the 16-bit one is returned.
    if (largestSameBits != nullptr && Area(*largest) <= Area(*largestSameBits)) return *largestSameBits;
    return *largest;
}

// The table can exist with a count of 0, and then even the default index 0 is refused.
bool IsDisplayIndex(int index) { return Screen().DisplayTable != nullptr && index >= 0 && index < Screen().DisplayCount; }

}  // namespace

// ---------------------------------------------------------------------------
// Pure choices.

void Graphics_ChooseFullScreenMode(const DISPLAY_INFO& monitor, int kind, int screenWidth, int screenHeight,
                                   int colorBits, int refreshRate, DISPLAY_MODE* chosen, int* currentKind) {
    *currentKind = kind;
    // A kind that cannot be met falls back from 2 to 1 and from 1 to 3. Kind 3 always returns, so
    // the loop makes at most three passes, and *currentKind ends as the kind really used.
    for (;;) {
        switch (*currentKind) {
        case 0:
            *chosen = MonitorOwnMode(monitor);
            return;
        case 1:
            // The monitor's own mode serves only if the screen fits in both directions; otherwise
            // the largest mode is taken.
            if (monitor.Width >= screenWidth && monitor.Height >= screenHeight) {
                *chosen = MonitorOwnMode(monitor);
                return;
            }
            *currentKind = 3;
            break;
        case 2:
            // On failure neither output has been written, so kind 1 starts clean. An 800x600
            // screen on a 1920x1080 monitor without a multiple mode ends here as kind 1.
            if (ChooseMultipleMode(monitor, screenWidth, screenHeight, colorBits, refreshRate, chosen, currentKind)) {
                return;
            }
            *currentKind = 1;
            break;
        case 3:
            *chosen = ChooseLargestMode(monitor, colorBits);
            return;
        default:
            return;  // not a kind: the chosen mode stays
        }
    }
}

// Right and bottom edges are exclusive, so a point on a shared edge belongs to one monitor: with
// spans 0 to 1920 and 1920 to 3840, x = 1920 finds the second. Returns -1 when no monitor holds
// the point.
int Graphics_FindDisplayAtPoint(const DISPLAY_INFO* table, int count, int x, int y) {
    for (int i = 0; i < count; ++i) {
        const DISPLAY_INFO& d = table[i];
        if (x >= d.Left && x < d.Right && y >= d.Top && y < d.Bottom) return i;
    }
    return -1;
}

// Returns 1 when the mode was appended and 0 when it was dropped: too few colour bits, a full
// list, or a mode already there with all four values equal.
int Graphics_AddDisplayMode(DISPLAY_MODE* modes, int* count, int capacity, const DISPLAY_MODE& mode) {
    if (mode.ColorBits <= 15 || *count >= capacity) return 0;
    for (int i = 0; i < *count; ++i) {
        const DISPLAY_MODE& m = modes[i];
        if (m.Width == mode.Width && m.Height == mode.Height && m.ColorBits == mode.ColorBits &&
            m.RefreshRate == mode.RefreshRate) {
            return 0;
        }
    }
    modes[(*count)++] = mode;
    return 1;
}

// The refresh rate is not compared. With accept32 set, a 32-bit mode of the right size also
// counts, whatever colorBits asks for.
int Graphics_HasDisplayMode(const DISPLAY_INFO& monitor, int width, int height, int colorBits, int accept32) {
    for (int i = 0; i < monitor.ModeCount; ++i) {
        const DISPLAY_MODE& m = monitor.Modes[i];
        if (m.Width != width || m.Height != height) continue;
        if (m.ColorBits == colorBits || (accept32 && m.ColorBits == 32)) return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The table.

namespace {

int SetupDisplayInfo() {
    Log_AddFormatUTF16(u"ディスプレイ情報のセットアップ開始");
    if (DisplayPlatform_Setup() != 0) {
        // The back end fails only when the table's memory runs out.
        Log_AddFormatUTF16(u"[エラー]ディスプレイ情報保存用のメモリ確保に失敗しました");
        return -1;
    }
    Log_AddFormatUTF16(u"ディスプレイ情報のセットアップ完了");
    return 0;
}

}  // namespace

// Success is judged by the table pointer, not by the setup's result. As long as the table is null
// each call tries the setup again, so the table is also rebuilt after Graphics_ReleaseDisplayInfo.
int Graphics_EnsureDisplayInfo() {
    if (Screen().DisplayTable == nullptr) SetupDisplayInfo();
    return Screen().DisplayTable != nullptr ? 0 : -1;
}

// The table pointer is simply replaced, so an earlier table must have been released before this is
// called.
int Graphics_AllocateDisplayTable(int monitorCount, int deviceCount) {
    Log_AddFormatUTF16(u"モニターの数：%d  ディスプレイデバイスの数：%d", monitorCount, deviceCount);
    if (monitorCount < 0) monitorCount = 0;
    // At least one record, so that a system reporting no monitor still has a table.
    const size_t records = size_t(monitorCount > 0 ? monitorCount : 1);
    // Zeroed memory leaves each record's Modes null, which Graphics_ReleaseDisplayInfo relies on
    // if the filling stops halfway.
    auto* table = static_cast<DISPLAY_INFO*>(Memory_AllocZeroed(records * sizeof(DISPLAY_INFO), __FILE__, __LINE__));
    if (table == nullptr) return -1;
    Screen().DisplayTable = table;
    // The count stays 0 when no monitor was reported, so the spare record is never handed out by
    // index.
    Screen().DisplayCount = monitorCount;
    Screen().DefaultDisplayIndex = 0;
    return 0;
}

// The capacity is not stored in the record; whoever adds modes must pass the same value to
// Graphics_AddDisplayMode. A capacity of zero or less succeeds with a null list.
int Graphics_AllocateDisplayModes(DISPLAY_INFO* display, int capacity) {
    display->ModeCount = 0;
    display->Modes = nullptr;
    if (capacity <= 0) return 0;
    display->Modes =
        static_cast<DISPLAY_MODE*>(Memory_AllocZeroed(size_t(capacity) * sizeof(DISPLAY_MODE), __FILE__, __LINE__));
    return display->Modes != nullptr ? 0 : -1;
}

void Graphics_LogDisplay(int index, const DISPLAY_INFO& d) {
    // The resolution is logged only when both values are known to be positive.
    if (d.DpiX > 0 && d.DpiY > 0) {
        Log_AddFormatUTF16(u"No.%d  モニター名：%s　%dx%d　%dbit　%dHz  %dx%ddpi", index, d.DeviceName, d.Width,
                           d.Height, d.ColorBits, d.RefreshRate, d.DpiX, d.DpiY);
    } else {
        Log_AddFormatUTF16(u"No.%d  モニター名：%s　%dx%d　%dbit　%dHz", index, d.DeviceName, d.Width, d.Height,
                           d.ColorBits, d.RefreshRate);
    }
}

// The monitor choice itself is not cleared, so it applies again once the table is rebuilt.
// Pointers from Graphics_GetChosenDisplay are dead after this call.
void Graphics_ReleaseDisplayInfo() {
    DISPLAY_INFO* table = Screen().DisplayTable;
    if (table == nullptr) return;
    // The mode lists go first, since their pointers are held in the table.
    for (int i = 0; i < Screen().DisplayCount; ++i) {
        if (table[i].Modes != nullptr) Memory_Free(table[i].Modes);
    }
    Memory_Free(table);
    Screen().DisplayTable = nullptr;
    Screen().DisplayCount = 0;
    Screen().DefaultDisplayIndex = 0;
}

int Graphics_GetDisplayCount() {
    if (Graphics_EnsureDisplayInfo() != 0) return -1;
    return Screen().DisplayCount;
}

// Index -1 asks for the monitor under the mouse cursor. Any failure returns -1 and leaves the
// earlier choice in force.
int Graphics_SelectDisplay(int index) {
    if (Graphics_EnsureDisplayInfo() != 0) return -1;
    if (index == -1) {
        int x = 0, y = 0;
        if (WindowPlatform_GetCursorPos(&x, &y) != 0) return -1;
        index = Graphics_FindDisplayAtPoint(Screen().DisplayTable, Screen().DisplayCount, x, y);
    }
    // A cursor outside every monitor arrives here as -1 and is refused.
    if (!IsDisplayIndex(index)) return -1;
    Screen().DisplayChosen = 1;
    Screen().ChosenDisplayIndex = index;
    return 0;
}

// Returns a pointer into the table, or null when there is no table or it counts no monitors;
// callers must handle null.
const DISPLAY_INFO* Graphics_GetChosenDisplay() {
    if (Graphics_EnsureDisplayInfo() != 0) return nullptr;
    // A choice that no longer names a monitor (the table was built again
    // with fewer) falls back to the default one.
    int index = Screen().DisplayChosen ? Screen().ChosenDisplayIndex : Screen().DefaultDisplayIndex;
    if (!IsDisplayIndex(index)) index = Screen().DefaultDisplayIndex;
    return IsDisplayIndex(index) ? &Screen().DisplayTable[index] : nullptr;
}

int Graphics_GetDisplayModeCount(int displayIndex) {
    if (Graphics_EnsureDisplayInfo() != 0 || !IsDisplayIndex(displayIndex)) return -1;
    return Screen().DisplayTable[displayIndex].ModeCount;
}

// Fills the caller's record and returns the same pointer. A bad monitor or mode index is reported
// by -1 in all four values rather than by null.
DISPLAY_MODE* Graphics_GetDisplayModeEntry(DISPLAY_MODE* mode, int modeIndex, int displayIndex) {
    *mode = MISSING_MODE;
    if (Graphics_EnsureDisplayInfo() != 0 || !IsDisplayIndex(displayIndex)) return mode;
    const DISPLAY_INFO& display = Screen().DisplayTable[displayIndex];
    if (modeIndex >= 0 && modeIndex < display.ModeCount) *mode = display.Modes[modeIndex];
    return mode;
}

// Settles the monitor rectangle, the mode and the effective kind. Graphics_Win_ChangeDisplayMode
// and the position conversions read these results, so this has to run before them.
int Graphics_SelectFullScreenDisplayMode() {
    // One bad dimension replaces both, so that the default keeps its 4:3 shape.
    if (Screen().Width <= 0 || Screen().Height <= 0) {
        Screen().Width = 640;
        Screen().Height = 480;
    }
    const DISPLAY_INFO* monitor = Graphics_GetChosenDisplay();
    int32_t* monitorRect = Screen().MonitorRect;
    monitorRect[0] = monitor != nullptr ? monitor->Left : 0;
    monitorRect[1] = monitor != nullptr ? monitor->Top : 0;
    monitorRect[2] = monitor != nullptr ? monitor->Right : 0;
    monitorRect[3] = monitor != nullptr ? monitor->Bottom : 0;
    if (Screen().ColorBits == 0) Screen().ColorBits = 16;
    const int kind = Screen().FullScreenResolutionKind;
    // The requested kind is stored apart from the current one, so each selection starts again from
    // the request and not from an earlier fallback.
    Screen().CurrentFullScreenKind = kind;
    // An unknown kind leaves the previously chosen mode as it was.
    if (kind < 0 || kind > 3) return 0;
    if (monitor != nullptr) {
        Graphics_ChooseFullScreenMode(*monitor, kind, Screen().Width, Screen().Height, Screen().ColorBits,
                                      Screen().RefreshRate, &Screen().ChosenMode, &Screen().CurrentFullScreenKind);
    } else if (kind == 0) {
        // Without a monitor record, kind 0 takes the desktop's present metrics instead; the other
        // kinds have nothing to choose from.
        DISPLAY_MODE& m = Screen().ChosenMode;
        WindowPlatform_GetDesktopMetrics(&m.Width, &m.Height, &m.ColorBits, &m.RefreshRate, nullptr, nullptr);
    } else {
        Screen().ChosenMode = MISSING_MODE;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Stretching the screen onto the monitor.

void Graphics_ComputeScaleRect(int targetWidth, int targetHeight, int screenWidth, int screenHeight,
                               int32_t rect[4]) {
    if (screenWidth <= 0) screenWidth = 640;
    if (screenHeight <= 0) screenHeight = 480;
    // Tries the full target height first. For 640x480 on 1920x1080 the width is 1440, which fits,
    // and the rectangle becomes 240, 0, 1680, 1080.
    int width = int(int64_t(targetHeight) * screenWidth / screenHeight);
    int height = targetHeight;
    // Too wide, so the full width is used instead. For 640x480 on 1080x1920 the first width is
    // 2560; the height becomes 810 and the rectangle 0, 555, 1080, 1365.
    if (width >= targetWidth) {
        height = int(int64_t(targetWidth) * screenHeight / screenWidth);
        width = targetWidth;
    }
    rect[0] = (targetWidth - width) / 2;
    rect[1] = (targetHeight - height) / 2;
    rect[2] = rect[0] + width;
    rect[3] = rect[1] + height;
}

// Refreshes ScaledRect, relative to the monitor's corner, for the kinds that stretch. Kind 2 is
// one to one and leaves the rectangle alone.
int Graphics_UpdateFullScreenScaleRect() {
    const int kind = Screen().CurrentFullScreenKind;
    if (kind != 0 && kind != 1 && kind != 3) return 0;
    int width, height;
    // In kind 3 the target is the chosen mode's size; in kinds 0 and 1 it is the monitor's own.
    if (kind == 3) {
        width = Screen().ChosenMode.Width;
        height = Screen().ChosenMode.Height;
    } else if (const DISPLAY_INFO* monitor = Graphics_GetChosenDisplay()) {
        width = monitor->Width;
        height = monitor->Height;
    } else {
        WindowPlatform_GetDesktopMetrics(&width, &height, nullptr, nullptr, nullptr, nullptr);
    }
    if (Screen().Width == 0) Screen().Width = 640;
    if (Screen().Height == 0) Screen().Height = 480;
    Graphics_ComputeScaleRect(width, height, Screen().Width, Screen().Height, Screen().ScaledRect);
    return 0;
}

// Either output may be null. An unknown kind returns 0 without writing the outputs, so callers
// should give them values beforehand.
int Graphics_ClientPosToScreenPos(int x, int y, int* screenX, int* screenY) {
    const int kind = Screen().CurrentFullScreenKind;
    if (kind < 0 || kind > 3) return 0;
    const int32_t* monitor = Screen().MonitorRect;
    if (kind == 2) {
        if (screenX != nullptr) *screenX = x - monitor[0];
        if (screenY != nullptr) *screenY = y - monitor[1];
        return 0;
    }
    // Computed anew on each call, so a changed screen size or monitor is taken into account.
    Graphics_UpdateFullScreenScaleRect();
    const int32_t* rect = Screen().ScaledRect;
    const int64_t width = rect[2] - rect[0], height = rect[3] - rect[1];
    // An empty rectangle would make the divisions below divide by zero.
    if (width <= 0 || height <= 0) return -1;
    // With the monitor at 0, a rectangle from 240 to 1680 and a width of 640, x = 960 gives 720 *
    // 640 / 1440 = 320. Points on the side bars are not clamped: x = 0 gives -106.
    if (screenX != nullptr) *screenX = int((int64_t(x) - monitor[0] - rect[0]) * Screen().Width / width);
    if (screenY != nullptr) *screenY = int((int64_t(y) - monitor[1] - rect[1]) * Screen().Height / height);
    return 0;
}

int Graphics_ScreenPosToClientPos(int x, int y, int* clientX, int* clientY) {
    const int kind = Screen().CurrentFullScreenKind;
    if (kind < 0 || kind > 3) return 0;
    if (kind == 2) {
        if (clientX != nullptr) *clientX = x;
        if (clientY != nullptr) *clientY = y;
        return 0;
    }
    Graphics_UpdateFullScreenScaleRect();
    const int32_t* rect = Screen().ScaledRect;
    if (Screen().Width <= 0 || Screen().Height <= 0) return -1;
    // Multiplies before dividing to keep precision, in 64 bits to avoid overflow: with the same
    // rectangle from 240 to 1680, x = 320 gives 320 * 1440 / 640 + 240 = 960.
    if (clientX != nullptr) *clientX = int(int64_t(x) * (rect[2] - rect[0]) / Screen().Width + rect[0]);
    if (clientY != nullptr) *clientY = int(int64_t(y) * (rect[3] - rect[1]) / Screen().Height + rect[1]);
    return 0;
}

// Returns 0 on every path; its effect is a possible change of the screen request. Only 640x480 at
// 16 bits is retried, since some monitors offer that size in 32 bits only.
int Graphics_CheckFullScreenDisplayMode() {
    int accept32 = 0;
    for (;;) {
        const int colorBits = Graphics_QueryColorBits();
        int width, height;
        Graphics_GetRequestedScreenSize(&width, &height);
        Log_AddFormatUTF16(u"設定されている画面設定 %dx%d %dbit color", width, height, colorBits);
        const DISPLAY_INFO* monitor = Graphics_GetChosenDisplay();
        if (monitor != nullptr && Graphics_HasDisplayMode(*monitor, width, height, colorBits, accept32)) return 0;
        Log_AddFormatUTF16(u"対応している画面モードなし");
        // Any other unmatched request is left as it stands.
        if (width != 640 || height != 480 || colorBits != 16) return 0;
        if (!GraphicsState.NoHardwareRequest) {
            // Once 32-bit modes are accepted another miss has nothing left to try.
            if (accept32) return 0;
            accept32 = 1;
        } else {
            // The next pass reads 32 bits, so it either finds a mode or leaves at the test above;
            // the loop cannot run on.
            Graphics_SetScreenMode(640, 480, 32, Screen().RefreshRate);
        }
    }
}

// ---------------------------------------------------------------------------
// The screen request.

int Graphics_SetScreenMode(int width, int height, int colorBits, int refreshRate) {
    // The requested size is kept apart because Graphics_SelectFullScreenDisplayMode may put
    // defaults into Width and Height. Values are stored unchecked; the readers supply the
    // defaults.
    Screen().Width = Screen().RequestedWidth = width;
    Screen().Height = Screen().RequestedHeight = height;
    Screen().ColorBits = colorBits;
    Screen().RefreshRate = refreshRate;
    return 0;
}

int Graphics_QueryColorBits() { return Screen().ColorBits != 0 ? Screen().ColorBits : 16; }

int Graphics_GetRequestedScreenSize(int* width, int* height) {
    // Both dimensions must be positive or both defaults apply: a request of 800x0 reads back as
    // 640x480.
    const bool set = Screen().RequestedWidth > 0 && Screen().RequestedHeight > 0;
    if (width != nullptr) *width = set ? Screen().RequestedWidth : 640;
    if (height != nullptr) *height = set ? Screen().RequestedHeight : 480;
    return 0;
}

// Sets the current kind too, so that it holds until the next mode selection, which may move it by
// fallback.
int Graphics_SetFullScreenResolutionKind(int kind) {
    Screen().FullScreenResolutionKind = kind;
    Screen().CurrentFullScreenKind = kind;
    return 0;
}

// Gives the kind in effect after fallbacks, which can differ from the one requested.
int Graphics_GetFullScreenResolutionMode() { return Screen().CurrentFullScreenKind; }

int Graphics_ChangeScreenMode(int, int, int, int, int, int) { return 0; }

int Graphics_QueryScreenState(int* width, int* height, int* colorBits) {
    Graphics_GetRequestedScreenSize(width, height);
    if (colorBits != nullptr) *colorBits = Graphics_QueryColorBits();
    return 0;
}

int Graphics_SetBackgroundColor(int red, int green, int blue) {
    Screen().BackgroundColorSet = 1;
    Screen().BackgroundRed = red;
    Screen().BackgroundGreen = green;
    Screen().BackgroundBlue = blue;
    return 0;
}

// Uses the mode left by Graphics_SelectFullScreenDisplayMode, which must therefore have run first.
int Graphics_Win_ChangeDisplayMode() { return GraphicsPlatform_ChangeDisplayMode(Screen().ChosenMode); }

}  // namespace Tovix
