// The game's fonts, icons and downloads as the frame loop and the reload
// reach them.
#pragma once

// The game's font settings: the message fonts with their fallback names.
struct Game_FontSettings {
    int Created = 0;
};
extern Game_FontSettings GameFonts;

// Creates (or creates again) the game fonts.
void SetUpFonts(Game_FontSettings& fonts);
// Clears the message text drawer's glyph caches.
void ClearFontCaches(Game_FontSettings& fonts);
// Builds the icon image list.
void LoadIconList();
// The download worker: polled once a frame; aborted at a reset and at exit.
void PollDownload();
void AbortDownload();
