// The Windows HTTP client over WinINet's narrow entries, reached through the
// library's entry table. A request is a small record around its WinINet
// handle, so that a cancel from another thread can close the handle (which
// makes a blocked InternetReadFile fail) without a second close later.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "TvHttp.h"
#include "TvPlatform.h"
#include "TvWinAPI.h"

namespace Tovix {
namespace {

// Every request reads no cache and writes none; HTTPS ones accept a server
// certificate with wrong dates or another host name.
constexpr DWORD PLAIN_FLAGS = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
constexpr DWORD SECURE_FLAGS =
    PLAIN_FLAGS | INTERNET_FLAG_SECURE | INTERNET_FLAG_IGNORE_CERT_DATE_INVALID | INTERNET_FLAG_IGNORE_CERT_CN_INVALID;
// Pins the combined values at compile time: 0x80000000 and 0x04000000 make the plain flags, and
// 0x00800000, 0x2000 and 0x1000 are added for HTTPS.
static_assert(PLAIN_FLAGS == 0x84000000u && SECURE_FLAGS == 0x84803000u);

struct WinRequest {
    // Null once the handle has been closed. Whoever swaps the value out has the duty to close it.
    std::atomic<HINTERNET> handle{nullptr};
};

// Checks just the two entries without which no session can be opened and closed; the other
// functions test their own entry before they call it.
bool Ready() {
    WinAPI_EnsureLoaded();
    return WinAPI.InternetOpenAFunc != nullptr && WinAPI.InternetCloseHandleFunc != nullptr;
}

// The exchange is one atomic step, so if Cancel and CloseRequest meet, one gets the handle and
// closes it while the other gets null and does nothing.
void CloseHandleOnce(std::atomic<HINTERNET>& handle) {
    HINTERNET taken = handle.exchange(nullptr);
    if (taken != nullptr) WinAPI.InternetCloseHandleFunc(taken);
}

int SplitUrl(const char* url, HTTP_URL_PARTS* parts) {
    // Cleared before the first check, so a failed split leaves no parts of an earlier URL behind.
    std::memset(parts, 0, sizeof(*parts));
    if (!Ready() || WinAPI.InternetCrackUrlAFunc == nullptr) return -1;
    URL_COMPONENTSA components = {};
    components.dwStructSize = sizeof(components);
    // WinINet copies the host and path into these buffers. The lengths go in as capacities, and a
    // part that does not fit makes the call fail, giving -1.
    components.lpszHostName = parts->HostName;
    components.dwHostNameLength = DWORD(sizeof(parts->HostName));
    components.lpszUrlPath = parts->UrlPath;
    components.dwUrlPathLength = DWORD(sizeof(parts->UrlPath));
    if (!WinAPI.InternetCrackUrlAFunc(url, DWORD(std::strlen(url)), 0, &components)) return -1;
    // Filled in even when the URL names no port: 443 for an https address, 80 for an http one.
    parts->Port = components.nPort;
    // Another scheme, such as ftp, still splits with success; OpenRequest is where it is refused.
    parts->Scheme = components.nScheme == INTERNET_SCHEME_HTTP    ? HTTP_SCHEME_HTTP
                    : components.nScheme == INTERNET_SCHEME_HTTPS ? HTTP_SCHEME_HTTPS
                                                                  : HTTP_SCHEME_OTHER;
    return 0;
}

DWORD AccessType(int access) {
    if (access == HTTP_ACCESS_DIRECT) return INTERNET_OPEN_TYPE_DIRECT;
    if (access == HTTP_ACCESS_PROXY) return INTERNET_OPEN_TYPE_PROXY;
    // Any other value falls back to the proxy settings configured in Windows.
    return INTERNET_OPEN_TYPE_PRECONFIG;
}

void* OpenSession(const char* agent, int access, const char* proxyName) {
    if (!Ready()) return nullptr;
    // WinINet expects a proxy name only with the proxy access type, so a name given with another
    // type is dropped.
    const char* proxy = access == HTTP_ACCESS_PROXY ? proxyName : nullptr;
    return WinAPI.InternetOpenAFunc(agent, AccessType(access), proxy, nullptr, 0);
}

void* Connect(void* session, const char* hostName, uint16_t port) {
    if (session == nullptr || WinAPI.InternetConnectAFunc == nullptr) return nullptr;
    return WinAPI.InternetConnectAFunc(static_cast<HINTERNET>(session), hostName, port, nullptr, nullptr,
                                       INTERNET_SERVICE_HTTP, 0, 0);
}

void* OpenRequest(void* connection, const char* verb, const char* urlPath, int scheme) {
    if (connection == nullptr || WinAPI.HttpOpenRequestAFunc == nullptr) return nullptr;
    if (scheme != HTTP_SCHEME_HTTP && scheme != HTTP_SCHEME_HTTPS) return nullptr;
    const DWORD flags = scheme == HTTP_SCHEME_HTTPS ? SECURE_FLAGS : PLAIN_FLAGS;
    HINTERNET handle = WinAPI.HttpOpenRequestAFunc(static_cast<HINTERNET>(connection), verb, urlPath, nullptr,
                                                   nullptr, nullptr, flags, 0);
    if (handle == nullptr) return nullptr;
    // Made only after WinINet has given a handle, so the failure paths above have nothing to free.
    // The caller owns the record and ends it with CloseRequest.
    WinRequest* request = new WinRequest;
    request->handle.store(handle);
    return request;
}

// Gives null both for no request and for one already cancelled, so each function that asks here
// returns -1 after a cancel.
HINTERNET HandleOf(void* request) {
    return request != nullptr ? static_cast<WinRequest*>(request)->handle.load() : nullptr;
}

int SendRequest(void* request, const char* headers, const void* body, size_t bytes) {
    HINTERNET handle = HandleOf(request);
    if (handle == nullptr || WinAPI.HttpSendRequestAFunc == nullptr) return -1;
    const DWORD headerBytes = headers != nullptr ? DWORD(std::strlen(headers)) : 0;
    // The cast is there because the WinINet parameter is not const. A null body is sent with
    // length 0 whatever bytes says.
    const BOOL sent = WinAPI.HttpSendRequestAFunc(handle, headers, headerBytes, const_cast<void*>(body),
                                                  body != nullptr ? DWORD(bytes) : 0);
    return sent ? 0 : -1;
}

int QueryStatus(void* request, int32_t* status) {
    HINTERNET handle = HandleOf(request);
    if (handle == nullptr || WinAPI.HttpQueryInfoAFunc == nullptr) return -1;
    DWORD code = 0;
    DWORD bytes = sizeof(code);
    // The number flag makes WinINet store the status as a DWORD, such as 404, rather than as text.
    if (!WinAPI.HttpQueryInfoAFunc(handle, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &bytes, nullptr))
        return -1;
    *status = int32_t(code);
    return 0;
}

int QueryContentLength(void* request, char* text, size_t bytes) {
    HINTERNET handle = HandleOf(request);
    // A size of 0 is refused here because the last byte of the buffer is written below, and bytes
    // - 1 would wrap around.
    if (handle == nullptr || WinAPI.HttpQueryInfoAFunc == nullptr || bytes == 0) return -1;
    DWORD length = DWORD(bytes);
    if (!WinAPI.HttpQueryInfoAFunc(handle, HTTP_QUERY_CONTENT_LENGTH, text, &length, nullptr)) return -1;
    // Guarantees an end within the buffer: for 32 bytes, text[31] is set to zero. A response
    // without the header has already returned -1.
    text[bytes - 1] = '\0';
    return 0;
}

int Read(void* request, void* buffer, uint32_t bytes, uint32_t* read) {
    *read = 0;
    HINTERNET handle = HandleOf(request);
    if (handle == nullptr || WinAPI.InternetReadFileFunc == nullptr) return -1;
    DWORD count = 0;
    // At the end of the data WinINet succeeds with a count of 0, so a caller reads until the
    // result is 0 with nothing read; -1 is a failure or a cancel.
    if (!WinAPI.InternetReadFileFunc(handle, buffer, bytes, &count)) return -1;
    *read = count;
    return 0;
}

// Closes the handle but keeps the record, so the thread that is reading can still look at it.
// CloseRequest is needed afterwards all the same.
void Cancel(void* request) {
    if (request != nullptr) CloseHandleOnce(static_cast<WinRequest*>(request)->handle);
}

void CloseRequest(void* request) {
    if (request == nullptr) return;
    CloseHandleOnce(static_cast<WinRequest*>(request)->handle);
    // After this the pointer is dead for every thread, so no Cancel may still be running or come
    // later.
    delete static_cast<WinRequest*>(request);
}

void CloseInternetHandle(void* handle) {
    if (handle != nullptr && Ready()) WinAPI.InternetCloseHandleFunc(static_cast<HINTERNET>(handle));
}

// Filled by position in the order of HTTP_CLIENT. OpenSession and Connect both return bare WinINet
// handles, not records, so one function fills the last two entries.
const HTTP_CLIENT WinInetClient = {
    SplitUrl, OpenSession, Connect,      OpenRequest,         SendRequest,        QueryStatus,
    QueryContentLength, Read, Cancel, CloseRequest, CloseInternetHandle, CloseInternetHandle,
};

}  // namespace

const HTTP_CLIENT* HttpPlatform_GetClient() { return &WinInetClient; }

}  // namespace Tovix
