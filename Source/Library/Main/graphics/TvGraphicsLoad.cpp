// Loading images into graphs: one job record and one path for files, memory
// images and CPU images, on the main thread or a loader thread; divided loads;
// what each graph keeps to be restored from, and the restore walk.
#include <cstring>

#include "TvASyncLoad.h"
#include "TvChar.h"
#include "TvFile.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvGraphicsDrawInternal.h"
#include "TvGraphicsShared.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvSystem.h"
#include "TvWindow.h"

namespace Tovix {

namespace {

// Counted in UTF-16 units, so a buffer takes 4096 bytes. File_BuildFullPath is handed the size in
// bytes (sizeof), not this count.
constexpr int FULL_PATH_UNITS = 2048;
constexpr int ALPHA_FROM_FILE = 0;
constexpr int ALPHA_FROM_MEMORY = 1;

using GraphicsShared::Screen;
using GraphicsShared::GraphRecordOf;
using GraphicsShared::LookUp;
using GraphicsShared::WaitWhileInactive;
using GraphicsShared::IsBlockKind;

}  // namespace

// ---------------------------------------------------------------------------
// Narrow paths.

GRAPHICS_PATH_TEXT::~GRAPHICS_PATH_TEXT() { Memory_Free(Allocated); }

// The converter gets both the fixed buffer inside `out` and a place for an allocated one, which
// the destructor frees. The text must therefore not be used once `out` has gone out of scope.
int Graphics_ConvertNarrowPath(const char* path, GRAPHICS_PATH_TEXT* out) {
    if (path == nullptr) return -1;
    out->Text = Graphics_NarrowPathToWide(path, out->Fixed, sizeof out->Fixed, &out->Allocated);
    return out->Text != nullptr ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Load parameters.

int Graphics_Image_InitGraphLoadParams(GRAPH_LOAD_PARAMS* params) {
    // Fills the parameters from the settings in force now. The colour-key setting is copied, so a
    // job that is queued keeps the value it was made with even if the setting changes before a
    // loader thread runs it.
    ImageLoadParams_InitFromDefaults(&params->Image, 0);
    params->Movie = MOVIE_OPEN_PARAMS{};
    Graphics_Image_InitGraphCreateParams(&params->Create);
    params->ColorKeyOff = Screen().ColorKeyOff;
    return 0;
}

namespace {

// Every public load starts here, then sets the fields of its own source. Fields it leaves alone
// stay zero or null, and Graphics_Image_ReadLoadSource picks the source by which pointers are set.
void InitJob(GRAPH_LOAD_JOB* job, const GRAPH_LOAD_PARAMS* params) {
    *job = GRAPH_LOAD_JOB{};
    if (params != nullptr) {
        // Copied by value, so the job does not point back into the caller's parameter block.
        job->Params = *params;
    } else {
        Graphics_Image_InitGraphLoadParams(&job->Params);
    }
    // Zeroing the job would leave handle 0 here; -1 is the value that the later steps test for as
    // "no handle".
    job->Graph = -1;
    job->BaseGraph = -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// The restore source.

namespace {

// Gives up one graph's share of a source. The record and all its data are one allocation, so a
// single free ends the name, the memory blocks and the image copies together.
void ReleaseRestoreSource(GRAPH_RESTORE_SOURCE* source) {
    if (source != nullptr && --source->ReferenceCount <= 0) Memory_Free(source);
}

// A missing image or a size that is not positive counts as 0 bytes, so that a negative size cannot
// turn into a huge unsigned one.
size_t ImageCopyBytes(const BASEIMAGE* image) {
    if (image == nullptr) return 0;
    const int64_t bytes = BaseImage_WholeDataSize(image);
    return bytes > 0 ? size_t(bytes) : 0;
}

// Rounds up to a multiple of 16: 0 stays 0, 1 gives 16, 16 stays 16 and 17 gives 32. The sizes and
// the offsets of a restore source both go through it, which keeps them in step.
size_t Align(size_t bytes) { return (bytes + 15) / 16 * 16; }

// A copy of the record and of every face and level, stored at `at`.
uint8_t* StoreImageCopy(uint8_t* at, const BASEIMAGE* image, BASEIMAGE** out) {
    // `at` must be aligned for a BASEIMAGE and have room for the aligned record and the aligned
    // pixels, the very sum MakeImageSource reserves for each image.
    auto* copy = reinterpret_cast<BASEIMAGE*>(at);
    *copy = *image;
    uint8_t* pixels = at + Align(sizeof(BASEIMAGE));
    const size_t bytes = ImageCopyBytes(image);
    std::memcpy(pixels, image->Pixels, bytes);
    // The record was copied with the caller's pixel pointer in it; from here on the copy stands on
    // its own pixels and outlives the caller's image.
    copy->Pixels = pixels;
    *out = copy;
    // The first free byte behind this copy, still on a 16-byte step, where the alpha image's copy
    // goes.
    return pixels + Align(bytes);
}

// Keeps the full path rather than the name as given, so that a change of the current directory
// before the restore does not lead to another file.
GRAPH_RESTORE_SOURCE* MakeFileSource(const char16_t* file) {
    char16_t full[FULL_PATH_UNITS];
    if (File_BuildFullPath(file, full, sizeof full, nullptr) != 0) return nullptr;
    // One unit more than the length, for the terminating zero.
    const size_t bytes = (size_t(WideString_Length(full)) + 1) * sizeof(char16_t);
    auto* source = static_cast<GRAPH_RESTORE_SOURCE*>(
        Memory_AllocZeroed(sizeof(GRAPH_RESTORE_SOURCE) + bytes, __FILE__, __LINE__));
    if (source == nullptr) {
        Log_AddTextUTF16(u"転送する画像ファイルのファイル名を保存するメモリ領域の確保に失敗しました\n");
        return nullptr;
    }
    // The name lies straight behind the record in the same block, so it is not to be freed by
    // itself.
    source->FileName = reinterpret_cast<char16_t*>(source + 1);
    std::memcpy(source->FileName, full, bytes);
    return source;
}

// Keeps the still encoded bytes, which the restore walk decodes again. The alpha block starts on
// the next 16-byte step: with 100 bytes of image and 50 of alpha it lies at 112 and the data take
// 162 bytes.
GRAPH_RESTORE_SOURCE* MakeMemorySource(const void* memory, int bytes, const void* alphaMemory, int alphaBytes) {
    const size_t total = Align(size_t(bytes)) + (alphaMemory != nullptr ? size_t(alphaBytes) : 0);
    auto* source = static_cast<GRAPH_RESTORE_SOURCE*>(
        Memory_AllocZeroed(Align(sizeof(GRAPH_RESTORE_SOURCE)) + total, __FILE__, __LINE__));
    if (source == nullptr) {
        Log_AddTextUTF16(u"転送する画像データを保存するメモリ領域の確保に失敗しました\n");
        return nullptr;
    }
    // Data start at the aligned size of the record, the same amount the allocation counted for it.
    uint8_t* at = reinterpret_cast<uint8_t*>(source) + Align(sizeof(GRAPH_RESTORE_SOURCE));
    std::memcpy(at, memory, size_t(bytes));
    source->Memory = at;
    source->MemoryBytes = bytes;
    // Without an alpha block the fields keep the null and 0 of the zeroed allocation, and
    // LoadIntoCache then asks for no alpha image.
    if (alphaMemory != nullptr) {
        std::memcpy(at + Align(size_t(bytes)), alphaMemory, size_t(alphaBytes));
        source->AlphaMemory = at + Align(size_t(bytes));
        source->AlphaMemoryBytes = alphaBytes;
    }
    return source;
}

// For images that came as pixels there is nothing to decode again, so whole copies are kept. The
// total must follow the layout StoreImageCopy writes, record then pixels, each rounded up.
GRAPH_RESTORE_SOURCE* MakeImageSource(const BASEIMAGE* image, const BASEIMAGE* alpha) {
    size_t total = Align(sizeof(BASEIMAGE)) + Align(ImageCopyBytes(image));
    if (alpha != nullptr) total += Align(sizeof(BASEIMAGE)) + Align(ImageCopyBytes(alpha));
    auto* source = static_cast<GRAPH_RESTORE_SOURCE*>(
        Memory_AllocZeroed(Align(sizeof(GRAPH_RESTORE_SOURCE)) + total, __FILE__, __LINE__));
    if (source == nullptr) {
        Log_AddTextUTF16(u"転送する基本イメージを保存するメモリ領域の確保に失敗しました\n");
        return nullptr;
    }
    uint8_t* at = reinterpret_cast<uint8_t*>(source) + Align(sizeof(GRAPH_RESTORE_SOURCE));
    at = StoreImageCopy(at, image, &source->Image);
    // The second copy starts where the first one ended; the end it returns is not needed.
    if (alpha != nullptr) StoreImageCopy(at, alpha, &source->AlphaImage);
    return source;
}

}  // namespace

// Replaces what a graph is restored from. The old source is given up first; then the graph either
// shares the related graph's source or gets a new one made from the file, the memory or the image.
// Returns 0 also when there is nothing to keep, and -1 when the graph is gone or the copy cannot
// be made.
int Graphics_Image_KeepRestoreSource(int* noKeep, int handle, const char16_t* file, const PIXEL_FORMAT* bitmapFormat,
                                     void* bitmap, void* alphaBitmap, const void* memory, int bytes,
                                     const void* alphaMemory, int alphaBytes, const BASEIMAGE* image,
                                     const BASEIMAGE* alpha, int reverse, int premultiply, int colorKeyOff,
                                     int related, void* asyncData) {
    // During a load on a loader thread the handle still counts as loading, since its count is
    // taken down after the load has returned. That path and a shutdown read the record directly.
    GRAPH_HANDLE* graph = asyncData != nullptr || GraphicsState.ShuttingDown ? GraphRecordOf(handle)
                                                                            : Graphics_GetGraphEntry(handle, nullptr);
    if (graph == nullptr) return -1;
    GRAPH_HANDLE* relatedGraph = related >= 0 ? LookUp(related, asyncData) : nullptr;
    // Fetched again after the lookup of the other handle, so that no record pointer from before
    // that call is used.
    graph = GraphRecordOf(handle);
    if (graph == nullptr) return -1;
    // Done before anything new is made: if a later step fails, the graph has no source at all and
    // is passed over by the restore walk, instead of getting an outdated picture back.
    ReleaseRestoreSource(graph->RestoreSource);
    graph->RestoreSource = nullptr;
    if (noKeep != nullptr && *noKeep) return 0;
    // A related graph that was found wins over the file, memory and image arguments. Its source
    // may be null too, and then this graph has none either.
    if (relatedGraph != nullptr) {
        graph->RestoreSource = relatedGraph->RestoreSource;
        // One count for each graph that points at the source. A divided load of four cells ends at
        // 4: 1 for the first cell and 1 more for each of the other three.
        if (graph->RestoreSource != nullptr) graph->RestoreSource->ReferenceCount += 1;
        return 0;
    }
    // A platform bitmap given to a graph is kept through its image copy, made
    // by the caller; the handles themselves are not kept.
    GRAPH_RESTORE_SOURCE* source = nullptr;
    // The order matters: a load from a file passes its decoded image along as well, but just the
    // path is kept, and for a memory load just the encoded bytes.
    if (file != nullptr) {
        source = MakeFileSource(file);
    } else if (memory != nullptr) {
        source = MakeMemorySource(memory, bytes, alphaMemory, alphaBytes);
    } else if (image != nullptr) {
        source = MakeImageSource(image, alpha);
    } else {
        return 0;
    }
    if (source == nullptr) return -1;
    // The settings the source was decoded with. LoadIntoCache repeats the decoding with them, and
    // SameSource tells apart two sources of one file that differ in them.
    source->Reverse = reverse;
    source->Premultiply = premultiply;
    source->ColorKeyOff = colorKeyOff;
    source->ReferenceCount = 1;
    // Making the source can take a while, so the record is looked up once more before it is
    // written to.
    graph = GraphRecordOf(handle);
    if (graph == nullptr) {
        // No graph shares the new source yet, so it is freed outright rather than through its
        // count.
        Memory_Free(source);
        return -1;
    }
    graph->RestoreSource = source;
    return 0;
}

// The short form for a source that is a path or another graph. With a null file and a related
// handle it just shares that graph's source, as the cells of a divided load do.
int Graphics_Image_SetRestoreName(int handle, const char16_t* file, int reverse, int premultiply, int colorKeyOff,
                                  int related, void* asyncData) {
    return Graphics_Image_KeepRestoreSource(nullptr, handle, file, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0,
                                            nullptr, nullptr, reverse, premultiply, colorKeyOff, related, asyncData);
}

// ---------------------------------------------------------------------------
// Reading a source.

namespace {

// Decodes a block-compressed image into plain pixels before it is mirrored.
// The caller's images are not changed: a decoded copy becomes the source's own.
int MirrorImage(BASEIMAGE** image, BASEIMAGE* owned, bool* ownedFlag) {
    // Mirroring moves single pixels, which a block-compressed image does not hold one by one.
    if (IsBlockKind((*image)->Format.Kind)) {
        // Decoding works on a copy of the record, so the caller's own record keeps its format and
        // its pixel pointer.
        BASEIMAGE plain = **image;
        if (BaseImage_DecodeToPlain(&plain, *ownedFlag ? 1 : 0) != 0) return -1;
        *owned = plain;
        *image = owned;
        *ownedFlag = true;
    }
    // A plain image is mirrored where it lies, even when it is the caller's.
    // Graphics_Image_ReleaseLoadSource undoes that, so the two calls belong together.
    return BaseImage_FlipHorizontal(*image);
}

}  // namespace

// Brings each kind of source to the same form: `Image` and `AlphaImage` point either at the
// source's own decoded records or at the caller's images. After a return of 0 the source must go
// to Graphics_Image_ReleaseLoadSource with the same job.
int Graphics_Image_ReadLoadSource(GRAPH_LOAD_JOB* job, GRAPH_LOAD_SOURCE* source) {
    *source = GRAPH_LOAD_SOURCE{};
    // Set before anything can go wrong: the release does nothing for a failed source, so an early
    // return leaves nothing for it to touch.
    source->Result = GRAPH_LOAD_FAILED;
    const int noKey = job->Params.ColorKeyOff;
    // A file name wins when memory is set too, since `fromMemory` looks at the name alone.
    if (job->FileName != nullptr || job->Memory != nullptr) {
        const bool fromMemory = job->FileName == nullptr;
        // From memory an alpha image is wanted when its block was given; from a file it is looked
        // for unless the creation parameters forbid it.
        const bool wantAlpha = fromMemory ? job->AlphaMemory != nullptr : !job->Params.Create.NoAlphaFile;
        // The loader's mirror argument is 0 here, because the step below mirrors all kinds of
        // source alike. LoadIntoCache, which has no such step, passes the flag to the loader
        // instead.
        source->Result = BaseImage_LoadWithAlphaImage(
            &job->Params.Image, job->FileName, job->Memory, size_t(job->MemoryBytes), fromMemory ? 1 : 0,
            job->AlphaMemory, size_t(job->AlphaMemoryBytes), fromMemory ? ALPHA_FROM_MEMORY : ALPHA_FROM_FILE,
            &source->Decoded, wantAlpha ? &source->DecodedAlpha : nullptr, 0, noKey);
        if (source->Result == GRAPH_LOAD_FAILED) return -1;
        source->Owned = 1;
        source->Image = &source->Decoded;
        // The second record holds an image just for this result, so the pointer stays null
        // otherwise.
        source->AlphaImage = source->Result == GRAPH_LOAD_WITH_ALPHA ? &source->DecodedAlpha : nullptr;
    } else if (job->BitmapInfo != nullptr) {
        const auto* info = static_cast<const DIB_INFO*>(job->BitmapInfo);
        if (BaseImage_FromBitmapInfo(info, job->BitmapBits, &source->Decoded, 1) < 0) return -1;
        // An alpha bitmap needs both its header and its bits; with one of them missing it is
        // passed over and the load goes on without alpha.
        if (job->AlphaBitmapInfo != nullptr && job->AlphaBitmapBits != nullptr) {
            const auto* alphaInfo = static_cast<const DIB_INFO*>(job->AlphaBitmapInfo);
            if (BaseImage_FromBitmapInfo(alphaInfo, job->AlphaBitmapBits, &source->DecodedAlpha, 1) < 0) {
                // `Result` still says failed at this point, so the release function would skip the
                // colour image; it is given back here.
                BaseImage_Release(&source->Decoded);
                return -1;
            }
            source->AlphaImage = &source->DecodedAlpha;
        }
        source->Owned = 1;
        source->Image = &source->Decoded;
        source->Result = GRAPH_LOAD_IMAGE_ONLY;
    } else if (job->Image != nullptr) {
        // The caller's images are used where they are, without a copy. `Owned` stays 0 and they
        // must stay valid until the release.
        source->Image = job->Image;
        source->AlphaImage = job->AlphaImage;
        source->Result = GRAPH_LOAD_IMAGE_ONLY;
    } else {
        return -1;
    }
    // Just the value 1 mirrors here, and the release tests for the same value.
    if (job->Reverse == 1) {
        // Each image has its own flag, because decoding a block-compressed one makes that one the
        // source's own while the other may still be the caller's.
        bool owned = source->Owned != 0, ownedAlpha = source->Owned != 0;
        int result = MirrorImage(&source->Image, &source->Decoded, &owned);
        if (result == 0 && source->AlphaImage != nullptr) {
            result = MirrorImage(&source->AlphaImage, &source->DecodedAlpha, &ownedAlpha);
        }
        // Images of the caller that were mirrored in place are mirrored back
        // on release; decoded copies are the source's own.
        source->Owned = owned ? 1 : 0;
        if (result != 0) {
            // Must come before `Result` is set to failed, since the release returns at once for a
            // failed source.
            Graphics_Image_ReleaseLoadSource(job, source);
            source->Result = GRAPH_LOAD_FAILED;
            return -1;
        }
    }
    return 0;
}

// Ownership is read from where the pointers lead, not from `Owned`: a record inside the source is
// freed, while an image of the caller is mirrored a second time, which brings back its first
// state.
int Graphics_Image_ReleaseLoadSource(GRAPH_LOAD_JOB* job, GRAPH_LOAD_SOURCE* source) {
    if (source->Result == GRAPH_LOAD_FAILED) return 0;
    if (source->Image == &source->Decoded) {
        BaseImage_Release(&source->Decoded);
    } else if (source->Image != nullptr && job->Reverse == 1) {
        // Relies on `job->Reverse` having the value it had when the source was read.
        BaseImage_FlipHorizontal(source->Image);
    }
    if (source->AlphaImage == &source->DecodedAlpha) {
        BaseImage_Release(&source->DecodedAlpha);
    } else if (source->AlphaImage != nullptr && job->Reverse == 1) {
        BaseImage_FlipHorizontal(source->AlphaImage);
    }
    // With both pointers null a second release finds nothing to free or to mirror.
    source->Image = source->AlphaImage = nullptr;
    return 0;
}

// ---------------------------------------------------------------------------
// Images into graphs.

int Graphics_Image_CreateGraphFromImage(const GRAPH_CREATE_PARAMS* params, int handle, const BASEIMAGE* image,
                                        const BASEIMAGE* alpha, int textureFlag, void* asyncData) {
    // Derives the graph's format from the image and sets up its textures; the pixels follow in a
    // separate transfer. Returns 0 or -1, whatever other value the setup gives.
    if (!GraphicsState.Started) return -1;
    WaitWhileInactive(asyncData);
    // Colour and alpha are joined pixel by pixel, so their sizes must agree.
    if (alpha != nullptr && (alpha->Width != image->Width || alpha->Height != image->Height)) return -1;
    // The format fields are changed below to suit the image; the caller's parameters stay as they
    // were and can serve for another image.
    GRAPH_CREATE_PARAMS own = *params;
    // Six faces make a cube map and any other number a flat graph, whatever the caller had put in
    // this field.
    own.CubeMap = image->FaceCount == 6 ? 1 : 0;
    const PIXEL_FORMAT& f = image->Format;
    const bool paletteMasks = f.RedMask == 0xFF0000 && f.GreenMask == 0xFF00 && f.BlueMask == 0xFF;
    // The graph keeps a palette just for an 8-bit image with the byte order red, green, blue from
    // the top, without a separate alpha image and without the caller's ban on palettes. A format
    // with alpha bits passes when hardware drawing is in use.
    const bool palette = f.BytesPerPixel == 1 && paletteMasks && (f.AlphaWidth == 0 || GraphicsState.HardwareInUse) &&
                         alpha == nullptr && !params->NoPalette;
    // A format that does not state its channels leaves the caller's channel settings in force.
    if (f.ChannelCount != 0 && f.ChannelBits != 0) {
        // A drawable graph has its own fields for the channel count and the float flag; the bits
        // per channel are shared by both kinds.
        if (own.Drawable) {
            own.DrawableChannelCount = f.ChannelCount;
            own.DrawableFloat = f.IsFloat;
        } else {
            own.ChannelCount = f.ChannelCount;
            own.FloatChannels = f.IsFloat;
        }
        own.ChannelBits = f.ChannelBits;
    }
    // Alpha can come from the image's own format or from the separate alpha image.
    const int hasAlpha = f.AlphaWidth != 0 || alpha != nullptr ? 1 : 0;
    // An image with no stated mip levels (0) is passed on as -1.
    return Graphics_Image_SetupGraphTextures(&own, handle, image->Width, image->Height, textureFlag, hasAlpha,
                                             palette ? 1 : 0, palette ? 8 : 0, f.Kind,
                                             image->MipLevels != 0 ? image->MipLevels : -1, asyncData) == 0
               ? 0
               : -1;
}

// Puts the pixels into a graph that is made to fit them or, on a reload, into the one that is
// there. A reload makes no new textures, so the image must have exactly the graph's width and
// height.
int Graphics_Image_SetImagesToGraph(const GRAPH_CREATE_PARAMS* params, int reload, int handle, BASEIMAGE* image,
                                    BASEIMAGE* alpha, int textureFlag, int colorKeyOff, void* asyncData) {
    // Writes into the format records of the images handed in, ahead of the transfer that receives
    // them. That is why the images are not const here.
    PixelFormat_ComputeAlwaysSetMask(&image->Format);
    if (alpha != nullptr) PixelFormat_ComputeAlwaysSetMask(&alpha->Format);
    if (reload) {
        const GRAPH_HANDLE* graph = LookUp(handle, asyncData);
        if (graph == nullptr || graph->Width != image->Width || graph->Height != image->Height) return -1;
        if (alpha != nullptr && (alpha->Width != image->Width || alpha->Height != image->Height)) return -1;
    } else if (Graphics_Image_CreateGraphFromImage(params, handle, image, alpha, textureFlag, asyncData) != 0) {
        return -1;
    }
    // The setting says "colour key off" while the transfer wants "transparency on", so the value
    // is turned round: 1 becomes 0 and 0 becomes 1.
    return Graphics_Image_TransferImageAt(image, alpha, 0, 0, handle, colorKeyOff ? 0 : 1, asyncData);
}

// The core of a single load, run on the main thread or a loader thread. It tries the source as a
// picture first; when that cannot be read and the load is a new one from a file or memory, it
// tries it as a movie.
int Graphics_Image_LoadFileToGraph(GRAPH_LOAD_JOB* job, void* asyncData) {
    GRAPH_LOAD_SOURCE source;
    if (Graphics_Image_ReadLoadSource(job, &source) == 0) {
        // A source that was read but does not fit the graph ends in failure below; it is not tried
        // as a movie.
        int result = Graphics_Image_SetImagesToGraph(&job->Params.Create, job->Reload, job->Graph, source.Image,
                                                     source.AlphaImage, job->TextureFlag, job->Params.ColorKeyOff,
                                                     asyncData);
        // The restore source is kept before the release: for an image of the caller this copies
        // the pixels while they are still mirrored, so the restore can use them as they are.
        if (result == 0) {
            // A graph whose source cannot be kept is loaded all the same; it
            // is not refilled after a device reset.
            Graphics_Image_KeepRestoreSource(nullptr, job->Graph, job->FileName, nullptr, nullptr, nullptr,
                                             job->Memory, job->MemoryBytes, job->AlphaMemory, job->AlphaMemoryBytes,
                                             source.Image, source.AlphaImage, job->Reverse,
                                             job->Params.Image.Premultiply, job->Params.ColorKeyOff, -1, asyncData);
        }
        // Runs after a failure too, so that decoded images are freed and the caller's images are
        // mirrored back.
        Graphics_Image_ReleaseLoadSource(job, &source);
        return result;
    }
    // A movie cannot go into an existing graph, and images or bitmaps have no file or memory a
    // movie could be opened from.
    if (job->Reload || (job->FileName == nullptr && job->Memory == nullptr)) return -1;
    if (job->FileName != nullptr) {
        // The file is opened just to tell a missing file, which is logged with its full path, from
        // one that exists but is no picture.
        const FILE_STREAM stream = Stream_Open(job->FileName, 0, 1, 0);
        if (stream == 0) {
            char16_t full[FULL_PATH_UNITS];
            // If even the path cannot be built, the message is written with an empty name instead
            // of an unfilled buffer.
            if (File_BuildFullPath(job->FileName, full, sizeof full, nullptr) != 0) full[0] = 0;
            Log_AddFormatUTF16(u"画像ファイル %s がありません", full);
            return -1;
        }
        Stream_Close(stream);
    }
    if (Graphics_Image_SetupMovieGraph(job, job->Graph, job->FileName, job->Memory, job->MemoryBytes,
                                       job->TextureFlag, job->MovieMode, 0, asyncData) != 0) {
        return -1;
    }
    // Fills the new movie graph with zeros, so that it has defined contents from the start.
    Graphics_Image_FillGraph(job->Graph, 0, 0, 0, 0, asyncData);
    return 0;
}

// ---------------------------------------------------------------------------
// The common create path, now or on a loader thread.

namespace {

// What an asynchronous load reads later, copied when it is queued so that the
// caller's memory and images need not outlive the call.
struct LOAD_COPIES {
    // Held as a full path, so a change of the current directory between the call and the load does
    // not matter.
    char16_t FullPath[FULL_PATH_UNITS];
    void* Memory;
    void* AlphaMemory;
    BASEIMAGE Image, AlphaImage;
    // Set once an image's pixels have been copied; they tell FreeCopies which pixel pointers
    // belong to this record.
    int HasImage, HasAlpha;
};

// Null means either no data or no memory. Empty data still get a block of one byte, so that a
// length of 0 is not taken for a failed allocation.
void* CopyBytes(const void* data, size_t bytes) {
    if (data == nullptr) return nullptr;
    void* copy = Memory_Alloc(bytes > 0 ? bytes : 1, __FILE__, __LINE__);
    if (copy != nullptr) std::memcpy(copy, data, bytes);
    return copy;
}

bool CopyImage(const BASEIMAGE* image, BASEIMAGE* copy) {
    *copy = *image;
    // Replaces the caller's pixel pointer that came with the record. An image without pixels ends
    // as a failure, because CopyBytes gives null for it.
    copy->Pixels = CopyBytes(image->Pixels, ImageCopyBytes(image));
    return copy->Pixels != nullptr;
}

// Also takes null and a half-filled record: the record starts zeroed, so what was not copied is
// null or has its flag at 0.
void FreeCopies(LOAD_COPIES* copies) {
    if (copies == nullptr) return;
    Memory_Free(copies->Memory);
    Memory_Free(copies->AlphaMemory);
    if (copies->HasImage) Memory_Free(copies->Image.Pixels);
    if (copies->HasAlpha) Memory_Free(copies->AlphaImage.Pixels);
    Memory_Free(copies);
}

// All or nothing: after the first failure the later steps are skipped and what was copied so far
// is freed. The result belongs to the caller until a load record carries it to a loader thread.
LOAD_COPIES* MakeCopies(const GRAPH_LOAD_JOB* job) {
    auto* copies = static_cast<LOAD_COPIES*>(Memory_AllocZeroed(sizeof(LOAD_COPIES), __FILE__, __LINE__));
    if (copies == nullptr) return nullptr;
    bool ok = true;
    if (job->FileName != nullptr) {
        ok = File_BuildFullPath(job->FileName, copies->FullPath, sizeof copies->FullPath, nullptr) == 0;
    }
    if (ok && job->Memory != nullptr) {
        ok = (copies->Memory = CopyBytes(job->Memory, size_t(job->MemoryBytes))) != nullptr;
    }
    if (ok && job->AlphaMemory != nullptr) {
        ok = (copies->AlphaMemory = CopyBytes(job->AlphaMemory, size_t(job->AlphaMemoryBytes))) != nullptr;
    }
    // The inner assignment gives both the flag and `ok`, so a failed copy leaves the flag at 0.
    if (ok && job->Image != nullptr) ok = (copies->HasImage = CopyImage(job->Image, &copies->Image));
    if (ok && job->AlphaImage != nullptr) ok = (copies->HasAlpha = CopyImage(job->AlphaImage, &copies->AlphaImage));
    if (!ok) {
        FreeCopies(copies);
        return nullptr;
    }
    return copies;
}

// Points the job at the copies.
void UseCopies(GRAPH_LOAD_JOB* job, LOAD_COPIES* copies) {
    // Just the pointers that were set are replaced, since a null one tells
    // Graphics_Image_ReadLoadSource that the load has no such source. The job came over by value
    // and still holds the caller's addresses, so this must run before it is used.
    if (job->FileName != nullptr) job->FileName = copies->FullPath;
    if (job->Memory != nullptr) job->Memory = copies->Memory;
    if (job->AlphaMemory != nullptr) job->AlphaMemory = copies->AlphaMemory;
    if (job->Image != nullptr) job->Image = &copies->Image;
    if (job->AlphaImage != nullptr) job->AlphaImage = &copies->AlphaImage;
}

// The job and its copies go into the load record by value and by address.
ASYNC_LOAD_DATA* PackJob(const GRAPH_LOAD_JOB* job, LOAD_COPIES* copies, const int* handles, int handleCount,
                         ASYNC_LOAD_CALLBACK callback) {
    // Packed in two passes: with a null buffer the calls add up the size, then the same calls
    // write. Both passes and the unpacking must keep one order: job, address of the copies, handle
    // list.
    int bytes = 0;
    ASyncLoad_PackStruct(nullptr, &bytes, job, sizeof *job);
    ASyncLoad_PackInt64(nullptr, &bytes, 0);
    ASyncLoad_PackStruct(nullptr, &bytes, handles, int(sizeof(int) * size_t(handleCount)));
    ASYNC_LOAD_DATA* data = ASyncLoad_AllocData(bytes);
    // The copies are not freed here; on null the caller still owns them.
    if (data == nullptr) return nullptr;
    int offset = 0;
    uint8_t* buffer = ASyncLoad_GetDataBuffer(data);
    ASyncLoad_PackStruct(buffer, &offset, job, sizeof *job);
    ASyncLoad_PackInt64(buffer, &offset, int64_t(reinterpret_cast<intptr_t>(copies)));
    ASyncLoad_PackStruct(buffer, &offset, handles, int(sizeof(int) * size_t(handleCount)));
    data->Callback = callback;
    return data;
}

// Reads the job and the copies' address in the order PackJob wrote them. A single load packs an
// empty handle list, so it is left unread. The caller has to free the copies.
LOAD_COPIES* UnpackJob(ASYNC_LOAD_DATA* data, GRAPH_LOAD_JOB* job) {
    const uint8_t* buffer = ASyncLoad_GetDataBuffer(data);
    int offset = 0, bytes = 0;
    std::memcpy(job, ASyncLoad_UnpackStruct(buffer, &offset, &bytes), sizeof *job);
    auto* copies = reinterpret_cast<LOAD_COPIES*>(intptr_t(ASyncLoad_UnpackInt64(buffer, &offset)));
    UseCopies(job, copies);
    return copies;
}

// Ends one handle's part in a load. The result and the delete request are stored before the count
// goes down, so that whoever waited for the count finds them in place. The count goes down even
// when the record cannot be found.
void SetLoadResult(int handle, int result, bool deleteOnFailure) {
    if (GRAPH_HANDLE* graph = GraphRecordOf(handle)) {
        graph->Header.OwnerValue = result;
        // The loader thread does not delete the graph itself; it leaves a request in the handle's
        // header.
        if (result < 0 && deleteOnFailure) graph->Header.DeleteRequest = 1;
    }
    Handle_DecASyncLoadCount(handle);
}

// These two give the callbacks the signature PackJob stores; the result they drop has already been
// put into the handles.
void LoadGraphOnLoader(ASYNC_LOAD_DATA* data) { Graphics_Image_LoadGraphASyncCallback(data); }
void LoadDivGraphsOnLoader(ASYNC_LOAD_DATA* data) { Graphics_Image_LoadDivGraphsASyncCallback(data); }

}  // namespace

// Runs a queued single load. The copies are freed after the load, because the job points into
// them, and the handle is reported last. A failed reload leaves the graph in place, while a failed
// new load asks for its deletion.
int Graphics_Image_LoadGraphASyncCallback(void* loadData) {
    GRAPH_LOAD_JOB job;
    LOAD_COPIES* copies = UnpackJob(static_cast<ASYNC_LOAD_DATA*>(loadData), &job);
    const int result = Graphics_Image_LoadFileToGraph(&job, loadData);
    FreeCopies(copies);
    SetLoadResult(job.Graph, result, !job.Reload);
    return result;
}

// The one path of all single loads. With `asyncData` set it already runs on a loader thread and
// loads directly; otherwise `asyncFlag` decides between queueing and loading now. Returns the new
// handle, or 0 for a reload, and -1 on failure.
int Graphics_Image_CreateGraphFromLoadParams(GRAPH_LOAD_JOB* job, int asyncFlag, void* asyncData) {
    WaitWhileInactive(asyncData);
    bool created = false;
    if (job->Reload) {
        // A reload would write into a graph whose first load is still running, so it is refused.
        if (Handle_IsASyncLoading(job->Graph) > 0) return -1;
        // Matches the count a new handle gets from Handle_Add on a loader thread; each way out
        // below takes it down once.
        if (asyncData != nullptr) Handle_IncASyncLoadCount(job->Graph, -1);
    } else {
        job->Graph = Handle_Add(HANDLE_TYPE_GRAPH, asyncData != nullptr ? 1 : 0, -1);
        if (job->Graph == -1) return -1;
        created = true;
    }
    // A call from a loader thread does not queue a second load, even when the flag asks for one.
    if (asyncData == nullptr && asyncFlag) {
        LOAD_COPIES* copies = MakeCopies(job);
        ASYNC_LOAD_DATA* data = copies != nullptr ? PackJob(job, copies, nullptr, 0, LoadGraphOnLoader) : nullptr;
        // The caller gets the handle while the load is still to run; whether it worked is known
        // later, from the value SetLoadResult stores.
        if (data != nullptr && Handle_QueueASyncLoad(job->Graph, data) == 0) return job->Reload ? 0 : job->Graph;
        if (data == nullptr) FreeCopies(copies);
    } else if (Graphics_Image_LoadFileToGraph(job, asyncData) == 0) {
        if (asyncData != nullptr) Handle_DecASyncLoadCount(job->Graph);
        return job->Reload ? 0 : job->Graph;
    }
    if (asyncData != nullptr) Handle_DecASyncLoadCount(job->Graph);
    // Just a handle made by this call is deleted. The graph of a failed reload belongs to the
    // caller and stays.
    if (created) {
        Handle_Delete(job->Graph);
        job->Graph = -1;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// The public loads.

int Graphics_Image_LoadFileWide(const char16_t* path, int textureFlag, int reverse, int movieMode) {
    GRAPH_LOAD_JOB job;
    InitJob(&job, nullptr);
    job.FileName = path;
    job.TextureFlag = textureFlag;
    job.Reverse = reverse;
    job.MovieMode = movieMode;
    return Graphics_Image_CreateGraphFromLoadParams(&job, System_GetUseASyncLoadFlag(), nullptr);
}

// The converted path lives until this function returns. That is long enough for a queued load too,
// which makes its own copy of the path before the call comes back.
int Graphics_Image_LoadFileNarrow(const char* path, int textureFlag, int reverse, int movieMode) {
    GRAPHICS_PATH_TEXT wide;
    if (Graphics_ConvertNarrowPath(path, &wide) != 0) return -1;
    return Graphics_Image_LoadFileWide(wide.Text, textureFlag, reverse, movieMode);
}

int Graphics_Image_LoadFile(const char* path, int notTextureFlag) {
    // The flag is turned round: callers say "not a texture", the loader wants "texture".
    return Graphics_Image_LoadFileNarrow(path, notTextureFlag ? 0 : 1, 0, 0);
}

int Graphics_Image_LoadBlendImageFile(const char* path) {
    GRAPHICS_PATH_TEXT wide;
    if (Graphics_ConvertNarrowPath(path, &wide) != 0) return -1;
    // The setting is global, so the earlier value is put back after the load, whether it worked or
    // not. The path is converted first, so a bad path returns before the setting is touched.
    const int previous = Screen().CreateBlendImage;
    Screen().CreateBlendImage = 1;
    const int handle = Graphics_Image_LoadFileWide(wide.Text, 1, 0, 0);
    Screen().CreateBlendImage = previous;
    return handle;
}

int Graphics_Image_ReloadGraphFromFileWide(const char16_t* path, int handle, int reverse) {
    GRAPH_LOAD_JOB job;
    InitJob(&job, nullptr);
    // With this flag set the handle is the target instead of a result, and success is reported as
    // 0.
    job.Reload = 1;
    job.Graph = handle;
    job.FileName = path;
    job.TextureFlag = 1;
    job.Reverse = reverse;
    return Graphics_Image_CreateGraphFromLoadParams(&job, System_GetUseASyncLoadFlag(), nullptr);
}

int Graphics_Image_ReloadGraphFromFile(const char* path, int handle, int reverse) {
    GRAPHICS_PATH_TEXT wide;
    if (Graphics_ConvertNarrowPath(path, &wide) != 0) return -1;
    return Graphics_Image_ReloadGraphFromFileWide(wide.Text, handle, reverse);
}

int Graphics_Image_GraphFromMemoryWithParams(const GRAPH_LOAD_PARAMS* params, int reload, int handle,
                                             const void* image, int bytes, const void* alphaImage, int alphaBytes,
                                             int textureFlag, int reverse, int asyncFlag) {
    GRAPH_LOAD_JOB job;
    InitJob(&job, params);
    job.Reload = reload;
    // The handle counts just for a reload; for a new load whatever the caller passed is dropped.
    job.Graph = reload ? handle : -1;
    job.Memory = image;
    job.MemoryBytes = bytes;
    job.AlphaMemory = alphaImage;
    job.AlphaMemoryBytes = alphaBytes;
    job.TextureFlag = textureFlag;
    job.Reverse = reverse;
    return Graphics_Image_CreateGraphFromLoadParams(&job, asyncFlag, nullptr);
}

int Graphics_Image_GraphFromMemory(const void* image, int bytes, const void* alphaImage, int alphaBytes,
                                   int textureFlag, int reverse) {
    return Graphics_Image_GraphFromMemoryWithParams(nullptr, 0, -1, image, bytes, alphaImage, alphaBytes,
                                                    textureFlag, reverse, System_GetUseASyncLoadFlag());
}

int Graphics_Image_RecreateGraphFromMemory(const void* image, int bytes, int handle, const void* alphaImage,
                                           int alphaBytes, int textureFlag, int reverse) {
    // The same call as for a new graph with the reload flag set, so the image must have the size
    // of the graph, and the result is 0 or -1.
    return Graphics_Image_GraphFromMemoryWithParams(nullptr, 1, handle, image, bytes, alphaImage, alphaBytes,
                                                    textureFlag, reverse, System_GetUseASyncLoadFlag());
}

// The one form here that also takes `asyncData`, so it can be called from within a loader's work.
// When it loads at once with `reverse` 1, the caller's plain images are mirrored in place and
// mirrored back before it returns, so nothing else may read them meanwhile.
int Graphics_Image_GraphFromBaseImageWithParams(const GRAPH_LOAD_PARAMS* params, int reload, int handle,
                                                BASEIMAGE* image, BASEIMAGE* alpha, int textureFlag, int reverse,
                                                int asyncFlag, void* asyncData) {
    GRAPH_LOAD_JOB job;
    InitJob(&job, params);
    job.Reload = reload;
    job.Graph = reload ? handle : -1;
    job.Image = image;
    job.AlphaImage = alpha;
    job.TextureFlag = textureFlag;
    job.Reverse = reverse;
    return Graphics_Image_CreateGraphFromLoadParams(&job, asyncFlag, asyncData);
}

int Graphics_Image_GraphFromBaseImage(BASEIMAGE* image, BASEIMAGE* alpha, int textureFlag, int reverse) {
    return Graphics_Image_GraphFromBaseImageWithParams(nullptr, 0, -1, image, alpha, textureFlag, reverse,
                                                       System_GetUseASyncLoadFlag(), nullptr);
}

int Graphics_Image_GraphFromBaseImageSimple(BASEIMAGE* image) {
    return Graphics_Image_GraphFromBaseImage(image, nullptr, 1, 0);
}

int Graphics_Image_GraphFromSoftImage(int softImage) {
    BASEIMAGE* image = SoftImage_GetImage(softImage);
    // An unknown soft image ends here, before its null image could reach a job that would then
    // have no source.
    if (image == nullptr) return -1;
    return Graphics_Image_GraphFromBaseImageSimple(image);
}

// A temporary graph: made now, and nothing kept to restore it from.
int Graphics_Image_GraphFromBaseImageEx(BASEIMAGE* image, BASEIMAGE* alpha, int textureFlag, void* asyncData) {
    WaitWhileInactive(asyncData);
    const int handle = Handle_Add(HANDLE_TYPE_GRAPH, asyncData != nullptr ? 1 : 0, -1);
    if (handle == -1) return -1;
    GRAPH_CREATE_PARAMS params;
    Graphics_Image_InitGraphCreateParams(&params);
    // Goes straight to the transfer instead of through a job, which is why no restore source is
    // made and nothing is queued. The images must already be the right way round.
    const int result =
        Graphics_Image_SetImagesToGraph(&params, 0, handle, image, alpha, textureFlag, Screen().ColorKeyOff, asyncData);
    // Taken down on both outcomes and before the handle is deleted.
    if (asyncData != nullptr) Handle_DecASyncLoadCount(handle);
    if (result == 0) return handle;
    Handle_Delete(handle);
    return -1;
}

// Platform bitmaps reach graphs through their images: the bitmap forms are
// refused here.
int Graphics_Image_BlitBitmapOrBaseImageToGraph(const PIXEL_FORMAT* bitmapFormat, void* bitmap, void* alphaBitmap,
                                                int useBitmap, BASEIMAGE* image, BASEIMAGE* alpha, int x, int y,
                                                int handle) {
    if (!GraphicsState.Started || useBitmap || image == nullptr) return -1;
    const int result =
        Graphics_Image_TransferImageAt(image, alpha, x, y, handle, Screen().ColorKeyOff ? 0 : 1, nullptr);
    if (result != 0) return result;
    // Reached after a good transfer. A copy of the image takes the place of whatever the graph was
    // restored from before; if that copy fails, the blit still counts as done.
    Graphics_Image_KeepRestoreSource(nullptr, handle, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0,
                                     image, alpha, 0, 0, Screen().ColorKeyOff, -1, nullptr);
    return 0;
}

int Graphics_Image_BlitBitmapOrBaseImageToGraphArea(const PIXEL_FORMAT* bitmapFormat, void* bitmap,
                                                    void* alphaBitmap, int useBitmap, BASEIMAGE* image,
                                                    BASEIMAGE* alpha, const int32_t* source, int x, int y,
                                                    int handle) {
    if (!GraphicsState.Started || useBitmap || image == nullptr) return -1;
    // Changes part of the graph and leaves its restore source as it was.
    return Graphics_Image_TransferRectToGraph(image, alpha, source, x, y, handle, Screen().ColorKeyOff ? 0 : 1,
                                              nullptr);
}

// ---------------------------------------------------------------------------
// Divided loads.

int Graphics_Image_CreateDivGraphs(const GRAPH_CREATE_PARAMS* params, int reload, int baseHandle, BASEIMAGE* image,
                                   BASEIMAGE* alpha, int count, int columns, int rows, int floatFlag, int cellWidth,
                                   float cellWidthF, int cellHeight, float cellHeightF, int stepX, float stepXF,
                                   int stepY, float stepYF, int* handles, int textureFlag, int reverse,
                                   int colorKeyOff, void* asyncData) {
    // The grid must hold all cells: 10 cells fit 4 by 3 but not 4 by 2. Zero or negative rows fail
    // as well, since the product is then below any positive count.
    if (count <= 0 || columns <= 0 || count > columns * rows) return -1;
    // A step of 0 means cells without gaps: with a width of 32 the next cell starts 32 pixels on.
    // The whole-number and the float steps are filled in separately, each from its own cell size.
    if (stepX == 0) stepX = cellWidth;
    if (stepXF == 0.0f) stepXF = cellWidthF;
    if (stepY == 0) stepY = cellHeight;
    if (stepYF == 0.0f) stepYF = cellHeightF;
    if (reload) {
        PixelFormat_ComputeAlwaysSetMask(&image->Format);
        if (alpha != nullptr) PixelFormat_ComputeAlwaysSetMask(&alpha->Format);
        // A reload checks the extent of the whole grid, in 64 bits so that large steps cannot
        // wrap: 8 columns of 32 need an image at least 256 wide. Of the handles just the first is
        // looked up here.
        if (LookUp(handles[0], asyncData) == nullptr || int64_t(columns) * stepX > image->Width ||
            int64_t(rows) * stepY > image->Height) {
            return -1;
        }
        if (alpha != nullptr && (alpha->Width != image->Width || alpha->Height != image->Height)) return -1;
        // There is no base graph on a reload; the image is cut up and written into the cells that
        // exist.
        return Graphics_Image_TransferToDivGraphs(image, alpha, count, columns, rows, stepX, stepXF, stepY, stepYF,
                                                  handles, reverse, colorKeyOff ? 0 : 1, asyncData);
    }
    // A new load puts the whole image into the base graph, and the cells are then derived from it
    // as areas, without a transfer for each.
    if (Graphics_Image_SetImagesToGraph(params, 0, baseHandle, image, alpha, textureFlag, colorKeyOff, asyncData) != 0) {
        return -1;
    }
    for (int j = 0; j < count; ++j) {
        // In a mirrored image the first cell lies at the right end, so columns are counted from
        // there and the handles keep their order. With 4 columns and steps of 32, cell 1 is at
        // column 1 and x 32, or when mirrored at column 2 and x 64.
        const int c = reverse ? columns - 1 - j % columns : j % columns;
        const int r = j / columns;
        const int x = c * stepX, y = r * stepY;
        // Checked for each cell in use, with the full step, so a last row that no cell reaches may
        // lie outside the image.
        if (int64_t(x) + stepX > image->Width || int64_t(r + 1) * stepY > image->Height) {
            Log_AddTextUTF16(u"グラフィックの分割に失敗しました。分割後の総サイズが分割元の画像よりも大きい指定になってしまっています。"
                             u" in Graphics_Image_CreateDivGraphs\n");
            return -1;
        }
        // Both the whole-number and the float place are passed, and `floatFlag` goes with them.
        // Cells derived before a failure stay as they are; the caller deletes all handles of a
        // failed new load.
        if (Graphics_DeriveGraphClipped(handles[j], floatFlag, x, float(c) * stepXF, y, float(r) * stepYF, cellWidth,
                                        cellWidthF, cellHeight, cellHeightF, baseHandle, asyncData) != 0) {
            Log_AddTextUTF16(u"グラフィックの分割に失敗しました in Graphics_Image_CreateDivGraphs\n");
            return -1;
        }
    }
    return 0;
}

namespace {

// `format` must hold exactly one %s, for the path.
void LogFailedFile(const char16_t* format, const char16_t* file) {
    char16_t full[FULL_PATH_UNITS];
    if (File_BuildFullPath(file, full, sizeof full, nullptr) != 0) full[0] = 0;
    Log_AddFormatUTF16(format, full);
}

}  // namespace

// The core of a divided load, for the main thread and the loader alike. It expects the cell
// handles, and for a new load the base handle, to exist already; it deletes none of them, since
// each caller cleans up in its own way. There is no try as a movie here.
int Graphics_Image_LoadDivGraphsCore(GRAPH_LOAD_JOB* job, void* asyncData) {
    GRAPH_LOAD_SOURCE source;
    if (Graphics_Image_ReadLoadSource(job, &source) != 0) {
        if (job->FileName != nullptr) LogFailedFile(u"画像ファイル %s のロードに失敗しました", job->FileName);
        return -1;
    }
    int result = Graphics_Image_CreateDivGraphs(
        &job->Params.Create, job->Reload, job->BaseGraph, source.Image, source.AlphaImage, job->CellCount,
        job->Columns, job->Rows, job->FloatFlag, job->CellWidth, job->CellWidthF, job->CellHeight, job->CellHeightF,
        job->StepX, job->StepXF, job->StepY, job->StepYF, job->Handles, job->TextureFlag, job->Reverse,
        job->Params.ColorKeyOff, asyncData);
    if (result != 0) {
        if (job->FileName != nullptr) LogFailedFile(u"画像ファイル %s の分割読み込みに失敗しました", job->FileName);
    } else {
        // The source is stored once, with the first cell. A failure to keep it does not fail the
        // load; the cells are then not restored.
        Graphics_Image_KeepRestoreSource(nullptr, job->Handles[0], job->FileName, nullptr, nullptr, nullptr,
                                         job->Memory, job->MemoryBytes, job->AlphaMemory, job->AlphaMemoryBytes,
                                         source.Image, source.AlphaImage, job->Reverse,
                                         job->Params.Image.Premultiply, job->Params.ColorKeyOff, -1, asyncData);
        for (int j = 1; j < job->CellCount; ++j) {
            // Shares the first cell's source by its count, so a sheet of many cells holds one copy
            // of its data.
            Graphics_Image_SetRestoreName(job->Handles[j], nullptr, 0, 0, 0, job->Handles[0], asyncData);
        }
    }
    Graphics_Image_ReleaseLoadSource(job, &source);
    return result;
}

namespace {

// Every cell and the base: the pending count up (from a loader) or down.
void CountDivHandles(const GRAPH_LOAD_JOB* job, bool up) {
    // Calls with `up` and without must pair for each handle. The base is left out when it is -1,
    // as on a reload.
    for (int j = 0; j < job->CellCount; ++j) {
        if (up) {
            Handle_IncASyncLoadCount(job->Handles[j], -1);
        } else {
            Handle_DecASyncLoadCount(job->Handles[j]);
        }
    }
    if (job->BaseGraph != -1) {
        if (up) {
            Handle_IncASyncLoadCount(job->BaseGraph, -1);
        } else {
            Handle_DecASyncLoadCount(job->BaseGraph);
        }
    }
}

// Also serves a list that was filled just in part: cells not made hold -1 and are skipped. The
// caller's array is set to -1, so no deleted handle stays in it.
void DeleteDivHandles(GRAPH_LOAD_JOB* job) {
    for (int j = 0; j < job->CellCount; ++j) {
        if (job->Handles[j] != -1) Handle_Delete(job->Handles[j]);
        job->Handles[j] = -1;
    }
    if (job->BaseGraph != -1) Handle_Delete(job->BaseGraph);
    job->BaseGraph = -1;
}

}  // namespace

int Graphics_Image_LoadDivGraphsASyncCallback(void* loadData) {
    auto* data = static_cast<ASYNC_LOAD_DATA*>(loadData);
    GRAPH_LOAD_JOB job;
    // Unpacks by hand what UnpackJob does for a single load, because the handle list that follows
    // needs the same running offset.
    const uint8_t* buffer = ASyncLoad_GetDataBuffer(data);
    int offset = 0, bytes = 0;
    std::memcpy(&job, ASyncLoad_UnpackStruct(buffer, &offset, &bytes), sizeof job);
    auto* copies = reinterpret_cast<LOAD_COPIES*>(intptr_t(ASyncLoad_UnpackInt64(buffer, &offset)));
    const void* packed = ASyncLoad_UnpackStruct(buffer, &offset, &bytes);
    // The job's own `Handles` points at the caller's array, which may be gone by now, so the
    // packed list is copied into a block of this function.
    auto* handles = static_cast<int*>(Memory_Alloc(size_t(bytes > 0 ? bytes : 1), __FILE__, __LINE__));
    if (handles != nullptr) std::memcpy(handles, packed, size_t(bytes));
    UseCopies(&job, copies);
    job.Handles = handles;
    const int result = handles != nullptr ? Graphics_Image_LoadDivGraphsCore(&job, loadData) : -1;
    FreeCopies(copies);
    if (handles == nullptr) return -1;
    // The cells succeed or fail together: each gets the same result, and after a failed new load
    // each is marked for deletion.
    for (int j = 0; j < job.CellCount; ++j) SetLoadResult(handles[j], result, !job.Reload);
    // No delete request for the base, because the next step deletes it directly once its count is
    // down. It has done its work after a success as well, when the cells stand without it.
    if (job.BaseGraph != -1) SetLoadResult(job.BaseGraph, result, false);
    if (!job.Reload && job.BaseGraph != -1) Handle_Delete(job.BaseGraph);
    Memory_Free(handles);
    return result;
}

// The divided counterpart of Graphics_Image_CreateGraphFromLoadParams. The handles come back
// through `job->Handles` and the result is 0 or -1. A queued load returns 0 as soon as it is
// queued, so 0 does not yet mean that the picture was read.
int Graphics_Image_CreateDivGraphsFromLoadParams(GRAPH_LOAD_JOB* job, int asyncFlag, void* asyncData) {
    WaitWhileInactive(asyncData);
    if (job->CellCount <= 0) return -1;
    job->BaseGraph = -1;
    bool ok = true;
    if (job->Reload) {
        for (int j = 0; j < job->CellCount; ++j) {
            // All cells are checked before any count is changed, so a refusal leaves nothing to
            // undo.
            if (Handle_IsASyncLoading(job->Handles[j]) > 0) return -1;
        }
        if (asyncData != nullptr) CountDivHandles(job, true);
    } else {
        // Every entry gets -1 before the first handle is made, so that a stop half-way leaves no
        // stray values for DeleteDivHandles.
        for (int j = 0; j < job->CellCount; ++j) job->Handles[j] = -1;
        for (int j = 0; j < job->CellCount && ok; ++j) {
            job->Handles[j] = Handle_Add(HANDLE_TYPE_GRAPH, asyncData != nullptr ? 1 : 0, -1);
            ok = job->Handles[j] != -1;
        }
        if (ok) {
            job->BaseGraph = Handle_Add(HANDLE_TYPE_GRAPH, asyncData != nullptr ? 1 : 0, -1);
            ok = job->BaseGraph != -1;
        }
    }
    if (ok && asyncData == nullptr && asyncFlag) {
        LOAD_COPIES* copies = MakeCopies(job);
        ASYNC_LOAD_DATA* data =
            copies != nullptr ? PackJob(job, copies, job->Handles, job->CellCount, LoadDivGraphsOnLoader) : nullptr;
        if (data == nullptr) {
            // Without a record no loader will take the copies over, so they are freed here; null
            // is allowed when they could not be made.
            FreeCopies(copies);
            ok = false;
        } else {
            // One record for all: counted on the other cells and the base
            // before it is queued (the first cell counts it as it is queued),
            // so that a load that ends at once finds every count in place.
            // Those handles wait for the load without running it themselves.
            for (int j = 1; j < job->CellCount; ++j) Handle_IncASyncLoadCount(job->Handles[j], -1);
            if (job->BaseGraph != -1) Handle_IncASyncLoadCount(job->BaseGraph, -1);
            if (Handle_QueueASyncLoad(job->Handles[0], data) == 0) return 0;
            // The queue refused the record, so the counts raised just above are taken back before
            // the handles are deleted.
            for (int j = 1; j < job->CellCount; ++j) Handle_DecASyncLoadCount(job->Handles[j]);
            if (job->BaseGraph != -1) Handle_DecASyncLoadCount(job->BaseGraph);
            ok = false;
        }
    } else if (ok) {
        ok = Graphics_Image_LoadDivGraphsCore(job, asyncData) == 0;
        if (ok) {
            // The base served to bring the image in; the caller never sees its handle, and after a
            // success the cells alone remain.
            if (!job->Reload && job->BaseGraph != -1) {
                Handle_Delete(job->BaseGraph);
                job->BaseGraph = -1;
            }
            if (asyncData != nullptr) CountDivHandles(job, false);
            return 0;
        }
    }
    if (asyncData != nullptr) CountDivHandles(job, false);
    // A failed reload keeps the caller's graphs; just handles made for a new load are deleted.
    if (job->Reload) return -1;
    DeleteDivHandles(job);
    return -1;
}

int Graphics_Image_CreateDivGraphsFromMemoryWithParams(const GRAPH_LOAD_PARAMS* params, int reload,
                                                       const void* image, int bytes, int count, int columns,
                                                       int rows, int floatFlag, int cellWidth, float cellWidthF,
                                                       int cellHeight, float cellHeightF, int* handles,
                                                       int textureFlag, int reverse, const void* alphaImage,
                                                       int alphaBytes, int asyncFlag, void* asyncData) {
    GRAPH_LOAD_JOB job;
    InitJob(&job, params);
    job.Reload = reload;
    job.Memory = image;
    job.MemoryBytes = bytes;
    job.AlphaMemory = alphaImage;
    job.AlphaMemoryBytes = alphaBytes;
    job.CellCount = count;
    job.Columns = columns;
    job.Rows = rows;
    job.FloatFlag = floatFlag;
    job.CellWidth = cellWidth;
    job.CellWidthF = cellWidthF;
    job.CellHeight = cellHeight;
    job.CellHeightF = cellHeightF;
    job.Handles = handles;
    job.TextureFlag = textureFlag;
    job.Reverse = reverse;
    return Graphics_Image_CreateDivGraphsFromLoadParams(&job, asyncFlag, asyncData);
}

int Graphics_Image_CreateDivGraphsFromMemory(const void* image, int bytes, int count, int columns, int rows,
                                             int cellWidth, int cellHeight, int* handles, int textureFlag,
                                             int reverse, const void* alphaImage, int alphaBytes) {
    // The float sizes are set from the whole numbers and the float flag is 0, and the steps stay 0
    // in the job, so the cells lie edge to edge.
    return Graphics_Image_CreateDivGraphsFromMemoryWithParams(
        nullptr, 0, image, bytes, count, columns, rows, 0, cellWidth, float(cellWidth), cellHeight,
        float(cellHeight), handles, textureFlag, reverse, alphaImage, alphaBytes, System_GetUseASyncLoadFlag(),
        nullptr);
}

// ---------------------------------------------------------------------------
// Restoring every graph.

namespace {

// The images decoded for the last file or memory source of the walk; the
// next graph of the same source reuses them.
struct RESTORE_CACHE {
    // Points at a source owned by a graph and takes no count on it, which is enough because the
    // cache lives no longer than one restore walk.
    const GRAPH_RESTORE_SOURCE* Key = nullptr;
    bool Loaded = false;
    int Result = -1;
    BASEIMAGE Image{}, Alpha{};

    void Release() {
        // A failed load has a negative result and holds no images, so there is nothing to give
        // back for it.
        if (Loaded && Result >= 0) {
            BaseImage_Release(&Image);
            if (Result == GRAPH_LOAD_WITH_ALPHA) BaseImage_Release(&Alpha);
        }
        Loaded = false;
        Key = nullptr;
    }
    ~RESTORE_CACHE() { Release(); }
};

// Files are compared by path, so graphs loaded one by one from the same file share one decoding.
// Memory is compared by address, which matches for the cells of one divided load but not for two
// separate copies of equal bytes.
bool SameSource(const GRAPH_RESTORE_SOURCE* a, const GRAPH_RESTORE_SOURCE* b) {
    if (a == nullptr || b == nullptr) return false;
    // Images decoded with other settings have other pixels, so all three must agree.
    if (a->Reverse != b->Reverse || a->Premultiply != b->Premultiply || a->ColorKeyOff != b->ColorKeyOff) return false;
    if (a->FileName != nullptr || b->FileName != nullptr) {
        return a->FileName != nullptr && b->FileName != nullptr && WideString_Compare(a->FileName, b->FileName) == 0;
    }
    return a->Memory == b->Memory && a->AlphaMemory == b->AlphaMemory;
}

void LoadIntoCache(RESTORE_CACHE* cache, const GRAPH_RESTORE_SOURCE* source) {
    // The old images go first: the new result would overwrite the records that lead to their
    // pixels.
    cache->Release();
    IMAGE_LOAD_PARAMS params;
    ImageLoadParams_InitFromDefaults(&params, 0);
    params.Premultiply = source->Premultiply;
    const bool fromMemory = source->FileName == nullptr;
    // The mirror flag goes to the loader here, so the images come back the right way round. A file
    // is asked for its alpha image each time; memory just when an alpha block was kept.
    cache->Result = BaseImage_LoadWithAlphaImage(
        &params, source->FileName, source->Memory, size_t(source->MemoryBytes), fromMemory ? 1 : 0,
        source->AlphaMemory, size_t(source->AlphaMemoryBytes), fromMemory ? ALPHA_FROM_MEMORY : ALPHA_FROM_FILE,
        &cache->Image, fromMemory && source->AlphaMemory == nullptr ? nullptr : &cache->Alpha, source->Reverse,
        source->ColorKeyOff);
    // Set for a failed load too. The other cells of a missing file then find the failure in the
    // cache and neither open the file nor log the error again.
    cache->Loaded = true;
    cache->Key = source;
    if (cache->Result >= 0) return;
    if (source->FileName != nullptr) {
        Log_AddFormatWide(u"Image File Load Error : %s", source->FileName);
    } else {
        Log_AddTextUTF16(u"メモリからの画像データのローができませんでした");
    }
}

// Refills one graph from its source. The graph must have both a source and a shared image;
// Graphics_ReloadAllGraphs checks that before the call.
void RestoreOneGraph(GRAPH_HANDLE* graph, RESTORE_CACHE* cache) {
    const GRAPH_RESTORE_SOURCE* source = graph->RestoreSource;
    const BASEIMAGE* image = nullptr;
    const BASEIMAGE* alpha = nullptr;
    if (source->FileName != nullptr || source->Memory != nullptr) {
        if (!cache->Loaded || !SameSource(cache->Key, source)) LoadIntoCache(cache, source);
        // The graph stays as it is; the failure was logged when the cache was filled.
        if (cache->Result < 0) return;
        image = &cache->Image;
        alpha = cache->Result == GRAPH_LOAD_WITH_ALPHA ? &cache->Alpha : nullptr;
    } else if (source->Image != nullptr) {
        // A kept copy is used directly and bypasses the cache. It was taken after any mirroring,
        // so `Reverse` is not applied again.
        image = source->Image;
        alpha = source->AlphaImage;
    } else {
        return;
    }
    const int handle = graph->Header.Handle;
    const int transparency = source->ColorKeyOff ? 0 : 1;
    GRAPH_SHARED_IMAGE* shared = graph->Shared;
    // Textures with these format indexes are refilled as one whole, over the full size of the
    // shared image, and not cell by cell.
    const bool block = shared->TextureFormatIndex >= 12 && shared->TextureFormatIndex <= 18;
    if (block) {
        const int32_t rect[4] = {0, 0, shared->Width, shared->Height};
        Graphics_Image_TransferToGraph(rect, 0, 0, handle, image, alpha, shared->Format.BlendImage, transparency, 1,
                                       nullptr);
        // Tells the walk to skip the other graphs on this shared image: of 16 cells the first
        // refills the texture and 15 are passed over.
        shared->RestoredWhole = 1;
    } else {
        // Here each graph restores its own part, with its own place in the source image.
        Graphics_Image_TransferImageAt(image, alpha, graph->SourceX, graph->SourceY, handle, transparency, nullptr);
    }
}

}  // namespace

// Walks all graphs and gives back the contents of those that have a source. A graph that cannot be
// restored does not stop the walk, and the result is 0 in any case.
int Graphics_ReloadAllGraphs() {
    Log_AddTextUTF16(u"グラフィックを復帰します\n");
    HANDLE_TYPE_TABLE& table = HandleTables[HANDLE_TYPE_GRAPH];
    if (table.Initialised && table.Count > 0) {
        // The marks are cleared in a pass of their own. Cells share an image, so clearing inside
        // the second loop would wipe the mark an earlier cell had just set.
        for (int i = table.LowestIndex; i <= table.HighestIndex; ++i) {
            auto* graph = reinterpret_cast<GRAPH_HANDLE*>(table.Slots[i]);
            if (graph != nullptr && graph->Shared != nullptr) graph->Shared->RestoredWhole = 0;
        }
        // Holds one source at a time and frees its last images at the end of this block. It saves
        // decoding when graphs of the same source follow each other in the table.
        RESTORE_CACHE cache;
        for (int i = table.LowestIndex; i <= table.HighestIndex; ++i) {
            auto* graph = reinterpret_cast<GRAPH_HANDLE*>(table.Slots[i]);
            // Graphs without a source, such as those of Graphics_Image_GraphFromBaseImageEx, are
            // left alone.
            if (graph == nullptr || graph->Shared == nullptr || graph->RestoreSource == nullptr) continue;
            if (graph->Shared->RestoredWhole) continue;
            RestoreOneGraph(graph, &cache);
        }
    }
    Log_AddTextUTF16(u"グラフィックの復帰が完了しました\n");
    return 0;
}

// ---------------------------------------------------------------------------
// The built-in graphs.

namespace {

// One value for each texel of a 4 by 4 image, row after row. Many are negative, so the graph has
// to be a float one.
constexpr float NOISE_VALUES[16] = {-0.572441f, 0.197599f,  0.575093f,  -0.518323f, -0.267191f, 0.373371f,
                                    0.570049f,  0.168796f,  -0.400464f, -0.727753f, -0.899124f, -0.234358f,
                                    -0.282207f, 0.222607f,  0.469522f,  0.743825f};

// Makes a built-in graph from the image into the slot: kept until deleted,
// when the slot goes back to -1 and the next use makes it again.
int MakeBuiltInGraph(int32_t* slot, BASEIMAGE* image, const GRAPH_CREATE_PARAMS& create) {
    // The image stays the caller's, who frees it afterwards. The load runs directly and is not
    // queued, so the graph is ready when the slot receives its handle.
    GRAPH_LOAD_JOB job;
    InitJob(&job, nullptr);
    job.Params.Create = create;
    job.Image = image;
    job.TextureFlag = 1;
    Window_WaitWhileInactive();
    job.Graph = Handle_Add(HANDLE_TYPE_GRAPH, 0, -1);
    if (job.Graph == -1 || Graphics_Image_LoadFileToGraph(&job, nullptr) != 0) {
        if (job.Graph != -1) Handle_Delete(job.Graph);
        *slot = -1;
        return -1;
    }
    *slot = job.Graph;
    // Ties the slot to the handle, so that a deletion of the graph is seen by the next call of the
    // getter.
    Handle_SetLostFlagPointer(job.Graph, slot);
    // On a device reset the graph is deleted instead of being refilled, and it is built afresh
    // when next asked for.
    Graphics_SetGraphDeleteOnDeviceReset(job.Graph, 1);
    return *slot;
}

}  // namespace

int Graphics_GetNoiseGraph() {
    int32_t& slot = Screen().NoiseGraph;
    // A handle above 0 is a graph made earlier; 0 and -1 both lead to making it.
    if (slot > 0) return slot;
    BASEIMAGE image{};
    if (BaseImage_CreateArgbF32(4, 4, &image) != 0) return -1;
    auto* pixels = static_cast<float*>(image.Pixels);
    for (int i = 0; i < 16; ++i) {
        // Rows are found by the pitch, which is in bytes, and texels by four floats each: i = 6 is
        // row 1, column 2, so one pitch down and 8 floats along.
        float* p = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(pixels) + (i / 4) * image.Pitch) + (i % 4) * 4;
        p[0] = p[1] = p[2] = NOISE_VALUES[i];
        p[3] = 1.0f;
    }
    GRAPH_CREATE_PARAMS create;
    Graphics_Image_InitGraphSetupParams(&create, 32, 1, 0);
    // Set after the general setup, which would otherwise decide the format: four float channels of
    // 32 bits, which keep the sign of the values.
    create.FloatChannels = 1;
    create.ChannelCount = 4;
    create.ChannelBits = 32;
    create.TransColorAlpha = 0;
    create.AlphaChannel = 0;
    const int result = MakeBuiltInGraph(&slot, &image, create);
    // Freed whether or not the graph was made; a graph that was made has its own texels by now.
    BaseImage_Release(&image);
    return result;
}

int Graphics_GetWhiteGraph() {
    int32_t& slot = Screen().WhiteGraph;
    if (slot > 0) return slot;
    BASEIMAGE image{};
    if (BaseImage_CreateArgb8(8, 8, &image) != 0) return -1;
    // All bytes at 255 make every texel white and opaque. The size is taken from the pitch, so any
    // padding at the row ends is covered too.
    std::memset(image.Pixels, 255, size_t(image.Pitch) * size_t(image.Height));
    GRAPH_CREATE_PARAMS create;
    Graphics_Image_InitGraphSetupParams(&create, 16, 1, 0);
    const int result = MakeBuiltInGraph(&slot, &image, create);
    BaseImage_Release(&image);
    return result;
}

}  // namespace Tovix
