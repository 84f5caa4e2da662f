// Saving and loading a large game — 10,000 variables in each of the ten
// banks, 10,000 map and 10,000 common-event self variables, 1,000 string
// variables, 100 pictures, a 200 x 200 map with 1,000 events — through the
// save manager, next to a plain write and read of the same file's bytes in
// the same run. Both writes put the bytes in a temporary file, flush it to
// the disk and rename it over the old one, as a save must; both reads read
// the whole file through the library's file layer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "BenchHeapHeld.h"
#include "GameDataWriter.h"
#include "TvChar.h"
#include "TvFile.h"
#include "data/BasicInfo.h"
#include "data/DataFile.h"
#include "data/DatabaseSave.h"
#include "data/GameFailureHooks.h"
#include "data/SaveBuffer.h"
#include "data/SaveFile.h"
#include "data/SaveManager.h"
#include "common/GameFolders.h"
#include "common/GameText.h"

namespace {

constexpr int32_t BANK_VARIABLES = 10000;
constexpr int32_t STRING_VARIABLES = 1000;
constexpr int32_t PICTURES = 100;
constexpr int32_t MAP_SIDE = 200;
constexpr int32_t MAP_EVENTS = 1000;
constexpr int32_t SAVE_SLOT = 1;

void Quiet(const char*, const char*, const char*) {}

// The running game's records filled once; the save folder below a program
// folder in the build folder.
void PrepareLargeGame() {
    static const bool prepared = [] {
        Tovix::Base_SetCharCodeFormat(Tovix::CHAR_CODE_UTF8);
        FailureHooks.ShowErrorWindow = Quiet;
        const std::filesystem::path folder = TOVIX_BENCH_SAVE_DIR;
        std::filesystem::create_directories(folder / "BasicData");
        ProgramFolder = folder.generic_string() + "/";
        GameFolder = ProgramFolder;
        BasicInfo.Texts = {"Large Game"};
        Game_Database described;
        described.types.resize(10);
        GameDataWriter::WriteFile((folder / "BasicData/CDataBase.project").string(),
                                  GameDataWriter::WriteDatabaseProject(described, GameDataWriter::FileOptions(), 0xC1));
        Game_ActiveMap& map = ActiveMap;
        map.MapId = 1;
        map.MapData.Header.Width = MAP_SIDE;
        map.MapData.Header.Height = MAP_SIDE;
        ResizeMapLayers(&map.MapData);
        for (auto& layer : map.MapData.Layers)
            for (auto& column : layer)
                for (size_t y = 0; y < column.size(); ++y) column[y] = int32_t(y % 64);
        map.Events.resize(MAP_EVENTS);
        for (int32_t i = 0; i < MAP_EVENTS; ++i) {
            map.Events[size_t(i)].Id = i;
            map.Events[size_t(i)].GraphicName = "CharaChip/villager.png";
        }
        InitSystemState(SystemState);
        VariableStore.SystemState = &SystemState;
        VariableStore.VariableBanks.assign(10, std::vector<int32_t>(BANK_VARIABLES, 7));
        VariableStore.StringVariables.assign(STRING_VARIABLES, "a string variable of the game");
        VariableStore.MapSelfVariables.assign(10, std::vector<std::vector<int32_t>>(100, std::vector<int32_t>(10, 3)));
        VariableStore.CommonSelfIntegers.assign(100, std::vector<int32_t>(100, 5));
        VariableStore.CommonSelfStrings.assign(100, std::vector<std::string>(5, "self"));
        PictureList.slots.resize(PICTURES);
        for (int32_t i = 0; i < PICTURES; ++i) {
            PictureList.slots[size_t(i)].pictureId = i;
            PictureList.slots[size_t(i)].sourceName = "Picture/sun.png";
        }
        Game_DatabaseTable table;
        table.fieldCodes = {2000, 1000, 1001};
        table.entries.assign(100, Game_DatabaseData{{1, 2}, {"entry"}});
        ChangeableDatabase.tables.assign(10, table);
        return SaveGame(SAVE_SLOT, SAVE_FILE_DEFAULT_PREFIX);
    }();
    if (!prepared) std::abort();
}

std::string SavePath() { return SaveFilePath(SAVE_SLOT, SAVE_FILE_DEFAULT_PREFIX); }

std::vector<uint8_t> SaveBytes() {
    std::vector<uint8_t> bytes;
    const Tovix::HANDLE_ID file = Tovix::File_OpenRead(SavePath().c_str(), 0);
    const int64_t size = Tovix::File_GetSize(SavePath().c_str());
    bytes.resize(size_t(size));
    Tovix::File_Read(bytes.data(), size, file);
    Tovix::File_Close(file);
    return bytes;
}

void BM_SaveWrite(benchmark::State& state) {
    PrepareLargeGame();
    for (auto _ : state) benchmark::DoNotOptimize(SaveGame(SAVE_SLOT, SAVE_FILE_DEFAULT_PREFIX));
    state.counters["file bytes"] = double(SaveBytes().size());
}

void BM_SavePlainWrite(benchmark::State& state) {
    PrepareLargeGame();
    const std::vector<uint8_t> bytes = SaveBytes();
    const std::string path = ProgramFolder + "Save/Plain.sav";
    for (auto _ : state) {
        benchmark::DoNotOptimize(Tovix::File_WriteWholeReplacing(Utf8ToWide(path.c_str()), bytes.data(), bytes.size()));
    }
    state.counters["file bytes"] = double(bytes.size());
}

// The file read into the cache: the cache is emptied first (not timed).
void BM_SaveRead(benchmark::State& state) {
    PrepareLargeGame();
    for (auto _ : state) {
        state.PauseTiming();
        SaveManager = Game_SaveManager();
        state.ResumeTiming();
        if (!LoadSaveFile(SAVE_SLOT, false, false, SAVE_FILE_DEFAULT_PREFIX)) std::abort();
    }
}

// The file read whole as a load reads it: opened, sized through the open
// file and read into storage a read fills, with nothing else done.
void BM_SavePlainRead(benchmark::State& state) {
    PrepareLargeGame();
    const std::string path = SavePath();
    for (auto _ : state) {
        Game_FileBytes bytes;
        if (!ReadWholeGameFile(path.c_str(), &bytes)) std::abort();
        benchmark::DoNotOptimize(bytes.data());
    }
}

// The reads again with a block held in each heap, as in a running game, and
// the system's own read of the file.
void BM_SaveReadHeld(benchmark::State& state) {
    HeldHeapBlocks held;
    BM_SaveRead(state);
}
void BM_SavePlainReadHeld(benchmark::State& state) {
    HeldHeapBlocks held;
    BM_SavePlainRead(state);
}
// The least any reader of the format takes: the file read whole as a load
// reads it, its body unscrambled (the byte sum taken in the same walk) and
// its header and title read, without a record built. A load's own work is
// what it takes beyond this. With `descriptions`, the changeable database's
// descriptions are read again from their file as well, as every save read
// reads them: the least a load of this game's save takes.
void UnscrambledReads(benchmark::State& state, bool descriptions) {
    PrepareLargeGame();
    const std::string path = SavePath();
    Game_SaveBuffer save;
    for (auto _ : state) {
        Game_FileBytes bytes;
        if (!ReadWholeGameFile(path.c_str(), &bytes)) std::abort();
        if (descriptions && !HoldSavedDatabaseDescriptions()) std::abort();
        Game_SaveFileReader reader(save, std::span<uint8_t>(bytes.data(), bytes.size()));
        if (reader.Open(nullptr) != Game_SaveReadResult::Read) std::abort();
        benchmark::DoNotOptimize(bytes.data());
        if (descriptions) ReleaseSavedDatabaseDescriptions();
    }
}
void BM_SaveUnscrambledRead(benchmark::State& state) { UnscrambledReads(state, false); }
void BM_SaveUnscrambledReadWithDescriptions(benchmark::State& state) { UnscrambledReads(state, true); }
void BM_SavePosixRead(benchmark::State& state) {
    PrepareLargeGame();
    const std::string path = SavePath();
    const size_t bytes = size_t(std::filesystem::file_size(path));
    PosixReadFiles(state, {path}, bytes, int64_t(bytes));
}

BENCHMARK(BM_SaveWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveReadHeld)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePlainReadHeld)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveUnscrambledRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveUnscrambledReadWithDescriptions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePosixRead)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
