/*
 * Keeps in-memory images and draws flat shapes and scaled images into them. An image record is a
 * view (size and pixel pointer) on a reference-counted store that holds the pixels, palette,
 * premultiplied copy and run table; sub-images share their parent's store. Set-up makes the store,
 * MemImg_CopyFromBaseImage loads pixels and rebuilds the derived buffers, and the last release
 * frees it all. The draw calls take blend mode, tint and clip from the global draw state, so the
 * setters must run before the draws they are meant for.
 */
#include "TvMemImg.h"

#include <cmath>
#include <cstring>

#include "TvGraphics.h"
#include "TvMemImgPixel.h"
#include "TvMemory.h"

namespace Tovix {

using namespace MemImgPixel;

// Shared by every image: a setter changes all later draws, whichever destination they go to, until
// it is called again.
MEMIMG_DRAWSTATE MemImgDrawState;
// Entry [p][c] is p * c / 255. All three tables hold zeros until MemImg_BuildBlendTables has run.
int32_t MemImgParamTable[256][256];
// Entry [p][256 + d] is p * d / 255 for a signed difference d from -255 to 255, so an index must
// have 256 added first. With p = 128 and d = -100, column 156 holds -50.
int32_t MemImgDeltaTable[256][512];
// Indexed [w][b][a] in 6-bit steps: weight 63 gives b exactly and weight 0 gives a.
uint8_t MemImgMix6Table[64][64][64];

// ---- colour formats ----

namespace {

// A cache entry: Format means something only once Built is set, which happens at the first request
// for that combination.
struct KindFormat {
    int Built;
    PIXEL_FORMAT Format;
};
KindFormat KindFormats[2][2][2];  // [kind][alpha][palette]
KindFormat SingleChannelFormats[2];  // kinds 2 and 3

void FillSingleChannel(PIXEL_FORMAT* f, int bytes) {
    std::memset(f, 0, sizeof *f);
    const uint32_t mask = bytes == 1 ? 0xFFu : 0xFFFFu;
    f->BytesPerPixel = uint8_t(bytes);
    f->ColorBits = uint8_t(bytes * 8);
    // The one channel stands for red, green, blue and alpha alike, so all four get the same width
    // and mask. The fields not set here stay zero from the memset.
    f->RedWidth = f->GreenWidth = f->BlueWidth = f->AlphaWidth = uint8_t(bytes * 8);
    f->RedMask = f->GreenMask = f->BlueMask = f->AlphaMask = mask;
}

}  // namespace

// Returns a pointer into the static cache, which stays valid for the whole run and must not be
// freed; images keep it as their ColorFormat. A kind outside 0 to 3 gives null.
const PIXEL_FORMAT* MemImg_GetKindColorData(int kind, int alphaFlag, int paletteFlag) {
    if (kind < 0 || kind > 3) return nullptr;
    if (kind >= 2) {
        KindFormat& entry = SingleChannelFormats[kind - 2];
        if (!entry.Built) {
            FillSingleChannel(&entry.Format, kind == 2 ? 1 : 2);
            entry.Built = 1;
        }
        return &entry.Format;
    }
    // Any nonzero flag is folded to 1 because the flags index the cache array.
    const int alpha = alphaFlag ? 1 : 0, palette = paletteFlag ? 1 : 0;
    KindFormat& entry = KindFormats[kind][alpha][palette];
    if (!entry.Built) {
        // A palette image has 8-bit pixels whatever its kind, while the masks set below still
        // follow the kind. Kind 0 with alpha needs 32 bits: the 5-6-5 colour sits in the low 16
        // and alpha in bits 16 to 23.
        const int bits = palette ? 8 : (kind == 0 && !alpha) ? 16 : 32;
        if (kind == 0)
            PixelFormat_Setup(&entry.Format, bits, 0xF800, 0x07E0, 0x001F, alpha ? 0xFF0000u : 0, 0, 0, 0);
        else
            PixelFormat_Setup(&entry.Format, bits, 0xFF0000, 0xFF00, 0xFF, alpha ? 0xFF000000u : 0, 0, 0, 0);
        entry.Built = 1;
    }
    return &entry.Format;
}

// ---- records and the store ----

namespace {

// Must agree with the bit counts chosen in MemImg_GetKindColorData, since the pitch comes from
// here and the converter works from that format.
int StoreBytesPerPixel(int kind, int paletteFlag, int alphaFlag) {
    if (paletteFlag) return 1;
    if (kind == 0) return alphaFlag ? 4 : 2;
    static const int BYTES[4] = {2, 4, 1, 2};
    return BYTES[kind];
}

// Gives the shift that can replace a multiplication by the pitch, or -1 when the pitch is not the
// smallest power of two that holds the row. A 250-byte row padded to 256 gives 8; a 200-byte row
// padded to 208 gives -1, because the search stops at 256.
int PitchShift(int requested, int bytesPerRow, int pitch) {
    const int64_t n = requested == -1 ? bytesPerRow : requested;
    int shift = 0;
    while ((int64_t(1) << shift) < n) ++shift;
    return (int64_t(1) << shift) == pitch ? shift : -1;
}

// PaletteCopy is not freed on its own: it points into the second half of the Palette block. Pixels
// handed in by the caller stay the caller's.
void FreeStore(MEMIMG_STORE* store) {
    if (!store->CallerOwnedPixels) Memory_Free(store->Pixels);
    Memory_Free(store->Premultiplied);
    Memory_Free(store->RunTable);
    Memory_Free(store->Palette);
    Memory_Free(store);
}

}  // namespace

// Returns 0, or -1 on bad arguments or a failed allocation. The record must come in with Store
// either null or left from an earlier failed set-up, whose store is then used again, so a fresh
// record has to be zeroed first.
int MemImg_Setup(MEMIMG* image, int width, int height, int pitch, uint32_t transparentColor,
                 int kind, int paletteFlag, int alphaFlag, int extraBuffers, void* callerPixels) {
    // A live record is refused; setting it up again would reset a reference count that sub-images
    // may depend on.
    if (image->Tag == MEMIMG_TAG) return -1;
    if (kind < 0 || kind > 3 || width < 0 || height < 0) return -1;
    if (image->Store == nullptr) {
        image->Store = static_cast<MEMIMG_STORE*>(Memory_AllocZeroed(sizeof(MEMIMG_STORE), __FILE__, __LINE__));
        if (image->Store == nullptr) return -1;
    }
    MEMIMG_STORE* store = image->Store;
    // Single-channel kinds have neither palette nor alpha, and a palette rules out alpha. The
    // flags must be settled here, before the pixel size and format are derived from them.
    if (kind >= 2) paletteFlag = alphaFlag = 0;
    else if (paletteFlag == 1) alphaFlag = 0;
    store->Width = width;
    store->Height = height;
    store->Kind = kind;
    store->TransparentColor = transparentColor;
    store->PaletteFlag = paletteFlag;
    store->AlphaFlag = alphaFlag;
    store->ReferenceCount = 1;
    store->UseTransparency = 1;
    store->PremultipliedValid = 0;
    store->RunTableValid = 0;
    store->RunTableViewPixels = nullptr;

    Memory_Free(store->Palette);
    store->Palette = store->PaletteCopy = nullptr;
    if (paletteFlag == 1) {
        // Two halves of 1024 bytes, each with room for 256 four-byte entries: the working palette
        // and its copy.
        store->Palette = static_cast<uint8_t*>(Memory_AllocZeroed(2048, __FILE__, __LINE__));
        if (store->Palette == nullptr) return -1;
        store->PaletteCopy = store->Palette + 1024;
    }
    const int bytes = StoreBytesPerPixel(kind, paletteFlag, alphaFlag);
    const int64_t rowBytes = int64_t(bytes) * width;
    // A pitch of -1 asks for rows padded to 16 bytes: 101 pixels of 2 bytes make 202, so the pitch
    // is 208. The sums are done in 64 bits so that a huge width cannot wrap before the next check.
    const int64_t finalPitch = pitch == -1 ? (rowBytes + 15) / 16 * 16 : pitch;
    // Rows may not overlap, and the whole image must stay within INT32_MAX bytes. A negative pitch
    // other than -1 fails the first test.
    if (finalPitch < rowBytes || finalPitch > INT32_MAX || finalPitch * height > INT32_MAX) return -1;
    store->Pitch = int32_t(finalPitch);
    store->PitchShift = PitchShift(pitch, int(rowBytes), store->Pitch);
    store->ColorFormat = MemImg_GetKindColorData(kind, alphaFlag, paletteFlag);

    const size_t imageBytes = size_t(store->Pitch) * size_t(height);
    // A buffer left by an earlier failed set-up of this record is not reused.
    if (!store->CallerOwnedPixels) Memory_Free(store->Pixels);
    store->Pixels = nullptr;
    if (callerPixels != nullptr) {
        // The buffer is borrowed: it must hold pitch times height bytes, with the padded pitch if
        // -1 was passed, and outlive every view of the store.
        store->Pixels = static_cast<uint8_t*>(callerPixels);
        store->CallerOwnedPixels = 1;
    } else {
        store->Pixels = static_cast<uint8_t*>(Memory_Alloc(imageBytes, __FILE__, __LINE__));
        store->CallerOwnedPixels = 0;
        if (store->Pixels == nullptr) return -1;
    }
    if (extraBuffers == 1) {
        if (alphaFlag == 1 && store->Premultiplied == nullptr) {
            // Same size and pitch as the pixels, so one byte offset finds a pixel in both buffers.
            store->Premultiplied = static_cast<uint8_t*>(Memory_Alloc(imageBytes, __FILE__, __LINE__));
            if (store->Premultiplied == nullptr) return -1;
        }
        if (kind != 2 && store->RunTable == nullptr) {
            // The worst case is one run per pixel plus the end mark, width + 1 bytes a row, so
            // width + 5 is enough.
            store->RunTable = static_cast<uint8_t*>(
                Memory_Alloc(size_t(width + 5) * size_t(height), __FILE__, __LINE__));
            if (store->RunTable == nullptr) return -1;
        }
    }
    image->Width = width;
    image->Height = height;
    image->Pixels = store->Pixels;
    image->PremultipliedPixels = store->Premultiplied;
    // The tag goes on last: after any failure above, the record does not count as valid.
    image->Tag = MEMIMG_TAG;
    return 0;
}

int MemImg_SetupPlain(MEMIMG* image, int width, int height, int kind) {
    // Wipes the record without releasing it, so it must not hold a live image.
    std::memset(image, 0, sizeof *image);
    if (kind == -1) kind = MemImgDrawState.DefaultKind;
    return MemImg_Setup(image, width, height, -1, 0, kind, 0, 0, 0, nullptr);
}

void MemImg_Release(MEMIMG* image) {
    if (image->Tag != MEMIMG_TAG) return;
    // The store goes with its last view, so a parent may be released before its sub-images.
    // Clearing the tag makes a second release of the same record do nothing.
    if (image->Store != nullptr && --image->Store->ReferenceCount <= 0) FreeStore(image->Store);
    image->Store = nullptr;
    image->Tag = 0;
}

int MemImg_IsValid(const MEMIMG* image) {
    return image != nullptr && image->Tag == MEMIMG_TAG && image->Store != nullptr ? 1 : 0;
}

// The new view holds its own reference and needs its own MemImg_Release. A rectangle that does not
// fit in the parent leaves sub untouched, and whatever sub held before is not released.
void MemImg_MakeSubImage(MEMIMG* sub, const MEMIMG* parent, int x, int y, int width, int height) {
    if (!MemImg_IsValid(parent) || x < 0 || y < 0 || width < 0 || height < 0 ||
        int64_t(x) + width > parent->Width || int64_t(y) + height > parent->Height)
        return;
    MEMIMG_STORE* store = parent->Store;
    // Counted from the parent's own first pixel, so a sub-image of a sub-image works too. In a
    // 2-byte image with pitch 208, x = 10 and y = 2 give 20 + 416 = 436.
    const ptrdiff_t offset = ptrdiff_t(x) * BytesPerPixel(store) + ptrdiff_t(y) * store->Pitch;
    sub->Width = width;
    sub->Height = height;
    sub->Tag = MEMIMG_TAG;
    sub->Pixels = parent->Pixels + offset;
    sub->PremultipliedPixels =
        store->Premultiplied != nullptr ? parent->PremultipliedPixels + offset : nullptr;
    sub->Store = store;
    ++store->ReferenceCount;
}

// The raw value must already be in the image's pixel layout, or be an index for a palette image;
// its low bytes are stored as they are. A null rect means the whole image, and other rectangles
// are clipped to it.
void MemImg_FillRaw(MEMIMG* image, const int32_t* rect, uint32_t raw) {
    if (!MemImg_IsValid(image)) return;
    const int32_t bounds[4] = {0, 0, image->Width, image->Height};
    int32_t r[4] = {0, 0, image->Width, image->Height};
    if (rect != nullptr) std::memcpy(r, rect, sizeof r);
    Graphics_ClipRect(r, bounds);
    const int bytes = BytesPerPixel(image->Store);
    if (r[2] == r[0] || r[3] == r[1] || (bytes != 1 && bytes != 2 && bytes != 4)) return;
    // The first row is filled pixel by pixel and copied to the others.
    uint8_t* first = image->Pixels + ptrdiff_t(r[1]) * image->Store->Pitch + ptrdiff_t(r[0]) * bytes;
    uint8_t* p = first;
    for (int x = r[0]; x < r[2]; ++x, p += bytes) {
        if (bytes == 1) *p = uint8_t(raw);
        else if (bytes == 2) Store16(p, raw);
        else Store32(p, raw);
    }
    const size_t rowBytes = size_t(r[2] - r[0]) * size_t(bytes);
    for (int y = r[1] + 1; y < r[3]; ++y)
        std::memcpy(first + ptrdiff_t(y - r[1]) * image->Store->Pitch, first, rowBytes);
}

namespace {

// Both rectangles must lie inside their images before the converter runs:
// it does no clipping of its own.
bool RectInside(const int32_t* r, int width, int height) {
    // Empty rectangles pass; reversed ones do not.
    return r[0] >= 0 && r[1] >= 0 && r[0] <= r[2] && r[1] <= r[3] && r[2] <= width && r[3] <= height;
}

}  // namespace

// Nothing is clipped here: if either rectangle sticks out of its image, the call returns -1 and
// copies nothing.
int MemImg_CopyRect(MEMIMG* destination, const MEMIMG* source, const int32_t* rect, int x, int y) {
    if (!MemImg_IsValid(destination) || !MemImg_IsValid(source)) return -1;
    int32_t r[4] = {0, 0, source->Width, source->Height};
    if (rect != nullptr) std::memcpy(r, rect, sizeof r);
    // Added in 64 bits, then narrowed. A right edge just past INT32_MAX turns negative, falls left
    // of x and is refused by RectInside.
    const int32_t target[4] = {x, y, int32_t(int64_t(x) + r[2] - r[0]), int32_t(int64_t(y) + r[3] - r[1])};
    if (!RectInside(r, source->Width, source->Height) ||
        !RectInside(target, destination->Width, destination->Height))
        return -1;
    return BaseImage_ConvertBlit(destination->Pixels, destination->Store->Pitch,
                                 destination->Store->ColorFormat, source->Pixels,
                                 source->Store->Pitch, source->Store->ColorFormat, x, y, r, nullptr);
}

namespace {

// 16-bit pixels keep their alpha in the third byte: the colour fields are
// scaled by it and stored with the alpha above them.
void PremultiplyRow565(const uint8_t* s, uint8_t* d, int width) {
    for (int x = 0; x < width; ++x, s += 4, d += 4) {
        const uint32_t p = Load16(s), a = s[2];
        // Each field is multiplied in place, its product masked to the field's bits moved up by 8,
        // and the final shift brings all three back. Blue 31 with alpha 128 gives 3968, masked to
        // 3840, then 15. Rounding is down, so 31 at alpha 255 becomes 30.
        const uint32_t rgb = ((((p & 0x1F) * a) & 0x1F00) | (((p & 0xF800) * a) & 0xF80000) |
                              (((p & 0x07E0) * a) & 0x7E000)) >> 8;
        Store32(d, rgb | a << 16);
    }
}

// Each colour byte becomes (c x a) >> 8. Red and blue are scaled together in
// one word (each product stays below 16 bits, so they cannot meet), green on
// its own: the compiler turns the row into vector code.
void PremultiplyRow8888(const uint8_t* s, uint8_t* d, int width) {
    for (int x = 0; x < width; ++x) {
        const uint32_t p = Load32(s + 4 * x), a = p >> 24;
        const uint32_t redBlue = (((p & 0x00FF00FFu) * a) >> 8) & 0x00FF00FFu;
        // The masked product already has its high byte in green's position, so unlike red and blue
        // it needs no shift down.
        const uint32_t green = (((p >> 8) & 0xFFu) * a) & 0x0000FF00u;
        Store32(d + 4 * x, redBlue | green | a << 24);
    }
}

void FillPremultiplied(const MEMIMG* image) {
    // The caller must have made sure that the store has alpha and a premultiplied buffer; neither
    // is tested here.
    MEMIMG_STORE* store = image->Store;
    const auto premultiplyRow = store->Kind == 0 ? PremultiplyRow565 : PremultiplyRow8888;
    for (int y = 0; y < image->Height; ++y) {
        premultiplyRow(image->Pixels + ptrdiff_t(y) * store->Pitch,
                       image->PremultipliedPixels + ptrdiff_t(y) * store->Pitch, image->Width);
    }
}

// One row as runs of at most 64 pixels of one class (0 transparent, 1 opaque,
// 2 translucent), each a byte: class << 6 | (length - 1).
template <typename ClassOf>
uint8_t* EncodeRunRow(uint8_t* out, const uint8_t* row, int width, int bytes, ClassOf classOf) {
    int x = 0;
    while (x < width) {
        const int cls = classOf(row + ptrdiff_t(x) * bytes);
        // The length less one must fit the low six bits. A row of 100 opaque pixels becomes 0x7F
        // (64 pixels) and 0x63 (36 pixels).
        const int limit = width - x < 64 ? width - x : 64;
        int length = 1;
        while (length < limit && classOf(row + ptrdiff_t(x + length) * bytes) == cls) ++length;
        *out++ = uint8_t(cls << 6 | (length - 1));
        x += length;
    }
    return out;
}

// The class rule is chosen once for the image, not again at every pixel.
template <typename ClassOf>
void EncodeRuns(const MEMIMG* image, int bytes, ClassOf classOf) {
    const MEMIMG_STORE* store = image->Store;
    // Rows are packed one after another at varying lengths, so a reader gets to a given row by
    // passing the end marks before it.
    uint8_t* out = store->RunTable;
    for (int y = 0; y < image->Height; ++y) {
        out = EncodeRunRow(out, image->Pixels + ptrdiff_t(y) * store->Pitch, image->Width, bytes, classOf);
        *out++ = MEMIMG_RUN_END;
    }
}

// Just the exact ends count as transparent or opaque; alpha 1 and 254 are both translucent.
int AlphaClass(uint32_t a) { return a == 0 ? 0 : a == 255 ? 1 : 2; }

void BuildRunTable(const MEMIMG* image) {
    MEMIMG_STORE* store = image->Store;
    const int bytes = BytesPerPixel(store);
    // For palette images the key is compared with the index, not with the colour it stands for.
    // For 32-bit pixels all four bytes are compared, so the top byte must match as well.
    const uint32_t key = store->TransparentColor;
    if (store->PaletteFlag == 1) {
        EncodeRuns(image, bytes, [key](const uint8_t* p) { return uint32_t(p[0]) == key ? 0 : 1; });
    } else if (store->AlphaFlag == 1 && store->Kind == 0) {
        EncodeRuns(image, bytes, [](const uint8_t* p) { return AlphaClass(p[2]); });
    } else if (store->AlphaFlag == 1) {
        EncodeRuns(image, bytes, [](const uint8_t* p) { return AlphaClass(p[3]); });
    } else if (store->Kind == 0) {
        EncodeRuns(image, bytes, [key](const uint8_t* p) { return Load16(p) == key ? 0 : 1; });
    } else {
        EncodeRuns(image, bytes, [key](const uint8_t* p) { return Load32(p) == key ? 0 : 1; });
    }
    // The store has one run table however many views share it, so the view it was built from is
    // recorded with it.
    store->RunTableViewPixels = image->Pixels;
    store->RunTableViewWidth = image->Width;
    store->RunTableViewHeight = image->Height;
}

void ConvertPalette(const BASEIMAGE* source, MEMIMG_STORE* store) {
    for (int i = 0; i < 256; ++i) {
        // Byte 0 of a source entry goes to the low colour field and byte 2 to the high one. In
        // 5-6-5, bytes 0, 128, 255 become 0xFC00.
        const uint32_t b = source->Format.Palette[i][0], g = source->Format.Palette[i][1],
                       r = source->Format.Palette[i][2];
        if (store->Kind == 0)
            Store16(store->Palette + 2 * i, (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
        else
            Store32(store->Palette + 4 * i, r << 16 | g << 8 | b);
    }
    // Kind 0 entries take 2 bytes each, so its 256 entries fill 512 bytes; the others take 1024.
    std::memcpy(store->PaletteCopy, store->Palette, store->Kind == 0 ? 512 : 1024);
}

}  // namespace

int MemImg_CopyFromBaseImage(const BASEIMAGE* source, const BASEIMAGE* alphaSource,
                             MEMIMG* destination, int sourceX, int sourceY, int width,
                             int height, int destX, int destY, int transparencyFlag) {
    if (!MemImg_IsValid(destination) || source == nullptr) return -1;
    // Width and height are added in 64 bits and narrowed, as in MemImg_CopyRect. The alpha source
    // is read at this same rectangle, so it has to contain it too.
    const int32_t rect[4] = {sourceX, sourceY, int32_t(int64_t(sourceX) + width),
                             int32_t(int64_t(sourceY) + height)};
    const int32_t target[4] = {destX, destY, int32_t(int64_t(destX) + width),
                               int32_t(int64_t(destY) + height)};
    if (width < 0 || height < 0 || !RectInside(rect, source->Width, source->Height) ||
        !RectInside(target, destination->Width, destination->Height))
        return -1;
    if (alphaSource != nullptr && !RectInside(rect, alphaSource->Width, alphaSource->Height))
        return -1;
    MEMIMG_STORE* store = destination->Store;
    CONVERT_BLIT_OPTIONS options;
    if (store->Kind >= 2) {
        // A blend image's one channel takes the source's red value.
        options.AlphaOnly = true;
        options.RedIsAlpha = true;
    } else {
        if (alphaSource != nullptr) {
            options.AlphaPixels = alphaSource->Pixels;
            options.AlphaPitch = alphaSource->Pitch;
            options.AlphaFormat = &alphaSource->Format;
        }
        options.UseTransparentColor = transparencyFlag != 0;
        options.TransparentColor = store->TransparentColor;
    }
    const int result = BaseImage_ConvertBlit(destination->Pixels, store->Pitch, store->ColorFormat,
                                             source->Pixels, source->Pitch, &source->Format, destX,
                                             destY, rect, &options);
    if (result < 0) return result;
    // A count is one more than the highest index the converter met: 15 means 16 colours.
    if (alphaSource == nullptr && store->PaletteFlag == 1) store->PaletteCount = options.HighestIndex + 1;
    if (store->PaletteFlag == 1) ConvertPalette(source, store);
    // Applies to colour images without alpha. MemImg_DrawStretch ignores its own transparency
    // argument when this is 0.
    if (store->Kind <= 1 && store->AlphaFlag != 1) store->UseTransparency = transparencyFlag != 0 ? 1 : 0;
    // The pixels have changed, so everything derived from them is stale. It is rebuilt below if
    // the copy covered the whole view; after a partial copy it stays marked invalid.
    store->PremultipliedValid = 0;
    store->RunTableValid = 0;
    store->RunTableViewPixels = nullptr;
    if (width == destination->Width && height == destination->Height && store->Kind <= 1 &&
        store->RunTable != nullptr) {
        store->RunTableValid = 1;
        if (store->AlphaFlag == 1 && store->Premultiplied != nullptr) {
            store->PremultipliedValid = 1;
            FillPremultiplied(destination);
        }
        BuildRunTable(destination);
    }
    return result;
}

// ---- draw state and tables ----

int MemImg_SetBlendMode(int mode, int param) {
    // The mode is not checked here. The draws pass it through EffectiveMode and draw nothing if
    // the result is negative.
    MemImgDrawState.BlendMode = mode;
    MemImgDrawState.BlendParam = param;
    return 0;
}

int MemImg_SetBrightColor(uint32_t color) {
    MemImgDrawState.BrightColor = color;
    return 0;
}

int MemImg_SetClipRect(const int32_t* rect) {
    std::memcpy(MemImgDrawState.ClipRect, rect, sizeof MemImgDrawState.ClipRect);
    return 0;
}

int MemImg_SetDefaultKind(int kind) {
    // Used when MemImg_SetupPlain is given kind -1. A bad value shows up there, as a failed
    // set-up.
    MemImgDrawState.DefaultKind = kind;
    return 0;
}

// Fills a clamped linear ramp that MemImg_DrawStretch's blend images can be shaped by: a higher
// borderParam moves it up the scale, a larger borderRange makes it less steep. With 128 and 63, r
// is 64 and a is 640, so v = 4i - 384: 0 up to i = 96 and 255 from i = 160. A range of -1 would
// divide by zero and leaves the old ramp.
void MemImg_SetBlendImageRamp(int borderParam, int borderRange) {
    const int r = borderRange + 1;
    if (r == 0) return;
    const int a = borderParam * (65536 / r + 256) / 256;
    for (int i = 0; i < 256; ++i) {
        int v = i * 256 / r + 256 - a;
        MemImgDrawState.BlendImageRamp[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

int MemImg_BuildBlendTables() {
    for (int p = 0; p < 256; ++p) {
        for (int c = 0; c < 256; ++c) MemImgParamTable[p][c] = p * c / 255;
        // Column 0 would stand for a difference of -256, which two bytes cannot have.
        MemImgDeltaTable[p][0] = 0;
        for (int d = -255; d <= 255; ++d) MemImgDeltaTable[p][256 + d] = p * d / 255;
    }
    for (int w = 0; w < 64; ++w)
        for (int b = 0; b < 64; ++b)
            for (int a = 0; a < 64; ++a) MemImgMix6Table[w][b][a] = uint8_t((b * w + a * (63 - w)) / 63);
    return 0;
}

// ---- shapes ----

namespace MemImgPixel {

// Does the work common to boxes and lines: checks, tint, span routine and clip. On false nothing
// is to be drawn and draw may be only partly filled.
bool PrepareFlatDraw(MEMIMG* destination, uint32_t color, FlatDraw* draw) {
    if (!IsDrawTarget(destination)) return false;
    const uint32_t p = ClampedParam();
    const int mode = EffectiveMode(MemImgDrawState.BlendMode, p, false);
    if (mode < 0) return false;
    const bool wide = destination->Store->Kind == MEMIMG_KIND_XRGB8888;
    const uint32_t bright = MemImgDrawState.BrightColor;
    if (!wide) color &= 0xFFFF;
    if (IsTinted()) {
        const uint32_t cb = bright & 255, cg = (bright >> 8) & 255, cr = (bright >> 16) & 255;
        if (wide) {
            // Each colour byte is scaled by the matching bright byte over 256, so 200 with 128
            // gives 100. The top byte is carried over unscaled.
            color = (color & 0xFF000000u) | (((color >> 16 & 255) * cr) >> 8) << 16 |
                    (((color >> 8 & 255) * cg) >> 8) << 8 | (((color & 255) * cb) >> 8);
        } else {
            color = (((color >> 11 & 31) * cr) >> 8) << 11 | (((color >> 5 & 63) * cg) >> 8) << 5 |
                    (((color & 31) * cb) >> 8);
        }
    }
    draw->Context = MakeContext(p);
    draw->Context.FlatColor = color;
    // The table holds two routines per blend mode, the 16-bit one first.
    draw->Span = FLAT_SPANS[(wide ? 1 : 0) + 2 * BlendModeIndex(mode)];
    draw->Destination = destination;
    draw->DestBytes = wide ? 4 : 2;
    EffectiveClip(destination, draw->Clip);
    return draw->Clip[2] > draw->Clip[0] && draw->Clip[3] > draw->Clip[1];
}

}  // namespace MemImgPixel

void MemImg_DrawFilledBox(MEMIMG* destination, const int32_t* rect, uint32_t color) {
    FlatDraw draw;
    if (!PrepareFlatDraw(destination, color, &draw)) return;
    int32_t r[4] = {0, 0, destination->Width, destination->Height};
    if (rect != nullptr) {
        // Corners may come in any order; the box is sorted before clipping.
        r[0] = rect[0] < rect[2] ? rect[0] : rect[2];
        r[2] = rect[0] < rect[2] ? rect[2] : rect[0];
        r[1] = rect[1] < rect[3] ? rect[1] : rect[3];
        r[3] = rect[1] < rect[3] ? rect[3] : rect[1];
    }
    Graphics_ClipRect(r, draw.Clip);
    if (r[2] == r[0] || r[3] == r[1]) return;
    // The box excludes its right and bottom edges, but DrawFlatSpan takes the last x itself, hence
    // the - 1.
    for (int y = r[1]; y < r[3]; ++y) DrawFlatSpan(draw, y, r[0], r[2] - 1);
}

namespace {

int32_t TruncToInt(double value) {
    // Converting an out-of-range double to int is undefined in C++, so such values are pinned
    // first. The negated test also catches NaN, for which every comparison is false.
    if (!(value > -2147483648.0)) return INT32_MIN;  // NaN too
    if (value > 2147483647.0) return INT32_MAX;
    return int32_t(value);
}

int64_t ClampInto(int64_t v, int64_t low, int64_t high) { return v < low ? low : v > high ? high : v; }

}  // namespace

// The end point is not drawn, so joined segments do not plot their shared pixel twice, and a line
// with equal ends draws nothing.
void MemImg_DrawLine(MEMIMG* destination, int x1, int y1, int x2, int y2, uint32_t color) {
    FlatDraw draw;
    if (!PrepareFlatDraw(destination, color, &draw)) return;
    const int32_t left = draw.Clip[0], top = draw.Clip[1], right = draw.Clip[2], bottom = draw.Clip[3];
    if ((y1 < y2 ? y1 : y2) >= bottom || (x1 < x2 ? x1 : x2) >= right ||
        (y1 > y2 ? y1 : y2) < top || (x1 > x2 ? x1 : x2) < left)
        return;
    // m is y per x and o is x per y; a vertical or horizontal line gets 0 instead of a division by
    // zero. The differences are taken in 64 bits because two far-apart ints can overflow.
    const double m = x1 == x2 ? 0.0 : double(int64_t(y2) - y1) / double(int64_t(x2) - x1);
    const double o = y1 == y2 ? 0.0 : double(int64_t(x2) - x1) / double(int64_t(y2) - y1);
    const double by = y1 - x1 * m, bx = x1 - y1 * o;
    int64_t px1 = x1, py1 = y1, px2 = x2, py2 = y2;
    if (px1 < left) px1 = left, py1 = TruncToInt(left * m + by);
    else if (px1 >= right) px1 = right - 1, py1 = TruncToInt((right - 1) * m + by);
    // The end point is exclusive, so it is moved one pixel outside the clip, where the start was
    // moved onto the edge pixel. Stopping at the edge itself would lose that pixel.
    if (px2 < left) px2 = left - 1, py2 = TruncToInt((left - 1) * m + by);
    else if (px2 >= right) px2 = right, py2 = TruncToInt(right * m + by);
    if (py1 < top) py1 = top, px1 = TruncToInt(top * o + bx);
    else if (py1 >= bottom) py1 = bottom - 1, px1 = TruncToInt((bottom - 1) * o + bx);
    if (py2 < top) py2 = top - 1, px2 = TruncToInt((top - 1) * o + bx);
    else if (py2 >= bottom) py2 = bottom, px2 = TruncToInt(bottom * o + bx);
    // Clipping in y can push x out again. These clamps keep the start inside and the end at most
    // one pixel beyond, which bounds the step count by the clip size.
    px1 = ClampInto(px1, left, right - 1);
    py1 = ClampInto(py1, top, bottom - 1);
    px2 = ClampInto(px2, int64_t(left) - 1, right);
    py2 = ClampInto(py2, int64_t(top) - 1, bottom);
    int64_t dx = px2 - px1, dy = py2 - py1;
    if (dx == 0 && dy == 0) return;
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    dx = dx < 0 ? -dx : dx;
    dy = dy < 0 ? -dy : dy;
    int64_t x = px1, y = py1;
    // The re-clipped end points can leave a shallow line's last steps
    // outside the clip: every pixel is tested.
    const bool xMajor = dx >= dy;
    const int64_t steps = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    // Starting at half centres the minor steps. From (0,0) to (4,2) the pixels are (0,0), (1,1),
    // (2,1) and (3,2).
    int64_t e = steps / 2;
    for (int64_t i = 0; i < steps; ++i) {
        PlotFlat(draw, x, y);
        (xMajor ? x : y) += xMajor ? sx : sy;
        e += minor;
        if (e >= steps) {
            (xMajor ? y : x) += xMajor ? sy : sx;
            e -= steps;
        }
    }
}

void MemImg_DrawLineList(MEMIMG* destination, const int32_t* segments, int count) {
    if (segments == nullptr) return;
    for (int i = 0; i < count; ++i) {
        // Six ints per segment: two points, the colour, and a sixth that is not read here.
        const int32_t* s = segments + 6 * i;
        MemImg_DrawLine(destination, s[0], s[1], s[2], s[3], uint32_t(s[4]));
    }
}


// ---- scaled drawing ----

void MemImg_DrawStretch(MEMIMG* destination, const MEMIMG* source, const int32_t* rect,
                        int transparencyFlag, const MEMIMG* blendImage) {
    if (!MemImg_IsValid(source) || !IsDrawTarget(destination) || rect == nullptr) return;
    const MEMIMG_STORE* store = source->Store;
    const int keyed = store->UseTransparency != 0 ? transparencyFlag : 0;
    const int64_t left = rect[0] < rect[2] ? rect[0] : rect[2], right = rect[0] < rect[2] ? rect[2] : rect[0];
    const int64_t top = rect[1] < rect[3] ? rect[1] : rect[3], bottom = rect[1] < rect[3] ? rect[3] : rect[1];
    // Reversed corners ask for a mirrored image: {100, 0, 0, 50} covers x 0 to 100 flipped left to
    // right.
    const bool mirrorX = rect[0] > rect[2], mirrorY = rect[1] > rect[3];
    const int64_t width = right - left, height = bottom - top;
    if (width == 0 || height == 0) return;
    if (width == source->Width && height == source->Height && !mirrorX && !mirrorY) {
        MemImg_DrawImage(destination, source, int(left), int(top), keyed, blendImage);
        return;
    }
    // The size limit keeps width << 16 below 2^31, so the scales fit the signed 32-bit fields of
    // the job.
    if (source->Width < 1 || source->Height < 1 || width > 32767 || height > 32767) return;
    if (store->Kind != destination->Store->Kind || store->Kind > 1) return;
    if (blendImage != nullptr && !IsUsableBlendImage(blendImage, source)) return;
    // Destination pixels per source pixel in 16.16 fixed point: 100 source columns over 250 give
    // 163840, which is 2.5.
    const uint32_t hScale = uint32_t(width << 16) / uint32_t(source->Width);
    const uint32_t vScale = uint32_t(height << 16) / uint32_t(source->Height);
    if (hScale == 0 || vScale == 0) return;  // more than 65536 source pixels per destination pixel

    const uint32_t p = ClampedParam();
    const int source_kind = SourceKindOf(store);
    const int mode = EffectiveMode(MemImgDrawState.BlendMode, p, source_kind == SOURCE_PALETTE);
    if (mode < 0) return;

    int32_t clipped[4] = {int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
    int32_t clip[4];
    EffectiveClip(destination, clip);
    Graphics_ClipRect(clipped, clip);
    const int cw = clipped[2] - clipped[0], ch = clipped[3] - clipped[1];
    if (cw == 0 || ch == 0) return;
    const int32_t ox = int32_t(clipped[0] - left), oy = int32_t(clipped[1] - top);
    // Finds the source pixel under the first visible destination pixel, and how far into it that
    // lies. At scale 163840 with 7 columns clipped off, 458752 / 163840 gives column 2 with 131072
    // left over.
    const int64_t c0 = (int64_t(ox) << 16) / hScale, r0 = (int64_t(oy) << 16) / vScale;
    const int64_t ec = (int64_t(ox) << 16) % hScale, er = (int64_t(oy) << 16) % vScale;
    // Mirrored images count from the far edge and then walk backwards, through the negative step
    // and pitch set below.
    const int64_t column = mirrorX ? source->Width - 1 - c0 : c0;
    const int64_t row = mirrorY ? source->Height - 1 - r0 : r0;
    const int sourceBytes = BytesPerPixel(store);

    DrawJob job{};
    job.Source = source->Pixels + row * store->Pitch + column * sourceBytes;
    job.SourceStep = mirrorX ? -sourceBytes : sourceBytes;
    job.SourcePitch = mirrorY ? -ptrdiff_t(store->Pitch) : store->Pitch;
    if (blendImage != nullptr) {
        const int32_t blendPitch = blendImage->Store->Pitch;
        // The blend image has one byte per pixel and is walked in step with the source, so it
        // starts at the same row and column and mirrors the same way.
        job.Blend = blendImage->Pixels + row * blendPitch + column;
        job.BlendStep = mirrorX ? -1 : 1;
        job.BlendPitch = mirrorY ? -ptrdiff_t(blendPitch) : blendPitch;
    }
    const int destBytes = BytesPerPixel(destination->Store);
    job.Dest = destination->Pixels + ptrdiff_t(clipped[1]) * destination->Store->Pitch + ptrdiff_t(clipped[0]) * destBytes;
    job.DestPitch = destination->Store->Pitch;
    job.Width = cw;
    job.Height = ch;
    job.HScale = int32_t(hScale);
    job.VScale = int32_t(vScale);
    // What is left of the first source pixel after clipping. In the example above, 163840 - 131072
    // = 32768: half a destination pixel before moving to column 3.
    job.HStart = int32_t(hScale - ec);
    job.VStart = int32_t(vScale - er);

    PixelContext context = MakeContext(p);
    context.Palette = store->Palette;
    context.Key = store->TransparentColor;
    // Pixel size, blend mode, source kind, blend image, tint and key are settled once here, and
    // one walk routine built for that combination does the whole rectangle.
    const int variant = ImageVariantIndex(store->Kind == 1 ? 32 : 16, BlendModeIndex(mode), source_kind,
                                          blendImage != nullptr, IsTinted(), keyed != 0);
    IMAGE_WALKS<StretchWalk, false>[variant](context, job);
}

}  // namespace Tovix
