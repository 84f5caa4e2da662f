// Direct3D 11 draw area and projection: the viewport covers the draw area,
// and one function decides what the vertex shaders' projection holds, the
// 2D projection while 2D drawing is in force and the camera's otherwise.
#include "TvD3D11Pipeline.h"
#include "TvD3D11Shared.h"
#include "TvMath.h"

namespace Tovix {

namespace {

using D3D11Shared::NoContext;

bool AreaIsEmpty(const int32_t* area) { return area[2] <= area[0] || area[3] <= area[1]; }

// Draw-screen pixels to the clip space of the viewport in force: its edges
// go to -1 and 1, so a quad from x to x + w covers pixels x to x + w - 1.
// This is the inverse of the front end's draw-area viewport, built here in
// single precision from the viewport the draw area last set: the front end's
// copy comes out of a general inverse in double and lands a unit in the last
// place away for about a quarter of the areas with an offset, and the 2D
// draws have always been placed by this exact matrix. The viewport, not the
// front end's area, because a part draw narrows the area for a moment
// without setting it, and the viewport is what the device fits into.
Matrix4F DrawAreaAdjustment(const D3D11_VIEWPORT_& viewport) {
    Matrix4F adjustment = {};
    adjustment.m[0][0] = 2.0f / viewport.Width;
    adjustment.m[1][1] = -2.0f / viewport.Height;
    adjustment.m[2][2] = 1.0f;
    adjustment.m[3][0] = -1.0f - 2.0f * viewport.X / viewport.Width;
    adjustment.m[3][1] = 1.0f + 2.0f * viewport.Y / viewport.Height;
    adjustment.m[3][3] = 1.0f;
    return adjustment;
}

// 2D vertices arrive in draw-screen pixels; 3D ones through the camera,
// whose viewport matrix places its image in draw-screen pixels too.
Matrix4F DeviceProjection(const Matrix4F& adjustment) {
    const GRAPHICS_TRANSFORM& t = GraphicsState.Draw.Transform;
    Matrix4F projection;
    if (t.Applied2D) {
        Math_MultiplyMatrixF(&projection, &t.Projection2DF, &adjustment);
        return projection;
    }
    Matrix4F placed;
    Math_MultiplyMatrixF(&placed, &t.ProjectionF, &t.ViewportF);
    Math_MultiplyMatrixF(&projection, &placed, &adjustment);
    return projection;
}

}  // namespace

int Graphics_D3D11_RefreshDrawAreaMatrix() {
    if (NoContext()) return -1;
    const D3D11_VIEWPORT_& viewport = D3D11DeviceState.Viewport;
    // No draw area applied yet: there is nothing to fit into.
    if (!(viewport.Width > 0.0f) || !(viewport.Height > 0.0f)) return -1;
    if (!D3D11DrawSetting.Force) Graphics_D3D11_FlushBatch(-1, 0);
    return Graphics_D3D11_StateCache_SetProjectionMatrix(DeviceProjection(DrawAreaAdjustment(viewport)));
}

// The front end hands over its matrix, but the device's projection also
// holds the viewport and the draw area: it is rebuilt from all three.
int Graphics_D3D11_RefreshDrawAreaMatrix_PF(const Matrix4F*) { return Graphics_D3D11_RefreshDrawAreaMatrix(); }

int Graphics_D3D11_ApplyDrawArea_PF() {
    if (NoContext()) return -1;
    const int32_t* area = GraphicsState.Draw.DrawArea;
    if (AreaIsEmpty(area)) return -1;
    Graphics_D3D11_StateCache_SetViewportRect(float(area[0]), float(area[1]), float(area[2]), float(area[3]));
    const D3D11_VIEWPORT_& viewport = D3D11DeviceState.Viewport;
    Graphics_D3D11_RefreshDrawAreaMatrix();
    // The flag says the device holds the camera's projection, so only when
    // it does: claimed over the 2D one, the next 3D draw would skip sending
    // its own and be drawn through the screen's.
    GRAPHICS_TRANSFORM& t = GraphicsState.Draw.Transform;
    if (!t.Applied2D) t.ProjectionApplied = 1;
    return Graphics_D3D11_StateCache_SetDrawAreaMatrix(DrawAreaAdjustment(viewport));
}

}  // namespace Tovix
