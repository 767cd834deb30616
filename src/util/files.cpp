// Directory chains, tree removal and existence tests.
#include "util/files.h"

#include <windows.h>

#include <cstring>

#include "util/paths.h"
#include "util/report.h"
#include "util/text.h"

int isDirectory(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int fileExists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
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

namespace {

// `directory` joined with `name` by one backslash; 0 when it does not fit.
int joinPath(char (&dest)[MAX_PATH], const char* directory, const char* name)
{
    size_t length = strlen(directory);
    int fits = copyText(dest, directory);
    if (fits && length && directory[length - 1] != '\\')
        fits = appendText(dest, "\\");
    return fits && appendText(dest, name);
}

int removeEntry(const char* path, const WIN32_FIND_DATAA& found)
{
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        // A link to a directory elsewhere goes as a link: its target is not ours.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return RemoveDirectoryA(path);
        return removeTree(path);
    }
    return SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL) && DeleteFileA(path);
}

}  // namespace

int removeTree(const char* directory)
{
    char pattern[MAX_PATH];
    WIN32_FIND_DATAA found;
    HANDLE search = INVALID_HANDLE_VALUE;
    int ok = joinPath(pattern, directory, "*.*");
    if (ok) {
        search = FindFirstFileA(pattern, &found);
        ok = search != INVALID_HANDLE_VALUE;
    }
    while (ok) {
        if (strcmp(found.cFileName, ".") != 0 && strcmp(found.cFileName, "..") != 0) {
            char entry[MAX_PATH];
            ok = joinPath(entry, directory, found.cFileName) && removeEntry(entry, found);
        }
        if (ok && !FindNextFileA(search, &found))
            break;  // no more entries
    }
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);

    if (!ok) {
        reportError("Failed to remove directory: %s", directory, 0, 0);
        return 0;
    }
    // The directory may stay behind (held open elsewhere); its content is gone.
    RemoveDirectoryA(directory);
    return 1;
}
