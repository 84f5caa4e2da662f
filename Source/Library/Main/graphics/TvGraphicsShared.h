// Small helpers several files of the graphics front end share: short ways to
// parts of the graphics record, and the sums they make alike. They live in a
// named namespace, which each file brings in name by name, so that the back
// ends' own helpers of the same names never meet them.
#pragma once
#include <cstdint>

#include "TvGraphicsBackend.h"
#include "TvHandle.h"
#include "TvLog.h"
#include "TvWindow.h"

namespace Tovix {
namespace GraphicsShared {

inline SCREEN_SETTINGS& Screen() { return GraphicsState.Screen; }
inline DRAW_SETTINGS& Draw() { return GraphicsState.Draw; }

// The draw brightness at full strength in every channel: no tint.
inline constexpr uint32_t BRIGHTNESS_WHITE = 0x00FFFFFFu;

inline int RoundUpTo4(int value) { return (value + 3) / 4 * 4; }

// The record of a live graph handle, without waiting for a pending load.
inline GRAPH_HANDLE* GraphRecordOf(int handle) {
    if (handle < 0 || Handle_GetType(handle) != HANDLE_TYPE_GRAPH) return nullptr;
    return reinterpret_cast<GRAPH_HANDLE*>(Handle_GetInfo(handle));
}

// A graph's record: on a loader thread (given its load's data) without
// waiting for the load, on the main thread as any lookup.
inline GRAPH_HANDLE* LookUp(int handle, void* asyncData) {
    return asyncData != nullptr ? GraphRecordOf(handle) : Graphics_GetGraphEntry(handle, nullptr);
}

// Logs the message and gives -1, a failed call's result.
inline int LogFailure(const char16_t* message) {
    Log_AddTextUTF16(message);
    return -1;
}

// The image kinds stored as 4x4 blocks.
inline bool IsBlockKind(int kind) { return kind >= 1 && kind <= 7; }

inline void SetRect(int32_t* rect, int left, int top, int right, int bottom) {
    rect[0] = left;
    rect[1] = top;
    rect[2] = right;
    rect[3] = bottom;
}

// The main thread waits while the window is inactive before it makes graphs;
// a loader thread (given its load's data) does not.
inline void WaitWhileInactive(void* asyncData) {
    if (asyncData == nullptr) Window_WaitWhileInactive();
}

}  // namespace GraphicsShared
}  // namespace Tovix
