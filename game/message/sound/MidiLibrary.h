// The optional outside MIDI player library, loaded once at start-up from the
// program's folder. Its entry points are looked up by name; each one is
// called only when it was found, so a library that lacks some of them, or
// no library at all (the table empty), plays what it can and the game goes
// on. An item of the library's list is a BGM entry number of the system
// database plus 1. The library keeps copies of what it is handed.
#pragma once
#include <cstdint>
#include <string>

// The library's calling convention: the platform's standard one, which on
// 32-bit Windows is stdcall.
#if defined(_WIN32) && defined(__i386__)
#define TV_MIDI_CALL __attribute__((stdcall))
#else
#define TV_MIDI_CALL
#endif

// The entry points the game calls; null where the library does not export
// one (and all of them while no library is loaded).
struct Game_MidiEntries {
    int32_t(TV_MIDI_CALL* OpenDevice)(int32_t device, int32_t option);
    int32_t(TV_MIDI_CALL* AddListFromMemory)(const void* bytes, int32_t byteCount, int32_t option, int32_t item);
    int32_t(TV_MIDI_CALL* DeleteListItem)(int32_t item);
    int32_t(TV_MIDI_CALL* Play)(int32_t option, int32_t item, int32_t startMs, int32_t fadeInMs, int32_t keyShift);
    int32_t(TV_MIDI_CALL* Stop)(int32_t fadeOutMs);
    int32_t(TV_MIDI_CALL* Pause)();
    int32_t(TV_MIDI_CALL* Restart)();
    int32_t(TV_MIDI_CALL* SetMasterTempo)(float tempo);
    int32_t(TV_MIDI_CALL* SetMasterVolume)(int32_t volume);
    int32_t(TV_MIDI_CALL* GetPlayerStatus)(void* status, int32_t byteCount);
    int32_t(TV_MIDI_CALL* GetSmfInformation)(void* information, int32_t byteCount, int32_t item);
    int32_t(TV_MIDI_CALL* ClearList)();
};

extern Game_MidiEntries MidiEntries;

// The library's file name, looked for in the program's folder.
inline constexpr const char* MIDI_LIBRARY_FILE_NAME = "GuruGuruSMF4.dll";
// The device numbers the game opens: the default device, or (when the
// game's MIDI device setting is not 0) the library's own synthesizer.
inline constexpr int32_t MIDI_DEVICE_DEFAULT = -1;
inline constexpr int32_t MIDI_DEVICE_LIBRARY = -1100;
// Master volumes run from -127 (silent) upward; a play starts from silence.
inline constexpr int32_t MIDI_VOLUME_SILENT = -127;

// Loads the library file (UTF-8 path) and looks up its entry points; false
// when the file does not load, and the table stays empty then. The library
// stays loaded until the program ends.
bool LoadMidiPlayerLibrary(const std::string& path);
// Every entry back to "not found" (a test's library is gone).
void ClearMidiEntries();
// The start-up's marker that the MIDI device was set up; made once.
void EnsureMidiMarker();
bool MidiMarkerMade();

// The calls the sound manager and the program make; each does nothing when
// its entry point was not found.
void MidiOpenDevice(int32_t device);
void MidiAddListFromMemory(const void* bytes, int32_t byteCount, int32_t item);
void MidiDeleteListItem(int32_t item);
void MidiPlay(int32_t item, int32_t startMs, int32_t keyShift);
void MidiStop();
void MidiPause();
void MidiRestart();
void MidiSetMasterTempo(float tempo);
void MidiSetMasterVolume(int32_t volume);
void MidiClearList();
// The play position and the length of the item now playing in ms, as the
// library's status records give them; 0 without the entry point.
int32_t MidiPlayPositionMs();
int32_t MidiLengthMs(int32_t item);
