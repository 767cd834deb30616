// Installs an archive into a directory as the update pass does: extracted
// into the staging folder beside it, then moved in by renames. Failures go to
// stderr instead of message boxes.
#include <windows.h>

#include <cstdio>
#include <string>

#include "update/tool_staging.h"
#include "util/log.h"
#include "util/report.h"
#include "util/text.h"

// The staged swap's log lines (what a recovery kept or left) go to stdout.
int logPrint(const char* format, const char* argument)
{
    char line[512];
    formatText(line, format, argument);
    fputs(line, stdout);
    return 1;
}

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
    // The staging folder lies beside the destination, as beside a tool's directory.
    std::string parent = destination.substr(0, destination.find_last_of('\\', destination.size() - 2) + 1);
    return installStaged(argv[1], parent.c_str(), destination.c_str()) ? 0 : 1;
}
