// The download worker: one HTTP exchange on its own thread, reported only
// through the record (status 1 or -1, error lines). An error before the
// delivery leaves the handles, the open file and the body to the poll's
// error report, which releases them on the main thread.
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <optional>

#include "TvFile.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvThread.h"
#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"
#include "message/download/Download.h"
#include "common/GameText.h"

namespace {

constexpr int32_t TEMP_FILE_TRIES = 100;
constexpr int32_t SETTLE_MS = 500;
constexpr int32_t AFTER_BODY_MS = 900;
// The waits after the body, by the age rank of the earlier request tested.
struct AfterPacingStep {
    int32_t stamp;
    int32_t milliseconds;
};
constexpr AfterPacingStep AFTER_PACING[] = {{1, 100}, {2, 100}, {4, 300}, {5, 400}};
constexpr size_t CONTENT_LENGTH_BYTES = 1024;
// Spare zero bytes after the body, which end it as text.
constexpr size_t BODY_SPARE_BYTES = 10;
// The first reservation for a body of no announced length; it doubles as
// what really arrives needs it. An announced length within the body limit
// is reserved whole, so the body is never copied while it grows.
constexpr size_t BODY_FIRST_RESERVE_BYTES = 1024 * 1024;
// The body goes to the temporary file in pieces of this size as it arrives,
// and each piece is started on its way to the disk at once: the writes and
// the disk's own work overlap the transfer, and the final flush waits only
// for the last piece. A body that serves no text result is held only until
// its piece is written (in a block of one piece and one read), so a large
// download needs no memory of its size.
constexpr int64_t WRITE_STEP_BYTES = 1024 * 1024;
// A body that stands still fails the request: a server that sends less
// than this many bytes over a whole window (a byte a second, say) would
// otherwise hold the waiting event for ever.
constexpr int32_t STALL_WINDOW_MS = 30000;
constexpr int64_t STALL_MIN_BYTES = 1024;
// A body that keeps moving but too slowly fails too: past the first minute
// it must have come at this average rate at least (below a dial-up modem's),
// so a server that sends just enough to pass the window above is cut off
// instead of holding the request for ever. The slowest body the limits
// allow (BODY_LIMIT_BYTES at this rate) thus ends within a day.
constexpr int32_t SLOW_BODY_GRACE_MS = 60000;
constexpr int64_t SLOW_BODY_MIN_BYTES_PER_SECOND = 4096;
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

// The announced length: -1 when it is missing, negative or unreadable.
int64_t AnnouncedLength(const char* text) {
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    return end == text || value < 0 ? -1 : int64_t(value);
}

// The published total: a length of the "unknown" mark or more stays just
// below it.
int32_t PublishedTotal(int64_t announced) {
    if (announced < 0) return UNKNOWN_TOTAL_BYTES;
    return announced >= UNKNOWN_TOTAL_BYTES ? UNKNOWN_TOTAL_BYTES - 1 : int32_t(announced);
}

bool WantsText(const Game_DownloadState& state) {
    return !state.textRefused && (state.textOnly || state.resultVariableId > 0);
}

// A text result needs the body whole in memory; a file alone does not.
bool HoldsWholeBody(const Game_DownloadState& state) { return WantsText(state); }

// Where the next body byte goes in the body block.
size_t BodyEnd(const Game_DownloadState& state) { return size_t(state.bodyLength - state.heldFrom); }

// The longest body the request takes: a text-only request holds it in
// memory; a file goes to the disk as it comes.
int64_t BodyLimit(const Game_DownloadState& state) {
    return state.textOnly ? TEXT_BODY_LIMIT_BYTES : BODY_LIMIT_BYTES;
}

// A request that saves a file and fills a text: a body of `bytes` beyond
// the text limit is still saved, but its text is not kept (a cut text would
// pass for the whole). From here on the body goes to the file only.
void RefuseTextBeyondLimit(Game_DownloadState& state, int64_t bytes) {
    if (!WantsText(state) || state.textOnly || bytes <= TEXT_BODY_LIMIT_BYTES) return;
    state.textRefused = true;
    const std::string line = std::string("ファイル ") + state.urlFileName + " は " +
                             std::to_string(TEXT_BODY_LIMIT_BYTES) + " byte を超えるため結果の文字列に入れません\n";
    Tovix::Log_AddText(line.c_str());
}

// Makes room for `bytes` in the body block, keeping what it holds; false
// when the heap has no such block (the body is then left as it was).
bool ReserveBody(DownloadBody& body, size_t bytes) {
    if (bytes <= body.capacityBytes) return true;
    void* block = Tovix::Memory_Realloc(body.bytes, bytes, __FILE__, __LINE__);
    if (block == nullptr) return false;
    body.bytes = static_cast<unsigned char*>(block);
    body.capacityBytes = bytes;
    return true;
}

// Room for `count` more bytes and the spare zeros: doubling, within the
// limit, so a body of unknown length is copied only a few times.
bool GrowBody(Game_DownloadState& state, uint32_t count) {
    const size_t needed = BodyEnd(state) + count + BODY_SPARE_BYTES;
    if (needed <= state.body.capacityBytes) return true;
    const size_t limit = size_t(BodyLimit(state)) + BODY_SPARE_BYTES;
    return ReserveBody(state.body, std::min(std::max(needed, 2 * state.body.capacityBytes), limit));
}

// The first block: for a body held whole, the announced length when the
// limit allows it, else a starting size. A length the heap cannot give at
// once (a lying one, on a 32-bit system) falls back to growing with what
// arrives. A body that goes to the file only takes one write piece and one
// read.
bool ReserveFirstBody(Game_DownloadState& state) {
    RefuseTextBeyondLimit(state, state.announcedBytes);
    if (!HoldsWholeBody(state))
        return ReserveBody(state.body, size_t(WRITE_STEP_BYTES) + size_t(state.readSize) + BODY_SPARE_BYTES);
    const bool announcedFits = state.announcedBytes >= 0 && state.announcedBytes <= BodyLimit(state);
    if (announcedFits && ReserveBody(state.body, size_t(state.announcedBytes) + BODY_SPARE_BYTES)) return true;
    return ReserveBody(state.body, BODY_FIRST_RESERVE_BYTES);
}

// A body over the limit fails the request; the log says why, since a
// failed request shows no window.
bool RefuseLength(const Game_DownloadState& state) {
    const std::string line = FillMessage(LookupMessageText(u"ファイル %s のダウンロードに失敗しました"), {state.urlFileName}) +
                             " (> " + std::to_string(BodyLimit(state)) + " bytes)\n";
    Tovix::Log_AddText(line.c_str());
    return false;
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

// Bytes a server sends beyond the length it announced are not part of the
// body: reading stops at the announced end.
uint32_t WithinAnnounced(const Game_DownloadState& state, uint32_t count) {
    if (state.announcedBytes < 0) return count;
    return uint32_t(std::min<int64_t>(count, state.announcedBytes - state.bodyLength));
}

struct StallWatch {
    int32_t windowStartMs;
    int64_t windowBytes;
    int32_t bodyStartMs;
};

// Whether `bodyBytes` came too slowly since the body began.
bool TooSlow(const StallWatch& watch, int64_t bodyBytes) {
    const int64_t elapsed = DownloadHooks.NowMs() - watch.bodyStartMs;
    if (elapsed < SLOW_BODY_GRACE_MS) return false;
    return bodyBytes * 1000 < SLOW_BODY_MIN_BYTES_PER_SECOND * elapsed;
}

bool Stalled(StallWatch& watch, uint32_t count) {
    watch.windowBytes += count;
    const int32_t now = DownloadHooks.NowMs();
    if (now - watch.windowStartMs < STALL_WINDOW_MS) return false;
    const bool stalled = watch.windowBytes < STALL_MIN_BYTES;
    watch.windowStartMs = now;
    watch.windowBytes = 0;
    return stalled;
}

// The failure that ends a stalled body shows no window: the log says it.
bool ReportStall(const Game_DownloadState& state) {
    const std::string line =
        FillMessage(LookupMessageText(u"ファイル %s のダウンロードが途中中断されてしまいました"), {state.urlFileName});
    Tovix::Log_AddText((line + "\n").c_str());
    return false;
}

// A body shorter than announced is a broken transfer, not a whole file.
bool Whole(const Game_DownloadState& state) {
    return state.announcedBytes < 0 || state.bodyLength == state.announcedBytes;
}

// Writes what arrived since the last write to the temporary file once a
// piece has gathered (`end`: whatever there is) and starts it on its way to
// the disk. After a failed write nothing more is written: the body is read
// on all the same, and the delivery fails as a failed write at the end
// would (the old file kept).
void PassToFile(Game_DownloadState& state, bool end) {
    if (state.textOnly || state.fileHandle == nullptr) return;
    const int64_t bytes = int64_t(state.bodyLength) - state.fileBytes;
    if (bytes == 0 || (!end && bytes < WRITE_STEP_BYTES)) return;
    if (state.fileError == 0) {
        size_t written = 0;
        const unsigned char* from = state.body.data() + (state.fileBytes - state.heldFrom);
        state.fileError = Tovix::File_Write(state.fileHandle, from, size_t(bytes), &written);
        state.bytesWritten += written;
        if (state.fileError == 0) Tovix::File_StartWriteBack(state.fileHandle, state.fileBytes, bytes);
    }
    state.fileBytes = state.bodyLength;
    if (!HoldsWholeBody(state)) state.heldFrom = state.bodyLength;
}

// True when the whole body reached the temporary file and the disk.
bool FinishTempFile(Game_DownloadState& state) {
    if (state.textOnly || state.fileHandle == nullptr) return false;
    PassToFile(state, true);
    const int flushed = Tovix::File_FlushWrite(state.fileHandle);
    if (state.fileError == 0) state.fileError = flushed;
    Tovix::File_CloseWrite(state.fileHandle);
    state.fileHandle = nullptr;
    return state.fileError == 0 && state.bytesWritten == size_t(state.bodyLength);
}

enum class Chunk { More, End, Failed };

// One read of the body into `body`; `publish` says whether the progress
// fields take it now. The read lands in the body block itself when a whole
// read fits there (bytes beyond what is taken are simply not counted), else
// in the read buffer, from which it is copied once room has been made.
Chunk TakeChunk(Game_DownloadState& state, const Tovix::HTTP_CLIENT& client, StallWatch& watch, bool publish) {
    void* request = state.requestHandle.load();
    const bool inPlace = BodyEnd(state) + size_t(state.readSize) + BODY_SPARE_BYTES <= state.body.capacityBytes;
    unsigned char* target = inPlace ? state.body.bytes + BodyEnd(state) : state.readBuffer;
    uint32_t count = 0;
    state.lastReadOk = client.Read(request, target, uint32_t(state.readSize), &count) == 0 ? 1 : 0;
    state.lastReadBytes = count;
    if (!state.lastReadOk || Aborted(state) || count > uint32_t(state.readSize)) return Chunk::Failed;
    count = WithinAnnounced(state, count);
    if (int64_t(state.bodyLength) + count > BodyLimit(state)) {
        RefuseLength(state);
        return Chunk::Failed;
    }
    RefuseTextBeyondLimit(state, int64_t(state.bodyLength) + count);
    if (count != 0 && (Stalled(watch, count) || TooSlow(watch, state.bodyLength + int64_t(count)))) {
        ReportStall(state);
        return Chunk::Failed;
    }
    if (publish) UpdateProgress(state, count);
    if (count == 0) return Chunk::End;
    if (!inPlace) {
        if (!GrowBody(state, count)) return Chunk::Failed;
        std::memcpy(state.body.bytes + BodyEnd(state), state.readBuffer, count);
    }
    state.bodyLength += int32_t(count);
    PassToFile(state, false);
    return state.bodyLength == state.announcedBytes ? Chunk::End : Chunk::More;
}

// The half-second pause after the response head is the command's own
// timing, which scripts that watch the progress see: nothing of the body is
// published, and no failure reported, before it has passed. The body is read
// meanwhile all the same, so that a fast one is not held up by the pause;
// what arrived is published at its end, as the first reads after it would.
// A body whole before the pause is over is finished in the temporary file
// while it runs (the target is replaced only at the end, as before).
Chunk SettleWhileReading(Game_DownloadState& state, const Tovix::HTTP_CLIENT& client, StallWatch& watch,
                         std::optional<bool>* written) {
    const int32_t end = DownloadHooks.NowMs() + SETTLE_MS;
    Chunk chunk = Chunk::More;
    while (chunk == Chunk::More && DownloadHooks.NowMs() - end < 0) chunk = TakeChunk(state, client, watch, false);
    if (chunk == Chunk::End && Whole(state)) *written = FinishTempFile(state);
    WorkerSleep(state, end - DownloadHooks.NowMs());
    if (chunk == Chunk::End || (chunk == Chunk::More && state.bodyLength > 0))
        UpdateProgress(state, uint32_t(state.bodyLength));
    return chunk;
}

// `written` takes the temporary file's write when it was made meanwhile.
bool ReadBody(Game_DownloadState& state, const Tovix::HTTP_CLIENT& client, std::optional<bool>* written) {
    if (state.announcedBytes > BodyLimit(state)) {
        WorkerSleep(state, SETTLE_MS);
        return RefuseLength(state);
    }
    const int32_t now = DownloadHooks.NowMs();
    StallWatch watch = {now, 0, now};
    Chunk chunk = SettleWhileReading(state, client, watch, written);
    while (chunk == Chunk::More) chunk = TakeChunk(state, client, watch, true);
    return chunk == Chunk::End;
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
    if (state.resultVariableId <= 0 || state.textRefused) return;
    // Room for the spare zeros is always kept (GrowBody, ReserveFirstBody).
    std::memset(state.body.bytes + state.bodyLength, 0, BODY_SPARE_BYTES);
    const char* text = reinterpret_cast<const char*>(state.body.data());
    std::string result(text, strnlen(text, size_t(state.bodyLength)));
    if (state.convertResult) result = DownloadHooks.ToUtf8(result);
    state.resultText = HarmlessText(result);
}

void CloseExchange(Game_DownloadState& state, const Tovix::HTTP_CLIENT& client) {
    if (void* request = state.requestHandle.exchange(nullptr)) client.CloseRequest(request);
    if (state.connectionHandle != nullptr) client.CloseConnection(state.connectionHandle);
    if (state.sessionHandle != nullptr) client.CloseSession(state.sessionHandle);
    state.connectionHandle = state.sessionHandle = nullptr;
}

// The temporary file beside the target is renamed over it, in one step: an
// old file is replaced only by a body written whole, and stays as it was
// when the write or the rename fails (a full disk, a read-only file, a
// folder of that name).
void Deliver(Game_DownloadState& state, bool written) {
    if (state.textOnly || state.resultVariableId == -2) {
        state.status = 1;
        return;
    }
    const std::string finalName = DownloadFinalName(state);
    const std::u16string temp = Utf8ToWideText(state.tempPath);
    const bool replaced = written && Tovix::File_Replace(temp.c_str(), Utf8ToWideText(finalName).c_str()) == 0;
    if (!replaced) {
        state.errorLines[0] = COPY_ERROR;
        state.errorLines[1] = finalName;
        Tovix::File_Delete(temp.c_str());
    }
    state.status = replaced ? 1 : -1;
}

}  // namespace

void FreeDownloadBody(Game_DownloadState& state) {
    Tovix::Memory_Free(state.body.bytes);
    state.body = DownloadBody();
    state.hasBody = false;
    state.textRefused = false;
    state.bodyLength = 0;
    state.heldFrom = 0;
    state.fileBytes = 0;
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
    state.announcedBytes =
        client.QueryContentLength(state.requestHandle.load(), length, sizeof length) == 0 ? AnnouncedLength(length) : -1;
    state.totalBytes = PublishedTotal(state.announcedBytes);
    FreeDownloadBody(state);
    state.bytesWritten = 0;
    if (!ReserveFirstBody(state)) return Fail(state);
    state.hasBody = true;
    state.status = 0;
    std::optional<bool> written;
    if (!ReadBody(state, client, &written) || !Whole(state)) return Fail(state);
    // The temporary file is finished before the pacing waits, so that they
    // hide the flush; the target is replaced only after them.
    if (!written) written = FinishTempFile(state);
    PaceEnd(state);
    if (Aborted(state)) return Fail(state);
    TakeTextResult(state);
    FreeDownloadBody(state);
    CloseExchange(state, client);
    Deliver(state, *written);
    return 0;
}

void DownloadThreadEntry(Tovix::THREAD_RECORD*, void* record) {
    Game_DownloadState& state = *static_cast<Game_DownloadState*>(record);
    DownloadWorker(state);
    // The last touch of the record: the main thread may take it from here.
    state.threadEnded.store(true, std::memory_order_release);
}
