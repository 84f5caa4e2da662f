// Arbitrary bytes as an Ogg Vorbis or Opus source of the converter: set-up
// through the decoder libraries, the loop comments, runs and seeks at both
// Vorbis sample widths.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "FuzzHooks.h"
#include "TvFile.h"
#include "TvSound.h"

using namespace Tovix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    if (size > (4u << 20)) return 0;
    for (int width : {2, 1}) {
        MEM_STREAM* memory = MemStream_Open(data, uint32_t(size));
        if (memory == nullptr) return 0;
        const STREAM_DATA stream{*File_GetMemStreamOps(), memory};
        SOUND_CONVERTER converter{};
        if (SoundConvert_Setup(&converter, &stream, SOUND_DECODER_MASK_WAVE, width, 0) == 0) {
            int64_t start = 0, end = 0;
            SoundConvert_GetLoopArea(&converter, &start, &end);
            SoundConvert_GetDestSize(&converter);
            std::vector<uint8_t> out(20000);
            uint32_t state = uint32_t(size) * 2654435761u + uint32_t(width);
            for (int step = 0; step < 40 && !SoundConvert_IsEnd(&converter); ++step) {
                state = state * 1103515245u + 12345u;
                SoundConvert_Run(&converter, out.data(), int64_t(1 + (state >> 8) % out.size()));
                if (step % 7 == 6) SoundConvert_SeekSample(&converter, int64_t((state >> 4) % 200000));
            }
            SoundConvert_Terminate(&converter);
        }
        MemStream_Close(memory);
    }
    return 0;
}
