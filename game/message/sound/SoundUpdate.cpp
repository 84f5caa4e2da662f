// Once a frame: the BGM and BGS fades (sampled and MIDI), the release of
// faded sounds, and the sound-effect queue's start and age passes.
#include <algorithm>
#include <cmath>

#include "TvHandle.h"
#include "TvSound.h"
#include "data/BasicInfo.h"
#include "data/DataVersions.h"
#include "message/sound/MidiLibrary.h"
#include "message/sound/SoundManager.h"
#include "message/sound/SoundManagerParts.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"

using namespace Tovix;

namespace {

// Stored volumes are multiplied by this scale just before SetSoundVolume255, so a stored 100 is
// sent as 250 here and as 100 on the old scale.
constexpr double NEW_VOLUME_SCALE = 2.5;
constexpr double OLD_VOLUME_SCALE = 1.0;
// MIDI master volumes: a percent volume v maps to (v - 110) x 1.27, so 100
// gives about -13; a fade-out goes 127 further down.
constexpr int32_t MIDI_VOLUME_OFFSET = 110;
constexpr double MIDI_VOLUME_FACTOR = 1.27;
constexpr int32_t MIDI_FADE_SPAN = 127;
constexpr int32_t BGM = 0;
constexpr int32_t BGS = 1;

// The fade's counts as this update reads them. A fade written with a count
// of 0 (a fade of -1) is over at once; it never divides by its length.
struct FadeStep {
    int32_t Left;
    int32_t Total;
    // Left / Total, and (Total - Left) / Total.
    double Remaining() const { return Total > 0 ? double(Left) / double(Total) : 0.0; }
    // A Total of 0 counts as fully done, so a fade-in lands on its target at once. With Left 15 of
    // Total 60, Done is 0.75 and Remaining 0.25.
    double Done() const { return Total > 0 ? double(Total - Left) / double(Total) : 1.0; }
    // value x Left / Total in whole numbers.
    int64_t ShareOf(int64_t value) const { return Total > 0 ? value * Left / Total : 0; }
};

// Rounds toward zero. The clamp must come before the cast, because casting a double outside the
// int32_t range is undefined; NaN gets through a clamp, so it is caught first.
int32_t Trunc(double value) {
    if (std::isnan(value)) return 0;
    return int32_t(std::clamp(std::trunc(value), double(INT32_MIN), double(INT32_MAX)));
}

// The MIDI volume rule of the data version: older games halve volumes at or
// below 0; newer ones halve the part below -110.
int32_t AdjustMidiVolume(int32_t volume) {
    // Old curve: -40 becomes -20, while volumes above 0 pass unchanged. New curve: -140 lies 30
    // below -110, and half of that is given back, making -125.
    if (DataVersion() <= DATA_VERSION_LAST_OLD_VOLUME_CURVE) return volume <= 0 ? volume / 2 : volume;
    if (volume < -MIDI_VOLUME_OFFSET) return volume - (volume + MIDI_VOLUME_OFFSET) / 2;
    return volume;
}

// At least 1, so that fades and delays always move on.
int32_t FrameTicks() { return std::max(FrameStep, 1); }

void MidiFadeOut(const Game_SoundManager& m, const FadeStep& f) {
    // With a fade-out volume of 100 and Left 30 of 60, this is -12.7 less 63 (30 x 127 / 60 in
    // whole numbers), or -75.7, which Trunc makes -75.
    const double volume = (m.BgmFadeOutVolume - MIDI_VOLUME_OFFSET) * MIDI_VOLUME_FACTOR -
                          double(f.Total > 0 ? int64_t(f.Total - f.Left) * MIDI_FADE_SPAN / f.Total : MIDI_FADE_SPAN);
    MidiSetMasterVolume(AdjustMidiVolume(Trunc(volume)));
    if (f.Left == 0) MidiStop();
}

void SampledFadeOut(const Game_SoundManager& m, int32_t handle, int32_t fadeOutVolume, const FadeStep& f) {
    // The faded volume is cut to a whole number before scaling: 80 with Left 1 of 3 gives 26, then
    // 65 at a scale of 2.5.
    SetSoundVolume255(Trunc(f.Remaining() * fadeOutVolume) * m.VolumeScale, handle);
}

void MidiFadeIn(Game_SoundManager& m, const FadeStep& f) {
    Game_RuntimeState& state = RuntimeState;
    // A fade that ends in silence pauses the MIDI instead of setting a volume. MidiPaused keeps
    // the pause from being repeated and lets a later fade-in restart the music.
    if (f.Left == 0 && (m.BgmVolume == 0 || BgmMasterVolume() == 0)) {
        if (!state.MidiPaused) {
            MidiPause();
            state.MidiPaused = 1;
        }
        return;
    }
    if (state.MidiPaused && m.BgmVolume != 0) {
        state.MidiPaused = 0;
        MidiRestart();
    }
    // Moves from BgmFadeInVolume to BgmVolume. From 40 to 100 with Left 15 of 60: 75 + 10 = 85,
    // then (85 - 110) x 1.27 = -31.75, cut to -31.
    const double volume = (f.Done() * m.BgmVolume + double(f.ShareOf(m.BgmFadeInVolume)) - MIDI_VOLUME_OFFSET) *
                          MIDI_VOLUME_FACTOR;
    MidiSetMasterVolume(AdjustMidiVolume(Trunc(volume)));
}

// One count drives both sides of a crossfade: the old sound falls by Left / Total while the new
// one rises by the rest.
void UpdateBgmFade(Game_SoundManager& m) {
    const FadeStep f{m.FadeFramesLeft[BGM], m.FadeFramesTotal[BGM]};
    if (SystemState.CurrentBgmId == -1) {
        if (m.FadingBgmIsMidi) {
            MidiFadeOut(m, f);
        } else if (m.FadingBgmHandle != 0) {
            SampledFadeOut(m, m.FadingBgmHandle, m.BgmFadeOutVolume, f);
            if (f.Left == 0) SoundHandle_Stop(m.FadingBgmHandle, 0);
        }
    } else {
        // The MIDI master volume belongs to no single tune, so when MIDI follows MIDI only the
        // fade-in below may set it.
        if (m.FadingBgmIsMidi && !m.BgmIsMidi) {
            MidiFadeOut(m, f);
        } else if (!m.FadingBgmIsMidi) {
            // The fading sound is also the current one. Forgetting it here keeps it from being
            // faded out and then released below while still in use.
            if (m.FadingBgmHandle == m.BgmHandle) m.FadingBgmHandle = 0;
            if (m.FadingBgmHandle != 0) SampledFadeOut(m, m.FadingBgmHandle, m.BgmFadeOutVolume, f);
        }
        if (m.BgmIsMidi) {
            MidiFadeIn(m, f);
        } else if (m.BgmHandle != 0) {
            const int64_t volume = Trunc(f.Done() * m.BgmVolume) + f.ShareOf(m.BgmFadeInVolume);
            SetSoundVolume255(double(volume) * m.VolumeScale, m.BgmHandle);
        }
    }
    // Release waits for the pass that sees a count of 0, and clearing the handle prevents a second
    // release.
    if (m.FadingBgmHandle != 0 && f.Left <= 0) {
        ReleaseCachedSound(m, SOUND_KIND_BGM, m.FadingBgmHandle);
        m.FadingBgmHandle = 0;
    }
}

void UpdateBgsFade(Game_SoundManager& m) {
    const FadeStep f{m.FadeFramesLeft[BGS], m.FadeFramesTotal[BGS]};
    if (m.FadingBgsHandle == m.BgsHandle) m.FadingBgsHandle = 0;
    if (m.FadingBgsHandle != 0) SampledFadeOut(m, m.FadingBgsHandle, m.BgsFadeOutVolume, f);
    if (m.BgsHandle != 0) {
        const int32_t volume = Trunc(f.Done() * m.BgsVolume + double(f.ShareOf(m.BgsFadeInVolume)));
        SetSoundVolume255(double(volume) * m.VolumeScale, m.BgsHandle);
    }
    if (f.Left <= 0) {
        ReleaseCachedSound(m, SOUND_KIND_BGS, m.FadingBgsHandle);
        m.FadingBgsHandle = 0;
    }
}

void CountDown(Game_SoundManager& m, int32_t kind) {
    int32_t& left = m.FadeFramesLeft[kind];
    // A count of 0 gets a pass of its own, in which the final volumes are set and the old sound is
    // released. With 2 ticks a frame, 3 goes to 1, then 0, then FADE_NONE.
    left = left > 0 ? std::max(0, left - FrameTicks()) : FADE_NONE;
}

// The three vectors describe one queue by a shared index, so they must shrink together.
void RemoveQueued(Game_SoundManager& m, size_t at) {
    m.SeQueueHandles.erase(m.SeQueueHandles.begin() + ptrdiff_t(at));
    m.SeQueueDelays.erase(m.SeQueueDelays.begin() + ptrdiff_t(at));
    m.SeQueueKeys.erase(m.SeQueueKeys.begin() + ptrdiff_t(at));
}

// Another element of the queue still holds the handle (an entry's own
// sound queued again while its first play runs).
bool HeldElsewhere(const Game_SoundManager& m, size_t at) {
    for (size_t i = 0; i < m.SeQueueHandles.size(); ++i) {
        if (i != at && m.SeQueueHandles[i] == m.SeQueueHandles[at]) return true;
    }
    return false;
}

void StartDueEffects(Game_SoundManager& m) {
    for (size_t i = 0; i < m.SeQueueHandles.size(); ++i) {
        if (m.SeQueueDelays[i] != 0) continue;
        if (m.SeQueueHandles[i] == -1) {
            // A stop order ends the pass: the elements behind it wait.
            StopSoundEffects(m, m.SeQueueKeys[i]);
            // StopSoundEffects erases from the vectors this loop walks, the stop order itself
            // included, so i can no longer be relied on.
            return;
        }
        SoundHandle_Play(m.SeQueueHandles[i], SOUND_PLAY_BACKGROUND, 1);
    }
}

void AgeEffects(Game_SoundManager& m) {
    const int32_t ticks = FrameTicks();
    // The index moves on only when nothing was removed, since an erase brings the next element to
    // i.
    for (size_t i = 0; i < m.SeQueueHandles.size();) {
        const int32_t handle = m.SeQueueHandles[i];
        int32_t& delay = m.SeQueueDelays[i];
        // Only entries already at -1 are asked, so a sound started this frame is first checked in
        // the next one.
        if (delay == -1 && SoundHandle_IsPlaying(handle) <= 0) {
            // The cached sound stays while another queue element still needs its handle.
            if (!HeldElsewhere(m, i)) ReleaseCachedSound(m, SOUND_KIND_SE, handle);
            if (m.SeQueueKeys[i] != 0) DeleteSound(m, handle);
            // The erase invalidates the delay reference, so the loop must continue without
            // touching it.
            RemoveQueued(m, i);
            continue;
        }
        // With 2 ticks, 5 runs 3, 1, 0. The 0 is left for the next start pass, and the -1 set
        // after that keeps the entry from being played again.
        if (delay > 0) delay = std::max(0, delay - ticks);
        else if (delay == 0) delay = -1;
        ++i;
    }
}

}  // namespace

void UpdateSounds(Game_SoundManager& manager) {
    // Set first, because both fades below multiply by it.
    manager.VolumeScale =
        DataVersion() > DATA_VERSION_LAST_OLD_VOLUME_CURVE ? NEW_VOLUME_SCALE : OLD_VOLUME_SCALE;
    if (manager.FadeFramesLeft[BGM] != FADE_NONE) {
        UpdateBgmFade(manager);
        CountDown(manager, BGM);
    }
    if (manager.FadeFramesLeft[BGS] != FADE_NONE) {
        UpdateBgsFade(manager);
        CountDown(manager, BGS);
    }
    // Starting must precede ageing, which turns a delay of 0 into -1 and would hide the entry from
    // the start pass.
    StartDueEffects(manager);
    AgeEffects(manager);
}

// A key of -1 matches every queued element; another key matches only its own, whether the element
// is playing or still waiting.
void StopSoundEffects(Game_SoundManager& manager, int32_t key) {
    for (size_t i = 0; i < manager.SeQueueHandles.size();) {
        if (key != -1 && manager.SeQueueKeys[i] != key) {
            ++i;
            continue;
        }
        SoundHandle_Stop(manager.SeQueueHandles[i], 0);
        if (manager.SeQueueKeys[i] != 0) DeleteSound(manager, manager.SeQueueHandles[i]);
        RemoveQueued(manager, i);
    }
    // Only keys 0 and -1 go on to the cached entry sounds and the kept handles.
    if (key != 0 && key != -1) return;
    const int32_t count = SoundDataCount(SOUND_KIND_SE);
    for (const auto& [entry, handle] : manager.EntryHandles[SOUND_KIND_SE]) {
        if (entry >= 0 && entry < count && handle != 0) SoundHandle_Stop(handle, 0);
    }
    for (const int32_t kept : manager.SeKeepHandles) {
        if (SoundHandle_IsPlaying(kept) != 0) SoundHandle_Stop(kept, 0);
    }
    manager.SeKeepHandles.clear();
}
