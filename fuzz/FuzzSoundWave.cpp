// Arbitrary bytes as a sound file for the converter's own reader (RIFF WAVE,
// RF64, PCM and float): set-up, the loop area, runs of varying sizes, seeks
// and the whole-source decode. Nothing may be read outside the bytes.
#include <cstdint>
#include <vector>

#include "FuzzHooks.h"
#include "TvFile.h"
#include "TvMemory.h"
#include "TvSound.h"

using namespace Tovix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    if (size > (8u << 20)) return 0;
    MEM_STREAM* memory = MemStream_Open(data, uint32_t(size));
    if (memory == nullptr) return 0;
    const STREAM_DATA stream{*File_GetMemStreamOps(), memory};
    SOUND_CONVERTER converter{};
    if (SoundConvert_Setup(&converter, &stream, SOUND_DECODER_MASK_OGG_VORBIS | SOUND_DECODER_MASK_OPUS, 2, 0) == 0) {
        int64_t start = 0, end = 0;
        SoundConvert_GetLoopArea(&converter, &start, &end);
        std::vector<uint8_t> out(70000);
        uint32_t state = uint32_t(size) * 2654435761u;
        for (int step = 0; step < 24 && !SoundConvert_IsEnd(&converter); ++step) {
            state = state * 1103515245u + 12345u;
            SoundConvert_Run(&converter, out.data(), int64_t(1 + (state >> 8) % out.size()));
            if (step % 5 == 4) SoundConvert_SeekSample(&converter, int64_t((state >> 4) % 100000));
        }
        if (SoundConvert_GetDestSize(&converter) <= (16 << 20)) {
            SOUND_WAVE_FORMAT format{};
            void* block = nullptr;
            uint32_t bytes = 0;
            if (SoundConvert_DecodeAll(&converter, &format, &block, &bytes) == 0) Memory_Free(block);
        }
        SoundConvert_Terminate(&converter);
    }
    MemStream_Close(memory);
    return 0;
}
