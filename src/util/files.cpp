// Directory chains, tree removal, existence tests and writable copies.
#include "util/files.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "util/paths.h"
#include "util/report.h"
#include "util/text.h"
#include "util/wide_files.h"

int isDirectory(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int fileExists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

int clearReadOnly(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return 0;
    if (!(attributes & FILE_ATTRIBUTE_READONLY))
        return 1;
    return SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY) != 0;
}

int copyWritable(const char* from, const char* to, int failIfExists)
{
    if (!CopyFileA(from, to, failIfExists ? TRUE : FALSE))
        return 0;
    return clearReadOnly(to);
}

// The next backslash or slash (the system takes both), or null.
static char* nextSeparator(char* text)
{
    return strpbrk(text, "\\/");
}

int ensureDirectoryChain(const char* path)
{
    char work[MAX_PATH];
    if (!copyText(work, path))
        return 0;  // a cut path would create some other directory

    char* separator = nextSeparator(work);
    while (separator) {
        char* next = nextSeparator(separator + 1);
        if (!next)
            break;
        char kept = *next;
        *next = '\0';
        if (!isDirectory(work))
            CreateDirectoryA(work, nullptr);
        *next = kept;
        separator = next;
    }
    if (!isDirectory(work))
        CreateDirectoryA(work, nullptr);
    return isDirectory(work);
}

int ensureParentDirectory(const char* filePath)
{
    char directory[MAX_PATH];
    if (!copyText(directory, pathPart(filePath, "drive,dir")) || !directory[0])
        return 0;
    if (fileExists(directory))
        return 1;
    return ensureDirectoryChain(directory);
}

int removeTree(const char* directory)
{
    // The walk works on wide names exactly as the directory listing gives
    // them, below a "\\?\" path that the system takes without normalising. An
    // ANSI listing converts names to the code page with best-fit letters: a
    // folder named with full-width dots and backslash before "victim" comes
    // back as "..\victim", and a path rebuilt from it names a sibling outside
    // the tree; a name outside the code page comes back as "?" and can be
    // neither opened nor deleted.
    std::wstring level = directory && isFullPath(directory) ? longPath(directory) : std::wstring();
    if (level.empty()) {
        reportError("Failed to remove directory: %s", directory ? directory : "", 0, 0);
        return 0;
    }
    return removeTreeW(level, treeReported, directory);
}
