// What the sound manager's files share: the database fields of a sound
// entry, the state records' sound fields, the counts and volumes with their
// bounds, and the file reading. Only the sound manager's own files include
// it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "message/sound/SoundManager.h"

// The system-database type of a category and the fields of its entries.
enum : int32_t {
    SOUND_FIELD_FILE = 0,
    SOUND_FIELD_VOLUME = 1,
    SOUND_FIELD_TEMPO = 2,
    SOUND_FIELD_LOOP = 3,
};
inline int32_t SoundType(int32_t category) { return category + 1; }
inline bool IsSoundCategory(int32_t category) { return category >= SOUND_KIND_BGM && category <= SOUND_KIND_SE; }
// The name cache of a category: BGM and BGS share the first.
inline int32_t NameCacheOf(int32_t category) { return category / 2; }

// The entry's int or text field of the system database (errors reported by
// the database access).
int32_t SoundField(int32_t category, int32_t entry, int32_t field);
std::string SoundFileName(int32_t category, int32_t entry);
// The data count of the category's type; -1 for a missing or empty type.
int32_t SoundDataCount(int32_t category);
// The first entry of the category's by-name pool.
int32_t SoundPoolBase(int32_t category);
// The master volumes in percent: BGM, and BGS with the sound effects.
int32_t BgmMasterVolume();
int32_t BgsMasterVolume();
int32_t SeMasterVolume();
// The entry volumes in effect for the current BGM and BGS (0 BGM, 1 BGS).
int32_t& CurrentSoundVolume(int32_t kind);
// False when Game.ini's SEandBGM leaves the category silent.
bool SoundCategoryEnabled(int32_t category);

// The handle loaded for an entry (0 none); reading inserts nothing.
int32_t EntryHandle(const Game_SoundManager& manager, int32_t category, int32_t entry);
int32_t BaseFrequencyOf(const Game_SoundManager& manager, int32_t handle);
int32_t BgmKindAt(const Game_SoundManager& manager, int32_t entry);
// A BGM entry's kind: a sampled file or a MIDI file.
inline constexpr int32_t BGM_KIND_SAMPLED = 0;
inline constexpr int32_t BGM_KIND_MIDI = 1;
void SetBgmKind(Game_SoundManager& manager, int32_t entry, int32_t kind);
// A handle the manager gives up: deleted, and its frequency and loop
// points forgotten, so that a recycled handle starts clean.
void DeleteSound(Game_SoundManager& manager, int32_t handle);
void ForgetSound(Game_SoundManager& manager, int32_t handle);

// A fade count of no fade in progress.
inline constexpr int32_t FADE_NONE = -1;
// Fade counts of a fade in frames (fade + 1, never below 0).
int32_t FadeCount(int32_t fade);
void SetFadeCounts(Game_SoundManager& manager, int32_t kind, int32_t fade);
// a x b / 100 truncated, within 32 bits.
int32_t PercentOf(int64_t a, int64_t b);
// A volume in the library's 0-255 scale, clamped.
void SetSoundVolume255(double volume, int32_t handle);
// The frequency for a tempo: the base frequency x tempo / 100; the sound's
// own (-1) for a tempo of 0 or below, whose tempo then counts as 100.
int32_t TempoFrequency(int32_t baseFrequency, int32_t tempo, int32_t* tempoInEffect);
// A MIDI tempo in percent to the MIDI player's factor.
inline constexpr float TEMPO_FACTOR = 0.01f;

// The whole file through the file layer (archives included); false when
// it cannot be opened. A null buffer only tests that it opens.
bool ReadSoundFile(const std::string& path, std::vector<uint8_t>* bytes);
// The library's load settings for the category's next load: BGM and BGS
// honour loop tags and stay compressed; SE are decoded at load.
void SetSoundLoadSettings(int32_t category);
// The library's play buffers of a loaded sound.
inline constexpr int32_t PLAY_BUFFERS = 3;
// A file name as it may stand in a message: long names are cut.
std::string NameForMessage(const std::string& name);
void ShowSoundError(const std::string& heading, const std::string& message, const std::string& location);
