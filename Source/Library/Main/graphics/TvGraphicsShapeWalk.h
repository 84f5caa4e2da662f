// Midpoint walkers of circles and ellipses for the device back ends. A
// device cannot draw a curve pixel-exact, so the back ends rasterise it on
// the CPU into points (outlines) or one-row runs (filled shapes) and send
// those; the walk is the same for every back end, only what a point or a run
// becomes on the device differs. The walkers clip nothing: the sink decides
// what lies inside its draw area.
#pragma once

namespace Tovix {

// Receives the walk. Points and runs may repeat where symmetric positions
// meet; a filled shape's first run of a row is its widest.
class ShapeWalkSink {
public:
    virtual void Point(int x, int y) = 0;
    // The pixels left..right (both included) of one row; left <= right.
    virtual void Run(int row, int left, int right) = 0;

protected:
    ~ShapeWalkSink() = default;
};

// A circle about (cx, cy): its one-pixel outline as points, or filled as
// runs. A negative radius walks nothing.
void ShapeWalk_CircleOutline(int cx, int cy, int radius, ShapeWalkSink& sink);
void ShapeWalk_CircleFill(int cx, int cy, int radius, ShapeWalkSink& sink);

// An ellipse about (cx, cy) with the radii' magnitudes; -1 (nothing walked)
// when either radius is 0.
int ShapeWalk_OvalOutline(int cx, int cy, int radiusX, int radiusY, ShapeWalkSink& sink);
int ShapeWalk_OvalFill(int cx, int cy, int radiusX, int radiusY, ShapeWalkSink& sink);

}  // namespace Tovix
