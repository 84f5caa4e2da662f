// Arbitrary bytes as an Ogg Theora movie: the open with its header search and
// file index, then a few pictures decoded and converted, forwards, after a
// jump back (reading restarts at the file start) and across the wrap. The
// checksum of every page the input holds is mended first, so that changed
// bytes reach the header reader, the index and the decoder instead of being
// dropped by the page check.
#include <cstdint>
#include <vector>

#include "../tools/theoraclip/TheoraClipPattern.h"
#include "FuzzHooks.h"
#include "TvBaseImage.h"
#include "TvFile.h"
#include "TvMovieTheora.h"

using namespace Tovix;

namespace {

std::vector<uint8_t> WithMendedPages(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    for (size_t at = 0; at + 4 <= bytes.size();) {
        const size_t page = TheoraClip::MendOggPageChecksum(bytes.data() + at, bytes.size() - at);
        at += page > 0 ? page : 1;
    }
    return bytes;
}

void PlayAFewFrames(THEORA_MOVIE* movie) {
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    static const bool tables = BaseImageSystem_Initialize() == 0;
    (void)tables;
    if (size > (1u << 20)) return 0;
    const std::vector<uint8_t> bytes = WithMendedPages(data, size);
    MEM_STREAM* memory = MemStream_Open(bytes.data(), uint32_t(bytes.size()));
    if (memory == nullptr) return 0;
    if (THEORA_MOVIE* movie = TheoraMovie_Open(File_GetMemStreamOps(), memory)) {
        PlayAFewFrames(movie);
        TheoraMovie_Close(movie);
    }
    MemStream_Close(memory);
    return 0;
}
