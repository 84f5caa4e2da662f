// The library's own PNG decoder: a PNG held whole in memory is walked chunk
// by chunk where it lies, its image data inflated into one work buffer,
// then unfiltered and converted row by row. Whatever it refuses (other
// streams, interlaced images, unusual headers) is left to the next loader.
#include <emmintrin.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <cstring>

#include "TvBaseImage.h"
#include "TvBaseImageRead.h"

namespace Tovix {

namespace {

constexpr uint32_t ChunkType(const char (&name)[5]) {
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
           uint32_t(uint8_t(name[3]));
}
constexpr uint32_t CHUNK_IHDR = ChunkType("IHDR"), CHUNK_PLTE = ChunkType("PLTE"), CHUNK_TRNS = ChunkType("tRNS"),
                   CHUNK_IDAT = ChunkType("IDAT"), CHUNK_IEND = ChunkType("IEND");
constexpr uint32_t IHDR_BYTES = 13;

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
    size_t position = sizeof PngSignature;
    while (size - position >= 8) {
        const uint32_t length = ReadBe32(data + position);
        const uint32_t type = ReadBe32(data + position + 4);
        if (length > size - position - 8) return false;
        if (!visit(Chunk{type, data + position + 8, length})) return true;
        // The CRC is never read; a last chunk may lack it.
        position += 8 + size_t(length);
        if (size - position < 4) return true;
        position += 4;
    }
    return true;
}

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

bool ReadHeader(const uint8_t* data, size_t size, Header* h) {
    bool refused = false;
    const bool walked = WalkChunks(data, size, [&](const Chunk& c) {
        if (c.type == CHUNK_IHDR) {
            if (h->ihdr != nullptr || c.length != IHDR_BYTES) return refused = true, false;
            h->ihdr = c.data;
        } else if (c.type == CHUNK_PLTE) {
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
    if (h->width == 0 || h->height == 0 || h->width > INT32_MAX || h->height > INT32_MAX) return false;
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

// The transparency key of grey and RGB images, as whole samples (16 bits
// at depth 16: a pixel that differs from the key in its low byte only is
// not the key); tRNS shorter than its colour type needs is ignored.
struct Key {
    bool present = false;
    uint16_t grey = 0, red = 0, green = 0, blue = 0;
};

// tRNS holds 16-bit samples; below depth 16 only the low byte counts.
uint16_t KeySample(const Header& h, const uint8_t* at) {
    return h.depth == 16 ? uint16_t(ReadSampleBe(at, 2)) : at[1];
}

Key KeyOf(const Header& h) {
    Key key;
    if (h.trns == nullptr) return key;
    if (h.colorType == PNG_GREY && h.trnsLength >= 2) {
        key.present = true;
        key.grey = KeySample(h, h.trns);
    } else if (h.colorType == PNG_RGB && h.trnsLength >= 6) {
        key.present = true;
        key.red = KeySample(h, h.trns), key.green = KeySample(h, h.trns + 2), key.blue = KeySample(h, h.trns + 4);
    }
    return key;
}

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
                f->Palette[i][2] = h.plte[3 * i];
                f->Palette[i][1] = h.plte[3 * i + 1];
                f->Palette[i][0] = h.plte[3 * i + 2];
            }
            // A longer tRNS is cut at the palette's size.
            const uint32_t alphas = alpha ? (h.trnsLength < PALETTE_ENTRIES ? h.trnsLength : PALETTE_ENTRIES) : 0;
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

// The image data inflated as the rows are needed, the IDAT chunks taken in
// file order as the inflater asks for input. Inflating into a staging block
// rather than row by row keeps zlib on its fast path, which needs room for
// a whole match in the output.
class RowInflater {
public:
    static constexpr size_t STAGING_BYTES = 32 * 1024;

    RowInflater(const uint8_t* data, size_t size)
        : data_(data), size_(size), staging_(STAGING_BYTES, __FILE__, __LINE__) {}
    RowInflater(const RowInflater&) = delete;
    RowInflater& operator=(const RowInflater&) = delete;
    ~RowInflater() {
        if (started_) inflateEnd(&z_);
    }
    bool Start() { return staging_ && (started_ = inflateInit(&z_) == Z_OK); }
    // Fills `bytes` bytes; false when the data ends or is damaged first.
    bool Read(uint8_t* out, size_t bytes) {
        while (bytes > 0) {
            if (position_in_staging_ == staged_ && !Stage()) return false;
            const size_t take = std::min(bytes, staged_ - position_in_staging_);
            std::memcpy(out, staging_.get() + position_in_staging_, take);
            position_in_staging_ += take;
            out += take;
            bytes -= take;
        }
        return true;
    }
    // True when the compressed stream ends here, with no bytes left over.
    bool EndsHere() {
        if (position_in_staging_ != staged_ || damaged_) return false;
        if (Stage()) return false;
        return ended_ && !damaged_;
    }

private:
    // Inflates the next block into the staging area; false when no byte
    // came out (the stream ended, ran out of data or is damaged).
    bool Stage() {
        position_in_staging_ = staged_ = 0;
        z_.next_out = staging_.get();
        z_.avail_out = uInt(STAGING_BYTES);
        while (z_.avail_out > 0 && !ended_ && !damaged_) {
            if (z_.avail_in == 0 && !NextData()) break;
            const int result = inflate(&z_, Z_NO_FLUSH);
            if (result == Z_STREAM_END) ended_ = true;
            else if (result != Z_OK) damaged_ = true;
        }
        staged_ = STAGING_BYTES - z_.avail_out;
        return staged_ > 0;
    }

    // The next IDAT chunk's data; false at IEND or the end of the image.
    bool NextData() {
        bool found = false;
        const uint8_t* start = data_ + position_;
        WalkChunks(start - sizeof PngSignature, size_ - position_ + sizeof PngSignature, [&](const Chunk& c) {
            position_ = size_t(c.data - data_) + c.length + 4;
            if (c.type == CHUNK_IEND) {
                position_ = size_;
                return false;
            }
            if (c.type != CHUNK_IDAT) return true;
            z_.next_in = const_cast<Bytef*>(c.data);
            z_.avail_in = c.length;
            found = true;
            return false;
        });
        if (position_ > size_) position_ = size_;
        return found;
    }
    const uint8_t* data_;
    size_t size_;
    size_t position_ = sizeof PngSignature;
    OwnedBuffer staging_;
    size_t staged_ = 0, position_in_staging_ = 0;
    z_stream z_{};
    bool started_ = false;
    bool ended_ = false;
    bool damaged_ = false;
};

// The Paeth predictor without branches: a when it is nearest (ties to a),
// else b when nearer than c (ties to b), else c.
inline uint8_t Paeth(int a, int b, int c) {
    int pa = b - c, pb = a - c;
    int pc = pa + pb;
    pa = pa < 0 ? -pa : pa;
    pb = pb < 0 ? -pb : pb;
    pc = pc < 0 ? -pc : pc;
    const int nearer = pb < pa ? b : a;
    const int distance = pb < pa ? pb : pa;
    return uint8_t(pc < distance ? c : nearer);
}

// Paeth rows of 3- and 4-byte pixels: the pixel's bytes are predicted side
// by side in 16-bit lanes (the same choice as Paeth() per byte), so the
// chain from one pixel to the next is one pixel long, not one byte.
inline __m128i LoadPixel(const uint8_t* p, size_t bytes) {
    int32_t v = 0;
    std::memcpy(&v, p, bytes);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), _mm_setzero_si128());
}

inline __m128i AbsoluteLanes(__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }

inline __m128i SelectLanes(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

template <size_t Stride>
void UnfilterPaethPixels(uint8_t* row, const uint8_t* previous, size_t bytes) {
    __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
    for (size_t i = 0; i + Stride <= bytes; i += Stride) {
        const __m128i b = LoadPixel(previous + i, Stride);
        const __m128i towardB = _mm_sub_epi16(b, c), towardA = _mm_sub_epi16(a, c);
        const __m128i pa = AbsoluteLanes(towardB), pb = AbsoluteLanes(towardA);
        const __m128i pc = AbsoluteLanes(_mm_add_epi16(towardB, towardA));
        const __m128i bNearer = _mm_cmplt_epi16(pb, pa);
        const __m128i nearer = SelectLanes(bNearer, b, a);
        const __m128i distance = _mm_min_epi16(pa, pb);
        const __m128i predicted = SelectLanes(_mm_cmplt_epi16(pc, distance), c, nearer);
        int32_t raw = 0;
        std::memcpy(&raw, row + i, Stride);
        const __m128i out = _mm_add_epi8(_mm_cvtsi32_si128(raw), _mm_packus_epi16(predicted, predicted));
        const int32_t value = _mm_cvtsi128_si32(out);
        std::memcpy(row + i, &value, Stride);
        a = _mm_unpacklo_epi8(out, _mm_setzero_si128());
        c = b;
    }
}

// Unfilters one row in place; `previous` is null on the first row. The
// stride is a constant of each instance so the loops compile tight.
template <size_t Stride>
void UnfilterWithStride(int filter, uint8_t* row, const uint8_t* previous, size_t bytes) {
    switch (filter) {
        case 1:
            for (size_t i = Stride; i < bytes; ++i) row[i] = uint8_t(row[i] + row[i - Stride]);
            return;
        case 2:
            if (previous != nullptr)
                for (size_t i = 0; i < bytes; ++i) row[i] = uint8_t(row[i] + previous[i]);
            return;
        case 3:
            if (previous == nullptr) {
                for (size_t i = Stride; i < bytes; ++i) row[i] = uint8_t(row[i] + row[i - Stride] / 2);
                return;
            }
            for (size_t i = 0; i < Stride && i < bytes; ++i) row[i] = uint8_t(row[i] + previous[i] / 2);
            for (size_t i = Stride; i < bytes; ++i) row[i] = uint8_t(row[i] + (row[i - Stride] + previous[i]) / 2);
            return;
        case 4:
            if (previous == nullptr) {
                for (size_t i = Stride; i < bytes; ++i) row[i] = uint8_t(row[i] + row[i - Stride]);
                return;
            }
            if constexpr (Stride == 3 || Stride == 4) {
                UnfilterPaethPixels<Stride>(row, previous, bytes);
                return;
            }
            for (size_t i = 0; i < Stride && i < bytes; ++i) row[i] = uint8_t(row[i] + previous[i]);
            for (size_t i = Stride; i < bytes; ++i)
                row[i] = uint8_t(row[i] + Paeth(row[i - Stride], previous[i], previous[i - Stride]));
            return;
        default: return;
    }
}

void Unfilter(int filter, uint8_t* row, const uint8_t* previous, size_t bytes, size_t stride) {
    switch (stride) {
        case 1: return UnfilterWithStride<1>(filter, row, previous, bytes);
        case 2: return UnfilterWithStride<2>(filter, row, previous, bytes);
        case 3: return UnfilterWithStride<3>(filter, row, previous, bytes);
        case 4: return UnfilterWithStride<4>(filter, row, previous, bytes);
        case 6: return UnfilterWithStride<6>(filter, row, previous, bytes);
        default: return UnfilterWithStride<8>(filter, row, previous, bytes);
    }
}

// Sample x of a row of sub-byte samples, most significant bits first.
int SubByteSample(const uint8_t* row, uint32_t x, int depth) {
    const uint32_t bit = x * uint32_t(depth);
    return (row[bit / 8] >> (8 - depth - int(bit % 8))) & ((1 << depth) - 1);
}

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
                    level = in[x * sample];
                    raw = ReadSampleBe(in + x * sample, sample);
                }
                if (key.present) {
                    out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = uint8_t(level);
                    out[4 * x + 3] = raw == key.grey ? 0 : 255;
                } else {
                    out[x] = uint8_t(level);
                }
            }
            return;
        case PNG_PALETTE:
            if (depth == 8) {
                std::memcpy(out, in, width);
                return;
            }
            for (uint32_t x = 0; x < width; ++x) out[x] = uint8_t(SubByteSample(in, x, depth));
            return;
        case PNG_RGB:
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* p = in + size_t(x) * 3 * sample;
                const uint8_t r = p[0], g = p[sample], b = p[2 * sample];
                if (key.present) {
                    uint8_t* o = out + 4 * size_t(x);
                    o[0] = b, o[1] = g, o[2] = r;
                    const bool match = ReadSampleBe(p, sample) == key.red && ReadSampleBe(p + sample, sample) == key.green &&
                                       ReadSampleBe(p + 2 * sample, sample) == key.blue;
                    o[3] = match ? 0 : 255;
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

int BaseImage_PngDeclaresOversizedChunk(STREAM_DATA* stream) {
    const MEM_STREAM* memory = Stream_AsMemory(stream);
    if (memory == nullptr || memory->Size < sizeof PngSignature ||
        std::memcmp(memory->Data, PngSignature, sizeof PngSignature) != 0)
        return 0;
    const uint8_t* data = memory->Data;
    const size_t size = memory->Size;
    // Unlike the decoder's walk this one reads only the length fields, so a
    // chunk that merely runs past the end (a cut file) stops it quietly.
    for (size_t position = sizeof PngSignature; size - position >= 8;) {
        const uint32_t length = ReadBe32(data + position);
        if (length > size) return 1;
        if (ReadBe32(data + position + 4) == CHUNK_IEND) return 0;
        if (size - position < 12 + size_t(length)) return 0;
        position += 12 + size_t(length);
    }
    return 0;
}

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
    const int64_t rowBytes = (int64_t(h.width) * bitsPerPixel + 7) / 8;
    const int64_t pixelBytes = pitch < 0 ? -1 : BaseImage_CheckedBytes(pitch, h.height);
    const int64_t workBytes = BaseImage_CheckedBytes(1 + rowBytes, h.height);
    if (pixelBytes < 0 || workBytes < 0) return -1;
    image->Width = int32_t(h.width);
    image->Height = int32_t(h.height);
    image->Pitch = int32_t(pitch);
    if (formatOnly) return 0;

    // Two rows of filtered data: the one being read and the one above it.
    OwnedBuffer pixels(size_t(pixelBytes), __FILE__, __LINE__);
    OwnedBuffer rows(2 * size_t(1 + rowBytes), __FILE__, __LINE__);
    RowInflater inflater(data, size);
    if (!pixels || !rows || !inflater.Start()) return -1;
    const size_t stride = bitsPerPixel < 8 ? 1 : size_t(bitsPerPixel / 8);
    uint8_t* row = rows.get();
    uint8_t* above = rows.get() + 1 + rowBytes;
    const uint8_t* previous = nullptr;
    for (uint32_t y = 0; y < h.height; ++y) {
        if (!inflater.Read(row, size_t(1 + rowBytes))) return -1;
        int filter = row[0];
        // Sub-byte rows take an unknown filter as None; whole-byte rows refuse it.
        if (filter > 4) {
            if (h.depth >= 8) return -1;
            filter = 0;
        }
        Unfilter(filter, row + 1, previous, size_t(rowBytes), stride);
        ConvertRow(h, key, row + 1, pixels.get() + size_t(y) * size_t(pitch));
        previous = row + 1;
        std::swap(row, above);
    }
    if (!inflater.EndsHere()) return -1;
    image->Pixels = pixels.release();
    return 0;
}

}  // namespace Tovix
