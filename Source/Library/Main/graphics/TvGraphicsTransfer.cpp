// Transfer of CPU images into graph textures: the one core transfer, the
// rectangle arithmetic against texture and draw pieces, the placed and
// divided forms, and filling a graph with one colour.
#include <cstring>

#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvGraphicsShared.h"
#include "TvLog.h"

namespace Tovix {

namespace {

using GraphicsShared::IsBlockKind;
using GraphicsShared::RoundUpTo4;
bool IsCubeMap(const BASEIMAGE* image) { return image->FaceCount == 6; }

int ClampByte(int value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

using GraphicsShared::LookUp;

// A header copy of an image whose block-compressed form may be decoded into
// pixels of its own.
struct WORK_IMAGE {
    // Shares the caller's pixels until a decode gives it its own, so size changes made here never
    // reach the caller's header.
    BASEIMAGE Image;
    // The ownership mark: it is set only after a successful decode, and the destructor releases
    // nothing without it, because the pixels then still belong to the caller.
    bool Decoded = false;
    ~WORK_IMAGE() {
        if (Decoded) BaseImage_Release(&Image);
    }
};

// A request to decode a plain image is a no-op that succeeds, so callers need not check the kind
// first. After a failure Decoded stays false and the destructor leaves the image alone.
int DecodeIfNeeded(WORK_IMAGE* work, bool needed) {
    if (!needed || !IsBlockKind(work->Image.Format.Kind)) return 0;
    if (BaseImage_DecodeToPlain(&work->Image, 0) != 0) {
        Log_AddTextUTF16(u"標準イメージ用のメモリ確保に失敗しました\n");
        return -1;
    }
    work->Decoded = true;
    return 0;
}

// The palette index that holds the shared image's transparent colour, or 0.
void FindPaletteTransparentIndex(GRAPH_SHARED_IMAGE* shared) {
    // Only a paletted software image with a palette has an index to find; for others the stored
    // value stays as it is. The palette must hold 256 entries.
    MEMIMG_STORE* store = shared->Image.Store;
    if (!shared->Format.PaletteImage || store == nullptr || store->Palette == nullptr) return;
    const uint32_t rgb = shared->TransparentColor;
    const PIXEL_FORMAT* kindFormat = MemImg_GetKindColorData(store->Kind, 0, 0);
    // The colour is converted to the palette's own format, so that entries can be compared as raw
    // codes without unpacking each one.
    const uint32_t code = ColorCode_FromRgbaForFormat(kindFormat, int((rgb >> 16) & 255), int((rgb >> 8) & 255),
                                                      int(rgb & 255), 255);
    const bool wide = kindFormat->BytesPerPixel == 4;
    uint32_t found = 0;
    for (uint32_t i = 0; i < 256; ++i) {
        // Cleared on each round because a 2-byte entry fills only part of it.
        uint32_t entry = 0;
        std::memcpy(&entry, store->Palette + i * (wide ? 4 : 2), wide ? 4 : 2);
        // Four-byte entries are compared without their top byte, two-byte ones in full. The first
        // match wins when the palette holds the colour twice.
        if ((wide && (entry & 0xFFFFFF) == (code & 0xFFFFFF)) || (!wide && (entry & 0xFFFF) == (code & 0xFFFF))) {
            found = i;
            break;
        }
    }
    store->TransparentColor = found;
}

// Software: the source rectangle clipped to the image, the destination to
// the target area (the graph, or the whole shared image), negative positions
// included; then the copy. 0, also when nothing is left to copy, or -1 when
// the copy fails (an alpha image smaller than the rectangle, say).
int CopyIntoSoftwareImage(GRAPH_HANDLE* graph, const int32_t* source, int x, int y, const BASEIMAGE* image,
                           const BASEIMAGE* alpha, int transparency, int wholeImage) {
    GRAPH_SHARED_IMAGE* shared = graph->Shared;
    int32_t r[4] = {source[0], source[1], source[2], source[3]};
    // Source clipped to the image: the destination moves with a cut left or top.
    if (r[0] < 0) {
        // Moves the destination by the columns cut off: a source left of -3 with x 10 becomes left
        // 0 with x 13, so the remaining pixels land where they would have anyway.
        x -= r[0];
        r[0] = 0;
    }
    if (r[1] < 0) {
        y -= r[1];
        r[1] = 0;
    }
    // A cut on the right or bottom only shortens the rectangle; the destination does not move.
    if (r[2] > image->Width) r[2] = image->Width;
    if (r[3] > image->Height) r[3] = image->Height;
    // Destination clipped to the target area.
    const int areaWidth = wholeImage ? shared->Image.Width : graph->Width;
    const int areaHeight = wholeImage ? shared->Image.Height : graph->Height;
    // The opposite cut: columns left of the target are skipped in the source. With x -5 and a
    // source of 0..100, the copy starts at source column 5 and x 0, leaving 95 columns.
    if (x < 0) {
        r[0] -= x;
        x = 0;
    }
    if (y < 0) {
        r[1] -= y;
        y = 0;
    }
    int width = r[2] - r[0], height = r[3] - r[1];
    // A position beyond the area makes the width or height zero or negative here, which the next
    // check turns into a successful empty copy.
    if (width > areaWidth - x) width = areaWidth - x;
    if (height > areaHeight - y) height = areaHeight - y;
    if (width <= 0 || height <= 0) return 0;
    // The graph's place inside the shared image is added only after clipping, which was done in
    // the graph's own coordinates. Added earlier, it would be clipped against the wrong limits and
    // could spill into neighbouring graphs.
    if (!wholeImage) {
        x += graph->ImageX;
        y += graph->ImageY;
    }
    return MemImg_CopyFromBaseImage(image, alpha, &shared->Image, r[0], r[1], width, height, x, y, transparency) < 0
               ? -1
               : 0;
}

}  // namespace

// The placed, divided and single forms all end here. It takes work copies of the headers, rounds
// block images to whole blocks, decodes where the target needs plain pixels, and then hands over
// to the software copy or the device's texture pieces. An empty rectangle is a success; a missing
// graph or image, or a cube map mismatch, gives -1. The source rectangle must not be null.
int Graphics_Image_TransferToGraph(const int32_t* source, int x, int y, int handle, const BASEIMAGE* image,
                                   const BASEIMAGE* alpha, int blendImage, int transparency, int wholeImage,
                                   void* asyncData) {
    if (!GraphicsState.Started) return -1;
    GRAPH_HANDLE* graph = LookUp(handle, asyncData);
    if (graph == nullptr || graph->Shared == nullptr || image == nullptr) return -1;
    // Both are released by their destructors on every return below, including a failure of the
    // second decode after the first succeeded.
    WORK_IMAGE work, workAlpha;
    work.Image = *image;
    if (alpha != nullptr) workAlpha.Image = *alpha;
    const bool block = IsBlockKind(image->Format.Kind);
    if (block) {
        // Blocks are 4x4, so a 30 pixel wide image is treated as 32 wide. The rectangle is rounded
        // alike further down, so that it can still reach the last, partly used block.
        work.Image.Width = RoundUpTo4(work.Image.Width);
        work.Image.Height = RoundUpTo4(work.Image.Height);
        if (alpha != nullptr) {
            workAlpha.Image.Width = RoundUpTo4(workAlpha.Image.Width);
            workAlpha.Image.Height = RoundUpTo4(workAlpha.Image.Height);
        }
    }
    // Six-faced images go only into cube map graphs, and other images only into graphs that are
    // not.
    if (IsCubeMap(image) != (graph->Shared->Format.CubeMap != 0)) return -1;
    int32_t rect[4] = {source[0], source[1], source[2], source[3]};
    if (block) {
        for (int32_t& value : rect) value = RoundUpTo4(value);
    }
    if (rect[2] - rect[0] < 1 || rect[3] - rect[1] < 1) return 0;

    const bool hardware = graph->Shared->Format.HardwareTexture != 0;
    // The device side decides for each image whether its block form can be kept, from the image
    // kinds and the shared image. The software path always asks for plain pixels when the colour
    // image is in blocks.
    int decode = 0, decodeAlpha = 0;
    if (hardware) {
        Graphics_Hw_BltImageToGraph(graph->Shared, image->Format.Kind, &decode,
                                    alpha != nullptr ? alpha->Format.Kind : -1, &decodeAlpha);
    } else {
        decode = block ? 1 : 0;
        decodeAlpha = block && alpha != nullptr ? 1 : 0;
    }
    if (DecodeIfNeeded(&work, decode != 0) != 0) return -1;
    if (alpha != nullptr && DecodeIfNeeded(&workAlpha, decodeAlpha != 0) != 0) return -1;
    const BASEIMAGE* alphaImage = alpha != nullptr ? &workAlpha.Image : nullptr;

    if (!hardware) {
        if (CopyIntoSoftwareImage(graph, rect, x, y, &work.Image, alphaImage, transparency, wholeImage) != 0) return -1;
        // Looked up again after each copy, so that the stored index agrees with the palette as it
        // now stands.
        FindPaletteTransparentIndex(graph->Shared);
        return 0;
    }
    if (Graphics_Hw_BltImageToTexturePieces(rect, x, y, handle, &work.Image, alphaImage, blendImage, transparency,
                                            wholeImage, asyncData) < 0) {
        return -1;
    }
    return 0;
}

// Lays the image's pixel (sourceX, sourceY) on the graph's top left corner. The rectangle keeps
// the full image size, so it may run past the image: a 128 wide image at sourceX 32 asks for
// 32..160, and the software copy cuts that to 96 columns.
int Graphics_Image_TransferImageAt(const BASEIMAGE* image, const BASEIMAGE* alpha, int sourceX, int sourceY,
                                   int handle, int transparency, void* asyncData) {
    GRAPH_HANDLE* graph = LookUp(handle, asyncData);
    if (graph == nullptr || graph->Shared == nullptr || image == nullptr) return -1;
    // The origin is recorded before the transfer and stays recorded if the transfer fails.
    graph->SourceX = sourceX;
    graph->SourceY = sourceY;
    graph->SourceXF = float(sourceX);
    graph->SourceYF = float(sourceY);
    const int32_t rect[4] = {sourceX, sourceY, sourceX + image->Width, sourceY + image->Height};
    return Graphics_Image_TransferToGraph(rect, 0, 0, handle, image, alpha, graph->Shared->Format.BlendImage,
                                          transparency, 0, asyncData);
}

int Graphics_Image_TransferRectToGraph(const BASEIMAGE* image, const BASEIMAGE* alpha, const int32_t* source, int x,
                                       int y, int handle, int transparency, void* asyncData) {
    GRAPH_HANDLE* graph = LookUp(handle, asyncData);
    if (graph == nullptr || graph->Shared == nullptr) return -1;
    // The recorded origin is the image position that falls on the graph's pixel 0, not the
    // rectangle's corner: a source left of 50 placed at x 20 gives 30. It may be negative.
    graph->SourceX = source[0] - x;
    graph->SourceY = source[1] - y;
    graph->SourceXF = float(graph->SourceX);
    graph->SourceYF = float(graph->SourceY);
    return Graphics_Image_TransferToGraph(source, x, y, handle, image, alpha, graph->Shared->Format.BlendImage,
                                          transparency, 0, asyncData);
}

// Works in two passes. The first gives every cell its origin in the image and finds out whether
// all cells lie on one shared image; the second sends the pixels, in one transfer if they do and
// cell by cell if not.
int Graphics_Image_TransferToDivGraphs(const BASEIMAGE* image, const BASEIMAGE* alpha, int count, int columns,
                                       int rows, int xStep, float xStepF, int yStep, float yStepF,
                                       const int* handles, int reverse, int transparency, void* asyncData) {
    // A positive count that fits in columns * rows also means that columns is not 0, which the
    // division and remainder below rely on.
    if (count > columns * rows || !GraphicsState.Started || count <= 0) return -1;
    GRAPH_SHARED_IMAGE* first = nullptr;
    bool shared = true;
    for (int j = 0; j < count; ++j) {
        GRAPH_HANDLE* cell = LookUp(handles[j], asyncData);
        if (cell == nullptr) return -1;
        // Reversing mirrors the column within its row and leaves the row alone. With 4 columns,
        // cell 5 is in row 1 and column 1, or column 2 when reversed; an xStep of 32 then gives a
        // SourceX of 64.
        const int c = reverse ? columns - 1 - j % columns : j % columns;
        const int r = j / columns;
        cell->SourceX = c * xStep;
        cell->SourceY = r * yStep;
        // Multiplied from the fractional step rather than converted from SourceX, so fractions
        // survive: column 3 with a step of 32.5 is at 97.5, while an integer step of 32 gives 96.
        cell->SourceXF = float(c) * xStepF;
        cell->SourceYF = float(r) * yStepF;
        if (j == 0) first = cell->Shared;
        if (cell->Shared != first) shared = false;
    }
    // The first handle merely names the shared image here. The whole-image flag makes the software
    // copy clip to the shared image instead of that one cell.
    if (shared && first != nullptr) {
        const int32_t rect[4] = {0, 0, first->Width, first->Height};
        return Graphics_Image_TransferToGraph(rect, 0, 0, handles[0], image, alpha, first->Format.BlendImage,
                                              transparency, 1, asyncData);
    }
    // Cells on separate images each take their own rectangle. The first failure ends the loop, and
    // the cells before it keep their new contents.
    for (int j = 0; j < count; ++j) {
        GRAPH_HANDLE* cell = LookUp(handles[j], asyncData);
        if (cell == nullptr) return -1;
        const int32_t rect[4] = {cell->SourceX, cell->SourceY, cell->SourceX + cell->Width,
                                 cell->SourceY + cell->Height};
        if (Graphics_Image_TransferToGraph(rect, 0, 0, handles[j], image, alpha, cell->Shared->Format.BlendImage,
                                           transparency, 0, asyncData) != 0) {
            return -1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Rectangles against pieces.

namespace {

// A common form for draw pieces and texture pieces, so that both go through the same clip.
struct PIECE_EXTENT {
    int X, Y, Width, Height;
};

// One axis of the clip: the texture part and the source part of a transfer
// of `length` at `at` against a piece of `size` at `piece`.
void ClipAxis(int piece, int size, int at, int length, int32_t* textureStart, int32_t* textureEnd,
              int32_t* sourceStart, int32_t* sourceEnd) {
    // A transfer that starts before the piece skips source pixels; one that starts inside it skips
    // texture pixels. For a piece at 256 of size 256 and a transfer of 100 at 200, the texture
    // part starts at 0 and the source part at 56.
    if (at < piece) {
        *textureStart = 0;
        *sourceStart = piece - at;
    } else {
        *textureStart = at - piece;
        *sourceStart = 0;
    }
    // In the same example the transfer ends at 300, inside the piece, so the texture part ends at
    // 44 and the source part at 100: 44 pixels on both sides. With a length of 400 it passes the
    // piece's end at 512, and the ends are 256 and 312.
    if (piece + size < at + length) {
        *textureEnd = size;
        *sourceEnd = piece + size - at;
    } else {
        *textureEnd = at + length - piece;
        *sourceEnd = length;
    }
}

// Gives the overlap twice, as left, top, right, bottom: in texture coordinates and in source
// coordinates. Without an overlap it returns -1 and leaves both outputs untouched.
int ClipToPiece(const PIECE_EXTENT& piece, int textureX, int textureY, const int32_t* sourceOffset, int width,
                int height, int x, int y, int32_t* outTexture, int32_t* outSource, int roundTo4) {
    // Edges that merely touch do not overlap. ClipAxis does not check this itself and would give
    // reversed ranges for a piece outside the transfer.
    if (piece.X >= x + width || piece.Y >= y + height || piece.X + piece.Width <= x || piece.Y + piece.Height <= y) {
        return -1;
    }
    ClipAxis(piece.X, piece.Width, x, width, &outTexture[0], &outTexture[2], &outSource[0], &outSource[2]);
    ClipAxis(piece.Y, piece.Height, y, height, &outTexture[1], &outTexture[3], &outSource[1], &outSource[3]);
    outTexture[0] += textureX;
    outTexture[2] += textureX;
    outTexture[1] += textureY;
    outTexture[3] += textureY;
    // Only the left and top of the offset are used. Without one, the source part stays relative to
    // the transfer's own corner.
    if (sourceOffset != nullptr) {
        outSource[0] += sourceOffset[0];
        outSource[2] += sourceOffset[0];
        outSource[1] += sourceOffset[1];
        outSource[3] += sourceOffset[1];
    }
    // Rounded last, once the offsets are in, so that the final coordinates are multiples of 4.
    if (roundTo4) {
        for (int i = 0; i < 4; ++i) {
            outTexture[i] = RoundUpTo4(outTexture[i]);
            outSource[i] = RoundUpTo4(outSource[i]);
        }
    }
    return 0;
}

}  // namespace

int Graphics_Image_ClipRectToDrawPiece(const GRAPH_DRAW_PIECE* piece, const int32_t* sourceOffset, int width,
                                       int height, int x, int y, int32_t* outTexture, int32_t* outSource,
                                       int roundTo4) {
    // A draw piece may start anywhere in its texture, so its texture offset is passed on to the
    // clip.
    const PIECE_EXTENT extent{piece->X, piece->Y, piece->Width, piece->Height};
    return ClipToPiece(extent, piece->TextureX, piece->TextureY, sourceOffset, width, height, x, y, outTexture,
                       outSource, roundTo4);
}

int Graphics_Image_ClipRectToTexturePiece(const GRAPH_TEXTURE_PIECE* piece, const int32_t* sourceOffset, int width,
                                          int height, int x, int y, int32_t* outTexture, int32_t* outSource,
                                          int roundTo4) {
    // A texture piece begins at its texture's origin, hence the zero offsets. The used size limits
    // the clip, keeping transfers out of the rest of the texture.
    const PIECE_EXTENT extent{piece->X, piece->Y, piece->UsedWidth, piece->UsedHeight};
    return ClipToPiece(extent, 0, 0, sourceOffset, width, height, x, y, outTexture, outSource, roundTo4);
}

int Graphics_Image_ComputeMipLevelSize(int width, int height, int level, int* outWidth, int* outHeight) {
    for (int i = 0; i < level; ++i) {
        width /= 2;
        height /= 2;
    }
    // The lower limit is applied once, after all the halvings. A 100x6 image at level 3 goes 50,
    // 25, 12 and 3, 1, 0, which gives 12x1.
    if (outWidth != nullptr) *outWidth = width < 1 ? 1 : width;
    if (outHeight != nullptr) *outHeight = height < 1 ? 1 : height;
    return 0;
}

// ---------------------------------------------------------------------------
// Fills.

namespace {

// False for a graph that is only a part of its shared image. The fills below use it to keep
// operations on the whole image from painting over the other parts.
bool CoversWholeImage(const GRAPH_HANDLE* graph) {
    const GRAPH_SHARED_IMAGE* shared = graph->Shared;
    return graph->ImageX == 0 && graph->ImageY == 0 && graph->Width == shared->Width &&
           graph->Height == shared->Height;
}

// Software fills write the colour itself: blend mode and brightness do not
// apply to a graph's contents.
void FillSoftware(GRAPH_HANDLE* graph, const int32_t* rect, int red, int green, int blue, int alpha) {
    // The fill goes through the graph's own view, so the rectangle is relative to the graph;
    // FillGraph passes null for all of it. An invalid view is left unfilled without an error.
    MEMIMG* view = &graph->View;
    if (!MemImg_IsValid(view)) return;
    const uint32_t raw = ColorCode_FromRgbaForFormat(view->Store->ColorFormat, red, green, blue, alpha);
    MemImg_FillRaw(view, rect, raw);
}

// A graph the device cannot fill itself takes an image of the colour.
int FillThroughImage(int handle, int x, int y, int width, int height, int red, int green, int blue, int alpha,
                     bool area) {
    // The image exists only for this call and is released whichever transfer ran, with the result
    // kept. Without the area flag, x and y are not used.
    BASEIMAGE image{};
    if (BaseImage_CreateArgb8(width, height, &image) != 0) return -1;
    BaseImage_Fill(&image, red, green, blue, alpha);
    int result;
    if (area) {
        const int32_t source[4] = {0, 0, width, height};
        result = Graphics_Image_BlitBitmapOrBaseImageToGraphArea(nullptr, nullptr, nullptr, 0, &image, nullptr,
                                                                 source, x, y, handle);
    } else {
        result = Graphics_Image_BlitBitmapOrBaseImageToGraph(nullptr, nullptr, nullptr, 0, &image, nullptr, 0, 0,
                                                             handle);
    }
    BaseImage_Release(&image);
    return result;
}

}  // namespace

// Fills the graph at once where it covers its shared image, and passes a partial graph to
// FillGraphRect. The two call each other but cannot loop: FillGraphRect comes back only for a
// graph that covers its whole image, which is not passed on again.
int Graphics_Image_FillGraph(int handle, int red, int green, int blue, int alpha, void* asyncData) {
    GRAPH_HANDLE* graph = LookUp(handle, asyncData);
    if (graph == nullptr || graph->Shared == nullptr) return -1;
    if (!CoversWholeImage(graph)) {
        return Graphics_Image_FillGraphRect(handle, 0, 0, graph->Width, graph->Height, red, green, blue, alpha);
    }
    red = ClampByte(red);
    green = ClampByte(green);
    blue = ClampByte(blue);
    alpha = ClampByte(alpha);
    if (!graph->Shared->Format.HardwareTexture) {
        FillSoftware(graph, nullptr, red, green, blue, alpha);
        return 0;
    }
    // A result of 2 means that the device did not fill the graph, and an image of the colour is
    // sent instead. Other results that are not negative count as success.
    const int result = Graphics_Hw_FillGraph(graph, red, green, blue, alpha, asyncData);
    if (result == 2) return FillThroughImage(handle, 0, 0, graph->Width, graph->Height, red, green, blue, alpha, false);
    return result < 0 ? -1 : 0;
}

int Graphics_Image_FillGraphRect(int handle, int x, int y, int width, int height, int red, int green, int blue,
                                 int alpha) {
    GRAPH_HANDLE* graph = Graphics_GetGraphEntry(handle, nullptr);
    if (graph == nullptr || graph->Shared == nullptr) return -1;
    // A rectangle that reaches outside the graph is refused, not clipped. The sums are made in 64
    // bits, since x 10 with the largest int as width would overflow and could pass the check.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || int64_t(x) + width > graph->Width ||
        int64_t(y) + height > graph->Height) {
        return -1;
    }
    red = ClampByte(red);
    green = ClampByte(green);
    blue = ClampByte(blue);
    alpha = ClampByte(alpha);
    const bool whole = x == 0 && y == 0 && width == graph->Width && height == graph->Height;
    if (whole && CoversWholeImage(graph)) return Graphics_Image_FillGraph(handle, red, green, blue, alpha, nullptr);
    if (!graph->Shared->Format.HardwareTexture) {
        const int32_t rect[4] = {x, y, x + width, y + height};
        FillSoftware(graph, rect, red, green, blue, alpha);
        return 0;
    }
    // A drawable graph is filled by drawing on it. This changes the caller's draw screen, clip
    // area and blend mode, so the state is saved before the first change and restored after the
    // draw.
    if (graph->Shared->Format.Drawable && CoversWholeImage(graph)) {
        DRAW_STATE_SNAPSHOT saved;
        Graphics_SaveDrawState(&saved);
        Graphics_SelectDrawScreen(handle);
        Graphics_SetClipArea(0, 0, graph->Width, graph->Height);
        // The colour code is made from red, green and blue alone, so alpha travels as the blend
        // parameter.
        Graphics_SetBlendMode(14, alpha);
        Graphics_DrawShape_FilledRect(x, y, x + width, y + height, ColorCode_FromRgb(red, green, blue));
        Graphics_RestoreDrawState(&saved);
        return 0;
    }
    // Reached by hardware graphs that cannot be drawn on or that are only a part of their shared
    // image.
    return FillThroughImage(handle, x, y, width, height, red, green, blue, alpha, true);
}

}  // namespace Tovix
