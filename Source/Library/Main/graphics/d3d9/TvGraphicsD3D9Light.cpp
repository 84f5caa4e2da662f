// The library's constants of the Direct3D 9 3D state. The state cache sends
// matrices, material and lights to the device's own lighting; a shader reads
// them from constant registers instead, so every 3D setter also writes them
// into the library's area of the constant store (which sends them only when
// shaders are in use and the values changed).
#include <cmath>
#include <cstring>

#include "TvGraphicsD3D9State3D.h"
#include "TvMath.h"

namespace Tovix {

namespace {

// Vertex float registers.
constexpr int V_AMBIENT = 1, V_VIEW = 6, V_MATERIAL = 11, V_LIGHTS = 14, V_COLOUR_SOURCES = 43, V_WORLD = 94;
// Pixel float registers.
constexpr int P_AMBIENT = 1, P_MATERIAL = 2, P_LIGHT_COLOURS = 9, P_LIGHTS = 32;
// Vertex bool registers of light i: 4 + 3 i on, 5 + 3 i point or spot, 6 + 3 i spot.
constexpr int B_LIGHT_ON = 4, B_LIGHT_POINT_OR_SPOT = 5, B_LIGHT_SPOT = 6, LIGHT_BOOLS = 3;
constexpr int MATERIAL_REGISTERS = 3;
// A light's block: position, direction, diffuse, specular, ambient share,
// (range squared, falloff, attenuation 0, 1), (attenuation 2, cone).
constexpr int LIGHT_BLOCK = 7, BLOCK_POSITION = 0, BLOCK_DIRECTION = 1, BLOCK_DIFFUSE = 2, BLOCK_SPECULAR = 3,
              BLOCK_AMBIENT = 4, BLOCK_RANGE = 5, BLOCK_CONE = 6;
// The short colour block of the first lights: diffuse, specular, ambient share.
constexpr int LIGHT_COLOURS = 3, COLOURS_AMBIENT = 2;
// The vertex registers hold four lights, the pixel registers six.
constexpr int VERTEX_LIGHTS = 4, PIXEL_LIGHTS = 6;
constexpr int LIGHT_POINT = 1, LIGHT_SPOT = 2;
// A cone whose inner and outer angles meet has no fall-off band.
constexpr float CONE_LIMIT = 1e-7f, WIDE_CONE_SCALE = 100000.0f;

void SetLibrary(int kind, int first, const void* values, int count) {
    Graphics_D3D9_ShaderConstants_Set(&D3D9Constants, kind, D3D9_CONST_AREA_LIBRARY, first, values, count, 1);
}

void SetVertexFloats(int first, const void* values, int count) {
    SetLibrary(D3D9_CONST_VERTEX_FLOAT, first, values, count);
}
void SetPixelFloats(int first, const void* values, int count) {
    SetLibrary(D3D9_CONST_PIXEL_FLOAT, first, values, count);
}

void SetVertexBool(int reg, bool on) {
    const int32_t value = on ? 1 : 0;
    SetLibrary(D3D9_CONST_VERTEX_BOOL, reg, &value, 1);
}

// Transposed: each register is one column of the matrix.
void SetColumns(int first, const Matrix4F& m) {
    float columns[D3D9_MATRIX_REGISTERS][4];
    for (int r = 0; r < D3D9_MATRIX_REGISTERS; ++r)
        for (int c = 0; c < 4; ++c) columns[r][c] = m.m[c][r];
    SetVertexFloats(first, columns, D3D9_MATRIX_REGISTERS);
}

void AmbientShare(const LIGHT_DESC& light, float out[4]) {
    for (int c = 0; c < 4; ++c) out[c] = light.Ambient[c] * D3D9State3D.Material.Ambient[c];
}

// Position and direction in view space (the direction without the
// translation), by the front end's view.
void Placement(const LIGHT_DESC& light, float block[LIGHT_BLOCK][4]) {
    const Matrix4F& view = GraphicsState.Draw.Transform.ViewF;
    const Vector3F position = {light.Position[0], light.Position[1], light.Position[2]};
    const Vector3F direction = {light.Direction[0], light.Direction[1], light.Direction[2]};
    Vector3F placed{}, turned{};
    Math_TransformVectorF(&placed, &position, &view);
    Math_TransformVectorRotScaleF(&turned, &direction, &view);
    const float p[4] = {placed.x, placed.y, placed.z, 1.0f}, d[4] = {turned.x, turned.y, turned.z, 0.0f};
    std::memcpy(block[BLOCK_POSITION], p, sizeof p);
    std::memcpy(block[BLOCK_DIRECTION], d, sizeof d);
}

void Block(const LIGHT_DESC& light, float block[LIGHT_BLOCK][4]) {
    Placement(light, block);
    std::memcpy(block[BLOCK_DIFFUSE], light.Diffuse, sizeof light.Diffuse);
    std::memcpy(block[BLOCK_SPECULAR], light.Specular, sizeof light.Specular);
    AmbientShare(light, block[BLOCK_AMBIENT]);
    const float range[4] = {light.Range * light.Range, light.Falloff, light.Attenuation0, light.Attenuation1};
    std::memcpy(block[BLOCK_RANGE], range, sizeof range);
    const float inner = std::cos(light.Theta * 0.5f), outer = std::cos(light.Phi * 0.5f);
    const float scale = std::fabs(inner - outer) < CONE_LIMIT ? WIDE_CONE_SCALE : 1.0f / (inner - outer);
    const float cone[4] = {light.Attenuation2, outer, scale, 0.0f};
    std::memcpy(block[BLOCK_CONE], cone, sizeof cone);
}

void SetBlock(int index, const float block[][4], int first, int count) {
    if (index < VERTEX_LIGHTS) SetVertexFloats(V_LIGHTS + LIGHT_BLOCK * index + first, block[first], count);
    SetPixelFloats(P_LIGHTS + LIGHT_BLOCK * index + first, block[first], count);
}

}  // namespace

void Graphics_D3D9_SetViewConstants(const Matrix4F& view) {
    SetColumns(V_VIEW, view);
    // The light blocks hold view-space placements: a new view moves them.
    for (int index = 0; index < PIXEL_LIGHTS; ++index) {
        const LIGHT_DESC& light = D3D9State3D.Lights[index];
        if (light.Type == 0) continue;
        float block[LIGHT_BLOCK][4];
        Placement(light, block);
        SetBlock(index, block, BLOCK_POSITION, 2);
    }
}

void Graphics_D3D9_SetWorldConstants(const Matrix4F& world) { SetColumns(V_WORLD, world); }

// Diffuse, specular, then the power (the front end has no extra material
// values to put beside it).
void Graphics_D3D9_SetMaterialConstants() {
    const D3D9_MATERIAL& m = D3D9State3D.Material;
    float values[MATERIAL_REGISTERS][4] = {};
    std::memcpy(values[0], m.Diffuse, sizeof m.Diffuse);
    std::memcpy(values[1], m.Specular, sizeof m.Specular);
    values[2][0] = m.Power;
    SetVertexFloats(V_MATERIAL, values, MATERIAL_REGISTERS);
    SetPixelFloats(P_MATERIAL, values, MATERIAL_REGISTERS);
}

void Graphics_D3D9_SetLightConstants(int index) {
    if (index < 0 || index >= PIXEL_LIGHTS) return;
    const LIGHT_DESC& light = D3D9State3D.Lights[index];
    float block[LIGHT_BLOCK][4];
    Block(light, block);
    SetBlock(index, block, 0, LIGHT_BLOCK);
    if (index >= VERTEX_LIGHTS) return;
    SetPixelFloats(P_LIGHT_COLOURS + LIGHT_COLOURS * index, block[BLOCK_DIFFUSE], LIGHT_COLOURS);
    SetVertexBool(B_LIGHT_POINT_OR_SPOT + LIGHT_BOOLS * index, light.Type == LIGHT_POINT || light.Type == LIGHT_SPOT);
    SetVertexBool(B_LIGHT_SPOT + LIGHT_BOOLS * index, light.Type == LIGHT_SPOT);
}

void Graphics_D3D9_SetLightEnableConstant(int index) {
    if (index < 0 || index >= VERTEX_LIGHTS) return;
    SetVertexBool(B_LIGHT_ON + LIGHT_BOOLS * index, D3D9State3D.LightEnabled[index] != 0);
}

void Graphics_D3D9_SetColourSourceConstants() {
    const float sources[4] = {D3D9State3D.UseVertexDiffuse == 1 ? 1.0f : 0.0f,
                              D3D9State3D.UseVertexSpecular == 1 ? 1.0f : 0.0f, 0.0f, 0.0f};
    SetVertexFloats(V_COLOUR_SOURCES, sources, 1);
}

void Graphics_D3D9_UpdateLightConstants() {
    const int highest = D3D9State3D.HighestEnabledLight;
    for (int index = 0; index <= highest && index < PIXEL_LIGHTS; ++index) {
        if (!D3D9State3D.LightEnabled[index]) continue;
        float share[4];
        AmbientShare(D3D9State3D.Lights[index], share);
        if (index < VERTEX_LIGHTS) {
            SetVertexFloats(V_LIGHTS + LIGHT_BLOCK * index + BLOCK_AMBIENT, share, 1);
            SetPixelFloats(P_LIGHT_COLOURS + LIGHT_COLOURS * index + COLOURS_AMBIENT, share, 1);
        }
        SetPixelFloats(P_LIGHTS + LIGHT_BLOCK * index + BLOCK_AMBIENT, share, 1);
    }
    const D3D9_MATERIAL& m = D3D9State3D.Material;
    float global[4];
    for (int c = 0; c < 4; ++c) global[c] = D3D9State3D.AmbientColor[c] * m.Ambient[c] + m.Emissive[c];
    SetVertexFloats(V_AMBIENT, global, 1);
    SetPixelFloats(P_AMBIENT, global, 1);
}

}  // namespace Tovix
