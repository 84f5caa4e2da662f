// The curve collector both Direct3D back ends draw circles and ellipses
// through: the device has no curve that lands on the software renderer's
// pixels, so the walk's points and runs are clipped here and each device
// only turns positions into its own vertices.
#include "TvGraphicsHardware.h"

#include <cstring>

#include "TvGraphicsBackend.h"

namespace Tovix {

HardwareCurveCollector::HardwareCurveCollector(const HARDWARE_CURVE_PLACEMENT& placement, uint8_t* rowMap)
    : placement_(placement),
      left_(GraphicsState.Draw.DrawArea[0]),
      top_(GraphicsState.Draw.DrawArea[1]),
      right_(GraphicsState.Draw.DrawArea[2]),
      bottom_(GraphicsState.Draw.DrawArea[3]),
      rowMap_(rowMap) {}

void HardwareCurveCollector::Point(int x, int y) {
    if (x < left_ || x >= right_ || y < top_ || y >= bottom_) return;
    Add(float(x) + placement_.PointX, float(y) + placement_.PointY);
}

void HardwareCurveCollector::Run(int row, int left, int right) {
    if (right < left_ || left >= right_ || row < top_ || row < 0 || row >= bottom_) return;
    if (rowMap_ != nullptr && rowMap_[row] != 0) return;
    if (left < left_) left = left_;
    if (right > right_ - 1) right = right_ - 1;
    if (left > right) return;
    if (rowMap_ != nullptr) rowMap_[row] = 1;
    const float y = float(row) + placement_.RunY;
    Add(float(left) + placement_.RunLeft, y);
    Add(float(right + 1) + placement_.RunRight, y);
}

int HardwareCurveCollector::Finish() {
    Send();
    return failed_ ? -1 : 0;
}

void HardwareCurveCollector::Add(float x, float y) {
    Put(count_, x, y);
    if (++count_ == CHUNK_VERTICES) Send();
}

void HardwareCurveCollector::Send() {
    const int count = count_;
    count_ = 0;
    if (count != 0 && Draw(count) != 0) failed_ = true;
}

int Hardware_WalkCircle(int cx, int cy, int radius, int fill, ShapeWalkSink& sink) {
    if (fill) {
        ShapeWalk_CircleFill(cx, cy, radius, sink);
    } else {
        ShapeWalk_CircleOutline(cx, cy, radius, sink);
    }
    return 0;
}

int Hardware_WalkOval(int cx, int cy, int radiusX, int radiusY, int fill, ShapeWalkSink& sink) {
    return fill ? ShapeWalk_OvalFill(cx, cy, radiusX, radiusY, sink)
                : ShapeWalk_OvalOutline(cx, cy, radiusX, radiusY, sink);
}

bool Hardware_TriangleSwapsLastTwo(int x1, int y1, int x2, int y2, int x3, int y3) {
    constexpr int CULL_COUNTER_CLOCKWISE_FACES = 1, CULL_CLOCKWISE_FACES = 2;
    const long long w = (long long)(x2 - x1) * (y3 - y1) - (long long)(x3 - x1) * (y2 - y1);
    const int mode = GraphicsState.Draw.CullMode;
    if (mode == CULL_COUNTER_CLOCKWISE_FACES) return w <= 0;
    if (mode == CULL_CLOCKWISE_FACES) return w >= 0;
    return false;
}

uint8_t* Hardware_ClearedRowBuffer(unsigned bytesPerRow) {
    constexpr unsigned ROW_WORK_BUFFER = 1;
    const int bottom = GraphicsState.Draw.DrawArea[3];
    // Counted wide: a tall area must fail, not wrap round to a short buffer.
    const uint64_t wide = uint64_t(bottom > 0 ? bottom : 1) * bytesPerRow;
    if (wide > UINT32_MAX) return nullptr;
    const unsigned bytes = unsigned(wide);
    if (Graphics_EnsureWorkBuffer(ROW_WORK_BUFFER, bytes) != 0) return nullptr;
    auto* rows = static_cast<uint8_t*>(GraphicsState.Screen.WorkBuffers[ROW_WORK_BUFFER]);
    std::memset(rows, 0, bytes);
    return rows;
}

}  // namespace Tovix
