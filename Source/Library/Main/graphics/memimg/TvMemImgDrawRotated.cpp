// Rotated and scaled image drawing: the destination box of the turned image
// is walked row by row, each pixel mapped back to the source in 14.18 fixed
// point, through the one pixel kernel.
#include <algorithm>
#include <cmath>

#include "TvBase.h"
#include "TvGraphics.h"
#include "TvMemImg.h"
#include "TvMemImgAffine.h"

namespace Tovix {

using namespace MemImgPixel;

const uint8_t* MemImgRotSourceRowTable[MEMIMG_ROTATED_MAX_ROWS];
const uint8_t* MemImgRotBlendRowTable[MEMIMG_ROTATED_MAX_ROWS];

namespace {

// Wider sources would not keep their u limit below 2^32.
constexpr int ROTATED_MAX_WIDTH = 16383;
// Beyond this a fixed-point value no longer fits the 64-bit arithmetic below
// with room to spare; such draws lie far outside any image anyway.
constexpr double FIXED_RANGE = 4.0e15;

bool Truncate(double value, int64_t* out) {
    if (!(std::fabs(value) < FIXED_RANGE)) return false;  // NaN and infinities too
    *out = int64_t(value);
    return true;
}

// Toward zero, as the corner and box coordinates round.
int64_t WholePixels(int64_t fixed) { return fixed / FIXED_ONE; }

struct RotatedGeometry {
    int32_t Box[4];  // left, top, right, bottom in destination pixels
    int64_t UStart, VStart, URowStep, VRowStep, UColumnStep, VColumnStep;
};

// Corners, box and inverse mapping; false when the draw cannot be placed.
bool PlaceRotated(const MEMIMG* destination, const MEMIMG* source, int centerX, int centerY, float angle,
                  float scaleX, float scaleY, RotatedGeometry* g) {
    float s1, c1, s2, c2;
    Math_SinCosF(-angle, &s1, &c1);
    const int32_t si = int32_t(s1 * 262144.0f), ci = int32_t(c1 * 262144.0f);
    Math_SinCosF(angle, &s2, &c2);
    const int32_t cf = int32_t(c2 * 262144.0f), sf = int32_t(s2 * 262144.0f);

    const int w = source->Width, h = source->Height;
    const float hw = float(w) * scaleX * 0.5f, hh = float(h) * scaleY * 0.5f;
    int64_t a, b, d, e;
    if (!Truncate(float(cf) * hw - float(sf) * hh, &a) || !Truncate(float(cf) * hh + float(sf) * hw, &b) ||
        !Truncate(float(cf) * hw + float(sf) * hh, &d) || !Truncate(float(cf) * hh - float(sf) * hw, &e))
        return false;
    const int64_t X = int64_t(centerX) * FIXED_ONE, Y = int64_t(centerY) * FIXED_ONE;
    // Top-left, top-right, bottom-left, bottom-right.
    const int64_t cornerX[4] = {X - a, X + d, X - d, X + a}, cornerY[4] = {Y - b, Y - e, Y + e, Y + b};
    int64_t minX = cornerX[0], maxX = cornerX[0], minY = cornerY[0], maxY = cornerY[0];
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, cornerX[i]);
        maxX = std::max(maxX, cornerX[i]);
        minY = std::min(minY, cornerY[i]);
        maxY = std::max(maxY, cornerY[i]);
    }
    int32_t* box = g->Box;
    box[0] = int32_t(ClampToInt(WholePixels(minX) - 2));
    box[1] = int32_t(ClampToInt(WholePixels(minY) - 2));
    box[2] = int32_t(ClampToInt(WholePixels(maxX) + 4));
    box[3] = int32_t(ClampToInt(WholePixels(maxY) + 4));
    int32_t clip[4];
    EffectiveClip(destination, clip);
    Graphics_ClipRect(box, clip);
    if (box[0] == box[2] || box[1] == box[3]) return false;

    // Each destination pixel samples at its own top-left corner.
    const int64_t dx = int64_t(box[0]) - centerX, dy0 = int64_t(box[1]) - centerY, dy1 = int64_t(box[3]) - centerY;
    const int64_t cu = int64_t(w >> 1) << FIXED_SHIFT, cv = int64_t(h >> 1) << FIXED_SHIFT;
    int64_t uStart, vStart, uEnd, vEnd, uColumn, vColumn;
    if (!Truncate(float(dx * ci - dy0 * si) / scaleX, &uStart) || !Truncate(float(dy0 * ci + dx * si) / scaleY, &vStart) ||
        !Truncate(float(dx * ci - dy1 * si) / scaleX, &uEnd) || !Truncate(float(dy1 * ci + dx * si) / scaleY, &vEnd) ||
        !Truncate(float(cf) / scaleX, &uColumn) || !Truncate(float(si) / scaleY, &vColumn))
        return false;
    const int64_t rows = int64_t(box[3]) - box[1];
    g->UStart = uStart + cu;
    g->VStart = vStart + cv;
    g->URowStep = (uEnd - uStart) / rows;
    g->VRowStep = (vEnd - vStart) / rows;
    g->UColumnStep = uColumn;
    g->VColumnStep = vColumn;
    return true;
}

}  // namespace

void MemImg_DrawRotated(MEMIMG* destination, const MEMIMG* source, int centerX, int centerY, float angle,
                        float scaleX, float scaleY, int transparencyFlag, int mirrorX, int mirrorY,
                        const MEMIMG* blendImage) {
    if (!MemImg_IsValid(source) || !IsDrawTarget(destination)) return;
    const MEMIMG_STORE* store = source->Store;
    if (store->UseTransparency == 0) transparencyFlag = 0;
    if (store->Kind != destination->Store->Kind) return;
    const int w = source->Width, h = source->Height;
    if (w <= 0 || h <= 0 || w > ROTATED_MAX_WIDTH || h > MEMIMG_ROTATED_MAX_ROWS) return;
    if (blendImage != nullptr && !IsUsableBlendImage(blendImage, source)) return;
    if (!std::isfinite(angle) || !std::isfinite(scaleX) || !std::isfinite(scaleY) || scaleX == 0.0f ||
        scaleY == 0.0f)
        return;

    const uint32_t p = ClampedParam();
    const int sourceKind = SourceKindOf(store);
    const int mode = EffectiveMode(MemImgDrawState.BlendMode, p, sourceKind == SOURCE_PALETTE);
    if (mode < 0) return;

    RotatedGeometry g;
    if (!PlaceRotated(destination, source, centerX, centerY, angle, scaleX, scaleY, &g)) return;

    for (int y = 0; y < h; ++y) MemImgRotSourceRowTable[y] = source->Pixels + ptrdiff_t(y) * store->Pitch;
    if (blendImage != nullptr)
        for (int y = 0; y < h; ++y)
            MemImgRotBlendRowTable[y] = blendImage->Pixels + ptrdiff_t(y) * blendImage->Store->Pitch;

    AffineSource texture{};
    texture.SourceRows = MemImgRotSourceRowTable;
    texture.BlendRows = MemImgRotBlendRowTable;
    texture.ULimit = int64_t(w) << FIXED_SHIFT;
    texture.VLimit = int64_t(h) << FIXED_SHIFT;

    // A mirrored axis reads position limit - 1 - u: the same pixels are
    // covered, each showing the opposite source column or row.
    const int64_t uSign = mirrorX != 0 ? -1 : 1, vSign = mirrorY != 0 ? -1 : 1;
    const int64_t uBase = mirrorX != 0 ? texture.ULimit - 1 : 0, vBase = mirrorY != 0 ? texture.VLimit - 1 : 0;

    PixelContext context = MakeContext(p);
    context.Palette = store->Palette;
    context.Key = store->TransparentColor;
    const int variant = ImageVariantIndex(store->Kind == 1 ? 32 : 16, BlendModeIndex(mode), sourceKind,
                                          blendImage != nullptr, IsTinted(), transparencyFlag != 0);
    const AffineFunction walk = AFFINE_SPANS<true>[variant];

    const ptrdiff_t pitch = destination->Store->Pitch;
    AffineSpan span{};
    span.Dest = destination->Pixels + ptrdiff_t(g.Box[1]) * pitch + ptrdiff_t(g.Box[0]) * BytesPerPixel(destination->Store);
    span.Count = int64_t(g.Box[2]) - g.Box[0];
    span.DU = uSign * g.UColumnStep;
    span.DV = vSign * g.VColumnStep;
    const int rows = g.Box[3] - g.Box[1];
    for (int k = 0; k < rows; ++k, span.Dest += pitch) {
        span.U = uBase + uSign * (g.UStart + k * g.URowStep);
        span.V = vBase + vSign * (g.VStart + k * g.VRowStep);
        walk(context, texture, span);
    }
}

}  // namespace Tovix
