// Catalogue names and destinations against the program's folders.
#include "catalogue/entry_check.h"

#include <cstring>

#include "util/paths.h"

namespace {

int isSeparator(char c) { return c == '\\' || c == '/'; }

// Whether some component names a level of its own: anything but an empty
// component or one of dots and blanks alone, which the system trims away.
int hasRealLevel(const char* path)
{
    for (const char* c = path; *c; ++c)
        if (*c != '.' && *c != ' ' && !isSeparator(*c))
            return 1;
    return 0;
}

// Whether the first real level of `path` is the staging folder, in whatever
// letter case and with the trailing dots and blanks the system trims (so "."
// and empty levels are no levels).
int entersStaging(const char* path)
{
    for (const char* level = path; *level;) {
        size_t length = strcspn(level, "\\/");
        size_t kept = length;
        while (kept > 0 && (level[kept - 1] == '.' || level[kept - 1] == ' '))
            --kept;
        if (kept > 0)
            return kept == strlen(stagingFolderName) && _strnicmp(level, stagingFolderName, kept) == 0;
        level += length;
        if (*level)
            ++level;
    }
    return 0;
}

}  // namespace

const char stagingFolderName[] = "PELLIDO.STG";

int isSafeToolName(const char* name)
{
    if (!name || strpbrk(name, "\\/?*\"<>|") || !staysInsideFolder(name))
        return 0;
    // The shortcut's file could not be made, and every run would try again unseen.
    for (const char* c = name; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x20)
            return 0;
    return 1;
}

int isSafeDestination(const char* destination)
{
    if (!destination)
        return 0;
    const char* below = isSeparator(destination[0]) ? destination + 1 : destination;
    return staysInsideFolder(below) && hasRealLevel(below) && !entersStaging(below);
}
