// Small helpers several files of the Direct3D 11 back end share. They live in
// a named namespace, which each file brings in name by name, so that other
// back ends' helpers of the same names never meet them.
#pragma once
#include "TvD3D11Pipeline.h"
#include "TvModelBackend.h"

namespace Tovix {
namespace D3D11Shared {

// Without a context (no device yet, or it was lost) a call does nothing.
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
