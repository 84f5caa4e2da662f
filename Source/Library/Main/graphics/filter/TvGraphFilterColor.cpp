// The CPU bodies of the colour filters: monochrome, bright clip, brightness
// scale, hue-saturation-brightness, invert, level, two colour, gradient map,
// colour replacement and the two alpha conversions. All per-pixel work is
// fixed point: 12-bit luma, 8-bit fractions.
#include <algorithm>
#include <cmath>

#include "TvBase.h"
#include "TvGraphFilterPixel.h"
#include "TvGraphicsBackend.h"

namespace Tovix {

namespace {

// Gives each colour filter one entry point that tidies its arguments and then takes one of two
// routes. When shaders are usable, the arguments go to the matching hardware pass; otherwise they
// become integer constants or small tables, and a per-pixel lambda is handed to Filter_RunPixels
// or Filter_RunColorOp. Pixels are handled as bytes in the order blue, green, red, alpha. The
// level filter alone keeps state between calls: a gamma table for the CPU and a gamma graph for
// the hardware, each remembered with the gamma it was built for and brought up to date before it
// is read.
constexpr float GAMMA_UNSET = FILTER_GAMMA_UNSET;
constexpr float GAMMA_TOLERANCE = 0.0001f;
// Keeps the exponent 1 / gamma finite: a gamma of zero or below becomes 0.001, an exponent of
// 1000.
constexpr float LEVEL_MIN_GAMMA = 0.001f;

bool ShadersUsable() { return GraphicsState.ShadersUsable != 0; }

int ClampInt(int value, int low, int high) { return std::min(std::max(value, low), high); }
float ClampFloat(float value, float low, float high) { return std::min(std::max(value, low), high); }

// Truncates rather than rounds, so 0.5 gives 127; the clamp comes after scaling, so 1.2 gives 306
// and then 255.
int ColorByte(float component) { return ClampInt(int(component * 255.0f), 0, 255); }

// Exact division of n (0..65535) by d (1..511) through a reciprocal: with
// R = floor(2^32 / d) + 1, n R / 2^32 exceeds n / d by less than 2^-16, while
// the fraction of n / d stays at least 1/d below the next integer.
struct RECIPROCAL_TABLE {
    uint64_t Values[512];
    RECIPROCAL_TABLE() {
        // Index 0 has no reciprocal; callers keep a zero divisor away from the table.
        Values[0] = 0;
        // The entry for d = 1 is 2^32 + 1, which is why the values need 64 bits.
        for (uint64_t d = 1; d < 512; ++d) Values[d] = (uint64_t(1) << 32) / d + 1;
    }
};
const RECIPROCAL_TABLE Reciprocals;

// n must not be negative, since the unsigned cast would turn it into a huge number, and d must
// stay below 512. For example 38400 / 250 gives 153.
inline int DivideSmall(int n, int d) { return int((uint64_t(uint32_t(n)) * Reciprocals.Values[d]) >> 32); }

// The lightness model both the brightness scale and the HSB filter use.
struct HSL_PIXEL {
    int Max, Min, Lightness, Saturation;
};

// Lightness is 0..255 and saturation 0..256, where 256 is a fully pure colour. For b = 50, g =
// 100, r = 200 the lightness is 125, the denominator 250 and the saturation 38400 / 250 = 153.
inline HSL_PIXEL DecomposeHsl(int b, int g, int r) {
    HSL_PIXEL p;
    p.Max = std::max(b, std::max(g, r));
    p.Min = std::min(b, std::min(g, r));
    p.Lightness = (p.Max + p.Min) >> 1;
    p.Saturation = 0;
    // Greys keep saturation 0; for black the denominator would otherwise be zero.
    if (p.Max != p.Min) {
        // The divisor stays within 1..257, inside the reciprocal table, because the sum is
        // mirrored at 512 once the lightness passes 128.
        const int denominator = p.Lightness > 128 ? 512 - p.Max - p.Min : p.Max + p.Min;
        p.Saturation = DivideSmall((p.Max - p.Min) << 8, denominator);
    }
    return p;
}

// Pulls a channel towards the middle value 128: saturation 256 returns x unchanged and 0 returns
// 128 whatever x is. A saturation above 256 would push the channel away from 128, so callers must
// cap it.
inline int Desaturate(int x, int saturation) { return x + (((128 - x) * (256 - saturation)) >> 8); }

// Lightness 128 returns x unchanged, lower values scale it down to black at 0, and higher ones
// move it towards 255. For x = 100 and lightness 192 the result is 100 + ((155 * 128) >> 8) = 177.
inline int ApplyLightness(int x, int lightness) {
    if (lightness <= 128) return (2 * lightness * x) >> 8;
    return x + (((255 - x) * (lightness - 128) * 2) >> 8);
}

// The level filter's gamma curve, kept while the gamma stays.
struct GAMMA_TABLE {
    float Gamma = GAMMA_UNSET;
    int32_t Values[256] = {};
};
GAMMA_TABLE LevelGammaTable;

// Fills the table with i^(1 / gamma) on a 0-1 scale, so a gamma above 1 lifts the middle tones:
// with gamma 2, entry 64 becomes 127. The ends 0 and 255 stay where they are.
void UpdateGammaTable(float gamma) {
    if (std::fabs(LevelGammaTable.Gamma - gamma) <= GAMMA_TOLERANCE) return;
    for (int i = 0; i < 256; ++i)
        LevelGammaTable.Values[i] = std::min(255, int(Math_PowF(float(i) / 255.0f, 1.0f / gamma) * 255.0f));
    LevelGammaTable.Gamma = gamma;
}

// The gamma lookup graph of the hardware level pass, made on first use and
// again once its handle was deleted.
int UpdateGammaGraph(float gamma) {
    // A reference into the cache, so that a new handle, or the -1 written on deletion, lands in
    // the cache itself.
    int32_t& graph = FilterShaderCache.LevelGammaGraph;
    if (graph < 0 || Graphics_GetGraphEntry(graph, nullptr) == nullptr) {
        GRAPH_CREATE_PARAMS params{};
        Graphics_Image_InitGraphSetupParams(&params, 32, 0, 0);
        graph = Graphics_Image_CreateBlankGraph(&params, 256, 1, 1, 0, 0, 0, nullptr);
        if (graph < 0) return -1;
        // Deleting the graph writes -1 here through the lost flag.
        Handle_SetLostFlagPointer(graph, &graph);
        // A new graph is blank; without this reset a gamma equal to the last one would skip the
        // upload below.
        FilterShaderCache.LevelGammaGraphGamma = GAMMA_UNSET;
    }
    if (std::fabs(FilterShaderCache.LevelGammaGraphGamma - gamma) <= GAMMA_TOLERANCE) return 0;
    BASEIMAGE curve{};
    // Failing here leaves the remembered gamma untouched, so the next call tries the upload again.
    if (BaseImage_CreateXrgb8(256, 1, &curve) != 0) return -1;
    auto* texels = static_cast<uint8_t*>(curve.Pixels);
    for (int i = 0; i < 256; ++i) {
        const auto value = uint8_t(std::min(255, int(Math_PowF(float(i) / 255.0f, 1.0f / gamma) * 255.0f)));
        // All four bytes of a texel get the value, so the curve can be read from any channel.
        std::fill(texels + 4 * i, texels + 4 * i + 4, value);
    }
    Graphics_Image_BlitBitmapOrBaseImageToGraph(nullptr, nullptr, nullptr, 0, &curve, nullptr, 0, 0, graph);
    FilterShaderCache.LevelGammaGraphGamma = gamma;
    BaseImage_Release(&curve);
    return 0;
}

// Colour bytes of a 0-1 colour; premultiplied by its own alpha when asked.
void ColorBytes(const float* color, int pm, uint8_t* out) {
    // The colour comes in as red, green, blue, alpha and leaves as blue, green, red, alpha, hence
    // the reversed indices.
    const int alpha = ColorByte(color[3]);
    const int b = ColorByte(color[2]), g = ColorByte(color[1]), r = ColorByte(color[0]);
    out[0] = pm ? PremultiplyTable[b][alpha] : uint8_t(b);
    out[1] = pm ? PremultiplyTable[g][alpha] : uint8_t(g);
    out[2] = pm ? PremultiplyTable[r][alpha] : uint8_t(r);
    out[3] = uint8_t(alpha);
}

inline void CopyPixel(const uint8_t* from, uint8_t* to) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
    to[3] = from[3];
}

}  // namespace

int Filter_MonoSoft(FILTER_INFO* info, float cb, float cr) {
    // Inputs of -100..100 span the whole range; anything beyond is held at half a unit either way.
    const float c = ClampFloat(cb / 200.0f, -0.5f, 0.5f);
    const float d = ClampFloat(cr / 200.0f, -0.5f, 0.5f);
    if (ShadersUsable()) return Filter_Mono_HW(info, c, d);
    // The offsets are chroma-to-RGB terms in the same 12-bit fixed point as the luma, so they can
    // be added before the shift. With cr = 100 red gains 0.5 * 1.402 * 255, about 178 levels.
    const int offsetRed = int(d * 1.402f * 255.0f * 4096.0f);
    const int offsetGreen = int((-c * 0.34414f - d * 0.71414f) * 255.0f * 4096.0f);
    const int offsetBlue = int(c * 1.772f * 255.0f * 4096.0f);
    return Filter_RunPixels(info, 1, [=](const uint8_t* s, uint8_t* p) {
        const int luma = FilterLuma12(s[0], s[1], s[2]);
        // The sum can fall below 0 or pass 255, and the byte cast alone would wrap it.
        p[0] = uint8_t(ClampInt((luma + offsetBlue) >> FILTER_LUMA_SHIFT, 0, 255));
        p[1] = uint8_t(ClampInt((luma + offsetGreen) >> FILTER_LUMA_SHIFT, 0, 255));
        p[2] = uint8_t(ClampInt((luma + offsetRed) >> FILTER_LUMA_SHIFT, 0, 255));
        p[3] = s[3];
    });
}

int Filter_BrightClipSoft(FILTER_INFO* info, int compare, float threshold, int fillFlag, const float* fillColor,
                          int pm) {
    if (compare != FILTER_COMPARE_LESS && compare != FILTER_COMPARE_GREATER) return -1;
    // A null fill colour is accepted only when no fill is asked for.
    if (fillFlag != 0 && fillColor == nullptr) return -1;
    const float t = ClampFloat(threshold / 255.0f, 0.0f, 1.0f);
    if (ShadersUsable()) return Filter_BrightClip_HW(info, compare, t, fillFlag, fillColor, pm);
    uint8_t fill[4] = {0, 0, 0, 0};
    if (fillFlag != 0) ColorBytes(fillColor, pm, fill);
    // Scaled to 12-bit luma so the test needs no shift per pixel.
    const int limit = int(t * 255.0f * 4096.0f);
    const bool less = compare == FILTER_COMPARE_LESS;
    const bool filling = fillFlag != 0;
    return Filter_RunPixels(info, 0, [&](const uint8_t* s, uint8_t* d) {
        int b, g, r;
        // The straight colour serves the test only; a kept pixel is copied with its stored bytes,
        // premultiplied or not.
        Filter_StraightColor(s, pm, &b, &g, &r);
        const int luma = FilterLuma12(b, g, r);
        // Both comparisons are strict, so a pixel exactly at the limit is kept in either mode.
        const bool clipped = less ? luma < limit : luma > limit;
        if (!clipped) {
            CopyPixel(s, d);
        } else if (filling) {
            CopyPixel(fill, d);
        }
    });
}

int Filter_BrightScaleSoft(FILTER_INFO* info, int minimum, int maximum, int pm) {
    const int low = ClampInt(minimum, 0, 254);
    int high = ClampInt(maximum, 1, 255);
    // Equal ends would divide by zero below. Since low is at most 254, the raised end still fits a
    // byte.
    if (low == high) high = low + 1;
    if (ShadersUsable()) return Filter_BrightScale_HW(info, low, high, pm);
    // 0xFF000 is 255 in 12-bit fixed point. For the range 50..150 the scale is 10444, and
    // lightness 100 maps to (50 * 10444) >> 12 = 127.
    const int scale = 0xFF000 / (high - low);
    return Filter_RunColorOp(info, pm, [=](int& b, int& g, int& r) {
        const HSL_PIXEL p = DecomposeHsl(b, g, r);
        // A grey pixel keeps these values; its saturation of 0 turns all three into 128, so the
        // choice of hue has no effect.
        int pb = 0, pg = 0, pr = 255;
        if (p.Max != p.Min) {
            const int range = p.Max - p.Min;
            // Each distance runs from 0 for the largest channel to 256 for the smallest. For b =
            // 0, g = 100, r = 200, db is 256 and dg 128, giving the pure colour 0, 128, 255.
            const int db = ((p.Max - b) << 8) / range, dg = ((p.Max - g) << 8) / range,
                      dr = ((p.Max - r) << 8) / range;
            if (r == p.Max) {
                pr = 255;
                if (db > dg) pb = 0, pg = db - dg;
                else pb = dg - db, pg = 0;
            } else if (g == p.Max) {
                pg = 255;
                if (dr > db) pr = 0, pb = dr - db;
                else pr = db - dr, pb = 0;
            } else {
                pb = 255;
                if (dg > dr) pg = 0, pr = dg - dr;
                else pg = dr - dg, pr = 0;
            }
        }
        // Lightness outside the input range runs past the ends and is held at 0 or 255.
        const int lightness = ClampInt(((p.Lightness - low) * scale) >> 12, 0, 255);
        // The pixel is rebuilt from its own hue and saturation; only the lightness is new.
        b = ApplyLightness(Desaturate(pb, p.Saturation), lightness);
        g = ApplyLightness(Desaturate(pg, p.Saturation), lightness);
        r = ApplyLightness(Desaturate(pr, p.Saturation), lightness);
    });
}

namespace {

// Six sixths of the colour circle at 256 steps each, so 128 steps are 30 degrees.
constexpr int HUE_STEPS = 1536;

// The HSB filter's per-call constants.
struct HSB_SETUP {
    // The hue itself in absolute mode, otherwise a signed offset added to the pixel's hue.
    int Hue;  // H
    // An 8-bit fraction: 256 leaves the saturation as it is and 0 makes the picture grey.
    int SaturationScale;  // Sm
    uint8_t Brightened[256];  // the brightness step of one channel
};

// The pixel's own hue; two of the three distances decide it.
inline int PixelHue(int b, int g, int r, const HSL_PIXEL& p) {
    // Grey has no hue and its range of 0 cannot be divided by; any value will do, as its
    // saturation stays 0.
    if (p.Max == p.Min) return 0;
    const int range = p.Max - p.Min;
    const auto distance = [&](int x) { return DivideSmall((p.Max - x) << 8, range); };
    int hue;
    // Red is the start of the circle. For b = 0, g = 100, r = 200 the hue is 256 - 128 = 128,
    // between red and yellow.
    if (r == p.Max) hue = distance(b) - distance(g);
    else if (g == p.Max) hue = 512 + distance(r) - distance(b);
    else hue = 1024 + distance(g) - distance(r);
    // Reds leaning towards blue come out negative: b = 100, g = 0, r = 200 gives -128, which
    // becomes 1408.
    if (hue < 0) hue += HUE_STEPS;
    return hue;
}

// The pure colour of the hue h (0..1535, 256 steps per sixth).
inline void PureColorOfHue(int h, int* b, int* g, int* r) {
    const int q = h & 255;
    // The caller must keep h below 1536: 1536 itself would reach the default case with q = 0 and
    // give magenta instead of red.
    switch (h >> 8) {
        case 0: *r = 255, *g = q, *b = 0; break;
        case 1: *r = 255 - q, *g = 255, *b = 0; break;
        case 2: *r = 0, *g = 255, *b = q; break;
        case 3: *r = 0, *g = 255 - q, *b = 255; break;
        case 4: *r = q, *g = 0, *b = 255; break;
        default: *r = 255, *g = 0, *b = 255 - q; break;
    }
}

// Brightness is applied first, so hue, saturation and lightness are all measured on the brightened
// channels. The mode is a template parameter, which keeps its test out of the pixel loop.
template <bool Absolute>
inline void HsbPixel(const HSB_SETUP& k, int& b, int& g, int& r) {
    b = k.Brightened[b];
    g = k.Brightened[g];
    r = k.Brightened[r];
    const HSL_PIXEL p = DecomposeHsl(b, g, r);
    int hue = k.Hue;
    if (!Absolute) {
        hue += PixelHue(b, g, r, p);
        // One wrap is enough: the setup hue is within -768..1536 and the pixel's within 0..1535,
        // so the sum is off by less than one turn.
        if (hue < 0) hue += HUE_STEPS;
        else if (hue >= HUE_STEPS) hue -= HUE_STEPS;
    }
    // The scale reaches 1536, so a strong boost must be capped at the 256 that Desaturate can
    // take.
    const int saturation = std::min(256, (k.SaturationScale * p.Saturation) >> 8);
    int pb, pg, pr;
    PureColorOfHue(hue, &pb, &pg, &pr);
    b = ApplyLightness(Desaturate(pb, saturation), p.Lightness);
    g = ApplyLightness(Desaturate(pg, saturation), p.Lightness);
    r = ApplyLightness(Desaturate(pr, saturation), p.Lightness);
}

}  // namespace

int Filter_HsbSoft(FILTER_INFO* info, int hueType, float hue, float saturation, float brightness, int pm) {
    float f = hue / 360.0f;
    // Type 0 is an offset of up to half a turn either way; other types take 0 to 360 degrees.
    f = hueType == 0 ? ClampFloat(f, -0.5f, 0.5f) : ClampFloat(f, 0.0f, 1.0f);
    const float g = ClampFloat(saturation / 100.0f, -1.0f, 1.0f);
    // Brightness beyond the full range would push the channels out of
    // bytes; the caller's -255..255 is the whole range.
    const float d = ClampFloat(brightness / 100.0f, -1.0f, 1.0f);
    // The hardware pass gets the hue in sixths of the circle, not in the 256-step units used
    // below.
    if (ShadersUsable()) return Filter_Hsb_HW(info, hueType, f * 6.0f, g, d, pm);
    HSB_SETUP k;
    k.Hue = int(f * 6.0f * 256.0f);
    // Boosting is steeper than reducing: 100 gives 1536, six times the saturation, while -50 gives
    // 128, half of it, and -100 gives 0.
    k.SaturationScale = int((g > 0 ? g * 5.0f : g) * 256.0f) + 256;
    const int lift = int(d * 256.0f);
    // A positive lift moves a channel towards 255, a negative one scales it towards 0: x = 100
    // becomes 177 at lift 128 and 50 at lift -128.
    for (int x = 0; x < 256; ++x)
        k.Brightened[x] = uint8_t(lift > 0 ? x + (((255 - x) * lift) >> 8) : (x * (lift + 256)) >> 8);
    if (hueType == 1) {
        // 360 degrees gives exactly 1536, one past the last step, and must become 0; absolute mode
        // has no later wrap.
        if (k.Hue >= HUE_STEPS) k.Hue -= HUE_STEPS;
        return Filter_RunColorOp(info, pm, [&k](int& b, int& g, int& r) { HsbPixel<true>(k, b, g, r); });
    }
    return Filter_RunColorOp(info, pm, [&k](int& b, int& g, int& r) { HsbPixel<false>(k, b, g, r); });
}

int Filter_InvertSoft(FILTER_INFO* info, int pm) {
    if (ShadersUsable()) return Filter_Invert_HW(info, pm);
    return Filter_RunColorOp(info, pm, [](int& b, int& g, int& r) {
        b = 255 - b;
        g = 255 - g;
        r = 255 - r;
    });
}

int Filter_LevelSoft(FILTER_INFO* info, float minimum, float maximum, float gamma, float outMinimum,
                     float outMaximum, int pm) {
    float low = ClampFloat(minimum / 255.0f, 0.0f, 1.0f);
    const float high = ClampFloat(maximum / 255.0f, 0.0f, 1.0f);
    gamma = std::max(LEVEL_MIN_GAMMA, gamma);
    float outLow = ClampFloat(outMinimum / 255.0f, 0.0f, 1.0f);
    const float outHigh = ClampFloat(outMaximum / 255.0f, 0.0f, 1.0f);
    // A minimum above the maximum is pulled down to it, so neither the input nor the output range
    // can be negative.
    low = std::min(low, high);
    outLow = std::min(outLow, outHigh);
    if (ShadersUsable()) {
        // The curve must be in the graph before the pass samples it; if that fails, no pass is
        // run.
        if (UpdateGammaGraph(gamma) != 0) return -1;
        return Filter_Level_HW(info, low, high, gamma, outLow, outHigh, pm);
    }
    // Must come before the loop below, which reads the shared table.
    UpdateGammaTable(gamma);
    const int a = int(low * 255.0f);
    // An empty input range maps like a range of one step.
    const int range = std::max(1, int(high * 255.0f) - a);
    const int outBase = int(outLow * 255.0f) << 8;
    const int outRange = int(outHigh * 255.0f) - int(outLow * 255.0f);
    // The mapping depends on the byte alone: one table for the call.
    uint8_t map[256];
    for (int x = 0; x < 256; ++x) {
        // Bytes below the input range give a negative index and those at its top give 256 or more,
        // hence the clamp on the lookup. For the range 50..150, x = 100 gives 12800 / 100 = 128.
        const int i = ((x - a) * 256) / range;
        const int t = LevelGammaTable.Values[ClampInt(i, 0, 255)];
        // The base carries 8 fraction bits like the product, so one shift serves both. With an
        // output of 50..150 and t = 128 this is (12800 + 12800) >> 8 = 100.
        map[x] = uint8_t((t * outRange + outBase) >> 8);
    }
    return Filter_RunColorOp(info, pm, [&map](int& b, int& g, int& r) {
        b = map[b];
        g = map[g];
        r = map[r];
    });
}

int Filter_TwoColorSoft(FILTER_INFO* info, float threshold, const float* lowColor, const float* highColor, int pm) {
    if (lowColor == nullptr || highColor == nullptr) return -1;
    if (ShadersUsable()) return Filter_TwoColor_HW(info, threshold, lowColor, highColor, pm);
    uint8_t low[4], high[4];
    ColorBytes(lowColor, pm, low);
    ColorBytes(highColor, pm, high);
    // The threshold is in luma levels here, not divided by 255 first as in the bright clip.
    const int limit = int(threshold * 4096.0f);
    return Filter_RunPixels(info, 1, [&](const uint8_t* s, uint8_t* d) {
        int b, g, r;
        Filter_StraightColor(s, pm, &b, &g, &r);
        // Luma equal to the limit takes the high colour. The alpha comes from the chosen colour
        // too, replacing the pixel's own.
        CopyPixel(FilterLuma12(b, g, r) < limit ? low : high, d);
    });
}

int Filter_GradientMapSoft(FILTER_INFO* info, int gradientGraph, int reverse, int pm) {
    if (ShadersUsable()) return Filter_GradientMap_HW(info, gradientGraph, reverse, pm);
    int gradientWidth = 0;
    BASEIMAGE gradient{};
    if (Graphics_QueryGraphSize(gradientGraph, &gradientWidth, nullptr) != 0) return -1;
    if (Filter_ReadGraphImage(gradientGraph, &gradient, nullptr) != 0) return -1;
    uint8_t entries[256][4];
    const uint8_t* row = FilterRow(gradient, 0);
    for (int i = 0; i < 256; ++i) {
        // Samples the top row at 256 even steps. The shift keeps the index inside the row: at
        // width 64, i = 255 reads texel 63.
        const uint8_t* texel = row + 4 * ((i * gradientWidth) >> 8);
        uint8_t* entry = entries[reverse ? 255 - i : i];
        CopyPixel(texel, entry);
        if (pm) {
            // Done once per entry, so the pixel loop only copies; the alpha in entry[3] is not
            // changed by it.
            for (int c = 0; c < 3; ++c) entry[c] = PremultiplyTable[entry[c]][entry[3]];
        }
    }
    // The entries are copies, so the image is no longer needed when the pixels run.
    BaseImage_Release(&gradient);
    return Filter_RunPixels(info, 1, [&](const uint8_t* s, uint8_t* d) {
        int b, g, r;
        Filter_StraightColor(s, pm, &b, &g, &r);
        CopyPixel(entries[FilterLuma12(b, g, r) >> FILTER_LUMA_SHIFT], d);
    });
}

int Filter_ReplacementSoft(FILTER_INFO* info, uint32_t sourceColor, uint32_t targetColor, int pm) {
    if (ShadersUsable()) return Filter_Replacement_HW(info, sourceColor, targetColor, pm);
    uint8_t match[4], target[4];
    for (int c = 0; c < 4; ++c) {
        // The lowest byte is blue and the highest alpha, matching the byte order of a pixel.
        match[c] = uint8_t(sourceColor >> (8 * c));
        target[c] = uint8_t(targetColor >> (8 * c));
    }
    if (pm) {
        // Only the target is premultiplied, as it is written straight out; the match colour stays
        // straight because it is compared with straight colour.
        for (int c = 0; c < 3; ++c) target[c] = PremultiplyTable[target[c]][target[3]];
    }
    return Filter_RunPixels(info, 1, [&](const uint8_t* s, uint8_t* d) {
        int b, g, r;
        Filter_StraightColor(s, pm, &b, &g, &r);
        // The match is exact and includes alpha, so a pixel of the same colour but another alpha
        // is left as it is.
        const bool same = b == match[0] && g == match[1] && r == match[2] && s[3] == match[3];
        CopyPixel(same ? target : s, d);
    });
}

int Filter_PremultiplyAlphaSoft(FILTER_INFO* info) {
    if (ShadersUsable()) return Filter_PremultiplyAlpha_HW(info);
    return Filter_RunPixels(info, 1, [](const uint8_t* s, uint8_t* d) {
        const int alpha = s[3];
        // For example colour 200 at alpha 128 becomes 25600 >> 8 = 100.
        for (int c = 0; c < 3; ++c) d[c] = uint8_t((s[c] * alpha) >> 8);
        d[3] = s[3];
    });
}

int Filter_InterpAlphaSoft(FILTER_INFO* info) {
    if (ShadersUsable()) return Filter_InterpAlpha_HW(info);
    return Filter_RunPixels(info, 1, [](const uint8_t* s, uint8_t* d) {
        const unsigned alpha = s[3];
        // Alpha 0 gives black instead of a division by zero. Colour 100 at alpha 128 becomes 25500
        // / 128 = 199; a colour larger than its alpha would pass 255 and is capped.
        for (int c = 0; c < 3; ++c) d[c] = alpha == 0 ? 0 : uint8_t(std::min(255u, (s[c] * 255u) / alpha));
        d[3] = s[3];
    });
}

}  // namespace Tovix
