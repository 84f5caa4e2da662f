// Pack drawing, as both device renderers do it: a base that draws packed
// keeps its lists repeated for their copies in its buffers (copy k's bones
// moved past the copies before it; a rigid list on bone k), and a model's
// queued instances go out in batches of those copies, each copy placed by
// its own instance's matrices. What a batch holds and which matrices it
// takes is decided here; the back ends only put the matrices where their
// shaders read them and issue the draws.
#pragma once
#include <cstdint>

#include "TvModel.h"

namespace Tovix {

// A packed index reaches this many vertices: indices are 16-bit and start
// at the list's first vertex.
constexpr int MODEL_PACK_INDEX_REACH = 0x10000;

// How a list's queued instances are drawn: at most Batch copies a draw,
// each copy placed by Matrices matrices (the frame's one for a rigid list,
// else one per bone of the list).
struct MODEL_PACK_PLAN {
    int32_t Batch;
    int32_t Matrices;
};

// Whether a list's records are repeated for the base's copies and drawn on
// the device: 4- and 8-bone lists, and the rigid lists of a packed base.
bool MDL_PackDrawnOnDevice(const MODEL_BASE_HANDLE* base, const MODEL_TRIANGLE_LIST* list);
// The plan of one list of the frame's model, with room for `matrixRoom`
// matrices a draw; false when the list is not drawn packed (the base does
// not pack, nothing is queued, a list the processor skins, instance sets
// that do not hold the list's matrices, no room for one copy), and it is
// then drawn once, as the model.
bool MDL_PackPlan(const MODEL_FRAME* frame, const MODEL_TRIANGLE_LIST* list, int matrixRoom, MODEL_PACK_PLAN* plan);
// The matrices of instances first .. first + count - 1 into `out`, instance
// after instance, each its list's matrices in the order the copies' bones
// name them.
void MDL_GatherPackMatrices(const MODEL_FRAME* frame, const MODEL_TRIANGLE_LIST* list, int first, int count,
                            Matrix4x3F* out);

}  // namespace Tovix
