// The filter shaders' file names, variants and cache entries, the
// per-channel select's choice of shader, the constants of every pass and the
// tap vertices of the scaling passes, for both Direct3D back ends.
#include <cstdio>
#include <cstring>

#include "TvGraphFilterHwPlan.h"
#include "TvShaderArchive.h"

namespace Tovix {

namespace {

constexpr int MAX_NAMED_VARIANTS = 8;

// A family's file names on each back end; null past the back end's count.
struct FAMILY_NAMES {
    const char* D3D9[MAX_NAMED_VARIANTS];
    const char* D3D11[MAX_NAMED_VARIANTS];
};

#define TV_SAME(...) {__VA_ARGS__}, {__VA_ARGS__}
// Indexed by family, then by variant, so the rows must follow the FILTER_SHADER_ numbering and the
// names the order of the variant functions below. The assertion checks the number of rows, not
// their order. An empty list marks a family that the back end lacks.
const FAMILY_NAMES NAMED_FAMILIES[] = {
    {TV_SAME("Mono.pso")},
    {TV_SAME("Gauss_08Pixel_PS.pso", "Gauss_16Pixel_PS.pso", "Gauss_32Pixel_PS.pso")},
    {TV_SAME("DownScaleX2.pso", "DownScaleX4.pso", "DownScaleX8.pso")},
    {TV_SAME("BrightClipLess.pso", "BrightClipLess_PMA.pso", "BrightClipFillLess.pso",
             "BrightClipFillLess_PMA.pso", "BrightClipGreater.pso", "BrightClipGreater_PMA.pso",
             "BrightClipFillGreater.pso", "BrightClipFillGreater_PMA.pso")},
    {TV_SAME("BrightnessScale.pso", "BrightnessScale_PMA.pso")},
    {{"Hsb_RGB_TO_HSB.pso", "Hsb_RGB_TO_HSB_PMA.pso", "Hsb_HSB_TO_RGB.pso", "Hsb_HSB_TO_RGB_PMA.pso",
      "Hsb_HSB_HLOCK.pso", "Hsb_HSB_HLOCK_PMA.pso"},
     {"Hsb_HSB_BASE.pso", "Hsb_HSB_BASE_PMA.pso", "Hsb_HSB_HLOCK.pso", "Hsb_HSB_HLOCK_PMA.pso"}},
    {TV_SAME("Invert.pso", "Invert_PMA.pso")},
    {TV_SAME("Level.pso", "Level_PMA.pso")},
    {TV_SAME("TwoColor.pso", "TwoColor_PMA.pso")},
    {TV_SAME("GradientMap.pso", "GradientMap_PMA.pso", "GradientMapRev.pso", "GradientMapRev_PMA.pso")},
    {TV_SAME("Replacement.pso", "Replacement_PMA.pso")},
    {TV_SAME("PremultipliedAlpha.pso")},
    {TV_SAME("InterpolatedAlpha.pso")},
    {TV_SAME("Y2uv2ToRgb.pso", "Y2uv1ToRgb.pso", "Y2uv2ToRgb_RRA.pso", "Y2uv1ToRgb_RRA.pso")},
    {TV_SAME("Bicubic.pso")},
    {TV_SAME("Lanczos3.pso")},
    {{}, {"SSAO.pso", "SSAO_Blur.pso", "SSAO_MIX.pso"}},
    {{}, {"FloatColorScale.pso"}},
};
#undef TV_SAME
constexpr int NAMED_FAMILY_COUNT = int(sizeof(NAMED_FAMILIES) / sizeof(NAMED_FAMILIES[0]));
static_assert(NAMED_FAMILY_COUNT == FILTER_SHADER_BLEND, "one name row per named family");

const char* const* const BLEND_TYPE_NAMES = GRAPH_BLEND_TYPE_NAMES;

constexpr int RGBA_MIX_LETTERS = 4;  // R, G, B, A
constexpr char RGBA_MIX_LETTER[] = "RGBA";
constexpr int RGBA_MIX_BLEND_FIRST = 4;  // selectors 4-7 name the blend graph's channels
// Selectors 8 to 15 are left to the general shader; one of them in any channel is enough to rule
// out the other kinds.
constexpr int RGBA_MIX_GENERAL_FIRST = 8;
constexpr int RGBA_MIX_SELECT_LIMIT = 16;
constexpr int RGBA_MIX_SOURCE_ALPHA = 3;
constexpr int RGBA_MIX_BLEND_ALPHA = 7;

int CountOf(const char* const* names) {
    int count = 0;
    while (count < MAX_NAMED_VARIANTS && names[count] != nullptr) ++count;
    return count;
}

// Takes the larger count so that the cache numbering is the same on both back ends. The HSB row
// has 6 names for Direct3D 9 and 4 for Direct3D 11, and takes 6 entries on either.
int NamedVariantCount(int family) {
    const FAMILY_NAMES& row = NAMED_FAMILIES[family];
    const int d3d9 = CountOf(row.D3D9), d3d11 = CountOf(row.D3D11);
    return d3d9 > d3d11 ? d3d9 : d3d11;
}

int CopyName(const char* text, char* name, int bytes) {
    // snprintf returns the length the whole text needs, so a result not below the buffer size
    // means a cut name, which counts as failure.
    const int written = std::snprintf(name, size_t(bytes), "%s", text);
    return written >= 0 && written < bytes ? 0 : -1;
}

// A premultiplied type is its plain type plus the offset: the plain type picks the name and the
// offset becomes the _PMA ending. The per-channel mix is refused, as its shaders get their names
// elsewhere.
int BlendFileName(int type, char* name, int bytes) {
    const int pm = type >= GRAPH_BLEND_PREMULTIPLIED_OFFSET ? 1 : 0;
    const int base = type - pm * GRAPH_BLEND_PREMULTIPLIED_OFFSET;
    if (base < 0 || base >= GRAPH_BLEND_PREMULTIPLIED_OFFSET || base == GRAPH_BLEND_RGBA_MIX) return -1;
    const int written = std::snprintf(name, size_t(bytes), "BasBF_%s%s.pso", BLEND_TYPE_NAMES[base], pm ? "_PMA" : "");
    return written >= 0 && written < bytes ? 0 : -1;
}

// The three colour letters are source channels and the last is a blend channel, all given as 0 to
// 3. Colours 1, 1, 1 with alpha letter 2 give RGBAMix_SGSGSGBB.pso.
int RgbaMixFileName(int red, int green, int blue, int alphaLetter, int pm, char* name, int bytes) {
    const int written = std::snprintf(name, size_t(bytes), "RGBAMix_S%cS%cS%cB%c%s.pso", RGBA_MIX_LETTER[red],
                                      RGBA_MIX_LETTER[green], RGBA_MIX_LETTER[blue], RGBA_MIX_LETTER[alphaLetter],
                                      pm ? "_PMA" : "");
    return written >= 0 && written < bytes ? 0 : -1;
}

bool AllIn(const int* select, int first, int limit) {
    for (int c = 0; c < 4; ++c)
        if (select[c] < first || select[c] >= limit) return false;
    return true;
}

void SetSelect(FILTER_RGBA_MIX_CHOICE* choice, const int* select) {
    for (int c = 0; c < 4; ++c) choice->Select[c] = select[c];
}

void Put(FILTER_CONSTANTS* out, float a, float b, float c, float d) {
    float* v = out->Values + out->Count;
    v[0] = a;
    v[1] = b;
    v[2] = c;
    v[3] = d;
    out->Count += 4;
}

void PutSame(FILTER_CONSTANTS* out, float value) { Put(out, value, value, value, value); }

void PutColor(FILTER_CONSTANTS* out, const float* color) { Put(out, color[0], color[1], color[2], color[3]); }

// (red, green, blue, alpha) / 255 of a word with red in bits 16-23.
void PutWordColor(FILTER_CONSTANTS* out, uint32_t color) {
    constexpr float BYTE_STEPS = 255.0f;
    Put(out, float((color >> 16) & 0xFF) / BYTE_STEPS, float((color >> 8) & 0xFF) / BYTE_STEPS,
        float(color & 0xFF) / BYTE_STEPS, float(color >> 24) / BYTE_STEPS);
}

// Luminance weights of the colour filters.
constexpr float LUMA_RED = 0.299f, LUMA_GREEN = 0.587f, LUMA_BLUE = 0.114f;
constexpr float CR_TO_RED = 1.402f, CB_TO_GREEN = 0.34414f, CR_TO_GREEN = 0.71414f, CB_TO_BLUE = 1.772f;
// A positive saturation is stretched five times, as the CPU body does.
constexpr float HSB_SATURATION_STRETCH = 5.0f;

constexpr int GAUSS_TAP_COUNT = 16;
constexpr int DOWN_SCALE_OFFSETS_MAX = 16;

struct DOWN_SCALE_OFFSETS {
    int Count;
    float XY[DOWN_SCALE_OFFSETS_MAX][2];
};

// Each bilinear tap averages a 2 x 2 block; the taps cover the divisor
// square.
DOWN_SCALE_OFFSETS DownScaleOffsets(int divisor) {
    DOWN_SCALE_OFFSETS offsets{};
    // Taps per side: 1, 2 or 4 for divisors 2, 4 and 8, hence at most 16 taps; another divisor
    // yields none.
    const int side = divisor == 2 ? 1 : divisor == 4 ? 2 : divisor == 8 ? 4 : 0;
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column) {
            // In texels from the middle of the square, two apart so that the 2 x 2 blocks meet
            // without overlap: side 2 gives -1 and 1, side 4 gives -3, -1, 1 and 3.
            offsets.XY[offsets.Count][0] = side == 1 ? 0.0f : float(2 * column - side + 1);
            offsets.XY[offsets.Count][1] = side == 1 ? 0.0f : float(2 * row - side + 1);
            ++offsets.Count;
        }
    return offsets;
}

}  // namespace

// Filter_ShaderCacheIndex adds up these counts, so changing one moves the entries of the families
// after it. An unknown family has none.
int Filter_ShaderVariantCount(int family) {
    if (family >= 0 && family < NAMED_FAMILY_COUNT) return NamedVariantCount(family);
    switch (family) {
        case FILTER_SHADER_BLEND: return GRAPH_BLEND_TYPE_COUNT;
        case FILTER_SHADER_RGBA_MIX_GENERAL: return 2;
        case FILTER_SHADER_RGBA_MIX_PRECOMPILED: return SHADER_MIX_ENTRY_COUNT;
        case FILTER_SHADER_RGBA_MIX_COLOR: return 2 * RGBA_MIX_LETTERS;
        case FILTER_SHADER_RGBA_MIX_GREY: return 2 * RGBA_MIX_LETTERS * 3;
        default: return 0;
    }
}

// The families lie one after another in the cache. Family 0 has one variant and family 1 has
// three, so variant 2 of family 1 is entry 1 + 2 = 3 and family 2 starts at 4. The variant is
// checked first because one too large would land in the next family's entries.
int Filter_ShaderCacheIndex(int family, int variant) {
    if (family < 0 || family >= FILTER_SHADER_FAMILY_COUNT) return -1;
    if (variant < 0 || variant >= Filter_ShaderVariantCount(family)) return -1;
    int first = 0;
    for (int f = 0; f < family; ++f) first += Filter_ShaderVariantCount(f);
    return first + variant;
}

// Returns 0, or -1 when the back end has no such variant or the buffer is too short. Of the
// channel mixes only the general one is named here; the others get their name from
// Filter_ChooseRgbaMixShader or are found by number.
int Filter_ShaderFileName(int api, int family, int variant, char* name, int bytes) {
    if (family == FILTER_SHADER_BLEND) return BlendFileName(variant, name, bytes);
    if (family == FILTER_SHADER_RGBA_MIX_GENERAL && (variant == 0 || variant == 1))
        return CopyName(variant ? "RGBAMix_Base_PMA.pso" : "RGBAMix_Base.pso", name, bytes);
    if (family < 0 || family >= NAMED_FAMILY_COUNT || variant < 0 || variant >= MAX_NAMED_VARIANTS) return -1;
    const FAMILY_NAMES& row = NAMED_FAMILIES[family];
    const char* text = api == GRAPHICS_API_D3D9 ? row.D3D9[variant] : api == GRAPHICS_API_D3D11 ? row.D3D11[variant]
                                                                                                  : nullptr;
    return text != nullptr ? CopyName(text, name, bytes) : -1;
}

const char* Filter_BlendTypeName(int type) {
    return type >= 0 && type < GRAPH_BLEND_PREMULTIPLIED_OFFSET ? BLEND_TYPE_NAMES[type] : nullptr;
}

// Premultiplied adds 1, fill adds 2 and greater adds 4, matching the order of the names in the
// table. All three together make 7, BrightClipFillGreater_PMA.pso.
int Filter_BrightClipVariant(int compare, int fillFlag, int pm) {
    return (pm ? 1 : 0) + 2 * (fillFlag == 1 ? 1 : 0) + 4 * (compare == FILTER_COMPARE_GREATER ? 1 : 0);
}

int Filter_GaussVariant(int tapWidth) { return tapWidth == 16 ? 1 : tapWidth == 32 ? 2 : 0; }

int Filter_DownScaleVariant(int divisor) { return divisor == 4 ? 1 : divisor == 8 ? 2 : 0; }

int Filter_GradientMapVariant(int reverse, int pm) { return (pm ? 1 : 0) + 2 * (reverse != 0 ? 1 : 0); }

// A packed type adds 2 and a separate UV graph adds 1, so both together make 3,
// Y2uv1ToRgb_RRA.pso.
int Filter_YuvVariant(int type, int uvGraph) {
    const bool packed = type == FILTER_YUV_TO_RGB_PACKED || type == FILTER_YUV_TO_RGB_UV_PACKED;
    return 2 * (packed ? 1 : 0) + (uvGraph >= 0 ? 1 : 0);
}

// The pass index matters on Direct3D 9 only: its RGB_TO_HSB names, 0 and 1, serve pass 0 and its
// HSB_TO_RGB names, 2 and 3, a later pass. Hue type 1 takes 4 and 5 there whatever the pass, but 2
// and 3 on Direct3D 11.
int Filter_HsbVariant(int api, int hueType, int passIndex, int pm) {
    const int p = pm ? 1 : 0;
    if (api != GRAPHICS_API_D3D9) return p + 2 * (hueType == 1 ? 1 : 0);
    if (hueType == 1) return 4 + p;
    return passIndex == 0 ? p : 2 + p;
}

// A base 4 number with red as the highest digit, doubled to make room for the premultiplied flag.
// Selectors 0, 1, 2, 3 without the flag give 2 * (3 + 4 * (2 + 4 * 1)) = 54. They must be 0 to 3,
// which keeps the result within 0 to 511.
int Filter_RgbaMixPrecompiledNumber(int red, int green, int blue, int alpha, int pm) {
    return (pm ? 1 : 0) + 2 * (alpha + 4 * (blue + 4 * (green + 4 * red)));
}

// Tries the special shaders first: the select set when all four selectors read one graph, then a
// named shader when a single grey channel or the plain colours come from one graph and the alpha
// from the other. The rest goes to the general shader. Colours read from the blend graph are moved
// to the source range, and Exchange tells the caller to swap the two graphs for the pass.
void Filter_ChooseRgbaMixShader(int red, int green, int blue, int alpha, int pm, FILTER_RGBA_MIX_CHOICE* choice) {
    *choice = FILTER_RGBA_MIX_CHOICE{};
    int s[4] = {red, green, blue, alpha};
    const int p = pm ? 1 : 0;
    const auto general = [&] {
        choice->Kind = FILTER_RGBA_MIX_GENERAL_SHADER;
        choice->Family = FILTER_SHADER_RGBA_MIX_GENERAL;
        choice->Variant = p;
        SetSelect(choice, s);
    };
    // Swapping the graphs turns selectors 4-7 into 0-3 and the reverse, so the shifts and the
    // Exchange flag must go together: 4, 5, 6, 7 becomes 0, 1, 2, 3.
    const auto exchange = [&](int colourShift, int alphaShift) {
        choice->Exchange = 1;
        for (int c = 0; c < 3; ++c) s[c] += colourShift;
        s[3] += alphaShift;
    };
    bool anyGeneral = false;
    for (int c = 0; c < 4; ++c) anyGeneral |= s[c] >= RGBA_MIX_GENERAL_FIRST && s[c] < RGBA_MIX_SELECT_LIMIT;
    if (anyGeneral || !AllIn(s, 0, RGBA_MIX_SELECT_LIMIT)) return general();
    if (AllIn(s, RGBA_MIX_BLEND_FIRST, RGBA_MIX_GENERAL_FIRST)) exchange(-RGBA_MIX_BLEND_FIRST, -RGBA_MIX_BLEND_FIRST);
    if (AllIn(s, 0, RGBA_MIX_BLEND_FIRST)) {
        choice->Kind = FILTER_RGBA_MIX_PRECOMPILED_SHADER;
        choice->Family = FILTER_SHADER_RGBA_MIX_PRECOMPILED;
        choice->Variant = Filter_RgbaMixPrecompiledNumber(s[0], s[1], s[2], s[3], p);
        SetSelect(choice, s);
        return;
    }
    // The grey family covers red, green and blue; three alphas are left to the general shader.
    const bool grey = s[0] == s[1] && s[1] == s[2] && s[0] != RGBA_MIX_SOURCE_ALPHA && s[0] != RGBA_MIX_BLEND_ALPHA;
    const bool colour = (s[0] == 0 && s[1] == 1 && s[2] == 2) || (s[0] == 4 && s[1] == 5 && s[2] == 6);
    if (!grey && !colour) return general();
    // Selectors that all read one graph have returned above, so the alpha here reads the other
    // graph than the colours. 4, 5, 6 with alpha 3 becomes 0, 1, 2 with alpha 7.
    if (s[0] >= RGBA_MIX_BLEND_FIRST) exchange(-RGBA_MIX_BLEND_FIRST, RGBA_MIX_BLEND_FIRST);
    // The alpha now names a blend channel: 4-7.
    if (s[3] < RGBA_MIX_BLEND_FIRST || s[3] >= RGBA_MIX_GENERAL_FIRST) return general();
    const int alphaLetter = s[3] - RGBA_MIX_BLEND_FIRST;
    choice->Kind = FILTER_RGBA_MIX_NAMED_SHADER;
    choice->Family = grey ? FILTER_SHADER_RGBA_MIX_GREY : FILTER_SHADER_RGBA_MIX_COLOR;
    // Grey channel 1 with alpha letter 2, premultiplied, is 1 + 2 * (2 + 4 * 1) = 13 of the 24
    // grey variants.
    choice->Variant = grey ? p + 2 * (alphaLetter + RGBA_MIX_LETTERS * s[0]) : p + 2 * alphaLetter;
    SetSelect(choice, s);
    RgbaMixFileName(s[0], s[1], s[2], alphaLetter, p, choice->Name, FILTER_SHADER_NAME_BYTES);
}

void Filter_PackMono(float cb, float cr, FILTER_CONSTANTS* out) {
    out->Count = 0;
    Put(out, LUMA_RED, LUMA_GREEN, LUMA_BLUE, 0.0f);
    // Green falls with both chroma offsets, as in the CPU body.
    Put(out, CR_TO_RED * cr, -CB_TO_GREEN * cb - CR_TO_GREEN * cr, CB_TO_BLUE * cb, 0.0f);
}

void Filter_PackBrightClip(float threshold, const float* fillColor, FILTER_CONSTANTS* out) {
    out->Count = 0;
    PutSame(out, threshold);
    Put(out, LUMA_RED, LUMA_GREEN, LUMA_BLUE, 0.0f);
    if (fillColor != nullptr) PutColor(out, fillColor);
}

void Filter_PackBrightScale(int minimum, int maximum, FILTER_CONSTANTS* out) {
    out->Count = 0;
    // The entry keeps the two apart; a caller that does not still gets a
    // finite scale.
    const int range = maximum != minimum ? maximum - minimum : 1;
    // An offset and a gain: 51 and 204 give 0.2 and 255 / 153, about 1.67.
    Put(out, float(minimum) / 255.0f, 255.0f / float(range), 0.0f, 0.0f);
}

void Filter_PackHsb(float hue, float saturation, float brightness, FILTER_CONSTANTS* out) {
    out->Count = 0;
    Put(out, hue, saturation > 0.0f ? saturation * HSB_SATURATION_STRETCH : saturation, brightness, 0.0f);
    PutSame(out, 0.5f);
    PutSame(out, 1.0f);
}

void Filter_PackLevel(float minimum, float maximum, float outMinimum, float outMaximum, FILTER_CONSTANTS* out) {
    out->Count = 0;
    // An empty or reversed range becomes one byte step, so the gain is 255 and not a division by
    // zero.
    const float range = maximum > minimum ? maximum - minimum : 1.0f / 255.0f;
    Put(out, minimum, 1.0f / range, outMinimum, outMaximum);
}

void Filter_PackTwoColor(float threshold, const float* lowColor, const float* highColor, FILTER_CONSTANTS* out) {
    out->Count = 0;
    Put(out, LUMA_RED, LUMA_GREEN, LUMA_BLUE, threshold / 255.0f);
    PutColor(out, lowColor);
    PutColor(out, highColor);
}

void Filter_PackLuminance(FILTER_CONSTANTS* out) {
    out->Count = 0;
    Put(out, LUMA_RED, LUMA_GREEN, LUMA_BLUE, 0.0f);
}

void Filter_PackReplacement(uint32_t sourceColor, uint32_t targetColor, FILTER_CONSTANTS* out) {
    out->Count = 0;
    PutWordColor(out, sourceColor);
    PutWordColor(out, targetColor);
}

// Past the centre each tap sits between two texels, so that one bilinear read blends both: k = 1
// gives 1.5, between texels 1 and 2, and k = 15 gives 29.5.
float Filter_GaussTapOffset(int k) { return k <= 0 ? 0.0f : float(2 * k) - 0.5f; }

// Reads 16 weights. Pass 0 spreads the taps along x, a later pass along y. Direct3D 9 gets the
// texture size in front and a register per offset, 84 floats; Direct3D 11 gets the offsets packed
// in pairs, 48 floats.
void Filter_PackGauss(int api, const float* weights, int passIndex, int tw, int th, FILTER_CONSTANTS* out) {
    out->Count = 0;
    const bool vertical = passIndex != 0;
    if (api == GRAPHICS_API_D3D9) Put(out, float(tw), float(th), 0.0f, 0.0f);
    for (int k = 0; k < GAUSS_TAP_COUNT; k += 4) Put(out, weights[k], weights[k + 1], weights[k + 2], weights[k + 3]);
    for (int k = 0; k < GAUSS_TAP_COUNT; ++k) {
        const float x = vertical ? 0.0f : Filter_GaussTapOffset(k) / float(tw);
        const float y = vertical ? Filter_GaussTapOffset(k) / float(th) : 0.0f;
        if (api == GRAPHICS_API_D3D9) {
            Put(out, x, y, 0.0f, 0.0f);
        } else {
            out->Values[out->Count++] = x;
            out->Values[out->Count++] = y;
        }
    }
}

// Turns the texel offsets into texture coordinates: divisor 4 on a texture 256 wide gives x of
// -1/256 and 1/256. Direct3D 9 spends a register on each tap, Direct3D 11 packs two taps into one.
void Filter_PackDownScale(int api, int divisor, int tw, int th, FILTER_CONSTANTS* out) {
    out->Count = 0;
    const DOWN_SCALE_OFFSETS offsets = DownScaleOffsets(divisor);
    for (int i = 0; i < offsets.Count; ++i) {
        const float x = offsets.XY[i][0] / float(tw), y = offsets.XY[i][1] / float(th);
        if (api == GRAPHICS_API_D3D9) {
            Put(out, x, y, 0.0f, 0.0f);
        } else {
            out->Values[out->Count++] = x;
            out->Values[out->Count++] = y;
        }
    }
}

void Filter_PackBlend(int api, float ratio, FILTER_CONSTANTS* out) {
    out->Count = 0;
    PutSame(out, ratio);
    if (api == GRAPHICS_API_D3D9) PutSame(out, 1.0f);
}

void Filter_PackRgbaMix(int api, float ratio, const int32_t* select, FILTER_CONSTANTS* out) {
    out->Count = 0;
    // Half a step up, so that the shader's truncation finds the selector.
    if (api == GRAPHICS_API_D3D9) PutSame(out, ratio);
    Put(out, float(select[0]) + 0.5f, float(select[1]) + 0.5f, float(select[2]) + 0.5f, float(select[3]) + 0.5f);
}

// A ratio is the part of the texture that its graph fills. UV over source rescales a source
// coordinate for the UV texture: 0.25 over 0.5 gives 0.5. With neither a UV graph nor a packed
// type, no constants are sent.
void Filter_PackYuv(int type, const float* sourceRatio, const float* uvRatio, FILTER_CONSTANTS* out) {
    out->Count = 0;
    const bool packed = type == FILTER_YUV_TO_RGB_PACKED || type == FILTER_YUV_TO_RGB_UV_PACKED;
    if (uvRatio != nullptr) {
        Put(out, uvRatio[0] / sourceRatio[0], uvRatio[1] / sourceRatio[1], sourceRatio[0] * 0.5f, uvRatio[0] * 0.5f);
    } else if (packed) {
        Put(out, 0.0f, 0.0f, sourceRatio[0] * 0.5f, 0.0f);
    }
}

void Filter_PackScaling(int api, int lanczos, int tw, int th, FILTER_CONSTANTS* out) {
    out->Count = 0;
    // Bicubic reaches its far two columns two texels on; Lanczos-3 steps one.
    const float step = (lanczos ? 1.0f : 2.0f) / float(tw);
    if (api == GRAPHICS_API_D3D9) {
        Put(out, float(tw), float(th), 0.0f, 0.0f);
        Put(out, step, 0.0f, 0.0f, 0.0f);
    } else {
        Put(out, float(tw), float(th), step, 0.0f);
    }
}

void Filter_PackFloats(const float* values, int count, FILTER_CONSTANTS* out) {
    out->Count = 0;
    for (int i = 0; i < count && i < FILTER_CONSTANT_MAX_FLOATS; ++i) out->Values[out->Count++] = values[i];
}

void Filter_BuildTapVertices(int api, int lanczos, const FILTER_SCALE_AREA* area, FILTER_TAP_VERTEX* out) {
    // Direct3D 9 puts pixel centres half a pixel off the corners.
    const float shift = api == GRAPHICS_API_D3D9 ? -0.5f : 0.0f;
    const float z = api == GRAPHICS_API_D3D9 || lanczos ? 0.0f : 0.2f;
    const float du = 1.0f / float(area->TextureWidth), dv = 1.0f / float(area->TextureHeight);
    static const float BICUBIC_V[4] = {-1.5f, -0.5f, 0.5f, 1.5f};
    static const float LANCZOS_V[6] = {-2.5f, -1.5f, -0.5f, 0.5f, 1.5f, 2.5f};
    for (int corner = 0; corner < 4; ++corner) {
        FILTER_TAP_VERTEX& v = out[corner];
        v = FILTER_TAP_VERTEX{};
        // The corners run top left, top right, bottom left, bottom right.
        const int right = corner & 1, bottom = corner >> 1;
        v.X = float(area->DestX + right * area->Width) + shift;
        v.Y = float(area->DestY + bottom * area->Height) + shift;
        v.Z = z;
        v.Rhw = 1.0f;
        v.Color = 0xFFFFFFFFu;
        // The source rectangle, not the whole texture: a graph need not
        // fill its texture, and the texels past it are not the graph's.
        const float u = float(area->Source[right ? 2 : 0]) * du, t = float(area->Source[bottom ? 3 : 1]) * dv;
        for (int set = 0; set < 8; ++set) {
            // Lanczos needs six sets, one per row of taps; the last two stay zero from the reset
            // above.
            if (lanczos && set >= 6) break;
            // Bicubic sets 0-3 hold column -1.5 and sets 4-7 column -0.5, over four rows each. The
            // two texel step from Filter_PackScaling reaches 0.5 and 1.5 from there, which
            // completes the 4 x 4 taps, so the offsets and that step must change together.
            const float uOffset = lanczos ? -0.5f : (set < 4 ? -1.5f : -0.5f);
            const float vOffset = lanczos ? LANCZOS_V[set] : BICUBIC_V[set % 4];
            v.Uv[set][0] = u + uOffset * du;
            v.Uv[set][1] = t + vOffset * dv;
        }
    }
}

}  // namespace Tovix
