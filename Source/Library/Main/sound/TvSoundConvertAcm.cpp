// The system converters of kind 3: RIFF WAVE files of any encoding the
// system's codecs decode, and MP3 after this file has found the frames
// itself. The whole encoded data sits in memory; a main stream decodes it in
// pieces of at most 2,048 bytes while a second stream decodes ahead towards
// the owner's loop-back target, so that a jump back there decodes only a small
// gap. The codec behind both streams is the platform's piece decoder.
#include <cstdint>
#include <cstring>

#include "TvBase.h"
#include "TvMemory.h"
#include "TvPlatform.h"
#include "TvSound.h"
#include "TvSoundShared.h"

namespace Tovix {

namespace {

// Handed with __LINE__ to the allocation calls of the codec kinds.
const char* const AcmSourcePath = "TvSoundConvertAcm";
using SoundShared::STREAM_SEEK_SET;
// Caps the encoded input of a single Convert call.
constexpr uint32_t ACM_PIECE_BYTES = 2048;
// The pre-decoder stops this close before the loop-back target.
constexpr int64_t ACM_PREDECODE_SLACK_BYTES = 10240;
// The wave format record: tag 2, channels 2, rate 4, byte rate 4, block align 2, bits 2 and extra
// size 2 bytes, 18 in all. The fixed offsets used below follow from this order.
constexpr int WAVE_FORMAT_RECORD_BYTES = 18;
using SoundShared::WAVE_FMT_PCM_BODY;
// A format chunk longer than this is no format of a codec.
constexpr uint32_t ACM_FMT_BODY_LIMIT = 64 * 1024;

// The registered wave format tag for MPEG Layer III.
constexpr uint16_t MPEG_LAYER3_FORMAT_TAG = 0x55;
constexpr int MPEG_LAYER3_FORMAT_BYTES = 30;
constexpr int MPEG_LAYER3_EXTRA_BYTES = 12;
constexpr uint16_t MPEG_LAYER3_ID_MPEG = 1;
constexpr uint16_t MPEG_LAYER3_CODEC_DELAY = 700;
// Lower bound for the MP3 format block, used when the codec reports a smaller maximum.
constexpr int MPEG_FORMAT_MIN_BLOCK = 32;

constexpr int ID3V2_HEADER_BYTES = 10;
constexpr int ID3V2_FOOTER_BYTES = 10;
// Flag bit in the sixth header byte that announces a footer after the tag body; FrameScanStart
// heeds it for version 4 tags.
constexpr uint8_t ID3V2_FOOTER_FLAG = 0x10;
constexpr int ID3V1_TAG_BYTES = 128;

// The codec in use; null while none is loaded.
const SOUND_PIECE_CODEC* LoadedCodec = nullptr;

// Overlays the same raw storage that the other kinds use. ResetArea must have run before any field
// is read.
SOUND_CONVERT_ACM* AcmArea(SOUND_CONVERTER* converter) {
    static_assert(sizeof(SOUND_CONVERT_ACM) <= SOUND_CONVERT_KIND_AREA_BYTES, "the kind-3 area fits the kind area");
    return reinterpret_cast<SOUND_CONVERT_ACM*>(converter->KindArea);
}

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
using SoundShared::Le32;
// Stores the low 16 bits, low byte first, and drops the rest. PutLe32 relies on that for its lower
// half.
void PutLe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
    PutLe16(p, v);
    PutLe16(p + 2, v >> 16);
}

// ---- MPEG audio frames -------------------------------------------------------

// kbit/s by [MPEG-1 or the low sampling frequencies][layer][index].
const int16_t BitRates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};
// Rows are MPEG-1, MPEG-2 and MPEG-2.5; columns are the rate index of the frame header, whose
// fourth value is rejected before the lookup.
const int32_t SampleRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

bool Id3Tag(const uint8_t* p) { return p[0] == 'I' && p[1] == 'D' && p[2] == '3'; }

// Where the frames may start: after an ID3v2 tag (its size bytes taken as
// they stand) and its footer.
int64_t FrameScanStart(const uint8_t* file, int64_t bytes) {
    // Fewer than three bytes cannot be compared with the tag id, so such a file is scanned from 0.
    if (bytes < 3 || !Id3Tag(file)) return 0;
    uint8_t header[ID3V2_HEADER_BYTES] = {};
    // A file shorter than the tag header leaves the missing bytes at zero instead of reading past
    // its end.
    std::memcpy(header, file, size_t(bytes < ID3V2_HEADER_BYTES ? bytes : ID3V2_HEADER_BYTES));
    // The size is stored with seven bits a byte, hence the factors 2^21, 2^14 and 2^7. Size bytes
    // 0, 0, 2, 1 mean 2 * 128 + 1 = 257, and with the 10-byte header the frames may start at 267,
    // or at 277 with a footer. The result can lie past the end of the file; SoundConvert_ScanMp3
    // checks that.
    int64_t start = int64_t(header[6]) * 2097152 + int64_t(header[7]) * 16384 + int64_t(header[8]) * 128 +
                    header[9] + ID3V2_HEADER_BYTES;
    if (header[3] == 4 && (header[5] & ID3V2_FOOTER_FLAG)) start += ID3V2_FOOTER_BYTES;
    return start;
}

// Gives the 128 bytes of an ID3v1 tag at the end of the file, or 0 without one. A file of 128
// bytes or fewer would have no room for frames beside the tag and counts as untagged.
int64_t TagTailBytes(const uint8_t* file, int64_t bytes) {
    if (bytes <= ID3V1_TAG_BYTES) return 0;
    const uint8_t* tag = file + bytes - ID3V1_TAG_BYTES;
    return tag[0] == 'T' && tag[1] == 'A' && tag[2] == 'G' ? ID3V1_TAG_BYTES : 0;
}

enum class SYNC_RESULT { FOUND, END };

// Finds the next 0xFF followed by a byte with its top three bits set; the
// cursor is left after the two bytes.
SYNC_RESULT FindSync(const uint8_t* file, int64_t bytes, int64_t* cursor) {
    int64_t at = *cursor;
    for (;;) {
        while (at < bytes && file[at] != 0xFF) ++at;
        // A 0xFF in the very last byte has no second byte to test and ends the search.
        if (at + 1 >= bytes) {
            *cursor = bytes;
            return SYNC_RESULT::END;
        }
        const uint8_t second = file[at + 1];
        // Both bytes can be skipped even when the test fails: a second byte that fails it is not
        // 0xFF, so it cannot begin a sync of its own.
        at += 2;
        if ((second & 0xE0) == 0xE0) {
            *cursor = at;
            return SYNC_RESULT::FOUND;
        }
    }
}

struct MP3_PASS {
    // Filled by pass 0 and handed to pass 1 as the rate to look for.
    int32_t HighestRate = 0;
    bool HaveFirst = false;
    SOUND_MP3_FRAME First{};
    int64_t FirstPosition = 0;
    int64_t TotalSamples = 0;
    // Set when a pass completes; -1 until then.
    int64_t DataEnd = -1;
    int64_t LastFrameEnd = -1;
};

// One pass over the frames. Pass 0 finds the highest sample rate; pass 1 takes
// the first frame of that rate and checks that every later one matches it.
bool ScanPass(const uint8_t* file, int64_t bytes, int64_t start, int64_t end, int pass, int32_t highestRate,
              MP3_PASS* out) {
    int64_t cursor = start;
    for (;;) {
        // FindSync leaves the cursor two bytes into the frame, so two more must exist to make up
        // the 4-byte header.
        if (FindSync(file, bytes, &cursor) == SYNC_RESULT::END || cursor + 2 > bytes) break;
        const uint8_t header[4] = {file[cursor - 2], file[cursor - 1], file[cursor], file[cursor + 1]};
        cursor += 2;
        SOUND_MP3_FRAME frame{};
        // Free format has no size to step by: the scan would not move on.
        if (SoundConvert_ParseMp3Frame(header, &frame) != 0 || frame.FrameBytes <= 0 || frame.BitRate == 0) {
            // One header that does not parse fails the whole scan, as there is no frame size to
            // step over.
            return false;
        }
        if (pass == 0) {
            if (!out->HaveFirst) {
                out->HaveFirst = true;
                out->First = frame;
                // The cursor stands just behind the header, so the frame began 4 bytes earlier.
                out->FirstPosition = cursor - 4;
            }
            if (frame.SampleRate > out->HighestRate) out->HighestRate = frame.SampleRate;
        } else if (!out->HaveFirst) {
            if (frame.SampleRate == highestRate) {
                out->HaveFirst = true;
                out->First = frame;
                out->FirstPosition = cursor - 4;
            }
        } else if (frame.Channels != out->First.Channels || frame.SampleRate != out->First.SampleRate) {
            // The codec is given a single source format for all the data, so a change of channels
            // or rate after the first chosen frame refuses the file.
            return false;
        }
        out->TotalSamples += frame.SamplesPerFrame;
        // FrameBytes includes the header, which the cursor has already passed. A 417-byte frame at
        // 100 has the cursor at 104 and ends at 104 + 417 - 4 = 517.
        const int64_t frameEnd = cursor + frame.FrameBytes - 4;
        // A last frame that is cut short, or that would reach into the trailing tag, is clipped to
        // the end of the audio.
        out->LastFrameEnd = frameEnd < end ? frameEnd : end;
        if (frameEnd < end) {
            // The next turn searches for a sync from here, so stray bytes between two frames are
            // passed over.
            cursor = frameEnd;
            continue;
        }
        out->DataEnd = out->LastFrameEnd;
        return true;
    }
    // The file ran out between frames: the data ends with the last frame.
    out->DataEnd = out->LastFrameEnd;
    return true;
}

// ---- Pieces --------------------------------------------------------------------

struct PIECE_RESULT {
    uint32_t Consumed = 0;
    uint32_t Produced = 0;
};

// Converts one piece of the encoded data on a stream, moving its source
// position; -1 when the codec could not take the piece.
int ConvertPiece(SOUND_CONVERT_ACM* acm, void* stream, int64_t* sourcePosition, uint8_t* out, int64_t outBytes,
                 PIECE_RESULT* result) {
    *result = PIECE_RESULT{};
    // A stream that could not be reopened is null and makes the step fail here instead of reaching
    // the codec.
    if (stream == nullptr || outBytes < 0) return -1;
    const int64_t left = acm->SourceBytes - *sourcePosition;
    // With 5,000 bytes of data a codec that takes all it is given gets 2,048, 2,048 and 904. After
    // that the length is 0, and such calls let the codec hand out what it still holds.
    const uint32_t length = left <= 0 ? 0 : left < ACM_PIECE_BYTES ? uint32_t(left) : ACM_PIECE_BYTES;
    const uint32_t capacity = outBytes > INT32_MAX ? uint32_t(INT32_MAX) : uint32_t(outBytes);
    // Once the data is used up the pointer is the one just past its end, which goes with a length
    // of 0 and is not read.
    if (acm->Codec->Convert(stream, acm->SourceData + (left > 0 ? *sourcePosition : acm->SourceBytes), length, out,
                            capacity, &result->Consumed, &result->Produced) != 0) {
        return -1;
    }
    // The codec's counts are limited to what it was given, so the source position cannot pass the
    // data and the valid bytes cannot exceed the buffer. The position moves by what was consumed,
    // so input the codec left over is offered again.
    if (result->Consumed > length) result->Consumed = length;
    if (result->Produced > capacity) result->Produced = capacity;
    *sourcePosition += result->Consumed;
    return 0;
}

// Needs SourceFormat and DestFormat filled in. Returns null on failure, which callers store as it
// is.
void* OpenStream(SOUND_CONVERTER* converter) {
    SOUND_CONVERT_ACM* acm = AcmArea(converter);
    void* stream = nullptr;
    if (acm->Codec->Open(acm->SourceFormat, acm->SourceFormatBytes, &converter->DestFormat, &stream) != 0) return nullptr;
    return stream;
}

// Clears the caller's pointer, so closing an absent or already closed stream does nothing.
void CloseStream(SOUND_CONVERT_ACM* acm, void** stream) {
    if (*stream != nullptr) acm->Codec->Close(*stream);
    *stream = nullptr;
}

// The pre-decoder goes back by closing its stream and opening another, which also drops any
// decoder state. If opening fails, StreamB is null and the next piece on it reports the error.
void RestartPreDecoder(SOUND_CONVERTER* converter) {
    SOUND_CONVERT_ACM* acm = AcmArea(converter);
    CloseStream(acm, &acm->StreamB);
    acm->StreamB = OpenStream(converter);
    acm->SourcePositionB = 0;
    acm->DestPositionB = 0;
}

// Works on a half-built area, because ResetArea cleared every field and null members are skipped.
// The streams are closed first, while the format and data they were opened for still exist.
void ReleaseAcm(SOUND_CONVERT_ACM* acm) {
    if (acm->Codec != nullptr) {
        CloseStream(acm, &acm->StreamA);
        CloseStream(acm, &acm->StreamB);
    }
    if (acm->SourceFormat != nullptr) Memory_Free(acm->SourceFormat);
    if (acm->OutputB != nullptr) Memory_Free(acm->OutputB);
    if (acm->SourceData != nullptr) Memory_Free(acm->SourceData);
    acm->SourceFormat = nullptr;
    acm->OutputB = nullptr;
    acm->SourceData = nullptr;
}

// Must run before the set-up can fail, since ReleaseAcm relies on the cleared pointers. A known
// total of -1 makes SoundConvert_GetDestSizeAcm ask the codec; SetupMp3Core replaces the 0 it
// starts with by the scanned count.
void ResetArea(SOUND_CONVERTER* converter, int64_t knownTotal) {
    SOUND_CONVERT_ACM* acm = AcmArea(converter);
    *acm = SOUND_CONVERT_ACM{};
    acm->Codec = LoadedCodec;
    acm->KnownTotalSamples = knownTotal;
}

// Destination, both streams and the pre-decoder's buffer, once the source
// format and data are in place.
bool OpenStreams(SOUND_CONVERTER* converter, int64_t bufferBytes) {
    SOUND_CONVERT_ACM* acm = AcmArea(converter);
    acm->StreamA = OpenStream(converter);
    acm->StreamB = OpenStream(converter);
    // Both results are tested together; whichever stream did open is closed by ReleaseAcm in the
    // calling set-up function. A size of 0, from a format with no byte rate, is refused here too.
    if (acm->StreamA == nullptr || acm->StreamB == nullptr || bufferBytes <= 0) return false;
    // The same size serves the pre-decoder's output and the main buffer, which SoundConvert_Setup
    // allocates later.
    converter->BufferBytes = bufferBytes;
    acm->OutputB = static_cast<uint8_t*>(Memory_Alloc(size_t(bufferBytes), AcmSourcePath, __LINE__));
    if (acm->OutputB == nullptr) return false;
    converter->Kind = SOUND_CONVERT_KIND_ACM;
    return true;
}

bool SuggestDestination(SOUND_CONVERTER* converter) {
    SOUND_CONVERT_ACM* acm = AcmArea(converter);
    converter->DestFormat = SOUND_WAVE_FORMAT{};
    // The tag tells the codec that PCM is wanted. Its answer is tested again afterwards, so a
    // suggestion of another encoding is refused.
    converter->DestFormat.FormatTag = SOUND_FORMAT_TAG_PCM;
    if (acm->Codec->SuggestPcm(acm->SourceFormat, acm->SourceFormatBytes, &converter->DestFormat) != 0) return false;
    return SoundFormat_Check(&converter->DestFormat) == 0 && converter->DestFormat.FormatTag == SOUND_FORMAT_TAG_PCM;
}

struct CHUNK_READER {
    SOUND_CONVERTER* Converter;
    int64_t FileBytes;
    int64_t Tell() const { return Converter->Stream.Functions.Tell(Converter->Stream.Data); }
    void SeekTo(int64_t at) const { Converter->Stream.Functions.Seek(Converter->Stream.Data, at, STREAM_SEEK_SET); }
    // All or nothing: a short read counts as failure.
    bool Read(void* buffer, size_t bytes) const { return SoundConvert_ReadFully(Converter->Stream, buffer, bytes) == bytes; }
    bool ReadHeader(uint8_t header[8], uint32_t* bodyBytes) const {
        if (!Read(header, 8)) return false;
        *bodyBytes = Le32(header + 4);
        return true;
    }
};

// RIFF, WAVE, an optional "bext" and then "fmt " must follow one another.
bool ReadWaveFormat(const CHUNK_READER& reader, SOUND_CONVERT_ACM* acm) {
    uint8_t header[12];
    // The 4-byte size after "RIFF" is read along with it but not used; the stream's measured
    // length sets the bounds.
    if (!reader.Read(header, 8) || std::memcmp(header, "RIFF", 4) != 0) return false;
    if (!reader.Read(header, 4) || std::memcmp(header, "WAVE", 4) != 0) return false;
    uint32_t bodyBytes = 0;
    if (!reader.ReadHeader(header, &bodyBytes)) return false;
    if (std::memcmp(header, "bext", 4) == 0) {
        const int64_t next = reader.Tell() + bodyBytes;
        if (next >= reader.FileBytes) return false;
        reader.SeekTo(next);
        if (!reader.ReadHeader(header, &bodyBytes)) return false;
    }
    // The size is limited before it is used for the allocation below.
    if (std::memcmp(header, "fmt ", 4) != 0 || bodyBytes > ACM_FMT_BODY_LIMIT) return false;
    SOUND_CONVERTER* converter = reader.Converter;
    converter->HeaderPosition = reader.Tell();
    converter->HeaderSize = bodyBytes;
    // The block has room for at least the full record, zeroed: a 16-byte PCM body gives an 18-byte
    // block whose extra size reads as 0. From here on ReleaseAcm owns the block, also when the
    // read fails.
    const int blockBytes = int(bodyBytes < WAVE_FORMAT_RECORD_BYTES ? WAVE_FORMAT_RECORD_BYTES : bodyBytes);
    acm->SourceFormat = static_cast<uint8_t*>(Memory_AllocZeroed(size_t(blockBytes), AcmSourcePath, __LINE__));
    if (acm->SourceFormat == nullptr || !reader.Read(acm->SourceFormat, bodyBytes)) return false;
    acm->SourceFormatBytes = blockBytes;
    // The codec is never handed a rate no device takes.
    if (SoundFormat_CheckRate(Le32(acm->SourceFormat + 4)) != 0) return false;
    const uint16_t channels = Le16(acm->SourceFormat + 2);
    // The short PCM body gets its sample width from the frame layout, as 4 bytes a frame over 2
    // channels gives 16 bits. The channel test guards the division.
    if (Le16(acm->SourceFormat) == SOUND_FORMAT_TAG_PCM && bodyBytes == WAVE_FMT_PCM_BODY && channels != 0) {
        PutLe16(acm->SourceFormat + 14, Le16(acm->SourceFormat + 12) / channels * 8);
        PutLe16(acm->SourceFormat + 16, 0);
    }
    return true;
}

// Walks the chunks after the format (pad-aware) to "data".
bool FindWaveData(const CHUNK_READER& reader, uint32_t formatBytes, int64_t* dataBytes) {
    // The format body may have an odd size: starting at 20 with 51 bytes, the next header is at
    // 72, not 71.
    int64_t at = reader.Converter->HeaderPosition + formatBytes + (formatBytes & 1);
    for (;;) {
        // A whole header must fit before the end. As the position grows by at least 8 a turn, the
        // walk finishes.
        if (at + 8 > reader.FileBytes) return false;
        reader.SeekTo(at);
        uint8_t header[8];
        uint32_t bodyBytes = 0;
        if (!reader.ReadHeader(header, &bodyBytes)) return false;
        if (std::memcmp(header, "data", 4) == 0) {
            reader.Converter->DataPosition = reader.Tell();
            // A size larger than what the file holds is cut to what is present, so the full read
            // in SetupAcmCore can still succeed.
            const int64_t present = reader.FileBytes - reader.Converter->DataPosition;
            *dataBytes = bodyBytes < present ? int64_t(bodyBytes) : present;
            return true;
        }
        at = reader.Tell() + bodyBytes + (bodyBytes & 1);
    }
}

bool SetupAcmCore(SOUND_CONVERTER* converter) {
    SOUND_CONVERT_ACM* acm = AcmArea(converter);
    const CHUNK_READER reader{converter, SoundConvert_StreamBytes(converter)};
    if (!ReadWaveFormat(reader, acm)) return false;
    int64_t dataBytes = 0;
    if (!FindWaveData(reader, uint32_t(converter->HeaderSize), &dataBytes)) return false;
    converter->DataSize = dataBytes;
    // The codec may be one that takes MP3 but no WAVE files, in which case this kind gives up
    // before loading the data.
    if (!acm->Codec->TakesWaveFiles || !SuggestDestination(converter)) return false;
    // An empty data chunk still allocates one byte, so that SourceData is a real pointer.
    acm->SourceData = static_cast<uint8_t*>(Memory_Alloc(size_t(dataBytes > 0 ? dataBytes : 1), AcmSourcePath, __LINE__));
    if (acm->SourceData == nullptr || !reader.Read(acm->SourceData, size_t(dataBytes))) return false;
    acm->SourceBytes = dataBytes;
    reader.SeekTo(converter->DataPosition);
    // One second of output, by the byte rate of the format the codec suggested.
    return OpenStreams(converter, converter->DestFormat.AvgBytesPerSec);
}

// The record is the wave format record and its MP3 extra bytes, written
// whole into a block of at least the smallest size.
static_assert(WAVE_FORMAT_RECORD_BYTES + MPEG_LAYER3_EXTRA_BYTES == MPEG_LAYER3_FORMAT_BYTES);
static_assert(MPEG_FORMAT_MIN_BLOCK >= MPEG_LAYER3_FORMAT_BYTES, "the MP3 format record fits the smallest block");
// Writes the record by byte offset, so it does not depend on structure packing. The block must
// hold at least 30 bytes.
void WriteMp3SourceFormat(uint8_t* format, const SOUND_MP3_FRAME& first) {
    PutLe16(format + 0, MPEG_LAYER3_FORMAT_TAG);
    PutLe16(format + 2, first.Channels);
    PutLe32(format + 4, uint32_t(first.SampleRate));
    // The table's kbit/s become bytes a second: 128 gives 128 * 1000 / 8 = 16,000.
    PutLe32(format + 8, uint32_t(first.BitRate) * 1000 / 8);
    PutLe16(format + 12, 1);
    PutLe16(format + 14, 0);
    PutLe16(format + 16, MPEG_LAYER3_EXTRA_BYTES);
    PutLe16(format + 18, MPEG_LAYER3_ID_MPEG);
    PutLe32(format + 20, first.Padding);
    PutLe16(format + 24, uint32_t(first.FrameBytes));
    PutLe16(format + 26, 1);
    PutLe16(format + 28, MPEG_LAYER3_CODEC_DELAY);
}

bool SetupMp3Core(SOUND_CONVERTER* converter) {
    SOUND_CONVERT_ACM* acm = AcmArea(converter);
    const int64_t fileBytes = SoundConvert_StreamBytes(converter);
    // Refuses an empty stream and a size that could not be held in one block of memory.
    if (fileBytes <= 0 || uint64_t(fileBytes) > SIZE_MAX / 2) return false;
    converter->Stream.Functions.Seek(converter->Stream.Data, 0, STREAM_SEEK_SET);
    acm->SourceData = static_cast<uint8_t*>(Memory_Alloc(size_t(fileBytes), AcmSourcePath, __LINE__));
    if (acm->SourceData == nullptr) return false;
    if (SoundConvert_ReadFully(converter->Stream, acm->SourceData, size_t(fileBytes)) != size_t(fileBytes)) return false;
    SOUND_MP3_SCAN scan{};
    if (SoundConvert_ScanMp3(acm->SourceData, fileBytes, &scan) != 0) return false;
    // The scan has counted the samples, so the output size needs no estimate from the codec.
    acm->KnownTotalSamples = scan.TotalSamples;
    const int reported = acm->Codec->MaxFormatBytes();
    // The block is as long as the largest format the codec reports, so that its suggestion call
    // finds the size it expects. What lies behind the 30 bytes written stays zero.
    const int formatBytes = reported > MPEG_FORMAT_MIN_BLOCK ? reported : MPEG_FORMAT_MIN_BLOCK;
    acm->SourceFormat = static_cast<uint8_t*>(Memory_AllocZeroed(size_t(formatBytes), AcmSourcePath, __LINE__));
    if (acm->SourceFormat == nullptr) return false;
    acm->SourceFormatBytes = formatBytes;
    WriteMp3SourceFormat(acm->SourceFormat, scan.First);
    converter->HeaderPosition = 0;
    converter->HeaderSize = 0;
    converter->DataPosition = scan.FirstFrame;
    // Runs from the first chosen frame to the end of the last one, which leaves out the leading
    // and trailing tags.
    converter->DataSize = scan.DataEnd - scan.FirstFrame;
    if (!SuggestDestination(converter)) return false;
    // Only the frames stay in memory.
    std::memmove(acm->SourceData, acm->SourceData + scan.FirstFrame, size_t(converter->DataSize));
    // Source positions count from the first frame from now on, while DataPosition keeps its offset
    // in the file.
    acm->SourceBytes = converter->DataSize;
    converter->Stream.Functions.Seek(converter->Stream.Data, converter->DataPosition, STREAM_SEEK_SET);
    // At 176,400 bytes a second this gives 235,200 bytes, a second and a third of output. The cast
    // comes first so that the product is formed in 64 bits.
    return OpenStreams(converter, int64_t(converter->DestFormat.AvgBytesPerSec) * 4 / 3);
}

// Moves the converter's read window forward by up to `bytes` of its buffer.
void SkipBuffered(SOUND_CONVERTER* converter, int64_t bytes) {
    // Both limits keep the window inside the decoded output: a request beyond it empties the
    // window, a negative one does nothing.
    if (bytes > converter->ValidBytes) bytes = converter->ValidBytes;
    if (bytes < 0) bytes = 0;
    converter->ReadPosition += bytes;
    converter->ValidBytes -= bytes;
}

}  // namespace

// Decodes the 4-byte header into rates and sizes. Bytes FF FB 90 64 give MPEG-1 Layer III, 128
// kbit/s, 44,100 Hz, no padding, two channels and 417 bytes a frame. On a failure the frame may be
// partly filled and is not to be used.
int SoundConvert_ParseMp3Frame(const uint8_t header[4], SOUND_MP3_FRAME* frame) {
    const uint8_t b1 = header[1], b2 = header[2], b3 = header[3];
    if (header[0] != 0xFF || (b1 & 0xE0) != 0xE0) return SOUND_MP3_NO_SYNC;
    const int versionBits = (b1 >> 3) & 3;
    const int layerBits = (b1 >> 1) & 3;
    // These two bit patterns are reserved in the standard and have no row in the tables.
    if (versionBits == 1 || layerBits == 0) return SOUND_MP3_INVALID;
    // Version bits 3, 2 and 0 become rows 0, 1 and 2 of SampleRates.
    frame->Version = uint8_t(versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2);
    frame->Layer = uint8_t(3 - layerBits);
    frame->BitRateIndex = uint8_t(b2 >> 4);
    frame->SampleRateIndex = uint8_t((b2 >> 2) & 3);
    // Both indexes would lie outside the tables. Bit rate index 0, the free format, passes with a
    // rate of 0, and callers must handle it.
    if (frame->BitRateIndex == 15 || frame->SampleRateIndex == 3) return SOUND_MP3_INVALID;
    frame->BitRate = BitRates[frame->Version == 0 ? 0 : 1][frame->Layer][frame->BitRateIndex];
    frame->SampleRate = SampleRates[frame->Version][frame->SampleRateIndex];
    frame->Padding = uint8_t((b2 >> 1) & 1);
    // Both top bits set means one channel; the other three modes carry two.
    frame->Channels = uint8_t((b3 & 0xC0) == 0xC0 ? 1 : 2);
    if (frame->Layer == 0) {
        frame->FrameBytes = (12000 * frame->BitRate / frame->SampleRate + frame->Padding) * 4;
        frame->SamplesPerFrame = 384;
    } else if (frame->Layer == 2 && frame->Version != 0) {
        // The low sampling frequencies carry half the samples in a Layer III frame.
        frame->FrameBytes = 72000 * frame->BitRate / frame->SampleRate + frame->Padding;
        frame->SamplesPerFrame = 576;
    } else {
        // 144,000 * 128 / 44,100 is 417.96, cut to 417 bytes; a padded frame has 418.
        frame->FrameBytes = 144000 * frame->BitRate / frame->SampleRate + frame->Padding;
        frame->SamplesPerFrame = 1152;
    }
    return 0;
}

// Scans twice, because the highest sample rate is not known until all frames have been seen, and
// the second pass takes its first frame by that rate. The result is cleared at the start and
// filled on success alone.
int SoundConvert_ScanMp3(const uint8_t* file, int64_t bytes, SOUND_MP3_SCAN* scan) {
    *scan = SOUND_MP3_SCAN{};
    if (file == nullptr || bytes <= 0) return -1;
    const int64_t start = FrameScanStart(file, bytes);
    const int64_t end = bytes - TagTailBytes(file, bytes);
    // A tag that claims the whole file or more leaves no room for frames.
    if (start >= end) return -1;
    MP3_PASS first;
    if (!ScanPass(file, bytes, start, end, 0, 0, &first) || !first.HaveFirst) return -1;
    MP3_PASS second;
    if (!ScanPass(file, bytes, start, end, 1, first.HighestRate, &second) || !second.HaveFirst) return -1;
    // The frame at the data start, parsed once more.
    SOUND_MP3_FRAME frame{};
    // The file may hold fewer than four bytes from the recorded position on, so that is tested
    // before the header is read.
    if (second.FirstPosition + 4 > bytes || SoundConvert_ParseMp3Frame(file + second.FirstPosition, &frame) != 0) {
        return -1;
    }
    if (second.DataEnd <= second.FirstPosition) return -1;
    scan->FirstFrame = second.FirstPosition;
    scan->DataEnd = second.DataEnd;
    scan->TotalSamples = second.TotalSamples;
    scan->First = frame;
    return 0;
}

// Calling it again with a codec loaded succeeds without loading twice. LoadedCodec is set after
// Load has succeeded, so a failure leaves the codec kinds switched off.
int SoundConvert_InitializeAcm() {
    if (LoadedCodec != nullptr) return 0;
    const SOUND_PIECE_CODEC* codec = SoundPlatform_GetPieceCodec();
    if (codec == nullptr || codec->Load() != 0) return -1;
    LoadedCodec = codec;
    return 0;
}

// Converters keep their own pointer to the codec and close their streams through it, so they must
// be terminated before this call.
int SoundConvert_UnloadAcm() {
    if (LoadedCodec == nullptr) return 0;
    LoadedCodec->Unload();
    LoadedCodec = nullptr;
    return 0;
}

// Returns -1 at once without a codec, before the kind area is touched. A failed attempt frees all
// it had built but leaves the stream where it stopped.
int SoundConvert_SetupAcm(SOUND_CONVERTER* converter) {
    if (LoadedCodec == nullptr) return -1;
    ResetArea(converter, -1);
    if (SetupAcmCore(converter)) return 0;
    ReleaseAcm(AcmArea(converter));
    return -1;
}

int SoundConvert_SetupMp3(SOUND_CONVERTER* converter) {
    if (LoadedCodec == nullptr) return -1;
    ResetArea(converter, 0);
    if (SetupMp3Core(converter)) return 0;
    ReleaseAcm(AcmArea(converter));
    return -1;
}

// Gives the pre-decoder at most one piece a call, then decodes on the main stream until some
// output appears. This spreads the work of preparing the jump back over normal playback.
int SoundConvert_RunAcm(SOUND_CONVERTER* converter) {
    SOUND_CONVERT_ACM* acm = AcmArea(converter);
    const int64_t target = converter->LoopBackTarget;
    PIECE_RESULT piece;
    if (acm->DestPositionB != target) {
        // A stream cannot run backwards, so a target that was moved to before the pre-decoder's
        // place makes it start over.
        if (acm->DestPositionB > target) RestartPreDecoder(converter);
        // For a target of 100,000 bytes the pre-decoder goes on while it is below 89,760. A target
        // of 0 equals its starting position, so it stays idle.
        if (acm->DestPositionB < target - ACM_PREDECODE_SLACK_BYTES && acm->SourcePositionB < acm->SourceBytes) {
            int64_t usable = converter->BufferBytes;
            // Limits the output so that the pre-decoder cannot pass the target; beyond it, it
            // would be of no use for the jump.
            if (acm->DestPositionB + usable > target) usable = target - acm->DestPositionB;
            if (ConvertPiece(acm, acm->StreamB, &acm->SourcePositionB, acm->OutputB, usable, &piece) != 0) return -1;
            acm->DestPositionB += piece.Produced;
        }
    }
    // A piece may end inside a frame and give nothing yet; the next one then
    // completes it. Once all data is handed over, the codec gives out what it
    // still holds until it has nothing left.
    for (;;) {
        // Taken before the call, which moves the position. The piece that hands over the last
        // bytes is thus followed by at least one empty piece that draws out what the codec still
        // holds.
        const bool allHandedOver = acm->SourcePositionA >= acm->SourceBytes;
        if (ConvertPiece(acm, acm->StreamA, &acm->SourcePositionA, converter->Buffer, converter->BufferBytes, &piece) != 0) {
            return -1;
        }
        if (piece.Produced > 0) {
            converter->ValidBytes = piece.Produced;
            return 0;
        }
        // No output and no input taken means that a further turn would change nothing, so the
        // source counts as finished.
        if (allHandedOver || piece.Consumed == 0) {
            converter->ValidBytes = 0;
            // Moved to the end so that later calls offer no data again.
            acm->SourcePositionA = acm->SourceBytes;
            return -1;
        }
    }
}

// Going back, it restarts the main stream or takes over the pre-decoder; then it decodes forward
// and discards output until the target is reached. DestPosition is the place of the next byte to
// be read, and the valid bytes lie directly after it.
int SoundConvert_SeekAcm(SOUND_CONVERTER* converter, int64_t sample) {
    SOUND_CONVERT_ACM* acm = AcmArea(converter);
    const int64_t target = int64_t(converter->DestFormat.BlockAlign) * sample;
    if (target < converter->DestPosition) {
        converter->ValidBytes = 0;
        converter->ReadPosition = 0;
        // The pre-decoder has already passed the target, so neither stream can reach it and the
        // main one starts again from the first byte.
        if (target < acm->DestPositionB) {
            CloseStream(acm, &acm->StreamA);
            acm->StreamA = OpenStream(converter);
            converter->Stream.Functions.Seek(converter->Stream.Data, converter->DataPosition, STREAM_SEEK_SET);
            acm->SourcePositionA = 0;
            converter->DestPosition = 0;
        } else {
            // The pre-decoder is behind the target: it takes over as the main
            // stream and a fresh pre-decoder starts from the top.
            void* main = acm->StreamA;
            // With a loop-back target of 100,000 and the pre-decoder stopped at 92,000, a jump
            // there has 8,000 bytes left to decode. The old main stream becomes StreamB so that
            // RestartPreDecoder closes it.
            acm->StreamA = acm->StreamB;
            acm->StreamB = main;
            acm->SourcePositionA = acm->SourcePositionB;
            converter->DestPosition = acm->DestPositionB;
            RestartPreDecoder(converter);
        }
    }
    // The target is inside what is already decoded: from position 1,000 with 500 valid bytes, a
    // target of 1,200 skips 200 and keeps 300.
    if (target <= converter->DestPosition + converter->ValidBytes) {
        SkipBuffered(converter, target - converter->DestPosition);
        converter->DestPosition = target;
        return 0;
    }
    while (converter->DestPosition + converter->ValidBytes < target) {
        // The whole buffer lies before the target, so it is counted as passed before the next step
        // overwrites it.
        converter->DestPosition += converter->ValidBytes;
        converter->ValidBytes = 0;
        converter->ReadPosition = 0;
        if (SoundConvert_RunAcm(converter) != 0) {
            // The source ended before the target. The position is still set to it below, but with
            // nothing buffered the next read finds the end.
            converter->ValidBytes = 0;
            break;
        }
    }
    SkipBuffered(converter, target - converter->DestPosition);
    converter->DestPosition = target;
    return 0;
}

int64_t SoundConvert_GetDestSizeAcm(SOUND_CONVERTER* converter) {
    SOUND_CONVERT_ACM* acm = AcmArea(converter);
    // For MP3 the count comes from the scan: at 4 bytes a frame of output, 1,152 samples give
    // 4,608 bytes.
    if (acm->KnownTotalSamples != -1) return int64_t(converter->DestFormat.BlockAlign) * acm->KnownTotalSamples;
    return acm->Codec->DestBytesOf(acm->StreamA, acm->SourceBytes);
}

// Releases what this kind owns; the converter's shared buffer is freed by SoundConvert_Terminate.
int SoundConvert_TerminateAcm(SOUND_CONVERTER* converter) {
    ReleaseAcm(AcmArea(converter));
    return 0;
}

// Tries the platform's kinds in a fixed order, leaving out those whose mask bit is set: the codec
// for WAVE files, the codec for MP3, the DirectShow MP3 decoder, then Media Foundation. Returns 0
// for the first that succeeds.
int SoundConvert_SetupPlatform(SOUND_CONVERTER* converter, int decoderMask) {
    if (!(decoderMask & SOUND_DECODER_MASK_ACM)) {
        if (SoundConvert_SetupAcm(converter) == 0) return 0;
        converter->Stream.Functions.Seek(converter->Stream.Data, 0, STREAM_SEEK_SET);
    }
    // Needs no rewind before it, as the MP3 set-up seeks to the start itself.
    if (!(decoderMask & SOUND_DECODER_MASK_ACM_MP3) && SoundConvert_SetupMp3(converter) == 0) return 0;
    // The media graph positions the stream itself and leaves it where it stopped.
    if (!(decoderMask & SOUND_DECODER_MASK_DSHOW_MP3) &&
        SoundPlatform_SetupMediaDecoder(converter, SOUND_CONVERT_KIND_DSHOW_MP3) == 0) {
        return 0;
    }
    if (decoderMask & SOUND_DECODER_MASK_MEDIA_FOUNDATION) return -1;
    if (SoundPlatform_SetupMediaDecoder(converter, SOUND_CONVERT_KIND_MEDIA_FOUNDATION) == 0) return 0;
    converter->Stream.Functions.Seek(converter->Stream.Data, 0, STREAM_SEEK_SET);
    return -1;
}

int SoundConvert_RunPlatform(SOUND_CONVERTER* converter) {
    switch (converter->Kind) {
        case SOUND_CONVERT_KIND_ACM: return SoundConvert_RunAcm(converter);
        case SOUND_CONVERT_KIND_DSHOW_MP3: return SoundConvert_RunDirectShowMp3(converter);
        case SOUND_CONVERT_KIND_MEDIA_FOUNDATION: return SoundPlatform_RunMediaDecoder(converter);
        // A kind that is none of these reports the end of the source, which makes SoundConvert_Run
        // stop.
        default: return -1;
    }
}

int SoundConvert_SeekPlatform(SOUND_CONVERTER* converter, int64_t sample) {
    switch (converter->Kind) {
        case SOUND_CONVERT_KIND_ACM: return SoundConvert_SeekAcm(converter, sample);
        case SOUND_CONVERT_KIND_DSHOW_MP3: return SoundConvert_SeekDirectShowMp3(converter, sample);
        case SOUND_CONVERT_KIND_MEDIA_FOUNDATION: return SoundPlatform_SeekMediaDecoder(converter, sample);
        default: return -1;
    }
}

int64_t SoundConvert_GetDestSizePlatform(SOUND_CONVERTER* converter) {
    switch (converter->Kind) {
        case SOUND_CONVERT_KIND_ACM: return SoundConvert_GetDestSizeAcm(converter);
        case SOUND_CONVERT_KIND_DSHOW_MP3: return SoundConvert_GetDestSizeDirectShowMp3(converter);
        case SOUND_CONVERT_KIND_MEDIA_FOUNDATION: return SoundPlatform_GetMediaDecoderDestSize(converter);
        // A size of 0 makes SoundConvert_DecodeAll refuse the source.
        default: return 0;
    }
}

int SoundConvert_TerminatePlatformConverter(SOUND_CONVERTER* converter) {
    switch (converter->Kind) {
        case SOUND_CONVERT_KIND_ACM: SoundConvert_TerminateAcm(converter); break;
        case SOUND_CONVERT_KIND_DSHOW_MP3: SoundConvert_TerminateDirectShowMp3(converter); break;
        case SOUND_CONVERT_KIND_MEDIA_FOUNDATION: SoundPlatform_TerminateMediaDecoder(converter); break;
        default: break;
    }
    return 0;
}

}  // namespace Tovix
