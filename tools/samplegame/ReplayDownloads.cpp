#include "ReplayDownloads.h"

#include <atomic>
#include <cstdint>
#include <fstream>

#include "TvThread.h"
#include "message/download/Download.h"

namespace {

constexpr const char SERVER_ADDRESS_FILE[] = "Server.txt";
constexpr int32_t HIGHEST_PORT = 65535;
// A loopback exchange of a few hundred bytes ends in well under a second
// (the worker's own settling wait is half a second); a run under Wine on a
// loaded machine gets ample room before it is called stuck.
constexpr int32_t DOWNLOAD_LIMIT_MS = 30000;
constexpr int32_t DOWNLOAD_POLL_MS = 2;
// Set once a download overran the limit: the run is failed already, and
// waiting again each frame would only stall it.
bool GaveUpWaiting = false;

}  // namespace

bool WriteReplayServerAddress(const std::filesystem::path& program, const std::filesystem::path& portFile,
                              std::string* error) {
    std::ifstream in(portFile);
    int32_t port = 0;
    if (!(in >> port) || port <= 0 || port > HIGHEST_PORT) {
        *error = portFile.string() + ": no port of the test server in it";
        return false;
    }
    // The localhost form: the player neither paces nor delays requests to the
    // loopback host.
    std::ofstream out(program / SERVER_ADDRESS_FILE, std::ios::binary);
    out << "http://localhost:" << port << '/';
    if (!out) *error = (program / SERVER_ADDRESS_FILE).string() + ": cannot be written";
    return bool(out);
}

void WaitForReplayDownload(std::vector<std::string>* failures) {
    const Game_DownloadState& state = DownloadState;
    if (!state.busy || GaveUpWaiting) return;
    int32_t waited = 0;
    while (!state.threadEnded.load(std::memory_order_acquire)) {
        if (waited >= DOWNLOAD_LIMIT_MS) {
            GaveUpWaiting = true;
            failures->push_back("a download did not end within " + std::to_string(DOWNLOAD_LIMIT_MS / 1000) + " s");
            return;
        }
        Tovix::Thread_Sleep(DOWNLOAD_POLL_MS);
        waited += DOWNLOAD_POLL_MS;
    }
}
