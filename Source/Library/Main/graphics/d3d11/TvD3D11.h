// The Direct3D 11 back end: device start-up, output windows and present,
// graph textures, copies and read-back. Portable over the call layer
// (TvD3D11Api.h); the Windows back-end table (Windows/TvGraphicsD3D11.cpp)
// hands the front end's dispatch to these functions.
//
// A name ending in _PF ("platform function") is the Direct3D 11 form of an
// operation whose front end is the portable graphics code: the front end
// reaches it only through the back-end table entry it is bound to
// (Graphics_D3D11_MakeBackendTable below) or, for the start, through the
// platform's list of starts, never by name; tests call it by name to drive
// the device. The table binds some of the back end's inner steps as well,
// which carry no suffix.
#pragma once
#include "TvD3D11Api.h"
#include "TvD3D11Target.h"
#include "TvGraphicsBackend.h"
#include "TvModelBackend.h"
#include "TvWindow.h"

namespace Tovix {

constexpr int D3D11_TEXTURE_FORMAT_ROWS = 51;
constexpr int D3D11_MAX_ADAPTERS = 16;
constexpr int D3D11_MAX_ADAPTER_OUTPUTS = 32;
constexpr int D3D11_OUTPUT_WINDOW_COUNT = 256;
constexpr int D3D11_DEPTH_KINDS = 3;  // 16, 24 and 32 bits
constexpr int D3D11_RENDER_TARGET_LIMIT = 8;
constexpr int D3D11_MAX_TEXTURE_SIZE = 16384;
constexpr uint32_t D3D11_SWAP_CHAIN_BUFFERS = 2;
constexpr uint32_t D3D11_SWAP_CHAIN_USAGE = 0x30;  // shader input and render-target output
constexpr uint32_t D3D11_SWAP_CHAIN_ALLOW_MODE_SWITCH = 2;
constexpr uint32_t D3D11_WINDOW_ASSOCIATION_FLAGS = 3;  // no window changes, no Alt+Enter

// Rows of the texture format table the back end names.
enum : int {
    D3D11_ROW_DXT1 = 12,
    D3D11_ROW_DXT3 = 14,
    D3D11_ROW_DXT5 = 16,
    D3D11_ROW_BC7 = 17,
    D3D11_ROW_BC7_SRGB = 18,
    D3D11_ROW_DRAWABLE_16 = 35,
    D3D11_ROW_DRAWABLE_32 = 36,
    D3D11_ROW_SCREEN_DEPTH = 49,
    D3D11_ROW_MASK = 50,
};

struct D3D11_ADAPTER_INFO {
    D3D11_ADAPTER_DESC_ Desc;
    int32_t OutputCount;
    D3D11_OUTPUT_DESC_ Outputs[D3D11_MAX_ADAPTER_OUTPUTS];
};

struct D3D11_ADAPTER_TABLE {
    int32_t Enumerated;
    int32_t Count;
    D3D11_ADAPTER_INFO Adapters[D3D11_MAX_ADAPTERS];
};

struct D3D11_DEPTH_FORMAT {
    uint32_t Texture, ShaderView, DepthView;
};

struct D3D11_OUTPUT_WINDOW {
    int32_t Used;
    void* Window;
    int32_t MainTarget;
    int32_t FullScreen;
    D3D11_SWAP_CHAIN* SwapChain;
    D3D11_SWAP_CHAIN_DESC_ SwapChainDesc;
    D3D11_OUTPUT* Output;
    D3D11_OUTPUT1* OutputView;
    D3D11_TEXTURE2D* BackBuffer;
    D3D11_TEX2D_DESC BackBufferDesc;
    D3D11_SRV* BackBufferShaderView;
    D3D11_RTV* BackBufferRenderView;
};

struct D3D11_MAIN_SCREEN {
    int32_t PresentWindow;  // always 0
    int32_t FullScreenState;
    int32_t SubWidth, SubHeight;
    D3D11_TEXTURE2D* SubTexture;
    D3D11_RTV* SubRenderView;
    D3D11_SRV* SubShaderView;
    D3D11_TEXTURE2D* DepthTexture;
    D3D11_DSV* DepthView;
    int32_t DepthWidth, DepthHeight, DepthBits;
    D3D11_TEXTURE3D* VolumeTexture;  // colour to the same hue at full brightness
    D3D11_SRV* VolumeView;
};

struct D3D11_BACKEND_STATE {
    uint32_t FeatureLevel;
    int32_t AdapterIndex;  // kept across device re-creations
    uint32_t ScreenFormat;
    uint32_t TextureFormats[D3D11_TEXTURE_FORMAT_ROWS];
    D3D11_DEPTH_FORMAT DepthFormats[D3D11_DEPTH_KINDS];
    D3D11_ADAPTER_TABLE AdapterTable;
    D3D11_OUTPUT_WINDOW Windows[D3D11_OUTPUT_WINDOW_COUNT];
    int32_t WindowCount;
    D3D11_MAIN_SCREEN Main;
    D3D11_TEXTURE2D* ReadBackTexture;  // the staging texture of the current lock
    int32_t PresentFailureLogged;  // a failing present is reported once, not every frame
    int32_t MissingBackBufferLogged;
    int32_t SampleCount, SampleQuality;  // of the main screen
    int32_t HardwareReady;
};
extern D3D11_BACKEND_STATE D3D11State;

// The objects of one texture piece (the back-end slots of its record).
struct D3D11_GRAPH_TEXTURE {
    D3D11_TEXTURE2D* MultiSampleTexture;
    D3D11_TEXTURE2D* Texture;
    D3D11_SRV* ShaderView;
    D3D11_RTV** RenderViews;
    D3D11_TEXTURE2D* DepthTexture;
    D3D11_DSV** DepthViews;
    D3D11_SRV* DepthShaderView;
};
static_assert(sizeof(D3D11_GRAPH_TEXTURE) <= GRAPH_BACKEND_TEXTURE_SLOTS * sizeof(void*),
              "a piece's back-end slots hold its objects");

// Start-up and the device.
int Graphics_D3D11_Startup_PF();
int Graphics_D3D11_Startup();
int Graphics_D3D11_SetupAfterStartup();
int Graphics_D3D11_Device_Setup();
int Graphics_D3D11_EnumAdapters();
int D3D11Api_CreateDevice();
int Graphics_D3D11_MainDepthBuffer_Setup();
int Graphics_D3D11_ReleaseDeviceObjects();
int Graphics_D3D11_IsDeviceReady();
// The shader level the device's feature level gives (200, 400 or 500; 0
// without a device or at a level this back end does not know).
int Graphics_D3D11_GetShaderModelLevel();
// Restore: every handle's device objects go with the device and come back
// (empty) with the new one.
int Graphics_D3D11_ReleaseAllHandleObjects();
int Graphics_D3D11_HandleBuffers_Recreate();
int Graphics_D3D11_ReleaseDeviceResources();
int Graphics_D3D11_RestoreOrChangeMode(int modeChange, int width, int height, int colorBits, int refreshRate);
const PIXEL_FORMAT* Graphics_D3D11_GetDXGIFormatPixelFormat(uint32_t format);
// The rows of the texture format table, probed on the current device.
int Graphics_D3D11_SetupTextureFormats();
int Graphics_D3D11_SetupDepthFormats();
const char16_t* Graphics_D3D11_FormatName(uint32_t format);
// Which adapter shows the window (desktop coordinates): one that contains it,
// else the one whose attached outputs together overlap it most, else the
// previous choice.
int Graphics_D3D11_ChooseAdapter(const D3D11_ADAPTER_TABLE* table, const WINDOW_RECT& window, int previous);

// Output windows and present.
int Graphics_D3D11_OutputWindow_Add(void* window, int mainTarget);
int Graphics_D3D11_OutputWindow_CreateSwapChain(int index);
int Graphics_D3D11_OutputWindow_BindBackBuffer(int index);
int Graphics_D3D11_OutputWindow_FreeBackBuffer(int index);
int Graphics_D3D11_OutputWindow_Resize(int index, int width, int height);
int Graphics_D3D11_OutputWindow_Remove(void* window, int index);
int Graphics_D3D11_OutputWindow_Rebuild(int index);
int Graphics_D3D11_SetFullscreenState(int state);
int Graphics_D3D11_SubBackBuffer_Setup();
int Graphics_D3D11_SubBackBuffer_Release();
int Graphics_D3D11_SubBackBuffer_SetupIfFullScreen();
int Graphics_D3D11_PresentFrame();
// Where the sub back buffer lands in a back buffer of the given size:
// source and destination rectangles (left, top, right, bottom).
void Graphics_D3D11_PresentRects(int backWidth, int backHeight, int32_t* source, int32_t* destination);

// Graph textures, copies and read-back.
// Copies the source rectangle of one texture onto the destination rectangle
// of another (null rectangles: the whole texture), stretching as needed.
int Graphics_D3D11_CopyRect(D3D11_TEXTURE2D* destination, D3D11_RTV* destinationView, D3D11_TEXTURE2D* source,
                            D3D11_SRV* sourceView, const int32_t* sourceRect, const int32_t* destinationRect,
                            int bilinear);
int Graphics_D3D11_GraphTexture_Create(GRAPH_SHARED_IMAGE* image, void* asyncData);
int Graphics_D3D11_GraphTexture_ReleaseViews(GRAPH_SHARED_IMAGE* image);
// The upload buffer of the main thread made at least `bytes` long; 0 or -1.
int Graphics_D3D11_Texture_SetupCommonBuffer(size_t bytes);
int Graphics_D3D11_Texture_ReleaseCommonBuffer();
int Graphics_D3D11_BltImageToTexture_PF(const int32_t* source, int x, int y, int graph, const BASEIMAGE* image,
                                        const BASEIMAGE* alpha, int blendImage, int transparency, int wholeImage,
                                        void* asyncData);
int Graphics_D3D11_IsFormatConverted(GRAPH_SHARED_IMAGE* image, int kind, int* convert, int alphaKind,
                                     int* convertAlpha);
// What a multisampled tile drew into one subresource goes into the texture
// that shaders read; a tile without samples has nothing to resolve.
int Graphics_D3D11_Texture_ResolveMultisample(D3D11_GRAPH_TEXTURE* tile, uint32_t subresource, uint32_t format);
int Graphics_D3D11_ClearDrawScreens(const int32_t* rect);
int Graphics_D3D11_GraphTexture_Clear(GRAPH_HANDLE* graph, int red, int green, int blue, int alpha, void* asyncData);
int Graphics_D3D11_GraphTexture_CopyRect(GRAPH_HANDLE* destination, GRAPH_HANDLE* source, int screen, int surface,
                                         int mip, int sourceWidth, int sourceHeight, int left, int top, int right,
                                         int bottom, int x, int y);
int Graphics_D3D11_MapTextureForRead(D3D11_TEXTURE2D* texture, int slice, int mip, const int32_t* rect,
                                     BASEIMAGE* image);
int Graphics_D3D11_LockDrawScreen_PF(const int32_t* rect, BASEIMAGE* image, int screen, GRAPH_HANDLE* graph,
                                     int slice, int mip, int piece, int unused);
int Graphics_D3D11_UnlockDrawScreen_PF();
uint32_t Graphics_D3D11_ReadPixel_PF(int x, int y);
int Graphics_D3D11_FullBrightVolumeTexture_Create();
int Graphics_D3D11_FullBrightVolumeTexture_Release();

// The state-object caches: their sizes and the entry of a description; -1
// where a sampler description has no entry (it then gets its own object).
constexpr int D3D11_SAMPLER_FILTERS = 18;
constexpr int D3D11_SAMPLER_CACHE_SIZE = 11664;
constexpr int D3D11_RASTERIZER_CACHE_SIZE = 64;
constexpr int D3D11_DEPTH_STENCIL_CACHE_SIZE = 36;
constexpr int D3D11_BLEND_CACHE_SIZE = 66;
int Graphics_D3D11_SamplerFilterNumber(uint32_t filter);
int Graphics_D3D11_SamplerCacheIndex(uint32_t filter, uint32_t addressU, uint32_t addressV, uint32_t addressW,
                                     uint32_t anisotropy);
int Graphics_D3D11_RasterizerCacheIndex(int depthClip, int cullMode, int fillMode, int multisample);
int Graphics_D3D11_DepthStencilCacheIndex(int depthEnable, int depthWriteAll, int depthFunction);
int Graphics_D3D11_BlendCacheIndex(int blendMode, int keepDestinationAlpha);

// The draw path's entries (TvD3D11Pipeline.h).
int Graphics_D3D11_InitDeviceState();
int Graphics_D3D11_FlushVertexBatch_PF(int fromOtherThread);
// After a present: the whole cached state again, and the draw preparation
// with no flags, so that the next draw prepares itself whole.
int Graphics_D3D11_ReissueDrawPreparation();
int Graphics_D3D11_SetAddColor_PF(int red, int green, int blue);
// The front end's brightness or blend parameter changed: the batch's vertex
// colour follows at once.
int Graphics_D3D11_RefreshDiffuseColor_PF();
int Graphics_D3D11_ApplyDrawArea_PF();
int Graphics_D3D11_RefreshDrawAreaMatrix_PF(const Matrix4F* notRead);
int Graphics_D3D11_SetFilterMode_PF(int mode);
int Graphics_D3D11_AfterDrawScreenChange_PF(int screen);
int Graphics_D3D11_DrawPlainGraph(int x, int y, float xf, float yf, GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph,
                                  int transparency, int integerDraw);
int Graphics_D3D11_DrawStretchedGraph(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                      GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph, int transparency,
                                      int integerDraw);
int Graphics_D3D11_DrawFilledQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                  uint32_t colour, int fill);
int Graphics_D3D11_Draw2D_FilledBox(int x1, int y1, int x2, int y2, uint32_t colour);
int Graphics_D3D11_Draw2D_BoxOutline(int x1, int y1, int x2, int y2, uint32_t colour);
int Graphics_D3D11_Draw2D_Line(int x1, int y1, int x2, int y2, uint32_t colour);
int Graphics_D3D11_Draw2D_Triangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t colour, int fill);
// The blend graph of the next draws (null: none) with its mix mode and
// values.
int Graphics_D3D11_SetBlendGraph(GRAPH_HANDLE* graph, int mixMode, const int* values);
int Graphics_D3D11_Draw2D_Circle(int cx, int cy, int radius, uint32_t colour, int fill, int rightShift,
                                 int lowerShift);
int Graphics_D3D11_Draw2D_Oval(int cx, int cy, int radiusX, int radiusY, uint32_t colour, int fill, int rightShift,
                               int lowerShift);
int Graphics_D3D11_Draw2D_ThickCircle(int cx, int cy, int radius, uint32_t colour, int thickness);
int Graphics_D3D11_Draw2D_ThickOval(int cx, int cy, int radiusX, int radiusY, uint32_t colour, int thickness);
int Graphics_D3D11_DrawRotatedGraph(int x, int y, float xf, float yf, double scale, double angle, GRAPH_HANDLE* graph,
                                    GRAPH_HANDLE* blendGraph, int transparency, int turnX, int turnY, int flag);
int Graphics_D3D11_DrawRotatedGraphFast(int x, int y, float xf, float yf, float scale, float angle,
                                        GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph, int transparency, int turnX,
                                        int turnY, int flag);
int Graphics_D3D11_DrawFourPointGraphF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                       GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph, int transparency, int flag);
// Whole-pixel points: a rectangle draws stretched, a blend-graph draw maps
// each corner by the triangle of the graph it lies in.
int Graphics_D3D11_DrawFourPointGraph(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                                      GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph, int transparency);

// The mask screen: its image texture and the work layer drawing goes into
// while masking is on.
int MaskScreen_D3D11_DetachForResize();
int MaskScreen_D3D11_CreateBuffers(int width, int height);
int MaskScreen_D3D11_FinishCreate(int oldWidth, int oldHeight);
int MaskScreen_D3D11_BeginDraw(const int32_t* rect);
int MaskScreen_D3D11_Composite(const int32_t* rect);
int MaskScreen_D3D11_Fill(int flag);
int MaskScreen_D3D11_ApplyUseFlag();
int MaskScreen_D3D11_UpdateImageTexture(const int32_t* rect);
int MaskScreen_D3D11_Release();

// The device objects of shader, constant-buffer and buffer handles.
int Graphics_D3D11_UserShader_Create_PF(SHADER_HANDLE* shader, int kind, const void* byteCode, int bytes,
                                        int freeSource, void* asyncData);
int Graphics_D3D11_UserShader_Release_PF(SHADER_HANDLE* shader);
// Around a new device: the shader object alone goes, and is made again
// from the byte code the handle keeps.
int Graphics_D3D11_UserShader_ReleaseObject(SHADER_HANDLE* shader);
int Graphics_D3D11_UserShader_Recreate(SHADER_HANDLE* shader);
int Graphics_D3D11_RecreateHandleBuffer(GRAPHICS_BUFFER_HANDLE* buffer, uint32_t bindFlag);
int Graphics_D3D11_ShaderConstantBuffer_Delete_PF(SHADER_CONSTANT_BUFFER_HANDLE* buffer);
int Graphics_D3D11_ReleaseHandleBuffer(GRAPHICS_BUFFER_HANDLE* buffer);
int Graphics_D3D11_UpdateBufferRange(GRAPHICS_BUFFER_HANDLE* buffer, int first, const void* data, int count);
int Graphics_D3D11_FlagShaderStateChanged();

// A caller's vertex list drawn at once, and a graph's quads in the batch.
int Graphics_D3D11_Draw2D_VertexList(const VERTEX_2D* vertices, int count, int topology, GRAPH_HANDLE* graph,
                                     int transparency, int, int, int, int);
int Graphics_D3D11_Draw2D_QuadList(const GRAPH_QUAD_LIST* list, GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph);

// Fog, lights, material and the 3D transforms in the common constants.
int Graphics_D3D11_Lighting_InitDefaults();
int Graphics_D3D11_Lighting_Resend();
int Graphics_D3D11_StateCache_UpdateLightColors();
int Graphics_D3D11_SetGlobalAmbient_PF(uint32_t colour);
// Red, green and blue / 255 into pixel-buffer floats 6, 7 and 10.
int Graphics_D3D11_SetFogColor_PF(uint32_t colour);
int Graphics_D3D11_SetFogEnable_PF(int flag);
int Graphics_D3D11_GetFogEnable_PF();
int Graphics_D3D11_SetFogMode_PF(int mode);
int Graphics_D3D11_SetFogStartEnd_PF(float start, float end);
int Graphics_D3D11_StateCache_SetLighting(int flag);
int Graphics_D3D11_EnableLight_PF(int index, int flag);
int Graphics_D3D11_SetLightParam_PF(int index, const LIGHT_DESC* light);
int Graphics_D3D11_StateCache_SetMaterialParam(const MATERIAL_PARAMS& material);
int Graphics_D3D11_StateCache_SetViewTransform(const Matrix4F* matrix);
// The view the vertex shaders read, alone: the lights stay where the last
// view put them (a model whose matrices carry the view reads identity here).
int Graphics_D3D11_StateCache_SetShaderView(const Matrix4F* matrix);
int Graphics_D3D11_StateCache_SetWorldTransform(const Matrix4F* matrix);
int Graphics_D3D11_SetViewTransform_PF(const Matrix4F* matrix);
int Graphics_D3D11_SetWorldTransform_PF(const Matrix4F* matrix);
int Graphics_D3D11_SetTexCoordMatrix_PF(int use, const Matrix4F* matrix, int stage);
int Graphics_D3D11_StateCache_GetLighting();
// The fog colour (0x00RRGGBB) where the 3D pixel shaders read it.
// The front end's U and V addressing of a sampler stage (-1: all).
int Graphics_D3D11_SetSamplerAddressUV_PF(int u, int v, int index);
int Graphics_D3D11_SetMaxAnisotropy_PF(int maximum);
// The front end's fog, add colour, lights, material and matrices to a new
// device (-1 without one).
int Graphics_D3D11_DrawSetting_ResetAll();
// The pixel shader object of a pixel-shader handle's record, or null.
D3D11_PIXEL_SHADER* Graphics_D3D11_Shader_PixelObject(const SHADER_HANDLE* shader);

// The back end's table of the graphics dispatch, with the device start-up
// as its start (the platform may put its own start in front of it).
constexpr GRAPHICS_BACKEND Graphics_D3D11_MakeBackendTable() {
    GRAPHICS_BACKEND table{};
    table.Startup = Graphics_D3D11_Startup;
    table.AfterStartUp = Graphics_D3D11_SetupAfterStartup;
    table.ShutdownDevice = Graphics_D3D11_ReleaseDeviceObjects;
    table.PresentFrame = Graphics_D3D11_PresentFrame;
    table.SetFullscreenState = Graphics_D3D11_SetFullscreenState;
    table.RestoreOrChangeDevice = Graphics_D3D11_RestoreOrChangeMode;
    table.ReleaseDeviceResources = Graphics_D3D11_ReleaseDeviceResources;
    table.IsDeviceReady = Graphics_D3D11_IsDeviceReady;
    table.ClearDrawScreen = Graphics_D3D11_ClearDrawScreens;
    table.CreateGraphTexture = Graphics_D3D11_GraphTexture_Create;
    table.ReleaseGraphTexture = Graphics_D3D11_GraphTexture_ReleaseViews;
    table.FillGraph = Graphics_D3D11_GraphTexture_Clear;
    table.CopyScreenRectToGraph = Graphics_D3D11_GraphTexture_CopyRect;
    table.GetPixel = Graphics_D3D11_ReadPixel_PF;
    table.LockScreen = Graphics_D3D11_LockDrawScreen_PF;
    table.UnlockScreen = Graphics_D3D11_UnlockDrawScreen_PF;
    table.BltImageToGraph = Graphics_D3D11_IsFormatConverted;
    table.BltImageToTexturePieces = Graphics_D3D11_BltImageToTexture_PF;
    table.InitDeviceState = Graphics_D3D11_InitDeviceState;
    table.GetShaderModelLevel = Graphics_D3D11_GetShaderModelLevel;
    table.FlushVertexBatch = Graphics_D3D11_FlushVertexBatch_PF;
    table.ReissueLastDraw = Graphics_D3D11_ReissueDrawPreparation;
    table.UpdateVertexBuffer = Graphics_D3D11_UpdateBufferRange;
    table.UpdateIndexBuffer = Graphics_D3D11_UpdateBufferRange;
    table.ReleaseVertexOrIndexBuffer = Graphics_D3D11_ReleaseHandleBuffer;
    table.CreateShader = Graphics_D3D11_UserShader_Create_PF;
    table.ReleaseShader = Graphics_D3D11_UserShader_Release_PF;
    table.ReleaseConstantBuffer = Graphics_D3D11_ShaderConstantBuffer_Delete_PF;
    table.RefreshShaderUse = Graphics_D3D11_FlagShaderStateChanged;
    table.UpdateShadowMapConstants = Graphics_D3D11_ShadowMap_WriteParams;
    table.UpdateShadowMapMatrices = Graphics_D3D11_ShadowMap_WriteMatrices;
    table.ReleaseShadowMap = Graphics_D3D11_ShadowMap_Release_PF;
    table.SetAddColor = Graphics_D3D11_SetAddColor_PF;
    table.ApplyBlendColor = Graphics_D3D11_RefreshDiffuseColor_PF;
    table.SetDrawArea = Graphics_D3D11_ApplyDrawArea_PF;
    table.SetDrawMode = Graphics_D3D11_SetFilterMode_PF;
    table.SetMaxAnisotropy = Graphics_D3D11_SetMaxAnisotropy_PF;
    table.SetUVAddressing = Graphics_D3D11_SetSamplerAddressUV_PF;
    table.UpdateAlphaTargetFlag = Graphics_D3D11_UpdateDrawTargetAlphaFlag_PF;
    table.SetFogColor = Graphics_D3D11_SetFogColor_PF;
    table.EnableFog = Graphics_D3D11_SetFogEnable_PF;
    table.SetFogMode = Graphics_D3D11_SetFogMode_PF;
    table.SetFogStartEnd = Graphics_D3D11_SetFogStartEnd_PF;
    table.GetCachedFogEnable = Graphics_D3D11_GetFogEnable_PF;
    table.SetCachedFogEnable = Graphics_D3D11_SetFogEnable_PF;
    table.SetLightingEnable = Graphics_D3D11_StateCache_SetLighting;
    table.SetLightEnable = Graphics_D3D11_EnableLight_PF;
    table.SetLightParams = Graphics_D3D11_SetLightParam_PF;
    table.ApplyViewMatrix = Graphics_D3D11_StateCache_SetViewTransform;
    table.ApplyWorldMatrix = Graphics_D3D11_StateCache_SetWorldTransform;
    table.SetViewMatrix = Graphics_D3D11_SetViewTransform_PF;
    table.SetWorldMatrix = Graphics_D3D11_SetWorldTransform_PF;
    table.SetProjectionMatrix = Graphics_D3D11_RefreshDrawAreaMatrix_PF;
    table.SetTextureTransform = Graphics_D3D11_SetTexCoordMatrix_PF;
    table.BeforeSetDrawScreen = Graphics_D3D11_SetDrawScreen_PF;
    table.AfterSetDrawScreen = Graphics_D3D11_AfterDrawScreenChange_PF;
    table.SetRenderTarget = Graphics_D3D11_SetRenderTargetSlot_PF;
    table.BindDrawScreenDepth = Graphics_D3D11_SetDepthScreen_PF;
    table.UpdateWindowOutput = Graphics_D3D11_SubBackBuffer_SetupIfFullScreen;
    table.DrawImage = Graphics_D3D11_DrawPlainGraph;
    table.DrawImageStretch = Graphics_D3D11_DrawStretchedGraph;
    table.DrawFilledQuad = Graphics_D3D11_DrawFilledQuad;
    table.DrawFilledRect = Graphics_D3D11_Draw2D_FilledBox;
    table.DrawRectOutline = Graphics_D3D11_Draw2D_BoxOutline;
    table.DrawLine = Graphics_D3D11_Draw2D_Line;
    table.DrawCircle = Graphics_D3D11_Draw2D_Circle;
    table.DrawCircleThick = Graphics_D3D11_Draw2D_ThickCircle;
    table.DrawOval = Graphics_D3D11_Draw2D_Oval;
    table.DrawOvalThick = Graphics_D3D11_Draw2D_ThickOval;
    table.DrawTriangle = Graphics_D3D11_Draw2D_Triangle;
    table.DrawImageRotate = Graphics_D3D11_DrawRotatedGraph;
    table.DrawImageRotateFast = Graphics_D3D11_DrawRotatedGraphFast;
    table.DrawImageQuad = Graphics_D3D11_DrawFourPointGraphF;
    table.DrawPrimitive2D = Graphics_D3D11_Draw2D_VertexList;
    table.DrawImageQuadList = Graphics_D3D11_Draw2D_QuadList;
    table.SelectBlendGraph = Graphics_D3D11_SetBlendGraph;
    table.MaskCreateScreen = MaskScreen_D3D11_DetachForResize;
    table.MaskCreateScreenStep2 = MaskScreen_D3D11_CreateBuffers;
    table.MaskCreateScreenStep3 = MaskScreen_D3D11_FinishCreate;
    table.MaskBeginDraw = MaskScreen_D3D11_BeginDraw;
    table.MaskEndDraw = MaskScreen_D3D11_Composite;
    table.MaskFillScreen = MaskScreen_D3D11_Fill;
    table.MaskSetUseScreen = MaskScreen_D3D11_ApplyUseFlag;
    table.MaskUpdateTexture = MaskScreen_D3D11_UpdateImageTexture;
    table.MaskReleaseScreen = MaskScreen_D3D11_Release;
    table.Models = &D3D11ModelTable;
    table.Filters = &FilterHwTableD3D11;
    return table;
}

// The piece's objects in its back-end slots.
inline D3D11_GRAPH_TEXTURE* D3D11_PieceTexture(GRAPH_TEXTURE_PIECE* piece) {
    return static_cast<D3D11_GRAPH_TEXTURE*>(piece->BackendTexture);
}

}  // namespace Tovix
