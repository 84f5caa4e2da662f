// The replay driver's download side (TvReplayFrames). The sample game reads
// its server's address from Server.txt in the program's folder; the driver
// writes that file from the port the test's HTTP server was given. The
// game's clock stands still in a replay, but a download runs on a real
// worker thread: the driver holds the end of a frame until a running
// download has ended, so that the poll of the next frame finishes it on
// every run and every platform at the same frame.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

// Writes <program>/Server.txt, "http://localhost:<port>/", from the port
// file (one decimal port); false with the reason when the port is unreadable.
bool WriteReplayServerAddress(const std::filesystem::path& program, const std::filesystem::path& portFile,
                              std::string* error);

// After a frame: waits until a download that runs has ended (its worker
// left the record). One that does not end within the limit is a failure
// of the run, which then goes on.
void WaitForReplayDownload(std::vector<std::string>* failures);
