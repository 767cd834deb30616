// Directory chains, tree removal, existence tests and writable copies.
#include "util/files.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>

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

namespace {

// The walk works on wide names exactly as the directory listing gives them,
// below a "\\?\" path that the system takes without normalising. An ANSI
// listing converts names to the code page with best-fit letters: a folder named
// with full-width dots and backslash before "victim" comes back as
// "..\victim", and a path rebuilt from it names a sibling outside the tree;
// a name outside the code page comes back as "?" and can be neither opened
// nor deleted.
using WidePath = std::wstring;

// "\\?\" + the full form of the ANSI `directory` without trailing separators;
// empty when it cannot be converted or made full.
WidePath longForm(const char* directory)
{
    wchar_t wide[MAX_PATH];
    wchar_t full[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, directory, -1, wide, ARRAYSIZE(wide)))
        return WidePath();
    DWORD length = GetFullPathNameW(wide, ARRAYSIZE(full), full, nullptr);
    if (length == 0 || length >= ARRAYSIZE(full))
        return WidePath();
    WidePath path(full);
    // A drive root keeps its separator; every other level loses its own.
    while (path.size() > 3 && path.back() == L'\\')
        path.pop_back();
    if (path.compare(0, 4, L"\\\\?\\") == 0)
        return path;
    if (path.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + path.substr(2);
    return L"\\\\?\\" + path;
}

// Shows "Failed to remove directory: %s" with `given`, or for a level of the
// walk with its name converted for the message only.
void reportLevel(const WidePath& level, const char* given)
{
    if (given) {
        reportError("Failed to remove directory: %s", given, 0, 0);
        return;
    }
    WidePath shown = level.compare(0, 8, L"\\\\?\\UNC\\") == 0 ? L"\\\\" + level.substr(8)
                     : level.compare(0, 4, L"\\\\?\\") == 0 ? level.substr(4)
                                                              : level;
    char text[2 * MAX_PATH] = "";
    if (!WideCharToMultiByte(CP_ACP, 0, shown.c_str(), -1, text, ARRAYSIZE(text), nullptr, nullptr))
        text[0] = '\0';
    reportError("Failed to remove directory: %s", text, 0, 0);
}

// Clears read-only, hidden and system on the entry itself: opened as a reparse
// point, a link is changed, never the file it points to.
int clearOwnAttributes(const WidePath& path)
{
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    FILE_BASIC_INFO info = {};
    info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    int cleared = SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info);
    CloseHandle(file);
    return cleared;
}

// A file or an empty directory (or a link) goes as it is; its attributes are
// cleared only when they are what keeps it (read-only), so a link to
// something elsewhere is removed without touching that.
int removeOne(const WidePath& path, int directory)
{
    auto remove = [&] { return directory ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str()); };
    if (remove())
        return 1;
    if (GetLastError() != ERROR_ACCESS_DENIED)
        return 0;
    return clearOwnAttributes(path) && remove();
}

int removeLevel(const WidePath& directory, const char* given);

// Removes every entry below `directory`; 1 when all went.
int removeContent(const WidePath& directory)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    int ok = 1;
    do {
        if (wcscmp(found.cFileName, L".") == 0 || wcscmp(found.cFileName, L"..") == 0)
            continue;
        WidePath entry = directory + L"\\" + found.cFileName;
        DWORD attributes = found.dwFileAttributes;
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
            ok = removeOne(entry, 0);
        else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            ok = removeOne(entry, 1);  // a link to a directory elsewhere: its target is not ours
        else
            ok = removeLevel(entry, nullptr);
    } while (ok && FindNextFileW(search, &found));
    FindClose(search);
    return ok;
}

// Whether `path` is a directory that links elsewhere (junction or symbolic link).
int isLinkedDirectory(const WidePath& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    DWORD link = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & link) == link;
}

// One level: a linked directory is unlinked, never emptied; any other is
// emptied and removed. 1 only when it is gone; otherwise reported, under
// `given` when the caller named it.
int removeLevel(const WidePath& directory, const char* given)
{
    int gone = isLinkedDirectory(directory) ? removeOne(directory, 1)
                                            : removeContent(directory) && removeOne(directory, 1);
    if (!gone)
        reportLevel(directory, given);
    return gone;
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

}  // namespace

int removeTree(const char* directory)
{
    WidePath level = directory && isFullPath(directory) ? longForm(directory) : WidePath();
    if (level.empty()) {
        reportError("Failed to remove directory: %s", directory ? directory : "", 0, 0);
        return 0;
    }
    // A tree that is already gone cannot be removed either: the caller asked
    // for a directory and learns that there was none.
    return removeLevel(level, directory);
}
