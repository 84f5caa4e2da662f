/*
 * Keeps the parts of a text drawer that need no walk over the text: setting it up and clearing it,
 * recording line measurements, moving the reveal on, and answering size and colour questions. The
 * layout pass of DrawMessageText fills the per-line lists, which DrawTextPictureText then reduces
 * to one width and height. AdvanceTextReveal moves progress, and TextFullyRevealed adds it to the
 * hiddenBytes counted by the latest walk.
 */
#include "message/TextDrawer.h"

#include <algorithm>

#include "TvFont.h"
#include "picture/GraphicsCalls.h"
#include "common/GameGlobals.h"

namespace {

constexpr int32_t DRAWER_DEFAULT_FONT_THICKNESS = 5;

void GrowTo(std::vector<int32_t>& list, int32_t index) {
    if (index >= 0 && int32_t(list.size()) <= index) list.resize(size_t(index) + 1, 0);
}

}  // namespace

void InitTextDrawer(Game_TextDrawer& drawer) {
    drawer = Game_TextDrawer();
    GraphicsCalls.SetDefaultFontType(Tovix::TV_FONTTYPE_ANTIALIASING_8X8);
    GraphicsCalls.SetDefaultFontThickness(DRAWER_DEFAULT_FONT_THICKNESS);
}

void DestroyTextDrawer(Game_TextDrawer& drawer) { drawer = Game_TextDrawer(); }

void DrawTextPictureText(Game_TextDrawer& drawer, int32_t* width, int32_t* height) {
    DrawMessageText(drawer, false, 0.0, 1.0, 1.0);
    int32_t w = 0, h = 0;
    for (int32_t lineWidth : drawer.lineWidths) w = std::max(w, lineWidth);
    // BreakLine can add a height for a line that has no top yet, so only indexes present in both
    // lists are read.
    const size_t lines = std::min(drawer.lineTops.size(), drawer.lineHeights.size());
    for (size_t i = 0; i < lines; ++i) h = std::max(h, drawer.lineTops[i] + drawer.lineHeights[i]);
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
}

uint32_t GetTextColor(const Game_TextDrawer& drawer, int32_t index) {
    if (index < 0 || size_t(index) >= drawer.colours.size()) return GraphicsCalls.ColorFromRgb(0, 0, 0);
    return drawer.colours[size_t(index)];
}

void TrackTextLineMetrics(Game_TextDrawer& drawer, int32_t lineHeight) {
    const int32_t line = drawer.lineIndex;
    GrowTo(drawer.lineWidths, line);
    GrowTo(drawer.lineTops, line);
    GrowTo(drawer.lineHeights, line);
    GrowTo(drawer.linePixelWidths, line);
    if (line < 0) return;
    const int32_t scale = std::max(drawer.pixelScale, 1);
    // At pixelScale 4 a pen at 100 pixels gives a width of 50. The width only grows, while top and
    // height take the latest call's values.
    const int32_t w = drawer.penX * 2 / scale;
    if (drawer.lineWidths[size_t(line)] < w) {
        drawer.lineWidths[size_t(line)] = w;
        drawer.linePixelWidths[size_t(line)] = drawer.penX;
        drawer.maxLineWidth = std::max(drawer.maxLineWidth, w);
        drawer.maxLinePixelWidth = std::max(drawer.maxLinePixelWidth, drawer.penX);
    }
    drawer.lineTops[size_t(line)] = drawer.penY * 2 / scale;
    drawer.lineHeights[size_t(line)] = lineHeight;
}

void AdvanceTextReveal(Game_TextDrawer& drawer) {
    drawer.previousProgress = drawer.progress;
    // The hold is tested before the countdown, so the frame that ends a wait adds nothing yet. At
    // speed 240 and FrameStep 1 a free frame adds 8 units.
    if (!drawer.keyWait && drawer.waitFrames <= 0) {
        drawer.progress = std::min(TEXT_PROGRESS_LIMIT, drawer.progress + drawer.speed * FrameStep / 30);
    }
    if (drawer.waitFrames >= 1) drawer.waitFrames -= FrameStep;
}

bool TextFullyRevealed(const Game_TextDrawer& drawer) {
    return int64_t(drawer.progress) + drawer.hiddenBytes >= int64_t(drawer.text.size());
}
