// Windows display table: the monitors (EnumDisplayMonitors) with their
// device contexts' metrics and DPI, and every display device's modes
// (EnumDisplaySettings), through the loaded entry-point table.
#include "TvChar.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvPlatform.h"
#include "TvWindow.h"
#include "TvWinAPI.h"

namespace Tovix {

namespace {

// The monitors one enumeration has seen; records are filled only while a
// table exists, and never past the records it holds.
struct MONITOR_ENUMERATION {
    // Zero makes the pass count only: with {0, 0} the test Count < Capacity never holds and no
    // record is touched.
    int Capacity;
    // Also the index of the next record to fill. It goes on rising past Capacity, so it tells how
    // many monitors were seen, not how many were stored.
    int Count;
};

void ReadDeviceContext(HDC dc, DISPLAY_INFO* d) {
    d->Width = WinAPI.GetDeviceCapsFunc(dc, HORZRES);
    d->Height = WinAPI.GetDeviceCapsFunc(dc, VERTRES);
    // HORZRES and VERTRES can be scaled for a program that is not DPI aware, while the DESKTOP
    // values give the real resolution of the mode.
    d->DesktopWidth = WinAPI.GetDeviceCapsFunc(dc, DESKTOPHORZRES);
    d->DesktopHeight = WinAPI.GetDeviceCapsFunc(dc, DESKTOPVERTRES);
    // A device that reports no desktop size gets its plain size instead, so a pair such as 0 by 0
    // is never kept beside a valid width and height.
    if (d->DesktopWidth < 1 || d->DesktopHeight < 1) {
        d->DesktopWidth = d->Width;
        d->DesktopHeight = d->Height;
    }
    // Colour depth is spread over planes: 32 bits on 1 plane give 32, and 1 bit on 4 planes gives
    // 4.
    d->ColorBits = WinAPI.GetDeviceCapsFunc(dc, BITSPIXEL) * WinAPI.GetDeviceCapsFunc(dc, PLANES);
    // Windows reports 0 or 1 here for the hardware's default rate, so the value is not always a
    // real frequency.
    d->RefreshRate = WinAPI.GetDeviceCapsFunc(dc, VREFRESH);
}

void FillMonitorRecord(HMONITOR monitor, int index, DISPLAY_INFO* d) {
    MONITORINFOEXW info{};
    // The size of the EX record is what tells Windows to fill in szDevice too, which the name copy
    // and the device contexts below depend on.
    info.cbSize = sizeof info;
    if (WinAPI_GetMonitorInfo(monitor, &info)) {
        d->Primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0 ? 1 : 0;
        if (d->Primary) GraphicsState.Screen.DefaultDisplayIndex = index;
        d->Left = info.rcMonitor.left;
        d->Top = info.rcMonitor.top;
        d->Right = info.rcMonitor.right;
        d->Bottom = info.rcMonitor.bottom;
        // This name is the key by which RecordOfDevice later finds the record for a display
        // device's modes.
        WideString_CopySafe(d->DeviceName, sizeof d->DeviceName, reinterpret_cast<const char16_t*>(info.szDevice));
    }
    HDC dc = WinAPI_CreateDC(info.szDevice, info.szDevice, nullptr, nullptr);
    // Second try with the generic driver name, for when the device name is not accepted as a
    // driver. If both fail, the size, depth and rate fields are left as they were.
    if (dc == nullptr) dc = WinAPI_CreateDC(L"DISPLAY", info.szDevice, nullptr, nullptr);
    if (dc != nullptr) {
        ReadDeviceContext(dc, d);
        WinAPI.DeleteDCFunc(dc);
    }
    d->Monitor = monitor;
    UINT dpiX = 0, dpiY = 0;
    // The entry exists only from Windows 8.1 on. Without it, or when it fails, the DPI fields keep
    // what they held before.
    if (WinAPI.GetDpiForMonitorFunc != nullptr &&
        SUCCEEDED(WinAPI.GetDpiForMonitorFunc(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY))) {
        d->DpiX = int32_t(dpiX);
        d->DpiY = int32_t(dpiY);
    }
    Graphics_LogDisplay(index, *d);
}

// Serves both passes: CountMonitors gives it no capacity, and the setup gives it the counted
// number. Returning TRUE keeps the enumeration going even when the table is full.
BOOL CALLBACK Graphics_Win_MonitorEnumProc(HMONITOR monitor, HDC, LPRECT, LPARAM user) {
    auto* enumeration = reinterpret_cast<MONITOR_ENUMERATION*>(user);
    DISPLAY_INFO* table = GraphicsState.Screen.DisplayTable;
    if (table != nullptr && enumeration->Count < enumeration->Capacity) {
        FillMonitorRecord(monitor, enumeration->Count, &table[enumeration->Count]);
    }
    enumeration->Count += 1;
    return TRUE;
}

int CountMonitors() {
    MONITOR_ENUMERATION enumeration{0, 0};
    if (WinAPI.EnumDisplayMonitorsFunc == nullptr) return 1;
    WinAPI.EnumDisplayMonitorsFunc(nullptr, nullptr, Graphics_Win_MonitorEnumProc, LPARAM(&enumeration));
    return enumeration.Count;
}

// With no device name Windows lists the display adapters by index. False marks the first index
// past the end, which is what ends the loops of the callers.
bool ReadDisplayDevice(int index, DISPLAY_DEVICEW* device) {
    *device = DISPLAY_DEVICEW{};
    device->cb = sizeof *device;
    return WinAPI_EnumDisplayDevices(nullptr, DWORD(index), device, 0) != 0;
}

int CountDisplayDevices() {
    DISPLAY_DEVICEW device;
    int count = 0;
    while (ReadDisplayDevice(count, &device)) ++count;
    return count;
}

// Before Windows 2000 the desktop is the one display.
void FillDesktopRecord(DISPLAY_INFO* d) {
    // A null window gives the context of the whole screen. It is borrowed and so goes back through
    // ReleaseDC, unlike the created contexts of FillMonitorRecord, which are deleted.
    HDC dc = WinAPI.GetDCFunc(nullptr);
    if (dc != nullptr) {
        ReadDeviceContext(dc, d);
        WinAPI.ReleaseDCFunc(nullptr, dc);
    }
    d->Primary = 1;
    d->DesktopWidth = d->Width;
    d->DesktopHeight = d->Height;
    d->Right = d->Width;
    d->Bottom = d->Height;
    WideString_CopySafe(d->DeviceName, sizeof d->DeviceName, u"DISPLAY");
    Graphics_LogDisplay(0, *d);
}

// Null means that no monitor in the table carries this name, as for an adapter with nothing
// attached; the setup then skips the device. Only the first DisplayCount records are searched.
DISPLAY_INFO* RecordOfDevice(const WCHAR* deviceName) {
    DISPLAY_INFO* table = GraphicsState.Screen.DisplayTable;
    for (int i = 0; i < GraphicsState.Screen.DisplayCount; ++i) {
        if (WideString_Compare(table[i].DeviceName, reinterpret_cast<const char16_t*>(deviceName)) == 0) {
            return &table[i];
        }
    }
    return nullptr;
}

// A null device name means the current display. Windows refreshes its cached mode list at index 0,
// so a listing has to start there and count up.
bool ReadMode(const WCHAR* deviceName, int index, DISPLAY_MODE* mode) {
    DEVMODEW settings{};
    settings.dmSize = sizeof settings;
    if (!WinAPI_EnumDisplaySettings(deviceName, DWORD(index), &settings)) return false;
    *mode = {int32_t(settings.dmPelsWidth), int32_t(settings.dmPelsHeight), int32_t(settings.dmBitsPerPel),
             int32_t(settings.dmDisplayFrequency)};
    return true;
}

// Counts the device's modes of more than 15 bits, then keeps each distinct one.
int ReadModes(const WCHAR* deviceName, DISPLAY_INFO* d) {
    DISPLAY_MODE mode;
    int capacity = 0;
    for (int i = 0; ReadMode(deviceName, i, &mode); ++i) {
        // Repeated modes are counted too, so the capacity is an upper limit: 16, 32 and 32 bits at
        // one size and rate count 3 but leave 2 distinct modes.
        if (mode.ColorBits > 15) ++capacity;
    }
    if (d->Modes != nullptr) return 0;  // a device named twice keeps its first list
    if (Graphics_AllocateDisplayModes(d, capacity) != 0) return -1;
    for (int i = 0; ReadMode(deviceName, i, &mode); ++i) Graphics_AddDisplayMode(d->Modes, &d->ModeCount, capacity, mode);
    return 0;
}

}  // namespace

// Builds the display table from the system; 0, or -1 when memory runs out.
int Graphics_Win_SetupDisplayInfo() {
    WinAPI_EnsureLoaded();
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    // Platform 2 is the NT line and major version 5 is Windows 2000. Windows 98 (platform 1) and
    // NT 4 (platform 2, major 4) both take the desktop path; if the version cannot be read, the
    // newer path is taken.
    const bool before2000 = WinAPI.GetVersionExAFunc != nullptr && WinAPI.GetVersionExAFunc(&version) &&
                            (version.dwPlatformId < 2 || version.dwMajorVersion < 5);
    const int monitors = before2000 ? 1 : CountMonitors();
    const int devices = before2000 ? 1 : CountDisplayDevices();
    // The table must exist before the second enumeration, since the callback fills records only
    // when it finds one in GraphicsState.
    if (Graphics_AllocateDisplayTable(monitors, devices) != 0) return -1;
    DISPLAY_INFO* table = GraphicsState.Screen.DisplayTable;

    if (before2000) {
        FillDesktopRecord(&table[0]);
        if (ReadModes(nullptr, &table[0]) != 0) return -1;
    } else {
        // The capacity is the earlier count. If 2 monitors were counted and 3 now answer, the
        // third is counted but not written.
        MONITOR_ENUMERATION enumeration{monitors, 0};
        if (WinAPI.EnumDisplayMonitorsFunc != nullptr) {
            WinAPI.EnumDisplayMonitorsFunc(nullptr, nullptr, Graphics_Win_MonitorEnumProc, LPARAM(&enumeration));
        }
        // A monitor unplugged between the two enumerations leaves no empty record.
        if (enumeration.Count < GraphicsState.Screen.DisplayCount) GraphicsState.Screen.DisplayCount = enumeration.Count;
        DISPLAY_DEVICEW device;
        // Runs after the monitors are recorded, because modes are attached by looking up the
        // device name in those records.
        for (int i = 0; ReadDisplayDevice(i, &device); ++i) {
            DISPLAY_INFO* record = RecordOfDevice(device.DeviceName);
            if (record != nullptr && ReadModes(device.DeviceName, record) != 0) return -1;
        }
    }
    return 0;
}

int DisplayPlatform_Setup() { return Graphics_Win_SetupDisplayInfo(); }

}  // namespace Tovix
