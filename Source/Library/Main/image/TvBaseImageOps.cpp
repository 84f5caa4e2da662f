// Operations on whole images: copies, clears and fills, circles, premultiplied
// alpha, the 2 x 2 down-scale, flips, single pixels, half floats, and the
// start and end of the image layer with its shared tables.
#include <algorithm>
#include <cstring>

#include "TvBaseImage.h"
#include "TvMemory.h"

namespace Tovix {

// Works on pixel memory in place, finding a row from Pixels and Pitch and moving most pixels as
// integers of one to four bytes, low byte first. BlitRect, Premultiply and the RGBA pixel calls
// first have block data decoded to plain pixels, while the clears, fills and flips leave such
// images as they are. Colours given as r, g, b, a mostly pass through the ColorCode functions,
// which pack or unpack them for the image's format. BaseImageSystem_Initialize must run before
// anything reads the four shared tables, Premultiply included, because they hold zeros until then.
uint8_t ClampByteTable[1280];
int32_t YuvToRgbTables[5][256];
uint8_t PremultiplyTable[256][256];
uint8_t UnpremultiplyTable[256][256];

namespace {

bool SystemInitialized = false;

void FillTables() {
    // Index is the value plus 512, so sums from -512 to 767 can be clamped by one lookup: -3 sits
    // at 509 and gives 0, 300 sits at 812 and gives 255.
    for (int v = -512; v < 768; ++v) ClampByteTable[v + 512] = uint8_t(std::clamp(v, 0, 255));
    for (int k = 0; k < 256; ++k) {
        // The first four tables are zero at k = 128 and the fifth at k = 16. The second and third
        // fall as k rises, so their minus sign is already in the entries and a user adds them.
        YuvToRgbTables[0][k] = 26148 * (k - 128);
        YuvToRgbTables[1][k] = 6406 * (128 - k);
        YuvToRgbTables[2][k] = 13320 * (128 - k);
        YuvToRgbTables[3][k] = 33062 * (k - 128);
        YuvToRgbTables[4][k] = 19070 * (k - 16);
    }
    for (int c = 0; c < 256; ++c)
        for (int a = 0; a < 256; ++a) {
            // Both divisions cut off the fraction, so a round trip can lose a step: 200 at alpha
            // 128 becomes 100, and 100 at alpha 128 comes back as 199. Alpha 0 has no inverse and
            // gives 0; a colour above its alpha is held at 255.
            PremultiplyTable[c][a] = uint8_t(c * a / 255);
            UnpremultiplyTable[c][a] = a == 0 ? 0 : uint8_t(std::min(255, c * 255 / a));
        }
}

// The row number is widened before the multiplication, so the offset of a far row does not
// overflow an int. The row is not checked here; callers keep it inside the image.
uint8_t* RowOf(const BASEIMAGE* image, int y) {
    return static_cast<uint8_t*>(image->Pixels) + ptrdiff_t(y) * image->Pitch;
}

// With these masks the bytes in memory run blue, green, red, alpha, which is the order the loop in
// BaseImage_Premultiply relies on.
bool IsExactArgb8(const PIXEL_FORMAT& f) {
    return f.Kind == 0 && f.ChannelCount == 0 && f.BytesPerPixel == 4 && f.ColorBits == 32 && !f.IsFloat &&
           f.AlwaysSetMask == 0 && f.RedMask == 0xFF0000 && f.GreenMask == 0xFF00 && f.BlueMask == 0xFF &&
           f.AlphaMask == 0xFF000000;
}

// Going byte by byte lets three-byte pixels and unaligned rows work: 0x112233 in three bytes is
// stored as 33 22 11.
void WritePixelBytes(uint8_t* p, int bytes, uint32_t value) {
    for (int i = 0; i < bytes; ++i) p[i] = uint8_t(value >> (8 * i));
}

uint32_t ReadPixelBytes(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// Clips x, y, width, height to the image; false for the refused rectangles.
bool ClipRect(const BASEIMAGE* image, int* x, int* y, int* width, int* height) {
    if (*x >= image->Width || *width <= 0 || *y >= image->Height || *height <= 0) return false;
    // The edges are 64-bit, so x + width cannot overflow. With x = -5, width = 20 and an image 10
    // wide, the edges -5 and 15 become 0 and 10.
    int64_t left = *x, top = *y, right = int64_t(*x) + *width, bottom = int64_t(*y) + *height;
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, image->Width);
    bottom = std::min<int64_t>(bottom, image->Height);
    // Catches rectangles wholly left of or above the image, which pass the first test: x = -20
    // with width 5 ends at -15.
    if (right <= left || bottom <= top) return false;
    *x = int(left), *y = int(top), *width = int(right - left), *height = int(bottom - top);
    return true;
}

bool IsPlainWithPixels(const BASEIMAGE* image) { return image->Format.Kind == 0 && image->Pixels != nullptr; }

}  // namespace

int BaseImageSystem_Initialize() {
    // Calls are not counted: a second start fails and changes nothing. The flag is set last, so a
    // start that failed in Wic_Initialize can be tried again.
    if (SystemInitialized) return -1;
    if (Wic_Initialize() != 0) return -1;
    FillTables();
    SystemInitialized = true;
    return 0;
}

int BaseImageSystem_Terminate() {
    if (!SystemInitialized) return -1;
    // When this fails the flag stays set, so the layer still counts as started and the call can be
    // repeated.
    if (Wic_Terminate() != 0) return -1;
    SystemInitialized = false;
    return 0;
}

// ---- copies ---------------------------------------------------------------

int BaseImage_BlitWhole(int destX, int destY, BASEIMAGE* source, BASEIMAGE* dest) {
    return BaseImage_BlitRect(0, 0, source->Width, source->Height, destX, destY, source, dest);
}

int BaseImage_BlitRect(int sourceX, int sourceY, int width, int height, int destX, int destY, BASEIMAGE* source,
                       BASEIMAGE* dest) {
    // Decoding comes first because the sizes, pitches, formats and pixel pointers used below are
    // those of the decoded images.
    if (BaseImage_DecodeToPlain(source, 1) != 0 || BaseImage_DecodeToPlain(dest, 1) != 0) return -1;
    // Cutting the source at its left or top edge moves the destination by the same amount: sourceX
    // = -3, width = 10, destX = 5 becomes 0, 7 and 8. The source goes first, since the destination
    // step below can only raise sourceX and so cannot make it negative again.
    if (sourceX < 0) destX -= sourceX, width += sourceX, sourceX = 0;
    if (sourceY < 0) destY -= sourceY, height += sourceY, sourceY = 0;
    if (destX < 0) sourceX -= destX, width += destX, destX = 0;
    if (destY < 0) sourceY -= destY, height += destY, destY = 0;
    width = int(std::min<int64_t>({width, int64_t(source->Width) - sourceX, int64_t(dest->Width) - destX}));
    height = int(std::min<int64_t>({height, int64_t(source->Height) - sourceY, int64_t(dest->Height) - destY}));
    // A copy that falls wholly outside either image counts as success with nothing to do.
    if (width <= 0 || height <= 0) return 0;
    // The source rectangle is passed as edges, left, top, right, bottom, with the last two
    // exclusive.
    const int32_t rect[4] = {sourceX, sourceY, sourceX + width, sourceY + height};
    CONVERT_BLIT_OPTIONS options;
    options.RemapPalette = true;
    return BaseImage_ConvertBlit(dest->Pixels, dest->Pitch, &dest->Format, source->Pixels, source->Pitch,
                                 &source->Format, destX, destY, rect, &options) < 0
               ? -1
               : 0;
}

int BaseImage_ClearRect(BASEIMAGE* image, int x, int y, int width, int height) {
    if (!IsPlainWithPixels(image) || !ClipRect(image, &x, &y, &width, &height)) return -1;
    const int bytes = image->Format.BytesPerPixel;
    // Rows are cleared one at a time so that padding between the row's pixels and the pitch is
    // left alone. Zero bytes mean palette index 0 in a palette image and alpha 0 where there is an
    // alpha channel.
    for (int row = y; row < y + height; ++row)
        std::memset(RowOf(image, row) + ptrdiff_t(x) * bytes, 0, size_t(width) * bytes);
    return 0;
}

int BaseImage_FillRect(BASEIMAGE* image, int x, int y, int width, int height, int r, int g, int b, int a) {
    if (!IsPlainWithPixels(image) || !ClipRect(image, &x, &y, &width, &height)) return -1;
    const int bytes = image->Format.BytesPerPixel;
    if (bytes < 1 || bytes > 4) return 0;
    // In one-byte images r is the byte to store, not a colour to look up, and g, b and a are
    // ignored; r = 300 stores 44. Wider pixels have their colour packed once, before the loops.
    const uint32_t value = bytes == 1 ? uint32_t(r & 255) : ColorCode_FromRgbaForFormat(&image->Format, r, g, b, a);
    for (int row = y; row < y + height; ++row) {
        uint8_t* p = RowOf(image, row) + ptrdiff_t(x) * bytes;
        if (bytes == 1) {
            std::memset(p, int(value), size_t(width));
            continue;
        }
        for (int i = 0; i < width; ++i) WritePixelBytes(p + i * bytes, bytes, value);
    }
    return 0;
}

int BaseImage_Fill(BASEIMAGE* image, int r, int g, int b, int a) {
    // The result is dropped, so an empty image or one with block data also reports 0.
    BaseImage_FillRect(image, 0, 0, image->Width, image->Height, r, g, b, a);
    return 0;
}

// ---- circles --------------------------------------------------------------

namespace {

void SetCirclePixel(BASEIMAGE* image, int x, int y, int bytes, uint32_t value) {
    // Clipping pixel by pixel lets a circle hang over the edge or have its centre outside the
    // image.
    if (x < 0 || y < 0 || x >= image->Width || y >= image->Height) return;
    WritePixelBytes(RowOf(image, y) + ptrdiff_t(x) * bytes, bytes, value);
}

void FillCircleSpan(BASEIMAGE* image, int y, int left, int right, int bytes, uint32_t value) {
    if (y < 0 || y >= image->Height) return;
    // Both ends are inclusive, hence Width - 1. A span wholly off one side ends with left above
    // right, and the loop does not run.
    left = std::max(left, 0);
    right = std::min(right, image->Width - 1);
    for (int x = left; x <= right; ++x) WritePixelBytes(RowOf(image, y) + ptrdiff_t(x) * bytes, bytes, value);
}

}  // namespace

// Filled circles draw the span of every step: a row's spans nest, so each
// row ends as its widest span (rows cy +- y widen as x grows; the first
// span of rows cy +- x is their widest).
int BaseImage_DrawCircle(BASEIMAGE* image, int cx, int cy, int radius, int r, int g, int b, int a, int fillFlag) {
    const int bytes = image->Format.BytesPerPixel;
    if (!IsPlainWithPixels(image) || bytes < 1 || bytes > 4 || radius < 0) return 0;
    // One-byte images get their value from the format here too, unlike BaseImage_FillRect, which
    // stores r itself.
    const uint32_t value = ColorCode_FromRgbaForFormat(&image->Format, r, g, b, a);
    // Walks one eighth of the circle in integers and mirrors it; the sign of d decides whether y
    // drops as x advances. Radius 3 starts with d = -3 and visits (0,3), (1,3) and (2,2), then
    // stops at x = 3, y = 1. Radius 0 draws just the centre.
    int x = 0, y = radius, d = 3 - 2 * radius;
    while (y >= x) {
        if (fillFlag) {
            FillCircleSpan(image, cy - y, cx - x, cx + x, bytes, value);
            FillCircleSpan(image, cy + y, cx - x, cx + x, bytes, value);
            FillCircleSpan(image, cy - x, cx - y, cx + y, bytes, value);
            FillCircleSpan(image, cy + x, cx - y, cx + y, bytes, value);
        } else {
            const int points[8][2] = {{cx + x, cy + y}, {cx - x, cy + y}, {cx + x, cy - y}, {cx - x, cy - y},
                                      {cx + y, cy + x}, {cx - y, cy + x}, {cx + y, cy - x}, {cx - y, cy - x}};
            for (const auto& p : points) SetCirclePixel(image, p[0], p[1], bytes, value);
        }
        // Both updates of d use x and y from before the step, so they must stay ahead of the
        // changes to y and x.
        if (d < 0) {
            d += 4 * x + 6;
        } else {
            d += 4 * (x - y) + 10;
            --y;
        }
        ++x;
    }
    return 0;
}

// ---- premultiplied alpha and the down-scale -----------------------------

int BaseImage_Premultiply(BASEIMAGE* image) {
    // A plain image without alpha needs no work. Block data has to be decoded before its alpha can
    // be judged, so the test is repeated after the decode.
    if (image->Format.AlphaWidth == 0 && image->Format.Kind == 0) return 0;
    if (BaseImage_DecodeToPlain(image, 1) != 0) return -1;
    if (image->Format.AlphaWidth == 0) return 0;
    if (!IsExactArgb8(image->Format)) {
        BASEIMAGE converted{};
        if (BaseImage_CreateArgb8(image->Width, image->Height, &converted) != 0) {
            Memory_Free(converted.Pixels);
            return -1;
        }
        BaseImage_BlitRect(0, 0, image->Width, image->Height, 0, 0, image, &converted);
        // The copy holds one surface of Width x Height, so a count above 1 comes down to 1.
        converted.MipLevels = image->MipLevels < 2 ? image->MipLevels : 1;
        // The old pixels are freed before the structure is overwritten, since their pointer is
        // lost then. The image now owns the new buffer, and pointers into the old one are no
        // longer valid.
        Memory_Free(image->Pixels);
        *image = converted;
    }
    for (int y = 0; y < image->Height; ++y) {
        uint8_t* p = RowOf(image, y);
        for (int x = 0; x < image->Width; ++x, p += 4) {
            // Alpha itself is kept. Nothing records that the work was done, so a second call
            // darkens again: 200 at alpha 128 gives 100, then 50.
            const uint8_t alpha = p[3];
            p[0] = PremultiplyTable[p[0]][alpha];
            p[1] = PremultiplyTable[p[1]][alpha];
            p[2] = PremultiplyTable[p[2]][alpha];
        }
    }
    return 0;
}

int BaseImage_HalfScale(const PIXEL_FORMAT* f, void* destPixels, int destPitch, const void* sourcePixels,
                        int sourcePitch, int destX, int destY, int sourceX, int sourceY, int sourceWidth,
                        int sourceHeight) {
    // A side must be even, or exactly 1, so that every output pixel has a full set of samples. The
    // caller must make sure both areas lie inside their buffers.
    if ((sourceWidth != 1 && sourceWidth % 2 != 0) || (sourceHeight != 1 && sourceHeight % 2 != 0)) return -1;
    if (f->ColorBits != 16 && f->ColorBits != 32) return -1;
    const int bytes = f->ColorBits / 8;
    const auto* source = static_cast<const uint8_t*>(sourcePixels);
    auto* dest = static_cast<uint8_t*>(destPixels);
    auto at = [&](int x, int y) {
        return ReadPixelBytes(source + ptrdiff_t(sourceY + y) * sourcePitch + ptrdiff_t(sourceX + x) * bytes, bytes);
    };
    const uint32_t masks[4] = {f->RedMask, f->GreenMask, f->BlueMask, f->AlphaMask};
    const int shifts[4] = {f->RedShift, f->GreenShift, f->BlueShift, f->AlphaShift};
    // A side of length 1 is not halved: its step is 0 and no second sample is taken along it. The
    // sample count is then 1, 2 or 4, and countShift of 0, 1 or 2 divides by it.
    const int stepX = sourceWidth == 1 ? 0 : 1, stepY = sourceHeight == 1 ? 0 : 1;
    const int countShift = stepX + stepY;
    const int outWidth = std::max(1, sourceWidth / 2), outHeight = std::max(1, sourceHeight / 2);
    for (int j = 0; j < outHeight; ++j)
        for (int i = 0; i < outWidth; ++i) {
            uint32_t samples[4] = {at(2 * i * stepX, 2 * j * stepY), 0, 0, 0};
            int count = 1;
            if (stepX) samples[count++] = at(2 * i + 1, 2 * j * stepY);
            if (stepY) samples[count++] = at(2 * i * stepX, 2 * j + 1);
            if (stepX && stepY) samples[count++] = at(2 * i + 1, 2 * j + 1);
            uint32_t out = 0;
            for (int c = 0; c < 4; ++c) {
                if (masks[c] == 0) continue;
                uint64_t sum = 0;
                // Each channel is averaged apart, moved down to bit 0 so that carries cannot spill
                // into its neighbour. The 64-bit sum has room even for a channel of 32 bits. The
                // average is cut, not rounded: 31, 31, 30 and 30 add up to 122 and give 30.
                for (int k = 0; k < count; ++k) sum += (samples[k] & masks[c]) >> shifts[c];
                out |= (uint32_t(sum >> countShift) << shifts[c]) & masks[c];
            }
            WritePixelBytes(dest + ptrdiff_t(destY + j) * destPitch + ptrdiff_t(destX + i) * bytes, bytes, out);
        }
    return 0;
}

// ---- flips ----------------------------------------------------------------

int BaseImage_FlipVertical(BASEIMAGE* image) {
    if (image->Format.Kind != 0) return -1;
    const int bytes = image->Format.BytesPerPixel;
    if (bytes < 1 || bytes > 4 || image->Pixels == nullptr) return 0;
    const size_t rowBytes = size_t(image->Width) * bytes;
    // Asks for at least one byte, so an image of width 0 does not turn into a request for zero
    // bytes.
    uint8_t* swap = static_cast<uint8_t*>(Memory_Alloc(std::max<size_t>(rowBytes, 1), __FILE__, __LINE__));
    if (swap == nullptr) return -1;
    // Stops at half the height, so an odd middle row stays put: with 5 rows, 0 swaps with 4 and 1
    // with 3. Padding is not moved.
    for (int i = 0; i < image->Height / 2; ++i) {
        uint8_t* top = RowOf(image, i);
        uint8_t* bottom = RowOf(image, image->Height - 1 - i);
        std::memcpy(swap, top, rowBytes);
        std::memcpy(top, bottom, rowBytes);
        std::memcpy(bottom, swap, rowBytes);
    }
    Memory_Free(swap);
    return 0;
}

int BaseImage_FlipHorizontal(BASEIMAGE* image) {
    // Block data is decoded by the caller first; as FlipVertical, refused here.
    if (image->Format.Kind != 0 || image->Width == 0 || image->Height == 0) return -1;
    const int bytes = image->Format.BytesPerPixel;
    if (bytes < 1 || bytes > 4 || image->Pixels == nullptr) return 0;
    for (int y = 0; y < image->Height; ++y) {
        uint8_t* row = RowOf(image, y);
        // Swaps whole pixels, which keeps the byte order inside each one; four bytes of scratch
        // are enough because larger pixels returned above.
        for (int i = 0; i < image->Width / 2; ++i) {
            uint8_t* left = row + ptrdiff_t(i) * bytes;
            uint8_t* right = row + ptrdiff_t(image->Width - 1 - i) * bytes;
            uint8_t t[4];
            std::memcpy(t, left, bytes);
            std::memcpy(left, right, bytes);
            std::memcpy(right, t, bytes);
        }
    }
    return 0;
}

// ---- single pixels --------------------------------------------------------

uint32_t BaseImage_GetPixelRgb(const BASEIMAGE* image, int x, int y) {
    if (image->Pixels == nullptr) return 0;
    const PIXEL_FORMAT& f = image->Format;
    const int bytes = f.BytesPerPixel;
    // x and y must lie inside the image, as no check is made here. One-byte pixels are not looked
    // up in the palette; they read as 0.
    const uint32_t v = bytes >= 2 && bytes <= 4 ? ReadPixelBytes(RowOf(image, y) + ptrdiff_t(x) * bytes, bytes) : 0;
    auto place = [v](uint32_t mask, int shift, int width, int top) -> uint32_t {
        // Moves a channel to the top of its byte in a 0xAARRGGBB result, leaving the low bits
        // zero, so a full 5-bit channel of 31 reads as 248. The width test also avoids a shift by
        // 32 for a missing alpha.
        return width == 0 ? 0 : ((v & mask) >> shift) << (top - width);
    };
    uint32_t out = place(f.BlueMask, f.BlueShift, f.BlueWidth, 8) | place(f.GreenMask, f.GreenShift, f.GreenWidth, 16) |
                   place(f.RedMask, f.RedShift, f.RedWidth, 24);
    if (f.AlphaWidth != 0) out |= place(f.AlphaMask, f.AlphaShift, f.AlphaWidth, 32);
    return out;
}

namespace {

// The channel count is not tested, so formats with fewer than four channels pass too; the callers'
// loops limit themselves to ChannelCount.
bool IsFloatRgba(const PIXEL_FORMAT& f) { return f.IsFloat && (f.ChannelBits == 16 || f.ChannelBits == 32); }

// Float pixels are addressed at the four-channel stride only when the image
// has four channels; other counts by their own size.
int FloatStride(const PIXEL_FORMAT& f) { return f.BytesPerPixel; }

}  // namespace

int BaseImage_GetPixelRgba(BASEIMAGE* image, int x, int y, int* r, int* g, int* b, int* a) {
    if (BaseImage_DecodeToPlain(image, 1) != 0) return -1;
    // The unsigned casts turn negative coordinates into huge ones, so one comparison covers both
    // ends.
    if (unsigned(x) >= unsigned(image->Width) || unsigned(y) >= unsigned(image->Height) || image->Pixels == nullptr)
        return -1;
    const PIXEL_FORMAT& f = image->Format;
    int* outs[4] = {r, g, b, a};
    if (f.IsFloat) {
        if (!IsFloatRgba(f)) return -1;
        const uint8_t* p = RowOf(image, y) + ptrdiff_t(x) * FloatStride(f);
        for (int i = 0; i < 4; ++i) {
            // A channel the format lacks leaves the caller's variable untouched, so set a default
            // before the call. Present values are scaled by 255 and cut, without clamping: 0.5
            // gives 127 and 2.0 gives 510.
            if (outs[i] == nullptr || i >= f.ChannelCount) continue;
            float v;
            if (f.ChannelBits == 16) {
                v = Half_ToFloat(uint16_t(p[2 * i] | p[2 * i + 1] << 8));
            } else {
                std::memcpy(&v, p + 4 * i, 4);
            }
            *outs[i] = int(v * 255.0f);
        }
        return 0;
    }
    const int bytes = f.BytesPerPixel;
    const uint8_t* p = RowOf(image, y) + ptrdiff_t(x) * bytes;
    if (bytes == 1) {
        // Palette entries are stored blue, green, red, alpha.
        const uint8_t* e = f.Palette[p[0]];
        if (r) *r = e[2];
        if (g) *g = e[1];
        if (b) *b = e[0];
        if (a) *a = e[3];
        return 0;
    }
    if (bytes < 2 || bytes > 4 || f.ChannelCount != 0) return -1;
    return ColorCode_ToRgba(&f, ReadPixelBytes(p, bytes), r, g, b, a);
}

int BaseImage_SetPixelRgba(BASEIMAGE* image, int x, int y, int r, int g, int b, int a) {
    if (BaseImage_DecodeToPlain(image, 1) != 0) return -1;
    if (unsigned(x) >= unsigned(image->Width) || unsigned(y) >= unsigned(image->Height) || image->Pixels == nullptr)
        return -1;
    const PIXEL_FORMAT& f = image->Format;
    if (f.IsFloat) {
        if (!IsFloatRgba(f)) return -1;
        uint8_t* p = RowOf(image, y) + ptrdiff_t(x) * FloatStride(f);
        const int values[4] = {r, g, b, a};
        for (int i = 0; i < f.ChannelCount && i < 4; ++i) {
            // No clamping, so values beyond 255 reach the brighter range of a float image: 510 is
            // stored as 2.0.
            const float v = float(values[i]) / 255.0f;
            if (f.ChannelBits == 16) {
                const uint16_t h = Float_ToHalf(v);
                p[2 * i] = uint8_t(h), p[2 * i + 1] = uint8_t(h >> 8);
            } else {
                std::memcpy(p + 4 * i, &v, 4);
            }
        }
        return 0;
    }
    const int bytes = f.BytesPerPixel;
    if (bytes < 1 || bytes > 4) return 0;
    WritePixelBytes(RowOf(image, y) + ptrdiff_t(x) * bytes, bytes, ColorCode_FromRgbaForFormat(&f, r, g, b, a));
    return 0;
}

// ---- half floats ------------------------------------------------------------

float Half_ToFloat(uint16_t h) {
    // Zero needs its own case: the exponent shift below would turn it into 2 to the power -15.
    if (h == 0) return 0.0f;
    // Adding 112 changes the exponent bias from 15 to 127, and the 10 fraction bits go to the top
    // of the 23. 0x3C00 has exponent 15, which becomes 127, so the result is 1.0.
    const uint32_t bits = uint32_t(h & 0x8000) << 16 | (((uint32_t(h) >> 10) & 31) + 112) << 23 | uint32_t(h & 0x3FF) << 13;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

uint16_t Float_ToHalf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    if (bits == 0) return 0;
    int e = int((bits >> 23) & 255) - 112;
    // Magnitudes below 2 to the power -15 become plain zero, and their sign is dropped.
    if (e < 0) return 0;
    if (e > 31) e = 31;
    // The low 13 fraction bits are cut off, not rounded. For 0.5 the exponent 126 becomes 14,
    // giving 0x3800.
    return uint16_t((bits >> 31) << 15 | uint32_t(e) << 10 | ((bits >> 13) & 0x3FF));
}

}  // namespace Tovix
