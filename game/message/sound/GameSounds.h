// The game's one sound manager as the interpreter and the map call on it:
// the manager's operations on SoundManager, and the sound items of the
// variable operation plus's other values.
#pragma once
#include <cstdint>
#include <string>

void PlayGameSound(int32_t kind, int32_t number, int32_t fade, int32_t startMs, int32_t key);
bool LoadGameDatabaseSound(int32_t kind, int32_t number);
bool ReleaseGameSound(int32_t kind, int32_t number);
// Stops what plays, not what is kept loaded.
void StopIdleGameSounds();
int32_t RunGameSoundOperation(int32_t kind, int32_t fade, int32_t loop, int32_t volume, int32_t tempo, int32_t startMs,
                              const std::string& name);
int32_t GameSoundTempo(int32_t kind);
void SetGameSoundTempo(int32_t kind, int32_t percent);
void SetGameSoundVolume(int32_t kind, int32_t percent);
void ScaleGameSoundVolume(int32_t kind, int32_t percent);
// The other-values item: 1-6 the BGM and BGS playing (-1 for a number
// beyond the system database's entries), their positions and lengths in
// milliseconds; the rest as a game without their sources.
int32_t SoundOrOtherValue(int32_t item);
// The length in milliseconds of a sound file (a path below the current
// folder), opened only to be measured; -1 when it cannot be opened.
int32_t SoundFileLengthMs(const std::string& path);
