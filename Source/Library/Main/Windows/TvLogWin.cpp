// Windows log back end: the file is opened, appended and closed per line.
#include "TvPlatform.h"
#include "TvWinAPI.h"

namespace Tovix {

// Keeps a UTF-8 log file without holding a handle between calls. Creation removes the old file and
// writes the byte order mark; each later line reopens the file, appends its encoded bytes and also
// goes to the debugger. A file that cannot be opened is not reported as an error.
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

int LogPlatform_AppendLine(const char16_t* path, const char16_t* line, const char* utf8, size_t bytes) {
    // Until this module is loaded, the line goes neither to the file nor to the debugger.
    if (WinAPI.WinmmModule == nullptr) return -1;
    HANDLE file = WinAPI_CreateFile(reinterpret_cast<LPCWSTR>(path), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || file == nullptr) {
        WinAPI_OutputDebugString(reinterpret_cast<LPCWSTR>(line));
        return 0;
    }
    // An existing file opens at offset 0, so without this seek the line would overwrite the
    // beginning.
    WinAPI.SetFilePointerFunc(file, 0, nullptr, FILE_END);
    DWORD written = 0;
    if (bytes > 0) WinAPI.WriteFileFunc(file, utf8, DWORD(bytes), &written, nullptr);
    WinAPI_OutputDebugString(reinterpret_cast<LPCWSTR>(line));
    WinAPI.CloseHandleFunc(file);
    return 0;
}

}  // namespace Tovix
