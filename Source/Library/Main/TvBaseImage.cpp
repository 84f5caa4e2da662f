/*
 * Describes pixel formats by channel masks or a palette, allocates images in them and converts
 * pixels between them. The setters and PixelFormat_Setup fill a PIXEL_FORMAT; the create functions
 * take the bytes per pixel from it for the row pitch, so the format has to stand before the memory
 * is allocated. FirstRun turns a mask into the shift and width that packing, unpacking and
 * conversion work with. BaseImage_ConvertBlit tries an index copy, a nearest palette search and a
 * plain row copy, in that order, before its general path, which goes pixel by pixel. Pixel values
 * are put together low byte first.
 */
#include "TvBaseImage.h"

#include <cstring>

#include "TvMemory.h"

namespace Tovix {

namespace {

// Finds the lowest run of ones in a mask: 0x7E0 gives shift 5 and width 6. A second, higher run
// would be ignored, so each mask is taken to be in one piece.
void FirstRun(uint32_t mask, uint8_t* shift, uint8_t* width) {
    if (mask == 0) {
        *shift = 0;
        *width = 0;
        return;
    }
    int s = 0;
    while (((mask >> s) & 1) == 0) ++s;
    // The bound of 32 ends a run that reaches the top bit: 0xFF000000 gives shift 24 and width 8
    // without a shift by 32, which is undefined.
    int w = 0;
    while (s + w < 32 && ((mask >> (s + w)) & 1) != 0) ++w;
    *shift = uint8_t(s);
    *width = uint8_t(w);
}

// Shifting by 32 is undefined, so full width is handled on its own; 16 bits give 0xFFFF.
uint32_t FullMask(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }

void ClearKindFields(PIXEL_FORMAT* f) {
    f->Kind = 0;
    f->ChannelCount = 0;
    f->ChannelBits = 0;
    f->IsFloat = 0;
}

struct MaskLayout {
    uint8_t bytes, bits;
    uint32_t red, green, blue, alpha, alwaysSet;
};

// Fills masks, widths and shifts of one standard mask format.
void SetMasks(PIXEL_FORMAT* f, const MaskLayout& m, bool setAlwaysSetPosition) {
    ClearKindFields(f);
    f->BytesPerPixel = m.bytes;
    f->ColorBits = m.bits;
    f->RedMask = m.red;
    f->GreenMask = m.green;
    f->BlueMask = m.blue;
    f->AlphaMask = m.alpha;
    FirstRun(m.red, &f->RedShift, &f->RedWidth);
    FirstRun(m.green, &f->GreenShift, &f->GreenWidth);
    FirstRun(m.blue, &f->BlueShift, &f->BlueWidth);
    FirstRun(m.alpha, &f->AlphaShift, &f->AlphaWidth);
    f->AlwaysSetMask = m.alwaysSet;
    // Otherwise AlwaysSetShift and AlwaysSetWidth keep what the struct held before, since nothing
    // here clears them.
    if (setAlwaysSetPosition) FirstRun(m.alwaysSet, &f->AlwaysSetShift, &f->AlwaysSetWidth);
    f->MaxPaletteIndex = 0;
}

void SetPaletteMasks(PIXEL_FORMAT* f, uint32_t alpha, uint32_t alwaysSet) {
    // The masks describe a 32-bit palette entry, as PaletteEntry builds it, not the one-byte index
    // a pixel holds; hence 8 colour bits next to masks that reach further.
    SetMasks(f, {1, 8, 0xFF0000, 0xFF00, 0xFF, alpha, alwaysSet}, false);
    f->MaxPaletteIndex = 255;
}

// image->Format must be filled in before this call, as the pitch comes from its BytesPerPixel. On
// -1 the size fields are already set and Pixels is null.
int CreateImage(int width, int height, BASEIMAGE* image, const char* file, int line) {
    image->Width = width;
    image->Height = height;
    // Rounds each row up to a multiple of 4 bytes: 5 pixels of 3 bytes take 15, so (15 + 3) / 4 *
    // 4 = 16.
    image->Pitch = (width * image->Format.BytesPerPixel + 3) / 4 * 4;
    image->MipLevels = 0;
    image->FaceCount = 0;
    // Both factors are widened first, so the product is not limited to the range of int.
    image->Pixels = Memory_Alloc(size_t(image->Pitch) * size_t(height), file, line);
    return image->Pixels != nullptr ? 0 : -1;
}

}  // namespace

int PixelFormat_SetArgb8(PIXEL_FORMAT* f) {
    SetMasks(f, {4, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0}, true);
    return 0;
}
int PixelFormat_SetXrgb8(PIXEL_FORMAT* f) {
    SetMasks(f, {4, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0xFF000000}, true);
    return 0;
}
int PixelFormat_SetAbgr8(PIXEL_FORMAT* f) {
    SetMasks(f, {4, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 0}, true);
    return 0;
}
int PixelFormat_SetRgb8(PIXEL_FORMAT* f) {
    SetMasks(f, {3, 24, 0xFF0000, 0xFF00, 0xFF, 0, 0}, false);
    return 0;
}
// Values are read low byte first, so red comes first in memory here and blue first in
// PixelFormat_SetRgb8.
int PixelFormat_SetBgr8(PIXEL_FORMAT* f) {
    SetMasks(f, {3, 24, 0xFF, 0xFF00, 0xFF0000, 0, 0}, true);
    return 0;
}
int PixelFormat_SetR5G6B5(PIXEL_FORMAT* f) {
    SetMasks(f, {2, 16, 0xF800, 0x7E0, 0x1F, 0, 0}, false);
    return 0;
}
int PixelFormat_SetX1R5G5B5(PIXEL_FORMAT* f) {
    SetMasks(f, {2, 16, 0x7C00, 0x3E0, 0x1F, 0, 0x8000}, false);
    return 0;
}
int PixelFormat_SetPalette(PIXEL_FORMAT* f) {
    SetPaletteMasks(f, 0, 0xFF000000);
    return 0;
}
int PixelFormat_SetGrey(PIXEL_FORMAT* f) {
    SetPaletteMasks(f, 0, 0xFF000000);
    for (int i = 0; i < 256; ++i) {
        f->Palette[i][0] = f->Palette[i][1] = f->Palette[i][2] = uint8_t(i);
        f->Palette[i][3] = 0;
    }
    return 0;
}
int PixelFormat_SetPal8(PIXEL_FORMAT* f, int alphaFlag) {
    if (alphaFlag)
        SetPaletteMasks(f, 0xFF000000, 0);
    else
        SetPaletteMasks(f, 0, 0xFF000000);
    // The index is split into fields, the low 3 bits for red, the next 3 for green and the top 2
    // for blue, each spread over 0 to 255. Index 77 holds 5, 1 and 1, giving red 182, green 36 and
    // blue 85.
    for (int i = 0; i < 256; ++i) {
        f->Palette[i][2] = uint8_t((i & 7) * 255 / 7);
        f->Palette[i][1] = uint8_t(((i >> 3) & 7) * 255 / 7);
        f->Palette[i][0] = uint8_t(((i >> 6) & 3) * 85);
        f->Palette[i][3] = alphaFlag ? 255 : 0;
    }
    return 0;
}

int PixelFormat_Setup(PIXEL_FORMAT* f, int colorBits, uint32_t redMask, uint32_t greenMask,
                      uint32_t blueMask, uint32_t alphaMask, int channelCount, int channelBits,
                      int isFloat) {
    // Clears the palette too, so a palette has to be filled in after this call.
    std::memset(f, 0, sizeof *f);
    // A channel format gets no masks and its ColorBits stays 0; 4 channels of 32 bits give 16
    // bytes per pixel.
    if (channelCount != 0 && channelBits != 0) {
        f->ChannelCount = uint8_t(channelCount);
        f->ChannelBits = uint8_t(channelBits);
        f->IsFloat = uint8_t(isFloat);
        f->BytesPerPixel = uint8_t(channelCount * channelBits / 8);
        return 0;
    }
    f->ColorBits = uint8_t(colorBits);
    f->BytesPerPixel = uint8_t(colorBits / 8);
    // The bits inside the pixel that no channel claims: 16 bits with 0x7C00, 0x3E0 and 0x1F leave
    // 0x8000.
    f->AlwaysSetMask = FullMask(colorBits) & ~(redMask | greenMask | blueMask | alphaMask);
    f->RedMask = redMask;
    f->GreenMask = greenMask;
    f->BlueMask = blueMask;
    f->AlphaMask = alphaMask;
    FirstRun(redMask, &f->RedShift, &f->RedWidth);
    FirstRun(greenMask, &f->GreenShift, &f->GreenWidth);
    FirstRun(blueMask, &f->BlueShift, &f->BlueWidth);
    FirstRun(alphaMask, &f->AlphaShift, &f->AlphaWidth);
    FirstRun(f->AlwaysSetMask, &f->AlwaysSetShift, &f->AlwaysSetWidth);
    return 0;
}

// Goes by the widths, so these have to be filled in first. 5 + 6 + 5 covers all 16 bits and gives
// 0, while 5 + 5 + 5 leaves one bit over, which becomes the mask.
void PixelFormat_ComputeAlwaysSetMask(PIXEL_FORMAT* f) {
    const int widths = f->RedWidth + f->GreenWidth + f->BlueWidth + f->AlphaWidth;
    if (widths == f->ColorBits)
        f->AlwaysSetMask = 0;
    else if (f->ColorBits != 0)
        f->AlwaysSetMask =
            FullMask(f->ColorBits) & ~(f->RedMask | f->GreenMask | f->BlueMask | f->AlphaMask);
}

int BaseImage_CreateWithFormat(int width, int height, const PIXEL_FORMAT* format,
                               BASEIMAGE* image) {
    image->Format = *format;
    return CreateImage(width, height, image, __FILE__, __LINE__);
}
int BaseImage_CreateArgb8(int width, int height, BASEIMAGE* image) {
    PixelFormat_SetArgb8(&image->Format);
    return CreateImage(width, height, image, __FILE__, __LINE__);
}
int BaseImage_CreateXrgb8(int width, int height, BASEIMAGE* image) {
    PixelFormat_SetXrgb8(&image->Format);
    return CreateImage(width, height, image, __FILE__, __LINE__);
}
int BaseImage_CreateRgb8(int width, int height, BASEIMAGE* image) {
    PixelFormat_SetRgb8(&image->Format);
    return CreateImage(width, height, image, __FILE__, __LINE__);
}
int BaseImage_CreatePal8(int width, int height, BASEIMAGE* image, int alphaFlag) {
    PixelFormat_SetPal8(&image->Format, alphaFlag);
    return CreateImage(width, height, image, __FILE__, __LINE__);
}
int BaseImage_CreateArgbF32(int width, int height, BASEIMAGE* image) {
    std::memset(&image->Format, 0, sizeof image->Format);
    image->Format.ChannelCount = 4;
    image->Format.ChannelBits = 32;
    image->Format.IsFloat = 1;
    image->Format.BytesPerPixel = 16;
    return CreateImage(width, height, image, __FILE__, __LINE__);
}

// Clearing the struct makes a second release find a null pointer and free nothing. Not for views,
// whose pixels belong to the source image.
int BaseImage_Release(BASEIMAGE* image) {
    if (image->Pixels != nullptr) Memory_Free(image->Pixels);
    std::memset(image, 0, sizeof *image);
    return 0;
}

// The view shares the source's pixels, so it is valid only as long as they are, and it must not be
// passed to BaseImage_Release. The right and bottom edges are exclusive. An empty or outlying
// rectangle, a Kind other than 0 or a mip count other than 1 is refused.
int BaseImage_MakeView(const BASEIMAGE* source, int left, int top, int right, int bottom,
                       BASEIMAGE* view) {
    if (left < 0 || top < 0 || left >= right || top >= bottom || right > source->Width ||
        bottom > source->Height || source->Format.Kind != 0 || source->MipLevels != 1)
        return -1;
    *view = *source;
    view->Width = right - left;
    view->Height = bottom - top;
    // The pitch stays the source's, so the view steps over whole source rows. At (2, 3) with 4
    // bytes a pixel and a pitch of 400, the view starts 8 + 1200 = 1208 bytes in.
    view->Pixels = static_cast<uint8_t*>(source->Pixels) + left * source->Format.BytesPerPixel +
                   ptrdiff_t(top) * source->Pitch;
    return 0;
}

// Kinds 1 to 7 are counted in 4 by 4 blocks of 8 or 16 bytes: 64 by 64 pixels of kind 1 take 16 *
// 16 * 8 = 2048.
int BaseImage_DataSize(const BASEIMAGE* image) {
    const int kind = image->Format.Kind;
    int level;
    if (kind == 0)
        level = image->Pitch * image->Height;
    else if (kind == 1)
        level = (image->Height / 4) * (image->Width / 4) * 8;
    else if (kind >= 2 && kind <= 7)
        level = (image->Height / 4) * (image->Width / 4) * 16;
    else
        return -1;
    if (image->MipLevels < 2) return level;
    int total = 0;
    for (int i = 0; i < image->MipLevels; ++i) {
        total += level;
        // A level has a quarter of the area of the one before, but is counted as at least 8 bytes.
        // Three levels from 2048 give 2048 + 512 + 128 = 2688.
        level /= 4;
        if (level < 8) level = 8;
    }
    return total;
}

int BaseImage_MaxPaletteIndex(const BASEIMAGE* image) {
    if (image->Format.Kind != 0 || image->Format.BytesPerPixel != 1) return -1;
    int highest = 0;
    for (int y = 0; y < image->Height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(image->Pixels) + ptrdiff_t(y) * image->Pitch;
        // Stops at Width, not Pitch, so the padding at the end of a row does not count as an
        // index.
        for (int x = 0; x < image->Width; ++x) {
            if (row[x] == 255) return 255;
            if (row[x] > highest) highest = row[x];
        }
    }
    return highest;
}

// ---- colour codes ----

namespace {

// Keeps the top bits of an 8-bit value: 200 with width 5 and shift 11 becomes 25 << 11 = 0xC800. A
// width over 8 would need a negative shift, so it gives 0.
uint32_t PackChannel(int value, int width, int shift) {
    if (width == 0 || width > 8) return 0;
    return (uint32_t(value & 255) >> (8 - width)) << shift;
}

// Stretches a channel to 0..255 by its largest value: 16 in 5 bits gives 16 * 255 / 31 = 131, and
// 31 gives 255. Width 0 would divide by zero.
uint32_t ScaleChannel(uint32_t value, uint32_t mask, int shift, int width) {
    if (width == 0) return 0;
    return ((value & mask) >> shift) * 255u / ((1u << width) - 1);
}

// Goes by squared distance over all 256 entries, whatever MaxPaletteIndex says; on a tie the lower
// index wins.
int NearestPaletteIndex(const PIXEL_FORMAT* f, int r, int g, int b) {
    int best = 0;
    int bestDistance = 0xFFFFFF;
    for (int i = 0; i < 256; ++i) {
        const int db = f->Palette[i][0] - b, dg = f->Palette[i][1] - g, dr = f->Palette[i][2] - r;
        const int d = db * db + dg * dg + dr * dr;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

}  // namespace

uint32_t ColorCode_FromRgbaForFormat(const PIXEL_FORMAT* f, int r, int g, int b, int a) {
    if (f->ChannelCount != 0 && f->ChannelBits == 8) {
        uint32_t value = uint32_t(r & 255);
        if (f->ChannelCount >= 2) value |= uint32_t(g & 255) << 8;
        if (f->ChannelCount >= 3) value |= uint32_t(b & 255) << 16;
        if (f->ChannelCount >= 4) value |= uint32_t(a & 255) << 24;
        return value;
    }
    if (f->BytesPerPixel == 1) return uint32_t(NearestPaletteIndex(f, r, g, b));
    uint32_t value = PackChannel(b, f->BlueWidth, f->BlueShift) +
                     PackChannel(g, f->GreenWidth, f->GreenShift) +
                     PackChannel(r, f->RedWidth, f->RedShift) + f->AlwaysSetMask;
    if (f->AlphaWidth != 0) value += PackChannel(a, f->AlphaWidth, f->AlphaShift);
    return value;
}

// Each output may be null. With three 8-bit colours and no alpha bits, *a keeps the caller's
// value, while the scaled path below sets it to 0.
int ColorCode_ToRgba(const PIXEL_FORMAT* f, uint32_t value, int* r, int* g, int* b, int* a) {
    if (f->RedWidth == 8 && f->GreenWidth == 8 && f->BlueWidth == 8) {
        if (r) *r = int((value & f->RedMask) >> f->RedShift);
        if (g) *g = int((value & f->GreenMask) >> f->GreenShift);
        if (b) *b = int((value & f->BlueMask) >> f->BlueShift);
        if (a && f->AlphaWidth == 8) *a = int((value & f->AlphaMask) >> f->AlphaShift);
        if (a && f->AlphaWidth != 0 && f->AlphaWidth != 8)
            *a = int(ScaleChannel(value, f->AlphaMask, f->AlphaShift, f->AlphaWidth));
        return 0;
    }
    if (r) *r = int(ScaleChannel(value, f->RedMask, f->RedShift, f->RedWidth));
    if (g) *g = int(ScaleChannel(value, f->GreenMask, f->GreenShift, f->GreenWidth));
    if (b) *b = int(ScaleChannel(value, f->BlueMask, f->BlueShift, f->BlueWidth));
    if (a) *a = int(ScaleChannel(value, f->AlphaMask, f->AlphaShift, f->AlphaWidth));
    return 0;
}

uint32_t ColorCode_PackArgb8(int r, int g, int b, int a) {
    return uint32_t(a & 255) << 24 | uint32_t(r & 255) << 16 | uint32_t(g & 255) << 8 |
           uint32_t(b & 255);
}

FLOAT4* Float4_Make(FLOAT4* out, float x, float y, float z, float w) {
    out->x = x;
    out->y = y;
    out->z = z;
    out->w = w;
    return out;
}

// ---- pixel conversion ----
// This build serves plain mask formats of 8 (palette), 16, 24 and 32 bits,
// which is what the software renderer's images use; channel, float and
// block formats are refused with -1.

namespace {

struct Channel {
    uint32_t mask;
    int shift, width;
};

Channel RedOf(const PIXEL_FORMAT* f) { return {f->RedMask, f->RedShift, f->RedWidth}; }
Channel GreenOf(const PIXEL_FORMAT* f) { return {f->GreenMask, f->GreenShift, f->GreenWidth}; }
Channel BlueOf(const PIXEL_FORMAT* f) { return {f->BlueMask, f->BlueShift, f->BlueWidth}; }
Channel AlphaOf(const PIXEL_FORMAT* f) { return {f->AlphaMask, f->AlphaShift, f->AlphaWidth}; }

bool IsServedMaskFormat(const PIXEL_FORMAT* f) {
    return f != nullptr && f->Kind == 0 && f->ChannelCount == 0 &&
           (f->ColorBits == 8 || f->ColorBits == 16 || f->ColorBits == 24 || f->ColorBits == 32);
}

// Put together byte by byte, so the pixel needs no alignment and a 24-bit read does not touch a
// fourth byte.
uint32_t ReadValue(const uint8_t* p, int bits) {
    switch (bits) {
        case 8: return p[0];
        case 24: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        case 32: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        default: return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    }
}

void WriteValue(uint8_t* p, int bits, uint32_t value) {
    p[0] = uint8_t(value);
    if (bits >= 16) p[1] = uint8_t(value >> 8);
    if (bits >= 24) p[2] = uint8_t(value >> 16);
    if (bits >= 32) p[3] = uint8_t(value >> 24);
}

// Entries are stored blue, green, red, alpha, which puts red under 0xFF0000 as SetPaletteMasks
// declares it.
uint32_t PaletteEntry(const PIXEL_FORMAT* f, uint32_t index) {
    const uint8_t* e = f->Palette[index & 255];
    return uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16 | uint32_t(e[3]) << 24;
}

// A pixel as the channel masks read it: palette formats give their entry.
uint32_t ReadColor(const PIXEL_FORMAT* f, const uint8_t* p) {
    const uint32_t value = ReadValue(p, f->ColorBits);
    return f->ColorBits == 8 ? PaletteEntry(f, value) : value;
}

// Moves a channel from one width to another. Narrowing drops low bits: 200 in 8 bits becomes 25 in
// 5. Widening fills the new low bits in proportion, so 31 in 5 bits becomes 31 * 8 + 31 * 7 / 31 =
// 255, where a plain shift would stop at 248.
uint32_t Adapt(uint32_t value, Channel from, Channel to) {
    // A missing channel reads as 0; going on would divide by its empty mask when widening.
    if (from.width == 0) return 0;
    uint32_t v = (value & from.mask) >> from.shift;
    if (to.width < from.width) return v >> (from.width - to.width);
    if (to.width > from.width) {
        const int k = to.width - from.width;
        return (v << k) + v * ((1u << k) - 1) / (from.mask >> from.shift);
    }
    return v;
}

uint32_t Compose(const PIXEL_FORMAT* d, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return a << d->AlphaShift | b << d->BlueShift | g << d->GreenShift | r << d->RedShift;
}

bool SameMasks(const PIXEL_FORMAT* a, const PIXEL_FORMAT* b) {
    return a->ColorBits == b->ColorBits && a->RedMask == b->RedMask &&
           a->GreenMask == b->GreenMask && a->BlueMask == b->BlueMask &&
           a->AlphaMask == b->AlphaMask;
}

}  // namespace

// Copies the source rectangle {left, top, right, bottom} to (destX, destY). Nothing is clipped, so
// the caller has to keep both areas inside their images. Returns -1 for a format that is not
// served and 0 otherwise, also when the rectangle is empty.
int BaseImage_ConvertBlit(void* destPixels, int destPitch, const PIXEL_FORMAT* df,
                          const void* sourcePixels, int sourcePitch, const PIXEL_FORMAT* sf,
                          int destX, int destY, const int32_t* rect,
                          CONVERT_BLIT_OPTIONS* options) {
    CONVERT_BLIT_OPTIONS defaults;
    // Refers to the caller's options when given, so HighestIndex gets back to the caller.
    CONVERT_BLIT_OPTIONS& o = options != nullptr ? *options : defaults;
    o.HighestIndex = 0;
    const void* alphaPixels = o.AlphaPixels;
    const PIXEL_FORMAT* af = o.AlphaFormat;
    if (!IsServedMaskFormat(df) || !IsServedMaskFormat(sf)) return -1;
    if (alphaPixels != nullptr && !IsServedMaskFormat(af)) return -1;
    const int width = rect[2] - rect[0], height = rect[3] - rect[1];
    if (width <= 0 || height <= 0) return 0;
    const int sBytes = sf->ColorBits / 8, dBytes = df->ColorBits / 8;
    const auto* sBase = static_cast<const uint8_t*>(sourcePixels) + ptrdiff_t(rect[1]) * sourcePitch +
                        ptrdiff_t(rect[0]) * sBytes;
    auto* dBase = static_cast<uint8_t*>(destPixels) + ptrdiff_t(destY) * destPitch +
                  ptrdiff_t(destX) * dBytes;
    const bool palettesDiffer = std::memcmp(sf->Palette, df->Palette, sizeof sf->Palette) != 0;

    // Indices are copied as they are, also between differing palettes unless RemapPalette asks for
    // a match by colour. Only this path reports HighestIndex; the others leave it at 0.
    if (df->ColorBits == 8 && sf->ColorBits == 8 && !o.AlphaOnly && !o.RedIsAlpha &&
        !(o.RemapPalette && palettesDiffer)) {
        int highest = 0;
        for (int y = 0; y < height; ++y) {
            const uint8_t* s = sBase + ptrdiff_t(y) * sourcePitch;
            uint8_t* d = dBase + ptrdiff_t(y) * destPitch;
            for (int x = 0; x < width; ++x) {
                d[x] = s[x];
                if (s[x] > highest) highest = s[x];
            }
        }
        o.HighestIndex = highest;
        return 0;
    }
    // The search over 256 entries runs for each pixel; the transparent colour and the alpha pixels
    // are not looked at.
    if (df->ColorBits == 8 && !o.RedIsAlpha) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* s = sBase + ptrdiff_t(y) * sourcePitch + x * sBytes;
                uint32_t v = ReadValue(s, sf->ColorBits);
                if (sf->ColorBits == 8) v = PaletteEntry(sf, v);
                const int r = int((v & sf->RedMask) >> sf->RedShift);
                const int g = int((v & sf->GreenMask) >> sf->GreenShift);
                const int b = int((v & sf->BlueMask) >> sf->BlueShift);
                dBase[ptrdiff_t(y) * destPitch + x] = uint8_t(NearestPaletteIndex(df, r, g, b));
            }
        return 0;
    }
    // Equal masks let whole rows be copied, unless an option asks for other alpha. It goes row by
    // row because the pitches may differ.
    if (SameMasks(sf, df) && !o.UseTransparentColor && alphaPixels == nullptr && !o.AlphaOnly &&
        !o.RedIsAlpha) {
        for (int y = 0; y < height; ++y)
            std::memcpy(dBase + ptrdiff_t(y) * destPitch, sBase + ptrdiff_t(y) * sourcePitch,
                        size_t(width) * sBytes);
        return 0;
    }

    // The general rule, pixel by pixel.
    uint32_t keyColor = 0;
    if (o.UseTransparentColor) {
        const int kr = int((o.TransparentColor >> 16) & 255), kg = int((o.TransparentColor >> 8) & 255),
                  kb = int(o.TransparentColor & 255);
        // The key is first brought to the source's own precision, so that it can equal what a
        // pixel holds: 0xFF00FF becomes 0xF81F in R5G6B5. For a palette source it is the colour of
        // the nearest entry.
        keyColor = sf->ColorBits == 8 ? PaletteEntry(sf, uint32_t(NearestPaletteIndex(sf, kr, kg, kb)))
                                      : ColorCode_FromRgbaForFormat(sf, kr, kg, kb, 255);
    }
    const uint32_t keyRgbMask = sf->RedMask | sf->GreenMask | sf->BlueMask;
    const uint32_t fullAlpha = df->AlphaWidth != 0 ? df->AlphaMask >> df->AlphaShift : 0;
    const int aBytes = alphaPixels != nullptr ? af->ColorBits / 8 : 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t v = ReadColor(sf, sBase + ptrdiff_t(y) * sourcePitch + x * sBytes);
            uint32_t r = Adapt(v, RedOf(sf), RedOf(df));
            uint32_t g = Adapt(v, GreenOf(sf), GreenOf(df));
            uint32_t b = Adapt(v, BlueOf(sf), BlueOf(df));
            uint32_t a;
            // The first rule that applies decides the alpha: transparent colour, then red as
            // alpha, then the alpha pixels, then the source's own alpha, and otherwise opaque.
            if (o.UseTransparentColor) {
                a = (v & keyRgbMask) == (keyColor & keyRgbMask) ? 0 : fullAlpha;
            } else if (o.RedIsAlpha) {
                a = (v & sf->RedMask) >> sf->RedShift;
            } else if (alphaPixels != nullptr) {
                // Read at the source's coordinates, not the destination's, so the alpha pixels
                // have to cover the source rectangle.
                const auto* ap = static_cast<const uint8_t*>(alphaPixels) +
                                 ptrdiff_t(rect[1] + y) * o.AlphaPitch + ptrdiff_t(rect[0] + x) * aBytes;
                // Alpha comes from the red channel of the alpha pixels, not from their own alpha.
                a = Adapt(ReadColor(af, ap), RedOf(af), AlphaOf(df));
            } else if (sf->AlphaWidth != 0) {
                a = df->AlphaWidth != 0 ? Adapt(v, AlphaOf(sf), AlphaOf(df)) : 0;
            } else {
                a = fullAlpha;
            }
            // A missing alpha channel has shift 0, so Compose would otherwise mix the alpha into
            // the lowest colour bits.
            if (df->AlphaWidth == 0) a = 0;
            if (o.AlphaOnly) r = g = b = 0;
            uint32_t out = Compose(df, r, g, b, a);
            if (df->ColorBits == 16 || df->ColorBits == 32) out |= df->AlwaysSetMask;
            WriteValue(dBase + ptrdiff_t(y) * destPitch + x * dBytes, df->ColorBits, out);
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Least bodies until the image loader and the image operations land: no
// image decodes, and the operations report that they cannot run.

namespace {
// Read only when ImageLoadParams_InitFromDefaults copies them, so a later change does not reach
// parameters already set up.
int DefaultUseTransparentColor = 0;
uint32_t DefaultTransparentColor = 0;
}  // namespace

void BaseImage_SetDefaultUseTransparentColor(int flag) { DefaultUseTransparentColor = flag; }
void BaseImage_SetDefaultTransparentColor(uint32_t color) { DefaultTransparentColor = color; }

void ImageLoadParams_InitFromDefaults(IMAGE_LOAD_PARAMS* params, int formatOnly) {
    *params = IMAGE_LOAD_PARAMS{};
    params->FormatOnly = formatOnly;
    params->UseTransparentColor = DefaultUseTransparentColor;
    params->TransparentColor = DefaultTransparentColor;
}

int BaseImage_LoadWithAlphaImage(const IMAGE_LOAD_PARAMS*, const char16_t*, const void*, size_t, int, const void*,
                                 size_t, int, BASEIMAGE*, BASEIMAGE*, int, int) {
    return -1;
}

int BaseImage_FlipHorizontal(BASEIMAGE*) { return -1; }
int BaseImage_Fill(BASEIMAGE*, int, int, int, int) { return -1; }
int BaseImage_DecodeToPlain(BASEIMAGE*, int) { return -1; }

}  // namespace Tovix
