// The CPU bodies of the graph blends: each colour type mixes a formula of
// the source and blend bytes into the source by the blend alpha times the
// ratio; the alpha types composite; the per-channel select copies bytes.
#include <algorithm>

#include "TvBase.h"
#include "TvGraphFilterPixel.h"
#include "TvGraphicsBackend.h"

namespace Tovix {

namespace {

// The ratio as a 0..256 factor (255 becomes 256).
int RatioFactor(const FILTER_INFO* info) { return int(info->BlendRatio * 256.0f); }

// Runs op(source pixel, blend pixel, destination pixel) over the work images.
template <typename BlendOp>
int RunBlendPixels(FILTER_INFO* info, BlendOp op) {
    // A fresh destination is enough because op writes all four bytes of each pixel. The sizes of
    // -1 keep the rectangle's own size. When the preparation fails, no op runs and nothing is
    // written back.
    if (Filter_PrepareSoftImages(info, 1, -1, -1, nullptr) != 0) return -1;
    for (int y = 0; y < info->WorkHeight; ++y) {
        const uint8_t* s = FilterRow(info->SourceImage, y);
        const uint8_t* b = FilterRow(info->BlendImage, y);
        uint8_t* d = FilterRow(info->DestImage, y);
        for (int x = 0; x < info->WorkWidth; ++x) op(s + 4 * x, b + 4 * x, d + 4 * x);
    }
    return Filter_FinishSoftImages(info);
}

// A colour type: f = formula(s, b) per colour byte, mixed in by m.
template <bool Premultiplied, typename Formula>
int MixColors(FILTER_INFO* info, Formula formula) {
    const int ratio = RatioFactor(info);
    return RunBlendPixels(info, [&](const uint8_t* s, const uint8_t* b, uint8_t* d) {
        // At most 255 * 256 = 65280, just short of the 65536 that stands for a full mix. Normal
        // white over black at full ratio therefore gives (255 * 65280) >> 16 = 254, not 255.
        const int m = b[3] * ratio;
        const int sourceAlpha = s[3];
        for (int c = 0; c < 3; ++c) {
            if (Premultiplied) {
                // The formulas expect straight colour, so both bytes are divided by their own
                // alpha first. The result is multiplied by the source alpha again, since that is
                // the alpha the pixel keeps.
                const int sv = UnpremultiplyTable[s[c]][sourceAlpha];
                const int bv = UnpremultiplyTable[b[c]][b[3]];
                const int t = ((sv * 65536 + (formula(sv, bv) - sv) * m) >> 16) & 255;
                d[c] = PremultiplyTable[t][sourceAlpha];
            } else {
                // The sum cannot go negative while the formula stays in 0-255, because m is below
                // 65536. A new formula must clamp its own result, or the cast will wrap it.
                d[c] = uint8_t((s[c] * 65536 + (formula(s[c], b[c]) - s[c]) * m) >> 16);
            }
        }
        d[3] = uint8_t(sourceAlpha);
    });
}

// The soft-light formula in single precision; it depends on the two bytes
// alone, so it is tabled once.
struct SOFT_LIGHT_TABLE {
    bool Built = false;
    uint8_t Values[256][256];  // [s][b]
};
SOFT_LIGHT_TABLE SoftLight;

int SoftLightValue(int s, int b) {
    const float bf = float(b) / 255.0f;
    // The exponent runs from 2 at b = 0 (darkens) through about 1 at mid grey to 0.5 at b = 255
    // (brightens). With s = 64 and b = 255 the result is about 127. The split also keeps b = 0 out
    // of the division.
    const float exponent = b < 128 ? 2.0f * (1.0f - bf) : 0.5f / bf;
    // The conversion works on four lanes; only lane 0 carries the value.
    const float in[4] = {Math_PowF(float(s) / 255.0f, exponent) * 255.0f, 0.0f, 0.0f, 0.0f};
    int out[4];
    Math_FloatVec4ToInt(in, out);
    return std::min(255, std::max(0, out[0]));
}

// Fills the table at the first soft-light blend, 65536 power calls in all; later blends only look
// values up.
const SOFT_LIGHT_TABLE& SoftLightTable() {
    if (!SoftLight.Built) {
        for (int s = 0; s < 256; ++s)
            for (int b = 0; b < 256; ++b) SoftLight.Values[s][b] = uint8_t(SoftLightValue(s, b));
        SoftLight.Built = true;
    }
    return SoftLight;
}

// Overlay and hard light share this. Both halves are symmetric in s and b, so the two types differ
// only in which byte is passed as chooser: the source for overlay, the blend for hard light.
inline int OverlayValue(int s, int b, int chooser) {
    // The bright half can overshoot by one: s = b = 255 gives (131070 >> 8) - 255 = 256, hence the
    // clamp below.
    const int value = chooser < 128 ? (2 * s * b) >> 8 : ((2 * ((256 - b) * s + 256 * b)) >> 8) - 255;
    return std::min(255, value);
}

// Handles only the types that keep the source alpha. The template flag is fixed here so that the
// choice between straight and premultiplied arithmetic is not made per byte at run time.
template <bool Premultiplied>
int MixByType(FILTER_INFO* info, int type) {
    switch (type) {
        case GRAPH_BLEND_NORMAL:
            return MixColors<Premultiplied>(info, [](int, int b) { return b; });
        case GRAPH_BLEND_MULTIPLE:
            return MixColors<Premultiplied>(info, [](int s, int b) { return (s * b) >> 8; });
        case GRAPH_BLEND_DIFFERENCE:
            // One-sided: a blend byte brighter than the source gives 0, so s = 100 and b = 150
            // yield 0, not 50.
            return MixColors<Premultiplied>(info, [](int s, int b) { return std::max(s - b, 0); });
        case GRAPH_BLEND_ADD:
            return MixColors<Premultiplied>(info, [](int s, int b) { return std::min(s + b, 255); });
        case GRAPH_BLEND_SCREEN:
            return MixColors<Premultiplied>(info, [](int s, int b) { return 255 - (((255 - b) * (255 - s)) >> 8); });
        case GRAPH_BLEND_OVERLAY:
            return MixColors<Premultiplied>(info, [](int s, int b) { return OverlayValue(s, b, s); });
        case GRAPH_BLEND_DODGE:
            // b = 255 is answered first because it would divide by zero. Otherwise s = 100 and b =
            // 128 give 25600 / 127 = 201.
            return MixColors<Premultiplied>(
                info, [](int s, int b) { return b == 255 ? 255 : std::min(255, (256 * s) / (255 - b)); });
        case GRAPH_BLEND_BURN:
            // b + 1 keeps the divisor above zero. At b = 255 the source comes back unchanged; at b
            // = 0 anything below 255 falls to 0.
            return MixColors<Premultiplied>(info,
                                            [](int s, int b) { return std::max(0, (256 * (s - 255)) / (b + 1) + 255); });
        case GRAPH_BLEND_DARKEN:
            return MixColors<Premultiplied>(info, [](int s, int b) { return std::min(s, b); });
        case GRAPH_BLEND_LIGHTEN:
            return MixColors<Premultiplied>(info, [](int s, int b) { return std::max(s, b); });
        case GRAPH_BLEND_SOFT_LIGHT: {
            const SOFT_LIGHT_TABLE& table = SoftLightTable();
            return MixColors<Premultiplied>(info, [&table](int s, int b) { return int(table.Values[s][b]); });
        }
        case GRAPH_BLEND_HARD_LIGHT:
            return MixColors<Premultiplied>(info, [](int s, int b) { return OverlayValue(s, b, b); });
        case GRAPH_BLEND_EXCLUSION:
            return MixColors<Premultiplied>(
                info, [](int s, int b) { return std::min(255, (2 * ((128 - b) * s + 128 * b)) >> 8); });
        // The per-channel select also ends here, since it needs selectors this call does not
        // carry; Filter_RgbaMixSoft does it. No work image has been prepared at this point.
        default:
            return -1;
    }
}

// Alpha compositing of the blend over the source. Where neither has any
// alpha the colour is 0.
int NormalAlphaCh(FILTER_INFO* info, bool premultiplied) {
    const int ratio = RatioFactor(info);
    return RunBlendPixels(info, [&](const uint8_t* s, const uint8_t* b, uint8_t* d) {
        const unsigned a = unsigned(b[3] * ratio) >> 8;
        const unsigned k = 256 - a;
        const unsigned sourceAlpha = s[3];
        // The result alpha scaled by 256, and also the sum of the two colour weights, so the
        // quotients below are weighted averages that stay in 0-255. With a transparent source and
        // a = 128, total is 32768, alpha is 128 and the colour is exactly the blend's.
        const unsigned total = sourceAlpha * k + 256 * a;
        const auto alpha = uint8_t(total >> 8);
        for (int c = 0; c < 3; ++c) {
            if (total == 0) {
                d[c] = 0;
            } else if (premultiplied) {
                const unsigned sv = UnpremultiplyTable[s[c]][sourceAlpha], bv = UnpremultiplyTable[b[c]][b[3]];
                d[c] = PremultiplyTable[((sourceAlpha * k * sv + a * bv * 256) / total) & 255][alpha];
            } else {
                d[c] = uint8_t((s[c] * sourceAlpha * k + b[c] * a * 256) / total);
            }
        }
        d[3] = alpha;
    });
}

// The result alpha is built as in NormalAlphaCh, but the source colour keeps its full weight
// instead of being reduced by the blend's coverage, so overlapping colours add up.
int AddAlphaCh(FILTER_INFO* info, bool premultiplied) {
    const int ratio = RatioFactor(info);
    return RunBlendPixels(info, [&](const uint8_t* s, const uint8_t* b, uint8_t* d) {
        const int a = (b[3] * ratio) >> 8;
        const int sourceAlpha = s[3];
        // Already shifted down to 0-255, so it serves as divisor, table index and result alpha. It
        // is 0 only when both alphas are 0, which the loop tests before dividing.
        const int total = ((256 - a) * sourceAlpha + 256 * a) >> 8;
        for (int c = 0; c < 3; ++c) {
            if (total == 0) {
                d[c] = 0;
            } else if (premultiplied) {
                const int sv = UnpremultiplyTable[s[c]][sourceAlpha], bv = UnpremultiplyTable[b[c]][b[3]];
                d[c] = PremultiplyTable[std::min(255, (bv * a + sv * sourceAlpha) / total)][total];
            } else {
                // The weights can sum to more than total, hence the clamp. Two opaque pixels of
                // 100 give (25500 + 25500) / 255 = 200; two of 200 would give 400 and stop at 255.
                d[c] = uint8_t(std::min(255, (b[c] * a + s[c] * sourceAlpha) / total));
            }
        }
        d[3] = uint8_t(total);
    });
}

// The blend alpha multiplies the source alpha, weighted by the ratio alone.
int MultipleAOnly(FILTER_INFO* info, bool premultiplied) {
    const int ratio = RatioFactor(info);
    return RunBlendPixels(info, [&](const uint8_t* s, const uint8_t* b, uint8_t* d) {
        const int sourceAlpha = s[3];
        // Moves the source alpha towards the product of both alphas by the ratio. For alphas 200
        // and 128 at full ratio the product is 100 and the result is (13107200 - 100 * 65280) >>
        // 16 = 100. Straight colours are then copied, while premultiplied ones must be rescaled to
        // the new alpha.
        const int alpha = (sourceAlpha * 65536 + (((b[3] * sourceAlpha) >> 8) - sourceAlpha) * ratio * 255) >> 16;
        for (int c = 0; c < 3; ++c)
            d[c] = premultiplied ? PremultiplyTable[UnpremultiplyTable[s[c]][sourceAlpha]][alpha] : s[c];
        d[3] = uint8_t(alpha);
    });
}

}  // namespace

int Filter_BlendSoft(FILTER_INFO* info, int pm) {
    // The device path leaves before any work image is read and gets the type unreduced.
    if (GraphicsState.ShadersUsable) return Filter_Blend_HW(info);
    // Folds types 17-33 onto 0-16 so that one switch serves both sets; from here on pm alone
    // selects the premultiplied arithmetic.
    const int type = info->Type >= GRAPH_BLEND_PREMULTIPLIED_OFFSET ? info->Type - GRAPH_BLEND_PREMULTIPLIED_OFFSET
                                                                    : info->Type;
    switch (type) {
        case GRAPH_BLEND_NORMAL_ALPHA_CH:
            return NormalAlphaCh(info, pm != 0);
        case GRAPH_BLEND_ADD_ALPHA_CH:
            return AddAlphaCh(info, pm != 0);
        case GRAPH_BLEND_MULTIPLE_A_ONLY:
            return MultipleAOnly(info, pm != 0);
        default:
            return pm ? MixByType<true>(info, type) : MixByType<false>(info, type);
    }
}

int Filter_RgbaMixSoft(FILTER_INFO* info, int red, int green, int blue, int alpha, int pm) {
    if (GraphicsState.ShadersUsable) return Filter_RgbaMix_HW(info, red, green, blue, alpha, pm);
    // Byte offsets of selectors 0-7: source red, green, blue, alpha, then
    // the blend's; the blend's bytes follow the source's four.
    static const int selectorBytes[8] = {2, 1, 0, 3, 6, 5, 4, 7};
    // Reordered from the red-first parameters to the blue-first byte order of the work images.
    const int selectors[4] = {blue, green, red, alpha};  // destination bytes 0-3
    return RunBlendPixels(info, [&](const uint8_t* s, const uint8_t* b, uint8_t* d) {
        const uint8_t both[8] = {s[0], s[1], s[2], s[3], b[0], b[1], b[2], b[3]};
        for (int c = 0; c < 4; ++c) {
            const int selector = selectors[c];
            // A selector outside 0-7 writes 0 to its channel. Selector 4, the blend's red, maps to
            // offset 6, which is b[2].
            d[c] = selector >= 0 && selector < 8 ? both[selectorBytes[selector]] : 0;
        }
    });
}

}  // namespace Tovix
