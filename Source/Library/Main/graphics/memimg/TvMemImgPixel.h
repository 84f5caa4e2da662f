// The software renderer's one pixel kernel. A draw picks a variant once
// (destination depth, blend mode, source kind, blend image, tint, keying and
// the path's alpha-copy rule) from a table of instantiations; the walkers
// below then apply it with no per-pixel branch on the draw state.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "TvMemImg.h"
#include "TvMemImgRow.h"

namespace Tovix::MemImgPixel {

enum SourceKind : int { SOURCE_PALETTE = 0, SOURCE_PLAIN = 1, SOURCE_ALPHA = 2, SOURCE_FLAT = 3 };

constexpr int BLEND_MODES[7] = {0, 1, 2, 3, 4, 10, 11};
// Index of a mode in BLEND_MODES, -1 for modes that draw nothing.
inline int BlendModeIndex(int mode) {
    for (int i = 0; i < 7; ++i)
        if (BLEND_MODES[i] == mode) return i;
    return -1;
}

// Everything a pixel needs besides its own bytes, fixed for one draw.
struct PixelContext {
    const int32_t* ParamRow;    // MemImgParamTable[p]
    const int32_t* DeltaRow;    // MemImgDeltaTable[p] + 256
    const int32_t* TintRow[3];  // rows of the bright colour's blue, green, red
    const uint8_t* Ramp;
    uint32_t P;
    const uint8_t* Palette;
    uint32_t Key;
    uint32_t FlatColor;
};

// One draw's walk: a rectangle, a run table or a scaled rectangle.
struct DrawJob {
    const uint8_t* Source;
    ptrdiff_t SourcePitch;  // row step (negative when mirrored)
    ptrdiff_t SourceStep;   // column step of the scaled walk
    const uint8_t* Blend;
    ptrdiff_t BlendPitch;
    ptrdiff_t BlendStep;
    uint8_t* Dest;
    ptrdiff_t DestPitch;
    int Width, Height;
    const uint8_t* RunTable;
    int32_t HScale, VScale, HStart, VStart;
};

inline uint32_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Store16(uint8_t* p, uint32_t v) {
    const uint16_t w = uint16_t(v);
    std::memcpy(p, &w, 2);
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

inline uint32_t PackedAdd32(uint32_t t, uint32_t d) {
    const uint32_t x = (t & 0xFEFEFFu) + (d & 0xFEFEFFu);
    const uint32_t c = x & 0x1010100u;
    return (c - (c >> 8)) | x | ((t | d) & 0x10100u);
}
inline uint32_t PackedSub32(uint32_t t, uint32_t d) {
    const uint32_t y = (d | 0x1010100u) - (t & 0xFEFEFEFFu);
    const uint32_t k = y & 0x1010100u;
    return (k - (k >> 8)) & y;
}
inline uint32_t PackedAdd16(uint32_t t, uint32_t d) {
    const uint32_t x = (t & 0xF7DEF7DFu) + (d & 0xF7DEF7DFu);
    const uint32_t c = x & 0x08210820u;
    return ((c - (c >> 5)) | x | ((d | t) & 0x08210820u)) & 0xFFFFu;
}
inline uint32_t PackedSub16(uint32_t t, uint32_t d) {
    const uint32_t y = (d | 0x08210820u) - (t & 0xF7DEF7DFu);
    const uint32_t k = y & 0x08210820u;
    return ((k - (k >> 5)) & y) & 0xFFFFu;
}

// floor((d * 256^n + (v - d) * W) / 256^n) in its non-negative form.
template <int N>
inline uint32_t Mix(uint32_t v, uint32_t d, uint32_t w) {
    return (d * ((1u << (8 * N)) - w) + v * w) >> (8 * N);
}

// The three colour channels of an XRGB8888 value (blue, green, red) mixed at
// once: 16-bit lanes for one weight, 32-bit lanes beyond. Same floors as Mix.
template <int N>
inline uint32_t MixChannels(uint32_t v, uint32_t d, uint32_t w) {
    const uint64_t keep = (uint64_t(1) << (8 * N)) - w;
    if constexpr (N == 1) {
        // Red and blue share a word: each product stays below 65536.
        const uint32_t k = uint32_t(keep);
        const uint32_t rb = (((d & 0xFF00FFu) * k + (v & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
        const uint32_t g = (((d & 0xFF00u) * k + (v & 0xFF00u) * w) >> 8) & 0xFF00u;
        return rb | g;
    } else {
        const auto redBlue = [](uint32_t x) { return uint64_t(x & 0xFF) | uint64_t(x & 0xFF0000) << 16; };
        const uint64_t rb = ((redBlue(d) * keep + redBlue(v) * w) >> (8 * N)) & 0xFF000000FFull;
        const uint64_t g = ((uint64_t(d >> 8 & 0xFF) * keep + uint64_t(v >> 8 & 0xFF) * w) >> (8 * N)) & 0xFF;
        return uint32_t(rb & 0xFF) | uint32_t(g << 8) | uint32_t(rb >> 16 & 0xFF0000);
    }
}

// floor(channel * p / 255) for the three channels at once (exact for
// products up to 65025).
inline uint32_t ScaleChannels(uint32_t v, uint32_t p) {
    const uint32_t rb = (v & 0xFF00FFu) * p, g = ((v >> 8) & 0xFFu) * p;
    const uint32_t qrb = ((rb + 0x10001u + ((rb >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
    const uint32_t qg = ((g + 1 + (g >> 8)) >> 8) & 0xFFu;
    return qrb | qg << 8;
}

// Alpha sources drawn untinted in mode 0 without blend image and without
// keying: the unscaled path copies them whole, the scaled path blends.
template <int Bits, int Mode, int Source, bool HasBlend, bool Tinted, bool Keyed, bool CopyUnkeyedAlpha>
struct PixelOp {
    static constexpr bool USES_P = Mode == 1 || Mode == 2 || Mode == 3 || Mode == 10 || Mode == 11;
    static constexpr int DEST_BYTES = Bits / 8;
    static constexpr bool HAS_BLEND = HasBlend;
    static constexpr int SOURCE_BYTES = Source == SOURCE_FLAT      ? 0
                                        : Source == SOURCE_PALETTE ? 1
                                        : Source == SOURCE_ALPHA   ? 4
                                                                   : Bits / 8;

    static inline uint32_t Tint(const PixelContext& c, int channel, uint32_t v) {
        if constexpr (Tinted) return uint32_t(c.TintRow[channel][v]);
        else return v;
    }

    static inline uint32_t TintChannels(const PixelContext& c, uint32_t v) {
        if constexpr (Tinted)
            return uint32_t(c.TintRow[0][v & 255]) | uint32_t(c.TintRow[1][(v >> 8) & 255]) << 8 |
                   uint32_t(c.TintRow[2][(v >> 16) & 255]) << 16;
        else return v;
    }

    // The weights in use: p, the blend-image weight g, the source alpha a.
    template <bool AlphaInF>
    static constexpr int FactorCount() {
        return int(USES_P) + int(HasBlend) + int(AlphaInF);
    }
    template <bool AlphaInF, bool WithP = USES_P>
    static inline uint32_t Weight(const PixelContext& c, uint32_t g, uint32_t a) {
        uint32_t w = 1;
        if constexpr (WithP) w *= c.P;
        if constexpr (HasBlend) w *= g;
        if constexpr (AlphaInF) w *= a;
        return w;
    }

    template <bool AlphaInF>
    static inline void Blend32(const PixelContext& c, uint32_t s, uint32_t a, uint32_t g, uint8_t* dst) {
        constexpr int N = FactorCount<AlphaInF>();
        const uint32_t w = Weight<AlphaInF>(c, g, a);
        if constexpr (Mode == 0 && N == 0) {
            if constexpr (!Tinted) {
                Store32(dst, s);
            } else {
                for (int ch = 0; ch < 3; ++ch) dst[ch] = uint8_t(Tint(c, ch, (s >> (8 * ch)) & 255));
            }
        } else if constexpr (Mode == 2 || Mode == 3) {
            const uint32_t v = TintChannels(c, s & 0xFFFFFF);
            uint32_t t;
            if constexpr (N == 1) {
                t = ScaleChannels(v, c.P);
            } else {
                t = 0;
                for (int ch = 0; ch < 3; ++ch) t |= ((((v >> (8 * ch)) & 255) * w) >> (8 * N)) << (8 * ch);
            }
            const uint32_t d = Load32(dst);
            Store32(dst, Mode == 2 ? PackedAdd32(t, d) : PackedSub32(t, d));
        } else {
            const uint32_t d = Load32(dst);
            uint32_t v = s & 0xFFFFFF;
            if constexpr (Mode == 10) v ^= 0xFFFFFF;
            v = TintChannels(c, v);
            uint32_t out;
            if constexpr (Mode == 4 || Mode == 11) {
                uint32_t m = 0;
                for (int ch = 0; ch < 3; ++ch) {
                    const uint32_t vc = (v >> (8 * ch)) & 255, dc = (d >> (8 * ch)) & 255;
                    m |= (Mode == 4 ? (vc * w * dc) >> (8 * (N + 1)) : (vc * dc) >> 8) << (8 * ch);
                }
                if constexpr (Mode == 4) out = m;
                else out = MixChannels<N>(m, d, w);
            } else {
                out = MixChannels<N>(v, d, w);
            }
            Store32(dst, (d & 0xFF000000u) | out);
        }
    }

    template <bool AlphaInF>
    static inline void Blend16(const PixelContext& c, uint32_t s, uint32_t a, uint32_t g, uint8_t* dst) {
        constexpr int N = FactorCount<AlphaInF>();
        constexpr int SHIFT[3] = {0, 5, 11};  // blue, green, red
        constexpr uint32_t MAX[3] = {31, 63, 31};
        constexpr int WIDTH[3] = {5, 6, 5};
        const uint32_t w = Weight<AlphaInF>(c, g, a);
        if constexpr (Mode == 0 && N == 0) {
            if constexpr (!Tinted) {
                Store16(dst, s);
            } else {
                uint32_t out = 0;
                for (int ch = 0; ch < 3; ++ch) out |= Tint(c, ch, (s >> SHIFT[ch]) & MAX[ch]) << SHIFT[ch];
                Store16(dst, out);
            }
        } else if constexpr (Mode == 2 || Mode == 3) {
            uint32_t t = 0;
            for (int ch = 0; ch < 3; ++ch) {
                const uint32_t sv = (s >> SHIFT[ch]) & MAX[ch];
                // p enters last, through the table; the alpha alone scales
                // before the tint.
                uint32_t x;
                if constexpr (AlphaInF && !HasBlend) x = Tint(c, ch, (sv * a) >> 8);
                else x = (Tint(c, ch, sv) * Weight<AlphaInF, false>(c, g, a)) >> (8 * (N - 1));
                t |= uint32_t(c.ParamRow[x]) << SHIFT[ch];
            }
            const uint32_t d = Load16(dst);
            Store16(dst, Mode == 2 ? PackedAdd16(t, d) : PackedSub16(t, d));
        } else {
            const uint32_t dw = Load16(dst);
            uint32_t out = 0;
            for (int ch = 0; ch < 3; ++ch) {
                const uint32_t sv = (s >> SHIFT[ch]) & MAX[ch];
                const uint32_t d = (dw >> SHIFT[ch]) & MAX[ch];
                uint32_t v = Mode == 10 ? MAX[ch] - sv : sv;
                v = Tint(c, ch, v);
                uint32_t r;
                if constexpr (Mode == 4) {
                    r = (v * d * w) >> (WIDTH[ch] + 8 * N);
                } else {
                    const uint32_t target = Mode == 11 ? (v * d) >> WIDTH[ch] : v;
                    if constexpr (N == 1 && USES_P) r = uint32_t(int32_t(d) + c.DeltaRow[int32_t(target) - int32_t(d)]);
                    else r = Mix<N>(target, d, w);
                    if constexpr (Mode == 11 && AlphaInF && !HasBlend && !Tinted) {
                        // Green keeps five more fraction bits of the product.
                        if (ch == 1) r = (((sv * d) >> 1) * w + 32 * d * (65536 - w)) >> 21;
                    }
                }
                out |= r << SHIFT[ch];
            }
            Store16(dst, out);
        }
    }

    template <bool AlphaInF>
    static inline void Blend(const PixelContext& c, uint32_t s, uint32_t a, uint32_t g, uint8_t* dst) {
        if constexpr (Bits == 32) Blend32<AlphaInF>(c, s, a, g, dst);
        else Blend16<AlphaInF>(c, s, a, g, dst);
    }

    static inline uint32_t Colour(const PixelContext& c, const uint8_t* src) {
        if constexpr (Source == SOURCE_FLAT) return c.FlatColor;
        else if constexpr (Source == SOURCE_PALETTE)
            return Bits == 32 ? Load32(c.Palette + 4 * src[0]) : Load16(c.Palette + 2 * src[0]);
        else if constexpr (Bits == 32) return Load32(src);
        else return Load16(src);
    }
    static inline uint32_t AlphaOf(const uint8_t* src) { return Bits == 32 ? src[3] : src[2]; }
    static inline uint32_t BlendWeight(const PixelContext& c, const uint8_t* blend) {
        if constexpr (HasBlend) return c.Ramp[*blend];
        else return 0;
    }

    // One pixel with every test the variant makes.
    static inline void Draw(const PixelContext& c, const uint8_t* src, const uint8_t* blend, uint8_t* dst) {
        const uint32_t g = BlendWeight(c, blend);
        if constexpr (Source == SOURCE_ALPHA) {
            const uint32_t s = Colour(c, src);
            const uint32_t a = AlphaOf(src);
            if constexpr (Keyed) {
                if (a == 0) return;
                if (a == 255) Blend<false>(c, s, a, g, dst);
                else Blend<true>(c, s, a, g, dst);
            } else if constexpr (CopyUnkeyedAlpha && Mode == 0 && !Tinted && !HasBlend) {
                Blend<false>(c, s, a, g, dst);
            } else {
                Blend<true>(c, s, a, g, dst);
            }
        } else {
            if constexpr (Keyed && Source == SOURCE_PALETTE) {
                if (uint32_t(src[0]) == c.Key) return;
            }
            const uint32_t s = Colour(c, src);
            if constexpr (Keyed && Source == SOURCE_PLAIN && Mode == 0 && !Tinted && !HasBlend) {
                // A keyed copy as a select, so the loop has no branch; a
                // keyed pixel is written back unchanged.
                if constexpr (Bits == 32) Store32(dst, s == c.Key ? Load32(dst) : s);
                else Store16(dst, s == c.Key ? Load16(dst) : s);
                return;
            }
            if constexpr (Keyed && Source == SOURCE_PLAIN) {
                if (s == c.Key) return;
            }
            Blend<false>(c, s, 0, g, dst);
        }
    }

    static constexpr bool KEYED = Keyed;
    // Untinted plain and alpha sources without blend image in the commonest
    // modes have a vector row.
    static constexpr bool HAS_ROW = !Tinted && !HasBlend && (Source == SOURCE_PLAIN || Source == SOURCE_ALPHA) &&
                                    MemImgRow::HAS_ROW<Bits, Mode, Source == SOURCE_ALPHA, Keyed>;

    // Count pixels of a row with unit steps, as Draw would draw them.
    static inline void DrawRow(const PixelContext& c, const uint8_t* src, const uint8_t* blend, uint8_t* dst,
                               int count) {
        int x = 0;
        if constexpr (HAS_ROW) x = MemImgRow::Row<Bits, Mode, Source == SOURCE_ALPHA, Keyed>(c.P, c.Key, src, dst, count);
        for (; x < count; ++x)
            Draw(c, src + x * SOURCE_BYTES, HasBlend ? blend + x : nullptr, dst + x * DEST_BYTES);
    }

    // A whole rectangle at once where the row level draws rectangles; false
    // where the walker goes row by row.
    static inline bool DrawRect(const PixelContext& c, const DrawJob& job) {
        if constexpr (HAS_ROW) {
            const MemImgRow::RowRect rect{job.Source, job.SourcePitch, job.Dest, job.DestPitch, job.Width, job.Height};
            return MemImgRow::Rect<Bits, Mode, Source == SOURCE_ALPHA, Keyed>(c.P, c.Key, rect);
        }
        return false;
    }

    // A pixel of a run the run table marks as drawn: opaque runs take the
    // opaque form, partial-alpha runs the alpha form, with no test.
    template <bool Partial>
    static inline void DrawRunPixel(const PixelContext& c, const uint8_t* src, const uint8_t* blend, uint8_t* dst) {
        const uint32_t g = BlendWeight(c, blend);
        const uint32_t s = Colour(c, src);
        if constexpr (Source == SOURCE_ALPHA && Partial) Blend<true>(c, s, AlphaOf(src), g, dst);
        else Blend<false>(c, s, 0, g, dst);
    }
};

// ---- walkers ----

// The walkers copy the context and the job into locals: the destination
// writes then cannot alias them, and the loops keep them in registers.
template <class Op>
struct RectWalk {
    static void Run(const PixelContext& context, const DrawJob& job) {
        if (Op::DrawRect(context, job)) return;
        const PixelContext c = context;
        const uint8_t* sourceRow = job.Source;
        const uint8_t* blendRow = job.Blend;
        uint8_t* destRow = job.Dest;
        const int width = job.Width, height = job.Height;
        const ptrdiff_t sourcePitch = job.SourcePitch, destPitch = job.DestPitch, blendPitch = job.BlendPitch;
        for (int y = 0; y < height; ++y) {
            Op::DrawRow(c, sourceRow, blendRow, destRow, width);
            sourceRow += sourcePitch;
            destRow += destPitch;
            if constexpr (Op::HAS_BLEND) blendRow += blendPitch;
        }
    }
};

template <class Op>
struct RunTableWalk {
    // Keyed draws with a row treat each pixel as its run class says, so the
    // drawn runs that follow each other, opaque and partial alike, go
    // through the row as one stretch.
    static constexpr bool BY_STRETCH = Op::HAS_ROW && Op::KEYED;

    template <bool Partial>
    static inline void DrawRun(const PixelContext& c, const uint8_t*& s, const uint8_t*& b, uint8_t*& d, int n) {
        for (int i = 0; i < n; ++i) {
            Op::template DrawRunPixel<Partial>(c, s, b, d);
            s += Op::SOURCE_BYTES;
            d += Op::DEST_BYTES;
            if constexpr (Op::HAS_BLEND) ++b;
        }
    }
    // The drawn runs from code up to the next skipped run or the row's end;
    // returns the code after them.
    static inline const uint8_t* DrawStretch(const PixelContext& c, const uint8_t* code, const uint8_t*& s,
                                             uint8_t*& d) {
        int n = 0;
        for (; *code >= MEMIMG_RUN_OPAQUE && *code < MEMIMG_RUN_END; ++code) n += (*code & 63) + 1;
        Op::DrawRow(c, s, nullptr, d, n);
        s += n * Op::SOURCE_BYTES;
        d += n * Op::DEST_BYTES;
        return code;
    }
    static void Run(const PixelContext& c, const DrawJob& job) {
        // Where the level draws whole rectangles, its steps leave a group of
        // transparent pixels for one test, less than reading their codes.
        if constexpr (BY_STRETCH) {
            if (Op::DrawRect(c, job)) return;
        }
        const uint8_t* code = job.RunTable;
        for (int y = 0; y < job.Height; ++y) {
            const uint8_t* s = job.Source + y * job.SourcePitch;
            const uint8_t* b = job.Blend != nullptr ? job.Blend + y * job.BlendPitch : nullptr;
            uint8_t* d = job.Dest + y * job.DestPitch;
            while (*code < MEMIMG_RUN_END) {
                const int n = (*code & 63) + 1;
                if (*code < MEMIMG_RUN_OPAQUE) {
                    s += n * Op::SOURCE_BYTES;
                    d += n * Op::DEST_BYTES;
                    if (b != nullptr) b += n;
                    ++code;
                } else if constexpr (BY_STRETCH) {
                    code = DrawStretch(c, code, s, d);
                } else {
                    if (*code < MEMIMG_RUN_PARTIAL) DrawRun<false>(c, s, b, d, n);
                    else DrawRun<true>(c, s, b, d, n);
                    ++code;
                }
            }
            ++code;
        }
    }
};

// 16.16 stepping: destination column j shows source column
// floor(j * 65536 / HScale), counted in the direction of SourceStep.
template <class Op>
struct StretchWalk {
    static void Run(const PixelContext& c, const DrawJob& job) {
        const uint8_t* sourceRow = job.Source;
        const uint8_t* blendRow = job.Blend;
        uint8_t* destRow = job.Dest;
        int32_t rowAcc = job.VStart;
        for (int y = 0; y < job.Height; ++y) {
            const uint8_t* s = sourceRow;
            const uint8_t* b = blendRow;
            uint8_t* d = destRow;
            int32_t colAcc = job.HStart;
            for (int x = 0;;) {
                Op::Draw(c, s, b, d);
                if (++x == job.Width) break;
                d += Op::DEST_BYTES;
                colAcc -= 0x10000;
                while (colAcc <= 0) {
                    colAcc += job.HScale;
                    s += job.SourceStep;
                    if (b != nullptr) b += job.BlendStep;
                }
            }
            if (y + 1 == job.Height) break;
            destRow += job.DestPitch;
            rowAcc -= 0x10000;
            while (rowAcc <= 0) {
                rowAcc += job.VScale;
                sourceRow += job.SourcePitch;
                if (blendRow != nullptr) blendRow += job.BlendPitch;
            }
        }
    }
};

// A horizontal run of a flat colour (shapes): Width pixels from Dest.
template <class Op>
struct SpanWalk {
    static void Run(const PixelContext& c, const DrawJob& job) {
        uint8_t* d = job.Dest;
        for (int x = 0; x < job.Width; ++x, d += Op::DEST_BYTES) Op::Draw(c, nullptr, nullptr, d);
    }
};

// ---- tables of instantiations ----

using WalkFunction = void (*)(const PixelContext&, const DrawJob&);

// Image variants: index = depth + 2 * (mode + 7 * (source + 3 * (blend + 2 * (tint + 2 * keyed)))).
constexpr int IMAGE_VARIANTS = 2 * 7 * 3 * 2 * 2 * 2;
inline int ImageVariantIndex(int bits, int modeIndex, int source, bool blend, bool tint, bool keyed) {
    return (bits == 32 ? 1 : 0) + 2 * (modeIndex + 7 * (source + 3 * (int(blend) + 2 * (int(tint) + 2 * int(keyed)))));
}

// The kernel variant at index I of ImageVariantIndex.
template <size_t I, bool CopyUnkeyedAlpha>
using ImageVariantOp = PixelOp<I % 2 ? 32 : 16, BLEND_MODES[(I / 2) % 7], int((I / 14) % 3), (I / 42) % 2 != 0,
                               (I / 84) % 2 != 0, (I / 168) % 2 != 0, CopyUnkeyedAlpha>;

template <template <class> class Walk, bool CopyUnkeyedAlpha, size_t I>
constexpr WalkFunction ImageVariant() {
    return &Walk<ImageVariantOp<I, CopyUnkeyedAlpha>>::Run;
}

template <template <class> class Walk, bool CopyUnkeyedAlpha, size_t... I>
constexpr std::array<WalkFunction, sizeof...(I)> ImageVariantTable(std::index_sequence<I...>) {
    return {ImageVariant<Walk, CopyUnkeyedAlpha, I>()...};
}

template <template <class> class Walk, bool CopyUnkeyedAlpha>
inline constexpr std::array<WalkFunction, IMAGE_VARIANTS> IMAGE_WALKS =
    ImageVariantTable<Walk, CopyUnkeyedAlpha>(std::make_index_sequence<IMAGE_VARIANTS>());

// Flat variants (shapes, ovals): untinted plain colour, index = depth + 2 * mode.
template <size_t... I>
constexpr std::array<WalkFunction, sizeof...(I)> FlatVariantTable(std::index_sequence<I...>) {
    return {&SpanWalk<PixelOp<I % 2 ? 32 : 16, BLEND_MODES[I / 2], SOURCE_FLAT, false, false, false, false>>::Run...};
}
inline constexpr std::array<WalkFunction, 14> FLAT_SPANS = FlatVariantTable(std::make_index_sequence<14>());

// ---- per-draw set-up shared by every draw ----

// The clip rectangle, kept inside the destination view.
inline void EffectiveClip(const MEMIMG* destination, int32_t* clip) {
    const int32_t bounds[4] = {0, 0, destination->Width, destination->Height};
    for (int i = 0; i < 4; ++i) clip[i] = MemImgDrawState.ClipRect[i];
    if (clip[2] < clip[0]) clip[2] = clip[0];
    if (clip[3] < clip[1]) clip[3] = clip[1];
    for (int i = 0; i < 4; ++i) {
        const int32_t low = i % 2 == 0 ? bounds[0] : bounds[1];
        const int32_t high = i % 2 == 0 ? bounds[2] : bounds[3];
        if (clip[i] < low) clip[i] = low;
        if (clip[i] > high) clip[i] = high;
    }
}

inline int64_t ClampToInt(int64_t v) { return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v; }

inline uint32_t ClampedParam() {
    const int32_t p = MemImgDrawState.BlendParam;
    return p < 0 ? 0u : p > 255 ? 255u : uint32_t(p);
}

inline bool IsTinted() { return (MemImgDrawState.BrightColor & 0xFFFFFFu) != 0xFFFFFFu; }

inline PixelContext MakeContext(uint32_t p) {
    PixelContext c{};
    c.P = p;
    c.ParamRow = MemImgParamTable[p];
    c.DeltaRow = MemImgDeltaTable[p] + 256;
    const uint32_t bright = MemImgDrawState.BrightColor;
    for (int ch = 0; ch < 3; ++ch) c.TintRow[ch] = MemImgParamTable[(bright >> (8 * ch)) & 255];
    c.Ramp = MemImgDrawState.BlendImageRamp;
    return c;
}

// The mode a draw runs as, after the parameter short cuts; -1 draws nothing.
// Mode 1 at 255 is mode 0; modes 1, 2 and 3 at 0 draw nothing, except mode 3
// for palette sources, which still runs with a weighted source of 0.
inline int EffectiveMode(int mode, uint32_t p, bool paletteSource) {
    if (BlendModeIndex(mode) < 0) return -1;
    if (mode == 1 && p == 255) return 0;
    if ((mode == 1 || mode == 2) && p == 0) return -1;
    if (mode == 3 && p == 0 && !paletteSource) return -1;
    return mode;
}

}  // namespace Tovix::MemImgPixel

namespace Tovix::MemImgPixel {

inline int BytesPerPixel(const MEMIMG_STORE* store) { return store->ColorFormat->BytesPerPixel; }

// Screens and graphs drawn into: plain RGB565 or XRGB8888 images.
inline bool IsDrawTarget(const MEMIMG* image) {
    return MemImg_IsValid(image) && (image->Store->Kind == MEMIMG_KIND_RGB565 || image->Store->Kind == MEMIMG_KIND_XRGB8888) &&
           image->Store->PaletteFlag != 1 && image->Store->AlphaFlag != 1;
}

inline int SourceKindOf(const MEMIMG_STORE* store) {
    if (store->PaletteFlag == 1) return SOURCE_PALETTE;
    return store->AlphaFlag == 1 ? SOURCE_ALPHA : SOURCE_PLAIN;
}

// A blend image is read one byte per source pixel: it must be an 8-bit image
// at least as large as the source.
inline bool IsUsableBlendImage(const MEMIMG* blend, const MEMIMG* source) {
    return MemImg_IsValid(blend) && BytesPerPixel(blend->Store) == 1 && blend->Store->PaletteFlag != 1 &&
           blend->Width >= source->Width && blend->Height >= source->Height;
}

// A flat-colour draw (shapes and ovals), prepared once per call.
struct FlatDraw {
    PixelContext Context;
    WalkFunction Span;
    MEMIMG* Destination;
    int DestBytes;
    int32_t Clip[4];
};

// Tints the colour once (divisor 256), applies the mode short cuts and picks
// the span variant. False when the draw draws nothing.
bool PrepareFlatDraw(MEMIMG* destination, uint32_t color, FlatDraw* draw);

// Row y from column x0 to x1 inclusive; the caller clips.
inline void DrawFlatSpan(const FlatDraw& draw, int y, int x0, int x1) {
    DrawJob job{};
    job.Dest = draw.Destination->Pixels + ptrdiff_t(y) * draw.Destination->Store->Pitch + ptrdiff_t(x0) * draw.DestBytes;
    job.Width = x1 - x0 + 1;
    draw.Span(draw.Context, job);
}

inline bool InsideClip(const FlatDraw& draw, int64_t x, int64_t y) {
    return x >= draw.Clip[0] && x < draw.Clip[2] && y >= draw.Clip[1] && y < draw.Clip[3];
}

inline void PlotFlat(const FlatDraw& draw, int64_t x, int64_t y) {
    if (InsideClip(draw, x, y)) DrawFlatSpan(draw, int(y), int(x), int(x));
}

}  // namespace Tovix::MemImgPixel
