// The headless platform's HTTP client over libcurl's multi interface: the
// transfer advances only inside SendRequest and Read, so the worker reads the
// body piece by piece as it arrives, and a cancel from another thread ends a
// blocked Read within one poll interval.
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "TvHttp.h"
#include "TvPlatform.h"

namespace Tovix {
namespace {

// How long one wait for socket activity lasts before the cancel flag is
// looked at again.
constexpr int POLL_INTERVAL_MS = 50;
// Start value for the code in QueryStatus, where zero also counts as having no status.
constexpr long HTTP_VERSION_UNKNOWN = 0;
// Time limits, as the Windows client has them: a host that does not answer
// the connection, and a transfer that stands still (less than a byte a
// second over the stall time), fail the request instead of holding it open.
constexpr long CONNECT_LIMIT_SECONDS = 30;
// Both stall values must stay above zero, because libcurl takes zero as no limit at all.
constexpr long STALL_LIMIT_SECONDS = 30;
constexpr long STALL_BYTES_PER_SECOND = 1;

struct CurlSession {
    std::string agent;
    int access = HTTP_ACCESS_SYSTEM;
    std::string proxyName;
};

// A connection opens no socket. It keeps host and port for OpenRequest and borrows the session,
// which must stay alive as long as requests are opened from this connection.
struct CurlConnection {
    const CurlSession* session = nullptr;
    std::string hostName;
    uint16_t port = 0;
};

// libcurl holds this block's address as callback data and reads body and headers in place, so the
// block must not move before CloseRequest. Cancel sets the atomic flag from another thread; the
// other fields have no lock and belong to the thread that runs SendRequest and Read.
struct CurlRequest {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string url;
    std::string body;
    // Body bytes received, not yet read: [pendingStart, pendingEnd) of a
    // block that keeps its size between reads.
    std::vector<unsigned char> pending;
    // With 1500 bytes received, a Read of 1024 moves the start to 1024 and leaves 476. The Read
    // that takes those sets both marks back to 0, so the next piece goes to the front of the
    // block.
    size_t pendingStart = 0;
    size_t pendingEnd = 0;
    bool headReceived = false;
    bool finished = false;
    CURLcode result = CURLE_OK;
    std::string contentLength;
    bool hasContentLength = false;
    std::atomic<bool> cancelled{false};
};

std::once_flag GlobalInit;

// SplitUrl and OpenSession both call this, since either may come first. OpenRequest needs no call
// of its own, because its connection already came from a session.
void InitializeCurl() {
    std::call_once(GlobalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// ---- Address splitting

int SchemeOf(const char* scheme) {
    if (std::strcmp(scheme, "http") == 0) return HTTP_SCHEME_HTTP;
    if (std::strcmp(scheme, "https") == 0) return HTTP_SCHEME_HTTPS;
    return HTTP_SCHEME_OTHER;
}

// Copies one part with its terminator, so a 16-byte buffer takes at most 15 characters. A missing
// optional part becomes an empty string and succeeds; a part that is too long fails even when it
// is optional.
bool CopyPart(CURLU* url, CURLUPart part, char* out, size_t bytes, bool required) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK) {
        out[0] = '\0';
        return !required;
    }
    const size_t length = std::strlen(text);
    const bool fits = length < bytes;
    if (fits) std::memcpy(out, text, length + 1);
    curl_free(text);
    return fits;
}

bool FillParts(CURLU* url, HTTP_URL_PARTS* parts) {
    char scheme[16] = {};
    char port[16] = {};
    if (!CopyPart(url, CURLUPART_SCHEME, scheme, sizeof(scheme), true)) return false;
    if (!CopyPart(url, CURLUPART_HOST, parts->HostName, sizeof(parts->HostName), true)) return false;
    if (!CopyPart(url, CURLUPART_PATH, parts->UrlPath, sizeof(parts->UrlPath), true)) return false;
    char query[HTTP_URL_PART_BYTES] = {};
    if (!CopyPart(url, CURLUPART_QUERY, query, sizeof(query), false)) return false;
    // An address that ends in a bare question mark leaves the query empty, and the mark is
    // dropped.
    if (query[0] != '\0') {
        // A path and query that do not fit together are refused, not cut:
        // the length is checked first, so the copy cannot truncate.
        const size_t used = std::strlen(parts->UrlPath);
        const size_t queryBytes = std::strlen(query);
        // The 1 stands for the question mark, and >= keeps a byte for the terminator: "/a" with
        // "b=1" gives 2 + 1 + 3 = 6 characters and needs a field of at least 7 bytes.
        if (used + 1 + queryBytes >= sizeof(parts->UrlPath)) return false;
        parts->UrlPath[used] = '?';
        std::memcpy(parts->UrlPath + used + 1, query, queryBytes + 1);
    }
    parts->Scheme = SchemeOf(scheme);
    // The scheme's own port when the address names none.
    char* portText = nullptr;
    if (curl_url_get(url, CURLUPART_PORT, &portText, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        std::snprintf(port, sizeof(port), "%s", portText);
        curl_free(portText);
    }
    // The buffer starts zeroed, so a scheme without a port known to libcurl ends up with port 0.
    parts->Port = uint16_t(std::atoi(port));
    return true;
}

int SplitUrl(const char* url, HTTP_URL_PARTS* parts) {
    InitializeCurl();
    std::memset(parts, 0, sizeof(*parts));
    CURLU* handle = curl_url();
    if (handle == nullptr) return -1;
    // The flag lets schemes through that libcurl cannot transfer; they come out as
    // HTTP_SCHEME_OTHER, which OpenRequest refuses.
    const bool ok = curl_url_set(handle, CURLUPART_URL, url, CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
                    FillParts(handle, parts);
    curl_url_cleanup(handle);
    return ok ? 0 : -1;
}

// ---- Sessions and connections

void* OpenSession(const char* agent, int access, const char* proxyName) {
    InitializeCurl();
    return new CurlSession{agent != nullptr ? agent : "", access, proxyName != nullptr ? proxyName : ""};
}

void* Connect(void* session, const char* hostName, uint16_t port) {
    if (session == nullptr || hostName == nullptr) return nullptr;
    return new CurlConnection{static_cast<const CurlSession*>(session), hostName, port};
}

void CloseConnection(void* connection) { delete static_cast<CurlConnection*>(connection); }
void CloseSession(void* session) { delete static_cast<CurlSession*>(session); }

// ---- Requests

size_t KeepBody(char* data, size_t size, size_t count, void* user) {
    CurlRequest* request = static_cast<CurlRequest*>(user);
    const size_t bytes = size * count;
    // Grows only when the new bytes do not fit. One pass of curl_multi_perform may deliver several
    // pieces, so each is added behind the last.
    if (request->pendingEnd + bytes > request->pending.size()) request->pending.resize(request->pendingEnd + bytes);
    std::memcpy(request->pending.data() + request->pendingEnd, data, bytes);
    request->pendingEnd += bytes;
    // Any other count would make libcurl end the transfer with a write error.
    return bytes;
}

// A header line; the blank line ends a head (an interim 1xx head is followed
// by another).
size_t KeepHeader(char* data, size_t size, size_t count, void* user) {
    CurlRequest* request = static_cast<CurlRequest*>(user);
    const size_t bytes = size * count;
    // libcurl hands over the line without a terminator, so its length has to come from the byte
    // count.
    const std::string line(data, bytes);
    static constexpr char NAME[] = "content-length:";
    if (line.size() > sizeof(NAME) - 1 && strncasecmp(line.c_str(), NAME, sizeof(NAME) - 1) == 0) {
        std::string value = line.substr(sizeof(NAME) - 1);
        value.erase(0, value.find_first_not_of(" \t"));
        // "Content-Length: 42" with its line end becomes "42". For a value of blanks alone the
        // search finds nothing, npos + 1 wraps to 0 and the whole text is erased.
        value.erase(value.find_last_not_of(" \t\r\n") + 1);
        request->contentLength = value;
        request->hasContentLength = true;
    }
    if (line == "\r\n" || line == "\n") {
        long status = 0;
        curl_easy_getinfo(request->easy, CURLINFO_RESPONSE_CODE, &status);
        // After a 103 head, for example, the wait goes on and a length it carried is forgotten, so
        // it cannot pass for the length of the final answer.
        if (status >= 200) request->headReceived = true;
        else request->hasContentLength = false;
    }
    return bytes;
}

// A nonzero answer makes libcurl abort the transfer, which stops it inside curl_multi_perform too,
// between the checks that Advance makes.
int StopWhenCancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<CurlRequest*>(user)->cancelled.load() ? 1 : 0;
}

// Certificates with wrong dates pass, as they do for the Windows client; an
// untrusted chain still fails.
int AcceptWrongDates(int preverified, X509_STORE_CTX* context) {
    if (preverified) return 1;
    const int error = X509_STORE_CTX_get_error(context);
    return error == X509_V_ERR_CERT_HAS_EXPIRED || error == X509_V_ERR_CERT_NOT_YET_VALID ? 1 : 0;
}

// libcurl calls this after applying its own TLS options, so the verify callback set here replaces
// its choice. The cast needs a libcurl built on OpenSSL.
CURLcode SetUpTls(CURL*, void* context, void*) {
    SSL_CTX_set_verify(static_cast<SSL_CTX*>(context), SSL_VERIFY_PEER, AcceptWrongDates);
    return CURLE_OK;
}

// An empty proxy string turns proxies off even when the environment names one, while leaving the
// option unset lets the environment decide.
void ApplyAccess(CURL* easy, const CurlSession& session) {
    // The system's settings are the environment's proxy variables, which
    // libcurl reads by itself.
    if (session.access == HTTP_ACCESS_DIRECT) curl_easy_setopt(easy, CURLOPT_PROXY, "");
    if (session.access == HTTP_ACCESS_PROXY) curl_easy_setopt(easy, CURLOPT_PROXY, session.proxyName.c_str());
}

void* OpenRequest(void* connection, const char* verb, const char* urlPath, int scheme) {
    const CurlConnection* owner = static_cast<const CurlConnection*>(connection);
    if (owner == nullptr || verb == nullptr || urlPath == nullptr) return nullptr;
    if (scheme != HTTP_SCHEME_HTTP && scheme != HTTP_SCHEME_HTTPS) return nullptr;
    CurlRequest* request = new CurlRequest;
    request->easy = curl_easy_init();
    request->multi = curl_multi_init();
    if (request->easy == nullptr || request->multi == nullptr) {
        if (request->easy != nullptr) curl_easy_cleanup(request->easy);
        if (request->multi != nullptr) curl_multi_cleanup(request->multi);
        delete request;
        return nullptr;
    }
    const bool ipv6 = std::strchr(owner->hostName.c_str(), ':') != nullptr && owner->hostName[0] != '[';
    request->url = std::string(scheme == HTTP_SCHEME_HTTPS ? "https://" : "http://") + (ipv6 ? "[" : "") +
                   owner->hostName + (ipv6 ? "]" : "") + ":" + std::to_string(owner->port) +
                   (urlPath[0] == '/' ? "" : "/") + urlPath;
    CURL* easy = request->easy;
    curl_easy_setopt(easy, CURLOPT_URL, request->url.c_str());
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb);
    // libcurl copies string options such as this one, so the request does not depend on the
    // connection or session once it is open.
    curl_easy_setopt(easy, CURLOPT_USERAGENT, owner->session->agent.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, KeepBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, request);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, KeepHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, request);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, StopWhenCancelled);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, request);
    // Despite its name, this option has to be 0 for StopWhenCancelled to be called at all.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, CONNECT_LIMIT_SECONDS);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, STALL_BYTES_PER_SECOND);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, STALL_LIMIT_SECONDS);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, SetUpTls);
    ApplyAccess(easy, *owner->session);
    return request;
}

// Runs the transfer until `done` says so, the transfer ends or a cancel
// arrives; false when it failed or was cancelled before `done`.
template <typename Done>
bool Advance(CurlRequest* request, Done done) {
    while (!done()) {
        if (request->cancelled.load()) return false;
        // A transfer can end well without meeting the condition, and that is still a failure. The
        // condition is tested before the cancel flag and the result, so SendRequest succeeds once
        // the head is in, and a later error shows up in Read.
        if (request->finished) return request->result == CURLE_OK && done();
        int running = 0;
        if (curl_multi_perform(request->multi, &running) != CURLM_OK) return false;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(request->multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            request->finished = true;
            request->result = message->data.result;
        }
        // Skipped when this pass already brought what was wanted, so that data in hand is not held
        // back for a poll interval.
        if (!request->finished && !done()) curl_multi_poll(request->multi, nullptr, 0, POLL_INTERVAL_MS, nullptr);
    }
    return true;
}

int SendRequest(void* handle, const char* headers, const void* body, size_t bytes) {
    CurlRequest* request = static_cast<CurlRequest*>(handle);
    // A request is sent once. A second call stops here if the first had header lines, and
    // otherwise fails when the handle is added again.
    if (request == nullptr || request->headers != nullptr) return -1;
    // Header lines as the Windows client takes them: separated by CR LF, an
    // empty line ending them.
    const std::string text = headers != nullptr ? headers : "";
    size_t start = 0;
    // For "A: 1", CR LF, "B: 2" the first line ends at 4 and the next starts at 6. Without a
    // closing CR LF the end is the text size, and the step past it ends the loop.
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        if (end == start) break;
        request->headers = curl_slist_append(request->headers, text.substr(start, end - start).c_str());
        start = end + 2;
    }
    curl_easy_setopt(request->easy, CURLOPT_HTTPHEADER, request->headers);
    if (body != nullptr) {
        request->body.assign(static_cast<const char*>(body), bytes);
        // libcurl does not copy these bytes, hence the copy kept in the request: the caller's
        // buffer may go away while Read is still driving the transfer.
        curl_easy_setopt(request->easy, CURLOPT_POSTFIELDS, request->body.data());
        curl_easy_setopt(request->easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request->body.size()));
    }
    if (curl_multi_add_handle(request->multi, request->easy) != CURLM_OK) return -1;
    // Body bytes that arrive in the same pass as the head stay in pending for the first Read.
    return Advance(request, [request] { return request->headReceived; }) ? 0 : -1;
}

int QueryStatus(void* handle, int32_t* status) {
    CurlRequest* request = static_cast<CurlRequest*>(handle);
    long code = HTTP_VERSION_UNKNOWN;
    if (request == nullptr || !request->headReceived) return -1;
    if (curl_easy_getinfo(request->easy, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK || code == 0) return -1;
    *status = int32_t(code);
    return 0;
}

int QueryContentLength(void* handle, char* text, size_t bytes) {
    const CurlRequest* request = static_cast<const CurlRequest*>(handle);
    // Gives the header's text as received, not a parsed number. A zero-sized buffer is refused
    // because it could not hold even the terminator.
    if (request == nullptr || !request->hasContentLength || bytes == 0) return -1;
    std::snprintf(text, bytes, "%s", request->contentLength.c_str());
    return 0;
}

int Read(void* handle, void* buffer, uint32_t bytes, uint32_t* read) {
    CurlRequest* request = static_cast<CurlRequest*>(handle);
    *read = 0;
    if (request == nullptr) return -1;
    const auto available = [request] { return request->pendingEnd > request->pendingStart; };
    // Waits only when nothing is pending. Bytes already received are therefore handed out even
    // after a cancel or a failed transfer, and the error comes once they are used up.
    if (!Advance(request, [&] { return available() || request->finished; })) return -1;
    // Success with *read at 0 marks the end of the body.
    if (!available()) return request->result == CURLE_OK ? 0 : -1;
    const size_t count = std::min(size_t(bytes), request->pendingEnd - request->pendingStart);
    std::memcpy(buffer, request->pending.data() + request->pendingStart, count);
    request->pendingStart += count;
    if (request->pendingStart == request->pendingEnd) request->pendingStart = request->pendingEnd = 0;
    *read = uint32_t(count);
    return 0;
}

void Cancel(void* handle) {
    CurlRequest* request = static_cast<CurlRequest*>(handle);
    if (request == nullptr) return;
    // The flag is set before the wakeup so that the woken thread finds it. Nothing clears it, so a
    // cancelled request stays cancelled.
    request->cancelled.store(true);
    curl_multi_wakeup(request->multi);
}

void CloseRequest(void* handle) {
    CurlRequest* request = static_cast<CurlRequest*>(handle);
    if (request == nullptr) return;
    // The easy handle leaves the multi handle before either is freed, and the header list goes
    // after them because libcurl uses it without copying. No other thread may still be in Read or
    // Cancel.
    curl_multi_remove_handle(request->multi, request->easy);
    curl_easy_cleanup(request->easy);
    curl_multi_cleanup(request->multi);
    curl_slist_free_all(request->headers);
    delete request;
}

// The order must match the members of HTTP_CLIENT. Cancel and the three close functions share one
// signature, so the compiler would not notice a swap.
const HTTP_CLIENT CurlClient = {
    SplitUrl, OpenSession, Connect,      OpenRequest,     SendRequest,  QueryStatus,
    QueryContentLength, Read, Cancel, CloseRequest, CloseConnection, CloseSession,
};

}  // namespace

const HTTP_CLIENT* HttpPlatform_GetClient() { return &CurlClient; }

}  // namespace Tovix
