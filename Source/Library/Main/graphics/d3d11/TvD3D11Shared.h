// Small helpers several files of the Direct3D 11 back end share. They live in
// a named namespace, which each file brings in name by name, so that other
// back ends' helpers of the same names never meet them.
#pragma once
#include "TvASyncLoad.h"
#include "TvD3D11Pipeline.h"
#include "TvModelBackend.h"

namespace Tovix {
namespace D3D11Shared {

// The draw settings, briefly.
inline D3D11_DRAW_SETTING& D = D3D11DrawSetting;

// A quad is drawn as two triangles; a piece's four corners make them in this
// order.
inline constexpr int QUAD_VERTICES = 6;
inline constexpr int PIECE_ORDER[QUAD_VERTICES] = {0, 1, 2, 3, 2, 1};
// The shared buffers' vertex type with texture coordinates.
inline constexpr int TEXTURED_TYPE = 1;
// The bytes of a vertex without texture coordinates.
inline constexpr int UNTEXTURED_STRIDE = 20;
inline constexpr int CUBE_FACES = 6;

// A load on a loader thread, whose device work goes to the main thread.
inline bool OnLoaderThread(void* asyncData) { return asyncData != nullptr && !ASyncLoad_IsMainThread(); }

// No context: no device yet, or it was lost.
inline bool NoContext() { return D3D11Objects.Context == nullptr; }
// In force mode every setting is written again, whether it changed or not.
inline bool Forcing() { return D3D11DrawSetting.Force != 0; }

// Pending vertices were recorded under the old state: they go first.
inline void FlushFirst() {
    if (!Forcing()) Graphics_D3D11_FlushBatch(-1, 0);
}

// The pending vertices and a pending model draw go out before the targets
// they draw on change.
inline void FlushDraws() {
    Graphics_D3D11_FlushBatch(-1, 0);
    MDL_FlushPendingModelDraw();
}

}  // namespace D3D11Shared
}  // namespace Tovix
