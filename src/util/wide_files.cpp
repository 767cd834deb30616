// Wide-character, long-form paths: conversion, directory chains and the
// silent removal of a folder the program owns.
#include "util/wide_files.h"

#include <windows.h>

#include <cwchar>
#include <vector>

#include "util/paths.h"
#include "util/report.h"

std::wstring widened(const char* path)
{
    if (!path)
        return std::wstring();
    int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::vector<wchar_t> wide(static_cast<size_t>(length));
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, wide.data(), length);
    return std::wstring(wide.data());
}

std::wstring longPath(const char* path)
{
    std::wstring wide = widened(path);
    if (wide.empty())
        return wide;
    DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return std::wstring();
    std::vector<wchar_t> full(length);
    if (GetFullPathNameW(wide.c_str(), length, full.data(), nullptr) >= length)
        return std::wstring();
    std::wstring result = full.data();
    if (result.compare(0, 4, L"\\\\?\\") == 0)
        return result;
    if (result.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + result.substr(2);
    return L"\\\\?\\" + result;
}

std::string shownPath(const std::wstring& path)
{
    std::wstring plain = path;
    if (plain.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        plain = L"\\\\" + plain.substr(8);
    else if (plain.compare(0, 4, L"\\\\?\\") == 0)
        plain = plain.substr(4);
    int length = WideCharToMultiByte(CP_ACP, 0, plain.c_str(), -1, nullptr, 0, "?", nullptr);
    if (length <= 0)
        return std::string();
    std::vector<char> text(static_cast<size_t>(length));
    WideCharToMultiByte(CP_ACP, 0, plain.c_str(), -1, text.data(), length, "?", nullptr);
    return std::string(text.data());
}

int fileExistsW(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int isDirectoryW(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int samePlaceW(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

int ensureDirectoryChainW(const std::wstring& path)
{
    std::wstring directory = withoutFinalSeparators(path);
    if (isDirectoryW(directory))
        return 1;
    if (CreateDirectoryW(directory.c_str(), nullptr))
        return 1;
    // Only a missing parent is worth climbing for; the root of the path ends the climb.
    size_t cut = directory.find_last_of(L'\\');
    if (GetLastError() != ERROR_PATH_NOT_FOUND || cut == std::wstring::npos || cut == 0 ||
        !ensureDirectoryChainW(directory.substr(0, cut)))
        return 0;
    return CreateDirectoryW(directory.c_str(), nullptr) || isDirectoryW(directory);
}

int isLinkEntry(DWORD attributes, DWORD reparseTag)
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           (reparseTag == 0 || IsReparseTagNameSurrogate(reparseTag));
}

int isLinkW(const std::wstring& path)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    FindClose(search);
    return isLinkEntry(found.dwFileAttributes, found.dwReserved0);
}

namespace {

// Shows "Failed to remove directory: %s" with `given`, or else with the
// level's own path converted for the message only.
void reportLevel(const std::wstring& level, const char* given)
{
    reportError("Failed to remove directory: %s", given ? given : shownPath(level).c_str(), 0, 0);
}

// Clears read-only, hidden and system on the entry itself: opened as a reparse
// point, a link is changed, never the file it points to.
int clearOwnAttributes(const std::wstring& path)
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
int removeOne(const std::wstring& path, int directory)
{
    auto remove = [&] { return directory ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str()); };
    if (remove())
        return 1;
    if (GetLastError() != ERROR_ACCESS_DENIED)
        return 0;
    return clearOwnAttributes(path) && remove();
}

int removeLevel(const std::wstring& directory, int link, TreeReport report, const char* given);

// Removes every entry below `directory`; 1 when all went and the listing
// reached its end.
int removeContent(const std::wstring& directory, TreeReport report)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    int ok = 1;
    do {
        if (wcscmp(found.cFileName, L".") == 0 || wcscmp(found.cFileName, L"..") == 0)
            continue;
        std::wstring entry = directory + L"\\" + found.cFileName;
        int link = isLinkEntry(found.dwFileAttributes, found.dwReserved0);
        int gone = !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                       ? removeOne(entry, 0)
                       : removeLevel(entry, link, report, nullptr);
        ok = gone && ok;
    } while ((ok || report == treeSilent) && FindNextFileW(search, &found));
    if (ok && GetLastError() != ERROR_NO_MORE_FILES)
        ok = 0;
    FindClose(search);
    return ok;
}

// One level: a link is unlinked, never emptied; any other directory is
// emptied and removed. 1 only when it is gone; otherwise reported, under
// `given` when the caller named it.
int removeLevel(const std::wstring& directory, int link, TreeReport report, const char* given)
{
    int gone = link ? removeOne(directory, 1) : removeContent(directory, report) && removeOne(directory, 1);
    if (!gone && report == treeReported)
        reportLevel(directory, given);
    return gone;
}

}  // namespace

int removeTreeW(const std::wstring& directory, TreeReport report, const char* given)
{
    std::wstring base = withoutFinalSeparators(directory);
    WIN32_FIND_DATAW found;
    HANDLE search = base.empty() ? INVALID_HANDLE_VALUE : FindFirstFileW(base.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (report == treeSilent)
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        // A tree that is already gone cannot be removed either: the caller
        // asked for a directory and learns that there was none.
        reportLevel(base, given);
        return 0;
    }
    FindClose(search);
    return removeLevel(base, isLinkEntry(found.dwFileAttributes, found.dwReserved0), report, given);
}

int clearTree(const std::wstring& directory)
{
    return removeTreeW(directory, treeSilent, nullptr);
}

unsigned long long treeSize(const std::wstring& directory)
{
    std::wstring base = withoutFinalSeparators(directory);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((base + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    unsigned long long total = 0;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        // A linked directory's content lives elsewhere and is not ours to count.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                total += treeSize(base + L"\\" + name);
        } else {
            total += (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return total;
}
