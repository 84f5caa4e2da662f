// Midpoint walkers of circles and ellipses, shared by the device back ends.
// The decisions are kept in 64 bits: they grow with four times the radius.
#include "TvGraphicsShapeWalk.h"

namespace Tovix {

namespace {

// The circle's state: x runs from 0 up, y from the radius down.
struct CircleWalk {
    long long X, Y, D;

    explicit CircleWalk(int radius) : X(0), Y(radius), D(3 - 2 * (long long)radius) {}
    // True when the next step lowers y.
    bool YShrinks() const { return D >= 0; }
    void Step() {
        if (D >= 0) {
            Y -= 1;
            D -= 4 * Y;
        }
        D += 4 * X + 6;
        X += 1;
    }
};

// The ellipse walks as a circle of its major radius along the major axis
// (a, from the radius down); the minor offset b follows through an
// accumulator that rises by the minor radius per step.
struct OvalWalk {
    long long Major, Minor, Threshold;
    long long A, B, Accumulator, D1, D2;
    bool Changed, RaisedB;

    OvalWalk(long long major, long long minor)
        : Major(major), Minor(minor), Threshold(major * major / minor), A(major), B(0), Accumulator(0),
          D1(3 - 2 * major), D2(3 - 4 * major), Changed(false), RaisedB(false) {}

    void AdvanceMinor() {
        Accumulator += Minor;
        if (Accumulator < Threshold) return;
        B += 1;
        Accumulator -= Threshold;
        RaisedB = true;
    }
    void Step() {
        const long long oldA = A, oldB = B;
        RaisedB = false;
        if (D1 < 0) {
            AdvanceMinor();
            D1 += 2 + 4 * B;
            D2 += 4 * B;
        } else {
            A -= 1;
            if (D2 < 0) {
                AdvanceMinor();
                D1 += 2 + 4 * (B - A);
                D2 += 2 + 4 * (B - A);
            } else {
                D1 -= 4 * A;
                D2 += 2 - 4 * A;
            }
        }
        Changed = A != oldA || B != oldB;
    }
};

long long Magnitude(int value) { return value < 0 ? -(long long)value : value; }

// Points and runs from 64-bit offsets; the sum of a centre and an offset
// fits an int whenever the pixel can be on a screen, and the sink clips.
void Point(ShapeWalkSink& sink, int cx, int cy, long long dx, long long dy) {
    sink.Point(int(cx + dx), int(cy + dy));
}

void Run(ShapeWalkSink& sink, int cy, int cx, long long dy, long long half) {
    sink.Run(int(cy + dy), int(cx - half), int(cx + half));
}

void EightPoints(ShapeWalkSink& sink, int cx, int cy, long long x, long long y) {
    Point(sink, cx, cy, y, x);
    Point(sink, cx, cy, -y, x);
    Point(sink, cx, cy, y, -x);
    Point(sink, cx, cy, -y, -x);
    Point(sink, cx, cy, x, y);
    Point(sink, cx, cy, -x, y);
    Point(sink, cx, cy, x, -y);
    Point(sink, cx, cy, -x, -y);
}

// The four points of one step of an ellipse outline: a along x for a wide
// ellipse, along y for a tall one.
void FourPoints(ShapeWalkSink& sink, int cx, int cy, long long a, long long b, bool wide) {
    const long long dx = wide ? a : b, dy = wide ? b : a;
    Point(sink, cx, cy, -dx, -dy);
    Point(sink, cx, cy, dx, -dy);
    Point(sink, cx, cy, -dx, dy);
    Point(sink, cx, cy, dx, dy);
}

}  // namespace

void ShapeWalk_CircleOutline(int cx, int cy, int radius, ShapeWalkSink& sink) {
    if (radius < 0) return;
    Point(sink, cx, cy, -(long long)radius, 0);
    Point(sink, cx, cy, radius, 0);
    Point(sink, cx, cy, 0, radius);
    Point(sink, cx, cy, 0, -(long long)radius);
    CircleWalk walk(radius);
    walk.Step();
    for (; walk.X <= walk.Y; walk.Step()) EightPoints(sink, cx, cy, walk.X, walk.Y);
}

void ShapeWalk_CircleFill(int cx, int cy, int radius, ShapeWalkSink& sink) {
    if (radius < 0) return;
    CircleWalk walk(radius);
    Run(sink, cy, cx, 0, radius);
    if (walk.YShrinks()) {
        Run(sink, cy, cx, radius, 0);
        Run(sink, cy, cx, -(long long)radius, 0);
    }
    walk.Step();
    for (; walk.X <= walk.Y; walk.Step()) {
        Run(sink, cy, cx, walk.X, walk.Y);
        Run(sink, cy, cx, -walk.X, walk.Y);
        // The rows at +-y get their run before y leaves them.
        if (!walk.YShrinks()) continue;
        Run(sink, cy, cx, walk.Y, walk.X);
        Run(sink, cy, cx, -walk.Y, walk.X);
    }
}

int ShapeWalk_OvalOutline(int cx, int cy, int radiusX, int radiusY, ShapeWalkSink& sink) {
    if (radiusX == 0 || radiusY == 0) return -1;
    const long long rx = Magnitude(radiusX), ry = Magnitude(radiusY);
    const bool wide = rx >= ry;
    OvalWalk walk(wide ? rx : ry, wide ? ry : rx);
    if (wide) {
        Point(sink, cx, cy, -walk.Major, 0);
        Point(sink, cx, cy, walk.Major, 0);
    } else {
        Point(sink, cx, cy, 0, -walk.Major);
        Point(sink, cx, cy, 0, walk.Major);
    }
    walk.Step();
    for (; walk.A > 0; walk.Step()) {
        if (walk.Changed) FourPoints(sink, cx, cy, walk.A, walk.B, wide);
    }
    // The last step's pair, across the centre from each other.
    if (wide) {
        Point(sink, cx, cy, walk.A, -walk.B);
        Point(sink, cx, cy, -walk.A, walk.B);
    } else {
        Point(sink, cx, cy, -walk.B, walk.A);
        Point(sink, cx, cy, walk.B, -walk.A);
    }
    return 0;
}

// A wide ellipse gets a row pair each time b rises, at the widest a of that
// b; a tall one a row pair each time a is about to fall. A last run after
// the walk would be reversed (a is -1 by then) and is not sent: its row has
// had its run already.
int ShapeWalk_OvalFill(int cx, int cy, int radiusX, int radiusY, ShapeWalkSink& sink) {
    if (radiusX == 0 || radiusY == 0) return -1;
    const long long rx = Magnitude(radiusX), ry = Magnitude(radiusY);
    const bool wide = rx >= ry;
    OvalWalk walk(wide ? rx : ry, wide ? ry : rx);
    if (wide) Run(sink, cy, cx, 0, walk.Major);
    walk.Step();
    for (; walk.A >= 0; walk.Step()) {
        if (wide && walk.RaisedB) {
            Run(sink, cy, cx, walk.B, walk.A);
            Run(sink, cy, cx, -walk.B, walk.A);
        } else if (!wide && walk.D1 >= 0) {
            Run(sink, cy, cx, -walk.A, walk.B);
            Run(sink, cy, cx, walk.A, walk.B);
        }
    }
    return 0;
}

}  // namespace Tovix
