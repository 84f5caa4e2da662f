// The download command's costs (native Release, libcurl), against the HTTP
// test server on loopback:
// D1: a 50 MB body to a file as the player fetches it (StartDownload, then
// PollDownload each millisecond until it is finished), against `curl -o` of
// the same address in the same run. The player's request keeps its worker's
// fixed half-second settling wait after the response head (the body is read
// during it, and published after it); D1_WithoutSettle takes that wait out
// (the worker's clock skips it), which leaves the transfer, the 4 KB reads,
// the file write and its flush, and the rename over the target.
// The test server builds each body once, on the first request for its size,
// which World() makes before any timing; the timed downloads then measure
// the transfer and what each side does with it.
// D1_CurlCommandFlushed50MB: curl's file flushed to the disk afterwards, the
// work the player's download does (curl itself does not flush).
// D2: the main thread's PollDownload per frame, idle and while a request
// runs (a slow body).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "Support/HttpTestServer.h"
#include "TvThread.h"
#include "message/download/Download.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t BIG_BODY_BYTES = 50LL * 1024 * 1024;
constexpr int32_t POLL_SLEEP_MS = 1;
constexpr int32_t RUNNING_POLL_LIMIT = 10000;

const std::string BigPath() { return "/bytes/" + std::to_string(BIG_BODY_BYTES) + "/big.bin"; }

// `curl -s -o <file> <url>`: true when it succeeded.
bool RunCurl(const std::string& out, const std::string& url) {
    char* args[] = {const_cast<char*>("curl"), const_cast<char*>("-s"), const_cast<char*>("-o"),
                    const_cast<char*>(out.c_str()), const_cast<char*>(url.c_str()), nullptr};
    pid_t child = 0;
    int status = -1;
    return posix_spawnp(&child, "curl", nullptr, nullptr, args, environ) == 0 && waitpid(child, &status, 0) >= 0 &&
           status == 0;
}

bool FlushFile(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    const bool flushed = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    return flushed;
}

struct DownloadBenchWorld {
    HttpTestServer Server;
    std::string GameFolder;
    DownloadBenchWorld() {
        Server = StartHttpTestServer(TOVIX_HTTP_TEST_SERVER, "bench-http");
        GameFolder = (Server.Folder / "game").generic_string() + "/";
        fs::create_directories(GameFolder);
        // The server builds the big body on its first request: made here,
        // untimed.
        if (Server.Port != 0 && !RunCurl("/dev/null", Url(BigPath()))) Server.Port = 0;
    }
    ~DownloadBenchWorld() { StopHttpTestServer(Server); }
    std::string Url(const std::string& path) const { return "http://localhost:" + std::to_string(Server.Port) + path; }
};

DownloadBenchWorld& World() {
    static DownloadBenchWorld world;
    return world;
}

std::string BenchGameFolder() { return World().GameFolder; }

// The worker's clock runs on by every sleep it asks for, without sleeping.
std::atomic<int32_t> SkippedMs{0};
int32_t SkippingNow() {
    return int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch()).count()) + SkippedMs.load();
}
void SkippingSleep(int32_t milliseconds) { SkippedMs += milliseconds; }

void InstallHooks(bool skipSettle) {
    DownloadHooks = IdleDownloadHooks;
    DownloadHooks.GameFolder = BenchGameFolder;
    DownloadHooks.Proxy = [] { return std::string("NO"); };
    if (skipSettle) {
        DownloadHooks.NowMs = SkippingNow;
        DownloadHooks.Sleep = SkippingSleep;
    }
    InitDownloadState();
}

// One request to its end as the frame loop runs it; its published status.
int32_t FetchToEnd(const std::string& path, const std::string& destination) {
    Game_DownloadRequest request;
    request.Url = World().Url(path);
    request.Destination = destination;
    if (!StartDownload(request)) return -100;
    while (DownloadState.busy) {
        PollDownload();
        if (DownloadState.busy) Tovix::Thread_Sleep(POLL_SLEEP_MS);
    }
    return PublishedDownloadValue(5);
}

void FetchBig(benchmark::State& state, bool skipSettle) {
    if (World().Server.Port == 0) return state.SkipWithError("the HTTP test server did not start");
    InstallHooks(skipSettle);
    const fs::path file = fs::path(World().GameFolder) / "big.bin";
    for (auto _ : state) {
        if (FetchToEnd(BigPath(), "big.bin") != 1 || fs::file_size(file) != uint64_t(BIG_BODY_BYTES))
            return state.SkipWithError("the download failed");
        state.PauseTiming();
        fs::remove(file);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * BIG_BODY_BYTES);
    DownloadHooks = IdleDownloadHooks;
}

void D1_Player50MB(benchmark::State& state) { FetchBig(state, false); }
void D1_Player50MB_WithoutSettle(benchmark::State& state) { FetchBig(state, true); }

// `flush`: the file is then flushed to the disk, as the player's is.
void FetchWithCurl(benchmark::State& state, bool flush) {
    if (World().Server.Port == 0) return state.SkipWithError("the HTTP test server did not start");
    const std::string out = World().GameFolder + "curl.bin", url = World().Url(BigPath());
    for (auto _ : state) {
        if (!RunCurl(out, url) || fs::file_size(out) != uint64_t(BIG_BODY_BYTES))
            return state.SkipWithError("curl failed");
        if (flush && !FlushFile(out)) return state.SkipWithError("the flush failed");
        state.PauseTiming();
        fs::remove(out);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * BIG_BODY_BYTES);
}

void D1_CurlCommand50MB(benchmark::State& state) { FetchWithCurl(state, false); }
void D1_CurlCommandFlushed50MB(benchmark::State& state) { FetchWithCurl(state, true); }

void D2_PollIdle(benchmark::State& state) {
    InstallHooks(false);
    PollDownload();
    for (auto _ : state) PollDownload();
    benchmark::DoNotOptimize(DownloadState.publishedStatus);
}

void D2_PollWhileRunning(benchmark::State& state) {
    if (World().Server.Port == 0) return state.SkipWithError("the HTTP test server did not start");
    InstallHooks(false);
    Game_DownloadRequest request;
    request.Url = World().Url("/slow/slow.bin");
    request.Destination = "slow.bin";
    if (!StartDownload(request)) return state.SkipWithError("the request did not start");
    for (int32_t i = 0; i < RUNNING_POLL_LIMIT && PublishedDownloadValue(0) <= 0; ++i) {
        PollDownload();
        Tovix::Thread_Sleep(POLL_SLEEP_MS);
    }
    if (PublishedDownloadValue(0) <= 0) state.SkipWithError("the slow body did not start");
    for (auto _ : state) PollDownload();
    if (!DownloadState.busy) state.SkipWithError("the request ended while the poll was measured");
    AbortDownload();
    DownloadHooks = IdleDownloadHooks;
}

}  // namespace

BENCHMARK(D1_Player50MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(D1_Player50MB_WithoutSettle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(D1_CurlCommand50MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(D1_CurlCommandFlushed50MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(D2_PollIdle);
BENCHMARK(D2_PollWhileRunning)->MinTime(0.5);

BENCHMARK_MAIN();
