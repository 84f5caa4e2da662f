// Fog on the Direct3D 9 device. The stage path fogs through the device's
// own fog render states; the shader path reads the same settings from the
// library's constant area: vertex register 10 holds
// (end / (end - start), -1 / (end - start), density, e), so that linear fog
// is a multiply-add of the view depth, vertex bools 0-3 say which formula
// applies (linear, exponential, squared exponential, any fog), and pixel
// register 8 holds the fog colour (red, green, blue, 1). Every value lives in
// the device-state cache's render states, so a state record kept and put
// back, and the re-apply after a reset, carry fog with everything else.
#pragma once
#include <cstdint>

#include "TvD3D9.h"

namespace Tovix {

constexpr uint32_t
    D9RS_FOGCOLOR = 34,
    D9RS_FOGSTART = 36,
    D9RS_FOGEND = 37,
    D9RS_FOGDENSITY = 38,
    D9RS_FOGVERTEXMODE = 140;
// The library's fog modes are the device's: 0 none, 1 exponential, 2 squared
// exponential, 3 linear.
constexpr int D3D9_FOG_NONE = 0, D3D9_FOG_EXP = 1, D3D9_FOG_EXP2 = 2, D3D9_FOG_LINEAR = 3;

constexpr int D3D9_FOG_VERTEX_REGISTER = 10;  // vertex float
constexpr int D3D9_FOG_COLOUR_REGISTER = 8;  // pixel float
constexpr int D3D9_FOG_MODE_BOOLS = 0;  // vertex bools 0-3
constexpr int D3D9_FOG_MODE_BOOL_COUNT = 4;

// The setters: each skips an unchanged value (unless forced), draws the
// waiting batch before a change, sends the render state and keeps the
// constants in step. -1 without a device or when the device refused.
int Graphics_D3D9_StateCache_SetFogEnable(int on);
int Graphics_D3D9_StateCache_SetFogMode(int mode);
int Graphics_D3D9_StateCache_SetFogColor(uint32_t argb);
int Graphics_D3D9_StateCache_SetFogDensity(float density);
int Graphics_D3D9_StateCache_SetFogRange(float start, float end);
// Fog as the device has it: 1 on, else 0.
int Graphics_D3D9_GetFogEnable();
// Fog of one draw: the front end's fog where the draw is a 3D one that fog
// applies to; off for 2D draws, whose pre-transformed vertices carry no
// depth to fog by.
int Graphics_D3D9_PrepareFog(int fogApplies);
// The device's start values (fog off, no formula, black, from 0 to 1,
// density 1), sent with the force flag by the initial device state.
void Graphics_D3D9_SendFogDefaults();
// The front end's fog formula, colour and range sent again: after a new
// device the cache starts from the defaults.
int Graphics_D3D9_ResendFrontEndFog();

// The front end's fog entries: they forward to the setters and give 0.
int Graphics_D3D9_SetFogEnable(int on);
int Graphics_D3D9_SetFogMode(int mode);
int Graphics_D3D9_SetFogColor(uint32_t argb);
int Graphics_D3D9_SetFogRange(float start, float end);

constexpr void Graphics_D3D9_FillFogEntries(GRAPHICS_BACKEND* table) {
    table->SetFogColor = Graphics_D3D9_SetFogColor;
    table->EnableFog = Graphics_D3D9_SetFogEnable;
    table->SetFogMode = Graphics_D3D9_SetFogMode;
    table->SetFogStartEnd = Graphics_D3D9_SetFogRange;
    table->GetCachedFogEnable = Graphics_D3D9_GetFogEnable;
    table->SetCachedFogEnable = Graphics_D3D9_SetFogEnable;
}

}  // namespace Tovix
