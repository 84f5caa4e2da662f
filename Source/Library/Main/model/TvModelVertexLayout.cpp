/*
 * Builds the interleaved vertices and 16-bit indices that model triangle lists put into shared
 * buffers, arranged for Direct3D 9 or Direct3D 11. MDL_VertexLayout works out the byte offsets
 * first; the writers then follow that layout and join each list vertex's source record (position,
 * normal, bones) with the mesh vertex it draws (colours, coordinate sets, tangents). Vertex and
 * index writers both ask MDL_PackCopies for the number of copies, so the two stay in step.
 * Position and normal can later be replaced by shaped ones, or skinned on the processor. The
 * Direct3D 9 declaration is read off the same layout.
 */
#include "TvModelVertexLayout.h"

#include <cstring>

#include "TvMemory.h"
#include "TvModelMath.h"

namespace Tovix {

// Entry n holds the set count in bits 8 and up, plus the two-bit value 2 (four floats) for each
// set from bit 16 on: for n = 2 that is 0x200 + 0x20000 + 0x80000 = 0x000A0200.
const uint32_t MODEL_FVF_TEXTURE_TABLE[MODEL_FVF_TABLE_SIZE] = {
    0, 0x00020100, 0x000A0200, 0x002A0300, 0x00AA0400, 0x02AA0500, 0x0AAA0600, 0x2AAA0700, 0xAAAA0800,
};

namespace {

// Direct3D 11 keeps two coordinate sets in every layout.
constexpr int D3D11_SET_COUNT = 2;
// Direct3D 9 bone bytes name the first of a bone's three constant registers.
constexpr int D3D9_REGISTERS_PER_BONE = 3;
constexpr int BONE_GROUP = 4;

// Source position records of the device-skinned and rigid lists (the format
// a loader supplies them in).
struct SOURCE_RECORD {
    // Byte offsets into one source record; -1 marks a field the record does not have.
    int32_t Position, Normal, Weights, Bones, HighBones;
};
constexpr SOURCE_RECORD RIGID_SOURCE{0, 16, -1, -1, -1};
constexpr SOURCE_RECORD SKIN4_SOURCE{16, 32, 0, 44, -1};
// Eight weights fill bytes 0 to 31, so the position lies behind the normal here, at 48, and the
// second four bone bytes follow it at 60.
constexpr SOURCE_RECORD SKIN8_SOURCE{48, 32, 0, 44, 60};

// Adds the fields up in order, so each optional block moves everything behind it. With four bones,
// a normal map and n = 2: bones 12, weights 16, tangent 32, binormal 44, normal 56, diffuse 68,
// specular 72, sets 76, and 108 bytes in all.
MODEL_VERTEX_LAYOUT D3D9Layout(int skin, int normalMap, int n) {
    MODEL_VERTEX_LAYOUT l{};
    // Absent fields need -1, since 0 is a real offset (the position's) and Put skips only negative
    // ones.
    l.Tangent = l.Binormal = l.Bones = l.Weights = -1;
    l.BoneScale = D3D9_REGISTERS_PER_BONE;
    l.BoneGroupStride = BONE_GROUP;
    l.WeightGroupStride = BONE_GROUP * 4;
    l.SetCount = n;
    int at = 12;  // after the position
    if (skin != MODEL_SKIN_RIGID) {
        l.BoneCount = skin == MODEL_SKIN_4 ? 4 : 8;
        l.Bones = at;
        // All bone bytes come before all weights here, so the two group strides differ: 4 bytes
        // for bones, 16 for weights.
        l.Weights = at + l.BoneCount;
        at = l.Weights + 4 * l.BoneCount;
    }
    if (normalMap) {
        l.Tangent = at;
        l.Binormal = at + 12;
        at += 24;
    }
    l.Normal = at;
    l.Diffuse = at + 12;
    l.Specular = at + 16;
    l.Sets = at + 20;
    l.Bytes = l.Sets + MODEL_BUFFER_UV_BYTES * n;
    // Only the rigid layout without normal map is also a fixed-function format.
    if (skin == MODEL_SKIN_RIGID && !normalMap) l.Fvf = MODEL_FVF_BASE | MODEL_FVF_TEXTURE_TABLE[n];
    return l;
}

// The first 64 bytes are the same for every variant; tangent space and then the bone groups are
// appended behind them. Eight bones without a normal map start at 64 and end at 64 + 2 * 20 = 104
// bytes.
MODEL_VERTEX_LAYOUT D3D11Layout(int skin, int normalMap) {
    MODEL_VERTEX_LAYOUT l{};
    l.Position = 0;
    l.Normal = 12;
    l.Diffuse = 24;
    l.Specular = 28;
    l.Sets = 32;
    l.SetCount = D3D11_SET_COUNT;
    l.SwapColor = 1;
    l.BoneScale = 1;
    l.Tangent = normalMap ? 64 : -1;
    l.Binormal = normalMap ? 76 : -1;
    int at = normalMap ? 88 : 64;
    l.Bones = l.Weights = -1;
    if (skin != MODEL_SKIN_RIGID) {
        // Groups of four bone bytes followed by their four weights.
        l.BoneCount = skin == MODEL_SKIN_4 ? 4 : 8;
        l.Bones = at;
        l.Weights = at + BONE_GROUP;
        // Bones and weights share one stride of 20 bytes because each group holds its own four
        // weights: the second group's bytes start 20 behind the first's, and so do its weights.
        l.BoneGroupStride = l.WeightGroupStride = BONE_GROUP + BONE_GROUP * 4;
        at += l.BoneCount / BONE_GROUP * l.BoneGroupStride;
    }
    l.Bytes = at;
    return l;
}

// A rigid list of a base that draws packed gets the 4-bone layout, because each of its copies
// picks its matrix through a bone byte. Free-bone lists fall to the default and use the rigid
// layout.
int SkinOfList(const MODEL_BASE_HANDLE* base, const MODEL_TRIANGLE_LIST* list) {
    switch (list->Kind) {
    case MODEL_LIST_RIGID: return base->PackDrawCount != 0 ? MODEL_SKIN_4 : MODEL_SKIN_RIGID;
    case MODEL_LIST_SKIN4: return MODEL_SKIN_4;
    case MODEL_LIST_SKIN8: return MODEL_SKIN_8;
    default: return MODEL_SKIN_RIGID;
    }
}

// Skipping negative offsets lets callers write a field without first asking whether the layout has
// it.
template <typename T>
void Put(uint8_t* vertex, int offset, const T* values, int count) {
    if (offset >= 0) std::memcpy(vertex + offset, values, sizeof(T) * size_t(count));
}

// Works on a copy, so the mesh's own colour stays as it is. With swap set, bytes 0 and 2 change
// places: {10, 20, 30, 255} is written as {30, 20, 10, 255}.
void PutColor(uint8_t* vertex, int offset, const uint8_t* color, int swap) {
    uint8_t out[4] = {color[0], color[1], color[2], color[3]};
    if (swap) {
        out[0] = color[2];
        out[2] = color[0];
    }
    Put(vertex, offset, out, 4);
}

// Steps by the mesh's VertexRecordBytes instead of the struct's size, so plain array indexing on
// MODEL_MESH_VERTEX must not replace it.
const MODEL_MESH_VERTEX* MeshVertex(const MODEL_BASE_MESH* mesh, int index) {
    return reinterpret_cast<const MODEL_MESH_VERTEX*>(mesh->VertexData + size_t(index) * size_t(mesh->VertexRecordBytes));
}

// The coordinate set a slot's set k takes: a missing set repeats set 0, or is
// zeros when the mesh has none.
void PutSets(uint8_t* vertex, const MODEL_VERTEX_LAYOUT& layout, const MODEL_BASE_MESH* mesh,
             const MODEL_MESH_VERTEX* source) {
    for (int k = 0; k < layout.SetCount; ++k) {
        float set[MODEL_UV_SET_FLOATS] = {0.0f, 0.0f, 1.0f, 1.0f};
        // A mesh with one set in a layout of two gives from = 0 for both k = 0 and k = 1.
        const int from = k < mesh->UvSetCount ? k : 0;
        if (mesh->UvSetCount > 0) {
            set[0] = source->Uv[from][0];
            set[1] = source->Uv[from][1];
        } else {
            set[2] = set[3] = 0.0f;
        }
        Put(vertex, layout.Sets + k * MODEL_BUFFER_UV_BYTES, set, MODEL_UV_SET_FLOATS);
    }
}

// Spreads the bones over groups of four through the two strides, which serves both families. In
// the 8-bone Direct3D 11 layout without normal map, bone 5 is group 1, place 1: its byte goes to
// 64 + 20 + 1 = 85 and its weight to 68 + 20 + 4 = 92.
void PutBones(uint8_t* vertex, const MODEL_VERTEX_LAYOUT& layout, const uint8_t* bones, const float* weights,
              int added) {
    for (int i = 0; i < layout.BoneCount; ++i) {
        const int group = i / BONE_GROUP, within = i % BONE_GROUP;
        // The shift is added before scaling: bone 5 moved on by 4 becomes 9, stored as 27 with a
        // scale of 3. The product has to fit a byte, so with that scale the moved index may be at
        // most 85.
        const auto value = uint8_t((bones[i] + added) * layout.BoneScale);
        vertex[layout.Bones + group * layout.BoneGroupStride + within] = value;
        Put(vertex, layout.Weights + group * layout.WeightGroupStride + 4 * within, &weights[i], 1);
    }
}

// The bone bytes and weights of a source record (a rigid list drawn packed
// takes bone 0 with the whole weight).
void SourceBones(const MODEL_TRIANGLE_LIST* list, const uint8_t* record, uint8_t* bones, float* weights) {
    // All eight places are cleared, so a 4-bone or rigid list leaves zero weights in the rest.
    std::memset(bones, 0, 8);
    std::memset(weights, 0, sizeof(float) * 8);
    if (list->Kind == MODEL_LIST_RIGID) {
        weights[0] = 1.0f;
        return;
    }
    const SOURCE_RECORD& source = list->Kind == MODEL_LIST_SKIN8 ? SKIN8_SOURCE : SKIN4_SOURCE;
    const int count = list->Kind == MODEL_LIST_SKIN8 ? 8 : 4;
    std::memcpy(weights, record + source.Weights, sizeof(float) * size_t(count));
    std::memcpy(bones, record + source.Bones, 4);
    if (count == 8) std::memcpy(bones + 4, record + source.HighBones, 4);
}

// Fills one whole output vertex. The position and normal come from the list's record v, the rest
// from the mesh vertex that MeshVertices[v] names, so several list vertices can share one mesh
// vertex.
void WriteVertex(uint8_t* vertex, const MODEL_VERTEX_LAYOUT& layout, const MODEL_TRIANGLE_LIST* list, int v,
                 int boneAdded) {
    const MODEL_BASE_MESH* mesh = list->Mesh;
    const uint8_t* record = static_cast<const uint8_t*>(list->PositionData) + size_t(v) * list->PositionRecordBytes;
    const SOURCE_RECORD& source =
        list->Kind == MODEL_LIST_SKIN4 ? SKIN4_SOURCE : list->Kind == MODEL_LIST_SKIN8 ? SKIN8_SOURCE : RIGID_SOURCE;
    const MODEL_MESH_VERTEX* meshVertex = MeshVertex(mesh, list->MeshVertices[v]);
    // Fields that are not written below, such as the tangents of a frame without normal records,
    // stay zero instead of keeping old buffer contents.
    std::memset(vertex, 0, size_t(layout.Bytes));
    Put(vertex, layout.Position, reinterpret_cast<const float*>(record + source.Position), 3);
    Put(vertex, layout.Normal, reinterpret_cast<const float*>(record + source.Normal), 3);
    PutColor(vertex, layout.Diffuse, meshVertex->Diffuse, layout.SwapColor);
    PutColor(vertex, layout.Specular, meshVertex->Specular, layout.SwapColor);
    PutSets(vertex, layout, mesh, meshVertex);
    // Tangent and binormal are looked up through the mesh vertex's normal number in the frame's
    // records, not by vertex number.
    if (layout.Tangent >= 0 && mesh->Frame->Normals != nullptr) {
        const MODEL_NORMAL_RECORD& normal = mesh->Frame->Normals[meshVertex->Normal];
        Put(vertex, layout.Tangent, normal.Tangent, 3);
        Put(vertex, layout.Binormal, normal.Binormal, 3);
    }
    if (layout.BoneCount > 0) {
        uint8_t bones[8];
        float weights[8];
        SourceBones(list, record, bones, weights);
        PutBones(vertex, layout, bones, weights, boneAdded);
    }
}

}  // namespace

// The result is at least 1, so a list with PackCopies 0 in a packed base is still written once.
int MDL_PackCopies(const MODEL_BASE_HANDLE* base, const MODEL_TRIANGLE_LIST* list) {
    return base->PackDrawCount != 0 && list->PackCopies > 0 ? list->PackCopies : 1;
}

// setCount matters to Direct3D 9 only, where it indexes the format table and so must lie in 0 to
// 8; the Direct3D 11 layout has a fixed number of sets.
MODEL_VERTEX_LAYOUT MDL_VertexLayout(MODEL_BUFFER_FAMILY family, int skin, int normalMap, int setCount) {
    return family == MODEL_FAMILY_D3D11 ? D3D11Layout(skin, normalMap) : D3D9Layout(skin, normalMap, setCount);
}

// Gives lists of equal skinning, normal map use and set count the same slot. A Direct3D 9 list
// with four bones, a normal map and one set counts as two sets: 2 + 9 * (1 + 2 * 1) = 29.
int MDL_VertexBufferSlot(MODEL_BUFFER_FAMILY family, const MODEL_BASE_HANDLE* base, const MODEL_TRIANGLE_LIST* list) {
    if (list->Kind == MODEL_LIST_SKIN_FREE && family == MODEL_FAMILY_D3D9) return -1;
    const int normalMap = list->Mesh->Material != nullptr && list->Mesh->Material->NormalMap ? 1 : 0;
    // Stays 0 for Direct3D 11, whose layouts do not vary with the mesh's set count.
    int sets = 0;
    if (family == MODEL_FAMILY_D3D9) {
        sets = list->Mesh->UvSetCount == 1 ? 2 : list->Mesh->UvSetCount;
        if (sets < 0 || sets >= MODEL_UV_SET_SLOTS) return -1;
    }
    return MDL_SlotIndex(SkinOfList(base, list), normalMap, sets);
}

// FirstVertex counts vertices, not bytes, so the layout passed must be the one of the buffer the
// list was placed in.
void MDL_WriteListVertices(const MODEL_VERTEX_LAYOUT& layout, const MODEL_BASE_HANDLE* base,
                           const MODEL_TRIANGLE_LIST* list, uint8_t* vertices) {
    MDL_WritePackCopiesTo(layout, base, list, vertices + size_t(list->FirstVertex) * size_t(layout.Bytes));
}

void MDL_WritePackCopiesTo(const MODEL_VERTEX_LAYOUT& layout, const MODEL_BASE_HANDLE* base,
                           const MODEL_TRIANGLE_LIST* list, uint8_t* out) {
    const int copies = MDL_PackCopies(base, list);
    for (int k = 0; k < copies; ++k) {
        // A rigid list drawn packed takes copy k's matrix as its bone k; a
        // skinned one moves its bones past the copies before it.
        const int added = list->Kind == MODEL_LIST_RIGID ? k : list->BoneCount * k;
        // out runs on across the copies, which puts copy k's first vertex at k * VertexCount, just
        // where MDL_RepeatIndices points its indices. A skinned list with 10 bones adds 20 to the
        // bone numbers of copy 2.
        for (int v = 0; v < list->VertexCount; ++v, out += layout.Bytes) WriteVertex(out, layout, list, v, added);
    }
}

// The indices are moved on per copy only. FirstVertex is not added here, so a draw has to account
// for it if the list's indices count from its own first vertex.
void MDL_WriteListIndices(const MODEL_BASE_HANDLE* base, const MODEL_TRIANGLE_LIST* list, uint16_t* indices) {
    const int copies = MDL_PackCopies(base, list);
    MDL_RepeatIndices(indices + list->FirstIndex, list->Indices, list->IndexCount, copies, list->VertexCount);
    MDL_RepeatIndices(indices + list->FirstOutlineIndex, list->OutlineIndices, list->OutlineIndexCount, copies,
                      list->VertexCount);
}

// Touches nothing but position and normal, so the records must already hold their other fields
// from a full write with the same layout.
void MDL_PutShapedVertices(const MODEL_VERTEX_LAYOUT& layout, const MODEL_TRIANGLE_LIST* list,
                           const float* shapeVertices, int copies, uint8_t* out) {
    const size_t copyBytes = size_t(list->VertexCount) * size_t(layout.Bytes);
    for (int v = 0; v < list->VertexCount; ++v) {
        float values[MODEL_SHAPE_VERTEX_FLOATS];
        const int meshVertex = list->MeshVertices[v];
        // A mesh vertex number outside the mesh takes the source record's values, so the shape
        // array is not read beyond VertexCount entries.
        if (shapeVertices != nullptr && meshVertex >= 0 && meshVertex < list->Mesh->VertexCount) {
            std::memcpy(values, shapeVertices + MODEL_SHAPE_VERTEX_FLOATS * size_t(meshVertex), sizeof values);
        } else {
            MDL_ListSourceVertex(list, v, values, values + 3);
        }
        uint8_t* vertex = out + size_t(v) * size_t(layout.Bytes);
        // Steps from copy to copy of the same vertex. With 100 vertices of 64 bytes, vertex 3 lies
        // at 192 in copy 0 and at 6592 in copy 1.
        for (int k = 0; k < copies; ++k, vertex += copyBytes) {
            Put(vertex, layout.Position, values, 3);
            Put(vertex, layout.Normal, values + 3, 3);
        }
    }
}

// Indices 0, 1, 2 with two copies of 4 vertices become 0, 1, 2, 4, 5, 6. The moved index has to
// stay within 16 bits, which limits copies times vertexCount.
void MDL_RepeatIndices(uint16_t* out, const uint16_t* in, int count, int copies, int vertexCount) {
    for (int k = 0; k < copies; ++k) {
        for (int i = 0; i < count; ++i) *out++ = uint16_t(in[i] + k * vertexCount);
    }
}

// Turns the pointer's distance from the array start into a number: 288 bytes gives 3, while 48
// bytes lies inside a matrix's room and gives -1.
int MDL_BoneMatrixPosition(const MODEL_BASE_HANDLE* base, const void* matrix) {
    // The room is 96 bytes whichever precision the matrices use, so the position does not depend
    // on it.
    constexpr size_t BONE_MATRIX_ROOM_BYTES = 12 * sizeof(double);
    const auto* first = static_cast<const uint8_t*>(base->WorkFields[MODEL_BASE_WORK_FIELDS - 1]);
    const auto* at = static_cast<const uint8_t*>(matrix);
    if (first == nullptr || at < first) return -1;
    const size_t offset = size_t(at - first);
    if (offset % BONE_MATRIX_ROOM_BYTES != 0) return -1;
    return int(offset / BONE_MATRIX_ROOM_BYTES);
}

// Passes no bone shift, so the bone numbers stay those of the source records.
void MDL_WriteListVerticesTo(const MODEL_VERTEX_LAYOUT& layout, const MODEL_TRIANGLE_LIST* list, uint8_t* out) {
    for (int v = 0; v < list->VertexCount; ++v, out += layout.Bytes) WriteVertex(out, layout, list, v, 0);
}

namespace {

constexpr int MAX_DEVICE_BONES = 8;

// The (bone, weight) pairs of one source record; bone bytes past the list's
// bone list are left out rather than read.
int RecordWeights(const MODEL_TRIANGLE_LIST* list, const uint8_t* record, MODEL_SKIN_WEIGHT* out) {
    uint8_t bones[MAX_DEVICE_BONES];
    float weights[MAX_DEVICE_BONES];
    SourceBones(list, record, bones, weights);
    const int count = list->Kind == MODEL_LIST_SKIN8 ? 8 : 4;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        // Kept pairs move up to the front, so the caller must go by the returned count, not by 4
        // or 8. The remaining weights are not scaled up to make good for a pair left out.
        if (bones[i] < list->BoneCount) out[n++] = MODEL_SKIN_WEIGHT{bones[i], weights[i]};
    }
    return n;
}

// Looks up the list's matrices once, then skins record by record. Kinds other than the 8-bone one
// are read with the 4-bone offsets, so only skinned device lists belong here. bones needs room for
// BoneCount pointers.
template <typename MATRIX>
void SkinRecords(const MODEL_TRIANGLE_LIST* list, const MODEL_FRAME* frame, const float* shapeVertices, uint8_t* out,
                 int outStride, const MATRIX** bones) {
    // Two steps lead to a matrix: a record's bone byte names an entry of list->Bones, and that
    // entry numbers the frame's matrix. Resolving them here lets the bone byte index this table
    // directly.
    for (int i = 0; i < list->BoneCount; ++i) bones[i] = static_cast<const MATRIX*>(frame->BoneMatrices[list->Bones[i]]);
    const SOURCE_RECORD& source = list->Kind == MODEL_LIST_SKIN8 ? SKIN8_SOURCE : SKIN4_SOURCE;
    const auto* record = static_cast<const uint8_t*>(list->PositionData);
    for (int v = 0; v < list->VertexCount; ++v, record += list->PositionRecordBytes, out += outStride) {
        MODEL_SKIN_WEIGHT weights[MAX_DEVICE_BONES];
        const int count = RecordWeights(list, record, weights);
        const auto* position = reinterpret_cast<const float*>(record + source.Position);
        const auto* normal = reinterpret_cast<const float*>(record + source.Normal);
        if (shapeVertices != nullptr) {  // the shapes move the vertex before its bones do
            position = shapeVertices + MODEL_SHAPE_VERTEX_FLOATS * size_t(list->MeshVertices[v]);
            normal = position + 3;
        }
        auto* outPosition = reinterpret_cast<float*>(out);
        // Decided at compile time, because bones has the type of one precision only and the call
        // for the other one would not compile.
        if constexpr (sizeof(*bones[0]) == sizeof(Matrix4x3D)) {
            // The normal goes 12 bytes behind the position, so each output record needs its first
            // 24 bytes for the two.
            MDL_SkinVertexD(outPosition, outPosition + 3, position, normal, weights, count, bones);
        } else {
            MDL_SkinVertexF(outPosition, outPosition + 3, position, normal, weights, count, bones);
        }
    }
}

}  // namespace

// Uses the same offsets as WriteVertex, so putting these values back restores the position and
// normal a full write gave.
void MDL_ListSourceVertex(const MODEL_TRIANGLE_LIST* list, int v, float* position, float* normal) {
    // A free-bone record starts with position and normal where a rigid one does.
    const SOURCE_RECORD& source =
        list->Kind == MODEL_LIST_SKIN4 ? SKIN4_SOURCE : list->Kind == MODEL_LIST_SKIN8 ? SKIN8_SOURCE : RIGID_SOURCE;
    const uint8_t* record = static_cast<const uint8_t*>(list->PositionData) + size_t(v) * list->PositionRecordBytes;
    std::memcpy(position, record + source.Position, sizeof(float) * 3);
    std::memcpy(normal, record + source.Normal, sizeof(float) * 3);
}

// Leaves the output untouched when the list has no bones, the frame has no matrices or the pointer
// table cannot be allocated.
void MDL_SkinDeviceListOnCpu(const MODEL_TRIANGLE_LIST* list, const MODEL_FRAME* frame, const float* shapeVertices,
                             uint8_t* out, int outStride, int doublePrecision) {
    if (list->BoneCount <= 0 || frame->BoneMatrices == nullptr) return;
    // One matrix pointer per bone of the list, in a block of the list's size.
    void* table = Memory_Alloc(sizeof(void*) * size_t(list->BoneCount), "TvModelD3D9", __LINE__);
    if (table == nullptr) return;
    // The flag must match the type the frame's matrices were stored in, since they are reached
    // through untyped pointers.
    if (doublePrecision) {
        SkinRecords(list, frame, shapeVertices, out, outStride, static_cast<const Matrix4x3D**>(table));
    } else {
        SkinRecords(list, frame, shapeVertices, out, outStride, static_cast<const Matrix4x3F**>(table));
    }
    Memory_Free(table);
}

}  // namespace Tovix

namespace Tovix {

namespace {

// Direct3D 9 reads elements until it meets this stream number, so the list needs no separate
// length.
constexpr uint16_t DECL_END_STREAM = 0xFF;
constexpr int BONE_GROUP_SIZE = 4;

// Every element reads from stream 0 with the default method; only offset, type and usage vary.
D3D9_VERTEX_ELEMENT Element(int offset, uint8_t type, uint8_t usage, int usageIndex = 0) {
    return {0, uint16_t(offset), type, 0, usage, uint8_t(usageIndex)};
}

}  // namespace

// The caller's array must hold the largest case, MODEL_D3D9_DECL_MAX_ELEMENTS. Four bones with
// tangent space and two sets give 11: position, bones, weights, tangent, binormal, normal, two
// colours, two sets and the end.
int MDL_D3D9_ModelDeclaration(int tangent, int skin, int setCount, D3D9_VERTEX_ELEMENT* elements) {
    const MODEL_VERTEX_LAYOUT l = MDL_VertexLayout(MODEL_FAMILY_D3D9, skin, tangent, setCount);
    int n = 0;
    elements[n++] = Element(l.Position, D3D9_DECLTYPE_FLOAT3, D3D9_DECLUSAGE_POSITION);
    const int groups = l.BoneCount / BONE_GROUP_SIZE;
    // All index groups are emitted before the weight groups because they lie that way in the
    // vertex: with eight bones the offsets run 12, 16, then 20, 36. One mixed loop would break the
    // offset order.
    for (int g = 0; g < groups; ++g)
        elements[n++] = Element(l.Bones + g * l.BoneGroupStride, D3D9_DECLTYPE_UBYTE4, D3D9_DECLUSAGE_BLENDINDICES, g);
    for (int g = 0; g < groups; ++g)
        elements[n++] = Element(l.Weights + g * l.WeightGroupStride, D3D9_DECLTYPE_FLOAT4, D3D9_DECLUSAGE_BLENDWEIGHT, g);
    if (l.Tangent >= 0) {
        elements[n++] = Element(l.Tangent, D3D9_DECLTYPE_FLOAT3, D3D9_DECLUSAGE_TANGENT);
        elements[n++] = Element(l.Binormal, D3D9_DECLTYPE_FLOAT3, D3D9_DECLUSAGE_BINORMAL);
    }
    elements[n++] = Element(l.Normal, D3D9_DECLTYPE_FLOAT3, D3D9_DECLUSAGE_NORMAL);
    elements[n++] = Element(l.Diffuse, D3D9_DECLTYPE_COLOR, D3D9_DECLUSAGE_COLOR, 0);
    elements[n++] = Element(l.Specular, D3D9_DECLTYPE_COLOR, D3D9_DECLUSAGE_COLOR, 1);
    for (int i = 0; i < l.SetCount; ++i)
        elements[n++] = Element(l.Sets + MODEL_BUFFER_UV_BYTES * i, D3D9_DECLTYPE_FLOAT4, D3D9_DECLUSAGE_TEXCOORD, i);
    elements[n++] = {DECL_END_STREAM, 0, D3D9_DECLTYPE_UNUSED, 0, 0, 0};
    return n;
}

}  // namespace Tovix
