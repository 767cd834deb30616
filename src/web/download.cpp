// The body transfer: an object's body into a file, whole or not at all. A
// failed transfer never leaves a partial file under the target's name, and an
// error page, a body cut short or one longer than the caller allows never
// counts as the object.
//
// The body is read by a thread of its own in whole pieces, while the calling
// thread writes the piece before, tells the progress and watches the
// request's deadline and the caller's stop. A blocking read asked for a whole
// buffer is what keeps up with the wire under Wine (reading only what has
// arrived costs one call per 8 KiB of WinINet's own buffer, three to five
// times the time), but nothing ends such a read early there: neither closing
// its handle from another thread nor a shorter receive timeout. So the thread
// that waits in the read is never the one that decides. The calling thread
// gives up at once (a stop, the deadline, the cap), deletes its file and
// returns; the reader leaves when its read ends (the body moves on, the server
// goes, or the silence bound passes), closes the request and never touches
// the file. Until every such reader has left, webClose hands the connection
// and the session to the last of them to close, so no request handle outlives
// its parents and a later request never shares a handle value with it.
#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "util/sha256.h"
#include "util/system_dlls.h"
#include "util/text.h"
#include "web/fetcher.h"
#include "web/request.h"

namespace {

// A piece is what one read asks for: it starts small and doubles while reads
// come back full at once, up to 1 MiB, and halves while they take longer than
// a progress interval, so a fast body moves in large pieces and a slow one
// still shows its progress and its pace to the deadline. Measured on a 50 MiB
// body under Wine: pieces of 100 KiB took 2.3 times curl's time, pieces of
// 1 MiB 1.4 times (each piece costs its hand-overs between the threads).
const DWORD pieceMost = 1048576;
const DWORD pieceLeast = 4096;
const DWORD pieceFirst = 16384;
const ULONGLONG quickReadMs = 25;
// How long the calling thread waits for a piece before it looks at the
// deadline and the caller again: a stop is seen within about this plus the
// progress interval.
const DWORD watchMs = 50;

struct Piece {
    BOOL read;  // InternetReadFile's result
    DWORD size; // 0 with `read`: the body's end
    char data[pieceMost];
};

// Shared by the calling thread (the writer) and the reader, on the heap and
// per download, since a reader that was given up may still read into it. The
// reader holds at most two pieces the writer has not taken; `produced` and
// `consumed` count pieces and publish them (release/acquire), and each event
// wakes the other side.
struct BodyReader {
    HINTERNET request;             // the reader's from its start: it closes it
    HANDLE filled;                 // auto-reset: a piece is ready
    HANDLE freed;                  // auto-reset: a piece was taken, or the writer gave up
    std::atomic<int> produced{0};
    std::atomic<int> consumed{0};
    std::atomic<int> stop{0};      // the writer gave up; read no more
    std::atomic<int> holders{2};   // the writer and the reader; the last one frees it
    Piece pieces[2];
};

// Readers that have not left yet, and the parents webClose left to them.
std::mutex readersLock;
int readersAbroad = 0;
std::vector<HINTERNET> leftToReaders;

void dropReader(BodyReader* reader)
{
    if (reader->holders.fetch_sub(1) != 1)
        return;
    CloseHandle(reader->filled);
    CloseHandle(reader->freed);
    delete reader;
}

// The reader's thread: reads pieces until the body ends, a read fails or the
// writer gives up, then closes the request and leaves.
DWORD WINAPI readBody(void* parameter)
{
    BodyReader* reader = static_cast<BodyReader*>(parameter);
    DWORD want = pieceFirst;
    for (int n = 0; !reader->stop.load();) {
        if (n - reader->consumed.load(std::memory_order_acquire) >= 2) {
            WaitForSingleObject(reader->freed, INFINITE);
            continue;
        }
        Piece& piece = reader->pieces[n % 2];
        ULONGLONG began = GetTickCount64();
        piece.size = 0;
        piece.read = sys::InternetReadFile(reader->request, piece.data, want, &piece.size);
        ULONGLONG took = GetTickCount64() - began;
        int last = !piece.read || piece.size == 0;
        if (piece.size == want && took < quickReadMs)
            want = want * 2 < pieceMost ? want * 2 : pieceMost;
        else if (took > webProgressIntervalMs && want / 2 >= pieceLeast)
            want /= 2;
        reader->produced.store(++n, std::memory_order_release);
        SetEvent(reader->filled);
        if (last)
            break;
    }
    sys::InternetCloseHandle(reader->request);
    std::vector<HINTERNET> parents;
    {
        std::lock_guard<std::mutex> guard(readersLock);
        if (--readersAbroad == 0)
            parents.swap(leftToReaders);
    }
    for (HINTERNET parent : parents)
        sys::InternetCloseHandle(parent);
    dropReader(reader);
    return 0;
}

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
    long long expected;        // the length the response declares, -1 when none
    long long maxBytes;        // 0 or more: a longer body fails before its excess is written
    Sha256* digest;            // null: no digest asked for
    WebProgress progress;      // null: nobody is told
    void* progressContext;
    long long received = 0;    // body bytes written so far
    bool cut = false;          // the body ended or broke off before its end
    ULONGLONG lastTold = 0;
};

// Tells the caller how far the body is, when it listens, at the start, at the
// end (`final`), and otherwise at most every webProgressIntervalMs, so a
// window drawing it costs the transfer nothing measurable. 0 when the caller
// asked to stop.
int tellProgress(BodyCopy& copy, int final)
{
    if (!copy.progress)
        return 1;
    ULONGLONG now = GetTickCount64();
    if (!final && copy.lastTold && now - copy.lastTold < webProgressIntervalMs)
        return 1;
    copy.lastTold = now ? now : 1;
    if (copy.progress(copy.progressContext, copy.received, copy.expected))
        return 1;
    noteFailure(WebFailure::Cancelled);
    return 0;
}

// Takes piece after piece from `reader` into `copy.out`. 1 when the body
// ended normally and, when a length was declared, at that length. While no
// piece is there it keeps the deadline and the caller's stop in view.
int writePieces(BodyReader& reader, BodyCopy& copy)
{
    if (!tellProgress(copy, 0))
        return 0;
    for (int n = 0;;) {
        if (reader.produced.load(std::memory_order_acquire) == n) {
            if (requestPastDeadline(copy.received) || !tellProgress(copy, 0))
                return 0;
            WaitForSingleObject(reader.filled, watchMs);
            continue;
        }
        const Piece& piece = reader.pieces[n % 2];
        if (!piece.read || piece.size == 0) {
            copy.cut = !piece.read || endsShort(copy.expected, copy.received);
            if (copy.cut) {
                noteFailure(WebFailure::Cut);
                return 0;
            }
            return tellProgress(copy, 1);
        }
        if (copy.maxBytes >= 0 && piece.size > copy.maxBytes - copy.received) {
            noteFailure(WebFailure::TooLarge);
            return 0;
        }
        DWORD written = 0;
        if (!WriteFile(copy.out, piece.data, piece.size, &written, nullptr) || written != piece.size)
            return 0;
        if (copy.digest && !sha256Add(*copy.digest, piece.data, piece.size))
            return 0;
        copy.received += piece.size;
        reader.consumed.store(++n, std::memory_order_release);
        SetEvent(reader.freed);
        if (!tellProgress(copy, 0))
            return 0;
    }
}

// Copies the body of `request` (which it closes, now or through the reader)
// to `copy.out`. 1 for a whole body.
int copyBody(InternetHandle request, BodyCopy& copy)
{
    if (copy.maxBytes >= 0 && copy.expected > copy.maxBytes) {
        noteFailure(WebFailure::TooLarge);
        return 0;
    }
    BodyReader* reader = new (std::nothrow) BodyReader;
    if (!reader)
        return 0;
    reader->request = request.get();
    reader->filled = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    reader->freed = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    {
        std::lock_guard<std::mutex> guard(readersLock);
        ++readersAbroad;
    }
    HANDLE thread = reader->filled && reader->freed ? CreateThread(nullptr, 0, &readBody, reader, 0, nullptr)
                                                    : nullptr;
    if (!thread) {
        {
            std::lock_guard<std::mutex> guard(readersLock);
            --readersAbroad;
        }
        if (reader->filled)
            CloseHandle(reader->filled);
        if (reader->freed)
            CloseHandle(reader->freed);
        delete reader;
        return 0;
    }
    request.release();
    int whole = writePieces(*reader, copy);
    // A reader whose read ended by itself is leaving now: wait, so its request
    // is closed and its connection free for the next request. One still in a
    // read is told to stop and left to go when the read ends.
    if (!whole && !copy.cut) {
        reader->stop.store(1);
        SetEvent(reader->freed);
    } else {
        WaitForSingleObject(thread, INFINITE);
    }
    CloseHandle(thread);
    dropReader(reader);
    return whole;
}

}  // namespace

int closeAfterBodyReaders(HINTERNET connection, HINTERNET session)
{
    std::lock_guard<std::mutex> guard(readersLock);
    if (readersAbroad == 0)
        return 0;
    if (connection)
        leftToReaders.push_back(connection);
    if (session)
        leftToReaders.push_back(session);
    return 1;
}

int webDownload(const char* object, const char* file, long long maxBytes)
{
    WebDownload download;
    download.maxBytes = maxBytes;
    return webDownloadTo(object, file, download);
}

int webDownloadTo(const char* object, const char* file, WebDownload& download)
{
    download.notModified = false;
    download.received = 0;
    download.cut = false;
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
    long long expected = expectedLength(request.get(), status);
    if (!roomFor(file, expected)) {
        noteBodyFailure();
        return 0;
    }
    // The headers are read before the body: from then on the request is the
    // reader's.
    char lastModified[webTextSize];
    DWORD size = webTextSize;
    if (sys::HttpQueryInfoA(request.get(), HTTP_QUERY_LAST_MODIFIED, lastModified, &size, nullptr))
        lastModified[size < webTextSize ? size : webTextSize - 1] = '\0';
    else
        lastModified[0] = '\0';
    HANDLE out = CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return 0;
    Sha256 digest = {nullptr, nullptr};
    BodyCopy copy = {out, expected, download.maxBytes, download.hash ? &digest : nullptr, download.progress,
                     download.progressContext};
    int complete = isSuccess(status) && (!download.hash || sha256Begin(digest)) &&
                   copyBody(std::move(request), copy);
    download.received = copy.received;
    download.cut = copy.cut;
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
    copyText(download.lastModified, lastModified);
    return 1;
}
