// A small HTTP/1.1 server for the tests: it runs on threads inside the test
// process, on port 80 of a loopback address of its own, and serves objects the
// test registers. Wine's sockets are the machine's sockets, so a program the
// test starts (the end-to-end Pellido_x64.exe) and Linux tools reach it too.
//
// Addresses: startWebServer() without an address picks one in 127.16.0.0 to
// 127.239.255.255 from a hash of the process's command line (ctest runs every
// case as its own process with its own --gtest_filter, so each test keeps the
// same address from run to run) and moves on to the next address while one is
// taken, so tests of any folder, and test runs from other build trees, can run
// side by side. Never hard-code an address in a test; read webServerHost().
// 127.0.0.0/16 stays free for fixed servers: the end-to-end build's home
// server is 127.0.0.2 (PELLIDO_TEST_UPDATER_HOST), which a test asks for by
// name and guards with the CTest property RESOURCE_LOCK updater_host.
#pragma once

#include <memory>
#include <string>
#include <vector>

// What the server answers for one path.
struct WebObject {
    std::string body;
    std::string lastModified;   // sent as the Last-Modified header text; empty sends none. A GET
                                // whose If-Modified-Since is exactly this text gets 304, no body
    int status = 200;           // the status line; the body goes with it, so a 404 with a body is an error page
    long long breakAfter = -1;  // >= 0: the connection breaks off after this many body bytes,
                                // with the whole body's Content-Length declared (or, chunked,
                                // in the middle of the chunk that holds that byte)
    bool chunked = false;       // true: no Content-Length; the body goes in chunks of pieceSize
                                // bytes, then the final empty chunk unless it breaks off first
    int pieceDelayMs = 0;       // > 0: a slow body, pieceSize bytes at a time with this pause before each
    size_t pieceSize = 1024;
    int headStatus = 0;         // 405 or 501: HEAD is refused with that status; 0: HEAD is answered
    long long stallAfter = -1;  // >= 0: after the headers and this many body bytes the server stays
                                // silent, the connection open, until it stops
    bool silent = false;        // true: the request is never answered, the connection stays open
    long long headersCutAfter = -1;  // >= 0: no Content-Length is sent, and the connection closes
                                     // after this many bytes of the headers
    long long declaredLength = -1;  // >= 0: the Content-Length sent instead of the body's size;
                                    // the body follows and the connection closes
    bool endless = false;       // true: no Content-Length, the body sent over and over until the
                                // client goes or the server stops
    std::string extraHeaders;   // header lines sent after the others, each ending in CR LF: a
                                // redirect's Location, a header of 100 KiB
};

// One request as the server saw it.
struct WebRequest {
    std::string method;      // "GET", "HEAD", ...
    std::string path;        // the request target as sent, e.g. "/tools/a.zip"
    std::string version;     // "HTTP/1.0", "HTTP/1.1"
    std::string userAgent;   // the User-Agent header, empty when none
    std::string cookie;      // the Cookie header, empty when none
    int connection = 0;      // which accepted connection carried it, from 1
    std::string ifModifiedSince;  // the If-Modified-Since header, empty when none
    std::string front;       // the X-Front header that a front in between adds ("tls 3": TLS
                             // connection 3 of support/tls_front), empty when the request came directly
};

struct WebServer;

void stopWebServer(WebServer* server);
using WebServerPtr = std::unique_ptr<WebServer, decltype(&stopWebServer)>;

// Starts a server on port 80 of `address` (null: a per-test address, see
// above). Null when it cannot listen. The server stops when the pointer goes:
// open connections are cut and its threads joined.
WebServerPtr startWebServer(const char* address = nullptr);

// The dotted address the server listens on, e.g. "127.83.4.17".
const char* webServerHost(const WebServer* server);

// Serves `object` under `path` (with or without the leading slash) from now
// on, replacing what was there. Unknown paths get a 404 error page.
void serveObject(WebServer* server, const std::string& path, const WebObject& object);

// Connections accepted and requests received since the start.
int webServerConnections(WebServer* server);
std::vector<WebRequest> webServerRequests(WebServer* server);

// Body bytes handed to the network since the start (headers not counted).
long long webServerBodyBytes(WebServer* server);
