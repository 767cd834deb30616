// The download benchmark's program. "serve SIZE" serves an object of SIZE bytes
// as /bench.bin from the tests' web server and prints its address; "fetch HOST
// FILE" downloads it with webDownload, "loop HOST FILE" with a bare WinINet
// read loop making the request with the same buffer and the flags any program
// would pass (the body also goes into the system's web cache, which the
// fetcher skips). Both print the seconds from opening the session to closing
// it, the file written and closed.
#include <windows.h>
#include <wininet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/web_server.h"
#include "web/fetcher.h"

namespace {

const char object[] = "bench.bin";
char loopBuffer[102400];

double now()
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

int serve(long long size)
{
    WebServerPtr server = startWebServer();
    if (!server)
        return 1;
    WebObject served;
    served.body.resize(static_cast<size_t>(size));
    unsigned state = 12345;
    for (char& c : served.body) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    served.lastModified = "Wed, 21 Oct 2015 07:28:00 GMT";
    serveObject(server.get(), object, served);
    printf("%s\n", webServerHost(server.get()));
    fflush(stdout);
    // The script stops the server when it is done; this is only a backstop.
    Sleep(3600 * 1000);
    return 0;
}

int fetch(const char* host, const char* file)
{
    int ok = webOpen(host) && webDownload(object, file);
    webClose();
    return ok;
}

// What any program would write: the request with INTERNET_FLAG_RELOAD and
// INTERNET_FLAG_KEEP_CONNECTION, then read and write until the end, no checks
// beyond the calls' own results.
int bareLoop(const char* host, const char* file)
{
    int ok = 0;
    HINTERNET session = InternetOpenA("Mozilla/4.0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    HINTERNET connection = session ? InternetConnectA(session, host, INTERNET_DEFAULT_HTTP_PORT, "", "",
                                                      INTERNET_SERVICE_HTTP, 0, 0)
                                   : nullptr;
    HINTERNET request = connection ? HttpOpenRequestA(connection, "GET", object, "HTTP/1.0", nullptr,
                                                      nullptr, 0x80400000, 0)
                                   : nullptr;
    if (request && HttpSendRequestA(request, nullptr, 0, nullptr, 0)) {
        HANDLE out = CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
        if (out != INVALID_HANDLE_VALUE) {
            DWORD got = 0, written = 0;
            while ((ok = InternetReadFile(request, loopBuffer, sizeof loopBuffer, &got)) && got > 0 &&
                   (ok = WriteFile(out, loopBuffer, got, &written, nullptr)))
                ;
            CloseHandle(out);
        }
    }
    if (request)
        InternetCloseHandle(request);
    if (connection)
        InternetCloseHandle(connection);
    if (session)
        InternetCloseHandle(session);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "serve") == 0)
        return serve(atoll(argv[2]));
    if (argc == 4 && (strcmp(argv[1], "fetch") == 0 || strcmp(argv[1], "loop") == 0)) {
        double start = now();
        int ok = argv[1][0] == 'f' ? fetch(argv[2], argv[3]) : bareLoop(argv[2], argv[3]);
        printf("%.4f\n", now() - start);
        // The loop's copy in the web cache would stay there after the run.
        std::string url = std::string("http://") + argv[2] + "/" + object;
        DeleteUrlCacheEntryA(url.c_str());
        return ok ? 0 : 1;
    }
    fprintf(stderr, "usage: download_bench serve SIZE | fetch HOST FILE | loop HOST FILE\n");
    return 2;
}
