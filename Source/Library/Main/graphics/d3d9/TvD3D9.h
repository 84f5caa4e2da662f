// The Direct3D 9 back end's portable part: device start-up and its fall-backs,
// the texture-format table, graph textures, the system-memory staging pools,
// uploads, clears, read-back, present, the device-state cache and the 2D
// vertex batch of the stage (fixed-function) path. It reaches the device only
// through the call layer's table (D3D9_API, TvD3D9Api.h).
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "TvBaseImage.h"
#include "TvD3D9Api.h"
#include "TvGraphicsBackend.h"

namespace Tovix {

// ---------------------------------------------------------------------------
// The objects and capabilities of the device.

constexpr int D3D9_FORMAT_TABLE_ENTRIES = 51;
constexpr int D3D9_RENDER_TARGETS = 8;
constexpr int D3D9_SAMPLERS = 16;
// The vertex shaders' samplers, by their device index.
constexpr uint32_t D3D9_FIRST_VERTEX_SAMPLER = 257;
constexpr int D3D9_VERTEX_SAMPLERS = 4;
// The state cache's extents: render states, sampler states per sampler,
// texture stages and states per stage.
constexpr int D3D9_RENDER_STATES = 256;
constexpr int D3D9_SAMPLER_STATES = 14;
constexpr int D3D9_TEXTURE_STAGES = 8;
constexpr int D3D9_STAGE_STATES = 33;

// Values several files of the back end share.
// An 0xAARRGGBB colour's red, green and blue bits, all set: white without its
// alpha (the brightness that changes nothing).
inline constexpr uint32_t D3D9_WHITE_RGB = 0xFFFFFF;
// The half pixel between a pixel's corner and its centre.
inline constexpr float D3D9_PIXEL_CENTRE = 0.5f;
// The front end's draw mode that samples bilinearly.
inline constexpr int D3D9_SAMPLING_BILINEAR = 1;
// Shader models 2 and 3 in the capabilities' version words, and those words'
// version bits.
inline constexpr uint32_t D3D9_SHADER_2 = 0x200, D3D9_SHADER_3 = 0x300, D3D9_SHADER_VERSION_MASK = 0xFFFF;
// The constant registers a 4x4 matrix takes.
inline constexpr int D3D9_MATRIX_REGISTERS = 4;
// The bytes of a float constant register (four floats).
inline constexpr int D3D9_FLOAT_REGISTER_BYTES = 16;
// The vertex float register where the 2D projection starts.
inline constexpr int D3D9_PROJECTION_REGISTER = 2;
// The bytes of a shader token.
inline constexpr int D3D9_SHADER_TOKEN_BYTES = 4;
// The alpha test mode that tests nothing.
inline constexpr int D3D9_NO_ALPHA_TEST = -1;
// Opaque white as an 0xAARRGGBB colour.
inline constexpr uint32_t D3D9_OPAQUE_WHITE = 0xFFFFFFFFu;
// A byte with every bit set, and a colour byte's full value as a float.
inline constexpr uint8_t D3D9_BYTE_ALL_SET = 0xFF;
inline constexpr float D3D9_BYTE_SCALE = 255.0f;

// What a shadow map's back-end data holds on this device: its texture, the
// surface drawn into, and the depth surface drawn with.
struct D3D9_SHADOWMAP_SURFACE {
    D3D9_TEXTURE* Texture;
    D3D9_SURFACE* Surface;
    D3D9_SURFACE* Depth;
};

struct D3D9_DEVICE_OBJECTS {
    int32_t ModuleLoaded;
    D3D9_DIRECT3D* Direct3D;
    D3D9_DIRECT3D* Direct3DEx;  // the same object when it is the extended one
    D3D9_DEVICE* Device;
    D3D9_DEVICE* DeviceEx;  // the same object when it is the extended one
    D3D9_SWAP_CHAIN* SwapChain;
    int32_t NoEx;
    int32_t ShadersUsable;
    uint32_t AdapterVertexShaderVersion;
    uint32_t Adapter;  // the device's: its formats and modes are asked of it
    D3D9_SURFACE* BackBuffer;
    uint32_t BackBufferFormat;
    int32_t BackBufferWidth, BackBufferHeight;  // as the device was made
    D3D9_CAPS Caps;
    int32_t TextureBlendStages;
    int32_t TempRegister;
    int32_t BlendOperations;
    int32_t VertexShader2, PixelShader2, VertexShader3, PixelShader3;
    uint32_t DepthFormats[3];  // 16-, 24- and 32-bit depth buffers
    uint32_t TextureFormats[D3D9_FORMAT_TABLE_ENTRIES];
    int32_t UseBackBufferLock;
    float CircleOffsetX, CircleOffsetY;
    int32_t CircleOffsetFlag;
    D3D9_SURFACE* DepthSurface;
    int32_t DepthWidth, DepthHeight;
    D3D9_TEXTURE* SubBackBufferTexture;
    D3D9_SURFACE* SubBackBuffer;
    int32_t SubBackBufferWidth, SubBackBufferHeight;
    int32_t BorderPaintCountdown;
    int32_t NotExLoggedOnce;  // the plain device's refused present, logged once
    D3D9_VOLUME_TEXTURE* FullBrightVolume;  // colour to the same hue at full brightness, for the shaders
    int32_t KeepConstants;  // a restore runs: the constant store keeps its values
};
extern D3D9_DEVICE_OBJECTS D3D9Objects;
// The device the back end draws with (null without one), for every file of
// the back end and of the model's Direct3D 9 part.
inline D3D9_DEVICE* D3D9_Device() { return D3D9Objects.Device; }

// ---------------------------------------------------------------------------
// The call layer over the kept device.

int D3D9Api_LoadD3D9Dll();
int D3D9Api_FreeD3D9Dll();
int D3D9Api_CreateDirect3D9();
int D3D9Api_ReleaseDirect3D9();
int D3D9Api_Direct3D9Exists();
int D3D9Api_Direct3D9ExExists();
int D3D9Api_CheckDepthStencilFormat(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat,
                                    uint32_t targetFormat, uint32_t depthFormat);
int D3D9Api_FitMultiSample(uint32_t format, uint32_t* type, uint32_t* quality, int noLowering);
// The adapter the device is made on: the one that drives the display the
// front end chose (Graphics_SelectDisplay), else the default adapter.
uint32_t D3D9Api_ChosenAdapter();
int D3D9Api_CreateDevice();
int D3D9Api_ReleaseDevice();
int D3D9Api_DeviceExists();
int D3D9Api_DevTestCooperativeLevel();
// Builds the present parameters of the next device from the screen settings
// and the desktop: 0, or -1 for a colour depth the full screen cannot take.
// fullScreenMode is filled for exclusive full screen.
int D3D9Api_BuildPresentParams(D3D9_PRESENT_PARAMS* params, D3D9_DISPLAY_MODE* fullScreenMode);
// The back buffer's format of exclusive full screen at a colour depth: 0, or
// -1 (logged) for a depth other than 16 and 32.
int D3D9Api_FullScreenBackBufferFormat(int colorBits, uint32_t* format);
// Releases an object of any kind (nothing for null or without a call layer).
void D3D9Api_ReleaseAny(void* object);
// Releases an object and clears the pointer that held it.
template <typename OBJECT>
void D3D9Api_ReleaseObject(OBJECT** object) {
    D3D9Api_ReleaseAny(*object);
    *object = nullptr;
}

// ---------------------------------------------------------------------------
// Start-up and end.

int Graphics_D3D9_Start();
// (The back end's whole dispatch table is Graphics_D3D9_MakeBackendTable,
// TvD3D9Table.h.)
int Graphics_D3D9_InitBackEnd();
int Graphics_D3D9_SetupDevice();
int Graphics_D3D9_DepthBuffer_Create();
int Graphics_D3D9_SubBackBuffer_Create();
int Graphics_D3D9_SelectAsRenderer(int extendedFlag);
int Graphics_D3D9_ShutdownBackEnd();
int Graphics_D3D9_EndGraphics();
int Graphics_D3D9_GetShaderModelLevel();
int Graphics_D3D9_IsDeviceReady();
int Graphics_D3D9_SetDialogBoxMode(int flag);
// The device's format for a library image kind (index of the format table).
const char* Graphics_D3D9_FormatName(uint32_t format);
// Which read-back path the timings choose: 1 locking the back buffer, 0 the
// copy through a render target; a time below 0 is unknown.
int Graphics_D3D9_ChooseBackBufferLock(int64_t lockNanoseconds, int64_t copyNanoseconds);
// Times reading a square of the back buffer both ways and sets the
// use-back-buffer-lock flag when the lock is faster; returns 0.
int Graphics_D3D9_MeasureBackBufferRead();

// ---------------------------------------------------------------------------
// Graph textures, staging pools and uploads.

constexpr int D3D9_SYSMEM_POOL_ENTRIES = 2048;
constexpr int D3D9_SYSMEM_BUSY_LIMIT = 16;
constexpr uint32_t D3D9_SYSMEM_IDLE_MS = 2000;
// How long an upload or read-back waits for a busy staging entry of its shape.
constexpr int D3D9_SYSMEM_WAIT_LIMIT_MS = 5000;

struct D3D9_SYSMEM_ENTRY {
    uint8_t Used;
    uint8_t InUse;
    uint8_t Cube;
    uint8_t MipLevels;
    int16_t Width, Height;
    uint32_t Format;
    uint32_t UseCount;
    uint32_t ReleaseTime;
    union {  // the texture pool's object: a cube for a cube entry
        D3D9_TEXTURE* Texture;
        D3D9_CUBE_TEXTURE* CubeTexture;
    };
    D3D9_SURFACE* Surface;  // the surface pool's object
};
struct D3D9_SYSMEM_POOL {
    D3D9_SYSMEM_ENTRY Entries[D3D9_SYSMEM_POOL_ENTRIES];
    int32_t UsedCount;
    int32_t Dumped;
};
extern D3D9_SYSMEM_POOL D3D9TexturePool;
extern D3D9_SYSMEM_POOL D3D9SurfacePool;

// The objects of one texture piece, in the piece's back-end slots.
constexpr int D3D9_PIECE_SURFACES = 6;  // the level-0 surface or the cube faces
struct D3D9_PIECE_OBJECTS {
    // A cube graph's piece holds its cube where a plain one holds its
    // texture (the image's cube flag says which): the slots are full, and
    // both are bound, compared and released alike as base textures; only the
    // level calls differ (Graphics_D3D9_FaceLevelSurface).
    union {
        D3D9_TEXTURE* Texture;
        D3D9_CUBE_TEXTURE* Cube;
    };
    D3D9_SURFACE* Surfaces[D3D9_PIECE_SURFACES];
    D3D9_SURFACE* MultiSample;
    D3D9_SURFACE* Depth;
};
static_assert(sizeof(D3D9_PIECE_OBJECTS) <= GRAPH_BACKEND_TEXTURE_SLOTS * sizeof(void*),
              "a texture piece's back-end slots hold its objects");
D3D9_PIECE_OBJECTS* Graphics_D3D9_PieceObjects(GRAPH_TEXTURE_PIECE* piece);
// What a multisampled piece's own surface holds goes into its texture's face
// (StretchRect of the whole, no filter); nothing for a piece without one. 0.
int Graphics_D3D9_ResolveMultisampleTarget(D3D9_PIECE_OBJECTS* objects, int face);

// One face of a texture whose levels are written: a plain texture (face 0)
// or a face of a cube.
struct D3D9_FACE {
    D3D9_TEXTURE* Texture;  // the plain texture, or null
    D3D9_CUBE_TEXTURE* Cube;  // the cube, or null
    int Face;
};
constexpr int D3D9_CUBE_FACES = 6;
inline D3D9_BASE_TEXTURE* D3D9_FaceBaseTexture(const D3D9_FACE& face) {
    return face.Cube != nullptr ? D3D9_AsBaseTexture(face.Cube) : D3D9_AsBaseTexture(face.Texture);
}
D3D9_FACE Graphics_D3D9_PieceFace(const GRAPH_SHARED_IMAGE* image, GRAPH_TEXTURE_PIECE* piece, int face);
// The surface of a level of the face, as a reference the caller releases.
int Graphics_D3D9_FaceLevelSurface(const D3D9_FACE& face, int level, D3D9_SURFACE** surface);

int Graphics_D3D9_SysMemTexture_Acquire(int cube, int width, int height, int mipLevels, uint32_t format);
int Graphics_D3D9_SysMemSurface_Acquire(int width, int height, uint32_t format);
int Graphics_D3D9_SysMemTexture_Release(int index);
int Graphics_D3D9_SysMemSurface_Release(int index);
int Graphics_D3D9_SysMemTexture_ReleaseAll(int idleOnly);
int Graphics_D3D9_SysMemSurface_ReleaseAll(int idleOnly);
int Graphics_D3D9_SysMemPools_ReleaseAll();
int Graphics_D3D9_SysMemPools_ReleaseIdle();
bool Graphics_D3D9_SysMemIdleExpired(uint32_t now, uint32_t releaseTime);
int Graphics_D3D9_SysMemTexture_Create(int index);
int Graphics_D3D9_SysMemSurface_Create(int index);
// A staging surface while the message pump goes on; -1 when none can be made,
// when none came back within the limit or when the program ends.
int Graphics_D3D9_SysMemSurface_Wait(int width, int height, uint32_t format);
int Graphics_D3D9_SysMemTexture_Wait(int cube, int width, int height, int mipLevels, uint32_t format);
// Around a device restore: the used entries let go of their objects but keep
// their shapes and flags, and get new objects from the new device (an entry
// whose object cannot be made again is emptied).
int Graphics_D3D9_SysMemPools_ReleaseObjects();
int Graphics_D3D9_SysMemPools_RecreateObjects();
// The full-brightness volume texture (128 texels a side): 0, or -1 with the
// step's message and nothing left behind.
int Graphics_D3D9_CreateMaxBrightnessVolumeTexture();

// Runs device work of a loader thread (asyncData set, off the main thread)
// on the main thread and gives its result; on the main thread at once.
int Graphics_D3D9_RunOnMainThread(void* asyncData, const std::function<int()>& body);
int Graphics_D3D9_CreateGraphTextures(GRAPH_SHARED_IMAGE* image, void* asyncData);
int Graphics_D3D9_ReleaseGraphTextures(GRAPH_SHARED_IMAGE* image);
// The device format of a graph's textures; 0 when the device has none for it.
uint32_t Graphics_D3D9_GraphTextureFormat(const GRAPH_SHARED_IMAGE* image);
// The graph's textures are in the managed pool: the processor may lock them,
// the device copies nothing out of them (StretchRect takes default-pool
// surfaces only).
bool Graphics_D3D9_IsManagedGraph(const GRAPH_SHARED_IMAGE* image);
const PIXEL_FORMAT* Graphics_D3D9_ColorFormatOfD3DFormat(uint32_t format);
// Levels 1 and on of one face of a texture of the piece's shape (levels in
// all), each made by 2 x 2 box reduction of the one above over the part the
// written rectangle of level 0 covers; level0 holds the texels written, at
// texture positions. In place, the face's levels are locked and written;
// else each goes through a staging surface copied into the face's level.
int Graphics_D3D9_WriteMipLevels(const GRAPH_TEXTURE_PIECE* piece, int levels, uint32_t textureFormat,
                                 const D3D9_FACE& into, bool inPlace, const uint8_t* level0, int level0Pitch,
                                 const D3D9_RECT& written);
// A rectangle of one level of one face (the level levelWidth x levelHeight),
// `texels` packed rows of the texture's format, written as WriteMipLevels
// writes each of its levels.
int Graphics_D3D9_WriteMipLevel(const D3D9_FACE& into, int level, bool inPlace, uint32_t textureFormat,
                                const uint8_t* texels, const D3D9_RECT& area, int levelWidth, int levelHeight);
// Which images the front end decodes before the upload (kind and alphaKind
// are the image kinds, alphaKind -1 for none; convert and convertAlpha get 1
// or 0): a DXT image whose graph's texture is not of its own DXT format, and
// any other compressed kind. Returns 0.
int Graphics_D3D9_IsDxtConversionNeeded(GRAPH_SHARED_IMAGE* image, int kind, int* convert, int alphaKind,
                                        int* convertAlpha);
// The image's compressed blocks go into the graph's texture as they are: the
// texture is of the image's own DXT format.
bool Graphics_D3D9_IsDxtCopy(const GRAPH_SHARED_IMAGE* image, const BASEIMAGE* source);
// The blocks of every level the texture has, into a texture of one piece
// that the source rectangle covers whole (anything less is refused with the
// message of a plain image, returning 0); -1 when a level cannot be written.
int Graphics_D3D9_UploadDxtBlocks(GRAPH_SHARED_IMAGE* image, const int32_t* source, int x, int y,
                                  const BASEIMAGE* blocks, bool managed);
// Copies a system-memory texture written for an upload into the graph's
// default-pool texture in one go; a copy the device refuses is logged and
// answered with -1, as the texture then keeps what it held.
int Graphics_D3D9_CopyUploadTexture(const D3D9_FACE& staging, const D3D9_FACE& texture);
int Graphics_D3D9_BltImageToTexturePieces(const int32_t* source, int x, int y, int graph, const BASEIMAGE* image,
                                          const BASEIMAGE* alpha, int blendImage, int transparency, int wholeImage,
                                          void* asyncData);
// Repeats the last used column and row into the texel after them, where the
// written rectangle ends at the used size and the texture is larger: bilinear
// sampling at the image's edge then reads the image, not what lies beyond.
void Graphics_D3D9_ExtendEdges(uint8_t* bits, int pitch, int bytesPerPixel, const D3D9_RECT& written,
                               int usedWidth, int usedHeight, int textureWidth, int textureHeight);

// ---------------------------------------------------------------------------
// Screen: clear, read-back, present.

int Graphics_D3D9_ClearDrawScreen(const int32_t* rect);
uint32_t Graphics_D3D9_ReadScreenPixel(int x, int y);
// The arguments in the order of the back-end table's entry.
int Graphics_D3D9_LockDrawScreen(const int32_t* rect, BASEIMAGE* image, int screen, GRAPH_HANDLE* graph,
                                 int face, int piece, int readOnly, int second);
int Graphics_D3D9_UnlockDrawScreen();
// Copies a rectangle of the screen (or of a drawable graph) into a drawable
// graph at (destX, destY), piece by piece; -1 for a graph that is not drawable.
int Graphics_D3D9_CopyScreenRectToGraph(GRAPH_HANDLE* destination, GRAPH_HANDLE* source, int screen, int surface,
                                        int mip, int sourceWidth, int sourceHeight, int left, int top, int right,
                                        int bottom, int destX, int destY);
int Graphics_D3D9_FillGraph(GRAPH_HANDLE* graph, int red, int green, int blue, int alpha, void* asyncData);
// A movie's decoded frame straight from its decoder's surface into the
// graph's first texture (movie: the MOVIE_HANDLE); 0 also when there is no
// surface or the graph has none to take it, -1 without a device.
int Graphics_D3D9_CopyMovieSurfaceToGraph(void* movie, GRAPH_HANDLE* graph);
// The same from a given surface: the graph's image size from its top-left.
int Graphics_D3D9_StretchSurfaceToGraph(D3D9_SURFACE* surface, GRAPH_HANDLE* graph);
int Graphics_D3D9_PresentScreen();
// In exclusive full screen, makes the sub back buffer when it is missing
// (the window output's refresh). Returns 0.
int Graphics_D3D9_EnsureSubBackBuffer();
int Graphics_D3D9_PresentFrame();
// Copies the source rectangle of the sub back buffer into the fitted
// rectangle of the back buffer (the screen scaled to the display with its
// aspect kept, centred), the back buffer around it black; 0 or -1.
int Graphics_D3D9_CopySubBackBufferRect(const D3D9_RECT& source);
// A texture's source rectangle drawn texel for texel (or filtered when the
// sizes differ) onto a rectangle of a render-target surface, unblended, with
// every device state it changes put back: the copy that StretchRect cannot
// make from a texture outside the default pool. 0 or -1.
struct D3D9_TEXTURED_RECT {
    D3D9_BASE_TEXTURE* Texture;
    int TextureWidth, TextureHeight;
    D3D9_RECT Source;
    D3D9_SURFACE* Target;
    int TargetWidth, TargetHeight;
    D3D9_RECT Dest;
    uint32_t Filter;
};
int Graphics_D3D9_DrawTexturedRect(const D3D9_TEXTURED_RECT& rect);
// The four corners of a white quad over destination d (top-left, top-right,
// bottom-left, bottom-right; edges on the pixel grid) that samples the source
// rectangle of a texture of the given size texel for texel.
void Graphics_D3D9_TexelQuadStrip(const D3D9_RECT& d, const D3D9_RECT& source, float textureWidth,
                                  float textureHeight, VERTEX_2D strip[4]);
// Where the screen lands in the window's client area (left, top, right,
// bottom); the rules of the window and full-screen modes.
struct D3D9_PRESENT_WINDOW {
    int32_t Windowed;
    double RateX, RateY;
    int32_t RequestedWidth, RequestedHeight;
    int32_t ScreenWidth, ScreenHeight;
    int32_t Maximised, UserResize, ExtendRateSet;
    int32_t Area[4];  // the maximised client area
    int32_t ToolBarHeight;
    int32_t ClientHeight;
};
D3D9_RECT Graphics_D3D9_PresentDestination(const D3D9_PRESENT_WINDOW& window);

// ---------------------------------------------------------------------------
// The device-state cache and the 2D batch (stage path).

struct D3D9_DEVICE_STATE {
    int32_t SceneOpen;
    int32_t Force;  // send every value, skip the flush (start-up, reset)
    int32_t Changed;  // the next draw prepares again
    uint32_t RenderStates[D3D9_RENDER_STATES];
    uint8_t RenderStateKnown[D3D9_RENDER_STATES];
    uint32_t SamplerStates[D3D9_SAMPLERS][D3D9_SAMPLER_STATES];
    uint8_t SamplerStateKnown[D3D9_SAMPLERS][D3D9_SAMPLER_STATES];
    uint32_t StageStates[D3D9_TEXTURE_STAGES][D3D9_STAGE_STATES];
    uint8_t StageStateKnown[D3D9_TEXTURE_STAGES][D3D9_STAGE_STATES];
    D3D9_BASE_TEXTURE* Textures[D3D9_SAMPLERS];
    D3D9_SURFACE* RenderTargets[D3D9_RENDER_TARGETS];
    uint32_t Fvf;
    D3D9_VERTEX_SHADER* VertexShader;
    D3D9_PIXEL_SHADER* PixelShader;
    D3D9_VERTEX_DECLARATION* VertexDeclaration;
    D3D9_VIEWPORT Viewport;
    D3D9_RECT Scissor;
    int32_t FilterMode;
    int32_t CullMode;
};
extern D3D9_DEVICE_STATE D3D9State;

int Graphics_D3D9_InitDeviceState();
int Graphics_D3D9_StateCache_ReapplyAll();
// Puts back the values of a record the cache held earlier (taken by a caller
// that draws with states of its own), sending only those that changed since.
int Graphics_D3D9_StateCache_Restore(const D3D9_DEVICE_STATE& kept);
int Graphics_D3D9_StateCache_SetRenderState(uint32_t state, uint32_t value);
int Graphics_D3D9_StateCache_SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value);
int Graphics_D3D9_StateCache_SetStageState(uint32_t stage, uint32_t type, uint32_t value);
int Graphics_D3D9_StateCache_SetTexture(uint32_t stage, D3D9_BASE_TEXTURE* texture);
int Graphics_D3D9_StateCache_SetCullMode(int mode);
int Graphics_D3D9_StateCache_SetFilterMode(int mode);
// The cached filter mode when the samplers' filters were set one by one: no
// mode matches it, so the next filter-mode request is sent whole.
constexpr int32_t D3D9_FILTER_MODE_PER_SAMPLER = 3;
int Graphics_D3D9_StateCache_SetRenderTarget(D3D9_SURFACE* surface, int index);
int Graphics_D3D9_StateCache_SetViewportRect(int left, int top, int right, int bottom);
int Graphics_D3D9_StateCache_SetScissorRect(const D3D9_RECT& rect);
int Graphics_D3D9_StateCache_SetFvf(uint32_t fvf);
int Graphics_D3D9_StateCache_SetVertexShader(D3D9_VERTEX_SHADER* shader);
int Graphics_D3D9_StateCache_SetPixelShader(D3D9_PIXEL_SHADER* shader);
int Graphics_D3D9_StateCache_SetVertexDeclaration(D3D9_VERTEX_DECLARATION* declaration);
// The filter mode's three sampler filters (magnification, minification, mip).
void Graphics_D3D9_FilterModeFilters(int mode, uint32_t filters[3]);
void Graphics_D3D9_BeginScene();
int Graphics_D3D9_EndScene();

// The blend of a draw: alpha test, blend factors, texture factor, and either
// the texture stages (stage path) or the pixel shader that replaces them
// (shader path). Device values throughout; -1 leaves a value as it is.
struct D3D9_BLEND_STAGE {
    D3D9_BASE_TEXTURE* Texture;
    int32_t TexCoordIndex;
    int32_t ResultTemp;  // 1 the temporary register, 0 the current one
    int16_t AlphaArg1, AlphaArg2, AlphaOp, ColorArg1, ColorArg2, ColorOp;
};
constexpr int D3D9_BLEND_STAGES = 16;
// A stage's argument or operation left as it is.
inline constexpr int16_t D3D9_STAGE_LEAVE = -1;
// The stage operation that modulates and scales the product by four.
inline constexpr int16_t D3D9_STAGE_OP_MODULATE4X = 6;
struct D3D9_BLEND_INFO {
    int32_t AlphaTestEnable, AlphaRef, AlphaFunc;
    int32_t AlphaBlendEnable, SeparateAlpha;
    uint32_t TextureFactor;  // 0xAARRGGBB
    int32_t SourceBlend, DestBlend, BlendOp;
    int32_t SourceBlendAlpha, DestBlendAlpha, BlendOpAlpha;
    int32_t StageCount;  // stages in use, the disabling one not counted
    D3D9_BLEND_STAGE Stages[D3D9_BLEND_STAGES];
    D3D9_PIXEL_SHADER* PixelShader;  // the shader path's shader; null on the stage path
};
// What a 2D draw asks of the blend.
struct D3D9_BLEND_REQUEST {
    int32_t BlendMode;  // the library's mode, 0-32
    int32_t Textured;
    int32_t AlphaChannel;  // the texture's alpha weights the blend
    int32_t ColourKey;  // the texture's alpha is a cut-out (alpha test)
    int32_t DiffuseModulation;  // the vertex colour tints the texture
    int32_t IgnoreColour;  // the texture's colour is left out
    int32_t ShadersAllowed;
    int32_t BlendGraph;  // mixed with the selected blend graph (textured draws only)
    int32_t DepthTest;  // the draw is depth tested
    int32_t KeepDestAlpha;  // the target's alpha stays as it is
};
D3D9_BLEND_INFO Graphics_D3D9_DeriveBlend(const D3D9_BLEND_REQUEST& request);
// The request of a draw from the front end's settings: the blend mode, a
// texture or none, its alpha channel, and whether transparency was asked.
D3D9_BLEND_INFO Graphics_D3D9_DeriveBlendInfo(int blendMode, int blendParam, int textured, int alphaChannel,
                                              int transparency, int blendGraph = 0);
int Graphics_D3D9_ApplyBlendInfo(const D3D9_BLEND_INFO& info);
// The add colour into the pixel constants (the shader path's add).
int Graphics_D3D9_ApplyAddColorConstant();
int Graphics_D3D9_SetAddColor(int red, int green, int blue);

// Each array of the batch stays within 64 KB (28- and 40-byte vertices). A
// batch is drawn once the next draw would reach its array's capacity, so a
// run of rectangles goes in groups of 389 plain or 272 blended ones.
constexpr int D3D9_BATCH_VERTICES = 2340;
constexpr int D3D9_BATCH_BLEND_VERTICES = 1638;
constexpr int D3D9_BATCH_QUADS = (D3D9_BATCH_VERTICES - 1) / 6;
constexpr int D3D9_BATCH_BLEND_QUADS = (D3D9_BATCH_BLEND_VERTICES - 1) / 6;
// A vertex of a draw mixed with a blend graph: the first coordinate pair
// addresses the blend graph, the second the graph drawn; the specular colour
// stays opaque white (a stage reads its alpha as 1).
struct D3D9_BLEND_VERTEX {
    float X, Y, Z, Rhw;
    uint32_t Diffuse, Specular;
    float BlendU, BlendV, U, V;
};
static_assert(sizeof(D3D9_BLEND_VERTEX) == 40, "the device's two-texture vertex layout");
constexpr uint32_t D9FVF_XYZRHW_DIFFUSE_SPECULAR_TEX2 = 0x004 | 0x040 | 0x080 | 0x200;
enum : int32_t { D3D9_BATCH_PLAIN = 0, D3D9_BATCH_BLEND = 1 };
struct D3D9_VERTEX_BATCH {
    VERTEX_2D Vertices[D3D9_BATCH_VERTICES];
    D3D9_BLEND_VERTEX BlendVertices[D3D9_BATCH_BLEND_VERTICES];
    int32_t Count;
    int32_t Kind;  // which array the count is of (D3D9_BATCH_PLAIN or _BLEND)
    // What the vertices form: a triangle list (graphs, rectangles, filled
    // triangles) or a line list (lines, triangle outlines).
    uint32_t PrimitiveType;
    D3D9_TEXTURE* Texture;  // the texture the batched vertices draw with
};
extern D3D9_VERTEX_BATCH D3D9Batch;

// Draws what the batch holds (dropped while an end request is pending) and
// empties it; 0, -1 without a device. With fromOtherThread set on a loader
// thread, the main thread flushes (Graphics_D3D9_FlushVertexBatch_Posted)
// while the caller waits.
int Graphics_D3D9_FlushVertexBatch(int fromOtherThread);
struct ASYNC_MAIN_REQUEST;
int Graphics_D3D9_FlushVertexBatch_Posted(ASYNC_MAIN_REQUEST* request);
// Appends one quad (top-left, top-right, bottom-left, bottom-right) as two
// triangles; every one of the six vertices carries the colour.
int Graphics_D3D9_BatchQuad(const VERTEX_2D corners[4]);
// Appends vertices of one primitive type (D9PT_LINELIST or D9PT_TRIANGLELIST,
// whole primitives) to the plain array: a batch of another kind or type is
// drawn first, and so is one these vertices would fill.
int Graphics_D3D9_BatchVertices(uint32_t primitiveType, const VERTEX_2D* vertices, int count);
// How many primitives a count of vertices of a type forms (0 for a type the
// device does not know).
uint32_t Graphics_D3D9_PrimitiveCount(uint32_t primitiveType, int count);
// The alpha of every 2D vertex: the blend parameter, 255 without blending.
uint8_t Graphics_D3D9_VertexAlpha();
// The same for a quad mixed with a blend graph.
int Graphics_D3D9_BatchBlendQuad(const D3D9_BLEND_VERTEX corners[4]);
// Vertices of another kind draw what the batch holds first.
void Graphics_D3D9_SetBatchKind(int32_t kind);
int Graphics_D3D9_DrawImage(int x, int y, float xf, float yf, GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph,
                            int transparency, int integerFlag);
int Graphics_D3D9_DrawImageStretch(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                   GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph, int transparency,
                                   int integerFlag);
int Graphics_D3D9_DrawImageQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph, int transparency, int flag);
int Graphics_D3D9_DrawImageQuadInt(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, GRAPH_HANDLE* graph,
                                   GRAPH_HANDLE* blendGraph, int transparency);
int Graphics_D3D9_DrawImageRotate(int x, int y, float xf, float yf, double scale, double angle, GRAPH_HANDLE* graph,
                                  GRAPH_HANDLE* blendGraph, int transparency, int turnX, int turnY, int flag);
int Graphics_D3D9_DrawImageRotateFast(int x, int y, float xf, float yf, float scale, float angle,
                                      GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph, int transparency, int turnX,
                                      int turnY, int flag);
// The front end's own lists: screen-space vertices of any primitive type,
// and quads of a one-piece graph with their texture coordinates.
// The vertex list draws the graph's piece `piece` (-1 when it has none); an
// unknown primitive type is refused, too few vertices draw nothing.
int Graphics_D3D9_DrawPrimitive2D(const VERTEX_2D* vertices, int count, int primitiveType, GRAPH_HANDLE* graph,
                                  int transparency, int threeD, int, int, int piece);
int Graphics_D3D9_DrawImageQuadList(const GRAPH_QUAD_LIST* list, GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph);
// A row-major grid of columns x rows vertices, placed on the device already,
// as triangle strips; 0 without a device, -1 for fewer than 2 columns or
// rows, a grid too wide for one index list, or no indexed draw to send it.
int Graphics_D3D9_DrawGridMesh(const VERTEX_2D* vertices, int columns, int rows);
int Graphics_D3D9_DrawFilledRect(int x1, int y1, int x2, int y2, uint32_t color);
// A thick outline's rows from the front end's span table, as lines.
int Graphics_D3D9_DrawSpanRows(const RING_SPAN* spans, uint32_t color);
int Graphics_D3D9_DrawFilledQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                 uint32_t color, int fill);
int Graphics_D3D9_DrawRectOutline(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_D3D9_DrawLine(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_D3D9_DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill);
int Graphics_D3D9_DrawCircle(int cx, int cy, int radius, uint32_t color, int fill, int rightShift, int lowerShift);
int Graphics_D3D9_DrawOval(int cx, int cy, int radiusX, int radiusY, uint32_t color, int fill, int rightShift,
                           int lowerShift);
// Rings from the front end's span builders; -1 for a thickness below 2.
int Graphics_D3D9_DrawShape_CircleThick(int x, int y, int radius, uint32_t color, int thickness);
int Graphics_D3D9_DrawShape_OvalThick(int x, int y, int radiusX, int radiusY, uint32_t color, int thickness);
// Run after start-up: the run offsets of filled circles, from one drawn.
int Graphics_D3D9_CalibrateDrawOffset();
int Graphics_D3D9_ApplyDrawArea();
int Graphics_D3D9_AfterSetDrawScreen(int screen);

// ---------------------------------------------------------------------------
// The shader constant store. Every producer of constants (the state cache,
// filters, models, user shaders) writes into its own layer ("area") of one
// store; per register the highest active area that provides a value is in
// force, and only registers whose value in force changed reach the device.
// A mirror of what the device last received lets a new device be given the
// whole register file in one call per kind.

enum : int {
    D3D9_CONST_VERTEX_FLOAT = 0,
    D3D9_CONST_VERTEX_INT = 1,
    D3D9_CONST_VERTEX_BOOL = 2,
    D3D9_CONST_PIXEL_FLOAT = 3,
    D3D9_CONST_PIXEL_INT = 4,
    D3D9_CONST_PIXEL_BOOL = 5,
    D3D9_CONST_KINDS = 6,
};
// Areas, lowest first: the library's own state, graph filters, models, user
// shaders. Bit i of an active-area mask activates area i.
enum : int {
    D3D9_CONST_AREA_LIBRARY = 0,
    D3D9_CONST_AREA_FILTER = 1,
    D3D9_CONST_AREA_MODEL = 2,
    D3D9_CONST_AREA_USER = 3,
    D3D9_CONST_AREAS = 4,
};
constexpr int D3D9_CONST_MAX_REGISTERS = 256;
constexpr int D3D9_CONST_VALUE_BYTES = 4096;  // the largest register file (256 x 16 bytes)
constexpr uint8_t D3D9_CONST_NO_OWNER = 255;

struct D3D9_SHADER_CONSTANT_AREA {
    uint16_t Ranges[D3D9_CONST_MAX_REGISTERS][2];  // (first, end) sorted, disjoint, never touching
    int32_t RangeCount;
    int32_t RegisterCount;
    int32_t RegisterSize;  // bytes
    uint8_t Values[D3D9_CONST_VALUE_BYTES];
};
struct D3D9_SHADER_CONSTANTS {
    int32_t AreaActive[D3D9_CONST_AREAS];
    int32_t ActiveMask;
    D3D9_SHADER_CONSTANT_AREA Areas[D3D9_CONST_KINDS][D3D9_CONST_AREAS];
    uint8_t Used[D3D9_CONST_KINDS][D3D9_CONST_AREAS][D3D9_CONST_MAX_REGISTERS];
    D3D9_SHADER_CONSTANT_AREA Mirror[D3D9_CONST_KINDS];  // only the values are used
    uint8_t Owner[D3D9_CONST_KINDS][D3D9_CONST_MAX_REGISTERS];
};
extern D3D9_SHADER_CONSTANTS D3D9Constants;

// Registers of a kind (256, 16, 16, 224, 16, 16) and their size in bytes.
int Graphics_D3D9_ShaderConstants_RegisterCount(int kind);
int Graphics_D3D9_ShaderConstants_RegisterBytes(int kind);
int Graphics_D3D9_ShaderConstants_Init(D3D9_SHADER_CONSTANTS* store);
// Stores count registers into the area and sends those it owns when the area
// is active; keepRange lists them in the area's used ranges, which decide
// ownership at the next activation. -1 for a kind, area or range out of bounds.
int Graphics_D3D9_ShaderConstants_Set(D3D9_SHADER_CONSTANTS* store, int kind, int area, int first,
                                      const void* values, int count, int keepRange);
int Graphics_D3D9_ShaderConstants_Reset(D3D9_SHADER_CONSTANTS* store, int kind, int area, int first, int count);
int Graphics_D3D9_ShaderConstants_SetActiveAreas(D3D9_SHADER_CONSTANTS* store, int mask);
// Sends registers to the device and the mirror; null values gathers each
// register from its owner (zero without one). -1 without a device.
int Graphics_D3D9_ShaderConstants_Upload(D3D9_SHADER_CONSTANTS* store, int kind, int first, const void* values,
                                         int count);
int Graphics_D3D9_ShaderConstants_MarkRange(D3D9_SHADER_CONSTANT_AREA* area, int add, int first, int count);
// Sends the mirror of every kind whole: one call per kind, for a new device.
int Graphics_D3D9_ShaderConstants_ReapplyMirror(D3D9_SHADER_CONSTANTS* store);

// ---------------------------------------------------------------------------
// Restore and mode change: the device and every handle's device objects
// released and made again.

int Graphics_D3D9_ReleaseAllResourceObjects();
int Graphics_D3D9_TearDownForRestore();
int Graphics_D3D9_RecreateResources();
// modeChange 0: after a lost device; 1: for the given screen mode. -1 when
// the device cannot be made again (nothing is re-created then).
int Graphics_D3D9_RestoreOrChangeGraphMode(int modeChange, int width, int height, int colorBits, int refreshRate);
// On activation: a device that reports any failure is lost and restored.
int Graphics_D3D9_CheckDeviceOnActivate();

// ---------------------------------------------------------------------------
// Shaders and vertex declarations. The shaders are our own (tools/shadergen),
// carried packed as an archive of named files; a file the archive lacks or a
// shader the device refuses leaves the stage path drawing.

constexpr int D3D9_SHADER_TYPES = 7;  // the blend modes' stage kinds
constexpr int D3D9_DECLARATIONS_2D = 12;  // the batch formats 0-9 and the user-shader 10, 11
constexpr int D3D9_MODEL_TANGENT_KINDS = 2, D3D9_MODEL_SKINNING_KINDS = 3, D3D9_MODEL_COORDINATE_SETS = 9;
constexpr int D3D9_DECLARATION_ELEMENTS = 20;  // the longest declaration and its end

struct D3D9_SHADER_TABLES {
    D3D9_VERTEX_SHADER* Vertex2D;
    D3D9_PIXEL_SHADER* Untextured[D3D9_SHADER_TYPES][2];
    D3D9_PIXEL_SHADER* Textured[4][D3D9_SHADER_TYPES][2][2][2];  // [blend][type][ignore colour][ignore alpha][variant]
    D3D9_PIXEL_SHADER* Mask;
    D3D9_PIXEL_SHADER* MaskChannel[4][2];  // [a, r, g, b][plain, reverse]
    D3D9_VERTEX_DECLARATION* Declarations2D[D3D9_DECLARATIONS_2D];
    D3D9_VERTEX_DECLARATION* ModelDeclarations[D3D9_MODEL_TANGENT_KINDS][D3D9_MODEL_SKINNING_KINDS]
                                              [D3D9_MODEL_COORDINATE_SETS];
};
extern D3D9_SHADER_TABLES D3D9Shaders;

// The archive's file names: the templates with their digits put in.
void Graphics_D3D9_UntexturedShaderName(int type, int variant, char* name);
void Graphics_D3D9_TexturedShaderName(int blend, int type, int ignoreColour, int ignoreAlpha, int variant,
                                      char* name);
void Graphics_D3D9_MaskShaderName(int channel, int reverse, char* name);
// The code of a named file of the unpacked archive; -1 when it has none.
int Graphics_D3D9_ShaderCode_Find(const char* name, std::vector<uint32_t>* tokens);
int Graphics_D3D9_ShaderCode_Unpack();
int Graphics_D3D9_ShaderCode_Free();
int Graphics_D3D9_BaseShaders_Create();
int Graphics_D3D9_BaseShaders_Release();
// The elements of a declaration, the end element included; their count.
int Graphics_D3D9_Declaration2DElements(int index, D3D9_VERTEX_ELEMENT* elements);
int Graphics_D3D9_ModelDeclarationElements(int tangent, int skinning, int coordinates, D3D9_VERTEX_ELEMENT* elements);
// The shader path's objects of a new device, the constant store first
// (shaders usable or not; a restore keeps what it holds); and their release
// before the device goes.
int Graphics_D3D9_CreateDrawPath(int keepConstants);
int Graphics_D3D9_ReleaseDrawPath();
int Graphics_D3D9_CreateVertexDeclarations();
int Graphics_D3D9_ReleaseVertexDeclarations();
// User Shader handles: the device object from the handle's code (posted to
// the main thread from a loader thread), its release, and its re-creation
// from the kept code after a new device.
int Graphics_D3D9_Shader_Create(SHADER_HANDLE* shader, int kind, const void* code, int bytes, int freeCode,
                                void* asyncData);
int Graphics_D3D9_Shader_Release(SHADER_HANDLE* shader);
// Direct3D 9 has no shader constant buffers: releasing one is refused (-1).
int Graphics_D3D9_RefuseConstantBuffer(SHADER_CONSTANT_BUFFER_HANDLE* buffer);
int Graphics_D3D9_Shader_Recreate(SHADER_HANDLE* shader);
// The device object of a pixel-shader handle's record, or null.
D3D9_PIXEL_SHADER* Graphics_D3D9_Shader_PixelObject(const SHADER_HANDLE* shader);
D3D9_VERTEX_SHADER* Graphics_D3D9_Shader_VertexObject(const SHADER_HANDLE* shader);
// The projection of the draw screen: screen pixels to clip space over the
// viewport, into vertex registers 2-5.
int Graphics_D3D9_SetProjectionMatrix();

}  // namespace Tovix
