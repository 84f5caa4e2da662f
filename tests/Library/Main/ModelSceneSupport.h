// A hand-built model scene for the renderers (no model loader exists): a
// textured cube with a toon material and an outline, and a strip of ten
// vertices skinned by two bones with a plain lit material. Everything the
// records point at is a library allocation on the base's allocation list, so
// the delete callbacks free it as they would a loader's blocks.
#pragma once
#include <cmath>
#include <cstring>

#include "Library/Main/ModelTestSupport.h"
#include "TvBaseImage.h"

namespace ModelScene {

constexpr int CUBE_VERTICES = 24, CUBE_INDICES = 36;
constexpr int STRIP_COLUMNS = 5, STRIP_VERTICES = 2 * STRIP_COLUMNS, STRIP_INDICES = 6 * (STRIP_COLUMNS - 1);
constexpr float CUBE_HALF = 40.0f;
constexpr float STRIP_STEP = 25.0f, STRIP_HEIGHT = 30.0f;
constexpr int RIGID_RECORD_BYTES = 32, SKIN4_RECORD_BYTES = 48;
constexpr int MESH_VERTEX_BYTES = Tovix::MODEL_MESH_VERTEX_HEADER_BYTES + Tovix::MODEL_UV_SET_BYTES;
constexpr float PI = 3.14159265f;
// The toon cube's material ambient: the lights' ambient reaches its ramp
// coordinate at this share. With the default light (ambient 0.33) the face
// turned from the light stays on the ramp's second step, textured.
constexpr float TOON_AMBIENT = 0.9f;

// A zero-filled block on the base's allocation list, 16-byte aligned.
template <typename T>
T* Alloc(Tovix::MODEL_BASE_HANDLE* base, int count) {
    constexpr size_t HEADER = 16;
    static_assert(sizeof(Tovix::MODEL_LINKED_BLOCK) <= HEADER, "the chain link fits the header");
    auto* block = static_cast<uint8_t*>(
        Tovix::Memory_AllocZeroed(HEADER + sizeof(T) * size_t(count > 0 ? count : 1), "ModelSceneSupport", __LINE__));
    auto* link = reinterpret_cast<Tovix::MODEL_LINKED_BLOCK*>(block);
    link->Next = base->Allocations;
    base->Allocations = link;
    return reinterpret_cast<T*>(block + HEADER);
}

inline void Cross(const float* a, const float* b, float* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

inline void PutMeshVertex(uint8_t* record, int index, const uint8_t* bgra, float u, float v) {
    std::memcpy(record, &index, 4);
    std::memcpy(record + 4, &index, 4);
    std::memcpy(record + 8, bgra, 4);
    const uint8_t white[4] = {255, 255, 255, 255};
    std::memcpy(record + 12, white, 4);
    const float uv[2] = {u, v};
    std::memcpy(record + 16, uv, 8);
}

// Rotation about y then x, then a move: the cube shows its front, top and
// left faces to the default light.
inline Tovix::Matrix4x3F CubeWorld(float x, float y, float z) {
    const float ay = -0.6f, ax = -0.45f;
    const float cy = std::cos(ay), sy = std::sin(ay), cx = std::cos(ax), sx = std::sin(ax);
    // R = Rx * Ry for column vectors.
    return Tovix::Matrix4x3F{{{cy, 0.0f, sy, x}, {sx * sy, cx, -sx * cy, y}, {-cx * sy, sx, cx * cy, z}}};
}

inline void BuildCube(Tovix::MODEL_BASE_HANDLE* base, Tovix::MODEL_TRIANGLE_LIST* list, Tovix::MODEL_BASE_MESH* mesh) {
    using namespace Tovix;
    static const float AXES[6][3][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, -1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
    };
    static const uint8_t FACE_COLOURS[6][4] = {{255, 255, 255, 255}, {200, 255, 255, 255}, {255, 200, 255, 255},
                                               {255, 255, 200, 255}, {220, 220, 255, 255}, {255, 220, 220, 255}};
    // Position records and the vertex table are the list's own blocks (the
    // delete callback frees them one by one).
    auto* records = static_cast<float*>(Memory_AllocZeroed(CUBE_VERTICES * RIGID_RECORD_BYTES, "ModelSceneSupport", __LINE__));
    mesh->VertexData = Alloc<uint8_t>(base, CUBE_VERTICES * MESH_VERTEX_BYTES);
    auto* indices = Alloc<uint16_t>(base, CUBE_INDICES);
    list->MeshVertices = static_cast<int32_t*>(Memory_AllocZeroed(sizeof(int32_t) * CUBE_VERTICES, "ModelSceneSupport", __LINE__));
    static const float CORNERS[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int f = 0; f < 6; ++f) {
        const float* n = AXES[f][0];
        for (int c = 0; c < 4; ++c) {
            const int v = f * 4 + c;
            float* r = records + v * RIGID_RECORD_BYTES / 4;
            for (int i = 0; i < 3; ++i) {
                r[i] = CUBE_HALF * (n[i] + AXES[f][1][i] * CORNERS[c][0] + AXES[f][2][i] * CORNERS[c][1]);
                r[4 + i] = n[i];
            }
            PutMeshVertex(mesh->VertexData + v * MESH_VERTEX_BYTES, v, FACE_COLOURS[f], (CORNERS[c][0] + 1) * 0.5f,
                          (CORNERS[c][1] + 1) * 0.5f);
            list->MeshVertices[v] = v;
        }
        // Each triangle wound so that its face points out: clockwise as seen
        // from outside.
        static const int TRIANGLES[2][3] = {{0, 1, 2}, {2, 1, 3}};
        for (int t = 0; t < 2; ++t) {
            int a = f * 4 + TRIANGLES[t][0], b = f * 4 + TRIANGLES[t][1], c = f * 4 + TRIANGLES[t][2];
            const float* pa = records + a * 8;
            const float* pb = records + b * 8;
            const float* pc = records + c * 8;
            const float e1[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
            const float e2[3] = {pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]};
            float cross[3];
            Cross(e1, e2, cross);
            if (cross[0] * n[0] + cross[1] * n[1] + cross[2] * n[2] < 0) std::swap(b, c);
            uint16_t* out = indices + f * 6 + t * 3;
            out[0] = uint16_t(a), out[1] = uint16_t(b), out[2] = uint16_t(c);
        }
    }
    mesh->VertexCount = CUBE_VERTICES;
    mesh->VertexRecordBytes = MESH_VERTEX_BYTES;
    mesh->UvSetCount = 1;
    mesh->Culling = 1;
    list->Mesh = mesh;
    list->Kind = MODEL_LIST_RIGID;
    list->VertexCount = CUBE_VERTICES;
    list->PositionRecordBytes = RIGID_RECORD_BYTES;
    list->PositionData = records;
    list->IndexCount = list->OutlineIndexCount = CUBE_INDICES;
    list->Indices = list->OutlineIndices = indices;
}

// Ten vertices in two rows; the first two columns follow bone 0, the last
// two bone 1, the middle one both by halves.
inline void BuildStrip(Tovix::MODEL_BASE_HANDLE* base, Tovix::MODEL_TRIANGLE_LIST* list, Tovix::MODEL_BASE_MESH* mesh) {
    using namespace Tovix;
    auto* records = static_cast<uint8_t*>(Memory_AllocZeroed(STRIP_VERTICES * SKIN4_RECORD_BYTES, "ModelSceneSupport", __LINE__));
    mesh->VertexData = Alloc<uint8_t>(base, STRIP_VERTICES * MESH_VERTEX_BYTES);
    auto* indices = Alloc<uint16_t>(base, STRIP_INDICES);
    list->MeshVertices = static_cast<int32_t*>(Memory_AllocZeroed(sizeof(int32_t) * STRIP_VERTICES, "ModelSceneSupport", __LINE__));
    list->Bones = Alloc<int32_t>(base, 2);
    list->Bones[0] = 0;
    list->Bones[1] = 1;
    const uint8_t colour[4] = {255, 255, 255, 255};
    for (int v = 0; v < STRIP_VERTICES; ++v) {
        const int column = v % STRIP_COLUMNS, row = v / STRIP_COLUMNS;
        uint8_t* r = records + v * SKIN4_RECORD_BYTES;
        const float w1 = column < 2 ? 0.0f : column == 2 ? 0.5f : 1.0f;
        const float weights[4] = {1.0f - w1, w1, 0.0f, 0.0f};
        const float position[3] = {STRIP_STEP * float(column), STRIP_HEIGHT * float(row), 0.0f};
        const float normal[3] = {0.0f, 0.0f, -1.0f};
        const uint8_t bones[4] = {0, 1, 0, 0};
        std::memcpy(r, weights, sizeof weights);
        std::memcpy(r + 16, position, sizeof position);
        std::memcpy(r + 32, normal, sizeof normal);
        std::memcpy(r + 44, bones, sizeof bones);
        PutMeshVertex(mesh->VertexData + v * MESH_VERTEX_BYTES, v, colour, float(column) / 4.0f, float(row));
        list->MeshVertices[v] = v;
    }
    for (int q = 0; q < STRIP_COLUMNS - 1; ++q) {
        // Quad corners: bottom row q, q+1; top row q+5, q+6. Facing -z
        // (the viewer): clockwise as seen from there.
        const uint16_t a = uint16_t(q), b = uint16_t(q + STRIP_COLUMNS), c = uint16_t(q + 1), d = uint16_t(q + 1 + STRIP_COLUMNS);
        const uint16_t quad[6] = {a, b, c, c, b, d};
        std::memcpy(indices + q * 6, quad, sizeof quad);
    }
    mesh->VertexCount = STRIP_VERTICES;
    mesh->VertexRecordBytes = MESH_VERTEX_BYTES;
    mesh->UvSetCount = 1;
    mesh->Culling = 0;
    list->Mesh = mesh;
    list->Kind = MODEL_LIST_SKIN4;
    list->VertexCount = STRIP_VERTICES;
    list->PositionRecordBytes = SKIN4_RECORD_BYTES;
    list->PositionData = records;
    list->IndexCount = STRIP_INDICES;
    list->Indices = indices;
    list->BoneCount = 2;
    list->MaxWeights = 2;
}

// Bone 0 places the strip; bone 1 turns its second half about the middle.
inline void PoseStrip(Tovix::Matrix4x3F* bones, float x, float y, float angle) {
    const float pivot = 2.0f * STRIP_STEP;
    const float c = std::cos(angle), s = std::sin(angle);
    bones[0] = Tovix::Matrix4x3F{{{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, 0}}};
    bones[1] = Tovix::Matrix4x3F{{{c, -s, 0, x + pivot - c * pivot}, {s, c, 0, y - s * pivot}, {0, 0, 1, 0}}};
}

// The cube's texture: an 8-cell checker of two colours, kept with a copy of
// its image so that a restore in the middle of the scene fills it again.
inline int MakeCheckerGraph() {
    using namespace Tovix;
    BASEIMAGE image{};
    constexpr int SIZE = 32, CELL = 8;
    if (BaseImage_CreateXrgb8(SIZE, SIZE, &image) != 0) return -1;
    for (int y = 0; y < SIZE; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.Pixels) + ptrdiff_t(y) * image.Pitch);
        for (int x = 0; x < SIZE; ++x) row[x] = ((x / CELL + y / CELL) % 2) ? 0xFFF0C040u : 0xFF4060E0u;
    }
    const int graph = Graphics_Image_GraphFromBaseImageSimple(&image);
    BaseImage_Release(&image);
    return graph;
}

struct Scene {
    ModelTestModel Built;
    Tovix::Matrix4x3F* Bones = nullptr;
};

// The scene's model: frame 0 the cube, frame 1 the strip.
inline Scene Build(int checkerGraph) {
    using namespace Tovix;
    Scene scene;
    scene.Built = ModelTest_Build({{-1, 1}, {-1, 1}});
    MODEL_BASE_HANDLE* base = scene.Built.Base;
    MODEL_HANDLE* model = scene.Built.Model;
    base->TriangleListCount = 2;
    base->TriangleLists = Alloc<MODEL_TRIANGLE_LIST>(base, 2);
    BuildCube(base, &base->TriangleLists[0], &base->Meshes[0]);
    BuildStrip(base, &base->TriangleLists[1], &base->Meshes[1]);
    for (int m = 0; m < 2; ++m) {
        base->Meshes[m].TriangleListCount = 1;
        base->Meshes[m].FirstTriangleList = &base->TriangleLists[m];
    }
    base->TextureCount = 1;
    base->Textures = Alloc<MODEL_BASE_TEXTURE>(base, 1);
    base->Textures[0].Graph = checkerGraph;
    base->Textures[0].AlternativeGraph = -1;
    base->Textures[0].FilterMode = 1;
    base->Textures[0].ScaleU = base->Textures[0].ScaleV = 1.0f;
    model->Textures = Alloc<MODEL_TEXTURE>(base, 1);
    model->Textures[0].Base = &base->Textures[0];
    model->Textures[0].Graph = model->Textures[0].UserGraph = -1;
    model->ListBuffers = Alloc<MODEL_TRIANGLE_LIST_BUFFER>(base, 2);

    MODEL_BASE_MATERIAL& toon = base->Materials[0];
    toon.Kind = MODEL_MATERIAL_TOON1;
    const float toonDiffuse[4] = {1.0f, 0.85f, 0.7f, 1.0f}, toonAmbient[4] = {TOON_AMBIENT, TOON_AMBIENT, TOON_AMBIENT, 1.0f};
    std::memcpy(toon.Diffuse, toonDiffuse, sizeof toonDiffuse);
    std::memcpy(toon.Ambient, toonAmbient, sizeof toonAmbient);
    toon.DiffuseLayerCount = 1;
    toon.DiffuseTexture = 0;
    toon.DiffuseGradTexture = toon.SpecularGradTexture = -1;
    toon.OutlineWidth = 2.0f;
    toon.Power = 10.0f;
    MODEL_BASE_MATERIAL& plain = base->Materials[1];
    const float plainDiffuse[4] = {0.3f, 0.6f, 1.0f, 1.0f}, plainAmbient[4] = {0.4f, 0.4f, 0.4f, 1.0f};
    std::memcpy(plain.Diffuse, plainDiffuse, sizeof plainDiffuse);
    std::memcpy(plain.Ambient, plainAmbient, sizeof plainAmbient);
    for (int m = 0; m < 2; ++m) {
        MODEL_MATERIAL& instance = model->Materials[m];
        std::memcpy(instance.Diffuse, base->Materials[m].Diffuse, sizeof instance.Diffuse);
        instance.DiffuseLayerCount = base->Materials[m].DiffuseLayerCount;
        instance.DiffuseTexture = base->Materials[m].DiffuseTexture;
    }

    model->Frames[0].World.F = CubeWorld(110.0f, 120.0f, 0.0f);
    base->Frames[1].CullingOff = 1;
    base->Frames[1].BoneCount = 2;
    scene.Bones = Alloc<Matrix4x3F>(base, 2 * 2);  // each in the room of 12 doubles
    base->WorkFields[MODEL_BASE_WORK_FIELDS - 1] = scene.Bones;
    model->Frames[1].BoneMatrices = Alloc<void*>(base, 2);
    model->Frames[1].BoneMatrices[0] = &scene.Bones[0];
    model->Frames[1].BoneMatrices[1] = &scene.Bones[2];
    PoseStrip(&scene.Bones[0], 200.0f, 100.0f, 0.0f);
    scene.Bones[2] = scene.Bones[1];
    model->ZEnable = model->ZWrite = 1;
    model->ZFunction = 4;  // less or equal
    model->MaxAnisotropy = 1;
    return scene;
}

// Bends the strip's second half by the angle.
inline void Bend(Scene* scene, float angle) {
    Tovix::Matrix4x3F pose[2];
    PoseStrip(pose, 200.0f, 100.0f, angle);
    scene->Bones[0] = pose[0];
    scene->Bones[2] = pose[1];
}

// The scene far from the origin, for double-precision frames: the cube's
// world and the strip's bones moved FAR_X along x (the cube by a quarter
// more, which a single-precision sum would lose) and a view that brings
// them back; the cube's culling off. The view's result is returned.
constexpr double FAR_X = 1.0e8;
inline int PlaceFarFromOrigin(Scene* scene) {
    using namespace Tovix;
    GraphicsState.Draw.DoubleMatrices = 1;
    MODEL_HANDLE* model = scene->Built.Model;
    model->Frames[0].World.D = Matrix4x3D{{{1, 0, 0, FAR_X + 0.25}, {0, 1, 0, 0}, {0, 0, 1, 100}}};
    model->Frames[0].WorldFValid = 0;
    for (int b = 0; b < 2; ++b)  // each bone has the room of 12 doubles
        *static_cast<Matrix4x3D*>(model->Frames[1].BoneMatrices[b]) = Matrix4x3D{{{1, 0, 0, FAR_X + b}, {0, 1, 0, 0}, {0, 0, 1, 100}}};
    Matrix4D view{};
    for (int i = 0; i < 4; ++i) view.m[i][i] = 1.0;
    view.m[3][0] = -FAR_X;
    scene->Built.Base->Frames[0].CullingOff = 1;
    return Graphics_SetViewMatrixD(&view);
}

}  // namespace ModelScene
