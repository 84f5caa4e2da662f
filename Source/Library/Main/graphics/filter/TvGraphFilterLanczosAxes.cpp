// Lanczos-3 on Direct3D 9, drawn as two passes of six taps. The kernel is
// one kernel per axis multiplied, so resampling the rows first and the
// columns of that result next gives the 6 x 6 filter; the rows go into a
// float work texture so that the lobes' overshoot and the first pass's
// fractions reach the second pass as they are, as in one pass.
#include <algorithm>

#include "TvGraphFilterHwPass.h"
#include "TvGraphicsBackend.h"

namespace Tovix {

namespace {

// The second pass reads three rows above and below the source rectangle
// (taps -2 to +3 of the nearest texel), within the texture.
constexpr int ROWS_AROUND = 3;
// Direct3D 9 puts pixel centres half a pixel off the corners.
constexpr float D3D9_CORNER_SHIFT = -0.5f;
constexpr float NO_LIMIT = 1.0f;
// More than the lobes can add to a colour in 0-1.
constexpr float OVERSHOOT_ROOM = 1.0f;
constexpr int WORK_FLOAT_BITS = 16;
constexpr int WORK_BYTE_BITS = 8;

// A work texture of at least width x height that is neither end of the
// pass: float channels, else bytes where the device has no float target.
int AxisWorkTexture(const FILTER_INFO* info, int width, int height) {
    for (int floatFlag : {1, 0})
        for (int slot = 0; slot < FILTER_WORK_SLOT_COUNT; ++slot) {
            const int work = Filter_D3D9_GetWorkTexture(floatFlag, floatFlag ? WORK_FLOAT_BITS : WORK_BYTE_BITS, width,
                                                        height, slot);
            if (work < 0) break;
            if (work != info->PassSource && work != info->PassTarget) return work;
        }
    return -1;
}

FILTER_PASS_DESC AxisPassDesc(const FILTER_AXIS_PASS& axis, FILTER_TAP_VERTEX* taps) {
    FILTER_PASS_DESC pass{};
    pass.Family = FILTER_SHADER_LANCZOS3;
    pass.Divisor = 1;
    pass.Slot1Graph = -1;
    pass.Slot2Graph = -1;
    pass.Taps = taps;
    Filter_BuildAxisPass(&axis, taps, &pass.Constants);
    return pass;
}

// One pass from `source` into `target`, the info's ends lent for it.
int RunAxis(FILTER_INFO* info, const FILTER_AXIS_PASS& axis, int source, int target, FILTER_PASS_RUNNER run) {
    FILTER_TAP_VERTEX taps[4];
    const FILTER_PASS_DESC pass = AxisPassDesc(axis, taps);
    const int keptSource = info->PassSource, keptTarget = info->PassTarget;
    info->PassSource = source;
    info->PassTarget = target;
    const int result = run(info, &pass);
    info->PassSource = keptSource;
    info->PassTarget = keptTarget;
    return result;
}

}  // namespace

void Filter_BuildAxisPass(const FILTER_AXIS_PASS* pass, FILTER_TAP_VERTEX* taps, FILTER_CONSTANTS* constants) {
    const float tw = float(pass->TextureWidth), th = float(pass->TextureHeight);
    const int along = pass->Vertical ? 1 : 0;
    for (int corner = 0; corner < 4; ++corner) {
        FILTER_TAP_VERTEX& v = taps[corner];
        v = FILTER_TAP_VERTEX{};
        const int right = corner & 1, bottom = corner >> 1;
        v.X = float(pass->Target[right ? 2 : 0]) + D3D9_CORNER_SHIFT;
        v.Y = float(pass->Target[bottom ? 3 : 1]) + D3D9_CORNER_SHIFT;
        v.Rhw = 1.0f;
        v.Color = 0xFFFFFFFFu;
        const float x = float(pass->Source[right ? 2 : 0]), y = float(pass->Source[bottom ? 3 : 1]);
        v.Uv[0][0] = x / tw;
        v.Uv[0][1] = y / th;
        // The texel position along the axis less half a texel: its whole
        // part is the texel before the sample point, its fraction the
        // distance past that texel's centre.
        v.Uv[1][0] = v.Uv[1][1] = (along ? y : x) - FILTER_PIXEL_CENTRE;
    }
    const float size = along ? th : tw;
    const float limit = (float(pass->Usable) - FILTER_PIXEL_CENTRE) / size;
    // The rows keep what lies past 0 and 1 for the columns, which clamp.
    const float low = along ? 0.0f : -OVERSHOOT_ROOM, high = along ? 1.0f : 1.0f + OVERSHOOT_ROOM;
    const float values[8] = {along ? 0.0f : 1.0f / tw, along ? 1.0f / th : 0.0f, 0.0f, 0.0f,
                             along ? NO_LIMIT : limit,  along ? limit : NO_LIMIT, low,  high};
    constants->Count = 0;
    for (float value : values) constants->Values[constants->Count++] = value;
}

int Filter_AxisWorkRows(const FILTER_SCALE_AREA* area) {
    const int top = std::max(0, area->Source[1] - ROWS_AROUND);
    return std::min(area->TextureHeight, area->Source[3] + ROWS_AROUND) - top;
}

void Filter_PlanAxisPasses(const FILTER_SCALE_AREA* area, int workWidth, int workHeight, FILTER_AXIS_PASS* across,
                           FILTER_AXIS_PASS* down) {
    const int32_t* source = area->Source;
    const int top = std::max(0, source[1] - ROWS_AROUND), rows = Filter_AxisWorkRows(area);
    *across = FILTER_AXIS_PASS{0,
                               {0, 0, area->Width, rows},
                               {source[0], top, source[2], top + rows},
                               area->TextureWidth,
                               area->TextureHeight,
                               area->TextureWidth};
    *down = FILTER_AXIS_PASS{1,
                             {area->DestX, area->DestY, area->DestX + area->Width, area->DestY + area->Height},
                             {0, source[1] - top, area->Width, source[3] - top},
                             workWidth,
                             workHeight,
                             rows};
}

int Filter_Lanczos3ByAxes(FILTER_INFO* info, int width, int height, FILTER_PASS_RUNNER run) {
    FILTER_SCALE_AREA area{info->DestX, info->DestY, width, height,
                           {info->SourceX1, info->SourceY1, info->SourceX2, info->SourceY2}, 0, 0};
    if (width <= 0 || height <= 0 || !Filter_GraphTextureSize(info->PassSource, &area.TextureWidth, &area.TextureHeight))
        return -1;
    const int rows = Filter_AxisWorkRows(&area);
    const int work = rows > 0 ? AxisWorkTexture(info, width, rows) : -1;
    int workWidth = 0, workHeight = 0;
    if (work < 0 || !Filter_GraphTextureSize(work, &workWidth, &workHeight)) return -1;
    FILTER_AXIS_PASS across, down;
    Filter_PlanAxisPasses(&area, workWidth, workHeight, &across, &down);
    if (RunAxis(info, across, info->PassSource, work, run) != 0) return -1;
    return RunAxis(info, down, work, info->PassTarget, run);
}

}  // namespace Tovix
