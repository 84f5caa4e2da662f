// The game's sound manager: one frame's UpdateSounds with a BGM change
// fading (the old BGM out, the new one in), a BGS and 32 sound effects in
// the queue (16 playing, 16 waiting); and starting a three-minute Ogg
// Vorbis BGM from its database entry (reading the file, the load settings,
// the loop tags, the stream's set-up and its first mixed block), against
// SDL2_mixer's Mix_LoadMUS and Mix_PlayMusic of the same file up to its
// first mixed block, in the same run.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TvChar.h"
#include "TvFile.h"
#include "TvSound.h"
#include "data/BasicInfo.h"
#include "game/message/sound/SoundDatabase.h"
#include "data/Database.h"
#include "message/sound/SoundManager.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "common/GameFolders.h"
#include "startup/GameIni.h"

using namespace Tovix;

namespace {

constexpr int32_t ENTRIES = 14;
constexpr int MIX_BLOCK = 441;
constexpr int32_t LONG_FADE = 1000000000;
// The program's folder of the runs, below the build folder: a file open of the
// library looks for archives along every folder of the path and lists the
// folders where none is, so a crowded folder such as /tmp above the game
// would be measured instead of the sound manager.
const std::filesystem::path BENCH_FOLDER = TOVIX_BENCH_SOUND_DIR;

void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// A mono 16-bit tone of `seconds`.
void WriteWave(const std::filesystem::path& path, double seconds) {
    const uint32_t frames = uint32_t(seconds * 44100);
    std::vector<uint8_t> file;
    for (const char c : std::string("RIFF")) file.push_back(uint8_t(c));
    Put32(file, 36 + frames * 2);
    for (const char c : std::string("WAVEfmt ")) file.push_back(uint8_t(c));
    Put32(file, 16);
    Put16(file, 1);
    Put16(file, 1);
    Put32(file, 44100);
    Put32(file, 88200);
    Put16(file, 2);
    Put16(file, 16);
    for (const char c : std::string("data")) file.push_back(uint8_t(c));
    Put32(file, frames * 2);
    for (uint32_t f = 0; f < frames; ++f) Put16(file, uint16_t(int16_t((f % 100) * 300 - 15000)));
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// Three minutes of a stereo chord with the loop tags, made by the reference
// encoder once.
bool MakeLongBgm(const std::filesystem::path& path) {
    if (std::filesystem::exists(path)) return true;
    std::filesystem::create_directories(path.parent_path());
    const std::string wave = (BENCH_FOLDER / "long.wav").string();
    const std::string make = "sox -n -r 44100 -c 2 -b 16 " + wave + " synth 180 sine 220 sine 330 >/dev/null 2>&1 && " +
                             "oggenc -Q -q 4 -c LOOPSTART=441000 -c LOOPLENGTH=6615000 -o " + path.string() + " " + wave +
                             " >/dev/null 2>&1";
    const bool made = std::system(make.c_str()) == 0;
    std::filesystem::remove(wave);
    return made;
}

void SetEntry(int32_t category, int32_t entry, const std::string& file, int32_t volume) {
    Game_DatabaseData& data = SystemDatabase.tables[size_t(category + 1)].entries[size_t(entry)];
    data.texts = {file};
    data.ints = {volume, 0, 0};
}

// The game's side around the sound manager: the data folder, the system
// database, the state records, the sound engine on its memory output.
struct SoundManagerWorld {
    SoundManagerWorld() {
        Base_SetCharCodeFormat(CHAR_CODE_UTF8);
        std::filesystem::create_directories(BENCH_FOLDER / "Data");
        std::filesystem::current_path(BENCH_FOLDER);
        GameFolder = "Data/";
        DataFolder = BENCH_FOLDER.string() + "/Data/";
        MakeSoundDatabase(ENTRIES);
        BasicInfo.Shorts.assign(size_t(BASIC_SHORT_DATA_VERSION) + 1, 0);
        BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = 230;
        SEandBGM = 3;
        SoundMemoryOutput_SetFormat(nullptr);
        SoundSystem_SelectOutput(&SoundMemoryOutputTable);
        SoundSystem_Initialize();
        InitSoundManager(SoundManager);
        SizeSoundTables(SoundManager);
    }
    ~SoundManagerWorld() {
        ResetSoundManager(SoundManager);
        SoundSystem_Terminate();
        SoundSystem_SelectOutput(nullptr);
        File_Terminate();
    }
};

void BM_UpdateSoundsBusyFrame(benchmark::State& state) {
    SoundManagerWorld world;
    WriteWave(BENCH_FOLDER / "Data/BGM/a.wav", 4.0);
    WriteWave(BENCH_FOLDER / "Data/BGM/b.wav", 4.0);
    WriteWave(BENCH_FOLDER / "Data/BGS/w.wav", 2.0);
    WriteWave(BENCH_FOLDER / "Data/SE/long.wav", 60.0);
    SetEntry(0, 0, "BGM/a.wav", 0);
    SetEntry(0, 1, "BGM/b.wav", 0);
    SetEntry(1, 0, "BGS/w.wav", 70);
    SetEntry(2, 0, "SE/long.wav", 80);
    PlayOrStopSound(SoundManager, SOUND_KIND_BGM, 0, 0, 0, -1);
    PlayOrStopSound(SoundManager, SOUND_KIND_BGS, 0, 0, 0, -1);
    for (int i = 0; i < 3; ++i) UpdateSounds(SoundManager);
    // The BGM changes over a fade that outlasts the run.
    PlayOrStopSound(SoundManager, SOUND_KIND_BGM, 1, LONG_FADE, 0, -1);
    for (int i = 0; i < 16; ++i) PlayOrStopSound(SoundManager, SOUND_KIND_SE, 0, 0, 0, i + 1);
    for (int i = 0; i < 16; ++i) PlayOrStopSound(SoundManager, SOUND_KIND_SE, 0, LONG_FADE, 0, i + 1);
    UpdateSounds(SoundManager);
    for (auto _ : state) UpdateSounds(SoundManager);
    if (SoundManager.SeQueueHandles.size() != 32 || SoundManager.FadingBgmHandle == 0) {
        state.SkipWithError("the queue or the fade ended during the run");
    }
}
BENCHMARK(BM_UpdateSoundsBusyFrame);

void BM_StartLongOggBgmFromItsEntry(benchmark::State& state) {
    const std::filesystem::path bgm = BENCH_FOLDER / "Data/BGM/long.ogg";
    if (!MakeLongBgm(bgm)) {
        state.SkipWithError("sox or oggenc missing");
        return;
    }
    SoundManagerWorld world;
    SetEntry(0, 0, "BGM/long.ogg", 0);
    bool tagged = true;
    for (auto _ : state) {
        PlayOrStopSound(SoundManager, SOUND_KIND_BGM, 0, 0, 0, -1);
        SoundMemoryOutput_Render(MIX_BLOCK);
        state.PauseTiming();
        tagged = tagged && SoundManager.LoopEndSamples[SoundManager.BgmHandle] == 441000 + 6615000;
        // Stopped at once, the entry's sound is deleted: the next start
        // reads the file again.
        PlayOrStopSound(SoundManager, SOUND_KIND_BGM, -1, 0, 0, -1);
        UpdateSounds(SoundManager);
        UpdateSounds(SoundManager);
        SoundMemoryOutput_Clear();
        state.ResumeTiming();
    }
    if (!tagged) state.SkipWithError("the loop tags were not read");
}
BENCHMARK(BM_StartLongOggBgmFromItsEntry)->Unit(benchmark::kMillisecond);

// ---- SDL2_mixer peer ------------------------------------------------------------

SDL_sem* SdlBlockMixed = nullptr;
void SdlNoteMusicBlock(void*, Uint8*, int) { SDL_SemPost(SdlBlockMixed); }

void BM_Sdl2MixerLoadAndPlayMusic(benchmark::State& state) {
    const std::filesystem::path bgm = BENCH_FOLDER / "Data/BGM/long.ogg";
    if (!MakeLongBgm(bgm)) {
        state.SkipWithError("sox or oggenc missing");
        return;
    }
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    SDL_SetMainReady();
    SDL_LogSetOutputFunction([](void*, int, SDL_LogPriority, const char*) {}, nullptr);
    if (SDL_Init(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(44100, AUDIO_S16SYS, 2, MIX_BLOCK) != 0) {
        state.SkipWithError(SDL_GetError());
        SDL_Quit();
        return;
    }
    Mix_Init(MIX_INIT_OGG);
    SdlBlockMixed = SDL_CreateSemaphore(0);
    for (auto _ : state) {
        Mix_Music* music = Mix_LoadMUS(bgm.c_str());
        if (music == nullptr) {
            state.SkipWithError(Mix_GetError());
            break;
        }
        Mix_PlayMusic(music, -1);
        // The first block mixed with the music in it.
        Mix_SetPostMix(SdlNoteMusicBlock, nullptr);
        SDL_SemWait(SdlBlockMixed);
        state.PauseTiming();
        Mix_SetPostMix(nullptr, nullptr);
        Mix_HaltMusic();
        Mix_FreeMusic(music);
        while (SDL_SemTryWait(SdlBlockMixed) == 0) {
        }
        state.ResumeTiming();
    }
    SDL_DestroySemaphore(SdlBlockMixed);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_Quit();
}
BENCHMARK(BM_Sdl2MixerLoadAndPlayMusic)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
