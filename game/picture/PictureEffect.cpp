// Starting a picture effect: each fills a few fields of the slot; the
// picture update counts them down and the drawing shows them.
#include <algorithm>
#include <cstdint>

#include "picture/GraphicsCalls.h"
#include "picture/PictureList.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"

namespace {

// Turns one effect request into the slot state that carries it: ApplyPictureEffect scales the
// duration, then picks a case by type number. Gliding effects first work out the values shown now
// from the old start, target and counter, and only then store the new target, so a restart
// continues from the current state. Other timed effects simply overwrite their fields. Movie and
// filter effects act at once on the image and keep their settings in the slot, outside its effects
// block.
enum : int32_t {
    EFFECT_FLASH = 0,
    EFFECT_COLOR_CHANGE = 1,
    EFFECT_OFFSET = 2,
    EFFECT_SHAKE = 3,
    EFFECT_POINT_ZOOM = 4,
    EFFECT_PULSE = 5,
    EFFECT_PULSE_ONE_WAY = 6,
    EFFECT_SWING = 7,
    EFFECT_PATTERN_ONCE = 8,
    EFFECT_PATTERN_BACK_AND_FORTH = 10,
    EFFECT_PIVOT = 11,
    EFFECT_EXTRA_ZOOM = 12,
    EFFECT_EXTRA_ANGLE = 13,
    EFFECT_EXTRA_OPACITY = 14,
    EFFECT_WAVE = 17,
    EFFECT_MOVIE_SPEED = 18,
    EFFECT_MOVIE_SEEK = 19,
    EFFECT_MOVIE_VOLUME = 20,
    EFFECT_FILTER_HUE = 21,
    EFFECT_FILTER_HUE_TURN = 22,
    EFFECT_FILTER_BLUR = 23,
    EFFECT_FILTER_INVERT = 24,
    EFFECT_RESET = 25,
    EFFECT_FILTER_LEVELS = 26,
    EFFECT_REMOVE_FILTERS = 27,
};

constexpr int32_t NEUTRAL_CHANNEL = 100, MAX_CHANNEL = 200;

int32_t Saturated(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// The value shown now of a change from `start` to `target` with `counter`
// of `duration` frames left.
int32_t ShownNow(int32_t target, int32_t start, int32_t counter, int32_t duration) {
    // A full counter gives the start and a counter of 0 the target: from 100 to 200 with 5 of 20
    // frames left it is 200 - 100 * 5 / 20 = 175. The 64-bit product cannot overflow, and a
    // duration of 0 divides by 1.
    return Saturated(target - (int64_t(target) - start) * counter / std::max(duration, 1));
}

// Maps -200..200 onto 0..200, so 0 gives the neutral 100 and 50 gives 125. The clamp keeps a
// channel within the 8 bits PackColor leaves for it.
int32_t Channel(int32_t parameter) { return std::clamp(parameter / 2 + NEUTRAL_CHANNEL, 0, MAX_CHANNEL); }

int32_t PackColor(int32_t red, int32_t green, int32_t blue) { return red << 16 | green << 8 | blue; }

int32_t PackParameters(int32_t p1, int32_t p2, int32_t p3) { return PackColor(Channel(p1), Channel(p2), Channel(p3)); }

void StartColorChange(Game_PictureEffects& e, int32_t p1, int32_t p2, int32_t p3, int32_t frames) {
    int32_t shown[3];
    for (int32_t shift = 16, c = 0; c < 3; shift -= 8, ++c) {
        // Channels are unpacked and blended one by one, since blending the packed words would let
        // one carry into the next.
        const int32_t target = (e.colorTarget >> shift) & 0xFF, start = (e.colorStart >> shift) & 0xFF;
        shown[c] = std::clamp(ShownNow(target, start, e.colorRemaining, e.colorDuration), 0, MAX_CHANNEL);
    }
    e.colorStart = PackColor(shown[0], shown[1], shown[2]);
    e.colorTarget = PackParameters(p1, p2, p3);
    e.colorDuration = e.colorRemaining = frames;
}

void StartPointZoom(Game_PictureEffects& e, int32_t p1, int32_t p2, int32_t p3, int32_t frames) {
    e.pointZoomStart = ShownNow(e.pointZoomTarget, e.pointZoomStart, e.pointRemaining, e.pointDuration);
    // At a shown zoom of 100 the point takes its new place at once, as start and target become
    // equal; at other zooms it glides there from where it stands. The counters still describe the
    // old change here, so they are replaced last.
    if (e.pointZoomStart == NEUTRAL_CHANNEL) {
        e.pointXStart = p1, e.pointYStart = p2;
    } else {
        e.pointXStart = ShownNow(e.pointXTarget, e.pointXStart, e.pointRemaining, e.pointDuration);
        e.pointYStart = ShownNow(e.pointYTarget, e.pointYStart, e.pointRemaining, e.pointDuration);
    }
    e.pointXTarget = p1, e.pointYTarget = p2, e.pointZoomTarget = p3;
    e.pointDuration = e.pointRemaining = frames;
}

// A two-value change restarted from where it stands.
void RestartPair(int32_t& xStart, int32_t& xTarget, int32_t& yStart, int32_t& yTarget, int32_t& duration,
                 int32_t& counter, int32_t x, int32_t y, int32_t frames) {
    // Both starts are computed before the targets and counters they depend on are overwritten. An
    // offset going from 0 to 100 with 4 of 10 frames left restarts at 60.
    xStart = ShownNow(xTarget, xStart, counter, duration);
    yStart = ShownNow(yTarget, yStart, counter, duration);
    xTarget = x, yTarget = y;
    duration = counter = frames;
}

// With frames of 0 the counter is 0 too, so ShownNow gives the new target at once.
void RestartSingle(int32_t& start, int32_t& target, int32_t& duration, int32_t& counter, int32_t value,
                   int32_t frames) {
    start = ShownNow(target, start, counter, duration);
    target = value;
    duration = counter = frames;
}

void StartMovieEffect(Game_PictureSlot& slot, int32_t type, int32_t p1) {
    const Tovix::HANDLE_ID image = slot.imageHandle;
    if (type == EFFECT_MOVIE_SPEED) {
        // Speed is a per cent, so 150 plays at 1.5; zero or less pauses and is stored as 0.
        if (p1 > 0) {
            GraphicsCalls.MovieSetPlaySpeed(image, p1 * 0.01);
            GraphicsCalls.MoviePlay(image);
            slot.movieSpeed = p1, slot.moviePlaying = 1;
        } else {
            GraphicsCalls.MoviePause(image);
            slot.movieSpeed = 0, slot.moviePlaying = 0;
        }
    } else if (type == EFFECT_MOVIE_SEEK) {
        GraphicsCalls.MovieSeek(image, p1);
        slot.moviePosition = p1;
    } else {
        // The picture's share of volume 1, as a per cent.
        const int64_t share = int64_t(p1) * SystemState.Volumes[0] / 100;
        // A p1 of 80 with Volumes[0] at 50 gives 40. Only the share is clamped; the slot keeps p1
        // as given.
        GraphicsCalls.MovieSetVolume(MovieLibraryVolume(int32_t(std::clamp<int64_t>(share, 0, 100))), image);
        slot.movieVolume = p1;
    }
}

void StartFilter(Game_PictureSlot& slot, int32_t type, int32_t p1, int32_t p2, int32_t p3, int32_t frames) {
    if (slot.isTextPicture != 0 || slot.shapeKind >= 0 || slot.isMovie == 1) return;
    // Type 21 is stored as 0 and 26 as 5, the codes ApplyPictureFilters switches on. The entry
    // stays listed so that ReapplyPictureFilters can run it again.
    slot.filterList.push_back({type - EFFECT_FILTER_HUE, p1, p2, p3, frames});
    ApplyPictureFilters(slot, slot.filterList.back());
}

void RemoveFilters(Game_PictureSlot& slot) {
    if (slot.filteredImageHandle == -1) return;
    ReleaseFilteredPictureImage(slot);
    // The release has put the plain image and pieces back, so cutting is needed only if there were
    // no plain pieces. The order is row by row: index = row * splitCountX + column.
    if (!slot.pieceHandles.empty()) return;
    for (int32_t row = 0; row < slot.splitCountY; ++row) {
        for (int32_t column = 0; column < slot.splitCountX; ++column) {
            slot.pieceHandles.push_back(GraphicsCalls.DeriveGraph(column * slot.pieceWidth, row * slot.pieceHeight,
                                                                  slot.pieceWidth, slot.pieceHeight, slot.imageHandle));
        }
    }
}

}  // namespace

// A duration of 30 at a FrameStep of 2 becomes 15, while values below 2 pass through unscaled.
void ApplyPictureEffect(Game_PictureSlot& slot, int32_t type, int32_t p1, int32_t p2, int32_t p3, int32_t frames) {
    // Durations count 60-Hz frames.
    const int32_t f = frames >= 2 ? frames / std::max(FrameStep, 1) : frames;
    Game_PictureEffects& e = slot.effects;
    switch (type) {
    case EFFECT_FLASH: e.flashColor = PackParameters(p1, p2, p3), e.flashDuration = e.flashRemaining = f; return;
    case EFFECT_COLOR_CHANGE: StartColorChange(e, p1, p2, p3, f); return;
    case EFFECT_OFFSET:
        RestartPair(e.offsetXStart, e.offsetXTarget, e.offsetYStart, e.offsetYTarget, e.offsetDuration,
                    e.offsetRemaining, p1, p2, f);
        return;
    case EFFECT_SHAKE:
        e.shakeX = p1, e.shakeY = p2, e.shakeCount = p3;
        e.shakeHalfPeriod = std::max(f, 1);
        // Two half periods: an f of 5 gives 10, and an f of 0 is raised to 1 and gives 2.
        e.shakeCountdown = Saturated(2 * int64_t(e.shakeHalfPeriod));
        return;
    case EFFECT_POINT_ZOOM: StartPointZoom(e, p1, p2, p3, f); return;
    case EFFECT_PULSE:
    case EFFECT_PULSE_ONE_WAY:
        e.pulseColor = PackParameters(p1, p2, p3), e.pulseFrames = f, e.pulsePhase = 0;
        e.pulseMode = type - EFFECT_PULSE;
        return;
    case EFFECT_SWING:
        e.swingX = p1, e.swingY = p2, e.swingLimit = p3, e.swingPeriod = f;
        // The period has no lower limit here, so an f of 0 leaves the countdown at 0.
        e.swingCountdown = Saturated(2 * int64_t(f));
        return;
    case EFFECT_PATTERN_ONCE:
    case EFFECT_PATTERN_ONCE + 1:
    case EFFECT_PATTERN_BACK_AND_FORTH:
        e.animationFrom = p1, e.animationTo = p2, e.animationInterval = e.animationCountdown = f;
        // Types 8, 9 and 10 become modes 0, 1 and 2.
        e.animationPattern = p1, e.animationMode = type - EFFECT_PATTERN_ONCE;
        return;
    case EFFECT_PIVOT:
        RestartPair(e.pivotXStart, e.pivotXTarget, e.pivotYStart, e.pivotYTarget, e.pivotDuration, e.pivotRemaining,
                    p1, p2, f);
        return;
    case EFFECT_EXTRA_ZOOM:
        RestartPair(e.zoomXStart, e.zoomXTarget, e.zoomYStart, e.zoomYTarget, e.zoomDuration, e.zoomRemaining, p1,
                    p2, f);
        return;
    case EFFECT_EXTRA_ANGLE: RestartSingle(e.angleStart, e.angleTarget, e.angleDuration, e.angleRemaining, p1, f); return;
    case EFFECT_EXTRA_OPACITY:
        RestartSingle(e.opacityStart, e.opacityTarget, e.opacityDuration, e.opacityRemaining, p1, f);
        return;
    case EFFECT_WAVE: e.waveColor = PackParameters(p1, p2, p3), e.wavePeriod = e.waveCounter = f; return;
    case EFFECT_MOVIE_SPEED:
    case EFFECT_MOVIE_SEEK:
    case EFFECT_MOVIE_VOLUME: StartMovieEffect(slot, type, p1); return;
    case EFFECT_FILTER_HUE:
    case EFFECT_FILTER_HUE_TURN:
    case EFFECT_FILTER_BLUR:
    case EFFECT_FILTER_INVERT:
    case EFFECT_FILTER_LEVELS: StartFilter(slot, type, p1, p2, p3, f); return;
    case EFFECT_RESET:
        // Drops running effects without a glide back. Filters and movie settings live outside this
        // block and stay.
        e = Game_PictureEffects();
        slot.effect11Active = slot.effect12Active = slot.effect13And14Active = 0;
        return;
    case EFFECT_REMOVE_FILTERS: RemoveFilters(slot); return;
    default: return;
    }
}
