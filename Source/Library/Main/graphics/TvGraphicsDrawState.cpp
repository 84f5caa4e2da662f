// The draw settings every draw reads: draw screen and render targets, the
// draw area, blending, brightness, sampling and fog, with the clearing of the
// draw screen, the 2D projection switch, the subtract emulation of devices
// that cannot subtract, and the snapshot that saves and restores them all.
// Each setter returns at once when nothing changes, so callers may set state
// before every draw.
#include <cstdarg>
#include <cstring>
#include <utility>

#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvGraphicsDrawInternal.h"
#include "TvGraphicsShared.h"
#include "TvModelBackend.h"
#include "TvSystem.h"
#include "TvWindow.h"

namespace Tovix {

namespace {

// Upper limit for colour channels, the blend parameter, the alpha test reference and the blend
// graph's ratio and border values; ClampChannel applies it.
constexpr int CHANNEL_MAX = 255;
using GraphicsShared::BRIGHTNESS_WHITE;
// The highest type Graphics_SelectBlendGraphWithParams accepts. Type 2 is valid but takes no
// parameters, so both of its values stay 0.
constexpr int BLEND_GRAPH_TYPE_MAX = 2;
constexpr int BLEND_GRAPH_TYPE_RATIO = 0;
constexpr int BLEND_GRAPH_TYPE_BORDER = 1;
constexpr int BLEND_MODE_ADD_STEP = 5;  // the middle step of the subtract emulation

using GraphicsShared::Draw;

// Brings a value into 0 to 255 before it is packed or stored: 300 gives 255 and -5 gives 0.
int ClampChannel(int value) {
    if (value > CHANNEL_MAX) return CHANNEL_MAX;
    if (value < 0) return 0;
    return value;
}

// Needs low <= high. Both ends are allowed results, so an edge may sit exactly on the far side of
// the draw area.
int32_t ClampInto(int32_t value, int32_t low, int32_t high) {
    if (value > high) return high;
    if (value < low) return low;
    return value;
}

bool IsScreenValue(int screen) {
    return screen == GRAPHICS_SCREEN_BACK || screen == GRAPHICS_SCREEN_FRONT || screen == GRAPHICS_SCREEN_OTHER ||
           screen == GRAPHICS_SCREEN_EXTRA;
}

// The sign is tested before the type bits, because a negative number such as -1 has all high bits
// set and its type field would be meaningless.
bool IsGraphHandle(int handle) {
    return handle >= 0 && (uint32_t(handle) & HANDLE_TYPE_FIELD) >> HANDLE_TYPE_SHIFT == uint32_t(HANDLE_TYPE_GRAPH);
}

bool IsShadowMapHandle(int handle) {
    return handle >= 0 &&
           (uint32_t(handle) & HANDLE_TYPE_FIELD) >> HANDLE_TYPE_SHIFT == uint32_t(HANDLE_TYPE_SHADOWMAP);
}

// A shadow map the device has made: only that can be drawn into (the
// software renderer has no shadow maps).
SHADOWMAP_HANDLE* DrawableShadowMap(int handle) {
    if (!GraphicsState.HardwareInUse) return nullptr;
    SHADOWMAP_HANDLE* shadowMap = Graphics_GetShadowMapEntry(handle, nullptr);
    // The size is checked here because Graphics_SelectDrawScreen goes on to use it for the draw
    // area and the camera.
    if (shadowMap == nullptr || shadowMap->Width <= 0 || shadowMap->Height <= 0) return nullptr;
    return shadowMap;
}

// The size a draw screen value draws into; false when it has none of its own.
bool DrawScreenSize(int screen, int mip, int* width, int* height) {
    // Back and front share the main screen's size. The other two screen values have no branch of
    // their own here.
    if (screen == GRAPHICS_SCREEN_BACK || screen == GRAPHICS_SCREEN_FRONT) {
        *width = GraphicsState.Screen.Width;
        *height = GraphicsState.Screen.Height;
        return true;
    }
    if (const GRAPH_HANDLE* graph = Graphics_ResolveGraph(screen)) {
        // The size is that of the selected mip level, so the draw area is clamped to the level
        // drawn into rather than to the full picture.
        Graphics_Image_ComputeMipLevelSize(graph->Width, graph->Height, mip, width, height);
        return true;
    }
    if (IsShadowMapHandle(screen)) {
        if (const SHADOWMAP_HANDLE* shadowMap = Graphics_GetShadowMapEntry(screen, nullptr)) {
            *width = shadowMap->Width;
            *height = shadowMap->Height;
            return true;
        }
    }
    return false;
}

// Stores the brightness word and passes it on to whichever renderer draws.
void ApplyBrightnessWord(uint32_t word) {
    // The word is stored before the device is told, since Graphics_Hw_ApplyBlendColor is handed no
    // colour and has to find it in the settings.
    Draw().Brightness = word;
    if (GraphicsState.HardwareInUse)
        Graphics_Hw_ApplyBlendColor();
    else
        MemImg_SetBrightColor(word);
}

// The inversion step of the subtract emulation: a white rectangle drawn
// with the device's own mode 3 makes the destination 255 minus itself.
void InvertRect(const int32_t* rect) {
    // Leaves the blend mode at MEMIMG_BLEND_SUB with parameter 255. Both callers read the
    // parameter they need beforehand and set the mode they want afterwards.
    DRAW_SETTINGS& draw = Draw();
    const uint32_t keptBrightness = draw.Brightness;
    // The rectangle has to reach the device as full white. A darker brightness would scale it
    // down, and the result would no longer be 255 minus the destination.
    if (keptBrightness != BRIGHTNESS_WHITE) ApplyBrightnessWord(BRIGHTNESS_WHITE);
    Graphics_SetBlendMode(MEMIMG_BLEND_SUB, CHANNEL_MAX);
    // With white as the source, a destination channel of 200 becomes 55, and a second pass over it
    // gives 200 again.
    Graphics_Hw_DrawFilledRect(rect[0], rect[1], rect[2], rect[3], ColorCode_FromRgb(CHANNEL_MAX, CHANNEL_MAX, CHANNEL_MAX));
    // Differs only when the caller's brightness was not white, so the device is not told again
    // without need.
    if (draw.Brightness != keptBrightness) ApplyBrightnessWord(keptBrightness);
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared steps.

GRAPH_HANDLE* Graphics_ResolveGraph(int graph) {
    // The type bits are checked first, so screen values and shadow map handles give null without a
    // look into the graph table.
    if (!IsGraphHandle(graph)) return nullptr;
    return Graphics_GetGraphEntry(graph, nullptr);
}

int Graphics_DrawsOnlyIntoAlphaGraph() {
    const DRAW_SETTINGS& draw = Draw();
    // Slot 0 is the draw screen itself, so the search for further targets starts at 1. One live
    // graph in any of these slots is enough to answer 0.
    for (int slot = 1; slot < GRAPHICS_RENDER_TARGETS; ++slot)
        if (Graphics_ResolveGraph(draw.RenderTargets[slot]) != nullptr) return 0;
    const GRAPH_HANDLE* graph = Graphics_ResolveGraph(draw.RenderTargets[0]);
    if (graph == nullptr || graph->Shared == nullptr) return 0;
    return graph->Shared->Format.Drawable && graph->Shared->Format.AlphaChannel ? 1 : 0;
}

// The pointer leads into the graph's record or the global screen settings. The caller does not own
// it and must not free it.
MEMIMG* Graphics_DrawScreenImage() {
    if (GRAPH_HANDLE* graph = Graphics_ResolveGraph(Draw().RenderTargets[0])) return &graph->View;
    return &GraphicsState.Screen.MainScreen;
}

// A rectangle wholly outside collapses onto the nearest edge: with an area of 0 to 640, the span
// 700 to 800 becomes 640 to 640, which is empty.
void Graphics_ClipToDrawArea(int32_t* rect) {
    const int32_t* area = Draw().DrawArea;
    rect[0] = ClampInto(rect[0], area[0], area[2]);
    rect[2] = ClampInto(rect[2], area[0], area[2]);
    rect[1] = ClampInto(rect[1], area[1], area[3]);
    rect[3] = ClampInto(rect[3], area[1], area[3]);
}

// ---------------------------------------------------------------------------
// Blending, colour and sampling.

int Graphics_SetBlendMode(int mode, int param) {
    // Both values must match for the early return. The stored parameter is the clamped one, so it
    // stays within 0 to 255 whatever the caller passes.
    DRAW_SETTINGS& draw = Draw();
    if (draw.BlendMode == mode && draw.BlendParam == param) return 0;
    Window_WaitWhileInactive();
    // Only a new mode raises StateChanged. A new parameter alone reaches the device through
    // Graphics_Hw_ApplyBlendColor below.
    if (draw.BlendMode != mode) {
        GraphicsState.StateChanged = 1;
        draw.BlendMode = mode;
    }
    draw.BlendParam = ClampChannel(param);
    // The software renderer's copy is kept in step whichever renderer draws.
    MemImg_SetBlendMode(draw.BlendMode, draw.BlendParam);
    if (GraphicsState.HardwareInUse) Graphics_Hw_ApplyBlendColor();
    return 0;
}

// Either pointer may be null when the caller wants just the other value.
int Graphics_GetBlendMode(int* mode, int* param) {
    if (mode != nullptr) *mode = Draw().BlendMode;
    if (param != nullptr) *param = Draw().BlendParam;
    return 0;
}

// The word holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so 255, 128, 0 is
// stored as 0xFF8000. It is taken apart here to compare it with the arguments.
int Graphics_SetBrightness(int red, int green, int blue) {
    const uint32_t word = Draw().Brightness;
    if (int((word >> 16) & 0xFF) == red && int((word >> 8) & 0xFF) == green && int(word & 0xFF) == blue) return 0;
    ApplyBrightnessWord(uint32_t(ClampChannel(red)) << 16 | uint32_t(ClampChannel(green)) << 8 |
                        uint32_t(ClampChannel(blue)));
    return 0;
}

// The channels are not clamped, unlike the brightness. They are stored with the software renderer
// too, so Graphics_QueryAddColor gives back what was set.
int Graphics_SetAddColor(int red, int green, int blue) {
    DRAW_SETTINGS& draw = Draw();
    if (draw.AddColor[0] == red && draw.AddColor[1] == green && draw.AddColor[2] == blue) return 0;
    draw.AddColor[0] = red;
    draw.AddColor[1] = green;
    draw.AddColor[2] = blue;
    // The same colour on a scale where 255 is 1.0; 51 becomes 0.2.
    draw.AddColorF[0] = float(red / 255.0);
    draw.AddColorF[1] = float(green / 255.0);
    draw.AddColorF[2] = float(blue / 255.0);
    // The software renderer has no add colour.
    if (GraphicsState.HardwareInUse) Graphics_Hw_SetAddColor(red, green, blue);
    return 0;
}

int Graphics_QueryAddColor(int* red, int* green, int* blue) {
    if (red != nullptr) *red = Draw().AddColor[0];
    if (green != nullptr) *green = Draw().AddColor[1];
    if (blue != nullptr) *blue = Draw().AddColor[2];
    return 0;
}

// The mode is kept in DrawMode, the field the snapshot saves and Graphics_RestoreDrawState sets by
// the same steps.
int Graphics_SetSamplingMode(int mode) {
    if (Draw().DrawMode == mode) return 0;
    Draw().DrawMode = mode;
    GraphicsState.StateChanged = 1;
    if (GraphicsState.HardwareInUse) Graphics_Hw_SetDrawMode(mode);
    return 0;
}

int Graphics_SetAlphaTest(int mode, int reference) {
    DRAW_SETTINGS& draw = Draw();
    if (draw.AlphaTestMode == mode && draw.AlphaTestRef == reference) return 0;
    Window_WaitWhileInactive();
    draw.AlphaTestMode = mode;
    GraphicsState.StateChanged = 1;
    // The reference is stored clamped, and before the call below, which takes no arguments and so
    // has to work from the settings.
    draw.AlphaTestRef = ClampChannel(reference);
    if (GraphicsState.HardwareInUse) Graphics_Hw_ApplyBlendColor();
    return 0;
}

int Graphics_EnableFog(int flag) {
    if (Draw().FogEnable == flag) return 0;
    // Draws still waiting in the batch were made under the old fog setting, so they go out before
    // the flag changes.
    Graphics_FlushDrawBatch();
    Draw().FogEnable = flag;
    GraphicsState.StateChanged = 1;
    if (GraphicsState.HardwareInUse) Graphics_Hw_EnableFog(flag);
    return 0;
}

// Brings the back end's cached fog flag into line with the setting, and touches it only when the
// two differ.
int Graphics_ApplyFogEnableToDevice() {
    if (Graphics_Hw_GetCachedFogEnable() != Draw().FogEnable) Graphics_Hw_SetCachedFogEnable(Draw().FogEnable);
    return 0;
}

// Stage -1 means all stages at once, and any other number outside the range is ignored with result
// 0. Waiting draws are flushed before the stored modes change, as they were queued for the old
// ones.
int Graphics_SetUVAddressing(int u, int v, int stage) {
    DRAW_SETTINGS& draw = Draw();
    if (stage == -1) {
        bool same = true;
        // One stage that differs is enough to go on; the early return needs all of them to have
        // both modes already.
        for (int i = 0; i < GRAPHICS_SAMPLER_STAGES; ++i) same = same && draw.AddressU[i] == u && draw.AddressV[i] == v;
        if (same) return 0;
        Graphics_FlushDrawBatch();
        for (int i = 0; i < GRAPHICS_SAMPLER_STAGES; ++i) {
            draw.AddressU[i] = u;
            draw.AddressV[i] = v;
        }
    } else if (stage >= 0 && stage < GRAPHICS_SAMPLER_STAGES) {
        if (draw.AddressU[stage] == u && draw.AddressV[stage] == v) return 0;
        Graphics_FlushDrawBatch();
        draw.AddressU[stage] = u;
        draw.AddressV[stage] = v;
    } else {
        return 0;
    }
    GraphicsState.StateChanged = 1;
    // The stage goes on as given, so the back end also receives -1 for all stages.
    if (GraphicsState.HardwareInUse) Graphics_Hw_SetUVAddressing(u, v, stage);
    return 0;
}

// Nothing is sent to the device from here. The flag is stored and StateChanged raised once the
// waiting draws are out.
int Graphics_SetAltDepthTest(int flag) {
    if (Draw().AltDepth.Test == flag) return 0;
    Graphics_FlushDrawBatch();
    Draw().AltDepth.Test = flag;
    GraphicsState.StateChanged = 1;
    return 0;
}

// Ignored, with result 0, on an 8-bit screen, where the matching getter answers -1.
int Graphics_SetTransparentColor(int red, int green, int blue) {
    if (GraphicsState.Screen.ColorBits == 8) return 0;
    // Only the low 8 bits of each channel count. This is a mask and not a clamp, so 300 becomes 44
    // rather than 255.
    const uint32_t color = uint32_t(red & 0xFF) << 16 | uint32_t(green & 0xFF) << 8 | uint32_t(blue & 0xFF);
    GraphicsState.Screen.TransparentColor = color;
    // The base image code gets the same word, which keeps its default key colour equal to the
    // screen's.
    BaseImage_SetDefaultTransparentColor(color);
    return 0;
}

int Graphics_GetTransparentColour(int* red, int* green, int* blue) {
    if (GraphicsState.Screen.ColorBits == 8) return -1;
    const uint32_t color = GraphicsState.Screen.TransparentColor;
    if (red != nullptr) *red = int((color >> 16) & 0xFF);
    if (green != nullptr) *green = int((color >> 8) & 0xFF);
    if (blue != nullptr) *blue = int(color & 0xFF);
    return 0;
}

// ---------------------------------------------------------------------------
// The draw area.

int Graphics_ClipRect(int32_t* rect, const int32_t* bounds) {
    // Edges in the wrong order are not swapped but collapsed onto the left or top: 50 to 20
    // becomes 50 to 50, an empty rectangle. Graphics_SetClipArea swaps them instead.
    if (rect[2] < rect[0]) rect[2] = rect[0];
    if (rect[3] < rect[1]) rect[3] = rect[1];
    rect[3] = ClampInto(rect[3], bounds[1], bounds[3]);
    rect[1] = ClampInto(rect[1], bounds[1], bounds[3]);
    rect[2] = ClampInto(rect[2], bounds[0], bounds[2]);
    rect[0] = ClampInto(rect[0], bounds[0], bounds[2]);
    return 0;
}

// Sets the draw area in pixels of the current draw screen, with right and bottom one past the last
// pixel. RenderTargets[0] and its mip must already be the new ones, because the size to clamp to
// is read from them.
int Graphics_SetClipArea(int left, int top, int right, int bottom) {
    DRAW_SETTINGS& draw = Draw();
    // Queued draws and an open masked draw belong to the old area, so both are finished before any
    // edge changes.
    Graphics_FlushDrawBatch();
    Mask_CloseOpen3DDraw();
    // The request is kept as the caller gave it, before swapping and clamping, and also when the
    // screen turns out to have no size and the call gives -1.
    draw.RequestedArea[0] = left;
    draw.RequestedArea[1] = top;
    draw.RequestedArea[2] = right;
    draw.RequestedArea[3] = bottom;

    int width = 0, height = 0;
    if (!DrawScreenSize(draw.RenderTargets[0], draw.RenderTargetMips[0], &width, &height)) return -1;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // On a 640 by 480 screen, a request of (-10, 20, 700, 500) becomes (0, 20, 640, 480).
    const int32_t area[4] = {ClampInto(left, 0, width), ClampInto(top, 0, height), ClampInto(right, 0, width),
                             ClampInto(bottom, 0, height)};
    for (int i = 0; i < 4; ++i) {
        draw.DrawArea[i] = area[i];
        draw.DrawAreaF[i] = float(area[i]);
    }
    // The software renderer's clip is set whichever renderer draws, and for an empty area too.
    MemImg_SetClipRect(draw.DrawArea);
    // An empty area stops here, because a viewport of zero width or height has no inverse. The
    // matrices keep their last usable values and DrawAreaEmpty tells that nothing can be drawn.
    if (area[0] == area[2] || area[1] == area[3]) {
        draw.DrawAreaEmpty = 1;
        return 0;
    }
    draw.DrawAreaEmpty = 0;

    GRAPHICS_TRANSFORM& t = draw.Transform;
    const int areaWidth = area[2] - area[0], areaHeight = area[3] - area[1];
    // The viewport is given by its centre and size: an area from 100 to 300 across has its centre
    // at 200 and a width of 200.
    Math_ViewportMatrixD(&t.DrawAreaViewport, area[0] + areaWidth * 0.5, area[1] + areaHeight * 0.5, areaWidth,
                         areaHeight);
    Math_InverseMatrixD(&t.DrawAreaViewportInverse, &t.DrawAreaViewport);
    Math_MatrixDoubleToFloat(&t.DrawAreaViewportF, &t.DrawAreaViewport);
    Math_MatrixDoubleToFloat(&t.DrawAreaViewportInverseF, &t.DrawAreaViewportInverse);
    // The device's projection holds the draw area: the next draw sends it again.
    t.Applied2D = 0;
    t.Applied3D = 0;
    t.ProjectionApplied = 0;
    if (GraphicsState.HardwareInUse) Graphics_Hw_SetDrawArea();
    return 0;
}

// Copies the clamped area in use, not the requested one. The caller's array must have room for all
// four edges.
int Graphics_QueryDrawArea(int32_t* area) {
    std::memcpy(area, Draw().DrawArea, sizeof(Draw().DrawArea));
    return 0;
}

// ---------------------------------------------------------------------------
// Draw screens and render targets.

int Graphics_SelectDrawScreen(int screen) {
    // Makes a screen value, a drawable graph or a shadow map render target 0, then resets the draw
    // area and the camera to its size. The handle is checked before anything changes, so a refused
    // one leaves the current screen as it was.
    DRAW_SETTINGS& draw = Draw();
    if (!GraphicsState.Started) return -1;
    Window_WaitWhileInactive();
    GRAPH_HANDLE* graph = nullptr;
    SHADOWMAP_HANDLE* shadowMap = nullptr;
    if (IsShadowMapHandle(screen)) {
        shadowMap = DrawableShadowMap(screen);
        if (shadowMap == nullptr) return -1;
    } else if (!IsScreenValue(screen)) {
        graph = Graphics_ResolveGraph(screen);
        if (graph == nullptr || !graph->Shared->Format.Drawable) return -1;
        // The software renderer cannot draw into an image with alpha.
        if (!GraphicsState.HardwareInUse && graph->View.Store != nullptr && graph->View.Store->AlphaFlag) return -1;
    }
    if (draw.ShadowMapSetupActive) {
        // Choosing the map being set up again changes nothing.
        if (screen == draw.ShadowMapSetupHandle) return 0;
        // Any other screen ends the set-up, which puts back the screen it
        // interrupted with its camera; choosing that screen is then done.
        Graphics_ShadowMap_EndSetup();
        // Applies only when the restored target is this screen at surface 0 and mip 0. Going on
        // would reset the draw area and camera that the set-up's end has just put back.
        if (shadowMap == nullptr && screen == draw.RenderTargets[0] && draw.RenderTargetSurfaces[0] == 0 &&
            draw.RenderTargetMips[0] == 0)
            return 0;
    }
    // Has to come before masking is switched off and the render target replaced below, or the
    // saved state would already be the new one.
    if (shadowMap != nullptr) Graphics_ShadowMap_SaveState(shadowMap);
    // Leaving the front screen, even to select it again, first runs the flip.
    if (draw.RenderTargets[0] == GRAPHICS_SCREEN_FRONT) {
        if (GraphicsState.HardwareInUse) Graphics_Hw_UpdateWindowOutput();
        Graphics_FlipCore();
    }

    int width = 0, height = 0;
    const bool sized = DrawScreenSize(screen, 0, &width, &height);
    // The wish is read before masking is switched off, so it can be put back once the new screen
    // stands.
    const int keptMasking = GraphicsState.Mask.Wanted;
    Mask_EnableMasking(0);
    // A mask that already exists is made again at the new screen's size. Without one, or without a
    // known size, nothing is created.
    if (GraphicsState.Mask.Buffer != nullptr && sized) Mask_CreateScreenBuffers(1, width, height);

    // The old target is noted before slot 0 is overwritten, as the back end is given both the old
    // and the new one. The old records are null when the old screen was of another kind.
    const int oldScreen = draw.RenderTargets[0];
    const int oldSurface = draw.RenderTargetSurfaces[0];
    const int oldMip = draw.RenderTargetMips[0];
    GRAPH_HANDLE* oldGraph = Graphics_ResolveGraph(oldScreen);
    SHADOWMAP_HANDLE* oldShadowMap = IsShadowMapHandle(oldScreen) ? Graphics_GetShadowMapEntry(oldScreen, nullptr)
                                                                   : nullptr;
    draw.RenderTargets[0] = screen;
    draw.RenderTargetSurfaces[0] = 0;
    draw.RenderTargetMips[0] = 0;
    // A screen value without a size of its own keeps the previous DrawWidth and DrawHeight.
    if (sized) {
        draw.DrawWidth = width;
        draw.DrawHeight = height;
    }
    Graphics_Hw_UpdateAlphaTargetFlag();
    if (GraphicsState.HardwareInUse)
        Graphics_Hw_BeforeSetDrawScreen(screen, oldSurface, oldMip, graph, oldGraph, nullptr, oldShadowMap);
    else
        GraphicsState.Screen.DrawDestination = graph != nullptr ? &graph->View : &GraphicsState.Screen.MainScreen;

    // Opens the area to the whole screen. It relies on slot 0 being set above; for a screen
    // without a size the call fails and the old area stays.
    Graphics_SetClipArea(0, 0, sized ? width : 0, sized ? height : 0);
    // Comes after DrawWidth and DrawHeight are updated, since the default camera depends on the
    // draw screen's size.
    Graphics_ResetCameraForDrawScreen();
    // Nothing is masked in a shadow map; its set-up's end puts masking back.
    Mask_EnableMasking(shadowMap != nullptr ? 0 : keptMasking);
    if (shadowMap != nullptr) Graphics_ShadowMap_StartSetup(screen, shadowMap);
    Graphics_Hw_AfterSetDrawScreen(screen);
    return 0;
}

int Graphics_QueryDrawScreen() { return Draw().RenderTargets[0]; }

int Graphics_SetRenderTarget(int index, int graph, int surface, int mip) {
    DRAW_SETTINGS& draw = Draw();
    if (index < 0 || index >= GraphicsState.RenderTargetCount) return -1;
    // The plain top level in slot 0 is the same as choosing a draw screen, so it takes that whole
    // path, masking and shadow map set-up included. All other combinations need the hardware
    // renderer.
    if (index == 0 && surface == 0 && mip == 0) return Graphics_SelectDrawScreen(graph);
    if (!GraphicsState.HardwareInUse) return -1;
    const int oldTarget = draw.RenderTargets[index];
    draw.RenderTargets[index] = graph;
    draw.RenderTargetSurfaces[index] = surface;
    draw.RenderTargetMips[index] = mip;
    if (index == 0) {
        int width = 0, height = 0;
        // Only slot 0 decides the drawing size. When the size query fails, the previous one stays.
        if (Graphics_QueryGraphSize(graph, &width, &height) == 0) {
            // The full size goes in by value and the level's size comes back through the same two
            // variables.
            if (mip > 0) Graphics_Image_ComputeMipLevelSize(width, height, mip, &width, &height);
            draw.DrawWidth = width;
            draw.DrawHeight = height;
        }
    }
    Graphics_Hw_UpdateAlphaTargetFlag();
    if (Graphics_Hw_SetRenderTarget(index, graph, surface, mip) < 0) return -1;
    // The area and camera follow target 0 only; further targets leave them alone.
    if (index == 0) Graphics_ResetAreaAndCameraForTarget(oldTarget);
    return 0;
}

// ---------------------------------------------------------------------------
// The blend graph.

int Graphics_SelectBlendGraphCore(int graph, int type, const int* params) {
    // Selects the blend graph, or none when graph is 0 or negative. A positive handle that does
    // not resolve gives -1 before any setting is touched.
    DRAW_SETTINGS& draw = Draw();
    GRAPH_HANDLE* record = nullptr;
    if (graph > 0) {
        record = Graphics_ResolveGraph(graph);
        if (record == nullptr) return -1;
        draw.BlendGraph = graph;
    } else {
        draw.BlendGraph = -1;
    }
    Window_WaitWhileInactive();
    int values[2] = {0, 0};
    // Without a graph the parameters are not read and both values go on as 0; the stored border
    // settings keep their last values.
    if (record != nullptr) {
        if (type == BLEND_GRAPH_TYPE_RATIO) {
            values[0] = ClampChannel(params[0]);
        } else if (type == BLEND_GRAPH_TYPE_BORDER) {
            values[0] = ClampChannel(params[0]);
            values[1] = ClampChannel(params[1]);
            draw.BlendGraphBorderParam = values[0];
            draw.BlendGraphBorderRange = values[1];
            if (!GraphicsState.HardwareInUse) MemImg_SetBlendImageRamp(values[0], values[1]);
        }
    }
    // The software renderer only keeps a pointer to the graph's shared image, with null for no
    // blending graph; the device gets the record with its type and values.
    if (GraphicsState.HardwareInUse)
        Graphics_Hw_SelectBlendGraph(record, type, values);
    else
        GraphicsState.Screen.BlendImage = record != nullptr ? &record->Shared->Image : nullptr;
    return 0;
}

// The type tells how many int arguments must follow: one for ratio, two for border, none for type
// 2. Passing fewer is undefined behaviour, as va_arg cannot tell that they are missing.
int Graphics_SelectBlendGraphWithParams(int graph, int type, ...) {
    if (type < 0 || type > BLEND_GRAPH_TYPE_MAX) return -1;
    int params[2] = {0, 0};
    va_list arguments;
    va_start(arguments, type);
    if (type == BLEND_GRAPH_TYPE_RATIO) params[0] = va_arg(arguments, int);
    if (type == BLEND_GRAPH_TYPE_BORDER) {
        params[0] = va_arg(arguments, int);
        params[1] = va_arg(arguments, int);
    }
    va_end(arguments);
    return Graphics_SelectBlendGraphCore(graph, type, params);
}

int Graphics_SelectBlendGraph(int graph, int borderParam, int borderRange) {
    return Graphics_SelectBlendGraphWithParams(graph, BLEND_GRAPH_TYPE_BORDER, borderParam, borderRange);
}

// Draws one image with a blend graph of its own and then brings back the caller's. The three
// settings are copied first because the selection below overwrites them.
int Graphics_DrawImage_WithBlendImage(int x, int y, int graph, int transparency, int blendGraph, int borderParam,
                                      int borderRange) {
    DRAW_SETTINGS& draw = Draw();
    const int keptGraph = draw.BlendGraph;
    const int keptParam = draw.BlendGraphBorderParam;
    const int keptRange = draw.BlendGraphBorderRange;
    Graphics_SelectBlendGraph(blendGraph, borderParam, borderRange);
    Graphics_DrawImage_At(x, y, graph, transparency);
    // The caller's graph comes back as a border type selection. A kept value of -1 takes the
    // branch that clears the blend graph.
    Graphics_SelectBlendGraph(keptGraph, keptParam, keptRange);
    // Without a blend graph the call above leaves the border values alone:
    // the caller's are put back all the same.
    if (draw.BlendGraphBorderParam != keptParam || draw.BlendGraphBorderRange != keptRange) {
        draw.BlendGraphBorderParam = keptParam;
        draw.BlendGraphBorderRange = keptRange;
        if (!GraphicsState.HardwareInUse) MemImg_SetBlendImageRamp(keptParam, keptRange);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Clearing, batches and projections.

int Graphics_ClearDrawScreenArea(const int32_t* rect) {
    Mask_CloseOpen3DDraw();
    // A negative left or top edge stands for no rectangle, so the whole screen is cleared.
    if (rect != nullptr && (rect[0] < 0 || rect[1] < 0)) rect = nullptr;
    if (GraphicsState.HardwareInUse) {
        Graphics_Hw_ClearDrawScreen(rect);
        return 0;
    }
    MEMIMG* target = Graphics_DrawScreenImage();
    if (!MemImg_IsValid(target)) return 0;
    const SCREEN_SETTINGS& screen = GraphicsState.Screen;
    // The fill writes raw pixels without conversion, so the background colour is first packed in
    // the target's own format.
    const uint32_t raw = ColorCode_FromRgbaForFormat(target->Store->ColorFormat, screen.BackgroundRed,
                                                     screen.BackgroundGreen, screen.BackgroundBlue,
                                                     screen.BackgroundAlpha);
    MemImg_FillRaw(target, rect, raw);
    return 0;
}

int Graphics_ClearDrawScreenWhole() { return Graphics_ClearDrawScreenArea(nullptr); }

// Sends the 2D projection only when the device does not hold it yet, so it may be called before
// each 2D draw. Graphics_SetClipArea clears Applied2D to have it sent again.
int Graphics_BeginHardware2DDraw() {
    GRAPHICS_TRANSFORM& t = Draw().Transform;
    if (!GraphicsState.HardwareInUse || t.Applied2D) return 0;
    // Vertices queued so far were meant for the previous projection and are drawn before it is
    // replaced.
    Graphics_FlushDrawBatch();
    t.Applied2D = 1;
    // The device holds one projection at a time, so the 3D one now counts as not applied and must
    // be sent again before the next 3D draw.
    t.Applied3D = 0;
    t.ProjectionApplied = 0;
    Graphics_Hw_SetProjectionMatrix(&t.Projection2DF);
    return 0;
}

// To be called before a setting that queued draws depend on is changed. The vertex batch goes out
// first, then the waiting model.
int Graphics_FlushDrawBatch() {
    Graphics_Hw_FlushVertexBatch(0);
    // A model waiting in the pack-draw slot is drawn before any state it
    // depends on changes.
    MDL_FlushPendingModelDraw();
    return 0;
}

int Graphics_BindDrawScreenDepth() { return Graphics_Hw_BindDrawScreenDepth(); }

// Builds a subtraction from two inversions around an addition. For destination 200 and source 50:
// inverted 55, plus 50 is 105, inverted again 150, which is 200 - 50. A source of 250 saturates
// the sum at 255 and ends at 0.
void Graphics_SubtractBlendEmulation_Before(const int32_t* rect) {
    // Read before InvertRect, which sets the parameter to 255.
    const int keptParam = Draw().BlendParam;
    InvertRect(rect);
    Graphics_SetBlendMode(BLEND_MODE_ADD_STEP, keptParam);
}

// Must follow the draw with the same rectangle as the first half, or pixels outside the overlap
// stay inverted.
void Graphics_SubtractBlendEmulation_After(const int32_t* rect) {
    const int keptParam = Draw().BlendParam;
    InvertRect(rect);
    // Ends with the mode and parameter the caller had set, so the emulation leaves no trace in the
    // settings.
    Graphics_SetBlendMode(MEMIMG_BLEND_SUB, keptParam);
}

// ---------------------------------------------------------------------------
// The snapshot.

int Graphics_SaveDrawState(DRAW_STATE_SNAPSHOT* snapshot) {
    // Copies values only and changes no state. Of the render targets just slot 0 is kept;
    // brightness, add colour, fog and alpha test are not part of the snapshot.
    const DRAW_SETTINGS& draw = Draw();
    const GRAPHICS_TRANSFORM& t = draw.Transform;
    const SCREEN_SETTINGS& screen = GraphicsState.Screen;
    // Before the library is initialised no renderer is in use, so the request for one is saved
    // instead.
    snapshot->Hardware = LibraryState.Initialised ? GraphicsState.HardwareInUse : !GraphicsState.NoHardwareRequest;
    snapshot->Reserved = 0;
    snapshot->Background[0] = screen.BackgroundRed;
    snapshot->Background[1] = screen.BackgroundGreen;
    snapshot->Background[2] = screen.BackgroundBlue;
    snapshot->Background[3] = screen.BackgroundAlpha;
    snapshot->BlendMode = draw.BlendMode;
    snapshot->BlendParam = draw.BlendParam;
    snapshot->DrawMode = draw.DrawMode;
    snapshot->VBlankWait = screen.NoVBlankWait ? 0 : 1;
    snapshot->DrawScreen = draw.RenderTargets[0];
    snapshot->View = t.View;
    snapshot->Projection = t.Projection;
    snapshot->Viewport = t.Viewport;
    snapshot->World = t.World;
    snapshot->ProjectionKind = t.ProjectionKind;
    snapshot->FieldOfView = t.FieldOfView;
    snapshot->OrthoSize = t.OrthoSize;
    snapshot->Near = t.Near;
    snapshot->Far = t.Far;
    snapshot->Aspect = t.Aspect;
    snapshot->UserProjection = t.CameraProjection;
    std::memcpy(snapshot->DrawArea, draw.DrawArea, sizeof(snapshot->DrawArea));
    std::memcpy(snapshot->AddressU, draw.AddressU, sizeof(snapshot->AddressU));
    std::memcpy(snapshot->AddressV, draw.AddressV, sizeof(snapshot->AddressV));
    std::memcpy(snapshot->AddressW, draw.AddressW, sizeof(snapshot->AddressW));
    snapshot->MaxAnisotropy = draw.MaxAnisotropy;
    snapshot->CullMode = draw.CullMode;
    return 0;
}

// The order matters: selecting the draw screen resets the draw area and the camera, so both are
// restored after it.
int Graphics_RestoreDrawState(const DRAW_STATE_SNAPSHOT* snapshot) {
    DRAW_SETTINGS& draw = Draw();
    GRAPHICS_TRANSFORM& t = draw.Transform;
    SCREEN_SETTINGS& screen = GraphicsState.Screen;
    screen.BackgroundRed = snapshot->Background[0];
    screen.BackgroundGreen = snapshot->Background[1];
    screen.BackgroundBlue = snapshot->Background[2];
    screen.BackgroundAlpha = snapshot->Background[3];
    screen.BackgroundColorSet = 1;
    Graphics_SetBlendMode(snapshot->BlendMode, snapshot->BlendParam);
    if (draw.DrawMode != snapshot->DrawMode) {
        draw.DrawMode = snapshot->DrawMode;
        GraphicsState.StateChanged = 1;
        if (GraphicsState.HardwareInUse) Graphics_Hw_SetDrawMode(draw.DrawMode);
    }
    // The vertical blank wait, like the hardware request below, is taken from the snapshot only
    // while the library is not initialised.
    if (!LibraryState.Initialised) screen.NoVBlankWait = snapshot->VBlankWait == 0 ? 1 : 0;
    Graphics_SelectDrawScreen(snapshot->DrawScreen);
    if (!LibraryState.Initialised) GraphicsState.NoHardwareRequest = snapshot->Hardware == 0 ? 1 : 0;
    Graphics_SetClipArea(snapshot->DrawArea[0], snapshot->DrawArea[1], snapshot->DrawArea[2], snapshot->DrawArea[3]);
    Graphics_SetWorldMatrixD(&snapshot->World);
    Graphics_SetViewMatrixD(&snapshot->View);

    const int kind = snapshot->ProjectionKind;
    // An unknown kind leaves the current projection kind in place. Otherwise only the one value
    // that kind uses is taken over.
    if (kind == GRAPHICS_PROJECTION_PERSPECTIVE || kind == GRAPHICS_PROJECTION_ORTHOGRAPHIC ||
        kind == GRAPHICS_PROJECTION_USER) {
        t.ProjectionKind = kind;
        if (kind == GRAPHICS_PROJECTION_PERSPECTIVE) t.FieldOfView = snapshot->FieldOfView;
        if (kind == GRAPHICS_PROJECTION_ORTHOGRAPHIC) t.OrthoSize = snapshot->OrthoSize;
        if (kind == GRAPHICS_PROJECTION_USER) t.CameraProjection = snapshot->UserProjection;
        Graphics_Camera_RebuildProjection();
    }
    t.Near = snapshot->Near;
    t.Far = snapshot->Far;
    Graphics_Camera_RebuildProjection();
    t.Aspect = snapshot->Aspect;
    // This last rebuild is the one that sees the restored near, far and aspect values together.
    Graphics_Camera_RebuildProjection();
    Graphics_SetViewportMatrixD(&snapshot->Viewport);

    // Set stage by stage, since each may have its own modes; a stage that already matches returns
    // early without a flush.
    for (int stage = 0; stage < GRAPHICS_SAMPLER_STAGES; ++stage)
        Graphics_SetUVAddressing(snapshot->AddressU[stage], snapshot->AddressV[stage], stage);
    // The cull mode has no call to the device here; raising StateChanged is all that announces it.
    if (draw.CullMode != snapshot->CullMode) {
        draw.CullMode = snapshot->CullMode;
        GraphicsState.StateChanged = 1;
    }
    if (draw.MaxAnisotropy != snapshot->MaxAnisotropy) {
        draw.MaxAnisotropy = snapshot->MaxAnisotropy;
        GraphicsState.StateChanged = 1;
        if (GraphicsState.HardwareInUse) Graphics_Hw_SetMaxAnisotropy(draw.MaxAnisotropy);
    }
    return 0;
}

}  // namespace Tovix
