// Reading back what has been drawn: one pixel, a rectangle of a screen or
// graph as a BASEIMAGE, a rectangle copied into a graph, and a rectangle
// saved as an image file. Every read goes through one lock: in software mode
// the lock describes the image's own pixels in place, with Direct3D the back
// end copies the rectangle into a readable surface.
#include <cstring>

#include "TvChar.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvGraphicsDrawInternal.h"
#include "TvLog.h"
#include "TvMemory.h"

namespace Tovix {

namespace {

// Callers pass these numbers as a plain int. SAVE_FILE_DDS is the one type that can take a second
// route: Graphics_SaveGraphRect may hand it to SaveWholeGraphDds instead of WriteImage.
enum : int {
    SAVE_FILE_BMP = 0,
    SAVE_FILE_JPEG = 1,
    SAVE_FILE_PNG = 2,
    SAVE_FILE_DDS = 3,
};

// Serves both as the face count and, in SaveWholeGraphDds, as the test that sets the cube-map
// argument of the DDS writer.
constexpr int CUBE_MAP_FACES = 6;
// These two only fill the JPEG parameters of the shared save call when a PNG is written; the PNG
// case of WriteImage does not read them.
constexpr int SAVE_PNG_JPEG_QUALITY = 80;
constexpr int SAVE_PNG_JPEG_FLAG = 1;

// 0 <= left < right <= width and 0 <= top < bottom <= height.
bool RectInside(int left, int top, int right, int bottom, int width, int height) {
    // Right and bottom are exclusive and an empty rectangle is refused: on 640 x 480, (0, 0, 640,
    // 480) passes while (640, 0, 640, 480) fails at left < right.
    return left >= 0 && left < right && right <= width && top >= 0 && top < bottom && bottom <= height;
}

// Writes an image by file type; 0 for a type without a writer.
int WriteImage(const char16_t* path, BASEIMAGE* image, int fileType, int jpegQuality, int jpegFlag, int pngLevel) {
    switch (fileType) {
        case SAVE_FILE_BMP:
            return BaseImage_SaveBmp(path, image);
        case SAVE_FILE_JPEG:
            return BaseImage_SaveJpeg(path, image, jpegQuality, jpegFlag);
        case SAVE_FILE_PNG:
            return BaseImage_SavePng(path, image, pngLevel);
        case SAVE_FILE_DDS:
            // A single image: no cube map and one mip level, the same two arguments
            // SaveWholeGraphDds fills with its own values.
            return BaseImage_SaveDds(path, image, 0, 1);
        default:
            return 0;
    }
}

// Passes surface 0 and mip 0, which count only when screen names a graph or screen; for -1 the
// lock puts the current render target's own surface and mip in their place.
int LockAndWrite(const int32_t* rect, int screen, const char16_t* path, int fileType, int jpegQuality,
                 int jpegFlag, int pngLevel) {
    BASEIMAGE locked{};
    if (Graphics_LockScreenImage(rect, &locked, screen, 0, 0, 1, 0) != 0) return -1;
    // The writer reads the pixels through the lock, without a copy in between, so the unlock has
    // to come after it, and it comes whether or not the write succeeded.
    const int written = WriteImage(path, &locked, fileType, jpegQuality, jpegFlag, pngLevel);
    Graphics_UnlockScreenImage();
    return written < 0 ? -1 : 0;
}

// Every face and mip level of a drawable graph held in device textures,
// written as one DDS file.
int SaveWholeGraphDds(int graph, const GRAPH_HANDLE* record, const char16_t* path) {
    const int faces = record->Shared->Format.CubeMap ? CUBE_MAP_FACES : 1;
    // A level count of 0 or less is taken as one level, so at least one image is always allocated.
    // A cube map with 3 levels needs 6 * 3 = 18.
    const int mips = record->Shared->MipLevels > 0 ? record->Shared->MipLevels : 1;
    const int count = faces * mips;
    auto* images = static_cast<BASEIMAGE*>(Memory_AllocZeroed(sizeof(BASEIMAGE) * size_t(count), __FILE__, __LINE__));
    if (images == nullptr) {
        Log_AddTextUTF16(u"描画対象にできるグラフィックハンドル保存処理で使用する BASEIMAGE 構造体配列を保存するための"
                         u"メモリの確保に失敗しました\n");
        return -1;
    }
    // Images are made in index order and both loops stop at the first failure, so images[0] to
    // images[made - 1] are exactly the ones to release at the end.
    int made = 0;
    int result = 0;
    for (int face = 0; face < faces && result == 0; ++face) {
        for (int mip = 0; mip < mips && result == 0; ++mip) {
            int width = 0, height = 0;
            // Each level is locked at its own size, since the lock checks the rectangle against
            // the size of that mip, not of the whole graph.
            Graphics_Image_ComputeMipLevelSize(record->Width, record->Height, mip, &width, &height);
            const int32_t rect[4] = {0, 0, width, height};
            BASEIMAGE locked{};
            if (Graphics_LockScreenImage(rect, &locked, graph, face, mip, 1, 0) != 0) {
                result = -1;
                break;
            }
            // All levels of one face lie together, then the next face: with 3 levels, face 2 at
            // mip 1 is image 2 * 3 + 1 = 7.
            BASEIMAGE& copy = images[face * mips + mip];
            // The DDS writer needs all images at once, but only one lock is held at a time, so
            // each level is copied into an image of its own in the locked format.
            if (BaseImage_CreateWithFormat(width, height, &locked.Format, &copy) != 0) {
                Graphics_UnlockScreenImage();
                Log_AddTextUTF16(u"描画対象にできるグラフィックハンドル保存処理で使用するメモリの確保に失敗しました\n");
                result = -1;
                break;
            }
            // Counted only once the creation has succeeded, so the clean-up does not release an
            // image that was never made.
            made += 1;
            BaseImage_BlitWhole(0, 0, &locked, &copy);
            Graphics_UnlockScreenImage();
        }
    }
    if (result == 0) result = BaseImage_SaveDds(path, images, faces == CUBE_MAP_FACES ? 1 : 0, mips);
    for (int i = 0; i < made; ++i) BaseImage_Release(&images[i]);
    Memory_Free(images);
    return result;
}

}  // namespace

// The result points either into fixed or to a new block, which is then also stored in *allocated
// for the caller to free once the path has been used. Returns null for a null path, a failed
// conversion or a failed allocation; *allocated is null in those cases too.
const char16_t* Graphics_NarrowPathToWide(const char* path, char16_t* fixed, size_t fixedBytes,
                                          char16_t** allocated) {
    *allocated = nullptr;
    if (path == nullptr) return nullptr;
    // Before the library starts the formats may not be chosen yet.
    if (DefaultCharFormat == 0 || DefaultWideFormat == 0) CharCode_SetDefaultFormats();
    // The first conversion has no target and only measures. The size is in bytes, not char16_t
    // units, which is why callers pass sizeof(fixed) as fixedBytes.
    const int bytes = String_Convert(path, -1, DefaultCharFormat, nullptr, 0, DefaultWideFormat);
    if (bytes <= 0) return nullptr;
    char16_t* target = fixed;
    if (size_t(bytes) > fixedBytes) {
        target = static_cast<char16_t*>(Memory_Alloc(size_t(bytes), __FILE__, __LINE__));
        if (target == nullptr) return nullptr;
        *allocated = target;
    }
    String_Convert(path, -1, DefaultCharFormat, target, size_t(bytes), DefaultWideFormat);
    return target;
}

// rect holds left, top, right, bottom. A result of 0 leaves the lock held, and the caller must end
// it with Graphics_UnlockScreenImage once it is done with the pixels; after -1 the callers here do
// not unlock. In software mode surface, first and second have no effect, and mip only changes the
// size the rectangle is checked against.
int Graphics_LockScreenImage(const int32_t* rect, BASEIMAGE* image, int screen, int surface, int mip, int first,
                             int second) {
    const DRAW_SETTINGS& draw = GraphicsState.Draw;
    if (screen == -1) {
        // All three values are replaced together, whatever surface and mip were passed. The target
        // may be a graph or a screen, so it still goes through the lookup below.
        screen = draw.RenderTargets[0];
        surface = draw.RenderTargetSurfaces[0];
        mip = draw.RenderTargetMips[0];
    } else {
        if (surface == -1) surface = 0;
        if (mip == -1) mip = 0;
    }
    GRAPH_HANDLE* graph = Graphics_ResolveGraph(screen);
    // A graph that does not resolve is refused rather than read as the
    // draw screen; screens are the negative values.
    if (graph == nullptr && screen >= 0) return -1;
    int width = draw.DrawWidth, height = draw.DrawHeight;
    if (graph != nullptr) Graphics_Image_ComputeMipLevelSize(graph->Width, graph->Height, mip, &width, &height);
    if (!RectInside(rect[0], rect[1], rect[2], rect[3], width, height)) return -1;

    if (GraphicsState.HardwareInUse) {
        if (Graphics_Hw_LockScreen(rect, image, screen, graph, surface, mip, first, second) < 0) return -1;
    } else {
        const MEMIMG* source = graph != nullptr ? &graph->View : &GraphicsState.Screen.MainScreen;
        if (!MemImg_IsValid(source)) return -1;
        const PIXEL_FORMAT* format = source->Store->ColorFormat;
        std::memcpy(&image->Format, format, sizeof(PIXEL_FORMAT));
        image->Width = rect[2] - rect[0];
        image->Height = rect[3] - rect[1];
        // The pitch stays that of the whole store, not of the rectangle, so a reader must step
        // from row to row by Pitch and not by Width times the pixel size.
        image->Pitch = source->Store->Pitch;
        // Address of the rectangle's top-left pixel. With a pitch of 2560 and 4 bytes per pixel, a
        // rectangle starting at (10, 5) begins 5 * 2560 + 10 * 4 = 12840 bytes into the source.
        image->Pixels = source->Pixels + ptrdiff_t(rect[1]) * source->Store->Pitch +
                        ptrdiff_t(rect[0]) * format->BytesPerPixel;
        image->MipLevels = 0;
        image->FaceCount = 0;
    }
    // Set only after success in either mode; Graphics_UnlockScreenImage does nothing without it.
    GraphicsState.Screen.ScreenLocked = 1;
    return 0;
}

// Without a held lock this is a no-op that returns 0. The state is one flag and not a count, so
// locks do not nest: the first unlock ends it.
int Graphics_UnlockScreenImage() {
    if (!GraphicsState.Screen.ScreenLocked) return 0;
    if (GraphicsState.HardwareInUse) Graphics_Hw_UnlockScreen();
    GraphicsState.Screen.ScreenLocked = 0;
    return 0;
}

int Graphics_CopyDrawScreenToBaseImage(int left, int top, int right, int bottom, BASEIMAGE* image) {
    return Graphics_CopyDrawScreenRectToBaseImage(left, top, right, bottom, image, 0, 0);
}

// Checks only the order of the edges and the room in the image; whether the rectangle lies inside
// the render target is left to the lock. The image must already exist, as nothing is allocated
// here.
int Graphics_CopyDrawScreenRectToBaseImage(int left, int top, int right, int bottom, BASEIMAGE* image, int destX,
                                           int destY) {
    if (left < 0 || left >= right || top < 0 || top >= bottom || destX < 0 || destY < 0) return -1;
    // The sum is taken in 64 bits because adding destX could overflow an int: right = 2147483647
    // with left = 0 and destX = 1. A rectangle 100 wide placed at destX 30 needs an image at least
    // 130 wide.
    if (int64_t(image->Width) < int64_t(right) - left + destX || int64_t(image->Height) < int64_t(bottom) - top + destY)
        return -1;
    const int32_t rect[4] = {left, top, right, bottom};
    BASEIMAGE locked{};
    if (Graphics_LockScreenImage(rect, &locked, -1, -1, -1, 1, 0) != 0) return -1;
    const int copied = BaseImage_BlitWhole(destX, destY, &locked, image);
    Graphics_UnlockScreenImage();
    return copied < 0 ? -1 : 0;
}

// The rectangle must match the graph's size exactly, neither smaller nor larger: a 64 x 64 graph
// takes (10, 10, 74, 74). Its position is checked later, in the core function, so the differences
// are taken in 64 bits here.
int Graphics_CopyDrawScreenRectToGraph(int left, int top, int right, int bottom, int graph) {
    int width = 0, height = 0;
    if (Graphics_QueryGraphSize(graph, &width, &height) != 0) return -1;
    if (int64_t(width) != int64_t(right) - left || int64_t(height) != int64_t(bottom) - top) return -1;
    const DRAW_SETTINGS& draw = GraphicsState.Draw;
    return Graphics_CopyScreenRectToGraphCore(draw.RenderTargets[0], draw.RenderTargetSurfaces[0],
                                              draw.RenderTargetMips[0], left, top, right, bottom, 0, 0, graph);
}

int Graphics_CopyScreenRectToGraphCore(int screen, int surface, int mip, int left, int top, int right, int bottom,
                                       int destX, int destY, int graph) {
    GRAPH_HANDLE* destination = Graphics_ResolveGraph(graph);
    if (destination == nullptr) return -1;
    GRAPH_HANDLE* source = Graphics_ResolveGraph(screen);
    if (source == nullptr && screen >= 0) return -1;
    int width = GraphicsState.Draw.DrawWidth, height = GraphicsState.Draw.DrawHeight;
    if (source != nullptr) {
        width = source->Width;
        height = source->Height;
    }
    if (!RectInside(left, top, right, bottom, width, height) || destX < 0 || destY < 0) return -1;
    if (int64_t(destination->Width) < int64_t(right) - left + destX ||
        int64_t(destination->Height) < int64_t(bottom) - top + destY)
        return -1;
    // The destination decides the route. Without a device texture the copy runs between memory
    // images, and surface and mip play no part.
    if (!destination->Shared->Format.HardwareTexture) {
        const MEMIMG* from = source != nullptr ? &source->View : &GraphicsState.Screen.MainScreen;
        const int32_t rect[4] = {left, top, right, bottom};
        return MemImg_CopyRect(&destination->View, from, rect, destX, destY) < 0 ? -1 : 0;
    }
    return Graphics_Hw_CopyScreenRectToGraph(destination, source, screen, surface, mip, width, height, left, top,
                                             right, bottom, destX, destY) < 0
               ? -1
               : 0;
}

// Copies by way of a locked image, for a destination the caller has already resolved. The transfer
// must finish before the unlock, because the image may describe the source's own pixels.
int Graphics_CopyScreenRectThroughImage(GRAPH_HANDLE* destination, int screen, int surface, int mip,
                                        const int32_t* rect, int destX, int destY) {
    BASEIMAGE image{};
    if (Graphics_LockScreenImage(rect, &image, screen, surface, mip, 0, 0) != 0) return -1;
    // The locked image already starts at the rectangle's corner, so the source area restarts at 0:
    // a rect of {10, 20, 110, 70} becomes {0, 0, 100, 50}.
    const int32_t whole[4] = {0, 0, image.Width, image.Height};
    const int result = Graphics_Image_TransferToGraph(whole, destX, destY, destination->Header.Handle, &image, nullptr,
                                                      0, 0, 0, nullptr);
    Graphics_UnlockScreenImage();
    return result < 0 ? -1 : 0;
}

// Returns the pixel as it is stored, not converted to a common colour layout, in software mode;
// uint32_t(-1) stands for a failure.
uint32_t Graphics_GetPixelColor(int x, int y) {
    const DRAW_SETTINGS& draw = GraphicsState.Draw;
    if (x < 0 || y < 0 || x >= draw.DrawWidth || y >= draw.DrawHeight) return uint32_t(-1);
    if (GraphicsState.HardwareInUse) return Graphics_Hw_GetPixel(x, y);
    const MEMIMG* image = Graphics_DrawScreenImage();
    // The address below is computed from this image, so the position is checked against its size
    // too and not only against the draw size.
    if (!MemImg_IsValid(image) || x >= image->Width || y >= image->Height) return uint32_t(-1);
    const uint8_t* row = image->Pixels + ptrdiff_t(y) * image->Store->Pitch;
    const int bits = GraphicsState.Screen.ColorBits;
    if (bits == 16) {
        uint16_t pixel = 0;
        // memcpy reads the pixel without asking for an aligned address or a uint16_t object in the
        // byte buffer.
        std::memcpy(&pixel, row + ptrdiff_t(x) * 2, sizeof(pixel));
        return pixel;
    }
    if (bits == 32) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, row + ptrdiff_t(x) * 4, sizeof(pixel));
        return pixel;
    }
    return uint32_t(-1);
}

// Tests the rectangle against the draw size first; the lock then tests it again against the
// current render target, which can be a graph of another size.
int Graphics_SaveScreenRect(int left, int top, int right, int bottom, const char16_t* path, int fileType,
                            int jpegQuality, int jpegFlag, int pngLevel) {
    const DRAW_SETTINGS& draw = GraphicsState.Draw;
    if (!RectInside(left, top, right, bottom, draw.DrawWidth, draw.DrawHeight)) return -1;
    const int32_t rect[4] = {left, top, right, bottom};
    return LockAndWrite(rect, -1, path, fileType, jpegQuality, jpegFlag, pngLevel);
}

int Graphics_SaveScreenRectNarrow(int left, int top, int right, int bottom, const char* path, int fileType,
                                  int jpegQuality, int jpegFlag, int pngLevel) {
    char16_t fixed[GRAPHICS_SHORT_PATH_UNITS];
    char16_t* allocated = nullptr;
    const char16_t* wide = Graphics_NarrowPathToWide(path, fixed, sizeof(fixed), &allocated);
    if (wide == nullptr) return -1;
    const int result = Graphics_SaveScreenRect(left, top, right, bottom, wide, fileType, jpegQuality, jpegFlag,
                                               pngLevel);
    // Null when the path fitted into the fixed buffer. The block is freed only after the save,
    // which reads the path from it.
    Memory_Free(allocated);
    return result;
}

int Graphics_SaveScreenRectJpeg(int left, int top, int right, int bottom, const char* path, int quality, int flag) {
    return Graphics_SaveScreenRectNarrow(left, top, right, bottom, path, SAVE_FILE_JPEG, quality, flag, -1);
}

// A whole graph saved as DDS from a device texture keeps all its faces and mip levels. A part of a
// graph, another file type or software mode saves only face 0 at level 0.
int Graphics_SaveGraphRect(int graph, int left, int top, int right, int bottom, const char16_t* path, int fileType,
                           int jpegQuality, int jpegFlag, int pngLevel) {
    const GRAPH_HANDLE* record = Graphics_ResolveGraph(graph);
    if (record == nullptr) return -1;
    const bool whole = left == 0 && top == 0 && right == record->Width && bottom == record->Height;
    if (whole && fileType == SAVE_FILE_DDS && GraphicsState.HardwareInUse && record->Shared->Format.HardwareTexture)
        return SaveWholeGraphDds(graph, record, path);
    if (!RectInside(left, top, right, bottom, record->Width, record->Height)) return -1;
    const int32_t rect[4] = {left, top, right, bottom};
    return LockAndWrite(rect, graph, path, fileType, jpegQuality, jpegFlag, pngLevel);
}

int Graphics_SaveGraphRectNarrow(int graph, int left, int top, int right, int bottom, const char* path,
                                 int fileType, int jpegQuality, int jpegFlag, int pngLevel) {
    char16_t fixed[GRAPHICS_SHORT_PATH_UNITS];
    char16_t* allocated = nullptr;
    const char16_t* wide = Graphics_NarrowPathToWide(path, fixed, sizeof(fixed), &allocated);
    if (wide == nullptr) return -1;
    const int result = Graphics_SaveGraphRect(graph, left, top, right, bottom, wide, fileType, jpegQuality, jpegFlag,
                                              pngLevel);
    Memory_Free(allocated);
    return result;
}

int Graphics_SaveGraphRectPng(int graph, int left, int top, int right, int bottom, const char* path,
                              int compressionLevel) {
    return Graphics_SaveGraphRectNarrow(graph, left, top, right, bottom, path, SAVE_FILE_PNG, SAVE_PNG_JPEG_QUALITY,
                                        SAVE_PNG_JPEG_FLAG, compressionLevel);
}

}  // namespace Tovix
