// The MCI sequencer's notification and stop rules, and the DirectMusic play
// state rule.
#include "TvSoundMidi.h"

namespace Tovix {

// Applies the sequencer's end and stop rules to one shared state record. A stop runs the same rule
// as an end notification, then lets messages through before it removes the temporary file.
MIDI_MCI_STATE MidiMciState{};

int MidiMci_ProcessNotify(const MIDI_MCI_CALLS* calls) {
    MIDI_MCI_STATE& s = MidiMciState;
    if (s.LoopPlay == 1) {
        MIDI_MCI_PLAY_PARAMS play{calls->NotifyWindow(), 0, 0};
        calls->SendCommand(s.DeviceId, MIDI_MCI_PLAY, MIDI_MCI_NOTIFY | MIDI_MCI_FROM, uintptr_t(&play));
        s.Playing = 1;
    } else if (s.Playing == 1) {
        MIDI_MCI_GENERIC_PARAMS close{0};
        calls->SendCommand(s.DeviceId, MIDI_MCI_CLOSE, 0, uintptr_t(&close));
        s.Playing = 0;
    }
    return 0;
}

int MidiMci_Stop(const MIDI_MCI_CALLS* calls) {
    // A LoopPlay still at 1 would make this call restart the sequence.
    MidiMci_ProcessNotify(calls);
    for (int pass = 0; pass < MIDI_STOP_MESSAGE_PASSES; ++pass) calls->ProcessMessages();
    MidiMci_DeleteWrittenTempFile(calls);
    return 0;
}

void MidiMci_DeleteWrittenTempFile(const MIDI_MCI_CALLS* calls) {
    if (MidiMciState.TempWritten != 1) return;
    calls->DeleteFile(MidiMciState.TempPath);
    // TempPath stays set, so MidiMci_DeleteNamedTempFile can still delete by name later.
    MidiMciState.TempWritten = 0;
}

void MidiMci_DeleteNamedTempFile(const MIDI_MCI_CALLS* calls) {
    if (MidiMciState.TempPath[0] == 0) return;
    calls->DeleteFile(MidiMciState.TempPath);
    MidiMciState.TempPath[0] = 0;
    MidiMciState.TempWritten = 0;
}

void MidiMusic_FollowSegment(MUSIC_HANDLE* music, int sounding) {
    // The first sounding report sets PlayState alone; Playing is written from the next call on.
    if (music->PlayState) {
        music->Playing = sounding ? 1 : 0;
    } else if (sounding) {
        music->PlayState = 1;
    }
}

}  // namespace Tovix
