// Vectors and 4 x 4 matrices of the graphics library, in single and double
// precision. Vectors are rows (v' = v x M), matrices are stored row by row
// with the translation in row 3, and the coordinate system is left-handed:
// the view looks down +z and projection maps the near plane to depth 0 and
// the far plane to depth 1.
//
// Results are written through the first argument. The products, inverses,
// transpose, vector operations and transforms read all their inputs before
// writing, so the output may be one of the inputs; conversions between forms
// need separate input and output.
#pragma once
#include <cstdint>

namespace Tovix {

struct Matrix4F {
    float m[4][4];
};

struct Matrix4D {
    double m[4][4];
};

// Compact forms: row k holds column k of the 4 x 4 matrix (m0k, m1k, m2k,
// m3k); the last column (m03, m13, m23, m33) is 0, 0, 0, 1 and not stored.
struct Matrix4x3F {
    float m[3][4];
};

struct Matrix4x3D {
    double m[3][4];
};

struct Vector3F {
    float x, y, z;
};

struct Vector3D {
    double x, y, z;
};

// The plane a x + b y + c z + d = 0, (a, b, c) of unit length.
struct Plane4D {
    double a, b, c, d;
};

// A determinant closer to 0 than this makes a matrix singular, in both
// precisions.
constexpr double MATH_SINGULAR_DETERMINANT = 1e-7;

int Math_MatrixDoubleToFloat(Matrix4F* out, const Matrix4D* in);
int Math_MatrixFloatToDouble(Matrix4D* out, const Matrix4F* in);
int Math_IdentityMatrixF(Matrix4F* out);
int Math_IdentityMatrixD(Matrix4D* out);
// -1 for a singular matrix; out is then untouched.
int Math_InverseMatrixF(Matrix4F* out, const Matrix4F* in);
int Math_InverseMatrixD(Matrix4D* out, const Matrix4D* in);
// out = a x b: with row vectors, a applies first. A null out does nothing.
int Math_MultiplyMatrixF(Matrix4F* out, const Matrix4F* a, const Matrix4F* b);
int Math_MultiplyMatrixD(Matrix4D* out, const Matrix4D* a, const Matrix4D* b);
int Math_TransposeMatrixF(Matrix4F* out, const Matrix4F* in);

// View matrix from the eye towards the target. Vectors of zero length are
// not tested for.
int Math_LookAtMatrixD(Matrix4D* out, const Vector3D* eye, const Vector3D* target, const Vector3D* up);
// size is the visible height, size / aspect the visible width. An aspect
// below 0 takes the projection screen's (height / width, or 0.75). -1 when
// near and far are too close, or the size or the aspect is 0; out is then
// untouched.
int Math_OrthoMatrixD(Matrix4D* out, double size, double nearZ, double farZ, double aspect);
// The aspect (height / width) scales x. -1 when near and far are too close
// or the field of view is too small; out is then untouched.
int Math_PerspectiveFovMatrixD(Matrix4D* out, double fieldOfView, double nearZ, double farZ, double aspect);
// Maps x -1..1 onto centre x -/+ width / 2 and y 1 onto the top edge.
int Math_ViewportMatrixD(Matrix4D* out, double centerX, double centerY, double width, double height);
int Math_SetProjectionScreenSize(int width, int height);

// A zero normal gives the plane (-1, -1, -1, -1).
int Math_PlaneFromPointNormalD(Plane4D* out, const Vector3D* point, const Vector3D* normal);
// A vector too short to have a direction gives (-1, -1, -1).
Vector3F Math_NormalizeVectorF(float x, float y, float z);
float Math_VectorLengthF(float x, float y, float z);
float Math_VectorDotF(const Vector3F* a, const Vector3F* b);
// Divides by the length without testing it for zero.
int Math_NormalizeVectorD(Vector3D* out, const Vector3D* in);
int Math_VectorCrossD(Vector3D* out, const Vector3D* a, const Vector3D* b);
int Math_VectorSubD(Vector3D* out, const Vector3D* a, const Vector3D* b);
// (x, y, z, w) x m, all four components.
int Math_TransformVector4D(Vector3D* out, double* outW, const Vector3D* in, double inW, const Matrix4D* m);
// (x, y, z, 1) x m without division by the resulting w.
int Math_TransformVectorF(Vector3F* out, const Vector3F* in, const Matrix4F* m);
// (x, y, z, 0) x m: rotation and scale only.
int Math_TransformVectorRotScaleF(Vector3F* out, const Vector3F* in, const Matrix4F* m);

Matrix4x3F* Math_Matrix4x3DToMatrix4x3F(Matrix4x3F* out, const Matrix4x3D* in);
int Math_Matrix4x3FToMatrixF(Matrix4F* out, const Matrix4x3F* in);
Matrix4x3D* Math_MatrixDToMatrix4x3D(Matrix4x3D* out, const Matrix4D* in);
// The compact matrix read as Matrix4x3D while the draw settings keep
// double-precision matrices, else as Matrix4x3F.
int Math_Matrix4x3ToMatrixF(Matrix4F* out, const void* in);

// Sine and cosine from the 65,536-entry sine table for angles (radians)
// within -10..10, the angle rounded to the nearest 1/65536 of a turn; from
// the float library beyond.
void Graphics_SinCosFromTable(float angle, float* sine, float* cosine);

}  // namespace Tovix
