// Slow reference forms of the graph filter and blend bodies, written pixel by
// pixel from their definitions with plain divisions and no tables of our own,
// for comparison with the library's bodies.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace GraphFilterReference {

// Pixels as 32-bit values: blue in bits 0-7, green 8-15, red 16-23, alpha 24-31.
using Pixel = std::array<int, 4>;  // b, g, r, a

// The alpha needs no mask, as an unsigned shift by 24 leaves only its eight bits. 0x80FF4020
// becomes {32, 64, 255, 128}.
inline Pixel Split(uint32_t v) { return {int(v & 255), int(v >> 8 & 255), int(v >> 16 & 255), int(v >> 24)}; }
// The masks keep a channel out of its neighbour's bits: a value of 256 wraps to 0 and is not
// clamped.
inline uint32_t Join(const Pixel& p) {
    return uint32_t(p[0] & 255) | uint32_t(p[1] & 255) << 8 | uint32_t(p[2] & 255) << 16 | uint32_t(p[3] & 255) << 24;
}

// Truncates, so going there and back can lose one: 200 at alpha 128 is stored as 100 and comes
// back as 199.
inline int Premultiply(int c, int a) { return c * a / 255; }
// Alpha 0 gives 0 in place of a division by zero. The limit catches a colour larger than its
// alpha, such as 200 at alpha 100, which would give 510.
inline int Unpremultiply(int c, int a) { return a == 0 ? 0 : std::min(255, c * 255 / a); }
// The weights are in 4096ths but add up to 4094, so white gives 1043970, which is 254 after a
// shift by 12.
inline int Luma12(int b, int g, int r) { return 2404 * g + 1224 * r + 466 * b; }
inline int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }
inline float ClampF(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// A colour filter: straight colour in, straight colour out; pm wraps it.
template <typename F>
Pixel WithPremultiplied(const Pixel& in, bool pm, F f) {
    Pixel p = in;
    if (pm) {
        for (int c = 0; c < 3; ++c) p[c] = Unpremultiply(in[c], in[3]);
    }
    f(p);
    if (pm) {
        // The result is cut to eight bits before it is multiplied, so a filter that leaves the
        // range wraps the same way in both forms.
        for (int c = 0; c < 3; ++c) p[c] = Premultiply(p[c] & 255, in[3]);
    }
    for (int c = 0; c < 3; ++c) p[c] &= 255;
    // The input's alpha always wins, whatever the filter did to p[3].
    p[3] = in[3];
    return p;
}

inline Pixel Mono(const Pixel& s, int cb, int cr) {
    // 255 gives 0.5 and -255 gives -0.5; values beyond them change nothing further.
    const float c = ClampF(float(cb * 100) / 255.0f / 200.0f, -0.5f, 0.5f);
    const float d = ClampF(float(cr * 100) / 255.0f / 200.0f, -0.5f, 0.5f);
    const float red = d * 1.402f, green = -c * 0.34414f - d * 0.71414f, blue = c * 1.772f;
    // The offsets are brought to the 4096 scale of Luma12, so they can be added to y before the
    // one shift. They depend only on cb and cr, so the pixel brings only its luma and alpha.
    const int oR = int(red * 255.0f * 4096.0f), oG = int(green * 255.0f * 4096.0f), oB = int(blue * 255.0f * 4096.0f);
    const int y = Luma12(s[0], s[1], s[2]);
    return {Clamp((y + oB) >> 12, 0, 255), Clamp((y + oG) >> 12, 0, 255), Clamp((y + oR) >> 12, 0, 255), s[3]};
}

// HSL pieces shared by the brightness scale and HSB.
struct Hsl {
    // Largest and smallest channel, lightness 0-255 as half their sum, and saturation 0-256.
    int mx, mn, L, s;
};
inline Hsl Decompose(int b, int g, int r) {
    Hsl h{std::max({b, g, r}), std::min({b, g, r}), 0, 0};
    h.L = (h.mx + h.mn) >> 1;
    // Greys skip the division, which for black would be by zero. Channels 0, 128 and 255 give L
    // 127 and s 256; channels 128, 255 and 255 give L 191 and s 32512 / 129 = 252.
    if (h.mx != h.mn) h.s = ((h.mx - h.mn) * 256) / (h.L > 128 ? 512 - h.mx - h.mn : h.mx + h.mn);
    return h;
}
// Pulls x towards 128: s 256 leaves it alone, s 0 gives 128, and x 255 at s 128 gives 191.
inline int Desat(int x, int s) { return x + (((128 - x) * (256 - s)) >> 8); }
// L 0 gives black and L 128 gives x itself. Above that x moves towards 255 but doesn't quite
// arrive: x 0 at L 255 gives 253.
inline int Light(int x, int L) { return L <= 128 ? (2 * L * x) >> 8 : x + (((255 - x) * (L - 128) * 2) >> 8); }

inline Pixel BrightScale(const Pixel& in, int minimum, int maximum, bool pm) {
    const int lo = Clamp(minimum, 0, 254);
    int hi = Clamp(maximum, 1, 255);
    // Keeps the divisor below from being zero. A minimum above the maximum is let through: k turns
    // negative and the scale runs backwards.
    if (lo == hi) hi = lo + 1;
    // 1044480 is 255 * 4096. Limits 50 and 150 give k 10444, so lightness 100 becomes 522200 >> 12
    // = 127.
    const int k = 1044480 / (hi - lo);
    return WithPremultiplied(in, pm, [&](Pixel& p) {
        const int B = p[0], G = p[1], R = p[2];
        const Hsl h = Decompose(B, G, R);
        // A grey keeps this red, but its saturation of 0 makes Desat turn all three channels into
        // 128, so no tint shows.
        int b2 = 0, g2 = 0, r2 = 255;
        if (h.mx != h.mn) {
            const int dB = ((h.mx - B) * 256) / (h.mx - h.mn), dG = ((h.mx - G) * 256) / (h.mx - h.mn),
                      dR = ((h.mx - R) * 256) / (h.mx - h.mn);
            // The largest channel becomes 255, the smallest 0, and the middle one the difference
            // of the distances. R 200, G 150, B 100 gives dB 256 and dG 128, so green becomes 128.
            // A tie goes to red first, then green.
            if (R == h.mx) {
                r2 = 255;
                if (dB > dG) b2 = 0, g2 = dB - dG;
                else b2 = dG - dB, g2 = 0;
            } else if (G == h.mx) {
                g2 = 255;
                if (dR > dB) r2 = 0, b2 = dR - dB;
                else r2 = dB - dR, b2 = 0;
            } else {
                b2 = 255;
                if (dG > dR) g2 = 0, r2 = dG - dR;
                else g2 = dR - dG, r2 = 0;
            }
        }
        const int L2 = Clamp(((h.L - lo) * k) >> 12, 0, 255);
        p[0] = Light(Desat(b2, h.s), L2);
        p[1] = Light(Desat(g2, h.s), L2);
        p[2] = Light(Desat(r2, h.s), L2);
    });
}

inline Pixel Hsb(const Pixel& in, int hueType, int hue, int saturation, int brightness, bool pm) {
    float f = float(hue) / 360.0f;
    // Type 0 takes the hue as a turn of up to 180 degrees either way, the others as 0 to 360.
    f = hueType == 0 ? ClampF(f, -0.5f, 0.5f) : ClampF(f, 0.0f, 1.0f);
    const float g = ClampF(float(saturation * 100) / 255.0f / 100.0f, -1.0f, 1.0f);
    const float d = ClampF(float(brightness * 100) / 255.0f / 100.0f, -1.0f, 1.0f);
    int H = int(f * 6.0f * 256.0f);
    // Raising is five times as strong as lowering: 255 gives 1280 and -255 gives -256, so Sm runs
    // from 0 (grey) over 256 (unchanged) to 1536.
    const int S = int((g > 0 ? g * 5.0f : g) * 256.0f);
    const int Lb = int(d * 256.0f);
    if (hueType == 1 && H >= 1536) H -= 1536;
    const int Sm = S + 256;
    return WithPremultiplied(in, pm, [&](Pixel& p) {
        // Brightness comes before the split into hue, saturation and lightness, so those are
        // measured on the changed colour. With Lb 128 a channel of 100 becomes 177.
        for (int c = 0; c < 3; ++c) p[c] = Lb > 0 ? p[c] + (((255 - p[c]) * Lb) >> 8) : (p[c] * (Lb + 256)) >> 8;
        const int B = p[0], G = p[1], R = p[2];
        const Hsl h = Decompose(B, G, R);
        int hh = H;
        // Type 1 sets one hue for every pixel, so the pixel's own hue isn't measured; the others
        // add H to it.
        if (hueType != 1) {
            int ph = 0;
            if (h.mx != h.mn) {
                const int dB = ((h.mx - B) * 256) / (h.mx - h.mn), dG = ((h.mx - G) * 256) / (h.mx - h.mn),
                          dR = ((h.mx - R) * 256) / (h.mx - h.mn);
                // Red sits at 0, green at 512 and blue at 1024 on a circle of 1536. R 200, G 100,
                // B 150 gives -128, which wraps to 1408.
                ph = R == h.mx ? dB - dG : G == h.mx ? 512 + dR - dB : 1024 + dG - dR;
                if (ph < 0) ph += 1536;
            }
            // ph is 0 to 1535 and H -768 to 1536, so one correction by a full turn is enough.
            hh = ph + H;
            if (hh < 0) hh += 1536;
            else if (hh >= 1536) hh -= 1536;
        }
        const int s2 = std::min(256, (Sm * h.s) >> 8);
        const int q = hh & 255;
        int r2 = 0, g2 = 0, b2 = 0;
        // The upper bits pick one of six sectors and q the place within it: hh 128 gives red 255,
        // green 128, blue 0.
        switch (hh >> 8) {
            case 0: r2 = 255, g2 = q, b2 = 0; break;
            case 1: r2 = 255 - q, g2 = 255, b2 = 0; break;
            case 2: r2 = 0, g2 = 255, b2 = q; break;
            case 3: r2 = 0, g2 = 255 - q, b2 = 255; break;
            case 4: r2 = q, g2 = 0, b2 = 255; break;
            default: r2 = 255, g2 = 0, b2 = 255 - q; break;
        }
        p[0] = Light(Desat(b2, s2), h.L);
        p[1] = Light(Desat(g2, s2), h.L);
        p[2] = Light(Desat(r2, s2), h.L);
    });
}

inline Pixel Invert(const Pixel& in, bool pm) {
    return WithPremultiplied(in, pm, [](Pixel& p) {
        // Works on the straight colour: 50 at alpha 100 is 127 unpacked, 128 inverted, and 50
        // again when stored.
        for (int c = 0; c < 3; ++c) p[c] = 255 - p[c];
    });
}

inline Pixel Level(const Pixel& in, int minimum, int maximum, int gamma100, int outMinimum, int outMaximum, bool pm) {
    float mn = ClampF(float(minimum) / 255.0f, 0, 1), mx = ClampF(float(maximum) / 255.0f, 0, 1);
    // The floor keeps 1 / gamma finite when the caller passes 0.
    const float gamma = std::max(0.001f, float(gamma100) / 100.0f);
    float omn = ClampF(float(outMinimum) / 255.0f, 0, 1), omx = ClampF(float(outMaximum) / 255.0f, 0, 1);
    // A minimum above the maximum is lowered to it; the range of 0 this leaves is raised to 1
    // where r is computed.
    mn = std::min(mn, mx);
    omn = std::min(omn, omx);
    int table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = std::min(255, int(float(std::pow(double(float(i) / 255.0f), double(1.0f / gamma))) * 255.0f));
    const int a = int(mn * 255.0f);
    const int r = std::max(1, int(mx * 255.0f) - a);
    const int o = int(omn * 255.0f);
    const int base = o << 8, ro = int(omx * 255.0f) - o;
    return WithPremultiplied(in, pm, [&](Pixel& p) {
        for (int c = 0; c < 3; ++c) {
            // The range is spread over 256 steps, so the maximum itself lands on 256 and needs the
            // upper limit below.
            const int i = ((p[c] - a) * 256) / r;
            const int T = i < 0 ? table[0] : i > 255 ? table[255] : table[i];
            // The shift divides by 256 and not 255, so even with neutral settings white comes out
            // as 254.
            p[c] = ((T * ro + base) >> 8) & 255;
        }
    });
}

// The arguments come red first, while a Pixel holds blue first.
inline Pixel ColorOf(int r, int g, int b, int a, bool pm) {
    if (pm) return {Premultiply(b, a), Premultiply(g, a), Premultiply(r, a), a};
    return {b, g, r, a};
}

inline Pixel TwoColor(const Pixel& in, int threshold, const Pixel& low, const Pixel& high, bool pm) {
    Pixel p = in;
    if (pm) {
        for (int c = 0; c < 3; ++c) p[c] = Unpremultiply(in[c], in[3]);
    }
    // The threshold is raised to the scale of Luma12. Equal counts as high; at 255 every pixel is
    // low, as white reaches only 1043970 of 1044480. The chosen colour is returned as given, its
    // alpha included.
    return Luma12(p[0], p[1], p[2]) < int(float(threshold) * 4096.0f) ? low : high;
}

inline Pixel Replacement(const Pixel& in, const Pixel& from, const Pixel& to, bool pm) {
    Pixel p = in;
    if (pm) {
        for (int c = 0; c < 3; ++c) p[c] = Unpremultiply(in[c], in[3]);
    }
    // Alpha must match too. A premultiplied pixel is compared after truncation, so 200 stored at
    // alpha 128 reads as 199 and misses a "from" of 200.
    if (p == from) return pm ? ColorOf(to[2], to[1], to[0], to[3], true) : to;
    // Returns the untouched input, not p, so a pixel that doesn't match loses nothing to rounding.
    return in;
}

inline Pixel PremultiplyAlpha(const Pixel& s) {
    // Shifts by 8 where Premultiply divides by 255, so 255 at full alpha becomes 254.
    return {(s[0] * s[3]) >> 8, (s[1] * s[3]) >> 8, (s[2] * s[3]) >> 8, s[3]};
}

inline Pixel InterpAlpha(const Pixel& s) {
    if (s[3] == 0) return {0, 0, 0, 0};
    return {std::min(255, s[0] * 255 / s[3]), std::min(255, s[1] * 255 / s[3]), std::min(255, s[2] * 255 / s[3]), s[3]};
}

// ---- Gaussian blur, both passes over a w x h image -------------------------

inline std::vector<int32_t> GaussWeights(int tapWidth, float strength) {
    const int n = tapWidth / 2;
    const float s = std::max(strength, 1e-10f);
    std::vector<float> w(static_cast<size_t>(n));
    float sum = 0;
    for (int j = 0; j < n; ++j) {
        w[size_t(j)] = float(std::exp(double(float(j * j) * -0.5f / s)));
        sum += w[size_t(j)];
        // Weight 0 is the centre and counts once; the others are used on both sides and count
        // twice. The fixed weights therefore add up to about 65536.
        if (j > 0) sum += w[size_t(j)];
    }
    std::vector<int32_t> fixed(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) fixed[size_t(j)] = int32_t((w[size_t(j)] / sum) * 65536.0f);
    return fixed;
}

inline std::vector<uint32_t> Gauss(const std::vector<uint32_t>& image, int w, int h, int pixelWidth, float strength) {
    if (strength < 1e-7f) return image;
    // The width is rounded up to 8, 16 or 32 taps; anything larger also gets 32.
    const int P = pixelWidth <= 8 ? 8 : pixelWidth <= 16 ? 16 : 32;
    const std::vector<int32_t> W = GaussWeights(P, strength);
    const int n = P / 2;
    const auto pass = [&](const std::vector<uint32_t>& in, bool across) {
        std::vector<uint32_t> out(in.size());
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                Pixel result{};
                for (int c = 0; c < 4; ++c) {
                    const auto p = [&](int i) {
                        // Positions outside the image repeat its edge pixel.
                        const int xi = across ? Clamp(i, 0, w - 1) : x, yi = across ? y : Clamp(i, 0, h - 1);
                        return Split(in[size_t(yi * w + xi)])[size_t(c)];
                    };
                    const int at = across ? x : y;
                    int acc = 0;
                    // Each weight covers a pair of pixels on either side: j 1 reads distances 1
                    // and 2, j 3 reads 5 and 6. The shift of acc by 1 then takes the mean of each
                    // pair.
                    for (int j = 1; j < n; ++j)
                        acc += W[size_t(j)] * (p(at - 2 * j + 1) + p(at - 2 * j) + p(at + 2 * j - 1) + p(at + 2 * j));
                    result[size_t(c)] = ((W[0] * p(at) + (acc >> 1)) >> 16) & 255;
                }
                out[size_t(y * w + x)] = Join(result);
            }
        }
        return out;
    };
    // The second pass reads the first one's result, already cut to eight bits, so swapping the
    // passes can change the rounding.
    return pass(pass(image, true), false);
}

// ---- Blends --------------------------------------------------------------

inline int BlendFormula(int type, int s, int b) {
    switch (type) {
        case 0: return b;
        case 2: return (s * b) >> 8;
        case 3: return std::max(s - b, 0);
        case 4: return std::min(s + b, 255);
        case 5: return 255 - (((255 - b) * (255 - s)) >> 8);
        // Types 6 and 12 share their arithmetic; 6 chooses the branch by s and 12 by b. With s 200
        // and b 100 type 6 gives 443 - 255 = 188.
        case 6: return std::min(255, s < 128 ? (2 * s * b) >> 8 : ((2 * ((256 - b) * s + 256 * b)) >> 8) - 255);
        // b 255 is answered first because the divisor would be zero.
        case 7: return b == 255 ? 255 : std::min(255, (256 * s) / (255 - b));
        // The divisor is at least 1. s 200 with b 127 gives -110 + 255 = 145.
        case 8: return std::max(0, (256 * (s - 255)) / (b + 1) + 255);
        case 9: return std::min(s, b);
        case 10: return std::max(s, b);
        case 11: {
            const float bf = float(b) / 255.0f;
            // The exponent falls from 2 at b 0 to 0.5 at b 255, so a dark b darkens s and a bright
            // one lightens it. The second branch starts at 128, so bf is never zero there.
            const float e = b < 128 ? 2.0f * (1.0f - bf) : 0.5f / bf;
            return Clamp(int(float(std::pow(double(float(s) / 255.0f), double(e))) * 255.0f), 0, 255);
        }
        case 12: return std::min(255, b < 128 ? (2 * s * b) >> 8 : ((2 * ((256 - b) * s + 256 * b)) >> 8) - 255);
        case 13: return std::min(255, (2 * ((128 - b) * s + 128 * b)) >> 8);
        default: return 0;
    }
}

// Blend types 0, 2-16 and their twins 17, 19-33; ratio the caller's 0-255.
inline Pixel Blend(int type, const Pixel& s, const Pixel& b, int ratioParam) {
    const bool pm = type >= 17;
    const int t = pm ? type - 17 : type;
    // Ratio 255 becomes 256, so that a shift by 8 leaves a full ratio whole; 128 stays 128.
    const int r = int(float(Clamp(ratioParam, 0, 255)) / 255.0f * 256.0f);
    const int sA = s[3], bA = b[3];
    Pixel out{};
    if (t == 14) {
        // D is the resulting alpha times 256. With s transparent, b at alpha 128 and full ratio, a
        // and k are 128 and D is 32768: the alpha is 128 and the colour is purely b's.
        const unsigned a = unsigned(bA * r) >> 8, k = 256 - a, D = unsigned(sA) * k + 256 * a;
        for (int c = 0; c < 3; ++c) {
            if (D == 0) out[c] = 0;
            else if (pm)
                out[c] = Premultiply(int(((unsigned(sA) * k * unsigned(Unpremultiply(s[c], sA)) +
                                            a * unsigned(Unpremultiply(b[c], bA)) * 256) / D) & 255),
                                     int(D >> 8));
            else out[c] = int((unsigned(s[c]) * unsigned(sA) * k + unsigned(b[c]) * a * 256) / D);
        }
        out[3] = int(D >> 8);
        return out;
    }
    if (t == 15) {
        // The alpha is formed as for type 14, but s adds its colour at its full alpha. Two opaque
        // 200s at full ratio give 400, hence the limits at 255.
        const int a = (bA * r) >> 8, d = ((256 - a) * sA + 256 * a) >> 8;
        for (int c = 0; c < 3; ++c) {
            if (d == 0) out[c] = 0;
            else if (pm)
                out[c] = Premultiply(std::min(255, (Unpremultiply(b[c], bA) * a + Unpremultiply(s[c], sA) * sA) / d), d);
            else out[c] = std::min(255, (b[c] * a + s[c] * sA) / d);
        }
        out[3] = d;
        return out;
    }
    if (t == 16) {
        // Moves the alpha of s towards the product of both alphas. 200 and 128 at full ratio give
        // 100. The straight colour stays, while a premultiplied one is rebuilt for the new alpha.
        const int A = (sA * 65536 + (((bA * sA) >> 8) - sA) * r * 255) >> 16;
        for (int c = 0; c < 3; ++c) out[c] = pm ? Premultiply(Unpremultiply(s[c], sA), A) : s[c];
        out[3] = A;
        return out;
    }
    // The largest weight is 255 * 256 = 65280, just short of 65536, so a full blend from 0 to 255
    // ends at 254.
    const int m = bA * r;
    for (int c = 0; c < 3; ++c) {
        if (pm) {
            // The formulas work on straight colours, so both pixels are unpacked first. Even at
            // ratio 0 this can lose one: 100 at alpha 128 comes back as 99.
            const int sv = Unpremultiply(s[c], sA), bv = Unpremultiply(b[c], bA);
            out[c] = Premultiply(((sv * 65536 + (BlendFormula(t, sv, bv) - sv) * m) >> 16) & 255, sA);
        } else {
            out[c] = ((s[c] * 65536 + (BlendFormula(t, s[c], b[c]) - s[c]) * m) >> 16) & 255;
        }
    }
    out[3] = sA;
    return out;
}

}  // namespace GraphFilterReference
