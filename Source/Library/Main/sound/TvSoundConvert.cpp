// The sound converter: turns one encoded source read through a stream into
// interleaved PCM. It picks the decoder kind by trying the kinds in a fixed
// order, keeps the conversion buffer, and serves reads, seeks, sizes and loop
// areas. RIFF WAVE and RF64 files (PCM and 32-bit float) are read here.
#include <cstdint>
#include <cstring>

#include "TvBase.h"
#include "TvMemory.h"
#include "TvSound.h"
#include "TvSoundShared.h"

namespace Tovix {

namespace {

// Handed with __LINE__ to the allocation calls below.
const char* const ConvertSourcePath = "TvSoundConvert";
using SoundShared::STREAM_SEEK_SET;
constexpr int STREAM_SEEK_END = 2;
// A format chunk longer than this is not a WAVE file of ours.
constexpr uint64_t WAVE_FMT_BODY_LIMIT = 64 * 1024;
using SoundShared::WAVE_FMT_PCM_BODY;
// In the RIFF sampler chunk 36 bytes of fixed fields come before the loop records, and a record
// takes 24, so 36 + 24 = 60 bytes are the least that hold one loop. Its start lies 8 bytes into
// the record, at 36 + 8 = 44, and its end follows at 48.
constexpr int64_t WAVE_SMPL_BODY_WITH_LOOP = 60;
constexpr int WAVE_SMPL_LOOP_START_OFFSET = 44;
constexpr int WAVE_SMPL_LOOP_END_OFFSET = 48;
// The file id, the 32-bit file size and the "WAVE" id take four bytes apiece, so the first chunk
// header stands at byte 12.
constexpr int RIFF_HEADER_END = 12;
// A decode step takes a second of frames at most, and never more bytes than
// this: a damaged header's block align (up to 65,535 bytes a frame) times
// its rate asked for gigabytes of buffer at each load.
constexpr int64_t WAVE_STEP_MAX_BYTES = 1 << 20;
// The widest PCM sample the mixer reads (32 bits): a frame wider than this
// a channel is a damaged header (46,844 bytes a frame of two channels made
// every stream buffer, a byte rate long, gigabytes).
constexpr int WAVE_PCM_SAMPLE_MAX_BYTES = 4;

// Set between SoundConvert_InitializePlatform and SoundConvert_TerminatePlatform. It is a flag and
// not a count, so nested calls do not pair up.
int ConvertPlatformInitialised = 0;

}  // namespace

// Calls the stream's Read until the request is filled, because one call may deliver less than was
// asked. The result is short when the source runs out, so callers compare it with what they
// wanted.
size_t SoundConvert_ReadFully(const STREAM_DATA& stream, void* buffer, size_t bytes) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t total = 0;
    while (total < bytes) {
        const size_t got = stream.Functions.Read(out + total, 1, bytes - total, stream.Data);
        // Zero means no progress, which would loop forever. A count above the request is treated
        // as a failure too, since adding it would push the total past the end of the buffer.
        if (got == 0 || got > bytes - total) break;
        total += got;
    }
    return total;
}

// Measures the stream by seeking to its end, then puts the position back, so it can be called at
// any point without disturbing a walk in progress.
int64_t SoundConvert_StreamBytes(SOUND_CONVERTER* converter) {
    STREAM_FUNCTIONS& f = converter->Stream.Functions;
    const int64_t here = f.Tell(converter->Stream.Data);
    f.Seek(converter->Stream.Data, 0, STREAM_SEEK_END);
    const int64_t size = f.Tell(converter->Stream.Data);
    f.Seek(converter->Stream.Data, here, STREAM_SEEK_SET);
    return size;
}

namespace {

size_t ReadFully(const STREAM_DATA& stream, void* buffer, size_t bytes) { return SoundConvert_ReadFully(stream, buffer, bytes); }

// The kind area is raw storage that the decoder kinds share, so this view means something just
// while the WAVE kind is being set up or is the chosen kind.
SOUND_CONVERT_WAVE* WaveArea(SOUND_CONVERTER* converter) {
    static_assert(sizeof(SOUND_CONVERT_WAVE) <= SOUND_CONVERT_KIND_AREA_BYTES, "the WAVE area fits the kind area");
    return reinterpret_cast<SOUND_CONVERT_WAVE*>(converter->KindArea);
}

using SoundShared::Le32;
// The low 32-bit word comes first: with a low word of 0 and a high word of 1 the result is
// 4,294,967,296.
uint64_t Le64(const uint8_t* p) { return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32; }

// The converter's view of its stream, with the stream's size known so that
// no walk runs past the end.
struct WAVE_READER {
    SOUND_CONVERTER* Converter;
    // Measured once when the reader is built and used as the bound for the chunk walk.
    int64_t FileBytes;

    int64_t Tell() const { return Converter->Stream.Functions.Tell(Converter->Stream.Data); }
    void SeekTo(int64_t position) const { Converter->Stream.Functions.Seek(Converter->Stream.Data, position, STREAM_SEEK_SET); }
    size_t Read(void* buffer, size_t bytes) const { return ReadFully(Converter->Stream, buffer, bytes); }
    bool ReadExact(void* buffer, size_t bytes) const { return Read(buffer, bytes) == bytes; }
    bool AtEnd() const { return Tell() >= FileBytes || Converter->Stream.Functions.Eof(Converter->Stream.Data) != 0; }

    // Walks chunks from the current position to the one named; the stream is
    // left at its body. `stopAt` (if not -1) ends the walk at that position;
    // `dataSkip` (if not -1) replaces the size of any other "data" chunk.
    bool FindChunk(const char* id, uint64_t* size, int64_t stopAt = -1, int64_t dataSkip = -1) const {
        // Each turn reads one 8-byte header. On a match the size is given as stored, without the
        // pad byte, so callers add the padding themselves when they move on. On failure `size` is
        // untouched and the stream stays wherever the walk stopped.
        for (;;) {
            // The limit is compared with the start of a header: a chunk that begins before it is
            // still examined, one that begins at it is not.
            if (AtEnd() || (stopAt >= 0 && Tell() >= stopAt)) return false;
            uint8_t header[8];
            if (!ReadExact(header, sizeof header)) return false;
            const uint64_t chunkBytes = Le32(header + 4);
            if (std::memcmp(header, id, 4) == 0) {
                *size = chunkBytes;
                return true;
            }
            uint64_t skip = chunkBytes;
            // In an RF64 file the 32-bit size of "data" cannot hold the real length, so stepping
            // by it would land in the wrong place. The named id was tested first, so a search for
            // "data" itself still finds it.
            if (dataSkip >= 0 && std::memcmp(header, "data", 4) == 0) skip = uint64_t(dataSkip);
            // RIFF chunks start at even offsets: a body of 5 bytes is followed by one pad byte, so
            // 6 are skipped.
            skip += skip & 1;
            const int64_t next = Tell() + int64_t(skip);
            // A chunk that ends exactly at the end of the file has no header after it, so the walk
            // stops there as well.
            if (next >= FileBytes) return false;
            SeekTo(next);
        }
    }
};

void Rewind(SOUND_CONVERTER* converter) { converter->Stream.Functions.Seek(converter->Stream.Data, 0, STREAM_SEEK_SET); }

// The pointer is cleared after the release, so a second call does nothing.
void ReleaseWave(SOUND_CONVERTER* converter) {
    SOUND_CONVERT_WAVE* wave = WaveArea(converter);
    if (wave->FloatBuffer != nullptr) Memory_Free(wave->FloatBuffer);
    wave->FloatBuffer = nullptr;
}

// Frames of one decode step of the source.
int64_t StepFrames(const SOUND_WAVE_FORMAT& source) {
    // BlockAlign must not be zero here. At 44,100 Hz with 4 bytes a frame the limit is 262,144
    // frames, so the rate wins and a step is one second. At 192,000 Hz with 32 bytes a frame the
    // limit of 32,768 frames wins.
    const int64_t byLimit = WAVE_STEP_MAX_BYTES / source.BlockAlign;
    const int64_t frames = source.SamplesPerSec < byLimit ? int64_t(source.SamplesPerSec) : byLimit;
    return frames > 0 ? frames : 1;
}

// Reads the format body and fills the destination and source formats; false
// for a format this reader does not take.
// `rateRefused` is set for a format whose sample rate no device takes.
bool ReadFormat(const WAVE_READER& reader, uint64_t bodyBytes, bool* rateRefused) {
    SOUND_CONVERTER* converter = reader.Converter;
    SOUND_CONVERT_WAVE* wave = WaveArea(converter);
    if (bodyBytes > WAVE_FMT_BODY_LIMIT) return false;
    // Just the first 64 bytes of the body are kept. The stream may therefore stand inside a longer
    // body afterwards, and the caller seeks on from HeaderPosition instead of relying on the
    // current position.
    uint8_t body[WAVE_FMT_BODY_LIMIT > 64 ? 64 : 64] = {};
    const size_t kept = bodyBytes < sizeof body ? size_t(bodyBytes) : sizeof body;
    converter->HeaderPosition = reader.Tell();
    converter->HeaderSize = int64_t(bodyBytes);
    if (!reader.ReadExact(body, kept)) return false;
    // A 16-byte PCM body ends before the ExtraSize field; since the record starts zeroed, the
    // fields that are not in the file read as 0.
    const size_t formatBytes = kept < sizeof(SOUND_WAVE_FORMAT) ? kept : sizeof(SOUND_WAVE_FORMAT);
    SOUND_WAVE_FORMAT source{};
    std::memcpy(&source, body, formatBytes);
    wave->SourceFormat = source;
    converter->DestFormat = SOUND_WAVE_FORMAT{};
    // The rate is tested before the encoding, so a refused rate is reported even for a format this
    // reader could not decode. SetupKind then stops instead of trying the other kinds.
    if (SoundFormat_CheckRate(source.SamplesPerSec) != 0) {
        *rateRefused = true;
        return false;
    }
    if (source.FormatTag == SOUND_FORMAT_TAG_PCM) {
        converter->DestFormat = source;
        // With the short PCM body the sample width is derived from the frame layout and replaces
        // the stored one: 4 bytes a frame over 2 channels gives 4 / 2 * 8 = 16 bits. The channel
        // test guards the division.
        if (bodyBytes == WAVE_FMT_PCM_BODY && source.Channels != 0) {
            converter->DestFormat.BitsPerSample = uint16_t(source.BlockAlign / source.Channels * 8);
            converter->DestFormat.ExtraSize = 0;
        }
        if (formatBytes < sizeof(SOUND_WAVE_FORMAT)) converter->DestFormat.ExtraSize = 0;
        const SOUND_WAVE_FORMAT& dest = converter->DestFormat;
        // The zero test must come first because the next two divide by the channel count. With 2
        // channels, 6 bytes a frame passes as 3 bytes a sample, 7 fails as uneven and 10 fails as
        // too wide.
        if (dest.Channels == 0 || dest.BlockAlign % dest.Channels != 0 ||
            dest.BlockAlign / dest.Channels > WAVE_PCM_SAMPLE_MAX_BYTES) {
            return false;
        }
        // Buffers are sized from the frame layout, never from the file's
        // byte rate, which must merely be set.
        return SoundFormat_Check(&converter->DestFormat) == 0;
    }
    if (source.FormatTag != SOUND_FORMAT_TAG_FLOAT || SoundFormat_Check(&source) != 0) return false;
    SOUND_WAVE_FORMAT& dest = converter->DestFormat;
    // Float sources come out as 16-bit PCM with the same rate and channels, so a stereo frame of 8
    // bytes in the file becomes 4 bytes of output.
    dest.FormatTag = SOUND_FORMAT_TAG_PCM;
    dest.Channels = source.Channels;
    dest.SamplesPerSec = source.SamplesPerSec;
    dest.BitsPerSample = 16;
    dest.BlockAlign = uint16_t(source.Channels * 2);
    dest.AvgBytesPerSec = dest.BlockAlign * source.SamplesPerSec;
    // Holds as many frames as the converter's own buffer, which SetupWaveCore sizes from the same
    // StepFrames result. At 44,100 Hz stereo, 352,800 bytes read become 176,400 bytes written, so
    // a full step exactly fills the output.
    wave->FloatBufferBytes = StepFrames(source) * source.BlockAlign;
    wave->FloatBuffer = static_cast<uint8_t*>(Memory_Alloc(size_t(wave->FloatBufferBytes), ConvertSourcePath, __LINE__));
    // A non-null FloatBuffer is also what tells SoundConvert_Decode and SoundConvert_DecodeAll
    // that samples need converting. On failure SoundConvert_SetupWave does the release.
    return wave->FloatBuffer != nullptr;
}

// Reads the first loop of a sampler chunk whose header was just read.
void ReadSamplerLoop(const WAVE_READER& reader, uint64_t bodyBytes) {
    // A body too short for a loop record, or a short read below, leaves both loop points at -1,
    // which SoundConvert_GetLoopArea reports as no loop.
    if (int64_t(bodyBytes) < WAVE_SMPL_BODY_WITH_LOOP) return;
    uint8_t body[WAVE_SMPL_BODY_WITH_LOOP];
    if (!reader.ReadExact(body, sizeof body)) return;
    SOUND_CONVERT_WAVE* wave = WaveArea(reader.Converter);
    wave->LoopStart = Le32(body + WAVE_SMPL_LOOP_START_OFFSET);
    wave->LoopEnd = Le32(body + WAVE_SMPL_LOOP_END_OFFSET);
}

// Looks for the sampler chunk after the data, then before it.
void FindLoop(const WAVE_READER& reader, uint64_t dataChunkBytes, int64_t rf64DataBytes) {
    SOUND_CONVERTER* converter = reader.Converter;
    const uint64_t skip = rf64DataBytes >= 0 ? uint64_t(rf64DataBytes) : dataChunkBytes;
    // Uses the declared size and not the clipped DataSize, because the next header follows the
    // declared length. An odd size of 101 puts it 102 bytes after the data start.
    const int64_t afterData = converter->DataPosition + int64_t(skip + (skip & 1));
    uint64_t bodyBytes = 0;
    if (afterData < reader.FileBytes) {
        reader.SeekTo(afterData);
        if (reader.FindChunk("smpl", &bodyBytes, -1, rf64DataBytes)) {
            ReadSamplerLoop(reader, bodyBytes);
            // The first sampler chunk found after the data settles the matter: even if it held no
            // loop, the chunks before the data are not searched.
            return;
        }
    }
    // Starts again at the first chunk and gives up at the data body, so the part already searched
    // is not walked twice.
    reader.SeekTo(RIFF_HEADER_END);
    if (reader.FindChunk("smpl", &bodyBytes, converter->DataPosition)) ReadSamplerLoop(reader, bodyBytes);
}

// Needs the stream at its start. It walks the chunks in file order, then looks for the loop, and
// sets Kind last, when nothing can fail any more.
bool SetupWaveCore(SOUND_CONVERTER* converter, bool* rateRefused) {
    SOUND_CONVERT_WAVE* wave = WaveArea(converter);
    WAVE_READER reader{converter, SoundConvert_StreamBytes(converter)};
    uint8_t header[12];
    if (!reader.ReadExact(header, sizeof header)) return false;
    const bool rf64 = std::memcmp(header, "RF64", 4) == 0;
    if (!rf64 && std::memcmp(header, "RIFF", 4) != 0) return false;
    if (std::memcmp(header + 8, "WAVE", 4) != 0) return false;
    // -1 marks a plain RIFF file. Zero cannot serve for that, as it is a possible RF64 data size.
    int64_t rf64DataBytes = -1;
    uint64_t bodyBytes = 0;
    if (rf64) {
        if (!reader.FindChunk("ds64", &bodyBytes)) return false;
        uint8_t ds64[28];
        // The fixed part of "ds64" is three 64-bit values and a 32-bit table count, 8 * 3 + 4 = 28
        // bytes. The data size is the second value, at offset 8.
        if (bodyBytes < sizeof ds64 || !reader.ReadExact(ds64, sizeof ds64)) return false;
        const uint64_t dataBytes = Le64(ds64 + 8);
        // Larger values would turn negative in the signed cast below and be mistaken for the
        // missing size.
        if (dataBytes > uint64_t(INT64_MAX)) return false;
        rf64DataBytes = int64_t(dataBytes);
        // The walk goes on after the whole chunk, whatever its table holds.
        const int64_t next = reader.Tell() - int64_t(sizeof ds64) + int64_t(bodyBytes + (bodyBytes & 1));
        reader.SeekTo(next);
    }
    if (!reader.FindChunk("fmt ", &bodyBytes) || !ReadFormat(reader, bodyBytes, rateRefused)) return false;
    reader.SeekTo(converter->HeaderPosition + int64_t(bodyBytes + (bodyBytes & 1)));
    if (!reader.FindChunk("data", &bodyBytes)) return false;
    converter->DataPosition = reader.Tell();
    int64_t dataBytes = rf64DataBytes >= 0 ? rf64DataBytes : int64_t(bodyBytes);
    // A data chunk claiming more than the file holds gives what is there.
    const int64_t present = reader.FileBytes - converter->DataPosition;
    if (dataBytes > present) dataBytes = present;
    const int64_t blockAlign = converter->DestFormat.BlockAlign;
    // DataSize counts bytes of the file, not of the output. For PCM the rounding drops a partial
    // last frame: 1,003 bytes at 4 a frame become 1,000.
    converter->DataSize = dataBytes / blockAlign * blockAlign;
    converter->BufferBytes = StepFrames(wave->SourceFormat) * converter->DestFormat.BlockAlign;
    FindLoop(reader, bodyBytes, rf64DataBytes);
    // The loop search has moved the stream, and SoundConvert_Decode works out its place from Tell,
    // so the position must be back at the first data byte.
    reader.SeekTo(converter->DataPosition);
    converter->Kind = SOUND_CONVERT_KIND_WAVE;
    return true;
}

// One decode step of the chosen kind: 0 with output, -1 when no more.
int DecodeStep(SOUND_CONVERTER* converter) {
    switch (converter->Kind) {
        case SOUND_CONVERT_KIND_WAVE: return SoundConvert_Decode(converter);
        case SOUND_CONVERT_KIND_OGG_VORBIS: return SoundConvert_RunOgg(converter);
        case SOUND_CONVERT_KIND_OPUS: return SoundConvert_RunOpus(converter);
        // The default branch stands for the platform's kinds, which SoundConvert_RunPlatform tells
        // apart itself.
        default: return SoundConvert_RunPlatform(converter);
    }
}

void ReleaseKind(SOUND_CONVERTER* converter) {
    switch (converter->Kind) {
        case SOUND_CONVERT_KIND_WAVE: ReleaseWave(converter); break;
        case SOUND_CONVERT_KIND_OGG_VORBIS: SoundConvert_TerminateOgg(converter); break;
        case SOUND_CONVERT_KIND_OPUS: SoundConvert_TerminateOpus(converter); break;
        default: SoundConvert_TerminatePlatformConverter(converter); break;
    }
}

}  // namespace

// Sets up the WAVE fields before anything can fail: the kind area may hold leftovers, and
// ReleaseWave would otherwise free a stray pointer. Returns 0 on success,
// SOUND_CONVERT_RATE_REFUSED for a refused rate and -1 for anything else.
int SoundConvert_SetupWave(SOUND_CONVERTER* converter) {
    SOUND_CONVERT_WAVE* wave = WaveArea(converter);
    wave->FloatBuffer = nullptr;
    wave->FloatBufferBytes = 0;
    wave->LoopStart = -1;
    wave->LoopEnd = -1;
    bool rateRefused = false;
    if (SetupWaveCore(converter, &rateRefused)) return 0;
    ReleaseWave(converter);
    return rateRefused ? SOUND_CONVERT_RATE_REFUSED : -1;
}

namespace {

// Tries the kinds in their fixed order; the first that takes the file
// decodes it. A file refused for its rate goes to no other kind.
int SetupKind(SOUND_CONVERTER* converter, int decoderMask) {
    using SETUP = int (*)(SOUND_CONVERTER*);
    const struct {
        int Mask;
        SETUP Setup;
    } kinds[] = {{SOUND_DECODER_MASK_WAVE, SoundConvert_SetupWave},
                 {SOUND_DECODER_MASK_OGG_VORBIS, SoundConvert_SetupOgg},
                 {SOUND_DECODER_MASK_OPUS, SoundConvert_SetupOpus}};
    for (const auto& kind : kinds) {
        // A set bit in the mask switches a kind off; a mask of 0 tries them all.
        if (decoderMask & kind.Mask) continue;
        const int result = kind.Setup(converter);
        if (result == 0) return 0;
        if (result == SOUND_CONVERT_RATE_REFUSED) return -1;
        // A failed attempt leaves the stream somewhere inside the file, and the next kind expects
        // to read from the start.
        Rewind(converter);
    }
    return SoundConvert_SetupPlatform(converter, decoderMask) == 0 ? 0 : -1;
}

}  // namespace

// Nothing from an earlier set-up is freed here, so a converter in use must go through
// SoundConvert_Terminate first. The stream record is copied, but its Data pointer is still used by
// later reads and seeks and must stay valid until then. After a failure Initialised stays 0, so
// SoundConvert_Run gives nothing.
int SoundConvert_Setup(SOUND_CONVERTER* converter, const STREAM_DATA* stream, int decoderMask, int oggSampleWidth,
                       int vorbisDecoderChoice) {
    converter->OggSampleWidth = oggSampleWidth;
    converter->VorbisDecoderChoice = vorbisDecoderChoice;
    converter->Stream = *stream;
    converter->LoopBackTarget = 0;
    converter->Initialised = 0;
    Rewind(converter);
    if (SetupKind(converter, decoderMask) != 0) return -1;
    // Every kind's rate is checked once more here, whatever decoder made it.
    if (SoundFormat_CheckRate(converter->DestFormat.SamplesPerSec) != 0) {
        ReleaseKind(converter);
        return -1;
    }
    converter->EndReached = 0;
    // BufferBytes was set by the kind that took the file, so the buffer can be allocated no
    // earlier than this. If that fails, the kind's own resources have to be released as well.
    converter->Buffer = static_cast<uint8_t*>(Memory_Alloc(size_t(converter->BufferBytes), ConvertSourcePath, __LINE__));
    if (converter->Buffer == nullptr) {
        ReleaseKind(converter);
        return -1;
    }
    converter->ValidBytes = 0;
    converter->ReadPosition = 0;
    converter->DestPosition = 0;
    converter->Initialised = 1;
    return 0;
}

// Keeps no read position of its own: the place in the data is taken from the stream at each step,
// which is why a seek merely has to move the stream and drop the buffer.
int SoundConvert_Decode(SOUND_CONVERTER* converter) {
    SOUND_CONVERT_WAVE* wave = WaveArea(converter);
    STREAM_FUNCTIONS& f = converter->Stream.Functions;
    const int64_t position = f.Tell(converter->Stream.Data) - converter->DataPosition;
    const int64_t left = converter->DataSize - position;
    if (left <= 0) return -1;
    if (wave->FloatBuffer == nullptr) {
        // PCM needs no conversion and is read straight into the output buffer.
        const int64_t wanted = left < converter->BufferBytes ? left : converter->BufferBytes;
        const size_t got = ReadFully(converter->Stream, converter->Buffer, size_t(wanted));
        // A short read ends the source here: the next step finds no data.
        if (int64_t(got) < wanted) converter->DataSize = position + int64_t(got);
        const int64_t blockAlign = converter->DestFormat.BlockAlign;
        // A frame cut off by a short read is dropped: 10 bytes at 4 a frame leave 8 valid.
        converter->ValidBytes = int64_t(got) / blockAlign * blockAlign;
        return converter->ValidBytes > 0 ? 0 : -1;
    }
    const int64_t wanted = left < wave->FloatBufferBytes ? left : wave->FloatBufferBytes;
    const size_t got = ReadFully(converter->Stream, wave->FloatBuffer, size_t(wanted));
    if (int64_t(got) < wanted) converter->DataSize = position + int64_t(got);
    const int channels = wave->SourceFormat.Channels;
    const size_t frames = got / wave->SourceFormat.BlockAlign;
    auto* out = reinterpret_cast<uint8_t*>(converter->Buffer);
    for (size_t frame = 0; frame < frames; ++frame) {
        const uint8_t* in = wave->FloatBuffer + frame * wave->SourceFormat.BlockAlign;
        for (int channel = 0; channel < channels; ++channel) {
            float value;
            std::memcpy(&value, in + channel * 4, sizeof value);
            int sample = 0;
            // NaN is the one value not equal to itself; it comes out as silence.
            if (value == value) {
                const float scaled = value * 32768.0f;
                // The clamp comes before the cast, since converting an out-of-range float to int
                // is undefined. 0.5 gives 16,384, 1.0 scales to 32,768 and is held at 32,767, and
                // -1.0 gives -32,768. Fractions are cut towards zero.
                sample = scaled >= 32767.0f ? 32767 : scaled <= -32768.0f ? -32768 : int(scaled);
            }
            out[0] = uint8_t(sample);
            out[1] = uint8_t(sample >> 8);
            out += 2;
        }
    }
    converter->ValidBytes = int64_t(frames) * converter->DestFormat.BlockAlign;
    return frames > 0 ? 0 : -1;
}

// Copies from the buffer and decodes again when it is empty, so request sizes need not match
// decode steps. With 176,400 bytes decoded, a request for 100,000 leaves 76,400; the next one
// takes those, decodes, and copies 23,600 more. A result below `bytes` means the source ended.
int64_t SoundConvert_Run(SOUND_CONVERTER* converter, void* destination, int64_t bytes) {
    if (!converter->Initialised || converter->EndReached || bytes <= 0) return 0;
    auto* out = static_cast<uint8_t*>(destination);
    int64_t remaining = bytes;
    while (remaining > 0) {
        if (converter->ValidBytes == 0) {
            converter->ReadPosition = 0;
            if (DecodeStep(converter) != 0) {
                // Stays set until SoundConvert_SeekSample clears it, so later calls return 0
                // without trying the decoder.
                converter->EndReached = 1;
                return bytes - remaining;
            }
        }
        const int64_t n = remaining < converter->ValidBytes ? remaining : converter->ValidBytes;
        Base_MemCopy(out, converter->Buffer + converter->ReadPosition, size_t(n));
        out += n;
        converter->ValidBytes -= n;
        converter->ReadPosition += n;
        converter->DestPosition += n;
        remaining -= n;
    }
    return bytes;
}

// `sample` counts frames over all channels. The file and output positions use different frame
// sizes: frame 1,000 of a stereo float source lies 8,000 bytes into the data but 4,000 bytes into
// the output. The buffered output belongs to the old place and is discarded.
int SoundConvert_SeekWave(SOUND_CONVERTER* converter, int64_t sample) {
    SOUND_CONVERT_WAVE* wave = WaveArea(converter);
    const int64_t sourceBlock = wave->SourceFormat.BlockAlign;
    converter->Stream.Functions.Seek(converter->Stream.Data, converter->DataPosition + sample * sourceBlock,
                                     STREAM_SEEK_SET);
    converter->DestPosition = sample * converter->DestFormat.BlockAlign;
    converter->ValidBytes = 0;
    converter->ReadPosition = 0;
    return 0;
}

int SoundConvert_SeekSample(SOUND_CONVERTER* converter, int64_t sample) {
    if (!converter->Initialised) return -1;
    if (sample < 0) sample = 0;
    const int64_t target = int64_t(converter->DestFormat.BlockAlign) * sample;
    const int64_t distance = target - converter->DestPosition;
    // A target this near to the current output position, on either side, counts as reached:
    // nothing moves, and EndReached keeps its value. Callers that need the exact frame must seek
    // the kind directly.
    if (distance >= -SOUND_CONVERT_SEEK_SLACK_BYTES && distance <= SOUND_CONVERT_SEEK_SLACK_BYTES) return 0;
    switch (converter->Kind) {
        case SOUND_CONVERT_KIND_WAVE: SoundConvert_SeekWave(converter, sample); break;
        case SOUND_CONVERT_KIND_OGG_VORBIS: SoundConvert_SeekOgg(converter, sample); break;
        case SOUND_CONVERT_KIND_OPUS: SoundConvert_SeekOpus(converter, sample); break;
        default: SoundConvert_SeekPlatform(converter, sample); break;
    }
    converter->EndReached = 0;
    return 0;
}

int64_t SoundConvert_WaveDestSize(SOUND_CONVERTER* converter) {
    SOUND_CONVERT_WAVE* wave = WaveArea(converter);
    if (wave->SourceFormat.FormatTag == SOUND_FORMAT_TAG_PCM) return converter->DataSize;
    if (wave->SourceFormat.FormatTag == SOUND_FORMAT_TAG_FLOAT) {
        // For 32-bit float the divisor is 32 / 16 = 2, so 352,800 bytes of data give 176,400 bytes
        // of output.
        return converter->DataSize / (wave->SourceFormat.BitsPerSample / converter->DestFormat.BitsPerSample);
    }
    return -1;
}

int64_t SoundConvert_GetDestSize(SOUND_CONVERTER* converter) {
    switch (converter->Kind) {
        case SOUND_CONVERT_KIND_WAVE: return SoundConvert_WaveDestSize(converter);
        case SOUND_CONVERT_KIND_OGG_VORBIS: return SoundConvert_GetDestSizeOgg(converter);
        case SOUND_CONVERT_KIND_OPUS: return SoundConvert_GetDestSizeOpus(converter);
        default: return SoundConvert_GetDestSizePlatform(converter);
    }
}

// Decodes the whole source into one new block that passes to the caller, who must free it. The
// three outputs are written on success alone.
int SoundConvert_DecodeAll(SOUND_CONVERTER* converter, SOUND_WAVE_FORMAT* format, void** data, uint32_t* bytes) {
    const int64_t destSize = SoundConvert_GetDestSize(converter);
    const uint32_t size = uint32_t(uint64_t(destSize));
    if (destSize <= 0 || size == 0) return -1;
    // Zeroed, so that whatever a short read leaves unfilled holds zeros.
    auto* block = static_cast<uint8_t*>(Memory_AllocZeroed(size, ConvertSourcePath, __LINE__));
    if (block == nullptr) return -1;
    SoundConvert_SeekSample(converter, 0);
    uint32_t produced = size;
    if (converter->Kind == SOUND_CONVERT_KIND_WAVE && WaveArea(converter)->FloatBuffer == nullptr) {
        // SoundConvert_SeekSample may have returned early within its slack, and the read below
        // starts wherever the stream stands, so the exact seek is needed. PCM bytes are already in
        // output form and bypass the conversion buffer.
        SoundConvert_SeekWave(converter, 0);
        ReadFully(converter->Stream, block, size);
    } else {
        produced = uint32_t(SoundConvert_Run(converter, block, size));
    }
    *format = converter->DestFormat;
    *data = block;
    *bytes = produced;
    return 0;
}

int SoundConvert_GetFormat(SOUND_CONVERTER* converter, SOUND_WAVE_FORMAT* format) {
    *format = converter->DestFormat;
    return 0;
}

// The flag is raised by a decode step that finds nothing, not by reading the last byte: a WAVE
// read that ends exactly at the end still reports 0 here until the next SoundConvert_Run.
int SoundConvert_IsEnd(SOUND_CONVERTER* converter) { return converter->EndReached; }

// Either pointer may be null. Without a loop both outputs are -1 and so is the result; kinds other
// than WAVE and Ogg Vorbis report none.
int SoundConvert_GetLoopArea(SOUND_CONVERTER* converter, int64_t* loopStart, int64_t* loopEnd) {
    int64_t start = -1;
    int64_t end = -1;
    int result = -1;
    if (converter->Kind == SOUND_CONVERT_KIND_WAVE) {
        SOUND_CONVERT_WAVE* wave = WaveArea(converter);
        if (wave->LoopStart >= 0 && wave->LoopEnd >= 0) {
            start = wave->LoopStart;
            end = wave->LoopEnd;
            result = 0;
        }
    } else if (converter->Kind == SOUND_CONVERT_KIND_OGG_VORBIS) {
        result = SoundConvert_GetLoopAreaOgg(converter, &start, &end);
    }
    if (loopStart != nullptr) *loopStart = start;
    if (loopEnd != nullptr) *loopEnd = end;
    return result;
}

// Stored in output bytes. SoundConvert_RunAcm reads it to steer its pre-decoder.
int SoundConvert_SetLoopBackTarget(SOUND_CONVERTER* converter, int64_t sample) {
    converter->LoopBackTarget = int64_t(converter->DestFormat.BlockAlign) * sample;
    return 0;
}

// Returns -1 for a converter that is not set up, so a second call frees nothing twice. ReleaseKind
// depends on Kind, which is left as it was.
int SoundConvert_Terminate(SOUND_CONVERTER* converter) {
    if (!converter->Initialised) return -1;
    if (converter->Buffer != nullptr) Memory_Free(converter->Buffer);
    converter->Buffer = nullptr;
    ReleaseKind(converter);
    converter->Initialised = 0;
    return 0;
}

// Returns -1 when already initialised. A codec that fails to load does not make this fail.
int SoundConvert_InitializePlatform() {
    if (ConvertPlatformInitialised) return -1;
    ConvertPlatformInitialised = 1;
    // Without the system's codecs the converter simply has fewer kinds.
    SoundConvert_InitializeAcm();
    return 0;
}

int SoundConvert_TerminatePlatform() {
    if (!ConvertPlatformInitialised) return -1;
    ConvertPlatformInitialised = 0;
    SoundConvert_UnloadAcm();
    return 0;
}

}  // namespace Tovix
