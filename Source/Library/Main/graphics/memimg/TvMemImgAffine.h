// Textured spans whose source position moves by a fixed step per pixel: the
// walk shared by the rotated draw and the triangles. Positions are 14.18 fixed
// point; a pixel is drawn only while its position lies inside the source, and
// the columns where it does are found once per span, so the loop visits no
// pixel outside the image and tests nothing per pixel but the kernel's own
// key and alpha tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "TvMemImgPixel.h"
#include "TvMemImgRow.h"

namespace Tovix::MemImgPixel {

constexpr int FIXED_SHIFT = 18;
constexpr int64_t FIXED_ONE = int64_t(1) << FIXED_SHIFT;

inline int64_t FloorDivide(int64_t n, int64_t d) {
    const int64_t q = n / d;
    return (n % d != 0 && ((n < 0) != (d < 0))) ? q - 1 : q;
}

// Narrows [*first, *end) to the columns x where 0 <= start + x * step < limit.
inline void KeepInside(int64_t start, int64_t step, int64_t limit, int64_t* first, int64_t* end) {
    if (step == 0) {
        if (start < 0 || start >= limit) *end = *first;
        return;
    }
    int64_t low, high;  // inclusive column bounds
    if (step > 0) {
        low = -FloorDivide(start, step);  // ceil(-start / step)
        high = FloorDivide(limit - 1 - start, step);
    } else {
        low = FloorDivide(start - limit, -step) + 1;
        high = FloorDivide(start, -step);
    }
    if (low > *first) *first = low;
    if (high + 1 < *end) *end = high + 1;
    if (*end < *first) *end = *first;
}

// One span: Count destination pixels from Dest, the first at source position
// (U, V), each next one DU, DV further on.
struct AffineSpan {
    uint8_t* Dest;
    int64_t Count;
    int64_t U, V;
    int64_t DU, DV;
};

// The source and blend image of a textured draw. With row tables, row y of
// the source is SourceRows[y] (and of the blend image BlendRows[y]); without,
// it lies y pitches below the first row.
struct AffineSource {
    const uint8_t* Pixels;
    ptrdiff_t Pitch;
    const uint8_t* Blend;
    ptrdiff_t BlendPitch;
    const uint8_t* const* SourceRows;
    const uint8_t* const* BlendRows;
    int64_t ULimit, VLimit;  // width and height << 18
};

// The pixels of a span gathered per chunk into a small buffer in source
// order, so that variants with a vector row draw them through it several at
// a time (the same per-pixel rule, bit for bit); the rest draw each pixel as
// it is read.
constexpr int AFFINE_CHUNK_PIXELS = 64;

template <class Op, bool RowTables>
struct AffineWalk {
    struct Cursor {
        uint32_t U, V;
        const uint32_t DU, DV;
        const uint8_t* Source(const AffineSource& s) const {
            const uint32_t x = U >> FIXED_SHIFT, y = V >> FIXED_SHIFT;
            const uint8_t* row = RowTables ? s.SourceRows[y] : s.Pixels + ptrdiff_t(y) * s.Pitch;
            return row + ptrdiff_t(x) * Op::SOURCE_BYTES;
        }
        const uint8_t* Blend(const AffineSource& s) const {
            const uint32_t x = U >> FIXED_SHIFT, y = V >> FIXED_SHIFT;
            return (RowTables ? s.BlendRows[y] : s.Blend + ptrdiff_t(y) * s.BlendPitch) + x;
        }
        void Step() {
            U += DU;
            V += DV;
        }
    };

    static void Gathered(const PixelContext& c, const AffineSource& s, Cursor& at, uint8_t* d, int64_t count) {
        alignas(16) uint8_t chunk[AFFINE_CHUNK_PIXELS * Op::SOURCE_BYTES];
        while (count > 0) {
            const int n = count < AFFINE_CHUNK_PIXELS ? int(count) : AFFINE_CHUNK_PIXELS;
            for (int i = 0; i < n; ++i, at.Step())
                std::memcpy(chunk + i * Op::SOURCE_BYTES, at.Source(s), size_t(Op::SOURCE_BYTES));
            Op::DrawRow(c, chunk, nullptr, d, n);
            d += n * Op::DEST_BYTES;
            count -= n;
        }
    }

    static void Run(const PixelContext& context, const AffineSource& source, const AffineSpan& span) {
        int64_t first = 0, end = span.Count;
        KeepInside(span.U, span.DU, source.ULimit, &first, &end);
        KeepInside(span.V, span.DV, source.VLimit, &first, &end);
        if (first >= end) return;
        const PixelContext c = context;
        const AffineSource s = source;
        // Inside the span both positions lie in [0, limit), below 2^32, so
        // they step exactly modulo 2^32.
        Cursor at{uint32_t(span.U + first * span.DU), uint32_t(span.V + first * span.DV), uint32_t(span.DU),
                  uint32_t(span.DV)};
        uint8_t* d = span.Dest + first * Op::DEST_BYTES;
        if constexpr (Op::HAS_ROW) {
            if (MemImgRow::RowLevelInUse != MemImgRow::ROWS_PLAIN) return Gathered(c, s, at, d, end - first);
        }
        for (int64_t n = end - first; n > 0; --n, at.Step(), d += Op::DEST_BYTES)
            Op::Draw(c, at.Source(s), Op::HAS_BLEND ? at.Blend(s) : nullptr, d);
    }
};

using AffineFunction = void (*)(const PixelContext&, const AffineSource&, const AffineSpan&);

template <bool RowTables, size_t... I>
constexpr std::array<AffineFunction, sizeof...(I)> AffineVariantTable(std::index_sequence<I...>) {
    return {&AffineWalk<ImageVariantOp<I, false>, RowTables>::Run...};
}

// Indexed by ImageVariantIndex. Unkeyed alpha sources blend by their alpha in
// every mode: neither draw copies them whole.
template <bool RowTables>
inline constexpr std::array<AffineFunction, IMAGE_VARIANTS> AFFINE_SPANS =
    AffineVariantTable<RowTables>(std::make_index_sequence<IMAGE_VARIANTS>());

}  // namespace Tovix::MemImgPixel
