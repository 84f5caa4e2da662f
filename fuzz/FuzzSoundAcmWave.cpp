// Arbitrary bytes as a RIFF WAVE for the system codecs' path (kind 3): the
// walk from "RIFF" over an optional "bext" to "fmt " and on to "data". The
// headless build has no codec for other encodings, so the set-up ends after
// the walk; on Windows the same walk precedes the codec.
#include <cstdint>

#include "FuzzHooks.h"
#include "TvFile.h"
#include "TvSound.h"

using namespace Tovix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    if (size > (1u << 20)) return 0;
    SoundConvert_InitializeAcm();
    MEM_STREAM* memory = MemStream_Open(data, uint32_t(size));
    if (memory == nullptr) return 0;
    SOUND_CONVERTER converter{};
    converter.Stream = STREAM_DATA{*File_GetMemStreamOps(), memory};
    if (SoundConvert_SetupAcm(&converter) == 0) SoundConvert_TerminateAcm(&converter);
    MemStream_Close(memory);
    return 0;
}
