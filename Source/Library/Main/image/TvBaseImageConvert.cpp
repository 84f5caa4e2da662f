// The any-format pixel copy: a path is chosen once per call (row copies,
// the direct paths of common format pairs, or the general rule that reads
// every pixel through its masks), then the rows run without per-pixel
// decisions on the format.
#include <cstring>

#include "TvBaseImage.h"

namespace Tovix {

namespace {

// One channel of a packed pixel value. The mask is in place, so mask >> shift is the channel's
// largest value, which Adapt and the wide and float writers divide by. A width of 0 means the
// format lacks the channel and must be tested before any such division.
struct Channel {
    uint32_t mask;
    int shift, width;
};

Channel RedOf(const PIXEL_FORMAT* f) { return {f->RedMask, f->RedShift, f->RedWidth}; }
Channel GreenOf(const PIXEL_FORMAT* f) { return {f->GreenMask, f->GreenShift, f->GreenWidth}; }
Channel BlueOf(const PIXEL_FORMAT* f) { return {f->BlueMask, f->BlueShift, f->BlueWidth}; }
Channel AlphaOf(const PIXEL_FORMAT* f) { return {f->AlphaMask, f->AlphaShift, f->AlphaWidth}; }

// Tells formats stored as separate channels from those described by bit masks. Both fields must be
// nonzero; the two kinds take different pixel sizes and different paths throughout.
bool IsChannelFormat(const PIXEL_FORMAT* f) { return f->ChannelCount != 0 && f->ChannelBits != 0; }
// 16-bit integer channels. Half floats also have 16 bits per channel, so IsFloat has to rule them
// out here.
bool IsWideFormat(const PIXEL_FORMAT* f) { return IsChannelFormat(f) && !f->IsFloat && f->ChannelBits == 16; }
// A count of 0 accepts any number of channels; otherwise the count must match exactly.
bool IsByteChannelFormat(const PIXEL_FORMAT* f, int count) {
    return IsChannelFormat(f) && !f->IsFloat && f->ChannelBits == 8 && (count == 0 || f->ChannelCount == count);
}

// Assembles the value byte by byte, lowest byte first, so the pointer needs no alignment and the
// host's byte order plays no part. Sizes other than 8, 24 and 32 read two bytes, which WriteValue
// and WrittenBytes match.
uint32_t ReadValue(const uint8_t* p, int bits) {
    switch (bits) {
        case 8: return p[0];
        case 24: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        case 32: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        default: return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    }
}

// Mirror of ReadValue. The size tests keep it from touching bytes past the pixel: a 24-bit pixel
// writes three bytes and leaves the first byte of its neighbour alone.
void WriteValue(uint8_t* p, int bits, uint32_t value) {
    p[0] = uint8_t(value);
    if (bits != 8) p[1] = uint8_t(value >> 8);
    if (bits == 24 || bits == 32) p[2] = uint8_t(value >> 16);
    if (bits == 32) p[3] = uint8_t(value >> 24);
}

// Must agree with the byte counts of ReadValue and WriteValue, because the row loops step by this
// number.
int WrittenBytes(int bits) { return bits == 8 ? 1 : bits == 24 ? 3 : bits == 32 ? 4 : 2; }

// Masking the index with 255 keeps the lookup inside a 256-entry table. Byte 0 of an entry becomes
// the lowest byte of the value, the layout the source format's masks are then applied to.
uint32_t PaletteEntry(const PIXEL_FORMAT* f, uint32_t index) {
    const uint8_t* e = f->Palette[index & 255];
    return uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16 | uint32_t(e[3]) << 24;
}

// Moves one channel from its place in a packed value to the destination's width, returned
// unshifted. Narrowing drops low bits. Widening shifts up and fills the new bits in proportion, so
// that full stays full: 5 to 8 bits turns 31 into 248 + 31*7/31 = 255, and 16 into 128 + 16*7/31 =
// 131.
uint32_t Adapt(uint32_t value, Channel from, Channel to) {
    // Without this a missing channel would reach the widening branch and divide by a zero mask.
    if (from.width == 0) return 0;
    const uint32_t v = (value & from.mask) >> from.shift;
    if (to.width < from.width) return v >> (from.width - to.width);
    if (to.width > from.width) {
        const int k = to.width - from.width;
        return (v << k) + v * ((1u << k) - 1) / (from.mask >> from.shift);
    }
    return v;
}

// Palettes are not compared, so for 8-bit formats equal masks do not mean equal colours.
bool SameMasks(const PIXEL_FORMAT* a, const PIXEL_FORMAT* b) {
    return a->ColorBits == b->ColorBits && a->RedMask == b->RedMask && a->GreenMask == b->GreenMask &&
           a->BlueMask == b->BlueMask && a->AlphaMask == b->AlphaMask;
}

// An exact match including alpha: passing 0 for a demands a format without an alpha mask.
// HasRgbMasks below leaves alpha open, so swapping one for the other changes which pairs take a
// direct path.
bool HasMasks(const PIXEL_FORMAT* f, int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return !IsChannelFormat(f) && f->ColorBits == bits && f->RedMask == r && f->GreenMask == g &&
           f->BlueMask == b && f->AlphaMask == a;
}
bool HasRgbMasks(const PIXEL_FORMAT* f, int bits, uint32_t r, uint32_t g, uint32_t b) {
    return !IsChannelFormat(f) && f->ColorBits == bits && f->RedMask == r && f->GreenMask == g &&
           f->BlueMask == b;
}
// Accepts either byte order, with or without an alpha mask.
bool IsXrgbOrXbgr32(const PIXEL_FORMAT* f) {
    return HasRgbMasks(f, 32, 0xFF0000, 0xFF00, 0xFF) || HasRgbMasks(f, 32, 0xFF, 0xFF00, 0xFF0000);
}

// One call's rectangle, as row pointers.
struct Rows {
    // Both pointers already stand at the rectangle's first pixel, so rows and columns count from
    // 0.
    const uint8_t* source;
    int sourcePitch;
    uint8_t* dest;
    int destPitch;
    int width, height;
    // Widening y before the multiplication keeps the offset of a far row from overflowing int, and
    // a negative pitch walks upwards through memory.
    const uint8_t* SourceRow(int y) const { return source + ptrdiff_t(y) * sourcePitch; }
    uint8_t* DestRow(int y) const { return dest + ptrdiff_t(y) * destPitch; }
};

// Runs a callback over the rectangle, left to right and top to bottom. The callback takes the
// destination first and the source second; both are byte pointers, so swapping them would go
// unnoticed except for const.
template <typename PixelFunction>
void ForEachPixel(const Rows& rows, int sourceBytes, int destBytes, PixelFunction pixel) {
    for (int y = 0; y < rows.height; ++y) {
        const uint8_t* s = rows.SourceRow(y);
        uint8_t* d = rows.DestRow(y);
        for (int x = 0; x < rows.width; ++x) pixel(d + x * destBytes, s + x * sourceBytes);
    }
}

// Using memmove lets a source row and its destination row share bytes.
void CopyRows(const Rows& rows, int bytesPerPixel) {
    for (int y = 0; y < rows.height; ++y)
        std::memmove(rows.DestRow(y), rows.SourceRow(y), size_t(rows.width) * bytesPerPixel);
}

// ---- direct paths -------------------------------------------------------

uint32_t Read16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
void Write16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Write32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
// Channels of 0..255 placed into a 32-bit destination of XRGB or XBGR masks.
uint32_t Place32(const PIXEL_FORMAT* d, uint32_t r, uint32_t g, uint32_t b, uint32_t fourth) {
    // The fourth value goes to the top byte whatever the alpha mask says, so it also fills the
    // unused byte of formats without alpha. Nothing is masked here: each channel must already fit
    // in 8 bits or it spills into its neighbour.
    return r << d->RedShift | g << d->GreenShift | b << d->BlueShift | fourth << 24;
}

// The rows of the direct-path table whose output differs from the general
// rule's (the others are left to it). True when the pair had a path.
bool RunDirectPath(const Rows& rows, const PIXEL_FORMAT* s, const PIXEL_FORMAT* d) {
    const bool dest555NoAlpha = HasMasks(d, 16, 0x7C00, 0x3E0, 0x1F, 0);
    const bool destArgbOrAbgr = HasMasks(d, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000) ||
                                HasMasks(d, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
    // Channels of 8-bit formats.
    if (IsByteChannelFormat(s, 1) && IsByteChannelFormat(d, 1)) return CopyRows(rows, 1), true;
    if (IsByteChannelFormat(s, 2) && IsByteChannelFormat(d, 2)) return CopyRows(rows, 2), true;
    // The single channel is repeated into both destination channels.
    if (IsByteChannelFormat(s, 1) && IsByteChannelFormat(d, 2)) {
        ForEachPixel(rows, 1, 2, [](uint8_t* o, const uint8_t* i) { o[0] = o[1] = i[0]; });
        return true;
    }
    // All four bytes get the same value, the fourth included, so XRGB and XBGR need no separate
    // handling.
    if (IsByteChannelFormat(s, 1) && IsXrgbOrXbgr32(d)) {
        ForEachPixel(rows, 1, 4, [](uint8_t* o, const uint8_t* i) { o[0] = o[1] = o[2] = o[3] = i[0]; });
        return true;
    }
    // The first channel lands in bytes 0 and 2, the second in bytes 1 and 3. The pattern is the
    // same for both 32-bit orders.
    if (IsByteChannelFormat(s, 2) && IsXrgbOrXbgr32(d)) {
        ForEachPixel(rows, 2, 4, [](uint8_t* o, const uint8_t* i) {
            o[0] = o[2] = i[0];
            o[1] = o[3] = i[1];
        });
        return true;
    }
    // Any other pair with a channel format has no path. Past this point both formats are described
    // by masks or a palette.
    if (IsChannelFormat(s) || IsChannelFormat(d)) return false;

    // Palette and 24-bit sources into 5-5-5 without alpha: bit 15 stays 0.
    if (dest555NoAlpha && (s->ColorBits == 8 || HasRgbMasks(s, 24, 0xFF0000, 0xFF00, 0xFF) ||
                           HasMasks(s, 32, 0xFF0000, 0xFF00, 0xFF, 0) || HasMasks(s, 32, 0xFF, 0xFF00, 0xFF0000, 0))) {
        // One byte per pixel marks a palette source, whose entry is looked up first. Either way
        // the source format's own masks then pick out the channels, and these must be 8 bits wide
        // for the shifts by 3 to fit.
        const int bytes = s->ColorBits / 8;
        ForEachPixel(rows, bytes, 2, [s, bytes](uint8_t* o, const uint8_t* i) {
            const uint32_t v = bytes == 1 ? PaletteEntry(s, i[0]) : ReadValue(i, s->ColorBits);
            const uint32_t r = (v & s->RedMask) >> s->RedShift, g = (v & s->GreenMask) >> s->GreenShift,
                           b = (v & s->BlueMask) >> s->BlueShift;
            // Channels 255, 128 and 8 become 31, 16 and 1, packed as 0x7C00 | 0x200 | 1 = 0x7E01.
            Write16(o, (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
        });
        return true;
    }
    // 24-bit with red in the low byte into 5-5-5: bit 15 set.
    if (HasRgbMasks(s, 24, 0xFF, 0xFF00, 0xFF0000) &&
        (HasMasks(d, 16, 0x7C00, 0x3E0, 0x1F, 0x8000) || dest555NoAlpha)) {
        // Byte 0 is red here, so it goes to the top field. Bit 15 is set even when the destination
        // has no alpha mask, unlike the path above, so the two cannot be merged.
        ForEachPixel(rows, 3, 2, [](uint8_t* o, const uint8_t* i) {
            Write16(o, 0x8000 | (i[0] >> 3) << 10 | (i[1] >> 3) << 5 | i[2] >> 3);
        });
        return true;
    }
    // 24-bit either order into 32-bit XRGB or XBGR: fourth byte 255.
    if ((HasRgbMasks(s, 24, 0xFF0000, 0xFF00, 0xFF) || HasRgbMasks(s, 24, 0xFF, 0xFF00, 0xFF0000)) &&
        IsXrgbOrXbgr32(d)) {
        // Green is the middle byte in both source orders and can be taken directly; red and blue
        // go through the masks because they change places.
        ForEachPixel(rows, 3, 4, [s, d](uint8_t* o, const uint8_t* i) {
            const uint32_t v = ReadValue(i, 24);
            Write32(o, Place32(d, (v & s->RedMask) >> s->RedShift, (v >> 8) & 255,
                               (v & s->BlueMask) >> s->BlueShift, 255));
        });
        return true;
    }
    // ARGB into XRGB masks without alpha: the fourth byte keeps the alpha.
    if (HasMasks(s, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000) && HasMasks(d, 32, 0xFF0000, 0xFF00, 0xFF, 0)) {
        CopyRows(rows, 4);
        return true;
    }
    // XBGR without alpha into XRGB masks: exchanged, fourth byte 255.
    if (HasMasks(s, 32, 0xFF, 0xFF00, 0xFF0000, 0) && HasRgbMasks(d, 32, 0xFF0000, 0xFF00, 0xFF) &&
        (d->AlphaMask == 0 || d->AlphaMask == 0xFF000000)) {
        // The three channels are read into locals before the first write, so the exchange still
        // works when source and destination are the same pixel.
        ForEachPixel(rows, 4, 4, [](uint8_t* o, const uint8_t* i) {
            const uint8_t r = i[0], g = i[1], b = i[2];
            o[0] = b, o[1] = g, o[2] = r, o[3] = 255;
        });
        return true;
    }
    // 5-bit channels shifted up by 3 with zero low bits.
    if (HasMasks(s, 16, 0x7C00, 0x3E0, 0x1F, 0x8000) && HasMasks(d, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000)) {
        // The shifts of 3, 11 and 19 each combine the lift by 3 with the channel's byte position.
        // 0xFC00, full red with its alpha bit, gives 0xFF0000F8: red ends at 248, where Adapt
        // would give 255.
        ForEachPixel(rows, 2, 4, [](uint8_t* o, const uint8_t* i) {
            const uint32_t v = Read16(i);
            Write32(o, ((v >> 10) & 31) << 3 | ((v >> 5) & 31) << 11 | (v & 31) << 19 |
                           ((v & 0x8000) != 0 ? 0xFF000000u : 0));
        });
        return true;
    }
    if (HasMasks(s, 16, 0x7C00, 0x3E0, 0x1F, 0)) {
        if (HasMasks(d, 16, 0xF800, 0x7E0, 0x1F, 0)) {
            ForEachPixel(rows, 2, 2, [](uint8_t* o, const uint8_t* i) {
                const uint32_t v = Read16(i), g = (v >> 5) & 31;
                // The sixth green bit repeats the lowest of the five, so 1 becomes 3, 16 becomes
                // 32 and 31 becomes 63. Adapt would turn 1 into 2, which is why this pair is not
                // left to the general rule.
                Write16(o, ((v >> 10) & 31) << 11 | (2 * g + (g & 1)) << 5 | (v & 31));
            });
            return true;
        }
        // The source has no alpha, so the pixels come out opaque with 255 in the fourth byte.
        if (destArgbOrAbgr) {
            ForEachPixel(rows, 2, 4, [d](uint8_t* o, const uint8_t* i) {
                const uint32_t v = Read16(i);
                Write32(o, Place32(d, ((v >> 10) & 31) << 3, ((v >> 5) & 31) << 3, (v & 31) << 3, 255));
            });
            return true;
        }
    }
    if (HasMasks(s, 16, 0xF800, 0x7E0, 0x1F, 0)) {
        // Widens 5-6-5 to 8-bit channels with zero low bits, so white becomes 248, 252, 248.
        // Shared by the 24-bit and 32-bit destinations below.
        auto expand = [](uint32_t v, uint32_t* r, uint32_t* g, uint32_t* b) {
            *r = ((v >> 11) & 31) << 3, *g = ((v >> 5) & 63) << 2, *b = (v & 31) << 3;
        };
        if (HasMasks(d, 24, 0xFF0000, 0xFF00, 0xFF, 0)) {
            ForEachPixel(rows, 2, 3, [expand](uint8_t* o, const uint8_t* i) {
                uint32_t r, g, b;
                expand(Read16(i), &r, &g, &b);
                // Blue goes first because the destination's blue mask covers the lowest byte.
                o[0] = uint8_t(b), o[1] = uint8_t(g), o[2] = uint8_t(r);
            });
            return true;
        }
        if (HasMasks(d, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000) || HasMasks(d, 32, 0xFF0000, 0xFF00, 0xFF, 0)) {
            // The two accepted destinations differ in the fourth byte: 255 where there is an alpha
            // mask, 0 where there is none.
            const uint32_t fourth = d->AlphaMask != 0 ? 255 : 0;
            ForEachPixel(rows, 2, 4, [expand, d, fourth](uint8_t* o, const uint8_t* i) {
                uint32_t r, g, b;
                expand(Read16(i), &r, &g, &b);
                Write32(o, Place32(d, r, g, b, fourth));
            });
            return true;
        }
        if (dest555NoAlpha) {
            ForEachPixel(rows, 2, 2, [](uint8_t* o, const uint8_t* i) {
                const uint32_t v = Read16(i);
                // Shifting by 6 instead of 5 drops green's lowest bit, so 6-bit greens 62 and 63
                // both become 31. Bit 15 stays 0.
                Write16(o, ((v >> 11) & 31) << 10 | ((v >> 6) & 31) << 5 | (v & 31));
            });
            return true;
        }
    }
    // A 5-5-5 layout whose unused bit is bit 0, so every field sits one bit higher than in the
    // 0x7C00 layout.
    if (HasMasks(s, 16, 0xF800, 0x7C0, 0x3E, 0)) {
        if (HasMasks(d, 16, 0xF800, 0x7E0, 0x1F, 0)) {
            ForEachPixel(rows, 2, 2, [](uint8_t* o, const uint8_t* i) {
                const uint32_t v = Read16(i);
                // Red is already in place. Green keeps its five bits with a zero sixth bit, so 31
                // becomes 62 here, not 63 as in the path from 0x7C00 sources. The unused bit 0 is
                // shifted out before blue is taken.
                Write16(o, (v & 0xF800) | ((v >> 6) & 31) << 6 | ((v >> 1) & 31));
            });
            return true;
        }
        if (HasMasks(d, 16, 0x7C00, 0x3E0, 0x1F, 0x8000) || dest555NoAlpha) {
            // One shift moves all three fields to their 0x7C00 positions and pushes the unused bit
            // out. Bit 15 is then set, also for the destination without an alpha mask.
            ForEachPixel(rows, 2, 2, [](uint8_t* o, const uint8_t* i) { Write16(o, Read16(i) >> 1 | 0x8000); });
            return true;
        }
        if (destArgbOrAbgr) {
            ForEachPixel(rows, 2, 4, [d](uint8_t* o, const uint8_t* i) {
                const uint32_t v = Read16(i);
                Write32(o, Place32(d, ((v >> 11) & 31) << 3, ((v >> 6) & 31) << 3, ((v >> 1) & 31) << 3, 255));
            });
            return true;
        }
    }
    // No row has been written when this is reached, so the caller can go on to the general rule.
    return false;
}

// The keyed rows of the direct-path table whose output differs from the
// general rule's: palette entries compared as whole 32-bit values, 16-bit
// sources compared at their own precision and shifted up with zero low bits.
bool RunKeyedDirectPath(const Rows& rows, const PIXEL_FORMAT* s, const PIXEL_FORMAT* d, uint32_t key) {
    // The key arrives as 0xRRGGBB with a zero top byte, in the caller's colour order and not in
    // either format's layout.
    const uint32_t kr = (key >> 16) & 255, kg = (key >> 8) & 255, kb = key & 255;
    const bool destA555 = HasMasks(d, 16, 0x7C00, 0x3E0, 0x1F, 0x8000);
    const bool destR5G5B5A1 = HasMasks(d, 16, 0xF800, 0x7C0, 0x3E, 1);
    const bool destArgbOrAbgr = HasMasks(d, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000) ||
                                HasMasks(d, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
    // Writes one pixel of either 16-bit layout with alpha. A keyed pixel loses its alpha bit, bit
    // 15 or bit 0, but keeps its colour. Any layout other than destA555 is taken as R5G5B5A1, so
    // callers must have tested for one of the two.
    auto write16 = [destA555](uint8_t* o, uint32_t r5, uint32_t g5, uint32_t b5, bool keyed) {
        Write16(o, destA555 ? (keyed ? 0 : 0x8000) | r5 << 10 | g5 << 5 | b5 : r5 << 11 | g5 << 6 | b5 << 1 | (keyed ? 0 : 1));
    };
    if (!IsChannelFormat(s) && s->ColorBits == 8 && (destA555 || destArgbOrAbgr)) {
        ForEachPixel(rows, 1, destA555 ? 2 : 4, [=](uint8_t* o, const uint8_t* i) {
            const uint32_t entry = PaletteEntry(s, i[0]);
            // The fourth byte of the entry takes part in the comparison. As the key's top byte is
            // 0, an entry of the right colour with a nonzero fourth byte is not keyed.
            const bool keyed = entry == key;
            const uint32_t r = (entry >> 16) & 255, g = (entry >> 8) & 255, b = entry & 255;
            if (destA555)
                Write16(o, (keyed ? 0 : 0x8000) | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
            else
                Write32(o, Place32(d, r, g, b, keyed ? 0 : 255));
        });
        return true;
    }
    if (HasMasks(s, 16, 0xF800, 0x7E0, 0x1F, 0)) {
        if (destA555 || destR5G5B5A1) {
            // The key is cut to five bits per channel, and the source's green loses its low bit
            // before the comparison. A key green of 128 becomes 16, which both 6-bit greens 32 and
            // 33 match.
            const uint32_t key555 = (kr >> 3) << 10 | (kg >> 3) << 5 | kb >> 3;
            ForEachPixel(rows, 2, 2, [=](uint8_t* o, const uint8_t* i) {
                const uint32_t v = Read16(i), r = (v >> 11) & 31, g = (v >> 6) & 31, b = v & 31;
                write16(o, r, g, b, (r << 10 | g << 5 | b) == key555);
            });
            return true;
        }
        if (destArgbOrAbgr) {
            // For 32-bit destinations the key keeps six green bits and is compared with the whole
            // source value, so neighbouring greens stay distinct here.
            const uint32_t key565 = (kr >> 3) << 11 | (kg >> 2) << 5 | kb >> 3;
            ForEachPixel(rows, 2, 4, [=](uint8_t* o, const uint8_t* i) {
                const uint32_t v = Read16(i);
                Write32(o, Place32(d, ((v >> 11) & 31) << 3, ((v >> 5) & 63) << 2, (v & 31) << 3, v == key565 ? 0 : 255));
            });
            return true;
        }
    }
    // The source's alpha mask is left open; bit 15 is cleared from each pixel below, so it can
    // neither spoil the match with the key nor leak into red.
    if (HasRgbMasks(s, 16, 0x7C00, 0x3E0, 0x1F)) {
        const uint32_t key555 = (kr >> 3) << 10 | (kg >> 3) << 5 | kb >> 3;
        if (destA555 || destR5G5B5A1) {
            ForEachPixel(rows, 2, 2, [=](uint8_t* o, const uint8_t* i) {
                const uint32_t v = Read16(i) & 0x7FFF;
                write16(o, v >> 10, (v >> 5) & 31, v & 31, v == key555);
            });
            return true;
        }
        if (destArgbOrAbgr) {
            ForEachPixel(rows, 2, 4, [=](uint8_t* o, const uint8_t* i) {
                const uint32_t v = Read16(i) & 0x7FFF;
                Write32(o, Place32(d, (v >> 10) << 3, ((v >> 5) & 31) << 3, (v & 31) << 3, v == key555 ? 0 : 255));
            });
            return true;
        }
    }
    return false;
}

// ---- the general rule ---------------------------------------------------

const PIXEL_FORMAT& Argb8() {
    // Built on the first call and kept for the program's life, so the rule may hold a pointer to
    // it. C++ makes this initialisation happen once even with several threads.
    static const PIXEL_FORMAT format = [] {
        PIXEL_FORMAT f{};
        PixelFormat_SetArgb8(&f);
        return f;
    }();
    return format;
}

// One pixel as read: the value the channel masks apply to (palette entries
// resolved, float and 16-bit channels brought to 32-bit ARGB), plus the
// channels themselves for float and 16-bit destinations.
struct ReadPixel {
    // Filled for every source, while the two arrays below are filled just for their own kind.
    // Check the stored source format before reading them, as they are otherwise uninitialised.
    uint32_t value;
    float floats[4];     // float sources
    uint32_t wide[4];    // 16-bit channel sources
};

// Channels the format lacks read as 1.0, so a one-channel source gives full green, blue and alpha.
float ReadFloatChannel(const uint8_t* p, const PIXEL_FORMAT* f, int index) {
    if (index >= f->ChannelCount) return 1.0f;
    if (f->ChannelBits == 16) return Half_ToFloat(uint16_t(Read16(p + 2 * index)));
    float v;
    // Copying the bytes avoids an aligned float read from a pixel address that may not be aligned.
    std::memcpy(&v, p + 4 * index, 4);
    return v;
}

// Clamps to 0..1 and truncates, so 0.5 becomes 127. A NaN fails both comparisons and gives 0,
// which keeps it away from the undefined conversion to an integer.
uint32_t FloatToByte(float x) {
    if (x > 1.0f) return 255;
    if (x > 0.0f) return uint32_t(x * 255.0f);
    return 0;
}

// Brings any source pixel to one packed value that MaskDestValue can take apart with masks. Float
// and 16-bit sources also keep their full precision in the arrays, so that conversions between
// such formats do not pass through 8 bits.
void ReadSource(const PIXEL_FORMAT* f, const uint8_t* p, ReadPixel* out) {
    if (f->IsFloat) {
        uint32_t c[4];
        for (int i = 0; i < 4; ++i) {
            out->floats[i] = ReadFloatChannel(p, f, i);
            c[i] = FloatToByte(out->floats[i]);
        }
        out->value = c[3] << 24 | c[0] << 16 | c[1] << 8 | c[2];
        return;
    }
    if (IsWideFormat(f)) {
        uint32_t c[4];
        for (int i = 0; i < 4; ++i) {
            // A missing channel counts as full, the integer counterpart of the 1.0 used for
            // floats.
            out->wide[i] = i < f->ChannelCount ? Read16(p + 2 * i) : 0xFFFF;
            c[i] = out->wide[i] >> 8;
        }
        out->value = c[3] << 24 | c[0] << 16 | c[1] << 8 | c[2];
        return;
    }
    const uint32_t v = ReadValue(p, f->ColorBits);
    // For 8-bit formats the value read is an index. Replacing it by its entry here lets the later
    // code treat palette sources like any masked format.
    out->value = f->ColorBits == 8 ? PaletteEntry(f, v) : v;
}

// Everything about one call that stays the same from pixel to pixel. BaseImage_ConvertBlit fills
// it before the rows run.
struct GeneralRule {
    // Differs from sourceStored for float and 16-bit sources: the bytes are read by sourceStored,
    // but the packed value then follows the masks of Argb8.
    const PIXEL_FORMAT* source;  // the format the channel masks of `value` follow
    const PIXEL_FORMAT* sourceStored;
    const PIXEL_FORMAT* dest;
    const PIXEL_FORMAT* alphaFormat;
    bool useKey, alphaFromImage, alphaOnly, redIsAlpha;
    // The key is held in the source's own layout and compared under keyRgbMask. fullAlpha is the
    // destination's largest alpha, not yet shifted into place.
    uint32_t keyRgb, keyRgbMask, fullAlpha;
};

// Takes the most precise form of the pixel available, then stores as many channels as the
// destination has. Keys, alpha images and the other alpha flags are not consulted.
void WriteFloatDest(const GeneralRule& g, const ReadPixel& px, uint8_t* o) {
    float c[4];
    const PIXEL_FORMAT* s = g.sourceStored;
    if (s->IsFloat) {
        for (int i = 0; i < 4; ++i) c[i] = px.floats[i];
    } else if (IsWideFormat(s)) {
        for (int i = 0; i < 4; ++i) c[i] = float(px.wide[i]) / 65535.0f;
    } else {
        // Masked channels are divided by their largest value, so 31 of 31 gives 1.0 at any width.
        // An absent channel becomes 1.0, and the width test also prevents a division by zero.
        const Channel channels[4] = {RedOf(g.source), GreenOf(g.source), BlueOf(g.source), AlphaOf(g.source)};
        for (int i = 0; i < 4; ++i)
            c[i] = channels[i].width == 0 ? 1.0f
                                          : float((px.value & channels[i].mask) >> channels[i].shift) /
                                                float(channels[i].mask >> channels[i].shift);
    }
    for (int i = 0; i < g.dest->ChannelCount && i < 4; ++i) {
        if (g.dest->ChannelBits == 16) {
            Write16(o + 2 * i, Float_ToHalf(c[i]));
        } else {
            std::memcpy(o + 4 * i, &c[i], 4);
        }
    }
}

// Integer counterpart of WriteFloatDest, with the same choice of source form and the same full
// value for absent channels.
void WriteWideDest(const GeneralRule& g, const ReadPixel& px, uint8_t* o) {
    const PIXEL_FORMAT* s = g.sourceStored;
    for (int i = 0; i < g.dest->ChannelCount && i < 4; ++i) {
        uint32_t v;
        if (s->IsFloat) {
            const float x = px.floats[i];
            v = x > 1.0f ? 0xFFFF : x > 0.0f ? uint32_t(x * 65535.0f) : 0;
        } else if (IsWideFormat(s)) {
            v = px.wide[i];
        } else {
            const Channel channels[4] = {RedOf(g.source), GreenOf(g.source), BlueOf(g.source), AlphaOf(g.source)};
            const Channel c = channels[i];
            // Scales to the full 16-bit range: an 8-bit 128 gives 128 * 65535 / 255 = 32896, and
            // 255 gives 65535.
            v = c.width == 0 ? 0xFFFF : ((px.value & c.mask) >> c.shift) * 65535u / (c.mask >> c.shift);
        }
        Write16(o + 2 * i, v & 0xFFFF);
    }
}

// Builds the destination value from the packed source value. The first alpha source that applies
// wins: the key, red as alpha, the alpha image, the source's own alpha, then full alpha.
uint32_t MaskDestValue(const GeneralRule& g, uint32_t v, const uint8_t* alphaPixel) {
    const PIXEL_FORMAT* s = g.source;
    const PIXEL_FORMAT* d = g.dest;
    uint32_t r = Adapt(v, RedOf(s), RedOf(d));
    uint32_t gr = Adapt(v, GreenOf(s), GreenOf(d));
    uint32_t b = Adapt(v, BlueOf(s), BlueOf(d));
    uint32_t a;
    if (g.useKey) {
        // A keyed pixel gets zero alpha while its colour is still converted and written.
        a = (v & g.keyRgbMask) == g.keyRgb ? 0 : g.fullAlpha;
    } else if (g.redIsAlpha) {
        a = (v & s->RedMask) >> s->RedShift;
    } else if (g.alphaFromImage) {
        ReadPixel ap;
        ReadSource(g.alphaFormat, alphaPixel, &ap);
        // ReadSource has already turned float and 16-bit alpha pixels into packed ARGB, so their
        // masks must come from Argb8 and not from the stored format.
        const PIXEL_FORMAT* af = g.alphaFormat->IsFloat || IsWideFormat(g.alphaFormat) ? &Argb8() : g.alphaFormat;
        // The alpha image's red channel supplies the alpha, scaled to the destination's alpha
        // width.
        a = Adapt(ap.value, RedOf(af), AlphaOf(d));
    } else if (s->AlphaWidth != 0) {
        a = Adapt(v, AlphaOf(s), AlphaOf(d));
    } else {
        a = g.fullAlpha;
    }
    // Without an alpha field the alpha value has no place of its own, and shifting it in would
    // alter the colour bits.
    if (d->AlphaWidth == 0) a = 0;
    // The colour channels are overwritten with zero, not preserved from the destination.
    if (g.alphaOnly) r = gr = b = 0;
    uint32_t out = a << d->AlphaShift | b << d->BlueShift | gr << d->GreenShift | r << d->RedShift;
    if (d->ColorBits != 8 && d->ColorBits != 24) out |= d->AlwaysSetMask;
    return out;
}

// Walks source, destination and, when present, alpha rows in step. A null alphaBase is valid only
// if the rule does not have alphaFromImage set, since MaskDestValue reads the alpha pixel on that
// flag without testing the pointer.
int RunGeneralRule(const Rows& rows, const GeneralRule& g, const uint8_t* alphaBase, int alphaPitch) {
    const PIXEL_FORMAT* s = g.sourceStored;
    const PIXEL_FORMAT* d = g.dest;
    const int sourceBytes = IsChannelFormat(s) ? s->BytesPerPixel : WrittenBytes(s->ColorBits);
    const int destBytes = IsChannelFormat(d) ? d->BytesPerPixel : WrittenBytes(d->ColorBits);
    const int alphaBytes = alphaBase != nullptr ? (IsChannelFormat(g.alphaFormat) ? g.alphaFormat->BytesPerPixel
                                                                                   : WrittenBytes(g.alphaFormat->ColorBits))
                                                : 0;
    for (int y = 0; y < rows.height; ++y) {
        const uint8_t* sr = rows.SourceRow(y);
        uint8_t* dr = rows.DestRow(y);
        const uint8_t* ar = alphaBase != nullptr ? alphaBase + ptrdiff_t(y) * alphaPitch : nullptr;
        for (int x = 0; x < rows.width; ++x) {
            ReadPixel px;
            ReadSource(s, sr + x * sourceBytes, &px);
            uint8_t* o = dr + x * destBytes;
            if (d->IsFloat) {
                WriteFloatDest(g, px, o);
            } else if (IsWideFormat(d)) {
                WriteWideDest(g, px, o);
            } else {
                WriteValue(o, d->ColorBits, MaskDestValue(g, px.value, ar != nullptr ? ar + x * alphaBytes : nullptr));
            }
        }
    }
    return 0;
}

// Packed 4-bit indices from an 8-bit source at an even x: right pixel high.
int PackNibbles(const Rows& rows) {
    for (int y = 0; y < rows.height; ++y) {
        const uint8_t* s = rows.SourceRow(y);
        uint8_t* d = rows.DestRow(y);
        int x = 0;
        // Two indices share a byte: 3 followed by 10 is stored as 0xA3. Just the low four bits of
        // each index survive.
        for (; x + 1 < rows.width; x += 2) d[x / 2] = uint8_t((s[x + 1] & 15) << 4 | (s[x] & 15));
        if (x < rows.width) d[x / 2] = s[x];
    }
    return 0;
}

}  // namespace

// Writes all three outputs in every case: the clamped 0..255 channels, or zeros together with a
// result of -1 when the channel size is neither 16 nor 32 bits. Colour channels the format lacks
// come out as 255.
int ColorCode_FloatPixelToRgb(const PIXEL_FORMAT* format, const void* pixel, int* r, int* g, int* b) {
    int* out[3] = {r, g, b};
    const bool known = format->ChannelBits == 16 || format->ChannelBits == 32;
    for (int i = 0; i < 3; ++i) {
        *out[i] = known ? int(FloatToByte(ReadFloatChannel(static_cast<const uint8_t*>(pixel), format, i))) : 0;
    }
    return known ? 0 : -1;
}

// Returns the pixel as 0xFFRRGGBB. Whatever alpha the pixel holds is read and discarded. Formats
// that are neither float nor 16 or 32 bits per pixel give opaque black.
uint32_t ColorCode_ReadOpaqueRgb(const PIXEL_FORMAT* format, const void* pixel) {
    int red = 0, green = 0, blue = 0, alpha = 0;
    if (format->IsFloat) {
        ColorCode_FloatPixelToRgb(format, pixel, &red, &green, &blue);
    } else if (format->ColorBits == 16 || format->ColorBits == 32) {
        uint32_t value = 0;
        const auto* p = static_cast<const uint8_t*>(pixel);
        for (int i = 0; i < format->BytesPerPixel; ++i) value |= uint32_t(p[i]) << (8 * i);
        ColorCode_ToRgba(format, value, &red, &green, &blue, &alpha);
    }
    return 0xFF000000u | uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue);
}

// Converts the rectangle {left, top, right, bottom}, right and bottom excluded, to destX, destY.
// The cases below are tried in order and the first that applies returns, so moving one changes
// results. A result of -1 means the pair or the arguments were refused. Nothing is clipped here,
// so the caller must pass a rectangle that fits both images.
int BaseImage_ConvertBlit(void* destPixels, int destPitch, const PIXEL_FORMAT* df, const void* sourcePixels,
                          int sourcePitch, const PIXEL_FORMAT* sf, int destX, int destY, const int32_t* rect,
                          CONVERT_BLIT_OPTIONS* options) {
    // Stands in for a null options pointer, so the code below can read and write o without
    // testing. HighestIndex is then written to the local and lost.
    CONVERT_BLIT_OPTIONS defaults;
    CONVERT_BLIT_OPTIONS& o = options != nullptr ? *options : defaults;
    // Cleared before the first early return, so a refused call does not leave an old value behind.
    o.HighestIndex = 0;
    const int width = rect[2] - rect[0], height = rect[3] - rect[1];
    if (width <= 0 || height <= 0) return -1;
    if (df->Kind != 0 || sf->Kind != 0) return -1;
    const bool alphaImage = o.AlphaPixels != nullptr && o.AlphaFormat != nullptr;

    // Derived flags: a transparent colour only ever gives alpha to a source
    // without it.
    const bool alphaNeeded = df->AlphaWidth != 0 && (alphaImage || sf->AlphaWidth != 0);
    // The source's own alpha takes precedence over an alpha image. This flag and useKey cannot
    // both be true, because an alpha image in use makes alphaNeeded true.
    const bool alphaFromImage = df->AlphaWidth != 0 && alphaImage && sf->AlphaWidth == 0;
    const bool useKey = o.UseTransparentColor && !alphaNeeded && df->AlphaWidth != 0 && !o.RedIsAlpha;

    const int sourceBytes = IsChannelFormat(sf) ? sf->BytesPerPixel : WrittenBytes(sf->ColorBits);
    // Two 4-bit pixels share a byte, so there is no byte step for them. The start of the row is
    // found as destX / 2 instead, which for destX 6 is byte 3.
    const int destBytes = IsChannelFormat(df) ? df->BytesPerPixel
                          : df->ColorBits == 4 ? 0 : WrittenBytes(df->ColorBits);
    Rows rows{static_cast<const uint8_t*>(sourcePixels) + ptrdiff_t(rect[1]) * sourcePitch +
                  ptrdiff_t(rect[0]) * sourceBytes,
              sourcePitch,
              static_cast<uint8_t*>(destPixels) + ptrdiff_t(destY) * destPitch +
                  (df->ColorBits == 4 && !IsChannelFormat(df) ? destX / 2 : ptrdiff_t(destX) * destBytes),
              destPitch, width, height};
    // The alpha image is addressed with the source rectangle, so it must line up with the source
    // image and cover the same area.
    const uint8_t* alphaBase = alphaImage ? static_cast<const uint8_t*>(o.AlphaPixels) +
                                                ptrdiff_t(rect[1]) * o.AlphaPitch +
                                                ptrdiff_t(rect[0]) * (IsChannelFormat(o.AlphaFormat)
                                                                          ? o.AlphaFormat->BytesPerPixel
                                                                          : WrittenBytes(o.AlphaFormat->ColorBits))
                                          : nullptr;
    // Each of these options changes the pixel's alpha or colour, so the stored bytes can no longer
    // be copied as they are.
    const bool plainCopyAllowed = !useKey && !alphaFromImage && !o.AlphaOnly && !o.RedIsAlpha;
    const bool sameChannels = IsChannelFormat(sf) && IsChannelFormat(df) && sf->IsFloat == df->IsFloat &&
                              sf->ChannelBits == df->ChannelBits && sf->ChannelCount == df->ChannelCount &&
                              sf->BytesPerPixel == df->BytesPerPixel;

    // Zero initialisation leaves the key off; the last case alone turns it on.
    GeneralRule rule{};
    rule.sourceStored = sf;
    rule.source = sf->IsFloat || IsWideFormat(sf) ? &Argb8() : sf;
    rule.dest = df;
    rule.alphaFormat = o.AlphaFormat;
    rule.alphaFromImage = alphaFromImage;
    rule.alphaOnly = o.AlphaOnly;
    rule.redIsAlpha = o.RedIsAlpha;
    // A mask of 0xFF000000 gives 255 and one of 0x8000 gives 1.
    rule.fullAlpha = df->AlphaWidth != 0 ? df->AlphaMask >> df->AlphaShift : 0;

    // 1, 2: float and 16-bit channels, which ignore keys and alpha images.
    if (IsWideFormat(sf) || IsWideFormat(df) || sf->IsFloat || df->IsFloat) {
        if (plainCopyAllowed && sameChannels) return CopyRows(rows, sf->BytesPerPixel), 0;
        if (IsByteChannelFormat(sf, 0) || IsByteChannelFormat(df, 0)) return -1;
        // No alpha rows are passed on the next line, so the flag must be off or a masked
        // destination would read through a null pointer.
        rule.alphaFromImage = false;
        return RunGeneralRule(rows, rule, nullptr, 0);
    }
    // 3: packed 4-bit indices.
    if (!IsChannelFormat(df) && df->ColorBits == 4) {
        // Packing starts with the low half of a byte, so the destination column has to be even.
        // The indices must come from an 8-bit palette source.
        if (IsChannelFormat(sf) || sf->ColorBits != 8 || (destX & 1) != 0) return -1;
        return PackNibbles(rows);
    }
    // Channels of 8 bits are served by their table rows only.
    if (IsByteChannelFormat(sf, 0) || IsByteChannelFormat(df, 0)) {
        if (!plainCopyAllowed) return -1;
        return RunDirectPath(rows, sf, df) ? 0 : -1;
    }
    const bool palettesDiffer = std::memcmp(sf->Palette, df->Palette, sizeof sf->Palette) != 0;
    // 4: palette remap.
    if (o.RemapPalette && sf->ColorBits == 8 && df->ColorBits == 8 && palettesDiffer) {
        // The colour search runs 256 times per call instead of once per pixel. Palette bytes 2, 1
        // and 0 are passed as red, green and blue.
        uint8_t map[256];
        for (int i = 0; i < 256; ++i)
            map[i] = uint8_t(ColorCode_FromRgbaForFormat(df, sf->Palette[i][2], sf->Palette[i][1], sf->Palette[i][0], 0));
        ForEachPixel(rows, 1, 1, [&map](uint8_t* d, const uint8_t* s) { d[0] = map[s[0]]; });
        return 0;
    }
    // 5: nearest palette index of each colour.
    if (df->ColorBits == 8 && sf->ColorBits != 8 && !o.RedIsAlpha) {
        if (sf->ColorBits != 16 && sf->ColorBits != 24 && sf->ColorBits != 32) return 0;
        // Unlike the remap there is no small table of possible inputs, so the palette search runs
        // for every pixel.
        ForEachPixel(rows, sourceBytes, 1, [sf, df](uint8_t* d, const uint8_t* s) {
            const uint32_t v = ReadValue(s, sf->ColorBits);
            d[0] = uint8_t(ColorCode_FromRgbaForFormat(df, int((v & sf->RedMask) >> sf->RedShift),
                                                       int((v & sf->GreenMask) >> sf->GreenShift),
                                                       int((v & sf->BlueMask) >> sf->BlueShift), 0));
        });
        return 0;
    }
    // 6: index copy.
    if (df->ColorBits == 8 && sf->ColorBits == 8 && !o.AlphaOnly && !o.RedIsAlpha) {
        int highest = 0;
        ForEachPixel(rows, 1, 1, [&highest](uint8_t* d, const uint8_t* s) {
            d[0] = s[0];
            if (s[0] > highest) highest = s[0];
        });
        o.HighestIndex = highest;
        return 0;
    }
    // 7: identical mask formats.
    if (SameMasks(sf, df) && plainCopyAllowed) {
        if (sourceBytes == destBytes && (sf->ColorBits == 16 || sf->ColorBits == 24 || sf->ColorBits == 32))
            CopyRows(rows, sourceBytes);
        return 0;
    }
    // Key colour as the source format holds it (palette sources: the
    // nearest entry).
    const int kr = int((o.TransparentColor >> 16) & 255), kg = int((o.TransparentColor >> 8) & 255),
              kb = int(o.TransparentColor & 255);
    // 8: keyed copy between formats of the same colour masks.
    if (useKey && !o.AlphaOnly && sf->ColorBits == df->ColorBits && sf->RedMask == df->RedMask &&
        sf->GreenMask == df->GreenMask && sf->BlueMask == df->BlueMask) {
        const uint32_t key = ColorCode_FromRgbaForFormat(df, kr, kg, kb, 255);
        const uint32_t alphaMask = df->AlphaMask;
        // The bits outside the colour masks: alpha and any unused ones.
        const uint32_t notRgb = ~(df->RedMask | df->GreenMask | df->BlueMask);
        const int bits = df->ColorBits;
        ForEachPixel(rows, sourceBytes, destBytes, [=](uint8_t* d, const uint8_t* s) {
            uint32_t p = ReadValue(s, bits);
            // Setting every non-colour bit means that whatever the source holds in its unused byte
            // cannot decide the comparison with the key.
            if (bits == 32) p |= notRgb;
            // The match clears alpha and leaves the colour. With key 0xFFFF00FF and alpha mask
            // 0xFF000000, a source of 0x00FF00FF is first raised to 0xFFFF00FF, matches, and is
            // written as 0x00FF00FF.
            WriteValue(d, bits, p == key ? p & ~alphaMask : p | alphaMask);
        });
        return 0;
    }
    // 9: direct paths.
    if (plainCopyAllowed && RunDirectPath(rows, sf, df)) return 0;
    // The top byte is cleared because the palette path compares whole 32-bit values. A false
    // result has written nothing and falls through to the general rule.
    if (useKey && !o.AlphaOnly && RunKeyedDirectPath(rows, sf, df, o.TransparentColor & 0xFFFFFF)) return 0;
    // 10: the general rule.
    if (useKey) {
        rule.useKey = true;
        // Limits the comparison to colour bits, so unused bits in a source pixel do not prevent a
        // match.
        rule.keyRgbMask = sf->RedMask | sf->GreenMask | sf->BlueMask;
        // The key is converted to the source's own precision, as that is where the comparison
        // takes place. For a palette the returned index is turned back into its entry, so a key
        // colour missing from the palette matches the entry chosen for it.
        const uint32_t key = sf->ColorBits == 8 ? PaletteEntry(sf, ColorCode_FromRgbaForFormat(sf, kr, kg, kb, 255))
                                                : ColorCode_FromRgbaForFormat(sf, kr, kg, kb, 255);
        rule.keyRgb = key & rule.keyRgbMask;
    }
    // The alpha rows are passed just when the rule will read them; with a null base the pitch is
    // not used.
    return RunGeneralRule(rows, rule, alphaFromImage ? alphaBase : nullptr, o.AlphaPitch);
}

}  // namespace Tovix
