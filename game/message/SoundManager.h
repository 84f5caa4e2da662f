// The game's sound state: the BGM, BGS and sound effects loaded by database
// number or by file name, their fades and queued changes, and the MIDI
// player's device marker. One global instance, replaced by a new one at
// every reload of the game.
#pragma once
#include <cstdint>
#include <string>

enum : int32_t {
    SOUND_KIND_BGM = 0,
    SOUND_KIND_BGS = 1,
    SOUND_KIND_SE = 2,
};

struct Game_SoundManager {
    int32_t LoadedCount[3] = {};
};

extern Game_SoundManager SoundManager;

// Sound number -1 with 0, 0, -1 stops the kind.
void PlayOrStopSound(Game_SoundManager& manager, int32_t kind, int32_t number, int32_t fade, int32_t start,
                     int32_t selector);
// The windows' sounds: plays sound-effect entry `entry` of the system
// database as a database sound effect would play; a negative entry or one
// without a file name plays nothing.
void PlaySystemSoundEffect(Game_SoundManager& manager, int32_t entry);
// One handle, or every sound effect with -1.
void StopSoundEffects(Game_SoundManager& manager, int32_t handle);
void StopAllSounds(Game_SoundManager& manager, int32_t flag);
void UpdateSounds(Game_SoundManager& manager);
void SizeSoundTables(Game_SoundManager& manager);
// Loads a sound file by name (below the game folder); the handle the
// manager keeps for it, -1 when it does not load.
int32_t LoadSoundFile(Game_SoundManager& manager, const std::string& name);
// The handle the manager keeps for a file loaded by name; -1 none.
int32_t FindSoundHandleByFile(const Game_SoundManager& manager, const std::string& path);
// At exit, while the MIDI player library is loaded.
void EnsureMidiMarker();
void ClearMidiList();
