// Path component tests for catalogue names and destinations.
#include "catalogue/entry_check.h"

#include <cstring>

namespace {

int isSeparator(char c) { return c == '\\' || c == '/'; }

// A component made of dots and blanks with at least two dots: the system trims
// trailing dots and blanks from a path component, so ".. " or "..." may well
// step up a level like "..".
int stepsUp(const char* begin, const char* end)
{
    int dots = 0;
    for (const char* c = begin; c < end; ++c) {
        if (*c == '.')
            ++dots;
        else if (*c != ' ')
            return 0;
    }
    return dots >= 2;
}

// A component that names no new level: empty, or dots and blanks alone.
int namesNoLevel(const char* begin, const char* end)
{
    for (const char* c = begin; c < end; ++c)
        if (*c != '.' && *c != ' ')
            return 0;
    return 1;
}

// Checks every component; counts those that name a level of their own.
int componentsSafe(const char* path, int& realLevels)
{
    realLevels = 0;
    const char* begin = path;
    for (;;) {
        const char* end = begin;
        while (*end && !isSeparator(*end))
            ++end;
        if (stepsUp(begin, end))
            return 0;
        if (!namesNoLevel(begin, end))
            ++realLevels;
        if (!*end)
            return 1;
        begin = end + 1;
    }
}

}  // namespace

int isSafeToolName(const char* name)
{
    int levels = 0;
    return name && !isSeparator(name[0]) && !strchr(name, ':') && componentsSafe(name, levels);
}

int isSafeDestination(const char* destination)
{
    int levels = 0;
    return destination && !(isSeparator(destination[0]) && isSeparator(destination[1])) &&
           !strchr(destination, ':') && componentsSafe(destination, levels) && levels > 0;
}
