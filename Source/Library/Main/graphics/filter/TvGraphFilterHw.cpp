// The hardware filter layer: every entry forwards its call to the filter
// table the selector's graphics table carries. In software rendering, and where a
// Direct3D table leaves an entry empty, the protocol entries plan the passes
// of the CPU bodies and the filter entries draw nothing.
#include "TvGraphFilter.h"
#include "TvGraphFilterHwPass.h"

#include "TvGraphicsBackend.h"

namespace Tovix {

// Routes the steps of a hardware filter call to whichever back end is current. The selector's
// table is looked up afresh on each call, so nothing here remembers a choice between calls. What
// passes from one step to the next travels in the caller's FILTER_INFO: beginning a pass writes
// the pass count and work-image flag there, and later entries receive the same record. On Direct3D
// 9, beginning also saves the draw parameters and ending restores them, so the two calls must be
// paired. Both tables are filled by function calls during static initialization; another file's
// static initializer could still find their entries null.
FILTER_HW_TABLE FilterHwTableD3D9 = Filter_D3D9_MakeHwTable();
FILTER_HW_TABLE FilterHwTableD3D11 = Filter_D3D11_MakeHwTable();

namespace {

// The filter table the selector's graphics table carries.
const FILTER_HW_TABLE* SelectedTable() { return Graphics_GetBackend()->Filters; }

// The entry of the selector's table, or null in software rendering.
template <typename Entry>
Entry EntryOf(Entry FILTER_HW_TABLE::*member) {
    // The back end is dereferenced unchecked, so one must be selected even in software rendering;
    // only its Filters pointer may be null.
    const FILTER_HW_TABLE* table = SelectedTable();
    // A missing table and an unfilled entry both come out as null, so callers need a single test.
    return table != nullptr ? table->*member : nullptr;
}

// Calls the selector's entry with the arguments; 0 when there is none.
template <typename Entry, typename... Args>
int Forward(Entry FILTER_HW_TABLE::*member, Args... args) {
    const Entry entry = EntryOf(member);
    // This 0 is also what a drawn pass returns, so a caller cannot tell "no entry" from success;
    // only a negative result signals failure.
    return entry != nullptr ? entry(args...) : 0;
}

}  // namespace

int Filter_BeginPass_HW(FILTER_INFO* info, const FILTER_PARAMS* params) {
    // The back end's entry replaces the planning below entirely and must fill PassCount and
    // WorkImageFlag itself, as the Direct3D 9 one does.
    if (const auto entry = EntryOf(&FILTER_HW_TABLE::BeginPass)) return entry(info, params);
    // The final 0 says that no shaders are usable; Direct3D 9 passes its ShadersUsable flag in the
    // same place.
    const FILTER_PASS_PLAN plan = Filter_PlanPasses(GRAPHICS_API_SOFTWARE, info, params, 0);
    info->PassCount = plan.PassCount;
    info->WorkImageFlag = plan.WorkImageFlag;
    return 0;
}

int Filter_GetWorkTexture_HW(FILTER_INFO* info, int* passSource, int* passTarget) {
    if (const auto entry = EntryOf(&FILTER_HW_TABLE::PreparePassTarget)) return entry(info, passSource, passTarget);
    *passTarget = info->PassTarget;
    // passSource is left untouched on this path, so the caller must have set it beforehand.
    return 0;
}

// Direct3D 9 keeps eight saved records but counts deeper nesting too: a ninth nested begin saves
// nothing and raises the depth to 9, and its end lowers it to 8 and restores nothing, which keeps
// the outer eight matched. An end at depth 0 does nothing.
int Filter_EndPass_HW() { return Forward(&FILTER_HW_TABLE::EndPass); }

int Filter_CopyResult_HW(FILTER_INFO* info, int lastTarget, int lastResult) {
    return Forward(&FILTER_HW_TABLE::CopyResult, info, lastTarget, lastResult);
}

int Filter_Blend_HW(FILTER_INFO* info) { return Forward(&FILTER_HW_TABLE::Blend, info); }

int Filter_RgbaMix_HW(FILTER_INFO* info, int red, int green, int blue, int alpha, int pm) {
    return Forward(&FILTER_HW_TABLE::RgbaMix, info, red, green, blue, alpha, pm);
}

int Filter_Mono_HW(FILTER_INFO* info, float cb, float cr) { return Forward(&FILTER_HW_TABLE::Mono, info, cb, cr); }

// The weights pointer is passed on as it is, so the array must stay valid for the whole call.
int Filter_Gauss_HW(FILTER_INFO* info, int tapWidth, float strength, const float* weights) {
    return Forward(&FILTER_HW_TABLE::Gauss, info, tapWidth, strength, weights);
}

int Filter_DownScale_HW(FILTER_INFO* info, int divisor) {
    return Forward(&FILTER_HW_TABLE::DownScale, info, divisor);
}

int Filter_BrightClip_HW(FILTER_INFO* info, int compare, float threshold, int fillFlag, const float* fillColor,
                         int pm) {
    return Forward(&FILTER_HW_TABLE::BrightClip, info, compare, threshold, fillFlag, fillColor, pm);
}

int Filter_BrightScale_HW(FILTER_INFO* info, int minimum, int maximum, int pm) {
    return Forward(&FILTER_HW_TABLE::BrightScale, info, minimum, maximum, pm);
}

int Filter_Hsb_HW(FILTER_INFO* info, int hueType, float hue, float saturation, float brightness, int pm) {
    return Forward(&FILTER_HW_TABLE::Hsb, info, hueType, hue, saturation, brightness, pm);
}

int Filter_Invert_HW(FILTER_INFO* info, int pm) { return Forward(&FILTER_HW_TABLE::Invert, info, pm); }

int Filter_Level_HW(FILTER_INFO* info, float minimum, float maximum, float gamma, float outMinimum, float outMaximum,
                    int pm) {
    return Forward(&FILTER_HW_TABLE::Level, info, minimum, maximum, gamma, outMinimum, outMaximum, pm);
}

int Filter_TwoColor_HW(FILTER_INFO* info, float threshold, const float* lowColor, const float* highColor, int pm) {
    return Forward(&FILTER_HW_TABLE::TwoColor, info, threshold, lowColor, highColor, pm);
}

// On Direct3D 9 the gradient may be the multisampled graph being drawn into; beginning the pass
// resolves it into its texture, so that step has to come first, with the same graph in its
// parameters.
int Filter_GradientMap_HW(FILTER_INFO* info, int gradientGraph, int reverse, int pm) {
    return Forward(&FILTER_HW_TABLE::GradientMap, info, gradientGraph, reverse, pm);
}

int Filter_Replacement_HW(FILTER_INFO* info, uint32_t sourceColor, uint32_t targetColor, int pm) {
    return Forward(&FILTER_HW_TABLE::Replacement, info, sourceColor, targetColor, pm);
}

int Filter_PremultiplyAlpha_HW(FILTER_INFO* info) { return Forward(&FILTER_HW_TABLE::PremultiplyAlpha, info); }

int Filter_InterpAlpha_HW(FILTER_INFO* info) { return Forward(&FILTER_HW_TABLE::InterpAlpha, info); }

int Filter_YuvToRgb_HW(FILTER_INFO* info, int uvGraph) { return Forward(&FILTER_HW_TABLE::YuvToRgb, info, uvGraph); }

int Filter_Bicubic_HW(FILTER_INFO* info, int width, int height) {
    return Forward(&FILTER_HW_TABLE::Bicubic, info, width, height);
}

int Filter_Lanczos3_HW(FILTER_INFO* info, int width, int height) {
    return Forward(&FILTER_HW_TABLE::Lanczos3, info, width, height);
}

// Direct3D 9 keeps the pass target at the destination for this filter and the float colour scale,
// instead of preparing a work texture.
int Filter_Ssao_HW(FILTER_INFO* info, int depthGraph, float v0, float v1, float v2, float v3, int color, float power,
                   int colorGraph) {
    return Forward(&FILTER_HW_TABLE::Ssao, info, depthGraph, v0, v1, v2, v3, color, power, colorGraph);
}

int Filter_FloatColorScale_HW(FILTER_INFO* info, const float* scale, const float* offset) {
    return Forward(&FILTER_HW_TABLE::FloatColorScale, info, scale, offset);
}

}  // namespace Tovix
