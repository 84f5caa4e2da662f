// Drawing the on-screen log: the newest lines that fit the screen, top down,
// in the default font, white with a black edge so they read on any picture.
// The flip calls it with the whole screen as the draw area, no blending and
// white brightness.
#include "TvFont.h"
#include "TvGraphics.h"
#include "TvLog.h"

namespace Tovix {

namespace {

constexpr unsigned SCREEN_LOG_TEXT_COLOR = 0xFFFFFF;
constexpr unsigned SCREEN_LOG_EDGE_COLOR = 0x000000;

// Lines are copied out of the ring before drawing: drawing may itself write
// to the log (a font made on first use), which takes the ring's lock.
char16_t ScreenLogCopy[LOG_SCREEN_LINES][LOG_SCREEN_LINE_UNITS];

}  // namespace

int Log_DrawScreenLog() {
    const int lineHeight = Font_GetSize(FONT_DEFAULT_HANDLE);
    if (lineHeight <= 0) return -1;
    int width = 0, height = 0;
    Graphics_QueryScreenState(&width, &height, nullptr);
    const int fitting = height / lineHeight;
    const int count = Log_CopyScreenLines(ScreenLogCopy, fitting < LOG_SCREEN_LINES ? fitting : LOG_SCREEN_LINES);
    for (int i = 0; i < count; ++i) {
        Font_DrawStringWide(0, i * lineHeight, ScreenLogCopy[i], -1, SCREEN_LOG_TEXT_COLOR, FONT_DEFAULT_HANDLE,
                            SCREEN_LOG_EDGE_COLOR, 0);
    }
    return 0;
}

}  // namespace Tovix
