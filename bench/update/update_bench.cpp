// The update benchmarks' program, run under Wine in the benchmark's prefix:
//   serve SITEFILE CATALOGUE HOMEHOST  serves 15 tool archives (about 1 MB and
//       20 files each) on a loopback address written to SITEFILE, writes the
//       catalogue naming them, and answers the program's version check as the
//       home server HOMEHOST; also writes CATALOGUE.hashed15 and .hashed60,
//       catalogues of 15 and 60 tools with checksums, and CATALOGUE.hashed15.reg
//       and .hashed60.reg, the settings of those tools installed from archives
//       with those checksums; keeps the number of requests both servers received in
//       SITEFILE.requests; runs until killed
//   heads HOST        the 15 Last-Modified requests on one connection, bare WinINet
//   reference HOST DIR   the 15 downloads by a bare WinINet loop, each unpacked
//       by miniunz into DIR\ToolNN; prints its seconds as "seconds=S"
//   install EXE       starts EXE, ticks every tool in the selection dialog and
//       prints the seconds from OK to the end of the pass (the log's Ok)
#include <windows.h>
#include <wininet.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "resource.h"
#include "support/ui_driver.h"
#include "support/web_server.h"
#include "support/zip_kit.h"

extern "C" int miniunzMain(int argc, char* argv[]);

namespace {

const int toolCount = 15;
const int autostartTools = 5;
const char stamp[] = "Wed, 21 Oct 2015 07:28:00 GMT";
char loopBuffer[102400];

double now()
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::string toolName(int i)
{
    char name[16];
    snprintf(name, sizeof name, "Tool%02d", i + 1);
    return name;
}

std::string objectPath(int i) { return "tools/" + toolName(i) + ".zip"; }

// About 1 MB in 20 files: programs that deflate like code, and data that does not.
std::string toolArchive(int i)
{
    std::vector<ZipEntry> entries;
    entries.emplace_back(toolName(i) + ".exe", sampleBytes(300000, 100 + i, 1));
    for (int f = 0; f < 19; ++f) {
        std::string name = (f < 10 ? "data/part" : "doc/page") + std::to_string(f) + (f < 10 ? ".bin" : ".txt");
        entries.emplace_back(name, sampleBytes(f < 10 ? 80000 : 12000, 1000 * i + f, f >= 10));
    }
    return buildZip(entries);
}

int writeText(const std::string& path, const std::string& text)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    fputs(text.c_str(), file);
    fclose(file);
    return 1;
}

// A checksum that stands for tool i's archive: the login run over current
// tools compares it with the recorded one and asks no server for it.
std::string promisedChecksum(int i)
{
    char text[65];
    for (int d = 0; d < 64; ++d)
        text[d] = "0123456789abcdef"[(i * 7 + d * 13) % 16];
    text[64] = '\0';
    return text;
}

// The catalogue of `count` hashed tools and, when asked, the settings that
// record them as installed from exactly those archives.
std::string hashedCatalogue(const char* site, int count, std::string* settings)
{
    std::string text = std::string("site=") + site + "\n";
    for (int i = 0; i < count; ++i) {
        text += "name=" + toolName(i) + "\nsource=" + objectPath(i) + "\ndestination=" + toolName(i) +
                "\nmenu=" + toolName(i) + ".exe\ntip=A tool\nsha256=" + promisedChecksum(i) + "\nsize=1000000\n";
        if (i < autostartTools)
            text += "autostart=y\n";
        if (settings)
            *settings += "\"installed__" + toolName(i) + "\"=\"" + stamp + "\"\r\n\"sha256__" + toolName(i) + "\"=\"" +
                         promisedChecksum(i) + "\"\r\n";
    }
    return text;
}

int serve(const char* siteFile, const char* catalogue, const char* homeHost)
{
    WebServerPtr site = startWebServer();
    WebServerPtr home = startWebServer(homeHost);
    if (!site || !home)
        return 1;
    std::string text = std::string("site=") + webServerHost(site.get()) + "\n";
    for (int i = 0; i < toolCount; ++i) {
        WebObject archive;
        archive.body = toolArchive(i);
        archive.lastModified = stamp;
        serveObject(site.get(), objectPath(i), archive);
        text += "name=" + toolName(i) + "\nsource=" + objectPath(i) + "\ndestination=" + toolName(i) +
                "\nmenu=" + toolName(i) + ".exe\ntip=A tool\n";
        if (i < autostartTools)
            text += "autostart=y\n";
    }
    WebObject version;
    version.body = "1.3.2\r\n";  // the program is current too
    serveObject(home.get(), "Pellido/version", version);
    // Each catalogue with the settings of its own tools: a recorded tool that
    // the catalogue does not list would be removed by the login run.
    std::string settings15 = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Ondravel\\Pellido]\r\n";
    std::string settings60 = settings15;
    std::string hashed15 = hashedCatalogue(webServerHost(site.get()), 15, &settings15);
    std::string hashed60 = hashedCatalogue(webServerHost(site.get()), 60, &settings60);
    if (!writeText(catalogue, text) ||
        !writeText(std::string(catalogue) + ".hashed15", hashed15) ||
        !writeText(std::string(catalogue) + ".hashed60", hashed60) ||
        !writeText(std::string(catalogue) + ".hashed15.reg", settings15) ||
        !writeText(std::string(catalogue) + ".hashed60.reg", settings60) ||
        !writeText(siteFile, std::string(webServerHost(site.get())) + "\n"))
        return 1;
    // Until the script ends this process: the requests so far, for the script
    // to count what one run asked.
    std::string counter = std::string(siteFile) + ".requests";
    for (;;) {
        size_t requests = webServerRequests(site.get()).size() + webServerRequests(home.get()).size();
        writeText(counter + ".part", std::to_string(requests) + "\n");
        MoveFileExA((counter + ".part").c_str(), counter.c_str(), MOVEFILE_REPLACE_EXISTING);
        Sleep(50);
    }
}

// Opens the session and connection as the program's fetcher does.
HINTERNET openConnection(const char* host, HINTERNET* session)
{
    *session = InternetOpenA("Mozilla/4.0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    return *session ? InternetConnectA(*session, host, INTERNET_DEFAULT_HTTP_PORT, "", "",
                                       INTERNET_SERVICE_HTTP, 0, 0)
                    : nullptr;
}

int heads(const char* host)
{
    HINTERNET session = nullptr;
    HINTERNET connection = openConnection(host, &session);
    int found = 0;
    for (int i = 0; connection && i < toolCount; ++i) {
        HINTERNET request = HttpOpenRequestA(connection, "HEAD", objectPath(i).c_str(), "HTTP/1.0", nullptr,
                                             nullptr, 0x80400000, 0);
        char text[512];
        DWORD size = sizeof text;
        if (request && HttpSendRequestA(request, nullptr, 0, nullptr, 0) &&
            HttpQueryInfoA(request, HTTP_QUERY_LAST_MODIFIED, text, &size, nullptr))
            ++found;
        if (request)
            InternetCloseHandle(request);
    }
    if (connection)
        InternetCloseHandle(connection);
    if (session)
        InternetCloseHandle(session);
    return found == toolCount ? 0 : 1;
}

int download(HINTERNET connection, const std::string& object, const std::string& file)
{
    int ok = 0;
    HINTERNET request = HttpOpenRequestA(connection, "GET", object.c_str(), "HTTP/1.0", nullptr, nullptr,
                                         0x80400000, 0);
    if (request && HttpSendRequestA(request, nullptr, 0, nullptr, 0)) {
        HANDLE out = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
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
    return ok;
}

int reference(const char* host, const char* dir)
{
    double start = now();
    HINTERNET session = nullptr;
    HINTERNET connection = openConnection(host, &session);
    int ok = connection != nullptr;
    std::string zip = std::string(dir) + "\\temp.zip";
    for (int i = 0; ok && i < toolCount; ++i) {
        std::string target = std::string(dir) + "\\" + toolName(i);
        ok = download(connection, objectPath(i), zip);
        char* argv[] = {const_cast<char*>("miniunz"), const_cast<char*>("-x"), const_cast<char*>("-o"),
                        const_cast<char*>(zip.c_str()), const_cast<char*>("-d"),
                        const_cast<char*>(target.c_str()), nullptr};
        ok = ok && miniunzMain(6, argv) == 0;
    }
    if (connection)
        InternetCloseHandle(connection);
    if (session)
        InternetCloseHandle(session);
    // miniunz talks on stdout; the time goes on a line of its own.
    printf("\nseconds=%.4f\n", now() - start);
    return ok ? 0 : 1;
}

int install(const char* exe)
{
    StartedProgram program = startProgram(std::string("\"") + exe + "\"");
    HWND dialog = waitForWindow("Pellido Program Selection", program.id, 60000);
    HWND log = waitForWindow("Pellido", program.id, 1000);
    if (!dialog || !log) {
        waitForExit(program, 1000);
        return 1;
    }
    for (int i = 0; i < toolCount; ++i)
        setChecked(dialog, 1001 + 3 * i, true);
    double start = now();
    pressButton(dialog, IDOK);
    bool done = waitUntil([&] { return controlText(log, IDCANCEL) == "Ok"; }, 600000);
    double seconds = now() - start;
    std::string text = controlText(log, IDC_LOG_TEXT);
    pressButton(log, IDCANCEL);
    long code = waitForExit(program, 30000);
    size_t installed = 0;
    for (size_t at = text.find("Installing"); at != std::string::npos; at = text.find("Installing", at + 1))
        ++installed;
    if (!done || code != 0 || installed != toolCount || text.find("Failed") != std::string::npos) {
        fprintf(stderr, "install did not complete:\n%s\n", text.c_str());
        return 1;
    }
    printf("%.4f\n", seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && strcmp(argv[1], "serve") == 0)
        return serve(argv[2], argv[3], argv[4]);
    if (argc == 3 && strcmp(argv[1], "heads") == 0)
        return heads(argv[2]);
    if (argc == 4 && strcmp(argv[1], "reference") == 0)
        return reference(argv[2], argv[3]);
    if (argc == 3 && strcmp(argv[1], "install") == 0)
        return install(argv[2]);
    fprintf(stderr, "usage: update_bench serve SITEFILE CATALOGUE HOMEHOST | heads HOST |"
                    " reference HOST DIR | install EXE\n");
    return 2;
}
