// The sound engine: the sound system and its lists, sound handles and their
// loaders, sound buffers, playback control, stream sounds, the self mixer and
// the sound converter (WAVE, RF64, Ogg Vorbis and Opus). Outputs plug in as a
// table of functions (SOUND_OUTPUT_TABLE); the memory output renders through
// the self mixer into memory that a program (or a test) reads back.
#pragma once
#include <cstddef>
#include <cstdint>

#include "TvFile.h"
#include "TvHandle.h"
#include "TvRingBuffer.h"
#include "TvThread.h"

namespace Tovix {

// ---- Formats ---------------------------------------------------------------

#pragma pack(push, 1)
// The 18-byte WAVE format record of the files and of every sound.
struct SOUND_WAVE_FORMAT {
    uint16_t FormatTag;
    uint16_t Channels;
    uint32_t SamplesPerSec;
    uint32_t AvgBytesPerSec;
    uint16_t BlockAlign;
    uint16_t BitsPerSample;
    uint16_t ExtraSize;
};
#pragma pack(pop)
static_assert(sizeof(SOUND_WAVE_FORMAT) == 18, "the WAVE format record is 18 bytes");

constexpr uint16_t SOUND_FORMAT_TAG_PCM = 1;
constexpr uint16_t SOUND_FORMAT_TAG_FLOAT = 3;
constexpr int SOUND_CHANNEL_VOLUME_COUNT = 8;
constexpr int SOUND_BUFFER_MAX = 10;
constexpr int SOUND_VOLUME_SILENT = -10000;
constexpr int SOUND_PAN_LIMIT = 10000;
constexpr int SOUND_DEFAULT_OUTPUT_RATE = 44100;
constexpr int SOUND_SINE_TABLE_SIZE = 65536;

// 0 when channels, rate, byte rate and block align are all set and a float
// format is 32-bit with block align = channels x 4; else -1.
int SoundFormat_Check(const SOUND_WAVE_FORMAT* format);

// The sample rates a source may have: what sound devices take (the lowest
// buffer rate of the Windows sound interfaces; the highest rate audio
// devices are sold with). A damaged header outside these would have the
// mixer step thousands of source frames for each frame it plays.
constexpr uint32_t SOUND_RATE_MIN = 100;
constexpr uint32_t SOUND_RATE_MAX = 384000;
// 0 for a rate within those bounds; else -1.
int SoundFormat_CheckRate(int64_t rate);

// ---- Reverb parameters -----------------------------------------------------

#pragma pack(push, 1)
// A reverb preset in the published I3DL2 terms (levels in hundredths of dB,
// times in seconds).
struct SOUND_REVERB_I3DL2 {
    float WetDryMix;
    int32_t Room;
    int32_t RoomHF;
    float RoomRolloffFactor;
    float DecayTime;
    float DecayHFRatio;
    int32_t Reflections;
    float ReflectionsDelay;
    int32_t Reverb;
    float ReverbDelay;
    float Diffusion;
    float Density;
    float HFReference;
};
// The platform reverb's native parameters in their newer 56-byte form; the
// older engine takes the first 52 bytes (everything before DisableLateField).
struct SOUND_REVERB_PARAMETERS {
    float WetDryMix;
    uint32_t ReflectionsDelay;
    uint8_t ReverbDelay;
    uint8_t RearDelay;
    uint8_t PositionLeft;
    uint8_t PositionRight;
    uint8_t PositionMatrixLeft;
    uint8_t PositionMatrixRight;
    uint8_t EarlyDiffusion;
    uint8_t LateDiffusion;
    uint8_t LowEQGain;
    uint8_t LowEQCutoff;
    uint8_t HighEQGain;
    uint8_t HighEQCutoff;
    float RoomFilterFreq;
    float RoomFilterMain;
    float RoomFilterHF;
    float ReflectionsGain;
    float ReverbGain;
    float DecayTime;
    float Density;
    float RoomSize;
    int32_t DisableLateField;
};
#pragma pack(pop)
static_assert(sizeof(SOUND_REVERB_PARAMETERS) == 56, "the newer reverb parameter form is 56 bytes");
constexpr uint32_t SOUND_REVERB_PARAMETERS_BYTES_NEW = 56;
constexpr uint32_t SOUND_REVERB_PARAMETERS_BYTES_OLD = 52;
constexpr int SOUND_REVERB_PRESET_COUNT = 30;

// ---- Sound buffers ---------------------------------------------------------

// The reference-counted PCM of buffers mixed by the library.
struct SOUND_PCM_BLOCK {
    uint8_t* Data;          // 16-byte aligned
    uint8_t* ExpandedData;  // null unless asked for
    uint32_t Bytes;
    uint32_t ReferenceCount;
};

struct SOUND_BUFFER {
    int Valid;
    int Pan;
    int Volume[SOUND_CHANNEL_VOLUME_COUNT];
    int Frequency;  // -1: the format's own rate
    int FrequencySet;
    uint32_t FrameCount;
    SOUND_WAVE_FORMAT Format;
    int GlobalFlag;
    int StreamFlag;
    SOUND_PCM_BLOCK* PcmBlock;
    // Self-mix fields.
    int Playing;
    uint32_t ReportedPosition;
    uint32_t MixPosition;
    double FractionalPosition;
    int ResampleFlag;
    int LoopFlag;
    float PanFactor;
    float VolumeFactor;
    int EffectState;
    uint32_t StopTime;
    int StartTimeValid;
    int64_t StartTime;
    int InList;
    POINTER_LIST MixingNode;
    // 3D state.
    int ThreeD;
    float EmitterPosition[3];
    float FrontDirection[3];
    float TopDirection[3];
    float Velocity[3];
    float HearingRadius;
    int ThreeDDirty;
    float ThreeDVolume;
    float ThreeDPan;
    // The platform's object (a platform buffer or voice); null when mixed here.
    void* PlatformObject;
    // Voice output only: the submix voice carrying a 3D buffer's reverb, the
    // reverb effect in it, and the buffer's voice callback (which also holds
    // the emitter).
    void* EffectVoice;
    void* ReverbEffect;
    void* VoiceCallback;
    SOUND_REVERB_PARAMETERS ReverbParameters;
    // Channels the voice is told: 2 for mono data played as a stereo copy.
    int PlatformChannelCount;
    // Voice output only: the frame the next piece is submitted from. Written
    // by the voice's own thread: read and written through SoundVoice_*.
    uint32_t SubmitCursor;
};

int SoundBuffer_Create(SOUND_BUFFER* buffer, uint32_t bytes, const SOUND_WAVE_FORMAT* format,
                       SOUND_BUFFER* cloneSource, int globalFlag, int streamFlag, int threeD);
int SoundBuffer_CreateDefault(SOUND_BUFFER* buffer, SOUND_BUFFER* cloneSource, int threeD);
int SoundBuffer_Release(SOUND_BUFFER* buffer);
// 1 when the buffer has its output's object (a self-mixed output has none).
int SoundBuffer_HasPlatformObject(const SOUND_BUFFER* buffer);
int SoundBuffer_QueryPlaying(SOUND_BUFFER* buffer);
int SoundBuffer_Start(SOUND_BUFFER* buffer, int loopFlag);
int SoundBuffer_Halt(SOUND_BUFFER* buffer, int platformFlag);
int SoundBuffer_SeekBytes(SOUND_BUFFER* buffer, uint32_t offset);
int SoundBuffer_ReadCursor(SOUND_BUFFER* buffer, uint32_t* playPosition, uint32_t* writePosition);
int SoundBuffer_ReadFrequency(SOUND_BUFFER* buffer, int* frequency);
int SoundBuffer_ReadPan(SOUND_BUFFER* buffer, int* pan);
int SoundBuffer_ReadChannelVolume(SOUND_BUFFER* buffer, int channel, int* volume);
int SoundBuffer_LockRegion(SOUND_BUFFER* buffer, uint32_t offset, uint32_t bytes, void** part1,
                           uint32_t* part1Bytes, void** part2, uint32_t* part2Bytes);
int SoundBuffer_UnlockRegion(SOUND_BUFFER* buffer, void* part1, uint32_t part1Bytes, void* part2,
                             uint32_t part2Bytes);
int SoundBuffer_ChangeFrequency(SOUND_BUFFER* buffer, int frequency);
int SoundBuffer_ChangePan(SOUND_BUFFER* buffer, int pan);
int SoundBuffer_ChangeChannelVolume(SOUND_BUFFER* buffer, int channel, int volume);
int SoundBuffer_ChangeChannelVolumes(SOUND_BUFFER* buffer, int volume);
int SoundBuffer_ApplyVolumePan(SOUND_BUFFER* buffer);
int SoundBuffer_Apply3DParams(SOUND_BUFFER* buffer, int force);
int SoundBuffer_Place3D(SOUND_BUFFER* buffer, const float position[3]);
int SoundBuffer_SetHearingRadius(SOUND_BUFFER* buffer, float radius);
int SoundBuffer_SetVelocity3D(SOUND_BUFFER* buffer, const float velocity[3]);
SOUND_PCM_BLOCK* SoundBuffer_AllocPcmBlock(uint32_t bytes, int expandedData);
SOUND_PCM_BLOCK* SoundBuffer_RetainPcmBlock(SOUND_PCM_BLOCK* block);
void SoundBuffer_DropPcmBlock(SOUND_PCM_BLOCK* block);

// ---- Platform buffers --------------------------------------------------------

// A platform buffer operation's answer when the platform has nothing of its
// own for it: the caller uses the PCM block or its stored value.
constexpr int SOUND_PLATFORM_NOT_APPLICABLE = 2;

// The platform half of every buffer operation, filled by an output that plays
// through the platform's own mixer (null for an output fed by the self
// mixer). Every entry answers 0 or -1 unless stated.
struct SOUND_BUFFER_PLATFORM_TABLE {
    int (*Create)(SOUND_BUFFER* buffer, uint32_t bytes, const SOUND_WAVE_FORMAT* format, SOUND_BUFFER* source,
                  int threeD);
    int (*Release)(SOUND_BUFFER* buffer);
    // Not-applicable: the PCM block is written directly.
    int (*Lock)(SOUND_BUFFER* buffer, uint32_t offset, uint32_t bytes, void** part1, uint32_t* part1Bytes,
                void** part2, uint32_t* part2Bytes);
    int (*Unlock)(SOUND_BUFFER* buffer, void* part1, uint32_t part1Bytes, void* part2, uint32_t part2Bytes);
    int (*Play)(SOUND_BUFFER* buffer, int loop);
    int (*Stop)(SOUND_BUFFER* buffer, int disableEffect);
    // 1 playing, 0 not, -1 failure.
    int (*QueryPlaying)(SOUND_BUFFER* buffer);
    int (*GetPosition)(SOUND_BUFFER* buffer, uint32_t* play, uint32_t* write);
    int (*SetPosition)(SOUND_BUFFER* buffer, uint32_t bytePosition);
    int (*GetFrequency)(SOUND_BUFFER* buffer, uint32_t* hz);
    // 0 Hz: the data's own rate.
    int (*SetFrequency)(SOUND_BUFFER* buffer, uint32_t hz);
    int (*ApplyVolume)(SOUND_BUFFER* buffer);
    // 3D: the emitter set-up of a new buffer (or a clone's copy), the three
    // emitter setters, the recomputation, and the reverb's cycle step (0 keep
    // calling, -1 nothing more to do).
    int (*Setup3D)(SOUND_BUFFER* buffer, SOUND_BUFFER* source, int threeD);
    int (*Set3DPosition)(SOUND_BUFFER* buffer, const float position[3]);
    int (*Set3DVelocity)(SOUND_BUFFER* buffer, const float velocity[3]);
    int (*Set3DRadius)(SOUND_BUFFER* buffer, float radius);
    int (*Apply3D)(SOUND_BUFFER* buffer);
    int (*CycleStep)(SOUND_BUFFER* buffer);
};
// The table of the open output when buffers use it (not in self-mix mode).
const SOUND_BUFFER_PLATFORM_TABLE* SoundBuffer_PlatformTable();

// Voice outputs feed a source voice from the buffer's PCM block, a piece at a
// time, on the voice's own thread. A piece is at most 1/60 s long.
constexpr int SOUND_VOICE_PIECES_PER_SECOND = 60;
constexpr float SOUND_VOICE_MAX_FREQUENCY_RATIO = 2.0f;
struct SOUND_VOICE_SINK {
    void* Context;
    // Queues one piece (a pointer into the PCM block, no copy); 0 or -1.
    int (*Submit)(void* context, SOUND_BUFFER* buffer, const uint8_t* data, uint32_t bytes);
};
// One processing pass: pieces from the submit cursor until the bytes asked
// for are queued; at the end of the data a looping buffer wraps to frame 0
// and any other halts. A request below one frame queues nothing. Allocates
// nothing; 0, or -1 when a submit failed.
int SoundVoice_RunPass(SOUND_BUFFER* buffer, uint32_t bytesRequired, const SOUND_VOICE_SINK* sink);
// A piece was played: the play position catches up with the submit cursor.
void SoundVoice_OnPieceDone(SOUND_BUFFER* buffer);
// Both positions, in frames (a seek).
void SoundVoice_SetPositions(SOUND_BUFFER* buffer, uint32_t frame);
uint32_t SoundVoice_GetPlayPosition(SOUND_BUFFER* buffer);
uint32_t SoundVoice_GetSubmitCursor(SOUND_BUFFER* buffer);
// The stereo copy of mono samples of any width (8, 16, 24 or 32 bits) for
// a written range of the block's data (each sample written twice); a range
// outside the data is cut to it.
void SoundPcm_WriteStereoCopy(SOUND_PCM_BLOCK* block, const void* part, uint32_t bytes, int bitsPerSample);
// The eight channel amplitudes a voice is given for the stored volumes and
// pan (a mono buffer's both sides equal).
void SoundVoice_ChannelAmplitudes(const SOUND_BUFFER* buffer, float amplitudes[SOUND_CHANNEL_VOLUME_COUNT]);
// The frequency ratio of a voice: 1.0 for 0 Hz.
float SoundVoice_FrequencyRatio(uint32_t hz, uint32_t rate);

// 20 x log10(amplitude); the lowest float for an amplitude of exactly 0.
float Volume_AmplitudeToDb(float amplitude);
// The two side levels (0..10,000) of a buffer: its channel volumes (or, for
// a 3D buffer, the levels the 3D computation left) weighted by its pan.
void SoundBuffer_SideLevels(const SOUND_BUFFER* buffer, int* left, int* right);
// One volume and one pan (hundredths of dB) from two side levels; the
// platform buffers divide in single precision.
void SoundLevels_ToVolumePan(int left, int right, int singlePrecision, int* volume, int* pan);
// The volume and pan a platform buffer (no voice) is given; buffers of more
// than two channels take channel 0's volume and the pan as they are.
void SoundBuffer_PlatformVolumePan(const SOUND_BUFFER* buffer, int* volume, int* pan);

// The library's own 3D computation (distance, cone and pan against the sound
// system's listener): the 3D volume factor and the 3D pan of a buffer.
struct SOUND_LISTENER;
void Sound3D_ComputeFactors(const SOUND_LISTENER* listener, const SOUND_BUFFER* buffer, float* volume, float* pan);

// The reverb presets in their I3DL2 terms, by preset number (0 FOREST ...
// 29 PLATE), and their conversion to the native parameters.
extern const SOUND_REVERB_I3DL2 SoundReverb_I3DL2Presets[SOUND_REVERB_PRESET_COUNT];
void Reverb_ConvertPreset_Win(const SOUND_REVERB_I3DL2* preset, SOUND_REVERB_PARAMETERS* native);
// Converts every preset into the output's table (once an engine is up).
void SoundReverb_ConvertAll();
// Copies the converted preset (bytes: 52 or 56); -1 for a preset outside
// 0..29 or before the conversion.
int SoundReverb_CopyPreset(void* destination, uint32_t bytes, int preset);
// The reverb switch-off timer of a voice buffer with reverb, one step at the
// library clock's now (31 bits): keep calling, switch the reverb off now, or
// nothing more to do.
enum : int { SOUND_REVERB_KEEP = 0, SOUND_REVERB_SWITCH_OFF = 1, SOUND_REVERB_IDLE = -1 };
constexpr uint32_t SOUND_REVERB_HOLD_MS = 3000;
int SoundReverb_TimerStep(SOUND_BUFFER* buffer, int playing, uint32_t now);

// ---- Converter -------------------------------------------------------------

enum SOUND_CONVERT_KIND : int {
    SOUND_CONVERT_KIND_WAVE = 0,
    SOUND_CONVERT_KIND_OGG_VORBIS = 1,
    SOUND_CONVERT_KIND_OPUS = 2,
    SOUND_CONVERT_KIND_ACM = 3,
    SOUND_CONVERT_KIND_DSHOW_MP3 = 4,
    SOUND_CONVERT_KIND_MEDIA_FOUNDATION = 5,
};
// Decoder-mask bits: the kinds a set-up must not try.
enum : int {
    SOUND_DECODER_MASK_WAVE = 1,
    SOUND_DECODER_MASK_OGG_VORBIS = 2,
    SOUND_DECODER_MASK_OPUS = 4,
    SOUND_DECODER_MASK_ACM = 8,
    SOUND_DECODER_MASK_ACM_MP3 = 16,
    SOUND_DECODER_MASK_DSHOW_MP3 = 32,
    SOUND_DECODER_MASK_MEDIA_FOUNDATION = 64,
};
constexpr int SOUND_CONVERT_KIND_AREA_BYTES = 1024;
// A seek this close to the current position is not done.
constexpr int64_t SOUND_CONVERT_SEEK_SLACK_BYTES = 15;

struct SOUND_CONVERTER {
    int Initialised;
    int EndReached;
    int Kind;
    STREAM_DATA Stream;
    int64_t HeaderPosition;
    int64_t HeaderSize;
    int64_t DataPosition;
    int64_t DataSize;
    SOUND_WAVE_FORMAT DestFormat;
    alignas(8) uint8_t KindArea[SOUND_CONVERT_KIND_AREA_BYTES];
    uint8_t* Buffer;
    int64_t BufferBytes;
    int64_t ValidBytes;
    int64_t ReadPosition;
    int64_t DestPosition;
    int64_t LoopBackTarget;
    int OggSampleWidth;
    int VorbisDecoderChoice;
};

// The WAVE kind's part of the kind area.
struct SOUND_CONVERT_WAVE {
    uint8_t* FloatBuffer;
    int64_t FloatBufferBytes;
    int64_t LoopStart;
    int64_t LoopEnd;
    SOUND_WAVE_FORMAT SourceFormat;
};

int SoundConvert_Setup(SOUND_CONVERTER* converter, const STREAM_DATA* stream, int decoderMask, int oggSampleWidth,
                       int vorbisDecoderChoice);
int64_t SoundConvert_Run(SOUND_CONVERTER* converter, void* destination, int64_t bytes);
int SoundConvert_SeekSample(SOUND_CONVERTER* converter, int64_t sample);
int64_t SoundConvert_GetDestSize(SOUND_CONVERTER* converter);
int SoundConvert_DecodeAll(SOUND_CONVERTER* converter, SOUND_WAVE_FORMAT* format, void** data, uint32_t* bytes);
int SoundConvert_GetFormat(SOUND_CONVERTER* converter, SOUND_WAVE_FORMAT* format);
int SoundConvert_IsEnd(SOUND_CONVERTER* converter);
int SoundConvert_GetLoopArea(SOUND_CONVERTER* converter, int64_t* loopStart, int64_t* loopEnd);
int SoundConvert_SetLoopBackTarget(SOUND_CONVERTER* converter, int64_t sample);
int SoundConvert_Terminate(SOUND_CONVERTER* converter);
int SoundConvert_InitializePlatform();
int SoundConvert_TerminatePlatform();
// What a kind's set-up returns for a file that is of its kind but has a
// sample rate no device takes: no other kind is tried, since the platform's
// decoders may not survive such a header.
constexpr int SOUND_CONVERT_RATE_REFUSED = -2;
// The WAVE kind's steps.
int SoundConvert_SetupWave(SOUND_CONVERTER* converter);
int SoundConvert_Decode(SOUND_CONVERTER* converter);
int SoundConvert_SeekWave(SOUND_CONVERTER* converter, int64_t sample);
int64_t SoundConvert_WaveDestSize(SOUND_CONVERTER* converter);
// The Ogg kinds (TvUseCLibOgg.cpp): set-up 0 / -1 (or the refusal above), decode step 0 / -1 (no
// more data), seek, decoded size, loop area from the comments, release.
int SoundConvert_SetupOgg(SOUND_CONVERTER* converter);
int SoundConvert_RunOgg(SOUND_CONVERTER* converter);
int SoundConvert_SeekOgg(SOUND_CONVERTER* converter, int64_t sample);
int64_t SoundConvert_GetDestSizeOgg(SOUND_CONVERTER* converter);
int SoundConvert_GetLoopAreaOgg(SOUND_CONVERTER* converter, int64_t* loopStart, int64_t* loopEnd);
int SoundConvert_TerminateOgg(SOUND_CONVERTER* converter);
int SoundConvert_SetupOpus(SOUND_CONVERTER* converter);
int SoundConvert_RunOpus(SOUND_CONVERTER* converter);
int SoundConvert_SeekOpus(SOUND_CONVERTER* converter, int64_t sample);
int64_t SoundConvert_GetDestSizeOpus(SOUND_CONVERTER* converter);
int SoundConvert_TerminateOpus(SOUND_CONVERTER* converter);
// Reads until the count is there or a read gives nothing: a stream may hand
// out less than asked at a time.
size_t SoundConvert_ReadFully(const STREAM_DATA& stream, void* buffer, size_t bytes);
// The size of the converter's stream; its position is kept.
int64_t SoundConvert_StreamBytes(SOUND_CONVERTER* converter);

// The system converters, tried after WAVE, Ogg Vorbis and Opus: RIFF WAVE
// of any codec the system decodes and MP3 (both kind 3: the encoded data in
// memory, decoded piece by piece by a main and a pre-decoder stream), then
// the system's media decoders (kinds 4 and 5). 0 or -1.
int SoundConvert_SetupPlatform(SOUND_CONVERTER* converter, int decoderMask);
// Dispatch by kind: a decode step, a seek, the decoded size, the release.
int SoundConvert_RunPlatform(SOUND_CONVERTER* converter);
int SoundConvert_SeekPlatform(SOUND_CONVERTER* converter, int64_t sample);
int64_t SoundConvert_GetDestSizePlatform(SOUND_CONVERTER* converter);
int SoundConvert_TerminatePlatformConverter(SOUND_CONVERTER* converter);

// The piece decoder behind kind 3 (the system's codec manager on Windows,
// libmpg123 for MP3 on the headless build). A stream decodes one piece of
// encoded bytes at a time into PCM and may keep decoded output for the next
// call (then it takes no new input until that is out).
struct SOUND_PIECE_CODEC {
    int (*Load)();
    void (*Unload)();
    // The largest format record the codec knows (0: none reported).
    int (*MaxFormatBytes)();
    // 1 when RIFF WAVE files of other encodings are decoded too.
    int TakesWaveFiles;
    // Completes a PCM destination for the source format; 0 or -1.
    int (*SuggestPcm)(const uint8_t* sourceFormat, int formatBytes, SOUND_WAVE_FORMAT* destination);
    int (*Open)(const uint8_t* sourceFormat, int formatBytes, const SOUND_WAVE_FORMAT* destination, void** stream);
    void (*Close)(void* stream);
    // One piece: consumed and produced bytes; -1 when the piece could not be
    // handed to the codec at all.
    int (*Convert)(void* stream, const uint8_t* in, uint32_t inBytes, uint8_t* out, uint32_t outBytes,
                   uint32_t* consumed, uint32_t* produced);
    // The PCM bytes the codec expects from that many encoded bytes (-1: unknown).
    int64_t (*DestBytesOf)(void* stream, int64_t sourceBytes);
};

// Kind 3's part of the kind area.
struct SOUND_CONVERT_ACM {
    const SOUND_PIECE_CODEC* Codec;
    uint8_t* SourceFormat;
    int SourceFormatBytes;
    void* StreamA;
    void* StreamB;
    uint8_t* SourceData;
    int64_t SourceBytes;
    int64_t SourcePositionA;
    int64_t KnownTotalSamples;  // -1: not counted (a WAVE file)
    int64_t SourcePositionB;
    int64_t DestPositionB;
    uint8_t* OutputB;
};

int SoundConvert_InitializeAcm();
int SoundConvert_UnloadAcm();
int SoundConvert_SetupAcm(SOUND_CONVERTER* converter);
int SoundConvert_SetupMp3(SOUND_CONVERTER* converter);
int SoundConvert_RunAcm(SOUND_CONVERTER* converter);
int SoundConvert_SeekAcm(SOUND_CONVERTER* converter, int64_t sample);
int64_t SoundConvert_GetDestSizeAcm(SOUND_CONVERTER* converter);
int SoundConvert_TerminateAcm(SOUND_CONVERTER* converter);

// One MPEG audio frame header.
struct SOUND_MP3_FRAME {
    uint8_t Layer;    // 0 Layer I, 1 Layer II, 2 Layer III
    uint8_t Version;  // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
    uint8_t BitRateIndex;
    uint8_t SampleRateIndex;
    uint8_t Padding;
    uint8_t Channels;
    int32_t SampleRate;
    int32_t BitRate;  // kbit/s; 0 for free format
    int32_t FrameBytes;
    int32_t SamplesPerFrame;
};
enum : int { SOUND_MP3_INVALID = -1, SOUND_MP3_NO_SYNC = -2 };
// 0, SOUND_MP3_INVALID or SOUND_MP3_NO_SYNC.
int SoundConvert_ParseMp3Frame(const uint8_t header[4], SOUND_MP3_FRAME* frame);

// Where an MP3 file's frames are: the first frame (of the highest sample
// rate), the end of the frame data and the samples counted.
struct SOUND_MP3_SCAN {
    int64_t FirstFrame;
    int64_t DataEnd;
    int64_t TotalSamples;
    SOUND_MP3_FRAME First;
};
// Scans a whole MP3 file in memory (ID3v2 at the start, ID3v1 at the end
// skipped); 0, or -1 when it holds no frames this converter takes.
int SoundConvert_ScanMp3(const uint8_t* file, int64_t bytes, SOUND_MP3_SCAN* scan);

// Kind 4: an MP3 decoded whole at set-up by the system's media graph, whose
// PCM is collected into one block that the converter then only copies from.
struct SOUND_CONVERT_PCM_BLOCK {
    uint8_t* Block;  // null once a growth failed: the decode is then refused
    int64_t Capacity;
    int64_t Collected;
    int64_t ReadPosition;
};
// The block starts at ten times the encoded file and grows in steps of 1 MB,
// as many as a delivered piece needs; it never passes the limit (32-bit
// sizes of the decoded sound downstream).
constexpr int64_t SOUND_PCM_BLOCK_START_FACTOR = 10;
constexpr int64_t SOUND_PCM_BLOCK_GROWTH_BYTES = 1048576;
constexpr int64_t SOUND_PCM_BLOCK_LIMIT_BYTES = INT32_MAX;
// Allocates the block for a file of that size; 0 or -1.
int SoundConvert_StartPcmBlock(SOUND_CONVERTER* converter, int64_t fileBytes);
// Appends one delivered piece of PCM (the media graph's callback); a piece
// arriving after the block was lost is ignored. 0.
int SoundConvert_GrabPcm(SOUND_CONVERTER* converter, const uint8_t* data, int64_t bytes);
int SoundConvert_RunDirectShowMp3(SOUND_CONVERTER* converter);
int SoundConvert_SeekDirectShowMp3(SOUND_CONVERTER* converter, int64_t sample);
int64_t SoundConvert_GetDestSizeDirectShowMp3(SOUND_CONVERTER* converter);
int SoundConvert_TerminateDirectShowMp3(SOUND_CONVERTER* converter);

// ---- Load settings ---------------------------------------------------------

struct SOUND_LOAD_PARAMS {
    int KeepFlag;
    int ThreeDFlag;
    int DataType;  // 0 decoded whole, 2 compressed in memory, 3 read from the file
    int PitchFlag;
    float PitchRate;
    int SpeedFlag;
    float SpeedRate;
    int64_t LoopStartMs;
    int64_t LoopStartSamples;
    int64_t LoopEndMs;
    int64_t LoopEndSamples;
    int IgnoreLoopFlag;
    int DecoderMask;
    int OggSampleWidth;
    int VorbisDecoderChoice;
};
enum : int {
    SOUND_DATA_TYPE_DECODED = 0,
    SOUND_DATA_TYPE_DECODED_ALIAS = 1,
    SOUND_DATA_TYPE_MEMORY = 2,
    SOUND_DATA_TYPE_FILE = 3,
};

void SoundLoadParams_InitFromDefaults(SOUND_LOAD_PARAMS* params);
int SoundLoad_SetDataType(int type);
int SoundLoad_SetIgnoreLoopTags(int flag);

// ---- Sound handles ---------------------------------------------------------

constexpr int STREAM_SOUND_FILE_SLOTS = 4;
constexpr int STREAM_SOUND_FILE_MAX = 3;
constexpr uint8_t STREAM_LOOP_FOREVER = 255;
// The write position of a ring not filled since the last prepare.
constexpr int32_t STREAM_RING_NOT_FILLED = -800;

struct STREAM_SOUND_FILE {
    uint8_t LoopCount;
    int DataType;
    uint8_t* MemoryCopy;
    int64_t MemoryCopyBytes;
    STREAM_DATA Stream;
    int64_t LoopStart;
    int64_t LoopEnd;
    SOUND_CONVERTER Converter;
};

struct SOUND_HANDLE {
    HANDLE_HEADER Header;
    HANDLE_LIST ThreeDListNode;
    int ThreeDFlag;
    int OnPlaying3DList;
    HANDLE_LIST Playing3DNode;
    int OnPlayingList;
    HANDLE_LIST PlayingNode;
    int OnDeleteAfterPlayList;
    HANDLE_LIST DeleteAfterPlayNode;
    int KeepFlag;
    int BufferCount;
    int PauseFlags[SOUND_BUFFER_MAX];
    int WasPlayingFlags[SOUND_BUFFER_MAX];
    SOUND_BUFFER Buffers[SOUND_BUFFER_MAX];
    SOUND_WAVE_FORMAT Format;
    int StreamFlag;
    int StreamPlayType;
    HANDLE_ID SharedOwner;
    int UserCount;
    HANDLE_ID CurrentUser;
    int ReleasePending;
    int32_t RingBytes;
    int32_t WritePosition;
    int32_t RefillStopPosition;
    STREAM_SOUND_FILE Sources[STREAM_SOUND_FILE_SLOTS];
    uint8_t SourceOpened[STREAM_SOUND_FILE_SLOTS];
    int SourceCount;
    // Stream position state.
    int CurrentSource;
    int PassCounter;
    int64_t DecodedBytes;
    int FileSourceFlag;
    int64_t TotalSamples;
    int64_t PlayedBytes;
    int32_t LastCursor;
    uint8_t ActiveFlag;
    uint8_t DrainingFlag;
    uint8_t JumpPendingFlag;
    uint8_t PassCompleteFlag;
    int64_t JumpBase;
    int EndAfterPassFlag;
    int32_t DrainingEnd;
    int32_t DrainingCursor;
    int32_t JumpRingPosition;
    HANDLE_LIST StreamListNode;
    // Normal sound.
    uint32_t PcmBytes;
    uint8_t* PcmData;
    uint32_t* PcmReferenceCount;
    int CurrentBuffer;
    // Platform reverb parameters (none here).
    int ChannelVolumeDb[SOUND_CHANNEL_VOLUME_COUNT];
    int ChannelVolume255[SOUND_CHANNEL_VOLUME_COUNT];
    int Pan;
    int Frequency;
    float Position3D[3];
    float HearingRadius3D;
    float Velocity3D[3];
    int PitchRateFlag;
    float RateFactor;
};

// The sound behind a handle after the handle check (a pending asynchronous
// load is finished first unless called from a loader thread); null when bad.
SOUND_HANDLE* SoundHandle_Check(HANDLE_ID handle, void* loaderData);

HANDLE_ID SoundHandle_Add(int threeD, int keep, void* loaderData);
HANDLE_ID SoundHandle_LoadFile(const SOUND_LOAD_PARAMS* params, const char16_t* path, int bufferCount,
                               HANDLE_ID shareWith, int asyncFlag, void* loaderData);
HANDLE_ID SoundHandle_LoadFromMemory(const void* image, size_t bytes, int bufferCount, HANDLE_ID shareWith);
HANDLE_ID SoundHandle_LoadFromMemoryWithParams(const SOUND_LOAD_PARAMS* params, int create, HANDLE_ID handle,
                                               const void* image, size_t bytes, int bufferCount,
                                               HANDLE_ID shareWith, int asyncFlag, void* loaderData);
HANDLE_ID SoundHandle_LoadStreamed(const char16_t* path);
HANDLE_ID SoundHandle_LoadStreamedChar(const char* path);
HANDLE_ID SoundHandle_Duplicate(HANDLE_ID handle, int bufferCount);
int SoundHandle_LoadFileCore(SOUND_LOAD_PARAMS* params, HANDLE_ID handle, const char16_t* fullPath, int bufferCount,
                             HANDLE_ID shareWith, void* loaderData);
int SoundHandle_LoadImageBase(SOUND_LOAD_PARAMS* params, HANDLE_ID handle, const void* image, size_t bytes,
                              int bufferCount, HANDLE_ID shareWith, void* loaderData);
int SoundHandle_CreateBuffers(const SOUND_WAVE_FORMAT* format, uint32_t bytes, int streamFlag, int count,
                              HANDLE_ID handle, HANDLE_ID cloneFrom, void* loaderData);
int Sound_LoadWholeFile(const char16_t* path, void** data, size_t* bytes, int logOpenFailure);
int Sound_BuildWaveImage(void** image, size_t* imageBytes, const void* format, int formatBytes, const void* pcm,
                         size_t pcmBytes);
int SoundFile_MakeLoopTextPath(const char16_t* soundPath, char16_t* out, size_t outBytes);
int SoundFile_ReadLoopText(const char16_t* path, int64_t* loopStart, int64_t* loopEnd);
// The loop text's rules on its bytes (after the file is read).
int SoundFile_ParseLoopText(const void* bytes, size_t size, int64_t* loopStart, int64_t* loopEnd);
int SoundHandle_InitEntry(HANDLE_HEADER* record);
int SoundHandle_Release(HANDLE_HEADER* record);
void SoundHandle_DumpInfo(HANDLE_HEADER* record);
int SoundHandle_DeleteAllFilter(HANDLE_HEADER* record);

// ---- Playback control ------------------------------------------------------

enum : int {
    SOUND_PLAY_WAIT = 0,
    SOUND_PLAY_BACKGROUND = 1,
    SOUND_PLAY_LOOP = 3,
};

int SoundHandle_Play(HANDLE_ID handle, int playType, int topFlag);
int SoundHandle_Stop(HANDLE_ID handle, int endAfterPass);
int SoundHandle_IsPlaying(HANDLE_ID handle);
int SoundHandle_SetVolume255(int volume, HANDLE_ID handle);
int SoundHandle_SetVolumeDb(int value, HANDLE_ID handle);
int SoundHandle_GetChannelVolume(int channel, HANDLE_ID handle);
int SoundHandle_SetPan(int pan, HANDLE_ID handle);
int SoundHandle_GetPan(HANDLE_ID handle);
int SoundHandle_SetFrequency(int frequency, HANDLE_ID handle);
int SoundHandle_GetFrequency(HANDLE_ID handle);
int64_t SoundHandle_GetPlayPositionBytes(HANDLE_ID handle);
int64_t SoundHandle_GetPlayTimeMs(HANDLE_ID handle);
int SoundHandle_SetPlayPositionBytes(int64_t bytes, HANDLE_ID handle);
int SoundHandle_SetPlayPositionMs(int64_t ms, HANDLE_ID handle);
int64_t SoundHandle_GetLengthSamples(HANDLE_ID handle, void* loaderData);
int64_t SoundHandle_GetLengthMs(HANDLE_ID handle);
int SoundHandle_SetLoopRangeSamples(int64_t start, int64_t end, HANDLE_ID handle, void* loaderData);
int SoundHandle_SetLoopRangeMs(int64_t start, int64_t end, HANDLE_ID handle, void* loaderData);
int SoundHandle_SetLoopStartPoint(int64_t samples, HANDLE_ID handle);
int SoundHandle_SetLoopStartPointMs(int64_t ms, HANDLE_ID handle);
int SoundHandle_SetLoopEndPoint(int64_t samples, HANDLE_ID handle);
int SoundHandle_SetLoopStartPointMsInternal(int64_t ms, HANDLE_ID handle, void* loaderData);
int SoundHandle_SetLoopEndPointMsInternal(int64_t ms, HANDLE_ID handle, void* loaderData);
int StreamSound_SetLoopStartPoint(int64_t samples, HANDLE_ID handle, void* loaderData);
int StreamSound_SetLoopEndPoint(int64_t samples, HANDLE_ID handle, void* loaderData);
// -1 for rate 0 (or below).
int64_t Sound_MsToSamples(int rate, int64_t ms);
int64_t Sound_SamplesToMs(int rate, int64_t samples);
// Internal steps shared by normal and stream sounds.
void SoundHandle_CopySettingsInto(SOUND_HANDLE* sound, SOUND_BUFFER* buffer);
void SoundHandle_JoinPlayingLists(SOUND_HANDLE* sound);
void SoundHandle_WaitWhilePlaying(HANDLE_ID handle);
int SoundHandle_AdoptPcm(SOUND_HANDLE* sound, const SOUND_WAVE_FORMAT* format, uint8_t* pcm, uint32_t bytes);
// value x multiplier / divisor, truncated toward zero (64-bit safe).
int64_t MulDivTruncate(int64_t value, int64_t multiplier, int64_t divisor);
// The dB value (hundredths) of a 0..255 volume under the selected curve.
int Sound_Volume255ToDb(int volume);

// ---- Stream sounds ---------------------------------------------------------

int StreamSound_AddSource(SOUND_LOAD_PARAMS* params, const STREAM_DATA* stream, int loopCount, HANDLE_ID handle,
                          int dataType, int* closeFlag, HANDLE_ID shareWith, void* loaderData);
int StreamSound_AddFile(SOUND_LOAD_PARAMS* params, const char16_t* path, int loopCount, HANDLE_ID handle,
                        int dataType, HANDLE_ID shareWith, void* loaderData);
int StreamSound_AddMemoryImage(SOUND_LOAD_PARAMS* params, const void* image, size_t bytes, int loopCount,
                               HANDLE_ID handle, int dataType, HANDLE_ID shareWith, void* loaderData);
int StreamSound_Prepare(HANDLE_ID handle, void* loaderData);
int StreamSound_Play(HANDLE_ID handle, int playType, int topFlag);
int StreamSound_Stop(HANDLE_ID handle, int endAfterPass);
int StreamSound_IsPlaying(HANDLE_ID handle);
int StreamSound_Refill(HANDLE_ID handle, void* loaderData);
int StreamSound_UpdatePlayedBytes(HANDLE_ID handle, int32_t cursor, void* loaderData);
int64_t StreamSound_GetPlayedBytes(HANDLE_ID handle);
int64_t StreamSound_GetPlayTimeMs(HANDLE_ID handle);
int StreamSound_Seek(int64_t bytes, HANDLE_ID handle, void* loaderData);
int StreamSound_SetPlayPositionBytes(int64_t bytes, HANDLE_ID handle);
int StreamSound_SetPlayPositionMs(int64_t ms, HANDLE_ID handle);
int StreamSound_ResolveOutputBuffer(HANDLE_ID handle, SOUND_HANDLE* record, SOUND_BUFFER** buffer, int takeOver);
int SoundHandle_ConvertToStream(HANDLE_ID handle);
// The ring, fill and threshold amounts of a stream (64-bit products).
int64_t StreamSound_RingBytes(const SOUND_WAVE_FORMAT* format, int fileSource);
int64_t StreamSound_FillBytes(const SOUND_WAVE_FORMAT* format, int fileSource);

// ---- Output ----------------------------------------------------------------

// An output back end. Open sets the output object (and the self-mix flag for
// an output fed by the self mixer); 0 or -1.
struct SOUND_OUTPUT_TABLE {
    const char16_t* Name;
    int (*Open)();
    // Starts and stops the thread that runs the streaming steps; an output
    // without one leaves them to the message pump.
    int (*StartStreamThread)();
    int (*StopStreamThread)();
    int (*Close)();
    // The pump's look at the output (a device change); may be null.
    int (*PumpStep)();
};

struct SOUND_OUTPUT_STATE {
    void* OutputObject;  // null: no output; 1 for an output fed by the self mixer
    int XAudio2Requested;
    int DirectSoundFamilyRequested;
    int AsioRequested;
    int WaveOutRequested;
    int DirectMusicMode;
    int SelfMixInUse;
    int AsioDriverIndex;
    int WasapiExclusive;  // 1: WASAPI in exclusive mode first
    // The buffer half of an output that plays through the platform's mixer.
    const SOUND_BUFFER_PLATFORM_TABLE* BufferPlatform;
    // The reverb presets converted for the running engine.
    SOUND_REVERB_PARAMETERS ReverbPresets[SOUND_REVERB_PRESET_COUNT];
    int ReverbPresetsReady;
};
extern SOUND_OUTPUT_STATE SoundOutputState;
// The output object value of outputs fed by the self mixer.
inline void* SoundOutput_SelfMixMarker() { return reinterpret_cast<void*>(uintptr_t(1)); }

int SoundSystem_HasOutput();
// The requests that steer the choice of the output; each is refused (-1)
// once the sound system is started. A non-zero XAudio2 request also asks for
// the XAudio2/DirectSound family and clears the ASIO and waveOut requests.
int SoundSystem_SetUseXAudio2(int flag);
int SoundSystem_SetUseWaveOut(int flag);
// flag 1: ASIO first, through the driver of that index in the list found.
int SoundSystem_SetUseAsio(int flag, int driverIndex);
int SoundSystem_SetWasapiExclusive(int flag);
// 0 MIDI through MCI, 1 or 2 through DirectMusic (-1 for other values).
int SoundSystem_SetDirectMusicMode(int mode);

// One attempt per platform output, in the order they are tried. An attempt
// answers 0 when its output is open and logs its own lines.
enum : int {
    SOUND_OUTPUT_ATTEMPT_FAILED = -1,
    // DirectMusic: a failure after its objects exist ends the start-up.
    SOUND_OUTPUT_ATTEMPT_FATAL = -2,
    // WASAPI: exclusive mode failed where shared mode may work.
    SOUND_OUTPUT_ATTEMPT_RETRY_SHARED = -3,
};
struct SOUND_OUTPUT_ATTEMPTS {
    int (*DirectMusic)();
    int (*Asio)();
    int (*WaveOut)();
    int (*Wasapi)();
    int (*XAudio2)();
    int (*DirectSound)();
    // After XAudio2 or DirectSound opened (device report, 3D set-up).
    int (*AfterFamilyStart)();
};
// Tries the outputs the request flags select until one opens; every failed
// attempt clears its own request so that the next pass tries the next
// output. 0, or -1 when none opened or an output is already open.
int SoundOutput_Select(const SOUND_OUTPUT_ATTEMPTS* attempts);
// The success line of an XAudio2 or DirectSound start (written once the
// stream thread runs).
void SoundOutput_WriteFamilySuccessLine();
// Chooses the output the next start opens (null: the platform's default).
void SoundSystem_SelectOutput(const SOUND_OUTPUT_TABLE* table);
const SOUND_OUTPUT_TABLE* SoundSystem_GetSelectedOutput();

// The stream thread (more than one logical processor only): every 10 ms the
// streaming, 3D and playing-list steps, then the soft-sound players. Start
// gives 0 also when no thread is made; stop waits until the thread has left.
int StreamThread_Start();
int StreamThread_Stop();
int StreamThread_IsRunning();
// 2 once a started thread has left (0 running, 1 asked to stop).
int StreamThread_GetStopWord();
// A processor count in place of the machine's (0: the machine's).
void StreamThread_SetProcessorCountForTest(int count);

// The memory output: self-mixed, rendered block by block into memory.
struct SOUND_MEMORY_OUTPUT_FORMAT {
    int Rate;
    int Channels;       // 1 or 2
    int ContainerBits;  // 16, 24 or 32
    int ValidBits;
    int FloatFlag;
    int RightJustified;
    int BlockFrames;  // frames of one block
};
extern const SOUND_OUTPUT_TABLE SoundMemoryOutputTable;
// Set before the start; Rate 0 puts back the default (44,100 Hz, 16-bit
// stereo, blocks of 1/100 s).
void SoundMemoryOutput_SetFormat(const SOUND_MEMORY_OUTPUT_FORMAT* format);
// 1: one block rendered per message-pump pass.
void SoundMemoryOutput_SetRenderPerPump(int flag);
// 1: the next start runs the stream thread (the pump streams otherwise).
void SoundMemoryOutput_SetStreamThread(int flag);
// Renders frames and appends them; 0 or -1.
int SoundMemoryOutput_Render(int frames);
int SoundMemoryOutput_RenderBlock();
const uint8_t* SoundMemoryOutput_GetData(size_t* bytes);
void SoundMemoryOutput_Clear();
// The pump's part: one block when rendering per pump pass is on.
void SoundMemoryOutput_PumpStep();
// The real-time road: a thread renders one block per block length until
// stopped (the close stops it too). Read the data once it is stopped; the
// byte count may be read at any time.
int SoundMemoryOutput_StartThread();
int SoundMemoryOutput_StopThread();
size_t SoundMemoryOutput_GetBytes();

// ---- Self mixer ------------------------------------------------------------

struct SELFMIX_OUTPUT_FORMAT {
    SOUND_WAVE_FORMAT Format;
    int ValidBits;
    int FloatFlag;
    int BigEndian;
    // 1: a sample narrower than its 32-bit container sits in its low bits.
    int RightJustified;
};

struct SELFMIX_STATE {
    SELFMIX_OUTPUT_FORMAT Output;
    POINTER_LIST ListHead;
    POINTER_LIST ListTail;
    LOCK_RECORD Lock;
    int LockReady;
    void* WorkBuffer;
    int WorkFloat;
    int WorkCapacity;
    uint64_t MixedFrames;
    int LimiterActive;
    float LimiterGain;
    int LimiterCounter;
    int LimiterRelease;
};
extern SELFMIX_STATE SelfMixState;

int SelfMix_AllocWorkBuffer(int floatMix, int frames);
void SelfMix_FreeWorkBuffer();
int SelfMix_Render(void* left, void* right, int stepBytes, int frames);
// Makes the memory allocation for work-buffer growth fail (tests).
void SelfMix_SetGrowthFailsForTest(int fails);

// ---- Soft sounds and soft-sound players -------------------------------------

struct ASYNC_LOAD_DATA;

struct SOFT_SOUND {
    HANDLE_HEADER Header;
    int IsPlayer;
    uint16_t FormatTag;
    uint16_t Channels;
    uint32_t SamplesPerSec;
    uint32_t AvgBytesPerSec;
    uint16_t BlockAlign;
    uint16_t BitsPerSample;
    uint16_t ExtraSize;
    // Plain soft sound.
    uint64_t FrameCount;
    uint8_t* Samples;
    // Player.
    HANDLE_LIST PlayerNode;
    int OnPlayerList;
    int32_t QueuedFrames;
    RING_BUFFER Ring;
    int Paused;
    int WasPlaying;
    SOUND_BUFFER Buffer;
    int32_t BufferBytes;
    int32_t WritePosition;
    int32_t DataEnd;  // -1: none
    int32_t LastCursor;
    int RanDry;
    int32_t RefillGap;
    int Active;
};

HANDLE_ID SoftSound_Create(int isPlayer, int channels, int bits, int rate, int64_t frameCount, int isFloat,
                           HANDLE_ID formatSource, int async);
HANDLE_ID SoftSound_CreatePlain(int channels, int bits, int rate, int64_t frameCount, int isFloat);
int SoftSound_SetupFromParams(HANDLE_ID handle, int isPlayer, int channels, int bits, int rate, int64_t frameCount,
                              int isFloat, HANDLE_ID formatSource);
int SoftSound_AddData(HANDLE_ID handle, int isPlayer, int channels, int bits, int rate, int isFloat,
                      int64_t frameCount);
HANDLE_ID SoftSound_LoadHandle(const SOUND_LOAD_PARAMS* params, const char16_t* path, const void* image,
                               size_t imageBytes, int async);
int SoftSound_LoadCore(const SOUND_LOAD_PARAMS* params, HANDLE_ID handle, const char16_t* path, const void* image,
                       size_t imageBytes);
void SoftSound_LoadAsyncStep(ASYNC_LOAD_DATA* data);
void SoftSound_CreateAsyncStep(ASYNC_LOAD_DATA* data);
int SoftSound_GetFormat(HANDLE_ID handle, int* channels, int* bits, int* rate, int* isFloat);
int64_t SoftSound_GetSampleCount(HANDLE_ID handle);
int SoftSound_DeleteHandle(HANDLE_ID handle);
int SoftSound_IsPlayerFilter(HANDLE_HEADER* record);
int SoftSound_IsPlainFilter(HANDLE_HEADER* record);
int SoftSound_Release(HANDLE_HEADER* record);
int SoftSoundPlayer_ProcessAll();
int SoftSoundPlayer_PauseAllForDeactivate(int pause);
// Filling a player: queue frames, start it (fed from then on), stop it.
int SoftSoundPlayer_AddData(HANDLE_ID handle, const void* frames, int count);
int SoftSoundPlayer_Start(HANDLE_ID handle);
int SoftSoundPlayer_Stop(HANDLE_ID handle);

// ---- Pitch and speed ---------------------------------------------------------

int SoundHandle_ApplyPitchAndSpeed(HANDLE_ID soundHandle, const SOUND_LOAD_PARAMS* params, HANDLE_ID source,
                                   int bufferCount, void* loaderData);
int SoftSound_IntegerToFloat(HANDLE_ID source, HANDLE_ID destination);
int SoftSound_FloatToInteger(HANDLE_ID source, HANDLE_ID destination);
int SoftSound_CopySamples(HANDLE_ID source, HANDLE_ID destination);
int SoftSound_ResampleStep(HANDLE_ID source, HANDLE_ID destination);
int SoftSound_TimeScale(HANDLE_ID source, HANDLE_ID destination);

// ---- Beep buffers, music handles, sound capture ----------------------------

constexpr int BEEP_BUFFER_COUNT = 3;
constexpr uint32_t BEEP_BUFFER_FRAMES = 22050;

struct BEEP_BUFFER {
    SOUND_BUFFER Buffer;
    uint32_t WritePosition;
    uint32_t TablePosition;
    uint32_t TableLength;
    int16_t* Table;
    int RestoreVolume;
    uint32_t RestoreTime;
    int StopRequest;
    uint32_t StopTime;
};

struct BEEP_STATE {
    BEEP_BUFFER Buffers[BEEP_BUFFER_COUNT];
    int Sounding;
    int Index;
};
extern BEEP_STATE BeepState;

int BeepBuffer_CreateAll();
int BeepBuffer_ReleaseAll();
int BeepBuffer_Refill(int index);
// The streaming step's part for one beep buffer, with the step's ms time.
void BeepBuffer_Step(int index, uint32_t now);

struct MUSIC_HANDLE {
    HANDLE_HEADER Header;
    int Playing;
    int PlayState;
    int Volume;
    uint8_t* MidiData;
    uint32_t MidiBytes;
    // The platform's DirectMusic segment; null when none.
    void* Segment;
};

// The music now playing (a Music handle, or a Sound handle playing a MIDI file).
struct MUSIC_STATE {
    HANDLE_ID Current = HANDLE_NONE;
    int CurrentIsSound = 0;
};
extern MUSIC_STATE MusicState;

int MusicHandle_InitEntry(HANDLE_HEADER* record);
int MusicHandle_Release(HANDLE_HEADER* record);
int MusicHandle_IsPlaying(HANDLE_ID handle);
int MidiMusic_Stop(HANDLE_ID handle);
int MidiMusic_StopCurrent();

struct SOUND_CAPTURE_STATE {
    int Capturing;
    uint32_t Frames;
    void* File;
};
extern SOUND_CAPTURE_STATE SoundCaptureState;

// Starts writing what the output plays (44,100 Hz 16-bit stereo) to a WAVE
// file; the memory output adds every block it renders in that format.
int SoundCapture_Start(const char16_t* path);
int SoundCapture_AddFrames(const void* frames, uint32_t count);
int SoundCapture_Finish();

// ---- Sound system ----------------------------------------------------------

struct SOUND_LISTENER {
    float Position[3];
    float Front[3];
    float InnerAngle;
    float OuterAngle;
    float InnerVolume;
    float OuterVolume;
    float Right[3];
};

struct SOUND_SYSTEM_STATE {
    int Initialised;
    int OutputRate;
    int OldVolumeCurve;
    SOUND_LOAD_PARAMS LoadDefaults;
    SOUND_LISTENER Listener;
    int StreamThreadRunning;
    int16_t SineTable[SOUND_SINE_TABLE_SIZE];
    int16_t Expand8[256];
    HANDLE_LIST ThreeDHead, ThreeDTail;
    HANDLE_LIST PlayingHead, PlayingTail;
    HANDLE_LIST Playing3DHead, Playing3DTail;
    HANDLE_LIST StreamHead, StreamTail;
    HANDLE_LIST DeleteAfterPlayHead, DeleteAfterPlayTail;
    HANDLE_LIST SoftPlayerHead, SoftPlayerTail;
    LOCK_RECORD ThreeDLock;
    LOCK_RECORD Playing3DLock;
    LOCK_RECORD PlayingLock;
    LOCK_RECORD StreamLock;
    int LocksReady;
};
extern SOUND_SYSTEM_STATE SoundSystemState;

int SoundSystem_Initialize();
int SoundSystem_Terminate();
int SoundSystem_SetOldVolumeCurve(int flag);
int SoundHandle_DeleteAll();
int StreamSound_ProcessAll();
int Sound3D_ProcessPlayingList();
int SoundHandle_ProcessPlayingList();
int SoundHandle_ProcessAutoDelete();
int MidiMusic_UpdateAll();
int SoundSystem_RestartWasapiIfDeviceChanged();
int SoundHandle_PauseAllForDeactivate(int pause);
// The message pump's sound work at one idle point.
void SoundSystem_PumpStep();

// The Sound type's lock (guards every stream's state).
void SoundSystem_LockSoundType(const char* file, int line);
void SoundSystem_UnlockSoundType();

}  // namespace Tovix
