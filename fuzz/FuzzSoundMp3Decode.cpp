// Arbitrary bytes as an MP3 source decoded through kind 3: runs of varying
// sizes, seeks forward and back, and a loop-back target that keeps the
// pre-decoder working.
#include <cstdint>
#include <vector>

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
    const STREAM_DATA stream{*File_GetMemStreamOps(), memory};
    SOUND_CONVERTER converter{};
    // The mask names the decoders to leave out, so a source that sets up here went through none of
    // these four.
    const int mp3Only = SOUND_DECODER_MASK_WAVE | SOUND_DECODER_MASK_OGG_VORBIS | SOUND_DECODER_MASK_OPUS |
                        SOUND_DECODER_MASK_ACM;
    if (SoundConvert_Setup(&converter, &stream, mp3Only, 2, 0) == 0) {
        // Bytes become samples; a zero block size divides by 1 instead of trapping.
        const int64_t total = SoundConvert_GetDestSize(&converter) / (converter.DestFormat.BlockAlign > 0 ? converter.DestFormat.BlockAlign : 1);
        std::vector<uint8_t> out(30000);
        // Seeded from the size alone, so the same input replays the same steps.
        uint32_t state = uint32_t(size) * 2654435761u;
        SoundConvert_SetLoopBackTarget(&converter, int64_t(state % uint32_t(total + 1)));
        for (int step = 0; step < 60; ++step) {
            state = state * 1103515245u + 12345u;
            // Asks for 1 to 30000 bytes, never more than the buffer holds.
            SoundConvert_Run(&converter, out.data(), int64_t(1 + (state >> 8) % out.size()));
            // Steps 4, 9, 14 and so on seek, up to 1999 samples past the end.
            if (step % 5 == 4) SoundConvert_SeekSample(&converter, int64_t((state >> 4) % uint32_t(total + 2000)));
            if (step % 17 == 16) SoundConvert_SetLoopBackTarget(&converter, int64_t((state >> 6) % uint32_t(total + 1)));
        }
        SoundConvert_Terminate(&converter);
    }
    // Closed last, because the converter's stream points at it.
    MemStream_Close(memory);
    return 0;
}
