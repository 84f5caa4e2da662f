// The headless platform's sound: no audio device of the system is used; the
// sound system plays into the memory output, whose rendered samples the
// program reads back. MP3 decodes through libmpg123 as the piece decoder of
// kind 3; there are no system media decoders.
#include <mpg123.h>

#include <cstdint>

#include "TvPlatform.h"
#include "TvSound.h"

namespace Tovix {

namespace {

constexpr uint16_t MPEG_LAYER3_FORMAT_TAG = 0x55;
constexpr int MPEG_LAYER3_FORMAT_BYTES = 30;
constexpr int PCM_BITS = 16;
constexpr int MPG123_ROUND_LIMIT = 4096;

uint16_t FormatLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t FormatLe32(const uint8_t* p) { return uint32_t(FormatLe16(p)) | uint32_t(FormatLe16(p + 2)) << 16; }

int Mpg123Load() { return mpg123_init() == MPG123_OK ? 0 : -1; }
void Mpg123Unload() {}
int Mpg123MaxFormatBytes() { return 0; }

bool IsMp3Format(const uint8_t* format, int formatBytes) {
    return format != nullptr && formatBytes >= MPEG_LAYER3_FORMAT_BYTES && FormatLe16(format) == MPEG_LAYER3_FORMAT_TAG;
}

int Mpg123SuggestPcm(const uint8_t* format, int formatBytes, SOUND_WAVE_FORMAT* destination) {
    if (!IsMp3Format(format, formatBytes)) return -1;
    const uint16_t channels = FormatLe16(format + 2);
    const uint32_t rate = FormatLe32(format + 4);
    if (channels < 1 || channels > 2 || rate == 0) return -1;
    destination->FormatTag = SOUND_FORMAT_TAG_PCM;
    destination->Channels = channels;
    destination->SamplesPerSec = rate;
    destination->BitsPerSample = PCM_BITS;
    destination->BlockAlign = uint16_t(channels * PCM_BITS / 8);
    destination->AvgBytesPerSec = destination->BlockAlign * rate;
    destination->ExtraSize = 0;
    return 0;
}

// A feed decoder giving 16-bit PCM in the stream's own rate and channels,
// every frame's full samples (no gapless trimming), so that the output length
// is the frame count the scan made.
int Mpg123Open(const uint8_t* format, int formatBytes, const SOUND_WAVE_FORMAT* destination, void** stream) {
    if (!IsMp3Format(format, formatBytes)) return -1;
    int error = 0;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (handle == nullptr) return -1;
    const int channels = destination->Channels == 1 ? MPG123_MONO : MPG123_STEREO;
    if (mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0) != MPG123_OK ||
        mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0) != MPG123_OK ||
        mpg123_format_none(handle) != MPG123_OK ||
        mpg123_format(handle, long(destination->SamplesPerSec), channels, MPG123_ENC_SIGNED_16) != MPG123_OK ||
        mpg123_open_feed(handle) != MPG123_OK) {
        mpg123_delete(handle);
        return -1;
    }
    *stream = handle;
    return 0;
}

void Mpg123Close(void* stream) { mpg123_delete(static_cast<mpg123_handle*>(stream)); }

// Decoded output the decoder still holds comes out first; new input is taken
// only when it does not fill the output.
int Mpg123Convert(void* stream, const uint8_t* in, uint32_t inBytes, uint8_t* out, uint32_t outBytes,
                  uint32_t* consumed, uint32_t* produced) {
    auto* handle = static_cast<mpg123_handle*>(stream);
    size_t total = 0;
    *consumed = 0;
    bool fed = false;
    // A decoder answering "done" without output must not hold the loop.
    for (int round = 0; round < MPG123_ROUND_LIMIT; ++round) {
        size_t done = 0;
        const int result = mpg123_decode(handle, nullptr, 0, out + total, outBytes - total, &done);
        total += done;
        if (result == MPG123_NEW_FORMAT || (result == MPG123_OK && total < outBytes)) continue;
        if (total >= outBytes || fed || inBytes == 0) break;
        if (result != MPG123_NEED_MORE && result != MPG123_OK) break;
        if (mpg123_feed(handle, in, inBytes) != MPG123_OK) return -1;
        *consumed = inBytes;
        fed = true;
    }
    *produced = uint32_t(total);
    return 0;
}

int64_t Mpg123DestBytesOf(void*, int64_t) { return -1; }

const SOUND_PIECE_CODEC Mpg123Codec = {Mpg123Load,       Mpg123Unload, Mpg123MaxFormatBytes, 0, Mpg123SuggestPcm,
                                       Mpg123Open,       Mpg123Close,  Mpg123Convert,        Mpg123DestBytesOf};

}  // namespace

const SOUND_OUTPUT_TABLE* SoundPlatform_GetDefaultOutput() { return &SoundMemoryOutputTable; }

const SOUND_PIECE_CODEC* SoundPlatform_GetPieceCodec() { return &Mpg123Codec; }

int SoundPlatform_SetupMediaDecoder(SOUND_CONVERTER*, int) { return -1; }
int SoundPlatform_RunMediaDecoder(SOUND_CONVERTER*) { return -1; }
int SoundPlatform_SeekMediaDecoder(SOUND_CONVERTER*, int64_t) { return -1; }
int64_t SoundPlatform_GetMediaDecoderDestSize(SOUND_CONVERTER*) { return 0; }
void SoundPlatform_TerminateMediaDecoder(SOUND_CONVERTER*) {}

// No MIDI device here: music handles only keep their flags.
const MIDI_OUTPUT_TABLE* SoundPlatform_GetMidiOutput() { return nullptr; }

}  // namespace Tovix
