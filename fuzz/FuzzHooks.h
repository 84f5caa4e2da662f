// Failure hooks for the fuzz targets: every report is dropped and the
// process end returns, so a damaged input only fails its reader.
#pragma once
#include "TvChar.h"
#include "data/GameFailureHooks.h"

inline void FuzzIgnoreErrorWindow(const char*, const char*, const char*) {}
inline void FuzzIgnoreMessageBox(const char*, const char*) {}
inline bool FuzzRefuseRename(const char*, const char*) { return false; }
inline void FuzzKeepRunning(int) {}

// Once per process: UTF-8 library texts and the quiet hooks.
inline void FuzzPrepareReaders() {
    static const bool ready = [] {
        Tovix::Base_SetCharCodeFormat(Tovix::CHAR_CODE_UTF8);
        FailureHooks = {FuzzIgnoreErrorWindow, FuzzIgnoreErrorWindow, FuzzIgnoreMessageBox, FuzzRefuseRename,
                        FuzzKeepRunning};
        return true;
    }();
    (void)ready;
}
