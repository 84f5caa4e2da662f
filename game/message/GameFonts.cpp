// Least bodies until the game fonts, icons and downloads land.
#include "message/GameFonts.h"

Game_FontSettings GameFonts;

void SetUpFonts(Game_FontSettings& fonts) { fonts.Created = 1; }
void ClearFontCaches(Game_FontSettings&) {}
void LoadIconList() {}
void PollDownload() {}
void AbortDownload() {}
