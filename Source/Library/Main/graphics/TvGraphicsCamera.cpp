// The transforms of 3D drawing: world, view, viewport and projection with
// the camera they are built from, the combined world-to-screen matrices with
// the view frustum, and the light table. Every matrix is kept as doubles for
// the front end's arithmetic and as floats for the back ends.
#include <initializer_list>

#include "TvBase.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvGraphicsDrawInternal.h"
#include "TvLog.h"
#include "TvMemory.h"

namespace Tovix {

namespace {

// Each change to a stored matrix takes one path: flush the pending draw batch, store both
// precisions, rebuild the combined matrices and the frustum, then hand a float matrix to the
// device when hardware is in use. The camera methods build a matrix and end in those setters. The
// Applied flags record what the device already holds, so Graphics_BeginHardware3DDraw sends only
// what is out of date. Lights are heap records in a slot table, named by handles that carry a
// check id; creating and deleting mark the table changed, and Graphics_Light_ApplyToDevice later
// numbers and sends the enabled ones. All state lives in the shared GraphicsState.
GRAPHICS_TRANSFORM& Transform() { return GraphicsState.Draw.Transform; }

// tan(30 degrees) as a float: the default camera sees the plane z = 0 at
// its own scale with a field of view of 60 degrees.
constexpr float CAMERA_TAN_HALF_FOV = 0.57735026f;
constexpr double CAMERA_DEFAULT_FIELD_OF_VIEW = 1.0471975803375244;  // pi / 3 through a float
constexpr float CAMERA_NEAR_FACTOR = 0.1f;
constexpr float CAMERA_FAR_DISTANCE = 20000.0f;

// The types start at 1, so the 0 of a freshly zeroed record matches none of them and such a light
// stays off the device until its type is set.
constexpr int LIGHT_TYPE_POINT = 1;
constexpr int LIGHT_TYPE_SPOT = 2;
constexpr int LIGHT_TYPE_DIRECTIONAL = 3;
constexpr int FRUSTUM_PLANES = 6;
constexpr int BOX_CORNERS = 8;

Vector3D ToDouble(const Vector3F& v) { return Vector3D{double(v.x), double(v.y), double(v.z)}; }

// Invalidates the combined matrices and rebuilds them at once: world, view,
// projection and viewport all feed them.
void CombinedChanged() {
    // The flag has to be cleared first, since the rebuild returns at once while it is set.
    Transform().CombinedValid = 0;
    Graphics_RebuildCombinedMatrices();
}

// The order of the points decides which way the normal faces: it is (p1 - p0) x (p2 - p0), so
// swapping p1 and p2 turns the plane round and would reverse the sign test in
// Graphics_Camera_TestBoxInView.
void SetFrustumPlane(Plane4D* plane, const Vector3D& p0, const Vector3D& p1, const Vector3D& p2) {
    Vector3D a, b, normal;
    Math_VectorSubD(&a, &p1, &p0);
    Math_VectorSubD(&b, &p2, &p0);
    Math_VectorCrossD(&normal, &a, &b);
    Math_PlaneFromPointNormalD(plane, &p0, &normal);
}

// Width and height of the draw screen times the viewport size factor, in
// float precision.
void ViewportSize(double* width, double* height) {
    const DRAW_SETTINGS& draw = GraphicsState.Draw;
    *width = double(float(draw.DrawWidth) * draw.ViewportSizeFactor);
    *height = double(float(draw.DrawHeight) * draw.ViewportSizeFactor);
}

}  // namespace

// Puts the camera straight in front of the middle of the draw screen, far enough back that the
// plane z = 0 fills the view. The projection is rebuilt again after the near and far distances are
// stored, because the earlier rebuilds still use the old ones.
void Graphics_ResetCameraForDrawScreen() {
    GRAPHICS_TRANSFORM& t = Transform();
    const int width = GraphicsState.Draw.DrawWidth;
    const int height = GraphicsState.Draw.DrawHeight;
    t.Aspect = 1.0;
    Graphics_Camera_RebuildProjection();
    Matrix4F identity;
    Math_IdentityMatrixF(&identity);
    Graphics_SetWorldMatrixF(&identity);
    Graphics_Camera_SetScreenCenterD(double(width) * 0.5, double(height) * 0.5);

    // Half the height over tan(30 degrees): a height of 480 gives 240 / 0.57735 = about 415.7. The
    // halving is in integers, so a height of 481 gives the same distance, while centerY keeps its
    // half pixel.
    const float distance = float(height / 2) / CAMERA_TAN_HALF_FOV;
    const float centerX = float(width) * 0.5f;
    const float centerY = float(height) * 0.5f;
    Graphics_Camera_SetPosTargetUp(Vector3F{centerX, centerY, -distance}, Vector3F{centerX, centerY, -distance + 1.0f},
                                   Vector3F{0.0f, 1.0f, 0.0f});
    t.ProjectionKind = GRAPHICS_PROJECTION_PERSPECTIVE;
    t.FieldOfView = CAMERA_DEFAULT_FIELD_OF_VIEW;
    Graphics_Camera_RebuildProjection();
    // Both planes are measured from the camera: at a distance of 415.7 the near plane lies at
    // about 41.6 and the far plane at about 20415.7, which is 20000 behind z = 0.
    const float nearZ = distance * CAMERA_NEAR_FACTOR;
    const float farZ = distance + CAMERA_FAR_DISTANCE;
    t.Near = double(nearZ);
    t.Far = double(farZ);
    Graphics_Camera_RebuildProjection();
}

int Graphics_SetWorldMatrixD(const Matrix4D* matrix) {
    GRAPHICS_TRANSFORM& t = Transform();
    // The flush comes before the matrix is overwritten, so that draws already gathered go out
    // under the matrix they were issued with. The other setters keep the same order.
    Graphics_FlushDrawBatch();
    t.World = *matrix;
    Math_MatrixDoubleToFloat(&t.WorldF, &t.World);
    CombinedChanged();
    if (GraphicsState.HardwareInUse) {
        Graphics_Hw_SetWorldMatrix(&t.WorldF);
        // The device now holds the stored matrix, so Graphics_BeginHardware3DDraw need not send it
        // again.
        t.WorldApplied = 1;
    }
    return 0;
}

int Graphics_SetWorldMatrixF(const Matrix4F* matrix) {
    GRAPHICS_TRANSFORM& t = Transform();
    Graphics_FlushDrawBatch();
    t.WorldF = *matrix;
    Math_MatrixFloatToDouble(&t.World, &t.WorldF);
    CombinedChanged();
    if (GraphicsState.HardwareInUse) {
        Graphics_Hw_SetWorldMatrix(&t.WorldF);
        t.WorldApplied = 1;
    }
    return 0;
}

int Graphics_SetViewMatrixD(const Matrix4D* matrix) {
    GRAPHICS_TRANSFORM& t = Transform();
    Graphics_FlushDrawBatch();
    t.View = *matrix;
    Math_MatrixDoubleToFloat(&t.ViewF, &t.View);
    CombinedChanged();
    if (GraphicsState.HardwareInUse) {
        Graphics_Hw_SetViewMatrix(&t.ViewF);
        t.ViewApplied = 1;
    }
    return 0;
}

int Graphics_SetViewMatrixF(const Matrix4F* matrix) {
    GRAPHICS_TRANSFORM& t = Transform();
    Graphics_FlushDrawBatch();
    t.ViewF = *matrix;
    Math_MatrixFloatToDouble(&t.View, &t.ViewF);
    CombinedChanged();
    if (GraphicsState.HardwareInUse) {
        Graphics_Hw_SetViewMatrix(&t.ViewF);
        t.ViewApplied = 1;
    }
    return 0;
}

int Graphics_SetViewportMatrixD(const Matrix4D* matrix) {
    GRAPHICS_TRANSFORM& t = Transform();
    Graphics_FlushDrawBatch();
    t.Viewport = *matrix;
    Math_MatrixDoubleToFloat(&t.ViewportF, &t.Viewport);
    CombinedChanged();
    // The device projection holds the viewport.
    if (GraphicsState.HardwareInUse) Graphics_Hw_SetProjectionMatrix(&t.ProjectionF);
    return 0;
}

// Sets the projection in use without touching CameraProjection, so a matrix given here directly
// lasts only until the next Graphics_Camera_RebuildProjection, which puts the camera's own back.
int Graphics_ApplyProjectionMatrixD(const Matrix4D* matrix) {
    GRAPHICS_TRANSFORM& t = Transform();
    Graphics_FlushDrawBatch();
    t.Projection = *matrix;
    Math_MatrixDoubleToFloat(&t.ProjectionF, &t.Projection);
    CombinedChanged();
    if (GraphicsState.HardwareInUse) {
        Graphics_FlushDrawBatch();
        // The device projection is now the 3D one, so whatever 2D drawing had set up no longer
        // counts as applied.
        t.Applied2D = 0;
        t.ProjectionApplied = 1;
        Graphics_Hw_SetProjectionMatrix(&t.ProjectionF);
    }
    return 0;
}

// Switches the camera to the user kind, for which the rebuild runs no builder and passes the
// matrix on as given, with no aspect correction. Later changes of screen size therefore leave it
// alone.
int Graphics_Camera_SetProjectionMatrixD(const Matrix4D* matrix) {
    GRAPHICS_TRANSFORM& t = Transform();
    t.ProjectionKind = GRAPHICS_PROJECTION_USER;
    t.CameraProjection = *matrix;
    return Graphics_Camera_RebuildProjection();
}

// Derives the projection from the stored kind, field of view or ortho size, near, far and aspect.
// Changing one of those fields has no effect until this is called.
int Graphics_Camera_RebuildProjection() {
    GRAPHICS_TRANSFORM& t = Transform();
    const DRAW_SETTINGS& draw = GraphicsState.Draw;
    double aspect = 1.0;
    if (t.ProjectionKind != GRAPHICS_PROJECTION_USER) {
        // A draw screen without a size has no shape of its own to follow.
        const double screenShape =
            draw.DrawWidth > 0 ? double(draw.DrawHeight) / double(draw.DrawWidth) : 1.0;
        // The shape is height over width: a 640 x 480 screen gives 0.75, which an Aspect of 1.0
        // leaves unchanged.
        aspect = screenShape * t.Aspect;
    }
    // A builder that refuses leaves the camera projection as it was.
    if (t.ProjectionKind == GRAPHICS_PROJECTION_PERSPECTIVE)
        Math_PerspectiveFovMatrixD(&t.CameraProjection, t.FieldOfView, t.Near, t.Far, aspect);
    else if (t.ProjectionKind == GRAPHICS_PROJECTION_ORTHOGRAPHIC)
        Math_OrthoMatrixD(&t.CameraProjection, t.OrthoSize, t.Near, t.Far, aspect);
    const Matrix4D projection = t.CameraProjection;
    return Graphics_ApplyProjectionMatrixD(&projection);
}

int Graphics_Camera_SetPosTargetUp(Vector3F position, Vector3F target, Vector3F up) {
    return Graphics_Camera_SetPosTargetUpD(ToDouble(position), ToDouble(target), ToDouble(up));
}

// The target must differ from the position and up must not be parallel to the viewing direction,
// or the cross products come out as zero vectors and leave no up direction to build the view from.
int Graphics_Camera_SetPosTargetUpD(Vector3D position, Vector3D target, Vector3D up) {
    // The up vector is made square to the viewing direction first.
    Vector3D direction, side, squareUp;
    // With direction (0, 0, 1) and up (0, 1, 1), side is (-1, 0, 0) and squareUp is (0, 1, 0): the
    // part of up that leaned along the view is gone.
    Math_VectorSubD(&direction, &target, &position);
    Math_VectorCrossD(&side, &direction, &up);
    Math_VectorCrossD(&squareUp, &side, &direction);
    Math_NormalizeVectorD(&squareUp, &squareUp);
    Matrix4D view;
    Math_LookAtMatrixD(&view, &position, &target, &squareUp);
    return Graphics_SetViewMatrixD(&view);
}

// Moves the point of the screen the camera looks through by replacing only the viewport matrix;
// view and projection stay as they are.
int Graphics_Camera_SetScreenCenterD(double x, double y) {
    double width = 0.0, height = 0.0;
    ViewportSize(&width, &height);
    Matrix4D viewport;
    Math_ViewportMatrixD(&viewport, x, y, width, height);
    return Graphics_SetViewportMatrixD(&viewport);
}

// The argument is ignored. Area and camera both follow the current DrawWidth and DrawHeight, so
// these must already describe the new target.
int Graphics_ResetAreaAndCameraForTarget(int) {
    Graphics_SetClipArea(0, 0, GraphicsState.Draw.DrawWidth, GraphicsState.Draw.DrawHeight);
    Graphics_ResetCameraForDrawScreen();
    return 0;
}

// Does nothing while CombinedValid is set; code that changes a source matrix must clear that flag
// first, as CombinedChanged does.
int Graphics_RebuildCombinedMatrices() {
    GRAPHICS_TRANSFORM& t = Transform();
    if (t.CombinedValid) return 0;
    // The products run left to right in the order a point passes through them: world, view,
    // projection, viewport. WorldToScreen thus takes in coordinates from before the world matrix.
    Math_MultiplyMatrixD(&t.WorldView, &t.World, &t.View);
    Math_MultiplyMatrixD(&t.ViewProjectionViewport, &t.View, &t.Projection);
    Math_MultiplyMatrixD(&t.ViewProjectionViewport, &t.ViewProjectionViewport, &t.Viewport);
    Math_MultiplyMatrixD(&t.WorldToScreen, &t.World, &t.ViewProjectionViewport);
    Math_MatrixDoubleToFloat(&t.WorldToScreenF, &t.WorldToScreen);
    // This must be cleared before the corners are computed below, or
    // Graphics_Camera_ScreenToWorldPosD would unproject them with the inverse of the previous
    // matrices.
    t.ScreenToWorldValid = 0;
    t.CombinedValid = 1;

    // An empty draw area has no frustum. With all planes zero every distance is 0, which is not
    // negative, so Graphics_Camera_TestBoxInView finds no corner outside and returns 0.
    if (GraphicsState.Draw.DrawAreaEmpty) {
        for (Vector3D& corner : t.FrustumCorners) corner = Vector3D{0.0, 0.0, 0.0};
        for (Plane4D& plane : t.FrustumPlanes) plane = Plane4D{0.0, 0.0, 0.0, 0.0};
        return 0;
    }
    const float* area = GraphicsState.Draw.DrawAreaF;
    const double left = area[0], top = area[1], right = area[2], bottom = area[3];
    // Bit 0 of the index picks right over left, bit 1 bottom over top and bit 2 depth 1 over depth
    // 0: corner 5 is right, top, far. The plane list below relies on this numbering.
    const Vector3D screenCorners[8] = {{left, top, 0.0},  {right, top, 0.0},  {left, bottom, 0.0},
                                       {right, bottom, 0.0}, {left, top, 1.0},  {right, top, 1.0},
                                       {left, bottom, 1.0}, {right, bottom, 1.0}};
    Vector3D* c = t.FrustumCorners;
    // The inverse undoes the world matrix too, so corners and planes lie in the space of
    // untransformed vertices and change with each new world matrix.
    for (int i = 0; i < 8; ++i) Graphics_Camera_ScreenToWorldPosD(&c[i], screenCorners[i]);
    SetFrustumPlane(&t.FrustumPlanes[0], c[0], c[4], c[2]);  // left
    SetFrustumPlane(&t.FrustumPlanes[1], c[1], c[3], c[5]);  // right
    SetFrustumPlane(&t.FrustumPlanes[2], c[2], c[6], c[3]);  // bottom
    SetFrustumPlane(&t.FrustumPlanes[3], c[0], c[1], c[4]);  // top
    SetFrustumPlane(&t.FrustumPlanes[4], c[0], c[2], c[1]);  // near
    SetFrustumPlane(&t.FrustumPlanes[5], c[4], c[5], c[6]);  // far
    return 0;
}

// Inverts WorldToScreen on first use and keeps the result until the combined matrices are rebuilt.
// Screen z runs from 0 at the near plane to 1 at the far plane.
Vector3D* Graphics_Camera_ScreenToWorldPosD(Vector3D* out, Vector3D screen) {
    GRAPHICS_TRANSFORM& t = Transform();
    if (!t.ScreenToWorldValid) {
        if (Math_InverseMatrixD(&t.ScreenToWorld, &t.WorldToScreen) != 0) {
            *out = Vector3D{-1.0, -1.0, -1.0};
            // ScreenToWorldValid stays clear when there is no inverse, so the next call tries
            // again.
            return out;
        }
        Math_MatrixDoubleToFloat(&t.ScreenToWorldF, &t.ScreenToWorld);
        t.ScreenToWorldValid = 1;
    }
    Vector3D world;
    double w = 0.0;
    // The inverse of a perspective transform leaves w different from 1, and dividing by it gives
    // the actual point.
    Math_TransformVector4D(&world, &w, &screen, 1.0, &t.ScreenToWorld);
    *out = Vector3D{world.x / w, world.y / w, world.z / w};
    return out;
}

// The point goes through the stored world matrix as well, so it is given in the coordinates that
// matrix takes in.
Vector3D* Graphics_Camera_WorldToScreenPosD(Vector3D* out, Vector3D world) {
    Vector3D screen;
    double w = 0.0;
    Math_TransformVector4D(&screen, &w, &world, 1.0, &Transform().WorldToScreen);
    *out = Vector3D{screen.x / w, screen.y / w, screen.z / w};
    return out;
}

// Returns 1 when the box is surely out of view and 0 otherwise. The eight corners must be in the
// coordinates the world matrix takes in, since the frustum planes are in that space.
int Graphics_Camera_TestBoxInView(const Vector3F* corners) {
    const Plane4D* planes = Transform().FrustumPlanes;
    // The planes' normals point into the frustum: a point is outside a
    // plane where its distance is negative.
    unsigned outsideOfAll = (1u << FRUSTUM_PLANES) - 1;
    for (int i = 0; i < BOX_CORNERS; ++i) {
        const Vector3F& p = corners[i];
        unsigned outside = 0;
        for (int k = 0; k < FRUSTUM_PLANES; ++k) {
            const Plane4D& plane = planes[k];
            if (plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d < 0.0) outside |= 1u << k;
        }
        // One corner inside all six planes settles it: the box is at least partly in view.
        if (outside == 0) return 0;
        // Keeps only the planes that every corner so far lies outside of. Corners with masks
        // 000001 and 000101 leave 000001, so the box can be rejected; 000001 and 000010 leave 0,
        // and the box counts as visible although neither corner is inside, because it may span the
        // view.
        outsideOfAll &= outside;
    }
    return outsideOfAll != 0 ? 1 : 0;
}

// Brings the device up to date before a 3D draw. A nonzero keepWorld leaves in place a world
// matrix set by Graphics_SetWorldMatrixRaw.
void Graphics_BeginHardware3DDraw(int keepWorld) {
    GRAPHICS_TRANSFORM& t = Transform();
    if (!GraphicsState.HardwareInUse || t.Applied3D) return;
    if (!t.WorldApplied && keepWorld == 0) {
        Graphics_Hw_ApplyWorldMatrix(&t.WorldF);
        t.WorldApplied = 1;
    }
    if (!t.ViewApplied) {
        Graphics_Hw_ApplyViewMatrix(&t.ViewF);
        t.ViewApplied = 1;
    }
    if (!t.ProjectionApplied) {
        // Pending draws still rely on the projection the device has now, so they go out before it
        // is replaced.
        Graphics_FlushDrawBatch();
        t.Applied2D = 0;
        t.ProjectionApplied = 1;
        Graphics_Hw_SetProjectionMatrix(&t.ProjectionF);
    }
    if (!t.TextureTransformApplied) {
        Graphics_Hw_SetTextureTransform(t.TextureTransformUse, &t.TextureTransformF, -1);
        t.TextureTransformApplied = 1;
    }
    // With keepWorld the stored world matrix may still be unsent; Applied3D then stays 0, so a
    // later call without keepWorld gets past the early return and restores it.
    t.Applied3D = t.WorldApplied == 1 ? 1 : 0;
}

// Hands a matrix to the device without storing it: World, the combined matrices and the frustum
// keep their values. Clearing the flags makes the next Graphics_BeginHardware3DDraw with keepWorld
// 0 send the stored matrix again.
int Graphics_SetWorldMatrixRaw(const Matrix4F* matrix) {
    Graphics_Hw_ApplyWorldMatrix(matrix);
    Transform().WorldApplied = 0;
    Transform().Applied3D = 0;
    return 0;
}

int Graphics_SetTextureTransformRaw(int use, const Matrix4F* matrix, int stage) {
    Graphics_Hw_SetTextureTransform(use, matrix, stage);
    Transform().TextureTransformApplied = 0;
    Transform().Applied3D = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// Lights.

namespace {

// Turns a handle into its record, or null if it is negative, of another type, out of range, or
// names an empty slot. The check id catches a handle whose light was deleted and whose slot has
// since been reused.
LIGHT_RECORD* ResolveLight(int light) {
    if (light < 0) return nullptr;
    const uint32_t handle = uint32_t(light);
    if ((handle & HANDLE_TYPE_FIELD) >> HANDLE_TYPE_SHIFT != uint32_t(HANDLE_TYPE_LIGHT)) return nullptr;
    const uint32_t slot = handle & HANDLE_INDEX_FIELD;
    if (slot >= uint32_t(GRAPHICS_LIGHT_SLOTS)) return nullptr;
    LIGHT_RECORD* record = GraphicsState.Lights.Slots[slot];
    if (record == nullptr) return nullptr;
    if (uint32_t(record->CheckId) != (handle & HANDLE_CHECK_FIELD) >> HANDLE_CHECK_SHIFT) return nullptr;
    return record;
}

// Appends while there is room above UsedRange and looks for holes only once the range reaches the
// end: with slots 0 and 2 taken and UsedRange 3, the next light goes to slot 3, not 1.
int FindLightSlot() {
    LIGHT_TABLE& lights = GraphicsState.Lights;
    if (lights.UsedRange < GRAPHICS_LIGHT_SLOTS) return lights.UsedRange;
    for (int slot = 0; slot < GRAPHICS_LIGHT_SLOTS; ++slot)
        if (lights.Slots[slot] == nullptr) return slot;
    return -1;
}

void FillLightDefaults(LIGHT_DESC* desc) {
    for (int i = 0; i < 4; ++i) {
        desc->Diffuse[i] = 1.0f;
        desc->Specular[i] = 1.0f;
        desc->Ambient[i] = 0.33f;
    }
    desc->Range = 2000.0f;
    desc->Falloff = 1.0f;
    desc->Attenuation0 = 0.1f;
    desc->Attenuation1 = 0.0f;
    desc->Attenuation2 = 0.0f;
    desc->Theta = 2.0f;
    desc->Phi = 2.0f;
}

void MarkLightsChanged() {
    GraphicsState.Lights.Changed = 1;
    GraphicsState.StateChanged = 1;
}

// The slot must hold a record, as Count drops without a check. UsedRange stays one past the
// highest taken slot: with slots 0 and 3 taken, freeing 3 brings it from 4 down to 1.
void FreeLight(int slot) {
    LIGHT_TABLE& lights = GraphicsState.Lights;
    lights.Count -= 1;
    Memory_Free(lights.Slots[slot]);
    lights.Slots[slot] = nullptr;
    if (slot == lights.UsedRange - 1) {
        while (lights.UsedRange > 0 && lights.Slots[lights.UsedRange - 1] == nullptr) lights.UsedRange -= 1;
    }
    MarkLightsChanged();
}

}  // namespace

int Graphics_Light_Allocate() {
    LIGHT_TABLE& lights = GraphicsState.Lights;
    const int slot = FindLightSlot();
    if (slot < 0) {
        Log_AddTextUTF16(u"ライトの数が多すぎます");
        return -1;
    }
    auto* record = static_cast<LIGHT_RECORD*>(Memory_AllocZeroed(sizeof(LIGHT_RECORD), __FILE__, __LINE__));
    if (record == nullptr) {
        Log_AddTextUTF16(u"ライト用のメモリの確保に失敗しました");
        return -1;
    }
    FillLightDefaults(&record->Desc);
    record->DeviceIndex = -1;
    record->CheckId = lights.NextCheckId;
    // Ids run from 0 to HANDLE_CHECK_VALUES - 1 and then start over, which keeps them within their
    // field of the handle.
    lights.NextCheckId = lights.NextCheckId >= HANDLE_CHECK_VALUES - 1 ? 0 : lights.NextCheckId + 1;
    record->Handle = int32_t(uint32_t(slot) | uint32_t(record->CheckId) << HANDLE_CHECK_SHIFT |
                             uint32_t(HANDLE_TYPE_LIGHT) << HANDLE_TYPE_SHIFT);
    lights.Slots[slot] = record;
    lights.Count += 1;
    if (slot == lights.UsedRange) lights.UsedRange += 1;
    record->Enabled = 1;
    record->Changed = 1;
    MarkLightsChanged();
    return record->Handle;
}

int Graphics_Light_CreateDirectional(Vector3F direction) {
    // A direction of no length has nothing to point a light along.
    const float length = Math_SqrtF(Math_VectorDotF(&direction, &direction));
    // Written as a negated comparison so that a NaN length is refused along with zero.
    if (!(length > 0.0f)) return -1;
    const int light = Graphics_Light_Allocate();
    // A failed allocation returns -1, which ResolveLight turns into null, so one test covers it.
    LIGHT_RECORD* record = ResolveLight(light);
    if (record == nullptr) return -1;
    record->Desc.Type = LIGHT_TYPE_DIRECTIONAL;
    // Stored at unit length: (0, -3, 4) has length 5 and becomes (0, -0.6, 0.8). The record is
    // still marked changed from its allocation, so these values are sent with the next apply.
    record->Desc.Direction[0] = direction.x / length;
    record->Desc.Direction[1] = direction.y / length;
    record->Desc.Direction[2] = direction.z / length;
    return light;
}

int Graphics_Light_Delete(int light) {
    if (ResolveLight(light) == nullptr) return -1;
    FreeLight(int(uint32_t(light) & HANDLE_INDEX_FIELD));
    return 0;
}

int Graphics_Light_DeleteAll() {
    LIGHT_TABLE& lights = GraphicsState.Lights;
    // Runs downwards because FreeLight can shrink UsedRange on the way; the default light is
    // passed over.
    for (int slot = lights.UsedRange - 1; slot >= 0; --slot) {
        const LIGHT_RECORD* record = lights.Slots[slot];
        if (record != nullptr && record->Handle != lights.DefaultLight) FreeLight(slot);
    }
    return 0;
}

// The end of the graphics forgets the lights with the device that knew
// them, the default light too: the next start's device has none switched
// on, and its new default light is the only one counted.
int Graphics_Light_Terminate() {
    LIGHT_TABLE& lights = GraphicsState.Lights;
    for (int slot = lights.UsedRange - 1; slot >= 0; --slot) {
        if (lights.Slots[slot] != nullptr) FreeLight(slot);
    }
    // The check ids go on, so that a handle kept from the last run stays
    // refused rather than naming a light of the next one.
    const int32_t nextCheckId = lights.NextCheckId;
    lights = LIGHT_TABLE{};
    lights.NextCheckId = nextCheckId;
    lights.HighestDeviceLight = -1;
    lights.DefaultLight = -1;
    return 0;
}

int Graphics_Light_ApplyToDevice() {
    LIGHT_TABLE& lights = GraphicsState.Lights;
    const GRAPHICS_TRANSFORM& t = Transform();
    // Sent before the early return, so the lighting switch reaches the device even when no light
    // has changed.
    Graphics_Hw_SetLightingEnable(t.LightingDisabled == 0 ? 1 : 0);
    if (!lights.Changed && !lights.ResendAll) return 0;
    const int keptHighest = lights.HighestDeviceLight;
    lights.DeviceLightCount = 0;
    lights.HighestDeviceLight = -1;
    // Directional lights take the first device indices, then spots, then
    // points; a light is sent again only when its index or settings changed.
    for (const int type : {LIGHT_TYPE_DIRECTIONAL, LIGHT_TYPE_SPOT, LIGHT_TYPE_POINT}) {
        for (int slot = 0; slot < lights.UsedRange; ++slot) {
            LIGHT_RECORD* record = lights.Slots[slot];
            if (record == nullptr || !record->Enabled || record->Desc.Type != type) continue;
            const int n = lights.DeviceLightCount;
            // Slots are listed only up to GRAPHICS_DEVICE_LIGHTS, while the count and the index go
            // on past that.
            if (n < GRAPHICS_DEVICE_LIGHTS) lights.EnabledOrder[n] = slot;
            if (record->DeviceIndex != n || record->Changed || lights.ResendAll) {
                record->DeviceIndex = n;
                record->Changed = 0;
                Graphics_Hw_SetLightParams(n, &record->Desc);
                Graphics_Hw_SetLightEnable(n, 1);
            }
            lights.HighestDeviceLight = n;
            lights.DeviceLightCount = n + 1;
        }
    }
    // Switches off the indices left over from the last apply. If three lights held 0 to 2 and the
    // first is deleted, the other two move to 0 and 1 and are sent again, and index 2 is turned
    // off here.
    for (int i = lights.HighestDeviceLight + 1; i <= keptHighest; ++i) Graphics_Hw_SetLightEnable(i, 0);
    lights.Changed = 0;
    lights.ResendAll = 0;
    GraphicsState.StateChanged = 1;
    Graphics_Hw_SetLightingEnable(t.LightingDisabled == 0 ? 1 : 0);
    Graphics_Hw_UpdateShadowMapConstants();
    return 0;
}

// The switch is stored inverted, so a zeroed state means lighting is on.
int Graphics_SetLightingEnable(int flag) {
    Transform().LightingDisabled = flag == 0 ? 1 : 0;
    Graphics_Hw_SetLightingEnable(flag);
    MarkLightsChanged();
    return 0;
}

}  // namespace Tovix
