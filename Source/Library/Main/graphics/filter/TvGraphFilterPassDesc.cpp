// What each hardware filter pass sends to the device, for either Direct3D
// back end: the shader's family and variant, the sampling, the extra
// textures and the constants. The back ends draw the descriptions; this file
// is the one place that knows the filters.
#include <cstring>
#include <utility>

#include "TvGraphFilterHwPass.h"
#include "TvGraphicsBackend.h"
#include "TvMath.h"

namespace Tovix {

namespace {

constexpr int API_SLOTS = 3;  // indexed by GRAPHICS_API_*
FILTER_PASS_RUNNER Runners[API_SLOTS];

FILTER_PASS_DESC Pass(int family, int variant, int linear) {
    FILTER_PASS_DESC pass{};
    pass.Family = family;
    pass.Variant = variant;
    pass.Linear = linear;
    pass.Divisor = 1;
    pass.Slot1Graph = -1;
    pass.Slot2Graph = -1;
    return pass;
}

constexpr int NEAREST = 0, BILINEAR = 1;

// (graph size / texture size) of a graph in x and y; false when it does not
// resolve.
bool SizeRatio(int graph, float* ratio) {
    int width = 0, height = 0, textureWidth = 0, textureHeight = 0;
    if (Graphics_QueryGraphSize(graph, &width, &height) != 0) return false;
    if (Graphics_GetGraphTextureSize(graph, &textureWidth, &textureHeight) != 0) return false;
    if (textureWidth <= 0 || textureHeight <= 0) return false;
    ratio[0] = float(width) / float(textureWidth);
    ratio[1] = float(height) / float(textureHeight);
    return true;
}

// The occlusion pass's constants from the camera's projection; false when
// the projection has no inverse.
bool PackSsaoCamera(const float* values, int tw, int th, FILTER_CONSTANTS* out) {
    const GRAPHICS_TRANSFORM& transform = GraphicsState.Draw.Transform;
    Matrix4F inverse;
    if (Math_InverseMatrixF(&inverse, &transform.ProjectionF) != 0) return false;
    const FILTER_SSAO_CAMERA camera{float(transform.Near), float(transform.Far), &transform.ProjectionF.m[0][0],
                                    &inverse.m[0][0]};
    Filter_PackSsao(values, &camera, tw, th, out);
    return true;
}

// One body per entry of the table for each back end; the API is a template
// argument so that the entries stay plain function pointers.
template <int Api>
struct PASS_BODIES {
    static int Run(FILTER_INFO* info, const FILTER_PASS_DESC& pass) { return Runners[Api](info, &pass); }

    static int Blend(FILTER_INFO* info) {
        FILTER_PASS_DESC pass = Pass(FILTER_SHADER_BLEND, info->Type, BILINEAR);
        Filter_PackBlend(Api, info->BlendRatio, &pass.Constants);
        return Run(info, pass);
    }

    // The choice may trade the pass source and the blend graph for the pass;
    // they are put back after it.
    static int RgbaMix(FILTER_INFO* info, int red, int green, int blue, int alpha, int pm) {
        FILTER_RGBA_MIX_CHOICE choice;
        Filter_ChooseRgbaMixShader(red, green, blue, alpha, pm, &choice);
        FILTER_PASS_DESC pass = Pass(choice.Family, choice.Variant, Api == GRAPHICS_API_D3D11 ? BILINEAR : NEAREST);
        pass.Mix = &choice;
        Filter_PackRgbaMix(Api, info->BlendRatio, choice.Select, &pass.Constants);
        if (choice.Exchange) std::swap(info->PassSource, info->BlendGraph);
        const int result = Run(info, pass);
        if (choice.Exchange) std::swap(info->PassSource, info->BlendGraph);
        return result;
    }

    static int Mono(FILTER_INFO* info, float cb, float cr) {
        FILTER_PASS_DESC pass = Pass(FILTER_SHADER_MONO, 0, NEAREST);
        Filter_PackMono(cb, cr, &pass.Constants);
        return Run(info, pass);
    }

    static int Gauss(FILTER_INFO* info, int tapWidth, float, const float* weights) {
        int tw = 0, th = 0;
        if (!Filter_GraphTextureSize(info->PassSource, &tw, &th)) return -1;
        FILTER_PASS_DESC pass = Pass(FILTER_SHADER_GAUSS, Filter_GaussVariant(tapWidth), BILINEAR);
        Filter_PackGauss(Api, weights, info->PassIndex, tw, th, &pass.Constants);
        pass.ExtendEdge = info->PassIndex == 0 ? 1 : 0;
        return Run(info, pass);
    }

    static int DownScale(FILTER_INFO* info, int divisor) {
        int tw = 0, th = 0;
        if (Graphics_GetGraphEntry(info->PassSource, nullptr) == nullptr ||
            !Filter_GraphTextureSize(info->PassSource, &tw, &th))
            return -1;
        FILTER_PASS_DESC pass = Pass(FILTER_SHADER_DOWN_SCALE, Filter_DownScaleVariant(divisor), BILINEAR);
        Filter_PackDownScale(Api, divisor, tw, th, &pass.Constants);
        pass.Divisor = divisor;
        return Run(info, pass);
    }

    static int BrightClip(FILTER_INFO* info, int compare, float threshold, int fillFlag, const float* fillColor,
                          int pm) {
        FILTER_PASS_DESC pass = Pass(FILTER_SHADER_BRIGHT_CLIP, Filter_BrightClipVariant(compare, fillFlag, pm), NEAREST);
        Filter_PackBrightClip(threshold, fillFlag == 1 ? fillColor : nullptr, &pass.Constants);
        return Run(info, pass);
    }

    static int BrightScale(FILTER_INFO* info, int minimum, int maximum, int pm) {
        FILTER_PASS_DESC pass = Pass(FILTER_SHADER_BRIGHT_SCALE, pm ? 1 : 0, NEAREST);
        Filter_PackBrightScale(minimum, maximum, &pass.Constants);
        return Run(info, pass);
    }

    static int Hsb(FILTER_INFO* info, int hueType, float hue, float saturation, float brightness, int pm) {
        FILTER_PASS_DESC pass =
            Pass(FILTER_SHADER_HSB, Filter_HsbVariant(Api, hueType, info->PassIndex, pm), NEAREST);
        Filter_PackHsb(hue, saturation, brightness, &pass.Constants);
        return Run(info, pass);
    }

    static int Invert(FILTER_INFO* info, int pm) { return Run(info, Pass(FILTER_SHADER_INVERT, pm ? 1 : 0, NEAREST)); }

    // The gamma curve is the level entry's lookup graph, kept up to date by
    // the CPU-side entry before it calls here.
    static int Level(FILTER_INFO* info, float minimum, float maximum, float, float outMinimum, float outMaximum,
                     int pm) {
        FILTER_PASS_DESC pass = Pass(FILTER_SHADER_LEVEL, pm ? 1 : 0, BILINEAR);
        pass.Slot1Graph = FilterShaderCache.LevelGammaGraph;
        Filter_PackLevel(minimum, maximum, outMinimum, outMaximum, &pass.Constants);
        return Run(info, pass);
    }

    static int TwoColor(FILTER_INFO* info, float threshold, const float* lowColor, const float* highColor, int pm) {
        FILTER_PASS_DESC pass = Pass(FILTER_SHADER_TWO_COLOR, pm ? 1 : 0, NEAREST);
        Filter_PackTwoColor(threshold, lowColor, highColor, &pass.Constants);
        return Run(info, pass);
    }

    static int GradientMap(FILTER_INFO* info, int gradientGraph, int reverse, int pm) {
        FILTER_PASS_DESC pass = Pass(FILTER_SHADER_GRADIENT_MAP, Filter_GradientMapVariant(reverse, pm), NEAREST);
        pass.Slot1Graph = gradientGraph;
        Filter_PackLuminance(&pass.Constants);
        return Run(info, pass);
    }

    static int Replacement(FILTER_INFO* info, uint32_t sourceColor, uint32_t targetColor, int pm) {
        FILTER_PASS_DESC pass = Pass(FILTER_SHADER_REPLACEMENT, pm ? 1 : 0, NEAREST);
        Filter_PackReplacement(sourceColor, targetColor, &pass.Constants);
        return Run(info, pass);
    }

    static int PremultiplyAlpha(FILTER_INFO* info) { return Run(info, Pass(FILTER_SHADER_PREMULTIPLY, 0, NEAREST)); }

    static int InterpAlpha(FILTER_INFO* info) { return Run(info, Pass(FILTER_SHADER_INTERP_ALPHA, 0, NEAREST)); }

    static int YuvToRgb(FILTER_INFO* info, int uvGraph) {
        FILTER_PASS_DESC pass = Pass(FILTER_SHADER_YUV, Filter_YuvVariant(info->Type, uvGraph), NEAREST);
        pass.Slot1Graph = uvGraph >= 0 ? uvGraph : -1;
        float sourceRatio[2] = {1.0f, 1.0f}, uvRatio[2] = {1.0f, 1.0f};
        if (!SizeRatio(info->PassSource, sourceRatio) || (uvGraph >= 0 && !SizeRatio(uvGraph, uvRatio))) return -1;
        Filter_PackYuv(info->Type, sourceRatio, uvGraph >= 0 ? uvRatio : nullptr, &pass.Constants);
        return Run(info, pass);
    }

    static int Scaling(FILTER_INFO* info, int lanczos, int width, int height) {
        FILTER_SCALE_AREA area{info->DestX, info->DestY, width, height,
                               {info->SourceX1, info->SourceY1, info->SourceX2, info->SourceY2}, 0, 0};
        if (width <= 0 || height <= 0 || !Filter_GraphTextureSize(info->PassSource, &area.TextureWidth, &area.TextureHeight))
            return -1;
        FILTER_TAP_VERTEX taps[4];
        Filter_BuildTapVertices(Api, lanczos, &area, taps);
        FILTER_PASS_DESC pass = Pass(lanczos ? FILTER_SHADER_LANCZOS3 : FILTER_SHADER_BICUBIC, 0, NEAREST);
        pass.Taps = taps;
        Filter_PackScaling(Api, lanczos, area.TextureWidth, area.TextureHeight, &pass.Constants);
        return Run(info, pass);
    }

    static int Bicubic(FILTER_INFO* info, int width, int height) { return Scaling(info, 0, width, height); }
    // Direct3D 9's shader model has too few texture reads for the 6 x 6
    // taps in one pass: it resamples the rows, then the columns.
    static int Lanczos3(FILTER_INFO* info, int width, int height) {
        if (Api == GRAPHICS_API_D3D9) return Filter_Lanczos3ByAxes(info, width, height, Runners[Api]);
        return Scaling(info, 1, width, height);
    }

    // Direct3D 9 has no program for these two: they draw nothing there.
    static int FloatColorScale(FILTER_INFO* info, const float* scale, const float* offset) {
        if (Api != GRAPHICS_API_D3D11) return 0;
        float values[8];
        std::memcpy(values, scale, 4 * sizeof(float));
        std::memcpy(values + 4, offset, 4 * sizeof(float));
        FILTER_PASS_DESC pass = Pass(FILTER_SHADER_FLOAT_COLOR_SCALE, 0, NEAREST);
        Filter_PackFloats(values, 8, &pass.Constants);
        return Run(info, pass);
    }

    // Three passes on the depth graph's depth: occlusion, smoothing, then
    // the colour graph darkened by it. Direct3D 9 has no such passes.
    static int Ssao(FILTER_INFO* info, int depthGraph, float v0, float v1, float v2, float v3, int color,
                    float power, int colorGraph) {
        if (Api != GRAPHICS_API_D3D11) return 0;
        int tw = 0, th = 0;
        if (!Filter_GraphTextureSize(info->PassSource, &tw, &th)) return -1;
        FILTER_PASS_DESC pass = Pass(FILTER_SHADER_SSAO, info->PassIndex, NEAREST);
        pass.Slot1Graph = info->PassIndex == 2 ? colorGraph : depthGraph;
        pass.Slot1Depth = info->PassIndex == 2 ? 0 : 1;
        if (info->PassIndex == 0) {
            const float values[4] = {v0, v1, v2, v3};
            if (!PackSsaoCamera(values, tw, th, &pass.Constants)) return -1;
            pass.Slot2Graph = Graphics_GetNoiseGraph();
            pass.Slot2Wrap = 1;
            if (pass.Slot2Graph < 0) return -1;
        } else if (info->PassIndex == 1) {
            // The occlusion lies where pass 0 wrote it, the rectangle this
            // pass reads; the texels around it are a work texture's stale ones.
            const int32_t written[4] = {info->SourceX1, info->SourceY1, info->SourceX2, info->SourceY2};
            Filter_PackSsaoBlur(tw, th, written, &pass.Constants);
        } else {
            int r = 0, g = 0, b = 0;
            ColorCode_ToRgb(uint32_t(color), &r, &g, &b);
            Filter_PackSsaoMix(r, g, b, power, &pass.Constants);
        }
        return Run(info, pass);
    }

    static void Fill(FILTER_HW_TABLE* t) {
        t->Blend = Blend;
        t->RgbaMix = RgbaMix;
        t->Mono = Mono;
        t->Gauss = Gauss;
        t->DownScale = DownScale;
        t->BrightClip = BrightClip;
        t->BrightScale = BrightScale;
        t->Hsb = Hsb;
        t->Invert = Invert;
        t->Level = Level;
        t->TwoColor = TwoColor;
        t->GradientMap = GradientMap;
        t->Replacement = Replacement;
        t->PremultiplyAlpha = PremultiplyAlpha;
        t->InterpAlpha = InterpAlpha;
        t->YuvToRgb = YuvToRgb;
        t->Bicubic = Bicubic;
        t->Lanczos3 = Lanczos3;
        t->FloatColorScale = FloatColorScale;
        t->Ssao = Ssao;
    }
};

}  // namespace

void Filter_FillPassBodies(int api, FILTER_PASS_RUNNER run, FILTER_HW_TABLE* table) {
    if (api == GRAPHICS_API_D3D9) {
        Runners[GRAPHICS_API_D3D9] = run;
        PASS_BODIES<GRAPHICS_API_D3D9>::Fill(table);
    } else if (api == GRAPHICS_API_D3D11) {
        Runners[GRAPHICS_API_D3D11] = run;
        PASS_BODIES<GRAPHICS_API_D3D11>::Fill(table);
    }
}

}  // namespace Tovix
