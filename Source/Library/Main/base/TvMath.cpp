/*
 * Builds and combines the matrices, vectors and planes the graphics code works with, from view and
 * projection setup down to transforming single points. The look-at builder is put together from
 * the vector subtraction, cross product and normalisation below, while both projection builders
 * share one default aspect derived from the stored screen size. That size is the only state this
 * code changes, so it has to be set before a projection is built with a negative aspect. Products,
 * inverses and transposes are computed in a local result and copied out last, which lets callers
 * transform a matrix in place. Builders that can fail make their tests before the first write to
 * the output.
 */
#include "TvMath.h"

#include <cstring>

#include "TvBase.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"

namespace Tovix {

namespace {

// Process-wide size the projection builders take their default aspect from.
int ProjectionScreenWidth = 0;
int ProjectionScreenHeight = 0;

// Tested on both sides of zero, so near may be greater than far; only a difference close to zero,
// which the depth scale would divide by, is refused.
constexpr double MATH_NEAR_FAR_MIN_GAP = 1e-4;
// Compared with the sine of half the field of view, the divisor of the cotangent, so views
// narrower than about 0.0002 radians are refused.
constexpr double MATH_MIN_HALF_FOV_SINE = 1e-4;
// Compared with a squared length: normals shorter than about 0.00003 count as zero.
constexpr double MATH_PLANE_MIN_NORMAL_SQUARE = 1e-9;
// Also a squared length, so the cut-off is a length of about 0.0003.
constexpr float MATH_VECTOR_MIN_SQUARE = 1e-7f;

const Matrix4F IdentityF = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
const Matrix4D IdentityD = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

double DefaultProjectionAspect() {
    // Both sizes must be set: a zero width would divide by zero and a zero height would give an
    // aspect of 0. A 1280 x 720 screen gives 0.5625.
    if (ProjectionScreenWidth != 0 && ProjectionScreenHeight != 0)
        return double(ProjectionScreenHeight) / double(ProjectionScreenWidth);
    return 0.75;
}

template <typename T, typename M>
void MultiplyInto(M* out, const M* a, const M* b) {
    // Collected in a local because out may be a or b; writing directly would overwrite elements
    // that later rows still read.
    M r;
    for (int i = 0; i < 4; ++i) {
        const T* ai = a->m[i];
        r.m[i][0] = ai[0] * b->m[0][0] + ai[1] * b->m[1][0] + ai[2] * b->m[2][0] + ai[3] * b->m[3][0];
        r.m[i][1] = ai[0] * b->m[0][1] + ai[1] * b->m[1][1] + ai[2] * b->m[2][1] + ai[3] * b->m[3][1];
        r.m[i][2] = ai[0] * b->m[0][2] + ai[1] * b->m[1][2] + ai[2] * b->m[2][2] + ai[3] * b->m[3][2];
        r.m[i][3] = ai[0] * b->m[0][3] + ai[1] * b->m[1][3] + ai[2] * b->m[2][3] + ai[3] * b->m[3][3];
    }
    *out = r;
}

// The adjugate over the determinant, from the 2 x 2 determinants of the top
// and bottom row pairs that every cofactor shares.
template <typename T, typename M>
int InvertInto(M* out, const M* in) {
    const T(*a)[4] = in->m;
    // s0 to s5 come from rows 0 and 1, c0 to c5 from rows 2 and 3. Each s pairs with the c built
    // from the two columns it leaves out, s0 (columns 0, 1) with c5 (columns 2, 3).
    const T s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    const T s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    const T s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    const T s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    const T s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    const T s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    const T c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    const T c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    const T c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    const T c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    const T c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    const T c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    // For a diagonal of 2, 2, 2, 1, s0 is 4 and c5 is 2 while the other products vanish, so det is
    // 8; r.m[0][0] then becomes 2 * 2 / 8 = 0.5.
    const T det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // The limit is absolute, not relative to the size of the elements: a pure scale of 0.004 on
    // three axes has determinant 6.4e-8 and is refused, while 0.005 gives 1.25e-7 and passes.
    if (det > T(-MATH_SINGULAR_DETERMINANT) && det < T(MATH_SINGULAR_DETERMINANT)) return -1;
    M r;
    r.m[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) / det;
    r.m[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) / det;
    r.m[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) / det;
    r.m[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) / det;
    r.m[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) / det;
    r.m[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) / det;
    r.m[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) / det;
    r.m[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) / det;
    r.m[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) / det;
    r.m[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) / det;
    r.m[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) / det;
    r.m[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) / det;
    r.m[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) / det;
    r.m[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) / det;
    r.m[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) / det;
    r.m[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) / det;
    *out = r;
    return 0;
}

// Dot product in the order y, x, z, as the look-at and plane rules sum it.
double DotYXZ(const Vector3D& a, const Vector3D& b) { return a.y * b.y + a.x * b.x + a.z * b.z; }

}  // namespace

int Math_MatrixDoubleToFloat(Matrix4F* out, const Matrix4D* in) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out->m[i][j] = float(in->m[i][j]);
    return 0;
}

int Math_MatrixFloatToDouble(Matrix4D* out, const Matrix4F* in) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out->m[i][j] = double(in->m[i][j]);
    return 0;
}

int Math_IdentityMatrixF(Matrix4F* out) {
    *out = IdentityF;
    return 0;
}

int Math_IdentityMatrixD(Matrix4D* out) {
    *out = IdentityD;
    return 0;
}

int Math_InverseMatrixF(Matrix4F* out, const Matrix4F* in) { return InvertInto<float>(out, in); }

int Math_InverseMatrixD(Matrix4D* out, const Matrix4D* in) { return InvertInto<double>(out, in); }

int Math_MultiplyMatrixF(Matrix4F* out, const Matrix4F* a, const Matrix4F* b) {
    if (out != nullptr) MultiplyInto<float>(out, a, b);
    return 0;
}

int Math_MultiplyMatrixD(Matrix4D* out, const Matrix4D* a, const Matrix4D* b) {
    if (out != nullptr) MultiplyInto<double>(out, a, b);
    return 0;
}

int Math_TransposeMatrixF(Matrix4F* out, const Matrix4F* in) {
    Matrix4F r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = in->m[j][i];
    *out = r;
    return 0;
}

int Math_LookAtMatrixD(Matrix4D* out, const Vector3D* eye, const Vector3D* target, const Vector3D* up) {
    Vector3D d, s, u;
    // The axes are built in a fixed order: forward d, then s at right angles to up and d, then u
    // from d and s, so up itself need not be perpendicular to the view. It must not be parallel to
    // it, as s would then have no length to divide by.
    Math_VectorSubD(&d, target, eye);
    Math_VectorCrossD(&s, up, &d);
    Math_VectorCrossD(&u, &d, &s);
    Math_NormalizeVectorD(&d, &d);
    Math_NormalizeVectorD(&s, &s);
    Math_NormalizeVectorD(&u, &u);
    const Vector3D position = *eye;
    out->m[0][0] = s.x, out->m[0][1] = u.x, out->m[0][2] = d.x, out->m[0][3] = 0.0;
    out->m[1][0] = s.y, out->m[1][1] = u.y, out->m[1][2] = d.y, out->m[1][3] = 0.0;
    out->m[2][0] = s.z, out->m[2][1] = u.z, out->m[2][2] = d.z, out->m[2][3] = 0.0;
    // The translation is the eye position measured along each axis and negated, which moves the
    // eye to the origin. With the eye at (0, 0, -5) looking at the origin, d is (0, 0, 1) and this
    // row ends in 5, so the target lands at depth 5.
    out->m[3][0] = -DotYXZ(s, position);
    out->m[3][1] = -DotYXZ(u, position);
    out->m[3][2] = -DotYXZ(d, position);
    out->m[3][3] = 1.0;
    return 0;
}

int Math_OrthoMatrixD(Matrix4D* out, double size, double nearZ, double farZ, double aspect) {
    // Replaced before the zero test below, so that test sees the aspect really used.
    if (aspect < 0.0) aspect = DefaultProjectionAspect();
    const double gap = nearZ - farZ;
    if (gap < MATH_NEAR_FAR_MIN_GAP && gap > -MATH_NEAR_FAR_MIN_GAP) return -1;
    // A zero size or aspect has no visible area: its scales would be infinite.
    if (size == 0.0 || aspect == 0.0) return -1;
    std::memset(out, 0, sizeof(*out));
    // size / aspect is the visible width: size 480 with aspect 0.75 gives 640, hence a scale of 2
    // / 640.
    out->m[0][0] = 2.0 / (size / aspect);
    out->m[1][1] = 2.0 / size;
    // With near 1 and far 101 the scale is 0.01 and the offset -0.01, so z = 1 gives 0 and z = 101
    // gives 1.
    out->m[2][2] = 1.0 / (farZ - nearZ);
    out->m[3][2] = nearZ / (nearZ - farZ);
    out->m[3][3] = 1.0;
    return 0;
}

int Math_PerspectiveFovMatrixD(Matrix4D* out, double fieldOfView, double nearZ, double farZ, double aspect) {
    if (aspect < 0.0) aspect = DefaultProjectionAspect();
    double s = 0.0, c = 0.0;
    Math_SinCos(fieldOfView / 2.0, &s, &c);
    const double gap = farZ - nearZ;
    if (gap < MATH_NEAR_FAR_MIN_GAP && gap > -MATH_NEAR_FAR_MIN_GAP) return -1;
    if (s < MATH_MIN_HALF_FOV_SINE && s > -MATH_MIN_HALF_FOV_SINE) return -1;
    const double cot = c / s;
    std::memset(out, 0, sizeof(*out));
    // A 90 degree field of view has a cotangent of 1, so y keeps its scale and x is multiplied by
    // the aspect alone.
    out->m[0][0] = cot * aspect;
    out->m[1][1] = cot;
    out->m[2][2] = farZ / (farZ - nearZ);
    // Copies the view-space z into w; the depth range 0 to 1 holds only after dividing by it. With
    // near 1 and far 101, z = 101 gives 1.01 * 101 - 1.01 = 101, and 101 / 101 is 1.
    out->m[2][3] = 1.0;
    out->m[3][2] = -(out->m[2][2] * nearZ);
    out->m[3][3] = 0.0;
    return 0;
}

int Math_ViewportMatrixD(Matrix4D* out, double centerX, double centerY, double width, double height) {
    std::memset(out, 0, sizeof(*out));
    out->m[0][0] = width * 0.5;
    // Negative because screen y grows downwards: with height 480 and centre 240, y = 1 lands on 0
    // and y = -1 on 480.
    out->m[1][1] = height * -0.5;
    out->m[2][2] = 1.0;
    out->m[3][3] = 1.0;
    out->m[3][0] = centerX;
    out->m[3][1] = centerY;
    out->m[3][2] = 0.0;
    return 0;
}

int Math_SetProjectionScreenSize(int width, int height) {
    // Read only when a projection is built, so matrices made earlier keep their aspect. A zero in
    // either value brings back the 0.75 default.
    ProjectionScreenWidth = width;
    ProjectionScreenHeight = height;
    return 0;
}

int Math_PlaneFromPointNormalD(Plane4D* out, const Vector3D* point, const Vector3D* normal) {
    const double q = normal->x * normal->x + normal->y * normal->y + normal->z * normal->z;
    // The return value is 0 here as well, so a caller can recognise this case only by the plane's
    // contents.
    if (q < MATH_PLANE_MIN_NORMAL_SQUARE) {
        *out = Plane4D{-1.0, -1.0, -1.0, -1.0};
        return 0;
    }
    const double length = Math_Sqrt(q);
    const Vector3D p = *point;
    Plane4D r;
    r.a = normal->x / length;
    r.b = normal->y / length;
    r.c = normal->z / length;
    // Uses the already normalised a, b, c, so d is the negated distance along the unit normal:
    // normal (0, 2, 0) through (0, 5, 0) gives the plane (0, 1, 0, -5).
    r.d = -(p.y * r.b + r.a * p.x + p.z * r.c);
    *out = r;
    return 0;
}

Vector3F Math_NormalizeVectorF(float x, float y, float z) {
    const float q = y * y + x * x + z * z;
    // The result is then not of unit length, so callers must test for it before using it as a
    // direction.
    if (q < MATH_VECTOR_MIN_SQUARE) return Vector3F{-1.0f, -1.0f, -1.0f};
    const float length = Math_SqrtF(q);
    return Vector3F{x / length, y / length, z / length};
}

float Math_VectorLengthF(float x, float y, float z) {
    const float q = y * y + x * x + z * z;
    // Same limit as the normalisation above, so a vector reported as length 0 is one that has no
    // direction there.
    if (q < MATH_VECTOR_MIN_SQUARE) return 0.0f;
    return Math_SqrtF(q);
}

float Math_VectorDotF(const Vector3F* a, const Vector3F* b) { return a->y * b->y + a->x * b->x + a->z * b->z; }

int Math_NormalizeVectorD(Vector3D* out, const Vector3D* in) {
    // The copy allows out and in to be the same vector, as the look-at builder calls it.
    const Vector3D v = *in;
    const double length = Math_Sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    *out = Vector3D{v.x / length, v.y / length, v.z / length};
    return 0;
}

int Math_VectorCrossD(Vector3D* out, const Vector3D* a, const Vector3D* b) {
    const Vector3D p = *a, q = *b;
    *out = Vector3D{p.y * q.z - q.y * p.z, q.x * p.z - p.x * q.z, p.x * q.y - q.x * p.y};
    return 0;
}

int Math_VectorSubD(Vector3D* out, const Vector3D* a, const Vector3D* b) {
    *out = Vector3D{a->x - b->x, a->y - b->y, a->z - b->z};
    return 0;
}

int Math_TransformVector4D(Vector3D* out, double* outW, const Vector3D* in, double inW, const Matrix4D* m) {
    const Vector3D v = *in;
    const double (*r)[4] = m->m;
    const double x = v.x * r[0][0] + v.y * r[1][0] + v.z * r[2][0] + inW * r[3][0];
    const double y = v.x * r[0][1] + v.y * r[1][1] + v.z * r[2][1] + inW * r[3][1];
    const double z = v.x * r[0][2] + v.y * r[1][2] + v.z * r[2][2] + inW * r[3][2];
    const double w = v.x * r[0][3] + v.y * r[1][3] + v.z * r[2][3] + inW * r[3][3];
    *out = Vector3D{x, y, z};
    // The w output is optional; x, y and z are left undivided either way.
    if (outW != nullptr) *outW = w;
    return 0;
}

int Math_TransformVectorF(Vector3F* out, const Vector3F* in, const Matrix4F* m) {
    const Vector3F v = *in;
    const float (*r)[4] = m->m;
    *out = Vector3F{v.x * r[0][0] + v.y * r[1][0] + v.z * r[2][0] + r[3][0],
                    v.x * r[0][1] + v.y * r[1][1] + v.z * r[2][1] + r[3][1],
                    v.x * r[0][2] + v.y * r[1][2] + v.z * r[2][2] + r[3][2]};
    return 0;
}

int Math_TransformVectorRotScaleF(Vector3F* out, const Vector3F* in, const Matrix4F* m) {
    const Vector3F v = *in;
    const float (*r)[4] = m->m;
    *out = Vector3F{v.x * r[0][0] + v.y * r[1][0] + v.z * r[2][0], v.x * r[0][1] + v.y * r[1][1] + v.z * r[2][1],
                    v.x * r[0][2] + v.y * r[1][2] + v.z * r[2][2]};
    return 0;
}

Matrix4x3F* Math_Matrix4x3DToMatrix4x3F(Matrix4x3F* out, const Matrix4x3D* in) {
    // Both compact forms use the same layout, so indices are not swapped here, unlike in the
    // conversions to and from 4 x 4.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 4; ++i) out->m[k][i] = float(in->m[k][i]);
    return out;
}

int Math_Matrix4x3FToMatrixF(Matrix4F* out, const Matrix4x3F* in) {
    for (int i = 0; i < 4; ++i) {
        out->m[i][0] = in->m[0][i];
        out->m[i][1] = in->m[1][i];
        out->m[i][2] = in->m[2][i];
        // Restores the column the compact form leaves out: 1 in the translation row, 0 in the
        // others.
        out->m[i][3] = i == 3 ? 1.0f : 0.0f;
    }
    return 0;
}

int Math_Matrix4x3ToMatrixF(Matrix4F* out, const void* in) {
    // The untyped pointer tells nothing about its precision, so the matrix must have been stored
    // in the form this setting currently selects.
    if (!GraphicsState.Draw.DoubleMatrices) return Math_Matrix4x3FToMatrixF(out, static_cast<const Matrix4x3F*>(in));
    Matrix4x3F rounded;
    Math_Matrix4x3DToMatrix4x3F(&rounded, static_cast<const Matrix4x3D*>(in));
    return Math_Matrix4x3FToMatrixF(out, &rounded);
}

Matrix4x3D* Math_MatrixDToMatrix4x3D(Matrix4x3D* out, const Matrix4D* in) {
    // Column 3 of the input is dropped, so only matrices whose last column is 0, 0, 0, 1 survive
    // the round trip; a perspective projection does not.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 4; ++i) out->m[k][i] = in->m[i][k];
    return out;
}

void Graphics_SinCosFromTable(float angle, float* sine, float* cosine) {
    constexpr float TABLE_LIMIT = 10.0f;
    constexpr float STEPS_PER_RADIAN = 10430.378f;  // 65536 / 2 pi
    constexpr float ROUNDING_BIAS = 12582912.0f;    // 1.5 x 2^23: the sum's low bits are the rounded integer
    // Exactly 10 and -10 still use the table.
    if (angle > TABLE_LIMIT || angle < -TABLE_LIMIT) {
        Math_SinCosF(angle, sine, cosine);
        return;
    }
    // Each step rounded to float, as the table index is defined by them.
    volatile float scaled = angle * STEPS_PER_RADIAN;
    // Adding the bias moves the value to where adjacent floats are 1 apart, so the addition itself
    // rounds to an integer. Within the limit the scaled angle stays below about 104,304 either
    // way, far too small to leave that range.
    volatile float biased = scaled + ROUNDING_BIAS;
    const float t = biased;
    uint32_t bits = 0;
    std::memcpy(&bits, &t, sizeof(bits));
    // Keeping 16 bits wraps whole turns and negative angles: a scaled angle of -1 gives index
    // 65535. The cosine is the sine a quarter turn (0x4000 entries) further on, masked again so
    // that it wraps at the table's end.
    const uint32_t index = bits & 0xFFFFu;
    *sine = SineTable[index];
    *cosine = SineTable[(index + 0x4000u) & 0xFFFFu];
}

}  // namespace Tovix
