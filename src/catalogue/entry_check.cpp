// Catalogue names and destinations against the program's folders, from their
// text alone.
#include "catalogue/entry_check.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "util/paths.h"

namespace {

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
        size_t kept = lengthWithoutTrailingDotsAndBlanks(level, length);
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

int hasPlainLevels(const char* destination)
{
    if (!destination)
        return 0;
    for (const char* level = destination; *level;) {
        size_t length = strcspn(level, "\\/");
        if (lengthWithoutTrailingDotsAndBlanks(level, length) != length)
            return 0;
        level += length;
        if (*level)
            ++level;
    }
    return 1;
}

std::wstring destinationTextKey(const char* destination)
{
    std::wstring key;
    if (!destination)
        return key;
    int size = MultiByteToWideChar(CP_ACP, 0, destination, -1, nullptr, 0);
    std::vector<wchar_t> wide(size > 0 ? static_cast<size_t>(size) : 1, L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_ACP, 0, destination, -1, wide.data(), size);
    for (const wchar_t* level = wide.data(); *level;) {
        size_t length = 0;
        while (level[length] && !isSeparator(level[length]))
            ++length;
        std::wstring name(level, lengthWithoutTrailingDotsAndBlanks(level, length));
        level += length;
        if (*level)
            ++level;
        if (!name.empty())
            key += (key.empty() ? L"" : L"\\") + name;
    }
    return key;
}

int foldersOverlap(const std::wstring& a, const std::wstring& b)
{
    const std::wstring& shorter = a.size() <= b.size() ? a : b;
    const std::wstring& longer = a.size() <= b.size() ? b : a;
    if (shorter.empty())
        return 1;  // the installation directory itself holds every tool
    if (longer.size() > shorter.size() && longer[shorter.size()] != L'\\')
        return 0;
    return CompareStringOrdinal(shorter.c_str(), static_cast<int>(shorter.size()), longer.c_str(),
                                static_cast<int>(shorter.size()), TRUE) == CSTR_EQUAL;
}
