// Reading a 64 MiB member (plain, scrambled, LZ, Huffman) through the archive
// reader, next to reading the same bytes from a plain file in the same run,
// and the two decoders on their own.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "ArchiveWriter.h"
#include "TvArchive.h"
#include "TvChar.h"
#include "TvFile.h"

using namespace Tovix;
using namespace TovixTools;

namespace {

constexpr size_t MEMBER_BYTES = size_t(64) << 20;

// Text-like data: packs to roughly a third.
const std::string& MemberData() {
    // Built once per process and shared by all benchmarks here. The fixed seed gives the same
    // bytes in each run, which keeps results comparable between runs.
    static const std::string data = [] {
        std::mt19937 random(7);
        const char* words[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ", "lazy ", "dogs\r\n"};
        std::string s;
        // The loop can overshoot by at most 6 bytes, as a round adds no more than a six-byte word
        // and one digit, so 16 spare bytes avoid a reallocation.
        s.reserve(MEMBER_BYTES + 16);
        while (s.size() < MEMBER_BYTES) {
            s += words[random() % 8];
            if (random() % 5 == 0) s.push_back(char('0' + random() % 10));
        }
        // Cuts the overshoot so that the member has exactly the size the throughput figures
        // assume.
        s.resize(MEMBER_BYTES);
        return s;
    }();
    return data;
}

// Creating a folder that already exists is not an error, so later runs reuse it along with the
// files in it.
std::filesystem::path Folder() {
    static const std::filesystem::path folder = [] {
        auto f = std::filesystem::temp_directory_path() / "tovix-bench-archive";
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}

// Writes (once) the archive of one kind and returns its path.
std::u16string ArchivePath(const std::string& kind) {
    // Benchmark functions can be entered several times while the library settles on an iteration
    // count; the map keeps the archive from being packed again each time. A new process starts
    // with an empty map and writes the file anew.
    static std::map<std::string, std::u16string> paths;
    auto found = paths.find(kind);
    if (found != paths.end()) return found->second;
    ArchiveWriterOptions options;
    // Every kind but plain is scrambled, so the LZ and Huffman figures include the cost of
    // unscrambling as well as decoding.
    options.Scramble = kind != "plain";
    options.LZ = kind == "lz";
    options.Huffman = kind == "huffman";
    const std::string bytes = ArchiveWriter_Build({{"member.bin", MemberData()}}, options);
    const auto path = Folder() / (kind + ".tva");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a reader opens it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return paths[kind] = path.u16string();
}

// Times the whole path for each iteration: open, find the member, read it to the end and close.
// Packing the archive and allocating the buffer happen before the loop and are not timed.
void ReadMember(benchmark::State& state, const std::string& kind) {
    Base_SetCharCodeFormat(CHAR_CODE_UTF8);
    const std::u16string path = ArchivePath(kind);
    // At 1 MiB per call, reading the member takes at least 64 reads; BM_PlainFileRead uses the
    // same size so that the two compare.
    std::string buffer(1 << 20, '\0');
    for (auto _ : state) {
        ARCHIVE archive;
        Archive_ClearRecord(&archive);
        Archive_OpenFromFile(&archive, path.c_str(), nullptr);
        ARCHIVE_STREAM stream;
        if (ArchiveStream_Initialize(&stream, &archive, "member.bin", 0) != 0) state.SkipWithError("no member");
        while (ArchiveStream_Read(&stream, buffer.data(), buffer.size()) > 0) {
        }
        // The stream was set up on this archive, so it is ended before the archive is closed.
        ArchiveStream_Terminate(&stream);
        Archive_Close(&archive);
    }
    // Counts unpacked bytes, so kinds with different packed sizes can be compared directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(MEMBER_BYTES));
}

void BM_PlainFileRead(benchmark::State& state) {
    Base_SetCharCodeFormat(CHAR_CODE_UTF8);
    const auto path = Folder() / "plain-file.bin";
    // A file left by an earlier run is used again, which saves generating and writing 64 MiB.
    if (!std::filesystem::exists(path)) {
        std::ofstream(path, std::ios::binary).write(MemberData().data(), std::streamsize(MEMBER_BYTES));
    }
    std::string buffer(1 << 20, '\0');
    for (auto _ : state) {
        // Opening and closing stay inside the timed loop, as they do in ReadMember.
        const FILE_STREAM stream = PlainStream_Open(path.u16string().c_str(), 0, 1, 0);
        while (PlainStream_Read(buffer.data(), 1, buffer.size(), stream) > 0) {
        }
        PlainStream_Close(stream);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(MEMBER_BYTES));
}
BENCHMARK(BM_PlainFileRead)->Unit(benchmark::kMillisecond);

void BM_ArchiveMemberPlain(benchmark::State& state) { ReadMember(state, "plain"); }
// This name matches none of the comparisons in ArchivePath, which leaves scrambling as the only
// option switched on.
void BM_ArchiveMemberScrambled(benchmark::State& state) { ReadMember(state, "scrambled"); }
void BM_ArchiveMemberLZ(benchmark::State& state) { ReadMember(state, "lz"); }
void BM_ArchiveMemberHuffman(benchmark::State& state) { ReadMember(state, "huffman"); }
BENCHMARK(BM_ArchiveMemberPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveMemberScrambled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveMemberLZ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveMemberHuffman)->Unit(benchmark::kMillisecond);

// LZ decoding alone, from memory: bytes out per second.
void BM_LZDecode(benchmark::State& state) {
    // Static, so the slow encoding runs once however often the library enters this function, and
    // outside the timed loop.
    static const std::string packed = ArchiveWriter_LZEncode(MemberData());
    std::string out(MEMBER_BYTES, '\0');
    for (auto _ : state) {
        // Using the result keeps the optimiser from dropping the call.
        benchmark::DoNotOptimize(Archive_LZDecode(packed.data(), packed.size(), out.data(), out.size()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(MEMBER_BYTES));
}
BENCHMARK(BM_LZDecode)->Unit(benchmark::kMillisecond);

// Huffman decoding alone, from memory: bytes out per second.
void BM_HuffmanDecode(benchmark::State& state) {
    static const std::string coded = ArchiveWriter_HuffmanEncode(MemberData());
    // Holds the full decoded size and is allocated once, so the loop times decoding without
    // allocation.
    std::string out(MEMBER_BYTES, '\0');
    for (auto _ : state) {
        benchmark::DoNotOptimize(Archive_HuffmanDecode(coded.data(), coded.size(), out.data(), out.size()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(MEMBER_BYTES));
}
BENCHMARK(BM_HuffmanDecode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
