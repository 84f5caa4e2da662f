// MIDI output: the platform's MIDI paths plug in as a table the music
// handles call (none on a platform without MIDI), and the portable rules of
// the MCI sequencer path (replay on the end notification while looping,
// close otherwise) and of the DirectMusic play state, run over a table of
// the platform's calls so that tests can record them.
#pragma once
#include <cstdint>

#include "TvSound.h"

namespace Tovix {

// The platform's MIDI output, called by the music handles; each answers 0
// (IsPlaying: 1 / 0, or -1 when the mode is unknown), -1 on failure.
struct MIDI_OUTPUT_TABLE {
    int (*Stop)(MUSIC_HANDLE* music);
    int (*IsPlaying)(MUSIC_HANDLE* music);
    int (*Update)(MUSIC_HANDLE* music);
    int (*Release)(MUSIC_HANDLE* music);
};

// The system's MCI command and flag numbers used here.
constexpr uint32_t MIDI_MCI_CLOSE = 0x0804;
constexpr uint32_t MIDI_MCI_PLAY = 0x0806;
constexpr uintptr_t MIDI_MCI_NOTIFY = 0x00000001;
constexpr uintptr_t MIDI_MCI_FROM = 0x00000004;
constexpr int MIDI_STOP_MESSAGE_PASSES = 5;
constexpr int MIDI_TEMP_PATH_CHARS = 260;

// The parameter records of the play and close commands, laid out as the
// system reads them.
struct MIDI_MCI_PLAY_PARAMS {
    uintptr_t Callback;
    uint32_t From;
    uint32_t To;
};
struct MIDI_MCI_GENERIC_PARAMS {
    uintptr_t Callback;
};

// The sequencer's state. Opening a sequence is not done here: whatever plays
// a MIDI file through MCI sets the device, the flags and the temporary path.
struct MIDI_MCI_STATE {
    uint32_t DeviceId;
    int LoopPlay;  // 1: play again from the top when the sequence ends
    int Playing;   // 1 while a sequence opened through MCI plays
    char16_t TempPath[MIDI_TEMP_PATH_CHARS];
    int TempWritten;
};
extern MIDI_MCI_STATE MidiMciState;

// The platform's calls the MCI rules make.
struct MIDI_MCI_CALLS {
    uint32_t (*SendCommand)(uint32_t device, uint32_t message, uintptr_t flags, uintptr_t params);
    // The window the end notification goes to.
    uintptr_t (*NotifyWindow)();
    // One pass of the library's message processing.
    int (*ProcessMessages)();
    int (*DeleteFile)(const char16_t* path);
};

// The end notification: replay from the top while looping, else close a
// playing sequence. 0.
int MidiMci_ProcessNotify(const MIDI_MCI_CALLS* calls);
// Stop (the loop flag already cleared by the caller): the notification rules
// close the sequence, then five message passes; the temporary file goes.
int MidiMci_Stop(const MIDI_MCI_CALLS* calls);
// The temporary file: deleted after a stop when it was written, and at the
// end whenever a path is set.
void MidiMci_DeleteWrittenTempFile(const MIDI_MCI_CALLS* calls);
void MidiMci_DeleteNamedTempFile(const MIDI_MCI_CALLS* calls);

// The DirectMusic per-frame rule: once the performance has confirmed that a
// segment sounds, the playing flag follows it; before, only the confirmation
// is noted.
void MidiMusic_FollowSegment(MUSIC_HANDLE* music, int sounding);

}  // namespace Tovix
