// Shadow maps on the Direct3D 9 device: their texture, render surface and
// depth surface, the draw screen they can be, and the constants through
// which 3D shaders read the three shadow-map slots.
#pragma once
#include "TvD3D9.h"

namespace Tovix {

// Where the slots' constants live in the library's constant area. The
// matrices take vertex registers 44 + 4 x slot (transposed, one register a
// column). The parameters take pixel registers 23-26, one block of 16 floats
// read row by row: for slot s the floats 5s and 5s + 1 are its two depth
// parameters, 5s + 2 to 5s + 4 whether lights 0-2 cast into it; the last is
// 0. They sit above the add colour (22) and clear of the lights' pixel
// blocks (9 + 3 x light, so light 3 holds 18-20).
constexpr int D3D9_SHADOW_MATRIX_REGISTER = 44;
constexpr int D3D9_SHADOW_PARAM_REGISTER = 23;
constexpr int D3D9_SHADOW_PARAM_REGISTERS = 4;

// The device objects of a shadow map (its back-end area), or null.
D3D9_SHADOWMAP_SURFACE* Graphics_D3D9_ShadowMapObjects(const SHADOWMAP_HANDLE* shadowMap);
// Makes what the shadow map lacks of its depth surface, texture and render
// surface at its size and bit depth; a loader thread's call runs on the main
// thread. 0, or -1 (logged) with what was made so far kept.
int Graphics_D3D9_ShadowMap_Create(SHADOWMAP_HANDLE* shadowMap, void* asyncData);
// Releases depth surface, surface and texture, taking them out of the
// device's targets and inputs first; 0.
int Graphics_D3D9_ShadowMap_Release(SHADOWMAP_HANDLE* shadowMap);
void Graphics_D3D9_ShadowMap_SetParamConstants();
void Graphics_D3D9_ShadowMap_SetMatrixConstants();
// The shadow maps of the front end's slots on samplers 8-10, where the 3D
// shaders read them, each clamped and filtered linearly; an empty slot, or
// the map being drawn into, leaves its sampler without a texture. Nothing
// while the front end uses no shadow map.
constexpr int D3D9_SHADOW_FIRST_SAMPLER = 8;
void Graphics_D3D9_ShadowMap_BindInputs();
// The shadow map the draw screen names when it has its render surface, else
// null.
const D3D9_SHADOWMAP_SURFACE* Graphics_D3D9_DrawScreenShadowMap();

// The back-end table's entries of this file's functions.
constexpr void Graphics_D3D9_FillShadowMapEntries(GRAPHICS_BACKEND* table) {
    table->UpdateShadowMapConstants = Graphics_D3D9_ShadowMap_SetParamConstants;
    table->UpdateShadowMapMatrices = Graphics_D3D9_ShadowMap_SetMatrixConstants;
    table->ReleaseShadowMap = Graphics_D3D9_ShadowMap_Release;
}

}  // namespace Tovix
