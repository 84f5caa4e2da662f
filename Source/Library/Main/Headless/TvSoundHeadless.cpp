// The headless platform's sound: no audio device of the system is used; the
// sound system plays into the memory output, whose rendered samples the
// program reads back.
#include "../TvPlatform.h"
#include "../TvSound.h"

namespace Tovix {

const SOUND_OUTPUT_TABLE* SoundPlatform_GetDefaultOutput() { return &SoundMemoryOutputTable; }

// No system converters here (ACM, MP3, Media Foundation).
int SoundConvert_SetupPlatform(SOUND_CONVERTER*, int) { return -1; }

}  // namespace Tovix
