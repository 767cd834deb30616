// The tests' HTTP server on Winsock: an accepting thread and one thread per
// connection, each polling a stop flag so the server can always be joined.
#include "support/web_server.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

// One acceptor thread and the workers share this object, so it may be deleted only after all of
// them are joined. `host` and `listener` are set before the acceptor starts and are read without
// the lock.
struct WebServer {
    std::string host;
    SOCKET listener = INVALID_SOCKET;
    std::atomic<bool> stopping{false};
    std::thread acceptor;

    std::mutex lock;  // guards everything below
    // Objects are const and shared, so an answer under way keeps the one it began with when
    // serveObject replaces the entry.
    std::map<std::string, std::shared_ptr<const WebObject>> objects;
    std::vector<WebRequest> requests;
    std::vector<std::thread> workers;
    // One entry for each accepted connection. A worker sets its entry to INVALID_SOCKET when it
    // closes the socket, so stopWebServer does not touch a handle value that may have been reused.
    std::vector<SOCKET> open;
    int connections = 0;
    long long bodyBytes = 0;
};

namespace {

// The longest a waiting thread takes to notice `stopping`.
const int pollMs = 50;

// Used both to store and to look up, so the two agree: "//a/b?x=1" and "a/b" give the same key
// "a/b", and "/" gives the empty key. Letter case counts.
std::string objectKey(const std::string& path)
{
    size_t start = path.find_first_not_of('/');
    std::string key = start == std::string::npos ? std::string() : path.substr(start);
    size_t query = key.find('?');
    return query == std::string::npos ? key : key.substr(0, query);
}

const char* reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Waits until `socket` can be read (or written, when `forWriting`); false when
// the server stops first.
bool waitReady(WebServer* server, SOCKET socket, bool forWriting = false)
{
    while (!server->stopping) {
        // select overwrites the set with its result, so it is filled anew on each turn. A result
        // of 0 is only the poll interval passing, after which the stop flag is read again.
        fd_set sockets;
        FD_ZERO(&sockets);
        FD_SET(socket, &sockets);
        timeval wait = {0, pollMs * 1000};
        int ready = forWriting ? select(0, nullptr, &sockets, nullptr, &wait)
                               : select(0, &sockets, nullptr, nullptr, &wait);
        if (ready < 0)
            return false;
        if (ready > 0)
            return true;
    }
    return false;
}

bool waitReadable(WebServer* server, SOCKET socket)
{
    return waitReady(server, socket);
}

// Connections are non-blocking: a worker sending to a client that stopped
// reading waits in select, where it sees the server stop, and not in send,
// from which closing the socket on another thread does not wake it under Wine.
bool sendAll(WebServer* server, SOCKET socket, const char* data, size_t size, bool isBody)
{
    while (size > 0 && !server->stopping) {
        // send takes an int length, so large bodies go out in pieces of at most 1 MiB. It may also
        // accept less than offered, so the loop advances by `sent`.
        int piece = size > (1u << 20) ? (1 << 20) : static_cast<int>(size);
        int sent = send(socket, data, piece, 0);
        if (sent == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
            if (!waitReady(server, socket, true))
                return false;
            continue;
        }
        if (sent <= 0)
            return false;
        if (isBody) {
            // The lock is held only for the addition. Callers must not hold it, as the mutex is
            // not recursive.
            std::lock_guard<std::mutex> guard(server->lock);
            server->bodyBytes += sent;
        }
        data += sent;
        size -= sent;
    }
    // Bytes left over mean that the server stopped in the middle. A size of 0 succeeds without
    // sending.
    return size == 0;
}

// The search starts after the first line end, which passes over the request line. Names match
// without regard to case and the first match wins; a missing header and an empty one both give an
// empty string. Blanks before the value are dropped, those after it are kept.
std::string headerValue(const std::string& head, const char* name)
{
    size_t nameLength = strlen(name);
    size_t line = head.find("\r\n");
    while (line != std::string::npos && line + 2 < head.size()) {
        size_t start = line + 2;
        size_t end = head.find("\r\n", start);
        if (end == std::string::npos)
            end = head.size();
        // The length test comes first so that the colon is looked for inside this line. The colon
        // in its exact place keeps "Cookie" from matching "Cookie2: x".
        if (end - start > nameLength && head[start + nameLength] == ':' &&
            _strnicmp(head.c_str() + start, name, nameLength) == 0) {
            size_t value = head.find_first_not_of(" \t", start + nameLength + 1);
            return value == std::string::npos || value >= end ? std::string()
                                                              : head.substr(value, end - value);
        }
        line = end;
    }
    return std::string();
}

// Holds a connection open without a word until the server stops.
bool staySilent(WebServer* server)
{
    while (!server->stopping)
        Sleep(pollMs);
    // The fixed false lets answer return this directly to mean that the connection ends.
    return false;
}

// Sends `served`'s body in chunks after `headers`, each chunk's size line,
// data and line end; when it breaks off, it does so after breakAfter body
// bytes, inside a chunk whose size line promised more, and never sends the
// final empty chunk. False when the connection is to end.
bool sendChunked(WebServer* server, SOCKET socket, const std::string& headers, const WebObject& served)
{
    if (!sendAll(server, socket, headers.data(), headers.size(), false))
        return false;
    const std::string& body = served.body;
    // A breakAfter that is negative or not below the body's size means no break; npos stands for
    // that from here on.
    size_t stop = served.breakAfter >= 0 && static_cast<size_t>(served.breakAfter) < body.size()
                      ? static_cast<size_t>(served.breakAfter)
                      : std::string::npos;
    size_t chunk = served.pieceSize ? served.pieceSize : 1024;
    for (size_t done = 0; done < body.size();) {
        size_t size = body.size() - done < chunk ? body.size() - done : chunk;
        char sizeLine[32];
        // Chunk sizes are hexadecimal: a body of 2500 bytes in chunks of 1024 announces 400, 400
        // and 1c4.
        snprintf(sizeLine, sizeof sizeLine, "%zx\r\n", size);
        if (!sendAll(server, socket, sizeLine, strlen(sizeLine), false))
            return false;
        // With breakAfter 1500 and chunks of 1024, the first chunk goes out whole; the second
        // announces 1024 bytes and carries 476. A break exactly on a chunk's end, at 1024, sends
        // the next size line with no data after it.
        if (stop != std::string::npos && stop < done + size) {
            sendAll(server, socket, body.data() + done, stop - done, true);
            return false;
        }
        if (!sendAll(server, socket, body.data() + done, size, true) || !sendAll(server, socket, "\r\n", 2, false))
            return false;
        done += size;
    }
    return stop == std::string::npos && sendAll(server, socket, "0\r\n\r\n", 5, false);
}

// Answers one request; false when the connection is to end afterwards.
bool answer(WebServer* server, SOCKET socket, const WebRequest& request, bool keepAlive)
{
    std::shared_ptr<const WebObject> object;
    {
        // The lock covers only the lookup. sendAll takes it again to count body bytes, so holding
        // it while answering would deadlock, and a slow client would hold up the other
        // connections.
        std::lock_guard<std::mutex> guard(server->lock);
        auto found = server->objects.find(objectKey(request.path));
        if (found != server->objects.end())
            object = found->second;
    }
    static const WebObject missing = [] {
        WebObject page;
        page.status = 404;
        page.body = "<html><body><h1>404 Not Found</h1></body></html>\n";
        return page;
    }();
    const WebObject& served = object ? *object : missing;
    if (served.silent)
        return staySilent(server);

    bool head = request.method == "HEAD";
    int status = served.status;
    std::string extra;
    // The date is compared as text, so only a client that returns the Last-Modified value
    // unchanged gets a 304. An earlier or later date, or another spelling of the same one, gets
    // the full answer.
    bool notModified = !head && status == 200 && !served.lastModified.empty() &&
                       request.ifModifiedSince == served.lastModified;
    if (notModified)
        status = 304;
    bool sendsBody = !head && !notModified;
    // An object can answer HEAD with a status of its own, and then carries no Last-Modified.
    // Otherwise HEAD gets the headers of a GET, the body's length included, without the body.
    if (head && served.headStatus) {
        status = served.headStatus;
        if (status == 405)
            extra = "Allow: GET\r\n";
    } else if (!served.lastModified.empty()) {
        extra = "Last-Modified: " + served.lastModified + "\r\n";
    }
    long long declared = (head && served.headStatus) || notModified ? 0 : static_cast<long long>(served.body.size());
    // Compared while `declared` is still the real body size. After declaredLength replaces it, a
    // body of 100 with breakAfter 200 and a declared 500 would pass the test and be read beyond
    // its end.
    bool breaks = sendsBody && served.breakAfter >= 0 && served.breakAfter < declared;
    // When the announced length does not match what is sent, the client cannot find where a next
    // answer would begin, so the connection has to close.
    keepAlive = keepAlive && !breaks && served.declaredLength < 0 && !served.endless;
    if (served.declaredLength >= 0)
        declared = served.declaredLength;

    char statusLine[96];
    snprintf(statusLine, sizeof statusLine, "HTTP/1.1 %d %s\r\nContent-Length: %lld\r\n", status,
             reasonPhrase(status), declared);
    std::string headers = std::string(statusLine) + "Content-Type: " +
                          (object ? "application/octet-stream" : "text/html") + "\r\n" + extra +
                          served.extraHeaders + "Connection: " + (keepAlive ? "keep-alive" : "close") +
                          "\r\n\r\n";

    // The special modes are tried in a fixed order and the first that applies wins: endless, then
    // chunked, then cut headers. The first two leave out HEAD and 304 answers, which get ordinary
    // headers.
    if (served.endless && sendsBody) {
        // The length is never told: the body ends only when the connection does.
        std::string lengthLine = "Content-Length: " + std::to_string(declared) + "\r\n";
        // The line is rebuilt from the same `declared` that went into the headers, so the search
        // finds it. A change to the format above has to be made here and in the two modes below as
        // well.
        headers.erase(headers.find(lengthLine), lengthLine.size());
        if (!sendAll(server, socket, headers.data(), headers.size(), false))
            return false;
        // The body is repeated until the client goes or the server stops. An empty body would spin
        // without sending, so it ends at once.
        while (!server->stopping && !served.body.empty() &&
               sendAll(server, socket, served.body.data(), served.body.size(), true)) {
        }
        return false;
    }
    if (served.chunked && sendsBody) {
        std::string lengthLine = "Content-Length: " + std::to_string(declared) + "\r\n";
        headers.replace(headers.find(lengthLine), lengthLine.size(), "Transfer-Encoding: chunked\r\n");
        return sendChunked(server, socket, headers, served) && keepAlive;
    }
    if (served.headersCutAfter >= 0) {
        // Headers without a Content-Length, cut off: the client cannot tell
        // where the body would have ended.
        std::string lengthLine = "Content-Length: " + std::to_string(declared) + "\r\n";
        headers.erase(headers.find(lengthLine), lengthLine.size());
        size_t cut = static_cast<size_t>(served.headersCutAfter);
        // A cut beyond the headers sends all of them and nothing more; a cut of 0 closes the
        // connection without a byte.
        size_t sent = cut < headers.size() ? cut : headers.size();
        sendAll(server, socket, headers.data(), sent, false);
        return false;
    }
    const char* body = served.body.data();
    // HEAD and 304 answers have length 0 and so leave through the small-answer path below, unless
    // one of the modes above applies.
    size_t length = sendsBody ? served.body.size() : 0;
    if (breaks)
        length = static_cast<size_t>(served.breakAfter);
    bool stalls = sendsBody && served.stallAfter >= 0 && served.stallAfter < declared;
    if (stalls) {
        if (sendAll(server, socket, headers.data(), headers.size(), false))
            sendAll(server, socket, body, static_cast<size_t>(served.stallAfter), true);
        return staySilent(server);
    }
    if (served.pieceDelayMs <= 0 && length <= 65536) {
        // A small answer leaves in one piece, so no delayed acknowledgement
        // stalls a short request.
        std::string whole = headers + std::string(body, length);
        // Headers and body go out together, so sendAll is told that this is no body and the body's
        // share is added by hand. Nothing is added when the send fails.
        if (!sendAll(server, socket, whole.data(), whole.size(), false))
            return false;
        std::lock_guard<std::mutex> guard(server->lock);
        server->bodyBytes += static_cast<long long>(length);
        return keepAlive;
    }
    if (served.pieceDelayMs <= 0)
        return sendAll(server, socket, headers.data(), headers.size(), false) &&
               sendAll(server, socket, body, length, true) && keepAlive;
    if (!sendAll(server, socket, headers.data(), headers.size(), false))
        return false;
    // The headers have already gone, and each piece waits its delay first: 10 bytes in pieces of 4
    // with a delay of 100 ms leave as 4, 4 and 2 over about 300 ms.
    for (size_t done = 0; done < length && !server->stopping;) {
        Sleep(served.pieceDelayMs);
        size_t piece = length - done < served.pieceSize ? length - done : served.pieceSize;
        if (!sendAll(server, socket, body + done, piece, true))
            return false;
        done += piece;
    }
    return keepAlive;
}

void serveConnection(WebServer* server, SOCKET socket, int number)
{
    // Holds what has been received but not yet answered. A client may send its next request early;
    // those bytes stay here and are taken on the next turn without another recv.
    std::string pending;
    char buffer[8192];
    for (;;) {
        size_t end = pending.find("\r\n\r\n");
        if (end == std::string::npos) {
            // A request whose headers have not ended after 64 KiB drops the connection.
            if (pending.size() > 65536 || !waitReadable(server, socket))
                break;
            int got = recv(socket, buffer, sizeof buffer, 0);
            // A socket reported readable can still have nothing to read, so this goes back to
            // waiting. A result of 0 below means that the client closed its side.
            if (got == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK)
                continue;
            if (got <= 0)
                break;
            pending.append(buffer, got);
            continue;
        }
        // The last header keeps its line end, while the erase below also removes the blank line.
        std::string head = pending.substr(0, end + 2);
        pending.erase(0, end + 4);

        WebRequest request;
        std::string line = head.substr(0, head.find("\r\n"));
        size_t first = line.find(' ');
        // A request line without two spaces leaves `second` at npos, and the connection closes
        // with no answer and no record.
        size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        if (second == std::string::npos)
            break;
        request.method = line.substr(0, first);
        request.path = line.substr(first + 1, second - first - 1);
        request.version = line.substr(second + 1);
        request.userAgent = headerValue(head, "User-Agent");
        request.cookie = headerValue(head, "Cookie");
        request.connection = number;
        request.front = headerValue(head, "X-Front");
        request.ifModifiedSince = headerValue(head, "If-Modified-Since");
        {
            // Recorded before it is answered, so a test can see a request whose object stays
            // silent or breaks off.
            std::lock_guard<std::mutex> guard(server->lock);
            server->requests.push_back(request);
        }
        std::string connectionHeader = headerValue(head, "Connection");
        // HTTP/1.1 keeps the connection unless told to close it; any other version closes it
        // unless asked to keep it.
        bool keepAlive = request.version == "HTTP/1.1"
                             ? _stricmp(connectionHeader.c_str(), "close") != 0
                             : _stricmp(connectionHeader.c_str(), "keep-alive") == 0;
        if (!answer(server, socket, request, keepAlive))
            break;
    }
    // Ends the sending side first, so data already queued is followed by an orderly end.
    shutdown(socket, SD_SEND);
    // The entry is cleared and the socket closed under one lock, so stopWebServer cannot act on
    // the handle between the two steps.
    std::lock_guard<std::mutex> guard(server->lock);
    for (SOCKET& s : server->open)
        if (s == socket)
            s = INVALID_SOCKET;
    closesocket(socket);
}

void acceptConnections(WebServer* server)
{
    while (waitReadable(server, server->listener)) {
        SOCKET socket = accept(server->listener, nullptr, nullptr);
        if (socket == INVALID_SOCKET)
            continue;
        // Small writes leave at once instead of being gathered, so paced pieces reach the client
        // one by one.
        BOOL noDelay = TRUE;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
                   sizeof noDelay);
        u_long nonBlocking = 1;
        ioctlsocket(socket, FIONBIO, &nonBlocking);
        std::lock_guard<std::mutex> guard(server->lock);
        // Connections are numbered from 1 in the order accepted. Requests with the same number
        // came over the same connection, which shows whether a client reused it.
        int number = ++server->connections;
        server->open.push_back(socket);
        server->workers.emplace_back(serveConnection, server, socket, number);
    }
}

// A place in 127.16.0.0 to 127.239.255.255 for the n-th candidate after `seed`.
std::string candidateAddress(unsigned seed, unsigned n)
{
    unsigned slot = (seed + n) % (224u * 256u * 254u);
    char text[32];
    snprintf(text, sizeof text, "127.%u.%u.%u", 16 + slot / (256u * 254u), (slot / 254u) % 256u,
             1 + slot % 254u);
    return text;
}

// SO_EXCLUSIVEADDRUSE keeps a second server from sharing a taken address.
SOCKET listenOn(const std::string& address, int& error)
{
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) {
        error = WSAGetLastError();
        return listener;
    }
    BOOL exclusive = TRUE;
    setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
               sizeof exclusive);
    sockaddr_in where = {};
    where.sin_family = AF_INET;
    where.sin_port = htons(80);
    inet_pton(AF_INET, address.c_str(), &where.sin_addr);
    if (bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        listen(listener, SOMAXCONN) != 0) {
        // Read before closesocket, which may replace the thread's last error. The caller needs it
        // to tell a taken address from other failures.
        error = WSAGetLastError();
        closesocket(listener);
        return INVALID_SOCKET;
    }
    return listener;
}

}  // namespace

WebServerPtr startWebServer(const char* address)
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return WebServerPtr(nullptr, &stopWebServer);
    // From here every return without the server runs stopWebServer through the pointer, which also
    // balances WSAStartup. The return above holds null, so no cleanup runs for a startup that
    // failed.
    WebServerPtr server(new WebServer, &stopWebServer);

    // The seed depends only on the command line, so the same command starts its search at the same
    // address, while different commands mostly start apart.
    unsigned seed = 2166136261u;
    for (const char* c = GetCommandLineA(); *c; ++c)
        seed = (seed ^ static_cast<unsigned char>(*c)) * 16777619u;
    // A given address is tried once. Otherwise up to 256 candidates are tried in turn, but only
    // while the address is taken; any other error would hardly go away with the next one.
    for (unsigned n = 0; n < (address ? 1u : 256u); ++n) {
        server->host = address ? std::string(address) : candidateAddress(seed, n);
        int error = 0;
        server->listener = listenOn(server->host, error);
        if (server->listener != INVALID_SOCKET || error != WSAEADDRINUSE)
            break;
    }
    if (server->listener == INVALID_SOCKET) {
        fprintf(stderr, "web server: cannot listen on %s:80\n", server->host.c_str());
        return WebServerPtr(nullptr, &stopWebServer);
    }
    server->acceptor = std::thread(acceptConnections, server.get());
    return server;
}

void stopWebServer(WebServer* server)
{
    if (!server)
        return;
    server->stopping = true;
    // The acceptor is joined first: after that no worker or socket is added, so both lists can be
    // walked to their end.
    if (server->acceptor.joinable())
        server->acceptor.join();
    if (server->listener != INVALID_SOCKET)
        closesocket(server->listener);
    {
        // Wakes workers blocked in send() to a client that stopped reading.
        std::lock_guard<std::mutex> guard(server->lock);
        // Sockets are only shut down here; each worker closes its own.
        for (SOCKET socket : server->open)
            if (socket != INVALID_SOCKET)
                shutdown(socket, SD_BOTH);
    }
    // The lock has been released by now, because a worker needs it to finish and joining while
    // holding it would deadlock.
    for (std::thread& worker : server->workers)
        worker.join();
    delete server;
    WSACleanup();
}

// The text belongs to the server and is valid only until it stops.
const char* webServerHost(const WebServer* server) { return server->host.c_str(); }

void serveObject(WebServer* server, const std::string& path, const WebObject& object)
{
    // The copy is made before the lock is taken, so a large body does not hold up the workers.
    // Serving a path again replaces its object for later requests.
    auto shared = std::make_shared<const WebObject>(object);
    std::lock_guard<std::mutex> guard(server->lock);
    server->objects[objectKey(path)] = shared;
}

// Counts every connection accepted so far, including closed ones and those that sent no request.
int webServerConnections(WebServer* server)
{
    std::lock_guard<std::mutex> guard(server->lock);
    return server->connections;
}

// Returns a copy in the order the requests were read, across all connections; later requests do
// not appear in it.
std::vector<WebRequest> webServerRequests(WebServer* server)
{
    std::lock_guard<std::mutex> guard(server->lock);
    return server->requests;
}

// Counts bytes that Winsock accepted for sending, which may be more than the client has read.
// Headers and chunk framing are not included.
long long webServerBodyBytes(WebServer* server)
{
    std::lock_guard<std::mutex> guard(server->lock);
    return server->bodyBytes;
}
