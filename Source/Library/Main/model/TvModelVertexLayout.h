// Where each field of a model vertex lies in the shared vertex buffers of
// the two back ends, and which buffer slot a triangle list goes to.
#pragma once
#include <cstdint>

#include "TvD3D9VertexElement.h"
#include "TvModel.h"

namespace Tovix {

// The buffer family: how a back end lays model vertices out.
enum MODEL_BUFFER_FAMILY : int32_t {
    MODEL_FAMILY_D3D9 = 0,
    MODEL_FAMILY_D3D11 = 1,
};

enum : int32_t {
    MODEL_SKIN_RIGID = 0,
    MODEL_SKIN_4 = 1,
    MODEL_SKIN_8 = 2,
};

constexpr int MODEL_UV_SET_FLOATS = 4;  // u, v, 1, 1
constexpr int MODEL_BUFFER_UV_BYTES = MODEL_UV_SET_FLOATS * 4;
constexpr uint32_t MODEL_FVF_BASE = 0xD2;  // position, normal, diffuse, specular
constexpr int MODEL_FVF_TABLE_SIZE = MODEL_UV_SET_SLOTS;
// The texture bits of the fixed-function vertex format for n sets of four
// floats (n = 0 to 8).
extern const uint32_t MODEL_FVF_TEXTURE_TABLE[MODEL_FVF_TABLE_SIZE];

// Byte offsets of one layout; -1 where the layout has no such field.
struct MODEL_VERTEX_LAYOUT {
    int32_t Bytes;
    int32_t Position, Normal, Diffuse, Specular, Tangent, Binormal;
    int32_t BoneCount;  // 0, 4 or 8
    int32_t Bones, Weights;
    int32_t BoneGroupStride, WeightGroupStride;  // per group of four
    int32_t BoneScale;  // a bone byte holds the bone's index times this
    int32_t Sets, SetCount;
    int32_t SwapColor;  // colours written red first
    uint32_t Fvf;
};

// The layout of a slot's vertices.
MODEL_VERTEX_LAYOUT MDL_VertexLayout(MODEL_BUFFER_FAMILY family, int skin, int normalMap, int setCount);
// The slot of a triangle list, or -1 when the family keeps no buffer for it.
int MDL_VertexBufferSlot(MODEL_BUFFER_FAMILY family, const MODEL_BASE_HANDLE* base, const MODEL_TRIANGLE_LIST* list);
inline int MDL_SlotIndex(int skin, int normalMap, int setCount) {
    return setCount + MODEL_UV_SET_SLOTS * (normalMap + 2 * skin);
}
inline int MDL_SlotSkin(int slot) { return slot / (2 * MODEL_UV_SET_SLOTS); }
inline int MDL_SlotNormalMap(int slot) { return slot / MODEL_UV_SET_SLOTS % 2; }
inline int MDL_SlotSetCount(int slot) { return slot % MODEL_UV_SET_SLOTS; }

// How many copies of the list a buffer holds: its pack-draw copies when the
// base draws packed, else 1.
int MDL_PackCopies(const MODEL_BASE_HANDLE* base, const MODEL_TRIANGLE_LIST* list);
// Writes the list's vertices (copies x its vertex count, from the buffer's
// first vertex of the list) and its indices and outline indices.
void MDL_WriteListVertices(const MODEL_VERTEX_LAYOUT& layout, const MODEL_BASE_HANDLE* base,
                           const MODEL_TRIANGLE_LIST* list, uint8_t* vertices);
void MDL_WriteListIndices(const MODEL_BASE_HANDLE* base, const MODEL_TRIANGLE_LIST* list, uint16_t* indices);
// Writes one copy of the list's vertices from `out` on, one every
// layout.Bytes (a system-memory work array of a device without shaders).
void MDL_WriteListVerticesTo(const MODEL_VERTEX_LAYOUT& layout, const MODEL_TRIANGLE_LIST* list, uint8_t* out);
// The position and normal of a list vertex's source record (the base
// shape of the mesh vertex it draws).
void MDL_ListSourceVertex(const MODEL_TRIANGLE_LIST* list, int v, float* position, float* normal);
// Writes the list's copies (MDL_PackCopies) from `out` on, each copy's bones
// moved past the copies before it, as the shared buffers hold them.
void MDL_WritePackCopiesTo(const MODEL_VERTEX_LAYOUT& layout, const MODEL_BASE_HANDLE* base,
                           const MODEL_TRIANGLE_LIST* list, uint8_t* out);
// Puts the mesh's shape vertices (six floats a mesh vertex) into position
// and normal of `copies` copies of the list's records from `out` on, one
// record every layout.Bytes. Without shape vertices the list's own source
// positions and normals go there: records that another instance of the base
// shaped last are plain again.
void MDL_PutShapedVertices(const MODEL_VERTEX_LAYOUT& layout, const MODEL_TRIANGLE_LIST* list,
                           const float* shapeVertices, int copies, uint8_t* out);
// Writes `copies` copies of `count` indices, copy k's moved on by k x the
// list's vertex count.
void MDL_RepeatIndices(uint16_t* out, const uint16_t* in, int count, int copies, int vertexCount);
// Where a bone's matrix lies in the base's bone matrix array (one matrix in
// the room of 12 doubles each), which is also its place in a pack-draw
// instance's matrix set; -1 when it is none of the array's places.
int MDL_BoneMatrixPosition(const MODEL_BASE_HANDLE* base, const void* matrix);
// Skins a 4- or 8-bone list on the processor from its source records into
// position and normal at the start of each output record (stride in bytes):
// each bone byte names an entry of the list's bone list, whose matrix is the
// frame's bone matrix of that number. With shape vertices (the mesh's, six
// floats a mesh vertex) the shaped position and normal are skinned instead.
void MDL_SkinDeviceListOnCpu(const MODEL_TRIANGLE_LIST* list, const MODEL_FRAME* frame, const float* shapeVertices,
                             uint8_t* out, int outStride, int doublePrecision);

// The values the model declarations use (elements: TvD3D9VertexElement.h).
enum : uint8_t {
    D3D9_DECLTYPE_FLOAT3 = 2, D3D9_DECLTYPE_FLOAT4 = 3, D3D9_DECLTYPE_COLOR = 4, D3D9_DECLTYPE_UBYTE4 = 5,
    D3D9_DECLTYPE_UNUSED = 17,
};
enum : uint8_t {
    D3D9_DECLUSAGE_POSITION = 0, D3D9_DECLUSAGE_BLENDWEIGHT = 1, D3D9_DECLUSAGE_BLENDINDICES = 2,
    D3D9_DECLUSAGE_NORMAL = 3, D3D9_DECLUSAGE_TEXCOORD = 5, D3D9_DECLUSAGE_TANGENT = 6,
    D3D9_DECLUSAGE_BINORMAL = 7, D3D9_DECLUSAGE_COLOR = 10,
};
// Position, two bone groups and two weight groups, tangent, binormal,
// normal, two colours, eight sets and the end.
constexpr int MODEL_D3D9_DECL_MAX_ELEMENTS = 19;
constexpr int MODEL_D3D9_DECL_COUNT = MODEL_NORMAL_MAP_KINDS * MODEL_SKIN_LAYOUTS * MODEL_UV_SET_SLOTS;

// The declaration of the Direct3D 9 layout (tangent space, skinning, set
// count), read off the layout itself so the two cannot disagree; elements in
// offset order, then the end element. Returns the count with the end.
int MDL_D3D9_ModelDeclaration(int tangent, int skin, int setCount, D3D9_VERTEX_ELEMENT* elements);
// The declaration table's order: tangent, then skinning, then set count.
inline int MDL_D3D9_DeclarationIndex(int tangent, int skin, int setCount) {
    return (tangent * MODEL_SKIN_LAYOUTS + skin) * MODEL_UV_SET_SLOTS + setCount;
}

}  // namespace Tovix
