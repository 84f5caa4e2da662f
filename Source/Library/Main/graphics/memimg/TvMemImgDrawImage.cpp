// Unscaled image drawing: the per-pixel walk and the run-table walk, both
// through the one pixel kernel.
#include <cstring>

#include "TvGraphics.h"
#include "TvMemImg.h"
#include "TvMemImgPixel.h"

namespace Tovix {

using namespace MemImgPixel;

namespace {

// The run table belongs to the store; it describes only the view it was
// built from, and only while nothing of that view is clipped away.
bool RunTableDescribes(const MEMIMG* source, int width, int height) {
    const MEMIMG_STORE* store = source->Store;
    // The clipped size must equal the view's full size, since a walk through the table consumes
    // codes for whole rows from the first pixel on and cannot start partway into a row.
    return store->RunTableValid == 1 && store->RunTable != nullptr &&
           store->RunTableViewPixels == source->Pixels && store->RunTableViewWidth == source->Width &&
           store->RunTableViewHeight == source->Height && width == source->Width && height == source->Height;
}

}  // namespace

void MemImg_DrawImage(MEMIMG* destination, const MEMIMG* source, int x, int y, int transparencyFlag,
                      const MEMIMG* blendImage) {
    if (!MemImg_IsValid(source) || !IsDrawTarget(destination)) return;
    const MEMIMG_STORE* store = source->Store;
    // Zero here turns off keying in the variant and also rules out the run table below.
    if (store->UseTransparency == 0) transparencyFlag = 0;
    if (store->Kind != destination->Store->Kind) return;
    if (blendImage != nullptr && !IsUsableBlendImage(blendImage, source)) return;

    int32_t clip[4];
    EffectiveClip(destination, clip);
    // The far edges are added in 64 bits and clamped, so an x near the int limit cannot wrap to
    // the left of the image.
    int32_t r[4] = {x, y, int32_t(ClampToInt(int64_t(x) + source->Width)),
                    int32_t(ClampToInt(int64_t(y) + source->Height))};
    Graphics_ClipRect(r, clip);
    const int width = r[2] - r[0], height = r[3] - r[1];
    if (width == 0 || height == 0) return;
    // How many source columns and rows the clip removed: drawn at x = -10 with a clip starting at
    // 0, r[0] is 0 and sx is 10.
    const int64_t sx = int64_t(r[0]) - x, sy = int64_t(r[1]) - y;

    const uint32_t p = ClampedParam();
    const int sourceKind = SourceKindOf(store);
    const int mode = EffectiveMode(MemImgDrawState.BlendMode, p, sourceKind == SOURCE_PALETTE);
    if (mode < 0) return;

    DrawJob job{};
    job.Source = source->Pixels + sx * BytesPerPixel(store) + sy * store->Pitch;
    job.SourcePitch = store->Pitch;
    if (blendImage != nullptr) {
        // No pixel size factor on sx, because a usable blend image holds one byte per pixel.
        job.Blend = blendImage->Pixels + sx + sy * blendImage->Store->Pitch;
        job.BlendPitch = blendImage->Store->Pitch;
    }
    job.Dest = destination->Pixels + ptrdiff_t(r[0]) * BytesPerPixel(destination->Store) +
               ptrdiff_t(r[1]) * destination->Store->Pitch;
    job.DestPitch = destination->Store->Pitch;
    job.Width = width;
    job.Height = height;

    PixelContext context = MakeContext(p);
    context.Palette = store->Palette;
    context.Key = store->TransparentColor;
    const int variant = ImageVariantIndex(store->Kind == 1 ? 32 : 16, BlendModeIndex(mode), sourceKind,
                                          blendImage != nullptr, IsTinted(), transparencyFlag != 0);
    // Only a flag of exactly 1 may use the table; other nonzero values still key, pixel by pixel.
    // Both walks share one variant index.
    if (transparencyFlag == 1 && RunTableDescribes(source, width, height)) {
        job.RunTable = store->RunTable;
        IMAGE_WALKS<RunTableWalk, true>[variant](context, job);
    } else {
        IMAGE_WALKS<RectWalk, true>[variant](context, job);
    }
}

}  // namespace Tovix
