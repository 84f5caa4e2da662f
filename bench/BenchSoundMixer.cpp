// The self mixer rendering 64 looping 16-bit buffers at the output rate, and
// 16 at half the rate (resampled), in blocks of 10 ms; and Ogg Vorbis and
// Opus (and MP3, through libmpg123) through the converter in 1/8 s requests
// against plain library read loops on the same bytes. The mixer counters give the share of one core
// per second of sound. SDL2_mixer mixes the same 64 channels for comparison.
#include <SDL.h>
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <mpg123.h>
#include <opusfile.h>
#include <vorbis/vorbisfile.h>

#include "TvFile.h"
#include "TvMemory.h"
#include "TvSound.h"

using namespace Tovix;

namespace {

constexpr int MIX_BLOCK = 441;

struct MixerBench {
    std::vector<SOUND_BUFFER> Buffers;

    MixerBench(int count, int rate) : Buffers(size_t(count)) {
        SoundSystem_SelectOutput(&SoundMemoryOutputTable);
        SoundSystem_Initialize();
        const SOUND_WAVE_FORMAT format{1, 2, uint32_t(rate), uint32_t(rate) * 4, 4, 16, 0};
        for (int i = 0; i < count; ++i) {
            SOUND_BUFFER& b = Buffers[size_t(i)];
            b = SOUND_BUFFER{};
            SoundBuffer_Create(&b, uint32_t(rate) * 4, &format, nullptr, 1, 0, 0);
            auto* pcm = reinterpret_cast<int16_t*>(b.PcmBlock->Data);
            for (int s = 0; s < rate * 2; ++s) pcm[s] = int16_t((s * (i + 3) * 37) & 0x3FFF);
            SoundBuffer_ChangeChannelVolumes(&b, -(i * 97) % 3000);
            SoundBuffer_ChangePan(&b, (i * 613) % 20000 - 10000);
            SoundBuffer_Start(&b, 1);
        }
    }
    ~MixerBench() {
        for (SOUND_BUFFER& b : Buffers) SoundBuffer_Release(&b);
        SoundSystem_Terminate();
    }
};

void MixBlocks(benchmark::State& state, int count, int rate) {
    MixerBench bench(count, rate);
    std::vector<int16_t> out(MIX_BLOCK * 2);
    for (auto _ : state) {
        SelfMix_Render(out.data(), out.data() + 1, 4, MIX_BLOCK);
        benchmark::DoNotOptimize(out.data());
    }
    // Seconds of sound rendered per second of work: 1 / this is the share of a core.
    state.counters["sound_s_per_s"] =
        benchmark::Counter(double(MIX_BLOCK) / 44100.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SelfMix64Native(benchmark::State& state) { MixBlocks(state, 64, 44100); }
void BM_SelfMix16Resampled(benchmark::State& state) { MixBlocks(state, 16, 22050); }
BENCHMARK(BM_SelfMix64Native);
BENCHMARK(BM_SelfMix16Resampled);

// ---- SDL2_mixer peer ------------------------------------------------------------

// What the SDL audio thread has done so far: its own CPU time and the frames
// mixed, noted after each block it mixes.
struct SdlMixTally {
    std::mutex Lock;
    int64_t CpuNs = 0;
    int64_t Frames = 0;
    SDL_sem* BlockDone = nullptr;
};

void SdlNoteBlock(void* tally, Uint8*, int bytes) {
    auto* t = static_cast<SdlMixTally*>(tally);
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    {
        std::lock_guard<std::mutex> hold(t->Lock);
        t->CpuNs = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
        t->Frames += bytes / 4;
    }
    SDL_SemPost(t->BlockDone);
}

// SDL2_mixer on the disk driver writing to /dev/null with no delay between
// blocks, so its audio thread mixes as fast as it can. Each iteration waits
// for one block and is timed by the CPU time the audio thread spent on it
// (mixing, panning and handing the block to the driver), which the load
// from other programs does not inflate.
void BM_Sdl2Mixer64Native(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    // The same buffers, volumes and pans as the self mixer's run; their
    // factors are carried over as SDL's channel volumes and side levels.
    MixerBench source(64, 44100);
    SdlMixTally tally;
    // The disk driver warns on every open that it is not a real device.
    SDL_LogSetOutputFunction([](void*, int, SDL_LogPriority, const char*) {}, nullptr);
    if (SDL_Init(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(44100, AUDIO_S16SYS, 2, MIX_BLOCK) != 0) {
        state.SkipWithError(SDL_GetError());
        SDL_Quit();
        return;
    }
    tally.BlockDone = SDL_CreateSemaphore(0);
    Mix_AllocateChannels(int(source.Buffers.size()));
    std::vector<Mix_Chunk*> chunks;
    for (size_t i = 0; i < source.Buffers.size(); ++i) {
        const SOUND_BUFFER& b = source.Buffers[i];
        Mix_Chunk* chunk = Mix_QuickLoad_RAW(b.PcmBlock->Data, b.FrameCount * 4);
        chunks.push_back(chunk);
        const float pan = b.PanFactor;
        const float left = pan > 0 ? 1.0f - pan : 1.0f, right = pan < 0 ? 1.0f + pan : 1.0f;
        Mix_Volume(int(i), int(std::lround(b.VolumeFactor * MIX_MAX_VOLUME)));
        Mix_SetPanning(int(i), Uint8(std::lround(left * 255)), Uint8(std::lround(right * 255)));
        Mix_PlayChannel(int(i), chunk, -1);
    }
    Mix_SetPostMix(SdlNoteBlock, &tally);
    SDL_SemWait(tally.BlockDone);
    int64_t lastCpuNs, firstFrames, lastFrames;
    {
        std::lock_guard<std::mutex> hold(tally.Lock);
        lastCpuNs = tally.CpuNs;
        firstFrames = lastFrames = tally.Frames;
    }
    for (auto _ : state) {
        SDL_SemWait(tally.BlockDone);
        std::lock_guard<std::mutex> hold(tally.Lock);
        state.SetIterationTime(double(tally.CpuNs - lastCpuNs) / 1e9);
        lastCpuNs = tally.CpuNs;
        lastFrames = tally.Frames;
    }
    Mix_SetPostMix(nullptr, nullptr);
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    for (Mix_Chunk* chunk : chunks) Mix_FreeChunk(chunk);
    SDL_DestroySemaphore(tally.BlockDone);
    SDL_Quit();
    state.counters["sound_s_per_s"] = benchmark::Counter(double(lastFrames - firstFrames) / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Sdl2Mixer64Native)->UseManualTime();

// ---- Decoders ----------------------------------------------------------------

// 20 s of a made-up stereo source, encoded by `command`; the output is named
// with -o before the input, or after it.
std::vector<uint8_t> EncodedFile(const char* name, bool outputFirst, const char* command) {
    const std::string path = std::string("/tmp/tovix-bench-") + name;
    const std::string wave = "/tmp/tovix-bench-source.wav";
    const std::string files = outputFirst ? "-o " + path + " " + wave : wave + " " + path;
    const std::string make = "sox -n -r 44100 -c 2 -b 16 " + wave + " synth 20 sine 440 sine 663 >/dev/null 2>&1 && " +
                             command + " " + files + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return {};
    std::vector<uint8_t> bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        uint8_t chunk[65536];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
        std::fclose(file);
    }
    return bytes;
}

const std::vector<uint8_t>& VorbisBytes() {
    static const std::vector<uint8_t> bytes = EncodedFile("a.ogg", true, "oggenc -Q -q 4");
    return bytes;
}
const std::vector<uint8_t>& OpusBytes() {
    static const std::vector<uint8_t> bytes = EncodedFile("a.opus", false, "opusenc --quiet");
    return bytes;
}

// A started library's heaps always hold live blocks. A heap left empty
// between iterations hands its region back to the system at each last free
// and maps and faults in fresh pages at the next first allocation, work the
// peers never pay: the C library's heap under them keeps freed memory. One
// block held in each library heap keeps their regions; the big heap's 1 MB
// region then also holds the converter's copy of a 20 s source and its buffers.
class BenchLiveHeaps {
public:
    BenchLiveHeaps()
        : Small(Memory_Alloc(16, "BenchSoundMixer", __LINE__)),
          Big(Memory_Alloc(MEMORY_SMALL_HEAP_LIMIT + 1, "BenchSoundMixer", __LINE__)) {}
    ~BenchLiveHeaps() {
        Memory_Free(Big);
        Memory_Free(Small);
    }
    BenchLiveHeaps(const BenchLiveHeaps&) = delete;
    BenchLiveHeaps& operator=(const BenchLiveHeaps&) = delete;

private:
    void* Small;
    void* Big;
};

// `loopBackSample` above 0 sets the owner's loop-back target, so that the
// second decoder of the MP3 kind decodes the source up to there as well.
void ConverterRun(benchmark::State& state, const std::vector<uint8_t>& bytes, int64_t loopBackSample = 0) {
    if (bytes.empty()) {
        state.SkipWithError("encoder tools missing");
        return;
    }
    const BenchLiveHeaps heaps;
    std::vector<uint8_t> out(44100 / 8 * 4);
    for (auto _ : state) {
        MEM_STREAM* memory = MemStream_Open(bytes.data(), uint32_t(bytes.size()));
        const STREAM_DATA stream{*File_GetMemStreamOps(), memory};
        SOUND_CONVERTER converter{};
        SoundConvert_Setup(&converter, &stream, SOUND_DECODER_MASK_WAVE, 2, 0);
        if (loopBackSample > 0) SoundConvert_SetLoopBackTarget(&converter, loopBackSample);
        while (SoundConvert_Run(&converter, out.data(), int64_t(out.size())) > 0) benchmark::DoNotOptimize(out.data());
        SoundConvert_Terminate(&converter);
        MemStream_Close(memory);
    }
}

const std::vector<uint8_t>& Mp3Bytes() {
    static const std::vector<uint8_t> bytes = EncodedFile("a.mp3", false, "lame -S -t -b 160");
    return bytes;
}

void BM_ConvertVorbis(benchmark::State& state) { ConverterRun(state, VorbisBytes()); }
void BM_ConvertMp3(benchmark::State& state) {
    SoundConvert_InitializeAcm();
    ConverterRun(state, Mp3Bytes());
}

// A loop back to the middle of the 20 s source: the pre-decoder's share.
void BM_ConvertMp3LoopBack(benchmark::State& state) {
    SoundConvert_InitializeAcm();
    ConverterRun(state, Mp3Bytes(), 44100 * 10);
}

// The set-up alone: with the kinds tried before MP3 (first argument 0) and
// with only the MP3 kind (1: the frame scan and the copy); on live heaps
// (second argument 1) or on heaps that empty at every release (0: the cost
// of mapping and first touching the pages of the source copy shows).
void BM_SetupMp3(benchmark::State& state) {
    const int mask = state.range(0) == 0 ? SOUND_DECODER_MASK_WAVE
                                         : SOUND_DECODER_MASK_WAVE | SOUND_DECODER_MASK_OGG_VORBIS |
                                               SOUND_DECODER_MASK_OPUS | SOUND_DECODER_MASK_ACM;
    SoundConvert_InitializeAcm();
    const std::vector<uint8_t>& bytes = Mp3Bytes();
    std::unique_ptr<BenchLiveHeaps> heaps;
    if (state.range(1) != 0) heaps = std::make_unique<BenchLiveHeaps>();
    for (auto _ : state) {
        MEM_STREAM* memory = MemStream_Open(bytes.data(), uint32_t(bytes.size()));
        const STREAM_DATA stream{*File_GetMemStreamOps(), memory};
        SOUND_CONVERTER converter{};
        SoundConvert_Setup(&converter, &stream, mask, 2, 0);
        SoundConvert_Terminate(&converter);
        MemStream_Close(memory);
    }
}

// The same MP3 bytes through libmpg123 alone: fed whole, read in 1/8 s
// pieces, 16-bit output without gapless trimming, as the converter decodes.
void BM_PlainMpg123(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Mp3Bytes();
    if (bytes.empty()) {
        state.SkipWithError("encoder tools missing");
        return;
    }
    mpg123_init();
    std::vector<uint8_t> out(44100 / 8 * 4);
    for (auto _ : state) {
        mpg123_handle* handle = mpg123_new(nullptr, nullptr);
        mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
        mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
        mpg123_format_none(handle);
        mpg123_format(handle, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
        mpg123_open_feed(handle);
        mpg123_feed(handle, bytes.data(), bytes.size());
        size_t done = 0;
        for (;;) {
            const int result = mpg123_read(handle, out.data(), out.size(), &done);
            benchmark::DoNotOptimize(out.data());
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
        }
        mpg123_delete(handle);
    }
}
void BM_ConvertOpus(benchmark::State& state) { ConverterRun(state, OpusBytes()); }

// A plain seekable memory reader for the library's own read loop.
struct BenchMemory {
    const std::vector<uint8_t>* Bytes;
    size_t Position;
};
size_t BenchRead(void* buffer, size_t size, size_t count, void* source) {
    auto* m = static_cast<BenchMemory*>(source);
    size_t bytes = size * count;
    if (bytes > m->Bytes->size() - m->Position) bytes = m->Bytes->size() - m->Position;
    std::memcpy(buffer, m->Bytes->data() + m->Position, bytes);
    m->Position += bytes;
    return size != 0 ? bytes / size : 0;
}
int BenchSeek(void* source, ogg_int64_t offset, int origin) {
    auto* m = static_cast<BenchMemory*>(source);
    const int64_t base = origin == 1 ? int64_t(m->Position) : origin == 2 ? int64_t(m->Bytes->size()) : 0;
    m->Position = size_t(base + offset);
    return 0;
}
long BenchTell(void* source) { return long(static_cast<BenchMemory*>(source)->Position); }

void BM_PlainOvRead(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = VorbisBytes();
    std::vector<char> out(4096);
    for (auto _ : state) {
        OggVorbis_File file;
        BenchMemory memory{&bytes, 0};
        ov_open_callbacks(&memory, &file, nullptr, 0, ov_callbacks{BenchRead, BenchSeek, nullptr, BenchTell});
        int link = 0;
        while (ov_read(&file, out.data(), int(out.size()), 0, 2, 1, &link) > 0) benchmark::DoNotOptimize(out.data());
        ov_clear(&file);
    }
}

void BM_PlainOpRead(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = OpusBytes();
    std::vector<opus_int16> out(2048);
    for (auto _ : state) {
        OggOpusFile* file = op_open_memory(bytes.data(), bytes.size(), nullptr);
        while (op_read(file, out.data(), int(out.size()), nullptr) > 0) benchmark::DoNotOptimize(out.data());
        op_free(file);
    }
}

BENCHMARK(BM_ConvertVorbis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainOvRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertMp3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMpg123)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertMp3LoopBack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetupMp3)->Args({0, 1})->Args({1, 1})->Args({1, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertOpus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainOpRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
