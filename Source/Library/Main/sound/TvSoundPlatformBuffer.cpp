// The portable half of the platform sound buffers: how a voice is fed from a
// buffer's PCM block piece by piece, the stereo copy of mono data, and the
// platform units of volume, pan and frequency.
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "TvSound.h"

namespace Tovix {

namespace {

// The voice's thread moves both positions while the stream thread and the
// main thread read them.
uint32_t LoadPosition(uint32_t& field) { return std::atomic_ref<uint32_t>(field).load(std::memory_order_acquire); }
// The release store pairs with the acquire in LoadPosition: a thread that reads the new position
// also sees what the voice's thread wrote before storing it.
void StorePosition(uint32_t& field, uint32_t value) {
    std::atomic_ref<uint32_t>(field).store(value, std::memory_order_release);
}

// Writes each sample twice in a row, so 16-bit samples A B become A A B B. The destination needs
// room for twice the source bytes. memcpy also covers 3-byte samples, which have no integer type.
template <int WIDTH>
void DuplicateSamples(const uint8_t* source, uint8_t* destination, uint32_t samples) {
    for (uint32_t i = 0; i < samples; ++i, source += WIDTH, destination += 2 * WIDTH) {
        std::memcpy(destination, source, WIDTH);
        std::memcpy(destination + WIDTH, source, WIDTH);
    }
}

}  // namespace

uint32_t SoundVoice_GetPlayPosition(SOUND_BUFFER* buffer) { return LoadPosition(buffer->ReportedPosition); }
uint32_t SoundVoice_GetSubmitCursor(SOUND_BUFFER* buffer) { return LoadPosition(buffer->SubmitCursor); }

void SoundVoice_SetPositions(SOUND_BUFFER* buffer, uint32_t frame) {
    StorePosition(buffer->ReportedPosition, frame);
    StorePosition(buffer->SubmitCursor, frame);
}

// Reports the end of everything submitted so far. RunPass stores the cursor once per pass, so
// after a pass of several pieces the first one done already moves the report to the end of that
// pass.
void SoundVoice_OnPieceDone(SOUND_BUFFER* buffer) {
    StorePosition(buffer->ReportedPosition, LoadPosition(buffer->SubmitCursor));
}

// Submits pieces until at least bytesRequired bytes are handed over, wrapping at the end of a
// looping buffer. Returns -1 only when the sink refuses a piece; having nothing to play and
// reaching the end both give 0.
int SoundVoice_RunPass(SOUND_BUFFER* buffer, uint32_t bytesRequired, const SOUND_VOICE_SINK* sink) {
    const SOUND_PCM_BLOCK* block = buffer->PcmBlock;
    const uint32_t frameBytes = uint32_t(buffer->Format.BitsPerSample) * uint32_t(buffer->PlatformChannelCount) / 8;
    const uint32_t frameCount = buffer->FrameCount;
    // A zero frame count, or a request smaller than one frame, would make pieces of no bytes, and
    // the loop below would never advance.
    if (block == nullptr || frameBytes == 0 || frameCount == 0 || bytesRequired < frameBytes) return 0;
    uint32_t piece = buffer->Format.SamplesPerSec / SOUND_VOICE_PIECES_PER_SECOND;
    if (piece == 0) piece = 1;
    const uint8_t* source = block->ExpandedData != nullptr ? block->ExpandedData : block->Data;
    uint32_t cursor = LoadPosition(buffer->SubmitCursor);
    int result = 0;
    // The last piece is not cut to what is left: with 1000 bytes required and 600-byte pieces, the
    // pass submits 1200.
    for (uint64_t total = 0; total < bytesRequired;) {
        if (cursor >= frameCount) {
            if (!buffer->LoopFlag) {
                // Store first: the halt's stop may already see the voice idle.
                StorePosition(buffer->SubmitCursor, cursor);
                SoundBuffer_Halt(buffer, 0);
                return 0;
            }
            cursor = 0;
        }
        uint32_t frames = frameCount - cursor < piece ? frameCount - cursor : piece;
        // Rounds down to whole frames: 10 bytes required with 4-byte frames gives 2 frames, 8
        // bytes.
        if (uint64_t(frames) * frameBytes > bytesRequired) frames = bytesRequired / frameBytes;
        const uint32_t bytes = frames * frameBytes;
        // A refused piece does not move the cursor, so the next pass offers the same frames again.
        if (sink->Submit(sink->Context, buffer, source + size_t(cursor) * frameBytes, bytes) != 0) {
            result = -1;
            break;
        }
        total += bytes;
        cursor += frames;
    }
    StorePosition(buffer->SubmitCursor, cursor);
    return result;
}

// The part must point into the block's own Data. Its offset there, doubled, is its place in
// ExpandedData: a part at byte 100 is written from byte 200. A length past the block's end is cut,
// and bytes short of a whole sample are dropped.
void SoundPcm_WriteStereoCopy(SOUND_PCM_BLOCK* block, const void* part, uint32_t bytes, int bitsPerSample) {
    if (block == nullptr || block->ExpandedData == nullptr || part == nullptr || bitsPerSample < 8) return;
    const auto* start = static_cast<const uint8_t*>(part);
    if (start < block->Data || start >= block->Data + block->Bytes) return;
    const uint32_t index = uint32_t(start - block->Data);
    if (bytes > block->Bytes - index) bytes = block->Bytes - index;
    const uint32_t width = uint32_t(bitsPerSample) / 8;
    const uint32_t samples = bytes / width;
    uint8_t* destination = block->ExpandedData + size_t(index) * 2;
    switch (width) {
        case 1: DuplicateSamples<1>(start, destination, samples); break;
        case 2: DuplicateSamples<2>(start, destination, samples); break;
        case 3: DuplicateSamples<3>(start, destination, samples); break;
        case 4: DuplicateSamples<4>(start, destination, samples); break;
        default: break;
    }
}

// Volumes and pan are hundredths of a decibel, so -2000 gives an amplitude of 0.1. Pan only lowers
// the opposite side: -2000 leaves the left alone and cuts the right to a tenth.
void SoundVoice_ChannelAmplitudes(const SOUND_BUFFER* buffer, float amplitudes[SOUND_CHANNEL_VOLUME_COUNT]) {
    for (int i = 0; i < SOUND_CHANNEL_VOLUME_COUNT; ++i) {
        amplitudes[i] = float(std::pow(10.0, double(buffer->Volume[i]) / 2000.0));
    }
    // Pan has no meaning beyond two channels. Mono plays on both sides at channel 0's volume.
    if (buffer->Format.Channels > 2) return;
    if (buffer->Format.Channels == 1) amplitudes[1] = amplitudes[0];
    if (buffer->Pan < 0) amplitudes[1] *= float(std::pow(10.0, double(buffer->Pan) / 2000.0));
    if (buffer->Pan > 0) amplitudes[0] *= float(std::pow(10.0, double(-buffer->Pan) / 2000.0));
}

float SoundVoice_FrequencyRatio(uint32_t hz, uint32_t rate) {
    if (hz == 0 || rate == 0) return 1.0f;
    return float(double(hz) / double(rate));
}

float Volume_AmplitudeToDb(float amplitude) {
    // log10(0) is minus infinity; the lowest finite float stands for silence instead.
    if (amplitude == 0.0f) return -FLT_MAX;
    return 20.0f * std::log10(amplitude);
}

// The louder side sets the volume and the ratio of the sides sets the pan. Left 10000 and right
// 5000 give volume 0 and pan -5000; swapped, pan is 5000. Equal sides give pan 0.
void SoundLevels_ToVolumePan(int left, int right, int singlePrecision, int* volume, int* pan) {
    *volume = left - 10000;
    *pan = 0;
    if (left > right) {
        // The result is truncated, so float and double rounding can differ by one; the flag picks
        // which is used.
        const double share = singlePrecision ? double(-10000.0f / float(left) * float(right)) : -10000.0 / left * right;
        *pan = -10000 - int(std::trunc(share));
    } else if (left < right) {
        const double share = singlePrecision ? double(10000.0f / float(right) * float(left)) : 10000.0 / right * left;
        *pan = 10000 - int(std::trunc(share));
        *volume = right - 10000;
    }
}

void SoundBuffer_PlatformVolumePan(const SOUND_BUFFER* buffer, int* volume, int* pan) {
    if (buffer->Format.Channels > 2) {
        const int first = buffer->Volume[0];
        *volume = first < SOUND_VOLUME_SILENT ? SOUND_VOLUME_SILENT : first > 0 ? 0 : first;
        *pan = buffer->Pan;
        return;
    }
    int left = 0;
    int right = 0;
    SoundBuffer_SideLevels(buffer, &left, &right);
    SoundLevels_ToVolumePan(left, right, 1, volume, pan);
}

}  // namespace Tovix
