// The library's own graphics record and the back-end tables. Every device
// call of the front end goes through a Graphics_Hw_ or Mask_Hw_ dispatcher
// (TvGraphics.h) to the table the graphics back-end selector picks. The
// software table is portable (TvGraphicsBackend.cpp); each hardware back end
// fills its own table in its own file and the platform offers it
// (GraphicsPlatform_GetBackend, TvPlatform.h). The game reaches neither the
// record nor the tables: only the public functions of TvGraphics.h.
#pragma once
#include "TvGraphics.h"

namespace Tovix {

// ---------------------------------------------------------------------------
// The graphics record.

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
    int32_t PowerOfTwoTextures;  // textures must have power-of-two sizes
    int32_t SquareTextures;  // textures must be square
    // 1 where the back end copies a movie decoder's surface into the graph
    // on the device (a drawable graph), instead of uploading each frame.
    int32_t MovieSurfaceCopy;
    int32_t StateChanged;
    int32_t DrawCallsLastFrame;
    int32_t DrawCallCounter;
    int64_t LastFlipTime, PreviousFlipTime;
    int32_t WindowPainted;  // a paint happened since the back end last looked
    int32_t FlipFromSystemCount;
    SCREEN_SETTINGS Screen;
    DRAW_SETTINGS Draw;
    LIGHT_TABLE Lights;
    MASK_STATE Mask;
    USER_SHADER_SETTINGS UserShaders;
};
extern GRAPHICS_STATE GraphicsState;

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

// The software table's entries.
int Graphics_Sw_PresentFrame();
int Graphics_Sw_AfterSetDrawScreen(int screen);
int Graphics_Sw_ShutdownDevice();
int Graphics_Sw_RestoreOrChangeDevice(int modeChange, int width, int height, int colorBits, int refreshRate);

}  // namespace Tovix
