// Headless log back end: POSIX files.
#include <fcntl.h>
#include <unistd.h>

#include "TvPlatform.h"
#include "TvHeadless.h"

namespace Tovix {

// Removing the old file first lets O_EXCL succeed and gives every run an empty log.
int LogPlatform_CreateFile(const char16_t* path) {
    const std::string native = Headless_ToNativePath(path);
    unlink(native.c_str());
    const int file = open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (file < 0) return 0;  // later lines are lost, as on Windows
    static const unsigned char byteOrderMark[3] = {0xEF, 0xBB, 0xBF};
    (void)!write(file, byteOrderMark, sizeof byteOrderMark);
    close(file);
    return 0;
}

// Opens and closes the file for each line. Only the UTF-8 bytes are written, with no line end
// added, and a file created here gets no byte order mark.
int LogPlatform_AppendLine(const char16_t* path, const char16_t* line, const char* utf8, size_t bytes) {
    if (!TimerPlatform_HasMultimediaTimer()) return -1;
    const std::string native = Headless_ToNativePath(path);
    const int file = open(native.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (file < 0) return 0;
    if (bytes > 0) (void)!write(file, utf8, bytes);
    close(file);
    return 0;
}

}  // namespace Tovix
