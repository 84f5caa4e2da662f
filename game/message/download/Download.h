// The download command's one request at a time: its record, the start on the
// main thread, the worker thread that performs the HTTP exchange, the poll
// that publishes its progress once a frame and finishes it, and the abort.
//
// Threads: the worker alone writes the progress words while it runs; they are
// atomics, so the main thread's per-frame copies never race with it. Every
// other field the worker writes (texts, handles, body) is read by the main
// thread only after the worker has ended, and the abort waits for that end
// before it frees anything, so no field is ever shared while in use.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "TvHttp.h"
#include "TvThread.h"
#include "interpreter/DownloadCommand.h"

// Longest file name taken from an address, with its terminator.
constexpr size_t URL_FILE_NAME_BYTES = 2560;
constexpr int32_t REQUEST_STAMP_COUNT = 6;
// Requests to ordinary hosts are spaced out: a request waits when earlier
// ones started within this many play-time seconds.
inline constexpr int32_t PACING_WINDOW_SECONDS = 30;
constexpr int32_t READ_SIZE = 4096;
// totalBytes when the response announces no length.
constexpr int32_t UNKNOWN_TOTAL_BYTES = 100000000;
// The largest body a request takes (a file's body is not kept in memory
// whole, but its counts are 32-bit); a larger one fails the request as a
// failed read does.
constexpr int64_t BODY_LIMIT_BYTES = 256LL * 1024 * 1024;
// The largest body a text result may hold: a string variable (and a message
// window showing it) has no use for more, and a server sending without end
// must not fill the memory. A larger body fails a text-only request; a
// request that also saves a file saves it whole (up to the limit above)
// and leaves its text empty, with a log line.
constexpr int64_t TEXT_BODY_LIMIT_BYTES = 4LL * 1024 * 1024;

// The body in one block of the library heap, whose large regions take
// large pages: a text body of megabytes is then not faulted in 4 KB page by
// page as it arrives. Released by FreeDownloadBody only.
struct DownloadBody {
    unsigned char* bytes = nullptr;
    size_t capacityBytes = 0;
    bool empty() const { return bytes == nullptr; }
    unsigned char* data() const { return bytes; }
};

struct Game_DownloadState {
    uint8_t busy = 0;
    uint8_t isPost = 0;
    char urlFileName[URL_FILE_NAME_BYTES] = {};
    uint8_t textOnly = 0;
    // Progress words: written by the worker alone while it runs.
    std::atomic<int32_t> status{-1};
    std::atomic<int32_t> receivedBytes{0};
    std::atomic<int32_t> totalBytes{0};
    std::atomic<int32_t> bytesPerSecond{0};
    int32_t startTimeMs = 0;
    std::atomic<int32_t> elapsedSeconds{0};
    std::atomic<int32_t> remainingSeconds{0};
    int32_t resultVariableId = 0;
    std::string destinationPath;
    std::string url;
    std::string gameFolder;
    int32_t* waitFlag = nullptr;
    int32_t requestStamps[REQUEST_STAMP_COUNT] = {-100, -100, -100, -100, -100, -100};
    std::string tempPath;
    std::string postText;
    uint8_t convertResult = 0;
    uint8_t isLoopback = 0;
    // The worker's own fields.
    int32_t lastReadOk = 0;
    uint32_t lastReadBytes = 0;
    size_t bytesWritten = 0;
    void* sessionHandle = nullptr;
    void* fileHandle = nullptr;
    void* connectionHandle = nullptr;
    // Set by the worker; whoever takes it out (the worker at its end, or an
    // abort, which cancels a blocked read through it) closes it.
    std::atomic<void*> requestHandle{nullptr};
    Tovix::HTTP_URL_PARTS urlParts = {};
    std::string verb;
    std::string requestHeaders;
    int32_t fileError = 0;
    // A read that does not fit in the body block lands here first.
    unsigned char readBuffer[READ_SIZE] = {};
    int32_t readSize = READ_SIZE;
    // For a text result the whole body: reserved whole for an announced
    // length within the limit, else grown as data arrives. For a file alone
    // only what arrived since the last write to the temporary file.
    DownloadBody body;
    bool hasBody = false;
    // The body outgrew the text limit: the file is saved, the text left empty.
    bool textRefused = false;
    int32_t bodyLength = 0;
    // The body offset of the block's first byte (0 for a body held whole).
    int32_t heldFrom = 0;
    // Bytes of the body passed to the temporary file so far.
    int32_t fileBytes = 0;
    // The announced length as the server gave it (totalBytes is cut below
    // the "unknown" mark); -1 when none was announced.
    int64_t announcedBytes = -1;
    Tovix::THREAD_RECORD thread = {};
    std::atomic<bool> threadEnded{true};
    // Raised by the abort: the worker stops at its next step.
    std::atomic<bool> abortRequested{false};
    // The play-time seconds as the main thread last saw them, for the
    // worker's pacing.
    std::atomic<int32_t> playTimeSeconds{0};
    std::string errorLines[3];
    std::string resultText;
    int32_t publishedReceived = 0;
    int32_t publishedTotal = 0;
    int32_t publishedRate = 0;
    int32_t publishedElapsed = 0;
    int32_t publishedRemaining = 0;
    int32_t publishedStatus = 0;
};

// What the download reaches outside itself. The idle record has the
// library's clock and client and no game (play time 0, the current folder,
// the system's proxy, texts unchanged, results dropped); the game's
// installer (InstallMessageLinks) puts in the game's state. Tests put in a
// fake clock and a fake connection. The download's own files thus need the
// library alone, which lets the threaded test program link them.
struct Game_DownloadHooks {
    const Tovix::HTTP_CLIENT* (*Client)();
    // The library's millisecond clock and wait (messages keep flowing).
    int32_t (*NowMs)();
    void (*Wait)(int32_t milliseconds);
    // A plain sleep of the worker thread.
    void (*Sleep)(int32_t milliseconds);
    // The play-time seconds of the running game (main thread).
    int32_t (*PlayTimeSeconds)();
    // The game folder: where destinations start, with its final "/".
    std::string (*GameFolder)();
    // Game.ini's proxy settings.
    std::string (*Proxy)();
    std::string (*ProxyPort)();
    bool (*IsTestPlay)();
    std::string (*EventLocation)();
    // The game's code page to UTF-8.
    std::string (*ToUtf8)(const std::string& text);
    void (*WriteResult)(int32_t variableId, const std::string& text);
};
extern Game_DownloadHooks DownloadHooks;
extern const Game_DownloadHooks IdleDownloadHooks;

extern Game_DownloadState DownloadState;
// The last response's status code (-1 while a request has none, 0 before the
// first request): system variable 51.
extern std::atomic<int32_t> lastHttpStatus;
// The user agent the requests name.
extern const char DOWNLOAD_USER_AGENT[];

void InitDownloadState();
void DestroyDownloadState();
// False only when a request is already running (nothing changed then).
bool StartDownload(const Game_DownloadRequest& request);
void ReportDownloadError(const std::string& line1, const std::string& line2 = "", const std::string& line3 = "");
void AbortDownload();
void PollDownload();
// The published value n (0-5: received, total, rate, elapsed, remaining,
// status): system variables 43-48.
int32_t PublishedDownloadValue(int32_t n);

// The worker (DownloadWorker.cpp).
void DownloadThreadEntry(Tovix::THREAD_RECORD* record, void* state);
int32_t DownloadWorker(Game_DownloadState& state);
void FreeDownloadBody(Game_DownloadState& state);
// The file name an address gives (before any "?"): "index.htm" for an
// address ending in "/" or of one byte, empty when it has none; false when
// it does not fit URL_FILE_NAME_BYTES or could leave the game folder
// (`name` then holds the refused name, so the caller can say which).
bool UrlFileName(const std::string& url, std::string* name);
// Where a delivered body goes: the destination, or the address's file name
// inside it when it names a folder.
std::string DownloadFinalName(const Game_DownloadState& state);
