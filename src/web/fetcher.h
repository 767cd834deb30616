// HTTP and HTTPS requests to one host at a time on WinINet: an object into a
// file, an object's Last-Modified header, and the beginning of a small text
// object. Nothing here shows a message; callers decide what a failure means,
// and can ask why the last request failed in words a user understands.
#pragma once

// The size of the caller's buffer for webLastModified and webReadText.
enum { webTextSize = 512 };

// Why the last request (or webOpen) failed, as far as a user can act on it.
// Unreachable covers everything without a better name: no connection, a
// refused or silent server.
enum class WebFailure {
    None,
    Unreachable,
    Status,           // an answer other than 2xx, an error page
    Redirect,         // sent to another host, port or scheme, or round in circles
    Untrusted,        // the certificate's issuer is not trusted by the system
    WrongName,        // the certificate names another host
    Expired,          // the certificate is outside its validity dates
    Revoked,
    NoSecureChannel,  // no TLS session could be agreed on
    TooLarge,         // the body is longer than the caller allowed
    Cut,              // the body stopped before its end: short of its Content-Length or
                      // Content-Range, or a read failed (a silent server) after the headers
    Cancelled,        // the caller's progress report asked to stop
    Offline,          // the host could not be reached at all: no network, name not resolved,
                      // no connection, no answer in time (or so earlier in this run)
};

// What a request may cost, chosen by the build (the product's values are in
// the README's build settings; the tests' build keeps them to seconds) and
// handed over by the entry point before the first request.
struct RequestBounds {
    // Every request may take graceMs whatever it moves, and after that only as
    // long as it has moved floorBytesPerSecond on average since, so a server
    // that drips its answer fails the request instead of holding the run.
    unsigned long graceMs;
    unsigned long floorBytesPerSecond;
    // Connecting may take connectMs; a server that stays silent (sends or
    // takes nothing) for transferMs fails the request. Both count per step,
    // so a slow but living download goes on.
    unsigned long connectMs;
    unsigned long transferMs;
};

// Until the entry point hands the build's bounds over: a minute's grace, 2 KiB
// a second, 30 s to connect and 60 s of silence.
void useRequestBounds(const RequestBounds& bounds);

// Non-zero when a request that has run `elapsedMs` and moved `bytes` of body
// is past its deadline: past the grace, with fewer bytes than the floor rate
// asks for the time since.
int pastRequestDeadline(unsigned long long elapsedMs, long long bytes);

// Opens the process-wide session and its connection to the host value `host`
// ("host", "http://host[:port]" or "https://host[:port]", see web/address.h),
// closing a session that is still open first. Returns 1 when both handles were
// obtained; on failure nothing stays open and every request fails. Requests
// never come from the cache nor go into it, and fail once connecting or a
// silent server takes longer than the request bounds allow. Requests name the
// program ("Pellido/" and its version) over HTTP/1.1, and neither send nor
// keep cookies nor answer an authentication challenge. Over https every
// request is checked by the system's certificate check and fails when it
// refuses the server.
// A host that could not be reached (WebFailure::Offline) is not asked again
// in this process: every later request to it fails at once the same way, so
// a run without a network costs one wait per host, not one per request.
int webOpen(const char* host);

// Writes the body of `object` (the path on the host) to `file`, replacing it.
// Returns 1 when the whole body arrived, an empty body giving an empty file.
// Returns 0 when the request fails (the file is not touched), when the file
// cannot be created (no body is read), and for a failed transfer, which leaves
// no file there: a status other than 2xx (an error page is never the object),
// a failed read or write, a cut body (WebFailure::Cut: short of its
// Content-Length, or a partial answer short of its Content-Range), a body past
// the request's deadline, or, when `maxBytes` is not negative, a body longer
// than that (refused before more than `maxBytes` bytes are written, whatever
// length the server declares). A declared length that the file's volume has no
// room for fails before the file is touched.
// A body that declares no length (chunked, or ended by the connection's end)
// can only be taken as whole when it ends: WinINet reports a chunked body cut
// before its last chunk as a normal end under Wine, so such a body is checked
// by what it is (the archive's own structure, a catalogue's checksum, a
// signature) before it is used. Returns within about a progress interval of a
// stop, whatever the server does.
int webDownload(const char* object, const char* file, long long maxBytes = -1);

// Told about a download while its body arrives, on the calling thread: the
// bytes received so far and the length the response declares (-1 when it
// declares none). Called once when the body begins, then at most every
// webProgressIntervalMs (also while nothing arrives, so a stop is seen while
// the server is silent), and once more when it is whole. Returning 0 stops the
// download within about webProgressIntervalMs: it fails with
// WebFailure::Cancelled and leaves no file.
using WebProgress = int (*)(void* context, long long received, long long length);
enum { webProgressIntervalMs = 100 };

// A download with more to ask and more to tell than webDownload's.
struct WebDownload {
    long long maxBytes = -1;                // as webDownload's
    const char* ifModifiedSince = nullptr;  // a Last-Modified text: only a newer object is sent
    bool hash = false;                      // compute the body's SHA-256 while it arrives
    WebProgress progress = nullptr;         // null: nobody is told, nothing can stop it
    void* progressContext = nullptr;        // handed to `progress`
    // Filled by webDownloadTo:
    bool notModified = false;              // the server has nothing newer; no file was touched
    long long received = 0;                // body bytes that arrived and were written, also on failure
    bool cut = false;                      // the body stopped before its end (WebFailure::Cut):
                                           // `received` bytes are the object's beginning
    unsigned char sha256[32] = {};         // the body's SHA-256, when asked for
    char lastModified[webTextSize] = "";  // the response's Last-Modified, empty when none
};

// webDownload with the options and results of `download`. A "not modified"
// answer to a conditional request returns 0 with notModified set, and leaves
// `file` as it was. The digest and the stamp are filled when it returns 1.
int webDownloadTo(const char* object, const char* file, WebDownload& download);

// Puts the Last-Modified header of `object` into `buffer` (webTextSize bytes),
// terminated, exactly as the server sent it. Asks with HEAD, and once more with
// GET when the server refuses HEAD with 405 or 501. Returns 0 with an empty
// text for a missing or too long header or a status other than 2xx.
int webLastModified(const char* object, char* buffer);

// Puts the beginning of the body of `object`, at most webTextSize - 1 bytes,
// into `buffer` (webTextSize bytes), terminated and not trimmed, so a line end
// the object ends with is kept. Returns 0 with an empty text for a status other
// than 2xx, a failed read, or a body cut short of its Content-Length.
int webReadText(const char* object, char* buffer);

// Reads the beginning of the body of `object`, at most `capacity` bytes, into
// `buffer` (not terminated) and their number into `length`. Returns 0 with
// `length` 0 under the same conditions as webReadText.
int webReadBytes(const char* object, char* buffer, unsigned long capacity, unsigned long* length);

// Why the last request failed; None after one that succeeded.
WebFailure webFailure();

// The reason for `failure` as a user reads it ("the server's certificate is
// not trusted"), null for failures that need no more words than "not
// available": None, Unreachable and Status.
const char* webFailureText(WebFailure failure);

// Closes the connection and then the session. Returns 1 when both closed; 0
// also when no session was open.
int webClose();
