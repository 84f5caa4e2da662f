// Headless display table: the monitors and modes of the virtual desktop,
// which tests may replace.
#include "TvChar.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvPlatform.h"
#include "TvWindow.h"
#include "TvHeadless.h"

namespace Tovix {

namespace {

// Answers the library's display and desktop queries from a list of monitors held in one state
// object. DisplayPlatform_Setup copies that list into the library's display table, while the
// enumeration, nearest-monitor and desktop-metric queries read the list directly. After
// Headless_ChangeMonitors those queries therefore see the new monitors at once, but the table
// keeps its old records until it is set up again. Monitor handles are addresses of list elements,
// so they hold only until the list is replaced.
std::vector<HEADLESS_MONITOR> DefaultMonitors() {
    HEADLESS_MONITOR primary{};
    primary.Primary = 1;
    primary.Rect = {0, 0, 1920, 1080};
    primary.ColorBits = 32;
    primary.RefreshRate = 60;
    primary.DpiX = primary.DpiY = 96;
    primary.DeviceName = u"\\\\.\\DISPLAY1";
    // Each size is entered at 16 and at 32 bits, so the six sizes give twelve modes.
    for (const auto& size : {std::pair{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 960}, {1920, 1080}}) {
        primary.Modes.push_back({size.first, size.second, 16, 60});
        primary.Modes.push_back({size.first, size.second, 32, 60});
    }
    return {primary};
}

struct HEADLESS_DISPLAY_STATE {
    std::vector<HEADLESS_MONITOR> Monitors = DefaultMonitors();
    bool MonitorsReplaced = false;
    bool TableFails = false;
    HEADLESS_PAINT_FILL PaintFill{};
};
HEADLESS_DISPLAY_STATE HeadlessDisplay;

// The first monitor marked primary wins, and without one the first in the list stands in. front()
// has an element to return because Headless_ChangeMonitors turns an empty list into the default
// one.
const HEADLESS_MONITOR& PrimaryMonitor() {
    for (const HEADLESS_MONITOR& m : HeadlessDisplay.Monitors) {
        if (m.Primary) return m;
    }
    return HeadlessDisplay.Monitors.front();
}

void FillRecord(const HEADLESS_MONITOR& m, DISPLAY_INFO* d) {
    d->Primary = m.Primary;
    // The same address that DisplayPlatform_EnumMonitors hands to its callback, so a record and an
    // enumerated monitor can be matched by handle.
    d->Monitor = const_cast<HEADLESS_MONITOR*>(&m);
    d->DpiX = m.DpiX;
    d->DpiY = m.DpiY;
    d->Left = m.Rect.Left;
    d->Top = m.Rect.Top;
    d->Right = m.Rect.Right;
    d->Bottom = m.Rect.Bottom;
    d->Width = m.Rect.Width();
    d->Height = m.Rect.Height();
    d->DesktopWidth = m.DesktopWidth > 0 ? m.DesktopWidth : d->Width;
    d->DesktopHeight = m.DesktopHeight > 0 ? m.DesktopHeight : d->Height;
    d->ColorBits = m.ColorBits;
    d->RefreshRate = m.RefreshRate;
    WideString_CopySafe(d->DeviceName, sizeof d->DeviceName, m.DeviceName.c_str());
}

}  // namespace

void Headless_ChangeMonitors(const std::vector<HEADLESS_MONITOR>& monitors) {
    HeadlessDisplay.Monitors = monitors.empty() ? DefaultMonitors() : monitors;
    // Tests the argument, since the stored list is already the default one when the argument is
    // empty.
    HeadlessDisplay.MonitorsReplaced = !monitors.empty();
}

void Headless_SetMonitors(const std::vector<HEADLESS_MONITOR>& monitors) {
    // The table's records point into the list, so they are released before it changes.
    Graphics_ReleaseDisplayInfo();
    Headless_ChangeMonitors(monitors);
}

bool Headless_MonitorsReplaced() { return HeadlessDisplay.MonitorsReplaced; }

void Headless_SetDisplayTableFails(bool fails) {
    Graphics_ReleaseDisplayInfo();
    HeadlessDisplay.TableFails = fails;
}

const HEADLESS_PAINT_FILL& Headless_GetPaintFill() { return HeadlessDisplay.PaintFill; }

int DisplayPlatform_Setup() {
    if (HeadlessDisplay.TableFails) return -1;  // as when the table's memory runs out
    const int count = int(HeadlessDisplay.Monitors.size());
    if (Graphics_AllocateDisplayTable(count, count) != 0) return -1;
    DISPLAY_INFO* table = GraphicsState.Screen.DisplayTable;
    for (int i = 0; i < count; ++i) {
        const HEADLESS_MONITOR& m = HeadlessDisplay.Monitors[size_t(i)];
        FillRecord(m, &table[i]);
        // With several primaries the last one sets the index, whereas PrimaryMonitor takes the
        // first; with none the index stays as it was.
        if (m.Primary) GraphicsState.Screen.DefaultDisplayIndex = i;
        Graphics_LogDisplay(i, table[i]);
        // Room for the whole list, the most the loop below can add.
        if (Graphics_AllocateDisplayModes(&table[i], int(m.Modes.size())) != 0) return -1;
        for (const DISPLAY_MODE& mode : m.Modes) {
            Graphics_AddDisplayMode(table[i].Modes, &table[i].ModeCount, int(m.Modes.size()), mode);
        }
    }
    return 0;
}

// A callback result of 0 ends the enumeration early.
void DisplayPlatform_EnumMonitors(MONITOR_ENUM_CALLBACK callback, void* context) {
    for (const HEADLESS_MONITOR& m : HeadlessDisplay.Monitors) {
        if (callback(const_cast<HEADLESS_MONITOR*>(&m), nullptr, &m.Rect, context) == 0) return;
    }
}

int DisplayPlatform_GetNearestMonitorRect(int x, int y, WINDOW_RECT* rect) {
    // The distance of the point from each rectangle, 0 inside it.
    int64_t best = -1;
    for (const HEADLESS_MONITOR& m : HeadlessDisplay.Monitors) {
        // Right and Bottom lie outside the rectangle, hence the + 1: with Right at 1920, x = 1919
        // gives 0 and x = 1920 gives 1.
        const int64_t dx = x < m.Rect.Left ? m.Rect.Left - x : (x >= m.Rect.Right ? x - m.Rect.Right + 1 : 0);
        const int64_t dy = y < m.Rect.Top ? m.Rect.Top - y : (y >= m.Rect.Bottom ? y - m.Rect.Bottom + 1 : 0);
        // Squared in 64 bits, as a distance of 100000 would already overflow an int.
        const int64_t distance = dx * dx + dy * dy;
        // A negative best means no monitor has been measured yet; on a tie the earlier monitor
        // stays.
        if (best < 0 || distance < best) {
            best = distance;
            *rect = m.Rect;
        }
    }
    return best < 0 ? -1 : 0;
}

void WindowPlatform_GetDesktopMetrics(int* width, int* height, int* colorBits, int* refreshRate, int* dpiX,
                                      int* dpiY) {
    const HEADLESS_MONITOR& m = PrimaryMonitor();
    if (width != nullptr) *width = m.Rect.Width();
    if (height != nullptr) *height = m.Rect.Height();
    if (colorBits != nullptr) *colorBits = m.ColorBits;
    if (refreshRate != nullptr) *refreshRate = m.RefreshRate;
    if (dpiX != nullptr) *dpiX = m.DpiX;
    if (dpiY != nullptr) *dpiY = m.DpiY;
}

void WindowPlatform_FillPaintRect(void*, const WINDOW_RECT& rect, int colorSet, int red, int green, int blue) {
    // The old count is read before the record is replaced as a whole.
    HeadlessDisplay.PaintFill = {HeadlessDisplay.PaintFill.Count + 1, rect, colorSet, red, green, blue};
}

// No device context here: the fills are recorded whatever it is.
void* WindowPlatform_GetClientContext() { return &HeadlessDisplay.PaintFill; }

// The context is the address of a member of the static state, so there is nothing to free.
void WindowPlatform_ReleaseClientContext(void*) {}

}  // namespace Tovix
