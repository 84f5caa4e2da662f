#include "message/download/Download.h"

#include <cstring>

#include "TvFile.h"
#include "TvPlatform.h"
#include "TvTimer.h"
#include "data/GameFailureHooks.h"
#include "lang/MessageLookup.h"
#include "common/FileHelpers.h"
#include "common/GameText.h"
#include "common/TextHelpers.h"

namespace {

// The waits before a request, by the age rank of the earlier request tested
// (1 the previous one); rank 3 is not tested.
struct PacingStep {
    int32_t stamp;
    int32_t milliseconds;
};
constexpr PacingStep START_PACING[] = {{1, 200}, {2, 200}, {4, 1000}, {5, 1000}};
constexpr const char DEFAULT_FILE_NAME[] = "index.htm";

// The built-in messages have none for a name too long for its field, which
// was reported as one leaving the game folder: this line is shown as it is.
std::string NameTooLongLine() {
    return "[ダウンロード] URLのファイル名が長すぎます (" + std::to_string(URL_FILE_NAME_BYTES - 1) + " byte まで)";
}
// How often the abort looks whether the worker has ended.
constexpr int32_t ABORT_POLL_MS = 5;
constexpr const char* LOOPBACK_PREFIXES[] = {"http://localhost:", "http://localhost/", "https://localhost:",
                                             "https://localhost/"};

int32_t LibraryNow() { return Tovix::Timer_GetMilliseconds(); }
void LibraryWait(int32_t milliseconds) { Tovix::Timer_Wait(milliseconds); }
void ThreadSleep(int32_t milliseconds) { Tovix::Thread_Sleep(milliseconds); }
const Tovix::HTTP_CLIENT* PlatformClient() { return Tovix::HttpPlatform_GetClient(); }
int32_t NoPlayTime() { return 0; }
std::string NoText() { return std::string(); }
bool NoTestPlay() { return false; }
std::string SameText(const std::string& text) { return text; }
void DropResult(int32_t, const std::string&) {}

std::string ReduceDoubleSlashes(std::string text) {
    for (size_t at = text.find("//"); at != std::string::npos; at = text.find("//", at)) text.erase(at, 1);
    return text;
}

bool StartsWithLoopback(const std::string& url) {
    for (const char* prefix : LOOPBACK_PREFIXES) {
        if (url.compare(0, std::strlen(prefix), prefix) == 0) return true;
    }
    return false;
}

void SetCurrentFolder(const std::string& folder) { Tovix::Platform_SetCurrentDirectory(Utf8ToWideText(folder).c_str()); }

void ReleaseWaiter(Game_DownloadState& state) {
    if (state.waitFlag == nullptr) return;
    *state.waitFlag = 0;
    state.waitFlag = nullptr;
}

void MarkFailedAndIdle(Game_DownloadState& state) {
    state.totalBytes = -1;
    state.receivedBytes = -1;
    state.status = -1;
    state.busy = 0;
    ReleaseWaiter(state);
}

// Back to idle: what the request held is released and its temporary file
// deleted. Only ever called when no worker runs.
void ReturnToIdle(Game_DownloadState& state) {
    FreeDownloadBody(state);
    if (!state.textOnly && state.fileHandle != nullptr) Tovix::File_CloseWrite(state.fileHandle);
    state.fileHandle = nullptr;
    const Tovix::HTTP_CLIENT* client = DownloadHooks.Client();
    if (void* request = state.requestHandle.exchange(nullptr)) client->CloseRequest(request);
    if (state.sessionHandle != nullptr) client->CloseSession(state.sessionHandle);
    if (state.connectionHandle != nullptr) client->CloseConnection(state.connectionHandle);
    state.sessionHandle = state.connectionHandle = nullptr;
    SetCurrentFolder(state.gameFolder);
    if (!state.textOnly && !state.tempPath.empty()) Tovix::File_Delete(Utf8ToWideText(state.tempPath).c_str());
    MarkFailedAndIdle(state);
}

// A request refused before any worker exists: only the busy flag and the
// waiter are given back.
bool Refuse(Game_DownloadState& state, const std::string& line1, const std::string& line2,
            const std::string& line3) {
    if (!line1.empty() || !line2.empty() || !line3.empty()) ShowErrorWindow(line1.c_str(), line2.c_str(), line3.c_str());
    MarkFailedAndIdle(state);
    return true;
}

void PaceStart(Game_DownloadState& state) {
    for (int32_t i = REQUEST_STAMP_COUNT - 1; i > 0; --i) state.requestStamps[i] = state.requestStamps[i - 1];
    state.requestStamps[0] = DownloadHooks.PlayTimeSeconds();
    for (const PacingStep& step : START_PACING) {
        if (state.requestStamps[step.stamp] >= DownloadHooks.PlayTimeSeconds() - PACING_WINDOW_SECONDS)
            DownloadHooks.Wait(step.milliseconds);
    }
}

void TakeRequest(Game_DownloadState& state, const Game_DownloadRequest& request) {
    state.busy = 1;
    state.waitFlag = request.WaitFlag;
    if (state.waitFlag != nullptr) *state.waitFlag = 1;
    state.textOnly = request.TextOnly;
    state.url = request.Url;
    state.isPost = request.IsPost;
    state.postText = request.PostText;
    state.convertResult = request.ConvertResult;
    state.isLoopback = StartsWithLoopback(request.Url) ? 1 : 0;
    state.tempPath.clear();
}

bool LaunchWorker(Game_DownloadState& state) {
    state.threadEnded = false;
    state.abortRequested = false;
    if (Tovix::Thread_Create(&state.thread, DownloadThreadEntry, &state) != 0) {
        state.threadEnded = true;
        return false;
    }
    // The new thread suspends itself first: the resume counts only once it has.
    while (Tovix::Thread_Resume(&state.thread) != 1) Tovix::Thread_Sleep(0);
    return true;
}

// Waits until the worker has left the record; then its thread handle goes.
void JoinWorker(Game_DownloadState& state) {
    while (!state.threadEnded.load(std::memory_order_acquire)) Tovix::Thread_Sleep(ABORT_POLL_MS);
    Tovix::Thread_Delete(&state.thread);
}

// A name taken from an address is used as a file name in the game folder:
// it may not name a folder above it or another folder.
bool SafeFileName(const std::string& name) {
    return name.find("..") == std::string::npos && name.find_first_of("/\\") == std::string::npos;
}

// What stands after the last slash but names no file: the folder itself or
// the one above, or a host with its port ("http://host:8080" has no path).
bool NamesNoFile(const std::string& name) { return name == "." || name == ".." || name.find(':') != std::string::npos; }

// Backslashes count as slashes in a destination (the folders are made so),
// and the file goes where those folders are, on every platform.
std::string DestinationPath(const std::string& gameFolder, const std::string& destination) {
    return ReduceDoubleSlashes(gameFolder + ReplaceAll(destination, "\\", "/"));
}

// The body is written beside its target and renamed over it, so a target is
// replaced only by a whole body and never lost to a failed one. A request
// that keeps its data in the temporary file (result variable -2) keeps it
// under the name in the game folder that scripts look for.
std::string TempPathOf(const Game_DownloadState& state) {
    if (state.resultVariableId == -2) return state.gameFolder + state.urlFileName + "_tmp";
    return DownloadFinalName(state) + "_tmp";
}

}  // namespace

bool UrlFileName(const std::string& url, std::string* name) {
    const std::string bare = url.substr(0, url.find('?'));
    name->clear();
    if (bare.size() <= 1 || bare.back() == '/') {
        *name = DEFAULT_FILE_NAME;
        return true;
    }
    const size_t slash = bare.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return true;
    *name = bare.substr(slash + 1);
    if (NamesNoFile(*name)) name->clear();
    return name->size() < URL_FILE_NAME_BYTES && SafeFileName(*name);
}

std::string DownloadFinalName(const Game_DownloadState& state) {
    const std::string& destination = state.destinationPath;
    const bool folder = !destination.empty() && destination.back() == '/';
    return folder ? destination + state.urlFileName : destination;
}

const char DOWNLOAD_USER_AGENT[] = "Zelk";

const Game_DownloadHooks IdleDownloadHooks = {
    PlatformClient, LibraryNow, LibraryWait, ThreadSleep, NoPlayTime, NoText,
    NoText,         NoText,     NoTestPlay,  NoText,      SameText,   DropResult,
};
Game_DownloadHooks DownloadHooks = IdleDownloadHooks;

Game_DownloadState DownloadState;
std::atomic<int32_t> lastHttpStatus{0};

void InitDownloadState() {
    Game_DownloadState& s = DownloadState;
    s.busy = s.isPost = s.textOnly = s.convertResult = s.isLoopback = 0;
    s.urlFileName[0] = '\0';
    s.status = -1;
    s.receivedBytes = s.totalBytes = s.bytesPerSecond = s.remainingSeconds = 0;
    s.readSize = READ_SIZE;
    s.announcedBytes = -1;
    for (int32_t& stamp : s.requestStamps) stamp = -100;
    s.destinationPath.clear();
    s.url.clear();
    s.gameFolder.clear();
    s.tempPath.clear();
    s.postText.clear();
    s.resultText.clear();
    for (std::string& line : s.errorLines) line.clear();
    s.waitFlag = nullptr;
    FreeDownloadBody(s);
}

void DestroyDownloadState() {
    AbortDownload();
    if (DownloadState.fileHandle != nullptr) Tovix::File_CloseWrite(DownloadState.fileHandle);
    DownloadState.fileHandle = nullptr;
    InitDownloadState();
}

bool StartDownload(const Game_DownloadRequest& request) {
    Game_DownloadState& state = DownloadState;
    if (state.busy) return false;
    TakeRequest(state, request);
    const std::string& destination = request.Destination;
    if (destination.find(':') != std::string::npos || destination.find("..") != std::string::npos) {
        if (!DownloadHooks.IsTestPlay()) return Refuse(state, "", "", "");
        return Refuse(state, LookupMessageText(u"[ダウンロード] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
                      LookupMessageText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
                      DownloadHooks.EventLocation());
    }
    std::string name;
    if (!UrlFileName(request.Url, &name)) {
        if (name.size() >= URL_FILE_NAME_BYTES)
            return Refuse(state, NameTooLongLine(), "URL : " + request.Url, "");
        return Refuse(state, LookupMessageText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
                      "URL : " + request.Url, "");
    }
    if (name.empty()) {
        return Refuse(state, LookupMessageText(u"URLにファイル名が指定されていません"), "URL : " + request.Url, "");
    }
    std::memcpy(state.urlFileName, name.c_str(), name.size() + 1);
    const std::string gameFolder = DownloadHooks.GameFolder();
    CreateFolderPath(destination, gameFolder + "/");
    SetCurrentFolder(gameFolder);
    state.destinationPath = DestinationPath(gameFolder, destination);
    state.gameFolder = gameFolder;
    state.resultVariableId = request.ResultVariableId;
    state.startTimeMs = DownloadHooks.NowMs();
    state.bytesPerSecond = 0;
    state.playTimeSeconds = DownloadHooks.PlayTimeSeconds();
    if (!state.isLoopback) PaceStart(state);
    state.tempPath = TempPathOf(state);
    state.status = 0;
    for (std::string& line : state.errorLines) line.clear();
    state.resultText.clear();
    // A worker that cannot start leaves the record idle, never busy for ever.
    if (!LaunchWorker(state)) return Refuse(state, "", "", "");
    return true;
}

void ReportDownloadError(const std::string& line1, const std::string& line2, const std::string& line3) {
    if (!line1.empty() || !line2.empty() || !line3.empty()) ShowErrorWindow(line1.c_str(), line2.c_str(), line3.c_str());
    ReturnToIdle(DownloadState);
}

void AbortDownload() {
    Game_DownloadState& state = DownloadState;
    if (!Tovix::Thread_IsValid(&state.thread)) return;
    if (!state.threadEnded.load(std::memory_order_acquire)) {
        // The worker is told to stop and its blocked read is cut; the record
        // is touched only once it has left.
        state.abortRequested = true;
        // The request is taken out of the record before it is cancelled: the
        // worker, finding the field empty, leaves it alone, so it cannot be
        // closed (and freed) between this read and the cancel. It is closed
        // here once the worker has let go of it.
        void* request = state.requestHandle.exchange(nullptr);
        const Tovix::HTTP_CLIENT* client = DownloadHooks.Client();
        if (request != nullptr) client->Cancel(request);
        JoinWorker(state);
        if (request != nullptr) client->CloseRequest(request);
        ReturnToIdle(state);
        state.publishedStatus = -1;
    }
    SetCurrentFolder(state.gameFolder);
}

int32_t PublishedDownloadValue(int32_t n) {
    const Game_DownloadState& s = DownloadState;
    const int32_t values[] = {s.publishedReceived, s.publishedTotal,     s.publishedRate,
                              s.publishedElapsed,  s.publishedRemaining, s.publishedStatus};
    return n >= 0 && n < 6 ? values[n] : 0;
}

void PollDownload() {
    Game_DownloadState& state = DownloadState;
    state.publishedReceived = state.receivedBytes;
    const int32_t total = state.totalBytes;
    state.publishedTotal = total == UNKNOWN_TOTAL_BYTES ? -1 : total;
    state.publishedRate = state.bytesPerSecond;
    state.publishedElapsed = state.elapsedSeconds;
    state.publishedRemaining = state.remainingSeconds;
    state.publishedStatus = state.status;
    state.playTimeSeconds = DownloadHooks.PlayTimeSeconds();
    if (!state.busy) return;
    if (!state.threadEnded.load(std::memory_order_acquire)) {
        SetCurrentFolder(state.gameFolder);
        return;
    }
    if (state.status == -1) {
        ReportDownloadError(state.errorLines[0], state.errorLines[1], state.errorLines[2]);
        Tovix::Thread_Delete(&state.thread);
        return;
    }
    if (state.status == 1) {
        if (state.resultVariableId > 0) DownloadHooks.WriteResult(state.resultVariableId, state.resultText);
        state.busy = 0;
        ReleaseWaiter(state);
    }
    Tovix::Thread_Delete(&state.thread);
    SetCurrentFolder(state.gameFolder);
}
