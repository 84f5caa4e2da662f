#include "startup/DebugLogWindow.h"

#include "startup/GameText.h"

// The window itself (its dialog, refresh and save) is not built yet: the
// open flag the system keys and the debug-text writers test is kept, and
// the text the window will show.
int32_t DebugLogWindowOpen = 0;
std::string PendingDebugLogText;
int32_t PendingDebugLogChanged = 0;

void CreateDebugLogWindow(void*) {
    ClearDebugLogText();
    DebugLogWindowOpen = 1;
}

void DestroyDebugLogWindow() { DebugLogWindowOpen = 0; }

void AddDebugLogText(const std::string& text) {
    PendingDebugLogText += Utf8ToCodePage(text.c_str(), GameLocale());
    PendingDebugLogChanged = 1;
}

void ClearDebugLogText() {
    PendingDebugLogText.clear();
    PendingDebugLogChanged = 1;
}
