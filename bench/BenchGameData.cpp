// Loading a large game's data — 200 maps of 200 x 200 cells with 100 events,
// 5,000 common events and a database of 100 types x 1,000 entries — through
// the player's readers, next to copying the same bytes and, for the files on
// disk, next to reading the same files whole in the same run.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "BenchHeapHeld.h"
#include "GameDataWriter.h"
#include "TvChar.h"
#include "data/CommonEvent.h"
#include "data/DataFile.h"
#include "data/DatabaseFile.h"
#include "data/GameFailureHooks.h"
#include "data/MapFile.h"
#include "common/GameFolders.h"
#include "TvFile.h"

using namespace GameDataWriter;

namespace {

Game_EventPage SamplePage() {
    Game_EventPage page;
    page.GraphicFile = "CharaChip/villager.png";
    Game_EventCommand message;
    message.Arguments = {101, 0, 0};
    message.Texts = {"Hello, traveller. The road north is closed."};
    Game_EventCommand branch;
    branch.Arguments = {111, 1, 2000000, 5, 0};
    branch.Indent = 1;
    page.Commands = {message, branch, message, Game_EventCommand()};
    return page;
}

// Map `number` of the game: its cells and event positions differ per map.
std::vector<uint8_t> BuildMap(int32_t number) {
    Game_MapData map;
    map.Header.Width = 200;
    map.Header.Height = 200;
    ResizeMapLayers(&map);
    for (auto& layer : map.Layers)
        for (auto& column : layer)
            for (size_t y = 0; y < column.size(); ++y) column[y] = int32_t(y * 7) + number;
    for (int32_t i = 0; i < 100; ++i) {
        Game_MapEventData event;
        event.Id = i;
        event.Name = "event";
        event.X = (i + number) % 200;
        event.Pages = {SamplePage(), SamplePage()};
        map.Events.push_back(event);
    }
    return WriteMap(map, FileOptions());
}

const std::vector<uint8_t>& MapFile() {
    static const std::vector<uint8_t> file = BuildMap(0);
    return file;
}

constexpr int32_t GAME_MAP_COUNT = 200;

const std::vector<std::vector<uint8_t>>& GameMapFiles() {
    static const std::vector<std::vector<uint8_t>> files = [] {
        std::vector<std::vector<uint8_t>> built;
        built.reserve(GAME_MAP_COUNT);
        for (int32_t number = 0; number < GAME_MAP_COUNT; ++number) built.push_back(BuildMap(number));
        return built;
    }();
    return files;
}

int64_t TotalBytes(const std::vector<std::vector<uint8_t>>& files) {
    int64_t total = 0;
    for (const std::vector<uint8_t>& file : files) total += int64_t(file.size());
    return total;
}

const std::vector<uint8_t>& CommonEventFile() {
    static const std::vector<uint8_t> file = [] {
        Game_CommonEventRecord record;
        record.Name = "common";
        record.Commands = SamplePage().Commands;
        return WriteCommonEventFile(std::vector<Game_CommonEventRecord>(5000, record), FileOptions());
    }();
    return file;
}

// The database's tables and types: 100 of each, 1,000 entries a type.
const Game_Database& SampleDatabase() {
    static const Game_Database database = [] {
        Game_Database built;
        Game_DatabaseTable table;
        table.fieldCodes = {2000, 1000, 1001, 1002, 1003, 2001};
        table.entries.assign(1000, Game_DatabaseData());
        for (Game_DatabaseData& entry : table.entries) {
            entry.ints = {1, 2, 3, 4};
            entry.texts = {"Potion", "Restores 50 HP."};
        }
        built.tables.assign(100, table);
        Game_DatabaseType type;
        type.name = "Items";
        type.fieldNames = {"Name", "Price", "Power", "Weight", "Kind", "Description"};
        type.dataNames.assign(1000, "Potion");
        type.fieldTexts.assign(type.fieldNames.size(), "");
        type.fieldTextLists.assign(type.fieldNames.size(), {});
        type.fieldNumberLists.assign(type.fieldNames.size(), {});
        type.fieldDefaults.assign(type.fieldNames.size(), 0);
        built.types.assign(100, type);
        return built;
    }();
    return database;
}

const std::vector<uint8_t>& DatabaseDat() {
    static const std::vector<uint8_t> file = WriteDatabaseDat(SampleDatabase(), FileOptions());
    return file;
}

const std::vector<uint8_t>& DatabaseProject() {
    static const std::vector<uint8_t> file = WriteDatabaseProject(SampleDatabase(), FileOptions());
    return file;
}

void Quiet(const char*, const char*, const char*) {}
void QuietBox(const char*, const char*) {}

// Rounds that load records free the previous round's with the clock
// stopped. glibc would give the freed top of its heap back to the system,
// and map blocks over its threshold afresh, so the next round would fault
// every page in again (about 15 µs a page on these machines). A game
// loading its data once pays that once; here it came back every round, or
// not, with how the heap's last blocks happened to lie. Freed memory is kept
// for the program's length, for every side alike, from before any benchmark
// runs, whichever are chosen.
bool KeepFreedMemory() {
    constexpr int LARGEST_MMAP_THRESHOLD = 32 << 20;
    const bool kept = mallopt(M_TRIM_THRESHOLD, INT32_MAX) == 1 && mallopt(M_MMAP_THRESHOLD, LARGEST_MMAP_THRESHOLD) == 1;
    if (!kept) std::fprintf(stderr, "freed memory is not kept: figures include faulting it in again\n");
    return kept;
}
[[maybe_unused]] const bool FREED_MEMORY_KEPT = KeepFreedMemory();

void Prepare() {
    Tovix::Base_SetCharCodeFormat(Tovix::CHAR_CODE_UTF8);
    FailureHooks.ShowErrorWindow = Quiet;
    FailureHooks.ShowMessageBox = QuietBox;
}

void CopyBytes(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_MapRead(benchmark::State& state) {
    Prepare();
    const std::vector<uint8_t>& file = MapFile();
    Game_MapData map;
    for (auto _ : state) benchmark::DoNotOptimize(ReadMapBytes(&map, "Map.mps", file.data(), file.size(), "Map.mps"));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
void BM_MapCopy(benchmark::State& state) { CopyBytes(state, MapFile()); }

// All 200 maps of the game, each read once per iteration.
void BM_GameMapsRead(benchmark::State& state) {
    Prepare();
    const std::vector<std::vector<uint8_t>>& files = GameMapFiles();
    Game_MapData map;
    for (auto _ : state) {
        for (const std::vector<uint8_t>& file : files) {
            benchmark::DoNotOptimize(ReadMapBytes(&map, "Map.mps", file.data(), file.size(), "Map.mps"));
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * TotalBytes(files));
}

void BM_GameMapsCopy(benchmark::State& state) {
    const std::vector<std::vector<uint8_t>>& files = GameMapFiles();
    std::vector<uint8_t> copy(files.front().size());
    for (auto _ : state) {
        for (const std::vector<uint8_t>& file : files) {
            copy.resize(file.size());
            std::memcpy(copy.data(), file.data(), file.size());
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * TotalBytes(files));
}

// The same files on disk: each reader (which reads its files itself) next to
// reading the files' bytes through the file layer, as any program would. The
// folder is below the build folder, as a game's is below a settled folder.
const std::string& BenchFolder() {
    static const std::string folder = [] {
        const std::string path = std::string(TOVIX_BENCH_GAMEDATA_DIR) + "/";
        std::filesystem::create_directories(path);
        WriteFile(path + "Map.mps", MapFile());
        WriteFile(path + "CommonEvent.dat", CommonEventFile());
        WriteFile(path + "DataBase.dat", DatabaseDat());
        WriteFile(path + "DataBase.project", DatabaseProject());
        return path;
    }();
    return folder;
}

// Opens, reads whole and closes each file, into a buffer made once.
void PlainReadFiles(benchmark::State& state, const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    std::vector<int64_t> sizes;
    int64_t total = 0;
    for (const std::string& name : names) {
        paths.push_back(BenchFolder() + name);
        sizes.push_back(int64_t(std::filesystem::file_size(paths.back())));
        total += sizes.back();
    }
    std::vector<uint8_t> bytes(size_t(*std::max_element(sizes.begin(), sizes.end())));
    for (auto _ : state) {
        for (size_t i = 0; i < paths.size(); ++i) {
            const Tovix::HANDLE_ID handle = Tovix::File_OpenRead(paths[i].c_str(), 0);
            benchmark::DoNotOptimize(Tovix::File_Read(bytes.data(), sizes[i], handle));
            Tovix::File_Close(handle);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * total);
}

// The data files' unscrambling alone (three seeds, the byte sum taken in
// the same walk), over a map file's body, next to copying the same bytes.
void BM_MapBodyUnscramble(benchmark::State& state) {
    std::vector<uint8_t> body = MapFile();
    const uint8_t seeds[3] = {7, 131, 200};
    for (auto _ : state) {
        benchmark::DoNotOptimize(UnscrambleDataFileSummed(body.data(), 0, int32_t(body.size()), seeds));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}
// The same by one way of the processor's: 0 a byte at a time, 1 with
// 256-bit registers, 2 with 512-bit ones.
void BM_MapBodyUnscrambleBy(benchmark::State& state) {
    const Game_ScramblePath path = Game_ScramblePath(state.range(0));
    if (path > WidestScramblePath()) {
        state.SkipWithError("this processor cannot take that way");
        return;
    }
    ScramblePathLimit = path;
    BM_MapBodyUnscramble(state);
    ScramblePathLimit = Game_ScramblePath::Wide512;
}

void BM_MapFileRead(benchmark::State& state) {
    Prepare();
    DataFolder = BenchFolder();
    Game_MapData map;
    if (!ReadMapFile(&map, "Map.mps")) state.SkipWithError("the map file cannot be read");
    for (auto _ : state) benchmark::DoNotOptimize(ReadMapFile(&map, "Map.mps"));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(MapFile().size()));
}
void BM_MapFilePlainRead(benchmark::State& state) { PlainReadFiles(state, {"Map.mps"}); }

void BM_CommonEventRead(benchmark::State& state) {
    Prepare();
    const std::vector<uint8_t>& file = CommonEventFile();
    for (auto _ : state) benchmark::DoNotOptimize(ReadCommonEventBytes(file.data(), file.size(), "CommonEvent.dat"));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
void BM_CommonEventCopy(benchmark::State& state) { CopyBytes(state, CommonEventFile()); }

void BM_CommonEventFileRead(benchmark::State& state) {
    Prepare();
    GameFolder = BenchFolder();
    if (ReadCommonEventFile("CommonEvent.dat") != 1) state.SkipWithError("the common events cannot be read");
    for (auto _ : state) benchmark::DoNotOptimize(ReadCommonEventFile("CommonEvent.dat"));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(CommonEventFile().size()));
}
void BM_CommonEventFilePlainRead(benchmark::State& state) { PlainReadFiles(state, {"CommonEvent.dat"}); }

// As a game starts: into a new list of one record, which the reader grows.
// A game reads its list once; the previous round's list is released with
// the clock stopped.
void BM_CommonEventFileReadNewList(benchmark::State& state) {
    Prepare();
    GameFolder = BenchFolder();
    for (auto _ : state) {
        state.PauseTiming();
        CommonEventList.assign(1, Game_CommonEventRecord());
        state.ResumeTiming();
        benchmark::DoNotOptimize(ReadCommonEventFile("CommonEvent.dat"));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(CommonEventFile().size()));
}

int64_t DatabaseBytes() { return int64_t(DatabaseDat().size() + DatabaseProject().size()); }

void BM_DatabaseRead(benchmark::State& state) {
    Prepare();
    const std::vector<uint8_t>& dat = DatabaseDat();
    const std::vector<uint8_t>& project = DatabaseProject();
    // Each round into a new database, the previous one released with the
    // clock stopped: a game loads its databases once.
    Game_Database database;
    for (auto _ : state) {
        state.PauseTiming();
        database = Game_Database();
        state.ResumeTiming();
        benchmark::DoNotOptimize(LoadDatabaseBytes(&database, "DataBase", dat.data(), dat.size(), project.data(), project.size()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * DatabaseBytes());
}
void BM_DatabaseCopy(benchmark::State& state) {
    const std::vector<uint8_t>& dat = DatabaseDat();
    const std::vector<uint8_t>& project = DatabaseProject();
    std::vector<uint8_t> copy(dat.size() + project.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), dat.data(), dat.size());
        std::memcpy(copy.data() + dat.size(), project.data(), project.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * DatabaseBytes());
}

void BM_DatabaseFileRead(benchmark::State& state) {
    Prepare();
    GameFolder = BenchFolder();
    Game_Database loaded;
    if (LoadDatabaseFiles(&loaded, "DataBase") != 1) state.SkipWithError("the database cannot be read");
    Game_Database database;
    for (auto _ : state) {
        state.PauseTiming();
        database = Game_Database();
        state.ResumeTiming();
        benchmark::DoNotOptimize(LoadDatabaseFiles(&database, "DataBase"));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * DatabaseBytes());
}
void BM_DatabaseFilePlainRead(benchmark::State& state) { PlainReadFiles(state, {"DataBase.dat", "DataBase.project"}); }

// The whole game as a player loads it: 200 map files, the common events and
// three databases, next to reading every one of those files whole.
const char* const GAME_DATABASE_STEMS[] = {"DataBase", "CDataBase", "SysDataBase"};

std::string GameMapName(int32_t number) { return "Game/Map" + std::to_string(number) + ".mps"; }

const std::vector<std::string>& GameFileNames() {
    static const std::vector<std::string> names = [] {
        const std::string folder = BenchFolder();
        std::filesystem::create_directories(folder + "Game");
        std::vector<std::string> written;
        for (int32_t number = 0; number < GAME_MAP_COUNT; ++number) {
            written.push_back(GameMapName(number));
            WriteFile(folder + written.back(), GameMapFiles()[size_t(number)]);
        }
        written.push_back("Game/CommonEvent.dat");
        WriteFile(folder + written.back(), CommonEventFile());
        for (const char* stem : GAME_DATABASE_STEMS) {
            written.push_back("Game/" + std::string(stem) + ".dat");
            WriteFile(folder + written.back(), DatabaseDat());
            written.push_back("Game/" + std::string(stem) + ".project");
            WriteFile(folder + written.back(), DatabaseProject());
        }
        return written;
    }();
    return names;
}

// What a whole load fills: the map record each map is read over in turn,
// the common-event list and the three databases.
struct GameRecords {
    Game_MapData Map;
    Game_Database Databases[std::size(GAME_DATABASE_STEMS)];
};

// New records for the next load, the previous load's released: a game
// loads its common events and databases once, so their release is no part
// of a load, and the benchmark makes them with its clock stopped.
void RenewGameRecords(GameRecords* records) {
    *records = GameRecords();
    CommonEventList.assign(1, Game_CommonEventRecord());
}

bool LoadWholeGame(GameRecords* records) {
    bool loaded = true;
    for (int32_t number = 0; number < GAME_MAP_COUNT; ++number) loaded &= ReadMapFile(&records->Map, GameMapName(number));
    loaded &= ReadCommonEventFile("Game/CommonEvent.dat") == 1;
    for (size_t i = 0; i < std::size(GAME_DATABASE_STEMS); ++i) {
        loaded &= LoadDatabaseFiles(&records->Databases[i], "Game/" + std::string(GAME_DATABASE_STEMS[i])) == 1;
    }
    return loaded;
}

int64_t GameFileBytes() {
    int64_t total = 0;
    for (const std::string& name : GameFileNames()) total += int64_t(std::filesystem::file_size(BenchFolder() + name));
    return total;
}

void BM_GameLoad(benchmark::State& state) {
    Prepare();
    GameFileNames();
    DataFolder = BenchFolder();
    GameFolder = BenchFolder();
    GameRecords records;
    RenewGameRecords(&records);
    if (!LoadWholeGame(&records)) state.SkipWithError("the game cannot be loaded");
    for (auto _ : state) {
        state.PauseTiming();
        RenewGameRecords(&records);
        state.ResumeTiming();
        benchmark::DoNotOptimize(LoadWholeGame(&records));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * GameFileBytes());
}
void BM_GamePlainRead(benchmark::State& state) { PlainReadFiles(state, GameFileNames()); }

// The same two with a block held in each heap, as in a running game.
void BM_GameLoadHeld(benchmark::State& state) {
    HeldHeapBlocks held;
    BM_GameLoad(state);
}
void BM_GamePlainReadHeld(benchmark::State& state) {
    HeldHeapBlocks held;
    BM_GamePlainRead(state);
}

// The least any reader of the format takes for the same files: each file
// read whole by the data-file cursor as the loaders read it, a scrambled
// body unscrambled with its byte sum taken in the same walk and checked as a
// reader that read to the end checks it, without a record built. A load's
// own work is what it takes beyond this.
Game_DataFileKind GameFileKind(const std::string& name) {
    if (name.ends_with(".mps")) return DATA_FILE_MAP;
    if (name.ends_with("CommonEvent.dat")) return DATA_FILE_COMMON_EVENT;
    return DATA_FILE_DATABASE;
}

bool UnscrambledRead(const std::string& name) {
    Game_DataFileCursor& cursor = DataFileCursor;
    if (!cursor.Load((BenchFolder() + name).c_str())) return false;
    // A database's descriptions (".project") have no header to unscramble.
    bool read = name.ends_with(".project") || cursor.ReadHeader(GameFileKind(name));
    if (!name.ends_with(".project")) {
        cursor.Position = cursor.Size();
        read = read && cursor.VerifyChecksum(name.c_str());
    }
    cursor.Release();
    return read;
}

void BM_GameUnscrambledRead(benchmark::State& state) {
    const std::vector<std::string>& names = GameFileNames();
    for (auto _ : state) {
        for (const std::string& name : names) {
            if (!UnscrambledRead(name)) state.SkipWithError("a file cannot be read");
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * GameFileBytes());
}

void BM_GamePosixRead(benchmark::State& state) {
    std::vector<std::string> paths;
    size_t largest = 0;
    for (const std::string& name : GameFileNames()) {
        paths.push_back(BenchFolder() + name);
        largest = std::max(largest, size_t(std::filesystem::file_size(paths.back())));
    }
    PosixReadFiles(state, paths, largest, GameFileBytes());
}

}  // namespace

BENCHMARK(BM_MapRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameMapsRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameMapsCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapBodyUnscramble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapBodyUnscrambleBy)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapFileRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapFilePlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommonEventRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommonEventCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommonEventFileRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommonEventFilePlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommonEventFileReadNewList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatabaseRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatabaseCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatabaseFileRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatabaseFilePlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GamePlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameLoadHeld)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GamePlainReadHeld)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameUnscrambledRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GamePosixRead)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
