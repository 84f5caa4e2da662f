// Windows log back end: the file is opened, appended and closed per line.
#include "../TvChar.h"
#include "../TvLog.h"
#include "../TvMemory.h"
#include "../TvPlatform.h"
#include "TvWinAPI.h"

namespace Tovix {

int LogPlatform_CreateFile(const char16_t* path) {
    WinAPI_EnsureLoaded();
    const auto* name = reinterpret_cast<LPCWSTR>(path);
    WinAPI_DeleteFile(name);
    HANDLE file = WinAPI_CreateFile(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || file == nullptr) return 0;  // later lines are lost
    static const unsigned char byteOrderMark[3] = {0xEF, 0xBB, 0xBF};
    DWORD written = 0;
    WinAPI.WriteFileFunc(file, byteOrderMark, sizeof byteOrderMark, &written, nullptr);
    WinAPI.CloseHandleFunc(file);
    return 0;
}

int LogPlatform_AppendLine(const char16_t* path, const char16_t* line) {
    if (WinAPI.WinmmModule == nullptr) return -1;
    HANDLE file = WinAPI_CreateFile(reinterpret_cast<LPCWSTR>(path), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || file == nullptr) {
        WinAPI_OutputDebugString(reinterpret_cast<LPCWSTR>(line));
        return 0;
    }
    WinAPI.SetFilePointerFunc(file, 0, nullptr, FILE_END);
    const size_t bytes = size_t(WideString_Length(line)) * 8 + 8;
    // Short lines (all the heap's own reports) are converted on the stack, so
    // that logging never allocates from a heap that is reporting on itself.
    char stack[4096];
    auto* converted = bytes <= sizeof stack ? stack : static_cast<char*>(Memory_Alloc(bytes, "Source/Library/Main/Windows/TvLogWin", __LINE__));
    if (converted == nullptr) {
        WinAPI.CloseHandleFunc(file);
        return -1;
    }
    const int size = String_Convert(line, -1, DefaultWideFormat, converted, bytes, CHAR_CODE_UTF8);
    DWORD written = 0;
    if (size > 1) WinAPI.WriteFileFunc(file, converted, DWORD(size - 1), &written, nullptr);
    if (converted != stack) Memory_Free(converted);
    WinAPI_OutputDebugString(reinterpret_cast<LPCWSTR>(line));
    WinAPI.CloseHandleFunc(file);
    return 0;
}

}  // namespace Tovix
