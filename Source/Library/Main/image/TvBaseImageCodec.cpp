// JPEG, PNG and TIFF through the codec libraries: adapters that let the
// codecs read a loader's stream and write a save file, how their output is
// laid into an image, and how their errors come back (through jump points
// that free every buffer the load or save has made).
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <tiffio.h>

#include "TvBaseImage.h"
#include "TvBaseImageRead.h"
#include "TvChar.h"
#include "TvFile.h"
#include "TvMemory.h"

namespace Tovix {

namespace {

// One size serves both directions: it caps each read in JpegSource_Fill and is the size of the
// output buffer that JpegDest_Empty writes out whole.
constexpr size_t JPEG_BUFFER_BYTES = 4096;
// Handed to the decoder in place of data once the stream runs dry, so a truncated picture ends as
// if its end marker had been read.
constexpr uint8_t JpegEndOfImage[2] = {0xFF, 0xD9};

// ---- JPEG adapters --------------------------------------------------------

struct JpegError {
    // Must stay the first member: the codec knows just the jpeg_error_mgr pointer, and
    // JpegError_Exit casts that pointer back to JpegError to reach the jump buffer.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

struct JpegSource {
    // First member for the same reason as in JpegError: info->src points here and the callbacks
    // cast it back to JpegSource.
    jpeg_source_mgr manager;
    JOCTET* buffer;
    boolean startOfFile;
    STREAM_DATA* stream;
    int64_t dataBytes;  // from the position at set-up to the end
    int64_t consumed;
};

// The codec requires that this handler does not return. The jump lands in GuardedLoadJpeg or
// GuardedSaveJpeg and skips the rest of the frames in between, so anything those frames allocate
// has to be recorded in the state struct beforehand or it leaks.
void JpegError_Exit(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    longjmp(error->jump, 1);
}

// The codec's message output is not wanted in the library's log.
void JpegError_Output(j_common_ptr) {}

void JpegSource_Init(j_decompress_ptr info) { reinterpret_cast<JpegSource*>(info->src)->startOfFile = TRUE; }

// Refills the buffer from the stream, at most JPEG_BUFFER_BYTES at a time and not past the end
// measured at set-up. With 10000 bytes left the calls deliver 4096, 4096 and 1808, and the next
// one supplies the two-byte end marker. It returns TRUE on each normal return, so the decoder is
// not suspended for lack of input.
boolean JpegSource_Fill(j_decompress_ptr info) {
    auto* source = reinterpret_cast<JpegSource*>(info->src);
    const int64_t left = source->dataBytes - source->consumed;
    size_t bytes = left <= 0 ? 0 : left > int64_t(JPEG_BUFFER_BYTES) ? JPEG_BUFFER_BYTES : size_t(left);
    if (bytes > 0) bytes = source->stream->Functions.Read(source->buffer, 1, bytes, source->stream->Data);
    if (bytes == 0) {
        // An empty stream is a hard error that jumps out, while running dry later is a warning and
        // decoding goes on with the end marker. startOfFile tells the two apart.
        if (source->startOfFile) ERREXIT(info, JERR_INPUT_EMPTY);
        WARNMS(info, JWRN_JPEG_EOF);
        std::memcpy(source->buffer, JpegEndOfImage, sizeof JpegEndOfImage);
        bytes = sizeof JpegEndOfImage;
    }
    // The substituted end marker is counted too, so consumed can pass dataBytes; the test for left
    // <= 0 above copes with the negative remainder.
    source->consumed += int64_t(bytes);
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = bytes;
    source->startOfFile = FALSE;
    return TRUE;
}

// Skips by reading on rather than seeking, which keeps consumed in step with the stream. With 100
// bytes buffered and a skip of 5000, 4900 remain after the first pass, a full refill of 4096
// leaves 804, and those come off the next refill. The loop ends because a refill that returns has
// put at least one byte in the buffer.
void JpegSource_Skip(j_decompress_ptr info, long count) {
    auto* source = reinterpret_cast<JpegSource*>(info->src);
    if (count <= 0) return;
    while (count > long(source->manager.bytes_in_buffer)) {
        count -= long(source->manager.bytes_in_buffer);
        JpegSource_Fill(info);
    }
    source->manager.next_input_byte += count;
    source->manager.bytes_in_buffer -= size_t(count);
}

void JpegSource_Term(j_decompress_ptr) {}

void JpegSource_Setup(j_decompress_ptr info, STREAM_DATA* stream) {
    // The source and its buffer come from the codec's permanent pool, so jpeg_destroy_decompress
    // releases them and no separate free is needed.
    if (info->src == nullptr) {
        auto* source = static_cast<JpegSource*>(
            (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JpegSource)));
        source->buffer = static_cast<JOCTET*>(
            (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, JPEG_BUFFER_BYTES));
        info->src = &source->manager;
    }
    auto* source = reinterpret_cast<JpegSource*>(info->src);
    source->manager.init_source = JpegSource_Init;
    source->manager.fill_input_buffer = JpegSource_Fill;
    source->manager.skip_input_data = JpegSource_Skip;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = JpegSource_Term;
    source->stream = stream;
    source->dataBytes = Stream_BytesLeft(stream);
    source->consumed = 0;
    // An empty buffer makes the decoder call JpegSource_Fill for its very first byte.
    source->manager.bytes_in_buffer = 0;
    source->manager.next_input_byte = nullptr;
}

// What a JPEG load has made, freed on every way out.
struct JpegLoadState {
    jpeg_decompress_struct info;
    JpegError error;
    // Holds the pixel buffer while decoding can still fail. It is set to null once the image takes
    // the buffer over, so that the clean-up in BaseImage_LoadJpegCore does not free the image's
    // pixels.
    uint8_t* pixels;
};

// Turns one decoded row into the image's byte order: grey is copied, three components are swapped
// from red-first to blue-first, and four are folded into three.
void StoreJpegRow(const uint8_t* in, uint8_t* out, int width, int components) {
    if (components == 1) {
        std::memcpy(out, in, size_t(width));
    } else if (components == 3) {
        for (int x = 0; x < width; ++x) out[3 * x] = in[3 * x + 2], out[3 * x + 1] = in[3 * x + 1], out[3 * x + 2] = in[3 * x];
    } else {
        for (int x = 0; x < width; ++x) {
            // The first three samples are treated as inverted inks, where 255 means no ink, and
            // the fourth scales them all. Samples 255, 128, 0 with a fourth of 128 give red
            // 128*255/255 = 128, green 128*128/255 = 64 and blue 0.
            const int c1 = in[4 * x], c2 = in[4 * x + 1], c3 = in[4 * x + 2], c4 = in[4 * x + 3];
            out[3 * x] = uint8_t(c4 * c3 / 255);
            out[3 * x + 1] = uint8_t(c4 * c2 / 255);
            out[3 * x + 2] = uint8_t(c4 * c1 / 255);
        }
    }
}

// Returns 0 for a loaded picture or format, the block length in Exif mode, and -1 on failure. It
// is kept out of line so that its locals do not live in the frame that called setjmp, where values
// changed before a jump would be indeterminate.
[[gnu::noinline]] int LoadJpeg(JpegLoadState* s, STREAM_DATA* stream, BASEIMAGE* image, int formatOnly, int exifMode, void* exifBuffer,
             int exifBufferBytes) {
    jpeg_decompress_struct* info = &s->info;
    // Clears the struct but keeps info->err, which is why the error manager is installed before
    // this call and the source after it.
    jpeg_create_decompress(info);
    JpegSource_Setup(info, stream);
    // Has to come before jpeg_read_header, since markers are dropped while the header is read
    // unless saving was requested. 0xFFFF is above the largest possible marker payload, so the
    // block is kept whole.
    if (exifMode == 1) jpeg_save_markers(info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(info, TRUE);
    if (exifMode == 1) {
        const jpeg_saved_marker_ptr marker = info->marker_list;
        if (marker == nullptr || marker->marker != JPEG_APP0 + 1 || marker->data_length < 6 ||
            std::memcmp(marker->data, "Exif\0\0", 6) != 0)
            return -1;
        const int length = int(marker->data_length);
        // A null buffer asks for the size, so a caller can allocate and call again. The length
        // includes the six-byte Exif prefix, which is copied along with the rest.
        if (exifBuffer == nullptr) return length;
        if (length > exifBufferBytes) return -1;
        std::memcpy(exifBuffer, marker->data, size_t(length));
        return length;
    }
    const int components = info->num_components;
    if (components != 1 && components != 3 && components != 4) return -1;
    if (components == 1)
        PixelFormat_SetGrey(&image->Format);
    else
        PixelFormat_SetRgb8(&image->Format);
    // Just the header has been read at this point. Pitch is reported as 0 and Pixels is left
    // alone.
    if (formatOnly) {
        image->Width = int(info->image_width);
        image->Height = int(info->image_height);
        image->Pitch = 0;
        return 0;
    }
    jpeg_start_decompress(info);
    // The output fields are valid only after jpeg_start_decompress. They are checked anew below
    // because output_components can differ from the num_components tested above.
    const int width = int(info->output_width), height = int(info->output_height);
    const int outComponents = info->output_components;
    const int bytesPerPixel = outComponents == 1 ? 1 : 3;
    // Rows are packed without padding, so a colour picture 101 pixels wide has a pitch of 303. A
    // negative result from the size check means the picture is refused before anything is
    // allocated for it.
    const int64_t pitch = BaseImage_CheckedBytes(width, bytesPerPixel);
    const int64_t bytes = pitch < 0 ? -1 : BaseImage_CheckedBytes(pitch, height);
    if (bytes < 0 || (outComponents != 1 && outComponents != 3 && outComponents != 4)) return -1;
    // Decoding goes through a one-row buffer because a four-component row is wider than the
    // three-byte row stored in the image. It belongs to the codec's image pool and goes away with
    // it.
    JSAMPARRAY row = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                                JDIMENSION(width * outComponents), 1);
    s->pixels = static_cast<uint8_t*>(Memory_Alloc(size_t(bytes), __FILE__, __LINE__));
    if (s->pixels == nullptr) return -1;
    while (info->output_scanline < info->output_height) {
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        const int y = int(info->output_scanline);
        jpeg_read_scanlines(info, row, 1);
        StoreJpegRow(row[0], s->pixels + int64_t(y) * pitch, width, outComponents);
    }
    jpeg_finish_decompress(info);
    // The image receives its size and pixels only after the last codec call that could jump, so a
    // failed load does not leave it pointing at a freed buffer.
    image->Width = width;
    image->Height = height;
    image->Pitch = int(pitch);
    image->Pixels = s->pixels;
    s->pixels = nullptr;
    return 0;
}

// The jump point of a load: a codec error comes back here as -1. Nothing
// local changes between the set-up and a jump.
int GuardedLoadJpeg(JpegLoadState* s, STREAM_DATA* stream, BASEIMAGE* image, int formatOnly, int exifMode,
                    void* exifBuffer, int exifBufferBytes) {
    // The frame that called setjmp must still be active when the jump arrives, so this wrapper
    // makes the call itself and stays on the stack for the whole decode.
    if (setjmp(s->error.jump) != 0) return -1;
    return LoadJpeg(s, stream, image, formatOnly, exifMode, exifBuffer, exifBufferBytes);
}

}  // namespace

// Checks the first byte, sets up the error handling, runs the guarded load and then frees
// everything on one path, whichever way the load ended. The image pointer must be valid in Exif
// mode too, since it is read after a failure.
int BaseImage_LoadJpegCore(STREAM_DATA* stream, BASEIMAGE* image, int formatOnly, int exifMode, void* exifBuffer,
                           int exifBufferBytes) {
    uint8_t first = 0;
    const bool read = Stream_ReadExact(stream, &first, 1);
    // Rewound before the verdict, so a stream rejected here is back at its start and an accepted
    // one is decoded from its first byte.
    Stream_SeekTo(stream, 0);
    if (!read || first != 0xFF) return -1;
    auto* s = static_cast<JpegLoadState*>(Memory_AllocZeroed(sizeof(JpegLoadState), __FILE__, __LINE__));
    if (s == nullptr) return -1;
    s->info.err = jpeg_std_error(&s->error.manager);
    s->error.manager.error_exit = JpegError_Exit;
    s->error.manager.output_message = JpegError_Output;
    const int result = GuardedLoadJpeg(s, stream, image, formatOnly, exifMode, exifBuffer, exifBufferBytes);
    jpeg_destroy_decompress(&s->info);
    Memory_Free(s->pixels);
    Memory_Free(s);
    // A failure may come after the format was filled in, so the half-written image is cleared.
    // This loader sets Pixels only on success, so a non-null pointer here was there before the
    // call and the image is left as it is.
    if (result < 0 && image->Pixels == nullptr) std::memset(image, 0, sizeof *image);
    return result;
}

int BaseImage_LoadJpeg(STREAM_DATA* stream, BASEIMAGE* image, int formatOnly) {
    return BaseImage_LoadJpegCore(stream, image, formatOnly, 0, nullptr, 0);
}

// ---- PNG through libpng --------------------------------------------------

namespace {

struct PngReadAdapter {
    STREAM_DATA* stream;
    int64_t dataBytes;
    int64_t consumed;
};

// libpng expects the full length or an error, with no short reads. The request is compared with
// what is left before the stream is touched, and png_error does not return, so consumed counts
// completed reads only.
void PngStream_Read(png_structp png, png_bytep data, size_t length) {
    auto* adapter = static_cast<PngReadAdapter*>(png_get_io_ptr(png));
    if (int64_t(length) > adapter->dataBytes - adapter->consumed || !Stream_ReadExact(adapter->stream, data, length))
        png_error(png, "Read Error");
    adapter->consumed += int64_t(length);
}

int PngStream_SetupRead(png_structp png, PngReadAdapter* adapter, STREAM_DATA* stream) {
    adapter->stream = stream;
    adapter->dataBytes = Stream_BytesLeft(stream);
    adapter->consumed = 0;
    png_set_read_fn(png, adapter, PngStream_Read);
    return 0;
}

void PngQuiet(png_structp, png_const_charp) {}
// Serves loads and saves alike: the jump goes to whichever setjmp was last armed on this png
// struct, in GuardedLoadPngLib or GuardedSavePng.
void PngErrorJump(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Each buffer sits here from its allocation until it is freed or handed over, so a jump at any
// codec call leaves the clean-up in BaseImage_LoadPngLib knowing what still exists. block comes
// from png_malloc and needs png_free; rows, pixels and converted come from Memory_Alloc.
struct PngLoadState {
    png_structp png;
    png_infop info;
    PngReadAdapter adapter;
    uint8_t** rows;
    uint8_t* block;
    uint8_t* pixels;
    uint8_t* converted;
};

// Sub-byte grey levels to 0..255, as the library's own decoder scales them.
uint8_t ScaleGrey(int value, int depth) {
    // The factor is 255 divided by the highest level of the depth: 255/1, 255/3 = 85 and 255/15 =
    // 17. A 2-bit value of 2 becomes 170 and a 4-bit value of 9 becomes 153, so the top level
    // always reaches 255.
    return uint8_t(depth == 1 ? value * 255 : depth == 2 ? value * 85 : depth == 4 ? value * 17 : value);
}

[[gnu::noinline]] int LoadPngLib(PngLoadState* s, STREAM_DATA* stream, BASEIMAGE* image, int formatOnly) {
    png_structp png = s->png;
    png_infop info = s->info;
    PngStream_SetupRead(png, &s->adapter, stream);
    // BaseImage_LoadPngLib rewound the stream after its own check, so libpng still has the whole
    // signature to read.
    png_set_sig_bytes(png, 0);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return -1;
    // The same chunk means two things: a table of alphas for a palette picture, and a single
    // transparent colour for a grey or RGB one. Only the second makes the picture keyed.
    const bool hasKey = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const int originalDepth = depth;
    const bool grey = colorType == PNG_COLOR_TYPE_GRAY, rgb = colorType == PNG_COLOR_TYPE_RGB;
    const bool keyed = (grey || rgb) && hasKey;
    // Keyed 16-bit samples stay whole until they are compared with the key.
    const int sampleBytes = keyed && depth == 16 ? 2 : 1;
    if (sampleBytes == 1) png_set_strip_16(png);
    // Gives samples below 8 bits a byte each without scaling them, which is why grey levels are
    // stretched later with ScaleGrey and palette indexes can be used as they are.
    png_set_packing(png);
    png_set_packswap(png);
    png_set_bgr(png);
    if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
    // All transforms must be requested before this call. The row size and channel count read next
    // then describe the converted output rather than the file's own layout.
    png_read_update_info(png, info);
    const int64_t rowBytes = int64_t(png_get_rowbytes(png, info));
    const int channels = png_get_channels(png, info);
    const int64_t blockBytes = BaseImage_CheckedBytes(rowBytes, height);
    // Both the decoded block and a four-byte-per-pixel copy must fit, so the later products for
    // the widened image need no check of their own.
    if (blockBytes < 0 || BaseImage_CheckedBytes(width, 4, height) < 0) return -1;

    PIXEL_FORMAT& f = image->Format;
    // Pictures that gain a separate alpha byte per pixel on the way to the image. A palette
    // picture is not among them, because its alpha goes into the palette entries.
    const bool widened = keyed || colorType == PNG_COLOR_TYPE_GRAY_ALPHA;
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        PixelFormat_SetPalette(&f);
        png_colorp palette = nullptr;
        int entries = 0;
        png_get_PLTE(png, info, &palette, &entries);
        if (entries > 256) entries = 256;
        for (int i = 0; i < entries; ++i) {
            f.Palette[i][0] = palette[i].blue, f.Palette[i][1] = palette[i].green, f.Palette[i][2] = palette[i].red;
            f.Palette[i][3] = 0;
        }
        if (hasKey) {
            png_bytep alphas = nullptr;
            int alphaCount = 0;
            png_get_tRNS(png, info, &alphas, &alphaCount, nullptr);
            f.AlphaMask = 0xFF000000, f.AlphaShift = 24, f.AlphaWidth = 8, f.AlwaysSetMask = 0;
            // A file may list fewer alphas than colours, and the rest are opaque. With three
            // alphas, entries 0 to 2 take them and entries 3 to 255 get 255.
            for (int i = 0; i < 256; ++i) f.Palette[i][3] = i < alphaCount && alphas != nullptr ? alphas[i] : 255;
        }
    } else if (grey && !hasKey) {
        PixelFormat_SetGrey(&f);
    } else if (rgb && !hasKey) {
        PixelFormat_SetRgb8(&f);
    } else if (channels == 4 && !widened) {
        PixelFormat_SetArgb8(&f);
    } else if (widened) {
        PixelFormat_SetArgb8(&f);
    } else {
        return -1;
    }
    image->Width = int(width);
    image->Height = int(height);
    // A widened picture is described by its final layout, not the decoded one. At 100 pixels wide,
    // a keyed 16-bit RGB row decodes to 600 bytes but the image's pitch is 400.
    image->Pitch = int(widened ? 4 * int64_t(width) : rowBytes);
    if (formatOnly) return 0;

    s->rows = static_cast<uint8_t**>(Memory_Alloc(sizeof(uint8_t*) * height, __FILE__, __LINE__));
    // png_malloc jumps out when memory is short instead of returning null, so only rows is tested
    // below.
    s->block = static_cast<uint8_t*>(png_malloc(png, png_alloc_size_t(blockBytes)));
    if (s->rows == nullptr) return -1;
    for (png_uint_32 y = 0; y < height; ++y) s->rows[y] = s->block + int64_t(y) * rowBytes;
    png_read_image(png, s->rows);
    // The pixels are copied out of libpng's block so that the buffer given to the image comes from
    // Memory_Alloc, like those of the other loaders.
    s->pixels = static_cast<uint8_t*>(Memory_Alloc(size_t(blockBytes), __FILE__, __LINE__));
    if (s->pixels == nullptr) return -1;
    std::memcpy(s->pixels, s->block, size_t(blockBytes));
    png_free(png, s->block);
    s->block = nullptr;
    Memory_Free(s->rows);
    s->rows = nullptr;
    // Reads the chunks after the pixel data and can still jump. An error there fails the whole
    // load, and s->pixels is then freed by the caller.
    png_read_end(png, nullptr);

    if (grey && originalDepth < 8) {
        // Sub-byte grey comes out as raw samples: scaled as the own decoder does.
        for (png_uint_32 y = 0; y < height; ++y) {
            uint8_t* row = s->pixels + int64_t(y) * rowBytes;
            for (png_uint_32 x = 0; x < width; ++x) row[x] = ScaleGrey(row[x], originalDepth);
        }
    }
    if (widened) {
        s->converted = static_cast<uint8_t*>(Memory_Alloc(size_t(4 * int64_t(width) * height), __FILE__, __LINE__));
        if (s->converted == nullptr) return -1;
        png_color_16p key = nullptr;
        // key stays null if libpng has none to give; greyKey is then -1, which no sample equals,
        // and the RGB test fails on the null pointer, so every pixel comes out opaque.
        if (keyed) png_get_tRNS(png, info, nullptr, nullptr, &key);
        // Sub-byte grey keys are scaled as the samples were; 16-bit keys are
        // compared with the whole sample.
        const int greyKey = key != nullptr ? (originalDepth < 8 ? ScaleGrey(key->gray & ((1 << originalDepth) - 1), originalDepth)
                                                                 : key->gray)
                                           : -1;
        const int n = sampleBytes;
        for (png_uint_32 y = 0; y < height; ++y) {
            const uint8_t* in = s->pixels + int64_t(y) * rowBytes;
            uint8_t* out = s->converted + int64_t(y) * 4 * width;
            for (png_uint_32 x = 0; x < width; ++x, out += 4) {
                if (grey) {
                    // Samples are big-endian, so the first byte is the high one and serves as the
                    // 8-bit level. The key is compared at full width: with a key of 0x1234, a
                    // sample of 0x1235 stays opaque although both are stored as 0x12.
                    out[0] = out[1] = out[2] = in[n * x];
                    out[3] = ReadSampleBe(in + n * x, n) == greyKey ? 0 : 255;
                } else if (rgb) {
                    // Blue, green, red after png_set_bgr, each n bytes.
                    const uint8_t* p = in + 3 * n * x;
                    out[0] = p[0], out[1] = p[n], out[2] = p[2 * n];
                    const bool match = key != nullptr && ReadSampleBe(p, n) == key->blue && ReadSampleBe(p + n, n) == key->green &&
                                       ReadSampleBe(p + 2 * n, n) == key->red;
                    out[3] = match ? 0 : 255;
                } else {
                    // Grey with alpha is not keyed, so 16-bit samples were already stripped and
                    // each pixel is exactly two bytes.
                    out[0] = out[1] = out[2] = in[2 * x];
                    out[3] = in[2 * x + 1];
                }
            }
        }
        Memory_Free(s->pixels);
        // The converted buffer takes the place of the decoded one, so both routes share the
        // hand-over below and a single pointer owns the pixels.
        s->pixels = s->converted;
        s->converted = nullptr;
    }
    image->Pixels = s->pixels;
    s->pixels = nullptr;
    return 0;
}

int GuardedLoadPngLib(PngLoadState* s, STREAM_DATA* stream, BASEIMAGE* image, int formatOnly) {
    if (setjmp(png_jmpbuf(s->png)) != 0) return -1;
    return LoadPngLib(s, stream, image, formatOnly);
}

}  // namespace

// Turns down a wrong signature or an oversized chunk before any libpng object exists, then runs
// the guarded load and cleans up on one path. After a failure the image's format and size may
// already be overwritten, but its Pixels pointer is not.
int BaseImage_LoadPngLib(STREAM_DATA* stream, BASEIMAGE* image, int formatOnly) {
    uint8_t signature[8];
    const bool read = Stream_ReadExact(stream, signature, sizeof signature);
    Stream_SeekTo(stream, 0);
    if (!read || std::memcmp(signature, PngSignature, sizeof signature) != 0) return -1;
    if (BaseImage_PngDeclaresOversizedChunk(stream)) return -1;
    auto* s = static_cast<PngLoadState*>(Memory_AllocZeroed(sizeof(PngLoadState), __FILE__, __LINE__));
    if (s == nullptr) return -1;
    s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorJump, PngQuiet);
    if (s->png != nullptr) s->info = png_create_info_struct(s->png);
    const int result = s->png != nullptr && s->info != nullptr ? GuardedLoadPngLib(s, stream, image, formatOnly) : -1;
    // Must precede the destroy call, since png_free needs the live png struct.
    if (s->block != nullptr) png_free(s->png, s->block);
    if (s->png != nullptr) png_destroy_read_struct(&s->png, s->info != nullptr ? &s->info : nullptr, nullptr);
    Memory_Free(s->rows);
    Memory_Free(s->pixels);
    Memory_Free(s->converted);
    Memory_Free(s);
    return result;
}

// ---- TIFF ------------------------------------------------------------------

namespace {

struct TiffClient {
    STREAM_DATA* stream;
    // The stream position at which the data ends, not a length from the current position;
    // TiffStream_Read subtracts the current position from it.
    int64_t totalBytes;
};

tsize_t TiffStream_Read(thandle_t handle, tdata_t buffer, tsize_t size) {
    auto* client = static_cast<TiffClient*>(handle);
    const int64_t position = Stream_TellPosition(client->stream);
    const int64_t left = client->totalBytes - position;
    const int64_t bytes = size < 0 || left <= 0 ? 0 : size < left ? size : left;
    if (bytes == 0) return 0;
    return tsize_t(client->stream->Functions.Read(buffer, 1, size_t(bytes), client->stream->Data));
}
// The client interface wants a write callback even for a file opened for reading; this one reports
// success and stores nothing.
tsize_t TiffStream_Write(thandle_t, tdata_t, tsize_t size) { return size; }
toff_t TiffStream_Seek(thandle_t handle, toff_t offset, int origin) {
    auto* client = static_cast<TiffClient*>(handle);
    const int whence = origin == SEEK_CUR ? 1 : origin == SEEK_END ? 2 : 0;
    client->stream->Functions.Seek(client->stream->Data, int64_t(offset), whence);
    return toff_t(Stream_TellPosition(client->stream));
}
// The stream belongs to the caller, so closing the TIFF leaves it open.
int TiffStream_Close(thandle_t) { return 0; }
toff_t TiffStream_Size(thandle_t handle) { return toff_t(static_cast<TiffClient*>(handle)->totalBytes); }
// Returning 0 says that mapping is unavailable, which makes libtiff use the read and seek
// callbacks.
int TiffStream_Map(thandle_t, tdata_t*, toff_t*) { return 0; }
void TiffStream_Unmap(thandle_t, tdata_t, toff_t) {}

void TiffQuiet(const char*, const char*, va_list) {}

}  // namespace

int BaseImage_LoadTiff(STREAM_DATA* stream, BASEIMAGE* image, int formatOnly) {
    const int64_t start = Stream_TellPosition(stream);
    TiffClient client{stream, start + Stream_BytesLeft(stream)};
    char order[2];
    if (!Stream_ReadExact(stream, order, 2) || !((order[0] == 'I' && order[1] == 'I') || (order[0] == 'M' && order[1] == 'M')))
        return -1;
    Stream_SeekTo(stream, start);
    // The codec's own messages are not wanted.
    TIFFSetErrorHandler(TiffQuiet);
    TIFFSetWarningHandler(TiffQuiet);
    TIFF* tiff = TIFFClientOpen("Read", "r", &client, TiffStream_Read, TiffStream_Write, TiffStream_Seek,
                                TiffStream_Close, TiffStream_Size, TiffStream_Map, TiffStream_Unmap);
    if (tiff == nullptr) return -1;
    uint32_t width = 0, height = 0, rowsPerStrip = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    // Without the tag the picture is taken as one strip. The clamp that follows matters because a
    // huge value is a usual way to say the same, and the strip buffer is sized from this number.
    if (TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) == 0) rowsPerStrip = height;
    if (rowsPerStrip < 1) rowsPerStrip = 1;
    if (rowsPerStrip > height) rowsPerStrip = height;
    const int64_t pixelBytes = BaseImage_CheckedBytes(width, height, 4);
    const int64_t stripBytes = BaseImage_CheckedBytes(width, rowsPerStrip, 4);
    if (width == 0 || height == 0 || pixelBytes < 0 || stripBytes < 0) {
        TIFFClose(tiff);
        return -1;
    }
    // The format is the same whatever the file holds, because TIFFReadRGBAStrip converts its
    // contents to 8-bit RGBA.
    PixelFormat_SetArgb8(&image->Format);
    image->Width = int(width);
    image->Height = int(height);
    image->Pitch = int(4 * width);
    if (formatOnly) {
        TIFFClose(tiff);
        return 0;
    }
    // Plain owning buffers are enough here: libtiff reports errors by return value, so no jump can
    // bypass their destructors.
    OwnedBuffer strip(size_t(stripBytes), __FILE__, __LINE__);
    OwnedBuffer pixels(size_t(pixelBytes), __FILE__, __LINE__);
    if (!strip || !pixels) {
        TIFFClose(tiff);
        return -1;
    }
    // Stepping by rowsPerStrip keeps r on the first row of a strip, as TIFFReadRGBAStrip demands.
    // A height of 100 with 32 rows per strip reads at 0, 32, 64 and 96, and the last strip holds 4
    // rows.
    for (uint32_t r = 0; r < height; r += rowsPerStrip) {
        if (TIFFReadRGBAStrip(tiff, r, reinterpret_cast<uint32_t*>(strip.get())) == 0) {
            TIFFClose(tiff);
            return -1;
        }
        const uint32_t rows = rowsPerStrip < height - r ? rowsPerStrip : height - r;
        for (uint32_t i = 0; i < rows; ++i) {
            const uint8_t* in = strip.get() + int64_t(i) * width * 4;
            // Each strip arrives bottom row first, so rows are turned over within it. For r = 32
            // and 32 rows, i = 0 lands on row 63 and i = 31 on row 32.
            uint8_t* out = pixels.get() + int64_t(r + rows - 1 - i) * width * 4;
            for (uint32_t x = 0; x < width; ++x) {
                // A value of 0x80332211 is red 0x11, green 0x22, blue 0x33 and alpha 0x80, and is
                // stored as the bytes 33 22 11 80.
                const uint32_t v = ReadLe32(in + 4 * x);
                // Red in the low byte: stored as blue, green, red, alpha.
                out[4 * x] = uint8_t(v >> 16), out[4 * x + 1] = uint8_t(v >> 8), out[4 * x + 2] = uint8_t(v);
                out[4 * x + 3] = uint8_t(v >> 24);
            }
        }
    }
    TIFFClose(tiff);
    image->Pixels = pixels.release();
    return 0;
}

// ---- writers ----------------------------------------------------------------

namespace {

// A wide path from the core's two forms.
bool PathOf(const char16_t* path, const char* narrowPath, char16_t (&buffer)[512], const char16_t** out) {
    if (path != nullptr) {
        *out = path;
        return true;
    }
    // The wide path wins when both are given. A converted path lives in the caller's buffer, so
    // the result is valid only as long as that buffer; with neither path, or a failed conversion,
    // the save is refused.
    if (narrowPath == nullptr ||
        String_Convert(narrowPath, -1, File_CharFormat(), buffer, sizeof buffer, CHAR_CODE_UTF16LE) < 0)
        return false;
    *out = buffer;
    return true;
}

struct JpegDest {
    jpeg_destination_mgr manager;
    ReplacingFile* file;
    JOCTET* buffer;
};

// Called by jpeg_start_compress. The buffer comes from the image pool, so the codec releases it
// and the save state does not have to track it.
void JpegDest_Init(j_compress_ptr info) {
    auto* dest = reinterpret_cast<JpegDest*>(info->dest);
    dest->buffer = static_cast<JOCTET*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, JPEG_BUFFER_BYTES));
    dest->manager.next_output_byte = dest->buffer;
    dest->manager.free_in_buffer = JPEG_BUFFER_BYTES;
}
boolean JpegDest_Empty(j_compress_ptr info) {
    auto* dest = reinterpret_cast<JpegDest*>(info->dest);
    // The codec calls this when the buffer is full and expects all of it to be written, whatever
    // free_in_buffer says at that moment.
    dest->file->Write(dest->buffer, JPEG_BUFFER_BYTES);
    dest->manager.next_output_byte = dest->buffer;
    dest->manager.free_in_buffer = JPEG_BUFFER_BYTES;
    return TRUE;
}
void JpegDest_Term(j_compress_ptr info) {
    auto* dest = reinterpret_cast<JpegDest*>(info->dest);
    // Writes the part filled since the last full buffer: with 1000 bytes still free, 3096 are
    // written.
    dest->file->Write(dest->buffer, JPEG_BUFFER_BYTES - dest->manager.free_in_buffer);
}

struct JpegSaveState {
    jpeg_compress_struct info;
    JpegError error;
    JpegDest dest;
    uint8_t* rows;
    JSAMPROW* rowPointers;
};

// Rows of red, green, blue bytes (or with alpha) of a whole image.
uint8_t* MakeRgbRows(BASEIMAGE* image, int channels) {
    const int64_t bytes = BaseImage_CheckedBytes(image->Width, image->Height, channels);
    if (bytes < 0) return nullptr;
    auto* rows = static_cast<uint8_t*>(Memory_Alloc(size_t(bytes), __FILE__, __LINE__));
    if (rows == nullptr) return nullptr;
    uint8_t* out = rows;
    for (int y = 0; y < image->Height; ++y)
        for (int x = 0; x < image->Width; ++x, out += channels) {
            int r = 0, g = 0, b = 0, a = 255;
            // Reading through the image's own pixel accessor lets the writers handle one layout
            // instead of each pixel format. Rows come out packed, which the row pointers in
            // SaveJpeg and SavePng rely on.
            BaseImage_GetPixelRgba(image, x, y, &r, &g, &b, &a);
            out[0] = uint8_t(r), out[1] = uint8_t(g), out[2] = uint8_t(b);
            if (channels == 4) out[3] = uint8_t(a);
        }
    return rows;
}

[[gnu::noinline]] bool SaveJpeg(JpegSaveState* s, ReplacingFile* file, BASEIMAGE* image, int quality) {
    jpeg_compress_struct* info = &s->info;
    jpeg_create_compress(info);
    s->dest.file = file;
    s->dest.manager.init_destination = JpegDest_Init;
    s->dest.manager.empty_output_buffer = JpegDest_Empty;
    s->dest.manager.term_destination = JpegDest_Term;
    // Set after jpeg_create_compress, which clears the struct and would wipe an earlier pointer.
    info->dest = &s->dest.manager;
    info->image_width = JDIMENSION(image->Width);
    info->image_height = JDIMENSION(image->Height);
    // The component count and colour space must be in place before jpeg_set_defaults, which
    // derives its settings from the colour space.
    info->input_components = 3;
    info->in_color_space = JCS_RGB;
    jpeg_set_defaults(info);
    jpeg_set_quality(info, quality, TRUE);
    s->rows = MakeRgbRows(image, 3);
    s->rowPointers = static_cast<JSAMPROW*>(Memory_Alloc(sizeof(JSAMPROW) * size_t(image->Height), __FILE__, __LINE__));
    if (s->rows == nullptr || s->rowPointers == nullptr) return false;
    for (int y = 0; y < image->Height; ++y) s->rowPointers[y] = s->rows + int64_t(y) * 3 * image->Width;
    jpeg_start_compress(info, TRUE);
    // All rows go in with a single call. That works because JpegDest_Empty always returns TRUE, so
    // the codec does not stop partway for lack of output room.
    jpeg_write_scanlines(info, s->rowPointers, JDIMENSION(image->Height));
    jpeg_finish_compress(info);
    return true;
}

bool IsSavable(const BASEIMAGE* image) {
    // Tested at four bytes per pixel, the widest layout MakeRgbRows is asked for, so the
    // three-byte case fits as well.
    return image->Pixels != nullptr && image->Width > 0 && image->Height > 0 &&
           BaseImage_CheckedBytes(image->Width, image->Height, 4) >= 0;
}

bool GuardedSaveJpeg(JpegSaveState* s, ReplacingFile* file, BASEIMAGE* image, int quality) {
    if (setjmp(s->error.jump) != 0) return false;
    return SaveJpeg(s, file, image, quality);
}

}  // namespace

// The path and image are checked before the file is opened, so an image that cannot be saved does
// not touch the target. Codec memory and row buffers are freed before the outcome is decided.
int BaseImage_SaveJpegCore(const char16_t* path, const char* narrowPath, BASEIMAGE* image, int quality) {
    char16_t buffer[512];
    const char16_t* wide = nullptr;
    if (!PathOf(path, narrowPath, buffer, &wide) || !IsSavable(image)) return -1;
    ReplacingFile file;
    if (!file.Open(wide)) return -1;
    auto* s = static_cast<JpegSaveState*>(Memory_AllocZeroed(sizeof(JpegSaveState), __FILE__, __LINE__));
    if (s == nullptr) return -1;
    s->info.err = jpeg_std_error(&s->error.manager);
    s->error.manager.error_exit = JpegError_Exit;
    s->error.manager.output_message = JpegError_Output;
    const bool saved = GuardedSaveJpeg(s, &file, image, quality);
    jpeg_destroy_compress(&s->info);
    Memory_Free(s->rows);
    Memory_Free(s->rowPointers);
    Memory_Free(s);
    // Commit is reached only if the codec finished without a jump; a failed commit also makes the
    // save fail.
    return saved && file.Commit() ? 0 : -1;
}

// The last argument is accepted but has no effect.
int BaseImage_SaveJpeg(const char16_t* path, BASEIMAGE* image, int quality, int) {
    return BaseImage_SaveJpegCore(path, nullptr, image, quality);
}

namespace {

void PngStream_Write(png_structp png, png_bytep data, size_t length) {
    static_cast<ReplacingFile*>(png_get_io_ptr(png))->Write(data, length);
}
// Deliberately empty yet still passed in: with a null flush callback libpng falls back on its own,
// which would treat the ReplacingFile pointer as a FILE.
void PngStream_Flush(png_structp) {}

struct PngSaveState {
    png_structp png;
    png_infop info;
    uint8_t* rows;
    png_bytep* rowPointers;
};

[[gnu::noinline]] bool SavePng(PngSaveState* s, ReplacingFile* file, BASEIMAGE* image, int level) {
    png_set_write_fn(s->png, file, PngStream_Write, PngStream_Flush);
    png_set_filter(s->png, 0, PNG_ALL_FILTERS);
    png_set_compression_level(s->png, level);
    // Alpha is written only if the image's format has alpha bits. The channel count chosen here
    // must agree with the colour type in the header and with the row stride below.
    const bool alpha = image->Format.AlphaWidth != 0;
    const int channels = alpha ? 4 : 3;
    png_set_IHDR(s->png, s->info, png_uint_32(image->Width), png_uint_32(image->Height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(s->png, s->info);
    s->rows = MakeRgbRows(image, channels);
    s->rowPointers = static_cast<png_bytep*>(Memory_Alloc(sizeof(png_bytep) * size_t(image->Height), __FILE__, __LINE__));
    if (s->rows == nullptr || s->rowPointers == nullptr) return false;
    for (int y = 0; y < image->Height; ++y) s->rowPointers[y] = s->rows + int64_t(y) * channels * image->Width;
    png_write_image(s->png, s->rowPointers);
    png_write_end(s->png, nullptr);
    return true;
}

bool GuardedSavePng(PngSaveState* s, ReplacingFile* file, BASEIMAGE* image, int level) {
    // Armed before the first write call, so an error anywhere in SavePng returns here as false and
    // the rows recorded in the state are freed by BaseImage_SavePngCore.
    if (setjmp(png_jmpbuf(s->png)) != 0) return false;
    return SavePng(s, file, image, level);
}

}  // namespace

// Follows the same order as the JPEG save: check, open, encode under the jump point, free, then
// commit. A png or info struct that could not be created counts as a failed save and skips the
// encoder.
int BaseImage_SavePngCore(const char16_t* path, const char* narrowPath, BASEIMAGE* image, int compressionLevel) {
    char16_t buffer[512];
    const char16_t* wide = nullptr;
    if (!PathOf(path, narrowPath, buffer, &wide) || !IsSavable(image)) return -1;
    ReplacingFile file;
    if (!file.Open(wide)) return -1;
    auto* s = static_cast<PngSaveState*>(Memory_AllocZeroed(sizeof(PngSaveState), __FILE__, __LINE__));
    if (s == nullptr) return -1;
    s->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorJump, PngQuiet);
    if (s->png != nullptr) s->info = png_create_info_struct(s->png);
    const bool saved = s->png != nullptr && s->info != nullptr && GuardedSavePng(s, &file, image, compressionLevel);
    if (s->png != nullptr) png_destroy_write_struct(&s->png, s->info != nullptr ? &s->info : nullptr);
    Memory_Free(s->rows);
    Memory_Free(s->rowPointers);
    Memory_Free(s);
    return saved && file.Commit() ? 0 : -1;
}

int BaseImage_SavePng(const char16_t* path, BASEIMAGE* image, int compressionLevel) {
    return BaseImage_SavePngCore(path, nullptr, image, compressionLevel);
}

}  // namespace Tovix
