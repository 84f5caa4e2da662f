/*
 * Front end of the graphics system: it stores the settings made before start-up, chooses a back
 * end, builds the state drawing starts from and tears everything down again. Nearly all functions
 * work on one shared record, GraphicsState, whose screen and draw parts are reached through
 * Screen() and Draw(). Graphics_StartUp fills in missing screen values, registers the handle
 * types, lets Graphics_Win_SelectDevice try Direct3D 11, Direct3D 9 and then software drawing,
 * resets the draw state and presents a few blank frames. Graphics_ShutDown undoes this roughly in
 * reverse and can be called again without harm. Most choices of renderer are refused once the
 * library is initialised, so they must be made first.
 */
#include "TvGraphics.h"

#include <cstring>

#include "TvBaseImage.h"
#include "TvFont.h"
#include "TvGraphFilterHwPass.h"
#include "TvGraphicsBackend.h"
#include "TvGraphicsShared.h"
#include "TvLog.h"
#include "TvMemImg.h"
#include "TvMemory.h"
#include "TvLive2DCubism4.h"
#include "TvModel.h"
#include "TvPlatform.h"
#include "TvSystem.h"
#include "TvTimer.h"
#include "TvWindow.h"

namespace Tovix {

// Everything not named here starts at zero. Because the request fields are stored as refusals
// (NoHardwareRequest, D3D11Forbidden, NoVBlankWait), zero means that hardware drawing, Direct3D 11
// and the vertical-blank wait are all wanted by default.
GRAPHICS_STATE GraphicsState = [] {
    GRAPHICS_STATE state{};
    // The font cache's graphs are kept across bulk deletion unless it says
    // otherwise.
    state.Screen.KeepGraphs = 1;
    return state;
}();

namespace {

using GraphicsShared::Screen;
using GraphicsShared::Draw;

// Settings that only make sense before the graphics system exists.
bool LibraryStarted() { return LibraryState.Initialised != 0; }

// The software renderer draws 16-bit screens as R5G6B5 and every other
// screen as 32-bit XRGB.
int SoftwareScreenKind() { return Screen().ColorBits == 16 ? MEMIMG_KIND_RGB565 : MEMIMG_KIND_XRGB8888; }

// Looked up from the present ColorBits at each call, so a software colour code is only good for
// the depth it was made at. A code made at 16 bits has to be made again after a change to 32.
const PIXEL_FORMAT* SoftwareScreenFormat() { return MemImg_GetKindColorData(SoftwareScreenKind(), 0, 0); }

constexpr int DEFAULT_SCREEN_WIDTH = 640;
constexpr int DEFAULT_SCREEN_HEIGHT = 480;
constexpr int DEFAULT_COLOR_BITS = 16;
constexpr int REFRESH_RATE_MINIMUM = 20;

}  // namespace

// In hardware the code is 0xAARRGGBB with full alpha: (255, 128, 0) gives 0xFFFF8000. The channels
// are shifted in without masking, so each must lie in 0 to 255, or it would spill into its
// neighbour.
uint32_t ColorCode_FromRgb(int r, int g, int b) {
    if (GraphicsState.HardwareInUse) return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    // The screen formats have no alpha channel: the alpha given is not used.
    return ColorCode_FromRgbaForFormat(SoftwareScreenFormat(), r, g, b, 255);
}

// The inverse of ColorCode_FromRgb under the same renderer; alpha is dropped on both paths. The
// hardware path writes through all three pointers, so none of them may be null.
int ColorCode_ToRgb(uint32_t code, int* r, int* g, int* b) {
    if (GraphicsState.HardwareInUse) {
        *r = int((code >> 16) & 255);
        *g = int((code >> 8) & 255);
        *b = int(code & 255);
        return 0;
    }
    return ColorCode_ToRgba(SoftwareScreenFormat(), code, r, g, b, nullptr);
}

// ---------------------------------------------------------------------------
// Settings made before start-up.

int Graphics_SetHardwareRenderingFlag(int flag) {
    // The renderer is picked once during start-up, so a later request is refused with -1 instead
    // of being stored without effect.
    if (LibraryStarted()) return -1;
    GraphicsState.NoHardwareRequest = flag == 0 ? 1 : 0;
    return 0;
}

int Graphics_AllowDirect3D11(intptr_t value) {
    if (LibraryStarted()) return -1;
    GraphicsState.D3D11Forbidden = value == 0 ? 1 : 0;
    return 0;
}

// Stores the same request as Graphics_SetHardwareRenderingFlag. D3D11Forbidden keeps its value, so
// Direct3D 11 is still tried first unless it was forbidden elsewhere.
int Graphics_SetHardwareAndD3D9(int flag) {
    if (LibraryStarted()) return -1;
    GraphicsState.NoHardwareRequest = flag == 0 ? 1 : 0;
    return 0;
}

// Turns one number into the request fields that Graphics_Win_SelectDevice reads later; no device
// is made here. An unknown kind returns -1 and changes nothing.
int Graphics_SetDeviceKind(int kind) {
    if (LibraryStarted()) return -1;
    const GRAPHICS_BACKEND* d3d9 = Graphics_GetBackendTable(GRAPHICS_API_D3D9);
    switch (kind) {
        case 0:
            // Kind 0 asks for software drawing.
            GraphicsState.NoHardwareRequest = 1;
            return 0;
        case 1:
        case 2:
            GraphicsState.NoHardwareRequest = 0;
            // Kinds 1 and 2 differ only in the argument, 0 or 1, handed to the Direct3D 9 back
            // end. A back end without this entry counts as success.
            return d3d9->SelectAsRenderer != nullptr ? d3d9->SelectAsRenderer(kind == 2 ? 1 : 0) : 0;
        case 3:
            // Lifts both refusals, so the start tries Direct3D 11 first and still falls back to
            // Direct3D 9 and software if that fails.
            GraphicsState.NoHardwareRequest = 0;
            GraphicsState.D3D11Forbidden = 0;
            return 0;
        default: return -1;
    }
}

int Graphics_SetVBlankWait(int flag) {
    if (LibraryStarted()) return -1;
    Screen().NoVBlankWait = flag == 0 ? 1 : 0;
    return 0;
}

int Graphics_QueryVBlankWait() { return Screen().NoVBlankWait ? 0 : 1; }

// May be called at any time. The flag is always stored, but it reaches a device only when Direct3D
// 9 is drawing and its device is ready.
int Graphics_SetGdiCompatible(int flag) {
    GraphicsState.GdiCompatible = flag;
    if (GraphicsState.HardwareInUse && GraphicsState.Api == GRAPHICS_API_D3D9) {
        const GRAPHICS_BACKEND* d3d9 = Graphics_GetBackendTable(GRAPHICS_API_D3D9);
        if (d3d9->IsDeviceReady != nullptr && d3d9->IsDeviceReady() && d3d9->DeviceSetDialogBoxMode != nullptr) {
            // The mode is switched off first in every case, so a flag of 0 ends here and any other
            // flag switches it on afresh.
            d3d9->DeviceSetDialogBoxMode(0);
            if (flag) d3d9->DeviceSetDialogBoxMode(1);
        }
    }
    return 0;
}

int Graphics_Win_QueryGdiCompatible() { return GraphicsState.GdiCompatible; }

// This setter and the next three have no start-up check, so they can be changed while the library
// runs.
int Graphics_SetImageCreateFlagA(int flag) {
    Screen().NoAlphaFile = flag == 0 ? 1 : 0;
    return 0;
}

int Graphics_SetImageCreateFlagB(int flag) {
    Screen().NoPalette = flag == 0 ? 1 : 0;
    return 0;
}

int Graphics_SetImageLoadFlagC(int flag) {
    Screen().ColorKeyOff = flag == 0 ? 1 : 0;
    return 0;
}

// The keep flag is the flag as given: the font cache sets it around making
// its own graphs and puts the previous value back.
int Graphics_SetImageCreateFlagD(int flag) {
    Screen().KeepGraphs = flag == 0 ? 1 : 0;
    return 0;
}

// Undoes the inversion of the setter: flag 0 is stored as KeepGraphs 1 and read back as 0. Any
// non-zero flag reads back as 1.
int Graphics_GetImageCreateFlagD() { return Screen().KeepGraphs ? 0 : 1; }

// Before the library is initialised this can only report what was asked for; afterwards it reports
// what is really drawing, which may be software even though hardware was requested.
int Graphics_IsHardwareAccelerated() {
    if (!LibraryStarted()) return GraphicsState.NoHardwareRequest ? 0 : 1;
    return GraphicsState.HardwareInUse;
}

int Graphics_GetDeviceCapsFlag() { return GraphicsState.IntegerPixelCentres; }

int Graphics_GetShaderModelLevel() { return Graphics_Hw_GetShaderModelLevel(); }

void* Graphics_Win_GetDirectDrawObject() { return GraphicsPlatform_GetVSyncObject(); }

// Windows may report 0 or 1 for a display's default rate, so values below 20 are taken as unknown:
// 1 gives -1, while 60 is returned as it is.
int Graphics_GetRefreshRate() {
    const int rate = GraphicsPlatform_GetRefreshRate();
    return rate < REFRESH_RATE_MINIMUM ? -1 : rate;
}

// Work buffers only grow: with 400 bytes held, a request for 100 returns at once and one for 1000
// reallocates. Growing may move the block, so pointers taken from WorkBuffers earlier must be
// fetched again. A request for 0 bytes succeeds even if the buffer is still null.
int Graphics_EnsureWorkBuffer(unsigned index, unsigned bytes) {
    if (index >= unsigned(GRAPHICS_WORK_BUFFERS)) return -1;
    if (Screen().WorkBufferBytes[index] >= bytes) return 0;
    void* grown = Memory_Realloc(Screen().WorkBuffers[index], bytes, __FILE__, __LINE__);
    // The record is updated only after success, so a failed request leaves the old pointer and
    // size in place.
    if (grown == nullptr) return -1;
    Screen().WorkBuffers[index] = grown;
    Screen().WorkBufferBytes[index] = bytes;
    return 0;
}

// ---------------------------------------------------------------------------
// Software screens.

int Graphics_CreateSoftwareScreens() {
    const int kind = SoftwareScreenKind();
    const int width = Screen().Width, height = Screen().Height;
    if (MemImg_SetupPlain(&Screen().MainScreen, width, height, kind) != 0) {
        Log_AddTextUTF16(u"仮画面用の MEMIMG の作成に失敗しました\n");
        return -1;
    }
    // A failure here leaves MainScreen made. StartUpCore then goes through Graphics_ShutDown,
    // which releases it.
    if (MemImg_SetupPlain(&Screen().AuxScreen, width, height, kind) != 0) {
        Log_AddTextUTF16(u"補助用の MEMIMG の作成に失敗しました\n");
        return -1;
    }
    // The font work images borrow their pixels from the font cache.
    std::memset(Screen().FontWork, 0, sizeof Screen().FontWork);
    MemImg_Setup(&Screen().FontWork[0], width, height, -1, 0, kind, 0, 0, 0, nullptr);
    MemImg_Setup(&Screen().FontWork[1], width, height, -1, 0, kind, 0, 1, 0, nullptr);
    const uint32_t background =
        ColorCode_FromRgbaForFormat(Screen().MainScreen.Store->ColorFormat, Screen().BackgroundRed,
                                    Screen().BackgroundGreen, Screen().BackgroundBlue, Screen().BackgroundAlpha);
    MemImg_FillRaw(&Screen().MainScreen, nullptr, background);
    Screen().DrawDestination = &Screen().MainScreen;
    return 0;
}

int Graphics_ReleaseSoftwareScreens() {
    MemImg_Release(&Screen().MainScreen);
    MemImg_Release(&Screen().AuxScreen);
    MemImg_Release(&Screen().FontWork[0]);
    MemImg_Release(&Screen().FontWork[1]);
    // DrawDestination points at MainScreen inside the record; clearing it keeps the renderer from
    // drawing into released pixels.
    Screen().DrawDestination = nullptr;
    return 0;
}

// ---------------------------------------------------------------------------
// The draw state of a fresh start.

namespace {

// These four match the Direct3D enumeration values of the same meaning, for example
// D3DTADDRESS_CLAMP is 3 and D3DCMP_LESSEQUAL is 4.
constexpr int ADDRESS_CLAMP = 3;
constexpr int DEPTH_LESS_EQUAL = 4;
constexpr int FILL_SOLID = 3;
constexpr int FOG_LINEAR = 3;
constexpr uint32_t FOG_WHITE = 0xffffffffu;
constexpr float FOG_DEFAULT_END = 1500.0f;
constexpr float DRAW_Z_2D = 0.2f;
using GraphicsShared::BRIGHTNESS_WHITE;

void ResetDepth(DEPTH_SETTINGS* depth) {
    depth->Test = 0;
    depth->Write = 0;
    depth->Compare = DEPTH_LESS_EQUAL;
    depth->Bias = 0;
}

// Lists every matrix of GRAPHICS_TRANSFORM, the doubles and their float copies. A matrix added to
// the struct must be added here too, or it starts as all zeros, which collapses every point it
// transforms.
void ResetMatrices(GRAPHICS_TRANSFORM* t) {
    Matrix4D* doubles[] = {&t->Projection2D, &t->World, &t->View, &t->Projection, &t->CameraProjection,
                           &t->DrawAreaViewport, &t->DrawAreaViewportInverse, &t->Viewport, &t->WorldToScreen,
                           &t->ScreenToWorld, &t->WorldView, &t->ViewProjectionViewport, &t->TextureTransform};
    for (Matrix4D* m : doubles) Math_IdentityMatrixD(m);
    Matrix4F* floats[] = {&t->Projection2DF, &t->WorldF, &t->ViewF, &t->ProjectionF, &t->DrawAreaViewportF,
                          &t->DrawAreaViewportInverseF, &t->ViewportF, &t->WorldToScreenF, &t->ScreenToWorldF,
                          &t->TextureTransformF};
    for (Matrix4F* m : floats) Math_IdentityMatrixF(m);
}

void ResetCameraAndMaterial(GRAPHICS_TRANSFORM* t) {
    t->ProjectionKind = GRAPHICS_PROJECTION_PERSPECTIVE;
    t->Near = 10.0;
    t->Far = 10000.0;
    t->Aspect = 1.0;
    // Sixty degrees, rounded to float before being widened: about 1.04719758 instead of the
    // double's 1.04719755. Code that compares or reproduces the default angle must round the same
    // way.
    t->FieldOfView = double(float(3.14159265358979323846 / 3.0));
    t->OrthoSize = 1.0;
    MATERIAL_PARAMS& m = t->Material;
    // The values are positional, in the order diffuse, ambient, specular, emissive, power;
    // reordering MATERIAL_PARAMS would silently change the default material.
    m = MATERIAL_PARAMS{{0.8f, 0.8f, 0.8f, 1.0f}, {0, 0, 0, 0}, {0.8f, 0.8f, 0.8f, 0.0f}, {0, 0, 0, 0}, 20.0f};
    t->MaterialChanged = 1;
}

// The settings are stored for both kinds of renderer, but sent on only when hardware draws. Fog
// itself stays off, as FogEnable is left at the zero of the reset.
void SendFogDefaults() {
    DRAW_SETTINGS& d = Draw();
    d.FogMode = FOG_LINEAR;
    d.FogColor = FOG_WHITE;
    d.FogStart = 0.0f;
    d.FogEnd = FOG_DEFAULT_END;
    if (!GraphicsState.HardwareInUse) return;
    // The batch is flushed before each change, so draws already queued go out under the fog state
    // they were made with.
    Graphics_FlushDrawBatch();
    Graphics_Hw_SetFogMode(d.FogMode);
    Graphics_FlushDrawBatch();
    Graphics_Hw_SetFogColor(d.FogColor);
    Graphics_FlushDrawBatch();
    Graphics_Hw_SetFogStartEnd(d.FogStart, d.FogEnd);
}

}  // namespace

// Puts every draw setting back to its starting value. It needs the renderer chosen and the screen
// size set, because it branches on HardwareInUse and makes the whole screen the clip area.
int Graphics_InitDrawState() {
    DRAW_SETTINGS& d = Draw();
    int32_t requested[4];
    // The requested area and the choice of double matrices belong to the caller, not to a fresh
    // state, so they are carried across the reset.
    std::memcpy(requested, d.RequestedArea, sizeof requested);
    const int32_t doubleMatrices = d.DoubleMatrices;
    // Fields not assigned below end at zero, so a setting whose neutral value is something else
    // needs its own line here.
    d = DRAW_SETTINGS{};
    std::memcpy(d.RequestedArea, requested, sizeof requested);
    d.DoubleMatrices = doubleMatrices;

    for (int stage = 0; stage < GRAPHICS_SAMPLER_STAGES; ++stage) {
        d.AddressU[stage] = d.AddressV[stage] = d.AddressW[stage] = ADDRESS_CLAMP;
    }
    ResetDepth(&d.Depth);
    ResetDepth(&d.AltDepth);
    d.FillMode = FILL_SOLID;
    d.DrawZ = DRAW_Z_2D;
    d.MaxAnisotropy = 1;
    d.BlendGraph = -1;
    d.AlphaTestMode = -1;
    d.Brightness = BRIGHTNESS_WHITE;
    // Graphics_Hw_ApplyBlendColor takes no colour, so Brightness has to be stored before this
    // call; the software renderer is handed the value directly.
    if (GraphicsState.HardwareInUse) {
        Graphics_Hw_ApplyBlendColor();
    } else {
        MemImg_SetBrightColor(BRIGHTNESS_WHITE);
    }
    SendFogDefaults();
    GraphicsState.Mask.Wanted = 1;
    GraphicsState.Mask.On = 0;

    d.RenderTargets[0] = GRAPHICS_SCREEN_BACK;
    Graphics_SelectDrawScreen(GRAPHICS_SCREEN_FRONT);
    Graphics_SetClipArea(0, 0, Screen().Width, Screen().Height);

    GRAPHICS_TRANSFORM& t = d.Transform;
    ResetMatrices(&t);
    ResetCameraAndMaterial(&t);
    GraphicsState.Lights.DefaultLight = Graphics_Light_CreateDirectional(Vector3F{1.0f, -1.0f, 1.0f});
    d.ViewportSizeFactor = 1.0f;
    BaseImage_SetDefaultUseTransparentColor(1);
    GraphicsState.Lights.Changed = 1;
    GraphicsState.StateChanged = 1;
    return 0;
}

// ---------------------------------------------------------------------------
// Start-up and shut-down.

int Graphics_Buffer_OnInitHandle(HANDLE_HEADER* record) {
    // The cast relies on Header being the first member. BackendData points into the record itself,
    // so a copied or moved record would need it set again.
    auto* buffer = reinterpret_cast<GRAPHICS_BUFFER_HANDLE*>(record);
    buffer->BackendData = buffer->BackendArea;
    return 0;
}

int Graphics_Buffer_OnDeleteHandle(HANDLE_HEADER* record) {
    Graphics_Hw_ReleaseVertexOrIndexBuffer(reinterpret_cast<GRAPHICS_BUFFER_HANDLE*>(record));
    return 0;
}

namespace {

int GraphInitCallback(HANDLE_HEADER*) { return 0; }

// Graph, Shader, ShaderConstantBuffer, VertexBuffer, IndexBuffer and
// ShadowMap, in this order.
void RegisterHandleTypes() {
    Handle_InitializeType(HANDLE_TYPE_GRAPH, sizeof(GRAPH_HANDLE), GRAPH_MAX_HANDLES, GraphInitCallback,
                          Graphics_Image_OnDeleteGraph, Graphics_Image_DumpGraph, u"Graph");
    Handle_InitializeType(HANDLE_TYPE_SHADER, sizeof(SHADER_HANDLE), SHADER_MAX_HANDLES, Graphics_Shader_OnInitHandle,
                          Graphics_Shader_OnDeleteHandle, nullptr, u"Shader");
    Handle_InitializeType(HANDLE_TYPE_SHADER_CONSTANT_BUFFER, sizeof(SHADER_CONSTANT_BUFFER_HANDLE),
                          SHADER_CONSTANT_BUFFER_MAX_HANDLES, Graphics_ShaderConstantBuffer_OnInitHandle,
                          Graphics_ShaderConstantBuffer_OnDeleteHandle, nullptr, u"ShaderConstantBuffer");
    Handle_InitializeType(HANDLE_TYPE_VERTEX_BUFFER, sizeof(GRAPHICS_BUFFER_HANDLE), VERTEX_BUFFER_MAX_HANDLES,
                          Graphics_Buffer_OnInitHandle, Graphics_Buffer_OnDeleteHandle, nullptr, u"VertexBuffer");
    Handle_InitializeType(HANDLE_TYPE_INDEX_BUFFER, sizeof(GRAPHICS_BUFFER_HANDLE), INDEX_BUFFER_MAX_HANDLES,
                          Graphics_Buffer_OnInitHandle, Graphics_Buffer_OnDeleteHandle, nullptr, u"IndexBuffer");
    Handle_InitializeType(HANDLE_TYPE_SHADOWMAP, sizeof(SHADOWMAP_HANDLE), SHADOWMAP_MAX_HANDLES,
                          Graphics_ShadowMap_OnInitHandle, Graphics_ShadowMap_OnDeleteHandle, nullptr, u"ShadowMap");
}

// Runs after the handles are deleted and the device is gone, so no delete callback still has
// device objects to release.
void TerminateHandleTypes() {
    const int types[] = {HANDLE_TYPE_SHADOWMAP, HANDLE_TYPE_VERTEX_BUFFER, HANDLE_TYPE_INDEX_BUFFER,
                         HANDLE_TYPE_SHADER, HANDLE_TYPE_SHADER_CONSTANT_BUFFER, HANDLE_TYPE_GRAPH};
    for (int type : types) Handle_TerminateType(type);
}

// One blank frame of the start-up.
void PresentStartFrame() {
    Graphics_ClearDrawScreenArea(nullptr);
    Screen().Flipping = 1;
    Graphics_Win_PresentFrame();
    Screen().Flipping = 0;
    // Shifts the flip times along by one, so after the start's presents the record holds the times
    // of the last two frames.
    GraphicsState.PreviousFlipTime = GraphicsState.LastFlipTime;
    GraphicsState.LastFlipTime = int64_t(Timer_GetPerformanceCount());
}

int FailStartUp() {
    Graphics_ShutDown();
    return -1;
}

int StartUpCore() {
    // A second start while running succeeds and changes nothing.
    if (GraphicsState.Started) return 0;
    // One missing dimension replaces both: 800 x 0 becomes 640 x 480, never 800 x 480.
    if (Screen().Width == 0 || Screen().Height == 0) {
        Screen().Width = Screen().RequestedWidth = DEFAULT_SCREEN_WIDTH;
        Screen().Height = Screen().RequestedHeight = DEFAULT_SCREEN_HEIGHT;
        Math_SetProjectionScreenSize(DEFAULT_SCREEN_WIDTH, DEFAULT_SCREEN_HEIGHT);
    }
    // The default kind of memory images is set together with the depth, so images made later match
    // the 16-bit screen.
    if (Screen().ColorBits == 0) {
        Screen().ColorBits = DEFAULT_COLOR_BITS;
        MemImg_SetDefaultKind(MEMIMG_KIND_RGB565);
    }
    RegisterHandleTypes();
    if (Graphics_Win_SelectDevice() != 0) return FailStartUp();
    // Set before the remaining steps because Graphics_ShutDown returns early while Started is 0. A
    // failure from here on therefore gets the full teardown.
    GraphicsState.Started = 1;
    if (GraphicsState.HardwareInUse) {
        Graphics_Hw_InitDeviceState();
    } else if (Graphics_CreateSoftwareScreens() != 0) {
        // Without a screen nothing could be drawn or shown: the start fails
        // whole, so that a mode change falls back to another mode.
        return FailStartUp();
    }
    Graphics_InitDrawState();
    MemImg_BuildBlendTables();
    FontSystem_RegisterType();
    Mask_InitHandleType();
    if (Graphics_Hw_AfterStartUp() != 0) return FailStartUp();
    for (int i = 0; i < GRAPHICS_START_PRESENTS; ++i) PresentStartFrame();
    return 0;
}

}  // namespace

// The start's own draws and presents never wait for an inactive window
// (Graphics_IsStartingOrFlipping).
int Graphics_StartUp() {
    Screen().StartingUp = 1;
    // The result is held so that StartingUp drops back to 0 on failure as well; left at 1,
    // Graphics_IsStartingOrFlipping would keep reporting a start.
    const int result = StartUpCore();
    Screen().StartingUp = 0;
    return result;
}

int Graphics_IsStartingOrFlipping() { return Screen().StartingUp || Screen().Flipping ? 1 : 0; }

// Tries the permitted renderers from best to plainest and returns at the first that starts.
// Graphics_GetBackend takes no argument and goes by Api, so Api must be set before each lookup. If
// Direct3D 11 fails and Direct3D 9 starts, Api ends as GRAPHICS_API_D3D9.
int Graphics_Win_SelectDevice() {
    if (!GraphicsState.NoHardwareRequest) {
        if (!GraphicsState.D3D11Forbidden) {
            GraphicsState.Api = GRAPHICS_API_D3D11;
            const GRAPHICS_BACKEND* d3d11 = Graphics_GetBackend();
            if (d3d11->Startup != nullptr && d3d11->Startup() == 0) return 0;
        }
        GraphicsState.Api = GRAPHICS_API_D3D9;
        const GRAPHICS_BACKEND* d3d9 = Graphics_GetBackend();
        if (d3d9->Startup != nullptr && d3d9->Startup() == 0) return 0;
    }
    GraphicsState.Api = GRAPHICS_API_SOFTWARE;
    // Cleared explicitly, so nothing an unsuccessful hardware attempt wrote here is carried into
    // software drawing.
    GraphicsState.HardwareInUse = 0;
    GraphicsState.IntegerPixelCentres = 0;
    Graphics_DDraw_CreateForVSync();
    GraphicsPlatform_TieVSyncToWindow();
    // Software drawing changes the display mode itself. If that fails, the vertical-sync object
    // made just above is released again, and the whole start fails.
    if (Graphics_IsFullScreenWithModeChange() && Graphics_Win_ChangeDisplayMode() != 0) {
        GraphicsPlatform_ReleaseVSync();
        return -1;
    }
    // Measured after the mode change, since the period depends on the refresh rate of the mode now
    // in use.
    Graphics_DDraw_MeasureVSyncPeriod();
    return 0;
}

// The table is found through Api, so Api must still name the running device when this is called.
// The back end's result is kept and returned after the display clean-up.
int Graphics_Win_ShutDownDevice() {
    const GRAPHICS_BACKEND* backend = Graphics_GetBackend();
    const int result = backend->ShutdownDevice != nullptr ? backend->ShutdownDevice() : 0;
    // The start changes the display mode for every kind of drawing, not only
    // for the back ends that give it back themselves: the desktop must not
    // stay in the game's mode after the end.
    Graphics_Win_RestoreChangedDisplayMode();
    Graphics_ReleaseDisplayInfo();
    return result;
}

// Graphs go through a callback that may spare some of them, while shadow maps are all deleted. The
// value returned is that of the shadow maps alone.
int Graphics_DeleteAllGraphs() {
    Handle_DeleteAllOfType(HANDLE_TYPE_GRAPH, Graphics_KeepGraphOnDeleteAll);
    const int result = Handle_DeleteAllOfType(HANDLE_TYPE_SHADOWMAP, nullptr);
    Graphics_Hw_ReleaseWorkTextures();
    return result;
}

// The order matters: handles first, while the device still exists, because delete callbacks such
// as Graphics_Buffer_OnDeleteHandle release back-end objects; then the device; then the handle
// types and plain memory.
int Graphics_ShutDown() {
    FontSystem_Terminate();
    // The font system is ended even if the graphics never started; the rest is skipped then, and
    // also on a second call.
    if (!GraphicsState.Started) return 0;
    GraphicsState.ShuttingDown = 1;
    if (GraphicsState.Mask.TypeInitialised) Mask_Terminate();
    MDL_DeleteAllModels();
    MDL_DeleteAllModelBases();
    Live2D_DeleteAllModels();
    Graphics_DeleteAllGraphs();
    const int bufferTypes[] = {HANDLE_TYPE_VERTEX_BUFFER, HANDLE_TYPE_INDEX_BUFFER, HANDLE_TYPE_SHADER_CONSTANT_BUFFER,
                               HANDLE_TYPE_SHADER};
    for (int type : bufferTypes) Handle_DeleteAllOfType(type, nullptr);
    Filter_ReleaseShaderArchives();
    Graphics_Light_Terminate();
    Graphics_ReleaseSoftwareScreens();
    Graphics_Win_ShutDownDevice();

    Memory_Free(Screen().VertexWork);
    Screen().VertexWork = nullptr;
    Screen().VertexWorkBytes = 0;
    Memory_Free(Screen().DivGraphHandles);
    Screen().DivGraphHandles = nullptr;
    Screen().DivGraphHandleCount = 0;
    TerminateHandleTypes();
    // The size must be cleared along with the pointer: with an old size left,
    // Graphics_EnsureWorkBuffer would report success after a restart without allocating anything.
    for (int i = 0; i < GRAPHICS_WORK_BUFFERS; ++i) {
        Memory_Free(Screen().WorkBuffers[i]);
        Screen().WorkBuffers[i] = nullptr;
        Screen().WorkBufferBytes[i] = 0;
    }
    GraphicsState.ShuttingDown = 0;
    GraphicsState.Started = 0;
    GraphicsState.HardwareInUse = 0;
    // The device is gone: a call into the graphics after the end (a back
    // end's restore on a device of its own among them) must not reach the
    // ended device's table, which would use its objects. The next start
    // picks a device again.
    GraphicsState.Api = GRAPHICS_API_SOFTWARE;
    return 0;
}

// ---------------------------------------------------------------------------
// The library's start and end steps.

int Graphics_StartStep() { return Graphics_StartUp(); }

int Graphics_EndStep() { return Graphics_ShutDown(); }

int Graphics_ResetRestoreStep() { return Graphics_SetGraphRestoreFunction(nullptr); }

}  // namespace Tovix
