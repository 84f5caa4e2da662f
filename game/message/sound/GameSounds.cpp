/*
 * Passes sound requests on to the shared functions, supplying the one SoundManager so that callers
 * never handle it. It also answers numbered queries about the current BGM and BGS, and measures
 * the length of a sound file by loading it briefly.
 */
#include "message/sound/GameSounds.h"

#include <algorithm>
#include <climits>

#include "TvHandle.h"
#include "TvSound.h"
#include "data/Database.h"
#include "data/DatabaseAccess.h"
#include "interpreter/VariableCommands.h"
#include "message/sound/SoundManager.h"
#include "picture/SystemState.h"

void PlayGameSound(int32_t kind, int32_t number, int32_t fade, int32_t startMs, int32_t key) {
    PlayOrStopSound(SoundManager, kind, number, fade, startMs, key);
}
bool LoadGameDatabaseSound(int32_t kind, int32_t number) { return LoadDatabaseSound(SoundManager, kind, number); }
bool ReleaseGameSound(int32_t kind, int32_t number) { return ReleaseSoundEntry(SoundManager, kind, number); }
void StopIdleGameSounds() { StopAllSounds(SoundManager, false); }
int32_t RunGameSoundOperation(int32_t kind, int32_t fade, int32_t loop, int32_t volume, int32_t tempo, int32_t startMs,
                              const std::string& name) {
    return RunSoundOperation(SoundManager, kind, fade, loop, volume, tempo, startMs, name);
}
int32_t GameSoundTempo(int32_t kind) { return SoundTempo(SoundManager, kind); }
void SetGameSoundTempo(int32_t kind, int32_t percent) { SetSoundTempo(SoundManager, kind, percent); }
void SetGameSoundVolume(int32_t kind, int32_t percent) { SetSoundVolumeSetting(SoundManager, kind, percent); }
void ScaleGameSoundVolume(int32_t kind, int32_t percent) { ApplyMasterVolume(SoundManager, kind, percent); }

int32_t SoundOrOtherValue(int32_t item) {
    // Odd items ask about BGM and even ones about BGS: 3 is the BGM position, 4 the BGS position.
    // Items outside 1 to 6 ignore this choice.
    const int32_t kind = item % 2 == 1 ? SOUND_KIND_BGM : SOUND_KIND_BGS;
    switch (item) {
        case 1: case 2: {
            const int32_t current = kind == SOUND_KIND_BGM ? SystemState.CurrentBgmId : SystemState.CurrentBgsId;
            // An id past the end of its database list reads as -1: with a count of 10, id 9 is
            // returned but 10 is not.
            return current < GetDatabaseDataCount(SystemDatabase, kind + 1) ? current : -1;
        }
        case 3: case 4: return SoundPlayPositionMs(SoundManager, kind);
        case 5: case 6: return SoundLengthMs(SoundManager, kind);
        default: return IdleVariablePlusSources.OtherValue(item);
    }
}

int32_t SoundFileLengthMs(const std::string& path) {
    const Tovix::HANDLE_ID handle = Tovix::SoundHandle_LoadStreamedChar(path.c_str());
    if (handle == -1) return -1;
    const int64_t length = Tovix::SoundHandle_GetLengthMs(handle);
    // Measured, not played: the handle goes at once.
    Tovix::Handle_Delete(handle);
    // Clamped before narrowing, so 3000000000 ms gives INT32_MAX instead of a wrapped value, and a
    // negative length becomes -1, as for a failed load.
    return int32_t(std::clamp<int64_t>(length, -1, INT32_MAX));
}
