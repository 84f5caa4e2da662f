// The parts of the hardware filter layer that both Direct3D back ends share
// and that need no device: how many passes a filter runs and where each
// writes, the keys of the work-texture tables, the filter shaders' file
// names and cache entries, and the constants each pass hands its shader.
// The back ends draw; everything here is arithmetic they must agree on.
#pragma once
#include <cstdint>

#include "TvGraphFilter.h"

namespace Tovix {

// ---------------------------------------------------------------------------
// Pass planning.

struct FILTER_PASS_PLAN {
    int32_t PassCount;
    int32_t WorkImageFlag;  // 1: a pass must not write where the next one reads
};

// The plan of a call for the back end `api` (GRAPHICS_API_*; any other value
// plans the CPU bodies). shadersUsable is the graphics state's flag.
FILTER_PASS_PLAN Filter_PlanPasses(int api, const FILTER_INFO* info, const FILTER_PARAMS* params, int shadersUsable);

// ---------------------------------------------------------------------------
// Work textures: drawable power-of-two graphs kept between filter calls,
// two slots per format and size.

constexpr int FILTER_WORK_MAX_EXPONENT = 17;
constexpr int FILTER_WORK_EXPONENT_COUNT = FILTER_WORK_MAX_EXPONENT + 1;
constexpr int FILTER_WORK_SLOT_COUNT = 2;
constexpr int FILTER_WORK_D3D9_COUNT = 2 * 2 * FILTER_WORK_EXPONENT_COUNT * FILTER_WORK_EXPONENT_COUNT *
                                       FILTER_WORK_SLOT_COUNT;
constexpr int FILTER_WORK_D3D11_COUNT = 2 * FILTER_WORK_EXPONENT_COUNT * FILTER_WORK_EXPONENT_COUNT *
                                        FILTER_WORK_SLOT_COUNT;
static_assert(FILTER_WORK_D3D9_COUNT == 2592 && FILTER_WORK_D3D11_COUNT == 1296);

// The smallest e with 2^e >= size (0 for 0 and 1); -1 for a negative size or
// one beyond the tables (more than 2^17).
int Filter_WorkTextureExponent(int size);
// Table index of a work texture, or -1 when the size or a flag has no entry.
// Direct3D 9 also keys on 32-bit float channels (float flag and 32 bits).
int Filter_WorkTextureIndexD3D9(int floatFlag, int bitsPerChannel, int width, int height, int slot);
int Filter_WorkTextureIndexD3D11(int floatFlag, int width, int height, int slot);

// One back end's table of work-texture handles (-1 none).
struct FILTER_WORK_TABLE {
    int32_t* Entries;
    int32_t Count;
};
extern int32_t FilterWorkTexturesD3D9[FILTER_WORK_D3D9_COUNT];
extern int32_t FilterWorkTexturesD3D11[FILTER_WORK_D3D11_COUNT];
// Sets every entry of both tables to -1.
void Filter_ClearWorkTextures();
// The work texture at `index` of the table: the cached graph, or a new
// drawable graph of 2^exponents (float channels when floatFlag, of
// bitsPerChannel when that is not 0), registered so that deleting it resets
// the entry. -1 with the size logged when the index is -1 or creation fails.
int Filter_GetWorkTextureAt(const FILTER_WORK_TABLE* table, int index, int floatFlag, int bitsPerChannel, int width,
                            int height);

// ---------------------------------------------------------------------------
// Pass targets.

// What the pass-target rule needs to know of a pass's two handles.
struct FILTER_PASS_ENDS {
    int32_t SourceIsShadowMap;
    int32_t SourceIsOneTexture;  // one draw piece starting at texture (0, 0)
    int32_t TargetIsScreen;
    int32_t TargetIsDrawable;  // a shadow map counts as drawable
    int32_t SameHandle;
};

struct FILTER_PASS_CHOICE {
    int32_t TargetSlot;  // work-texture slot the pass writes; -1: the info's pass target
    int32_t CopySource;  // 1: the pieced source is first copied into one texture
    int32_t CopySlot;    // the slot of that copy
    int32_t WholeSourceSize;  // 1: the target work texture has the source graph's size
};

FILTER_PASS_CHOICE Filter_ChoosePassTarget(const FILTER_INFO* info, const FILTER_PASS_ENDS* ends);

// What a back end lends the shared pass-target rule.
struct FILTER_PASS_DEVICE {
    // A work texture of the format at least width x height, or -1.
    int (*GetWorkTexture)(int floatFlag, int bitsPerChannel, int width, int height, int slot);
    // Draws every draw piece of the graph at its own position into the work
    // texture; 0 or -1.
    int (*CopyPieces)(int sourceGraph, int workTexture);
};

// The copy of a pieced source, walked once for both back ends: for each
// draw piece of the graph, `copy` gets the piece with its texels in its own
// texture and its place in the work texture (left, top, right, bottom). 0,
// or -1 at the first piece the back end fails (or when the graph does not
// resolve).
using FILTER_PIECE_COPY = int (*)(const GRAPH_DRAW_PIECE* piece, const int32_t* fromRect, const int32_t* toRect,
                                  void* context);
int Filter_WalkDrawPieces(int sourceGraph, FILTER_PIECE_COPY copy, void* context);

// The pass-target rule: resolves the pass's handles, decides where it
// writes and copies a pieced source; 0, or -1 when a handle does not
// resolve or a work texture cannot be had.
int Filter_PreparePassTargetWith(const FILTER_PASS_DEVICE* device, FILTER_INFO* info, int* passSource,
                                 int* passTarget);

// The rectangle (left, top, right, bottom) of the last pass target that the
// result copy brings to the destination.
void Filter_ResultRect(const FILTER_INFO* info, int32_t* rect);
// The result copy shared by both back ends: nothing when the body failed or
// the last pass wrote the destination itself; 0.
int Filter_CopyResultCommon(const FILTER_INFO* info, int lastTarget, int lastResult);

// ---------------------------------------------------------------------------
// Filter shaders: file names and cache entries.

enum FILTER_SHADER_FAMILY : int32_t {
    FILTER_SHADER_MONO,
    FILTER_SHADER_GAUSS,
    FILTER_SHADER_DOWN_SCALE,
    FILTER_SHADER_BRIGHT_CLIP,
    FILTER_SHADER_BRIGHT_SCALE,
    FILTER_SHADER_HSB,
    FILTER_SHADER_INVERT,
    FILTER_SHADER_LEVEL,
    FILTER_SHADER_TWO_COLOR,
    FILTER_SHADER_GRADIENT_MAP,
    FILTER_SHADER_REPLACEMENT,
    FILTER_SHADER_PREMULTIPLY,
    FILTER_SHADER_INTERP_ALPHA,
    FILTER_SHADER_YUV,
    FILTER_SHADER_BICUBIC,
    FILTER_SHADER_LANCZOS3,
    FILTER_SHADER_SSAO,
    FILTER_SHADER_FLOAT_COLOR_SCALE,
    FILTER_SHADER_BLEND,              // variant: the blend type 0-33
    FILTER_SHADER_RGBA_MIX_GENERAL,   // variant: P
    FILTER_SHADER_RGBA_MIX_PRECOMPILED,  // variant: the precompiled number
    FILTER_SHADER_RGBA_MIX_COLOR,     // variant: P + 2 x alpha letter
    FILTER_SHADER_RGBA_MIX_GREY,      // variant: P + 2 x (alpha letter + 4 x red letter)
    FILTER_SHADER_FAMILY_COUNT
};

// Variants a family has (the larger of the two back ends' lists).
int Filter_ShaderVariantCount(int family);
// The handle-cache entry of a family's variant; -1 outside the family.
int Filter_ShaderCacheIndex(int family, int variant);
// Writes the archive file name of a variant for the back end into `name`
// (at most `bytes` with the terminator); 0, or -1 when the back end has no
// such file (the RGBA-mix precompiled set is not named).
int Filter_ShaderFileName(int api, int family, int variant, char* name, int bytes);
constexpr int FILTER_SHADER_NAME_BYTES = 40;

// The blend types' names as the blend shader names carry them; null past 16.
const char* Filter_BlendTypeName(int type);

// The variants of the filters whose choice is arithmetic.
int Filter_BrightClipVariant(int compare, int fillFlag, int pm);
int Filter_GaussVariant(int tapWidth);
int Filter_DownScaleVariant(int divisor);
int Filter_GradientMapVariant(int reverse, int pm);
int Filter_YuvVariant(int type, int uvGraph);
// Direct3D 9 runs HSB as two passes (to HSB and back) or one (hue lock);
// Direct3D 11 in one.
int Filter_HsbVariant(int api, int hueType, int passIndex, int pm);

// The per-channel select's shader for selectors R, G, B, A (0-3 the pass
// source's red, green, blue, alpha; 4-7 the blend graph's; 8-15 the general
// shader's own).
enum FILTER_RGBA_MIX_KIND : int32_t {
    FILTER_RGBA_MIX_GENERAL_SHADER,
    FILTER_RGBA_MIX_PRECOMPILED_SHADER,
    FILTER_RGBA_MIX_NAMED_SHADER,
};
struct FILTER_RGBA_MIX_CHOICE {
    int32_t Kind;
    int32_t Family;
    int32_t Variant;   // for the precompiled kind: its number 0-511
    int32_t Exchange;  // 1: the pass source and the blend graph trade places
    int32_t Select[4];  // the selectors after the exchange
    char Name[FILTER_SHADER_NAME_BYTES];  // the named kind's file name
};
void Filter_ChooseRgbaMixShader(int red, int green, int blue, int alpha, int pm, FILTER_RGBA_MIX_CHOICE* choice);
// P + 2 x (A + 4 x (B + 4 x (G + 4 x R))), all four selectors 0-3.
int Filter_RgbaMixPrecompiledNumber(int red, int green, int blue, int alpha, int pm);

// ---------------------------------------------------------------------------
// Shader constants: floats from float 0 (Direct3D 11) or registers c0, c1,
// ... of four floats each (Direct3D 9: the float count is a multiple of 4).

// The occlusion pass sends the most: 74 vec4s.
constexpr int FILTER_CONSTANT_MAX_FLOATS = 296;
struct FILTER_CONSTANTS {
    int32_t Count;  // floats written
    float Values[FILTER_CONSTANT_MAX_FLOATS];
};
inline int Filter_ConstantRegisters(const FILTER_CONSTANTS* constants) { return (constants->Count + 3) / 4; }

void Filter_PackMono(float cb, float cr, FILTER_CONSTANTS* out);
void Filter_PackBrightClip(float threshold, const float* fillColor, FILTER_CONSTANTS* out);
void Filter_PackBrightScale(int minimum, int maximum, FILTER_CONSTANTS* out);
void Filter_PackHsb(float hue, float saturation, float brightness, FILTER_CONSTANTS* out);
void Filter_PackLevel(float minimum, float maximum, float outMinimum, float outMaximum, FILTER_CONSTANTS* out);
void Filter_PackTwoColor(float threshold, const float* lowColor, const float* highColor, FILTER_CONSTANTS* out);
void Filter_PackLuminance(FILTER_CONSTANTS* out);
void Filter_PackReplacement(uint32_t sourceColor, uint32_t targetColor, FILTER_CONSTANTS* out);
// Texture width and height (tw, th) of the pass source; pass 0 horizontal.
void Filter_PackGauss(int api, const float* weights, int passIndex, int tw, int th, FILTER_CONSTANTS* out);
void Filter_PackDownScale(int api, int divisor, int tw, int th, FILTER_CONSTANTS* out);
void Filter_PackBlend(int api, float ratio, FILTER_CONSTANTS* out);
void Filter_PackRgbaMix(int api, float ratio, const int32_t* select, FILTER_CONSTANTS* out);
// sourceRatio and uvRatio: (graph size / texture size) in x and y; no UV
// graph: uvRatio null. Nothing is sent for the plain types without one.
void Filter_PackYuv(int type, const float* sourceRatio, const float* uvRatio, FILTER_CONSTANTS* out);
// lanczos 0: bicubic.
void Filter_PackScaling(int api, int lanczos, int tw, int th, FILTER_CONSTANTS* out);
void Filter_PackFloats(const float* values, int count, FILTER_CONSTANTS* out);

// The Gaussian's sixteen tap offsets in texels: 0, then 2k - 0.5.
float Filter_GaussTapOffset(int k);

// ---------------------------------------------------------------------------
// Tap vertices of the bicubic and Lanczos-3 passes: x, y, z, rhw, a colour
// word, then texture-coordinate sets 0-7; top-left, top-right, bottom-left,
// bottom-right.

constexpr int FILTER_TAP_VERTEX_FLOATS = 21;
struct FILTER_TAP_VERTEX {
    float X, Y, Z, Rhw;
    uint32_t Color;
    float Uv[8][2];
};
static_assert(sizeof(FILTER_TAP_VERTEX) == FILTER_TAP_VERTEX_FLOATS * 4);

// Where a scaling pass reads and writes: the scaled size at the
// destination position, read from the source rectangle of a texture.
struct FILTER_SCALE_AREA {
    int32_t DestX, DestY;
    int32_t Width, Height;  // the scaled size
    int32_t Source[4];  // left, top, right, bottom in texels
    int32_t TextureWidth, TextureHeight;
};

void Filter_BuildTapVertices(int api, int lanczos, const FILTER_SCALE_AREA* area, FILTER_TAP_VERTEX* out);

// ---------------------------------------------------------------------------
// The occlusion filter (Direct3D 11).

constexpr int FILTER_SSAO_KERNEL_SIZE = 64;
// The sample directions: (x, y, z, 1.0), z > 0, entry i of length
// 0.1 + 0.9 (i / 64)^2.
struct FILTER_SSAO_KERNEL {
    float Entries[FILTER_SSAO_KERNEL_SIZE][4];
};
extern const FILTER_SSAO_KERNEL SsaoSampleKernel;

struct FILTER_SSAO_CAMERA {
    float Near, Far;
    const float* Projection;  // 4 x 4, rows
    const float* Inverse;     // its inverse, rows
};
// Pass 0: the four values, near and far, (tw, th), both matrices column by
// column, the kernel.
void Filter_PackSsao(const float* values, const FILTER_SSAO_CAMERA* camera, int tw, int th, FILTER_CONSTANTS* out);
// Pass 1: (0.1, 0, first u, first v, tw, th, last u, last v): the texel
// centres of the rectangle pass 0 wrote (left, top, right, bottom), past
// which the smoothing reads nothing of the occlusion.
void Filter_PackSsaoBlur(int tw, int th, const int32_t* written, FILTER_CONSTANTS* out);
// Pass 2: (r, g, b) / 255 of the colour, 0, the power.
void Filter_PackSsaoMix(int red, int green, int blue, float power, FILTER_CONSTANTS* out);

}  // namespace Tovix
