// 3D models: the model base (the shared, read-only description of a model)
// and the model (one drawable instance of a base), their records, the change
// flags that tell the draw what to recompute, the built-in textures, and the
// teardown of a model's physics world. No model file loader exists: a loader
// fills these records as laid out here. The device side of drawing is a back
// end's table (TvModelBackend.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "TvHandle.h"
#include "TvMath.h"

class btRigidBody;
class btTypedConstraint;
class btCollisionConfiguration;
class btDispatcher;
class btBroadphaseInterface;
class btConstraintSolver;
class btDynamicsWorld;
struct btOverlapFilterCallback;

namespace Tovix {

constexpr int MODEL_HANDLE_MAX = 32768;
// The colour scale: four RGBA factors; element 3 is the diffuse alpha factor.
constexpr int MODEL_COLOR_SCALE_FLOATS = 16;
constexpr int MODEL_COLOR_SCALE_DIFFUSE_ALPHA = 3;
// The vertex-buffer table: skin layout x normal-map flag x set count.
constexpr int MODEL_SKIN_LAYOUTS = 3;
constexpr int MODEL_NORMAL_MAP_KINDS = 2;
constexpr int MODEL_UV_SET_SLOTS = 9;
constexpr int MODEL_BUFFER_SLOTS = MODEL_SKIN_LAYOUTS * MODEL_NORMAL_MAP_KINDS * MODEL_UV_SET_SLOTS;
constexpr int MODEL_BASE_WORK_FIELDS = 9;
constexpr int MODEL_WORK_BLOCKS = 4;  // block a + 2b
constexpr int MODEL_MESH_WORK_BLOCKS = 2;  // block b
// A mesh's shape vertices: position and normal of each mesh vertex.
constexpr int MODEL_SHAPE_VERTEX_FLOATS = 6;

// Triangle-list kinds.
enum : int16_t {
    MODEL_LIST_RIGID = 0,
    MODEL_LIST_SKIN4 = 1,
    MODEL_LIST_SKIN8 = 2,
    MODEL_LIST_SKIN_FREE = 3,  // any number of bones, skinned on the processor
};

// Material kinds: 1 and 2 are the toon kinds.
enum : int32_t {
    MODEL_MATERIAL_NORMAL = 0,
    MODEL_MATERIAL_TOON1 = 1,
    MODEL_MATERIAL_TOON2 = 2,
};

// Blend modes a material or a mesh override names.
enum : int32_t {
    MODEL_BLEND_NONE = 0,
    MODEL_BLEND_ALPHA = 1,
    MODEL_BLEND_ADD = 2,
    MODEL_BLEND_SUB = 3,
    MODEL_BLEND_OPAQUE_PARAM = 255,
};

// A matrix kept in the precision the library keeps matrices in.
union MODEL_MATRIX4X3 {
    Matrix4x3F F;
    Matrix4x3D D;
};

// A block a record owns, chained to the next (the linked work blocks and a
// base's allocation list).
struct MODEL_LINKED_BLOCK {
    MODEL_LINKED_BLOCK* Next;
};

// A change mask: a single word for one target word, or an array of words
// for the target words that follow the target pointer.
struct MODEL_CHANGE_MASK {
    uint32_t Single;
    const uint32_t* Words;
    int32_t WordCount;
};

struct MODEL_CHANGE_INFO {
    const MODEL_CHANGE_MASK* Mask;
    uint32_t* Target;
};

struct MODEL_COLOR_ATTRIBUTES {
    uint8_t Visible;
    uint8_t ColorScaleSet;
    float ColorScale[MODEL_COLOR_SCALE_FLOATS];
    float Opacity;
};

struct MODEL_VERTEX_BUFFER;
struct MODEL_BASE_MESH;
struct MODEL_BASE_FRAME;
struct MODEL_FRAME;
struct MODEL_HANDLE;
struct MODEL_BASE_HANDLE;

struct MODEL_SHAPE_VERTEX {
    int32_t Vertex;
    float PositionOffset[3];
    float NormalOffset[3];
};

// A shape (morph) of a frame: offsets of some vertices of one of the
// frame's meshes (Vertex is a vertex of that mesh).
struct MODEL_BASE_SHAPE {
    void* Data;
    uint8_t DataOwned;
    MODEL_BASE_MESH* Mesh;
    int32_t VertexCount;
    MODEL_SHAPE_VERTEX* Vertices;
};

struct MODEL_NORMAL_RECORD {
    float Normal[3];
    float Tangent[3];
    float Binormal[3];
};

struct MODEL_BASE_FRAME {
    float BoxMin[3], BoxMax[3];
    uint8_t CullingOff;
    int32_t MeshCount;
    MODEL_BASE_MESH* FirstMesh;
    int32_t BoneCount;
    int32_t PositionRecordBytes;
    void* PositionData;
    MODEL_NORMAL_RECORD* Normals;
    uint8_t NormalsOwned;
    int32_t ShapeCount;
    MODEL_BASE_SHAPE* Shapes;
};

struct MODEL_BASE_MATERIAL {
    int32_t Kind;
    uint8_t NormalMap;
    int32_t NormalMapTexture;  // texture index of the normal map, read when NormalMap is set
    float OutlineWidth, OutlineDotWidth;
    float OutlineColor[3];
    // Colours and blending the instance's material starts from.
    float Diffuse[4], Ambient[4], Specular[4], Emissive[4];
    float Power;
    int32_t DiffuseLayerCount;
    int32_t DiffuseTexture;  // texture index of the first diffuse layer
    int32_t BlendMode, BlendParam;
    // Toon materials: the diffuse and specular gradation textures (texture
    // indices; below 0 the built-in ramp of that number), their modes, and
    // the sphere map with its mode (0 none, 1 added, 2 multiplied, 3 only in
    // the shaders).
    int32_t DiffuseGradTexture, SpecularGradTexture;
    int32_t DiffuseGradMode, SpecularGradMode;
    int32_t SphereMapTexture, SphereMapMode;
    // The second diffuse layer (a texture index) and how it combines with
    // the first (1 added, 2 multiplied, 3 subtracted, else by its alpha).
    int32_t SecondLayerTexture, SecondLayerMode;
    // Alpha test: the device comparison (0 none) and its reference.
    int32_t AlphaTestFunction, AlphaTestRef;
};

// One mesh vertex: position index, normal index, diffuse and specular (blue,
// green, red, alpha bytes), then u, v per texture-coordinate set.
struct MODEL_MESH_VERTEX {
    int32_t Position;
    int32_t Normal;
    uint8_t Diffuse[4];
    uint8_t Specular[4];
    float Uv[1][2];  // as many sets as the mesh has
};
constexpr int MODEL_MESH_VERTEX_HEADER_BYTES = 16;
constexpr int MODEL_UV_SET_BYTES = 8;

struct MODEL_TRIANGLE_LIST;

struct MODEL_BASE_MESH {
    MODEL_BASE_FRAME* Frame;
    MODEL_BASE_MATERIAL* Material;
    uint8_t VertexColor;
    uint8_t VertexAlpha;
    uint8_t VertexSpecular;
    uint8_t Culling;
    int32_t TriangleListCount;
    MODEL_TRIANGLE_LIST* FirstTriangleList;
    uint8_t HasShapes;
    uint8_t LateSemiTransparent;
    int32_t UvSetCount;
    int32_t VertexCount;
    int32_t VertexRecordBytes;
    uint8_t* VertexData;
    uint8_t VertexDataOwned;
};

struct MODEL_BASE_TEXTURE {
    char16_t* Names[2];
    uint8_t NamesOwned[2];
    void* Images[2];
    uint8_t ImagesOwned[2];
    void* OtherBlocks[2];
    uint8_t HasAlpha;
    uint8_t AlternativeHasAlpha;
    uint8_t UseAlternative;
    int32_t Graph;
    int32_t AlternativeGraph;
    // How the texture is sampled: address modes (the device's numbers, 0 as
    // wrap), filter (0 nearest, 1 bilinear, 2 anisotropic) and coordinate
    // scales (0 as 1).
    int32_t AddressU, AddressV;
    int32_t FilterMode;
    float ScaleU, ScaleV;
};

struct MODEL_TRIANGLE_LIST {
    MODEL_BASE_MESH* Mesh;
    int16_t Kind;
    uint16_t PositionRecordBytes;
    uint16_t WorkVertexBytes;
    int32_t VertexCount;
    int32_t MaxWeights;
    int32_t BoneCount;
    int32_t* Bones;
    int32_t* MeshVertices;  // list vertex -> mesh vertex; owned
    void* BackendData[2];
    void* PositionData;  // 16-byte aligned; owned
    uint16_t IndexCount;
    uint16_t* Indices;
    uint16_t OutlineIndexCount;
    uint16_t* OutlineIndices;
    int32_t PackCopies;
    MODEL_VERTEX_BUFFER* VertexBuffer;
    int32_t FirstVertex;
    int32_t FirstIndex;
    int32_t FirstOutlineIndex;
};

struct MODEL_TRIANGLE_LIST_BUFFER {
    void* Instance[2];  // the back end's per-instance vertex buffer and copy
};

struct MODEL_MATERIAL {
    MODEL_BASE_MATERIAL* Base;
    float Diffuse[4];
    int32_t DiffuseLayerCount;
    int32_t DiffuseTexture;
    int32_t BlendMode, BlendParam;
};

struct MODEL_TEXTURE {
    MODEL_BASE_TEXTURE* Base;
    void* Blocks[6];
    uint8_t LoadedHasAlpha;
    uint8_t OwnGraphLoaded;
    int32_t Graph;
    uint8_t UserGraphSet;
    int32_t UserGraph;
    uint8_t UserGraphHasAlpha;
};

struct MODEL_MESH {
    MODEL_FRAME* Frame;
    MODEL_BASE_MESH* Base;
    MODEL_MATERIAL* Material;
    MODEL_CHANGE_INFO Change;
    MODEL_COLOR_ATTRIBUTES Own;
    MODEL_COLOR_ATTRIBUTES Effective;
    uint8_t SemiTransparencyComputed;
    uint8_t SemiTransparent;
    float* ShapeVertices;  // position and normal per mesh vertex
    MODEL_TRIANGLE_LIST_BUFFER* FirstListBuffer;
    int32_t BlendModeOverride;  // -1: the material's
    int32_t BlendParamOverride;
    uint8_t WorkFlags[MODEL_MESH_WORK_BLOCKS];
    void* WorkBlocks[MODEL_MESH_WORK_BLOCKS];
    MODEL_LINKED_BLOCK* LinkedWork;
};

struct MODEL_SHAPE_STATE {
    MODEL_BASE_SHAPE* Base;
    int32_t Mode;  // 0 weighted by the attached animations, 1 direct
    float Ratio;
};

struct MODEL_FRAME {
    MODEL_HANDLE* Model;
    MODEL_BASE_FRAME* Base;
    MODEL_FRAME* Parent;
    MODEL_FRAME* FirstChild;
    MODEL_FRAME* NextSibling;
    MODEL_CHANGE_INFO MatrixChange;
    MODEL_MATRIX4X3 World;
    uint8_t WorldFValid;
    Matrix4F WorldF;
    void** BoneMatrices;  // per bone: its matrix in the base's bone array
    uint8_t WorkFlags[MODEL_WORK_BLOCKS];
    void* WorkBlocks[MODEL_WORK_BLOCKS];
    MODEL_LINKED_BLOCK* LinkedWork;
    MODEL_MESH* FirstMesh;
    MODEL_SHAPE_STATE* Shapes;
    uint8_t ShapeUpdatePending;
    MODEL_CHANGE_INFO AttributeChange;
    MODEL_COLOR_ATTRIBUTES Own;
    MODEL_COLOR_ATTRIBUTES Effective;
    uint8_t RefreshState;
};

struct MODEL_RIGID_BODY {
    uint8_t LeaveAlone;
    btRigidBody* Body;
    void* References[2];
};

struct MODEL_JOINT {
    uint8_t LeaveAlone;
    void* Reference;
};

// The six Bullet objects of a model's world. Which classes the auxiliary
// objects are is the loader's choice; only the deletion order is fixed.
struct MODEL_PHYSICS_WORLD {
    btCollisionConfiguration* Configuration;
    btDispatcher* Dispatcher;
    btBroadphaseInterface* Broadphase;
    btConstraintSolver* Solver;
    btDynamicsWorld* World;
    btOverlapFilterCallback* Filter;
};

// One bound target of an animation slot: a frame, or nothing.
struct MODEL_ANIMATION_TARGET {
    MODEL_FRAME* Frame;
};

struct MODEL_ANIMATION_SLOT {
    uint8_t Used;
    uint8_t Disabled;
    void* Data;  // owned
    int32_t TargetCount;
    MODEL_ANIMATION_TARGET* Targets;  // inside Data
};

struct MODEL_ANIMATION_BINDING {
    uint8_t Bound;
    void* Reference;
    float BlendRate;
    // The slot's weight of each of the frame's shapes (inside the slot's
    // data), or null when the slot moves none.
    const float* ShapeWeights;
};

struct MODEL_BASE_RECORD {
    uint8_t Owned;
    void* Blocks[2];
};

struct MODEL_BASE_HANDLE {
    HANDLE_HEADER Header;
    void* DataBlock;
    int32_t ModelCount;
    MODEL_HANDLE* FirstModel;
    MODEL_HANDLE* LastModel;
    int32_t PackDrawCount;
    int32_t MatricesPerPackInstance;
    int32_t SortByMaterial;
    int32_t ReferenceCount;
    int32_t FrameCount;
    MODEL_BASE_FRAME* Frames;
    int32_t MaterialCount;
    MODEL_BASE_MATERIAL* Materials;
    int32_t TextureCount;
    MODEL_BASE_TEXTURE* Textures;
    uint8_t TexturesOwned;
    int32_t MeshCount;
    MODEL_BASE_MESH* Meshes;
    int32_t FirstPackFrameMatrix;
    int32_t ShapeCount;
    MODEL_BASE_SHAPE* Shapes;
    int32_t RigidBodyCount;
    int32_t JointCount;
    int32_t TriangleListCount;
    MODEL_TRIANGLE_LIST* TriangleLists;
    void* WorkAllocation;
    void* WorkFields[MODEL_BASE_WORK_FIELDS];  // the last: the bone matrix array
    int32_t RecordCount;
    MODEL_BASE_RECORD* Records;
    int32_t VertexBufferCount;
    int32_t VertexBuffersSetUp;
    int32_t SlotBufferCount[MODEL_BUFFER_SLOTS];
    MODEL_VERTEX_BUFFER* SlotFirst[MODEL_BUFFER_SLOTS];
    MODEL_VERTEX_BUFFER* SlotLast[MODEL_BUFFER_SLOTS];
    int32_t KeepFlag;
    MODEL_LINKED_BLOCK* Allocations;
};

struct MODEL_HANDLE {
    HANDLE_HEADER Header;
    void* DataBlock;
    MODEL_HANDLE* Next;
    MODEL_HANDLE* Prev;
    HANDLE_ID BaseHandle;
    MODEL_BASE_HANDLE* Base;
    uint8_t* ChangeBytes;  // bit 0 of the first byte: the whole model changed
    int32_t ChangeBytesSize;
    uint8_t MatricesValid;
    MODEL_FRAME* Frames;
    int32_t PackQueued;
    Matrix4x3F* PackMatrices;
    uint8_t ShapeUpdatePending;
    uint8_t ShapesOff;
    MODEL_RIGID_BODY* RigidBodies;
    MODEL_JOINT* Joints;
    MODEL_TRIANGLE_LIST_BUFFER* ListBuffers;
    MODEL_MESH* Meshes;
    MODEL_MATERIAL* Materials;
    MODEL_TEXTURE* Textures;
    uint8_t TexturesOwned;
    uint8_t WorkFlags[MODEL_WORK_BLOCKS];
    void* WorkBlocks[MODEL_WORK_BLOCKS];
    MODEL_LINKED_BLOCK* LinkedWork;
    int32_t AttachedAnimations;
    int32_t SlotCount;
    MODEL_ANIMATION_SLOT* Slots;  // owned separately
    MODEL_ANIMATION_BINDING* Bindings;  // frame f, slot s: f x SlotCount + s
    uint8_t DetachSerial;
    MODEL_COLOR_ATTRIBUTES Own;  // the parent values of the root frames
    uint8_t MultiplyAlpha;
    uint8_t SkipNormalDraw;
    uint8_t NoOutlineBuiltIn;
    uint8_t NoOutlineUser;
    int32_t ZEnable, ZWrite, ZFunction, DepthBias;
    uint8_t WireFrame;
    int32_t MaxAnisotropy;
    MODEL_PHYSICS_WORLD Physics;
};

// The globals of the model system.
struct MODEL_SYSTEM {
    int32_t Initialised;
    MODEL_HANDLE* PackDrawSlot;
    void* WorkBlock;
    MODEL_MESH** SortBuffer;
    int32_t SortCapacity;
    int32_t SemiTransparentMode;  // 0 all, 1 semi-transparent only, 2 opaque only
    int32_t UserShaderMode;
    int32_t WhiteTexture, BlackTexture;
    int32_t ToonRamp[2];  // ramps -1 and -2
};
extern MODEL_SYSTEM ModelSystem;

enum : int32_t {
    MODEL_SEMI_DRAW_ALL = 0,
    MODEL_SEMI_DRAW_SEMI_ONLY = 1,
    MODEL_SEMI_DRAW_OPAQUE_ONLY = 2,
};

// Registration and end (the library's start and end call these).
int MDL_RegisterHandleTypes();
int MDL_ShutdownModelSystem();
int MDL_DeleteAllModels();
int MDL_DeleteAllModelBases();
int MDL_RebuildAllVertexBuffers(int asyncThread);
int MDL_ReleaseAllVertexBuffers();

// The record of a live handle of the type, with a pending load completed
// first; null for anything else.
MODEL_BASE_HANDLE* MDL_GetModelBase(HANDLE_ID handle);
MODEL_HANDLE* MDL_GetModel(HANDLE_ID handle);

// Change flags.
int MDL_ChangeInfo_IsSet(const MODEL_CHANGE_INFO* info);
void MDL_ChangeInfo_Clear(const MODEL_CHANGE_INFO* info);
void MDL_ChangeInfo_Set(const MODEL_CHANGE_INFO* info);

// Effective visibility, colour scale and opacity. Exactly one of the two.
int MDL_RefreshDrawAttributes(MODEL_FRAME* frame, MODEL_MESH* mesh);
int MDL_IsMeshSemiTransparent(HANDLE_ID model, int mesh);
int MDL_DetachAnimationSlot(HANDLE_ID model, int slot);
int MDL_FreeLinkedWorkBlock(HANDLE_ID model, int frame, int mesh);
int MDL_FreeWorkBlock(HANDLE_ID model, int frame, int a, int b, int mesh);
// Frees every block of a chain and empties its head.
void MDL_FreeBlockChain(MODEL_LINKED_BLOCK** head);
// Brings the shape vertices of the meshes whose frames' shapes changed up to
// date (TvModelShape.cpp): the base positions and normals plus each shape's
// offsets times its ratio. Nothing when the model's pending byte is clear.
void MDL_ApplyShapes(MODEL_HANDLE* model);

// The built-in textures (TvModelTexture.cpp).
int MDL_GetBuiltInToonRamp(int kind);
int MDL_MakeGreyRampGraph();
int MDL_MakeBlankTextureGraphs();
// The TGA file images the built-in graphs are decoded from.
struct MODEL_BUILTIN_IMAGE {
    const uint8_t* Bytes;
    int32_t Size;
};
MODEL_BUILTIN_IMAGE MDL_ToonRampImage();
MODEL_BUILTIN_IMAGE MDL_WhiteBlankImage();
MODEL_BUILTIN_IMAGE MDL_BlackBlankImage();
// The graph a model texture draws with: the user graph when one is set, else
// the texture's own loaded graph, else its base texture's (the alternative
// one when the base says so); -1 for none.
int MDL_TextureGraph(const MODEL_TEXTURE* texture);

// Deletion (TvModelDelete.cpp).
int MDL_OnModelBaseDelete(HANDLE_HEADER* record);
int MDL_OnModelDelete(HANDLE_HEADER* record);
int MDL_Physics_DestroyWorld(MODEL_HANDLE* model);
int MDL_Physics_RemoveWorldObjects(MODEL_PHYSICS_WORLD* world);

}  // namespace Tovix
