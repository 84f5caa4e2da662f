// A MIDI player library of our own for tests (never part of the player): it
// plays nothing and records every call as one line of text, so that a test
// or a replay can compare what the game asked of the library. Natively its
// functions fill the game's entry table directly; on Windows the same
// functions are exported by TvMidiTestLibrary.dll under the library's
// entry-point names, which also appends each line to a file.
#pragma once
#include <string>
#include <vector>

#include "message/sound/MidiLibrary.h"

// The lines recorded so far, one a call ("Play 1 2 0 0 24").
std::vector<std::string>& MidiRecordedCalls();
// Every entry of the table set to a recording function.
void FillRecordingMidiEntries(Game_MidiEntries& entries);
// Called with each line as it is recorded (the library file writes it).
void SetMidiRecordSink(void (*sink)(const std::string& line));

// The recording functions, one per entry point.
int32_t TV_MIDI_CALL RecordOpenDevice(int32_t device, int32_t option);
int32_t TV_MIDI_CALL RecordAddListFromMemory(const void* bytes, int32_t byteCount, int32_t option, int32_t item);
int32_t TV_MIDI_CALL RecordDeleteListItem(int32_t item);
int32_t TV_MIDI_CALL RecordPlay(int32_t option, int32_t item, int32_t startMs, int32_t fadeInMs, int32_t keyShift);
int32_t TV_MIDI_CALL RecordStop(int32_t fadeOutMs);
int32_t TV_MIDI_CALL RecordPause();
int32_t TV_MIDI_CALL RecordRestart();
int32_t TV_MIDI_CALL RecordSetMasterTempo(float tempo);
int32_t TV_MIDI_CALL RecordSetMasterVolume(int32_t volume);
int32_t TV_MIDI_CALL RecordGetPlayerStatus(void* status, int32_t byteCount);
int32_t TV_MIDI_CALL RecordGetSmfInformation(void* information, int32_t byteCount, int32_t item);
int32_t TV_MIDI_CALL RecordClearList();
