// Graph filters and graph blends: one entry (Filter_Dispatch) checks the
// handles, clips the rectangle and unpacks the parameters, then runs the
// passes of the filter's body. A body runs on the device when the back end's
// filter shaders are usable, else on CPU work images read from the graph and
// written back.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "TvBaseImage.h"
#include "TvGraphics.h"

namespace Tovix {

// ---------------------------------------------------------------------------
// Filter and blend types.

enum : int32_t {
    FILTER_MONO = 0,
    FILTER_GAUSS = 1,
    FILTER_DOWN_SCALE = 2,
    FILTER_BRIGHT_CLIP = 3,
    FILTER_BRIGHT_SCALE = 4,
    FILTER_HSB = 5,
    FILTER_INVERT = 6,
    FILTER_LEVEL = 7,
    FILTER_TWO_COLOR = 8,
    FILTER_GRADIENT_MAP = 9,
    FILTER_REPLACEMENT = 10,
    FILTER_PREMULTIPLY_ALPHA = 11,
    FILTER_INTERP_ALPHA = 12,
    FILTER_YUV_TO_RGB = 13,
    FILTER_YUV_TO_RGB_UV = 14,
    FILTER_YUV_TO_RGB_PACKED = 15,
    FILTER_YUV_TO_RGB_UV_PACKED = 16,
    FILTER_BICUBIC = 17,
    FILTER_LANCZOS3 = 18,
    FILTER_SSAO = 19,
    FILTER_FLOAT_COLOR_SCALE = 20,
    // Types 21-28 are types 3-10 on premultiplied images.
    FILTER_PREMULTIPLIED_FIRST = 21,
    FILTER_PREMULTIPLIED_OFFSET = FILTER_PREMULTIPLIED_FIRST - FILTER_BRIGHT_CLIP,
    FILTER_TYPE_COUNT = 29,
};

enum : int32_t {
    GRAPH_BLEND_NORMAL = 0,
    GRAPH_BLEND_RGBA_MIX = 1,
    GRAPH_BLEND_MULTIPLE = 2,
    GRAPH_BLEND_DIFFERENCE = 3,
    GRAPH_BLEND_ADD = 4,
    GRAPH_BLEND_SCREEN = 5,
    GRAPH_BLEND_OVERLAY = 6,
    GRAPH_BLEND_DODGE = 7,
    GRAPH_BLEND_BURN = 8,
    GRAPH_BLEND_DARKEN = 9,
    GRAPH_BLEND_LIGHTEN = 10,
    GRAPH_BLEND_SOFT_LIGHT = 11,
    GRAPH_BLEND_HARD_LIGHT = 12,
    GRAPH_BLEND_EXCLUSION = 13,
    GRAPH_BLEND_NORMAL_ALPHA_CH = 14,
    GRAPH_BLEND_ADD_ALPHA_CH = 15,
    GRAPH_BLEND_MULTIPLE_A_ONLY = 16,
    // Types 17-33 are types 0-16 on premultiplied images.
    GRAPH_BLEND_PREMULTIPLIED_OFFSET = 17,
    GRAPH_BLEND_TYPE_COUNT = 34,
};

// The blend types' names, as their device programs' file names spell them
// ("BasBF_" + name + ".pso"), by type 0-16.
inline constexpr const char* GRAPH_BLEND_TYPE_NAMES[GRAPH_BLEND_PREMULTIPLIED_OFFSET] = {
    "Normal", "RGBAMix", "Multiple", "Difference", "Add", "Screen", "Overlay", "Dodge", "Burn",
    "Darken", "Lighten", "SoftLight", "HardLight", "Exclusion", "Normal_AlphaCh", "Add_AlphaCh", "Multiple_AOnly",
};

// Bright-clip comparisons.
enum : int32_t {
    FILTER_COMPARE_LESS = 2,
    FILTER_COMPARE_GREATER = 5,
};

// The draw-screen blend mode that copies the source, alpha included.
inline constexpr int FILTER_BLEND_MODE_SOURCE_COPY = 14;

// The filter shader handle cache of the hardware passes, and beside it the
// level filter's gamma lookup graph with the gamma it was made for. -1: not
// made yet; deleting a handle resets its entry through the lost-flag pointer.
constexpr int FILTER_SHADER_HANDLE_COUNT = 638;
constexpr float FILTER_GAMMA_UNSET = -10000000.0f;
struct FILTER_SHADER_CACHE {
    int32_t Shaders[FILTER_SHADER_HANDLE_COUNT];
    int32_t LevelGammaGraph;
    float LevelGammaGraphGamma;
};
extern FILTER_SHADER_CACHE FilterShaderCache;

// ---------------------------------------------------------------------------
// The public calls. All return 0 done, -1 refused or failed.

// Filters the whole graph in place; the parameters follow the type as ints
// (doubles for types 19 and 20).
int Filter_Apply(int graph, int filterType, ...);
// The whole source graph to (0, 0) of the destination (-2: the screen).
int Filter_ApplyBlt(int source, int dest, int filterType, ...);
// The source rectangle (x1, y1)-(x2, y2) to (destX, destY) of the destination.
int Filter_ApplyRectBlt(int source, int dest, int x1, int y1, int x2, int y2, int destX, int destY, int filterType,
                        ...);

// Typed forms of Filter_Apply for the filters the player uses, free of the
// variable argument list.
// Gaussian blur: pixel width 8, 16 or 32; strength 100 = 1.0.
int Filter_ApplyGauss(int graph, int pixelWidth, int strength);
// Hue, saturation, brightness: hue type 0 relative, 1 absolute; hue in
// degrees; saturation and brightness -255..255.
int Filter_ApplyHsb(int graph, int hueType, int hue, int saturation, int brightness);

// Deletes the filters' shader handles and gamma lookup graph and sets every
// entry of the cache to -1; 0.
int Filter_ClearShaderHandles();

// ---------------------------------------------------------------------------
// The records every body and pass reads.

struct FILTER_INFO {
    int32_t IsBlend;
    int32_t Type;
    int32_t PassSource;
    int32_t BlendGraph;  // -1 for filters
    int32_t PassTarget;
    int32_t DownScale;  // 1 for the down-scale filter
    float BlendRatio;  // 0-1
    int32_t PassIndex;
    int32_t SourceX1, SourceY1, SourceX2, SourceY2;  // x2, y2 exclusive
    int32_t ScaleDivisor;
    int32_t BlendX, BlendY;
    int32_t BlendPositionFlag;
    int32_t BlendEndX, BlendEndY;
    int32_t BlendEndFlag;
    int32_t DestX, DestY;
    int32_t PassCount;
    int32_t WorkImageFlag;
    int32_t WorkWidth, WorkHeight;
    // A graph the passes read beside the pass source (the occlusion's colour
    // graph, the gradient, the UV planes), -1 none: no pass may write into
    // the texture it is reading.
    int32_t SideGraph;
    // The scaling filters' result size (0 for every other filter): their
    // result need not have the source rectangle's size.
    int32_t ScaledWidth, ScaledHeight;
    BASEIMAGE SourceImage;  // 32-bit ARGB work images of a software pass
    BASEIMAGE BlendImage;
    BASEIMAGE DestImage;
    GRAPH_HANDLE* SourceRecord;
    GRAPH_HANDLE* DestRecord;
    GRAPH_HANDLE* BlendRecord;
    GRAPH_HANDLE* DrawScreenRecord;
};

// The unpacked parameters; each type fills only its own fields.
struct FILTER_PARAMS {
    int32_t GaussPixelWidth;
    float GaussStrength;
    int32_t BrightClipCompare;
    float BrightClipThreshold;
    int32_t BrightClipFill;
    float BrightClipFillColor[4];  // r, g, b, a in 0-1
    int32_t BrightScaleMin, BrightScaleMax;
    int32_t HsbHueType;
    float HsbHue, HsbSaturation, HsbBrightness;
    float MonoCb, MonoCr;
    float LevelMin, LevelMax, LevelGamma, LevelOutMin, LevelOutMax;
    float TwoColorThreshold;
    float TwoColorLow[4], TwoColorHigh[4];
    int32_t GradientGraph;
    int32_t GradientReverse;
    int32_t DownScaleDivisor;  // as the caller gave it; the frame maps it to 2, 4 or 8
    int32_t UvGraph;  // -1 none
    int32_t ScaledWidth, ScaledHeight;
    uint32_t ReplaceSource, ReplaceTarget;  // bytes blue, green, red, alpha from byte 0
    int32_t SsaoDepthGraph;
    float SsaoValues[4];
    int32_t SsaoColor;
    float SsaoPower;
    int32_t SsaoColorGraph;
    float FloatColorScale[8];
    int32_t RgbaMixSelect[4];  // red, green, blue, alpha
};

// The call as Filter_Dispatch takes it, before its parameters.
struct FILTER_CALL {
    int32_t IsBlend;
    int32_t Source;
    int32_t BlendGraph;
    int32_t Dest;
    int32_t BlendRatio;  // 0-255
    int32_t Type;
    int32_t X1, Y1, X2, Y2;
    int32_t BlendX, BlendY, BlendPositionFlag;
    int32_t BlendEndX, BlendEndY, BlendEndFlag;
    int32_t DestX, DestY;
};

// ---------------------------------------------------------------------------
// The frame.

// The single entry of filters and blends; `args` holds the type's variable
// parameters.
int Filter_Dispatch(int blendFlag, int source, int blendGraph, int dest, int blendRatio, int type, int x1, int y1,
                    int x2, int y2, int blendX, int blendY, int blendPositionFlag, int blendEndX, int blendEndY,
                    int blendEndFlag, int destX, int destY, va_list args);
// The same with the parameters unpacked already (zero-filled, then the
// type's fields set; Filter_Unpack* below fill them).
int Filter_DispatchUnpacked(const FILTER_CALL* call, const FILTER_PARAMS* params);

// Unpacking of the callers' integer parameters into FILTER_PARAMS.
void Filter_UnpackGauss(FILTER_PARAMS* params, int pixelWidth, int strength);
void Filter_UnpackHsb(FILTER_PARAMS* params, int hueType, int hue, int saturation, int brightness);
int Filter_DownScaleDivisor(int value);

// A new 32-bit ARGB image of the rectangle (null: the whole graph) of a
// graph or of the screen (-2); 0 or -1.
int Filter_ReadGraphImage(int handle, BASEIMAGE* image, const int32_t* rect);
// The work images of a software pass: the source (and blend) read, the
// destination fresh (freshFlag 1) or read from the pass target. Width and
// height both 0 or more replace the rectangle's size. 0 or -1.
int Filter_PrepareSoftImages(FILTER_INFO* info, int freshFlag, int width, int height, const int32_t* rect);
// Writes the destination work image into the pass target and frees the
// work images; 0, or -1 when the write failed.
int Filter_FinishSoftImages(FILTER_INFO* info);

// ---------------------------------------------------------------------------
// The bodies: 0 done, -1 failed. pm is the premultiplied flag.

int Filter_MonoSoft(FILTER_INFO* info, float cb, float cr);
int Filter_GaussSoft(FILTER_INFO* info, int pixelWidth, float strength);
int Filter_DownScaleSoft(FILTER_INFO* info, int divisor);
int Filter_BrightClipSoft(FILTER_INFO* info, int compare, float threshold, int fillFlag, const float* fillColor,
                          int pm);
int Filter_BrightScaleSoft(FILTER_INFO* info, int minimum, int maximum, int pm);
int Filter_HsbSoft(FILTER_INFO* info, int hueType, float hue, float saturation, float brightness, int pm);
int Filter_InvertSoft(FILTER_INFO* info, int pm);
int Filter_LevelSoft(FILTER_INFO* info, float minimum, float maximum, float gamma, float outMinimum,
                     float outMaximum, int pm);
int Filter_TwoColorSoft(FILTER_INFO* info, float threshold, const float* lowColor, const float* highColor, int pm);
int Filter_GradientMapSoft(FILTER_INFO* info, int gradientGraph, int reverse, int pm);
int Filter_ReplacementSoft(FILTER_INFO* info, uint32_t sourceColor, uint32_t targetColor, int pm);
int Filter_PremultiplyAlphaSoft(FILTER_INFO* info);
int Filter_InterpAlphaSoft(FILTER_INFO* info);
int Filter_YuvToRgbSoft(FILTER_INFO* info, int uvGraph);
int Filter_Bicubic(FILTER_INFO* info, int width, int height);
int Filter_Lanczos3(FILTER_INFO* info, int width, int height);
int Filter_Ssao(FILTER_INFO* info, int depthGraph, float v0, float v1, float v2, float v3, int color, float power,
                int colorGraph);
int Filter_FloatColorScale(FILTER_INFO* info, const float* scale, const float* offset);
int Filter_BlendSoft(FILTER_INFO* info, int pm);
int Filter_RgbaMixSoft(FILTER_INFO* info, int red, int green, int blue, int alpha, int pm);

// The Gaussian weights of the last build (the first pixel width / 2 valid).
const float* Filter_GaussWeights();

// ---------------------------------------------------------------------------
// The hardware filter layer: each entry hands its call to the Direct3D 9 or
// Direct3D 11 implementation of the selector's table; in software rendering
// the protocol entries plan one pass (two for the Gaussian blur) with the
// destination as every pass target, and the filter entries do nothing.

struct FILTER_HW_TABLE {
    int (*BeginPass)(FILTER_INFO* info, const FILTER_PARAMS* params);
    int (*PreparePassTarget)(FILTER_INFO* info, int* passSource, int* passTarget);
    int (*EndPass)();
    int (*CopyResult)(FILTER_INFO* info, int lastTarget, int lastResult);
    int (*Blend)(FILTER_INFO* info);
    int (*RgbaMix)(FILTER_INFO* info, int red, int green, int blue, int alpha, int pm);
    int (*Mono)(FILTER_INFO* info, float cb, float cr);
    int (*Gauss)(FILTER_INFO* info, int tapWidth, float strength, const float* weights);
    int (*DownScale)(FILTER_INFO* info, int divisor);
    int (*BrightClip)(FILTER_INFO* info, int compare, float threshold, int fillFlag, const float* fillColor, int pm);
    int (*BrightScale)(FILTER_INFO* info, int minimum, int maximum, int pm);
    int (*Hsb)(FILTER_INFO* info, int hueType, float hue, float saturation, float brightness, int pm);
    int (*Invert)(FILTER_INFO* info, int pm);
    int (*Level)(FILTER_INFO* info, float minimum, float maximum, float gamma, float outMinimum, float outMaximum,
                 int pm);
    int (*TwoColor)(FILTER_INFO* info, float threshold, const float* lowColor, const float* highColor, int pm);
    int (*GradientMap)(FILTER_INFO* info, int gradientGraph, int reverse, int pm);
    int (*Replacement)(FILTER_INFO* info, uint32_t sourceColor, uint32_t targetColor, int pm);
    int (*PremultiplyAlpha)(FILTER_INFO* info);
    int (*InterpAlpha)(FILTER_INFO* info);
    int (*YuvToRgb)(FILTER_INFO* info, int uvGraph);
    int (*Bicubic)(FILTER_INFO* info, int width, int height);
    int (*Lanczos3)(FILTER_INFO* info, int width, int height);
    int (*Ssao)(FILTER_INFO* info, int depthGraph, float v0, float v1, float v2, float v3, int color, float power,
                int colorGraph);
    int (*FloatColorScale)(FILTER_INFO* info, const float* scale, const float* offset);
};
// The Direct3D tables (FilterHwTableD3D9, FilterHwTableD3D11) are filled by
// their back ends' filter files and carried by their graphics tables
// (GRAPHICS_BACKEND::Filters, TvGraphicsBackend.h).

int Filter_BeginPass_HW(FILTER_INFO* info, const FILTER_PARAMS* params);
int Filter_GetWorkTexture_HW(FILTER_INFO* info, int* passSource, int* passTarget);
int Filter_EndPass_HW();
int Filter_CopyResult_HW(FILTER_INFO* info, int lastTarget, int lastResult);
int Filter_Blend_HW(FILTER_INFO* info);
int Filter_RgbaMix_HW(FILTER_INFO* info, int red, int green, int blue, int alpha, int pm);
int Filter_Mono_HW(FILTER_INFO* info, float cb, float cr);
int Filter_Gauss_HW(FILTER_INFO* info, int tapWidth, float strength, const float* weights);
int Filter_DownScale_HW(FILTER_INFO* info, int divisor);
int Filter_BrightClip_HW(FILTER_INFO* info, int compare, float threshold, int fillFlag, const float* fillColor,
                         int pm);
int Filter_BrightScale_HW(FILTER_INFO* info, int minimum, int maximum, int pm);
int Filter_Hsb_HW(FILTER_INFO* info, int hueType, float hue, float saturation, float brightness, int pm);
int Filter_Invert_HW(FILTER_INFO* info, int pm);
int Filter_Level_HW(FILTER_INFO* info, float minimum, float maximum, float gamma, float outMinimum, float outMaximum,
                    int pm);
int Filter_TwoColor_HW(FILTER_INFO* info, float threshold, const float* lowColor, const float* highColor, int pm);
int Filter_GradientMap_HW(FILTER_INFO* info, int gradientGraph, int reverse, int pm);
int Filter_Replacement_HW(FILTER_INFO* info, uint32_t sourceColor, uint32_t targetColor, int pm);
int Filter_PremultiplyAlpha_HW(FILTER_INFO* info);
int Filter_InterpAlpha_HW(FILTER_INFO* info);
int Filter_YuvToRgb_HW(FILTER_INFO* info, int uvGraph);
int Filter_Bicubic_HW(FILTER_INFO* info, int width, int height);
int Filter_Lanczos3_HW(FILTER_INFO* info, int width, int height);
int Filter_Ssao_HW(FILTER_INFO* info, int depthGraph, float v0, float v1, float v2, float v3, int color, float power,
                   int colorGraph);
int Filter_FloatColorScale_HW(FILTER_INFO* info, const float* scale, const float* offset);

}  // namespace Tovix
