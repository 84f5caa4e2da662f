// Graphics front end: the parts of the graphics record, graph handles and
// their textures, the draw settings, masks, the vertex records handed to the
// back ends, and every public Graphics_, Mask_ and SoftImage_ operation. The
// record itself, the back-end tables, their dispatchers and the software
// path's draws are the library's own (TvGraphicsBackend.h): the game never
// includes that header.
#pragma once
#include <cstddef>
#include <cstdint>

#include "TvBaseImage.h"
#include "TvHandle.h"
#include "TvMath.h"
#include "TvMemImg.h"

namespace Tovix {

// ---------------------------------------------------------------------------
// Fixed values.

// The graphics back-end selector: every dispatcher switches on it.
enum : int32_t {
    GRAPHICS_API_SOFTWARE = 0,
    GRAPHICS_API_D3D9 = 1,
    GRAPHICS_API_D3D11 = 2,
};

// Draw-screen values besides graph handles.
enum : int32_t {
    GRAPHICS_SCREEN_BACK = -2,
    GRAPHICS_SCREEN_OTHER = -3,  // drawn like the back screen, without a size
    GRAPHICS_SCREEN_FRONT = -4,
    GRAPHICS_SCREEN_EXTRA = -16,  // as -3
};

constexpr int GRAPH_MAX_HANDLES = 0x40000;
constexpr int SHADER_MAX_HANDLES = 4096;
constexpr int SHADER_CONSTANT_BUFFER_MAX_HANDLES = 32768;
constexpr int VERTEX_BUFFER_MAX_HANDLES = 16384;
constexpr int INDEX_BUFFER_MAX_HANDLES = 16384;
constexpr int SHADOWMAP_MAX_HANDLES = 8192;
constexpr int MASK_MAX_HANDLES = 32768;
constexpr int SOFTIMAGE_MAX_HANDLES = 8192;

constexpr int GRAPH_INLINE_DRAW_PIECES = 4;
// The texture layout of one image: pieces along one axis, and in all.
constexpr int GRAPH_MAX_PIECES_PER_AXIS = 32;
constexpr int GRAPH_MAX_TEXTURE_PIECES = 256;
constexpr int GRAPH_BACKEND_TEXTURE_SLOTS = 9;
constexpr int GRAPH_TEXTURE_FORMAT_COUNT = 49;
// Texture format indices of software graphs.
enum : int32_t {
    GRAPH_SOFT_FORMAT_16 = 51,
    GRAPH_SOFT_FORMAT_16_ALPHA = 52,
    GRAPH_SOFT_FORMAT_32 = 53,
    GRAPH_SOFT_FORMAT_32_ALPHA = 54,
};

constexpr int GRAPHICS_SAMPLER_STAGES = 16;
constexpr int GRAPHICS_RENDER_TARGETS = 8;
constexpr int GRAPHICS_WORK_BUFFERS = 3;
constexpr int GRAPHICS_SHADOWMAP_SLOTS = 3;
constexpr int GRAPHICS_LIGHT_SLOTS = 4096;
constexpr int GRAPHICS_DEVICE_LIGHTS = 256;
constexpr int GRAPHICS_START_PRESENTS = 6;
constexpr int GRAPHICS_DISPLAY_CLEAR_PRESENTS = 10;
constexpr int GRAPHICS_REFRESH_TIMER_ID = 0x7fff;
constexpr int GRAPHICS_REFRESH_TIMER_MS = 32;
constexpr int GRAPHICS_SINE_TABLE_ENTRIES = 65536;
constexpr int GRAPHICS_BLEND_MODE_COUNT = 33;  // 0-31 and the user factors' 32

constexpr int DISPLAY_DEVICE_NAME_UNITS = 128;

// ---------------------------------------------------------------------------
// Monitors and display modes.

// One display mode; a missing one reads as (-1, -1, -1, -1).
struct DISPLAY_MODE {
    int32_t Width, Height, ColorBits, RefreshRate;
};

// One monitor of the display table.
struct DISPLAY_INFO {
    int32_t Primary;
    void* Monitor;
    int32_t DpiX, DpiY;  // effective DPI; 0 when the system cannot tell
    int32_t Left, Top, Right, Bottom;  // desktop coordinates
    int32_t Width, Height;  // as the system reports them to the program
    int32_t DesktopWidth, DesktopHeight;  // physical desktop mode
    int32_t ColorBits;
    int32_t RefreshRate;
    char16_t DeviceName[DISPLAY_DEVICE_NAME_UNITS];
    int32_t ModeCount;
    DISPLAY_MODE* Modes;
};

// ---------------------------------------------------------------------------
// Vertex records handed to the back ends.

// The screen-space vertex of the pre-transformed layout, 28 bytes.
struct VERTEX_2D {
    float X, Y, Z, Rhw;
    uint8_t Blue, Green, Red, Alpha;
    float U, V;
};
static_assert(sizeof(VERTEX_2D) == 28, "VERTEX_2D is the device's vertex layout");

// The vertex of a textured quad list, 16 bytes.
struct VERTEX_XYUV {
    float X, Y, U, V;
};
static_assert(sizeof(VERTEX_XYUV) == 16, "VERTEX_XYUV is the device's vertex layout");

// Quads of one graph: four vertices each, top-left, top-right, bottom-left,
// bottom-right of the image.
struct GRAPH_QUAD_LIST {
    int32_t QuadCount;
    VERTEX_XYUV* Vertices;
    int32_t Graph;
    int32_t Transparency;
};

// One screen row of a ring: the outer and inner boundaries.
enum : int16_t {
    RING_SPAN_OUTER_LEFT = 1,
    RING_SPAN_OUTER_RIGHT = 2,
    RING_SPAN_INNER_LEFT = 4,
    RING_SPAN_INNER_RIGHT = 8,
};
struct RING_SPAN {
    int16_t OuterLeft, OuterRight;
    int16_t InnerLeft, InnerRight;
    int16_t Flags;
};
static_assert(sizeof(RING_SPAN) == 10, "a span row is five 16-bit values");

// ---------------------------------------------------------------------------
// Graph handles and their textures.

// How one image is held; single-byte fields, read by the back ends.
struct GRAPH_FORMAT_DESC {
    uint8_t HardwareTexture;
    uint8_t CubeMap;
    uint8_t AlphaChannel;
    uint8_t Drawable;
    uint8_t SoftwareImage;
    uint8_t ManagedTexture;
    uint8_t BlockKind;  // PIXEL_FORMAT kind; 0 plain
    uint8_t MipLevels;
    uint8_t TransColorAlpha;
    uint8_t FloatChannels;
    uint8_t ColorBits;
    uint8_t ChannelCount;  // 0 = an ordinary colour format
    uint8_t ChannelBits;
    uint8_t BlendImage;
    uint8_t PaletteImage;
    uint8_t MultiSampleCount;
    uint8_t MultiSampleQuality;
    // A device format asked for instead of the one of the image kind, by the
    // back end's number of it (Direct3D 9: 1-22); 0 none.
    uint8_t PlatformFormat;
};

// One texture of an image's layout.
struct GRAPH_TEXTURE_PIECE {
    void* BackendTexture;
    int32_t X, Y;  // in the image
    int32_t UsedWidth, UsedHeight;  // the part that holds image pixels
    int32_t TextureWidth, TextureHeight;
};

// The part of one texture piece a graph shows.
struct GRAPH_DRAW_PIECE {
    int32_t X, Y;  // where the piece starts inside the graph
    float XF, YF;
    int32_t TextureX, TextureY;  // where the visible part starts in the texture
    float TextureXF, TextureYF;
    int32_t Width, Height;
    float WidthF, HeightF;
    struct CORNER {
        float X, Y, U, V;
    } Corners[4];  // top-left, top-right, bottom-left, bottom-right
    uint8_t CornerOnDiagonal[4];
    GRAPH_TEXTURE_PIECE* TexturePiece;
};

// One uploaded image, shared by the graphs that show parts of it.
struct GRAPH_SHARED_IMAGE {
    int32_t ReferenceCount;
    int32_t TextureFormatIndex;
    GRAPH_FORMAT_DESC Format;
    uint32_t TransparentColor;  // 0x00RRGGBB
    int32_t Width, Height;
    int32_t DepthBuffer;
    int32_t DepthBufferKind;  // 0 16-bit, 1 24-bit, 2 32-bit
    int32_t RestoredWhole;  // used only while the restore walk runs
    intptr_t ExternalTexture;
    int32_t Movie;  // the movie that feeds the image, -1 none
    // Hardware: the texture pieces, and after them one back-end record of
    // GRAPH_BACKEND_TEXTURE_SLOTS pointers per piece.
    int32_t MipLevels;
    int32_t PieceCount;
    GRAPH_TEXTURE_PIECE* Pieces;
    // Software: the image itself.
    MEMIMG Image;
};

// The settings a graph is created from.
struct GRAPH_CREATE_PARAMS {
    uint32_t TransparentColor;
    int32_t ColorBits;  // 0 = the screen's
    int32_t FloatChannels;
    int32_t ChannelCount;
    int32_t ChannelBits;
    int32_t TransColorAlpha;
    int32_t AlphaChannel;
    int32_t CubeMap;
    int32_t BlendImage;
    int32_t ManagedTexture;
    int32_t Drawable;
    int32_t DrawableAlpha;
    int32_t DrawableFloat;
    int32_t DrawableDepth;
    int32_t DrawableMipLevels;  // 0 = one level
    int32_t DrawableChannelCount;
    int32_t DepthBits;  // 0 = 16; 24 and 32 choose the other kinds
    int32_t MultiSampleCount;
    int32_t MultiSampleQuality;
    int32_t MipLevels;  // 0 = one level
    int32_t MaxTextureSize;  // 0 = the device's
    int32_t NoAlphaFile;
    int32_t NoPalette;
    int32_t Keep;
    intptr_t ExternalTexture;
};

struct GRAPH_RESTORE_SOURCE;

// One graph handle's record.
struct GRAPH_HANDLE {
    HANDLE_HEADER Header;
    int* LostFlag;  // written 1 when the graph is deleted
    GRAPH_RESTORE_SOURCE* RestoreSource;
    int32_t SourceX, SourceY;  // position in the source image
    float SourceXF, SourceYF;
    GRAPH_SHARED_IMAGE* Shared;
    int32_t ImageX, ImageY;  // position in the shared image
    float ImageXF, ImageYF;
    int32_t Width, Height;
    float WidthF, HeightF;
    int32_t Keep;
    int32_t DeleteOnDeviceReset;
    // Software: a view of the shared image at the graph's rectangle.
    MEMIMG View;
    // Hardware: the draw pieces; the record grows to hold more than the
    // inline ones.
    int32_t DrawPieceCount;
    GRAPH_DRAW_PIECE DrawPieces[GRAPH_INLINE_DRAW_PIECES];
};

// What a graph's pixels can be restored from: one allocation, the data
// stored after the record.
struct GRAPH_RESTORE_SOURCE {
    char16_t* FileName;
    BASEIMAGE* Image;
    BASEIMAGE* AlphaImage;
    void* Memory;
    int32_t MemoryBytes;
    void* AlphaMemory;
    int32_t AlphaMemoryBytes;
    int32_t Reverse;
    int32_t Premultiply;
    int32_t ColorKeyOff;
    int32_t ReferenceCount;
};

// The three library-wide movie-open settings.
struct MOVIE_OPEN_PARAMS {
    int32_t Values[3];
};

// The settings every graph load starts from.
struct GRAPH_LOAD_PARAMS {
    IMAGE_LOAD_PARAMS Image;
    MOVIE_OPEN_PARAMS Movie;
    GRAPH_CREATE_PARAMS Create;
    int32_t ColorKeyOff;
};

// One load request.
struct GRAPH_LOAD_JOB {
    GRAPH_LOAD_PARAMS Params;
    int32_t Reload;
    int32_t Graph;  // -1 = to be created
    int32_t BaseGraph;  // divided loads: the graph of the whole image
    const char16_t* FileName;
    const void* Memory;
    int32_t MemoryBytes;
    const void* AlphaMemory;
    int32_t AlphaMemoryBytes;
    const void* BitmapInfo;
    const void* BitmapBits;
    const void* AlphaBitmapInfo;
    const void* AlphaBitmapBits;
    BASEIMAGE* Image;
    BASEIMAGE* AlphaImage;
    int32_t CellCount, Columns, Rows;
    int32_t FloatFlag;
    int32_t CellWidth;
    float CellWidthF;
    int32_t CellHeight;
    float CellHeightF;
    int32_t StepX;  // 0 = the cell size
    float StepXF;
    int32_t StepY;
    float StepYF;
    int32_t* Handles;
    int32_t TextureFlag;
    int32_t Reverse;
    int32_t MovieMode;
};

// A load's decoded source.
enum : int32_t {
    GRAPH_LOAD_FAILED = -1,
    GRAPH_LOAD_WITH_ALPHA = 0,
    GRAPH_LOAD_IMAGE_ONLY = 1,
};
struct GRAPH_LOAD_SOURCE {
    int32_t Owned;
    int32_t Result;
    BASEIMAGE* Image;
    BASEIMAGE* AlphaImage;
    BASEIMAGE Decoded;
    BASEIMAGE DecodedAlpha;
};

// ---------------------------------------------------------------------------
// Shaders, buffers and shadow maps: the records the start-up registers.

enum : int32_t {
    GRAPHICS_SHADER_VERTEX = 0,
    GRAPHICS_SHADER_PIXEL = 1,
    GRAPHICS_SHADER_GEOMETRY = 2,
};

struct SHADER_HANDLE {
    HANDLE_HEADER Header;
    int32_t Kind;  // GRAPHICS_SHADER_*
    void* ByteCode;
    int32_t ByteCodeBytes;
    void* BackendData;  // points at BackendArea
    void* BackendArea[4];
};

struct SHADER_CONSTANT_BUFFER_HANDLE {
    HANDLE_HEADER Header;
    void* BackendData;
    void* BackendArea[4];
};

// Vertex and index buffers.
struct GRAPHICS_BUFFER_HANDLE {
    HANDLE_HEADER Header;
    void* BackendData;  // points at BackendArea
    int32_t ElementBytes;
    int32_t ElementCount;
    void* Data;
    void* BackendArea[4];
};

// Room for a back end's device objects of one shadow map.
constexpr int SHADOWMAP_BACKEND_SLOTS = 8;

// What drawing into a shadow map puts aside: the render targets, masking,
// fog and the camera it is put back to when the set-up ends.
struct SHADOWMAP_SAVED_STATE {
    int32_t Targets[GRAPHICS_RENDER_TARGETS];
    int32_t Surfaces[GRAPHICS_RENDER_TARGETS];
    int32_t Mips[GRAPHICS_RENDER_TARGETS];
    int32_t Masking;
    int32_t FogEnable;
    Matrix4D View, Projection, Viewport;
    int32_t ProjectionKind;
    double Near, Far, Aspect, FieldOfView, OrthoSize;
    Matrix4D CameraProjection;
};

struct SHADOWMAP_HANDLE {
    HANDLE_HEADER Header;
    int* LostFlag;
    int32_t Width, Height;  // -1, -1 until made
    Matrix4F LightView, LightProjection, LightViewProjection, LightRotation;
    float LightDirection[3];
    Vector3F VolumeCorners[2][8];
    int32_t OtherVolume;
    float Bias[3];  // the first two are the depth parameters the shaders read
    float Scale[2];
    int32_t SavedState;  // 1 from the set-up's start to its end: Saved holds what it puts back
    SHADOWMAP_SAVED_STATE Saved;
    int32_t BlurStrength;  // above 0: the map is blurred by this much when its set-up ends
    int32_t BitDepth;  // 16, or any other value for the 32-bit kind
    int32_t FormatVariant;  // the 16-bit kind's other format
    int32_t TextureKind, DepthFormat;  // written by the back end that makes it
    void* BackendData;  // points at BackendArea
    void* BackendArea[SHADOWMAP_BACKEND_SLOTS];
};

// The user-shader settings of the hardware filters.
struct USER_SHADER_SETTINGS {
    int32_t Textures[GRAPHICS_SAMPLER_STAGES];
    int32_t VertexShader;
    int32_t GeometryShader;
    int32_t PixelShader;
};

// ---------------------------------------------------------------------------
// Lights, material and the transform block.

// The light layout handed to the back ends as it is, 104 bytes.
struct LIGHT_DESC {
    int32_t Type;  // 1 point, 2 spot, 3 directional
    float Diffuse[4], Specular[4], Ambient[4];
    float Position[3];
    float Direction[3];
    float Range, Falloff, Attenuation0, Attenuation1, Attenuation2, Theta, Phi;
};
static_assert(sizeof(LIGHT_DESC) == 104, "LIGHT_DESC is the device's light layout");

struct LIGHT_RECORD {
    int32_t CheckId;
    int32_t Handle;
    LIGHT_DESC Desc;
    int32_t DeviceIndex;  // -1 before the first application
    int32_t Enabled;
    int32_t Changed;
    int32_t ShadowMapExcluded[GRAPHICS_SHADOWMAP_SLOTS];  // 1: this light casts no shadow in that slot's map
};

struct LIGHT_TABLE {
    LIGHT_RECORD* Slots[GRAPHICS_LIGHT_SLOTS];
    int32_t Count;
    int32_t UsedRange;
    int32_t NextCheckId;
    int32_t DeviceLightCount;
    int32_t HighestDeviceLight;
    int32_t EnabledOrder[GRAPHICS_DEVICE_LIGHTS];
    int32_t Changed;
    int32_t ResendAll;
    int32_t DefaultLight;
};

struct MATERIAL_PARAMS {
    float Diffuse[4], Ambient[4], Specular[4], Emissive[4];
    float Power;
};

enum : int32_t {
    GRAPHICS_PROJECTION_PERSPECTIVE = 0,
    GRAPHICS_PROJECTION_ORTHOGRAPHIC = 1,
    GRAPHICS_PROJECTION_USER = 2,
};

// The transforms of 3D drawing, kept as doubles with float copies.
struct GRAPHICS_TRANSFORM {
    int32_t Applied2D;
    Matrix4D Projection2D;
    Matrix4F Projection2DF;
    int32_t Applied3D;
    int32_t WorldApplied;
    Matrix4D World;
    Matrix4F WorldF;
    int32_t ViewApplied;
    Matrix4D View;
    Matrix4F ViewF;
    int32_t ProjectionApplied;
    Matrix4D Projection;
    Matrix4F ProjectionF;
    int32_t ProjectionKind;
    double Near, Far, Aspect, FieldOfView, OrthoSize;
    Matrix4D CameraProjection;
    Matrix4D DrawAreaViewport, DrawAreaViewportInverse;
    Matrix4F DrawAreaViewportF, DrawAreaViewportInverseF;
    Matrix4D Viewport;
    Matrix4F ViewportF;
    int32_t CombinedValid;
    Matrix4D WorldToScreen;
    Matrix4F WorldToScreenF;
    int32_t ScreenToWorldValid;
    Matrix4D ScreenToWorld;
    Matrix4F ScreenToWorldF;
    Matrix4D WorldView;
    Matrix4D ViewProjectionViewport;
    Vector3D FrustumCorners[8];
    Plane4D FrustumPlanes[6];
    int32_t TextureTransformUse, TextureTransformApplied;
    Matrix4D TextureTransform;
    Matrix4F TextureTransformF;
    int32_t LightingDisabled;
    int32_t MaterialChanged;
    MATERIAL_PARAMS Material;
    int32_t UseVertexDiffuse, UseVertexSpecular;
};

// ---------------------------------------------------------------------------
// Draw settings.

struct DEPTH_SETTINGS {
    int32_t Test, Write, Compare, Bias;
};

struct DRAW_SETTINGS {
    DEPTH_SETTINGS Depth;
    DEPTH_SETTINGS AltDepth;
    int32_t DrawAreaEmpty;
    int32_t FillMode;
    int32_t CullMode;
    int32_t AddressU[GRAPHICS_SAMPLER_STAGES];
    int32_t AddressV[GRAPHICS_SAMPLER_STAGES];
    int32_t AddressW[GRAPHICS_SAMPLER_STAGES];
    int32_t FogEnable;
    int32_t FogMode;
    uint32_t FogColor;
    float FogStart, FogEnd;
    float DrawZ;
    int32_t DrawMode;
    int32_t MaxAnisotropy;
    int32_t DoubleMatrices;
    int32_t AlphaTextureTarget;
    int32_t BlendMode;
    int32_t BlendParam;
    int32_t UserBlendFactors[7];
    int32_t BlendGraph;
    int32_t BlendGraphBorderParam, BlendGraphBorderRange;
    int32_t BlendGraphX, BlendGraphY, BlendGraphPositionMode;
    int32_t AlphaTestMode;
    int32_t AlphaTestRef;
    int32_t ShadowMaps[GRAPHICS_SHADOWMAP_SLOTS];
    int32_t ShadowMapCount;
    int32_t ShadowMapSetupActive, ShadowMapSetupHandle;
    uint32_t Brightness;  // 0x00RRGGBB
    int32_t VertexColorRequest;
    int32_t KeepDestAlpha;  // the draw leaves the target's alpha as it is
    float AddColorF[3];
    int32_t AddColor[3];
    int32_t RenderTargets[GRAPHICS_RENDER_TARGETS];
    int32_t RenderTargetSurfaces[GRAPHICS_RENDER_TARGETS];
    int32_t RenderTargetMips[GRAPHICS_RENDER_TARGETS];
    int32_t RequestedArea[4];
    int32_t DrawArea[4];  // left, top, right, bottom; right and bottom exclusive
    float DrawAreaF[4];
    int32_t DrawWidth, DrawHeight;
    float ViewportSizeFactor;
    GRAPHICS_TRANSFORM Transform;
};

// A whole draw state, saved and put back by its caller.
struct DRAW_STATE_SNAPSHOT {
    int32_t Hardware;
    int32_t Reserved;
    int32_t Background[4];
    int32_t BlendMode, BlendParam;
    int32_t DrawMode;
    int32_t VBlankWait;
    int32_t DrawScreen;
    Matrix4D View, Projection, Viewport, World;
    int32_t ProjectionKind;
    double FieldOfView, OrthoSize, Near, Far, Aspect;
    Matrix4D UserProjection;
    int32_t DrawArea[4];
    int32_t AddressU[GRAPHICS_SAMPLER_STAGES];
    int32_t AddressV[GRAPHICS_SAMPLER_STAGES];
    int32_t AddressW[GRAPHICS_SAMPLER_STAGES];
    int32_t MaxAnisotropy;
    int32_t CullMode;
};

// ---------------------------------------------------------------------------
// Masks.

struct MASK_STATE {
    int32_t TypeInitialised;
    int32_t Width, Height;
    uint8_t* Buffer;
    int32_t Pitch;
    int32_t Created;
    int32_t Wanted;
    int32_t On;
    int32_t Depth;  // nesting of begin/end pairs
    int32_t Open3DDraw;
    int32_t UpdatePending;  // a masked-draw update waits for the next flip, clear or area change
    int32_t WorkLayerValid;
    MEMIMG WorkLayer;
};

struct MASK_HANDLE {
    HANDLE_HEADER Header;
    uint8_t* Data;
    int32_t Pitch;
    int32_t Width, Height;
    int32_t DataSet;
};

// ---------------------------------------------------------------------------
// The software present: what the platform copies to the window. The rows are
// top-down; the source is always the whole software screen.

enum : int32_t {
    GRAPHICS_PRESENT_ONE_TO_ONE = 0,  // at (Dest left, Dest top), unscaled
    GRAPHICS_PRESENT_STRETCH = 1,  // stretched into Dest
};
struct GRAPHICS_PRESENT {
    const void* Pixels;
    int32_t PitchPixels;  // the screen's pitch in pixels
    int32_t Width, Height;
    int32_t ColorBits;  // 16 or 32
    uint32_t RedMask, GreenMask, BlueMask;
    int32_t Mode;
    int32_t Dest[4];  // left, top, right, bottom in the client area
    int32_t ClearBlack;  // paint ClearRect black first
    int32_t ClearRect[4];
};

// ---------------------------------------------------------------------------
// The screen part of the graphics record (the record: TvGraphicsBackend.h).

using GRAPHICS_RESTORE_FUNCTION = int (*)();

struct SCREEN_SETTINGS {
    MEMIMG MainScreen;
    MEMIMG AuxScreen;
    MEMIMG FontWork[2];  // without own pixels; the second with alpha
    MEMIMG* DrawDestination;  // what the software renderer draws into
    const MEMIMG* BlendImage;  // the blend graph's image, or null
    int32_t Width, Height;  // the screen size; 0 before a mode is set
    int32_t RequestedWidth, RequestedHeight;  // 0 reads as 640 x 480
    int32_t ColorBits;  // 8, 16 or 32; 0 = not set, treated as 16
    int32_t RefreshRate;
    int32_t Emulation320x240;
    int32_t FullScreenResolutionKind;  // requested
    int32_t CurrentFullScreenKind;  // the display-mode choice may change it
    int32_t ScalingFilter, ScalingFilterParam;
    DISPLAY_MODE ChosenMode;  // the display mode used in full screen
    int32_t ScaledRect[4];  // where a stretched screen lands on the monitor
    int32_t MonitorRect[4];  // the monitor used in full screen, desktop coordinates
    int32_t NoVBlankWait;
    // The main screen's multisampling (0 none), fitted to the device when
    // the Direct3D 9 device is made and written back; no setter asks for it.
    int32_t MultiSampleType, MultiSampleQuality;
    int32_t BackgroundColorSet;
    int32_t BackgroundRed, BackgroundGreen, BackgroundBlue, BackgroundAlpha;
    int32_t Flipping;
    int32_t StartingUp;  // inside Graphics_StartUp
    int32_t ModeChanging, WidthBeforeChange, HeightBeforeChange;
    int32_t DisplayChosen, ChosenDisplayIndex;
    int32_t DisplayCount;
    DISPLAY_INFO* DisplayTable;  // null until first needed
    int32_t DefaultDisplayIndex;  // the primary monitor
    int32_t ScreenLocked;
    // Image-creation defaults; the setters store their flags inverted.
    uint32_t TransparentColor;
    int32_t CreateBlendImage;
    int32_t NoAlphaFile;
    int32_t NoPalette;
    int32_t ColorKeyOff;
    int32_t KeepGraphs;  // the value behind Graphics_SetImageCreateFlagD
    int32_t* DivGraphHandles;
    int32_t DivGraphHandleCount;
    VERTEX_2D* VertexWork;
    int32_t VertexWorkBytes;
    void* WorkBuffers[GRAPHICS_WORK_BUFFERS];
    uint32_t WorkBufferBytes[GRAPHICS_WORK_BUFFERS];
    int32_t WhiteGraph, NoiseGraph;  // 0 not made yet, -1 failed
};

// ---------------------------------------------------------------------------
// System state, start-up, shut-down and back-end choice.

int Graphics_StartUp();
// 1 inside the start of the graphics or a screen flip: the window's inactive
// wait does not hold them up, as the wait itself may present the screen.
int Graphics_IsStartingOrFlipping();
int Graphics_ShutDown();
int Graphics_Win_SelectDevice();
int Graphics_Win_ShutDownDevice();
int Graphics_InitDrawState();
int Graphics_CreateSoftwareScreens();
int Graphics_ReleaseSoftwareScreens();
int Graphics_DeleteAllGraphs();
int Graphics_Buffer_OnInitHandle(HANDLE_HEADER* record);
int Graphics_Buffer_OnDeleteHandle(HANDLE_HEADER* record);
// The start and end steps of the library.
int Graphics_StartStep();
int Graphics_EndStep();
// Puts back the default graph-restore function.
int Graphics_ResetRestoreStep();

int Graphics_SetHardwareRenderingFlag(int flag);
int Graphics_AllowDirect3D11(intptr_t value);
int Graphics_SetDeviceKind(int kind);
int Graphics_SetHardwareAndD3D9(int flag);
int Graphics_SetVBlankWait(int flag);
int Graphics_SetGdiCompatible(int flag);
int Graphics_SetImageCreateFlagA(int flag);
int Graphics_SetImageCreateFlagB(int flag);
int Graphics_SetImageLoadFlagC(int flag);
int Graphics_SetImageCreateFlagD(int flag);
int Graphics_IsHardwareAccelerated();
int Graphics_GetDeviceCapsFlag();
int Graphics_GetShaderModelLevel();
int Graphics_QueryVBlankWait();
int Graphics_GetImageCreateFlagD();
int Graphics_Win_QueryGdiCompatible();
void* Graphics_Win_GetDirectDrawObject();
int Graphics_GetRefreshRate();
int Graphics_EnsureWorkBuffer(unsigned index, unsigned bytes);
// Graphics_SinCosFromTable is declared with the maths (TvMath.h).

// ---------------------------------------------------------------------------
// Graph handles and their textures.

GRAPH_HANDLE* Graphics_GetGraphEntry(int handle, void* asyncData);
int Graphics_IsGraphReady(int handle);
int Graphics_QueryGraphSize(int handle, int* width, int* height);
int Graphics_GetGraphTextureSize(int handle, int* width, int* height);
int Graphics_GetGraphHandleCount();
int Graphics_Image_HasTextureOption(int handle);
int Graphics_DeleteGraphHandle(int handle);
int Graphics_KeepGraphOnDeleteAll(HANDLE_HEADER* record);
int Graphics_SetGraphDeleteOnDeviceReset(int handle, int flag);
int Graphics_SetGraphLostFlagPointer(int handle, int* flag);
int Graphics_Image_InitGraphCreateParams(GRAPH_CREATE_PARAMS* params);
int Graphics_Image_InitGraphSetupParams(GRAPH_CREATE_PARAMS* params, int bits, int alpha, int transColorAlpha);
int Graphics_Image_InitRenderTargetSetupParams(GRAPH_CREATE_PARAMS* params, int bits, int alpha);
int Graphics_Image_CreateBlankGraph(const GRAPH_CREATE_PARAMS* params, int width, int height, int textureFlag,
                                    int paletteFlag, int paletteBits, int asyncFlag, void* asyncData);
int Graphics_Image_CreateBlankGraphASyncCallback(void* loadData);
int Graphics_Image_CreateEmptyGraph(int width, int height, int textureFlag);
int Graphics_Image_CreateDrawableScreen(int width, int height, int alpha);
int Graphics_Image_SetupGraphTextures(const GRAPH_CREATE_PARAMS* params, int handle, int width, int height,
                                      int textureFlag, int alpha, int paletteFlag, int paletteBits, int blockKind,
                                      int mipCount, void* asyncData);
int Graphics_Image_SetupFormatDesc(GRAPH_FORMAT_DESC* desc, const GRAPH_CREATE_PARAMS* params, int width, int height,
                                   int alpha, int paletteFlag, int paletteBits, int blockKind, int mipCount);
int Graphics_Image_ListTextureSizes(int size, int16_t* sizes, int maxSize, int blockFlag);
int Graphics_Image_GetTextureFormatIndex(const GRAPH_FORMAT_DESC* desc);
const PIXEL_FORMAT* Graphics_Image_BuildTextureColorFormatTable(int index);
const PIXEL_FORMAT* Graphics_Image_GetTextureColorFormat(int alpha, int transColorAlpha, int bits32, int drawable);
int Graphics_Image_SetupDrawPieces(int handle, int floatFlag, void* asyncData);
int Graphics_DeriveGraph(int x, int y, int width, int height, int source);
int Graphics_DeriveGraphF(int floatFlag, int x, float xf, int y, float yf, int width, float widthf, int height,
                          float heightf, int source, void* asyncData);
int Graphics_DeriveGraphClipped(int target, int floatFlag, int x, float xf, int y, float yf, int width,
                                float widthf, int height, float heightf, int source, void* asyncData);
int Graphics_DeriveGraphCore(int target, int floatFlag, int x, float xf, int y, float yf, int width, float widthf,
                             int height, float heightf, int source, void* asyncData);
int Graphics_Image_OnDeleteGraph(HANDLE_HEADER* record);
void Graphics_Image_DumpGraph(HANDLE_HEADER* record);
int Graphics_GetNoiseGraph();
int Graphics_GetWhiteGraph();

// ---------------------------------------------------------------------------
// Loading images into graphs.

int Graphics_Image_InitGraphLoadParams(GRAPH_LOAD_PARAMS* params);
// A narrow path in the wide code format: in the fixed buffer when it fits,
// else in an allocation freed with the record; never cut.
struct GRAPHICS_PATH_TEXT {
    char16_t Fixed[512];
    char16_t* Allocated = nullptr;
    const char16_t* Text = nullptr;
    GRAPHICS_PATH_TEXT() = default;
    GRAPHICS_PATH_TEXT(const GRAPHICS_PATH_TEXT&) = delete;
    GRAPHICS_PATH_TEXT& operator=(const GRAPHICS_PATH_TEXT&) = delete;
    ~GRAPHICS_PATH_TEXT();
};
int Graphics_ConvertNarrowPath(const char* path, GRAPHICS_PATH_TEXT* out);
int Graphics_Image_LoadFile(const char* path, int notTextureFlag);
int Graphics_Image_LoadFileNarrow(const char* path, int textureFlag, int reverse, int movieMode);
int Graphics_Image_LoadFileWide(const char16_t* path, int textureFlag, int reverse, int movieMode);
int Graphics_Image_LoadBlendImageFile(const char* path);
int Graphics_Image_ReloadGraphFromFile(const char* path, int handle, int reverse);
int Graphics_Image_ReloadGraphFromFileWide(const char16_t* path, int handle, int reverse);
int Graphics_Image_GraphFromMemory(const void* image, int bytes, const void* alphaImage, int alphaBytes,
                                   int textureFlag, int reverse);
int Graphics_Image_RecreateGraphFromMemory(const void* image, int bytes, int handle, const void* alphaImage,
                                           int alphaBytes, int textureFlag, int reverse);
int Graphics_Image_GraphFromMemoryWithParams(const GRAPH_LOAD_PARAMS* params, int reload, int handle,
                                             const void* image, int bytes, const void* alphaImage, int alphaBytes,
                                             int textureFlag, int reverse, int asyncFlag);
int Graphics_Image_GraphFromBaseImage(BASEIMAGE* image, BASEIMAGE* alpha, int textureFlag, int reverse);
int Graphics_Image_GraphFromBaseImageSimple(BASEIMAGE* image);
int Graphics_Image_GraphFromBaseImageWithParams(const GRAPH_LOAD_PARAMS* params, int reload, int handle,
                                                BASEIMAGE* image, BASEIMAGE* alpha, int textureFlag, int reverse,
                                                int asyncFlag, void* asyncData);
int Graphics_Image_GraphFromSoftImage(int softImage);
int Graphics_Image_GraphFromBaseImageEx(BASEIMAGE* image, BASEIMAGE* alpha, int textureFlag, void* asyncData);
int Graphics_Image_BlitBitmapOrBaseImageToGraph(const PIXEL_FORMAT* bitmapFormat, void* bitmap, void* alphaBitmap,
                                                int useBitmap, BASEIMAGE* image, BASEIMAGE* alpha, int x, int y,
                                                int handle);
int Graphics_Image_BlitBitmapOrBaseImageToGraphArea(const PIXEL_FORMAT* bitmapFormat, void* bitmap,
                                                    void* alphaBitmap, int useBitmap, BASEIMAGE* image,
                                                    BASEIMAGE* alpha, const int32_t* source, int x, int y,
                                                    int handle);
int Graphics_Image_CreateDivGraphsFromMemory(const void* image, int bytes, int count, int columns, int rows,
                                             int cellWidth, int cellHeight, int* handles, int textureFlag,
                                             int reverse, const void* alphaImage, int alphaBytes);
int Graphics_Image_CreateDivGraphsFromMemoryWithParams(const GRAPH_LOAD_PARAMS* params, int reload,
                                                       const void* image, int bytes, int count, int columns,
                                                       int rows, int floatFlag, int cellWidth, float cellWidthF,
                                                       int cellHeight, float cellHeightF, int* handles,
                                                       int textureFlag, int reverse, const void* alphaImage,
                                                       int alphaBytes, int asyncFlag, void* asyncData);
int Graphics_Image_CreateDivGraphsFromLoadParams(GRAPH_LOAD_JOB* job, int asyncFlag, void* asyncData);
int Graphics_Image_CreateGraphFromLoadParams(GRAPH_LOAD_JOB* job, int asyncFlag, void* asyncData);
int Graphics_Image_LoadFileToGraph(GRAPH_LOAD_JOB* job, void* asyncData);
int Graphics_Image_LoadGraphASyncCallback(void* loadData);
int Graphics_Image_LoadDivGraphsASyncCallback(void* loadData);
int Graphics_Image_LoadDivGraphsCore(GRAPH_LOAD_JOB* job, void* asyncData);
int Graphics_Image_ReadLoadSource(GRAPH_LOAD_JOB* job, GRAPH_LOAD_SOURCE* source);
int Graphics_Image_ReleaseLoadSource(GRAPH_LOAD_JOB* job, GRAPH_LOAD_SOURCE* source);
int Graphics_Image_SetImagesToGraph(const GRAPH_CREATE_PARAMS* params, int reload, int handle, BASEIMAGE* image,
                                    BASEIMAGE* alpha, int textureFlag, int colorKeyOff, void* asyncData);
int Graphics_Image_CreateGraphFromImage(const GRAPH_CREATE_PARAMS* params, int handle, const BASEIMAGE* image,
                                        const BASEIMAGE* alpha, int textureFlag, void* asyncData);
int Graphics_Image_CreateDivGraphs(const GRAPH_CREATE_PARAMS* params, int reload, int baseHandle, BASEIMAGE* image,
                                   BASEIMAGE* alpha, int count, int columns, int rows, int floatFlag, int cellWidth,
                                   float cellWidthF, int cellHeight, float cellHeightF, int stepX, float stepXF,
                                   int stepY, float stepYF, int* handles, int textureFlag, int reverse,
                                   int colorKeyOff, void* asyncData);
int Graphics_Image_KeepRestoreSource(int* noKeep, int handle, const char16_t* file, const PIXEL_FORMAT* bitmapFormat,
                                     void* bitmap, void* alphaBitmap, const void* memory, int bytes,
                                     const void* alphaMemory, int alphaBytes, const BASEIMAGE* image,
                                     const BASEIMAGE* alpha, int reverse, int premultiply, int colorKeyOff,
                                     int related, void* asyncData);
int Graphics_Image_SetRestoreName(int handle, const char16_t* file, int reverse, int premultiply, int colorKeyOff,
                                  int related, void* asyncData);
int Graphics_ReloadAllGraphs();
// A movie file becomes a movie graph; -1 until movies are played.
int Graphics_Image_SetupMovieGraph(GRAPH_LOAD_JOB* job, int handle, const char16_t* file, const void* memory,
                                   int bytes, int textureFlag, int movieMode, int reserved, void* asyncData);

// ---------------------------------------------------------------------------
// Transfer of images into graph textures.

int Graphics_Image_TransferToGraph(const int32_t* source, int x, int y, int handle, const BASEIMAGE* image,
                                   const BASEIMAGE* alpha, int blendImage, int transparency, int wholeImage,
                                   void* asyncData);
int Graphics_Image_TransferImageAt(const BASEIMAGE* image, const BASEIMAGE* alpha, int sourceX, int sourceY,
                                   int handle, int transparency, void* asyncData);
int Graphics_Image_TransferRectToGraph(const BASEIMAGE* image, const BASEIMAGE* alpha, const int32_t* source, int x,
                                       int y, int handle, int transparency, void* asyncData);
int Graphics_Image_TransferToDivGraphs(const BASEIMAGE* image, const BASEIMAGE* alpha, int count, int columns,
                                       int rows, int xStep, float xStepF, int yStep, float yStepF,
                                       const int* handles, int reverse, int transparency, void* asyncData);
int Graphics_Image_ClipRectToDrawPiece(const GRAPH_DRAW_PIECE* piece, const int32_t* sourceOffset, int width,
                                       int height, int x, int y, int32_t* outTexture, int32_t* outSource,
                                       int roundTo4);
int Graphics_Image_ClipRectToTexturePiece(const GRAPH_TEXTURE_PIECE* piece, const int32_t* sourceOffset, int width,
                                          int height, int x, int y, int32_t* outTexture, int32_t* outSource,
                                          int roundTo4);
int Graphics_Image_ComputeMipLevelSize(int width, int height, int level, int* outWidth, int* outHeight);
int Graphics_CheckBlendGraphForDraw(const GRAPH_HANDLE* graph);
int Graphics_Image_FillGraph(int handle, int red, int green, int blue, int alpha, void* asyncData);
int Graphics_Image_FillGraphRect(int handle, int x, int y, int width, int height, int red, int green, int blue,
                                 int alpha);

// ---------------------------------------------------------------------------
// Draw state, draw screens and render targets.

int Graphics_SetBlendMode(int mode, int param);
int Graphics_GetBlendMode(int* mode, int* param);
int Graphics_SetBrightness(int red, int green, int blue);
int Graphics_SetAddColor(int red, int green, int blue);
int Graphics_QueryAddColor(int* red, int* green, int* blue);
int Graphics_SetSamplingMode(int mode);
int Graphics_SetAlphaTest(int mode, int reference);
int Graphics_EnableFog(int flag);
int Graphics_ApplyFogEnableToDevice();
int Graphics_SetUVAddressing(int u, int v, int stage);
int Graphics_SetAltDepthTest(int flag);
int Graphics_SetTransparentColor(int red, int green, int blue);
int Graphics_GetTransparentColour(int* red, int* green, int* blue);
int Graphics_SetClipArea(int left, int top, int right, int bottom);
int Graphics_QueryDrawArea(int32_t* area);
// Clips rect (left, top, right, bottom; right and bottom exclusive) to bounds
// in place. A rectangle outside the bounds ends empty on the nearest edge.
int Graphics_ClipRect(int32_t* rect, const int32_t* bounds);
int Graphics_SelectDrawScreen(int screen);
int Graphics_QueryDrawScreen();
int Graphics_SetRenderTarget(int index, int graph, int surface, int mip);
int Graphics_SelectBlendGraph(int graph, int borderParam, int borderRange);
int Graphics_SelectBlendGraphWithParams(int graph, int type, ...);
int Graphics_SelectBlendGraphCore(int graph, int type, const int* params);
int Graphics_DrawImage_WithBlendImage(int x, int y, int graph, int transparency, int blendGraph, int borderParam,
                                      int borderRange);
int Graphics_ClearDrawScreenArea(const int32_t* rect);
int Graphics_ClearDrawScreenWhole();
int Graphics_BeginHardware2DDraw();
int Graphics_FlushDrawBatch();
int Graphics_BindDrawScreenDepth();
void Graphics_SubtractBlendEmulation_Before(const int32_t* rect);
void Graphics_SubtractBlendEmulation_After(const int32_t* rect);
int Graphics_SaveDrawState(DRAW_STATE_SNAPSHOT* snapshot);
int Graphics_RestoreDrawState(const DRAW_STATE_SNAPSHOT* snapshot);

// ---------------------------------------------------------------------------
// Drawing graphs.

int Graphics_DrawImage_At(int x, int y, int graph, int transparency);
int Graphics_DrawImage_AtF(float x, float y, int graph, int transparency);
int Graphics_DrawImage_Stretch(int x1, int y1, int x2, int y2, int graph, int transparency);
int Graphics_DrawImage_StretchF(float x1, float y1, float x2, float y2, int graph, int transparency);
int Graphics_DrawImage_Part(int x, int y, int sourceX, int sourceY, int width, int height, int graph,
                            int transparency, int turnX, int turnY);
int Graphics_DrawImage_PartF(float x, float y, int sourceX, int sourceY, int width, int height, int graph,
                             int transparency, int turnX, int turnY);
int Graphics_DrawImage_PartStretchF(float x1, float y1, float x2, float y2, int sourceX, int sourceY, int width,
                                    int height, int graph, int transparency);
int Graphics_DrawImage_Turned(int x, int y, int graph, int transparency, int turnX, int turnY);
int Graphics_DrawImage_TurnedF(float x, float y, int graph, int transparency, int turnX, int turnY);
int Graphics_DrawImage_Rotate(float x, float y, double scale, double angle, int graph, int transparency, int turnX,
                              int turnY);
int Graphics_DrawImage_RotateFast(float x, float y, float scale, float angle, int graph, int transparency,
                                  int turnX, int turnY);
void Graphics_DrawImage_RotateAboutPoint(float x, float y, float centerX, float centerY, double scaleX,
                                         double scaleY, double angle, int graph, int transparency, int turnX,
                                         int turnY);
void Graphics_DrawImage_RotateAboutPointFast(float x, float y, float centerX, float centerY, float scaleX,
                                             float scaleY, float angle, int graph, int transparency, int turnX,
                                             int turnY);
int Graphics_DrawImage_RotateAboutPointCore(float x, float y, float centerX, float centerY, double scaleX,
                                            double scaleY, double angle, int graph, int transparency, int turnX,
                                            int turnY, int offsetFlag);
int Graphics_DrawImage_RotateAboutPointFastCore(float x, float y, float centerX, float centerY, float scaleX,
                                                float scaleY, float angle, int graph, int transparency, int turnX,
                                                int turnY, int offsetFlag);
int Graphics_DrawImage_Quad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                            int graph, int transparency);
int Graphics_DrawImage_QuadCore(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                int graph, int transparency, int finalFlag);
int Graphics_DrawImage_RotateTiled(int x1, int y1, int x2, int y2, float offsetX, float offsetY, double scale,
                                   double angle, int graph, int transparency);
int Graphics_DrawImage_RotateTiledHw(int x1, int y1, int x2, int y2, float offsetX, float offsetY, double scale,
                                     double angle, GRAPH_HANDLE* graph, GRAPH_HANDLE* blendGraph,
                                     int transparency);
int Graphics_DrawImage_Polygon(const GRAPH_QUAD_LIST* list);
int Graphics_DrawImage_BaseImage(int x, int y, BASEIMAGE* image);

// ---------------------------------------------------------------------------
// Drawing shapes. Colours are colour codes of the draw screen.

int Graphics_DrawShape_Rect(int x1, int y1, int x2, int y2, uint32_t color, int fill);
int Graphics_DrawShape_FilledRect(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_DrawShape_RectOutline(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_DrawShape_Line(int x1, int y1, int x2, int y2, uint32_t color, int thickness);
int Graphics_DrawShape_ThickLine(int x1, int y1, int x2, int y2, uint32_t color, int thickness);
int Graphics_DrawShape_Circle(int x, int y, int radius, uint32_t color, int fill, int thickness);
int Graphics_DrawShape_Oval(int x, int y, int radiusX, int radiusY, uint32_t color, int fill, int thickness);
int Graphics_DrawShape_Triangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill);
int Graphics_DrawShape_PrimitiveList(const VERTEX_2D* vertices, int count, int primitiveType, int graph,
                                     int transparency);
int Graphics_Draw_CircleThicknessSpans(int x, int y, int radius, int thickness, RING_SPAN* spans);
int Graphics_Draw_OvalThicknessSpans(int x, int y, int radiusX, int radiusY, int thickness, RING_SPAN* spans);

// ---------------------------------------------------------------------------
// Screen flip, present and device restore.

int Graphics_FlipScreen();
// Presents the current screen for a repaint.
int Graphics_FlipFromSystem();
int Graphics_GetFlipFromSystemCount();
int Graphics_FlipCore();
int Graphics_Win_PresentFrame();
void Graphics_Win_RefreshTimerProc(void* window, uint32_t message, uintptr_t id, uint32_t time);
int Graphics_SetGraphRestoreFunction(GRAPHICS_RESTORE_FUNCTION function);
int Graphics_HasGraphRestoreCallback();
int Graphics_RestoreGraphContents();
int Graphics_DeleteDeviceBoundGraphs();
int Graphics_RestoreGraphicsSystem();

// ---------------------------------------------------------------------------
// Screen modes, displays and full-screen scaling.

int Graphics_SetScreenMode(int width, int height, int colorBits, int refreshRate);
int Graphics_ChangeScreenMode(int width, int height, int colorBits, int force, int refreshRate, int forceAgain);
int Graphics_SetMainScreenSize(int width, int height);
int Graphics_GetRequestedScreenSize(int* width, int* height);
int Graphics_QueryScreenState(int* width, int* height, int* colorBits);
int Graphics_QueryColorBits();
int Graphics_SetEmulation320x240(int flag);
int Graphics_SetFullScreenResolutionKind(int kind);
int Graphics_GetFullScreenResolutionMode();
int Graphics_IsFullScreenWithModeChange();
int Graphics_SetFullScreenScalingFilter(int kind, int param);
int Graphics_SetBackgroundColor(int red, int green, int blue);
int Graphics_Win_ChangeDisplayMode();
// Gives the desktop its own mode back if the start changed it (once).
void Graphics_Win_RestoreChangedDisplayMode();
const PIXEL_FORMAT* Graphics_GetStandardColorFormat(int index);

// Colour codes of the current screen, as draw and fill calls take them: the
// 32-bit ARGB code while a hardware back end draws, else the code of the
// software renderer's screen format.
uint32_t ColorCode_FromRgb(int r, int g, int b);
int ColorCode_ToRgb(uint32_t code, int* r, int* g, int* b);

// Monitors and display modes. The table is made on first need and kept until
// Graphics_ReleaseDisplayInfo.

// Makes the table when missing (built by the back end, on Windows by
// Graphics_Win_SetupDisplayInfo); 0 when it exists afterwards, else -1.
int Graphics_EnsureDisplayInfo();
void Graphics_ReleaseDisplayInfo();
int Graphics_GetDisplayCount();
// -1 = the monitor under the mouse cursor.
int Graphics_SelectDisplay(int index);
// The chosen monitor, else the default one; null without a table.
const DISPLAY_INFO* Graphics_GetChosenDisplay();
int Graphics_GetDisplayModeCount(int displayIndex);
DISPLAY_MODE* Graphics_GetDisplayModeEntry(DISPLAY_MODE* mode, int modeIndex, int displayIndex);
// Chooses the display mode used for full screen (and the current kind).
int Graphics_SelectFullScreenDisplayMode();

// The display-mode choice of one kind on one monitor, free of any system:
// writes the chosen mode and the kind it ends at.
void Graphics_ChooseFullScreenMode(const DISPLAY_INFO& monitor, int kind, int screenWidth, int screenHeight,
                                   int colorBits, int refreshRate, DISPLAY_MODE* chosen, int* currentKind);
// Index of the first monitor whose rectangle holds the point, or -1.
int Graphics_FindDisplayAtPoint(const DISPLAY_INFO* table, int count, int x, int y);
// Appends a mode of more than 15 colour bits unless the list holds it
// already (capacity permitting); 1 when appended.
int Graphics_AddDisplayMode(DISPLAY_MODE* modes, int* count, int capacity, const DISPLAY_MODE& mode);
// 1 when the monitor offers the size at the colour bits (or at 32 bits when
// 32-bit modes are accepted).
int Graphics_HasDisplayMode(const DISPLAY_INFO& monitor, int width, int height, int colorBits, int accept32);
// Where a screen of the given size lands when stretched onto a target of
// another size, keeping its aspect ratio and centred.
void Graphics_ComputeScaleRect(int targetWidth, int targetHeight, int screenWidth, int screenHeight,
                               int32_t rect[4]);
int Graphics_UpdateFullScreenScaleRect();
// Client (desktop) position to draw-screen position in full screen, and
// back; -1 when the screen has no area on the monitor.
int Graphics_ClientPosToScreenPos(int x, int y, int* screenX, int* screenY);
int Graphics_ScreenPosToClientPos(int x, int y, int* clientX, int* clientY);
// The full-screen display-mode check of the library start: falls back to
// 640 x 480 at 32 bits when 640 x 480 at 16 bits is not offered.
int Graphics_CheckFullScreenDisplayMode();

// Steps of the table's set-up shared by the platform back ends: the zeroed
// table of one record per monitor (its counts logged; -1 when memory runs
// out), the mode list of one monitor, and its log line.
int Graphics_AllocateDisplayTable(int monitorCount, int deviceCount);
int Graphics_AllocateDisplayModes(DISPLAY_INFO* display, int capacity);
void Graphics_LogDisplay(int index, const DISPLAY_INFO& display);

// ---------------------------------------------------------------------------
// Masks and the mask screen.

int Mask_InitHandleType();
int Mask_Terminate();
int Mask_CreateScreen();
int Mask_DeleteScreen();
int Mask_CreateScreenBuffers(int create, int width, int height);
int Mask_ReleaseScreenSurfaces();
int Mask_RecreateMaskScreen();
int Mask_EnableMasking(int flag);
int Mask_QueryMaskingEnabled();
int Mask_FillScreen(int flag);
int Mask_DrawMaskData(int x, int y, int mask, int combineType);
int Mask_QuerySize(int* width, int* height, int mask);
int Mask_LoadFromFile(const char* path);
int Mask_LoadCore(const char16_t* path, int asyncFlag);
int Mask_LoadFileIntoHandle(int mask, const char16_t* path);
int Mask_LoadAsyncCallback(void* loadData);
int Mask_AllocData(uint8_t** data, int* pitch, int width, int height, int* dataSet);
int Mask_SetDataFromBaseImage(const BASEIMAGE* image, int sourceX, int sourceY, int mask);
int Mask_DeleteAllMasks();
int Mask_OnDeleteHandle(HANDLE_HEADER* record);
int Mask_BeginMaskedDraw(int left, int top, int right, int bottom);
int Mask_EndMaskedDraw(int left, int top, int right, int bottom);

// ---------------------------------------------------------------------------
// Camera, matrices, fog and lights.

int Graphics_SetWorldMatrixD(const Matrix4D* matrix);
int Graphics_SetWorldMatrixF(const Matrix4F* matrix);
int Graphics_SetViewMatrixD(const Matrix4D* matrix);
int Graphics_SetViewMatrixF(const Matrix4F* matrix);
int Graphics_SetViewportMatrixD(const Matrix4D* matrix);
int Graphics_ApplyProjectionMatrixD(const Matrix4D* matrix);
int Graphics_Camera_SetProjectionMatrixD(const Matrix4D* matrix);
int Graphics_Camera_RebuildProjection();
int Graphics_Camera_SetPosTargetUp(Vector3F position, Vector3F target, Vector3F up);
int Graphics_Camera_SetPosTargetUpD(Vector3D position, Vector3D target, Vector3D up);
int Graphics_Camera_SetScreenCenterD(double x, double y);
int Graphics_ResetAreaAndCameraForTarget(int previousTarget);
int Graphics_RebuildCombinedMatrices();
Vector3D* Graphics_Camera_ScreenToWorldPosD(Vector3D* out, Vector3D screen);
Vector3D* Graphics_Camera_WorldToScreenPosD(Vector3D* out, Vector3D world);
int Graphics_Camera_TestBoxInView(const Vector3F* corners);
void Graphics_BeginHardware3DDraw(int keepWorld);
int Graphics_SetWorldMatrixRaw(const Matrix4F* matrix);
int Graphics_SetTextureTransformRaw(int use, const Matrix4F* matrix, int stage);
int Graphics_Light_Allocate();
int Graphics_Light_CreateDirectional(Vector3F direction);
int Graphics_Light_Delete(int light);
int Graphics_Light_DeleteAll();
int Graphics_Light_Terminate();
int Graphics_Light_ApplyToDevice();
int Graphics_SetLightingEnable(int flag);

// ---------------------------------------------------------------------------
// Shaders, shadow maps, vertex and index buffers.

int Graphics_Shader_CreateHandleFromMemory(int kind, const void* byteCode, int bytes, int freeSource, int asyncFlag,
                                           void* asyncData);
int Graphics_Shader_LoadFromMemory(const void* byteCode, int bytes);
// The loader-thread job of a creation queued by the above.
struct ASYNC_LOAD_DATA;
void Graphics_Shader_CreateASyncCallback(ASYNC_LOAD_DATA* data);
SHADER_HANDLE* Graphics_GetShaderEntry(int handle, void* asyncData);
SHADOWMAP_HANDLE* Graphics_GetShadowMapEntry(int handle, void* asyncData);
int Graphics_Shader_SetVertexShader(int shader);
int Graphics_Shader_SetPixelShader(int shader);
int Graphics_Shader_SetTexture(unsigned slot, int handle);
int Graphics_VertexBuffer_SetData(int first, const void* data, int count, int handle);
int Graphics_IndexBuffer_SetData(int first, const void* data, int count, int handle);
int Graphics_ShadowMap_SetLightDirection(int handle, float x, float y, float z);
int Graphics_ShadowMap_UpdateMatrices(SHADOWMAP_HANDLE* shadowMap);
int Graphics_ShadowMap_EndSetup();
int Graphics_Shader_OnInitHandle(HANDLE_HEADER* record);
int Graphics_Shader_OnDeleteHandle(HANDLE_HEADER* record);
int Graphics_ShaderConstantBuffer_OnInitHandle(HANDLE_HEADER* record);
int Graphics_ShaderConstantBuffer_OnDeleteHandle(HANDLE_HEADER* record);
int Graphics_ShadowMap_OnInitHandle(HANDLE_HEADER* record);
int Graphics_ShadowMap_OnDeleteHandle(HANDLE_HEADER* record);

// ---------------------------------------------------------------------------
// Movies on graphs.

struct MOVIE_HANDLE;
int Graphics_Movie_UpdateFrameToGraph(MOVIE_HANDLE* movie, int graph);
int Graphics_Movie_GetState(int graph);
int Graphics_Movie_GetFrameCount(int graph);
int64_t Graphics_Movie_GetFrameDuration(int graph);
int Graphics_Movie_Play(int graph, int playType, int loopFlag);
int Graphics_Movie_Pause(int graph, int keepPosition);
int Graphics_Movie_Seek(int graph, int milliseconds);
int Graphics_Movie_Tell(int graph);
int Graphics_Movie_SetPlaySpeed(int graph, double rate);
int Graphics_Movie_SetVolume(int volume, int graph);

// ---------------------------------------------------------------------------
// Reading back and saving the screen.

int Graphics_LockScreenImage(const int32_t* rect, BASEIMAGE* image, int screen, int surface, int mip, int first,
                             int second);
int Graphics_UnlockScreenImage();
int Graphics_CopyDrawScreenToBaseImage(int left, int top, int right, int bottom, BASEIMAGE* image);
int Graphics_CopyDrawScreenRectToBaseImage(int left, int top, int right, int bottom, BASEIMAGE* image, int destX,
                                           int destY);
int Graphics_CopyDrawScreenRectToGraph(int left, int top, int right, int bottom, int graph);
int Graphics_CopyScreenRectToGraphCore(int screen, int surface, int mip, int left, int top, int right, int bottom,
                                       int destX, int destY, int graph);
// For a back end whose device cannot copy into the graph (no render
// target): the rectangle read back through a screen lock and uploaded at
// (destX, destY); 0 or -1.
int Graphics_CopyScreenRectThroughImage(GRAPH_HANDLE* destination, int screen, int surface, int mip,
                                        const int32_t* rect, int destX, int destY);
uint32_t Graphics_GetPixelColor(int x, int y);
int Graphics_SaveScreenRect(int left, int top, int right, int bottom, const char16_t* path, int fileType,
                            int jpegQuality, int jpegFlag, int pngLevel);
int Graphics_SaveScreenRectNarrow(int left, int top, int right, int bottom, const char* path, int fileType,
                                  int jpegQuality, int jpegFlag, int pngLevel);
int Graphics_SaveScreenRectJpeg(int left, int top, int right, int bottom, const char* path, int quality, int flag);
int Graphics_SaveGraphRect(int graph, int left, int top, int right, int bottom, const char16_t* path, int fileType,
                           int jpegQuality, int jpegFlag, int pngLevel);
int Graphics_SaveGraphRectNarrow(int graph, int left, int top, int right, int bottom, const char* path,
                                 int fileType, int jpegQuality, int jpegFlag, int pngLevel);
int Graphics_SaveGraphRectPng(int graph, int left, int top, int right, int bottom, const char* path, int level);

// ---------------------------------------------------------------------------
// Soft images: CPU images behind handles of type 2.

struct SOFTIMAGE_HANDLE {
    HANDLE_HEADER Header;
    BASEIMAGE Image;
};
int SoftImage_InitHandleType();
int SoftImage_TerminateHandleType();
int SoftImage_CreateXRGB8(int width, int height);
int SoftImage_Delete(int handle);
int SoftImage_DeleteAll();
int SoftImage_OnDeleteHandle(HANDLE_HEADER* record);
int SoftImage_CopyDrawScreenRect(int left, int top, int right, int bottom, int handle);
// The image of a soft image (its pending load finished), or null.
BASEIMAGE* SoftImage_GetImage(int handle);
// The library's start and end steps of the type and its images.
int SoftImage_StartStep();
int SoftImage_EndImagesStep();
int SoftImage_EndTypeStep();

}  // namespace Tovix
