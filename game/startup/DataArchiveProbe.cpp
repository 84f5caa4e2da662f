#include "startup/DataArchiveProbe.h"

#include <cstdint>

#include "TvChar.h"
#include "TvFile.h"

using namespace Tovix;

namespace {

constexpr int HEADER_BYTES = 64;
constexpr int PATH_UNITS = 2048;

bool FolderExists(const char16_t* path) {
    FIND_INFO info;
    const FIND_HANDLE find = PlainStream_FindFirst(path, &info);
    if (find == -1) return false;
    PlainStream_FindClose(find);
    return info.IsDirectory != 0;
}

// Removes the extension of the path's file name, in place.
void RemoveExtension(char16_t* path) {
    char16_t* dot = nullptr;
    for (char16_t* p = path; *p != 0; ++p) {
        if (*p == u'.') dot = p;
        else if (*p == u'\\' || *p == u'/') dot = nullptr;
    }
    if (dot != nullptr) *dot = 0;
}

// The archive as the probe holds it: the open file, through which only the
// header is read; releasing it closes the file when it is still open.
struct ArchiveProbeFile {
    FILE_STREAM Stream = 0;
    explicit ArchiveProbeFile(const char16_t* path) : Stream(PlainStream_Open(path, 0, 1, 0)) {}
    ArchiveProbeFile(const ArchiveProbeFile&) = delete;
    ArchiveProbeFile& operator=(const ArchiveProbeFile&) = delete;
    ~ArchiveProbeFile() {
        if (Stream != 0) PlainStream_Close(Stream);
    }
};

uint32_t Read(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= uint32_t(p[i]) << (8 * i);
    return value;
}

}  // namespace

int ProbeDataArchive(const char* path) {
    char16_t wide[PATH_UNITS];
    String_Convert(path, -1, CHAR_CODE_UTF8, wide, sizeof wide, CHAR_CODE_UTF16LE);
    uint8_t header[HEADER_BYTES] = {};
    size_t got = 0;
    {
        const ArchiveProbeFile archive(wide);
        if (archive.Stream == 0) {
            RemoveExtension(wide);
            return FolderExists(wide) ? PROBE_FOLDER : PROBE_NOTHING;
        }
        got = PlainStream_Read(header, 1, sizeof header, archive.Stream);
    }
    // A file too short for the header is no archive, whatever it begins with.
    if (got < sizeof header || Read(header, 2) != 0x5654) return PROBE_NOT_ARCHIVE;
    if (Read(header + 2, 2) != 8) return PROBE_OLD_VERSION;
    switch (Read(header + 44, 4) >> 16) {
    case 0: return PROBE_CODE_0;
    case 300: return PROBE_CODE_300;
    case 314: return PROBE_CODE_314;
    case 1000: return PROBE_CODE_1000;
    default: return PROBE_NEWER_TOOL;
    }
}
