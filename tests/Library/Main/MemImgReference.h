// A slow, plain reference of the software renderer's pixel rule, written
// channel by channel from the rule's own wording (floors, tables and the
// per-channel saturation), for comparing every kernel variant against.
#pragma once
#include <cstdint>
#include <vector>

namespace MemImgReference {

// Apply asks only whether the source is ALPHA; PALETTE and PLAIN follow the same path.
enum Source { PALETTE, PLAIN, ALPHA };

// All that the rule needs for one pixel. Palette and ramp lookups are done by the caller, so s and
// g hold final values.
struct Pixel {
    int bits;          // 16 or 32
    int mode;          // after the draw's short cuts (mode 1 at 255 already 0)
    Source source;
    uint32_t s;        // source colour: palette entry or pixel (32-bit: all four bytes)
    uint32_t a;        // alpha sources only
    bool hasBlend;
    uint32_t g;        // ramp[blend byte]
    bool tinted;
    // One byte for each channel, blue lowest; 255 leaves a channel unchanged.
    uint32_t bright;
    uint32_t p;
    bool keyed;        // transparency on for this draw
    bool copyUnkeyedAlpha;  // the unscaled path's whole copy of unkeyed alpha sources
};

// C++ division truncates toward zero; this rounds down instead: -7 / 2 gives -3 with a remainder,
// so the result is -4. d must not be 0.
inline int64_t FloorDiv(int64_t n, int64_t d) {
    int64_t q = n / d;
    if ((n % d != 0) && ((n < 0) != (d < 0))) --q;
    return q;
}

inline int64_t Pow256(int n) { return int64_t(1) << (8 * n); }

// bits of each channel, blue first
inline int FieldShift(int bits, int ch) { return bits == 32 ? 8 * ch : (ch == 0 ? 0 : ch == 1 ? 5 : 11); }
inline int FieldWidth(int bits, int ch) { return bits == 32 ? 8 : (ch == 1 ? 6 : 5); }
// Channel 0 is blue, 1 green, 2 red; 16-bit pixels are laid out 5-6-5. For 0x07E0 channel 1 gives
// 63 and the others 0.
inline int64_t Field(uint32_t value, int bits, int ch) {
    return (value >> FieldShift(bits, ch)) & ((1u << FieldWidth(bits, ch)) - 1);
}

// Returns false when the pixel is skipped.
inline bool Apply(const Pixel& px, uint32_t& dest) {
    // Tells whether alpha takes part as a factor. With transparency on, 0 skips the pixel and 255
    // counts as opaque; with it off, even alpha 0 is drawn, as a factor of 0.
    bool alphaInF = false;
    if (px.source == ALPHA) {
        if (px.keyed) {
            if (px.a == 0) return false;
            alphaInF = px.a != 255;
        } else {
            alphaInF = !(px.copyUnkeyedAlpha && px.mode == 0 && !px.tinted && !px.hasBlend);
        }
    }
    const bool usesP = px.mode == 1 || px.mode == 2 || px.mode == 3 || px.mode == 10 || px.mode == 11;
    std::vector<int64_t> factors;
    if (usesP) factors.push_back(px.p);
    if (px.hasBlend) factors.push_back(px.g);
    if (alphaInF) factors.push_back(px.a);
    const int n = int(factors.size());
    int64_t w = 1;
    // The weight is w / 256^n. With no factor both are 1, so mix returns v itself; two factors of
    // 128 give 16384 / 65536, a quarter.
    for (int64_t f : factors) w *= f;

    auto tint = [&](int ch, int64_t x) -> int64_t {
        if (!px.tinted) return x;
        const int64_t c = (px.bright >> (8 * ch)) & 255;
        return x * c / 255;
    };
    // A lone factor of 255 does not quite reach v: from d = 0 to v = 255 it gives 65025 / 256 =
    // 254.
    auto mix = [&](int64_t v, int64_t d) { return FloorDiv(d * Pow256(n) + (v - d) * w, Pow256(n)); };

    const uint32_t d = dest;
    int64_t out[3];
    uint32_t fourth = px.bits == 32 ? d >> 24 : 0;

    if (px.mode == 0 && n == 0) {
        if (!px.tinted) {
            // The plain copy takes the source's fourth byte too; the tinted path below keeps the
            // destination's.
            dest = px.bits == 32 ? px.s : (px.s & 0xFFFF);
            return true;
        }
        for (int ch = 0; ch < 3; ++ch) out[ch] = tint(ch, Field(px.s, px.bits, ch));
    } else if (px.mode == 2 || px.mode == 3) {
        int64_t t[3];
        for (int ch = 0; ch < 3; ++ch) {
            const int64_t s = Field(px.s, px.bits, ch);
            if (px.bits == 32) {
                const int64_t v = tint(ch, s);
                // p alone is divided by 255, but by 256 along with other factors: v = 200 and p =
                // 255 give 200, and with g = 256 only 199.
                t[ch] = n == 1 ? v * px.p / 255 : v * w / Pow256(n);
            } else {
                // Each division truncates, so the order counts. Alpha alone is applied before the
                // tint: s = 3, a = 171 and a tint of 128 give 2, then 1; tinting first would give
                // 0.
                int64_t x;
                if (n == 1) x = tint(ch, s);
                else if (alphaInF && !px.hasBlend) x = tint(ch, s * px.a / 256);
                else if (!alphaInF) x = tint(ch, s) * px.g / 256;
                else x = tint(ch, s) * px.g * px.a / 65536;
                t[ch] = x * px.p / 255;
            }
        }
        const int64_t d0 = Field(d, px.bits, 0), d1 = Field(d, px.bits, 1), d2 = Field(d, px.bits, 2);
        if (px.bits == 32) {
            if (px.mode == 2) {
                const int64_t sum0 = t[0] + d0;
                const bool c0 = sum0 > 255;
                out[0] = c0 ? 255 : sum0;
                // Green and red add without their lowest bits, which are ORed in afterwards with
                // the carry of the channel below: 3 + 5 gives 6 | 1 = 7. Red's carry ends in the
                // fourth byte.
                const int64_t s1 = (t[1] & 0xFE) + (d1 & 0xFE);
                const bool c1 = s1 > 255;
                out[1] = c1 ? 255 : (s1 | (t[1] & 1) | (d1 & 1) | int64_t(c0));
                const int64_t s2 = (t[2] & 0xFE) + (d2 & 0xFE);
                const bool c2 = s2 > 255;
                out[2] = c2 ? 255 : (s2 | (t[2] & 1) | (d2 & 1) | int64_t(c1));
                fourth = c2 ? 1 : 0;
            } else {
                const bool b0 = t[0] > d0;
                out[0] = b0 ? 0 : d0 - t[0];
                // The destination's lowest bit is forced to 1 and the borrow from below taken off:
                // 20 - 10 gives 11, or 10 after a borrow.
                const int64_t x1 = (d1 | 1) - int64_t(b0) - (t[1] & 0xFE);
                out[1] = x1 < 0 ? 0 : x1;
                const int64_t x2 = (d2 | 1) - int64_t(x1 < 0) - (t[2] & 0xFE);
                out[2] = x2 < 0 ? 0 : x2;
                fourth = 0;
            }
        } else {
            if (px.mode == 2) {
                const int64_t sb = d0 + t[0];
                const bool cb = sb >= 32;
                out[0] = cb ? 31 : sb;
                // Green and red are halved before adding. A saturated green is 62, and becomes 63
                // only through a low bit or blue's carry.
                const int64_t sg = (d1 >> 1) + (t[1] >> 1);
                const bool cg = sg >= 32;
                out[1] = (cg ? 31 : sg) << 1 | ((d1 | t[1]) & 1) | int64_t(cb);
                const int64_t sr = (d2 >> 1) + (t[2] >> 1);
                out[2] = sr >= 16 ? 31 : (sr << 1 | ((d2 | t[2]) & 1) | int64_t(cg));
            } else {
                out[0] = d0 >= t[0] ? d0 - t[0] : 0;
                const bool gUnder = (d1 >> 1) < (t[1] >> 1);
                out[1] = gUnder ? 0 : ((d1 >> 1) - (t[1] >> 1)) << 1;
                const bool rUnder = (d2 >> 1) < (t[2] >> 1);
                // Green's low bit is always 0 here; red's is 1 unless green ran under: 10 - 4
                // gives 7, or 6.
                out[2] = rUnder ? 0 : (((d2 >> 1) - (t[2] >> 1)) << 1 | (gUnder ? 0 : 1));
            }
        }
    } else {
        for (int ch = 0; ch < 3; ++ch) {
            const int width = FieldWidth(px.bits, ch);
            const int64_t max = (int64_t(1) << width) - 1;
            const int64_t s = Field(px.s, px.bits, ch);
            const int64_t dc = Field(d, px.bits, ch);
            const int64_t shift = px.bits == 32 ? 8 : width;
            int64_t v = tint(ch, px.mode == 10 ? max - s : s);
            if (px.mode == 4) {
                // Divides by 256, 32 or 64 and not by the maximum, so full 5-bit values give 31 *
                // 31 / 32 = 30.
                out[ch] = v * dc * w / (int64_t(1) << (shift + 8 * n));
                continue;
            }
            if (px.mode == 11) v = v * dc / (int64_t(1) << shift);
            const bool parameterOnly = n == 1 && usesP;
            // With dc = 10, v = 0 and p = 128 the step is -1280 / 255, cut to -5, which leaves 5;
            // rounding down would leave 4.
            if (px.bits == 16 && parameterOnly) out[ch] = dc + px.p * (v - dc) / 255;  // truncates toward zero
            else out[ch] = mix(v, dc);
            if (px.bits == 16 && px.mode == 11 && px.source == ALPHA && alphaInF && !px.hasBlend && !px.tinted &&
                ch == 1) {
                // Here w is p * a. The product s * dc is only halved, not cut to six bits first,
                // and 2^21 is 32 * 65536, the scale of both terms.
                const int64_t q = s * dc / 2;
                out[ch] = (q * w + 32 * dc * (65536 - w)) / (int64_t(1) << 21);
            }
        }
    }
    // Each channel must already fit its field, or its bits would spill into the next one.
    uint32_t result = 0;
    for (int ch = 0; ch < 3; ++ch) result |= uint32_t(out[ch]) << FieldShift(px.bits, ch);
    if (px.bits == 32) result |= fourth << 24;
    dest = result;
    return true;
}

}  // namespace MemImgReference
