// The Direct3D 11 back end's fog, lights, material and 3D transforms: the
// values the standard 3D shaders read from the lighting, transform and
// texture-coordinate constant buffers. Each setter keeps a copy, returns at
// once when nothing changes, and otherwise draws what is pending first
// (it was recorded under the old values).
#include <cmath>
#include <cstring>

#include "TvD3D11Pipeline.h"
#include "TvD3D11Shared.h"
#include "TvMath.h"
#include "TvModelBackend.h"
#include "TvShaderArchive3D.h"

namespace Tovix {

namespace {

constexpr int LIGHTS = 6;
constexpr int LIGHT_FLOATS = 28;
// Lighting buffer floats.
constexpr int MATERIAL_DIFFUSE_FLOAT = 168, MATERIAL_SPECULAR_FLOAT = 172, MATERIAL_AMBIENT_FLOAT = 176;
constexpr int MATERIAL_POWER_FLOAT = 180;
constexpr int FOG_FLOAT = 184, GLOBAL_AMBIENT_FLOAT = 188;
// Within a light's block.
constexpr int LIGHT_POSITION = 4, LIGHT_RANGE_SQUARED = 7, LIGHT_DIRECTION = 8, LIGHT_FALLOFF = 11;
constexpr int LIGHT_DIFFUSE = 12, LIGHT_COS_HALF_PHI = 15, LIGHT_SPECULAR = 16, LIGHT_CONE_SCALE = 19;
constexpr int LIGHT_AMBIENT = 20, LIGHT_ATTENUATION = 24;
// Transform and texture-coordinate buffer floats.
constexpr int VIEW_FLOAT = 32, WORLD_FLOAT = 44, TEXCOORD_FLOAT = 48;
constexpr float MIN_POWER = 9.99999996e-12f;
constexpr float CONE_LIMIT = 1e-7f, WIDE_CONE_SCALE = 100000.0f;
constexpr float EULER = 2.7182817f;
// Fog whose end equals its start changes at once; the range stands in so
// that nothing is divided by zero.
constexpr float SHORTEST_FOG_RANGE = 1e-6f;

struct D3D11_LIGHTING {
    int32_t FogEnable, FogMode;
    uint32_t GlobalAmbient;
    float FogStart, FogEnd, FogDensity;
    float AmbientLight[4];
    int32_t Highest;
    int32_t Enabled[LIGHTS];
    LIGHT_DESC Lights[LIGHTS];
    int32_t Lighting;
    MATERIAL_PARAMS Material;
    Matrix4F View;
    int32_t TexCoordUse;
};
D3D11_LIGHTING L = {};

using D3D11Shared::NoContext;
using D3D11Shared::Forcing;

void Changed() { D3D11DrawSetting.Changed = 1; }

float* Lighting() { return Graphics_D3D11_CommonConstants(D3D11_CB_LIGHTING); }

void WriteColumns(float* at, const Matrix4F& m, int firstColumn, int columns) {
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < 4; ++r) at[c * 4 + r] = m.m[r][firstColumn + c];
    }
}

// Position and direction in view space.
void WriteLightPlacement(int index) {
    float* block = Lighting();
    if (block == nullptr) return;
    block += index * LIGHT_FLOATS;
    const LIGHT_DESC& light = L.Lights[index];
    Vector3F position = {light.Position[0], light.Position[1], light.Position[2]}, placed{};
    Vector3F direction = {light.Direction[0], light.Direction[1], light.Direction[2]}, turned{};
    Math_TransformVectorF(&placed, &position, &L.View);
    Math_TransformVectorRotScaleF(&turned, &direction, &L.View);
    const float p[3] = {placed.x, placed.y, placed.z}, d[3] = {turned.x, turned.y, turned.z};
    std::memcpy(block + LIGHT_POSITION, p, sizeof p);
    std::memcpy(block + LIGHT_DIRECTION, d, sizeof d);
}

void WriteLight(int index) {
    float* block = Lighting();
    if (block == nullptr) return;
    block += index * LIGHT_FLOATS;
    const LIGHT_DESC& light = L.Lights[index];
    std::memcpy(block, &light.Type, sizeof light.Type);
    block[LIGHT_RANGE_SQUARED] = light.Range * light.Range;
    block[LIGHT_FALLOFF] = light.Falloff;
    std::memcpy(block + LIGHT_DIFFUSE, light.Diffuse, 3 * sizeof(float));
    std::memcpy(block + LIGHT_SPECULAR, light.Specular, 3 * sizeof(float));
    std::memcpy(block + LIGHT_AMBIENT, light.Ambient, 4 * sizeof(float));
    const float cosTheta = std::cos(light.Theta * 0.5f), cosPhi = std::cos(light.Phi * 0.5f);
    block[LIGHT_COS_HALF_PHI] = cosPhi;
    block[LIGHT_CONE_SCALE] = std::fabs(cosTheta - cosPhi) < CONE_LIMIT ? WIDE_CONE_SCALE : 1.0f / (cosTheta - cosPhi);
    const float attenuation[3] = {light.Attenuation0, light.Attenuation1, light.Attenuation2};
    std::memcpy(block + LIGHT_ATTENUATION, attenuation, sizeof attenuation);
    WriteLightPlacement(index);
}

void WriteFog() {
    float* lighting = Lighting();
    if (lighting == nullptr) return;
    float range = L.FogEnd - L.FogStart;
    if (range == 0.0f) range = SHORTEST_FOG_RANGE;
    lighting[FOG_FLOAT] = L.FogEnd / range;
    lighting[FOG_FLOAT + 1] = -1.0f / range;
    lighting[FOG_FLOAT + 2] = L.FogDensity;
    lighting[FOG_FLOAT + 3] = EULER;
}

}  // namespace

void Graphics_D3D11_FlushBeforeChange() {
    if (Forcing()) return;
    Graphics_Hw_FlushVertexBatch(0);
    MDL_FlushPendingModelDraw();
}

// Enabled lights take their ambient times the material's; the material's
// ambient term is the ambient light times it plus its emission.
int Graphics_D3D11_StateCache_UpdateLightColors() {
    float* lighting = NoContext() ? nullptr : Lighting();
    if (lighting == nullptr) return -1;
    const MATERIAL_PARAMS& m = L.Material;
    for (int i = 0; i <= L.Highest && i < LIGHTS; ++i) {
        if (!L.Enabled[i]) continue;
        for (int k = 0; k < 4; ++k) lighting[i * LIGHT_FLOATS + LIGHT_AMBIENT + k] = L.Lights[i].Ambient[k] * m.Ambient[k];
    }
    for (int k = 0; k < 4; ++k) lighting[MATERIAL_AMBIENT_FLOAT + k] = L.AmbientLight[k] * m.Ambient[k] + m.Emissive[k];
    return 0;
}

int Graphics_D3D11_SetGlobalAmbient_PF(uint32_t colour) {
    if (NoContext()) return -1;
    if (L.GlobalAmbient == (colour & 0xFFFFFFu) && !Forcing()) return 0;
    Graphics_D3D11_FlushBeforeChange();
    L.GlobalAmbient = colour & 0xFFFFFFu;
    float* lighting = Lighting();
    if (lighting == nullptr) return -1;
    lighting[GLOBAL_AMBIENT_FLOAT] = float((colour >> 16) & 255) / 255.0f;
    lighting[GLOBAL_AMBIENT_FLOAT + 1] = float((colour >> 8) & 255) / 255.0f;
    lighting[GLOBAL_AMBIENT_FLOAT + 2] = float(colour & 255) / 255.0f;
    lighting[GLOBAL_AMBIENT_FLOAT + 3] = 1.0f;
    Changed();
    return 0;
}

// The fog colour has no place of its own in the constant layout: the 3D and
// model shaders read it from free units of the pixel buffer.
int Graphics_D3D11_SetFogColor_PF(uint32_t colour) {
    if (NoContext()) return -1;
    float* pixel = Graphics_D3D11_CommonConstants(D3D11_CB_PIXEL);
    if (pixel == nullptr) return -1;
    const float rgb[3] = {float((colour >> 16) & 255) / 255.0f, float((colour >> 8) & 255) / 255.0f,
                          float(colour & 255) / 255.0f};
    const int at[3] = {SHADER_3D_FOG_COLOUR_RED_FLOAT, SHADER_3D_FOG_COLOUR_GREEN_FLOAT, SHADER_3D_FOG_COLOUR_BLUE_FLOAT};
    if (pixel[at[0]] == rgb[0] && pixel[at[1]] == rgb[1] && pixel[at[2]] == rgb[2] && !Forcing()) return 0;
    Graphics_D3D11_FlushBeforeChange();
    for (int i = 0; i < 3; ++i) pixel[at[i]] = rgb[i];
    Changed();
    return 0;
}

int Graphics_D3D11_SetFogEnable_PF(int flag) {
    if (L.FogEnable == flag && !Forcing()) return 0;
    if (!NoContext()) Graphics_D3D11_FlushBeforeChange();
    L.FogEnable = flag;
    Changed();
    return 0;
}

int Graphics_D3D11_GetFogEnable_PF() { return L.FogEnable; }

int Graphics_D3D11_SetFogMode_PF(int mode) {
    if (L.FogMode == mode && !Forcing()) return 0;
    if (!NoContext()) Graphics_D3D11_FlushBeforeChange();
    L.FogMode = mode;
    return 0;
}

int Graphics_D3D11_SetFogStartEnd_PF(float start, float end) {
    if (NoContext()) return -1;
    Graphics_D3D11_FlushBeforeChange();
    if (L.FogStart == start && L.FogEnd == end && !Forcing()) return 0;
    L.FogStart = start;
    L.FogEnd = end;
    WriteFog();
    Changed();
    return 0;
}

int Graphics_D3D11_StateCache_SetLighting(int flag) {
    if (NoContext()) return -1;
    if (L.Lighting == flag && !Forcing()) return 0;
    Graphics_D3D11_FlushBeforeChange();
    L.Lighting = flag;
    Changed();
    return 0;
}

int Graphics_D3D11_StateCache_GetLighting() { return L.Lighting; }

// The highest enabled light bounds the shaders' light loop: switching off
// the highest walks it down to the next enabled one (or to light 0).
int Graphics_D3D11_EnableLight_PF(int index, int flag) {
    if (NoContext() || index < 0 || index >= LIGHTS) return -1;
    if (L.Enabled[index] == flag && !Forcing()) return 0;
    Graphics_D3D11_FlushBeforeChange();
    L.Enabled[index] = flag;
    if (flag) {
        L.Highest = index > L.Highest ? index : L.Highest;
    } else if (index == L.Highest) {
        while (L.Highest >= 1 && !L.Enabled[L.Highest]) --L.Highest;
    }
    Graphics_D3D11_StateCache_UpdateLightColors();
    Changed();
    return 0;
}

int Graphics_D3D11_SetLightParam_PF(int index, const LIGHT_DESC* light) {
    if (NoContext() || index < 0 || index >= LIGHTS || light == nullptr) return -1;
    if (std::memcmp(&L.Lights[index], light, sizeof *light) == 0 && !Forcing()) return 0;
    Graphics_D3D11_FlushBeforeChange();
    L.Lights[index] = *light;
    WriteLight(index);
    Graphics_D3D11_StateCache_UpdateLightColors();
    Changed();
    return 0;
}

int Graphics_D3D11_StateCache_SetMaterialParam(const MATERIAL_PARAMS& material) {
    if (NoContext()) return -1;
    if (std::memcmp(&L.Material, &material, sizeof material) == 0 && !Forcing()) return 0;
    Graphics_D3D11_FlushBeforeChange();
    L.Material = material;
    float* lighting = Lighting();
    if (lighting == nullptr) return -1;
    std::memcpy(lighting + MATERIAL_DIFFUSE_FLOAT, material.Diffuse, sizeof material.Diffuse);
    std::memcpy(lighting + MATERIAL_SPECULAR_FLOAT, material.Specular, sizeof material.Specular);
    lighting[MATERIAL_POWER_FLOAT] = material.Power < MIN_POWER ? MIN_POWER : material.Power;
    Graphics_D3D11_StateCache_UpdateLightColors();
    Changed();
    return 0;
}

// The view also moves the lights: they are kept in view space.
int Graphics_D3D11_StateCache_SetViewTransform(const Matrix4F* matrix) {
    if (Graphics_D3D11_StateCache_SetShaderView(matrix) != 0) return -1;
    L.View = *matrix;
    for (int i = 0; i < LIGHTS; ++i) WriteLightPlacement(i);
    return 0;
}

int Graphics_D3D11_StateCache_SetShaderView(const Matrix4F* matrix) {
    if (NoContext() || matrix == nullptr) return -1;
    float* transform = Graphics_D3D11_CommonConstants(D3D11_CB_TRANSFORM);
    if (transform == nullptr) return -1;
    WriteColumns(transform + VIEW_FLOAT, *matrix, 0, 3);
    return 0;
}

int Graphics_D3D11_StateCache_SetWorldTransform(const Matrix4F* matrix) {
    if (NoContext() || matrix == nullptr) return -1;
    float* transform = Graphics_D3D11_CommonConstants(D3D11_CB_TRANSFORM);
    if (transform == nullptr) return -1;
    WriteColumns(transform + WORLD_FLOAT, *matrix, 0, 3);
    return 0;
}

// The matrices of the 3D draws: pending 2D vertices go first.
int Graphics_D3D11_SetViewTransform_PF(const Matrix4F* matrix) {
    if (NoContext()) return -1;
    Graphics_D3D11_FlushBeforeChange();
    return Graphics_D3D11_StateCache_SetViewTransform(matrix) < 0 ? -1 : 0;
}

int Graphics_D3D11_SetWorldTransform_PF(const Matrix4F* matrix) {
    if (NoContext()) return -1;
    Graphics_D3D11_FlushBeforeChange();
    return Graphics_D3D11_StateCache_SetWorldTransform(matrix) < 0 ? -1 : 0;
}

// Columns 0 and 1 of the matrix, or of the identity when it is not used.
int Graphics_D3D11_SetTexCoordMatrix_PF(int use, const Matrix4F* matrix, int) {
    if (NoContext()) return -1;
    if (!use && !L.TexCoordUse && !Forcing()) return 0;
    Graphics_D3D11_FlushBeforeChange();
    float* texcoord = Graphics_D3D11_CommonConstants(D3D11_CB_TEXCOORD);
    if (texcoord == nullptr) return -1;
    Matrix4F identity{};
    Math_IdentityMatrixF(&identity);
    L.TexCoordUse = use && matrix != nullptr ? 1 : 0;
    WriteColumns(texcoord + TEXCOORD_FLOAT, L.TexCoordUse ? *matrix : identity, 0, 2);
    return 0;
}

// The fog, ambient and lights kept here, sent again; the caller has the
// force flag set, so even unchanged values are written. A light never
// described (type 0) has nothing to send.
int Graphics_D3D11_Lighting_Resend() {
    if (NoContext()) return -1;
    Graphics_D3D11_SetFogEnable_PF(L.FogEnable);
    Graphics_D3D11_SetFogMode_PF(L.FogMode);
    Graphics_D3D11_SetGlobalAmbient_PF(L.GlobalAmbient);
    // Start and end bring the density with them.
    Graphics_D3D11_SetFogStartEnd_PF(L.FogStart, L.FogEnd);
    Graphics_D3D11_StateCache_UpdateLightColors();
    Graphics_D3D11_StateCache_SetLighting(L.Lighting);
    for (int i = 0; i < LIGHTS; ++i) {
        if (L.Lights[i].Type == 0) continue;
        const LIGHT_DESC light = L.Lights[i];
        Graphics_D3D11_SetLightParam_PF(i, &light);
        Graphics_D3D11_EnableLight_PF(i, L.Enabled[i]);
    }
    return 0;
}

// The start values, written to a new device's buffers: fog off from 0 to 1,
// lighting on with no light, the default grey material, identity views.
int Graphics_D3D11_Lighting_InitDefaults() {
    L = D3D11_LIGHTING{};
    L.FogEnd = 1.0f;
    L.FogDensity = 1.0f;
    L.Lighting = 1;
    Math_IdentityMatrixF(&L.View);
    if (NoContext()) return -1;
    WriteFog();
    for (int i = 0; i < LIGHTS; ++i) WriteLight(i);
    MATERIAL_PARAMS material = {{0.8f, 0.8f, 0.8f, 1.0f}, {}, {0.8f, 0.8f, 0.8f, 0.0f}, {}, 20.0f};
    const int keptForce = D3D11DrawSetting.Force;
    D3D11DrawSetting.Force = 1;
    Graphics_D3D11_StateCache_SetMaterialParam(material);
    Graphics_D3D11_SetGlobalAmbient_PF(0);
    Graphics_D3D11_SetTexCoordMatrix_PF(0, nullptr, -1);
    Graphics_D3D11_StateCache_SetViewTransform(&L.View);
    Graphics_D3D11_StateCache_SetWorldTransform(&L.View);
    for (int which = 0; which < 3; ++which) Graphics_D3D11_StateCache_SetTransformSwitch(which, 1);
    D3D11DrawSetting.Force = keptForce;
    return 0;
}

}  // namespace Tovix
