// The load entry: the source is read whole into memory, a chain of loaders
// is tried over a memory stream until one recognises the data, then the
// caller's post-processing runs (mirror, block decoding, colour key or
// premultiplied alpha, a DIB in place of the image).
#include <cstring>
#include <iterator>

#include "TvBaseImage.h"
#include "TvBaseImageRead.h"
#include "TvMemory.h"
#include "TvPlatform.h"

namespace Tovix {

namespace {

// Process-wide settings that are copied into each parameter block when it is initialised; a later
// change does not reach blocks already filled.
struct LOAD_DEFAULTS {
    IMAGE_USER_LOADER UserLoaders[IMAGE_USER_LOADER_MAX];
    int UserLoaderCount;
    int UseTransparentColor;
    // Held without alpha; KeyTransparentColor adds the opaque top byte when it compares.
    uint32_t TransparentColor;
};
LOAD_DEFAULTS Defaults{};

// Set by Wic_Initialize: the platform's loaders then come last.
bool PlatformLoaderLast = false;

// The order is the order of trial, and the first loader to return 0 ends the search.
constexpr IMAGE_LOADER DefaultLoaders[] = {
    BaseImage_LoadBmp, BaseImage_LoadJpeg, BaseImage_LoadPngDirect, BaseImage_LoadPngLib, BaseImage_LoadTga,
    BaseImage_LoadDds, BaseImage_LoadTiff, BaseImage_LoadRawBgra,   BaseImage_LoadDbim,
};

// Each attempt starts from the beginning of the stream with a zeroed image, so nothing read or set
// by the previous loader can influence it.
bool TryLoader(STREAM_DATA* stream, BASEIMAGE* image, IMAGE_LOADER loader, int formatOnly) {
    stream->Functions.Seek(stream->Data, 0, 0);
    std::memset(image, 0, sizeof *image);
    if (loader(stream, image, formatOnly) == 0) return true;
    // A loader that failed must not leave a buffer behind.
    std::memset(image, 0, sizeof *image);
    return false;
}

bool TryPlatformLoaders(STREAM_DATA* stream, BASEIMAGE* image, int formatOnly) {
    int count = 0;
    const IMAGE_LOADER* loaders = ImagePlatform_GetLoaders(&count);
    for (int i = 0; i < count; ++i)
        if (TryLoader(stream, image, loaders[i], formatOnly)) return true;
    return false;
}

// Reads a whole file through the parameters' file functions: the bytes and
// their number, or null.
uint8_t* ReadWholeFile(const IMAGE_LOAD_PARAMS* params, const char16_t* path, size_t* bytes) {
    // The caller owns the returned block. The byte count is set only when a block is returned.
    const FILE_STREAM_TABLE& files = params->FileFunctions;
    if (files.Open == nullptr || path == nullptr) return nullptr;
    const FILE_STREAM file = files.Open(path, 0, 0, 0);
    if (file == 0) return nullptr;
    // The length is found by seeking to the end, and the position must return to the start before
    // reading.
    files.Seek(file, 0, 2);
    const int64_t size = files.Tell(file);
    files.Seek(file, 0, 0);
    uint8_t* data = nullptr;
    if (size >= 0 && size <= INT32_MAX) {
        // The extra byte gives an empty file a real one-byte block with a count of 0, so null
        // keeps meaning failure.
        data = static_cast<uint8_t*>(Memory_Alloc(size_t(size) + 1, "TvBaseImage", __LINE__));
        // The file is as long as what could be read of it.
        if (data != nullptr) *bytes = size > 0 ? files.Read(data, 1, size_t(size), file) : 0;
    }
    files.Close(file);
    return data;
}

// Keys the transparent colour of an image without alpha: it becomes 32-bit
// ARGB in which key pixels are 0 (already premultiplied).
int KeyTransparentColor(BASEIMAGE* image, uint32_t color) {
    // Single pixels cannot be compared while the data is still in blocks.
    if (BaseImage_DecodeToPlain(image, 1) != 0) return -1;
    const PIXEL_FORMAT& f = image->Format;
    // The loop below reads each pixel as one 32-bit value, so the layout must match exactly; any
    // other format is redrawn into a new ARGB8 image first.
    const bool argb = f.BytesPerPixel == 4 && f.ColorBits == 32 && !f.IsFloat && f.ChannelCount == 0 &&
                      f.AlwaysSetMask == 0 && f.AlphaMask == 0xFF000000 && f.RedMask == 0xFF0000 &&
                      f.GreenMask == 0xFF00 && f.BlueMask == 0xFF;
    if (!argb) {
        BASEIMAGE converted{};
        if (BaseImage_CreateArgb8(image->Width, image->Height, &converted) != 0) {
            Memory_Free(converted.Pixels);
            return -1;
        }
        BaseImage_BlitWhole(0, 0, image, &converted);
        // The old image is released only after it has been drawn into the new one. If creation
        // failed above, the original is still intact for the caller to release.
        BaseImage_Release(image);
        *image = converted;
    }
    // Only fully opaque pixels of exactly this colour match: 0xFF00FF is compared as 0xFFFF00FF,
    // with no tolerance.
    const uint32_t key = color | 0xFF000000u;
    for (int y = 0; y < image->Height; ++y) {
        auto* row = static_cast<uint8_t*>(image->Pixels) + ptrdiff_t(y) * image->Pitch;
        for (int x = 0; x < image->Width; ++x) {
            uint32_t v;
            // Copying through memcpy reads the pixel without depending on the buffer's alignment
            // or type.
            std::memcpy(&v, row + 4 * x, 4);
            if (v == key) std::memset(row + 4 * x, 0, 4);
        }
    }
    return 0;
}

// Mirroring comes first and needs plain pixels, so it decodes even when DecodeBlocks is off; the
// second decode then finds nothing to do. Block kinds that cannot be decoded make the load fail on
// either request.
int PostProcess(const IMAGE_LOAD_PARAMS* params, BASEIMAGE* image, int mirror, int noKey) {
    if (mirror == 1 && (BaseImage_DecodeToPlain(image, 1) != 0 || BaseImage_FlipHorizontal(image) != 0)) return -1;
    if (params->DecodeBlocks && BaseImage_DecodeToPlain(image, 1) != 0) return -1;
    // The colour key belongs to this stage, so without Premultiply it is not applied either.
    if (!params->Premultiply) return 0;
    // An image with its own alpha ignores the key and is premultiplied; so is one whose caller
    // passed noKey.
    if (image->Format.AlphaWidth == 0 && params->UseTransparentColor == 1 && noKey == 0)
        return KeyTransparentColor(image, params->TransparentColor);
    return BaseImage_Premultiply(image);
}

}  // namespace

void BaseImage_SetDefaultUseTransparentColor(int flag) { Defaults.UseTransparentColor = flag; }
// The top byte is dropped, so 0xFF00FF00 is stored as 0x00FF00.
void BaseImage_SetDefaultTransparentColor(uint32_t color) { Defaults.TransparentColor = color & 0xFFFFFF; }

// Sets only the user loaders, their count and FormatOnly; the remaining fields keep whatever they
// held, so a caller using this alone must fill them.
void ImageLoadParams_InitLoaders(IMAGE_LOAD_PARAMS* params, int formatOnly) {
    std::memcpy(params->UserLoaders, Defaults.UserLoaders, sizeof params->UserLoaders);
    params->UserLoaderCount = Defaults.UserLoaderCount;
    params->FormatOnly = formatOnly;
}

void ImageLoadParams_InitFromDefaults(IMAGE_LOAD_PARAMS* params, int formatOnly) {
    ImageLoadParams_InitLoaders(params, formatOnly);
    // The three function tables are copied by value, so a caller may replace entries in its own
    // block without affecting others.
    params->FileFunctions = *Stream_GetTable();
    params->FileStreamOps = *File_GetStreamOps();
    params->MemStreamOps = *File_GetMemStreamOps();
    params->Premultiply = 0;
    params->DecodeBlocks = 0;
    // These two have no effect until the caller also turns Premultiply on, which is off by
    // default.
    params->UseTransparentColor = Defaults.UseTransparentColor;
    params->TransparentColor = Defaults.TransparentColor;
}

// Tries user loaders, then the platform's and the built-in ones in the order PlatformLoaderLast
// selects. On failure the image is all zero.
int BaseImage_RunLoaders(const IMAGE_LOAD_PARAMS* params, STREAM_DATA* stream, BASEIMAGE* image) {
    std::memset(image, 0, sizeof *image);
    // The count is held to the array's bounds: -1 becomes 0, and anything above the maximum
    // becomes the maximum.
    const int userCount = params->UserLoaderCount < 0                      ? 0
                          : params->UserLoaderCount > IMAGE_USER_LOADER_MAX ? IMAGE_USER_LOADER_MAX
                                                                            : params->UserLoaderCount;
    for (int i = 0; i < userCount; ++i) {
        stream->Functions.Seek(stream->Data, 0, 0);
        std::memset(image, 0, sizeof *image);
        // A null slot is skipped. User loaders are not passed FormatOnly, and they run ahead of
        // the PNG check, so they can still accept data that it would refuse.
        if (params->UserLoaders[i] != nullptr && params->UserLoaders[i](stream, image) == 0) return 0;
    }
    // A damaged PNG is answered at once, before any fallback spends time on it.
    if (BaseImage_PngDeclaresOversizedChunk(stream)) {
        std::memset(image, 0, sizeof *image);
        return -1;
    }
    if (!PlatformLoaderLast && TryPlatformLoaders(stream, image, params->FormatOnly)) return 0;
    for (IMAGE_LOADER loader : DefaultLoaders)
        if (TryLoader(stream, image, loader, params->FormatOnly)) return 0;
    if (PlatformLoaderLast && TryPlatformLoaders(stream, image, params->FormatOnly)) return 0;
    std::memset(image, 0, sizeof *image);
    return -1;
}

// Returns 0 or -1. The result goes to outImage, or with makeDib to outInfo and outBits while
// outImage stays untouched. FormatOnly returns earlier and takes precedence over makeDib. The
// caller's memory is only read.
int BaseImage_LoadFromFileOrMemory(const IMAGE_LOAD_PARAMS* params, const char16_t* path, const void* memory,
                                   size_t memoryBytes, int fromMemory, int makeDib, int mirror, int noKey,
                                   BASEIMAGE* outImage, DIB_INFO** outInfo, void** outBits) {
    // Stays null for memory input, so the caller's block is never handed to Memory_Free.
    uint8_t* fileCopy = nullptr;
    const void* bytes = memory;
    size_t size = memoryBytes;
    if (!fromMemory) {
        fileCopy = ReadWholeFile(params, path, &size);
        if (fileCopy == nullptr) return -1;
        bytes = fileCopy;
    } else if (memory == nullptr) {
        return -1;
    }
    // The stream takes a 32-bit size. Without the limit, 4 GiB plus 10 bytes would wrap to 10.
    if (size > UINT32_MAX) size = UINT32_MAX;
    MEM_STREAM* memStream = MemStream_Open(bytes, uint32_t(size));
    if (memStream == nullptr) {
        Memory_Free(fileCopy);
        return -1;
    }
    STREAM_DATA stream{params->MemStreamOps, memStream};
    BASEIMAGE image{};
    const int found = BaseImage_RunLoaders(params, &stream, &image);
    // The stream and the file copy both go away before the image is handed out, so a loader must
    // allocate its pixels and not point into the source bytes.
    stream.Functions.Close(stream.Data);
    if (found != 0) {
        Memory_Free(fileCopy);
        return -1;
    }
    if (params->FormatOnly) {
        if (outImage != nullptr) *outImage = image;
        Memory_Free(fileCopy);
        return 0;
    }
    DIB_INFO* info = nullptr;
    bool failed = PostProcess(params, &image, mirror, noKey) != 0;
    if (!failed && makeDib) {
        info = static_cast<DIB_INFO*>(Memory_Alloc(sizeof(DIB_INFO), "TvBaseImage", __LINE__));
        void* bits = nullptr;
        // PostProcess may have left blocks in place, so they are decoded here. The test order also
        // keeps a failed allocation from reaching the conversion.
        const int made = info == nullptr || BaseImage_DecodeToPlain(&image, 1) != 0
                             ? -1
                             : BaseImage_ToBitmapInfo(&image, info, &bits, 0, 0);
        if (made < 0) {
            failed = true;
        } else {
            if (made == 1) Memory_Free(image.Pixels);  // the bits are a new buffer
            // When no new buffer was made, the bits are the image's own pixels and ownership moves
            // with them; clearing the pointer leaves a single owner.
            image.Pixels = nullptr;
            if (outInfo != nullptr) *outInfo = info;
            if (outBits != nullptr) *outBits = bits;
            // A part the caller did not ask for is freed here, as nobody else would hold it.
            if (outInfo == nullptr) Memory_Free(info);
            if (outBits == nullptr) Memory_Free(bits);
        }
    }
    if (failed) {
        BaseImage_Release(&image);
        Memory_Free(info);
        Memory_Free(fileCopy);
        return -1;
    }
    if (!makeDib) {
        if (outImage != nullptr)
            *outImage = image;
        else
            BaseImage_Release(&image);
    }
    Memory_Free(fileCopy);
    return 0;
}

int BaseImage_Load(const char16_t* path, const void* memory, size_t memoryBytes, int fromMemory, int makeDib,
                   int mirror, int noKey, BASEIMAGE* outImage, DIB_INFO** outInfo, void** outBits) {
    IMAGE_LOAD_PARAMS params;
    ImageLoadParams_InitFromDefaults(&params, 0);
    return BaseImage_LoadFromFileOrMemory(&params, path, memory, memoryBytes, fromMemory, makeDib, mirror, noKey,
                                          outImage, outInfo, outBits);
}

// Returns -1 when the main image fails, 0 when both load, and 1 when only the main image is
// available. After 1, outImage is still valid and belongs to the caller.
int BaseImage_LoadWithAlphaImage(const IMAGE_LOAD_PARAMS* params, const char16_t* path, const void* memory,
                                 size_t memoryBytes, int fromMemory, const void* alphaMemory,
                                 size_t alphaMemoryBytes, int alphaSource, BASEIMAGE* outImage, BASEIMAGE* outAlpha,
                                 int mirror, int noKey) {
    if (BaseImage_LoadFromFileOrMemory(params, path, memory, memoryBytes, fromMemory, 0, mirror, noKey, outImage,
                                       nullptr, nullptr) != 0)
        return -1;
    if (outAlpha == nullptr) return 1;
    int result;
    if (alphaSource == 0) {
        // Room for 1536 UTF-16 units including the terminator; a longer name is cut and would then
        // name a different file.
        char16_t alphaPath[3072 / sizeof(char16_t)];
        BaseImage_MakeAlphaFileName(path, alphaPath, sizeof alphaPath);
        // The same mirror value is passed so that the alpha image stays aligned with the main one.
        result = BaseImage_LoadFromFileOrMemory(params, alphaPath, nullptr, 0, 0, 0, mirror, 0, outAlpha, nullptr,
                                                nullptr);
    } else if (alphaSource == 1) {
        result = BaseImage_LoadFromFileOrMemory(params, nullptr, alphaMemory, alphaMemoryBytes, 1, 0, mirror, 0,
                                                outAlpha, nullptr, nullptr);
    } else {
        return 1;
    }
    return result == 0 ? 0 : 1;
}

// Puts "_a" before the extension: "img/hero.png" becomes "img/hero_a.png", and "dir.v2/hero"
// becomes "dir.v2/hero_a". A null path gives just "_a". The return value is 0 even when the name
// was cut.
int BaseImage_MakeAlphaFileName(const char16_t* path, char16_t* output, size_t outputBytes) {
    const size_t capacity = outputBytes / sizeof(char16_t);
    if (capacity == 0) return 0;
    size_t length = 0, dot = SIZE_MAX;
    // Only a "." in the last path component marks an extension.
    for (; path != nullptr && path[length] != 0; ++length) {
        if (path[length] == u'.') dot = length;
        if (path[length] == u'/' || path[length] == u'\\') dot = SIZE_MAX;
    }
    const size_t stem = dot == SIZE_MAX ? length : dot;
    size_t out = 0;
    auto put = [&](char16_t c) {
        // One unit is kept back for the terminator, so a buffer of 4 units receives "her" from
        // "hero.png".
        if (out + 1 < capacity) output[out++] = c;
    };
    for (size_t i = 0; i < stem; ++i) put(path[i]);
    put(u'_');
    put(u'a');
    for (size_t i = stem; i < length; ++i) put(path[i]);
    output[out] = 0;
    return 0;
}

// Reports 0 whatever the factory creation did; from here on the built-in loaders get the first
// chance at the data.
int Wic_Initialize() {
    ImagePlatform_CreateDecoderFactory();
    PlatformLoaderLast = true;
    return 0;
}

int Wic_Terminate() {
    ImagePlatform_ReleaseDecoderFactory();
    return 0;
}

}  // namespace Tovix
