#include "startup/DebugLogWindow.h"

// The window itself (its dialog, refresh and save) is not built yet: only
// the open flag the system keys and the debug-text writers test is kept.
int32_t DebugLogWindowOpen = 0;

void CreateDebugLogWindow(void*) { DebugLogWindowOpen = 1; }

void DestroyDebugLogWindow() { DebugLogWindowOpen = 0; }
