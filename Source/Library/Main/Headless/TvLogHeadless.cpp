// Headless log back end: POSIX files.
#include <fcntl.h>
#include <unistd.h>

#include "../TvChar.h"
#include "../TvLog.h"
#include "../TvMemory.h"
#include "../TvPlatform.h"
#include "TvHeadless.h"

namespace Tovix {

int LogPlatform_CreateFile(const char16_t* path) {
    Platform_EnsureLoaded();
    const std::string native = Headless_ToNativePath(path);
    unlink(native.c_str());
    const int file = open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (file < 0) return 0;  // later lines are lost, as on Windows
    static const unsigned char byteOrderMark[3] = {0xEF, 0xBB, 0xBF};
    (void)!write(file, byteOrderMark, sizeof byteOrderMark);
    close(file);
    return 0;
}

int LogPlatform_AppendLine(const char16_t* path, const char16_t* line) {
    if (!TimerPlatform_HasMultimediaTimer()) return -1;
    const std::string native = Headless_ToNativePath(path);
    const int file = open(native.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (file < 0) return 0;
    const size_t bytes = size_t(WideString_Length(line)) * 8 + 8;
    // Short lines (all the heap's own reports) are converted on the stack, so
    // that logging never allocates from a heap that is reporting on itself.
    char stack[4096];
    auto* converted = bytes <= sizeof stack ? stack : static_cast<char*>(Memory_Alloc(bytes, "Source/Library/Main/Headless/TvLogHeadless", __LINE__));
    if (converted == nullptr) {
        close(file);
        return -1;
    }
    const int written = String_Convert(line, -1, DefaultWideFormat, converted, bytes, CHAR_CODE_UTF8);
    if (written > 1) (void)!write(file, converted, size_t(written - 1));
    if (converted != stack) Memory_Free(converted);
    close(file);
    return 0;
}

}  // namespace Tovix
