// The body transfer: an object's body into a file, whole or not at all. A
// failed transfer never leaves a partial file under the target's name, and an
// error page, a body cut short or one longer than the caller allows never
// counts as the object.
#include <windows.h>
#include <wininet.h>

#include <cstring>

#include "util/sha256.h"
#include "util/system_dlls.h"
#include "util/text.h"
#include "web/fetcher.h"
#include "web/request.h"

namespace {

// Downloads go through this one buffer, one write per piece read.
char transferBuffer[102400];

// Whether the volume of `file` has room for `length` bytes; yes when the
// length is not known or the free space cannot be read.
int roomFor(const char* file, long long length)
{
    char dir[MAX_PATH];
    if (length < 0 || !copyText(dir, file))
        return 1;
    char* end = strrchr(dir, '\\');
    if (!end)
        end = strrchr(dir, '/');
    if (end)
        end[1] = '\0';
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExA(end ? dir : nullptr, &available, nullptr, nullptr))
        return 1;
    return static_cast<unsigned long long>(length) <= available.QuadPart;
}

// Where a body is going and what its caller wants to hear of it.
struct BodyCopy {
    HANDLE out;
    long long maxBytes;        // 0 or more: a longer body fails before its excess is written
    Sha256* digest;            // null: no digest asked for
    WebProgress progress;      // null: nobody is told
    void* progressContext;
};

// Tells the caller how far the body is, when it listens, at the start, at the
// end (`final`), and otherwise at most every webProgressIntervalMs, so a
// window drawing it costs the transfer nothing measurable. 0 when the caller
// asked to stop.
int tellProgress(const BodyCopy& copy, long long received, long long expected, int final, ULONGLONG& lastTold)
{
    if (!copy.progress)
        return 1;
    ULONGLONG now = GetTickCount64();
    if (!final && lastTold && now - lastTold < webProgressIntervalMs)
        return 1;
    lastTold = now ? now : 1;
    if (copy.progress(copy.progressContext, received, expected))
        return 1;
    noteFailure(WebFailure::Cancelled);
    return 0;
}

// Copies the response body to `copy.out`, one write per piece read. 1 when
// the body ended normally and, when a length was declared, at that length.
int copyBody(HINTERNET request, const BodyCopy& copy)
{
    long long expected = declaredLength(request);
    if (copy.maxBytes >= 0 && expected > copy.maxBytes) {
        noteFailure(WebFailure::TooLarge);
        return 0;
    }
    long long received = 0;
    ULONGLONG lastTold = 0;
    if (!tellProgress(copy, received, expected, 0, lastTold))
        return 0;
    for (;;) {
        DWORD got = 0;
        if (!readPiece(request, transferBuffer, sizeof transferBuffer, received, &got))
            return 0;
        if (got == 0)
            return !endsShort(expected, received) && tellProgress(copy, received, expected, 1, lastTold);
        if (copy.maxBytes >= 0 && got > copy.maxBytes - received) {
            noteFailure(WebFailure::TooLarge);
            return 0;
        }
        DWORD written = 0;
        if (!WriteFile(copy.out, transferBuffer, got, &written, nullptr) || written != got)
            return 0;
        if (copy.digest && !sha256Add(*copy.digest, transferBuffer, got))
            return 0;
        received += got;
        if (!tellProgress(copy, received, expected, 0, lastTold))
            return 0;
    }
}

}  // namespace

int webDownload(const char* object, const char* file, long long maxBytes)
{
    WebDownload download;
    download.maxBytes = maxBytes;
    return webDownloadTo(object, file, download);
}

int webDownloadTo(const char* object, const char* file, WebDownload& download)
{
    download.notModified = false;
    download.lastModified[0] = '\0';
    char headers[webTextSize + 32] = "";
    // A date with a line break in it would add headers of its own: such a
    // request asks for the object whatever its date.
    if (download.ifModifiedSince && download.ifModifiedSince[0] &&
        !strpbrk(download.ifModifiedSince, "\r\n") &&
        !formatText(headers, "If-Modified-Since: %s\r\n", download.ifModifiedSince))
        headers[0] = '\0';
    InternetHandle request = sendRequest("GET", object, headers[0] ? headers : nullptr);
    if (!request || !file)
        return 0;
    DWORD status = statusCode(request.get());
    if (status == 304 && headers[0]) {
        download.notModified = true;
        return 0;
    }
    if (!roomFor(file, declaredLength(request.get()))) {
        noteBodyFailure();
        return 0;
    }
    HANDLE out = CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return 0;
    Sha256 digest = {nullptr, nullptr};
    BodyCopy copy = {out, download.maxBytes, download.hash ? &digest : nullptr, download.progress,
                     download.progressContext};
    int complete = isSuccess(status) && (!download.hash || sha256Begin(digest)) && copyBody(request.get(), copy);
    if (download.hash && !sha256End(digest, complete ? download.sha256 : nullptr))
        complete = 0;
    // Closing can be where a full disk shows itself.
    if (!CloseHandle(out))
        complete = 0;
    if (!complete) {
        DeleteFileA(file);
        noteBodyFailure();
        return 0;
    }
    DWORD size = webTextSize;
    if (sys::HttpQueryInfoA(request.get(), HTTP_QUERY_LAST_MODIFIED, download.lastModified, &size, nullptr))
        download.lastModified[size < webTextSize ? size : webTextSize - 1] = '\0';
    else
        download.lastModified[0] = '\0';
    return 1;
}
