// The platform's HTTP client as one small table of functions, so that the
// download worker runs the same steps over WinINet on Windows and over
// libcurl on the headless platform, and tests and fuzz targets can hand it a
// fake connection. Every function may be called from a worker thread.
#pragma once
#include <cstddef>
#include <cstdint>

namespace Tovix {

// The host-name and path parts of a split address, each with its terminator.
constexpr size_t HTTP_URL_PART_BYTES = 4096;

enum : int { HTTP_SCHEME_OTHER = 0, HTTP_SCHEME_HTTP = 1, HTTP_SCHEME_HTTPS = 2 };

// How a session reaches the network: the system's own proxy settings, no
// proxy, or the named proxy ("host:port").
enum : int { HTTP_ACCESS_SYSTEM = 0, HTTP_ACCESS_DIRECT = 1, HTTP_ACCESS_PROXY = 3 };

struct HTTP_URL_PARTS {
    int Scheme;
    char HostName[HTTP_URL_PART_BYTES];
    char UrlPath[HTTP_URL_PART_BYTES];  // with the query
    uint16_t Port;
};

// Handles are the client's own (null on failure); each is closed once by its
// own Close function. Requests read no cache and write none; HTTPS accepts a
// server certificate whose dates or host name are wrong (the chain must still
// be trusted).
struct HTTP_CLIENT {
    // 0, or -1 when the address cannot be split.
    int (*SplitUrl)(const char* url, HTTP_URL_PARTS* parts);
    void* (*OpenSession)(const char* agent, int access, const char* proxyName);
    void* (*Connect)(void* session, const char* hostName, uint16_t port);
    void* (*OpenRequest)(void* connection, const char* verb, const char* urlPath, int scheme);
    // Sends the request with its extra header lines and body (none for a GET)
    // and waits for the response's head: 0 or -1.
    int (*SendRequest)(void* request, const char* headers, const void* body, size_t bytes);
    // 0 with the response's status code, or -1.
    int (*QueryStatus)(void* request, int32_t* status);
    // The Content-Length header's text (terminated, cut to fit): 0, or -1
    // when the response has none.
    int (*QueryContentLength)(void* request, char* text, size_t bytes);
    // Up to `bytes` of the body, blocking until some arrive: 0 with the count
    // (0 at the body's end), or -1 on failure or after a cancel.
    int (*Read)(void* request, void* buffer, uint32_t bytes, uint32_t* read);
    // From any thread: a blocked or later Read on the request fails soon.
    // The request stays valid until its Close.
    void (*Cancel)(void* request);
    void (*CloseRequest)(void* request);
    void (*CloseConnection)(void* connection);
    void (*CloseSession)(void* session);
};

}  // namespace Tovix
