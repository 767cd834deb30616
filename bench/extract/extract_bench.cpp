// Extracts an archive with extractArchive into a directory, as the update
// pass does, and reports failures on stderr instead of in message boxes.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/extract.h"
#include "util/report.h"

int reportError(const char* format, const char* argument, int fatal, int)
{
    fputs("error: ", stderr);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    fprintf(stderr, format, argument ? argument : "");
#pragma GCC diagnostic pop
    fputc('\n', stderr);
    if (fatal)
        exit(1);
    return 0;  // Cancel: a benchmark never waits for an answer
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fputs("usage: extract_bench ARCHIVE DESTINATION\n", stderr);
        return 2;
    }
    std::string destination = argv[2];
    if (destination.back() != '\\')
        destination += '\\';
    CreateDirectoryA(destination.c_str(), nullptr);
    return extractArchive(argv[1], destination.c_str()) ? 0 : 1;
}
