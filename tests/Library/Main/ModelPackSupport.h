// Pack drawing set up by hand on the model scene (nothing in the library
// queues instances): the base's lists repeated for their copies, and
// instance sets of three matrices each, the strip's two bones and then the
// cube's frame, every instance the model's own matrices moved on.
#pragma once
#include <vector>

#include "Library/Main/ModelSceneSupport.h"
#include "TvModelBackend.h"

namespace ModelPack {

constexpr int SET = 3;         // matrices of one instance
constexpr int CUBE_PLACE = 2;  // the cube's frame matrix in a set

inline void Configure(ModelScene::Scene* scene, int copies) {
    Tovix::MODEL_BASE_HANDLE* base = scene->Built.Base;
    base->PackDrawCount = 1;
    base->MatricesPerPackInstance = SET;
    base->FirstPackFrameMatrix = CUBE_PLACE;
    for (int i = 0; i < base->TriangleListCount; ++i) base->TriangleLists[i].PackCopies = copies;
}

// Instance i: the model's matrices moved by first + i x step (x and y).
struct Move {
    float X, Y;
};
inline std::vector<Tovix::Matrix4x3F> Sets(const ModelScene::Scene& scene, int instances, Move first, Move step) {
    std::vector<Tovix::Matrix4x3F> sets(size_t(instances) * SET);
    for (int i = 0; i < instances; ++i) {
        Tovix::Matrix4x3F* set = &sets[size_t(i) * SET];
        set[0] = scene.Bones[0];
        set[1] = scene.Bones[2];
        set[CUBE_PLACE] = scene.Built.Model->Frames[0].World.F;
        for (int m = 0; m < SET; ++m) {
            set[m].m[0][3] += first.X + step.X * float(i);
            set[m].m[1][3] += first.Y + step.Y * float(i);
        }
    }
    return sets;
}

// The sets queued for the model's next draw (they must outlive it).
inline void Queue(ModelScene::Scene* scene, std::vector<Tovix::Matrix4x3F>* sets) {
    scene->Built.Model->PackQueued = int(sets->size() / SET);
    scene->Built.Model->PackMatrices = sets->data();
}

// The model drawn once at each instance's place through its own matrices
// (nothing queued), which are then as they were.
inline void DrawEachSingly(ModelScene::Scene* scene, const std::vector<Tovix::Matrix4x3F>& sets) {
    Tovix::MODEL_HANDLE* model = scene->Built.Model;
    const Tovix::Matrix4x3F kept[SET] = {scene->Bones[0], scene->Bones[2], model->Frames[0].World.F};
    auto place = [&](const Tovix::Matrix4x3F* set) {
        scene->Bones[0] = set[0];
        scene->Bones[2] = set[1];
        model->Frames[0].World.F = set[CUBE_PLACE];
        model->Frames[0].WorldFValid = 0;
    };
    for (size_t i = 0; i < sets.size() / SET; ++i) {
        place(&sets[i * SET]);
        EXPECT_EQ(Tovix::MDL_RenderModel(model), 0);
    }
    place(kept);
}

}  // namespace ModelPack
