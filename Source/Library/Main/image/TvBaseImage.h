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
// bottom; right and bottom exclusive) to (destX, destY), between mask,
// palette, channel (8- and 16-bit integer, half and single float) and
// packed 4-bit formats. No clipping: the caller keeps both rectangles inside
// the images. `options` may be null for the defaults. 0, or -1 for an empty
// rectangle, block data, a 4-bit destination from anything but an 8-bit
// source at an even x, and 8-bit channel pairs outside their direct paths.
int BaseImage_ConvertBlit(void* destPixels, int destPitch, const PIXEL_FORMAT* destFormat,
                          const void* sourcePixels, int sourcePitch,
                          const PIXEL_FORMAT* sourceFormat, int destX, int destY,
                          const int32_t* sourceRect, CONVERT_BLIT_OPTIONS* options);

uint32_t ColorCode_FromRgbaForFormat(const PIXEL_FORMAT* format, int r, int g, int b, int a);
int ColorCode_ToRgba(const PIXEL_FORMAT* format, uint32_t value, int* r, int* g, int* b, int* a);
// Red, green and blue bytes of one pixel of a float format (half or single
// channels; a channel the format lacks counts as 1.0): at most 0 gives 0, at
// least 1.0 gives 255, else the value times 255 truncated. 0, or -1 with all
// three 0 for any other channel width.
int ColorCode_FloatPixelToRgb(const PIXEL_FORMAT* format, const void* pixel, int* r, int* g, int* b);
// One pixel read back from a screen or graph as 0xFF000000 | red << 16 |
// green << 8 | blue: float formats as above, integer pixels of 16 or 32 bits
// by the format's masks; other widths read as black. Alpha is not returned.
uint32_t ColorCode_ReadOpaqueRgb(const PIXEL_FORMAT* format, const void* pixel);
uint32_t ColorCode_PackArgb8(int r, int g, int b, int a);
FLOAT4* Float4_Make(FLOAT4* out, float x, float y, float z, float w);

// ---- Sizes ----------------------------------------------------------------
// Pixel buffers are sized by one checked product: every factor at least 0 and
// the product at most INT32_MAX (what the int sizes of the records hold on
// every build). The product, or -1.
int64_t BaseImage_CheckedBytes(int64_t a, int64_t b, int64_t c = 1, int64_t d = 1);
// Bytes of one mip level of one face: sides max(1, side >> level), blocks
// of block formats rounded up; level 0 of a plain image is Pitch x Height,
// later levels BytesPerPixel x width x height. -1 for an unknown kind or an
// overflowing size.
int64_t BaseImage_LevelBytes(const BASEIMAGE* image, int level);
// Bytes of all faces with all their levels (what a copy of the image
// holds); -1 as above.
int64_t BaseImage_WholeDataSize(const BASEIMAGE* image);

// ---- Shared tables (filled by BaseImageSystem_Initialize) -----------------
extern uint8_t ClampByteTable[1280];        // [v + 512], v = -512 .. 767, clamped to 0 .. 255
extern int32_t YuvToRgbTables[5][256];      // V to red, U to green, V to green, U to blue, luma
extern uint8_t PremultiplyTable[256][256];  // [colour][alpha]
extern uint8_t UnpremultiplyTable[256][256];

int BaseImageSystem_Initialize();
int BaseImageSystem_Terminate();

// ---- Image operations -----------------------------------------------------
int BaseImage_BlitWhole(int destX, int destY, BASEIMAGE* source, BASEIMAGE* dest);
int BaseImage_BlitRect(int sourceX, int sourceY, int width, int height, int destX, int destY,
                       BASEIMAGE* source, BASEIMAGE* dest);
int BaseImage_ClearRect(BASEIMAGE* image, int x, int y, int width, int height);
int BaseImage_Fill(BASEIMAGE* image, int r, int g, int b, int a);
int BaseImage_FillRect(BASEIMAGE* image, int x, int y, int width, int height, int r, int g, int b,
                       int a);
int BaseImage_DrawCircle(BASEIMAGE* image, int centerX, int centerY, int radius, int r, int g,
                         int b, int a, int fillFlag);
int BaseImage_Premultiply(BASEIMAGE* image);
int BaseImage_HalfScale(const PIXEL_FORMAT* format, void* destPixels, int destPitch,
                        const void* sourcePixels, int sourcePitch, int destX, int destY,
                        int sourceX, int sourceY, int sourceWidth, int sourceHeight);
int BaseImage_FlipVertical(BASEIMAGE* image);
int BaseImage_FlipHorizontal(BASEIMAGE* image);
uint32_t BaseImage_GetPixelRgb(const BASEIMAGE* image, int x, int y);
int BaseImage_GetPixelRgba(BASEIMAGE* image, int x, int y, int* r, int* g, int* b, int* a);
int BaseImage_SetPixelRgba(BASEIMAGE* image, int x, int y, int r, int g, int b, int a);
float Half_ToFloat(uint16_t half);
uint16_t Float_ToHalf(float value);

// ---- Loading --------------------------------------------------------------
// A loader: 0 when it recognised the data and filled the image.
using IMAGE_LOADER = int (*)(STREAM_DATA* stream, BASEIMAGE* image, int formatOnly);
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

void ImageLoadParams_InitLoaders(IMAGE_LOAD_PARAMS* params, int formatOnly);
void ImageLoadParams_InitFromDefaults(IMAGE_LOAD_PARAMS* params, int formatOnly);

// A DIB description as the platform's BITMAPINFO lays it out: the 40-byte
// header, then 256 palette entries (blue, green, red, 0) or three masks.
struct DIB_HEADER {
    uint32_t Size;
    int32_t Width;
    int32_t Height;  // negative: rows top-down
    uint16_t Planes;
    uint16_t BitCount;
    uint32_t Compression;
    uint32_t ImageBytes;
    int32_t XPelsPerMeter, YPelsPerMeter;
    uint32_t ColorsUsed, ColorsImportant;
};
static_assert(sizeof(DIB_HEADER) == 40, "the platform's bitmap header");
struct DIB_INFO {
    DIB_HEADER Header;
    uint8_t Colors[256][4];
};
constexpr uint32_t DIB_COMPRESSION_RGB = 0, DIB_COMPRESSION_RLE8 = 1, DIB_COMPRESSION_RLE4 = 2,
                   DIB_COMPRESSION_BITFIELDS = 3;

int BaseImage_LoadFromFileOrMemory(const IMAGE_LOAD_PARAMS* params, const char16_t* path,
                                   const void* memory, size_t memoryBytes, int fromMemory,
                                   int makeDib, int mirror, int noKey, BASEIMAGE* outImage,
                                   DIB_INFO** outInfo, void** outBits);
int BaseImage_Load(const char16_t* path, const void* memory, size_t memoryBytes, int fromMemory,
                   int makeDib, int mirror, int noKey, BASEIMAGE* outImage, DIB_INFO** outInfo,
                   void** outBits);
// -1 when the image failed; 0 with the alpha image; 1 without it.
int BaseImage_LoadWithAlphaImage(const IMAGE_LOAD_PARAMS* params, const char16_t* path,
                                 const void* memory, size_t memoryBytes, int fromMemory,
                                 const void* alphaMemory, size_t alphaMemoryBytes, int alphaSource,
                                 BASEIMAGE* outImage, BASEIMAGE* outAlpha, int mirror, int noKey);
int BaseImage_MakeAlphaFileName(const char16_t* path, char16_t* output, size_t outputBytes);
int BaseImage_RunLoaders(const IMAGE_LOAD_PARAMS* params, STREAM_DATA* stream, BASEIMAGE* image);
int Wic_Initialize();
int Wic_Terminate();

// The loaders of the default table, in chain order.
int BaseImage_LoadBmp(STREAM_DATA* stream, BASEIMAGE* image, int formatOnly);
int BaseImage_LoadJpeg(STREAM_DATA* stream, BASEIMAGE* image, int formatOnly);
int BaseImage_LoadPngDirect(STREAM_DATA* stream, BASEIMAGE* image, int formatOnly);
int BaseImage_LoadPngLib(STREAM_DATA* stream, BASEIMAGE* image, int formatOnly);
// 1 when a memory stream holds a PNG one of whose chunks declares more bytes
// than the whole image has: no loader can make anything of it, and the codec
// library would first spend seconds on the declared length.
int BaseImage_PngDeclaresOversizedChunk(STREAM_DATA* stream);
int BaseImage_LoadTga(STREAM_DATA* stream, BASEIMAGE* image, int formatOnly);
int BaseImage_LoadDds(STREAM_DATA* stream, BASEIMAGE* image, int formatOnly);
int BaseImage_LoadTiff(STREAM_DATA* stream, BASEIMAGE* image, int formatOnly);
int BaseImage_LoadRawBgra(STREAM_DATA* stream, BASEIMAGE* image, int formatOnly);
int BaseImage_LoadDbim(STREAM_DATA* stream, BASEIMAGE* image, int formatOnly);
#ifdef _WIN32
// The platform loader (Windows Imaging Component), last in the chain.
int BaseImage_LoadWic_Win(STREAM_DATA* stream, BASEIMAGE* image, int formatOnly);
#endif
// Exif mode 1 gives the first APP1 Exif segment instead of the image.
int BaseImage_LoadJpegCore(STREAM_DATA* stream, BASEIMAGE* image, int formatOnly, int exifMode,
                           void* exifBuffer, int exifBufferBytes);

// Block data to plain 32-bit ARGB (largest level of each face); 0, or -1
// for BC7, an unknown kind or no memory.
int BaseImage_DecodeToPlain(BASEIMAGE* image, int releaseFlag);

// ---- DIBs -----------------------------------------------------------------
// -1, 1 when the image owns a new buffer, else the copy flag (0: the image
// points into the caller's bits).
int BaseImage_FromBitmapInfo(const DIB_INFO* info, const void* bits, BASEIMAGE* image, int copyFlag);
// -1, 1 when the bits are a new allocation, else the copy flag (0: the bits
// are the image's own buffer).
int BaseImage_ToBitmapInfo(const BASEIMAGE* image, DIB_INFO* info, void** bits, int copyFlag,
                           int force24Bit);
// A platform bitmap (HBITMAP of a DIB section) or null; null where the
// platform has none.
void* Dib_CreateSection(const DIB_INFO* info, const void* bits, int mirror, PIXEL_FORMAT* target);
void* Dib_CreateFromImage(const char16_t* path, const void* memory, size_t memoryBytes,
                          int fromMemory, int mirror, PIXEL_FORMAT* target);
void* Dib_CreateFromImageDefault(const char16_t* path, int mirror, PIXEL_FORMAT* target);

// ---- Saving ---------------------------------------------------------------
// Each writes a temporary file beside the target and renames it over the
// target once every write succeeded: a failure leaves the old file. 0 or -1.
int BaseImage_SaveBmp(const char16_t* path, BASEIMAGE* image);
int BaseImage_SaveJpeg(const char16_t* path, BASEIMAGE* image, int quality, int unusedOption);
int BaseImage_SaveJpegCore(const char16_t* path, const char* narrowPath, BASEIMAGE* image,
                           int quality);
int BaseImage_SavePng(const char16_t* path, BASEIMAGE* image, int compressionLevel);
int BaseImage_SavePngCore(const char16_t* path, const char* narrowPath, BASEIMAGE* image,
                          int compressionLevel);
// `images` holds each face's levels from the largest (one image per face
// when mipCount < 2).
int BaseImage_SaveDds(const char16_t* path, BASEIMAGE* images, int cubeFlag, int mipCount);

// ---- YUV frames -----------------------------------------------------------
// A frame of `sourceBytes` bytes, width x height pixels. The frame must hold
// the whole layout and the destination the whole picture; 0 or -1.
int Yuv_Yuy2ToXrgb32(const void* source, size_t sourceBytes, int width, int height, BASEIMAGE* dest);
int Yuv_UyvyToXrgb32(const void* source, size_t sourceBytes, int width, int height, BASEIMAGE* dest);
int Yuv_YvyuToXrgb32(const void* source, size_t sourceBytes, int width, int height, BASEIMAGE* dest);
int Yuv_Nv12ToXrgb32(const void* source, size_t sourceBytes, int width, int height, BASEIMAGE* dest);
int Yuv_Nv11ToXrgb32(const void* source, size_t sourceBytes, int width, int height, BASEIMAGE* dest);
int Yuv_Yv12ToXrgb32(const void* source, size_t sourceBytes, int width, int height, BASEIMAGE* dest);
// Planes: luma width x height; chroma as the layout gives (U, V pairs).
int Yuv_Yuy2ToPlanes(const void* source, size_t sourceBytes, int width, int height, uint8_t* luma,
                     size_t lumaBytes, uint8_t* chroma, size_t chromaBytes);
int Yuv_UyvyToPlanes(const void* source, size_t sourceBytes, int width, int height, uint8_t* luma,
                     size_t lumaBytes, uint8_t* chroma, size_t chromaBytes);
int Yuv_YvyuToPlanes(const void* source, size_t sourceBytes, int width, int height, uint8_t* luma,
                     size_t lumaBytes, uint8_t* chroma, size_t chromaBytes);
int Yuv_Nv12ToPlanes(const void* source, size_t sourceBytes, int width, int height, uint8_t* luma,
                     size_t lumaBytes, uint8_t* chroma, size_t chromaBytes);
int Yuv_Nv11ToPlanes(const void* source, size_t sourceBytes, int width, int height, uint8_t* luma,
                     size_t lumaBytes, uint8_t* chroma, size_t chromaBytes);
int Yuv_Yv12ToPlanes(const void* source, size_t sourceBytes, int width, int height, uint8_t* luma,
                     size_t lumaBytes, uint8_t* chroma, size_t chromaBytes);

}  // namespace Tovix
