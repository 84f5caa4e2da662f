// Arbitrary bytes as an HTTP response through a fake connection into the
// download worker: the first byte chooses the request (bit 0 a text result,
// bit 1 a file too, bit 2 a code-page conversion, bit 3 a POST), then come
// the status text and the Content-Length text (each up to a line feed; a
// missing line means the query fails), then the body, handed out in pieces
// whose sizes the bytes of the body themselves choose. The worker must stay
// inside its buffers whatever the response claims, and end with status 1 or
// -1 and a text result no longer than the body.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

#include "FuzzHooks.h"
#include "TvFile.h"
#include "message/download/Download.h"

namespace {

struct FuzzResponse {
    std::string_view status;
    bool hasStatus = false;
    std::string_view length;
    bool hasLength = false;
    std::string_view body;
    size_t at = 0;
};
FuzzResponse Response;
int32_t FuzzNow = 0;

bool TakeLine(std::string_view* rest, std::string_view* line) {
    const size_t end = rest->find('\n');
    if (end == std::string_view::npos) return false;
    *line = rest->substr(0, end);
    rest->remove_prefix(end + 1);
    return true;
}

int Split(const char*, Tovix::HTTP_URL_PARTS* parts) {
    std::snprintf(parts->HostName, sizeof parts->HostName, "localhost");
    std::snprintf(parts->UrlPath, sizeof parts->UrlPath, "/f");
    parts->Port = 80;
    parts->Scheme = Tovix::HTTP_SCHEME_HTTP;
    return 0;
}
void* Open(const char*, int, const char*) { return &Response; }
void* Connect(void* session, const char*, uint16_t) { return session; }
void* Request(void* connection, const char*, const char*, int) { return connection; }
int Send(void*, const char*, const void*, size_t) { return 0; }
int Status(void*, int32_t* status) {
    if (!Response.hasStatus) return -1;
    *status = std::atoi(std::string(Response.status).c_str());
    return 0;
}
int Length(void*, char* text, size_t bytes) {
    if (!Response.hasLength) return -1;
    const size_t count = std::min(bytes - 1, Response.length.size());
    std::memcpy(text, Response.length.data(), count);
    text[count] = '\0';
    return 0;
}
int Read(void*, void* buffer, uint32_t bytes, uint32_t* read) {
    const size_t left = Response.body.size() - Response.at;
    if (left == 0) {
        *read = 0;
        return 0;
    }
    const size_t piece = 1 + static_cast<unsigned char>(Response.body[Response.at]) * 16;
    const size_t count = std::min({left, piece, size_t(bytes)});
    std::memcpy(buffer, Response.body.data() + Response.at, count);
    Response.at += count;
    *read = uint32_t(count);
    return 0;
}
void Cancel(void*) {}
void Close(void*) {}
const Tovix::HTTP_CLIENT Client = {Split, Open, Connect, Request, Send, Status, Length, Read, Cancel, Close, Close, Close};

std::string FuzzFolder() {
    static const std::string folder = [] {
        const auto path = std::filesystem::temp_directory_path() / ("tovix-fuzz-download-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        return path.generic_string() + "/";
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    if (size == 0) return 0;
    const uint8_t choice = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    Response = FuzzResponse{};
    Response.hasStatus = TakeLine(&rest, &Response.status);
    Response.hasLength = Response.hasStatus && TakeLine(&rest, &Response.length);
    Response.body = rest;
    DownloadHooks = IdleDownloadHooks;
    DownloadHooks.Client = [] { return &Client; };
    DownloadHooks.NowMs = [] { return FuzzNow; };
    DownloadHooks.Sleep = [](int32_t ms) { FuzzNow += ms; };
    DownloadHooks.Proxy = [] { return std::string("NO"); };
    DownloadHooks.ToUtf8 = [](const std::string& text) { return text; };
    Game_DownloadState& state = DownloadState;
    InitDownloadState();
    state.url = "http://localhost/f";
    state.isLoopback = 1;
    state.resultVariableId = (choice & 1) ? 3000000 : 0;
    state.textOnly = (choice & 2) ? 0 : 1;
    state.convertResult = (choice >> 2) & 1;
    state.isPost = (choice >> 3) & 1;
    state.postText = "<<CONTENT>>text/plain<<CONTENT_END>>x";
    state.gameFolder = FuzzFolder();
    state.destinationPath = FuzzFolder() + "out.bin";
    state.tempPath = FuzzFolder() + "f_tmp";
    DownloadWorker(state);
    const int32_t status = state.status;
    if (status != 1 && status != -1) std::abort();
    if (state.resultText.size() > Response.body.size()) std::abort();
    if (status == 1 && state.bodyLength != 0) std::abort();  // freed after delivery
    if (state.fileHandle != nullptr) Tovix::File_CloseWrite(state.fileHandle);
    state.fileHandle = nullptr;
    FreeDownloadBody(state);
    return 0;
}
