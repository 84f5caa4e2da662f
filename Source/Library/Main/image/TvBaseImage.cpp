/*
 * Describes pixel layouts, allocates pixel buffers for them, measures stored images and converts
 * colours to and from packed pixel codes. A create call first puts a layout into the image's
 * Format and then hands over to CreateImage, which reads the pixel size from it, so the format has
 * to come first. Byte counts go through BaseImage_CheckedBytes, which answers -1 for a negative or
 * too large size, and its callers pass that on as failure. The shifts and widths derived from the
 * channel masks are what the colour code functions later use to pack and unpack values.
 */
#include "TvBaseImage.h"

#include <algorithm>
#include <cstring>

#include "TvMemory.h"

namespace Tovix {

namespace {

// Finds the lowest unbroken run of set bits: 0x7E0 gives shift 5 and width 6. Higher runs are
// ignored, so 0xF0F gives shift 0 and width 4.
void FirstRun(uint32_t mask, uint8_t* shift, uint8_t* width) {
    // Without this exit the search for a set bit would run past bit 31, where the shift is
    // undefined.
    if (mask == 0) {
        *shift = 0;
        *width = 0;
        return;
    }
    int s = 0;
    while (((mask >> s) & 1) == 0) ++s;
    // The bound on s + w stops a mask that reaches bit 31, such as 0xFF000000, before a shift by
    // 32.
    int w = 0;
    while (s + w < 32 && ((mask >> (s + w)) & 1) != 0) ++w;
    *shift = uint8_t(s);
    *width = uint8_t(w);
}

// A 32-bit shift by 32 is undefined, so the full width is answered separately.
uint32_t FullMask(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }

// Zero in these fields marks a plain format described by masks, neither block compressed nor made
// of counted channels.
void ClearKindFields(PIXEL_FORMAT* f) {
    f->Kind = 0;
    f->ChannelCount = 0;
    f->ChannelBits = 0;
    f->IsFloat = 0;
}

// The alwaysSet bits belong to no channel; ColorCode_FromRgbaForFormat adds them to each code it
// packs from masks.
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
    // With the flag false, AlwaysSetShift and AlwaysSetWidth keep whatever the struct held before
    // the call.
    if (setAlwaysSetPosition) FirstRun(m.alwaysSet, &f->AlwaysSetShift, &f->AlwaysSetWidth);
    f->MaxPaletteIndex = 0;
}

// The masks describe the palette's colours, not the one-byte pixels, which are indices. The
// palette entries themselves are left alone here.
void SetPaletteMasks(PIXEL_FORMAT* f, uint32_t alpha, uint32_t alwaysSet) {
    SetMasks(f, {1, 8, 0xFF0000, 0xFF00, 0xFF, alpha, alwaysSet}, false);
    f->MaxPaletteIndex = 255;
}

// Needs image->Format filled in beforehand. An earlier Pixels pointer is overwritten without being
// freed, so an image in use has to be released first. On failure the result is -1 with Pixels
// null, while Width and Height keep the requested values.
int CreateImage(int width, int height, BASEIMAGE* image, const char* file, int line) {
    image->Width = width;
    image->Height = height;
    image->MipLevels = 0;
    image->FaceCount = 0;
    image->Pixels = nullptr;
    const int64_t pitch = width >= 1 && height >= 1
                              ? BaseImage_CheckedBytes(width, image->Format.BytesPerPixel, 1) : -1;
    // Rows are padded to a multiple of four bytes: 5 pixels of 3 bytes take 15 and get a pitch of
    // 16. Checking the padded pitch times the height also ensures that the pitch fits its 32-bit
    // field.
    const int64_t bytes = pitch >= 0 ? BaseImage_CheckedBytes((pitch + 3) / 4 * 4, height) : -1;
    if (bytes < 0) {
        image->Pitch = 0;
        return -1;
    }
    image->Pitch = int32_t((pitch + 3) / 4 * 4);
    image->Pixels = Memory_Alloc(size_t(bytes), file, line);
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
        // Palette entries are stored blue, green, red, alpha, the order NearestPaletteIndex reads.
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
    // The index itself encodes the colour: three low bits red, three middle bits green, two top
    // bits blue, each stretched to 0..255. Index 0x9D has red 5, green 3 and blue 2, giving 182,
    // 109 and 170.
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
    std::memset(f, 0, sizeof *f);
    // Formats given by channel count and size leave every mask at zero from the memset; four
    // channels of 32 bits make 16 bytes a pixel.
    if (channelCount != 0 && channelBits != 0) {
        f->ChannelCount = uint8_t(channelCount);
        f->ChannelBits = uint8_t(channelBits);
        f->IsFloat = uint8_t(isFloat);
        f->BytesPerPixel = uint8_t(channelCount * channelBits / 8);
        return 0;
    }
    f->ColorBits = uint8_t(colorBits);
    f->BytesPerPixel = uint8_t(colorBits / 8);
    // Whatever bits the four masks leave over count as always set: 16 bits with 0x7C00, 0x3E0 and
    // 0x1F and no alpha leave 0x8000.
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

// Relies on the channel widths being filled in already. When they add up to ColorBits no bit is
// spare; when ColorBits is 0 and the widths are not, the old mask stays.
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

// Clearing the whole struct drops the freed pointer, so a second release finds Pixels null and
// frees nothing.
int BaseImage_Release(BASEIMAGE* image) {
    if (image->Pixels != nullptr) Memory_Free(image->Pixels);
    std::memset(image, 0, sizeof *image);
    return 0;
}

// The view shares the source's pixels and keeps its pitch, so rows still step through the full
// image. It does not own the memory: it must not outlive the source's pixels or be passed to
// BaseImage_Release. The right and bottom edges are exclusive, and empty rectangles are refused.
int BaseImage_MakeView(const BASEIMAGE* source, int left, int top, int right, int bottom,
                       BASEIMAGE* view) {
    if (left < 0 || top < 0 || left >= right || top >= bottom || right > source->Width ||
        bottom > source->Height || source->Format.Kind != 0 || source->MipLevels != 1)
        return -1;
    *view = *source;
    view->Width = right - left;
    view->Height = bottom - top;
    view->Pixels = static_cast<uint8_t*>(source->Pixels) + left * source->Format.BytesPerPixel +
                   ptrdiff_t(top) * source->Pitch;
    return 0;
}

// Multiplies sizes, answering -1 for a negative factor or a product above INT32_MAX.
int64_t BaseImage_CheckedBytes(int64_t a, int64_t b, int64_t c, int64_t d) {
    constexpr int64_t limit = INT32_MAX;
    if (a < 0 || b < 0 || c < 0 || d < 0) return -1;
    int64_t product = a;
    for (const int64_t factor : {b, c, d}) {
        // Dividing the limit tests before multiplying, so the product cannot overflow: for 65536 *
        // 32768 the limit divided by 32768 is 65535, which 65536 exceeds. A zero factor skips the
        // division and makes the product 0.
        if (factor != 0 && product > limit / factor) return -1;
        product *= factor;
    }
    return product;
}

namespace {

// Bytes of one 4 x 4 block, or 0 for plain images and -1 for unknown kinds.
int BlockBytes(int kind) {
    if (kind == 0) return 0;
    if (kind == 1) return 8;
    if (kind >= 2 && kind <= 7) return 16;
    return -1;
}

// MipLevels of 0 and 1 both mean a single level.
int LevelCount(const BASEIMAGE* image) { return image->MipLevels < 2 ? 1 : image->MipLevels; }

}  // namespace

// Level 0 of a plain image counts padded rows by Pitch, while smaller levels are counted tightly
// packed. Block kinds round each side up to whole blocks: 10 x 6 in kind 1 is 3 x 2 blocks, 48
// bytes. Levels above 31 are refused because the size shift would be undefined.
int64_t BaseImage_LevelBytes(const BASEIMAGE* image, int level) {
    const int blockBytes = BlockBytes(image->Format.Kind);
    if (blockBytes < 0 || image->Width < 0 || image->Height < 0 || level < 0 || level > 31) return -1;
    const int64_t width = std::max(1, image->Width >> level), height = std::max(1, image->Height >> level);
    if (blockBytes == 0)
        return level == 0 ? BaseImage_CheckedBytes(image->Pitch, image->Height)
                          : BaseImage_CheckedBytes(image->Format.BytesPerPixel, width, height);
    return BaseImage_CheckedBytes((width + 3) / 4, (height + 3) / 4, blockBytes);
}

namespace {

int64_t FaceBytes(const BASEIMAGE* image) {
    int64_t total = 0;
    for (int level = 0; level < LevelCount(image); ++level) {
        const int64_t bytes = BaseImage_LevelBytes(image, level);
        if (bytes < 0) return -1;
        // Multiplying by 1 puts the running sum through the same INT32_MAX limit; both terms are
        // below it, so the 64-bit addition cannot overflow.
        total = BaseImage_CheckedBytes(total + bytes, 1);
        if (total < 0) return -1;
    }
    return total;
}

}  // namespace

// The cast loses nothing, since FaceBytes stays within INT32_MAX or is -1.
int BaseImage_DataSize(const BASEIMAGE* image) { return int(FaceBytes(image)); }

int64_t BaseImage_WholeDataSize(const BASEIMAGE* image) {
    const int64_t face = FaceBytes(image);
    // A nonzero FaceCount counts as six faces, whatever its value.
    return face < 0 ? -1 : BaseImage_CheckedBytes(face, image->FaceCount != 0 ? 6 : 1);
}

int BaseImage_MaxPaletteIndex(const BASEIMAGE* image) {
    if (image->Format.Kind != 0 || image->Format.BytesPerPixel != 1) return -1;
    int highest = 0;
    for (int y = 0; y < image->Height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(image->Pixels) + ptrdiff_t(y) * image->Pitch;
        for (int x = 0; x < image->Width; ++x) {
            // No byte can be higher, so the scan ends early.
            if (row[x] == 255) return 255;
            if (row[x] > highest) highest = row[x];
        }
    }
    return highest;
}

// ---- colour codes ----

namespace {

// Keeps the top bits of an 8-bit value: 200 in 5 bits at shift 11 becomes 25, then 0xC800. Widths
// above 8 give 0, as the right shift would turn negative.
uint32_t PackChannel(int value, int width, int shift) {
    if (width == 0 || width > 8) return 0;
    return (uint32_t(value & 255) >> (8 - width)) << shift;
}

uint32_t ScaleChannel(uint32_t value, uint32_t mask, int shift, int width) {
    if (width == 0) return 0;
    // Stretches the field so that its maximum becomes 255: 25 in 5 bits gives 205. The 64-bit
    // arithmetic keeps wide fields from overflowing.
    return uint32_t(uint64_t((value & mask) >> shift) * 255u / ((uint64_t(1) << width) - 1));
}

// Picks the smallest squared distance in red, green and blue, ignoring alpha. The strict
// comparison lets the lowest index win a tie.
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

// Takes one of three routes: 8-bit channel formats pack red into the lowest byte, one-byte formats
// answer a palette index, and the rest pack by masks. Separate masks make the additions act like
// OR, so white in 5-6-5 sums to 0xFFFF.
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

// Null outputs are skipped. With three 8-bit colour channels and no alpha field, *a is left
// untouched, whereas the general path below writes 0. Palette formats carry 8-bit masks, so value
// is read as a packed colour, not as an index.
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

// Each channel is cut to its low eight bits, so 256 packs as 0 and does not spill into its
// neighbour.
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

}  // namespace Tovix
