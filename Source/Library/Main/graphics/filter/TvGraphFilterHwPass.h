// What one hardware filter pass hands its back end, and where its shader
// comes from. Each filter's pass is described once (shader, sampling,
// textures, constants) for either Direct3D back end; the back ends only draw
// a description. Filter shaders are loaded by file name from the back end's
// filter archive into the shared handle cache (FilterShaderCache).
#pragma once
#include <cstdint>

#include "TvGraphFilterHwPlan.h"

namespace Tovix {

// ---------------------------------------------------------------------------
// The built-in filter shader code.

enum : int32_t {
    FILTER_SHADER_CODE_ARCHIVE = 0,  // the archive of named programs
    FILTER_SHADER_CODE_SELECT = 1,   // the per-channel select's 512 programs
};
// Gives the packed text of a back end's set (TvShaderArchive.h), or null.
using FILTER_SHADER_CODE_SOURCE = const char* (*)(int api, int set);
// Replaces where the code comes from (the platform by default; tests hand
// in the build's own); returns the source it replaces. The opened sets are
// closed.
FILTER_SHADER_CODE_SOURCE Filter_SetShaderCodeSource(FILTER_SHADER_CODE_SOURCE source);
// 1 once the back end's filter archive is open (it opens on first use).
int Filter_ShaderArchiveReady(int api);
// Closes both back ends' sets (the graphics shut-down).
void Filter_ReleaseShaderArchives();

// A pixel shader handle made from the named file of the back end's filter
// archive; -1 when the archive is missing, the file is not in it or the
// device refuses the program.
int Filter_D3D9_LoadShader(const char* fileName, int kind);
int Filter_D3D11_LoadShader(const char* fileName, int kind);

// ---------------------------------------------------------------------------
// One pass.

struct FILTER_PASS_DESC {
    int32_t Family;
    int32_t Variant;
    const FILTER_RGBA_MIX_CHOICE* Mix;  // the per-channel select's choice, else null
    int32_t Linear;  // bilinear sampling, else nearest
    int32_t Divisor;  // the target rectangle is the source's divided by it
    int32_t Slot1Graph;  // an extra texture on slot 1 (-1 none; blends bind the blend graph)
    int32_t Slot1Depth;  // slot 1 reads that graph's depth texture
    int32_t Slot2Graph;
    int32_t Slot2Wrap;
    int32_t ExtendEdge;  // the Gaussian's first pass: its last row is repeated below
    const FILTER_TAP_VERTEX* Taps;  // four, or null for the plain quad
    FILTER_CONSTANTS Constants;
};

// The shader handle of the pass from the cache, loaded on first use. A
// failure is logged with the file name (every time: the entry stays -1) and
// gives -1.
int Filter_PassShader(int api, const FILTER_PASS_DESC* pass);

// How a back end draws one described pass: 0 drawn, -1 failed.
using FILTER_PASS_RUNNER = int (*)(FILTER_INFO* info, const FILTER_PASS_DESC* pass);

// The filter and blend entries of a back end's table, each describing its
// pass for the back end `api` and handing it to `run`. The protocol
// entries (planning, targets, result copy) are the back end's own.
void Filter_FillPassBodies(int api, FILTER_PASS_RUNNER run, FILTER_HW_TABLE* table);

// ---------------------------------------------------------------------------
// Lanczos-3 on Direct3D 9: 36 taps do not fit shader model 2, so the filter
// is drawn as two passes of six taps, across the rows into a float work
// texture and then down its columns into the pass target.

// Where one of the two passes reads and writes.
struct FILTER_AXIS_PASS {
    int32_t Vertical;  // 0: taps across a row, 1: down a column
    int32_t Target[4];  // left, top, right, bottom in pixels of the pass target
    int32_t Source[4];  // the texels read: resampled along the axis, one to one across it
    int32_t TextureWidth, TextureHeight;
    int32_t Usable;  // the texels along the axis a tap may read (the rest hold nothing of the pass)
};
// The pass's tap vertices (sets 0 and 1) and its registers: c0 one texel
// along the axis; c1 the farthest coordinate a tap may read, then the range
// the colour is clamped to (wider for the rows, 0-1 for the columns).
void Filter_BuildAxisPass(const FILTER_AXIS_PASS* pass, FILTER_TAP_VERTEX* taps, FILTER_CONSTANTS* constants);
// The two passes of a scaling: across the source rows into the top-left of
// a work texture of workWidth x workHeight (Filter_AxisWorkRows rows of
// it), then down that into the destination.
void Filter_PlanAxisPasses(const FILTER_SCALE_AREA* area, int workWidth, int workHeight, FILTER_AXIS_PASS* across,
                           FILTER_AXIS_PASS* down);
// The rows the first pass writes: the source rectangle's and three on each
// side, within the texture.
int Filter_AxisWorkRows(const FILTER_SCALE_AREA* area);
// The two passes of the filter (scaled size width x height) through `run`;
// 0, or -1 when a handle does not resolve, no work texture can be had or a
// pass fails.
int Filter_Lanczos3ByAxes(FILTER_INFO* info, int width, int height, FILTER_PASS_RUNNER run);

// The back ends' tables, each filled in the back end's own file.
FILTER_HW_TABLE Filter_D3D9_MakeHwTable();
FILTER_HW_TABLE Filter_D3D11_MakeHwTable();

// Work textures of each back end: a graph of at least the size, or -1.
int Filter_D3D9_GetWorkTexture(int floatFlag, int bitsPerChannel, int width, int height, int slot);
int Filter_D3D11_GetWorkTexture(int floatFlag, int width, int height, int slot);
// Draws one Direct3D 11 pass with the shader handle; 0, or -1 when a handle
// does not resolve or the copy fails.
int Filter_D3D11_DrawPass(int shader, FILTER_INFO* info, const FILTER_PASS_DESC* pass);
// The Direct3D 11 YUV programs' lane selectors after the pass's c0: where Y,
// U and V sit in texels of a graph of one or two channels (first byte in
// red) or of a colour graph (Y and U in blue, V in green with a UV graph;
// U in green and V in red without one).
void Filter_D3D11_PackYuvLanes(bool channelSource, bool hasUvGraph, bool channelUv, FILTER_CONSTANTS* constants);
// How many Direct3D 9 filter calls have saved draw parameters not yet put
// back (0 outside a filter).
int Filter_D3D9_SavedDrawParamsDepth();

// The half texel between a texel's corner and its centre.
inline constexpr float FILTER_PIXEL_CENTRE = 0.5f;
// The graph's texture size: true when the graph has a texture of some size.
inline bool Filter_GraphTextureSize(int graph, int* width, int* height) {
    return Graphics_GetGraphTextureSize(graph, width, height) == 0 && *width > 0 && *height > 0;
}

}  // namespace Tovix
