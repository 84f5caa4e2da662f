// The download worker: one HTTP exchange on its own thread, reported only
// through the record (status 1 or -1, error lines). An error before the
// delivery leaves the handles, the open file and the body to the poll's
// error report, which releases them on the main thread.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "TvFile.h"
#include "TvThread.h"
#include "lang/MessageLookup.h"
#include "message/download/Download.h"
#include "common/GameText.h"

namespace {

constexpr int32_t TEMP_FILE_TRIES = 100;
constexpr int32_t SETTLE_MS = 500;
constexpr int32_t AFTER_BODY_MS = 900;
constexpr int32_t PACING_WINDOW_SECONDS = 30;
// The waits after the body, by the age rank of the earlier request tested.
struct AfterPacingStep {
    int32_t stamp;
    int32_t milliseconds;
};
constexpr AfterPacingStep AFTER_PACING[] = {{1, 100}, {2, 100}, {4, 300}, {5, 400}};
constexpr size_t CONTENT_LENGTH_BYTES = 1024;
// Spare zero bytes after the body, which end it as text.
constexpr size_t BODY_SPARE_BYTES = 10;
// The first reservation for the body: an announced length is trusted only
// this far; the buffer grows with what really arrives.
constexpr size_t BODY_FIRST_RESERVE_BYTES = 1024 * 1024;
// Worker sleeps are cut into slices so that an abort ends them soon.
constexpr int32_t SLEEP_SLICE_MS = 10;
constexpr const char GET_HEADERS[] = "Accept: */*\r\n\r\n";
constexpr const char FORM_CONTENT_TYPE[] = "application/x-www-form-urlencoded";
constexpr const char CONTENT_MARK[] = "<<CONTENT>>";
constexpr const char CONTENT_END_MARK[] = "<<CONTENT_END>>";
constexpr const char COPY_ERROR[] =
    "[ダウンロード] ファイルがダウンロードできませんでした。以下のファイルが読み取り専用になっていないかご確認下さい。";

bool Aborted(const Game_DownloadState& state) { return state.abortRequested.load(); }

// A sleep of the worker, ended early by an abort.
void WorkerSleep(const Game_DownloadState& state, int32_t milliseconds) {
    const int32_t end = DownloadHooks.NowMs() + milliseconds;
    for (int32_t left = milliseconds; left > 0 && !Aborted(state); left = end - DownloadHooks.NowMs())
        DownloadHooks.Sleep(left < SLEEP_SLICE_MS ? left : SLEEP_SLICE_MS);
}

int32_t Fail(Game_DownloadState& state) {
    state.status = -1;
    return 0;
}

void ChooseProxy(int* access, std::string* name) {
    const std::string proxy = DownloadHooks.Proxy();
    *access = proxy == "NO" ? Tovix::HTTP_ACCESS_DIRECT
              : proxy.empty() ? Tovix::HTTP_ACCESS_SYSTEM
                              : Tovix::HTTP_ACCESS_PROXY;
    *name = *access == Tovix::HTTP_ACCESS_PROXY ? proxy + ":" + DownloadHooks.ProxyPort() : std::string();
}

bool OpenTempFile(Game_DownloadState& state) {
    const std::string base = state.tempPath;
    for (int32_t attempt = 0; attempt < TEMP_FILE_TRIES; ++attempt) {
        const std::string path = attempt == 0 ? base : base + std::to_string(attempt);
        state.fileHandle = Tovix::File_OpenWrite(Utf8ToWideText(path).c_str());
        if (state.fileHandle != nullptr) {
            state.tempPath = path;
            state.fileError = 0;
            return true;
        }
    }
    return false;
}

void BuildRequest(Game_DownloadState& state) {
    if (!state.isPost) {
        state.verb = "GET";
        state.requestHeaders = GET_HEADERS;
        return;
    }
    state.verb = "POST";
    std::string contentType = FORM_CONTENT_TYPE;
    const size_t mark = state.postText.find(CONTENT_MARK);
    const size_t end = mark == std::string::npos ? mark : state.postText.find(CONTENT_END_MARK, mark);
    if (end != std::string::npos) {
        const size_t typeStart = mark + std::strlen(CONTENT_MARK);
        contentType = state.postText.substr(typeStart, end - typeStart);
        state.postText = state.postText.substr(end + std::strlen(CONTENT_END_MARK));
    }
    state.requestHeaders = "Content-Type: " + contentType;
}

// The announced length as a count: a missing, negative or unreadable one
// counts as none.
int32_t AnnouncedLength(const char* text) {
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || value < 0) return UNKNOWN_TOTAL_BYTES;
    return value >= UNKNOWN_TOTAL_BYTES ? UNKNOWN_TOTAL_BYTES - 1 : int32_t(value);
}

bool Exchange(Game_DownloadState& state, const Tovix::HTTP_CLIENT& client) {
    int access = 0;
    std::string proxyName;
    ChooseProxy(&access, &proxyName);
    lastHttpStatus = -1;
    state.sessionHandle = client.OpenSession(DOWNLOAD_USER_AGENT, access, proxyName.c_str());
    if (state.sessionHandle == nullptr || Aborted(state)) return false;
    const Tovix::HTTP_URL_PARTS& parts = state.urlParts;
    state.connectionHandle = client.Connect(state.sessionHandle, parts.HostName, parts.Port);
    if (state.connectionHandle == nullptr) return false;
    // The worker keeps its own copy: an abort may take the field's (and
    // then closes the request itself once the worker has ended).
    void* request = client.OpenRequest(state.connectionHandle, state.verb.c_str(), parts.UrlPath, parts.Scheme);
    state.requestHandle = request;
    if (request == nullptr || Aborted(state)) return false;
    const char* postBody = state.postText.c_str();
    const bool sent = state.isPost ? client.SendRequest(request, state.requestHeaders.c_str(), postBody, std::strlen(postBody)) == 0
                                   : client.SendRequest(request, state.requestHeaders.c_str(), nullptr, 0) == 0;
    if (!sent) return false;
    int32_t code = 0;
    if (client.QueryStatus(request, &code) != 0) return false;
    lastHttpStatus = code;
    return code == 200;
}

void UpdateProgress(Game_DownloadState& state, uint32_t count) {
    const int32_t received = state.receivedBytes + int32_t(count);
    state.receivedBytes = received;
    const int32_t elapsed = (DownloadHooks.NowMs() - state.startTimeMs) / 1000;
    state.elapsedSeconds = elapsed;
    const int32_t rate = received / (elapsed < 1 ? 1 : elapsed);
    state.bytesPerSecond = rate;
    const int32_t total = state.totalBytes;
    if (total != UNKNOWN_TOTAL_BYTES) state.remainingSeconds = (total - received) / (rate < 1 ? 1 : rate);
    state.status = 0;
}

bool ReadBody(Game_DownloadState& state, const Tovix::HTTP_CLIENT& client) {
    void* request = state.requestHandle.load();
    for (;;) {
        uint32_t count = 0;
        state.lastReadOk = client.Read(request, state.readBuffer, uint32_t(state.readSize), &count) == 0 ? 1 : 0;
        state.lastReadBytes = count;
        if (!state.lastReadOk || Aborted(state) || count > uint32_t(state.readSize)) return false;
        if (int64_t(state.bodyLength) + count > BODY_LIMIT_BYTES) return false;
        UpdateProgress(state, count);
        if (count == 0) return true;
        state.body.insert(state.body.begin() + state.bodyLength, state.readBuffer, state.readBuffer + count);
        state.bodyLength += int32_t(count);
    }
}

void PaceEnd(Game_DownloadState& state) {
    if (state.isLoopback) return;
    WorkerSleep(state, AFTER_BODY_MS);
    for (const AfterPacingStep& step : AFTER_PACING) {
        if (state.requestStamps[step.stamp] >= state.playTimeSeconds.load() - PACING_WINDOW_SECONDS)
            WorkerSleep(state, step.milliseconds);
    }
}

// Control bytes would be taken for the text's internal codes: they become
// "?", as in typed input; tabs and line ends stay.
std::string HarmlessText(std::string text) {
    for (char& c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') c = '?';
    }
    return text;
}

void TakeTextResult(Game_DownloadState& state) {
    if (state.resultVariableId <= 0) return;
    const char* text = reinterpret_cast<const char*>(state.body.data());
    std::string result(text, strnlen(text, size_t(state.bodyLength)));
    if (state.convertResult) result = DownloadHooks.ToUtf8(result);
    state.resultText = HarmlessText(result);
}

void WriteTempFile(Game_DownloadState& state) {
    if (state.textOnly || state.fileHandle == nullptr) return;
    size_t written = 0;
    state.fileError = Tovix::File_Write(state.fileHandle, state.body.data(), size_t(state.bodyLength), &written);
    state.bytesWritten = written;
    const int flushed = Tovix::File_FlushWrite(state.fileHandle);
    if (state.fileError == 0) state.fileError = flushed;
    Tovix::File_CloseWrite(state.fileHandle);
    state.fileHandle = nullptr;
}

void CloseExchange(Game_DownloadState& state, const Tovix::HTTP_CLIENT& client) {
    if (void* request = state.requestHandle.exchange(nullptr)) client.CloseRequest(request);
    if (state.connectionHandle != nullptr) client.CloseConnection(state.connectionHandle);
    if (state.sessionHandle != nullptr) client.CloseSession(state.sessionHandle);
    state.connectionHandle = state.sessionHandle = nullptr;
}

std::filesystem::path PathOfUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

void Deliver(Game_DownloadState& state) {
    const std::string& destination = state.destinationPath;
    const bool folder = !destination.empty() && (destination.back() == '/' || destination.back() == '\\');
    const std::string finalName = folder ? destination + "/" + state.urlFileName : destination;
    if (state.textOnly || state.resultVariableId == -2) {
        state.status = 1;
        return;
    }
    // The old file goes first: the Windows runtime's overwriting copy refuses
    // every existing target. A target that cannot go (read-only, a folder)
    // then fails the copy.
    std::error_code error;
    if (std::filesystem::is_regular_file(PathOfUtf8(finalName), error))
        std::filesystem::remove(PathOfUtf8(finalName), error);
    const bool copied = std::filesystem::copy_file(PathOfUtf8(state.tempPath), PathOfUtf8(finalName), error);
    if (!copied) {
        state.errorLines[0] = COPY_ERROR;
        state.errorLines[1] = finalName;
    }
    Tovix::File_Delete(Utf8ToWideText(state.tempPath).c_str());
    state.status = copied ? 1 : -1;
}

}  // namespace

void FreeDownloadBody(Game_DownloadState& state) {
    std::vector<unsigned char>().swap(state.body);
    state.hasBody = false;
    state.bodyLength = 0;
}

int32_t DownloadWorker(Game_DownloadState& state) {
    const Tovix::HTTP_CLIENT& client = *DownloadHooks.Client();
    if (!state.textOnly && !OpenTempFile(state)) {
        state.errorLines[0] = LookupMessageText(u"ネット接続エラー：一時ファイルが作成できませんでした");
        state.errorLines[1] = state.tempPath;
        return Fail(state);
    }
    if (client.SplitUrl(state.url.c_str(), &state.urlParts) != 0) return Fail(state);
    if (state.urlParts.Scheme != Tovix::HTTP_SCHEME_HTTP && state.urlParts.Scheme != Tovix::HTTP_SCHEME_HTTPS)
        return Fail(state);
    BuildRequest(state);
    if (!Exchange(state, client)) return Fail(state);
    char length[CONTENT_LENGTH_BYTES] = {};
    state.receivedBytes = 0;
    state.totalBytes = client.QueryContentLength(state.requestHandle.load(), length, sizeof length) == 0
                           ? AnnouncedLength(length)
                           : UNKNOWN_TOTAL_BYTES;
    const int32_t total = state.totalBytes;
    state.body.clear();
    state.body.reserve(std::min<size_t>(size_t(total) + BODY_SPARE_BYTES, BODY_FIRST_RESERVE_BYTES));
    state.hasBody = true;
    state.bodyLength = 0;
    state.status = 0;
    WorkerSleep(state, SETTLE_MS);
    if (!ReadBody(state, client)) return Fail(state);
    PaceEnd(state);
    if (Aborted(state)) return Fail(state);
    state.body.resize(size_t(state.bodyLength) + BODY_SPARE_BYTES, 0);
    TakeTextResult(state);
    WriteTempFile(state);
    FreeDownloadBody(state);
    CloseExchange(state, client);
    Deliver(state);
    return 0;
}

void DownloadThreadEntry(Tovix::THREAD_RECORD*, void* record) {
    Game_DownloadState& state = *static_cast<Game_DownloadState*>(record);
    DownloadWorker(state);
    // The last touch of the record: the main thread may take it from here.
    state.threadEnded.store(true, std::memory_order_release);
}
