// Tells whether the game's data is a folder or an archive, and which kind of
// archive, from the archive's header.
#pragma once

enum : int {
    PROBE_NOTHING = -1,        // no file, and no folder of that name
    PROBE_FOLDER = 0,          // no file, but the folder exists
    PROBE_NOT_ARCHIVE = -2,    // a file without the signature
    PROBE_OLD_VERSION = 9,     // another format version
    PROBE_CODE_0 = 10,
    PROBE_CODE_300 = 11,
    PROBE_CODE_314 = 12,
    PROBE_CODE_1000 = 1000,
    PROBE_NEWER_TOOL = -3,     // version 8 with an unknown code
};

// path: UTF-8. Shows no message; the caller does.
int ProbeDataArchive(const char* path);
