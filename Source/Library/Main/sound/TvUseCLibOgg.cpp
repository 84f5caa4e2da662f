// Ogg Vorbis (vorbisfile) and Opus (opusfile) sources of the sound
// converter. The libraries read the converter's own stream through
// callbacks and never close it. One Vorbis decoder serves both decoder
// choices.
#include <cstdint>
#include <cstring>
#include <new>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <opusfile.h>
#include <vorbis/vorbisfile.h>

#include "TvMemory.h"
#include "TvSound.h"
#include "TvSoundShared.h"

namespace Tovix {

namespace {

const char* const OggSourcePath = "TvUseCLibOgg.cpp";
constexpr int64_t OGG_CONVERT_BUFFER_BYTES = 4096;
constexpr int OPUS_RATE = 48000;
// Holes in a row the Vorbis step reads past before it gives up.
constexpr int OGG_HOLES_IN_A_ROW = 8;
// The first page's fixed header (its last byte counts the segments) and the
// place of the rate in a Vorbis identification packet.
constexpr size_t OGG_PAGE_HEADER_BYTES = 27;
constexpr size_t OGG_SEGMENTS_MAX = 255;
constexpr uint8_t VORBIS_ID_PACKET_TYPE = 1;
constexpr size_t VORBIS_ID_RATE_OFFSET = 12;

struct OGG_VORBIS_AREA {
    int Open;
    OggVorbis_File* File;
    int SampleWidth;
    int64_t LoopStart;
    int64_t LoopEnd;
};

struct OPUS_AREA {
    int Open;
    OggOpusFile* File;
    int FrameBytes;
};
static_assert(sizeof(OGG_VORBIS_AREA) <= SOUND_CONVERT_KIND_AREA_BYTES, "the Vorbis area fits the kind area");

OGG_VORBIS_AREA* VorbisArea(SOUND_CONVERTER* converter) { return reinterpret_cast<OGG_VORBIS_AREA*>(converter->KindArea); }
OPUS_AREA* OpusArea(SOUND_CONVERTER* converter) { return reinterpret_cast<OPUS_AREA*>(converter->KindArea); }

STREAM_DATA* StreamOf(void* source) { return static_cast<STREAM_DATA*>(source); }

size_t VorbisRead(void* buffer, size_t size, size_t count, void* source) {
    STREAM_DATA* stream = StreamOf(source);
    if (stream == nullptr) return size_t(-1);
    return stream->Functions.Read(buffer, size, count, stream->Data);
}

int StreamSeek(void* source, ogg_int64_t offset, int origin) {
    STREAM_DATA* stream = StreamOf(source);
    if (stream == nullptr) return -1;
    return stream->Functions.Seek(stream->Data, offset, origin);
}

int StreamClose(void*) { return 0; }

long VorbisTell(void* source) {
    STREAM_DATA* stream = StreamOf(source);
    if (stream == nullptr) return -1;
    return long(int32_t(stream->Functions.Tell(stream->Data)));
}

int OpusRead(void* source, unsigned char* buffer, int bytes) {
    STREAM_DATA* stream = StreamOf(source);
    if (stream == nullptr) return -1;
    return int(stream->Functions.Read(buffer, 1, size_t(bytes), stream->Data));
}

opus_int64 OpusTell(void* source) {
    STREAM_DATA* stream = StreamOf(source);
    if (stream == nullptr) return -1;
    return stream->Functions.Tell(stream->Data);
}

// A comment "KEY=value" at the start of the comment: the signed value.
bool ReadTag(const char* comment, int length, const char* key, int64_t* value) {
    const int keyLength = int(std::strlen(key));
    if (length < keyLength || std::memcmp(comment, key, size_t(keyLength)) != 0) return false;
    const char* p = comment + keyLength;
    const char* end = comment + length;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    uint64_t magnitude = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        const uint64_t next = magnitude * 10 + uint64_t(*p - '0');
        if (next > uint64_t(INT64_MAX)) break;
        magnitude = next;
    }
    *value = negative ? -int64_t(magnitude) : int64_t(magnitude);
    return true;
}

// Samples of the links that are delivered: the first link and those after
// it that keep its layout; decoding ends at the first link of another
// channel count or rate, so the length ends there too.
int64_t VorbisDeliveredSamples(OggVorbis_File* file) {
    const vorbis_info* first = ov_info(file, 0);
    if (first == nullptr) return -1;
    int64_t total = 0;
    for (int link = 0; link < ov_streams(file); ++link) {
        const vorbis_info* info = ov_info(file, link);
        if (info == nullptr || info->channels != first->channels || info->rate != first->rate) break;
        const int64_t samples = ov_pcm_total(file, link);
        if (samples < 0) return link == 0 ? -1 : total;
        total += samples;
    }
    return total;
}

// The same for Opus, whose links all decode at 48 kHz: the channel count
// decides.
int64_t OpusDeliveredSamples(OggOpusFile* file) {
    const OpusHead* first = op_head(file, 0);
    if (first == nullptr) return -1;
    int64_t total = 0;
    for (int link = 0; link < op_link_count(file); ++link) {
        const OpusHead* head = op_head(file, link);
        if (head == nullptr || head->channel_count != first->channel_count) break;
        const int64_t samples = op_pcm_total(file, link);
        if (samples < 0) return link == 0 ? -1 : total;
        total += samples;
    }
    return total;
}

void ReadLoopTags(OGG_VORBIS_AREA* area) {
    vorbis_comment* comments = ov_comment(area->File, -1);
    int64_t start = -1;
    int64_t length = -1;
    bool hasStart = false;
    bool hasLength = false;
    for (int i = 0; comments != nullptr && i < comments->comments; ++i) {
        const char* text = comments->user_comments[i];
        const int bytes = comments->comment_lengths[i];
        if (text == nullptr) continue;
        hasStart = ReadTag(text, bytes, "LOOPSTART=", &start) || hasStart;
        hasLength = ReadTag(text, bytes, "LOOPLENGTH=", &length) || hasLength;
    }
    if (!hasStart) start = -1;
    if (!hasLength) length = -1;
    area->LoopStart = -1;
    area->LoopEnd = -1;
    if (start >= 0 && length > 0) {
        area->LoopStart = start;
        // A loop end past 63 bits is no loop end.
        area->LoopEnd = length <= INT64_MAX - start ? start + length : -1;
    } else if (start >= 0) {
        area->LoopStart = start;
        area->LoopEnd = int64_t(int32_t(VorbisDeliveredSamples(area->File)));
    } else if (length > 0) {
        area->LoopStart = 0;
        area->LoopEnd = length;
    }
}

// Whether the decoder of every link can be built. A setup header whose
// codebook lengths form no valid code passes vorbisfile's open, but the
// decoder's set-up then fails half-way and leaves the books zeroed: the
// next decode or seek builds on them and divides by zero. Building each
// link's decoder once here refuses such a file at open.
bool VorbisLinksDecodable(OggVorbis_File* file) {
    for (int link = 0; link < ov_streams(file); ++link) {
        vorbis_info* info = ov_info(file, link);
        if (info == nullptr) return false;
        vorbis_dsp_state decoder{};
        if (vorbis_synthesis_init(&decoder, info) != 0) return false;
        vorbis_dsp_clear(&decoder);
    }
    return true;
}

// Whether the stream starts with a Vorbis identification header whose
// sample rate no device takes. It is read here, before vorbisfile, since
// where the library's rate is a 32-bit integer (Windows) the damaged rate
// turns negative, the library refuses the file as not its own and the next
// decoders would be handed it.
bool VorbisRateRefused(SOUND_CONVERTER* converter) {
    uint8_t page[OGG_PAGE_HEADER_BYTES + OGG_SEGMENTS_MAX];
    if (SoundConvert_ReadFully(converter->Stream, page, OGG_PAGE_HEADER_BYTES) != OGG_PAGE_HEADER_BYTES) return false;
    if (std::memcmp(page, "OggS", 4) != 0) return false;
    const size_t segments = page[OGG_PAGE_HEADER_BYTES - 1];
    if (segments == 0 || SoundConvert_ReadFully(converter->Stream, page, segments) != segments) return false;
    uint8_t packet[VORBIS_ID_RATE_OFFSET + 4];
    if (page[0] < sizeof packet || SoundConvert_ReadFully(converter->Stream, packet, sizeof packet) != sizeof packet) {
        return false;
    }
    if (packet[0] != VORBIS_ID_PACKET_TYPE || std::memcmp(packet + 1, "vorbis", 6) != 0) return false;
    const uint8_t* r = packet + VORBIS_ID_RATE_OFFSET;
    const uint32_t rate = uint32_t(r[0]) | uint32_t(r[1]) << 8 | uint32_t(r[2]) << 16 | uint32_t(r[3]) << 24;
    return SoundFormat_CheckRate(rate) != 0;
}

void CloseVorbis(OGG_VORBIS_AREA* area) {
    if (area->File == nullptr) return;
    if (area->Open) ov_clear(area->File);
    Memory_Free(area->File);
    area->File = nullptr;
    area->Open = 0;
}

}  // namespace

int SoundConvert_SetupOgg(SOUND_CONVERTER* converter) {
    OGG_VORBIS_AREA* area = VorbisArea(converter);
    *area = OGG_VORBIS_AREA{};
    if (VorbisRateRefused(converter)) return SOUND_CONVERT_RATE_REFUSED;
    converter->Stream.Functions.Seek(converter->Stream.Data, 0, SoundShared::STREAM_SEEK_SET);
    area->File = static_cast<OggVorbis_File*>(Memory_AllocZeroed(sizeof(OggVorbis_File), OggSourcePath, __LINE__));
    if (area->File == nullptr) return -1;
    const ov_callbacks callbacks{VorbisRead, StreamSeek, StreamClose, VorbisTell};
    if (ov_open_callbacks(&converter->Stream, area->File, nullptr, 0, callbacks) != 0) {
        Memory_Free(area->File);
        area->File = nullptr;
        return -1;
    }
    area->Open = 1;
    if (!VorbisLinksDecodable(area->File)) {
        CloseVorbis(area);
        return -1;
    }
    // vorbisfile leaves some chained files (a short first link) positioned
    // in the second link after its open, and would skip the first: start
    // from the first sample explicitly.
    if (ov_streams(area->File) > 1) ov_pcm_seek(area->File, 0);
    const vorbis_info* info = ov_info(area->File, -1);
    const int width = converter->OggSampleWidth == 1 ? 1 : 2;
    if (info == nullptr || info->channels <= 0 || SoundFormat_CheckRate(info->rate) != 0) {
        CloseVorbis(area);
        return -1;
    }
    ReadLoopTags(area);
    area->SampleWidth = width;
    SOUND_WAVE_FORMAT& format = converter->DestFormat;
    format = SOUND_WAVE_FORMAT{};
    format.FormatTag = SOUND_FORMAT_TAG_PCM;
    format.Channels = uint16_t(info->channels);
    format.SamplesPerSec = uint32_t(info->rate);
    format.BitsPerSample = uint16_t(width * 8);
    format.BlockAlign = uint16_t(info->channels * width);
    format.AvgBytesPerSec = format.BlockAlign * format.SamplesPerSec;
    converter->BufferBytes = OGG_CONVERT_BUFFER_BYTES;
    converter->DataSize = SoundConvert_GetDestSizeOgg(converter);
    converter->Kind = SOUND_CONVERT_KIND_OGG_VORBIS;
    return 0;
}

int SoundConvert_RunOgg(SOUND_CONVERTER* converter) {
    OGG_VORBIS_AREA* area = VorbisArea(converter);
    if (!area->Open) return -1;
    const int width = area->SampleWidth;
    for (int holes = 0; holes <= OGG_HOLES_IN_A_ROW; ++holes) {
        int link = 0;
        const long got = ov_read(area->File, reinterpret_cast<char*>(converter->Buffer), int(converter->BufferBytes),
                                 0, width, width == 1 ? 0 : 1, &link);
        if (got == OV_HOLE) continue;
        if (got <= 0) return -1;
        // A chained link of another layout ends the source.
        const vorbis_info* info = ov_info(area->File, link);
        if (info == nullptr || info->channels != converter->DestFormat.Channels ||
            info->rate != long(converter->DestFormat.SamplesPerSec)) {
            return -1;
        }
        converter->ValidBytes = got;
        return 0;
    }
    return -1;
}

int SoundConvert_SeekOgg(SOUND_CONVERTER* converter, int64_t sample) {
    OGG_VORBIS_AREA* area = VorbisArea(converter);
    if (area->Open) ov_pcm_seek(area->File, sample);
    converter->ValidBytes = 0;
    converter->ReadPosition = 0;
    converter->DestPosition = int64_t(converter->DestFormat.BlockAlign) * sample;
    return 0;
}

int64_t SoundConvert_GetDestSizeOgg(SOUND_CONVERTER* converter) {
    OGG_VORBIS_AREA* area = VorbisArea(converter);
    if (!area->Open) return 0;
    const int64_t total = VorbisDeliveredSamples(area->File);
    if (total < 0) return 0;
    return total * area->SampleWidth * converter->DestFormat.Channels;
}

int SoundConvert_GetLoopAreaOgg(SOUND_CONVERTER* converter, int64_t* loopStart, int64_t* loopEnd) {
    OGG_VORBIS_AREA* area = VorbisArea(converter);
    if (area->LoopStart < 0 || area->LoopEnd < 0) return -1;
    *loopStart = area->LoopStart;
    *loopEnd = area->LoopEnd;
    return 0;
}

int SoundConvert_TerminateOgg(SOUND_CONVERTER* converter) {
    CloseVorbis(VorbisArea(converter));
    return 0;
}

int SoundConvert_SetupOpus(SOUND_CONVERTER* converter) {
    OPUS_AREA* area = OpusArea(converter);
    *area = OPUS_AREA{};
    const OpusFileCallbacks callbacks{OpusRead, StreamSeek, OpusTell, StreamClose};
    area->File = op_open_callbacks(&converter->Stream, &callbacks, nullptr, 0, nullptr);
    if (area->File == nullptr) return -1;
    area->Open = 1;
    const OpusHead* head = op_head(area->File, -1);
    if (head == nullptr || head->channel_count <= 0) {
        SoundConvert_TerminateOpus(converter);
        return -1;
    }
    SOUND_WAVE_FORMAT& format = converter->DestFormat;
    format = SOUND_WAVE_FORMAT{};
    format.FormatTag = SOUND_FORMAT_TAG_PCM;
    format.Channels = uint16_t(head->channel_count);
    format.SamplesPerSec = OPUS_RATE;
    format.BitsPerSample = 16;
    format.BlockAlign = uint16_t(head->channel_count * 2);
    format.AvgBytesPerSec = format.BlockAlign * uint32_t(OPUS_RATE);
    area->FrameBytes = format.BlockAlign;
    converter->BufferBytes = OGG_CONVERT_BUFFER_BYTES;
    converter->DataSize = SoundConvert_GetDestSizeOpus(converter);
    converter->Kind = SOUND_CONVERT_KIND_OPUS;
    return 0;
}

int SoundConvert_RunOpus(SOUND_CONVERTER* converter) {
    OPUS_AREA* area = OpusArea(converter);
    if (!area->Open) return -1;
    const int values = int(converter->BufferBytes / 2);
    int link = 0;
    const int frames = op_read(area->File, reinterpret_cast<opus_int16*>(converter->Buffer), values, &link);
    if (frames <= 0) return -1;
    // A chained link of another channel count ends the source: its samples
    // would not fit the frame size fixed by the first link.
    const OpusHead* head = op_head(area->File, link);
    if (head == nullptr || head->channel_count != converter->DestFormat.Channels) return -1;
    converter->ValidBytes = int64_t(frames) * area->FrameBytes;
    return 0;
}

int SoundConvert_SeekOpus(SOUND_CONVERTER* converter, int64_t sample) {
    OPUS_AREA* area = OpusArea(converter);
    if (area->Open) op_pcm_seek(area->File, sample);
    converter->ValidBytes = 0;
    converter->ReadPosition = 0;
    converter->DestPosition = int64_t(converter->DestFormat.BlockAlign) * sample;
    return 0;
}

int64_t SoundConvert_GetDestSizeOpus(SOUND_CONVERTER* converter) {
    OPUS_AREA* area = OpusArea(converter);
    if (!area->Open) return 0;
    const int64_t total = OpusDeliveredSamples(area->File);
    return total < 0 ? 0 : total * area->FrameBytes;
}

int SoundConvert_TerminateOpus(SOUND_CONVERTER* converter) {
    OPUS_AREA* area = OpusArea(converter);
    if (area->Open) op_free(area->File);
    area->File = nullptr;
    area->Open = 0;
    return 0;
}

}  // namespace Tovix
