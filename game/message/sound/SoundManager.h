// The game's sound manager: which sounds of the system database are loaded
// under which library sound handle, the background music (BGM) and sound
// (BGS) with their fades, volumes and tempos, the queue of sound effects
// (SE) waiting to start or to end, and whether the BGM plays through the
// outside MIDI library. Categories: 0 BGM, 1 BGS, 2 SE, taken from types 1,
// 2 and 3 of the system database; the last ten entries of each type are the
// by-name pool that sounds named by file are put into.
//
// One global record, replaced by a fresh one at every reload of the game.
// Everything runs on the main thread; the library's sound streaming goes on
// on its own thread and is reached only through the library's calls.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum : int32_t {
    SOUND_KIND_BGM = 0,
    SOUND_KIND_BGS = 1,
    SOUND_KIND_SE = 2,
    SOUND_KIND_COUNT = 3,
};

// Results of a by-name request beside an entry number: a name that cannot
// be used, and "done, play nothing".
enum : int32_t {
    SOUND_OPERATION_UNUSABLE = -1,
    SOUND_OPERATION_DONE = -10,
};

// The by-name pool: the last entries of each sound type.
inline constexpr int32_t SOUND_POOL_SLOTS = 10;

struct Game_SoundManager {
    // Per category: entry number to its loaded handle (0 none).
    std::map<int32_t, int32_t> EntryHandles[SOUND_KIND_COUNT];
    // Per handle: its frequency in Hz right after loading (tempo is a
    // percent of it), and its loop points in samples from the file's tags.
    std::map<int32_t, int32_t> BaseFrequency;
    std::map<int32_t, int32_t> LoopStartSamples;
    std::map<int32_t, int32_t> LoopEndSamples;
    int32_t FadingBgmHandle = 0;
    int32_t BgmHandle = 0;  // 0 also while the BGM is MIDI
    int32_t FadingBgsHandle = 0;
    int32_t BgsHandle = 0;
    // BGM, then BGS: frames left in the running fade (-1 none) and its length.
    int32_t FadeFramesLeft[2] = {-1, -1};
    int32_t FadeFramesTotal[2] = {-1, -1};
    // Target volumes (entry volume x master volume / 100) and tempos, percent.
    int32_t BgmVolume = 100;
    int32_t BgsVolume = 100;
    int32_t BgmTempo = 100;
    int32_t BgsTempo = 100;
    // The fading sound's volume when its fade-out began, and the volume the
    // current sound moves from towards its target.
    int32_t BgmFadeOutVolume = 0;
    int32_t BgsFadeOutVolume = 0;
    int32_t BgmFadeInVolume = 0;
    int32_t BgsFadeInVolume = 0;
    // The sound-effect queue, one element per order: the handle to start (-1
    // a stop order), frames until it runs (-1 started), and its key (0 the
    // entry's own handle; any other a private copy, or what a stop order
    // stops: -1 everything).
    std::vector<int32_t> SeQueueHandles;
    std::vector<int32_t> SeQueueDelays;
    std::vector<int32_t> SeQueueKeys;
    // Per BGM entry: 0 sampled (or not known yet), 1 MIDI, -1 a MIDI file
    // that was not found.
    std::vector<int32_t> BgmKind;
    bool BgmIsMidi = false;
    bool FadingBgmIsMidi = false;
    bool MidiListReady = false;
    int32_t MidiCurrentItem = 0;
    // Sound effects still playing when their pool slot took another sound.
    std::vector<int32_t> SeKeepHandles;
    // Percent to the library's 0-255 volume.
    double VolumeScale = 2.5;
};

extern Game_SoundManager SoundManager;
// Full sound path (the data folder's name and the file name) to the handle
// loaded by name: map 0 holds BGM and BGS, map 1 sound effects.
extern std::map<std::string, int32_t> SoundNameCache[2];

// ---- The record

// Defaults into the record; empties both name caches.
void InitSoundManager(Game_SoundManager& manager);
// The end of a record: every sound handle of the library goes, the name
// caches are emptied and the tables freed.
void ResetSoundManager(Game_SoundManager& manager);
// BGM kinds sized from the database (its BGM count + 20); 1.
int32_t SizeSoundTables(Game_SoundManager& manager);
// After a change of the databases: sized again, every sound stopped and
// released, the current and fading sounds, fades, caches, queue and MIDI
// list forgotten; 1.
int32_t ResizeSoundTables(Game_SoundManager& manager);
// Releases the idle cached sounds of the database entries (all: every sound
// of the library, name caches included); true.
bool StopAllSounds(Game_SoundManager& manager, bool all);
// Releases one handle found by value in the category's table; the sound
// that plays as BGM or BGS is never released this way.
void ReleaseCachedSound(Game_SoundManager& manager, int32_t category, int32_t handle);
// Releases the handle loaded for one entry; false when there is none, or it
// plays as BGM or BGS.
bool ReleaseSoundEntry(Game_SoundManager& manager, int32_t category, int32_t entry);
// A save loaded into the running game (its BGM and BGS already stopped):
// the entries of the BGM and BGS it names are released, so that they load
// again from the names the save holds, and the sound-effect queue empties.
void ReleaseSoundsOfLoadedSave(Game_SoundManager& manager, int32_t bgm, int32_t bgs);
// The BGM and the BGS stopped at once (a save loaded into the running game).
void StopBgmAndBgs(Game_SoundManager& manager);

// ---- Database sounds

// Makes sure the entry's sound is loaded; true also when nothing had to or
// may be loaded, false on failure (reported).
bool LoadDatabaseSound(Game_SoundManager& manager, int32_t category, int32_t entry);
// Selects, replaces or stops (entry -1 or 65535) the BGM or the BGS with a
// fade of `fade` frames and a start position in ms, or queues a sound
// effect (or a stop order) `fade` frames ahead under a key.
void PlayOrStopSound(Game_SoundManager& manager, int32_t category, int32_t entry, int32_t fade, int32_t position,
                     int32_t key);
// The windows' cursor and decision sounds: the SE entry as a private copy,
// when the number is 0 or more and the entry names a file.
void PlaySystemSoundEffect(Game_SoundManager& manager, int32_t entry);

// ---- Once a frame

// The BGM and BGS fades and the sound-effect queue's start and age passes.
void UpdateSounds(Game_SoundManager& manager);
// Stops the queued effects of a key at once (-1 every one); keys 0 and -1
// also stop every loaded SE entry and the kept sounds.
void StopSoundEffects(Game_SoundManager& manager, int32_t key);

// ---- Sound files

// Loads a sound named by file (below the data folder) into the name cache,
// or for a MIDI BGM into the MIDI library's list as the entry's item.
void LoadSoundFile(Game_SoundManager& manager, int32_t category, int32_t entry, const std::string& name);
// The loop points that "LOOPSTART=" and "LOOPLENGTH=" in the first 1,000
// bytes of the file give, recorded for the handle.
void ReadLoopTags(Game_SoundManager& manager, int32_t handle, const uint8_t* image, size_t bytes);
// Puts the MIDI files of the BGM entries below the pool into the MIDI
// library's list once (until the tables are sized again).
void PreloadMidiEntry(Game_SoundManager& manager);

// ---- Sounds by file name

// A by-name request's text: the file (line 1), and the volume, tempo and
// loop lines that replace the request's own values when present.
struct Game_SoundRequest {
    std::string File;
    int32_t Volume = 100;
    int32_t Tempo = 100;
    int32_t Loop = 0;
};
// Reads the lines ("\r" dropped); false for a name that cannot be used
// (empty, or a line break at byte 0 or 1).
bool ParseSoundRequestText(const std::string& name, Game_SoundRequest* request);

// A sound named by its file (the name text: file, then optional volume,
// tempo and loop lines): the pool entry to play, SOUND_OPERATION_UNUSABLE,
// or SOUND_OPERATION_DONE when nothing more is to be done. "INITIALIZE"
// resets the sound manager.
int32_t RunSoundOperation(Game_SoundManager& manager, int32_t category, int32_t fade, int32_t loop, int32_t volume,
                          int32_t tempo, int32_t startPosition, const std::string& name);

// ---- Volumes and tempos set from outside

// The BGM (0) or BGS (1) entry volume written by a script: a three-frame
// move to the new target.
void SetSoundVolumeSetting(Game_SoundManager& manager, int32_t kind, int32_t percent);
// The BGM (0) or BGS (1) tempo in percent, and its value.
void SetSoundTempo(Game_SoundManager& manager, int32_t kind, int32_t percent);
int32_t SoundTempo(const Game_SoundManager& manager, int32_t kind);
// A new master volume of the BGM (0) or BGS (1): the target from the
// current entry volume, applied at the next update unless a fade runs.
void ApplyMasterVolume(Game_SoundManager& manager, int32_t kind, int32_t percent);
// After a map chose its BGM or BGS: the current volume (the by-name
// request's when the map named a file) applied at the next update.
void ApplyMapSoundVolume(Game_SoundManager& manager, int32_t kind, bool fromOperation);
// The BGM's (0) or BGS's (1) play position and length in ms (the MIDI
// library's for a MIDI BGM), 0 while none plays.
int32_t SoundPlayPositionMs(const Game_SoundManager& manager, int32_t kind);
int32_t SoundLengthMs(const Game_SoundManager& manager, int32_t kind);

// ---- Names

// The path a sound file is loaded and cached under: the data folder's name
// followed by the file name.
std::string SoundFullPath(const std::string& name);
// ".mid" or ".MID" starting at the fifth- or fourth-last byte.
bool IsMidiSoundName(const std::string& path);
// ".png", ".PNG", ".jpg" or ".JPG" anywhere.
bool IsImageSoundName(const std::string& path);
