// The Windows image back end: the Windows Imaging Component as the last
// loader of the chain, GDI for the bitmap variants the library does not
// decode itself and for DIB sections, and the file replacement of the
// image writers.
#include "TvWinAPI.h"

#include <wincodec.h>

#include <cstring>

#include "TvBaseImage.h"
#include "TvBaseImageRead.h"
#include "TvMemory.h"
#include "TvPlatform.h"

namespace Tovix {

namespace {

// Identifiers of the imaging component's classes, interfaces and formats.
constexpr GUID WicFactoryClass = {0xcacaf262, 0x9370, 0x4615, {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};
constexpr GUID WicFactoryInterface = {0xec5ec8a9, 0xc395, 0x4314, {0x9c, 0x77, 0x54, 0xd7, 0xa9, 0x35, 0xff, 0x70}};
constexpr GUID Wic24bppRgb = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x0d}};
constexpr GUID Wic24bppBgr = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x0c}};
constexpr GUID Wic32bppBgr = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x0e}};
constexpr GUID Wic32bppBgra = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x0f}};
constexpr GUID Wic32bppRgb = {0xd98c6b95, 0x3efe, 0x47d6, {0xbb, 0x25, 0xeb, 0x17, 0x48, 0xab, 0x0c, 0xf1}};
constexpr GUID Wic32bppRgba = {0xf5c7ad2d, 0x6a8d, 0x43dd, {0xa7, 0xa8, 0xa2, 0x99, 0x35, 0x26, 0x1a, 0xe9}};

// Shared by the loads of this file; null until ImagePlatform_CreateDecoderFactory succeeds and
// again after the release, and a load fails while it is null.
IWICImagingFactory* Factory = nullptr;

// Takes the pointer by reference and nulls it, so releasing the same variable twice does nothing
// the second time.
template <typename T>
void ReleaseObject(T*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

// The image's format for a decoder format; false when a converter is needed.
bool FormatForWic(const GUID& format, PIXEL_FORMAT* f, int* bytesPerPixel) {
    // The imaging component names channels in memory order, the setters from the top byte of the
    // little-endian pixel: bytes B, G, R, A read as 0xAARRGGBB, hence Argb8.
    if (IsEqualGUID(format, Wic32bppBgra)) return PixelFormat_SetArgb8(f), *bytesPerPixel = 4, true;
    if (IsEqualGUID(format, Wic32bppRgba)) return PixelFormat_SetAbgr8(f), *bytesPerPixel = 4, true;
    if (IsEqualGUID(format, Wic32bppBgr)) return PixelFormat_SetXrgb8(f), *bytesPerPixel = 4, true;
    // The masks are given by hand here: red is the lowest byte (0xFF), then green (0xFF00) and
    // blue (0xFF0000), and the fourth byte carries no alpha.
    if (IsEqualGUID(format, Wic32bppRgb))
        return PixelFormat_Setup(f, 32, 0xFF, 0xFF00, 0xFF0000, 0, 0, 0, 0), *bytesPerPixel = 4, true;
    if (IsEqualGUID(format, Wic24bppBgr)) return PixelFormat_SetRgb8(f), *bytesPerPixel = 3, true;
    if (IsEqualGUID(format, Wic24bppRgb)) return PixelFormat_SetBgr8(f), *bytesPerPixel = 3, true;
    // Describes the converter's output, not the frame: LoadWic converts to Wic32bppBgra, which the
    // first test maps to this same setter. The two must change together.
    PixelFormat_SetArgb8(f);
    *bytesPerPixel = 4;
    return false;
}

// Holds the interfaces of one load, so that each early return in LoadWic releases what was
// obtained up to there. The release runs against the order of creation, users before what they
// read from.
struct WicObjects {
    IWICStream* stream = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    ~WicObjects() {
        ReleaseObject(converter);
        ReleaseObject(frame);
        ReleaseObject(decoder);
        ReleaseObject(stream);
    }
};

// Decodes frame 0 of the file in memory into a new pixel buffer: stream, decoder, frame, then a
// converter if the frame's format has no direct match. Returns 0 or -1. The format and size fields
// may already be written when a later step fails, so the result decides whether the image is
// valid.
int LoadWic(const MEM_STREAM* memory, BASEIMAGE* image) {
    WicObjects o;
    // The component's stream reads the caller's memory in place, so that memory has to stay until
    // the objects are released, which happens before this function returns. The const is cast away
    // for the signature alone.
    if (FAILED(Factory->CreateStream(&o.stream)) ||
        FAILED(o.stream->InitializeFromMemory(const_cast<BYTE*>(memory->Data), memory->Size)) ||
        FAILED(Factory->CreateDecoderFromStream(o.stream, nullptr, WICDecodeMetadataCacheOnDemand, &o.decoder)) ||
        FAILED(o.decoder->GetFrame(0, &o.frame)))
        return -1;
    UINT width = 0, height = 0;
    GUID format;
    if (FAILED(o.frame->GetSize(&width, &height)) || FAILED(o.frame->GetPixelFormat(&format))) return -1;
    int bytesPerPixel = 4;
    // Sets the image's format either way; when false, the 4 bytes per pixel belong to the
    // converted pixels and not to the frame's own.
    const bool direct = FormatForWic(format, &image->Format, &bytesPerPixel);
    const int64_t pitch = BaseImage_CheckedBytes(width, bytesPerPixel);
    // A negative pitch is passed on as a negative total, so the one test below catches a failure
    // of either calculation, along with empty frames.
    const int64_t bytes = pitch < 0 ? -1 : BaseImage_CheckedBytes(pitch, height);
    if (width == 0 || height == 0 || bytes < 0) return -1;
    image->Width = int(width);
    image->Height = int(height);
    image->Pitch = int(pitch);
    image->MipLevels = 0;
    image->FaceCount = 0;
    // Borrowed pointer: it points at the frame or at the converter, both owned by o, and must not
    // be released itself.
    IWICBitmapSource* source = o.frame;
    if (!direct) {
        BOOL canConvert = FALSE;
        // The converter pulls its pixels from the frame during CopyPixels, so nothing is converted
        // yet after Initialize; the frame has to live as long as the converter.
        if (FAILED(Factory->CreateFormatConverter(&o.converter)) ||
            FAILED(o.converter->CanConvert(format, Wic32bppBgra, &canConvert)) || !canConvert ||
            FAILED(o.converter->Initialize(o.frame, Wic32bppBgra, WICBitmapDitherTypeErrorDiffusion, nullptr, 0.0,
                                           WICBitmapPaletteTypeMedianCut)))
            return -1;
        source = o.converter;
    }
    OwnedBuffer pixels(size_t(bytes), "TvBaseImageWin", __LINE__);
    // The null rectangle asks for the whole frame. Until the release below, the buffer belongs to
    // this function and is freed if the copy fails.
    if (!pixels || FAILED(source->CopyPixels(nullptr, UINT(pitch), UINT(bytes), pixels.get()))) return -1;
    image->Pixels = pixels.release();
    return 0;
}

}  // namespace

// Loader entry of the chain: -1 without a factory or when the stream gives no memory view, which
// leaves the file to other loaders. The last parameter is ignored.
int BaseImage_LoadWic_Win(STREAM_DATA* stream, BASEIMAGE* image, int) {
    const MEM_STREAM* memory = Stream_AsMemory(stream);
    if (Factory == nullptr || memory == nullptr) return -1;
    const int result = LoadWic(memory, image);
    // LoadWic sets Pixels only on success; clearing it here, without freeing, keeps an old pointer
    // from being taken for a result.
    if (result != 0) image->Pixels = nullptr;
    return result;
}

// Creates the shared factory once; a further call finds it and returns 0. COM has to be
// initialised on the calling thread beforehand, as this function does not do it.
int ImagePlatform_CreateDecoderFactory() {
    EntryPlatform_EnsureLoaded();
    if (Factory != nullptr) return 0;
    if (WinAPI.CoCreateInstanceFunc == nullptr) return -1;
    void* object = nullptr;
    if (FAILED(WinAPI.CoCreateInstanceFunc(WicFactoryClass, nullptr, CLSCTX_INPROC_SERVER, WicFactoryInterface, &object)))
        return -1;
    Factory = static_cast<IWICImagingFactory*>(object);
    return 0;
}

// Leaves Factory null, so later loads return -1 and a new factory can be created.
void ImagePlatform_ReleaseDecoderFactory() { ReleaseObject(Factory); }

// The table is static and stays owned by this function; the count has to follow the number of
// entries in it.
const IMAGE_LOADER* ImagePlatform_GetLoaders(int* count) {
    static const IMAGE_LOADER loaders[] = {BaseImage_LoadWic_Win};
    *count = 1;
    return loaders;
}

// ---- GDI --------------------------------------------------------------------

namespace {

// Tests the entries both conversions below call. StretchDIBits is not among them, since only
// ImagePlatform_CreateDibSection needs it and tests it itself.
bool GdiLoaded() {
    EntryPlatform_EnsureLoaded();
    return WinAPI.CreateCompatibleDCFunc != nullptr && WinAPI.CreateDIBSectionFunc != nullptr &&
           WinAPI.SetDIBitsToDeviceFunc != nullptr && WinAPI.GetObjectAFunc != nullptr &&
           WinAPI.SelectObjectFunc != nullptr && WinAPI.DeleteObjectFunc != nullptr && WinAPI.DeleteDCFunc != nullptr;
}

}  // namespace

// Lets GDI draw the bitmap into a temporary 24-bit section and copies the section's rows out. On
// success the caller receives a Memory_Alloc buffer and its pitch; on failure *pixels is null and
// *pitch is 0.
int ImagePlatform_DibTo24Bit(const DIB_INFO* info, const void* bits, int width, int height, void** pixels, int* pitch) {
    *pixels = nullptr;
    *pitch = 0;
    if (!GdiLoaded()) return IMAGE_PLATFORM_UNSUPPORTED;
    HDC dc = WinAPI.CreateCompatibleDCFunc(nullptr);
    if (dc == nullptr) return IMAGE_PLATFORM_NO_SECTION;
    BITMAPINFO layout{};
    layout.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    layout.bmiHeader.biWidth = width;
    // The negative height makes the section top-down, so the first row in memory is the top row of
    // the image.
    layout.bmiHeader.biHeight = -height;
    layout.bmiHeader.biPlanes = 1;
    layout.bmiHeader.biBitCount = 24;
    layout.bmiHeader.biCompression = BI_RGB;
    void* sectionBits = nullptr;
    HBITMAP section = WinAPI.CreateDIBSectionFunc(dc, &layout, DIB_RGB_COLORS, &sectionBits, nullptr, 0);
    // Either half may be missing, so the bitmap is deleted only if it was created; the device
    // context exists by now in both cases.
    if (section == nullptr || sectionBits == nullptr) {
        if (section != nullptr) WinAPI.DeleteObjectFunc(section);
        WinAPI.DeleteDCFunc(dc);
        return IMAGE_PLATFORM_NO_SECTION;
    }
    HGDIOBJ old = WinAPI.SelectObjectFunc(dc, section);
    const int drawn = WinAPI.SetDIBitsToDeviceFunc(dc, 0, 0, DWORD(width), DWORD(height), 0, 0, 0, UINT(height), bits,
                                                   reinterpret_cast<const BITMAPINFO*>(info), DIB_RGB_COLORS);
    // The section has to leave the context before it is deleted, because GDI does not delete a
    // bitmap that is still selected.
    WinAPI.SelectObjectFunc(dc, old);
    BITMAP bitmap{};
    WinAPI.GetObjectAFunc(section, sizeof bitmap, &bitmap);
    // Rounds up to the 4-byte row alignment of a DIB section: 15 gives 18 / 4 * 4 = 16, and 16
    // stays 16.
    const int64_t rowBytes = (int64_t(bitmap.bmWidthBytes) + 3) / 4 * 4;
    const int64_t bytes = BaseImage_CheckedBytes(rowBytes, height);
    int result = IMAGE_PLATFORM_OK;
    // A variant GDI cannot draw leaves the section as it was: that fails the
    // conversion, so the next loader gets its turn.
    if (drawn <= 0) {
        // Tested ahead of the allocation, so a failed drawing leaves *pixels null with nothing to
        // free.
        result = IMAGE_PLATFORM_DRAW_FAILED;
    } else if (bytes < 0 || (*pixels = Memory_Alloc(size_t(bytes), __FILE__, __LINE__)) == nullptr) {
        result = IMAGE_PLATFORM_NO_MEMORY;
    } else {
        std::memcpy(*pixels, sectionBits, size_t(bytes));
        *pitch = int(rowBytes);
    }
    WinAPI.DeleteObjectFunc(section);
    WinAPI.DeleteDCFunc(dc);
    return result;
}

// Creates a section in the given layout, draws the source into it, flipped left to right when
// mirror is set, and returns the bitmap handle, which the caller then owns. On failure it returns
// null with the reason in *result. The drawing calls' results are not looked at.
void* ImagePlatform_CreateDibSection(const DIB_INFO* layout, const DIB_INFO* source, const void* bits, int mirror,
                                     int* result) {
    *result = IMAGE_PLATFORM_OK;
    if (!GdiLoaded() || WinAPI.StretchDIBitsFunc == nullptr) {
        *result = IMAGE_PLATFORM_UNSUPPORTED;
        return nullptr;
    }
    HDC dc = WinAPI.CreateCompatibleDCFunc(nullptr);
    if (dc == nullptr) {
        *result = IMAGE_PLATFORM_NO_SECTION;
        return nullptr;
    }
    void* sectionBits = nullptr;
    HBITMAP section = WinAPI.CreateDIBSectionFunc(dc, reinterpret_cast<const BITMAPINFO*>(layout), DIB_RGB_COLORS,
                                                  &sectionBits, nullptr, 0);
    if (section == nullptr || sectionBits == nullptr) {
        *result = section == nullptr ? IMAGE_PLATFORM_NO_SECTION : IMAGE_PLATFORM_NO_BITS;
        if (section != nullptr) WinAPI.DeleteObjectFunc(section);
        WinAPI.DeleteDCFunc(dc);
        return nullptr;
    }
    const int width = source->Header.Width;
    // A negative height marks a top-down source; the drawing calls take the plain row count, so
    // -480 becomes 480.
    const int height = source->Header.Height < 0 ? -source->Header.Height : source->Header.Height;
    HGDIOBJ old = WinAPI.SelectObjectFunc(dc, section);
    const auto* info = reinterpret_cast<const BITMAPINFO*>(source);
    if (mirror)
        WinAPI.StretchDIBitsFunc(dc, 0, 0, width, height, width - 1, 0, -width, height, bits, info, DIB_RGB_COLORS,
                                 SRCCOPY);
    else
        WinAPI.SetDIBitsToDeviceFunc(dc, 0, 0, DWORD(width), DWORD(height), 0, 0, 0, UINT(height), bits, info,
                                     DIB_RGB_COLORS);
    // Deselects the section so that the caller gets a bitmap that is free to be selected into a
    // context of its own.
    WinAPI.SelectObjectFunc(dc, old);
    WinAPI.DeleteDCFunc(dc);
    return section;
}

}  // namespace Tovix
