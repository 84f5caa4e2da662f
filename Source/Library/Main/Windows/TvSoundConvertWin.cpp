// The system's sound codecs behind the converter: the Audio Compression
// Manager as the piece decoder of kind 3 (RIFF WAVE in any encoding an
// installed codec decodes, and MP3 through the MPEG Layer-3 codec), loaded by
// name at library start so that a system without it only has fewer kinds;
// and Media Foundation (kind 5), tried last, decoding whatever its source
// reader reads from the converter's own stream while the sound plays.
#include <cstdint>
#include <cstring>
#include <new>

#include "TvMemory.h"
#include "TvPlatform.h"
#include "TvSound.h"
#include "TvBoundedCallWin.h"
#include "TvSoundWinInterfaces.h"
#include "TvUseCDirectShow.h"
#include "TvUseCStrmBaseFilter.h"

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

const char* const AcmSourcePathWin = "Source/Library/Main/Windows/TvSoundConvertWin";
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

// ---- Media Foundation (kind 5) -------------------------------------------------
// Every call into the reader runs on the converter's own worker: a parser
// stuck inside the system (a damaged file can leave it waiting for ever) is
// given up after a bound, and the converter then has no more data instead of
// holding the stream thread for ever. Failures here are silent.

constexpr DWORD MF_FIRST_AUDIO_STREAM = DWORD(MF_SOURCE_READER_FIRST_AUDIO_STREAM);
constexpr DWORD MF_MEDIA_SOURCE = DWORD(MF_SOURCE_READER_MEDIASOURCE);
constexpr int64_t MF_SAMPLE_BUFFER_START_BYTES = 4096;
constexpr int64_t MF_CONVERSION_BUFFER_BYTES = 4096;

struct SOUND_CONVERT_MF {
    IMFSourceReader* Reader;
    IMFMediaType* CurrentType;
    IMFMediaType* PartialType;
    D_SoundConvertMFByteStream* ByteStream;
    int64_t Duration;  // 100-ns units
    int64_t SampleCapacity;
    uint8_t* Samples;
    int64_t SampleRead;
    int64_t SampleValid;
    BOUNDED_CALL_WORKER* Worker;  // null once a call was given up
};

// One call into the reader, with references of its own: a call given up is
// the worker's to release, together with the reader stuck in it.
struct MF_CALL {
    IMFSourceReader* Reader = nullptr;
    IMFMediaType* CurrentType = nullptr;
    IMFMediaType* PartialType = nullptr;
    D_SoundConvertMFByteStream* ByteStream = nullptr;
    WAVEFORMATEX* Format = nullptr;
    bool Probe = false;    // an opening with the set-up's probe read, rewind and duration
    int64_t Position = 0;  // where an opening without probe or a seek puts the reader, 100-ns units
    int64_t Duration = 0;
    DWORD Flags = 0;
    IMFSample* Sample = nullptr;
};

SOUND_CONVERT_MF* MfArea(SOUND_CONVERTER* converter) {
    static_assert(sizeof(SOUND_CONVERT_MF) <= SOUND_CONVERT_KIND_AREA_BYTES, "the kind-5 area fits the kind area");
    return reinterpret_cast<SOUND_CONVERT_MF*>(converter->KindArea);
}

template <typename INTERFACE>
void ReleaseComObject(INTERFACE** object) {
    if (*object != nullptr) (*object)->Release();
    *object = nullptr;
}

template <typename INTERFACE>
INTERFACE* Retained(INTERFACE* object) {
    if (object != nullptr) object->AddRef();
    return object;
}

bool MediaFoundationEntriesPresent() {
    WinAPI_EnsureLoaded();
    return WinAPI.MFStartupFunc != nullptr && WinAPI.MFCreateSourceReaderFromURLFunc != nullptr &&
           WinAPI.MFCreateMediaTypeFunc != nullptr && WinAPI.MFCreateAttributesFunc != nullptr &&
           WinAPI.MFCreateAsyncResultFunc != nullptr && WinAPI.MFInvokeCallbackFunc != nullptr &&
           WinAPI.MFCreateWaveFormatExFromMFMediaTypeFunc != nullptr &&
           WinAPI.MFCreateSourceReaderFromByteStreamFunc != nullptr;
}

void ReleaseReader(SOUND_CONVERT_MF* mf) {
    ReleaseComObject(&mf->Reader);
    ReleaseComObject(&mf->CurrentType);
    ReleaseComObject(&mf->PartialType);
    ReleaseComObject(&mf->ByteStream);
}

void FreeFormat(WAVEFORMATEX** format) {
    if (*format != nullptr) CoTaskMemFree(*format);
    *format = nullptr;
}

void FreeCall(void* data) {
    auto* call = static_cast<MF_CALL*>(data);
    ReleaseComObject(&call->Sample);
    ReleaseComObject(&call->Reader);
    ReleaseComObject(&call->CurrentType);
    ReleaseComObject(&call->PartialType);
    ReleaseComObject(&call->ByteStream);
    FreeFormat(&call->Format);
    delete call;
}

bool SetReaderPosition(IMFSourceReader* reader, int64_t hundredNs) {
    PROPVARIANT position;
    PropVariantInit(&position);
    position.vt = VT_I8;
    position.hVal.QuadPart = hundredNs;
    return SUCCEEDED(reader->SetCurrentPosition(GUID_NULL, position));
}

// The reader over the call's byte stream and the PCM output type asked of its
// first audio stream, with the format it gives.
bool OpenReader(MF_CALL* call) {
    if (FAILED(WinAPI.MFCreateSourceReaderFromByteStreamFunc(reinterpret_cast<IMFByteStream*>(call->ByteStream),
                                                              nullptr, &call->Reader)) ||
        FAILED(WinAPI.MFCreateMediaTypeFunc(&call->PartialType)) ||
        FAILED(call->PartialType->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio)) ||
        FAILED(call->PartialType->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM)) ||
        FAILED(call->Reader->SetCurrentMediaType(MF_FIRST_AUDIO_STREAM, nullptr, call->PartialType)) ||
        FAILED(call->Reader->GetCurrentMediaType(MF_FIRST_AUDIO_STREAM, &call->CurrentType)) ||
        FAILED(call->Reader->SetStreamSelection(MF_FIRST_AUDIO_STREAM, TRUE))) {
        return false;
    }
    UINT32 formatBytes = 0;
    return SUCCEEDED(WinAPI.MFCreateWaveFormatExFromMFMediaTypeFunc(call->CurrentType, &call->Format, &formatBytes, 0)) &&
           call->Format != nullptr;
}

// A probe read: a reader that changes its output type on the first sample
// gives the type and format again.
bool ProbeFirstSample(MF_CALL* call) {
    DWORD flags = 0;
    IMFSample* sample = nullptr;
    if (FAILED(call->Reader->ReadSample(MF_FIRST_AUDIO_STREAM, 0, nullptr, &flags, nullptr, &sample))) return false;
    bool ok = true;
    if (flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) {
        ReleaseComObject(&call->CurrentType);
        FreeFormat(&call->Format);
        UINT32 formatBytes = 0;
        ok = SUCCEEDED(call->Reader->GetCurrentMediaType(MF_FIRST_AUDIO_STREAM, &call->CurrentType)) &&
             SUCCEEDED(WinAPI.MFCreateWaveFormatExFromMFMediaTypeFunc(call->CurrentType, &call->Format, &formatBytes, 0));
    }
    ReleaseComObject(&sample);
    return ok && call->Format != nullptr;
}

bool ReadDuration(MF_CALL* call) {
    PROPVARIANT duration;
    PropVariantInit(&duration);
    if (FAILED(call->Reader->GetPresentationAttribute(MF_MEDIA_SOURCE, MF_PD_DURATION, &duration))) return false;
    call->Duration = duration.vt == VT_UI8 ? int64_t(duration.uhVal.QuadPart) : 0;
    PropVariantClear(&duration);
    return true;
}

// ---- The calls made on the worker -------------------------------------------------

int OpenCall(void* data) {
    auto* call = static_cast<MF_CALL*>(data);
    if (!OpenReader(call)) return -1;
    if (!call->Probe) return SetReaderPosition(call->Reader, call->Position) ? 0 : -1;
    return ProbeFirstSample(call) && SetReaderPosition(call->Reader, 0) && ReadDuration(call) ? 0 : -1;
}

int ReadCall(void* data) {
    auto* call = static_cast<MF_CALL*>(data);
    return SUCCEEDED(call->Reader->ReadSample(MF_FIRST_AUDIO_STREAM, 0, nullptr, &call->Flags, nullptr, &call->Sample))
               ? 0
               : -1;
}

int SeekCall(void* data) {
    auto* call = static_cast<MF_CALL*>(data);
    return SetReaderPosition(call->Reader, call->Position) ? 0 : -1;
}

// Runs the call on the converter's worker: its result, or -1 when it was
// given up (*call is then the worker's and null here). A call given up costs
// the converter its reader: the byte stream stops reading the converter's
// stream, and every later step finds no more data.
int CallReader(SOUND_CONVERT_MF* mf, BOUNDED_CALL_FUNCTION function, MF_CALL** call, DWORD bound) {
    if (mf->Worker == nullptr) return -1;
    D_SoundConvertMFByteStream* byteStream = Retained((*call)->ByteStream != nullptr ? (*call)->ByteStream : mf->ByteStream);
    const int result = BoundedCall_Run(mf->Worker, function, *call, FreeCall, bound);
    if (result == BOUNDED_CALL_GAVE_UP) {
        *call = nullptr;
        mf->Worker = nullptr;
        if (byteStream != nullptr) byteStream->Detach();
        ReleaseReader(mf);
    }
    ReleaseComObject(&byteStream);
    return result == BOUNDED_CALL_GAVE_UP ? -1 : result;
}

// A call on the converter's reader.
MF_CALL* ReaderCall(SOUND_CONVERT_MF* mf, int64_t position) {
    auto* call = new (std::nothrow) MF_CALL;
    if (call == nullptr) return nullptr;
    call->Reader = Retained(mf->Reader);
    call->Position = position;
    return call;
}

// An opening over the converter's stream: a new byte stream (its read thread
// started) of that length.
MF_CALL* OpeningCall(SOUND_CONVERTER* converter, int64_t length, bool probe, int64_t position) {
    auto* call = new (std::nothrow) MF_CALL;
    if (call == nullptr) return nullptr;
    call->ByteStream = SoundConvertMFByteStream_Create(&converter->Stream, length);
    if (call->ByteStream == nullptr) {
        FreeCall(call);
        return nullptr;
    }
    call->ByteStream->StartReadThread();
    call->Probe = probe;
    call->Position = position;
    return call;
}

// Opens the reader on the worker and takes it over; the call (with the format
// the reader gives) stays the caller's, null when it was given up.
bool OpenOnWorker(SOUND_CONVERT_MF* mf, MF_CALL** call) {
    if (*call == nullptr || CallReader(mf, OpenCall, call, MediaGraphBounds.ConnectMs) != 0) return false;
    mf->Reader = (*call)->Reader;
    mf->CurrentType = (*call)->CurrentType;
    mf->PartialType = (*call)->PartialType;
    mf->ByteStream = (*call)->ByteStream;
    (*call)->Reader = nullptr;
    (*call)->CurrentType = (*call)->PartialType = nullptr;
    (*call)->ByteStream = nullptr;
    return true;
}

void SetPcmDestination(SOUND_CONVERTER* converter, const WAVEFORMATEX& format) {
    SOUND_WAVE_FORMAT& dest = converter->DestFormat;
    dest = SOUND_WAVE_FORMAT{};
    dest.FormatTag = SOUND_FORMAT_TAG_PCM;
    dest.Channels = format.nChannels;
    dest.SamplesPerSec = format.nSamplesPerSec;
    dest.BitsPerSample = format.wBitsPerSample;
    dest.BlockAlign = uint16_t(format.wBitsPerSample / 8 * format.nChannels);
    dest.AvgBytesPerSec = uint32_t(dest.BlockAlign) * format.nSamplesPerSec;
    dest.ExtraSize = 0;
}

// value × numerator / 10,000,000 without overflowing the product (both
// non-negative), truncated.
int64_t ScaleHundredNs(int64_t value, int64_t numerator) {
    return value / WINAPI_HUNDRED_NS_PER_SECOND * numerator +
           value % WINAPI_HUNDRED_NS_PER_SECOND * numerator / WINAPI_HUNDRED_NS_PER_SECOND;
}

// The reader position of a frame: its start rounded up to 100 ns. A position
// rounded down lies before the frame, and the reader then starts one frame
// early while stamping its first sample as the frame asked for.
int64_t FramePosition(const SOUND_CONVERTER* converter, int64_t frame) {
    const int64_t rate = converter->DestFormat.SamplesPerSec;
    return (frame * WINAPI_HUNDRED_NS_PER_SECOND + rate - 1) / rate;
}

bool SetupFromOpenedReader(SOUND_CONVERTER* converter, const MF_CALL& opened) {
    SOUND_CONVERT_MF* mf = MfArea(converter);
    mf->Duration = opened.Duration;
    mf->Samples = static_cast<uint8_t*>(Memory_Alloc(size_t(MF_SAMPLE_BUFFER_START_BYTES), AcmSourcePathWin, __LINE__));
    if (mf->Samples == nullptr) return false;
    mf->SampleCapacity = MF_SAMPLE_BUFFER_START_BYTES;
    SetPcmDestination(converter, *opened.Format);
    const int64_t blockAlign = converter->DestFormat.BlockAlign;
    if (blockAlign <= 0 || converter->DestFormat.SamplesPerSec == 0) return false;
    converter->BufferBytes = (MF_CONVERSION_BUFFER_BYTES + blockAlign - 1) / blockAlign * blockAlign;
    converter->DataSize = ScaleHundredNs(mf->Duration, converter->DestFormat.AvgBytesPerSec);
    converter->Kind = SOUND_CONVERT_KIND_MEDIA_FOUNDATION;
    return true;
}

bool SetupMediaFoundationCore(SOUND_CONVERTER* converter, int64_t length) {
    SOUND_CONVERT_MF* mf = MfArea(converter);
    mf->Worker = BoundedCall_CreateWorker();
    if (mf->Worker == nullptr) return false;
    MF_CALL* call = OpeningCall(converter, length, true, 0);
    const bool ok = OpenOnWorker(mf, &call) && SetupFromOpenedReader(converter, *call);
    if (call != nullptr) FreeCall(call);
    return ok;
}

void ReleaseMediaFoundation(SOUND_CONVERT_MF* mf) {
    ReleaseReader(mf);
    if (mf->Samples != nullptr) Memory_Free(mf->Samples);
    mf->Samples = nullptr;
    BoundedCall_DestroyWorker(mf->Worker);
    mf->Worker = nullptr;
}

// After a failed read the reader is built again over the stream and put at
// the converter's position.
bool RebuildReader(SOUND_CONVERTER* converter) {
    SOUND_CONVERT_MF* mf = MfArea(converter);
    ReleaseReader(mf);
    const int64_t length = SoundConvert_StreamBytes(converter);
    converter->Stream.Functions.Seek(converter->Stream.Data, 0, SEEK_SET);
    const int64_t frame = (converter->DestPosition + converter->ValidBytes) / converter->DestFormat.BlockAlign;
    MF_CALL* call = OpeningCall(converter, length, false, FramePosition(converter, frame));
    const bool opened = OpenOnWorker(mf, &call);
    if (call != nullptr) FreeCall(call);
    return opened;
}

// Copies as much of the held sample as fits, in whole blocks; a piece
// shorter than a block is not sound and is let go.
bool TakeHeldSample(SOUND_CONVERTER* converter) {
    SOUND_CONVERT_MF* mf = MfArea(converter);
    const int64_t blockAlign = converter->DestFormat.BlockAlign;
    int64_t n = mf->SampleValid - mf->SampleRead;
    if (n > converter->BufferBytes) n = converter->BufferBytes;
    n = n / blockAlign * blockAlign;
    if (n <= 0) {
        mf->SampleRead = mf->SampleValid = 0;
        return false;
    }
    std::memcpy(converter->Buffer, mf->Samples + mf->SampleRead, size_t(n));
    mf->SampleRead += n;
    converter->ValidBytes = n;
    return true;
}

enum class MF_READ { TAKEN, SKIPPED, END, FAILED };

// Takes one read sample into the sample buffer, unless it lies before the
// converter's position (after a seek).
MF_READ HoldSample(SOUND_CONVERTER* converter, IMFSample* sample) {
    SOUND_CONVERT_MF* mf = MfArea(converter);
    LONGLONG time = 0;
    if (FAILED(sample->GetSampleTime(&time)) || time < 0) time = 0;
    // The stamp rounded to the nearest frame: stamps truncated to 100 ns
    // fall just short of the frame they start.
    const int64_t rate = converter->DestFormat.SamplesPerSec;
    const int64_t frame = (ScaleHundredNs(time, rate * 2) + 1) / 2;
    if (frame * converter->DestFormat.BlockAlign < converter->DestPosition) return MF_READ::SKIPPED;
    IMFMediaBuffer* buffer = nullptr;
    if (FAILED(sample->ConvertToContiguousBuffer(&buffer))) return MF_READ::FAILED;
    BYTE* data = nullptr;
    DWORD bytes = 0;
    MF_READ result = MF_READ::FAILED;
    if (SUCCEEDED(buffer->Lock(&data, nullptr, &bytes))) {
        bool stored = bytes > 0;
        if (stored && int64_t(bytes) > mf->SampleCapacity) {
            auto* grown = static_cast<uint8_t*>(
                Memory_Alloc(size_t(bytes) + size_t(MF_SAMPLE_BUFFER_START_BYTES), AcmSourcePathWin, __LINE__));
            stored = grown != nullptr;
            if (stored) {
                Memory_Free(mf->Samples);
                mf->Samples = grown;
                mf->SampleCapacity = int64_t(bytes) + MF_SAMPLE_BUFFER_START_BYTES;
            }
        }
        if (stored) {
            std::memcpy(mf->Samples, data, bytes);
            mf->SampleValid = bytes;
            mf->SampleRead = 0;
        }
        if (SUCCEEDED(buffer->Unlock()) && stored) result = MF_READ::TAKEN;
    }
    buffer->Release();
    return result;
}

// Reads the next sample on the worker; a failed read rebuilds the reader once.
MF_READ ReadNextSample(SOUND_CONVERTER* converter) {
    SOUND_CONVERT_MF* mf = MfArea(converter);
    MF_CALL* call = ReaderCall(mf, 0);
    if (call == nullptr) return MF_READ::FAILED;
    if (CallReader(mf, ReadCall, &call, MediaGraphBounds.StallMs) != 0) {
        if (call == nullptr || mf->Worker == nullptr) return MF_READ::FAILED;
        FreeCall(call);
        call = RebuildReader(converter) ? ReaderCall(mf, 0) : nullptr;
        if (call == nullptr || CallReader(mf, ReadCall, &call, MediaGraphBounds.StallMs) != 0) {
            if (call != nullptr) FreeCall(call);
            return MF_READ::FAILED;
        }
    }
    MF_READ result = MF_READ::END;
    if (call->Flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) {
        result = MF_READ::SKIPPED;
    } else if (!(call->Flags & MF_SOURCE_READERF_ENDOFSTREAM) && call->Sample != nullptr) {
        result = HoldSample(converter, call->Sample);
    }
    FreeCall(call);
    return result;
}

}  // namespace

constexpr MEDIA_GRAPH_BOUNDS MEDIA_GRAPH_DEFAULT_BOUNDS = {10000, 10000};
MEDIA_GRAPH_BOUNDS MediaGraphBounds = MEDIA_GRAPH_DEFAULT_BOUNDS;
void MediaGraph_ResetBounds() { MediaGraphBounds = MEDIA_GRAPH_DEFAULT_BOUNDS; }

const SOUND_PIECE_CODEC* SoundPlatform_GetPieceCodec() { return &AcmCodec; }

int SoundPlatform_SetupMediaDecoder(SOUND_CONVERTER* converter, int kind) {
    if (kind == SOUND_CONVERT_KIND_DSHOW_MP3) return SoundConvert_SetupDirectShowMp3(converter);
    if (kind == SOUND_CONVERT_KIND_MEDIA_FOUNDATION) return SoundConvert_SetupMediaFoundation(converter);
    return -1;
}
int SoundPlatform_RunMediaDecoder(SOUND_CONVERTER* converter) { return SoundConvert_RunMediaFoundation(converter); }
int SoundPlatform_SeekMediaDecoder(SOUND_CONVERTER* converter, int64_t sample) {
    return SoundConvert_SeekMediaFoundation(converter, sample);
}
int64_t SoundPlatform_GetMediaDecoderDestSize(SOUND_CONVERTER* converter) {
    return SoundConvert_GetDestSizeMediaFoundation(converter);
}
void SoundPlatform_TerminateMediaDecoder(SOUND_CONVERTER* converter) { SoundConvert_TerminateMediaFoundation(converter); }

int SoundConvert_SetupMediaFoundation(SOUND_CONVERTER* converter) {
    if (!MediaFoundationEntriesPresent()) return -1;
    const int64_t length = SoundConvert_StreamBytes(converter);
    SOUND_CONVERT_MF* mf = MfArea(converter);
    *mf = SOUND_CONVERT_MF{};
    if (WinAPI_StartMediaFoundation() != 0) return -1;
    if (SetupMediaFoundationCore(converter, length)) return 0;
    ReleaseMediaFoundation(mf);
    return -1;
}

int SoundConvert_RunMediaFoundation(SOUND_CONVERTER* converter) {
    SOUND_CONVERT_MF* mf = MfArea(converter);
    for (;;) {
        if (mf->SampleValid > mf->SampleRead && TakeHeldSample(converter)) return 0;
        MF_READ read = MF_READ::SKIPPED;
        while (read == MF_READ::SKIPPED) read = ReadNextSample(converter);
        if (read != MF_READ::TAKEN) return -1;
    }
}

int SoundConvert_SeekMediaFoundation(SOUND_CONVERTER* converter, int64_t sample) {
    SOUND_CONVERT_MF* mf = MfArea(converter);
    if (sample < 0) sample = 0;
    MF_CALL* call = ReaderCall(mf, FramePosition(converter, sample));
    if (call != nullptr) CallReader(mf, SeekCall, &call, MediaGraphBounds.StallMs);
    if (call != nullptr) FreeCall(call);
    mf->SampleRead = 0;
    mf->SampleValid = 0;
    converter->ValidBytes = 0;
    converter->ReadPosition = 0;
    converter->DestPosition = int64_t(converter->DestFormat.BlockAlign) * sample;
    return 0;
}

int64_t SoundConvert_GetDestSizeMediaFoundation(SOUND_CONVERTER* converter) {
    return ScaleHundredNs(MfArea(converter)->Duration, converter->DestFormat.AvgBytesPerSec);
}

int SoundConvert_TerminateMediaFoundation(SOUND_CONVERTER* converter) {
    ReleaseMediaFoundation(MfArea(converter));
    return 0;
}

}  // namespace Tovix
