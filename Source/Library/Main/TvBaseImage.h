// CPU-side images: the pixel format record, the image record, the makers of
// the standard formats and the colour codes of draw and fill calls.
#pragma once
#include <cstddef>
#include <cstdint>

#include "TvFile.h"

namespace Tovix {

// Stored byte for byte in "DBIM" image files: order, widths and offsets are
// part of a file format.
struct PIXEL_FORMAT {
    uint8_t Kind;  // 0 plain, 1-5 DXT1-DXT5, 6-7 BC7
    uint8_t ChannelCount;
    uint8_t ChannelBits;
    uint8_t IsFloat;
    uint8_t BytesPerPixel;
    uint8_t ColorBits;
    uint8_t AlwaysSetShift;
    uint8_t AlwaysSetWidth;
    uint8_t RedWidth, GreenWidth, BlueWidth, AlphaWidth;
    uint8_t RedShift, GreenShift, BlueShift, AlphaShift;
    uint32_t RedMask, GreenMask, BlueMask, AlphaMask;
    uint32_t AlwaysSetMask;
    int32_t MaxPaletteIndex;
    uint8_t Palette[256][4];  // blue, green, red, fourth byte
};
static_assert(sizeof(PIXEL_FORMAT) == 1064, "PIXEL_FORMAT is a file layout");

struct BASEIMAGE {
    PIXEL_FORMAT Format;
    int32_t Width;
    int32_t Height;
    int32_t Pitch;
    void* Pixels;
    int32_t MipLevels;
    int32_t FaceCount;
};

struct FLOAT4 {
    float x, y, z, w;
};

int PixelFormat_SetArgb8(PIXEL_FORMAT* format);
int PixelFormat_SetXrgb8(PIXEL_FORMAT* format);
int PixelFormat_SetAbgr8(PIXEL_FORMAT* format);
int PixelFormat_SetRgb8(PIXEL_FORMAT* format);
int PixelFormat_SetBgr8(PIXEL_FORMAT* format);
int PixelFormat_SetR5G6B5(PIXEL_FORMAT* format);
int PixelFormat_SetX1R5G5B5(PIXEL_FORMAT* format);
int PixelFormat_SetPalette(PIXEL_FORMAT* format);
int PixelFormat_SetGrey(PIXEL_FORMAT* format);
int PixelFormat_SetPal8(PIXEL_FORMAT* format, int alphaFlag);
int PixelFormat_Setup(PIXEL_FORMAT* format, int colorBits, uint32_t redMask, uint32_t greenMask,
                      uint32_t blueMask, uint32_t alphaMask, int channelCount, int channelBits,
                      int isFloat);
void PixelFormat_ComputeAlwaysSetMask(PIXEL_FORMAT* format);

int BaseImage_CreateWithFormat(int width, int height, const PIXEL_FORMAT* format, BASEIMAGE* image);
int BaseImage_CreateArgb8(int width, int height, BASEIMAGE* image);
int BaseImage_CreateXrgb8(int width, int height, BASEIMAGE* image);
int BaseImage_CreateRgb8(int width, int height, BASEIMAGE* image);
int BaseImage_CreatePal8(int width, int height, BASEIMAGE* image, int alphaFlag);
int BaseImage_CreateArgbF32(int width, int height, BASEIMAGE* image);
int BaseImage_Release(BASEIMAGE* image);
int BaseImage_MakeView(const BASEIMAGE* source, int left, int top, int right, int bottom,
                       BASEIMAGE* view);
int BaseImage_DataSize(const BASEIMAGE* image);
int BaseImage_MaxPaletteIndex(const BASEIMAGE* image);

// The optional settings of the any-format pixel copy. A default record copies
// with no alpha image, no transparent colour and none of the flags.
struct CONVERT_BLIT_OPTIONS {
    // An image of the source's size read at the source's positions; its red
    // channel gives the destination alpha. Null for none (pitch and format
    // are then not read).
    const void* AlphaPixels = nullptr;
    int32_t AlphaPitch = 0;
    const PIXEL_FORMAT* AlphaFormat = nullptr;
    // Source pixels of this colour (0x00RRGGBB) get alpha 0, the others full
    // alpha.
    bool UseTransparentColor = false;
    uint32_t TransparentColor = 0;
    bool AlphaOnly = false;  // write the alpha only; colour channels 0
    bool RedIsAlpha = false;  // the destination alpha is the source's red value
    // Between two 8-bit images whose palettes differ: map the colours
    // instead of copying the indices.
    bool RemapPalette = false;
    // Out: the highest index written by the 8-bit to 8-bit index copy; 0
    // after every other way of copying.
    int32_t HighestIndex = 0;
};

// The one any-format pixel copy: the source rectangle (left, top, right,
// bottom; right and bottom exclusive) to (destX, destY); see
// TvBaseImage.cpp for the formats this build serves. No clipping: the caller
// keeps both rectangles inside the images. `options` may be null for the
// defaults. 0, or -1 for a format pair it does not serve.
int BaseImage_ConvertBlit(void* destPixels, int destPitch, const PIXEL_FORMAT* destFormat,
                          const void* sourcePixels, int sourcePitch,
                          const PIXEL_FORMAT* sourceFormat, int destX, int destY,
                          const int32_t* sourceRect, CONVERT_BLIT_OPTIONS* options);

uint32_t ColorCode_FromRgbaForFormat(const PIXEL_FORMAT* format, int r, int g, int b, int a);
int ColorCode_ToRgba(const PIXEL_FORMAT* format, uint32_t value, int* r, int* g, int* b, int* a);
uint32_t ColorCode_PackArgb8(int r, int g, int b, int a);
FLOAT4* Float4_Make(FLOAT4* out, float x, float y, float z, float w);

// ---------------------------------------------------------------------------
// The image loader's parameters and the operations the graphics front end
// takes from the image layer, declared ahead of their full bodies.

using IMAGE_USER_LOADER = int (*)(STREAM_DATA* stream, BASEIMAGE* image);
constexpr int IMAGE_USER_LOADER_MAX = 10;

struct IMAGE_LOAD_PARAMS {
    IMAGE_USER_LOADER UserLoaders[IMAGE_USER_LOADER_MAX];
    int32_t UserLoaderCount;
    int32_t FormatOnly;
    FILE_STREAM_TABLE FileFunctions;
    STREAM_FUNCTIONS FileStreamOps;
    STREAM_FUNCTIONS MemStreamOps;
    int32_t Premultiply;
    int32_t DecodeBlocks;
    int32_t UseTransparentColor;
    uint32_t TransparentColor;  // 0x00RRGGBB
};

// The global defaults the records are filled from.
void BaseImage_SetDefaultUseTransparentColor(int flag);
void BaseImage_SetDefaultTransparentColor(uint32_t color);
void ImageLoadParams_InitFromDefaults(IMAGE_LOAD_PARAMS* params, int formatOnly);

// -1 when the image failed; 0 with the alpha image; 1 without it.
int BaseImage_LoadWithAlphaImage(const IMAGE_LOAD_PARAMS* params, const char16_t* path,
                                 const void* memory, size_t memoryBytes, int fromMemory,
                                 const void* alphaMemory, size_t alphaMemoryBytes, int alphaSource,
                                 BASEIMAGE* outImage, BASEIMAGE* outAlpha, int mirror, int noKey);
int BaseImage_FlipHorizontal(BASEIMAGE* image);
int BaseImage_Fill(BASEIMAGE* image, int r, int g, int b, int a);
int BaseImage_DecodeToPlain(BASEIMAGE* image, int releaseFlag);

}  // namespace Tovix
