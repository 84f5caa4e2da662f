// The arithmetic and byte copies of the Windows movie back end, apart from
// COM so they run (and are tested) on every platform: the layout of the
// planar frames the media framework hands out, the sums between stream
// times and frame numbers, and the renderer filter's per-format picture and
// plane sizes with its sample copies.
#pragma once

#include <cstddef>
#include <cstdint>

#include "TvBaseImage.h"

namespace Tovix {

// ---- Media Foundation frames ----------------------------------------------------

// One planar IYUV layout: the luma plane, then U, then V, each plane's rows
// `Pitch` bytes apart.
struct MOVIE_PLANAR_LAYOUT {
    int32_t LumaPitch, LumaRows;
    int32_t ChromaPitch, ChromaRows;
};

int64_t MovieWin_PlanarLayoutBytes(const MOVIE_PLANAR_LAYOUT* layout);
// The layout of a decoded buffer of `bytes` bytes for a width x height frame:
// a candidate whose size is exactly the buffer's is taken first, else the
// largest candidate that fits. 0, or -1 when none fits.
int MovieWin_GuessPlanarLayout(int width, int height, int64_t bytes, MOVIE_PLANAR_LAYOUT* layout);
// Copies the luma rows into `luma` and interleaves U and V (U first, width/2
// pairs a row, height/2 rows) into `chroma`. 0, or -1 when the buffer is
// smaller than the layout says.
int MovieWin_CopyPlanarFrame(const uint8_t* buffer, int64_t bytes, const MOVIE_PLANAR_LAYOUT* layout, int width,
                             int height, uint8_t* luma, int lumaPitch, uint8_t* chroma, int chromaPitch);

// A three-plane frame (IYUV or YV12) in a padded layout repacked into the
// tight one (rows of width, then two planes of width/2 x height/2 in the
// order they came): `out` holds width x height + 2 x (width/2) x (height/2)
// bytes. 0, or -1 when no layout fits `bytes`.
int MovieWin_TightenPlanarFrame(const uint8_t* buffer, int64_t bytes, int width, int height, uint8_t* out);
int64_t MovieWin_TightPlanarBytes(int width, int height);

// ---- Stream times and frames ----------------------------------------------------------------------

constexpr int64_t MOVIE_UNKNOWN_FRAME_TIME = 166666;  // 100-ns units: 60 frames a second

// a x b / c with the product kept in 128 bits; the low 64 bits of the
// quotient, 0 when c is 0.
uint64_t MovieWin_MulDiv(uint64_t a, uint64_t b, uint64_t c);
// Frame time in 100-ns units of a numerator/denominator frame rate; the
// unknown-rate time when the numerator is 0.
int64_t MovieWin_FrameTime(uint32_t numerator, uint32_t denominator);
// Frames in `duration` (100-ns units); 0 for a zero rate.
int32_t MovieWin_FrameCountOf(int64_t duration, uint32_t numerator, uint32_t denominator);
// The frame a decoded sample stamped `timestamp` (100-ns units) shows; a
// quarter frame of slack absorbs rounding in the stamps.
int32_t MovieWin_FrameOfSample(int64_t timestamp, uint32_t numerator, uint32_t denominator);
// The stream time (100-ns units) at which `frame` starts; 0 for a zero rate.
int64_t MovieWin_TimeOfFrame(int32_t frame, uint32_t numerator, uint32_t denominator);

// ---- The renderer filter's formats ----------------------------------------------------

// The format codes of the connected media type.
enum MOVIE_RENDER_FORMAT : int32_t {
    MOVIE_RENDER_RGB24 = 0,
    MOVIE_RENDER_RGB32 = 1,
    MOVIE_RENDER_YV12 = 2,
    MOVIE_RENDER_NV12 = 3,
    MOVIE_RENDER_YUY2 = 4,
    MOVIE_RENDER_UYVY = 5,
    MOVIE_RENDER_YVYU = 6,
    MOVIE_RENDER_NV11 = 7,
    MOVIE_RENDER_RGB565 = 8,
    MOVIE_RENDER_RGB555 = 9,
    MOVIE_RENDER_RGB8 = 10,
};

struct MOVIE_RENDER_LAYOUT {
    int32_t Yuv;  // 1 for the YUV codes: the picture is converted to XRGB
    int32_t Pitch;
    int32_t LumaWidth, LumaHeight, LumaPitch;
    int32_t ChromaWidth, ChromaHeight, ChromaPitch;  // ChromaWidth in U/V pairs
};

// The picture pitch and plane sizes of a width x height frame of that
// format; 0, or -1 for an unknown code or a size below 1.
int MovieRender_LayoutOf(int code, int width, int height, MOVIE_RENDER_LAYOUT* layout);
int64_t MovieRender_PictureBytes(const MOVIE_RENDER_LAYOUT* layout, int height);
int64_t MovieRender_PlaneBytes(const MOVIE_RENDER_LAYOUT* layout);
// Copies a sample's rows into the top-down picture: bottom-up rows in
// reverse order. 0, or -1 when the sample is shorter than pitch x height.
int MovieRender_CopyPicture(const uint8_t* sample, int64_t bytes, int pitch, int height, int bottomUp,
                            uint8_t* picture);
// A YUV sample converted to XRGB into `dest`, or split into the luma and the
// interleaved chroma plane; 0, or -1 (not a YUV code, short sample).
int MovieRender_ConvertSample(int code, const uint8_t* sample, int64_t bytes, int width, int height, BASEIMAGE* dest);
int MovieRender_SplitSample(int code, const uint8_t* sample, int64_t bytes, int width, int height,
                            const MOVIE_RENDER_LAYOUT* layout, uint8_t* planes);
// The pixel format of the renderer's picture: RGB24, XRGB (ARGB with
// `keepAlpha`), R5G6B5, X1R5G5B5, or 8-bit palette with `palette`'s entries
// (blue, green, red) and alpha 255; every other code XRGB.
void MovieRender_PictureFormat(int code, int keepAlpha, const uint8_t (*palette)[4], PIXEL_FORMAT* format);

}  // namespace Tovix
