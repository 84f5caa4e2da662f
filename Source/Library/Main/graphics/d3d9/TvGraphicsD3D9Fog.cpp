// Fog on the Direct3D 9 device: the render states of the stage path and the
// constants of the shader path, kept in step by one set of setters (see
// TvGraphicsD3D9Fog.h).
#include "TvGraphicsD3D9Fog.h"

#include <cstring>

namespace Tovix {

namespace {

constexpr float EULER = 2.71828175f;
// Fog whose end equals its start changes at once at the end: the shortest
// range stands in for the empty one instead of a division by zero.
constexpr float SHORTEST_FOG_RANGE = 1e-6f;
constexpr float DEFAULT_FOG_END = 1.0f;
constexpr float DEFAULT_FOG_DENSITY = 1.0f;

uint32_t FloatBits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float CachedFloat(uint32_t state, float fallback) {
    if (!D3D9State.RenderStateKnown[state]) return fallback;
    float value = 0.0f;
    std::memcpy(&value, &D3D9State.RenderStates[state], sizeof value);
    return value;
}

uint32_t Cached(uint32_t state) { return D3D9State.RenderStateKnown[state] ? D3D9State.RenderStates[state] : 0; }

// An unchanged value costs nothing unless the cache is being re-sent.
bool Unchanged(uint32_t state, uint32_t value) {
    return !D3D9State.Force && D3D9State.RenderStateKnown[state] && D3D9State.RenderStates[state] == value;
}

void SetLibraryConstants(int kind, int reg, const void* values, int count) {
    Graphics_D3D9_ShaderConstants_Set(&D3D9Constants, kind, D3D9_CONST_AREA_LIBRARY, reg, values, count, 1);
}

// Which formula the shaders take. "Any fog" needs fog switched on as well
// as a formula: a formula chosen while fog is off must not fog.
void WriteModeBools() {
    const int mode = int(Cached(D9RS_FOGVERTEXMODE));
    const int on = Cached(D9RS_FOGENABLE) != 0 && mode != D3D9_FOG_NONE;
    const int32_t bools[D3D9_FOG_MODE_BOOL_COUNT] = {mode == D3D9_FOG_LINEAR, mode == D3D9_FOG_EXP,
                                                     mode == D3D9_FOG_EXP2, on};
    SetLibraryConstants(D3D9_CONST_VERTEX_BOOL, D3D9_FOG_MODE_BOOLS, bools, D3D9_FOG_MODE_BOOL_COUNT);
}

void WriteRangeConstant() {
    const float start = CachedFloat(D9RS_FOGSTART, 0.0f), end = CachedFloat(D9RS_FOGEND, DEFAULT_FOG_END);
    float range = end - start;
    if (range == 0.0f) range = SHORTEST_FOG_RANGE;
    const float values[4] = {end / range, -1.0f / range, CachedFloat(D9RS_FOGDENSITY, DEFAULT_FOG_DENSITY), EULER};
    SetLibraryConstants(D3D9_CONST_VERTEX_FLOAT, D3D9_FOG_VERTEX_REGISTER, values, 1);
}

}  // namespace

int Graphics_D3D9_StateCache_SetFogEnable(int on) {
    if (D3D9_Device() == nullptr) return 0;
    const uint32_t value = on ? 1u : 0u;
    if (Unchanged(D9RS_FOGENABLE, value)) return 0;
    const int result = Graphics_D3D9_StateCache_SetRenderState(D9RS_FOGENABLE, value);
    WriteModeBools();
    return result;
}

int Graphics_D3D9_StateCache_SetFogMode(int mode) {
    if (mode < D3D9_FOG_NONE || mode > D3D9_FOG_LINEAR) return -1;
    if (D3D9_Device() == nullptr) return 0;
    if (Unchanged(D9RS_FOGVERTEXMODE, uint32_t(mode))) return 0;
    const int result = Graphics_D3D9_StateCache_SetRenderState(D9RS_FOGVERTEXMODE, uint32_t(mode));
    WriteModeBools();
    return result;
}

int Graphics_D3D9_StateCache_SetFogColor(uint32_t argb) {
    if (D3D9_Device() == nullptr) return 0;
    if (Unchanged(D9RS_FOGCOLOR, argb)) return 0;
    const int result = Graphics_D3D9_StateCache_SetRenderState(D9RS_FOGCOLOR, argb);
    const float colour[4] = {float((argb >> 16) & 255) / D3D9_BYTE_SCALE, float((argb >> 8) & 255) / D3D9_BYTE_SCALE,
                             float(argb & 255) / D3D9_BYTE_SCALE, 1.0f};
    SetLibraryConstants(D3D9_CONST_PIXEL_FLOAT, D3D9_FOG_COLOUR_REGISTER, colour, 1);
    return result;
}

int Graphics_D3D9_StateCache_SetFogDensity(float density) {
    if (D3D9_Device() == nullptr) return 0;
    if (Unchanged(D9RS_FOGDENSITY, FloatBits(density))) return 0;
    const int result = Graphics_D3D9_StateCache_SetRenderState(D9RS_FOGDENSITY, FloatBits(density));
    WriteRangeConstant();
    return result;
}

// The batch is drawn first whether or not the range changes: the front end
// sends the range as part of a wider change it has not flushed.
int Graphics_D3D9_StateCache_SetFogRange(float start, float end) {
    if (D3D9_Device() == nullptr) return 0;
    if (!D3D9State.Force) Graphics_D3D9_FlushVertexBatch(0);
    const bool startSame = Unchanged(D9RS_FOGSTART, FloatBits(start));
    const bool endSame = Unchanged(D9RS_FOGEND, FloatBits(end));
    if (startSame && endSame) return 0;
    int result = 0;
    if (!startSame && Graphics_D3D9_StateCache_SetRenderState(D9RS_FOGSTART, FloatBits(start)) < 0) result = -1;
    if (!endSame && Graphics_D3D9_StateCache_SetRenderState(D9RS_FOGEND, FloatBits(end)) < 0) result = -1;
    WriteRangeConstant();
    return result;
}

int Graphics_D3D9_GetFogEnable() { return Cached(D9RS_FOGENABLE) != 0 ? 1 : 0; }

int Graphics_D3D9_PrepareFog(int fogApplies) {
    return Graphics_D3D9_StateCache_SetFogEnable(fogApplies ? GraphicsState.Draw.FogEnable : 0);
}

void Graphics_D3D9_SendFogDefaults() {
    Graphics_D3D9_StateCache_SetFogEnable(0);
    Graphics_D3D9_StateCache_SetFogMode(D3D9_FOG_NONE);
    Graphics_D3D9_StateCache_SetFogColor(0);
    Graphics_D3D9_StateCache_SetFogRange(0.0f, DEFAULT_FOG_END);
    Graphics_D3D9_StateCache_SetFogDensity(DEFAULT_FOG_DENSITY);
}

int Graphics_D3D9_ResendFrontEndFog() {
    if (D3D9_Device() == nullptr) return -1;
    const DRAW_SETTINGS& draw = GraphicsState.Draw;
    Graphics_D3D9_StateCache_SetFogMode(draw.FogMode);
    Graphics_D3D9_StateCache_SetFogColor(draw.FogColor);
    Graphics_D3D9_StateCache_SetFogRange(draw.FogStart, draw.FogEnd);
    return 0;
}

int Graphics_D3D9_SetFogEnable(int on) {
    Graphics_D3D9_StateCache_SetFogEnable(on);
    return 0;
}

int Graphics_D3D9_SetFogMode(int mode) {
    Graphics_D3D9_StateCache_SetFogMode(mode);
    return 0;
}

int Graphics_D3D9_SetFogColor(uint32_t argb) {
    Graphics_D3D9_StateCache_SetFogColor(argb);
    return 0;
}

int Graphics_D3D9_SetFogRange(float start, float end) {
    Graphics_D3D9_StateCache_SetFogRange(start, end);
    return 0;
}

}  // namespace Tovix
