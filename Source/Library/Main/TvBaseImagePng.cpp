// The library's own PNG decoder: a PNG held whole in memory is walked chunk
// by chunk where it lies, its image data inflated into one work buffer,
// then unfiltered and converted row by row. Whatever it refuses (other
// streams, interlaced images, unusual headers) is left to the next loader.
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "TvBaseImage.h"
#include "TvBaseImageRead.h"

namespace Tovix {

namespace {

// The eight bytes every PNG starts with. BaseImage_LoadPngDirect compares them before any walk,
// and WalkChunks steps over them.
constexpr uint8_t PngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
// Packs four letters with the first in the top byte, so "IHDR" becomes 0x49484452, the value the
// type field gives when read as a big-endian number. The uint8_t casts keep a negative char from
// spreading its sign bits into the other letters.
constexpr uint32_t ChunkType(const char (&name)[5]) {
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
           uint32_t(uint8_t(name[3]));
}
constexpr uint32_t CHUNK_IHDR = ChunkType("IHDR"), CHUNK_PLTE = ChunkType("PLTE"), CHUNK_TRNS = ChunkType("tRNS"),
                   CHUNK_IDAT = ChunkType("IDAT"), CHUNK_IEND = ChunkType("IEND");
constexpr uint32_t IHDR_BYTES = 13;
constexpr int PALETTE_ENTRIES = 256;

// The values are those of the colour type byte in IHDR, so they must not be renumbered. ReadHeader
// refuses the ones not listed, such as 1 and 5.
enum PNG_COLOR_TYPE { PNG_GREY = 0, PNG_RGB = 2, PNG_PALETTE = 3, PNG_GREY_ALPHA = 4, PNG_RGBA = 6 };

struct Chunk {
    uint32_t type;
    const uint8_t* data;
    uint32_t length;
};

// Walks the chunks from the signature on; false for a chunk whose data runs
// past the end of the image. `visit` returns false to stop the walk.
template <typename Visit>
bool WalkChunks(const uint8_t* data, size_t size, Visit visit) {
    // The caller must pass at least the eight signature bytes: the subtractions below are unsigned
    // and would wrap on a shorter buffer. With a 13-byte IHDR first, the next chunk starts at 8 +
    // 8 + 13 + 4 = 33.
    size_t position = sizeof PngSignature;
    while (size - position >= 8) {
        const uint32_t length = ReadBe32(data + position);
        const uint32_t type = ReadBe32(data + position + 4);
        // Compared with what is left rather than added to position, so a huge length cannot
        // overflow the sum.
        if (length > size - position - 8) return false;
        // A stop asked for by the visitor also returns true. A visitor that stops because of an
        // error has to record that itself, as ReadHeader does with its flag.
        if (!visit(Chunk{type, data + position + 8, length})) return true;
        // The CRC is never read; a last chunk may lack it.
        position += 8 + size_t(length);
        if (size - position < 4) return true;
        position += 4;
    }
    return true;
}

// What one walk over the chunks collects. The pointers lead into the caller's PNG bytes and own
// nothing, so those bytes must outlive the record.
struct Header {
    const uint8_t* ihdr = nullptr;
    const uint8_t* plte = nullptr;
    uint32_t plteLength = 0;
    const uint8_t* trns = nullptr;
    uint32_t trnsLength = 0;
    bool hasData = false;
    uint32_t width = 0, height = 0;
    int depth = 0, colorType = 0;
    int channels = 0;
};

// Gathers the chunks first and judges them afterwards, because the checks on depth and palette
// need IHDR and PLTE together. On true, the dimensions are from 1 to INT32_MAX, and the depth is
// one that ConvertRow handles for the colour type.
bool ReadHeader(const uint8_t* data, size_t size, Header* h) {
    bool refused = false;
    const bool walked = WalkChunks(data, size, [&](const Chunk& c) {
        if (c.type == CHUNK_IHDR) {
            // The comma expression sets the flag and returns false to end the walk. Without the
            // flag this would look like a normal stop at IEND.
            if (h->ihdr != nullptr || c.length != IHDR_BYTES) return refused = true, false;
            h->ihdr = c.data;
        } else if (c.type == CHUNK_PLTE) {
            // At most 256 whole entries, so the copy in SetupFormat stays inside Palette. Bytes
            // left over after the last whole entry are not used.
            if (h->plte != nullptr || c.length / 3 > PALETTE_ENTRIES) return refused = true, false;
            h->plte = c.data;
            h->plteLength = c.length;
        } else if (c.type == CHUNK_TRNS) {
            h->trns = c.data;
            h->trnsLength = c.length;
        } else if (c.type == CHUNK_IDAT) {
            h->hasData = true;
        } else if (c.type == CHUNK_IEND) {
            return false;
        }
        return true;
    });
    if (!walked || refused || h->ihdr == nullptr || !h->hasData) return false;
    h->width = ReadBe32(h->ihdr);
    h->height = ReadBe32(h->ihdr + 4);
    h->depth = h->ihdr[8];
    h->colorType = h->ihdr[9];
    // The upper limit is there because BASEIMAGE keeps its width and height as int32_t.
    if (h->width == 0 || h->height == 0 || h->width > INT32_MAX || h->height > INT32_MAX) return false;
    // Compression method, filter method and interlace method. Only 0 is taken for each, so the
    // image data is one zlib stream of rows from top to bottom.
    if (h->ihdr[10] != 0 || h->ihdr[11] != 0 || h->ihdr[12] != 0) return false;
    const int d = h->depth;
    switch (h->colorType) {
        case PNG_GREY: h->channels = 1; return d == 1 || d == 2 || d == 4 || d == 8 || d == 16;
        case PNG_RGB: h->channels = 3; return d == 8 || d == 16;
        case PNG_PALETTE:
            h->channels = 1;
            return (d == 1 || d == 2 || d == 4 || d == 8) && h->plte != nullptr && h->plteLength >= 3;
        case PNG_GREY_ALPHA: h->channels = 2; return d == 8 || d == 16;
        case PNG_RGBA: h->channels = 4; return d == 8 || d == 16;
        default: return false;
    }
}

// The transparency key of grey and RGB images; tRNS shorter than its colour
// type needs is ignored.
struct Key {
    bool present = false;
    uint8_t grey = 0, red = 0, green = 0, blue = 0;
};

Key KeyOf(const Header& h) {
    Key key;
    // tRNS stores each colour sample in two bytes, high byte first. 16-bit images are reduced to
    // their high byte, so the key uses byte 0; at lower depths the value sits in byte 1. For 8-bit
    // RGB, the bytes 0, 255, 0, 128, 0, 0 give red 255, green 128, blue 0.
    const int high = h.depth == 16 ? 0 : 1;
    if (h.trns == nullptr) return key;
    if (h.colorType == PNG_GREY && h.trnsLength >= 2) {
        key.present = true;
        key.grey = h.trns[high];
    } else if (h.colorType == PNG_RGB && h.trnsLength >= 6) {
        key.present = true;
        key.red = h.trns[high], key.green = h.trns[2 + high], key.blue = h.trns[4 + high];
    }
    return key;
}

// The format and byte count chosen here must agree with what ConvertRow writes for the same header
// and key. A present key turns grey and RGB into four-byte pixels, since the match is stored as
// alpha.
void SetupFormat(const Header& h, const Key& key, PIXEL_FORMAT* f, int* bytesPerPixel) {
    switch (h.colorType) {
        case PNG_GREY:
            if (key.present) {
                PixelFormat_SetArgb8(f);
                *bytesPerPixel = 4;
            } else {
                PixelFormat_SetGrey(f);
                *bytesPerPixel = 1;
            }
            return;
        case PNG_RGB:
            if (key.present) {
                PixelFormat_SetArgb8(f);
                *bytesPerPixel = 4;
            } else {
                PixelFormat_SetRgb8(f);
                *bytesPerPixel = 3;
            }
            return;
        case PNG_PALETTE: {
            const bool alpha = h.trns != nullptr;
            PixelFormat_SetPal8(f, alpha ? 1 : 0);
            const int entries = int(h.plteLength / 3);
            for (int i = 0; i < entries; ++i) {
                // PNG entries run red, green, blue, while Palette holds blue first, so the outer
                // two are swapped.
                f->Palette[i][2] = h.plte[3 * i];
                f->Palette[i][1] = h.plte[3 * i + 1];
                f->Palette[i][0] = h.plte[3 * i + 2];
            }
            // A longer tRNS is cut at the palette's size.
            const uint32_t alphas = alpha ? (h.trnsLength < PALETTE_ENTRIES ? h.trnsLength : PALETTE_ENTRIES) : 0;
            // Entries past the end of tRNS keep the fourth byte that PixelFormat_SetPal8 left
            // there.
            for (uint32_t i = 0; i < alphas; ++i) f->Palette[i][3] = h.trns[i];
            f->MaxPaletteIndex = entries - 1;
            *bytesPerPixel = 1;
            return;
        }
        default:
            PixelFormat_SetArgb8(f);
            *bytesPerPixel = 4;
            return;
    }
}

// Inflates all IDAT chunks as one zlib stream: `z` keeps its state and output position between
// chunks, so the data may be split at any byte. Succeeds only if the stream ends having produced
// exactly outBytes, so both shorter and longer data fail.
bool Inflate(const uint8_t* data, size_t size, uint8_t* out, size_t outBytes) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_out = out;
    z.avail_out = uInt(outBytes);
    int result = Z_OK;
    WalkChunks(data, size, [&](const Chunk& c) {
        if (c.type == CHUNK_IEND) return false;
        if (c.type != CHUNK_IDAT) return true;
        z.next_in = const_cast<Bytef*>(c.data);
        z.avail_in = c.length;
        result = inflate(&z, Z_NO_FLUSH);
        // Z_STREAM_END stops the walk too, so IDAT chunks after the end of the stream are not
        // read.
        return result == Z_OK;
    });
    const bool complete = result == Z_STREAM_END && z.total_out == outBytes;
    inflateEnd(&z);
    return complete;
}

// Picks the neighbour (a left, b above, c above left) closest to a + b - c; the three distances
// are simplified forms of that. Ties go to a, then b. For a = 10, b = 20, c = 15 the distances are
// 5, 5 and 0, so c is returned.
uint8_t Paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc) return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// Unfilters one row in place; `previous` is null on the first row. False
// for an unknown filter type.
bool Unfilter(int filter, uint8_t* row, const uint8_t* previous, size_t bytes, size_t stride) {
    switch (filter) {
        case 0: return true;
        case 1:
            // Runs forward because row[i - stride] must already be restored. The first pixel has
            // no left neighbour and stays as it is. Sums wrap modulo 256, as the filter requires.
            for (size_t i = stride; i < bytes; ++i) row[i] = uint8_t(row[i] + row[i - stride]);
            return true;
        case 2:
            if (previous != nullptr)
                for (size_t i = 0; i < bytes; ++i) row[i] = uint8_t(row[i] + previous[i]);
            return true;
        case 3:
            for (size_t i = 0; i < bytes; ++i) {
                const int a = i >= stride ? row[i - stride] : 0, b = previous != nullptr ? previous[i] : 0;
                // The sum is taken in int, so it does not wrap before halving: 200 and 100 give
                // 150.
                row[i] = uint8_t(row[i] + (a + b) / 2);
            }
            return true;
        case 4:
            for (size_t i = 0; i < bytes; ++i) {
                const int a = i >= stride ? row[i - stride] : 0, b = previous != nullptr ? previous[i] : 0;
                const int c = previous != nullptr && i >= stride ? previous[i - stride] : 0;
                row[i] = uint8_t(row[i] + Paeth(a, b, c));
            }
            return true;
        default: return false;
    }
}

// Sample x of a row of sub-byte samples, most significant bits first.
int SubByteSample(const uint8_t* row, uint32_t x, int depth) {
    // For depth 2 and x = 5, bit is 10: byte 1, shifted right by 8 - 2 - 2 = 4 and masked with 3.
    const uint32_t bit = x * uint32_t(depth);
    return (row[bit / 8] >> (8 - depth - int(bit % 8))) & ((1 << depth) - 1);
}

// The factor that stretches the largest sample of a depth to 255: 1 * 255, 3 * 85, 15 * 17.
int GreyScale(int depth) { return depth == 1 ? 255 : depth == 2 ? 85 : depth == 4 ? 17 : 1; }

// Converts one unfiltered row into output pixels.
void ConvertRow(const Header& h, const Key& key, const uint8_t* in, uint8_t* out) {
    const uint32_t width = h.width;
    const int depth = h.depth;
    const int sample = depth == 16 ? 2 : 1;  // bytes per sample; the high byte comes first
    switch (h.colorType) {
        case PNG_GREY:
            for (uint32_t x = 0; x < width; ++x) {
                int raw, level;
                if (depth < 8) {
                    raw = SubByteSample(in, x, depth);
                    level = raw * GreyScale(depth);
                } else {
                    raw = level = in[x * sample];
                }
                if (key.present) {
                    out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = uint8_t(level);
                    // Compares the unscaled sample, because the key is stored unscaled. At depth 4
                    // with key 7, a sample of 7 is written as level 119 with alpha 0.
                    out[4 * x + 3] = raw == key.grey ? 0 : 255;
                } else {
                    out[x] = uint8_t(level);
                }
            }
            return;
        case PNG_PALETTE:
            // Indices are copied without scaling, unlike grey levels, since they select palette
            // entries.
            for (uint32_t x = 0; x < width; ++x) out[x] = uint8_t(depth < 8 ? SubByteSample(in, x, depth) : in[x]);
            return;
        case PNG_RGB:
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* p = in + size_t(x) * 3 * sample;
                // Steps of `sample` land on the first byte of each channel, which at 16 bits is
                // the high one.
                const uint8_t r = p[0], g = p[sample], b = p[2 * sample];
                if (key.present) {
                    uint8_t* o = out + 4 * size_t(x);
                    o[0] = b, o[1] = g, o[2] = r;
                    o[3] = r == key.red && g == key.green && b == key.blue ? 0 : 255;
                } else {
                    uint8_t* o = out + 3 * size_t(x);
                    o[0] = b, o[1] = g, o[2] = r;
                }
            }
            return;
        case PNG_GREY_ALPHA:
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* p = in + size_t(x) * 2 * sample;
                uint8_t* o = out + 4 * size_t(x);
                o[0] = o[1] = o[2] = p[0];
                o[3] = p[sample];
            }
            return;
        default:
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* p = in + size_t(x) * 4 * sample;
                uint8_t* o = out + 4 * size_t(x);
                o[0] = p[2 * sample], o[1] = p[sample], o[2] = p[0], o[3] = p[3 * sample];
            }
            return;
    }
}

}  // namespace

// Returns 0 on success and -1 on refusal. The format and size fields of `image` may already be
// changed when -1 is returned; Pixels is set only on full success.
int BaseImage_LoadPngDirect(STREAM_DATA* stream, BASEIMAGE* image, int formatOnly) {
    const MEM_STREAM* memory = Stream_AsMemory(stream);
    if (memory == nullptr || memory->Size < sizeof PngSignature ||
        std::memcmp(memory->Data, PngSignature, sizeof PngSignature) != 0)
        return -1;
    const uint8_t* data = memory->Data;
    const size_t size = memory->Size;
    Header h;
    if (!ReadHeader(data, size, &h)) return -1;
    const Key key = KeyOf(h);
    int bytesPerPixel = 0;
    SetupFormat(h, key, &image->Format, &bytesPerPixel);
    const int64_t pitch = BaseImage_CheckedBytes(h.width, bytesPerPixel);
    const int bitsPerPixel = h.channels * h.depth;
    // Rounds up to whole bytes, as PNG rows start on a byte boundary: 10 pixels of 1 bit take (10
    // + 7) / 8 = 2 bytes.
    const int64_t rowBytes = (int64_t(h.width) * bitsPerPixel + 7) / 8;
    const int64_t pixelBytes = pitch < 0 ? -1 : BaseImage_CheckedBytes(pitch, h.height);
    // The extra byte in each row holds its filter type.
    const int64_t workBytes = BaseImage_CheckedBytes(1 + rowBytes, h.height);
    if (pixelBytes < 0 || workBytes < 0) return -1;
    image->Width = int32_t(h.width);
    image->Height = int32_t(h.height);
    image->Pitch = int32_t(pitch);
    // The header alone settles format, size and pitch, so this mode inflates nothing and leaves
    // Pixels untouched.
    if (formatOnly) return 0;

    OwnedBuffer pixels(size_t(pixelBytes), __FILE__, __LINE__);
    OwnedBuffer work(size_t(workBytes), __FILE__, __LINE__);
    if (!pixels || !work || !Inflate(data, size, work.get(), size_t(workBytes))) return -1;
    // The distance back to the same byte of the pixel on the left. Pixels smaller than a byte use
    // 1, as PNG filters work on bytes.
    const size_t stride = bitsPerPixel < 8 ? 1 : size_t(bitsPerPixel / 8);
    const uint8_t* previous = nullptr;
    for (uint32_t y = 0; y < h.height; ++y) {
        uint8_t* row = work.get() + size_t(y) * size_t(1 + rowBytes);
        int filter = row[0];
        // Sub-byte rows take an unknown filter as None; whole-byte rows refuse it.
        if (filter > 4) {
            if (h.depth >= 8) return -1;
            filter = 0;
        }
        // The result needs no check, since filter is at most 4 here. Rows must go top to bottom:
        // `previous` has to point at a row that is already unfiltered.
        Unfilter(filter, row + 1, previous, size_t(rowBytes), stride);
        ConvertRow(h, key, row + 1, pixels.get() + size_t(y) * size_t(pitch));
        previous = row + 1;
    }
    image->Pixels = pixels.release();
    return 0;
}

}  // namespace Tovix
