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

}  // namespace

int isSafeToolName(const char* name)
{
    return name && !strpbrk(name, "\\/") && staysInsideFolder(name);
}

int isSafeDestination(const char* destination)
{
    if (!destination)
        return 0;
    const char* below = isSeparator(destination[0]) ? destination + 1 : destination;
    return staysInsideFolder(below) && hasRealLevel(below);
}
