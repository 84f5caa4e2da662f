// The display table (monitors and their display modes) and the choice of the
// display mode used in full screen. The platform back ends fill the table;
// everything here is free of any window system.
#include "TvChar.h"
#include "TvFont.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvGraphicsShared.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvPlatform.h"
#include "TvSystem.h"
#include "TvWindow.h"

namespace Tovix {

namespace {

using GraphicsShared::Screen;

// All four fields are -1, which no usable mode has, so a caller can recognise the missing case by
// any of them. It is the answer for a monitor with no modes, for an index out of range, and for a
// full screen request without a monitor.
constexpr DISPLAY_MODE MISSING_MODE{-1, -1, -1, -1};

DISPLAY_MODE MonitorOwnMode(const DISPLAY_INFO& monitor) {
    return {monitor.Width, monitor.Height, monitor.ColorBits, monitor.RefreshRate};
}

// Widened before the multiplication, so the product of two large sizes cannot overflow an int.
int64_t Area(const DISPLAY_MODE& mode) { return int64_t(mode.Width) * mode.Height; }

// The integer factor by which a mode is the screen enlarged, or 0.
int ExactFactor(const DISPLAY_MODE& mode, int screenWidth, int screenHeight) {
    // Sizes of zero or below are refused before anything else, since the remainders on the next
    // line would otherwise divide by zero.
    if (screenWidth <= 0 || screenHeight <= 0 || mode.Width <= 0 || mode.Height <= 0) return 0;
    if (mode.Width % screenWidth != 0 || mode.Height % screenHeight != 0) return 0;
    // Both axes must give the same factor, or the picture would be distorted. For a 640x480
    // screen, 1280x960 gives 2 and 2, so the answer is 2; 1920x960 gives 3 and 2, so the answer is
    // 0.
    const int factor = mode.Width / screenWidth;
    return factor == mode.Height / screenHeight ? factor : 0;
}

// The first mode with the smallest factor among those a search accepts.
struct FACTOR_SEARCH {
    // Points into the monitor's own mode list and is good only while that list lives. The mode is
    // therefore copied out before the search goes out of scope.
    const DISPLAY_MODE* Mode = nullptr;
    int Factor = 0;
    void Offer(const DISPLAY_MODE& mode, int factor) {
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
    // Three searches share one pass, from loosest to strictest, and a mode reaches a stricter one
    // only after passing the looser. For a 640x480 16-bit screen with refresh rate 0 and the modes
    // 640x480 32-bit and 1280x960 16-bit, "any" holds the first with factor 1, while the other two
    // hold the second with factor 2. The second mode is chosen, and the kind becomes 3.
    FACTOR_SEARCH any, sameBits, sameBitsAndRate;
    for (int i = 0; i < monitor.ModeCount; ++i) {
        const DISPLAY_MODE& mode = monitor.Modes[i];
        const int factor = ExactFactor(mode, screenWidth, screenHeight);
        if (factor == 0) continue;
        any.Offer(mode, factor);
        if (mode.ColorBits != colorBits) continue;
        sameBits.Offer(mode, factor);
        // A refresh rate of 0 means no preference, so every rate passes.
        if (refreshRate != 0 && mode.RefreshRate != refreshRate) continue;
        sameBitsAndRate.Offer(mode, factor);
        // Nothing later can beat factor 1 in the strictest search, and that search is the first
        // one consulted below, so the rest of the list need not be read.
        if (factor == 1) break;
    }
    if (sameBitsAndRate.Mode != nullptr) {
        *chosen = *sameBitsAndRate.Mode;
        *kind = sameBitsAndRate.Factor == 1 ? 2 : 3;
        return true;
    }
    // Matching bits count for more than a small factor: a 16-bit mode at factor 3 wins over a
    // 32-bit one at factor 1 when the screen has 16 bits. The kind becomes 3 here even at factor
    // 1, because bits or refresh rate differ from the screen's.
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
        // The strict comparison keeps the earliest of several modes with equal area, so the order
        // of the list decides ties.
        if (largest == nullptr || Area(mode) > Area(*largest)) largest = &mode;
        if (mode.ColorBits == colorBits && (largestSameBits == nullptr || Area(mode) > Area(*largestSameBits))) {
            largestSameBits = &mode;
        }
    }
    if (largest == nullptr) return MISSING_MODE;
    // The matching mode can at best equal the largest, so this is a test for a tie. With 1920x1080
    // offered in 16 and 32 bits, a 16-bit screen gets the 16-bit one; if the 16-bit modes end at
    // 1280x720, it gets 1920x1080 in 32 bits.
    if (largestSameBits != nullptr && Area(*largest) <= Area(*largestSameBits)) return *largestSameBits;
    return *largest;
}

// The bound is the number of monitors and not of records allocated, so the spare record kept for a
// system without monitors cannot be reached through an index.
bool IsDisplayIndex(int index) { return Screen().DisplayTable != nullptr && index >= 0 && index < Screen().DisplayCount; }

}  // namespace

// ---------------------------------------------------------------------------
// Pure choices.

void Graphics_ChooseFullScreenMode(const DISPLAY_INFO& monitor, int kind, int screenWidth, int screenHeight,
                                   int colorBits, int refreshRate, DISPLAY_MODE* chosen, int* currentKind) {
    *currentKind = kind;
    // The kinds fall back in one direction, 2 to 1 to 3, and kind 3 returns at once, so the loop
    // ends after three passes at the latest. An 800x600 screen on a 1920x1080 monitor without an
    // exact multiple starts at kind 2, fits at kind 1, and leaves with the monitor's own mode and
    // a current kind of 1.
    for (;;) {
        switch (*currentKind) {
        case 0:
            *chosen = MonitorOwnMode(monitor);
            return;
        case 1:
            if (monitor.Width >= screenWidth && monitor.Height >= screenHeight) {
                *chosen = MonitorOwnMode(monitor);
                return;
            }
            *currentKind = 3;
            break;
        case 2:
            // On success this may itself turn the current kind into 3. On failure it has written
            // neither output, so the next kind starts clean.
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

// Right and bottom edges lie outside the monitor, so neighbours do not overlap: with one monitor
// from 0 to 1920 and the next from 1920 to 3840, x = 1920 belongs to the second. A point on no
// monitor gives -1, which the index check of the callers refuses.
int Graphics_FindDisplayAtPoint(const DISPLAY_INFO* table, int count, int x, int y) {
    for (int i = 0; i < count; ++i) {
        const DISPLAY_INFO& d = table[i];
        if (x >= d.Left && x < d.Right && y >= d.Top && y < d.Bottom) return i;
    }
    return -1;
}

// Returns 1 only when the mode was appended. A depth of 15 bits or less, a full list and an exact
// duplicate all give 0 and leave the list as it was, so the count always matches the distinct
// modes stored and stays within the capacity.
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
// counts, whatever depth was asked for.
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

// Builds the table on first use, and again after a release. Success is judged by whether a table
// is there, so the queries below can call this first and then read the table without a null check
// of their own.
int Graphics_EnsureDisplayInfo() {
    if (Screen().DisplayTable == nullptr) SetupDisplayInfo();
    return Screen().DisplayTable != nullptr ? 0 : -1;
}

// The table pointer doubles as the sign that the setup has run. With 0 monitors one record is
// allocated but the count stays 0; a null table instead would make every later query run the setup
// again. The records start zeroed, so their mode lists are null until filled, which the release
// relies on.
int Graphics_AllocateDisplayTable(int monitorCount, int deviceCount) {
    Log_AddFormatUTF16(u"モニターの数：%d  ディスプレイデバイスの数：%d", monitorCount, deviceCount);
    if (monitorCount < 0) monitorCount = 0;
    // At least one record, so that a system reporting no monitor still has a table.
    const size_t records = size_t(monitorCount > 0 ? monitorCount : 1);
    auto* table = static_cast<DISPLAY_INFO*>(Memory_AllocZeroed(records * sizeof(DISPLAY_INFO), __FILE__, __LINE__));
    if (table == nullptr) return -1;
    Screen().DisplayTable = table;
    Screen().DisplayCount = monitorCount;
    Screen().DefaultDisplayIndex = 0;
    return 0;
}

// The count starts at 0 and the list at null before anything can fail, so a monitor whose
// allocation failed simply has no modes. A capacity of 0 or less is a success with an empty list.
int Graphics_AllocateDisplayModes(DISPLAY_INFO* display, int capacity) {
    display->ModeCount = 0;
    display->Modes = nullptr;
    if (capacity <= 0) return 0;
    display->Modes =
        static_cast<DISPLAY_MODE*>(Memory_AllocZeroed(size_t(capacity) * sizeof(DISPLAY_MODE), __FILE__, __LINE__));
    return display->Modes != nullptr ? 0 : -1;
}

void Graphics_LogDisplay(int index, const DISPLAY_INFO& d) {
    // The resolution in dots per inch is logged only when both axes hold a positive value.
    if (d.DpiX > 0 && d.DpiY > 0) {
        Log_AddFormatUTF16(u"No.%d  モニター名：%s　%dx%d　%dbit　%dHz  %dx%ddpi", index, d.DeviceName, d.Width,
                           d.Height, d.ColorBits, d.RefreshRate, d.DpiX, d.DpiY);
    } else {
        Log_AddFormatUTF16(u"No.%d  モニター名：%s　%dx%d　%dbit　%dHz", index, d.DeviceName, d.Width, d.Height,
                           d.ColorBits, d.RefreshRate);
    }
}

// The mode lists go first, since the only pointers to them lie inside the table. Clearing the
// table pointer makes a second call do nothing and lets the next query build a new table. The
// chosen index is left alone, so a choice outlives the rebuild.
void Graphics_ReleaseDisplayInfo() {
    DISPLAY_INFO* table = Screen().DisplayTable;
    if (table == nullptr) return;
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

// An index of -1 asks for the monitor under the cursor. Every failure returns before the two
// assignments at the end, so an earlier choice stays in force.
int Graphics_SelectDisplay(int index) {
    if (Graphics_EnsureDisplayInfo() != 0) return -1;
    if (index == -1) {
        int x = 0, y = 0;
        if (WindowPlatform_GetCursorPos(&x, &y) != 0) return -1;
        index = Graphics_FindDisplayAtPoint(Screen().DisplayTable, Screen().DisplayCount, x, y);
    }
    if (!IsDisplayIndex(index)) return -1;
    Screen().DisplayChosen = 1;
    Screen().ChosenDisplayIndex = index;
    return 0;
}

const DISPLAY_INFO* Graphics_GetChosenDisplay() {
    if (Graphics_EnsureDisplayInfo() != 0) return nullptr;
    // A choice that no longer names a monitor (the table was built again
    // with fewer) falls back to the default one.
    int index = Screen().DisplayChosen ? Screen().ChosenDisplayIndex : Screen().DefaultDisplayIndex;
    // The default index is checked as well, because with 0 monitors even index 0 names nothing.
    // Callers must be ready for a null result.
    if (!IsDisplayIndex(index)) index = Screen().DefaultDisplayIndex;
    return IsDisplayIndex(index) ? &Screen().DisplayTable[index] : nullptr;
}

int Graphics_GetDisplayModeCount(int displayIndex) {
    if (Graphics_EnsureDisplayInfo() != 0 || !IsDisplayIndex(displayIndex)) return -1;
    return Screen().DisplayTable[displayIndex].ModeCount;
}

// Hands back the pointer it was given, so the result can be used directly. A bad monitor or mode
// index shows only in the -1 fields, not in a null pointer.
DISPLAY_MODE* Graphics_GetDisplayModeEntry(DISPLAY_MODE* mode, int modeIndex, int displayIndex) {
    *mode = MISSING_MODE;
    if (Graphics_EnsureDisplayInfo() != 0 || !IsDisplayIndex(displayIndex)) return mode;
    const DISPLAY_INFO& display = Screen().DisplayTable[displayIndex];
    if (modeIndex >= 0 && modeIndex < display.ModeCount) *mode = display.Modes[modeIndex];
    return mode;
}

// Prepares what full screen needs from the settings: the monitor's rectangle, the chosen mode and
// the kind really in force. The position conversions and the scaling read these later, so this has
// to run before them.
int Graphics_SelectFullScreenDisplayMode() {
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
    // The current kind starts as the requested one and may be changed by the choice below. The
    // request itself is kept apart, so the next mode change starts again from what was asked.
    Screen().CurrentFullScreenKind = kind;
    if (kind < 0 || kind > 3) return 0;
    if (monitor != nullptr) {
        Graphics_ChooseFullScreenMode(*monitor, kind, Screen().Width, Screen().Height, Screen().ColorBits,
                                      Screen().RefreshRate, &Screen().ChosenMode, &Screen().CurrentFullScreenKind);
    } else if (kind == 0) {
        // Without a monitor record only kind 0 can be answered, from the desktop's own metrics.
        // The other kinds get the missing mode, whose depth of -1 then fails the depth test of the
        // display mode change.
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
    // Fits the screen to the full height first and turns to the full width if that is too wide,
    // then centres the result. A 640x480 screen on 1920x1080 gets width 1440 and the rectangle
    // 240, 0, 1680, 1080. On 1080x1920 the width would be 2560, so it becomes 1080 with height
    // 810, giving 0, 555, 1080, 1365. The products are taken in 64 bits to avoid overflow.
    int width = int(int64_t(targetHeight) * screenWidth / screenHeight);
    int height = targetHeight;
    if (width >= targetWidth) {
        height = int(int64_t(targetWidth) * screenHeight / screenWidth);
        width = targetWidth;
    }
    rect[0] = (targetWidth - width) / 2;
    rect[1] = (targetHeight - height) / 2;
    rect[2] = rect[0] + width;
    rect[3] = rect[1] + height;
}

int Graphics_UpdateFullScreenScaleRect() {
    const int kind = Screen().CurrentFullScreenKind;
    // Kind 2 shows the screen one to one and needs no rectangle, so the stored one is left
    // untouched.
    if (kind != 0 && kind != 1 && kind != 3) return 0;
    int width, height;
    // Kind 3 switches the monitor to the chosen mode, so that mode's size is the area to fill.
    // Kinds 0 and 1 fill the monitor at its own size.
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

int Graphics_ClientPosToScreenPos(int x, int y, int* screenX, int* screenY) {
    const int kind = Screen().CurrentFullScreenKind;
    if (kind < 0 || kind > 3) return 0;
    const int32_t* monitor = Screen().MonitorRect;
    if (kind == 2) {
        if (screenX != nullptr) *screenX = x - monitor[0];
        if (screenY != nullptr) *screenY = y - monitor[1];
        return 0;
    }
    // The rectangle is worked out anew on each conversion, so a change of monitor, mode or screen
    // size since the last call is taken into account.
    Graphics_UpdateFullScreenScaleRect();
    const int32_t* rect = Screen().ScaledRect;
    const int64_t width = rect[2] - rect[0], height = rect[3] - rect[1];
    // An empty rectangle would make the divisions below divide by zero.
    if (width <= 0 || height <= 0) return -1;
    // Takes off the monitor's origin, then the border, and scales last. With the monitor at 0, a
    // rectangle from 240 to 1680 and a 640 wide screen, x = 960 becomes 720 * 640 / 1440 = 320.
    // Points on the borders are not clamped: x = 0 gives -106.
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
    // Scales first and adds the border after, the reverse of the conversion above: 320 on a 640
    // wide screen becomes 320 * 1440 / 640 + 240 = 960.
    if (clientX != nullptr) *clientX = int(int64_t(x) * (rect[2] - rect[0]) / Screen().Width + rect[0]);
    if (clientY != nullptr) *clientY = int(int64_t(y) * (rect[3] - rect[1]) / Screen().Height + rect[1]);
    return 0;
}

int Graphics_CheckFullScreenDisplayMode() {
    int accept32 = 0;
    for (;;) {
        // Size and depth are read again on each pass, because the pass before may have set a new
        // screen mode.
        const int colorBits = Graphics_QueryColorBits();
        int width, height;
        Graphics_GetRequestedScreenSize(&width, &height);
        Log_AddFormatUTF16(u"設定されている画面設定 %dx%d %dbit color", width, height, colorBits);
        const DISPLAY_INFO* monitor = Graphics_GetChosenDisplay();
        if (monitor != nullptr && Graphics_HasDisplayMode(*monitor, width, height, colorBits, accept32)) return 0;
        Log_AddFormatUTF16(u"対応している画面モードなし");
        // Only the 640x480 16-bit setting has a substitute to try. Any other unsupported setting
        // is logged and left as it is, and the result is 0 in either case.
        if (width != 640 || height != 480 || colorBits != 16) return 0;
        if (!GraphicsState.NoHardwareRequest) {
            // Once 32-bit modes are accepted another miss has nothing left to try.
            if (accept32) return 0;
            accept32 = 1;
        } else {
            // Once 32 bits are stored, the next pass ends at the latest at the test for 16 bits
            // above.
            Graphics_SetScreenMode(640, 480, 32, Screen().RefreshRate);
        }
    }
}

// ---------------------------------------------------------------------------
// The screen mode.

namespace {

constexpr int DEFAULT_WIDTH = 640, DEFAULT_HEIGHT = 480;
constexpr int ERROR_UNSUPPORTED_COLOR_MODE = 0x1020003;
constexpr int ERROR_DISPLAY_MODE_CHANGE = 0x1020004;

bool LibraryRunning() { return LibraryState.Initialised || LibraryState.Initialising; }

// The default font's settings across a mode change: the restart ends the
// font system, whose start would otherwise make the default font again from
// the factory settings.
struct SAVED_DEFAULT_FONT {
    // Stays false until every setting has been read, so a partly filled record is never restored.
    bool Saved = false;
    char16_t Name[FONT_NAME_UNITS] = {};
    int Size = -1, Thickness = -1, Type = -1, CharSet = 0, EdgeSize = -1, Italic = 0, Spacing = 0;
};

// The built-in fallback font stands in for a face that could not be had; it
// is not a setting to carry over (the font system's own reset skips it too).
SAVED_DEFAULT_FONT SaveDefaultFont() {
    SAVED_DEFAULT_FONT font;
    if (!GraphicsState.Started) return font;
    const int handle = Font_GetDefaultHandle();
    if (!Font_IsValidHandle(handle) || Font_IsDefaultFallback()) return font;
    if (Font_GetInfo(font.Name, &font.Size, &font.Thickness, handle, &font.Type, &font.CharSet, &font.EdgeSize,
                     &font.Italic) != 0)
        return font;
    font.Spacing = Font_GetSpacing(handle);
    font.Saved = true;
    return font;
}

void RestoreDefaultFont(const SAVED_DEFAULT_FONT& font) {
    if (!font.Saved) return;
    Font_SetDefaultState(font.Name, font.Size, font.Thickness, font.Type, font.CharSet, font.EdgeSize, font.Italic);
    Font_SetDefaultSpacing(font.Spacing);
}

// The mode that a start-up uses: size, bits, refresh and the kind of the
// software images.
void StoreMode(int width, int height, int colorBits, int refreshRate) {
    // The current kind goes back to the requested one here, so a fall-back made for the previous
    // mode does not carry over into the next start-up.
    Graphics_SetMainScreenSize(width, height);
    Screen().CurrentFullScreenKind = Screen().FullScreenResolutionKind;
    Screen().RefreshRate = refreshRate;
    Screen().ColorBits = colorBits;
    MemImg_SetDefaultKind(colorBits == 32 ? 1 : 0);
}

struct SCREEN_MODE {
    int Width, Height, ColorBits, RefreshRate;
};

// The start-up at a new mode, then the fall-backs in their order.
bool StartAtModeOrFallBack(const SCREEN_MODE& asked, const SCREEN_MODE& previous) {
    // True means that graphics started in some mode, not necessarily the one asked for. The caller
    // has to compare the stored screen settings to learn which.
    if (Graphics_StartUp() == 0) return true;
    if (asked.Width == 320 && asked.Height == 240) {
        // For 320x240 the first substitute is 640x480 with the depth and refresh rate that were
        // asked for, so only the size is replaced before the general fall-backs begin.
        Screen().Width = Screen().RequestedWidth = DEFAULT_WIDTH;
        Screen().Height = Screen().RequestedHeight = DEFAULT_HEIGHT;
        Math_SetProjectionScreenSize(DEFAULT_WIDTH, DEFAULT_HEIGHT);
        if (Graphics_StartUp() == 0) return true;
    }
    // The mode that worked before comes first, then 640x480 in 16 bits, then in 32 bits, both
    // without a refresh rate. Each is stored in full before its attempt, so the settings describe
    // the mode that finally started.
    const SCREEN_MODE fallBacks[] = {previous, {DEFAULT_WIDTH, DEFAULT_HEIGHT, 16, 0}, {DEFAULT_WIDTH, DEFAULT_HEIGHT, 32, 0}};
    for (const SCREEN_MODE& mode : fallBacks) {
        StoreMode(mode.Width, mode.Height, mode.ColorBits, mode.RefreshRate);
        if (Graphics_StartUp() == 0) return true;
    }
    return false;
}

// The restart leaves the stored draw settings to be applied again: target 0 is set from its stored
// values, while with hardware in use the further targets are emptied, both in the settings and on
// the device.
void ResetRenderTargets() {
    DRAW_SETTINGS& d = GraphicsState.Draw;
    Graphics_SetRenderTarget(0, d.RenderTargets[0], d.RenderTargetSurfaces[0], d.RenderTargetMips[0]);
    if (!GraphicsState.HardwareInUse) return;
    for (int i = 1; i < GRAPHICS_RENDER_TARGETS; ++i) {
        d.RenderTargets[i] = -1;
        d.RenderTargetSurfaces[i] = 0;
        d.RenderTargetMips[i] = 0;
        Graphics_Hw_UpdateAlphaTargetFlag();
        Graphics_Hw_SetRenderTarget(i, -1, 0, 0);
    }
}

}  // namespace

int Graphics_SetMainScreenSize(int width, int height) {
    Screen().Width = width;
    Screen().Height = height;
    // A size of 0 is stored unchanged as the sign that none is set, while the requested size gets
    // the default. The projection therefore never receives a 0.
    Screen().RequestedWidth = width != 0 ? width : DEFAULT_WIDTH;
    Screen().RequestedHeight = height != 0 ? height : DEFAULT_HEIGHT;
    Math_SetProjectionScreenSize(Screen().RequestedWidth, Screen().RequestedHeight);
    return 0;
}

// Gives 0 when the asked mode is in force, -2 when the change ended in the default mode instead,
// and -1 for a refused argument or another failure. The 320x240 emulation replaces the size before
// it is checked, so the caller's size does not matter then.
int Graphics_SetScreenMode(int width, int height, int colorBits, int refreshRate) {
    if (Screen().Emulation320x240) {
        width = 320;
        height = 240;
    } else if (width <= 0 || height <= 0) {
        return -1;
    }
    if (colorBits == 0) colorBits = 16;
    if (colorBits != 8 && colorBits != 16 && colorBits != 32) return -1;
    // Before the library is initialised there is nothing to restart, so the mode is only stored
    // for the start-up to use.
    if (!LibraryState.Initialised) {
        Graphics_SetMainScreenSize(width, height);
        Screen().RefreshRate = refreshRate;
        Screen().ColorBits = colorBits;
        MemImg_SetDefaultKind(colorBits == 32 ? 1 : 0);
        return 0;
    }
    // The outcome is judged by comparing the settings before and after, since a change that fell
    // back to another mode also reports success.
    const SCREEN_MODE before{Screen().Width, Screen().Height, Screen().ColorBits, Screen().RefreshRate};
    Graphics_ChangeScreenMode(width, height, colorBits, 0, refreshRate, 0);
    const bool fullScreenKind = Graphics_IsFullScreenWithModeChange() != 0;
    if (Screen().Width == width && Screen().Height == height) {
        // With a full screen mode change the size alone decides, because the display mode change
        // may have given up the refresh rate on its own.
        if (fullScreenKind) return 0;
        if (Screen().ColorBits == colorBits && Screen().RefreshRate == refreshRate) return 0;
    }
    const bool unchanged = Screen().Width == before.Width && Screen().Height == before.Height &&
                           Screen().ColorBits == before.ColorBits && Screen().RefreshRate == before.RefreshRate;
    if (unchanged || Screen().Width != DEFAULT_WIDTH || Screen().Height != DEFAULT_HEIGHT) return -1;
    // Going from 800x600 to 1024x768 and ending at 640x480 in 16 bits with rate 0 gives -2. Ending
    // back at 800x600 counts as unchanged and gives -1.
    if (fullScreenKind || (Screen().ColorBits == 16 && Screen().RefreshRate == 0)) return -2;
    return -1;
}

// An argument of -1 keeps the current value. The flag ModeChanging is raised for the whole change
// and must be lowered on every way out, as each return below does.
int Graphics_ChangeScreenMode(int width, int height, int colorBits, int force, int refreshRate, int forceAgain) {
    Screen().ModeChanging = 1;
    Graphics_Hw_FlushVertexBatch(0);
    if (width == -1) width = Screen().Width;
    if (height == -1) height = Screen().Height;
    if (colorBits == -1) colorBits = Screen().ColorBits;
    if (refreshRate == -1) refreshRate = Screen().RefreshRate;
    // The same mode again costs nothing unless one of the force flags is set. A new full screen
    // kind uses this: it passes -1 throughout with forceAgain, to restart at an unchanged size.
    if (width == Screen().Width && height == Screen().Height && colorBits == Screen().ColorBits &&
        refreshRate == Screen().RefreshRate && !force && !forceAgain) {
        Screen().ModeChanging = 0;
        return 0;
    }
    Log_AddTextUTF16(u"画面モード変更処理を開始します\n");
    // Must be read before the shutdown below, which takes the font with it.
    const SAVED_DEFAULT_FONT defaultFont = SaveDefaultFont();
    const SCREEN_MODE previous{Screen().Width, Screen().Height, Screen().ColorBits, Screen().RefreshRate};
    Screen().WidthBeforeChange = previous.Width;
    Screen().HeightBeforeChange = previous.Height;
    if (!LibraryRunning()) {
        Screen().ModeChanging = 0;
        return 0;
    }
    // The order matters: graphics end under the old settings, then the new mode and the saved font
    // settings are stored, and only then does the start-up read them.
    if (GraphicsState.Started) Graphics_ShutDown();
    StoreMode(width, height, colorBits, refreshRate);
    RestoreDefaultFont(defaultFont);
    if (!StartAtModeOrFallBack(SCREEN_MODE{width, height, colorBits, refreshRate}, previous)) {
        Log_AddTextUTF16(u"予期せぬ画面モード変更不能現象が起きました2\n");
        Screen().ModeChanging = 0;
        return -1;
    }
    if (Window_GetWindowModeFlag() || Screen().CurrentFullScreenKind == 0) Window_ApplyStyle(1);
    Log_AddTextUTF16(u"画面モード変更処理は正常に終了しました\n");
    System_PumpMessagesCore();
    ResetRenderTargets();
    Screen().ModeChanging = 0;
    return 0;
}

// A depth of 0 means not set yet and reads as 16, the same default that setting a screen mode
// applies.
int Graphics_QueryColorBits() { return Screen().ColorBits != 0 ? Screen().ColorBits : 16; }

int Graphics_GetRequestedScreenSize(int* width, int* height) {
    // The two sizes are used together or not at all, so a half-set size cannot mix with a default.
    const bool set = Screen().RequestedWidth > 0 && Screen().RequestedHeight > 0;
    if (width != nullptr) *width = set ? Screen().RequestedWidth : DEFAULT_WIDTH;
    if (height != nullptr) *height = set ? Screen().RequestedHeight : DEFAULT_HEIGHT;
    return 0;
}

// The screen size; before a mode is set, the size that will be asked for.
int Graphics_QueryScreenState(int* width, int* height, int* colorBits) {
    if (Screen().Width > 0 && Screen().Height > 0) {
        if (width != nullptr) *width = Screen().Width;
        if (height != nullptr) *height = Screen().Height;
    } else {
        Graphics_GetRequestedScreenSize(width, height);
    }
    if (colorBits != nullptr) *colorBits = Graphics_QueryColorBits();
    return 0;
}

int Graphics_SetEmulation320x240(int flag) {
    if (LibraryState.Initialised) return -1;
    // The flag has to be set before the call below, which reads it to put 320x240 in place of its
    // size arguments.
    Screen().Emulation320x240 = flag;
    if (flag) {
        Graphics_SetScreenMode(320, 240, Screen().ColorBits, Screen().RefreshRate);
        Graphics_SetFullScreenScalingFilter(1, 0);
    }
    return 0;
}

int Graphics_SetFullScreenResolutionKind(int kind) {
    if (kind == Screen().FullScreenResolutionKind) return 0;
    Screen().FullScreenResolutionKind = kind;
    Screen().CurrentFullScreenKind = kind;
    // In window mode, or before the window exists, the new kind is only stored. In full screen the
    // window is restyled and graphics restart so that it takes effect at once.
    if (!Window_GetWindowModeFlag() && WindowState.MainWindow != nullptr) {
        Window_ApplyStyle(1);
        Graphics_ChangeScreenMode(-1, -1, -1, 0, -1, 1);
    }
    return 0;
}

int Graphics_GetFullScreenResolutionMode() { return Screen().CurrentFullScreenKind; }

// Kind 0 keeps the monitor's own mode, so it does not count as a mode change even in full screen.
int Graphics_IsFullScreenWithModeChange() {
    return !Window_GetWindowModeFlag() && Screen().CurrentFullScreenKind != 0 ? 1 : 0;
}

int Graphics_SetFullScreenScalingFilter(int kind, int param) {
    Screen().ScalingFilter = kind;
    Screen().ScalingFilterParam = param;
    return 0;
}

int Graphics_SetBackgroundColor(int red, int green, int blue) {
    Screen().BackgroundColorSet = 1;
    Screen().BackgroundRed = red;
    Screen().BackgroundGreen = green;
    Screen().BackgroundBlue = blue;
    return 0;
}

int Graphics_Win_ChangeDisplayMode() {
    Log_AddFormatUTF16(u"画面モードの変更処理を開始します %u x %u  %u bit ", unsigned(Screen().Width),
                       unsigned(Screen().Height), unsigned(Screen().ColorBits));
    // Fills the chosen mode that the depth test and the request below read.
    Graphics_SelectFullScreenDisplayMode();
    const int chosenBits = Screen().ChosenMode.ColorBits;
    if (chosenBits != 16 && chosenBits != 32) {
        Log_AddTextUTF16(u"失敗しました\n");
        Log_AddTextWithErrorCode(ERROR_UNSUPPORTED_COLOR_MODE, u"Tovixが対応していない画面カラーモードが指定されました\n");
        return -1;
    }
    Log_AddTextUTF16(u"画面解像度を変更します... ");
    // Only the size comes from the chosen mode; depth and refresh rate are the screen's own
    // settings.
    DISPLAY_MODE mode{Screen().ChosenMode.Width, Screen().ChosenMode.Height, Screen().ColorBits, Screen().RefreshRate};
    bool changed = GraphicsPlatform_ChangeDisplayMode(mode) == 0;
    if (!changed && mode.RefreshRate != 0) {
        // Again without the refresh rate, which is then given up.
        mode.RefreshRate = 0;
        Screen().RefreshRate = 0;
        changed = GraphicsPlatform_ChangeDisplayMode(mode) == 0;
    }
    if (!changed && GraphicsState.NoHardwareRequest) {
        // The 32 bits go into the request only, and the screen's stored depth stays as it was.
        mode.ColorBits = 32;
        changed = GraphicsPlatform_ChangeDisplayMode(mode) == 0;
    }
    if (!changed) {
        Log_AddTextWithErrorCode(ERROR_DISPLAY_MODE_CHANGE, u"画面モードの変更に失敗しました\n");
        return -1;
    }
    // Set only after a success, so the restore below acts only when there is a change to undo.
    GraphicsState.DisplayModeChanged = 1;
    Log_AddTextUTF16(u"成功しました\n");
    GraphicsState.DisplayClearCountdown = GRAPHICS_DISPLAY_CLEAR_PRESENTS;
    return 0;
}

void Graphics_Win_RestoreChangedDisplayMode() {
    if (!GraphicsState.DisplayModeChanged) return;
    // Cleared first, so a second call does nothing.
    GraphicsState.DisplayModeChanged = 0;
    GraphicsPlatform_RestoreDisplayMode();
}

// The table is built on the first call and lives as long as the program, so callers keep the
// pointer without owning it. Entries 0 to 2 are 16-bit: masks of 5, 6 and 5 bits, then two with 5
// bits each, leaving the lowest or the highest bit unused. Entries 3 and 4 are 32-bit and differ
// in the exchanged first and third masks. Other indexes give null.
const PIXEL_FORMAT* Graphics_GetStandardColorFormat(int index) {
    static PIXEL_FORMAT formats[5];
    static bool built = false;
    if (!built) {
        PixelFormat_Setup(&formats[0], 16, 0xF800, 0x07E0, 0x001F, 0, 0, 0, 0);
        PixelFormat_Setup(&formats[1], 16, 0xF800, 0x07C0, 0x003E, 0, 0, 0, 0);
        PixelFormat_Setup(&formats[2], 16, 0x7C00, 0x03E0, 0x001F, 0, 0, 0, 0);
        PixelFormat_Setup(&formats[3], 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0, 0, 0, 0);
        PixelFormat_Setup(&formats[4], 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, 0, 0, 0);
        built = true;
    }
    return index >= 0 && index < 5 ? &formats[index] : nullptr;
}

}  // namespace Tovix
