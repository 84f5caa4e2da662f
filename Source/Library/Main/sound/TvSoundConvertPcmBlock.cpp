// Kind 4 of the converter: the system's media graph decodes an MP3 whole at
// set-up and hands its PCM over piece by piece; the pieces are collected in
// one block, from which the converter afterwards only copies. Collecting is
// portable so that its growth and bounds hold the same on every platform.
#include <cstdint>
#include <cstring>

#include "TvMemory.h"
#include "TvSound.h"

namespace Tovix {

namespace {

const char* const PcmBlockSourcePath = "TvSoundConvertPcmBlock";

SOUND_CONVERT_PCM_BLOCK* PcmArea(SOUND_CONVERTER* converter) {
    static_assert(sizeof(SOUND_CONVERT_PCM_BLOCK) <= SOUND_CONVERT_KIND_AREA_BYTES, "the kind-4 area fits the kind area");
    return reinterpret_cast<SOUND_CONVERT_PCM_BLOCK*>(converter->KindArea);
}

void DropBlock(SOUND_CONVERT_PCM_BLOCK* pcm) {
    if (pcm->Block != nullptr) Memory_Free(pcm->Block);
    pcm->Block = nullptr;
    pcm->Capacity = 0;
}

// The capacity after as many 1 MB steps as the needed bytes take; -1 past
// the limit.
int64_t GrownCapacity(int64_t capacity, int64_t needed) {
    if (needed > SOUND_PCM_BLOCK_LIMIT_BYTES) return -1;
    const int64_t steps = (needed - capacity + SOUND_PCM_BLOCK_GROWTH_BYTES - 1) / SOUND_PCM_BLOCK_GROWTH_BYTES;
    const int64_t grown = capacity + steps * SOUND_PCM_BLOCK_GROWTH_BYTES;
    return grown < SOUND_PCM_BLOCK_LIMIT_BYTES ? grown : SOUND_PCM_BLOCK_LIMIT_BYTES;
}

bool Grow(SOUND_CONVERT_PCM_BLOCK* pcm, int64_t needed) {
    const int64_t capacity = GrownCapacity(pcm->Capacity, needed);
    auto* grown = capacity < 0 ? nullptr
                               : static_cast<uint8_t*>(Memory_Alloc(size_t(capacity), PcmBlockSourcePath, __LINE__));
    if (grown == nullptr) {
        DropBlock(pcm);
        return false;
    }
    std::memcpy(grown, pcm->Block, size_t(pcm->Collected));
    Memory_Free(pcm->Block);
    pcm->Block = grown;
    pcm->Capacity = capacity;
    return true;
}

}  // namespace

int SoundConvert_StartPcmBlock(SOUND_CONVERTER* converter, int64_t fileBytes) {
    SOUND_CONVERT_PCM_BLOCK* pcm = PcmArea(converter);
    *pcm = SOUND_CONVERT_PCM_BLOCK{};
    if (fileBytes <= 0) return -1;
    const int64_t wanted = fileBytes > SOUND_PCM_BLOCK_LIMIT_BYTES / SOUND_PCM_BLOCK_START_FACTOR
                               ? SOUND_PCM_BLOCK_LIMIT_BYTES
                               : fileBytes * SOUND_PCM_BLOCK_START_FACTOR;
    pcm->Block = static_cast<uint8_t*>(Memory_Alloc(size_t(wanted), PcmBlockSourcePath, __LINE__));
    if (pcm->Block == nullptr) return -1;
    pcm->Capacity = wanted;
    return 0;
}

int SoundConvert_GrabPcm(SOUND_CONVERTER* converter, const uint8_t* data, int64_t bytes) {
    SOUND_CONVERT_PCM_BLOCK* pcm = PcmArea(converter);
    if (pcm->Block == nullptr || data == nullptr || bytes <= 0) return 0;
    const int64_t needed = pcm->Collected + bytes;
    if (needed > pcm->Capacity && !Grow(pcm, needed)) return 0;
    std::memcpy(pcm->Block + pcm->Collected, data, size_t(bytes));
    pcm->Collected = needed;
    return 0;
}

int SoundConvert_RunDirectShowMp3(SOUND_CONVERTER* converter) {
    SOUND_CONVERT_PCM_BLOCK* pcm = PcmArea(converter);
    const int64_t left = pcm->Collected - pcm->ReadPosition;
    if (left <= 0 || pcm->Block == nullptr) return -1;
    const int64_t n = left < converter->BufferBytes ? left : converter->BufferBytes;
    std::memcpy(converter->Buffer, pcm->Block + pcm->ReadPosition, size_t(n));
    converter->ValidBytes = n;
    converter->ReadPosition = 0;
    pcm->ReadPosition += n;
    return 0;
}

// The whole PCM is in memory: any sample is reached exactly. A position past
// the end reads nothing rather than past the block.
int SoundConvert_SeekDirectShowMp3(SOUND_CONVERTER* converter, int64_t sample) {
    SOUND_CONVERT_PCM_BLOCK* pcm = PcmArea(converter);
    const int64_t position = int64_t(converter->DestFormat.BlockAlign) * (sample < 0 ? 0 : sample);
    converter->DestPosition = position;
    converter->ValidBytes = 0;
    converter->ReadPosition = 0;
    pcm->ReadPosition = position < pcm->Collected ? position : pcm->Collected;
    return 0;
}

int64_t SoundConvert_GetDestSizeDirectShowMp3(SOUND_CONVERTER* converter) { return PcmArea(converter)->Collected; }

int SoundConvert_TerminateDirectShowMp3(SOUND_CONVERTER* converter) {
    DropBlock(PcmArea(converter));
    return 0;
}

}  // namespace Tovix
