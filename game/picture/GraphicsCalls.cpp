/*
 * Gathers the library's image, drawing, filter, font, mask and movie functions into one table,
 * through which the loading code makes, measures and deletes its graphs. Many entries are the
 * library functions themselves; the small wrappers exist where arguments are fixed, reordered or
 * left out for callers. The movie wrappers first test that the graph really holds a movie and
 * answer -1 otherwise. LibraryGraphicsCalls keeps the constant set, and GraphicsCalls is the
 * changeable copy that callers go through.
 */
#include "picture/GraphicsCalls.h"

#include "TvFont.h"
#include "TvGraphFilter.h"
#include "TvGraphics.h"
#include "TvMask.h"
#include "TvMovie.h"

using namespace Tovix;

namespace {

// No alpha image; the graph is a texture; the image keeps its own
// transparency setting.
constexpr int32_t GRAPH_TEXTURE = 1;
constexpr int32_t GRAPH_NOT_REVERSED = 0;

// LoadGraphic passes a size of 0 for a file it could not read, and takes a result of -1 as the
// sign that no graph was made.
HANDLE_ID GraphFromMemory(const void* image, int32_t bytes) {
    return Graphics_Image_GraphFromMemory(image, bytes, nullptr, 0, GRAPH_TEXTURE, GRAPH_NOT_REVERSED);
}

// The graph is passed in and keeps its handle. ReLoadGraphic depends on this in its in-place mode,
// where the cells derived from the graph are not made again.
int32_t RecreateGraphFromMemory(const void* image, int32_t bytes, HANDLE_ID graph) {
    return Graphics_Image_RecreateGraphFromMemory(image, bytes, graph, nullptr, 0, GRAPH_TEXTURE, GRAPH_NOT_REVERSED);
}

HANDLE_ID LoadGraphFile(const char* path) { return Graphics_Image_LoadFile(path, 0); }

int32_t ReloadGraphFile(const char* path, HANDLE_ID graph) { return Graphics_Image_ReloadGraphFromFile(path, graph, 0); }

HANDLE_ID CreateEmptyGraph(int32_t width, int32_t height) {
    return Graphics_Image_CreateEmptyGraph(width, height, GRAPH_TEXTURE);
}

// Also receives -1, since DeleteEntryGraphs walks failed cells along with good ones.
int32_t DeleteGraph(HANDLE_ID graph) { return Graphics_DeleteGraphHandle(graph); }

// The null stands in for the area, so callers of the table cannot choose one.
int32_t ClearDrawScreen() { return Graphics_ClearDrawScreenArea(nullptr); }

int32_t DrawImagePart(int32_t x, int32_t y, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height,
                      HANDLE_ID graph, int32_t transparent) {
    // Transparency is left to the caller, while the last two arguments are fixed at 0 here, as
    // they are in both rotating draws below.
    return Graphics_DrawImage_Part(x, y, sourceX, sourceY, width, height, graph, transparent, 0, 0);
}

int32_t CopyDrawScreenRectToGraph(int32_t x1, int32_t y1, int32_t x2, int32_t y2, HANDLE_ID graph) {
    return Graphics_CopyDrawScreenRectToGraph(x1, y1, x2, y2, graph);
}

int32_t DrawRotate(float x, float y, double scale, double angle, HANDLE_ID graph, int32_t transparent) {
    return Graphics_DrawImage_Rotate(x, y, scale, angle, graph, transparent, 0, 0);
}

// The answer is 0 whatever the draw did, so a caller learns nothing about success from it.
int32_t DrawRotateAboutPoint(float x, float y, float centreX, float centreY, float scaleX, float scaleY, float angle,
                             HANDLE_ID graph, int32_t transparent) {
    Graphics_DrawImage_RotateAboutPointFast(x, y, centreX, centreY, scaleX, scaleY, angle, graph, transparent, 0, 0);
    return 0;
}

int32_t DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color, int32_t thickness) {
    return Graphics_DrawShape_Line(x1, y1, x2, y2, color, thickness);
}

// The table takes the mask first, the library takes it last. Both sizes are written through the
// pointers, so width and height must keep their order when this is edited.
int32_t MaskQuerySize(HANDLE_ID mask, int32_t* width, int32_t* height) { return Mask_QuerySize(width, height, mask); }

int32_t FilterInvert(HANDLE_ID graph) { return Filter_Apply(graph, FILTER_INVERT); }

int32_t FilterLevels(HANDLE_ID graph, int32_t inMin, int32_t inMax, int32_t gamma, int32_t outMin, int32_t outMax) {
    // The values after the filter kind belong to that kind: none for the inversion above, five for
    // levels, in the order input range, gamma, output range.
    return Filter_Apply(graph, FILTER_LEVEL, inMin, inMax, gamma, outMin, outMax);
}
HANDLE_ID CreateFont(const char* name, int32_t size, int32_t thickness, int32_t type, int32_t charSet,
                     int32_t edgeSize, int32_t italic, HANDLE_ID reuse) {
    return Font_CreateChar(name, size, thickness, type, charSet, edgeSize, italic, reuse);
}

int32_t StringWidth(const char* text, HANDLE_ID font) { return Font_GetStringWidth(text, -1, font, 0); }

int32_t DrawString(int32_t x, int32_t y, const char* text, uint32_t colour, HANDLE_ID font, uint32_t edgeColour) {
    return Font_DrawString(x, y, text, colour, font, edgeColour, 0);
}

int32_t DrawStringScaled(float x, float y, double scaleX, double scaleY, const char* text, uint32_t colour,
                         HANDLE_ID font, uint32_t edgeColour) {
    return Font_DrawStringScaled(x, y, scaleX, scaleY, text, colour, font, edgeColour, 0);
}

// The text comes last here, unlike in DrawString and DrawStringScaled, so a call cannot be turned
// from one into another by changing the name alone.
int32_t DrawStringRotated(int32_t x, int32_t y, double scaleX, double scaleY, double centreX, double centreY,
                          double angle, uint32_t colour, HANDLE_ID font, uint32_t edgeColour, const char* text) {
    return Font_DrawStringRotated(x, y, scaleX, scaleY, centreX, centreY, angle, colour, font, edgeColour, 0, text);
}

// The game asks whether a graph shows a movie by playing it: -1 when not. A
// movie has a frame at least; an ordinary graph counts 0 and a bad one -1.
bool ShowsMovie(HANDLE_ID graph) { return Graphics_Movie_GetFrameCount(graph) > 0; }

// A caller can use this as a probe: for an ordinary image the library's play is never reached and
// the -1 comes from here.
int32_t MoviePlay(HANDLE_ID graph) {
    return ShowsMovie(graph) ? Graphics_Movie_Play(graph, MOVIE_PLAY_BACKGROUND, 0) : -1;
}
// Nothing is remembered between movie calls; each one tests the graph afresh, so a handle that has
// gone bad since the last call gives -1.
int32_t MoviePause(HANDLE_ID graph) { return ShowsMovie(graph) ? Graphics_Movie_Pause(graph, 0) : -1; }
int32_t MovieSeek(HANDLE_ID graph, int32_t milliseconds) {
    return ShowsMovie(graph) ? Graphics_Movie_Seek(graph, milliseconds) : -1;
}
// A movie at its very start can be told from a graph without one, because the latter gives -1 and
// not 0.
int32_t MovieTell(HANDLE_ID graph) { return ShowsMovie(graph) ? Graphics_Movie_Tell(graph) : -1; }
int32_t MovieGetState(HANDLE_ID graph) { return ShowsMovie(graph) ? Graphics_Movie_GetState(graph) : -1; }
int32_t MovieSetPlaySpeed(HANDLE_ID graph, double rate) {
    return ShowsMovie(graph) ? Graphics_Movie_SetPlaySpeed(graph, rate) : -1;
}
// Volume first and graph second, as in the library and unlike the other movie calls here. Both are
// integers in use, so take care not to swap them.
int32_t MovieSetVolume(int32_t volume, HANDLE_ID graph) {
    return ShowsMovie(graph) ? Graphics_Movie_SetVolume(volume, graph) : -1;
}
// An ordinary image gives -1 here, not the 0 that the library counts for it, so a result from this
// call is either -1 or above 0.
int64_t MovieTotalFrames(HANDLE_ID graph) { return ShowsMovie(graph) ? Graphics_Movie_GetFrameCount(graph) : -1; }
int64_t MovieFrameTime(HANDLE_ID graph) { return ShowsMovie(graph) ? Graphics_Movie_GetFrameDuration(graph) : -1; }

}  // namespace

// The entries are matched to the members of Game_GraphicsCalls by position alone, so a new one
// must go in at the same place in both. Swapping two of the same signature, such as MoviePlay and
// MoviePause, would still compile and call the wrong function.
const Game_GraphicsCalls LibraryGraphicsCalls = {
    GraphFromMemory,
    RecreateGraphFromMemory,
    LoadGraphFile,
    Graphics_Image_LoadBlendImageFile,
    ReloadGraphFile,
    CreateEmptyGraph,
    Graphics_Image_CreateDrawableScreen,
    Graphics_Image_GraphFromSoftImage,
    Graphics_DeriveGraph,
    DeleteGraph,
    Graphics_QueryGraphSize,
    CopyDrawScreenRectToGraph,
    SoftImage_CreateXRGB8,
    SoftImage_CopyDrawScreenRect,
    SoftImage_Delete,
    Graphics_SelectDrawScreen,
    ClearDrawScreen,
    Graphics_SetBlendMode,
    Graphics_SetBrightness,
    Graphics_DrawImage_At,
    Graphics_DrawImage_WithBlendImage,
    Graphics_DrawShape_Rect,
    ColorCode_FromRgb,
    Filter_ApplyGauss,
    Filter_ApplyHsb,
    Graphics_GetGraphHandleCount,
    MoviePlay,
    MoviePause,
    MovieSeek,
    MovieTell,
    MovieGetState,
    MovieSetPlaySpeed,
    MovieSetVolume,
    MovieTotalFrames,
    MovieFrameTime,
    Graphics_SetSamplingMode,
    Graphics_QueryDrawScreen,
    DrawImagePart,
    Graphics_DrawImage_Stretch,
    Graphics_DrawImage_StretchF,
    DrawRotate,
    DrawRotateAboutPoint,
    Graphics_DrawImage_Quad,
    Graphics_DrawImage_RotateTiled,
    DrawLine,
    Graphics_DrawShape_Oval,
    Graphics_DrawShape_Triangle,
    FilterInvert,
    FilterLevels,
    Mask_CreateScreen,
    Mask_DeleteScreen,
    Mask_FillScreen,
    Mask_LoadFromFile,
    MaskQuerySize,
    Mask_DrawMaskData,
    Mask_DeleteAllMasks,
    DeleteHandleThunk,
    Mask_EnableMasking,
    CreateFont,
    FontName_ExistsChar,
    FontSystem_Initialize,
    Font_SetCreateOption,
    Font_SetDefaultNameChar,
    Font_SetDefaultSize,
    Font_SetDefaultThickness,
    Font_SetDefaultType,
    Font_IsValidHandle,
    Font_UsesTextureCache,
    StringWidth,
    DrawString,
    DrawStringScaled,
    DrawStringRotated,
    Graphics_IsHardwareAccelerated,
};
// A copy, so replacing an entry here leaves LibraryGraphicsCalls intact to restore from. It must
// stay below that table, because objects in one file are initialised in order of definition.
Game_GraphicsCalls GraphicsCalls = LibraryGraphicsCalls;
