// The checks before a swap's renames begin.
#include "update/staging_checks.h"

#include <cwchar>

#include "util/report.h"
#include "util/wide_files.h"

void restoreReadOnly(const std::vector<ClearedReadOnly>& cleared)
{
    for (const ClearedReadOnly& file : cleared)
        SetFileAttributesW(file.path.c_str(), file.attributes);
}

namespace {

// Whether the file at `path` can be renamed away now, asking the user to end
// the program that holds it. Opened for deletion and writing with no sharing:
// a running program's image has no open handle and gives way to deletion
// alone, so only the write access finds it. A read-only file would refuse the
// write access for its flag alone, so the flag is taken off first and noted
// in `cleared`. The file's content is not changed and it is not kept open.
// A swap tried quietly asks nothing: a file in use fails it at once. 1 when
// it can go; 0 after Cancel or a report.
int checkReplaceable(const Staging& staging, const std::wstring& path, std::vector<ClearedReadOnly>& cleared)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        if (!SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
            complain(staging, "Failed to extract: %s", path);
            return 0;
        }
        cleared.push_back({path, attributes});
    }
    for (;;) {
        HANDLE file = CreateFileW(path.c_str(), DELETE | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return 1;
        }
        std::string shown = shownPath(path);
        if (GetLastError() != ERROR_SHARING_VIOLATION || staging.quiet) {
            complain(staging, "Failed to extract: %s", path);
            return 0;
        }
        if (!askRetry("File: \"%s\" is locked.\nPlease terminate the program if it is running", shown.c_str()))
            return 0;
    }
}

// checkReplaceable for every file below `folder`, links left as they are.
int checkTreeReplaceable(const Staging& staging, const std::wstring& folder, std::vector<ClearedReadOnly>& cleared)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        complain(staging, "Failed to extract: %s", folder);
        return 0;
    }
    std::vector<WIN32_FIND_DATAW> entries;
    do
        if (wcscmp(found.cFileName, L".") != 0 && wcscmp(found.cFileName, L"..") != 0)
            entries.push_back(found);
    while (FindNextFileW(search, &found));
    DWORD ended = GetLastError();
    FindClose(search);
    if (ended != ERROR_NO_MORE_FILES) {
        complain(staging, "Failed to extract: %s", folder);
        return 0;
    }
    for (const WIN32_FIND_DATAW& entry : entries) {
        std::wstring path = folder + L"\\" + entry.cFileName;
        if (isLinkEntry(entry.dwFileAttributes, entry.dwReserved0))
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? !checkTreeReplaceable(staging, path, cleared)
                                                               : !checkReplaceable(staging, path, cleared))
            return 0;
    }
    return 1;
}

const char linkedFolder[] = "Failed to extract through a linked folder: %s";

}  // namespace

int placesFit(const Staging& staging, const std::vector<StagedEntry>& entries, const std::wstring& tool,
              size_t toolLength)
{
    for (const StagedEntry& entry : entries) {
        if (toolLength + 1 + entry.path.size() >= MAX_PATH) {
            complain(staging, "Failed to extract: %s", tool + L"\\" + entry.path);
            return 0;
        }
    }
    return 1;
}

int reachedThroughLink(const Staging& staging, const std::wstring& tool)
{
    size_t installLength = staging.install.size();
    for (std::wstring level = tool; level.size() > installLength && level.find(L'\\') != std::wstring::npos;
         level.resize(level.find_last_of(L'\\'))) {
        if (isLinkW(level)) {
            complain(staging, linkedFolder, level);
            return 1;
        }
    }
    return 0;
}

int checkPlaces(const Staging& staging, const std::wstring& tool, const std::vector<StagedEntry>& entries,
                std::vector<ClearedReadOnly>& cleared)
{
    for (const StagedEntry& entry : entries) {
        std::wstring place = tool + L"\\" + entry.path;
        DWORD attributes = GetFileAttributesW(place.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            continue;
        int folderThere = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        int madeAgain = (!entry.folder || !folderThere) && fileExistsW(staging.kept + L"\\" + entry.path);
        // A folder that became a file, or the other way round, and a place
        // taken again, go aside whole, every file in them free to go first;
        // a link goes as a link.
        if (folderThere != entry.folder || madeAgain) {
            if (folderThere ? !isLinkW(place) && !checkTreeReplaceable(staging, place, cleared)
                            : !checkReplaceable(staging, place, cleared))
                return 0;
            continue;
        }
        // Below a link lies someone else's folder: nothing is moved through it.
        if (entry.folder && isLinkW(place)) {
            complain(staging, linkedFolder, place);
            return 0;
        }
        if (!entry.folder && !checkReplaceable(staging, place, cleared))
            return 0;
    }
    return 1;
}
