// Drawing into a shadow map: selecting one as the draw screen starts its
// set-up (what it interrupts is put aside, the light's view and projection
// take the camera's place), and selecting any other screen, or deleting the
// map, ends it and puts everything back. The light's matrices come from its
// direction and the shadow volume's corners.
#include <cmath>

#include "TvGraphFilter.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvGraphicsDrawInternal.h"
#include "TvGraphicsShared.h"
#include "TvHandle.h"
#include "TvMath.h"

namespace Tovix {

namespace {

using GraphicsShared::Draw;

// Below this squared length the vertical axis is too close to the light's
// direction to give a side axis, and the x axis is taken instead.
constexpr float PARALLEL_SIDE_SQUARE = 1e-7f;
// The bounding box of the volume starts from beyond any corner.
constexpr float VOLUME_BOX_START = 1e8f;
constexpr int VOLUME_CORNERS = 8;
constexpr int BLUR_PIXEL_WIDTH = 8;
// Texture kinds (rows of the back ends' format tables) and depth formats of
// shadow maps: 16 bits, with a second 16-bit kind for the precision flag, or
// 32 bits for any other bit depth.
constexpr int SHADOWMAP_KIND_16 = 42;
constexpr int SHADOWMAP_KIND_16_PRECISE = 43;
constexpr int SHADOWMAP_KIND_32 = 44;
constexpr int SHADOWMAP_DEPTH_16 = 0;
constexpr int SHADOWMAP_DEPTH_32 = 2;
constexpr int SHADOWMAP_BITS_16 = 16;

Vector3F Cross(const Vector3F& a, const Vector3F& b) {
    return Vector3F{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float SquaredLength(const Vector3F& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// The light's basis as the rotation of a row-vector matrix: a point's
// light-space x, y and z are its dot products with side, up and direction.
void StoreBasis(Matrix4F* m, const Vector3F& side, const Vector3F& up, const Vector3F& direction) {
    const Vector3F* axes[3] = {&side, &up, &direction};
    for (int column = 0; column < 3; ++column) {
        m->m[0][column] = axes[column]->x;
        m->m[1][column] = axes[column]->y;
        m->m[2][column] = axes[column]->z;
    }
}

bool IsFinite(float x, float y, float z) { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

}  // namespace

int Graphics_ShadowMap_StoreLightDirection(SHADOWMAP_HANDLE* shadowMap, float x, float y, float z) {
    // A direction without length (or not a number) has no light basis.
    if (!IsFinite(x, y, z) || Math_VectorLengthF(x, y, z) == 0.0f) return -1;
    const Vector3F direction = Math_NormalizeVectorF(x, y, z);
    Vector3F side = Cross(Vector3F{0.0f, 1.0f, 0.0f}, direction);
    if (SquaredLength(side) <= PARALLEL_SIDE_SQUARE) side = Cross(Vector3F{1.0f, 0.0f, 0.0f}, direction);
    Vector3F up = Cross(direction, side);
    side = Math_NormalizeVectorF(side.x, side.y, side.z);
    up = Math_NormalizeVectorF(up.x, up.y, up.z);
    StoreBasis(&shadowMap->LightView, side, up, direction);
    StoreBasis(&shadowMap->LightRotation, side, up, direction);
    shadowMap->LightDirection[0] = direction.x;
    shadowMap->LightDirection[1] = direction.y;
    shadowMap->LightDirection[2] = direction.z;
    return 0;
}

void Graphics_ShadowMap_ChooseKinds(SHADOWMAP_HANDLE* shadowMap) {
    if (shadowMap->BitDepth == SHADOWMAP_BITS_16) {
        shadowMap->TextureKind = shadowMap->FormatVariant ? SHADOWMAP_KIND_16_PRECISE : SHADOWMAP_KIND_16;
        shadowMap->DepthFormat = SHADOWMAP_DEPTH_16;
    } else {
        shadowMap->TextureKind = SHADOWMAP_KIND_32;
        shadowMap->DepthFormat = SHADOWMAP_DEPTH_32;
    }
}

int Graphics_ShadowMap_SetLightDirection(int handle, float x, float y, float z) {
    SHADOWMAP_HANDLE* shadowMap = Graphics_GetShadowMapEntry(handle, nullptr);
    if (shadowMap == nullptr) return -1;
    if (Graphics_ShadowMap_StoreLightDirection(shadowMap, x, y, z) != 0) return -1;
    const DRAW_SETTINGS& draw = Draw();
    if (draw.ShadowMapSetupActive && draw.ShadowMapSetupHandle == handle)
        return Graphics_ShadowMap_UpdateMatrices(shadowMap);
    return 0;
}

namespace {

// The light-space box around the chosen shadow volume; false when it is flat
// or empty in some direction (no projection can fit it).
bool LightSpaceBox(const SHADOWMAP_HANDLE* shadowMap, Vector3F* low, Vector3F* high) {
    *low = Vector3F{VOLUME_BOX_START, VOLUME_BOX_START, VOLUME_BOX_START};
    *high = Vector3F{-VOLUME_BOX_START, -VOLUME_BOX_START, -VOLUME_BOX_START};
    const Vector3F* corners = shadowMap->VolumeCorners[shadowMap->OtherVolume ? 1 : 0];
    for (int i = 0; i < VOLUME_CORNERS; ++i) {
        Vector3F p;
        Math_TransformVectorRotScaleF(&p, &corners[i], &shadowMap->LightRotation);
        low->x = std::fmin(low->x, p.x), low->y = std::fmin(low->y, p.y), low->z = std::fmin(low->z, p.z);
        high->x = std::fmax(high->x, p.x), high->y = std::fmax(high->y, p.y), high->z = std::fmax(high->z, p.z);
    }
    return high->x - low->x > 0.0f && high->y - low->y > 0.0f && high->z - low->z > 0.0f;
}

}  // namespace

int Graphics_ShadowMap_UpdateMatrices(SHADOWMAP_HANDLE* shadowMap) {
    Vector3F low, high;
    // A flat volume would put infinities into the matrices the device draws
    // and samples with: the light keeps the matrices it had.
    if (!LightSpaceBox(shadowMap, &low, &high)) return -1;
    Matrix4F& view = shadowMap->LightView;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) view.m[row][column] = shadowMap->LightRotation.m[row][column];
    view.m[3][0] = -(high.x + low.x) / 2.0f;
    view.m[3][1] = -(high.y + low.y) / 2.0f;
    view.m[3][2] = -low.z;
    view.m[3][3] = 1.0f;
    Matrix4F& projection = shadowMap->LightProjection;
    Math_IdentityMatrixF(&projection);
    projection.m[0][0] = 2.0f / (high.x - low.x);
    projection.m[1][1] = 2.0f / (high.y - low.y);
    projection.m[2][2] = 1.0f / (high.z - low.z);
    Math_MultiplyMatrixF(&shadowMap->LightViewProjection, &view, &projection);

    Graphics_SetViewMatrixF(&view);
    Matrix4D projectionD;
    Math_MatrixFloatToDouble(&projectionD, &projection);
    Graphics_Camera_SetProjectionMatrixD(&projectionD);
    return 0;
}

// ---------------------------------------------------------------------------
// The set-up.

void Graphics_ShadowMap_SaveState(SHADOWMAP_HANDLE* shadowMap) {
    const DRAW_SETTINGS& draw = Draw();
    const GRAPHICS_TRANSFORM& t = draw.Transform;
    SHADOWMAP_SAVED_STATE& saved = shadowMap->Saved;
    for (int i = 0; i < GRAPHICS_RENDER_TARGETS; ++i) {
        saved.Targets[i] = draw.RenderTargets[i];
        saved.Surfaces[i] = draw.RenderTargetSurfaces[i];
        saved.Mips[i] = draw.RenderTargetMips[i];
    }
    saved.Masking = GraphicsState.Mask.Wanted;
    saved.FogEnable = draw.FogEnable;
    saved.View = t.View;
    saved.Projection = t.Projection;
    saved.Viewport = t.Viewport;
    saved.ProjectionKind = t.ProjectionKind;
    saved.Near = t.Near;
    saved.Far = t.Far;
    saved.Aspect = t.Aspect;
    saved.FieldOfView = t.FieldOfView;
    saved.OrthoSize = t.OrthoSize;
    saved.CameraProjection = t.CameraProjection;
    shadowMap->SavedState = 1;
}

namespace {

int RenderTargetSlots() {
    const int count = GraphicsState.RenderTargetCount;
    return count < GRAPHICS_RENDER_TARGETS ? count : GRAPHICS_RENDER_TARGETS;
}

bool IsEmptyTarget(int target) { return target == 0 || target == -1; }

}  // namespace

void Graphics_ShadowMap_StartSetup(int handle, SHADOWMAP_HANDLE* shadowMap) {
    DRAW_SETTINGS& draw = Draw();
    draw.ShadowMapSetupActive = 1;
    draw.ShadowMapSetupHandle = handle;
    // Only depth is drawn: further targets of another size cannot be bound
    // beside the map, and fog would change the depth written.
    for (int i = 1; i < RenderTargetSlots(); ++i)
        if (!IsEmptyTarget(draw.RenderTargets[i])) Graphics_SetRenderTarget(i, -1, 0, 0);
    Graphics_EnableFog(0);
    Graphics_ShadowMap_UpdateMatrices(shadowMap);
}

namespace {

void RestoreTargets(const SHADOWMAP_SAVED_STATE& saved) {
    // The screen the set-up interrupted may be gone: the back screen then
    // takes its place, so that the map is never left as the draw screen.
    if (Graphics_SetRenderTarget(0, saved.Targets[0], saved.Surfaces[0], saved.Mips[0]) != 0)
        Graphics_SelectDrawScreen(GRAPHICS_SCREEN_BACK);
    for (int i = 1; i < RenderTargetSlots(); ++i) {
        if (IsEmptyTarget(saved.Targets[i]) && IsEmptyTarget(Draw().RenderTargets[i])) continue;
        Graphics_SetRenderTarget(i, saved.Targets[i], saved.Surfaces[i], saved.Mips[i]);
    }
}

void RestoreCamera(const SHADOWMAP_SAVED_STATE& saved) {
    GRAPHICS_TRANSFORM& t = Draw().Transform;
    t.ProjectionKind = saved.ProjectionKind;
    t.Near = saved.Near;
    t.Far = saved.Far;
    t.Aspect = saved.Aspect;
    t.FieldOfView = saved.FieldOfView;
    t.OrthoSize = saved.OrthoSize;
    t.CameraProjection = saved.CameraProjection;
    Graphics_SetViewMatrixD(&saved.View);
    Graphics_SetViewportMatrixD(&saved.Viewport);
    Graphics_ApplyProjectionMatrixD(&saved.Projection);
}

}  // namespace

int Graphics_ShadowMap_EndSetupOf(SHADOWMAP_HANDLE* shadowMap, bool blur) {
    DRAW_SETTINGS& draw = Draw();
    const int handle = draw.ShadowMapSetupHandle;
    draw.ShadowMapSetupActive = 0;
    draw.ShadowMapSetupHandle = 0;
    // Cleared with the words: a later deletion of this map must not end
    // another map's set-up.
    shadowMap->SavedState = 0;
    const SHADOWMAP_SAVED_STATE& saved = shadowMap->Saved;
    RestoreTargets(saved);
    Mask_EnableMasking(saved.Masking);
    Graphics_EnableFog(saved.FogEnable);
    RestoreCamera(saved);
    if (blur && shadowMap->BlurStrength > 0) Filter_ApplyGauss(handle, BLUR_PIXEL_WIDTH, shadowMap->BlurStrength);
    return 0;
}

int Graphics_ShadowMap_EndSetup() {
    DRAW_SETTINGS& draw = Draw();
    if (!draw.ShadowMapSetupActive) return -1;
    SHADOWMAP_HANDLE* shadowMap = Graphics_GetShadowMapEntry(draw.ShadowMapSetupHandle, nullptr);
    if (shadowMap == nullptr) {
        draw.ShadowMapSetupActive = 0;
        draw.ShadowMapSetupHandle = 0;
        return -1;
    }
    if (!shadowMap->SavedState) return -1;
    return Graphics_ShadowMap_EndSetupOf(shadowMap, true);
}

}  // namespace Tovix
