// Least bodies until the sound manager lands: nothing plays.
#include "message/SoundManager.h"

Game_SoundManager SoundManager;

void PlayOrStopSound(Game_SoundManager&, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void StopSoundEffects(Game_SoundManager&, int32_t) {}
void StopAllSounds(Game_SoundManager&, int32_t) {}
void UpdateSounds(Game_SoundManager&) {}
void SizeSoundTables(Game_SoundManager&) {}
int32_t LoadSoundFile(Game_SoundManager&, const std::string&) { return -1; }
int32_t FindSoundHandleByFile(const Game_SoundManager&, const std::string&) { return -1; }
void EnsureMidiMarker() {}
void ClearMidiList() {}
