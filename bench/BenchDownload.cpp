// The download command's costs (native Release, libcurl), against the HTTP
// test server on loopback:
// D1: a 50 MB body to a file as the player fetches it (StartDownload, then
// PollDownload each millisecond until it is finished), against `curl -o` of
// the same address in the same run. The player's request keeps its worker's
// fixed half-second settling wait after the response head (the body is read
// during it, and published after it); D1_WithoutSettle takes that wait out
// (the worker's clock skips it), which leaves the transfer, the 4 KB reads,
// the file write and its flush, and the rename over the target.
// D2: the main thread's PollDownload per frame, idle and while a request
// runs (a slow body).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

#include "Support/HttpTestServer.h"
#include "TvThread.h"
#include "message/download/Download.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t BIG_BODY_BYTES = 50LL * 1024 * 1024;
constexpr int32_t POLL_SLEEP_MS = 1;
constexpr int32_t RUNNING_POLL_LIMIT = 10000;

struct DownloadBenchWorld {
    HttpTestServer Server;
    std::string GameFolder;
    DownloadBenchWorld() {
        Server = StartHttpTestServer(TOVIX_HTTP_TEST_SERVER, "bench-http");
        GameFolder = (Server.Folder / "game").generic_string() + "/";
        fs::create_directories(GameFolder);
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

const std::string BigPath() { return "/bytes/" + std::to_string(BIG_BODY_BYTES) + "/big.bin"; }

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

void D1_CurlCommand50MB(benchmark::State& state) {
    if (World().Server.Port == 0) return state.SkipWithError("the HTTP test server did not start");
    const std::string out = World().GameFolder + "curl.bin", url = World().Url(BigPath());
    for (auto _ : state) {
        char* args[] = {const_cast<char*>("curl"), const_cast<char*>("-s"), const_cast<char*>("-o"),
                        const_cast<char*>(out.c_str()), const_cast<char*>(url.c_str()), nullptr};
        pid_t child = 0;
        int status = -1;
        if (posix_spawnp(&child, "curl", nullptr, nullptr, args, environ) != 0 || waitpid(child, &status, 0) < 0 ||
            status != 0 || fs::file_size(out) != uint64_t(BIG_BODY_BYTES))
            return state.SkipWithError("curl failed");
        state.PauseTiming();
        fs::remove(out);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * BIG_BODY_BYTES);
}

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
BENCHMARK(D2_PollIdle);
BENCHMARK(D2_PollWhileRunning)->MinTime(0.5);

BENCHMARK_MAIN();
