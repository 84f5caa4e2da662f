// One frame of a picture: delayed commands that have come due, the text
// shown so far, effect timers and pattern animation, the movie, and the
// transition with the end of an erase fade.
#include <algorithm>
#include <cstdlib>

#include "picture/GraphicsCalls.h"
#include "picture/PictureHooks.h"
#include "picture/PictureList.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"

namespace {

// Shakes of this count or more alternate forever.
constexpr int32_t ENDLESS_SHAKE = 100000;

// The integers each delayed record carries after [delay, type].
constexpr size_t SHOW_RECORD_INTS = 2 + 14;
constexpr size_t MOVE_RECORD_INTS = 2 + 11;
constexpr size_t ERASE_RECORD_INTS = 2 + 2;
constexpr size_t TEXT_RECORD_INTS = 2 + 12;
// Two split values, the 15 integers ReadCorners takes and three trailing ones make 20, so the last
// index a replay reads is 21.
constexpr size_t CORNER_SHOW_RECORD_INTS = 2 + 20;
constexpr size_t CORNER_MOVE_RECORD_INTS = 2 + 17;

// Reads the corner arguments of a queued four-corner command from `at`.
size_t ReadCorners(const std::vector<int32_t>& r, size_t at, Game_PictureCornerArgs* a) {
    // Takes 15 integers in record order: x and y of four corners, then seven shared values.
    // Nothing here checks the length, so the caller must compare the record's size first.
    for (int32_t corner = 0; corner < 4; ++corner) {
        a->cornerX[corner] = r[at++];
        a->cornerY[corner] = r[at++];
    }
    a->pattern = r[at++], a->opacity = r[at++], a->blendFlags = r[at++], a->frames = r[at++];
    a->zoomX = r[at++], a->zoomY = r[at++], a->angle = r[at++];
    return at;
}

// Replays a delayed command with delay 0; a record too short for its type,
// or of a type this build cannot replay, is dropped.
void ReplayDelayedCommand(Game_PictureSlot& slot, const std::vector<int32_t>& r, const std::string& name) {
    switch (r[1]) {
    case DELAYED_SHOW:
    case DELAYED_SHOW_WINDOW: {
        if (r.size() < SHOW_RECORD_INTS) return;
        Game_PictureShowArgs a;
        a.splitX = r[2], a.splitY = r[3], a.x = r[4], a.y = r[5], a.pattern = r[6], a.opacity = r[7];
        a.blendFlags = r[8], a.frames = r[9], a.zoomX = r[10], a.zoomY = r[11], a.angle = r[12];
        a.anchor = r[13], a.colorWord = r[14], a.relative = r[15] != 0;
        a.kind = r[1] == DELAYED_SHOW_WINDOW ? PICTURE_KIND_WINDOW : PICTURE_KIND_IMAGE;
        ShowPictureFromFile(slot, a, name);
        return;
    }
    case DELAYED_MOVE: {
        if (r.size() < MOVE_RECORD_INTS) return;
        Game_PictureMoveArgs a;
        a.x = r[2], a.y = r[3], a.pattern = r[4], a.opacity = r[5], a.blend = r[6], a.frames = r[7];
        a.zoomX = r[8], a.zoomY = r[9], a.angle = r[10], a.colorWord = r[11], a.relative = r[12] != 0;
        MovePicture(slot, a);
        return;
    }
    case DELAYED_ERASE:
        if (r.size() < ERASE_RECORD_INTS) return;
        ErasePicture(slot, r[2], 0, r[3]);
        return;
    case DELAYED_SHOW_TEXT: {
        if (r.size() < TEXT_RECORD_INTS) return;
        Game_PictureTextArgs a;
        a.x = r[2], a.y = r[3], a.pattern = r[4], a.opacity = r[5], a.blendFlags = r[6], a.frames = r[7];
        a.zoomX = r[8], a.zoomY = r[9], a.angle = r[10], a.anchor = r[11], a.colorWord = r[12];
        a.relative = r[13] != 0;
        ShowTextPicture(slot, a, name);
        return;
    }
    case DELAYED_SHOW_FOUR_CORNERS: {
        if (r.size() < CORNER_SHOW_RECORD_INTS) return;
        Game_PictureCornerArgs a;
        a.splitX = r[2], a.splitY = r[3];
        size_t at = ReadCorners(r, 4, &a);
        a.anchor = r[at++];
        a.colorWord = r[at++];
        a.relative = r[at] != 0;
        ShowPictureFourCorners(slot, a, name);
        return;
    }
    case DELAYED_MOVE_FOUR_CORNERS: {
        if (r.size() < CORNER_MOVE_RECORD_INTS) return;
        Game_PictureCornerArgs a;
        size_t at = ReadCorners(r, 2, &a);
        a.colorWord = r[at++];
        a.relative = r[at] != 0;
        MovePictureFourCorners(slot, a);
        return;
    }
    default:
        return;
    }
}

// Walks two parallel lists, the integer records and their texts, which must keep the same order. A
// waiting record loses FrameStep and is passed over; a due one leaves both lists and is replayed.
// With a delay of 3 and a FrameStep of 1, three calls bring it to 0 and the fourth runs it.
void RunDelayedCommands(Game_PictureSlot& slot) {
    for (size_t entry = 0; entry < slot.delayedCommandArgs.size();) {
        std::vector<int32_t>& record = slot.delayedCommandArgs[entry];
        // The replacement has delay 0, so it leaves both lists by the normal path below and later
        // texts stay paired with their records.
        if (record.size() < 2) {
            // A damaged record runs nothing.
            record = {0, -1};
        }
        if (record[0] > 0) {
            record[0] -= FrameStep;
            ++entry;
            continue;
        }
        // A copy is needed because `record` refers into the vector that is about to lose this
        // entry. `entry` is not raised after the removal, since the next record has moved into its
        // place.
        const std::vector<int32_t> due = record;
        std::vector<std::string> texts;
        if (entry < slot.delayedCommandTexts.size()) {
            texts = std::move(slot.delayedCommandTexts[entry]);
            slot.delayedCommandTexts.erase(slot.delayedCommandTexts.begin() + std::ptrdiff_t(entry));
        }
        slot.delayedCommandArgs.erase(slot.delayedCommandArgs.begin() + std::ptrdiff_t(entry));
        // A replayed command never queues (its delay is 0).
        ReplayDelayedCommand(slot, due, texts.empty() ? std::string() : texts[0]);
        LogQueuedPictureWatch(texts);
    }
}

void CountDown(int32_t& count) {
    if (count > 0) --count;
}

// Steps the pattern once in animationInterval calls; 0 or less means off. The countdown must start
// at 1 or more, because only reaching exactly 0 triggers a step. Mode 0 also writes slot.pattern,
// the other modes just animationPattern.
void AdvancePatternAnimation(Game_PictureSlot& slot, Game_PictureEffects& e) {
    if (e.animationInterval <= 0) return;
    --e.animationCountdown;
    if (e.animationCountdown != 0) return;
    e.animationCountdown = e.animationInterval;
    const int32_t from = e.animationFrom, to = e.animationTo;
    const int32_t step = to > from ? 1 : to < from ? -1 : 0;
    int32_t& current = e.animationPattern;
    switch (e.animationMode) {
    case 0:
        // From 1 to 3 this plays 1, 2, 3 and switches itself off one interval after reaching 3.
        if (current == to) {
            e.animationInterval = 0;
        } else {
            current += step;
            slot.pattern = current;
        }
        break;
    case 1:
        current = current == to ? from : current + step;
        break;
    case 2:
        // Modes 2 and -2 are the two directions of a back-and-forth run. Turning already takes a
        // step, so an end is not held twice: 1, 2, 3, 2, 1, 2.
        if (current == to) {
            e.animationMode = -2;
            current -= step;
        } else {
            current += step;
        }
        break;
    case -2:
        if (current == from) {
            e.animationMode = 2;
            current += step;
        } else {
            current -= step;
        }
        break;
    default:
        break;
    }
}

// A two-value change at rest when both targets are `neutral`: the flag
// stays on while it runs.
void AdvancePairChange(int32_t& remaining, int32_t& xStart, int32_t xTarget, int32_t& yStart, int32_t yTarget,
                       int32_t neutral, uint8_t& active) {
    // Turned on first, and cleared only by a call that finds nothing remaining and both targets
    // neutral. With 1 remaining, this call copies the targets into the starts and leaves the flag
    // on; the next may clear it. Targets away from neutral keep it on after the change has ended.
    active = 1;
    if (remaining > 0) {
        if (--remaining == 0) {
            xStart = xTarget;
            yStart = yTarget;
        }
    } else if (xTarget == neutral && yTarget == neutral) {
        active = 0;
    }
}

void AdvanceEffects(Game_PictureSlot& slot) {
    Game_PictureEffects& e = slot.effects;
    CountDown(e.flashRemaining);
    CountDown(e.waveCounter);
    CountDown(e.colorRemaining);
    CountDown(e.offsetRemaining);
    if (e.shakeCount > 0) {
        --e.shakeCountdown;
        if (e.shakeCountdown <= 0) {
            // Below the limit the count runs down to 0. From the limit up, an even count rises and
            // an odd one falls, so 100000 and 100001 take turns and the parity still changes with
            // each shake.
            e.shakeCount = e.shakeCount >= ENDLESS_SHAKE && e.shakeCount % 2 == 0 ? e.shakeCount + 1 : e.shakeCount - 1;
            e.shakeCountdown = int32_t(std::min<int64_t>(int64_t(e.shakeHalfPeriod) * 2, INT32_MAX));
        }
    }
    if (e.pointRemaining > 0 && --e.pointRemaining == 0) e.pointZoomStart = e.pointZoomTarget;
    if (e.pulseFrames > 0) {
        // Mode 0 takes twice pulseFrames for a cycle: with 30 the phase runs from 0 to 59,
        // otherwise from 0 to 29.
        const int64_t period = e.pulseMode == 0 ? int64_t(e.pulseFrames) * 2 : e.pulseFrames;
        e.pulsePhase = int32_t((int64_t(e.pulsePhase) + 1) % period);
    }
    if (e.swingPeriod > 0) {
        --e.swingCountdown;
        // Counts past 0 down to minus swingLimit before reloading: period 10 and limit 5 go from
        // 20 to -5, 25 calls a cycle.
        if (e.swingCountdown <= -int64_t(e.swingLimit)) {
            e.swingCountdown = int32_t(std::min<int64_t>(int64_t(e.swingPeriod) * 2, INT32_MAX));
        }
    }
    AdvancePatternAnimation(slot, e);
    AdvancePairChange(e.pivotRemaining, e.pivotXStart, e.pivotXTarget, e.pivotYStart, e.pivotYTarget, 0,
                      slot.effect11Active);
    AdvancePairChange(e.zoomRemaining, e.zoomXStart, e.zoomXTarget, e.zoomYStart, e.zoomYTarget, 100,
                      slot.effect12Active);
    slot.effect13And14Active = 1;
    if (e.angleRemaining > 0 && --e.angleRemaining == 0) e.angleStart = e.angleTarget;
    if (e.opacityRemaining > 0 && --e.opacityRemaining == 0) e.opacityStart = e.opacityTarget;
    // Tested after both counts have moved, so unlike the pair changes above, this flag can drop in
    // the very call that ends the change.
    if (e.angleRemaining == 0 && e.opacityRemaining == 0 && e.angleTarget == 0 && e.opacityTarget == 0) {
        slot.effect13And14Active = 0;
    }
}

void RestoreMovieState(Game_PictureSlot& slot) {
    slot.movieStateRestorePending = 0;
    GraphicsCalls.MovieSeek(slot.imageHandle, slot.moviePosition);
    GraphicsCalls.MovieSetPlaySpeed(slot.imageHandle, slot.movieSpeed * 0.01);
    // The picture's volume share of volume 1, clamped to a per cent.
    const int64_t share = int64_t(slot.movieVolume) * SystemState.Volumes[0] / 100;
    GraphicsCalls.MovieSetVolume(MovieLibraryVolume(int32_t(std::clamp<int64_t>(share, 0, 100))), slot.imageHandle);
    if (slot.moviePlaying == 1) {
        GraphicsCalls.MoviePlay(slot.imageHandle);
    } else {
        GraphicsCalls.MoviePause(slot.imageHandle);
    }
}

// Compares the state kept from the last call with the one reported now. A looping movie that was
// playing and has stopped is rewound and restarted, so code that pauses one must also change
// moviePlaying, or the pause is taken for the end.
void TrackMovie(Game_PictureSlot& slot) {
    slot.moviePosition = GraphicsCalls.MovieTell(slot.imageHandle);
    const int32_t wasPlaying = slot.moviePlaying;
    slot.moviePlaying = GraphicsCalls.MovieGetState(slot.imageHandle);
    if (slot.movieLoops == 1 && wasPlaying == 1 && slot.moviePlaying != 1) {
        GraphicsCalls.MovieSeek(slot.imageHandle, 0);
        slot.moviePosition = 0;
        GraphicsCalls.MoviePlay(slot.imageHandle);
        slot.moviePlaying = 1;
    }
}

}  // namespace

// Delayed commands go first, so an effect they start is already advanced in this same call. The
// transition goes last, so that nothing here touches the slot after its erase is finished.
void UpdatePicture(Game_PictureSlot& slot) {
    RunDelayedCommands(slot);
    if (slot.isTextPicture == 1) {
        AdvanceTextReveal(slot.textDrawer);
        // A text picture's "\!" waits for the decide key, as a message does.
        if (slot.textDrawer.keyWait && PictureHooks.DecidePressed()) slot.textDrawer.keyWait = false;
    }
    AdvanceEffects(slot);
    // Must come before TrackMovie, which overwrites moviePosition and moviePlaying with the
    // library's current values and would lose the ones to restore.
    if (slot.movieStateRestorePending == 1) RestoreMovieState(slot);
    if (slot.isMovie != 0) TrackMovie(slot);
    const int32_t remaining = int32_t(std::max<int64_t>(int64_t(slot.transitionRemaining) - FrameStep, INT32_MIN));
    if (slot.eraseWhenDone != 0) {
        slot.transitionRemaining = remaining;
        if (remaining <= 0) FinishPictureErase(slot);
    } else {
        // An ordinary transition comes to rest at -1: with a FrameStep of 1, 1 becomes 0, then -1,
        // and stays there.
        slot.transitionRemaining = std::max(-1, remaining);
    }
}
