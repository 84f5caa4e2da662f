/*
 * Checks the WinAPI_ wrappers by running the same calls twice, once with the wide system entries
 * and once with WideUsable cleared, and comparing the text each run leaves in a Log. Each scenario
 * writes return values and output fields into that text and removes the files, window class or
 * other objects it made, because the second run uses the same names. Further tests cover loading
 * and releasing the entry table, long names on the ANSI path, and the wrappers' text functions
 * against the system's. The table must be loaded before a path is chosen, so each test or its
 * fixture begins with WinAPI_EnsureLoaded.
 */
#include "Windows/TvWinAPI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "TvMemory.h"

using namespace Tovix;

namespace {

// Runs a block with the wide entries taken as working or not.
class WidePath {
public:
    // The old value comes back when the scope ends, even when a failing ASSERT returns early, so
    // one test cannot leave the ANSI path on for the next. Copying is deleted because a second
    // object would restore the value again at a time of its own.
    explicit WidePath(int usable) : saved_(WinAPI.WideUsable) { WinAPI.WideUsable = usable; }
    ~WidePath() { WinAPI.WideUsable = saved_; }
    WidePath(const WidePath&) = delete;
    WidePath& operator=(const WidePath&) = delete;

private:
    int saved_;
};

// Calls the system directly, so the folder is the same whichever path is under test. The result
// ends in a backslash, and names are simply appended to it.
std::wstring TempPath() {
    WCHAR path[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, path);
    return path;
}

// A name of this process's own, so that runs side by side keep apart.
std::wstring OwnName(const WCHAR* start) { return start + std::to_wstring(GetCurrentProcessId()); }

// What a block of calls did, written down so the two paths can be compared.
class Log {
public:
    // The bar after each entry keeps neighbours apart: 1 then 23 gives "1|23|", while 12 then 3
    // gives "12|3|". A chain of << is evaluated from left to right, so a structure's fields may
    // follow, in the same statement, the call that fills them.
    Log& operator<<(const std::wstring& text) {
        text_ += text + L"|";
        return *this;
    }
    Log& operator<<(const WCHAR* text) { return *this << std::wstring(text); }
    Log& operator<<(unsigned long long number) { return *this << std::to_wstring(number); }
    std::wstring Text() const { return text_; }

private:
    std::wstring text_;
};

// The files a pattern finds, with sizes and short names, in name order.
std::wstring FindAll(const std::wstring& pattern) {
    WIN32_FIND_DATAW data;
    const HANDLE find = WinAPI_FindFirstFile(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return L"none";
    std::vector<std::wstring> found;
    // The first entry came with FindFirstFile, so it is stored before the next one is asked for.
    do {
        found.push_back(std::wstring(data.cFileName) + L"/" + data.cAlternateFileName + L"/" +
                        std::to_wstring(data.nFileSizeLow) + L"/" + std::to_wstring(data.dwFileAttributes));
    } while (WinAPI_FindNextFile(find, &data));
    FindClose(find);
    // The order in which files are found depends on the file system, so the entries are sorted to
    // make two runs comparable.
    std::sort(found.begin(), found.end());
    std::wstring all;
    for (const std::wstring& entry : found) all += entry + L";";
    return all;
}

// Makes a new file with the given number of bytes. CREATE_NEW refuses a name that exists, which
// gives false. The data holds 8 bytes with its terminator, so bytes may be 8 at most.
bool CreateWithBytes(const std::wstring& name, DWORD bytes) {
    const HANDLE file = WinAPI_CreateFile(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const char data[8] = "0123456";
    DWORD written = 0;
    WriteFile(file, data, bytes, &written, nullptr);
    CloseHandle(file);
    return written == bytes;
}

std::wstring FilesRoundTrip() {
    const std::wstring folder = TempPath() + OwnName(L"tvx") + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring longName = folder + L"a long file name.text", shortName = folder + L"b.tvx";
    // Leftovers of a run that was cut short would make CREATE_NEW fail, so they are removed
    // through the system's own entry before anything is logged.
    DeleteFileW(longName.c_str());
    DeleteFileW(shortName.c_str());
    Log log;
    // The third call has to fail, because the long name exists by then: the entries read 1, 1, 0.
    log << CreateWithBytes(longName, 5) << CreateWithBytes(shortName, 0) << CreateWithBytes(longName, 1);
    log << FindAll(folder + L"*.t*") << FindAll(folder + L"missing*");
    // The second delete of the short name finds nothing and logs 0, so the failure result is
    // compared too.
    log << WinAPI_DeleteFile(longName.c_str()) << WinAPI_DeleteFile(shortName.c_str())
        << WinAPI_DeleteFile(shortName.c_str());
    RemoveDirectoryW(folder.c_str());
    return log.Text();
}

// A path entry asked for its size, into a buffer too small, and in full.
std::wstring PathQueries(DWORD (*entry)(DWORD, LPWSTR)) {
    WCHAR buffer[MAX_PATH];
    // With too little room the entry returns the size needed, terminator included; on success it
    // returns the length without it. For a path of 10 units that is 11 and then 10, hence the
    // check below.
    const DWORD needed = entry(0, nullptr);
    const DWORD small = entry(3, buffer);
    const DWORD length = entry(MAX_PATH, buffer);
    EXPECT_EQ(length + 1, needed);
    return (Log() << needed << small << length << buffer).Text();
}

std::wstring TempFileName() {
    WCHAR name[MAX_PATH] = {};
    // With a number other than 0 the system only builds the name from it and creates no file, so
    // there is nothing to delete afterwards.
    const UINT unique = WinAPI_GetTempFileName(TempPath().c_str(), L"tvx", 0x1234, name);
    EXPECT_EQ(unique, 0x1234u);
    return (Log() << unique << name).Text();
}

std::wstring ModuleAndVersion() {
    OSVERSIONINFOEXW version{};
    // The size tells the call that the longer EX structure is behind the cast pointer; without it
    // the service pack fields would not be filled.
    version.dwOSVersionInfoSize = sizeof version;
    Log log;
    log << WinAPI_GetVersionEx(reinterpret_cast<LPOSVERSIONINFOW>(&version)) << version.dwMajorVersion
        << version.dwBuildNumber << version.szCSDVersion << version.wServicePackMajor;
    OSVERSIONINFOEXW least{};
    least.dwOSVersionInfoSize = sizeof least;
    // Asks whether the major version is at least 5, which exercises the call without tying the
    // test to one system version.
    least.dwMajorVersion = 5;
    const DWORDLONG condition = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
    log << WinAPI_VerifyVersionInfo(&least, VER_MAJORVERSION, condition);
    log << (WinAPI_GetModuleHandle(L"kernel32.dll") == GetModuleHandleW(L"kernel32.dll"))
        << (WinAPI_GetModuleHandle(nullptr) == GetModuleHandleW(nullptr));
    return log.Text();
}

std::wstring DisplayAndMonitor() {
    DISPLAY_DEVICEW device{};
    device.cb = sizeof device;
    Log log;
    log << WinAPI_EnumDisplayDevices(nullptr, 0, &device, 0) << device.DeviceName << device.DeviceString
        << device.StateFlags;
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    // Uses the device name found just above, so a name damaged by conversion would show up here as
    // well.
    log << WinAPI_EnumDisplaySettings(device.DeviceName, ENUM_CURRENT_SETTINGS, &mode) << mode.dmDeviceName
        << mode.dmPelsWidth << mode.dmPelsHeight << mode.dmBitsPerPel << mode.dmFields;
    MONITORINFOEXW monitor{};
    monitor.cbSize = sizeof monitor;
    log << WinAPI_GetMonitorInfo(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor) << monitor.szDevice
        << monitor.rcMonitor.right << monitor.rcWork.bottom << monitor.dwFlags;
    return log.Text();
}

LRESULT CALLBACK TestWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Default handling goes through the wrapper, so messages such as setting and reading the title
    // run down the path under test.
    return WinAPI_DefWindowProc(window, message, wParam, lParam);
}

// Takes a window through its whole life: class, creation, search, renaming, messages and removal.
// The class name has to be free again at the end, because the second path registers the same one.
std::wstring WindowLife() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = TestWindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = WinAPI_LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = L"TovixWinAPITest";
    const ATOM atom = WinAPI_RegisterClassEx(&windowClass);
    Log log;
    log << (atom != 0) << (windowClass.hCursor != nullptr);
    // The class by its atom, which is no text.
    const HWND window = WinAPI_CreateWindowEx(0, MAKEINTATOM(atom), L"Tovix test", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                              100, nullptr, nullptr, instance, nullptr);
    log << (window != nullptr) << (WinAPI_FindWindow(L"TovixWinAPITest", L"Tovix test") == window);
    // The new title must be found by a search without a class, and its length must come back as 7
    // units.
    log << WinAPI_SetWindowText(window, L"Renamed") << (WinAPI_FindWindow(nullptr, L"Renamed") == window)
        << WinAPI_SendMessage(window, WM_GETTEXTLENGTH, 0, 0);
    WinAPI_SetWindowLongPtr(window, GWLP_USERDATA, 42);
    log << WinAPI_GetWindowLongPtr(window, GWLP_USERDATA);
    // The filter below accepts WM_USER alone, so other messages waiting for the window cannot get
    // in the way. The 7 in wParam shows that the posted message is the one that came back.
    WinAPI_PostMessage(window, WM_USER, 7, 0);
    MSG message{};
    log << WinAPI_PeekMessage(&message, window, WM_USER, WM_USER, PM_REMOVE) << message.wParam
        << WinAPI_DispatchMessage(&message);
    // A class cannot be unregistered while one of its windows exists, so the window goes first.
    DestroyWindow(window);
    log << WinAPI_UnregisterClass(L"TovixWinAPITest", instance);
    return log.Text();
}

std::wstring TextMetrics() {
    const HDC dc = CreateCompatibleDC(nullptr);
    const HFONT font = WinAPI_CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
    const HGDIOBJ previous = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    SIZE extent{};
    Log log;
    log << (font != nullptr) << WinAPI_GetTextMetrics(dc, &metrics) << metrics.tmHeight << metrics.tmAscent
        << metrics.tmAveCharWidth << metrics.tmWeight << metrics.tmPitchAndFamily << metrics.tmCharSet
        << metrics.tmBreakChar;
    // Only the first five units count.
    log << WinAPI_GetTextExtentPoint32(dc, L"Hello, world", 5, &extent) << extent.cx << extent.cy
        << WinAPI_TextOut(dc, 0, 0, L"Hello", 5);
    // A font must not be deleted while a device context has it selected, so the earlier one is put
    // back before the clean-up.
    SelectObject(dc, previous);
    DeleteObject(font);
    DeleteDC(dc);
    return log.Text();
}

std::wstring Registry() {
    HKEY key = nullptr;
    Log log;
    log << WinAPI_RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows NT\\CurrentVersion", 0, KEY_READ,
                               &key);
    DWORD type = 0;
    // No data buffer is given, so the call reports only the type of the value and the comparison
    // does not hang on its text.
    log << WinAPI_RegQueryValueEx(key, L"CurrentVersion", nullptr, &type, nullptr, nullptr) << type;
    RegCloseKey(key);
    log << WinAPI_RegOpenKey(HKEY_LOCAL_MACHINE, L"Software", &key);
    WCHAR name[256] = {};
    // The second call has room for one unit only and must give the same error on both paths. The
    // name is copied into the log before that call can touch the buffer.
    log << WinAPI_RegEnumKey(key, 0, name, 256) << name << WinAPI_RegEnumKey(key, 0, name, 1);
    RegCloseKey(key);
    return log.Text();
}

std::wstring MenuText() {
    const HMENU menu = CreatePopupMenu();
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_STRING | MIIM_ID;
    item.wID = 9;
    item.dwTypeData = const_cast<LPWSTR>(L"Open file");
    InsertMenuItemW(menu, 0, TRUE, &item);
    Log log;
    // "Open file" has 9 units: 16 hold it whole, while 5 leave room for "Open" and the terminator,
    // so the cut text is compared too.
    for (UINT units : {16u, 5u}) {
        WCHAR text[16] = {};
        MENUITEMINFOW asked{};
        asked.cbSize = sizeof asked;
        asked.fMask = MIIM_STRING | MIIM_ID;
        asked.dwTypeData = text;
        asked.cch = units;
        // The last entry checks that the structure still points to the caller's buffer after the
        // call, whatever the path used in between.
        log << WinAPI_GetMenuItemInfo(menu, 0, TRUE, &asked) << asked.wID << text << asked.cch
            << (asked.dwTypeData == text);
    }
    DestroyMenu(menu);
    return log.Text();
}

struct BothPathsCase {
    const char* Name;
    std::function<std::wstring()> Run;
};

class WinAPIPaths : public testing::Test {
protected:
    void SetUp() override { WinAPI_EnsureLoaded(); }
};

TEST(WinAPITable, LoadsReleasesAndLoadsAgain) {
    WinAPI_EnsureLoaded();
    EXPECT_EQ(WinAPI.Loaded, 1);
    EXPECT_EQ(WinAPI.WideUsable, 1);
    EXPECT_NE(WinAPI.CreateFileWFunc, nullptr);
    EXPECT_NE(WinAPI.PeekMessageWFunc, nullptr);
    EXPECT_NE(WinAPI.TextOutWFunc, nullptr);

    // Releasing has to clear the pointers as well as the Loaded flag, since an entry left behind
    // would point into a module that may be gone.
    WinAPI_Release();
    EXPECT_EQ(WinAPI.Loaded, 0);
    EXPECT_EQ(WinAPI.Kernel32Module, nullptr);
    EXPECT_EQ(WinAPI.CreateFileWFunc, nullptr);
    EXPECT_EQ(WinAPI.PeekMessageWFunc, nullptr);

    WCHAR directory[MAX_PATH];
    EXPECT_GT(WinAPI_GetCurrentDirectory(MAX_PATH, directory), 0u);  // loads again on its own
    EXPECT_EQ(WinAPI.Loaded, 1);
    EXPECT_NE(WinAPI.CreateFileWFunc, nullptr);
}

// The ANSI entries, with every text converted there and back, do what the
// wide entries do.
TEST_F(WinAPIPaths, AnsiEntriesGiveTheWideResults) {
    const BothPathsCase cases[] = {
        {"files", FilesRoundTrip},
        {"current directory", [] { return PathQueries(WinAPI_GetCurrentDirectory); }},
        {"temp path", [] { return PathQueries(WinAPI_GetTempPath); }},
        {"temp file name", TempFileName},
        {"module and version", ModuleAndVersion},
        {"display and monitor", DisplayAndMonitor},
        {"window", WindowLife},
        {"text metrics", TextMetrics},
        {"registry", Registry},
        {"menu text", MenuText},
    };
    // Each path has its own scope, so the flag is back to its old value before the other run
    // starts. The trace names the scenario, as the two logs alone would not.
    for (const BothPathsCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::wstring wide, ansi;
        {
            WidePath path(1);
            wide = c.Run();
        }
        {
            WidePath path(0);
            ansi = c.Run();
        }
        EXPECT_EQ(wide, ansi);
    }
}

// 82 units convert in a stack buffer, 83 and more in an allocated one.
TEST_F(WinAPIPaths, LongNamesOnTheAnsiPathLeakNothing) {
    const std::wstring folder = TempPath();
    for (size_t length : {size_t(82), size_t(83), size_t(200)}) {
        SCOPED_TRACE(length);
        // Keeps the filler length below from going under zero: "n", a process number of up to 10
        // digits and ".tvx" take at most 15 units.
        ASSERT_LT(folder.size() + 20, length);
        const std::wstring start = folder + OwnName(L"n");
        // Fills the name up to the exact length. With a start of 35 units and a length of 82, 43
        // filler units and the 4 of ".tvx" are added.
        const std::wstring name = start + std::wstring(length - start.size() - 4, L'n') + L".tvx";
        DeleteFileW(name.c_str());
        WidePath path(0);
        const int allocations = Memory_GetAllocCount();
        EXPECT_TRUE(CreateWithBytes(name, 3));
        const std::wstring fileName = name.substr(folder.size()) + L"/";
        // Only the name and the slash after it are compared, since the short name, size and
        // attributes that follow are not the subject here.
        EXPECT_EQ(FindAll(name).substr(0, fileName.size()), fileName);
        EXPECT_TRUE(WinAPI_DeleteFile(name.c_str()));
        EXPECT_EQ(FindAll(name), L"none");
        // Creating, finding and deleting have each converted the long name by now, so a single
        // buffer not given back shows in the count.
        EXPECT_EQ(Memory_GetAllocCount(), allocations);
    }
}

TEST(WinAPIText, CompareOrdersAsciiAsTheSystemDoes) {
    WinAPI_EnsureLoaded();
    ASSERT_NE(WinAPI.lstrcmpWFunc, nullptr);
    // Hyphens and apostrophes stand in many places because the system's word sort gives them less
    // weight than other characters, so "co-op" and "coop" sort close together. The loop below adds
    // each ASCII character from 1 to 0x7F by itself.
    std::vector<std::wstring> texts = {L"", L"ab", L"aB", L"Ab", L"co-op", L"coop", L"co'op", L"a-b", L"a1",
                                       L"a_", L"abc", L"abcd", L"file10.txt", L"file9.txt", L"a b", L"-a", L"a-", L"a-b-c",
                                       L"ab-c", L"a-bc", L"'a", L"a'", L"--", L"'-", L"-'", L"a\tb", L"a\x01", L"\x7f", L"a\x7f-"};
    for (wchar_t c = 0x01; c < 0x80; ++c) texts.push_back(std::wstring(1, c));
    // Only the sign of a comparison has a meaning, so results of different size, such as 1 and 5,
    // count as equal.
    auto sign = [](int value) { return (value > 0) - (value < 0); };
    std::wstring mismatches;
    for (const std::wstring& first : texts) {
        for (const std::wstring& second : texts) {
            const int own = WinAPI_lstrcmp(first.c_str(), second.c_str());
            if (sign(own) != sign(WinAPI.lstrcmpWFunc(first.c_str(), second.c_str()))) {
                mismatches += L"[" + first + L"," + second + L"]";
            }
        }
    }
    EXPECT_EQ(mismatches, L"");
    // A null text sorts before an empty one, and two nulls are equal.
    EXPECT_LT(WinAPI_lstrcmp(nullptr, L""), 0);
    EXPECT_EQ(WinAPI_lstrcmp(nullptr, nullptr), 0);
}

TEST(WinAPIText, CopyAndLengthMatchTheSystem) {
    WinAPI_EnsureLoaded();
    struct Case {
        const WCHAR* Source;
        int Bound;
    };
    // The bound counts the terminator: 3 copies "he", 6 just fits "hello", and 1 leaves an empty
    // text. Bounds of 0 and -1 are there to show what the system does with no room at all.
    const Case cases[] = {{L"hello", 0}, {L"hello", 1}, {L"hello", 3}, {L"hello", 6}, {L"hello", 12},
                          {L"hello", -1}, {L"", 4}, {L"\x3042\x3044", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Bound);
        WCHAR own[12], system[12];
        // The filling makes each unit visible that a call leaves alone or writes too far. The
        // strings compared below take all 12 units and do not stop at the terminator.
        std::fill(std::begin(own), std::end(own), L'#');
        std::fill(std::begin(system), std::end(system), L'#');
        EXPECT_EQ(WinAPI_lstrcpyn(own, c.Source, c.Bound), own);
        WinAPI.lstrcpynWFunc(system, c.Source, c.Bound);
        EXPECT_EQ(std::wstring(own, 12), std::wstring(system, 12));
        EXPECT_EQ(WinAPI_lstrlen(c.Source), lstrlenW(c.Source));
        EXPECT_EQ(WinAPI_lstrcpy(own, c.Source), own);
        EXPECT_STREQ(own, c.Source);
    }
    EXPECT_EQ(WinAPI_lstrlen(nullptr), 0);
}

// Lowers each range in one call and compares it unit by unit with the system, so a failure names
// the code point. Characters without a lower case are included and must stay as they are.
TEST(WinAPIText, LowerCaseMatchesTheSystemOnTheScriptsItCovers) {
    WinAPI_EnsureLoaded();
    const std::pair<WCHAR, WCHAR> ranges[] = {{0x0001, 0x017F}, {0x0370, 0x03FF}, {0x0400, 0x052F},
                                              {0xFF00, 0xFF5F}};
    for (const auto& [first, last] : ranges) {
        std::wstring own, system;
        for (unsigned c = first; c <= last; ++c) own += WCHAR(c);
        system = own;
        EXPECT_EQ(WinAPI_CharLowerBuff(own.data(), DWORD(own.size())), own.size());
        CharLowerBuffW(system.data(), DWORD(system.size()));
        for (size_t i = 0; i < own.size(); ++i) {
            EXPECT_EQ(unsigned(own[i]), unsigned(system[i])) << "at U+" << std::hex << unsigned(first + i);
        }
    }
    // Only the units counted change.
    WCHAR text[] = L"ABC";
    EXPECT_EQ(WinAPI_CharLowerBuff(text, 2), 2u);
    EXPECT_STREQ(text, L"abC");
}

}  // namespace
