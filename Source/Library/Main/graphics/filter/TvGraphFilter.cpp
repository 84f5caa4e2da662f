// The frame around every graph filter and blend: the public calls, the one
// dispatcher, the unpacking of the parameters and the work images of the
// CPU bodies.
#include "TvGraphFilter.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "TvGraphicsBackend.h"
#include "TvHandle.h"
#include "TvMovie.h"
#include "TvGraphicsDrawInternal.h"

namespace Tovix {

// Runs image filters and two-image blends over a rectangle of a graph, shadow map or the screen.
// The calls turn variable or fixed arguments into a FILTER_CALL and FILTER_PARAMS and meet in
// Filter_DispatchUnpacked, which checks handles and type, clips the rectangle and loops over the
// passes. Filter_BeginPass_HW and Filter_EndPass_HW bracket that loop, RunBody picks the body, and
// FILTER_INFO carries the state between them. Filter_PrepareSoftImages reads pixels into work
// images and Filter_FinishSoftImages writes them back and frees them, so the two belong in pairs.
// FilterShaderCache keeps handles across calls until Filter_ClearShaderHandles deletes them.
FILTER_SHADER_CACHE FilterShaderCache = [] {
    FILTER_SHADER_CACHE cache{};
    // Empty slots must be -1, not 0: Filter_ClearShaderHandles treats every value from 0 up as a
    // live handle and would delete it.
    std::fill(std::begin(cache.Shaders), std::end(cache.Shaders), -1);
    cache.LevelGammaGraph = -1;
    cache.LevelGammaGraphGamma = FILTER_GAMMA_UNSET;
    return cache;
}();

namespace {


// What a source or destination handle resolves to: a graph, a shadow map
// or (destinations only) the screen, with its size.
struct FILTER_TARGET {
    // Stays null for a shadow map and for the screen, so users of a resolved target must not
    // assume a record.
    GRAPH_HANDLE* Graph = nullptr;
    int32_t Width = 0, Height = 0;
};

// Tries the handle as a graph first, then as a shadow map. On failure the target is left untouched
// and the dispatcher gives up with -1.
bool ResolveGraphOrShadowMap(int handle, FILTER_TARGET* target) {
    if (GRAPH_HANDLE* graph = Graphics_GetGraphEntry(handle, nullptr)) {
        target->Graph = graph;
        target->Width = graph->Width;
        target->Height = graph->Height;
        return true;
    }
    if (SHADOWMAP_HANDLE* shadowMap = Graphics_GetShadowMapEntry(handle, nullptr)) {
        target->Width = shadowMap->Width;
        target->Height = shadowMap->Height;
        return true;
    }
    return false;
}

// Brings a graph that plays a movie up to its current frame before its pixels are read. Null is
// accepted because a shadow map source has no graph record.
void AdvanceMovieOf(const GRAPH_HANDLE* graph) {
    if (graph != nullptr && graph->Shared != nullptr && graph->Shared->Movie > 0) Movie_UpdateFrame(graph->Shared->Movie, 0);
}

// One unsigned comparison refuses both ends of the range: -1 becomes 4294967295 and so lies above
// any limit that is not negative.
bool IsUnsignedAbove(int value, int limit) { return uint32_t(value) > uint32_t(limit); }

float ColorComponent(int value) { return float(value) / 255.0f; }

// Writes red, green, blue, alpha in that order, each scaled so that 255 becomes 1.0. Alpha comes
// separately and the alpha of the colour code is not used.
void SplitColor(int colorCode, int alpha, float* out) {
    int r = 0, g = 0, b = 0;
    ColorCode_ToRgb(uint32_t(colorCode), &r, &g, &b);
    out[0] = ColorComponent(r);
    out[1] = ColorComponent(g);
    out[2] = ColorComponent(b);
    out[3] = ColorComponent(alpha);
}

// Blue sits in the lowest byte and alpha in the highest: r 255, g 128, b 0, a 255 gives
// 0xFFFF8000. The casts keep only the low eight bits, so 256 wraps to 0 instead of spilling into
// the next channel.
uint32_t PackBgra(int r, int g, int b, int a) {
    return uint32_t(uint8_t(b)) | uint32_t(uint8_t(g)) << 8 | uint32_t(uint8_t(r)) << 16 | uint32_t(uint8_t(a)) << 24;
}

// The filter type whose parameters a type reads (types 21-28 read as 3-10).
int ParameterType(int type) { return type >= FILTER_PREMULTIPLIED_FIRST ? type - FILTER_PREMULTIPLIED_OFFSET : type; }

// Reads the variable parameters of the type into params. The down-scale
// divisor is read here too; the frame applies it in its place.
void UnpackArguments(int blendFlag, int type, va_list args, FILTER_PARAMS* params) {
    if (blendFlag) {
        // Only the RGBA mix, plain or premultiplied, has extra blend arguments; for the other
        // blends the list is left unread.
        if (type == GRAPH_BLEND_RGBA_MIX || type == GRAPH_BLEND_RGBA_MIX + GRAPH_BLEND_PREMULTIPLIED_OFFSET) {
            for (int32_t& select : params->RgbaMixSelect) select = va_arg(args, int);
        }
        return;
    }
    switch (ParameterType(type)) {
        case FILTER_MONO: {
            const int cb = va_arg(args, int);
            const int cr = va_arg(args, int);
            // Maps the range -255 to 255 onto -100 to 100: an argument of 128 gives 12800 / 255,
            // about 50.2.
            params->MonoCb = float(cb * 100) / 255.0f;
            params->MonoCr = float(cr * 100) / 255.0f;
            break;
        }
        case FILTER_GAUSS: {
            const int width = va_arg(args, int);
            const int strength = va_arg(args, int);
            Filter_UnpackGauss(params, width, strength);
            break;
        }
        case FILTER_DOWN_SCALE:
            params->DownScaleDivisor = va_arg(args, int);
            break;
        case FILTER_BRIGHT_CLIP: {
            params->BrightClipCompare = va_arg(args, int);
            params->BrightClipThreshold = float(va_arg(args, int));
            params->BrightClipFill = va_arg(args, int);
            // Colour and alpha are read only when a fill is asked for, so a caller passing 0 may
            // leave them out. RunBody then hands the body a null colour.
            if (params->BrightClipFill != 0) {
                const int color = va_arg(args, int);
                const int alpha = va_arg(args, int);
                SplitColor(color, alpha, params->BrightClipFillColor);
            }
            break;
        }
        case FILTER_BRIGHT_SCALE:
            params->BrightScaleMin = va_arg(args, int);
            params->BrightScaleMax = va_arg(args, int);
            break;
        case FILTER_HSB: {
            const int hueType = va_arg(args, int);
            const int hue = va_arg(args, int);
            const int saturation = va_arg(args, int);
            const int brightness = va_arg(args, int);
            Filter_UnpackHsb(params, hueType, hue, saturation, brightness);
            break;
        }
        case FILTER_LEVEL:
            params->LevelMin = float(va_arg(args, int));
            params->LevelMax = float(va_arg(args, int));
            // The gamma arrives in hundredths: 150 becomes 1.5.
            params->LevelGamma = float(va_arg(args, int)) / 100.0f;
            params->LevelOutMin = float(va_arg(args, int));
            params->LevelOutMax = float(va_arg(args, int));
            break;
        case FILTER_TWO_COLOR: {
            params->TwoColorThreshold = float(va_arg(args, int));
            const int lowColor = va_arg(args, int);
            const int lowAlpha = va_arg(args, int);
            const int highColor = va_arg(args, int);
            const int highAlpha = va_arg(args, int);
            SplitColor(lowColor, lowAlpha, params->TwoColorLow);
            SplitColor(highColor, highAlpha, params->TwoColorHigh);
            break;
        }
        case FILTER_GRADIENT_MAP:
            params->GradientGraph = va_arg(args, int);
            params->GradientReverse = va_arg(args, int);
            break;
        case FILTER_REPLACEMENT: {
            int v[8];
            // Source r, g, b, a come first, then the target's four in the same order.
            for (int& value : v) value = va_arg(args, int);
            params->ReplaceSource = PackBgra(v[0], v[1], v[2], v[3]);
            params->ReplaceTarget = PackBgra(v[4], v[5], v[6], v[7]);
            break;
        }
        case FILTER_YUV_TO_RGB:
        case FILTER_YUV_TO_RGB_PACKED:
            // These two types take no UV argument; -1 marks that there is no second graph.
            params->UvGraph = -1;
            break;
        case FILTER_YUV_TO_RGB_UV:
        case FILTER_YUV_TO_RGB_UV_PACKED:
            params->UvGraph = va_arg(args, int);
            break;
        case FILTER_BICUBIC:
        case FILTER_LANCZOS3:
            params->ScaledWidth = va_arg(args, int);
            params->ScaledHeight = va_arg(args, int);
            break;
        case FILTER_SSAO:
            params->SsaoDepthGraph = va_arg(args, int);
            // Read as double because a float passed through an ellipsis is promoted to double. The
            // caller must pass a floating-point value here; a plain int would be undefined
            // behaviour.
            for (float& value : params->SsaoValues) value = float(va_arg(args, double));
            params->SsaoColor = va_arg(args, int);
            params->SsaoPower = float(va_arg(args, double));
            // The caller gives one graph only, so it starts out as both the depth graph and the
            // colour graph. SideGraphOf reports the colour graph.
            params->SsaoColorGraph = params->SsaoDepthGraph;
            break;
        case FILTER_FLOAT_COLOR_SCALE:
            for (float& value : params->FloatColorScale) value = float(va_arg(args, double));
            break;
        default:
            break;
    }
}

// The UV graph of types 14 and 16 must be the source's width, half or
// quarter, and so its height.
bool UvSizeFits(int uvGraph, int source) {
    int uvWidth = 0, uvHeight = 0, width = 0, height = 0;
    if (Graphics_QueryGraphSize(uvGraph, &uvWidth, &uvHeight) != 0) return false;
    if (Graphics_QueryGraphSize(source, &width, &height) != 0) return false;
    // Each axis is tested by itself, so half width with full height also passes. The division
    // rounds down: for a source 101 wide, 101, 50 and 25 fit.
    const auto fits = [](int uv, int side) { return uv == side || uv == side / 2 || uv == side / 4; };
    return fits(uvWidth, width) && fits(uvHeight, height);
}

// Runs the body of the pass; the body's result.
int RunBody(FILTER_INFO* info, const FILTER_PARAMS* p) {
    if (info->IsBlend) {
        const int pm = info->Type >= GRAPH_BLEND_PREMULTIPLIED_OFFSET ? 1 : 0;
        if (info->Type == GRAPH_BLEND_RGBA_MIX || info->Type == GRAPH_BLEND_RGBA_MIX + GRAPH_BLEND_PREMULTIPLIED_OFFSET)
            return Filter_RgbaMixSoft(info, p->RgbaMixSelect[0], p->RgbaMixSelect[1], p->RgbaMixSelect[2],
                                      p->RgbaMixSelect[3], pm);
        return Filter_BlendSoft(info, pm);
    }
    // A premultiplied type runs the same body as its plain partner; only this flag, passed along
    // as the last argument, tells them apart.
    const int pm = info->Type >= FILTER_PREMULTIPLIED_FIRST ? 1 : 0;
    switch (ParameterType(info->Type)) {
        case FILTER_MONO:
            return Filter_MonoSoft(info, p->MonoCb, p->MonoCr);
        case FILTER_GAUSS:
            return Filter_GaussSoft(info, p->GaussPixelWidth, p->GaussStrength);
        case FILTER_DOWN_SCALE:
            // Uses the divisor already rounded to 2, 4 or 8, the same one ClipCall worked with,
            // and not the raw value in the parameters.
            return Filter_DownScaleSoft(info, info->ScaleDivisor);
        case FILTER_BRIGHT_CLIP:
            return Filter_BrightClipSoft(info, p->BrightClipCompare, p->BrightClipThreshold, p->BrightClipFill,
                                         p->BrightClipFill != 0 ? p->BrightClipFillColor : nullptr, pm);
        case FILTER_BRIGHT_SCALE:
            return Filter_BrightScaleSoft(info, p->BrightScaleMin, p->BrightScaleMax, pm);
        case FILTER_HSB:
            return Filter_HsbSoft(info, p->HsbHueType, p->HsbHue, p->HsbSaturation, p->HsbBrightness, pm);
        case FILTER_INVERT:
            return Filter_InvertSoft(info, pm);
        case FILTER_LEVEL:
            return Filter_LevelSoft(info, p->LevelMin, p->LevelMax, p->LevelGamma, p->LevelOutMin, p->LevelOutMax,
                                    pm);
        case FILTER_TWO_COLOR:
            return Filter_TwoColorSoft(info, p->TwoColorThreshold, p->TwoColorLow, p->TwoColorHigh, pm);
        case FILTER_GRADIENT_MAP:
            return Filter_GradientMapSoft(info, p->GradientGraph, p->GradientReverse, pm);
        case FILTER_REPLACEMENT:
            return Filter_ReplacementSoft(info, p->ReplaceSource, p->ReplaceTarget, pm);
        case FILTER_PREMULTIPLY_ALPHA:
            return Filter_PremultiplyAlphaSoft(info);
        case FILTER_INTERP_ALPHA:
            return Filter_InterpAlphaSoft(info);
        case FILTER_YUV_TO_RGB:
        case FILTER_YUV_TO_RGB_UV:
        case FILTER_YUV_TO_RGB_PACKED:
        case FILTER_YUV_TO_RGB_UV_PACKED:
            return Filter_YuvToRgbSoft(info, p->UvGraph);
        case FILTER_BICUBIC:
            return Filter_Bicubic(info, p->ScaledWidth, p->ScaledHeight);
        case FILTER_LANCZOS3:
            return Filter_Lanczos3(info, p->ScaledWidth, p->ScaledHeight);
        case FILTER_SSAO:
            return Filter_Ssao(info, p->SsaoDepthGraph, p->SsaoValues[0], p->SsaoValues[1], p->SsaoValues[2],
                               p->SsaoValues[3], p->SsaoColor, p->SsaoPower, p->SsaoColorGraph);
        case FILTER_FLOAT_COLOR_SCALE:
            // The array holds two groups: the first starts at element 0 and the second at element
            // 4.
            return Filter_FloatColorScale(info, p->FloatColorScale, p->FloatColorScale + 4);
        default:
            return -1;
    }
}

// The in-place down-scale clears the source rectangle after the source was
// read, so the reduced image lands on transparent black.
void ClearSourceRect(int graph, int x, int y, int width, int height) {
    BASEIMAGE clear{};
    // A failed allocation is passed over silently: the rectangle keeps its old pixels and the
    // filter carries on.
    if (BaseImage_CreateArgb8(width, height, &clear) != 0) return;
    // Cleared row by row with the image's own pitch, which may be larger than the four bytes per
    // pixel that a row uses.
    for (int row = 0; row < height; ++row)
        std::memset(static_cast<uint8_t*>(clear.Pixels) + ptrdiff_t(row) * clear.Pitch, 0, size_t(width) * 4);
    const int32_t rect[4] = {0, 0, width, height};
    Graphics_Image_BlitBitmapOrBaseImageToGraphArea(nullptr, nullptr, nullptr, 0, &clear, nullptr, rect, x, y, graph);
    BaseImage_Release(&clear);
}

// The blend check is needed because a blend type can have the same number as one of the two
// scaling filters.
bool IsScalingFilter(const FILTER_CALL& c) {
    return !c.IsBlend && (c.Type == FILTER_BICUBIC || c.Type == FILTER_LANCZOS3);
}

// Clips the call to the source and destination; false when nothing is left
// to filter. Works on a copy of the call. A scaling filter's result has its
// own size, so the destination's size never narrows the rectangle it reads
// (that would scale a cut-off part); the draw cuts the result at the
// destination's edge instead.
bool ClipCall(FILTER_CALL* c, int sourceWidth, int sourceHeight, int destWidth, int destHeight, int divisor) {
    // Cutting the left edge moves the destination and blend positions by the same amount, so the
    // remaining pixels land where they would have. With X1 = -10 and DestX = 5, X1 becomes 0 and
    // DestX 15.
    if (c->X1 < 0) {
        c->DestX -= c->X1;
        c->BlendX -= c->X1;
        c->X1 = 0;
    }
    if (c->Y1 < 0) {
        c->DestY -= c->Y1;
        c->BlendY -= c->Y1;
        c->Y1 = 0;
    }
    // Runs after the source edge was fixed, since that step may already have brought DestX up to 0
    // or more. What still sticks out on the left is taken off the source and blend rectangles
    // instead.
    if (c->DestX < 0) {
        c->BlendX -= c->DestX;
        c->X1 -= c->DestX;
        c->DestX = 0;
    }
    if (c->DestY < 0) {
        c->BlendY -= c->DestY;
        c->Y1 -= c->DestY;
        c->DestY = 0;
    }
    // The steps above may have pushed X1 or Y1 past the far edge, which leaves nothing to filter.
    if (c->X2 <= c->X1 || c->Y2 <= c->Y1) return false;
    c->X2 = std::min(c->X2, sourceWidth);
    c->Y2 = std::min(c->Y2, sourceHeight);
    if (c->X1 >= sourceWidth || c->Y1 >= sourceHeight || c->X2 <= 0 || c->Y2 <= 0 || c->DestX >= destWidth ||
        c->DestY >= destHeight)
        return false;
    int w = c->X2 - c->X1, h = c->Y2 - c->Y1;
    if (w < 1 || h < 1) return false;
    if (IsScalingFilter(*c)) return true;
    // The destination needs only w / divisor pixels. With w = 100, divisor 4, DestX 0 and a
    // destination 20 wide, 25 exceeds 20, so w shrinks to 80. The sum is taken in 64 bits so that
    // a large DestX cannot overflow it.
    if (int64_t(w / divisor) + c->DestX > destWidth) {
        w = (destWidth - c->DestX) * divisor;
        c->X2 = c->X1 + w;
    }
    if (int64_t(h / divisor) + c->DestY > destHeight) {
        h = (destHeight - c->DestY) * divisor;
        c->Y2 = c->Y1 + h;
    }
    return w >= 1 && h >= 1;
}

// The graph a filter's passes read on a second texture, -1 none.
int SideGraphOf(int parameterType, const FILTER_PARAMS& params) {
    switch (parameterType) {
        case FILTER_SSAO:
            return params.SsaoColorGraph;
        case FILTER_GRADIENT_MAP:
            return params.GradientGraph;
        case FILTER_YUV_TO_RGB_UV:
        case FILTER_YUV_TO_RGB_UV_PACKED:
            return params.UvGraph;
        default:
            return -1;
    }
}

// Starts from a fresh FILTER_INFO, so nothing from an earlier call survives. SideGraph and the
// scaled size are not set here; the dispatcher adds them afterwards.
void FillInfo(FILTER_INFO* info, const FILTER_CALL& c, int divisor, const FILTER_TARGET& source,
              const FILTER_TARGET& dest, GRAPH_HANDLE* blendRecord, GRAPH_HANDLE* drawScreen) {
    *info = FILTER_INFO{};
    info->IsBlend = c.IsBlend;
    info->Type = c.Type;
    info->PassSource = c.Source;
    info->BlendGraph = c.IsBlend ? c.BlendGraph : -1;
    info->PassTarget = c.Dest;
    info->DownScale = !c.IsBlend && c.Type == FILTER_DOWN_SCALE ? 1 : 0;
    // Ratios outside the range are pinned, not refused: 300 counts as 255 and gives 1.0, and -5
    // gives 0.0.
    info->BlendRatio = float(std::clamp(c.BlendRatio, 0, 255)) / 255.0f;
    info->SourceX1 = c.X1;
    info->SourceY1 = c.Y1;
    info->SourceX2 = c.X2;
    info->SourceY2 = c.Y2;
    info->ScaleDivisor = divisor;
    info->BlendX = c.BlendX;
    info->BlendY = c.BlendY;
    info->BlendPositionFlag = c.BlendPositionFlag;
    info->BlendEndX = c.BlendEndX;
    info->BlendEndY = c.BlendEndY;
    info->BlendEndFlag = c.BlendEndFlag;
    info->DestX = c.DestX;
    info->DestY = c.DestY;
    info->SourceRecord = source.Graph;
    info->DestRecord = dest.Graph;
    info->BlendRecord = c.IsBlend ? blendRecord : nullptr;
    info->DrawScreenRecord = drawScreen;
}

// Keeps the size and moves the origin: a source from 10 to 110 with DestX 40 becomes 40 to 140.
// The far edges must be computed first, because they need the old near edges.
void MoveSourceToDest(FILTER_INFO* info) {
    info->SourceX2 = info->DestX + (info->SourceX2 - info->SourceX1);
    info->SourceY2 = info->DestY + (info->SourceY2 - info->SourceY1);
    info->SourceX1 = info->DestX;
    info->SourceY1 = info->DestY;
}

// Puts back the clipped rectangle of the call after MoveSourceToDest may have replaced it.
void RestoreSourceRect(FILTER_INFO* info, const FILTER_CALL& c) {
    info->SourceX1 = c.X1;
    info->SourceY1 = c.Y1;
    info->SourceX2 = c.X2;
    info->SourceY2 = c.Y2;
}

// The current draw screen when it is a graph with the texture option.
GRAPH_HANDLE* TexturedDrawScreen() {
    const int screen = GraphicsState.Draw.RenderTargets[0];
    if (screen < 0 || Graphics_Image_HasTextureOption(screen) != 1) return nullptr;
    return Graphics_GetGraphEntry(screen, nullptr);
}

// How a software work image is written back into a graph: the colour key
// of a graph without alpha stays as it was.
int TransparencyOf(const GRAPH_HANDLE* graph) {
    // Hardware textures leave here, before the software image store is looked at.
    if (graph->Shared == nullptr || graph->Shared->Format.HardwareTexture) return 0;
    const MEMIMG_STORE* store = graph->Shared->Image.Store;
    if (store == nullptr || store->AlphaFlag == 1) return 0;
    return store->UseTransparency;
}

}  // namespace

// Shared by the variable-argument path and Filter_ApplyGauss, so both scale alike. The strength
// comes in hundredths: 250 becomes 2.5.
void Filter_UnpackGauss(FILTER_PARAMS* params, int pixelWidth, int strength) {
    params->GaussPixelWidth = pixelWidth;
    params->GaussStrength = float(strength) / 100.0f;
}

// The hue is passed on unscaled, while saturation and brightness go from a span of 255 to one of
// 100: -255 becomes -100 and 51 becomes 20.
void Filter_UnpackHsb(FILTER_PARAMS* params, int hueType, int hue, int saturation, int brightness) {
    params->HsbHueType = hueType;
    params->HsbHue = float(hue);
    params->HsbSaturation = float(saturation * 100) / 255.0f;
    params->HsbBrightness = float(brightness * 100) / 255.0f;
}

// Rounds up to the next supported step, so 3 gives 4 and 5 gives 8. Anything from 2 down, zero and
// negatives included, gives 2, so ClipCall never divides by zero.
int Filter_DownScaleDivisor(int value) {
    if (value <= 2) return 2;
    if (value <= 4) return 4;
    return 8;
}

// Returns -1 for a handle that does not resolve, an unknown type, an empty rectangle or a failed
// pass. A rectangle that clipping leaves empty is no error and returns 0.
int Filter_DispatchUnpacked(const FILTER_CALL* call, const FILTER_PARAMS* unpacked) {
    FILTER_TARGET source, dest;
    if (!ResolveGraphOrShadowMap(call->Source, &source)) return -1;
    AdvanceMovieOf(source.Graph);
    if (call->Dest == GRAPHICS_SCREEN_BACK) {
        // The screen has a size but no graph record, so dest.Graph stays null for it.
        Graphics_GetRequestedScreenSize(&dest.Width, &dest.Height);
    } else if (!ResolveGraphOrShadowMap(call->Dest, &dest)) {
        return -1;
    }
    GRAPH_HANDLE* drawScreen = TexturedDrawScreen();
    // Tested on the caller's own rectangle, before clipping: one that is empty or reversed from
    // the start is an error, unlike one that merely lies outside.
    if (call->X2 <= call->X1 || call->Y2 <= call->Y1) return -1;
    GRAPH_HANDLE* blendRecord = nullptr;
    if (call->IsBlend) {
        blendRecord = Graphics_GetGraphEntry(call->BlendGraph, nullptr);
        if (blendRecord == nullptr || IsUnsignedAbove(call->Type, GRAPH_BLEND_TYPE_COUNT - 1)) return -1;
        AdvanceMovieOf(blendRecord);
    } else if (IsUnsignedAbove(call->Type, FILTER_TYPE_COUNT - 1)) {
        return -1;
    }

    // The passes get a copy, so the caller's parameters cannot be changed through the pointer
    // given to Filter_BeginPass_HW.
    FILTER_PARAMS params = *unpacked;
    const bool downScale = !call->IsBlend && call->Type == FILTER_DOWN_SCALE;
    const int divisor = downScale ? Filter_DownScaleDivisor(params.DownScaleDivisor) : 1;
    FILTER_CALL c = *call;
    if (!ClipCall(&c, source.Width, source.Height, dest.Width, dest.Height, divisor)) return 0;

    FILTER_INFO info;
    FillInfo(&info, c, divisor, source, dest, blendRecord, drawScreen);
    const int parameterType = call->IsBlend ? -1 : ParameterType(call->Type);
    info.SideGraph = SideGraphOf(parameterType, params);
    if (IsScalingFilter(c)) {
        info.ScaledWidth = params.ScaledWidth;
        info.ScaledHeight = params.ScaledHeight;
    }
    // Has to come before Filter_BeginPass_HW: returning here needs no matching Filter_EndPass_HW.
    if ((parameterType == FILTER_YUV_TO_RGB_UV || parameterType == FILTER_YUV_TO_RGB_UV_PACKED) &&
        !UvSizeFits(params.UvGraph, call->Source))
        return -1;

    // From here on a failure leaves the loop with break and never returns directly, so that
    // Filter_EndPass_HW below is reached.
    Filter_BeginPass_HW(&info, &params);
    int result = 0;
    int lastResult = 0;
    for (info.PassIndex = 0; info.PassIndex < info.PassCount; ++info.PassIndex) {
        // The first pass reads the caller's source; each later one reads the target that the pass
        // before it used, still held in PassTarget.
        int passSource = info.PassIndex == 0 ? call->Source : info.PassTarget;
        // Set to the final destination before the call below, which chooses the textures this pass
        // really reads and writes through the two pointers.
        info.PassTarget = call->Dest;
        info.PassSource = passSource;
        int passTarget = -1;
        FILTER_TARGET resolved;
        if (Filter_GetWorkTexture_HW(&info, &passSource, &passTarget) < 0 ||
            (passTarget != GRAPHICS_SCREEN_BACK && !ResolveGraphOrShadowMap(passTarget, &resolved))) {
            result = -1;
            break;
        }
        info.PassSource = passSource;
        info.PassTarget = passTarget;
        // A later pass reads what the one before wrote: at the destination
        // position, which may lie elsewhere than the source rectangle.
        if (info.PassIndex == 1) MoveSourceToDest(&info);
        lastResult = RunBody(&info, &params);
        // A later pass would read what the failed one did not write: the
        // passes stop, and nothing is copied to the destination.
        if (lastResult < 0) {
            result = -1;
            break;
        }
        // On the device the pass has read the source into a work texture;
        // the CPU body clears while it writes back (Filter_FinishSoftImages).
        if (GraphicsState.ShadersUsable && info.PassIndex == 0 && downScale && call->Source == call->Dest &&
            lastResult >= 0 && (c.X2 - c.X1) / divisor >= 1 && (c.Y2 - c.Y1) / divisor >= 1)
            ClearSourceRect(call->Source, c.X1, c.Y1, c.X2 - c.X1, c.Y2 - c.Y1);
    }
    Filter_EndPass_HW();
    RestoreSourceRect(&info, c);
    // The target of the last pass has to be saved before PassTarget is set back to the caller's
    // destination, because Filter_CopyResult_HW is given both.
    const int lastTarget = info.PassTarget;
    info.PassSource = call->Source;
    info.PassTarget = call->Dest;
    Filter_CopyResult_HW(&info, lastTarget, lastResult);
    // Reports the outcome of the passes alone; the copy step does not change it.
    return result;
}

// Takes the arguments as a va_list, so the variable-argument calls can share it. The caller keeps
// ownership of the list and must end it after this returns.
int Filter_Dispatch(int blendFlag, int source, int blendGraph, int dest, int blendRatio, int type, int x1, int y1,
                    int x2, int y2, int blendX, int blendY, int blendPositionFlag, int blendEndX, int blendEndY,
                    int blendEndFlag, int destX, int destY, va_list args) {
    const FILTER_CALL call{blendFlag != 0 ? 1 : 0, source, blendGraph, dest, blendRatio, type,
                           x1, y1, x2, y2, blendX, blendY, blendPositionFlag, blendEndX, blendEndY, blendEndFlag,
                           destX, destY};
    FILTER_PARAMS params{};
    const bool known = call.IsBlend ? !IsUnsignedAbove(type, GRAPH_BLEND_TYPE_COUNT - 1)
                                    : !IsUnsignedAbove(type, FILTER_TYPE_COUNT - 1);
    // An unknown type has no known argument layout, so its list is left unread.
    // Filter_DispatchUnpacked then refuses the type with -1.
    if (known) UnpackArguments(call.IsBlend, type, args, &params);
    return Filter_DispatchUnpacked(&call, &params);
}

namespace {

FILTER_CALL WholeGraphCall(int source, int dest, int type, int width, int height) {
    // The zeroed call already supplies the origin, the destination position 0, 0 and the filter
    // flag; only the fields that differ are set.
    FILTER_CALL call{};
    call.Source = source;
    call.BlendGraph = -1;
    call.Dest = dest;
    call.Type = type;
    call.X2 = width;
    call.Y2 = height;
    return call;
}

int DispatchWhole(int source, int dest, int type, va_list args) {
    int width = 0, height = 0;
    // The rectangle is the full size of the source. A smaller destination is handled later by
    // ClipCall, which cuts what does not fit.
    if (Graphics_QueryGraphSize(source, &width, &height) != 0) return -1;
    return Filter_Dispatch(0, source, -1, dest, 0, type, 0, 0, width, height, 0, 0, 0, 0, 0, 0, 0, 0, args);
}

// Works in place, with the graph as both source and destination, and needs no va_list because the
// parameters are already unpacked.
int DispatchWholeUnpacked(int graph, int type, const FILTER_PARAMS& params) {
    int width = 0, height = 0;
    if (Graphics_QueryGraphSize(graph, &width, &height) != 0) return -1;
    const FILTER_CALL call = WholeGraphCall(graph, graph, type, width, height);
    return Filter_DispatchUnpacked(&call, &params);
}

}  // namespace

// Filters the whole graph in place. The arguments after filterType must match what UnpackArguments
// reads for that type.
int Filter_Apply(int graph, int filterType, ...) {
    va_list args;
    va_start(args, filterType);
    const int result = DispatchWhole(graph, graph, filterType, args);
    va_end(args);
    return result;
}

int Filter_ApplyBlt(int source, int dest, int filterType, ...) {
    va_list args;
    va_start(args, filterType);
    const int result = DispatchWhole(source, dest, filterType, args);
    va_end(args);
    return result;
}

// x2 and y2 are exclusive: 0 to 64 covers 64 columns. destX and destY give the place of the
// rectangle's top left corner in the destination.
int Filter_ApplyRectBlt(int source, int dest, int x1, int y1, int x2, int y2, int destX, int destY, int filterType,
                        ...) {
    va_list args;
    va_start(args, filterType);
    const int result =
        Filter_Dispatch(0, source, -1, dest, 0, filterType, x1, y1, x2, y2, 0, 0, 0, 0, 0, 0, destX, destY, args);
    va_end(args);
    return result;
}

// Does the same as Filter_Apply with the Gauss type, but with fixed arguments that the compiler
// can check.
int Filter_ApplyGauss(int graph, int pixelWidth, int strength) {
    FILTER_PARAMS params{};
    Filter_UnpackGauss(&params, pixelWidth, strength);
    return DispatchWholeUnpacked(graph, FILTER_GAUSS, params);
}

int Filter_ApplyHsb(int graph, int hueType, int hue, int saturation, int brightness) {
    FILTER_PARAMS params{};
    Filter_UnpackHsb(&params, hueType, hue, saturation, brightness);
    return DispatchWholeUnpacked(graph, FILTER_HSB, params);
}

// The handles are deleted, not only forgotten: a restore makes every
// handle's device objects again, so a forgotten shader or gamma graph would
// live on, unused, until the library ends, and every restore would add more.
// (A handle already gone is refused by its check value.)
int Filter_ClearShaderHandles() {
    // Each slot is set to -1 after deletion, so a second call finds nothing left to delete.
    for (int32_t& handle : FilterShaderCache.Shaders) {
        if (handle >= 0) Handle_Delete(handle);
        handle = -1;
    }
    if (FilterShaderCache.LevelGammaGraph >= 0) Handle_Delete(FilterShaderCache.LevelGammaGraph);
    FilterShaderCache.LevelGammaGraph = -1;
    // The gamma value is reset together with its graph, so the cache never holds a gamma for a
    // graph that is gone.
    FilterShaderCache.LevelGammaGraphGamma = FILTER_GAMMA_UNSET;
    return 0;
}

// ---------------------------------------------------------------------------
// Work images.

int Filter_ReadGraphImage(int handle, BASEIMAGE* image, const int32_t* rect) {
    GRAPH_HANDLE* graph = nullptr;
    int32_t area[4] = {0, 0, 0, 0};
    if (handle == GRAPHICS_SCREEN_BACK) {
        Graphics_GetRequestedScreenSize(&area[2], &area[3]);
    } else {
        graph = Graphics_GetGraphEntry(handle, nullptr);
        if (graph == nullptr) return -1;
        area[2] = graph->Width;
        area[3] = graph->Height;
    }
    // The given rectangle replaces the full area as it is and is not clipped here.
    if (rect != nullptr) std::copy(rect, rect + 4, area);
    *image = BASEIMAGE{};
    if (BaseImage_CreateArgb8(area[2] - area[0], area[3] - area[1], image) != 0) return -1;

    const auto copyLocked = [&](const int32_t* part) {
        BASEIMAGE locked{};
        if (Graphics_LockScreenImage(part, &locked, handle, 0, 0, 1, 0) != 0) return false;
        // The locked image starts at the part's corner, so the part is copied from 0, 0 to its
        // offset within the area: a part at 128 in an area from 100 lands in column 28.
        const int copied = BaseImage_BlitRect(0, 0, part[2] - part[0], part[3] - part[1], part[0] - area[0],
                                              part[1] - area[1], &locked, image);
        // Unlocks before the copy result is looked at, so a failed copy does not leave the graph
        // locked.
        Graphics_UnlockScreenImage();
        return copied == 0;
    };
    bool ok = true;
    if (graph != nullptr && graph->Shared != nullptr && graph->Shared->Format.HardwareTexture) {
        // A hardware graph may be split over several texture pieces, and each is locked and copied
        // by itself. The loop stops at the first failure.
        for (int i = 0; i < graph->Shared->PieceCount && ok; ++i) {
            const GRAPH_TEXTURE_PIECE& piece = graph->Shared->Pieces[i];
            // Piece positions count from the texture image, so subtracting ImageX and ImageY turns
            // them into graph coordinates. A piece at 256 with 256 used columns and ImageX 200
            // covers 56 to 312, which is then cut to the area.
            const int32_t part[4] = {std::max(area[0], piece.X - graph->ImageX),
                                     std::max(area[1], piece.Y - graph->ImageY),
                                     std::min(area[2], piece.X - graph->ImageX + piece.UsedWidth),
                                     std::min(area[3], piece.Y - graph->ImageY + piece.UsedHeight)};
            // Pieces that do not touch the wanted area are skipped, which is not a failure.
            if (part[0] < part[2] && part[1] < part[3]) ok = copyLocked(part);
        }
    } else {
        ok = copyLocked(area);
    }
    if (!ok) {
        BaseImage_Release(image);
        return -1;
    }
    return 0;
}

// Fills the work images for one pass. With freshFlag the destination image is newly made,
// otherwise it starts with the pixels now in the target, for bodies that build on them. Returns 0,
// or -1 with all three images released; after a success Filter_FinishSoftImages must follow.
int Filter_PrepareSoftImages(FILTER_INFO* info, int freshFlag, int width, int height, const int32_t* rect) {
    const int32_t sourceRect[4] = {info->SourceX1, info->SourceY1, info->SourceX2, info->SourceY2};
    const int32_t* area = rect != nullptr ? rect : sourceRect;
    info->WorkWidth = area[2] - area[0];
    info->WorkHeight = area[3] - area[1];
    // The given size counts only when both values are 0 or more; otherwise the size of the area
    // read is kept.
    if (width >= 0 && height >= 0) {
        info->WorkWidth = width;
        info->WorkHeight = height;
    }
    // All three are emptied first, because the failure path releases every one of them, even those
    // that were never created.
    info->SourceImage = BASEIMAGE{};
    info->BlendImage = BASEIMAGE{};
    info->DestImage = BASEIMAGE{};
    bool ok = Filter_ReadGraphImage(info->PassSource, &info->SourceImage, area) == 0;
    if (ok && info->IsBlend) ok = Filter_ReadGraphImage(info->BlendGraph, &info->BlendImage, area) == 0;
    if (ok && freshFlag) {
        ok = BaseImage_CreateArgb8(info->WorkWidth, info->WorkHeight, &info->DestImage) == 0;
    } else if (ok) {
        // The target is read at the destination position with the work size, which can differ from
        // the size of the source area.
        const int32_t target[4] = {info->DestX, info->DestY, info->DestX + info->WorkWidth,
                                   info->DestY + info->WorkHeight};
        ok = Filter_ReadGraphImage(info->PassTarget, &info->DestImage, target) == 0;
    }
    if (!ok) {
        BaseImage_Release(&info->SourceImage);
        BaseImage_Release(&info->BlendImage);
        BaseImage_Release(&info->DestImage);
        return -1;
    }
    return 0;
}

// Writes the destination image to the pass target and releases the work images. Returns -1 when
// the write fails and 0 otherwise, also when there is no destination image to write.
int Filter_FinishSoftImages(FILTER_INFO* info) {
    BaseImage_Release(&info->SourceImage);
    BaseImage_Release(&info->BlendImage);
    if (info->DestImage.Pixels == nullptr) return 0;
    int result = 0;
    if (info->PassTarget == GRAPHICS_SCREEN_BACK && GraphicsState.HardwareInUse) {
        int mode = 0, param = 0;
        // The caller's blend mode is saved and put back after the draw, so filtering to the screen
        // does not change how later drawing looks.
        Graphics_GetBlendMode(&mode, &param);
        Graphics_SetBlendMode(FILTER_BLEND_MODE_SOURCE_COPY, 255);
        result = Graphics_DrawImage_BaseImage(info->DestX, info->DestY, &info->DestImage);
        Graphics_SetBlendMode(mode, param);
    } else if (info->PassTarget == GRAPHICS_SCREEN_BACK) {
        // The software renderer has no source-copy blend: the pixels go
        // into the locked screen as they are.
        const int32_t rect[4] = {info->DestX, info->DestY, info->DestX + info->WorkWidth,
                                 info->DestY + info->WorkHeight};
        BASEIMAGE screen{};
        result = Graphics_LockScreenImage(rect, &screen, GRAPHICS_SCREEN_BACK, 0, 0, 1, 0);
        // The lock is released only if it was obtained; if not, its error code becomes the result.
        if (result == 0) {
            result = BaseImage_BlitWhole(0, 0, &info->DestImage, &screen);
            Graphics_UnlockScreenImage();
        }
    } else {
        // An in-place down-scale leaves transparent black around the reduced
        // image: the source rectangle is cleared once it has been read.
        if (info->DownScale && info->PassIndex == 0 && info->PassSource == info->PassTarget)
            ClearSourceRect(info->PassSource, info->SourceX1, info->SourceY1, info->SourceX2 - info->SourceX1,
                            info->SourceY2 - info->SourceY1);
        const GRAPH_HANDLE* graph = Graphics_GetGraphEntry(info->PassTarget, nullptr);
        const int32_t rect[4] = {0, 0, info->WorkWidth, info->WorkHeight};
        // A target without a graph record, such as a shadow map, cannot take the image and counts
        // as a failure.
        result = graph == nullptr ? -1
                                  : Graphics_Image_TransferToGraph(rect, info->DestX, info->DestY, info->PassTarget,
                                                                   &info->DestImage, nullptr, 0,
                                                                   TransparencyOf(graph), 0, nullptr);
    }
    // Reached by the screen and graph branches alike, after success or failure, so the image is
    // not leaked.
    BaseImage_Release(&info->DestImage);
    return result < 0 ? -1 : 0;
}

}  // namespace Tovix
