// The Direct3D 11 model shader set: the archive's code unpacked on the first
// model draw, each shader object made when a draw first needs it, the
// model input layouts made on first request, and the pair of a mesh draw
// chosen from its selectors (TvShaderArchiveModel.h).
#pragma once
#include <cstdint>

#include "TvD3D11Api.h"
#include "TvShaderArchiveModel.h"

namespace Tovix {

// What the model shader choice reads of a mesh draw.
struct SHADER_MODEL_DRAW_STATE {
    int32_t ShadowMapDrawing;  // depth entries
    int32_t Outline;           // the toon outline pass
    int32_t Skin;              // 0 rigid or free bones, 1 four, 2 eight bones
    int32_t NormalMap;
    int32_t FogKind;  // the fog mode when fog is on, else 0
    int32_t Lighting;
    int32_t LightTypes[SHADER_3D_VERTEX_LIGHTS];  // device lights 0-2, 0 when off
    int32_t Material;                             // SHADER_MODEL_MATERIAL_*
    int32_t Layer;                                // 0, or 1 + the second layer's mode
    int32_t AlphaTest;
    int32_t PerPixelAllowed;  // the device qualifies for per-pixel lighting
};

struct SHADER_MODEL_CHOICE {
    int32_t Vertex, Pixel;                   // the per-vertex (or only) pair
    int32_t PerPixelVertex, PerPixelPixel;  // -1 when the draw has none
};

// Whether a draw needs the alpha-test variant of its pixel shader: a test
// is set (`test` non-zero) with a function other than 5 (greater), which
// the plain variant already does against the reference.
int Graphics_D3D11_IsLitTypeNotFive(int test, int function);

// The entries of a draw; -1 for a state outside the tables.
int ShaderModel_Choose(const SHADER_MODEL_DRAW_STATE& state, SHADER_MODEL_CHOICE* choice);

// 1 when the model code is unpacked (also when it already was), 0 when the
// platform carries none or it cannot be read.
int Graphics_D3D11_ShaderCode_Model_Unpack();
int Graphics_D3D11_ShaderCode_Model_Free();
// Binds the chosen pair (the per-pixel one when both its entries have code),
// making what is missing; 1 when bound, 0 (logged) when a creation failed.
int Graphics_D3D11_ModelShader_Bind(const SHADER_MODEL_CHOICE& choice);
// The layout for (mesh kind 0 plain or 1 with tangent frame, skin kind 0 to
// 2), made on first request against the first vertex shader of that mesh
// and skin kind.
int Graphics_D3D11_InputLayout_Model_Create(int meshKind, int skinKind);
D3D11_INPUT_LAYOUT* Graphics_D3D11_InputLayout_Model(int meshKind, int skinKind);
int Graphics_D3D11_InputLayout_Model_Release();
// Every model shader object and layout; the code stays.
int Graphics_D3D11_ShadersModel_Release();
// How many model shader objects exist (vertex + pixel), for tests and logs.
int Graphics_D3D11_ShadersModel_Count();
// The pixel shader object of an archive entry, null when not made (tests
// tell the bound entry by it).
D3D11_PIXEL_SHADER* Graphics_D3D11_ModelPixelShader(int entry);

}  // namespace Tovix
