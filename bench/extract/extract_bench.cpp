// Extracts an archive with extractArchive into a directory, as the update
// pass does, and shows failures on stderr instead of in message boxes.
#include <windows.h>

#include <cstdio>
#include <string>

#include "archive/extract.h"
#include "util/report.h"

namespace {

int printError(const char* text, int, int)
{
    fprintf(stderr, "error: %s\n", text);
    return 0;  // Cancel: a benchmark never waits for an answer
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fputs("usage: extract_bench ARCHIVE DESTINATION\n", stderr);
        return 2;
    }
    setErrorDisplay(&printError);
    std::string destination = argv[2];
    if (destination.back() != '\\')
        destination += '\\';
    CreateDirectoryA(destination.c_str(), nullptr);
    return extractArchive(argv[1], destination.c_str()) ? 0 : 1;
}
