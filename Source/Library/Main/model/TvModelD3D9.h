// The Direct3D 9 side of model drawing: the back end's MODEL_BACKEND table
// (TvModelD3D9.cpp), the mesh set-up of material, blend and texture stages
// (TvModelD3D9Material.cpp) and the mesh drawer with its processor work:
// skinning, the toon colours of lights without shaders, and the outline
// (TvModelD3D9Draw.cpp). With the model shader set (TvModelD3D9Shaders.cpp)
// the same records are lit and placed by shaders; without it, or for what
// the set has no entry for, the fixed-function path draws them.
#pragma once
#include <cstdint>

#include "TvGraphicsD3D9State3D.h"
#include "TvModelBackend.h"
#include "TvModelPack.h"

namespace Tovix {

// The back end's table, put into the Direct3D 9 slot when the device starts.

constexpr int MODEL_D3D9_STAGES = 8;

// One texture stage of a mesh's stage program. Graph -1 binds no texture.
struct MODEL_D3D9_STAGE {
    int32_t Graph;
    uint32_t CoordIndex;
    uint32_t ColorOp, ColorArg1, ColorArg2;
    uint32_t AlphaOp, AlphaArg1, AlphaArg2;
    uint32_t Result;
    uint32_t AddressU, AddressV;
    uint32_t Filters[3];  // magnification, minification, mip
};

// The blend and stage program of one mesh pass.
struct MODEL_D3D9_BLEND {
    uint32_t AlphaTestEnable, AlphaFunc, AlphaRef;
    uint32_t BlendEnable, SourceBlend, DestBlend, BlendOp;
    uint32_t TextureFactor;
    int32_t StageCount;
    MODEL_D3D9_STAGE Stages[MODEL_D3D9_STAGES];
};

// What the mesh set-up decides for the draws of a mesh.
enum : int {
    MODEL_D3D9_SELECT_VERTEX = 0,
    MODEL_D3D9_SELECT_PIXEL = 1,
    MODEL_D3D9_SELECT_ALT_VERTEX = 2,
    MODEL_D3D9_SELECT_ALT_PIXEL = 3,
};
struct MODEL_D3D9_MESH_SETUP {
    int32_t Selectors[4];
    int32_t Specular;
    int32_t ShaderPath;
    D3D9_MATERIAL Material;
    MODEL_D3D9_BLEND Blend;
};

// Material, cull mode, blend header, specular, colour sources, lighting and
// the shader selector digits; 0 when the mesh is invisible (its diffuse
// alpha times its opacity at or below 1e-7), else 1.
int MDL_D3D9_SetupMeshMaterial(MODEL_D3D9_MESH_SETUP* setup, MODEL_MESH* mesh);
// Fills the mesh's stage program and applies it.
int MDL_D3D9_SetupMeshTextures(MODEL_HANDLE* model, MODEL_D3D9_MESH_SETUP* setup, MODEL_MESH* mesh);
int MDL_D3D9_SetupOutlineMaterial(MODEL_D3D9_MESH_SETUP* setup, MODEL_MESH* mesh, float width);
int MDL_D3D9_SetupOutlineTextures(MODEL_D3D9_MESH_SETUP* setup);
// The device texture of a graph's first piece; null for none.
D3D9_TEXTURE* MDL_D3D9_GraphTexture(int graph);
// Sends a stage program: blend states, then each stage, then a disabling one.
int MDL_D3D9_ApplyBlend(const MODEL_D3D9_BLEND& blend);
// The shader selector digits a mesh's material adds (vertex, pixel,
// alternative vertex, alternative pixel).
void MDL_D3D9_MaterialSelectorDigits(const MODEL_BASE_MATERIAL& material, int specular, int specularMap,
                                     int32_t selectors[4]);

// The work arrays of a list drawn without shaders, made on first use: the
// lit vertex records (with a copy of the source colours after them) and the
// outline positions; false when memory runs out.
bool MDL_D3D9_BuildLitVertexWork(MODEL_TRIANGLE_LIST* list, const MODEL_BASE_HANDLE* base);
bool MDL_D3D9_BuildOutlineVertexWork(MODEL_TRIANGLE_LIST* list);
uint8_t* MDL_D3D9_LitWork(const MODEL_TRIANGLE_LIST* list);
// The toon colours of the list's work records from the front end's lights.
// `toView` takes the records' positions and normals into view space (the
// lights are taken there too); normalize asks for unit normals after it.
void MDL_D3D9_LightVerticesOnCpu(MODEL_TRIANGLE_LIST* list, const MODEL_D3D9_MESH_SETUP& setup, int normalize,
                                 const Matrix4x3F* toView);
// The front end's enabled lights in slot order, moved into view space.
int MDL_D3D9_ViewSpaceLights(LIGHT_DESC* out, int max);

// The stride of a list's lit work records.
int MDL_D3D9_LitWorkStride(const MODEL_TRIANGLE_LIST* list);

// The model shader set (TvShaderArchiveModelD3D9.h): code unpacked on first
// use (1, or 0 where the platform carries none), objects made per entry on
// first use and released with the base shaders.
int Graphics_D3D9_ModelShaderCode_Unpack();
int Graphics_D3D9_ModelShaderCode_Free();
int Graphics_D3D9_ModelShaders_Release();
int Graphics_D3D9_ModelShaders_Count();
// Binds the pair, making what is missing; 1 when set, 0 when shaders are
// not usable, an entry is out of the table or its creation failed.
int Graphics_D3D9_ModelShader_Select(int vertexEntry, int pixelEntry);

// The entries of a mesh draw on the shader path, and the lights they read.
constexpr int MODEL_D3D9_SHADER_LIGHTS = 3;
struct MODEL_D3D9_SHADER_CHOICE {
    int32_t Pixel, Layer, Toon, Fog;
    int32_t LightCount, Lighting;
    LIGHT_DESC Lights[MODEL_D3D9_SHADER_LIGHTS];
};
// False when the mesh draws through the fixed-function path: shaders not
// usable, user shaders, shadow maps, a material kind with its own shading,
// or lights the set has no entry for (more than three, or of no known type).
bool MDL_D3D9_ChooseShaders(const MODEL_MESH* mesh, MODEL_D3D9_SHADER_CHOICE* choice);
// The pixel entry, once the mesh set-up has decided the specular.
void MDL_D3D9_FinishShaderChoice(MODEL_D3D9_SHADER_CHOICE* choice, const MODEL_MESH* mesh, int specular);
// The model area's registers of a mesh, of a list's world and of the outline.
void MDL_D3D9_SetMeshShaderConstants(const MODEL_HANDLE* model, const MODEL_MESH* mesh,
                                     const MODEL_D3D9_MESH_SETUP& setup, const MODEL_D3D9_SHADER_CHOICE& choice);
void MDL_D3D9_SetShaderWorld(const Matrix4F& world);
// How the shaders skin a list: MODEL_SKIN_4 or MODEL_SKIN_8 from the bone
// registers, or rigid for lists the processor skins (kind 3, and bone lists
// longer than the registers hold).
int MDL_D3D9_DeviceSkin(const MODEL_TRIANGLE_LIST* list);
// Binds the entries of one list's draw (its skin, the normal or the outline
// pass); 0 when the device refused them.
int MDL_D3D9_SelectListShaders(const MODEL_D3D9_SHADER_CHOICE& choice, int skin, bool outline);
void MDL_D3D9_SetShaderBones(const MODEL_TRIANGLE_LIST* list, const MODEL_FRAME* frame, bool folded);
// Double precision without shadow maps: the view goes into the world and
// bone matrices in double, and the entries read an identity view.
bool MDL_D3D9_FoldsView();
void MDL_D3D9_SetShaderView(bool folded);
Matrix4F MDL_D3D9_FoldedWorld(const MODEL_FRAME* frame);
// The global ambient term the fixed-function lighting adds: the device's
// ambient colour times the material ambient, plus the material emissive.
void MDL_D3D9_GlobalAmbientTerm(const D3D9_MATERIAL& material, float out[4]);
// A device-skinned list's records in its skin's model declaration (every
// pack copy of them when the base draws packed, rigid lists then too), kept
// in the list's work block after the lit records; null for other lists.
uint8_t* MDL_D3D9_DeviceSkinWork(const MODEL_TRIANGLE_LIST* list, const MODEL_BASE_HANDLE* base);
// Pack drawing: the matrices of instances first to first + count - 1 (one
// batch of the plan) into the bone registers, instance after instance.
void MDL_D3D9_SetPackMatrices(const MODEL_TRIANGLE_LIST* list, const MODEL_FRAME* frame, const MODEL_PACK_PLAN& plan,
                              int first, int count);
void MDL_D3D9_SetOutlineConstants(const MODEL_MESH* mesh, float width, const MODEL_D3D9_MESH_SETUP& setup);
// The shader path's texture slots, applied.
int MDL_D3D9_SetupShaderTextures(MODEL_HANDLE* model, MODEL_D3D9_MESH_SETUP* setup, MODEL_MESH* mesh);

// The mesh drawer of the table.
int MDL_D3D9_DrawMesh(MODEL_MESH* mesh, int only);
int MDL_D3D9_SetDrawStates(MODEL_HANDLE* model);
int MDL_D3D9_EndModelDraw();

}  // namespace Tovix
