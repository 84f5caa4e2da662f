// The picture scene, drawn by the game through its own frame.
#include "ReplayPictureScene.h"

#include <algorithm>
#include <cstdint>

#include "interpreter/EventRunner.h"
#include "picture/PictureList.h"
#include "picture/RuntimeState.h"
#include "picture/ScreenCommands.h"
#include "picture/SystemState.h"

namespace {

constexpr int32_t NEUTRAL_COLOR = 100 << 16 | 100 << 8 | 100;
constexpr int32_t BLEND_ADD = 1;
constexpr int32_t ANCHOR_CENTRE = 1;
constexpr int32_t FADE_TICKS = 30;
constexpr int32_t FADE_IMAGE = -1;  // no image number: a fade

// A window skin or a shape: the split counts are its width and height.
void ShowBoxPicture(int32_t id, const char* name, int32_t x, int32_t y, int32_t width, int32_t height) {
    Game_PictureShowArgs args;
    args.kind = PICTURE_KIND_WINDOW;
    args.x = x, args.y = y;
    args.splitX = width, args.splitY = height;
    args.colorWord = NEUTRAL_COLOR;
    ShowPicturesFromFile(id, id, name, args);
}

}  // namespace

void ShowImagePicture(int32_t id, const char* name, int32_t x, int32_t y, int32_t angle, int32_t zoom,
                      int32_t opacity, int32_t blend) {
    Game_PictureShowArgs args;
    args.x = x, args.y = y;
    args.anchor = ANCHOR_CENTRE;
    args.angle = angle;
    args.zoomX = args.zoomY = zoom;
    args.opacity = opacity;
    args.blendFlags = blend;
    args.colorWord = NEUTRAL_COLOR;
    ShowPicturesFromFile(id, id, name, args);
}

// Shown at once, as the picture command would show them, with the tone set
// and a fade started from the screen as it stands, as the screen colour and
// transition commands would (the game draws all of it through its frame).
void ReplayPictures_Start() {
    // Turned by the rotated blit (zoom 100) and as a scaled quad.
    ShowImagePicture(1, "Picture/frame.png", 100, 100, 300, 100, 255, 0);
    ShowImagePicture(2, "Picture/frame.png", 230, 120, -450, 200, 255, 0);
    ShowImagePicture(3, "Picture/sun.png", 360, 110, 0, 150, 200, BLEND_ADD);
    ShowBoxPicture(4, "Picture/frame.png", 420, 40, 190, 120);
    ShowBoxPicture(5, "<GRADX-925-159>", 40, 400, 560, 40);
    Game_PictureCornerArgs corners;
    const int32_t xs[4] = {430, 600, 450, 610}, ys[4] = {220, 250, 370, 350};
    std::copy(xs, xs + 4, corners.cornerX);
    std::copy(ys, ys + 4, corners.cornerY);
    corners.colorWord = NEUTRAL_COLOR;
    ShowPicturesFourCorners(6, 6, "Picture/sun.png", corners);
    // A looping Theora movie with its sound (12 frames a second, 2 s).
    ShowImagePicture(7, "Picture/movie_loop.ogv", 140, 300, 0, 150, 255, 0);

    const int16_t tone[3] = {-50, 50, 0};
    for (int32_t c = 0; c < 3; ++c) SystemState.ToneCurrent[c] = SystemState.ToneStart[c] = SystemState.ToneTarget[c] = tone[c];
    SystemState.ToneFramesLeft = -1;

    SetTransitionImage(RuntimeState, FADE_IMAGE, FADE_TICKS, 0);
    // The first call captures the screen, the second starts the fade.
    Game_EventRunner runner;
    for (int32_t call = 0; call < 2 && RunTransitionCommand(runner) == 0; ++call) {
    }
}
