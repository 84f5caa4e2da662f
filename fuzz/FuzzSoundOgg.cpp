// Arbitrary bytes as an Ogg Vorbis or Opus source of the converter: set-up
// through the decoder libraries, the loop comments, runs and seeks at both
// Vorbis sample widths, and the stream's loop: decode to the loop end, seek
// back to the loop start, again. The input is tried as it is and with every
// page's checksum made good: the Ogg layer drops a page whose checksum is
// wrong, so without that hardly a change of the fuzzer reaches the decoders.
#include <ogg/ogg.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "FuzzHooks.h"
#include "TvFile.h"
#include "TvSound.h"

using namespace Tovix;

namespace {

constexpr size_t OGG_PAGE_HEADER_BYTES = 27;

// Sets the checksum of every whole page found at a capture pattern; true
// when some page changed.
bool MendPageChecksums(std::vector<uint8_t>& bytes) {
    bool changed = false;
    for (size_t at = 0; at + OGG_PAGE_HEADER_BYTES <= bytes.size();) {
        if (bytes[at] != 'O' || bytes[at + 1] != 'g' || bytes[at + 2] != 'g' || bytes[at + 3] != 'S') {
            ++at;
            continue;
        }
        const size_t segments = bytes[at + 26];
        size_t headerBytes = OGG_PAGE_HEADER_BYTES + segments;
        if (at + headerBytes > bytes.size()) break;
        size_t bodyBytes = 0;
        for (size_t i = 0; i < segments; ++i) bodyBytes += bytes[at + OGG_PAGE_HEADER_BYTES + i];
        if (at + headerBytes + bodyBytes > bytes.size()) break;
        const uint8_t before[4] = {bytes[at + 22], bytes[at + 23], bytes[at + 24], bytes[at + 25]};
        ogg_page page{&bytes[at], long(headerBytes), &bytes[at + headerBytes], long(bodyBytes)};
        ogg_page_checksum_set(&page);
        for (int i = 0; i < 4; ++i) changed = changed || before[i] != bytes[at + 22 + size_t(i)];
        at += headerBytes + bodyBytes;
    }
    return changed;
}

// What the stream does with a looping source: decode up to the loop end,
// seek to the loop start, a few passes; then seeks anywhere, past the end too.
void PlayLikeAStream(SOUND_CONVERTER* converter, uint32_t state) {
    int64_t loopStart = 0, loopEnd = 0;
    const bool loops = SoundConvert_GetLoopArea(converter, &loopStart, &loopEnd) == 0;
    const int64_t blockAlign = converter->DestFormat.BlockAlign > 0 ? converter->DestFormat.BlockAlign : 1;
    const int64_t total = SoundConvert_GetDestSize(converter) / blockAlign;
    std::vector<uint8_t> out(20000);
    for (int step = 0, passes = 0; step < 60 && passes < 3; ++step) {
        state = state * 1103515245u + 12345u;
        int64_t want = int64_t(1 + (state >> 8) % out.size());
        if (loops && loopEnd > 0) {
            const int64_t left = loopEnd * blockAlign - converter->DestPosition;
            if (left < want) want = left > 0 ? left : 0;
        }
        const int64_t got = want > 0 ? SoundConvert_Run(converter, out.data(), want) : 0;
        if (got <= 0 || SoundConvert_IsEnd(converter)) {
            SoundConvert_SeekSample(converter, loops ? loopStart : 0);
            ++passes;
        }
    }
    for (int64_t sample : {int64_t(0), loopStart, loopEnd, total, total + 1, int64_t(state % 400000)}) {
        SoundConvert_SeekSample(converter, sample);
        SoundConvert_Run(converter, out.data(), int64_t(out.size()));
    }
}

void Try(const uint8_t* data, size_t size, int width) {
    MEM_STREAM* memory = MemStream_Open(data, uint32_t(size));
    if (memory == nullptr) return;
    const STREAM_DATA stream{*File_GetMemStreamOps(), memory};
    SOUND_CONVERTER converter{};
    if (SoundConvert_Setup(&converter, &stream, SOUND_DECODER_MASK_WAVE, width, 0) == 0) {
        PlayLikeAStream(&converter, uint32_t(size) * 2654435761u + uint32_t(width));
        SoundConvert_Terminate(&converter);
    }
    MemStream_Close(memory);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    if (size > (4u << 20)) return 0;
    Try(data, size, 2);
    std::vector<uint8_t> mended(data, data + size);
    if (MendPageChecksums(mended)) Try(mended.data(), mended.size(), 2);
    Try(mended.data(), mended.size(), 1);
    return 0;
}
