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

// Clears read-only, hidden and system on the entry itself: opened as a reparse
// point, a link is changed, never the file it points to.
int clearOwnAttributes(const char* path)
{
    HANDLE file = CreateFileA(path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    FILE_BASIC_INFO info = {};
    info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    int cleared = SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info);
    CloseHandle(file);
    return cleared;
}

// A file goes as it is; its attributes are cleared only when they are what
// keeps it (read-only), so a link to a file elsewhere is removed without
// touching that file.
int removeFile(const char* path)
{
    if (DeleteFileA(path))
        return 1;
    if (GetLastError() != ERROR_ACCESS_DENIED)
        return 0;
    return clearOwnAttributes(path) && DeleteFileA(path);
}

int removeEntry(const char* path, const WIN32_FIND_DATAA& found)
{
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        // A link to a directory elsewhere goes as a link: its target is not ours.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return RemoveDirectoryA(path);
        return removeTree(path);
    }
    return removeFile(path);
}

// Only a full path names one directory for good: an empty text, "C:" or a
// path without its drive depends on the current directory of the moment.
int isFullPath(const char* path)
{
    bool separator0 = path[0] == '\\' || path[0] == '/';
    bool unc = separator0 && (path[1] == '\\' || path[1] == '/');
    bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' &&
                 (path[2] == '\\' || path[2] == '/');
    return unc || drive;
}

// Whether `path` is a directory that links elsewhere (junction or symbolic link).
int isLinkedDirectory(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    DWORD link = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & link) == link;
}

// Removes every entry below `directory`; 1 when all went.
int removeContent(const char* directory)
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
    return ok;
}

}  // namespace

int removeTree(const char* directory)
{
    if (!directory || !isFullPath(directory)) {
        reportError("Failed to remove directory: %s", directory ? directory : "", 0, 0);
        return 0;
    }
    // A directory that itself links elsewhere is unlinked, never emptied.
    if (isLinkedDirectory(directory)) {
        if (RemoveDirectoryA(directory))
            return 1;
    } else if (removeContent(directory)) {
        // The directory may stay behind (held open elsewhere); its content is gone.
        RemoveDirectoryA(directory);
        return 1;
    }
    reportError("Failed to remove directory: %s", directory, 0, 0);
    return 0;
}
