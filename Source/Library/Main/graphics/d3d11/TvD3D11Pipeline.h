// The Direct3D 11 back end's draw path: the device-state cache with its
// state-object caches, the 2D draw settings and pixel-shader choice, the
// constant buffers, the standard shaders and input layouts, the stretched
// copy, and the 2D vertex batch with the graph and shape draws that fill it.
#pragma once
#include <cstddef>
#include <cstring>

#include "TvD3D11.h"
#include "TvGraphicsHardware.h"
#include "TvShaderArchive.h"

namespace Tovix {

constexpr int D3D11_SAMPLER_SLOTS = 16;
constexpr int D3D11_RESOURCE_SLOTS = 128;
constexpr int D3D11_CONSTANT_SLOTS = 14;
constexpr int D3D11_BATCH_BUFFER_BYTES = 65536;
constexpr int D3D11_STANDARD_LAYOUTS = SHADER_D3D11_VERTEX_COUNT;
constexpr int D3D11_BLEND_PARAMS = 9;

// The draw-flag word of a draw: DRAWPREP_* (TvGraphicsHardware.h).

// A constant buffer: its CPU copy goes to the device at commit when changed.
// Every record is in one list, newest first, changed only under the
// graphics lock (loader threads make them too).
struct D3D11_CONSTANT_BUFFER {
    int32_t Bytes;
    D3D11_BUFFER* Buffer;
    float* Data;
    int32_t Changed;
    D3D11_CONSTANT_BUFFER* Next;
    D3D11_CONSTANT_BUFFER* Prev;
};
struct D3D11_CONSTANT_BUFFER_LIST {
    D3D11_CONSTANT_BUFFER* First;
    int32_t Count;
};
extern D3D11_CONSTANT_BUFFER_LIST D3D11ConstantBuffers;

// The seven common buffers, in creation and upload order.
enum D3D11_COMMON_BUFFER : int {
    D3D11_CB_LIGHTING,
    D3D11_CB_TRANSFORM,
    D3D11_CB_TEXCOORD,
    D3D11_CB_MODEL_MATRIX,
    D3D11_CB_PIXEL,
    D3D11_CB_SHADOW,
    D3D11_CB_FILTER,
    D3D11_CB_COUNT
};

// The 2D vertex batch: one dynamic buffer, kept mapped between draws.
struct D3D11_VERTEX_BATCH {
    D3D11_BUFFER* Buffer;
    uint8_t* Mapped;
    uint8_t* Write;
    int32_t Count;
    int32_t ThreeD;
    int32_t Kind;  // 0 untextured, 1 textured, 2 with a blend graph
    uint32_t Topology;
    uint32_t Colour;
    int32_t Suppressed;  // a wipe that shows nothing: the pending vertices go
    int32_t MapFailureLogged;  // a failed map is logged once until a map succeeds
};

struct D3D11_DEVICE_STATE {
    D3D11_VERTEX_BATCH Batch;
    D3D11_BUFFER* SharedVertexBuffer;
    int32_t SharedVertexBytes;
    D3D11_BUFFER* SharedIndexBuffer;
    int32_t SharedIndexBytes;
    // Samplers.
    int32_t FilterMode;
    int32_t Anisotropy;
    int32_t AnySamplerChanged;
    int32_t SamplerChanged[D3D11_SAMPLER_SLOTS];
    D3D11_SAMPLER_DESC_ Samplers[D3D11_SAMPLER_SLOTS];
    D3D11_SAMPLER_STATE* BoundSamplers[D3D11_SAMPLER_SLOTS];
    int32_t SamplerOwned[D3D11_SAMPLER_SLOTS];
    D3D11_SAMPLER_STATE* SamplerCache[D3D11_SAMPLER_CACHE_SIZE];
    // Viewport and rasterizer.
    D3D11_VIEWPORT_ Viewport;
    int32_t RasterizerChanged;
    D3D11_RASTERIZER_DESC_ Rasterizer;
    D3D11_RASTERIZER_STATE* BoundRasterizer;
    int32_t RasterizerOwned;
    D3D11_RASTERIZER_STATE* RasterizerCache[D3D11_RASTERIZER_CACHE_SIZE];
    // Depth-stencil.
    int32_t DepthStencilChanged;
    D3D11_DEPTH_STENCIL_DESC_ DepthStencil;
    D3D11_DEPTH_STENCIL_STATE* BoundDepthStencil;
    int32_t DepthStencilOwned;
    D3D11_DEPTH_STENCIL_STATE* DepthStencilCache[D3D11_DEPTH_STENCIL_CACHE_SIZE];
    // Blend: mode (-1 full description, 0..31 table, 32 custom), custom
    // enable, six custom codes, keep-destination-alpha.
    int32_t BlendParams[D3D11_BLEND_PARAMS];
    int32_t BlendChanged;
    D3D11_BLEND_DESC_ FullBlend;
    D3D11_BLEND_STATE* BoundBlend;
    int32_t BlendOwned;
    D3D11_BLEND_STATE* BlendCache[D3D11_BLEND_CACHE_SIZE];
    // Bindings.
    D3D11_SRV* Resources[D3D11_RESOURCE_SLOTS];
    int32_t AlphaTestInUse, AlphaTestFunc, AlphaTestRef, ShaderAlphaTest;
    uint32_t Topology;
    D3D11_BUFFER* VSConstants[D3D11_CONSTANT_SLOTS];
    D3D11_BUFFER* PSConstants[D3D11_CONSTANT_SLOTS];
    int32_t VertexShaderStandard;
    D3D11_VERTEX_SHADER* VertexShader;
    D3D11_GEOMETRY_SHADER* GeometryShader;
    int32_t PixelShaderStandard;
    D3D11_PIXEL_SHADER* PixelShader;
    D3D11_INPUT_LAYOUT* InputLayout;
    D3D11_BUFFER* VertexBuffer;
    uint32_t VertexStride;
    // Render targets.
    D3D11_TEXTURE2D* Targets[D3D11_RENDER_TARGET_LIMIT];
    D3D11_TEX2D_DESC TargetDescs[D3D11_RENDER_TARGET_LIMIT];
    D3D11_RTV* TargetViews[D3D11_RENDER_TARGET_LIMIT];
    D3D11_TEXTURE2D* DepthTexture;
    D3D11_TEX2D_DESC DepthDesc;
    D3D11_DSV* DepthView;
    // The bound index buffer and its format.
    D3D11_BUFFER* IndexBuffer;
    uint32_t IndexFormat;
};
extern D3D11_DEVICE_STATE D3D11DeviceState;

// The values that decide the 2D pixel shader.
struct D3D11_DRAW_SETTING {
    uint32_t LastFlags;
    int32_t Changed;
    int32_t BlendByTextureAlpha, AlphaTestTransparency;
    int32_t AlphaTestMode, AlphaTestRef;
    int32_t BlendMode;
    int32_t Custom[7];
    int32_t ShaderChoicePending, TextureChanged;
    int32_t KeepDestAlpha;
    int32_t VertexColourFlag;
    int32_t PixelFlag15;  // pixel float 15, set by the standard 3D path
    int32_t PixelFlag9;  // pixel word 9
    int32_t BlendMixMode, MixRatio, BorderParam, BorderRange;
    float BlendWidth, BlendHeight, BlendReciprocalWidth, BlendReciprocalHeight;
    D3D11_TEXTURE2D* MainTexture;
    D3D11_SRV* MainView;
    D3D11_TEXTURE2D* BlendTexture;
    D3D11_SRV* BlendView;
    int32_t Force;
};
extern D3D11_DRAW_SETTING D3D11DrawSetting;

// The standard shaders, the input layouts and the copy path's own states.
struct D3D11_SHADER_TABLES {
    const uint8_t* Code[SHADER_D3D11_BASE_COUNT];
    uint32_t CodeBytes[SHADER_D3D11_BASE_COUNT];
    uint8_t* CodeImage;  // the unpacked archive the entries point into
    D3D11_VERTEX_SHADER* Vertex[SHADER_D3D11_BASE_COUNT];
    D3D11_PIXEL_SHADER* Pixel[SHADER_D3D11_BASE_COUNT];
    D3D11_INPUT_LAYOUT* Layouts[D3D11_STANDARD_LAYOUTS];
    D3D11_INPUT_LAYOUT* CopyLayout;
    D3D11_INPUT_LAYOUT* Copy8Layout;
    D3D11_CONSTANT_BUFFER* Common[D3D11_CB_COUNT];
    // The copy path.
    D3D11_BLEND_STATE* CopyBlend;
    D3D11_BLEND_STATE* CopyAlphaBlend;
    D3D11_SAMPLER_STATE* CopyPoint;
    D3D11_SAMPLER_STATE* CopyLinear;
    D3D11_SAMPLER_STATE* CopyPointWrap;
    D3D11_RASTERIZER_STATE* CopyRasterizer;
    D3D11_DEPTH_STENCIL_STATE* CopyDepthStencil;
};
extern D3D11_SHADER_TABLES D3D11Shaders;

// The vertex type of a batch row (3D flag) and vertex kind, and its stride.
int Graphics_D3D11_BatchVertexType(int threeD, int kind);
int Graphics_D3D11_VertexStride(int type);

// ---- Constant buffers, shaders and layouts ---------------------------------
D3D11_CONSTANT_BUFFER* Graphics_D3D11_ConstantBuffer_Create(int bytes, void* asyncData);
int Graphics_D3D11_ConstantBuffer_Delete(D3D11_CONSTANT_BUFFER* buffer);
int Graphics_D3D11_ConstantBuffer_Update(D3D11_CONSTANT_BUFFER* buffer);
// The records' buffers to pixel-shader slots first .. first + count - 1.
int Graphics_D3D11_ConstantBuffer_BindPS(int first, int count, D3D11_CONSTANT_BUFFER* const* buffers);
// Every record's device buffer released, and made again on a new device.
int Graphics_D3D11_ConstantBuffers_ReleaseObjects();
int Graphics_D3D11_ConstantBuffers_Recreate();
int Graphics_D3D11_CommonConstantBuffers_Create();
int Graphics_D3D11_CommonConstantBuffers_Release();
int Graphics_D3D11_ShaderCode_Base_Unpack();
int Graphics_D3D11_ShaderCode_Base_Free();
int Graphics_D3D11_Shaders_Create();
int Graphics_D3D11_Shaders_Release();
// Make `count` shader objects from their code in order, leaving the ones
// that exist: 0 when all are there, else 1 + the index of the first that
// could not be made (no code, or the device refused it).
int Graphics_D3D11_CreateVertexShaderArray(const uint8_t* const* code, const uint32_t* bytes,
                                           D3D11_VERTEX_SHADER** objects, int count);
int Graphics_D3D11_CreatePixelShaderArray(const uint8_t* const* code, const uint32_t* bytes,
                                          D3D11_PIXEL_SHADER** objects, int count);
int Graphics_D3D11_InputLayout_Standard_Create();
int Graphics_D3D11_InputLayout_Standard_Release();
// The standard 3D set: its code unpacked once (1 when available), its
// objects made on first use by the 3D draw set-up (1 when the pair for the
// draw's lighting, fog, shadow, blend group and alpha test is bound).
int Graphics_D3D11_ShaderCode_Normal3D_Unpack();
int Graphics_D3D11_ShaderCode_Normal3D_Free();
int Graphics_D3D11_Shader_Normal3DDraw_Setup();
int Graphics_D3D11_Shaders3D_Release();
// The CPU copy of a common buffer, for writing; raises its changed flag.
float* Graphics_D3D11_CommonConstants(D3D11_COMMON_BUFFER which);

// ---- The stretched copy ----------------------------------------------------
// Caller vertices: x, y in destination pixels, three unused floats, then
// eight coordinate pairs.
constexpr int D3D11_COPY_CALLER_FLOATS = 21;
struct D3D11_STRETCH_COPY {
    D3D11_TEXTURE2D* Source;
    D3D11_SRV* SourceView;
    const int32_t* SourceRect;  // null: the whole source
    D3D11_TEXTURE2D* Destination;
    D3D11_RTV* DestinationView;
    const int32_t* DestinationRect;  // null: the whole destination
    int32_t Bilinear;
    int32_t AlphaBlend;
    D3D11_VERTEX_SHADER* VertexShader;  // null: the copy shaders
    D3D11_PIXEL_SHADER* PixelShader;
    D3D11_TEXTURE2D* Extra;  // a second texture (slot 1), or null
    D3D11_SRV* ExtraView;
    const int32_t* ExtraRect;
    const float* CallerVertices;  // four of D3D11_COPY_CALLER_FLOATS, or null
    int32_t ThirdSampler;
    D3D11_SRV* ThirdView;
    int32_t ThirdWrap;
};
int Graphics_D3D11_StretchCopy(const D3D11_STRETCH_COPY& copy);
int Graphics_D3D11_StretchCopy_Initialize();
int Graphics_D3D11_StretchCopy_Release();

// ---- The device-state cache ------------------------------------------------
int Graphics_D3D11_StateCache_InitDefaults();
int Graphics_D3D11_StateCache_ReapplyAll();
int Graphics_D3D11_StateCache_SetFillMode(int fillMode);
int Graphics_D3D11_StateCache_SetCulling(int mode);
int Graphics_D3D11_StateCache_SetDepthEnable(int enable);
int Graphics_D3D11_StateCache_SetDepthWrite(int flag);
int Graphics_D3D11_StateCache_SetDepthFunc(int function);
int Graphics_D3D11_StateCache_SetDepthBias(int bias);
int Graphics_D3D11_StateCache_SetBlendDesc(int mode, const int32_t* custom, int keepDestinationAlpha);
int Graphics_D3D11_StateCache_SetFilterMode(int drawMode);
int Graphics_D3D11_StateCache_SetSamplerFilter(uint32_t filter, int index);
int Graphics_D3D11_StateCache_SetSamplerAddress(uint32_t mode, int index);
int Graphics_D3D11_StateCache_SetSamplerAddressU(uint32_t mode, int index);
int Graphics_D3D11_StateCache_SetSamplerAddressV(uint32_t mode, int index);
int Graphics_D3D11_StateCache_SetSamplerAddressW(uint32_t mode, int index);
int Graphics_D3D11_StateCache_SetSamplerAddressUVW(uint32_t u, uint32_t v, uint32_t w, int index);
int Graphics_D3D11_StateCache_SetAnisotropy(int anisotropy, int index);
// Transform switch 0, 1 or 2 (transform floats 60 to 62) on or off.
int Graphics_D3D11_StateCache_SetTransformSwitch(int which, int flag);
int Graphics_D3D11_StateCache_BindVertexShader(D3D11_VERTEX_SHADER* shader, int standard);
int Graphics_D3D11_StateCache_BindPixelShader(D3D11_PIXEL_SHADER* shader, int standard);
int Graphics_D3D11_StateCache_ClearVertexShader(int keepStandard);
int Graphics_D3D11_StateCache_SetGeometryShader(D3D11_GEOMETRY_SHADER* shader);
int Graphics_D3D11_StateCache_ClearGeometryShader();
// A Shader handle's object, bound as a shader of the user's (waits for a
// handle still loading); -1 for a bad handle or one of the other kind.
int Graphics_D3D11_StateCache_SetVertexShaderHandle(int handle);
int Graphics_D3D11_StateCache_SetPixelShaderHandle(int handle);
int Graphics_D3D11_StateCache_SetGeometryShaderHandle(int handle);
int Graphics_D3D11_StateCache_BindInputLayout(D3D11_INPUT_LAYOUT* layout);
int Graphics_D3D11_StateCache_BindVertexBuffer(D3D11_BUFFER* buffer, uint32_t stride);
int Graphics_D3D11_StateCache_BindIndexBuffer(D3D11_BUFFER* buffer, uint32_t format);
int Graphics_D3D11_StateCache_SetTopology(uint32_t topology);
int Graphics_D3D11_StateCache_BindVSConstantBuffers(int first, int count, D3D11_BUFFER* const* buffers);
int Graphics_D3D11_StateCache_BindPSConstantBuffers(int first, int count, D3D11_BUFFER* const* buffers);
int Graphics_D3D11_StateCache_BindPSResources(int first, int count, D3D11_SRV* const* views);
int Graphics_D3D11_StateCache_SetRenderTarget(D3D11_TEXTURE2D* texture, D3D11_RTV* view, int index);
int Graphics_D3D11_StateCache_SetDepthTarget(D3D11_TEXTURE2D* texture, D3D11_DSV* view);
int Graphics_D3D11_StateCache_FlushRenderTargets();
int Graphics_D3D11_StateCache_ApplyViewport(const D3D11_VIEWPORT_& viewport);
// The viewport over a rectangle (right and bottom exclusive), depth 0 to 1.
int Graphics_D3D11_StateCache_SetViewportRect(float left, float top, float right, float bottom);
int Graphics_D3D11_StateCache_SetProjectionMatrix(const Matrix4F& matrix);
int Graphics_D3D11_StateCache_SetDrawAreaMatrix(const Matrix4F& matrix);
// Sends the projection the draw in force needs: the 2D one or the camera's,
// fitted into the draw area (the one writer of the projection).
int Graphics_D3D11_RefreshDrawAreaMatrix();
int Graphics_D3D11_StateCache_SetAlphaTestFunc(int function);
int Graphics_D3D11_StateCache_SetAlphaTestRef(int reference);
int Graphics_D3D11_StateCache_SetPSFactorColor(float red, float green, float blue, float alpha);
// Pending 2D vertices and a pending model draw were recorded under the old
// state: they go to the device before a setting changes (not while a whole
// re-send runs).
void Graphics_D3D11_FlushBeforeChange();
// Builds the changed state objects and uploads the changed constants.
int Graphics_D3D11_StateCache_Commit();
// The model back end's commit: its draw goes on whatever the commit could
// make (a failure is in the log), so it is told 0.
int Graphics_D3D11_StateCache_CommitExternal();
// Pending draws go first; then the stages this library never uses are
// emptied (the context may have been used by other code) and the four kinds
// of state object are built and bound, each only when changed or forced.
int Graphics_D3D11_StateCache_ApplyPipelineStates();
int Graphics_D3D11_StateCache_ReleaseSamplerStates();
int Graphics_D3D11_StateCache_ReleaseRasterizerStates();
int Graphics_D3D11_StateCache_ReleaseDepthStencilStates();
int Graphics_D3D11_StateCache_ReleaseBlendStates();

// ---- Draw settings and preparation ----------------------------------------
int Graphics_D3D11_PrepareDraw(uint32_t flags);
// The preparation's device steps: lighting, material, switches, depth,
// fill and fog before the shader choice; culling, the texture-coordinate
// matrix and sampler addressing after it.
void Graphics_D3D11_PrepareDrawDeviceState(uint32_t flags);
void Graphics_D3D11_PrepareDrawSampling(uint32_t flags);
int Graphics_D3D11_SelectPixelShader2D();
// The blend mode the shaders draw the cached one as (alpha for a texture
// with blend by its alpha, reverse subtract for subtract, and so on).
int Graphics_D3D11_EffectiveBlendMode();
int Graphics_D3D11_DrawSetting_SetMainTexture(D3D11_TEXTURE2D* texture, D3D11_SRV* view);
// The ten blend values: mode, the seven custom values, blend by texture
// alpha and alpha-test transparency.
constexpr int D3D11_BLEND_VALUES = 10;
void Graphics_D3D11_DrawSetting_BlendValues(int32_t* values);
int Graphics_D3D11_DrawSetting_SetBlendModeParams(const int32_t* values);
int Graphics_D3D11_DrawSetting_SetAlphaTest(int mode, int reference);
// The blend graph's texture (null: none) with its size in texels.
int Graphics_D3D11_DrawSetting_SetBlendSource(D3D11_TEXTURE2D* texture, D3D11_SRV* view, int width, int height);
// The mix mode (outside 0..2: mode 0) and its values: the ratio, or the
// border parameter and range.
int Graphics_D3D11_DrawSetting_SetBlendMix(int mode, const int* values);
// Pixel float 15 (1.0 or 0.0); the standard 3D path's value of it for the
// prepared draw; the cached value sent again after a device set-up.
int Graphics_D3D11_DrawSetting_SetPSConstFlag15(int flag);
// The vertex-colour flag (pixel floats 12-14, and the half of the textured
// shader tables), pixel word 9, and the keep-destination-alpha flag the
// blend state takes.
int Graphics_D3D11_DrawSetting_SetPSConstFlag12(int flag);
int Graphics_D3D11_DrawSetting_SetPSConstFlag9(int flag);
int Graphics_D3D11_DrawSetting_SetKeepDestAlpha(int flag);
int Graphics_D3D11_Apply3DPixelFlag15();
// Pixel float 4: the model's colour comes already multiplied by its alpha.
int Graphics_D3D11_StateCache_SetAlphaMultiplyFlag(int flag);
// The draw path's objects: made at start-up, released with the device.
int Graphics_D3D11_DrawPath_Create();
int Graphics_D3D11_DrawPath_Release();

// ---- The batch and the draws -----------------------------------------------
int Graphics_D3D11_BatchVertexBuffer_Create();
int Graphics_D3D11_BatchVertexBuffer_Release();
int Graphics_D3D11_FlushBatch(int threeDFlag, int fromLoaderThread);
// The main thread's side of a loader thread's flush.
struct ASYNC_MAIN_REQUEST;
int Graphics_D3D11_FlushBatch_Posted(ASYNC_MAIN_REQUEST* request);
uint32_t Graphics_D3D11_GetDiffuseColor();
// The draw entries of the back-end table are declared in TvD3D11.h.
// Room for vertices at the batch's write pointer (null: dropped), the flag
// word of a graph draw, and one textured vertex written there.
uint8_t* Graphics_D3D11_BatchReserve(uint32_t topology, int count);
uint32_t Graphics_D3D11_GraphDrawFlags(const GRAPH_HANDLE* graph, int transparency);
// Field by field into the buffer: a vertex put together on the stack and
// copied whole was read back before its parts had landed, which stalled
// every vertex of the batch. The depth and colour come from the caller, read
// once per quad: the byte writes could alias any global, so read here they
// were loaded again for every vertex.
inline void Graphics_D3D11_WriteTexturedVertex(uint8_t* at, float x, float y, float u, float v, float z,
                                               uint32_t colour) {
    const float position[4] = {x, y, z, 1.0f};
    const float coordinates[2] = {u, v};
    std::memcpy(at + offsetof(VERTEX_2D, X), position, sizeof position);
    std::memcpy(at + offsetof(VERTEX_2D, Blue), &colour, sizeof colour);
    std::memcpy(at + offsetof(VERTEX_2D, U), coordinates, sizeof coordinates);
}
// Makes a piece's texture the main one and prepares the draw when anything
// changed (the preparation only for the first piece); false without a texture.
// With a blend graph drawn (vertex kind 2), its paired piece becomes the
// blend source and the blend coordinates follow it.
bool Graphics_D3D11_StartPieceDraw(GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph, uint32_t flags, int piece);
// One piece onto four points (top-left, top-right, bottom-left,
// bottom-right), its texture already the main one: a parallelogram as one
// quad, any other quadrangle as a 7 x 7-cell grid.
int Graphics_D3D11_DrawTexturedQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                    const GRAPH_DRAW_PIECE& piece);
// One corner of a graph quad: where it lands, its texture coordinates, and
// where it lies in the graph itself (the blend graph follows that).
struct D3D11_QUAD_CORNER {
    float X, Y, U, V, GraphX, GraphY;
};
// A quad's six vertices from its corners (top-left, top-right,
// bottom-left, bottom-right) in the given order, in the batch's vertex kind.
void Graphics_D3D11_AppendGraphQuad(const D3D11_QUAD_CORNER* corners, const int* order);
// Binds the blend graph's piece that the graph's piece is drawn with
// (Hardware_PairedBlendPiece).
void Graphics_D3D11_PairBlendPiece(GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph, int piece);
// Prepares the draw when the settings changed or the flag word differs.
void Graphics_D3D11_PrepareIfChanged(uint32_t flags);

// ---- Shapes ----------------------------------------------------------------
// Untextured draws: no main texture, the shape flag word prepared, the
// batch colour current.
void Graphics_D3D11_StartShapeDraw();
// The batch colour times a colour code's red, green and blue; alpha kept.
uint32_t Graphics_D3D11_ShapeColour(uint32_t colour);
// One untextured vertex (x, y, draw depth, rhw 1, colour) at `at`.
void Graphics_D3D11_WritePlainVertex(uint8_t* at, float x, float y, uint32_t colour);
// Vertices drawn at once through the growable shared buffer with the
// standard layout (and, when asked, vertex shader) of their type; -1 when the
// buffer cannot be grown or mapped (nothing is drawn).
int Graphics_D3D11_SharedBuffer_Draw(int vertexType, uint32_t topology, const void* vertices, int count,
                                     int setVertexShader);
int Graphics_D3D11_SharedBuffer_GrowVertex(int bytes);
int Graphics_D3D11_SharedBuffer_GrowIndex(int bytes);
int Graphics_D3D11_SharedBuffer_ReleaseIndex();
// Indexed: 16-bit (DXGI_FMT_R16_UINT) or 32-bit (DXGI_FMT_R32_UINT) indices;
// any other format draws nothing (-1).
int Graphics_D3D11_SharedBuffer_DrawIndexed(int vertexType, uint32_t topology, const void* vertices, int vertexCount,
                                            const void* indices, int indexCount, uint32_t indexFormat,
                                            int setVertexShader);
// A row-major grid of textured vertices as triangle strips, row after row;
// -1 for fewer than 2 columns or rows, or more columns than one index list
// holds a row of.
int Graphics_D3D11_DrawTexturedGrid(const VERTEX_2D* vertices, int columns, int rows);

}  // namespace Tovix
