// The fetcher's requests as its download and failure files share them: one
// request on the open connection, its status and declared length, the reading
// of its body under the request's deadline, and why the last one failed.
// Inside web/ only; callers use web/fetcher.h.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <memory>

#include "util/system_dlls.h"
#include "web/fetcher.h"

// A request handle, closed when it goes.
using InternetHandle = std::unique_ptr<void, decltype(&sys::InternetCloseHandle)>;

// Opens and sends one request on the open connection, following redirects
// inside the connected host; null when there is no connection or either step
// fails (nothing stays open then, and the failure is noted). `headers`: extra
// request headers, each ending in CR LF, or null. The request's deadline
// counts from here.
InternetHandle sendRequest(const char* verb, const char* object, const char* headers = nullptr);

// The response's status code, 0 when it cannot be read.
DWORD statusCode(HINTERNET request);

// Only 2xx delivers the object: an error page is never taken for it.
int isSuccess(DWORD status);

// The declared Content-Length, -1 when the response names none (or none that
// reads as a number).
long long declaredLength(HINTERNET request);

// The length the body must have: for a partial answer (206) the span its
// Content-Range names, else the declared Content-Length; -1 when neither is
// there (or reads as a number).
long long expectedLength(HINTERNET request, DWORD status);

// A cut connection can look like a normal end of the body; only the declared
// length tells them apart. `expected` -1: any length is whole.
int endsShort(long long expected, long long received);

// Reads the next piece of the body, at most `size` bytes, into `buffer`, with
// its count in `got` (0 at the body's end). `moved`: the body bytes the
// request has moved so far, for its deadline. 0 for a failed read or a request
// past its deadline.
int readPiece(HINTERNET request, char* buffer, DWORD size, long long moved, DWORD* got);

// Non-zero when the current request has moved `moved` body bytes and is past
// its deadline (see pastRequestDeadline).
int requestPastDeadline(long long moved);

// Leaves `connection` and `session` to the last body reader still in a read
// of a download given up, which closes them when it leaves; 0 when there is
// none, and the caller closes them itself.
int closeAfterBodyReaders(HINTERNET connection, HINTERNET session);

// Notes why the current request failed, for webFailure.
void noteFailure(WebFailure failure);

// A request whose answer came but whose body or header did not deliver: the
// failure is Unreachable unless something more telling was noted already.
void noteBodyFailure();

// What a failed send means for the user, from WinINet's error code.
WebFailure sendFailure(DWORD error);
