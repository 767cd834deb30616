// Wide-character, long-form paths: conversion, directory chains and the
// silent removal of a folder the program owns.
#include "util/wide_files.h"

#include <windows.h>

#include <vector>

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

int isDirectoryW(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int ensureDirectoryChainW(const std::wstring& path)
{
    std::wstring directory = path;
    while (directory.size() > 1 && directory.back() == L'\\')
        directory.pop_back();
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

int clearTree(const std::wstring& directory)
{
    std::wstring base = directory;
    while (!base.empty() && base.back() == L'\\')
        base.pop_back();
    DWORD attributes = GetFileAttributesW(base.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return RemoveDirectoryW(base.c_str());

    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((base + L"\\*").c_str(), &found);
    int ok = 1;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring entry = base + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                if (!clearTree(entry))
                    ok = 0;
            } else if (!DeleteFileW(entry.c_str())) {
                // Read-only files refuse deletion until their attributes are cleared.
                if (!SetFileAttributesW(entry.c_str(), FILE_ATTRIBUTE_NORMAL) || !DeleteFileW(entry.c_str()))
                    ok = 0;
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    return RemoveDirectoryW(base.c_str()) && ok;
}

unsigned long long treeSize(const std::wstring& directory)
{
    std::wstring base = directory;
    while (!base.empty() && base.back() == L'\\')
        base.pop_back();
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
