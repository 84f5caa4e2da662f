// The HTTP test server (tools/http-test-server.py) for native tests and
// benchmarks: started as a child process on 127.0.0.1 at a free port, which
// it writes into a port file once it listens, and stopped again. Under Wine
// ctest starts it (tools/http-test-server-ctl.sh) and only the port file is
// read.
#pragma once
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

// The port a port file names; 0 when it is missing or holds none.
inline int ReadHttpTestServerPort(const std::filesystem::path& file) {
    std::ifstream in(file);
    int port = 0;
    in >> port;
    return port;
}

#ifndef _WIN32
struct HttpTestServer {
    pid_t Process = 0;
    int Port = 0;  // 0: it did not come up
    std::filesystem::path Folder;
};

// Starts the script with its port file in a folder of its own under the
// temporary folder (named by `tag` and this process), waiting up to 30 s.
// The server writes to no output of ours (a test runner waits for its
// outputs to close) and stops by itself after an hour, so a program that
// dies without stopping it leaves nothing behind for long.
inline HttpTestServer StartHttpTestServer(const std::filesystem::path& script, const std::string& tag) {
    namespace fs = std::filesystem;
    HttpTestServer server;
    server.Folder = fs::temp_directory_path() / ("tovix-" + tag + "-" + std::to_string(getpid()));
    fs::create_directories(server.Folder);
    const std::string portFile = (server.Folder / "port").string();
    const std::string scriptText = script.string();
    char* args[] = {const_cast<char*>("python3"), const_cast<char*>(scriptText.c_str()),
                    const_cast<char*>("--port-file"), const_cast<char*>(portFile.c_str()),
                    const_cast<char*>("--stop-after"), const_cast<char*>("3600"), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&server.Process, "python3", &quiet, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        server.Process = 0;
        return server;
    }
    constexpr int START_POLLS = 3000, START_POLL_MS = 10;
    for (int i = 0; i < START_POLLS && server.Port == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(START_POLL_MS));
        if (fs::exists(portFile)) server.Port = ReadHttpTestServerPort(portFile);
    }
    return server;
}

inline void StopHttpTestServer(HttpTestServer& server) {
    if (server.Process > 0) {
        kill(server.Process, SIGTERM);
        waitpid(server.Process, nullptr, 0);
    }
    std::error_code error;
    if (!server.Folder.empty()) std::filesystem::remove_all(server.Folder, error);
    server = HttpTestServer{};
}
#endif
