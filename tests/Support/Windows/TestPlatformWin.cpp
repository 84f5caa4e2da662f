/*
 * Requests a quit through the system's PostQuitMessage, after loading its function table.
 */
#include "Support/TestPlatform.h"
#include "Windows/TvWinAPI.h"

void TestPlatform_PostQuit() {
    Tovix::WinAPI_EnsureLoaded();
    Tovix::WinAPI.PostQuitMessageFunc(0);
}
