// The filter scene, drawn by the game through its own frame: every filter
// the pictures and the screen reach, each on a picture of its own away from
// the others, so that a device's result can be held to the software one
// rectangle by rectangle.
#include "ReplayFilterScene.h"

#include "ReplayPictureScene.h"
#include "TvGraphFilter.h"
#include "picture/PictureList.h"
#include "picture/ScreenTone.h"
#include "picture/SystemState.h"

namespace {

constexpr int32_t SCENE_FIRST_PICTURE = 1, SCENE_LAST_PICTURE = 7;
constexpr int32_t FULL_ZOOM = 100, OPAQUE = 255;

// The picture effect numbers of the filters (the picture effect command's).
enum : int32_t {
    EFFECT_HUE = 21,
    EFFECT_HUE_TURN = 22,
    EFFECT_BLUR = 23,
    EFFECT_INVERT = 24,
    EFFECT_LEVELS = 26,
};

// Picture numbers and centres of the rows: the 64 x 64 opaque swatch,
// unturned at full size, so that only the filter tells them apart. (A
// see-through image would also hold its copy to the device's drawing into a
// graph with alpha, which is not what this scene looks at.)
enum : int32_t {
    HUE_PICTURE = 11,
    HUE_TURN_PICTURE,
    BLUR_PICTURE,
    INVERT_PICTURE,
    LEVELS_PICTURE,
    MONO_PICTURE,
    BLEND_PICTURE,
    PLAIN_PICTURE,
};
constexpr int32_t TOP_ROW_Y = 120, BOTTOM_ROW_Y = 300;

// The screen filter on the map scene: a hue turn with less saturation, and
// a blur of strength 3.00 (8 pixels wide).
constexpr int32_t SCREEN_HUE = 60, SCREEN_SATURATION = -80, SCREEN_BRIGHTNESS = 10, SCREEN_BLUR = 3;

void EraseScenePictures() {
    for (Game_PictureSlot& slot : PictureList.slots) {
        if (slot.pictureId >= SCENE_FIRST_PICTURE && slot.pictureId <= SCENE_LAST_PICTURE) {
            ErasePicture(slot, 0, 0, PICTURE_KEEP_COLOR);
        }
    }
}

void ShowPlainPicture(int32_t id, const char* name, int32_t x, int32_t y) {
    ShowImagePicture(id, name, x, y, 0, FULL_ZOOM, OPAQUE, 0);
}

// The picture's own copy, made as a filter effect makes it; -1 without one.
Tovix::HANDLE_ID OwnCopy(int32_t id) {
    const int32_t at = FindPictureIndex(id);
    if (at < 0 || size_t(at) >= PictureList.slots.size()) return -1;
    Game_PictureSlot& slot = PictureList.slots[size_t(at)];
    CreateFilteredPictureImage(slot);
    return slot.filteredImageHandle;
}

// Monochrome with a warm tint (Cb -40, Cr 60).
void ApplyMono(int32_t id) {
    const Tovix::HANDLE_ID copy = OwnCopy(id);
    if (copy != -1) Tovix::Filter_Apply(copy, Tovix::FILTER_MONO, -40, 60);
}

// Another picture's filtered swatch (the same size) multiplied into the
// picture's copy at a ratio of 200.
void ApplyMultiplyBlend(int32_t id, int32_t blendId) {
    const Tovix::HANDLE_ID copy = OwnCopy(id);
    const int32_t at = FindPictureIndex(blendId);
    if (copy == -1 || at < 0 || size_t(at) >= PictureList.slots.size()) return;
    int32_t width = 0, height = 0;
    if (Tovix::Graphics_QueryGraphSize(copy, &width, &height) != 0) return;
    Tovix::FILTER_CALL call{};
    call.IsBlend = 1;
    call.Source = call.Dest = copy;
    call.BlendGraph = PictureList.slots[size_t(at)].imageHandle;
    call.BlendRatio = 200;
    call.Type = Tovix::GRAPH_BLEND_MULTIPLE;
    call.X2 = width, call.Y2 = height;
    Tovix::FILTER_PARAMS params{};
    Tovix::Filter_DispatchUnpacked(&call, &params);
}

void StartScreenFilter() {
    Game_ScreenFilter& filter = SystemState.ScreenFilter;
    filter.Enabled = 1;
    Game_ScreenFilterGroup& map = filter.GroupA;
    map.HsbMode = 0;
    map.HsbEnd[0] = SCREEN_HUE, map.HsbEnd[1] = SCREEN_SATURATION, map.HsbEnd[2] = SCREEN_BRIGHTNESS;
    map.BlurEnd = SCREEN_BLUR;
    EnsureFilterScreen(SystemState);
}

}  // namespace

void ReplayFilters_Start() {
    EraseScenePictures();
    ShowPlainPicture(HUE_PICTURE, "Picture/swatch.png", 80, TOP_ROW_Y);
    ShowPlainPicture(HUE_TURN_PICTURE, "Picture/swatch.png", 180, TOP_ROW_Y);
    ShowPlainPicture(BLUR_PICTURE, "Picture/swatch.png", 280, TOP_ROW_Y);
    ShowPlainPicture(INVERT_PICTURE, "Picture/swatch.png", 380, TOP_ROW_Y);
    ShowPlainPicture(LEVELS_PICTURE, "Picture/swatch.png", 480, TOP_ROW_Y);
    ShowPlainPicture(MONO_PICTURE, "Picture/swatch.png", 80, BOTTOM_ROW_Y);
    ShowPlainPicture(BLEND_PICTURE, "Picture/swatch.png", 180, BOTTOM_ROW_Y);
    // The swatch as it is, beside the filtered ones.
    ShowPlainPicture(PLAIN_PICTURE, "Picture/swatch.png", 280, BOTTOM_ROW_Y);
    // Hue +120; the hue set to 240 with saturation kept; blur level 6
    // (8 pixels wide, strength 4.20); levels 40-200 to 20-235.
    RunPictureEffectRange(HUE_PICTURE, HUE_PICTURE, EFFECT_HUE, 120, 0, 0, 0);
    RunPictureEffectRange(HUE_TURN_PICTURE, HUE_TURN_PICTURE, EFFECT_HUE_TURN, 240, 0, 0, 0);
    RunPictureEffectRange(BLUR_PICTURE, BLUR_PICTURE, EFFECT_BLUR, 6, 0, 0, 0);
    RunPictureEffectRange(INVERT_PICTURE, INVERT_PICTURE, EFFECT_INVERT, 0, 0, 0, 0);
    RunPictureEffectRange(LEVELS_PICTURE, LEVELS_PICTURE, EFFECT_LEVELS, 40, 200, 20, 235);
    ApplyMono(MONO_PICTURE);
    ApplyMultiplyBlend(BLEND_PICTURE, HUE_PICTURE);
    StartScreenFilter();
}
