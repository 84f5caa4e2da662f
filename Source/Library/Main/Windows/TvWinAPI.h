// The Windows entry points the library uses, loaded by name at first use into
// one table, and the wrappers that call the wide entry or fall back to the
// ANSI entry with code-page conversion. Windows builds only.
#pragma once
#ifndef _WIN32_WINNT
// Set before any system header is included, because the headers read it to decide what they
// declare. A lower value would hide functions such as ShutdownBlockReasonCreate, and the entry
// list would stop compiling, since it takes the type of each function by name. 0x0A00 stands for
// Windows 10; a value already given by the build is kept.
#define _WIN32_WINNT 0x0A00
#endif
#ifndef WINVER
// WINVER gates part of the user-interface declarations, RegisterTouchWindow among them, so it is
// kept level with _WIN32_WINNT. In the includes that follow, winsock2.h has to stay ahead of
// windows.h, which may otherwise pull in the older winsock.h, whose declarations clash with it.
#define WINVER 0x0A00
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <imm.h>
#include <mmsystem.h>
#include <commctrl.h>
#include <shellapi.h>
#include <objbase.h>
#include <oleauto.h>
#include <propidl.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <propvarutil.h>
#include <usp10.h>
#include <shellscalingapi.h>
#include <dwmapi.h>
#include <winternl.h>
#include <wininet.h>

#include <cstdint>

// Exported by the system but not declared by the headers; only their types
// are taken here.
extern "C" NTSTATUS WINAPI RtlGetVersion(PRTL_OSVERSIONINFOW versionInformation);
// The declaration exists so that decltype in the table can form the pointer type. As decltype does
// not evaluate its operand, this use needs no import library. The parameters and the WINAPI
// calling convention must match the exported function, because nothing checks them when an address
// found by name is put behind this type.
extern "C" BOOL WINAPI WINNLSEnableIME(HWND window, BOOL enable);

// The libraries in load order: identifier, file name, and whether the entry
// lookups are skipped when the library does not load.
#define TV_WINAPI_MODULES(M) \
    M(Ws2_32, "ws2_32.dll", 0) \
    M(Imm32, "Imm32.dll", 0) \
    M(Winmm, "winmm.dll", 0) \
    M(Kernel32, "kernel32.dll", 0) \
    M(Ole32, "ole32.dll", 0) \
    M(OleAut32, "oleaut32.dll", 0) \
    M(Comctl32, "comctl32.dll", 1) \
    M(Ole32Second, "Ole32.dll", 1) \
    M(User32, "User32.dll", 0) \
    M(Gdi32, "gdi32.dll", 1) \
    M(Advapi32, "advapi32.dll", 1) \
    M(Shell32, "shell32.dll", 1) \
    M(Ntdll, "ntdll.dll", 1) \
    M(Mfplat, "Mfplat.dll", 1) \
    M(Mfreadwrite, "Mfreadwrite.dll", 1) \
    M(Propsys, "Propsys.dll", 1) \
    M(Usp10, "usp10.dll", 1) \
    M(Shcore, "shcore.dll", 1) \
    M(Dwmapi, "dwmapi.dll", 1) \
    M(Wininet, "wininet.dll", 1)

// The entries as pairs of a library identifier from the list above and an exported name. The name
// must be declared globally, since its type is taken from that declaration. The text functions
// carry an explicit A or W, because the plain name is a header macro that picks one of the two. A
// line added here also adds a field to the table.
#define TV_WINAPI_ENTRIES(E) \
    E(Ws2_32, WSAGetLastError) \
    E(Ws2_32, WSAStartup) \
    E(Ws2_32, WSACleanup) \
    E(Ws2_32, WSAAsyncSelect) \
    E(Ws2_32, getaddrinfo) \
    E(Ws2_32, freeaddrinfo) \
    E(Ws2_32, gethostbyaddr) \
    E(Ws2_32, gethostbyname) \
    E(Ws2_32, gethostname) \
    E(Ws2_32, ntohs) \
    E(Ws2_32, htons) \
    E(Ws2_32, connect) \
    E(Ws2_32, socket) \
    E(Ws2_32, send) \
    E(Ws2_32, sendto) \
    E(Ws2_32, recvfrom) \
    E(Ws2_32, accept) \
    E(Ws2_32, closesocket) \
    E(Ws2_32, shutdown) \
    E(Ws2_32, listen) \
    E(Ws2_32, bind) \
    E(Ws2_32, getsockname) \
    E(Ws2_32, inet_addr) \
    E(Ws2_32, recv) \
    E(Ws2_32, setsockopt) \
    E(Imm32, ImmAssociateContext) \
    E(Imm32, ImmGetContext) \
    E(Imm32, ImmReleaseContext) \
    E(Imm32, ImmGetOpenStatus) \
    E(Imm32, ImmGetConversionStatus) \
    E(Imm32, ImmNotifyIME) \
    E(Imm32, ImmSetOpenStatus) \
    E(Imm32, ImmGetCandidateListW) \
    E(Imm32, ImmGetCandidateListCountW) \
    E(Imm32, ImmGetCompositionStringW) \
    E(Imm32, ImmSetCompositionStringW) \
    E(Winmm, timeSetEvent) \
    E(Winmm, timeKillEvent) \
    E(Winmm, timeBeginPeriod) \
    E(Winmm, timeEndPeriod) \
    E(Winmm, timeGetTime) \
    E(Winmm, timeGetDevCaps) \
    E(Winmm, joyGetPosEx) \
    E(Winmm, joyGetDevCapsW) \
    E(Winmm, mciSendCommandW) \
    E(Winmm, waveOutOpen) \
    E(Winmm, waveOutClose) \
    E(Winmm, waveOutPrepareHeader) \
    E(Winmm, waveOutUnprepareHeader) \
    E(Winmm, waveOutWrite) \
    E(Winmm, waveOutReset) \
    E(Kernel32, GetModuleHandleA) \
    E(Kernel32, GetModuleHandleW) \
    E(Kernel32, VerifyVersionInfoA) \
    E(Kernel32, VerifyVersionInfoW) \
    E(Kernel32, VerSetConditionMask) \
    E(Kernel32, GetVersionExA) \
    E(Kernel32, GetVersionExW) \
    E(Kernel32, GetSystemInfo) \
    E(Kernel32, CreateEventA) \
    E(Kernel32, SetEvent) \
    E(Kernel32, ResetEvent) \
    E(Kernel32, CreateThread) \
    E(Kernel32, SetThreadPriority) \
    E(Kernel32, GetThreadPriority) \
    E(Kernel32, ExitThread) \
    E(Kernel32, GetExitCodeThread) \
    E(Kernel32, GetCurrentThread) \
    E(Kernel32, GetCurrentThreadId) \
    E(Kernel32, SuspendThread) \
    E(Kernel32, ResumeThread) \
    E(Kernel32, WaitForSingleObject) \
    E(Kernel32, WaitForMultipleObjects) \
    E(Kernel32, CreateSemaphoreA) \
    E(Kernel32, ReleaseSemaphore) \
    E(Kernel32, Sleep) \
    E(Kernel32, InitializeCriticalSection) \
    E(Kernel32, DeleteCriticalSection) \
    E(Kernel32, EnterCriticalSection) \
    E(Kernel32, LeaveCriticalSection) \
    E(Kernel32, GetProcessHeap) \
    E(Kernel32, HeapAlloc) \
    E(Kernel32, HeapFree) \
    E(Kernel32, VirtualAlloc) \
    E(Kernel32, VirtualFree) \
    E(Kernel32, VirtualQuery) \
    E(Kernel32, GlobalAlloc) \
    E(Kernel32, GlobalFree) \
    E(Kernel32, GlobalLock) \
    E(Kernel32, GlobalUnlock) \
    E(Kernel32, GlobalSize) \
    E(Kernel32, GlobalMemoryStatus) \
    E(Kernel32, lstrlenA) \
    E(Kernel32, lstrlenW) \
    E(Kernel32, lstrcmpA) \
    E(Kernel32, lstrcmpW) \
    E(Kernel32, lstrcpyA) \
    E(Kernel32, lstrcpyW) \
    E(Kernel32, lstrcpynA) \
    E(Kernel32, lstrcpynW) \
    E(Kernel32, MulDiv) \
    E(Kernel32, MultiByteToWideChar) \
    E(Kernel32, GetOEMCP) \
    E(Kernel32, GetTickCount) \
    E(Kernel32, QueryPerformanceCounter) \
    E(Kernel32, QueryPerformanceFrequency) \
    E(Kernel32, GetLocalTime) \
    E(Kernel32, FileTimeToLocalFileTime) \
    E(Kernel32, FileTimeToSystemTime) \
    E(Kernel32, CloseHandle) \
    E(Kernel32, GetTempPathA) \
    E(Kernel32, GetTempPathW) \
    E(Kernel32, GetTempFileNameA) \
    E(Kernel32, GetTempFileNameW) \
    E(Kernel32, CreateFileA) \
    E(Kernel32, CreateFileW) \
    E(Kernel32, DeleteFileA) \
    E(Kernel32, DeleteFileW) \
    E(Kernel32, MoveFileExA) \
    E(Kernel32, MoveFileExW) \
    E(Kernel32, GetFileSize) \
    E(Kernel32, WriteFile) \
    E(Kernel32, FlushFileBuffers) \
    E(Kernel32, ReadFile) \
    E(Kernel32, SetFilePointer) \
    E(Kernel32, FindFirstFileA) \
    E(Kernel32, FindFirstFileW) \
    E(Kernel32, FindNextFileA) \
    E(Kernel32, FindNextFileW) \
    E(Kernel32, FindClose) \
    E(Kernel32, SetCurrentDirectoryA) \
    E(Kernel32, SetCurrentDirectoryW) \
    E(Kernel32, GetCurrentDirectoryA) \
    E(Kernel32, GetCurrentDirectoryW) \
    E(Kernel32, LoadResource) \
    E(Kernel32, FindResourceA) \
    E(Kernel32, FindResourceW) \
    E(Kernel32, LockResource) \
    E(Kernel32, SizeofResource) \
    E(Kernel32, ExitProcess) \
    E(Kernel32, OutputDebugStringA) \
    E(Kernel32, OutputDebugStringW) \
    E(Kernel32, GetSystemPowerStatus) \
    E(Kernel32, GetLastError) \
    E(Ole32, CoCreateInstance) \
    E(Ole32, CoTaskMemAlloc) \
    E(Ole32, CoTaskMemFree) \
    E(Ole32, CoInitializeEx) \
    E(Ole32, CoFreeUnusedLibraries) \
    E(Ole32, CoUninitialize) \
    E(Ole32, CLSIDFromString) \
    E(OleAut32, SysAllocString) \
    E(OleAut32, SysFreeString) \
    E(OleAut32, VariantClear) \
    E(OleAut32, VariantInit) \
    E(Comctl32, InitCommonControls) \
    E(Ole32Second, CoSetProxyBlanket) \
    E(Ole32Second, PropVariantClear) \
    E(User32, WINNLSEnableIME) \
    E(User32, UpdateLayeredWindow) \
    E(User32, CreateWindowExA) \
    E(User32, CreateWindowExW) \
    E(User32, DestroyWindow) \
    E(User32, IsWindow) \
    E(User32, ShowWindow) \
    E(User32, UpdateWindow) \
    E(User32, BringWindowToTop) \
    E(User32, SetForegroundWindow) \
    E(User32, GetWindowThreadProcessId) \
    E(User32, SetActiveWindow) \
    E(User32, GetForegroundWindow) \
    E(User32, GetDesktopWindow) \
    E(User32, FindWindowA) \
    E(User32, FindWindowW) \
    E(User32, MoveWindow) \
    E(User32, SetWindowPos) \
    E(User32, GetClientRect) \
    E(User32, AdjustWindowRectEx) \
    E(User32, GetWindowRect) \
    E(User32, SetWindowLongA) \
    E(User32, SetWindowLongW) \
    E(User32, SetWindowLongPtrA) \
    E(User32, SetWindowLongPtrW) \
    E(User32, GetWindowLongA) \
    E(User32, GetWindowLongW) \
    E(User32, GetWindowLongPtrA) \
    E(User32, GetWindowLongPtrW) \
    E(User32, SetWindowTextA) \
    E(User32, SetWindowTextW) \
    E(User32, ClientToScreen) \
    E(User32, SetWindowRgn) \
    E(User32, AttachThreadInput) \
    E(User32, EnumDisplayDevicesA) \
    E(User32, EnumDisplayDevicesW) \
    E(User32, ChangeDisplaySettingsA) \
    E(User32, ChangeDisplaySettingsW) \
    E(User32, EnumDisplaySettingsA) \
    E(User32, EnumDisplaySettingsW) \
    E(User32, EnumDisplayMonitors) \
    E(User32, GetMonitorInfoA) \
    E(User32, GetMonitorInfoW) \
    E(User32, GetSystemMetrics) \
    E(User32, SystemParametersInfoA) \
    E(User32, SystemParametersInfoW) \
    E(User32, ShutdownBlockReasonCreate) \
    E(User32, ShutdownBlockReasonDestroy) \
    E(User32, SetTimer) \
    E(User32, KillTimer) \
    E(User32, PostThreadMessageA) \
    E(User32, PostThreadMessageW) \
    E(User32, PeekMessageA) \
    E(User32, PeekMessageW) \
    E(User32, GetMessageA) \
    E(User32, GetMessageW) \
    E(User32, SendMessageA) \
    E(User32, SendMessageW) \
    E(User32, PostMessageA) \
    E(User32, PostMessageW) \
    E(User32, PostQuitMessage) \
    E(User32, DefWindowProcA) \
    E(User32, DefWindowProcW) \
    E(User32, TranslateAcceleratorA) \
    E(User32, TranslateAcceleratorW) \
    E(User32, TranslateMessage) \
    E(User32, DispatchMessageA) \
    E(User32, DispatchMessageW) \
    E(User32, MsgWaitForMultipleObjects) \
    E(User32, GetQueueStatus) \
    E(User32, RegisterWindowMessageA) \
    E(User32, RegisterWindowMessageW) \
    E(User32, IsDialogMessageA) \
    E(User32, IsDialogMessageW) \
    E(User32, UnhookWindowsHookEx) \
    E(User32, RegisterClassA) \
    E(User32, RegisterClassW) \
    E(User32, RegisterClassExA) \
    E(User32, RegisterClassExW) \
    E(User32, UnregisterClassA) \
    E(User32, UnregisterClassW) \
    E(User32, SetClassLongA) \
    E(User32, SetClassLongW) \
    E(User32, SetClassLongPtrA) \
    E(User32, SetClassLongPtrW) \
    E(User32, GetDC) \
    E(User32, ReleaseDC) \
    E(User32, BeginPaint) \
    E(User32, EndPaint) \
    E(User32, FillRect) \
    E(User32, MessageBoxA) \
    E(User32, MessageBoxW) \
    E(User32, ShowCursor) \
    E(User32, SetCursorPos) \
    E(User32, GetCursorPos) \
    E(User32, GetAsyncKeyState) \
    E(User32, SetCursor) \
    E(User32, LoadCursorA) \
    E(User32, LoadCursorW) \
    E(User32, LoadIconA) \
    E(User32, LoadIconW) \
    E(User32, ClipCursor) \
    E(User32, LoadMenuA) \
    E(User32, LoadMenuW) \
    E(User32, CreateMenu) \
    E(User32, DeleteMenu) \
    E(User32, DestroyMenu) \
    E(User32, EnableMenuItem) \
    E(User32, GetSubMenu) \
    E(User32, SetMenuItemInfoA) \
    E(User32, SetMenuItemInfoW) \
    E(User32, GetMenuItemInfoA) \
    E(User32, GetMenuItemInfoW) \
    E(User32, SetMenu) \
    E(User32, DrawMenuBar) \
    E(User32, GetMenuItemCount) \
    E(User32, InsertMenuItemA) \
    E(User32, InsertMenuItemW) \
    E(User32, GetKeyboardState) \
    E(User32, OpenClipboard) \
    E(User32, CloseClipboard) \
    E(User32, EmptyClipboard) \
    E(User32, SetClipboardData) \
    E(User32, GetClipboardData) \
    E(User32, IsClipboardFormatAvailable) \
    E(User32, CreateAcceleratorTableA) \
    E(User32, CreateAcceleratorTableW) \
    E(User32, DestroyAcceleratorTable) \
    E(User32, CopyAcceleratorTableA) \
    E(User32, CopyAcceleratorTableW) \
    E(User32, CharLowerBuffA) \
    E(User32, CharLowerBuffW) \
    E(User32, GetRawInputDeviceList) \
    E(User32, GetRawInputDeviceInfoA) \
    E(User32, CloseTouchInputHandle) \
    E(User32, GetTouchInputInfo) \
    E(User32, IsTouchWindow) \
    E(User32, RegisterTouchWindow) \
    E(User32, UnregisterTouchWindow) \
    E(Gdi32, AddFontMemResourceEx) \
    E(Gdi32, AddFontResourceExW) \
    E(Gdi32, RemoveFontResourceExW) \
    E(Gdi32, RemoveFontMemResourceEx) \
    E(Gdi32, GetFontUnicodeRanges) \
    E(Gdi32, GetDeviceCaps) \
    E(Gdi32, EnumFontFamiliesExA) \
    E(Gdi32, EnumFontFamiliesExW) \
    E(Gdi32, CreateFontA) \
    E(Gdi32, CreateFontW) \
    E(Gdi32, GetTextMetricsA) \
    E(Gdi32, GetTextMetricsW) \
    E(Gdi32, GetTextExtentPoint32A) \
    E(Gdi32, GetTextExtentPoint32W) \
    E(Gdi32, GetCharacterPlacementA) \
    E(Gdi32, GetCharacterPlacementW) \
    E(Gdi32, GetGlyphOutlineA) \
    E(Gdi32, GetGlyphOutlineW) \
    E(Gdi32, TextOutA) \
    E(Gdi32, TextOutW) \
    E(Gdi32, SetTextColor) \
    E(Gdi32, SetBkColor) \
    E(Gdi32, SetBkMode) \
    E(Gdi32, CreateCompatibleDC) \
    E(Gdi32, CreateDCA) \
    E(Gdi32, CreateDCW) \
    E(Gdi32, GetObjectA) \
    E(Gdi32, GetObjectW) \
    E(Gdi32, GetStockObject) \
    E(Gdi32, SelectObject) \
    E(Gdi32, DeleteObject) \
    E(Gdi32, DeleteDC) \
    E(Gdi32, CreateSolidBrush) \
    E(Gdi32, Rectangle) \
    E(Gdi32, BitBlt) \
    E(Gdi32, CreateDIBSection) \
    E(Gdi32, StretchDIBits) \
    E(Gdi32, SetDIBitsToDevice) \
    E(Gdi32, CreateRectRgn) \
    E(Gdi32, CombineRgn) \
    E(Gdi32, GetKerningPairsW) \
    E(Advapi32, RegOpenKeyA) \
    E(Advapi32, RegOpenKeyW) \
    E(Advapi32, RegEnumKeyA) \
    E(Advapi32, RegEnumKeyW) \
    E(Advapi32, RegOpenKeyExA) \
    E(Advapi32, RegOpenKeyExW) \
    E(Advapi32, RegQueryValueExA) \
    E(Advapi32, RegQueryValueExW) \
    E(Advapi32, RegCloseKey) \
    E(Shell32, DragQueryFileA) \
    E(Shell32, DragQueryFileW) \
    E(Shell32, DragFinish) \
    E(Shell32, DragAcceptFiles) \
    E(Ntdll, RtlGetVersion) \
    E(Mfplat, MFStartup) \
    E(Mfplat, MFShutdown) \
    E(Mfplat, MFCreateMediaType) \
    E(Mfplat, MFCreateWaveFormatExFromMFMediaType) \
    E(Mfplat, MFCreateAttributes) \
    E(Mfplat, MFCreateAsyncResult) \
    E(Mfplat, MFInvokeCallback) \
    E(Mfreadwrite, MFCreateSourceReaderFromURL) \
    E(Mfreadwrite, MFCreateSourceReaderFromByteStream) \
    E(Propsys, PropVariantToInt64) \
    E(Usp10, ScriptItemize) \
    E(Usp10, ScriptShape) \
    E(Shcore, SetProcessDpiAwareness) \
    E(Shcore, GetProcessDpiAwareness) \
    E(Shcore, GetDpiForMonitor) \
    E(Dwmapi, DwmEnableComposition) \
    E(Dwmapi, DwmGetWindowAttribute) \
    E(Wininet, InternetOpenA) \
    E(Wininet, InternetCrackUrlA) \
    E(Wininet, InternetConnectA) \
    E(Wininet, HttpOpenRequestA) \
    E(Wininet, HttpSendRequestA) \
    E(Wininet, HttpQueryInfoA) \
    E(Wininet, InternetReadFile) \
    E(Wininet, InternetCloseHandle)

namespace Tovix {

// The system's media and audio times count in units of 100 ns.
inline constexpr int64_t WINAPI_HUNDRED_NS_PER_SECOND = 10000000;

// Both lists are expanded into fields here, so lists and table cannot drift apart. For example,
// E(Kernel32, Sleep) becomes decltype(&::Sleep) SleepFunc, a pointer with the exact system
// signature. The library identifier does not go into the field name, so an entry name may appear
// once in the whole list, even across libraries.
struct WINAPI_TABLE {
    int Loaded;
    int WideUsable;
// Makes one handle field per library, for example HMODULE Kernel32Module; file name and skip flag
// are ignored in this expansion. Ole32 and Ole32Second name the same library, as Windows ignores
// case in file names, but they need different identifiers to get separate fields and separate skip
// flags.
#define TV_WINAPI_MODULE_FIELD(id, file, skip) HMODULE id##Module;
    // Where a 32-bit build defines SetWindowLongPtrW as a macro for SetWindowLongW, the entry
    // fields still come out right: decltype sees the expanded name, while the ## operator pastes
    // the unexpanded one. The field is then SetWindowLongPtrWFunc with the type of SetWindowLongW,
    // and it does not collide with SetWindowLongWFunc.
    TV_WINAPI_MODULES(TV_WINAPI_MODULE_FIELD)
#undef TV_WINAPI_MODULE_FIELD
#define TV_WINAPI_ENTRY_FIELD(module, name) decltype(&::name) name##Func;
    TV_WINAPI_ENTRIES(TV_WINAPI_ENTRY_FIELD)
#undef TV_WINAPI_ENTRY_FIELD
};
// One table shared by the whole library. Code that calls through it directly needs it loaded
// first, and should test a pointer that the running system may not offer: SetProcessDpiAwareness,
// for instance, does not exist before Windows 8.1.
extern WINAPI_TABLE WinAPI;

int WinAPI_Load();
// An address taken from a library is good only while that library stays loaded, so no call may go
// through the table once the libraries are freed. Media Foundation has to be stopped before that
// point, because MFShutdown is itself an entry of the table.
int WinAPI_Release();
// Loads the table when it is not loaded, and then makes the process aware of
// the system DPI.
void WinAPI_EnsureLoaded();

// Wrappers: the same arguments and result as the wide entry. They call the
// wide entry when it works, else the ANSI entry with the texts converted from
// the wide to the narrow code format (and texts or records handed back
// converted the other way).

// The texts going in are converted; class names may be atoms.
HDC WinAPI_CreateDC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* mode);
// Failure is INVALID_HANDLE_VALUE, which is -1 and not null, so a plain null test would take a
// failed open for a good handle.
HANDLE WinAPI_CreateFile(LPCWSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                         DWORD disposition, DWORD flags, HANDLE templateFile);
BOOL WinAPI_DeleteFile(LPCWSTR fileName);
// A null target is meaningful: together with MOVEFILE_DELAY_UNTIL_REBOOT it asks for the file to
// be deleted at the next start. Null must therefore stay distinct from an empty text.
BOOL WinAPI_MoveFileEx(LPCWSTR from, LPCWSTR to, DWORD flags);
// A null name asks for the module of the running program. The handle adds no reference, so the
// caller must not free it.
HMODULE WinAPI_GetModuleHandle(LPCWSTR moduleName);
// The current directory belongs to the process, so a change also moves the base of relative paths
// used by other threads.
BOOL WinAPI_SetCurrentDirectory(LPCWSTR path);
void WinAPI_OutputDebugString(LPCWSTR text);
// An atom travels in the pointer itself: the low 16 bits hold the number and the rest is zero, as
// in 0xC001. Such a value must not be read or converted as text. The call fails while a window of
// the class still exists.
BOOL WinAPI_UnregisterClass(LPCWSTR className, HINSTANCE instance);
// The sign of height matters: -16 asks for characters 16 units high, while 16 asks for a line cell
// of that height, which includes the internal leading and so gives smaller letters. The caller
// owns the font and releases it with DeleteObject, after selecting it out of any device context.
HFONT WinAPI_CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                        DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                        DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName);
// The window procedure already runs for messages such as WM_CREATE before this returns, so it
// cannot rely on a handle the caller stores from the result. What it needs that early can be
// passed in parameter, which arrives in the creation record of the message.
HWND WinAPI_CreateWindowEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                           int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter);
// A null class name or window name matches anything, so null and an empty text ask for different
// things.
HWND WinAPI_FindWindow(LPCWSTR className, LPCWSTR windowName);
// Blocks until the box is closed, but runs its own message loop meanwhile, so window procedures of
// the calling thread can be re-entered.
int WinAPI_MessageBox(HWND window, LPCWSTR text, LPCWSTR caption, UINT type);
BOOL WinAPI_SetWindowText(HWND window, LPCWSTR text);
// count is in wide units, and the text needs no terminator. Converted text can have another
// length: in code page 932 one kanji is a single wide unit but two bytes.
BOOL WinAPI_TextOut(HDC dc, int x, int y, LPCWSTR text, int count);
BOOL WinAPI_GetTextExtentPoint32(HDC dc, LPCWSTR text, int count, LPSIZE size);
// The returned atom can stand in for the class name in later calls; 0 means failure. The entry
// that registers the class also decides whether its window procedure receives wide or ANSI text in
// messages.
ATOM WinAPI_RegisterClassEx(const WNDCLASSEXW* windowClass);
// The registry wrappers return the error code itself, so 0 is success, the reverse of the BOOL
// wrappers. An opened key is closed through the RegCloseKey entry of the table.
LONG WinAPI_RegOpenKey(HKEY key, LPCWSTR subKey, PHKEY result);
LONG WinAPI_RegOpenKeyEx(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
// dataSize counts bytes, not characters, and is both input and output: a wide "abc" with its
// terminator takes 8. A stored text may lack the terminator, so the reader must not depend on it.
LONG WinAPI_RegQueryValueEx(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                            LPDWORD dataSize);
// conditionMask is built with the VerSetConditionMask entry. A zero result can mean either that
// the condition is not met or that the call failed; the last error tells them apart.
BOOL WinAPI_VerifyVersionInfo(LPOSVERSIONINFOEXW versionInfo, DWORD typeMask, DWORDLONG conditionMask);

// Texts or records coming back are converted too.
BOOL WinAPI_EnumDisplayDevices(LPCWSTR device, DWORD deviceNumber, PDISPLAY_DEVICEW displayDevice, DWORD flags);
// The caller sets dmSize before the call. Modes are numbered from 0, and a zero result ends the
// enumeration.
BOOL WinAPI_EnumDisplaySettings(LPCWSTR deviceName, DWORD modeNumber, DEVMODEW* mode);
// The first match is already in findData on return, so a loop handles it before asking for the
// next. Failure is INVALID_HANDLE_VALUE, and the handle is closed with FindClose, not CloseHandle.
HANDLE WinAPI_FindFirstFile(LPCWSTR fileName, LPWIN32_FIND_DATAW findData);
BOOL WinAPI_FindNextFile(HANDLE find, LPWIN32_FIND_DATAW findData);
// With unique 0 the system picks a number and creates the empty file, which the caller must later
// delete; otherwise only the name is formed. The output has no length argument and must hold
// MAX_PATH units.
UINT WinAPI_GetTempFileName(LPCWSTR pathName, LPCWSTR prefix, UINT unique, LPWSTR tempFileName);
DWORD WinAPI_GetTempPath(DWORD bufferLength, LPWSTR buffer);
// The result has two meanings. For C:\Game, 7 units long, a buffer of 8 gives 7, the length
// without the terminator; a buffer of 7 gives 8, the size needed. A result not below bufferLength
// therefore means that no path was delivered.
DWORD WinAPI_GetCurrentDirectory(DWORD bufferLength, LPWSTR buffer);
// Index 0xFFFFFFFF returns the number of dropped files instead of a name, and a null file returns
// the length needed without the terminator.
UINT WinAPI_DragQueryFile(HDROP drop, UINT index, LPWSTR file, UINT size);
LONG WinAPI_RegEnumKey(HKEY key, DWORD index, LPWSTR name, DWORD nameLength);
BOOL WinAPI_GetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info);
// info may point to the larger MONITORINFOEXW, and cbSize, set by the caller, tells which one it
// is. Only the larger record has room for a device name, so nothing may be written there for the
// smaller one.
BOOL WinAPI_GetMonitorInfo(HMONITOR monitor, LPMONITORINFO info);
// From Windows 8.1 on, a program without a matching manifest is told an older version here.
// RtlGetVersion in the table is not subject to that.
BOOL WinAPI_GetVersionEx(LPOSVERSIONINFOW versionInfo);
// The ANSI and wide records differ in layout, as the character fields such as tmFirstChar are one
// byte in one and two in the other. They have to be carried over field by field, not as a block of
// memory.
BOOL WinAPI_GetTextMetrics(HDC dc, LPTEXTMETRICW metrics);

// Nothing converted: the wide or the ANSI entry with the same arguments.
LRESULT WinAPI_DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WinAPI_DispatchMessage(const MSG* message);
// Called with a null buffer, it returns the number of bytes the bitmap needs, so a caller usually
// asks twice. GDI_ERROR marks failure, while 0 is normal for a glyph without ink, such as a space.
DWORD WinAPI_GetGlyphOutline(HDC dc, UINT character, UINT format, LPGLYPHMETRICS metrics, DWORD bufferSize,
                             LPVOID buffer, const MAT2* matrix);
LONG WinAPI_GetWindowLong(HWND window, int index);
// Carries 32 bits only, enough for styles but not for a pointer in a 64-bit build; those go
// through WinAPI_SetWindowLongPtr.
LONG WinAPI_SetWindowLong(HWND window, int index, LONG value);
// The pointer-sized entries where the system has them (64-bit), else the
// 32-bit ones.
LONG_PTR WinAPI_GetWindowLongPtr(HWND window, int index);
LONG_PTR WinAPI_SetWindowLongPtr(HWND window, int index, LONG_PTR value);
BOOL WinAPI_IsDialogMessage(HWND dialog, LPMSG message);
// The name is passed on unconverted, so use an integer identifier such as IDC_ARROW, which both
// entries read alike, rather than a text.
HCURSOR WinAPI_LoadCursor(HINSTANCE instance, LPCWSTR cursorName);
HICON WinAPI_LoadIcon(HINSTANCE instance, LPCWSTR iconName);
// Messages sent from other threads are delivered during this call, so window procedures can run
// even when it returns 0.
BOOL WinAPI_PeekMessage(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage);
// Returns before the message is handled, so anything lParam points to must outlive the call.
BOOL WinAPI_PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Waits for the window procedure to finish. If the window belongs to another thread that is itself
// waiting for the caller, both hang.
LRESULT WinAPI_SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
DWORD WinAPI_SetClassLong(HWND window, int index, LONG value);
// value is a record whose type depends on action. Records with text inside, such as the font
// fields of SPI_GETNONCLIENTMETRICS, differ between the two entries, and nothing is converted
// here.
BOOL WinAPI_SystemParametersInfo(UINT action, UINT parameter, PVOID value, UINT winIni);
// A nonzero result means the message was consumed, and it must not be translated or dispatched
// again.
int WinAPI_TranslateAccelerator(HWND window, HACCEL accelerators, LPMSG message);

// Always the wide entry.
int WinAPI_EnumFontFamiliesEx(HDC dc, LPLOGFONTW logFont, FONTENUMPROCW procedure, LPARAM parameter, DWORD flags);
// Width and height come packed in one value: 0x00100050 is 80 wide (low word) and 16 high (high
// word). The caller supplies the arrays in results and their capacity.
DWORD WinAPI_GetCharacterPlacement(HDC dc, LPCWSTR text, int count, int maxExtent, LPGCP_RESULTSW results,
                                   DWORD flags);

// Media Foundation, started once for the sound decoders and the movies
// together: 0 when it runs (started now or before), -1 when it cannot start
// (a later call tries again). The shutdown, when the system entries are
// released after every end step, stops it when it was started.
int WinAPI_StartMediaFoundation();
// The sound decoders and the movies share the one start, so neither may call this when it finishes
// alone; the other would lose Media Foundation while still using it.
void WinAPI_ShutdownMediaFoundation();

// CoCreateInstance on the main thread: called directly without a loader-thread
// context (asyncThread 0), else sent to the main thread as a request from the
// loader thread that runs the caller.
HRESULT WinAPI_CoCreateInstanceASync(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID interfaceId,
                                     LPVOID* object, int asyncThread);

// No system call: the library's own text functions in the wide code format.
// Lower-cases the first length units in place; returns length.
DWORD WinAPI_CharLowerBuff(LPWSTR text, DWORD length);
// Negative when first sorts before second, in the order the system uses for
// ASCII texts.
int WinAPI_lstrcmp(LPCWSTR first, LPCWSTR second);
// No length is passed, so destination must hold the whole text and its terminator: "abc" needs 4
// units, or 8 bytes. WinAPI_lstrcpyn is the bounded form.
LPWSTR WinAPI_lstrcpy(LPWSTR destination, LPCWSTR source);
// Copies at most maxLength - 1 units and terminates.
LPWSTR WinAPI_lstrcpyn(LPWSTR destination, LPCWSTR source, int maxLength);
// Counts 16-bit units without the terminator, so a buffer for a copy needs one more. A character
// outside the basic plane counts as two.
int WinAPI_lstrlen(LPCWSTR text);

}  // namespace Tovix
