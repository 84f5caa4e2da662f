// The library's own graphics record and the back-end tables. Every device
// call of the front end goes through a Graphics_Hw_ or Mask_Hw_ dispatcher
// (below) to the table the graphics back-end selector picks. The
// software table is portable (TvGraphicsBackend.cpp); each hardware back end
// fills its own table in its own file and the platform offers it
// (GraphicsPlatform_GetBackend, TvPlatform.h). The table carries the back
// end's model and filter tables too, so a back end plugs in one way. The game reaches neither the
// record nor the tables: only the public functions of TvGraphics.h.
#pragma once
#include "TvGraphics.h"

namespace Tovix {

struct MODEL_BACKEND;
struct FILTER_HW_TABLE;

// The Direct3D back ends' filter tables, which their graphics tables carry
// (filled in TvGraphFilterHw.cpp; the entries in TvGraphFilter.h).
extern FILTER_HW_TABLE FilterHwTableD3D9;
extern FILTER_HW_TABLE FilterHwTableD3D11;

// ---------------------------------------------------------------------------
// The graphics record.

// The texts the back ends leave for the log and the system queries: the
// graphics interface in use and the name of the device that draws.
constexpr int GRAPHICS_NAME_BYTES = 512;

struct GRAPHICS_STATE {
    // The selector and the words beside it.
    int32_t Api;  // GRAPHICS_API_*
    int32_t D3D11Forbidden;
    int32_t GdiCompatible;
    int32_t DisplayModeChanged;
    int32_t DisplayClearCountdown;
    // System part.
    int32_t Started;
    int32_t ShuttingDown;
    GRAPHICS_RESTORE_FUNCTION RestoreFunction;  // null = the default reloader
    int32_t HardwareInUse;  // 1 while Direct3D 9 or 11 draws
    int32_t NoHardwareRequest;  // 1 = software drawing asked for before start-up
    int32_t BackBufferWidth, BackBufferHeight;
    int32_t SubtractBlend;
    int32_t RenderTargetCount;
    int32_t MaxSquareTexture;
    int32_t MaxTextureWidth, MaxTextureHeight;
    int32_t MaxPrimitives, MaxVertexIndex;
    int32_t ShadersUsable;
    int32_t IntegerPixelCentres;
    int32_t PowerOfTwoTextures;  // the device reports power-of-two sizes
    // ... but takes other sizes under conditions (one level, clamped): the
    // graphs' textures are then cut to their own sizes.
    int32_t NonPowerOfTwoAllowed;
    int32_t SquareTextures;  // textures must be square
    int32_t SeparateAlphaBlend;  // the device blends alpha with factors of its own
    // Three format words both hardware back ends set at device set-up (1, 0,
    // 1 on Direct3D 9); no part of the library reads them.
    int32_t FormatFlags[3];
    // 1 where the back end copies a movie decoder's surface into the graph
    // on the device (a drawable graph), instead of uploading each frame.
    int32_t MovieSurfaceCopy;
    int32_t StateChanged;
    int32_t DrawCallsLastFrame;
    int32_t DrawCallCounter;
    int64_t LastFlipTime, PreviousFlipTime;
    int32_t WindowPainted;  // a paint happened since the back end last looked
    int32_t FlipFromSystemCount;
    char16_t ApiName[GRAPHICS_NAME_BYTES / 2];  // "DirectX 11", ...
    char16_t DeviceName[GRAPHICS_NAME_BYTES / 2];  // the adapter's own description
    char16_t DriverName[GRAPHICS_NAME_BYTES / 2];  // the adapter's driver file (Direct3D 9)
    SCREEN_SETTINGS Screen;
    DRAW_SETTINGS Draw;
    LIGHT_TABLE Lights;
    MASK_STATE Mask;
    USER_SHADER_SETTINGS UserShaders;
};
extern GRAPHICS_STATE GraphicsState;

// The vertical-blank pacing (TvGraphicsVSync.cpp) of the software present and
// of Direct3D 9, around the platform's blocking wait: the period measured at
// device set-up (-1 while unknown), and the wait that sleeps until shortly
// before the expected blank. Its arithmetic apart: the period from a run of
// measured blank intervals (-1 when it never settles), and how long after
// the last blank a wait sleeps before blocking on the next.
// The object made for the waits, each step logged: 0, or -1 (none made).
int Graphics_DDraw_CreateForVSync();
void Graphics_DDraw_MeasureVSyncPeriod();
void Graphics_DDraw_WaitVSync();
int64_t Graphics_DDraw_GetVSyncPeriod();
int64_t Graphics_DDraw_PeriodFromIntervals(const int64_t* intervals, int count, int64_t oneMillisecond);
int64_t Graphics_DDraw_WaitThreshold(int64_t period, int64_t oneMillisecond);

// Textures must have power-of-two sizes: the device says so and allows no
// other sizes even under conditions.
inline bool Graphics_TexturesMustBePowerOfTwo() {
    return GraphicsState.PowerOfTwoTextures && !GraphicsState.NonPowerOfTwoAllowed;
}

// A window with a tool bar: a picture of `height` rows that the window
// keeps at a fixed size sits at the bottom of the client area (the tool bar
// above it); otherwise it starts just below the tool bar. Without a tool bar
// `top` and `bottom` stay as they are.
inline void Graphics_PlaceBelowToolBar(int toolBarHeight, int clientHeight, bool fixedSize, int height, int32_t* top,
                                       int32_t* bottom) {
    if (toolBarHeight <= 0) return;
    *top = fixedSize ? clientHeight - height : toolBarHeight;
    *bottom = *top + height;
}

// ---------------------------------------------------------------------------
// The back-end table: one per back end. The selector picks the table; an
// empty entry gives the fixed result (0, or nothing for the two that return
// nothing).

struct GRAPHICS_BACKEND {
    // Start, end and present.
    int (*Startup)();
    int (*AfterStartUp)();
    int (*ShutdownDevice)();
    int (*InitDeviceState)();
    int (*GetShaderModelLevel)();
    int (*SelectAsRenderer)(int flag);
    int (*PresentFrame)();
    int (*RestoreOrChangeDevice)(int modeChange, int width, int height, int colorBits, int refreshRate);
    int (*ReleaseDeviceResources)();
    int (*CheckDeviceOnActivate)();
    // True full screen on activation (1) and deactivation (0).
    int (*SetFullscreenState)(int state);
    int (*ReleaseIdleWorkTextures)();
    int (*SetDialogBoxMode)(int flag);
    int (*DeviceSetDialogBoxMode)(int flag);
    // Device queries and textures.
    int (*IsDeviceReady)();
    int (*ClearDrawScreen)(const int32_t* rect);
    int (*CreateGraphTexture)(GRAPH_SHARED_IMAGE* image, void* asyncData);
    int (*ReleaseGraphTexture)(GRAPH_SHARED_IMAGE* image);
    int (*FillGraph)(GRAPH_HANDLE* graph, int red, int green, int blue, int alpha, void* asyncData);
    int (*CopyScreenRectToGraph)(GRAPH_HANDLE* destination, GRAPH_HANDLE* source, int screen, int surface, int mip,
                                 int sourceWidth, int sourceHeight, int left, int top, int right, int bottom,
                                 int destX, int destY);
    uint32_t (*GetPixel)(int x, int y);
    int (*LockScreen)(const int32_t* rect, BASEIMAGE* image, int screen, GRAPH_HANDLE* graph, int surface, int mip,
                      int first, int second);
    int (*UnlockScreen)();
    int (*ReleaseWorkTextures)();
    int (*MovieFrameHook)(void* movie, GRAPH_HANDLE* graph);
    int (*CheckDrawScreenGraph)(int screen, GRAPH_HANDLE* graph);
    int (*BltImageToGraph)(GRAPH_SHARED_IMAGE* image, int kind, int* decode, int alphaKind, int* decodeAlpha);
    int (*BltImageToTexturePieces)(const int32_t* source, int x, int y, int graph, const BASEIMAGE* image,
                                   const BASEIMAGE* alpha, int blendImage, int transparency, int wholeImage,
                                   void* asyncData);
    // Vertex batch, buffers and shaders.
    int (*FlushVertexBatch)(int fromOtherThread);
    // Re-sends the whole cached state and the last draw preparation (after
    // a present).
    int (*ReissueLastDraw)();
    int (*UpdateVertexBuffer)(GRAPHICS_BUFFER_HANDLE* buffer, int first, const void* data, int count);
    int (*UpdateIndexBuffer)(GRAPHICS_BUFFER_HANDLE* buffer, int first, const void* data, int count);
    int (*ReleaseVertexOrIndexBuffer)(GRAPHICS_BUFFER_HANDLE* buffer);
    int (*CreateShader)(SHADER_HANDLE* shader, int kind, const void* byteCode, int bytes, int freeSource,
                        void* asyncData);
    int (*ReleaseShader)(SHADER_HANDLE* shader);
    int (*ReleaseConstantBuffer)(SHADER_CONSTANT_BUFFER_HANDLE* buffer);
    int (*RefreshShaderUse)();
    void (*UpdateShadowMapConstants)();
    void (*UpdateShadowMapMatrices)();
    int (*ReleaseShadowMap)(SHADOWMAP_HANDLE* shadowMap);
    // Draw state.
    int (*SetAddColor)(int red, int green, int blue);
    int (*ApplyBlendColor)();
    int (*SetDrawArea)();
    int (*SetDrawMode)(int mode);
    int (*SetMaxAnisotropy)(int maximum);
    int (*SetUVAddressing)(int u, int v, int stage);
    int (*UpdateAlphaTargetFlag)();
    int (*SetFogColor)(uint32_t color);
    int (*EnableFog)(int flag);
    int (*SetFogMode)(int mode);
    int (*SetFogStartEnd)(float start, float end);
    int (*GetCachedFogEnable)();
    int (*SetCachedFogEnable)(int flag);
    int (*SetLightingEnable)(int flag);
    int (*SetLightEnable)(int index, int flag);
    int (*SetLightParams)(int index, const LIGHT_DESC* light);
    // Matrices.
    int (*ApplyViewMatrix)(const Matrix4F* matrix);
    int (*ApplyWorldMatrix)(const Matrix4F* matrix);
    int (*SetViewMatrix)(const Matrix4F* matrix);
    int (*SetWorldMatrix)(const Matrix4F* matrix);
    int (*SetProjectionMatrix)(const Matrix4F* matrix);
    int (*SetTextureTransform)(int use, const Matrix4F* matrix, int stage);
    // Draw screens and render targets.
    int (*BeforeSetDrawScreen)(int screen, int oldSurface, int oldMip, GRAPH_HANDLE* newGraph,
                               GRAPH_HANDLE* oldGraph, void* reserved, SHADOWMAP_HANDLE* oldShadowMap);
    int (*AfterSetDrawScreen)(int screen);
    int (*SetRenderTarget)(int index, int graph, int surface, int mip);
    int (*BindDrawScreenDepth)();
    int (*UpdateWindowOutput)();
    // Drawing.
    int (*DrawImage)(int x, int y, float xf, float yf, GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph,
                     int transparency, int integerFlag);
    int (*DrawImageStretch)(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                            GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph, int transparency, int integerFlag);
    int (*DrawImageQuad)(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                         GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph, int transparency, int flag);
    int (*DrawImageRotate)(int x, int y, float xf, float yf, double scale, double angle, GRAPH_HANDLE* graph,
                           GRAPH_HANDLE* blendGraph, int transparency, int turnX, int turnY, int flag);
    int (*DrawImageRotateFast)(int x, int y, float xf, float yf, float scale, float angle, GRAPH_HANDLE* graph,
                               GRAPH_HANDLE* blendGraph, int transparency, int turnX, int turnY, int flag);
    int (*DrawImageQuadList)(const GRAPH_QUAD_LIST* list, GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph);
    int (*DrawFilledQuad)(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                          uint32_t color, int fill);
    int (*DrawFilledRect)(int x1, int y1, int x2, int y2, uint32_t color);
    int (*DrawRectOutline)(int x1, int y1, int x2, int y2, uint32_t color);
    int (*DrawLine)(int x1, int y1, int x2, int y2, uint32_t color);
    int (*DrawCircle)(int x, int y, int radius, uint32_t color, int fill, int rightShift, int lowerShift);
    int (*DrawCircleThick)(int x, int y, int radius, uint32_t color, int thickness);
    int (*DrawOval)(int x, int y, int radiusX, int radiusY, uint32_t color, int fill, int rightShift,
                    int lowerShift);
    int (*DrawOvalThick)(int x, int y, int radiusX, int radiusY, uint32_t color, int thickness);
    int (*DrawTriangle)(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill);
    int (*DrawPrimitive2D)(const VERTEX_2D* vertices, int count, int primitiveType, GRAPH_HANDLE* graph,
                           int transparency, int a, int b, int c, int d);
    int (*SelectBlendGraph)(GRAPH_HANDLE* graph, int type, const int* params);
    // The mask screen.
    int (*MaskCreateScreen)();
    int (*MaskCreateScreenStep2)(int width, int height);
    int (*MaskCreateScreenStep3)(int oldWidth, int oldHeight);
    int (*MaskBeginDraw)(const int32_t* rect);
    int (*MaskEndDraw)(const int32_t* rect);
    int (*MaskFillScreen)(int flag);
    int (*MaskSetUseScreen)();
    int (*MaskUpdateTexture)(const int32_t* rect);
    int (*MaskReleaseScreen)();
    // The back end's model and filter tables (TvModelBackend.h,
    // TvGraphFilter.h), offered with the rest of its record; null: models
    // send nothing and filters take the processor's path.
    const MODEL_BACKEND* Models;
    const FILTER_HW_TABLE* Filters;
};

// The table of the selector's back end.
const GRAPHICS_BACKEND* Graphics_GetBackend();

// The table a selector value picks: the software table for
// GRAPHICS_API_SOFTWARE and any value that is no hardware selector; for a
// hardware selector the table its slot holds (the platform's, at first), or
// an empty one where the platform offers none.
const GRAPHICS_BACKEND* Graphics_GetBackendTable(int api);
// Puts a table into a hardware selector's slot (null: none offered) and gives
// back the table the slot held; tests record what reaches a back end this
// way. Any other value changes nothing and gives null.
const GRAPHICS_BACKEND* Graphics_SetBackendTable(int api, const GRAPHICS_BACKEND* table);

// The software table's draws, in the table's arguments (TvGraphicsDraw.cpp,
// TvGraphicsShape.cpp), and the steps beside them.
int Graphics_Sw_DrawImage(int x, int y, float xf, float yf, GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph,
                          int transparency, int integerFlag);
int Graphics_Sw_DrawImageStretch(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                 GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph, int transparency, int integerFlag);
int Graphics_Sw_DrawImageQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                              GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph, int transparency, int flag);
int Graphics_Sw_DrawImageRotate(int x, int y, float xf, float yf, double scale, double angle, GRAPH_HANDLE* graph,
                                GRAPH_HANDLE* blendGraph, int transparency, int turnX, int turnY, int flag);
int Graphics_Sw_DrawImageRotateFast(int x, int y, float xf, float yf, float scale, float angle, GRAPH_HANDLE* graph,
                                    GRAPH_HANDLE* blendGraph, int transparency, int turnX, int turnY, int flag);
int Graphics_Sw_DrawFilledQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                               uint32_t color, int fill);
int Graphics_Sw_DrawFilledRect(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_Sw_DrawRectOutline(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_Sw_DrawLine(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_Sw_DrawCircle(int x, int y, int radius, uint32_t color, int fill, int rightShift, int lowerShift);
int Graphics_Sw_DrawCircleThick(int x, int y, int radius, uint32_t color, int thickness);
int Graphics_Sw_DrawOval(int x, int y, int radiusX, int radiusY, uint32_t color, int fill, int rightOffset,
                         int lowerOffset);
int Graphics_Sw_DrawOvalThick(int x, int y, int radiusX, int radiusY, uint32_t color, int thickness);
int Graphics_Sw_DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill);
int Graphics_Sw_DrawImageTriangle(const int32_t* corners, GRAPH_HANDLE* graph, int transparency);
// The tiled draw the front end composes itself on the processor.
int Graphics_Sw_DrawImageRotateTiled(int x1, int y1, int x2, int y2, float offsetX, float offsetY, double scale,
                                     double angle, GRAPH_HANDLE* graph, int transparency);

// What every back end does after the draw screen changed: the front screen
// shows draws without a flip, so a window timer presents it every 32 ms
// while it stays the draw screen.
void Graphics_StartFrontScreenRefresh(int screen);

// The software table's entries.
int Graphics_Sw_PresentFrame();
int Graphics_Sw_AfterSetDrawScreen(int screen);
int Graphics_Sw_ShutdownDevice();
int Graphics_Sw_RestoreOrChangeDevice(int modeChange, int width, int height, int colorBits, int refreshRate);

// ---------------------------------------------------------------------------
// The back-end dispatchers: one-line calls through the selector's table.

int Graphics_Hw_AfterStartUp();
int Graphics_Hw_InitDeviceState();
int Graphics_Hw_GetShaderModelLevel();
int Graphics_Hw_IsDeviceReady();
int Graphics_Hw_ClearDrawScreen(const int32_t* rect);
int Graphics_Hw_CreateGraphTexture(GRAPH_SHARED_IMAGE* image, void* asyncData);
int Graphics_Hw_ReleaseGraphTexture(GRAPH_SHARED_IMAGE* image);
int Graphics_Hw_FillGraph(GRAPH_HANDLE* graph, int red, int green, int blue, int alpha, void* asyncData);
int Graphics_Hw_CopyScreenRectToGraph(GRAPH_HANDLE* destination, GRAPH_HANDLE* source, int screen, int surface,
                                      int mip, int sourceWidth, int sourceHeight, int left, int top, int right,
                                      int bottom, int destX, int destY);
uint32_t Graphics_Hw_GetPixel(int x, int y);
int Graphics_Hw_LockScreen(const int32_t* rect, BASEIMAGE* image, int screen, GRAPH_HANDLE* graph, int surface,
                           int mip, int first, int second);
int Graphics_Hw_UnlockScreen();
int Graphics_Hw_ReleaseWorkTextures();
int Graphics_Hw_MovieFrameHook(void* movie, GRAPH_HANDLE* graph);
int Graphics_Hw_CheckDrawScreenGraph(int screen, GRAPH_HANDLE* graph);
int Graphics_Hw_BltImageToGraph(GRAPH_SHARED_IMAGE* image, int kind, int* decode, int alphaKind, int* decodeAlpha);
int Graphics_Hw_BltImageToTexturePieces(const int32_t* source, int x, int y, int graph, const BASEIMAGE* image,
                                        const BASEIMAGE* alpha, int blendImage, int transparency, int wholeImage,
                                        void* asyncData);
int Graphics_Hw_FlushVertexBatch(int fromOtherThread);
int Graphics_Hw_ReissueLastDraw();
int Graphics_Hw_UpdateVertexBuffer(GRAPHICS_BUFFER_HANDLE* buffer, int first, const void* data, int count);
int Graphics_Hw_UpdateIndexBuffer(GRAPHICS_BUFFER_HANDLE* buffer, int first, const void* data, int count);
int Graphics_Hw_ReleaseVertexOrIndexBuffer(GRAPHICS_BUFFER_HANDLE* buffer);
int Graphics_Hw_CreateShader(SHADER_HANDLE* shader, int kind, const void* byteCode, int bytes, int freeSource,
                             void* asyncData);
int Graphics_Hw_ReleaseShader(SHADER_HANDLE* shader);
int Graphics_Hw_ReleaseConstantBuffer(SHADER_CONSTANT_BUFFER_HANDLE* buffer);
int Graphics_Hw_RefreshShaderUse();
void Graphics_Hw_UpdateShadowMapConstants();
void Graphics_Hw_UpdateShadowMapMatrices();
int Graphics_Hw_ReleaseShadowMap(SHADOWMAP_HANDLE* shadowMap);
int Graphics_Hw_SetAddColor(int red, int green, int blue);
int Graphics_Hw_ApplyBlendColor();
int Graphics_Hw_SetDrawArea();
int Graphics_Hw_SetDrawMode(int mode);
int Graphics_Hw_SetMaxAnisotropy(int maximum);
int Graphics_Hw_SetUVAddressing(int u, int v, int stage);
int Graphics_Hw_UpdateAlphaTargetFlag();
int Graphics_Hw_SetFogColor(uint32_t color);
int Graphics_Hw_EnableFog(int flag);
int Graphics_Hw_SetFogMode(int mode);
int Graphics_Hw_SetFogStartEnd(float start, float end);
int Graphics_Hw_GetCachedFogEnable();
int Graphics_Hw_SetCachedFogEnable(int flag);
int Graphics_Hw_SetLightingEnable(int flag);
int Graphics_Hw_SetLightEnable(int index, int flag);
int Graphics_Hw_SetLightParams(int index, const LIGHT_DESC* light);
int Graphics_Hw_ApplyViewMatrix(const Matrix4F* matrix);
int Graphics_Hw_ApplyWorldMatrix(const Matrix4F* matrix);
int Graphics_Hw_SetViewMatrix(const Matrix4F* matrix);
int Graphics_Hw_SetWorldMatrix(const Matrix4F* matrix);
int Graphics_Hw_SetProjectionMatrix(const Matrix4F* matrix);
int Graphics_Hw_SetTextureTransform(int use, const Matrix4F* matrix, int stage);
int Graphics_Hw_BeforeSetDrawScreen(int screen, int oldSurface, int oldMip, GRAPH_HANDLE* newGraph,
                                    GRAPH_HANDLE* oldGraph, void* reserved, SHADOWMAP_HANDLE* oldShadowMap);
int Graphics_Hw_AfterSetDrawScreen(int screen);
int Graphics_Hw_SetRenderTarget(int index, int graph, int surface, int mip);
int Graphics_Hw_BindDrawScreenDepth();
int Graphics_Hw_UpdateWindowOutput();
int Graphics_Hw_DrawImageQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                              GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph, int transparency, int flag);
int Graphics_Hw_DrawImageRotate(int x, int y, float xf, float yf, double scale, double angle, GRAPH_HANDLE* graph,
                                GRAPH_HANDLE* blendGraph, int transparency, int turnX, int turnY, int flag);
int Graphics_Hw_DrawImageQuadList(const GRAPH_QUAD_LIST* list, GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph);
int Graphics_Hw_DrawFilledRect(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_Hw_DrawPrimitive2D(const VERTEX_2D* vertices, int count, int primitiveType, GRAPH_HANDLE* graph,
                                int transparency, int a, int b, int c, int d);
int Graphics_Hw_SelectBlendGraph(GRAPH_HANDLE* graph, int type, const int* params);
int Graphics_Win_RestoreOrChangeDevice(int modeChange, int width, int height, int colorBits, int refreshRate);
int Graphics_Hw_ReleaseDeviceResources();
int Graphics_Hw_CheckDeviceOnActivate();
int Graphics_Hw_SetFullscreenState(int state);
int Graphics_Hw_ReleaseIdleWorkTextures();
int Graphics_Hw_SetDialogBoxMode(int flag);
int Mask_Hw_CreateScreen();
int Mask_Hw_CreateScreenStep2(int width, int height);
int Mask_Hw_CreateScreenStep3(int oldWidth, int oldHeight);
int Mask_Hw_BeginMaskedDraw(const int32_t* rect);
int Mask_Hw_EndMaskedDraw(const int32_t* rect);
int Mask_Hw_FillMaskScreen(int flag);
int Mask_Hw_SetUseMaskScreen();
int Mask_Hw_UpdateMaskTexture(const int32_t* rect);
int Mask_Hw_ReleaseScreen();

// The graphics system's own lock: loader threads make device objects too,
// and the back ends' shared lists (the Direct3D 11 constant buffers) change
// only under it. Made on first use, never deleted.
struct LOCK_RECORD;
LOCK_RECORD* Graphics_GetLock();
// Holds the graphics lock for its scope (the taker's source and line are
// kept with the lock).
class GraphicsLockGuard {
public:
    GraphicsLockGuard(const char* file, int line);
    ~GraphicsLockGuard();
    GraphicsLockGuard(const GraphicsLockGuard&) = delete;
    GraphicsLockGuard& operator=(const GraphicsLockGuard&) = delete;
};

}  // namespace Tovix
