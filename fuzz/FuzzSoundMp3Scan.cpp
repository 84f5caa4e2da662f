// Arbitrary bytes as an MP3 file for the frame scan (ID3v2 start, ID3v1
// tail, both passes) and as a source of the system converters' set-up: the
// WAVE chunk walk of kind 3 and the MP3 set-up.
#include <cstdint>

#include "FuzzHooks.h"
#include "TvFile.h"
#include "TvSound.h"

using namespace Tovix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    if (size > (1u << 20)) return 0;
    SOUND_MP3_SCAN scan{};
    if (SoundConvert_ScanMp3(data, int64_t(size), &scan) == 0) {
        if (scan.FirstFrame < 0 || scan.DataEnd > int64_t(size) || scan.DataEnd <= scan.FirstFrame) __builtin_trap();
    }
    SoundConvert_InitializeAcm();
    MEM_STREAM* memory = MemStream_Open(data, uint32_t(size));
    if (memory == nullptr) return 0;
    const STREAM_DATA stream{*File_GetMemStreamOps(), memory};
    SOUND_CONVERTER converter{};
    const int everythingElse = SOUND_DECODER_MASK_WAVE | SOUND_DECODER_MASK_OGG_VORBIS | SOUND_DECODER_MASK_OPUS;
    if (SoundConvert_Setup(&converter, &stream, everythingElse, 2, 0) == 0) {
        SoundConvert_GetDestSize(&converter);
        SoundConvert_Terminate(&converter);
    }
    MemStream_Close(memory);
    return 0;
}
