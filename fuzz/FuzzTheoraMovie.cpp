// Arbitrary bytes as an Ogg Theora movie: the open with its header search and
// file index, then a few pictures decoded and converted, forwards, after a
// jump back (reading restarts at the file start) and across the wrap.
#include <cstdint>

#include "FuzzHooks.h"
#include "TvBaseImage.h"
#include "TvFile.h"
#include "TvMovieTheora.h"

using namespace Tovix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    static const bool tables = BaseImageSystem_Initialize() == 0;
    (void)tables;
    if (size > (1u << 20)) return 0;
    MEM_STREAM* memory = MemStream_Open(data, uint32_t(size));
    if (memory == nullptr) return 0;
    THEORA_MOVIE* movie = TheoraMovie_Open(File_GetMemStreamOps(), memory);
    if (movie != nullptr) {
        THEORA_MOVIE_INFO info{};
        TheoraMovie_QueryInfo(movie, &info);
        TheoraMovie_AdvanceFrames(movie, info.FrameCount > 1 ? 1 : 0);
        TheoraMovie_GetFrameImage(movie);
        TheoraMovie_SeekFrame(movie, info.FrameCount - 1);
        TheoraMovie_GetFrameImage(movie);
        TheoraMovie_SeekFrame(movie, info.FrameCount / 2);
        TheoraMovie_GetFrameImage(movie);
        TheoraMovie_AdvanceFrames(movie, info.FrameCount);
        TheoraMovie_GetFrameImage(movie);
        TheoraMovie_Close(movie);
    }
    MemStream_Close(memory);
    return 0;
}
