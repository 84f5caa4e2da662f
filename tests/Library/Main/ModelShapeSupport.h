// Shapes (morphs) added by hand to the model scene (no loader exists): one
// shape per frame, moving every vertex of one mesh by offsets a test gives
// from the vertex's base position. The records live on the base's
// allocation list, as a loader's would.
#pragma once
#include "Library/Main/ModelSceneSupport.h"
#include "TvModelVertexLayout.h"

namespace ModelShapeScene {

constexpr int MAX_SHAPES = 4;  // room in the base's shape array

// OFFSET(meshVertex, position, normal, positionOffset, normalOffset).
// Gives the frame's shape state: direct, ratio 0. The model and the frame
// start with their shapes pending, as after a load.
template <typename OFFSET>
Tovix::MODEL_SHAPE_STATE* Add(ModelScene::Scene* scene, int meshIndex, OFFSET offset) {
    using namespace Tovix;
    MODEL_BASE_HANDLE* base = scene->Built.Base;
    MODEL_HANDLE* model = scene->Built.Model;
    MODEL_BASE_MESH* mesh = &base->Meshes[meshIndex];
    MODEL_MESH* instance = &model->Meshes[meshIndex];
    const int frame = int(mesh->Frame - base->Frames);
    EXPECT_EQ(mesh->Frame->ShapeCount, 0) << "one shape a frame";
    if (base->Shapes == nullptr) base->Shapes = ModelScene::Alloc<MODEL_BASE_SHAPE>(base, MAX_SHAPES);
    EXPECT_LT(base->ShapeCount, MAX_SHAPES);
    MODEL_BASE_SHAPE* shape = &base->Shapes[base->ShapeCount++];
    shape->Mesh = mesh;
    shape->VertexCount = mesh->VertexCount;
    shape->Vertices = ModelScene::Alloc<MODEL_SHAPE_VERTEX>(base, mesh->VertexCount);
    const MODEL_TRIANGLE_LIST* list = mesh->FirstTriangleList;
    for (int v = 0; v < list->VertexCount; ++v) {
        float position[3], normal[3];
        MDL_ListSourceVertex(list, v, position, normal);
        MODEL_SHAPE_VERTEX& out = shape->Vertices[list->MeshVertices[v]];
        out.Vertex = list->MeshVertices[v];
        offset(out.Vertex, position, normal, out.PositionOffset, out.NormalOffset);
    }
    mesh->HasShapes = 1;
    mesh->Frame->ShapeCount = 1;
    mesh->Frame->Shapes = shape;
    instance->ShapeVertices = ModelScene::Alloc<float>(base, MODEL_SHAPE_VERTEX_FLOATS * mesh->VertexCount);
    MODEL_SHAPE_STATE* state = ModelScene::Alloc<MODEL_SHAPE_STATE>(base, 1);
    state->Base = shape;
    state->Mode = 1;
    model->Frames[frame].Shapes = state;
    model->Frames[frame].ShapeUpdatePending = 1;
    model->ShapeUpdatePending = 1;
    return state;
}

// The frame's shapes changed: the next draw works them out again.
inline void Touch(ModelScene::Scene* scene, int frame) {
    scene->Built.Model->Frames[frame].ShapeUpdatePending = 1;
    scene->Built.Model->ShapeUpdatePending = 1;
}

}  // namespace ModelShapeScene
