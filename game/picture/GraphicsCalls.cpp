#include "picture/GraphicsCalls.h"

#include "TvGraphics.h"

using namespace Tovix;

namespace {

// No alpha image; the graph is a texture; the image keeps its own
// transparency setting.
constexpr int32_t GRAPH_TEXTURE = 1;
constexpr int32_t GRAPH_NOT_REVERSED = 0;

HANDLE_ID GraphFromMemory(const void* image, int32_t bytes) {
    return Graphics_Image_GraphFromMemory(image, bytes, nullptr, 0, GRAPH_TEXTURE, GRAPH_NOT_REVERSED);
}

int32_t RecreateGraphFromMemory(const void* image, int32_t bytes, HANDLE_ID graph) {
    return Graphics_Image_RecreateGraphFromMemory(image, bytes, graph, nullptr, 0, GRAPH_TEXTURE, GRAPH_NOT_REVERSED);
}

HANDLE_ID LoadGraphFile(const char* path) { return Graphics_Image_LoadFile(path, 0); }

HANDLE_ID CreateEmptyGraph(int32_t width, int32_t height) {
    return Graphics_Image_CreateEmptyGraph(width, height, GRAPH_TEXTURE);
}

int32_t DeleteGraph(HANDLE_ID graph) { return Graphics_DeleteGraphHandle(graph); }

int32_t DrawImageAt(int32_t x, int32_t y, HANDLE_ID graph, int32_t transparent) {
    return Graphics_DrawImage_At(x, y, graph, transparent);
}
int32_t DrawImagePart(int32_t x, int32_t y, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height,
                      HANDLE_ID graph, int32_t transparent) {
    return Graphics_DrawImage_Part(x, y, sourceX, sourceY, width, height, graph, transparent, 0, 0);
}

// The screen copy, the draws, the graph filters and the movies are not part
// of this build yet: until they are, each call fails as the library does for
// a graph it cannot use, and the game goes on without them.
int32_t CopyDrawScreenRectToGraph(int32_t, int32_t, int32_t, int32_t, HANDLE_ID) { return -1; }
int32_t DrawImageWithBlendImage(int32_t, int32_t, HANDLE_ID, int32_t, HANDLE_ID, int32_t, int32_t) { return -1; }
int32_t DrawRect(int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t) { return -1; }
int32_t FilterGauss(HANDLE_ID, int32_t, int32_t) { return -1; }
int32_t FilterHsb(HANDLE_ID, int32_t, int32_t, int32_t, int32_t) { return -1; }
int32_t MoviePlay(HANDLE_ID) { return -1; }
int32_t MoviePause(HANDLE_ID) { return -1; }
int32_t MovieSeek(HANDLE_ID, int32_t) { return -1; }
int32_t MovieTell(HANDLE_ID) { return -1; }
int32_t MovieGetState(HANDLE_ID) { return -1; }
int32_t MovieSetPlaySpeed(HANDLE_ID, double) { return -1; }
int32_t MovieSetVolume(int32_t, HANDLE_ID) { return -1; }
int64_t MovieTotalFrames(HANDLE_ID) { return -1; }
int64_t MovieFrameTime(HANDLE_ID) { return -1; }

}  // namespace

const Game_GraphicsCalls LibraryGraphicsCalls = {
    GraphFromMemory,
    RecreateGraphFromMemory,
    LoadGraphFile,
    Graphics_Image_LoadBlendImageFile,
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
    Graphics_SetBlendMode,
    Graphics_SetBrightness,
    DrawImageAt,
    DrawImageWithBlendImage,
    DrawRect,
    ColorCode_FromRgb,
    FilterGauss,
    FilterHsb,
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
    DrawImagePart,
    Graphics_DrawImage_Stretch,
    Graphics_DrawImage_StretchF,
    Mask_EnableMasking,
};
Game_GraphicsCalls GraphicsCalls = LibraryGraphicsCalls;
