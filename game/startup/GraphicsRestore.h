// Loading the game's images again after the graphics device was rebuilt,
// and the F2 copy of the shown text to the clipboard.
#pragma once
#include <cstdint>

// The library's restore callback.
void RestoreGameGraphics();
// The same reload on request; the result of its last step (0).
int32_t ReloadGameGraphics();
// The selected choice's text, or the text of the topmost text picture under
// the mouse, to the clipboard (when both clipboard settings allow it).
void CopyShownTextToClipboard();
