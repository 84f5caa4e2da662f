// Least bodies until the sound manager lands: nothing plays.
#include "message/SoundManager.h"

#include "data/Database.h"
#include "data/DatabaseAccess.h"

Game_SoundManager SoundManager;

void PlayOrStopSound(Game_SoundManager&, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void PlaySystemSoundEffect(Game_SoundManager& manager, int32_t entry) {
    constexpr int32_t SOUND_EFFECT_TYPE = 3;
    // The sign is tested first, so a negative entry never reaches the database lookup.
    if (entry < 0 || GetDatabaseString(SystemDatabase, SOUND_EFFECT_TYPE, entry, 0).empty()) return;
    PlayOrStopSound(manager, SOUND_KIND_SE, entry, 0, 0, -1);
}
void StopSoundEffects(Game_SoundManager&, int32_t) {}
void StopAllSounds(Game_SoundManager&, int32_t) {}
void UpdateSounds(Game_SoundManager&) {}
void SizeSoundTables(Game_SoundManager&) {}
// The answer is the same -1 that stands for a file that did not load, so a caller takes its
// failure path and FindSoundHandleByFile agrees with it.
int32_t LoadSoundFile(Game_SoundManager&, const std::string&) { return -1; }
int32_t FindSoundHandleByFile(const Game_SoundManager&, const std::string&) { return -1; }
void EnsureMidiMarker() {}
void ClearMidiList() {}
