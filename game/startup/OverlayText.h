// The plain text the test-play overlay and windows draw: the default font,
// white for their entries.
#pragma once
#include <cstdint>
#include <string>

#include "TvFont.h"
#include "picture/GraphicsCalls.h"

inline uint32_t OverlayWhite() { return GraphicsCalls.ColorFromRgb(255, 255, 255); }

inline void DrawOverlayText(int32_t x, int32_t y, const std::string& text, uint32_t colour) {
    GraphicsCalls.DrawString(x, y, text.c_str(), colour, Tovix::FONT_DEFAULT_HANDLE, 0);
}
