/*
 * Checks the matrix, vector, plane and sine-table functions against values worked out by hand or
 * from a second route to the same result. Matrices act on row vectors, so translation sits in the
 * last row and the left factor of a product applies first. Many functions are also called with the
 * output being an input, which they must allow. Results that should be exact are compared with
 * equality or byte by byte, and rounded ones within a tolerance. Some tests change the global
 * projection screen size or GraphicsState, and set them back to zero when they finish.
 */
#include "TvMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "TvBase.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"

using namespace Tovix;

namespace {

// An affine matrix whose entries are all exact in float too, so narrowing it loses nothing. Its
// determinant is 14.25, far from the singular bound.
Matrix4D MathTestSample() {
    return Matrix4D{{{2, 0.5, -1, 0}, {1, 3, 0.25, 0}, {-2, 1, 4, 0}, {5, -7, 9, 1}}};
}

Matrix4F MathTestSampleF() {
    Matrix4F f;
    const Matrix4D d = MathTestSample();
    Math_MatrixDoubleToFloat(&f, &d);
    return f;
}

void MathTestExpectNear(const Matrix4D& a, const Matrix4D& b, double tolerance) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << i << "," << j;
}

// Transforms v as a point: the w of 1 brings in the translation row. The resulting w is dropped,
// so this suits matrices whose last column is 0, 0, 0, 1.
Vector3D MathTestTransform(const Vector3D& v, const Matrix4D& m) {
    Vector3D out;
    double w = 0.0;
    Math_TransformVector4D(&out, &w, &v, 1.0, &m);
    return out;
}

}  // namespace

TEST(MathMatrix, ProductWithIdentityInEitherOrderAndInPlace) {
    const Matrix4D a = MathTestSample();
    Matrix4D identity, out;
    Math_IdentityMatrixD(&identity);
    Math_MultiplyMatrixD(&out, &a, &identity);
    EXPECT_EQ(std::memcmp(&out, &a, sizeof(a)), 0);
    Math_MultiplyMatrixD(&out, &identity, &a);
    EXPECT_EQ(std::memcmp(&out, &a, sizeof(a)), 0);

    // out may be the first input: the product is a x b, not a partly
    // overwritten a.
    const Matrix4F fa = MathTestSampleF();
    Matrix4F fb, expected, inPlace = fa;
    Math_TransposeMatrixF(&fb, &fa);
    Math_MultiplyMatrixF(&expected, &fa, &fb);
    Math_MultiplyMatrixF(&inPlace, &inPlace, &fb);
    EXPECT_EQ(std::memcmp(&inPlace, &expected, sizeof(expected)), 0);
    // A null output is tolerated and reported as 0.
    EXPECT_EQ(Math_MultiplyMatrixF(nullptr, &fa, &fb), 0);

    // Row vectors: v x (a x b) applies a first. A translation then a scale
    // scales the translation too.
    Matrix4D translate, scale, both;
    Math_IdentityMatrixD(&translate);
    translate.m[3][0] = 10;
    Math_IdentityMatrixD(&scale);
    scale.m[0][0] = 2;
    Math_MultiplyMatrixD(&both, &translate, &scale);
    // (1 + 10) x 2 = 22; with the factors applied the other way round it would be 1 x 2 + 10 = 12.
    EXPECT_EQ(MathTestTransform(Vector3D{1, 0, 0}, both).x, 22.0);
}

TEST(MathMatrix, TransposeInPlace) {
    Matrix4F m = MathTestSampleF();
    // The copy is needed because m is overwritten, and a transpose that read its own output would
    // leave the matrix symmetric.
    const Matrix4F original = m;
    Math_TransposeMatrixF(&m, &m);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(m.m[i][j], original.m[j][i]);
}

TEST(MathMatrix, InverseBothPrecisionsAndSingularBound) {
    const Matrix4D a = MathTestSample();
    Matrix4D inverse, product, identity;
    ASSERT_EQ(Math_InverseMatrixD(&inverse, &a), 0);
    Math_MultiplyMatrixD(&product, &a, &inverse);
    Math_IdentityMatrixD(&identity);
    MathTestExpectNear(product, identity, 1e-12);

    Matrix4F f = MathTestSampleF(), fi;
    ASSERT_EQ(Math_InverseMatrixF(&fi, &f), 0);
    Matrix4D fiWide;
    Math_MatrixFloatToDouble(&fiWide, &fi);
    MathTestExpectNear(fiWide, inverse, 1e-5);
    // In place.
    ASSERT_EQ(Math_InverseMatrixF(&f, &f), 0);
    EXPECT_EQ(std::memcmp(&f, &fi, sizeof(f)), 0);

    // A zero row is singular and leaves out as it was.
    Matrix4D zeroRow = a, untouched;
    for (double& e : zeroRow.m[2]) e = 0.0;
    // A recognisable byte pattern reveals a write to out even when the function reports failure.
    std::memset(&untouched, 0x5A, sizeof(untouched));
    Matrix4D out = untouched;
    EXPECT_EQ(Math_InverseMatrixD(&out, &zeroRow), -1);
    EXPECT_EQ(std::memcmp(&out, &untouched, sizeof(out)), 0);

    // The bound is 1e-7 in both precisions: 2e-7 is invertible, 5e-8 is not.
    Matrix4D tiny;
    Math_IdentityMatrixD(&tiny);
    tiny.m[0][0] = 2e-7;
    EXPECT_EQ(Math_InverseMatrixD(&out, &tiny), 0);
    EXPECT_NEAR(out.m[0][0], 5e6, 1e-3);
    Matrix4F tinyF;
    Math_MatrixDoubleToFloat(&tinyF, &tiny);
    Matrix4F outF;
    EXPECT_EQ(Math_InverseMatrixF(&outF, &tinyF), 0);
    tiny.m[0][0] = 5e-8;
    EXPECT_EQ(Math_InverseMatrixD(&out, &tiny), -1);
    // The bound applies to the size of the determinant and not its sign, so -5e-8 is refused like
    // 5e-8.
    tiny.m[0][0] = -5e-8;
    EXPECT_EQ(Math_InverseMatrixD(&out, &tiny), -1);
}

TEST(MathMatrix, PerspectiveBuilder) {
    Math_SetProjectionScreenSize(640, 480);
    Matrix4D m, untouched;
    std::memset(&untouched, 0x33, sizeof(untouched));
    m = untouched;
    // An opening angle of 0 has no usable cotangent, and equal near and far planes would divide by
    // zero; both calls must fail and leave m alone.
    EXPECT_EQ(Math_PerspectiveFovMatrixD(&m, 0.0, 1.0, 100.0, 1.0), -1);
    EXPECT_EQ(Math_PerspectiveFovMatrixD(&m, 1.0, 50.0, 50.0, 1.0), -1);
    EXPECT_EQ(std::memcmp(&m, &untouched, sizeof(m)), 0);

    // Aspect -1 takes height / width of the projection screen: 0.75.
    ASSERT_EQ(Math_PerspectiveFovMatrixD(&m, 3.14159265358979323846 / 2, 10.0, 110.0, -1.0), 0);
    // Half of the 90 degree angle is 45 degrees, whose cotangent is 1. The x scale is that times
    // the aspect, giving 0.75.
    EXPECT_NEAR(m.m[1][1], 1.0, 1e-15);
    EXPECT_NEAR(m.m[0][0], 0.75, 1e-15);
    // far / (far - near) = 110 / 100 = 1.1, and the translation in row 3 is then -1.1 x 10 = -11.
    EXPECT_EQ(m.m[2][2], 110.0 / 100.0);
    EXPECT_EQ(m.m[2][3], 1.0);
    EXPECT_EQ(m.m[3][2], -(m.m[2][2] * 10.0));
    EXPECT_EQ(m.m[3][3], 0.0);
    // Near maps to depth 0, far to 1.
    for (double z : {10.0, 110.0}) {
        Vector3D out;
        double w = 0;
        const Vector3D p{0, 0, z};
        Math_TransformVector4D(&out, &w, &p, 1.0, &m);
        // At z = 10 the depth is 10 x 1.1 - 11 = 0. At z = 110 it is 121 - 11 = 110, divided by a
        // w of 110, which gives 1.
        EXPECT_NEAR(out.z / w, z == 10.0 ? 0.0 : 1.0, 1e-12);
    }
    // An aspect of exactly 0 is kept.
    ASSERT_EQ(Math_PerspectiveFovMatrixD(&m, 1.0, 10.0, 110.0, 0.0), 0);
    EXPECT_EQ(m.m[0][0], 0.0);

    // Without a projection screen size the default aspect is 0.75 too.
    Math_SetProjectionScreenSize(0, 0);
    ASSERT_EQ(Math_PerspectiveFovMatrixD(&m, 3.14159265358979323846 / 2, 10.0, 110.0, -1.0), 0);
    EXPECT_NEAR(m.m[0][0], 0.75, 1e-15);
    Math_SetProjectionScreenSize(400, 100);
    ASSERT_EQ(Math_OrthoMatrixD(&m, 2.0, 0.0, 1.0, -1.0), 0);
    // The 400 by 100 screen gives an aspect of 0.25, so a height of 2 means a width of 2 / 0.25 =
    // 8 and an x scale of 0.25.
    EXPECT_EQ(m.m[0][0], 2.0 / (2.0 / 0.25));
    Math_SetProjectionScreenSize(0, 0);
}

TEST(MathMatrix, OrthographicBuilder) {
    Matrix4D m;
    ASSERT_EQ(Math_OrthoMatrixD(&m, 480.0, 1.0, 101.0, 0.75), 0);
    // Height 480 divided by the aspect 0.75 gives the width 640.
    EXPECT_EQ(m.m[0][0], 2.0 / 640.0);
    EXPECT_EQ(m.m[1][1], 2.0 / 480.0);
    EXPECT_EQ(m.m[2][2], 1.0 / 100.0);
    // near / (near - far) = 1 / (1 - 101), which moves the near plane to depth 0.
    EXPECT_EQ(m.m[3][2], 1.0 / -100.0);
    EXPECT_EQ(m.m[3][3], 1.0);
    EXPECT_EQ(m.m[2][3], 0.0);
    const Matrix4D kept = m;
    // Planes only 0.00001 apart already count as equal. An aspect of 0 is refused below as well,
    // unlike in the perspective builder, because here the height is divided by it.
    EXPECT_EQ(Math_OrthoMatrixD(&m, 480.0, 5.0, 5.00001, 0.75), -1);
    EXPECT_EQ(Math_OrthoMatrixD(&m, 0.0, 1.0, 101.0, 0.75), -1);
    EXPECT_EQ(Math_OrthoMatrixD(&m, 480.0, 1.0, 101.0, 0.0), -1);
    EXPECT_EQ(std::memcmp(&m, &kept, sizeof(m)), 0);
}

TEST(MathMatrix, ViewportMapsCornersOntoTheScreen) {
    Matrix4D m;
    // Centre first, then size: x = -1 lands at 320 - 320 = 0 and y = 1 at 240 - 240 = 0. The y
    // axis turns over because screen rows grow downwards, and z passes through unchanged.
    Math_ViewportMatrixD(&m, 320.0, 240.0, 640.0, 480.0);
    const Vector3D topLeft = MathTestTransform(Vector3D{-1, 1, 0.25}, m);
    EXPECT_EQ(topLeft.x, 0.0);
    EXPECT_EQ(topLeft.y, 0.0);
    EXPECT_EQ(topLeft.z, 0.25);
    const Vector3D bottomRight = MathTestTransform(Vector3D{1, -1, 0.75}, m);
    EXPECT_EQ(bottomRight.x, 640.0);
    EXPECT_EQ(bottomRight.y, 480.0);
    EXPECT_EQ(bottomRight.z, 0.75);
}

TEST(MathMatrix, LookAtAlongZ) {
    // An eye behind the origin looking down +z with y up: no rotation, the
    // eye's distance in the translation.
    Matrix4D m;
    const Vector3D eye{3, 4, -10}, target{3, 4, 0}, up{0, 1, 0};
    Math_LookAtMatrixD(&m, &eye, &target, &up);
    const Matrix4D expected{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-3, -4, 10, 1}}};
    MathTestExpectNear(m, expected, 0.0);
    // Looking down +x: the view's x axis is -z of the world (left-handed).
    const Vector3D eye2{0, 0, 0}, target2{5, 0, 0};
    Math_LookAtMatrixD(&m, &eye2, &target2, &up);
    const Vector3D seen = MathTestTransform(Vector3D{0, 0, -2}, m);
    EXPECT_NEAR(seen.x, 2.0, 1e-15);
    EXPECT_NEAR(seen.z, 0.0, 1e-15);
}

TEST(MathVector, FloatNormaliseLengthAndDot) {
    // A vector without length has no direction, so the float version answers -1 in every
    // component; callers can test for that.
    const Vector3F zero = Math_NormalizeVectorF(0, 0, 0);
    EXPECT_EQ(zero.x, -1.0f);
    EXPECT_EQ(zero.y, -1.0f);
    EXPECT_EQ(zero.z, -1.0f);
    const Vector3F unit = Math_NormalizeVectorF(3, 0, 4);
    EXPECT_EQ(unit.x, 0.6f);
    EXPECT_EQ(unit.y, 0.0f);
    EXPECT_EQ(unit.z, 0.8f);
    EXPECT_EQ(Math_VectorLengthF(3, 0, 4), 5.0f);
    // Very short vectors are treated as having no length: 0.0001 comes back as exactly 0.
    EXPECT_EQ(Math_VectorLengthF(0.0001f, 0, 0), 0.0f);
    const Vector3F a{1, 2, 3}, b{4, -5, 6};
    EXPECT_EQ(Math_VectorDotF(&a, &b), 12.0f);
}

TEST(MathVector, DoubleOperationsAllowAliasing) {
    Vector3D a{1, 2, 3};
    const Vector3D b{4, 5, 6};
    // The output is also the first factor. Were a.x stored as -3 before y is worked out, y would
    // become 4 x 3 + 3 x 6 = 30 and not 6.
    Math_VectorCrossD(&a, &a, &b);
    EXPECT_EQ(a.x, 2 * 6 - 5 * 3);
    EXPECT_EQ(a.y, 4 * 3 - 1 * 6);
    EXPECT_EQ(a.z, 1 * 5 - 4 * 2);
    Vector3D c{10, 20, 30};
    Math_VectorSubD(&c, &c, &b);
    EXPECT_EQ(c.y, 15.0);
    Vector3D n{0, 3, 4};
    Math_NormalizeVectorD(&n, &n);
    EXPECT_EQ(n.y, 0.6);
    EXPECT_EQ(n.z, 0.8);
    // The double normalisation has no zero test.
    Vector3D zero{0, 0, 0};
    Math_NormalizeVectorD(&zero, &zero);
    // Dividing zero by zero gives NaN, so callers of the double version must rule out a zero
    // vector themselves.
    EXPECT_TRUE(std::isnan(zero.x));

    const Matrix4D m = MathTestSample();
    Vector3D p{1, 2, 3};
    const Vector3D expected = MathTestTransform(p, m);
    double w = 0.0;
    Math_TransformVector4D(&p, &w, &p, 1.0, &m);
    EXPECT_EQ(p.x, expected.x);
    EXPECT_EQ(p.z, expected.z);
    EXPECT_EQ(w, 1.0);
}

TEST(MathVector, FloatTransforms) {
    const Matrix4F m = MathTestSampleF();
    Vector3F v{1, 1, 1};
    Math_TransformVectorF(&v, &v, &m);
    EXPECT_EQ(v.x, 2 + 1 - 2 + 5.0f);
    EXPECT_EQ(v.y, 0.5f + 3 + 1 - 7);
    Vector3F r{1, 1, 1};
    Math_TransformVectorRotScaleF(&r, &r, &m);
    // The rotation and scale version leaves out the translation row, so x is 1 here where the full
    // transform above gives 6.
    EXPECT_EQ(r.x, 2 + 1 - 2.0f);
    EXPECT_EQ(r.z, -1 + 0.25f + 4);
}

TEST(MathPlane, FromPointAndNormal) {
    Plane4D plane;
    const Vector3D point{0, 0, 5}, normal{0, 0, 2};
    Math_PlaneFromPointNormalD(&plane, &point, &normal);
    EXPECT_EQ(plane.a, 0.0);
    EXPECT_EQ(plane.c, 1.0);
    // The normal is brought to unit length first, so d is -(1 x 5) = -5; with the raw normal it
    // would be -10.
    EXPECT_EQ(plane.d, -5.0);
    // A normal this short has no usable direction, and the whole plane is then filled with -1.
    const Vector3D none{0, 1e-5, 0};
    Math_PlaneFromPointNormalD(&plane, &point, &none);
    EXPECT_EQ(plane.a, -1.0);
    EXPECT_EQ(plane.b, -1.0);
    EXPECT_EQ(plane.c, -1.0);
    EXPECT_EQ(plane.d, -1.0);
}

TEST(MathMatrix, CompactFormsRoundTrip) {
    Matrix4D m = MathTestSample();
    m.m[0][3] = 7;  // not kept by the compact form
    Matrix4x3D compact;
    EXPECT_EQ(Math_MatrixDToMatrix4x3D(&compact, &m), &compact);
    // The compact form is stored transposed, so the translation, row 3 of the full matrix, becomes
    // its fourth column.
    EXPECT_EQ(compact.m[1][3], m.m[3][1]);
    Matrix4x3F compactF;
    EXPECT_EQ(Math_Matrix4x3DToMatrix4x3F(&compactF, &compact), &compactF);
    Matrix4F expanded;
    Math_Matrix4x3FToMatrixF(&expanded, &compactF);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_EQ(expanded.m[i][j], float(m.m[i][j]));
        // The dropped column is filled in as 0, 0, 0, 1 on expansion, whatever the source held;
        // the 7 set above is gone.
        EXPECT_EQ(expanded.m[i][3], i == 3 ? 1.0f : 0.0f);
    }
    // The draw settings say which compact form a caller hands over.
    Matrix4F viaFlag;
    // The function takes either compact type through the same parameter, so the flag must match
    // the matrix passed or its numbers are read at the wrong width.
    GraphicsState.Draw.DoubleMatrices = 1;
    Math_Matrix4x3ToMatrixF(&viaFlag, &compact);
    EXPECT_EQ(std::memcmp(&viaFlag, &expanded, sizeof(viaFlag)), 0);
    GraphicsState.Draw.DoubleMatrices = 0;
    Math_Matrix4x3ToMatrixF(&viaFlag, &compactF);
    EXPECT_EQ(std::memcmp(&viaFlag, &expanded, sizeof(viaFlag)), 0);
}

TEST(MathSinCos, TableLookupWithinTenRadians) {
    Base_Initialize();
    float s = -2, c = -2;
    Graphics_SinCosFromTable(0.0f, &s, &c);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(c, 1.0f);
    // The index is the angle rounded to 1/65536 of a turn, modulo a turn,
    // negative angles included; 10 and -10 still use the table.
    const struct {
        float angle;
        // One radian is about 10430.38 steps. 0.5 gives 5215 and -0.5 gives 65536 - 5215 = 60321;
        // 10 gives 104304, less one turn of 65536, which is 38768.
        int index;
    } cases[] = {{10.0f, 38768}, {-10.0f, 26768}, {0.5f, 5215}, {-0.5f, 60321}, {3.0f, 31291}};
    for (const auto& k : cases) {
        Graphics_SinCosFromTable(k.angle, &s, &c);
        EXPECT_EQ(s, SineTable[k.index]) << k.angle;
        // Cosine is sine a quarter turn ahead, and 0x4000 is a quarter of 65536. The mask wraps
        // the sum: 60321 + 16384 = 76705 becomes 11169.
        EXPECT_EQ(c, SineTable[(k.index + 0x4000) & 0xFFFF]) << k.angle;
    }
    // Beyond 10 the float library answers.
    for (float angle : {10.0001f, -10.0001f, 1000.0f}) {
        float es = 0, ec = 0;
        Math_SinCosF(angle, &es, &ec);
        Graphics_SinCosFromTable(angle, &s, &c);
        EXPECT_EQ(s, es) << angle;
        EXPECT_EQ(c, ec) << angle;
    }
    // ... which is not the table's value for that angle.
    float ts = 0, tc = 0;
    Graphics_SinCosFromTable(10.0001f, &ts, &tc);
    // The slot the table would have used, 104305 - 65536 = 38769; a different result proves that
    // the lookup was bypassed.
    const int index = int(std::lround(10.0001 * 65536 / (2 * 3.14159265358979323846))) & 0xFFFF;
    EXPECT_NE(ts, SineTable[index]);
}
