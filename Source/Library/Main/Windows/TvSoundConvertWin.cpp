// The system's sound codecs behind the converter: the Audio Compression
// Manager as the piece decoder of kind 3 (RIFF WAVE in any encoding an
// installed codec decodes, and MP3 through the MPEG Layer-3 codec), loaded by
// name at library start so that a system without it only has fewer kinds.
#include <cstdint>
#include <cstring>

#include "../TvPlatform.h"
#include "../TvSound.h"
#include "TvSoundWinInterfaces.h"

#include <mmreg.h>
#include <msacm.h>

namespace Tovix {

namespace {

using AcmFormatSuggestFunc = MMRESULT(WINAPI*)(HACMDRIVER, LPWAVEFORMATEX, LPWAVEFORMATEX, DWORD, DWORD);
using AcmStreamOpenFunc = MMRESULT(WINAPI*)(LPHACMSTREAM, HACMDRIVER, LPWAVEFORMATEX, LPWAVEFORMATEX, LPWAVEFILTER,
                                            DWORD_PTR, DWORD_PTR, DWORD);
using AcmStreamCloseFunc = MMRESULT(WINAPI*)(HACMSTREAM, DWORD);
using AcmMetricsFunc = MMRESULT(WINAPI*)(HACMOBJ, UINT, LPVOID);
using AcmStreamHeaderFunc = MMRESULT(WINAPI*)(HACMSTREAM, LPACMSTREAMHEADER, DWORD);
using AcmStreamSizeFunc = MMRESULT(WINAPI*)(HACMSTREAM, DWORD, LPDWORD, DWORD);

// The codec manager's entry points, written only at library start and end.
struct ACM_ENTRIES {
    HMODULE Module;
    AcmFormatSuggestFunc FormatSuggest;
    AcmStreamOpenFunc StreamOpen;
    AcmStreamCloseFunc StreamClose;
    AcmMetricsFunc Metrics;
    AcmStreamHeaderFunc StreamPrepareHeader;
    AcmStreamHeaderFunc StreamConvert;
    AcmStreamHeaderFunc StreamUnprepareHeader;
    AcmStreamSizeFunc StreamSize;
};
ACM_ENTRIES Acm{};

constexpr int ACM_FORMAT_RECORD_BYTES = 18;

template <typename FUNCTION>
bool LookUp(FUNCTION* slot, const char* name) {
    *slot = reinterpret_cast<FUNCTION>(reinterpret_cast<void*>(::GetProcAddress(Acm.Module, name)));
    return *slot != nullptr;
}

int AcmLoad() {
    if (Acm.Module == nullptr) Acm.Module = ::LoadLibraryW(L"msacm32.dll");
    if (Acm.Module == nullptr) return -1;
    // Looked up in this order; a missing one leaves the rest unlooked.
    const bool found = LookUp(&Acm.FormatSuggest, "acmFormatSuggest") && LookUp(&Acm.StreamOpen, "acmStreamOpen") &&
                       LookUp(&Acm.StreamClose, "acmStreamClose") && LookUp(&Acm.Metrics, "acmMetrics") &&
                       LookUp(&Acm.StreamPrepareHeader, "acmStreamPrepareHeader") &&
                       LookUp(&Acm.StreamConvert, "acmStreamConvert") &&
                       LookUp(&Acm.StreamUnprepareHeader, "acmStreamUnprepareHeader") &&
                       LookUp(&Acm.StreamSize, "acmStreamSize");
    return found ? 0 : -1;
}

void AcmUnload() {
    if (Acm.Module != nullptr) ::FreeLibrary(Acm.Module);
    Acm = ACM_ENTRIES{};
}

int AcmMaxFormatBytes() {
    DWORD bytes = 0;
    if (Acm.Metrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &bytes) != MMSYSERR_NOERROR) return 0;
    return int(bytes);
}

// The codec manager reads the source record by its own extra size: one of
// fewer than 18 bytes is not handed over.
LPWAVEFORMATEX SourceRecord(const uint8_t* format, int formatBytes) {
    if (format == nullptr || formatBytes < ACM_FORMAT_RECORD_BYTES) return nullptr;
    const auto* record = reinterpret_cast<const WAVEFORMATEX*>(format);
    if (record->wFormatTag != WAVE_FORMAT_PCM && ACM_FORMAT_RECORD_BYTES + int(record->cbSize) > formatBytes) {
        return nullptr;
    }
    return const_cast<LPWAVEFORMATEX>(record);
}

void ToWaveFormatEx(const SOUND_WAVE_FORMAT& from, WAVEFORMATEX* to) {
    *to = WAVEFORMATEX{};
    to->wFormatTag = from.FormatTag;
    to->nChannels = from.Channels;
    to->nSamplesPerSec = from.SamplesPerSec;
    to->nAvgBytesPerSec = from.AvgBytesPerSec;
    to->nBlockAlign = from.BlockAlign;
    to->wBitsPerSample = from.BitsPerSample;
    to->cbSize = 0;
}

int AcmSuggestPcm(const uint8_t* format, int formatBytes, SOUND_WAVE_FORMAT* destination) {
    LPWAVEFORMATEX source = SourceRecord(format, formatBytes);
    if (source == nullptr) return -1;
    WAVEFORMATEX suggested{};
    suggested.wFormatTag = WAVE_FORMAT_PCM;
    if (Acm.FormatSuggest(nullptr, source, &suggested, ACM_FORMAT_RECORD_BYTES, ACM_FORMATSUGGESTF_WFORMATTAG) !=
        MMSYSERR_NOERROR) {
        return -1;
    }
    destination->FormatTag = suggested.wFormatTag;
    destination->Channels = suggested.nChannels;
    destination->SamplesPerSec = suggested.nSamplesPerSec;
    destination->AvgBytesPerSec = suggested.nAvgBytesPerSec;
    destination->BlockAlign = suggested.nBlockAlign;
    destination->BitsPerSample = suggested.wBitsPerSample;
    destination->ExtraSize = 0;
    return 0;
}

int AcmOpen(const uint8_t* format, int formatBytes, const SOUND_WAVE_FORMAT* destination, void** stream) {
    LPWAVEFORMATEX source = SourceRecord(format, formatBytes);
    if (source == nullptr) return -1;
    WAVEFORMATEX pcm;
    ToWaveFormatEx(*destination, &pcm);
    HACMSTREAM handle = nullptr;
    if (Acm.StreamOpen(&handle, nullptr, source, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) !=
        MMSYSERR_NOERROR) {
        return -1;
    }
    *stream = handle;
    return 0;
}

void AcmClose(void* stream) { Acm.StreamClose(static_cast<HACMSTREAM>(stream), 0); }

// One piece through a prepared header; a header the codec does not prepare
// is the only failure, a failed conversion simply produces nothing.
int AcmConvert(void* stream, const uint8_t* in, uint32_t inBytes, uint8_t* out, uint32_t outBytes, uint32_t* consumed,
               uint32_t* produced) {
    auto handle = static_cast<HACMSTREAM>(stream);
    ACMSTREAMHEADER header{};
    header.cbStruct = sizeof(ACMSTREAMHEADER);
    header.pbSrc = const_cast<LPBYTE>(in);
    header.cbSrcLength = inBytes;
    header.pbDst = out;
    header.cbDstLength = outBytes;
    *consumed = 0;
    *produced = 0;
    if (Acm.StreamPrepareHeader(handle, &header, 0) != MMSYSERR_NOERROR) return -1;
    if (Acm.StreamConvert(handle, &header, ACM_STREAMCONVERTF_BLOCKALIGN) == MMSYSERR_NOERROR) {
        *consumed = header.cbSrcLengthUsed;
        *produced = header.cbDstLengthUsed;
    }
    Acm.StreamUnprepareHeader(handle, &header, 0);
    return 0;
}

int64_t AcmDestBytesOf(void* stream, int64_t sourceBytes) {
    DWORD bytes = 0;
    if (stream == nullptr || sourceBytes < 0 || sourceBytes > int64_t(UINT32_MAX)) return -1;
    if (Acm.StreamSize(static_cast<HACMSTREAM>(stream), DWORD(sourceBytes), &bytes, ACM_STREAMSIZEF_SOURCE) !=
        MMSYSERR_NOERROR) {
        return -1;
    }
    return int64_t(bytes);
}

const SOUND_PIECE_CODEC AcmCodec = {AcmLoad,  AcmUnload,  AcmMaxFormatBytes, 1,
                                    AcmSuggestPcm, AcmOpen, AcmClose, AcmConvert, AcmDestBytesOf};

}  // namespace

const SOUND_PIECE_CODEC* SoundPlatform_GetPieceCodec() { return &AcmCodec; }

int SoundPlatform_SetupMediaDecoder(SOUND_CONVERTER*, int) { return -1; }
int SoundPlatform_RunMediaDecoder(SOUND_CONVERTER*) { return -1; }
int SoundPlatform_SeekMediaDecoder(SOUND_CONVERTER*, int64_t) { return -1; }
int64_t SoundPlatform_GetMediaDecoderDestSize(SOUND_CONVERTER*) { return 0; }
void SoundPlatform_TerminateMediaDecoder(SOUND_CONVERTER*) {}

}  // namespace Tovix
