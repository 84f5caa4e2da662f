// The 3D half of the Direct3D 9 back end: the device calls that only 3D
// drawing makes (transforms, the material, lights, indexed draws, vertex and
// index buffers), kept in a call table of their own beside the 2D one, and
// the state-cache setters over them. The front end reaches these through its
// matrix and light dispatchers; the model renderer (TvModelD3D9*.cpp) sets
// them directly. The 2D grid mesh borrows the indexed draw from memory.
#pragma once
#include <cstdint>

#include "TvD3D9.h"

namespace Tovix {

// Transform slots, render states and values of the 3D calls.
constexpr uint32_t D9TS_VIEW = 2, D9TS_PROJECTION = 3, D9TS_TEXTURE0 = 16, D9TS_WORLD = 256;
constexpr uint32_t
    D9RS_AMBIENT = 139,
    D9RS_COLORVERTEX = 141,
    D9RS_NORMALIZENORMALS = 143,
    D9RS_DIFFUSEMATERIALSOURCE = 145,
    D9RS_SPECULARMATERIALSOURCE = 146,
    D9RS_AMBIENTMATERIALSOURCE = 147,
    D9RS_DEPTHBIAS = 195;
constexpr uint32_t D9TSS_TEXTURETRANSFORMFLAGS = 24;
constexpr uint32_t D9TTFF_DISABLE = 0, D9TTFF_COUNT2 = 2, D9TTFF_COUNT3 = 3;
constexpr uint32_t D9MCS_MATERIAL = 0, D9MCS_COLOR1 = 1, D9MCS_COLOR2 = 2;
constexpr uint32_t D9SHADE_GOURAUD = 2;
constexpr uint32_t D9FILL_WIREFRAME = 2, D9FILL_SOLID = 3;
constexpr uint32_t D9FMT_INDEX16 = 101;
constexpr uint32_t D9USAGE_WRITEONLY = 0x8;
constexpr uint32_t D9TOP_SUBTRACT = 10, D9TOP_ADDSIGNED = 8, D9TOP_BLENDTEXTUREALPHA = 13,
                   D9TOP_BLENDFACTORALPHA = 14, D9TOP_MODULATE2X = 5;
constexpr uint32_t D9TA_TEMP = 5;
constexpr uint32_t D9FVF_XYZ_DIFFUSE = 0x42;
constexpr uint32_t D9TADDRESS_WRAP = 1, D9TADDRESS_CLAMP = 3;

// The device's material record is the front end's, field for field.
using D3D9_MATERIAL = MATERIAL_PARAMS;

struct D3D9_API_3D {
    int32_t (*SetTransform)(D3D9_DEVICE* device, uint32_t state, const Matrix4F* matrix);
    int32_t (*SetMaterial)(D3D9_DEVICE* device, const D3D9_MATERIAL* material);
    // The light record is the device's own layout (LIGHT_DESC).
    int32_t (*SetLight)(D3D9_DEVICE* device, uint32_t index, const LIGHT_DESC* light);
    int32_t (*LightEnable)(D3D9_DEVICE* device, uint32_t index, int enable);
    int32_t (*CreateVertexBuffer)(D3D9_DEVICE* device, uint32_t bytes, uint32_t usage, uint32_t fvf, uint32_t pool,
                                  D3D9_VERTEX_BUFFER** buffer);
    int32_t (*CreateIndexBuffer)(D3D9_DEVICE* device, uint32_t bytes, uint32_t usage, uint32_t format, uint32_t pool,
                                 D3D9_INDEX_BUFFER** buffer);
    int32_t (*VertexBufferLock)(D3D9_VERTEX_BUFFER* buffer, uint32_t offset, uint32_t bytes, void** data,
                                uint32_t flags);
    int32_t (*VertexBufferUnlock)(D3D9_VERTEX_BUFFER* buffer);
    int32_t (*IndexBufferLock)(D3D9_INDEX_BUFFER* buffer, uint32_t offset, uint32_t bytes, void** data, uint32_t flags);
    int32_t (*IndexBufferUnlock)(D3D9_INDEX_BUFFER* buffer);
    int32_t (*SetStreamSource)(D3D9_DEVICE* device, uint32_t stream, D3D9_VERTEX_BUFFER* buffer, uint32_t offset,
                               uint32_t stride);
    int32_t (*SetIndices)(D3D9_DEVICE* device, D3D9_INDEX_BUFFER* buffer);
    int32_t (*DrawIndexedPrimitive)(D3D9_DEVICE* device, uint32_t type, int32_t baseVertex, uint32_t minIndex,
                                    uint32_t vertices, uint32_t startIndex, uint32_t primitives);
    int32_t (*DrawIndexedPrimitiveUP)(D3D9_DEVICE* device, uint32_t type, uint32_t minIndex, uint32_t vertices,
                                      uint32_t primitives, const void* indices, uint32_t indexFormat, const void* data,
                                      uint32_t stride);
    int32_t (*GetMaterial)(D3D9_DEVICE* device, D3D9_MATERIAL* material);
};

// Installs the 3D call table (null: the platform's, or none headless) and
// gives back the one it replaces.
const D3D9_API_3D* D3D9Api3D_Install(const D3D9_API_3D* api);
const D3D9_API_3D* D3D9Api3D_Get();
const D3D9_API_3D* D3D9Api3D_GetPlatformTable();

// What the 3D setters last sent. Transforms and lights are sent on every
// call (the front end sends them only when they changed); the material is
// compared. It outlives a restore: the new device is given it again
// (Graphics_D3D9_StateCache_RestoreAfterModeChange). The device has eight
// texture transforms (one per texture stage).
constexpr int D3D9_DEVICE_LIGHTS = 256;
constexpr int D3D9_TEXTURE_TRANSFORM_STAGES = 8;
constexpr int32_t D3D9_COLOUR_SOURCE_UNSET = 255;
struct D3D9_STATE_3D {
    int32_t MaterialKnown;
    D3D9_MATERIAL Material;
    int32_t LightEnabled[D3D9_DEVICE_LIGHTS];
    int32_t HighestEnabledLight;
    LIGHT_DESC Lights[D3D9_DEVICE_LIGHTS];  // type 0: never set
    float AmbientColor[4];                  // red, green, blue, alpha, each byte / 255
    // 1 when the vertex colour is the diffuse (specular) source, 0 the
    // material's; unset until the first request after the device's start.
    int32_t UseVertexDiffuse, UseVertexSpecular;
    int32_t TextureTransformUse[D3D9_TEXTURE_TRANSFORM_STAGES];
    Matrix4F TextureTransforms[D3D9_TEXTURE_TRANSFORM_STAGES];
};
extern D3D9_STATE_3D D3D9State3D;
// The record as the device's start leaves it.
void Graphics_D3D9_State3D_Reset();

int Graphics_D3D9_StateCache_SetWorldMatrix(const Matrix4F* matrix);
int Graphics_D3D9_StateCache_SetViewMatrix(const Matrix4F* matrix);
int Graphics_D3D9_StateCache_SetProjectionMatrix(const Matrix4F* matrix);
// stage -1: stages 0-3 together.
int Graphics_D3D9_StateCache_SetTextureTransform(int use, const Matrix4F* matrix, int stage);
int Graphics_D3D9_StateCache_SetLighting(int on);
int Graphics_D3D9_StateCache_SetLight(int index, const LIGHT_DESC* light);
int Graphics_D3D9_StateCache_SetLightEnable(int index, int on);
int Graphics_D3D9_StateCache_SetMaterial(const D3D9_MATERIAL& material);
int Graphics_D3D9_StateCache_SetZEnable(int on);
int Graphics_D3D9_StateCache_SetZWriteEnable(int on);
int Graphics_D3D9_StateCache_SetZFunc(int function);
int Graphics_D3D9_StateCache_SetDepthBias(int bias);
int Graphics_D3D9_StateCache_SetFillMode(int mode);
int Graphics_D3D9_StateCache_SetShadeMode(int mode);
int Graphics_D3D9_StateCache_SetSpecularEnable(int on);
int Graphics_D3D9_StateCache_SetUseVertexDiffuseColor(int on);
int Graphics_D3D9_StateCache_SetUseVertexSpecularColor(int on);
int Graphics_D3D9_StateCache_SetMaxAnisotropy(int value, int sampler);
// The global ambient light (0xAARRGGBB), sent on every call.
int Graphics_D3D9_StateCache_SetAmbientColor(uint32_t argb);
// Every stage the device has reads the coordinate set of its own number.
int Graphics_D3D9_StateCache_ResetTexCoordIndex();
// After a restore or a new screen mode: the 3D state the new device lost and
// no draw sends again by itself (the front end sends matrices and lights only
// when they change) is sent whole from the cache and the front end.
int Graphics_D3D9_StateCache_RestoreAfterModeChange();

// The library's constants of the 3D state, as a shader (a user's among them)
// reads them beside the device's own lighting: the view and world matrices,
// the material, the light blocks and enables, the colour sources and the
// ambient terms (TvGraphicsD3D9Light.cpp).
void Graphics_D3D9_SetViewConstants(const Matrix4F& view);
void Graphics_D3D9_SetWorldConstants(const Matrix4F& world);
void Graphics_D3D9_SetMaterialConstants();
void Graphics_D3D9_SetLightConstants(int index);
void Graphics_D3D9_SetLightEnableConstant(int index);
void Graphics_D3D9_SetColourSourceConstants();
// The ambient shares of the enabled lights and the global ambient term, from
// the cached lights, material and ambient colour.
void Graphics_D3D9_UpdateLightConstants();
// The front end's entries: its maximum anisotropy for every sampler, and its
// address modes of one sampler or of all (-1).
int Graphics_D3D9_SetMaxAnisotropy(int maximum);
int Graphics_D3D9_SetTextureAddressUV(int u, int v, int sampler);

// The device projection of 3D draws: the front end's projection placed in
// draw-screen pixels by its viewport matrix, then fitted into the device's
// viewport, with this device's pixel centres on whole coordinates.
Matrix4F Graphics_D3D9_DeviceProjection3D(const GRAPHICS_TRANSFORM& transform, int viewportWidth,
                                          int viewportHeight);

// The front end's projection entry: only the 3D projection reaches the
// device, this back end's 2D draws being pre-transformed.
int Graphics_D3D9_SetProjectionMatrix3D(const Matrix4F* matrix);

// Vertex- and index-buffer handles: a range of elements sent into the
// handle's device buffer (0 when it has none; -1 for a range outside the
// buffer or a failed lock), and the buffer's release.
int Graphics_D3D9_VertexBuffer_Update(GRAPHICS_BUFFER_HANDLE* buffer, int first, const void* data, int count);
int Graphics_D3D9_IndexBuffer_Update(GRAPHICS_BUFFER_HANDLE* buffer, int first, const void* data, int count);
int Graphics_D3D9_BufferHandle_Release(GRAPHICS_BUFFER_HANDLE* buffer);
// The handle's device buffer made again (a write-only default-pool buffer of
// its whole size; 32-bit indices for 4-byte elements, else 16-bit) and
// filled from the handle's own copy through the front end's setter, which
// keeps the copy and the buffer alike. 0, or -1 when no buffer was made.
int Graphics_D3D9_VertexBuffer_Recreate(GRAPHICS_BUFFER_HANDLE* buffer);
int Graphics_D3D9_IndexBuffer_Recreate(GRAPHICS_BUFFER_HANDLE* buffer);

// The front end's entries that forward to the cache setters: always 0, the
// front end keeping the setting whatever the device takes of it.
int Graphics_D3D9_SetLightEnable(int index, int flag);
int Graphics_D3D9_SetLight(int index, const LIGHT_DESC* light);
int Graphics_D3D9_SetViewMatrix(const Matrix4F* matrix);
int Graphics_D3D9_SetTextureTransform(int use, const Matrix4F* matrix, int stage);
int Graphics_D3D9_SetDrawMode(int mode);

// The front end's matrix and light entries of the back-end table.
constexpr void Graphics_D3D9_Fill3DEntries(GRAPHICS_BACKEND* table) {
    table->SetLightingEnable = Graphics_D3D9_StateCache_SetLighting;
    table->SetLightEnable = Graphics_D3D9_SetLightEnable;
    table->SetLightParams = Graphics_D3D9_SetLight;
    table->ApplyWorldMatrix = Graphics_D3D9_StateCache_SetWorldMatrix;
    table->SetWorldMatrix = Graphics_D3D9_StateCache_SetWorldMatrix;
    table->ApplyViewMatrix = Graphics_D3D9_StateCache_SetViewMatrix;
    table->SetViewMatrix = Graphics_D3D9_SetViewMatrix;
    table->SetProjectionMatrix = Graphics_D3D9_SetProjectionMatrix3D;
    table->SetTextureTransform = Graphics_D3D9_SetTextureTransform;
    table->SetMaxAnisotropy = Graphics_D3D9_SetMaxAnisotropy;
    table->SetUVAddressing = Graphics_D3D9_SetTextureAddressUV;
    table->SetDrawMode = Graphics_D3D9_SetDrawMode;
}

}  // namespace Tovix
