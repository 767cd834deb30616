// The HTTP fetcher's session and requests on WinINet's ANSI functions. One
// session and one connection live from webOpen to webClose; each request opens
// and closes its own handle. Over TLS the system checks the server's
// certificate (a trusted root, the host's name, the dates) and nothing here
// ever relaxes that check. The body's way into a file is web/download.cpp's,
// the failures' names and words web/failure.cpp's.
#include "web/fetcher.h"

#include <windows.h>
#include <wininet.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "util/system_dlls.h"
#include "util/text.h"
#include "version.h"
#include "web/address.h"
#include "web/request.h"

namespace {

HINTERNET session = nullptr;
HINTERNET connection = nullptr;
WebHost connectedHost;
// When the current request began (GetTickCount64), redirects included: its
// deadline counts from there.
ULONGLONG requestStarted = 0;
// See useRequestBounds.
RequestBounds bounds = {60 * 1000UL, 2048, 30 * 1000UL, 60 * 1000UL};

// The hosts ("name:port", with the scheme) this process could not reach.
std::vector<std::string> offlineHosts;

std::string hostKey(const WebHost& host)
{
    return std::string(host.secure ? "https://" : "http://") + host.name + ":" + std::to_string(host.port);
}

int knownOffline(const WebHost& host)
{
    std::string key = hostKey(host);
    for (const std::string& known : offlineHosts)
        if (_stricmp(known.c_str(), key.c_str()) == 0)
            return 1;
    return 0;
}

// The program names itself, so a server's log tells it from a browser.
const char userAgent[] = "Pellido/" PELLIDO_VERSION_TEXT;
const char httpVersion[] = "HTTP/1.1";
// Always from the server, never from the cache, and nothing written to the
// cache either: an archive is read once, into its own file. Keep the
// connection for the next request, so a whole update pass costs one connection.
// No cookies, neither sent from the user's jar nor kept in it (a server could
// otherwise set one that goes back in clear over plain HTTP), and no
// authentication: the program's servers ask for none, and an unattended login
// run must never answer a challenge with the user's credentials or a dialog.
const DWORD requestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION |
                           INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_AUTH | INTERNET_FLAG_NO_UI;

// A server that accepts and then stays silent must not hold an unattended
// login run for ever. Send and receive limits count from the last byte that
// moved, so a slow but living download goes on. Set on the connection: what
// is set on the session does not reach its connections everywhere.
void limitWaits(HINTERNET handle)
{
    DWORD connect = bounds.connectMs, transfer = bounds.transferMs;
    sys::InternetSetOptionA(handle, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect);
    sys::InternetSetOptionA(handle, INTERNET_OPTION_SEND_TIMEOUT, &transfer, sizeof transfer);
    sys::InternetSetOptionA(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &transfer, sizeof transfer);
}

InternetHandle noRequest() { return InternetHandle(nullptr, &sys::InternetCloseHandle); }

// Redirects are followed here, not by WinINet, which follows a redirect loop
// for ever: at most a few steps, and only to another path on the connected
// host (every request of a pass goes through its one connection). What is left
// is a redirect response, which no caller takes for the object.
const int maxRedirects = 5;

int isRedirect(DWORD status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// The path on the connected host that the response's Location names, into
// `path`; 0 when there is none or it leads elsewhere: another host or port, or
// another scheme, so a secure pass never goes on in plain text.
int sameHostTarget(HINTERNET request, char (&path)[2048])
{
    char location[2048];
    DWORD size = sizeof location;
    if (!sys::HttpQueryInfoA(request, HTTP_QUERY_LOCATION, location, &size, nullptr))
        return 0;
    location[size < sizeof location ? size : sizeof location - 1] = '\0';
    const char* rest = location;
    if (_strnicmp(rest, "http://", 7) == 0 || _strnicmp(rest, "https://", 8) == 0) {
        // The scheme and the authority, up to the path, must name the
        // connected host as it was opened.
        const char* authority = strchr(rest, '/') + 2;
        size_t originLength = static_cast<size_t>(authority - rest) + strcspn(authority, "/");
        char origin[300];
        WebHost target;
        if (originLength >= sizeof origin)
            return 0;
        memcpy(origin, rest, originLength);
        origin[originLength] = '\0';
        if (!parseWebHost(origin, target) || target.secure != connectedHost.secure ||
            target.port != connectedHost.port || _stricmp(target.name, connectedHost.name) != 0)
            return 0;
        rest += originLength;
    }
    return rest[0] == '/' && copyText(path, rest);
}

}  // namespace

InternetHandle sendRequest(const char* verb, const char* object, const char* headers)
{
    noteFailure(WebFailure::Unreachable);
    requestStarted = GetTickCount64();
    if (!connection || !object)
        return noRequest();
    if (knownOffline(connectedHost)) {
        noteFailure(WebFailure::Offline);
        return noRequest();
    }
    const DWORD flags = requestFlags | INTERNET_FLAG_NO_AUTO_REDIRECT |
                        (connectedHost.secure ? INTERNET_FLAG_SECURE : 0);
    char target[2048];
    for (int redirects = 0;; ++redirects) {
        InternetHandle request(sys::HttpOpenRequestA(connection, verb, object, httpVersion, nullptr, nullptr,
                                                     flags, 0),
                               &sys::InternetCloseHandle);
        if (!request)
            return noRequest();
        if (!sys::HttpSendRequestA(request.get(), headers, headers ? static_cast<DWORD>(-1) : 0, nullptr, 0)) {
            WebFailure failure = sendFailure(GetLastError());
            noteFailure(failure);
            if (failure == WebFailure::Offline && !knownOffline(connectedHost))
                offlineHosts.push_back(hostKey(connectedHost));
            return noRequest();
        }
        DWORD status = statusCode(request.get());
        if (!isRedirect(status)) {
            noteFailure(isSuccess(status) ? WebFailure::None : WebFailure::Status);
            return request;
        }
        if (redirects == maxRedirects || !sameHostTarget(request.get(), target)) {
            noteFailure(WebFailure::Redirect);
            return request;
        }
        object = target;  // the request copied the old text; the next one takes the new path
    }
}

DWORD statusCode(HINTERNET request)
{
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!sys::HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                             nullptr))
        return 0;
    return status;
}

int isSuccess(DWORD status) { return status >= 200 && status <= 299; }

// Read as text, so objects beyond 4 GB cannot wrap.
long long declaredLength(HINTERNET request)
{
    char text[32];
    DWORD size = sizeof text;
    if (!sys::HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr))
        return -1;
    text[size < sizeof text ? size : sizeof text - 1] = '\0';
    return decimalNumber(text);
}

// A read waits only for what has arrived, not for the whole buffer, so a
// server that drips its body is looked at between its bytes and given up once
// the request is past its deadline.
// A blocking read asked for the whole buffer returns only once the buffer is
// full or the body ends, the receive timeout counts from each byte (a byte
// every 59 s keeps it going), and under Wine neither closing the request from
// another thread nor shortening its receive timeout ends a read that is under
// way. What has arrived is at most WinINet's own read buffer (8 KiB under
// Wine): slow for a large body, which is why downloads read whole pieces on a
// thread of their own (web/download.cpp), and fine for these small ones.
int readPiece(HINTERNET request, char* buffer, DWORD size, long long moved, DWORD* got)
{
    *got = 0;
    DWORD available = 0;
    if (!sys::InternetQueryDataAvailable(request, &available, 0, 0))
        return 0;
    if (available == 0)
        return 1;
    // What has arrived counts as moved.
    if (pastRequestDeadline(GetTickCount64() - requestStarted, moved + available))
        return 0;
    return sys::InternetReadFile(request, buffer, available < size ? available : size, got);
}

// "bytes FIRST-LAST/TOTAL": LAST - FIRST + 1. A range that does not read as
// one leaves the Content-Length to tell.
long long expectedLength(HINTERNET request, DWORD status)
{
    if (status != 206)
        return declaredLength(request);
    char text[100];
    DWORD size = sizeof text;
    if (!sys::HttpQueryInfoA(request, HTTP_QUERY_CONTENT_RANGE, text, &size, nullptr))
        return declaredLength(request);
    text[size < sizeof text ? size : sizeof text - 1] = '\0';
    char first[32], last[32];
    const char* span = _strnicmp(text, "bytes ", 6) == 0 ? text + 6 : nullptr;
    const char* dash = span ? strchr(span, '-') : nullptr;
    const char* slash = dash ? strchr(dash, '/') : nullptr;
    if (!slash || dash - span >= static_cast<ptrdiff_t>(sizeof first) ||
        slash - dash - 1 >= static_cast<ptrdiff_t>(sizeof last))
        return declaredLength(request);
    memcpy(first, span, static_cast<size_t>(dash - span));
    first[dash - span] = '\0';
    memcpy(last, dash + 1, static_cast<size_t>(slash - dash - 1));
    last[slash - dash - 1] = '\0';
    long long from = decimalNumber(first), to = decimalNumber(last);
    return from < 0 || to < from ? declaredLength(request) : to - from + 1;
}

int requestPastDeadline(long long moved)
{
    return pastRequestDeadline(GetTickCount64() - requestStarted, moved);
}

int endsShort(long long expected, long long received)
{
    return expected >= 0 && received != expected;
}

void useRequestBounds(const RequestBounds& chosen)
{
    bounds = chosen;
}

int pastRequestDeadline(unsigned long long elapsedMs, long long bytes)
{
    if (elapsedMs <= bounds.graceMs)
        return 0;
    unsigned long long owed = (elapsedMs - bounds.graceMs) * bounds.floorBytesPerSecond / 1000;
    return bytes < 0 || static_cast<unsigned long long>(bytes) < owed;
}

int webOpen(const char* host)
{
    if (session)
        webClose();
    noteFailure(WebFailure::Unreachable);
    if (!parseWebHost(host, connectedHost))
        return 0;
    session = sys::InternetOpenA(userAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!session)
        return 0;
    connection = sys::InternetConnectA(session, connectedHost.name, connectedHost.port, "", "",
                                       INTERNET_SERVICE_HTTP, 0, 0);
    if (!connection) {
        sys::InternetCloseHandle(session);
        session = nullptr;
        return 0;
    }
    limitWaits(connection);
    return 1;
}

int webLastModified(const char* object, char* buffer)
{
    if (!buffer)
        return 0;
    buffer[0] = '\0';
    // HEAD: asking for the stamp must not move the archive over the wire.
    InternetHandle request = sendRequest("HEAD", object);
    DWORD status = request ? statusCode(request.get()) : 0;
    if (status == 405 || status == 501) {
        request.reset();
        request = sendRequest("GET", object);
        status = request ? statusCode(request.get()) : 0;
    }
    if (!request || !isSuccess(status))
        return 0;

    DWORD size = webTextSize;
    if (!sys::HttpQueryInfoA(request.get(), HTTP_QUERY_LAST_MODIFIED, buffer, &size, nullptr)) {
        buffer[0] = '\0';
        noteBodyFailure();
        return 0;
    }
    buffer[size < webTextSize ? size : webTextSize - 1] = '\0';
    return 1;
}

int webReadBytes(const char* object, char* buffer, unsigned long capacity, unsigned long* length)
{
    if (!buffer || !length)
        return 0;
    *length = 0;
    InternetHandle request = sendRequest("GET", object);
    if (!request || !isSuccess(statusCode(request.get())))
        return 0;
    long long expected = declaredLength(request.get());

    // A short body may still arrive in more than one piece: read until the
    // buffer is full or the body ends. The rest of a longer body is not read.
    DWORD total = 0;
    while (total < capacity) {
        DWORD got = 0;
        if (!readPiece(request.get(), buffer + total, capacity - total, total, &got)) {
            noteBodyFailure();
            return 0;
        }
        if (got == 0)
            break;
        total += got;
    }
    if (total < capacity && endsShort(expected, total)) {
        noteFailure(WebFailure::Cut);
        return 0;
    }
    *length = total;
    return 1;
}

int webReadText(const char* object, char* buffer)
{
    if (!buffer)
        return 0;
    unsigned long length = 0;
    int ok = webReadBytes(object, buffer, webTextSize - 1, &length);
    buffer[length] = '\0';
    return ok;
}

int webClose()
{
    int closed = connection != nullptr && session != nullptr;
    // A download given up while its reader was in a read still has a request
    // under this connection: closing the parents now would free that
    // request's handle value for the next one while the reader still holds it.
    if (closeAfterBodyReaders(connection, session)) {
        connection = nullptr;
        session = nullptr;
        return closed;
    }
    if (connection && !sys::InternetCloseHandle(connection))
        closed = 0;
    if (session && !sys::InternetCloseHandle(session))
        closed = 0;
    connection = nullptr;
    session = nullptr;
    return closed;
}
