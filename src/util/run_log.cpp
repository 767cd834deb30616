// The log file. A run holds its text until it knows where the installation
// directory is (a first start asks), then writes it and appends each line as
// it comes, so a run that ends abruptly still leaves what it printed.
#include "util/run_log.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const char headerMark[] = "*** ";
const char cutNote[] = "*** (the rest of this run's log did not fit)\r\n";

HANDLE logFile = INVALID_HANDLE_VALUE;
int opened = 0;  // openRunLog was called: text is no longer kept
std::string pending;
size_t written = 0;  // the file's length
int cut = 0;

int writeAll(const char* text, size_t length)
{
    DWORD done = 0;
    return length == 0 ||
           (WriteFile(logFile, text, static_cast<DWORD>(length), &done, nullptr) && done == length);
}

// Writes `text` unless the bound is reached; then the note, once.
void append(const char* text, size_t length)
{
    if (cut)
        return;
    if (written + length + sizeof cutNote > runLogLimit) {
        cut = 1;
        if (writeAll(cutNote, sizeof cutNote - 1))
            written += sizeof cutNote - 1;
        return;
    }
    if (writeAll(text, length))
        written += length;
}

}  // namespace

size_t keptRunsStart(const char* text, size_t length, size_t room)
{
    size_t start = 0;
    for (;;) {
        if (room <= runLogLimit && length - start + room <= runLogLimit)
            return start;
        // The next run's header: a line that starts with the mark.
        size_t next = length;
        for (size_t at = start + 1; at + sizeof headerMark - 1 <= length; ++at) {
            if (text[at - 1] == '\n' && memcmp(text + at, headerMark, sizeof headerMark - 1) == 0) {
                next = at;
                break;
            }
        }
        if (next >= length)
            return length;
        start = next;
    }
}

void beginRunLog(const char* header)
{
    pending += headerMark;
    pending += header;
    pending += "\r\n";
}

void writeRunLog(const char* text)
{
    if (!opened) {
        pending += text;
        return;
    }
    if (logFile != INVALID_HANDLE_VALUE)
        append(text, strlen(text));
}

int openRunLog(const char* path)
{
    if (opened)
        return logFile != INVALID_HANDLE_VALUE;
    opened = 1;
    // Read and write, shared for reading only: another run of this
    // installation waits for the run lock before it gets here.
    logFile = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (logFile == INVALID_HANDLE_VALUE) {
        pending.clear();
        return 0;
    }
    LARGE_INTEGER size = {};
    int ok = GetFileSizeEx(logFile, &size);
    // Room for this run so far and some lines more; a file past the bound
    // (or unreadable) loses its oldest runs now, never this run's.
    size_t room = pending.size() + 4096;
    if (ok && static_cast<unsigned long long>(size.QuadPart) + room > runLogLimit) {
        std::vector<char> old(size.QuadPart < static_cast<LONGLONG>(runLogLimit) * 2
                                  ? static_cast<size_t>(size.QuadPart)
                                  : 0);
        DWORD got = 0;
        size_t keep = 0;
        if (!old.empty() && ReadFile(logFile, old.data(), static_cast<DWORD>(old.size()), &got, nullptr) &&
            got == old.size())
            keep = keptRunsStart(old.data(), old.size(), room);
        else
            keep = old.size();
        SetFilePointer(logFile, 0, nullptr, FILE_BEGIN);
        ok = SetEndOfFile(logFile) && writeAll(old.data() + keep, old.size() - keep);
        written = ok ? old.size() - keep : 0;
    } else if (ok) {
        written = static_cast<size_t>(size.QuadPart);
    }
    LARGE_INTEGER end = {};
    if (!ok || !SetFilePointerEx(logFile, end, nullptr, FILE_END)) {
        CloseHandle(logFile);
        logFile = INVALID_HANDLE_VALUE;
        pending.clear();
        return 0;
    }
    append(pending.data(), pending.size());
    pending.clear();
    return 1;
}

void closeRunLog()
{
    opened = 1;
    pending.clear();
    if (logFile != INVALID_HANDLE_VALUE)
        CloseHandle(logFile);
    logFile = INVALID_HANDLE_VALUE;
}
