#include "TvModelPack.h"

#include <algorithm>

#include "TvModelVertexLayout.h"

namespace Tovix {

namespace {

int MatrixCount(const MODEL_TRIANGLE_LIST* list) { return list->Kind == MODEL_LIST_RIGID ? 1 : list->BoneCount; }

// The place of a list's k-th matrix in an instance's set: the frame's own
// for a rigid list, else the bone's place in the base's bone array.
int PackPlace(const MODEL_TRIANGLE_LIST* list, const MODEL_FRAME* frame, int k) {
    const MODEL_HANDLE* model = frame->Model;
    if (list->Kind == MODEL_LIST_RIGID) return int(frame - model->Frames) + model->Base->FirstPackFrameMatrix;
    return MDL_BoneMatrixPosition(model->Base, frame->BoneMatrices[list->Bones[k]]);
}

bool MatricesFit(const MODEL_TRIANGLE_LIST* list, const MODEL_FRAME* frame) {
    if (list->Kind != MODEL_LIST_RIGID && frame->BoneMatrices == nullptr) return false;
    for (int k = 0; k < MatrixCount(list); ++k) {
        const int place = PackPlace(list, frame, k);
        if (place < 0 || place >= frame->Model->Base->MatricesPerPackInstance) return false;
    }
    return true;
}

}  // namespace

bool MDL_PackDrawnOnDevice(const MODEL_BASE_HANDLE* base, const MODEL_TRIANGLE_LIST* list) {
    const bool skinned = list->Kind == MODEL_LIST_SKIN4 || list->Kind == MODEL_LIST_SKIN8;
    return skinned || (list->Kind == MODEL_LIST_RIGID && base->PackDrawCount != 0);
}

bool MDL_PackPlan(const MODEL_FRAME* frame, const MODEL_TRIANGLE_LIST* list, int matrixRoom, MODEL_PACK_PLAN* plan) {
    const MODEL_HANDLE* model = frame->Model;
    const MODEL_BASE_HANDLE* base = model->Base;
    if (base->PackDrawCount == 0 || model->PackQueued <= 0 || model->PackMatrices == nullptr ||
        !MDL_PackDrawnOnDevice(base, list) || list->VertexCount <= 0 || !MatricesFit(list, frame)) {
        return false;
    }
    plan->Matrices = MatrixCount(list);
    // A batch draws the first copies of the records: as many as the
    // matrices' room takes and 16-bit indices reach.
    const int reach = MODEL_PACK_INDEX_REACH / list->VertexCount;
    plan->Batch = std::min({MDL_PackCopies(base, list), matrixRoom / std::max(plan->Matrices, 1), reach});
    return plan->Batch >= 1;
}

void MDL_GatherPackMatrices(const MODEL_FRAME* frame, const MODEL_TRIANGLE_LIST* list, int first, int count,
                            Matrix4x3F* out) {
    const MODEL_HANDLE* model = frame->Model;
    const int matrices = MatrixCount(list);
    for (int i = 0; i < count; ++i) {
        const Matrix4x3F* set = model->PackMatrices + size_t(first + i) * size_t(model->Base->MatricesPerPackInstance);
        for (int k = 0; k < matrices; ++k) *out++ = set[PackPlace(list, frame, k)];
    }
}

}  // namespace Tovix
