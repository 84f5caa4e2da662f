// Choosing the output: the request flags and the selection loop that tries
// the platform's outputs in a fixed order, each failure falling through to
// the next. The attempts themselves are the platform's.
#include "TvLog.h"
#include "TvSound.h"

namespace Tovix {

namespace {

// Decides which sound output gets opened from a set of shared request flags. The setters fill in
// the flags and refuse once the sound system is initialised. SoundOutput_Select then runs passes
// in the order DirectMusic, ASIO, WaveOut, WASAPI, XAudio2 and DirectSound, skipping what is not
// requested. A failed attempt changes the flags so that the next pass moves on, and the flags left
// at the end tell the log line which output won.
constexpr int DIRECT_MUSIC_MODE_LAST = 2;

bool Started() { return SoundSystemState.Initialised != 0; }

bool DirectMusicRequested() {
    return SoundOutputState.DirectMusicMode == 1 || SoundOutputState.DirectMusicMode == 2;
}

// One pass: the first output the flags select. 0 opened, 1 try again, -1 the
// start-up fails.
int TryNextOutput(const SOUND_OUTPUT_ATTEMPTS* attempts, bool* family) {
    SOUND_OUTPUT_STATE& state = SoundOutputState;
    *family = false;
    if (DirectMusicRequested()) {
        const int result = attempts->DirectMusic();
        if (result == 0) {
            *family = true;
            return 0;
        }
        if (result == SOUND_OUTPUT_ATTEMPT_FATAL) return -1;
        // Dropping the mode is what makes the next pass go past DirectMusic; without it the same
        // attempt would repeat forever.
        state.DirectMusicMode = 0;
        return 1;
    }
    if (state.AsioRequested) {
        if (attempts->Asio() == 0) return 0;
        state.AsioRequested = 0;
        // The next candidate must not inherit the self mixer mark from an output that failed to
        // open.
        state.SelfMixInUse = 0;
        return 1;
    }
    if (state.WaveOutRequested) {
        if (attempts->WaveOut() == 0) return 0;
        state.WaveOutRequested = 0;
        state.SelfMixInUse = 0;
        return 1;
    }
    if (!state.DirectSoundFamilyRequested) {
        const int result = attempts->Wasapi();
        if (result == 0) {
            // A non-null marker records that an output is open, so a second SoundOutput_Select is
            // refused.
            state.OutputObject = SoundOutput_SelfMixMarker();
            return 0;
        }
        state.SelfMixInUse = 0;
        // An exclusive failure tries shared mode next; any other gives up
        // WASAPI for the XAudio2/DirectSound family.
        if (result == SOUND_OUTPUT_ATTEMPT_RETRY_SHARED && state.WasapiExclusive) {
            // The family flag stays clear, so the next pass calls Wasapi again in shared mode. If
            // that fails too, this branch no longer applies and the family is tried.
            state.WasapiExclusive = 0;
        } else {
            state.DirectSoundFamilyRequested = 1;
        }
        return 1;
    }
    *family = true;
    if (state.XAudio2Requested) {
        if (attempts->XAudio2() == 0) return 0;
        state.XAudio2Requested = 0;
        return 1;
    }
    // DirectSound is the last candidate, so its failure ends the selection instead of asking for
    // another pass.
    return attempts->DirectSound() == 0 ? 0 : -1;
}

}  // namespace

int SoundSystem_SetUseXAudio2(int flag) {
    if (Started()) return -1;
    if (flag) {
        SoundOutputState.XAudio2Requested = 1;
        // Skips WASAPI, and the two clears below remove the outputs that would be tried before
        // XAudio2.
        SoundOutputState.DirectSoundFamilyRequested = 1;
        SoundOutputState.AsioRequested = 0;
        SoundOutputState.WaveOutRequested = 0;
    } else {
        // DirectSoundFamilyRequested keeps its value, so after an earlier enable the selection
        // goes to DirectSound, not WASAPI.
        SoundOutputState.XAudio2Requested = 0;
    }
    return 0;
}

int SoundSystem_SetUseWaveOut(int flag) {
    if (Started()) return -1;
    SoundOutputState.WaveOutRequested = flag ? 1 : 0;
    return 0;
}

int SoundSystem_SetUseAsio(int flag, int driverIndex) {
    if (Started()) return -1;
    SoundOutputState.AsioRequested = flag ? 1 : 0;
    // A negative index falls back to driver 0, and the index is stored even when ASIO is being
    // turned off.
    SoundOutputState.AsioDriverIndex = driverIndex < 0 ? 0 : driverIndex;
    return 0;
}

int SoundSystem_SetWasapiExclusive(int flag) {
    if (Started()) return -1;
    SoundOutputState.WasapiExclusive = flag ? 1 : 0;
    return 0;
}

int SoundSystem_SetDirectMusicMode(int mode) {
    if (Started() || mode < 0 || mode > DIRECT_MUSIC_MODE_LAST) return -1;
    SoundOutputState.DirectMusicMode = mode;
    return 0;
}

int SoundOutput_Select(const SOUND_OUTPUT_ATTEMPTS* attempts) {
    if (SoundOutputState.OutputObject != nullptr) return -1;
    for (;;) {
        bool family = false;
        const int result = TryNextOutput(attempts, &family);
        if (result < 0) {
            SoundOutputState.OutputObject = nullptr;
            SoundOutputState.SelfMixInUse = 0;
            return -1;
        }
        if (result > 0) continue;
        if (family && attempts->AfterFamilyStart != nullptr) attempts->AfterFamilyStart();
        return 0;
    }
}

void SoundOutput_WriteFamilySuccessLine() {
    const SOUND_OUTPUT_STATE& state = SoundOutputState;
    // Stays silent unless the flags left by the selection point to the XAudio2 or DirectSound
    // family.
    if (state.WaveOutRequested || state.AsioRequested || !state.DirectSoundFamilyRequested) return;
    if (state.XAudio2Requested) {
        Log_IndentOut();
        Log_AddTextUTF16(u"XAudio2 の初期化は正常に終了しました\n");
    } else {
        Log_AddTextUTF16(u"DirectSound の初期化は正常に終了しました\n");
    }
}

}  // namespace Tovix
