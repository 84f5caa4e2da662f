// The world of the text fuzz targets: quiet failure hooks, UTF-8 text
// walking, and graphics calls that draw nothing but answer like a library
// (fonts are numbers, a string is 4 pixels a byte wide, images do not load),
// so the drawer's walk runs over whatever bytes the input holds.
#pragma once
#include <cstring>

#include "FuzzHooks.h"
#include "interpreter/VariableCommands.h"
#include "interpreter/VariableStore.h"
#include "message/GameFonts.h"
#include "picture/GraphicsCalls.h"
#include "common/GameGlobals.h"

namespace FuzzText {

inline int32_t NextFont = 1;

inline HANDLE_ID CreateFont(const char*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, HANDLE_ID) {
    return NextFont++;
}
inline int32_t Zero() { return 0; }
inline int32_t ZeroOf(int32_t) { return 0; }
inline int32_t NameExists(const char*, int32_t) { return 1; }
inline int32_t SetName(const char*, int32_t) { return 0; }
inline int32_t Valid(HANDLE_ID font) { return font > 0 ? 1 : 0; }
inline int32_t Width(const char* text, HANDLE_ID) { return int32_t(std::strlen(text)) * 4; }
inline int32_t Draw(int32_t, int32_t, const char* text, uint32_t, HANDLE_ID, uint32_t) {
    return text == nullptr ? -1 : 0;
}
inline int32_t DrawScaled(float, float, double, double, const char*, uint32_t, HANDLE_ID, uint32_t) { return 0; }
inline int32_t DrawRotated(int32_t, int32_t, double, double, double, double, double, uint32_t, HANDLE_ID, uint32_t,
                           const char*) {
    return 0;
}
inline int32_t Stretch(int32_t, int32_t, int32_t, int32_t, HANDLE_ID, int32_t) { return 0; }
inline int32_t Turn(float, float, float, float, float, float, float, HANDLE_ID, int32_t) { return 0; }
inline HANDLE_ID NoGraph(const char*) { return -1; }
inline HANDLE_ID NoGraphFromMemory(const void*, int32_t) { return -1; }
inline int32_t NoSize(HANDLE_ID, int32_t*, int32_t*) { return -1; }
inline uint32_t Rgb(int32_t r, int32_t g, int32_t b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// Once per process: the hooks, the stand-in graphics, the font cache.
inline void Prepare() {
    static const bool ready = [] {
        FuzzPrepareReaders();
        Game_GraphicsCalls& c = GraphicsCalls;
        c.CreateFont = CreateFont, c.FontNameExists = NameExists, c.ResetFonts = Zero;
        c.SetFontCreateOption = ZeroOf, c.SetDefaultFontName = SetName, c.SetDefaultFontSize = ZeroOf;
        c.SetDefaultFontThickness = ZeroOf, c.SetDefaultFontType = ZeroOf, c.FontIsValid = Valid;
        c.FontUsesTextureCache = Valid, c.StringWidth = Width, c.DrawString = Draw;
        c.DrawStringScaled = DrawScaled, c.DrawStringRotated = DrawRotated, c.DrawImageStretch = Stretch;
        c.DrawRotateAboutPoint = Turn, c.SetSamplingMode = ZeroOf, c.LoadGraphFile = NoGraph;
        c.GraphFromMemory = NoGraphFromMemory, c.QueryGraphSize = NoSize, c.ColorFromRgb = Rgb;
        DataFolderPrefix = "/nonexistent-fuzz-data/";
        // Variables read and written by the escapes: empty databases and a
        // store with no variables (reads report and give 0).
        InitVariableStore();
        RegisterVariableCommandHandlers();
        SetUpFonts(TextResources);
        return true;
    }();
    (void)ready;
}

}  // namespace FuzzText
