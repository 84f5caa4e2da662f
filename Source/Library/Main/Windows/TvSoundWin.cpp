// The Windows sound outputs as one output table. The platform outputs and
// converters are not part of this build: each entry point gives the result
// its caller treats as "not available", so the sound system then runs
// without output (a program or test may choose the memory output instead).
#include "../TvPlatform.h"
#include "../TvSound.h"

namespace Tovix {

int SoundSystem_InitializeOutput_Win() { return -1; }
int SoundSystem_StartStreamThread_Win() { return 0; }
int StreamThread_Stop_Win() { return 0; }
int SoundSystem_TerminateOutput_Win() { return 0; }
int SoundSystem_SetUseXAudio2(int flag) {
    if (SoundSystemState.Initialised) return -1;
    if (flag) {
        SoundOutputState.XAudio2Requested = 1;
        SoundOutputState.DirectSoundFamilyRequested = 1;
        SoundOutputState.AsioRequested = 0;
        SoundOutputState.WaveOutRequested = 0;
    } else {
        SoundOutputState.XAudio2Requested = 0;
    }
    return 0;
}

namespace {

const SOUND_OUTPUT_TABLE WindowsOutputTable = {u"Windows", SoundSystem_InitializeOutput_Win,
                                               SoundSystem_StartStreamThread_Win, StreamThread_Stop_Win,
                                               SoundSystem_TerminateOutput_Win};

}  // namespace

const SOUND_OUTPUT_TABLE* SoundPlatform_GetDefaultOutput() { return &WindowsOutputTable; }

// The system's codec manager and media decoders are not part of this build yet.
const SOUND_PIECE_CODEC* SoundPlatform_GetPieceCodec() { return nullptr; }
int SoundPlatform_SetupMediaDecoder(SOUND_CONVERTER*, int) { return -1; }

}  // namespace Tovix
