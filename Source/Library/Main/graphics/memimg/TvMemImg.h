// The software renderer's images: MEMIMG views over shared, reference-counted
// stores, the global draw state with its lookup tables, and the drawing of
// shapes and images into them. Drawing reports nothing: where it cannot draw
// it draws nothing.
#pragma once
#include <cstdint>

#include "TvBaseImage.h"

namespace Tovix {

constexpr uint32_t MEMIMG_TAG = 0x12345678;

// Image kinds.
enum : int32_t {
    MEMIMG_KIND_RGB565 = 0,
    MEMIMG_KIND_XRGB8888 = 1,
    MEMIMG_KIND_GREY8 = 2,   // blend images
    MEMIMG_KIND_GREY16 = 3,
};

// Run-table codes: bits 7-6 the class, bits 5-0 the run length minus 1.
enum : uint8_t {
    MEMIMG_RUN_SKIP = 0x00,
    MEMIMG_RUN_OPAQUE = 0x40,
    MEMIMG_RUN_PARTIAL = 0x80,
    MEMIMG_RUN_END = 0xC0,
};

struct MEMIMG_STORE {
    int32_t ReferenceCount;
    int32_t Width, Height;
    int32_t Pitch;
    int32_t PitchShift;  // log2 of the pitch when it is a power of two, else -1
    const PIXEL_FORMAT* ColorFormat;
    int32_t UseTransparency;
    uint32_t TransparentColor;  // a pixel value of the image, or a palette index
    int32_t Kind;
    int32_t PaletteFlag;
    int32_t PaletteCount;
    int32_t AlphaFlag;
    int32_t PremultipliedValid;
    int32_t RunTableValid;
    int32_t CallerOwnedPixels;
    uint8_t* Palette;      // 256 entries in the image's colour layout
    uint8_t* PaletteCopy;  // upper half of the palette block
    uint8_t* Pixels;
    uint8_t* Premultiplied;
    uint8_t* RunTable;
    // The view the run table was built from; only that view may follow it.
    const uint8_t* RunTableViewPixels;
    int32_t RunTableViewWidth, RunTableViewHeight;
};

struct MEMIMG {
    uint32_t Tag;
    int32_t Width;
    int32_t Height;
    uint8_t* Pixels;
    uint8_t* PremultipliedPixels;
    MEMIMG_STORE* Store;
};

// Blend modes.
enum : int32_t {
    MEMIMG_BLEND_NONE = 0,
    MEMIMG_BLEND_ALPHA = 1,
    MEMIMG_BLEND_ADD = 2,
    MEMIMG_BLEND_SUB = 3,
    MEMIMG_BLEND_MUL = 4,
    MEMIMG_BLEND_INVSRC = 10,
    MEMIMG_BLEND_MULA = 11,
};

struct MEMIMG_DRAWSTATE {
    uint8_t BlendImageRamp[256];
    int32_t DefaultKind;
    int32_t ClipRect[4];  // left, top, right, bottom; right and bottom exclusive
    int32_t BlendMode;
    int32_t BlendParam;
    uint32_t BrightColor;  // 0xRRGGBB; low 24 bits all ones = no tint
};
extern MEMIMG_DRAWSTATE MemImgDrawState;

// [p][c] = p * c / 255 rounded down.
extern int32_t MemImgParamTable[256][256];
// [p][256 + d] = p * d / 255 rounded toward zero, d in -255..255.
extern int32_t MemImgDeltaTable[256][512];
// [w][b][a] = (b * w + a * (63 - w)) / 63 rounded down.
extern uint8_t MemImgMix6Table[64][64][64];

// Records and the store.
int MemImg_Setup(MEMIMG* image, int width, int height, int pitch, uint32_t transparentColor,
                 int kind, int paletteFlag, int alphaFlag, int extraBuffers, void* callerPixels);
int MemImg_SetupPlain(MEMIMG* image, int width, int height, int kind);
void MemImg_Release(MEMIMG* image);
int MemImg_IsValid(const MEMIMG* image);
void MemImg_MakeSubImage(MEMIMG* sub, const MEMIMG* parent, int x, int y, int width, int height);
void MemImg_FillRaw(MEMIMG* image, const int32_t* rect, uint32_t raw);
int MemImg_CopyRect(MEMIMG* destination, const MEMIMG* source, const int32_t* rect, int x, int y);
int MemImg_CopyFromBaseImage(const BASEIMAGE* source, const BASEIMAGE* alphaSource,
                             MEMIMG* destination, int sourceX, int sourceY, int width,
                             int height, int destX, int destY, int transparencyFlag);
const PIXEL_FORMAT* MemImg_GetKindColorData(int kind, int alphaFlag, int paletteFlag);

// Draw state.
int MemImg_SetBlendMode(int mode, int param);
int MemImg_SetBrightColor(uint32_t color);
int MemImg_SetClipRect(const int32_t* rect);
int MemImg_SetDefaultKind(int kind);
void MemImg_SetBlendImageRamp(int borderParam, int borderRange);
int MemImg_BuildBlendTables();

// Shapes, in a flat colour given as a pixel value of the destination.
void MemImg_DrawFilledBox(MEMIMG* destination, const int32_t* rect, uint32_t color);
void MemImg_DrawLine(MEMIMG* destination, int x1, int y1, int x2, int y2, uint32_t color);
void MemImg_DrawLineList(MEMIMG* destination, const int32_t* segments, int count);
void MemImg_DrawCircle(MEMIMG* destination, int cx, int cy, int radius, uint32_t color,
                       int fill, int rightShift, int lowerShift);
void MemImg_DrawOval(MEMIMG* destination, int cx, int cy, int radiusX, int radiusY,
                     uint32_t color, int fill, int rightOffset, int lowerOffset);

// Images.
void MemImg_DrawImage(MEMIMG* destination, const MEMIMG* source, int x, int y,
                      int transparencyFlag, const MEMIMG* blendImage);
void MemImg_DrawStretch(MEMIMG* destination, const MEMIMG* source, const int32_t* rect,
                        int transparencyFlag, const MEMIMG* blendImage);

// Rotated and scaled drawing about a centre point of the destination. The
// rows of the source and of the blend image are looked up in these tables,
// rewritten by every draw that walks pixels.
constexpr int MEMIMG_ROTATED_MAX_ROWS = 4096;
extern const uint8_t* MemImgRotSourceRowTable[MEMIMG_ROTATED_MAX_ROWS];
extern const uint8_t* MemImgRotBlendRowTable[MEMIMG_ROTATED_MAX_ROWS];
void MemImg_DrawRotated(MEMIMG* destination, const MEMIMG* source, int centerX, int centerY, float angle,
                        float scaleX, float scaleY, int transparencyFlag, int mirrorX, int mirrorY,
                        const MEMIMG* blendImage);

// Triangles: a destination pixel position and a source texel coordinate per
// corner. Without a source the triangle is filled with color, a pixel value
// of the destination.
struct MEMIMG_VERTEX {
    int32_t X, Y;
    int32_t U, V;
};
void MemImg_DrawTriangle(MEMIMG* destination, const MEMIMG* source, const MEMIMG_VERTEX* vertices,
                         int transparencyFlag, const MEMIMG* blendImage, uint32_t color);
// The whole source onto four points (x, y pairs): where its top-left,
// top-right, bottom-left and bottom-right corners land.
void MemImg_DrawFourCorner(MEMIMG* destination, const MEMIMG* source, const int32_t* corners,
                           int transparencyFlag, const MEMIMG* blendImage);

}  // namespace Tovix
