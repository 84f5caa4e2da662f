// Shapes (morphs) of a model instance: each mesh with shapes keeps shape
// vertices (position and normal per mesh vertex) that the draw reads in place
// of the base ones. They are made again from the base vertices whenever a
// frame's shapes change, then every shape of the frame adds its offsets times
// its ratio. The processor paths of both back ends (skinning, and the work
// vertices of a device without shaders) read them before skinning.
#include <cstring>

#include "TvModel.h"
#include "TvModelVertexLayout.h"

namespace Tovix {

namespace {

// A shape whose ratio is below this moves nothing.
constexpr float SHAPE_RATIO_MIN = 1e-7f;
enum : int32_t {
    SHAPE_MODE_ADDED = 0,  // the state's ratio plus the attached animations' weights
    SHAPE_MODE_DIRECT = 1,
};

// The model's instance of a base mesh.
MODEL_MESH* InstanceMesh(MODEL_HANDLE* model, const MODEL_BASE_MESH* base) {
    if (base == nullptr) return nullptr;
    const ptrdiff_t index = base - model->Base->Meshes;
    if (index < 0 || index >= model->Base->MeshCount) return nullptr;
    return &model->Meshes[index];
}

// Each mesh vertex gets the position and normal of the first list vertex
// that draws it.
void ResetShapeVertices(MODEL_MESH* mesh) {
    const MODEL_BASE_MESH* base = mesh->Base;
    for (int l = 0; l < base->TriangleListCount; ++l) {
        const MODEL_TRIANGLE_LIST* list = &base->FirstTriangleList[l];
        for (int v = 0; v < list->VertexCount; ++v) {
            const int meshVertex = list->MeshVertices[v];
            if (meshVertex < 0 || meshVertex >= base->VertexCount) continue;
            float* out = mesh->ShapeVertices + MODEL_SHAPE_VERTEX_FLOATS * size_t(meshVertex);
            MDL_ListSourceVertex(list, v, out, out + 3);
        }
    }
}

bool HasShapeVertices(const MODEL_MESH* mesh) { return mesh->Base->HasShapes && mesh->ShapeVertices != nullptr; }

void ResetChangedMeshes(MODEL_HANDLE* model) {
    for (int m = 0; m < model->Base->MeshCount; ++m) {
        MODEL_MESH* mesh = &model->Meshes[m];
        if (HasShapeVertices(mesh) && mesh->Frame->ShapeUpdatePending) ResetShapeVertices(mesh);
    }
}

// Direct: the state's ratio. Added: that plus, over every animation slot
// bound to the frame and not disabled, the slot's weight of this shape times
// the binding's blend rate.
float ShapeRatio(const MODEL_HANDLE* model, int frame, int shape) {
    const MODEL_SHAPE_STATE& state = model->Frames[frame].Shapes[shape];
    float ratio = state.Ratio;
    if (state.Mode != SHAPE_MODE_ADDED || model->Bindings == nullptr) return ratio;
    for (int s = 0; s < model->SlotCount; ++s) {
        const MODEL_ANIMATION_BINDING& binding = model->Bindings[frame * model->SlotCount + s];
        if (!binding.Bound || model->Slots[s].Disabled || binding.ShapeWeights == nullptr) continue;
        ratio += binding.ShapeWeights[shape] * binding.BlendRate;
    }
    return ratio;
}

void AddShape(MODEL_MESH* mesh, const MODEL_BASE_SHAPE& shape, float ratio) {
    for (int i = 0; i < shape.VertexCount; ++i) {
        const MODEL_SHAPE_VERTEX& offset = shape.Vertices[i];
        // A vertex the mesh does not have is left out, not written past its end.
        if (offset.Vertex < 0 || offset.Vertex >= mesh->Base->VertexCount) continue;
        float* out = mesh->ShapeVertices + MODEL_SHAPE_VERTEX_FLOATS * size_t(offset.Vertex);
        for (int c = 0; c < 3; ++c) {
            out[c] += ratio * offset.PositionOffset[c];
            out[3 + c] += ratio * offset.NormalOffset[c];
        }
    }
}

void ApplyFrameShapes(MODEL_HANDLE* model, int f) {
    MODEL_FRAME& frame = model->Frames[f];
    for (int s = 0; s < frame.Base->ShapeCount; ++s) {
        const MODEL_BASE_SHAPE* shape = frame.Shapes[s].Base;
        MODEL_MESH* mesh = shape != nullptr ? InstanceMesh(model, shape->Mesh) : nullptr;
        // Only the frame's own meshes were made afresh above: a shape naming
        // another frame's mesh would add to its last result.
        if (mesh == nullptr || mesh->Frame != &frame || !HasShapeVertices(mesh)) continue;
        const float ratio = ShapeRatio(model, f, s);
        if (ratio >= SHAPE_RATIO_MIN) AddShape(mesh, *shape, ratio);
    }
}

}  // namespace

void MDL_ApplyShapes(MODEL_HANDLE* model) {
    if (model == nullptr || model->Base == nullptr || !model->ShapeUpdatePending) return;
    model->ShapeUpdatePending = 0;
    ResetChangedMeshes(model);
    for (int f = 0; f < model->Base->FrameCount; ++f) {
        MODEL_FRAME& frame = model->Frames[f];
        if (frame.Base->ShapeCount <= 0 || !frame.ShapeUpdatePending) continue;
        frame.ShapeUpdatePending = 0;
        if (!model->ShapesOff && frame.Shapes != nullptr) ApplyFrameShapes(model, f);
    }
}

}  // namespace Tovix
